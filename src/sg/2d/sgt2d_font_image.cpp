// Image fonts: glyph cells found on the texture pages by their marker pixels, and the cells'
// characters read in order as UTF-8 text.
#include <cstring>

#include "platform/guestlib/memstr.h"
#include "platform/runtime/bindings.h"
#include "sg/2d/sgt2d_text.h"
#include "sg/sg.h"
#include "sg/sg_float.h"
#include "sg/sg_fs.h"
#include "sg/sg_raster.h"
#include "sg/sg_texture.h"

using namespace t2dfont;

namespace {

enum class Take { kChar, kEnd, kError };

// The reader's position in the line buffer. Lines longer than the buffer are read in parts: once
// the position is past its first half and the buffer holds a full line, the rest moves to the
// start and the following text is read after it.
class Characters {
 public:
  Characters(GuestAddress line, GuestAddress file) : line_(line), file_(file) {}
  Take take(int32_t* code, int* bytes) {
    auto* b = static_cast<uint8_t*>(qz_g2h(line_));
    if (at_ < 0 || b[at_] == 0 || b[at_] == '\n') {
      // Mend: the end of the file before every cell has a character ends the page, rather than
      // taking characters from what the buffer held.
      if (!read_line(file_, line_)) return Take::kEnd;
      at_ = 0;
    } else if (at_ > 127 && at_ + std::strlen(reinterpret_cast<char*>(b + at_)) == kFontLineSize - 1) {
      size_t rest = kFontLineSize - 1 - static_cast<size_t>(at_);
      func_00521250(b, b + at_, static_cast<uint32_t>(rest + 1));
      if (rest && b[rest - 1] == '\n') b[--rest] = 0;
      func_004c0550(line_ + static_cast<uint32_t>(rest), static_cast<int32_t>(kFontLineSize - rest),
                    qz_guest_ptr<SgFile>(file_));
      at_ = 0;
    }
    *code = decode(b + at_, bytes);
    return *code < 0 ? Take::kError : Take::kChar;
  }
  // Past the character taken; the position stays on a terminating 0.
  void advance(int bytes) {
    if (static_cast<uint8_t*>(qz_g2h(line_))[at_]) at_ += bytes;
  }

 private:
  GuestAddress line_, file_;
  int32_t at_ = -1;
};

// The pixels of the work image, compared whole with the page's top-left pixel.
struct Page {
  const uint8_t* pixels;
  int32_t stride, bytes;
  const uint8_t* at(int32_t x, int32_t y) const { return pixels + int64_t{y} * stride + int64_t{x} * bytes; }
  bool marker(int32_t x, int32_t y) const { return func_005211b8(at(x, y), pixels, static_cast<uint32_t>(bytes)) == 0; }
};

}  // namespace

GuestAddress func_004a7e40(GuestAddress fontAddress, GuestAddress nameBuffer, GuestAddress file, GuestAddress line) {
  auto* font = qz_guest_ptr<Font2d>(fontAddress);
  Toolkit2dState& s = t2d();
  const GuestAddress saved = enter_dictionary();
  font->outline = 0;
  int32_t reserved = 0, i = 0, baseline = 0;
  bool failed = !glyphs_begin(font, &reserved);
  SgImage* work = nullptr;
  for (int32_t k = 0; !failed && k <= 3; ++k) {
    if (!read_line(file, line)) break;
    const int fields = page_line(line, nameBuffer);
    if (fields == kPageTooLong) failed = true;
    if (fields != 1 && fields != 2) break;
    qzsg_SgImageSetPath(static_cast<const char*>(qz_g2h(s.fontPath)));
    auto* texture = static_cast<SgTexture*>(
        qzsg_SgTextureRead(static_cast<const char*>(qz_g2h(nameBuffer)), fields == 2 ? s.fontNameBuffer : nullptr));
    if (!texture || !texture->raster) {
      if (texture) font->textures[k] = qz_h2g(texture);
      failed = true;
      break;
    }
    font->textures[k] = qz_h2g(texture);
    auto* raster = qz_guest_ptr<SgRaster>(texture->raster);
    const int32_t width = raster->width, height = raster->height;
    if (work && (work->width != width || work->height != height)) {
      qzsg_SgImageDestroy(work);
      work = nullptr;
    }
    if (!work) {
      work = static_cast<SgImage*>(qzsg_SgImageCreate(width, height, 32));
      // Mend: a work image that cannot be made, or given its pixels, fails the read.
      if (!work || !qzsg_func_003ea3e0(work) || !work->pixels) {
        failed = true;
        break;
      }
    }
    qzsg_SgImageSetFromRaster(work, raster);
    if (read_line(file, line)) scan(line, kFontBaselineFormat, &baseline);
    const Page page{static_cast<const uint8_t*>(qz_g2h(work->pixels)), work->stride, 4};
    int32_t band = 0;
    for (int32_t r = 1; r < height && !band; ++r)
      if (page.marker(0, r)) band = r;
    if (!band) {
      failed = true;
      break;
    }
    const float inverseW = sgf::div(1.0f, static_cast<float>(width));
    const float inverseH = sgf::div(1.0f, static_cast<float>(height));
    Characters characters(line, file);
    bool ended = false;
    for (int32_t y = 0; y < height && !ended && !failed; y += band) {
      for (int32_t x0 = 0, x = 1; x < width; ++x) {
        if (!page.marker(x, y)) continue;
        const int32_t w = x - x0;
        if (w == 1) break;
        int32_t code = 0;
        int bytes = 1;
        const Take taken = characters.take(&code, &bytes);
        if (taken != Take::kChar) {
          (taken == Take::kEnd ? ended : failed) = true;
          break;
        }
        if (!enter_code(font, i, code)) {
          failed = true;
          break;
        }
        Font2dGlyph* g = glyph(font, i);
        g->advance = sgf::div(static_cast<float>(w - 3), static_cast<float>(band - 3));
        g->texture = font->textures[k];
        g->page = static_cast<uint8_t>(k);
        g->texLeft = sgf::add(static_cast<float>(x0), 2.5f) * inverseW;
        g->texRight = sgf::add(static_cast<float>(x), -0.5f) * inverseW;
        g->texTop = sgf::add(static_cast<float>(y), 2.5f) * inverseH;
        g->texBottom = sgf::add(static_cast<float>(y + band), -0.5f) * inverseH;
        characters.advance(bytes);
        if (!glyphs_next(font, ++i, &reserved)) {
          failed = true;
          break;
        }
        x0 = x;
      }
    }
    if (failed) break;
    font->height = sgf::add(static_cast<float>(band), -3.0f);
    font->baseline = sgf::div(static_cast<float>(baseline), font->height);
    font->spacing = 0.0f;
  }
  if (work) qzsg_SgImageDestroy(work);
  if (!failed) {
    font->glyphCount = i;
    func_004a7620(font);
    reset_codes();
    font->showFn = kBitmapTextRenderer;
  }
  leave_dictionary(saved);
  return failed ? 0 : fontAddress;
}
QZ_NATIVE(0x4A7E40, func_004a7e40, "iiiii");
