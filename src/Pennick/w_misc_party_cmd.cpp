// The party's collected-item, treasure and move-point script commands.
#include "Pennick/w_misc_party_cmd.h"

#include "Harlow/Field/fld_blocks.h"
#include "Harlow/Field/fld_mover.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Main/dat.h"
#include "Pennick/w_stparts_npc_think.h"
#include "Script/scrTraceCode.h"
#include "platform/runtime/bindings.h"

namespace {

// Script commands that read integer parameters by position, answer through scrSetIntReturnVal
// where they have a result, and return 1 on all paths. A character's collected items lie in two
// stores, equipment entries under owner 0x100 | c and stacks under c itself, and find_item joins
// them into one zero-based list. The count command gives that list's length, and the id, count and
// rank commands look up one position in it. The two clearing commands walk party slots 1 to 3, one
// for the stores and found flags, the other for queued walking through the replaceable sCalls
// table.
const PartyCmdCalls kDefaultCalls = {Q_FldFrame_ClearMovePoints};
const PartyCmdCalls* sCalls = &kDefaultCalls;

bool character_ok(int32_t c) { return c >= kPartyCmdFirstCharacter && c <= kPartyCmdLastCharacter; }
// The OR acts as an addition because c stays below 0x100: character 11 gives 0x10B. Callers check
// character_ok first.
int32_t owner_of(int32_t c) { return kCollectedOwner | c; }
// The value is read as signed 16 bits, so one of 0x8000 or more turns negative and its stack
// counts as empty.
int16_t stack_count(int32_t c, int32_t i) { return static_cast<int16_t>(datGetEquipPairValue(c, i)); }

bool present(const FldUnit* row) { return row && row->genus != 0 && row->sceneRes != 0; }

// Item k of character c's collected list: the counted equipment entries, then the stacks whose
// count is above 0. `stack` is the stack's pair, or -1 for an equipment entry; false past the list.
bool find_item(int32_t c, int32_t k, int32_t* stack) {
  // A position below n is also the equipment entry index that callers pass on, so the numbering
  // relies on entries being packed from 0.
  const int32_t n = datCountEquipments(owner_of(c));
  if (k >= 0 && k < n) {
    *stack = -1;
    return true;
  }
  int32_t index = n;
  // Empty stacks take no position. With n = 2 and only stacks 0 and 3 filled, k = 2 finds stack 0,
  // k = 3 finds stack 3 and k = 4 finds nothing.
  for (int32_t i = 0; i < kCollectedStacks; ++i) {
    if (stack_count(c, i) <= 0) continue;
    if (index++ == k) {
      *stack = i;
      return true;
    }
  }
  return false;
}

// Slots 1 to 3 map to offsets 0, 4 and 8, and just the first byte there is cleared. Slot 0 would
// wrap the unsigned offset.
void clear_found_flag(int32_t slot) { fld_word<uint8_t>(kMemberCollectedItems + 4u * static_cast<uint32_t>(slot - 1)) = 0; }

}  // namespace

// The pointer is kept, not the table's contents, so a table passed here must outlive its use.
void W_Misc_UsePartyCmdCalls(const PartyCmdCalls* calls) { sCalls = calls ? calls : &kDefaultCalls; }

int32_t W_Misc_ScrCmd_COUNT_MEMBER_COLLECTED_ITEMS() {
  const int32_t c = scrGetIntPara(0);
  int32_t n = 0;
  if (character_ok(c)) {
    n = datCountEquipments(owner_of(c));
    // A filled stack adds 1 whatever its count: 2 equipment entries and stacks of 5 and 9 give 4.
    for (int32_t i = 0; i < kCollectedStacks; ++i) n += stack_count(c, i) > 0;
  }
  scrSetIntReturnVal(n);
  return 1;
}
QZ_PATCH(0x7B9D20, W_Misc_ScrCmd_COUNT_MEMBER_COLLECTED_ITEMS, "i");  // 0x7B92B0 + 8 x 334

int32_t W_Misc_ScrCmd_GET_MEMBER_COLLECTED_ITEM_ID() {
  const int32_t c = scrGetIntPara(0), k = scrGetIntPara(1);
  int32_t result = 0, stack = 0;
  if (character_ok(c)) {
    // A position past the list gives -1, while a bad character leaves 0. Equipment ids are widened
    // as unsigned, so none of them can be mistaken for -1.
    if (!find_item(c, k, &stack)) result = -1;
    else if (stack < 0) result = static_cast<uint16_t>(datGetEquipmentId(owner_of(c), k));
    else result = func_00170a40(c, stack);
  }
  scrSetIntReturnVal(result);
  return 1;
}
QZ_PATCH(0x7B9D28, W_Misc_ScrCmd_GET_MEMBER_COLLECTED_ITEM_ID, "i");  // 0x7B92B0 + 8 x 335

