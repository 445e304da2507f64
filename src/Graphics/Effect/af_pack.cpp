// After-image packs: the after-image resource bound from a model's image, the packs with one
// trail, material, geometry, atomic and frame per ribbon, the model layer's entry points, and the
// "after effect render" task that updates, reaps and draws every pack once per frame.
#include <cstring>

#include "Graphics/Effect/eff_after.h"
#include "Graphics/Effect/eff_boot.h"
#include "Graphics/Effect/eff_geometry.h"
#include "Graphics/Effect/mdl_effect.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_model.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/main.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "platform/guestlib/engine_shims.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "sg/sg.h"
#include "sg/sg_atomic.h"
#include "sg/sg_engine.h"
#include "sg/sg_geometry.h"
#include "sg/sg_material.h"
#include "sg/sg_memory.h"

namespace {

constexpr const char* kModule = "eff_afpack";
// The binder's working tables hold this many trails, shapes and materials.
constexpr uint32_t kAfPackTableMax = 16;
// The frame duration, 1/30 second.
constexpr uint32_t kFrameDurationBits = 0x3D088889;

// Null selects mdlGetHelperMatrix in helper_matrix. Setting it redirects the end-point sampling of
// every pack, not of one.
AfPackHelperLookup sHelperLookup = nullptr;

AfPack* pack_at(GuestAddress a) { return qz_guest_ptr<AfPack>(a); }
AfPackResource* resource_of(const AfPack* p) { return qz_guest_ptr<AfPackResource>(p->resource); }
int32_t trail_count(const AfPack* p) { return resource_of(p)->trailCount; }
// The strides of these accessors have to match the single block that AfPackCreateInstance lays
// out: 76 bytes per trail, 8 per atomic and material pair, 32 per command state and 24 per pair of
// end points, 140 bytes per ribbon in total. None of them checks the index.
EffAfterTrail* trail_of(const AfPack* p, int32_t i) { return qz_guest_ptr<EffAfterTrail>(p->trails + 76 * uint32_t(i)); }
EffAfterCommandState* command_of(const AfPack* p, int32_t i) {
  return qz_guest_ptr<EffAfterCommandState>(p->commands + 32 * uint32_t(i));
}
GuestAddress& atomic_of(const AfPack* p, int32_t i) { return *qz_guest_ptr<GuestAddress>(p->objects + 8 * uint32_t(i)); }
GuestAddress& material_of(const AfPack* p, int32_t i) {
  return *qz_guest_ptr<GuestAddress>(p->objects + 8 * uint32_t(i) + 4);
}
// Side 0 and side 1 are the two ends of the ribbon's edge, 12 bytes each. AfPackRefreshEndpoints
// writes them and AfPackUpdate reads them.
SgV3d* endpoint_of(const AfPack* p, int32_t i, int32_t side) {
  return qz_guest_ptr<SgV3d>(p->endpoints + 24 * uint32_t(i) + 12 * uint32_t(side));
}

// ---- Reading the image ----

// A reader of the image that fails, rather than reads, past its end.
struct ImageReader {
  const uint8_t* base;
  uint32_t size;
  // The sum is taken in 64 bits, so an offset near the top of the 32-bit range cannot wrap round
  // and pass. The u16 and u32 readers do no check of their own, so this has to come first.
  bool has(uint64_t offset, uint64_t bytes) const { return offset + bytes <= size; }
  uint16_t u16(uint32_t o) const {
    uint16_t v;
    std::memcpy(&v, base + o, 2);
    return v;
  }
  uint32_t u32(uint32_t o) const {
    uint32_t v;
    std::memcpy(&v, base + o, 4);
    return v;
  }
};

// One trail record as read from the image. Offsets count from the start of the image, and
// shapeIndex and materialIndex stay -1 until the record's ids are matched to a table entry.
struct TrailImage {
  uint32_t header;  // offset of the trail record
  uint16_t shape, material;
  uint32_t helperA, helperB;
  uint16_t history, segments;
  uint32_t type;
  float parameter;
  uint32_t streamSize;
  uint32_t stream;  // offset of the command stream
  int32_t shapeIndex, materialIndex;
};

// The result of read_layout and the input of AfPackBindResource. Its arrays have a fixed size, so
// the counts must be known to be at most kAfPackTableMax before anything is stored in them.
struct Layout {
  uint32_t word4;
  uint16_t trails, shapes, materials;
  uint32_t shapeAt, materialAt[kAfPackTableMax];
  TrailImage trail[kAfPackTableMax];
  uint64_t streamBytes;
};

// True when the stream reaches an end opcode (or a word that is no opcode) within its size.
bool stream_ends(const ImageReader& r, uint32_t at, uint32_t size) {
  uint32_t pos = 0;
  while (pos + 2 <= size) {
    const uint32_t words = effAfterOpcodeWords(r.u16(at + pos));
    if (words == 0) return true;
    pos += 2 * words;
  }
  return false;
}

// Walks and checks the image. Mend: everything the console would have bound into bad memory (an
// unknown version, tables past 16, unmatched ids, streams past the image or without an end, rings
// of fewer than two sections, meshes whose counts do not fit) refuses the image, and so does any
// failed assertion of the walk.
bool read_layout(const ImageReader& r, Layout* l) {
  if (!r.has(0, 16)) return false;
  const uint32_t version = r.u32(0);
  l->word4 = r.u32(4);
  l->trails = r.u16(8), l->shapes = r.u16(10), l->materials = r.u16(12);
  if (version != 100 && version != 101) {
    Q_Assert(kModule, 459);
    return false;
  }
  // This has to precede the loops below, which fill materialAt and trail by index.
  if (l->trails > kAfPackTableMax || l->shapes > kAfPackTableMax || l->materials > kAfPackTableMax) return false;
  uint32_t at = 16;
  l->shapeAt = at;
  at += 56 * uint32_t(l->shapes);
  // The product is 64-bit here, and the check comes before the shape records are read. Their ids
  // are only looked at when the trails are matched.
  if (!r.has(16, 56 * uint64_t(l->shapes))) return false;
  for (uint32_t m = 0; m < l->materials; ++m) {
    if (!r.has(at, 28)) return false;
    l->materialAt[m] = at;
    if (r.u16(at + 4) != 0) {
      Q_Assert(kModule, 433);
      return false;
    }
    if (r.u16(at + 6) != 0) {
      Q_Assert(kModule, 445);
      Q_Assert(kModule, 561);
      return false;
    }
    at += 28;
  }
  // A version 101 record is 32 bytes and carries a type and a parameter. A version 100 record is
  // 24 bytes, so it gets type 0 and parameter 10 and keeps its stream size at offset 20 instead of
  // 28.
  const uint32_t header = version == 101 ? 32 : 24;
  l->streamBytes = 0;
  for (uint32_t i = 0; i < l->trails; ++i) {
    if (!r.has(at, header)) return false;
    TrailImage& t = l->trail[i];
    t.header = at;
    t.shape = r.u16(at + 2), t.material = r.u16(at + 4);
    t.helperA = r.u32(at + 8), t.helperB = r.u32(at + 12);
    t.history = r.u16(at + 16), t.segments = r.u16(at + 18);
    if (version == 101) {
      t.type = r.u16(at + 20);
      std::memcpy(&t.parameter, r.base + at + 24, 4);
      t.streamSize = r.u32(at + 28);
    } else {
      t.type = 0;
      t.parameter = 10.0f;
      t.streamSize = r.u32(at + 20);
    }
    t.stream = at + header;
    // The bounds check runs first because stream_ends reads words anywhere inside the given size.
    if (!r.has(t.stream, t.streamSize) || !stream_ends(r, t.stream, t.streamSize)) return false;
    l->streamBytes += t.streamSize;
    // Records and streams alternate without padding. A version 101 record at 100 with a 12-byte
    // stream has its stream at 132 and the next record at 144.
    at = t.stream + t.streamSize;
    t.shapeIndex = t.materialIndex = -1;
    // The search runs downwards and keeps overwriting its result, so the lowest index wins when
    // several entries share an id. The materials below follow the same rule.
    for (int32_t s = int32_t(l->shapes) - 1; s >= 0; --s)
      if (r.u16(l->shapeAt + 56 * uint32_t(s)) == t.shape) t.shapeIndex = s;
    for (int32_t m = int32_t(l->materials) - 1; m >= 0; --m)
      if (r.u16(l->materialAt[m]) == t.material) t.materialIndex = m;
    if (t.shapeIndex < 0 || t.materialIndex < 0) return false;
    // Two sections are the least that enclose a segment, and effAfterInitTrail sizes its curves
    // with history - 1 spans.
    if (t.history < 2) return false;
    if (t.type == 0 && t.segments < 2) return false;
    if ((t.type == 1 || t.type == 2) && t.segments < 1) return false;
    int64_t vertices, triangles;
    effAfterRibbonCounts(int32_t(t.type), t.segments, &vertices, &triangles);
    if (!effGeometryCountsFit(vertices, triangles)) return false;
  }
  return true;
}

// Copies everything the pack needs into one block, so the image is not used after binding. The
// order is a 36-byte header, trail definitions, shapes, materials, stream addresses, stream bytes
// and helper pairs. Two trails, one shape, one material and 20 stream bytes take 36 + 72 + 52 + 24
// + 20 = 204 bytes. The block holds guest addresses into itself and so cannot be moved or copied.
GuestAddress AfPackBindResource(const ImageReader& r, const Layout& l) {
  const uint32_t t = l.trails, s = l.shapes, m = l.materials;
  const uint64_t size = 36 + 36 * uint64_t(t) + 52 * uint64_t(s) + 24 * uint64_t(m) + l.streamBytes;
  // The 64-bit size is limited before it is narrowed to 32 bits for the allocation.
  if (size > kGuestRamEnd) return 0;
  const GuestAddress a = sg_malloc_guest(uint32_t(size), kSgHintEngine);
  if (!a) return 0;
  auto* res = qz_guest_ptr<AfPackResource>(a);
  res->word4 = l.word4;
  res->trailCount = int16_t(t), res->shapeCount = uint16_t(s), res->materialCount = uint16_t(m), res->reserved = 0;
  res->trails = a + 36;
  res->shapes = res->trails + 24 * t;
  res->materials = res->shapes + 52 * s;
  res->streams = res->materials + 24 * m;
  GuestAddress stream = res->streams + 4 * t;
  res->helpers = stream + uint32_t(l.streamBytes);
  res->owner = 0;
  for (uint32_t i = 0; i < s; ++i) {
    float w[13];
    // The id in front of the 13 floats is dropped, since trails refer to a bound shape by address.
    std::memcpy(w, r.base + l.shapeAt + 56 * i + 4, sizeof w);
    std::swap(w[8], w[9]);  // the bound shape keeps w10 before w9
    std::memcpy(qz_g2h(res->shapes + 52 * i), w, sizeof w);
  }
  // The address is copied into the materials now, so AfPackCreateAfterEffectRenderTask has to
  // store the texture before a pack is bound. A later change does not reach existing resources.
  const GuestAddress texture = qz_guest_read32(kAfPackTexture);
  for (uint32_t i = 0; i < m; ++i) {
    auto* def = qz_guest_ptr<AfPackMaterialDef>(res->materials + 24 * i);
    def->flags = r.u16(l.materialAt[i] + 2);
    def->texture = (def->flags & 1) ? texture : 0;
    std::memcpy(def->colour, r.base + l.materialAt[i] + 12, 16);
  }
  for (uint32_t i = 0; i < t; ++i) {
    const TrailImage& ti = l.trail[i];
    *qz_guest_ptr<AfPackTrailDef>(res->trails + 24 * i) =
        AfPackTrailDef{res->shapes + 52 * uint32_t(ti.shapeIndex), res->materials + 24 * uint32_t(ti.materialIndex),
                       ti.history, ti.segments, ti.type, ti.parameter};
    const uint32_t pair[2] = {ti.helperA, ti.helperB};
    // The helper pairs follow the stream bytes directly and may be unaligned, so they are copied
    // bytewise here and read back the same way in AfPackRefreshEndpoints.
    std::memcpy(qz_g2h(res->helpers + 8 * i), pair, 8);
    std::memcpy(qz_g2h(stream), r.base + ti.stream, ti.streamSize);
    qz_guest_write32(res->streams + 4 * i, stream);
    stream += ti.streamSize;
  }
  return a;
}

// ---- Packs ----

void destroy_objects(AfPack* p, int32_t trails) {
  for (int32_t i = 0; i < trails; ++i) {
    effAfterDestroyTrail(trail_of(p, i));
    if (const GuestAddress atomic = atomic_of(p, i)) {
      // Departure: the atomic goes before its frame; its destruction unlinks it from the frame,
      // which the console's order had already freed.
      auto* a = qz_guest_ptr<SgpAtomic>(atomic);
      const GuestAddress frame = a->frame;
      qzsg_func_003c02e0(a);
      if (frame) qzsg_SgFrameDestroy(qz_g2h(frame));
    }
    if (material_of(p, i)) func_00494cc0(material_of(p, i));
  }
}

// Builds the pack block and the engine objects of each ribbon. It returns 0 on failure and leaves
// the resource to the caller. The command states are not filled here: AfPackStartSections must run
// before they are used.
GuestAddress AfPackCreateInstance(GuestAddress resource) {
  const auto* res = qz_guest_ptr<AfPackResource>(resource);
  const uint32_t t = uint32_t(res->trailCount);
  const GuestAddress a = sg_malloc_guest(36 + 140 * t, kSgHintEngine);
  if (!a) return 0;
  AfPack* p = pack_at(a);
  *p = AfPack{0, resource, a + 36, 0, 0, 0, 0, 0, {255, 255, 255, 254}};
  p->objects = p->trails + 76 * t;
  p->commands = p->objects + 8 * t;
  p->endpoints = p->commands + 32 * t;
  // The zeroes let destroy_objects tell which objects were made, and give the end points a defined
  // value until the first refresh.
  std::memset(qz_g2h(p->objects), 0, 8 * t);
  std::memset(qz_g2h(p->endpoints), 0, 24 * t);
  for (uint32_t i = 0; i < t; ++i) {
    const auto* def = qz_guest_ptr<AfPackTrailDef>(res->trails + 24 * i);
    EffAfterTrail* trail = trail_of(p, int32_t(i));
    effAfterInitTrail(trail, def);
    const GuestAddress material = func_00494be0();
    material_of(p, int32_t(i)) = material;
    auto* mdef = qz_guest_ptr<AfPackMaterialDef>(def->material);
    GuestAddress geometry = 0;
    // A zero pointA means the trail's ring block could not be allocated. No ribbon is built then,
    // and the missing geometry leads to the failure branch below.
    if (material && trail->pointA) {
      auto* mat = qz_guest_ptr<SgpMaterial>(material);
      if (mdef->flags & 1) qzsg_SgpMaterialSetTexture(mat, mdef->texture ? qz_g2h(mdef->texture) : nullptr);
      const uint8_t white[4] = {255, 255, 255, 254};
      std::memcpy(mat->colour, white, 4);
      geometry = effAfterCreateRibbon(trail, material);
    }
    SgpAtomic* atomic = geometry ? qzsg_func_003c00e0() : nullptr;
    void* frame = atomic ? qzsg_SgFrameCreate() : nullptr;
    if (!frame) {
      // Departure: an engine object that could not be made gives no pack, nothing left behind.
      if (atomic) qzsg_func_003c02e0(atomic);
      if (geometry) func_00493b60(geometry);
      // The atomic and geometry of this ribbon are not yet recorded in the pack, so they were
      // given back by hand above. This call covers the current trail and its material, and all
      // objects of the earlier ribbons.
      destroy_objects(p, int32_t(i) + 1);
      sg_free_guest(a);
      return 0;
    }
    qzsg_func_003c0210(atomic, qz_guest_ptr<SgpGeometry>(geometry), 0);
    qzsg_func_003c1b90(atomic, frame);
    atomic_of(p, int32_t(i)) = qz_h2g(atomic);
    // This comes after the atomic has taken the geometry, which is still needed by the next calls
    // and by each later update.
    func_00493b60(geometry);
    func_001ed8a0(trail, geometry);
    qzsg_SgpGeometryUnlock(qz_guest_ptr<SgpGeometry>(geometry));
  }
  return a;
}

// Adding at the tail makes the list order, and with it the update and draw order, the order of
// creation.
void AfPackListAppend(GuestAddress a) {
  const GuestAddress tail = qz_guest_read32(kAfPackLast);
  pack_at(a)->previous = tail;
  pack_at(a)->next = 0;
  if (tail) pack_at(tail)->next = a;
  else qz_guest_write32(kAfPackFirst, a);
  qz_guest_write32(kAfPackLast, a);
}

// Sets every command state to the start of its stream, then runs each stream once. Leading
// commands, such as emit on or world space, therefore hold before the first update, and a leading
// wait is already counting.
void AfPackStartSections(AfPack* p) {
  const auto* res = resource_of(p);
  const int32_t t = res->trailCount;
  for (int32_t i = 0; i < t; ++i) {
    EffAfterCommandState* s = command_of(p, i);
    s->first = qz_guest_read32(res->streams + 4 * uint32_t(i));
    s->trail = qz_h2g(trail_of(p, i));
    s->unused = 0;
    s->wait = 0;
    s->hold = 0;
    s->reserved = 0;
    s->fadeFrames = 0;
    // Needs first and trail, which were set above: it rewinds to the one and empties the other.
    effAfterResetCommand(s);
  }
  p->flags |= kAfPackStarted;
  for (int32_t i = 0; i < t; ++i) effAfterRunCommands(command_of(p, i));
}

// Removes a pack from the list and frees it along with its resource, which belongs to this pack
// alone. The trail count and the material definitions live in the resource, so the objects go
// first, and the resource address is read before the pack is freed.
void unlink_and_destroy(GuestAddress a) {
  if (!qz_guest_read32(kAfPackFirst)) Q_Assert(kModule, 802);
  if (!qz_guest_read32(kAfPackLast)) Q_Assert(kModule, 803);
  AfPack* p = pack_at(a);
  if (p->next) pack_at(p->next)->previous = p->previous;
  if (p->previous) pack_at(p->previous)->next = p->next;
  if (qz_guest_read32(kAfPackLast) == a) qz_guest_write32(kAfPackLast, p->previous);
  if (qz_guest_read32(kAfPackFirst) == a) qz_guest_write32(kAfPackFirst, p->next);
  destroy_objects(p, trail_count(p));
  const GuestAddress resource = p->resource;
  sg_free_guest(a);
  sg_free_guest(resource);
}

// Gives the matrix that model-space trails are relative to. AfPackUpdate takes its inverse and
// AfPackDraw applies it, so both have to go through this function.
const SgMatrix* owner_matrix(GuestAddress owner) {
  MdlModel* m = mdl_at(owner);
  return (m->flags & 0x8000) ? &m->parent : mdlGetMatrix(m);
}

int32_t helper_matrix(uint32_t model, uint16_t helper, SgMatrix* out) {
  return sHelperLookup ? sHelperLookup(model, helper, out) : mdlGetHelperMatrix(model, helper, out);
}

// A released pack is served every frame; another only when asked, the request consumed.
void serve(AfPack* p, uint32_t request, void (*work)(AfPack*)) {
  if (p->flags & kAfPackReleased) {
    work(p);
  } else if (p->flags & request) {
    work(p);
    p->flags &= ~request;
  }
}

}  // namespace

