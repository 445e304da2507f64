// Card reward (see sfl_result.h): binding, registration of the picked cards, the queries of the
// card game flow and the result screen, the per-frame fades and the draw of the shown cards.
#include "Main/Social/sfl_result.h"

#include "Kernel/process.h"
#include "Main/Battle/Result/br_root.h"
#include "Main/Social/gc_res.h"
#include "Main/Social/sfl_data.h"
#include "Main/Social/sfl_root.h"
#include "Main/dat.h"
#include "Script/scrScriptProcess.h"
#include "platform/runtime/ee_float.h"

static_assert(sizeof(BrRewardWork) <= sizeof(SflRootWork::reward));

namespace {

constexpr const char* kSource = "Main/Social/sfl_result";
constexpr int kBoundLine = 140, kFreeLine = 146, kEntryLine = 845, kSemblanLine = 853, kSuitLine = 858;
constexpr int32_t kHero = 1, kPartyMax = 12;
constexpr uint32_t kAilment = 0x80;
constexpr int32_t kFadeFrames = 30, kFadeScale = 256;

const BrRewardCalls kOwn = {datGetHp,
                            datGetMaxHp,
                            datGetSp,
                            datGetMaxSp,
                            datGetBadStatusNoDown,
                            datGetPhysicalCondition,
                            brRootGetPartyIds,
                            func_00209d00,
                            gcResReleaseSuitCardTexture,
                            gcResReleaseSemblanCardTexture,
                            scrReleaseScript,
                            pscModelDraw};
const BrRewardCalls* sCalls = &kOwn;

GuestAddress sWork = 0;

BrRewardWork* bound() {
  if (!sWork) Q_Assert(kSource, kBoundLine);
  return sWork ? qz_guest_ptr<BrRewardWork>(sWork) : nullptr;
}

int16_t semblan_id(const BrRewardEntry& e) { return static_cast<int16_t>(e.suit & 0xFFFF); }

// The test of Cup effect e (0..12, not 6): 0 HP, 1 SP, 2 ailment, 3 condition 3..5, 4 condition
// neither 1 nor 2, 5 condition not 2; and whether it is the hero's own effect or the party's.
int32_t cup_test(int32_t e) { return e < 6 ? e / 2 : (e - 7) / 2 + 3; }
bool cup_hero_only(int32_t e) { return e < 6 ? e % 2 == 0 : e % 2 == 1; }

bool condition_holds(int32_t test, int32_t id) {
  switch (test) {
    case 0: return sCalls->hp(id) < sCalls->max_hp(id);
    case 1: return sCalls->sp(id) < sCalls->max_sp(id);
    case 2: return (sCalls->bad_status(id) & kAilment) != 0;
    case 3: {
      const int32_t c = sCalls->condition(id);
      return c == 3 || c == 4 || c == 5;
    }
    case 4: {
      const int32_t c = sCalls->condition(id);
      return c != 1 && c != 2;
    }
    default: return sCalls->condition(id) != 2;
  }
}

}  // namespace

BrRewardWork* brRewardBoundWork() { return bound(); }

void brRewardUseCalls(const BrRewardCalls* calls) { sCalls = calls ? calls : &kOwn; }
const BrRewardCalls& brRewardCalls() { return *sCalls; }

// Whether Cup effect e (0..12) would do something now: the hero's effects test the hero, the party
// effects every character of the battle's party (the hero first).
bool brRewardCupConditionHolds(int32_t e) {
  if (e == 6 || e < 0 || e >= kSflCupEffects) return false;
  if (cup_hero_only(e)) return condition_holds(cup_test(e), kHero);
  uint16_t ids[kPartyMax] = {};
  int32_t count = 0;
  sCalls->party(ids, &count);
  for (int32_t i = 0; i < count && i < kPartyMax; ++i)
    if (condition_holds(cup_test(e), ids[i])) return true;
  return false;
}

void brRewardInit(void* work) {
  if (sWork) Q_Assert(kSource, kFreeLine);
  auto* w = static_cast<BrRewardWork*>(work);
  w->flags = 0;
  w->suitCount = 0;
  w->entryCount = 0;
  sWork = qz_h2g(w);
}

void brRewardShutdown() {
  BrRewardWork* w = bound();
  if (!w) return;
  if (w->flags & kBrRewardTextures) {
    if (w->mode == kBrRewardModePresented) {
      for (int32_t i = 0; i < w->entryCount && i < kBrRewardMax; ++i) {
        const BrRewardEntry& e = w->entries[i];
        if (e.kind == kBrRewardSuit)
          sCalls->release_suit(e.suit, e.value);
        else
          sCalls->release_semblan(semblan_id(e));
      }
    }
    w->state = 0;
    w->flags &= ~kBrRewardTextures;
  }
  // Mend: a reward that never started has no script process to release.
  if (w->script) sCalls->release_script(qz_guest_ptr<ScrProcessRecord>(w->script));
  w->script = 0;
  sWork = 0;
}

