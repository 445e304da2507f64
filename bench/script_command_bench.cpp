// One frame of a field script's typical work, where most of the time goes into commands: 600
// rounds of a flag read (a command that returns the flag, taken from the return register into a
// local), a flag write (a command of two arguments), a message command and a wait command (the
// game's WAIT of 0 frames, which finishes at once), with a counter kept in a local; the frame
// ends in the one-frame wait (the game's SYNC). Every command is a Comm through the command table
// and the function registry, as the game's commands are (the interpreter keeps a command's body
// by id while the registry's bindings stand). The flag and message commands are this
// benchmark's own, registered at guest addresses as the game's are bound.
// Its fair peer is a minimal switch interpreter over the same instruction stream (the same code
// section, typed values on a stack, locals in a host array) making the same command calls
// through a plain table of function pointers, into the same command bodies; it leaves the same
// flags, messages and locals.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "Kernel/game_heap.h"
#include "Script/scrScriptProcess.h"
#include "Script/scrTraceCode.h"
#include "fair_ratio.h"
#include "script_bench_guest.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/trap.h"
#include "script_builder.h"

namespace {

constexpr GuestAddress kImage = 0x1A00000;
constexpr GuestAddress kCommonFns = 0x1F20000;  // the common commands' guest addresses: + 8 x id
constexpr GuestAddress kBenchFns = 0x1F30000;   // this benchmark's commands: + 8 x (id - kGetFlag)
constexpr int16_t kSync = 11, kWait = 12;
constexpr int16_t kGetFlag = 200, kSetFlag = 201, kMessage = 202;
constexpr int kRounds = 600;
constexpr int kInstructionsPerRound = 16;
constexpr int kInstructionsPerFrame = kRounds * kInstructionsPerRound + 3;
constexpr uint32_t kFlagWords = 32;  // 1,024 flags
constexpr uint32_t kMessageRing = 256;

// The state the commands work on, one for the script (in guest memory) and one for the peer.
struct Flags {
  uint32_t words[kFlagWords];
  uint32_t messages[kMessageRing];
  uint32_t message_count;
};

// The command bodies, shared by the script's commands and the peer's table.
[[gnu::noinline]] int32_t get_flag(Flags& f, int32_t n) {
  const auto i = static_cast<uint32_t>(n) % (32 * kFlagWords);
  return static_cast<int32_t>((f.words[i >> 5] >> (i & 31)) & 1u);
}
[[gnu::noinline]] void set_flag(Flags& f, int32_t n, int32_t on) {
  const auto i = static_cast<uint32_t>(n) % (32 * kFlagWords);
  if (on) f.words[i >> 5] |= 1u << (i & 31);
  else f.words[i >> 5] &= ~(1u << (i & 31));
}
// A message shown and closed at once: its id goes into the ring.
[[gnu::noinline]] void show_message(Flags& f, int32_t id) {
  f.messages[f.message_count++ % kMessageRing] = static_cast<uint32_t>(id);
}

constexpr GuestAddress kScriptFlags = 0x1980000;
Flags& script_flags() { return *qz_guest_ptr<Flags>(kScriptFlags); }

// The script's commands, called as the game's are: arguments from the script's stack, the result
// in the return register, 1 when finished.
int32_t cmd_get_flag() {
  scrSetIntReturnVal(get_flag(script_flags(), scrGetIntPara(0)));
  return 1;
}
int32_t cmd_set_flag() {
  set_flag(script_flags(), scrGetIntPara(1), scrGetIntPara(0));
  return 1;
}
int32_t cmd_message() {
  show_message(script_flags(), scrGetIntPara(0));
  return 1;
}

// Flag n is read, flag n + 1 written with what was read negated, message n shown, a wait of 0.
std::vector<uint8_t> frame_script() {
  ScriptBuilder s;
  s.locals(2, 0).proc("fieldEvent").label("top");
  for (int i = 0; i < kRounds; ++i) {
    const auto n = static_cast<int16_t>((i * 37) % 1000);
    s.push_short(n).comm(kGetFlag).op(bf::PushREG).op(bf::PopLIX, 0);
    s.push_short(static_cast<int16_t>(n + 1)).op(bf::PushLIX, 0).op(bf::Not).comm(kSetFlag);
    s.push_short(n).comm(kMessage);
    s.push_short(0).comm(kWait);
    s.op(bf::PushLIX, 1).push_short(1).op(bf::Add).op(bf::PopLIX, 1);
  }
  s.op(bf::Proc).comm(kSync).go_to("top");
  return s.build();
}

// ---- The minimal switch interpreter ----

struct Plain;
// A command of the plain table: its arguments are the top entries of the plain stack.
struct PlainCommand {
  int32_t (*fn)(Plain&);
  int32_t argc;
};

struct Plain {
  std::vector<uint32_t> code;
  std::vector<uint32_t> labels;  // label -> instruction index
  int32_t stack[64];
  int32_t ret = 0;
  int sp = 0;
  int32_t locals[2] = {};
  int32_t timer = 0;
  size_t pc = 0;
  Flags flags{};
  PlainCommand table[256] = {};

