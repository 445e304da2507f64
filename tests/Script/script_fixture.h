// Guest state for script tests: guest memory with the kernel and script words cleared, the game
// heap over a test arena, a planted script command table (the common commands bound through the
// binding tables, test commands at chosen ids), recording stand-ins for the callees in later
// subsystems, and the console float mode.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Script/scrScriptProcess.h"
#include "Script/scrTraceCode.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/trap.h"
#include "platform/runtime/update_rate.h"
#include "script_builder.h"

namespace script_test {

constexpr GuestAddress kArena = 0x1800000;
constexpr uint32_t kArenaSize = 640 * 1024;
constexpr GuestAddress kImage = 0x1A00000;        // where tests place script images
constexpr GuestAddress kCommonFns = 0x1F20000;    // guest addresses of the common commands: + 8 x id
constexpr GuestAddress kTestFn = 0x1F30000;       // the guest address of every test command

// Ids of the common commands, and of the test commands (outside the common ones).
enum Id : int16_t {
  kResourceLoaded = 7, kLoadResource = 8, kUnloadResource = 9, kRand = 10, kSync = 11, kWait = 12, kSwitch = 15,
  kPut = 16, kPutStr = 18, kTriggered = 19, kHeld = 20, kNoop3 = 21, kNoop = 22, kRunScript = 23, kScrKill = 24,
  kScrKillSync = 25, kScrExists = 26, kScrGetTimer = 27, kSqrt = 46,
  kProbe = 182,  // records its one argument (the top entry) and the state of the script; no program command
};

// What the probe saw.
struct Probe {
  uint8_t type;
  int32_t value;
  int32_t depth;  // including the argument
  int32_t timer;
  ScrProcessRecord* record;
};

// Recording stand-ins of the callees in later subsystems.
struct Calls {
  std::vector<std::string> log;
  std::vector<uint32_t> draws;  // values the random generator gives, in order
  size_t drawn = 0;
  std::map<int32_t, bool> flags;
  ScrProcessRecord* battleScript = nullptr;
  int32_t nextHandle = 7;
};
inline Calls& calls() {
  static Calls c;
  return c;
}
inline std::vector<Probe>& probes() {
  static std::vector<Probe> p;
  return p;
}
// Behaviour of test commands by id.
inline std::map<int, std::function<int32_t()>>& behaviour() {
  static std::map<int, std::function<int32_t()>> b;
  return b;
}

inline int32_t standin_mes_init(void* image, uint32_t size) {
  calls().log.push_back("mesInit " + std::to_string(qz_h2g(image)) + " " + std::to_string(size));
  return calls().nextHandle;
}
inline void standin_window(int32_t h, int32_t type, int32_t value) {
  calls().log.push_back("window " + std::to_string(h) + " " + std::to_string(type) + " " + std::to_string(value));
}
inline void standin_mes_destroy(int32_t h) { calls().log.push_back("mesDestroy " + std::to_string(h)); }
inline int32_t standin_battle(ScrProcessRecord* r) { return r == calls().battleScript; }
inline uint32_t standin_random() {
  calls().log.push_back("random");
  Calls& c = calls();
  return c.drawn < c.draws.size() ? c.draws[c.drawn++] : 0;
}
inline int32_t standin_is_flag(int32_t f) {
  calls().log.push_back("isFlag " + std::to_string(f));
  return calls().flags[f] ? 1 : 0;
}
inline void standin_flag_on(int32_t f) {
  calls().log.push_back("flagOn " + std::to_string(f));
  calls().flags[f] = true;
}
inline void standin_flag_clear(int32_t f) {
  calls().log.push_back("flagClear " + std::to_string(f));
  calls().flags[f] = false;
}
inline const ScrCallees kStandIns = {standin_mes_init, standin_window,  standin_mes_destroy, standin_battle,
                                     standin_random,   standin_is_flag, standin_flag_on,     standin_flag_clear};

// Every test command: the id is the operand of the Comm instruction being run.
inline int32_t test_command() {
  ScrProcessRecord* r = scrGetCurrent();
  const int id = qz_guest_ptr<ScrInstruction>(r->code)[r->pc].operand;
  if (id == kProbe) {
    // A probe on an empty (or broken) stack records no entry: type and value 0.
    const int32_t top = r->depth - 1;
    const bool entry = top >= 0 && top < kScrStackEntries;
    probes().push_back({entry ? r->types[top] : uint8_t{0}, entry ? r->values[top] : 0, r->depth, r->cmdTimer, r});
    return 1;
  }
  auto it = behaviour().find(id);
  return it == behaviour().end() ? 1 : it->second();
}

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The game printf asks the input layer, not built yet, whether an input script runs: its
    // trap logs and goes on (for this test only: the next may expect a trap to stop the run).
    static const bool configured = [] {
      qzpc_trap_configure();
      return true;
    }();
    (void)configured;
    saved_trap_continue_ = qzpc_trap_set_continue(1);
    ASSERT_EQ(qz_guest_init(), 0);
    std::memset(qz_g2h(0x7CE040), 0, 0x100);
    std::memset(qz_g2h(kScrListCount), 0, 12);
    qz_guest_write32(kScrCurrentScript, 0);
    qz_guest_write32(kScrTraceSwitch, 0);
    std::memset(qz_g2h(kwln::kPads), 0, kwln::kPadArraySize);
    std::memset(qz_g2h(kwln::kWorkPads), 0, kwln::kPadArraySize);
    std::memset(qz_g2h(kScrGlobalArea), 0, 2 * kScrGlobalCount * 4);
    H_Malloc_Init(qz_g2h(kArena), kArenaSize);
    qz_dt_ticks = 1;
    calls() = Calls{};
    probes().clear();
    behaviour().clear();
    scrUseCallees(&kStandIns);

