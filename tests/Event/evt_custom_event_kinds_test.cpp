// The custom events other than the phone call and the broken promise, each started from a key of
// an event's custom-event node and run through the kernel's task pass to its end, over the data
// store's own state: what each one changes (stats, flags, items, the social-link state, the jump
// of the event) and which messages it shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fresh_process.h"
#include "Event/evt_card_effect.h"
#include "Kernel/h_pad.h"
#include "Event/evt_custom_event_steps.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/dat_record.h"
#include "Scene/mt_scene_func.h"
#include "custom_event_fixture.h"

namespace {

using namespace custom_event_test;

constexpr GuestAddress kSemblanRows = 0x1D80000;  // 256 rows of 14 bytes
constexpr GuestAddress kModelStream = 0x1D90000;
// One row of 4 bytes per social link: a signed type in byte 0 and a 16-bit resource number at byte
// 2. It is the live table that the events read, so SetUp and TearDown both zero it.
constexpr GuestAddress kLinkTypes = kComuLinkTypeTable;

// The calls the events use to bring a person into the scene. The model loads at once, the second
// call answers 1 every time, and the third makes a real resource in the scene's manager, so a test
// can look it up by id and see it go away again. The id is (3 << 10) | index, or 0 if the manager
// makes none.
const EvtCustomNpcCalls kNpcCalls = {
    [](uint16_t type, int16_t id) {
      note("load model " + std::to_string(type) + " " + std::to_string(id));
      return kModelStream;
    },
    [](GuestAddress) { return int32_t{1}; },
    [](uint32_t index, void*) {
      note("npc " + std::to_string(index));
      SceneRes* r = resrcMngCreateRes(qz_guest_ptr<ResrcManager>(qz_guest_ptr<SceneInfo>(event_test::kSceneRecord)->manager),
                                      (3u << 10) | index);
      return r ? uint32_t{r->resID} : 0u;
    },
};

// Shared ground for the tests by kind: a scene with a resource manager, the calls above, and
// cleared link, Semblan and candidate tables. These live in guest memory and in the game data,
// which outlast a test, so whatever a test plants has to be put back in TearDown.
class Kinds : public CustomEvent {
 protected:
  void SetUp() override {
    CustomEvent::SetUp();
    with_resource_manager();
    evtCustomEventUseNpcCalls(&kNpcCalls);
    std::memset(qz_g2h(kLinkTypes), 0, 4 * kDatSocialLinks);
    qz_guest_write32(kScrComuSemblanRowsWord, 0);
    // Saved because the Semblan tests equip another stock slot in the shared game data.
    saved_equipped_ = datGameData().equippedStockSlot;
  }
  void TearDown() override {
    // The calls are taken out before the base fixture is torn down, the reverse of the order in
    // SetUp.
    evtCustomEventUseNpcCalls(nullptr);
    std::memset(qz_g2h(kLinkTypes), 0, 4 * kDatSocialLinks);
    qz_guest_write32(kScrComuSemblanRowsWord, 0);
    std::memset(qz_g2h(kComuSasoiCandidates), 0, sizeof(ComuSasoiCandidates));
    datGameData().equippedStockSlot = saved_equipped_;
    CustomEvent::TearDown();
  }
  // Runs the task pass, stepping the scene's resources as the scene task does; the frames run.
  static int run_scene(KwlnTask* t, int limit = 3000) {
    // The result equals the limit when the task is still alive, so callers check that it is below
    // 3000 before they trust the rest of the run.
    int frames = 0;
    for (; frames < limit && kwlnTaskExists(t); ++frames) {
      lg().frame = frames;
      kwlnTaskMain();
      // The task pass alone does not step the resources made through the npc call. Without this
      // loop a person walking in would make no progress and the event would wait until the limit.
      for (SceneRes* r = MT_Scene_GetResListHead(kResModelNpc); r; r = scene_res_at(r->next)) MT_Scene_UpdateRes(r);
    }
    return frames;
  }
  // A straight path of two segments along z on the key.
  static void straight_path(EvtChild* k) {
    EvtPathBlock* p = evtChildEnsurePathBlock(k);
    p->type = 0;
    p->segments = 2;
    // Two segments take seven points, with z running 0, 20, 40 up to 120.
    for (int i = 0; i <= 6; ++i) p->points[i][2] = 20.0f * static_cast<float>(i);
  }
  static void link_type(int32_t link, int8_t type, uint16_t resource) {
    // Byte 1 stays as SetUp cleared it. The resource goes in by memcpy since the row is addressed
    // as plain bytes.
    auto* row = qz_guest_ptr<uint8_t>(kLinkTypes + 4 * static_cast<uint32_t>(link));
    row[0] = static_cast<uint8_t>(type);
    std::memcpy(row + 2, &resource, 2);
  }
  int16_t saved_equipped_ = 0;
};

// ---- Kind 2: a stat rises or falls ----

TEST_F(Kinds, AStatChangeDrawsItsAmountAndChangesTheHerosPointsOnlyInPlay) {
  struct Case {
    const char* what;
    // The four options share out the draws in order: 0-39 picks the first amount, 40-69 the
    // second, 70-89 the third and 90-99 the fourth. The cases sit on these edges: 39 gives 3, 40
    // gives 0, 70 and 89 give 5, and 90 gives -56.
    int32_t draw;  // the random draw below 100
    int8_t mode, stat;
    uint32_t flags;
    int32_t before;
    // The sum is capped at 999, so 998 + 3 ends at 999 and not 1001. A fall adds the signed amount
    // without turning its sign: 100 + (-56) = 44, while 10 + 3 in mode 2 still rises to 13.
    int32_t after;  // the points afterwards
    std::vector<std::string> requests;
    // Whether flag 2443 is set after the run. It goes with the message of a rise and not with the
    // points: the stand-alone case leaves the points at 10 and still expects the flag.
    bool upFlag;
  };
  // The amounts of the four options: 40 % 3, 30 % 0, 20 % 5, 10 % 200 (a signed byte: -56).
  const Case cases[] = {
      {"up by the 40 per cent amount", 39, 0, 0, kEvtPlayMode, 10, 13, {"0"}, true},
      {"the 30 per cent amount is 0", 40, 0, 0, kEvtPlayMode, 10, 10, {}, false},
      {"a draw of 70 picks the 20 per cent amount", 70, 0, 1, kEvtPlayMode, 10, 15, {"0"}, true},
      {"up by the 20 per cent amount", 89, 0, 1, kEvtPlayMode, 10, 15, {"0"}, true},
      {"clamped at 999", 0, 0, 2, kEvtPlayMode, 998, 999, {"0"}, true},
      {"mode 0 with a negative amount ends", 90, 0, 0, kEvtPlayMode, 10, 10, {}, false},
      {"down adds the amount as given", 90, 1, 0, kEvtPlayMode, 100, 44, {"1"}, false},
      {"stand-alone changes nothing", 39, 0, 0, 0, 10, 10, {"0"}, true},
      {"mode 2 speaks as mode 1", 39, 2, 1, kEvtPlayMode, 10, 13, {"1"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    // Only the stat under test gets the starting points; the other two are zeroed so that nothing
    // carries over from the case before.
    datSetAcademicPoint(1, c.stat == 0 ? c.before : 0);
    datSetCharmPoint(1, c.stat == 1 ? c.before : 0);
    datSetCouragePoint(1, c.stat == 2 ? c.before : 0);
    event_test::seen().draws = {c.draw};
    KwlnTask* t = start_from_key(0, 2, c.flags, [&](EvtChild* k) {
      // Layout of the key's body for this kind: mode at 12, stat at 13, four signed amounts at
      // 16-19 and the 16-bit resource at 20. The resource 0x405 is the 1029 seen in the icon line
      // below.
      k->body[12] = static_cast<uint8_t>(c.mode);
      k->body[13] = static_cast<uint8_t>(c.stat);
      const uint8_t amounts[4] = {3, 0, 5, 200};
      std::memcpy(k->body + 16, amounts, 4);
      const uint16_t resource = 0x405;
      std::memcpy(k->body + 20, &resource, 2);
    });
    ASSERT_NE(t, nullptr);
    ASSERT_LT(run(t), 100);
    // The order follows the stat numbers, so the case's stat can index the array directly.
    const int32_t points[3] = {datGetAcademicPoint(1), datGetCharmPoint(1), datGetCouragePoint(1)};
    EXPECT_EQ(points[c.stat], c.after);
    std::vector<std::string> shown = requests();
    // Whether a few points cross a level depends on the store's own thresholds, which these cases
    // do not fix. The extra message is therefore dropped here, and only when it comes last.
    if (!shown.empty() && shown.back() == "2") shown.pop_back();  // the level message, checked below
    EXPECT_EQ(shown, c.requests);
    EXPECT_EQ(datGetFlag(2443) != 0, c.upFlag);
    // The pool counter is back at 0, so the event has returned its work whichever way it ended,
    // early ends included.
    EXPECT_EQ(gEvtPoolBytes[kEvtPoolCustom], 0);
    if (!c.requests.empty()) {
      ASSERT_FALSE(lg().lines.empty());
      EXPECT_EQ(lg().lines.front(), "request event/sys/paramud.pak 1");
      EXPECT_NE(std::find(lg().lines.begin(), lg().lines.end(), "icon 1029 7"), lg().lines.end());
    }
  }
  // The points live in the data store and would otherwise be seen by the tests that follow.
  datSetAcademicPoint(1, 0);
  datSetCharmPoint(1, 0);
  datSetCouragePoint(1, 0);
}

TEST_F(Kinds, AStatChangeNamesTheOldAndNewLevelOnlyWhenTheLevelChanges) {
  // One start at the bottom and one just below the cap, where the rise has almost no room left.
  for (const int32_t before : {0, 998}) {
    SCOPED_TRACE(before);
    reset();
    datSetCouragePoint(1, before);
    const int32_t amount = 120;
    event_test::seen().draws = {0};
    KwlnTask* t = start_from_key(0, 2, kEvtPlayMode, [&](EvtChild* k) {
      // A draw of 0 picks the first amount, so only byte 16 has to be filled. 120 still fits a
      // signed byte, whose largest value is 127.
      k->body[13] = 2;
      k->body[16] = static_cast<uint8_t>(amount);
    });
    run(t);
    // The expectation comes from the store's own level function, so the test holds whatever the
    // thresholds are. For the second start the sum passed in is 998 + 120 = 1118, above the cap of
    // 999 that the points themselves are held to.
    const bool changed = datGetCourageLevel(before) != datGetCourageLevel(static_cast<int16_t>(before + amount));
    const std::vector<std::string> r = requests();
    const std::vector<std::string> expected = changed ? std::vector<std::string>{"0", "2"} : std::vector<std::string>{"0"};
    EXPECT_EQ(r, expected);
    EXPECT_NE(std::find(lg().lines.begin(), lg().lines.end(), "$0 Courage"), lg().lines.end());
    // The message names the amount drawn, not the gain: from 998 it still says 120 although the
    // points can rise by only 1.
    EXPECT_NE(std::find(lg().lines.begin(), lg().lines.end(), "#1 120"), lg().lines.end());
  }
  datSetCouragePoint(1, 0);
}

TEST_F(Kinds, ASemblanStatRisesOnTheEquippedSemblanAndNeverFalls) {
  // A reference into the live stock, so the whole entry is copied first and written back at the
  // end of the test.
  DatSemblan& s = datGameData().stock[2];
  const DatSemblan saved = s;
  s.flags = 1;
  s.id = 5;
  std::memset(s.natural, 10, sizeof s.natural);
  datGameData().equippedStockSlot = 2;
  // The order matters: mode 0 raises the stat from 10 to 14, and the value is not set back in
  // between, so mode 1 has to leave that same 14 alone.
  for (const int8_t mode : {0, 1}) {
    reset();
    event_test::seen().draws = {0};
    KwlnTask* t = start_from_key(0, 2, kEvtPlayMode, [&](EvtChild* k) {
      k->body[12] = static_cast<uint8_t>(mode);
      // Stats 0-2 are the hero's and the Semblan's begin at 3, so stat 4 lands in natural[4 - 3].
      k->body[13] = 4;  // the Semblan's second stat
      k->body[16] = 4;
    });
    run(t);
    EXPECT_EQ(s.natural[1], 14) << int(mode);  // the fall (mode 1) ends before any change
    EXPECT_EQ(requests(), mode == 0 ? std::vector<std::string>{"0"} : std::vector<std::string>{});
  }
  s = saved;
}

TEST(CustomEventStatNames, TheTableIsADefaultToldOnceOnItsFirstUse) {
  // The notice is printed only on the first use of the table. In a process where another test had
  // already asked for a name, the captured output would be empty.
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        const std::string err = output_of(2, [] {
          // Valid stats are 0 to 7; the number on either side of that range gives a null pointer.
          // Four lookups are made, yet the text compared below holds the notice once.
          CHILD_CHECK(std::string(evtCustomEventStatName(0)) == "Academics");
          CHILD_CHECK(std::string(evtCustomEventStatName(7)) == "Luck");
          CHILD_CHECK(evtCustomEventStatName(8) == nullptr);
          CHILD_CHECK(evtCustomEventStatName(-1) == nullptr);
        });
        CHILD_CHECK(err ==
                    "jqpc: custom event stat name table: its place in the executable's data is not known; using "
                    "\"Academics\", \"Charm\", \"Courage\", \"Strength\", \"Magic\", \"Endurance\", \"Agility\", "
                    "\"Luck\"\n");
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// ---- Kind 1: the invitation to a place ----

TEST_F(Kinds, AnInvitationToAPlaceStoresTheAnswerInThePendingEvent) {
  struct Case {
    const char* what;
    uint32_t flags;
    bool pending;
    int32_t row;
    std::vector<std::string> requests;
    // 1 after an accepted invitation and 0 after a declined one. Stand-alone, the event needs no
    // pending record and still stores the answer, and it opens with message 0 where play opens
    // with message 1.
    int32_t mode;  // the pending-event mode word afterwards
  };
  // The active link is 3: its replies are 2 x 3 + 5 and 2 x 3 + 6.
  const Case cases[] = {
      {"accepted", kEvtPlayMode, true, 0, {"1", "2/3", "11"}, 1},
      {"declined", kEvtPlayMode, true, 1, {"1", "2/3", "12"}, 0},
      {"nothing pending", kEvtPlayMode, false, 0, {}, 0},
      {"stand-alone", 0, false, 0, {"0", "2/3", "11"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    datSetActiveSocialLink(3);
    if (c.pending) {
      // Byte 0 of the 56-byte record is the link, the same 3 that was made active above.
      uint8_t record[56] = {3};
      record[36] = 7;  // the place
      FUN_001728d0(record);
    }
    // The row the message window will answer with: 0 accepts and 1 declines.
    lg().rows = {c.row};
    KwlnTask* t = start_from_key(0, 1, c.flags);
    ASSERT_LT(run(t), 100);
    EXPECT_EQ(requests(), c.requests);
    EXPECT_EQ(FUN_00172a30(), c.mode);
    // With nothing pending the event ends before it opens a window, so there are no lines left to
    // check.
    if (c.requests.empty()) continue;
    const bool named = std::find(lg().lines.begin(), lg().lines.end(), "$0 place") != lg().lines.end();
    EXPECT_TRUE(named);
    ASSERT_FALSE(lg().lines.empty());
    EXPECT_EQ(lg().lines.back(), "window destroy");
  }
}

// ---- Kind 0: the daytime invitations ----

TEST_F(Kinds, DaytimeInvitationsWalkEachCandidateInAndMarkItsLink) {
  // Link 9 comes in person (type 2, model 77) and accepts; link 4 calls out (type 1) and declines.
  link_type(9, 2, 77);
  link_type(4, 1, 0);
  // Builds one 12-byte reply row: the link in byte 0, then four 16-bit message numbers from byte 4
  // on, for the opening, the question, the yes and the no.
  auto reply = [](uint8_t link, uint16_t first, uint16_t choice, uint16_t yes, uint16_t no) {
    std::vector<uint8_t> r(12, 0);
    r[0] = link, r[1] = 1, r[2] = 10;
    std::memcpy(&r[4], &first, 2), std::memcpy(&r[6], &choice, 2), std::memcpy(&r[8], &yes, 2),
        std::memcpy(&r[10], &no, 2);
    return r;
  };
  callers({}, {{131, comu_file::rows({reply(9, 30, 31, 32, 33), reply(4, 40, 41, 42, 43)})}});
  block()[dat_comu::kRank + 9] = 2;
  block()[dat_comu::kRank + 4] = 1;
  // All thirty flags are set beforehand so that the check after the run can tell clearing from
  // never having been touched. Only 2480 + link may be set at the end, here 2489 and 2484.
  for (int32_t f = 2480; f <= 2509; ++f) datSetFlag(f, 1);  // cleared before any candidate
  auto* list = qz_guest_ptr<ComuSasoiCandidates>(kComuSasoiCandidates);
  std::memset(list, 0, sizeof *list);
  // The candidates are taken in slot order, which is why link 9's messages come before link 4's in
  // the expected requests.
  list->count = 2;
  list->slots[0].link = 9;
  list->slots[0].scenes[0].place = 5;
  list->slots[1].link = 4;
  list->slots[1].scenes[0].place = 200;  // beyond the places: no name
  // One answer per candidate, used in order: row 0 leads link 9 to message 32, row 1 leads link 4
  // to message 43.
  lg().rows = {0, 1};
  KwlnTask* t = start_from_key(0x401, 0, kEvtPlayMode, straight_path);
  ASSERT_NE(t, nullptr);
  testing::internal::CaptureStdout();
  // Needs run_scene and not run, because link 9 comes in as a scene resource that has to be
  // stepped.
  const int frames = run_scene(t);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_LT(frames, 3000);
  EXPECT_EQ(requests(), (std::vector<std::string>{"30/31", "32", "40/41", "43"}));
  for (int32_t f = 2480; f <= 2509; ++f) EXPECT_EQ(datGetFlag(f), f == 2489 || f == 2484 ? 1 : 0) << f;
  // Both links are marked, the one that accepted and the one that declined: having asked is what
  // counts.
  EXPECT_EQ(datGetFlag(2448 + 9), 1);
  EXPECT_EQ(datGetFlag(2448 + 4), 1);
  EXPECT_NE(out.find("fusime kyori = "), std::string::npos) << out;
  EXPECT_NE(out.find("fusime over\n"), std::string::npos) << out;
  EXPECT_EQ(MT_Scene_GetRes((3u << 10) | 905), nullptr);  // the npc has gone again
  size_t named = 0;
  for (const std::string& s : lg().lines) named += s == "$0 place";
  // Just one of the two places is named: place 5 has a name, and place 200 must be passed over
  // without one.
  EXPECT_EQ(named, 1u);
  EXPECT_NE(std::find(lg().lines.begin(), lg().lines.end(), "load model 5 77"), lg().lines.end());
  // The icon's resource 1025 is the 0x401 given to start_from_key.
  EXPECT_NE(std::find(lg().lines.begin(), lg().lines.end(), "icon 1025 17"), lg().lines.end());  // link 4
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolCustom], 0);
}

// ---- Kind 5: partners confront the hero ----

TEST_F(Kinds, PartnersWhoFoundOutConfrontTheHeroAndOnlyTheLostOnesAreMarked) {
  callers({});
  // Stand-alone: partners 6, 7 and 11. Partner 7's reply to row 1 (message 20 x 7 - 113 + 4 + r)
  // tells that the partner is lost.
  lg().rows = {0, 1, 0};
  // Ties message 20 x 7 - 113 + 4 + 0 = 31 to flag 2584, so the flag goes on along with that reply
  // and the event learns from it that partner 7 is lost.
  lg().flagOn = {{20 * 7 - 113 + 4 + 0, 2584}};
  KwlnTask* t = start_from_key(0x402, 5, 0, straight_path);
  ASSERT_NE(t, nullptr);
  testing::internal::CaptureStdout();
  int frames = 0;
  KwlnTask* ended = nullptr;
  // The same loop as run_scene, written out because the card effect has to be ended from inside
  // it.
  for (; frames < 3000 && kwlnTaskExists(t); ++frames) {
    lg().frame = frames;
    kwlnTaskMain();
    for (SceneRes* r = MT_Scene_GetResListHead(kResModelNpc); r; r = scene_res_at(r->next)) MT_Scene_UpdateRes(r);
    // The arcana card effect has its own tests: here it only has to end.
    KwlnTask* card = kwlnTaskGetTaskByName("Card Effect");
    // The last card ended is remembered, so a card that can still be found by name on a later
    // frame is neither noted nor destroyed twice.
    if (card && card != ended) {
      ended = card;
      note("card effect");
      // The update is cleared before the destroy so that the card's own step cannot run again
      // while the task is being taken away.
      card->update = 0;
      kwlnTaskDestroyWithHierarchy(card);
    }
  }
  testing::internal::GetCapturedStdout();
  ASSERT_LT(frames, 3000);
  // For partner n the opening is 20n - 117, the question 20n - 114 and the reply 20n - 113 + 4 x
  // row. Partner 6 answering row 0 gives 3, 6 and 7; partner 7 answering row 1 gives 23, 26 and
  // 31; partner 11 answering row 0 gives 103, 106 and 107.
  EXPECT_EQ(requests(), (std::vector<std::string>{"3", "0/6", "7",     // partner 6
                                                  "23", "0/26", "31",  // partner 7, lost
                                                  "103", "0/106", "107"}));
  for (const int32_t link : {6, 7, 11}) {
    EXPECT_EQ(FUN_001717c0(link), link == 7 ? 1 : 0) << link;
    EXPECT_EQ(datGetSocialLinkLevel(link), 1) << link;  // formed for the stand-alone run
  }
  // The effect plays for the lost partner alone, not once for each of the three.
  EXPECT_EQ(std::count(lg().lines.begin(), lg().lines.end(), "card effect"), 1);
  EXPECT_NE(std::find(lg().lines.begin(), lg().lines.end(), "#0 15"), lg().lines.end());  // day 40: 15 May
  EXPECT_EQ(MT_Scene_GetRes((3u << 10) | 906), nullptr);
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolCustom], 0);
}

TEST_F(Kinds, WithoutPartnersTheConfrontationEndsShowingNothing) {
  callers({});
  // The play flag makes the event look for real partners. Stand-alone it would bring in its three
  // fixed ones and never reach this early end.
  KwlnTask* t = start_from_key(0x402, 5, kEvtPlayMode);
  EXPECT_LT(run(t), 5);
  EXPECT_TRUE(lg().lines.empty());
}

// ---- Kind 7: the hero gives a present ----

class Presents : public Kinds {
 protected:
  static constexpr uint16_t kGift0 = 4200;  // gift entry e is item 4200 + e
  static constexpr GuestAddress kCounts = 0x1DB0000;  // the hero's 300 item counts
  void SetUp() override {
    Kinds::SetUp();
    // The hero's counts are a pointer in the game data. It is turned to a cleared array for the
    // test, so gifts can be added and taken without touching the real items, and TearDown has to
    // turn it back.
    saved_counts_ = datGameData().heroCounts;
    std::memset(qz_g2h(kCounts), 0, 600);
    datGameData().heroCounts = kCounts;
    std::vector<std::vector<uint8_t>> values(kDatSocialLinks, std::vector<uint8_t>(16, 0));
    // Only link 8 has likings, 10 for each entry: entry 0 is liked 0 and entry 15 is liked 150.
    for (int e = 0; e < 16; ++e) values[8][e] = static_cast<uint8_t>(10 * e);
    std::string items;
    for (int e = 0; e < 16; ++e) items += comu_file::u16(static_cast<uint16_t>(kGift0 + e));
    // The thresholds are inclusive: a liking up to 20 is reaction 1, up to 50 reaction 2, and
    // above that reaction 3. The string is built with an explicit length because it holds zero
    // bytes, at which a plain literal would be cut off.
    callers({}, {{116, comu_file::rows(values)}, {132, items}, {134, std::string("\x14\x32\0\0", 4)}});  // t0 20, t1 50
    datSetActiveSocialLink(8);
  }
  void TearDown() override {
    datGameData().heroCounts = saved_counts_;
    Kinds::TearDown();
  }
  GuestAddress saved_counts_ = 0;
  KwlnTask* give(uint8_t christmas = 0) {
    return start_from_key(0, 7, kEvtPlayMode, [&](EvtChild* k) {
      // The first jump is for an event that ends without a present; the other three belong to
      // reactions 1, 2 and 3. They are 16-bit frames at bytes 12-19 of the body.
      const int16_t jumps[4] = {100, 110, 120, 130};
      std::memcpy(k->body + 12, jumps, 8);
      const uint16_t resource = 0x406, motion = 9, then = 2;
      std::memcpy(k->body + 20, &resource, 2);
      std::memcpy(k->body + 22, &motion, 2);
      std::memcpy(k->body + 24, &then, 2);
      k->body[28] = christmas;
    });
  }
};

TEST_F(Presents, TheGiftsLikingPicksTheReactionItsMessageAndTheEventsJump) {
  struct Case {
    int32_t gift;  // entry 0-15 (liking 10 x entry)
    uint8_t christmas;
    int32_t reaction;
  };
  // Entries 2 and 5 have likings 20 and 50, exactly on the two thresholds, and entry 6 with 60 is
  // the first one past them. The fourth case repeats entry 2 with the Christmas byte set, which
  // changes the message and not the reaction.
  for (const Case c : {Case{2, 0, 1}, Case{5, 0, 2}, Case{6, 0, 3}, Case{2, 1, 1}, Case{12, 0, 3}}) {
    SCOPED_TRACE(c.gift);
    reset();
    datSetActiveSocialLink(8);
    const int32_t group = c.gift / 4;
    // The hero owns the group's slot 0 too, so the chosen gift is row 1 when it is not slot 0.
    FUN_0017af20(kGift0 + 4 * group);
    if (c.gift % 4 != 0) FUN_0017af20(kGift0 + c.gift);
    const int32_t row = c.gift % 4 == 0 ? 0 : 1;
    // Three questions are answered in turn: whether to give something, which group of four, and
    // which row of the list. Entry 6 is group 1, row 1, since the list holds only owned gifts.
    lg().rows = {0, group, row};
    KwlnTask* t = give(c.christmas);
    ASSERT_LT(run(t), 100);
    // For link 8, entry 5 on an ordinary day gives 24 + 6 + 2 = 32, and entry 2 at Christmas gives
    // 24 + 96 + 1 = 121.
    const int32_t said = 3 * 8 + (c.christmas ? 96 : 6) + c.reaction;
    EXPECT_EQ(requests(), (std::vector<std::string>{"0/1", "2/3", "5/6", std::to_string(said)}));
    EXPECT_EQ(FUN_0017ae50(kGift0 + c.gift), 0);  // given away
    EXPECT_EQ(work_->seekPending, 1);
    // The jump is 100 + 10 x reaction, that is 110, 120 or 130 from the key's list.
    EXPECT_EQ(work_->seekFrame, 100 + 10 * c.reaction);
    EXPECT_NE(std::find(lg().lines.begin(), lg().lines.end(), "motion 1030 9"), lg().lines.end());
    EXPECT_NE(std::find(lg().lines.begin(), lg().lines.end(), "then 1030 2 loop"), lg().lines.end());
    // The counts are cleared in SetUp only, so the gifts left over, such as the group's slot 0,
    // are taken away before the next case builds its own list.
    for (int e = 0; e < 16; ++e)
      while (FUN_0017ae50(kGift0 + e)) FUN_0017b070(kGift0 + e);
  }
}

TEST_F(Presents, TheListHidesTheRowsWithoutAGiftAndCancellingGoesBackToTheGroups) {
  for (int e = 4; e < 8; ++e) FUN_0017af20(kGift0 + e);  // all four gifts of group 1
  FUN_0017af20(kGift0 + 8);                              // one of group 2
  // Group 3 (none owned), group 2 then cancel, group 1 and its fourth gift.
  lg().rows = {0, 3, 2, 4, 1, 3};
  KwlnTask* t = give();
  ASSERT_LT(run(t), 200);
  // Group 3 owns nothing and gives message 4, then the groups are asked again. Answer 4 in group
  // 2's list is the cancel and leads back as well. Group 1, row 3 is entry 7 with liking 70, so
  // the last message is 24 + 6 + 3 = 33.
  EXPECT_EQ(requests(), (std::vector<std::string>{"0/1", "2/3", "4", "2/3", "5/6", "2/3", "5/6", "33"}));
  std::vector<std::string> masks;
  for (const std::string& s : lg().lines)
    if (s.rfind("mask ", 0) == 0) masks.push_back(s);
  // A set bit hides its row: 2 + 4 + 8 + 16 = 30 leaves row 0 alone, and 16 leaves rows 0-3. Group
  // 3 adds no mask because its list is never opened.
  EXPECT_EQ(masks, (std::vector<std::string>{"mask 30", "mask 16"}));  // one gift: rows 1-4; four: row 4
  EXPECT_EQ(FUN_0017ae50(kGift0 + 7), 0);
  EXPECT_EQ(FUN_0017ae50(kGift0 + 8), 1);  // the cancelled list gave nothing away
  EXPECT_EQ(work_->seekFrame, 130);        // liking 70: reaction 3
}

TEST_F(Presents, WithoutAGiftOrForAnotherLinkTheEventJumpsToItsNoPresentPart) {
  // Link 8 without gifts is tried first, while the counts are still clear; the gift added for link
  // 3 comes after it.
  for (const bool owns : {false, true}) {
    reset();
    datSetActiveSocialLink(owns ? 3 : 8);  // link 3 takes no presents
    if (owns) FUN_0017af20(kGift0 + 1);
    KwlnTask* t = give();
    ASSERT_LT(run(t), 10);
    EXPECT_TRUE(requests().empty());
    // 100 is the first of the four jumps, the one for no present.
    EXPECT_EQ(work_->seekFrame, 100);
  }
}

TEST_F(Presents, CollectingAGroupListsItsOwnedGiftsInSlotOrder) {
  FUN_0017af20(kGift0 + 13);
  FUN_0017af20(kGift0 + 15);
  uint8_t work[108] = {};
  EXPECT_EQ(evtCustomCollectGifts(work, 3), 2);
  // The work is read as raw bytes: four 16-bit item ids at 56, followed at 64 by four 32-bit entry
  // numbers. The owned gifts are packed to the front, so entries 13 and 15 of group 3 land in
  // places 0 and 1.
  uint16_t ids[4];
  int32_t entries[4];
  std::memcpy(ids, work + 56, sizeof ids);
  std::memcpy(entries, work + 64, sizeof entries);
  EXPECT_EQ(ids[0], kGift0 + 13);
  EXPECT_EQ(ids[1], kGift0 + 15);
  EXPECT_EQ(entries[0], 13);
  EXPECT_EQ(entries[1], 15);
  EXPECT_EQ(evtCustomCollectGifts(work, 0), 0);
  event_test::seen().asserts.clear();
  // Groups run from 0 to 3. A number beyond them reports one assert and gives 0, the same count as
  // a group with nothing owned.
  EXPECT_EQ(evtCustomCollectGifts(work, 4), 0);
  EXPECT_EQ(event_test::seen().asserts.size(), 1u);
}

// ---- Kind 8: the message of a date ----

TEST_F(Kinds, TheDatedMessageIsTheRowOfTodayAndTheEvent) {
  // Builds one 10-byte row: month, day, the 16-bit major number, the minor number, then the 16-bit
  // message at 6 and the show-once flag at 8, where 0 means no such flag.
  auto row = [](uint8_t month, uint8_t day, uint16_t major, uint8_t minor, uint16_t message, uint16_t once) {
    std::vector<uint8_t> r(10, 0);
    r[0] = month, r[1] = day, r[4] = minor;
    std::memcpy(&r[2], &major, 2), std::memcpy(&r[6], &message, 2), std::memcpy(&r[8], &once, 2);
    return r;
  };
  // Today is 6 April; the event is (812, 3).
  callers({}, {{112, comu_file::rows({row(4, 6, 812, 2, 11, 0), row(4, 7, 812, 3, 12, 0), row(4, 6, 812, 3, 13, 900),
                                      row(4, 6, 812, 3, 14, 0)})}});
  // The major number is set once for all three runs; the minor number is set again after each
  // reset.
  evtSetMajorNo(work_, 812);
  for (const bool seen : {false, true}) {
    reset();
    if (seen) datSetFlag(900, 1);  // row 13 is shown once, until its flag is set
    evtSetMinorNo(work_, 3);
    KwlnTask* t = start_from_key(0, 8, kEvtPlayMode);
    ASSERT_LT(run(t), 20);
    // Row 11 fails on the minor number and row 12 on the day. Rows 13 and 14 both match, and the
    // earlier one wins until flag 900 rules it out.
    EXPECT_EQ(requests(), std::vector<std::string>{seen ? "14" : "13"});
    ASSERT_FALSE(lg().lines.empty());
    EXPECT_EQ(lg().lines.front(), "request event/sys/hidumes.pak 1");
  }
  reset();
  evtSetMinorNo(work_, 4);  // no row
  KwlnTask* t = start_from_key(0, 8, kEvtPlayMode);
  ASSERT_LT(run(t), 20);
  // The row is looked for before the archive is asked for, so without a match not even a file
  // request is logged.
  EXPECT_TRUE(lg().lines.empty());
}

// ---- Kind 10: the game-over choice ----

class GameOver : public Kinds {
 protected:
  void SetUp() override {
    Kinds::SetUp();
    // Starts from the effect's own calls and replaces four of them, so the rest keep working as
    // they are.
    calls_ = evtCardEffectOwnCalls();
    calls_.decode = [](const char* name, const char*, int32_t) {
      note(std::string("decode ") + name);
      return GuestAddress{0x1DA0000};
    };
    // Reports the decode as finished on the first question, so the event does not wait here. The
    // texture it hands over differs from the decode's address, which lets the destroy below show
    // that the right one is given back.
    calls_.take_decode = [](GuestAddress, int32_t* status) {
      *status = 1;
      return GuestAddress{0x1DA1000};
    };
    calls_.texture_destroy = [](void* t) {
      note(t == qz_g2h(0x1DA1000) ? "texture destroy" : "texture destroy ?");
      return 0;
    };
    // Writes the whole draw call out as text, so position, colour, depth and order can be compared
    // as strings.
    calls_.textured_rect = [](const float* p, const float* s, const float* uv0, const float* uv1, GuestAddress tex,
                              const uint8_t* c, float depth, float angle, int32_t blend) {
      char line[400];
      std::snprintf(line, sizeof line, "rect %g %g %g %g uv %g %g %g %g tex %x rgba %d %d %d %d d %g a %g b %d", p[0],
                    p[1], s[0], s[1], uv0[0], uv0[1], uv1[0], uv1[1], tex, c[0], c[1], c[2], c[3], depth, angle,
                    blend);
      lg().lines.push_back(line);
    };
    evtCardEffectUseCalls(&calls_);
  }
  void TearDown() override {
    // The event code is given the address of a member of this fixture, so it has to be let go
    // before the fixture is destroyed.
    evtCardEffectUseCalls(nullptr);
    Kinds::TearDown();
  }
  EvtCardEffectCalls calls_{};
};

TEST_F(GameOver, InPlayTheGameOverClearsTheRetryFlagAndShowsNothing) {
  datSetFlag(5139, 1);
  KwlnTask* t = start_from_key(0, 10, kEvtPlayMode);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->priority, 6336u);
  EXPECT_LT(run(t), 5);
  EXPECT_EQ(datGetFlag(5139), 0);
  EXPECT_TRUE(lg().lines.empty());
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolCustom], 0);
}

