// Atomics: create, destroy, clone, geometry and frame, the interpolated and world bounding
// spheres, the default render callback, instancing and the plug-in registrations.
#include "sg/sg_atomic.h"

#include <cstring>

#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg.h"
#include "sg/sg_base.h"
#include "sg/sg_clump.h"
#include "sg/sg_float.h"
#include "sg/sg_frame.h"
#include "sg/sg_memory.h"
#include "sg/sg_resources.h"
#include "sg/sg_world.h"

namespace {

using namespace sgf;

// Ties a geometry to a frame in records taken from a free list, caches a local and a world
// bounding sphere for each, and draws through a pipeline. Setting a frame or syncing marks the
// world sphere dirty; the two world-sphere getters later refresh the interpolated local sphere
// first, then transform it by the frame's matrix. Instancing runs the record's own render callback
// while a geometry flag is up, to build native data. Create, clone and destroy run the plug-in
// registry over the record, and the wrappers at the end forward to that same registry.
SgFrame* frame_of(const SgpAtomic* a) { return a->frame ? qz_guest_ptr<SgFrame>(a->frame) : nullptr; }
SgpGeometry* geometry_of(const SgpAtomic* a) { return a->geometry ? qz_guest_ptr<SgpGeometry>(a->geometry) : nullptr; }
void mark_bound(SgpAtomic* a) { a->privateFlags |= kSgpAtomicWorldBoundDirty; }

void* get_world(const SgpAtomic* a) { return qzsg_SgpAtomicGetWorld(a); }
// The default is looked up on every call, not cached, so a changed default reaches the next draw.
void* default_pipeline() {
  const GuestAddress p = sg_default_pipeline(kSgDefaultAtomicPipeline);
  return p ? qz_g2h(p) : nullptr;
}

// (x x x + y x y) + z x z of a matrix row, with the console add.
float row_square(const SgV3d& v) { return add(add(v.x * v.x, v.y * v.y), v.z * v.z); }

// The world bounding sphere from the matrix; `root` is the square root the body uses.
void world_sphere(SgpAtomic* a, const SgMatrix* m, float (*root)(float)) {
  qzsg_SgV3dTransformPoint(&a->worldBoundingSphere.centre, &a->boundingSphere.centre, m);
  // The whole mask is compared because a plain non-zero test would accept a matrix with only some
  // of its bits. An orthonormal matrix keeps lengths, so the radius carries over.
  if ((m->flags & kMatrixTypeOrthonormal) == kMatrixTypeOrthonormal) {
    a->worldBoundingSphere.radius = a->boundingSphere.radius;
  } else {
    // The longest row gives the scale, and comparing squares needs just one root. Rows of length
    // 1, 2 and 3 give 1, 4 and 9, so a radius of 2 becomes 6.
    float largest = row_square(m->right);
    const float up = row_square(m->up), at = row_square(m->at);
    if (up > largest) largest = up;
    if (at > largest) largest = at;
    a->worldBoundingSphere.radius = root(largest) * a->boundingSphere.radius;
  }
  a->privateFlags &= static_cast<uint8_t>(~kSgpAtomicWorldBoundDirty);
}

// Returns 1 if the geometry is already native or the render callback builds it; returns 0 without
// a geometry, with a morph target count other than 1, or when the callback returns null.
int instance(SgpAtomic* a, bool nativeList) {
  SgpGeometry* g = geometry_of(a);
  if (!g || g->numMorphTargets != 1) return 0;
  if (g->flags & kSgGeometryNative) return 1;
  // Old instanced data is released before the rebuild; nativeList only selects which release is
  // used.
  if (nativeList) {
    sg_atomic_services().nativeInstanceFree(g);
  } else if (g->resEntry) {
    qzsg_SgResourcesFreeResEntry(qz_guest_ptr<SgResEntry>(g->resEntry));
  }
  // The flag stands only while the callback runs and comes down whether or not the build
  // succeeded.
  g->flags |= kSgGeometryNativeInstance;
  auto* render = qz_fn_call_target<void*(void*)>(a->renderCallBack, qz_fn_sig_parse("pp"));
  const bool built = render(a) != nullptr;
  // Mended: the native flag is set only when the render callback built the instanced data.
  if (built) g->flags |= kSgGeometryNative;
  g->flags &= ~kSgGeometryNativeInstance;
  return built ? 1 : 0;
}

}  // namespace

