// The battle panel facade: the resident images of "battle/panel/bs_init.bin", the work block and
// the two panel tasks, and the operations the battle core and the battle actions call. Beyond the
// flags word and a few stored parameters it owns no logic: it forwards to the sub-panels.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "Battle/btl_core_calls.h"
#include "Battle/btl_work.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/process.h"
#include "Main/Battle/Cmd/bp_cmd.h"
#include "Main/Battle/Panel/baus_main.h"
#include "Main/Battle/Panel/bp_root_internal.h"
#include "Main/Battle/Panel/bp_semblan.h"
#include "Main/Battle/Panel/bp_tex.h"
#include "Main/Battle/Panel/bs_root.h"
#include "Main/OpEd/bp_select.h"
#include "Main/Social/bi_main.h"
#include "Main/dat.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_memory.h"

namespace {

// Passed to Q_Assert as the origin of the assertions raised here.
constexpr const char* kSource = "bp_root";
constexpr uint32_t kBasePriority = 10;
constexpr uint32_t kDrawPriority = 4207;
// The battle work's flags: the battle's end is reached, and the turn loop is running.
constexpr uint32_t kBtlDecided = 0x80;
constexpr uint32_t kBtlTurnLoop = 0x800;

// Goes through memcpy because the work block is a plain byte array; reading it through a cast
// pointer would break the aliasing and alignment rules.
uint32_t rd32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void wr32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

uint8_t* work_of(const KwlnTask* task) { return task ? static_cast<uint8_t*>(kwlnTaskGetWorkData(task)) : nullptr; }

// The facade flags word of the running panels, through the panel task's work data.
struct Flags {
  // Points at the start of the work block, not at the flags word; null when no panel task runs.
  // The other members read through it without a test, so a caller checks the bool conversion
  // first.
  uint8_t* w;
  explicit operator bool() const { return w != nullptr; }
  uint32_t get() const { return rd32(w + bp_root::kFlags); }
  // True when at least one of the given bits is set, so a mask of two flags asks for either of
  // them, not for both.
  bool has(uint32_t bits) const { return (get() & bits) != 0; }
  void set(uint32_t bits) const { wr32(w + bp_root::kFlags, get() | bits); }
  // Clears several flags at once when given a combined mask and leaves the other bits as they
  // were.
  void clear(uint32_t bits) const { wr32(w + bp_root::kFlags, get() & ~bits); }
};
// Looks the block up anew at each call, so a Flags value should not be kept across the destruction
// of the panels.
Flags flags() { return Flags{bp_root_work()}; }

// The battle's end is reached outside the turn loop: the panels stand still.
bool battle_halted() {
  // With flags 0x80 the panels halt; with 0x880 the turn loop still runs and they go on. With no
  // battle work the answer is false, so the panels keep running outside a battle.
  const BtlWork* b = btlWork();
  return b && (b->flags & kBtlDecided) && !(b->flags & kBtlTurnLoop);
}

void assert_hook() { Q_Assert(kSource, 0); }

// The entries are matched to the fields of BpRootCalls by position, so their order must follow the
// declaration of that struct.
constexpr BpRootCalls kDefaultCalls = {bcmIsCommandDecided,    bcmLockCommandInput,   func_00207f70,
                                       func_00207fc0,          bcmGetSelectedCommand, bcmGetSelectedSkillId,
                                       bcmGetSelectedItemId,   bcmGetSelectedSemblanId, bcmIsCommandInputReady,
                                       bpRes0021bab0,          bpmIsActive,           baiMainIsActive,
                                       bpeIsActive};
// Never null: bp_root_use_calls puts the default table back when given null, which lets c()
// dereference it untested.
const BpRootCalls* sCalls = &kDefaultCalls;
const BpRootCalls& c() { return *sCalls; }

}  // namespace

const BpRootCalls& bp_root_default_calls() { return kDefaultCalls; }
// Keeps the pointer and makes no copy, so the table passed in must live until another one is set.
void bp_root_use_calls(const BpRootCalls* calls) { sCalls = calls ? calls : &kDefaultCalls; }

// ---- Resident images ----

void bs_root_build_resident(HCdvdRequest* request) {
  // Starts at null with zero sizes, so the test below can tell which members were not found. Each
  // image is then made on its own, and one missing member does not stop the other two.
  void* members[3] = {};
  uint32_t sizes[3] = {};
  for (int i = 0; i < 3; ++i) members[i] = H_Cdvd_ArchiveGetFile(request, i, &sizes[i]);
  // Departure: an archive with fewer than three members says so; the missing images stay 0.
  if (!members[0] || !members[1] || !members[2])
    std::fprintf(stderr, "jqpc: battle panel: %s has fewer than three members; the missing images are not made\n",
                 kBsRootFile);
  void* r0 = members[0] ? bp_tex_create_tmx_raster(members[0], sizes[0]) : nullptr;
  void* r1 = members[1] ? bp_tex_create_tmx_raster(members[1], sizes[1]) : nullptr;
  BpTexSet* set = members[2] ? bp_tex_build_set(members[2], sizes[2]) : nullptr;
  // A failed or missing image is stored as guest address 0, which the getters below turn back into
  // null.
  qz_guest_write32(kBsRootRaster0, r0 ? qz_h2g(r0) : 0);
  qz_guest_write32(kBsRootRaster1, r1 ? qz_h2g(r1) : 0);
  qz_guest_write32(kBsRootRushSet, set ? qz_h2g(set) : 0);
}

