// The model animation readers: the selector byte picks the reader (even: an animation chunk (27)
// body of the game's keyframe scheme, odd: a material-animation chunk payload of channel
// (byte >> 1) & 3 against a small clump whose one material is named "skin"). A read animation is
// interpolated over its keyframes and written back against its size; a read list is applied,
// blended, restored and freed. Nothing may stay allocated.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_calls.h"
#include "Graphics/Model/mdl_mat_anim.h"
#include "Graphics/Model/mdl_prim_interp.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_anim.h"
#include "sg/sg_atomic.h"
#include "sg/sg_clump.h"
#include "sg/sg_geometry.h"
#include "sg/sg_material.h"
#include "sg/sg_userdata.h"
#include "sg_test_arena.h"

using namespace sgtest;

namespace {

GuestAddress zeroed(uint32_t n) {
  const GuestAddress a = qz_h2g(arena_alloc(n, 0));
  std::memset(qz_g2h(a), 0, n);
  return a;
}
GuestAddress text(const char* s) {
  const GuestAddress a = zeroed(static_cast<uint32_t>(std::strlen(s)) + 1);
  std::strcpy(qz_guest_ptr<char>(a), s);
  return a;
}

// A clump of one atomic whose geometry has one material carrying {"name": "skin"}.
GuestAddress small_clump() {
  qz_guest_write32(kSgUserDataResults + 8u * kSgUserDataMaterialKind, sizeof(SgpMaterial));
  const GuestAddress m = zeroed(sizeof(SgpMaterial) + sizeof(SgUserDataList));
  const GuestAddress slots = zeroed(sizeof(SgUserDataArray)), elements = zeroed(4);
  qz_guest_write32(elements, text("skin"));
  *qz_guest_ptr<SgUserDataArray>(slots) = {text("name"), 3, 1, elements};
  *qz_guest_ptr<SgUserDataList>(m + sizeof(SgpMaterial)) = {1, slots};
  const GuestAddress g = zeroed(sizeof(SgpGeometry)), list = zeroed(4);
  qz_guest_write32(list, m);
  qz_guest_ptr<SgpGeometry>(g)->matList = {list, 1, 1};
  const GuestAddress c = zeroed(sizeof(SgpClump)), a = zeroed(sizeof(SgpAtomic));
  qz_guest_ptr<SgpAtomic>(a)->geometry = g;
  const GuestAddress head = c + offsetof(SgpClump, atomics), link = a + offsetof(SgpAtomic, inClumpLink);
  qz_guest_write32(head, link);
  qz_guest_write32(head + 4, link);
  qz_guest_write32(link, head);
  qz_guest_write32(link + 4, head);
  return c;
}

void clip(SgStream* s) {
  const GuestAddress a = qzsg_func_003d53c0(s);
  if (!a) return;
  const SgtAnimClip& c = *qz_guest_ptr<SgtAnimClip>(a);
  const GuestAddress out = zeroed(kMdlPrimKeySize), matrix = zeroed(64);
  for (int32_t i = 0; i + 1 < c.keyframe_count && i < 64; ++i) {
    const GuestAddress k = c.keyframes + kMdlPrimKeySize * static_cast<uint32_t>(i);
    PrimInterpByTime(out, k, k + kMdlPrimKeySize, 0.5f);
    PrimInterpDelta(out, k);
    PrimInterpToMatrix(matrix, out);
  }
  auto* w = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamWrite, nullptr));
  if (!w) abort();
  const int32_t written = PrimSerializeEntries(a, qz_h2g(w));
  SgMemory m{};
  qzsg_SgStreamClose(w, &m);
  if (written != 1 || static_cast<int32_t>(m.length) != LAB_0035a850(a)) abort();
  if (m.start) sg_free_guest(m.start);
  sg_free_guest(a);
}

void materials(SgStream* s, uint32_t channel, uint32_t length) {
  const GuestAddress list = mdlMatAnimListCreate();
  if (!list) abort();
  const int32_t r = mdlMatAnimReadChunk(s, list, kMdlMatAnimChunk + channel, small_clump(), length);
  if (r == 0 && qz_guest_read32(list) != 0) abort();  // a refused chunk adds no node
  mdlMatAnimApplyScaled(list, 0.5f);
  mdlMatAnimApplyWithPivot(list, 1.5f, 0.5f);
  func_003204a0(list, 0.25f, 2.0f, 0.5f);
  (void)mdlMatAnimMaxDuration(list);
  mdlMatAnimCopyNodeMaterial(list);
  mdlMatAnimFreeList(list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  void* globals = fuzz_engine_start(size, true);
  if (!globals || size < 1) return 0;
  QzpcEeFloatModeScope mode;
  // The material user data of the field, as the models reach it: a stored colour of white.
  MdlCalls& calls = mdl_calls();
  calls.mat_user_int = [](GuestAddress, const char*) -> int32_t { return -1; };
  calls.set_mat_colour_user_data = [](GuestAddress, const uint8_t*) {};
  if (PrimInterpRegister() != 1) abort();

  auto* input = static_cast<uint8_t*>(arena_alloc(static_cast<uint32_t>(size), 0));
  if (!input) abort();
  std::memcpy(input, data + 1, size - 1);
  const SgMemory memory{qz_h2g(input), static_cast<uint32_t>(size - 1)};
  if (auto* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &memory))) {
    if (data[0] & 1)
      materials(s, (data[0] >> 1) & 3, static_cast<uint32_t>(size - 1));
    else
      clip(s);
    qzsg_SgStreamClose(s, nullptr);
  }
  if (arena_live_with_hint(kSgAnimHint) != 0 || arena_live_with_hint(0x40000) != 0) abort();
  SgError e;
  qzsg_SgErrorGet(&e);
  AnimClose(globals, 0, 0);
  qzsg__sgStreamModuleClose(globals, kStreamOffset, 4);
  qzsg__sgErrorClose(globals, kErrorOffset, 8);
  qzsg__sgMemoryClose();
  return 0;
}
