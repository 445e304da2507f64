// Sprite sets and sprite records over stand-ins: TMX images turned into rasters (a recording
// raster engine), .spr files loaded from memory and through a file-service stand-in, and the
// drawer's strips recorded from the engine's render-state and 2D primitive words.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/main.h"
#include "Presentation/presentation.h"
#include "Presentation/spr_set.h"
#include "Presentation/uttmx.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_raster.h"
#include "sg_test_arena.h"
#include "sg_clump_modules.h"
#include "spr_builder.h"
#include "tmx_builder.h"

namespace {

// ---- Recording raster engine ----
struct RasterCall {
  int32_t w, h, depth, flags;
};
std::vector<RasterCall> gCreates;
std::vector<GuestAddress> gDestroyed;
// Counts palette locks, so a test can tell that an image without a palette never had its raster's
// palette touched.
int gPaletteLocks = 0;
bool gRefuseLock = false;
constexpr uint32_t kPixelBytes = 0x2000, kPaletteBytes = 0x400;

void* st_create(int32_t w, int32_t h, int32_t d, int32_t f) {
  gCreates.push_back({w, h, d, f});
  auto* r = static_cast<SgRaster*>(sgtest::arena_calloc(1, sizeof(SgRaster), 0));
  // The test plays the engine here, so it fills in the three fields that describe the raster and
  // gives it its own pixel and palette buffers.
  r->width = w, r->height = h, r->depth = d;
  r->pixels = qz_h2g(sgtest::arena_calloc(1, kPixelBytes + 16, 0));
  r->palette = qz_h2g(sgtest::arena_calloc(1, kPaletteBytes + 16, 0));
  // The 0xEE fill marks bytes nobody wrote. The TMX tests compare the copied bytes, then check
  // that the next one still reads 0xEE. The 16 spare bytes keep that probe inside the buffer even
  // after a full copy.
  std::memset(qz_g2h(r->pixels), 0xEE, kPixelBytes + 16);
  std::memset(qz_g2h(r->palette), 0xEE, kPaletteBytes + 16);
  return r;
}
// Only the pixel lock can be refused; the palette lock below ignores gRefuseLock.
void* st_lock(void* r, uint32_t, int32_t) { return gRefuseLock ? nullptr : qz_g2h(static_cast<SgRaster*>(r)->pixels); }
void* st_unlock(void* r) { return r; }
void* st_lock_palette(void* r, int32_t) {
  ++gPaletteLocks;
  return qz_g2h(static_cast<SgRaster*>(r)->palette);
}
// Records the address and frees nothing, so a destroyed raster's memory stays readable until the
// arena goes.
int st_destroy(void* r) {
  gDestroyed.push_back(qz_h2g(r));
  return 1;
}
// st_unlock fills two slots, after the pixel lock and after the palette lock, because it only
// hands its argument back.
const UttmxEngine kRasterStandIns = {st_create, st_lock, st_unlock, st_lock_palette, st_unlock, st_destroy};

// ---- File service stand-in ----
std::vector<std::string> gRequested;
int gRequestsDestroyed = 0;
bool gLoaded = false;
HCdvdRequest* gRequest = nullptr;
// Logs "path|archive" and hands every caller the same gRequest. Two named sets therefore share one
// request record, and the tests tell them apart by the log and the destroy count.
HCdvdRequest* fs_request(const char* path, int32_t archive) {
  gRequested.push_back(std::string(path) + "|" + std::to_string(archive));
  return gRequest;
}
// One flag answers for all requests, whichever one is asked about.
int32_t fs_loaded(HCdvdRequest*) { return gLoaded ? 1 : 0; }
int32_t fs_destroy(HCdvdRequest*) { return ++gRequestsDestroyed; }

// ---- Platform stand-ins ----
std::vector<std::pair<int32_t, uint32_t>> gGs;
int gWide = 0, gMenu = 0;
int gs_state(int32_t s, uint32_t v) {
  gGs.push_back({s, v});
  return 1;
}
int wide() { return gWide; }
int menu() { return gMenu; }
// The raster maker in this table is the real TMX converter, so loading a set runs through it and
// ends at the recording raster engine above. The other entries are recorders or switches.
const SprServices kServices = {fs_request, fs_loaded, fs_destroy, uttmxCreateRasterFromTmxBounded,
                               st_destroy, gs_state, wide, menu};

// ---- Engine words: render states and 2D primitives ----
std::vector<std::pair<uint32_t, uint32_t>> gStates;
struct Strip {
  int32_t type;
  std::vector<SgIm2DVertex> v;
  uint32_t raster;
};
std::vector<Strip> gStrips;
// The value last sent with state 1. Each strip stores it when drawn, which is how a test knows the
// raster a strip was drawn with.
uint32_t gBoundRaster = 0;
int32_t rec_state(uint32_t s, uint32_t v) {
  gStates.push_back({s, v});
  if (s == 1) gBoundRaster = v;
  return 1;
}
// Copies the vertices out at once, so a strip stays valid whatever the drawer later does with its
// vertex buffer.
int32_t rec_prim(int32_t type, SgIm2DVertex* v, int32_t n) {
  gStrips.push_back({type, std::vector<SgIm2DVertex>(v, v + n), gBoundRaster});
  return 1;
}

SprFrame frame_rect(int32_t l, int32_t t, int32_t r, int32_t b, uint32_t colour = 0x80808080u) {
  return spr_frame(l, t, r, b, colour);
}

// A 32-bit image takes four bytes a pixel, so 16 x 8 needs 512 bytes. They are all 0x11, because
// the set tests look at sizes and rasters, not at texels.
std::string tmx32(uint16_t w, uint16_t h) { return TmxBuilder(0, w, h).pixels(std::string(size_t(w) * h * 4, '\x11')).build(); }

// Gives each test fresh sprite lists, recorders in place of the engine and the services, and a
// camera with known depth values. TearDown puts the hooks back to null, so nothing carries over
// into the next test.
class SprSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    // The static makes the patches go in once per process, although SetUp runs before each test.
    static const bool bound = (qzpc_apply_patches(), true);
    (void)bound;
    sgtest::open_engine_base(false);
    sprResetLists();
    uttmxUseEngine(&kRasterStandIns);
    sprUseServices(&kServices);
    // gRequest is not cleared here; the tests that set it put it back to null at their end.
    gCreates.clear(), gDestroyed.clear(), gRequested.clear(), gGs.clear(), gStates.clear(), gStrips.clear();
    gPaletteLocks = 0, gRequestsDestroyed = 0, gLoaded = false, gRefuseLock = false, gWide = gMenu = 0;
    // The signature strings give the result first and then the arguments: "iii" is an integer
    // result with two integers, and "iipi" below has a pointer as its second argument.
    kwln::set_word(kwln::kSgRenderStateSetWord, sgtest::fn(&rec_state, "iii"));
    kwln::set_word(kwln::kSgIm2DRenderPrimitiveWord, sgtest::fn(&rec_prim, "iipi"));
    camera_ = qz_h2g(sgtest::arena_calloc(1, 0x100, 0));
    // These two values fix the depth fields of every vertex. With near screen z 10, a record of
    // depth 4 gets z = 10 - 4 = 6, and near clip 2 gives recipZ = 1 / 2 = 0.5.
    const float near_clip = 2.0f, near_z = 10.0f;
    std::memcpy(qz_g2h(camera_ + kSgCameraNearClip), &near_clip, 4);
    std::memcpy(qz_g2h(kwln::kSgNearScreenZ), &near_z, 4);
    qz_guest_write32(kwln::kMainCamera, camera_);
  }
  void TearDown() override {
    qz_guest_write32(kwln::kMainCamera, 0);
    kwln::set_word(kwln::kSgRenderStateSetWord, 0);
    kwln::set_word(kwln::kSgIm2DRenderPrimitiveWord, 0);
    sprResetLists();
    uttmxUseEngine(nullptr);
    sprUseServices(nullptr);
    sgtest::close_engine_base(false);
  }
  // Copies host bytes into the arena, since the code under test takes guest addresses. The block
  // is exactly as long as the file.
  GuestAddress place(const std::string& bytes) {
    void* p = sgtest::arena_alloc(uint32_t(bytes.size()), 0);
    std::memcpy(p, bytes.data(), bytes.size());
    return qz_h2g(p);
  }
  // A loaded set of one 64 x 32 image and the frames.
  GuestAddress loaded(const std::vector<SprFrame>& frames) {
    // One step is enough, because the set comes from memory and has a texture. The 64 x 32 size is
    // what the texture coordinates are divided by in the tests that check them.
    const GuestAddress set = func_00112420(place(spr_file({tmx32(64, 32)}, frames)));
    func_00112110(set);
    EXPECT_EQ(H_Maestro_00111f30(set), 1);
    return set;
  }
  // One record drawn with the given set-states flag; the strips drawn.
  std::vector<Strip> draw(GuestAddress set, void (*fill)(CampD8Sprite*), int32_t flag = 1) {
    const GuestAddress a = campD8MakeSprite(0, set, 0);
    fill(qz_guest_ptr<CampD8Sprite>(a));
    gStrips.clear();
    campD8SetSprite(a, flag);
    // Submitting takes the record off the sprite list, so repeated draws in one test don't pile up
    // records.
    campD8SubmitSprite(a);
    return gStrips;
  }
  GuestAddress camera_ = 0;
};

