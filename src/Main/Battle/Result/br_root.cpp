// The battle result's root (see br_root.h): creation, the task's update with its state machine,
// the growth steps, the draw tasks, the destroy callback and the battle's calls.
#include "Main/Battle/Result/br_root.h"

#include <cstring>

#include "Battle/btl_work.h"
#include "Harlow/Field/field.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_fade.h"
#include "Kernel/h_pad.h"
#include "Kernel/h_snd.h"
#include "Kernel/main.h"
#include "Kernel/process.h"
#include "Main/Battle/Result/br_data.h"
#include "Main/Battle/Result/br_friend.h"
#include "Main/Battle/Result/btl_result.h"
#include "Main/Social/sfl_root.h"
#include "Main/OpEd/op_draw.h"
#include "Main/dat.h"
#include "Text/text.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"

namespace {

// Runs the battle result as one kernel task around a single heap record, BrRootWork, which its
// draw tasks share and which holds the subsystems' records. The update task first steps the
// subsystems, then turns finished archive loads into loaded bits and runs one state of the
// machine. The states go from a gated start, with or without the card game, to the confirm screen,
// then through whichever growth steps the flags ask for, and end in brRootAddRewardItems.
// Subsystem calls go through a replaceable table. The battle must raise the fade gate, then begin
// the result once the state waits for it.
constexpr const char* kSource = "src/Main/Battle/Result/br_root";
constexpr const char* kBareSource = "br_root";
constexpr int kGlobalLine = 1877;
constexpr const char* kJingle = "SOUND2\\EVENT\\EVE_530.ADX";
constexpr int32_t kJingleChannel = 3;
constexpr int32_t kBgmResult = 60, kBgmCard = 78;
constexpr int16_t kFadeGrowth = 2, kFadeEnd = 5;
constexpr int32_t kValueNumber = 0, kValueSkill = 5;
// The pad bits that confirm the result screen.
constexpr uint16_t kPadTriangle = 0x10, kPadCircle = 0x20, kPadCross = 0x40;
// Indexed like the draws array in brRootCreateBattleResultTask: entry i is the priority of draw
// task i.
constexpr uint32_t kDrawPriority[4] = {4207, 5256, 6335, 6315};
constexpr int32_t kChar6 = 6;
constexpr int32_t kChar6WaitUpdates = 11;
// Backdrop behind the Semblan growth.
constexpr uint8_t kBackdropColour[4] = {0, 120, 180, 255};
// Console render states of the backdrop: test flags and the alpha-blend word.
constexpr int32_t kGsBlend = 2, kGsTest = 3;
constexpr uint32_t kGsTestNormal = 0x717FB, kGsBlendNormal = 0x44;

// Guest address of the record, set at creation and zeroed by func_001f1c20 before the task is
// destroyed. Teardown code therefore has to reach the record through the task's data word, as
// brRootShutdownSubsystems does.
GuestAddress sWork = 0;  // the result global

void* real_res_message_file(int32_t n) { return brRes002345d0(n); }
void real_cue(int32_t set, int32_t slot, int32_t group, int32_t number) { sdkSndStartStream(set, slot, group, number); }
void real_fade_type(int16_t t) { H_Fade_SetType(t); }
void real_fade_duration(int16_t f) { H_Fade_SetDuration(f); }
void real_window_update(int32_t close) { nmMesWindowUpdateCurrent(close); }
void real_window_value(int32_t slot, int32_t kind, int32_t value) { nmMesWindowSetCurrentValue(slot, kind, value); }
void real_window_string(int32_t slot, const char* text) { nmMesWindowSetCurrentString(slot, text); }
void real_brp_open(KwlnTask* panel, uint32_t id) { brpSemblanOpen(panel, id); }

// Filled by position, so the entries must keep the field order of BrRootCalls. Two neighbours with
// the same signature, such as the three archive requests, could be swapped without an error from
// the compiler.
const BrRootCalls kOwn = {
    brResInit, brResUpdate, brResShutdown, brResRequestBaseArchive, brResRequestLevelArchive,
    brResRequestLvhArchive, brResIsBaseArchiveLoading, brResIsLevelArchiveLoading, brResIsLvhArchiveLoading,
    real_res_message_file,
    brPanelInit, brPanel00235010, brPanelDraw, brPanelShutdown, brPanel00234a00, brPanel00236280, brPanel002362e0,
    brPanel00236340,
    brHeroInit, brHero00263170, brHeroDraw, brHeroShutdown, brHero00262790, brHeroRelease,
    brSemblanInit, brSemblanShutdown, brSemblanLoad, brSemblanSetSemblan, brSemblanGetResource, brSemblanDestroy,
    brpSeqInit, brpSeqUpdate, brpSeqShutdown, brpSeqStart, brpSeqStartLevelUpMessage, brpSeqIsRunning,
    func_00275370, brpSeqDrawBirthScene,
    brLvpnlInit, brLvpnlUpdate, brLvpnlDraw, func_00275a80, func_00275a90, brLvpnlStartEntranceAnimation,
    brpSemblanInit, brpSemblanUpdate, brpSemblanShutdown, real_brp_open, func_00276ba0,
    func_00276d10, brpParamUpdate, brpParamDraw, brpParamShutdown, func_00276d90, func_00277070,
    H_Fade_FadeOut, H_Fade_FadeIn, H_Fade_IsFadeOutDone, real_fade_type, real_fade_duration, H_Snd_PlayBgm,
    H_Snd_PlayFile, real_cue, nmMesWindowOpenCurrent, nmMesWindowRequestCurrentMessage, real_window_value,
    real_window_string, real_window_update, nmMesWindowCurrentOpenState, nmMesWindowCloseCurrent,
    fclDestroyMessage, Q_Fldrc_ArePacksLoaded, Q_Fldrc_DestroyArchives,
    brRootCreateShuffleRootTask, sflRootRequestGroundArchive, func_001f4910, func_001f4930, func_001f4970,
    func_001f5810, func_001f30f0, func_001f30b0, brRewardGetExpPercent, sflResult001f9800,
    brDataAdjustExperience, func_001fbfa0, brfAddFriendExperience,
};
const BrRootCalls* sCalls = &kOwn;
// Reads the pointer on each call, so a table put in by brRootUseCalls takes effect from the next
// call on.
const BrRootCalls& c() { return *sCalls; }

BrRootWork* global_work() { return sWork ? qz_guest_ptr<BrRootWork>(sWork) : nullptr; }

// The work of a task's data word. Mend: a battle whose result could not be created passes no
// task; then there is no work and the calls do nothing (the console read through a null task).
BrRootWork* work_of(KwlnTask* task) {
  if (!task || !task->work) return nullptr;
  return qz_guest_ptr<BrRootWork>(task->work);
}
KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
KwlnTask* card_task(const BrRootWork* w) { return task_at(w->cardTask); }

// Port 0 of the pads as the updating task sees them.
const HPadRecord& pad() { return *qz_guest_ptr<HPadRecord>(kwln::kPads); }

// A fade-out of type t (with a 1-frame duration where one is named).
void fade_out(int16_t type, bool oneFrame) {
  // The fade is started first and its type and duration are set afterwards; state_semblans sets
  // the type before its fade-in instead.
  c().fade_out();
  c().fade_type(type);
  if (oneFrame) c().fade_duration(1);
}
// The message window's per-frame update; true once the message has ended.
bool window_done(int32_t close) {
  // The update comes before the state is read, so a message that ends in this frame is seen in
  // this frame. Each call steps the window, so a state should call this at most once per update.
  c().window_update(close);
  return c().window_state() == 0;
}
void hide_panels(BrRootWork* w) {
  // Starts the exit only. The shown flag drops at once while the panels still slide out, so a
  // caller that needs them gone polls panel_busy afterwards.
  c().panel_hide();
  w->flags &= ~kBrRootPanelsShown;
}
void open_window(BrRootWork* w, int32_t file, int32_t owner) {
  // The window gets a pointer to the copy held by the result resources, which stay its owner. That
  // copy exists only once the level archive has been taken apart, so the callers check
  // kBrRootLevelArchive first.
  c().window_open(c().res_message_file(file));
  w->windowOwner = owner;
}
const char* semblan_name(int32_t id) { return datSemblanGetRow(id); }

// The message of a skill of character 6's Semblan: its position among the Semblan's learnable
// skills, two positions renumbered in the second scenario.
int32_t char6_message(int32_t skill) {
  int32_t n = func_001fb1b0(kChar6, skill);
  if (datGetScenarioMode() != 0) {
    // For example, position 4 gives message 4 in scenario mode 0 and message 8 in the other modes;
    // position 3 stays 3 in both.
    if (n == 2) n = 7;
    else if (n == 4) n = 8;
  }
  return n;
}
void request_char6_skill(const BrRootWork* w) {
  // char6Index must be below char6Count; it is not checked here. The value slot is filled before
  // the message that goes with it is requested.
  const int32_t skill = w->char6Skills[w->char6Index];
  c().window_value(0, kValueSkill, skill);
  c().window_message(char6_message(skill));
}

void start_growth_run(int32_t id) {
  // The id is cut to its low 16 bits for the start arguments.
  const BrpSeqStartArgs args{0, static_cast<uint16_t>(id), 0};
  c().seq_start(&args);
}

// ---- States ----

void state_start(KwlnTask* task, BrRootWork* w) {
  // Nothing happens until the battle raises the gate through func_001f1b20. The archive test below
  // then holds the state until the images for the chosen path are there; both tests are repeated
  // on every update.
  if (!(w->flags & kBrRootFadeGate)) return;
  if (w->flags & kBrRootCardGame) {
    if (!(w->loaded & kBrRootGroundArchive)) return;
    c().cue(1, 0, 6, 14);
    c().card_start_intro(card_task(w));
    c().play_bgm(kBgmCard);
  } else {
    if (!(w->loaded & kBrRootBaseArchive)) return;
    // Without a card game this call is made here; with one, state_card_runs makes it after the
    // game has ended, because the base archive is requested only at the begin on that path.
    func_001f1c90(task);
    c().play_bgm(kBgmResult);
  }
  w->state = kBrRootGate;
}

void state_gate(BrRootWork* w) {
  if (w->flags & kBrRootCardGame) {
    if (c().card_intro_running(card_task(w))) return;
  } else if (c().panel_busy()) {
    return;
  }
  // Clearing the gate tells the battle, through func_001f1b40, that the entrance is over.
  // brRootBeginResult may be called from now on, as it expects kBrRootWaitBegin.
  w->flags &= ~kBrRootFadeGate;
  w->state = kBrRootWaitBegin;
}

void state_card_runs(KwlnTask* task, BrRootWork* w) {
  // Both the game and the base archive must be finished. The loader is asked directly because
  // brRootBeginResult requests this archive without setting a pending bit.
  if (c().card_running(card_task(w)) || c().res_base_loading()) return;
  func_001f1aa0(task);
  func_001f1c90(task);
  // With growth to come, the field archives are dropped and the hero level-up archive is requested
  // if needed before kBrRootCardEnd; without growth both states are skipped.
  w->state = (w->flags & kBrRootGrowthMask) ? kBrRootDropField : kBrRootCardEnd;
}

void state_confirm(KwlnTask* task, BrRootWork* w) {
  if (w->confirmStep == 0) {
    const HPadRecord& p = pad();
    // Cross and circle are taken from the pressed bits, triangle from the held bits, so a triangle
    // kept down passes this test on the first update that reaches it.
    if (!((p.pressed & (kPadCross | kPadCircle)) || (p.held & kPadTriangle))) return;
    // When a growth step follows, the machine moves on with the panels still up. Otherwise the
    // screen fades, the panels leave, and confirmStep 1 waits for their exit before going on.
    if (w->lastStep != kBrRootLastNone) return func_001f0d70(task);
    fade_out(kFadeEnd, true);
    hide_panels(w);
    w->confirmStep = 1;
    return;
  }
  if (c().panel_busy()) return;
  func_001f0d70(task);
}

void hero_step_3(KwlnTask* task, BrRootWork* w) {
  if (!window_done(1)) return;
  c().window_close(1);
  // After the last growth step the screen fades and step 4 releases the hero. When Semblan growth
  // follows, the hero is kept and state_semblans releases it in its step 3.
  if (w->lastStep == kBrRootLastHero) func_001f10f0();
  else func_001f0d70(task);
}

void state_hero(KwlnTask* task, BrRootWork* w) {
  switch (w->heroStep) {
    case 0:
      // Step 0 is entered when func_001f0f40 had to request the level archive. It waits for that
      // archive and for the hero level-up archive, then opens the window, which must have no owner
      // yet.
      if (!(w->loaded & kBrRootLevelArchive) || c().res_lvh_loading()) return;
      if (w->windowOwner != kBrRootOwnerNone) Q_Assert(kBareSource, 844);
      open_window(w, 0, kBrRootOwnerFile0);
      brRootStartHeroLevelUp();
      return;
    case 1:
      if (c().panel_busy()) return;
      // The level panel enters once the result panels have left. The flag keeps the entrance from
      // being restarted on each later update of this step.
      if (!(w->flags & kBrRootLvpnlEntrance)) {
        c().lvpnl_entrance();
        w->flags |= kBrRootLvpnlEntrance;
      }
      // With a grown capacity the messages run 2, 3, 4 through steps 1, 2 and 3. Without it
      // message 2 is the last one and hero_step_3 finishes from here, so heroStep stays 1 until
      // the step ends.
      if (w->flags & kBrRootCapacityGrew) {
        if (!window_done(0)) return;
        c().window_close(0);
        func_001f10b0();
        return;
      }
      return hero_step_3(task, w);
    case 2:
      if (!window_done(0)) return;
      c().window_close(0);
      // The new capacity goes into the value slot before message 4 is requested.
      c().window_value(0, kValueNumber, datSemblanGetHeroStockCapacity());
      c().window_message(4);
      c().cue(1, 0, 8, 0);
      w->heroStep = 3;
      return;
    case 3: return hero_step_3(task, w);
    case 4:
      if (!c().fade_done()) return;
      c().hero_release();
      func_001f0d70(task);
      return;
    default: return;
  }
}

void state_char6(KwlnTask* task, BrRootWork* w) {
  switch (w->char6Step) {
    // Each skill takes two messages: its own in step 1, then message 6 in step 2. With two skills
    // the steps run 0, 1, 2, 1, 2, 3. The first skill is read without a count check, so the list
    // must not be empty here.
    case 0:
      if (!(w->loaded & kBrRootLevelArchive)) return;
      if (w->windowOwner != kBrRootOwnerNone) Q_Assert(kBareSource, 710);
      open_window(w, 1, kBrRootOwnerFile1);
      w->char6Index = 0;
      request_char6_skill(w);
      func_005225a8("start huka\n");
      w->char6Step = 1;
      return;
    case 1:
      if (!window_done(1)) return;
      c().window_close(1);
      c().window_value(0, kValueSkill, w->char6Skills[w->char6Index]);
      c().window_message(6);
      w->char6Step = 2;
      return;
    case 2:
      if (!window_done(1)) return;
      c().window_close(1);
      if (++w->char6Index < w->char6Count) {
        request_char6_skill(w);
        w->char6Step = 1;
      } else {
        w->waitCounter = 0;
        w->char6Step = 3;
      }
      return;
    case 3:
      // The counter starts at 0 and the test lets 0 to 11 through, so twelve updates return here
      // and the thirteenth goes on.
      if (w->waitCounter <= kChar6WaitUpdates) {
        ++w->waitCounter;
        return;
      }
      func_001f0eb0(task);
      if (w->lastStep == kBrRootLastChar6) {
        fade_out(kFadeEnd, true);
        hide_panels(w);
        w->char6Step = 4;
        return;
      }
      // The next step needs file 0 in the window. It is opened here because, with the level
      // archive already loaded, func_001f0f40 and func_001f1140 skip the step 0 that would open
      // it.
      if (w->windowOwner != kBrRootOwnerFile1) Q_Assert(kBareSource, 810);
      c().window_destroy();
      open_window(w, 0, kBrRootOwnerFile0);
      func_001f0d70(task);
      return;
    case 4:
      if (c().panel_busy()) return;
      func_001f0d70(task);
      return;
    default: return;
  }
}

void state_semblans(KwlnTask* task, BrRootWork* w) {
  switch (w->semblanStep) {
    case 0:
      // Entered when func_001f1140 had to request the level archive, so no earlier growth step has
      // opened a window. The list must hold at least one Semblan, as entry 0 is read at once.
      if (!(w->loaded & kBrRootLevelArchive)) return;
      if (w->windowOwner != kBrRootOwnerNone) Q_Assert(kBareSource, 961);
      open_window(w, 0, kBrRootOwnerFile0);
      w->semblanIndex = 0;
      c().window_string(0, semblan_name(w->semblanList[0]));
      c().window_message(1);
      w->semblanStep = 1;
      return;
    case 1:
      if (c().panel_busy()) return;
      if (!window_done(1)) return;
      c().window_close(1);
      // Panels still on screen mean no hero level-up ran before, since that hides them; the growth
      // is then prepared behind them. Otherwise a fade-out hides the change, and step 2 waits for
      // it.
      if (w->flags & kBrRootPanelsShown) {
        w->semblanStep = 3;
      } else {
        fade_out(kFadeEnd, false);
        w->semblanStep = 2;
      }
      return;
    case 2:
      if (!c().fade_done()) return;
      w->semblanStep = 3;
      return;
    case 3: {
      // The message window is taken down before the growth run starts, and ownership passes to
      // kBrRootOwnerGrowth below.
      c().window_destroy();
      w->windowOwner = kBrRootOwnerNone;
      // After a hero level-up the level panel is already set up, and the flag keeps it from being
      // set up again.
      if (!(w->flags & kBrRootLvpnlSetUp)) {
        c().lvpnl_set_up();
        w->flags |= kBrRootLvpnlSetUp;
        if (w->windowOwner != kBrRootOwnerNone) Q_Assert(kBareSource, 1011);
      }
      const int32_t id = w->semblanList[w->semblanIndex];
      c().semblan_load(id);
      w->windowOwner = kBrRootOwnerGrowth;
      start_growth_run(id);
      c().preview_open(c().semblan_resource(), static_cast<uint32_t>(id));
      w->flags |= kBrRootBackdrop;
      // Releases the hero that hero_step_3 left in place because Semblan growth was to follow.
      if (w->flags & kBrRootHeroLevelUp) c().hero_release();
      w->semblanStep = 4;
      return;
    }
    case 4:
      // Waits until the sequence no longer holds for the preview; only then are the preview shown
      // and the parameter display built, on the same update.
      if (c().seq_waits_preview()) return;
      c().preview_show();
      c().param_build();
      // Counterpart of the choice in step 1: panels that covered the preparation slide out, while
      // a faded screen is brought back with a fade-in.
      if (w->flags & kBrRootPanelsShown) {
        hide_panels(w);
      } else {
        c().fade_type(kFadeGrowth);
        c().fade_in();
      }
      c().play_file(kJingleChannel, kJingle);
      w->semblanStep = 5;
      return;
    case 5:
      if (!c().fade_done()) return;
      c().seq_level_up_message();
      w->semblanStep = 6;
      return;
    case 6:
      if (c().seq_running()) return;
      // A further Semblan goes back to step 4, not step 3, so the window teardown, the preview
      // opening and the hero release are done once for the whole list. With two Semblans the steps
      // from 3 on run 3, 4, 5, 6, 4, 5, 6, 7.
      if (++w->semblanIndex < w->semblanCount) {
        const int32_t id = w->semblanList[w->semblanIndex];
        c().param_reset();
        start_growth_run(id);
        c().semblan_set(id);
        w->semblanStep = 4;
      } else {
        w->flags &= ~kBrRootBackdrop;
        fade_out(kFadeGrowth, false);
        w->semblanStep = 7;
      }
      return;
    case 7:
      if (!c().fade_done()) return;
      func_001f1210();
      // From kBrRootSemblanStep this falls to the default case of func_001f0d70 and so leads to
      // the reward items.
      func_001f0d70(task);
      return;
    default: return;
  }
}

void run_state(KwlnTask* task, BrRootWork* w) {
  // One state runs per update. A state set by a handler is first run on the next update.
  switch (w->state) {
    case kBrRootStart: return state_start(task, w);
    case kBrRootGate: return state_gate(w);
    case kBrRootCardRuns: return state_card_runs(task, w);
    case kBrRootDropField:
      // The field archives are destroyed only after their packs report loaded, so no load is cut
      // off.
      if (!c().packs_loaded()) return;
      c().drop_field_archives();
      w->state = kBrRootLvhRequest;
      return;
    case kBrRootLvhRequest:
      if (w->flags & kBrRootHeroLevelUp) c().res_request_lvh();
      w->state = kBrRootCardEnd;
      return;
    case kBrRootCardEnd:
      // The card-game task is kept until the panels' entrance has ended, then func_001f0a60
      // destroys it and the confirm screen takes over.
      if (c().panel_busy()) return;
      func_001f0a60(task);
      w->confirmStep = 0;
      w->state = kBrRootConfirm;
      return;
    case kBrRootConfirm: return state_confirm(task, w);
    case kBrRootHeroStep: return state_hero(task, w);
    case kBrRootChar6: return state_char6(task, w);
    case kBrRootSemblanStep: return state_semblans(task, w);
    default: return;  // 2 waits for the begin, 10 and 11 do nothing, 13 has finished
  }
}

void draw_backdrop(BrRootWork* w) {
  const OpDrawCalls& d = opDrawCalls();
  // Depth writing and testing are off, so the quad neither hides behind nor blocks anything by
  // depth; draw order alone puts it behind the hero and the growth sequence.
  d.render_state(kOpStateDepthWrite, 0);
  d.render_state(kOpStateDepthTest, 0);
  d.render_state(kOpStateFilter, kOpFilterLinear);
  d.gs_state(kGsTest, kGsTestNormal);
  d.gs_state(kGsBlend, kGsBlendNormal);
  d.render_state(kOpStateRaster, 0);
  opDrawQuad(&w->backdrop);
}

}  // namespace

