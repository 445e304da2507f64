// Content sources: regions made by disc reads, carried by guest copies and dropped by fills and
// changed bytes, sources over several files, enabling, the owner check, TMX images and the
// raster hooks.
#include "platform/qzcontent_source.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "iso_builder.h"
#include "platform/disc/pathspace.h"
#include "platform/disc/vfs.h"
#include "platform/gl/raster_table.h"
#include "platform/gl/texture_dump.h"
#include "platform/guestlib/memstr.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg.h"
#include "sg/sg_raster.h"
#include "temp_dir.h"
#include "tmx_builder.h"

namespace {

// Checks the table that ties ranges of memory to the file their bytes came from. A test marks a
// range with a source, disturbs or copies the bytes, then looks the range up and counts the
// regions left. The tracking state is shared by the whole process, so each fixture's TearDown
// switches it off for the next test. One fixture marks by hand, one built on it adds raster
// records that take sources, and one gets its marks from real disc reads while the texture dump
// runs.
constexpr GuestAddress kBuffer = 0x1800000;  // tracked guest memory the tests read into
// Lies 0x40000 (262,144) bytes above kBuffer, so the 200,000-byte marks there end short of it.
constexpr GuestAddress kCopy = 0x1840000;

// Starts from a zeroed struct, so two sources made here differ in nothing but their path. Tests
// that need another layer or origin change a copy.
QzContentSource disc_source(const char* path) {
  QzContentSource s{};
  s.origin = 1;
  snprintf(s.name, sizeof s.name, "disc");
  snprintf(s.path, sizeof s.path, "%s", path);
  return s;
}

class ContentSources : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    // Covers 0x1800000 up to 0x1880000, which takes in both kBuffer and kCopy. It has to run
    // before a test marks anything, because a region lasts only as long as its bytes are
    // unchanged.
    memset(qz_g2h(kBuffer), 0x5A, 0x80000);
    ASSERT_EQ(qz_content_sources_enable(1, qz_guest_asset_buffer_contains), 0);
  }
  void TearDown() override { qz_content_sources_enable(0, nullptr); }
  static uint8_t* at(GuestAddress a) { return static_cast<uint8_t*>(qz_g2h(a)); }
};

TEST_F(ContentSources, AMarkIsFoundWhileTheBytesStandAndSplitsIntoPiecesOf64KiB) {
  const QzContentSource s = disc_source("DATA/A.BIN");
  qz_content_source_mark(at(kBuffer), 200000, &s);
  EXPECT_EQ(qz_content_region_count(), 4u) << "65,536 x 3 + 3,392";
  QzContentSource found{};
  // The lookup spans all four pieces and still succeeds, because they adjoin and name the same
  // source.
  ASSERT_EQ(qz_content_source_find(at(kBuffer), 200000, &found), 1);
  EXPECT_TRUE(qz_content_source_same(&found, &s));
  // Byte 70,000 is 4,464 bytes into the second piece, which begins at 65,536.
  EXPECT_EQ(qz_content_source_find(at(kBuffer + 70000), 1000, &found), 1) << "a range starting inside a region";
  // The range ends at 201,000, so its last 1,000 bytes are unmarked; partial cover counts as no
  // source.
  EXPECT_EQ(qz_content_source_find(at(kBuffer + 199000), 2000, &found), 0) << "past the marked bytes";
  EXPECT_EQ(qz_content_source_find(at(kBuffer), 0, &found), 0);
  EXPECT_EQ(qz_content_source_find(at(kBuffer), 10, nullptr), 0);
}

TEST_F(ContentSources, OneChangedByteGivesNoSourceAndRemovesTheRegion) {
  const QzContentSource s = disc_source("DATA/A.BIN");
  qz_content_source_mark(at(kBuffer), 200000, &s);
  // Byte 65,546 falls in the second piece (65,536 to 131,071). The write goes through a plain
  // pointer rather than a guest copy or fill, so the change shows only in the bytes themselves.
  at(kBuffer + 65536 + 10)[0] ^= 1;
  QzContentSource found{};
  EXPECT_EQ(qz_content_source_find(at(kBuffer), 200000, &found), 0);
  EXPECT_EQ(qz_content_region_count(), 3u);
  EXPECT_EQ(qz_content_source_find(at(kBuffer), 65536, &found), 1) << "the untouched first region stands";
}

