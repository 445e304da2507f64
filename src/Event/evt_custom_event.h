// Custom events: their start from a key, the model lists of an event's file 1, the attaching of
// those models to a unit's hands and the pack units' npc model resources.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct EvtWork;
struct EvtChild;
struct KwlnTask;

constexpr int32_t kEvtCustomKinds = 14;
constexpr int32_t kEvtAttachModels = 10, kEvtPackModels = 5;
constexpr int32_t kEvtAttachModelBase = 30000, kEvtPackModelBase = 31000;

// The npc model number of pack unit n (0 to 7): 910 + n.
int32_t evtCustomEventResId(int32_t n);
// Deletes the pack units' npc model resources (numbers 910 to 917) that exist.
void evtCustomEventReleaseRes();

// Starts the custom event of a key (kind = the mode byte at body +8) as a child of the viewer
// task, ending a running one first; records it and sets the custom-event flag. Always 1.
int32_t evtCustomEventStart(EvtWork* work, EvtChild* key);

// The attach and pack model lists from file 1's model directory (kind 1 and kind 2 entries).
void evtCustomEventLoadAttachModelList(EvtWork* work);
void evtCustomEventLoadPackModelList(EvtWork* work);
// Pack model n's data with its size and model id written; 0 (nothing written) for n outside 0-4.
GuestAddress evtCustomEventGetPackModel(EvtWork* work, int32_t n, uint32_t* size, int32_t* id);

// A unit model's attachment slots 0 to 2 (the model record, host pointer).
int32_t evtCustomEventAttachModel(EvtWork* work, void* model, int32_t slot, int32_t entry, int32_t helper);
void evtCustomEventDetachModel(void* model, int32_t slot);
void evtCustomEventDetachAllModels(void* model);
// Detaches the attachments of every npc model of the scene.
void FUN_0039e7c0();
// The event debug switch (gEvtDebugSwitch, which nothing sets).
int32_t FUN_0039e6f0();

// The two fixed lines of the Semblan-voice kinds: rank 10 and below it.
extern const char sSemblanVoiceFinished[];
extern const char sSemblanVoiceMore[];

// The phone-call task "HanDenwa" (priority 16) over a zeroed work holding the phone resource id.
KwlnTask* evtCustomEventCreateHanDenwaTask(KwlnTask* parent, int32_t resourceId);

// ---- The kinds' tasks (update answers -1 in its last state; destroy frees the work) ----
GuestAddress evtCustomEventUpdateHiruSasoiTask(KwlnTask* task);
void evtCustomEventDestroyHiruSasoiTask(KwlnTask* task);
GuestAddress evtCustomEventUpdateBasho2SasoiTask(KwlnTask* task);
void evtCustomEventDestroyBasho2SasoiTask(KwlnTask* task);
GuestAddress evtCustomEventUpdateParamUdTask(KwlnTask* task);
void evtCustomEventDestroyParamUdTask(KwlnTask* task);
GuestAddress evtCustomEventUpdateHolyHogoTask(KwlnTask* task);
void evtCustomEventDestroyHolyHogoTask(KwlnTask* task);
GuestAddress evtCustomEventUpdateHanDenwaTask(KwlnTask* task);
void evtCustomEventDestroyHanDenwaTask(KwlnTask* task);
GuestAddress evtCustomEventUpdateUwakiHakkakuTask(KwlnTask* task);
void evtCustomEventDestroyUwakiHakkakuTask(KwlnTask* task);
GuestAddress evtCustomEventUpdateMorauPresentTask(KwlnTask* task);
void evtCustomEventDestroyMorauPresentTask(KwlnTask* task);
// The number of gift group 0-3's four gifts that the hero owns, their item ids and entry numbers
// written in slot order into kind 7's work.
int32_t evtCustomCollectGifts(void* work, int32_t group);
GuestAddress evtCustomEventUpdateAgeruPresentTask(KwlnTask* task);
void evtCustomEventDestroyAgeruPresentTask(KwlnTask* task);
GuestAddress evtCustomEventUpdateHidukeMessageTask(KwlnTask* task);
void evtCustomEventDestroyHidukeMessageTask(KwlnTask* task);
GuestAddress evtCustomEventUpdateCardEffectTask(KwlnTask* task);
void evtCustomEventDestroyCardEffectTask(KwlnTask* task);
GuestAddress evtCustomEventUpdateGameOverTask(KwlnTask* task);
void evtCustomEventDestroyGameOverTask(KwlnTask* task);
// Draws kind 10's retry-or-quit choice over its work (nothing while its alpha is 0 or less).
void FUN_0039d1c0(void* work);
GuestAddress evtCustomEventUpdateHaveSbnuTask(KwlnTask* task);
void evtCustomEventDestroyHaveSbnuTask(KwlnTask* task);
GuestAddress evtCustomEventUpdateLvupMesHaveSbnuTask(KwlnTask* task);
void evtCustomEventDestroyLvupMesHaveSbnuTask(KwlnTask* task);
GuestAddress evtCustomEventUpdateSbnukoeTask(KwlnTask* task);
void evtCustomEventDestroySbnukoeTask(KwlnTask* task);
