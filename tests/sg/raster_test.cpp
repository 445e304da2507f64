// Rasters over a fake device: creation with the create flags and the no-storage flag, locks with
// mip levels, level counts, sub-rasters of sub-rasters, the render-context stack at both bounds,
// clears, the show's purge, gamma flags across image conversions, and raster formats.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "sg/sg_lifecycle.h"
#include "sg/sg_camera.h"
#include "sg/sg_engine.h"
#include "sg/sg_raster.h"
#include "sg/sg_resources.h"
#include "sg_exists_file_system.h"
#include "sg_fixture.h"
#include "sg_object_modules.h"

namespace {

using namespace sgtest;

// The pointers as the device got them (results may live on the caller's stack).
struct Call {
  // Index into the device function table, the N of the fake that took the call.
  uint32_t slot;
  void *out, *inOut;
  int32_t number;
};

// Holds both the log of device calls and the scripted answers. SetUp assigns a fresh one, so a
// refusal or format set by one test does not reach the next.
struct FakeDevice {
  std::vector<Call> calls;
  // Indexed by slot, 0 to 28. A refused call is still logged, but it returns 0 and leaves the
  // caller's out and inOut data untouched.
  bool refuse[29] = {};
  int32_t levels = 4;
  // Guest address that a pixel lock (slot 15) reports. A palette lock (slot 23) reports it plus
  // 0x100, so a test can tell which of the two answered.
  GuestAddress pixels = 0x3A00000;
  SgRaster format{};  // what slot 9 reports
  std::vector<GuestAddress> purgeWatch;  // the arena's list of entries unused since the last purge, at each show
  bool watch = false;
  SgImage image{};              // the image of the last raster-from-image call, as it was then
  std::vector<uint8_t> row;  // its first row
};
// A single shared instance, because the table entries are plain functions and have no argument
// through which a fixture could be passed.
FakeDevice& dev() {
  static FakeDevice d;
  return d;
}

GuestAddress ga(void* p) { return p ? qz_h2g(p) : 0; }

// One function is instantiated per slot. The call's arguments do not say which table entry was
// used, so the slot number has to be part of the function itself.
template <uint32_t N>
int32_t fake(void* out, void* inOut, int32_t number) {
  FakeDevice& d = dev();
  // Logged before the refusal check, so a test can also see what a refused call was given.
  d.calls.push_back({N, out, inOut, number});
  if (d.refuse[N]) return 0;
  switch (N) {
    // Fills in what the create tests read back: the low three bits are the type, the second byte
    // the format. The mask leaves out 0x8000 but the shift keeps it: 0x8604 gives 0x86, while 0x82
    // has nothing under the mask and gets the default 0x05.
    case 4: {
      auto* r = static_cast<SgRaster*>(inOut);
      r->type = static_cast<uint8_t>(number & 7);
      r->format = static_cast<uint8_t>((number & 0x7F00) ? (number >> 8) : 0x05);
      break;
    }
    // The image is copied during the call, since the logged pointer may no longer be good once the
    // caller returns. With null pixels, row keeps what an earlier call left in it.
    case 7: {
      d.image = *static_cast<SgImage*>(inOut);
      const auto* p = static_cast<const uint8_t*>(qz_g2h(d.image.pixels));
      if (p) d.row.assign(p, p + d.image.stride);
      break;
    }
    case 9: *static_cast<SgRaster*>(out) = d.format; break;
    case 15: *static_cast<GuestAddress*>(out) = d.pixels; break;
    case 23: *static_cast<GuestAddress*>(out) = d.pixels + 0x100; break;
    case 28: *static_cast<int32_t*>(out) = d.levels; break;
    // Takes the list pointer at the moment of the show, which is what lets a test prove the order
    // of purge and show.
    case 20:
      if (d.watch) d.purgeWatch.push_back(sg_resources_arena()->previousFrameList);
      break;
    default: break;
  }
  // Slots without a case of their own succeed too, so a test has to script only the refusals it
  // wants.
  return 1;
}

// Writes consecutive 4-byte guest function addresses, slot N at offset 4 * N. The sequence length
// must match the size of refuse, as each fake indexes that array with its N.
template <uint32_t... N>
void install(std::integer_sequence<uint32_t, N...>) {
  ((qz_guest_write32(kSgStandardFunctions + 4 * N, fn(&fake<N>, "ippi"))), ...);
}

class Rasters : public Engine {
 protected:
  // The fakes are installed after the modules are opened, so they replace whatever the table held
  // by then. The device is reset first, which also empties the call log.
  void SetUp() override {
    Engine::SetUp();
    dev() = FakeDevice{};
    ASSERT_TRUE(open_object_modules(false, false));
    install(std::make_integer_sequence<uint32_t, 29>{});
  }
  void TearDown() override {
    close_object_modules(false, false);
    Engine::TearDown();
  }
  static SgRaster* create(int32_t w, int32_t h, int32_t depth, int32_t flags) {
    return static_cast<SgRaster*>(qzsg_SgRasterCreate(w, h, depth, flags));
  }
  // Keeps the order of the calls, so back() is the latest one for the slot. It must not be used
  // when the slot was never called, as the vector is then empty.
  static std::vector<Call> calls_of(uint32_t slot) {
    std::vector<Call> v;
    for (const Call& c : dev().calls)
      if (c.slot == slot) v.push_back(c);
    return v;
  }
};

// A raster whose destroy the device refuses (its frame rasters) stays alive: its record is not
// given back, so the next create takes another, and a later destroy the device takes frees it.
TEST_F(Rasters, ARasterTheDeviceRefusesToDestroyKeepsItsRecord) {
  SgRaster* r = create(16, 8, 32, 4);
  ASSERT_NE(r, nullptr);
  // A marker: create sets offsetX to 0, so finding 7 later shows that the record was not handed
  // out again.
  r->offsetX = 7;
  dev().refuse[5] = true;
  EXPECT_EQ(qzsg_SgRasterDestroy(r), 0);
  dev().refuse[5] = false;
  SgRaster* next = create(16, 8, 32, 4);
  ASSERT_NE(next, nullptr);
  EXPECT_NE(next, r);
  EXPECT_EQ(r->offsetX, 7);
  EXPECT_EQ(r->width, 16);
  EXPECT_EQ(qzsg_SgRasterDestroy(r), 1);
  // The record given back now is the one the next create takes.
  EXPECT_EQ(create(16, 8, 32, 4), r);
}

TEST_F(Rasters, CreateHandsTheFlagsToTheDeviceAndSetsTheNoStorageFlag) {
  // The whole flags word goes to the device, while bit 0x80 alone ends up in the raster's own
  // flags. For 0x584 that gives type 4, format 0x05 and flags 0x80; for 0x504 the flags stay 0.
  struct {
    int32_t flags;
    uint8_t type, format, rasterFlags;
  } cases[] = {{0x504, 4, 0x05, 0}, {4, 4, 0x05, 0}, {0x584, 4, 0x05, 0x80}, {0x8604, 4, 0x86, 0}, {0x82, 2, 0x05, 0x80}};
  for (const auto& c : cases) {
    // Drops the previous case's create and destroy, so that calls[0] is this case's create.
    dev().calls.clear();
    SgRaster* r = create(16, 8, 32, c.flags);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(dev().calls.size(), 1u);
    EXPECT_EQ(dev().calls[0].slot, 4u);
    EXPECT_EQ(dev().calls[0].out, nullptr);
    EXPECT_EQ(dev().calls[0].inOut, static_cast<void*>(r));
    EXPECT_EQ(dev().calls[0].number, c.flags);
    EXPECT_EQ(r->type, c.type) << std::hex << c.flags;
    EXPECT_EQ(r->format, c.format) << std::hex << c.flags;
    EXPECT_EQ(r->flags, c.rasterFlags) << std::hex << c.flags;
    EXPECT_EQ(r->parent, ga(r));
    EXPECT_EQ(r->width, 16);
    EXPECT_EQ(r->height, 8);
    EXPECT_EQ(r->depth, 32);
    EXPECT_EQ(r->privateFlags, 0);
    EXPECT_EQ(r->offsetX, 0);
    EXPECT_EQ(r->pixels, 0u);
    EXPECT_EQ(qzsg_SgRasterDestroy(r), 1);
    EXPECT_EQ(dev().calls.back().slot, 5u);
    EXPECT_EQ(dev().calls.back().inOut, static_cast<void*>(r));
  }
  // A refused create returns its record: many refusals take no new free-list block.
  SgRaster* kept = create(4, 4, 32, 4);  // keeps the free list's block alive
  // Both counters are compared: live would show a block still held, allocations also one that was
  // taken and given back.
  const uint32_t live = arena().live, allocations = arena().allocations;
  dev().refuse[4] = true;
  for (int i = 0; i < 20; ++i) EXPECT_EQ(create(4, 4, 32, 4), nullptr);
  EXPECT_EQ(arena().live, live);
  EXPECT_EQ(arena().allocations, allocations);
  (void)kept;
}

TEST_F(Rasters, LocksPassModeAndLevelAndConvertThePixelAddress) {
  SgRaster* r = create(16, 16, 32, 0x8504);
  // The number carries the mode in the low byte and the level in the byte above. Level 300 does
  // not fit in a byte and is cut to 300 - 256 = 44, so the device gets 2 + 256 * 44 = 11266.
  EXPECT_EQ(qzsg_SgRasterLock(r, 300, 2), qz_g2h(dev().pixels));
  EXPECT_EQ(calls_of(15).back().number, 2 + 256 * 44);
  EXPECT_EQ(qzsg_SgRasterLock(r, 200, 2), qz_g2h(dev().pixels));  // a level of 128 to 255 stays whole
  EXPECT_EQ(calls_of(15).back().number, 2 + 256 * 200);
  EXPECT_EQ(calls_of(15).back().inOut, static_cast<void*>(r));
  EXPECT_EQ(qzsg_SgRasterUnlock(r), r);
  EXPECT_EQ(calls_of(16).size(), 1u);
  dev().refuse[15] = true;
  EXPECT_EQ(qzsg_SgRasterLock(r, 0, 1), nullptr);

  // Set by hand, as the fake device does not touch these bits. Unlocking the palette must clear
  // 0x18 and keep bit 0, the gamma flag: 0x19 becomes 0x01.
  r->privateFlags = 0x19;
  EXPECT_EQ(qzsg_SgRasterLockPalette(r, 1), qz_g2h(dev().pixels + 0x100));
  EXPECT_EQ(calls_of(23).back().number, 1);
  EXPECT_EQ(qzsg_SgRasterUnlockPalette(r), r);
  EXPECT_EQ(r->privateFlags, 0x01);
  dev().refuse[23] = true;
  EXPECT_EQ(qzsg_SgRasterLockPalette(r, 1), nullptr);
}

// Bit 0x8000 of the create flags, bit 0x80 of the format byte, marks a mipmapped raster. Without
// it the answer is 1 and slot 28 is not called; with it a refusal gives -1, which cannot be
// mistaken for a count.
TEST_F(Rasters, LevelCountAsksTheDeviceOnlyForMipmappedFormats) {
  SgRaster* plain = create(8, 8, 32, 0x504);
  EXPECT_EQ(qzsg_SgRasterGetNumLevels(plain), 1);
  EXPECT_TRUE(calls_of(28).empty());
  SgRaster* mip = create(8, 8, 32, 0x8504);
  dev().levels = 4;
  EXPECT_EQ(qzsg_SgRasterGetNumLevels(mip), 4);
  EXPECT_EQ(calls_of(28).size(), 1u);
  dev().refuse[28] = true;
  EXPECT_EQ(qzsg_SgRasterGetNumLevels(mip), -1);
}

TEST_F(Rasters, SubRastersSumOffsetsAndNameTheOwningRaster) {
  SgRaster* top = create(64, 64, 32, 0x504);
  // The 0x80 in 0x584 creates the raster without storage, which a sub-raster needs to be.
  SgRaster* mid = create(0, 0, 32, 0x584);
  SgRaster* leaf = create(0, 0, 32, 0x584);
  const SgRect a{10, 20, 32, 32}, b{3, 4, 8, 6};
  // mid has to be placed before leaf, because leaf's offsets are built on those mid has at that
  // moment.
  ASSERT_EQ(qzsg_SgRasterSubRaster(mid, top, &a), mid);
  ASSERT_EQ(qzsg_SgRasterSubRaster(leaf, mid, &b), leaf);
  // Offsets add up along the chain, 10 + 3 = 13 and 20 + 4 = 24, while the size comes from the
  // last rectangle alone. The parent recorded is top, which owns the storage, although the device
  // is handed mid.
  EXPECT_EQ(leaf->offsetX, 13);
  EXPECT_EQ(leaf->offsetY, 24);
  EXPECT_EQ(leaf->width, 8);
  EXPECT_EQ(leaf->height, 6);
  EXPECT_EQ(leaf->parent, ga(top));
  EXPECT_EQ(calls_of(12).back().out, static_cast<void*>(leaf));
  EXPECT_EQ(calls_of(12).back().inOut, static_cast<void*>(mid));
  int16_t x = 0, y = 0;
  EXPECT_EQ(qzsg_SgRasterGetOffset(leaf, &x, &y), leaf);
  EXPECT_EQ(x, 13);
  EXPECT_EQ(y, 24);

  // A raster with storage of its own is no sub-raster: nothing changes, the device is not asked.
  SgRaster* owned = create(5, 5, 32, 0x504);
  const size_t before = calls_of(12).size();
  EXPECT_EQ(qzsg_SgRasterSubRaster(owned, top, &a), nullptr);
  EXPECT_EQ(owned->width, 5);
  EXPECT_EQ(owned->offsetX, 0);
  EXPECT_EQ(calls_of(12).size(), before);
  // A refusal keeps the new size and offsets but not the parent.
  SgRaster* other = create(0, 0, 32, 0x584);
  dev().refuse[12] = true;
  EXPECT_EQ(qzsg_SgRasterSubRaster(other, mid, &b), nullptr);
  // The 13 is mid's 10 plus 3, written before the device was asked. The parent is still the raster
  // itself, as create left it.
  EXPECT_EQ(other->offsetX, 13);
  EXPECT_EQ(other->parent, ga(other));
}

TEST_F(Rasters, ContextStackIsStrictAndBoundedAtBothEnds) {
  // With nothing pushed, the current context is a placeholder raster at stack index 0, not null.
  // It carries the no-storage flag.
  SgRaster* placeholder = qzsg_SgRasterGetCurrentContext();
  EXPECT_EQ(placeholder, &sg_raster_globals()->placeholder);
  EXPECT_EQ(placeholder->flags, 0x80);
  SgRaster* a = create(8, 8, 32, 2);
  SgRaster* b = create(8, 8, 32, 2);
  EXPECT_EQ(qzsg_SgRasterPushContext(a), a);
  EXPECT_EQ(qzsg_SgRasterPushContext(b), b);
  EXPECT_EQ(qzsg_SgRasterGetCurrentContext(), b);
  EXPECT_EQ(qzsg_SgRasterPopContext(), b);
  // A pop returns the raster it removes, but tells the device about the one below, which becomes
  // current again. Popping the last pushed raster therefore hands the placeholder to the device.
  EXPECT_EQ(calls_of(11).back().inOut, static_cast<void*>(a));
  EXPECT_EQ(qzsg_SgRasterGetCurrentContext(), a);
  EXPECT_EQ(qzsg_SgRasterPopContext(), a);
  EXPECT_EQ(calls_of(11).back().inOut, static_cast<void*>(placeholder));
  EXPECT_EQ(qzsg_SgRasterGetCurrentContext(), placeholder);
  take_error();

  // A pop with nothing pushed is refused with the engine's error and leaves the stack alone.
  const size_t sets = calls_of(11).size();
  EXPECT_EQ(qzsg_SgRasterPopContext(), nullptr);
  EXPECT_TRUE(error_is(take_error(), 1, 21));
  EXPECT_EQ(sg_raster_globals()->stackIndex, 0);
  EXPECT_EQ(calls_of(11).size(), sets);

  // Nine pushes fit; the tenth is refused and the stack index survives.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(qzsg_SgRasterPushContext(i % 2 ? a : b), i % 2 ? a : b);
  EXPECT_EQ(qzsg_SgRasterPushContext(a), nullptr);
  EXPECT_TRUE(error_is(take_error(), 1, 21));
  EXPECT_EQ(sg_raster_globals()->stackIndex, 9);
  // Even turns pushed b and odd turns a, so the ninth push, i = 8, left b on top. The refused push
  // of a has not replaced it.
  EXPECT_EQ(qzsg_SgRasterGetCurrentContext(), b);
  for (int i = 0; i < 9; ++i) EXPECT_NE(qzsg_SgRasterPopContext(), nullptr);
  EXPECT_EQ(qzsg_SgRasterGetCurrentContext(), placeholder);

  // A device that refuses a push leaves the index; one that refuses a pop keeps it lowered.
  dev().refuse[11] = true;
  EXPECT_EQ(qzsg_SgRasterPushContext(a), nullptr);
  EXPECT_EQ(sg_raster_globals()->stackIndex, 0);
  dev().refuse[11] = false;
  qzsg_SgRasterPushContext(a);
  dev().refuse[11] = true;
  EXPECT_EQ(qzsg_SgRasterPopContext(), nullptr);
  EXPECT_EQ(sg_raster_globals()->stackIndex, 0);
}

TEST_F(Rasters, ClearNeedsAPushedContextAndDrawsPassTheirArguments) {
  // Discards any error left by the setup, so the one checked below comes from the clear.
  take_error();
  EXPECT_EQ(qzsg_SgRasterClear(0x11223344), 0);
  EXPECT_TRUE(error_is(take_error(), 1, 21));
  EXPECT_TRUE(calls_of(14).empty());
  SgRaster* a = create(8, 8, 32, 2);
  qzsg_SgRasterPushContext(a);
  dev().refuse[14] = true;  // the device's answer is not the clear's
  EXPECT_EQ(qzsg_SgRasterClear(0x11223344), 1);
  EXPECT_EQ(calls_of(14).back().number, 0x11223344);
  EXPECT_EQ(calls_of(14).back().inOut, nullptr);

  auto* rect = static_cast<SgRect*>(qz_g2h(block(sizeof(SgRect))));
  *rect = {1, 2, 3, 4};
  EXPECT_EQ(qzsg_SgRasterClearRect(rect, 7), 1);
  EXPECT_EQ(calls_of(13).back().inOut, static_cast<void*>(rect));
  EXPECT_EQ(calls_of(13).back().number, 7);
  EXPECT_EQ(qzsg_SgRasterRenderScaled(a, rect), a);
  EXPECT_EQ(calls_of(18).back().out, static_cast<void*>(a));
  EXPECT_EQ(calls_of(18).back().inOut, static_cast<void*>(rect));
  EXPECT_EQ(qzsg_SgRasterRender(a, 5, 6), a);
  EXPECT_EQ(qzsg_SgRasterRenderFast(a, 7, 8), a);
  EXPECT_EQ(calls_of(17).size(), 1u);
  EXPECT_EQ(calls_of(19).size(), 1u);
}

TEST_F(Rasters, ShowPurgesTheInstanceDataBeforeTheDeviceShows) {
  open_resources(4096);
  SgResEntry* e = qzsg_SgResourcesAllocateResEntry(qz_g2h(block(4)), nullptr, 64, 0);
  ASSERT_NE(e, nullptr);
  // Taken before any purge. The pointer alternates between two lists, so the first show must see a
  // different one and the second this one again. If the device were called before the purge, the
  // first value seen would equal this one.
  const GuestAddress unused = sg_resources_arena()->previousFrameList;
  dev().watch = true;
  SgRaster* frame = create(8, 8, 32, 2);
  void* device = qz_g2h(block(4));
  EXPECT_EQ(qzsg_SgRasterShowRaster(frame, device, 1), frame);
  EXPECT_EQ(qzsg_SgRasterShowRaster(frame, device, 1), frame);
  // Each show found the arena's frame lists already turned over by that show's purge.
  ASSERT_EQ(dev().purgeWatch.size(), 2u);
  EXPECT_NE(dev().purgeWatch[0], unused);
  EXPECT_EQ(dev().purgeWatch[1], unused);
  EXPECT_EQ(calls_of(20).back().out, static_cast<void*>(frame));
  EXPECT_EQ(calls_of(20).back().inOut, device);
  EXPECT_EQ(calls_of(20).back().number, 1);
  dev().refuse[20] = true;
  EXPECT_EQ(qzsg_SgRasterShowRaster(frame, device, 0), nullptr);
}

TEST_F(Rasters, GammaFlagCrossesImageConversionsAndFormatsCombineTypeAndFormat) {
  auto* im = static_cast<SgImage*>(qz_g2h(block(sizeof(SgImage))));
  *im = SgImage{kSgImageFlagGamma, 4, 4, 32, 16, 0, 0};
  SgRaster* r = create(4, 4, 32, 0x504);
  EXPECT_EQ(qzsg_SgRasterSetFromImage(r, im), r);
  EXPECT_EQ(r->privateFlags & kSgRasterGammaCorrected, 1);
  EXPECT_EQ(calls_of(7).back().out, static_cast<void*>(r));
  EXPECT_EQ(calls_of(7).back().inOut, static_cast<void*>(im));
  // Cleared so that the flag found after the next conversion can only have come from the raster.
  im->flags = 0;
  EXPECT_EQ(qzsg_SgImageSetFromRaster(im, r), im);
  EXPECT_EQ(im->flags, kSgImageFlagGamma);
  SgRaster* clean = create(4, 4, 32, 0x504);
  im->flags = 0;
  qzsg_SgImageSetFromRaster(im, clean);
  EXPECT_EQ(im->flags, 0u);
  dev().refuse[7] = true;
  im->flags = kSgImageFlagGamma;
  // The gamma flag is copied only after the device has accepted the pixels, so a refusal leaves
  // the raster's private flags at 0.
  EXPECT_EQ(qzsg_SgRasterSetFromImage(clean, im), nullptr);
  EXPECT_EQ(clean->privateFlags, 0);

  dev().format.width = 64;
  dev().format.height = 32;
  dev().format.depth = 8;
  dev().format.type = 4;
  dev().format.format = 0x25;
  int32_t w = 0, h = 0, d = 0, f = 0;
  EXPECT_EQ(qzsg_SgImageFindRasterFormat(im, 4, &w, &h, &d, &f), im);
  EXPECT_EQ(calls_of(9).back().inOut, static_cast<void*>(im));
  EXPECT_EQ(calls_of(9).back().number, 4);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 32);
  EXPECT_EQ(d, 8);
  // Format and type are packed as create expects its flags, with the format in the second byte:
  // 0x25 * 256 + 4 = 0x2504.
  EXPECT_EQ(f, 0x2504);
  dev().refuse[9] = true;
  EXPECT_EQ(qzsg_SgImageFindRasterFormat(im, 4, &w, &h, &d, &f), nullptr);
}