TEST_F(ContentSources, ARangeOverTwoFilesHasNoSource) {
  const QzContentSource a = disc_source("DATA/A.BIN"), b = disc_source("DATA/B.BIN");
  qz_content_source_mark(at(kBuffer), 1000, &a);
  qz_content_source_mark(at(kBuffer + 1000), 1000, &b);
  QzContentSource found{};
  // Every byte of the range is marked, but the halves name different files. Unlike a changed byte,
  // this failure removes nothing: the next lookup still finds the second half.
  EXPECT_EQ(qz_content_source_find(at(kBuffer), 2000, &found), 0);
  EXPECT_EQ(qz_content_source_find(at(kBuffer + 1000), 1000, &found), 1);
  EXPECT_STREQ(found.path, "DATA/B.BIN");
  // Other differences in the source make another source too.
  QzContentSource c = a;
  c.layer = 2;
  EXPECT_FALSE(qz_content_source_same(&a, &c));
  c = a;
  c.origin = 3;
  EXPECT_FALSE(qz_content_source_same(&a, &c));
}

TEST_F(ContentSources, AGuestCopyCarriesTheMarksAndAZeroFillDropsThem) {
  const QzContentSource s = disc_source("DATA/A.BIN");
  qz_content_source_mark(at(kBuffer), 5000, &s);
  // Arguments run destination, source, length. The marks on the source range come to hold for the
  // destination as well.
  func_00521250(at(kCopy), at(kBuffer), 5000);
  QzContentSource found{};
  ASSERT_EQ(qz_content_source_find(at(kCopy), 5000, &found), 1);
  EXPECT_STREQ(found.path, "DATA/A.BIN");
  func_00521408(at(kCopy), 0, 5000);
  EXPECT_EQ(qz_content_source_find(at(kCopy), 5000, &found), 0);
  // A copy of unmarked bytes over marked ones leaves none.
  qz_content_source_mark(at(kCopy), 100, &s);
  // The source range at 0x1860000 holds only SetUp's 0x5A fill and was never marked, so the copy
  // has no source to bring and must clear the one in its way.
  func_00521250(at(kCopy), at(kBuffer + 0x60000), 100);
  EXPECT_EQ(qz_content_source_find(at(kCopy), 100, &found), 0);
}

TEST_F(ContentSources, MarksIntoAHostReadAreKeptAndForgottenAtItsEnd) {
  uint8_t host[256];
  // Filled before the mark, since a region is tied to the bytes present when it is made.
  memset(host, 7, sizeof host);
  QzContentHostRead read{};
  qz_content_host_read_begin(&read, host, sizeof host);
  EXPECT_EQ(qz_content_host_read_contains(host + 10, 100), 1);
  // Bytes 200 to 299 run past the 256-byte buffer; a range must lie wholly inside the registered
  // one.
  EXPECT_EQ(qz_content_host_read_contains(host + 200, 100), 0);
  const QzContentSource s = disc_source("DATA/T.TXD");
  qz_content_source_mark(host, sizeof host, &s);
  QzContentSource found{};
  EXPECT_EQ(qz_content_source_find(host, sizeof host, &found), 1);
  // Must come before the buffer's memory is reused, or its regions would outlive it and could name
  // a source for unrelated bytes at the same address.
  qz_content_host_read_end(&read);
  EXPECT_EQ(qz_content_source_find(host, sizeof host, &found), 0);
  EXPECT_EQ(qz_content_host_read_contains(host, 1), 0);
}

TEST_F(ContentSources, EnablingAgainNeedsTheSamePredicate) {
  EXPECT_EQ(qz_content_sources_enable(1, qz_guest_asset_buffer_contains), 0);
  // The lambda is a different function from the one SetUp passed, so the call is refused, and
  // tracking stays on with the first predicate.
  EXPECT_EQ(qz_content_sources_enable(1, [](const void*, size_t) { return true; }), -1);
  EXPECT_EQ(qz_content_sources_enabled(), 1);
  EXPECT_EQ(qz_content_sources_enable(0, nullptr), 0);
  EXPECT_EQ(qz_content_sources_enabled(), 0);
  const QzContentSource s = disc_source("DATA/A.BIN");
  qz_content_source_mark(at(kBuffer), 10, &s);
  QzContentSource found{};
  EXPECT_EQ(qz_content_source_find(at(kBuffer), 10, &found), 0) << "nothing is tracked while off";
}

