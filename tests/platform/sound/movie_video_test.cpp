// The movie video decoder over streams made by libavcodec's own encoder: pictures, their count,
// types and flags, holding, draining, the RGBA conversions against an independent BT.601
// formula, and the tiled layouts.
#include "platform/sound/movie_video.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "mpeg2_builder.h"
#include "png_write.h"

namespace {

struct Decoded {
  std::vector<qzmpeg2_picture> pictures;  // held
  ~Decoded() {
    for (auto& p : pictures) qzmpeg2_frame_release(&p);
  }
};

// Feeds `es` in uneven pieces (the pts on each piece's first byte), flushes and holds every
// picture.
void decode_all(const std::string& es, Decoded& out, qzmpeg2_decoder** keep = nullptr) {
  qzmpeg2_decoder* d = qzmpeg2_open();
  ASSERT_NE(d, nullptr);
  const auto* b = reinterpret_cast<const uint8_t*>(es.data());
  size_t at = 0, piece = 1000;
  while (at < es.size()) {
    const size_t n = std::min(piece, es.size() - at);
    ASSERT_EQ(qzmpeg2_feed(d, b + at, int32_t(n), at == 0 ? 9000 : AV_NOPTS_VALUE), 0);
    at += n;
    piece = piece * 3 % 7919 + 500;
  }
  ASSERT_EQ(qzmpeg2_flush(d), 0);
  qzmpeg2_picture p{};
  while (qzmpeg2_receive(d, &p) == 1) {
    qzmpeg2_picture held{};
    ASSERT_EQ(qzmpeg2_frame_hold(&p, &held), 0);
    out.pictures.push_back(held);
  }
  if (keep)
    *keep = d;
  else
    qzmpeg2_close(d);
}

uint8_t clamp8(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

// BT.601, limited-range source to full-range RGB, from the picture's own planes (nearest chroma).
void reference_rgb(const qzmpeg2_picture& p, int x, int y, uint8_t rgb[3]) {
  const double Y = 1.164383 * (p.planes[0][y * p.line_sizes[0] + x] - 16);
  const double Cb = p.planes[1][(y / 2) * p.line_sizes[1] + x / 2] - 128.0;
  const double Cr = p.planes[2][(y / 2) * p.line_sizes[2] + x / 2] - 128.0;
  rgb[0] = clamp8(Y + 1.596027 * Cr);
  rgb[1] = clamp8(Y - 0.391762 * Cb - 0.812968 * Cr);
  rgb[2] = clamp8(Y + 2.017232 * Cb);
}

// Whether the chroma around the pixel's own sample is flat, so that chroma filtering cannot move it.
bool flat_chroma(const qzmpeg2_picture& p, int x, int y) {
  const int cw = (p.width + 1) / 2, ch = (p.height + 1) / 2;
  for (int plane = 1; plane <= 2; ++plane) {
    const uint8_t v = p.planes[plane][(y / 2) * p.line_sizes[plane] + x / 2];
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int cx = std::clamp(x / 2 + dx, 0, cw - 1), cy = std::clamp(y / 2 + dy, 0, ch - 1);
        if (std::abs(int(p.planes[plane][cy * p.line_sizes[plane] + cx]) - int(v)) > 1) return false;
      }
  }
  return true;
}

// The largest channel difference to the formula; with `flat_only`, over pixels of flat chroma
// only (bilinear filtering blends the chroma of neighbouring samples).
int max_diff_to_reference(const qzmpeg2_picture& p, const uint8_t* rgba, int stride, bool flat_only = false) {
  int worst = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      if (flat_only && !flat_chroma(p, x, y)) continue;
      uint8_t ref[3];
      reference_rgb(p, x, y, ref);
      for (int c = 0; c < 3; ++c) {
        const int diff = std::abs(int(rgba[y * stride + x * 4 + c]) - int(ref[c]));
        worst = std::max(worst, diff);
      }
    }
  return worst;
}

