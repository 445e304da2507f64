// The command calculation task and its draw task: root-command availability for the acting unit,
// the poll of the panel facade (or the debug command menu) for a decided command, its translation
// into the action's command fields, and the small state number the COMMAND and TARGET states read.
// Beside it: the refusal messages, the panel load and fusion-spell offer packets and the countdown
// time limit pass-throughs.
#include "Battle/btl_command_calc.h"

#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_boss.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_target.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Main/Battle/Panel/bs_root.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Pennick/w_time_limit.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_memory.h"

// Carries one command decision from the opening of input to its end. Creating the task sets which
// root commands are available and opens input; each frame the update polls either the debug pages
// or the panel, writes the choice into the action and moves the state from waiting to a decided
// value. It then rests until a caller sends it back to waiting or destroys it. The calculation and
// draw tasks share one work block, which the calculation task frees. Calls to the panel, the rush
// and the time limit go through one replaceable table.
void FUN_002db650(int32_t unitId);

namespace {

// BtlWork::flags: the rush toggle is allowed.
constexpr uint32_t kFlagRushAllowed = 0x4000;
// BtlWork::testFlags: command tasks idle; the debug command menu.
constexpr uint32_t kTestIdle = 0x4, kTestDebugMenu = 0x2000000;
// Event flags raised while the debug menu takes the commands.
constexpr int32_t kFlagDebugA = 5132, kFlagDebugB = 5129;
// Action flags word A: a Semblan change is still allowed this turn.
constexpr uint16_t kActASemblan = 0x400;
// Bad-status masks of the root commands.
constexpr uint32_t kNoAttack = 0x80060, kNoSkill = 0x80274;
// Refusal reasons in the bad-status word.
constexpr uint32_t kStatus20 = 0x20, kStatus40 = 0x40, kStatus4 = 0x4;
// Used only to choose the refusal message for items, not to switch the item command off.
constexpr uint16_t kEncounterNoItems = 429;
// The menu origin of the debug pages.
constexpr int32_t kMenuX = 16, kMenuY = 300;
// Page update codes.
constexpr int32_t kPageBack = 1, kPageOpen = 2, kPageDecided = 3, kPageDecidedBack = 4, kPageNoTarget = 6;

// Debug pages hold their update and draw as function addresses, so these signatures must match the
// argument lists used at the two call sites.
constexpr FnSignature kPageUpdateSig = qz_fn_sig_parse("ipp");
constexpr FnSignature kPageDrawSig = qz_fn_sig_parse("vpiip");

// Filled with the real functions at start-up and swapped as a whole by btlCommandCalcUseCalls.
BtlCommandCalcCalls sCalls = btlCommandCalcDefaultCalls();

KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
BtlDebugCommandPage* page_at(GuestAddress a) { return a ? qz_guest_ptr<BtlDebugCommandPage>(a) : nullptr; }

BtlCommandCalcWork* work_of(KwlnTask* t) { return t ? static_cast<BtlCommandCalcWork*>(kwlnTaskGetWorkData(t)) : nullptr; }

// The running calc task's work, or null.
BtlCommandCalcWork* running() {
  // Goes through the task address kept in the battle work. The destroy function clears that
  // address, so callers get null once input is over.
  BtlWork* w = btlWork();
  return w ? work_of(task_at(w->commandCalcTask)) : nullptr;
}

bool debug_menu(const BtlWork* w) { return (w->testFlags & kTestDebugMenu) != 0; }

// Null at any missing link from action to unit to data unit, so callers need only one test.
DatUnit* dat_of(const BtlAction* a) {
  const BtlUnit* u = a ? btl_unit_at(a->unit) : nullptr;
  return u && u->datUnit ? qz_guest_ptr<DatUnit>(u->datUnit) : nullptr;
}
// Mend: an action without a unit or data unit reads as a clean bad-status word.
uint32_t status_of(const BtlAction* a) {
  DatUnit* d = dat_of(a);
  return d ? datCalcGetBadStatus(d) : 0;
}

// Goes back to the parent page when there is one.
void page_back(BtlCommandCalcWork* c, BtlDebugCommandPage* page) {
  // The root page has no parent and stays current.
  BtlDebugCommandPage* parent = page_at(page->parent);
  if (!parent) return;
  c->currentPage = page->parent;
  // Cutting the child link also takes the closed page off the screen, because the draw task
  // follows these links from the root.
  parent->child = 0;
}

void debug_update(BtlCommandCalcWork* c) {
  // Reopening uses up one whole update, so the page is not asked again until the next frame.
  if (c->state == kBtlCalcReopen) {
    c->state = kBtlCalcWaiting;
    return;
  }
  BtlDebugCommandPage* page = page_at(c->currentPage);
  if (!page || !page->update) return;
  const int32_t code = qz_fn_call_target<int32_t(void*, void*)>(page->update, kPageUpdateSig)(
      page, c->action ? qz_g2h(c->action) : nullptr);
  switch (code) {
    case kPageBack: page_back(c, page); break;
    case kPageOpen:
      // The page must have set its child link before it returns this code; without one the current
      // page stays.
      if (page->child) c->currentPage = page->child;
      break;
    case kPageDecided: c->state = kBtlCalcWithTarget; break;
    case kPageDecidedBack:
      // On the root page the step back does nothing, but the decision still counts.
      page_back(c, page);
      c->state = kBtlCalcWithTarget;
      break;
    case kPageNoTarget: c->state = kBtlCalcNoTarget; break;
    default: break;
  }
}

void panel_update(BtlCommandCalcWork* c) {
  // Until the panel has a result the action and the state stay untouched.
  if (!sCalls.has_result()) return;
  BtlCommandResult r{};
  sCalls.get_result(&r);
  BtlAction* a = btl_action_at(c->action);
  BtlCommand& cmd = a->command;
  // Stored before the switch, so a kind the switch does not know still reaches the action. The
  // state then stays at waiting and the panel is polled again.
  cmd.kind = static_cast<int16_t>(r.kind);
  switch (r.kind) {
    case kBtlCommandAttack: {
      DatUnit* d = dat_of(a);
      // Mend: without a data unit there is no attack skill to look up; the skill stays.
      if (d) cmd.skillId = static_cast<uint16_t>(sCalls.attack_skill(d));
      c->state = kBtlCalcWithTarget;
      break;
    }
    case kBtlCommandSkill:
      cmd.skillId = r.skillId;
      c->state = kBtlCalcWithTarget;
      break;
    case kBtlCommandItem:
      cmd.itemId = r.itemId;
      // An item chosen here is acted out through a skill, so both the item id and the skill looked
      // up from it are stored.
      cmd.skillId = static_cast<uint16_t>(sCalls.card_skill(r.itemId));
      c->state = kBtlCalcWithTarget;
      break;
    case kBtlCommandSelect:
      // Either of the two low bits means that a skill with a target follows: sub-kind 2 stores the
      // skill and waits for a target, while sub-kind 4 is finished without one.
      if (r.subKind & 3) {
        cmd.skillId = r.skillId;
        c->state = kBtlCalcWithTarget;
      } else {
        c->state = kBtlCalcNoTarget;
      }
      break;
    case kBtlCommandSemblan:
      cmd.semblanId = r.semblanId;
      c->state = kBtlCalcNoTarget;
      break;
    case kBtlCommandEscape:
    case 7:  // wait
      c->state = kBtlCalcNoTarget;
      break;
    case kBtlCommandAnalyze:
      // The analysis is started for the chosen unit before the state tells the readers about it.
      sCalls.analyse(static_cast<int32_t>(r.unitId));
      c->state = kBtlCalcAnalysis;
      break;
    case kBtlCommandRush: c->state = kBtlCalcRush; break;
    default: break;
  }
}

}  // namespace

