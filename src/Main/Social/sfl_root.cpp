// The card game's shuffle root (see sfl_root.h): creation with its draw tasks and modules, the
// per-frame order, the phases of a card game with the pick, shut-down, and the round operations.
#include "Main/Social/sfl_root.h"

#include <algorithm>
#include <cstring>

#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Kernel/h_pad.h"
#include "Kernel/h_snd.h"
#include "Kernel/main.h"
#include "Kernel/process.h"
#include "Event/Fcl/fcl_misc.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/dat_record.h"
#include "Main/Battle/Result/br_root.h"
#include "Main/Social/card_game.h"
#include "Main/dat.h"
#include "Text/text.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/trap.h"
#include "sg/sg.h"
#include "sg/sg_engine.h"

namespace {

// Each failed check passes this tag and its own ...Line constant to Q_Assert, so two asserts can
// be told apart in a report. Give a new check its own constant.
constexpr const char* kSource = "Main/Battle/Result/sfl_root";
constexpr int kBoundLine = 254, kEmptySlotLine = 2460, kRewardStateLine = 2371;
constexpr uint32_t kDraw0Priority = 4207, kDraw1Priority = 6310;
constexpr uint16_t kPadTriangle = 0x10, kPadCross = 0x40, kPadAnyStart = 0x9FF;
constexpr int32_t kShuffleSkipFrames = 15;
constexpr int32_t kChoiceList = 8;
constexpr int32_t kValueNumber = 0;
// Messages of the base archive's message file.
constexpr int32_t kMsgSuit = 0, kMsgSemblan = 1, kMsgSemblanAbove = 2, kMsgSemblanHeld = 3, kMsgBlank = 4,
                  kMsgLastSelection = 5, kMsgAgainSeen = 6, kMsgAgainFirst = 7, kMsgShining = 50;
// The pick counter's auxiliary counters.
constexpr int32_t kAuxPickTarget = 56, kAuxPickCount = 57;
constexpr int32_t kHero = 1;
constexpr int kActionCountLine = 2161, kZeroTotalLine = 2187;
constexpr int kRankRowLine = 1231, kSemblanListLine = 1453, kLayoutColumnLine = 1558, kRateSumLine = 1575,
              kSpeedSumLine = 1596, kCardCountLine = 1643, kSpanLine = 1732;
// kDraws times kDrawWeight must stay 100: the card set picks a draw with roll(100) / kDrawWeight,
// which has to land in 0..4.
constexpr int kMaxCards = 6, kMaxSemblans = 5, kDraws = 5, kDrawWeight = 20, kMaxSpan = 4;
constexpr uint8_t kSemblanRowSkip = 0xDB;
constexpr int32_t kFlagNoShiningA = 3168, kFlagNoShiningB = 5155, kFlagShiningTwice = 4889;
constexpr int32_t kSuitSword = 0, kSuitCoin = 1, kSuitWand = 2, kSuitCup = 3;
// Indexed by the current suit. No entry maps a suit to itself (0 to 2, 1 to 0, 2 to 1, 3 to 1), so
// a replacement is sure to change the card.
constexpr uint8_t kSuitReplacement[4] = {2, 0, 1, 1};
constexpr int32_t kShuffleLeadFrames = 10;

// Guest address of the running game's work, 0 while there is none. Creation sets it before the
// modules start, shut-down clears it after the free, and the functions that get no usable task
// reach the work through it.
GuestAddress sWork = 0;

void window_update(int32_t close) { nmMesWindowUpdateCurrent(close); }
int32_t window_open(const void* file) { return nmMesWindowOpenCurrent(const_cast<void*>(file)); }
void assist_open(const void* file) { func_003c94e0(file ? qz_h2g(file) : 0); }
void assist_message(int32_t record) { func_003c9790(record); }
void view_window(const float* window) {
  if (void* camera = kwlnGetMainCamera()) qzsg_SgCameraSetViewWindow(camera, window);
}
void near_clip(float distance) {
  if (void* camera = kwlnGetMainCamera()) qzsg_SgCameraSetNearClipPlane(camera, distance);
}
void set_camera(void* node, void* camera) { sflCameraSetCamera(node, camera); }
int32_t get_flag(int32_t flag) { return datGetFlag(flag); }
int32_t hero_level() { return datGetLevel(kHero); }
// An empty slot gives -1, which func_001f5760 tells apart from a real id.
int32_t stock_id(int32_t slot) {
  const DatSemblan* s = datSemblanGetHeroSemblan(slot);
  return s ? s->id : -1;
}
void stock_remove(int32_t id) { datSemblanRemoveHeroSemblanById(id); }
// The table's address is read afresh from its guest word at each call, and 0 there gives null, so
// callers must test the result. The id is not checked against the table's size.
const uint8_t* semblan_row(int32_t id) {
  const GuestAddress rows = qz_guest_read32(kDatSemblanBaseRowsWord);
  return rows ? qz_guest_ptr<uint8_t>(rows + kDatSemblanBaseRowBytes * static_cast<uint32_t>(id)) : nullptr;
}
// An encounter without a row gives 0, the value on which func_001f3270 asserts before it goes on
// with rank row 0.
int32_t encounter_card_set(int32_t encounter) {
  const EncountEntry* row = datUnitEncountRow(encounter);
  return row ? row->cardSet : 0;
}
const char* suit_name(int32_t suit) {
  // Mend: a suit outside 0..3 or a name not filled in has no text.
  if (suit < 0 || suit > 3 || !sSflSuitNames[suit]) return "";
  return qz_guest_ptr<char>(sSflSuitNames[suit]);
}
// Mend: a row index outside the tables gives no row (the builder then writes a bare script).
const SflShuffleRate* shuffle_rate(int32_t row) {
  return row >= 0 && row < kSflShuffleRateRows ? &func_00209e80()->rows[row] : nullptr;
}
const SflShuffleSpeed* shuffle_speed(int32_t row) {
  return row >= 0 && row < kSflShuffleSpeedRows ? &func_00209e90()[row] : nullptr;
}

// The entries are matched to the fields of SflRootCalls by position alone. Insert or move one here
// and in the struct together: two neighbours with the same signature would swap without a compile
// error.
const SflRootCalls kOwn = {
    gcResInit, sflResInit, sflGroundInit, sflPanelInit, func_0023d7f0, gcPoseInit, sflCameraInit, sflCardInit,
    sflScriptInit, sflCursorInit, brRewardInit, sflPselInit, sflPselOverlayInit, sflCountInit, sflSemblanInit,
    sflSemblanShutdown, sflCountShutdown, brRewardShutdown, sflPselShutdown, sflPselOverlayShutdown,
    sflCursorShutdown, sflScriptClearWork, sflCardShutdown, sflCameraShutdown, gcPoseShutdown, sflPanel0023d870,
    sflPanelShutdown, sflGroundShutdown, func_0021a1b0, sflResShutdown,
    gcResUpdate, sflResUpdate, sflPselUpdate, brRewardUpdate, sflCountUpdate, sflCursorUpdate, sflPanelUpdate,
    func_0024db90, func_0024dc10, sflCameraUpdate, sflCardUpdate, sflGroundUpdate, sflSemblanUpdate,
    sflGroundDraw, sflCardDraw, sflCountDraw, sflCursorDraw, brRewardDraw, sflPselDraw, sflPanelDraw,
    sflResRequestGroundArchive, sflResRequestBaseArchive, sflResRequestEffectArchive, sflResRequestTutorialArchive,
    sflResRequestSemblanChangeSprite, sflResIsBaseArchivePending, sflResIsGroundArchivePending,
    sflResIsEffectArchivePending, sflResIsTutorialArchivePending, sflResIsSemblanChangeSpritePending,
    sflResGetBaseSpriteData, sflResGetTutorialFile, sflResDestroyTutorialFiles,
    func_0023c280, sflGround0023c350, func_0023d130, sflGround0023d1f0, func_0023ca10, func_0023cda0,
    sflGround0023cd50, sflGround0023d0e0, func_0023ee50, func_0023f010, func_0023f1d0, sflPanelIsAnimating,
    sflPanel0023f430,
    sflCardIsReady, sflCardBeginRender, sflCardEndRender, sflCardResetAllNodes, sflCard00259250, sflCard002592c0,
    sflCardIsBusy, sflCard00258a50, sflCard00258af0, sflCardStartSelection, sflCardStopSelection, sflCard00258490,
    sflCardGetCurrentNode, sflCard002580e0, sflCard00258090, sflCardStartShuffleSpin, sflCard002595c0,
    sflCard00259310, sflCard00259380, sflCard002561c0, sflCard002561d0,
    sflScriptStartQueuedCommands, sflScriptDispatchCommands, sflScriptIsRunning, sflCursorStart, sflCursorHide,
    sflCountStart, sflCountFadeOut, sflCountIsActive, brRewardStart, brRewardIsActive, brRewardRegisterEntry,
    sflResult001f9630, sflResult001f9770,
    func_001f3270, sflRootCreateShuffleCommand, func_001f4750, sflRootDoubleChance,
    window_open, nmMesWindowRequestCurrentMessage, nmMesWindowQueueCurrentChoice, window_update,
    nmMesWindowCurrentOpenState, nmMesWindowCloseCurrent, fclDestroyMessage, nmMesWindowLatchChoice,
    nmMesWindowGetCurrentChoice, nmMesWindowSetCurrentValue, nmMesWindowSetCurrentString, assist_open,
    assist_message,
    sdkSndStartStream, view_window, near_clip, gcResRequestMiscCardTexture, sflCameraInitNode,
    sflCameraRegisterNode, sflCameraSetPositionPose, sflCameraSetTargetPose, set_camera, sflCameraActivateNode,
    qzsg_SgpRandom, get_flag, datSetFlag, datGetAuxData, datSetAuxData, hero_level, datSemblanCountHeroSemblans,
    stock_id, stock_remove, datSemblanGetRow,
    sflCardGetRootCount, sflCardPrepareNodes, shuffle_rate, shuffle_speed,
    semblan_row, encounter_card_set, datGetScenarioMode, func_00209dc0, func_00209e70, func_00209e10,
    func_00209e20, func_00209e60, brRewardHasEntry, brRewardCupCardIsUseful, sflCardAddSemblanNode,
    sflCardAddSuitNode, sflCardAddBlankNode, sflCard00255170, sflCard00255190, sflCardFinishNodeStreams,
    suit_name,
};
// The phases and round operations call the modules through this table, so another table can stand
// in for them. The script queue, gcPose and kwln task calls go direct and are not redirected.
const SflRootCalls* sCalls = &kOwn;
const SflRootCalls& c() { return *sCalls; }

// The running card game's work; asserts that there is one.
SflRootWork* bound() {
  if (!sWork) {
    // Callers test for the null that follows, so they leave early if Q_Assert returns.
    Q_Assert(kSource, kBoundLine);
    return nullptr;
  }
  return qz_guest_ptr<SflRootWork>(sWork);
}
// The work of the card game's task (null without a task or work).
SflRootWork* work_of(KwlnTask* task) {
  // Unlike bound() this does not assert, so the status queries can be asked without a card game
  // and simply answer 0.
  if (!task || !task->work) return nullptr;
  return qz_guest_ptr<SflRootWork>(task->work);
}

const HPadRecord& pad() { return *qz_guest_ptr<HPadRecord>(kwln::kPads); }

// Runs the message window one frame; true once its message has ended.
bool window_done(int32_t close) {
  // The window is updated before its state is read, so a message that ends in this frame is
  // noticed in this frame. Call it once per frame, as each call moves the window on.
  c().window_update(close);
  return c().window_state() == 0;
}

// ---- The pick (state 11) ----

}  // namespace

