// The hero's battle command menu: seven root commands on a wheel, their availability, the
// tutorials and the fusion-spell offer before the first choice, the pad shortcuts of the wheel,
// and the decision the battle panel facade reads back. The lists it opens and the command panel
// that draws it are driven from here.
#include "Main/Battle/Cmd/bcm_main.h"

#include <cstring>

#include "Battle/btl_core_calls.h"
#include "Battle/btl_main_state_calls.h"
#include "Battle/btl_work.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_pad.h"
#include "Kernel/h_snd.h"
#include "Kernel/process.h"
#include "Main/Battle/Cmd/bp_cmd.h"
#include "Main/Battle/Panel/bcm_panel.h"
#include "Main/Battle/Panel/bp_misc.h"
#include "Main/Battle/Panel/bs_root.h"
#include "Main/dat.h"
#include "Text/itfMesMng.h"
#include "Text/fr_font_draw.h"
#include "Text/text.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

using namespace bcm;

namespace {

constexpr const char* kSource = "bcm_main";
constexpr int kAssertLine = 356;

// Pad bits.
constexpr uint16_t kL1 = 0x4, kTriangle = 0x10, kCircle = 0x20, kCross = 0x40, kSquare = 0x80;
constexpr uint16_t kUp = 0x1000, kRight = 0x2000, kDown = 0x4000, kLeft = 0x8000;

// Game flags and aux counters.
constexpr int32_t kFlagRememberCursors = 390, kFlagSwapWheel = 392, kFlagMainStoryTutorial = 223,
                  kFlagBasicTutorialSeen = 4870, kFlagTacticsTutorialSeen = 4871, kFlagNoSupport = 4887;
constexpr int32_t kAuxRootCursor = 48;
constexpr int32_t kFirstTutorialEncounter = 466;
constexpr uint32_t kBtlBossBattle = 0x200000;

// The wheel's commands.
enum : int32_t { kAttack = 0, kSkill = 1, kItem = 2, kTactics = 3, kSemblan = 4, kEscape = 5, kWait = 6 };

void log_line(const char* line) { qzpf_printf("%s", 0, line); }
const int16_t* fusion_spell() { return datCalcGetAvailableFusionSpell(); }
void* root_help() { return func_0021c640(); }
void* tactics_help() { return bpResGetTacticsMessage(); }
void* support_help() { return func_0021c6b0(); }
void set_tactic(int32_t charId, int32_t tactic) { datSetAiTactic(charId, tactic); }

constexpr BcmCalls kDefaultCalls = {
    .panel_init = bcmPanelInit,
    .panel_destroy = bcmPanelDestroy,
    .panel_open_root = func_0021f150,
    .panel_close_root = func_0021f3c0,
    .panel_cursor_down = bcmPanelMoveCursorDown,
    .panel_cursor_up = bcmPanelMoveCursorUp,
    .panel_cursor_reset = bcmPanel00222870,
    .panel_transitioning = bcmPanelIsTransitioning,
    .panel_draw = bcmPanelDraw,
    .panel_submit = func_00221b60,
    .panel_hide_confirmed_skill = FUN_0022C0A0,
    .panel_hide_confirmed_item = FUN_0022C1D0,
    .check_skill = bcmCheckSkillCommandUsable,
    .check_item = FUN_00202C90,
    .build_operation_rows = bcmBuildOperationRows,
    .check_semblan = bcmCheckSemblanCommandUsable,
    .open_skill_list = bcmCreateSkillList,
    .open_item_list = bcmCreateItemList,
    .open_semblan_list = bcmCreateSemblanList,
    .open_operation_rows = FUN_00204480,
    .release_skill_texts = bcmDestroySkillList,
    .release_item_texts = bcmDestroyCommandResources,
    .release_semblan_texts = FUN_00203B70,
    .release_operation_texts = FUN_00204BE0,
    .refresh_skill = FUN_002025E0,
    .refresh_item = FUN_002031C0,
    .refresh_semblan = FUN_00203C30,
    .refresh_operations = FUN_00204CC0,
    .store_owned = bcmStoreOwnedResource,
    .release_text = frFontListRelease,
    .destroy_owned = bcmDestroyOwnedResource,
    .update_list = {bcmUpdateSkillList, bcmUpdateItemList, bcmUpdateSemblanList, bcmUpdateOperationRows,
                    bcmUpdateTacticsList, bcmUpdateSupportList},
    .message_line = FUN_003a5540,
    .root_help_file = root_help,
    .tactics_help_file = tactics_help,
    .support_help_file = support_help,
    .mes_init = itfMesMngInitializeLoaded,
    .mes_destroy = itfMesMngDestroyHandle,
    .strip_message = bpRoot001fea10,
    .log = log_line,
    .cue = sdkSndStartStream,
    .request_selection = bseRequestSelection,
    .start_tactics_tutorial = func_002518b0,
    .tactics_tutorial_active = FUN_002519d0,
    .start_basic_tutorial = bpTutaStart,
    .basic_tutorial_active = bpTutaIsActive,
    .party_hide = bppMain0020fc40,
    .party_show = bppMain0020fc90,
    .fusion_spell = fusion_spell,
    .fusion_unseen = func_00249650,
    .open_offer = func_00249420,
    .offer_active = bpeIsActive,
    .rush_hide = bpRushRequestHide,
    .rush_show = bpRushClearHideRequest,
    .rush_toggle_allowed = FUN_002d1a70,
    // By command kind: 1 attack, 2 skill, 3 item, 5 Semblan, 6 escape, 7 wait.
    .refuse = {nullptr, func_002bf850, func_002bf8b0, func_002bf8e0, nullptr, func_002bf910, func_002bf880,
               func_002bf940},
    .timer_arm = btlActionArmTurnTimer,
    .timer_disarm = btlActionDisarmTurnTimer,
    .take_turn_of = FUN_002db650,
    .assign_target = func_002c0a50,
    .set_tactic = set_tactic,
    .takes_part = bpMisc001ff7f0,
    .bad_status = datGetBadStatusNoDown,
    .encounter = btlGetEncountId,
};
// The table in force, which c() dereferences without a test. It therefore has to point at a
// complete table; bcm_use_calls keeps that true by putting kDefaultCalls back when it is handed
// null.
const BcmCalls* sCalls = &kDefaultCalls;
const BcmCalls& c() { return *sCalls; }

// The menu's record, as its guest address.
GuestAddress gBcmWork = 0;

// Record fields are reached by byte position and copied with memcpy, so no typed pointer into
// guest memory is needed. There is no null test here: each entry point calls bound() before
// anything that ends in rd or wr.
uint32_t rd(uint32_t at) {
  uint32_t v;
  std::memcpy(&v, bcm_work() + at, 4);
  return v;
}
void wr(uint32_t at, uint32_t v) { std::memcpy(bcm_work() + at, &v, 4); }
uint32_t flags() { return rd(kFlags); }
bool has(uint32_t bits) { return (flags() & bits) != 0; }
void set(uint32_t bits) { wr(kFlags, flags() | bits); }
void clear(uint32_t bits) { wr(kFlags, flags() & ~bits); }
void set_state(uint32_t s) { wr(kState, s); }
bool available(uint32_t bit) { return (rd(kAvailable) & bit) != 0; }
bool disabled(uint32_t bit) { return (rd(kDisabled) & bit) != 0; }

// Every operation first checks that a record is bound. Mend: without one the operation does
// nothing (the console went on through the null record).
bool bound() {
  if (gBcmWork) return true;
  Q_Assert(kSource, kAssertLine);
  return false;
}

void cue(int32_t n) { c().cue(0, 0, 0, n); }
const HPadRecord& pad() { return *qz_guest_ptr<HPadRecord>(kwln::kPads); }

void release_owned_description() {
  if (has(kDescriptionOwned)) c().destroy_owned();
}

// Releases every row text that still exists.
void release_row_texts() {
  if (has(kSkillTexts)) c().release_skill_texts();
  if (has(kItemTexts)) c().release_item_texts();
  if (has(kSemblanTexts)) c().release_semblan_texts();
  if (has(kOperationTexts)) c().release_operation_texts();
}

// Refreshing the root display (FUN_00201880): the panel's command enables, and the description
// line of the command under the cursor, owned by the menu.
void refresh_root() {
  // The table is in wheel order, not bit order, because the index is both the root command and the
  // panel's word. Command 0 (attack) tests 0x20 and writes the first word; command 6 (wait) tests
  // 0x40 and writes the word 24 bytes further on.
  static constexpr uint32_t kBits[7] = {kAvAttack, kAvSkill, kAvItem, kAvTactics, kAvSemblan, kAvEscape, kAvWait};
  for (uint32_t i = 0; i < 7; ++i) {
    const uint32_t at = kPanelCommandEnabled + 4 * i;
    // Only bit 0 is replaced; the other bits of the panel's word are kept as they were.
    wr(at, (rd(at) & ~1u) | (available(kBits[i]) ? 1u : 0u));
  }
  // The old description goes before the new one is stored. The new line is the root help record
  // numbered by kRootCursor, so a caller that moves the cursor must write it before refreshing.
  release_owned_description();
  const GuestAddress line = c().message_line(100, 100, 0, -78, 2, 6, static_cast<int32_t>(rd(kRootHelp)),
                                             static_cast<int32_t>(rd(kRootCursor)));
  c().store_owned(line);
}

// The root display, then the displays of the lists whose texts exist.
void refresh_displays() {
  refresh_root();
  if (has(kSkillTexts)) c().refresh_skill();
  if (has(kItemTexts)) c().refresh_item();
  if (has(kSemblanTexts)) c().refresh_semblan();
  if (has(kOperationTexts)) c().refresh_operations();
}

// Opening the root list (FUN_00201A50).
void open_root() {
  // Needs kRootCursor and kRootHelp already filled in. The kInputConsumed set next keeps
  // update_wheel from reading the pad until bcmUpdate clears it at its end, so the press that
  // closed a tutorial or list does not also act on the wheel.
  refresh_root();
  set(kInputConsumed);
  c().panel_open_root(static_cast<int32_t>(rd(kRootCursor)));
  c().cue(1, 15, 2, 17);
  set_state(kRoot);
}

// The fusion-spell offer (FUN_002078A0).
void start_offer() {
  // The record holds the spell id followed by two signed parameters. Without a spell nothing is
  // opened, but the state is still entered; bcmUpdate leaves it for the wheel as soon as
  // offer_active reports 0.
  const int16_t* spell = c().fusion_spell();
  if (!spell) Q_Assert(kSource, kAssertLine);
  else c().open_offer(static_cast<uint16_t>(spell[0]), spell[1], spell[2]);
  set_state(kFusionOffer);
}

void start_tactics_tutorial() {
  // Encounters 466 to 469 give topics 0 to 3. Any other encounter asserts and falls back to topic
  // 0, so the tutorial is never started with a number outside that range.
  int32_t topic = c().encounter() - kFirstTutorialEncounter;
  if (topic < 0 || topic > 3) {
    Q_Assert(kSource, kAssertLine);
    topic = 0;
  }
  c().start_tactics_tutorial(topic);
  // The party panel stays hidden for as long as the tutorial runs; bcmUpdate shows it again when
  // the tutorial reports that it has ended.
  c().party_hide();
  set_state(kTacticsTutorial);
}

void start_basic_tutorial() {
  c().start_basic_tutorial();
  c().party_hide();
  set_state(kBasicTutorial);
}

// A decision on the wheel: the description goes, an empty log line, decided.
void decide() {
  // The state stays kRoot after a decision. Only kDecided marks it, which is why
  // bcmIsCommandInputReady tests that flag as well as the state.
  release_owned_description();
  c().log("\n");
  set(kDecided);
}

void refuse(int32_t kind) {
  // Kinds 0 and 4 have null entries in the default table, so refusing them does nothing. Kind 4
  // would be the operation command, and the wheel never refuses that one through here.
  if (c().refuse[kind]) c().refuse[kind]();
}

void strip(int32_t id) {
  const BtlWork* b = btlWork();
  c().strip_message(b ? static_cast<int32_t>(b->messageHandle) : 0, id);
}

void confirm_on_wheel() {
  const int32_t cursor = static_cast<int32_t>(rd(kRootCursor));
  // Most commands are tried in the same order: carry out when available, else show the strip
  // message when a kNo... flag gives the reason, else call the refusal for that command kind.
  // Attack, escape and wait have no such flag and go straight to the refusal.
  switch (cursor) {
    case kAttack:
      if (available(kAvAttack)) decide();
      else refuse(1);
      break;
    case kSkill:
      if (available(kAvSkill)) c().open_skill_list();
      else if (has(kNoSkill)) strip(207);
      else refuse(2);
      break;
    case kItem:
      if (available(kAvItem)) c().open_item_list();
      else if (has(kNoItem)) strip(210);
      else refuse(3);
      break;
    case kTactics:
      if (available(kAvTactics)) c().open_operation_rows();
      else if (has(kNoOperation)) strip(datGetFlag(kFlagNoSupport) ? 212 : 211);
      break;
    case kSemblan:
      if (available(kAvSemblan)) c().open_semblan_list();
      else if (has(kNoSemblan)) strip(213);
      else refuse(5);
      break;
    case kEscape:
      if (available(kAvEscape)) decide();
      else refuse(6);
      break;
    case kWait:
      if (available(kAvWait)) decide();
      else refuse(7);
      break;
    default:
      break;
  }
  // The cursor is saved even when the command was refused. bcmBeginCommandInput reads it back only
  // if the flag for remembered cursors is set.
  datSetAuxData(kAuxRootCursor, cursor);
}

// The root wheel (state 0).
void update_wheel() {
  // Pending releases also block the wheel: the texts of a list just closed are still waiting for
  // the panel to come to rest, and opening another list before then would overlap with them.
  if (has(kLocked | kSuspended | kInputConsumed) || rd(kPendingReleases) != 0) return;
  if (has(kSkillTexts)) Q_Assert(kSource, kAssertLine);
  const HPadRecord& p = pad();
  // Commands that decide or open something read fresh presses, so holding a button does not repeat
  // them. Circle and the directions read the repeat bits, and the directions also take in
  // dirRepeat.
  const uint16_t trig = p.pressed, rep = p.repeat, dirs = static_cast<uint16_t>(p.repeat | p.dirRepeat);
  if (trig & kL1) {
    // L1 skips the operation rows and goes straight to state 6, the support list, with its
    // sub-state at 1 and a selection request already made. kAnalysisFromRoot records that it was
    // entered from the wheel.
    if (available(kAvTactics) && rd(kSupportKind) != 2) {
      c().request_selection(1);
      set_state(6);
      wr(kSupportSubState, 1);
      set(kAnalysisFromRoot);
      cue(3);
    } else {
      cue(8);
    }
    return;
  }
  // Permission is part of the condition, so a Triangle press that is not allowed falls through and
  // the other buttons of the same frame are still looked at. Square below works the same way.
  if ((trig & kTriangle) && c().rush_toggle_allowed()) {
    set(kRushDecision | kDecided);
    return;
  }
  // The cursor does not move to the wait command, so bcmGetSelectedCommand still returns the
  // command under it. func_00207fc0 reports kWaitDecision and tells this shortcut apart from a
  // choice made on the wheel.
  if ((trig & kSquare) && available(kAvWait)) {
    set(kWaitDecision | kDecided);
    return;
  }
  if (trig & kCross) {
    confirm_on_wheel();
    return;
  }
  // Returns the cursor to attack in one step. When it is already there the test fails, which
  // avoids a needless panel reset and rebuild of the description.
  if ((rep & kCircle) && rd(kRootCursor) != kAttack) {
    wr(kRootCursor, kAttack);
    c().panel_cursor_reset();
    refresh_root();
    return;
  }
  // Left normally means next and right previous; the flag exchanges the two. Down and up keep
  // their meaning either way.
  const bool swapped = datGetFlag(kFlagSwapWheel) != 0;
  const bool next = dirs & (kDown | (swapped ? kRight : kLeft));
  const bool prev = dirs & (kUp | (swapped ? kLeft : kRight));
  if (!next && !prev) return;
  const int32_t cursor = static_cast<int32_t>(rd(kRootCursor));
  // The wheel wraps at both ends: next from 6 gives 0, previous from 0 gives 6. If both directions
  // are held in one frame, next wins.
  const int32_t moved = next ? (cursor == kWait ? kAttack : cursor + 1) : (cursor == kAttack ? kWait : cursor - 1);
  cue(5);
  // Stored before refresh_root, which reads the cursor from the record to pick the help line.
  wr(kRootCursor, static_cast<uint32_t>(moved));
  if (next) c().panel_cursor_down(moved);
  else c().panel_cursor_up(moved);
  refresh_root();
}

// The row under a list's cursor (list 0 skill, 1 item, 2 Semblan), or -1 outside `rows`.
int32_t cursor_row(int list, int32_t rows) {
  // The list cursors lie one after another, 52 bytes each, so list 1 starts at 30296 + 52 = 30348.
  // The caller passes the capacity of the row array it is about to index, not the number of rows
  // in use.
  const auto* l = reinterpret_cast<const BpList*>(bcm_work() + kLists + sizeof(BpList) * list);
  // Mend: a cursor outside the row array reads no row (the console read past it).
  return l->cursor >= 0 && l->cursor < rows ? l->cursor : -1;
}

uint16_t rd16(uint32_t at) {
  uint16_t v;
  std::memcpy(&v, bcm_work() + at, 2);
  return v;
}

}  // namespace