const BrRootCalls& br_root_default_calls() { return kOwn; }
void brRootUseCalls(const BrRootCalls* calls) { sCalls = calls ? calls : &kOwn; }
const BrRootCalls& br_root_calls() { return *sCalls; }

GuestAddress br_root_work_global() { return sWork; }
void br_root_set_work_global(GuestAddress work) { sWork = work; }

BrRootWork* brRoot001f1c50() {
  // The callers here also test the returned pointer, so they do nothing when the assert returns.
  if (!sWork) Q_Assert(kSource, kGlobalLine);
  return global_work();
}
QZ_NATIVE(0x1F1C50, brRoot001f1c50, "p");

// ---- The battle's calls ----

KwlnTask* brRootStartBattleResult(BtlResultRecord* summary) { return brRootCreateBattleResultTask(summary); }

void func_001f1b20(KwlnTask* task) {
  if (BrRootWork* w = work_of(task)) w->flags |= kBrRootFadeGate;
}
QZ_NATIVE(0x1F1B20, func_001f1b20, "vp");

int32_t func_001f1b40(KwlnTask* task) {
  // Returns the flag bit itself, not 1, so compare it with 0. It is set from func_001f1b20 until
  // state_gate has seen the entrance finish.
  const BrRootWork* w = work_of(task);
  return w ? static_cast<int32_t>(w->flags & kBrRootFadeGate) : 0;
}
QZ_NATIVE(0x1F1B40, func_001f1b40, "ip");

