// Font description files: the reader behind the font module's read callback (the file found
// along the search path, its kind line), what the three kind readers share (entering codes, the
// glyph list, the code map, the page line) and the reader of texture fonts.
#include <algorithm>
#include <cstring>

#include "platform/guestlib/memstr.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "sg/2d/sgt2d_text.h"
#include "sg/sg.h"
#include "sg/sg_float.h"
#include "sg/sg_fs.h"
#include "sg/sg_image.h"
#include "sg/sg_texture.h"

namespace {

constexpr uint32_t kSmallHint = 0x30190, kFileNameHint = 0x10190;
constexpr int32_t kFirstGlyphs = 256, kMoreGlyphs = 32, kMoreCodes = 32;

Font2d* font_at(GuestAddress a) { return qz_guest_ptr<Font2d>(a); }
char* text_at(GuestAddress a) { return static_cast<char*>(qz_g2h(a)); }
SgFile* file_at(GuestAddress a) { return qz_guest_ptr<SgFile>(a); }

// Formats into fontNameBuffer. Mend: the output is bounded by the buffer; a name that does not
// fit fails (false) instead of running past it.
template <class... A>
bool format_name(GuestAddress format, A... args) {
  char* out = t2d().fontNameBuffer;
  const int n = qzpc_ee_snprintf(out, sizeof t2d().fontNameBuffer, text_at(format), args...);
  return n >= 0 && static_cast<size_t>(n) < sizeof t2d().fontNameBuffer;
}

}  // namespace

namespace t2dfont {

int32_t decode(const uint8_t* p, int* bytes) {
  const uint8_t lead = p[0];
  *bytes = 1;
  if (lead < 0x80) return lead;
  int n;
  uint32_t code;
  if (lead < 0xC0) return -1;
  if (lead < 0xE0) {
    n = 2, code = lead & 0x1F;
  } else if (lead < 0xF0) {
    n = 3, code = lead & 0x0F;
  } else if (lead < 0xF8) {
    n = 4, code = lead & 0x07;
  } else if (lead < 0xFC) {
    n = 5, code = lead & 0x03;
  } else if (lead < 0xFE) {
    n = 6, code = lead & 0x01;
  } else {
    return -1;
  }
  for (int k = 1; k < n; ++k) {
    // The long forms: what stands before the last two bytes must leave the code below 0x10000.
    if (n >= 4 && k == n - 2 && code >= 0x10) return -1;
    // Mend: a 0 is the end of the text, never part of a character (else the position would pass it).
    if (p[k] == 0) return -1;
    code = code << 6 | (p[k] & 0x3Fu);
  }
  *bytes = n;
  return static_cast<int32_t>(code);
}

bool enter_code(Font2d* font, int32_t i, int32_t c) {
  Toolkit2dState& s = t2d();
  if (static_cast<uint32_t>(i) >= s.fontCodeCapacity) {
    const uint32_t old = s.fontCodeCapacity, capacity = old + kMoreCodes;
    const GuestAddress grown = sg_malloc_guest(capacity * 4, kSmallHint);
    // Mend: an array that cannot grow fails the read (the code would be written past its end).
    if (!grown) return false;
    if (s.fontCodes) func_00521250(qz_g2h(grown), qz_g2h(s.fontCodes), old * 4);
    func_00521408(static_cast<uint8_t*>(qz_g2h(grown)) + old * 4, 0xFF, kMoreCodes * 4);
    if (s.fontCodes) sg_free_guest(s.fontCodes);
    s.fontCodes = grown;
    s.fontCodeCapacity = capacity;
  }
  if (c <= 127) {
    font->directMap[c] = static_cast<int16_t>(i);
  } else {
    font->flags |= kFont2dTwoByte;
    qz_guest_ptr<int32_t>(s.fontCodes)[i] = c;
  }
  return true;
}

// Reserves n entries at the end of the glyph list and zeroes them. Mend: a list that cannot
// grow fails the read (false) instead of taking glyphs past its end.
static bool reserve(Font2d* font, int32_t n, int32_t* reserved) {
  const GuestAddress first = font->glyphs ? func_004c1f70(font->glyphs, n, kSmallHint) : 0;
  if (!first) return false;
  func_00521408(qz_g2h(first), 0, static_cast<uint32_t>(n) * sizeof(Font2dGlyph));
  *reserved += n;
  return true;
}

bool glyphs_begin(Font2d* font, int32_t* reserved) {
  *reserved = 0;
  return reserve(font, font->glyphCount > 0 ? font->glyphCount : kFirstGlyphs, reserved);
}

bool glyphs_next(Font2d* font, int32_t i, int32_t* reserved) {
  return i < *reserved || reserve(font, kMoreGlyphs, reserved);
}

Font2dGlyph* glyph(Font2d* font, int32_t i) {
  return qz_guest_ptr<Font2dGlyph>(func_004c2090(font->glyphs)) + i;
}

void reset_codes() {
  const Toolkit2dState& s = t2d();
  if (s.fontCodes) func_00521408(qz_g2h(s.fontCodes), 0xFF, s.fontCodeCapacity * 4);
}

bool read_line(GuestAddress file, GuestAddress line) {
  return func_004c0550(line, kFontLineSize, file_at(file)) != 0;
}

bool equal(GuestAddress a, GuestAddress b) { return str_compare(a, b) == 0; }

int page_line(GuestAddress line, GuestAddress nameBuffer) {
  // Mend: the tokens are scanned into buffers as long as a line and the texture name is refused
  // when it does not fit the 160-byte name buffer (the mask name always fits fontNameBuffer).
  char name[kFontLineSize] = {}, mask[kFontLineSize] = {};
  const int n = scan(line, kFontPageFormat, name, mask);
  if (n != 1 && n != 2) return n;
  if (std::strlen(name) >= kFontNameSize) return kPageTooLong;
  std::memcpy(text_at(nameBuffer), name, std::strlen(name) + 1);
  if (n == 2) std::memcpy(t2d().fontNameBuffer, mask, std::strlen(mask) + 1);
  return n;
}

GuestAddress enter_dictionary() {
  SgTexDictionary* saved = qzsg_SgTexDictionaryGetCurrent();
  const GuestAddress d = t2d().fontReadTexDictionary;
  qzsg_SgTexDictionarySetCurrent(d ? qz_guest_ptr<SgTexDictionary>(d) : nullptr);
  return saved ? qz_h2g(saved) : 0;
}

void leave_dictionary(GuestAddress saved) {
  qzsg_SgTexDictionarySetCurrent(saved ? qz_guest_ptr<SgTexDictionary>(saved) : nullptr);
}

}  // namespace t2dfont