// ---- TMX rasters ----

TEST_F(SprSetTest, AnEightBitTmxCopiesItsPaletteAndItsPixelsRoundedDownTo16) {
  // Both patterns change from byte to byte, so a copy from a wrong offset fails the compare. The
  // source byte at 896 is 899 mod 256 = 131, which cannot be mistaken for the 0xEE fill.
  std::string palette(1024, '\0'), pixels(900, '\0');
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = char(i * 7);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = char(i + 3);
  const std::string file = TmxBuilder(19, 30, 30).palettes(1, 0, palette).pixels(pixels).build();
  const GuestAddress r = uttmxCreateRasterFromTmx(place(file));
  ASSERT_NE(r, 0u);
  ASSERT_EQ(gCreates.size(), 1u);
  EXPECT_EQ(gCreates[0].w, 30);
  EXPECT_EQ(gCreates[0].depth, 8);
  EXPECT_EQ(gCreates[0].flags, 0x2504);
  const auto* raster = qz_guest_ptr<SgRaster>(r);
  const auto* px = static_cast<const uint8_t*>(qz_g2h(raster->pixels));
  // 64 header bytes plus 1,024 palette bytes put the pixels at 1088.
  EXPECT_EQ(std::memcmp(px, file.data() + 1088, 896), 0);  // pixels after the 1,024-byte palette
  EXPECT_EQ(px[896], 0xEE);                                 // 900 rounded down to 896
  EXPECT_EQ(std::memcmp(qz_g2h(raster->palette), file.data() + 64, 1024), 0);
}

