// Field script commands of the mini-map, the support script's member list and its effect, the
// report messages, the members' saved equipment and the countdown time limit.
#include <cstdio>
#include <iterator>

#include "Event/Fcl/fcl_misc.h"
#include "Event/mt_misc.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/q_cmd.h"
#include "Harlow/Field/q_data.h"
#include "Harlow/Field/q_support.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_fade.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Pennick/w_misc.h"
#include "Pennick/w_time_limit.h"
#include "Script/scrTraceCode.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr const char* kSource = "q_command";
constexpr int32_t kShared = -1;
constexpr int kSharedEquipment = 20;
constexpr int kSavedSlots = 4, kEquipSlots = 4;
constexpr int32_t kZudivor = 9;
constexpr int32_t kTimeUpVoice = 135, kTimeUpVoiceChannel = 3;
constexpr int32_t kFlagTimeUp = 5149;
constexpr int32_t kTimeUpFrames = 90;
constexpr uint32_t kTimeUpScriptPriority = 10;
constexpr int32_t kTimeUpProcedure = 1;

int32_t answer(int32_t v) {
  scrSetIntReturnVal(v);
  return 1;
}
GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }

// The support script's member list: i32 count, then the character ids.
const int32_t* members() { return static_cast<const int32_t*>(scrGetUserData()); }
int32_t member_count() {
  const int32_t* m = members();
  return m && m[0] > 0 ? m[0] : 0;
}
// Mend: the ids the list holds, at most its three, where the console read as many words past the
// count as the count said.
int32_t listed_ids() {
  const int32_t n = member_count();
  constexpr auto kIds = static_cast<int32_t>(std::size(SupportMemberList{}.ids));
  return n < kIds ? n : kIds;
}

// A piece the shared list has no room for: reported to the assertion hook and, as an addition,
// on one line naming the command and the item; false then.
bool to_stock(const DatEquipEntry* piece, const char* command) {
  if (fld_cmd_put_shared_equipment(piece)) return true;
  Q_Assert(kSource, 2);
  std::fprintf(stderr, "qzpc: %s: the shared equipment list is full; item %u finds no place\n", command,
               static_cast<unsigned>(piece->itemId));
  return false;
}

// Character 9's pieces in the counted order: present saved entries by slot, then the equipment
// slots whose entry passes the store's test. Calls `each` with each piece; stops when it says so.
template <class F>
void each_zudivor_piece(F each) {
  for (int s = 0; s < kSavedSlots; ++s)
    if (func_00177a40(kZudivor, s) && !each(func_00177a90(kZudivor, s))) return;
  for (int s = 0; s < kEquipSlots; ++s) {
    const int32_t index = datGetEquipmentIdx(kZudivor, s);
    // Mend: the store keeps four per-entry words; an index outside them (none equipped) fails.
    if (index < 0 || index >= kEquipSlots) continue;
    if (func_00177ca0(kZudivor, index) && !each(func_0016fdb0(kZudivor, index))) return;
  }
}

}  // namespace

bool fld_cmd_put_shared_equipment(const DatEquipEntry* piece) {
  for (int i = 0; i < kSharedEquipment; ++i)
    if (datGetEquipmentId(kShared, i) == 0) {
      datSetEquipmentRecord(kShared, i, piece);
      return true;
    }
  return false;
}

// ---- Mini-map ----

int32_t FUN_001C3DF0() {
  const int32_t visible = scrGetIntPara(0);
  FldState* f = fld_state();
  if (f->smapTask) W_Misc_SetSmapDrawVisible(qz_guest_ptr<KwlnTask>(f->smapTask), visible ? 1 : 0);
  f->smapHold = visible ? 0 : 1;
  return 1;
}
QZ_PATCH(0x7B9BC8, FUN_001C3DF0, "i");

// ---- Support ----

int32_t Q_Cmd_GET_SUPPORT_MEMBER_COUNT() { return answer(member_count()); }
QZ_PATCH(0x7B9C30, Q_Cmd_GET_SUPPORT_MEMBER_COUNT, "i");

int32_t Q_Cmd_GET_SUPPORT_MEMBER_ID() {
  const int32_t n = scrGetIntPara(0);
  return answer(n >= 0 && n < listed_ids() ? members()[1 + n] : 0);
}
QZ_PATCH(0x7B9C38, Q_Cmd_GET_SUPPORT_MEMBER_ID, "i");

int32_t FUN_001C3FE0() {
  const int32_t id = scrGetIntPara(0);
  const int32_t count = listed_ids();
  bool in = false;
  for (int32_t k = 0; k < count && !in; ++k) in = members()[1 + k] == id;
  return answer(in ? 1 : 0);
}
QZ_PATCH(0x7B9C40, FUN_001C3FE0, "i");

int32_t Q_Cmd_PLAY_TRAEST_EFFECT_AND_WAIT() {
  ScrProcessRecord* r = scrGetCurrent();
  if (!r) return 1;
  if (r->userData == 0) {
    r->userData = g(Q_Support_CreateTraestProcTask(nullptr, scrGetIntPara(0)));
    // Mend: a task that could not be made leaves nothing to wait for.
    return r->userData == 0 ? 1 : 0;
  }
  if (kwlnTaskExists(qz_guest_ptr<KwlnTask>(r->userData))) return 0;
  r->userData = 0;
  return 1;
}
QZ_PATCH(0x7B9C90, Q_Cmd_PLAY_TRAEST_EFFECT_AND_WAIT, "i");