// Departure: the chances' place in the executable's data is not known; 0 for every round.
int32_t sflRootDoubleChance(int32_t) {
  // The round passed in makes no difference here. With a chance of 0 the test r < chance in pick
  // fails for each roll, so a further round is granted only if another call table supplies real
  // chances.
  qzpc_unknown_place("the card game's further-round chances (sflRootDoubleChance)", "0 for every round");
  return kSflRootDoubleChanceDefault;
}

namespace {

void pick(KwlnTask* task, SflRootWork* w) {
  // Selection ends first: the count fades, the cursor hides and the card is locked before the
  // current node is read, so the node judged below is the one the player stopped on.
  c().count_fade_out();
  c().cursor_hide();
  func_001f56b0();
  c().card_lock();
  SflCardNode* node = c().card_current();
  c().panel_clear();
  c().window_close(0);
  // kSflRootDouble still holds the previous round's result up to this point, because func_001f3270
  // reads it to widen the level window of the round that it granted. Clearing it earlier would
  // lose that.
  w->flags &= ~(kSflRootShuffleBuilt | kSflRootDouble);
  if (w->round < kSflDoubleRounds && c().get_flag(kSflFlagDoubleRolls)) {
    // r lies in 0..99, so a chance of 30 passes for 0..29, which is 30 in 100. The roll is made
    // only in the early rounds and with the flag set, so the number of random calls per pick
    // varies.
    const uint32_t r = c().random() % 100u;
    const int32_t chance = c().double_chance(w->round);
    qzpf_printf("double : [%d<%d]\n", 0, static_cast<int32_t>(r), chance);
    if (static_cast<int32_t>(r) < chance) w->flags |= kSflRootDouble;
  }
  // Mend: without a card under the cursor there is nothing to reveal or offer.
  if (!node) return;
  const bool blank = node->kind == kSflCardBlank;
  const bool shining = c().card_shining(node) != 0;
  const bool above = node->kind == kSflCardSemblan && c().card_marker(node) != 0;
  // A blank, a shining card or a Semblan marked as above the hero cancels a further round even
  // when the roll granted it. These cards can get the last-selection offer below instead.
  if (blank || shining || above) w->flags &= ~kSflRootDouble;
  if (w->flags & kSflRootDouble) {
    c().cue(1, 0, 6, 1);
    c().card_message(task);
    c().card_reveal();
    // A granted further round leaves before the offer roll, so one pick cannot lead to both.
    return;
  }
  const uint32_t r = c().random() % 100u;
  c().cue(1, 0, 6, 1);
  // One roll serves all three cases. With r = 5 a blank or a shining suit card gets the offer, but
  // a marked Semblan does not, since it needs r below 3.
  const bool offer = (blank && r < 10) || (node->kind == kSflCardSuit && shining && r < 10) || (above && r < 3);
  if (offer) {
    c().card_quiet_reveal();
    // card_message is held back here: state 15 or 16 calls it once the player has answered. In the
    // other branch it runs at once and moves the game to state 17.
    w->state = 13;
  } else {
    c().card_message(task);
    c().card_reveal();
  }
}

// Registers the picked card with the reward (state 17).
void register_pick(SflRootWork* w) {
  SflCardNode* node = c().card_current();
  if (!node) return;  // Mend: no card under the cursor, nothing won.
  switch (node->kind) {
    case kSflCardBlank: c().reward_clear_suits(); break;
    case kSflCardSuit: c().reward_register(&node->kind); break;
    case kSflCardSemblan:
      // A marked Semblan or one already in the hero's stock wins nothing. func_001f4750 tests the
      // same two conditions to choose its message, so change both together. The id is the signed
      // low half of valueA.
      if (!c().card_marker(node) && !func_001f5760(static_cast<int16_t>(node->valueA & 0xFFFF)))
        c().reward_register(&node->kind);
      break;
    default: break;
  }
  // The flag outlives the round. func_001f53a0 reads it to show the shining message before the
  // reward, and func_001f5510 to set a game flag at the end.
  if (c().card_shining(node)) w->flags |= kSflRootShiningPicked;
}

// ---- The phases ----

void run_state(KwlnTask* task, SflRootWork* w) {
  const HPadRecord& p = pad();
  // One state runs per frame, and a state that waits just returns and is tried again. The plain
  // path is 1, 2, 3, 7, 8, 10, 11, 17, 22, 23, then 0. States 4 to 6 show the tutorial, 9 follows
  // a skipped shuffle, 13 to 16 make the last-selection offer, 18 to 21 offer a further round, 25
  // leads back to 1, and 24 shows the shining message.
  switch (w->state) {
    case 1:
      // Loaded archives and cards are not enough: startFlag stays 0 until func_001f30f0 has placed
      // the camera, so the first round cannot begin before that.
      if (c().res_base_pending() || c().card_pending() || w->startFlag != 1) return;
      c().card_begin_render();
      // The message file, the ground layout and these two archive requests serve the whole game,
      // so later rounds skip them and go straight to their cards.
      if (w->round == 0) {
        c().window_open(c().res_message_data());
        c().ground_start_layout();
        c().res_request_effect();
        c().res_request_change_sprite();
      }
      c().panel_card_count();
      c().card_layout();
      w->state = 2;
      return;
    case 2:
      if (c().ground_layout_running() || c().card_layout_running()) return;
      // Asked after the layout has ended, so the tutorial opens over cards that lie still.
      if (func_001f4990() == 1) {
        c().res_request_tutorial();
        w->state = 4;
      } else {
        w->state = 3;
      }
      return;
    case 3:
      // The buttons count on a fresh press, while holding triangle is enough by itself.
      // build_shuffle moves the game to state 7, so no state is set here.
      if (!(w->flags & kSflRootFirstFrame) && ((p.pressed & kPadAnyStart) || (p.held & kPadTriangle)))
        c().build_shuffle();
      return;
    case 4:
      if (c().res_tutorial_pending()) return;
      // The window opened in state 1 is destroyed to make room for the tutorial's file; state 6
      // opens the message file again.
      c().window_destroy();
      c().window_open(c().res_tutorial_file(0));
      c().window_message(0);
      w->state = 5;
      return;
    case 5:
      if (!window_done(1)) return;
      c().window_close(1);
      c().window_destroy();
      // The second tutorial file is opened and shown through the assist calls, yet state 6 waits
      // for it with the same window check.
      c().assist_open(c().res_tutorial_file(1));
      c().assist_message(0);
      w->state = 6;
      return;
    case 6:
      if (!window_done(1)) return;
      c().window_close(1);
      c().window_destroy();
      // The window goes before the tutorial files it was showing. The base message file must then
      // be reopened, since the messages of the pick come from it.
      c().res_destroy_tutorial();
      c().window_open(c().res_message_data());
      w->state = 3;
      return;
    case 7:
      if (c().card_busy()) return;
      c().script_start();
      // Reset for each shuffle; otherwise a later round would start with the skip already allowed.
      w->shuffleFrames = 0;
      w->state = 8;
      return;
    case 8:
      // The counter stops at 15 and the skip is tested against that value, so skipping is possible
      // from the fifteenth frame of the shuffle onwards. Triangle held from the start skips on
      // exactly that frame.
      if (w->shuffleFrames < kShuffleSkipFrames) ++w->shuffleFrames;
      if (w->shuffleFrames == kShuffleSkipFrames && ((p.pressed & kPadCross) || (p.held & kPadTriangle))) {
        c().card_skip();
        w->state = 9;
        return;
      }
      c().script_dispatch();
      if (!c().script_running()) {
        w->selectionDelay = 0;
        w->state = 10;
      }
      return;
    case 9:
      // After a skip the script is no longer dispatched; the selection starts as soon as the cards
      // have finished their skip movement.
      if (!c().card_skip_running()) func_001f55e0();
      return;
    case 10:
      // A negative delay counts up to zero, one per frame: -3 would wait three frames and start on
      // the fourth. State 8 leaves 0 here, so the selection starts at once.
      if (w->selectionDelay < 0) ++w->selectionDelay;
      else func_001f55e0();
      return;
    case 11:
      // The pick is made by cross, by held triangle, or without a button once the count has
      // stopped running.
      if (c().count_active() && !(p.pressed & kPadCross) && !(p.held & kPadTriangle)) return;
      pick(task, w);
      return;
    case 13:
      // The effect archive was requested in state 1 of the first round and may still be loading
      // when a quick player gets here.
      if (c().res_effect_pending()) return;
      c().cue(1, 15, 6, 13);
      c().panel_result_b();
      c().ground_burst_b();
      c().window_message(kMsgLastSelection);
      c().window_choice(kChoiceList);
      w->state = 14;
      return;
    case 14:
      if (window_done(0)) w->state = 15;
      return;
    case 15:
      if (c().window_latch() != 0) return;
      c().window_close(0);
      qzpf_printf("+------------- SFL_MODE_LAST_SEL -------------+\n", 0);
      if (c().window_get_choice() == 1) {
        // Choice 1 keeps the card. Otherwise the cards spin again, and since card_message and
        // register_pick both ask for the current node anew, the card current after the spin is the
        // one that counts.
        c().card_message(task);
      } else {
        c().card_spin();
        w->state = 16;
      }
      return;
    case 16:
      if (!c().card_spin_running()) c().card_message(task);
      return;
    case 17: {
      if (c().panel_animating() || c().ground_burst_b_running()) return;
      const int32_t close = (w->flags & kSflRootDouble) ? 1 : 0;
      if (!window_done(close)) return;
      c().window_close(close);
      // The first time the window reports its end, only the flag is dropped. The card is
      // registered in a later frame, after all the waits above have passed once more.
      if (w->flags & kSflRootMessagePending) {
        w->flags &= ~kSflRootMessagePending;
        return;
      }
      // The card is registered before the further round is offered, so it is kept whatever the
      // player answers, and before state 25 resets the nodes.
      register_pick(w);
      if (w->flags & kSflRootDouble) {
        w->state = 18;
      } else {
        c().card_stop_selection();
        // Must run while the state is still 17, because func_001f53a0 asserts on states it does
        // not expect.
        func_001f53a0();
      }
      return;
    }
    case 18:
      if (c().res_effect_pending()) return;
      c().panel_result_a();
      c().cue(1, 2, 6, 13);
      if (w->round == 0) c().ground_burst_a();
      w->state = 19;
      return;
    case 19:
      if (c().panel_animating() || c().ground_burst_a_running()) return;
      // The longer-lived game flag, not the round, decides the text: the first offer shows
      // kMsgAgainFirst and sets the flag, and from then on kMsgAgainSeen is shown.
      if (c().get_flag(kSflFlagOfferSeen)) {
        c().window_message(kMsgAgainSeen);
      } else {
        c().window_message(kMsgAgainFirst);
        c().set_flag(kSflFlagOfferSeen, 1);
      }
      c().window_choice(kChoiceList);
      w->state = 20;
      return;
    case 20:
      if (window_done(0)) w->state = 21;
      return;
    case 21:
      c().window_close(1);
      // Choice 1 ends the game with the reward; anything else sends the cards back for the next
      // round.
      if (c().window_get_choice() == 1) func_001f53a0();
      else func_001f5650();
      return;
    case 22:
      if (!c().reward_active()) w->state = 23;
      return;
    case 23:
      // The game is not ended while the effect archive is still loading.
      if (!c().res_effect_pending()) func_001f5510();
      return;
    case 24:
      if (!window_done(0)) return;
      c().window_close(0);
      // Called with state 24, which lets func_001f53a0 pass the shining test; from another state
      // it would come straight back to this message.
      func_001f53a0();
      return;
    case 25:
      if (c().card_return_running()) return;
      // Raised before build_round, which derives the number of blanks and Semblan tries from it.
      // The old nodes are reset first, as build_round adds new ones and then sets state 1.
      ++w->round;
      c().card_stop_selection();
      c().card_end_render();
      c().card_reset();
      c().build_round(task);
      return;
    default: return;  // 0 and 12: nothing happens
  }
}

}  // namespace

