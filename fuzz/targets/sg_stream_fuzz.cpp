// Fuzzes the engine's chunk-stream readers: chunk search, string chunks, plug-in extension chunks
// and matrix chunks (the reader that fills or creates a matrix, and the chunk-info reader) over a
// memory stream of the input.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../fuzz_target.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "sg/sg_math.h"
#include "sg/sg_base.h"
#include "sg/sg_memory.h"
#include "sg/sg_plugin.h"
#include "sg/sg_stream.h"
#include "sg_test_arena.h"

namespace {

using namespace sgtest;

constexpr int32_t kMatrixOffset = 0x60;

// A plug-in whose read callback takes up to 16 bytes of its chunk into the object.
void* plugin_read(SgStream* s, int32_t length, void* object, int32_t offset, int32_t size) {
  const uint32_t n = static_cast<uint32_t>(length < size ? length : size);
  if (qzsg_SgStreamRead(s, static_cast<uint8_t*>(object) + offset, n) != n) return nullptr;
  return qzsg_SgStreamSkip(s, static_cast<uint32_t>(length) - n) ? s : nullptr;
}

bool ready = false;
void set_up() {
  if (qz_guest_init() != 0) __builtin_trap();
  qzpc_apply_patches();
  // The matrix readers orthonormalise with console arithmetic, which runs in the console float mode.
  static QzpcEeFloatModeScope mode;
  ready = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!ready) set_up();
  if (size > 0x100000) return 0;
  open_engine_base(true);
  qzsg__sgPluginRegistryOpen();
  void* globals = qz_g2h(kSgEngineGlobals);
  const bool matrices = qzsg__sgMatrixOpen(globals, kMatrixOffset, 24) != nullptr;

  auto* registry = static_cast<SgPluginRegistry*>(arena_alloc(sizeof(SgPluginRegistry), 0));
  *registry = SgPluginRegistry{16, 16, 0, 0, 0, 0};
  qzsg__sgPluginRegistryAddPlugin(registry, 16, 0x120, 0, 0, 0);
  qzsg__sgPluginRegistryAddPluginStream(registry, 0x120, fn(&plugin_read, "ppipii"), 0, 0);

  auto* input = static_cast<uint8_t*>(arena_alloc(static_cast<uint32_t>(size), 0));
  if (input && size) std::memcpy(input, data, size);
  const SgMemory memory{input ? qz_h2g(input) : 0, input ? static_cast<uint32_t>(size) : 0};
  for (int pass = 0; pass < 5 && input; ++pass) {
    auto* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &memory));
    if (!s) break;
    if (pass == 0) {
      uint32_t length = 0, version = 0;
      while (qzsg_SgStreamFindChunk(s, 16, &length, &version)) {
      }
    } else if (pass == 1) {
      char* into = static_cast<char*>(arena_alloc(kSgStringChunkBuffer, 0));
      for (int i = 0; i < 8 && qzsg__sgStringStreamFindAndRead(i % 2 ? into : nullptr, s); ++i) {
      }
    } else if (pass == 3) {
      SgMatrix* given = static_cast<SgMatrix*>(arena_alloc(sizeof(SgMatrix), 0));
      uint32_t length = 0, version = 0;
      for (int i = 0; i < 8 && matrices && qzsg_SgStreamFindChunk(s, kSgChunkMatrix, &length, &version); ++i) {
        SgMatrix* m = qzsg_SgMatrixStreamRead(s, i % 2 ? given : nullptr);
        if (m && m != given) qzsg_SgMatrixDestroy(m);
      }
    } else if (pass == 4) {
      MatrixChunkInfo info;
      int32_t bytes = 0;
      for (int i = 0; i < 8 && qzsg_SgMatrixChunkInfoRead(s, &info, &bytes); ++i) {
      }
    } else {
      auto* object = static_cast<uint8_t*>(arena_alloc(registry->sizeOfStruct, 0));
      if (object) {
        while (qzsg__sgPluginRegistryReadDataChunks(registry, s, object)) {
        }
      }
    }
    qzsg_SgStreamClose(s, nullptr);
  }
  SgError e;
  qzsg_SgErrorGet(&e);
  qzsg__sgPluginRegistryClose();
  if (matrices) qzsg__sgMatrixClose(globals, kMatrixOffset, 24);
  qzsg__sgStreamModuleClose(globals, kStreamOffset, 4);
  qzsg__sgErrorClose(globals, kErrorOffset, 8);
  qzsg__sgMemoryClose();
  return 0;
}