void FUN_00201880() {
  if (bound()) refresh_root();
}
QZ_HOSTFN(FUN_00201880, "v");
void FUN_00201A50() {
  if (bound()) open_root();
}
QZ_HOSTFN(FUN_00201A50, "v");
void FUN_002078A0() {
  if (bound()) start_offer();
}
QZ_HOSTFN(FUN_002078A0, "v");
void bcmStartTacticsTutorial() {
  if (bound()) start_tactics_tutorial();
}
QZ_HOSTFN(bcmStartTacticsTutorial, "v");
void bcmStartBasicTutorial() {
  if (bound()) start_basic_tutorial();
}
QZ_HOSTFN(bcmStartBasicTutorial, "v");

const BcmCalls& bcm_default_calls() { return kDefaultCalls; }
void bcm_use_calls(const BcmCalls* calls) { sCalls = calls ? calls : &kDefaultCalls; }
const BcmCalls& bcm_calls() { return *sCalls; }
uint8_t* bcm_work() { return gBcmWork ? qz_guest_ptr<uint8_t>(gBcmWork) : nullptr; }

void bcmInit(void* work) {
  auto* w = static_cast<uint8_t*>(work);
  // Mend: no record, nothing to bind (the console wrote through it).
  if (!w) {
    Q_Assert(kSource, kAssertLine);
    return;
  }
  // Only these words and the support kind are set here; the values of a turn are prepared by
  // bcmBeginCommandInput. That function leaves kDisabled alone, so a command disabled after this
  // point stays disabled over later turns until its enable call.
  const uint32_t zero = 0;
  std::memcpy(w + kFlags, &zero, 4);
  std::memcpy(w + kDisabled, &zero, 4);
  std::memcpy(w + kStartEvents, &zero, 4);
  const int32_t kind = bpMiscGetSupportKind();
  std::memcpy(w + kSupportKind, &kind, 4);
  c().panel_init(w + kPanel);
  // Bound last, after panel_init has been given its own part of the record by pointer, so that
  // call must not rely on bcm_work() finding this record.
  gBcmWork = qz_h2g(w);
}
QZ_HOSTFN(bcmInit, "vp");