void bsRootInit() {
  // Cleared before the request, so that both failure paths leave the getters answering null and
  // not an address from an earlier run.
  for (GuestAddress a : {kBsRootRaster0, kBsRootRaster1, kBsRootRushSet}) qz_guest_write32(a, 0);
  // The archive option counts the members, which the member reads walk. (The file lies in a
  // battle folder, which the service's existence check does not look into: a missing file shows
  // as a request that fails.)
  HCdvdRequest* r = H_Cdvd_Request(kBsRootFile, 1);
  if (!r) {
    std::fprintf(stderr, "jqpc: battle panel: %s could not be requested; no resident panel images are made\n",
                 kBsRootFile);
    return;
  }
  // The state is tested only after this wait; before it the request may still be under way.
  H_Cdvd_ReadSync(r);
  // Departure: a disc without the file (or no disc) is said once and leaves the images 0, as the
  // other start-up loaders do; the console waited for the file for ever.
  if (r->state != kCdvdDone)
    std::fprintf(stderr, "jqpc: battle panel: %s could not be read; no resident panel images are made\n", kBsRootFile);
  else
    bs_root_build_resident(r);
  // Comes after the images are built, because the member pointers are obtained from this request.
  // It also runs when the read failed, so the request is released on both paths.
  H_Cdvd_Destroy(r);
}
QZ_HOSTFN(bsRootInit, "v");

void* bsRootGetRaster(int32_t index) {
  // Mend: an index other than 0 and 1 gives no raster (the console read the word beside them).
  if (index != 0 && index != 1) return nullptr;
  // The guard above leaves 0 and 1, so the index can serve directly as the condition: 0 picks
  // kBsRootRaster0 and 1 picks kBsRootRaster1.
  const GuestAddress r = qz_guest_read32(index ? kBsRootRaster1 : kBsRootRaster0);
  return r ? qz_g2h(r) : nullptr;
}
// The signature string gives the return type first and then the arguments: here a pointer returned
// and one integer taken. It has to be changed together with the function's parameters.
QZ_HOSTFN(bsRootGetRaster, "pi");

BpTexSet* bsRootGetRushRaster() {
  const GuestAddress s = qz_guest_read32(kBsRootRushSet);
  return s ? qz_guest_ptr<BpTexSet>(s) : nullptr;
}
QZ_HOSTFN(bsRootGetRushRaster, "p");

// ---- The panel tasks ----

uint8_t* bp_root_work() {
  // The single way to the work block for operations that are not handed a task. The word is 0
  // before bpRootCreateTasks and after bpRootDestroy, and the null that follows from it is what
  // makes the operations do nothing.
  const GuestAddress t = qz_guest_read32(kBpRootTask);
  return t ? work_of(qz_guest_ptr<KwlnTask>(t)) : nullptr;
}

// Allocates one block that holds the facade's own words and the records of the sub-panels, creates
// the update task that owns it, hangs the draw task under that one, and then initialises the
// sub-panels on their parts of the block. Gives null when the block or the update task cannot be
// made.
KwlnTask* bpRootCreateTasks(KwlnTask* parent) {
  auto* w = static_cast<uint8_t*>(sg_malloc(kBpRootWorkSize, kBpRootAllocHint));
  if (!w) return nullptr;  // Mend: no memory, no panels (the console wrote through the null block)
  // Clears the first eight bytes only; the rest of the block is not zeroed here, so a new field
  // beyond them needs its own initial value.
  std::memset(w, 0, 8);
  KwlnTask* task = kwlnTaskCreateWithAutoPriority(parent, kBasePriority, "battle panel", bpRootUpdateBattlePanelTask,
                                                  bpRootDestroyTask, w);
  if (!task) {  // Mend: no task to own the block
    sg_free(w);
    return nullptr;
  }
  // Shares the block with the update task but gets no destroy callback, so the block is freed
  // once, through the parent's callback.
  KwlnTask* draw = kwlnTaskInitEx("battle panel draw", kDrawPriority, 1, 2, bpRootUpdateBattlePanelDrawTask, nullptr, w);
  // A draw task that could not be made is stored as 0; the panels then still update but are not
  // drawn.
  wr32(w + bp_root::kDrawTask, draw ? qz_h2g(draw) : 0);
  if (draw) kwlnTaskAddChild(task, draw);
  // Published before the sub-panels are initialised, so a lookup through bp_root_work made during
  // their set-up already finds the block.
  qz_guest_write32(kBpRootTask, qz_h2g(task));

  bausInit(w + bp_root::kBaus);
  bcmInit(w + bp_root::kBcm);
  bppMainInit(w + bp_root::kBpp);
  bsaMain0020fe20(w + bp_root::kBsa);
  bseInit(w + bp_root::kBse);
  bpResInit(w + bp_root::kBpRes);
  biMainInit(w + bp_root::kBi);
  bpcInit(w + bp_root::kBpc);
  bpmInit(w + bp_root::kBpm);
  bpeInit(w + bp_root::kBpe);
  basInit(w + bp_root::kBas);
  FUN_0024c100(w + bp_root::kBai);
  bpTutInit(w + bp_root::kBpTut);
  bpTutaInit(w + bp_root::kBpTuta);
  bpoInit(w + bp_root::kBpo);
  bpdInit(w + bp_root::kBpd);
  bpDialogInit(w + bp_root::kDialog);
  bpRushInit(w + bp_root::kRush);
  bpSemblanInit(w + bp_root::kSemblan);
  bpSelectInit(w + bp_root::kSelect);

  // Kept after all the inits above, since from here on the calls work with panels that have been
  // set up.
  bppMainEnable();
  FUN_0025cf20();  // the rush overlay's quads from the resident texture set
  return task;
}
QZ_HOSTFN(bpRootCreateTasks, "pp");

