// Texture reading through a device of the test's own: found textures come back with one more
// reference, the normal and mipmap reads with their level names, sizing and palettising, the
// default mipmap name and builder, and failures (a missing level, a palettising that cannot
// start) that leave nothing behind.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sg/sg_engine.h"
#include "sg/sg_fs.h"
#include "sg/sg_image.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_quantise.h"
#include "sg/sg_texture_read.h"
#include "sg_fixture.h"

namespace {

using namespace sgtest;

// Each module gets its own stretch of the globals block, and the sizes passed at open keep them
// apart: raster 0x300 plus 100 bytes ends at 0x364, texture 0x380 plus 52 ends at 0x3B4, and image
// takes 544 bytes from 0x400. Open and close must be given the same pair.
constexpr int32_t kRasterOffset = 0x300, kTextureOffset = 0x380, kImageOffset = 0x400;

// An image file: size, depth and colours (a 32-bit pattern, or for 4 and 8 bits a palette of
// `colours` entries with pixel i taking index i % colours).
struct File {
  int32_t width, height, depth;
  // Ignored for 32-bit files, whose colours come from the pixel position.
  int colours = 4;
};

// What the device was given to convert.
struct Converted {
  int level;
  int32_t width, height, depth;
  uint32_t flags;
  GuestAddress palette;
  std::set<uint8_t> indices;  // the pixel values of a palettised image
  std::vector<uint8_t> pixels, palette_bytes;  // a palettised image's rows and palette as given
};

// State behind the device functions below. SetUp replaces it whole, so a test changes just the
// fields it needs, and does so before the read.
struct Device {
  int32_t width = 8, height = 8;  // the size the format choice gives
  uint8_t formatBits = 0;         // format byte bits the format choice adds (palettes)
  int32_t levels = 1;
  // Set by a lock and put back to -1 by the unlock, so a conversion made outside a lock would be
  // recorded with level -1.
  int level = -1;
  // Needed because a lock overwrites the raster's width and height with those of the level.
  std::map<GuestAddress, std::pair<int32_t, int32_t>> base;  // level-0 size of each raster
  std::vector<Converted> converted;
  int destroyed = 0;
  // Guest address that a lock hands out for whichever raster and level is asked. The conversions
  // here do not write through it, so a small block is enough.
  GuestAddress pixels = 0;
};
Device& dev() {
  static Device d;
  return d;
}
std::map<std::string, File>& files() {
  static std::map<std::string, File> f;
  return f;
}
std::vector<std::string>& reads() {
  static std::vector<std::string> r;
  return r;
}

// Fills an image whose pixels, and palette below 32 bits, are already allocated. The same size and
// depth give the same bytes each time, which lets a test rebuild a file's picture and compare.
void fill_pattern(SgImage* im, int depth, int colours) {
  auto* px = static_cast<uint8_t*>(qz_g2h(im->pixels));
  for (int32_t y = 0; y < im->height; ++y)
    for (int32_t x = 0; x < im->width; ++x) {
      // Rows are stepped by the stride, not the width. A 4-bit image still takes one byte per
      // pixel, like an 8-bit one.
      uint8_t* p = px + y * im->stride + (depth == 32 ? 4 * x : x);
      if (depth == 32) {
        // In an 8 by 8 image all 64 colours differ: green tells the rows apart, and red tells the
        // columns apart even where it wraps (x = 7 gives 280, stored as 24).
        const uint8_t c[4] = {static_cast<uint8_t>(40 * x), static_cast<uint8_t>(30 * y), static_cast<uint8_t>(x * y),
                              255};
        std::memcpy(p, c, 4);
      } else {
        *p = static_cast<uint8_t>((y * im->width + x) % colours);
      }
    }
  if (depth != 32) {
    auto* pal = static_cast<uint8_t*>(qz_g2h(im->palette));
    // The whole palette is filled, 16 or 256 entries, including those that no pixel uses. Entry 3
    // is (51, 228, 100, 255).
    for (int i = 0; i < (1 << depth); ++i) {
      const uint8_t c[4] = {static_cast<uint8_t>(17 * i), static_cast<uint8_t>(255 - 9 * i), 100, 255};
      std::memcpy(pal + 4 * i, c, 4);
    }
  }
}

// Reader registered for "bmp". The name is logged before the look-up, so an attempt on a file that
// is not in the map shows up in reads() as well.
void* file_read(const char* name) {
  reads().push_back(name);
  auto it = files().find(name);
  if (it == files().end()) return nullptr;
  auto* im = static_cast<SgImage*>(qzsg_SgImageCreate(it->second.width, it->second.height, it->second.depth));
  if (!im || !qzsg_SgImageAllocatePixels(im)) return nullptr;
  fill_pattern(im, it->second.depth, it->second.colours);
  return im;
}
// Existence follows the same map as the reader but is not logged, so reads() holds attempts to
// read and not mere checks.
int32_t file_exists(void*, GuestAddress path) { return files().count(static_cast<const char*>(qz_g2h(path))) ? 1 : 0; }

SgRaster* R(void* p) { return static_cast<SgRaster*>(p); }
GuestAddress ga(const void* p) { return p ? qz_h2g(p) : 0; }
int32_t device_ok(void*, void*, int32_t) { return 1; }
// Splits the flags as the raster stores them: the low three bits are the type and the next byte
// the format, so 0x9004 gives type 4 and format 0x90. The size is noted now, while it is still
// that of level 0.
int32_t device_create(void*, void* raster, int32_t flags) {
  SgRaster* r = R(raster);
  r->type = static_cast<uint8_t>(flags & 7);
  r->format = static_cast<uint8_t>(flags >> 8);
  dev().base[qz_h2g(r)] = {r->width, r->height};
  return 1;
}
int32_t device_destroy(void*, void*, int32_t) {
  ++dev().destroyed;
  return 1;
}
int32_t device_set_raster(void* texture, void* raster, int32_t) {
  static_cast<SgTexture*>(texture)->raster = qz_h2g(raster);
  return 1;
}
// Answers with the size and palette bits the test chose, whatever the image was. Depth follows
// from those bits: 4 with the Pal4 bit, 8 with other palette bits, 32 with none.
int32_t device_find_format(void* record, void*, int32_t flags) {
  SgRaster* r = R(record);
  r->width = dev().width;
  r->height = dev().height;
  r->depth = dev().formatBits ? ((dev().formatBits & kSgRasterFormatPal4) ? 4 : 8) : 32;
  r->type = static_cast<uint8_t>(flags & 7);
  r->format = static_cast<uint8_t>((flags >> 8) | dev().formatBits);
  return 1;
}
int32_t device_lock(void* out, void* raster, int32_t mode) {
  SgRaster* r = R(raster);
  // The level sits above the low byte of the mode, so a mode of 0x2xx locks level 2.
  const int level = mode >> 8;
  const auto size = dev().base[qz_h2g(r)];
  // Halved from the noted level-0 size and held at 1 or more: 8 gives 8, 4, 2, 1 for levels 0 to
  // 3.
  r->width = std::max(1, size.first >> level);
  r->height = std::max(1, size.second >> level);
  dev().level = level;
  // The caller's variable holds a four-byte guest address, not a host pointer, hence the copy of
  // exactly 4 bytes.
  std::memcpy(out, &dev().pixels, 4);
  return 1;
}
// Gives the raster its level-0 size back, so code that looks at it between locks sees the full
// raster.
int32_t device_unlock(void*, void* raster, int32_t) {
  SgRaster* r = R(raster);
  const auto size = dev().base[qz_h2g(r)];
  r->width = size.first;
  r->height = size.second;
  dev().level = -1;
  return 1;
}
int32_t device_levels(void* out, void*, int32_t) {
  std::memcpy(out, &dev().levels, 4);
  return 1;
}
// Records the image instead of converting it. Pixels and palette bytes are copied, so they can be
// compared after the read has finished with its image; the palette field keeps just the address.
int32_t device_from_image(void*, void* image, int32_t) {
  const auto* im = static_cast<const SgImage*>(image);
  Converted c{dev().level, im->width, im->height, im->depth, im->flags, im->palette, {}, {}, {}};
  if (im->depth != 32) {
    for (int32_t y = 0; y < im->height; ++y)
      for (int32_t x = 0; x < im->width; ++x) {
        // Taken row by row without the stride's padding, so the copy is width times height bytes
        // long.
        const uint8_t v = static_cast<const uint8_t*>(qz_g2h(im->pixels))[y * im->stride + x];
        c.indices.insert(v);
        c.pixels.push_back(v);
      }
    if (im->palette) {
      const auto* pal = static_cast<const uint8_t*>(qz_g2h(im->palette));
      // Four bytes for each of the 1 << depth entries: 64 bytes at depth 4, 1024 at depth 8.
      c.palette_bytes.assign(pal, pal + (4 << im->depth));
    }
  }
  dev().converted.push_back(c);
  return 1;
}
// Answers with the 32-bit pattern whatever the raster, so a build that starts from a raster has a
// known level 0.
int32_t device_to_image(void* image, void*, int32_t) {
  fill_pattern(static_cast<SgImage*>(image), 32, 0);
  return 1;
}

// Opens the image, raster and texture modules over the device above and a file system whose
// contents are the files() map. A test fills that map, sets the device's answers and then calls
// read().
class TextureRead : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    open_streams();
    // The reset has to come before the pixel block is stored, since it clears that address too.
    dev() = Device{};
    dev().pixels = block(16);
    files().clear();
    reads().clear();
    // Every slot first gets the plain success answer, so that a call to one the tests do not model
    // still succeeds; the nine that matter are replaced below.
    for (uint32_t s = 0; s < 29; ++s) qz_guest_write32(kSgStandardFunctions + 4 * s, fn(&device_ok, "ippi"));
    const std::pair<uint32_t, int32_t (*)(void*, void*, int32_t)> slots[] = {
        {4, device_create},      {5, device_destroy},      {6, device_to_image}, {7, device_from_image},
        {8, device_set_raster},  {9, device_find_format},  {15, device_lock},    {16, device_unlock},
        {28, device_levels}};
    for (const auto& s : slots) qz_guest_write32(kSgStandardFunctions + 4 * s.first, fn(s.second, "ippi"));
    *qz_guest_ptr<SgPluginRegistry>(kSgImageRegistry) = SgPluginRegistry{kSgImageRecordSize, kSgImageRecordSize, 0, 0, 0, 0};
    *qz_guest_ptr<SgPluginRegistry>(kSgRasterRegistry) = SgPluginRegistry{52, 52, 0, 0, 0, 0};
    *qz_guest_ptr<SgPluginRegistry>(kSgTextureRegistry) = SgPluginRegistry{88, 88, 0, 0, 0, 0};
    *qz_guest_ptr<SgPluginRegistry>(kSgTexDictionaryRegistry) = SgPluginRegistry{24, 24, 0, 0, 0, 0};
    qzsg_SgImageSetFreeListCreateParams(16, 1);
    qzsg_SgImageFormatSetFreeListCreateParams(8, 1);
    qzsg_SgRasterSetFreeListCreateParams(8, 1);
    qzsg_SgTextureSetFreeListCreateParams(8, 1);
    qzsg_SgTexDictionarySetFreeListCreateParams(4, 1);
    ASSERT_NE(qzsg__sgImageOpen(globals(), kImageOffset, 544), nullptr);
    ASSERT_NE(qzsg__sgRasterOpen(globals(), kRasterOffset, 100), nullptr);
    ASSERT_NE(qzsg__sgTextureOpen(globals(), kTextureOffset, 52), nullptr);
    // Ties the extension to file_read, which is why a texture called "wall" is looked for as
    // "wall.bmp".
    qzsg_SgImageRegisterImageFormat("bmp", fn(&file_read, "pp"), 0);
    const char tokens[5][4] = {"+", "b", "r", "w", "a"};
    std::memcpy(qz_g2h(kSgFsModeTokens), tokens, sizeof tokens);
    qzsg_FsManagerOpen(-1);
    auto* fs = static_cast<SgFileSystem*>(qz_g2h(block(sizeof(SgFileSystem))));
    std::memset(fs, 0, sizeof *fs);
    fs->files = block(112);
    std::memset(qz_g2h(fs->files), 0, 112);
    qz_guest_ptr<SgFile>(fs->files)->owner = qz_h2g(fs);
    fs->file_count = 1;
    fs->get_file = 0x4C0830;
    // Name checks made through this file system end in the files() map and do not touch the disk.
    fs->exists = fn(&file_exists, "ipi");
    ASSERT_EQ(qzsg_FsInit(fs, 1, text("img"), text("img:")), 1);
    ASSERT_EQ(qzsg_FsManagerRegister(fs), 1);
    qzsg_FsManagerSetDefault(fs);
    // Starting depth for the quantiser in each test; the zero-depth test overwrites it after
    // SetUp.
    qz_guest_write32(kSgQuantDepthWord, 4);
  }
  // Closes in the reverse of the opening order: texture, then raster, then image.
  void TearDown() override {
    qzsg__sgTextureClose(globals(), kTextureOffset, 52);
    qzsg__sgRasterClose(globals(), kRasterOffset, 100);
    qzsg__sgImageClose(globals(), kImageOffset, 544);
    Engine::TearDown();
  }
  // Copies a string into guest memory, with one byte more for the terminator, since the engine
  // passes names on as guest addresses. Each call takes a block, so tests that compare live blocks
  // call it before they count.
  static char* text(const char* s) {
    char* t = static_cast<char*>(qz_g2h(block(static_cast<uint32_t>(std::strlen(s)) + 1)));
    std::strcpy(t, s);
    return t;
  }
  // Without a mask the engine gets a null pointer, not an empty string.
  static SgTexture* read(const char* name, const char* mask = nullptr) {
    return static_cast<SgTexture*>(qzsg_SgTextureRead(text(name), mask ? text(mask) : nullptr));
  }
  // The lambda can capture nothing, as it must become a plain function pointer, so the counter
  // travels through the data argument. It returns the texture because a null would end the walk.
  static int textures_in_current() {
    int n = 0;
    qzsg_SgTexDictionaryForAllTextures(
        qzsg_SgTexDictionaryGetCurrent(), [](SgTexture* t, void* d) { ++*static_cast<int*>(d); return t; }, &n);
    return n;
  }
  static void mipmapping(bool on, bool automatic = false) {
    qzsg_SgTextureSetMipmapping(on);
    qzsg_SgTextureSetAutoMipmapping(automatic);
  }
};

