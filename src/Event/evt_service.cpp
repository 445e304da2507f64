// The event runtime's shared services (the event support module).
#include "Event/evt_service.h"

#include <cstring>
#include <initializer_list>

#include "Event/evt_light.h"
#include "Graphics/Model/mdl_file.h"
#include "Graphics/Model/mdl_model.h"
#include "Harlow/Field/q_scene.h"
#include "Kernel/process.h"
#include "Scene/mt_scene.h"
#include "Script/scrComuCommand.h"
#include "Script/scrTraceCode.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_memory.h"

namespace {

// Gives the event runtime its shared bookkeeping: zeroed memory counted by category, the running
// event's numbers, and ten flags kept inside the script memory block. Allocation and release both
// adjust gEvtPoolBytes, so a block has to go back with the category it was taken with, and with
// the same size where sizes are summed. The other functions read keys, nodes and resources in
// place, and reach neighbouring modules through the replaceable table of evt_calls.
constexpr const char* kSource = "mt_evtMisc";

// Categories that hold one block at a time: an allocation sets the counter, a release clears it.
bool single_block(uint32_t category) { return category == 0 || category == 4 || category == 5 || category == 6; }

// Single-block categories overwrite the counter and the others add to it: 64 then 32 bytes leave
// 32 in category 4 but 96 in category 7.
void account_allocation(uint32_t category, int32_t size) {
  if (category >= kEvtPoolCategories) return;
  if (single_block(category))
    gEvtPoolBytes[category] = size;
  else
    gEvtPoolBytes[category] += size;
}

int32_t* cut_flags() { return qz_guest_ptr<int32_t>(gScrMemory) + kEvtCutFlagWord; }

bool cut_flag_index(int32_t index) { return index >= 0 && index < kEvtCutFlagCount; }

}  // namespace

// The table is returned by reference, so an entry replaced once stays replaced for all later
// calls.
EvtNeighbourCalls& evt_calls() {
  static EvtNeighbourCalls calls = {evtCutinGetSequenceValue, FUN_003952c0,   FUN_00395200,
                                    mtMiscLerpMotionMatrix,   evtLerpFloatIfEnabled, evtMessageWindowResetTyped};
  return calls;
}

int32_t gEvtPoolBytes[kEvtPoolCategories];
int16_t gEvtMajorNo;
int16_t gEvtMinorNo;

// ---- The event pool ----

void* evtAllocPooled(uint32_t size, uint32_t category) {
  void* block = sg_malloc(size, kSgHintEvent);
  if (!block) {
    Q_Assert(kSource, 86);
    return nullptr;
  }
  std::memset(block, 0, size);
  // Counted only after success: a failed request leaves the counter as it was.
  account_allocation(category, static_cast<int32_t>(size));
  return block;
}

// The size is taken from the caller and subtracted as given; for a single-block category it is
// ignored.
void evtFreePooled(void* block, uint32_t category, int32_t size) {
  sg_free(block);
  if (category >= kEvtPoolCategories || category == kEvtPoolLight) return;
  if (single_block(category))
    gEvtPoolBytes[category] = 0;
  else
    gEvtPoolBytes[category] -= size;
}

void evtPoolBytesAdd(uint32_t category, int32_t size) { account_allocation(category, size); }

// Starts at 1 because the viewer's own work, category 0, is already allocated and counted when its
// start state calls this.
void evtMenuClearSlots() {
  for (uint32_t c = 1; c < kEvtPoolCategories; ++c) gEvtPoolBytes[c] = 0;
}

// Looks only at the summing categories, so it can return 1 while the work or a file block is still
// held.
int32_t evtSlotTableIdle() {
  for (uint32_t c : {1u, 2u, 3u, 7u, 8u, 9u, 10u, 11u, 12u})
    if (gEvtPoolBytes[c] != 0) return 0;
  return 1;
}

// ---- Event numbers ----

int32_t evtGetMajorNo(const EvtWork* work) { return work->majorNo; }
int32_t evtGetMinorNo(const EvtWork* work) { return work->minorNo; }
// The work keeps the full number, the global only its low 16 bits: 70000 is stored there as 4464.
void evtSetMajorNo(EvtWork* work, int32_t value) {
  work->majorNo = value;
  gEvtMajorNo = static_cast<int16_t>(value);
}
void evtSetMinorNo(EvtWork* work, int32_t value) {
  work->minorNo = value;
  gEvtMinorNo = static_cast<int16_t>(value);
}

// ---- Cut flags ----

int32_t evtGetCutFlag(int32_t index) { return cut_flag_index(index) ? cut_flags()[index] : -1; }

void evtSetCutFlag(int32_t index, int32_t value) {
  if (cut_flag_index(index)) cut_flags()[index] = value;
}

