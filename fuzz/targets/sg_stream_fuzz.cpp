// Fuzzes the engine's chunk-stream readers: chunk search, string chunks, plug-in extension chunks,
// matrix chunks (the reader that fills or creates a matrix, and the chunk-info reader) and the
// camera, frame-list, texture and texture-dictionary chunks (with stand-ins for the frames,
// textures and dictionaries they make) over a memory stream of the input.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../fuzz_target.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "sg/sg_camera.h"
#include "sg/sg_engine.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_math.h"
#include "sg/sg_object_streams.h"
#include "sg/sg_base.h"
#include "sg/sg_memory.h"
#include "sg/sg_plugin.h"
#include "sg/sg_stream.h"
#include "sg_test_arena.h"

namespace {

using namespace sgtest;

// Plug-in data lies past the globals' fixed words (device record, standard functions, memory words).
constexpr int32_t kMatrixOffset = 0x1A0;

// A plug-in whose read callback takes up to 16 bytes of its chunk into the object.
void* plugin_read(SgStream* s, int32_t length, void* object, int32_t offset, int32_t size) {
  if (length < 0) return nullptr;  // a chunk length past 2 GiB arrives negative: no such chunk
  // At most `size` bytes, 16 as registered below, go into the object and the rest is skipped, so
  // the stream ends at the chunk's end. A length of 40 reads 16 and skips 24; a length of 5 reads
  // 5 and skips 0.
  const uint32_t n = static_cast<uint32_t>(length < size ? length : size);
  if (qzsg_SgStreamRead(s, static_cast<uint8_t*>(object) + offset, n) != n) return nullptr;
  return qzsg_SgStreamSkip(s, static_cast<uint32_t>(length) - n) ? s : nullptr;
}

// Stand-ins for the frames, textures and dictionaries the object readers make.
void* new_frame() {
  auto* f = static_cast<uint8_t*>(arena_alloc(200, 0));
  if (f) std::memset(f, 0, 200);
  return f;
}
// Pushes the child onto the front of the parent's child list: the old first child becomes its
// next, then the parent points at it. Links are stored as four-byte guest addresses, so both
// arguments must be guest memory.
void* link(void* parent, void* child) {
  auto* p = static_cast<uint8_t*>(parent);
  auto* c = static_cast<uint8_t*>(child);
  const uint32_t pa = qz_h2g(parent), first = *reinterpret_cast<uint32_t*>(p + kSgFrameChild);
  std::memcpy(c + kSgFrameParent, &pa, 4);
  std::memcpy(c + kSgFrameNext, &first, 4);
  const uint32_t ca = qz_h2g(child);
  std::memcpy(p + kSgFrameChild, &ca, 4);
  return parent;
}
int32_t one_frame(void*) { return 1; }
void* texture(const char*, const char*) {
  auto* t = static_cast<uint8_t*>(arena_alloc(100, 0));
  if (!t) return nullptr;
  std::memset(t, 0, 100);
  // A new texture starts with one reference, the one its caller holds.
  const int32_t refs = 1;
  std::memcpy(t + kSgTextureRefs, &refs, 4);
  return t;
}
int32_t drop(void*) { return 1; }
int32_t zero() { return 0; }
int32_t set(int32_t) { return 1; }
void* dictionary() { return arena_alloc(16, 0); }
void* add(void* d, void*) { return d; }
// The callback is not called, so a walk over a dictionary visits no texture.
const void* none(const void* d, SgTextureCallback, void*) { return d; }
void* same(void* o) { return o; }
void* same2(void* o, void*) { return o; }
void* shown(void* r, void*, uint32_t) { return r; }
int32_t synced() { return 1; }
void aspect(void*) {}
int32_t native_read(void* stream, void* out, int32_t length) {
  // The length comes from the input, so it is clamped to the local buffer: 100 reads 8 bytes and
  // -1 reads none. On a short read `out` is left unwritten.
  const uint32_t n = length > 8 ? 8 : static_cast<uint32_t>(length < 0 ? 0 : length);
  uint8_t bytes[8];
  if (qzsg_SgStreamRead(stream, bytes, n) != n) return 0;
  void* t = texture(nullptr, nullptr);
  // The result goes out as a four-byte guest address, not a host pointer; it is 0, with a failing
  // return, when the allocation fails.
  const GuestAddress a = t ? qz_h2g(t) : 0;
  std::memcpy(out, &a, 4);
  return t != nullptr;
}

bool ready = false;
void set_up() {
  if (qz_guest_init() != 0) __builtin_trap();
  qzpc_apply_patches();
  // The matrix readers orthonormalise with console arithmetic, which runs in the console float mode.
  static QzpcEeFloatModeScope mode;
  // Filled by position, so the order here must follow the order of the structure's members.
  sg_object_services() = {new_frame, link, link, one_frame, one_frame, texture, drop, zero, zero, set, set,
                          dictionary, drop, add, none};
  sg_camera_services() = {same, synced, same2, same, shown, aspect, aspect};
  ready = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!ready) set_up();
  // Inputs over 1 MiB are dropped before anything is opened, so this return has nothing to close.
  if (size > 0x100000) return 0;
  open_engine_base(true);
  qzsg__sgPluginRegistryOpen();
  void* globals = qz_g2h(kSgEngineGlobals);
  const bool matrices = qzsg__sgMatrixOpen(globals, kMatrixOffset, 24) != nullptr;
  // The camera module over a camera registry of the bare record, and the native texture read.
  const uint32_t cameraRegistry[6] = {388, 388, 0, 0, 0, 0};
  std::memcpy(qz_g2h(kSgCameraRegistry), cameraRegistry, sizeof cameraRegistry);
  std::memset(qz_g2h(kSgFrameRegistry), 0, 24);
  std::memset(qz_g2h(kSgTextureRegistry), 0, 24);
  std::memset(qz_g2h(kSgTexDictionaryRegistry), 0, 24);
  // One clear spans the device record's size plus four bytes for each standard function. It has to
  // come before the native texture read is stored in its slot.
  std::memset(qz_g2h(kSgDeviceRecord), 0, kSgDeviceRecordSize + 4 * kSgStandardFunctionCount);
  // The signature string gives the return type first, then the arguments: "ippi" is an integer
  // returned from two pointers and an integer.
  qz_guest_write32(kSgStandardFunctions + 4 * kSgStdNativeTextureRead, fn(&native_read, "ippi"));
  qz_guest_write32(kSgCameraEntriesPerBlock, 4);
  qz_guest_write32(kSgCameraBlocksAtOnce, 1);
  // The matrix module's 24 bytes run from 0x1A0 to 0x1B8, so the camera's word at 0x1C0 does not
  // overlap them.
  const bool cameras = qzsg__sgCameraOpen(globals, kMatrixOffset + 0x20, 4) != nullptr;

