// Shop opening and lifecycle: the open, wait and close script commands, the shop record behind
// the shop context word, the three shop tasks and the release of a shop's resources.
#include "Event/Fcl/fcl_shop.h"

#include <cstdio>

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_combine.h"
#include "Event/mt_misc.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/admini.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_dbprt.h"
#include "Kernel/h_fade.h"
#include "Kernel/h_snd.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Main/g_data_comu.h"
#include "Scene/mt_scene.h"
#include "Script/scrTraceCode.h"
#include "Text/nm_list.h"
#include "Text/nm_sequence.h"
#include "Text/text.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace {

constexpr const char* kShopSource = "src/Event/Fcl/fclShop";
constexpr int32_t kFacilitySequence = 7;
// Event flag 4639 holds flag 5127 set for the length of a visit.
constexpr int32_t kVisitFlagCondition = 4639, kVisitFlag = 5127;
// The money node's work word that holds the amount it shows.
constexpr uint32_t kMoneyShownWord = 8;

void change_seq(int32_t seq, const void* parameters, uint32_t size, int32_t mark) {
  adminiChangeSeq(seq, parameters, size, mark);
}
void play_panel(FclShopContext* shop, int32_t panel, int32_t kind) { fclShopPlayScreenPanel(shop, panel, kind); }
void draw_panel(GuestAddress stream, GuestAddress panel, GuestAddress arg) {
  fclShopDrawScreenPanel(qz_g2h(stream), qz_g2h(panel), qz_g2h(arg));
}
void request_cue(FclShopContext* shop, int32_t cue) { fclShopRequestBgCue(shop, cue); }

const FclShopCalls kProgramCalls = {
    change_seq,
    H_Fade_FadeIn,
    H_Fade_FadeOut,
    H_Fade_SetType,
    H_Fade_IsFadeOutDone,
    H_Snd_PlayBgm,
    MT_Scene_Destroy,
    sdkSndStartStream,
    fclCombineStart,
    fclCombineDestroy,
    fclCombine003d04b0,
    nmMesWindowUpdateCurrentAndRelease,
    nmMesWindowRequestCurrentMessage,
    nmMesWindowCurrentOpenState,
    nmMesWindowReleaseCurrent,
    nmMesWindowOpenCurrent,
    nmMesWindowQueueCurrentChoice,
    nmMesWindowSetCurrentDefaultChoice,
    nmMesWindowGetCurrentChoice,
    FUN_003c83b0,
    nmMesWindowSetCurrentString,
    nmMesWindowSetCurrentValue,
    play_panel,
    draw_panel,
    request_cue,
    fclShopIsBgCueRunning,
    fclShopHasSale,
    FUN_003f0830,
    FUN_0017d610,
    fclShopCheckDelivery,
    fclShopGetChatterMessage,
    fclShopHasLinkRankUp,
    fclShopAddLinkPoints,
    fclShopIsSkillFlagNew,
    fclShopSetSkillFlag,
    fclShopHasExpiredRequest,
    fclShopRemoveExpiredRequests,
    fclShopRequestRequirementMet,
    fclShopRequestConsumeRequirement,
    fclShopRequestGiveReward,
    fclShopCompleteRequest,
    fclShopHasOtherReadyRequest,
    fclShopPrepareHandInMessage,
    fclShopPrepareRewardMessage,
    fclShopGetRequestRewardMoney,
    fclShopGetTierMessage,
    fclShopAdvanceSocialLink,
    fclShopHasCombineMaterial,
    evtCardEffectCreateTask,
    fclShopRootNodeReopen,
};
const FclShopCalls* gCalls = &kProgramCalls;

GuestAddress context_word() { return qz_guest_read32(kFclShopContextWord); }
int32_t open_facility() { return static_cast<int32_t>(qz_guest_read32(kFclOpenFacilityWord)); }
void set_open_facility(int32_t type) { qz_guest_write32(kFclOpenFacilityWord, static_cast<uint32_t>(type)); }
bool is_shop_type(int32_t type) { return type >= 0 && type <= 8 && type != kFclShopCombine; }

FclShopContext* record_of(GuestAddress seq) {
  const GuestAddress extra = nmSeqGetExtra(seq);
  return extra ? qz_guest_ptr<FclShopContext>(extra) : nullptr;
}

void destroy_request(GuestAddress request) { H_Cdvd_Destroy(qz_guest_ptr<HCdvdRequest>(request)); }

GuestAddress guest_fn(const void* fn, const char* sig) { return qz_fn_h2g_sig(fn, sig); }

// The "pp" task bodies' end result: the host place of the end marker, which the kernel's "ip" call
// site gets back as the marker (null keeps the update).
void* task_end() { return qz_g2h(kKwlnTaskEnd); }

// The type the last refused open command was given (its open-facility word holds -1).
int32_t gRefusedType = -1;

// The kernel takes an update body only for its guest address, whatever its result type.
KwlnTaskUpdateFn as_update(void* (*fn)(KwlnTask*)) {
  return reinterpret_cast<KwlnTaskUpdateFn>(reinterpret_cast<void (*)()>(fn));
}

}  // namespace