  explicit Plain(const std::vector<uint8_t>& image);
  int32_t para(int n) const { return stack[sp - 1 - n]; }
  // Runs from after the last wait to the next one.
  void frame() {
    for (;;) {
      const uint32_t w = code[pc++];
      const int16_t op = static_cast<int16_t>(w & 0xFFFF), arg = static_cast<int16_t>(w >> 16);
      switch (op) {
        case bf::PushS: stack[sp++] = arg; break;
        case bf::PushLIX: stack[sp++] = locals[arg]; break;
        case bf::PushREG: stack[sp++] = ret; break;
        case bf::PopLIX: locals[arg] = stack[--sp]; break;
        case bf::Add: sp -= 1, stack[sp - 1] = static_cast<int32_t>(static_cast<uint32_t>(stack[sp - 1]) + static_cast<uint32_t>(stack[sp])); break;
        case bf::Not: stack[sp - 1] = !stack[sp - 1]; break;
        case bf::Goto: pc = labels[arg]; break;
        case bf::Proc: break;
        case bf::Comm: {
          const PlainCommand& c = table[arg & 255];
          if (c.fn(*this) == 0) {  // not finished: the frame ends here, the command runs again
            --pc;
            ++timer;
            return;
          }
          timer = 0;
          sp -= c.argc;
          break;
        }
        default: return;
      }
    }
  }
};

int32_t plain_get_flag(Plain& p) {
  p.ret = get_flag(p.flags, p.para(0));
  return 1;
}
int32_t plain_set_flag(Plain& p) {
  set_flag(p.flags, p.para(1), p.para(0));
  return 1;
}
int32_t plain_message(Plain& p) {
  show_message(p.flags, p.para(0));
  return 1;
}
int32_t plain_wait(Plain& p) {
  const int32_t frames = p.para(0);
  return frames <= 0 || p.timer >= frames ? 1 : 0;
}
int32_t plain_sync(Plain& p) { return p.timer == 0 ? 0 : 1; }

Plain::Plain(const std::vector<uint8_t>& image) {
  script_bench::read_image(image, &code, &labels);
  table[kSync] = {plain_sync, 0};
  table[kWait] = {plain_wait, 1};
  table[kGetFlag] = {plain_get_flag, 1};
  table[kSetFlag] = {plain_set_flag, 2};
  table[kMessage] = {plain_message, 1};
}

void BM_PlainSwitchInterpreterCommandFrame(benchmark::State& state) {
  Plain plain(frame_script());
  plain.frame();  // to the first wait, as the script's first frame
  for (auto _ : state) {
    plain.frame();
    benchmark::DoNotOptimize(plain.flags);
  }
  state.SetItemsProcessed(state.iterations() * kInstructionsPerFrame);
}
BENCHMARK(BM_PlainSwitchInterpreterCommandFrame);

void set_entry(int16_t id, GuestAddress fn, int32_t argc) {
  *qz_guest_ptr<ScrCommandEntry>(kScrCommandTable + 8u * static_cast<uint32_t>(id)) = {fn, argc};
}

void BM_ScriptCommandFrame(benchmark::State& state) {
  script_bench::set_up_guest();
  QzpcEeFloatModeScope float_mode;
  set_entry(kSync, kCommonFns + 8 * kSync, 0);
  set_entry(kWait, kCommonFns + 8 * kWait, 1);
  qzpc_apply_patches();
  qz_fn_register_sig(kBenchFns + 0, reinterpret_cast<const void*>(&cmd_get_flag), "i");
  qz_fn_register_sig(kBenchFns + 8, reinterpret_cast<const void*>(&cmd_set_flag), "i");
  qz_fn_register_sig(kBenchFns + 16, reinterpret_cast<const void*>(&cmd_message), "i");
  set_entry(kGetFlag, kBenchFns + 0, 1);
  set_entry(kSetFlag, kBenchFns + 8, 2);
  set_entry(kMessage, kBenchFns + 16, 1);
  std::memset(&script_flags(), 0, sizeof(Flags));
  const std::vector<uint8_t> image = frame_script();
  std::memcpy(qz_g2h(kImage), image.data(), image.size());
  ScrProcessRecord* r = scrStartScript2(qz_g2h(kImage), static_cast<uint32_t>(image.size()), 0);
  scrForceTraceCode(r);  // the first frame starts at the procedure's head
  // The peer does the same work: over its first two frames it leaves what the script does.
  Plain plain(image);
  plain.frame();
  plain.frame();
  const int sync_result = scrForceTraceCode(r);
  const int32_t* local_ints = qz_guest_ptr<int32_t>(r->localInts);
  if (sync_result != 1 || std::memcmp(&plain.flags, &script_flags(), sizeof(Flags)) != 0 ||
      plain.flags.message_count != 2 * kRounds || plain.locals[0] != local_ints[0] ||
      plain.locals[1] != local_ints[1] || plain.locals[1] != 2 * kRounds)
    return state.SkipWithError("the peer's results differ from the script's");
  script_bench::time_script_frames(
      state,
      [&] {
        plain.frame();
        benchmark::DoNotOptimize(plain.flags);
      },
      r, kInstructionsPerFrame);
}
BENCHMARK(BM_ScriptCommandFrame)->UseManualTime();

}  // namespace