void AfPackUseHelperLookup(AfPackHelperLookup lookup) { sHelperLookup = lookup; }

// Note: the check compares addresses only, so a stale handle drives a newer pack that was given
// the same address.
bool AfPackIsActive(const void* pack) {
  // The handle's address is compared with the list entries before anything behind it is read, so
  // the handle of a pack already freed is simply not found.
  if (!pack) return false;
  const GuestAddress a = qz_h2g(pack);
  for (GuestAddress p = qz_guest_read32(kAfPackFirst); p; p = pack_at(p)->next)
    if (p == a) return !(pack_at(p)->flags & kAfPackReleased);
  return false;
}

// False once the stream rests on a word without a length, which is where effAfterRunCommands stops
// for good. AfPackRunPacks keeps a pack while at least one of its streams still has entries.
bool AfPackHasEntries(const EffAfterCommandState* s) {
  uint16_t op;
  std::memcpy(&op, qz_g2h(s->current), 2);
  return effAfterOpcodeWords(op) != 0;
}

// Returns null when packs are switched off by the flag, when the image is refused or when memory
// runs out. On success the list owns the pack and the pack owns the resource. The owner is stored
// before the pack is listed, because updating, drawing and releasing all look it up.
void* AfPackCreateSized(const void* image, uint32_t size, GuestAddress owner) {
  if (datGetFlag(kAfPackOffFlag)) return nullptr;
  const ImageReader r{static_cast<const uint8_t*>(image), size};
  Layout l;
  if (!read_layout(r, &l)) return nullptr;
  const GuestAddress resource = AfPackBindResource(r, l);
  if (!resource) return nullptr;
  qz_guest_ptr<AfPackResource>(resource)->owner = owner;
  const GuestAddress a = AfPackCreateInstance(resource);
  if (!a) {
    sg_free_guest(resource);
    return nullptr;
  }
  AfPackListAppend(a);
  AfPackStartSections(pack_at(a));
  return pack_at(a);
}