void fclShopUseCalls(const FclShopCalls* calls) { gCalls = calls ? calls : &kProgramCalls; }
const FclShopCalls& fclShopCalls() { return *gCalls; }

FclShopContext* fclShopRecord() {
  const GuestAddress seq = context_word();
  return seq ? record_of(seq) : nullptr;
}

// ---- Script commands ----

int32_t fclShopScriptOpen() {
  const int32_t type = scrGetIntPara(0);
  set_open_facility(type);
  if (is_shop_type(type))
    fclShopStart(type);
  else if (type == kFclShopCombine)
    gCalls->combine_start();
  else {
    gRefusedType = type;
    set_open_facility(-1);
  }
  return 1;
}

int32_t fclShopScriptWait() {
  if (scrGetCmdTimer() < 4) return 0;
  const int32_t type = open_facility();
  if (is_shop_type(type)) return FUN_003e0920() ? 0 : 1;
  if (type == kFclShopCombine) return gCalls->combine_running() ? 0 : 1;
  // Mend: with no valid facility recorded the command asked to be called again for ever, so the
  // script never went on after an open of a type the shop table does not hold: nothing is open,
  // so the wait is over, and a line names the type.
  std::fprintf(stderr, "qzpc: shop: the wait ends at once: type %d opened no facility\n",
               type == -1 ? gRefusedType : type);
  return 1;
}

int32_t fclShopScriptClose() {
  const int32_t type = open_facility();
  if (is_shop_type(type))
    fclShopDestroy();
  else if (type == kFclShopCombine)
    gCalls->combine_destroy();
  else
    set_open_facility(-1);
  return 1;
}

QZ_NATIVE(0x40D410, fclShopScriptOpen, "i");
QZ_NATIVE(0x40D490, fclShopScriptWait, "i");
QZ_NATIVE(0x40D540, fclShopScriptClose, "i");
// Rows 42, 43 and 44 of the script command table (0x7B92B0 + 8 x row).
QZ_PATCH(0x7B9400, fclShopScriptOpen, "i");
QZ_PATCH(0x7B9408, fclShopScriptWait, "i");
QZ_PATCH(0x7B9410, fclShopScriptClose, "i");

// ---- Opening ----

int32_t fclShopStart(int32_t type) {
  if (fclShopHasOwnRoom(type)) {
    const int32_t parameter = type;
    gCalls->change_seq(kFacilitySequence, &parameter, 4, 0);
  } else {
    fclShopCreateTasks(type);
  }
  return 0;
}

GuestAddress fclShopCreateTasks(int32_t type) {
  fclShopCreateContext(type);
  KwlnTask* shop = kwlnTaskCreate(nullptr, "fclShop", 10, as_update(fclShopUpdateTask), nullptr, nullptr);
  if (FclShopContext* r = fclShopRecord()) r->task = qz_h2g(shop);
  KwlnTask* draw = kwlnTaskCreate(shop, "fclShopDraw", 6326, as_update(fclShopUpdateDrawTask), nullptr, nullptr);
  KwlnTask* draw2 = kwlnTaskCreate(draw, "fclShopDraw2", 4207, as_update(fclShopUpdateDraw2Task), nullptr, nullptr);
  return draw2 ? qz_h2g(draw2) : 0;
}

GuestAddress fclShopCreateContext(int32_t type) {
  if (const GuestAddress existing = context_word()) return existing;
  const GuestAddress seq =
      nmSeqAllocContext(guest_fn(reinterpret_cast<const void*>(fclShopUpdateSequence), "ip"), sizeof(FclShopContext));
  // Mend: a failed allocation (already reported by the list service) leaves no shop open instead
  // of writing through a null record.
  if (!seq) return 0;
  qz_guest_write32(kFclShopContextWord, seq);
  FclShopContext* r = record_of(seq);
  r->type = type;
  r->panelStream = fclPanelStreamCreate(nmSeqGetExtra(seq));
  r->state = 1;
  qzpf_printf("[%s:%d]", 0, "fclShop", 425);
  qzpf_printf("SHOP TYPE%d\n", 0, type);
  H_Dbprt_FmtLog("SHOP TYPE%d\n", type);
  return seq;
}

// ---- Tasks ----

void* fclShopUpdateTask(KwlnTask* task) {
  // Choice: tasks whose shop was closed under them, or that a later opening replaced (the record
  // names the newest "fclShop" task), end with their draw tasks instead of stepping the shop too.
  const FclShopContext* r = fclShopRecord();
  if (!r || (task && r->task && r->task != qz_h2g(task))) return task_end();
  return fclShopUpdateContext() == 1 ? task_end() : nullptr;
}

int32_t fclShopUpdateContext() {
  const GuestAddress seq = context_word();
  if (!seq) return 1;  // no shop: nothing to step or release (the console read through a null record)
  if (nmSeqUpdate(seq) == 0) return 0;
  fclShopReleaseResources(qz_g2h(seq));
  nmSeqDestroyContext(seq);
  qz_guest_write32(kFclShopContextWord, 0);
  return 1;
}

