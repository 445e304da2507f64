// The texture dump: content keys, one PNG and one inventory line per distinct texture, the
// inventory's exact form, exclusions, an existing PNG that differs, the queue limit, the summary,
// and the hand-over from raster uploads.
#include "platform/gl/texture_dump.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "png_read.h"
#include "platform/diag/diag.h"
#include "platform/gl/image_convert.h"
#include "platform/qzcontent_source.h"
#include "raster_gl_fixture.h"
#include "temp_dir.h"

namespace {

// A file that can't be opened gives an empty list, the same as an empty file, and the newline at
// the end of the last line adds no extra entry.
std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The image points into `px` instead of copying it, so the vector must outlive the image and hold
// w * h * 4 bytes. The fields not set here stay zero, which means no palette.
QzTextureDumpImage rgba_image(uint32_t w, uint32_t h, const std::vector<uint8_t>& px) {
  QzTextureDumpImage g{};
  g.width = w, g.height = h, g.format = 5;
  g.pixels = px.data();
  return g;
}

// The dump calls take no handle, so one dump at a time is shared by the whole process. A test
// calls start(), submits images, then calls finish(), and looks at the summary, the PNGs and the
// inventory after that, when the queued work is done.
class TextureDump : public ::testing::Test {
 protected:
  // An absolute folder that does not exist yet, two levels below the temporary one.
  void SetUp() override { out_ = dir_.path() + "/new/dump"; }
  // A test that stops at a failed ASSERT leaves its dump running, and the next test's start would
  // then be refused as already active.
  void TearDown() override {
    if (qz_texture_dump_active()) qz_texture_dump_finish();
  }
  void start() { start_at(out_); }
  void start_at(const std::string& folder) {
    testing::internal::CaptureStderr();
    ASSERT_EQ(qz_texture_dump_start(folder.c_str(), 0), 0);
    // The folder as the log shows names from outside: escaped (a backslash doubled).
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "texture dump: original player-disc assets only; do not distribute Brenk assets. Output: " +
                  qzdiag_escaped(folder.c_str()) + "\n");
  }
  // The finish's result and what it printed.
  int finish(std::string* printed) {
    // The capture covers only what is printed from here on. A message the worker prints between a
    // submit and this call is not in it, so a test that expects one must capture from the submit.
    testing::internal::CaptureStderr();
    const int rc = qz_texture_dump_finish();
    *printed = testing::internal::GetCapturedStderr();
    return rc;
  }
  std::string png(const std::string& key) const { return out_ + "/textures/qztex-v1/" + key + ".png"; }
  std::string inventory() const { return out_ + "/inventory.jsonl"; }
  // Counts every regular file, so a leftover temporary file would show up as one too many. The
  // folder must exist, or the iterator throws; a successful start creates it.
  size_t pngs() const {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(out_ + "/textures/qztex-v1")) n += e.is_regular_file();
    return n;
  }
  // TearDown runs before the members are destroyed, so the dump is closed while this folder object
  // still exists.
  TempDir dir_;
  std::string out_;
};

