// Object-particle resources of effect files (kind 28, resource type 3): the input is the engine
// chunk stream the kind's clump walk reads, in an arena block of its own size. The walk runs into
// a fresh record with a current texture dictionary, as the game has one; native textures come
// from a stand-in reader (up to 31 bytes of its struct name the texture), textures not in the
// dictionary are not loaded from anywhere. The clump read must have every atomic flagged; it is
// then shared into a second record as create-shared does, and both are freed with the dictionary.
// Nothing may stay allocated.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "Graphics/Effect/eff_objparticle.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg.h"
#include "sg/sg_atomic.h"
#include "sg/sg_clump.h"
#include "sg/sg_geometry.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_object_streams.h"
#include "sg/sg_raster.h"
#include "sg/sg_texture.h"
#include "sg_clump_modules.h"
#include "sg_test_arena.h"

using namespace sgtest;

namespace {

constexpr uint16_t kClumpStream = 3;

// A native texture chunk's stand-in reader: a struct chunk whose first bytes name a small
// texture (the texture's extension follows it, as after a real native body).
int32_t native_read(void* stream, void* out, int32_t) {
  auto* s = static_cast<SgStream*>(stream);
  uint32_t length = 0, version = 0;
  if (!qzsg_SgStreamFindChunk(s, 1, &length, &version)) return 0;
  char name[kSgTextureNameSize] = {};
  const uint32_t n = length < kSgTextureNameSize - 1 ? length : kSgTextureNameSize - 1;
  if (qzsg_SgStreamRead(s, name, n) != n) return 0;
  if (length > n && !qzsg_SgStreamSkip(s, length - n)) return 0;
  auto* raster = static_cast<SgRaster*>(qzsg_SgRasterCreate(4, 4, 32, 0x9004));
  SgTexture* t = raster ? qzsg_SgTextureCreate(raster) : nullptr;
  if (!t) {
    if (raster) qzsg_SgRasterDestroy(raster);
    return 0;
  }
  std::memcpy(t->name, name, sizeof name);
  const GuestAddress a = qz_h2g(t);
  std::memcpy(out, &a, 4);
  return 1;
}

// The texture modules as the start-up opens them, with the native texture chunk's stand-in.
bool open_textures() {
  if (!open_texture_objects()) return false;
  qz_guest_write32(kSgStandardFunctions + 4 * kSgStdNativeTextureRead, fn(&native_read, "ippi"));
  return true;
}

GuestAddress new_record() {
  auto* r = static_cast<EffObjectParticleRecord*>(arena_alloc(sizeof(EffObjectParticleRecord), 0));
  if (!r) abort();
  std::memset(r, 0, sizeof *r);
  return qz_h2g(r);
}
EffObjectParticleRecord* rec(GuestAddress a) { return qz_guest_ptr<EffObjectParticleRecord>(a); }

void check_flagged(GuestAddress clump) {
  if (!clump) return;
  qzsg_SgpClumpForAllAtomics(
      qz_guest_ptr<SgpClump>(clump),
      [](SgpAtomic* a, void*) -> SgpAtomic* {
        if (a->geometry && !(qz_guest_ptr<SgpGeometry>(a->geometry)->flags & 0x40)) abort();
        return a;
      },
      nullptr);
}

// The record's clump and the record itself (the kind's free without an emitter).
void release(GuestAddress a) {
  if (rec(a)->clump) qzsg_SgpClumpDestroy(qz_guest_ptr<SgpClump>(rec(a)->clump));
  arena_free(qz_g2h(a));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x10000) return 0;
  ClumpFuzzEngine engine(size);
  if (!engine.globals) return 0;
  QzpcEeFloatModeScope mode;
  if (!open_textures()) abort();
  void* current = qzsg_SgTexDictionaryCreate();
  if (!current) abort();
  qzsg_SgTexDictionarySetCurrent(static_cast<SgTexDictionary*>(current));
  // The resource in a block of its own size, so that a read past it is caught.
  auto* input = static_cast<uint8_t*>(arena_alloc(static_cast<uint32_t>(size ? size : 1), 0));
  if (!input) abort();
  if (size) std::memcpy(input, data, size);
  const GuestAddress a = new_record(), b = new_record();
  FUN_0034d990(a, qz_h2g(input), static_cast<uint32_t>(size));
  check_flagged(rec(a)->clump);
  rec(a)->resourceType = kClumpStream;
  ObjectParticleShareClump(b, a);
  if (rec(b)->resourceType != kClumpStream || (rec(b)->clump && !rec(a)->clump)) abort();
  check_flagged(rec(b)->clump);
  release(b);
  release(a);
  arena_free(input);
  qzsg_SgTexDictionarySetCurrent(nullptr);
  qzsg_SgTexDictionaryDestroy(current);
  close_texture_objects();
  engine.finish(true);
  return 0;
}