TEST(Mpeg2Decoder, DecodesEveryPictureWithTheEncodersTypesAndFlags) {
  for (bool interlaced : {false, true}) {
    Mpeg2StreamSpec spec;
    spec.interlaced = interlaced;
    spec.frames = 7;
    const Mpeg2Stream s = build_mpeg2_stream(spec);
    ASSERT_FALSE(s.bytes.empty());
    Decoded dec;
    qzmpeg2_decoder* d = nullptr;
    decode_all(s.bytes, dec, &d);
    ASSERT_EQ(dec.pictures.size(), size_t(spec.frames));
    int32_t num = 0, den = 0;
    qzmpeg2_frame_rate(d, &num, &den);
    EXPECT_EQ(num, 30000);
    EXPECT_EQ(den, 1001);
    qzmpeg2_close(d);
    for (size_t i = 0; i < dec.pictures.size(); ++i) {
      const auto& p = dec.pictures[i];
      EXPECT_EQ(p.width, 640);
      EXPECT_EQ(p.height, 448);
      EXPECT_EQ(p.picture_type, s.picture_types[i]) << i;
      EXPECT_EQ(p.interlaced, interlaced ? 1 : 0);
      if (interlaced) {
        EXPECT_EQ(p.top_field_first, 1);
      }
      EXPECT_EQ(p.colour_range, kQzmpeg2RangeLimited);
    }
    EXPECT_EQ(dec.pictures[0].pts, 9000);  // the demultiplexer's stamp carried through
    // The decoded luma follows the encoded pattern.
    const auto& p = dec.pictures[2];
    int worst = 0;
    for (int y = 0; y < 448; y += 7)
      for (int x = 0; x < 640; x += 5)
        worst = std::max(worst, std::abs(int(p.planes[0][y * p.line_sizes[0] + x]) - mpeg2_pattern_luma(2, x, y)));
    EXPECT_LE(worst, 24);
  }
}

TEST(Mpeg2Decoder, FeedingNothingQueuesNothingAndFlushQueuesTheRest) {
  Mpeg2StreamSpec spec;
  spec.frames = 6;
  const Mpeg2Stream s = build_mpeg2_stream(spec);
  qzmpeg2_decoder* d = qzmpeg2_open();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(qzmpeg2_feed(d, reinterpret_cast<const uint8_t*>(s.bytes.data()), 0, 0), 0);
  EXPECT_EQ(qzmpeg2_feed(d, nullptr, -5, 0), 0);
  EXPECT_EQ(qzmpeg2_pending(d), 0);
  qzmpeg2_picture p{};
  EXPECT_EQ(qzmpeg2_receive(d, &p), 0);
  ASSERT_EQ(qzmpeg2_feed(d, reinterpret_cast<const uint8_t*>(s.bytes.data()), int32_t(s.bytes.size()), 0), 0);
  const int32_t before = qzmpeg2_pending(d);
  ASSERT_GE(before, 1);
  ASSERT_EQ(qzmpeg2_receive(d, &p), 1);
  ASSERT_EQ(qzmpeg2_flush(d), 0);
  EXPECT_EQ(qzmpeg2_pending(d), spec.frames - 1);
  qzmpeg2_close(d);
}

TEST(Mpeg2Decoder, HeldPictureOutlivesLaterDecodingAndReset) {
  Mpeg2StreamSpec spec;
  spec.frames = 6;
  const Mpeg2Stream s = build_mpeg2_stream(spec);
  qzmpeg2_decoder* d = qzmpeg2_open();
  ASSERT_EQ(qzmpeg2_feed(d, reinterpret_cast<const uint8_t*>(s.bytes.data()), int32_t(s.bytes.size()), 0), 0);
  ASSERT_EQ(qzmpeg2_flush(d), 0);
  qzmpeg2_picture first{}, held{}, later{};
  ASSERT_EQ(qzmpeg2_receive(d, &first), 1);
  ASSERT_EQ(qzmpeg2_frame_hold(&first, &held), 0);
  EXPECT_NE(held.frame, first.frame);
  std::string copy;
  for (int y = 0; y < held.height; ++y)
    copy.append(reinterpret_cast<const char*>(held.planes[0] + y * held.line_sizes[0]), size_t(held.width));
  while (qzmpeg2_receive(d, &later) == 1) {
  }
  qzmpeg2_reset(d);
  qzmpeg2_close(d);
  std::string now;
  for (int y = 0; y < held.height; ++y)
    now.append(reinterpret_cast<const char*>(held.planes[0] + y * held.line_sizes[0]), size_t(held.width));
  EXPECT_EQ(now, copy);
  qzmpeg2_frame_release(&held);
  EXPECT_EQ(held.frame, nullptr);
  qzmpeg2_picture none{};
  EXPECT_EQ(qzmpeg2_frame_hold(&none, &held), -1);
}