TEST(TextureKey, HashesTheTagTheFiveWordsThePixelsAndThePalette) {
  const std::vector<uint8_t> px{1, 2, 3, 4};
  const QzTextureDumpImage g = rgba_image(1, 1, px);
  // 64 hex digits and the terminating zero.
  char key[65];
  ASSERT_EQ(qz_texture_key(&g, key), 0);
  // The key is also the PNG's file name, so a fixed value is compared: a change in what is hashed
  // would give existing textures new names.
  EXPECT_STREQ(key, "7c960e99adb851d534a4d6d663df311b14abdd00d075674117759e1fce63e630");
  const std::vector<uint8_t> pal(64, 9);
  struct Case {
    const char* what;
    void (*spoil)(QzTextureDumpImage*);
  };
  // Each entry turns the valid 1 x 1 image into one that must be refused. In the last one the
  // entries and format are filled in, but the palette pointer is still the null left by
  // rgba_image.
  const Case bad[] = {
      {"no pixels", [](QzTextureDumpImage* i) { i->pixels = nullptr; }},
      {"zero width", [](QzTextureDumpImage* i) { i->width = 0; }},
      {"zero height", [](QzTextureDumpImage* i) { i->height = 0; }},
      {"format 0", [](QzTextureDumpImage* i) { i->format = 0; }},
      {"format 10", [](QzTextureDumpImage* i) { i->format = 10; }},
      {"entries without palette format", [](QzTextureDumpImage* i) { i->palette_entries = 16; }},
      {"palette format without palette", [](QzTextureDumpImage* i) { i->palette_format = 1; }},
      {"format 8 with 256 entries", [](QzTextureDumpImage* i) { i->format = 8, i->palette_entries = 256, i->palette_format = 1; }},
      {"format 8 without palette", [](QzTextureDumpImage* i) { i->format = 8, i->palette_entries = 16, i->palette_format = 1; }},
  };
  for (const Case& c : bad) {
    // A fresh copy for each case, so that one case's damage does not carry over to the next.
    QzTextureDumpImage spoilt = g;
    c.spoil(&spoilt);
    EXPECT_EQ(qz_texture_key(&spoilt, key), -1) << c.what;
  }
  EXPECT_EQ(qz_texture_key(nullptr, key), -1);
  EXPECT_EQ(qz_texture_key(&g, nullptr), -1);
  // The pixels and size stay the same, and only the format and palette fields change. 16 entries
  // of 4 bytes are the 64 bytes of `pal`.
  QzTextureDumpImage palettised = g;
  palettised.format = 8, palettised.palette_entries = 16, palettised.palette_format = 2, palettised.palette = pal.data();
  char with_palette[65];
  ASSERT_EQ(qz_texture_key(&palettised, with_palette), 0);
  EXPECT_STRNE(with_palette, key);
}

TEST_F(TextureDump, TheSameTextureTwiceGivesOnePngAndOneLineThatReadBack) {
  start();
  std::vector<uint8_t> px(8 * 4 * 4);
  // 7 is odd, so the 128 bytes all differ modulo 256, and a swapped channel, row or column would
  // show in the comparison after reading back.
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 7);
  const QzTextureDumpImage g = rgba_image(8, 4, px);
  char key[65] = {}, again[65] = {};
  EXPECT_EQ(qz_texture_dump_submit(&g, kQzOriginDisc, "DATA/A.TXD", key), 0);
  // Same pixels under another source name: the name is not part of the key, so this is a
  // duplicate. It still returns 0 and fills in the key.
  EXPECT_EQ(qz_texture_dump_submit(&g, kQzOriginDisc, "DATA/B.TXD", again), 0);
  EXPECT_STREQ(key, again);
  std::string printed;
  EXPECT_EQ(finish(&printed), 0);
  // The duplicate is not counted as submitted, excluded or an error.
  EXPECT_EQ(printed, "texture dump: complete submitted=1 completed=1 excluded=0 errors=0\n");
  EXPECT_EQ(pngs(), 1u);
  EXPECT_EQ(lines_of(inventory()).size(), 1u);
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> back;
  ASSERT_TRUE(read_rgba_png(png(key), &w, &h, &back));
  EXPECT_EQ(w, 8u);
  EXPECT_EQ(h, 4u);
  EXPECT_EQ(back, px);
  uint64_t stats[6];
  // The counters can still be read after the finish.
  qz_texture_dump_stats(stats);
  EXPECT_EQ(stats[0], 1u);
  EXPECT_EQ(stats[1], 1u);
  EXPECT_EQ(stats[4], 0u) << "nothing left queued";
  // 8 x 4 = 32 pixels of 4 bytes make 128, and 640 more are counted for the node, so the peak is
  // 768 bytes. A second node for the duplicate could have raised it.
  EXPECT_EQ(stats[5], 32u * 4 + 640) << "the one node's size at the peak";
}