TEST_F(SprSetTest, TmxDepthsPixelOffsetsAndRefusals) {
  struct Case {
    const char* what;
    std::string file;
    uint32_t cut;  // bytes that may be read (0: all)
    bool made;
    int32_t depth;
    uint32_t copied;  // pixel bytes written
    int palette_locks;
  };
  // The two bad files differ from a valid one in a single header byte each, so a refusal can only
  // come from that byte.
  const std::string bad_id = TmxBuilder(0, 4, 4).pixels(std::string(64, 'a')).header_byte(0, 3).build();
  const std::string bad_magic = TmxBuilder(0, 4, 4).pixels(std::string(64, 'a')).header_byte(9, 'Y').build();
  const std::string four = TmxBuilder(20, 8, 4).palettes(1, 0, std::string(64, 'p')).pixels(std::string(16, 'q')).build();
  const std::string direct = TmxBuilder(0, 4, 4).pixels(std::string(64, 'a')).build();
  const std::string sixteen = TmxBuilder(2, 8, 2).pixels(std::string(32, 'b')).build();
  const Case cases[] = {
      {"32-bit, no palette: pixels at 64, palette left alone", direct, 0, true, 32, 64, 0},
      {"16-bit", sixteen, 0, true, 16, 32, 0},
      {"4-bit: half a byte a pixel after its 64-byte palette", four, 0, true, 4, 16, 1},
      {"cut short: the copy stops at the image's end", direct, 64 + 40, true, 32, 32, 0},
      {"wrong identification", bad_id, 0, false, 0, 0, 0},
      {"wrong magic", bad_magic, 0, false, 0, 0, 0},
      {"shorter than its header", direct, 63, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gCreates.clear();
    gPaletteLocks = 0;
    const GuestAddress image = place(c.file);
    // A cut of 0 passes the whole file size. With a cut of 64 + 40 = 104 bytes, 40 pixel bytes
    // remain after the header, and rounding down to a multiple of 16 copies 32.
    const GuestAddress r = uttmxCreateRasterFromTmxBounded(image, c.cut ? c.cut : uint32_t(c.file.size()));
    EXPECT_EQ(r != 0, c.made);
    EXPECT_EQ(gPaletteLocks, c.palette_locks);
    if (!r) {
      // A refused image must be turned away before a raster is made, otherwise the raster would be
      // left with no owner.
      EXPECT_TRUE(gCreates.empty());
      continue;
    }
    EXPECT_EQ(gCreates[0].depth, c.depth);
    const auto* px = static_cast<const uint8_t*>(qz_g2h(qz_guest_ptr<SgRaster>(r)->pixels));
    // Finds the pixels by counting back from the file's end, where they lie. The 4-bit file is 64
    // + 64 + 16 = 144 bytes long, so its pixels start at 128.
    const size_t at = c.file.size() - (c.depth == 4 ? 16 : c.depth == 16 ? 32 : 64);
    EXPECT_EQ(std::memcmp(px, c.file.data() + at, c.copied), 0);
    EXPECT_EQ(px[c.copied], 0xEE);
  }
  // A null image address gives a null raster.
  EXPECT_EQ(uttmxCreateRasterFromTmx(0), 0u);
  // A level that cannot be locked: the raster is given back.
  gRefuseLock = true;
  gDestroyed.clear();
  EXPECT_EQ(uttmxCreateRasterFromTmx(place(direct)), 0u);
  EXPECT_EQ(gDestroyed.size(), 1u);
}

// ---- Sprite sets ----

TEST_F(SprSetTest, AMemorySetLoadsInItsFirstStepWithRastersInFileOrder) {
  std::vector<SprFrame> frames = {frame_rect(0, 0, 8, 8), frame_rect(8, 0, 16, 4)};
  // The second frame names the second image, so its record differs from the first and the compare
  // at offset 128 proves that the table steps by 128 bytes.
  frames[1].textureIndex = 1;
  const GuestAddress set = func_00112420(place(spr_file({tmx32(16, 8), tmx32(4, 2)}, frames)));
  // Making the set only links it into the list; nothing is loaded until a step runs.
  EXPECT_EQ(H_Maestro_00111f30(set), 0);
  EXPECT_EQ(sprSetListHead(), set);
  // This steps the sets in the list, while func_00112110 steps just the one it is given.
  func_001120c0();
  ASSERT_EQ(H_Maestro_00111f30(set), 1);
  const SprSet* s = qz_guest_ptr<SprSet>(set);
  ASSERT_EQ(gCreates.size(), 2u);
  EXPECT_EQ(gCreates[0].w, 16);
  EXPECT_EQ(gCreates[1].w, 4);
  EXPECT_EQ(s->rasterCount, 2);
  EXPECT_EQ(s->frameCount, 2);
  EXPECT_EQ(std::memcmp(qz_g2h(s->frameTable + 128), &frames[1], 128), 0);
  EXPECT_TRUE(gRequested.empty());
  // No textures: the frames come one step later.
  const GuestAddress empty = func_00112420(place(spr_file({}, {frame_rect(0, 0, 2, 2)})));
  func_00112110(empty);
  // Without textures the first step stops at state 4 and the set does not yet count as loaded.
  EXPECT_EQ(qz_guest_ptr<SprSet>(empty)->state, 4);
  func_00112110(empty);
  EXPECT_EQ(H_Maestro_00111f30(empty), 1);
  func_001124b0(set);
  func_001124b0(empty);
  // Both rasters belong to the first set; the one without textures has none to give back.
  EXPECT_EQ(gDestroyed.size(), 2u);
  EXPECT_EQ(sprSetListHead(), 0u);
}

TEST_F(SprSetTest, OutsideInputPastTheFileOrTheSlotsIsNotRead) {
  // 40 textures named (32 slots), and entries pointing past the file's end.
  std::string file = spr_file({tmx32(2, 2)}, {frame_rect(0, 0, 1, 1)});
  const uint16_t forty = 40;
  // Offset 20 holds the 16-bit texture count. Raising it to 40 makes the header promise more
  // entries than the file has and more than the 32 slots.
  std::memcpy(&file[20], &forty, 2);
  HCdvdRequest req{};
  const GuestAddress data = place(file);
  req.data = data;
  req.size = uint32_t(file.size());
  gRequest = static_cast<HCdvdRequest*>(sgtest::arena_calloc(1, sizeof req, 0));
  *gRequest = req;
  gLoaded = true;
  const GuestAddress set = func_00112370("menu/x.spr");
  // The first step only sends the request. The second finds it loaded and reads the header,
  // textures and frames together.
  func_00112110(set);
  func_00112110(set);
  ASSERT_EQ(H_Maestro_00111f30(set), 1);
  const SprSet* s = qz_guest_ptr<SprSet>(set);
  // The count is cut to the slots: 40 named, 32 kept.
  EXPECT_EQ(s->rasterCount, 32);
  EXPECT_LE(gCreates.size(), 32u);
  EXPECT_EQ(s->next, 0u);  // the record past the slots is untouched
  gRequest = nullptr;
}

// A set made from an archive member handed over without a size reads only inside the member the
// file cache holds it in: here the member ends after the header and the first table entry, so
// its image (which lies in the bytes behind) is not read.
TEST_F(SprSetTest, AMemberImageIsReadOnlyInsideItsMember) {
  const std::string file = spr_file({tmx32(2, 2)}, {frame_rect(0, 0, 1, 1)});
  const GuestAddress data = place(file);
  // Emptied first, so the member added next is the only entry that can cover this address.
  std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));
  H_Cdvd_CacheAdd(0x4321, qz_g2h(data), kSprHeaderBytes + kSprEntryBytes, "VOL:\\CALENDAR\\TIME.SPR");
  const GuestAddress set = func_00112420(data);
  func_00112110(set);
  EXPECT_EQ(H_Maestro_00111f30(set), 1);
  // An image outside the member leaves its slot at 0, yet the set still finishes loading.
  EXPECT_EQ(qz_guest_ptr<SprSet>(set)->rasters[0], 0u);
  EXPECT_TRUE(gCreates.empty());
  // Taking the entry out is what makes the second set, over the very same bytes, find its image.
  H_Cdvd_CacheRemove(0x4321);
  // The same image in no cached file reads on to the end of guest memory, as before.
  const GuestAddress whole = func_00112420(data);
  func_00112110(whole);
  EXPECT_NE(qz_guest_ptr<SprSet>(whole)->rasters[0], 0u);
}

