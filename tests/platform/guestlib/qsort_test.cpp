// The guest library's array sort: orders every input (sizes around the insertion-sort and
// ninther thresholds, many equal keys, records wider than a word) and keeps equal elements in
// order below 7 elements.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/guestlib/qsort.h"

namespace {

struct Rec {
  uint32_t key;
  uint32_t id;
  uint32_t pad;
};

int32_t by_key(const void* a, const void* b) {
  const uint32_t x = static_cast<const Rec*>(a)->key, y = static_cast<const Rec*>(b)->key;
  return x < y ? -1 : x > y ? 1 : 0;
}
int32_t words(const void* a, const void* b) {
  int32_t x, y;
  std::memcpy(&x, a, 4);
  std::memcpy(&y, b, 4);
  return x < y ? -1 : x > y ? 1 : 0;
}

TEST(GuestQsort, OrdersEveryInputAndKeepsTheElements) {
  uint32_t seed = 7;
  auto next = [&] { return (seed = seed * 1664525 + 1013904223) >> 8; };
  for (uint32_t n : {0u, 1u, 2u, 6u, 7u, 8u, 9u, 40u, 41u, 42u, 100u, 257u, 1000u}) {
    for (uint32_t spread : {1u, 3u, 1000000u}) {
      std::vector<Rec> recs(n);
      for (uint32_t i = 0; i < n; ++i) recs[i] = {next() % spread, i, 0xAB00 + i};
      std::vector<Rec> sorted = recs;
      func_005225f8(sorted.data(), static_cast<int32_t>(n), sizeof(Rec), &by_key);
      EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), [](const Rec& a, const Rec& b) { return a.key < b.key; }))
          << n << " elements, keys below " << spread;
      std::vector<uint32_t> ids;
      for (const Rec& r : sorted) {
        EXPECT_EQ(r.pad, 0xAB00 + r.id);  // records move whole
        EXPECT_EQ(r.key, recs[r.id].key);
        ids.push_back(r.id);
      }
      std::sort(ids.begin(), ids.end());
      for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(ids[i], i);
    }
  }
  // Already ordered, reversed and signed words.
  std::vector<int32_t> up(300), down(300);
  for (int i = 0; i < 300; ++i) up[i] = i - 150, down[i] = 150 - i;
  func_005225f8(up.data(), 300, 4, &words);
  func_005225f8(down.data(), 300, 4, &words);
  EXPECT_TRUE(std::is_sorted(up.begin(), up.end()));
  EXPECT_TRUE(std::is_sorted(down.begin(), down.end()));
  EXPECT_EQ(down.front(), -149);
}

TEST(GuestQsort, FewElementsKeepTheOrderOfEqualOnes) {
  std::vector<Rec> recs = {{2, 0, 0}, {1, 1, 0}, {2, 2, 0}, {1, 3, 0}, {0, 4, 0}, {1, 5, 0}};
  func_005225f8(recs.data(), 6, sizeof(Rec), &by_key);
  const uint32_t want[] = {4, 1, 3, 5, 0, 2};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(recs[i].id, want[i]);
  // Nothing to do: no array, fewer than two elements, no element size.
  func_005225f8(nullptr, 6, sizeof(Rec), &by_key);
  std::vector<Rec> one = {{3, 0, 0}, {1, 1, 0}};
  func_005225f8(one.data(), 1, sizeof(Rec), &by_key);
  func_005225f8(one.data(), 2, 0, &by_key);
  EXPECT_EQ(one[0].key, 3u);
}

}  // namespace
