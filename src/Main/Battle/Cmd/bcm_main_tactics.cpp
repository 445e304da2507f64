// The command menu's Tactics command: the operation rows (one per party member other than the
// hero, "All Members" and the support row), the tactics list in which a member's battle tactic is
// picked, and the support list that starts or stops the support character's actions. Nothing here
// decides a command: tactic changes stay in the rows until the rows are left or input ends, and
// the support actions become turn timers at the end of input.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Battle/btl_action_command.h"
#include "Battle/btl_core_calls.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_voice.h"
#include "Battle/btl_voice_select.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_pad.h"
#include "Kernel/process.h"
#include "Main/Battle/Cmd/bas_main.h"
#include "Main/Battle/Cmd/bcm_main.h"
#include "Main/Battle/Cmd/bp_res.h"
#include "Main/Battle/Cmd/bse_main.h"
#include "Main/Battle/Panel/bcm_panel.h"
#include "Main/Battle/Panel/bp_misc.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Text/fr_text_list.h"
#include "Text/text.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_engine.h"

using namespace bcm;

namespace {

constexpr const char* kSource = "bcm_main";
constexpr int kAssertLine = 356;

constexpr uint16_t kCircle = 0x20, kCross = 0x40;

// Game flags and aux counters.
constexpr int32_t kFlagRememberCursors = 390, kFlagSkill325Gone = 4864;
// The flags do not follow the tactic numbers: tactic 6 has the lowest one. build_tactic_codes
// pairs them by name.
constexpr int32_t kFlagTactic6 = 4634, kFlagTactic2 = 4635, kFlagTactic3 = 4636, kFlagTactic4 = 4637,
                  kFlagTactic8 = 4638;
constexpr int32_t kAuxOperationRow = 51, kAuxSupportRow = 52;
constexpr int32_t kAuxAllMembers = 12, kAuxSupport = 11;
constexpr int32_t kHero = 1;
constexpr uint16_t kRevealEncounter = 417;
constexpr int32_t kSupportSpeaker = 32;

// State flags of this part of the menu.
constexpr uint32_t kTacticsTexts = 0x1000, kSupportTexts = 0x2000;
constexpr uint32_t kSkill325Gone = 0x100000, kHelpSecondForm = 0x200000;
// Cleared when the rows are built: the wanted and running bits (0x4000 to 0x80000). The mask keeps
// 0x100000 and 0x200000 from the last input; they are only ever set again here.
constexpr uint32_t kSupportKeep = 0xFFF03FFF;
// Pending release of the operation row texts (byte 4).
constexpr uint32_t kReleaseOperations = 0x4;

// Byte positions in the menu record.
constexpr uint32_t kRowTexts = 880;  // 7 x {name, tactic}
constexpr uint32_t kRowVisible = 940;
// The sizes meet exactly: ten code words fill 944 to 983 and the texts start at 984. Raising
// kMaxTactics would run into them.
constexpr uint32_t kTacticCodes = 944, kTacticTexts = 984, kTacticVisible = 1024, kTacticCount = 1028;
// Three codes fill 1032 to 1043 and three texts 1044 to 1055, with the count straight after, so
// kMaxSupportRows cannot grow without moving these.
constexpr uint32_t kSupportCodes = 1032, kSupportRowTexts = 1044, kSupportCount = 1056, kSupportVisible = 1060;
constexpr uint32_t kAssignedTarget = 1064;
constexpr uint32_t kTitleTexts = 30632;  // 2 x u32
constexpr uint32_t kHelpState = 30640;

// Operation rows.
constexpr uint32_t kRowChanged = 0x1, kRowLocked = 0x2;
// Stored in the row's type word. The panel numbers its kinds differently, and fill_row_entries
// translates between the two.
enum RowType : uint32_t { kAllMembers = 0, kMember = 1, kSupport = 2 };
// Five rows are one "All Members", three members and the support row. Seven can be visible, so the
// operation rows never need to scroll.
constexpr int32_t kMaxMembers = 3, kMaxRows = 5, kMaxVisibleRows = 7;
constexpr int32_t kMaxTactics = 10, kTacticVisibleRows = 4, kMaxSupportRows = 3;
constexpr int32_t kOrgiaMode = 10, kAssignTarget = 7;

// Lists (index into the six list cursors).
constexpr int kOperationList = 3, kTacticsList = 4, kSupportList = 5;

// Texts: positions in 1/16 and 1/8 pixel, styles, colours.
constexpr int32_t kRowNameX = 1840, kRowTacticX = 3920, kTextY = 2240, kTextStep = 144, kTacticNameX = 5200;
constexpr int32_t kPlain = 0, kHighlight = 6;
constexpr uint32_t kCursorColour = 0x8080FFFF, kCursorColourLocked = 0x0000FFFF, kWhite = 0xFFFFFFFF;

// ---- Program statics: the tactic names, "Support", "Request Help" and "All Members" ----

// Index = tactic - 1; entries 10 and 11 are the support row's second text and support row code 1.
constexpr int kSupportName = 10, kRequestHelpName = 11;
// Guest addresses of the names, 0 until the init callbacks have run. static_text turns 0 into
// null, and text() then builds nothing.
GuestAddress sTacticNames[12];
GuestAddress sAllMembers;

void qz_ginit_1() {
  static constexpr const char* kNames[10] = {"Act Freely",   "Knock Down",  "Attack Fallen", "Full Assault",
                                             "Heal/Support", "Conserve SP", "Assign Target", "Same Target",
                                             "Stand By",     "Orgia Mode"};
  for (int i = 0; i < 10; ++i) sTacticNames[i] = qz_h2g(kNames[i]);
}
void qz_ginit_2() { sTacticNames[kSupportName] = qz_h2g("Support"); }
void qz_ginit_3() { sTacticNames[kRequestHelpName] = qz_h2g("Request Help"); }
void qz_ginit_4() { sAllMembers = qz_h2g("All Members"); }
void qz_gireg_1() { qz_guest_on_init(qz_ginit_1); }
void qz_gireg_2() { qz_guest_on_init(qz_ginit_2); }
void qz_gireg_3() { qz_guest_on_init(qz_ginit_3); }
void qz_gireg_4() { qz_guest_on_init(qz_ginit_4); }
// Constructed during static initialisation, this only registers the four callbacks. The strings
// are converted to guest addresses later, when the callbacks run.
struct Registration {
  Registration() {
    qz_gireg_1();
    qz_gireg_2();
    qz_gireg_3();
    qz_gireg_4();
  }
} const registration;

const char* static_text(GuestAddress a) { return a ? qz_guest_ptr<const char>(a) : nullptr; }
// Mend: a tactic outside 1..10 has no name (the console read beside the table).
const char* tactic_name(int32_t tactic) {
  return tactic >= 1 && tactic <= kMaxTactics ? static_text(sTacticNames[tactic - 1]) : nullptr;
}

// ---- The program's own neighbours ----

GuestAddress text(const char* s, int32_t x, int32_t y, int32_t style) {
  // A null name, or one outside guest memory, gives text 0. Callers may pass a missing name
  // straight in, and the release helpers skip the zero word.
  GuestAddress at = 0;
  if (!s || !qz_h2g_in_guest(s, &at)) return 0;
  return frFontBuildTextSimple(x, y, 2, static_cast<uint8_t>(style), 0, 0, at, 0);
}
const DatSemblan* semblan_of(int32_t charId) { return datSemblanGetByPcId(charId); }
// Mend: a unit that is not found has data id 0 (the console read through the null unit).
int32_t unit_data_id(int32_t unitId) {
  const BtlUnit* u = bpMiscFindUnitById(unitId);
  uint16_t id = 0;
  // The id is the 16-bit value two bytes into the unit's battle data, read through its guest
  // address.
  if (u && u->datUnit) std::memcpy(&id, qz_g2h(u->datUnit + 2), 2);
  return id;
}
void* support_messages() { return func_0021c720(); }
void update_current(int32_t mode) { nmMesWindowUpdateCurrent(mode); }

constexpr BcmTacticsCalls kDefaultCalls = {
    .ai_tactic = datGetAiTactic,
    .timer_running = btlActionIsTurnTimerRunning,
    .help_state = FUN_002db480,
    .given_name = datSemblanGetGivenName,
    .full_name = datSemblanGetFullName,
    .skill_name = datCalcGetSkillName,
    .semblan_of = semblan_of,
    .text = text,
    .set_colour = frFontSetListColor,
    .list_update = bpListUpdate,
    .panel_open_rows = bcmPanel00222fa0,
    .panel_refresh_rows = bcmPanelRefreshOperationRows,
    .panel_close = bcmPanelCloseList,
    .panel_open_sub = FUN_002254A0,
    .panel_refresh_sub = FUN_00225670,
    .panel_close_sub = FUN_002255F0,
    .panel_sub_moving = bcmPanel0022b530,
    .selection_pending = bseIsSelectionPending,
    .selection_cancelled = bseWasSelectionCancelled,
    .selection_result = bseGetSelectionResult,
    .request_analyze = basRequestAnalyze,
    .analyze_pending = basIsAnalyzePending,
    .unit_data_id = unit_data_id,
    .analysed = datIsCharIdBitSet,
    .speak = FUN_002db9f0,
    .stop_record = btlSoundStopRecord,
    .stop_command_record = FUN_002dbac0,
    .support_messages = support_messages,
    .open_current = nmMesWindowOpenCurrent,
    .request_message = nmMesWindowRequestCurrentMessage,
    .queue_choice = nmMesWindowQueueCurrentChoice,
    .update_current = update_current,
    .open_state = nmMesWindowCurrentOpenState,
    .choice = nmMesWindowGetCurrentChoice,
    .destroy_message = fclDestroyMessage,
    .voice_flag = btlSupportIsCharEventFlagSet,
    .play_voice = func_002ddba0,
    .random = qzsg_SgpRandom,
};
// Never null, because bcm_use_tactics_calls replaces null with the default table. t() relies on
// that.
const BcmTacticsCalls* sCalls = &kDefaultCalls;
const BcmTacticsCalls& t() { return *sCalls; }
const BcmCalls& c() { return bcm_calls(); }

// ---- The record ----

uint8_t* w() { return bcm_work(); }
// Called first by the entry points that touch the record, since the accessors below add offsets to
// w() without a test of their own.
bool bound() {
  if (w()) return true;
  Q_Assert(kSource, kAssertLine);
  return false;
}
void as() { Q_Assert(kSource, kAssertLine); }
uint32_t rd(uint32_t at) {
  uint32_t v;
  std::memcpy(&v, w() + at, 4);
  return v;
}
int32_t rdi(uint32_t at) { return static_cast<int32_t>(rd(at)); }
void wr(uint32_t at, uint32_t v) { std::memcpy(w() + at, &v, 4); }
void wri(uint32_t at, int32_t v) { wr(at, static_cast<uint32_t>(v)); }
bool has(uint32_t bits) { return (rd(kFlags) & bits) != 0; }
void set(uint32_t bits) { wr(kFlags, rd(kFlags) | bits); }
void clear(uint32_t bits) { wr(kFlags, rd(kFlags) & ~bits); }
BpList& list(int i) { return *reinterpret_cast<BpList*>(w() + kLists + sizeof(BpList) * static_cast<uint32_t>(i)); }
BcmPanelWork& panel() { return *reinterpret_cast<BcmPanelWork*>(w() + kPanel); }
void cue(int32_t n) { c().cue(0, 0, 0, n); }
void step_list(BpList& b) {
  b.flags &= ~0x1u;  // the cursor sets its moved bit and never clears it
  t().list_update(&b);
}
const HPadRecord& pad() { return *qz_guest_ptr<HPadRecord>(kwln::kPads); }
bool pressed(uint16_t b) { return (pad().pressed & b) != 0; }
bool repeated(uint16_t b) { return (pad().repeat & b) != 0; }
bool epilogue() { return datGetScenarioMode() != 0; }
bool reveal_encounter() { return c().encounter() == kRevealEncounter; }
int32_t support_kind() { return rdi(kSupportKind); }
// Kind 1 is served by character 6 and any other kind by character 4. The row exists only for kinds
// 0 and 1.
int32_t support_character() { return support_kind() == 1 ? 6 : 4; }

// An operation row's fields.
struct Row {
  // The row's byte position in the menu record. A Row is a view and not a copy: the const setters
  // write through to the record, and two Rows with the same position see each other's changes.
  uint32_t at;
  uint32_t flags() const { return rd(at); }
  uint32_t type() const { return rd(at + 4); }
  int32_t unit() const { return rdi(at + 8); }
  uint16_t character() const {
    uint16_t v;
    std::memcpy(&v, w() + at + 12, 2);
    return v;
  }
  int32_t tactic() const { return rdi(at + 16); }
  int32_t target() const { return rdi(at + 20); }
  bool locked() const { return (flags() & kRowLocked) != 0; }
  void set_flags(uint32_t f) const { wr(at, f); }
  void set_type(uint32_t v) const { wr(at + 4, v); }
  void set_unit(int32_t v) const { wri(at + 8, v); }
  void set_character(uint16_t v) const { std::memcpy(w() + at + 12, &v, 2); }
  void set_tactic(int32_t v) const { wri(at + 16, v); }
  void set_target(int32_t v) const { wri(at + 20, v); }
};
Row row(int32_t r) { return Row{kOperationRows + kOperationRowSize * static_cast<uint32_t>(r)}; }
// Mend: counts are bounded by the record's row arrays.
int32_t row_count() { return std::clamp(rdi(kOperationRowCount), 0, kMaxRows); }
int32_t tactic_count() { return std::clamp(rdi(kTacticCount), 0, kMaxTactics); }
int32_t support_count() { return std::clamp(rdi(kSupportCount), 0, kMaxSupportRows); }
// The operation row under the rows' cursor (the tactics and support lists edit it).
Row cursor_row() { return row(std::clamp(list(kOperationList).cursor, 0, std::max(row_count() - 1, 0))); }
int32_t tactic_code(int32_t r) { return rdi(kTacticCodes + 4u * static_cast<uint32_t>(r)); }
int32_t support_code(int32_t r) { return rdi(kSupportCodes + 4u * static_cast<uint32_t>(r)); }
// The cursor clamped to the list. An empty list gives 0, so callers read the first code word
// rather than one before it.
int32_t list_cursor(int i, int32_t count) { return std::clamp(list(i).cursor, 0, std::max(count - 1, 0)); }

void release_text_at(uint32_t at) {
  if (const GuestAddress a = rd(at)) c().release_text(a);
  wr(at, 0);
}

void description(uint32_t handleAt, int32_t record) {
  // An owned line must be given up before the next is stored, as bcmStoreOwnedResource asserts
  // otherwise. handleAt is the position of the help window's handle in the record, not the handle
  // itself.
  if (has(kDescriptionOwned)) c().destroy_owned();
  c().store_owned(c().message_line(100, 100, 0, -1, 2, kHighlight, rdi(handleAt), record));
}

// The member tactics the tactics list directs in this scenario: tactic 10 is character 3's, or
// character 9's in the epilogue.
bool orgia_member(uint16_t character) { return character == 3 || (character == 9 && epilogue()); }

// ---- Operation rows ----

// The texts of the visible rows: name and tactic ("Support" for the support row), the cursor row
// highlighted; recoloured when asked.
void build_row_texts(bool recolour) {
  const BpList& b = list(kOperationList);
  const int32_t visible = std::min(b.visibleRows, kMaxVisibleRows);
  for (int32_t r = 0; r < visible; ++r) {
    const int32_t index = b.top + r;
    const uint32_t at = kRowTexts + 8u * static_cast<uint32_t>(r);
    // The words are overwritten without releasing what they held. A refresh therefore has to call
    // release_row_texts first, as FUN_00205000 does.
    wr(at, 0);
    wr(at + 4, 0);
    if (index < 0 || index >= row_count()) continue;
    const Row x = row(index);
    const int32_t style = index == b.cursor ? kHighlight : kPlain;
    const int32_t y = kTextY + kTextStep * r;
    GuestAddress name = 0, second = 0;
    if (x.type() == kAllMembers) {
      name = t().text(static_text(sAllMembers), kRowNameX, y, style);
    } else if (x.type() == kMember) {
      name = t().text(t().given_name(x.character()), kRowNameX, y, style);
      second = t().text(tactic_name(x.tactic()), kRowTacticX, y, style);
    } else {
      name = t().text(t().given_name(support_character()), kRowNameX, y, style);
      second = t().text(static_text(sTacticNames[kSupportName]), kRowTacticX, y, style);
    }
    wr(at, name);
    wr(at + 4, second);
    if (!recolour) continue;
    // The cursor row's colour depends on FUN_00201AF0, and the other rows are set back to white.
    // The opening build skips this step because it passes false.
    const uint32_t colour = index == b.cursor ? (FUN_00201AF0() ? kCursorColourLocked : kCursorColour) : kWhite;
    if (name) t().set_colour(name, colour);
    if (second) t().set_colour(second, colour);
  }
}

void release_row_texts() {
  for (uint32_t i = 0; i < 2 * kMaxVisibleRows; ++i) release_text_at(kRowTexts + 4 * i);
}

// The panel's display entries of the visible rows and its window on them.
void fill_row_entries() {
  const BpList& b = list(kOperationList);
  const int32_t visible = std::min(b.visibleRows, 6);
  for (int32_t r = 0; r < visible; ++r) {
    const int32_t index = b.top + r;
    if (index < 0 || index >= row_count()) continue;
    const Row x = row(index);
    BcmPanelOperationRow& e = panel().rows.operations[r];
    // Translates the row type into the panel's kind: "All Members" 0 becomes 1, a member 1 becomes
    // 0, and the support row stays 2.
    e.kind = x.type() == kAllMembers ? 1 : x.type() == kMember ? 0 : 2;
    e.name = rd(kRowTexts + 8u * static_cast<uint32_t>(r));
    e.tactic = rd(kRowTexts + 8u * static_cast<uint32_t>(r) + 4);
    e.dimmed = x.locked() ? 1 : 0;
  }
  panel().cursor = b.cursor;
  panel().scrollTop = b.top;
  panel().rowCount = b.visibleRows;
  panel().entryCount = b.rowCount;
  // The number of rows beyond the first four: five rows give 1, and three give 0 rather than a
  // negative number.
  panel().extraRows = std::max(b.rowCount - 4, 0);
}

// The remembered row of aux counter 51: 12 "All Members", 11 the support row, else a member's
// character id.
int32_t remembered_row() {
  // Falls back to row 0 when cursors are not remembered or when the remembered member or row is
  // not present this time.
  if (!datGetFlag(kFlagRememberCursors)) return 0;
  const int32_t aux = datGetAuxData(kAuxOperationRow);
  for (int32_t r = 0; r < row_count(); ++r) {
    const Row x = row(r);
    if ((x.type() == kAllMembers && aux == kAuxAllMembers) || (x.type() == kSupport && aux == kAuxSupport) ||
        (x.type() == kMember && aux == x.character()))
      return r;
  }
  return 0;
}

void store_remembered_row(const Row& x) {
  // Writes the values that remembered_row compares, so the two must change together.
  datSetAuxData(kAuxOperationRow,
                x.type() == kAllMembers ? kAuxAllMembers : x.type() == kSupport ? kAuxSupport : x.character());
}

// ---- Tactics list ----

void build_tactic_codes(const Row& x) {
  int32_t n = 0;
  auto offer = [&n](int32_t tactic) { wri(kTacticCodes + 4u * static_cast<uint32_t>(n++), tactic); };
  // Tactic 10 is offered to the member it belongs to and never through "All Members". The support
  // row has no tactics, so arriving here with it is an assertion.
  bool orgia = false;
  if (x.type() == kMember) {
    orgia = orgia_member(x.character());
  } else if (x.type() == kSupport) {
    as();
    orgia = true;
  }
  for (int32_t tactic = 1; tactic <= kMaxTactics; ++tactic) {
    bool offered = false;
    switch (tactic) {
      // These four need no flag, so the list is never empty. With no flags set an ordinary member
      // gets the codes 1, 5, 7 and 9; the flag of tactic 3 makes it 1, 3, 5, 7 and 9.
      case 1: case 5: case 7: case 9: offered = true; break;
      case 2: offered = datGetFlag(kFlagTactic2) != 0; break;
      case 3: offered = datGetFlag(kFlagTactic3) != 0; break;
      case 4: offered = datGetFlag(kFlagTactic4) != 0; break;
      case 6: offered = datGetFlag(kFlagTactic6) != 0; break;
      case 8: offered = datGetFlag(kFlagTactic8) != 0; break;
      default: offered = orgia; break;
    }
    if (offered) offer(tactic);
  }
  wri(kTacticCount, n);
}

// The first visible row that keeps a cursor in view: the last page for the last row, else two
// rows of room below it.
int32_t first_visible(int32_t cursor, int32_t count, int32_t visible) {
  // With 9 rows and 4 visible, cursor 8 gives 5, cursor 4 gives 2 and cursor 2 gives 0.
  if (cursor == count - 1) return count - visible;
  if (cursor > visible - 2) return cursor - visible + 2;
  return 0;
}

void release_tactic_texts() {
  for (uint32_t i = 0; i < kTacticVisibleRows; ++i) release_text_at(kTacticTexts + 4 * i);
}
void release_titles() {
  // The tactics and support lists share these two title words, so one must have released them
  // before the other opens.
  release_text_at(kTitleTexts);
  release_text_at(kTitleTexts + 4);
}

void fill_sub_window(const BpList& b, const int32_t* states, uint32_t textsAt) {
  // Copies the window of either sub-list to the panel. The text handles are taken from the record
  // as they are now, so the row and title texts must be built before this call. Without states, as
  // for tactics, each row is plain.
  BcmPanelWork& p = panel();
  const int32_t visible = std::min(b.visibleRows, 4);
  for (int32_t r = 0; r < visible; ++r) {
    p.subRows[r].state = states ? states[r] : 0;
    p.subRows[r].name = rd(textsAt + 4u * static_cast<uint32_t>(r));
  }
  p.subEntryCount = b.rowCount;
  p.subCursor = b.cursor;
  p.subScrollTop = b.top;
  p.subRowCount = b.visibleRows;
  p.headerTexts[0] = rd(kTitleTexts);
  p.headerTexts[1] = rd(kTitleTexts + 4);
}

// Sets the tactic on a row, marked changed; tactic 7 also takes its target.
void set_row_tactic(const Row& x, int32_t tactic, const int32_t* target) {
  x.set_tactic(tactic);
  if (target) x.set_target(*target);
  // Only the row in the record changes here. The tactic reaches the member when FUN_00204AF0 hands
  // the rows on.
  x.set_flags(x.flags() | kRowChanged);
}

// Applies a confirmed tactic to the edited row: one member with its voice, or every member row
// that is not locked with a random member's voice.
void apply_confirmed(int32_t tactic, const int32_t* target) {
  const Row x = cursor_row();
  if (x.type() == kMember) {
    set_row_tactic(x, tactic, target);
    func_00208860(x.character());
  } else if (x.type() == kAllMembers) {
    for (int32_t r = 0; r < row_count(); ++r) {
      const Row m = row(r);
      // Locked members keep their tactic. A locked row cannot be opened on its own either, since
      // bcmUpdateOperationRows ignores it.
      if (m.type() == kMember && !m.locked()) set_row_tactic(m, tactic, target);
    }
    bcmPlayRandomPartyVoice();
  } else {
    as();
  }
}

// ---- Support list ----

bool has_skill(const DatSemblan* s, int16_t skill) {
  if (!s) return false;
  for (int16_t k : s->skills)
    if (k == skill) return true;
  return false;
}

const char* support_row_name(int32_t code) {
  switch (code) {
    // Row 0 is named after skill 326 for support kind 1 and after skill 324 otherwise.
    case 0: return t().skill_name(support_kind() == 1 ? 326 : 324);
    case 1: return static_text(sTacticNames[kRequestHelpName]);
    case 2: return t().skill_name(325);
    default: return nullptr;
  }
}

// 0 plain, 1 not available, 2 in progress.
int32_t support_state(int32_t code) {
  switch (code) {
    case 0: return has(kAnalysisWanted) ? 2 : 0;
    // Not available is tested before in progress, so a row that is both shows as 1. FUN_00207340
    // tests in the same order, which keeps the display and the effect of the button in step.
    case 1: return has(kHelpSecondForm) ? 1 : has(kHelpWanted) ? 2 : 0;
    case 2: return has(kSkill325Gone) ? 1 : has(kSkill325Wanted) ? 2 : 0;
    default: return 0;
  }
}

void release_support_texts() {
  for (uint32_t i = 0; i < kMaxSupportRows; ++i) release_text_at(kSupportRowTexts + 4 * i);
}

void fill_support_window() {
  const BpList& b = list(kSupportList);
  // The states are worked out afresh from the flags each time, so a changed flag shows at the next
  // refresh.
  int32_t states[4] = {0, 0, 0, 0};
  for (int32_t r = 0; r < std::min(b.visibleRows, kMaxSupportRows); ++r) states[r] = support_state(support_code(b.top + r));
  fill_sub_window(b, states, kSupportRowTexts);
}

// The support character's question or final message in the current window; for support kind 2
// there is none (an assertion).
void message(int32_t kind0, int32_t kind1, int32_t choice0, int32_t choice1) {
  // Each caller passes a pair of message numbers, one for each support kind, with -1 for none.
  // Skill 325 passes -1 for kind 0, because its row is offered only to kind 1. Reaching that
  // combination is an assertion.
  const int32_t kind = support_kind();
  if (kind == 0 && kind0 >= 0) {
    t().request_message(kind0);
    // A question queues its choices behind the message. A final message passes -1 and queues none.
    if (choice0 >= 0) t().queue_choice(choice0);
  } else if (kind == 1 && kind1 >= 0) {
    t().request_message(kind1);
    if (choice1 >= 0) t().queue_choice(choice1);
  } else {
    as();
  }
}

void open_window() { t().open_current(t().support_messages()); }

// Back to the root wheel when the analysis was started there, else out of the support list.
void analysis_done() {
  if (has(kAnalysisFromRoot)) {
    // The bit is cleared on every return, so that a later analysis from the support list leaves
    // the list rather than jumping to the root.
    clear(kAnalysisFromRoot);
    wr(kState, kRoot);
  } else {
    FUN_00206E40();
  }
}

// A stop question answered: choice 0 (yes) goes on to the final message, any other leaves.
void answered(uint32_t stopBit, int32_t kind0, int32_t kind1, uint32_t next) {
  // Runs once a frame and returns until the window has settled. Only then is the choice read.
  t().update_current(0);
  if (t().open_state() != 0) return;
  // Choice 1 is "no"; a missing window (255) is taken as "no" too rather than waiting forever.
  if (t().choice() != 0) {
    // Any answer but yes leaves the wanted bit set, so the support action goes on and the list
    // closes.
    t().destroy_message();
    FUN_00206E40();
    return;
  }
  // Yes withdraws the request by clearing its wanted bit, then shows the final message in the same
  // window.
  clear(stopBit);
  message(kind0, kind1, -1, -1);
  wr(kSupportSubState, next);
}

void analysis_target() {
  // Polled every frame while the target is being picked. Cancelling returns to where the analysis
  // began: the root, or the support list in sub-state 0.
  if (t().selection_pending()) return;
  if (t().selection_cancelled()) {
    if (has(kAnalysisFromRoot)) {
      clear(kAnalysisFromRoot);
      wr(kState, kRoot);
    } else {
      wr(kSupportSubState, 0);
    }
    return;
  }
  const int32_t unit = t().selection_result();
  wri(kAnalysedUnit, unit);
  const int32_t dataId = t().unit_data_id(unit);
  char line[32];
  std::snprintf(line, sizeof line, "enemy   : %d\n", dataId);
  c().log(line);
  // A target already analysed is shown at once: the request is made, no timer is wanted, and
  // sub-state 2 waits for it to end. An unknown target becomes a wanted analysis instead, and the
  // menu returns straight away.
  if (t().analysed(dataId)) {
    c().log("analyze : ON\n");
    t().request_analyze(unit);
    clear(kAnalysisWanted);
    wr(kSupportSubState, 2);
    return;
  }
  c().log("analyze : OFF\n");
  set(kAnalysisWanted);
  // A new request is wanted but not running. bcmBuildOperationRows sets both bits for a timer that
  // already counts, so a leftover running bit would make this one look started.
  clear(kAnalysisRunning);
  // The voice that is playing is stopped before the new line is spoken.
  t().stop_command_record();
  t().speak(kSupportSpeaker, reveal_encounter() ? 136 : 135);
  analysis_done();
}

}  // namespace