// ---- Report messages ----

int32_t Q_Cmd_QUEUE_REPORT_MESSAGE() {
  fclMiscOrStateFlags(1);
  if (const ScrProcessRecord* r = scrGetCurrent()) fclMiscSetBmdSource(r->messages);
  fclMiscQueueRequest(scrGetIntPara(0), scrGetIntPara(1), 0, 0);
  return 1;
}
QZ_PATCH(0x7B9B90, Q_Cmd_QUEUE_REPORT_MESSAGE, "i");

int32_t Q_Cmd_REPORT_MESSAGE_DONE() { return fclMiscHasEntry(scrGetIntPara(0), scrGetIntPara(1)) ? 0 : 1; }
QZ_PATCH(0x7B9C88, Q_Cmd_REPORT_MESSAGE_DONE, "i");

int32_t Q_Cmd_001c3dc0() {
  FUN_003c8f70();
  fclMiscSetDoneFlag();
  return 1;
}
QZ_PATCH(0x7BA1D0, Q_Cmd_001c3dc0, "i");

// ---- Saved equipment ----

int32_t Q_Cmd_HAS_SAVED_EQUIPMENT() { return answer(func_00177a40(scrGetIntPara(0), scrGetIntPara(1)) ? 1 : 0); }
QZ_PATCH(0x7B9D48, Q_Cmd_HAS_SAVED_EQUIPMENT, "i");

// A member or slot out of range has no saved entry: 0.
int32_t func_001c4d90() {
  const DatEquipEntry* e = func_00177a90(scrGetIntPara(0), scrGetIntPara(1));
  return answer(e ? e->rank : 0);
}
QZ_PATCH(0x7B9D50, func_001c4d90, "i");

int32_t func_001c4df0() {
  const DatEquipEntry* e = func_00177a90(scrGetIntPara(0), scrGetIntPara(1));
  return answer(e ? e->itemId : 0);
}
QZ_PATCH(0x7B9D58, func_001c4df0, "i");

int32_t Q_Cmd_MOVE_SAVED_EQUIPMENT_TO_STOCK() {
  const int32_t c = scrGetIntPara(0);
  for (int s = 0; s < kSavedSlots; ++s)
    // Mend: a piece that finds no free entry stays saved rather than being cleared and lost.
    if (func_00177a40(c, s) && to_stock(func_00177a90(c, s), "MOVE_SAVED_EQUIPMENT_TO_STOCK")) func_00177b50(c, s);
  return 1;
}
QZ_PATCH(0x7B9D60, Q_Cmd_MOVE_SAVED_EQUIPMENT_TO_STOCK, "i");

int32_t Q_Cmd_COUNT_ZUDIVOR_EQUIPMENT() {
  int32_t n = 0;
  each_zudivor_piece([&](const DatEquipEntry*) { return ++n, true; });
  return answer(n);
}
QZ_PATCH(0x7BA130, Q_Cmd_COUNT_ZUDIVOR_EQUIPMENT, "i");

int32_t Q_Cmd_GET_ZUDIVOR_EQUIPMENT_ID() {
  int32_t n = scrGetIntPara(0), id = 0;
  each_zudivor_piece([&](const DatEquipEntry* piece) {
    if (n-- != 0) return true;
    id = piece->itemId;
    return false;
  });
  return answer(id);
}
QZ_PATCH(0x7BA138, Q_Cmd_GET_ZUDIVOR_EQUIPMENT_ID, "i");

int32_t Q_Cmd_COPY_ZUDIVOR_EQUIPMENT_TO_STOCK() {
  each_zudivor_piece([](const DatEquipEntry* piece) {
    const DatEquipEntry copy = *piece;
    to_stock(&copy, "COPY_ZUDIVOR_EQUIPMENT_TO_STOCK");
    return true;
  });
  return 1;
}
QZ_PATCH(0x7BA178, Q_Cmd_COPY_ZUDIVOR_EQUIPMENT_TO_STOCK, "i");

// ---- Countdown time limit ----

int32_t func_001c5d30() {
  fld_word<int32_t>(kFldTimeUpFrames) = 0;
  fld_word<int32_t>(kFldTimeUpPending) = 0;
  if (W_TimeLimit_GetSeconds() == 0) {
    mtMiscPlayEventAdx(0, kTimeUpVoice, kTimeUpVoiceChannel);
    fld_word<int32_t>(kFldTimeUpPending) = 1;
  }
  return 1;
}
QZ_PATCH(0x7BA1E8, func_001c5d30, "i");

int32_t func_001c5d80() {
  if (fld_word<int32_t>(kFldTimeUpPending) != 1) return answer(1);
  int32_t& frames = fld_word<int32_t>(kFldTimeUpFrames);
  if (frames < kTimeUpFrames) {
    W_TimeLimit_Stop();
    datSetFlag(kFlagTimeUp, 1);
    ++frames;
    scrSetIntReturnVal(0);
    return 0;
  }
  if (!H_Fade_IsFadeOutDone()) {
    scrSetIntReturnVal(0);
    return 0;
  }
  const GuestAddress image = qz_guest_read32(kFldMainScript);
  scrCreateTaskFromScriptMemory(kTimeUpScriptPriority, image ? qz_g2h(image) : nullptr,
                                qz_guest_read32(kFldMainScriptSize), kTimeUpProcedure);
  return answer(2);
}
QZ_PATCH(0x7BA1F0, func_001c5d80, "i");