int32_t W_Misc_ScrCmd_GET_MEMBER_COLLECTED_ITEM_COUNT() {
  const int32_t c = scrGetIntPara(0), k = scrGetIntPara(1);
  int32_t result = 0, stack = 0;
  if (character_ok(c)) {
    if (!find_item(c, k, &stack)) result = -1;
    else result = stack < 0 ? 1 : stack_count(c, stack);
  }
  scrSetIntReturnVal(result);
  return 1;
}
QZ_PATCH(0x7B9D30, W_Misc_ScrCmd_GET_MEMBER_COLLECTED_ITEM_COUNT, "i");  // 0x7B92B0 + 8 x 336

int32_t W_Misc_ScrCmd_CLEAR_MEMBER_COLLECTED_ITEMS() {
  const int32_t c = scrGetIntPara(0);
  if (!character_ok(c)) {
    // A character outside 1 to 11 drops the three found flags and leaves the item stores alone.
    for (int32_t s = 1; s <= 3; ++s) clear_found_flag(s);
    return 1;
  }
  // One loop can serve both stores because each has 20 places; if the two sizes ever differ, it
  // must be split.
  for (int32_t i = 0; i < kCollectedEntries; ++i) {
    datSetEquipPairId(c, i, 0);
    datSetEquipPairValue(c, i, 0);
    datSetEquipmentId(owner_of(c), i, 0);
  }
  bool matched = false;
  for (int32_t s = 1; s <= 3; ++s) {
    const FldUnit* row = fld_party_row(s);
    // Ids are compared in their low 16 bits, and an absent slot is passed over even if it still
    // holds the character's id.
    if (!present(row) || static_cast<int16_t>(row->charId) != static_cast<int16_t>(c)) continue;
    clear_found_flag(s);
    matched = true;
    if (s == 3) return 1;
  }
  // When no present follower is this character, the flags of all three slots are dropped.
  if (!matched)
    for (int32_t s = 1; s <= 3; ++s) clear_found_flag(s);
  return 1;
}
QZ_PATCH(0x7B9D38, W_Misc_ScrCmd_CLEAR_MEMBER_COLLECTED_ITEMS, "i");  // 0x7B92B0 + 8 x 337

int32_t FUN_00424880() {
  const int32_t c = scrGetIntPara(0), k = scrGetIntPara(1);
  int32_t result = 0, stack = 0;
  // Stacks, positions past the list and bad characters all give 0 here; this command has no -1
  // answer.
  if (character_ok(c) && find_item(c, k, &stack) && stack < 0)
    result = static_cast<uint8_t>(datGetEquipmentRank(owner_of(c), k));
  scrSetIntReturnVal(result);
  return 1;
}
QZ_PATCH(0x7B9D40, FUN_00424880, "i");  // 0x7B92B0 + 8 x 338

int32_t FUN_00424f10() {
  const auto* row = static_cast<const FldUnit*>(scrGetUserData());
  int32_t kind = 0;
  // Mend: a script without its follower's row has no treasure to tell of; it reads 0.
  if (row && row->pickedItem[0] != kUncollectedItem) kind = 2 - (row->pickedItem[1] & 1);
  scrSetIntReturnVal(kind);
  return 1;
}
QZ_PATCH(0x7B9FB8, FUN_00424f10, "i");  // 0x7B92B0 + 8 x 417

int32_t W_Misc_ScrCmd_CLEAR_FOLLOWER_MOVE_POINTS() {
  for (int32_t s = 1; s <= 3; ++s) {
    const FldUnit* row = fld_party_row(s);
    if (!present(row)) continue;
    // Mend: a follower without its think task, unit row or mover has no queued points to clear.
    KwlnTask* think = row->thinkTask ? qz_guest_ptr<KwlnTask>(row->thinkTask) : nullptr;
    const auto* w = think ? static_cast<const NpcThink*>(kwlnTaskGetWorkData(think)) : nullptr;
    // The mover is taken from the row held in the think task's work, not from the party row the
    // loop began with.
    const FldUnit* unit = w && w->row ? qz_guest_ptr<const FldUnit>(w->row) : nullptr;
    if (unit && unit->moverTask) sCalls->clear_move_points(qz_guest_ptr<KwlnTask>(unit->moverTask));
  }
  return 1;
}
QZ_PATCH(0x7BA1E0, W_Misc_ScrCmd_CLEAR_FOLLOWER_MOVE_POINTS, "i");  // 0x7B92B0 + 8 x 486
