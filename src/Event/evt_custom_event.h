// Custom events: the shared services that the event viewer uses.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct EvtWork;

// The npc model number of pack unit n (0 to 7): 910 + n.
int32_t evtCustomEventResId(int32_t n);
// Deletes the pack units' npc model resources (numbers 910 to 917) that exist.
void evtCustomEventReleaseRes();

struct EvtWork;
struct EvtChild;
// Not built yet (trap bodies in this folder's pending.cpp): a custom event key starts its event;
// a unit model's attachments (slots 0 to 2) are attached and removed.
void evtCustomEventStart(EvtWork* work, EvtChild* key);
int32_t evtCustomEventAttachModel(EvtWork* work, void* model, int32_t slot, int32_t entry, int32_t helper);
void evtCustomEventDetachModel(void* model, int32_t slot);
void evtCustomEventDetachAllModels(void* model);
// ---- Neighbours not built yet (trap bodies in this folder's pending.cpp) ----
// The attach and pack model lists from file 1's embedded model directory.
void evtCustomEventLoadAttachModelList(EvtWork* work);
void evtCustomEventLoadPackModelList(EvtWork* work);
// Pack model n's data with its size and model id; 0 when not registered.
GuestAddress evtCustomEventGetPackModel(EvtWork* work, int32_t n, uint32_t* size, int32_t* id);
