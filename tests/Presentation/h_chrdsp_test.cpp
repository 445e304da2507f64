// Bust-up portraits over stand-ins: the portrait names and archive paths chosen by season and
// scenario (the real calendar and data store, with the day and the scenario planted), the load of
// a planted portrait archive (the pak builder's) walked by the file service's own entry reader with a recording
// texture worker, and the strips drawn through the engine's render-state and 2D primitive words.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Calendar/calendar.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/hsfd_async.h"
#include "Kernel/main.h"
#include "Main/dat.h"
#include "Presentation/h_chrdsp.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_texture.h"
#include "pak_builder.h"
#include "sg_test_arena.h"

namespace {

// ---- Recording outside world ----
std::vector<std::string> gCalls;
HCdvdRequest* gArchive = nullptr;  // what every request hands back
// Answer of fs_loaded. SetUp puts it back to false, so a slot stays loading until the test sets it
// or marks the request as failed.
bool gLoaded = false;
// Answer of wide(). It is read while a portrait is being requested, so a test must set it before
// the request it is meant to affect.
int gWide = 0;

// One texture read that was asked for. It never finishes by itself: a test sets `texture` and
// `done` by hand, and the next update of the slot collects them through take_result.
struct Job {
  GuestAddress id;
  std::string path;
  GuestAddress texture;
  bool done = false;
};
// Jobs in the order they were requested and never removed, so back() is the newest read and size()
// is the number of reads started since SetUp.
std::vector<Job> gJobs;

// The path and mode are logged even though the same archive always comes back, so the tests judge
// the chosen path from the log and not from the returned data.
HCdvdRequest* fs_request(const char* path, int32_t mode) {
  gCalls.push_back("request " + std::string(path) + " " + std::to_string(mode));
  return gArchive;
}
int32_t fs_loaded(HCdvdRequest*) { return gLoaded ? 1 : 0; }
// Only the log changes. The planted archive stays usable, which lets one test request and release
// it several times.
int32_t fs_destroy(HCdvdRequest* r) {
  gCalls.push_back(r == gArchive ? "destroy archive" : "destroy other");
  return 1;
}
// The log line carries the kind, the name, the source and its line, plus " +path" when a separate
// path was given. The remaining arguments are ignored.
GuestAddress async_request(int32_t kind, const char* name, const char* path, int32_t, void*, void*, int32_t,
                           const char*, void*, void*, const char* source, int32_t line) {
  gCalls.push_back("read " + std::to_string(kind) + " " + name + (path ? " +path" : "") + " " + source + ":" +
                   std::to_string(line));
  // Ids start at 0x100, because a slot marks "no read pending" with a textureRequest of 0. The
  // first job is 0x100, the second 0x101.
  const GuestAddress id = 0x100 + GuestAddress(gJobs.size());
  gJobs.push_back({id, name, 0});
  return id;
}
// Completion goes out through `done`, apart from the returned texture address. An unfinished or
// unknown job gives 0 for both, and a finished job gives the same texture however often it is
// asked for.
GuestAddress take_result(GuestAddress job, int32_t* done, uint32_t*) {
  for (Job& j : gJobs)
    if (j.id == job) {
      *done = j.done ? 1 : 0;
      return j.done ? j.texture : 0;
    }
  *done = 0;
  return 0;
}
int texture_destroy(void* t) {
  gCalls.push_back("destroy texture " + std::to_string(qz_h2g(t)));
  return 1;
}
// The log tells whether the archive was handed over together with the job, which is how the
// release test sees who has to free it.
KwlnTask* free_later(GuestAddress job, HCdvdRequest* r) {
  gCalls.push_back("free later " + std::to_string(job) + (r == gArchive ? " archive" : " none"));
  return nullptr;
}
int wide() { return gWide; }
// The table is filled by position, so the order must match the fields of ChrdspServices. The entry
// name reader is the real one, which is why planted archives need valid headers.
const ChrdspServices kServices = {fs_request,  fs_loaded,       H_Cdvd_ArchiveEntryName, fs_destroy, async_request,
                                  take_result, texture_destroy, free_later,              wide};

// ---- Engine words: render states and 2D primitives ----
std::vector<std::pair<uint32_t, uint32_t>> gStates;
// A drawn strip with its vertices copied by value, so later writes to the drawing buffer cannot
// change what was recorded.
struct Strip {
  SgIm2DVertex v[4];
  uint32_t raster;
};
std::vector<Strip> gStrips;
uint32_t gBoundRaster = 0;
// State 1 carries the raster to draw with. It is remembered here because a primitive call does not
// name its texture, and rec_prim stamps the value on the next strips.
int32_t rec_state(uint32_t s, uint32_t v) {
  gStates.push_back({s, v});
  if (s == 1) gBoundRaster = v;
  return 1;
}
// A refused strip returns 0 and is not recorded, so vertices in the wrong memory show up in a test
// as a missing strip.
int32_t rec_prim(int32_t type, SgIm2DVertex* v, int32_t n) {
  // As the renderer does, vertices outside guest memory are refused.
  if (type != kSgPrimTriStrip || n != 4 || !qz_guest_asset_buffer_contains(v, 4 * sizeof *v)) return 0;
  Strip s{};
  std::memcpy(s.v, v, sizeof s.v);
  s.raster = gBoundRaster;
  gStrips.push_back(s);
  return 1;
}

// A portrait archive of the named entries (64 bytes each), ended by an empty header as the file
// service leaves a loaded archive.
std::string archive_bytes(const std::vector<std::string>& names) {
  // Members keep the order of `names`, which is the order the slot reads them in. An empty list
  // gives an archive made of the end header alone.
  PakBuilder pak;
  for (const std::string& n : names) pak.member(n, std::string(64, 'p'));
  return pak.end_header().build();
}

// The day count of a date (the calendar's own month walk).
int32_t day_of(int32_t month, int32_t day) {
  // The first matching day wins. A date that is not found records a failure without stopping the
  // test, which then goes on with day 0.
  for (int32_t d = 0; d < 365; ++d)
    if (clndGetMonthFromDaysSinceApr5(d) == month && clndGetDayOfMonthFromDaysSinceApr5(d) == day) return d;
  ADD_FAILURE() << "no day " << month << "/" << day;
  return 0;
}

// One distinct value per texture index, so the raster of a recorded strip tells which of the
// slot's textures it was drawn with.
constexpr uint32_t kRasters[3] = {0x1230000, 0x1240000, 0x1250000};

// Every test starts with cleared slots, an empty log, the main scenario and a day in July. The
// usual path is to plant an archive or call shown(), run updates, then compare the log, the slot
// and the strips.
class ChrdspTest : public ::testing::Test {
 protected:
  QzpcEeFloatModeScope float_mode_;  // as the game thread runs
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    sgtest::open_engine_base(false);
    chrdspUseServices(&kServices);
    gCalls.clear(), gJobs.clear(), gStates.clear(), gStrips.clear();
    gLoaded = false, gWide = 0, gBoundRaster = 0;
    // The request lives in the guest arena because slots keep its guest address, not a host
    // pointer.
    gArchive = static_cast<HCdvdRequest*>(sgtest::arena_calloc(1, sizeof(HCdvdRequest), 0));
    gArchive->state = kCdvdDone;
    datSetScenarioMode(0);
    datSetDaysSinceApr5(day_of(7, 15));
    // The letters describe the function's signature, result first: rec_state returns an integer
    // and takes two, while rec_prim's "iipi" has a pointer as its second argument.
    kwln::set_word(kwln::kSgRenderStateSetWord, sgtest::fn(&rec_state, "iii"));
    kwln::set_word(kwln::kSgIm2DRenderPrimitiveWord, sgtest::fn(&rec_prim, "iipi"));
    const GuestAddress camera = qz_h2g(sgtest::arena_calloc(1, 0x100, 0));
    // These two values fix the depth in every expected vertex: z is the near screen value 10, and
    // recipZ is 1 / 2 = 0.5 from the near clip distance.
    const float near_clip = 2.0f, near_z = 10.0f;
    std::memcpy(qz_g2h(camera + kSgCameraNearClip), &near_clip, 4);
    std::memcpy(qz_g2h(kwln::kSgNearScreenZ), &near_z, 4);
    qz_guest_write32(kwln::kMainCamera, camera);
    // Slots are wiped before H_Chrdsp_Init so that no archive or texture address from an earlier
    // test, whose arena is gone, is taken for a live one.
    for (int i = 0; i < kChrdspSlots; ++i) std::memset(H_Chrdsp_Slot(i), 0, sizeof(ChrdspSlot));
    H_Chrdsp_Init();
  }
  // The camera and the two engine words are cleared before the engine base closes, since they
  // refer to things set up for this test only.
  void TearDown() override {
    qz_guest_write32(kwln::kMainCamera, 0);
    kwln::set_word(kwln::kSgRenderStateSetWord, 0);
    kwln::set_word(kwln::kSgIm2DRenderPrimitiveWord, 0);
    datSetScenarioMode(0);
    chrdspUseServices(nullptr);
    sgtest::close_engine_base(false);
  }
  // The archive's bytes planted as the request's loaded data.
  void plant_archive(const std::vector<std::string>& names) {
    const std::string bytes = archive_bytes(names);
    // The bytes are copied into guest memory because the local string dies on return, while the
    // slot goes on reading entry names through gArchive->data.
    void* data = sgtest::arena_alloc(uint32_t(bytes.size()), 0);
    std::memcpy(data, bytes.data(), bytes.size());
    gArchive->data = qz_h2g(data);
    gArchive->size = gArchive->size2 = uint32_t(bytes.size());
  }
  static GuestAddress texture(uint32_t raster) {
    auto* t = static_cast<SgTexture*>(sgtest::arena_calloc(1, sizeof(SgTexture), 0));
    t->raster = raster;
    // The upper byte 0x11 is the addressing and the lower 0x02 the filter. After loading, the test
    // expects 0x3302, so this start value makes the change visible.
    t->filterAddressing = 0x1102;
    return qz_h2g(t);
  }
  // A shown slot holding `count` textures, at (100, 20).
  ChrdspSlot* shown(int32_t character, int32_t expression, int32_t count) {
    // The request sets the slot's character, expression, colour and scales. The loading that would
    // follow is skipped by planting the textures and the hidden state directly.
    H_Chrdsp_RequestBust(0, character, 3, expression);
    ChrdspSlot* s = H_Chrdsp_Slot(0);
    for (int i = 0; i < count; ++i) s->textures[i] = texture(kRasters[i]);
    s->textureCount = count;
    // The planted request is dropped here, so a later release of this slot finds no archive to
    // destroy.
    s->archive = 0;
    s->state = kChrdspHidden;
    // This call shows a slot only when it is already hidden, so it has to come after the state is
    // set. On a loading slot it would merely store its argument.
    func_00106f60(0, 0);
    H_Chrdsp_SetPosition(0, 100.0f, 20.0f);
    // The recordings are cleared last, leaving the test with only the calls, states and strips it
    // causes itself.
    gStrips.clear(), gStates.clear(), gCalls.clear();
    return s;
  }
  // One update of slot 0; the strips it drew.
  std::vector<Strip> update() {
    gStrips.clear();
    H_Chrdsp_UpdateWork(0);
    return gStrips;
  }
};

