// Frame captures on real GL: PNG files decoded and compared with the read-back, raw RGB, the RAM
// dump, the non-black measure, the reference comparison with its exit code and evidence line.
#include "platform/gl/capture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "gl_test_env.h"
#include "platform/gl/context.h"
#include "platform/gl/frame_target.h"
#include "platform/runtime/guest_memory.h"
#include "png_read.h"
#include "temp_dir.h"
#include "fresh_process.h"

namespace {

// The sizes keep the worked values exact: 64 x 32 is 2048 pixels, 8192 bytes as RGBA and 6144 as
// raw RGB, and a quarter of the rows is exactly 8.
constexpr uint32_t kW = 64, kH = 32;

// The environment outlives a test, so the fixture clears these names before and after each one. A
// switch newly used in a Capture test belongs here too, or it leaks into the next.
const char* const kSwitches[] = {"QZPC_CAPTURE_PNG", "QZPC_CAPTURE_RGB", "QZPC_DUMP_RAM", "QZPC_REF_RGB",
                                 "QZPC_CAPTURE_REF", "QZPC_CAPTURE_REF_MAX", "QZPC_COMPARISON_EVIDENCE"};

class Capture : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : kSwitches) unsetenv(v);
    ASSERT_TRUE(gl_test_open_context());
    ASSERT_EQ(qzgl_context_offscreen(), 1);
    ASSERT_EQ(qzgl_readback_configure(1, kW, kH), 0);
  }
  void TearDown() override {
    for (const char* v : kSwitches) unsetenv(v);
    // Puts the target back to 640 x 448, so later tests in the same process do not inherit the
    // small one.
    qzgl_readback_configure(1, 640, 448);
  }
  // Death tests run the test again in a fresh process: a forked GL driver would not.
  FreshProcess fresh_;
  // The target in colour a, its top quarter of rows in colour b (GL rows run bottom up).
  static void draw_two_colours(const uint8_t a[3], const uint8_t b[3]) {
    gl_test_fill_target(a[0], a[1], a[2]);
    const GlTestTextureTarget top(kW, kH);
    // The quarter step added to each channel keeps the conversion to 8 bits away from the edge
    // between two values: 250 becomes 250.25 / 255, which is stored as 250 whether the driver
    // rounds or truncates.
    qzgl_glClearColor((b[0] + 0.25f) / 255, (b[1] + 0.25f) / 255, (b[2] + 0.25f) / 255, 1);
    qzgl_glClear(GL_COLOR_BUFFER_BIT);
    qzgl_glBindFramebuffer(GL_READ_FRAMEBUFFER, top.framebuffer);
    qzgl_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, qzgl_readback_framebuffer());
    // Copies 8 rows of the cleared texture to rows 24 to 31 of the target. With row 0 at the
    // bottom, those are the top quarter.
    qzgl_glBlitFramebuffer(0, 0, kW, kH / 4, 0, kH - kH / 4, kW, kH, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // The blit needed separate read and draw bindings; this points both at the read-back
    // framebuffer again.
    qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
  }
  // Alpha is set to 255 because the result is compared whole with the decoded PNG, which is
  // expected to be opaque. The check inside is an EXPECT since a fatal assertion cannot be used in
  // a function that returns a value.
  static std::vector<uint8_t> read_back() {
    std::vector<uint8_t> px(size_t(kW) * kH * 4);
    EXPECT_EQ(qzgl_readback_rgba(kW, kH, px.data()), 0);
    for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
    return px;
  }
  // A raw RGB file of the target's size in one colour.
  static std::string reference(const TempDir& dir, uint8_t v) {
    // With one value in all three channels of every pixel, the mean difference from a grey fill is
    // simply the distance between the two values.
    return dir.write("ref.rgb", std::string(size_t(kW) * kH * 3, char(v)));
  }
};