TEST(Mpeg2Decoder, EndSequenceAndResetLeaveTheDecoderUsable) {
  Mpeg2StreamSpec spec;
  spec.frames = 4;
  const Mpeg2Stream s = build_mpeg2_stream(spec);
  const auto* b = reinterpret_cast<const uint8_t*>(s.bytes.data());
  qzmpeg2_decoder* d = qzmpeg2_open();
  ASSERT_EQ(qzmpeg2_feed(d, b, int32_t(s.bytes.size()), 0), 0);
  ASSERT_EQ(qzmpeg2_end_sequence(d), 0);
  // The parser still holds the last picture's bytes; the second pass pushes them out.
  ASSERT_EQ(qzmpeg2_feed(d, b, int32_t(s.bytes.size()), 0), 0);
  ASSERT_EQ(qzmpeg2_flush(d), 0);
  EXPECT_GE(qzmpeg2_pending(d), 2 * spec.frames - 1);
  qzmpeg2_reset(d);
  EXPECT_EQ(qzmpeg2_pending(d), 0);
  qzmpeg2_close(d);
  qzmpeg2_close(nullptr);
}

TEST(Mpeg2Decoder, A422StreamBecomes420Pictures) {
  Mpeg2StreamSpec spec;
  spec.width = 96;
  spec.height = 64;
  spec.frames = 3;
  spec.yuv422 = true;
  const Mpeg2Stream s = build_mpeg2_stream(spec);
  ASSERT_FALSE(s.bytes.empty());
  Decoded dec;
  decode_all(s.bytes, dec);
  ASSERT_EQ(dec.pictures.size(), 3u);
  const auto& p = dec.pictures[0];
  ASSERT_EQ(AVPixelFormat(p.frame->format), AV_PIX_FMT_YUV420P);
  // Chroma row y of the 4:2:0 picture is 4:2:2 row 2y of the pattern (rows next to a block edge
  // aside): read as the 4:2:2 rows themselves, most of the picture would take the wrong blocks.
  int worst = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 48; ++x)
      if (y % 4 != 3) worst = std::max(worst, std::abs(int(p.planes[2][y * p.line_sizes[2] + x]) - int(mpeg2_pattern_cr(0, x, 2 * y))));
  EXPECT_LE(worst, 10);
}

TEST(Mpeg2Conversion, RgbaMatchesBt601OnTheDecodersPlanes) {
  Mpeg2StreamSpec spec;
  spec.frames = 3;
  const Mpeg2Stream s = build_mpeg2_stream(spec);
  Decoded dec;
  qzmpeg2_decoder* d = nullptr;
  decode_all(s.bytes, dec, &d);
  ASSERT_EQ(dec.pictures.size(), 3u);
  const auto& p = dec.pictures[1];
  std::vector<uint8_t> rgba(size_t(p.width) * p.height * 4), ipu(rgba.size() + 256 * 4, 0xEE);
  ASSERT_EQ(qzmpeg2_to_rgba(&p, rgba.data()), 0);
  EXPECT_LE(max_diff_to_reference(p, rgba.data(), p.width * 4, true), 2);
  // The image-processor form at a wider stride leaves the gap alone.
  const int stride = (p.width + 8) * 4;
  ipu.assign(size_t(stride) * p.height, 0xEE);
  ASSERT_EQ(qzmpeg2_frame_to_rgba_ipu(&p, ipu.data(), stride), 0);
  EXPECT_LE(max_diff_to_reference(p, ipu.data(), stride), 2);
  EXPECT_EQ(ipu[size_t(p.width) * 4], 0xEE);
  EXPECT_TRUE(write_rgba_png("movie_picture_640x448.png", rgba.data(), uint32_t(p.width), uint32_t(p.height)));
  qzmpeg2_close(d);
}