// The corners of a strip: left, top, right, bottom.
struct Box {
  // The right and bottom edges lie one less than the size away: a picture 512 wide with its left
  // edge at 100 ends at 100 + 512 - 1 = 611.
  float l, t, r, b;
};
void expect_strip(const Strip& s, const Box& box, uint32_t raster, float alpha = 255.0f) {
  // Vertices come in strip order: top left, top right, bottom left, bottom right. The texture
  // coordinates follow the same order and span the whole texture.
  const float xy[4][2] = {{box.l, box.t}, {box.r, box.t}, {box.l, box.b}, {box.r, box.b}};
  const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(s.v[j].x, xy[j][0]) << j;
    EXPECT_EQ(s.v[j].y, xy[j][1]) << j;
    EXPECT_EQ(s.v[j].u, uv[j][0]) << j;
    EXPECT_EQ(s.v[j].v, uv[j][1]) << j;
    EXPECT_EQ(s.v[j].z, 10.0f);
    EXPECT_EQ(s.v[j].recipZ, 0.5f);
    EXPECT_EQ(s.v[j].r, 255.0f);
    EXPECT_EQ(s.v[j].a, alpha);
  }
  EXPECT_EQ(s.raster, raster);
}

// ---- Names and archives ----

TEST_F(ChrdspTest, TheListHoldsFiveHundredSeventyFiveDistinctNamesAndEndsWithAnEmptyOne) {
  // A set drops duplicates, so its size equals the count only if no name occurs twice.
  std::set<std::string> names;
  for (int i = 0; i < kBustupTextureNameCount; ++i) {
    ASSERT_NE(sBustupTextureNames[i], 0u) << i;
    const std::string n = static_cast<const char*>(qz_g2h(sBustupTextureNames[i]));
    EXPECT_EQ(n.rfind("i_bust_", 0), 0u) << n;
    EXPECT_EQ(n.substr(n.size() - 4), ".tmx") << n;
    names.insert(n);
  }
  EXPECT_EQ(names.size(), size_t(kBustupTextureNameCount));
  // The array has one more element than the count, and it points to an empty string.
  EXPECT_STREQ(static_cast<const char*>(qz_g2h(sBustupTextureNames[kBustupTextureNameCount])), "");
  for (const char* n : {"i_bust_01_11a.tmx", "i_bust_01_11b.tmx", "i_bust_02_31.tmx", "i_bust_09_11a.tmx",
                        "i_bust_29_a8.tmx", "i_bust_50_a1.tmx", "i_bust_06_d5.tmx"})
    EXPECT_EQ(names.count(n), 1u) << n;
  for (const char* n : {"i_bust_09_11b.tmx", "i_bust_02_31a.tmx", "i_bust_35_a1.tmx"}) EXPECT_EQ(names.count(n), 0u) << n;
}