TEST_F(Capture, PngAndRawRgbHoldTheReadBackTopRowFirst) {
  TempDir dir;
  const uint8_t a[3] = {10, 200, 30}, b[3] = {250, 5, 90};
  draw_two_colours(a, b);
  const std::vector<uint8_t> expected = read_back();
  // Fixes the row order before anything is compared with it: the first pixel must have colour b,
  // which was drawn only in the top quarter.
  ASSERT_EQ(std::vector<uint8_t>(expected.begin(), expected.begin() + 3), std::vector<uint8_t>(b, b + 3))
      << "the top rows come first";
  setenv("QZPC_CAPTURE_PNG", (dir.path() + "/frame_%04u.png").c_str(), 1);
  setenv("QZPC_CAPTURE_RGB", (dir / "frame.rgb").c_str(), 1);
  testing::internal::CaptureStderr();
  qzgl_capture_frame(120);
  const std::string png = dir / "frame_0120.png";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "qzgl: captured frame 120 (64x32) to " + png + "\n");
  EXPECT_EQ(qzgl_context_capture_written(), 1);
  EXPECT_EQ(std::string(qzgl_context_capture_path()), png);
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> decoded;
  ASSERT_TRUE(read_rgba_png(png, &w, &h, &decoded));
  EXPECT_EQ(w, kW);
  EXPECT_EQ(h, kH);
  EXPECT_EQ(decoded, expected);
  const std::string rgb = read_file(dir / "frame.rgb");
  ASSERT_EQ(rgb.size(), size_t(kW) * kH * 3);
  // The raw file has 3 bytes a pixel and the read-back 4, so pixel 1 is compared at offsets 3 and
  // 4 and alpha is left out.
  for (size_t i = 0; i < size_t(kW) * kH; ++i)
    ASSERT_EQ(std::memcmp(rgb.data() + i * 3, expected.data() + i * 4, 3), 0) << "pixel " << i;
  EXPECT_DOUBLE_EQ(qzgl_context_capture_nonblack(), 1.0);
  // No reference is set in this test, and -1 stands for a difference that was not measured.
  EXPECT_EQ(qzgl_context_capture_mad(), -1.0);

  // The window's own picture beside it.
  testing::internal::CaptureStderr();
  // The window picture takes its name from the frame capture just written, with .win.png added, so
  // it has to come after qzgl_capture_frame. Only its size is checked here, not its pixels.
  captureWindow(120, 16, 8);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "qzgl: captured the window at frame 120 (16x8) to " + png + ".win.png\n");
  ASSERT_TRUE(read_rgba_png(png + ".win.png", &w, &h, &decoded));
  EXPECT_EQ(w, 16u);
  EXPECT_EQ(h, 8u);
}

TEST_F(Capture, APathAskedForWinsOnceAndBadFormatsAreRefused) {
  TempDir dir;
  setenv("QZPC_CAPTURE_PNG", (dir.path() + "/f%u.png").c_str(), 1);
  // The request holds for one capture: frame 5 goes to the asked path although the format is set,
  // and frame 6 falls back to the format and becomes f6.png.
  qzgl_context_capture_next((dir / "asked.png").c_str());
  EXPECT_EQ(qzgl_capture_pending(), 1);
  gl_test_fill_target(1, 2, 3);
  qzgl_capture_frame(5);
  EXPECT_EQ(qzgl_capture_pending(), 0);
  EXPECT_EQ(std::string(qzgl_context_capture_path()), dir / "asked.png");
  qzgl_capture_frame(6);
  EXPECT_EQ(std::string(qzgl_context_capture_path()), dir / "f6.png");
  // A format with a string conversion is refused with one line; the default name is used.
  char cwd[1024];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The default name is relative, so the test moves into the temporary folder to have the file
  // land there. It goes back right after the capture, before the checks.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  setenv("QZPC_CAPTURE_PNG", "%s_%u.png", 1);
  testing::internal::CaptureStderr();
  qzgl_capture_frame(7);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(err,
            "qzgl: QZPC_CAPTURE_PNG must hold exactly one integer conversion for the frame (such as %04u): %s_%u.png\n"
            "qzgl: captured frame 7 (64x32) to qzpc_frame_7.png\n");
  // A PNG file starts with the byte 0x89 followed by the letters PNG, hence the offset of 1.
  EXPECT_EQ(read_file(dir / "qzpc_frame_7.png").substr(1, 3), "PNG");
}

