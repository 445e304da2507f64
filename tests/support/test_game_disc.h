// The project's synthetic game disc: the synthetic executable with the data the opening's road
// reads, the boot's files, and the opening's archives with real members, pictures drawn here:
//
//   "oped/op_logo.bin"   the two maker logos: a block of one colour on a field of another
//   "sfd/opening.sfd"    the opening movie (MPEG-2 video, ADX audio)
//   "camp/comu/comu_dat.pak" the social-link table and script: the first morning's name entry
//   "camp/i_nameent01.spr" the name entry's sprite set
//   "oped/op_title.bin"  member 0 the title texture set (one plain block per frame, in colours
//                        of its own), members 1 to 14 title rasters 0 to 13
//   "field/pack/f006_003.pac" the town field's camera, NPC placement, hit, pack, NPC message and
//                        NPC script files; "field/pack/f006_003.fpc" its world
//   "model/field/fc_01_00.RMD", "model/npc/n00100.RMD" the hero's and the NPC's box models
//
// The title menu's background is title raster 1 in kTitleBackdrop; its other layers add or blend
// nothing (black additive rasters, a transparent blend raster). Every texture-set frame is a
// block of its own colour, so a pixel test can tell each menu item, its state and the headers
// apart. The same bytes on every run.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
  uint8_t r, g, b;
};

// A 32-bit TMX image of one colour, alpha 0x80 (opaque on the console's scale) or 0.
std::string solid(int w, int h, Rgb c, uint8_t alpha = 0x80);
// A texture-set source of one raster per frame, each frame the top-left corner of its raster, all
// of the frame's colour.
struct SolidFrame {
  int w, h;
  Rgb colour;
  uint32_t corners = 0x80808080u;  // the frame's corner colours, 0xRRGGBBAA on the 0..128 scale
};
std::string solid_frame_set(const std::vector<SolidFrame>& frames);

// The texture-set frames: their count, the size of frame n and its colour.
constexpr int kTitleFrameCount = 40;
struct TitleFrameSize {
  int w, h;
};
TitleFrameSize title_frame_size(int frame);
Rgb title_frame_colour(int frame);
// Title raster n (0 to 13): its colour (raster 2 is transparent, rasters 0, 4 and 5 black), and
// the side of each (square) raster in pixels.
Rgb title_raster_colour(int raster);
constexpr int kTitleRasterSize = 16;
constexpr Rgb kTitleBackdrop = {0, 0, 96};

// Logo n (0 or 1): its field and its block; the block covers the middle half of the picture.
Rgb logo_field_colour(int logo);
Rgb logo_block_colour(int logo);

// The opening movie: MPEG-2 pictures of the test pattern with an ADX tone, in one program stream
// that movie rows 35 and 1 name.
constexpr const char* kOpeningMovieName = "SFD\\OPENING.SFD";
constexpr int kOpeningMovieWidth = 640, kOpeningMovieHeight = 448, kOpeningMoviePictures = 45;
std::string test_opening_movie();

// The social-link archive: a table whose scheduled event of the first morning runs the social-link
// script's procedure 0, which opens the name entry and waits for it; the row's fired flag.
constexpr int kFirstMorningFiredFlag = 3100;
// The forenoon after it fires the first event scene.
constexpr int kFirstEvent = 10, kFirstEventFiredFlag = 3101, kFirstEventFrames = 160;
std::string test_social_link_archive();
// The everyday script "field/script/everyday.bf" (the default file of the everyday script task,
// run on each morning's first pass): procedure 0 sets kEverydayScriptFlag.
constexpr int kEverydayScriptFlag = 3102;
std::string test_everyday_script();

// The name entry: the executable's keyboard (glyph n of row r is name_entry_glyph(r, n), two bytes
// high first), the blank glyph, and the sprite set "camp/i_nameent01.spr" whose background is one
// colour and whose key tiles another; the banner (frames 0 and 1) a pair of plates that meet,
// drawn side by side from x 4 and x 321 (at y 197 once the reveal has run); the grid cursor (frame
// 15, also the idle pulse) a ring of kNameEntryCursorSide pixels, kNameEntryCursorLine thick,
// round the key it is drawn for (12 pixels up and left of the key's corner), open inside; the
// confirmation question's backdrop (frame 172, drawn at (0, 102)) a plate under the two names.
constexpr const char kNameEntryBlank[3] = "\x81\x40";
constexpr Rgb kNameEntryBackground = {40, 60, 90}, kNameEntryTile = {200, 120, 40};
constexpr int kNameEntryTileWidth = 120, kNameEntryTileHeight = 20;
constexpr Rgb kNameEntryBanner = {90, 110, 170}, kNameEntryCursor = {240, 210, 80};
constexpr int kNameEntryBannerX[2] = {4, 321}, kNameEntryBannerY = 197, kNameEntryBannerHeight = 20;
constexpr int kNameEntryBannerWidth[2] = {kNameEntryBannerX[1] - kNameEntryBannerX[0], 315};
constexpr int kNameEntryCursorSide = 32, kNameEntryCursorLine = 2;
constexpr Rgb kNameEntryQuestionBackdrop = {20, 30, 50};
constexpr int kNameEntryQuestionBackdropY = 102, kNameEntryQuestionBackdropHeight = 88;
uint16_t name_entry_glyph(int row, int column);
std::string test_name_entry_sprites();

