// One frame of a script task's work: the interpreter runs 10,000 instructions (local and global
// variable traffic, integer and float arithmetic, a compare) and yields in a one-frame wait. Its
// fair peer is a minimal switch interpreter over the same instruction stream (the same code
// section, typed values on a stack, locals and globals in host arrays, the same arithmetic; it
// leaves the same values).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "Kernel/game_heap.h"
#include "Script/scrScriptProcess.h"
#include "Script/scrTraceCode.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/trap.h"
#include "fair_ratio.h"
#include "script_bench_guest.h"
#include "script_builder.h"

namespace {

constexpr GuestAddress kImage = 0x1A00000;
constexpr int16_t kSync = 11;
constexpr int kInstructionsPerFrame = 10000;

// The loop: the wait's finishing call, the jump back, 9,997 instructions of work and the wait.
std::vector<uint8_t> frame_script() {
  ScriptBuilder s;
  s.locals(2, 1).proc("bench").label("top");
  for (int i = 0; i < 2499; ++i) {
    switch (i % 3) {
      case 0: s.op(bf::PushLIX, 0).push_short(3).op(bf::Add).op(bf::PopLIX, 0); break;
      case 1: s.op(bf::PushLFX, 0).op(bf::PushIX, 4).op(bf::Mul).op(bf::PopLFX, 0); break;
      default: s.op(bf::PushLIX, 0).op(bf::PushLIX, 1).op(bf::S).pop_global_int(5); break;
    }
  }
  s.op(bf::Proc).comm(kSync).go_to("top");
  return s.build();
}

// ---- The minimal switch interpreter ----

struct Plain {
  std::vector<uint32_t> code;
  std::vector<uint32_t> labels;  // label -> instruction index
  struct Value {
    bool is_float;
    int32_t i;
    float f;
  };
  Value stack[64];
  int sp = 0;
  Value locals[3] = {};
  int32_t globals[16] = {};
  size_t pc = 0;

  explicit Plain(const std::vector<uint8_t>& image) {
    script_bench::read_image(image, &code, &labels);
    locals[2] = {true, 0, 0.0f};  // two integer locals, then the float one
  }
  float as_float(const Value& v) const { return v.is_float ? v.f : static_cast<float>(v.i); }
  // As the game's operations: A is the top, B the entry below; integers wrap, float sums are the
  // console's.
  void binary(int op) {
    const Value a = stack[--sp], b = stack[--sp];
    Value r{false, 0, 0.0f};
    if (a.is_float || b.is_float) {
      const float x = as_float(a), y = as_float(b);
      if (op == bf::S) r.i = x < y;
      else r = {true, 0, op == bf::Add ? qzpc_ee_add(x, y) : x * y};
    } else {
      const uint32_t x = static_cast<uint32_t>(a.i), y = static_cast<uint32_t>(b.i);
      r.i = op == bf::Add ? static_cast<int32_t>(x + y) : op == bf::Mul ? static_cast<int32_t>(x * y) : a.i < b.i;
    }
    stack[sp++] = r;
  }
  // Runs from after the last wait to the next one.
  void frame() {
    for (;;) {
      const uint32_t w = code[pc++];
      const int16_t op = static_cast<int16_t>(w & 0xFFFF), arg = static_cast<int16_t>(w >> 16);
      switch (op) {
        case bf::PushLIX: stack[sp++] = locals[arg]; break;
        case bf::PushLFX: stack[sp++] = locals[2 + arg]; break;
        case bf::PushIX: stack[sp++] = {false, globals[arg], 0.0f}; break;
        case bf::PushS: stack[sp++] = {false, arg, 0.0f}; break;
        case bf::PopLIX: locals[arg] = stack[--sp]; break;
        case bf::PopLFX: locals[2 + arg] = {true, 0, as_float(stack[--sp])}; break;
        case bf::PopIX: globals[arg] = stack[--sp].i; break;
        case bf::Add:
        case bf::Mul:
        case bf::S: binary(op); break;
        case bf::Goto: pc = labels[arg]; break;
        case bf::Proc: break;
        case bf::Comm: return;  // the one-frame wait
        default: return;
      }
    }
  }
};

void BM_PlainSwitchInterpreterFrame(benchmark::State& state) {
  Plain plain(frame_script());
  plain.frame();  // to the first wait, as the script's first frame
  for (auto _ : state) {
    plain.frame();
    benchmark::DoNotOptimize(plain.globals[5]);
  }
  state.SetItemsProcessed(state.iterations() * kInstructionsPerFrame);
}
BENCHMARK(BM_PlainSwitchInterpreterFrame);

void BM_ScriptFrame(benchmark::State& state) {
  script_bench::set_up_guest();
  QzpcEeFloatModeScope float_mode;
  *qz_guest_ptr<ScrCommandEntry>(kScrCommandTable + 8 * kSync) = {0x1F20000, 0};
  qzpc_apply_patches();
  const std::vector<uint8_t> image = frame_script();
  std::memcpy(qz_g2h(kImage), image.data(), image.size());
  ScrProcessRecord* r = scrStartScript2(qz_g2h(kImage), static_cast<uint32_t>(image.size()), 0);
  scrForceTraceCode(r);  // the first frame starts at the procedure's head
  // The peer does the same work: over its first two frames it leaves the values the script does.
  Plain plain(image);
  plain.frame();
  plain.frame();
  scrForceTraceCode(r);
  const int32_t* local_ints = qz_guest_ptr<int32_t>(r->localInts);
  const int32_t* globals = qz_guest_ptr<int32_t>(gScrMemory);
  if (plain.locals[0].i != local_ints[0] || plain.locals[1].i != local_ints[1] ||
      qzpc_ee_bits(plain.locals[2].f) != qz_guest_ptr<uint32_t>(r->localFloats)[0] ||
      plain.globals[5] != globals[5] || plain.globals[5] != 1)
    state.SkipWithError("the peer's results differ from the script's");
  script_bench::time_script_frames(
      state,
      [&] {
        plain.frame();
        benchmark::DoNotOptimize(plain.globals[5]);
      },
      r, kInstructionsPerFrame);
}
BENCHMARK(BM_ScriptFrame)->UseManualTime();

}  // namespace
