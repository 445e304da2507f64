// The synthetic game's texts: the disc's font "font/font0.fnt", the message window's sprite set
// "facility/i_mes_win01.spr", and the executable's text data (the game palettes, the style
// slots' glyph sizes, the message tag handlers' and the panel kinds' words, the name entry's
// confirmation question).
//
// Every glyph of the font shows its own index as a code a test can read back from a frame: a
// bar over the top of the glyph's cell and below it nine blocks, three rows of three, block k
// (row k / 3, column k % 3) filled when bit k of the index is set. The space (index 503) and
// index 0 (the character code 0x20) are blank, and so is the full-width space's (64). Glyphs are
// drawn 32 pixels square, one texel a pixel. As a real font's, a glyph's ink keeps clear of its
// cell's edges (3 texels at the sides, 2 above and below), so that glyphs drawn closer than their
// cells' width (a message's pitch of 30, the name entry's 28) stay apart on the screen.
//
// The message window (the dialogue's eight pieces) closes into one rectangle of
// kMesWindowColour; the page marker is a small block of kMesMarkerColour, the choice cursor's two
// marks (frames 18 and 19, either side of the chosen row) blocks of kMesChoiceCursorColour.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "test_game_disc.h"

class GameExecutable;

constexpr int kTextGlyphCount = 504;  // up to the space, 503
constexpr int kTextGlyphSize = 32;    // pixels, every style slot
// The glyph index of an ASCII character (the space's is 503).
constexpr int text_glyph_index(char c) { return c == ' ' ? 503 : int(uint8_t(c)) - 32; }
// The index of a two-byte character code.
constexpr int text_glyph_index_wide(uint16_t code) { return int((((code >> 1) + 0x3FC0) & 0x7F80) | (code & 0x7F)); }
// The full-width space's glyph (the name entry's blank), blank too.
constexpr int kTextBlankWide = text_glyph_index_wide(0x8140);
// Where glyph pixels lie in the glyph's 32 x 32 cell: the bar, and block k.
struct GlyphRect {
  int x, y, w, h;
};
constexpr GlyphRect kGlyphBar = {3, 2, 26, 3};
constexpr GlyphRect glyph_block(int k) { return {3 + 10 * (k % 3), 8 + 8 * (k / 3), 6, 6}; }
constexpr int kGlyphBits = 9;

// The game palettes' colour for the glyphs' pixels (palette 0, index 15), the rest clear.
constexpr Rgb kTextColour = {255, 255, 255};

// The dialogue window: its rectangle on the screen and colour.
constexpr int kMesWindowLeft = 20, kMesWindowTop = 320, kMesWindowRight = 630, kMesWindowBottom = 428;
constexpr Rgb kMesWindowColour = {30, 50, 140}, kMesMarkerColour = {250, 120, 20};
constexpr Rgb kMesChoiceCursorColour = {240, 40, 120};
constexpr int kMesChoiceCursorSize = 12;
// Where a dialogue window's page text starts (x and y of the first row's cells), and the pitch
// of a message's glyph cells: the glyph size less a sixteenth of it.
constexpr int kMesTextX = 54, kMesTextY = 355;
constexpr int kTextPitch = kTextGlyphSize - kTextGlyphSize / 16;

// The name entry's confirmation question, message 1 of the message file in the executable's
// data, and its choices, record 0.
constexpr const char* kNameConfirmQuestion = "Is this name right?";
constexpr const char* kNameConfirmYes = "Yes";
constexpr const char* kNameConfirmNo = "No";

// A message page that waits for the player at its end (the end-of-message tag, command 4).
inline std::string message_page(const std::string& text) { return text + "\xF1\x04"; }

// Event scene 10: its message file (file 1) holds the greeting; file 2 holds the cut and
// two keys: at kFirstEventMessageFrame a message key (message 0, stopping the scene until the
// player closes it), at kFirstEventCameraFrame a control-camera key that moves the event camera
// to kFirstEventCameraTo over kFirstEventCameraFrames frames.
// The message greets the hero by the family name the name entry stored (the tag that inserts it,
// command 0x0A, between the two parts).
constexpr const char* kFirstEventGreeting = "Hello, ";
constexpr const char* kFirstEventGreetingEnd = ".";
constexpr const char* kInsertHeroFamilyName = "\xF1\x0A";
constexpr int kFirstEventMessageFrame = 100, kFirstEventCameraFrame = 110, kFirstEventCameraFrames = 10;
constexpr float kFirstEventCameraTo[3] = {0, 400, -700}, kFirstEventCameraTurn[2] = {30, 10};
constexpr float kFirstEventCameraFov = 40;
// The event plays on the town field, which the event camera shows.
constexpr int kFirstEventField[2] = {6, 3};
// The scene's look axis (the executable's vector at kSceneOffsetReferenceWord, +z as the
// battle's cameras look) and its three turning axes (x, y, z, 16 bytes apart from
// kSceneOffsetAxesWord): the control camera starts 900 units back along the look axis from the
// origin, turned 45 degrees down, and so looks down at the middle of the town's floor.
constexpr uint32_t kSceneOffsetReferenceWord = 0x6A2ED8, kSceneOffsetAxesWord = 0x6A2EE8;
void plant_first_event_camera(GameExecutable& exe);
// Scene file `number` (1 to 3) of event 10, its cut `frames` long.
std::string test_first_event_scene(int number, int frames);

std::string test_game_font();
std::string test_message_window_sprites();
std::string test_name_confirm_messages();

// The texts' part of the disc and the executable: the data planted in `exe` and the files added.
void add_test_game_texts(GameExecutable& exe, std::vector<std::pair<std::string, std::string>>& files);
