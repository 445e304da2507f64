// The maestro's table sections: the input is read as a labels section, a message list starts
// section and a messages section, one after the other, into a fresh maestro; the rest is read as
// a buttons section, whose buttons are reset against the maestro's (absent) scene. Every list is then
// posted (and numbers outside the table), the queue processed through a handler that posts the
// list its message names, and the maestro destroyed. Every maestro, label and queue record and
// every block of the tables and the queue freed afterwards.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "platform/runtime/guest_memory.h"
#include "sg/2d/sgt2d.h"
#include "sg/2d/sgt2d_object.h"
#include "sg/anim2d/sgt2d_maestro.h"
#include "sg/sg_base.h"
#include "anim2d_support.h"
#include "sg_test_arena.h"

namespace {

using namespace sgtest;

constexpr uint32_t kCapacity = 16;

uint32_t handler(GuestAddress m, GuestAddress msg) {
  const auto* e = qz_guest_ptr<Sgt2dMessage>(msg);
  if (e->paramB & 1) func_004b39f0(m, e->paramA);
  if (e->paramB & 2) func_004b3cc0(m);  // re-entry returns at once
  return (e->paramB & 4) ? 0 : msg;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  void* globals = fuzz_engine_start(size, true);
  if (!globals) return 0;
  qz_guest_write32(kAnimEntriesPerBlockWord, 4);
  qz_guest_write32(kAnimPreallocBlocksWord, 1);
  anim2ddata::plant_message_data(kCapacity);
  func_004adb80();
  func_004b6350();

  const GuestAddress m = func_004b43c0();
  if (!m) abort();
  maestro_at(m)->messageHandler = fn(&handler, "iii");
  auto* input = static_cast<uint8_t*>(arena_alloc(static_cast<uint32_t>(size), 0));
  if (input && size) std::memcpy(input, data, size);
  const SgMemory memory{input ? qz_h2g(input) : 0, input ? static_cast<uint32_t>(size) : 0};
  auto* s = input ? static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &memory)) : nullptr;
  if (s) {
    const GuestAddress st = qz_h2g(s);
    if (func_004b2f10(m, st) && func_004b3900(m, st) && func_004b3ac0(m, st)) {
      const int32_t lists = qzsg__sgSListGetNumEntries(qz_guest_ptr<SgSList>(maestro_at(m)->messageListStarts));
      for (int32_t k = -1; k <= lists; ++k) {
        func_004b39f0(m, k);
        const auto* q = qz_guest_ptr<Sgt2dMessageQueue>(maestro_at(m)->messageQueue);
        if (q->count < 0 || uint32_t(q->count) > kCapacity) abort();
        if (k % 3 == 0) func_004b3cc0(m);
      }
      for (int i = 0; i < 3; ++i) func_004b3cc0(m);
      for (int32_t i = -1; i < 4; ++i) func_004b3030(m, i);
    }
    if (func_004b3160(m, st)) {
      const int32_t buttons = qzsg__sgSListGetNumEntries(qz_guest_ptr<SgSList>(maestro_at(m)->buttons));
      for (int32_t i = 0; i < buttons; ++i) func_004b3610(FUN_004b34d0(m, i), maestro_at(m)->scene);
    }
    qzsg_SgStreamClose(s, nullptr);
  }
  if (input) arena_free(input);
  if (Sgt2dMaestroDestroy(m) != 1) abort();
  if (anim2ddata::pool_used(3) || anim2ddata::pool_used(4) || anim2ddata::pool_used(6)) abort();
  // The tables, their lists and the queue's block carry these hints; pool blocks do not.
  if (arena_live_with_hint(0x301A9) || arena_live_with_hint(0x301B1)) abort();

  func_004b6500();
  FUN_004adb50();
  close_engine_base(true);
  return 0;
}
