// Cameras: module, record, setters, update brackets, clear, show and the frustum test.
#include "sg/sg_camera.h"

#include "sg/sg_engine.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_base.h"
#include "sg/sg_float.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_memory.h"
#include "sg/sg_plugin.h"

namespace {

constexpr uint32_t kModuleHint = 0x40005;
constexpr uint32_t kCreateHint = 0x30005;
constexpr uint32_t kCameraType = 4;

SgPluginRegistry* registry() { return qz_guest_ptr<SgPluginRegistry>(kSgCameraRegistry); }
// The module's slot in the engine globals sits at the offset that qzsg__sgCameraOpen stores, so
// this address means nothing until open has written that word.
GuestAddress data_word() { return kSgEngineGlobals + qz_guest_read32(kSgCameraOffsetWord); }
// Gives null while the slot holds 0, as it does after close; create then fails quietly instead of
// allocating.
SgFreeList* free_list() {
  const GuestAddress list = qz_guest_read32(data_word());
  return list ? qz_guest_ptr<SgFreeList>(list) : nullptr;
}
void* frame_of(const SgCamera* c) { return c->frame ? qz_g2h(c->frame) : nullptr; }
// Setters only store values. The frame is told to update its objects so that the view matrix,
// planes and corners get rebuilt later; a camera without a frame skips this step.
void mark(SgCamera* c) {
  if (void* frame = frame_of(c)) sg_camera_services().frameUpdateObjects(frame);
}
// The record holds guest addresses, not host pointers, so the call goes through the binding layer
// with a one-pointer signature. An address of 0 gives null, which callers see as a failed update.
SgCamera* call_camera(GuestAddress fn, SgCamera* c) {
  if (!fn) return nullptr;
  return qz_fn_call_target<SgCamera*(SgCamera*)>(fn, qz_fn_sig_parse("pp"))(c);
}

}  // namespace

// The signature strings here must agree with those qzsg_SgCameraCreate passes to sg_host_fn for
// the same three functions.
QZ_HOSTFN(qzsg_CameraSync, "pp");
QZ_HOSTFN(qzsg_CameraBeginUpdate, "pp");
QZ_HOSTFN(qzsg_CameraEndUpdate, "pp");

namespace {
// The frame module works on typed records; cameras hold their frames as plain pointers.
void* frame_update_objects(void* frame) { return qzsg_SgFrameUpdateObjects(static_cast<SgFrame*>(frame)); }
}  // namespace

// One table built on the first call and returned by reference: an entry replaced through it stays
// replaced for every later camera call.
SgCameraServices& sg_camera_services() {
  static SgCameraServices s{
      frame_update_objects,
      qzsg__sgFrameSyncDirty,
      qzsg__sgObjectHasFrameSetFrame,
      qzsg__sgObjectHasFrameReleaseFrame,
      qzsg_SgRasterShowRaster,
      qzgl_aspect_camera_begin,
      qzgl_aspect_camera_end,
  };
  return s;
}

void* qzsg__sgCameraOpen(void* instance, int32_t offset, int32_t) {
  // Must come first: data_word() below adds this stored offset to the engine globals' base.
  qz_guest_write32(kSgCameraOffsetWord, static_cast<uint32_t>(offset));
  const uint32_t size = registry()->sizeOfStruct;
  // An executable whose camera registry cannot hold the camera record gives no cameras at all.
  if (size < sizeof(SgCamera)) return nullptr;
  // Entries take the registry's size, not sizeof(SgCamera), which leaves room behind the 388-byte
  // record for plug-in data.
  void* list = qzsg_SgFreeListCreateAndPreallocateSpace(
      static_cast<int32_t>(size), static_cast<int32_t>(qz_guest_read32(kSgCameraEntriesPerBlock)), 16,
      static_cast<int32_t>(qz_guest_read32(kSgCameraBlocksAtOnce)), qz_g2h(kSgCameraFreeListRecord), kModuleHint);
  if (!list) return nullptr;
  qz_guest_write32(data_word(), qz_h2g(list));
  // Counted only once the list is in its slot, so a failed open leaves the count alone.
  qz_guest_write32(kSgCameraOpenCount, qz_guest_read32(kSgCameraOpenCount) + 1);
  return instance;
}
QZ_HOSTFN(qzsg__sgCameraOpen, "ppii");

// Clearing the slot after destroying the list stops later creates from using a dead list. The
// count stops at 0 instead of wrapping round.
void* qzsg__sgCameraClose(void* instance, int32_t, int32_t) {
  if (SgFreeList* list = free_list()) qzsg_SgFreeListDestroy(list);
  qz_guest_write32(data_word(), 0);
  const uint32_t n = qz_guest_read32(kSgCameraOpenCount);
  if (n) qz_guest_write32(kSgCameraOpenCount, n - 1);
  return instance;
}
QZ_HOSTFN(qzsg__sgCameraClose, "ppii");

