// Maestro tests: a maestro fixture with the executable's data planted, a spy handler and
// read hook, nodes appended in place, and sections read through memory streams.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "anim2d_support.h"
#include "../2d/toolkit2d_scene_fixture.h"
#include "anim2d_fixture.h"
#include "sg/anim2d/sgt2d_maestro.h"

namespace anim2dtest {
namespace {

constexpr uint32_t kQueueCapacity = 64;

// What the spies saw: handled message types, read-hook calls, walked nodes.
struct Seen {
  static std::vector<int32_t>& handled() { static std::vector<int32_t> v; return v; }
  static std::vector<int32_t>& targets() { static std::vector<int32_t> v; return v; }
  static int& hooks() { static int n = 0; return n; }
  static int& stopAt() { static int n = -1; return n; }
  static int& postList() { static int n = -1; return n; }
  static int& reenter() { static int n = 0; return n; }
  static std::vector<GuestAddress>& walked() { static std::vector<GuestAddress> v; return v; }
};

[[maybe_unused]] uint32_t hook_spy(GuestAddress, GuestAddress, GuestAddress, int32_t) { return ++Seen::hooks(), 1; }

// Records the message; stops on the type named in stopAt (once); posts postList; re-enters.
uint32_t handler_spy(GuestAddress m, GuestAddress msg) {
  const Sgt2dMessage* e = qz_guest_ptr<Sgt2dMessage>(msg);
  Seen::handled().push_back(e->type);
  Seen::targets().push_back(e->target);
  if (Seen::reenter()) {
    const size_t before = Seen::handled().size();
    EXPECT_EQ(func_004b3cc0(m), m);
    EXPECT_EQ(Seen::handled().size(), before);  // the nested call takes nothing
  }
  if (Seen::postList() >= 0) func_004b39f0(m, Seen::postList());
  if (e->type == Seen::stopAt()) {
    Seen::stopAt() = -1;
    return 0;
  }
  return msg;
}

[[maybe_unused]] uint32_t walk_fail_on_3(GuestAddress m, GuestAddress node, uint32_t) {
  Seen::walked().push_back(node);
  return maestro_at(m)->currentNode == 3 ? 0 : m;
}

class Maestro : public Anim2d {
 protected:
  void SetUp() override {
    Anim2d::SetUp();
    plant(kQueueCapacity);
    Seen::handled().clear();
    Seen::targets().clear();
    Seen::walked().clear();
    Seen::hooks() = 0;
    Seen::stopAt() = Seen::postList() = -1;
    Seen::reenter() = 0;
  }
  // The executable's data the maestro reads: the hook rows (read hook in the second word), the
  // queue capacity and the default handler's dispatch table.
  static void plant(uint32_t capacity, GuestAddress hook = 0x4B3710) { anim2ddata::plant_message_data(capacity, hook); }
  static void plant_dispatch() { anim2ddata::plant_handler_dispatch(); }
  // Ready to read and draw whole .anm scenes: the default handler's dispatch table, the shape
  // modules and the root's neutral colours (close the modules with t2dtest::close_shape_modules).
  void open_scenes() {
    plant_dispatch();
    ASSERT_TRUE(t2dtest::open_shape_modules(globals()));
    for (int c = 0; c < 4; ++c) {
      qz_guest_ptr<float>(kRootColourMult)[c] = 1;
      qz_guest_ptr<float>(kRootColourOffset)[c] = 0;
    }
  }
  // Every shape below the scene renders through the callback.
  static void render_shapes_with(GuestAddress scene, void* (*callback)(void*)) {
    std::vector<GuestAddress> stack{scene};
    while (!stack.empty()) {
      const GuestAddress o = stack.back();
      stack.pop_back();
      for (int32_t i = 0, n = FUN_004ae8f0(o); i < n; ++i) {
        const GuestAddress c = FUN_004ae900(o, i);
        if (t2d_object(c)->kind == kSgt2dScene) stack.push_back(c);
        if (t2d_object(c)->kind == kSgt2dShape)
          qz_guest_ptr<SgpAtomic>(t2d_object(c)->shape.atomic)->renderCallBack = fn(callback, "pp");
      }
    }
  }
  static GuestAddress create() {
    const GuestAddress m = func_004b43c0();
    EXPECT_NE(m, 0u);
    return m;
  }
  static int32_t count(GuestAddress list) { return qzsg__sgSListGetNumEntries(qz_guest_ptr<SgSList>(list)); }
  static Sgt2dAnimNode* node_of(GuestAddress m, int i) { return qz_guest_ptr<Sgt2dAnimNode>(FUN_004b4a60(m, i)); }
  // Appends n zeroed nodes with the given parents and child indices.
  static void add_nodes(GuestAddress m, const std::vector<std::pair<int32_t, int32_t>>& links) {
    const GuestAddress first = func_004c1f70(maestro_at(m)->nodes, int32_t(links.size()), 0x301A9);
    ASSERT_NE(first, 0u);
    std::memset(qz_g2h(first), 0, 60 * links.size());
    for (size_t i = 0; i < links.size(); ++i) {
      node_of(m, int(i))->parent = links[i].first;
      node_of(m, int(i))->childIndex = links[i].second;
    }
  }
  // Reads one section through a memory stream whose bytes go back to the arena afterwards.
  static GuestAddress section(GuestAddress (*read)(GuestAddress, GuestAddress), GuestAddress m,
                              const std::vector<uint8_t>& bytes) {
    void* b = arena_alloc(uint32_t(bytes.size()), 0);
    std::memcpy(b, bytes.data(), bytes.size());
    const SgMemory mem{qz_h2g(b), uint32_t(bytes.size())};
    auto* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &mem));
    const GuestAddress r = read(m, qz_h2g(s));
    qzsg_SgStreamClose(s, nullptr);
    arena_free(b);
    return r;
  }
  GuestAddress with_tables(const std::vector<int32_t>& starts, const std::vector<AnmMessage>& messages,
                           const std::vector<AnmLabel>& labels = {}) {
    const GuestAddress m = create();
    EXPECT_EQ(section(func_004b3900, m, AnmMaestroTables::starts_section(starts)), m);
    EXPECT_EQ(section(func_004b3ac0, m, AnmMaestroTables::messages_section(messages)), m);
    EXPECT_EQ(section(func_004b2f10, m, AnmMaestroTables::labels_section(labels)), m);
    maestro_at(m)->messageHandler = fn(&handler_spy, "iii");
    return m;
  }
  static const Sgt2dMessageQueue* queue(GuestAddress m) {
    return qz_guest_ptr<Sgt2dMessageQueue>(maestro_at(m)->messageQueue);
  }
  static const Sgt2dMessage* slot(GuestAddress m, int i) {
    return qz_guest_ptr<Sgt2dMessage>(queue(m)->entries) + i;
  }
};

}  // namespace
}  // namespace anim2dtest