// ---- Rasters read from image files ----

constexpr int32_t kImageOffset = 0x600;  // clear of the raster module's data

// Names of the image files that exist for a test. The file system's exists call looks here, and a
// read of a name not listed must give null.
std::set<std::string>& files() {
  static std::set<std::string> s;
  return s;
}
int32_t file_exists(void*, GuestAddress path) { return files().count(static_cast<const char*>(qz_g2h(path))) ? 1 : 0; }
// Every image file is a 4 x 2 32-bit image marked gamma-corrected, its pixels numbered.
void* read_image(const char*) {
  auto* im = static_cast<SgImage*>(qzsg_SgImageCreate(4, 2, 32));
  if (!im || !qzsg_SgImageAllocatePixels(im)) return nullptr;
  auto* p = static_cast<uint8_t*>(qz_g2h(im->pixels));
  // 4 x 2 pixels of 4 bytes make 32 bytes, so the first row holds 0 to 15. A test can then tell an
  // untouched row from a resampled one.
  for (int i = 0; i < 32; ++i) p[i] = static_cast<uint8_t>(i);
  im->flags |= kSgImageFlagGamma;
  return im;
}

class RasterReads : public Rasters {
 protected:
  void SetUp() override {
    Rasters::SetUp();
    open_streams();
    *qz_guest_ptr<SgPluginRegistry>(kSgImageRegistry) =
        SgPluginRegistry{kSgImageRecordSize, kSgImageRecordSize, 0, 0, 0, 0};
    // The free-list sizes are set before the image module is opened below, so that they are in
    // place when it opens.
    qzsg_SgImageSetFreeListCreateParams(16, 1);
    qzsg_SgImageFormatSetFreeListCreateParams(8, 1);
    ASSERT_NE(qzsg__sgImageOpen(globals(), kImageOffset, 544), nullptr);
    ASSERT_EQ(qzsg_SgImageRegisterImageFormat("tga", fn(&read_image, "pp"), 0), 1);
    install_exists_file_system(fn(&file_exists, "ipi"));
    files() = {"wall.tga", "mask.tga"};
  }
  // The image module was opened last, so it is closed before the modules under it.
  void TearDown() override {
    qzsg__sgImageClose(globals(), kImageOffset, 544);
    Rasters::TearDown();
  }
  static const char* text(const char* s) { return guest_text(s); }
  // What the device reports as the raster format of any image.
  static void device_format(int32_t w, int32_t h, int32_t depth, uint8_t type, uint8_t format) {
    // Starts from an all-zero raster, so no field of an earlier format carries over.
    dev().format = SgRaster{};
    dev().format.width = w;
    dev().format.height = h;
    dev().format.depth = depth;
    dev().format.type = type;
    dev().format.format = format;
  }
};

