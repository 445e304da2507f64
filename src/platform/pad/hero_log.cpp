// The field's automation hook for controlled units: timed teleports from QZPC_HERO_TELEPORT, the
// input script's hero watch and the hero log.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Harlow/Field/field.h"
#include "Harlow/Field/q_event.h"
#include "Main/dat.h"
#include "Scene/mt_scene.h"
#include "Scene/resrc_mng.h"
#include "platform/pad/hero_log.h"
#include "platform/pad/input_script_driver.h"
#include "platform/pad/tooling_reads.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/kernel.h"

namespace {

// Each call of qzpc_hero_log handles one unit: it reads the settings on the first call, then runs
// the scene dump, the input script's hero watch, the teleports and the hero line, in that order.
// The watch is called before a teleport writes pos, and the hero line prints pos afterwards. The
// switches and the teleport list are file-level state filled once from the environment. The dump
// keeps the manager and field it last printed, so it stays quiet until one of them changes.
constexpr int kMaxTeleports = 8;

// A teleport stays in the list for the whole run; its mask lets each of units 0 to 2 take it once,
// on that unit's own call.
struct Entry {
  // Earliest flip at which the entry applies. A unit that first appears later is still moved,
  // because the test is "not before" and not "equal".
  uint32_t flip;
  float x, y, z;
  uint32_t applied;  // bit i: applied to unit i
};

bool sRead = false;
bool sHeroLog = false;
bool sSceneLog = false;
Entry sEntries[kMaxTeleports];
int sCount = 0;

bool begins_with_1(const char* name) {
  const char* v = getenv(name);
  return v && v[0] == '1';
}

// sRead is set first, so an absent or malformed list is not parsed again on the next call.
void read_settings() {
  sRead = true;
  sHeroLog = begins_with_1("QZPC_HERO_LOG");
  sSceneLog = begins_with_1("QZPC_SCENE_LOG");
  const char* p = getenv("QZPC_HERO_TELEPORT");
  if (!p || !*p) return;
  while (sCount < kMaxTeleports) {
    Entry e{};
    int used = 0;
    // %n does not count towards the result, so a full entry returns 4. A malformed entry ends the
    // list and keeps those before it. For "600,10,0,-20;900,5,0,5" the first pass sets used to 12,
    // which leaves p on the semicolon.
    if (sscanf(p, "%u,%f,%f,%f%n", &e.flip, &e.x, &e.y, &e.z, &used) < 4) break;
    sEntries[sCount++] = e;
    p += used;
    if (*p == ';') ++p;
    if (!*p) break;
  }
}

// ---- The scene dump ----

using namespace qzpc_reads;

constexpr GuestAddress kSceneWord = kSceneInfoWord;
constexpr GuestAddress kFieldState = kFldStateAddress;
constexpr uint32_t kSceneTableCount = offsetof(FldState, eventTableCount), kSceneTable = offsetof(FldState, eventTable),
                   kScriptFile = offsetof(FldState, scriptImage);
constexpr uint32_t kNodeNext = offsetof(SceneRes, next);

// Manager and field key of the last dump; the zero manager matches no field, since a null manager
// is turned away first.
GuestAddress sDumpMgr = 0;
uint32_t sDumpKey = 0;

// The name of procedure `index` of a loaded script file: from the first procedure table (type 0,
// among the first 8) that has more entries than the index; "" when there is none.
void procedure_name(GuestAddress file, uint32_t index, char out[25]) {
  out[0] = 0;
  uint32_t tables = rd32(file + 16);
  if (tables > 8) tables = 8;
  for (uint32_t t = 0; t < tables; ++t) {
    // Table headers are 16 bytes each from file + 32: the type at +0, the entry count at +8 and
    // the offset of the entries from the file's start at +12.
    const GuestAddress d = file + 32 + 16 * t;
    if (rd32(d) != 0 || rd32(d + 8) <= index) continue;
    // Entries are 32 bytes and begin with the name: index 3 in a table at offset 0x100 is read
    // from file + 0x160.
    const GuestAddress name = file + rd32(d + 12) + 32 * index;
    int i = 0;
    for (; i < 24; ++i) {
      const char c = char(rd8(name + uint32_t(i)));
      if (!c) break;
      out[i] = c;
    }
    out[i] = 0;
    return;
  }
}

void dump_scene_table() {
  const uint32_t count = rd32(kFieldState + kSceneTableCount);
  const GuestAddress table = rd32(kFieldState + kSceneTable);
  const GuestAddress script = rd32(kFieldState + kScriptFile);
  if (!count || !readable(table)) return;
  for (uint32_t i = 0; i < count && i < 64; ++i) {
    const GuestAddress e = table + uint32_t(sizeof(FldEventTableEntry)) * i;
    char flags[96] = "";
    size_t used = 0;
    for (uint32_t f = 0; f < 3; ++f) {
      const uint32_t id = rd32(e + offsetof(FldEventTableEntry, flags) + 4 * f);
      if (id == 0xFFFFFFFFu || used >= sizeof flags - 1) continue;
      const int n = snprintf(flags + used, sizeof flags - used, " %d=%u", int32_t(id), unsigned(datGetFlag(int32_t(id))));
      // snprintf returns the length it wanted, which can exceed the room left. The cap of 95 keeps
      // the next "sizeof flags - used" from wrapping round; an error leaves used as it was.
      used = n < 0 ? used : std::min(sizeof flags - 1, used + size_t(n));
    }
    using T = FldEventTableEntry;
    const uint32_t proc = rdu16(e + offsetof(T, procedure));
    char name[25] = "";
    if (proc != 0xFFFF && readable(script)) procedure_name(script, proc, name);
    fprintf(stderr,
            "[scene TBL %u] flags=[%s ] mode=%u prompt=%u bgm=%u script=%u(%s) dest=%u/%u/%u npc=%u/%u snd=%d area=%u\n",
            i, flags, uint32_t(rd8(e + offsetof(T, facing)) & 0xFF), uint32_t(rd8(e + offsetof(T, button)) & 0xFF),
            rdu16(e + offsetof(T, areaName)), proc, name, rdu16(e + offsetof(T, major)), rdu16(e + offsetof(T, minor)),
            rdu16(e + offsetof(T, third)), rdu16(e + offsetof(T, modelId)), rdu16(e + offsetof(T, animId)),
            int32_t(rd32(e + offsetof(T, sound))), rd32(e + offsetof(T, targetKind)));
  }
}

void dump_resources(GuestAddress mgr) {
  for (uint32_t t = 1; t <= 21; ++t) {
    GuestAddress node = rd32(mgr + offsetof(ResrcManager, head) + 4 * t);
    // The limit of 300 nodes ends the walk even if the links form a loop.
    for (int n = 0; n < 300 && readable(node); ++n, node = rd32(node + kNodeNext)) {
      const uint32_t id = rdu16(node);
      if (t == 13 || t == 21) {
        // Corners 0 and 3 of the four (x, y, z) corners.
        const GuestAddress corners = node + scene_res::kHitCorners, centre = node + scene_res::kHitCentre;
        // A corner takes 12 bytes, so corner 3 starts at +36 and its z is at +44. The min and max
        // below put the two in order whichever is larger.
        const float x0 = rdf(corners), z0 = rdf(corners + 8), x1 = rdf(corners + 36), z1 = rdf(corners + 44);
        fprintf(stderr, "[scene HIT t=%u id=%04x] center=(%.0f,%.0f,%.0f) x=%.0f..%.0f z=%.0f..%.0f\n", t, id,
                double(rdf(centre)), double(rdf(centre + 4)), double(rdf(centre + 8)), double(std::min(x0, x1)),
                double(std::max(x0, x1)), double(std::min(z0, z1)), double(std::max(z0, z1)));
        continue;
      }
      // Lists 14 to 19 keep their position at another offset than the remaining lists printed
      // here.
      const GuestAddress at = t >= 14 && t <= 19 ? node + scene_res::kPosPosition : node + offsetof(SceneRes, pos);
      fprintf(stderr, "[scene %s t=%u id=%04x] at (%.0f,%.0f,%.0f)\n", t == 3 || t == 10 || (t >= 14 && t <= 19) ? "RES" : "RESX",
              t, id, double(rdf(at)), double(rdf(at + 4)), double(rdf(at + 8)));
    }
  }
}

}  // namespace