TEST_F(GameOver, StandAloneTheChoiceFadesInTogglesWithUpOrDownAndSetsTheFlagByIt) {
  // An even number of toggles ends on the upper option and clears flag 5139; an odd number ends on
  // the lower one and sets it.
  struct Case {
    int toggles;
    int32_t flag;
  };
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 0}}) {
    SCOPED_TRACE(c.toggles);
    reset();
    datSetFlag(5139, c.toggles == 0 ? 1 : 0);  // the run decides it either way
    KwlnTask* t = start_from_key(0, 10, 0);
    auto* pad = qz_guest_ptr<HPadRecord>(kwln::kPads);
    auto* workPad = qz_guest_ptr<HPadRecord>(kwln::kWorkPads);
    std::map<int, std::vector<std::string>> drawn;  // the draw calls by frame
    int frames = 0;
    for (; frames < 200 && kwlnTaskExists(t); ++frames) {
      uint16_t pressed = 0;
      // Presses fall on even frames only, with a frame of no input between them. The first toggle,
      // at frame 40, uses 0x4000 since 40 % 4 is 0; the second, at frame 42, uses 0x1000. Both
      // directions are thus tried, well after the fade is over.
      if (frames >= 40 && frames < 40 + 2 * c.toggles && frames % 2 == 0) pressed = frames % 4 ? 0x1000 : 0x4000;
      // Confirms the choice, after the last possible toggle at frame 42.
      if (frames == 50) pressed = 0x0040;
      pad->pressed = workPad->pressed = pressed;
      const size_t before = lg().lines.size();
      kwlnTaskMain();
      // Keeps only the lines added during this frame, so one frame's drawing can be compared on
      // its own.
      drawn[frames].assign(lg().lines.begin() + static_cast<long>(before), lg().lines.end());
    }
    pad->pressed = workPad->pressed = 0;
    ASSERT_LT(frames, 200);
    EXPECT_EQ(datGetFlag(5139), c.flag);
    ASSERT_GE(lg().lines.size(), 2u);
    EXPECT_EQ(lg().lines[0], "request event/sys/gameover.pak 1");
    EXPECT_EQ(lg().lines[1], "decode event/sys/gameover.tmx");
    EXPECT_TRUE(drawn[2].empty());  // alpha 0: nothing drawn
    ASSERT_EQ(drawn[3].size(), 6u);
    // Alpha grows by 8 a frame from frame 3 on. Frame 33 reaches 248, and frame 34 would be 256
    // and is held at 255.
    EXPECT_NE(drawn[3][0].find("rgba 255 255 255 8 "), std::string::npos) << drawn[3][0];
    // Fully in from frame 34; before any toggle the upper option is selected.
    const std::vector<std::string> upper = {
        "rect 127 183 10 29 uv 0.476562 0.429688 0.515625 0.65625 tex 1da1000 rgba 255 255 255 255 d 5 a 0 b 0",
        "rect 137 183 367 29 uv 0.511719 0.429688 0.515625 0.65625 tex 1da1000 rgba 255 255 255 255 d 5 a 0 b 0",
        "rect 504 183 10 29 uv 0.539062 0.429688 0.578125 0.65625 tex 1da1000 rgba 255 255 255 255 d 5 a 0 b 0",
        "rect 215 184 216 26 uv 0.00390625 0.0078125 0.832031 0.210938 tex 1da1000 rgba 0 0 0 255 d 4 a 0 b 0",
        "rect 184 214 159 26 uv 0.00390625 0.21875 0.625 0.421875 tex 1da1000 rgba 182 222 255 255 d 4 a 0 b 0",
        "rect 341 214 118 26 uv 0.00390625 0.429688 0.464844 0.632812 tex 1da1000 rgba 182 222 255 255 d 4 a 0 b 0",
    };
    // Three pieces make up the bar behind the selected option, followed by three pieces of text.
    // The selected text is black and the other light blue.
    EXPECT_EQ(drawn[35], upper);
    if (c.toggles == 1) {
      ASSERT_EQ(drawn[45].size(), 6u);
      // The bar has moved down from y 183 to 213 and the two text colours have changed places.
      EXPECT_EQ(drawn[45][0].substr(0, 14), "rect 127 213 1");
      EXPECT_NE(drawn[45][3].find("rgba 182 222 255 255"), std::string::npos);
      EXPECT_NE(drawn[45][4].find("rgba 0 0 0 255"), std::string::npos);
    }
    ASSERT_FALSE(lg().lines.empty());
    EXPECT_EQ(lg().lines.back(), "texture destroy");
    EXPECT_EQ(gEvtPoolBytes[kEvtPoolCustom], 0);
  }
}