TEST_F(SprSetTest, ANamedSetRequestsItsFileWaitsAndDropsTheRequestOnceLoaded) {
  const std::string file = spr_file({tmx32(4, 4)}, {frame_rect(0, 0, 4, 4)});
  gRequest = static_cast<HCdvdRequest*>(sgtest::arena_calloc(1, sizeof(HCdvdRequest), 0));
  gRequest->data = place(file);
  // Data and size are already filled in, but the set must not read them until the service says the
  // request is loaded.
  gRequest->size = uint32_t(file.size());
  const GuestAddress a = func_00112370("camp/font.spr");
  const GuestAddress b = func_00112370("camp/other.spr");
  func_001120c0();
  ASSERT_EQ(gRequested, (std::vector<std::string>{"camp/font.spr|0", "camp/other.spr|0"}));
  func_001120c0();  // not loaded yet
  EXPECT_EQ(H_Maestro_00111f30(a), 0);
  EXPECT_TRUE(gCreates.empty());
  gLoaded = true;
  // Steps only the first set, so the second still holds its request when it is destroyed below and
  // brings the destroy count to 2.
  func_00112110(a);
  EXPECT_EQ(H_Maestro_00111f30(a), 1);
  EXPECT_EQ(qz_guest_ptr<SprSet>(a)->fileRequest, 0u);
  EXPECT_EQ(gRequestsDestroyed, 1);
  // Destroying the head set makes the other the head; destroying one still loading drops its
  // request; the list is then empty.
  func_001124b0(a);
  EXPECT_EQ(sprSetListHead(), b);
  EXPECT_EQ(qz_guest_ptr<SprSet>(b)->prev, 0u);
  func_001124b0(b);
  EXPECT_EQ(gRequestsDestroyed, 2);
  EXPECT_EQ(sprSetListHead(), 0u);
  gRequest = nullptr;
}

