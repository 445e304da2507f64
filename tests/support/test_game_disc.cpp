#include "test_game_disc.h"
#include "test_game_disc_battle.h"
#include "test_game_disc_battle_texts.h"
#include "test_game_disc_encounter.h"
#include "test_game_disc_defeat.h"
#include "test_game_disc_return.h"
#include "test_game_disc_save.h"
#include "test_game_disc_fade.h"
#include "test_game_disc_pause.h"
#include "test_game_disc_second_story.h"
#include "test_game_disc_shuffle.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Calendar/clnd_day.h"
#include "Calendar/comu_table.h"
#include "bmd_builder.h"
#include "chunk_builder.h"
#include "clump_builder.h"
#include "comu_table_builder.h"
#include "geometry_builder.h"
#include "Calendar/w_name_entry.h"
#include "game_executable.h"
#include "script_builder.h"
#include "movie_builder.h"
#include "pak_builder.h"
#include "pm_scene_builder.h"
#include "rmd_builder.h"
#include "spr_builder.h"
#include "test_game_disc_texts.h"
#include "tex_set_builder.h"
#include "tmx_builder.h"
#include "world_builder.h"

namespace {

// The keyboard's glyph rows, in a string block of the image.
constexpr uint32_t kNameEntryGlyphBlock = 0x6A3A00;
constexpr int kNameEntryFrames = 173;

// The script commands that open the name entry and wait for it.
constexpr int16_t kStartNameEntry = 447, kWaitNameEntry = 448;
// FADE_IN (its one argument the frames, 0 for the default).
constexpr int16_t kFadeIn = 13;
// The script command that sets the event flag of its one argument.
constexpr int16_t kSetFlag = 8;
// The main camera's aspect, a float of the executable's data: the renderer's start-up makes the
// camera's view window 0.5 high and 0.5 x this wide in the device's (full-screen) video mode. The
// console's picture is 4:3 (the field's own narrow view aspect); at 0 the camera was 0 wide until
// the field first set its view angle, and the town field's first draws on the real clock came
// before that and were lost.
constexpr uint32_t kMainCameraAspectWord = 0x7CAD1C;
constexpr float kMainCameraAspect = 4.0f / 3.0f;

// A 32-bit TMX image: a field with a block over its middle half.
std::string field_with_block(int w, int h, Rgb field, Rgb block) {
  std::string px;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool in = x >= w / 4 && x < w - w / 4 && y >= h / 4 && y < h - h / 4;
      const Rgb c = in ? block : field;
      px += {char(c.r), char(c.g), char(c.b), char(0x80)};
    }
  return TmxBuilder(0, uint16_t(w), uint16_t(h)).pixels(px).build();
}

// Colour c as a prelit word (red in the low byte), opaque.
uint32_t prelit_word(Rgb c) { return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16 | 0xFFu << 24; }

std::string text_of(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// A box from lo to hi: eight vertices of one prelit colour, twelve triangles of the one material.
GeometryChunk box_geometry(const float lo[3], const float hi[3], Rgb c) {
  using T = GeometryChunk::Triangle;
  const std::vector<T> tris = {{0, 2, 1, 0}, {1, 2, 3, 0}, {4, 5, 6, 0}, {5, 7, 6, 0}, {0, 1, 4, 0}, {1, 5, 4, 0},
                               {2, 6, 3, 0}, {3, 6, 7, 0}, {0, 4, 2, 0}, {2, 4, 6, 0}, {1, 3, 5, 0}, {3, 7, 5, 0}};
  GeometryChunk g = GeometryChunk::sound(8, tris, kBoxGeometryFormat, 1);
  g.prelit.clear();
  for (int i = 0; i < 8; ++i) g.prelit.insert(g.prelit.end(), {c.r, c.g, c.b, 255});
  GeometryChunk::Target& t = g.targets[0];
  t.positions.clear();
  for (int i = 0; i < 8; ++i)
    t.positions.insert(t.positions.end(), {(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]});
  float r2 = 0;
  for (int k = 0; k < 3; ++k) {
    t.sphere[k] = (lo[k] + hi[k]) / 2;
    r2 += (hi[k] - lo[k]) * (hi[k] - lo[k]) / 4;
  }
  t.sphere[3] = std::sqrt(r2);
  return g;
}

}  // namespace

