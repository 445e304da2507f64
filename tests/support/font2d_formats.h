// The 2D font readers' formats and kind strings, planted where the executable's data holds them:
// the file names, kinds and line formats of texture, image and outline fonts (the test's own syntax).
#pragma once

#include <cstring>

#include "platform/runtime/guest_memory.h"
#include "sg/2d/sgt2d_text.h"

inline void plant_font2d_formats() {
  const auto plant = [](GuestAddress at, const char* s) { std::strcpy(static_cast<char*>(qz_g2h(at)), s); };
  plant(kFontExtension, ".fnt");
  plant(kFontOpenMode, "rb");
  plant(kFontKindTexture, "TEXTURE\n");
  plant(kFontKindImage, "IMAGE\n");
  plant(kFontKindOutline, "OUTLINE\n");
  plant(kFontPageFormat, "%s %s");
  plant(kFontMaskProbeFormat, "%s%s_m");
  plant(kFontMaskNameFormat, "%sm");
  plant(kFontBaselineFormat, "%d");
  plant(kFontGlyphFormat, "%d %d %d %d %d");
  plant(kFontHeaderFormat, "%d");
  plant(kFontBeginPath, "BEGIN\n");
  plant(kFontEndGlyph, "END\n");
  plant(kFontMoveFormat, "M %f %f");
  plant(kFontLineFormat, "L %f %f");
  plant(kFontCurveFormat, "C %f %f %f %f %f %f");
  plant(kFontClosePath, "CLOSE\n");
}