void bcmDestroy() {
  if (!bound()) return;
  // Everything is released while the record is still bound, because the flags saying which texts
  // exist are read from it. Clearing gBcmWork first would leave those texts allocated.
  release_owned_description();
  release_row_texts();
  c().panel_destroy();
  gBcmWork = 0;  // the sub-panels' shutdown stores 0
}
QZ_HOSTFN(bcmDestroy, "v");

// Starts one turn of input. The order matters: the old turn's flags are cleared, help files are
// loaded, availability is worked out, and only then is the first screen chosen, since opening the
// wheel draws on all of these.
void bcmBeginCommandInput() {
  if (!bound()) return;
  // The names follow the bits of the disabled mask, not the wheel: Semblan is bit 3 and operation
  // bit 6. The longest line, "OPERATION : OFF" with its newline and terminator, takes 17 of the 32
  // bytes.
  static constexpr const char* kNames[7] = {"ATTACK", "SKILL", "ITEM", "SEMBLAN", "ESCAPE", "WAIT", "OPERATION"};
  for (uint32_t i = 0; i < 7; ++i) {
    char line[32];
    std::strcpy(line, kNames[i]);
    std::strcat(line, disabled(1u << i) ? " : OFF\n" : " : ON\n");
    c().log(line);
  }
  // The mask drops 0x260007A1: locked, decided, the four kNo... reasons, the rush and wait
  // decisions, and suspended. The text and description ownership flags survive, as do the timer
  // flags and the two hidden flags, so resources still held are not forgotten.
  wr(kFlags, flags() & 0xD9FFF85Eu);
  wr(kPendingReleases, 0);
  wr(kAvailable, 0);
  wr(kRootCursor, datGetFlag(kFlagRememberCursors) ? static_cast<uint32_t>(datGetAuxData(kAuxRootCursor)) : 0);

  // The three handles made here are given back in bcmEndCommandInput, so each begin needs its
  // matching end before the next one overwrites them.
  wr(kTacticsHelp, static_cast<uint32_t>(c().mes_init(c().tactics_help_file())));
  wr(kRootHelp, static_cast<uint32_t>(c().mes_init(c().root_help_file())));
  wr(kSupportHelp, static_cast<uint32_t>(c().mes_init(c().support_help_file())));
  wr(kOpacityCounter, 0);

  // Attack, escape and wait depend on the disabled mask alone. The tests for skill, item,
  // operation and Semblan are left to their own modules, and kAvailable has been zeroed beforehand
  // so that nothing carries over from the last turn.
  if (!disabled(kDisAttack)) wr(kAvailable, rd(kAvailable) | kAvAttack);
  c().check_skill();
  c().check_item();
  c().build_operation_rows();
  c().check_semblan();
  if (!disabled(kDisEscape)) wr(kAvailable, rd(kAvailable) | kAvEscape);
  if (!disabled(kDisWait)) wr(kAvailable, rd(kAvailable) | kAvWait);

  // All three events are recorded before one is started, because bcmUpdate reads the word later to
  // chain the rest. With 0x5 the basic tutorial runs first, then the fusion offer, then the wheel
  // opens; the tactics tutorial would come before both.
  uint32_t events = 0;
  if (bcmIsCurrentUnitTutorialPending()) events |= kEvFusionOffer;
  if (bcmIsTacticsTutorialPending()) events |= kEvTacticsTutorial;
  if (bcmCanStartBasicTutorial()) events |= kEvBasicTutorial;
  wr(kStartEvents, events);

  if (events & kEvTacticsTutorial) start_tactics_tutorial();
  else if (events & kEvBasicTutorial) start_basic_tutorial();
  else if (events & kEvFusionOffer) start_offer();
  else open_root();
  c().rush_hide();
}
QZ_HOSTFN(bcmBeginCommandInput, "v");

