// The movie picture upload on real GL: the game's copy of a picture buffer (as the movie task
// makes it) loaded into a movie raster through the stamp (GPU conversion, CPU conversion with the
// GPU switched off, a picture of another size than the raster), or detiled from the copy's own
// macroblocks (an old stamp, whole and short macroblock counts); and a frame for a person to see.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../sound/movie_fixture.h"
#include "fresh_process.h"
#include "platform/settings/qzpng.h"
#include "platform/sound/movie_video.h"
#include "raster_gl_fixture.h"
#include "test_picture.h"

namespace {

using namespace movie_test;
using Bytes = std::vector<uint8_t>;

constexpr GuestAddress kCopy = 0x1C00000;  // the game's frame copy (1,146,880 bytes)
constexpr int32_t kMovieRasterFlags = 0x584;

class MovieUpload : public MoviesOn<RasterGl> {
 protected:
  void SetUp() override {
    setenv("QZPC_MOVIE_CLOCK", "tick", 1);
    MoviesOn<RasterGl>::SetUp();
  }
  // Copies a handed-out picture as the movie task does (width x height x 4 bytes).
  static void copy_picture(const std::vector<int32_t>& w) {
    memcpy(qz_g2h(kCopy), qz_g2h(uint32_t(w[0])), size_t(w[3]) * size_t(w[4]) * 4);
  }
  // Plays `name` and copies its first picture: the frame information, empty when none came.
  std::vector<int32_t> first_copied(const std::string& name, const MovieSpec& m = {}, uint32_t* player = nullptr) {
    const uint32_t p = play(name, m);
    if (player) *player = p;
    const std::vector<int32_t> w = next_picture(p);
    if (!w.empty()) copy_picture(w);
    return w;
  }
  static void upload(SgRaster* r, const std::vector<int32_t>& w) { qzpc_movie_upload(r, kCopy, w[5], w[6]); }
  static Bytes shown(SgRaster* r) { return read_texture(qzgl_raster_texture(r), r->width, r->height); }
  // The CPU conversion of the picture the copy's stamp names.
  static Bytes cpu_picture() {
    const qzmpeg2_picture* p = qzmpeg2_resolve_stamp(qz_g2h(kCopy), kCopy, 0, 0);
    if (!p) return {};
    Bytes out(size_t(p->width) * p->height * 4);
    if (qzmpeg2_frame_to_rgba_ipu(p, out.data(), p->width * 4) != 0) return {};
    return out;
  }
  static int max_difference(const Bytes& a, const Bytes& b) {
    int m = a.size() == b.size() ? 0 : 999;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) m = std::max(m, std::abs(int(a[i]) - int(b[i])));
    return m;
  }
  // Tiled 32-bit macroblocks with a pattern per pixel: the pixel (x, y) of the picture is at
  // macroblock (x / 16) * rows + y / 16, line y % 16, column x % 16.
  static void plant_tiles(int32_t columns, int32_t rows) {
    auto* t = static_cast<uint8_t*>(qz_g2h(kCopy));
    for (int32_t y = 0; y < rows * 16; ++y)
      for (int32_t x = 0; x < columns * 16; ++x) {
        uint8_t* px = t + (size_t(x / 16) * rows + y / 16) * 1024 + (size_t(y % 16) * 16 + x % 16) * 4;
        px[0] = uint8_t(x), px[1] = uint8_t(y), px[2] = uint8_t(x ^ y), px[3] = 0x80;
      }
  }
};

TEST_F(MovieUpload, ACurrentStampIsConvertedOnTheGpu) {
  SgRaster* r = make(64, 48, kMovieRasterFlags);
  ASSERT_NE(r, nullptr);
  const std::vector<int32_t> w = first_copied("GPU.SFD");
  ASSERT_FALSE(w.empty());
  const int64_t before = qzpc_movie_upload_gpu_frames();
  upload(r, w);
  EXPECT_EQ(qzpc_movie_upload_gpu_frames(), before + 1);
  const Bytes s = shown(r);
  // The GPU's fixed-point conversion and libswscale's agree to a step or two.
  EXPECT_LE(max_difference(s, cpu_picture()), 3);
  // Guest memory took only the stamp: the rest of the copy is zero.
  const auto* copy = static_cast<const uint8_t*>(qz_g2h(kCopy));
  EXPECT_EQ(std::count(copy + 16, copy + 64 * 48 * 4, 0), 64 * 48 * 4 - 16);
  // A person's look at the frame: the moving test pattern, written and put in place.
  EXPECT_TRUE(put_test_png("movie-upload-frame.png", s.data(), 64, 48));
}

