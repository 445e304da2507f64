// Voice-line selectors: the party lines of each situation by character, with their alternate
// takes, coin tosses, scenario lines and the few rules that vary them.
#include "Battle/btl_voice_select.h"

#include <cstddef>
#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_effect_calls.h"
#include "Battle/btl_voice.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Graphics/Effect/eff_misc.h"
#include "Kernel/h_snd.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/dat.h"
#include "platform/runtime/bindings.h"

namespace {

// The BtlAction fields read here.
constexpr uint32_t kActionFlagsB = offsetof(BtlAction, flagsB), kActionTurnCount = offsetof(BtlAction, turnCount),
                   kActionUnit = offsetof(BtlAction, unit);
// unit_of tests this bit before it reads the action's unit pointer, so an action without it counts
// as having no unit.
constexpr uint16_t kActionHasUnit = kBtlActBHasUnit;
// Data unit fields.
constexpr uint32_t kDataId = 2, kDataStatus = 12, kDataTactic = 16;
// The quiet mask already contains the charm bit, so a charmed unit fails either test. The
// selectors use the mask to filter the other units and the charm bit alone to check the acting
// one.
constexpr uint32_t kStatusCharm = 0x1, kStatusKeepsQuiet = 0x180375;
constexpr uint8_t kSideParty = 0, kSideEnemy = 1;

// Copies the bytes rather than dereferencing a typed pointer, so the guest address need not be
// aligned for the host.
uint16_t read16(GuestAddress a) {
  uint16_t v;
  std::memcpy(&v, qz_g2h(a), sizeof v);
  return v;
}

// Folds three cases into null: a zero action, a clear has-unit bit and a zero unit pointer. The
// selectors therefore need a single null test.
const BtlUnit* unit_of(GuestAddress action) {
  if (!action || !(read16(action + kActionFlagsB) & kActionHasUnit)) return nullptr;
  const GuestAddress u = qz_guest_read32(action + kActionUnit);
  return u ? qz_guest_ptr<BtlUnit>(u) : nullptr;
}
// The speaker's id: the character id of a party unit, the enemy id of an enemy; -1 without a data unit.
int32_t id_of(const BtlUnit* u) { return u && u->datUnit ? read16(u->datUnit + kDataId) : -1; }
// Null counts as not party, so a true result also proves the pointer can be dereferenced.
bool is_party(const BtlUnit* u) { return u && u->side == kSideParty; }
bool scenario() { return datGetScenarioMode() != 0; }
// Each call draws from the shared random generator, so adding, dropping or reordering a toss
// shifts the rolls that come after it.
bool coin() { return datCalcRand(100) < 50; }
// False when no battle is running, since there is then no hero action to match.
bool hero_action(GuestAddress action) {
  const BtlWork* w = btlWork();
  return w && w->heroAction == action;
}

// The columns of the tables: characters 2, 3, 4, 5, 7, 8, 9, 10; -1 for any other id.
int column_of(int32_t character) {
  // Ids 1 and 6 have no column, so the table-driven kinds stay silent for them. The column also
  // selects the first-call flag and indexes the other tables here, so the order cannot change
  // alone. Column 6, character 9, is the one with scenario lines; column 7, character 10, lies
  // outside the seven-column tables.
  switch (character) {
    case 2: return 0;
    case 3: return 1;
    case 4: return 2;
    case 5: return 3;
    case 7: return 4;
    case 8: return 5;
    case 9: return 6;
    case 10: return 7;
    default: return -1;
  }
}

// One table entry: line a, b while the alternate-line flag is set (0: none), x in scenario mode
// (0: none), and the coin toss (+1 when the roll is below 50) of the main line and of x.
struct Line {
  // The default a of -1 marks a silent entry, while 0 in b or s means that no such variant exists.
  int16_t a = -1, b = 0, s = 0;
  bool coin = false, scoin = false;
};
// The builders keep the rows short: L is a plain line, A adds an alternate, S a scenario line, and
// a leading C the coin toss on the main line. In CS the scenario line gets the toss only when
// scoin is passed as true.
constexpr Line L(int16_t a) { return Line{a, 0, 0, false, false}; }
constexpr Line A(int16_t a, int16_t b) { return Line{a, b, 0, false, false}; }
constexpr Line S(int16_t a, int16_t s) { return Line{a, 0, s, false, false}; }
constexpr Line C(int16_t a) { return Line{a, 0, 0, true, false}; }
constexpr Line CA(int16_t a, int16_t b) { return Line{a, b, 0, true, false}; }
constexpr Line CS(int16_t a, int16_t s, bool scoin = false) { return Line{a, 0, s, true, scoin}; }
// The silent entry: resolve returns -1 for it before any flag is read or coin drawn.
constexpr Line N{};

// Picks one line from an entry. The scenario line outranks the alternate, and the toss adds 1 to
// whichever line allows it. For CS(679, 1184, true) the result is 679 or 680 normally and 1184 or
// 1185 in scenario mode; for CS(681, 1187) scenario mode gives 1187 whatever the toss.
int32_t resolve(const Line& l, int32_t character) {
  if (l.a < 0) return -1;
  int32_t line = l.b != 0 && btlSupportIsCharEventFlagSet(character) ? l.b : l.a;
  // Drawn before the scenario test so that an entry with a toss uses up one roll in either mode,
  // even where the scenario line ignores the result.
  const bool heads = l.coin && coin();  // drawn in both modes
  if (scenario() && l.s != 0) return l.s + (l.scoin && heads ? 1 : 0);
  return line + (heads ? 1 : 0);
}

using Row = Line[8];

// The table-driven kinds.
constexpr Row kEscapePrompt = {L(146), A(219, 220), L(328), L(401), L(474), L(547), S(620, 1117), L(685)};
constexpr Row kEscape = {L(147), A(221, 222), L(329), L(402), L(475), L(548), S(621, 1118), L(686)};
constexpr Row kEscapeDeclined = {L(148), A(223, 224), L(330), L(403), L(476), L(549), S(622, 1119), L(687)};
constexpr Row kRoundUpPrompt = {L(174), A(255, 256), L(356), L(429), L(502), L(575), S(640, 1137), L(712)};
constexpr Row kRoundUp = {L(176), A(259, 260), L(358), L(431), L(523), L(563), S(642, 1139), N};
constexpr Row kRoundUpDeclined = {L(175), A(257, 258), L(357), L(430), L(503), L(576), S(641, 1138), L(713)};
constexpr Row kGetUp = {A(164, 165), A(245, 246), A(346, 347), A(419, 420), A(492, 493), A(565, 566), S(634, 1130), N};
// A coin entry names the first of two consecutive lines, so 215 here stands for 215 or 216.
constexpr Row kSwing = {C(215), C(309), C(397), C(470), C(543), C(616), CS(681, 1187), N};
constexpr Row kTargetGone = {L(217), L(326), L(399), L(472), L(545), L(618), S(683, 1202), N};
constexpr Row kHit = {C(213), C(307), C(395), C(468), C(541), C(614), CS(679, 1184, true), N};
constexpr Row kSkill = {L(154), L(234), L(336), L(409), L(482), L(555), S(628, 1125), L(693)};
constexpr Row kHeroSkillTarget = {L(155), A(235, 236), L(337), L(410), L(483), L(556), S(629, 1126), L(694)};
constexpr Row kConditionBad = {L(150), A(226, 227), L(332), L(405), L(478), L(551), S(624, 1121), L(689)};
constexpr Row kConditionTired = {L(152), A(230, 231), L(334), L(407), L(480), L(553), S(626, 1123), L(691)};
constexpr Row kReinforce = {L(149), L(225), L(331), L(404), L(477), L(550), S(623, 1120), L(688)};
// Characters 2 and 3 alone have a line here; the other columns are silent.
constexpr Row kMiss = {C(215), L(310), N, N, N, N, N, N};
// The alternate sits two past the main line because both have a second take: character 3 gets 1095
// or 1096, and 1097 or 1098 while the alternate flag is set.
constexpr Row kWait = {C(1091), CA(1095, 1097), C(1101), C(1105), C(1107), C(1113), CS(1115, 1203, true), N};

// Common path of the table-driven kinds: speaker to character id, to column, to entry, to line.
// The caller's condition is worked out before the call, and a false one returns -1 without a roll.
int32_t party_line(GuestAddress action, const Row& row, bool condition = true) {
  const BtlUnit* u = unit_of(action);
  if (!is_party(u) || !condition) return -1;
  const int32_t character = id_of(u);
  const int col = column_of(character);
  return col < 0 ? -1 : resolve(row[col], character);
}

// Kind 13's choice for a party action: the line for the number of enemies left.
int32_t enemies_left_line(GuestAddress action) {
  // The hero's own action is refused here, so callers that pick a speaker must leave it out
  // themselves or get silence.
  const BtlUnit* u = unit_of(action);
  if (!is_party(u) || hero_action(action)) return -1;
  static constexpr int16_t kLines[4][7] = {{200, 294, 382, 455, 528, 601, 666},
                                           {199, 293, 381, 454, 527, 600, 665},
                                           {198, 292, 380, 453, 526, 599, 664},
                                           {197, 291, 379, 452, 525, 598, 663}};
  static constexpr int16_t kScenario[4] = {1171, 1170, 1169, 1168};
  // Mask 2 is 1 << kSideEnemy, so this counts enemies that lack the dead status. The count picks
  // the row: with three left, character 4 says kLines[2][2], which is 380.
  const int32_t n = btlTargetCountUnitsWithoutBadStatus(2, kDatStatusDead);
  const int col = column_of(id_of(u));
  // Keeps both indices inside the 4 by 7 table: no enemies, more than four, or character 10 in
  // column 7 all give silence.
  if (n < 1 || n > 4 || col < 0 || col > 6) return -1;
  // The scenario lines run downwards as the count grows, from 1171 for one enemy to 1168 for four.
  if (col == 6 && scenario()) return kScenario[n - 1];
  return kLines[n - 1][col];
}

}  // namespace