GuestAddress sfl_root_work_global() { return sWork; }

// The pointer is kept and the table is not copied, so the caller's table must outlive its use.
// Null brings back the modules' own functions.
void sflRootUseCalls(const SflRootCalls* calls) { sCalls = calls ? calls : &kOwn; }

// ---- The task ----

KwlnTask* brRootCreateShuffleRootTask(BrRootHandOver* block) {
  auto* w = static_cast<SflRootWork*>(kwln::sg_malloc(kSflRootWorkBytes, kSflRootAllocHint));
  if (!w) return nullptr;  // Mend: no memory, no card game (the console wrote through a null record).
  // The modules bind zero-filled blocks.
  std::memset(w, 0, kSflRootWorkBytes);
  // Set this early because func_001f4650 and build_round fall back on bound() when the task could
  // not be created.
  sWork = qz_h2g(w);
  // kSflRootRunning stays set until func_001f5510 drops it at the end of the reward.
  w->flags = kSflRootRunning | kSflRootFirstFrame;
  KwlnTask* task = kwlnTaskCreateWithAutoPriority(nullptr, 10, "shuffle root", brRootUpdateShuffleRootTask,
                                                  brRootDestroyShuffleRootTask, w);
  KwlnTask* d0 = kwlnTaskInitEx("shuffle root draw 0", kDraw0Priority, 1, 2, brRootUpdateShuffleRootDraw0Task,
                                nullptr, w);
  KwlnTask* d1 = kwlnTaskInitEx("shuffle root draw 1", kDraw1Priority, 1, 2, brRootUpdateShuffleRootDraw1Task,
                                nullptr, w);
  w->drawTask0 = d0 ? qz_h2g(d0) : 0;
  w->drawTask1 = d1 ? qz_h2g(d1) : 0;
  // The draw tasks share the root's work but have their own priorities, so the ground and the rest
  // of the table are drawn at different points of the frame.
  if (task && d0) kwlnTaskAddChild(task, d0);
  if (task && d1) kwlnTaskAddChild(task, d1);
  const float window[2] = {0.6666667f, 0.5f};
  c().view_window(window);

  // The modules bind blocks that lie inside w rather than memory of their own, so w may be freed
  // only after their shut-down calls. build_round further down adds card nodes and needs the card
  // module started by then.
  c().gc_res_init(&w->gcRes);
  c().res_init(&w->res);
  c().ground_init(&w->ground);
  c().panel_init(&w->panel);
  c().panel_open();
  c().pose_init(&w->pose);
  c().camera_init(&w->camera);
  c().card_init(&w->card);
  c().script_init(&w->script);
  c().cursor_init(&w->cursor);
  c().reward_init(w->reward);
  c().psel_init(w->psel);
  c().psel_overlay_init(w->pselOverlay);
  c().count_init(&w->count);
  c().semblan_init(w->semblan);

  w->round = 0;
  // Has to come before build_round, which reads the levels, the encounter and the mode stored
  // here.
  func_001f4650(task, block);
  w->state = 0;
  c().build_round(task);
  // Holds the game in state 1 until func_001f30f0 sets the flag.
  w->startFlag = 0;
  return task;
}

