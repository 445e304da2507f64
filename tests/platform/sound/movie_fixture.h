// Movies for the player tests: MPEG-2 video and ADX audio made here, interleaved into a program
// stream and written into the developer folder; guest memory and the guest heap the player's
// picture buffers come from.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "adx_builder.h"
#include "movie_builder.h"
#include "movie_vfs.h"
#include "mpeg2_builder.h"
#include "platform/guestlib/heap.h"
#include "platform/guestlib/reent.h"
#include "platform/runtime/guest_memory.h"
#include "platform/sound/movie_player.h"
#include "platform/sound/sound.h"
#include "program_stream_builder.h"

namespace movie_test {

constexpr GuestAddress kReentRecord = 0x1FF0000;
constexpr GuestAddress kFrameInfo = 0x1FE0000;  // the game's 144-byte frame information
constexpr GuestAddress kCreation = 0x1FE1000;   // a 48-byte creation record

inline bool guest_ready() {
  if (qz_guest_init() != 0) return false;
  if (qz_guest_read32(kGuestReentWord) != kReentRecord) {
    memset(qz_g2h(kReentRecord), 0, sizeof(GuestReent));
    qz_guest_write32(kGuestReentWord, kReentRecord);
  }
  GuestAddress start = 0, end = 0;
  if (qzpc_heap_guest_span(&start, &end) == 0) return true;  // another fixture set it up
  return qzpc_heap_init(qz_g2h(kHeapStartupBase), kHeapStartupSize) == 0;
}

// Movie players on any test base (a plain test, the offline mixer).
template <class Base>
class MoviesOn : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    ASSERT_TRUE(guest_ready());
    ASSERT_TRUE(files_.ok());
    memset(qz_g2h(kCreation), 0, 48);
  }
  void TearDown() override {
    for (uint32_t p : made_) func_0057db58(p);
    Base::TearDown();
  }
  uint32_t create() {
    const uint32_t p = func_0057d5d8(qz_g2h(kCreation));
    if (p) made_.push_back(p);
    return p;
  }
  // A created player playing `name` (written from `m` first).
  uint32_t play(const std::string& name, const MovieSpec& m = {}, int loop = 0) {
    files_.write(name, movie_bytes(m));
    const uint32_t p = create();
    EXPECT_NE(p, 0u);
    EXPECT_EQ(qzpc_movie_start(p, name.c_str(), loop), 1);
    return p;
  }
  // One get-current-frame call: the 13 words written.
  static std::vector<int32_t> frame(uint32_t p) {
    memset(qz_g2h(kFrameInfo), 0xEE, 144);
    func_0057e530(p, qz_g2h(kFrameInfo));
    std::vector<int32_t> w(kMovieFrameInfoWords);
    memcpy(w.data(), qz_g2h(kFrameInfo), sizeof(int32_t) * w.size());
    return w;
  }
  // Calls until a picture comes (at most `limit` calls): its words, or empty.
  static std::vector<int32_t> next_picture(uint32_t p, int limit = 40) {
    for (int i = 0; i < limit; ++i) {
      std::vector<int32_t> w = frame(p);
      if (w[0]) return w;
    }
    return {};
  }
  MovieFiles files_;
  std::vector<uint32_t> made_;
};
using Movies = MoviesOn<::testing::Test>;

}  // namespace movie_test