void* AfPackCreate(const void* image, GuestAddress owner) {
  // Departure: the model layer hands over no length, so the image is read no further than the
  // end of guest memory.
  const GuestAddress a = qz_h2g(image);
  // An image beyond guest memory has no such end to measure to, so its limit is the rest of the
  // 32-bit address range.
  const uint32_t size = a < kGuestRamEnd ? kGuestRamEnd - a : 0xFFFFFFFFu - a;
  return AfPackCreateSized(image, size, owner);
}

// Samples the two helper matrices of each trail and requests one update. Without a new call before
// the next frame an unreleased pack is not updated: its streams, clock and mesh stand still. If a
// temporary matrix cannot be made, the request is not set either.
void AfPackRefreshEndpoints(void* pack) {
  if (!AfPackIsActive(pack)) return;
  auto* p = static_cast<AfPack*>(pack);
  const AfPackResource* res = resource_of(p);
  SgMatrix* m1 = qzsg_SgMatrixCreate();
  SgMatrix* m2 = qzsg_SgMatrixCreate();
  if (!m1 || !m2) {
    if (m1) qzsg_SgMatrixDestroy(m1);
    if (m2) qzsg_SgMatrixDestroy(m2);
    return;
  }
  for (int32_t i = 0; i < res->trailCount; ++i) {
    uint32_t pair[2];
    std::memcpy(pair, qz_g2h(res->helpers + 8 * uint32_t(i)), 8);
    helper_matrix(res->owner, uint16_t(pair[0]), m1);
    helper_matrix(res->owner, uint16_t(pair[1]), m2);
    *endpoint_of(p, i, 0) = m1->pos;
    *endpoint_of(p, i, 1) = m2->pos;
  }
  p->flags |= kAfPackRefreshed;
  qzsg_SgMatrixDestroy(m1);
  qzsg_SgMatrixDestroy(m2);
}