GuestAddress brRootUpdateShuffleRootTask(KwlnTask* task) {
  SflRootWork* w = work_of(task);
  if (!w) return 0;
  // Both flags are set by the calls that start the work and dropped here once the module reports
  // it done, so func_001f4910 and func_001f4970 can change their answer only from one update to
  // the next.
  if ((w->flags & kSflRootGroundPending) && !c().res_ground_pending()) w->flags &= ~kSflRootGroundPending;
  if ((w->flags & kSflRootIntroRunning) && !c().ground_intro_running()) w->flags &= ~kSflRootIntroRunning;
  c().gc_res_update();
  c().res_update();
  c().psel_update();
  c().reward_update();
  // Resources, pick display and reward are brought up to date before the phase tests them. Count,
  // cursor, panel, camera, cards and ground follow it, so what a phase starts is handled in the
  // same frame.
  run_state(task, w);
  c().count_update();
  c().cursor_update();
  c().panel_update();
  c().pose_advance();
  c().pose_evaluate();
  c().camera_update();
  c().card_update();
  c().ground_update();
  c().semblan_update();
  // Dropped at the very end so that the whole first update, the phase included, still sees it.
  w->flags &= ~kSflRootFirstFrame;
  return 0;
}
QZ_HOSTFN(brRootUpdateShuffleRootTask, "ip");

void brRootDestroyShuffleRootTask(KwlnTask* task) { brRootShutdownShuffleSubsystems(task); }
QZ_HOSTFN(brRootDestroyShuffleRootTask, "vp");

GuestAddress brRootUpdateShuffleRootDraw0Task(KwlnTask*) {
  c().ground_draw();
  return 0;
}
QZ_HOSTFN(brRootUpdateShuffleRootDraw0Task, "ip");

GuestAddress brRootUpdateShuffleRootDraw1Task(KwlnTask*) {
  c().card_draw();
  c().count_draw();
  c().cursor_draw();
  c().reward_draw();
  c().psel_draw();
  c().panel_draw();
  return 0;
}
QZ_HOSTFN(brRootUpdateShuffleRootDraw1Task, "ip");

void brRootShutdownShuffleSubsystems(KwlnTask* task) {
  SflRootWork* w = work_of(task);
  // The modules close in roughly the reverse order of their creation, and they do so even when the
  // task has no work.
  c().semblan_shutdown();
  c().count_shutdown();
  c().reward_shutdown();
  c().psel_shutdown();
  c().psel_overlay_shutdown();
  c().cursor_shutdown();
  c().script_clear();
  c().card_shutdown();
  c().camera_shutdown();
  c().pose_shutdown();
  c().panel_close();
  c().panel_shutdown();
  c().ground_shutdown();
  c().gc_res_release();
  c().res_shutdown();
  c().window_destroy();
  // Comes after the shut-down calls, since the modules' blocks are part of this memory. sWork is
  // cleared next so that bound() cannot hand out the freed address.
  if (w) kwln::sg_free(w);
  sWork = 0;
}

void func_001f30f0(KwlnTask* task) {
  SflRootWork* w = work_of(task);
  if (!w) return;  // Mend: no card game, no camera to place.
  // Places the game's camera and then lets the game begin. The card game may be created and
  // loading long before this is called; state 1 waits for the startFlag set at the end.
  c().near_clip(1.0f);
  c().request_misc_texture();
  w->round = 0;
  // First the camera's place, then the point it looks at: both are at height 100 with the target
  // 200 further along z, so the view is level.
  const float positions[2][3] = {{0.0f, 100.0f, 0.0f}, {0.0f, 100.0f, 200.0f}};
  GcPose* poses[2] = {&w->cameraPosition, &w->cameraTarget};
  for (int i = 0; i < 2; ++i) {
    gcPose0024fd10(poses[i]);
    gcPoseSetPosition(poses[i], positions[i]);
    gcPoseRegister(poses[i]);
    gcPose0024f090(poses[i]);
  }
  // The node is initialised before it is registered under index 0, and it gets its two poses and
  // the main camera before that same index is activated.
  c().camera_init_node(&w->cameraNode);
  c().camera_register_node(0, &w->cameraNode);
  c().camera_position_pose(&w->cameraNode, &w->cameraPosition);
  c().camera_target_pose(&w->cameraNode, &w->cameraTarget);
  c().camera_set_camera(&w->cameraNode, kwlnGetMainCamera());
  c().camera_activate(0);
  w->startFlag = 1;
}
QZ_NATIVE(0x1F30F0, func_001f30f0, "vp");