// The mipmap name callback calls seen, through the default callback.
std::vector<std::pair<uint32_t, int32_t>>& name_calls() {
  static std::vector<std::pair<uint32_t, int32_t>> v;
  return v;
}
// Notes the call and passes it on, so the names come out as they would without the spy.
int32_t spy_name(char* name, char* mask, uint32_t level, int32_t flags) {
  name_calls().push_back({level, flags});
  return qzsg_TextureDefaultMipmapName(name, mask, level, flags);
}

TEST_F(TextureRead, AFiledNameComesBackWithOneMoreReferenceAndNothingIsReadAgain) {
  files() = {{"wall.bmp", {8, 8, 32}}};
  SgTexture* t = read("wall");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->refCount, 1);
  EXPECT_STREQ(t->name, "wall");
  EXPECT_STREQ(t->mask, "");
  EXPECT_EQ(textures_in_current(), 1);
  EXPECT_EQ(t->dictionary, ga(qzsg_SgTexDictionaryGetCurrent()));
  // Cleared so that the check below sees just what the second read does.
  reads().clear();
  // The mask plays no part once the name is found: no file called "ignored" exists, yet the read
  // succeeds.
  EXPECT_EQ(read("wall", "ignored"), t);
  EXPECT_EQ(t->refCount, 2);
  EXPECT_TRUE(reads().empty());
  // Nothing found and nothing read: the read error, nothing filed.
  take_error();
  EXPECT_EQ(read("gone"), nullptr);
  EXPECT_TRUE(error_is(take_error(), 1, 22));
  EXPECT_EQ(textures_in_current(), 1);
}

