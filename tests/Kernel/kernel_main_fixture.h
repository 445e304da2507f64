// A game kernel in one fresh process for the main-loop and root-task tests: guest memory, the
// kernel words cleared, the game heap, stand-in engine memory and render-state functions in the
// engine's function words, and trap calls that continue (each trap line names the pending call
// the code reached, in order).
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../Main/semblan_tables.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Kernel/main.h"
#include "Scene/mt_scene.h"
#include "sg/sg_base.h"
#include "sg/sg_memory.h"
#include "sg/sg_resources.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/trap.h"
#include "platform/runtime/update_rate.h"
#include "fresh_process.h"


namespace kernel_main_test {

constexpr GuestAddress kHeapArena = 0x1800000;
constexpr uint32_t kHeapArenaSize = 0xA0000;
constexpr GuestAddress kEngineArena = 0x1900000;
constexpr uint32_t kEngineArenaSize = 0x100000;
constexpr GuestAddress kFakeCamera = 0x1A00000;  // a camera record with stand-in update callbacks
constexpr GuestAddress kTestFns = 0x1F01000;
constexpr GuestAddress kSceneRecord = 0x1A01000;
constexpr GuestAddress kItemTables = 0x1E00000;  // one zeroed block behind every item table word
constexpr uint32_t kItemTablesSize = 0x70000;

struct EngineStandIn {
  uint32_t next = kEngineArena;
  std::vector<GuestAddress> freed;
};
inline EngineStandIn& engine() {
  static EngineStandIn e;
  return e;
}

inline void* engine_malloc(uint32_t size, uint32_t) {
  const GuestAddress a = engine().next;
  engine().next += (size + 15) & ~15u;
  CHILD_CHECK(engine().next <= kEngineArena + kEngineArenaSize);
  return qz_g2h(a);
}
inline void* engine_calloc(uint32_t count, uint32_t size, uint32_t hint) {
  void* p = engine_malloc(count * size, hint);
  memset(p, 0, count * size);
  return p;
}
inline void engine_free(void* p) { engine().freed.push_back(qz_h2g(p)); }

// Every render-state set is written to standard error as "rs <state> <value hex>", so that it
// takes its place among the trap lines.
inline int record_render_state(uint32_t state, uint32_t value) {
  fprintf(stderr, "rs %u %x\n", state, value);
  return 1;
}

// Stand-ins for the camera's update callbacks and the device's camera clear, which fail as they
// would without a drawing device: each writes "sg <what>" to standard error.
inline void* camera_begin_stand_in(void*) {
  fprintf(stderr, "sg camera begin\n");
  return nullptr;
}
inline void* camera_end_stand_in(void*) {
  fprintf(stderr, "sg camera end\n");
  return nullptr;
}
inline int32_t camera_clear_stand_in(void*, void*, int32_t) {
  fprintf(stderr, "sg camera clear\n");
  return 0;
}
// The device's raster show (the flip): "sg raster show".
inline int32_t raster_show_stand_in(void*, void*, int32_t) {
  fprintf(stderr, "sg raster show\n");
  return 1;
}

// A test task's update: writes "task <name>" to standard error and keeps its update function.
inline GuestAddress noting_update(KwlnTask* t) {
  fprintf(stderr, "task %s\n", t->name);
  return 0;
}

inline void start_kernel() {
  setenv("QZPC_TRAP_CONTINUE", "1", 1);
  qzpc_trap_configure();
  CHILD_CHECK(qz_guest_init() == 0);
  memset(qz_g2h(0x7CE040), 0, 0x100);
  memset(qz_g2h(kwln::kPads), 0, kwln::kPadArraySize);
  memset(qz_g2h(kwln::kWorkPads), 0, kwln::kPadArraySize);
  qz_guest_write32(kwln::kFirstUpdate, 0);
  // The console data's scene record, with no scene loaded.
  memset(qz_g2h(kSceneRecord), 0, sizeof(SceneInfo));
  qz_guest_ptr<SceneInfo>(kSceneRecord)->major = -1;
  qz_guest_ptr<SceneInfo>(kSceneRecord)->minor = -1;
  qz_guest_write32(kSceneInfoWord, kSceneRecord);
  H_Malloc_Init(qz_g2h(kHeapArena), kHeapArenaSize);
  qz_fn_register_sig(kTestFns, reinterpret_cast<const void*>(&engine_malloc), "pii");
  qz_fn_register_sig(kTestFns + 0x10, reinterpret_cast<const void*>(&engine_free), "vp");
  qz_fn_register_sig(kTestFns + 0x20, reinterpret_cast<const void*>(&engine_calloc), "piii");
  qz_fn_register_sig(kTestFns + 0x30, reinterpret_cast<const void*>(&record_render_state), "iii");
  kwln::set_word(kSgMallocWord, kTestFns);
  kwln::set_word(kSgFreeWord, kTestFns + 0x10);
  kwln::set_word(kSgCallocWord, kTestFns + 0x20);
  kwln::set_word(kwln::kSgRenderStateSetWord, kTestFns + 0x30);
  // The engine's list of free lists, empty as the engine's memory start leaves it (the scene's
  // teardown purges them).
  sg_link_init(kSgFreeListHead);
  memset(qz_g2h(kFakeCamera), 0, 0x200);
  kwln::set_word(kFakeCamera + 24, qz_fn_h2g_sig(reinterpret_cast<const void*>(&camera_begin_stand_in), "pp"));
  kwln::set_word(kFakeCamera + 28, qz_fn_h2g_sig(reinterpret_cast<const void*>(&camera_end_stand_in), "pp"));
  kwln::set_word(0x96010C, qz_fn_h2g_sig(reinterpret_cast<const void*>(&camera_clear_stand_in), "ippi"));
  kwln::set_word(0x960108, qz_fn_h2g_sig(reinterpret_cast<const void*>(&raster_show_stand_in), "ippi"));
  // The engine's resources arena, which every raster show purges first.
  kwln::set_word(kSgArenaSizeWord, 4096);
  CHILD_CHECK(qzsg__sgResourcesOpen(qz_g2h(kSgEngineGlobals), 0x200, 40) != nullptr);
  // The update rate is read once (its setting has no body yet): read it here, out of the way.
  qzdt_rate();
  qz_dt_ticks = 1;
  // The Semblan tables the data sets' loaders read, zeroed: the new-game data makes the
  // starting Semblans from them.
  dat_test::SemblanTables semblan_tables;
  (void)semblan_tables;
}


// The item tables the data sets' loaders read, zeroed (rows of every kind read as empty), for
// the new-game data's starting equipment.
inline void plant_zeroed_item_tables() {
  memset(qz_g2h(kItemTables), 0, kItemTablesSize);
  for (GuestAddress w = kDatPsModelTableWord; w <= kDatWeaponTableWord + 4; w += 4) qz_guest_write32(w, kItemTables);
}

// The hero's equipment bag and the zeroed item tables, as a new game finds them.
inline void plant_new_game_stock() {
  datAllocHeroEquipmentBag();
  plant_zeroed_item_tables();
}

// The events of a stretch of standard error: "<name>" for the first trap of each pending call,
// "rs <state> <value>" for render states, "task <name>" for test tasks, "sg <what>" for the
// camera stand-ins.
inline std::vector<std::string> events(const std::string& err) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < err.size()) {
    size_t end = err.find('\n', pos);
    if (end == std::string::npos) end = err.size();
    const std::string line = err.substr(pos, end - pos);
    pos = end + 1;
    const size_t trap = line.find("TRAP ");
    if (trap != std::string::npos) {
      const size_t name_end = line.find(" (", trap + 5);
      out.push_back(line.substr(trap + 5, name_end == std::string::npos ? std::string::npos : name_end - trap - 5));
    } else if (line.rfind("rs ", 0) == 0 || line.rfind("task ", 0) == 0 || line.rfind("sg ", 0) == 0) {
      out.push_back(line);
    }
  }
  return out;
}