int32_t brRootIsResultActive(KwlnTask* task) {
  const BrRootWork* w = work_of(task);
  return w ? static_cast<int32_t>(w->flags & kBrRootRunning) : 0;
}

void brRootBeginResult(KwlnTask* task) {
  BrRootWork* w = work_of(task);
  if (!w) return;
  // Must come after state_gate has finished. An earlier call would overwrite the state and pass
  // over the start and its archive wait.
  if (w->state != kBrRootWaitBegin) Q_Assert(kSource, 1310);
  if (w->flags & kBrRootCardGame) {
    c().card_camera(card_task(w));
    c().res_request_base();
    // From here func_001f1f40 asks the card-game task for its answer, and the shutdown destroys
    // that task if it still exists.
    w->flags |= kBrRootCardTaskAlive;
    w->state = kBrRootCardRuns;
  } else {
    w->confirmStep = 0;
    w->state = kBrRootConfirm;
  }
  // The skip bit holds the state machine back for one update; the subsystems are still stepped in
  // it.
  w->flags |= kBrRootRunning | kBrRootSkipUpdate;
}

int32_t func_001f1f40() {
  const BrRootWork* w = brRoot001f1c50();
  if (!w) return 0;
  // While the card game is alive its round decides, and only an answer of exactly 1 counts as
  // ready. Otherwise the result is ready when the experience is computed and no growth is due, so
  // a pending level-up gives 0.
  if ((w->flags & kBrRootCardTaskAlive) && w->cardTask) return c().card_round_ready(card_task(w)) == 1 ? 1 : 0;
  return ((w->flags & kBrRootExpComputed) && !(w->flags & kBrRootGrowthMask)) ? 1 : 0;
}
QZ_NATIVE(0x1F1F40, func_001f1f40, "i");