const BcmTacticsCalls& bcm_default_tactics_calls() { return kDefaultCalls; }
// The pointer is kept without a copy, so the table must outlive its use. bcm_default_tactics_calls
// gives a full table to copy and alter.
void bcm_use_tactics_calls(const BcmTacticsCalls* calls) { sCalls = calls ? calls : &kDefaultCalls; }

// ---- Building, opening and releasing the operation rows ----

void bcmBuildOperationRows() {
  if (!bound()) return;
  if (has(kOperationTexts)) as();
  struct Member {
    int32_t unit;
    uint16_t character;
    int32_t tactic;
  } members[kMaxMembers];
  int32_t n = 0;
  if (const BtlWork* b = btlWork()) {
    // Walks the party list from its newest unit back along the prev links, which sets the order of
    // the member rows. The hero and units not on the field are left out.
    for (const BtlUnit* u = btl_unit_at(b->unitLists[kBtlSideParty].newest); u; u = btl_unit_at(u->prev)) {
      if (!(u->options & kBtlUnitOptOnField) || u->charId == kHero) continue;
      // Mend: members beyond the three of the party are not read (the rows hold five).
      if (n == kMaxMembers) break;
      members[n++] = {u->id, u->charId, t().ai_tactic(u->charId)};
    }
  }
  // Counts the members whose tactic can be changed; a member in his own tactic 10 is not one.
  int32_t directable = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (members[i].character == kHero) as();
    if (!(members[i].tactic == kOrgiaMode && orgia_member(members[i].character))) ++directable;
  }
  int32_t rows = 0;
  // "All Members" needs at least two members to direct. With three members, one of them in tactic
  // 10, two remain: the row is added, and with the support row the total is five, the most the
  // record holds.
  if (directable >= 2) {
    row(rows).set_flags(0);
    row(rows).set_type(kAllMembers);
    ++rows;
  }
  for (int32_t i = 0; i < n; ++i, ++rows) {
    const Row x = row(rows);
    // Tactic 10 locks the row: it is drawn dimmed, cannot be opened and is passed over by "All
    // Members". Writing the flags afresh also drops the changed mark of the last input.
    x.set_flags(members[i].tactic == kOrgiaMode ? kRowLocked : 0);
    x.set_type(kMember);
    x.set_unit(members[i].unit);
    x.set_character(members[i].character);
    x.set_tactic(members[i].tactic);
  }

  wr(kFlags, rd(kFlags) & kSupportKeep);
  const int32_t kind = support_kind();
  // Only kinds 0 and 1 get a support row. The timers are 2 for the analysis, 1 for skill 325 and 0
  // for help. A running one sets both bits, so the list shows it in progress and picking it asks
  // whether to stop.
  if (kind == 0 || kind == 1) {
    if (t().timer_running(2)) set(kAnalysisRunning | kAnalysisWanted);
    if (t().timer_running(1)) set(kSkill325Running | kSkill325Wanted);
    if (t().timer_running(0)) set(kHelpRunning | kHelpWanted);
    if (datGetFlag(kFlagSkill325Gone)) set(kSkill325Gone);
    if (const int32_t help = t().help_state()) {
      set(kHelpSecondForm);
      wri(kHelpState, help);
    }
    row(rows).set_flags(0);
    row(rows).set_type(kSupport);
    ++rows;
  }

  wri(kOperationRowCount, rows);
  wri(kRowVisible, std::min(rows, kMaxVisibleRows));
  // A disabled command gets neither bit. Otherwise it is available when there is a row, and
  // kNoOperation is set when there is none.
  if (!(rd(kDisabled) & kDisOperation)) {
    if (rows > 0) wr(kAvailable, rd(kAvailable) | kAvTactics);
    else set(kNoOperation);
  }
}
QZ_HOSTFN(bcmBuildOperationRows, "v");

