// Geometry animation: the record arrays of geometries with their stream, copy and release, the
// atomic's current record and its copy into the morph-target interpolator, and the plug-in.
#include "sg/sg_geomanim.h"

#include <cstring>

#include "platform/runtime/bindings.h"
#include "sg/sg_atomic.h"
#include "sg/sg_base.h"
#include "sg/sg_float.h"
#include "sg/sg_frame.h"
#include "sg/sg_geometry.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_memory.h"

using namespace sgf;

namespace {

uint32_t word(GuestAddress a) { return qz_guest_read32(a); }
SgGeomAnimGeometry* geo_ext(void* geometry, int32_t offset) {
  return reinterpret_cast<SgGeomAnimGeometry*>(static_cast<uint8_t*>(geometry) + offset);
}
SgGeomAnimAtomic* atomic_ext(void* atomic, int32_t offset) {
  return reinterpret_cast<SgGeomAnimAtomic*>(static_cast<uint8_t*>(atomic) + offset);
}
SgGeomAnimRecord* record(GuestAddress records, int32_t i) {
  return qz_guest_ptr<SgGeomAnimRecord>(records + 20u * static_cast<uint32_t>(i));
}
int32_t index_of(const SgGeomAnimGeometry& g, GuestAddress r) {
  return static_cast<int32_t>(r - g.records) / 20;
}

// Sets one field of the atomic's interpolator and marks what it changes.
template <class Set>
void change(SgpAtomic* a, Set set) {
  set(a->interpolator);
  a->interpolator.flags |= kSgpInterpolatorInstanceDirty | kSgpInterpolatorSphereDirty;
  if (!(a->interpolator.flags & 4) && a->frame) qzsg_SgFrameUpdateObjects(qz_guest_ptr<SgFrame>(a->frame));
}

bool read_i32(SgStream* s, int32_t* v) { return qzsg_SgStreamReadInt32(s, v, 4) != nullptr; }
bool write_i32(SgStream* s, int32_t v) { return qzsg_SgStreamWriteInt32(s, &v, 4) != nullptr; }

}  // namespace

SgGeomAnimGeometry* sg_geomanim_geometry(GuestAddress geometry) {
  return qz_guest_ptr<SgGeomAnimGeometry>(geometry + word(kSgGeomAnimGeometryOffsetWord));
}
SgGeomAnimAtomic* sg_geomanim_atomic(GuestAddress atomic) {
  return qz_guest_ptr<SgGeomAnimAtomic>(atomic + word(kSgGeomAnimAtomicOffsetWord));
}

namespace {

// Replaces the extension's records by count zeroed ones: false when they cannot be made.
bool make_records(SgGeomAnimGeometry* g, int32_t count) {
  sg_free_guest(g->records);
  g->records = 0;
  g->count = 0;
  // A count whose array size would wrap makes no array.
  if (count < 0 || count > 0x7FFFFFFF / 20) return false;
  const uint32_t bytes = 20u * static_cast<uint32_t>(count);
  const GuestAddress r = sg_malloc_guest(bytes, kSgGeomAnimHint);
  if (!r) return false;
  std::memset(qz_g2h(r), 0, bytes);
  g->records = r;
  g->count = count;
  return true;
}

}  // namespace

GuestAddress qzsg_func_0039b2c0(GuestAddress geometry, int32_t count) {
  return make_records(sg_geomanim_geometry(geometry), count) ? geometry : 0;
}

float DefaultGeomAnimCB(GuestAddress atomic, float position) {
  SgGeomAnimAtomic* e = sg_geomanim_atomic(atomic);
  // An atomic without a current record has nothing to move to.
  if (!e->current) return 0.0f;
  const SgGeomAnimRecord& r = *qz_guest_ptr<SgGeomAnimRecord>(e->current);
  const float over = sub(position, r.time);
  e->current = r.next;
  return over < 0.0f ? 0.0f : over;
}

// ---- Geometry extension ----