void func_001f1c20(KwlnTask* task) {
  sWork = 0;
  // Mend: no task, nothing to end (the kernel stops the run on a null task).
  if (task) kwlnTaskDestroyWithHierarchy(task);
}
QZ_NATIVE(0x1F1C20, func_001f1c20, "vp");

// ---- Creation ----

KwlnTask* brRootCreateBattleResultTask(BtlResultRecord* summary) {
  auto* w = static_cast<BrRootWork*>(kwln::sg_malloc(kBrRootWorkBytes, kBrRootAllocHint));
  if (!w) return nullptr;  // Mend: no memory, no result (the console wrote through a null record).
  // Set before the calls below, so that code reached from them can find the record through
  // brRoot001f1c50. The block is not cleared as a whole: a new field needs its own starting value.
  sWork = qz_h2g(w);
  w->flags = 0;
  w->pending = 0;
  w->loaded = 0;
  w->windowOwner = kBrRootOwnerNone;
  w->wonCount = 0;
  w->rewardPercent = 100;

  // The task takes over the record: its destroy callback frees it.
  KwlnTask* task = kwlnTaskCreateWithAutoPriority(nullptr, 10, "battle result", brRootUpdateBattleResultTask,
                                                  brRootDestroyBattleResultTask, w);
  const KwlnTaskUpdateFn draws[4] = {brRootUpdateBattleResultDraw0Task, brRootUpdateBattleResultDraw1Task,
                                     brRootUpdateBattleResultDraw2Task, brRootUpdateBattleResultDraw3Task};
  for (int i = 0; i < 4; ++i) {
    // The draw tasks share the record but have no destroy callback, so it is freed just once. As
    // children of the result task they go with it when its hierarchy is destroyed.
    KwlnTask* d = kwlnTaskInitEx("battle result draw", kDrawPriority[i], 1, 2, draws[i], nullptr, w);
    w->drawTasks[i] = d ? qz_h2g(d) : 0;
    if (d && task) kwlnTaskAddChild(task, d);
  }
  w->cardTask = 0;

  // The flags were zeroed above, so the card-game test further down depends on what is set from
  // here on. Keep this call ahead of it.
  brRootInitFromBattleResult(task, summary);

  // The resources must be bound before the archive request below, since brResRequestBaseArchive
  // asserts and requests nothing without a bound record.
  c().res_init(&w->res);
  c().panel_init(&w->panel);
  c().hero_init(&w->hero);
  c().semblan_init(&w->semblan);
  c().seq_init(&w->seqWork);
  c().lvpnl_init(&w->lvpnl);
  c().preview_init(&w->preview);
  c().param_init(&w->param);

  // Mend: the quad starts cleared; its texture coordinates and reciprocal depths are never set
  // and the console drew it with whatever the heap held there.
  std::memset(&w->backdrop, 0, sizeof w->backdrop);
  bpTexSetQuadDepth(&w->backdrop, 0.0f);
  const BpRect screen{0, 0, 640, 448};
  bpTexSetQuadRect(&w->backdrop, &screen);
  bpTexSetQuadColor(&w->backdrop, kBackdropColour);

  // Each path waits for one archive. Its pending bit turns into a loaded bit in the update task,
  // and state_start waits for that.
  if (w->flags & kBrRootCardGame) {
    KwlnTask* card = c().card_create(&w->handOver);
    w->cardTask = card ? qz_h2g(card) : 0;
    c().card_request_ground(card);
    w->pending |= kBrRootGroundArchive;
  } else {
    c().res_request_base();
    w->pending |= kBrRootBaseArchive;
  }
  w->state = kBrRootStart;
  qz_guest_write32(kSndBattleVoiceWord, 0);
  return task;
}