int32_t btlSupportIsCharEventFlagSet(int32_t character) {
  // mend: ids past the table's eleven words have no flag.
  if (character <= 1 || character > 10) return 0;
  // The table is indexed by the id itself, not by a column, so character 5 reads the word 20 bytes
  // in. The cast to signed lets the stored -1 be recognised as no flag before datGetFlag is asked.
  const auto flag = static_cast<int32_t>(qz_guest_read32(kBtlVoiceAltFlags + 4u * static_cast<uint32_t>(character)));
  return flag != -1 && datGetFlag(flag) ? 1 : 0;
}

// Only reads the flag. FUN_002e0620 sets it when it hands out the first-call line, so the answer
// turns to 0 after that selection. Character 7 is column 4 and so uses flag 4955; an id without a
// column gives 0.
int32_t func_002ddc80(int32_t character) {
  const int col = column_of(character);
  return col >= 0 && !datGetFlag(kBtlVoiceFirstCallFlag + col) ? 1 : 0;
}
QZ_NATIVE(0x2DDC80, func_002ddc80, "ii");

// Silent until the prompt flag is set; the round-up prompt below waits for the same flag.
int32_t btlVoiceSelectEscapePrompt(GuestAddress action, int32_t, int32_t) {
  return party_line(action, kEscapePrompt, datGetFlag(kBtlVoicePromptFlag) != 0);
}
int32_t btlVoiceSelectEscape(GuestAddress action, int32_t, int32_t) { return party_line(action, kEscape); }
int32_t FUN_002de030(GuestAddress action, int32_t, int32_t) { return party_line(action, kEscapeDeclined); }
int32_t btlVoiceSelectRoundUpPrompt(GuestAddress action, int32_t, int32_t) {
  return party_line(action, kRoundUpPrompt, datGetFlag(kBtlVoicePromptFlag) != 0);
}
int32_t FUN_002de2a0(GuestAddress action, int32_t, int32_t) { return party_line(action, kRoundUp); }
int32_t FUN_002de3c0(GuestAddress action, int32_t, int32_t) { return party_line(action, kRoundUpDeclined); }