// Ends the turn by carrying out what was chosen in the lists: member tactics first, then the three
// timers. Only afterwards are the texts, help handles and root panel released. The record stays
// bound for the next turn.
void bcmEndCommandInput() {
  if (!bound()) return;
  uint32_t rows = rd(kOperationRowCount);
  if (rows > 5) rows = 5;  // Mend: no more rows than the record holds
  for (uint32_t i = 0; i < rows; ++i) {
    const uint32_t row = kOperationRows + kOperationRowSize * i;
    // A row counts only when its word at +4 is 1 and bit 0 of its first word is set; other rows
    // are passed over without changing a tactic.
    if (rd(row + 4) != 1 || !(rd(row) & 1)) continue;
    const int32_t tactic = static_cast<int32_t>(rd(row + 16));
    c().set_tactic(rd16(row + 12), tactic);
    // Tactic 7 also needs a target: the member's unit id is at +8 and the chosen target's at +20.
    if (tactic == 7) c().assign_target(static_cast<int32_t>(rd(row + 8)), static_cast<int32_t>(rd(row + 20)));
  }
  // Each timer has a running flag and a wanted flag, and only a difference causes a call. Running
  // but not wanted disarms, wanted but not running arms, and equal flags leave the timer
  // untouched, so a request already under way is not restarted.
  static constexpr struct {
    int32_t timer;
    uint32_t running, wanted;
  } kTimers[3] = {{2, kAnalysisRunning, kAnalysisWanted},
                  {1, kSkill325Running, kSkill325Wanted},
                  {0, kHelpRunning, kHelpWanted}};
  for (const auto& t : kTimers) {
    const bool running = has(t.running), wanted = has(t.wanted);
    if (running && !wanted) {
      c().timer_disarm(t.timer);
    } else if (!running && wanted) {
      c().timer_arm(t.timer);
      // Only the analysis timer has a unit attached, and its turn is taken only when the timer is
      // newly armed.
      if (t.timer == 2) c().take_turn_of(static_cast<int32_t>(rd(kAnalysedUnit)));
    }
  }
  release_owned_description();
  release_row_texts();
  c().mes_destroy(static_cast<int32_t>(rd(kRootHelp)));
  c().mes_destroy(static_cast<int32_t>(rd(kTacticsHelp)));
  c().mes_destroy(static_cast<int32_t>(rd(kSupportHelp)));
  c().panel_close_root();
  c().rush_show();
}
QZ_HOSTFN(bcmEndCommandInput, "v");

