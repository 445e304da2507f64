// The custom events' test fixture: the kernel's task pass over planted social-link tables and the
// data store's own link state. The message window runs on a manager stand-in that shows each
// message at once and answers choices from a script; the file service, the assist window, the
// scene model and the sound are recording stand-ins.
#pragma once
#include "Event/evt_custom_event_calls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Calendar/comu_sasoi.h"
#include "Calendar/comu_table.h"
#include "Event/evt_custom_event.h"
#include "Event/evt_main.h"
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

namespace custom_event_test {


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
  std::map<int32_t, int32_t> flagOn;  // event flag a message record sets when it is shown
};
inline Log& lg() {
  static Log l;
  return l;
}
inline void note(const std::string& s) { lg().lines.push_back(s); }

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
inline EvtMessageWindowCalls window_calls() {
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
    if (const auto f = lg().flagOn.find(record); f != lg().flagOn.end()) datSetFlag(f->second, 1);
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
  c.set_choice_hidden_mask = [](int32_t, uint32_t mask) { note("mask " + std::to_string(mask)); };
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

inline std::vector<uint8_t> invitation_row(int link) {
  std::vector<uint8_t> r(24, 0);
  r[0] = static_cast<uint8_t>(link);
  r[2] = 7;  // the place of scene A
  r[4] = 44, r[5] = 1;
  return r;
}

class CustomEvent : public event_test::EventTest {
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
  void callers(const std::vector<std::pair<int32_t, int>>& links, const std::map<int, std::string>& extra = {}) {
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
    for (const auto& [n, table] : extra) f.tables[n] = table;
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
  // Plays frame 2 of an event whose custom-event node has one key there: the key of the kind
  // with the 16-bit value at body +12, further fields filled by `fill`; the task it started.
  KwlnTask* start_from_key(uint16_t resource, int kind = 4, uint32_t flags = kEvtPlayMode,
                           const std::function<void(EvtChild*)>& fill = {}) {
    KwlnTask* viewer = kwlnTaskCreate(nullptr, "(ZikkiPlayMode)EventViewer", 16, nullptr, nullptr, work_);
    work_->viewerTask = qz_h2g(viewer);
    work_->flags = flags;
    work_->firstNode = work_->lastNode = 0;  // only this key's node (the arena takes back the others)
    work_->nodeCount = 0;
    EvtNode* node = evtNodeCreate(kEvtKindCustom, work_);
    EvtChild* k = node ? evtNodeCreateChild(node, 2, work_) : nullptr;
    EXPECT_NE(k, nullptr);
    if (!k) return nullptr;
    k->body[8] = static_cast<uint8_t>(kind);
    std::memcpy(k->body + 12, &resource, sizeof resource);
    if (fill) fill(k);
    key_ = k;
    work_->customTask = 0;
    evtMainEvaluateFrame(2, work_);
    return work_->customTask ? qz_guest_ptr<KwlnTask>(work_->customTask) : nullptr;
  }
  EvtChild* key_ = nullptr;
  EvtMessageWindowCalls window_{};
};

}  // namespace custom_event_test