// Runs one frame of logic. Two gates split it: while the panel archive loads, and while the battle
// is halted, only the updates above the gate run. Below them come the sub-panels, with the
// facade's flags brought up to date between them.
GuestAddress bpRootUpdateBattlePanelTask(KwlnTask* task) {
  uint8_t* w = work_of(task);
  if (!w) return 0;
  const Flags f{w};
  // These three updates stand above both gates, so they go on during loading and after the
  // battle's end.
  bpResUpdate();
  baiMainUpdate();
  bpRushUpdate();
  if (f.has(kBpResourcesLoading)) {
    if (c().archive_loading()) return 0;  // the panel archive is still loading
    // Runs once per load, on the first frame that finds the archive ready; clearing the flag next
    // keeps it from running again.
    bpd00253410();
    f.clear(kBpResourcesLoading);
  }
  if (battle_halted()) return 0;
  bsaMainUpdate(w + bp_root::kBsa);
  bpTutUpdate();
  bpTutaUpdate();
  if (f.has(kBpInputOpen)) {
    bcmUpdate();
    // Latches the decision: the first decided frame locks the input and sets kBpDecided, and later
    // frames skip the lock. The latch opens again through bpRootEndCommandInput or bpRoot001fdec0.
    if (c().is_decided() && !f.has(kBpDecided)) {
      c().lock();
      f.set(kBpDecided);
    }
  }
  bppMainUpdate();
  // The flag is set when the banner is started and dropped here once the banner reports itself
  // inactive; the banner's own update ran earlier in this frame.
  if (f.has(kBpBannerRunning) && !c().banner_active()) f.clear(kBpBannerRunning);
  bpoUpdate();
  bpeUpdate();
  // Tested after bpeUpdate, so an offer that ends in this frame is reported as gone in the same
  // frame.
  if (f.has(kBpOfferShowing) && !c().offer_active()) f.clear(kBpOfferShowing);
  func_00248620();
  bpcUpdate();
  bpDialogUpdate();
  bpSemblanUpdate();
  bpSelectUpdate();
  // Brings back what hide_selector_behind_strip hid, once the strip is no longer active. This
  // needs target selection to be open still.
  if (f.has(kBpTargetOpen) && f.has(kBpSelectorHidden) && !c().strip_active()) {
    bpcClearFlag80();
    f.clear(kBpSelectorHidden);
  }
  return 0;
}
QZ_HOSTFN(bpRootUpdateBattlePanelTask, "ip");

// Draws in the order of the calls, so moving one changes what lies over what. The halt test is the
// same as in the update task, so a halted battle draws no panels at all.
GuestAddress bpRootUpdateBattlePanelDrawTask(KwlnTask* task) {
  uint8_t* w = work_of(task);
  if (!w || battle_halted()) return 0;
  const Flags f{w};
  bsaMainDraw(w + bp_root::kBsa);
  bpdUpdate();
  func_00209540();
  biMainUpdate();
  baiMainDraw();
  func_002095a0();
  bpdDraw();
  if (f.has(kBpInputOpen)) bcmDraw();
  bppMainDraw();
  if (!f.has(kBpSuspendedInMenu)) func_00243150();
  biMainDraw();
  bpmDraw();
  bpoDraw();
  bpDialogDraw();
  bpRushDraw();
  bpSelectDraw();
  return 0;
}
QZ_HOSTFN(bpRootUpdateBattlePanelDrawTask, "ip");

// Takes the task being destroyed, or null to mean the registered one. The shutdown calls run even
// when no work block is found; only the two steps that need the block are skipped.
void bpRootDestroy(KwlnTask* task) {
  uint8_t* w = task ? work_of(task) : bp_root_work();
  // Destroying the panels while their archive is still loading is a breach of the expected order
  // and raises the assertion.
  if (w && Flags{w}.has(kBpResourcesLoading)) assert_hook();
  bpSemblanShutdown();
  bpRushShutdown();
  bpDialogShutdown();
  bpdShutdown();
  bpoShutdown();
  bpmShutdown();
  bpTutShutdown();
  bseShutdown();
  basShutdown();
  bpeShutdown();
  bpcShutdown();
  biMainShutdown();
  bausShutdown();
  bcmDestroy();
  bppMainShutdown();
  if (w) bsaMainReleaseVoiceResource(w + bp_root::kBsa);
  bpResShutdown();
  bpSelectShutdown();
  // Unregistered before the block is freed, so that a later bp_root_work gives null and not a
  // freed address.
  qz_guest_write32(kBpRootTask, 0);
  if (w) sg_free(w);
}
QZ_HOSTFN(bpRootDestroy, "vp");

