#include "script_state_planter.h"

#include <cstring>

namespace {
constexpr GuestAddress kArena = 0x1800000;
constexpr uint32_t kArenaSize = 0x400000;

GuestAddress tail_of(GuestAddress head_word, uint32_t next_offset) {
  GuestAddress at = head_word;
  while (qz_guest_read32(at)) at = qz_guest_read32(at) + next_offset;
  return at;
}
}  // namespace

ScriptStatePlanter::ScriptStatePlanter() : next_(kArena) {
  // Kernel words, game data, field records, message windows: 0x7C0000..0x960000.
  memset(qz_g2h(0x7C0000), 0, 0x960000 - 0x7C0000);
  memset(qz_g2h(kArena), 0, kArenaSize);
  w32(0x836798, block(600));  // the hero's item-count table
}

GuestAddress ScriptStatePlanter::block(uint32_t size) {
  const GuestAddress a = next_;
  next_ += (size + 15) & ~15u;
  return a;
}
void ScriptStatePlanter::w32(GuestAddress a, uint32_t v) { qz_guest_write32(a, v); }
void ScriptStatePlanter::w16(GuestAddress a, uint16_t v) { memcpy(qz_g2h(a), &v, 2); }
void ScriptStatePlanter::w8(GuestAddress a, uint8_t v) { *static_cast<uint8_t*>(qz_g2h(a)) = v; }
void ScriptStatePlanter::wf(GuestAddress a, float v) { memcpy(qz_g2h(a), &v, 4); }

GuestAddress ScriptStatePlanter::task(const char* name, uint32_t work_size, bool starting) {
  const GuestAddress t = block(128);
  strncpy(static_cast<char*>(qz_g2h(t)), name, 59);
  const GuestAddress work = work_size ? block(work_size) : 0;
  w32(t + 60, work);
  w32(tail_of(starting ? 0x7CE064 : 0x7CE07C, 64), t);
  return work;
}

GuestAddress ScriptStatePlanter::scene(uint16_t major, uint16_t minor) {
  GuestAddress s = qz_guest_read32(0x7CD540);
  if (!s) {
    s = block(64);
    w32(0x7CD540, s);
    w32(s + 8, block(128));
  }
  w16(s, major);
  w16(s + 4, minor);
  return s;
}

void ScriptStatePlanter::hit_box(uint16_t id, float height, std::initializer_list<float> corners) {
  const GuestAddress res = qz_guest_read32(scene(0, 0) + 8);
  const GuestAddress box = block(336);
  w16(box, id);
  wf(box + 264, height);
  uint32_t k = 0;
  for (float v : corners) wf(box + 284 + 12 * (k / 2) + 8 * (k % 2), v), ++k;
  w32(box + 248, qz_guest_read32(res + 52));
  w32(res + 52, box);
}

GuestAddress ScriptStatePlanter::window(int8_t row, uint16_t sel, uint32_t flags, uint16_t cur, uint32_t handle) {
  const GuestAddress node = block(16), w = block(176);
  w32(node + 8, handle);
  w32(node + 12, w);
  w32(w, flags);
  w8(w + 52, uint8_t(row));
  w16(w + 84, sel);
  w16(w + 86, cur);
  w32(tail_of(0x959ED0, 4), node);
  return w;
}

GuestAddress ScriptStatePlanter::character(int id, uint16_t hp, uint16_t sp, uint32_t status, uint8_t level, bool in_use) {
  const GuestAddress r = id == 1 ? 0x836224 : 0x83394C + 868u * uint32_t(id);
  w16(r, in_use ? 1 : 0);
  w8(r + 6, level);
  w16(r + 8, hp);
  w16(r + 10, sp);
  w32(r + 12, status);
  return r;
}

void ScriptStatePlanter::field_enemy(int i, float x, float y, float z, int members) {
  const GuestAddress unit = block(64);
  wf(unit + 48, x), wf(unit + 52, y), wf(unit + 56, z);
  w32(0x86EDF0 + 448u * uint32_t(i), unit);
  if (members >= 0) {
    const GuestAddress group = block(16);
    w16(group + 2, uint16_t(members));
    w32(0x86EDE8 + 448u * uint32_t(i), group);
  }
  if (qz_guest_read32(0x7CE28C) < uint32_t(i + 1)) w32(0x7CE28C, uint32_t(i + 1));
}

GuestAddress ScriptStatePlanter::battle() {
  GuestAddress b = qz_guest_read32(0x7CE3EC);
  if (!b) w32(0x7CE3EC, b = block(400));
  return b;
}

GuestAddress ScriptStatePlanter::battle_unit(bool enemy, int16_t number, uint16_t hp, uint16_t sp, uint32_t status,
                                             uint8_t flags, uint16_t table_index, uint8_t tactic) {
  const GuestAddress u = block(2620), d = block(32);
  w16(u + 164, uint16_t(number));
  w32(u + 2604, d);
  w8(d, flags);
  w16(d + 4, table_index);
  w16(d + 8, hp);
  w16(d + 10, sp);
  w32(d + 12, status);
  w8(d + 16, tactic);
  w32(tail_of(battle() + (enemy ? 344 : 336), 2612), u);
  return u;
}

GuestAddress ScriptStatePlanter::action(int list, uint16_t state, GuestAddress unit, GuestAddress target_unit, uint16_t count) {
  const GuestAddress a = block(1200);
  w16(a + 12, state);
  w32(a + 44, unit);
  if (target_unit) {
    const GuestAddress t = block(64);
    w32(t + 44, target_unit);
    w32(a + 56, t);
  }
  w16(a + 192, count);
  w32(tail_of(battle() + 328 + 4u * uint32_t(list), list ? 1192 : 1188), a);
  return a;
}

GuestAddress ScriptStatePlanter::command_menu() {
  GuestAddress root = qz_guest_read32(0x7CE2E4);
  if (!root) w32(0x7CE2E4, root = block(64));
  GuestAddress m = qz_guest_read32(root + 60);
  if (!m) w32(root + 60, m = block(30608));
  return m;
}

GuestAddress ScriptStatePlanter::affinity_table(int rows) {
  const GuestAddress t = block(32u * uint32_t(rows));
  w32(0x7CE414, t);
  return t;
}

void ScriptStatePlanter::flag(int id, bool on) {
  const GuestAddress a = 0x83A21C + 4u * uint32_t(id / 32);
  const uint32_t bit = 1u << (id % 32);
  w32(a, on ? (qz_guest_read32(a) | bit) : (qz_guest_read32(a) & ~bit));
}

void ScriptStatePlanter::calendar(int16_t day, uint8_t time) {
  w16(0x83679C, uint16_t(day));
  w8(0x83679E, time);
}

void ScriptStatePlanter::item(int id, uint16_t count) { w16(qz_guest_read32(0x836798) + 2u * uint32_t(id - 4000), count); }