TEST_F(TextureRead, NormalReadUsesAnImageOfTheRasterSizeAsRead) {
  qzsg_SgTextureSetMipmapNameCallBack(spy_name);
  name_calls().clear();
  files() = {{"pal.bmp", {8, 8, 8, 3}}};
  SgTexture* t = read("pal");
  ASSERT_NE(t, nullptr);
  // One call, for level 0, with flags that hold type 4 and no mipmap bits.
  EXPECT_EQ(name_calls(), (std::vector<std::pair<uint32_t, int32_t>>{{0, 4}}));
  EXPECT_EQ(reads(), (std::vector<std::string>{"pal.bmp"}));
  ASSERT_EQ(dev().converted.size(), 1u);
  EXPECT_EQ(dev().converted[0].depth, 8);  // not taken to 32 bits
  EXPECT_TRUE(dev().converted[0].flags & kSgImageFlagGamma);
  // The 64 pixels take index i % 3, so exactly these three values arrive if nothing was remapped.
  EXPECT_EQ(dev().converted[0].indices, (std::set<uint8_t>{0, 1, 2}));
}

TEST_F(TextureRead, MipmapReadNamesEachLevelAndSizesItsImage) {
  mipmapping(true);
  dev().levels = 4;
  // Level 2's file is the wrong size and 8-bit: it is resampled and keeps its depth.
  files() = {{"t.bmp", {8, 8, 32}}, {"tm1.bmp", {4, 4, 32}}, {"tm2.bmp", {3, 5, 8, 2}}, {"tm3.bmp", {1, 1, 32}},
             {"k.bmp", {8, 8, 32}}, {"km1.bmp", {4, 4, 32}}, {"km2.bmp", {3, 5, 32}}, {"km3.bmp", {1, 1, 32}}};
  SgTexture* t = read("t", "k");
  ASSERT_NE(t, nullptr);
  // Each level reads its picture and then its mask before the next level starts. Level 0 uses the
  // bare names and the others add "m" and the level digit.
  EXPECT_EQ(reads(), (std::vector<std::string>{"t.bmp", "k.bmp", "tm1.bmp", "km1.bmp", "tm2.bmp", "km2.bmp",
                                               "tm3.bmp", "km3.bmp"}));
  EXPECT_STREQ(t->name, "t");
  EXPECT_STREQ(t->mask, "k");
  ASSERT_EQ(dev().converted.size(), 4u);
  // The 3 by 5 file of level 2 has to arrive as 2 by 2, the size of that raster level.
  const int32_t sizes[4] = {8, 4, 2, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(dev().converted[i].level, i);
    EXPECT_EQ(dev().converted[i].width, sizes[i]) << i;
    EXPECT_EQ(dev().converted[i].height, sizes[i]) << i;
    EXPECT_TRUE(dev().converted[i].flags & kSgImageFlagGamma) << i;
  }
  EXPECT_EQ(dev().converted[2].depth, 32);  // the mask made it 32-bit before sizing
  // 0x80 is the mipmap bit alone; the bit for generated levels, 0x10, stays off because each level
  // had its own file.
  EXPECT_EQ(R(qz_g2h(t->raster))->format, 0x80);
}