// The town field 6/3: its world "field/pack/f006_003.rws" (in the field's .fpc archive), a floor
// square of one colour at height 0, and the hero's model "model/field/fc_01_00.RMD" (in the
// battle archive), a box of another.
constexpr float kFieldFloorHalf = 2000;
constexpr int kFieldFloorCells = 16;
constexpr Rgb kFieldFloorColour = {60, 150, 70}, kHeroColour = {230, 90, 160};
constexpr float kHeroBoxLow[3] = {-25, 0, -25}, kHeroBoxHigh[3] = {25, 170, 25};
// The world chunk's type, and the boxes' geometry format: positions and prelit colours.
constexpr uint32_t kWorldChunk = 11, kBoxGeometryFormat = 0x02 | 0x08;
// Its camera file "field/pack/f006_003.CMR" (in the .pac archive): a held camera at the eye,
// looking at the aim, its view angle in degrees.
constexpr float kFieldCameraEye[3] = {0, 500, -1000}, kFieldCameraAim[3] = {0, 80, 0};
constexpr float kFieldCameraFov = 45;
constexpr uint16_t kFieldCameraType = 1;
std::string test_field_camera();
// The field's NPC: placement file "field/pack/f006_003_000.FBN" (one placeholder NPC record for
// resource index kFieldNpcIndex, standing at kFieldNpcPosition), the pack file
// "field/pack/n006_003.bin" (one pack record from April 1 on, no flag, talk group 0, whose one
// entry gives the NPC its model kFieldNpcModel, "model/npc/n00100.RMD", a box of kNpcColour, and
// its message kFieldNpcMessageNumber), the NPC's message and script files
// "field/pack/nm006_003.bmd" and "field/pack/ns006_003.bf".
constexpr uint16_t kFieldNpcIndex = 1;
constexpr int32_t kFieldNpcMessageNumber = 0;
constexpr uint16_t kFieldNpcModel = 100;
constexpr Rgb kNpcColour = {240, 210, 30};
constexpr float kFieldNpcPosition[3] = {320, 0, 60};
constexpr float kNpcBoxLow[3] = {-30, 0, -30}, kNpcBoxHigh[3] = {30, 160, 30};
constexpr const char* kFieldNpcMessage = "Welcome to town.";
std::string test_field_npc_placement();
std::string test_field_pack();
std::string test_npc_model();
std::string test_npc_message();
std::string test_npc_script();
// The field's hit file "field/pack/f006_003.HBN": the hit area (resource type 13, index 1, its id
// kFieldNpcHitId) before the NPC, kFieldNpcHitSize on each side, its value kFieldNpcHitValue; then the
// battle stretch's areas (test_game_disc_battle.h).
constexpr uint16_t kFieldNpcHitId = 13 << 10 | 1;
constexpr float kFieldNpcHitCentre[3] = {400, 0, 0}, kFieldNpcHitSize = 300;
constexpr uint16_t kFieldNpcHitValue = 1;
std::string test_field_hits();
std::string test_field_world();
// A world of one sector: a floor of squares of one colour, kFieldFloorHalf on each side.
// `collision`: the world sector's collision extension (none by default).
std::string test_floor_world(Rgb colour, const std::vector<uint8_t>& collision = {});
// The hero's model: the box, and as entry 4 of its animation table (the field swing's) a motion of
// kHeroSwingFrames frames, past the field enemy table's swing end frame.
constexpr int kHeroSwingFrames = 24;
std::string test_hero_model();
// An animation of the engine's keyframe scheme (id 1) with no keyframes, `frames` frames long: a
// box model has no skeleton to pose, but its slot's clock runs through it.
std::vector<uint8_t> test_still_motion(int frames);
// A model of one box from lo to hi in one prelit colour.
// The box's geometry chunk (eight prelit vertices of colour c, twelve triangles).
std::vector<uint8_t> test_box_geometry(const float lo[3], const float hi[3], Rgb c);
std::string test_box_model(const float lo[3], const float hi[3], Rgb c);

std::string test_logo_archive();
std::string test_title_archive();
// The whole disc image.
std::string test_game_disc();
// The same with more files on its data volume (paths as the disc spells them, "SOUND/V450001.AFS").
std::string test_game_disc_with(const std::vector<std::pair<std::string, std::string>>& more_data_files);