void AfPackSetColor(void* pack, uint32_t colour) {
  if (!AfPackIsActive(pack)) return;
  auto* p = static_cast<AfPack*>(pack);
  uint8_t c[4];
  std::memcpy(c, &colour, 4);
  // A pack starts with the same white, alpha 254, that its materials get, so setting that colour
  // first changes nothing. Once the flag is set, each update copies the colour to the materials.
  if (std::memcmp(c, p->colour, 4) == 0) return;
  std::memcpy(p->colour, c, 4);
  p->flags |= kAfPackColourSet;
}

// Asks for one draw, which AfPackRunPacks uses up. A pack that should stay visible needs this call
// every frame.
void AfPackMarkDirty(void* pack) {
  if (AfPackIsActive(pack)) static_cast<AfPack*>(pack)->flags |= kAfPackDrawWanted;
}

void AfPackRelease(void* pack) {
  if (!AfPackIsActive(pack)) return;
  auto* p = static_cast<AfPack*>(pack);
  p->flags |= kAfPackReleased;
  // Destroys this pack at once, together with any other pack of the same owner. The handle must
  // not be used afterwards.
  AfPackReleaseByOwner(resource_of(p)->owner);
}

void AfPackReleaseByOwner(GuestAddress owner) {
  for (GuestAddress a = qz_guest_read32(kAfPackFirst); a;) {
    // The link is read first because the pack holding it may be freed on the next line.
    const GuestAddress next = pack_at(a)->next;
    if (resource_of(pack_at(a))->owner == owner) unlink_and_destroy(a);
    a = next;
  }
}

