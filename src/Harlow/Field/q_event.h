// The field event task ("field event": exploration, talk, the pause menu, game over, the prompt
// icon) with its "draw command" child, and the field's event table with the hit-area queries.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// ---- The event table ----

// One entry of "field/table/h%03d_%03d.bin" (44 bytes, little-endian, no header); entry i belongs
// to the hit area whose resource index is i.
struct FldEventTableEntry {
  int32_t flags[3];  // event flags that must be set, or -1
  uint8_t facing;    // 1: the target point must lie in the hero's view
  uint8_t button;    // non-zero: the prompt shows and cross must be pressed
  uint16_t areaName;
  int16_t procedure;  // of the field's script, or -1 for a transition
  uint16_t major, minor, third;
  int16_t modelId;
  uint16_t animId;
  int32_t sound;       // low 16 bits signed, or -1
  int32_t targetKind;  // 0 to 4
  uint8_t unused36[8];
};
static_assert(sizeof(FldEventTableEntry) == 44 && offsetof(FldEventTableEntry, facing) == 12 &&
              offsetof(FldEventTableEntry, areaName) == 14 && offsetof(FldEventTableEntry, procedure) == 16 &&
              offsetof(FldEventTableEntry, major) == 18 && offsetof(FldEventTableEntry, modelId) == 24 &&
              offsetof(FldEventTableEntry, sound) == 28 && offsetof(FldEventTableEntry, targetKind) == 32);
constexpr uint32_t kFldEventTableEntrySize = sizeof(FldEventTableEntry);

// A file request (guest address), 1 (the table comes from the held field archive) or 0 (no file).
GuestAddress Q_FldEvent_RequestTableData(int32_t major, int32_t minor);
// 1 when done, 0 to be called again.
int32_t Q_FldEvent_InstallTableData(GuestAddress request);
void Q_FldEvent_ReleaseTableData();
// Replaces the installed table by a copy of the file's bytes (count = size / 44).
void Q_FldEvent_InstallTableImage(const void* data, uint32_t size);
// Entry `index` of the installed table; null at or past the count.
const FldEventTableEntry* fld_event_table_entry(int32_t index);
// The target point of an entry from its hit area record (guest address) into out.
void fld_event_target_point(const FldEventTableEntry* entry, GuestAddress hitRecord, float* out);

// The hit area's resource id under the point, or -1; its record's guest address into *hit.
int32_t Q_FldEvent_FindFldHitAt(const float* point, GuestAddress* hit);
int32_t Q_FldEvent_IsUnitNearFldHit(GuestAddress row);
int32_t Q_FldEvent_IsPcNearSceneModel();

// ---- The field event task ----

// The task's work record (288 bytes). Bytes 0, 4, 8, 96 and 100 are read from outside.
struct FldEventWork {
  int32_t state;
  int32_t inputLock;
  int32_t interactionLock;
  uint16_t hitId;
  uint8_t unused14[2];
  int32_t gameOverLatch;
  GuestAddress heroRes;
  GuestAddress animatedModelRes;
  GuestAddress npcRes;
  int32_t npcSavedAnim;
  GuestAddress enemyRow;
  uint8_t battleRequest[52];
  GuestAddress drawCmdTask;
  GuestAddress scriptTask;
  GuestAddress battleTask;
  GuestAddress campTask;
  GuestAddress tableRequest;
  GuestAddress scriptRequest;
  uint8_t unused116[12];
  uint8_t savedCamera[96];
  int32_t prompt;
  int32_t areaName;
  int32_t swingSound;
  int32_t weaponType;
  int32_t equipmentId;
  int32_t swingCameraType;
  int32_t graceTicks;
  int32_t talkCooldown;
  GuestAddress weaponRecord;
  int32_t lungeFrames, returnFrames;
  float lungeStep, returnStep;
  float swingStart[3];
};
static_assert(sizeof(FldEventWork) == 288);
static_assert(offsetof(FldEventWork, state) == 0 && offsetof(FldEventWork, inputLock) == 4 && offsetof(FldEventWork, interactionLock) == 8 &&
              offsetof(FldEventWork, hitId) == 12 && offsetof(FldEventWork, enemyRow) == 36 &&
              offsetof(FldEventWork, drawCmdTask) == 92 && offsetof(FldEventWork, scriptTask) == 96 &&
              offsetof(FldEventWork, battleTask) == 100 && offsetof(FldEventWork, campTask) == 104 &&
              offsetof(FldEventWork, savedCamera) == 128 && offsetof(FldEventWork, prompt) == 224 &&
              offsetof(FldEventWork, graceTicks) == 248 && offsetof(FldEventWork, talkCooldown) == 252 &&
              offsetof(FldEventWork, swingStart) == 276);

// Words of the console executable's data that no program code writes (0 in ordinary play).
constexpr GuestAddress kFldEventInputLockSwitch = 0x7CE20C;
constexpr GuestAddress kFldEventSwingKillSwitch = 0x7CE210;

// One update of one of the task's waiting states: returns `wait`. After 600 updates in one state
// it says so once on stderr; an update that does not wait resets the count.
bool fld_event_waiting(FldEventWork* w, bool wait);

KwlnTask* Q_FldEvent_CreateTasks(KwlnTask* parent);
KwlnTask* Q_FldEvent_CreateDrawCmdTask(KwlnTask* parent);
GuestAddress Q_FldEvent_UpdateFldEventTask(KwlnTask* task);
void Q_FldEvent_DestroyFldEventTask(KwlnTask* task);
GuestAddress Q_FldEvent_UpdateDrawCmdTask(KwlnTask* task);
void Q_FldEvent_DestroyDrawCmdTask(KwlnTask* task);
void Q_FldEvent_SetDrawCmdText(KwlnTask* drawCmd, GuestAddress text);
void Q_FldEvent_SetInteractionLocked(KwlnTask* eventTask, int32_t value);