void FUN_00204480() {
  if (!bound()) return;
  BpList& b = list(kOperationList);
  bcmInitCommandPanelEntries(&b);
  b.rowCount = row_count();
  b.visibleRows = std::min(b.rowCount, kMaxVisibleRows);
  b.top = 0;
  // The cursor must be known before the texts are built, as its row is highlighted. The entries
  // are filled after that, because they copy the text handles.
  b.cursor = remembered_row();
  FUN_00204760();
  set(kOperationTexts);
  fill_row_entries();
  t().panel_open_rows();
  cue(3);
  wr(kState, 4);
}
QZ_HOSTFN(FUN_00204480, "v");

void FUN_00204760() {
  if (bound()) build_row_texts(false);
}
QZ_HOSTFN(FUN_00204760, "v");

void FUN_00205000() {
  if (!bound()) return;
  // The release has to come first, since build_row_texts zeroes the words without releasing them.
  release_row_texts();
  build_row_texts(true);
}
QZ_HOSTFN(FUN_00205000, "v");

void FUN_00204CC0() {
  if (!bound()) return;
  FUN_00205000();
  fill_row_entries();
  t().panel_refresh_rows();
}
QZ_HOSTFN(FUN_00204CC0, "v");

void FUN_00204AF0() {
  if (!bound()) return;
  // Hands on every member's tactic, whether or not the row is marked changed. A target goes along
  // only with tactic 7. The row texts are merely marked for release, because the panel still shows
  // them while closing.
  for (int32_t r = 0; r < row_count(); ++r) {
    const Row x = row(r);
    if (x.type() != kMember) continue;
    c().set_tactic(x.character(), x.tactic());
    if (x.tactic() == kAssignTarget) c().assign_target(x.unit(), x.target());
  }
  wr(kPendingReleases, rd(kPendingReleases) | kReleaseOperations);
}
QZ_HOSTFN(FUN_00204AF0, "v");