// ---- The task ----

GuestAddress brRootUpdateBattleResultTask(KwlnTask* task) {
  BrRootWork* w = work_of(task);
  // Resources are stepped before the loading checks below. An archive that is taken apart in this
  // update thus gets its loaded bit and is seen by the state machine in the same update.
  c().res_update();
  c().panel_update();
  c().hero_update();
  c().seq_update();
  c().lvpnl_update();
  c().preview_update();
  c().param_update();
  if (!w) return 0;
  // One-shot bit from brRootBeginResult: it is cleared and the state machine rests for this
  // update. The pending bits are not looked at either and are handled on the next one.
  if (w->flags & kBrRootSkipUpdate) {
    w->flags &= ~kBrRootSkipUpdate;
    return 0;
  }
  if ((w->pending & kBrRootGroundArchive) && !c().card_ground_pending(card_task(w))) {
    w->pending &= ~kBrRootGroundArchive;
    w->loaded |= kBrRootGroundArchive;
  }
  if ((w->pending & kBrRootBaseArchive) && !c().res_base_loading()) {
    w->pending &= ~kBrRootBaseArchive;
    w->loaded |= kBrRootBaseArchive;
  }
  if ((w->pending & kBrRootLevelArchive) && !c().res_level_loading()) {
    w->pending &= ~kBrRootLevelArchive;
    w->loaded |= kBrRootLevelArchive;
  }
  run_state(task, w);
  return 0;
}
QZ_HOSTFN(brRootUpdateBattleResultTask, "ip");