TEST(Mpeg2Conversion, TiledRgb32Layout) {
  EXPECT_EQ(qzmpeg2_ipu_rgb32_size(640, 448), 1146880);
  EXPECT_EQ(qzmpeg2_ipu_rgb32_size(720, 480), 1382400);
  struct Case {
    int width, height, columns, rows;
  } cases[] = {{640, 448, 40, 28}, {720, 480, 45, 30}, {17, 32, 2, 2}, {48, 20, 3, 2}};
  for (const auto& c : cases) {
    Mpeg2StreamSpec spec;
    spec.width = c.width;
    spec.height = c.height;
    spec.frames = 1;
    const Mpeg2Stream s = build_mpeg2_stream(spec);
    ASSERT_FALSE(s.bytes.empty()) << c.width;
    Decoded dec;
    qzmpeg2_decoder* d = nullptr;
    decode_all(s.bytes, dec, &d);
    ASSERT_EQ(dec.pictures.size(), 1u);
    const auto& p = dec.pictures[0];
    const size_t size = size_t(c.columns) * c.rows * 1024;
    ASSERT_EQ(qzmpeg2_ipu_rgb32_size(p.width, p.height), int64_t(size));
    std::vector<uint8_t> tiled(size + 64, 0x11), rows(size_t(p.width) * p.height * 4);
    ASSERT_EQ(qzmpeg2_to_ipu_rgb32(d, &p, tiled.data()), 0);
    ASSERT_EQ(qzmpeg2_frame_to_rgba_ipu(&p, rows.data(), p.width * 4), 0);
    EXPECT_EQ(tiled[size], 0x11);  // nothing past the layout
    bool alpha = true, same = true;
    for (size_t i = 3; i < size; i += 4) alpha &= tiled[i] == 0x80;
    EXPECT_TRUE(alpha);
    for (int col = 0; col < c.columns; ++col)
      for (int row = 0; row < c.rows; ++row)
        for (int y = 0; y < 16; ++y)
          for (int x = 0; x < 16; ++x) {
            const int sx = std::min(16 * col + x, p.width - 1), sy = std::min(16 * row + y, p.height - 1);
            const uint8_t* t = &tiled[(size_t(col) * c.rows + row) * 1024 + size_t(y * 16 + x) * 4];
            const uint8_t* r = &rows[(size_t(sy) * p.width + sx) * 4];
            same &= t[0] == r[0] && t[1] == r[1] && t[2] == r[2];
          }
    EXPECT_TRUE(same) << c.width << "x" << c.height;
    if (c.width == 17) {
      // Columns 17..31 of the second macroblock column repeat pixel column 16.
      for (int x = 1; x < 16; ++x)
        EXPECT_EQ(0, memcmp(&tiled[size_t(c.rows) * 1024 + size_t(x) * 4], &tiled[size_t(c.rows) * 1024], 3)) << x;
    }
    // Odd widths place the chroma samples on their own grid: the formula's x / 2 is not theirs.
    if (c.width % 2 == 0) {
      EXPECT_LE(max_diff_to_reference(p, rows.data(), p.width * 4), 2);
    }
    // The 8-bit form copies the planes in the same tile order.
    std::vector<uint8_t> raw(size_t(c.columns) * c.rows * 384);
    ASSERT_EQ(qzmpeg2_to_ipu_raw8(&p, raw.data()), 0);
    const int last = c.columns * c.rows - 1, lc = last / c.rows, lr = last % c.rows;
    const uint8_t* tile = &raw[size_t(last) * 384];
    EXPECT_EQ(tile[255], p.planes[0][std::min(16 * lr + 15, p.height - 1) * p.line_sizes[0] + std::min(16 * lc + 15, p.width - 1)]);
    const int cx = std::min(8 * lc + 7, (p.width + 1) / 2 - 1), cy = std::min(8 * lr + 7, (p.height + 1) / 2 - 1);
    EXPECT_EQ(tile[256 + 63], p.planes[1][cy * p.line_sizes[1] + cx]);
    EXPECT_EQ(tile[320 + 63], p.planes[2][cy * p.line_sizes[2] + cx]);
    EXPECT_EQ(raw[0], p.planes[0][0]);
    qzmpeg2_close(d);
  }
  // An empty picture writes nothing.
  qzmpeg2_decoder* d = qzmpeg2_open();
  qzmpeg2_picture empty{};
  uint8_t byte = 7;
  EXPECT_EQ(qzmpeg2_to_ipu_rgb32(d, &empty, &byte), 0);
  EXPECT_EQ(byte, 7);
  qzmpeg2_close(d);
}

