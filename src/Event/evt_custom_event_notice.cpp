// Custom events that change a stat or show a short notice: the stat change (kind 2), the dated
// message (kind 8), the game-over choice (kind 10), the Semblan of the link's arcana the hero holds
// (kind 11), a link event that is waiting (kind 12) and the voice of the Semblans (kind 13).
#include <cstdio>

#include "Calendar/calendar.h"
#include "Calendar/comu_table.h"
#include "Camp/camp_status.h"
#include "Event/evt_card_effect.h"
#include "Event/evt_custom_event.h"
#include "Event/evt_custom_event_steps.h"
#include "Event/evt_light.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_pad.h"
#include "Kernel/h_snd.h"
#include "Kernel/process.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/dat.h"
#include "Main/g_data_comu.h"
#include "platform/runtime/bindings.h"

using namespace evt_custom;

// ---- Kind 2: a stat rises or falls ----

namespace {

constexpr int32_t kHero = 1;
constexpr int32_t kStatPointsMax = 999;
// Kinds 0 to 2 are the social stats kept as points; kinds 3 to 7 belong to the equipped Semblan.
constexpr int32_t kStatKinds = 8;
constexpr int32_t kStatUpFlag = 2443;
constexpr int32_t kStatIcon = 7;

// The stat name table (one text per stat kind 0 to 7) lies in the console executable's data at a
// place not known here: these names stand in for it.
const char* const kParamUdStatNamesDefault[kStatKinds] = {"Academics", "Charm",     "Courage", "Strength",
                                                          "Magic",     "Endurance", "Agility", "Luck"};

// rolled is the amount drawn and applied the one used and shown. The two levels are written for
// social stats only, and a difference between them is what triggers the second message.
struct ParamUdWork {
  int32_t state;
  GuestAddress work, key;
  GuestAddress request;
  uint32_t window[8];
  GuestAddress messageFile;
  // Choice: no spare word, so that the fields fit the 92 bytes.
  int32_t statKind, mode, rolled, applied, oldLevel, newLevel;
  // Choice: the three texts are looked up where they are shown (they are host texts here).
  GuestAddress statNameText, oldLevelText, newLevelText;
  uint16_t resource;
  uint8_t pad[2];
};
constexpr int32_t kParamUdBytes = 92;
static_assert(sizeof(ParamUdWork) == kParamUdBytes);

}  // namespace

// The first call also prints a note to stderr; the static flag keeps later calls quiet. The result
// may be null, so a caller that reads the text must allow for that.
const char* evtCustomEventStatName(int32_t statKind) {
  static bool told = false;
  if (!told) {
    told = true;
    std::fprintf(stderr,
                 "jqpc: custom event stat name table: its place in the executable's data is not known; using "
                 "\"Academics\", \"Charm\", \"Courage\", \"Strength\", \"Magic\", \"Endurance\", \"Agility\", "
                 "\"Luck\"\n");
  }
  // Mend: a stat kind outside the table has no name rather than one read past it.
  return statKind >= 0 && statKind < kStatKinds ? kParamUdStatNamesDefault[statKind] : nullptr;
}

