// The party's physical conditions. Once a day the morning slot forces the conditions the
// social-link table schedules for today and rolls every other character's condition overnight:
// a great condition wears off, tiredness passes or turns into a cold, a cold heals or lingers, and
// enough condition points give a great condition. The hero's change is left as one message flag,
// which the condition-message task shows the next time a slot caption appears.
#include "Calendar/clnd_condition.h"

#include <initializer_list>

#include "Calendar/calendar.h"
#include "Calendar/clnd_task.h"
#include "Calendar/comu_table.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Main/dat.h"
#include "Text/fr_font_draw.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_engine.h"
#include "sg/sg_memory.h"

using namespace clnd_condition_flag;

const int32_t kClndConditionMessageFlags[kClndConditionMessageCount] = {
    2709, 2710, 2711, 2712, 2713, 2714, kHeroRested, 2715, 2716, 2717, 2719, 2765, 2766};
GuestAddress sConditionMessages[kClndConditionMessageCount];

namespace {

constexpr const char* kMessages[kClndConditionMessageCount] = {
    "You recovered from your cold.",
    "Your cold is not gone yet...",
    "Your cold worsened because you're tired.",
    "You've caught a cold.",
    "You've become tired.",
    "You're not tired anymore.",
    "Your condition improved because you rested.",
    "Your condition has improved.",
    "You are no longer in great condition.",
    "You're still tired.",
    "You're no longer sick because you rested.",
    "You're no longer tired because you rested.",
    "The medicine cured your illness.",
};

// The message flags by name (indices into the table above).
constexpr int32_t kColdCured = 2709, kColdLingers = 2710, kColdWorsened = 2711, kCaughtCold = 2712,
                  kBecameTired = 2713, kNoLongerTired = 2714, kImproved = 2715, kGreatWoreOff = 2716,
                  kStillTired = 2717, kSickRested = 2719, kTiredRested = 2765, kMedicineCured = 2766;

// The texts live in the program image, reached through its window.
void fill_messages() {
  for (int32_t i = 0; i < kClndConditionMessageCount; ++i) sConditionMessages[i] = qz_h2g(kMessages[i]);
}
const bool kMessagesRegistered = (qz_guest_on_init(fill_messages), true);

const ClndConditionCalls kModuleCalls = {qzsg_SgpRandom, frFontDrawText};
const ClndConditionCalls* sCalls = &kModuleCalls;

bool flag(int32_t n) { return datGetFlag(n) != 0; }
void clear(std::initializer_list<int32_t> flags) {
  for (int32_t f : flags) datSetFlag(f, 0);
}
int32_t floor0(int32_t v) { return v < 0 ? 0 : v; }
int32_t roll(uint32_t modulus) { return static_cast<int32_t>(sCalls->random() % modulus); }

// Today's rows of the scheduled-condition table, in row order.
template <class Fn>
void for_today(Fn fn) {
  const ComuTableRef* t = func_003bd890();
  // Mend: no table loaded names no rows (its header is then all zero).
  if (!t || !t->table) return;
  const int32_t month = clndGetCurrentMonth(), day = clndGetCurrentDay();
  for (uint32_t i = 0; i < t->count; ++i) {
    const auto* r = qz_guest_ptr<const ClndScheduledCondition>(t->table + sizeof(ClndScheduledCondition) * i);
    if (r->month == month && r->day == day) fn(*r);
  }
}

bool scheduled_today(int32_t c) {
  bool named = false;
  for_today([&](const ClndScheduledCondition& r) { named = named || r.character == c; });
  return named;
}

// The counter and condition after tiredness that does not turn into a cold.
int32_t tiredness_passes(int32_t counterAux) {
  const int32_t counter = floor0(datGetAuxData(counterAux) - roll(20) - 25);
  datSetAuxData(counterAux, counter);
  return counter > 0 ? kClndConditionTired : kClndConditionNormal;
}

// The overnight condition of character c from `old`, with the counter written back.
int32_t roll_condition(int32_t c, int32_t old) {
  const bool hero = c == 1;
  const int32_t counterAux = c + kClndAuxConditionCounter, pointsAux = c + kClndAuxConditionPoints;
  // The points never count below 0 for a tired or sick character.
  auto clamp_points = [&] {
    if (datGetAuxData(pointsAux) < 0) datSetAuxData(pointsAux, 0);
  };
  switch (old) {
    case kClndConditionGreat: {
      const int32_t counter = floor0(datGetAuxData(counterAux) - 1);
      datSetAuxData(counterAux, counter);
      return counter > 0 ? kClndConditionGreat : kClndConditionNormal;
    }
    case kClndConditionTired: {
      clamp_points();
      if (c == kClndConditionNoPointsCharacter) return tiredness_passes(counterAux);
      const int32_t now = roll(100) < 21 ? kClndConditionSick : tiredness_passes(counterAux);
      return hero && flag(kHeroRestedWell) ? kClndConditionNormal : now;
    }
    case kClndConditionSick: {
      clamp_points();
      int32_t n = datGetAuxData(counterAux) - roll(40);
      if (hero) n -= flag(kHeroMedicineA) ? 50 : flag(kHeroMedicineB) ? 80 : 20;
      else {
        n -= flag(kMemberMedicineBase - c) ? 50 : 20;
        if (flag(kMemberRestBase - c)) n -= 60;
      }
      datSetAuxData(counterAux, floor0(n));
      const int32_t now = n > 0 ? kClndConditionSick : kClndConditionNormal;
      return hero && flag(kHeroRestedWell) ? kClndConditionNormal : now;
    }
    default:
      return old;
  }
}

// The hero's message flag for a change from `old` to `now`, or 0 for none.
int32_t hero_message(int32_t old, int32_t now) {
  switch (now) {
    case kClndConditionNormal:
      if (old == kClndConditionGreat) return kGreatWoreOff;
      if (old == kClndConditionTired) return flag(kHeroRestedWell) ? kTiredRested : kNoLongerTired;
      if (old == kClndConditionSick) {
        if (flag(kHeroMedicineA) || flag(kHeroMedicineB)) return kMedicineCured;
        return flag(kHeroRestedWell) ? kSickRested : kColdCured;
      }
      return 0;
    case kClndConditionGreat: return old == kClndConditionNormal ? kImproved : 0;
    case kClndConditionTired: return old == kClndConditionTired ? kStillTired : 0;
    case kClndConditionSick:
      if (old == kClndConditionTired) return kColdWorsened;
      return old == kClndConditionSick ? kColdLingers : 0;
    default: return 0;
  }
}

void update_character(int32_t c) {
  const int32_t old = datGetPhysicalCondition(c);
  int32_t now = roll_condition(c, old);
  if (c != kClndConditionNoPointsCharacter && datGetAuxData(c + kClndAuxConditionPoints) >= kClndGreatPoints)
    now = kClndConditionGreat;
  datSetPhysicalCondition(c, now);
  if (c != 1) {
    clear({kMemberMedicineBase - c, kMemberRestBase - c});
    return;
  }
  clear({kColdCured, kColdLingers, kColdWorsened, kCaughtCold, kBecameTired, kNoLongerTired, kImproved, kGreatWoreOff,
         kSickRested, kTiredRested, kMedicineCured});
  if (flag(kHeroRested)) {
    datSetPhysicalCondition(1, kClndConditionGreat);  // the rest message's flag stays set
  } else if (const int32_t message = hero_message(old, now)) {
    datSetFlag(message, 1);
  }
  clear({kHeroMedicineA, kHeroMedicineB, kHeroRestedWell});
}

ClndConditionHelpWork* help_of(const KwlnTask* task) {
  return task ? static_cast<ClndConditionHelpWork*>(kwlnTaskGetWorkData(task)) : nullptr;
}

}  // namespace