// Chooses among three lines per character by the speaker's remaining HP and the action's turn
// count. The hero's action has no line here.
int32_t btlVoiceSelectWin(GuestAddress action, int32_t, int32_t) {
  const BtlUnit* u = unit_of(action);
  if (!is_party(u) || hero_action(action) || !u->datUnit) return -1;
  auto* data = qz_guest_ptr<DatUnit>(u->datUnit);
  const auto max = static_cast<uint32_t>(datCalcGetMaxHp(data));
  if (max == 0) return -1;  // mend: no maximum HP to take a percentage of
  // The division truncates, so 70.9 percent counts as 70 and misses the top band.
  const uint32_t percent = static_cast<uint32_t>(datCalcGetHp(data)) * 100u / max;
  const uint32_t turns = qz_guest_read32(action + kActionTurnCount);
  // Band 0 needs both high HP and at most two turns; band 2 depends on HP alone. At 80 percent on
  // turn 3 the result is band 1, and at 30 percent it is band 2 on any turn.
  const int band = percent >= 71 && turns <= 2 ? 0 : (percent < 31 ? 2 : 1);
  static constexpr int16_t kLines[3][8] = {{156, 237, 338, 411, 484, 557, 630, 695},
                                           {157, 238, 339, 412, 485, 558, 631, 696},
                                           {158, 239, 340, 413, 486, 559, 632, 697}};
  const int32_t character = id_of(u);
  const int col = column_of(character);
  if (col < 0) return -1;
  if (col == 6) return scenario() ? 1127 + band : kLines[band][col];
  // A character's three alternates follow its three main lines, hence the offset of 3: character 2
  // in band 1 moves from 157 to 160.
  return kLines[band][col] + (btlSupportIsCharEventFlagSet(character) ? 3 : 0);
}