void bcmUpdate() {
  if (!bound()) return;
  // The counter moves one step per call and stays within 0 to 16, so a full fade takes 16 calls; a
  // counter of 8 gives an alpha of 0.5. The panel fades in again only when both hidden flags are
  // clear.
  int32_t counter = static_cast<int32_t>(rd(kOpacityCounter));
  if (has(kHidden | kHiddenForAnalysis)) {
    if (counter > 0) --counter;
  } else if (counter < 16) {
    ++counter;
  }
  wr(kOpacityCounter, static_cast<uint32_t>(counter));
  const float alpha = qzpc_ee_div(static_cast<float>(counter), 16.0f);
  std::memcpy(bcm_work() + kPanelAlpha, &alpha, 4);

  static constexpr uint32_t kReleaseBits[3] = {0x1, 0x2, 0x4};
  // In bit order: 0x1 skill, 0x2 item, 0x4 operation rows. A bit stays set while the panel is
  // moving and is tried again on the next call, so the texts are not taken away while the panel
  // may still be showing them.
  void (*const releases[3])() = {c().release_skill_texts, c().release_item_texts, c().release_operation_texts};
  for (int i = 0; i < 3; ++i) {
    if (!(rd(kPendingReleases) & kReleaseBits[i]) || c().panel_transitioning()) continue;
    releases[i]();
    wr(kPendingReleases, rd(kPendingReleases) & ~kReleaseBits[i]);
  }

  // Read once, after the releases. The wheel can therefore act in the same frame that the last
  // release finishes, while a state entered during this call first runs on the next one.
  const uint32_t state = rd(kState);
  const uint32_t events = rd(kStartEvents);
  switch (state) {
    case kRoot:
      update_wheel();
      break;
    case 1: case 2: case 3: case 4: case 5: case 6:
      // States 1 to 6 index the table from 0: skill, item, Semblan, operation rows, tactics and
      // support.
      c().update_list[state - 1]();
      break;
    case kFusionOffer:
      if (!c().offer_active()) open_root();
      break;
    case kTacticsTutorial:
      if (c().tactics_tutorial_active()) break;
      // The party panel is shown before the next step is chosen; if that step is the basic
      // tutorial, it hides the panel again itself.
      c().party_show();
      if (events & kEvBasicTutorial) start_basic_tutorial();
      else if (events & kEvFusionOffer) start_offer();
      else open_root();
      break;
    case kBasicTutorial:
      if (c().basic_tutorial_active()) break;
      c().party_show();
      if (events & kEvFusionOffer) start_offer();
      else open_root();
      break;
    default:  // 7 and 8 are idle
      break;
  }
  // Cleared last so that the flag covers the whole call. Set between updates, it costs the wheel
  // one frame of input; set during this call, it ends here.
  clear(kInputConsumed);
}
QZ_HOSTFN(bcmUpdate, "v");