BtlCommandCalcCalls btlCommandCalcDefaultCalls() {
  BtlCommandCalcCalls c{};
  c.begin_input = bpRootBeginCommandInput;
  c.end_input = bpRootEndCommandInput;
  c.has_result = bpRootHasCommandResult;
  c.get_result = bpRootGetCommandResult;
  c.cancel_selection = bpRoot001fe430;
  c.reopen_menu = bpRoot001fdec0;
  c.complete_selection = bpRoot001fe3b0;
  c.strip_message = bpRoot001fea10;
  c.request_resources = bpRootRequestResources;
  c.loading_resources = bpRootIsLoadingResources;
  c.offer_pending = bpRootIsCurrentUnitTutorialPending;
  c.open_offer = FUN_001FEAB0;
  c.offer_open = bpRoot001feb30;
  c.rush_hide = bpRootRequestRushSecondaryHide;
  c.rush_unhide = bpRootClearRushSecondaryHideRequest;
  c.enable_attack = bpRootEnableAttackCommand;
  c.disable_attack = bpRootDisableAttackCommand;
  c.enable_skill = bpRootEnableSkillCommand;
  c.disable_skill = bpRootDisableSkillCommand;
  c.enable_item = bpRootEnableItemCommand;
  c.disable_item = bpRootDisableItemCommand;
  c.enable_semblan = bpRootEnableSemblanCommand;
  c.disable_semblan = bpRootDisableSemblanCommand;
  c.enable_escape = bpRootEnableEscapeCommand;
  c.disable_escape = bpRootDisableEscapeCommand;
  c.enable_tactics = bpRootEnableOperationCommand;
  c.enable_wait = bpRootEnableWaitCommand;
  c.rush_possible = FUN_002d1a70;
  c.stop_rush = btlTargetStopRush;
  c.can_escape = btlCond_ESCAPE;
  c.boss_rules = FUN_002fd820;
  c.fade_holds = btlFadeSuppressesFormationUpdates;
  c.attack_skill = datCalcGetAttackSkillId;
  c.card_skill = datCalcGetSkillCardSkillId;
  c.analyse = FUN_002db650;
  c.encounter = btlGetEncountId;
  c.set_flag = datSetFlag;
  c.limit_frozen = W_TimeLimit_SetFrozen;
  c.limit_paused = W_TimeLimit_SetPaused;
  c.limit_seconds = W_TimeLimit_GetSeconds;
  return c;
}

