// The phone-call custom event frame by frame through the kernel's task pass, over planted
// social-link tables and the data store's own link state. The message window runs on a manager
// stand-in that shows each message at once and answers choices from a script; the file service,
// the assist window, the scene model and the sound are recording stand-ins.
#include "Event/evt_custom_event_calls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "Calendar/comu_sasoi.h"
#include "Calendar/comu_table.h"
#include "Event/evt_custom_event.h"
#include "Event/evt_message_window.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/game_heap.h"
#include "Main/dat.h"
#include "Main/g_data_comu.h"
#include "Script/scrComuCommand.h"
#include "comu_table_builder.h"
#include "platform/runtime/update_rate.h"
#include "event_fixture.h"

namespace {

constexpr GuestAddress kMember = 0x1C00000;  // the social-link table file
constexpr GuestAddress kRequestRecord = 0x1BF0000;
constexpr GuestAddress kFileImage = 0x1BF1000;
constexpr int32_t kHandle = 7;

struct Log {
  std::vector<std::string> lines;
  std::deque<int32_t> rows;  // the rows chosen, in order
  int frame = 0;
  std::vector<int> rings, hangUps;  // frames of the rings and of the hang-ups
  int assistOpenFor = 0;            // frames the assist window stays open after a message
  int assistLeft = 0;
};
Log& lg() {
  static Log l;
  return l;
}
void note(const std::string& s) { lg().lines.push_back(s); }

const EvtCustomCalls kCalls = {
    [](const char* path, int32_t mode) {
      note("request " + std::string(path) + " " + std::to_string(mode));
      return qz_guest_ptr<HCdvdRequest>(kRequestRecord);
    },
    [](HCdvdRequest*) { return int32_t{1}; },
    [](HCdvdRequest* r) {
      note(r == qz_guest_ptr<HCdvdRequest>(kRequestRecord) ? "release" : "release ?");
      return int32_t{1};
    },
    [](const char* path, uint32_t* size) -> void* {
      *size = 16;
      return qz_g2h(kFileImage + (std::string(path) == "event/sys/tuto.bmd" ? 64 : 0));
    },
    [](uint32_t image) {
      note(image == kFileImage + 64 ? "assist open tuto" : "assist open ?");
      return int32_t{1};
    },
    [](int32_t m) {
      note("assist message " + std::to_string(m));
      lg().assistLeft = lg().assistOpenFor;
      return int32_t{1};
    },
    [] { return int32_t{lg().assistLeft > 0 ? 1 : 0}; },
    [] {
      if (lg().assistLeft > 0) --lg().assistLeft;
    },
    [] {
      note("assist release");
      return int32_t{1};
    },
    [] {
      note("assist destroy");
      return int32_t{1};
    },
    [](int32_t slot, int32_t v) { note("assist #" + std::to_string(slot) + " " + std::to_string(v)); },
    [](int32_t slot, const char* t) { note("assist $" + std::to_string(slot) + " " + (t ? t : "(null)")); },
    [](uint32_t res, int32_t icon) {
      lg().rings.push_back(lg().frame);
      note("icon " + std::to_string(res) + " " + std::to_string(icon));
      return int32_t{1};
    },
    [](uint32_t res, int32_t, int32_t motion, int32_t, int32_t loop, int32_t, float) {
      if (motion == 24) lg().hangUps.push_back(lg().frame);
      note("motion " + std::to_string(res) + " " + std::to_string(motion) + (loop ? " loop" : ""));
      return int32_t{1};
    },
    [](uint32_t res, int32_t, int32_t motion, int32_t, int32_t loop, int32_t, float) {
      note("then " + std::to_string(res) + " " + std::to_string(motion) + (loop ? " loop" : ""));
      return int32_t{1};
    },
    [](int32_t major, int32_t clip, int32_t channel) {
      note("voice " + std::to_string(major) + " " + std::to_string(clip) + " " + std::to_string(channel));
    },
};

// The message manager: each message is read at once; a choice is decided with the next row.
EvtMessageWindowCalls window_calls() {
  EvtMessageWindowCalls c{};
  c.initialize = [](void* file) {
    note(file == qz_g2h(kFileImage) ? "window handen" : "window ?");
    return kHandle;
  };
  c.change_window_type = [](int32_t, int32_t, int32_t) {};
  c.destroy = [](int32_t) { note("window destroy"); };
  c.set_variable = [](int32_t, int32_t slot, int32_t v, int32_t) {
    note("#" + std::to_string(slot) + " " + std::to_string(v));
  };
  c.set_variable_text = [](int32_t, int32_t slot, const char* t) {
    note("$" + std::to_string(slot) + " " + (t ? t : "(null)"));
  };
  c.request_message = [](int32_t, int32_t record, int32_t) {
    note("message " + std::to_string(record));
    return int32_t{1};
  };
  c.set_flag_bits = [](int32_t, uint32_t) {};
  c.clear_flag_bits = [](int32_t, uint32_t) {};
  c.get_row_state = [](int32_t) { return int32_t{0x80}; };
  c.set_row_state = [](int32_t, int32_t) {};
  c.close_window = [](int32_t) {};
  c.release_row_text = [](int32_t, int32_t) {};
  c.measure_text = [](int32_t, int32_t, int32_t) { return int32_t{0}; };
  c.set_row_position = [](int32_t, int32_t, int32_t) {};
  c.set_choice_cursor = [](int32_t, int32_t) {};
  c.open_choice = [](int32_t, int32_t record) { note("choice " + std::to_string(record)); };
  c.get_choice_state = [](int32_t) { return int32_t{0x8000}; };
  c.set_choice_state = [](int32_t, int32_t) {};
  c.get_choice_cursor_alt = [](int32_t) {
    int32_t row = 0;
    if (!lg().rows.empty()) {
      row = lg().rows.front();
      lg().rows.pop_front();
    }
    note("row " + std::to_string(row));
    return row;
  };
  c.set_choice_hidden_mask = [](int32_t, uint32_t) {};
  c.record_count = [](int32_t) { return int32_t{400}; };
  c.record_kind = [](int32_t, int32_t) { return uint32_t{0}; };
  c.set_cut_flag = [](int32_t, int32_t) {};
  c.link_title = [](int32_t) { return "title"; };
  c.arcana_name = [](int32_t) { return "arcana"; };
  c.link_arcana = [](int32_t link) { return link; };
  c.link_level = [](int32_t link) { return datGetSocialLinkLevel(link); };
  c.place_name = [](int32_t) { return "place"; };
  c.rank_title = [](int32_t, int32_t) { return "rank title"; };
  c.ultimate_name = [](int32_t) { return "ultimate"; };
  return c;
}

std::vector<uint8_t> invitation_row(int link) {
  std::vector<uint8_t> r(24, 0);
  r[0] = static_cast<uint8_t>(link);
  r[2] = 7;  // the place of scene A
  r[4] = 44, r[5] = 1;
  return r;
}

class HanDenwa : public event_test::EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    std::memset(qz_g2h(0x7CE040), 0, 0x100);  // the kernel's task lists, as the other task tests leave them
    std::memset(qz_g2h(kwln::kPads), 0, kwln::kPadArraySize);
    std::memset(qz_g2h(kwln::kWorkPads), 0, kwln::kPadArraySize);
    H_Malloc_Init(qz_g2h(0x1800000), 640 * 1024);  // the game heap of the task records
    qz_dt_ticks = 1;
    window_ = window_calls();
    evtMessageWindowUseCalls(&window_);
    evtCustomEventUseCalls(&kCalls);
    reset();
  }
  // A fresh game state and log.
  static void reset() {
    datInitSocialLink();
    datClearFlagAll();
    datClearSocialLinkDates();
    std::memset(qz_g2h(kComuPlannedInvitation), 0, sizeof(ComuPlannedInvitation));
    datSetDaysSinceApr5(1);  // Monday 6 April; the next Sunday is 12 April
    lg() = Log{};
    event_test::seen().asserts.clear();
  }
  void TearDown() override {
    reset();  // no planned invitation or call marks are left for the suites after
    evtCustomEventUseCalls(nullptr);
    evtMessageWindowUseCalls(nullptr);
    EventTest::TearDown();
  }
  // Links that may call today at the given ranks, each with an invitation row.
  void callers(const std::vector<std::pair<int32_t, int>>& links) {
    std::vector<std::vector<uint8_t>> invitations, calls;
    for (const auto& [link, rank] : links) {
      for (int r = 0; r < 9; ++r) invitations.push_back(invitation_row(link));
      calls.push_back({4, 6, static_cast<uint8_t>(link), 1, 9});
      block()[dat_comu::kRank + link] = static_cast<uint8_t>(rank);
    }
    // Link 2 holds the earlier invitation in some runs.
    for (int r = 0; r < 9; ++r) invitations.push_back(invitation_row(2));
    comu_file::File f;
    f.tables[114] = comu_file::rows(invitations);
    f.tables[128] = comu_file::rows(calls);
    f.tables[137] = comu_file::u16(15);  // the penalty of a dropped invitation
    const std::string bytes = comu_file::build(f);
    std::memcpy(qz_g2h(kMember), bytes.data(), bytes.size());
    comuInstallTables(kMember, static_cast<uint32_t>(bytes.size()), 0, 0);
  }
  static uint8_t* block() { return reinterpret_cast<uint8_t*>(&datGameData().socialLink); }
  // Runs the task pass until the task has gone (at most `limit` frames); the frames it ran.
  static int run(KwlnTask* t, int limit = 1000) {
    int frames = 0;
    for (; frames < limit && kwlnTaskExists(t); ++frames) {
      lg().frame = frames;
      kwlnTaskMain();
    }
    return frames;
  }
  // The requests of the message window, in order: "m" or "m/c".
  static std::vector<std::string> requests() {
    std::vector<std::string> r;
    for (const std::string& s : lg().lines) {
      if (s.rfind("message ", 0) == 0) r.push_back(s.substr(8));
      if (s.rfind("choice ", 0) == 0) r.back() += "/" + s.substr(7);
    }
    return r;
  }
  KwlnTask* start_from_key(uint16_t resource, int kind = 4, uint32_t flags = kEvtPlayMode) {
    KwlnTask* viewer = kwlnTaskCreate(nullptr, "(ZikkiPlayMode)EventViewer", 16, nullptr, nullptr, work_);
    work_->viewerTask = qz_h2g(viewer);
    work_->flags = flags;
    auto* k = static_cast<EvtChild*>(evtAllocPooled(sizeof(EvtChild), kEvtPoolChild));
    k->body[8] = static_cast<uint8_t>(kind);
    std::memcpy(k->body + 12, &resource, sizeof resource);
    evtCustomEventStart(work_, k);
    return qz_guest_ptr<KwlnTask>(work_->customTask);
  }
  EvtMessageWindowCalls window_{};
};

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