std::vector<uint8_t> test_box_geometry(const float lo[3], const float hi[3], Rgb c) {
  return box_geometry(lo, hi, c).build();
}

// A model: one clump of one frame and one atomic, the box its geometry.
std::string test_box_model(const float lo[3], const float hi[3], Rgb c) {
  clump::Clump k;
  clump::Geometry g;
  g.chunk = test_box_geometry(lo, hi, c);
  k.geometries = {g};
  k.atomics = {clump::Atomic{}};
  return text_of(rmd::Builder().clump(k).build());
}

std::string solid(int w, int h, Rgb c, uint8_t alpha) {
  std::string px;
  px.reserve(size_t(w) * size_t(h) * 4);
  for (int i = 0; i < w * h; ++i) px += {char(c.r), char(c.g), char(c.b), char(alpha)};
  return TmxBuilder(0, uint16_t(w), uint16_t(h)).pixels(px).build();
}

std::vector<uint8_t> test_still_motion(int frames) {
  std::vector<uint8_t> motion(20, 0);
  const uint32_t head[4] = {0x100, 1, 0, 0};
  const float duration = float(frames) / 30.0f;
  std::memcpy(motion.data(), head, sizeof head);
  std::memcpy(motion.data() + 16, &duration, 4);
  return motion;
}

// The hero's box with an animation table whose entry 4 is the field swing's motion: on a dungeon
// field Cross swings, and the swing ends at its weapon record's end frame, which a model without
// the motion never reaches (the hero stood mid-swing for good). Entries 0 to 3 stay empty: the
// battle's animations (the executable's animation map is all 0) find no entry, as before.
std::string test_hero_model() {
  clump::Clump k;
  clump::Geometry g;
  g.chunk = test_box_geometry(kHeroBoxLow, kHeroBoxHigh, kHeroColour);
  k.geometries = {g};
  k.atomics = {clump::Atomic{}};
  return text_of(rmd::Builder().clump(k).next_entry(4).raw(0x1B, test_still_motion(kHeroSwingFrames)).build());
}
std::string test_npc_model() { return test_box_model(kNpcBoxLow, kNpcBoxHigh, kNpcColour); }

namespace {
void put32(std::string& f, size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); }
void put16(std::string& f, size_t at, uint16_t v) { std::memcpy(&f[at], &v, 2); }
void putf(std::string& f, size_t at, float v) { std::memcpy(&f[at], &v, 4); }
}  // namespace

// The placement file: a 24-byte header (magic, version, NPC count and record size, position count
// and record size) and one 112-byte NPC record: a placeholder (model type 4, number 0xFFFF) for
// resource index 1 (type 3), whose model the pack's talk group gives; its collision and ring
// radius, and its matrix (identity, the position row at 80).
std::string test_field_npc_placement() {
  std::string f(24 + 112, '\0');
  put32(f, 0, 0x12345678), put32(f, 4, 0x10001), put32(f, 8, 1), put32(f, 12, 112), put32(f, 16, 0), put32(f, 20, 96);
  const size_t r = 24;
  put16(f, r + 4, 4), put16(f, r + 6, 0xFFFF), put16(f, r + 8, uint16_t(3 << 10 | kFieldNpcIndex));
  putf(f, r + 12, 40), putf(f, r + 100, 40);
  for (int k = 0; k < 3; ++k) putf(f, r + 32 + 20 * size_t(k), 1.0f);
  put32(f, r + 44, 3);  // the matrix is orthonormal
  for (int k = 0; k < 3; ++k) putf(f, r + 80 + 4 * size_t(k), kFieldNpcPosition[k]);
  return f;
}