// Null restores the real functions. The table is copied, so the caller's own copy need not outlive
// the call.
void btlCommandCalcUseCalls(const BtlCommandCalcCalls* calls) {
  sCalls = calls ? *calls : btlCommandCalcDefaultCalls();
}

// ---- The tasks ----

GuestAddress btlEffectCreateBattleCommandCalcTask(GuestAddress action) {
  BtlWork* w = btlWork();
  // The rush toggle is withdrawn for the time of command input; the destroy function gives it
  // back.
  if (sCalls.rush_possible()) w->flags &= ~kFlagRushAllowed;
  // Only one calculation task may exist. A second request returns 0 and leaves the running one
  // with its own action.
  if (kwlnTaskGetTaskByName(kBtlCommandCalcTaskName)) return 0;
  auto* c = static_cast<BtlCommandCalcWork*>(sg_malloc(sizeof(BtlCommandCalcWork), kSgHintEngine));
  if (!c) return 0;  // Mend: no memory for the work, no task.
  std::memset(c, 0, sizeof *c);
  KwlnTask* calc = kwlnTaskCreate(task_at(w->battleTask), kBtlCommandCalcTaskName, kBtlCommandCalcPriority,
                                  btlEffectUpdateBattleCommandCalcTask, btlEffectDestroyBattleCommandCalcTask, c);
  if (!calc) {
    sg_free(c);  // Mend: without a task the work is given back and no task is reported.
    return 0;
  }
  c->task = qz_h2g(calc);
  // The draw task is a child of the calculation task and uses the same work. It gets no destroy
  // function, so the block is freed only once.
  kwlnTaskCreate(calc, kBtlCommandDrawTaskName, kBtlCommandDrawPriority, btlEffectUpdateBattleCommandDrawTask,
                 nullptr, c);
  w->commandCalcTask = c->task;

  // The root page sits at a fixed address and outlasts the task, so links left by an earlier input
  // must be cleared or old pages would show again.
  BtlDebugCommandPage* root = page_at(kBtlDebugRootPage);
  root->parent = 0;
  root->child = 0;
  c->rootPage = c->currentPage = kBtlDebugRootPage;
  c->action = action;
  c->state = kBtlCalcWaiting;

  const BtlAction* a = btl_action_at(action);
  // The attack mask is made of 0x80000, 0x40 and 0x20; the skill mask adds 0x200, 0x10 and 0x4. A
  // status of 0x4 alone therefore blocks skills but leaves attack and items available.
  const uint32_t s = status_of(a);
  (s & kNoAttack) ? sCalls.disable_attack() : sCalls.enable_attack();
  sCalls.can_escape(action, 0) ? sCalls.enable_escape() : sCalls.disable_escape();
  (s & kNoSkill) ? sCalls.disable_skill() : sCalls.enable_skill();
  (s & kNoAttack) ? sCalls.disable_item() : sCalls.enable_item();
  (a && (a->flagsA & kActASemblan)) ? sCalls.enable_semblan() : sCalls.disable_semblan();
  sCalls.enable_tactics();
  sCalls.enable_wait();
  // Runs after the general rules, so any command it switches has the last word, and before input
  // opens on the finished set.
  sCalls.boss_rules();
  sCalls.begin_input();
  return c->task;
}
QZ_HOSTFN(btlEffectCreateBattleCommandCalcTask, "ii");

