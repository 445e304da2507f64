// Geometry animation (plug-in 0x105): a geometry's list of morph-target records {flags, start
// and end target, time, its reciprocal, next record}, read, written and copied with the geometry,
// and an atomic's current record, which an atomic copy carries over to the copy's morph-target
// interpolator.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_stream.h"

constexpr uint32_t kSgGeomAnimPluginId = 0x105;
constexpr uint32_t kSgGeomAnimHint = 0x30105;
// The extension offsets, and the module's open count (a word of this module's own).
constexpr GuestAddress kSgGeomAnimAtomicOffsetWord = 0x7CE744;
constexpr GuestAddress kSgGeomAnimGeometryOffsetWord = 0x7CE748;
constexpr GuestAddress kSgGeomAnimOpenCount = 0x95FE80;

struct SgGeomAnimRecord {
  int32_t flags;
  int16_t start;
  int16_t end;
  float time;
  float recip_time;
  GuestAddress next;  // a record of the same array
};
static_assert(sizeof(SgGeomAnimRecord) == 20 && offsetof(SgGeomAnimRecord, next) == 16);

struct SgGeomAnimGeometry {
  int32_t count;
  GuestAddress callback;  // (atomic, f32 position) -> f32, "xix"
  GuestAddress records;
};
static_assert(sizeof(SgGeomAnimGeometry) == 12);

struct SgGeomAnimAtomic {
  GuestAddress current;
  float position;
  GuestAddress geometry;  // whose records `current` belongs to
};
static_assert(sizeof(SgGeomAnimAtomic) == 12);

int qzsg_func_0039b380();
void* GeomAnimOpen(void* instance, int32_t offset, int32_t size);
void* GeomAnimClose(void* instance, int32_t offset, int32_t size);
void* GeomAnimAtomicClear(void* atomic, int32_t offset, int32_t size);
void* GeomAnimAtomicCopy(void* destination, const void* source, int32_t offset, int32_t size);
void* GeomAnimCtor(void* geometry, int32_t offset, int32_t size);
void* GeomAnimDtor(void* geometry, int32_t offset, int32_t size);
void* GeomAnimCopy(void* destination, const void* source, int32_t offset, int32_t size);
SgStream* qzsg_func_0039b080(SgStream* stream, int32_t length, void* geometry, int32_t offset, int32_t size);
SgStream* qzsg_func_0039af40(SgStream* stream, int32_t length, const void* geometry, int32_t offset, int32_t size);
int32_t qzsg_func_0039b210(const void* geometry, int32_t offset, int32_t size);
float DefaultGeomAnimCB(GuestAddress atomic, float position);
GuestAddress qzsg_func_0039b2c0(GuestAddress geometry, int32_t count);
// The extensions of a geometry and of an atomic.
SgGeomAnimGeometry* sg_geomanim_geometry(GuestAddress geometry);
SgGeomAnimAtomic* sg_geomanim_atomic(GuestAddress atomic);