// The pack file: its record count in a 32-byte header, then one 32-byte record (the start of its
// date range, month, day and slot; the flag that enables it, -1 for none; and its placement
// words, the talk group at 12: group 0), then the talk groups' 32-byte entries: the NPC's
// (resource index, model type and number, animation, message, script procedure -1 for none,
// flag -1 for none, scale 0 for none) and the group's end (index 0xFFFF).
std::string test_field_pack() {
  std::string f(32 + 32 + 2 * 32, '\0');
  put32(f, 0, 1);
  size_t r = 32;
  put16(f, r, 4), put16(f, r + 2, 1), put16(f, r + 4, 0);
  put32(f, r + 8, 0xFFFFFFFFu), put32(f, r + 12, 0);
  r += 32;
  put16(f, r, kFieldNpcIndex), put16(f, r + 2, 5), put16(f, r + 4, kFieldNpcModel), put16(f, r + 6, 0);
  put32(f, r + 8, uint32_t(kFieldNpcMessageNumber)), put32(f, r + 12, 0xFFFFFFFFu), put32(f, r + 16, 0xFFFFFFFFu);
  r += 32;
  put16(f, r, 0xFFFF);
  return f;
}

// The hit file: a 72-byte header of the newest version (the version at 4, the record counts of the
// eight kinds at 8 to 64, 8 bytes apart; hit areas first), then the 32-byte hit areas (index,
// value, attribute, centre, width, depth and angle), then the 20-byte start markers of type 14
// (index, position, yaw).
std::string test_field_hits() {
  TestHitArea npc{};
  npc.index = kFieldNpcHitId & 0x3FF, npc.value = kFieldNpcHitValue;
  std::memcpy(npc.centre, kFieldNpcHitCentre, sizeof npc.centre);
  npc.width = npc.depth = kFieldNpcHitSize;
  std::vector<TestHitArea> areas = {npc};
  for (const TestHitArea& a : battle_field_hit_areas()) areas.push_back(a);
  areas.push_back(fade_exit_hit_area());
  TestHitArea save{};
  save.index = kSavePointHitId & 0x3FF, save.value = 1;
  std::memcpy(save.centre, kSavePointCentre, sizeof save.centre);
  save.width = save.depth = kSavePointSize;
  areas.push_back(save);
  for (const TestHitArea& a : shuffle_hit_areas()) areas.push_back(a);
  for (const TestHitArea& a : encounter_gate_hit_areas()) areas.push_back(a);
  for (const TestHitArea& a : defeat_hit_areas()) areas.push_back(a);
  const std::vector<TestFieldPiece> markers = battle_return_markers();
  std::string f(72 + 32 * areas.size() + 20 * markers.size(), '\0');
  put32(f, 4, 0x10003), put32(f, 8, uint32_t(areas.size())), put32(f, 16, uint32_t(markers.size()));
  for (size_t n = 0; n < areas.size(); ++n) {
    const size_t r = 72 + 32 * n;
    put16(f, r, areas[n].index), put16(f, r + 2, areas[n].value);
    for (int k = 0; k < 3; ++k) putf(f, r + 8 + 4 * size_t(k), areas[n].centre[k]);
    putf(f, r + 20, areas[n].width), putf(f, r + 24, areas[n].depth);
  }
  for (size_t n = 0; n < markers.size(); ++n) {
    const size_t r = 72 + 32 * areas.size() + 20 * n;
    put16(f, r, markers[n].index);
    for (int k = 0; k < 3; ++k) putf(f, r + 4 + 4 * size_t(k), markers[n].position[k]);
    putf(f, r + 16, markers[n].value);
  }
  return f;
}

std::string test_npc_message() {
  bmdbuild::Spec spec;
  bmdbuild::Record rec;
  rec.texts = {message_page(kFieldNpcMessage)};
  spec.records = {rec};
  return bmdbuild::build(spec).bytes;
}

// The NPC script: one procedure that ends.
std::string test_npc_script() {
  ScriptBuilder script;
  script.proc("npc_001").end();
  const std::vector<uint8_t> bf = script.build();
  return std::string(bf.begin(), bf.end());
}