void FUN_00204BE0() {
  if (!bound()) return;
  if (!has(kOperationTexts)) as();
  release_row_texts();
  clear(kOperationTexts);
}
QZ_HOSTFN(FUN_00204BE0, "v");

void bcmUpdateOperationRows() {
  // A pending release holds input as well, so the rows cannot be used while their texts are
  // waiting to go.
  if (!bound() || has(kLocked | kSuspended | kInputConsumed) || rd(kPendingReleases) != 0) return;
  BpList& b = list(kOperationList);
  if (pressed(kCross)) {
    const Row x = cursor_row();
    if (row_count() == 0 || x.locked()) return;
    if (x.type() == kSupport) bcmCreateSupportList();
    else bcmCreateTacticsList();
    // Stored after the sub-list has opened. The Row still holds, since it is a position in the
    // record and the sub-lists do not rebuild the rows.
    store_remembered_row(x);
  } else if (pressed(kCircle)) {
    // Circle leaves the rows but does not discard the changes: the tactics are handed on before
    // the panel closes.
    FUN_00204AF0();
    t().panel_close();
    cue(4);
    wr(kState, kRoot);
    FUN_00201880();
  } else {
    step_list(b);
    if (b.flags & 0x1) FUN_00204CC0();
  }
}
QZ_HOSTFN(bcmUpdateOperationRows, "v");