// The paths expected are frame 120 in each notation: 78 in hexadecimal, 170 in octal, padded to
// 0170 by the precision. A doubled percent sign is literal text, so "%%d" holds no conversion at
// all and is refused.
TEST(CaptureFormat, OnlyOneIntegerConversionIsLetThrough) {
  struct Case {
    const char* format;
    const char* path;  // null: refused
  } cases[] = {
      {"cap_%04d.png", "cap_0120.png"}, {"%u", "120"},           {"100%%_%x.png", "100%_78.png"},
      {"%-5i|", "120  |"},              {"%+.4o", "0170"},       {"%d_%d.png", nullptr},
      {"no_number.png", nullptr},       {"%s.png", nullptr},      {"%n", nullptr},
      {"%*d", nullptr},                 {"%ld", nullptr},         {"%f", nullptr},
      {"tail%", nullptr},               {"%%d", nullptr},         {"%p", nullptr},
      {"%4096u", nullptr},              {"%.999999999o", nullptr}, {"%08.4096d", nullptr},
  };
  for (const Case& c : cases) {
    char out[64] = "untouched";
    const bool ok = qzgl_frame_path(c.format, 120, out, sizeof out);
    EXPECT_EQ(ok, c.path != nullptr) << c.format;
    if (c.path) {
      EXPECT_STREQ(out, c.path) << c.format;
    }
  }
  // A name that does not fit is refused, not cut to some other name; one that just fits is made.
  char small[8];
  bool too_long = false;
  // The buffer takes 7 characters and the terminator. "abcdefgh_1" has 10 characters and
  // "abcdef_1" has 8, one too many; "abcde_1" has 7 and just fits. A name refused for its length
  // leaves an empty string.
  EXPECT_FALSE(qzgl_frame_path("abcdefgh_%u", 1, small, sizeof small, &too_long));
  EXPECT_TRUE(too_long);
  EXPECT_STREQ(small, "");
  EXPECT_FALSE(qzgl_frame_path("abcdef_%u", 1, small, sizeof small, &too_long));
  EXPECT_TRUE(too_long);
  EXPECT_TRUE(qzgl_frame_path("abcde_%u", 1, small, sizeof small, &too_long));
  // The flag was true from the call before, so success must clear it and not merely leave it
  // alone.
  EXPECT_FALSE(too_long);
  EXPECT_STREQ(small, "abcde_1");
  EXPECT_FALSE(qzgl_frame_path("%d_%d", 1, small, sizeof small, &too_long));
  EXPECT_FALSE(too_long) << "a bad format is not a long name";
  static char wide[kFramePathDigitsMax + 1];  // the widest precision let through just fits
  ASSERT_TRUE(qzgl_frame_path("%.4095u", 1, wide, sizeof wide, &too_long));
  EXPECT_EQ(std::string(wide), std::string(4094, '0') + "1");
}

TEST_F(Capture, NonBlackCountsPixelsAboveThirty) {
  TempDir dir;
  setenv("QZPC_CAPTURE_PNG", (dir.path() + "/f%u.png").c_str(), 1);
  struct Case {
    // The three channels are added and the sum must be above 30: 10 + 10 + 10 is not counted, 10 +
    // 10 + 11 is.
    uint8_t r, g, b;
    double fraction;
  } cases[] = {{0, 0, 0, 0.0}, {10, 10, 10, 0.0}, {10, 10, 11, 1.0}};
  for (const Case& c : cases) {
    gl_test_fill_target(c.r, c.g, c.b);
    qzgl_capture_frame(1);
    EXPECT_EQ(qzgl_context_capture_nonblack(), c.fraction) << int(c.b);
  }
  const uint8_t black[3] = {0, 0, 0}, lit[3] = {200, 200, 200};
  draw_two_colours(black, lit);
  qzgl_capture_frame(2);
  // 8 of the 32 rows are lit, 512 of 2048 pixels, and 0.25 has an exact double, so plain equality
  // holds.
  EXPECT_EQ(qzgl_context_capture_nonblack(), 0.25);
}