void bpRootDestroyTask(KwlnTask* task) { bpRootDestroy(task); }
QZ_HOSTFN(bpRootDestroyTask, "vp");

// ---- Command input and result ----
// Mend (every operation below): with no panel task the operation does nothing and gives 0; the
// console converted the null task's work.

void bpRootBeginCommandInput() {
  // The flag is set after the menu has begun its input; from then on the update task runs the menu
  // and the draw task shows it.
  const Flags f = flags();
  if (!f) return;
  bcmBeginCommandInput();
  f.set(kBpInputOpen);
}
QZ_HOSTFN(bpRootBeginCommandInput, "v");

void bpRootEndCommandInput() {
  const Flags f = flags();
  if (!f) return;
  bcmEndCommandInput();
  // Drops the decision together with the open state, so the next command input does not start out
  // as already decided.
  f.clear(kBpInputOpen | kBpDecided);
}
QZ_HOSTFN(bpRootEndCommandInput, "v");

// Answers nonzero as soon as a command can be fetched with bpRootGetCommandResult. Asking while no
// input is open raises the assertion and gives 0.
int32_t bpRootHasCommandResult() {
  const Flags f = flags();
  if (!f) return 0;
  if (!f.has(kBpInputOpen)) {
    assert_hook();
    return 0;
  }
  // A pending selection or analysis counts as a result without a menu decision; both at once with
  // a decision are not expected.
  if (f.has(kBpSelectionPending) || f.has(kBpAnalyzePending)) {
    if (f.has(kBpDecided)) assert_hook();
    return 1;
  }
  // Gives the flag bit itself, not 1, so callers should test for nonzero and not compare with 1.
  return static_cast<int32_t>(f.get() & kBpDecided);
}
QZ_HOSTFN(bpRootHasCommandResult, "i");

// Fills the result from the first source that applies: pending analysis, pending selection, the
// rush toggle, the wait decision, and last the menu's selected command. Only the fields belonging
// to the chosen kind are written, so the caller should clear the record beforehand.
void bpRootGetCommandResult(BtlCommandResult* r) {
  uint8_t* w = bp_root_work();
  if (!w || !r) return;
  const Flags f{w};
  if (!f.has(kBpInputOpen)) assert_hook();
  r->subKind = 0;
  if (f.has(kBpAnalyzePending)) {
    r->kind = kBtlCmdAnalyze;
    r->unitId = rd32(w + bp_root::kAnalyzeUnit);
    return;
  }
  if (f.has(kBpSelectionPending)) {
    r->kind = kBtlCmdSelection;
    // Kind 0 becomes subKind 1 with skill 0, and kind 1 becomes subKind 2 with skill 324. Another
    // stored kind raises the assertion and leaves subKind 0.
    switch (rd32(w + bp_root::kSelectionKind)) {
      case 0:
        r->subKind = 1;
        r->skillId = 0;
        break;
      case 1:
        r->subKind = 2;
        r->skillId = 324;
        break;
      default: assert_hook(); break;
    }
    return;
  }
  if (c().rush_decision()) {
    r->kind = kBtlCmdRushToggle;
    return;
  }
  if (c().wait_decision()) {
    r->kind = kBtlCmdWait;
    return;
  }
  switch (c().selected_command()) {
    case 0: r->kind = kBtlCmdAttack; break;
    case 1:
      r->kind = kBtlCmdSkill;
      // The ids are cut to 16 bits to fit the fields of the result.
      r->skillId = static_cast<uint16_t>(c().selected_skill());
      break;
    case 2:
      r->kind = kBtlCmdItem;
      r->itemId = static_cast<uint16_t>(c().selected_item());
      break;
    case 4:
      r->kind = kBtlCmdSemblan;
      r->semblanId = static_cast<uint16_t>(c().selected_semblan());
      break;
    case 5: r->kind = kBtlCmdEscape; break;
    case 6: r->kind = kBtlCmdWait; break;
    default: assert_hook(); break;  // Tactics (3) decides nothing; the kind stays 0
  }
}
QZ_HOSTFN(bpRootGetCommandResult, "vp");

void bpRoot001fdec0() {
  const Flags f = flags();
  if (!f) return;
  FUN_00201D10();
  FUN_00205410();
  // Input stays open here, unlike in bpRootEndCommandInput, so the update task can latch a new
  // decision.
  f.clear(kBpDecided);
}
QZ_NATIVE(0x1FDEC0, bpRoot001fdec0, "v");

// Suspends the panels. The menu part is done only while input is open and has its own flag, which
// also holds back func_00243150 in the draw task; the rest is done in both cases.
void bpRoot001fe120() {
  const Flags f = flags();
  if (!f) return;
  if (f.has(kBpInputOpen)) {
    FUN_00201C30();
    f.set(kBpSuspendedInMenu);
    bppMain0020fc40();
    func_002085e0();
  }
  func_00208b30();
  f.set(kBpSuspended);
}
QZ_NATIVE(0x1FE120, bpRoot001fe120, "v");

// Undoes bpRoot001fe120 step by step. Each of the two tests kBpInputOpen for itself, so input
// should be open at both calls or at neither for the menu part to be matched.
void bpRoot001fe1a0() {
  const Flags f = flags();
  if (!f) return;
  if (f.has(kBpInputOpen)) {
    FUN_00201E00();
    f.clear(kBpSuspendedInMenu);
    bppMain0020fc90();
    func_00208630();
  }
  func_002094f0();
  f.clear(kBpSuspended);
}
QZ_NATIVE(0x1FE1A0, bpRoot001fe1a0, "v");