TEST_F(RasterReads, TheDeviceChoosesTheSizeAndTheImageIsResampledToIt) {
  device_format(8, 4, 32, 4, 0x05);
  SgRaster* r = qzsg_SgRasterRead(text("wall.tga"));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->width, 8);
  EXPECT_EQ(r->height, 4);
  EXPECT_EQ(calls_of(9).back().number, 0);  // raster type 0 asked for
  // The format and type the device reported come back as create flags: 0x05 in the second byte and
  // type 4 give 0x504.
  EXPECT_EQ(calls_of(4).back().number, 0x504);
  EXPECT_EQ(calls_of(7).back().out, static_cast<void*>(r));
  EXPECT_EQ(dev().image.width, 8);
  EXPECT_EQ(dev().image.height, 4);
  EXPECT_EQ(dev().image.depth, 32);
  EXPECT_EQ(r->privateFlags & kSgRasterGammaCorrected, 1);

  // A conversion the device refuses still yields the raster, without the gamma flag.
  dev().refuse[7] = true;
  SgRaster* refused = qzsg_SgRasterRead(text("wall.tga"));
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->privateFlags, 0);
  dev().refuse[7] = false;
  EXPECT_EQ(qzsg_SgRasterRead(text("none.tga")), nullptr);
  // Without a raster there is nothing to return, so a refused create makes the read fail, unlike
  // the refused conversion above.
  dev().refuse[4] = true;
  EXPECT_EQ(qzsg_SgRasterRead(text("wall.tga")), nullptr);
}

