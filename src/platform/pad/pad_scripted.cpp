// The scripted sources of the pad read: the walk script with its diagnostics (digests, position
// log, memory peeks), the input script's buttons and injected presses.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/diag/diag.h"
#include "platform/pad/input_script.h"
#include "platform/pad/pad_hooks.h"
#include "platform/pad/pad_sources.h"
#include "platform/pad/pad_tooling.h"
#include "platform/pad/walk_script.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"

namespace {

// The default call table, in the member order of QzpcWalkerCalls; the initialiser is positional,
// so a reordered member must be reordered here too.
constexpr QzpcWalkerCalls kWalker = {qzwalk_parse, qzwalk_status,        qzwalk_frame,        qzwalk_tick,
                                     qzwalk_player, qzwalk_player_matrix, qzwalk_checks_frame, qzwalk_dungeon_digest};
// Never null: it starts at the default table, and the setter replaces a null argument with that
// table, so calls through it need no check.
const QzpcWalkerCalls* sCalls = &kWalker;

// The pad bit of each walker button index: up, down, left, right, cross, circle, triangle, square,
// start, select, l1, r1, l2, r2, l3, r3.
constexpr uint16_t kWalkBits[16] = {0x0010, 0x0040, 0x0080, 0x0020, 0x4000, 0x2000, 0x1000, 0x8000,
                                    0x0008, 0x0001, 0x0400, 0x0800, 0x0100, 0x0200, 0x0002, 0x0004};
constexpr size_t kWalkFileMax = 1048575;  // bytes read of a walk-script file
constexpr uint32_t kTwisterState = kQzwalkTwisterState;
using qzwalk::kFnvBasis;

// Stays null when no script is configured; the read then skips the walker altogether.
QzwalkScript* sWalk = nullptr;
bool sWalkParsed = false;
// Clock value of the last walker step. The start value makes clock 0 count as new.
uint32_t sWalkFrame = 0xFFFFFFFF;
// Result of the last step, bit i standing for kWalkBits[i]; it is pressed again on each read that
// finds the same clock value.
uint32_t sWalkMask = 0;
uint32_t sChecksFrame = 0xFFFFFFFF;

QzpcNavProbe sNavBlocked = nullptr;
QzpcNavGround sNavGround = nullptr;
QzpcPadTest sNavReady = nullptr;
QzpcPadTest sWalkHold = nullptr;
QzpcBattleTurnHook sBattleTurn = nullptr;
QzpcSkillActiveHook sSkillActive = nullptr;
QzpcPassiveGrantedHook sPassiveGranted = nullptr;

uint16_t sInjectBits = 0;
// First clock value at which the injected buttons are no longer pressed.
uint32_t sInjectUntil = 0;

uint32_t sWalkDigest = kFnvBasis;
uint32_t sWalkSamples = 0;
uint32_t sDungeonRoll = kFnvBasis;

// Switches read on first use: -1 not read yet.
int sWalkGame = -1, sWalkDigestOn = -1, sDungeonDigestOn = -1, sWalkLog = -1, sWalkLogEvery = -1;
const char* sWalkPeek = nullptr;
bool sWalkPeekRead = false;

// Only the presence of the variable counts, so a value of "0" or an empty one also switches it on.
// The answer is cached, and later changes to the environment have no effect.
bool switch_on(int* cached, const char* name) {
  if (*cached < 0) *cached = getenv(name) ? 1 : 0;
  return *cached == 1;
}

// An unset, non-numeric, zero or negative value gives 30, so the caller's modulo never divides by
// zero.
int walk_log_every() {
  if (sWalkLogEvery < 0) {
    const char* v = getenv("QZPC_WALK_LOG_EVERY");
    const int n = v ? atoi(v) : 0;
    sWalkLogEvery = n < 1 ? 30 : n;
  }
  return sWalkLogEvery;
}

// The upper bound is the last address whose four bytes still end within 0x1FFFFFF.
bool in_game_memory(uint32_t a) { return a >= 0x100000 && a <= 0x1FFFFFC; }

void walkLog(uint64_t, const char* text) { fprintf(stderr, "qzpc: %s\n", text); }
int walkBattleTurn(uint64_t, int line, char* buffer, int size) {
  return sBattleTurn ? sBattleTurn(line, buffer, size) : 0;
}
// Calls the hook unchecked: walker_step puts this function, like the passive one below, into the
// host only while its hook is set.
int walkSkillActive(uint64_t, int skill) { return sSkillActive(skill); }
int walkPassiveGranted(uint64_t, int unit, int skill) { return sPassiveGranted(unit, skill); }
// Reaches further than walkRead32, up to 0x3FFFFFC; only the dungeon digest reads through it.
uint32_t digestRead32(uint64_t, uint32_t a) { return a >= 0x100000 && a <= 0x3FFFFFC ? qz_guest_read32(a) : 0; }

void fold(uint32_t word) { sWalkDigest = qzwalk::fnv_word(sWalkDigest, word); }

void load_walk_script() {
  const char* path = getenv("QZPC_WALK_SCRIPT");
  if (!path || !*path) return;
  FILE* f = fopen(path, "rb");
  // One byte more than is ever read, which leaves room for the terminating zero when the file
  // fills the limit.
  std::vector<char> text(kWalkFileMax + 1);
  size_t n = 0;
  bool longer = false, failed = !f;
  if (f) {
    n = fread(text.data(), 1, kWalkFileMax, f);
    failed = ferror(f) != 0;  // a folder opens but cannot be read
    // Tries one more byte, since a full buffer alone cannot tell a file of exactly the limit from
    // a longer one.
    longer = !failed && n == kWalkFileMax && fgetc(f) != EOF;
    fclose(f);
  }
  if (failed) {
    fprintf(stderr, "qzpc: QZPC_WALK_SCRIPT: cannot open %s\n", qzdiag_escaped(path).c_str());
    qzpc_pad_exit(2);
  }
  // Mend: a longer file used to be cut without a word.
  if (longer)
    fprintf(stderr, "qzpc: QZPC_WALK_SCRIPT %s: the file is longer than %zu bytes; only those are read\n",
            qzdiag_escaped(path).c_str(), kWalkFileMax);
  text[n] = 0;
  char error[200] = {};
  sWalk = sCalls->parse(text.data(), error, int(sizeof error));
  if (!sWalk) {
    fprintf(stderr, "qzpc: QZPC_WALK_SCRIPT %s: %s\n", qzdiag_escaped(path).c_str(), qzdiag_escaped(error).c_str());
    qzpc_pad_exit(2);
  }
}

// Folds the 16 matrix words, when there is a player matrix, and then the 624 state words into a
// running hash that is never reset, so each printed value depends on all samples before it. The
// caller samples at multiples of 10, which include every multiple of 500 printed here.
void walk_digest(const QzwalkHost& host, uint32_t clock) {
  if (const uint32_t m = sCalls->player_matrix(&host)) {
    for (uint32_t i = 0; i < 16; ++i) fold(host.read32(host.user, m + 4 * i));
    ++sWalkSamples;
  }
  for (uint32_t i = 0; i < 624; ++i) fold(host.read32(host.user, kTwisterState + 4 * i));
  if (clock % 500 == 0) fprintf(stderr, "qzpc: walk digest flip %u %08x (%u samples)\n", clock, sWalkDigest, sWalkSamples);
}

void walk_log(const QzwalkHost& host, uint32_t clock) {
  const bool log = switch_on(&sWalkLog, "QZPC_WALK_LOG");
  float x = 0, z = 0, fx = 0, fz = 0;
  if (log && sCalls->player(&host, &x, &z, &fx, &fz)) {
    double face;
    {
      // Limits round-to-nearest to the angle. The result is in degrees from the z axis: facing (1,
      // 0) gives 90 and (0, 1) gives 0.
      QzpcNearestFloatScope nearest;
      face = std::atan2(double(fx), double(fz)) * 57.29578;
    }
    fprintf(stderr, "qzpc: walk pos flip %u x %.1f z %.1f face %.0f\n", clock, double(x), double(z), face);
    if (getenv("QZPC_WALK_LOG_M")) {
      const uint32_t m = sCalls->player_matrix(&host);
      fprintf(stderr, "qzpc: walk matrix %08x:", m);
      for (uint32_t i = 0; i < 16; ++i) fprintf(stderr, " %08x", walkRead32(0, m + 4 * i));
      fprintf(stderr, "\n");
    }
  }
  if (!sWalkPeekRead) {
    sWalkPeekRead = true;
    sWalkPeek = getenv("QZPC_WALK_PEEK");
  }
  if (!sWalkPeek || !*sWalkPeek || !log) return;
  fprintf(stderr, "qzpc: walk peek flip %u", clock);
  const char* p = sWalkPeek;
  while (true) {
    char* end = nullptr;
    // Base 0 accepts both "0x100000" and decimal addresses. The list ends at the first item that
    // is no number or is not followed by a comma; addresses outside the readable range print as 0.
    const unsigned long a = strtoul(p, &end, 0);
    if (end == p) break;
    fprintf(stderr, " %08lx=%08x", a, a <= 0xFFFFFFFFul ? walkRead32(0, uint32_t(a)) : 0u);
    if (*end != ',') break;
    p = end + 1;
  }
  fprintf(stderr, "\n");
}

// One walker step on a new clock value; the status check ends a failed walk.
void walker_step(uint32_t clock) {
  const QzwalkHost host{walkRead32,  walkLog,    0, sNavBlocked, sNavGround, walkBattleTurn,
                        sSkillActive ? walkSkillActive : nullptr,
                        sPassiveGranted ? walkPassiveGranted : nullptr, nullptr};
  sWalkFrame = clock;
  // While the ready hook answers 0 and a player matrix exists, the script is not advanced and no
  // button is held. Without a matrix the script runs on regardless of the hook.
  if (sNavReady && sNavReady(0) == 0 && sCalls->player_matrix(&host) != 0)
    sWalkMask = 0;
  else
    sWalkMask = switch_on(&sWalkGame, "QZPC_WALK_GAME") ? sCalls->tick(sWalk, &host)
                                                         : sCalls->frame(sWalk, &host, clock);
  if (switch_on(&sWalkDigestOn, "QZPC_WALK_DIGEST") && clock % 10 == 0) walk_digest(host, clock);
  if (switch_on(&sDungeonDigestOn, "QZPC_DUNGEON_DIGEST")) {
    const QzwalkHost digest{digestRead32, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    char line[320] = {};
    if (sCalls->dungeon_digest(&digest, clock, 100, &sDungeonRoll, line, int(sizeof line)))
      fprintf(stderr, "qzpc: %s\n", line);
  }
  if (clock % uint32_t(walk_log_every()) == 0) walk_log(host, clock);
  // Checked last, so the digests and log lines of the failing step are still printed before the
  // exit.
  if (sCalls->status(sWalk) == -1) qzpc_pad_exit(3);
}

}  // namespace

uint32_t walkRead32(uint64_t, uint32_t a) { return in_game_memory(a) ? qz_guest_read32(a) : 0; }

// A script already parsed is kept and not parsed again, so a replacement parse call is used only
// if set before the first read.
void qzpc_pad_set_walker_for_test(const QzpcWalkerCalls* calls) { sCalls = calls ? calls : &kWalker; }

uint16_t qzpc_pad_scripted_buttons(QzpcPadSnapshot* s) {
  if (!sWalkParsed) {
    sWalkParsed = true;
    load_walk_script();
    qzpc_pad_start_gate_open();  // a gate closed for good is reported at the first read
  }
  uint32_t clock = 0;
  const bool has_clock = qzpc_pad_tool_clock(&clock);
  // Needs neither a walk script nor an open start gate, and runs once per clock value however many
  // reads share it.
  if (has_clock && getenv("QZPC_DUMP_CHECKS") && clock != sChecksFrame) {
    sChecksFrame = clock;
    const QzwalkHost checks{walkRead32, walkLog, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    sCalls->checks_frame(&checks, clock);
  }
  if (sWalk && has_clock && qzpc_pad_start_gate_open()) {
    if (clock != sWalkFrame) walker_step(clock);
    for (int i = 0; i < 16; ++i) {
      // Ends the loop rather than skipping one button: a hold first reported at index 4 leaves the
      // four directions pressed and drops everything from cross onwards.
      if (sWalkHold && sWalkHold(i) != 0) break;
      if (sWalkMask & (1u << i)) qzpc_pad_press(s, kWalkBits[i]);
    }
  }
  uint16_t macro = 0;
  if (has_clock && qzpc_pad_start_gate_open() && qzpc_input_script_active()) {
    // Asked before the buttons are fetched, so it describes the macro's state ahead of that call.
    const bool macro_runs = qzpc_input_macro_running() != 0;
    const uint16_t bits = qzpc_input_script_buttons(clock);
    qzpc_pad_press_bits(s, bits);
    if (macro_runs) macro = bits;
  }
  // Injected presses ignore the start gate and are not part of the returned macro buttons.
  if (sInjectBits != 0 && has_clock && clock < sInjectUntil) qzpc_pad_press_bits(s, sInjectBits);
  return macro;
}

// At clock 100 with 5 frames the buttons are pressed for clocks 100 to 104, and 105 is returned. A
// new call replaces the previous injection. Without a clock the count starts from 0.
int qzpc_pad_inject(int buttons, int frames) {
  uint32_t clock = 0;
  qzpc_pad_tool_clock(&clock);
  sInjectBits = uint16_t(buttons);
  sInjectUntil = clock + uint32_t(frames);
  return int(sInjectUntil);
}
QZ_HOSTFN(qzpc_pad_inject, "iii");

// Also -2 before the first read, because the script is loaded there.
int qzpc_pad_walk_status() { return sWalk ? sCalls->status(sWalk) : -2; }
QZ_HOSTFN(qzpc_pad_walk_status, "i");

// All three are replaced together, so a null argument removes that hook. The next walker step
// picks them up.
int qzpc_pad_set_nav(QzpcNavProbe probe, QzpcNavGround ground, QzpcPadTest ready) {
  sNavBlocked = probe;
  sNavGround = ground;
  sNavReady = ready;
  return 1;
}
QZ_HOSTFN(qzpc_pad_set_nav, "ifff");

// Unlike the navigation hooks, this one is consulted on every read that presses walker buttons, so
// it can change the result within one clock value. Null removes it.
int qzpc_pad_set_walk_hold(QzpcPadTest hold) {
  sWalkHold = hold;
  return 1;
}
QZ_HOSTFN(qzpc_pad_set_walk_hold, "if");

// With null, the walker's battle-turn call stays in place and answers 0.
int qzpc_pad_set_battle_turn_hook(QzpcBattleTurnHook hook) {
  sBattleTurn = hook;
  return 1;
}
QZ_HOSTFN(qzpc_pad_set_battle_turn_hook, "if");

// With null, the walker's host gets a null entry from the next step on, not a function that
// answers 0.
int qzpc_pad_set_skill_active(QzpcSkillActiveHook hook) {
  sSkillActive = hook;
  return 1;
}
QZ_HOSTFN(qzpc_pad_set_skill_active, "if");

int qzpc_pad_set_passive_granted(QzpcPassiveGrantedHook hook) {
  sPassiveGranted = hook;
  return 1;
}
QZ_HOSTFN(qzpc_pad_set_passive_granted, "if");