TEST_F(ContentSources, TheOldestRegionGoesWhenTheTableIsFull) {
  const QzContentSource s = disc_source("DATA/A.BIN");
  // The bound is inclusive, so this makes one mark more than the table holds. Neighbouring marks
  // of the same source stay separate regions, which is what fills the table.
  for (uint32_t i = 0; i <= kQzContentRegions; ++i) qz_content_source_mark(at(kBuffer + 16 * i), 16, &s);
  EXPECT_EQ(qz_content_region_count(), kQzContentRegions);
  QzContentSource found{};
  EXPECT_EQ(qz_content_source_find(at(kBuffer), 16, &found), 0) << "the first mark was evicted";
  // Starts at the second mark and spans all the later ones, so a single lookup shows that no other
  // region was lost.
  EXPECT_EQ(qz_content_source_find(at(kBuffer + 16), 16 * kQzContentRegions, &found), 1);
}

TEST_F(ContentSources, AuthoredSourcesAreOverridesWithALayerANameAndAPath) {
  QzContentSource s{};
  s.origin = 3;
  s.layer = 1;
  snprintf(s.name, sizeof s.name, "mods");
  snprintf(s.path, sizeof s.path, "tex/a.png");
  s.format = 2;
  QzContentSource out{};
  EXPECT_EQ(qz_content_source_authored(&out, &s), 1);
  // The input's format was 2: the written copy gets its own format value instead of keeping the
  // caller's.
  EXPECT_EQ(out.format, 5u);
  struct Case {
    const char* what;
    void (*spoil)(QzContentSource*);
  };
  // Each entry spoils one field of a source that was just accepted, so a refusal can only come
  // from that field. The unterminated cases fill the whole array and leave no closing zero.
  const Case cases[] = {
      {"origin 1", [](QzContentSource* c) { c->origin = 1; }},
      {"layer 0", [](QzContentSource* c) { c->layer = 0; }},
      {"empty name", [](QzContentSource* c) { c->name[0] = 0; }},
      {"empty path", [](QzContentSource* c) { c->path[0] = 0; }},
      {"unterminated name", [](QzContentSource* c) { memset(c->name, 'n', sizeof c->name); }},
      {"unterminated path", [](QzContentSource* c) { memset(c->path, 'p', sizeof c->path); }},
  };
  for (const Case& c : cases) {
    QzContentSource bad = s;
    c.spoil(&bad);
    EXPECT_EQ(qz_content_source_authored(nullptr, &bad), 0) << c.what;
  }
}

TEST_F(ContentSources, TheOwnerCheckFromAnotherThreadStops) {
  qz_content_sources_assert_owner();  // the enabling thread passes
  // The thread is started inside the statement because googletest runs that in a separate process,
  // so the abort ends only the child. The expected text is matched against the child's stderr and
  // must follow any change to the assertion's wording or place.
  EXPECT_DEATH(
      {
        std::thread other([] { qz_content_sources_assert_owner(); });
        other.join();
      },
      "assertion failed: qz_content_sources_enabled && source_owner_thread == &source_thread_token, file "
      "src/platform/qzcontent_source, line 35");
}

