#include "test_game_disc_panels.h"

#include <cstdint>

#include "bmd_builder.h"
#include "pak_builder.h"
#include "test_game_disc_battle_texts.h"
#include "tex_set_builder.h"
#include "tmx_builder.h"

BattlePanelFrameSize battle_panel_frame_size(int set, int frame) {
  if (set == 0) {
    if (frame >= 0 && frame < 14) return {48, 16};  // a root command's label, at the root and in a list
    if (frame == 16) return {32, 32};                 // the hub disc
    if (frame >= 20 && frame < 27) {                  // the wheel's icons
      const int side = battle_panel_icon_side(frame - 20);
      return {side, side};
    }
    if (frame == 62) return {252, 16};  // the help bar: its middle, left and right pieces, edge to edge
    if (frame == 63) return {135, 16};
    if (frame == 64) return {128, 16};
  }
  if (set == 3 && frame >= 0 && frame < 10) return {kBattlePanelDigitW, kBattlePanelDigitH};
  if (set == 5) {
    if (frame == 0) return {64, 16};   // the hero's name label
    if (frame == 1) return {128, 56};  // the plate
    if (frame == 2 || frame == 3) return {kBattlePanelBarW, kBattlePanelBarH};
  }
  return {8, 8};
}

Rgb battle_panel_colour(int set, int frame) {
  if (set == 0) {
    // The labels in colours far apart; Attack's and Skill's (at the root and in a list) the test's.
    static const Rgb kLabels[14] = {
        {240, 200, 40}, {40, 200, 240}, {200, 80, 40},  {120, 40, 200}, {40, 160, 80}, {200, 40, 120}, {160, 160, 40},
        {250, 140, 20}, {20, 240, 140}, {140, 20, 250}, {80, 120, 40},  {40, 80, 120}, {120, 40, 80},  {100, 100, 100}};
    if (frame >= 0 && frame < 14) return kLabels[frame];
    if (frame == 16) return {250, 250, 250};
    if (frame >= 20 && frame < 27) return {255, 255, 255};
    if (frame == 62) return {60, 70, 200};
    if (frame == 63) return {200, 60, 60};
    if (frame == 64) return {60, 180, 60};
  }
  if (set == 3 && frame >= 0 && frame < 10) {
    // The digits, each its own colour, far from the command panel's.
    static const Rgb kDigits[10] = {{250, 30, 30},  {30, 250, 30}, {30, 30, 250}, {250, 250, 30}, {250, 30, 250},
                                    {30, 250, 250}, {130, 30, 30}, {30, 130, 30}, {30, 30, 130},  {130, 130, 30}};
    return kDigits[frame];
  }
  if (set == 5) switch (frame) {
      case 0: return {230, 230, 230};
      case 1: return {70, 50, 110};
      case 2: return {230, 60, 90};
      case 3: return {60, 120, 230};
      default: break;
    }
  // Red tells the frame (37 is prime to 200), green the set too: no two frames alike.
  return {uint8_t(40 + (frame * 37) % 200), uint8_t(40 + (frame * 91 + set * 29) % 200), uint8_t(40 + (frame * 53) % 200)};
}

Rgb battle_panel_help_bar_corner(int piece) {
  static const Rgb kCorners[3] = {{16, 24, 100}, {100, 24, 24}, {24, 90, 24}};
  return piece >= 0 && piece < 3 ? kCorners[piece] : Rgb{128, 128, 128};
}

namespace {

constexpr int kDigitAtlasW = 256, kDigitAtlasH = 16;

// Set 3: the party panel draws its six digits with frame 0's raster, so the ten digits share one
// raster, each a block of its own colour at 16 d on its top row; the other frames one raster each.
std::string digit_set() {
  std::string atlas(size_t(kDigitAtlasW) * kDigitAtlasH * 4, '\0');
  std::vector<std::string> images(1);
  std::vector<TexSetFrame> frames;
  for (int f = 0; f < kBattlePanelFrames; ++f) {
    const BattlePanelFrameSize s = battle_panel_frame_size(3, f);
    const Rgb c = battle_panel_colour(3, f);
    TexSetFrame fr;
    for (uint32_t& k : fr.colors) k = 0x80808080u;
    if (f < 10) {
      for (int y = 0; y < s.h; ++y)
        for (int x = 16 * f; x < 16 * f + s.w; ++x) {
          char* px = &atlas[(size_t(y) * kDigitAtlasW + size_t(x)) * 4];
          px[0] = char(c.r), px[1] = char(c.g), px[2] = char(c.b), px[3] = char(0x80);
        }
      fr.left = 16 * f, fr.right = 16 * f + s.w, fr.bottom = s.h;
    } else {
      fr.raster = uint32_t(images.size());
      fr.right = s.w, fr.bottom = s.h;
      images.push_back(solid(s.w, s.h, c));
    }
    frames.push_back(fr);
  }
  images[0] = TmxBuilder(0, uint16_t(kDigitAtlasW), uint16_t(kDigitAtlasH)).pixels(atlas).build();
  return tex_set_source(images, frames);
}

std::string panel_set(int set) {
  if (set == 3) return digit_set();
  std::vector<SolidFrame> frames;
  for (int f = 0; f < kBattlePanelFrames; ++f) {
    const BattlePanelFrameSize s = battle_panel_frame_size(set, f);
    SolidFrame fr{s.w, s.h, battle_panel_colour(set, f)};
    if (set == 0 && f >= 62 && f <= 64) {
      const Rgb c = battle_panel_help_bar_corner(f - 62);
      fr.corners = uint32_t(c.r) << 24 | uint32_t(c.g) << 16 | uint32_t(c.b) << 8 | 0x80u;
    }
    frames.push_back(fr);
  }
  return solid_frame_set(frames);
}

std::string empty_messages() { return bmdbuild::build(bmdbuild::Spec{}).bytes; }

}  // namespace

std::vector<std::pair<std::string, std::string>> battle_panel_files() {
  // Which set each of members 0 to 11 is (-1: a message file). Member 12 (an ally's own plate
  // set, and the tactics' support messages) is left out.
  static const int kSetOfMember[12] = {0, 3, 4, 5, 1, -1, -1, -1, 6, -1, 2, -1};
  PakBuilder p;
  for (int m = 0; m < 12; ++m) {
    if (kSetOfMember[m] >= 0) p.member("bp_tex" + std::to_string(m) + ".spr", panel_set(kSetOfMember[m]));
    else p.member("bp_msg" + std::to_string(m) + ".bmd", m == 9 ? battle_root_help_messages() : empty_messages());
  }
  PakBuilder init;
  init.member("bs_init0.tmx", solid(16, 16, {90, 90, 90}));
  init.member("bs_init1.tmx", solid(16, 16, {150, 150, 150}));
  init.member("bs_init2.spr", solid_frame_set({{16, 16, {220, 220, 220}}, {8, 8, {180, 180, 180}}}));
  return {{"SND_BENC/PANEL/BP_ALL.BIN", p.build()}, {"BATTLE/PANEL/BS_INIT.BIN", init.build()}};
}