void bcmDraw() {
  if (!bound()) return;
  const uint32_t state = rd(kState);
  // These three screens take the menu's place, so neither the panel nor its submission runs while
  // one is up.
  if (state == kFusionOffer || state == kTacticsTutorial || state == kBasicTutorial) return;
  c().panel_draw();
  c().panel_submit();
}
QZ_HOSTFN(bcmDraw, "v");

// Locking and suspending use separate bits, and the wheel ignores the pad while either is set.
// Lifting one does not lift the other.
void bcmLockCommandInput() {
  if (!bound()) return;
  set(kLocked);
  refresh_displays();
}
QZ_HOSTFN(bcmLockCommandInput, "v");

void FUN_00201C30() {
  if (!bound()) return;
  set(kSuspended);
  refresh_displays();
}
QZ_HOSTFN(FUN_00201C30, "v");

void FUN_00201E00() {
  if (!bound()) return;
  // The frame after resuming ignores the pad, so the press that ended the suspension is not also
  // taken as a wheel command. FUN_00201D10 does the same for the lock.
  clear(kSuspended);
  set(kInputConsumed);
  refresh_displays();
}
QZ_HOSTFN(FUN_00201E00, "v");

void FUN_00201D10() {
  if (!bound()) return;
  clear(kLocked);
  set(kInputConsumed);
  refresh_displays();
}
QZ_HOSTFN(FUN_00201D10, "v");

