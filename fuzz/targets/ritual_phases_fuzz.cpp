// The fusion ritual's phase data: the input's first 48 bytes are the phase table (six entries
// {command array address, count}, each kept to commands inside the input) and the whole input
// lies at kInput, where seeds point their arrays. The effect is made over stand-ins of the file cache, trees, models and card module,
// loaded, given phases 0 to 5 and run through the kernel's pass for at most 400 frames, then
// ended. Commands without a body yet finish after their duration; the built ones run over
// service stand-ins.
#include <cstring>

#include "../fuzz_target.h"
#include "Event/Fcl/fcl_combine_effect.h"
#include "Event/Fcl/ps_model.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/update_rate.h"
#include "sg/sg_base.h"
#include "sg/sg_math.h"
#include "sg_test_arena.h"

namespace {

constexpr GuestAddress kArena = 0x1EC0000;
constexpr uint32_t kArenaSize = 0x80000;
constexpr GuestAddress kInput = 0x1F40000;
constexpr uint32_t kInputMax = 0x10000;
constexpr GuestAddress kFiles = 0x1F60000;
constexpr int32_t kMatrixOffset = 0x60, kVectorOffset = 0x80;

const FclCmbEffCalls kStandIns = {
    [](const char*, uint32_t* size) -> void* { return *size = 64, qz_g2h(kFiles); },
    [](const void*) -> void* { return qz_g2h(kFiles + 0x100); },
    [](const char*) -> GuestAddress { return kFiles + 0x200; },
    [](GuestAddress, int32_t* done) -> GuestAddress { return *done = 1, kFiles + 0x300; },
    [](GuestAddress, uint32_t) -> GuestAddress { return kFiles + 0x400; },
    [](GuestAddress) -> int32_t { return 1; },
    [](void*) {},
    [] {},
    []() -> int32_t { return 0; },
    [](int32_t) {},
    [](const void*, uint32_t) {},
    [](PscModel*, int32_t, const uint8_t*, void*) {},
    [](void*, int32_t) {},
    [](void*) -> int32_t { return 0; },
    [](void*) {},
    [](PscModel*) {},
    [](void*) -> int32_t { return 0; },
    [](void*) {},
    [](void*) {},
    [](void*) -> int { return 0; },
    [] {},
};
const PsModelCalls kViewer = {
    [](uint16_t, int16_t, uint32_t) -> GuestAddress { return kFiles + 0x800; },
    [](GuestAddress) -> int32_t { return 1; },
    [](void*) {},
    [](GuestAddress, int16_t) {},
    [](void*) {},
    [](void*) {},
    [](int32_t) -> int32_t { return 0; },
    [](void*, int32_t, int32_t, int32_t, int32_t) {},
    [](PsModelWork*) -> int32_t { return 0; },
};

const FclCmbEffCommandCalls kServiceStandIns = {
    [](int32_t, int32_t, int32_t, int32_t) {}, []() -> int32_t { return 0; }, []() -> int32_t { return 0; },
    [](uint8_t, uint8_t, uint8_t) {},          [](int16_t) {},                 [](int16_t) {},
    [](void*, float) {},                       [](void*, int32_t, int32_t, int32_t, int32_t) {},
    [](void*) {},
    [](uint32_t, int32_t) -> int32_t { return 0; },
    [](int32_t, const char*) -> int32_t { return 0; }, [](int32_t, int32_t) -> int32_t { return 0; },
    [](int32_t, int32_t) {},                           [](uint32_t, int32_t) {},
    [](void*, const float*) {},                        [](void*, float, float, float) {},
};

int32_t timed(FclCmbEffWork*, FclCmbEffActive* a) { return ++a->elapsed >= a->copy.duration; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::guest_library();
  static const bool ready = [] {
    qzpc_apply_patches();
    return true;
  }();
  (void)ready;
  static FclCmbEffHandler table[29];
  for (auto& h : table) h = timed;
  table[1] = FUN_00418340, table[14] = FUN_00419b00, table[15] = FUN_00419b20, table[16] = FUN_00419b40;
  table[2] = FUN_00418390, table[5] = FUN_00418c10, table[12] = FUN_00419a30, table[13] = FUN_00419a70;
  table[11] = FUN_004198f0, table[18] = FUN_00419c10, table[20] = FUN_0041a2c0, table[25] = FUN_0041add0;
  table[9] = FUN_00419730, table[21] = FUN_0041a310, table[22] = FUN_0041a3f0, table[23] = func_0041a730, table[24] = FUN_0041a900;
  table[3] = func_00418510, table[4] = FUN_00418880, table[6] = FUN_00418c70, table[7] = FUN_00419050;
  table[8] = FUN_004195f0, table[19] = FUN_00419f20, table[26] = FUN_0041abc0, table[27] = FUN_0041ae20;
  table[28] = FUN_0041aff0;
  sgtest::open_engine_base(false);  // clears the kernel's words too, so first
  std::memset(qz_g2h(0x7CE040), 0, 0x100);
  H_Malloc_Init(qz_g2h(kArena), kArenaSize);
  if (!qzsg__sgMatrixOpen(qz_g2h(kSgEngineGlobals), kMatrixOffset, 24)) __builtin_trap();
  if (!qzsg__sgVectorOpen(qz_g2h(kSgEngineGlobals), kVectorOffset, 24)) __builtin_trap();
  qz_dt_ticks = 1;
  fclCmbEffUseCalls(&kStandIns);
  fclCmbEffUseHandlers(table);
  fclCmbEffUseCommandCalls(&kServiceStandIns);
  psModelUseCalls(&kViewer);
  std::memset(qz_g2h(kFiles), 0, 0x1000);

  const uint32_t n = static_cast<uint32_t>(size > kInputMax ? kInputMax : size);
  std::memset(qz_g2h(kInput), 0, kInputMax);
  if (n) std::memcpy(qz_g2h(kInput), data, n);
  // The phase tables are the executable's data: an entry may point only at commands the input
  // holds, as a file's own would (an array elsewhere, or running past the input, is cut to none
  // or to the commands that fit).
  std::memset(qz_g2h(kFclCmbEffPhaseTable), 0, 48);
  std::memcpy(qz_g2h(kFclCmbEffPhaseTable), data, n < 48 ? n : 48);
  for (int32_t p = 0; p < 6; ++p) {
    auto* e = qz_guest_ptr<FclCmbEffPhase>(kFclCmbEffPhaseTable + 8u * uint32_t(p));
    const bool inside = e->commands >= kInput && e->commands < kInput + n;
    const int64_t fit = inside ? int64_t(kInput + n - e->commands) / int64_t(sizeof(FclCmbEffCommand)) : 0;
    if (!inside) e->commands = 0;
    if (e->count > fit) e->count = int32_t(fit);
  }

  FclCombineEffectSummary summary{};
  summary.mode = n > 48 ? static_cast<uint16_t>(data[48] % 5) : 0;
  KwlnTask* effect = FUN_00417160(&summary);
  if (!effect) __builtin_trap();
  for (int32_t p = 0; p < 6; ++p) FUN_00417330(effect, p);
  for (int i = 0; i < 400 && FUN_00417380(effect); ++i) kwlnTaskMain();
  kwlnTaskDestroyWithHierarchy(effect);
  for (int i = 0; i < 8 && kwlnTaskExists(effect); ++i) kwlnTaskMain();
  if (kwlnTaskExists(effect)) __builtin_trap();

  fclCmbEffUseHandlers(nullptr);
  fclCmbEffUseCalls(nullptr);
  fclCmbEffUseCommandCalls(nullptr);
  psModelUseCalls(nullptr);
  qzsg__sgVectorClose(qz_g2h(kSgEngineGlobals), kVectorOffset, 24);
  qzsg__sgMatrixClose(qz_g2h(kSgEngineGlobals), kMatrixOffset, 24);
  sgtest::close_engine_base(false);
  return 0;
}
