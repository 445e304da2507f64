// The kernel accessors and the main camera.
#include "Kernel/accessors.h"

#include "Kernel/Kwln/kwln_globals.h"
#include "platform/runtime/ee_float.h"

namespace {

// Converts between kernel globals in guest memory and the host pointers callers use, and builds
// and resizes cameras. Stored objects are guest addresses, so the getters translate on reading and
// the camera code translates back when it fills a camera's raster fields. The camera code makes
// its engine calls through sEngine, which kwlnCameraUseEngine can switch; an object made under one
// table is therefore destroyed through whichever table is current by then.
constexpr KwlnCameraEngine kSceneGraph = {
    qzsg_SgCameraCreate,       qzsg_SgCameraDestroy,          qzsg_SgCameraSetViewWindow,
    qzsg_SgFrameCreate,        qzsg_SgFrameDestroy,           qzsg__sgObjectHasFrameSetFrame,
    qzsg__sgObjectHasFrameReleaseFrame, qzsg_SgRasterCreate,  qzsg_SgRasterDestroy,
    qzsg_SgEngineGetCurrentVideoMode,   qzsg_SgEngineGetVideoModeInfo,
};
const KwlnCameraEngine* sEngine = &kSceneGraph;

// The argument is the address of the global, not of the object: the object's address is read from
// it first, and 0 there gives null instead of being translated.
void* object_at(GuestAddress word) {
  const GuestAddress g = kwln::word(word);
  return g ? qz_g2h(g) : nullptr;
}

GuestAddress guest_of(const void* p) { return p ? qz_h2g(p) : 0; }

uint32_t field(const void* record, uint32_t offset) { return qz_guest_read32(qz_h2g(record) + offset); }
void set_field(void* record, uint32_t offset, uint32_t value) { qz_guest_write32(qz_h2g(record) + offset, value); }

// A camera's raster (camera or z) as a host pointer, null when none.
void* camera_raster(void* camera, uint32_t offset) {
  const GuestAddress g = field(camera, offset);
  return g ? qz_g2h(g) : nullptr;
}

void set_rgba(GuestAddress at, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  // Each component keeps its low 8 bits, so 256 is stored as 0.
  uint8_t* c = qz_guest_ptr<uint8_t>(at);
  c[0] = uint8_t(r);
  c[1] = uint8_t(g);
  c[2] = uint8_t(b);
  c[3] = uint8_t(a);
}

// Destroys the camera's raster in the given field (when it has one) and clears the field.
void drop_raster(void* camera, uint32_t offset) {
  if (void* r = camera_raster(camera, offset)) sEngine->raster_destroy(r);
  // With the field at 0, a second call finds no raster to destroy.
  set_field(camera, offset, 0);
}

}  // namespace

void* kwlnGetWorld(int index) {
  if (index < 0 || index >= kKwlnWorldSlots) return nullptr;
  return object_at(kwln::kWorldSlots + 4 * GuestAddress(index));
}
void* kwlnGetAmbientLight() { return object_at(kwln::kAmbientLight); }
void* kwlnGetDirectionalLight() { return object_at(kwln::kDirectionalLight); }
void* kwlnGetSecondaryLight() { return object_at(kwln::kSecondaryLight); }
void* kwlnGetMainCamera() { return object_at(kwln::kMainCamera); }