void* fclShopUpdateDrawTask(KwlnTask*) {
  const GuestAddress seq = context_word();
  FclShopContext* r = seq ? record_of(seq) : nullptr;
  if (!r) return nullptr;  // the close command has destroyed the shop; the task ends in its next update
  nmSeqDraw(seq);
  r->flags |= kFclShopFrontPass;
  fclPanelStreamForEach(r->panelStream, gCalls->draw_panel, 0);
  r->flags &= ~kFclShopFrontPass;
  return nullptr;
}

void* fclShopUpdateDraw2Task(KwlnTask*) {
  FclShopContext* r = fclShopRecord();
  if (r && !(r->flags & kFclShopFrontPass)) fclPanelStreamForEach(r->panelStream, gCalls->draw_panel, 0);
  return nullptr;
}

int32_t fclShopDrawContext() {
  nmSeqDraw(context_word());
  return 0;
}

QZ_NATIVE(0x3E0830, fclShopUpdateTask, "pp");
QZ_NATIVE(0x3E0870, fclShopUpdateDrawTask, "pp");
QZ_NATIVE(0x3E08E0, fclShopUpdateDraw2Task, "pp");

// ---- Queries ----

int32_t fclShopIsActive() { return context_word() ? 1 : 0; }
int32_t FUN_003e0920() { return fclShopIsActive(); }
void* fclShopGetContext() {
  const GuestAddress seq = context_word();
  return seq ? qz_g2h(seq) : nullptr;
}

int32_t fclShopGetMode() {
  const FclShopContext* r = fclShopRecord();
  if (!r) {
    Q_Assert(kShopSource, 1186);
    return -1;
  }
  return r->type;
}

int32_t fclShopIsSaleOffered() {
  const FclShopContext* r = fclShopRecord();
  return r && (r->flags & kFclShopSaleOffered) ? 1 : 0;
}

int32_t fclShopTestFlags(uint32_t mask) {
  const FclShopContext* r = fclShopRecord();
  return r && (r->flags & mask) ? 1 : 0;
}

int32_t fclShopGetShownMoney() {
  const FclShopContext* r = fclShopRecord();
  // Mend: with no shop or no money node there is no amount shown; 0 instead of reading through a
  // null link.
  if (!r || !r->moneyNode) return 0;
  const GuestAddress work = nmSeqNodeGetWork(r->moneyNode);
  return work ? static_cast<int32_t>(qz_guest_read32(work + kMoneyShownWord)) : 0;
}

// ---- Release ----

int32_t fclShopReleaseResources(void* context) {
  FclShopContext* r = context ? record_of(qz_h2g(context)) : nullptr;
  if (datGetFlag(kVisitFlagCondition)) datSetFlag(kVisitFlag, 0);
  fclSpritePackDestroy();
  if (!r) return 0;
  if (fclShopHasOwnRoom(r->type)) gCalls->scene_destroy();
  if (r->type == kFclShopElevatorGirl) {
    nmMesWindowReleaseHandle(8);
    nmMesWindowReleaseHandle(9);
  }
  fclDestroyMessage();
  if (r->packageRequest) {
    destroy_request(r->packageRequest);
    r->packageRequest = 0;
  } else {
    for (int i = 0; i < 2; ++i) {
      if (!r->messageSlots[i].request) continue;
      destroy_request(r->messageSlots[i].request);
      r->messageSlots[i] = {};
    }
  }
  if (r->panelStream) {
    fclPanelStreamDestroy(r->panelStream);
    r->panelStream = 0;
  }
  return 0;
}

int32_t fclShopDestroy() {
  if (const GuestAddress seq = context_word()) {
    fclShopReleaseResources(qz_g2h(seq));
    nmSeqDestroyContext(seq);
  }
  qz_guest_write32(kFclShopContextWord, 0);
  return 0;
}

QZ_NATIVE(0x3E0700, fclShopStart, "ii");
QZ_NATIVE(0x3E0780, fclShopCreateTasks, "ii");
QZ_NATIVE(0x3E0920, FUN_003e0920, "i");
QZ_NATIVE(0x3E0940, fclShopGetContext, "p");
QZ_NATIVE(0x3E0950, fclShopCreateContext, "ii");
QZ_NATIVE(0x3E0A10, fclShopReleaseResources, "ip");
QZ_NATIVE(0x3E0B70, fclShopDestroy, "i");
QZ_NATIVE(0x3E0BB0, fclShopIsActive, "i");
QZ_NATIVE(0x3E0BC0, fclShopUpdateContext, "i");
QZ_NATIVE(0x3E6D40, fclShopDrawContext, "i");
QZ_NATIVE(0x3E6D70, fclShopIsSaleOffered, "i");
QZ_NATIVE(0x3E6DC0, fclShopGetMode, "i");
QZ_NATIVE(0x3E6E20, fclShopTestFlags, "ii");
QZ_NATIVE(0x3EED50, fclShopGetShownMoney, "i");
