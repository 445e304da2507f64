// The engine's chunk-info readers: byte 0 chooses the reader (clump, geometry, light, material,
// matrix, camera, texture, world, world sector, plane sector; taken modulo 10), the rest is a
// memory stream in the test arena that the reader looks for its struct chunk in. A reader that
// succeeds must report what it consumed as at least a chunk header and no more than the stream.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_clump.h"
#include "sg/sg_geometry.h"
#include "sg/sg_light.h"
#include "sg/sg_material.h"
#include "sg/sg_math.h"
#include "sg/sg_object_streams.h"
#include "sg/sg_world.h"
#include "sg_test_arena.h"

namespace {

using namespace sgtest;

// Runs one reader into a record of its own type; the bytes it reports as read, or -1 on refusal.
template <class Info, class Reader>
int64_t run(SgStream* s, Reader reader) {
  Info info;
  int32_t read = INT32_MIN;  // a success that leaves it unset fails the check
  return reader(s, &info, &read) ? int64_t{read} : -1;
}

int64_t read_info(int which, SgStream* s) {
  switch (which) {
    case 0: return run<SgpClumpChunkInfo>(s, qzsg__sgpClumpChunkInfoRead);
    case 1: return run<SgpGeometryChunkInfo>(s, qzsg__sgpGeometryChunkInfoRead);
    case 2: return run<SgpLightChunkInfo>(s, qzsg__sgpLightChunkInfoRead);
    case 3: return run<SgpMaterialChunkInfo>(s, qzsg__sgpMaterialChunkInfoRead);
    case 4: return run<MatrixChunkInfo>(s, qzsg_SgMatrixChunkInfoRead);
    case 5: return run<SgCameraChunkInfo>(s, qzsg_SgCameraChunkInfoRead);
    case 6: return run<SgTextureChunkInfo>(s, qzsg__sgTextureChunkInfoRead);
    case 7: return run<SgpWorldChunkInfo>(s, qzsg__sgpWorldChunkInfoRead);
    case 8: return run<SgpWorldSectorChunkInfo>(s, qzsg__sgpWorldSectorChunkInfoRead);
    default: return run<SgpPlaneSectorChunkInfo>(s, qzsg__sgpPlaneSectorChunkInfoRead);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  void* globals = fuzz_engine_start(size, true);
  if (!globals) return 0;
  const int which = data[0] % 10;
  const uint32_t length = static_cast<uint32_t>(size - 1);
  auto* input = static_cast<uint8_t*>(arena_alloc(length, 0));
  if (input) {
    if (length) std::memcpy(input, data + 1, length);
    const SgMemory memory{qz_h2g(input), length};
    if (auto* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &memory))) {
      const int64_t read = read_info(which, s);
      if (read != -1 && (read < kSgChunkHeaderSize || read > length)) {
        fprintf(stderr, "chunk-info reader %d reports %lld bytes read of a %u-byte stream\n", which,
                static_cast<long long>(read), length);
        abort();
      }
      qzsg_SgStreamClose(s, nullptr);
    }
  }
  qzsg__sgStreamModuleClose(globals, kStreamOffset, 4);
  qzsg__sgErrorClose(globals, kErrorOffset, 8);
  qzsg__sgMemoryClose();
  return 0;
}