TEST_F(TextureDump, TheInventoryLineHasItsKeysInOrderWithEscapes) {
  start();
  const std::vector<uint8_t> px{1, 2, 3, 4};
  std::vector<uint8_t> pal(64);
  for (size_t i = 0; i < pal.size(); ++i) pal[i] = uint8_t(i);
  QzTextureDumpImage g = rgba_image(1, 1, px);
  g.format = 8, g.palette_format = 2, g.palette_entries = 16, g.palette = pal.data();
  char key[65];
  ASSERT_EQ(qz_texture_dump_submit(&g, kQzOriginFontDisc, "font\"0\\x\tend", key), 0);
  std::string printed;
  EXPECT_EQ(finish(&printed), 0);
  std::string hex;
  // Two lower-case digits for each byte, in palette order: 00, 01, 02 up to 3f, 128 digits in all.
  for (uint8_t b : pal) {
    char two[3];
    snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  const auto lines = lines_of(inventory());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], std::string("{\"schema\":\"qztex-v1\",\"hash\":\"") + key +
                          "\",\"width\":1,\"height\":1,\"format\":8,\"palette_format\":2,\"palette_entries\":16,"
                          "\"palette_rgba_hex\":\"" + hex +
                          "\",\"origin\":\"font-disc\",\"replaceable\":false,\"source\":\"font\\\"0\\\\x\\u0009end\"}");
}

TEST_F(TextureDump, ExcludedOriginsAreCountedAndNeverWritten) {
  start();
  const std::vector<uint8_t> px{1, 2, 3, 4};
  const QzTextureDumpImage g = rgba_image(1, 1, px);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(qz_texture_dump_submit(&g, kQzOriginFramebuffer, nullptr, nullptr), 0);
  // A null image is accepted here because an excluded origin is only counted; for a disc texture
  // it would be an invalid image.
  EXPECT_EQ(qz_texture_dump_submit(nullptr, kQzOriginMovie, nullptr, nullptr), 0);
  EXPECT_EQ(qz_texture_dump_submit(&g, kQzOriginSynthetic, nullptr, nullptr), 0) << "synthetic not included";
  EXPECT_EQ(qz_texture_dump_submit(&g, 99, nullptr, nullptr), 0) << "an unknown origin counts as 0";
  std::string printed;
  EXPECT_EQ(finish(&printed), 0);
  // 3 framebuffer, 1 movie, 1 synthetic and 1 unknown make 6, and exclusions do not make the dump
  // incomplete.
  EXPECT_EQ(printed, "texture dump: complete submitted=0 completed=0 excluded=6 errors=0\n");
  EXPECT_EQ(pngs(), 0u);
  // There is one line for each excluded origin, with its total. They do not follow the order of
  // submission: the unknown one was submitted last and comes first.
  EXPECT_EQ(lines_of(inventory()),
            (std::vector<std::string>{"{\"excluded_origin\":\"unknown\",\"count\":1}",
                                      "{\"excluded_origin\":\"framebuffer\",\"count\":3}",
                                      "{\"excluded_origin\":\"movie\",\"count\":1}",
                                      "{\"excluded_origin\":\"synthetic\",\"count\":1}"}));
}