// A set whose file request failed stops waiting: it loads empty (no rasters, no frames) and says
// that its file failed; a set loaded from its file does not.
TEST_F(SprSetTest, ASetWhoseFileFailedLoadsEmptyInsteadOfWaiting) {
  gRequest = static_cast<HCdvdRequest*>(sgtest::arena_calloc(1, sizeof(HCdvdRequest), 0));
  // gLoaded stays false here, so the failed state alone has to end the wait.
  gRequest->state = kCdvdFailed;
  const GuestAddress a = func_00112370("camp/missing.spr");
  for (int pass = 0; pass < 3; ++pass) func_001120c0();  // request, header, frames
  EXPECT_EQ(H_Maestro_00111f30(a), 1);
  EXPECT_TRUE(spr_set_file_failed(a));
  EXPECT_EQ(qz_guest_ptr<SprSet>(a)->frameCount, 0);
  EXPECT_EQ(qz_guest_ptr<SprSet>(a)->rasterCount, 0);
  EXPECT_TRUE(gCreates.empty());
  EXPECT_EQ(gRequestsDestroyed, 1);
  // Taken off the list before the second half, so the later passes step only the new set.
  func_001124b0(a);
  const std::string file = spr_file({tmx32(4, 4)}, {frame_rect(0, 0, 4, 4)});
  gRequest->state = kCdvdDone;
  gRequest->data = place(file);
  gRequest->size = uint32_t(file.size());
  gLoaded = true;
  const GuestAddress b = func_00112370("camp/font.spr");
  for (int pass = 0; pass < 3; ++pass) func_001120c0();
  EXPECT_EQ(H_Maestro_00111f30(b), 1);
  EXPECT_FALSE(spr_set_file_failed(b));
  func_001124b0(b);
  gRequest = nullptr;
}

// ---- Sprite records and drawing ----

