// The Semblan growth sequence: the start (level-up roll, learn window, skills to learn, evolution
// offer due, upcoming skills), the panel fill, and the stage machine (level-up message, stat
// gains, skill learning with the forget prompt, the skill change offer, the evolution offer with
// its scene) with the commit of the skill list, the change roll and the reward.
#include "Main/OpEd/brp_seq.h"

#include <cstdio>
#include <cstring>

#include "Event/Fcl/ps_model.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_fade.h"
#include "Kernel/h_pad.h"
#include "Kernel/h_snd.h"
#include "Kernel/process.h"
#include "Main/Battle/Cmd/bsa_main_birth.h"
#include "Main/Battle/Result/br_data.h"
#include "Main/Battle/Result/br_lvpnl.h"
#include "Main/Battle/Result/br_res.h"
#include "Main/Battle/Result/brp_birth.h"
#include "Main/Battle/Result/brp_param.h"
#include "Main/OpEd/brp_semblan.h"
#include "Main/dat.h"
#include "Text/text.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_engine.h"

namespace {

// Raises one Semblan as a frame-driven state machine over a single work record in guest memory.
// brpSeqInit binds the record, brpSeqStart rolls and applies the levels and works out what there
// is to show, and brpSeqStartLevelUpMessage takes the run out of its idle stage. From then on
// brpSeqUpdate runs one step of the current stage per call, and brpSeqNextStage chooses the
// following stage, passing over those with nothing to do. Learned skills gather in a working list
// that is committed to the Semblan's record before the change roll, and an evolution reward waits
// as a flag until the run ends. Messages, panels, sound and scenes are reached through the sCalls
// table.
constexpr const char* kSource = "src/Main/OpEd/brp_seq";
// The assertion lines are not known for this unit: every report carries line 0.
constexpr int kLine = 0;

// Pad bits.
constexpr uint16_t kPadDecide = 0x40, kPadUp = 0x1000, kPadRight = 0x2000, kPadDown = 0x4000, kPadLeft = 0x8000;
// Hero character id, and the level above which the change roll goes on; its chance in 100.
constexpr int32_t kHero = 1, kChangeLevel = 10, kChangeChance = 12;
// The fade type of the evolution's fades.
constexpr int16_t kEvolutionFade = 2;

void fade_type(int16_t type) { H_Fade_SetType(type); }

// Filled by position, so the order must follow the members of BrpSeqCalls exactly. Two neighbours
// with the same signature could be swapped without the compiler objecting.
const BrpSeqCalls kOwn = {
    nmMesWindowOpenCurrent, nmMesWindowSetCurrentString, nmMesWindowRequestCurrentMessage,
    nmMesWindowQueueCurrentChoice, nmMesWindowSetCurrentDefaultChoice, nmMesWindowGetCurrentChoice,
    nmMesWindowUpdateCurrent, nmMesWindowCurrentOpenState, nmMesWindowCloseCurrent, fclDestroyMessage,
    brRes002347e0,
    datSemblanGetHeroSemblanById, datSemblanCanLevelUp, datSemblanRollLevelUps, datSemblanApplyLevelUps,
    datGetLevel, datCountEquipments, datSemblanCountHeroSemblans, datSemblanGetHeroStockCapacity,
    datSemblanAddHeroSemblan, FUN_00176d10, datGetItemCategory, datCreateEquipmentRolled, datGetItemName,
    datAddHeroEquipment, datGetItemCount, datSetItemCount, func_001fb560, func_001fba70,
    fclCombineGetSkillRankMap, qzsg_SgpRandom,
    func_002791b0, func_00279330, func_00279120, func_002792c0, brpParamSetUnlockedSkillLevel,
    brpParamSetUnlockedSkillIndex, brpParamSetStatNumber, brpParamSetStatValue, brpParamSetStatGain,
    func_00279660, func_002796b0, func_00279700, func_00279750, func_002797a0, func_002797f0, func_00279840,
    func_00279890, func_002798f0, brpParamSetHelpSkill,
    brLvpnlStartEntranceAnimation, brLvpnlDisableDrawing, brLvpnlEnableDrawing,
    brpSemblanIsLoading, func_00276a80, func_00276b10,
    func_0024a7f0, func_0024ab10, brpBirth0024abd0, brpBirth0024ac40, func_0024a870, brpBirth0024b9e0,
    brpBirth0024aa90, func_0024ac90, func_0024adf0, func_0024b8a0,
    H_Fade_FadeOut, fade_type, H_Fade_IsFadeOutDone, sdkSndStartStream,
};
// Not null at any time: brpSeqUseCalls puts kOwn back when given null, so calls go through it
// untested.
const BrpSeqCalls* sCalls = &kOwn;

// A guest address, with 0 meaning that no record is bound. brpSeqInit sets it and brpSeqShutdown
// clears it.
GuestAddress sWork = 0;  // the module pointer

// Reports an unbound module and gives null, so the entry points test the result and leave quietly.
BrpSeqWork* bound() {
  if (!sWork) {
    Q_Assert(kSource, kLine);
    return nullptr;
  }
  return qz_guest_ptr<BrpSeqWork>(sWork);
}
// Null when the hero has no such Semblan. Most users dereference the result untested; they rely on
// brpSeqStart leaving before it raises the running flag in that case.
DatSemblan* record_of(const BrpSeqWork* w) { return w->semblan ? qz_guest_ptr<DatSemblan>(w->semblan) : nullptr; }
// The entries begin 6 bytes into the learn row. There are at most kBrpLearnEntries of them, and a
// kBrpLearnEnd entry closes the list early.
const SbnLearnEntry* entries_of(const BrpSeqWork* w) {
  return qz_guest_ptr<SbnLearnEntry>(w->learnRow + 6);
}
// Learn entries hold levels counted from this base, not absolute ones. A Semblan at level 14 whose
// base is 10 has reached entry level 4. Without the table the base reads as 0.
int32_t base_level(int32_t semblanId) {
  const GuestAddress table = qz_guest_read32(kDatSemblanBaseRowsWord);
  return table ? *static_cast<const uint8_t*>(qz_g2h(table + kDatSemblanBaseRowBytes * static_cast<uint32_t>(semblanId) + 3)) : 0;
}

// Names. Mend: a table or text that is not there reads as an empty name.
const char* skill_name(int32_t skill) {
  const GuestAddress table = qz_guest_read32(kBrpSkillNamesWord);
  return table ? static_cast<const char*>(qz_g2h(table + kBrpSkillNameBytes * static_cast<uint32_t>(skill))) : "";
}
const char* semblan_name(int32_t id) {
  const char* name = datSemblanGetRow(id);
  return name ? name : "";
}
// The stat names are a table of 4-byte text addresses, so this takes a second step through the
// address, while skill names lie directly in fixed-size rows.
const char* stat_name(int32_t stat) {
  const GuestAddress text = qz_guest_read32(kBrpStatNames + 4 * static_cast<uint32_t>(stat));
  return text ? static_cast<const char*>(qz_g2h(text)) : "";
}
const char* own_name(const BrpSeqWork* w) { return semblan_name(w->semblanId); }

void cue(int32_t set, int32_t slot, int32_t group, int32_t number) { sCalls->cue(set, slot, group, number); }
const HPadRecord& pads() { return *qz_guest_ptr<HPadRecord>(kwln::kPads); }

// One frame of a message step; true once the window has closed (with k) and the step may go on.
bool message_done(int32_t k) {
  // The update has to come before the state test, and the close happens in the one frame where the
  // state reads 0. Callers must therefore leave their step once this gives true.
  sCalls->mes_update(k);
  if (sCalls->mes_state() != 0) return false;
  sCalls->mes_close(k);
  return true;
}

// Compares all slots, empty ones included, so asking for skill 0 gives true as soon as one slot is
// free.
bool record_holds(const DatSemblan* rec, int32_t skill) {
  for (int16_t s : rec->skills)
    if (s == skill) return true;
  return false;
}
bool list_holds(const uint16_t* list, int32_t count, int32_t skill) {
  for (int32_t i = 0; i < count; ++i)
    if (list[i] == skill) return true;
  return false;
}
// An unexpected kind is reported but does not end the walk; the callers then pass over the entry
// because it matches none of their tests.
void report_kind(uint8_t kind) {
  if (kind != kBrpLearnEnd && kind != kBrpLearnSkill && kind != kBrpLearnEvolution) Q_Assert(kSource, kLine);
}

// ---- Start ----

int32_t brpSeqCountSkillsToLearn(const BrpSeqWork* w) {
  // Counts the entries of the window that are still to be taught. With windowStart 3 and
  // windowLength 2 it looks at entries 3 and 4; a skill the record already holds is left out, so
  // the result can be smaller than the window.
  const SbnLearnEntry* e = entries_of(w);
  const DatSemblan* rec = record_of(w);
  int32_t n = 0;
  for (int32_t k = w->windowStart; k < w->windowStart + w->windowLength && k < kBrpLearnEntries; ++k) {
    if (e[k].kind == kBrpLearnEnd) break;
    report_kind(e[k].kind);
    if (e[k].kind == kBrpLearnSkill && !record_holds(rec, e[k].skill)) ++n;
  }
  return n;
}

// Whether the evolution offer is due.
bool func_002741f0(const BrpSeqWork* w) {
  const DatSemblan* rec = record_of(w);
  if (w->options & kBrpSeqNoEvolution) return false;
  if (!(rec->flags & 0x4)) return false;
  // Bit 0x8 marks a Semblan that turns into an item instead of another Semblan, as evolve() reads
  // it too. It decides which store needs a free place: the hero's equipment bag or the Semblan
  // stock.
  if (rec->flags & 0x8) {
    if (sCalls->count_equipments(kHero) >= kBrpBagCapacity) return false;
  } else {
    const int32_t held = sCalls->count_hero_semblans(), capacity = sCalls->stock_capacity();
    if (held > capacity) Q_Assert(kSource, kLine);
    if (held >= capacity) return false;
  }
  // brpSeqStart calls this after applying the level-ups, so the level read here is the one after
  // that call. With level 14 and base 10 the reach is 4: an evolution entry at level 4 is due, one
  // at level 5 is not.
  const int32_t reach = rec->level - base_level(w->semblanId);
  const SbnLearnEntry* e = entries_of(w);
  // Searches from the first entry rather than from the window, so an evolution level passed in an
  // earlier run still counts while bit 0x4 is set.
  for (int32_t k = 0; k < kBrpLearnEntries; ++k) {
    if (e[k].kind == kBrpLearnEnd) return false;
    if (e[k].kind == kBrpLearnEvolution && e[k].level <= reach) return true;
  }
  return false;
}

// Walks the learn row from the window start for the kind-1 entries above `above` that the record
// does not hold; calls `each` with each and its position among them until it returns false.
template <typename F>
void for_each_upcoming(const BrpSeqWork* w, int32_t above, F each) {
  // `above` is relative to the base level, like the entry levels it is compared with.
  const SbnLearnEntry* e = entries_of(w);
  const DatSemblan* rec = record_of(w);
  int32_t n = 0;
  for (int32_t k = w->windowStart; k < kBrpLearnEntries; ++k) {
    if (e[k].kind == kBrpLearnEnd) return;
    report_kind(e[k].kind);
    // The position n advances just for entries that pass this test, so it numbers the upcoming
    // skills and not the rows of the table.
    if (e[k].kind != kBrpLearnSkill || e[k].level <= above || record_holds(rec, e[k].skill)) continue;
    if (!each(e[k], n++)) return;
  }
}
int32_t brpSeqCountUpcomingSkills(const BrpSeqWork* w, int32_t above) {
  int32_t n = 0;
  // The comma expression counts the entry and then gives true, which keeps the walk going to its
  // end.
  for_each_upcoming(w, above, [&](const SbnLearnEntry&, int32_t) { return ++n, true; });
  return n;
}
const SbnLearnEntry* brpSeqGetLearnEntry(const BrpSeqWork* w, int32_t above, int32_t index) {
  // Walks again from the window start for each index. `above` and the record's skills must be the
  // same as when the entries were counted, or the positions shift.
  const SbnLearnEntry* found = nullptr;
  for_each_upcoming(w, above, [&](const SbnLearnEntry& e, int32_t n) {
    if (n != index) return true;
    found = &e;
    return false;
  });
  if (!found) Q_Assert(kSource, kLine);  // walked past entry 15
  return found;
}

// Shows the state at w->learned, so that counter must be moved on before a refill. The skill rows
// are appended one by one; a repeated fill needs the two release calls first, as in
// brpSeqFinishSkillLearn.
void brpSeqUpdateParamPanel(BrpSeqWork* w) {
  for (int32_t i = 0; i < w->workingCount; ++i) sCalls->panel_skill(w->working[i]);
  if (w->learned < w->upcomingCount) {
    sCalls->panel_next_skill(w->upcoming[w->learned].skill);
    sCalls->panel_next_level(w->upcoming[w->learned].level);
  }
  const int32_t left = w->upcomingCount - w->learned;
  // Markers stand for the skills after the next one: 3 left give 2, while 1 or 0 left give 0.
  sCalls->panel_markers((left > 1 ? left : 1) - 1);
  const DatSemblan* rec = record_of(w);
  for (int32_t s = 0; s < 5; ++s) {
    const int32_t t = datSemblanGetTotalStat(rec, s);
    sCalls->panel_stat_number(s, t);
    sCalls->panel_stat_value(s, t);
    sCalls->panel_stat_gain(s, w->levelUp.gains[s]);
  }
}

// ---- Stages ----

void show_stat_gain(BrpSeqWork* w) {
  // Needs currentStat in 0 to 4. The number is written into the work record, so the text handed to
  // the message window outlives this call.
  std::snprintf(w->gainText, sizeof w->gainText, "%d", w->levelUp.gains[w->currentStat]);
  sCalls->mes_string(1, w->gainText);
  sCalls->mes_string(0, stat_name(w->currentStat));
  sCalls->mes_request(1);
  cue(1, 0, 8, 1);
}
void brpSeqStartStatGains(BrpSeqWork* w) {
  show_stat_gain(w);
  w->gainStep = 0;
  w->stage = kBrpSeqStatGains;
}

// Step 0 of learn() waits for the animation started here before it touches the working list.
void brpSeqStartSkillLearn(BrpSeqWork* w) {
  sCalls->panel_new_skill();
  cue(1, 0, 8, 2);
  w->learnStep = 0;
  w->stage = kBrpSeqLearn;
}

void brpSeqNextStage(BrpSeqWork* w);

// Ends one lesson. The counter goes up before the refill, so the panel moves on to the next
// upcoming skill. With toLearn 2, the first call finds 1 and starts another lesson, the second
// finds 2 and leaves the stage.
void brpSeqFinishSkillLearn(BrpSeqWork* w) {
  ++w->learned;
  sCalls->panel_release_skills();
  sCalls->panel_release_next();
  brpSeqUpdateParamPanel(w);
  sCalls->panel_cursor_off();
  if (w->learned >= w->toLearn) brpSeqNextStage(w);
  else brpSeqStartSkillLearn(w);
}

void brpSeqStartSkillForgetPrompt(BrpSeqWork* w) {
  // Nine entries are the record's eight slots plus the new skill at index 8; one must go before
  // the list fits again.
  if (w->workingCount != 9) Q_Assert(kSource, kLine);
  sCalls->mes_request(3);
  w->learnStep = 2;
}

// The working list's entry under the forget cursor.
int32_t cursor_entry(const BrpSeqWork* w) { return w->cursorColumn == 2 ? 8 : w->cursorColumn * 4 + w->cursorLine; }

void forget_cursor(BrpSeqWork* w) {
  // Decide wins over movement in the same frame. The cursor stays where it is, because step 4 of
  // learn() reads it again to find the skill to remove.
  if (pads().pressed & kPadDecide) {
    sCalls->mes_string(0, skill_name(w->working[cursor_entry(w)]));
    sCalls->mes_request(4);
    sCalls->mes_choice(5);
    cue(0, 0, 0, 1);
    w->learnStep = 4;
    return;
  }
  const uint16_t repeat = pads().repeat;
  bool moved = false;
  if (w->cursorColumn < 2) {
    if (repeat & kPadDown) w->cursorLine = (w->cursorLine + 1) % 4, moved = true;
    else if (repeat & kPadUp) w->cursorLine = (w->cursorLine + 3) % 4, moved = true;
  }
  // One move per frame: sideways input is read when there was no move up or down.
  if (!moved) {
    if (repeat & kPadRight) w->cursorColumn = (w->cursorColumn + 1) % 3, moved = true;
    else if (repeat & kPadLeft) w->cursorColumn = (w->cursorColumn + 2) % 3, moved = true;
  }
  if (moved) {
    sCalls->panel_cursor(w->cursorColumn, w->cursorColumn == 2 ? 1 : w->cursorLine);
    cue(0, 0, 0, 0);
  }
  const uint16_t skill = w->working[cursor_entry(w)];
  // An empty entry is passed as -1 in place of skill id 0.
  sCalls->panel_help(skill ? skill : -1);
}

// Teaches upcoming[learned]. Step 0 waits for the panel and announces the skill, and step 1 waits
// for that message. With a full list, step 2 closes the forget prompt, step 3 runs the cursor,
// step 4 takes the answer and step 5 waits for the closing message.
void learn(BrpSeqWork* w) {
  switch (w->learnStep) {
    case 0: {
      if (sCalls->panel_new_skill_running()) return;
      if (w->learned >= kBrpUpcomingMax || w->workingCount >= 9) {
        // Mend: past the fixed lists there is no entry to teach; the step is over.
        Q_Assert(kSource, kLine);
        brpSeqFinishSkillLearn(w);
        return;
      }
      const uint16_t skill = w->upcoming[w->learned].skill;
      // The new skill goes to the end of the list before it is known whether there is room. With
      // eight held it lands at index 8, the entry the cursor shows in column 2.
      w->working[w->workingCount++] = skill;
      sCalls->mes_string(0, own_name(w));
      sCalls->mes_string(1, skill_name(skill));
      sCalls->mes_request(2);
      w->learnStep = 1;
      return;
    }
    case 1: {
      // Passes 0 when the forget prompt follows straight on and 1 when this message is the last of
      // the lesson.
      const int32_t k = w->workingCount < 9 ? 1 : 0;
      if (!message_done(k)) return;
      if (w->workingCount < 9) brpSeqFinishSkillLearn(w);
      else brpSeqStartSkillForgetPrompt(w);
      return;
    }
    case 2:
      if (!message_done(1)) return;
      sCalls->panel_cursor_on();
      w->cursorColumn = w->cursorLine = 0;
      sCalls->panel_cursor(0, 0);
      w->learnStep = 3;
      return;
    case 3:
      forget_cursor(w);
      return;
    case 4: {
      if (!message_done(1)) return;
      // Choice 0 confirms. Another answer goes back to the cursor at its old position, with the
      // list unchanged.
      if (sCalls->mes_get_choice() != 0) {
        w->learnStep = 3;
        return;
      }
      const int32_t at = cursor_entry(w);
      const uint16_t removed = w->working[at];
      // Closes the gap and keeps the order. Removing index 2 of nine moves entries 3 to 8 down to
      // 2 to 7, then clears index 8 and leaves a count of 8.
      for (int32_t i = at; i + 1 < w->workingCount; ++i) w->working[i] = w->working[i + 1];
      w->working[--w->workingCount] = 0;
      sCalls->mes_string(0, own_name(w));
      sCalls->mes_string(1, skill_name(removed));
      // Message 6 is for giving up the new skill itself, message 7 for forgetting one already
      // held.
      sCalls->mes_request(w->cursorColumn == 2 ? 6 : 7);
      w->learnStep = 5;
      return;
    }
    case 5:
      if (message_done(1)) brpSeqFinishSkillLearn(w);
      return;
    default:
      return;
  }
}

// Makes the record's skills equal the working list; gives 0 (nothing reads the result).
int32_t brpSeqCommitSkillList(BrpSeqWork* w) {
  DatSemblan* rec = record_of(w);
  if (!rec) return 0;
  // Both passes compare with this copy, because the resets change the record's own slots while the
  // work is going on.
  int16_t copied[8];
  std::memcpy(copied, rec->skills, sizeof copied);
  // Removals run before additions, so with eight skills held the forgotten one is reset before the
  // learned one is set. Skills found on both sides are not touched.
  for (int16_t s : copied)
    if (s && !list_holds(w->working, w->workingCount, s)) datSemblanResetSkill(rec, s);
  for (int32_t i = 0; i < w->workingCount; ++i) {
    bool was = false;
    for (int16_t s : copied) was = was || s == static_cast<int16_t>(w->working[i]);
    if (!was && w->working[i]) datSemblanSetSkill(rec, w->working[i]);
  }
  return 0;
}

// The change roll's exclusion list: the record's skills, then the learn row's skills from the
// window start.
int32_t func_002743e0(const BrpSeqWork* w, uint16_t* out) {
  // Skills the row teaches from the window start on are listed too, so a change cannot hand out
  // one that is still to be learned.
  int32_t n = 0;
  const auto add = [&](int32_t skill) {
    // A full list is reported and further skills are dropped; the array is not overrun.
    if (n >= kBrpExclusionMax) {
      Q_Assert(kSource, kLine);
      return;
    }
    out[n++] = static_cast<uint16_t>(skill);
  };
  const DatSemblan* rec = record_of(w);
  for (int16_t s : rec->skills)
    if (s) add(s);
  const SbnLearnEntry* e = entries_of(w);
  for (int32_t k = w->windowStart; k < kBrpLearnEntries; ++k) {
    if (e[k].kind == kBrpLearnEnd) break;
    if (e[k].kind == 2 || e[k].kind == 3) Q_Assert(kSource, kLine);
    if (e[k].kind == kBrpLearnSkill) add(e[k].skill);
  }
  return n;
}

// `position` is a slot of the record's skills, not a row of the power-up table; `to` is the skill
// that the pair leads to.
struct Candidate {
  int32_t position;
  uint16_t to;
};

// Must run after the commit, since it reads the record's skills and not the working list. On
// success it stores the old and new skill and raises the offer flag; otherwise it leaves the flag
// alone and brpSeqNextStage moves on.
void brpSeqRollSkillChange(BrpSeqWork* w) {
  uint16_t excluded[kBrpExclusionMax] = {};
  const int32_t nExcluded = func_002743e0(w, excluded);
  qzpf_printf("skill power up change check\n", 0);
  // Drawn before the level test, so one random number is used up even when the level is too low.
  uint32_t r = sCalls->random();
  const int32_t level = sCalls->level(kHero) & 0xFF;
  qzpf_printf("player lv : %d\n", 0, level);
  qzpf_printf("%d > %d\n", 0, level, kChangeLevel);
  // Level 10 stops here and level 11 goes on.
  if (level <= kChangeLevel) {
    qzpf_printf("through\n", 0);
    return;
  }
  qzpf_printf("hit\n", 0);
  r %= 100;
  qzpf_printf("%d<%d\n", 0, r, kChangeChance);
  // The remainder runs from 0 to 99, and 0 to 11 pass: 12 chances in 100.
  if (r >= static_cast<uint32_t>(kChangeChance)) {
    qzpf_printf("through\n", 0);
    return;
  }
  qzpf_printf("hit\n", 0);
  const uint32_t m = sCalls->random() & 0xFF;
  qzpf_printf("rand_change : %d < %d\n", 0, m, 1);
  const DatSemblan* rec = record_of(w);
  // The low byte is 0 in 1 of 256 values. In that case the power-up is tried first; otherwise the
  // rank change comes first.
  const bool changeFirst = m != 0;
  for (int turn = 0; turn < 2; ++turn) {
    // The second turn tries the other kind. With m = 7, turn 0 is a change and turn 1 a power-up;
    // with m = 0 it is the reverse.
    const bool change = (turn == 0) == changeFirst;
    Candidate candidates[kBrpCandidateMax];
    int32_t count = 0;
    const GuestAddress table = qz_guest_read32(kBrpPowerUpTableWord);
    // Each row is a pair of 16-bit skill ids, 4 bytes in all, and a pair of zeros ends the table.
    // A missing table gives no candidates.
    for (GuestAddress p = table; p && count < kBrpCandidateMax; p += 4) {
      const uint16_t* pair = qz_guest_ptr<uint16_t>(p);
      const uint16_t from = pair[0], to = pair[1];
      if (from == 0 && to == 0) break;
      if (list_holds(excluded, nExcluded, to)) continue;
      for (int32_t i = 0; i < 8; ++i)
        if (rec->skills[i] && static_cast<uint16_t>(rec->skills[i]) == from) {
          // The first slot holding the skill is enough, so one pair adds at most one candidate.
          // Two pairs with the same source skill can both be added.
          candidates[count++] = {i, to};
          break;
        }
    }
    qzpf_printf("skill num %d\n", 0, count);
    if (count > 0) {
      qzpf_printf("hit\n", 0);
      // Both kinds draw from the same candidates. A power-up uses the pair's target, while a
      // change takes just the slot and looks for its new skill by rank.
      const Candidate& c = candidates[sCalls->random() % static_cast<uint32_t>(count)];
      qzpf_printf("skill index : %d\n", 0, static_cast<int32_t>(&c - candidates));
      const uint16_t old = static_cast<uint16_t>(rec->skills[c.position]);
      if (!change) {
        qzpf_printf("skill power up %x -> %x\n", 0, old, c.to);
        w->oldSkill = old, w->newSkill = c.to, w->changeKind = 0;
        w->flags |= kBrpSeqChangeOffer;
        return;
      }
      // Mend: without the rank map no skill of the next rank can be found.
      const int8_t* ranks = sCalls->rank_map();
      // The ranks are 8-bit values, so -1000 matches none of them and the count below stays at 0.
      const int32_t target = ranks && old < kBrpRankMapSkills ? ranks[old] + 1 : -1000;
      int32_t n = 0;
      for (int32_t id = 0; ranks && id < kBrpRankMapSkills; ++id)
        if (ranks[id] == target && !list_holds(excluded, nExcluded, id)) ++n;
      qzpf_printf("skill num : %d\n", 0, n);
      if (n > 0) {
        qzpf_printf("hit\n", 0);
        // Picks one of the n matches by number. Because of the short-circuit, j goes down just on
        // a match: with j = 1 the first match lowers it to 0 and the second ends the loop. The
        // test must stay the same as in the counting loop, or the id can run off the end.
        int32_t j = static_cast<int32_t>(sCalls->random() % static_cast<uint32_t>(n));
        int32_t id = 0;
        for (; id < kBrpRankMapSkills; ++id)
          if (ranks[id] == target && !list_holds(excluded, nExcluded, id) && j-- == 0) break;
        qzpf_printf("skill change %x -> %x\n", 0, old, id);
        w->oldSkill = old, w->newSkill = static_cast<uint16_t>(id), w->changeKind = 1;
        w->flags |= kBrpSeqChangeOffer;
        return;
      }
    }
    qzpf_printf("through\n", 0);
  }
}

void brpSeqStartSkillChangePrompt(BrpSeqWork* w) {
  sCalls->mes_string(0, own_name(w));
  sCalls->mes_string(1, skill_name(w->oldSkill));
  sCalls->mes_request(13);
  sCalls->mes_choice(9);
  // Cleared as soon as the prompt is up, since brpSeqStart reports an offer flag left over from an
  // earlier run.
  w->flags &= ~kBrpSeqChangeOffer;
  w->changeStep = 0;
  w->stage = kBrpSeqChange;
}

// Step 0 waits for the answer and acts on it; step 1 waits for the reply message and leaves the
// stage.
void change(BrpSeqWork* w) {
  if (w->changeStep == 0) {
    if (!message_done(1)) return;
    const int32_t choice = sCalls->mes_get_choice();
    if (choice == 1) {
      sCalls->mes_string(0, own_name(w));
      sCalls->mes_request(14);
    } else if (choice == 0) {
      // Choice 0 accepts. Message 15 tells of a power-up and message 16 of a change to another
      // skill of the next rank.
      sCalls->mes_string(0, skill_name(w->oldSkill));
      sCalls->mes_string(1, skill_name(w->newSkill));
      sCalls->mes_request(w->changeKind == 0 ? 15 : 16);
      cue(1, 0, 8, 3);
      DatSemblan* rec = record_of(w);
      // Written straight to the record; the working list keeps the old skill. The commit therefore
      // has to come before this stage, as a later one would put the old skill back.
      datSemblanResetSkill(rec, w->oldSkill);
      datSemblanSetSkill(rec, w->newSkill);
    }
    w->changeStep = 1;
    return;
  }
  if (message_done(1)) brpSeqNextStage(w);
}

// Opens the evolution offer with choice 0 preselected, which evolve() takes as acceptance.
void brpSeq00273c70(BrpSeqWork* w) {
  if (w->options & kBrpSeqNoEvolution) Q_Assert(kSource, kLine);
  w->flags &= ~kBrpSeqEvolutionDue;
  sCalls->mes_string(0, own_name(w));
  sCalls->mes_request(8);
  sCalls->mes_choice(9);
  sCalls->mes_default_choice(0);
  cue(1, 0, 8, 4);
  w->evolutionStep = 0;
  w->stage = kBrpSeqEvolution;
}

// Called at the start and again after the evolution scene, because evolve() destroys the messages
// before the scene runs.
void open_growth_window() {
  const GuestAddress file = sCalls->growth_messages();
  sCalls->mes_open(file ? qz_g2h(file) : nullptr);
}

// The step numbers do not follow the order of play. A refusal goes 0, 1; an acceptance goes 0, 3,
// 4, 2, 5, 6: load behind the fade, play, show the result, close the scene, bring the panels back.
void evolve(BrpSeqWork* w) {
  DatSemblan* rec = record_of(w);
  switch (w->evolutionStep) {
    case 0: {
      // Written out instead of using message_done because the value given to the close depends on
      // the answer, 0 for a refusal and 1 for an acceptance.
      sCalls->mes_update(0);
      if (sCalls->mes_state() != 0) return;
      if (sCalls->mes_get_choice() != 0) {
        sCalls->mes_close(0);
        sCalls->mes_string(0, own_name(w));
        sCalls->mes_request(10);
        w->evolutionStep = 1;
      } else {
        sCalls->mes_close(1);
        if (rec->flags & 0x8) {
          w->rewardItem = sCalls->evolution_item(w->semblanId);
          w->rewardKind = 1;
          w->flags |= kBrpSeqItemReward;
          qzpf_printf("get item %d\n", 0, w->rewardItem);
          sCalls->scene_block();
          // From here on brpSeqUpdate advances the scene and brpSeqDrawBirthScene draws it, so the
          // flag goes up after scene_block and stays until the scene is shut down.
          w->flags |= kBrpSeqScene;
          sCalls->scene_item();
        } else {
          w->evolved = sCalls->evolution_target(w->semblanId);
          w->rewardKind = 0;
          w->flags |= kBrpSeqSemblanReward;
          qzpf_printf("shift %d\n", 0, w->evolved);
          sCalls->scene_block();
          w->flags |= kBrpSeqScene;
          sCalls->scene_semblan(w->evolved);
        }
        sCalls->fade_out();
        sCalls->fade_type(kEvolutionFade);
        w->evolutionStep = 3;
        sCalls->mes_destroy();
      }
      // Runs for a refusal as well, and has to follow the test of bit 0x8 above. With 0x4 gone,
      // func_002741f0 gives false for this record.
      rec->flags &= ~0xCu;  // the offer comes once
      return;
    }
    case 1:
      if (message_done(0)) brpSeqNextStage(w);
      return;
    case 3:
      // Waits for both the scene data and the fade, so the panels are taken away once the fade-out
      // is done.
      if (sCalls->scene_loading() || !sCalls->fade_out_done()) return;
      sCalls->preview_out();
      sCalls->panel_hide();
      sCalls->level_panel_off();
      sCalls->scene_start();
      w->evolutionStep = 4;
      return;
    case 4:
      if (sCalls->scene_playing()) return;
      open_growth_window();
      if (w->rewardKind == 1) {
        const int32_t item = static_cast<int32_t>(w->rewardItem);
        const int32_t category = sCalls->item_category(item);
        if (category < 4) {
          // The piece is rolled now so that its name can show the rank. brpSeqApplyReward later
          // adds this same w->rolled, which must stay untouched until then.
          sCalls->roll_equipment(item, &w->rolled);
          sCalls->mes_string(1, sCalls->item_name(item, w->rolled.rank));
        } else if (category == 4) {
          sCalls->mes_string(1, sCalls->item_name(item, 0));
        }
        sCalls->mes_string(0, own_name(w));
        sCalls->mes_request(12);
      } else {
        sCalls->mes_string(0, own_name(w));
        sCalls->mes_string(1, semblan_name(w->evolved));
        sCalls->mes_request(11);
      }
      w->evolutionStep = 2;
      return;
    case 2:
      if (!message_done(1)) return;
      sCalls->scene_close();
      w->evolutionStep = 5;
      return;
    case 5:
      if (sCalls->scene_playing()) return;
      sCalls->scene_shutdown();
      // Lowered in the same step as the shutdown, so brpSeqUpdate does not advance a closed scene
      // at the end of this call.
      w->flags &= ~kBrpSeqScene;
      sCalls->panel_hide();
      sCalls->preview_in();
      sCalls->level_panel_on();
      w->evolutionStep = 6;
      return;
    case 6:
      if (sCalls->fade_out_done()) brpSeqNextStage(w);
      return;
    default:
      return;
  }
}

// Needs a free place in the stock. func_002741f0 asked for one before the offer was made, and the
// check here reports if it has gone since.
void func_00274030(BrpSeqWork* w) {
  if (sCalls->count_hero_semblans() >= sCalls->stock_capacity()) Q_Assert(kSource, kLine);
  DatSemblan* added = sCalls->add_hero_semblan(w->evolved);
  if (added) sCalls->copy_bonus(added, record_of(w));  // Mend: no record added, nothing to copy onto.
  w->flags &= ~kBrpSeqSemblanReward;
}

// Hands over what the evolution earned, at the end of the run. The flags are lowered afterwards,
// so a second call gives nothing more.
void brpSeqApplyReward(BrpSeqWork* w) {
  if (w->flags & kBrpSeqItemReward) {
    const int32_t item = static_cast<int32_t>(w->rewardItem);
    if (sCalls->item_category(item) < 4) {
      sCalls->add_equipment(&w->rolled);
    } else {
      const int32_t held = sCalls->item_count(kHero, item);
      // Adds one without passing the maximum: from one below it the count becomes the maximum, and
      // at the maximum it stays there.
      sCalls->set_item_count(kHero, item, held >= kBrpItemCountMax - 1 ? kBrpItemCountMax : held + 1);
    }
    w->flags &= ~kBrpSeqItemReward;
  }
  if (w->flags & kBrpSeqSemblanReward) func_00274030(w);
}

// Without the running flag brpSeqUpdate returns at once, so this stops the whole machine.
void end_run(BrpSeqWork* w) {
  if (w->flags & kBrpSeqNeverSet) Q_Assert(kSource, kLine);
  w->stage = kBrpSeqFinished;
  w->flags &= ~kBrpSeqRunning;
}

// Enters at the stage just finished and falls through until one has work. After stat gains with
// nothing to learn, no change offer and no evolution due, a single call commits the skills, makes
// the roll, gives the reward and ends the run. The order of the cases is the order of play.
void brpSeqNextStage(BrpSeqWork* w) {
  switch (w->stage) {
    case kBrpSeqStatGains:
      if (w->toLearn != 0) {
        brpSeqStartSkillLearn(w);
        return;
      }
      [[fallthrough]];
    case kBrpSeqLearn:
      // The commit stands before the roll because the roll picks from the record's skills.
      brpSeqCommitSkillList(w);
      brpSeqRollSkillChange(w);
      if (w->flags & kBrpSeqChangeOffer) {
        brpSeqStartSkillChangePrompt(w);
        return;
      }
      [[fallthrough]];
    case kBrpSeqChange:
      if (w->flags & kBrpSeqEvolutionDue) {
        brpSeq00273c70(w);
        return;
      }
      [[fallthrough]];
    case kBrpSeqEvolution:
      brpSeqApplyReward(w);
      end_run(w);
      return;
    default:
      return;
  }
}

void stat_gains(BrpSeqWork* w) {
  if (w->gainStep == 0) {
    // The last stat's message is closed with 1, the earlier ones with 0 because another follows
    // directly.
    const int32_t k = w->currentStat == w->lastStat ? 1 : 0;
    if (!message_done(k)) return;
    if (w->currentStat < w->lastStat) {
      // Jumps over stats that did not rise. With gains 2, 0, 0, 1, 0 it goes from stat 0 to stat
      // 3, and it cannot pass lastStat.
      do ++w->currentStat;
      while (w->currentStat < w->lastStat && w->levelUp.gains[w->currentStat] == 0);
      show_stat_gain(w);
    } else {
      sCalls->panel_gain_fade();
      w->gainStep = 1;
    }
    return;
  }
  if (!sCalls->panel_gain_fading()) brpSeqNextStage(w);
}

// Holds the first message while w->pause is set, without even updating the window.
void level_up_message(BrpSeqWork* w) {
  if (w->pause != 0) return;
  sCalls->mes_update(0);
  if (sCalls->mes_state() != 0) return;
  // currentStat is 5 when no stat rose, which fails this test.
  if (w->currentStat <= 4 && w->lastStat <= 4) {
    sCalls->mes_close(0);
    brpSeqStartStatGains(w);
  } else {
    sCalls->mes_close(1);
    // Sets the stage as if the gains had been shown, so brpSeqNextStage starts from there and goes
    // on to learning or beyond.
    w->stage = kBrpSeqStatGains;
    brpSeqNextStage(w);
  }
}

}  // namespace