// Advances the streams, takes in a new section and rebuilds the mesh of each trail. At model speed
// 0 the streams, the clock and the sections stop, while the colour and the mesh are still
// refreshed. Any other speed advances by one fixed frame, whatever its size.
void AfPackUpdate(AfPack* p) {
  const AfPackResource* res = resource_of(p);
  const float speed = mdl_at(res->owner)->slots[0].speed;
  const bool moving = speed != 0.0f;  // a NaN counts as moving
  const float step = moving ? qzpc_ee_float(kFrameDurationBits) : 0.0f;
  for (int32_t i = 0; i < res->trailCount; ++i) {
    EffAfterTrail* trail = trail_of(p, i);
    EffAfterCommandState* s = command_of(p, i);
    if (moving) {
      // The stream runs before the push, so an emit switch, a clear or a change to world space
      // already applies to this frame's section.
      effAfterRunCommands(s);
      if (!(p->flags & kAfPackReleased) && (s->flags & kAfCmdEmitting)) {
        if (s->flags & kAfCmdWorldSpace) {
          effAfterQueuePush(trail, endpoint_of(p, i, 0), endpoint_of(p, i, 1));
        } else if (SgMatrix* inverse = qzsg_SgMatrixCreate()) {
          // Without world space the sections are kept relative to the owner, and the draw puts the
          // owner's current matrix back, so the whole trail moves with the model. If no matrix can
          // be made, this frame adds no section.
          qzsg_SgMatrixInvert(inverse, owner_matrix(res->owner));
          SgV3d a, b;
          qzsg_SgV3dTransformPoint(&a, endpoint_of(p, i, 0), inverse);
          qzsg_SgV3dTransformPoint(&b, endpoint_of(p, i, 1), inverse);
          qzsg_SgMatrixDestroy(inverse);
          effAfterQueuePush(trail, &a, &b);
        }
      }
    }
    if (p->flags & kAfPackColourSet) {
      uint8_t* colour = qz_guest_ptr<SgpMaterial>(material_of(p, i))->colour;
      std::memcpy(colour, p->colour, 4);
      // The alpha stops at 254, the value the materials start with: a requested 255 becomes 254.
      if (colour[3] > 254) colour[3] = 254;
    }
    func_001ed0d0(trail, &step);
    const GuestAddress geometry = qz_guest_ptr<SgpAtomic>(atomic_of(p, i))->geometry;
    effAfterRebuildTrailMesh(trail, &geometry);
  }
}

