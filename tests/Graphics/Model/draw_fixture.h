// Update and draw tests of the models: the skeleton fixture's engine (frames, hierarchies) with
// the recording stand-ins of the model fixture, effect trees and helper frames that record, one
// game tick per update, ready models over hand-made clumps with a frame, and the scene lights.
#pragma once
#include <map>
#include <string>

#include "Graphics/Model/mdl_calls.h"
#include "Graphics/Model/mdl_control.h"
#include "Graphics/Model/mdl_effect_list.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "model_fixture.h"
#include "skeleton_fixture.h"
#include "sg/sg_frame.h"
#include "sg/sg_light.h"

namespace mdltest {

// The frames the helper stand-in answers for "tarnHelperId" values.
inline std::map<int32_t, GuestAddress>& helper_frames() {
  static std::map<int32_t, GuestAddress> m;
  return m;
}

class Drawing : public Skeleton {
 protected:
  void SetUp() override {
    Skeleton::SetUp();
    seen() = Seen{};
    helper_frames().clear();
    saved_ = mdl_calls();
    install_recording_calls();
    qz_guest_write32(kSgUserDataResults + 8u * kSgUserDataMaterialKind, kMaterialExtension);
    MdlCalls& c = mdl_calls();
    c.tree_colour = [](void*, const uint8_t* rgba) {
      seen().calls.push_back("tree colour " + std::to_string(rgba[0]) + "," + std::to_string(rgba[1]) + "," +
                             std::to_string(rgba[2]) + "," + std::to_string(rgba[3]));
    };
    c.tree_draw = [](void*, int32_t layer) { seen().calls.push_back("tree draw " + std::to_string(layer)); };
    c.tree_scale = [](void*, float) {};
    c.tree_pose = [](void*, const SgMatrix*) {};
    c.tree_step = [](void*) {};
    c.helper_frame = [](GuestAddress, const char* key, int32_t value) -> GuestAddress {
      EXPECT_STREQ(key, "tarnHelperId");
      seen().calls.push_back("helper frame " + std::to_string(value));
      auto it = helper_frames().find(value);
      return it == helper_frames().end() ? 0 : it->second;
    };
    c.helper_frames = [](GuestAddress, const char*) { return static_cast<int32_t>(helper_frames().size()); };
    c.effect_layer_draw = [] { seen().calls.push_back("layer 8 drawn"); };
    // Copies and destruction over hand-made clumps: a copy gets a clump of its own, nothing else.
    c.clump_clone = [](GuestAddress) { return clump({geometry({material()})}); };
    c.clump_destroy = [](SgpClump*) { return 1; };
    c.buckets_create = [](GuestAddress) -> GuestAddress { return 0; };
    c.buckets_free = [](GuestAddress) {};
    c.pack_release_by_owner = [](GuestAddress) {};
    saved_ticks_ = qz_dt_ticks;
    qz_dt_ticks = 1;
    saved_lights_[0] = qz_guest_read32(kwln::kDirectionalLight);
    saved_lights_[1] = qz_guest_read32(kwln::kSecondaryLight);
  }
  void TearDown() override {
    qz_guest_write32(kwln::kDirectionalLight, saved_lights_[0]);
    qz_guest_write32(kwln::kSecondaryLight, saved_lights_[1]);
    qz_dt_ticks = saved_ticks_;
    mdl_calls() = saved_;
    Skeleton::TearDown();
  }

  static GuestAddress frame() { return qz_h2g(qzsg_SgFrameCreate()); }
  static SgFrame& F(GuestAddress f) { return *qz_guest_ptr<SgFrame>(f); }
  // A ready model over a clump of one atomic with one material whose stored colour is given,
  // the clump on a frame of its own.
  static GuestAddress ready_model(uint16_t type = kMdlTypeEnemy, uint32_t stored = 0xFF808080u,
                                  GuestAddress* material_out = nullptr, std::vector<std::string> names = {}) {
    static int16_t next_id = 1;
    const GuestAddress m = material(std::move(names));
    seen().stored[m] = stored;
    const GuestAddress c = clump({geometry({m})});
    qz_guest_ptr<SgpClump>(c)->frame = frame();
    const GuestAddress model = mdlInit(type, next_id++);
    mdl_at(model)->clump = c;
    mdl_at(model)->flags |= kMdlFlagReady;
    if (material_out) *material_out = m;
    return model;
  }
  // An effect list of one node with a running tree (the stand-ins record what reaches it).
  static GuestAddress effect_list() {
    const GuestAddress list = gblock(4), node = gblock(sizeof(MdlEffectNode)), tree = gblock(16);
    *qz_guest_ptr<MdlEffectNode>(node) = MdlEffectNode{0, 0, 0, tree, 0, 0};
    qz_guest_write32(list, node);
    return list;
  }
  // Puts the model into a slot of the parent as the attachment calls do.
  static void attach(GuestAddress parent, uint16_t slot, GuestAddress child, int32_t helper = -1) {
    MdlAttachSlot& a = mdl_at(parent)->attach[slot];
    a = MdlAttachSlot{1, {}, child, helper};
    mdl_at(child)->flags |= kMdlFlagOwnerUpdates | kMdlFlagAttached;
  }
  // A scene light (directional or secondary) whose frame's at vector points along `at`.
  static GuestAddress light(bool directional, const SgV3d& at) {
    const GuestAddress l = gblock(sizeof(SgpLight));
    std::memset(qz_g2h(l), 0, sizeof(SgpLight));
    const GuestAddress f = frame();
    SgMatrix& m = F(f).modelling;
    // An orthonormal frame around the at vector (right along x when at lies in the y-z plane).
    m.at = at;
    m.right = {1, 0, 0};
    m.up = {0, at.z, -at.y};
    m.flags = 3;
    qz_guest_ptr<SgpLight>(l)->frame = f;
    qz_guest_write32(directional ? kwln::kDirectionalLight : kwln::kSecondaryLight, l);
    return l;
  }
  static size_t count(const std::string& what) {
    size_t n = 0;
    for (const std::string& c : seen().calls) n += c == what;
    return n;
  }

  MdlCalls saved_{};
  int saved_ticks_ = 0;
  uint32_t saved_lights_[2] = {};
};

}  // namespace mdltest
