// The event viewer's test fixture: a reader task over three scene files made by the test builder
// (event 123, 45 on the stand-in disc), the viewer run through the kernel's task pass with the
// frame evaluation a recording stand-in, and the pad set by the test.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "../Kernel/task_fixture.h"
#include "Event/evt_pm_file.h"
#include "Event/evt_main.h"
#include "Event/evt_scene_load.h"
#include "Event/evt_service.h"
#include "Event/evt_viewer.h"
#include "Event/mt_misc.h"
#include "Harlow/Field/field_calls.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_pad.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Main/g_data_comu.h"
#include "Script/scrTraceCode.h"
#include "pm_scene_builder.h"
#include "pm_scene_disc.h"
#include "platform/runtime/trap.h"

namespace viewer_test {

constexpr int32_t kMajor = 123, kMinor = 45;
const char* const kPaths[3] = {"event/E120/E123_045.PM1", "event/E120/E123_045.PM2", "event/E120/E123_045.PM3"};

struct World {
  std::vector<std::string> calls;
  std::vector<int32_t> evaluated;
  std::map<int32_t, std::function<void(EvtWork*)>> at;  // what the evaluation does at a frame
  std::vector<uint32_t> effects;  // the effect files the scene read appended (offsets in file 1)
  int asserts = 0;
};
World& world() {
  static World w;
  return w;
}
void note(const std::string& s) { world().calls.push_back(s); }

// The tree build as the scene read runs it, noting the effect files appended before it.
int32_t load_nodes(EvtSceneSource* source, EvtWork* work) {
  note("load nodes");
  if (const auto* t = work->effectTable ? qz_guest_ptr<EvtEffectTable>(work->effectTable) : nullptr)
    for (int32_t i = 0; i < t->count; ++i) world().effects.push_back(t->entries[i].image - source->file1Header);
  return evtLoadSceneNodes(source, work);
}
std::vector<int> frames_of(const EvtNode* node) {
  std::vector<int> out;
  for (const EvtChild* k = evt_child_at(node->firstKey); k; k = evt_child_at(k->next)) out.push_back(k->frame);
  return out;
}
void evaluate(int32_t, EvtWork* work) {
  world().evaluated.push_back(work->currentFrame);
  auto it = world().at.find(work->currentFrame);
  if (it != world().at.end()) it->second(work);
}

// File 2: the cut record and one message key at frame 4, so that the release has keys to free.
std::vector<uint8_t> file2(const pm_scene::Cut& cut) {
  return pm_scene::file(2, {pm_scene::cut_table(cut), {4, 60, 1, pm_scene::key_record(4, 4, 0, 0, 0, 0, {})}});
}

class ViewerTest : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    engine_standin::install();
    std::memset(gEvtPoolBytes, 0, sizeof gEvtPoolBytes);
    world() = World{};
    savedReader_ = evt_pm_reader_calls();
    evt_pm_reader_calls() = pm_scene::disc_reader_calls();
    saved_ = evt_viewer_calls();
    evt_viewer_calls() = {load_nodes,
                          evaluate,
                          [](KwlnTask*) { note("draw tasks"); },
                          [](EvtWork*) { note("memory figure"); }};
    savedNodes_ = evt_scene_node_calls();
    evt_scene_node_calls() = {[](EvtWork*) {}, [](EvtWork*) {},
                              [](EvtWork*, int32_t, uint32_t*, int32_t*) -> GuestAddress { return 0; }};
    Q_AssertObserve([](const char*, int) { ++world().asserts; });
    gScrMemory = kScrGlobalArea;  // the cut flags live in the script's global words
    std::memset(qz_g2h(kScrGlobalArea), 0, 2 * kScrGlobalCount * 4);
    plant_files();
    datSetFlag(kEvtFlagEventRunning, 0);
    // The event counts its plays in the game data's eight counters: from 0 for each test.
    std::memset(reinterpret_cast<uint8_t*>(&datGameData().socialLink) + dat_comu::kEightCounters, 0, 8);
  }
  // Event (123, 45): frames 0 to 11, the end at 10, counted in counter 2.
  static void plant_files() {
    pm_scene::Cut cut;
    cut.start = 0;
    cut.end = 10;
    cut.total = 12;
    cut.counter = 3;
    pm_scene::disc_files().clear();
    // File 1's file directory: effect files at 64 and past the file's end, a file of kind 3.
    std::vector<uint8_t> dir;
    for (const auto& [offset, kind] : {std::pair<uint32_t, uint32_t>{64, 4}, {0x10000, 4}, {32, 3}}) {
      uint32_t e[4] = {0, offset, kind, 0};
      const auto* b = reinterpret_cast<const uint8_t*>(e);
      dir.insert(dir.end(), b, b + sizeof e);
    }
    pm_scene::disc_files()[kPaths[0]] = pm_scene::file(1, {{7, 16, 3, dir}});
    pm_scene::disc_files()[kPaths[1]] = file2(cut);
    pm_scene::disc_files()[kPaths[2]] = pm_scene::file(3, {});
  }
  void TearDown() override {
    Q_AssertObserve(nullptr);
    evt_viewer_calls() = saved_;
    evt_scene_node_calls() = savedNodes_;
    evt_pm_reader_calls() = savedReader_;
  }

  // The reader as the field root makes it, run until it holds the files.
  static KwlnTask* ready_reader() {
    KwlnTask* r = evtPMFileReaderCreateTask(kMajor, kMinor, 0, 0);
    EXPECT_NE(r, nullptr);
    capture([&] {
      for (int i = 0; i < 12 && !evtPMFileReaderIsReady(r); ++i) kwlnTaskMain();
    });
    EXPECT_EQ(evtPMFileReaderIsReady(r), 1);
    return r;
  }
  template <class Fn>
  static void capture(Fn&& fn) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    fn();
    out_ += testing::internal::GetCapturedStdout();
    err_ += testing::internal::GetCapturedStderr();
  }
  static EvtWork* work(KwlnTask* t) { return static_cast<EvtWork*>(kwlnTaskGetWorkData(t)); }
  // Passes until the viewer is gone (at most `limit`), with `each` before every pass; the passes.
  static int run(KwlnTask* viewer, int limit, const std::function<void(int)>& each = {}) {
    int n = 0;
    capture([&] {
      for (; n < limit && kwlnTaskExists(viewer); ++n) {
        if (each) each(n);
        kwlnTaskMain();
      }
    });
    return kwlnTaskExists(viewer) ? -1 : n;
  }
  // Passes until the viewer's play state has evaluated its first frame.
  static void to_play() {
    capture([&] {
      for (int i = 0; i < 20 && world().evaluated.empty(); ++i) kwlnTaskMain();
    });
    ASSERT_FALSE(world().evaluated.empty());
  }
  static void press(uint16_t pressed, uint16_t held = 0) {
    for (GuestAddress a : {kwln::kPads, kwln::kWorkPads}) {
      HPadRecord* p = qz_guest_ptr<HPadRecord>(a);
      p->pressed = pressed;
      p->repeat = pressed;
      p->held = held | pressed;
    }
  }
  static size_t position(const std::string& text, const std::string& line, size_t from = 0) {
    const size_t at = text.find(line, from);
    EXPECT_NE(at, std::string::npos) << "missing: " << line;
    return at;
  }

  static inline std::string out_, err_;

 private:
  EvtViewerCalls saved_{};
  EvtPMReaderCalls savedReader_{};
  EvtSceneNodeCalls savedNodes_{};
};

}  // namespace viewer_test