void clndUseConditionCalls(const ClndConditionCalls* calls) { sCalls = calls ? calls : &kModuleCalls; }

void clndApplyScheduledConditions() {
  for_today([](const ClndScheduledCondition& r) {
    if (r.character == 1) {
      clear({kColdCured, kColdLingers, kColdWorsened, kCaughtCold, kBecameTired, kNoLongerTired, kHeroRested,
             kImproved, kGreatWoreOff});
      if (r.condition == kClndConditionSick) datSetFlag(kCaughtCold, 1);
      if (r.condition == kClndConditionTired) datSetFlag(kBecameTired, 1);
      if (r.condition == kClndConditionGreat) datSetFlag(kImproved, 1);
    }
    datSetPhysicalCondition(r.character, r.condition);
  });
}

void clndUpdatePartyConditions() {
  for (int32_t c = kClndConditionFirst; c <= kClndConditionLast; ++c)
    if (!scheduled_today(c)) update_character(c);
  datSetFlag(kUpdated, 1);
  for (int32_t c = kClndConditionFirst; c <= kClndConditionLast; ++c) {
    datSetHp(c, datGetMaxHp(c));
    datSetSp(c, datGetMaxSp(c));
    datClearBadStatus(c, kClndDeadStatus);
  }
}

KwlnTask* clndCreateConditionHelpDrawTask(KwlnTask* parent) {
  auto* w = static_cast<ClndConditionHelpWork*>(sg_calloc(1, sizeof(ClndConditionHelpWork), kClndAllocHint));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreate(parent, "h_ConditionHelpDraw", kClndConditionHelpPriority,
                                  clndUpdateConditionHelpDrawTask, clndDestroyConditionHelpDrawTask, w);
  // Mend: with no task to own it the work would be lost; it is given back.
  if (!task) sg_free(w);
  return task;
}

GuestAddress clndUpdateConditionHelpDrawTask(KwlnTask* task) {
  ClndConditionHelpWork* w = help_of(task);
  if (!w) return kKwlnTaskEnd;  // Mend: a task without its work has nothing to show.
  if (w->state == 0) {
    w->message = -1;
    for (int32_t i = 0; i < kClndConditionMessageCount; ++i)
      if (flag(kClndConditionMessageFlags[i])) w->message = i;
    for (int32_t f : kClndConditionMessageFlags) datSetFlag(f, 0);
    if (w->message < 0) return kKwlnTaskEnd;
    w->state = 1;
    return 0;
  }
  const int32_t n = w->counter;
  const int32_t alpha = n < 10 ? n * 255 / 10 : n <= 80 ? 255 : (kClndConditionHelpUpdates - n) * 255 / 10;
  const char* text = qz_guest_ptr<const char>(sConditionMessages[w->message]);
  sCalls->draw_text(320.0f, 380.0f, 0.0f, 0xFFFFFF00u | static_cast<uint32_t>(alpha), 6, 1, text, 24);
  return ++w->counter >= kClndConditionHelpUpdates ? kKwlnTaskEnd : 0;
}
QZ_HOSTFN(clndUpdateConditionHelpDrawTask, "ip");

void clndDestroyConditionHelpDrawTask(KwlnTask* task) { sg_free(help_of(task)); }
QZ_HOSTFN(clndDestroyConditionHelpDrawTask, "vp");