// The town field's world: one world sector, a floor of kFieldFloorColour in a grid of squares
// (the console's renderer drops triangles that reach behind the camera, so the floor under the
// camera is made of small ones).
std::string test_field_world() { return test_floor_world(kFieldFloorColour); }

std::string test_floor_world(Rgb colour, const std::vector<uint8_t>& collision) {
  const float h = kFieldFloorHalf, step = 2 * h / kFieldFloorCells;
  worldbuild::Sector floor;
  for (int z = 0; z <= kFieldFloorCells; ++z)
    for (int x = 0; x <= kFieldFloorCells; ++x) floor.vertices.insert(floor.vertices.end(), {-h + step * float(x), 0, -h + step * float(z)});
  const int row = kFieldFloorCells + 1;
  for (int z = 0; z < kFieldFloorCells; ++z)
    for (int x = 0; x < kFieldFloorCells; ++x) {
      const uint16_t a = uint16_t(z * row + x), b = uint16_t(a + 1), c = uint16_t(a + row), d = uint16_t(c + 1);
      floor.tris.push_back({a, c, b, 0});
      floor.tris.push_back({b, c, d, 0});
    }
  floor.prelit = {prelit_word(colour)};
  floor.extension = collision;
  floor.bounds = {-h, -1, -h, h, 1, h};
  worldbuild::WorldShape w;
  w.root = floor;
  w.format = worldbuild::kPrelit | 0x02 | worldbuild::kOverlap;
  w.bounds = {h, 1, h, -h, -1, -h};
  ChunkBuilder list;
  plain_material_list(list, 1);
  w.materialList = list.build();
  ChunkBuilder file;
  file.chunk(kWorldChunk, worldbuild::world_body(w));
  return text_of(file.build());
}

// The field's camera file: 104 bytes, the view angle at 8, the camera frame's matrix at 16 (right,
// up, at, position rows of 16 bytes), the camera type at 80, the offset, radius and height after it.
std::string test_field_camera() {
  std::string f(104, '\0');
  auto put = [&f](size_t at, float v) { std::memcpy(&f[at], &v, 4); };
  put(8, kFieldCameraFov);
  const float* eye = kFieldCameraEye;
  const float* aim = kFieldCameraAim;
  float at[3] = {aim[0] - eye[0], aim[1] - eye[1], aim[2] - eye[2]};
  const float n = std::sqrt(at[0] * at[0] + at[1] * at[1] + at[2] * at[2]);
  for (float& v : at) v /= n;
  // Looking down the z axis from above: right is x, up the rest of the y axis.
  const float up[3] = {0, at[2], -at[1]}, right[3] = {1, 0, 0};
  for (int k = 0; k < 3; ++k) {
    put(16 + 4 * size_t(k), right[k]);
    put(32 + 4 * size_t(k), up[k]);
    put(48 + 4 * size_t(k), at[k]);
    put(64 + 4 * size_t(k), eye[k]);
  }
  const uint32_t orthonormal = 3;
  std::memcpy(&f[28], &orthonormal, 4);
  const uint16_t type = kFieldCameraType;
  std::memcpy(&f[80], &type, 2);
  return f;
}

TitleFrameSize title_frame_size(int frame) {
  if (frame <= 8 || (frame >= 25 && frame <= 31)) return {160, 20};  // the list items
  if (frame == 34 || frame == 35) return {160, 24};                   // the story headers
  return {32, 32};
}

Rgb title_frame_colour(int frame) {
  switch (frame) {
    case 0: return {220, 40, 40};    // Load, selected
    case 6: return {110, 20, 20};    // Load, unselected
    case 2: return {40, 200, 40};    // New game
    case 7: return {20, 100, 20};
    case 4: return {60, 90, 230};    // Configuration
    case 8: return {30, 45, 115};
    case 25: return {230, 210, 40};  // Story list
    case 27: return {115, 105, 20};
    case 28: return {200, 40, 200};  // main story
    case 29: return {100, 20, 100};
    case 30: return {40, 200, 200};  // epilogue
    case 31: return {20, 100, 100};
    case 34: return {240, 140, 20};  // story headers
    case 35: return {120, 70, 10};
    case 1: case 3: case 5: case 26: return {255, 255, 255};  // flashes
    default:
      return {uint8_t(60 + (frame * 53) % 160), uint8_t(60 + (frame * 97) % 160), uint8_t(60 + (frame * 31) % 160)};
  }
}