const BrpSeqCalls& brp_seq_default_calls() { return kOwn; }
void brpSeqUseCalls(const BrpSeqCalls* calls) { sCalls = calls ? calls : &kOwn; }
BrpSeqWork* brpSeqGetWork() { return sWork ? qz_guest_ptr<BrpSeqWork>(sWork) : nullptr; }

// Clears just the flags; brpSeqStart fills the fields a run needs. The record must stay in place
// until brpSeqShutdown, as its address is kept.
void brpSeqInit(BrpSeqWork* w) {
  sWork = qz_h2g(w);
  w->flags = 0;
}
QZ_HOSTFN(brpSeqInit, "vp");

void brpSeqShutdown() {
  BrpSeqWork* w = bound();
  if (!w) return;
  // The window is kept open from one run to the next and is given up here, before the record is
  // unbound.
  if (w->flags & kBrpSeqOwnsWindow) sCalls->mes_destroy();
  sWork = 0;
}
QZ_HOSTFN(brpSeqShutdown, "v");

// Prepares a run but shows no message. The order matters: the level-ups are rolled, the window and
// the lesson count are taken from the old level, and then the levels are applied and the evolution
// is tested. The run then idles until brpSeqStartLevelUpMessage.
void brpSeqStart(const BrpSeqStartArgs* args) {
  BrpSeqWork* w = bound();
  if (!w) return;
  if (w->flags & (kBrpSeqRunning | kBrpSeqNeverSet | kBrpSeqEvolutionDue | kBrpSeqChangeOffer))
    Q_Assert(kSource, kLine);
  // Drops a reward left from a run that ended before handing it over.
  w->flags &= ~(kBrpSeqSemblanReward | kBrpSeqItemReward);
  w->semblanId = args->semblanId;
  w->options = args->options;
  if (!(w->flags & kBrpSeqOwnsWindow)) {
    open_growth_window();
    w->flags |= kBrpSeqOwnsWindow;
  }
  DatSemblan* rec = sCalls->hero_semblan(w->semblanId);
  w->semblan = rec ? qz_h2g(rec) : 0;
  if (!rec) {
    // Mend: the hero holds no such Semblan; there is nothing to raise and the run does not start.
    Q_Assert(kSource, kLine);
    return;
  }
  if (!sCalls->can_level_up(rec)) Q_Assert(kSource, kLine);
  sCalls->roll_level_ups(rec, &w->levelUp);
  w->learnRow = qz_guest_read32(kDatSemblanGrowthRowsWord) + kDatSemblanGrowthRowBytes * w->semblanId;
  const int16_t* skills = datSemblanGetSkills(rec);
  w->workingCount = datSemblanCountValidSkills(rec);
  std::memset(w->working, 0, sizeof w->working);
  // The lessons work on this copy, which has room for a ninth skill; the record keeps its skills
  // until the commit.
  for (int32_t i = 0; i < w->workingCount && i < 8; ++i) w->working[i] = static_cast<uint16_t>(skills[i]);
  // Must be read before the level-ups are applied. At level 12 with base 10 it is 2, and the learn
  // window and the upcoming list both start from it.
  const int32_t old = rec->level - base_level(w->semblanId);
  func_001fb4b0(entries_of(w), kBrpLearnEntries, old, w->levelUp.levels, &w->windowStart, &w->windowLength);
  w->learned = 0;
  w->toLearn = brpSeqCountSkillsToLearn(w);
  sCalls->apply_level_ups(rec, &w->levelUp);
  if (func_002741f0(w)) w->flags |= kBrpSeqEvolutionDue;
  // Starting values for "no gain". Gains 0, 3, 0, 1, 0 give first 1 and last 3; with no gains they
  // stay 5 and 0, and the test for 4 or less fails.
  w->currentStat = 5, w->lastStat = 0;
  for (int32_t s = 4; s >= 0; --s)
    if (w->levelUp.gains[s]) w->currentStat = s;
  for (int32_t s = 0; s < 5; ++s)
    if (w->levelUp.gains[s]) w->lastStat = s;
  // Counts from the old level, so the list opens with the skills due in this run and goes on with
  // later ones. learn() depends on that when it teaches upcoming[learned].
  const int32_t count = brpSeqCountUpcomingSkills(w, old);
  if (count > kBrpUpcomingMax) Q_Assert(kSource, kLine);
  w->upcomingCount = count < kBrpUpcomingMax ? count : kBrpUpcomingMax;
  for (int32_t n = 0; n < w->upcomingCount; ++n) {
    const SbnLearnEntry* e = brpSeqGetLearnEntry(w, old, n);
    // Stores an absolute level for display: base 10 and entry level 3 give 13.
    w->upcoming[n] = {e ? static_cast<uint16_t>(e->skill) : uint16_t{0}, 0,
                      e ? base_level(w->semblanId) + e->level : 0};
  }
  w->stage = kBrpSeqIdle;
  if (w->currentStat <= 4 && w->lastStat <= 4) sCalls->panel_gains_on();
  brpSeqUpdateParamPanel(w);
  w->flags |= kBrpSeqRunning | kBrpSeqPreviewLoading;
}
QZ_HOSTFN(brpSeqStart, "vp");