TEST_F(Capture, RamDumpAndReferenceDifference) {
  TempDir dir;
  ASSERT_EQ(qz_guest_init(), 0);
  qz_guest_write32(0x100000, 0x11223344);
  // The last word of the dumped range: it ends at 0x2000000, and less the start at 0x100000 that
  // gives the 0x1F00000 bytes expected below.
  qz_guest_write32(0x1FFFFFC, 0x55667788);
  setenv("QZPC_CAPTURE_PNG", (dir.path() + "/f%u.png").c_str(), 1);
  setenv("QZPC_DUMP_RAM", (dir.path() + "/ram_%03u.bin").c_str(), 1);
  // Unlike QZPC_CAPTURE_REF, this reference only records the difference, and the run goes on to
  // the later frames.
  setenv("QZPC_REF_RGB", reference(dir, 104).c_str(), 1);
  gl_test_fill_target(100, 100, 100);
  qzgl_capture_frame(9);
  const std::string ram = read_file(dir / "ram_009.bin");
  ASSERT_EQ(ram.size(), 0x1F00000u);
  EXPECT_EQ(std::memcmp(ram.data(), qz_g2h(0x100000), ram.size()), 0);
  // Guest words are little-endian, so 0x11223344 has its lowest byte first in the file.
  EXPECT_EQ(ram.substr(0, 4), std::string("\x44\x33\x22\x11", 4));
  EXPECT_DOUBLE_EQ(qzgl_context_capture_mad(), 4.0 / 255.0 * 100.0);
  // A bad dump format writes nothing and says why.
  setenv("QZPC_DUMP_RAM", (dir.path() + "/ram_%u_%u.bin").c_str(), 1);
  testing::internal::CaptureStderr();
  qzgl_capture_frame(10);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("qzgl: QZPC_DUMP_RAM must hold exactly one integer conversion"), std::string::npos) << err;
  // read_file gives an empty string for a file that is not there. The name is what the format
  // would make if both conversions took the frame number.
  EXPECT_EQ(read_file(dir / "ram_10_10.bin"), "");
  // A dump name longer than its buffer is refused as a name that cannot be written; the name it
  // would be cut to is not written either.
  const std::string long_format = dir.path() + "/" + std::string(600, 'r') + "_%u.bin";
  setenv("QZPC_DUMP_RAM", long_format.c_str(), 1);
  testing::internal::CaptureStderr();
  qzgl_capture_frame(11);
  const std::string long_err = testing::internal::GetCapturedStderr();
  EXPECT_NE(long_err.find("qzgl: writing " + long_format + " failed\n"), std::string::npos) << long_err;
  EXPECT_EQ(long_err.find("must hold exactly one"), std::string::npos) << long_err;
}

// The comparison against QZPC_CAPTURE_REF ends the run: 1 above the limit, 0 within it.
void compare_and_exit(const std::string& dir, uint8_t reference, const char* limit) {
  setenv("QZPC_CAPTURE_PNG", (dir + "/f%u.png").c_str(), 1);
  // The value only picks the path: 0 names a file that does not exist, and any other value names
  // ref.rgb, whose contents the caller must have written beforehand.
  setenv("QZPC_CAPTURE_REF", reference ? (dir + "/ref.rgb").c_str() : (dir + "/missing.rgb").c_str(), 1);
  setenv("QZPC_CAPTURE_REF_MAX", limit, 1);
  setenv("QZPC_COMPARISON_EVIDENCE", (dir + "/evidence.json").c_str(), 1);
  gl_test_fill_target(100, 100, 100);
  qzgl_capture_frame(3);
  fprintf(stderr, "the run went on\n");
  // Reached only if the capture did not end the process. No case expects 42, so a comparison that
  // lets the run continue fails its test.
  exit(42);
}