Rgb title_raster_colour(int raster) {
  if (raster == 1) return kTitleBackdrop;
  if (raster == 0 || raster == 2 || raster == 4 || raster == 5) return {0, 0, 0};
  return {uint8_t(40 + 20 * raster), uint8_t(200 - 12 * raster), uint8_t(30 + 15 * raster)};
}

uint16_t name_entry_glyph(int row, int column) {
  // Full-width capitals A to T on the first row, then further full-width letters and digits.
  return uint16_t(0x8260 + (row * kNameEntryColumns + column) % 26 + (row >= 3 ? 0x21 : 0));
}

Rgb logo_field_colour(int logo) { return logo == 0 ? Rgb{250, 250, 250} : Rgb{30, 30, 30}; }
Rgb logo_block_colour(int logo) { return logo == 0 ? Rgb{200, 30, 30} : Rgb{30, 160, 220}; }

std::string test_logo_archive() {
  PakBuilder p;
  // The logo quad shows texels (0, 0) to (0.625, 0.875) of its raster: 40 x 28 of 64 x 32.
  for (int n = 0; n < 2; ++n)
    p.member("op_logo_" + std::to_string(n) + ".tmx", field_with_block(64, 32, logo_field_colour(n), logo_block_colour(n)));
  return p.end_header().build();
}

std::string solid_frame_set(const std::vector<SolidFrame>& frames) {
  std::vector<std::string> images;
  std::vector<TexSetFrame> records;
  // The console's rasters are a power of two on each side: the frame is the top-left corner of
  // its raster, which is all of the frame's colour.
  auto pow2 = [](int n) {
    int p = 1;
    while (p < n) p *= 2;
    return p;
  };
  for (const SolidFrame& f : frames) {
    TexSetFrame fr;
    fr.raster = uint32_t(images.size());
    fr.right = f.w, fr.bottom = f.h;
    for (uint32_t& c : fr.colors) c = f.corners;
    images.push_back(solid(pow2(f.w), pow2(f.h), f.colour));
    records.push_back(fr);
  }
  return tex_set_source(images, records);
}

std::string test_title_archive() {
  // One raster per frame, of the frame's colour.
  std::vector<SolidFrame> frames;
  for (int f = 0; f < kTitleFrameCount; ++f) {
    const TitleFrameSize s = title_frame_size(f);
    frames.push_back({s.w, s.h, title_frame_colour(f)});
  }
  PakBuilder p;
  p.member("op_title_set.spr", solid_frame_set(frames));
  for (int r = 0; r < 14; ++r) {
    const Rgb c = title_raster_colour(r);
    p.member("op_title_" + std::to_string(r) + ".tmx", solid(kTitleRasterSize, kTitleRasterSize, c, r == 2 ? 0 : 0x80));
  }
  return p.end_header().build();
}

std::string test_opening_movie() {
  movie_test::MovieSpec m;
  m.width = kOpeningMovieWidth;
  m.height = kOpeningMovieHeight;
  m.pictures = kOpeningMoviePictures;
  m.audio_channels = 1;
  m.audio_seconds = kOpeningMoviePictures / 30.0;
  m.tone_hz = 440;
  return movie_test::movie_bytes(m);
}