// Note: the draw leaves the console blend and test words at 0x48 and 0x71801 for whatever follows.
void AfPackDraw(AfPack* p) {
  static constexpr uint32_t kSaved[6] = {20, 10, 11, 8, 6, 14};
  uint32_t saved[6];
  for (int i = 0; i < 6; ++i) saved[i] = kwln::get_render_state(kSaved[i]);
  kwln::set_render_states({{9, 2}, {20, 1}, {8, 0}, {6, 1}, {14, 0}, {12, 1}});
  const AfPackResource* res = resource_of(p);
  for (int32_t i = 0; i < res->trailCount; ++i) {
    effMiscGsStateSet(2, 0x48);
    effMiscGsStateSet(3, 0x71801);
    const GuestAddress atomic = atomic_of(p, i);
    void* frame = qz_g2h(qz_guest_ptr<SgpAtomic>(atomic)->frame);
    // The reset keeps the owner's transform from piling up draw after draw. A world-space trail
    // stays at identity, since its points are already in place.
    qzsg_SgFrameSetIdentity(frame);
    if (!(command_of(p, i)->flags & kAfCmdWorldSpace)) qzsg_SgFrameTransform(frame, owner_matrix(res->owner), 0);
    if (const GuestAddress cb = qz_guest_ptr<SgpAtomic>(atomic)->renderCallBack)
      qz_fn_call_target<GuestAddress(GuestAddress)>(cb, qz_fn_sig_parse("ii"))(atomic);
  }
  static constexpr int kRestore[6] = {5, 2, 1, 0, 3, 4};  // 14, 11, 10, 20, 8, 6
  for (int j : kRestore) kwln::set_render_state(kSaved[j], saved[j]);
}

