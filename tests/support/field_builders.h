// Test data and stand-ins for the field: a recording table of the field root's neighbours (each
// call logged as one line, answers set per test), the field's archive images and requests loaded
// by hand.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Harlow/Field/field_calls.h"
#include "Harlow/Field/fld_unit_calls.h"
#include "platform/runtime/guest_memory.h"

struct HCdvdRequest;

namespace field_test {

// What the stand-ins answer. Tasks the creators make are real kernel tasks (children of the
// parent they are given) that run until a test ends them.
struct FieldAnswers {
  int32_t startup_ready = 1;
  int32_t script_installed = 1;
  GuestAddress script_image = 0;  // installed into FldState by the stand-in
  uint32_t script_size = 0;
  int32_t event_table_installed = 1;
  int32_t scene_finished = 1;
  int32_t party_set_up = 1;
  int32_t pop_ready = 1;
  int32_t supporter_ready = 1;
  int32_t has_party_panel = 0;
  int32_t panel_ready = 1;
  int32_t smap_ready = 1;
  int32_t fade_done = 1;
  int32_t hero = 0;  // a hero unit is set
  float hero_position[3] = {0, 0, 0};
  float camera_position[3] = {0, 0, 0};
  int32_t flags_set = 0;  // every event flag reads this
  int32_t next_seq = 2;
  int32_t current_floor = 0;
  int32_t dungeon_shutdown = 0;
  int32_t floor_change = 0;
  GuestAddress dungeon_script = 0;
  GuestAddress block_image = 0;
  int32_t block_loaded = 1;
  int32_t battle_effects_ready = 1;
  int32_t reader_ready = 1;
  int32_t place_read = 1;
  int32_t place[4] = {0, 0, 0, 0};  // major, minor, placement, alternative minor
  int32_t key_free_start = -1;
  int32_t social_link_event = 0;
  int32_t alt_minor = 0;
  GuestAddress map_request = 0;
  bool tasks = true;  // creators make tasks (false: they return null)
};

// The recorder's lines and answers.
std::vector<std::string>& calls();
FieldAnswers& answers();
// Lines that start with a prefix, in order.
std::vector<std::string> calls_of(const std::string& prefix);
bool called(const std::string& line);
// The recording table (the answers reset to their defaults and the lines cleared by reset()).
const FldCalls& recording_calls();
void reset();
// The guest function address the stand-in tasks update through (registered by reset()).
constexpr GuestAddress kStandInUpdate = 0x1F00100;

// A field archive: the given members under "field/pack/".
std::string field_archive(const std::vector<std::pair<std::string, std::string>>& members);
// Gives a request its file by hand (an engine block holding the image), parses it as the file
// service would and marks it loaded.
bool load_request_by_hand(HCdvdRequest* request, const std::string& image);


// ---- The field units: guest records by their byte offsets, the scripted random source and the
// recording stand-ins of the units' neighbours ----

// A zeroed record of guest bytes written field by field at byte offsets, then planted. Written
// from the records' layouts, apart from the structs of the code under test.
class GuestRecord {
 public:
  explicit GuestRecord(uint32_t size) : bytes_(size, 0) {}
  GuestRecord& u8(uint32_t at, uint8_t v);
  GuestRecord& u16(uint32_t at, uint16_t v);
  GuestRecord& u32(uint32_t at, uint32_t v);
  GuestRecord& f32(uint32_t at, float v);
  GuestRecord& f32x3(uint32_t at, float x, float y, float z);
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  // Copies the bytes to guest address a and returns a.
  GuestAddress plant(GuestAddress a) const;