// Call after brpSeqStart, since the message names the Semblan set there.
void brpSeqStartLevelUpMessage() {
  BrpSeqWork* w = bound();
  if (!w) return;
  sCalls->level_panel_entrance();
  sCalls->mes_string(0, own_name(w));
  sCalls->mes_request(0);
  w->stage = kBrpSeqLevelUp;
}
QZ_HOSTFN(brpSeqStartLevelUpMessage, "v");

void brpSeqUpdate() {
  BrpSeqWork* w = bound();
  if (!w || !(w->flags & kBrpSeqRunning)) return;
  switch (w->stage) {
    case kBrpSeqIdle:
      // The idle stage does nothing but wait for the preview panel; it does not move on by itself.
      if ((w->flags & kBrpSeqPreviewLoading) && !sCalls->preview_loading()) w->flags &= ~kBrpSeqPreviewLoading;
      break;
    case kBrpSeqLevelUp: level_up_message(w); break;
    case kBrpSeqStatGains: stat_gains(w); break;
    case kBrpSeqLearn: learn(w); break;
    case kBrpSeqChange: change(w); break;
    case kBrpSeqEvolution: evolve(w); break;
    default: break;
  }
  // Comes after the stage step, so a scene begun in this call gets its first frame now.
  if (w->flags & kBrpSeqScene) sCalls->scene_frame();
}
QZ_HOSTFN(brpSeqUpdate, "v");