// A custom event's archive that cannot be read ends the run in order with a line naming it, where
// its wait held the game for ever: the game-over choice's, and a notice's (the shared wait that
// opens the message window).
TEST_F(Kinds, AnArchiveThatCannotBeReadEndsTheRunNamingIt) {
  FreshProcess fresh;
  struct Case {
    int kind;
    // A regular expression, not a plain path: a doubled backslash matches one backslash and the
    // escaped dot matches only a dot.
    const char* file;
  } cases[] = {{10, "VOL:\\\\EVENT\\\\SYS\\\\GAMEOVER\\.PAK"}, {11, "VOL:\\\\EVENT\\\\SYS\\\\HAVESBNU\\.PAK"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // The stop ends the whole process, so each case runs in a child that must exit with code 4. If
    // the event merely keeps waiting, run gives up after 50 frames and the child exits with 1,
    // which fails the test.
    EXPECT_EXIT(
        {
          static EvtCustomCalls failing;
          failing = kCalls;
          failing.request = [](const char* path, int32_t) {
            auto* r = qz_guest_ptr<HCdvdRequest>(kRequestRecord);
            *r = HCdvdRequest{};
            // The failed state is what tells this request from one still on its way, as is_loaded
            // answers 0 in both situations. The name is filled in because the stop line quotes it.
            r->state = kCdvdFailed;
            H_Cdvd_MakeRequestName(path, r->name);
            return r;
          };
          failing.is_loaded = [](HCdvdRequest*) { return int32_t{0}; };
          evtCustomEventUseCalls(&failing);
          reset();
          KwlnTask* t = start_from_key(0, c.kind, 0);
          CHILD_CHECK(t != nullptr);
          run(t, 50);
          fprintf(stderr, "the event went on waiting\n");
          _exit(1);
        },
        ::testing::ExitedWithCode(4), std::string("qzpc: stopped: the game cannot go on without ") + c.file);
  }
}

// ---- Kinds 11, 12 and 13: the Semblan notices ----

TEST_F(Kinds, TheSemblanHeldNoticeNamesTheArcanaAndTheSemblanOrShowsNothing) {
  reset();
  datSetActiveSocialLink(4);
  KwlnTask* t = start_from_key(0, 11, kEvtPlayMode);  // the hero holds no Semblan of it
  EXPECT_LT(run(t), 5);
  EXPECT_TRUE(lg().lines.empty());
  reset();
  // Stand-alone, the notice is shown without the hero holding a Semblan, the very thing that ended
  // the run above.
  t = start_from_key(0, 11, 0);
  ASSERT_LT(run(t), 20);
  EXPECT_EQ(requests(), std::vector<std::string>{"0"});
  ASSERT_FALSE(lg().lines.empty());
  EXPECT_EQ(lg().lines.front(), "request event/sys/havesbnu.pak 1");
  EXPECT_NE(std::find(lg().lines.begin(), lg().lines.end(), "$0 arcana"), lg().lines.end());
  EXPECT_EQ(lg().lines.back(), "window destroy");
}

TEST_F(Kinds, TheWaitingLinkEventNoticeShowsOnlyForAnUnlockedUnseenEvent) {
  struct Case {
    const char* what;
    uint32_t flags;
    bool unlocked, seen;
    bool shown;
  };
  for (const Case c : {Case{"unlocked", kEvtPlayMode, true, false, true}, Case{"seen", kEvtPlayMode, true, true, false},
                       Case{"none", kEvtPlayMode, false, false, false}, Case{"stand-alone", 0, false, false, true}}) {
    SCOPED_TRACE(c.what);
    reset();
    datSetActiveSocialLink(5);
    func_0016dfb0(5);
    // The event's unlocked and seen marks are kept apart, so the seen case sets both and must
    // still show nothing.
    if (c.unlocked) FUN_001723a0(5, 3, 1);
    if (c.seen) FUN_001724a0(5, 3, 1);
    KwlnTask* t = start_from_key(0, 12, c.flags);
    ASSERT_LT(run(t), 20);
    EXPECT_EQ(requests(), c.shown ? std::vector<std::string>{"0"} : std::vector<std::string>{});
    // Stand-alone, the event prepares a link of its own: it makes link 6 active in place of the 5
    // set above, at level 1, which is why the notice appears although nothing was unlocked here.
    if (c.flags == 0) {
      EXPECT_EQ(datGetActiveSocialLink(), 6);
      EXPECT_EQ(datGetSocialLinkLevel(6), 1);
      EXPECT_EQ(FUN_00172660(6), 1);
    }
  }
}

TEST_F(Kinds, TheSemblanVoiceShowsEachSemblanThenTheLineForTheRank) {
  std::vector<uint8_t> rows(256 * 14, 0);
  // Byte 2 of a row is the arcana and byte 3 the base level. Row 0 also keeps arcana 0, and the
  // count of two below shows that it is passed over.
  for (const int id : {3, 8}) rows[14 * id + 3] = 0;  // arcana 0, base level 0: within the hero's reach
  for (int id = 1; id < 256; ++id)
    if (id != 3 && id != 8) rows[14 * id + 2] = 30;  // another arcana
  std::memcpy(qz_g2h(kSemblanRows), rows.data(), rows.size());
  // The word holds the guest address of the rows; 0 stands for no table, which the last part of
  // the test uses.
  qz_guest_write32(kScrComuSemblanRowsWord, kSemblanRows);
  // Rank 10 gets the finished line and rank 4 the one saying there is more to come.
  for (const int rank : {10, 4}) {
    SCOPED_TRACE(rank);
    reset();
    datSetActiveSocialLink(2);
    block()[dat_comu::kRank + 2] = static_cast<uint8_t>(rank);
    lg().assistOpenFor = 3;
    KwlnTask* t = start_from_key(0, 13, kEvtPlayMode);
    ASSERT_LT(run(t), 100);
    // One message and one release for each of Semblans 3 and 8, so the first is let go and not
    // left open under the second.
    EXPECT_EQ(std::count(lg().lines.begin(), lg().lines.end(), "assist message 0"), 2);
    EXPECT_EQ(std::count(lg().lines.begin(), lg().lines.end(), "assist release"), 2);
    EXPECT_EQ(requests(), std::vector<std::string>{"0"});
    const std::string line = std::string("$5 ") + (rank == 10 ? sSemblanVoiceFinished : sSemblanVoiceMore);
    EXPECT_NE(std::find(lg().lines.begin(), lg().lines.end(), line), lg().lines.end());
    ASSERT_FALSE(lg().lines.empty());
    EXPECT_EQ(lg().lines.back(), "assist destroy");
  }
  // Without a Semblan of the arcana the voice ends showing nothing.
  qz_guest_write32(kScrComuSemblanRowsWord, 0);
  reset();
  KwlnTask* t = start_from_key(0, 13, kEvtPlayMode);
  EXPECT_LT(run(t), 5);
  EXPECT_TRUE(lg().lines.empty());
}

}  // namespace
