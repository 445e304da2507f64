// Model tests: the engine base with streams and the test arena, the console float mode, cleared
// model lists, hand-made clumps (atomics, geometries, materials with user data) in guest memory,
// and recording stand-ins for the field's drawing and material user data and the render states.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../../sg/sg_fixture.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_calls.h"
#include "Graphics/Model/mdl_model.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_atomic.h"
#include "sg/sg_clump.h"
#include "sg/sg_geometry.h"
#include "sg/sg_material.h"
#include "sg/sg_userdata.h"

namespace mdltest {
using sgtest::arena;

inline uint32_t bits(float f) { return qzpc_ee_bits(f); }
inline float from_bits(uint32_t u) { return qzpc_ee_float(u); }

// The materials' user-data extension lies right behind the 28-byte material record.
constexpr uint32_t kMaterialExtension = sizeof(SgpMaterial);
constexpr uint32_t kMaterialBlock = kMaterialExtension + sizeof(SgUserDataList);

// What the stand-ins saw.
struct Seen {
  std::map<GuestAddress, uint32_t> stored;  // "tarnmodelMatColor" per material
  std::vector<std::pair<GuestAddress, uint32_t>> stored_writes;
  std::vector<GuestAddress> backups;
  std::vector<std::string> calls;  // in order: "gs 3=0x7008D", "state 6=1", "visible", "bucket 0"
  uint32_t fog = 1;
};
inline Seen& seen() {
  static Seen s;
  return s;
}

inline std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%X", v);
  return b;
}

// Released animations and UV dictionaries go back to the test arena, so that what a model
// releases, and how often, shows in the arena's live blocks.
inline void release_into_arena() {
  mdl_calls().anim_release = [](GuestAddress a) -> int32_t {
    sgtest::arena_free(qz_g2h(a));
    return 1;
  };
  mdl_calls().dict_destroy = [](GuestAddress d) -> int32_t {
    sgtest::arena_free(qz_g2h(d));
    return 1;
  };
}

// A guest block of n bytes from the test arena.
inline GuestAddress gblock(uint32_t n) { return qz_h2g(sgtest::arena_alloc(n, 0)); }

// Recording stand-ins for the field's drawing and material user data and the render states.
inline void install_recording_calls() {
  MdlCalls& c = mdl_calls();
  c.mat_user_int = [](GuestAddress m, const char* name) -> int32_t {
    EXPECT_STREQ(name, "tarnmodelMatColor");
    auto it = seen().stored.find(m);
    return it == seen().stored.end() ? 0 : static_cast<int32_t>(it->second);
  };
  c.set_mat_colour_user_data = [](GuestAddress m, const uint8_t* rgba) {
    const uint32_t v = uint32_t(rgba[3]) << 24 | uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
    seen().stored[m] = v;
    seen().stored_writes.push_back({m, v});
  };
  c.ensure_mat_colour_backup = [](GuestAddress m) { seen().backups.push_back(m); };
  c.render_visible_atomics = [](GuestAddress) { seen().calls.push_back("visible"); };
  c.bucket_pass[0] = [](GuestAddress, int32_t z) { seen().calls.push_back("bucket 0 z" + std::to_string(z)); };
  c.bucket_pass[1] = [](GuestAddress, int32_t z) { seen().calls.push_back("bucket 1 z" + std::to_string(z)); };
  c.bucket_pass[2] = [](GuestAddress, int32_t z) { seen().calls.push_back("bucket 2 z" + std::to_string(z)); };
  c.gs_state_set = [](int32_t s, uint32_t v) {
    seen().calls.push_back("gs " + std::to_string(s) + "=" + hex(v));
    return 1;
  };
  c.state_set = [](uint32_t s, uint32_t v) {
    seen().calls.push_back("state " + std::to_string(s) + "=" + std::to_string(v));
  };
  c.state_get = [](uint32_t s) -> uint32_t {
    seen().calls.push_back("get " + std::to_string(s));
    return seen().fog;
  };
}