TEST_F(SprSetTest, APlainRecordDrawsOneStripAtItsPositionWithTheFrameSize) {
  SprFrame f = frame_rect(16, 8, 48, 24);
  f.offsetX = 5, f.offsetY = -3;
  const GuestAddress set = loaded({f});
  const auto strips = draw(set, [](CampD8Sprite* s) {
    s->x = 100, s->y = 50, s->depth = 4;
  });
  ASSERT_EQ(strips.size(), 1u);
  const auto& v = strips[0].v;
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(strips[0].type, kSgPrimTriStrip);
  EXPECT_EQ(strips[0].raster, qz_guest_ptr<SprSet>(set)->rasters[0]);
  // Position plus offset gives the top-left corner: 100 + 5 = 105 and 50 - 3 = 47. The rectangle
  // is 48 - 16 = 32 wide and 24 - 8 = 16 high, so the far corner is (137, 63). The order is
  // top-left, top-right, bottom-left, bottom-right, as the strip needs.
  const float want[4][2] = {{105, 47}, {137, 47}, {105, 63}, {137, 63}};
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(v[j].x, want[j][0]) << j;
    EXPECT_EQ(v[j].y, want[j][1]) << j;
    EXPECT_EQ(v[j].z, 6.0f);
    EXPECT_EQ(v[j].recipZ, 0.5f);
  }
  // The texel rectangle's first and last texels, each 31/64 of a texel on: with the 2D renderer's
  // 1/64 they are GL's texel centres.
  EXPECT_EQ(v[0].u, (16 + 31.0f / 64) / 64);
  EXPECT_EQ(v[0].v, (8 + 31.0f / 64) / 32);
  // Right and bottom edges are exclusive, so the last texels are 48 - 1 = 47 and 24 - 1 = 23.
  EXPECT_EQ(v[3].u, (47 + 31.0f / 64) / 64);
  EXPECT_EQ(v[3].v, (23 + 31.0f / 64) / 32);
  // The render states in their order, then the normal blend words.
  const std::vector<std::pair<uint32_t, uint32_t>> states(gStates.begin(), gStates.begin() + 9);
  EXPECT_EQ(states, (std::vector<std::pair<uint32_t, uint32_t>>{
                        {6, 1}, {7, 2}, {8, 1}, {9, 2}, {12, 1}, {11, 6}, {10, 5}, {2, 4}, {14, 0}}));
  EXPECT_EQ(gGs, (std::vector<std::pair<int32_t, uint32_t>>{{2, 0x44}, {3, 0x717FB}}));
}

TEST_F(SprSetTest, CornerColoursFollowTheConsoleScaleFadeAndTransparency) {
  struct Case {
    // The colour word has red in its top byte and alpha in its lowest. For textured frames 0x80
    // means full: alpha 0x40 gives 64 x 255 / 128 = 127 rounded down, and 0xFF is capped at 255.
    // Fade is then taken off, so 10 leaves 245.
    uint32_t word;
    uint8_t fade, transparency, red;
    uint8_t flags;
    float r, a;
  };
  const Case cases[] = {
      {0x80808080u, 0, 0, 255, 0, 255, 255}, {0x80808040u, 0, 0, 255, 0, 255, 127},
      {0x808080FFu, 0, 0, 255, 0, 255, 255}, {0x80808080u, 255, 0, 255, 0, 255, 0},
      {0x80808080u, 0, 255, 255, 0, 255, 0}, {0x80808080u, 10, 0, 255, 0, 255, 245},
      {0x40808080u, 0, 0, 128, 0, 63, 255},  // 64 x 128 / 255 = 32 -> 63
      {0x40808040u, 0, 0, 255, kSprUntextured, 64, 64},  // untextured: no console scale
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    SprFrame f = frame_rect(0, 0, 8, 8, c.word);
    f.flags = c.flags;
    const GuestAddress set = loaded({f});
    // Static, so that the captureless lambda can read it; it is set again for every case.
    static const Case* cur;
    cur = &c;
    const auto strips = draw(set, [](CampD8Sprite* s) {
      s->fade = cur->fade, s->transparency = cur->transparency, s->red = cur->red;
    });
    ASSERT_EQ(strips.size(), 1u);
    EXPECT_EQ(strips[0].v[0].r, c.r);
    EXPECT_EQ(strips[0].v[0].a, c.a);
    // An untextured frame must be drawn with raster 0 bound, or it would pick up the texture of
    // the frame before it.
    EXPECT_EQ(strips[0].raster, c.flags & kSprUntextured ? 0u : qz_guest_ptr<SprSet>(set)->rasters[0]);
    func_001124b0(set);
  }
}