TEST_F(ChrdspTest, TheArchiveFollowsSeasonScenarioAndTheListOfPortraits) {
  struct Case {
    const char* what;
    int32_t character, outfit, expression, month, day;
    uint32_t scenario;
    const char* archive;
  };
  // A path is built from two digits of the character, the outfit as a hexadecimal digit, the
  // expression and, for outfits 1 and 2, a season letter. Character 2 with outfit 0xc and
  // expression 7 gives 02, c, 7. Summer, June 1 to September 30, takes "a" and the rest of the
  // year "b". A picture missing from the name list falls back to the dummy archive: character 9 in
  // December would need 09_11b.
  const Case cases[] = {
      {"summer outfit in July", 1, 1, 1, 7, 15, 0, "bustup/i_b_0111a.bin"},
      {"winter outfit in October", 1, 1, 1, 10, 1, 0, "bustup/i_b_0111b.bin"},
      {"summer's first day", 1, 1, 1, 6, 1, 0, "bustup/i_b_0111a.bin"},
      {"summer's last day", 1, 1, 1, 9, 30, 0, "bustup/i_b_0111a.bin"},
      {"the day before summer", 1, 1, 1, 5, 31, 0, "bustup/i_b_0111b.bin"},
      {"outfit 2 takes the season's suffix", 2, 2, 1, 7, 15, 0, "bustup/i_b_0221a.bin"},
      {"an outfit above 2 has no suffix", 2, 3, 1, 7, 15, 0, "bustup/i_b_0231.bin"},
      {"outfits in hexadecimal", 2, 0xc, 7, 1, 10, 0, "bustup/i_b_02c7.bin"},
      {"character 9 in the second scenario takes 29's pictures", 9, 0xa, 1, 7, 15, 1, "bustup/i_b_29a1.bin"},
      {"character 9 in the main story", 9, 0xa, 1, 7, 15, 0, "bustup/i_b_09a1.bin"},
      {"another character in the second scenario", 1, 1, 1, 7, 15, 2, "bustup/i_b_0111a.bin"},
      {"a picture not in the list", 9, 1, 1, 12, 1, 0, "bustup/bust_dummy.bin"},
      {"29's substitute not in the list", 9, 0xc, 2, 7, 15, 1, "bustup/bust_dummy.bin"},
  };
  for (const Case& c : cases) {
    // Scenario and day must be planted before the request, because the path is settled inside it.
    datSetScenarioMode(c.scenario);
    datSetDaysSinceApr5(day_of(c.month, c.day));
    gCalls.clear();
    H_Chrdsp_RequestBust(1, c.character, c.outfit, c.expression);
    const ChrdspSlot* s = H_Chrdsp_Slot(1);
    ASSERT_FALSE(gCalls.empty()) << c.what;
    // The last call is checked because, from the second case on, slot 1 first releases the archive
    // of the case before.
    EXPECT_EQ(gCalls.back(), std::string("request ") + c.archive + " 1") << c.what;
    EXPECT_STREQ(s->path, c.archive) << c.what;
    EXPECT_EQ(s->state, kChrdspLoading) << c.what;
    EXPECT_EQ(s->archive, qz_h2g(gArchive)) << c.what;
  }
}