using namespace t2dfont;

GuestAddress func_004a97c0(GuestAddress name, GuestAddress fileName) {
  const char* path = text_at(t2d().fontPath);
  char* out = text_at(fileName);
  size_t n = 0;
  for (const char* p = path;; ++p) {
    if (*p && *p != ';') {
      out[n++] = *p;
      continue;
    }
    out[n] = 0;
    std::strcat(out, text_at(name));
    std::strcat(out, text_at(kFontExtension));
    if (SgFile* f = func_004c0240(out, text_at(kFontOpenMode))) return qz_h2g(f);
    n = 0;
    if (!*p) return 0;
  }
}
QZ_NATIVE(0x4A97C0, func_004a97c0, "iii");

GuestAddress func_004a98a0(GuestAddress name) {
  // Mend: the shared code array is cleared at the start of every read, so that the codes a failed
  // read left in it cannot map a later font's glyphs.
  reset_codes();
  const GuestAddress font = func_004a90f0();
  if (!font) return 0;
  const Toolkit2dState& s = t2d();
  const uint32_t extension = std::max<uint32_t>(4, static_cast<uint32_t>(std::strlen(text_at(kFontExtension))));
  const GuestAddress fileName = sg_malloc_guest(str_length(s.fontPath) + str_length(name) + extension + 1, kFileNameHint);
  if (!fileName) {
    func_004a96b0(font);
    return 0;
  }
  const GuestAddress file = func_004a97c0(name, fileName);
  if (!file) {
    sg_free_guest(fileName);
    func_004a96b0(font);
    return 0;
  }
  // Linux form: the line and name buffers that the reader keeps in its stack frame are one
  // engine allocation for the call, as its readers take guest buffers.
  GuestAddress result = 0;
  const GuestAddress frame = sg_malloc_guest(kFontLineSize + kFontNameSize, kFileNameHint);
  if (frame) {
    const GuestAddress line = frame, names = frame + kFontLineSize;
    func_00521408(qz_g2h(frame), 0, kFontLineSize + kFontNameSize);
    if (read_line(file, line)) {
      if (equal(line, kFontKindTexture))
        result = func_004a7820(font, names, file, line);
      else if (equal(line, kFontKindImage))
        result = func_004a7e40(font, names, file, line);
      else if (equal(line, kFontKindOutline))
        result = func_004a8980(qz_g2h(font), names, file, line);
    }
    sg_free_guest(frame);
  }
  qzsg_SgFclose(file_at(file));
  sg_free_guest(fileName);
  if (result != font) {
    func_004a96b0(font);
    return 0;
  }
  return font;
}
QZ_NATIVE(0x4A98A0, func_004a98a0, "ii");

