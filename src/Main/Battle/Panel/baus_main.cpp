// Turn-order and HP overview. Opening takes the turn order and every unit's HP once; while shown,
// only the plates' positions follow the units on screen.
#include "Main/Battle/Panel/baus_main.h"

#include "Battle/btl_unit_geom.h"

#include <cstdio>
#include <cstring>

#include "Battle/btl_order.h"
#include "Battle/btl_target.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_geom.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Kernel/process.h"
#include "Main/Battle/Cmd/bp_cmd.h"
#include "Main/Battle/Panel/bp_misc.h"
#include "Main/OpEd/op_draw.h"
#include "Main/dat_record.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

constexpr const char* kSource = "baus_main";
void assert_hook(int line) { Q_Assert(kSource, line); }

// Console render states of every quad: the alpha test word, and 0x44, source over the frame by
// the source alpha.
constexpr int32_t kGsBlend = 2, kGsTest = 3;
constexpr uint32_t kGsTestWord = 0x717FB, kGsBlendSourceAlpha = 0x44;
constexpr uint32_t kStateCull = 20, kCullMode = 2;

// Entries are positional, so their order has to match the fields of BausCalls. The lambda adapts
// the unit pointer to the guest address that btlUnitGetModelCenterWorld takes, and a null unit
// becomes address 0.
const BausCalls kOwnCalls = {btlOrderGetUnitByIdx,       datCalcIsDead,        datCalcGetHp, datCalcGetMaxHp,
                             [](BtlUnit* u, float* out) { btlUnitGetModelCenterWorld(u ? qz_h2g(u) : 0, out); },
                             btlTargetFindInRange, bpResGetTexture};
const BausCalls* sCalls = &kOwnCalls;
// The pointer is never null, because bausUseCalls puts the built-in table back when it is given
// null; callers use the result unchecked.
const BausCalls& c() { return *sCalls; }

// The module variable: the bound block's guest address, 0 while not initialised.
GuestAddress sWork = 0;

// Reporting does not stop the call: with no block bound the caller still gets null and has to
// return by itself. `line` is the caller's line, so the report points at the operation that was
// used too early.
BausWork* bound(int line) {
  if (!sWork) {
    assert_hook(line);
    return nullptr;
  }
  return qz_guest_ptr<BausWork>(sWork);
}

// The lookup may give no frame; frame_w and frame_h then answer 0, so a quad with no picture
// shrinks to nothing.
BpTexFrame* frame(int32_t set, int32_t n) { return bpTexGetFrame(c().texture(set), n); }
float frame_w(const BpTexFrame* f) { return f ? static_cast<float>(f->width) : 0.0f; }
float frame_h(const BpTexFrame* f) { return f ? static_cast<float>(f->height) : 0.0f; }

const uint8_t kWhite[4] = {255, 255, 255, 255};

void place_rect(BpQuad* q, float x, float y, float w, float h) {
  const BpRect r = {x, y, w, h};
  bpTexSetQuadRect(q, &r);
}

DatUnit* data_unit(const BtlUnit* u) { return u && u->datUnit ? qz_guest_ptr<DatUnit>(u->datUnit) : nullptr; }

