// Immediate 3D: the module record keeps its pipeline slots and vertex pool in guest memory, but
// no pipeline runs; transforms and primitives go straight to the GL immediate 3D renderer.
#include "sg/sg_im3d.h"

#include <cstring>

#include "platform/gl/renderer_services.h"
#include "platform/guestlib/stubs.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_base.h"
#include "sg/sg_console_sys.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_plugin_statics.h"

namespace {

int32_t open_count = 0;
void clear_open_count() { open_count = 0; }
const bool kCountHookRegistered = (qz_guest_on_init(clear_open_count), true);

// The module record, or null while the module is not open.
SgIm3DModule* module() { return qzsg__sgIm3DGlobals ? qz_guest_ptr<SgIm3DModule>(qzsg__sgIm3DGlobals) : nullptr; }
GuestAddress guest(const void* p) { return p ? qz_h2g(p) : 0; }
void* host(GuestAddress a) { return a ? qz_g2h(a) : nullptr; }

constexpr int32_t kLineList = kSgPrimLineList, kTriList = kSgPrimTriList;
bool type_drawable(int32_t type) { return type >= kLineList && type <= int32_t{kSgPrimTriFan}; }
bool type_has_slot(int32_t type) { return type >= kLineList && type <= int32_t{kSgPrimPointList}; }

// The pool of an open module holding transformed vertices, or null after error 35. (A module that
// is not open has no pool, and reports the same.)
SgIm3DPool* vertices_or_error() {
  SgIm3DModule* m = module();
  if (m && m->pool.elements) return &m->pool;
  sg_error(kSgCorePlugin, kSgErrNoVerticesTransformed);
  return nullptr;
}
void stash(SgIm3DPool* pool, int32_t type, GuestAddress indices, int32_t count) {
  pool->stashPipeline = 0;
  pool->stashPrimType = type;
  pool->stashIndices = indices;
  pool->stashNumIndices = count;
}
// A single triangle or line from the record's scratch index array, which the stash names only
// while it draws.
int32_t render_scratch(int32_t type, const int32_t* indices, int32_t count) {
  SgIm3DPool* pool = vertices_or_error();
  if (!pool) return 0;
  SgIm3DModule* m = module();
  for (int32_t i = 0; i < count; ++i) m->scratchIndices[i] = static_cast<uint16_t>(indices[i]);
  stash(pool, type, qz_h2g(m->scratchIndices), count);
  const int ok = sg_im3d_services().draw(type, m->scratchIndices, count);
  pool->stashIndices = 0;
  pool->stashNumIndices = 0;
  return ok ? 1 : 0;
}

}  // namespace

SgIm3DServices& sg_im3d_services() {
  static SgIm3DServices s{qzgl_im3d_transform, qzgl_im3d_end, qzgl_im3d_draw};
  return s;
}

void* qzsg__sgIm3DOpen(void* instance, int32_t offset, int32_t) {
  const GuestAddress record = qz_h2g(instance) + static_cast<uint32_t>(offset);
  qzsg__sgIm3DGlobals = record;
  ++open_count;
  std::memset(qz_g2h(record), 0, sizeof(SgIm3DModule));
  qzsg_func_00415920(record);
  qzsg_func_00415940(record);
  // The platform's default transform and render pipelines: the steps create nothing, so every
  // slot stays 0 and there is nothing to destroy should one fail.
  if (!func_004f72d0(record) || !func_004f72f0(record)) {
    --open_count;
    return nullptr;
  }
  return instance;
}
QZ_HOSTFN(qzsg__sgIm3DOpen, "ppii");

void* qzsg__sgIm3DClose(void* instance, int32_t, int32_t) {
  qzsg_func_00415920(qzsg__sgIm3DGlobals);
  qzsg_func_00415940(qzsg__sgIm3DGlobals);
  // The platform's defaults were never created: nothing to destroy.
  if (open_count > 0) --open_count;
  return instance;
}
QZ_HOSTFN(qzsg__sgIm3DClose, "ppii");

int32_t sg_im3d_open_count() { return open_count; }

SgIm3DPool* qzsg__sgIm3DGetPool() {
  SgIm3DModule* m = module();
  return m ? &m->pool : nullptr;
}