TEST_F(ChrdspTest, ARequestPrintsReleasesTheSlotAndResetsColourScalesAndMark) {
  ChrdspSlot* s = H_Chrdsp_Slot(2);
  s->red = s->green = s->blue = s->alpha = 7;
  s->textures[0] = texture(kRasters[0]);
  s->archive = qz_h2g(gArchive);
  // The count claims two textures but only one address is set. The three calls expected below show
  // that the empty entry is not passed on for destruction.
  s->textureCount = 2;
  gWide = 1;
  ::testing::internal::CaptureStdout();
  H_Chrdsp_RequestBust(2, 1, 1, 1);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "!!! READ DISP2  2\n!!! RELEASE CHAR 2\n");
  // The old portrait's archive and texture went first, then the new archive was requested.
  ASSERT_EQ(gCalls.size(), 3u);
  EXPECT_EQ(gCalls[0], "destroy archive");
  EXPECT_EQ(gCalls[1].rfind("destroy texture ", 0), 0u);
  EXPECT_EQ(s->textureCount, 0);
  EXPECT_EQ(s->character, 1);
  EXPECT_TRUE(s->red == 255 && s->green == 255 && s->blue == 255 && s->alpha == 255);
  EXPECT_EQ(s->widthScale, 0.75f);
  EXPECT_EQ(s->heightScale, 1.0f);
  EXPECT_EQ(s->requestMark, 1);
  // The width scale is chosen anew by each request, so the same slot returns from 0.75 to 1 once
  // widescreen is off.
  gWide = 0;
  H_Chrdsp_RequestBust(2, 1, 1, 1);
  EXPECT_EQ(s->widthScale, 1.0f);
}

