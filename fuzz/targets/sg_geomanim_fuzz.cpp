// The geometry-animation sub-chunk reader: the input is the sub-chunk's body in a memory stream,
// read into a stand-in geometry's extension. A read that succeeds ends at the body's end and
// writes back as many bytes as its size says (when it has any); a copy writes the same bytes; destroying both
// frees every record array.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../fuzz_target.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_geomanim.h"
#include "sg_test_arena.h"

using namespace sgtest;

namespace {

constexpr int32_t kOffset = 8;

std::vector<uint8_t> written(void* geometry) {
  auto* w = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamWrite, nullptr));
  if (!w) abort();
  qzsg_func_0039af40(w, 0, geometry, kOffset, 12);
  SgMemory out{};
  qzsg_SgStreamClose(w, &out);
  std::vector<uint8_t> v;
  if (out.start) {
    const auto* p = static_cast<const uint8_t*>(qz_g2h(out.start));
    v.assign(p, p + out.length);
    sg_free_guest(out.start);
  }
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  void* globals = fuzz_engine_start(size, true);
  if (!globals) return 0;
  QzpcEeFloatModeScope mode;
  auto* input = static_cast<uint8_t*>(arena_alloc(static_cast<uint32_t>(size) + 1, 0));
  auto* geometry = static_cast<uint8_t*>(arena_alloc(kOffset + 12, 0));
  auto* copy = static_cast<uint8_t*>(arena_alloc(kOffset + 12, 0));
  if (!input || !geometry || !copy) abort();
  if (size) std::memcpy(input, data, size);
  qz_guest_write32(kSgGeomAnimGeometryOffsetWord, kOffset);
  GeomAnimCtor(geometry, kOffset, 12);
  GeomAnimCtor(copy, kOffset, 12);
  const SgMemory memory{qz_h2g(input), static_cast<uint32_t>(size)};
  if (auto* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &memory))) {
    if (qzsg_func_0039b080(s, static_cast<int32_t>(size), geometry, kOffset, 12)) {
      uint64_t at = 0;
      if (sg_stream_tell(s, &at) && at != size) abort();
      const auto bytes = written(geometry);
      // (A size of 0 writes no sub-chunk: the registry does not call the write.)
      const int32_t sized = qzsg_func_0039b210(geometry, kOffset, 12);
      if (sized != 0 && static_cast<int32_t>(bytes.size()) != sized) abort();
      if (!GeomAnimCopy(copy, geometry, kOffset, 12) || written(copy) != bytes) abort();
    }
    qzsg_SgStreamClose(s, nullptr);
  }
  GeomAnimDtor(geometry, kOffset, 12);
  GeomAnimDtor(copy, kOffset, 12);
  if (arena_live_with_hint(kSgGeomAnimHint) != 0) abort();
  SgError e;
  qzsg_SgErrorGet(&e);
  qzsg__sgStreamModuleClose(globals, kStreamOffset, 4);
  qzsg__sgErrorClose(globals, kErrorOffset, 8);
  qzsg__sgMemoryClose();
  return 0;
}