int32_t FUN_001FE220() {
  const Flags f = flags();
  if (!f) return 0;
  if (c().input_ready()) return 1;
  // Open target selection counts as ready even when the menu itself does not report ready.
  return f.has(kBpTargetOpen) ? 1 : 0;
}
QZ_NATIVE(0x1FE220, FUN_001FE220, "i");

int32_t bpRootIsCurrentUnitTutorialPending() { return bcmIsCurrentUnitTutorialPending(); }
QZ_HOSTFN(bpRootIsCurrentUnitTutorialPending, "i");

int32_t bpRootIsAnyTutorialPending() {
  // The conditional applies to the whole chain of alternatives, so one pending tutorial is enough
  // for 1, and the later checks are skipped once one is true.
  return bcmIsCurrentUnitTutorialPending() || bcmIsTacticsTutorialPending() || bcmCanStartBasicTutorial() ? 1 : 0;
}
QZ_HOSTFN(bpRootIsAnyTutorialPending, "i");

// ---- Root command enables ----

void bpRootDisableAttackCommand() { bcmDisableAttackCommand(); }
QZ_HOSTFN(bpRootDisableAttackCommand, "v");
void bpRootEnableAttackCommand() { bcmEnableAttackCommand(); }
QZ_HOSTFN(bpRootEnableAttackCommand, "v");
void bpRootDisableSkillCommand() { bcmDisableSkillCommand(); }
QZ_HOSTFN(bpRootDisableSkillCommand, "v");
void bpRootEnableSkillCommand() { bcmEnableSkillCommand(); }
QZ_HOSTFN(bpRootEnableSkillCommand, "v");
void bpRootDisableItemCommand() { bcmDisableItemCommand(); }
QZ_HOSTFN(bpRootDisableItemCommand, "v");
void bpRootEnableItemCommand() { bcmEnableItemCommand(); }
QZ_HOSTFN(bpRootEnableItemCommand, "v");
void bpRootDisableSemblanCommand() { bcmDisableSemblanCommand(); }
QZ_HOSTFN(bpRootDisableSemblanCommand, "v");
void bpRootEnableSemblanCommand() { bcmEnableSemblanCommand(); }
QZ_HOSTFN(bpRootEnableSemblanCommand, "v");
void bpRootDisableEscapeCommand() { bcmDisableEscapeCommand(); }
QZ_HOSTFN(bpRootDisableEscapeCommand, "v");
void bpRootEnableEscapeCommand() { bcmEnableEscapeCommand(); }
QZ_HOSTFN(bpRootEnableEscapeCommand, "v");
void bpRootDisableWaitCommand() { bcmDisableWaitCommand(); }
QZ_HOSTFN(bpRootDisableWaitCommand, "v");
void bpRootEnableWaitCommand() { bcmEnableWaitCommand(); }
QZ_HOSTFN(bpRootEnableWaitCommand, "v");
void bpRootDisableOperationCommand() { bcmDisableOperationCommand(); }
QZ_HOSTFN(bpRootDisableOperationCommand, "v");
void bpRootEnableOperationCommand() { bcmEnableOperationCommand(); }
QZ_HOSTFN(bpRootEnableOperationCommand, "v");

// ---- Target selection ----

void bpRootBeginTargetSelection(int32_t skill) {
  const Flags f = flags();
  if (!f) return;
  // A skill of -1 means that no skill is involved: the id passed on is 0 and the next call gets 1.
  // For skill 324 the id is 324 and the next call gets 0. The id is set first, before the
  // selection is started.
  bpcSetSkillId(skill == -1 ? 0 : skill);
  func_002441b0(skill == -1 ? 1 : 0);
  f.set(kBpTargetOpen);
  // Undone by func_002086d0, which both ways of ending target selection call for every skill, not
  // just for these two.
  if (skill == 324 || skill == 335) func_00208680();
}
QZ_HOSTFN(bpRootBeginTargetSelection, "vi");

void bpRootConfirmTargetSelection() {
  const Flags f = flags();
  if (!f) return;
  bpcConfirmSelection();
  func_002086d0();
  f.clear(kBpTargetOpen);
}
QZ_HOSTFN(bpRootConfirmTargetSelection, "v");

// Ends target selection without bpcConfirmSelection; the other steps are the same as in
// bpRootConfirmTargetSelection.
void bpRoot001fe920() {
  const Flags f = flags();
  if (!f) return;
  FUN_00244a00();
  func_002086d0();
  f.clear(kBpTargetOpen);
}
QZ_NATIVE(0x1FE920, bpRoot001fe920, "v");

int32_t bpRootAddSelectedUnit(int32_t unit) { return bpcAddSelectedUnit(unit); }
QZ_HOSTFN(bpRootAddSelectedUnit, "ii");
int32_t bpRootSelectTargetUnit(int32_t unit) { return bpcSelectUnit(unit); }
QZ_HOSTFN(bpRootSelectTargetUnit, "ii");
int32_t bpRootGetSelectedTargetUnitId() { return bpcGetSelectedUnitId(); }
QZ_HOSTFN(bpRootGetSelectedTargetUnitId, "i");

// ---- Requests and their completion ----