TEST_F(ContentSources, ATmxImageTakesItsFilesSourceForPixelsAndPalette) {
  std::string pal;
  // The braces build a four-character string, zero bytes included; sixteen of them give a 64-byte
  // palette.
  for (int i = 0; i < 16; ++i) pal += std::string{char(i), 0, 0, char(0x80)};
  const std::string file = TmxBuilder(20, 4, 2).palettes(1, 0, pal).pixels("abcd").build();
  memcpy(at(kBuffer), file.data(), file.size());
  const QzContentSource s = disc_source("DATA/P.TMX");
  qz_content_source_mark(at(kBuffer), file.size(), &s);
  // The engine image the game's reader made: 4 x 2 at depth 4, one byte a pixel.
  auto* image = reinterpret_cast<SgImage*>(at(kCopy));
  *image = SgImage{};
  image->width = 4, image->height = 2, image->depth = 4, image->stride = 4;
  image->pixels = kCopy + 64;
  image->palette = kCopy + 128;
  qz_content_tmx_image(image, at(kBuffer));
  QzContentSource found{};
  // Stride 4 times height 2 gives 8 bytes, while the file packs the same pixels into the 4 bytes
  // "abcd". The image's bytes are thus not a plain copy, and the source has to be handed over by
  // this call.
  ASSERT_EQ(qz_content_source_find(at(kCopy + 64), 8, &found), 1);
  EXPECT_STREQ(found.path, "DATA/P.TMX");
  EXPECT_EQ(found.palette_format, 1u) << "32-bit palette entries";
  EXPECT_EQ(qz_content_source_find(at(kCopy + 128), 64, &found), 1);
  // Bytes of the file that changed after the read give the image nothing.
  at(kBuffer + 70)[0] ^= 1;
  // The first call's mark on the pixels would still be valid, as those bytes never changed.
  // Without dropping it the lookup below would succeed whatever the second call did.
  qz_content_source_forget(at(kCopy + 64), 8);
  qz_content_tmx_image(image, at(kBuffer));
  EXPECT_EQ(qz_content_source_find(at(kCopy + 64), 8, &found), 0);
}

// Raster records in a scratch area, made as the device's create makes them.
class ContentRasters : public ContentSources {
 protected:
  void TearDown() override {
    for (SgRaster* r : made_) func_004dd2e0(nullptr, r, 0);
    made_.clear();
    ContentSources::TearDown();
  }
  SgRaster* make(int32_t flags) {
    // The slot number is the count of rasters made so far, so each record gets its own 64 bytes;
    // the push_back below is what moves on to the next slot.
    SgRaster* r = reinterpret_cast<SgRaster*>(at(0x1F80000 + 64 * GuestAddress(made_.size())));
    memset(r, 0, sizeof *r);
    r->parent = qz_h2g(r);
    r->width = r->height = 4;
    r->depth = 32;
    // Both flag values used here, 0x584 and 0x585, have bit 0x80 set, so these rasters are marked
    // as having no storage.
    r->flags = (flags & 0x80) ? kSgRasterNoStorage : 0;
    EXPECT_EQ(func_004db350(nullptr, r, flags), 1);
    made_.push_back(r);
    return r;
  }
  std::vector<SgRaster*> made_;
};

TEST_F(ContentRasters, ARasterTakesASourceAndKeepsItsMovieOriginWhenExcludedWithZero) {
  SgRaster* r = make(0x584);
  const QzContentSource s = disc_source("DATA/T.TXD");
  qzgl_raster_content_source(r, &s);
  QzglRasterRecord* rec = qzgl_raster_find(r);
  ASSERT_NE(rec->content, nullptr);
  EXPECT_EQ(rec->content_origin, 1);
  EXPECT_EQ(qzgl_raster_content_key(r), nullptr) << "nothing submitted yet";
  qzgl_raster_content_exclude(r, kQzOriginMovie);
  EXPECT_EQ(rec->content, nullptr);
  EXPECT_EQ(rec->content_origin, kQzOriginMovie);
  // Excluding with 0 normally clears the origin, as it does for q below, but it must not undo the
  // movie origin.
  qzgl_raster_content_exclude(r, 0);
  EXPECT_EQ(rec->content_origin, kQzOriginMovie) << "movie stays";
  qzgl_raster_content_source(r, &s);
  EXPECT_EQ(rec->content, nullptr) << "a movie raster takes no source";
  SgRaster* q = make(0x584);
  qzgl_raster_content_source(q, &s);
  qzgl_raster_content_exclude(q, 0);
  EXPECT_EQ(qzgl_raster_find(q)->content, nullptr);
  EXPECT_EQ(qzgl_raster_find(q)->content_origin, 0);
  SgRaster* camera = make(0x585);
  qzgl_raster_content_source(camera, &s);
  EXPECT_EQ(qzgl_raster_find(camera)->content, nullptr) << "a camera texture takes no source";
  // Gives q a source once more so that the reset has something to clear. The reset also wipes the
  // movie origin on r, which excluding with 0 could not.
  qzgl_raster_content_source(q, &s);
  qzgl_raster_content_reset();
  EXPECT_EQ(qzgl_raster_find(q)->content, nullptr);
  EXPECT_EQ(qzgl_raster_find(r)->content_origin, 0);
}