TEST_F(TextureRead, ALevelThatCannotBeReadLeavesNothingBehind) {
  files() = {{"w.bmp", {8, 8, 32}}};
  ASSERT_NE(read("w"), nullptr);  // the free lists have their blocks now
  mipmapping(true);
  dev().levels = 4;
  // Levels 0, 1 and 3 have files and level 2 has none, so the failure comes after two good reads.
  files() = {{"t.bmp", {8, 8, 32}}, {"tm1.bmp", {4, 4, 32}}, {"tm3.bmp", {1, 1, 32}}};
  char* name = text("t");
  // Counted after the name's own block is made, so that block cannot look like a leak.
  const uint32_t live = arena().live;
  const int destroyed = dev().destroyed;
  dev().converted.clear();
  EXPECT_EQ(qzsg_SgTextureRead(name, nullptr), nullptr);
  EXPECT_EQ(arena().live, live);  // images, raster and working buffers all freed
  EXPECT_EQ(dev().destroyed, destroyed + 1);
  // Levels 0 and 1 were readable and still did not reach the device: the images are gathered first
  // and converted once all of them are there.
  EXPECT_TRUE(dev().converted.empty());
  EXPECT_EQ(textures_in_current(), 1);
}

TEST_F(TextureRead, GeneratedLevelsTakeLevelZeroWithoutGamma) {
  mipmapping(true, true);
  dev().levels = 4;
  files() = {{"a.bmp", {8, 8, 32}}};
  SgTexture* t = read("a");
  ASSERT_NE(t, nullptr);
  // Four levels are reported, but with generation on just the file of level 0 is asked for.
  EXPECT_EQ(reads(), (std::vector<std::string>{"a.bmp"}));
  ASSERT_EQ(dev().converted.size(), 1u);
  EXPECT_FALSE(dev().converted[0].flags & kSgImageFlagGamma);
  // 0x90 is the mipmap bit 0x80 together with the generated-levels bit 0x10.
  EXPECT_EQ(R(qz_g2h(t->raster))->format, 0x90);
}