void* qzsg_SgIm3DTransform(void* vertices, int32_t numVertices, void* matrix, uint32_t flags) {
  // Mended: taken unsigned, a negative count is refused with error 50 like one of 65,537 or more.
  const uint32_t n = static_cast<uint32_t>(numVertices);
  if (n > kSgIm3DMaxVertices) {
    sg_error(kSgCorePlugin, kSgErrTooManyIm3DVertices);
    return nullptr;
  }
  SgIm3DModule* m = module();
  if (!m) return nullptr;
  SgIm3DPool& pool = m->pool;
  pool.numElements = static_cast<uint16_t>(n);  // 65,536 keeps its low 16 bits, as the record holds it
  pool.elements = guest(vertices);
  pool.stride = kSgIm3DVertexStride;
  pool.ltm = guest(matrix);
  pool.flags = flags | kSgIm3DPoolFlags;
  return sg_im3d_services().transform(vertices, numVertices, matrix) ? vertices : nullptr;
}

int32_t qzsg_SgIm3DEnd() {
  SgIm3DModule* m = module();
  if (!m || !m->pool.elements) return 0;
  m->pool = SgIm3DPool{};
  sg_im3d_services().end();
  return 1;
}

int32_t qzsg_SgIm3DRenderIndexedPrimitive(int32_t type, uint16_t* indices, int32_t numIndices) {
  SgIm3DPool* pool = vertices_or_error();
  if (!pool) return 0;
  stash(pool, type, guest(indices), numIndices);
  if (!type_drawable(type)) {
    sg_error(kSgCorePlugin, kSgErrPrimTypeOutOfRange);
    return 0;
  }
  if (type == kLineList) numIndices &= ~1;
  if (type == kTriList) numIndices -= numIndices % 3;
  pool->stashNumIndices = numIndices;
  return sg_im3d_services().draw(type, indices, numIndices) ? 1 : 0;
}

int32_t qzsg_SgIm3DRenderPrimitive(int32_t type) {
  SgIm3DPool* pool = vertices_or_error();
  if (!pool) return 0;
  stash(pool, type, 0, pool->numElements);
  if (!type_drawable(type)) {
    sg_error(kSgCorePlugin, kSgErrPrimTypeOutOfRange);
    return 0;
  }
  return sg_im3d_services().draw(type, nullptr, pool->numElements) ? 1 : 0;
}

int32_t qzsg_SgIm3DRenderTriangle(int32_t index1, int32_t index2, int32_t index3) {
  const int32_t indices[3] = {index1, index2, index3};
  return render_scratch(kTriList, indices, 3);
}

int32_t qzsg_SgIm3DRenderLine(int32_t index1, int32_t index2) {
  const int32_t indices[2] = {index1, index2};
  return render_scratch(kLineList, indices, 2);
}

void* qzsg_SgIm3DGetTransformPipeline() {
  SgIm3DModule* m = module();
  return m ? host(m->currentTransformPipeline) : nullptr;
}

void* qzsg_SgIm3DSetTransformPipeline(void* pipeline) {
  SgIm3DModule* m = module();
  if (!m) return nullptr;
  m->currentTransformPipeline = pipeline ? guest(pipeline) : m->defaultTransformPipeline;
  return host(m->currentTransformPipeline);
}

void* qzsg_SgIm3DGetRenderPipeline(int32_t type) {
  if (!type_has_slot(type)) {
    sg_error(kSgCorePlugin, kSgErrPrimTypeOutOfRange);
    return nullptr;
  }
  SgIm3DModule* m = module();
  return m ? host(m->currentRenderPipelines[type - 1]) : nullptr;
}

void* qzsg_SgIm3DSetRenderPipeline(void* pipeline, int32_t type) {
  if (!type_has_slot(type)) {
    sg_error(kSgCorePlugin, kSgErrPrimTypeOutOfRange);
    return nullptr;
  }
  SgIm3DModule* m = module();
  if (!m) return nullptr;
  GuestAddress& slot = m->currentRenderPipelines[type - 1];
  slot = pipeline ? guest(pipeline) : m->defaultRenderPipelines[type - 1];
  return host(slot);
}

int32_t func_0049c8c0() { return 1; }
QZ_NATIVE(0x49C8C0, func_0049c8c0, "i");