// libswscale's yuv420p to RGBA with the given flags and the conversions' colour details (BT.601
// both ways, full destination), at the picture's size.
std::vector<uint8_t> swscale_rgba(const qzmpeg2_picture& p, int flags, bool full_source) {
  std::vector<uint8_t> out(size_t(p.width) * p.height * 4);
  SwsContext* ctx = sws_getContext(p.width, p.height, AV_PIX_FMT_YUV420P, p.width, p.height, AV_PIX_FMT_RGBA, flags,
                                   nullptr, nullptr, nullptr);
  if (!ctx) return {};
  const int* m = sws_getCoefficients(SWS_CS_ITU601);
  sws_setColorspaceDetails(ctx, m, full_source ? 1 : 0, m, 1, 0, 1 << 16, 1 << 16);
  const uint8_t* src[4] = {p.planes[0], p.planes[1], p.planes[2], nullptr};
  const int src_stride[4] = {p.line_sizes[0], p.line_sizes[1], p.line_sizes[2], 0};
  uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
  const int dst_stride[4] = {p.width * 4, 0, 0, 0};
  const int rows = sws_scale(ctx, src, src_stride, 0, p.height, dst, dst_stride);
  sws_freeContext(ctx);
  return rows == p.height ? out : std::vector<uint8_t>{};
}