// ---- Loading ----

TEST_F(ChrdspTest, TheSlotReadsItsArchiveEntriesOneAtATimeThenWaitsHiddenUntilShown) {
  // Four entries against three texture places: the last one proves that reading stops when the
  // slot is full, even though the archive has more.
  plant_archive({"i_bust_01_11a.tmx", "eye.tmx", "mouth.tmx", "extra.tmx"});
  H_Chrdsp_RequestBust(0, 1, 1, 1);
  ChrdspSlot* s = H_Chrdsp_Slot(0);
  gCalls.clear();
  // Not loaded: nothing moves, and an early show only keeps its value.
  H_Chrdsp_Main();
  EXPECT_EQ(s->state, kChrdspLoading);
  func_00106f60(0, 9);
  EXPECT_EQ(s->state, kChrdspLoading);
  EXPECT_EQ(s->showArg, 9);
  EXPECT_EQ(func_00106ff0(0), 0);
  gLoaded = true;
  const char* const entries[] = {"i_bust_01_11a.tmx", "eye.tmx", "mouth.tmx"};
  for (int i = 0; i < 3; ++i) {
    // Each entry takes three updates here: one starts the read, one finds it unfinished and
    // changes nothing, and one stores the texture and returns the slot to loading for the next
    // entry.
    H_Chrdsp_UpdateWork(0);
    ASSERT_EQ(s->state, kChrdspReading) << i;
    EXPECT_EQ(s->path, std::string("bustup/") + entries[i]);
    ASSERT_EQ(gJobs.size(), size_t(i + 1));
    // No " +path" in the log means that the separate path argument was null and the full path went
    // in as the name.
    EXPECT_EQ(gCalls.back(), std::string("read 0 bustup/") + entries[i] + " h_chrdsp:159");
    H_Chrdsp_UpdateWork(0);  // the read is not done yet
    EXPECT_EQ(s->state, kChrdspReading);
    EXPECT_EQ(s->textureCount, i);
    gJobs.back().texture = texture(kRasters[i]);
    gJobs.back().done = true;
    H_Chrdsp_UpdateWork(0);
    EXPECT_EQ(s->state, kChrdspLoading);
    EXPECT_EQ(s->textureCount, i + 1);
    // The id is cleared once the texture is stored, so a release after this point does not hand a
    // finished job to the deferred task.
    EXPECT_EQ(s->textureRequest, 0u);
    ASSERT_EQ(s->textures[i], gJobs.back().texture);
    EXPECT_EQ(qz_guest_ptr<SgTexture>(s->textures[i])->filterAddressing, 0x3302u);  // clamped, filter kept
  }
  // The fourth entry is not read: the archive is released and the slot waits hidden.
  H_Chrdsp_UpdateWork(0);
  EXPECT_EQ(gJobs.size(), 3u);
  EXPECT_EQ(gCalls.back(), "destroy archive");
  EXPECT_EQ(s->archive, 0u);
  EXPECT_EQ(s->state, kChrdspHidden);
  // The query gives 1 only for the hidden slot, loaded and waiting. It gave 0 while loading and
  // gives 0 again once the slot is shown.
  EXPECT_EQ(func_00106ff0(0), 1);
  H_Chrdsp_UpdateWork(0);
  EXPECT_TRUE(gStrips.empty());  // hidden: nothing drawn
  func_00106f60(0, 4);
  EXPECT_EQ(s->state, kChrdspShown);
  EXPECT_EQ(s->showArg, 4);
  EXPECT_EQ(func_00106ff0(0), 0);
}

