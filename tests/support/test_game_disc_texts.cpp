#include "test_game_disc_texts.h"

#include <cstring>
#include <stdexcept>

#include "Presentation/spr_set.h"
#include "Text/fr_font.h"
#include "Text/fr_font_raster.h"
#include "Text/fr_tag_table.h"
#include "Text/itfPnl.h"
#include "Calendar/w_name_entry.h"
#include "bmd_builder.h"
#include "font_builder.h"
#include "game_executable.h"
#include "spr_builder.h"
#include "tmx_builder.h"

namespace {

// Stand-in code addresses for the text data's handler words, from a block no native body uses:
// the program binds its handlers to the addresses the words hold.
constexpr uint32_t kTextFunctions = 0x7FA000;
// The choice frame's eight positions (16-bit pairs) in the executable's data.
constexpr uint32_t kChoiceFramePositions = 0x6A2080;
constexpr int kGamePalettes = int(kFrTagTable - kFrPalettes) / int(kFntPaletteBytes);

// A 32-bit TMX image of one colour, alpha 0x80 (opaque on the console's scale) or 0.
std::string solid(int w, int h, Rgb c, uint8_t alpha = 0x80) {
  std::string px;
  for (int i = 0; i < w * h; ++i) px += {char(c.r), char(c.g), char(c.b), char(alpha)};
  return TmxBuilder(0, uint16_t(w), uint16_t(h)).pixels(px).build();
}

void fill(fontbuild::Glyph& g, GlyphRect r) {
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x) g[size_t(y * 16 + x / 2)] |= uint8_t(x % 2 ? 0xF0 : 0x0F);
}

}  // namespace

std::string test_game_font() {
  fontbuild::Spec spec;
  spec.glyphs.assign(kTextGlyphCount, fontbuild::Glyph{});
  for (int i = 1; i < kTextGlyphCount - 1; ++i) {
    if (i == kTextBlankWide) continue;
    fontbuild::Glyph& g = spec.glyphs[size_t(i)];
    fill(g, kGlyphBar);
    for (int k = 0; k < kGlyphBits; ++k)
      if (i >> k & 1) fill(g, glyph_block(k));
  }
  return fontbuild::build(spec).bytes;
}

// The dialogue window's eight pieces at the places the window code puts them, closing into the
// rectangle: the top band (pieces 0 and 2), two middle bands (4 and 6, 5 and 7), the bottom band
// (1 and 3). The page marker (16) a small block; every other frame draws nothing.
std::string test_message_window_sprites() {
  const std::vector<std::string> images = {solid(16, 16, kMesWindowColour), solid(16, 16, kMesMarkerColour),
                                           solid(8, 8, {0, 0, 0}, 0)};
  std::vector<SprFrame> frames(48, spr_frame(0, 0, 8, 8));
  for (SprFrame& f : frames) f.textureIndex = 2;
  struct Piece {
    int frame, x, y, x1, y1;
  };
  const int split = 367, upper = 342, lower = 380, base = 418, edge = 610;
  const Piece pieces[] = {{0, kMesWindowLeft, kMesWindowTop, split, upper},   {2, split, kMesWindowTop, kMesWindowRight, upper},
                          {4, kMesWindowLeft, upper, edge, lower},           {6, edge, upper, kMesWindowRight, lower},
                          {5, kMesWindowLeft, lower, edge, base},            {7, edge, lower, kMesWindowRight, base},
                          {1, kMesWindowLeft, base, split, kMesWindowBottom}, {3, split, base, kMesWindowRight, kMesWindowBottom}};
  for (const Piece& p : pieces) {
    SprFrame& f = frames[size_t(p.frame)];
    // The texel rectangle inside the texture, so that no filtering reaches past its edges.
    f = spr_frame(4, 4, 12, 12);
    f.textureIndex = 0;
    f.displayWidth = int16_t(p.x1 - p.x), f.displayHeight = int16_t(p.y1 - p.y);
  }
  SprFrame& marker = frames[16];
  marker = spr_frame(4, 4, 12, 12);
  marker.textureIndex = 1;
  marker.displayWidth = marker.displayHeight = 12;
  return spr_file(images, frames);
}

// Record 0 the question's two choices, record 1 the question.
std::string test_name_confirm_messages() {
  bmdbuild::Spec spec;
  bmdbuild::Record choice;
  choice.kind = 1;
  choice.texts = {kNameConfirmYes, kNameConfirmNo};
  bmdbuild::Record question;
  question.texts = {message_page(kNameConfirmQuestion)};
  spec.records = {choice, question};
  return bmdbuild::build(spec).bytes;
}

void add_test_game_texts(GameExecutable& exe, std::vector<std::pair<std::string, std::string>>& files) {
  // The game palettes: index 0 clear, every other index the text's colour, opaque.
  for (int p = 0; p < kGamePalettes; ++p)
    for (int i = 0; i < 16; ++i) {
      const bool on = i != 0;
      const uint8_t c[4] = {on ? kTextColour.r : uint8_t(0), on ? kTextColour.g : uint8_t(0),
                            on ? kTextColour.b : uint8_t(0), uint8_t(on ? 0x80 : 0)};
      std::memcpy(exe.at(kFrPalettes + uint32_t(p) * kFntPaletteBytes + 4 * uint32_t(i)), c, 4);
    }
  // Every style slot draws its glyphs 32 pixels square.
  for (int s = 0; s < kFrSlotCount; ++s) *exe.at(kFrSlotSize + uint32_t(s)) = uint8_t(kTextGlyphSize);
  // The message tag handlers (commands 2 to 0x4B) and the panel kinds' geometry, colour and
  // draw words (the shape kinds 0 to 5 and 8 have geometry and colour setters).
  auto stand_in = [&exe](uint32_t w) { exe.word(w, kTextFunctions + (w - 0x6A1C00)); };
  for (uint32_t table : {kPnlGeometryTable, kPnlColourTable})
    for (uint32_t k : {0u, 1u, 2u, 3u, 4u, 5u, 8u}) stand_in(table + 4 * k);
  for (uint32_t w = kFrTagTable + 8; w < kFrTagTable + 4 * 0x4C; w += 4) stand_in(w);
  for (uint32_t k = 0; k < uint32_t(kPnlKindCount); ++k) stand_in(kPnlDrawTable + 4 * k);
  // The choice frame's pieces all at one place: none of them draws.
  for (uint32_t k = 0; k < 8; ++k) {
    const int16_t uv[2] = {440, 240};
    std::memcpy(exe.at(kChoiceFramePositions + 4 * k), uv, 4);
  }
  // The name entry's confirmation question.
  const std::string confirm = test_name_confirm_messages();
  // (The keyboard's row words follow it at 0x6B4DE0.)
  if (confirm.size() > 0x1E0) throw std::logic_error("add_test_game_texts: the confirmation messages do not fit");
  std::memcpy(exe.at(kNameEntryMessages), confirm.data(), confirm.size());
  files.push_back({"FONT/FONT0.FNT", test_game_font()});
  files.push_back({"FACILITY/I_MES_WIN01.SPR", test_message_window_sprites()});
}
