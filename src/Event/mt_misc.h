// Event scene runtime: the comic cut-in manager.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// ---- The event effect table: the event's effect files and sixteen effect slots ----
struct EvtEffectEntry {
  int32_t kind;          // 0: the image is in memory
  char name[32];
  GuestAddress image;    // EplFile
  GuestAddress request;  // HCdvdRequest, 0 none
};
static_assert(sizeof(EvtEffectEntry) == 44);
constexpr int32_t kEvtEffectEntries = 8;
constexpr int32_t kEvtEffectSlots = 16;
struct EvtEffectTable {
  int32_t state;  // 0 created, 1 loading, 2 loaded
  int32_t count;
  int32_t current;
  GuestAddress pending;
  EvtEffectEntry entries[kEvtEffectEntries];
  uint16_t slots[kEvtEffectSlots];  // resID of each slot's effect resource, 0 empty
};
static_assert(sizeof(EvtEffectTable) == 400 && offsetof(EvtEffectTable, slots) == 368);

EvtEffectTable* evtEffectTableCreate();
void evtEffectSequenceReset(EvtEffectTable* table);
int32_t evtEffectTableUpdateLoad(EvtEffectTable* table);
void evtEffectTableRelease(EvtEffectTable* table);
void mtMiscSetSlotRes(EvtEffectTable* table, int32_t slot, int32_t entry, int32_t flag);
uint32_t mtMiscGetSlotRes(EvtEffectTable* table, int32_t slot);
void mtMiscClearSlotRes(EvtEffectTable* table, int32_t slot);
void mtMiscClearAllSlotRes(EvtEffectTable* table);
// Deletes the event's three placed npc models (npc model numbers 900 to 902).
void FUN_00397450();

// ---- Comic panels: the manager task "koma_Manager" and its three panel slots ----
struct KomaSlot {
  int32_t state;        // 0 free, 1 loading, 2 ready, 3 shown
  int32_t showRequest;  // 1: show once ready
  GuestAddress player;  // the cut-in player task, 0 none
};
struct KomaManagerWork {
  KomaSlot slots[3];
};
static_assert(sizeof(KomaManagerWork) == 36);
constexpr int32_t kKomaSlots = 3;
enum : int32_t { kKomaFree = 0, kKomaLoading = 1, kKomaReady = 2, kKomaShown = 3 };

KwlnTask* mtMiscCreateKomaManagerTask(KwlnTask* parent);
GuestAddress mtMiscUpdateKomaManagerTask(KwlnTask* task);
void mtMiscDestroyKomaManagerTask(KwlnTask* task);
int32_t mtMiscStartKoma(int32_t slot, int32_t x, int32_t y, int32_t k0, int32_t k1, int32_t k2, int32_t k3);
int32_t mtMiscShowKoma(int32_t slot);
int32_t mtMiscGetKomaState(int32_t slot);
// Ends the panel of a slot.
void mtMiscEndKoma(int32_t slot);
void FUN_00397030(int32_t slot);
void mtMiscDestroyAllKomaSlots();
// What the panels call of the cut-in player and the portrait banks; tests put recorders here.
struct KomaCalls {
  KwlnTask* (*create_player)(KwlnTask* parent, const uint16_t* key);
  void (*set_offset)(KwlnTask* player, float x, float y);
  int32_t (*player_ready)(KwlnTask* player);
  void (*play)(KwlnTask* player);
  void (*end_play)(KwlnTask* player);
  void (*end_portrait_banks)();
};
KomaCalls& koma_calls();
// Script commands: (slot, x, y, k0, k1, k2, k3) starts, shows and waits for a panel; (slot) ends it.
int32_t evtCutinPlayKomaCommand();
int32_t evtCutinEndKomaCommand();