// The table is shared and returned by reference, so a replaced entry takes effect on the next call
// through it.
SgAtomicServices& sg_atomic_services() {
  static SgAtomicServices s{qzsg_SgxPipelineExecute, default_pipeline, get_world, qzsg_func_003ce2e0};
  return s;
}

SgPluginRegistry* sg_atomic_registry() { return qz_guest_ptr<SgPluginRegistry>(kSgAtomicRegistry); }

// Signature strings give the result first, then the arguments: "pp" is a pointer result with one
// pointer argument.
QZ_HOSTFN(qzsg_AtomicSync, "pp");
QZ_HOSTFN(qzsg_AtomicDefaultRenderCallBack, "pp");

// Returns null when there is no free list or it yields no entry. Plug-in data is initialised last,
// on an otherwise complete record.
SgpAtomic* qzsg_func_003c00e0() {
  SgFreeList* list = sg_atomic_free_list();
  auto* a = list ? static_cast<SgpAtomic*>(sg_free_list_entry_alloc(list, kSgpAtomicHint)) : nullptr;
  if (!a) return nullptr;
  a->type = kSgpAtomicObjectType;
  a->subType = a->flags = a->privateFlags = 0;
  a->frame = 0;
  a->sync = sg_host_fn(&qzsg_AtomicSync, "pp");
  a->resEntry = 0;
  // 5 is the render bit (4) plus bit 0, so a new atomic starts out enabled for drawing.
  a->flags = 5;
  a->privateFlags = 1;
  qzsg__sgObjectHasFrameSetFrame(a, nullptr);
  mark_bound(a);
  a->geometry = 0;
  a->boundingSphere = SgSphere{};
  a->worldBoundingSphere = SgSphere{};
  a->renderCallBack = sg_host_fn(&qzsg_AtomicDefaultRenderCallBack, "pp");
  // Flags 3 sets both the instance and sphere dirty bits, so the first sync or world-sphere
  // request resyncs the local sphere.
  a->interpolator = SgpInterpolator{3, 0, 0, 1.0f, 1.0f, 0.0f};
  a->clump = 0;
  a->inClumpLink[0] = a->inClumpLink[1] = 0;
  a->pipeline = 0;
  a->renderFrame = a->reserved = 0;
  sg_link_init(qz_h2g(a) + offsetof(SgpAtomic, sectorList));
  qzsg__sgPluginRegistryInitObject(sg_atomic_registry(), a);
  return a;
}
QZ_NATIVE(0x491880, qzsg_func_003c00e0, "p");

// Plug-in data is torn down first, while geometry and frame are still attached; the record goes
// back to the free list last, since nothing may touch it afterwards.
int qzsg_func_003c02e0(SgpAtomic* a) {
  qzsg__sgPluginRegistryDeInitObject(sg_atomic_registry(), a);
  if (a->resEntry) qzsg_SgResourcesFreeResEntry(qz_guest_ptr<SgResEntry>(a->resEntry));
  qzsg_func_003c0210(a, nullptr, 0);
  qzsg__sgObjectHasFrameReleaseFrame(a);
  sg_free_list_entry_free(sg_atomic_free_list(), a);
  return 1;
}

// The clone shares the source's geometry instead of copying it, and starts with no frame, clump or
// resource entry of its own.
SgpAtomic* qzsg_SgpAtomicClone(SgpAtomic* s) {
  SgpAtomic* c = qzsg_func_003c00e0();
  if (!c) return nullptr;
  c->type = s->type;
  c->subType = s->subType;
  c->flags = s->flags;
  c->privateFlags = s->privateFlags;
  c->frame = 0;
  qzsg__sgObjectHasFrameSetFrame(c, nullptr);
  mark_bound(c);
  qzsg_func_003c0210(c, geometry_of(s), 0);
  // This must follow the geometry call, which writes morph target 0's sphere; the source's sphere
  // may be an interpolated one.
  c->boundingSphere = s->boundingSphere;
  c->renderCallBack = s->renderCallBack;
  c->pipeline = s->pipeline;
  c->interpolator = s->interpolator;
  qzsg__sgPluginRegistryCopyObject(sg_atomic_registry(), c, s);
  return c;
}

