// 2D text: the font description files (texture, image and outline fonts), the text drawers and
// the string objects of 2D scenes.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "platform/runtime/registry.h"
#include "sg/2d/sgt2d.h"
#include "sg/2d/sgt2d_object.h"
#include "sg/sg_base.h"

// ---- The console executable's data the font readers use (formats, kind strings, names) ----
constexpr GuestAddress kFontExtension = 0x7CDCB8;       // appended to every name tried
constexpr GuestAddress kFontOpenMode = 0x7CDCC0;
constexpr GuestAddress kFontKindTexture = 0x77E3C0;     // first lines, compared whole
constexpr GuestAddress kFontKindImage = 0x77E3D0;
constexpr GuestAddress kFontKindOutline = 0x77E3E0;
constexpr GuestAddress kFontPageFormat = 0x7CDC70;      // texture name, optional mask name
constexpr GuestAddress kFontMaskProbeFormat = 0x7CDC78; // search path, texture name
constexpr GuestAddress kFontMaskNameFormat = 0x7CDC80;  // texture name
constexpr GuestAddress kFontBaselineFormat = 0x7CDC84;  // one integer
constexpr GuestAddress kFontGlyphFormat = 0x77E360;     // code, left, top, right, bottom
constexpr GuestAddress kFontHeaderFormat = 0x7CDC88;    // outline fonts: one value
constexpr GuestAddress kFontBeginPath = 0x7CDC90;       // outline lines compared whole
constexpr GuestAddress kFontEndGlyph = 0x7CDC98;
constexpr GuestAddress kFontMoveFormat = 0x77E370;      // two floats
constexpr GuestAddress kFontLineFormat = 0x77E380;      // two floats
constexpr GuestAddress kFontCurveFormat = 0x77E390;     // six floats
constexpr GuestAddress kFontClosePath = 0x77E3B0;

constexpr uint32_t kFontLineSize = 256, kFontNameSize = 160;

// Show functions the readers install.
constexpr GuestAddress kBitmapTextRenderer = 0x46BFB0;  // func_0046bfb0, the pipeline text renderer
constexpr GuestAddress kOutlineTextDrawer = 0x4A6CE0;   // func_004a6ce0
// The engine device's render-state setter word (state, value).
constexpr GuestAddress kSgDeviceRenderStateSetWord = 0x960090;

// ---- Font files ----
GuestAddress func_004a98a0(GuestAddress name);                             // read a font by name
GuestAddress func_004a97c0(GuestAddress name, GuestAddress fileName);       // open along the path
GuestAddress func_004a7820(GuestAddress font, GuestAddress nameBuffer, GuestAddress file, GuestAddress line);
GuestAddress func_004a7e40(GuestAddress font, GuestAddress nameBuffer, GuestAddress file, GuestAddress line);
GuestAddress func_004a8980(void* font, GuestAddress nameBuffer, GuestAddress file, GuestAddress line);
GuestAddress func_004a7620(void* font);                                     // code map

// What the font module, the readers and the drawers share.
namespace t2dfont {
inline uint32_t str_length(GuestAddress s) {
  return qz_fn_call_target<uint32_t(GuestAddress)>(sg_string_slot(kSgStrLen), qz_fn_sig_parse("ii"))(s);
}
inline int str_compare(GuestAddress a, GuestAddress b) {
  return qz_fn_call_target<int(GuestAddress, GuestAddress)>(sg_string_slot(kSgStrCmp), qz_fn_sig_parse("iii"))(a, b);
}
inline void str_copy(GuestAddress to, GuestAddress from) {
  qz_fn_call_target<GuestAddress(GuestAddress, GuestAddress)>(sg_string_slot(kSgStrCpy), qz_fn_sig_parse("iii"))(to, from);
}
// The glyph of a code, or null: codes below 128 through directMap, the rest through codeMap.
inline const Font2dGlyph* glyph_of(const Font2d* f, uint32_t code) {
  int32_t index = -1;
  if (code < 128) {
    index = f->directMap[code];
  } else {
    const int64_t k = int64_t{code} - f->firstCode;
    if (k >= 0 && k < f->codeCount) index = qz_guest_ptr<int16_t>(f->codeMap)[k];
  }
  if (index < 0 || !f->glyphs) return nullptr;
  return static_cast<const Font2dGlyph*>(qzsg__sgSListGetEntry(qz_guest_ptr<SgSList>(f->glyphs), index));
}
// The characters of a string in the font's width: one byte, or two (low byte first); 0 ends it.
class Text {
 public:
  Text(const Font2d* f, GuestAddress s)
      : p_(static_cast<const uint8_t*>(qz_g2h(s))), wide_((f->flags & kFont2dTwoByte) != 0) {}
  uint32_t next() {
    uint32_t code = p_[0];
    if (wide_) code |= uint32_t{p_[1]} << 8;
    if (code) p_ += wide_ ? 2 : 1;
    return code;
  }