// The first trap of a new game's data reset (kwlnInitGameData): the battle rules' bad-status,
// maxima and level reads, the field globals' zero-fill, the calendar's weekday and holiday
// answers, the members' starting equipment and the hero Semblan's starting experience have bodies
// and write no line. The card game's pick counter has a body too, but with no drawing device the
// engine's random generator is not open, so its one draw stops at the generator's trap.
inline std::vector<std::string> new_game_events() { return {"qzsg_SgpRandom"}; }

inline std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& e : v) s += e + "\n";
  return s;
}

// Checks in the child that the events are exactly `want`, printing both when not.
#define KERNEL_CHILD_EXPECT_EVENTS(got, want)                                                       \
  do {                                                                                              \
    const std::vector<std::string> g_ = (got), w_ = (want);                                         \
    if (g_ != w_) {                                                                                 \
      fprintf(stderr, "events at %s:%d:\n%s-- wanted:\n%s", __FILE__, __LINE__,                    \
              kernel_main_test::joined(g_).c_str(), kernel_main_test::joined(w_).c_str());         \
      _exit(1);                                                                                     \
    }                                                                                               \
  } while (0)

// Runs `body` in a fresh process of this binary; the test passes when it ends with exit code 0
// (a failed child check prints its line and exits with 1).
inline void expect_child_passes(void (*body)()) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        body();
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace kernel_main_test