namespace {

// One row per social stat, so that kinds 0 to 2 share the same code. level turns points into a
// level, and text takes that level, not the points.
struct SocialStat {
  int32_t (*get)(int32_t);
  void (*set)(int32_t, int32_t);
  int32_t (*level)(int32_t);
  const char* (*text)(int32_t);
};
// The rows must stay in stat kind order, since statKind is used directly as the index.
const SocialStat kSocialStats[3] = {
    {datGetAcademicPoint, datSetAcademicPoint, datGetAcademicLevel, h_camp_getAcademicLevelString},
    {datGetCharmPoint, datSetCharmPoint, datGetCharmLevel, h_camp_getCharmLevelString},
    {datGetCouragePoint, datSetCouragePoint, datGetCourageLevel, h_camp_getCourageLevelString},
};

// State 0: draws the amount, decides whether anything changes and changes it; false: the task ends.
bool param_ud_start(ParamUdWork* w) {
  const EvtChild* k = key_of(w->key);
  const int32_t r = evt_calls().random_below(100);
  // Splits the draw of 0 to 99 into weights of 40, 30, 20 and 10 percent: 39 picks option 0, 40
  // picks option 1 and 90 picks option 3.
  const int32_t option = r < 40 ? 0 : r < 70 ? 1 : r < 90 ? 2 : 3;
  // The amount is a signed byte, so a body byte of 0xFE means -2. A drawn 0 ends the event before
  // anything is changed.
  w->rolled = static_cast<int8_t>(k->body[16 + option]);
  if (w->rolled == 0) return false;
  w->mode = static_cast<int8_t>(k->body[12]);
  w->statKind = static_cast<int8_t>(k->body[13]);
  w->resource = evt_body<uint16_t>(k, 20);
  const bool semblanStat = w->statKind >= 3 && w->statKind <= 7;
  // Mode 1 is refused for the Semblan stats, so only the social stats get through with it.
  if (w->mode == 1 && semblanStat) return false;
  if (w->statKind >= 0 && w->statKind < kStatKinds) w->applied = w->rolled;
  if (w->mode == 0) {
    // Mode 0 is a rise and needs a positive amount; otherwise the event ends with the flag
    // untouched.
    if (w->applied <= 0) return false;
    datSetFlag(kStatUpFlag, 1);
  }
  if (w->statKind >= 0 && w->statKind <= 2) {
    const SocialStat& s = kSocialStats[w->statKind];
    const int32_t points = s.get(kHero);
    // Both levels are worked out even outside play mode, so the level message can be shown there
    // without the points being stored.
    w->oldLevel = s.level(points);
    w->newLevel = s.level(static_cast<int16_t>(points + w->applied));
    if (play_mode(w->work)) {
      const int32_t sum = points + w->applied;
      // Stored points stop at 999: 995 plus 10 is stored as 999.
      s.set(kHero, sum < kStatPointsMax ? sum : kStatPointsMax);
    }
  } else if (semblanStat && play_mode(w->work)) {
    // Semblan stats count from 0, so kinds 3 to 7 become 0 to 4.
    datSemblanAddToNaturalStatHeroSemblan(datSemblanGetEquippedHeroSemblanSlot(), w->statKind - 3,
                                          static_cast<int8_t>(w->applied));
  }
  return true;
}

}  // namespace

// State 0 makes the change, states 2 and 3 show the amount and states 4 and 5 show a new level if
// there is one. The stat has therefore already changed by the time the first message appears.
GuestAddress evtCustomEventUpdateParamUdTask(KwlnTask* task) {
  auto* w = work_of<ParamUdWork>(task);
  switch (w->state) {
    case 0:
      if (!param_ud_start(w)) {
        w->state = 8;
        break;
      }
      request(&w->request, "event/sys/paramud.pak");
      w->state = 1;
      break;
    case 1:
      if (!open_when_loaded(w->request, w->window, "event/sys/paramud.bmd", &w->messageFile)) break;
      // The name and amount are set once the window is open and before state 2 starts the message
      // that follows.
      evtMessageWindowSetTextArg(w->window, 0, evtCustomEventStatName(w->statKind));
      evtMessageWindowSetNumberArg(w->window, 1, w->applied);
      w->state = 2;
      break;
    case 2:
      message(w->window, w->mode != 0 ? 1 : 0);
      sdkSndStartStream(0, 0, 4, 3);
      evtCustomEventCalls().set_icon(w->resource, kStatIcon);
      w->state = 3;
      break;
    case 3:
      if (done(w->window)) w->state = 4;
      break;
    case 4:
      // This test also guards the table lookups below. For kinds 3 to 7 the levels are never
      // written, so they must start out equal, or statKind would index past the three rows.
      if (w->oldLevel == w->newLevel) {
        w->state = 8;
        break;
      }
      evtMessageWindowSetTextArg(w->window, 1, kSocialStats[w->statKind].text(w->oldLevel));
      evtMessageWindowSetTextArg(w->window, 2, kSocialStats[w->statKind].text(w->newLevel));
      message(w->window, 2);
      w->state = 5;
      break;
    case 5:
      if (done(w->window)) w->state = 8;
      break;
    case 8: return kKwlnTaskEnd;
    default: break;
  }
  return frame_end(w->window);
}
QZ_HOSTFN(evtCustomEventUpdateParamUdTask, "ip");

void evtCustomEventDestroyParamUdTask(KwlnTask* task) {
  destroy_kind<ParamUdWork>(task, kParamUdBytes);
}
QZ_HOSTFN(evtCustomEventDestroyParamUdTask, "vp");

// ---- Kind 8: the message of a date ----