// Places one entry's quads from the unit's current screen position. HP and order places stay as
// func_00208b30 stored them, so only positions, sizes, colours and the bar's crop are worked out
// here.
void layout_entry(BausEntry& e) {
  e.flags &= ~kBausHidden;
  BtlUnit* u = bpMiscFindUnitById(e.unit);
  // Mend: a unit that has left the field has no centre to follow; its plate stays hidden.
  if (!u) {
    e.flags |= kBausHidden;
    return;
  }
  float world[3] = {0, 0, 0}, screen[2] = {0, 0};
  c().model_centre(u, world);
  if (!c().project(world, screen)) {
    e.flags |= kBausHidden;
    return;
  }
  // T and U are a shifted origin that all offsets below build on. A unit at screen (200, 100)
  // gives T 145 and U 65, so the plate lands at (200, 120), the bar at (208, 124) and the digits
  // at (184, 105).
  const float T = qzpc_ee_sub(screen[0], 55.0f);
  const float U = qzpc_ee_add(qzpc_ee_sub(screen[1], 55.0f), 20.0f);
  const float digitX = qzpc_ee_add(T, 39.0f), digitY = qzpc_ee_add(U, 40.0f);

  for (int32_t j = 0; j < e.placeCount && j < 2; ++j) {
    BpQuad* q = &e.turn[j];
    const int32_t p = e.places[j];
    // Order index 0 shows the head marker instead of a digit, 4 pixels lower than the digit row (U
    // + 44 against U + 40).
    if (p == 0) {
      const BpTexFrame* f = frame(kBausDigitSet, kBausHeadFrame);
      place_rect(q, digitX, qzpc_ee_sub(qzpc_ee_add(U, 47.0f), 3.0f), frame_w(f), frame_h(f));
    } else {
      // The second quad stands 30 pixels to the right. A second place is shrunk to 0.7, but the 1
      // and 0 of the tenth place form one number and both keep full size.
      const float at[2] = {j == 0 ? digitX : qzpc_ee_add(digitX, 30.0f), digitY};
      const float scale = (j == 0 || p == -1) ? 1.0f : 0.7f;
      // Indices count from 0 and the display from 1, so index 3 shows 4. For the tenth place, 1 -
      // j gives digit 1 in the left quad and 0 in the right one.
      func_00209a00(q, 1, p == -1 ? 1 - j : p + 1, at, scale);
    }
    bpTexSetQuadColor(q, kWhite);
  }

  const BpTexFrame* plate = frame(kBausPlateSet, kBausPlateFrame);
  place_rect(&e.plate, qzpc_ee_add(T, 55.0f), qzpc_ee_add(U, 55.0f), frame_w(plate), frame_h(plate));
  bpTexSetQuadColor(&e.plate, kWhite);

  // Mend: a maximum HP of 0 would divide by zero; such a unit shows an empty bar.
  const float ratio = e.maxHp > 0 ? qzpc_ee_div(static_cast<float>(e.hp), static_cast<float>(e.maxHp)) : 0.0f;
  const BpTexFrame* bar = frame(kBausBarSet, kBausBarFrame);
  BpUvRect uv{};
  bpTexGetFrameUv(bar, &uv);
  // The texture width and the drawn width shrink by the same ratio, so the bar is cut off and not
  // squeezed. With 50 of 200 HP the ratio is 0.25, and a frame 80 wide is drawn 20 wide from its
  // first quarter.
  const float tex[4] = {uv.left, uv.top, qzpc_ee_sub(uv.right, uv.left) * ratio, qzpc_ee_sub(uv.bottom, uv.top)};
  func_0021eb80(&e.bar, tex);
  place_rect(&e.bar, qzpc_ee_add(qzpc_ee_add(T, 8.0f), 55.0f), qzpc_ee_add(qzpc_ee_add(U, 4.0f), 55.0f),
             frame_w(bar) * ratio, frame_h(bar));
  bpTexSetQuadColor(&e.bar, kWhite);
}

// The states are set again for each quad, so a quad does not depend on what was drawn before it.
void draw_quad(BpQuad* q, void* raster) {
  const OpDrawCalls& d = opDrawCalls();
  d.gs_state(kGsTest, kGsTestWord);
  d.gs_state(kGsBlend, kGsBlendSourceAlpha);
  d.render_state(kOpStateRaster, raster ? qz_h2g(raster) : 0);
  opDrawQuad(q);
}

}  // namespace

// Only the pointer is kept, so the table has to outlive its use here.
void bausUseCalls(const BausCalls* calls) { sCalls = calls ? calls : &kOwnCalls; }
BausWork* bausWork() { return sWork ? qz_guest_ptr<BausWork>(sWork) : nullptr; }

// Clears just the block's flags; entries and count hold whatever the memory held until
// func_00208b30 fills them. The block stays the caller's and has to remain valid until
// bausShutdown.
void bausInit(void* work) {
  auto* w = static_cast<BausWork*>(work);
  w->flags = 0;
  sWork = qz_h2g(w);
}
QZ_HOSTFN(bausInit, "vp");

void bausShutdown() {
  if (bound(__LINE__)) sWork = 0;
}
QZ_HOSTFN(bausShutdown, "v");