void plant_name_entry(GameExecutable& exe) {
  // The blank glyph (a full-width space), the keyboard's six rows of twenty glyphs (full-width
  // letters and digits, in a string block of their own) and its layout: every key shows label
  // frame 32 + its number.
  std::memcpy(exe.at(kNameEntryBlankGlyph), kNameEntryBlank, 3);
  for (uint32_t r = 0; r < uint32_t(kNameEntryRows); ++r) {
    const uint32_t row = kNameEntryGlyphBlock + 64 * r;
    for (uint32_t c = 0; c < uint32_t(kNameEntryColumns); ++c) {
      const uint16_t glyph = name_entry_glyph(int(r), int(c));
      const uint8_t bytes[2] = {uint8_t(glyph >> 8), uint8_t(glyph)};
      std::memcpy(exe.at(row + 2 * c), bytes, 2);
      const int16_t label = int16_t(r * kNameEntryColumns + c);
      std::memcpy(exe.at(kNameEntryLayout + 2 * (r * kNameEntryColumns + c)), &label, 2);
    }
    exe.word(kNameEntryGlyphRows + 4 * r, row);
  }
}

// The name entry's sprite set: the background, the key tiles, the banner, the grid cursor, the
// question's backdrop and every other frame a small block, each in a colour of its own texture.
std::string test_name_entry_sprites() {
  // The cursor's ring: opaque along its edges, clear inside.
  std::string ring;
  for (int y = 0; y < kNameEntryCursorSide; ++y)
    for (int x = 0; x < kNameEntryCursorSide; ++x) {
      const bool edge = std::min({x, y, kNameEntryCursorSide - 1 - x, kNameEntryCursorSide - 1 - y}) < kNameEntryCursorLine;
      ring += {char(kNameEntryCursor.r), char(kNameEntryCursor.g), char(kNameEntryCursor.b), char(edge ? 0x80 : 0)};
    }
  const std::vector<std::string> images = {solid(16, 16, kNameEntryBackground), solid(16, 16, kNameEntryTile),
                                           solid(16, 16, {255, 255, 255}), solid(16, 16, {120, 120, 120}),
                                           solid(16, 16, kNameEntryBanner),
                                           TmxBuilder(0, kNameEntryCursorSide, kNameEntryCursorSide).pixels(ring).build(),
                                           solid(16, 16, kNameEntryQuestionBackdrop)};
  std::vector<SprFrame> frames(kNameEntryFrames, spr_frame(0, 0, 8, 8));
  for (SprFrame& f : frames) f.textureIndex = 3;
  for (int n = 0; n < 2; ++n) {
    SprFrame& banner = frames[size_t(n)];
    banner.textureIndex = 4, banner.right = banner.bottom = 16;
    banner.displayWidth = int16_t(kNameEntryBannerWidth[n]), banner.displayHeight = kNameEntryBannerHeight;
  }
  frames[15] = spr_frame(0, 0, kNameEntryCursorSide, kNameEntryCursorSide);
  frames[15].textureIndex = 5;
  SprFrame& question = frames[172];
  question.textureIndex = 6, question.right = question.bottom = 16;
  question.displayWidth = 640, question.displayHeight = kNameEntryQuestionBackdropHeight;
  for (int n = 32; n < 32 + kNameEntryRows * kNameEntryColumns; ++n) frames[size_t(n)].textureIndex = 2;
  SprFrame& bg = frames[164];
  bg.textureIndex = 0, bg.right = bg.bottom = 16, bg.displayWidth = 640, bg.displayHeight = 448;
  SprFrame& tile = frames[27];
  tile.textureIndex = 1, tile.right = tile.bottom = 16, tile.displayWidth = kNameEntryTileWidth,
  tile.displayHeight = kNameEntryTileHeight;
  return spr_file(images, frames);
}

