#include "test_game_disc_encounter.h"

#include "test_game_disc_shuffle.h"

#include <cstdio>
#include <cstring>

#include "bmd_builder.h"
#include "clump_builder.h"
#include "rmd_builder.h"
#include "chunk_builder.h"
#include "epl_builder.h"
#include "game_executable.h"
#include "pak_builder.h"
#include "script_builder.h"
#include "spr_builder.h"
#include "test_game_disc.h"
#include "test_game_disc_texts.h"

namespace {

void put32(std::string& f, size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); }
void putf(std::string& f, size_t at, float v) { std::memcpy(&f[at], &v, 4); }

// CHANGE_FIELD (major, minor, start marker, alternative minor; pushed last to first).
constexpr int16_t kChangeField = 0x21;
constexpr int kTouchFrames = 30;
constexpr uint16_t kSwingEndFrame = 20;

TestFieldPiece piece(uint16_t index, const float* position, float value) {
  TestFieldPiece p{};
  p.index = index;
  std::memcpy(p.position, position, sizeof p.position);
  p.value = value;
  return p;
}

// "field/table/enemy.bin": six 64-byte think parameter records by enemy kind, then the hero's
// weapon records (24 bytes by held weapon type, eight types). Every kind's record as kind 1's:
// territory over the whole floor, the sight and engage distances above, a slow walk, a quicker
// chase, a view all round, waits of 600 frames between walks, short notice and re-aim delays.
std::string field_enemy_table() {
  std::string t(384 + 24 * 8, '\0');
  for (size_t k = 0; k < 6; ++k) {
    const size_t r = 64 * k;
    putf(t, r + 0, 5000), putf(t, r + 4, kEnemyEngageDistance), putf(t, r + 8, 1.0f), putf(t, r + 12, 8.0f);
    putf(t, r + 16, 360), putf(t, r + 20, kEnemySightRange);
    put32(t, r + 24, 600), put32(t, r + 28, 601), put32(t, r + 32, 0);
    t[r + 36] = 10, t[r + 40] = 10;
  }
  // The swing's records (Cross on a field of the dungeon tower's majors, the street's among them): a
  // short swing of reach 300, from frame 0 to kSwingEndFrame of the hero's swing motion.
  static_assert(kHeroSwingFrames > kSwingEndFrame, "the hero's swing motion reaches the swing's end frame");
  for (size_t w = 0; w < 8; ++w) {
    const size_t r = 384 + 24 * w;
    const uint16_t frames[4] = {0, kSwingEndFrame, 5, 15};
    std::memcpy(&t[r], frames, sizeof frames);
    putf(t, r + 8, 50), put32(t, r + 12, 8), putf(t, r + 16, 60), putf(t, r + 20, 300);
  }
  return t;
}

}  // namespace

std::vector<TestHitArea> encounter_gate_hit_areas() {
  static_assert(kEncounterGateBottomZ < kBattleReturnPosition[2] && kBattleReturnPosition[2] < kEncounterGateTopZ &&
                    kBattleReturnPosition[0] < kEncounterGateNearX,
                "the gate lies across the hero's way left from the return marker");
  TestHitArea a{};
  a.index = kEncounterGateHitId & 0x3FF, a.value = 1;
  a.centre[0] = (kEncounterGateNearX + kEncounterGateFarX) / 2;
  a.centre[2] = (kEncounterGateTopZ + kEncounterGateBottomZ) / 2;
  a.width = kEncounterGateFarX - kEncounterGateNearX;
  a.depth = kEncounterGateTopZ - kEncounterGateBottomZ;
  return {a};
}

field_test::EventEntrySpec encounter_gate_event_entry() {
  field_test::EventEntrySpec e;  // no button: taken as soon as the hero stands in it, after the battle
  e.flags[0] = kTownBattleFlag;
  e.procedure = kEncounterGateProcedure;
  return e;
}