GuestAddress btlEffectUpdateBattleCommandCalcTask(KwlnTask* task) {
  BtlCommandCalcWork* c = work_of(task);
  BtlWork* w = btlWork();
  if (!c || !w) return 0;
  if (sCalls.fade_holds() || (w->testFlags & kTestIdle)) return 0;
  const uint16_t s = c->state;
  // A decided state is left alone. Polling goes on only after one of the two return functions
  // below has reset it, so a choice cannot be overwritten while others are acting on it.
  if (s == kBtlCalcWithTarget || s == kBtlCalcNoTarget || s == kBtlCalcAnalysis || s == kBtlCalcRush) return 0;
  if (debug_menu(w)) {
    // Both event flags are written on every polled frame, so they follow the debug setting even
    // when it changes during input.
    sCalls.set_flag(kFlagDebugA, 1);
    sCalls.set_flag(kFlagDebugB, 1);
    debug_update(c);
  } else {
    sCalls.set_flag(kFlagDebugA, 0);
    sCalls.set_flag(kFlagDebugB, 0);
    panel_update(c);
  }
  return 0;
}
QZ_HOSTFN(btlEffectUpdateBattleCommandCalcTask, "ip");

GuestAddress btlEffectUpdateBattleCommandDrawTask(KwlnTask* task) {
  BtlCommandCalcWork* c = work_of(task);
  const BtlWork* w = btlWork();
  if (!c || !w) return 0;
  if (sCalls.fade_holds() || (w->testFlags & kTestIdle) || !debug_menu(w)) return 0;
  void* action = c->action ? qz_g2h(c->action) : nullptr;
  // Mend: the walk stops after six pages, so a child link that loops cannot hang the frame.
  int guard = 6;
  // Starts at the root, so a child page is drawn after its parent at the same origin. A page
  // without a draw function is passed over, but its child is still followed.
  for (BtlDebugCommandPage* p = page_at(c->rootPage); p && guard-- > 0; p = page_at(p->child))
    if (p->draw) qz_fn_call_target<void(void*, int32_t, int32_t, void*)>(p->draw, kPageDrawSig)(p, kMenuX, kMenuY, action);
  return 0;
}
QZ_HOSTFN(btlEffectUpdateBattleCommandDrawTask, "ip");

void btlEffectDestroyBattleCommandCalcTask(KwlnTask* task) {
  // Input is closed before the work is freed and even when there is no battle work.
  sCalls.end_input();
  BtlWork* w = btlWork();
  if (w && sCalls.rush_possible()) {
    w->flags |= kFlagRushAllowed;
    sCalls.rush_unhide();
  }
  // After the free, the task's work pointer and the battle's task address are both cleared, so
  // later lookups find null and not the freed block.
  if (BtlCommandCalcWork* c = work_of(task)) sg_free(c);
  kwlnTaskSetWorkData(task, nullptr);
  if (w) w->commandCalcTask = 0;
}
QZ_HOSTFN(btlEffectDestroyBattleCommandCalcTask, "vp");