TEST_F(Capture, ReferenceComparisonFailsAboveTheLimitWithEvidence) {
  // The death tests' fresh processes run this body again: they take the folder of the first.
  std::optional<TempDir> own;
  // This variable must stay out of kSwitches: SetUp runs in the child as well and would clear the
  // folder's name before it is read here. A child leaves own empty, so it does not remove the
  // folder its parent still reads.
  const char* shared = getenv("VANTREL_CAPTURE_TEST_DIR");
  if (!shared) own.emplace();
  const std::string path = shared ? shared : own->path();
  setenv("VANTREL_CAPTURE_TEST_DIR", path.c_str(), 1);
  const auto dir = [&](const std::string& name) { return path + "/" + name; };
  // Writes by hand because a child has no TempDir object. Each child repeats the writes that
  // precede its own death test, so ref.rgb holds the right value when it compares.
  const auto write_reference = [&](uint8_t v) {
    FILE* f = fopen(dir("ref.rgb").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string bytes(size_t(kW) * kH * 3, char(v));
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  };
  write_reference(104);
  // The fill is 100 and the reference 104, so the mean is 4 / 255, or 1.5686%, above the limit of
  // 1.0%.
  EXPECT_EXIT(compare_and_exit(path, 104, "1.0"), testing::ExitedWithCode(1),
              "mean abs diff from .*ref.rgb = 1.5686%\nqzgl: FAIL: above the 1.0% limit\n");
  char mad[64];
  // The evidence carries the mean with up to 17 significant digits, enough to restore the same
  // double, while the message on stderr rounds to four decimals. The limit is printed from its
  // parsed number, so "1.0" becomes "1".
  snprintf(mad, sizeof mad, "%.17g", 4.0 / 255.0 * 100.0);
  EXPECT_EQ(read_file(dir("evidence.json")),
            std::string("{\"schema\":1,\"kind\":\"scene_comparison\",\"outcome\":\"candidate_fail\",\"reason_code\":"
                        "\"test_failed\",\"mad_percent\":\"") +
                mad + "\",\"limit_percent\":\"1\"}\n");
  write_reference(101);
  EXPECT_EXIT(compare_and_exit(path, 101, "1.0"), testing::ExitedWithCode(0), "= 0.3922%\n");
  EXPECT_NE(read_file(dir("evidence.json")).find("\"outcome\":\"pass\",\"reason_code\":\"none\""), std::string::npos);
  // A mean exactly on the limit passes, in the evidence as in the exit code.
  write_reference(100);
  EXPECT_EXIT(compare_and_exit(path, 100, "0"), testing::ExitedWithCode(0), "= 0.0000%\n");
  EXPECT_EQ(read_file(dir("evidence.json")),
            "{\"schema\":1,\"kind\":\"scene_comparison\",\"outcome\":\"pass\",\"reason_code\":\"none\","
            "\"mad_percent\":\"0\",\"limit_percent\":\"0\"}\n");
  // A reference that cannot be read is an infrastructure failure.
  EXPECT_EXIT(compare_and_exit(path, 0, "1.0"), testing::ExitedWithCode(1), "cannot read RGB reference");
  EXPECT_EQ(read_file(dir("evidence.json")),
            "{\"schema\":1,\"kind\":\"scene_comparison\",\"outcome\":\"infra_unavailable\",\"reason_code\":"
            "\"invalid_result\",\"mad_percent\":null,\"limit_percent\":\"1\"}\n");
  // Without this, a repeat of the test in the same process would take the old folder for a shared
  // one.
  unsetenv("VANTREL_CAPTURE_TEST_DIR");
}

TEST(ComparisonEvidence, OutcomesAndNulls) {
  TempDir dir;
  const std::string path = dir / "e.json";
  setenv("QZPC_COMPARISON_EVIDENCE", path.c_str(), 1);
  const std::string head = "{\"schema\":1,\"kind\":\"scene_comparison\",\"outcome\":";
  // A mean of -1 is written as null and leaves the outcome alone. A mean or limit that is not
  // finite overrides pass and gives infra_unavailable, and the mean is then null even if it was a
  // good number, as with 0.5 against "inf".
  struct Case {
    int infra, pass;
    double mad;
    const char* limit;
    const char* rest;
  } cases[] = {
      {0, 1, 0.5, "1.0", "\"pass\",\"reason_code\":\"none\",\"mad_percent\":\"0.5\",\"limit_percent\":\"1\"}\n"},
      {0, 0, 2.25, "2", "\"candidate_fail\",\"reason_code\":\"test_failed\",\"mad_percent\":\"2.25\",\"limit_percent\":\"2\"}\n"},
      {0, 1, 0.5, nullptr, "\"pass\",\"reason_code\":\"none\",\"mad_percent\":\"0.5\",\"limit_percent\":null}\n"},
      {0, 1, -1, nullptr, "\"pass\",\"reason_code\":\"none\",\"mad_percent\":null,\"limit_percent\":null}\n"},
      {0, 1, NAN, "1", "\"infra_unavailable\",\"reason_code\":\"invalid_result\",\"mad_percent\":null,\"limit_percent\":\"1\"}\n"},
      {0, 1, 0.5, "inf", "\"infra_unavailable\",\"reason_code\":\"invalid_result\",\"mad_percent\":null,\"limit_percent\":null}\n"},
      {1, 0, -1, "nan", "\"infra_unavailable\",\"reason_code\":\"invalid_result\",\"mad_percent\":null,\"limit_percent\":null}\n"},
  };
  for (const Case& c : cases) {
    qzgl_comparison_evidence(c.infra, c.pass, c.mad, c.limit);
    // The whole file is compared, so each call must replace the previous record and not append to
    // it.
    EXPECT_EQ(read_file(path), head + c.rest) << c.mad << " " << (c.limit ? c.limit : "no limit");
  }
  setenv("QZPC_COMPARISON_EVIDENCE", "", 1);
  // Removes the last case's record, which would otherwise still be there to read after the call.
  unlink(path.c_str());
  qzgl_comparison_evidence(0, 1, 0.5, "1");
  EXPECT_EQ(read_file(path), "");
  unsetenv("QZPC_COMPARISON_EVIDENCE");
}

}  // namespace