TEST_F(TextureRead, FourBitRastersGetAtMostSixteenColours) {
  dev().formatBits = kSgRasterFormatPal4;
  files() = {{"c.bmp", {8, 8, 32}}};
  ASSERT_NE(read("c"), nullptr);
  ASSERT_EQ(dev().converted.size(), 1u);
  EXPECT_EQ(dev().converted[0].depth, 4);
  EXPECT_LE(dev().converted[0].indices.size(), 16u);
  // The set is ordered, so rbegin is the largest index. A value above 15 would not fit a 4-bit
  // raster even if few colours were used.
  EXPECT_LE(*dev().converted[0].indices.rbegin(), 15);
  EXPECT_GT(dev().converted[0].indices.size(), 8u);  // the pattern has more than 16 colours
}

TEST_F(TextureRead, APalettedImageKeepsItsPalette) {
  dev().formatBits = kSgRasterFormatPal8;
  files() = {{"p.bmp", {8, 8, 8, 5}}};
  ASSERT_NE(read("p"), nullptr);
  ASSERT_EQ(dev().converted.size(), 1u);
  // Pixel i has index i % 5, so a remapping of the colours would be likely to disturb this set.
  EXPECT_EQ(dev().converted[0].indices, (std::set<uint8_t>{0, 1, 2, 3, 4}));  // not re-quantised
  const auto* pal = static_cast<const uint8_t*>(qz_g2h(dev().converted[0].palette));
  // Entries are four bytes long, so entry 3 starts at byte 12; its red is 17 * 3 = 51 and its
  // green 255 - 9 * 3 = 228.
  EXPECT_EQ(pal[4 * 3 + 0], 51);  // entry 3 as the file gave it (gamma 1)
  EXPECT_EQ(pal[4 * 3 + 1], 228);
}