void btlEffectDestroyBattleCommandCalcTaskByName() {
  // Taking down the whole hierarchy matters, because the child draw task holds the same work
  // pointer.
  if (KwlnTask* t = kwlnTaskGetTaskByName(kBtlCommandCalcTaskName)) kwlnTaskDestroyWithHierarchy(t);
}
QZ_HOSTFN(btlEffectDestroyBattleCommandCalcTaskByName, "v");

uint16_t btlEffectGetBattleCommandCalcState() {
  const BtlCommandCalcWork* c = running();
  // With no task running the answer is the state for a finished command without target, so a
  // reader does not wait for input that will never come.
  return c ? c->state : kBtlCalcNoTarget;
}
QZ_HOSTFN(btlEffectGetBattleCommandCalcState, "i");

void func_002bed10() {
  BtlCommandCalcWork* c = running();
  if (!c) return;
  if (debug_menu(btlWork())) {
    // Only a pending target choice is reopened; other debug states stay as they are.
    if (c->state == kBtlCalcWithTarget) c->state = kBtlCalcReopen;
    return;
  }
  const BtlAction* a = btl_action_at(c->action);
  // A selection request is cancelled in the panel, while other commands get the menu opened again.
  // In both cases the return to waiting lets polling resume.
  if (a && a->command.kind == kBtlCommandSelect) sCalls.cancel_selection();
  else sCalls.reopen_menu();
  c->state = kBtlCalcWaiting;
}
QZ_NATIVE(0x2BED10, func_002bed10, "v");

void func_002bedd0(GuestAddress target) {
  BtlCommandCalcWork* c = running();
  if (!c) return;
  if (debug_menu(btlWork())) {
    if (c->state == kBtlCalcWithTarget) c->state = kBtlCalcReopen;
    return;
  }
  const BtlAction* a = btl_action_at(c->action);
  if (a && a->command.kind == kBtlCommandSelect) {
    // The chosen target arrives as an action, and the panel is given the id of that action's unit.
    // For a command of another kind the panel is not called and only the state returns to waiting.
    const BtlAction* t = btl_action_at(target);
    const BtlUnit* u = t ? btl_unit_at(t->unit) : nullptr;
    // Mend: a target without a unit completes the request with unit id 0.
    sCalls.complete_selection(u ? u->id : 0);
  }
  c->state = kBtlCalcWaiting;
}
QZ_NATIVE(0x2BEDD0, func_002bedd0, "vi");

// ---- Refusal messages ----

void func_002bf690(int32_t command) {
  const BtlCommandCalcWork* c = running();
  // Mend: outside command input there is no acting unit to refuse for.
  if (!c) return;
  const BtlAction* a = btl_action_at(c->action);
  const uint32_t s = status_of(a);
  // Stays at -1 when no reason applies, and then nothing is shown.
  int32_t message = -1;
  switch (command) {
    case kBtlCommandAttack:
      // The first match wins: a status of 0x60 contains both bits and gives message 205, not 206.
      if (s & kStatus20) message = 205;
      else if (s & kStatus40) message = 206;
      break;
    case kBtlCommandSkill:
      // Only three of the bits that disable skills have a message; a status of 0x200 alone shows
      // nothing.
      if (s & kStatus20) message = 205;
      else if (s & kStatus40) message = 206;
      else if (s & kStatus4) message = 208;
      break;
    case kBtlCommandItem:
      if (s & kStatus20) message = 205;
      else if (s & kStatus40) message = 206;
      else if (sCalls.encounter() == kEncounterNoItems) message = 209;
      break;
    // Shown without any test, so a caller must ask only when the change is really refused.
    case kBtlCommandSemblan: message = 214; break;
    case kBtlCommandEscape:
    case kBtlCommandEnemyEscape:
      // Asks the escape condition again, so no refusal appears if escape is possible at this
      // moment.
      if (!sCalls.can_escape(c->action, 0)) message = 215;
      break;
    default: break;
  }
  if (message >= 0) sCalls.strip_message(static_cast<int32_t>(btlWork()->messageHandle), message);
}
QZ_NATIVE(0x2BF690, func_002bf690, "vi");