SgpAtomic* qzsg_func_003c0210(SgpAtomic* a, SgpGeometry* geometry, int32_t flags) {
  SgpGeometry* old = geometry_of(a);
  // Setting the same geometry again does nothing, so it does not refresh the sphere either.
  if (geometry == old) return a;
  if (geometry) qzsg_SgpGeometryAddRef(geometry);
  if (old) qzsg_SgpGeometryDestroy(old);
  a->geometry = geometry ? qz_h2g(geometry) : 0;
  // Bit 0 of flags keeps the current bounding sphere and also skips the frame update below.
  if (flags & 1) return a;
  if (geometry) a->boundingSphere = sg_geometry_morph_target(geometry, 0)->boundingSphere;
  if (SgFrame* f = frame_of(a)) {
    if (sg_atomic_services().atomicGetWorld(a)) qzsg_SgFrameUpdateObjects(f);
  }
  return a;
}
QZ_NATIVE(0x4919B0, qzsg_func_003c0210, "pppi");

SgpAtomic* qzsg_SgpAtomicSetFrame(SgpAtomic* a, void* frame) {
  qzsg__sgObjectHasFrameSetFrame(a, frame);
  mark_bound(a);
  return a;
}

// Only the local sphere is brought up to date here; the world sphere waits until a getter asks for
// it.
SgpAtomic* qzsg_AtomicSync(SgpAtomic* a) {
  if (a->interpolator.flags & kSgpInterpolatorSphereDirty) qzsg__sgpAtomicResyncInterpolatedSphere(a);
  mark_bound(a);
  return a;
}

SgpAtomic* qzsg__sgpAtomicResyncInterpolatedSphere(SgpAtomic* a) {
  SgpGeometry* g = geometry_of(a);
  // The dirty bit stays set without a geometry, so the resync is tried again later.
  if (!g) return a;
  const int32_t n = g->numMorphTargets, s = a->interpolator.startMorphTarget, e = a->interpolator.endMorphTarget;
  // Negative indices count as out of range (they take morph target 0).
  const bool inRange = s >= 0 && e >= 0 && s < n && e < n;
  if (inRange && s != e) {
    const SgSphere& from = sg_geometry_morph_target(g, s)->boundingSphere;
    const SgSphere& to = sg_geometry_morph_target(g, e)->boundingSphere;
    // The product is the blend factor: recipTime 0.25 and position 1 give 0.25, so radii 2 and 6
    // blend to 3.
    const float t = a->interpolator.recipTime * a->interpolator.position;
    SgSphere& out = a->boundingSphere;
    out.radius = add(sub(to.radius, from.radius) * t, from.radius);
    out.centre.x = add(sub(to.centre.x, from.centre.x) * t, from.centre.x);
    out.centre.y = add(sub(to.centre.y, from.centre.y) * t, from.centre.y);
    out.centre.z = add(sub(to.centre.z, from.centre.z) * t, from.centre.z);
  } else {
    // Equal indices need no blend and use that target directly.
    a->boundingSphere = sg_geometry_morph_target(g, inRange ? s : 0)->boundingSphere;
  }
  a->interpolator.flags &= ~kSgpInterpolatorSphereDirty;
  mark_bound(a);
  return a;
}

SgSphere* qzsg_SgpAtomicGetWorldBoundingSphere(SgpAtomic* a) {
  if (a->interpolator.flags & kSgpInterpolatorSphereDirty) qzsg__sgpAtomicResyncInterpolatedSphere(a);
  SgFrame* f = frame_of(a);
  // The frame is asked as well as the atomic's own bit, because a frame can be dirty before its
  // atomics are synced.
  if (qzsg_SgFrameDirty(f) || (a->privateFlags & kSgpAtomicWorldBoundDirty))
    world_sphere(a, qzsg_SgFrameGetLTM(f), func_0052c398);
  return &a->worldBoundingSphere;
}