std::string test_social_link_archive() {
  // The social-link script: procedure 0, the first morning's, fades the screen in (the new game
  // left it faded out), opens the name entry and waits for it to close.
  ScriptBuilder script;
  script.proc("first_morning").push_short(0).comm(kFadeIn).comm(kStartNameEntry).comm(kWaitNameEntry).end();
  add_shuffle_procedure(script);
  add_second_story_procedure(script);
  const std::vector<uint8_t> bf = script.build();
  // The first morning of a new game (April 7, the morning slot) runs it; the calendar goes on at
  // the slot after it.
  ComuSiteibiEvt e{};
  e.month = 4, e.day = 7, e.slot = 1, e.number = 0, e.kind = kClndSiteibiScript;
  e.skipMonth = 4, e.skipDay = 7, e.skipSlot = 2, e.link = kClndSiteibiNoLink, e.firedFlag = kFirstMorningFiredFlag;
  std::vector<uint8_t> row(sizeof e);
  std::memcpy(row.data(), &e, sizeof e);
  // The slot after it, the first event: the field root starts with event scene 10.
  ComuSiteibiEvt ev{};
  ev.month = 4, ev.day = 7, ev.slot = 2, ev.number = kFirstEvent, ev.minor = 0, ev.kind = 0;
  ev.skipMonth = 4, ev.skipDay = 7, ev.skipSlot = 3, ev.link = kClndSiteibiNoLink, ev.firedFlag = kFirstEventFiredFlag;
  std::vector<uint8_t> event_row(sizeof ev);
  std::memcpy(event_row.data(), &ev, sizeof ev);
  comu_file::File table;
  table.tableNumber = kSocialLinkTableNumber;
  table.tables[96] = comu_file::rows({row, event_row, shuffle_schedule_row()});
  return PakBuilder()
      .member("comutable.bin", comu_file::build(table))
      .member("comu.bf", std::string(bf.begin(), bf.end()))
      .build();
}

std::string test_everyday_script() {
  ScriptBuilder script;
  script.proc("everyday").push_short(int16_t(kEverydayScriptFlag)).comm(kSetFlag).end();
  const std::vector<uint8_t> bf = script.build();
  return std::string(bf.begin(), bf.end());
}

namespace {
// The town field's event table "h006_003.bin" and field script "f006.bf": entries 0 and 1 (the
// NPC's hit area) wait for a flag nothing sets, so they are no hit; entry 2 is the battle's, entry
// 3 the save point's, each running its procedure of the script (the battle's first); entry 4 the
// card game's walk-in, entry 5 the exit whose field change plays the area fade, 6 the street's
// gate, 7 the defeat's walk-in, 8 to 10 the card game's again (its corner's other areas).
std::vector<std::pair<std::string, std::string>> town_field_events() {
  field_test::EventEntrySpec never;
  never.flags[0] = 3199;
  const std::string table = field_test::event_table(
      {never, never, battle_event_entry(), save_point_event_entry(), shuffle_event_entry(), fade_exit_event_entry(),
       encounter_gate_event_entry(), defeat_event_entry(), shuffle_event_entry(), shuffle_event_entry(),
       shuffle_event_entry()});
  static_assert(kBattleHitProcedure == 0 && kSavePointProcedure == 1 && kShuffleHitProcedure == 3 &&
                    kEncounterGateProcedure == 4 && kDefeatProcedure == 5,
                "procedures in the script's order");
  ScriptBuilder script;
  add_battle_procedure(script);
  add_save_point_procedure(script);
  add_shuffle_hit_procedure(script);
  add_encounter_gate_procedure(script);
  add_defeat_procedure(script);
  const std::vector<uint8_t> bf = script.build();
  return {{"h006_003.bin", table}, {"f006.bf", std::string(bf.begin(), bf.end())}};
}
}  // namespace

std::vector<std::pair<std::string, std::string>> test_first_event_files() {
  // The event scene's three files: its cut (160 frames, on the town field) in file 2, with its
  // message and camera keys.
  const std::string empty = PakBuilder().end_header().build();
  PakBuilder town;
  town.member("f006_003.CMR", test_field_camera())
      .member("f006_003_000.FBN", test_field_npc_placement())
      .member("f006_003.HBN", test_field_hits())
      .member("n006_003.bin", test_field_pack())
      .member("nm006_003.bmd", test_npc_message())
      .member("ns006_003.bf", test_npc_script());
  for (const auto& [name, bytes] : town_field_events()) town.member(name, bytes);
  return {{"FIELD/PACK/F000_000.PAC", empty},
          {"FIELD/PACK/F000_000.FPC", empty},
          {"FIELD/PACK/F006_003.PAC", town.build()},
          {"FIELD/PACK/F006_003.FPC", PakBuilder().member("f006_003.rws", test_field_world()).build()},
          {"EVENT/E010/E010_000.PM1", test_first_event_scene(1, kFirstEventFrames)},
          {"EVENT/E010/E010_000.PM2", test_first_event_scene(2, kFirstEventFrames)},
          {"EVENT/E010/E010_000.PM3", test_first_event_scene(3, kFirstEventFrames)}};
}

