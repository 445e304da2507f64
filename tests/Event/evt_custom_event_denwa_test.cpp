// The phone-call custom event frame by frame through the kernel's task pass, over planted
// social-link tables and the data store's own link state. The message window runs on a manager
// stand-in that shows each message at once and answers choices from a script; the file service,
// the assist window, the scene model and the sound are recording stand-ins.
#include "custom_event_fixture.h"

namespace {

using namespace custom_event_test;
class HanDenwa : public CustomEvent {};

TEST_F(HanDenwa, WithoutCallersTheCallEndsAtOnceShowingNothing) {
  callers({});
  KwlnTask* t = start_from_key(0xC00);
  EXPECT_EQ(run(t), 3);  // state 0 finds no caller, the next frame ends, the pass after takes it away
  EXPECT_EQ(lg().lines, (std::vector<std::string>{}));
}

TEST_F(HanDenwa, EachAnswerLeadsThroughItsMessagesToItsOutcome) {
  struct Case {
    const char* what;
    std::vector<int32_t> rows;
    bool earlier;  // link 2 holds an accepted invitation before the call
    std::vector<std::string> requests;
    int32_t held;  // the link of the held invitation afterwards, -1 none
  };
  // Link 1: its messages are 21 (the call), 22 (turned down), 23 and 24 (the invitation), 26 (not
  // this time) and 27 (agreed); 283 tells of the link and 8 of its Semblans.
  const Case cases[] = {
      {"turned down", {1}, false, {"21/22", "23"}, -1},
      {"agreed", {0, 0}, false, {"21/22", "24/25", "27"}, 1},
      {"not this time", {0, 2}, false, {"21/22", "24/25", "26"}, -1},
      {"asked about, then agreed", {0, 1, 0}, false, {"21/22", "24/25", "283", "8", "24/25", "27"}, 1},
      {"earlier one dropped", {0, 0, 0}, true, {"21/22", "24/25", "1/2", "27"}, 1},
      {"earlier one kept", {0, 0, 2}, true, {"21/22", "24/25", "1/2", "26"}, 2},
      {"earlier one asked about", {0, 0, 1, 2}, true, {"21/22", "24/25", "1/2", "284", "8", "1/2", "26"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    callers({{1, 3}});
    block()[dat_comu::kRank + 2] = 4;
    *reinterpret_cast<uint16_t*>(block() + dat_comu::kDaysToReverse + 2 * 2) = 40;
    if (c.earlier) {
      uint8_t r[56] = {2, 0, 7};
      FUN_00172b80(4, 12, r, 0);
    }
    lg().rows.assign(c.rows.begin(), c.rows.end());
    KwlnTask* t = start_from_key(0xC00);
    ASSERT_LT(run(t), 1000);
    EXPECT_EQ(requests(), c.requests);
    int16_t held = -1;
    EXPECT_EQ(FUN_00172c50(&held) ? held : -1, c.held);
    EXPECT_EQ(datGetActiveSocialLink(), 1);
    EXPECT_EQ(FUN_003bebd0(1), 1);  // the caller is marked as having called
    const bool dropped = c.earlier && c.held == 1;
    EXPECT_EQ(datGetSocialLinkDaysToReverse(2), dropped ? 25 : 40);
    for (const auto& a : event_test::seen().asserts)  // the store reports the test's missing Semblan data
      EXPECT_NE(a.first, "mt_evtCustom") << a.second;
    // The destroy gives back the archive and closes both windows.
    const std::vector<std::string> tail(lg().lines.end() - 3, lg().lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"release", "window destroy", "assist destroy"}));
  }
}

TEST_F(HanDenwa, CallersRingInTurnWithTheirDelaysAndThePhonesMotions) {
  callers({{1, 3}, {3, 5}});
  lg().rows = {1, 1};
  KwlnTask* t = start_from_key(0xC00);
  run(t);
  ASSERT_EQ(lg().rings.size(), 2u);
  ASSERT_EQ(lg().hangUps.size(), 2u);
  EXPECT_EQ(lg().rings[0], 3);  // states 0, 1, 2, then the first ring at once
  EXPECT_EQ(lg().rings[1] - lg().hangUps[0], 61);
  EXPECT_EQ(requests(), (std::vector<std::string>{"21/22", "23", "39/40", "41"}));
  // The ring and the call's first message, 51 frames apart.
  std::vector<std::string> first;
  for (const std::string& s : lg().lines) {
    if (s == "message 21") break;
    if (s.rfind("$", 0) == 0 || s.rfind("#", 0) == 0) continue;
    first.push_back(s);
  }
  EXPECT_EQ(first, (std::vector<std::string>{"request event/sys/handen.pak 1", "window handen", "assist open tuto",
                                             "icon 3072 17", "voice 0 101 3", "motion 3072 22", "then 3072 23 loop"}));
  std::vector<std::string> hangUp;
  for (const std::string& s : lg().lines)
    if (s.rfind("motion 3072 24", 0) == 0 || s.rfind("then 3072 0", 0) == 0) hangUp.push_back(s);
  EXPECT_EQ(hangUp.size(), 4u);
  EXPECT_EQ(hangUp[1], "then 3072 0 loop");
}

TEST_F(HanDenwa, TheRingNamesTheCallerTheRankAndThePlannedDay) {
  callers({{1, 3}});
  lg().rows = {1};
  KwlnTask* t = start_from_key(0xC00);
  run(t);
  std::vector<std::string> args;
  for (const std::string& s : lg().lines) {
    if (s == "message 21") break;
    if (s.rfind("$", 0) == 0 || s.rfind("#", 0) == 0) args.push_back(s);
  }
  ASSERT_EQ(args.size(), 5u);
  EXPECT_EQ(args[0], "$0 title");
  EXPECT_EQ(args[1], "$1 arcana");
  EXPECT_EQ(args[2], "#2 3");
  EXPECT_EQ(args[3].substr(0, 3), "$3 ");
  EXPECT_EQ(args[4], "$4 place");
}

TEST_F(HanDenwa, TheSocialLinkCallCommandStartsTheCallOnThePhoneWithoutAParent) {
  callers({{1, 3}});
  lg().rows = {1};
  EXPECT_EQ(scrComuStartHanDenwaTask(), 0);  // outside a script run the command starts the call
  auto* t = qz_guest_ptr<KwlnTask>(qz_guest_read32(kScrComuHanDenwaTask));
  ASSERT_TRUE(kwlnTaskExists(t));
  EXPECT_STREQ(t->name, "HanDenwa");
  EXPECT_EQ(t->parent, 0u);
  ASSERT_LT(run(t), 1000);
  EXPECT_EQ(requests(), (std::vector<std::string>{"21/22", "23"}));
  EXPECT_NE(std::find(lg().lines.begin(), lg().lines.end(), "icon 3072 17"), lg().lines.end());  // resource 3072
}

// The broken holiday promise (kind 3) shares the stand-ins.
TEST_F(HanDenwa, ABrokenPromiseIsToldOnlyForAHeldInvitationOfAMarkedLink) {
  struct Case {
    const char* what;
    uint32_t flags;
    bool held, marked;
    std::vector<std::string> requests;
    bool heldAfter;
  };
  const Case cases[] = {
      {"held and reversed", kEvtPlayMode, true, true, {"0", "5"}, false},  // link 2: message 2 + 3
      {"held, not marked", kEvtPlayMode, true, false, {}, true},
      {"nothing held", kEvtPlayMode, false, true, {}, false},
      {"stand-alone run", 0, true, false, {"0", "3"}, true},  // link 0; the list is left alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    callers({});
    if (c.held) {
      uint8_t r[56] = {2, 0, 7};
      FUN_00172b80(4, 12, r, 0);
    }
    if (c.marked) datSetFlag(2336 + 2, 1);  // link 2 reversed
    const int32_t pool = gEvtPoolBytes[kEvtPoolCustom];
    KwlnTask* t = start_from_key(0x405, 3, c.flags);
    ASSERT_LT(run(t), 100);
    EXPECT_EQ(requests(), c.requests);
    int16_t held = -1;
    EXPECT_EQ(FUN_00172c50(&held) != nullptr, c.heldAfter);
    EXPECT_EQ(gEvtPoolBytes[kEvtPoolCustom], pool);  // the work went back to the event pool
    if (c.requests.empty()) {
      EXPECT_TRUE(lg().lines.empty());
      continue;
    }
    EXPECT_EQ((std::vector<std::string>(lg().lines.begin(), lg().lines.begin() + 5)),
              (std::vector<std::string>{"motion 1029 3", "icon 1029 17", "voice 0 101 3",
                                        "request event/sys/yakuhog.pak 1", "window handen"}));
    EXPECT_EQ(lg().lines.back(), "window destroy");
  }
}

}  // namespace