TEST_F(TextureDump, AnExistingDifferentPngIsKeptAndTheDumpIsIncomplete) {
  const std::vector<uint8_t> px{1, 2, 3, 4};
  const QzTextureDumpImage g = rgba_image(1, 1, px);
  char key[65];
  // The key can be computed with no dump running, which lets the test put a clashing file under
  // the right name before the start.
  ASSERT_EQ(qz_texture_key(&g, key), 0);
  std::filesystem::create_directories(out_ + "/textures/qztex-v1");
  { std::ofstream(png(key)) << "not this png"; }
  start();
  // The worker may report the clash before the finish begins: capture from the submit on.
  testing::internal::CaptureStderr();
  // The submit succeeds because the clash is only found when the PNG is to be written. The failure
  // shows in the finish's result.
  EXPECT_EQ(qz_texture_dump_submit(&g, kQzOriginDisc, "DATA/A.TXD", nullptr), 0);
  EXPECT_EQ(qz_texture_dump_finish(), -1);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed, "texture dump: existing PNG differs: " + png(key) +
                         "\ntexture dump: INCOMPLETE submitted=1 completed=0 excluded=0 errors=1\n");
  // The file already there wins: it is neither overwritten nor removed, and no temporary file
  // stays beside it.
  EXPECT_EQ(read_file(png(key)), "not this png");
  EXPECT_FALSE(std::filesystem::exists(png(key) + ".tmp"));
  EXPECT_TRUE(lines_of(inventory()).empty()) << "no line without its PNG";
}

TEST_F(TextureDump, AnEqualExistingPngIsFineAndTheLineIsWrittenAgain) {
  const std::vector<uint8_t> px{1, 2, 3, 4};
  const QzTextureDumpImage g = rgba_image(1, 1, px);
  start();
  ASSERT_EQ(qz_texture_dump_submit(&g, kQzOriginDisc, "DATA/A.TXD", nullptr), 0);
  std::string printed;
  ASSERT_EQ(finish(&printed), 0);
  start();  // a second run into the same folder
  ASSERT_EQ(qz_texture_dump_submit(&g, kQzOriginDisc, "DATA/A.TXD", nullptr), 0);
  // An existing PNG with the same content counts as completed, not as a clash.
  EXPECT_EQ(finish(&printed), 0);
  EXPECT_EQ(pngs(), 1u);
  // Duplicates are only recognised within one run, so a reader of the inventory can meet the same
  // hash more than once.
  EXPECT_EQ(lines_of(inventory()).size(), 2u) << "the inventory is appended to";
}

TEST_F(TextureDump, AnImageAboveTheQueueBudgetMakesTheDumpIncomplete) {
  start();
  // 4096 * 2048 * 4 bytes are 32 MiB, more than the whole 24 MiB budget. Waiting for the worker
  // could never make room, so the submit has to refuse it.
  const std::vector<uint8_t> px(size_t(4096) * 2048 * 4, 1);
  const QzTextureDumpImage g = rgba_image(4096, 2048, px);
  testing::internal::CaptureStderr();
  EXPECT_EQ(qz_texture_dump_submit(&g, kQzOriginDisc, "DATA/BIG.TXD", nullptr), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "texture dump: incomplete (invalid image, index limit, or allocation failure)\n");
  const std::vector<uint8_t> small{1, 2, 3, 4};
  const QzTextureDumpImage s = rgba_image(1, 1, small);
  // The failure sticks: even a 1 x 1 image that would fit is turned away until the dump is
  // finished.
  EXPECT_EQ(qz_texture_dump_submit(&s, kQzOriginDisc, "DATA/A.TXD", nullptr), -1) << "a failed dump takes no more";
  std::string printed;
  EXPECT_EQ(finish(&printed), -1);
  // One error, not two: the refusal of the small image adds nothing to the count.
  EXPECT_EQ(printed, "texture dump: INCOMPLETE submitted=0 completed=0 excluded=0 errors=1\n");
}

TEST_F(TextureDump, ManyTexturesFillTheQueueWithoutDropping) {
  start();
  // 40 images of 1 MiB: more than the 24 MiB budget at once, so submissions wait for the worker.
  std::vector<uint8_t> px(512 * 512 * 4);
  for (int i = 0; i < 40; ++i) {
    // Each image gets its own fill byte, 1 to 40, since equal ones would be merged as duplicates.
    // The buffer is refilled while earlier images may still be queued, so the loop relies on
    // submit being done with the caller's pixels when it returns.
    memset(px.data(), i + 1, px.size());
    const QzTextureDumpImage g = rgba_image(512, 512, px);
    ASSERT_EQ(qz_texture_dump_submit(&g, kQzOriginDisc, "DATA/A.TXD", nullptr), 0);
  }
  uint64_t stats[6];
  qz_texture_dump_stats(stats);
  // The peak is final here, as no more submits follow. Had all 40 images been queued at once, it
  // would be above 40 MiB.
  EXPECT_LE(stats[5], kQzTextureDumpBudget);
  std::string printed;
  EXPECT_EQ(finish(&printed), 0);
  EXPECT_EQ(printed, "texture dump: complete submitted=40 completed=40 excluded=0 errors=0\n");
  EXPECT_EQ(pngs(), 40u);
}