// Disc reads through the file layer while the dump runs.
class ContentDiscReads : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    // Open handles and mounted paths are process-wide, so anything an earlier test left is cleared
    // before the mount.
    vfs_handles_clear();
    pathspace_clear();
    IsoBuilder data, bgm, btl, root;
    data.file("A.BIN", test_pattern(200000, 1)).file("B.BIN", test_pattern(3000, 2));
    bgm.file("T.ADX", "bgm");
    btl.file("E.BIN", "btl");
    root.file("SLUS_000.00", "boot");
    const std::string image = dir_.write("disc.iso", build_game_disc(root, data, bgm, btl));
    ASSERT_EQ(vfs_mount(image.c_str(), nullptr), 0);
    // Starting the dump also turns source tracking on and hooks the disc reads, so this fixture
    // never enables tracking itself.
    ASSERT_EQ(qz_content_dump_start((dir_.path() + "/dump").c_str()), 0);
  }
  void TearDown() override {
    qz_content_finish();
    vfs_handles_clear();
    pathspace_clear();
  }
  // Returns the count vfs_read gave, so callers compare it with the size they asked for and a
  // short read shows as a mismatch.
  static int64_t read_into(const char* path, void* to, int64_t n) {
    const int h = vfs_open(path, 0);
    EXPECT_GE(h, 0) << path;
    const int64_t got = vfs_read(h, to, n);
    vfs_close(h);
    return got;
  }
  TempDir dir_;
};

TEST_F(ContentDiscReads, A200000ByteReadMakesFourRegionsNamingItsFile) {
  ASSERT_EQ(read_into("DATA/A.BIN", qz_g2h(kBuffer), 200000), 200000);
  EXPECT_EQ(qz_content_region_count(), 4u);
  QzContentSource found{};
  ASSERT_EQ(qz_content_source_find(qz_g2h(kBuffer), 200000, &found), 1);
  EXPECT_EQ(found.origin, 1u);
  EXPECT_STREQ(found.name, "disc");
  // Looks only for the file name, leaving open how the file layer spells the rest of the path.
  EXPECT_NE(std::string(found.path).find("A.BIN"), std::string::npos) << found.path;
  // A read into untracked host memory marks nothing.
  std::string host(3000, '\0');
  ASSERT_EQ(read_into("DATA/B.BIN", host.data(), 3000), 3000);
  EXPECT_EQ(qz_content_source_find(host.data(), 3000, &found), 0);
  // The same bytes read into a registered host buffer are marked.
  QzContentHostRead read{};
  qz_content_host_read_begin(&read, host.data(), host.size());
  ASSERT_EQ(read_into("DATA/B.BIN", host.data(), 3000), 3000);
  EXPECT_EQ(qz_content_source_find(host.data(), 3000, &found), 1);
  qz_content_host_read_end(&read);
}

TEST_F(ContentDiscReads, ASecondStartFailsAndTheFinishUndoesTheObservers) {
  // The refused second start leaves the first dump running, so the finish that follows still has
  // something to end.
  EXPECT_EQ(qz_content_dump_start((dir_.path() + "/other").c_str()), -1);
  EXPECT_EQ(qz_content_finish(), 0);
  EXPECT_EQ(qz_content_sources_enabled(), 0);
  EXPECT_EQ(qz_texture_dump_active(), 0);
  // Every observer went with it: another can be installed.
  auto other = [](const VfsOrigin*, const void*, size_t, int64_t, int64_t, void*) {};
  EXPECT_EQ(vfs_read_observer_register(other, nullptr), 0);
  EXPECT_EQ(vfs_read_observer_remove(other, nullptr), 0);
  // A conflicting observer makes the start fail with the others left as they were.
  ASSERT_EQ(vfs_read_observer_register(other, nullptr), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(qz_content_dump_start((dir_.path() + "/third").c_str()), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "content: cannot activate original texture dumping; previous observers retained on conflict"),
            std::string::npos);
  EXPECT_EQ(qz_content_sources_enabled(), 0);
  // The removal succeeds only if the test's own observer is still registered, which shows that the
  // failed start did not displace it.
  EXPECT_EQ(vfs_read_observer_remove(other, nullptr), 0);
  EXPECT_EQ(qz_content_dump_start(""), 0) << "an empty folder starts nothing";
  EXPECT_EQ(qz_content_sources_enabled(), 0);
}

}  // namespace
