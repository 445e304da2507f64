#include "test_game_disc_panels.h"

#include <cstdint>

#include "bmd_builder.h"
#include "pak_builder.h"
#include "tex_set_builder.h"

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
  const int k = frame + 256 * (set != 0);
  return {uint8_t(40 + (k * 37) % 200), uint8_t(40 + (k * 91) % 200), uint8_t(40 + (k * 53) % 200)};
}

Rgb battle_panel_help_bar_corner(int piece) {
  static const Rgb kCorners[3] = {{16, 24, 100}, {100, 24, 24}, {24, 90, 24}};
  return piece >= 0 && piece < 3 ? kCorners[piece] : Rgb{128, 128, 128};
}

namespace {

std::string panel_set(int set) {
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
  PakBuilder p;
  // Member 12 (the hero's own party-panel set, and the tactics' support messages) is left out.
  for (int m = 0; m <= 11; ++m) {
    if (m == 0 || m == 8) p.member("bp_tex" + std::to_string(m) + ".spr", panel_set(m == 0 ? 0 : 6));
    else if ((m >= 5 && m <= 7) || m == 9 || m == 11) p.member("bp_msg" + std::to_string(m) + ".bmd", empty_messages());
    else p.member("bp_tex" + std::to_string(m) + ".spr", "");
  }
  PakBuilder init;
  init.member("bs_init0.tmx", solid(16, 16, {90, 90, 90}));
  init.member("bs_init1.tmx", solid(16, 16, {150, 150, 150}));
  init.member("bs_init2.spr", solid_frame_set({{16, 16, {220, 220, 220}}, {8, 8, {180, 180, 180}}}));
  return {{"SND_BENC/PANEL/BP_ALL.BIN", p.build()}, {"BATTLE/PANEL/BS_INIT.BIN", init.build()}};
}