TEST_F(SprSetTest, WidescreenWithTheMenuOpenNarrowsOnlyFramesWithADisplayWidth) {
  struct Case {
    int16_t display;
    int wide, menu;
    float width;
  };
  // Only wide screen and menu together narrow a frame: 100 x 3/4 = 75. With just one of them the
  // display width stays 100. A display width of 0 or 1 does not count, and the frame keeps its
  // rectangle's width of 40.
  const Case cases[] = {{100, 1, 1, 75}, {1, 1, 1, 40}, {0, 1, 1, 40}, {100, 1, 0, 100}, {100, 0, 1, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.display);
    SprFrame f = frame_rect(0, 0, 40, 10);
    f.displayWidth = c.display;
    const GuestAddress set = loaded({f});
    gWide = c.wide, gMenu = c.menu;
    const auto strips = draw(set, [](CampD8Sprite*) {});
    ASSERT_EQ(strips.size(), 1u);
    EXPECT_EQ(strips[0].v[1].x - strips[0].v[0].x, c.width);
    func_001124b0(set);
  }
}

TEST_F(SprSetTest, SecondStripsTakeTheFirstRuleThatApplies) {
  // The first four numbers go into the frame, and sw and sh into the record. The order tested is
  // top, bottom, left, right, stretch height, stretch width. A top of 3 adds a strip from y = 20 -
  // 3 = 17 to 20, and a right of 2 one from x = 30 to 32.
  struct Case {
    const char* what;
    int32_t top, bottom, left, right;
    int16_t sw, sh;
    int strips;
    float x[4], y[4];
  };
  // Frame 20 x 10 at (10, 20).
  const Case cases[] = {
      {"top wins over bottom", 3, 5, 0, 0, 0, 0, 2, {10, 30, 10, 30}, {17, 17, 20, 20}},
      {"bottom", 0, 5, 0, 0, 0, 0, 2, {10, 30, 10, 30}, {30, 30, 35, 35}},
      {"left", 0, 0, 4, 0, 0, 0, 2, {6, 10, 6, 10}, {20, 20, 30, 30}},
      {"right wins over the record's stretch", 0, 0, 0, 2, 9, 9, 2, {30, 32, 30, 32}, {20, 20, 30, 30}},
      {"stretch height before stretch width", 0, 0, 0, 0, 9, 6, 2, {10, 30, 10, 30}, {30, 30, 36, 36}},
      {"stretch width", 0, 0, 0, 0, 7, 0, 2, {30, 37, 30, 37}, {20, 20, 30, 30}},
      {"none", 0, 0, 0, 0, 0, 0, 1, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SprFrame f = frame_rect(0, 0, 20, 10);
    f.extendTop = c.top, f.extendBottom = c.bottom, f.extendLeft = c.left, f.extendRight = c.right;
    const GuestAddress set = loaded({f});
    static const Case* cur;
    cur = &c;
    const auto strips = draw(set, [](CampD8Sprite* s) {
      s->x = 10, s->y = 20, s->stretchWidth = cur->sw, s->stretchHeight = cur->sh;
    });
    ASSERT_EQ(int(strips.size()), c.strips);
    if (c.strips == 2)
      for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(strips[1].v[j].x, c.x[j]) << j;
        EXPECT_EQ(strips[1].v[j].y, c.y[j]) << j;
        // The extra strip takes its alpha corner by corner from the main one.
        EXPECT_EQ(strips[1].v[j].a, strips[0].v[j].a);
      }
    func_001124b0(set);
  }
}

TEST_F(SprSetTest, BlendBitsCountOnlyWhenTheStatesAreSet) {
  SprFrame f = frame_rect(0, 0, 4, 4);
  f.blend = kSprBlendAdditive | kSprBlendSubtractive;
  const GuestAddress set = loaded({f});
  draw(set, [](CampD8Sprite*) {}, 1);
  // The normal pair comes first and each blend bit adds its own pair after it. With both bits set,
  // the last pair sent is the one left in force.
  EXPECT_EQ(gGs, (std::vector<std::pair<int32_t, uint32_t>>{
                     {2, 0x44}, {3, 0x717FB}, {2, 0x48}, {3, 0x71801}, {2, 0x42}, {3, 0x71801}}));
  gGs.clear();
  gStates.clear();
  EXPECT_EQ(draw(set, [](CampD8Sprite*) {}, 0).size(), 1u);
  EXPECT_TRUE(gGs.empty());
  for (const auto& s : gStates) EXPECT_EQ(s.first, 1u);  // only the raster bound
}

