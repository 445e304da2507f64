// Model loading and readiness, creation, copies and destruction.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct HCdvdRequest;

// Load-stream states.
constexpr uint8_t kMdlLoadWaitFile = 0, kMdlLoadWaitBefore = 1, kMdlLoadParse = 2, kMdlLoadWaitRequests = 3,
                  kMdlLoadClose = 4, kMdlLoadFinished = 5;
// Mend: a load whose file request failed ends here: the model reads as ready with no clump.
constexpr uint8_t kMdlLoadFailed = 6;
// Creation flags.
constexpr uint32_t kMdlCreateSync = 0x1;

int32_t mdlStreamRead(GuestAddress model);
int32_t mdlStreamAdvance(GuestAddress model);
int32_t mdlStreamPollRequests(GuestAddress model);
void mdlStreamDestroy(GuestAddress model);
void mdlStreamInit(GuestAddress model);
void mdlStreamRequestCdvd(GuestAddress model, const char* path);
void mdlStreamSetRmdFileMemory(GuestAddress model, const uint32_t* block);
void mdl00319900(GuestAddress model, uint32_t pack);
void func_00316970(GuestAddress model);

GuestAddress mdlCreateAndResolvePath(uint16_t type, int16_t id, uint32_t flags);
GuestAddress mdlCreateFromPath(uint16_t type, int16_t id, const char* path, uint32_t flags);
GuestAddress mdlCreateFromRmdMemory(uint16_t type, int16_t id, GuestAddress image, uint32_t size, uint32_t flags);
GuestAddress mdlCreateFromArchive(uint16_t type, int16_t id, HCdvdRequest* request, uint32_t flags);
GuestAddress mdlClone(GuestAddress source);
// Drops a file request whose image models were made from (an archive, a model packet's file):
// at once when no model's load and no request an ended load left with the worker reads inside
// its image, otherwise once the last of them is done.
void mdlReleaseFileOnceUnread(HCdvdRequest* request);
void mdlCopy(GuestAddress source, GuestAddress destination);
// (mdlDestroy is declared in mdl.h.)
