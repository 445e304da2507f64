// Event scene runtime: the comic cut-in manager.
#pragma once
#include <cstdint>

struct KwlnTask;

KwlnTask* mtMiscCreateKomaManagerTask(KwlnTask* parent);

// The arcana card effect task "Card Effect".
KwlnTask* evtCardEffectCreateTask(KwlnTask* parent, int32_t a, int32_t b, int32_t priority);
// The phone-call custom event task "HanDenwa".
KwlnTask* evtCustomEventCreateHanDenwaTask(KwlnTask* parent, int32_t value);
// Plays an event voice clip on an event sound channel; stops a channel.
void mtMiscPlayEventAdx(int32_t zero, int32_t clip, int32_t channel);
void mtMiscStopSoundChannel(int32_t channel, int32_t zero);

// The event scene file reader and the event viewer as the field root drives them.
struct FldEventPlace;
KwlnTask* evtCreateReaderTask(KwlnTask* parent, int32_t eventId, int32_t minor, int32_t variant, int32_t fromHdd);
int32_t evtIsReaderReady(KwlnTask* reader);
int32_t evtReadPlaceRecord(KwlnTask* reader, FldEventPlace* out);
KwlnTask* evtCreateViewerTask(KwlnTask* parent, KwlnTask* reader);
int32_t evtGetKeyFreeStart(KwlnTask* reader);
int32_t func_003982d0(int32_t eventId);  // the event is in the social-link event table
// Ends the current comic panel.
void mtMiscEndKoma(int32_t zero);