// ---- Round operations ----

void sflRootRequestGroundArchive(KwlnTask* task) {
  SflRootWork* w = work_of(task);
  if (!w) return;  // Mend: no card game to request for.
  c().res_request_ground();
  // The update task drops this flag when the archive has loaded; until then func_001f4910 answers
  // 1.
  w->flags |= kSflRootGroundPending;
}

int32_t func_001f4910(KwlnTask* task) {
  const SflRootWork* w = work_of(task);
  return w && (w->flags & kSflRootGroundPending) ? 1 : 0;
}
QZ_NATIVE(0x1F4910, func_001f4910, "ip");

void func_001f4930(KwlnTask* task) {
  SflRootWork* w = work_of(task);
  if (!w) return;
  c().ground_start_intro();
  // Set after the start call, because the update task drops the flag as soon as the ground reports
  // no running intro.
  w->flags |= kSflRootIntroRunning;
}
QZ_NATIVE(0x1F4930, func_001f4930, "vp");

int32_t func_001f4970(KwlnTask* task) {
  const SflRootWork* w = work_of(task);
  return w && (w->flags & kSflRootIntroRunning) ? 1 : 0;
}
QZ_NATIVE(0x1F4970, func_001f4970, "ip");

int32_t func_001f5810(KwlnTask* task) {
  const SflRootWork* w = work_of(task);
  // State 1 counts as not ready even with everything loaded, because the effect and change-sprite
  // archives are requested only on leaving it. Without a card game the answer is 0 as well.
  if (!w || (w->flags & kSflRootGroundPending) || w->state == 1) return 0;
  return !c().res_base_pending() && !c().card_pending() && !c().res_effect_pending() &&
                 !c().res_change_sprite_pending()
             ? 1
             : 0;
}
QZ_NATIVE(0x1F5810, func_001f5810, "ip");

int32_t func_001f4650(KwlnTask* task, const BrRootHandOver* block) {
  SflRootWork* w = work_of(task);
  // Mend: without the task's work the global one serves (creation always has both).
  if (!w) w = bound();
  if (!w || !block) return kSflModeNormal;  // Mend: no parameters, a normal encounter.
  // Kept for the card set: the highest level bounds the Semblan levels, and the encounter selects
  // the rank row.
  w->highestLevel = block->topLevel;
  w->averageLevel = block->averageLevel;
  w->encounter = block->encounter;
  // The tutorial encounter comes first. The first-Semblan deal is given only while the hero does
  // not hold that Semblan yet; otherwise the same encounter is a normal one. Both special modes
  // shape round 0 only.
  if (block->encounter == kSflTutorialEncounter) w->mode = kSflModeTutorial;
  else if (block->encounter == kSflFirstSemblanEncounter && !func_001f5760(kSflFirstSemblan))
    w->mode = kSflModeFirstSemblan;
  else w->mode = kSflModeNormal;
  return w->mode;
}

void func_001f4750(KwlnTask*) {
  SflRootWork* w = bound();
  if (!w) return;
  // The message matches what register_pick will do with the card: the blank, marked and held cases
  // each have their own text. Values and strings are put in place before the message that shows
  // them is requested.
  if (SflCardNode* node = c().card_current()) {  // Mend: no card under the cursor, no message.
    if (node->kind == kSflCardBlank) {
      c().window_message(kMsgBlank);
      c().cue(1, 15, 6, 11);
    } else if (node->kind == kSflCardSuit) {
      c().window_value(0, kValueNumber, node->valueB);
      c().window_string(1, c().suit_name(node->valueA));
      c().window_message(kMsgSuit);
    } else if (c().card_marker(node)) {
      c().window_message(kMsgSemblanAbove);
      c().cue(1, 15, 6, 11);
    } else {
      const int32_t id = static_cast<int16_t>(node->valueA & 0xFFFF);
      c().window_string(0, c().semblan_name(id));
      c().window_message(func_001f5760(id) ? kMsgSemblanHeld : kMsgSemblan);
    }
  }
  // Runs for each kind of card, and without a card too, so the game still moves on. The flag makes
  // state 17 see the window's end twice before it registers the card.
  w->flags |= kSflRootMessagePending;
  w->state = 17;
}

namespace {

// One roll r % m. Mend: a count of 0 gives 0 instead of dividing by zero (the call is still made).
uint32_t roll(int32_t m) {
  const uint32_t r = c().random();
  return m > 0 ? r % static_cast<uint32_t>(m) : 0;
}
float fdiv(float a, float b) { return qzpc_ee_div(a, b); }
float fadd(float a, float b) { return qzpc_ee_add(a, b); }

void queue_act() {
  // The wait makes the script finish these actions before it reads the next command, so the moves
  // play one after another.
  sflScriptQueueStartActionsCommand();
  sflScriptQueueWaitForActionsCommand();
}

}  // namespace

