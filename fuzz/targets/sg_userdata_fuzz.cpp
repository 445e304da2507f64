// The user-data sub-chunk reader: the input is the sub-chunk's body in a memory stream, read into
// an object's extension; a read that succeeds ends at the body's end, what was read must write
// back as many bytes as its size says, every slot in use is found again by an add's new index,
// and destroying the extension must free every block the read made.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_userdata.h"
#include "sg_test_arena.h"

using namespace sgtest;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  void* globals = fuzz_engine_start(size, true);
  if (!globals) return 0;
  auto* input = static_cast<uint8_t*>(arena_alloc(static_cast<uint32_t>(size) + 1, 0));
  auto* object = static_cast<uint8_t*>(arena_alloc(16, 0));
  if (!input || !object) abort();
  if (size) std::memcpy(input, data, size);
  qzsg_UserDataObjectConstruct(object, 8, 8);
  const SgMemory memory{qz_h2g(input), static_cast<uint32_t>(size)};
  if (auto* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &memory))) {
    if (qzsg_func_003bcd50(s, static_cast<int32_t>(size), object, 8, 8) == s) {
      uint64_t at = 0;
      if (sg_stream_tell(s, &at) && at != size) abort();
    }
    qzsg_SgStreamClose(s, nullptr);
  }
  // An add lands on a slot that a get by index accepts at once, past every slot in use.
  qz_guest_write32(kSgUserDataResults + 8 * kSgUserDataMaterialKind, 8);
  const GuestAddress m = qz_h2g(object);
  const int32_t before = SgpMaterialGetUserDataArrayCount(m);
  const int32_t slot = SgpMaterialAddUserDataArray(m, 0, 1, 1);
  if (slot >= 0) {
    if (!SgpMaterialGetUserDataArray(m, slot) || SgpMaterialGetUserDataArrayCount(m) != before + 1) abort();
    SgpUserDataArraySetInt(SgpMaterialGetUserDataArray(m, slot), 0, 1);
  }
  if (auto* w = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamWrite, nullptr))) {
    qzsg_UserDataObjectStreamWrite(w, 0, object, 8, 8);
    SgMemory out{};
    qzsg_SgStreamClose(w, &out);
    if (static_cast<int32_t>(out.length) != qzsg_func_003bce50(object, 8, 8)) abort();
    sg_free_guest(out.start);
  }
  qzsg_func_003bcbe0(object, 8, 8);
  if (arena_live_with_hint(kSgUserDataHint) != 0 || arena_live_with_hint(kSgUserDataCopyHint) != 0) abort();
  close_engine_base(true);
  return 0;
}