TEST_F(ChrdspTest, ArchivesWithoutEntriesOrWhoseReadFailedEndLoadedWithNothingToDraw) {
  for (bool failed : {false, true}) {
    plant_archive({});
    gArchive->state = failed ? kCdvdFailed : kCdvdDone;
    // In the failed case the loaded answer stays false, so the request's failed state alone has to
    // end the loading. Otherwise the slot would wait forever.
    gLoaded = !failed;
    H_Chrdsp_RequestBust(0, 1, 1, 1);
    gCalls.clear();
    H_Chrdsp_UpdateWork(0);
    const ChrdspSlot* s = H_Chrdsp_Slot(0);
    EXPECT_EQ(s->state, kChrdspHidden) << failed;
    // The archive's release is the only call, so no texture read was started.
    EXPECT_EQ(gCalls, std::vector<std::string>{"destroy archive"}) << failed;
    func_00106f60(0, 0);
    EXPECT_TRUE(update().empty()) << failed;
  }
}

TEST_F(ChrdspTest, ReleaseHandsAPendingReadToTheDeferredTaskAndKeepsLayersColourAndPosition) {
  plant_archive({"a.tmx", "b.tmx"});
  gLoaded = true;
  H_Chrdsp_RequestBust(1, 1, 1, 1);
  H_Chrdsp_SetDrawMiddleLayer(1, 1);
  H_Chrdsp_SetPosition(1, 3.0f, 4.0f);
  H_Chrdsp_SetAlpha(1, 0x80);
  ChrdspSlot* s = H_Chrdsp_Slot(1);
  EXPECT_EQ(s->alpha, 0x80);
  // This update starts the read of a.tmx, the next one stores its texture, and the third starts
  // b.tmx. The slot then holds one finished texture and one pending read.
  H_Chrdsp_UpdateWork(1);
  gJobs.back().texture = texture(kRasters[0]), gJobs.back().done = true;
  H_Chrdsp_UpdateWork(1);
  H_Chrdsp_UpdateWork(1);  // the second read is under way
  ASSERT_EQ(s->state, kChrdspReading);
  // Both addresses are saved first because the release sets them to 0 in the slot.
  const GuestAddress job = s->textureRequest, first = s->textures[0];
  gCalls.clear();
  H_Chrdsp_Release(1);
  // The archive goes along with the unfinished job and is not destroyed on the spot. The texture
  // already loaded belongs to the slot and is destroyed at once.
  EXPECT_EQ(gCalls, (std::vector<std::string>{"free later " + std::to_string(job) + " archive",
                                              "destroy texture " + std::to_string(first)}));
  EXPECT_EQ(s->state, kChrdspFree);
  EXPECT_TRUE(s->textureRequest == 0 && s->archive == 0 && s->textures[0] == 0);
  EXPECT_TRUE(s->middleLayer == 1 && s->alpha == 0x80 && s->x == 3.0f && s->y == 4.0f);
  // Without a pending read the archive is released at once; a second release has nothing left.
  H_Chrdsp_RequestBust(1, 1, 1, 1);
  gCalls.clear();
  H_Chrdsp_Release(1);
  H_Chrdsp_Release(1);
  EXPECT_EQ(gCalls, std::vector<std::string>{"destroy archive"});
  // Numbers that name no slot change nothing.
  for (int16_t bad : {-1, 3, 0x7FFF}) {
    H_Chrdsp_RequestBust(bad, 1, 1, 1);
    H_Chrdsp_UpdateWork(bad);
    EXPECT_EQ(func_00106ff0(bad), 0);
  }
}