void add_encounter_gate_procedure(ScriptBuilder& s) {
  static_assert(kShuffleHitProcedure == 3 && kEncounterGateProcedure == 4, "procedures in the script's order");
  s.proc("f006_street")
      .push_short(0)
      .push_short(int16_t(kEncounterEntryMarker))
      .push_short(int16_t(kStreetMinor))
      .push_short(int16_t(kStreetMajor))
      .comm(kChangeField)
      .end();
}

void plant_field_encounter(GameExecutable&) {}

namespace {

// The street's hit file: a 72-byte header of the newest version (the counts of the start markers
// at 16 and of the spawn markers at 24), then the 20-byte pieces (index, position, yaw).
std::string street_hits() {
  const TestFieldPiece pieces[2] = {piece(kEncounterEntryMarker, kEncounterEntryPosition, kEncounterEntryYaw),
                                    piece(kFieldEnemyMarker, kFieldEnemyPosition, kFieldEnemyYaw)};
  std::string f(72 + 20 * 2, '\0');
  put32(f, 4, 0x10003), put32(f, 16, 1), put32(f, 24, 1);
  for (size_t n = 0; n < 2; ++n) {
    const size_t r = 72 + 20 * n;
    std::memcpy(&f[r], &pieces[n].index, 2);
    for (int k = 0; k < 3; ++k) putf(f, r + 4 + 4 * size_t(k), pieces[n].position[k]);
    putf(f, r + 16, pieces[n].value);
  }
  return f;
}

// The street's field numbers in the disc's file names: "036_001" and "036".
std::string street_name(int major, int minor = -1) {
  char t[16];
  if (minor < 0)
    std::snprintf(t, sizeof t, "%03d", major);
  else
    std::snprintf(t, sizeof t, "%03d_%03d", major, minor);
  return t;
}

// The street's script "f036.bf": procedure 0, its start, ending at once.
std::string street_script() {
  ScriptBuilder script;
  script.proc("f" + street_name(kStreetMajor, kStreetMinor)).end();
  const std::vector<uint8_t> bf = script.build();
  return std::string(bf.begin(), bf.end());
}

std::string battle_effect_archive() {
  const std::vector<uint8_t> none = epltest::EplImage{}.build();
  PakBuilder p;
  for (const char* name : {"ENCONT_N.EPL", "F_MOUDOK.EPL", "F_SAISEI.EPL", "F_DAMEJI.EPL", "F_SIBOU.EPL", "F_HAKEN.EPL",
                           "F_KAIFKU.EPL", "DEREZ_MAZ.EPL", "DEREZ_R.EPL", "IMPACT_F.EPL"})
    p.member(name, std::string(none.begin(), none.end()));
  return p.end_header().build();
}

}  // namespace

std::string street_encounter_sets(size_t bytes) {
  std::string t(bytes, '\0');
  const size_t r = 124 * size_t(kStreetEncounterSet);
  t[r] = 1;  // band 1's weight; bands 2 and 3 weigh nothing
  const uint16_t entry[2] = {uint16_t(kBattleEncounter), 1};
  std::memcpy(&t[r + 4], entry, sizeof entry);
  return t;
}

std::string street_encounter_rows(size_t bytes) {
  std::string t(bytes, '\0');
  for (const size_t row : {size_t((kStreetMajor - 31) * 20 + kStreetMinor - 1), size_t((kStreetMajor - 30) * 20)}) {
    const size_t r = 10 * row;
    const uint16_t set = kStreetEncounterSet;
    std::memcpy(&t[r], &set, 2);
    t[r + 3] = 1;  // one enemy placed when the street starts; none kept (no new one after the battle)
  }
  return t;
}

