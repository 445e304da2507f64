// The 2D toolkit's text readers: byte 0 picks the texture (0), image (1) or outline (2) font
// reader, whose file is the kind line and the rest of the input, found in a memory file system
// along the search path; or (3) the string-object stream body over the rest of the input. Every
// texture a font names is a 64 by 32 page with marker pixels (bands of 8, cells of 6). A font
// read is measured, drawn by both drawers (immediate 3D accepts everything) and destroyed; a
// string object read is drawn and destroyed.
#include <cstdlib>
#include <cstring>
#include <string>

#include "../fuzz_target.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"
#include "sg/2d/sgt2d_text.h"
#include "sg/sg_base.h"
#include "sg/sg_im3d.h"
#include "sg/sg_image.h"
#include "sg/sg_math.h"
#include "sg/sg_raster.h"
#include "sg/sg_texture.h"
#include "font2d_formats.h"
#include "sg_memory_files.h"
#include "sg_object_modules.h"

namespace {

using namespace sgtest;

// The same offset and size pairs go to the open and close calls in the entry point. With sizes
// 544, 124 and 24 the ranges end at 0x920, 0x9BC and 0xA18, so they don't overlap in the globals
// block.
constexpr int32_t kImageAt = 0x700, kIm3DAt = 0x940, kMatrixAt = 0xA00;
constexpr int32_t kPageW = 64, kPageH = 32;

// A name starting with 'x' yields no texture, which lets the input steer a font reader onto its
// missing-texture path.
SgTexture* texture_read(const char* name, const char*) {
  if (name[0] == 'x') return nullptr;
  auto* raster = static_cast<SgRaster*>(qzsg_SgRasterCreate(kPageW, kPageH, 0, 0));
  return raster ? static_cast<SgTexture*>(qzsg_SgTextureCreate(raster)) : nullptr;
}
int32_t image_from_raster(void* image, void*, int32_t) {
  auto* im = static_cast<SgImage*>(image);
  auto* px = static_cast<uint8_t*>(qz_g2h(im->pixels));
  for (int32_t y = 0; y < im->height; ++y)
    for (int32_t x = 0; x < im->width; ++x) {
      // Rows 0, 8, 16 and 24 get markers at x = 0, 6, ... 48, which bound eight cells 6 pixels
      // wide. Row 8 has one more at x = 51, so its last cell is only 3 wide.
      const bool marker = (x == 0 && y % 8 == 0) || (y % 8 == 0 && x % 6 == 0 && x < 50) || (y == 8 && x == 51);
      const uint32_t v = marker ? 0xFFFFFFFFu : 0x10203040u;
      std::memcpy(px + int64_t{y} * im->stride + 4 * x, &v, 4);
    }
  return 1;
}
int accept_transform(const void*, int32_t, const void*) { return 1; }
void accept_end() {}
int accept_draw(int32_t, const uint16_t*, int32_t) { return 1; }
int accept_state(int32_t, uint32_t) { return 1; }

void plant(GuestAddress at, const char* s) { std::strcpy(static_cast<char*>(qz_g2h(at)), s); }
// Copies by length, so embedded zero bytes survive, and adds two zero bytes so that the result
// ends properly whether it is read as 8-bit or 16-bit characters.
GuestAddress text(const std::string& s) {
  auto* p = static_cast<char*>(arena_alloc(static_cast<uint32_t>(s.size()) + 2, 0));
  if (!p) abort();
  std::memcpy(p, s.data(), s.size());
  p[s.size()] = p[s.size() + 1] = 0;
  return qz_h2g(p);
}

void exercise(GuestAddress font, GuestAddress brush) {
  const GuestAddress position = text(std::string(8, '\0'));
  // Ten bytes mixing ASCII, a three-byte UTF-8 character (E3 81 82) and the same character as
  // UTF-16 (42 30). The even length matters: five 16-bit units are followed by the two zero bytes
  // as a whole zero unit.
  const GuestAddress sample = text(std::string("AB\xE3\x81\x82 ~", 7) + std::string("\x42\x30\x41", 3));
  func_004a9560(qz_g2h(font), static_cast<int32_t>(sample), 2.0f);
  func_004a6eb0(font, sample, position, brush, 2.0f);
  func_004a6ce0(font, sample, position, brush, 2.0f);
  // Both drawers must leave the transformation stack at its base, or a later draw would start from
  // a leftover matrix.
  if (t2d().ctmTop != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  void* globals = fuzz_engine_start(size, true);
  if (!globals) return 0;
  fuzz::guest_library();
  if (!qzsg__sgPluginRegistryOpen()) abort();
  if (!open_object_modules(true, false)) abort();
  *qz_guest_ptr<SgPluginRegistry>(kSgImageRegistry) = SgPluginRegistry{kSgImageRecordSize, kSgImageRecordSize, 0, 0, 0, 0};
  qzsg_SgImageSetFreeListCreateParams(4, 1);
  qzsg_SgImageFormatSetFreeListCreateParams(8, 1);
  if (!qzsg__sgImageOpen(globals, kImageAt, 544)) abort();
  // Image-from-raster requests now go to the marker writer, so a font that looks for its cells in
  // the pixels finds the known grid.
  qz_guest_write32(kSgStandardFunctions + 4 * kSgStdImageFromRaster, fn(&image_from_raster, "ippi"));
  qzsg_SgTextureSetReadCallBack(&texture_read);
  const SgIm3DServices saved = sg_im3d_services();
  sg_im3d_services() = SgIm3DServices{&accept_transform, &accept_end, &accept_draw};
  if (!qzsg__sgIm3DOpen(globals, kIm3DAt, 124)) abort();
  qz_guest_write32(kSgDeviceRenderStateSetWord, fn(&accept_state, "iii"));
  if (!qzsg__sgMatrixOpen(globals, kMatrixAt, 24)) abort();
  if (!MemoryFiles::mount()) abort();
  // Console data: block counts, the default path and the formats (the harness's own syntax).
  for (GuestAddress w : {kBrushEntriesPerBlockWord, kFontEntriesPerBlockWord, kFontEntryEntriesPerBlockWord})
    qz_guest_write32(w, 4);
  for (GuestAddress w : {kBrushPreallocBlocksWord, kFontPreallocBlocksWord, kFontEntryPreallocBlocksWord})
    qz_guest_write32(w, 1);
  // With this default path, the font named "f" below resolves to the memory file "f.fnt".
  plant(kDefaultFontPath, "mem:");
  func_004ac860(16, 1);
  func_004ac870();
  func_004a5400();
  func_004aa6c0();
  if (!func_004a9330()) abort();
  plant_font2d_formats();

  const GuestAddress brush = func_004a5470();
  if (!brush) abort();
  const int pick = data[0] % 4;
  // A one-byte input gives an empty string here, so a font file may consist of its kind line
  // alone.
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (pick < 3) {
    static const char* const kinds[3] = {"TEXTURE\n", "IMAGE\n", "OUTLINE\n"};
    // The kind line is supplied rather than left to the input. Byte 5, for example, gives pick 1
    // and a file starting "IMAGE\n".
    MemoryFiles::files()["f.fnt"] = kinds[pick] + rest;
    const GuestAddress font = func_004a98a0(text("f"));
    if (font) {
      exercise(font, brush);
      if (func_004a96b0(font) != 1) abort();
    }
  } else {
    // Allocates size bytes although one fewer is copied, so a one-byte input still asks for a
    // non-empty block.
    auto* input = static_cast<uint8_t*>(arena_alloc(static_cast<uint32_t>(size), 0));
    if (!input) abort();
    std::memcpy(input, data + 1, size - 1);
    const SgMemory memory{qz_h2g(input), static_cast<uint32_t>(size - 1)};
    auto* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &memory));
    auto* object = static_cast<Sgt2dObject*>(arena_alloc(sizeof(Sgt2dObject), 0));
    if (!s || !object) abort();
    // The object is set up by hand: after zeroing, the three diagonal ones make the local matrix
    // an identity without translation, and the colour multipliers of 1 with zero offsets leave
    // colours unchanged.
    std::memset(object, 0, sizeof *object);
    object->kind = 4;
    object->flags = 6;
    object->localMatrix.right.x = object->localMatrix.up.y = object->localMatrix.at.z = 1.0f;
    for (float& c : object->colourMult) c = 1.0f;
    if (func_004ad940(qz_h2g(object), qz_h2g(s))) func_004ad750(qz_h2g(object));
    // Runs after a refused read too, so the destroy must cope with a partly filled object.
    func_004ad6a0(qz_h2g(object));
    qzsg_SgStreamClose(s, nullptr);
  }
  // The brush was shared by both drawers and is released before the toolkit parts close, in the
  // reverse of their opening order.
  func_004a5540(qz_g2h(brush));
  func_004a91f0();
  func_004aa620();
  func_004a53b0();
  func_004ac7f0();
  qzsg__sgMatrixClose(globals, kMatrixAt, 24);
  qzsg__sgIm3DClose(globals, kIm3DAt, 124);
  sg_im3d_services() = saved;
  qzsg__sgImageClose(globals, kImageAt, 544);
  close_object_modules(true, false);
  qzsg__sgPluginRegistryClose();
  qzsg__sgStreamModuleClose(globals, kStreamOffset, 4);
  qzsg__sgErrorClose(globals, kErrorOffset, 8);
  qzsg__sgMemoryClose();
  return 0;
}