void bpRoot001fe510(int32_t kind) {
  uint8_t* w = bp_root_work();
  if (!w) return;
  const Flags f{w};
  if (!f.has(kBpInputOpen)) assert_hook();
  f.set(kBpSelectionPending);
  wr32(w + bp_root::kSelectionKind, static_cast<uint32_t>(kind));
}
QZ_NATIVE(0x1FE510, bpRoot001fe510, "vi");

void bpRoot001fe3b0(int32_t unit) {
  const Flags f = flags();
  if (!f) return;
  if (!f.has(kBpSelectionPending)) assert_hook();
  // Cleared before the completion is passed on, so the facade no longer reports the request while
  // bseCompleteSelection runs.
  f.clear(kBpSelectionPending);
  bseCompleteSelection(unit);
}
QZ_NATIVE(0x1FE3B0, bpRoot001fe3b0, "vi");

void bpRoot001fe430() {
  const Flags f = flags();
  if (!f) return;
  if (!f.has(kBpSelectionPending)) assert_hook();
  f.clear(kBpSelectionPending);
  bseCancelSelection();
}
QZ_NATIVE(0x1FE430, bpRoot001fe430, "v");

// The unit is handed out again as unitId by bpRootGetCommandResult, where an analysis goes ahead
// of a pending selection. It stays pending until bpRootCompleteAnalyze.
void bpRootRequestAnalyze(int32_t unit) {
  uint8_t* w = bp_root_work();
  if (!w) return;
  const Flags f{w};
  if (!f.has(kBpInputOpen)) assert_hook();
  f.set(kBpAnalyzePending);
  wr32(w + bp_root::kAnalyzeUnit, static_cast<uint32_t>(unit));
}
QZ_HOSTFN(bpRootRequestAnalyze, "vi");

void bpRootCompleteAnalyze() {
  const Flags f = flags();
  if (!f) return;
  if (!f.has(kBpAnalyzePending)) assert_hook();
  f.clear(kBpAnalyzePending);
  basClearAnalyzePending();
}
QZ_HOSTFN(bpRootCompleteAnalyze, "v");

// ---- Analysis screen ----

namespace {
// Shared by the two openers, which differ only in the mode they pass. The two calls before
// bsaMainBeginAnalyze have their counterparts in bpRoot001fe350, so a change here needs the
// matching change there.
void open_analysis(int32_t unit, int32_t mode) {
  uint8_t* w = bp_root_work();
  if (!w) return;
  bppMain0020fce0();
  func_00208680();
  bsaMainBeginAnalyze(w + bp_root::kBsa, mode, unit);
  Flags{w}.set(kBpAnalysisOpen);
}
}  // namespace

void bpRoot001fe270(int32_t unit) { open_analysis(unit, 0); }
QZ_NATIVE(0x1FE270, bpRoot001fe270, "vi");
void bpRoot001fe2e0(int32_t unit) { open_analysis(unit, 1); }
QZ_NATIVE(0x1FE2E0, bpRoot001fe2e0, "vi");

// Closes what open_analysis opened, for either mode. bpRoot001febb0 can be asked afterwards
// whether the screen is still in transition.
void bpRoot001fe350() {
  uint8_t* w = bp_root_work();
  if (!w) return;
  bppMain0020fd30();
  func_002086d0();
  bsaMain00210d60(w + bp_root::kBsa);
  Flags{w}.clear(kBpAnalysisOpen);
}
QZ_NATIVE(0x1FE350, bpRoot001fe350, "v");

int32_t bpRoot001feb70() {
  uint8_t* w = bp_root_work();
  return w ? bsaMainIsActive(w + bp_root::kBsa) : 0;
}
QZ_NATIVE(0x1FEB70, bpRoot001feb70, "i");
int32_t bpRoot001febb0() {
  uint8_t* w = bp_root_work();
  return w ? bsaMainIsTransitioning(w + bp_root::kBsa) : 0;
}
QZ_NATIVE(0x1FEBB0, bpRoot001febb0, "i");

// ---- Message strip and dialogs ----

namespace {
// A strip message during target selection hides the selector's name plate and stat rows.
void hide_selector_behind_strip() {
  const Flags f = flags();
  if (!f.has(kBpTargetOpen)) return;
  FUN_00245e00();
  f.set(kBpSelectorHidden);
}
}  // namespace

void bpRoot001fe9b0(const char* text) {
  if (!flags()) return;
  FUN_00248500(text);
  hide_selector_behind_strip();
}
QZ_NATIVE(0x1FE9B0, bpRoot001fe9b0, "vp");

void bpRoot001fea10(int32_t handle, int32_t id) {
  if (!flags()) return;
  func_00248580(handle, id);
  hide_selector_behind_strip();
}
QZ_NATIVE(0x1FEA10, bpRoot001fea10, "vii");

void bpRoot001fea70() { bpmUpdate(); }
QZ_NATIVE(0x1FEA70, bpRoot001fea70, "v");