std::vector<std::pair<std::string, std::string>> field_encounter_data_files() {
  const Rgb floor{kBattleFloorColour[0], kBattleFloorColour[1], kBattleFloorColour[2]};
  const std::vector<uint8_t> collision = floor_collision_extension(kFieldFloorCells, kFieldFloorHalf);
  const std::string street = street_name(kStreetMajor, kStreetMinor);
  const std::string stage = street_name(kFieldBattleStageMajor, kFieldBattleStageMinor);
  return {{"FIELD/TABLE/ENEMY.BIN", field_enemy_table()},
          {"FIELD/PACK/F" + street + ".PAC", PakBuilder()
                                                .member("f" + street + ".CMR", test_field_camera())
                                                .member("f" + street + ".HBN", street_hits())
                                                .member("f" + street_name(kStreetMajor) + ".bf", street_script())
                                                .build()},
          {"FIELD/PACK/F" + street + ".FPC", PakBuilder().member("f" + street + ".rws", test_floor_world(kStreetFloorColour, collision)).build()},
          {"FIELD/PACK/F" + stage + ".PAC", PakBuilder().end_header().build()},
          {"FIELD/PACK/F" + stage + ".FPC", PakBuilder().member("f" + stage + ".rws", test_floor_world(floor)).build()},
          // The battle effects of a field of majors 30 to 38 ("field/btl_effect/btl_eff.pac"): each an
          // effect of no node, played for its length (the encounter's waits for its fifth frame).
          {"FIELD/BTL_EFFECT/BTL_EFF.PAC", battle_effect_archive()},
          semblan_status_archive_file()};
}

std::vector<std::pair<std::string, std::string>> field_encounter_model_files() {
  // The symbol model's slot 0 has an animation table (its first entry a placeholder), so that the model's
  // animation clock runs: the field event task waits for the touching enemy's frame 13.
  clump::Clump k;
  clump::Geometry g;
  g.chunk = test_box_geometry(kSymbolBoxLow, kSymbolBoxHigh, Rgb{kSymbolColour[0], kSymbolColour[1], kSymbolColour[2]});
  k.geometries = {g};
  k.atomics = {clump::Atomic{}};
  // Its entry 3 (the touch) an animation of the engine's keyframe scheme (id 1) with no keyframes,
  // kTouchFrames frames long: the model has no skeleton to pose, but the slot's clock runs.
  const std::vector<uint8_t> rmd =
      rmd::Builder().clump(k).placeholder().next_entry(3).raw(0x1B, test_still_motion(kTouchFrames)).build();
  return {{"MODEL/SYMBOL/ES001.RMD", std::string(rmd.begin(), rmd.end())}, result_level_archive_file(),
          result_lvh_archive_file()};
}

// ---- The level-up's archives ----


namespace {

// The message tag that inserts the text of variable slot 0 (command 3, one argument: slot 0 is
// written 1 and 0xFF).
constexpr const char* kInsertSlot0 = "\xF2\x03\x01\xFF";

std::string messages(const std::vector<std::string>& texts) {
  bmdbuild::Spec spec;
  for (const std::string& t : texts) {
    bmdbuild::Record rec;
    rec.texts = {message_page(t)};
    spec.records.push_back(rec);
  }
  return bmdbuild::build(spec).bytes;
}

std::string frame_set(int count, Rgb first, int w, int h) {
  std::vector<SolidFrame> frames;
  for (int f = 0; f < count; ++f)
    frames.push_back({w, h, Rgb{uint8_t((first.r + 37 * f) % 256), uint8_t((first.g + 71 * f) % 256), uint8_t((first.b + 23 * f) % 256)}});
  return solid_frame_set(frames);
}

}  // namespace

LevelFrame level_icon_frame(int frame) {
  switch (frame) {
    case 0: return {200, 40, 250, 90, 160};   // title 1
    case 1: return {120, 40, 90, 160, 250};   // title 2
    case 2: return {200, 40, 255, 255, 255};  // flashes
    case 3: return {120, 40, 255, 255, 255};
    case 11: return {16, 48, 60, 30, 90};     // the bar
    default: return {8, 8, 128, 128, 128};
  }
}