void FUN_00205410() {
  if (!bound()) return;
  // Takes a decision back. The state tells which confirmed name is on show: 1 skill, 2 item.
  // Position 0 holds the flags and can never be a text, so it serves as "no text" and the other
  // states only drop kDecided.
  const uint32_t state = rd(kState);
  const uint32_t text = state == 2 ? kConfirmedItemText : state == 1 ? kConfirmedSkillText : 0;
  if (text) {
    // The confirmed name is released at once: a fading release stepped only here would leave it
    // allocated once the word is cleared.
    if (rd(text)) c().release_text(rd(text));
    wr(text, 0);
    if (state == 2) c().panel_hide_confirmed_item();
    else c().panel_hide_confirmed_skill();
  }
  clear(kDecided);
}
QZ_HOSTFN(FUN_00205410, "v");

int32_t bcmIsCommandDecided() { return bound() && has(kDecided) ? 1 : 0; }
QZ_HOSTFN(bcmIsCommandDecided, "i");
// A locked or suspended menu still counts as ready here; FUN_00201AF0 answers that question
// separately.
int32_t bcmIsCommandInputReady() { return bound() && rd(kState) == kRoot && !has(kDecided) ? 1 : 0; }
QZ_HOSTFN(bcmIsCommandInputReady, "i");
int32_t FUN_00201AF0() { return bound() && has(kLocked | kSuspended) ? 1 : 0; }
QZ_HOSTFN(FUN_00201AF0, "i");
int32_t bcmGetSelectedCommand() { return bound() ? static_cast<int32_t>(rd(kRootCursor)) : 0; }
QZ_HOSTFN(bcmGetSelectedCommand, "i");

int32_t bcmGetSelectedSkillId() {
  if (!bound()) return 0;
  const int32_t row = cursor_row(0, 9);
  // Skill rows are 8 bytes with the id at +4, so row 2 is read at 40 + 16 + 4 = 60. The result is
  // 0 when no record is bound or the cursor lies outside the nine rows.
  return row < 0 ? 0 : rd16(kSkillRows + 8 * static_cast<uint32_t>(row) + 4);
}
QZ_HOSTFN(bcmGetSelectedSkillId, "i");

int32_t bcmGetSelectedItemId() {
  if (!bound()) return 0;
  const int32_t row = cursor_row(1, 223);
  return row < 0 ? 0 : rd16(kItemIds + 2 * static_cast<uint32_t>(row));
}
QZ_HOSTFN(bcmGetSelectedItemId, "i");

int32_t bcmGetSelectedSemblanId() {
  if (!bound()) return 0;
  const int32_t row = cursor_row(2, 12);
  // Here the id opens the 8-byte row, unlike in the skill rows: row 3 is read at 616 + 24 = 640.
  return row < 0 ? 0 : rd16(kSemblanRows + 8 * static_cast<uint32_t>(row));
}
QZ_HOSTFN(bcmGetSelectedSemblanId, "i");

int32_t func_00207f70() { return bound() && has(kRushDecision) ? 1 : 0; }
QZ_HOSTFN(func_00207f70, "i");
int32_t func_00207fc0() { return bound() && has(kWaitDecision) ? 1 : 0; }
QZ_HOSTFN(func_00207fc0, "i");

// This only sets the flag; bcmUpdate does the fading. The analysis hide has its own bit, so ending
// one reason to hide does not reveal a panel the other still wants hidden.
void func_002085e0() {
  if (bound()) set(kHidden);
}
QZ_HOSTFN(func_002085e0, "v");

void func_00208630() {
  if (bound()) clear(kHidden);
}
QZ_HOSTFN(func_00208630, "v");

void func_00208680() {
  if (bound()) set(kHiddenForAnalysis);
}
QZ_HOSTFN(func_00208680, "v");

void func_002086d0() {
  if (bound()) clear(kHiddenForAnalysis);
}
QZ_HOSTFN(func_002086d0, "v");

// Attack's bit is turned into availability by bcmBeginCommandInput. Changing it during an open
// turn does not by itself alter kAvailable, which is what the wheel tests.
void bcmDisableAttackCommand() {
  if (bound()) wr(kDisabled, rd(kDisabled) | kDisAttack);
}
QZ_HOSTFN(bcmDisableAttackCommand, "v");

void bcmEnableAttackCommand() {
  if (bound()) wr(kDisabled, rd(kDisabled) & ~kDisAttack);
}
QZ_HOSTFN(bcmEnableAttackCommand, "v");

void bcmDisableSkillCommand() {
  if (bound()) wr(kDisabled, rd(kDisabled) | kDisSkill);
}
QZ_HOSTFN(bcmDisableSkillCommand, "v");

void bcmEnableSkillCommand() {
  if (bound()) wr(kDisabled, rd(kDisabled) & ~kDisSkill);
}
QZ_HOSTFN(bcmEnableSkillCommand, "v");