uint8_t* kwlnGetClearColor() { return qz_guest_ptr<uint8_t>(kwln::kClearColor); }
uint8_t* kwlnGetFieldBaseClearColor() { return qz_guest_ptr<uint8_t>(kwln::kFieldBaseClearColor); }
void kwlnSetClearColor(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { set_rgba(kwln::kClearColor, r, g, b, a); }
void kwlnSetFieldBaseClearColor(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  set_rgba(kwln::kFieldBaseClearColor, r, g, b, a);
}

void* kwlnCameraCreate(int32_t width, int32_t height, int32_t withZRaster) {
  void* camera = sEngine->camera_create();
  if (!camera) return nullptr;
  void* frame = sEngine->frame_create();
  if (frame) sEngine->set_frame(camera, frame);
  void* raster = sEngine->raster_create(width, height, 0, kSgRasterCamera);
  // The field is written even when creation failed (null becomes 0), because the cleanup below
  // finds the rasters through the camera's fields.
  set_field(camera, kSgCameraRaster, guest_of(raster));
  void* zraster = nullptr;
  if (withZRaster) {
    zraster = sEngine->raster_create(width, height, 0, kSgRasterZBuffer);
    set_field(camera, kSgCameraZRaster, guest_of(zraster));
  }
  if (frame && raster && (!withZRaster || zraster)) return camera;

  // The frame is detached before it is destroyed, and the camera goes last because drop_raster
  // still reads its fields.
  if (frame) {
    sEngine->release_frame(camera);
    sEngine->frame_destroy(frame);
  }
  drop_raster(camera, kSgCameraRaster);
  drop_raster(camera, kSgCameraZRaster);
  sEngine->camera_destroy(camera);
  return nullptr;
}

void kwlnCameraResizeView(void* camera, KwlnRect* rect, float viewWindow, float aspect) {
  if (!camera) return;
  int32_t raster_w = 0, raster_h = 0;
  if (void* r = camera_raster(camera, kSgCameraRaster)) {
    raster_w = int32_t(field(r, kSgRasterWidth));
    raster_h = int32_t(field(r, kSgRasterHeight));
  }
  KwlnRect* defaults = qz_guest_ptr<KwlnRect>(kKwlnDefaultCameraSize);
  // Filled from the camera's present raster while either side is 0, then kept; it is the fallback
  // size at the end. The old rasters must still exist here.
  if (defaults->width == 0 || defaults->height == 0) *defaults = {0, 0, raster_w, raster_h};

  SgVideoMode mode = {};
  // A failed query leaves flags at 0, which selects the non-exclusive path.
  if (!sEngine->video_mode_info(&mode, sEngine->current_video_mode())) mode = {};
  const bool exclusive = (mode.flags & 1) != 0;

  if (!rect) {
    rect = qz_guest_ptr<KwlnRect>(kKwlnSpareRect);
    *rect = {0, 0, raster_w, raster_h};
  }
  // This also overwrites a rectangle passed in by the caller.
  if (exclusive) *rect = {0, 0, mode.width, mode.height};
  // Leaving before the drops below lets the camera keep its old rasters when the size is empty.
  if (rect->width <= 0 || rect->height <= 0) return;

  drop_raster(camera, kSgCameraRaster);
  drop_raster(camera, kSgCameraZRaster);
  void* raster = sEngine->raster_create(rect->width, rect->height, 0, kSgRasterCamera);
  void* zraster = sEngine->raster_create(rect->width, rect->height, 0, kSgRasterZBuffer);
  if (raster && zraster) {
    set_field(camera, kSgCameraRaster, guest_of(raster));
    set_field(camera, kSgCameraZRaster, guest_of(zraster));
    float window[2];
    if (exclusive) {
      window[0] = viewWindow * aspect;
      window[1] = viewWindow;
    } else {
      // The shape comes from the size the raster really got, and the caller's rectangle is updated
      // to it.
      rect->width = int32_t(field(raster, kSgRasterWidth));
      rect->height = int32_t(field(raster, kSgRasterHeight));
      const float w = float(rect->width), h = float(rect->height);
      // The longer side gets viewWindow and the other is scaled down: 640x480 with 0.5 gives {0.5,
      // 0.375}, and 480x640 gives {0.375, 0.5}.
      if (rect->height < rect->width) {
        window[0] = viewWindow;
        window[1] = qzpc_ee_div(viewWindow * h, w);
      } else {
        window[0] = qzpc_ee_div(viewWindow * w, h);
        window[1] = viewWindow;
      }
    }
    sEngine->camera_set_view_window(camera, window);
    return;
  }
  // One of the two is missing: both again at the default camera size, view window unchanged.
  if (raster) sEngine->raster_destroy(raster);
  if (zraster) sEngine->raster_destroy(zraster);
  raster = sEngine->raster_create(defaults->width, defaults->height, 0, kSgRasterCamera);
  zraster = sEngine->raster_create(defaults->width, defaults->height, 0, kSgRasterZBuffer);
  // A raster that fails again is stored as 0, so the camera may end up without it.
  set_field(camera, kSgCameraRaster, guest_of(raster));
  set_field(camera, kSgCameraZRaster, guest_of(zraster));
}

// Only the pointer is kept, so a replacement table must outlive its use.
void kwlnCameraUseEngine(const KwlnCameraEngine* engine) { sEngine = engine ? engine : &kSceneGraph; }