// Opens the overview in four steps: read the turn order, collect the living units, give each its
// places and HP, then choose the quad frames. Later frames reuse this snapshot, so changes to HP
// or order show only after another opening.
void func_00208b30() {
  BausWork* w = bound(__LINE__);
  if (!w) return;

  // The turn order: the unit ids of its filled slots.
  int32_t order[kBausOrderSlots];
  int32_t orderCount = 0;
  // The first empty slot ends the order, so orderCount is the length of an unbroken run from slot
  // 0. A dead unit in the order is reported but still recorded.
  for (; orderCount < kBausOrderSlots; ++orderCount) {
    BtlUnit* u = btl_unit_at(c().order_unit(static_cast<uint16_t>(orderCount)));
    if (!u) break;
    if (c().is_dead(u->datUnit, 0)) assert_hook(__LINE__);
    order[orderCount] = u->id;
  }

  // The living units on the field, the party's first.
  int32_t n = 0;
  if (const BtlWork* bw = btlWork()) {
    // Both sides share the counter n, so party units take entries first and the enemies get those
    // that are left.
    for (uint32_t side : {uint32_t{kBtlSideParty}, uint32_t{kBtlSideEnemy}})
      for (BtlUnit* u = btl_unit_at(bw->unitLists[side].newest); u && n < kBausEntries; u = btl_unit_at(u->prev))
        if ((u->options & kBtlUnitOptOnField) && !c().is_dead(u->datUnit, 0)) w->entries[n++].unit = u->id;
  }
  // Choice: past ten units the block is full; the later units of the walk get no plate.
  w->count = n;

  for (int32_t i = 0; i < n; ++i) {
    BausEntry& e = w->entries[i];
    // The block is reused between openings, so the count of the previous one has to go before
    // places are added.
    e.placeCount = 0;
    for (int32_t s = 0; s < orderCount; ++s) {
      if (order[s] != e.unit) continue;
      // The tenth place needs both quads for its digits and replaces places found earlier: a unit
      // in slots 2 and 9 shows only 10.
      if (s == 9) {
        e.places[0] = e.places[1] = -1;
        e.placeCount = 2;
      } else if (s < 9 && e.placeCount < 2) {
        // Choice: slots 10 and 11 would need two digits in one quad; they are not shown, and
        // places past the first two are dropped.
        e.places[e.placeCount++] = s;
      }
    }
    // A listed unit is expected to have a place to show; one without is reported and still gets
    // its plate and bar.
    if (e.placeCount == 0) assert_hook(__LINE__);
    // A unit that has no data unit gets 0 of 0 HP, which layout_entry turns into an empty bar.
    DatUnit* d = data_unit(bpMiscFindUnitById(e.unit));
    e.hp = d ? c().hp(d) : 0;
    e.maxHp = d ? c().max_hp(d) : 0;
  }

  for (int32_t i = 0; i < n; ++i) {
    BausEntry& e = w->entries[i];
    // These choices have to match the cases in layout_entry, which sizes the same quads for the
    // same pictures.
    for (int32_t j = 0; j < e.placeCount; ++j) {
      const int32_t p = e.places[j];
      if (p == 0) bpTexSetQuadFrame(&e.turn[j], frame(kBausDigitSet, kBausHeadFrame));
      else if (p == -1) func_00209ba0(&e.turn[j], static_cast<uint32_t>(1 - j));
      else func_00209940(&e.turn[j], 1, p + 1);
    }
    bpTexSetQuadFrame(&e.plate, frame(kBausPlateSet, kBausPlateFrame));
    bpTexSetQuadFrame(&e.bar, frame(kBausBarSet, kBausBarFrame));
  }

  // The layout runs before the showing bit is set, so the first draw already has positions.
  func_00208f60();
  w->flags |= kBausShowing;
}
QZ_NATIVE(0x208B30, func_00208b30, "v");

void func_002094f0() {
  if (BausWork* w = bound(__LINE__)) w->flags &= ~kBausShowing;
}
QZ_NATIVE(0x2094F0, func_002094f0, "v");

void func_00209540() {
  BausWork* w = bound(__LINE__);
  if (w && (w->flags & kBausShowing)) func_00208f60();
}
QZ_NATIVE(0x209540, func_00209540, "v");