// The depth word as the game leaves it (zero) works as depth 8: a 32-bit file read into an 8-bit
// palettised raster is quantised again, and the image given to the device is the quantiser's own
// at depth 8 (64 colours, each its own entry; depth 4 would merge some).
TEST_F(TextureRead, ATextureQuantisedAgainUnderAZeroDepthWordIsTheQuantisersAtDepthEight) {
  dev().formatBits = kSgRasterFormatPal8;
  files() = {{"q.bmp", {8, 8, 32}}};
  qz_guest_write32(kSgQuantDepthWord, 0);
  ASSERT_NE(read("q"), nullptr);
  ASSERT_EQ(dev().converted.size(), 1u);
  const Converted got = dev().converted[0];
  ASSERT_EQ(got.depth, 8);
  EXPECT_EQ(got.indices.size(), 64u);

  // The same picture is now quantised by hand, with the depth word set to 8, to give the result
  // that the read has to match byte for byte.
  auto* source = static_cast<SgImage*>(qzsg_SgImageCreate(8, 8, 32));
  ASSERT_NE(source, nullptr);
  ASSERT_NE(qzsg_SgImageAllocatePixels(source), nullptr);
  fill_pattern(source, 32, 0);
  qz_guest_write32(kSgQuantDepthWord, 8);
  auto* q = static_cast<SgQuantiser*>(qz_g2h(block(sizeof(SgQuantiser))));
  std::memset(q, 0, sizeof *q);
  ASSERT_EQ(qzsg_func_003f24a0(q), 1);
  qzsg_func_003f07d0(q, source, 1.0f);
  // The palette starts as zeros, so the 192 entries beyond the 64 colours compare as zeros in the
  // 1024 bytes the device was given.
  std::vector<uint8_t> palette(4 * 256), pixels(64);
  EXPECT_EQ(qzsg_func_003f17e0(palette.data(), 256, q), 64);
  qzsg_func_003f1ce0(pixels.data(), 8, 8, 0, q, source);
  qzsg_func_003f26c0(q);
  EXPECT_EQ(got.pixels, pixels);
  EXPECT_EQ(got.palette_bytes, palette);
}

