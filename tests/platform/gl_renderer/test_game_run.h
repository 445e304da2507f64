// The synthetic game's runs by the program, shared by the entries that play roads on the disc: the
// run's environment and its checks, the pictures a run captures and the texts found on them, the
// road's stages as input-script lines and the contact sheet of a road's frames.
#pragma once

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "exit_trace.h"
#include "png_read.h"
#include "png_write.h"
#include "run_logs.h"
#include "run_program.h"
#include "temp_dir.h"
#include "test_game_disc.h"
#include "test_game_disc_camp.h"
#include "test_game_disc_texts.h"

namespace test_game_run {

using ::testing::HasSubstr;

// A run on the disc from a clean home and card folder on the virtual clock, driven by `script`,
// frames captured into the folder. Its video settings are its own (never the GL fixture's): a
// 640 x 448 window showing the frame target of the console's size unscaled (fit stretch over a
// window of the frame's size), so that a capture of the frame is what the window shows; each
// shot also captures the window beside it ("<shot>.win.png"). The fast turbo draws only the
// frames a shot may need (llvmpipe's rasterising was nearly all of the run's time): each shot's
// own frame and the 12 before it when the script may reach it that soon; the deepest a picture on
// this road reaches back is 11 frames (the encounter fade over the battle's stage: with 9 or 10 a
// dozen pixels at its floor's edge are a level off; the battle's stage and its camera's crossfade
// are built on the frames before too), and every shot's pixels are those of a run that draws
// every frame (the play-through's PNGs are byte-identical with QZPC_TURBO 0 and 2) but the
// encounter's: its fade starts while the hero walks on undrawn frames, so it fades from the field
// as last drawn, some frames earlier.
inline std::vector<std::pair<std::string, std::string>> run_env(const TempDir& dir, const std::string& iso,
                                                                const std::string& script, const char* diag) {
  return {{"HOME", dir.path()},          {"XDG_DATA_HOME", dir.file("data")},
          {"QZPC_ISO", iso},             {"QZPC_SAVE_DIR", dir.file("save")},
          {"QZPC_VIRTUAL_CLOCK", "1"},   {"QZPC_TURBO", "2"},
          {"QZPC_TURBO_WINDOW", "12"},    {"QZPC_RESOLUTION", "native:1"},
          {"QZPC_WINDOW_W", "640"},      {"QZPC_WINDOW_H", "448"},
          {"QZPC_PRESENT", "blit"},      {"QZPC_PRESENT_FIT", "stretch"},
          {"QZPC_INPUT_SCRIPT", script}, {"QZPC_CAPTURE_PNG", dir.file("frame_%u.png")},
          {"QZPC_CAPTURE_WINDOW", "1"},  {"QZPC_DIAG", diag}};
}

// Where the runs draw: in a window on the X server of the test's display (the ctest entries run
// under xvfb-run when it is installed), or, without a display, through SDL's offscreen driver;
// said once on the test's output. The SDL video driver the program's display line names.
inline const char* game_video_driver() {
  const char* display = std::getenv("DISPLAY");
  const bool window = display && *display;
  static bool said = false;
  if (!said) {
    said = true;
    if (window)
      std::printf("[ WINDOW     ] the program runs in a window on X display %s\n", display);
    else
      std::printf("[ OFFSCREEN  ] no X display (xvfb-run, Debian package xvfb, is not installed): the program "
                  "draws through SDL's offscreen driver, not in a window\n");
  }
  return window ? "x11" : "offscreen";
}

// Runs the program on the disc (run_env) and checks how it showed its frames: the frame target
// shown at its own size over the whole 640 x 448 window, and every shot's window capture the
// same pixels as its frame capture, so that the pixel checks on the frames measure what the
// window showed. With a diagnostics run, its display line names the driver.
inline RunResult run_game(const TempDir& dir, const std::string& iso, const std::string& script, const char* diag,
                   const std::vector<std::string>& env_unset, int timeout_ms) {
  const char* driver = game_video_driver();
  RunResult r = run_program(VANTREL_EXE, {}, run_env(dir, iso, script, diag), env_unset, {"", timeout_ms});
  if (std::strcmp(diag, "0") != 0) {
    EXPECT_THAT(r.err, HasSubstr(std::string("qzdiag: display: SDL video driver ") + driver + ", window 640x448 px"));
  }
  EXPECT_THAT(r.err, HasSubstr("qzgl: window 640x448 pixels, 640x448 frame shown at 0,0 size 640x448\n"));
  const std::string mark = "qzgl: captured the window at frame ";
  int windows = 0;
  for (size_t at = r.err.find(mark); at != std::string::npos; at = r.err.find(mark, at + 1)) {
    const size_t to = r.err.find(") to ", at), end = r.err.find('\n', at);
    if (to == std::string::npos || end == std::string::npos || to > end) continue;
    const std::string window_png = r.err.substr(to + 5, end - to - 5);
    const std::string frame_png = window_png.substr(0, window_png.size() - std::strlen(".win.png"));
    SCOPED_TRACE(frame_png);
    uint32_t fw = 0, fh = 0, ww = 0, wh = 0;
    std::vector<uint8_t> frame, window;
    EXPECT_TRUE(read_rgba_png(frame_png, &fw, &fh, &frame));
    EXPECT_TRUE(read_rgba_png(window_png, &ww, &wh, &window));
    EXPECT_TRUE(fw == ww && fh == wh && frame == window) << fw << "x" << fh << " frame, " << ww << "x" << wh << " window";
    ++windows;
  }
  int frames = 0;
  for (size_t at = r.err.find("qzgl: captured frame "); at != std::string::npos; at = r.err.find("qzgl: captured frame ", at + 1))
    ++frames;
  EXPECT_EQ(windows, frames);
  EXPECT_GT(windows, 0) << r.err;
  return r;
}

inline RunResult make_disc(const std::string& path) { return run_program(MAKE_TEST_DISC_EXE, {path}, {}, {}, {"", 60000}); }

struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  Rgb at(int x, int y) const {
    const uint8_t* p = &rgba[(size_t(y) * width + size_t(x)) * 4];
    return {p[0], p[1], p[2]};
  }
};