void sflRootCreateShuffleCommand() {
  SflRootWork* w = bound();
  if (!w) return;
  // Stays set through the shuffle and selection until pick clears it.
  w->flags |= kSflRootShuffleBuilt;
  // The commands are written into the game's own work, so the script stays readable for as long as
  // the game exists.
  sflScriptConfigureCommandBuffer(qz_h2g(w->commands), kSflRootCommandBytes);
  qzpf_printf("sfl_root: start create shuffle command\n", 0);
  qzpf_printf("\n", 0);
  sflScriptQueueWaitCommand(kShuffleLeadFrames);
  // n counts the piles on the table as the script will leave them: a close lowers it and a reopen
  // raises it again.
  int32_t n = c().card_root_count();
  qzpf_printf("sfl : num_root\n", 0);
  qzpf_printf("\n", 0);
  const SflShuffleRate* rate = c().shuffle_rate(w->rateRow);
  const SflShuffleSpeed* speed = c().shuffle_speed(w->speedRow);
  // A missing row acts as all zeros. The count is then 0 and the limit -0.5, so the loop does not
  // run and the script holds just the lead wait and the end.
  const SflShuffleRate noRate{};
  const SflShuffleSpeed noSpeed{};
  if (!rate) rate = &noRate;
  if (!speed) speed = &noSpeed;
  const int32_t r0 = rate->swap, r1 = rate->out, r2 = rate->close;
  const int32_t s0 = speed->firstFrames, s1 = speed->lastFrames, count = speed->actions;

  // The shares feed the log alone. With weights swap 2, out 1 and close 1 they are 0.5, 0.25 and
  // 0.25, and the logged act value is 0.5 + 0.25 + 3 * 0.25 = 1.5.
  const float t = static_cast<float>(r0 + r1 + r2);
  const float swapShare = fdiv(float(r0), t), closeShare = fdiv(float(r2), t), outShare = fdiv(float(r1), t);
  qzpf_printf("rate\n", 0);
  qzpf_printf("swap  : %f\n", 0, double(swapShare));
  qzpf_printf("close : %f\n", 0, double(closeShare));
  qzpf_printf("out   : %f\n", 0, double(outShare));
  qzpf_printf("\n", 0);
  qzpf_printf("value\n", 0);
  qzpf_printf("swap  : %f\n", 0, 1.0);
  qzpf_printf("close : %f\n", 0, 1.0);
  qzpf_printf("out   : %f\n", 0, 3.0);
  qzpf_printf("\n", 0);
  qzpf_printf("act: %f\n", 0, double(fadd(fadd(swapShare, closeShare), 3.0f * outShare)));
  qzpf_printf("cnt_act: %d\n", 0, count);

  c().random();  // one roll, not used
  // A swap weight of 0 becomes 1 when closes are possible. From three piles a close leaves two,
  // where neither a close nor an immediate reopen is allowed; with an out weight of 0 nothing
  // could then be drawn.
  const int32_t x = r0 ? r0 : (r2 ? 1 : 0);
  if (count < 1) Q_Assert(kSource, kActionCountLine);
  // v grows in whole steps, and the half keeps the comparison clear of rounding. A count of 4
  // gives 3.5, so swaps alone run at v = 0, 1, 2 and 3, which is four actions.
  const float limit = qzpc_ee_sub(float(count), 0.5f);
  qzpf_printf("max_act: %f\n", 0, double(limit));

  float v = 0.0f;
  int32_t open[kSflRootCommandBytes / 8];  // sizes of the closes not reopened yet
  int32_t openCount = 0;
  bool lastClose = false;
  while (v <= limit) {
    // A reopen right after a close would just undo it, so it is barred until a swap has come
    // between.
    const bool reopen = openCount > 0 && !lastClose;
    // A close needs three piles: it joins at least two and must leave one outside.
    const int32_t closeRange = n >= 3 ? r2 : 0, reopenRange = reopen ? r2 : 0;
    const int32_t total = x + closeRange + r1 + reopenRange;
    if (total == 0) {
      Q_Assert(kSource, kZeroTotalLine);
      break;  // Mend: no action can be drawn; the script ends here instead of dividing by zero.
    }
    // The value slides from the first frames towards the last as v grows. With 30, 10 and a count
    // of 4, v = 2 gives 30 + 2 * -20 / 4 = 20. It is queued before the action it applies to.
    const float duration = fadd(float(s0), fdiv(v * float(s1 - s0), float(count)));
    sflScriptQueueSetCardValueCommand(qzpc_ee_ftoi(duration));
    // One roll walks the ranges in order, less the width of each range passed. With swap 4, close
    // 2, reopen 2 and out 1, u of 0..3 swaps, 4..5 closes, 6..7 reopens and 8 shuffles. Changing
    // the order of the branches changes the script for the same rolls.
    int32_t u = static_cast<int32_t>(roll(total));
    if (u < x) {
      const int32_t a = static_cast<int32_t>(roll(n)), b = static_cast<int32_t>(roll(n - 1));
      // Turns two rolls into two different places, the lower first: b skips over a when it is not
      // below it. With n = 4, a = 3 and b = 1 give 1 and 3, and a = b = 2 give 2 and 3.
      sflScriptQueueSwapCommand(a < b ? a : b, a > b + 1 ? a : b + 1);
      v = fadd(v, 1.0f);
      lastClose = false;
      queue_act();
    } else if ((u -= x) < closeRange) {
      // The size runs from 2 to n - 1, and the closed cards count as one pile afterwards. With n =
      // 6 and k = 2 the size is 4 and n becomes 3, so a start of 0..2 keeps all four inside the
      // six places.
      const int32_t k = static_cast<int32_t>(roll(n - 2));
      const int32_t size = k + 2;
      n = n - k - 1;
      const int32_t s = static_cast<int32_t>(roll(n));
      sflScriptQueueCloseCommand(s, size);
      v = fadd(v, 1.0f);
      if (openCount < static_cast<int32_t>(sizeof open / sizeof open[0])) open[openCount++] = size;
      lastClose = true;
      queue_act();
    } else if ((u -= closeRange) < reopenRange) {
      sflScriptQueueOpenCommand(0);
      // Undoes the latest close first: 3 piles and a size of 4 give 6 again. v is not raised, so a
      // reopen uses up none of the action count, but each one consumes a recorded close.
      n = n + open[--openCount] - 1;
      lastClose = false;
      queue_act();
    } else {
      sflScriptQueueShuffleCommand();
      // Counts as three actions, so it brings the end of the script closer than a swap or a close
      // does.
      v = fadd(v, 3.0f);
    }
    qzpf_printf("val_act: %f\n", 0, double(v));
  }
  // Closes still standing are opened again at the end, so the selection starts with the cards
  // spread out.
  for (int32_t i = 0; i < openCount; ++i) {
    sflScriptQueueOpenCommand(0);
    queue_act();
  }
  sflScriptQueueEndCommand();
  c().card_prepare();
  c().cue(1, 0, 6, 1);
  // State 7 starts the queued commands, so the end command has to be in the buffer before this.
  w->state = 7;
}


namespace {

// Round flags of the card set.
constexpr uint32_t kRoundFirstDraw = 0x1, kRoundSecondDraw = 0x2, kRoundShining = 0x4, kRoundShone = 0x8,
                   kRoundBelowHero = 0x10;

struct Slot {
  // For a Semblan card, suit carries the Semblan's id; for a blank both numbers are 0.
  int32_t kind, suit, value;
};
struct Entry {
  int16_t id;
  uint32_t flags;  // bit 0: base level above the hero's
};

int32_t base_level(int32_t id) {
  const uint8_t* row = c().semblan_row(id);
  // A Semblan without a row counts as level 0 and so is not treated as above the hero.
  return row ? row[3] : 0;
}

int32_t level_limit(int32_t level) {
  // The result is an exclusive bound, since the caller keeps levels below it. A table entry of 12
  // gives 13, so level 12 is still allowed. Outside the table a hero of level 40 gets 35, which
  // admits levels up to 34.
  if (c().scenario_mode() != 0) {
    if (level >= kSflScenarioCardLevelFirst && level < kSflScenarioCardLevelFirst + kSflScenarioCardLevelCount)
      return sScenarioCardLevels[level - kSflScenarioCardLevelFirst] + 1;
  } else if (level >= kSflCardLevelFirst && level < kSflCardLevelFirst + kSflCardLevelCount) {
    return sCardLevels[level - kSflCardLevelFirst] + 1;
  }
  return level - 5;
}

// The first position whose cumulative weight exceeds r.
int32_t pick_weighted(const uint8_t* weights, int stride, int count, uint32_t r) {
  // Weights 10, 30, 60 with r = 35 add up to 10, then 40, so position 1 is chosen. stride steps
  // over weights that sit inside larger records. If r is not below the whole sum, the last
  // position is returned.
  uint32_t sum = 0;
  for (int i = 0; i < count; ++i) {
    sum += weights[i * stride];
    if (r < sum) return i;
  }
  return count - 1;
}

// {lowest, highest} of a suit in a value range row.
const uint8_t* suit_range(const SflBlankRange& row, int32_t suit) {
  switch (suit) {
    case kSuitSword: return row.sword;
    case kSuitWand: return row.wand;
    case kSuitCup: return row.cup;
    default: return row.coin;
  }
}

int32_t suit_value(const SflBlankRange& range, int32_t suit) {
  const uint8_t* lh = suit_range(range, suit);
  // A range of one value uses up no random number.
  if (lh[0] == lh[1]) return lh[0];
  int32_t k = lh[1] - lh[0] + 1;
  qzpf_printf("num %d\n", 0, k);
  if (k > kMaxSpan) {
    Q_Assert(kSource, kSpanLine);
    k = kMaxSpan;  // Mend: the span weights have rows for spans up to 4 only.
  }
  if (k < 2) return lh[0];  // Mend: a range whose highest is below its lowest gives the lowest.
  // The table holds rows of four weights, starting with the one for span 2. A range of 2..4 has
  // span 3, so its row begins at offset 4, and a drawn position of 0..2 gives the value 2..4.
  const int8_t* weights = c().span_weights() + kMaxSpan * (k - 2);
  int32_t sum = 0;
  for (int32_t i = 0; i < k; ++i) {
    qzpf_printf("%d,", 0, weights[i]);
    sum += static_cast<uint8_t>(weights[i]);
  }
  qzpf_printf("\n", 0);
  const uint32_t r = roll(sum);
  qzpf_printf("rnd %d\n", 0, static_cast<int32_t>(r));
  const int32_t j = pick_weighted(reinterpret_cast<const uint8_t*>(weights), 1, k, r);
  qzpf_printf("j %d\n", 0, j);
  return lh[0] + j;
}

bool reward_holds(int16_t id) {
  // Builds the reward's card form of kind, id and value. The id goes in unsigned, as 16 bits
  // without sign extension.
  const int32_t card[3] = {kSflCardSemblan, static_cast<uint16_t>(id), 0};
  return c().reward_has(card) != 0;
}

}  // namespace