 private:
  std::vector<uint8_t> bytes_;
};

// Record sizes and offsets, as the field's records lay them out.
namespace layout {
constexpr uint32_t kFldState = 4636, kFldStateCells = 72, kFldStateResources = 4460;
constexpr uint32_t kCellSize = 16, kCellRow = 256, kCellRoomResId = 4, kCellSides = 11;
constexpr uint32_t kSceneInfo = 40, kSceneMajor = 0, kSceneMinor = 4, kSceneManager = 8;
constexpr uint32_t kResId = 0, kResFlags = 40, kResNext = 248, kResPrev = 252, kResModel = 296, kResCharCtl = 480,
                   kResNpcCtl = 488, kResFldRecord = 352, kResMarkerPos = 256, kResMarkerYaw = 268,
                   kResHitValue = 256, kResHitCentre = 260, kResHitWidth = 272, kResHitDepth = 276,
                   kResHitAngle = 280;
constexpr uint32_t kSceneResRecord = 600;  // room for every type's tail
constexpr uint32_t kUnitGenus = 72, kUnitModel = 80, kUnitSceneRes = 84, kUnitSizeClass = 400, kUnitCharId = 424;
constexpr uint32_t kModel = 1072, kModelMatrix = 0;  // the world matrix first: right, up, at, pos rows of 16 bytes
constexpr uint32_t kGeomFlags = 0, kGeomClump = 8, kGeomWorld = 12;
}  // namespace layout

// The scene record (major, minor, manager) at `scene`, named by the scene word, and an empty
// 88-byte list-head manager at `manager`.
void plant_scene(GuestAddress scene, GuestAddress manager, int32_t major, int32_t minor);
// A zeroed scene resource record at `at` (id type << 10 | index, flags), linked at the head of its
// type's list in the manager. Returns `at`.
GuestAddress plant_scene_res(GuestAddress manager, GuestAddress at, uint32_t type, uint32_t index, uint32_t flags = 0);
// A placement marker resource (types 14 to 19): position and yaw.
GuestAddress plant_marker(GuestAddress manager, GuestAddress at, uint32_t type, uint32_t index, float x, float y,
                          float z, float yaw);
// A hit area resource (types 13 and 21): value, centre, width, depth, angle.
GuestAddress plant_hit_area(GuestAddress manager, GuestAddress at, uint32_t type, uint32_t index, int32_t value,
                            float x, float y, float z, float width, float depth, float angle);
// A model record with an identity world matrix at the position.
GuestAddress plant_model(GuestAddress at, float x, float y, float z);
// A field unit row's words.
void plant_unit_row(GuestAddress row, GuestAddress genus, GuestAddress model, GuestAddress sceneRes,
                    uint16_t charId = 0, int32_t sizeClass = 0);
// The field geometry record head: flags (bit 0 a sector world), the clump and the world.
GuestAddress plant_geometry(GuestAddress at, uint32_t flags, GuestAddress clump, GuestAddress world);
// One dungeon cell of the field state at `state`: its room (hit) resource id and sides.
void plant_cell(GuestAddress state, int column, int row, uint16_t roomResId, uint8_t sides = 0);

// A scripted engine random source: listed values (repeating from the start when they run out) or
// an xorshift32 stream; it counts its draws.
struct ScriptedRandom {
  static void values(std::vector<uint32_t> list);
  static void xorshift(uint32_t seed);
  static uint32_t draw();
  static int draws();
};

// What the units' stand-ins answer.
struct UnitAnswers {
  int32_t random_floor = 0;
  // The collision stand-in may change the move (null: leaves it).
  void (*collide)(const float* centre, float* move, float radius, uint16_t resId) = nullptr;
  // The hero log stand-in may move the position (null: leaves it).
  void (*hero_log)(uint32_t resId, float* position) = nullptr;
  // Unit groups the battle core reports defeated, and think modes by unit row (others: 0).
  std::vector<uint32_t> defeated_genera;
  std::vector<std::pair<uint32_t, uint8_t>> think_modes;
  // The party support's idle and run animations.
  int32_t idle_anim = 30, run_anim = 31;
};
struct SphereLine {
  float centre[3];
  float radius;
  uint8_t rgba[4];
  int32_t flag;
};
// The units' recorder: every call logged as one line ("handle_collis", "footstep", "hero_log",
// "random_floor", "sphere_line", "random", "genus_defeated", "think_mode", "idle_anim", "run_anim",
// "spline_create", "spline_eval", "spline_destroy"), the sub-steps' arguments and the spheres kept.
struct UnitRecord {
  std::vector<std::string> lines;
  std::vector<std::array<float, 8>> collis;  // centre x3, move x3 as given, radius, resource id
  std::vector<SphereLine> spheres;
  // The spline stand-in: the control points of the last spline made and every parameter asked.
  std::vector<float> spline_points;
  std::vector<float> spline_params;
};
UnitRecord& unit_record();
UnitAnswers& unit_answers();
// The recording table (reset_units() clears the record and the answers).
const FldUnitCalls& unit_recording_calls();
void reset_units();


// ---- Camera files and the opmap table ----

// A CMR camera file: field of view, the 16-word matrix (right, flags, up, pad, at, pad, position,
// pad), the type, the follow offset, the dead-zone radius and height; `size` cuts the image short.
struct CmrBuilder {
  float fov = 40.0f;
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
  uint16_t type = 0;
  float offset[3] = {0, 0, 0};
  float radius = 0.0f;
  float height = 0.0f;
  size_t size = 104;
  std::string build() const;
};

// The opmap table: consecutive 964-byte blocks (block k for field major 31 + k), each an entry
// count and 24 entries of 40 bytes {group, major, minor, 32 bytes}; `count` overrides the count.
struct OpmapEntry {
  int32_t group;
  uint16_t major, minor;
};
struct OpmapBlock {
  std::vector<OpmapEntry> entries;
  int32_t count = -1;  // -1: the number of entries
};
std::string opmap_table(const std::vector<OpmapBlock>& blocks);
// ---- Environment, hit and map files ----

// An environment file (.ENV) as field initialisation reads it: every field set from the members,
// written as far as the version reaches (0x10000: 0x130 bytes ... 0x10004: 0x200), then cut at
// `cut` bytes when that is shorter.
struct EnvBuilder {
  uint32_t version = 0x10004;
  uint8_t filter[4] = {3, 1, 20, 128};  // index, type, duration, alpha
  uint8_t colour[3] = {10, 20, 30};
  uint8_t fogOn = 1;
  float fogPlane = 800.0f, farClip = 5000.0f, nearClip = 0.5f;
  float ambient[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  float directional[4] = {0.5f, 0.25f, 0.125f, 1.0f};
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 0};
  uint8_t npcLightSeed = 0x40, charLightSeed = 0x80;  // the light blocks hold seed + i
  float worldSurface[3] = {0.5f, 0.75f, 2.0f};
  float charSurface[3] = {0.25f, 1.5f, 1.0f};
  uint8_t overrideColour[3] = {200, 100, 50};
  uint8_t overrideOn = 0;  // 0xFF: use the override clear colour
  size_t cut = SIZE_MAX;
  std::vector<uint8_t> build() const;
  std::string image() const;
};

// A hit file (.HBN): 32-byte area records (hit areas and type 21) and 20-byte piece records
// (types 14 to 19) after a header of 40, 48, 56 or 72 bytes by version. Counts are the records'
// unless `counts` gives one (record order: areas, 14, 15, 16, 17, 21, 18, 19).
struct HbnArea {
  uint16_t id, value;
  uint32_t attribute;
  float centre[3], width, depth, angle;
};
struct HbnPiece {
  uint16_t id;
  float position[3], value;
};
struct HbnBuilder {
  uint32_t version = 0x10003;
  std::vector<HbnArea> areas, type21;
  std::vector<HbnPiece> pieces[6];  // types 14, 15, 16, 17, 18, 19
  std::array<int64_t, 8> counts = {-1, -1, -1, -1, -1, -1, -1, -1};  // -1: the records'
  size_t cut = SIZE_MAX;
  std::vector<uint8_t> build() const;
  std::string image() const;
};

// A map file (.MAP): a 4-byte header and the 4,096 cell bytes (cell byte i = i * 7 + seed), cut
// at `cut` bytes when set.
struct MapBuilder {
  uint8_t seed = 1;
  size_t cut = SIZE_MAX;
  std::vector<uint8_t> build() const;
  std::string image() const;
};

}  // namespace field_test
