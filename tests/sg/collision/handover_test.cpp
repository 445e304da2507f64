// Callbacks registered under the field's other signature strings, which take no distance: the
// registry hands each argument over in order with the float skipped.
#include "coll_fixture.h"

namespace colltest {

struct Seen4 {
  void* a[4];
  int calls;
};
inline Seen4& seen4() {
  static Seen4 s;
  return s;
}
// World: (query, sector, hit, data), registered "ppppp".
inline void* world_no_distance(void* q, void* sector, void* hit, void* data) {
  seen4() = Seen4{{q, sector, hit, data}, seen4().calls + 1};
  return hit;
}
// Atomic: (query, hit, data), registered "pppp".
inline void* atomic_no_distance(void* q, void* hit, void* data) {
  seen4() = Seen4{{q, hit, data, nullptr}, seen4().calls + 1};
  return hit;
}

class Handover : public Coll {};

// The body leaves out the site's float, so its fourth argument is the data word, not the distance.
TEST_F(Handover, WorldCallbackWithoutDistance) {
  std::vector<float> v = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  colltree::WorldSpec s;
  s.sectorDepth = 0;
  const colltree::World cw = colltree::write_world(v, {{0, 1, 2}}, s, alloc());
  const float a[3] = {0.25f, 0.25f, 1}, b[3] = {0.25f, 0.25f, -1};
  CollQuery* q = line(a, b);
  const GuestAddress cb = qz_fn_h2g_sig(reinterpret_cast<const void*>(&world_no_distance), "ppppp");
  seen4() = Seen4{};
  on_guest_stack([&] { func_00464020(cw.world, q, cb, static_cast<int32_t>(data_)); });
  ASSERT_EQ(seen4().calls, 1);
  EXPECT_EQ(seen4().a[0], q);
  EXPECT_EQ(seen4().a[1], qz_g2h(cw.leaves[0].sector));
  EXPECT_EQ(static_cast<CollTriangleHit*>(seen4().a[2])->index, 0);
  EXPECT_EQ(seen4().a[3], qz_g2h(data_));
}

TEST_F(Handover, AtomicCallbackWithoutDistance) {
  const GuestAddress g = geometry({{0, 0, 0, 1, 0, 0, 0, 1, 0}}, {{0, 1, 2}}, true);
  const GuestAddress lineAt = block(24);
  const float l[6] = {0.25f, 0.25f, 1, 0.25f, 0.25f, -1};
  std::memcpy(qz_g2h(lineAt), l, 24);
  const GuestAddress query = block(sizeof(CollQuery));
  const GuestAddress cb = qz_fn_h2g_sig(reinterpret_cast<const void*>(&atomic_no_distance), "pppp");
  seen4() = Seen4{};
  int32_t r = 0;
  on_guest_stack([&] {
    r = func_00461ea0(qz_guest_ptr<SgpGeometry>(g), qz_guest_ptr<float>(lineAt), query, cb,
                      static_cast<int32_t>(data_));
  });
  ASSERT_EQ(seen4().calls, 1);
  EXPECT_EQ(seen4().a[0], qz_g2h(query));
  EXPECT_EQ(static_cast<CollTriangleHit*>(seen4().a[1])->index, 0);
  EXPECT_EQ(seen4().a[2], qz_g2h(data_));
  EXPECT_EQ(static_cast<GuestAddress>(r), qz_h2g(seen4().a[1]));
}

}  // namespace colltest