GuestAddress func_004a7620(void* record) {
  auto* font = static_cast<Font2d*>(record);
  const Toolkit2dState& s = t2d();
  const int32_t n = std::min<int64_t>(font->glyphCount, s.fontCodes ? s.fontCodeCapacity : 0);
  if (n <= 0) return qz_h2g(font);
  const int32_t* codes = qz_guest_ptr<int32_t>(s.fontCodes);
  int32_t lowest = 65535, highest = 0;
  for (int32_t j = 0; j < n; ++j) {
    if (codes[j] <= 0) continue;
    lowest = std::min(lowest, codes[j]);
    highest = std::max(highest, codes[j]);
  }
  if (highest == 0 || highest < lowest) return qz_h2g(font);
  const GuestAddress map = sg_malloc_guest(static_cast<uint32_t>(highest - lowest) * 2 + 2, kSmallHint);
  if (!map) return 0;
  auto* m = qz_guest_ptr<int16_t>(map);
  std::fill(m, m + (highest - lowest + 1), int16_t{-1});
  for (int32_t j = 0; j < n; ++j)
    if (codes[j] > 0) m[codes[j] - lowest] = static_cast<int16_t>(j);
  font->codeCount = highest - lowest + 1;
  font->firstCode = lowest;
  font->codeMap = map;
  return qz_h2g(font);
}
QZ_NATIVE(0x4A7620, func_004a7620, "ip");

GuestAddress func_004a7820(GuestAddress fontAddress, GuestAddress nameBuffer, GuestAddress file, GuestAddress line) {
  Font2d* font = font_at(fontAddress);
  Toolkit2dState& s = t2d();
  const GuestAddress saved = enter_dictionary();
  auto fail = [saved] {
    leave_dictionary(saved);
    return GuestAddress{0};
  };
  font->outline = 0;
  int32_t reserved = 0;
  if (!glyphs_begin(font, &reserved)) return fail();
  const int fields = read_line(file, line) ? page_line(line, nameBuffer) : 0;
  if (fields != 1 && fields != 2) return fail();
  const char* path = text_at(s.fontPath);
  qzsg_SgImageSetPath(path);
  const char* name = text_at(nameBuffer);
  void* texture = nullptr;
  if (fields == 2) {
    texture = qzsg_SgTextureRead(name, s.fontNameBuffer);
  } else {
    if (!format_name(kFontMaskProbeFormat, path, name)) return fail();
    if (func_004c06c0(s.fontNameBuffer)) {
      if (!format_name(kFontMaskNameFormat, name)) return fail();
      texture = qzsg_SgTextureRead(name, s.fontNameBuffer);
    } else {
      texture = qzsg_SgTextureRead(name, nullptr);
    }
  }
  if (!texture) return fail();
  font->textures[0] = qz_h2g(texture);
  const GuestAddress raster = static_cast<SgTexture*>(texture)->raster;
  if (!raster) return fail();
  const int32_t width = qz_guest_ptr<SgRaster>(raster)->width, height = qz_guest_ptr<SgRaster>(raster)->height;
  int32_t baseline = 0;
  if (read_line(file, line)) scan(line, kFontBaselineFormat, &baseline);
  const float inverseW = sgf::div(1.0f, static_cast<float>(width));
  const float inverseH = sgf::div(1.0f, static_cast<float>(height));
  int32_t code = 0, left = 0, top = 0, right = 0, bottom = 0, i = 0;
  while (read_line(file, line)) {
    if (scan(line, kFontGlyphFormat, &code, &left, &top, &right, &bottom) != 5) continue;
    if (code > 65535) return fail();
    // Mend: a negative code would index directMap backwards; the line is skipped.
    if (code < 0) continue;
    if (!enter_code(font, i, code)) return fail();
    Font2dGlyph* g = glyph(font, i);
    g->advance = sgf::div(static_cast<float>(int64_t{right} - left), static_cast<float>(int64_t{bottom} - top));
    g->texture = font->textures[0];
    g->page = 0;
    g->texLeft = sgf::add(static_cast<float>(left), 0.5f) * inverseW;
    g->texTop = sgf::add(static_cast<float>(top), 0.5f) * inverseH;
    g->texRight = sgf::add(static_cast<float>(right), 0.5f) * inverseW;
    g->texBottom = sgf::add(static_cast<float>(bottom), 0.5f) * inverseH;
    if (!glyphs_next(font, ++i, &reserved)) return fail();
  }
  font->glyphCount = i;
  func_004a7620(font);
  reset_codes();
  font->height = static_cast<float>(int64_t{bottom} - top);
  font->baseline = sgf::div(static_cast<float>(baseline), font->height);
  font->spacing = 0.0f;
  font->showFn = kBitmapTextRenderer;
  leave_dictionary(saved);
  return fontAddress;
}
QZ_NATIVE(0x4A7820, func_004a7820, "iiiii");