int32_t brpSeqIsRunning() {
  const BrpSeqWork* w = bound();
  return w ? static_cast<int32_t>(w->flags & kBrpSeqRunning) : 0;
}
QZ_HOSTFN(brpSeqIsRunning, "i");

int32_t func_00275370() {
  const BrpSeqWork* w = bound();
  return w ? static_cast<int32_t>((w->flags >> 8) & 1) : 0;
}
QZ_NATIVE(0x275370, func_00275370, "i");

void brpSeqDrawBirthScene() {
  const BrpSeqWork* w = bound();
  if (w && (w->flags & kBrpSeqScene)) sCalls->scene_draw();
}
QZ_HOSTFN(brpSeqDrawBirthScene, "v");

int32_t brpSeqHasUpcomingSkill() {
  const BrpSeqWork* w = bound();
  return w && w->learned < w->upcomingCount ? 1 : 0;
}
QZ_HOSTFN(brpSeqHasUpcomingSkill, "i");

namespace {
// Checks against the size of the array, not against upcomingCount. Ask brpSeqHasUpcomingSkill
// first to know that the entry belongs to this run.
const BrpUpcomingSkill* upcoming_at_learned() {
  const BrpSeqWork* w = bound();
  if (!w) return nullptr;
  if (w->learned < 0 || w->learned >= kBrpUpcomingMax) {
    Q_Assert(kSource, kLine);  // Mend: past the list there is no entry; 0 is given.
    return nullptr;
  }
  return &w->upcoming[w->learned];
}
}  // namespace