// ---- Drawing ----

TEST_F(ChrdspTest, MainSetsTheStatesThenDrawsThePictureAndBothBandsOfAShownSlot) {
  ChrdspSlot* s = shown(5, 5, 3);
  H_Chrdsp_SetDrawMiddleLayer(0, 1);
  H_Chrdsp_SetDrawTopLayer(0, 1);
  H_Chrdsp_Main();
  // Only the first eight states are compared. Binding a raster for a strip adds further states
  // after them.
  const std::vector<std::pair<uint32_t, uint32_t>> head(gStates.begin(), gStates.begin() + 8);
  EXPECT_EQ(head, (std::vector<std::pair<uint32_t, uint32_t>>{
                      {6, 1}, {7, 2}, {8, 1}, {11, 6}, {10, 5}, {9, 1}, {12, 1}, {2, 4}}));
  ASSERT_EQ(gStrips.size(), 3u);
  // The picture is 512 by 512 with inclusive edges: 100 + 511 = 611 and 20 + 511 = 531.
  expect_strip(gStrips[0], {100, 20, 611, 531}, kRasters[0]);
  // Character 5 with expression 5: the eye band at 101 below the band's place.
  expect_strip(gStrips[1], {100, 20 + 32 - 32 + 101, 611, 20 + 32 + 32 - 1 + 101}, kRasters[1]);
  // The mouth band sits one unit left of the picture and is 64 high around 251 below its top: 20 +
  // 251 - 32 = 239 down to 302.
  expect_strip(gStrips[2], {99, 20 + 251 - 32, 610, 20 + 251 + 32 - 1}, kRasters[2]);
  // All five picture blocks are filled alike.
  for (int b = 1; b < kChrdspQuadBlocks; ++b) EXPECT_EQ(std::memcmp(s->quad[b], s->quad[0], sizeof s->quad[0]), 0) << b;
}

TEST_F(ChrdspTest, OffsetsScalesAndTheConditionsOfTheBands) {
  struct Case {
    const char* what;
    int32_t character, expression, count, alpha;
    bool wide, middle, top;
    Box picture;
    int bands;      // strips after the picture
    float eye_top;  // of the first band
  };
  // The eye band needs the middle layer on, at least two textures and full alpha; the mouth band
  // needs the top layer and a third texture. Widescreen shrinks the picture around its centre at
  // 100 + 256 = 356: half of 384 is 192, giving 164 on the left and 356 + 192 - 1 = 547 on the
  // right.
  const Case cases[] = {
      {"character 5, expression 1", 5, 1, 3, 255, false, true, false, {100, 20, 611, 531}, 1, 20 + 111},
      {"character 39 is drawn 48 lower", 39, 1, 3, 255, false, true, false, {100, 68, 611, 579}, 1, 68 + 81},
      {"character 48", 48, 1, 2, 255, false, true, true, {100, 20, 611, 531}, 1, 20 + 97},
      {"widescreen: 384 wide, 512 high", 1, 1, 2, 255, true, true, false, {164, 20, 547, 531}, 1, 20 + 111},
      {"alpha 254: the picture only", 5, 1, 3, 254, false, true, true, {100, 20, 611, 531}, 0, 0},
      {"one texture: the picture only", 5, 1, 1, 255, false, true, true, {100, 20, 611, 531}, 0, 0},
      {"two textures: no mouth band", 5, 1, 2, 255, false, false, true, {100, 20, 611, 531}, 0, 0},
  };
  for (const Case& c : cases) {
    // Set ahead of shown(), whose request turns it into the slot's width scale.
    gWide = c.wide;
    ChrdspSlot* s = shown(c.character, c.expression, c.count);
    H_Chrdsp_SetAlpha(0, uint8_t(c.alpha));
    H_Chrdsp_SetDrawMiddleLayer(0, c.middle);
    H_Chrdsp_SetDrawTopLayer(0, c.top);
    const std::vector<Strip> got = update();
    ASSERT_EQ(got.size(), size_t(1 + c.bands)) << c.what;
    expect_strip(got[0], c.picture, kRasters[0], float(c.alpha));
    if (c.bands) {
      EXPECT_EQ(got[1].v[0].y, c.eye_top) << c.what;
      EXPECT_EQ(got[1].v[0].x, c.picture.l) << c.what;
      EXPECT_EQ(got[1].v[3].x, c.picture.r) << c.what;
    }
    // The blink (restarted at 2) stands still unless the bands are drawn.
    if (c.middle) {
      // With bands drawn, one update takes the countdown from 2 to 1. With the picture alone it
      // must stay at 2.
      EXPECT_EQ(s->blinkCountdown, c.bands ? 1 : 2) << c.what;
    }
  }
}