void qzpc_scene_log_dump() {
  const GuestAddress scene = rd32(kSceneWord);
  if (!readable(scene)) return;
  const GuestAddress mgr = rd32(scene + offsetof(SceneInfo, manager));
  const uint32_t major = rd32(scene + offsetof(SceneInfo, major)) & 0xFFFF, minor = rdu16(scene + offsetof(SceneInfo, minor));
  // Major 101 and minor 2 give 101 * 65536 + 2 = 6619138, so two fields differ in the key when
  // either number differs.
  const uint32_t key = major << 16 | minor;
  // The manager is compared as well, so the same field loaded under another manager is dumped
  // again.
  if (!mgr || (mgr == sDumpMgr && key == sDumpKey)) return;
  sDumpMgr = mgr;
  sDumpKey = key;
  fprintf(stderr, "[scene flip=%u mgr=%x field=f%03u_%03u]\n", qzpc_flip_count(), mgr, major, minor);
  dump_scene_table();
  dump_resources(mgr);
}

void qzpc_hero_log(uint32_t id_word, float pos[3]) {
  // Mend: the scan and the prints run in round-to-nearest, not the console's float mode.
  QzpcNearestFloatScope nearest;
  if (!sRead) read_settings();
  if (sSceneLog) qzpc_scene_log_dump();
  const uint32_t id = id_word & 0x3FF;
  // Higher ids get no watch, teleport or line, but their call has already given the scene dump its
  // chance.
  if (id > 99) return;
  qzpc_input_script_hero(int(id), pos);
  const uint32_t flip = qzpc_flip_count();
  if (id <= 2) {
    for (int i = 0; i < sCount; ++i) {
      Entry& e = sEntries[i];
      if ((e.applied & (1u << id)) || flip < e.flip) continue;
      e.applied |= 1u << id;
      // The offsets keep the units apart: for a target of x 100, z 200, unit 0 lands on 100, 200,
      // unit 1 on 10, 270 and unit 2 on -80, 340. When several entries fall due in one call, the
      // last in the list decides the position.
      pos[0] = e.x - 90.0f * float(id);
      pos[1] = e.y;
      pos[2] = e.z + 70.0f * float(id);
    }
  }
  if (sHeroLog) fprintf(stderr, "[hero flip=%u id=%u] %d %d %d\n", flip, id, int(pos[0]), int(pos[1]), int(pos[2]));
}
