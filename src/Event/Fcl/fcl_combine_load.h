// The fusion facility's load node: a fixed six-step load program (archive, sprite pack, status
// preview, message file, background layout, growth table) run one step after another before the
// greeting.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct HCdvdRequest;
struct KwlnTask;

// The load node's work area.
struct FclCombineLoadWork {
  int32_t result;  // never written: the sequence takes 0
  int32_t phase;   // 0 the current step is not started, 1 its completion is awaited
  int32_t step;    // 0 to 5
};
static_assert(sizeof(FclCombineLoadWork) == 12);

// Start action and completion test of the background-layout step.
int32_t fclCombine003d5420();
int32_t fclCombine003d54a0();
// Entry `kind` of the facility sprite-pack descriptions.
void* FUN_003efed0(int32_t kind);

// What the load steps call of the file service, the status preview, the data store and the
// scene (tests put recording doubles here; null restores the system's own).
struct FclCombineLoadCalls {
  HCdvdRequest* (*request)(const char* path, int32_t archive);
  int32_t (*isFileLoaded)(HCdvdRequest* request);
  void* (*cacheFind)(const char* path, uint32_t* size);
  KwlnTask* (*statusStart)(KwlnTask* parent, int32_t kind, int16_t fadeIn, int16_t fadeOut);
  int32_t (*statusIsLoaded)(KwlnTask* panel);
  uint32_t (*scenarioMode)();
  void (*sceneLoad)(int32_t major, int32_t minor);
  int32_t (*sceneTryLoadFinish)();
  GuestAddress (*spritePackRow)(int32_t type);  // the shops' sprite-pack descriptions
  GuestAddress (*bgLayoutRow)(int32_t type);    // the shops' background layouts
};
void fclCombineUseLoadCalls(const FclCombineLoadCalls* calls);
