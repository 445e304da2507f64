// The interpreter's two roads compared frame by frame: byte 0 chooses the procedure to start, the
// rest is a .bf image placed in guest memory with the bytes after it fenced, as in script_trace.
// The script runs once with the standard handlers, whose simple opcodes the trace loop runs in
// place, and once with every opcode's entry bound to a stand-in that calls the standard handler,
// so that each instruction takes its handler's road. After each frame the two runs must agree on
// the loop's result (or its orderly stop), the whole record (program counter, depth, stack, return
// register, command timer, yield count), its local variables, the global variables, what the
// stand-in commands saw and the checks reported (by source line); a difference aborts the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../fuzz_target.h"
#include "../script_standins.h"
#include "Kernel/game_heap.h"
#include "Kernel/process.h"
#include "Script/scrScriptProcess.h"
#include "Script/scrTraceCode.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/trap.h"

namespace {

using script_standins::kArena;
using script_standins::kArenaSize;
constexpr int kFrames = 16;

// What one frame leaves that a script or its caller can see.
struct Frame {
  int32_t result;
  std::vector<uint8_t> record;
  std::vector<int32_t> locals, globals;
  std::vector<int32_t> seen;     // the commands' calls: id, program counter, depth, timer, parameter 0
  std::vector<int32_t> checks;   // the source lines of the checks reported
  bool operator==(const Frame&) const = default;
};
std::vector<Frame>* g_frames = nullptr;
Frame g_pending;  // what the running frame has seen so far

void check_seen(const char*, int line) { g_pending.checks.push_back(line); }

// The stand-in commands: each notes what it saw, then reads, answers or waits.
void note(int32_t id) {
  const ScrProcessRecord* r = scrGetCurrent();
  g_pending.seen.insert(g_pending.seen.end(), {id, r ? r->pc : -1, r ? r->depth : -1, scrGetCmdTimer(),
                                               r && r->depth > 0 ? scrGetIntPara(0) : 0});
}
int32_t cmd_int() {
  note(0);
  scrSetIntReturnVal(static_cast<int32_t>(static_cast<uint32_t>(scrGetIntPara(0)) + 1u));
  return 1;
}
int32_t cmd_float() {
  note(1);
  scrSetFloatReturnVal(scrGetFloatPara(0));
  return 1;
}
int32_t cmd_string() {
  note(2);
  const char* s = scrGetStrPara(0);
  scrSetIntReturnVal(s ? static_cast<int32_t>(strnlen(s, 256)) : -1);
  return 1;
}
int32_t cmd_wait() {  // waits one frame
  note(3);
  return scrGetCmdTimer() > 0 ? 1 : 0;
}
int32_t cmd_label() {
  note(4);
  scrSetIntReturnVal(scrGetLabelAddr(scrGetIntPara(0)));
  return 1;
}
int32_t cmd_jump() {  // moves the program counter to a label's instruction
  note(5);
  scrSetPC(scrGetLabelAddr(scrGetIntPara(0)));
  return 1;
}
using script_standins::Command;
constexpr Command kCommands[] = {{cmd_int, 1},   {cmd_float, 1}, {cmd_string, 1},
                                 {cmd_wait, 0},  {cmd_label, 1}, {cmd_jump, 1}};

// The handlers' road: every opcode's entry bound to a stand-in that runs the standard handler.
QzHostFn g_standard[kScrOpcodeCount] = {};
int32_t forward(ScrProcessRecord* r) {
  const int16_t op = qz_guest_ptr<const ScrInstruction>(r->code)[r->pc].opcode;
  return reinterpret_cast<int32_t (*)(ScrProcessRecord*)>(g_standard[op])(r);
}
void bind_forwarders(bool on) {
  for (int op = 0; op < kScrOpcodeCount; ++op)
    qz_fn_register_sig(scrCodeFuncAddress(op), on ? reinterpret_cast<const void*>(&forward) : g_standard[op], "ip");
}

void frame_seen(ScrProcessRecord* r, int32_t result, void*) {
  Frame& f = g_pending;
  f.result = result;
  const auto* bytes = reinterpret_cast<const uint8_t*>(r);
  f.record.assign(bytes, bytes + sizeof *r);
  const ScrLimits l = scrLimitsOf(r);
  f.locals.clear();
  if (r->localInts) f.locals.insert(f.locals.end(), qz_guest_ptr<int32_t>(r->localInts), qz_guest_ptr<int32_t>(r->localInts) + l.localInts);
  if (r->localFloats)
    f.locals.insert(f.locals.end(), qz_guest_ptr<int32_t>(r->localFloats), qz_guest_ptr<int32_t>(r->localFloats) + l.localFloats);
  const auto* g = qz_guest_ptr<int32_t>(kScrGlobalArea);
  f.globals.assign(g, g + 2 * kScrGlobalCount);
  g_frames->push_back(std::move(f));
  g_pending = {};
}

std::vector<Frame> run(const uint8_t* data, size_t size) {
  std::vector<Frame> frames;
  g_frames = &frames;
  g_pending = {};
  H_Malloc_Init(qz_g2h(kArena), kArenaSize);
  script_standins::run_input(data, size, kFrames, 0, 0xFF, frame_seen);
  g_frames = nullptr;
  return frames;
}

bool set_up() {
  script_standins::set_up();
  qzpc_set_stop_hook_for_test(script_standins::stop_input);
  script_standins::bind_commands(kCommands);
  for (int op = 0; op < kScrOpcodeCount; ++op) g_standard[op] = qz_fn_g2h(scrCodeFuncAddress(op));
  Q_AssertObserve(check_seen);
  return true;
}

[[noreturn]] void differ(size_t frame, const Frame& in_place, const Frame& handled) {
  fprintf(stderr, "script_roads: frame %zu differs: in place result %d, %zu checks, %zu calls; handlers result %d, %zu checks, %zu calls%s%s%s\n",
          frame, in_place.result, in_place.checks.size(), in_place.seen.size() / 5, handled.result,
          handled.checks.size(), handled.seen.size() / 5, in_place.record != handled.record ? "; the records differ" : "",
          in_place.locals != handled.locals ? "; the locals differ" : "",
          in_place.globals != handled.globals ? "; the globals differ" : "");
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = set_up();
  (void)ready;
  if (size < 1 || size - 1 > script_standins::kMaxImage) return 0;
  const std::vector<Frame> in_place = run(data, size);
  bind_forwarders(true);
  const std::vector<Frame> handled = run(data, size);
  bind_forwarders(false);
  for (size_t i = 0; i < in_place.size() && i < handled.size(); ++i)
    if (!(in_place[i] == handled[i])) differ(i, in_place[i], handled[i]);
  if (in_place.size() != handled.size()) {
    fprintf(stderr, "script_roads: %zu frames in place, %zu through the handlers\n", in_place.size(), handled.size());
    abort();
  }
  return 0;
}