void func_00208f60() {
  BausWork* w = bound(__LINE__);
  if (!w) return;
  for (int32_t i = 0; i < w->count && i < kBausEntries; ++i) layout_entry(w->entries[i]);
}
QZ_NATIVE(0x208F60, func_00208f60, "v");

// Submits what the last layout placed, with plate, bar and digits in that order so that the digits
// come out on top. Every digit quad uses the raster of digit frame 46, so the ten digit frames
// have to share one raster.
void func_002095a0() {
  BausWork* w = bound(__LINE__);
  if (!w || !(w->flags & kBausShowing)) return;
  const OpDrawCalls& d = opDrawCalls();
  d.render_state(kOpStateFilter, kOpFilterLinear);
  d.render_state(kStateCull, kCullMode);
  d.render_state(kOpStateDepthWrite, 0);
  d.render_state(kOpStateDepthTest, 0);
  for (int32_t i = 0; i < w->count && i < kBausEntries; ++i) {
    BausEntry& e = w->entries[i];
    if (e.flags & kBausHidden) continue;
    draw_quad(&e.plate, bpTexGetFrameRaster(frame(kBausPlateSet, kBausPlateFrame)));
    draw_quad(&e.bar, bpTexGetFrameRaster(frame(kBausBarSet, kBausBarFrame)));
    for (int32_t j = 0; j < e.placeCount && j < 2; ++j)
      draw_quad(&e.turn[j], e.places[j] == 0 ? bpTexGetFrameRaster(frame(kBausDigitSet, kBausHeadFrame))
                                             : func_00209c00());
  }
}
QZ_NATIVE(0x2095A0, func_002095a0, "v");

// Works from the last character backwards: 12 puts 2 in the first quad and 1 in the second. With
// fewer quads than digits the leading digits are dropped, and quads past the last digit are left
// alone.
void func_00209940(BpQuad* quads, int32_t maxCount, int32_t value) {
  char text[16];
  const int len = std::snprintf(text, sizeof text, "%d", value);
  for (int k = 0; k < len && k < maxCount; ++k) {
    const char ch = text[len - 1 - k];
    // A sign has no digit picture: its quad keeps the frame it had.
    if (ch >= '0' && ch <= '9') func_00209ba0(&quads[k], static_cast<uint32_t>(ch - '0'));
  }
}
QZ_NATIVE(0x209940, func_00209940, "vpii");

// For 123 in three quads, 3 goes to x + 30, 2 to x + 15 and 1 to x. The 15-pixel step does not
// follow `scale`, and a sign is sized like digit 0.
void func_00209a00(BpQuad* quads, int32_t count, int32_t value, const float* position, float scale) {
  char text[16];
  const int len = std::snprintf(text, sizeof text, "%d", value);
  int k = 0;
  for (; k < len && k < count; ++k) {
    const char ch = text[len - 1 - k];
    const int32_t digit = ch >= '0' && ch <= '9' ? ch - '0' : 0;
    const BpTexFrame* f = frame(kBausDigitSet, kBausDigitFrame + digit);
    place_rect(&quads[k], qzpc_ee_add(position[0], static_cast<float>(15 * (len - 1 - k))), position[1],
               frame_w(f) * scale, frame_h(f) * scale);
  }
  // Quads without a digit collapse to zero size, so an older, longer number leaves nothing behind.
  for (; k < count; ++k) place_rect(&quads[k], position[0], position[1], 0.0f, 0.0f);
}
QZ_NATIVE(0x209A00, func_00209a00, "vpiipx");

void* func_00209c00() { return bpTexGetFrameRaster(frame(kBausDigitSet, kBausDigitFrame)); }
QZ_NATIVE(0x209C00, func_00209c00, "p");

// The digit is not checked; it has to be 0 to 9 to stay inside frames 46 to 55.
void func_00209ba0(BpQuad* quad, uint32_t digit) {
  bpTexSetQuadFrame(quad, frame(kBausDigitSet, kBausDigitFrame + static_cast<int32_t>(digit)));
}
QZ_NATIVE(0x209BA0, func_00209ba0, "vpi");