void* GeomAnimCtor(void* geometry, int32_t offset, int32_t) {
  *geo_ext(geometry, offset) = SgGeomAnimGeometry{0, sg_host_fn(DefaultGeomAnimCB, "xix"), 0};
  return geometry;
}

void* GeomAnimDtor(void* geometry, int32_t offset, int32_t) {
  SgGeomAnimGeometry* g = geo_ext(geometry, offset);
  if (g->records) sg_free_guest(g->records);
  g->records = 0;
  g->count = 0;
  return geometry;
}

void* GeomAnimCopy(void* destination, const void* source, int32_t offset, int32_t) {
  const SgGeomAnimGeometry& s = *geo_ext(const_cast<void*>(source), offset);
  SgGeomAnimGeometry* d = geo_ext(destination, offset);
  if (s.count <= 0) return destination;
  const uint32_t bytes = 20u * static_cast<uint32_t>(s.count);
  const GuestAddress r = sg_malloc_guest(bytes, kSgGeomAnimHint);
  if (!r) return nullptr;
  std::memcpy(qz_g2h(r), qz_g2h(s.records), bytes);
  d->count = s.count;
  d->records = r;
  for (int32_t i = 0; i < s.count; ++i) {
    SgGeomAnimRecord* c = record(r, i);
    if (c->next) c->next = r + 20u * static_cast<uint32_t>(index_of(s, c->next));
  }
  return destination;
}

SgStream* qzsg_func_0039b080(SgStream* s, int32_t length, void* geometry, int32_t offset, int32_t) {
  int32_t count = 0;
  // A sub-chunk too short for its count is a short read, not its neighbour's bytes.
  if (length < 4 || !read_i32(s, &count)) return nullptr;
  int64_t used = 4;
  if (count > 0) {
    // Mend: no more records than the sub-chunk holds.
    if (static_cast<int64_t>(count) * 20 > static_cast<int64_t>(length) - 4) return nullptr;
    const SgGeomAnimGeometry& g = *geo_ext(geometry, offset);
    if (!make_records(geo_ext(geometry, offset), count)) return nullptr;
    for (int32_t i = 0; i < count; ++i) {
      int32_t f[5];
      if (qzsg_SgStreamRead(s, f, sizeof f) != sizeof f) return nullptr;
      SgGeomAnimRecord* r = record(g.records, i);
      r->flags = f[0];
      r->start = static_cast<int16_t>(f[1]);
      r->end = static_cast<int16_t>(f[2]);
      std::memcpy(&r->time, &f[3], 4);
      r->recip_time = div(1.0f, r->time);
      // Mend: a next record outside the list is refused (the record keeps no next).
      if (f[4] < 0 || f[4] >= count) return nullptr;
      r->next = g.records + 20u * static_cast<uint32_t>(f[4]);
    }
    used += 20 * static_cast<int64_t>(count);
  }
  // The stream is left at the end of the sub-chunk.
  if (length > used && !qzsg_SgStreamSkip(s, static_cast<uint32_t>(length - used))) return nullptr;
  return s;
}

SgStream* qzsg_func_0039af40(SgStream* s, int32_t, const void* geometry, int32_t offset, int32_t) {
  const SgGeomAnimGeometry& g = *geo_ext(const_cast<void*>(geometry), offset);
  if (!write_i32(s, g.count)) return nullptr;
  for (int32_t i = 0; i < g.count; ++i) {
    const SgGeomAnimRecord& r = *record(g.records, i);
    int32_t time = 0;
    std::memcpy(&time, &r.time, 4);
    if (!write_i32(s, r.flags) || !write_i32(s, r.start) || !write_i32(s, r.end) || !write_i32(s, time) ||
        !write_i32(s, index_of(g, r.next)))
      return nullptr;
  }
  return s;
}

int32_t qzsg_func_0039b210(const void* geometry, int32_t offset, int32_t) {
  const int32_t n = geo_ext(const_cast<void*>(geometry), offset)->count;
  return n > 0 ? 4 + 20 * n : 0;
}

// ---- Atomic extension ----

