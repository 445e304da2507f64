// Guest state for the event runtime's tests: guest memory with the engine's memory functions (a
// bump arena that can be made to fail), the script memory block, an event work record taken from
// the event pool, a planted key column table, an empty scene with a resource manager, and
// recording stand-ins for the modules the event runtime calls that are not built yet.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../Kernel/cdvd_fixture.h"
#include "../Kernel/engine_standin.h"
#include "Event/evt_light.h"
#include "Event/evt_service.h"
#include "Event/evt_work.h"
#include "Kernel/process.h"
#include "Scene/mt_scene.h"
#include "Script/scrTraceCode.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace event_test {

constexpr GuestAddress kColumnTable = 0x1E00000;  // 51 x 12 bytes
constexpr GuestAddress kSceneRecord = 0x1E01000;

struct Seen {
  std::vector<std::string> calls;
  std::vector<std::pair<std::string, int>> asserts;
  std::vector<int32_t> draws;  // what the random stand-in answers, in order
  std::vector<uint16_t> sequence;  // the cut-in sequence entry (none when empty)
};
inline Seen& seen() {
  static Seen s;
  return s;
}
inline void note(const std::string& s) { seen().calls.push_back(s); }

inline int32_t sequence_value(EvtWork*, int32_t n, uint16_t* out) {
  note("sequence " + std::to_string(n));
  if (n < 0 || static_cast<size_t>(n) >= seen().sequence.size()) return 0;
  *out = seen().sequence[n];
  return 1;
}
inline void release_hook(int32_t a, int32_t b) { note("release " + std::to_string(a) + " " + std::to_string(b)); }
inline int32_t random_below(int32_t n) {
  note("random " + std::to_string(n));
  if (seen().draws.empty()) return 0;
  const int32_t r = seen().draws.front();
  seen().draws.erase(seen().draws.begin());
  return r;
}
inline void lerp_block(int32_t enabled, float t, const void*, const void*, void* out) {
  note("lerp block " + std::to_string(enabled) + " " + std::to_string(t));
  std::memset(out, 0x11, 48);
}
inline float lerp_float(int32_t, float t, float from, float to) { return from + (to - from) * t; }
inline void message_reset(uint32_t*) { note("message reset"); }
inline void on_assert(const char* source, int line) { seen().asserts.push_back({source, line}); }

class EventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cdvd_test::set_up_memory());
    static const bool bound = (qzpc_apply_patches(), true);
    (void)bound;
    engine_standin::install();
    seen() = Seen{};
    saved_ = evt_calls();
    evt_calls() = {sequence_value, release_hook, random_below, lerp_block, lerp_float, message_reset};
    Q_AssertObserve(on_assert);
    std::memset(gEvtPoolBytes, 0, sizeof gEvtPoolBytes);
    gScrMemory = kScrGlobalArea;
    std::memset(qz_g2h(kScrGlobalArea), 0, 2 * kScrGlobalCount * 4);
    std::memset(qz_g2h(kColumnTable), 0, kEvtKindCount * sizeof(EvtKeyColumns));
    gEvtKeyColumnTable = kColumnTable;
    sceneLightSlotsReset();
    std::memset(qz_g2h(kSceneRecord), 0, sizeof(SceneInfo));
    scene()->major = scene()->minor = -1;
    qz_guest_write32(kSceneInfoWord, kSceneRecord);
    work_ = static_cast<EvtWork*>(evtAllocPooled(kEvtWorkBytes, kEvtPoolWork));
    ASSERT_NE(work_, nullptr);
    work_->self = qz_h2g(work_);
  }
  void TearDown() override {
    Q_AssertObserve(nullptr);
    evt_calls() = saved_;
    gEvtKeyColumnTable = 0;
    qz_guest_write32(kSceneInfoWord, 0);
  }

  static SceneInfo* scene() { return qz_guest_ptr<SceneInfo>(kSceneRecord); }
  static void with_resource_manager() { scene()->manager = qz_h2g(resrcMngCreate()); }
  static SceneRes* make_res(int type, uint32_t index) {
    return resrcMngCreateRes(qz_guest_ptr<ResrcManager>(scene()->manager), (uint32_t(type) << 10) | index);
  }
  // Gives node kind `kind` the listed column kinds.
  static void columns(int32_t kind, std::vector<uint8_t> kinds) {
    auto* r = qz_guest_ptr<EvtKeyColumns>(kColumnTable) + kind;
    *r = {};
    r->count = static_cast<uint16_t>(kinds.size());
    for (size_t i = 0; i < kinds.size() && i < 8; ++i) r->kinds[i] = kinds[i];
  }
  // The frames of a node's keys in list order, checking the back links on the way.
  static std::vector<int> frames(const EvtNode* node) {
    std::vector<int> out;
    GuestAddress prev = 0;
    for (EvtChild* k = evt_child_at(node->firstKey); k; k = evt_child_at(k->next)) {
      EXPECT_EQ(k->prev, prev);
      prev = qz_h2g(k);
      out.push_back(k->frame);
    }
    EXPECT_EQ(node->lastKey, prev);
    EXPECT_EQ(node->keyCount, static_cast<int32_t>(out.size()));
    return out;
  }
  static std::vector<int> kinds(const EvtWork* work) {
    std::vector<int> out;
    GuestAddress prev = 0;
    for (EvtNode* n = evt_node_at(work->firstNode); n; n = evt_node_at(n->next)) {
      EXPECT_EQ(n->prev, prev);
      prev = qz_h2g(n);
      out.push_back(n->kind);
    }
    EXPECT_EQ(work->lastNode, prev);
    EXPECT_EQ(work->nodeCount, static_cast<int32_t>(out.size()));
    return out;
  }
  static int32_t* cut_flag_word(int i) { return qz_guest_ptr<int32_t>(kScrGlobalArea) + 200 + i; }

  EvtWork* work_ = nullptr;
  QzpcEeFloatModeScope float_mode_;

 private:
  EvtNeighbourCalls saved_{};
};

}  // namespace event_test