// Fills three message ids for bpDialogOpen. They normally follow one another from the table's
// first id: character 4's roundup gives 234, 235 and 236, and character 2's escape gives 255, 256
// and 257. A character without a row, such as 6, raises the assertion and gets three zeros.
void bp_root_dialog_ids(int32_t charId, bool escape, int32_t out[3]) {
  // The first message id of each character's proposal: {character, roundup, escape}.
  struct Row {
    int16_t character;
    int16_t roundup, escape;
  };
  static const Row kRows[] = {{2, 227, 255}, {3, 230, 258}, {4, 234, 261}, {5, 237, 264},
                              {7, 240, 267}, {8, 243, 270}, {9, 246, 273}, {10, 249, 276}};
  // Compares as 16 bits, the width of the table's column.
  const auto id = static_cast<int16_t>(charId);
  for (const Row& r : kRows) {
    if (r.character != id) continue;
    int32_t first = escape ? r.escape : r.roundup;
    // Replaces the first id only, so the three still run on: 252 to 254 for the roundup and 279 to
    // 281 for the escape.
    if (id == 9 && datGetScenarioMode() != 0) first = escape ? 279 : 252;  // the epilogue's texts
    // Character 3's roundup takes four ids, two wordings of the question and then the two
    // remaining texts: 230, 232, 233 without the flag and 231, 232, 233 with it. The escape uses
    // the usual three.
    if (id == 3 && !escape) {
      // Character 3's roundup question has a second wording once flag 223 is set.
      out[0] = datGetFlag(223) ? first + 1 : first, out[1] = first + 2, out[2] = first + 3;
      return;
    }
    out[0] = first, out[1] = first + 1, out[2] = first + 2;
    return;
  }
  assert_hook();
  out[0] = out[1] = out[2] = 0;
}

void FUN_001FEF90(int32_t charId) {
  int32_t ids[3];
  bp_root_dialog_ids(charId, false, ids);
  bpDialogOpen(ids[0], ids[1], ids[2]);
}
QZ_NATIVE(0x1FEF90, FUN_001FEF90, "vi");

void bpRootShowEscapeDialog(int32_t charId) {
  int32_t ids[3];
  bp_root_dialog_ids(charId, true, ids);
  bpDialogOpen(ids[0], ids[1], ids[2]);
}
QZ_HOSTFN(bpRootShowEscapeDialog, "vi");

// Roundup and escape proposals both open through bpDialogOpen, so these queries and the close
// calls act on the same dialog whichever of the two opened it.
int32_t bpRoot001ff100() { return bpDialogIsAnswered(); }
QZ_NATIVE(0x1FF100, bpRoot001ff100, "i");
int32_t bpRootIsEscapeDialogAnswered() { return bpDialogIsAnswered(); }
QZ_HOSTFN(bpRootIsEscapeDialogAnswered, "i");
int32_t bpRoot001ff120() { return bpDialog0025c1e0(); }
QZ_NATIVE(0x1FF120, bpRoot001ff120, "i");
int32_t bpRootGetEscapeDialogSelection() { return bpDialog0025c1e0(); }
QZ_HOSTFN(bpRootGetEscapeDialogSelection, "i");
void bpRoot001ff140() { bpDialogClose(); }
QZ_NATIVE(0x1FF140, bpRoot001ff140, "v");
void bpRootCloseEscapeDialog() { bpDialogClose(); }
QZ_HOSTFN(bpRootCloseEscapeDialog, "v");

// ---- Tutorials, offers and overlays ----

void FUN_001FEAB0() {
  const Flags f = flags();
  if (!f) return;
  const int16_t* spell = datCalcGetAvailableFusionSpell();
  if (!spell) {
    assert_hook();
    return;  // no ids to show: no offer
  }
  // The first value is widened without sign and the other two with sign: a stored -1 arrives as
  // 65535 in the first place but as -1 in the others.
  func_00249420(static_cast<uint32_t>(static_cast<uint16_t>(spell[0])), spell[1], spell[2]);
  f.set(kBpOfferShowing);
}
QZ_NATIVE(0x1FEAB0, FUN_001FEAB0, "v");

int32_t bpRoot001feb30() {
  const Flags f = flags();
  // Gives the flag bit itself. The bit falls in the update task once the offer is no longer
  // active, so a caller can poll this to wait for the end.
  return f ? static_cast<int32_t>(f.get() & kBpOfferShowing) : 0;
}
QZ_NATIVE(0x1FEB30, bpRoot001feb30, "i");

// First half of showing a banner: stores the kind and passes it to bpRes0021bb00. bpRoot001fec50
// starts the banner later and reads the kind back from the block, so this call has to come first.
void bpRoot001febf0(int32_t kind) {
  uint8_t* w = bp_root_work();
  if (!w) return;
  wr32(w + bp_root::kBannerKind, static_cast<uint32_t>(kind));
  Flags{w}.set(kBpBannerKindStored);
  bpRes0021bb00(kind);
}
QZ_NATIVE(0x1FEBF0, bpRoot001febf0, "vi");

void bpRoot001fec50() {
  uint8_t* w = bp_root_work();
  if (!w) return;
  const Flags f{w};
  if (!f.has(kBpBannerKindStored)) assert_hook();
  FUN_0024cf00(static_cast<int32_t>(rd32(w + bp_root::kBannerKind)));
  // Watched by the update task, which clears it when the banner is no longer active.
  f.set(kBpBannerRunning);
}
QZ_NATIVE(0x1FEC50, bpRoot001fec50, "v");

int32_t bpRoot001fecc0() { return baiMainIsActive(); }
QZ_NATIVE(0x1FECC0, bpRoot001fecc0, "i");
int32_t bpRoot001fec30() { return 0; }
QZ_NATIVE(0x1FEC30, bpRoot001fec30, "i");