void brRootDestroyBattleResultTask(KwlnTask* task) { brRootShutdownSubsystems(task); }
QZ_HOSTFN(brRootDestroyBattleResultTask, "vp");

void brRootShutdownSubsystems(KwlnTask* task) {
  BrRootWork* w = work_of(task);
  if (!w) return;
  // The window goes first because it may have been opened on a message file copy that res_shutdown
  // frees.
  if (w->flags & kBrRootGrowthMask) c().window_destroy();
  c().semblan_shutdown();
  c().hero_shutdown();
  c().panel_shutdown();
  // Comes after the Semblan, hero and panel shutdowns, as it destroys the texture sets and rasters
  // the resources hand out.
  c().res_shutdown();
  c().seq_shutdown();
  c().lvpnl_shutdown();
  c().preview_shutdown();
  c().param_shutdown();
  if ((w->flags & kBrRootCardTaskAlive) && w->cardTask) kwlnTaskDestroyWithHierarchy(card_task(w));
  // Freed last: the flags and the card task are still read above, and the subsystems' records lie
  // inside this block.
  kwln::sg_free(w);
}

GuestAddress brRootUpdateBattleResultDraw0Task(KwlnTask* task) {
  BrRootWork* w = work_of(task);
  // Drawn before the hero and the sequence so that it lies behind them.
  if (w && (w->flags & kBrRootBackdrop)) draw_backdrop(w);
  c().hero_draw();
  c().seq_draw();
  return 0;
}
QZ_HOSTFN(brRootUpdateBattleResultDraw0Task, "ip");