namespace {
// message holds the number found in state 0, where -1 means that there is nothing to show.
struct HidukeWork {
  int32_t state;
  GuestAddress work, key;
  GuestAddress request;
  uint32_t window[8];
  GuestAddress messageFile;
  int32_t message;
};
constexpr int32_t kHidukeBytes = 56;
static_assert(sizeof(HidukeWork) == kHidukeBytes);
}  // namespace

GuestAddress evtCustomEventUpdateHidukeMessageTask(KwlnTask* task) {
  auto* w = work_of<HidukeWork>(task);
  switch (w->state) {
    case 0: {
      const EvtWork* event = event_of(w->work);
      // The lookup uses the calendar's month and day together with the event's major and minor
      // numbers, so the same event can give another result on another day.
      w->message = FUN_003bda60(clndGetCurrentMonth(), clndGetCurrentDay(), evtGetMajorNo(event),
                                evtGetMinorNo(event));
      // Goes to the end state before any archive is requested, so a day without a message costs no
      // load.
      if (w->message == -1) {
        w->state = 4;
        break;
      }
      request(&w->request, "event/sys/hidumes.pak");
      w->state = 1;
      break;
    }
    case 1:
      if (open_when_loaded(w->request, w->window, "event/sys/hidumes.bmd", &w->messageFile)) w->state = 2;
      break;
    case 2:
      message(w->window, w->message);
      w->state = 3;
      break;
    case 3:
      if (done(w->window)) w->state = 4;
      break;
    case 4: return kKwlnTaskEnd;
    default: break;
  }
  return frame_end(w->window);
}
QZ_HOSTFN(evtCustomEventUpdateHidukeMessageTask, "ip");

void evtCustomEventDestroyHidukeMessageTask(KwlnTask* task) {
  destroy_kind<HidukeWork>(task, kHidukeBytes);
}
QZ_HOSTFN(evtCustomEventDestroyHidukeMessageTask, "vp");

// ---- Kind 10: the game-over choice, retry or quit ----

namespace {
constexpr int32_t kRetryFlag = 5139;
// The first mask joins two bits, 0x1000 and 0x4000, so a press of either one matches.
constexpr uint16_t kGameOverUpDown = 0x5000, kGameOverCross = 0x0040;
// The fade-in takes 32 frames, as 32 steps of 8 reach 256.
constexpr int32_t kFadeStep = 8;

// This screen draws its own texture and has no message window, so its update does not finish
// through frame_end as the other kinds here do.
struct GameOverWork {
  int32_t state;
  GuestAddress work, key;
  GuestAddress request;
  GuestAddress decode;
  GuestAddress texture;
  int32_t alpha;
  int32_t choice;
  uint8_t spare[32];
};
constexpr int32_t kGameOverBytes = 64;
static_assert(sizeof(GameOverWork) == kGameOverBytes);

// One textured rectangle: screen position and size, then the texture corners. Any negative y means
// that the row depends on the current choice.
struct Piece {
  float x, y, w, h;  // y < 0: the bar's row
  float u0, v0, u1, v1;
  int32_t colour;  // 0 white, 1 colour A (upper option), 2 colour B (lower option)
  float depth;
};
// The first three pieces form one bar: they start at x 127, 137 and 504, each where the one before
// ends, and the middle one stretches a thin strip of texture to 367. The upper option is one piece
// and the lower option two.
const Piece kPieces[] = {
    {127, -1, 10, 29, 0.4765625f, 0.4296875f, 0.515625f, 0.65625f, 0, 5},
    {137, -1, 367, 29, 0.51171875f, 0.4296875f, 0.515625f, 0.65625f, 0, 5},
    {504, -1, 10, 29, 0.5390625f, 0.4296875f, 0.578125f, 0.65625f, 0, 5},
    {215, 184, 216, 26, 0.00390625f, 0.0078125f, 0.83203125f, 0.2109375f, 1, 4},
    {184, 214, 159, 26, 0.00390625f, 0.21875f, 0.625f, 0.421875f, 2, 4},
    {341, 214, 118, 26, 0.00390625f, 0.4296875f, 0.46484375f, 0.6328125f, 2, 4},
};
}  // namespace