// Works like qzsg_SgpAtomicGetWorldBoundingSphere, but takes the root with qzpc_ee_sqrt and
// accepts an atomic without a frame.
SgSphere* qzsg_func_003bfae0(SgpAtomic* a) {
  if (a->interpolator.flags & kSgpInterpolatorSphereDirty) qzsg__sgpAtomicResyncInterpolatedSphere(a);
  SgFrame* f = frame_of(a);
  if (qzsg_SgFrameDirty(f) || (a->privateFlags & kSgpAtomicWorldBoundDirty)) {
    // Stands in for the missing frame's matrix: its rows are zero, so the largest square is 0 and
    // the world radius becomes 0.
    static const SgMatrix zero{};
    world_sphere(a, f ? qzsg_SgFrameGetLTM(f) : &zero, qzpc_ee_sqrt);
  }
  return &a->worldBoundingSphere;
}
QZ_NATIVE(0x4912B0, qzsg_func_003bfae0, "pp");

// The atomic's own pipeline wins over the default. A null result also tells instance() that
// nothing was built.
SgpAtomic* qzsg_AtomicDefaultRenderCallBack(SgpAtomic* a) {
  SgAtomicServices& s = sg_atomic_services();
  void* pipeline = a->pipeline ? qz_g2h(a->pipeline) : s.defaultPipeline();
  return s.pipelineExecute(pipeline, a, 1) ? a : nullptr;
}

int qzsg_SgpAtomicInstance(SgpAtomic* a) { return instance(a, false); }
int qzsg_func_003c1bd0(SgpAtomic* a) { return instance(a, true); }

// ---- Plug-ins ----

int32_t qzsg_SgpAtomicRegisterPlugin(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor, GuestAddress copy) {
  return qzsg__sgPluginRegistryAddPlugin(sg_atomic_registry(), size, id, ctor, dtor, copy);
}
int32_t qzsg_SgpAtomicRegisterPluginStream(uint32_t id, GuestAddress read, GuestAddress write, GuestAddress size) {
  return qzsg__sgPluginRegistryAddPluginStream(sg_atomic_registry(), id, read, write, size);
}
int32_t qzsg_SgpAtomicSetStreamAlwaysCallBack(uint32_t id, GuestAddress callback) {
  return qzsg__sgPluginRegistryAddPlgnStrmlwysCB(sg_atomic_registry(), id, callback);
}
int32_t qzsg_SgpAtomicSetStreamRightsCallBack(uint32_t id, GuestAddress callback) {
  return qzsg__sgPluginRegistryAddPlgnStrmRightsCB(sg_atomic_registry(), id, callback);
}
int32_t qzsg_func_003c1ab0(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor, GuestAddress copy) {
  return qzsg_SgpAtomicRegisterPlugin(size, id, ctor, dtor, copy);
}
int32_t qzsg_func_003c1b10(uint32_t id, GuestAddress read, GuestAddress write, GuestAddress size) {
  return qzsg_SgpAtomicRegisterPluginStream(id, read, write, size);
}
int32_t qzsg_func_003c1b40(uint32_t id, GuestAddress callback) { return qzsg_SgpAtomicSetStreamAlwaysCallBack(id, callback); }
int32_t qzsg_func_003c1b60(uint32_t id, GuestAddress callback) { return qzsg_SgpAtomicSetStreamRightsCallBack(id, callback); }
int32_t qzsg_SgpAtomicGetPluginOffset(uint32_t id) {
  return qzsg__sgPluginRegistryGetPluginOffset(sg_atomic_registry(), id);
}
int32_t qzsg_func_003c1b80(uint32_t id) { return qzsg_SgpAtomicGetPluginOffset(id); }
// Reports success without looking at the atomic.
int32_t qzsg_SgpAtomicValidatePlugins(const SgpAtomic*) { return 1; }

// Only the two guest words are stored; a free list that already exists is not touched here.
void qzsg_SgpAtomicSetFreeListCreateParams(int32_t entriesPerBlock, int32_t blocks) {
  qz_guest_write32(kSgAtomicEntriesPerBlock, static_cast<uint32_t>(entriesPerBlock));
  qz_guest_write32(kSgAtomicBlocksAtOnce, static_cast<uint32_t>(blocks));
}
