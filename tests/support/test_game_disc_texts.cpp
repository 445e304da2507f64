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
#include "pm_scene_builder.h"
#include "spr_builder.h"

namespace {

// Stand-in code addresses for the text data's handler words, from a block no native body uses:
// the program binds its handlers to the addresses the words hold.
constexpr uint32_t kTextFunctions = 0x7FA000;
constexpr int kGamePalettes = int(kFrTagTable - kFrPalettes) / int(kFntPaletteBytes);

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
// (1 and 3). The page marker (16) and the choice cursor's two marks (18, 19) small blocks; every
// other frame draws nothing.
std::string test_message_window_sprites() {
  const std::vector<std::string> images = {solid(16, 16, kMesWindowColour), solid(16, 16, kMesMarkerColour),
                                           solid(8, 8, {0, 0, 0}, 0), solid(16, 16, kMesChoiceCursorColour)};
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
  for (int mark : {18, 19}) {
    SprFrame& f = frames[size_t(mark)];
    f = spr_frame(4, 4, 12, 12);
    f.textureIndex = 3;
    f.displayWidth = f.displayHeight = kMesChoiceCursorSize;
  }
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

void plant_first_event_camera(GameExecutable& exe) {
  auto vector = [&exe](uint32_t at, float x, float y, float z) {
    const float v[3] = {x, y, z};
    for (uint32_t k = 0; k < 3; ++k) {
      uint32_t bits;
      std::memcpy(&bits, &v[k], 4);
      exe.word(at + 4 * k, bits);
    }
  };
  vector(kSceneOffsetReferenceWord, 0, 0, 1);
  vector(kSceneOffsetAxesWord, 1, 0, 0);
  vector(kSceneOffsetAxesWord + 16, 0, 1, 0);
  vector(kSceneOffsetAxesWord + 32, 0, 0, 1);
}

std::string test_first_event_scene(int number, int frames) {
  std::vector<pm_scene::Table> tables;
  if (number == 1) {
    // Type 6: the event's message file, one record.
    bmdbuild::Spec spec;
    bmdbuild::Record rec;
    rec.texts = {message_page(std::string(kFirstEventGreeting) + kInsertHeroFamilyName + kFirstEventGreetingEnd)};
    spec.records = {rec};
    const std::string bmd = bmdbuild::build(spec).bytes;
    tables.push_back({6, uint32_t(bmd.size()), 1, std::vector<uint8_t>(bmd.begin(), bmd.end())});
  } else if (number == 2) {
    pm_scene::Cut cut;
    cut.end = cut.total = frames;
    cut.fieldMajor = kFirstEventField[0], cut.fieldMinor = kFirstEventField[1];
    tables.push_back(pm_scene::cut_table(cut));
    // The keys' bodies (record +12 on): the condition block (none) first, then the kind's fields.
    auto put = [](std::vector<uint8_t>& b, size_t at, const void* v, size_t n) { std::memcpy(&b[at], v, n); };
    std::vector<uint8_t> message(48, 0);  // message 0, reference slot 0, stop, not for the assist window
    std::vector<uint8_t> camera(48, 0);   // mode 0: move directly, easing 0
    for (int k = 0; k < 3; ++k) put(camera, 16 + 4 * size_t(k), &kFirstEventCameraTo[k], 4);
    put(camera, 28, &kFirstEventCameraTurn[0], 4);
    put(camera, 32, &kFirstEventCameraTurn[1], 4);
    put(camera, 36, &kFirstEventCameraFov, 4);
    std::vector<uint8_t> keys = pm_scene::key_record(4, kFirstEventMessageFrame, 0, 0, 0, -1, message);
    const std::vector<uint8_t> move = pm_scene::key_record(33, kFirstEventCameraFrame, kFirstEventCameraFrames, 0, 0, -1, camera);
    keys.insert(keys.end(), move.begin(), move.end());
    tables.push_back({4, 60, 2, keys});
  }
  const std::vector<uint8_t> f = pm_scene::file(number, tables);
  return std::string(f.begin(), f.end());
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
  // The name entry's confirmation question.
  const std::string confirm = test_name_confirm_messages();
  // (The keyboard's row words follow it at 0x6B4DE0.)
  if (confirm.size() > 0x1E0) throw std::logic_error("add_test_game_texts: the confirmation messages do not fit");
  std::memcpy(exe.at(kNameEntryMessages), confirm.data(), confirm.size());
  plant_first_event_camera(exe);
  files.push_back({"FONT/FONT0.FNT", test_game_font()});
  files.push_back({"FACILITY/I_MES_WIN01.SPR", test_message_window_sprites()});
}