// ---- The tactics list ----

void bcmCreateTacticsList() {
  if (!bound()) return;
  if (has(kTacticsTexts)) as();
  const Row x = cursor_row();
  build_tactic_codes(x);
  const int32_t count = tactic_count();
  const int32_t visible = std::min(count, kTacticVisibleRows);
  wri(kTacticVisible, visible);

  if (x.type() == kAllMembers) {
    // "All Members" has no single tactic, so its second title stays empty. A member shows the full
    // name and the present tactic.
    wr(kTitleTexts, t().text(static_text(sAllMembers), 0, 0, kPlain));
    wr(kTitleTexts + 4, 0);
  } else {
    wr(kTitleTexts, t().text(t().full_name(x.character()), 0, 0, kPlain));
    wr(kTitleTexts + 4, t().text(tactic_name(x.tactic()), 0, 0, kHighlight));
  }

  BpList& b = list(kTacticsList);
  bcmInitCommandPanelEntries(&b);
  b.rowCount = count;
  b.visibleRows = visible;
  b.cursor = 0;
  // A member's list opens on the present tactic: with the codes 1, 5, 7 and 9, tactic 7 puts the
  // cursor on row 2. "All Members" opens on row 0.
  if (x.type() != kAllMembers) {
    int32_t found = -1;
    for (int32_t r = 0; r < count && found < 0; ++r)
      if (tactic_code(r) == x.tactic()) found = r;
    // A tactic that is not offered: an assertion, and the cursor stays on the first row.
    if (found < 0) as();
    else b.cursor = found;
  }
  b.top = std::max(first_visible(b.cursor, count, visible), 0);

  FUN_00206170();
  fill_sub_window(b, nullptr, kTacticTexts);
  t().panel_open_sub();
  cue(3);
  c().log("start command operation ----------+\n");
  set(kTacticsTexts);
  // Sub-state 0 is the list, 1 the target selection and 2 the wait for the closing panel.
  wr(kTacticsSubState, 0);
  wr(kState, 5);
}
QZ_HOSTFN(bcmCreateTacticsList, "v");