void FUN_0039d1c0(void* work) {
  const auto* w = static_cast<const GameOverWork*>(work);
  // Alpha first rises in state 3, after the texture has been stored, so with alpha starting at 0
  // nothing is drawn before the texture exists.
  if (w->alpha <= 0) return;
  const auto alpha = static_cast<uint8_t>(w->alpha);
  const uint8_t white[4] = {255, 255, 255, alpha}, black[4] = {0, 0, 0, alpha}, pale[4] = {182, 222, 255, alpha};
  // The bar starts one pixel above the chosen option, whose pieces are at y 184 or 214.
  const float barY = w->choice == 0 ? 183.0f : 213.0f;
  for (const Piece& p : kPieces) {
    const float position[2] = {p.x, p.y < 0 ? barY : p.y}, size[2] = {p.w, p.h};
    const float uv0[2] = {p.u0, p.v0}, uv1[2] = {p.u1, p.v1};
    // The chosen option is drawn black on the white bar and the other one pale. With choice 1,
    // colour 2 compares false with false and becomes black, while colour 1 becomes pale.
    const uint8_t* colour = p.colour == 0 ? white : (p.colour == 1) == (w->choice == 0) ? black : pale;
    evtCardEffectCalls().textured_rect(position, size, uv0, uv1, w->texture, colour, p.depth, 0.0f, 0);
  }
}
QZ_HOSTFN(FUN_0039d1c0, "vp");

// Loads and decodes the texture, fades it in, takes the choice in state 4 and fades out again. The
// flag for the choice is written at the end of the fade-out, just before the end state.
GuestAddress evtCustomEventUpdateGameOverTask(KwlnTask* task) {
  auto* w = work_of<GameOverWork>(task);
  const EvtCardEffectCalls& c = evtCardEffectCalls();
  switch (w->state) {
    case 0:
      // In play mode the screen is skipped, with the flag cleared, when func_00188660 returns
      // false. Outside play mode it is not asked.
      if (play_mode(w->work) && !func_00188660()) {
        datSetFlag(kRetryFlag, 0);
        return kKwlnTaskEnd;
      }
      request(&w->request, "event/sys/gameover.pak");
      w->state = 1;
      break;
    case 1:
      // Mend: a failed request ends the run in order (the console waited for ever).
      if (!cdvd::loaded_or_stop(request_at(w->request), evtCustomEventCalls().is_loaded(request_at(w->request)))) break;
      w->decode = c.decode("event/sys/gameover.tmx", __FILE__, __LINE__);
      w->state = 2;
      break;
    case 2: {
      // Mend: a decode the worker refused (no request) is not polled: the screen ends with the
      // flag cleared rather than waiting for ever.
      if (!w->decode) {
        datSetFlag(kRetryFlag, 0);
        w->state = 8;
        break;
      }
      int32_t status = 0;
      const GuestAddress texture = c.take_decode(w->decode, &status);
      // Any status other than 1 leaves the state as it is, so the decode is polled again on the
      // next frame.
      if (status != 1) break;
      w->decode = 0;
      // From here the work owns the texture, and the destroy function gives it back.
      w->texture = texture;
      w->alpha = 0;
      w->state = 3;
      break;
    }
    case 3:
      w->alpha += kFadeStep;
      if (w->alpha >= 256) {
        // Drawing narrows alpha to 8 bits, so 256 would wrap to 0 and blank the screen for a
        // frame; 255 keeps it fully opaque.
        w->alpha = 255;
        w->state = 4;
      }
      break;
    case 4: {
      const auto* pad = qz_guest_ptr<HPadRecord>(kwln::kPads);
      // With two options, up and down do the same thing and the choice wraps. If a direction and
      // the confirm button arrive in the same frame, the direction wins and the confirm is
      // dropped.
      if (pad->pressed & kGameOverUpDown) w->choice = w->choice == 0 ? 1 : 0;
      else if (pad->pressed & kGameOverCross) w->state = 5;
      break;
    }
    case 5:
      // Counts down from 255 in steps of 8 to 7, where the next call ends the fade. Stopping at 8
      // or less keeps alpha from going negative.
      if (w->alpha > kFadeStep) {
        w->alpha -= kFadeStep;
        break;
      }
      w->alpha = 0;
      // The lower option, choice 1, sets the flag and the upper one clears it.
      datSetFlag(kRetryFlag, w->choice == 1 ? 1 : 0);
      w->state = 8;
      break;
    case 8: return kKwlnTaskEnd;
    default: break;
  }
  FUN_0039d1c0(w);
  return 0;
}
QZ_HOSTFN(evtCustomEventUpdateGameOverTask, "ip");