TEST_F(MovieUpload, WithTheGpuOffTheCpuConvertsTheSamePicture) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        setenv("QZPC_MOVIE_GPU", "0", 1);
        SgRaster* r = make(64, 48, kMovieRasterFlags);
        CHILD_CHECK(r != nullptr);
        const std::vector<int32_t> w = first_copied("CPU.SFD");
        CHILD_CHECK(!w.empty());
        upload(r, w);
        CHILD_CHECK(qzpc_movie_upload_gpu_frames() == 0);
        const Bytes want = cpu_picture();
        CHILD_CHECK(!want.empty() && shown(r) == want);
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(MovieUpload, AnOlderStampLoadsTheCopysOwnBytes) {
  SgRaster* r = make(64, 48, kMovieRasterFlags);
  ASSERT_NE(r, nullptr);
  uint32_t p = 0;
  const std::vector<int32_t> w = first_copied("OLD.SFD", MovieSpec{}, &p);
  ASSERT_FALSE(w.empty());
  ASSERT_NE(frame(p)[0], 0);  // the next picture: the copy's serial is old now
  upload(r, w);
  const Bytes s = shown(r);
  // The stamp's 16 bytes are the first four pixels, everything else black; alpha 255 throughout.
  Bytes want(64 * 48 * 4, 0);
  memcpy(want.data(), qz_g2h(kCopy), 16);
  for (size_t i = 3; i < want.size(); i += 4) want[i] = 255;
  EXPECT_EQ(s, want);
}

TEST_F(MovieUpload, TiledMacroblocksFillTheRasterOrLeaveTheRowsBelowThemZero) {
  SgRaster* r = make(640, 448, kMovieRasterFlags);
  ASSERT_NE(r, nullptr);
  for (int32_t rows : {28, 23}) {
    memset(qz_g2h(kCopy), 0, 40 * 28 * 1024);
    plant_tiles(40, rows);
    qzpc_movie_upload(r, kCopy, 40, rows);
    const Bytes s = shown(r);
    int wrong = 0;
    for (int y = 0; y < 448; ++y)
      for (int x = 0; x < 640; ++x) {
        const uint8_t* px = &s[(size_t(y) * 640 + x) * 4];
        const bool tiled = y < rows * 16;
        const uint8_t want[4] = {uint8_t(tiled ? x : 0), uint8_t(tiled ? y : 0), uint8_t(tiled ? x ^ y : 0),
                                 uint8_t(tiled ? 255 : 0)};
        wrong += memcmp(px, want, 4) != 0;
      }
    EXPECT_EQ(wrong, 0) << rows;
  }
  // Counts whose macroblocks would reach past guest memory load nothing.
  const Bytes before = shown(r);
  qzpc_movie_upload(r, kGuestBlockSize - 1024, 40, 28);
  EXPECT_EQ(shown(r), before);
}

TEST_F(MovieUpload, APictureSmallerThanTheRasterIsShownNotBlack) {
  SgRaster* r = make(640, 448, kMovieRasterFlags);
  ASSERT_NE(r, nullptr);
  MovieSpec m;
  m.width = 320;
  m.height = 240;
  const std::vector<int32_t> w = first_copied("SMALL.SFD", m);
  ASSERT_FALSE(w.empty());
  upload(r, w);
  const Bytes s = shown(r), picture = cpu_picture();
  ASSERT_EQ(picture.size(), size_t(320 * 240 * 4));
  int wrong = 0;
  for (int y = 0; y < 448; ++y)
    for (int x = 0; x < 640; ++x) {
      const uint8_t* px = &s[(size_t(y) * 640 + x) * 4];
      const uint8_t black[4] = {0, 0, 0, 0};
      const uint8_t* want = x < 320 && y < 240 ? &picture[(size_t(y) * 320 + x) * 4] : black;
      wrong += memcmp(px, want, 4) != 0;
    }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