void FUN_00206170() {
  if (!bound()) return;
  const BpList& b = list(kTacticsList);
  release_tactic_texts();
  const int32_t visible = std::min(b.visibleRows, kTacticVisibleRows);
  for (int32_t r = 0; r < visible; ++r) {
    const int32_t index = b.top + r;
    if (index < 0 || index >= tactic_count()) continue;
    wr(kTacticTexts + 4u * static_cast<uint32_t>(r),
       t().text(tactic_name(tactic_code(index)), kTacticNameX, kTextY + kTextStep * r,
                index == b.cursor ? kHighlight : kPlain));
  }
  // The help records count from 0 and the tactics from 1. The code is used rather than the row,
  // because rows shift with the tactics on offer.
  description(kTacticsHelp, tactic_code(list_cursor(kTacticsList, tactic_count())) - 1);
}
QZ_HOSTFN(FUN_00206170, "v");

void FUN_002060B0() {
  if (!bound()) return;
  FUN_00206170();
  fill_sub_window(list(kTacticsList), nullptr, kTacticTexts);
  t().panel_refresh_sub();
}
QZ_HOSTFN(FUN_002060B0, "v");

void FUN_002063F0() {
  if (!bound()) return;
  const int32_t tactic = tactic_code(list_cursor(kTacticsList, tactic_count()));
  // This tactic needs a target first, so nothing is written to the row yet. The menu hides, and
  // FUN_002065A0 applies the tactic once a target is picked; cancelling leaves the row as it was.
  if (tactic == kAssignTarget) {
    c().log("\n");
    c().request_selection(0);
    set(kHidden);
    wr(kTacticsSubState, 1);
    return;
  }
  apply_confirmed(tactic, nullptr);
  FUN_00205D60();
}
QZ_HOSTFN(FUN_002063F0, "v");