TEST_F(TextureDump, TheWorkerThreadIsNamedTextureDumpWhileTheDumpRuns) {
  // Counts this process's threads by name. Linux lists each thread under /proc/self/task, and its
  // comm file ends in a newline, which the comparison must include.
  auto workers = [] {
    int n = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
      n += read_file(task.path().string() + "/comm") == "texture-dump\n";
    return n;
  };
  EXPECT_EQ(workers(), 0);
  start();
  EXPECT_EQ(workers(), 1);
  std::string printed;
  finish(&printed);
  // The finish must have ended the thread by the time it returns, not merely asked it to stop.
  EXPECT_EQ(workers(), 0);
}

TEST_F(TextureDump, StartRefusals) {
  // A null or empty folder means that no dump is wanted: the start reports success but nothing
  // becomes active.
  EXPECT_EQ(qz_texture_dump_start(nullptr, 0), 0);
  EXPECT_EQ(qz_texture_dump_active(), 0);
  EXPECT_EQ(qz_texture_dump_start("", 0), 0);
  EXPECT_EQ(qz_texture_dump_active(), 0);
  EXPECT_EQ(qz_texture_dump_submit(nullptr, kQzOriginDisc, nullptr, nullptr), 0) << "inactive: nothing";
  // A file where a folder must go.
  { std::ofstream(dir_.path() + "/file") << "x"; }
  // The parent is a regular file, so the folder cannot be created below it.
  const std::string blocked = dir_.path() + "/file/dump";
  testing::internal::CaptureStderr();
  EXPECT_EQ(qz_texture_dump_start(blocked.c_str(), 0), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "texture dump: cannot start output at " + blocked + "\n");
  // Although no dump is active, the finish returns -1, so a caller that ignored the start's result
  // still learns of the failure.
  EXPECT_EQ(qz_texture_dump_finish(), -1) << "the failed start is reported";
  // C0 AF is an overlong two-byte form, which UTF-8 does not allow.
  const std::string bad_utf8 = dir_.path() + "/\xC0\xAF";
  testing::internal::CaptureStderr();
  EXPECT_EQ(qz_texture_dump_start(bad_utf8.c_str(), 0), -1);
  testing::internal::GetCapturedStderr();
  // A single name of 1200 characters, far beyond the 255 bytes that common Linux file systems
  // take.
  const std::string long_path = dir_.path() + "/" + std::string(1200, 'a');
  testing::internal::CaptureStderr();
  EXPECT_EQ(qz_texture_dump_start(long_path.c_str(), 0), -1);
  testing::internal::GetCapturedStderr();
  // A backslash is a name character here.
  const std::string backslash = dir_.path() + "/a\\b";
  // The refused starts just above were not followed by a finish, and this one must succeed all the
  // same.
  start_at(backslash);
  // The refusal leaves the running dump alone: it still finishes with 0 below.
  EXPECT_EQ(qz_texture_dump_start(backslash.c_str(), 0), -1) << "already active";
  std::string printed;
  EXPECT_EQ(finish(&printed), 0);
  EXPECT_TRUE(std::filesystem::is_directory(backslash + "/textures/qztex-v1"));
}