// Every picture form the decoder hands out (4:2:0 limited and full range, 4:2:2 streams
// turned into 4:2:0, an odd size), decoded and as full-frame noise in the same planes, through
// every CPU conversion (RGBA rows with point sampling, the tiled 32-bit layout, RGBA with
// bilinear filtering), compared byte for byte with libswscale's exact conversion and with its fast
// table path (the same filter without accurate rounding and full chroma interpolation). The
// conversions must give the exact bytes; the fast path, where it differs, must not be taken.
TEST(Mpeg2Conversion, EveryFormatConvertsToTheExactBytesNotTheFastTablePaths) {
  struct Case {
    const char* name;
    int width, height;
    bool yuv422, full_range;
  } cases[] = {{"420 limited 640x448", 640, 448, false, false},
               {"420 limited 720x480", 720, 480, false, false},
               {"420 full range 640x448", 640, 448, false, true},
               {"422 limited 640x448", 640, 448, true, false},
               {"420 limited 17x32", 17, 32, false, false}};
  constexpr int kExact = SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;
  std::mt19937 noise(162);
  for (const Case& c : cases) {
    Mpeg2StreamSpec spec;
    spec.width = c.width;
    spec.height = c.height;
    spec.frames = 1;
    spec.yuv422 = c.yuv422;
    const Mpeg2Stream s = build_mpeg2_stream(spec);
    ASSERT_FALSE(s.bytes.empty()) << c.name;
    Decoded dec;
    qzmpeg2_decoder* d = nullptr;
    decode_all(s.bytes, dec, &d);
    ASSERT_EQ(dec.pictures.size(), 1u) << c.name;
    qzmpeg2_picture p = dec.pictures[0];
    ASSERT_EQ(AVPixelFormat(p.frame->format), AV_PIX_FMT_YUV420P) << c.name;
    ASSERT_EQ(p.colour_range, kQzmpeg2RangeLimited) << c.name;
    // MPEG-2 carries no range flag of its own: a full-range picture is one its frame calls so.
    if (c.full_range) p.colour_range = kQzmpeg2RangeFull;
    const int ch = (p.height + 1) / 2;
    std::vector<uint8_t> planes[3];
    for (int content = 0; content < 2; ++content) {
      const char* what = content ? "noise" : "decoded";
      if (content) {
        // The same layout filled with noise: every level of every plane, next to every other.
        for (int i = 0; i < 3; ++i) {
          planes[i].resize(size_t(p.line_sizes[i]) * (i ? ch : p.height));
          for (uint8_t& b : planes[i]) b = uint8_t(noise());
          p.planes[i] = planes[i].data();
        }
      }
      const size_t bytes = size_t(p.width) * p.height * 4;
      std::vector<uint8_t> rows(bytes), bilinear(bytes), tiled(size_t(qzmpeg2_ipu_rgb32_size(p.width, p.height)));
      ASSERT_EQ(qzmpeg2_frame_to_rgba_ipu(&p, rows.data(), p.width * 4), 0);
      ASSERT_EQ(qzmpeg2_to_ipu_rgb32(d, &p, tiled.data()), 0);
      ASSERT_EQ(qzmpeg2_to_rgba(&p, bilinear.data()), 0);
      const std::vector<uint8_t> point_exact = swscale_rgba(p, SWS_POINT | kExact, false);
      const std::vector<uint8_t> point_fast = swscale_rgba(p, SWS_POINT, false);
      const std::vector<uint8_t> bilinear_exact = swscale_rgba(p, SWS_BILINEAR | kExact, c.full_range);
      const std::vector<uint8_t> bilinear_fast = swscale_rgba(p, SWS_BILINEAR, c.full_range);
      ASSERT_EQ(point_exact.size(), bytes);
      ASSERT_EQ(bilinear_fast.size(), bytes);
      EXPECT_TRUE(rows == point_exact) << c.name << ", " << what << ": RGBA rows";
      EXPECT_TRUE(bilinear == bilinear_exact) << c.name << ", " << what << ": bilinear RGBA";
      // The tiled layout's pixel (x, y) of its first macroblock row and column is row pixel (x, y).
      const int rows_of_tiles = (p.height + 15) / 16;
      bool tiled_same = true;
      for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
          const uint8_t* t = &tiled[(size_t(x / 16) * rows_of_tiles + y / 16) * 1024 + size_t((y % 16) * 16 + x % 16) * 4];
          tiled_same &= memcmp(t, &point_exact[(size_t(y) * p.width + x) * 4], 3) == 0;
        }
      EXPECT_TRUE(tiled_same) << c.name << ", " << what << ": tiled 32-bit";
      const bool point_fast_same = point_fast == point_exact, bilinear_fast_same = bilinear_fast == bilinear_exact;
      std::printf("  %s, %s: fast point path %s, fast bilinear path %s\n", c.name, what,
                  point_fast_same ? "bit-identical" : "differs", bilinear_fast_same ? "bit-identical" : "differs");
    }
    qzmpeg2_close(d);
  }
}

TEST(Mpeg2Conversion, StampResolverIsCalledOnlyWhenInstalled) {
  EXPECT_EQ(qzmpeg2_resolve_stamp(nullptr, 0x1000, 40, 28), nullptr);
  static qzmpeg2_picture named{};
  qzmpeg2_set_stamp_resolver([](const void*, uint32_t guest, int32_t cols, int32_t rows) -> const qzmpeg2_picture* {
    return guest == 0x1000 && cols == 40 && rows == 28 ? &named : nullptr;
  });
  EXPECT_EQ(qzmpeg2_resolve_stamp(nullptr, 0x1000, 40, 28), &named);
  EXPECT_EQ(qzmpeg2_resolve_stamp(nullptr, 0x1004, 40, 28), nullptr);
  qzmpeg2_set_stamp_resolver(nullptr);
}

}  // namespace
