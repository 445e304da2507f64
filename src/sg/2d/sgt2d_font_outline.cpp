// Outline fonts: glyph after glyph, a header line with the character, then path commands, until
// the end-of-glyph line.
#include "platform/runtime/bindings.h"
#include "sg/2d/sgt2d_text.h"

using namespace t2dfont;

namespace {

void destroy_path(GuestAddress path) {
  if (path) func_004ac390(qz_g2h(path));
}

}  // namespace

GuestAddress func_004a8980(void* record, GuestAddress, GuestAddress file, GuestAddress line) {
  auto* font = static_cast<Font2d*>(record);
  const GuestAddress fontAddress = qz_h2g(record);
  font->outline = 1;
  font->height = 1.0f;
  font->baseline = 0.0f;
  font->spacing = 0.0f;
  const bool header = read_line(file, line);
  int32_t reserved = 0, i = 0;
  if (!glyphs_begin(font, &reserved)) return 0;
  uint64_t value = 0;  // room for any one value the header format gives
  if (header && scan(line, kFontHeaderFormat, &value) == 1) {
    // The six number slots the point scans share; never cleared between lines or glyphs.
    float n[6] = {};
    int32_t code = 0;
    GuestAddress path = 0;
    // Mend: glyphs entered so far are counted before a failure, so that the font's destroy frees
    // their paths.
    auto fail = [&] {
      destroy_path(path);
      font->glyphCount = i;
      return GuestAddress{0};
    };
    while (read_line(file, line)) {
      const auto* text = static_cast<const uint8_t*>(qz_g2h(line));
      if (!code) {
        int bytes = 1;
        const int32_t c = text[0] ? decode(text + 1, &bytes) : 0;
        if (c < 0) return fail();
        code = c;
        continue;
      }
      if (equal(line, kFontBeginPath)) {
        // Mend: the earlier path of a glyph with a second begin-path line is destroyed, not leaked.
        destroy_path(path);
        path = func_004ac570();
        if (path) func_004ac5f0(path);
        continue;
      }
      if (equal(line, kFontEndGlyph)) {
        const GuestAddress finished = func_004ac710(func_004ac240(path));
        path = finished;
        if (!enter_code(font, i, code)) return fail();
        Font2dGlyph* g = glyph(font, i);
        g->path = finished;
        g->advance = n[0];
        path = 0;
        code = 0;
        if (!glyphs_next(font, ++i, &reserved)) return fail();
        continue;
      }
      if (!path) continue;
      void* p = qz_g2h(path);
      if (scan(line, kFontMoveFormat, &n[0], &n[1]) == 2)
        func_004ab200(p, n[0], n[1]);
      else if (scan(line, kFontLineFormat, &n[0], &n[1]) == 2)
        func_004ab2c0(p, n[0], n[1]);
      else if (scan(line, kFontCurveFormat, &n[0], &n[1], &n[2], &n[3], &n[4], &n[5]) == 6)
        func_004ab410(p, n[0], n[1], n[2], n[3], n[4], n[5]);
      else if (equal(line, kFontClosePath))
        func_004ab6a0(p);
    }
    // Mend: a glyph still open at the end of the file is not entered, and its path is destroyed.
    destroy_path(path);
  }
  font->glyphCount = i;
  func_004a7620(font);
  reset_codes();
  font->showFn = kOutlineTextDrawer;
  return fontAddress;
}
QZ_NATIVE(0x4A8980, func_004a8980, "ipiii");