int32_t evtGetCutFlagCommand() {
  const int32_t index = scrGetIntPara(0);
  if (cut_flag_index(index)) {
    scrSetIntReturnVal(cut_flags()[index]);
  } else {
    Q_Assert(kSource, 141);
    scrSetIntReturnVal(-1);
  }
  return 1;
}
// Script command 184.
QZ_PATCH(0x7B9870, evtGetCutFlagCommand, "i");  // 0x7B92B0 + 8 x 184

// ---- Values and searches ----

float evtCommandParamF32(int32_t value) { return qzpc_ee_add(static_cast<float>(value), 2.0f); }

// The word at body 8 packs the branch in its top 4 bits and the message in the low 12: 0x3012
// gives branch 3, message 18. Slots 1 to 5 add a sequence offset, read at entry slot - 1, so slot
// 2 with offset 100 makes it 118. Both outputs are written even when 0 is returned.
int32_t evtMessageChildGetValue(EvtWork* work, const EvtChild* key, int32_t* message, int32_t* branch) {
  uint16_t value;
  std::memcpy(&value, key->body + 8, sizeof value);
  *message = value & 0xFFF;
  *branch = value >> 12;
  const uint8_t slot = key->body[13];
  if (slot == 6) return 0;
  if (slot == 0 || slot > 6) return 1;
  uint16_t offset = 0;
  if (evt_calls().sequence_value(work, slot - 1, &offset) != 1 || offset == 0xFFFF) return 0;
  *message += offset;
  return 1;
}

// Relies on keys linked in ascending frame order. A key on the frame itself counts as previous:
// keys at 10, 20 and 30 with a node offset of 5, asked at frame 25, give 20 as previous and 30 as
// next.
void evtNodeFindChildrenAround(const EvtNode* node, int32_t frame, EvtChild** previous, EvtChild** next) {
  *previous = nullptr;
  *next = nullptr;
  if (!node) return;
  EvtChild* after = nullptr;
  for (EvtChild* k = evt_child_at(node->firstKey); k; k = evt_child_at(k->next)) {
    if (k->frame + node->object.frameOffset > frame) {
      after = k;
      break;
    }
  }
  *next = after;
  EvtChild* before = after ? evt_child_at(after->prev) : evt_child_at(node->lastKey);
  // Only the previous key is filtered by its condition; the next one is returned whatever its
  // condition says.
  if (evtNodeKindHasConditionColumn(node->kind))
    while (before && !FUN_00360ed0(reinterpret_cast<uint8_t*>(before))) before = evt_child_at(before->prev);
  *previous = before;
}

// The block is made on first use and its address kept in the key; null means the allocation
// failed.
EvtPathBlock* evtChildEnsurePathBlock(EvtChild* key) {
  if (key->pathBlock) return qz_guest_ptr<EvtPathBlock>(key->pathBlock);
  auto* block = static_cast<EvtPathBlock*>(evtAllocPooled(kEvtPathBlockBytes, kEvtPoolPath));
  key->pathBlock = evt_addr(block);
  return block;
}

int32_t FUN_0038da10(const EvtChild* key) {
  if (key->ownerKind == kEvtKindUnit || key->ownerKind == kEvtKindPackUnit) {
    if (key->body[8] == 1 && key->body[12] == 1) {
      func_005225a8("unit path frameno =%d\n", key->frame);
      return 1;
    }
    return 0;
  }
  if (key->ownerKind == kEvtKindCustom) return key->body[8] == 0 || key->body[8] == 5 ? 1 : 0;
  return 0;
}
QZ_NATIVE(0x38DA10, FUN_0038da10, "ip");

// The resource type sits above the low 10 bits of the id, so 3972 is type 3, number 900. A model
// that decodes to party member 0 is hidden.
void FUN_0038d910(SceneRes* resource) {
  const int type = resource->resID >> 10;
  if (type != kResModelChar && type != kResModelNpc) return;
  const GuestAddress model = res_word(resource, scene_res::kModelCharNpc);
  if (!model) return;
  const MdlModel* m = qz_guest_ptr<MdlModel>(model);
  int32_t member = 0, variant = 0;
  // Party-member NPC ids (60000 and up) are 16-bit unsigned numbers in the model record.
  if (mdlFileDecodePcModelId(m->type, static_cast<uint16_t>(m->id), &member, &variant) == 1 && member == 0)
    SceneDraw_SetResVisible(resource->resID, 0);
}
QZ_NATIVE(0x38D910, FUN_0038d910, "vp");

void FUN_0038d720(EvtWork* work) {
  // The list has room for a fixed number of entries; a larger count is not walked past it.
  const int32_t count = work->releaseCount < kEvtReleaseListCapacity ? work->releaseCount : kEvtReleaseListCapacity;
  for (int32_t i = 0; i < count; ++i) evt_calls().release_hook(work->releaseList[i][0], work->releaseList[i][1]);
  // With the count cleared, a second release does not run the same hooks again.
  work->releaseCount = 0;
}
QZ_NATIVE(0x38D720, FUN_0038d720, "vp");