// The console adder keeps one guard bit of the smaller addend and truncates. The edges of a
// picture at x = 0.7f and x = -0.7f, worked out with the project's console-float model
// (tests/platform/guestlib/fmath_model.py: left = sub(add(x, 256), 256), right =
// sub(add(add(x, 256), 256), 1)); nearest rounding gives 0x3F333400 and 0x43FFD99A for 0.7f.
TEST_F(ChrdspTest, FractionalPositionsAddAsTheConsoleDoes) {
  struct Case {
    uint32_t x, left, right;
  };
  // Adding 256 to 0.7f shifts its mantissa right by 9 bits. Dropping them turns 0x3F333333 into
  // 0x3F333200 once 256 is taken off again. For -0.7f the sum falls below 256, where the kept
  // guard bit still counts, so only 8 bits are lost and 0xBF333300 remains.
  for (const Case& c : {Case{0x3F333333, 0x3F333200, 0x43FFD998}, Case{0xBF333333, 0xBF333300, 0x43FF2666}}) {
    shown(1, 1, 1);
    H_Chrdsp_SetPosition(0, qzpc_ee_float(c.x), 20.0f);
    const std::vector<Strip> got = update();
    ASSERT_EQ(got.size(), 1u);
    // Bit patterns are compared because the expected values differ from the nearest-rounded ones
    // only in the lowest places of the sum.
    EXPECT_EQ(qzpc_ee_bits(got[0].v[0].x), c.left) << std::hex << c.x;
    EXPECT_EQ(qzpc_ee_bits(got[0].v[1].x), c.right) << std::hex << c.x;
  }
}

TEST_F(ChrdspTest, TheEyeBandBlinksInItsCycleAfterARestart) {
  // With two textures and the top layer off, the eye band is the only strip that can join the
  // picture, so two strips mean the band is drawn.
  shown(1, 1, 2);
  H_Chrdsp_SetDrawMiddleLayer(0, 1);
  // Runs of updates with and without the band, from the restart on.
  std::vector<std::pair<bool, int>> runs;
  // The terms are the expected run lengths, 293 updates in all. The last run is cut off by the end
  // of the loop.
  for (int i = 0; i < 2 + 100 + 2 + 2 + 2 + 80 + 3 + 100 + 2; ++i) {
    const bool band = update().size() == 2;
    if (runs.empty() || runs.back().first != band) runs.push_back({band, 0});
    ++runs.back().second;
  }
  // After the first two updates the hidden runs go 100, 2, 80 and then 100 again, so the list
  // reaches just past the point where the cycle starts over.
  const std::vector<std::pair<bool, int>> want = {{true, 2}, {false, 100}, {true, 2}, {false, 2}, {true, 2},
                                                  {false, 80}, {true, 3}, {false, 100}, {true, 2}};
  EXPECT_EQ(runs, want);
}

}  // namespace
