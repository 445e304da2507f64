// The shop's load node (node 16): runs the shop type's load schedule, a short list of steps kept
// in static tables of the program image, before the counter opens.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct HCdvdRequest;
struct KwlnTask;
struct SgMatrix;

// One load step.
struct FclShopLoadStep {
  uint16_t kind;  // FclShopLoadStepKind
  int8_t a;       // scene major number or message handle number
  int8_t b;       // scene minor number or message slot 0-2
  GuestAddress name;
};
static_assert(sizeof(FclShopLoadStep) == 8 && offsetof(FclShopLoadStep, name) == 4);
enum FclShopLoadStepKind : uint16_t {
  kFclShopStepStatus = 1,
  kFclShopStepSpritePack = 2,
  kFclShopStepMessage = 3,
  kFclShopStepMessageHandle = 4,
  kFclShopStepScene = 5,
  kFclShopStepBackground = 6,
  kFclShopStepPackage = 7,
};
// One schedule entry per shop type.
struct FclShopLoadSchedule {
  GuestAddress steps;
  int32_t count;
};
static_assert(sizeof(FclShopLoadSchedule) == 8);

// The load node's work area.
struct FclShopLoadWork {
  int32_t result;  // never written: the sequence takes 0
  int32_t type;
  int32_t phase;   // 0 the current step has to be started, 1 it is waited for
  uint8_t unused12[68];
  GuestAddress schedule;
  int32_t step;
};
static_assert(sizeof(FclShopLoadWork) == 88 && offsetof(FclShopLoadWork, schedule) == 80 &&
              offsetof(FclShopLoadWork, step) == 84);

// The schedule entry of a shop type (guest address inside the program image's window).
GuestAddress fclShopLoadSchedule(int32_t type);

// Node kind bodies (descriptor at guest 0x6A6FC0).
int32_t fclShopLoadNodeInit(void* context, void* node);
int32_t fclShopLoadNodeDestroy(int32_t context, void* node, int32_t unused);
// Returns the end-step marker (nmStepDone, as a host pointer of the image window) once done.
void* fclShopLoadNodeUpdate(void* context, void* node);
int32_t fclShopLoadNodeDraw();
// The background step: install the type's layout on the background node's manager, and its wait.
int32_t fclShopInstallBgLayout(int32_t unused);
int32_t fclShopIsBgReady(int32_t unused);


// What the load steps call of the file service, the status preview, the sprite pack, the message
// layer, the scene and the camera (tests put recording doubles here; null restores these).
struct FclShopLoadCalls {
  HCdvdRequest* (*request)(const char* path, int32_t archive);
  int32_t (*isFileLoaded)(HCdvdRequest* request);
  void* (*cacheFind)(const char* path, uint32_t* size);
  KwlnTask* (*statusStart)(KwlnTask* parent, int32_t kind, int16_t fadeIn, int16_t fadeOut);
  int32_t (*statusIsLoaded)(KwlnTask* panel);
  void (*spritePackInit)(GuestAddress desc, int32_t resource);
  int32_t (*spritePackLoadSets)(GuestAddress pack);
  void (*installHandle)(int32_t slot, void* image);
  void (*sceneLoad)(int32_t major, int32_t minor);
  int32_t (*sceneTryLoadFinish)();
  SgMatrix* (*sceneCameraMatrix)();
  float (*sceneCameraFov)();
  void* (*mainCamera)();
  void* (*frameTransform)(void* frame, const SgMatrix* matrix, int32_t combine);
  void (*setFov)(void* camera, float fov);
  void (*fieldResVisible)(int32_t visible, int32_t alsoObjects);
  void (*bgSetLayout)(GuestAddress manager, GuestAddress layout);
  int32_t (*bgReady)(GuestAddress manager);
  GuestAddress (*bgLayout)(int32_t type);
  GuestAddress (*spritePackFiles)(int32_t type);
};
void fclShopUseLoadCalls(const FclShopLoadCalls* calls);