int32_t brpSeqGetUpcomingSkillId() {
  const BrpUpcomingSkill* u = upcoming_at_learned();
  return u ? u->skill : 0;
}
QZ_HOSTFN(brpSeqGetUpcomingSkillId, "i");

int32_t brpSeqGetUpcomingSkillLevel() {
  const BrpUpcomingSkill* u = upcoming_at_learned();
  return u ? u->level : 0;
}
QZ_HOSTFN(brpSeqGetUpcomingSkillLevel, "i");

int32_t func_00274e90() {
  const BrpSeqWork* w = bound();
  if (!w) return 0;
  // Leaves out the next skill itself: 4 upcoming with 1 learned give 2, the same number as the
  // panel's markers.
  const int32_t n = w->upcomingCount - w->learned - 1;
  return n > 0 ? n : 0;
}
QZ_NATIVE(0x274E90, func_00274e90, "i");

// Ends the run at once, without committing the skill list or handing over a waiting reward. A
// caller that wants the skills kept uses brpSeqCommitSkillListChecked.
void brpSeqFinish() {
  if (BrpSeqWork* w = bound()) end_run(w);
}
QZ_HOSTFN(brpSeqFinish, "v");

int32_t brpSeqCommitSkillListChecked() {
  BrpSeqWork* w = bound();
  return w ? brpSeqCommitSkillList(w) : 0;
}
QZ_HOSTFN(brpSeqCommitSkillListChecked, "i");
