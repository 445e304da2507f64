#include "test_game_disc_camp.h"

#include "test_game_disc_config.h"

#include <cstdint>
#include <stdexcept>

#include "anm_scenario.h"
#include "pak_builder.h"
#include "spr_builder.h"
#include "tmx_builder.h"

namespace {

CampPiece piece(int w, int h, Rgb c) { return {w, h, c, true}; }
uint8_t u8(int v) { return uint8_t(v); }

// Frames per sprite set: enough for every frame the root menu and the system page's menu name.
constexpr int kResourceFrames = 46, kSystemFrames = 26, kFontFrames = 21;

// A sprite set of `count` frames, frame n drawn as piece_of(n): one 16 x 16 texture per colour
// (the frame's texel rectangle its middle 8 x 8), and a transparent one for the frames not shown.
template <class F>
std::string sprite_set(int count, F piece_of) {
  std::vector<std::string> images = {solid(16, 16, {0, 0, 0}, 0)};
  std::vector<Rgb> colours;
  std::vector<SprFrame> frames;
  for (int n = 0; n < count; ++n) {
    const CampPiece p = piece_of(n);
    SprFrame f = spr_frame(4, 4, 12, 12);
    f.textureIndex = 0;
    if (p.shown) {
      size_t t = 0;
      while (t < colours.size() && !(colours[t].r == p.colour.r && colours[t].g == p.colour.g && colours[t].b == p.colour.b))
        ++t;
      if (t == colours.size()) {
        colours.push_back(p.colour);
        images.push_back(solid(16, 16, p.colour));
      }
      f.textureIndex = int32_t(t + 1);
      f.displayWidth = int16_t(p.w), f.displayHeight = int16_t(p.h);
    }
    frames.push_back(f);
  }
  if (images.size() > 32) throw std::logic_error("camp sprite set: more colours than raster slots");
  return spr_file(images, frames);
}

// A camp font set: its digits (frames 11 to 20) on one raster, slot 0, as the number font draws
// every digit with the set's first raster; cell 0 of that raster is transparent (the frames not
// shown), cell 1 + d digit d's colour, each digit's texel rectangle the middle 8 x 8 of its cell.
std::string font_set(int font) {
  constexpr int kCell = 16, kWidth = 256;
  std::string px(size_t(kWidth) * kCell * 4, '\0');
  std::vector<SprFrame> frames;
  for (int n = 0; n < kFontFrames; ++n) {
    const CampPiece p = camp_font_piece(font, n);
    SprFrame f = spr_frame(4, 4, 12, 12);
    f.textureIndex = 0;
    if (p.shown) {
      const int cell = n - 10, x0 = kCell * cell;
      for (int y = 0; y < kCell; ++y)
        for (int x = x0; x < x0 + kCell; ++x) {
          const size_t at = (size_t(y) * kWidth + size_t(x)) * 4;
          px[at] = char(p.colour.r), px[at + 1] = char(p.colour.g), px[at + 2] = char(p.colour.b), px[at + 3] = char(0x80);
        }
      f = spr_frame(x0 + 4, 4, x0 + 12, 12);
      f.textureIndex = 0;
      f.displayWidth = int16_t(p.w), f.displayHeight = int16_t(p.h);
    }
    frames.push_back(f);
  }
  return spr_file({TmxBuilder(0, kWidth, kCell).pixels(px).build()}, frames);
}

}  // namespace

std::string camp_sprite_set(int count, CampPiece (*piece_of)(int set, int frame), int set) {
  return sprite_set(count, [piece_of, set](int n) { return piece_of(set, n); });
}

