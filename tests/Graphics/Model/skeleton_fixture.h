// Skeleton tests of the models: the engine base with frames and the hierarchy plug-in (its
// standard keyframe scheme registered), the console float mode, chains of nodes with their own
// animations of two keyframes per node, animation tables and model records.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "../../sg/sg_objects_fixture.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_anim.h"
#include "Graphics/Model/mdl_hierarchy.h"
#include "Graphics/Model/mdl_model.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/update_rate.h"
#include "sg/sg_anim.h"
#include "sg/sg_hanim.h"
#include "sg/sg_lifecycle.h"

namespace mdltest {

inline uint32_t fbits(float f) { return qzpc_ee_bits(f); }

// One node's pose: rotation quaternion and translation.
struct NodePose {
  std::array<float, 4> q{0, 0, 0, 1};
  std::array<float, 3> t{0, 0, 0};
};

class Skeleton : public sgtest::Objects {
 protected:
  void SetUp() override {
    Objects::SetUp();
    *qz_guest_ptr<SgPluginRegistry>(kSgEngineRegistry) = SgPluginRegistry{0x12C, 0x12C, 0, 0, 0, 0};
    ASSERT_EQ(qzsg_func_003d4fc0(), 1);
    ASSERT_EQ(qzsg_func_00396f00(), 1);
    open_modules();
    ASSERT_TRUE(sgtest::open_hanim_data());
    mdlClearListTails();
    saved_dt_ = qz_dt;
    qz_dt = 1.0f;
  }
  void TearDown() override {
    qz_dt = saved_dt_;
    HAnimClose(globals(), 0, 0);
    Objects::TearDown();
  }

  static GuestAddress words(const std::vector<int32_t>& v) {
    const GuestAddress a = block(4 * static_cast<uint32_t>(v.size()));
    std::memcpy(qz_g2h(a), v.data(), 4 * v.size());
    return a;
  }
  // A chain of n nodes (each the child of the one before) with ids 1..n, or the given ids.
  static GuestAddress chain(int32_t n, std::vector<int32_t> ids = {}, int32_t flags = 0) {
    std::vector<int32_t> node_flags(static_cast<size_t>(n), 0);
    node_flags.back() = kSgHAnimPop;
    if (ids.empty())
      for (int32_t i = 0; i < n; ++i) ids.push_back(i + 1);
    return qzsg_func_00396fb0(n, words(node_flags), words(ids), flags, 36);
  }
  static SgpHAnimHierarchy& H(GuestAddress h) { return *qz_guest_ptr<SgpHAnimHierarchy>(h); }
  static SgtAnimInterpolator& I(GuestAddress i) { return *qz_guest_ptr<SgtAnimInterpolator>(i); }
  static SgMatrix& M(GuestAddress h, int32_t i) {
    return *qz_guest_ptr<SgMatrix>(H(h).matrices + 64 * static_cast<uint32_t>(i));
  }
  // An animation of the standard scheme for n nodes: keyframes at 0 and at the duration.
  static GuestAddress clip(int32_t n, float duration, const std::function<NodePose(int32_t node, int32_t key)>& pose) {
    const GuestAddress a = qzsg_func_003d51c0(1, 2 * n, 0, duration);
    const SgtAnimClip& c = *qz_guest_ptr<SgtAnimClip>(a);
    for (int32_t k = 0; k < 2; ++k)
      for (int32_t i = 0; i < n; ++i) {
        const uint32_t at = static_cast<uint32_t>(k * n + i);
        const NodePose p = pose(i, k);
        SgpHAnimKey key{k ? c.keyframes + 36u * static_cast<uint32_t>(i) : 0, k ? duration : 0.0f,
                        {p.q[0], p.q[1], p.q[2], p.q[3]}, {p.t[0], p.t[1], p.t[2]}};
        std::memcpy(qz_g2h(c.keyframes + 36 * at), &key, sizeof key);
      }
    return a;
  }
  // Every node one unit along y from its parent; the keyframes at the end move it by `end_x` along x.
  static GuestAddress walk_clip(int32_t n, float duration, float end_x = 0.0f) {
    return clip(n, duration, [=](int32_t, int32_t k) { return NodePose{{0, 0, 0, 1}, {k ? end_x : 0.0f, 1, 0}}; });
  }
  // A table of these animations (0 and the placeholder mark allowed).
  static GuestAddress table(const std::vector<GuestAddress>& animations) {
    const GuestAddress t = mdlCreateAnimEntryTable(static_cast<uint16_t>(animations.size()));
    for (size_t i = 0; i < animations.size(); ++i)
      qz_guest_ptr<MdlAnimEntry>(t + 16 + 80 * static_cast<uint32_t>(i))->animation = animations[i];
    return t;
  }
  static bool live(GuestAddress a) { return sgtest::arena_header_word(qz_g2h(a), 1) == sgtest::kLive; }
  // A slot (in a model record) over a hierarchy and a table.
  static MdlAnimSlotState* slot(GuestAddress hierarchy, GuestAddress table, int which = 0) {
    const GuestAddress m = mdlInit(kMdlTypeNpc, 1);
    MdlAnimSlotState* s = &mdl_at(m)->slots[which];
    s->hierarchy = hierarchy;
    s->table = table;
    return s;
  }
  static std::vector<uint8_t> matrices(GuestAddress h) {
    const auto* p = static_cast<const uint8_t*>(qz_g2h(H(h).matrices));
    return std::vector<uint8_t>(p, p + 64 * static_cast<size_t>(H(h).node_count));
  }

  QzpcEeFloatModeScope mode_;
  float saved_dt_ = 1.0f;
};

}  // namespace mdltest