// Has to run before the first pack is made. It loads the shared texture synchronously, so that
// materials can pick it up when bound, and empties the list, which would lose packs already in it.
// A texture that fails to load is stored as 0 and the task is still created.
KwlnTask* AfPackCreateAfterEffectRenderTask() {
  static const char kTexture[] = "effect/z0.tmx";
  HCdvdRequest* request = H_Cdvd_Request(kTexture, 0);
  if (request) H_Cdvd_ReadSync(request);
  void* texture = effReadTexture(kTexture);
  qz_guest_write32(kAfPackTexture, texture ? qz_h2g(texture) : 0);
  if (request) H_Cdvd_Destroy(request);
  qz_guest_write32(kAfPackFirst, 0);
  qz_guest_write32(kAfPackLast, 0);
  KwlnTask* task = kwlnTaskInitEx("after effect render", 4170, 1, 2, AfPackUpdateAfterEffectRenderTask, nullptr, nullptr);
  qz_guest_write32(kAfPackTask, task ? qz_h2g(task) : 0);
  return task;
}

// Three passes over the list: update, reap, draw. Reaping in between means that a pack whose
// streams ended in this frame's update is no longer drawn.
void AfPackRunPacks() {
  for (GuestAddress a = qz_guest_read32(kAfPackFirst); a; a = pack_at(a)->next)
    serve(pack_at(a), kAfPackRefreshed, AfPackUpdate);
  for (GuestAddress a = qz_guest_read32(kAfPackFirst); a;) {
    const GuestAddress next = pack_at(a)->next;
    AfPack* p = pack_at(a);
    bool running = false;
    for (int32_t i = 0; i < trail_count(p) && !running; ++i) running = AfPackHasEntries(command_of(p, i));
    if (!running) unlink_and_destroy(a);
    a = next;
  }
  void* camera = kwlnGetMainCamera();
  // Only a successful begin is matched by an end. The draw pass runs either way and uses up the
  // draw requests.
  const bool begun = camera && qzsg_SgCameraBeginUpdate(camera);
  for (GuestAddress a = qz_guest_read32(kAfPackFirst); a; a = pack_at(a)->next)
    serve(pack_at(a), kAfPackDrawWanted, AfPackDraw);
  if (begun) qzsg_SgCameraEndUpdate(camera);
}

GuestAddress AfPackUpdateAfterEffectRenderTask(KwlnTask*) {
  // With no pack in the list there is nothing to update, reap or draw.
  if (qz_guest_read32(kAfPackFirst)) AfPackRunPacks();
  return 0;
}