// Raster uploads hand their converted images to the dump with the raster's provenance.
class RasterDump : public RasterGl {
 protected:
  void SetUp() override {
    RasterGl::SetUp();
    out_ = dir_.path() + "/dump";
    // The start's notice is captured only to keep it out of the test log; the other fixture
    // compares its text.
    testing::internal::CaptureStderr();
    ASSERT_EQ(qz_content_dump_start(out_.c_str()), 0);
    testing::internal::GetCapturedStderr();
  }
  void TearDown() override {
    // The dump is closed before the GL fixture goes down, also when a test stopped early.
    if (qz_texture_dump_active()) finish();
    RasterGl::TearDown();
  }
  // The content layer's finish gives no result here, so the tests judge the run by the summary
  // text.
  std::string finish() {
    testing::internal::CaptureStderr();
    qz_content_finish();
    return testing::internal::GetCapturedStderr();
  }
  TempDir dir_;
  std::string out_;
};

TEST_F(RasterDump, ADiscRasterIsWrittenAsUploadedAndOthersAreCountedExcluded) {
  QzContentSource s{};
  s.origin = kQzOriginDisc;
  snprintf(s.name, sizeof s.name, "disc");
  snprintf(s.path, sizeof s.path, "DATA/FIELD/F001.TXD");
  std::vector<uint8_t> px(4 * 4 * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = (i % 4 == 3) ? 255 : uint8_t(i * 5);
  SgRaster* disc = make(4, 4, 0x504);
  ASSERT_NE(disc, nullptr);
  // The source must be attached before the fill, because the upload is what hands the image and
  // its source to the dump.
  qzgl_raster_content_source(disc, &s);
  ASSERT_EQ(fill(disc, px), 1);
  const char* key = qzgl_raster_content_key(disc);
  ASSERT_NE(key, nullptr) << "the upload stored the key";
  // Copied into a string, so that the name stays usable after the further uploads and the finish.
  const std::string k = key;
  // Neither this raster nor the next is given a source. This one is counted as framebuffer because
  // of its raster type, the next one as unknown.
  SgRaster* camera = make(4, 4, 0x505);
  ASSERT_EQ(fill(camera, px), 1);
  SgRaster* unknown = make(4, 4, 0x504);
  ASSERT_EQ(fill(unknown, std::vector<uint8_t>(64, 3)), 1);
  EXPECT_EQ(finish(), "texture dump: complete submitted=1 completed=1 excluded=2 errors=0\n");
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> back;
  ASSERT_TRUE(read_rgba_png(out_ + "/textures/qztex-v1/" + k + ".png", &w, &h, &back));
  EXPECT_EQ(back, px);
  const auto lines = lines_of(out_ + "/inventory.jsonl");
  // One line for the texture written, then one for each of the two excluded origins.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("\"format\":5,\"palette_format\":0"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("\"source\":\"DATA/FIELD/F001.TXD\""), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], "{\"excluded_origin\":\"unknown\",\"count\":1}");
  EXPECT_EQ(lines[2], "{\"excluded_origin\":\"framebuffer\",\"count\":1}");
}

// An image converted into a raster passes its pixels' source on: the dump names the image's file;
// an image whose bytes changed after the read gives the raster no source.
TEST_F(RasterDump, AnImageConvertedIntoARasterPassesItsSourceOn) {
  constexpr GuestAddress kImage = 0x1E00000;
  std::vector<uint8_t> px(4 * 4 * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = (i % 4 == 3) ? 255 : uint8_t(100 + i);
  auto* im = static_cast<SgImage*>(qz_g2h(kImage));
  *im = SgImage{};
  im->width = im->height = 4;
  im->depth = 32;
  // 4 pixels of 4 bytes each.
  im->stride = 16;
  // A guest address, not a host pointer, so each access goes through qz_g2h. The pixels lie 64
  // bytes after the start of the image's header.
  im->pixels = kImage + 64;
  memcpy(qz_g2h(im->pixels), px.data(), px.size());
  QzContentSource s{};
  s.origin = kQzOriginDisc;
  s.format = 3;  // a format the image's file reported: the raster's own is used
  snprintf(s.name, sizeof s.name, "disc");
  snprintf(s.path, sizeof s.path, "DATA/CARD/C01.TMX");
  // Marked after the copy, since the source only holds while the bytes stay as they were at the
  // mark. The size covers all 64 bytes, so a change anywhere in the pixels counts.
  qz_content_source_mark(qz_g2h(im->pixels), px.size(), &s);
  SgRaster* r = make(4, 4, 0x504);
  ASSERT_EQ(_sgGsRasterSetImage(r, im), 1);
  ASSERT_NE(qzgl_raster_content_key(r), nullptr);
  const std::string key = qzgl_raster_content_key(r);
  // The same image changed by one byte after it was marked.
  static_cast<uint8_t*>(qz_g2h(im->pixels))[5] ^= 1;
  SgRaster* changed = make(4, 4, 0x504);
  // The upload itself still works. Only the source is lost, so the raster gets no key and is
  // counted as excluded.
  ASSERT_EQ(_sgGsRasterSetImage(changed, im), 1);
  EXPECT_EQ(qzgl_raster_content_key(changed), nullptr);
  EXPECT_EQ(finish(), "texture dump: complete submitted=1 completed=1 excluded=1 errors=0\n");
  const auto lines = lines_of(out_ + "/inventory.jsonl");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("\"hash\":\"" + key + "\""), std::string::npos) << lines[0];
  // The raster's 5, not the 3 set in the source record.
  EXPECT_NE(lines[0].find("\"format\":5,"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("\"source\":\"DATA/CARD/C01.TMX\""), std::string::npos) << lines[0];
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> back;
  ASSERT_TRUE(read_rgba_png(out_ + "/textures/qztex-v1/" + key + ".png", &w, &h, &back));
  // `px` was not touched by the one-byte change, so this shows that the PNG holds the image as it
  // was at the first upload.
  EXPECT_EQ(back, px);
}

// A palettised raster is handed over as format 9 with its palette in index order, alpha widened,
// and the content record's palette format (1 when it holds none).
TEST_F(RasterDump, AnEightBitPaletteRasterIsHandedOverWithItsPaletteInIndexOrder) {
  SgRaster* r = make(4, 1, 0x2004, 8);
  ASSERT_NE(r, nullptr);
  uint8_t* pal = palette(r);
  // Red holds the entry's position in console order, so the dumped palette shows where each entry
  // was read from. Alpha 0x80 is opaque on the console's scale and must come out as ff.
  for (int i = 0; i < 256; ++i) pal[i * 4] = uint8_t(i), pal[i * 4 + 1] = 0, pal[i * 4 + 2] = 0, pal[i * 4 + 3] = 0x80;
  QzContentSource s{};
  s.origin = kQzOriginDisc;
  snprintf(s.name, sizeof s.name, "disc");
  snprintf(s.path, sizeof s.path, "DATA/P.TXD");
  qzgl_raster_content_source(r, &s);
  ASSERT_EQ(fill(r, {8, 16, 0, 1}), 1);
  EXPECT_EQ(finish(), "texture dump: complete submitted=1 completed=1 excluded=0 errors=0\n");
  const auto lines = lines_of(out_ + "/inventory.jsonl");
  ASSERT_EQ(lines.size(), 1u);
  // All 256 entries are handed over, though the four pixels use only indexes 8, 16, 0 and 1.
  EXPECT_NE(lines[0].find("\"format\":9,\"palette_format\":1,\"palette_entries\":256,"), std::string::npos)
      << lines[0];
  // Index 8 reads console position 16 and index 16 position 8.
  const std::string hex = "\"palette_rgba_hex\":\"000000ff010000ff020000ff030000ff040000ff050000ff060000ff070000ff"
                          "100000ff";
  // The text covers the first nine entries: 0 to 7 keep their places, and the ninth, index 8, has
  // red 0x10. That is the console's order, with bits 3 and 4 of the index swapped.
  EXPECT_NE(lines[0].find(hex), std::string::npos) << lines[0];
}

}  // namespace
