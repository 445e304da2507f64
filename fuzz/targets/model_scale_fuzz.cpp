// The model file's scale chunk: byte 0 chooses the slot's speed (bit 0: moving) and its head
// look-at mode (bits 1-2: none, world position, camera vector, fixed angles); the rest is the
// chunk's payload (zero-padded to its 696 bytes). The payload is applied to a model, whose slot 0
// then poses an 8-node skeleton (the head at its top) three times and is released. No write may
// leave a block and nothing may stay allocated.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../fuzz_target.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_anim.h"
#include "Graphics/Model/mdl_hierarchy.h"
#include "Graphics/Model/mdl_model.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/update_rate.h"
#include "sg/sg_anim.h"
#include "sg/sg_hanim.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"
#include "sg_clump_modules.h"
#include "sg_test_arena.h"

using namespace sgtest;

namespace {

constexpr int32_t kNodes = 8, kPayload = 696;

GuestAddress words(const std::vector<int32_t>& v) {
  const GuestAddress a = qz_h2g(arena_alloc(4 * static_cast<uint32_t>(v.size()), 0));
  if (!a) abort();
  std::memcpy(qz_g2h(a), v.data(), 4 * v.size());
  return a;
}

bool blocks_intact() {
  for (GuestAddress h = kArenaBase; h < arena().top;) {
    const void* w = qz_g2h(h + 16);
    const uint32_t state = arena_header_word(w, 1);
    if (state != kLive && state != kDead) return false;
    h += (arena_header_word(w, 0) + 16 + 15) & ~15u;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  void* globals = fuzz_engine_start(size, true);
  if (!globals || size < 1) return 0;
  QzpcEeFloatModeScope mode;
  qzsg__sgMatrixOpen(globals, kMatrixOffset, kMathsGlobalsSize);
  qzsg__sgVectorOpen(globals, kVectorOffset, kMathsGlobalsSize);
  if (!open_hanim_data(0x200)) abort();
  // The engine modules opened above hold a block of the same hint: only what the run leaves counts.
  const int modules = arena_live_with_hint(kMdlHint);
  qz_dt = 1.0f;
  mdlClearListTails();

  const GuestAddress payload = qz_h2g(arena_alloc(kPayload, 0));
  std::memset(qz_g2h(payload), 0, kPayload);
  std::memcpy(qz_g2h(payload), data + 1, size - 1 < kPayload ? size - 1 : kPayload);

  std::vector<int32_t> flags(kNodes, 0), ids;
  flags.back() = kSgHAnimPop;
  for (int32_t i = 0; i < kNodes; ++i) ids.push_back(i + 1 == kNodes ? kMdlHeadNode : i + 1);
  const GuestAddress h = qzsg_func_00396fb0(kNodes, words(flags), words(ids), 0, 36);
  const GuestAddress a = qzsg_func_003d51c0(1, 2 * kNodes, 0, 0.2f);
  if (!h || !a) abort();
  const SgtAnimClip& c = *qz_guest_ptr<SgtAnimClip>(a);
  for (int32_t k = 0; k < 2; ++k)
    for (int32_t n = 0; n < kNodes; ++n) {
      const SgpHAnimKey key{k ? c.keyframes + 36u * static_cast<uint32_t>(n) : 0, k ? 0.2f : 0.0f,
                            {0, 0.6f * static_cast<float>(k), 0, k ? 0.8f : 1.0f}, {0, 1, 0}};
      std::memcpy(qz_g2h(c.keyframes + 36u * static_cast<uint32_t>(k * kNodes + n)), &key, sizeof key);
    }
  const GuestAddress table = mdlCreateAnimEntryTable(1);
  qz_guest_ptr<MdlAnimEntry>(table + 16)->animation = a;
  const GuestAddress model = mdlInit(kMdlTypeNpc, 1);
  if (!table || !model) abort();
  MdlModel* m = mdl_at(model);
  mdlApplyScaleChunk(m, payload);
  MdlAnimSlotState* s = &m->slots[0];
  s->hierarchy = h;
  s->table = table;
  s->speed = (data[0] & 1) ? 1.0f : 0.0f;
  static const uint16_t modes[4] = {0, kMdlLookWorld, kMdlLookCamera, kMdlLookAngles};
  s->look.flags = modes[(data[0] >> 1) & 3];
  const float target[3] = {10.0f, 4.0f, -30.0f};
  std::memcpy(s->look.target, target, sizeof target);
  func_003138e0(s, 0, 0, kMdlStartLoop);
  for (int i = 0; i < 3; ++i) func_00313490(s, nullptr);
  if (!blocks_intact()) abort();

  for (MdlAnimSlotState& slot : m->slots) func_003132c0(&slot);
  qzsg_func_00397120(h);
  mdl_list_unlink(model);
  sg_free_guest(model);
  if (arena_live_with_hint(kSgAnimHint) != 0 || arena_live_with_hint(kMdlHint) != modules) abort();
  SgError e;
  qzsg_SgErrorGet(&e);
  HAnimClose(globals, 0, 0);
  AnimClose(globals, 0, 0);
  qzsg__sgVectorClose(globals, kVectorOffset, kMathsGlobalsSize);
  qzsg__sgMatrixClose(globals, kMatrixOffset, kMathsGlobalsSize);
  qzsg__sgStreamModuleClose(globals, kStreamOffset, 4);
  qzsg__sgErrorClose(globals, kErrorOffset, 8);
  qzsg__sgMemoryClose();
  return 0;
}