void FUN_002065A0() {
  if (!bound()) return;
  const int32_t unit = t().selection_result();
  wri(kAssignedTarget, unit);
  // The target is written to each row that takes the tactic, so through "All Members" the members
  // that are not locked all get the same one.
  apply_confirmed(kAssignTarget, &unit);
  FUN_00205D60();
}
QZ_HOSTFN(FUN_002065A0, "v");

void FUN_00205D60() {
  if (!bound()) return;
  // The rows are rebuilt so that a new tactic name shows behind the closing list. Cancelling takes
  // this path too. The list's own texts stay until sub-state 2 sees the panel at rest.
  FUN_00205000();
  fill_row_entries();
  t().panel_close_sub();
  cue(4);
  wr(kTacticsSubState, 2);
}
QZ_HOSTFN(FUN_00205D60, "v");

void FUN_00206310() {
  if (!bound()) return;
  if (!has(kTacticsTexts)) as();
  release_tactic_texts();
  release_titles();
  clear(kTacticsTexts);
}
QZ_HOSTFN(FUN_00206310, "v");

void bcmUpdateTacticsList() {
  if (!bound()) return;
  switch (rd(kTacticsSubState)) {
    case 0: {
      if (has(kInputConsumed)) return;
      BpList& b = list(kTacticsList);
      // This list and the support list read the repeat word for both buttons, where the operation
      // rows read the pressed word.
      if (repeated(kCircle)) {
        FUN_00205D60();
      } else if (repeated(kCross)) {
        FUN_002063F0();
      } else {
        step_list(b);
        if (b.flags & 0x1) FUN_002060B0();
      }
      return;
    }
    case 1:
      if (t().selection_pending()) return;
      // The menu comes back whatever the outcome. After a cancel the list is still open and goes
      // on in sub-state 0.
      clear(kHidden);
      if (t().selection_cancelled()) wr(kTacticsSubState, 0);
      else FUN_002065A0();
      return;
    case 2:
      // The panel still draws the texts while it moves, so they are released only once it has
      // stopped. After that the operation rows take over.
      if (t().panel_sub_moving()) return;
      FUN_00206310();
      wr(kState, 4);
      return;
    default:
      return;
  }
}
QZ_HOSTFN(bcmUpdateTacticsList, "v");

// ---- The support list ----

void bcmCreateSupportList() {
  if (!bound()) return;
  const int32_t kind = support_kind();
  if (kind == 2) as();
  if (has(kSupportTexts)) as();
  int32_t n = 0;
  wri(kSupportCodes + 4u * static_cast<uint32_t>(n++), 0);
  wri(kSupportCodes + 4u * static_cast<uint32_t>(n++), 1);
  // The third row needs support kind 1 and skill 325 on character 6's Semblan. Codes are added in
  // the order 0, 1, 2, so here a row and its code are the same number.
  if (kind == 1 && has_skill(t().semblan_of(6), 325)) wri(kSupportCodes + 4u * static_cast<uint32_t>(n++), 2);
  wri(kSupportCount, n);
  wri(kSupportVisible, n);

  BpList& b = list(kSupportList);
  bcmInitCommandPanelEntries(&b);
  b.rowCount = n;
  b.visibleRows = n;
  b.top = 0;
  b.cursor = 0;
  if (datGetFlag(kFlagRememberCursors)) {
    // The counter holds a code. If code 2 is remembered but not offered now, nothing matches and
    // the cursor stays on row 0.
    const int32_t aux = datGetAuxData(kAuxSupportRow);
    for (int32_t r = 0; r < n; ++r)
      if (support_code(r) == aux) b.cursor = r;
  }
  FUN_00207010();
  wr(kTitleTexts, t().text(t().full_name(support_character()), 0, 0, kPlain));
  wr(kTitleTexts + 4, 0);
  set(kSupportTexts);
  fill_support_window();
  t().panel_open_sub();
  cue(3);
  wr(kSupportSubState, 0);
  wr(kState, 6);
}
QZ_HOSTFN(bcmCreateSupportList, "v");

void FUN_00207010() {
  if (!bound()) return;
  const BpList& b = list(kSupportList);
  release_support_texts();
  const int32_t visible = std::min(b.visibleRows, kMaxSupportRows);
  for (int32_t r = 0; r < visible; ++r) {
    const int32_t index = b.top + r;
    if (index < 0 || index >= support_count()) continue;
    wr(kSupportRowTexts + 4u * static_cast<uint32_t>(r),
       t().text(support_row_name(support_code(index)), kTacticNameX, kTextY + kTextStep * r,
                index == b.cursor ? kHighlight : kPlain));
  }
  const int32_t code = support_code(list_cursor(kSupportList, support_count()));
  // Help records: the analysis uses 0 or 1 depending on the support kind, "Request Help" uses 2
  // and skill 325 uses 3.
  const int32_t record = code == 2 ? 3 : code == 1 ? 2 : support_kind() == 1 ? 1 : 0;
  description(kSupportHelp, record);
}
QZ_HOSTFN(FUN_00207010, "v");