int32_t btlVoiceSelectBadStatus(GuestAddress action, int32_t, int32_t) { return party_line(action, kGetUp); }

// Draws a random party unit that is able to talk and returns the line for the pair of actor and
// partner, in one of two takes.
int32_t FUN_002defe0(GuestAddress action, int32_t, int32_t) {
  // Tested first, so a request made while a party line is still playing costs no random roll.
  if (H_Snd_IsChannelPlaying(kBtlVoicePartyChannel)) return -1;
  const BtlUnit* u = unit_of(action);
  if (!is_party(u) || !u->datUnit) return -1;
  if (qz_guest_read32(u->datUnit + kDataStatus) & kStatusCharm) return -1;
  GuestAddress candidates[12];
  int n = 0;
  // The limit of 12 is the size of candidates; units beyond it are not considered.
  for (GuestAddress c = btlWork()->unitLists[0].newest; c && n < 12; c = qz_guest_ptr<BtlUnit>(c)->prev) {  // newest to oldest
    const GuestAddress data = qz_guest_ptr<BtlUnit>(c)->datUnit;
    if (!data || datCalcIsDead(data, 0)) continue;
    // Character 1 is left out because the table has no partner column for that id, although it
    // does have an actor row.
    if ((qz_guest_read32(data + kDataStatus) & kStatusKeepsQuiet) || read16(data + kDataId) == 1) continue;
    candidates[n++] = data;
  }
  // Returns before the draw, which needs at least one candidate to give a valid index.
  if (n == 0) return -1;
  const int32_t partner = read16(candidates[datCalcRand(n)] + kDataId);
  const int32_t actor = id_of(u);
  // Rows: actors 1, 2, 3, 4, 5, 7, 8, 9, 10, then actor 9 in scenario mode; columns: partners
  // 2, 3, 4, 5, 7, 8, 9, with partner 9's scenario line beside (0: the same).
  struct Pair {
    int16_t main, scenario;
  };
  static constexpr Pair kLines[10][7] = {
      {{177, 0}, {271, 0}, {359, 0}, {432, 0}, {505, 0}, {578, 0}, {643, 1150}},
      {{179, 0}, {273, 0}, {361, 0}, {434, 0}, {507, 0}, {580, 0}, {645, 1152}},
      {{181, 0}, {275, 0}, {363, 0}, {436, 0}, {509, 0}, {582, 0}, {647, 1154}},
      {{183, 0}, {277, 0}, {365, 0}, {438, 0}, {511, 0}, {584, 0}, {649, 1156}},
      {{185, 0}, {279, 0}, {367, 0}, {440, 0}, {513, 0}, {586, 0}, {651, 1158}},
      {{187, 0}, {281, 0}, {369, 0}, {442, 0}, {515, 0}, {588, 0}, {653, 1160}},
      {{189, 0}, {283, 0}, {371, 0}, {444, 0}, {517, 0}, {590, 0}, {655, 1160}},
      {{191, 0}, {285, 0}, {373, 0}, {446, 0}, {519, 0}, {592, 0}, {657, 0}},
      {{193, 0}, {287, 0}, {375, 0}, {448, 0}, {521, 0}, {594, 0}, {659, 1164}},
      {{195, 0}, {289, 0}, {377, 0}, {450, 0}, {523, 0}, {596, 0}, {1152, 0}},
  };
  int row;
  // Unlike column_of, this mapping gives actor 1 a row, which moves the other actors down by one.
  switch (actor) {
    case 1: row = 0; break;
    case 2: row = 1; break;
    case 3: row = 2; break;
    case 4: row = 3; break;
    case 5: row = 4; break;
    case 7: row = 5; break;
    case 8: row = 6; break;
    case 9: row = scenario() ? 9 : 7; break;
    case 10: row = 8; break;
    default: return -1;
  }
  const int col = column_of(partner);
  // Character 10 can be drawn as partner but has no column, so that draw ends in silence.
  if (col < 0 || col > 6) return -1;
  const Pair& p = kLines[row][col];
  const int32_t line = scenario() && p.scenario != 0 ? p.scenario : p.main;
  // The table holds the first of two consecutive takes. Actor 3 with partner 4 gives 363 or 364;
  // with partner 9 in scenario mode it gives 1154 or 1155.
  return line + (coin() ? 1 : 0);
}