  auto* registry = static_cast<SgPluginRegistry*>(arena_alloc(sizeof(SgPluginRegistry), 0));
  *registry = SgPluginRegistry{16, 16, 0, 0, 0, 0};
  // The plug-in has to be registered before its stream callback, which is attached through the
  // same id, 0x120.
  qzsg__sgPluginRegistryAddPlugin(registry, 16, 0x120, 0, 0, 0);
  qzsg__sgPluginRegistryAddPluginStream(registry, 0x120, fn(&plugin_read, "ppipii"), 0, 0);

  auto* input = static_cast<uint8_t*>(arena_alloc(static_cast<uint32_t>(size), 0));
  if (input && size) std::memcpy(input, data, size);
  const SgMemory memory{input ? qz_h2g(input) : 0, input ? static_cast<uint32_t>(size) : 0};
  // Each pass opens a new stream over the same bytes, so every reader starts at the input's
  // beginning. Pass 2 has no branch of its own and falls to the last one, the plug-in chunks.
  for (int pass = 0; pass < 9 && input; ++pass) {
    auto* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &memory));
    if (!s) break;
    if (pass == 0) {
      uint32_t length = 0, version = 0;
      // Nothing consumes the body of a chunk that is found, so the next search starts inside it.
      while (qzsg_SgStreamFindChunk(s, 16, &length, &version)) {
      }
    } else if (pass == 1) {
      char* into = static_cast<char*>(arena_alloc(kSgStringChunkBuffer, 0));
      // Even rounds pass no buffer and odd rounds pass `into`, which covers both ways of calling
      // the reader.
      for (int i = 0; i < 8 && qzsg__sgStringStreamFindAndRead(i % 2 ? into : nullptr, s); ++i) {
      }
    } else if (pass == 3) {
      SgMatrix* given = static_cast<SgMatrix*>(arena_alloc(sizeof(SgMatrix), 0));
      uint32_t length = 0, version = 0;
      for (int i = 0; i < 8 && matrices && qzsg_SgStreamFindChunk(s, kSgChunkMatrix, &length, &version); ++i) {
        SgMatrix* m = qzsg_SgMatrixStreamRead(s, i % 2 ? given : nullptr);
        // Only a matrix the reader created is destroyed; `given` is a plain arena block that did
        // not come from the matrix module.
        if (m && m != given) qzsg_SgMatrixDestroy(m);
      }
    } else if (pass == 4) {
      MatrixChunkInfo info;
      int32_t bytes = 0;
      // Unlike the pass before, no chunk search comes first: the info reader works from wherever
      // the stream stands.
      for (int i = 0; i < 8 && qzsg_SgMatrixChunkInfoRead(s, &info, &bytes); ++i) {
      }
    } else if (pass == 5) {
      uint32_t length = 0, version = 0;
      for (int i = 0; i < 8 && cameras && qzsg_SgStreamFindChunk(s, kSgChunkCamera, &length, &version); ++i) {
        if (SgCamera* c = qzsg_SgCameraStreamRead(s)) qzsg_SgCameraDestroy(c);
      }
    } else if (pass == 6) {
      uint32_t length = 0, version = 0;
      for (int i = 0; i < 8 && qzsg_SgStreamFindChunk(s, kSgChunkFrameList, &length, &version); ++i) {
        SgFrameList list{};
        // Set before each read so that lists are read with the word at 0 and at 1 in turn.
        qz_guest_write32(kSgFrameListAutoUpdateWord, static_cast<uint32_t>(i & 1));
        // The list is deinitialised only after a read that succeeded.
        if (qzsg__sgFrameListStreamRead(s, &list)) qzsg__sgFrameListDeinitialize(&list);
      }
    } else if (pass == 7) {
      uint32_t length = 0, version = 0;
      SgTextureChunkInfo info;
      int32_t bytes = 0;
      for (int i = 0; i < 8 && qzsg_SgStreamFindChunk(s, kSgChunkTexture, &length, &version); ++i) {
        // Odd rounds read only the chunk's info and even rounds the whole texture, both from just
        // after the header that the search found.
        if (i % 2) qzsg__sgTextureChunkInfoRead(s, &info, &bytes);
        else qzsg_SgTextureStreamRead(s);
      }
    } else if (pass == 8) {
      uint32_t length = 0, version = 0;
      for (int i = 0; i < 8 && qzsg_SgStreamFindChunk(s, kSgChunkTexDictionary, &length, &version); ++i) {
        qzsg_SgTexDictionaryStreamRead(s);
      }
    } else {
      // The size is taken after the plug-in was added, not fixed at the bare 16 bytes, because the
      // callback writes at its offset within the object.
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
  // The matrix and camera modules are closed only if they opened, and before the stream, error and
  // memory modules beneath them.
  if (matrices) qzsg__sgMatrixClose(globals, kMatrixOffset, 24);
  if (cameras) qzsg__sgCameraClose(globals, kMatrixOffset + 0x20, 4);
  qzsg__sgStreamModuleClose(globals, kStreamOffset, 4);
  qzsg__sgErrorClose(globals, kErrorOffset, 8);
  qzsg__sgMemoryClose();
  return 0;
}