void func_002bf850() { func_002bf690(kBtlCommandAttack); }
QZ_NATIVE(0x2BF850, func_002bf850, "v");
void func_002bf880() { func_002bf690(kBtlCommandEscape); }
QZ_NATIVE(0x2BF880, func_002bf880, "v");
void func_002bf8b0() { func_002bf690(kBtlCommandSkill); }
QZ_NATIVE(0x2BF8B0, func_002bf8b0, "v");
void func_002bf8e0() { func_002bf690(kBtlCommandItem); }
QZ_NATIVE(0x2BF8E0, func_002bf8e0, "v");
void func_002bf910() { func_002bf690(kBtlCommandSemblan); }
QZ_NATIVE(0x2BF910, func_002bf910, "v");
// The refusal switch has no case for command 7, so this call shows no message.
void func_002bf940() { func_002bf690(7); }
QZ_NATIVE(0x2BF940, func_002bf940, "v");

// ---- Packets ----

BtlPacket* btlEffectCreateBattlePanelLoadPacket() {
  BtlPacket* p = btlPacketCreate(kBtlPacketKindPanelLoad, sizeof(int32_t));
  const int32_t step = 0;
  std::memcpy(qz_g2h(p->payload), &step, sizeof step);
  p->update = qz_fn_h2g_sig(reinterpret_cast<const void*>(&btlEffectUpdateBattlePanelLoadPacket), "ip");
  // Clears the cancellable bit, so the packet is marked as one that must be carried through.
  p->flags &= static_cast<uint8_t>(~kBtlPacketCancellable);
  return p;
}
QZ_HOSTFN(btlEffectCreateBattlePanelLoadPacket, "p");

int32_t btlEffectUpdateBattlePanelLoadPacket(void* payload) {
  int32_t step;
  std::memcpy(&step, payload, sizeof step);
  // The first call only makes the request and always returns 0, so the loading check starts with
  // the next call. The step is written back to the payload because the local copy is lost between
  // calls.
  if (step == 0) {
    sCalls.request_resources();
    step = 1;
    std::memcpy(payload, &step, sizeof step);
    return 0;
  }
  return sCalls.loading_resources() ? 0 : 1;
}
QZ_HOSTFN(btlEffectUpdateBattlePanelLoadPacket, "ip");

BtlPacket* func_002bddd0() {
  BtlPacket* p = btlPacketCreate(kBtlPacketKindFusionOffer, sizeof(int16_t));
  const int16_t step = 0;
  std::memcpy(qz_g2h(p->payload), &step, sizeof step);
  p->update = qz_fn_h2g_sig(reinterpret_cast<const void*>(&btlEffectUpdateFusionOfferPacket), "ip");
  return p;
}
QZ_NATIVE(0x2BDDD0, func_002bddd0, "p");

int32_t btlEffectUpdateFusionOfferPacket(void* payload) {
  int16_t step;
  std::memcpy(&step, payload, sizeof step);
  BtlWork* w = btlWork();
  if (step == 0) {
    // Without a pending offer the packet ends at once, before the rush or the panel is touched.
    if (!sCalls.offer_pending()) return 1;
    if (sCalls.rush_possible()) {
      // The toggle is withdrawn before the running rush is stopped and its display hidden, and all
      // of this comes before the offer opens.
      w->flags &= ~kFlagRushAllowed;
      sCalls.stop_rush();
      sCalls.rush_hide();
    }
    sCalls.open_offer();
    step = 1;
    std::memcpy(payload, &step, sizeof step);
    return 0;
  }
  if (sCalls.offer_open()) return 0;
  // Asked anew after the offer closes, so the toggle returns only if a rush is possible then.
  if (sCalls.rush_possible()) {
    w->flags |= kFlagRushAllowed;
    sCalls.rush_unhide();
  }
  return 1;
}
QZ_HOSTFN(btlEffectUpdateFusionOfferPacket, "ip");

// ---- The countdown time limit ----

void func_002bfc50(int32_t frozen) { sCalls.limit_frozen(frozen); }
QZ_NATIVE(0x2BFC50, func_002bfc50, "vi");
void func_002bfc70(int32_t paused) { sCalls.limit_paused(paused); }
QZ_NATIVE(0x2BFC70, func_002bfc70, "vi");
int32_t func_002bfc90() { return sCalls.limit_seconds(); }
QZ_NATIVE(0x2BFC90, func_002bfc90, "i");