std::pair<std::string, std::string> result_level_archive_file() {
  const std::string file0 = messages({"EXP", "SEMBLAN", std::string(kLevelUpText) + kInsertSlot0, kStockUpText,
                                      std::string(kStockText) + kInsertSlot0});
  std::vector<std::string> skills(9, "SKILL");
  const std::string file1 = messages(skills), growth = messages({"GROWTH", "GROWTH"});
  std::vector<SolidFrame> icons;
  for (int f = 0; f < 12; ++f) {
    const LevelFrame l = level_icon_frame(f);
    icons.push_back({l.w, l.h, Rgb{l.r, l.g, l.b}});
  }
  return {"BATTLE/RESULT/BR_LEVEL.BIN", PakBuilder()
                                            .member("br_level_0.bmd", file0)
                                            .member("br_level_1.bmd", file1)
                                            .member("br_level_2.bmd", growth)
                                            .member("br_level_3.spr", solid_frame_set(icons))
                                            .member("br_level_4.spr", frame_set(4, {200, 200, 60}, 16, 16))
                                            .build()};
}

std::pair<std::string, std::string> result_lvh_archive_file() {
  return {"BATTLE/RESULT/BR_LVH.BIN", PakBuilder()
                                          .member("br_lvh_0.spr", frame_set(30, {200, 80, 40}, 32, 16))
                                          .member("br_lvh_1.tmx", solid(64, 16, {240, 200, 40}))
                                          .member("br_lvh_2.tmx", solid(16, 16, {40, 90, 200}))
                                          .member("br_lvh_3.spr", frame_set(1, {120, 200, 160}, 64, 128))
                                          .member("br_lvh_4.spr", frame_set(35, {60, 220, 120}, 32, 16))
                                          .member("br_lvh_5.spr", frame_set(4, {150, 60, 200}, 16, 16))
                                          .build()};
}

std::vector<uint8_t> floor_collision_extension(int cells, float half) {
  constexpr uint32_t kCollisionPlugin = 0x11D, kCollisionData = 44, kStruct = 1, kVersion = 0x37002;
  constexpr uint8_t kZ = 8, kLeftOf = 1, kNode = 0xFF;
  const uint32_t triangles = uint32_t(2 * cells * cells), quarter = triangles / 4;
  const float step = 2 * half / float(cells);
  const float z1 = -half + step * float(cells / 4), z2 = -half + step * float(cells / 2), z3 = -half + step * float(3 * cells / 4);
  ChunkBuilder b;
  b.begin(kCollisionPlugin).u32(kVersion).begin(kCollisionData).begin(kStruct);
  b.u32(0).f32(-half).f32(-1).f32(-half).f32(half).f32(1).f32(half).u32(triangles).u32(3);
  auto node = [&b](uint8_t leftCount, uint16_t left, float leftBound, uint8_t rightCount, uint16_t right, float rightBound) {
    b.bytes({uint8_t(kZ | kLeftOf), leftCount}).u16(left).f32(leftBound);
    b.bytes({kZ, rightCount}).u16(right).f32(rightBound);
  };
  node(kNode, 1, z2, kNode, 2, z2);
  node(uint8_t(quarter), 0, z1, uint8_t(quarter), uint16_t(quarter), z1);
  node(uint8_t(quarter), uint16_t(2 * quarter), z3, uint8_t(quarter), uint16_t(3 * quarter), z3);
  b.end().end().end();
  return b.build();
}

// The Semblan status panel's archive "facility/pss_battle.pak" (the Semblan level-up step of the
// result shows the hero's Semblan in it): its five sprite sets, each 64 small frames of one colour.
std::pair<std::string, std::string> semblan_status_archive_file() {
  PakBuilder p;
  for (int n = 0; n < 5; ++n) {
    const Rgb c{uint8_t(80 + 30 * n), uint8_t(200 - 25 * n), uint8_t(60 + 35 * n)};
    std::vector<SprFrame> frames(64, spr_frame(0, 0, 8, 8));
    p.member("pss_battle_" + std::to_string(n) + ".spr", spr_file({solid(16, 16, c)}, frames));
  }
  return {"FACILITY/PSS_BATTLE.PAK", p.build()};
}
