// The event runtime's shared services: the accounted event pool, the running event's numbers, the
// ten cut flags, the value helpers of message keys and speed fields, the keys around a frame, the
// path block of a key and two helpers of scene binding.
#pragma once
#include <cstdint>

#include "Event/evt_work.h"

struct SceneRes;

// ---- The event pool ----
// Categories 0..12; each has a signed byte counter. 0, 4, 5 and 6 hold one block at a time.
enum : uint32_t {
  kEvtPoolWork = 0,
  kEvtPoolScene = 1,
  kEvtPoolCustom = 2,
  kEvtPoolFile1 = 4,
  kEvtPoolFile2 = 5,
  kEvtPoolFile3 = 6,
  kEvtPoolNode = 7,
  kEvtPoolChild = 8,
  kEvtPoolLight = 9,
  kEvtPoolPath = 10,
  kEvtPoolEffect = 11,
  kEvtPoolEditor = 12,
};
constexpr uint32_t kEvtPoolCategories = 13;
// The counters (13 signed words, in the program's data).
extern int32_t gEvtPoolBytes[kEvtPoolCategories];
// The global 16-bit copies of the numbers of the event last set.
extern int16_t gEvtMajorNo;
extern int16_t gEvtMinorNo;

void* evtAllocPooled(uint32_t size, uint32_t category);
void evtFreePooled(void* block, uint32_t category, int32_t size);
void evtPoolBytesAdd(uint32_t category, int32_t size);
void evtMenuClearSlots();
int32_t evtSlotTableIdle();

// ---- Event numbers ----
int32_t evtGetMajorNo(const EvtWork* work);
int32_t evtGetMinorNo(const EvtWork* work);
void evtSetMajorNo(EvtWork* work, int32_t value);
void evtSetMinorNo(EvtWork* work, int32_t value);

// ---- Cut flags: words 200..209 of the script memory block ----
constexpr int32_t kEvtCutFlagCount = 10;
constexpr int32_t kEvtCutFlagWord = 200;
int32_t evtGetCutFlag(int32_t index);
void evtSetCutFlag(int32_t index, int32_t value);
// Script command 184: (flag index) -> the flag as the integer return value; completes at once.
int32_t evtGetCutFlagCommand();

// ---- Values and searches ----
float evtCommandParamF32(int32_t value);
int32_t evtMessageChildGetValue(EvtWork* work, const EvtChild* key, int32_t* message, int32_t* branch);
void evtNodeFindChildrenAround(const EvtNode* node, int32_t frame, EvtChild** previous, EvtChild** next);
EvtPathBlock* evtChildEnsurePathBlock(EvtChild* key);
int32_t FUN_0038da10(const EvtChild* key);
void FUN_0038d910(SceneRes* resource);
void FUN_0038d720(EvtWork* work);

// Message-number offset n of the current entry of the event's cut-in sequence table.
int32_t evtCutinGetSequenceValue(EvtWork* work, int32_t n, uint16_t* out);

// ---- Neighbours not built yet (trap bodies in this folder's pending.cpp) ----
// The sound release hook of one release-list entry.
void FUN_003952c0(int32_t a, int32_t b);

// What the event services call of modules not built yet; tests put recorders here. The defaults
// are the functions above and those of evt_light.h and evt_work.h.
struct EvtNeighbourCalls {
  int32_t (*sequence_value)(EvtWork* work, int32_t n, uint16_t* out);
  void (*release_hook)(int32_t a, int32_t b);
  int32_t (*random_below)(int32_t n);
  void (*lerp_block)(int32_t enabled, float t, const void* from, const void* to, void* out);
  float (*lerp_float)(int32_t kind, float t, float from, float to);
  void (*message_reset)(uint32_t* window);
};
EvtNeighbourCalls& evt_calls();