void bcmDisableItemCommand() {
  if (bound()) wr(kDisabled, rd(kDisabled) | kDisItem);
}
QZ_HOSTFN(bcmDisableItemCommand, "v");

void bcmEnableItemCommand() {
  if (bound()) wr(kDisabled, rd(kDisabled) & ~kDisItem);
}
QZ_HOSTFN(bcmEnableItemCommand, "v");

void bcmDisableSemblanCommand() {
  if (bound()) wr(kDisabled, rd(kDisabled) | kDisSemblan);
}
QZ_HOSTFN(bcmDisableSemblanCommand, "v");

void bcmEnableSemblanCommand() {
  if (bound()) wr(kDisabled, rd(kDisabled) & ~kDisSemblan);
}
QZ_HOSTFN(bcmEnableSemblanCommand, "v");

void bcmDisableEscapeCommand() {
  if (bound()) wr(kDisabled, rd(kDisabled) | kDisEscape);
}
QZ_HOSTFN(bcmDisableEscapeCommand, "v");

void bcmEnableEscapeCommand() {
  if (bound()) wr(kDisabled, rd(kDisabled) & ~kDisEscape);
}
QZ_HOSTFN(bcmEnableEscapeCommand, "v");

void bcmDisableWaitCommand() {
  if (bound()) wr(kDisabled, rd(kDisabled) | kDisWait);
}
QZ_HOSTFN(bcmDisableWaitCommand, "v");

void bcmEnableWaitCommand() {
  if (bound()) wr(kDisabled, rd(kDisabled) & ~kDisWait);
}
QZ_HOSTFN(bcmEnableWaitCommand, "v");

void bcmDisableOperationCommand() {
  if (bound()) wr(kDisabled, rd(kDisabled) | kDisOperation);
}
QZ_HOSTFN(bcmDisableOperationCommand, "v");

void bcmEnableOperationCommand() {
  if (bound()) wr(kDisabled, rd(kDisabled) & ~kDisOperation);
}
QZ_HOSTFN(bcmEnableOperationCommand, "v");

// Reads nothing from the menu's record, so it needs no bound menu. No available fusion spell
// simply means nothing is pending.
int32_t bcmIsCurrentUnitTutorialPending() {
  const int16_t* spell = c().fusion_spell();
  return spell && c().fusion_unseen(static_cast<uint16_t>(spell[0])) ? 1 : 0;
}
QZ_HOSTFN(bcmIsCurrentUnitTutorialPending, "i");

int32_t bcmIsTacticsTutorialPending() {
  // Each of the four tutorial encounters has its own seen flag: encounter 468 gives n = 2 and
  // tests flag 4873.
  const int32_t n = c().encounter() - kFirstTutorialEncounter;
  if (n < 0 || n > 3) return 0;
  return datGetFlag(kFlagTacticsTutorialSeen + n) ? 0 : 1;
}
QZ_HOSTFN(bcmIsTacticsTutorialPending, "i");

int32_t bcmCanStartBasicTutorial() {
  const bool epilogue = datGetScenarioMode() != 0;
  // The scenario mode picks whose presence and ailments are checked. The main story flag below
  // applies only outside the epilogue.
  const int32_t character = epilogue ? 9 : 3;
  if (!c().takes_part(character)) return 0;
  if (!epilogue && datGetFlag(kFlagMainStoryTutorial)) return 0;
  if (datGetFlag(kFlagBasicTutorialSeen)) return 0;
  const BtlWork* b = btlWork();
  if (b && (b->flags & kBtlBossBattle)) return 0;
  const uint32_t bits = c().bad_status(character) & 0xFFFFFu;
  // Clearing the lowest set bit leaves something only if there were two or more: 0x90 & 0x8F is
  // 0x80. Returning here for zero also matters for the next line, as __builtin_ctz is undefined
  // for 0.
  if (bits == 0 || (bits & (bits - 1)) != 0) return 1;  // none, or two or more
  const int b_index = __builtin_ctz(bits);
  // With exactly one ailment the tutorial may start only if its bit is 7 to 18: 0x80 is bit 7 and
  // passes, 0x8 is bit 3 and does not.
  return b_index >= 7 && b_index <= 18 ? 1 : 0;
}
QZ_HOSTFN(bcmCanStartBasicTutorial, "i");

void bcmInitCommandPanelEntries(BpList* list) {
  if (!list) return;  // Mend: no record, nothing to prepare
  // Bit 2 turns the cues on and is added to the flags, so the moved and end latch bits already
  // there are kept.
  list->flags |= 0x4;
  for (int i = 0; i < 8; ++i) {
    list->cues[i][0] = 0;
    list->cues[i][1] = 0;
    list->cues[i][2] = 0;
    // The fourth byte is the cue number: entries 2, 3, 6 and 7, the page steps, get 5 and the
    // single steps and wraps get 0.
    list->cues[i][3] = (i == 2 || i == 3 || i == 6 || i == 7) ? 5 : 0;
  }
}
QZ_HOSTFN(bcmInitCommandPanelEntries, "vp");