GuestAddress brRootUpdateBattleResultDraw1Task(KwlnTask* task) {
  const BrRootWork* w = work_of(task);
  // The panels are drawn by this task or by draw task 2, never by both. The kBrRootChar6Step flag
  // picks one, which moves the panels from priority 6335 to 5256 once character 6's step begins.
  if (w && (w->flags & kBrRootChar6Step)) c().panel_draw();
  return 0;
}
QZ_HOSTFN(brRootUpdateBattleResultDraw1Task, "ip");

GuestAddress brRootUpdateBattleResultDraw2Task(KwlnTask* task) {
  const BrRootWork* w = work_of(task);
  if (w && !(w->flags & kBrRootChar6Step)) c().panel_draw();
  return 0;
}
QZ_HOSTFN(brRootUpdateBattleResultDraw2Task, "ip");

GuestAddress brRootUpdateBattleResultDraw3Task(KwlnTask*) {
  c().param_draw();
  c().lvpnl_draw();
  return 0;
}
QZ_HOSTFN(brRootUpdateBattleResultDraw3Task, "ip");

// ---- Steps ----

void func_001f0d70(KwlnTask* task) {
  BrRootWork* w = work_of(task);
  if (!w) return;
  const uint32_t f = w->flags;
  // The state tells which steps are behind, and falling through tries the later ones in order.
  // With hero and Semblan level-ups set, a call from kBrRootConfirm starts the hero step, one from
  // kBrRootHeroStep the Semblan step, and one from kBrRootSemblanStep adds the reward items.
  switch (w->state) {
    case kBrRootConfirm:
      if (f & kBrRootChar6Skills) return brRoot001f1e90(task);
      [[fallthrough]];
    case kBrRootChar6:
      if (f & kBrRootHeroLevelUp) return func_001f0f40(task);
      [[fallthrough]];
    case kBrRootHeroStep:
      if (f & kBrRootSemblanLevelUp) return func_001f1140(task);
      [[fallthrough]];
    default: return brRootAddRewardItems(task);
  }
}
QZ_NATIVE(0x1F0D70, func_001f0d70, "vp");

void brRoot001f1e90(KwlnTask* task) {
  BrRootWork* w = work_of(task);
  if (!w) return;
  // This step comes first in the chain, so the level archive must be neither requested nor loaded
  // yet. The later growth steps reuse what is loaded here.
  if (w->pending & kBrRootLevelArchive) Q_Assert(kSource, 1948);
  if (w->loaded & kBrRootLevelArchive) Q_Assert(kSource, 1949);
  c().res_request_level();
  w->flags |= kBrRootChar6Step;
  w->pending |= kBrRootLevelArchive;
  w->char6Step = 0;
  w->state = kBrRootChar6;
}
QZ_NATIVE(0x1F1E90, brRoot001f1e90, "vp");