void func_001f3270(KwlnTask* task) {
  // Builds a round in a fixed order: Semblan candidates, the round's Semblans and shining, the
  // layout with its shuffle rows, the number of cards, the slots, and last the card nodes. The
  // steps share one random sequence, so moving a roll changes everything drawn after it.
  SflRootWork* w = work_of(task);
  if (!w) w = bound();
  if (!w) return;
  const int32_t level = c().hero_level();
  const int32_t limit = level_limit(level);
  const int32_t top = static_cast<int16_t>(w->highestLevel);
  // Lowest base level allowed: a top of 40 gives 30, a top of 60 gives 45, and in a round granted
  // by a further chance 60 gives 40. The flag still comes from the previous pick.
  const int32_t low = (w->flags & kSflRootDouble) ? top - 20 : (top < 50 ? top - 10 : top - 15);

  // Candidates of the level window and the next Semblan above the hero.
  int16_t candidates[256];
  int32_t candidateCount = 0, next = -1, best = 100;
  for (int32_t id = 0; id < 256; ++id) {
    const uint8_t* row = c().semblan_row(id);
    if (!row || (row[0] & kSemblanRowSkip)) continue;
    const int32_t b = row[3];
    if (b < low || b > top) continue;
    // Looks for the lowest level above the hero inside the window and below 100. The strict
    // comparison keeps the smallest id when two share that level.
    if (level < b && b < best) next = id, best = b;
    if (b < limit) candidates[candidateCount++] = static_cast<int16_t>(id);
  }
  // In one case out of ten the next Semblan above the hero replaces all candidates, so each of the
  // five draws below is that Semblan. Rounds granted by a further chance do not get this.
  if (!(w->flags & kSflRootDouble) && next >= 0 && roll(100) <= 9) {
    candidates[0] = static_cast<int16_t>(next);
    candidateCount = 1;
  }
  int16_t draws[kDraws];
  int32_t drawCount = 0;
  // The draws are made with replacement, so the same Semblan can turn up more than once.
  if (candidateCount > 0)
    for (int i = 0; i < kDraws; ++i) draws[drawCount++] = candidates[roll(candidateCount)];

  int32_t rankIndex = c().encounter_card_set(w->encounter);
  if (rankIndex == 0) Q_Assert(kSource, kRankRowLine);
  if (rankIndex < 0 || rankIndex >= kSflCardRankRows) rankIndex = 0;  // Mend: stay inside the table.
  const SflCardRankRow& rank = c().rank_rows()[rankIndex];

  Entry list[kMaxSemblans];
  int32_t listCount = 0;
  uint32_t roundFlags = 0;
  int32_t cards = 0;
  const bool tutorial = w->mode == kSflModeTutorial && w->round == 0;
  const bool firstSemblan = w->mode == kSflModeFirstSemblan && w->round == 0;
  // The scripted deals apply to round 0 only and make no rolls for Semblans or shining. The
  // tutorial has one Semblan among four cards; the other deal has two cards, both Semblans.
  if (tutorial) {
    list[listCount++] = {kSflFirstSemblan, 0};
    roundFlags = kRoundFirstDraw;
    cards = 4;
  } else if (firstSemblan) {
    list[listCount++] = {kSflFirstSemblan, 0};
    list[listCount++] = {kSflSecondSemblan, 0};
    roundFlags = kRoundFirstDraw | kRoundSecondDraw;
    cards = 2;
  } else {
    // The second draw is rolled only after the first succeeds. With 60 and 25, two Semblans come
    // up in 15 of 100 rounds and a single one in 45.
    if (static_cast<int32_t>(roll(100)) < rank.firstDraw)
      roundFlags = static_cast<int32_t>(roll(100)) < rank.secondDraw ? kRoundFirstDraw | kRoundSecondDraw
                                                                   : kRoundFirstDraw;
    if (!c().get_flag(kFlagNoShiningA) && !c().get_flag(kFlagNoShiningB)) {
      const int32_t r = static_cast<int32_t>(roll(100));
      // The flag doubles the threshold, so a chance of 5 becomes 10 in 100.
      const int32_t threshold = rank.shining * (c().get_flag(kFlagShiningTwice) ? 2 : 1);
      if (r < threshold) roundFlags |= kRoundShining;
    }
    // The first round tries as many Semblans as its draw flags allow; later rounds make five tries
    // whatever the flags say.
    const int32_t n = w->round == 0
                          ? ((roundFlags & kRoundFirstDraw) ? 1 : 0) + ((roundFlags & kRoundSecondDraw) ? 1 : 0)
                          : 5;
    if (drawCount > 0)
      for (int32_t i = 0; i < n; ++i) {
        // roll(100) / 20 gives each of the five draws the same chance; 57 selects draw 2.
        const int16_t id = draws[roll(100) / kDrawWeight];
        // A Semblan already won in this game is not dealt again, and the lost try is not made up
        // for.
        if (reward_holds(id)) continue;
        if (listCount >= kMaxSemblans) {
          Q_Assert(kSource, kSemblanListLine);
          continue;  // Mend: the list keeps its five entries.
        }
        list[listCount++] = {id, 0};
      }
  }
  for (int32_t i = 0; i < listCount; ++i) {
    // An entry above the hero's level is marked on its node later on. One entry at or below that
    // level is enough to set kRoundBelowHero, which selects the layout row.
    if (base_level(list[i].id) > level) list[i].flags |= 1;
    else roundFlags |= kRoundBelowHero;
  }

  int32_t column = rank.layoutColumn;
  if (column < 1 || column > kSflLayoutColumns) {
    Q_Assert(kSource, kLayoutColumnLine);
    column = 1;  // Mend: stay inside the action rows.
  }
  // The first match wins: a Semblan the hero can take, then shining, then the plain first round
  // (3) or a plain later round (2). The column is counted from 1, hence the - 1 below.
  const int32_t action = (roundFlags & kRoundBelowHero) ? 0 : (roundFlags & kRoundShining) ? 1 : w->round == 0 ? 3 : 2;
  w->layoutRow = c().action_rows()->rows[action][column - 1];
  if (w->layoutRow >= kSflRewardRows) w->layoutRow = 0;  // Mend: stay inside the layout rows.
  const SflRewardRow& layout = c().reward_rows()->rows[w->layoutRow];

  int32_t rateSum = 0, speedSum = 0;
  for (const SflWeightPair& p : layout.rates) rateSum += p.weight;
  for (const SflWeightPair& p : layout.speeds) speedSum += p.weight;
  if (rateSum == 0) Q_Assert(kSource, kRateSumLine);
  // The stride of 2 steps over weight and row pairs, and the counts 6 and 3 have to match the
  // lengths of the two lists.
  w->rateRow = layout.rates[pick_weighted(&layout.rates[0].weight, 2, 6, roll(rateSum))].row;
  if (speedSum == 0) Q_Assert(kSource, kSpeedSumLine);
  w->speedRow = layout.speeds[pick_weighted(&layout.speeds[0].weight, 2, 3, roll(speedSum))].row;

  if (!tutorial && !firstSemblan)
    cards = layout.minCards == layout.maxCards ? layout.minCards
                                               : layout.minCards + static_cast<int32_t>(roll(layout.maxCards - layout.minCards + 1));
  qzpf_printf("card num %d\n", 0, cards);
  if (cards > kMaxCards) {
    Q_Assert(kSource, kCardCountLine);
    cards = kMaxCards;  // Mend: the table holds six cards at most.
  }
  if (cards < 1) cards = 1;  // Mend: a round always deals a card.

  // There is one blank for each round already played, but one place is always left for another
  // card: round 2 with four cards has two blanks, round 5 has three.
  const int32_t blanks = std::min(cards - 1, w->round);
  const int32_t semblans = std::min(cards - blanks, listCount);
  const SflBlankRange& range = c().blank_ranges()[rank.valueRangeRow < kSflBlankRangeRows ? rank.valueRangeRow : 0];
  Slot slots[kMaxCards];
  int32_t lastUsed = -1;
  for (int32_t i = 0; i < cards; ++i) {
    if (i < blanks) {
      qzpf_printf("card type white\n", 0);
      slots[i] = {kSflCardBlank, 0, 0};
      continue;
    }
    int32_t found = -1;
    // Searching on from the last entry used deals each list entry at most once. When none is left,
    // the slot becomes a suit card.
    for (int32_t j = lastUsed + 1; j < semblans; ++j)
      if (!reward_holds(list[j].id)) {
        found = j;
        break;
      }
    if (found >= 0) {
      qzpf_printf("card type semblan\n", 0);
      slots[i] = {kSflCardSemblan, list[found].id, 0};
      lastUsed = found;
      continue;
    }
    qzpf_printf("card type sarcana\n", 0);
    int32_t suit = static_cast<int32_t>(c().random() & 3);
    qzpf_printf("type %d\n", 0, suit);
    int32_t value = suit_value(range, suit);
    // A Cup card that would do nothing for the player is redrawn among the other three suits, with
    // a value from the new suit's own range.
    if (suit == kSuitCup && !c().cup_useful(value)) {
      suit = static_cast<int32_t>(roll(3));  // 0 Sword, 1 Coin, 2 Wand
      value = suit_value(range, suit);
    }
    slots[i] = {kSflCardSuit, suit, value};
  }
  // A blank or a Semblan makes this false, so the replacement below touches suit cards only.
  bool same = true;
  for (int32_t i = 0; i < cards; ++i)
    if (slots[i].kind != kSflCardSuit || slots[i].suit != slots[0].suit || slots[i].value != slots[0].value)
      same = false;
  if (same) {
    // When all cards are alike the choice would mean nothing, so one random card changes its suit
    // and keeps its value.
    Slot& s = slots[roll(cards)];
    s.suit = kSuitReplacement[s.suit & 3];
  }

  // Semblan nodes are made from the list, not from the slots, so the loop over the slots below
  // skips them. The mark is what pick, func_001f4750 and register_pick test later.
  for (int32_t j = 0; j < semblans; ++j) {
    SflCardNode* node = c().add_semblan(list[j].id);
    if (node && (list[j].flags & 1)) c().mark(node);
  }
  if (w->round == 0) c().res_request_base();
  for (int32_t i = 0; i < cards; ++i) {
    SflCardNode* node = nullptr;
    if (slots[i].kind == kSflCardBlank) {
      c().add_blank();
      continue;
    }
    if (slots[i].kind != kSflCardSuit) continue;
    node = c().add_suit(slots[i].suit, slots[i].value);
    if (!(roundFlags & kRoundShining) || !node) continue;
    // In a shining round the first suit card always shines, and each further one has its own roll
    // against the rank's chance.
    if (!(roundFlags & kRoundShone)) {
      c().shine(node);
      roundFlags |= kRoundShone;
    } else if (static_cast<int32_t>(roll(100)) < rank.furtherShining) {
      c().shine(node);
    }
  }
  c().finish_streams();
  // State 1 then waits for the archives and the new cards before it lays them out.
  w->state = 1;
}