inline bool same(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
// Whether every channel of `a` lies within `levels` of `b`'s.
inline bool within(Rgb a, Rgb b, int levels) {
  return std::abs(a.r - b.r) <= levels && std::abs(a.g - b.g) <= levels && std::abs(a.b - b.b) <= levels;
}
// A prelit colour as the console draws it: doubled on its scale, clamped at full.
inline Rgb prelit(Rgb c) {
  auto twice = [](uint8_t v) { return uint8_t(std::min(255, 2 * v)); };
  return {twice(c.r), twice(c.g), twice(c.b)};
}
// Whether c is `top` drawn at some alpha over `under`, within the rounding of each channel.
inline bool blend_of(Rgb c, Rgb top, Rgb under) {
  const int d[3] = {top.r - under.r, top.g - under.g, top.b - under.b};
  const int e[3] = {c.r - under.r, c.g - under.g, c.b - under.b};
  int k = 0;
  for (int i = 1; i < 3; ++i)
    if (std::abs(d[i]) > std::abs(d[k])) k = i;
  if (d[k] == 0) return same(c, under);
  const double t = double(e[k]) / d[k];
  if (t < -0.02 || t > 1.02) return false;
  for (int i = 0; i < 3; ++i)
    if (std::abs(e[i] - t * d[i]) > 2.5) return false;
  return true;
}
inline std::string text(Rgb c) {
  return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// The pixels inside a rectangle (its two-pixel edge left out, where filtering and the edge rule
// may differ) that are not `want`.
inline int differing(const Picture& p, int x, int y, int w, int h, Rgb want, Rgb* first) {
  int n = 0;
  for (int yy = y + 2; yy < y + h - 2; ++yy)
    for (int xx = x + 2; xx < x + w - 2; ++xx)
      if (!same(p.at(xx, yy), want)) {
        if (n++ == 0) *first = p.at(xx, yy);
      }
  return n;
}

// The player's road on the synthetic disc, stage by stage, each stage waited for by what the
// program itself shows (its task tree, the game's own console lines, the title's states) and
// captured once it is reached. The road goes as far as the disc and the program go now.
struct Stage {
  const char* name;  // the capture's name, shot_<name>.png
  const char* steps; // the script's lines up to the capture
};
inline constexpr Stage kStages[] = {
    // The boot memory-card check runs first, and makes the card's folder.
    {"card_check", "wait task=BootupCheckMemcard timeout=600\n"
                   "wait notask=BootupCheckMemcard timeout=900\n"},
    // The first logo, once faded in.
    {"logo_0", "wait title=1 stable=40 timeout=3000\n"},
    // Start on the title screen until the story list is up, the main story, and the main list
    // with its cursor on Load once its items and header have faded in.
    // The opening movie, played to its end without a press (any press skips it).
    {"movie", "wait task=H_SfdPlay timeout=900\n"
              "wait log=MOVIE timeout=120\n"
              "sleep 30\n"},
    {"title_menu", "wait notask=H_SfdPlay timeout=600\n"
                   "spam start every=30 until title=17 timeout=3000\n"
                   "wait title=17 title_ready stable=3 timeout=900\n"
                   "press cross\n"
                   "wait title=9 title_ready title_cursor=0 stable=40 timeout=900\n"},
    // New Game: the calendar starts, its first morning opens the day (whose everyday script has
    // set its flag, kEverydayScriptFlag 3102, by the time the second pass runs) and fires the
    // morning's scheduled event, the social-link script that opens the name entry; once its
    // keyboard has come in, the capture.
    {"name_entry", "spam down every=12 hold=2 until title=9 title_cursor=1 timeout=600\n"
                   "wait title=9 title_ready title_cursor=1 stable=3 timeout=300\n"
                   "press cross\n"
                   "wait task=CalenderDraw timeout=900\n"
                   "wait log=!!!!!!!asa timeout=1800\n"
                   "wait log=EXEC timeout=600\n"
                   "wait task=M_Name_KeyProc timeout=600\n"
                   "assert flag=3102\n"
                   // Its keyboard in: the task's phase word (4) at its input phase (2), and then
                   // its labels' fade-in track (680) done (its flags, 820: active and done).
                   "wait tw=M_Name_KeyProc:4:2 timeout=600\n"
                   "wait tw=M_Name_KeyProc:820:3 timeout=60\n"},
    // A name typed: eight glyphs of the first key fill the family name, two more the given name.
    {"name_typed", "press cross\nsleep 6\npress cross\nsleep 6\npress cross\nsleep 6\npress cross\nsleep 6\n"
                   "press cross\nsleep 6\npress cross\nsleep 6\npress cross\nsleep 6\npress cross\nsleep 30\n"
                   "press cross\nsleep 6\npress cross\nsleep 6\n"
                   "sleep 10\n"},
    // Start asks whether the name is right: the question from the executable's message file,
    // shown whole in its window.
    {"name_confirm", "press start\n"
                     "wait msg_ready timeout=300\n"
                     "sleep 20\n"},
    // Cross turns the question's page and its two choices come up, the cursor on the first.
    {"name_choice", "press cross\n"
                    "wait choice_ready timeout=300\n"
                    "sleep 20\n"},
    // Cross says yes, and the name entry closes.
    {"name_done", "press cross\n"
                  "wait notask=M_NameEntry timeout=600\n"},
    // The forenoon's scheduled event: the field root reads the event scene's files and plays it
    // in the event viewer ("(ZikkiPlayMode)EventViewer", its name cut to 23 characters) to its end.
    {"event", "wait task=(ZikkiPlayMode)EventVie timeout=1200\n"
              "sleep 30\n"},
    // Its message key stops the scene and shows the event's message; cross closes it, the scene
    // goes on, and its camera key moves the event camera, which shows the town field.
    {"event_message", "wait msg_ready timeout=300\n"
                      "sleep 10\n"},
    {"event_camera", "press cross\n"
                     "wait msg_closed timeout=300\n"},
    {"after_event", "wait notask=(ZikkiPlayMode)EventVie timeout=600\n"
                    "wait log=!!!!!!!houkago timeout=1200\n"},
    // After school the calendar's routine takes the hero to the town field 6/3 (the classroom's
    // floor), where the field root sets the party up and hands the pad to the player.
    // Its hit file made the hit area before the NPC (resource 0x3401, kFieldNpcHitId), and its
    // placement file the NPC, who stands to the hero's left.
    {"field", "wait field=f6_3 timeout=1800\n"
              "wait control timeout=1800\n"
              "wait hit=3401 timeout=60\n"
              "sleep 30\n"},
    // A walk: up on the pad takes the hero away from the camera, across the floor.
    {"walk", "hold up 40\n"
             "sleep 10\n"},
    // Back, and left on the pad to the NPC: the hero walks into the hit area before the NPC.
    {"to_npc", "hold down 50\n"
               "hold left 14\n"
               "sleep 10\n"},
    // Facing the NPC, cross talks to it: its talk-group entry opens the field's message file at
    // the NPC's message.
    {"npc_talk", "hold up 2\n"
                 "press cross\n"
                 "wait msg timeout=120\n"
                 "wait msg_ready timeout=120\n"
                 "sleep 30\n"},
    // Cross closes the NPC's message; the pad is the player's again.
    {"npc_closed", "press cross\n"
                   "wait msg_closed timeout=120\n"
                   "wait control timeout=120\n"
                   "sleep 20\n"},
    // And the hero walks on: down on the pad, toward the camera.
    {"npc_walk_on", "hold down 20\n"
                    "sleep 10\n"},
    // ---- The battle stretch ----
    // The NPC's message closed (cross), right on the pad takes the hero into the hit area on the
    // other side, whose event table entry starts the field script's battle procedure: the
    // encounter fade covers the field and the battle sequence starts the battle task.
    {"encounter", "spam cross every=10 until msg_closed timeout=300\n"
                  "wait control timeout=300\n"
                  "hold right 40\n"
                  "wait task=battle timeout=600\n"},
    // The battle: its stage loads, the units come in, the encounter fade's flash ends, and the
    // turn order gives the hero the command menu; the enemy (unit 1) stands at full HP.
    {"battle", "wait battle=command timeout=1200\n"
               "wait notask=battle_encount_fade timeout=300\n"
               "assert efoe1\n"
               "assert !efhp1<30\n"
               "sleep 16\n"
               "assert !herohp<60\n"
               "assert herohp<61\n"
               "assert !herosp<40\n"
               "assert herosp<41\n"},
    // Attack, the menu's first command: cross chooses it, cross again takes the target the
    // selector offers (the enemy), the hero's attack takes kAttackDamage of the enemy's HP, and
    // the menu comes back for the hero's next turn.
    {"attack", "press cross\n"
               "wait battle=target timeout=300\n"
               "press cross\n"
               "wait efhp1<30 timeout=600\n"
               "assert !efhp1<20\n"
               "assert efhp1<21\n"
               "wait battle=command timeout=900\n"
               "sleep 16\n"
               "assert !herohp<60\n"
               "assert herohp<61\n"
               "assert !herosp<40\n"
               "assert herosp<41\n"},
    // ---- The Semblan skill ----
    // Down on the command wheel and cross open the skill menu: its one row the hero's Semblan's
    // skill, usable (its SP cost payable).
    {"skill_menu", "press down\n"
                   "wait wheel=1 timeout=60\n"
                   "sleep 6\n"
                   "press cross\n"
                   "wait bstate=1 timeout=300\n"
                   "wait skill=10 skillok timeout=60\n"
                   "sleep 20\n"
                   "assert !herohp<60\n"
                   "assert herohp<61\n"
                   "assert !herosp<40\n"
                   "assert herosp<41\n"},
    // Cross chooses the skill, cross the target: the Semblan comes out behind the hero, and the
    // skill's camera frames it from beside the hero with the enemy beyond.
    {"skill_semblan", "press cross\n"
                      "wait battle=target timeout=300\n"
                      "press cross\n"
                      // The battle camera's state (BtlWork 0x7CE3EC, its camera at 20, the state
                      // at 208) at the skill's execution (21), the Semblan out.
                      "wait word=0x7CE3EC>228:21 timeout=300\n"},
    // The skill takes its damage of the enemy's HP (20 to 5) and its cost of the hero's SP (40 to
    // 32), and the menu comes back; up on the wheel takes its cursor back to Attack.
    {"skill", "wait efhp1<20 timeout=600\n"
              "assert !efhp1<5\n"
              "assert efhp1<6\n"
              "assert herosp<33\n"
              "assert !herosp<32\n"
              "wait battle=command timeout=900\n"
              "press up\n"
              "wait wheel=0 timeout=60\n"
              "sleep 6\n"},
    // ---- The victory stretch ----
    // One more attack: the enemy's HP falls to 0, and the enemy is down for good.
    {"victory", "press cross\n"
                "wait battle=target timeout=300\n"
                "press cross\n"
                "wait !efoe1 timeout=600\n"
                "assert battle\n"
                "sleep 60\n"},
    // The result screens: their task counts the experience, gives it to the hero (a new game's
    // hero had none: the data store's hero record holds it at byte 68) and shows its panels; once
    // they have come in, the result waits for the player's confirmation (its state 7).
    {"result", "wait result=7 timeout=900\n"
               "assert word=0x836268:15\n"
               "assert !have=4001\n"},
    // Cross ends them: the panels go out, and the battle ends its task.
    {"result_end", "spam cross every=20 until notask=battle timeout=600\n"
                   "assert have=4001:2\n"
                   "assert !have=4001:3\n"},
    // ---- The return stretch ----
    // The battle over, the battle procedure's script goes on: its hero-death watch finds no battle
    // and the hero alive, and its field change takes the game back to the town field 6/3, the hero
    // at the start marker just outside the battle's hit area, where he walked into it; the pad is
    // his again.
    {"back_in_field", "wait nobattle timeout=60\n"
                      "wait field=f6_3 timeout=1800\n"
                      "wait control timeout=1800\n"
                      "assert nobattle\n"
                      "sleep 30\n"},
};

// The script lines of the stage named `name` of kStages.
inline std::string stage_steps(const char* name) {
  for (const Stage& s : kStages)
    if (std::strcmp(s.name, name) == 0) return s.steps;
  ADD_FAILURE() << "no stage " << name;
  return "";
}

// The stages from the start to the town field under the player's control (a New Game, the script's
// own presses steering it).
inline std::string steps_to_town_field() {
  std::string s;
  for (const char* name : {"card_check", "logo_0", "movie", "title_menu", "name_entry", "name_typed", "name_confirm",
                           "name_choice", "name_done", "event", "event_message", "event_camera", "after_event", "field"})
    s += stage_steps(name);
  return s;
}

// Where the town field's camera shows a point: seen from the eye along the line to the aim, the
// vertical view angle over the screen's 448 rows, a 4:3 view on the 640 columns (its pixels 15/14
// as wide as high), the world's x axis to the left.
inline void field_screen(const float p[3], float* x, float* y) {
  float at[3], d[3];
  for (int k = 0; k < 3; ++k) at[k] = kFieldCameraAim[k] - kFieldCameraEye[k], d[k] = p[k] - kFieldCameraEye[k];
  const float n = std::sqrt(at[0] * at[0] + at[1] * at[1] + at[2] * at[2]);
  for (float& v : at) v /= n;
  const float up[3] = {0, at[2], -at[1]};
  const float focal = 224 / std::tan(kFieldCameraFov / 2 * 3.14159265f / 180);
  const float depth = d[0] * at[0] + d[1] * at[1] + d[2] * at[2];
  const float height = d[0] * up[0] + d[1] * up[1] + d[2] * up[2];
  *x = 320 - focal * (640.0f / 448) / (4.0f / 3) * d[0] / depth;
  *y = 224 - focal * height / depth;
}

// A pixel of the town field's floor: its prelit colour doubled on the console's scale (green
// clamped at full), within a few levels. Drawn again after the battle (and after a load) it is the
// floor of the first visit, as bright and as far: the picture does not depend on which of the
// battle's frames were drawn.
inline bool floor_colour(Rgb c) { return within(c, prelit(kFieldFloorColour), 4); }

// The screen box of the NPC's box: the extremes of its eight corners.
inline void npc_screen_box(float* left, float* right, float* top, float* bottom) {
  *left = 640, *right = 0, *top = 448, *bottom = 0;
  for (int i = 0; i < 8; ++i) {
    float corner[3];
    for (int k = 0; k < 3; ++k) corner[k] = kFieldNpcPosition[k] + ((i >> k) & 1 ? kNpcBoxHigh[k] : kNpcBoxLow[k]);
    float x, y;
    field_screen(corner, &x, &y);
    *left = std::min(*left, x), *right = std::max(*right, x), *top = std::min(*top, y), *bottom = std::max(*bottom, y);
  }
}

// The screen box of a square area on the floor (its centre and side): the extremes of its four
// corners.
inline void area_screen_box(const float centre[3], float side, float* left, float* right, float* top, float* bottom) {
  *left = 640, *right = 0, *top = 448, *bottom = 0;
  for (int i = 0; i < 4; ++i) {
    const float corner[3] = {centre[0] + ((i & 1) ? 0.5f : -0.5f) * side, 0, centre[2] + ((i & 2) ? 0.5f : -0.5f) * side};
    float x, y;
    field_screen(corner, &x, &y);
    *left = std::min(*left, x), *right = std::max(*right, x), *top = std::min(*top, y), *bottom = std::max(*bottom, y);
  }
}

// ---- The texts on a frame ----

// A glyph of the disc's font found on a frame: the left end and the top of its bar, and the
// index its blocks give.
struct FoundGlyph {
  int x, y, index;
};
inline bool is_text(Rgb c) { return c.r > 200 && c.g > 200 && c.b > 200; }

// Every glyph inside the rectangle: a bar is a run of text pixels 24 to 30 wide with none above
// its left end; block k of its glyph is read at the block's centre, from the bar's corner. `is_text`
// tells a text pixel (a text drawn in a colour of its own takes a test of its own).
inline std::vector<FoundGlyph> glyphs_in(const Picture& p, int x0, int y0, int x1, int y1,
                                         bool (*is_text)(Rgb) = test_game_run::is_text) {
  std::vector<FoundGlyph> found;
  for (int y = std::max(y0, 1); y < std::min(y1, 448 - 32); ++y)
    for (int x = std::max(x0, 1); x < x1;) {
      if (!is_text(p.at(x, y)) || is_text(p.at(x - 1, y))) {
        ++x;
        continue;
      }
      int end = x;
      while (end < 640 && is_text(p.at(end, y))) ++end;
      if (end - x >= 24 && end - x <= 30 && !is_text(p.at(x, y - 1)) && !is_text(p.at(x + 3, y - 1))) {
        int index = 0;
        for (int k = 0; k < kGlyphBits; ++k) {
          const GlyphRect b = glyph_block(k);
          const int cx = x + b.x - kGlyphBar.x + b.w / 2, cy = y + b.y - kGlyphBar.y + b.h / 2;
          if (is_text(p.at(cx, cy))) index |= 1 << k;
        }
        found.push_back({x, y, index});
      }
      x = end;
    }
  return found;
}

// The character of a glyph index: ASCII, and DEL for any other glyph (no text holds it).
inline char glyph_char(int index) { return index > 0 && index < 96 ? char(index + 32) : '\x7F'; }

// The text of the glyphs on one row (bars within 2 pixels of its top), left to right, from
// the first glyph at or right of x0: each cell `pitch` on from the last, a missing cell a space.
inline std::string row_text(const std::vector<FoundGlyph>& glyphs, int top, int pitch, int* first_x = nullptr) {
  std::vector<FoundGlyph> row;
  for (const FoundGlyph& g : glyphs)
    if (std::abs(g.y - top) <= 2) row.push_back(g);
  std::sort(row.begin(), row.end(), [](const FoundGlyph& a, const FoundGlyph& b) { return a.x < b.x; });
  std::string t;
  for (size_t i = 0; i < row.size(); ++i) {
    if (i > 0) {
      const int cells = int(std::lround(double(row[i].x - row[i - 1].x) / pitch));
      t.append(size_t(std::max(0, cells - 1)), ' ');
    }
    t += glyph_char(row[i].index);
  }
  if (first_x) *first_x = row.empty() ? -1 : row[0].x;
  return t;
}

// The rows of text inside a rectangle, top to bottom, each with the top of its bars.
inline std::vector<std::pair<int, std::string>> text_rows(const Picture& p, int x0, int y0, int x1, int y1, int pitch,
                                                          bool (*is_text)(Rgb) = test_game_run::is_text) {
  const std::vector<FoundGlyph> glyphs = glyphs_in(p, x0, y0, x1, y1, is_text);
  std::set<int> tops;
  for (const FoundGlyph& g : glyphs) {
    bool near = false;
    for (int t : tops) near = near || std::abs(t - g.y) <= 2;
    if (!near) tops.insert(g.y);
  }
  std::vector<std::pair<int, std::string>> rows;
  for (int t : tops) rows.push_back({t, row_text(glyphs, t, pitch)});
  return rows;
}

// A number in the number font (camp font set `font`'s digits: an 8 x 8 block of the digit's
// colour, the places 15 pixels apart) read back from its `places` places starting at (x, y), the
// highest place first: a place shows its digit where its whole block is that digit's colour
// (scaled by `level` / 255, the quads' colour), '?' where the block is neither a digit nor blank.
inline std::string number_font_text(const Picture& p, int x, int y, int places, int font, int level = 255) {
  std::string got;
  for (int k = 0; k < places; ++k) {
    const int px = x + 15 * k;
    const Rgb c = p.at(px + 4, y + 4);
    int digit = -1;
    for (int d = 0; d < 10 && digit < 0; ++d) {
      const Rgb f = camp_font_piece(font, 11 + d).colour;
      const Rgb want{uint8_t(f.r * level / 255), uint8_t(f.g * level / 255), uint8_t(f.b * level / 255)};
      Rgb first{};
      if (same(c, want)) digit = differing(p, px - 2, y - 2, 12, 12, want, &first) == 0 ? d : 10;
    }
    if (digit >= 0) got += digit < 10 ? char('0' + digit) : '?';
  }
  return got;
}

// The pixels of the dialogue window's colour inside a rectangle.
inline int window_pixels(const Picture& p, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += same(p.at(x, y), kMesWindowColour);
  return n;
}

// A contact sheet: the frames at half size, three to a row, in the stages' order.
inline void write_contact_sheet(const std::string& path, const std::vector<Picture>& frames) {
  constexpr uint32_t kW = 320, kH = 224, kColumns = 3;
  const uint32_t rows = uint32_t(frames.size() + kColumns - 1) / kColumns;
  std::vector<uint8_t> sheet(size_t(kW) * kColumns * kH * rows * 4, 0);
  for (size_t i = 3; i < sheet.size(); i += 4) sheet[i] = 255;
  for (size_t n = 0; n < frames.size(); ++n) {
    const Picture& f = frames[n];
    if (f.width != 640 || f.height != 448) continue;
    const uint32_t x0 = uint32_t(n % kColumns) * kW, y0 = uint32_t(n / kColumns) * kH;
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x) {
        const uint8_t* p = &f.rgba[(size_t(2 * y) * f.width + 2 * x) * 4];
        uint8_t* q = &sheet[(size_t(y0 + y) * kW * kColumns + x0 + x) * 4];
        std::copy(p, p + 3, q);
        q[3] = 255;
      }
  }
  EXPECT_TRUE(write_rgba_png(path, sheet.data(), kW * kColumns, kH * rows));
}

// The frames of the road's runs, by stage name, in the road's order (the contact sheet's).
struct RoadFrames {
  std::vector<Picture> pictures;
  std::vector<std::string> names;
  // The copies beside the contact sheet are named with this prefix and the stage's name.
  std::string png_prefix = "test_game_playthrough_";
  // The shot `file` ("shot_<file>.png") of the run in `d`, as the road's stage `name`. Every frame
  // at the console's size (the checks measure it; in a window the captures read the frame
  // target); a copy beside the contact sheet.
  void add(const TempDir& d, const std::string& file, const std::string& name) {
    Picture p;
    if (!read_rgba_png(d.file("shot_" + file + ".png"), &p.width, &p.height, &p.rgba)) p = Picture{};
    EXPECT_TRUE(p.width == 640 && p.height == 448) << name << ": " << p.width << "x" << p.height;
    write_rgba_png(png_prefix + name + ".png", p.rgba.data(), p.width, p.height);
    pictures.push_back(std::move(p));
    names.push_back(name);
  }
  // A stage's frame by its name: null when the stage was not reached or its capture is missing.
  const Picture* shot(const std::string& name) const {
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return pictures[i].width == 640 ? &pictures[i] : nullptr;
    ADD_FAILURE() << "no stage " << name;
    return nullptr;
  }
};

// The opening once more after the game went back to it: its first logo, its movie, Start on the
// title screen and the main story, to the main list with its cursor on its first item.
#define TEST_GAME_OPENING_AGAIN                                \
  "wait title=1 stable=40 timeout=3000\n"                      \
  "wait task=H_SfdPlay timeout=900\n"                          \
  "wait log=MOVIE timeout=120\n"                               \
  "wait notask=H_SfdPlay timeout=600\n"                        \
  "spam start every=30 until title=17 timeout=3000\n"          \
  "wait title=17 title_ready stable=3 timeout=900\n"           \
  "press cross\n"                                              \
  "wait title=9 title_ready title_cursor=0 stable=40 timeout=900\n"

// The save point's stages, after the road's return to the field: the hero walks up from the start
// marker beside the battle's hit area into the save point's hit area (resource 0x3403) and cross
// runs the field script's save procedure, which opens the memory-card screen in save mode. The
// stages start from the field with the pad the player's (no message open).
inline constexpr Stage kSaveStages[] = {
    // The field made the save point's hit area; in it the field shows its prompt (the area wants
    // cross).
    {"save_point", "wait hit=3403 timeout=10\n"
                   "hold up until prompt timeout=300\n"
                   "sleep 10\n"},
    {"save_screen", "press cross\n"
                    "wait task=mcProc timeout=120\n"
                    "sleep 90\n"},
    // Cross on the first slot: the slot check and the save written; its message on the screen's
    // panel.
    {"save_message", "press cross\n"
                     "wait log=MEMCARD_SAVE timeout=600\n"
                     "sleep 30\n"},
    // The message acknowledged with cross: the screen fades out and the save point's script ends.
    {"saved", "spam cross every=20 until notask=mcProc timeout=600\n"
              "sleep 30\n"},
    // Back in the field, triangle opens the pause menu; down takes its cursor to the second root
    // entry, five more to the last, the system page, and cross opens it (the way back to the title
    // is its last row, the quit question).
    {"pause_menu", "wait control timeout=300\n"
                   "press triangle\n"
                   "wait task=H_CampDraw timeout=120\n"
                   "sleep 60\n"},
    {"pause_cursor", "press down\nsleep 8\n"},
    {"system_page", "press down\nsleep 8\npress down\nsleep 8\npress down\nsleep 8\n"
                    "press down\nsleep 8\npress down\nsleep 8\n"
                    "press cross\n"
                    "wait task=H_CampSystemMenuDraw timeout=300\n"
                    "sleep 60\n"},
    // Up takes the system page's cursor to its last row, and cross asks the quit question in the
    // pause menu's message window, its choices below it, the cursor on No, the default; up takes
    // it to Yes.
    {"quit_question", "press up\nsleep 8\n"
                      "press cross\n"
                      "wait choice_ready choice_cursor=1 timeout=300\n"
                      "sleep 20\n"},
    {"quit_yes", "press up\n"
                 "wait choice_ready choice_cursor=0 timeout=60\n"
                 "sleep 10\n"},
    // Yes: the menu fades out, the calendar and the field stop and the game root starts the
    // opening again: the logos, the movie and the title screen's main list.
    {"title_again", "press cross\n"
                    "wait notask=H_CampSystemMenuDraw timeout=600\n" TEST_GAME_OPENING_AGAIN},
};

// A fresh run on a card that holds the save: the title menu as the play-through reaches it, then
// Load (the cursor's first item): the memory-card screen in load mode lists the card's slots;
// cross on the first asks whether to load it, cross says yes, and cross acknowledges the load.
// The calendar then re-enters the saved field, where the pad is the player's again.
inline constexpr Stage kLoadStages[] = {
    {"load_screen", "press cross\n"
                    "wait task=mcProc timeout=300\n"
                    "sleep 90\n"},
    {"load_message", "press cross\n"
                     "wait log=MEMCARD_LOAD timeout=300\n"
                     "sleep 20\n"},
    {"loaded", "spam cross every=20 until notask=mcProc timeout=900\n"},
    {"load_field", "wait field=f6_3 timeout=1800\n"
                   "wait control timeout=1800\n"
                   "sleep 30\n"},
};

inline void expect_clean_run_checks(const RunResult& r);
inline void expect_clean_run(const RunResult& r, const char* log) {
  if (std::FILE* f = std::fopen(log, "wb")) {
    std::fwrite(r.err.data(), 1, r.err.size(), f), std::fwrite(r.out.data(), 1, r.out.size(), f), std::fclose(f);
  }
  expect_clean_run_checks(r);
}
// The same with the run's log kept under its run's name (`name`, the seed and the process).
inline std::string expect_clean_run(const RunResult& r, RunLogs& logs, const std::string& name) {
  const std::string where = logs.write(name, r.err + r.out);
  expect_clean_run_checks(r);
  return where;
}
inline void expect_clean_run_checks(const RunResult& r) {
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("[input_script] exit 0 at flip=")) << r.err;
  for (const char* bad : {"qzpc: TRAP", "qzpc: stopped", "CRASH", "TIMEOUT", "no body yet"})
    EXPECT_THAT(r.out + r.err, ::testing::Not(HasSubstr(bad))) << bad;
  EXPECT_THAT(r.err, ::testing::EndsWith("qzdiag: clean exit\n"));
  // Each exit handler's start and end, the log's closing handler last.
  EXPECT_EQ(exit_trace_fault(r.err, {"contextAtExit", "stop_drivers_at_exit", "report_traps", "shutdown_at_exit"}), "");
  // A degenerate camera is said once, not once a frame: no such line twice.
  std::set<std::string> degenerate;
  const std::string mark = "qzgl_camera: degenerate camera";
  for (size_t at = r.err.find(mark); at != std::string::npos; at = r.err.find(mark, at + 1)) {
    const std::string line = r.err.substr(at, r.err.find('\n', at) - at);
    EXPECT_TRUE(degenerate.insert(line).second) << "said again: " << line;
  }
}

// The frames of the load that run 1 makes after its return to the title are named after the load
// stages with this prefix.
inline constexpr const char* kReturnPrefix = "return_";

// The script of the stages up to (and with) `last` of kStages, then `more`, then (their frames
// named with `prefix`) `then`.
inline std::string script_through(const char* last, const Stage* more, size_t count, const Stage* then = nullptr,
                           size_t then_count = 0, const char* prefix = "") {
  std::string s;
  for (const Stage& st : kStages) {
    s += std::string(st.steps) + "shot " + st.name + "\nsleep 4\n";
    if (std::strcmp(st.name, last) == 0) break;
  }
  for (size_t i = 0; i < count; ++i) s += std::string(more[i].steps) + "shot " + more[i].name + "\nsleep 4\n";
  for (size_t i = 0; i < then_count; ++i)
    s += std::string(then[i].steps) + "shot " + prefix + then[i].name + "\nsleep 4\n";
  return s + "exit 0\n";
}

}  // namespace test_game_run