void evtCustomEventDestroyGameOverTask(KwlnTask* task) {
  auto* w = work_of<GameOverWork>(task);
  // Passes null for the window because this work has none.
  release(w->request, nullptr);
  if (w->texture) evtCardEffectCalls().texture_destroy(qz_g2h(w->texture));
  evtFreePooled(w, kEvtPoolCustom, kGameOverBytes);
}
QZ_HOSTFN(evtCustomEventDestroyGameOverTask, "vp");

// ---- Kind 11: the hero holds a Semblan of the link's arcana ----

namespace {
// Here link comes before request, unlike in the works above, so the window starts four bytes
// later.
struct HaveSbnuWork {
  int32_t state;
  GuestAddress work, key;
  int32_t link;
  GuestAddress request;
  uint32_t window[8];
  int32_t semblan;
};
constexpr int32_t kHaveSbnuBytes = 56;
static_assert(sizeof(HaveSbnuWork) == kHaveSbnuBytes);

// The active social link; an invalid one is reported.
int32_t active_link() {
  const int32_t link = datGetActiveSocialLink();
  if (!datIsSocialLinkIdValid(link)) Q_Assert(kSource, kNoLine);
  return link;
}
}  // namespace

GuestAddress evtCustomEventUpdateHaveSbnuTask(KwlnTask* task) {
  auto* w = work_of<HaveSbnuWork>(task);
  switch (w->state) {
    case 0:
      if (play_mode(w->work)) {
        w->link = active_link();
        // Also fills in the Semblan that state 2 names. When none is found, the task ends on the
        // next call without loading anything.
        if (!datFindHeroSemblanForSocialLink(w->link, &w->semblan)) {
          w->state = 4;
          break;
        }
      } else {
        // Outside play mode fixed values are used, so the message can be shown without an active
        // link or a held Semblan.
        w->link = 0;
        w->semblan = 1;
      }
      request(&w->request, "event/sys/havesbnu.pak");
      w->state = 1;
      break;
    case 1:
      if (open_when_loaded(w->request, w->window, "event/sys/havesbnu.bmd")) w->state = 2;
      break;
    case 2:
      evtMessageWindowSetLinkArcanaNameArg(w->window, 0, w->link);
      // The row itself is handed over as the text, so this relies on the name standing at the
      // start of the row.
      evtMessageWindowSetTextArg(w->window, 1, datSemblanGetRow(w->semblan));
      message(w->window, 0);
      w->state = 3;
      break;
    case 3:
      if (done(w->window)) w->state = 4;
      break;
    case 4: return kKwlnTaskEnd;
    default: break;
  }
  return frame_end(w->window);
}
QZ_HOSTFN(evtCustomEventUpdateHaveSbnuTask, "ip");

void evtCustomEventDestroyHaveSbnuTask(KwlnTask* task) {
  destroy_kind<HaveSbnuWork>(task, kHaveSbnuBytes);
}
QZ_HOSTFN(evtCustomEventDestroyHaveSbnuTask, "vp");

// ---- Kind 12: a link event is waiting ----

namespace {
struct LvupMesWork {
  int32_t state;
  GuestAddress work, key;
  int32_t link;
  GuestAddress request;
  uint32_t window[8];
};
constexpr int32_t kLvupMesBytes = 52;
static_assert(sizeof(LvupMesWork) == kLvupMesBytes);
constexpr int32_t kStandAloneLink = 6;

// Makes link 6 the active one for runs outside play mode. It must come before
// datGetActiveSocialLink is read, and it replaces whatever link was active.
void stand_alone_link() {
  datSetActiveSocialLink(kStandAloneLink);
  func_0016dfb0(kStandAloneLink);
}
}  // namespace

GuestAddress evtCustomEventUpdateLvupMesHaveSbnuTask(KwlnTask* task) {
  auto* w = work_of<LvupMesWork>(task);
  switch (w->state) {
    case 0:
      if (!play_mode(w->work)) {
        stand_alone_link();
        // Has to run before the FUN_00172660 test below, which decides whether the message is
        // shown at all.
        FUN_001723a0(kStandAloneLink, 2, 1);
      }
      w->link = datGetActiveSocialLink();
      // Ends the task directly from state 0, before there is an archive request to wait for.
      if (!FUN_00172660(w->link)) return kKwlnTaskEnd;
      request(&w->request, "event/sys/lvup.pak");
      w->state = 1;
      break;
    case 1:
      if (open_when_loaded(w->request, w->window, "event/sys/lvup.bmd")) w->state = 2;
      break;
    case 2:
      message(w->window, 0);
      w->state = 3;
      break;
    case 3:
      if (done(w->window)) w->state = 4;
      break;
    case 4: return kKwlnTaskEnd;
    default: break;
  }
  return frame_end(w->window);
}
QZ_HOSTFN(evtCustomEventUpdateLvupMesHaveSbnuTask, "ip");