int32_t FUN_002e0350(GuestAddress action, int32_t, int32_t) { return party_line(action, kSwing); }
int32_t FUN_002e0540(GuestAddress action, int32_t, int32_t) { return party_line(action, kTargetGone); }
int32_t FUN_002e0f70(GuestAddress action, int32_t, int32_t) { return enemies_left_line(action); }

// The line for a Semblan call. Enemies get lines by enemy id, the hero's action gets one computed
// from the Semblan number, and other party members go through kCalls.
int32_t FUN_002e0620(GuestAddress action, int32_t semblan, int32_t) {
  const BtlUnit* u = unit_of(action);
  if (!u || !u->semblan) return -1;
  if (u->side == kSideEnemy) {
    switch (id_of(u)) {
      case 233: return 1134;
      case 234:
        // Enemy 234 has a line per Semblan in this range: 192 gives 887, 200 gives 895 and 207
        // gives 902.
        if (semblan >= 192 && semblan <= 207) return 887 + (semblan - 192);
        return semblan == 211 ? 903 : -1;
      case 235: return 498;
      case 236: return 571;
      case 237: return 425;
      case 238: return 708;
      case 239: return 170;
      case 240: return 352;
      case 264: return 801;
      case 267: return 759;
      case 268: return 779;
      case 271: return 780;
      case 272: return 760;
      default: return -1;
    }
  }
  // Tested before the party check and the first-call flag, so the hero's calls neither read nor
  // set such a flag.
  if (hero_action(action)) {
    if (scenario()) return semblan == 169 ? 904 : semblan + 903;
    if (semblan == 169) return 1;
    return semblan < 146 ? semblan : semblan + 718;
  }
  if (!is_party(u)) return -1;
  // Columns: characters 2, 3, 4, 5, 7, 8, 9, 10. Special Semblan 0: none (the one Semblan line).
  struct Call {
    // The members ending in S are scenario lines and ordinaryAlt is the alternate-flag line; 0
    // means there is none. The member special is compared with the charId of the unit's current
    // Semblan.
    int16_t first, firstS, special, specialLine, otherLine, otherS, ordinary, ordinaryAlt, ordinaryS;
  };
  static constexpr Call kCalls[8] = {
      {168, 0, 192, 169, 170, 0, 166, 167, 0},   {249, 0, 194, 250, 251, 0, 247, 248, 0},
      {350, 0, 196, 351, 352, 0, 348, 349, 0},   {423, 0, 198, 424, 425, 0, 421, 422, 0},
      {496, 0, 202, 497, 498, 0, 494, 495, 0},   {569, 0, 204, 570, 571, 0, 567, 568, 0},
      {636, 1133, 0, 0, 637, 1134, 635, 0, 1132}, {707, 0, 0, 0, 708, 0, 705, 706, 0},
  };
  const int32_t character = id_of(u);
  const int col = column_of(character);
  if (col < 0) return -1;
  const Call& k = kCalls[col];
  const int32_t flag = kBtlVoiceFirstCallFlag + col;
  if (!datGetFlag(flag)) {
    // Selecting the line marks it as used, whether or not the caller goes on to play it. Anything
    // that needs to know if this is the first call must ask func_002ddc80 beforehand.
    datSetFlag(flag, 1);
    return scenario() && k.firstS ? k.firstS : k.first;
  }
  // Half of the later calls use a line that depends on the Semblan, the rest the ordinary one. For
  // character 2 the first half gives 169 with Semblan 192 and 170 with another.
  if (datCalcRand(100) < 50) {
    const BtlUnit* own = qz_guest_ptr<BtlUnit>(u->semblan);
    if (k.special && own->charId == k.special) return k.specialLine;
    return scenario() && k.otherS ? k.otherS : k.otherLine;
  }
  if (scenario() && k.ordinaryS) return k.ordinaryS;
  return k.ordinaryAlt && btlSupportIsCharEventFlagSet(character) ? k.ordinaryAlt : k.ordinary;
}