inline GuestAddress text(const std::string& s) {
  const GuestAddress a = gblock(static_cast<uint32_t>(s.size()) + 1);
  std::memcpy(qz_g2h(a), s.c_str(), s.size() + 1);
  return a;
}
// A material with the colour and, when given, a "name" string array of these elements.
inline GuestAddress material(std::vector<std::string> names = {}, const uint8_t (&rgba)[4] = {255, 255, 255, 255},
                             SgSurfaceProperties surface = {0.5f, 0.25f, 0.75f}) {
  const GuestAddress m = gblock(kMaterialBlock);
  std::memset(qz_g2h(m), 0, kMaterialBlock);
  SgpMaterial* p = qz_guest_ptr<SgpMaterial>(m);
  std::memcpy(p->colour, rgba, 4);
  p->surface = surface;
  if (!names.empty()) {
    const GuestAddress slots = gblock(sizeof(SgUserDataArray));
    const GuestAddress elements = gblock(4 * static_cast<uint32_t>(names.size()));
    for (size_t i = 0; i < names.size(); ++i) qz_guest_write32(elements + 4 * static_cast<uint32_t>(i), text(names[i]));
    *qz_guest_ptr<SgUserDataArray>(slots) = {text("name"), 3, static_cast<int32_t>(names.size()), elements};
    *qz_guest_ptr<SgUserDataList>(m + kMaterialExtension) = {1, slots};
  }
  return m;
}
inline GuestAddress geometry(const std::vector<GuestAddress>& materials) {
  const GuestAddress g = gblock(sizeof(SgpGeometry));
  std::memset(qz_g2h(g), 0, sizeof(SgpGeometry));
  SgpGeometry* p = qz_guest_ptr<SgpGeometry>(g);
  const GuestAddress array = gblock(4 * static_cast<uint32_t>(materials.size() + 1));
  for (size_t i = 0; i < materials.size(); ++i) qz_guest_write32(array + 4 * static_cast<uint32_t>(i), materials[i]);
  p->matList.materials = array;
  p->matList.count = static_cast<int32_t>(materials.size());
  p->matList.space = p->matList.count;
  return g;
}
// A clump whose atomics have these geometries, in for-all order.
inline GuestAddress clump(const std::vector<GuestAddress>& geometries, std::vector<GuestAddress>* atomics = nullptr) {
  const GuestAddress c = gblock(sizeof(SgpClump));
  std::memset(qz_g2h(c), 0, sizeof(SgpClump));
  const GuestAddress head = c + offsetof(SgpClump, atomics);
  GuestAddress last = head;
  for (GuestAddress g : geometries) {
    const GuestAddress a = gblock(sizeof(SgpAtomic));
    std::memset(qz_g2h(a), 0, sizeof(SgpAtomic));
    qz_guest_ptr<SgpAtomic>(a)->geometry = g;
    qz_guest_ptr<SgpAtomic>(a)->clump = c;
    const GuestAddress link = a + offsetof(SgpAtomic, inClumpLink);
    qz_guest_write32(last, link);      // previous's next
    qz_guest_write32(link + 4, last);  // this one's previous
    last = link;
    if (atomics) atomics->push_back(a);
  }
  qz_guest_write32(last, head);
  qz_guest_write32(head + 4, last);
  return c;
}
inline std::vector<uint8_t> colour_of(GuestAddress m) {
  const uint8_t* c = qz_guest_ptr<SgpMaterial>(m)->colour;
  return {c[0], c[1], c[2], c[3]};
}

class Models : public sgtest::Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    open_streams();
    mdlClearListTails();
    seen() = Seen{};
    saved_ = mdl_calls();
    install_recording_calls();
    // The material kind's user-data extension offset.
    qz_guest_write32(kSgUserDataResults + 8u * kSgUserDataMaterialKind, kMaterialExtension);
  }
  void TearDown() override {
    mdl_calls() = saved_;
    Engine::TearDown();
  }

  MdlCalls saved_{};
  QzpcEeFloatModeScope mode_;
};

}  // namespace mdltest