int32_t func_001f5760(int32_t semblanId) {
  // Searches the hero's whole stock by id and answers 1 on the first match. An empty slot within
  // the count is asserted and passed over.
  const int32_t n = c().stock_count();
  for (int32_t slot = 0; slot < n; ++slot) {
    const int32_t id = c().stock_id(slot);
    if (id < 0) {
      Q_Assert(kSource, kEmptySlotLine);
      continue;
    }
    if (id == semblanId) return 1;
  }
  return 0;
}

void func_001f55e0() {
  SflRootWork* w = bound();
  if (!w) return;
  // Common start of the selection, reached from state 10 after a full shuffle and from state 9
  // after a skip. The count started here is what state 11 watches.
  c().card_start_selection();
  c().cursor_start();
  c().count_start();
  w->state = 11;
}

void func_001f53a0() {
  SflRootWork* w = bound();
  if (!w) return;
  if (w->state != 17 && w->state != 21 && w->state != 24) {
    Q_Assert(kSource, kRewardStateLine);
    return;  // Mend: a fault, not a step into the reward from an unknown phase.
  }
  // The shining message comes once before the reward: from 17 or 21 the game turns aside to state
  // 24, which calls back here and then passes, as 24 is excluded.
  if (w->state != 24 && (w->flags & kSflRootShiningPicked)) return func_001f54a0();
  c().reward_start();
  w->state = 22;
}

void func_001f54a0() {
  SflRootWork* w = bound();
  if (!w) return;
  c().window_message(kMsgShining);
  c().cue(1, 15, 6, 12);
  w->state = 24;
}

void func_001f5650() {
  SflRootWork* w = bound();
  if (!w) return;
  // The next round is not built here: state 25 waits for the cards to return and then does it.
  c().card_return();
  w->state = 25;
}

void func_001f5510() {
  SflRootWork* w = bound();
  if (!w) return;
  if (w->flags & kSflRootShiningPicked) c().set_flag(kSflFlagShiningWon, 1);
  uint16_t ids[8] = {};
  int32_t count = 0;
  c().reward_released(ids, &count);
  // Mend: never more ids than the reward's list holds.
  if (count > 8) count = 8;
  // The reward hands back the ids of the Semblans it released, and they leave the hero's stock
  // only now, at the end of the game.
  for (int32_t i = 0; i < count; ++i) c().stock_remove(ids[i]);
  // State 0 does nothing more and the cleared flag shows that the game is over. The work itself
  // stays until the task is destroyed.
  w->state = 0;
  w->flags &= ~kSflRootRunning;
}

void func_001f56b0() {
  // Counts picks up to a target and then starts over with a new target of 24 to 28. With a target
  // of 24 the count climbs from 0 in 24 picks, and the next pick resets it. Random is called on
  // that reset only.
  if (c().get_aux(kAuxPickCount) != c().get_aux(kAuxPickTarget)) {
    c().set_aux(kAuxPickCount, c().get_aux(kAuxPickCount) + 1);
  } else {
    c().set_aux(kAuxPickCount, 0);
    c().set_aux(kAuxPickTarget, 24 + static_cast<int32_t>(c().random() % 5u));
  }
}

int32_t func_001f4990() {
  const SflRootWork* w = bound();
  // Limited to round 0, so the tutorial windows do not come back in a further round of the same
  // encounter.
  return w && w->encounter == kSflTutorialEncounter && w->round == 0 ? 1 : 0;
}