std::string test_game_disc() { return test_game_disc_with({}); }

std::string test_game_disc_with(const std::vector<std::pair<std::string, std::string>>& more_data_files) {
  // The opening plays movie 35 on its first pass and movie 1 on the next: both name the one file.
  // Their audio word stays 0: the player takes it as its loop flag, and the opening's movie ends.
  GameExecutable exe;
  exe.boot_tables()
                              .engine_data()
                              .game_device(true, true)
                              .scene_record()
                              .sound_tables()
                              .boot_formation()
                              .movie(35, kOpeningMovieName, kOpeningMovieWidth, kOpeningMovieHeight, false)
                              .movie(1, kOpeningMovieName, kOpeningMovieWidth, kOpeningMovieHeight, false)
                              .social_link_archive()
                              .script_commands()
                              .command_arguments(kFadeIn, 1)
                              .command_arguments(kSetFlag, 1)
                              .sequence_table()
                              .field_words();
  uint32_t aspect;
  std::memcpy(&aspect, &kMainCameraAspect, 4);
  exe.word(kMainCameraAspectWord, aspect);
  plant_name_entry(exe);
  plant_battle(exe);
  plant_battle_return(exe);
  plant_save_screen(exe);
  plant_shuffle(exe);
  plant_field_encounter(exe);
  plant_battle_texts(exe);
  plant_anim_pools(exe);
  plant_second_story(exe);
  std::vector<std::pair<std::string, std::string>> files = {{"SFD/OPENING.SFD", test_opening_movie()},
                                                             {"CAMP/I_NAMEENT01.SPR", test_name_entry_sprites()},
                                                             {"FIELD/SCRIPT/EVERYDAY.BF", test_everyday_script()}};
  for (auto& f : test_first_event_files()) files.push_back(std::move(f));
  add_test_game_texts(exe, files);
  for (auto& f : battle_disc_files()) files.push_back(std::move(f));
  for (auto& f : test_save_screen_files()) files.push_back(std::move(f));
  for (auto& f : test_pause_page_files()) files.push_back(std::move(f));
  for (auto& f : shuffle_card_files()) files.push_back(std::move(f));
  for (auto& f : shuffle_night_field_files()) files.push_back(std::move(f));
  for (auto& f : test_fade_files()) files.push_back(std::move(f));
  for (auto& f : field_encounter_data_files()) files.push_back(std::move(f));
  for (auto& f : battle_text_data_files()) files.push_back(std::move(f));
  for (auto& f : defeat_data_files()) files.push_back(std::move(f));
  add_second_story_files(files);
  for (const auto& f : more_data_files) files.push_back(f);
  std::vector<std::pair<std::string, std::string>> battle_files = {{"MODEL/FIELD/FC_01_00.RMD", test_hero_model()},
                                                                    {"MODEL/NPC/N00100.RMD", test_npc_model()}};
  for (auto& f : battle_archive_files()) battle_files.push_back(std::move(f));
  for (auto& f : shuffle_battle_files()) battle_files.push_back(std::move(f));
  for (auto& f : field_encounter_model_files()) battle_files.push_back(std::move(f));
  for (auto& f : battle_text_files()) battle_files.push_back(std::move(f));
  return opening_disc(exe.elf(), true, test_social_link_archive(), test_logo_archive(), test_title_archive(), files,
                      battle_files);
}
