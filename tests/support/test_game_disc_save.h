// The synthetic disc's save and load: a save point in the town field 6/3 (a hit area whose event
// table entry runs the field script's save procedure: the story save point's two commands open the
// memory-card screen in save mode and wait for it), and the files that screen opens.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "field_table_builder.h"
#include "test_game_disc.h"

class ScriptBuilder;

// The save point's hit area (resource type 13, index 3) on the floor beyond the hero (up on the
// pad from where the field starts him), its side, and its event table entry (button: cross must be
// pressed), which runs procedure kSavePointProcedure of the field script "field/pack/f006.bf"
// (after the battle's).
constexpr uint16_t kSavePointHitId = 13 << 10 | 3;
constexpr float kSavePointCentre[3] = {0, 0, 600}, kSavePointSize = 300;
constexpr int16_t kSavePointProcedure = 1;
// The hit area's 32-byte record for the field's hit file.
std::string test_save_point_hit_area();
// The save point's entry of the town field's event table and its procedure of the field script.
field_test::EventEntrySpec save_point_event_entry();
void add_save_point_procedure(ScriptBuilder& s);
// The disc files of the memory-card screen (and the pause menu's, test_camp_files(), with the
// system page's two message files): "facility/mc.pak", whose member "i_mc01.spr"
// (kSaveScreenSprites) is the facility sprite pack's one sprite set, and the card's icon "camp/icon.bin".
// The icon file is an archive: its member "icon.ico" ("camp/icon.ico" as the program finds it, an
// archive's members lying in its folder) is the icon the card service writes into the save's
// folder (bytes of our own, test_save_icon()).
constexpr const char* kSaveScreenSprites = "facility/i_mc01.spr";
constexpr const char* kSaveIconMember = "icon.ico";
std::string test_save_icon();
std::vector<std::pair<std::string, std::string>> test_save_screen_files();
// The facility sprite pack the screen draws with (its descriptor in the executable's data): one
// sprite set and kSaveScreenEntries entries, as many as the screen and its slot rows draw (0 to
// 59), entry n starting a run of kSaveScreenEntryFrames frames of its own (a row picks one by its
// slot, weekday, digit or selection; the scroll arrows their lit mark by frame 2). Each piece is a
// plate of one colour where the screen shows it: entry 20, the screen's backdrop, fills the screen
// in kSaveScreenBackdrop; entry 18, of the layer under the list, is the list's panel
// (kSaveScreenListPanel); the heading (entry 13 on a save screen, 10 on a load screen) stands
// above the panel; the scroll arrows right of the list, up (entry 6) beside its first row and down
// (entry 8) beside its last, each with its lit mark (frame 2 of entries 7 and 9) at its middle; the
// mode banner (entry 3 on a save screen, 4 on a load screen), which the screen turns a quarter to
// the left at (0, 250), stands up along the screen's left edge with its mark (entries 0 and 1) on
// it, and the card icon (entries 5 and 2, turned the same way, of one colour) rests below it. The
// row plates, entry 24 for a row and 26 for the row under the cursor, fill kSaveScreenRowSize at
// the row's corner in kSaveScreenRow and kSaveScreenRowLit. Every other frame (entries 11, 14, 16,
// 17 and 19 among them) is empty and draws nothing.
constexpr int kSaveScreenEntries = 60;
constexpr int kSaveScreenEntryFrames = 16;
// The first frame of entry n.
constexpr int save_screen_entry_frame(int n) { return kSaveScreenEntryFrames * n; }
struct ScreenRect {
  int x, y, w, h;
};
constexpr Rgb kSaveScreenBackdrop = {50, 30, 110};
constexpr Rgb kSaveScreenListPanel = {84, 70, 150};
constexpr Rgb kSaveScreenRow = {36, 92, 140};
constexpr Rgb kSaveScreenRowLit = {72, 160, 212};
constexpr ScreenRect kSaveScreenListPanelRect = {60, 30, 520, 384};
constexpr int kSaveScreenRowSize[2] = {490, 80};
constexpr Rgb kSaveScreenHeadingSave = {200, 90, 60}, kSaveScreenHeadingLoad = {60, 170, 110};
constexpr ScreenRect kSaveScreenHeadingRect = {60, 6, 160, 18};
constexpr Rgb kSaveScreenArrow = {150, 140, 40}, kSaveScreenArrowLit = {250, 230, 60};
constexpr ScreenRect kSaveScreenUpArrowRect = {588, 41, 16, 16}, kSaveScreenDownArrowRect = {588, 375, 16, 16};
constexpr ScreenRect kSaveScreenUpArrowLitRect = {592, 45, 8, 8}, kSaveScreenDownArrowLitRect = {592, 379, 8, 8};
constexpr Rgb kSaveScreenBannerSave = {170, 60, 90}, kSaveScreenBannerLoad = {40, 120, 170};
constexpr Rgb kSaveScreenBannerMark = {230, 180, 90};
constexpr ScreenRect kSaveScreenBannerRect = {8, 50, 40, 200}, kSaveScreenBannerMarkRect = {16, 60, 24, 24};
// The card icon at rest; its animation drops it (as far as 200 pixels, fading) and brings it back
// from 150 pixels above, fading in.
constexpr Rgb kSaveScreenCardIcon = {90, 200, 80};
constexpr ScreenRect kSaveScreenCardIconRect = {12, 300, 32, 32};
// The slot list as the screen places it: its first row's corner, 4 visible rows 90 apart.
constexpr int kSaveScreenListX = 75, kSaveScreenListY = 41, kSaveScreenRowPitch = 90, kSaveScreenVisibleRows = 4;
// The screen's messages (the table the memory-card flow shows by index, with their kinds) and the
// slot list's place names: the town field 6/3 is kSaveScreenTownName.
constexpr const char* kSaveScreenTownName = "Town";
// The messages after a save and after a load; no message is more than kCardMessageMaxGlyphs
// glyphs long, so that each fits the screen's message panel (540 pixels wide at the console's
// size) in the disc's font, whose glyphs are 30 pixels apart.
constexpr const char* kSaveScreenSavedText = "Saved.";
constexpr const char* kSaveScreenLoadedText = "Loaded.";
constexpr const char* kSaveScreenLoadQuestion = "Load this save?";
// The top of the screen's message panel (the screen's heading lies above it).
constexpr int kSaveScreenPanelTop = 60;
constexpr int kCardMessageMaxGlyphs = 16;
// The pause menu's message file, which the executable's data holds where the pause menu's sprite
// set-up opens it as the current message window: record 0 the yes/no choice, record 7 the system
// page's question whether to return to the title screen (one row of the window).
constexpr const char* kCampQuitQuestion = "Back to the title?";
class GameExecutable;
void plant_save_screen(GameExecutable& exe);
