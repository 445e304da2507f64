// The field's automation hook for controlled units: timed teleports from QZPC_HERO_TELEPORT, the
// input script's hero watch and the hero log.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/pad/hero_log.h"
#include "platform/pad/input_script_driver.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/kernel.h"

namespace {

constexpr int kMaxTeleports = 8;

struct Entry {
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

void read_settings() {
  sRead = true;
  sHeroLog = begins_with_1("QZPC_HERO_LOG");
  sSceneLog = begins_with_1("QZPC_SCENE_LOG");
  const char* p = getenv("QZPC_HERO_TELEPORT");
  if (!p || !*p) return;
  while (sCount < kMaxTeleports) {
    Entry e{};
    int used = 0;
    if (sscanf(p, "%u,%f,%f,%f%n", &e.flip, &e.x, &e.y, &e.z, &used) < 4) break;
    sEntries[sCount++] = e;
    p += used;
    if (*p == ';') ++p;
    if (!*p) break;
  }
}

}  // namespace

void qzpc_hero_log(uint32_t id_word, float pos[3]) {
  // Mend: the scan and the prints run in round-to-nearest, not the console's float mode.
  QzpcNearestFloatScope nearest;
  if (!sRead) read_settings();
  if (sSceneLog) qzpc_scene_log_dump();
  const uint32_t id = id_word & 0x3FF;
  if (id > 99) return;
  qzpc_input_script_hero(int(id), pos);
  const uint32_t flip = qzpc_flip_count();
  if (id <= 2) {
    for (int i = 0; i < sCount; ++i) {
      Entry& e = sEntries[i];
      if ((e.applied & (1u << id)) || flip < e.flip) continue;
      e.applied |= 1u << id;
      pos[0] = e.x - 90.0f * float(id);
      pos[1] = e.y;
      pos[2] = e.z + 70.0f * float(id);
    }
  }
  if (sHeroLog) fprintf(stderr, "[hero flip=%u id=%u] %d %d %d\n", flip, id, int(pos[0]), int(pos[1]), int(pos[2]));
}