int32_t brRewardRegisterEntry(const int32_t* card) {
  BrRewardWork* w = bound();
  if (!w) return 0;
  // Mend: a ninth card is refused rather than written past the lists.
  if (w->entryCount >= kBrRewardMax) {
    Q_Assert(kSource, kEntryLine);
    return w->entryCount;
  }
  const int32_t n = w->entryCount;
  BrRewardEntry& e = w->entries[n];
  e.kind = card[0];
  e.suit = card[1];
  e.value = card[2];
  if (e.kind == kBrRewardSemblan) {
    if (w->semblanCount >= kBrRewardMax) {
      Q_Assert(kSource, kSemblanLine);
      return n;  // Mend: refused as above.
    }
    w->semblanList[w->semblanCount++] = n;
  } else if (e.kind == kBrRewardSuit) {
    if (w->suitCount >= kBrRewardMax) {
      Q_Assert(kSource, kSuitLine);
      return n;  // Mend: refused as above.
    }
    w->suitList[w->suitCount++] = n;
  }
  w->entryCount = n + 1;
  return w->entryCount;
}

int32_t brRewardHasEntry(const int32_t* card) {
  BrRewardWork* w = bound();
  if (!w) return 0;
  const auto id = static_cast<int16_t>(card[1] & 0xFFFF);
  for (int32_t i = 0; i < w->entryCount && i < kBrRewardMax; ++i)
    if (w->entries[i].kind == kBrRewardSemblan && semblan_id(w->entries[i]) == id) return 1;
  return 0;
}

void sflResult001f9630() {
  if (BrRewardWork* w = bound()) w->suitCount = 0;
}

int32_t brRewardCupCardIsUseful(int32_t value) {
  if (!bound()) return 0;
  // Mend: a value outside the table's rows finds nothing to heal.
  if (value < 0 || value >= kSflSuitRewardRows) return 0;
  const SflConditionRow& row = sCalls->cup_rows()[value];
  for (int32_t e = 0; e < kSflCupEffects; ++e)
    if (row.effects[e].weight != 0 && brRewardCupConditionHolds(e)) return 1;
  return 0;
}

int32_t brRewardIsActive() {
  BrRewardWork* w = bound();
  return w ? static_cast<int32_t>(w->flags & kBrRewardActive) : 0;
}

int32_t brRewardGetExpPercent() {
  BrRewardWork* w = bound();
  return w ? w->expPercent : 0;
}

namespace {

void copy_ids(const int16_t* from, int32_t n, uint16_t* ids, int32_t* count) {
  if (n < 0 || n > kBrRewardMax) n = 0;  // Mend: never copy beyond the lists.
  for (int32_t i = 0; i < n; ++i) ids[i] = static_cast<uint16_t>(from[i]);
  *count = n;
}

// One frame of a fade: its alpha follows the frame over 30 frames; the flag bit clears at 30.
void run_fade(BrRewardWork* w, BrRewardFade* f, uint32_t bit) {
  if (!(w->flags & bit)) return;
  if (f->frame < kFadeFrames) ++f->frame;
  const float t = qzpc_ee_div(static_cast<float>(f->frame), static_cast<float>(kFadeFrames));
  const float share = f->kind == 0 ? t : qzpc_ee_sub(1.0f, t);
  f->alpha = qzpc_ee_ftoi(share * static_cast<float>(kFadeScale));
  if (f->frame >= kFadeFrames) w->flags &= ~bit;
}

}  // namespace

void sflResult001f9770(uint16_t* ids, int32_t* count) {
  if (BrRewardWork* w = bound()) copy_ids(w->released, w->releasedCount, ids, count);
}

void sflResult001f9800(uint16_t* ids, int32_t* count) {
  if (BrRewardWork* w = bound()) copy_ids(w->added, w->addedCount, ids, count);
}

void brRewardUpdate() {
  BrRewardWork* w = bound();
  if (!w) return;
  if (w->flags & kBrRewardFirstFrame) {
    w->flags &= ~kBrRewardFirstFrame;
    return;
  }
  if (!(w->flags & kBrRewardActive)) return;
  run_fade(w, &w->fadeA, kBrRewardFadeA);
  run_fade(w, &w->fadeB, kBrRewardFadeB);
  brRewardStepState(w);
  brRewardShowCards(w);
}

void brRewardDraw() {
  BrRewardWork* w = bound();
  if (!w) return;
  if (!(w->flags & kBrRewardActive) || !(w->flags & kBrRewardShown) || w->mode != kBrRewardModePresented) return;
  for (int32_t i = 0; i < w->semblanCount && i < kBrRewardMax; ++i)
    sCalls->draw_model(&w->entries[w->semblanList[i]].model);
  for (int32_t i = 0; i < w->suitCount && i < kBrRewardMax; ++i)
    sCalls->draw_model(&w->entries[w->suitList[i]].model);
}