// The arcana card effect task "Card Effect".
KwlnTask* evtCardEffectCreateTask(KwlnTask* parent, int32_t link, int32_t kind, int32_t resourceId);
// Plays event voice `voice` ("SOUND2/EVENT/EVE_%03d.ADX") on a sound channel, voice 0 stops it;
// stops a channel at once (fade 0) or fades it out over `fade` frames. The major is not used.
void mtMiscPlayEventAdx(int32_t major, int32_t voice, int32_t channel);
void mtMiscStopSoundChannel(int32_t channel, int32_t fade);
// 1 when a draw below 100 from the shared effect generator is below `percent`.
int32_t mtMiscRandomPercentBelow(int32_t percent);
// Plays music cue `cue`.
void mtMiscPlayCue(int32_t cue);
// Sound and release hooks with no effect (FUN_003952c0: Event/evt_service.h).
void FUN_003952a0(int32_t major, int32_t cue);
void FUN_003952b0(int32_t major, int32_t cue);
void FUN_00395420();
// Requests the bust-up portrait (character, expression, variant) for a side and marks the work as
// waiting for it; releases a side's portrait.
struct EvtWork;
void FUN_00395430(EvtWork* work, int32_t side, int32_t character, int32_t expression, int32_t variant);
void FUN_003954e0(int32_t side);
// Appends an effect file image in memory to the event effect table.
void mtMiscAppendEntry(EvtEffectTable* table, GuestAddress image);
// The task "FrameVar", whose update does nothing and keeps running.
KwlnTask* mtMiscCreateFrameVarTask(KwlnTask* parent);

// ---- The event draw tasks and the editor's draw requests ----
// "event Draw 3D" and "event Draw 2D", children of the viewer task, whose work they read.
void mtMiscCreateEventDrawTasks(KwlnTask* parent);
GuestAddress mtMiscUpdateEventDraw3DTask(KwlnTask* task);
GuestAddress mtMiscUpdateEventDraw2DTask(KwlnTask* task);
// Requests, each shown by the next draw pass only: a 512-pixel screen square at (x, y); the axes
// of a matrix with a sphere at its position; the axes of the scene's position resources; a
// sphere of a radius standing on a position; a path block with one point highlighted; the
// preview of a curve of four floats (first x, second x, first y, second y).
struct SgMatrix;
struct EvtPathBlock;
void mtMiscRequestDebugQuad(EvtWork* work, int32_t x, int32_t y);
void mtMiscRequestDebugAxes(float size, EvtWork* work, const SgMatrix* matrix);
void FUN_00395910(EvtWork* work);
void FUN_00396270(float radius, EvtWork* work, const float* position);
void mtMiscRequestDebugPath(EvtWork* work, const EvtPathBlock* path, int32_t highlighted);
void mtMiscRequestCurvePreview(EvtWork* work, const float* curve);
// The draws themselves.
void mtMiscDrawDebugQuad(EvtWork* work, const void* camera);
void mtMiscDrawDebugAxes(float size, const SgMatrix* matrix);
void FUN_00386e50();
void mtMiscDrawDebugPath(const EvtPathBlock* path, int32_t highlighted);
void mtMiscDrawCurvePreview(const float* curve);

// What the draws call of the engine and the 2D helpers; tests put recorders here.
struct SgIm2DVertex;
struct EvtDrawCalls {
  void* (*main_camera)();                                        // kwlnGetMainCamera
  void* (*begin_update)(void* camera);                           // qzsg_SgCameraBeginUpdate
  void* (*end_update)(void* camera);                             // qzsg_SgCameraEndUpdate
  void (*set_state)(uint32_t state, uint32_t value);             // the engine's render state
  void (*im2d)(SgIm2DVertex* vertices, int32_t count);           // an immediate 2D polyline
  void (*axes)(const SgMatrix* matrix, float length, int32_t set_states);               // primAxisLine3D
  void (*sphere)(const float* centre, float radius, const uint8_t* rgba, int32_t set_states);  // primSphereLine3D
  void (*line_list)(const float (*points)[3], int32_t count, const uint8_t* rgba);      // immediate 3D lines
  void (*rect)(float depth, const float* position, const float* size, const uint8_t* colour);  // evtDrawRect2D
  void (*line)(float depth, const float* start, const float* end, const uint8_t* colour);      // evtDrawLine2D
  void (*text)(int32_t x, int32_t y, float depth, int32_t colour, const char* text);           // evtMenuDrawText
};
EvtDrawCalls& evt_draw_calls();