void func_001f0f40(KwlnTask* task) {
  BrRootWork* w = work_of(task);
  if (!w) return;
  // A loaded archive means character 6's step ran before and left the window open on file 0, so
  // the level-up starts at once. Otherwise the archive is requested and step 0 waits for it.
  if (w->loaded & kBrRootLevelArchive) {
    brRootStartHeroLevelUp();
  } else {
    if (w->pending & kBrRootLevelArchive) Q_Assert(kSource, 1439);
    c().res_request_level();
    w->pending |= kBrRootLevelArchive;
    w->heroStep = 0;
  }
  w->state = kBrRootHeroStep;
}
QZ_NATIVE(0x1F0F40, func_001f0f40, "vp");

void func_001f1140(KwlnTask* task) {
  BrRootWork* w = work_of(task);
  if (!w) return;
  // When an earlier growth step loaded the archive, its window is still open on file 0 and takes
  // the first message directly. This does the work of step 0 without opening the window again.
  if (w->loaded & kBrRootLevelArchive) {
    w->semblanIndex = 0;
    c().window_string(0, semblan_name(w->semblanList[0]));
    c().window_message(1);
    w->semblanStep = 1;
  } else {
    if (w->pending & kBrRootLevelArchive) Q_Assert(kSource, 1509);
    c().res_request_level();
    w->pending |= kBrRootLevelArchive;
    w->semblanStep = 0;
  }
  w->state = kBrRootSemblanStep;
}
QZ_NATIVE(0x1F1140, func_001f1140, "vp");

void brRootStartHeroLevelUp() {
  BrRootWork* w = brRoot001f1c50();
  if (!w) return;
  c().window_value(0, kValueNumber, datGetLevel(1));
  c().window_message(2);
  c().panel_hide();
  // Clearing the entrance flag lets state_hero start the level panel's entrance after the result
  // panels have left; clearing the shown flag sends a later Semblan step down its fade path.
  w->flags &= ~(kBrRootLvpnlEntrance | kBrRootPanelsShown);
  c().hero_level_up();
  c().lvpnl_set_up();
  w->flags |= kBrRootLvpnlSetUp;
  c().play_file(kJingleChannel, kJingle);
  w->heroStep = 1;
}

void func_001f10b0() {
  BrRootWork* w = brRoot001f1c50();
  if (!w) return;
  c().window_message(3);
  w->heroStep = 2;
}
QZ_NATIVE(0x1F10B0, func_001f10b0, "v");

void func_001f10f0() {
  BrRootWork* w = brRoot001f1c50();
  if (!w) return;
  // Step 4 waits for this fade before it releases the hero, so the hero does not vanish in view.
  fade_out(kFadeGrowth, false);
  w->heroStep = 4;
}
QZ_NATIVE(0x1F10F0, func_001f10f0, "v");

void func_001f0a60(KwlnTask* task) {
  BrRootWork* w = work_of(task);
  if (!w) return;
  // Mend: with no card-game task there is nothing to destroy (the kernel stops on a null task).
  if (KwlnTask* card = card_task(w)) kwlnTaskDestroyWithHierarchy(card);
  // Flag and address are both cleared so that the shutdown does not destroy the card-game task a
  // second time.
  w->flags &= ~kBrRootCardTaskAlive;
  w->cardTask = 0;
}
QZ_NATIVE(0x1F0A60, func_001f0a60, "vp");

void func_001f1210() {
  // Called from the last Semblan step after the fade-out is done, so the growth resources go while
  // the screen is covered.
  c().semblan_destroy();
  c().window_close(1);
}
QZ_NATIVE(0x1F1210, func_001f1210, "v");

void func_001f0ab0(KwlnTask* task) {
  BrRootWork* w = work_of(task);
  if (!w) return;
  // The step is reset together with the state; a leftover 1 would skip the button test in
  // state_confirm.
  w->confirmStep = 0;
  w->state = kBrRootConfirm;
}
QZ_NATIVE(0x1F0AB0, func_001f0ab0, "vp");

// The card game's running flag: bit 0 of the flags word behind its work's mode word.
int32_t func_001f30b0(KwlnTask* card) {
  if (!card || !card->work) return 0;  // Mend: no card-game task, no game running.
  return static_cast<int32_t>(qz_guest_read32(card->work + 4) & 0x1);
}
QZ_NATIVE(0x1F30B0, func_001f30b0, "ip");

bool func_001f30d0(KwlnTask* task) { return kwlnTaskDestroyWithHierarchy(task); }
QZ_NATIVE(0x1F30D0, func_001f30d0, "ip");

void func_001f0fd0() { c().hero_release(); }
QZ_NATIVE(0x1F0FD0, func_001f0fd0, "v");
