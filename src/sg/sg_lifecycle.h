// The engine's life from init to term: the global record's words, the core plug-ins attached to
// the engine registry, the drawing-device hand-over through its system function, the device
// queries and the registration of further engine plug-ins.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg.h"
#include "sg/sg_frame.h"
#include "sg/sg_image.h"
#include "sg/sg_plugin.h"

constexpr GuestAddress kSgEngineRegistry = 0x77E630;
constexpr GuestAddress kSgCurrentCameraWord = 0x960070;
constexpr GuestAddress kSgDeviceRecord = 0x960080;       // the 64-byte open-device record
constexpr GuestAddress kSgDeviceZNear = 0x960088;
constexpr GuestAddress kSgDeviceZFar = 0x96008C;
constexpr uint32_t kSgStandardFunctionCount = 29;
constexpr GuestAddress kSgEngineStatusWord = 0x960194;
constexpr GuestAddress kSgEngineMetricsWord = 0x960190;
constexpr uint32_t kSgDeviceRecordSize = 64;

enum SgEngineStatus : uint32_t { kSgEngineIdle = 0, kSgEngineInitialised = 1, kSgEngineOpened = 2, kSgEngineStarted = 3 };
enum SgStandardSlot : uint32_t {
  kSgStdCameraBeginUpdate = 1,
  kSgStdCameraEndUpdate = 10,
  kSgStdCameraClear = 21,
  kSgStdNativeTextureSize = 25,
  kSgStdNativeTextureRead = 26,
  kSgStdNativeTextureWrite = 27,
};
constexpr int32_t kSgErrBadEngineState = static_cast<int32_t>(0x80000001u);
constexpr int32_t kSgErrDeviceFailure = 24;

// A sub-system's info record: its name.
struct SgSubSystemInfo {
  char name[80];
};

int qzsg_SgEngineStop();
int qzsg_SgEngineClose();
int qzsg_SgEngineTerm();
uint32_t qzsg_SgEngineGetVersion();
int32_t qzsg__sgGetNumEngineInstances();
int32_t qzsg_CorePluginAttach();
int32_t qzsg_SgEngineRegisterPlugin(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor);
int32_t qzsg_SgEngineGetPluginOffset(uint32_t id);
int32_t qzsg_SgEngineGetNumSubSystems();
SgSubSystemInfo* qzsg_SgEngineGetSubSystemInfo(SgSubSystemInfo* info, int32_t index);
int32_t qzsg_SgEngineGetCurrentSubSystem();
int qzsg_SgEngineSetSubSystem(int32_t index);
int32_t qzsg_SgEngineGetNumVideoModes();
int32_t qzsg_SgEngineGetTextureMemorySize();
int32_t qzsg_SgEngineGetMaxTextureSize();
int qzsg_SgEngineSetFocus(int32_t focus);
void* qzsg_SgEngineGetMetrics();
// Asks the device behind the open-device record and supplies the engine's defaults.
int32_t qzsg_DeviceSystemRequest(void* device, uint32_t message, void* out, void* inOut, int32_t number);
// A standard function of the table at 0x9600B8: nonzero on success (0 for an empty slot).
int32_t sg_standard_function(uint32_t slot, void* out, void* inOut, int32_t number);

// ---- Core plug-ins of other engine modules (constructors and destructors; the frame and image
// modules' are in sg/sg_frame.h and sg/sg_image.h) ----
void* qzsg__sgRasterOpen(void* instance, int32_t offset, int32_t size);
void* qzsg__sgRasterClose(void* instance, int32_t offset, int32_t size);
void* qzsg__sgTextureOpen(void* instance, int32_t offset, int32_t size);
void* qzsg__sgTextureClose(void* instance, int32_t offset, int32_t size);
void* qzsg__sgRenderPipelineOpen(void* instance, int32_t offset, int32_t size);
void* qzsg__sgRenderPipelineClose(void* instance, int32_t offset, int32_t size);
void* qzsg__sgIm3DOpen(void* instance, int32_t offset, int32_t size);
void* qzsg__sgIm3DClose(void* instance, int32_t offset, int32_t size);
int32_t qzsg__sgPipeAttach();
