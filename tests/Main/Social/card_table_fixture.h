// A card table for the card actions and modes: real card nodes and poses over stand-in engine
// memory, recording stand-ins for the sound, the random generator, the cursor and the card
// textures, and the pad record the card update reads.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "../../sg/sg_objects_fixture.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/h_pad.h"
#include "Kernel/process.h"
#include "Main/Social/card_game.h"
#include "Main/Social/gc_model.h"
#include "Main/Social/gc_pose.h"
#include "Main/Social/sfl_card.h"
#include "Main/Social/sfl_data.h"
#include "platform/runtime/ee_float.h"

namespace card_table {

struct Rec {
  std::vector<std::string> sounds;  // "slot,channel,set,number"
  std::vector<std::string> cursor;  // "glide n" / "jump n"
  std::deque<uint32_t> draws;       // the random generator's next values (0 when empty)
  int32_t drawsTaken = 0;
  int32_t texturesPending = 0;
  int asserts = 0;
};
inline Rec gRec;

inline const SflCardPlayCalls kPlay = {
    [](int32_t a, int32_t b, int32_t c, int32_t d) {
      gRec.sounds.push_back(std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + "," +
                            std::to_string(d));
    },
    []() -> uint32_t {
      ++gRec.drawsTaken;
      if (gRec.draws.empty()) return 0;
      const uint32_t v = gRec.draws.front();
      gRec.draws.pop_front();
      return v;
    },
    [](int32_t n) { gRec.cursor.push_back("glide " + std::to_string(n)); },
    [](int32_t n) { gRec.cursor.push_back("jump " + std::to_string(n)); },
    [] { return gRec.texturesPending; },
};
inline constexpr float kAxis[3] = {0, 1, 0};
inline const SflCardRenderCalls kRender = {
    [](const void*) -> void* { return nullptr; }, [](int32_t) -> const void* { return nullptr; },
    [](void*, const uint8_t*) {}, [](void*, float) {}, [](void*, const float*) {},
    [](void*, float, float, float) {}, [](void*) {}, [](void*, int32_t) {}, [](PscModel*) {},
    [] { return kAxis; },
};
inline const SflCardCalls kNodes = {gcPoseUnregister, [](GuestAddress) {}, [](int32_t, int32_t) {}, [](int32_t) {},
                                    [](int32_t, int32_t) {}, [](int32_t) {}};
inline int square(int32_t* w, int32_t* h) {
  *w = 640, *h = 448;
  return 1;
}
inline const PscModelCalls kModels = {[](int32_t, uint32_t) { return 1; }, [] { return 0; }, square};

class Table : public sgtest::Objects {
 protected:
  void SetUp() override {
    Objects::SetUp();
    open_modules();
    poses_ = qz_guest_ptr<GcPoseWork>(block(sizeof(GcPoseWork)));
    std::memset(static_cast<void*>(poses_), 0, sizeof(GcPoseWork));
    gcPoseInit(poses_);
    gcPoseUseRandom([]() -> uint32_t { return 0x1234; });
    work_ = qz_guest_ptr<SflCardWork>(block(sizeof(SflCardWork)));
    std::memset(static_cast<void*>(work_), 0, sizeof(SflCardWork));
    sflCardInit(work_);
    sflCardUseRenderCalls(&kRender);
    sflCardUseCalls(&kNodes);
    sflCardUsePlayCalls(&kPlay);
    pscModelUseCalls(&kModels);
    sflDataUseCardLowerEdge([] { return -3.84f; });
    gRec = Rec{};
    Q_AssertObserve([](const char*, int) { ++gRec.asserts; });
    std::memcpy(savedPad_, qz_g2h(kwln::kPads), sizeof savedPad_);
    std::memset(qz_g2h(kwln::kPads), 0, sizeof savedPad_);
    mode_.emplace();
  }
  void TearDown() override {
    mode_.reset();
    std::memcpy(qz_g2h(kwln::kPads), savedPad_, sizeof savedPad_);
    Q_AssertObserve(nullptr);
    sflDataUseCardLowerEdge(nullptr);
    pscModelUseCalls(nullptr);
    sflCardUsePlayCalls(nullptr);
    sflCardUseRenderCalls(nullptr);
    sflCardShutdown();
    sflCardUseCalls(nullptr);
    gcPoseUseRandom(nullptr);
    gcPoseShutdown();
    Objects::TearDown();
  }
  // n suit cards (suit 0, ranks 1..n) on the table, rendering.
  void deal(int n) {
    for (int i = 0; i < n; ++i) sflCardAddSuitNode(0, i + 1);
    sflCardBeginRender();
  }
  // One frame as the root runs it: poses advanced and evaluated, then the card update.
  void frame() {
    func_0024db90();
    func_0024dc10();
    sflCardUpdate();
  }
  // Runs frames until the query reports 0; the number of frames (limit + 1 when it never does).
  int frames_until_clear(int32_t (*query)(), int limit = 400) {
    for (int i = 1; i <= limit; ++i) {
      frame();
      if (!query()) return i;
    }
    return limit + 1;
  }
  HPadRecord& pad() { return *qz_guest_ptr<HPadRecord>(kwln::kPads); }
  static SflCardNode* at(int32_t slot) { return sflCardFindNodeByIndex(slot); }
  // The slot position among `count` slots, as the actions aim at it.
  static std::vector<float> slot_pos(SflCardNode* n, int32_t slot, int32_t count) {
    SflCardNode* shown[kSflCardLeaves] = {};
    int32_t c = 0;
    sflCardCollectLeaves(n, shown, &c);
    float out[3];
    sflCardBuildPosition(out, slot, &shown[0]->model, count);
    return {out[0], out[1], out[2]};
  }
  static std::vector<float> target(SflCardNode* n) {
    return {n->move.v3.timed.target[0], n->move.v3.timed.target[1], n->move.v3.timed.target[2]};
  }
  static int32_t motion_frames(const GcPose& p) { return p.v3.timed.endCount / kGcPoseFrame; }
  GcPoseWork* poses_ = nullptr;
  SflCardWork* work_ = nullptr;
  uint8_t savedPad_[kwln::kPadRecordSize] = {};
  std::optional<QzpcEeFloatModeScope> mode_;
};

}  // namespace card_table