TEST_F(TextureRead, APalettisingThatCannotStartFailsTheReadAndFreesEverything) {
  files() = {{"w.bmp", {8, 8, 32}}};
  ASSERT_NE(read("w"), nullptr);
  // Set after the first texture, which was read into a 32-bit raster and so needed no quantiser.
  dev().formatBits = kSgRasterFormatPal8;
  files() = {{"c.bmp", {8, 8, 32}}};
  arena().fail_hint = kSgQuantHint;  // the quantiser cannot make its node blocks
  char* name = text("c");
  const uint32_t live = arena().live;
  dev().converted.clear();
  EXPECT_EQ(qzsg_SgTextureRead(name, nullptr), nullptr);
  EXPECT_TRUE(dev().converted.empty());  // no 32-bit image put into a palettised raster
  EXPECT_EQ(arena().live, live);
  // Just "w" is filed; the failed read added nothing.
  EXPECT_EQ(textures_in_current(), 1);
}

// The level is written as one hexadecimal digit, so 10 gives "a" and 15 gives "f". Level 16 has no
// such digit and leaves the name alone, while 0x101 acts like level 1, which shows that the higher
// bits are dropped.
TEST_F(TextureRead, DefaultMipmapNameAppendsTheLevelDigit) {
  struct Case {
    uint32_t level;
    const char* name;
  } cases[] = {{0, "n"}, {1, "nm1"}, {10, "nma"}, {15, "nmf"}, {16, "n"}, {0x101, "nm1"}};
  for (const Case& c : cases) {
    // Fresh buffers for each case, because the function appends in place and a second call would
    // add a second suffix.
    char name[256] = "n", mask[256] = "m", none[256] = "";
    EXPECT_EQ(qzsg_TextureDefaultMipmapName(name, mask, c.level, 0x8004), 1);
    EXPECT_STREQ(name, c.name) << c.level;
    // Whatever follows the "n" in the expected name must follow the "m" of the mask too: level 10
    // turns "m" into "mma".
    EXPECT_EQ(std::string(mask), "m" + std::string(c.name + 1)) << c.level;
    EXPECT_EQ(qzsg_TextureDefaultMipmapName(name, none, c.level, 0x8004), 1);
    // An empty mask means there is no mask, and it must not turn into a name such as "m1".
    EXPECT_STREQ(none, "");
  }
}

TEST_F(TextureRead, BuilderResamplesEachLevelFromTheOneAbove) {
  auto* r = R(qzsg_SgRasterCreate(8, 8, 32, 0x9004));
  ASSERT_NE(r, nullptr);
  dev().levels = 3;
  // No image is passed, so the picture of level 0 comes from the raster itself, through
  // device_to_image.
  EXPECT_EQ(qzsg_TextureRasterDefaultBuildMipmaps(r, nullptr), r);
  EXPECT_EQ(r->format, 0x90);  // the generated-levels bit is back
  ASSERT_EQ(dev().converted.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(dev().converted[i].level, i);
    // Three levels, 8, 4 and 2 wide, each half of the one before.
    EXPECT_EQ(dev().converted[i].width, 8 >> i);
    EXPECT_TRUE(dev().converted[i].flags & kSgImageFlagGamma);
  }
  // A palettised raster whose palettising cannot start: the level images are freed and the
  // build fails.
  auto* p = R(qzsg_SgRasterCreate(8, 8, 8, 0xB004));
  ASSERT_NE(p, nullptr);
  arena().fail_hint = kSgQuantHint;
  const uint32_t live = arena().live;
  dev().converted.clear();
  EXPECT_EQ(qzsg_TextureRasterDefaultBuildMipmaps(p, nullptr), nullptr);
  EXPECT_EQ(arena().live, live);
  // The format is whole again on the failing path too, with the generated-levels bit in it.
  EXPECT_EQ(p->format, 0xB0);
  EXPECT_TRUE(dev().converted.empty());
}

}  // namespace