void bpRootRequestResources() {
  const Flags f = flags();
  if (!f) return;
  bpResRequestPanelArchive();
  // Holds the update task at its loading gate until the archive is ready, so most panels stand
  // still from the next update on. The panels must not be destroyed before the flag falls.
  f.set(kBpResourcesLoading);
}
QZ_HOSTFN(bpRootRequestResources, "v");

int32_t bpRootIsLoadingResources() {
  const Flags f = flags();
  return f ? static_cast<int32_t>(f.get() & kBpResourcesLoading) : 0;
}
QZ_HOSTFN(bpRootIsLoadingResources, "i");

void bpRoot001ff310() { bpRushShowSpinner(); }
QZ_NATIVE(0x1FF310, bpRoot001ff310, "v");
void bpRoot001ff330() { bpRushHideSpinner(); }
QZ_NATIVE(0x1FF330, bpRoot001ff330, "v");
void bpRootRequestRushSecondaryHide() { bpRushRequestSecondaryHide(); }
QZ_HOSTFN(bpRootRequestRushSecondaryHide, "v");
void bpRootClearRushSecondaryHideRequest() { bpRushClearSecondaryHideRequest(); }
QZ_HOSTFN(bpRootClearRushSecondaryHideRequest, "v");
void bpRoot001fef30(int32_t kind) { FUN_00251f40(kind); }
QZ_NATIVE(0x1FEF30, bpRoot001fef30, "vi");
void bpRoot001fef50() { bpdEnable(); }
QZ_NATIVE(0x1FEF50, bpRoot001fef50, "v");
void bpRoot001fef70() { bpdDisable(); }
QZ_NATIVE(0x1FEF70, bpRoot001fef70, "v");

// ---- Party panel and unit info slots ----

void bpRoot001fdd20() { bppMainCreateEntries(); }
QZ_NATIVE(0x1FDD20, bpRoot001fdd20, "v");
void bpRoot001fdd40() { bppMainRebuildEntries(); }
QZ_NATIVE(0x1FDD40, bpRoot001fdd40, "v");
void bpRoot001feea0(int32_t id) { bppMainRequestHide(id); }
QZ_NATIVE(0x1FEEA0, bpRoot001feea0, "vi");
void FUN_001FF390() { bppMain0020fd80(); }
QZ_NATIVE(0x1FF390, FUN_001FF390, "v");
void FUN_001FF3B0() { bppMain0020fdd0(); }
QZ_NATIVE(0x1FF3B0, FUN_001FF3B0, "v");

// Fills one pop-up slot from the request: first the kind, then the unit, the optional values and
// the hit count, and last func_00242540 once the slot is complete. An unknown target raises the
// assertion, and a null request is ignored.
void FUN_001FE650(const BpInfoRequest* q) {
  if (!q) return;
  // The lookup uses the low 16 bits of the target, while the slot below receives the whole value.
  if (!btlUnitFindFromId(static_cast<uint32_t>(q->target) & 0xFFFF)) assert_hook();
  // Asked before biMainAllocSlot, so the allocation is made only when a slot is free.
  if (!func_00242a60()) return;  // no slot free: the pop-up is dropped
  void* slot = biMainAllocSlot();
  const uint32_t fl = q->flags;
  // The lowest set bit wins, so flags 0x5 give kind 0 and not 3. The kinds do not follow the bit
  // order: 0x4 gives 3 and 0x8 gives 2. With none of the four bits set, no kind is passed to the
  // slot.
  if (fl & 0x1) func_00242320(slot, 0);
  else if (fl & 0x2) func_00242320(slot, 1);
  else if (fl & 0x4) func_00242320(slot, 3);
  else if (fl & 0x8) func_00242320(slot, 2);
  biSlotSetUnit(slot, q->target);
  // From here on the bits are independent of one another: flags 0x34 give kind 3 and then pass
  // both the first and the second value.
  if (fl & 0x10) func_00242600(slot, q->first);
  if (fl & 0x20) func_00242720(slot, q->second);
  if (fl & 0x40) func_00242a30(slot);
  // A single hit gets no counter; it takes a count of 2 or more.
  if (q->hitCount >= 2) func_00242c20(slot, q->hitIndex, q->hitCount);
  func_00242540(slot);
}
QZ_NATIVE(0x1FE650, FUN_001FE650, "vp");

int32_t bpRoot001feb50(int32_t unit) { return func_00242ae0(unit); }
QZ_NATIVE(0x1FEB50, bpRoot001feb50, "ii");
int32_t bpRoot001fef10(int32_t unit, float* point) { return func_00242b80(unit, point); }
QZ_NATIVE(0x1FEF10, bpRoot001fef10, "iip");
void FUN_001FF3D0() { bpSelectShow(); }
QZ_NATIVE(0x1FF3D0, FUN_001FF3D0, "v");
void FUN_001FF3F0() { bpSelectHide(); }
QZ_NATIVE(0x1FF3F0, FUN_001FF3F0, "v");
// The pointer is passed on untested, so the caller must supply a position the selector panel can
// accept.
void FUN_001FF410(const float* position) { bpSelectSetPosition(position); }
QZ_NATIVE(0x1FF410, FUN_001FF410, "vp");