// The line belongs to another party member, not to the requester: a random one able to talk is
// drawn from the action list and comments on the number of enemies left.
int32_t btlVoiceSelectChangeFormation(GuestAddress action, int32_t, int32_t) {
  if (!is_party(unit_of(action))) return -1;
  const BtlWork* w = btlWork();
  GuestAddress candidates[12];
  int n = 0;
  for (GuestAddress c = w->actionList; c && n < 12; c = qz_guest_ptr<BtlAction>(c)->next) {
    // The hero's action must be skipped because enemies_left_line returns -1 for it, which would
    // turn some draws into silence.
    if (c == action || c == w->heroAction) continue;
    const BtlUnit* u = unit_of(c);
    if (!is_party(u) || !u->datUnit || datCalcIsDead(u->datUnit, 0)) continue;
    // Character 10 is dropped for the same reason: enemies_left_line has no column for that id.
    if ((qz_guest_read32(u->datUnit + kDataStatus) & kStatusKeepsQuiet) || id_of(u) == 10) continue;
    candidates[n++] = c;
  }
  if (n == 0) return -1;
  return enemies_left_line(candidates[datCalcRand(n)]);
}

// Silent without a running battle or while bit 0x200000 of the battle flags is set.
int32_t FUN_002e12d0(GuestAddress action, int32_t, int32_t) {
  const BtlWork* w = btlWork();
  return party_line(action, kHit, w && !(w->flags & 0x200000));
}

// Each character has ten consecutive lines, one per attribute 0 to 9, found as base plus step.
int32_t FUN_002e1500(GuestAddress action, int32_t attribute, int32_t) {
  const BtlUnit* u = unit_of(action);
  if (!is_party(u) || attribute < 0 || attribute > 9) return -1;
  static constexpr int16_t kBases[7] = {203, 297, 385, 458, 531, 604, 669};
  // The lines are not stored in attribute order, so this maps attribute to offset. Character 4
  // with attribute 7 gives 385 + 9 = 394.
  static constexpr int16_t kSteps[10] = {0, 1, 2, 3, 4, 6, 5, 9, 7, 8};
  const int col = column_of(id_of(u));
  if (col < 0 || col > 6) return -1;
  const int32_t base = col == 6 && scenario() ? 1174 : kBases[col];
  return base + kSteps[attribute];
}

int32_t FUN_002e1bf0(GuestAddress action, int32_t, int32_t) { return party_line(action, kSkill); }
int32_t FUN_002e1cd0(GuestAddress action, int32_t, int32_t) { return party_line(action, kHeroSkillTarget); }
int32_t FUN_002e1df0(GuestAddress action, int32_t, int32_t) { return party_line(action, kConditionBad); }
int32_t FUN_002e1f10(GuestAddress action, int32_t, int32_t) { return party_line(action, kConditionTired); }
int32_t FUN_002e2030(GuestAddress action, int32_t, int32_t) { return party_line(action, kReinforce); }