// Only stores the two words. Open reads them when it builds the list, so a list that already
// exists keeps its layout.
void qzsg_SgCameraSetFreeListCreateParams(int32_t entriesPerBlock, int32_t blocks) {
  qz_guest_write32(kSgCameraEntriesPerBlock, static_cast<uint32_t>(entriesPerBlock));
  qz_guest_write32(kSgCameraBlocksAtOnce, static_cast<uint32_t>(blocks));
}

// Sets the defaults, then lets the plug-ins set up their part. Planes, corners and box are not set
// here; they come from qzsg_CameraSync, which needs a frame.
void* qzsg_SgCameraCreate() {
  SgFreeList* list = free_list();
  auto* c = list ? static_cast<SgCamera*>(sg_free_list_entry_alloc(list, kCreateHint)) : nullptr;
  if (!c) return nullptr;
  c->type = kCameraType;
  c->subType = c->flags = c->privateFlags = 0;
  c->frame = 0;
  // Stored as guest-callable addresses because the update brackets call through the record, where
  // another function may take their place.
  c->sync = sg_host_fn(&qzsg_CameraSync, "pp");
  c->beginUpdate = sg_host_fn(&qzsg_CameraBeginUpdate, "pp");
  c->endUpdate = sg_host_fn(&qzsg_CameraEndUpdate, "pp");
  c->viewWindow = {1.0f, 1.0f};
  c->recipViewWindow = {1.0f, 1.0f};
  c->viewOffset = {0.0f, 0.0f};
  // The bit pattern is 0.05 as a float.
  c->nearPlane = sgf::pattern(0x3D4CCCCD);
  c->farPlane = 10.0f;
  c->fogPlane = 5.0f;
  c->frameBuffer = c->zBuffer = 0;
  c->projection = kSgPerspective;
  // Has to follow the clip planes and the projection, since all three feed the z scale and shift.
  qzsg_CameraUpdateZShiftScale(c);
  c->viewMatrix.flags = 0;
  // A camera whose plug-in data cannot be set up is given back rather than half made.
  if (!qzsg__sgPluginRegistryInitObject(registry(), c)) {
    sg_free_list_entry_free(list, c);
    return nullptr;
  }
  return c;
}

// The copy shares the source's frame and names the same frame and z buffers; none of them is
// duplicated. Its sync function remains the one create installed. Plug-in data is copied last,
// when the clone's own fields are complete.
SgCamera* qzsg_SgCameraClone(SgCamera* source) {
  auto* c = static_cast<SgCamera*>(qzsg_SgCameraCreate());
  if (!c) return nullptr;
  sg_camera_services().setFrame(c, frame_of(source));
  c->beginUpdate = source->beginUpdate;
  c->endUpdate = source->endUpdate;
  c->viewWindow = source->viewWindow;
  c->recipViewWindow = source->recipViewWindow;
  c->viewOffset = source->viewOffset;
  c->nearPlane = source->nearPlane;
  c->farPlane = source->farPlane;
  c->fogPlane = source->fogPlane;
  c->frameBuffer = source->frameBuffer;
  c->zBuffer = source->zBuffer;
  c->projection = source->projection;
  qzsg_CameraUpdateZShiftScale(c);
  qzsg__sgPluginRegistryCopyObject(registry(), c, source);
  return c;
}

// Plug-ins are taken down first, while the record and its frame link are still whole, and the
// entry goes back to the list last. The frame and z buffers are not released here.
int qzsg_SgCameraDestroy(void* camera) {
  auto* c = static_cast<SgCamera*>(camera);
  qzsg__sgPluginRegistryDeInitObject(registry(), c);
  sg_camera_services().releaseFrame(c);
  sg_free_list_entry_free(free_list(), c);
  return 1;
}

// Window and reciprocal must change together: the corners use the first, the view matrix the
// second. A window of {0.5, 0.25} stores {2, 4}, so neither side may be 0.
void* qzsg_SgCameraSetViewWindow(void* camera, const float* window) {
  auto* c = static_cast<SgCamera*>(camera);
  c->viewWindow = {window[0], window[1]};
  c->recipViewWindow = {sgf::div(1.0f, window[0]), sgf::div(1.0f, window[1])};
  mark(c);
  return c;
}

SgCamera* qzsg_SgCameraSetViewOffset(SgCamera* c, const SgV2d* offset) {
  c->viewOffset = *offset;
  mark(c);
  return c;
}

// The z scale and shift are refreshed at once because qzsg_CameraSync does not recompute them; the
// far plane setter does the same.
void* qzsg_SgCameraSetNearClipPlane(void* camera, float distance) {
  auto* c = static_cast<SgCamera*>(camera);
  c->nearPlane = distance;
  qzsg_CameraUpdateZShiftScale(c);
  mark(c);
  return c;
}