void FUN_00206F70() {
  if (!bound()) return;
  FUN_00207010();
  fill_support_window();
  t().panel_refresh_sub();
}
QZ_HOSTFN(FUN_00206F70, "v");

void FUN_00207340() {
  if (!bound()) return;
  // Each row works as a switch. An action that is not wanted is requested, and one that is wanted
  // opens a question about stopping it. Rows 1 and 2 first check for not available, which only
  // speaks a line and closes the list.
  const int32_t code = support_code(list_cursor(kSupportList, support_count()));
  switch (code) {
    case 0:
      if (has(kAnalysisWanted)) {
        t().stop_record();
        open_window();
        // Encounter 417 changes the numbers for kind 1 alone: message 6 with choice 7 instead of 3
        // with 4. Kind 0 uses 0 with 1 in both.
        if (reveal_encounter()) message(0, 6, 1, 7);
        else message(0, 3, 1, 4);
        wr(kSupportSubState, 3);
      } else {
        c().request_selection(1);
        wr(kSupportSubState, 1);
      }
      break;
    case 1:
      if (has(kHelpSecondForm)) {
        t().stop_record();
        const int32_t state = rdi(kHelpState);
        if (state >= 1 && state <= 3) t().speak(kSupportSpeaker, 187 + state);
        else as();
        FUN_00206E40();
      } else if (has(kHelpWanted)) {
        t().stop_record();
        open_window();
        message(9, 12, 10, 13);
        wr(kSupportSubState, 5);
      } else {
        t().stop_record();
        t().speak(kSupportSpeaker, 184);
        set(kHelpWanted);
        FUN_00206E40();
      }
      break;
    case 2:
      if (has(kSkill325Gone)) {
        t().stop_record();
        t().speak(kSupportSpeaker, 176);
        FUN_00206E40();
      } else if (has(kSkill325Wanted)) {
        t().stop_record();
        open_window();
        message(-1, 15, -1, 16);
        wr(kSupportSubState, 7);
      } else {
        t().stop_record();
        t().speak(kSupportSpeaker, 175);
        set(kSkill325Wanted);
        FUN_00206E40();
      }
      break;
    default:
      break;
  }
  // The code is remembered whatever came of it, so a refused or cancelled row is still where the
  // cursor starts next time.
  datSetAuxData(kAuxSupportRow, code);
}
QZ_HOSTFN(FUN_00207340, "v");

void FUN_00206E40() {
  if (!bound()) return;
  t().panel_close_sub();
  cue(4);
  // Sub-state 9 keeps the texts until the panel has finished closing, then bcmUpdateSupportList
  // releases them and returns to the operation rows.
  wr(kSupportSubState, 9);
}
QZ_HOSTFN(FUN_00206E40, "v");

void FUN_00206EB0() {
  if (!bound()) return;
  if (!has(kSupportTexts)) as();
  release_support_texts();
  release_titles();
  clear(kSupportTexts);
}
QZ_HOSTFN(FUN_00206EB0, "v");

void bcmUpdateSupportList() {
  if (!bound()) return;
  // Sub-state 0 is the list, 1 picks the analysis target and 2 waits for an analysis. Questions
  // use 3, 5 and 7, each followed by its final message in 4, 6 or 8, and 9 waits for the closing
  // panel.
  switch (rd(kSupportSubState)) {
    case 0: {
      if (has(kInputConsumed)) return;
      BpList& b = list(kSupportList);
      if (repeated(kCircle)) {
        FUN_00206E40();
      } else if (repeated(kCross)) {
        FUN_00207340();
      } else {
        step_list(b);
        if (b.flags & 0x1) FUN_00206F70();
      }
      return;
    }
    case 1:
      analysis_target();
      return;
    case 2:
      if (!t().analyze_pending()) analysis_done();
      return;
    case 3:
      answered(kAnalysisWanted, 2, reveal_encounter() ? 8 : 5, 4);
      return;
    case 5:
      answered(kHelpWanted, 11, 14, 6);
      return;
    case 7:
      answered(kSkill325Wanted, -1, 17, 8);
      return;
    case 4:
    case 6:
    case 8:
      // The three final messages are handled alike: the window is updated each frame, and once it
      // reports state 0 the message is destroyed and the list closes.
      t().update_current(1);
      if (t().open_state() != 0) return;
      t().destroy_message();
      FUN_00206E40();
      return;
    case 9:
      if (t().panel_sub_moving()) return;
      FUN_00206EB0();
      wr(kState, 4);
      return;
    default:
      return;
  }
}
QZ_HOSTFN(bcmUpdateSupportList, "v");

// ---- Member voices ----

void func_00208860(int32_t charId) {
  // A member with any of these bad statuses stays silent. The tactic has already been set by then,
  // so only the voice is lost.
  if (c().bad_status(charId) & 0x80371u) return;
  // Made exactly 0 or 1 so that it can be added to a voice number: character 2 speaks 162, or 163
  // with the flag set. Character 9 goes by the scenario mode instead.
  const auto flagged = [charId] { return t().voice_flag(charId) != 0 ? 1 : 0; };
  int32_t voice = -1;
  switch (charId) {
    case 2: voice = 162 + flagged(); break;
    case 3: voice = 243 + flagged(); break;
    case 4: voice = 344 + flagged(); break;
    case 5: voice = 417 + flagged(); break;
    case 7: voice = 490 + flagged(); break;
    case 8: voice = 563 + flagged(); break;
    case 9: voice = epilogue() ? 1131 : 633; break;
    case 10: voice = flagged() ? 702 : 701; break;
    // Character 6 gives support and has no member voice, so being asked for one is an assertion.
    case 6: as(); return;
    default: return;
  }
  t().play_voice(voice);
}
QZ_HOSTFN(func_00208860, "vi");

void bcmPlayRandomPartyVoice() {
  if (!bound()) return;
  int32_t ids[kMaxRows];
  uint32_t n = 0;
  // Collects the characters of the member rows, locked ones included, so a member whose tactic did
  // not change may be the one to answer.
  for (int32_t r = 0; r < row_count(); ++r)
    if (row(r).type() == kMember) ids[n++] = row(r).character();
  if (n == 0) return;  // Mend: no member row, no voice (the console divided by zero)
  func_00208860(ids[t().random() % n]);
}
QZ_HOSTFN(bcmPlayRandomPartyVoice, "v");