TEST_F(RasterReads, AnImageOfTheDeviceSizeIsUsedAsReadAndMaskedReadsTakeTheDefaults) {
  // The same 4 x 2 size and 32-bit depth that read_image produces, so no resampling is called for.
  device_format(4, 2, 32, 4, 0);
  SgRaster* r = qzsg_SgRasterRead(text("wall.tga"));
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(dev().row.size(), 16u);
  EXPECT_EQ(dev().row[5], 5);  // not resampled
  EXPECT_EQ(dev().row[15], 15);

  SgRaster* masked = qzsg_SgRasterReadMaskedRaster(text("wall.tga"), text("mask.tga"));
  ASSERT_NE(masked, nullptr);
  EXPECT_EQ(masked->width, 4);
  EXPECT_EQ(masked->height, 2);
  // The device reports depth 32 and type 4, yet the masked read passes depth 0 and flags 0 to
  // create. Its size is still the image's 4 x 2.
  EXPECT_EQ(masked->depth, 0);
  EXPECT_EQ(calls_of(4).back().number, 0);
  EXPECT_EQ(masked->privateFlags & kSgRasterGammaCorrected, 1);
  // An existing mask does not make up for a missing image: the read gives null.
  EXPECT_EQ(qzsg_SgRasterReadMaskedRaster(text("none.tga"), text("mask.tga")), nullptr);
}

}  // namespace