void* qzsg_SgCameraSetFarClipPlane(void* camera, float distance) {
  auto* c = static_cast<SgCamera*>(camera);
  c->farPlane = distance;
  qzsg_CameraUpdateZShiftScale(c);
  mark(c);
  return c;
}

// Any other value raises an error and leaves the camera as it was. The z terms are redone because
// perspective works on reciprocal distances and parallel on plain ones.
SgCamera* qzsg_SgCameraSetProjection(SgCamera* c, uint32_t projection) {
  if (projection != kSgPerspective && projection != kSgParallel) {
    sg_error(kSgCorePlugin, kSgErrBadParam);
    return nullptr;
  }
  c->projection = projection;
  mark(c);
  qzsg_CameraUpdateZShiftScale(c);
  return c;
}

void* qzsg_SgCameraBeginUpdate(void* camera) {
  auto* c = static_cast<SgCamera*>(camera);
  return call_camera(c->beginUpdate, c);
}
void* qzsg_SgCameraEndUpdate(void* camera) {
  auto* c = static_cast<SgCamera*>(camera);
  return call_camera(c->endUpdate, c);
}

// The aspect hook runs before dirty frames are synced, so a camera it marks is rebuilt before the
// device starts drawing with it.
SgCamera* qzsg_CameraBeginUpdate(SgCamera* c) {
  qz_guest_write32(kSgCurrentCameraWord, qz_h2g(c));
  SgCameraServices& s = sg_camera_services();
  s.aspectBegin(c);
  s.frameSyncDirty();
  if (sg_standard_function(kSgStdCameraBeginUpdate, nullptr, c, 0)) return c;
  // A failed begin takes the aspect change back itself, keeping begin and end paired.
  s.aspectEnd(c);
  return nullptr;
}

// The aspect change ends even if the device call then fails; the current camera word is cleared
// only on success.
SgCamera* qzsg_CameraEndUpdate(SgCamera* c) {
  sg_camera_services().aspectEnd(c);
  if (!sg_standard_function(kSgStdCameraEndUpdate, nullptr, c, 0)) return nullptr;
  qz_guest_write32(kSgCurrentCameraWord, 0);
  return c;
}

void* qzsg_SgCameraClear(void* camera, const void* colour, int32_t mode) {
  return sg_standard_function(kSgStdCameraClear, camera, const_cast<void*>(colour), mode) ? camera : nullptr;
}

// A camera without a frame buffer passes a null raster on, leaving the result to the raster
// service.
void* qzsg_SgCameraShowRaster(void* camera, void* device, uint32_t flags) {
  auto* c = static_cast<SgCamera*>(camera);
  void* raster = c->frameBuffer ? qz_g2h(c->frameBuffer) : nullptr;
  return sg_camera_services().rasterShow(raster, device, flags) ? camera : nullptr;
}

// Returns 0 for outside, 1 for crossing a plane and 2 for fully inside. Plane normals point
// outwards, so with radius 2 a distance of 3 gives 0 at once, -1 gives 1, and -5 leaves 2. A
// sphere just touching from outside counts as crossing. The planes are those of the last sync.
int32_t qzsg_SgCameraFrustumTestSphere(const SgCamera* c, const SgSphere* s) {
  using namespace sgf;
  int32_t result = 2;
  const SgV3d& p = s->centre;
  for (const SgFrustumPlane& plane : c->planes) {
    const SgV3d& n = plane.normal;
    const float d = sub(add(add(p.x * n.x, p.y * n.y), p.z * n.z), plane.distance);
    if (d > s->radius) return 0;
    if (d > neg(s->radius)) result = 1;
  }
  return result;
}

// Open sizes the list entries from this registry, so a plug-in that enlarges the record has to be
// registered before the module opens.
int32_t qzsg_SgCameraRegisterPlugin(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor, GuestAddress copy) {
  return qzsg__sgPluginRegistryAddPlugin(registry(), size, id, ctor, dtor, copy);
}
int32_t qzsg_SgCameraGetPluginOffset(uint32_t id) { return qzsg__sgPluginRegistryGetPluginOffset(registry(), id); }
// Reports success without checking anything.
int32_t qzsg_SgCameraValidatePlugins() { return 1; }
int32_t qzsg_SgCameraRegisterPluginStream(uint32_t id, GuestAddress read, GuestAddress write, GuestAddress size) {
  return qzsg__sgPluginRegistryAddPluginStream(registry(), id, read, write, size);
}
int32_t qzsg_SgCameraSetStreamAlwaysCallBack(uint32_t id, GuestAddress callback) {
  return qzsg__sgPluginRegistryAddPlgnStrmlwysCB(registry(), id, callback);
}

// The raster depth word the game's start-up prints, kept in the engine's data.
int qzsg_func_00410360() { return static_cast<int>(qz_guest_read32(kSgRasterDepthWord)); }
