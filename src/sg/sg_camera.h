// Cameras: the record, its module (a core plug-in with a free list), the setters, the update
// brackets through the device's standard functions, the frustum test and the derived state
// (view matrix, z scale and shift, frustum corners, planes and box) that the sync recomputes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_frame.h"
#include "sg/sg_math.h"

struct SgFrustumPlane {
  SgV3d normal;
  float distance;
  uint8_t closestX, closestY, closestZ, pad;
};
static_assert(sizeof(SgFrustumPlane) == 20);

struct SgCamera {
  uint8_t type, subType, flags, privateFlags;
  GuestAddress frame;
  GuestAddress objectLink[2];
  GuestAddress sync;
  uint32_t projection;
  GuestAddress beginUpdate;
  GuestAddress endUpdate;
  SgMatrix viewMatrix;
  GuestAddress frameBuffer;
  GuestAddress zBuffer;
  SgV2d viewWindow;
  SgV2d recipViewWindow;
  SgV2d viewOffset;
  float nearPlane;
  float farPlane;
  float fogPlane;
  float zScale;
  float zShift;
  SgFrustumPlane planes[6];
  SgBBox frustumBox;
  SgV3d corners[8];
};
static_assert(sizeof(SgCamera) == 388 && offsetof(SgCamera, viewMatrix) == 32 && offsetof(SgCamera, frameBuffer) == 96 &&
              offsetof(SgCamera, viewWindow) == 104 && offsetof(SgCamera, nearPlane) == 128 &&
              offsetof(SgCamera, zScale) == 140 && offsetof(SgCamera, planes) == 148 &&
              offsetof(SgCamera, frustumBox) == 268 && offsetof(SgCamera, corners) == 292);

struct SgSphere {
  SgV3d centre;
  float radius;
};

constexpr uint32_t kSgPerspective = 1, kSgParallel = 2;
constexpr GuestAddress kSgCameraRegistry = 0x77E5E0;
constexpr GuestAddress kSgCameraOffsetWord = 0x7CE920;
constexpr GuestAddress kSgCameraOpenCount = 0x7CE924;
constexpr GuestAddress kSgCameraEntriesPerBlock = 0x7CDD64;
constexpr GuestAddress kSgCameraBlocksAtOnce = 0x7CDD68;
constexpr GuestAddress kSgCameraFreeListRecord = 0x960040;
// Frame record: modelling matrix at 16, world matrix at 80.
constexpr uint32_t kSgFrameLtm = 80;

void* qzsg__sgCameraOpen(void* instance, int32_t offset, int32_t size);
void* qzsg__sgCameraClose(void* instance, int32_t offset, int32_t size);
void qzsg_SgCameraSetFreeListCreateParams(int32_t entriesPerBlock, int32_t blocks);
SgCamera* qzsg_SgCameraClone(SgCamera* camera);
SgCamera* qzsg_SgCameraSetViewOffset(SgCamera* camera, const SgV2d* offset);
SgCamera* qzsg_SgCameraSetProjection(SgCamera* camera, uint32_t projection);
SgCamera* qzsg_CameraBeginUpdate(SgCamera* camera);
SgCamera* qzsg_CameraEndUpdate(SgCamera* camera);
int32_t qzsg_SgCameraFrustumTestSphere(const SgCamera* camera, const SgSphere* sphere);
int32_t qzsg_SgCameraRegisterPlugin(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor, GuestAddress copy);
inline constexpr auto& qzsg_func_003e8410 = qzsg_SgCameraRegisterPlugin;
int32_t qzsg_SgCameraGetPluginOffset(uint32_t id);
int32_t qzsg_SgCameraValidatePlugins();
int32_t qzsg_SgCameraRegisterPluginStream(uint32_t id, GuestAddress read, GuestAddress write, GuestAddress size);
inline constexpr auto& qzsg_func_003e5220 = qzsg_SgCameraRegisterPluginStream;
int32_t qzsg_SgCameraSetStreamAlwaysCallBack(uint32_t id, GuestAddress callback);
// Derived state.
SgCamera* qzsg_CameraSync(SgCamera* camera);
SgCamera* qzsg_CameraBuildPerspViewMatrix(SgCamera* camera);
SgCamera* qzsg_CameraBuildParallelViewMatrix(SgCamera* camera);
SgCamera* qzsg_CameraUpdateZShiftScale(SgCamera* camera);

// ---- What cameras use of the frame module and the renderer (replaceable by tests) ----
struct SgCameraServices {
  void* (*frameUpdateObjects)(void* frame);
  int32_t (*frameSyncDirty)();
  void* (*setFrame)(void* object, void* frame);
  void* (*releaseFrame)(void* object);
  void* (*rasterShow)(void* raster, void* device, uint32_t flags);
  void (*aspectBegin)(void* camera);
  void (*aspectEnd)(void* camera);
};
SgCameraServices& sg_camera_services();

// Subsystem 8 and renderer entries cameras call.
void* qzsg_SgRasterShowRaster(void* raster, void* device, uint32_t flags);
void qzgl_aspect_camera_begin(void* camera);
void qzgl_aspect_camera_end(void* camera);