 private:
  const uint8_t* p_;
  bool wide_;
};

// A UTF-8 character at p: its code and byte count, or -1 for an encoding error (a lead byte
// 0x80..0xBF, 0xFE or 0xFF, a 4- to 6-byte form of 0x10000 or more, or a 0 among the
// continuation bytes).
int32_t decode(const uint8_t* p, int* bytes);
// Enters code c for glyph index i; false when the code array cannot grow.
bool enter_code(Font2d* font, int32_t i, int32_t c);
// Reserves the glyph list's first block (256 entries); false when it cannot be reserved.
bool glyphs_begin(Font2d* font, int32_t* reserved);
// After glyph i - 1: grows the list by 32 when i reached the reserved count; false on failure.
bool glyphs_next(Font2d* font, int32_t i, int32_t* reserved);
Font2dGlyph* glyph(Font2d* font, int32_t i);
// Sets every entry of the shared code array to -1.
void reset_codes();
// One line into the 256-byte line buffer; false at the end of the file.
bool read_line(GuestAddress file, GuestAddress line);
// The engine's scan of a guest text with a format of the executable's data.
template <class... A>
int scan(GuestAddress text, GuestAddress format, A*... fields) {
  using Scan = int(const char*, const char*, ...);
  return qz_fn_call_target<Scan>(sg_string_slot(kSgStrSscanf), qz_fn_sig_parse("ipp"))(
      static_cast<const char*>(qz_g2h(text)), static_cast<const char*>(qz_g2h(format)), fields...);
}
bool equal(GuestAddress a, GuestAddress b);
// The page line: the texture name (at most 159 characters) into nameBuffer and the optional
// mask name into fontNameBuffer; the number of fields, or kPageTooLong.
constexpr int kPageTooLong = -2;
int page_line(GuestAddress line, GuestAddress nameBuffer);
// Makes the readers' texture dictionary current; gives the one to restore.
GuestAddress enter_dictionary();
void leave_dictionary(GuestAddress saved);
}  // namespace t2dfont

// ---- Text drawers ----
GuestAddress func_004a6eb0(GuestAddress font, GuestAddress string, GuestAddress position, GuestAddress brush,
                           float height);
GuestAddress func_004a6ce0(GuestAddress font, GuestAddress string, GuestAddress position, GuestAddress brush,
                           float height);
// The path drawing of outline glyphs and of shapes without an atomic (bound at 0x4ACE70 and
// forwarding to the engine routine at 0x46BAB0).
void thunk_FUN_0046bab0(GuestAddress path, GuestAddress brush);
void func_0046bab0(GuestAddress path, GuestAddress brush);

// ---- String objects (kind 4 of the 2D objects; the record and its string data: sgt2d_object.h) ----
constexpr int32_t kStringLengthLimit = 65535;

GuestAddress func_004ad940(GuestAddress object, GuestAddress stream);  // stream read
GuestAddress func_004ad750(GuestAddress object);                       // draw
int func_004ad6a0(GuestAddress object);                                // destroy
GuestAddress func_004ad5b0(GuestAddress object, GuestAddress text, GuestAddress fontName);  // set-up
GuestAddress func_004ad700(GuestAddress object, GuestAddress fontName);                     // font
GuestAddress func_004ad480(GuestAddress stringData, GuestAddress text);                     // text copy