void evtCustomEventDestroyLvupMesHaveSbnuTask(KwlnTask* task) {
  destroy_kind<LvupMesWork>(task, kLvupMesBytes);
}
QZ_HOSTFN(evtCustomEventDestroyLvupMesHaveSbnuTask, "vp");

// ---- Kind 13: the voice of the Semblans ----

namespace {
// semblanCount and semblanIndex track the position in the list, which the shared step walks
// through in states 2 and 3. assistOpen records that the help messages were opened and need
// closing.
struct SbnukoeWork {
  int32_t state;
  GuestAddress work, key;
  int32_t link;
  GuestAddress request;
  uint32_t window[8];
  int32_t semblanCount, semblanIndex;
  GuestAddress semblans;  // 16-bit Semblan ids
  int32_t assistOpen;
};
constexpr int32_t kSbnukoeBytes = 68;
static_assert(sizeof(SbnukoeWork) == kSbnukoeBytes);
}  // namespace

GuestAddress evtCustomEventUpdateSbnukoeTask(KwlnTask* task) {
  auto* w = work_of<SbnukoeWork>(task);
  const EvtCustomCalls& c = evtCustomEventCalls();
  switch (w->state) {
    case 0:
      if (!play_mode(w->work)) stand_alone_link();
      w->link = datGetActiveSocialLink();
      w->semblanIndex = 0;
      // The count is cleared before its address is passed on, so it is 0 if the call leaves it
      // alone.
      w->semblanCount = 0;
      w->semblans = FUN_003bee80(w->link, &w->semblanCount);
      if (!w->semblans || w->semblanCount <= 0) return kKwlnTaskEnd;  // Mend: no list is no Semblan
      request(&w->request, "event/sys/sbnukoe.pak");
      w->state = 1;
      break;
    case 1: {
      if (!open_when_loaded(w->request, w->window, "event/sys/sbnukoe.bmd")) break;
      uint32_t size = 0;
      // The help file is looked up only once the archive has loaded. If it is not found, address 0
      // is passed on and assistOpen is still set.
      void* assist = c.find("event/sys/tuto.bmd", &size);
      c.assist_open(assist ? qz_h2g(assist) : 0);
      w->assistOpen = 1;
      w->state = 2;
      break;
    }
    case 2:
    case 3:
      // The step gets the addresses of state and index and moves both itself. 2 is the state where
      // the walk starts and 4 the one that follows the last Semblan, so renumbering these cases
      // means changing the arguments too.
      evtCustomEventSemblanStep(&w->state, 2, 4, &w->semblanIndex, w->semblanCount, w->semblans, true);
      break;
    case 4:
      // Level 10 selects the finished text and any other level the one that promises more. It
      // fills argument 5, which must be set before message 0 is started.
      evtMessageWindowSetTextArg(w->window, 5, datGetSocialLinkLevel(w->link) == 10 ? sSemblanVoiceFinished
                                                                                     : sSemblanVoiceMore);
      message(w->window, 0);
      w->state = 5;
      break;
    case 5:
      if (done(w->window)) w->state = 6;
      break;
    case 6: return kKwlnTaskEnd;
    default: break;
  }
  return frame_end(w->window);
}
QZ_HOSTFN(evtCustomEventUpdateSbnukoeTask, "ip");

// Does not use destroy_kind because the help messages have to be closed as well. That happens only
// if state 1 opened them, and the block holding the flag is freed last.
void evtCustomEventDestroySbnukoeTask(KwlnTask* task) {
  auto* w = work_of<SbnukoeWork>(task);
  release(w->request, w->window);
  if (w->assistOpen) evtCustomEventCalls().assist_destroy();
  evtFreePooled(w, kEvtPoolCustom, kSbnukoeBytes);
}
QZ_HOSTFN(evtCustomEventDestroySbnukoeTask, "vp");