int32_t FUN_002e2110(GuestAddress action, int32_t, int32_t) {
  if (!is_party(unit_of(action))) return -1;
  const uint32_t r = effMiscRand(nullptr);
  // The pool does not depend on which party member acts: 311 to 319, or 1188 to 1195 in scenario
  // mode. The unsigned remainder keeps the offset from going negative.
  return static_cast<int32_t>(scenario() ? 1188 + r % 8 : 311 + r % 9);
}

int32_t FUN_002e22a0(GuestAddress action, int32_t, int32_t) {
  if (!is_party(unit_of(action))) return -1;
  const uint32_t r = effMiscRand(nullptr);
  // Both pools hold five lines: 320 to 324, or 1196 to 1200 in scenario mode.
  return static_cast<int32_t>(scenario() ? 1196 + r % 5 : 320 + r % 5);
}

// A miss does not interrupt a party line that is still playing; the channel is checked before any
// toss.
int32_t btlVoiceSelectAttackMiss(GuestAddress action, int32_t, int32_t) {
  return party_line(action, kMiss, H_Snd_IsChannelPlaying(kBtlVoicePartyChannel) != 1);
}

// Enemy 294 is the one speaker with a line for this kind; party units get -1.
int32_t btlVoiceSelectSemblanChange(GuestAddress action, int32_t, int32_t) {
  const BtlUnit* u = unit_of(action);
  return u && u->side == kSideEnemy && id_of(u) == 294 ? 828 : -1;
}

int32_t btlVoiceSelectWait(GuestAddress action, int32_t, int32_t) {
  const BtlUnit* u = unit_of(action);
  // Tactic value 9 silences the unit. The null tests come first because the byte is read through
  // the data unit's address.
  const bool talks = u && u->datUnit && *qz_guest_ptr<uint8_t>(u->datUnit + kDataTactic) != 9;
  return party_line(action, kWait, talks);
}

// The voice selector table's slots.
QZ_PATCH(0x697C14, btlVoiceSelectEscapePrompt, "iiii");
// The slots are consecutive 4-byte words in kind order, so kind k sits at 0x697C10 + 4k: kind 2
// here, kind 26 at 0x697C78. A selector placed in the wrong slot would answer another kind's
// requests. They share one signature so that the table can call them alike, even where the two
// arguments are ignored.
QZ_PATCH(0x697C18, btlVoiceSelectEscape, "iiii");
QZ_PATCH(0x697C1C, FUN_002de030, "iiii");
QZ_PATCH(0x697C20, btlVoiceSelectRoundUpPrompt, "iiii");
QZ_PATCH(0x697C24, FUN_002de2a0, "iiii");
QZ_PATCH(0x697C28, FUN_002de3c0, "iiii");
QZ_PATCH(0x697C2C, btlVoiceSelectWin, "iiii");
QZ_PATCH(0x697C30, btlVoiceSelectBadStatus, "iiii");
QZ_PATCH(0x697C34, FUN_002defe0, "iiii");
QZ_PATCH(0x697C38, FUN_002e0350, "iiii");
QZ_PATCH(0x697C3C, FUN_002e0540, "iiii");
QZ_PATCH(0x697C40, FUN_002e0620, "iiii");
QZ_PATCH(0x697C44, FUN_002e0f70, "iiii");
QZ_PATCH(0x697C48, FUN_002e12d0, "iiii");
QZ_PATCH(0x697C4C, FUN_002e1500, "iiii");
QZ_PATCH(0x697C50, FUN_002e1bf0, "iiii");
QZ_PATCH(0x697C54, FUN_002e1cd0, "iiii");
QZ_PATCH(0x697C58, FUN_002e1df0, "iiii");
QZ_PATCH(0x697C5C, FUN_002e1f10, "iiii");
QZ_PATCH(0x697C60, FUN_002e2030, "iiii");
QZ_PATCH(0x697C64, FUN_002e2110, "iiii");
QZ_PATCH(0x697C68, FUN_002e22a0, "iiii");
QZ_PATCH(0x697C6C, btlVoiceSelectChangeFormation, "iiii");
QZ_PATCH(0x697C70, btlVoiceSelectAttackMiss, "iiii");
QZ_PATCH(0x697C74, btlVoiceSelectSemblanChange, "iiii");
QZ_PATCH(0x697C78, btlVoiceSelectWait, "iiii");