void* GeomAnimAtomicClear(void* atomic, int32_t offset, int32_t) {
  *atomic_ext(atomic, offset) = SgGeomAnimAtomic{0, 0.0f, 0};
  return atomic;
}

void* GeomAnimAtomicCopy(void* destination, const void* source, int32_t offset, int32_t) {
  const SgpAtomic& src = *static_cast<const SgpAtomic*>(source);
  const SgGeomAnimAtomic& s = *atomic_ext(const_cast<void*>(source), offset);
  SgGeomAnimAtomic* d = atomic_ext(destination, offset);
  if (s.geometry != src.geometry) {
    *d = SgGeomAnimAtomic{0, 0.0f, 0};
    return destination;
  }
  *d = s;
  if (!d->current) return destination;
  SgpAtomic* a = static_cast<SgpAtomic*>(destination);
  const SgGeomAnimRecord& r = *qz_guest_ptr<SgGeomAnimRecord>(d->current);
  change(a, [&](SgpInterpolator& i) { i.startMorphTarget = r.start; });
  change(a, [&](SgpInterpolator& i) { i.endMorphTarget = r.end; });
  change(a, [&](SgpInterpolator& i) {
    i.time = r.time;
    i.recipTime = div(1.0f, r.time);
  });
  change(a, [&](SgpInterpolator& i) { i.position = d->position; });
  return destination;
}

// ---- Plug-in ----

void* GeomAnimOpen(void* instance, int32_t, int32_t) {
  qz_guest_write32(kSgGeomAnimOpenCount, word(kSgGeomAnimOpenCount) + 1);
  return instance;
}
void* GeomAnimClose(void* instance, int32_t, int32_t) {
  qz_guest_write32(kSgGeomAnimOpenCount, word(kSgGeomAnimOpenCount) - 1);
  return instance;
}

int qzsg_func_0039b380() {
  if (qzsg_SgEngineRegisterPlugin(0, kSgGeomAnimPluginId, sg_host_fn(GeomAnimOpen, "ppii"),
                                  sg_host_fn(GeomAnimClose, "ppii")) < 0)
    return 0;
  const GuestAddress clear = sg_host_fn(GeomAnimAtomicClear, "ppii");
  const int32_t atomic =
      qzsg_SgpAtomicRegisterPlugin(12, kSgGeomAnimPluginId, clear, clear, sg_host_fn(GeomAnimAtomicCopy, "pppii"));
  if (atomic < 0) return 0;
  qz_guest_write32(kSgGeomAnimAtomicOffsetWord, static_cast<uint32_t>(atomic));
  const int32_t geometry = qzsg_func_003c2b70(12, kSgGeomAnimPluginId, sg_host_fn(GeomAnimCtor, "ppii"),
                                              sg_host_fn(GeomAnimDtor, "ppii"), sg_host_fn(GeomAnimCopy, "pppii"));
  if (geometry < 0) return 0;
  qz_guest_write32(kSgGeomAnimGeometryOffsetWord, static_cast<uint32_t>(geometry));
  return qzsg_func_003c2ba0(kSgGeomAnimPluginId, sg_host_fn(qzsg_func_0039b080, "ppipii"),
                            sg_host_fn(qzsg_func_0039af40, "ppipii"), sg_host_fn(qzsg_func_0039b210, "ipii")) >= 0
             ? 1
             : 0;
}

QZ_HOSTFN(GeomAnimOpen, "ppii");
QZ_HOSTFN(GeomAnimClose, "ppii");
QZ_HOSTFN(GeomAnimAtomicClear, "ppii");
QZ_HOSTFN(GeomAnimAtomicCopy, "pppii");
QZ_HOSTFN(GeomAnimCtor, "ppii");
QZ_HOSTFN(GeomAnimDtor, "ppii");
QZ_HOSTFN(GeomAnimCopy, "pppii");
QZ_HOSTFN(qzsg_func_0039b080, "ppipii");
QZ_HOSTFN(qzsg_func_0039af40, "ppipii");
QZ_HOSTFN(qzsg_func_0039b210, "ipii");
QZ_HOSTFN(DefaultGeomAnimCB, "xix");
