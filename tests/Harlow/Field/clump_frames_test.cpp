// Integer user data on a clump's frames: the frame search order (root first, each frame before
// its children, a match ending only its own sibling list), the count and the n-th element.
#include "clump_fixture.h"

namespace fieldtest {
namespace {

class Frames : public ClumpDraw {
 protected:
  // A frame whose user-data extension (after the record) holds integer arrays named key.
  static GuestAddress frame_with(std::vector<std::vector<int32_t>> arrays, const char* key = "tarnHelperId") {
    const GuestAddress f = qz_h2g(qzsg_SgFrameCreate());
    const GuestAddress ext = f + kSgFrameRecordSize;
    std::memset(qz_g2h(ext), 0, sizeof(SgUserDataList));
    for (const auto& values : arrays) {
      const int32_t slot = qzsg_func_003bc9c0(ext, text(key), 1, int32_t(values.size()));
      EXPECT_GE(slot, 0);
      for (size_t e = 0; e < values.size(); ++e)
        SgpUserDataArraySetInt(qzsg_func_003bcf60(f, slot), int32_t(e), values[e]);
    }
    return f;
  }
  static void add(GuestAddress parent, GuestAddress child) {
    qzsg_SgFrameAddChild(qz_guest_ptr<SgFrame>(parent), qz_guest_ptr<SgFrame>(child));
  }
  static GuestAddress clump_at(GuestAddress root) {
    SgpClump* c = qzsg_SgpClumpCreate();
    c->frame = root;
    return qz_h2g(c);
  }
};

TEST_F(Frames, SearchOrderCountAndNth) {
  // root {1}; children a {5, 6} and b {}; a's child a1 {5}; b's child b1 {5, 9} {7}.
  const GuestAddress root = frame_with({{1}});
  const GuestAddress a = frame_with({{5, 6}});
  const GuestAddress b = frame_with({});
  const GuestAddress a1 = frame_with({{5}});
  const GuestAddress b1 = frame_with({{5, 9}, {7}});
  add(root, a);
  add(root, b);
  add(a, a1);
  add(b, b1);
  // The engine puts a new child first: root's children are b, a.
  const GuestAddress first = qz_guest_ptr<SgFrame>(root)->child;
  ASSERT_EQ(first, b);
  const GuestAddress c = clump_at(root);

  EXPECT_EQ(Q_Clump_FindIntUsrDataFrame(c, "tarnHelperId", 1), root);
  EXPECT_EQ(Q_Clump_FindIntUsrDataFrame(c, "tarnHelperId", 6), a);
  EXPECT_EQ(Q_Clump_FindIntUsrDataFrame(c, "tarnHelperId", 7), b1);
  EXPECT_EQ(Q_Clump_FindIntUsrDataFrame(c, "tarnHelperId", 4), 0u);
  EXPECT_EQ(Q_Clump_FindIntUsrDataFrame(c, "tarnOther", 5), 0u);
  // 5 is on b1 (reached first, ending only b1's sibling list) and on a (reached later; its
  // child a1 is then not searched): the last one reached wins.
  EXPECT_EQ(Q_Clump_FindIntUsrDataFrame(c, "tarnHelperId", 5), a);
  // Remove a's 5: the search goes on into a1, the last match.
  SgpUserDataArraySetInt(qzsg_func_003bcf60(a, 0), 0, 0);
  EXPECT_EQ(Q_Clump_FindIntUsrDataFrame(c, "tarnHelperId", 5), a1);
  SgpUserDataArraySetInt(qzsg_func_003bcf60(a, 0), 0, 5);

  EXPECT_EQ(Q_Clump_CountIntUsrData(c, "tarnHelperId"), 7);
  EXPECT_EQ(Q_Clump_CountIntUsrData(c, "tarnOther"), 0);
  // Search order: root, then first child and its subtree, then second and its subtree.
  std::vector<std::pair<int32_t, GuestAddress>> order = {{1, root}};
  const std::vector<std::pair<int32_t, GuestAddress>> underA = {{5, a}, {6, a}, {5, a1}};
  const std::vector<std::pair<int32_t, GuestAddress>> underB = {{5, b1}, {9, b1}, {7, b1}};
  for (const auto& p : underB) order.push_back(p);
  for (const auto& p : underA) order.push_back(p);
  for (int32_t n = 0; n < 7; ++n) {
    ClumpIntUsrData out{-1, 1};
    Q_Clump_GetIntUsrDataAt(&out, c, "tarnHelperId", n);
    EXPECT_EQ(out.value, order[size_t(n)].first) << n;
    EXPECT_EQ(out.frame, order[size_t(n)].second) << n;
  }
  for (int32_t n : {7, 100, -1}) {
    ClumpIntUsrData out{-1, 1};
    Q_Clump_GetIntUsrDataAt(&out, c, "tarnHelperId", n);
    EXPECT_EQ(out.value, 0);
    EXPECT_EQ(out.frame, 0u);
  }
  // An array that lost its elements counts for nothing.
  qz_guest_ptr<SgUserDataArray>(qzsg_func_003bcf60(root, 0))->elements = 0;
  EXPECT_EQ(Q_Clump_FindIntUsrDataFrame(c, "tarnHelperId", 1), 0u);
}

}  // namespace
}  // namespace fieldtest