namespace {

std::string clip() {
  const std::vector<uint8_t> bytes = anmscenario::anm(anmscenario::file());
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

CampPiece camp_resource_piece(int resource, int frame) {
  switch (resource) {
    case 1:  // the description bar, then the entries' descriptions
      if (frame == 0) return piece(16, 24, {90, 60, 30});
      if (frame >= 1 && frame <= 7) return piece(420, 24, {30, u8(70 + 20 * (frame - 1)), 130});
      break;
    case 2:
      if (frame == 0) return piece(150, 24, {200, 100, 250});
      break;
    case 4:
      if (frame >= 0 && frame <= 6) return piece(120, 16, {u8(60 + 20 * frame), 40, 170});
      if (frame >= 7 && frame <= 13) return piece(120, 16, {250, u8(60 + 20 * (frame - 7)), 60});
      if (frame == 14) return piece(16, 16, {0, 230, 230});
      if (frame == 16) return piece(20, 12, {20, 20, 60});
      if (frame == 17) return piece(24, 16, {255, 140, 200});
      break;
    case 5:  // the icons
      if (frame <= 45) return piece(12, 12, {180, 180, 60});
      break;
    case 7:
      if (frame == 0) return piece(110, 30, {110, 30, 30});
      if (frame == 1) return piece(36, 30, {30, 110, 30});
      if (frame == 2) return piece(110, 30, {30, 30, 110});
      if (frame == 3) return piece(32, 129, {120, 120, 200});
      if (frame == 4) return piece(32, 129, {200, 120, 120});
      break;
    case 8:
      if (frame == 2) return piece(150, 16, {60, 180, 90});
      break;
    case 12:
      if (frame == 0) return piece(60, 24, {150, 150, 40});
      if (frame == 1) return piece(60, 24, {40, 150, 150});
      break;
    default:
      break;
  }
  return {};
}

CampPiece camp_system_piece(int set, int frame) {
  if (set == 0) {
    if (frame >= 0 && frame <= 5) return piece(140, 20, {250, u8(90 + 25 * frame), 40});
    if (frame >= 6 && frame <= 11) return piece(140, 20, {40, u8(90 + 25 * (frame - 6)), 250});
    if (frame == 13) return piece(24, 24, {0, 200, 120});
    if (frame == 14) return piece(160, 28, {70, 70, 90});
    if (frame == 15) return piece(40, 8, {150, 90, 40});
    if (frame == 25) return piece(40, 8, {90, 150, 40});
  } else if (set == 1) {
    if (frame == 0) return piece(16, 24, {110, 40, 80});
    if (frame == 1) return piece(80, 24, {40, 110, 80});
    if (frame >= 2 && frame <= 7) return piece(300, 24, {u8(60 + 30 * (frame - 2)), 160, 200});
  }
  return camp_config_piece(set, frame);
}

CampPiece camp_font_piece(int font, int frame) {
  if (frame >= 11 && frame <= 20) return piece(12, 14, {u8(110 + 14 * (frame - 11)), 230, u8(40 + 20 * font)});
  return {};
}

std::string camp_clip() { return clip(); }

std::vector<std::pair<std::string, std::string>> test_camp_files() {
  PakBuilder camp;
  for (int r = 0; r < 14; ++r)
    camp.member("i_camp" + std::to_string(r) + ".spr",
                sprite_set(kResourceFrames, [r](int n) { return camp_resource_piece(r, n); }));
  // The root menu's clip: "camp/main_all/if_c_mai01.anm" in the file cache, where the engine's
  // default file system opens it, and the system page's menu picture "camp/status/i_camp_hum_blue.tmx" there too (its
  // background load reads the texture through that file system).
  camp.member("main_all/if_c_mai01.anm", clip()).member("status/i_camp_hum_blue.tmx", solid(16, 16, kCampSystemPicture));
  // The status page loads no archive of its own, the social-link page's is gone by the time its
  // clips play, and the Semblan page's background is the equipment page's clip (the menu animation
  // plays it for both): those clips are the camp archive's.
  for (const char* c : {"status/anm/if_c_sta01.anm", "status/anm/if_c_sta07.anm", "status/anm/if_c_sta09.anm",
                        "semblan/anm/if_c_sbn01.anm", "semblan/anm/if_c_sbn02.anm", "commu/anm/i_c_com01.anm",
                        "commu/anm/i_c_com02.anm", "EQUIP/anm/if_c_equ01.anm", "EQUIP/anm/if_c_equ02.anm"})
    camp.member(c, clip());
  camp.end_header();
  PakBuilder system;
  for (int s = 0; s < 2; ++s)
    system.member("i_camp_sys" + std::to_string(s) + ".spr",
                  sprite_set(s == 0 ? kCampConfigFramesA : kSystemFrames, [s](int n) { return camp_system_piece(s, n); }));
  system.member("system/anm/if_c_sys01.anm", clip()).end_header();
  std::vector<std::pair<std::string, std::string>> files = {
      {"CAMP/CAMP_ALL.PAK", camp.build()},
      {"CAMP/CAMP_SYS.PAK", system.build()}};
  const char* fonts[3] = {"CAMP/FONT/I_FONT01A.SPR", "CAMP/FONT/I_FONT02A.SPR", "CAMP/FONT/I_FONT02B.SPR"};
  for (int f = 0; f < 3; ++f)
    files.push_back({fonts[f], font_set(f)});
  return files;
}