    // The command table: 502 empty entries, the common commands and the test commands.
    std::memset(qz_g2h(kScrCommandTable), 0, 502 * sizeof(ScrCommandEntry));
    qz_guest_write32(kScrCommandCount, 502);
    const std::pair<int, int> common[] = {{kResourceLoaded, 1}, {kLoadResource, 1}, {kUnloadResource, 1}, {kRand, 1},
                                          {kSync, 0},           {kWait, 1},         {kSwitch, 8},         {kPut, 1},
                                          {kPutStr, 1},         {kTriggered, 1},    {kHeld, 1},           {kNoop3, 3},
                                          {kNoop, 0},           {kRunScript, 2},       {kScrKill, 1},        {kScrKillSync, 1},
                                          {kScrExists, 1},      {kScrGetTimer, 1},  {kSqrt, 1}};
    for (auto [id, argc] : common) entry(id, kCommonFns + 8u * static_cast<uint32_t>(id), argc);
    qzpc_apply_patches();
    // The probe's entry must be one that no command of the program is bound to: a test that
    // applies the binding tables again would otherwise rebind the probe's function.
    for (size_t i = 0; i < qzpc_patch_count; ++i)
      ASSERT_NE(qzpc_patch_table[i]->location, kScrCommandTable + 8u * kProbe);
    qz_fn_register_sig(kTestFn, reinterpret_cast<const void*>(&test_command), "i");
    command(kProbe, 1);
  }
  void TearDown() override {
    scrUseCallees(nullptr);
    qzpc_trap_set_continue(saved_trap_continue_);
  }
  int saved_trap_continue_ = 0;

  static void entry(int id, GuestAddress fn, int argc) {
    auto* e = qz_guest_ptr<ScrCommandEntry>(kScrCommandTable + 8u * static_cast<uint32_t>(id));
    e->function = fn;
    e->argumentCount = argc;
  }
  // A test command at `id` taking `argc` arguments; without a body it finishes at once.
  static void command(int id, int argc, std::function<int32_t()> body = {}) {
    entry(id, kTestFn, argc);
    if (body) behaviour()[id] = std::move(body);
  }

  // Places an image in guest memory and gives its host address; placed_bytes() is its length.
  static void* place(const std::vector<uint8_t>& image, GuestAddress at = kImage) {
    std::memcpy(qz_g2h(at), image.data(), image.size());
    placed_bytes_ref() = static_cast<uint32_t>(image.size());
    return qz_g2h(at);
  }
  static uint32_t placed_bytes() { return placed_bytes_ref(); }
  static uint32_t bytes_of(const std::vector<uint8_t>& image) { return static_cast<uint32_t>(image.size()); }
  static ScrProcessRecord* start(const ScriptBuilder& s, int32_t proc = 0, GuestAddress at = kImage) {
    void* image = place(s.build(), at);
    return scrStartScript2(image, placed_bytes(), proc);
  }
  static uint32_t& placed_bytes_ref() {
    static uint32_t bytes = 0;
    return bytes;
  }
  // Traces a script driven by its owner for up to `frames` frames; gives the result per frame.
  static std::vector<int32_t> run(ScrProcessRecord* r, int frames = 8) {
    std::vector<int32_t> results;
    for (int i = 0; i < frames; ++i) {
      results.push_back(scrForceTraceCode(r));
      if (results.back() == 2) break;
    }
    return results;
  }

  static int32_t* global_int(int i) { return qz_guest_ptr<int32_t>(kScrGlobalArea) + i; }
  static int32_t* global_float(int i) { return qz_guest_ptr<int32_t>(kScrGlobalArea) + 256 + i; }
  static int32_t bits(float f) { return static_cast<int32_t>(qzpc_ee_bits(f)); }

  QzpcEeFloatModeScope float_mode_;
};

}  // namespace script_test