TEST_F(SprSetTest, AnglesWrapIntoTheHalfTurnAndRotateAboutThePivot) {
  void* g = qz_g2h(kSgEngineGlobals);
  // Rotation needs the matrix and vector modules, which the fixture does not open. They are closed
  // in reverse order at the end of the test.
  ASSERT_TRUE(qzsg__sgMatrixOpen(g, sgtest::kMatrixOffset, sgtest::kMathsGlobalsSize));
  ASSERT_TRUE(qzsg__sgVectorOpen(g, sgtest::kVectorOffset, sgtest::kMathsGlobalsSize));
  const GuestAddress set = loaded({frame_rect(0, 0, 20, 10)});
  auto at = [&](float angle) {
    static float a;
    a = angle;
    return draw(set, [](CampD8Sprite* s) {
      s->x = 100, s->y = 100, s->pivotX = 10, s->pivotY = 5, s->angle = a;
    })[0].v;
  };
  // 540 - 360 = 180 and -190 + 360 = 170. Wrapping comes before the rotation, so the corners can
  // be compared exactly.
  const auto half = at(180), wrapped = at(540), minus = at(-190), plus = at(170);
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(wrapped[j].x, half[j].x);
    EXPECT_EQ(wrapped[j].y, half[j].y);
    EXPECT_EQ(minus[j].x, plus[j].x);
    EXPECT_EQ(minus[j].y, plus[j].y);
  }
  // Half a turn about the centre: the top-left corner lands at the bottom-right one.
  EXPECT_NEAR(half[0].x, 120, 1e-3);
  EXPECT_NEAR(half[0].y, 110, 1e-3);
  EXPECT_NEAR(half[3].x, 100, 1e-3);
  qzsg__sgVectorClose(g, sgtest::kVectorOffset, sgtest::kMathsGlobalsSize);
  qzsg__sgMatrixClose(g, sgtest::kMatrixOffset, sgtest::kMathsGlobalsSize);
}

TEST_F(SprSetTest, TheQueueDrawsRecordsInListOrderAndSubmittingTheHeadMovesIt) {
  const GuestAddress set = loaded({frame_rect(0, 0, 4, 4)});
  // New records join at the tail, so the first one made is the head and is drawn first.
  const GuestAddress a = campD8MakeSprite(0, set, 0), b = campD8MakeSprite(0, set, 0), c = campD8MakeSprite(0, set, 0);
  qz_guest_ptr<CampD8Sprite>(a)->x = 1;
  qz_guest_ptr<CampD8Sprite>(b)->x = 2;
  qz_guest_ptr<CampD8Sprite>(c)->x = 3;
  EXPECT_EQ(qz_guest_ptr<CampD8Sprite>(b)->red, 255);
  gStrips.clear();
  gStates.clear();
  func_001125d0();
  ASSERT_EQ(gStrips.size(), 3u);
  EXPECT_EQ(gStrips[0].v[0].x, 1.0f);
  EXPECT_EQ(gStrips[2].v[0].x, 3.0f);
  // The queue sends 1 for state 9, where a record drawn on its own sends 2.
  EXPECT_EQ(gStates[3], (std::pair<uint32_t, uint32_t>{9, 1}));
  EXPECT_EQ(sprSpriteListHead(), a);
  campD8SubmitSprite(a);
  EXPECT_EQ(sprSpriteListHead(), b);
  EXPECT_EQ(qz_guest_ptr<CampD8Sprite>(b)->prev, 0u);
  // Submitting the tail must clear the link in the record before it, or the list would still lead
  // to the removed one.
  campD8SubmitSprite(c);
  EXPECT_EQ(qz_guest_ptr<CampD8Sprite>(b)->next, 0u);
  campD8SubmitSprite(b);
  EXPECT_EQ(sprSpriteListHead(), 0u);
  // A one-shot draw leaves nothing queued; scale 2.0 doubles the frame; sizes as the queries say.
  gStrips.clear();
  // 4096 stands for a scale of 1.0, so 8192 makes the 4-wide frame 8 wide and its far corner lands
  // at 10 + 8 = 18.
  func_00115de0(0, set, 0, 10, 20, 8192, 0, 255, 255, 255, 0);
  ASSERT_EQ(gStrips.size(), 1u);
  EXPECT_EQ(gStrips[0].v[3].x, 18.0f);
  EXPECT_EQ(sprSpriteListHead(), 0u);
  const GuestAddress d = campD8MakeSprite(0, set, 0);
  // 2048 is a scale of 0.5: the height query gives 4 x 0.5 = 2, while the width stays 4.
  qz_guest_ptr<CampD8Sprite>(d)->scaleY = 2048;
  EXPECT_EQ(func_001126b0(d), 4.0f);
  EXPECT_EQ(func_00112740(d), 2.0f);
  campD8SubmitSprite(d);
}

}  // namespace
