/*
 * Gives field tests two call tables whose entries log a line or hand back an answer the test set,
 * plus builders for guest memory records and binary file images. A test calls reset() or
 * reset_units() first, changes the answers, lets the field code run through the table, then reads
 * the log. Logs, answers and the random source are file-level state, so whatever one test leaves
 * there is seen by the next until a reset. The plant functions write straight into guest memory at
 * given addresses, while the file builders return bytes and touch no shared state.
 */
#include "field_builders.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Harlow/Field/field.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Scene/mt_scene.h"
#include "pak_builder.h"
#include "platform/runtime/registry.h"
#include "sg/sg_memory.h"

namespace field_test {

namespace {

// rec() appends here and calls() hands out this same vector, so a test may also clear it midway to
// look at later calls alone.
std::vector<std::string> sCalls;
FieldAnswers sAnswers;

// Formats into a fixed buffer: a line longer than 255 characters is cut there, and a test must
// then compare against the cut text.
void rec(const char* fmt, ...) {
  char text[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  sCalls.push_back(text);
}

GuestAddress standin_update(KwlnTask*) { return 0; }

// A stand-in task named after what it stands for, under the parent.
KwlnTask* task(KwlnTask* parent, const char* name) {
  // Logged before the answer is looked at, so a creation refused with tasks = false still leaves
  // its "create" line.
  rec("create %s", name);
  if (!sAnswers.tasks) return nullptr;
  // No end delay: a test's end of a stand-in is seen at the next update.
  KwlnTask* t = kwlnTaskInitEx(name, 100, 0, 0, standin_update, nullptr, nullptr);
  if (t) kwlnTaskAddChild(parent, t);
  return t;
}
const char* name_of(KwlnTask* t) { return t ? t->name : "none"; }
KwlnTask* script(const char* from, int32_t procedure) {
  // Holds 23 characters and the terminator. "script memory " takes 14 of them, so a procedure
  // number of up to 9 digits fits whole and a longer one is cut.
  char name[24];
  std::snprintf(name, sizeof name, "script %s %d", from, procedure);
  return task(nullptr, name);
}

// The entries are matched to the members of FldCalls by position, group by group, so a member
// added or moved there needs the same change here. Polls such as the pop_ready and fade_done
// entries return their answer without a line, which keeps repeated polling out of the log.
const FldCalls kRecording = {
    {[](int32_t s) { rec("destroy_pc_model %d", s); }, [](int32_t p) { rec("create_pc_units %d", p); },
     [] { return sAnswers.party_set_up; }, [] { rec("show_pc_models"); },
     [](float* out) {
       // The position is copied even when the hero answer is 0, so the caller's three floats are
       // written either way.
       std::memcpy(out, sAnswers.hero_position, sizeof sAnswers.hero_position);
       return sAnswers.hero;
     },
     [] { rec("suspend_all_think"); }, [] { rec("reset_pc_model_slots"); }, [] { rec("destroy_all_units"); },
     [](int32_t a, int32_t b) {
       rec("request_event_table %d %d", a, b);
       return GuestAddress{0x40};
     },
     [](GuestAddress) { return sAnswers.event_table_installed; }, [] { rec("rebuild_event_grid"); },
     [](KwlnTask* p) { return task(p, "patrol reader"); }, [](KwlnTask* p) { return task(p, "field events"); },
     [](KwlnTask* p) { return task(p, "player pad proc"); }},
    {[](KwlnTask* p) { return task(p, "enemy pop"); }, [](KwlnTask*) { return sAnswers.pop_ready; },
     [](KwlnTask*) { rec("pop pause"); }, [](KwlnTask*) { rec("pop resume"); }},
    {[] { return sAnswers.current_floor; },
     [] {
       rec("dungeon shutdown");
       return sAnswers.dungeon_shutdown;
     },
     [] { return sAnswers.floor_change; }, [] { rec("clear_floor_change"); },
     [](KwlnTask* p) { return task(p, "trans wall"); }, [] { rec("place_pad_and_objects"); },
     [] { rec("reset_follower_and_smap"); }, [] { rec("resume_followers"); },
     [](uint32_t* size) {
       *size = 64;
       // The size is reported as 64 whether or not a script address was set; a test that sets one
       // needs at least that many readable bytes behind it.
       return sAnswers.dungeon_script;
     },
     [] {
       rec("request_block_script");
       return GuestAddress{0x50};
     },
     [](GuestAddress) { return sAnswers.block_loaded; },
     [](GuestAddress, uint32_t* size) {
       *size = 64;
       return sAnswers.block_image;
     },
     [](GuestAddress r) { rec("destroy_block_script %x", r); }, [] { rec("request_battle_effects"); },
     [] { return sAnswers.battle_effects_ready; }, [] { rec("destroy_battle_effects"); }},
    {[](KwlnTask* p) { return task(p, "supporter proc"); }, [](KwlnTask*) { return sAnswers.supporter_ready; },
     [](int32_t on) { rec("support periodic %d", on); }},
    {[] { return sAnswers.has_party_panel; }, [](KwlnTask* p) { return task(p, "party panel"); },
     [](KwlnTask*) { return sAnswers.panel_ready; }, [](KwlnTask* p) { return task(p, "area panel"); },
     [](KwlnTask* t, int32_t on) { rec("show %s %d", name_of(t), on); }},
    {[](KwlnTask* p, uint64_t) { return task(p, "w_smap draw proc"); }, [](KwlnTask*) { return sAnswers.smap_ready; },
     [](KwlnTask* t, int32_t on) { rec("show %s %d", name_of(t), on); }},
    {[] { rec("field_takes_over"); }, [](KwlnTask* p) { return task(p, "now loading"); },
     [](KwlnTask* t) { rec("fade out %s", name_of(t)); }, [](int32_t on) { rec("time_limit_frozen %d", on); },
     [](int32_t on) { rec("time_limit_paused %d", on); }, [] { rec("time_limit_stop"); }},
    {[](KwlnTask* p, int32_t id, int32_t minor, int32_t variant, int32_t hdd) {
       // One call leaves two lines: this one with the arguments, then "create event reader" from
       // task().
       rec("reader %d %d %d %d", id, minor, variant, hdd);
       return task(p, "event reader");
     },
     [](KwlnTask*) { return sAnswers.reader_ready; },
     [](KwlnTask*, FldEventPlace* out) {
       *out = {sAnswers.place[0], sAnswers.place[1], sAnswers.place[2], sAnswers.place[3]};
       // The place is filled in even when place_read is 0, so a test can tell whether the caller
       // heeds the result or just uses the values.
       return sAnswers.place_read;
     },
     [](KwlnTask* p, KwlnTask*) { return task(p, "event viewer"); }, [](KwlnTask*) { return sAnswers.key_free_start; },
     [](KwlnTask*) { return sAnswers.social_link_event; }},
    {[] { return sAnswers.startup_ready; },
     [](int32_t major) {
       rec("request_field_script %d", major);
       return GuestAddress{0x60};
     },
     [](GuestAddress) {
       // With script_installed at 0 the field state keeps its old script words. Otherwise the
       // image and size are put in place before 1 is returned, so the caller finds them there as
       // soon as it sees success.
       if (!sAnswers.script_installed) return 0;
       fld_state()->scriptImage = sAnswers.script_image;
       fld_state()->scriptSize = sAnswers.script_size;
       return 1;
     },
     [] { rec("release_field_script"); },
     [](int32_t, int32_t) {
       rec("choose_alt_minor");
       return sAnswers.alt_minor;
     },
     [](KwlnTask* p) { return task(p, "field camera controler"); }, [] { rec("camera_follow_hero"); },
     [](KwlnTask* p) { return task(p, "epl delay(harlow)"); }, [](int32_t bgm) { rec("start_music %d", bgm); },
     [] { rec("hide_field"); }, [] { rec("clear_effect_slots"); }, [] { rec("reset_main_camera"); },
     [](float* out) {
       std::memcpy(out, sAnswers.camera_position, sizeof sAnswers.camera_position);
       return 1;
     },
     [] { rec("close_facility_requests"); },
     [](int32_t a, int32_t b) {
       rec("request_map %d %d", a, b);
       return sAnswers.map_request;
     },
     [] { rec("apply_camera_resource"); }},
    {[](uint16_t type, int16_t id, const char* path, uint32_t) -> GuestAddress {
      // The id goes through uint16_t first because a negative int16_t would be widened with its
      // sign: -1 logs as "ffff", not "ffffffff".
      rec("model %d %x %s", type, unsigned(uint16_t(id)), path);
      // A newly allocated block rather than a fixed token, so two models held at once have
      // different addresses.
      return qz_h2g(sg_malloc(16, 0));
    }},
    {[](const void*, uint32_t, int32_t p) { return script("memory", p); },
     [](void*, uint32_t, int32_t p) { return script("header", p); }, [] { rec("release_all_scripts"); },
     [](int32_t kind) {
       rec("fade_out %d", kind);
       return 1;
     },
     [] {
       rec("fade_in");
       return 1;
     },
     [](int32_t frames) { rec("fade_duration %d", frames); }, [] { return sAnswers.fade_done; },
     [](int32_t id, const void* p, uint32_t size) {
       // p must point to a complete FldSeqParams: its fields are read whatever size says, and size
       // itself is only logged.
       const auto* s = static_cast<const FldSeqParams*>(p);
       rec("change_seq %d %u %d %d %d %d %d", id, size, s->major, s->minor, s->startPosition, s->placement,
           s->altMinor);
     },
     [] { return sAnswers.next_seq; }, [](int32_t a, int32_t b) { rec("scene_load %d %d", a, b); },
     [](int32_t p) { rec("scene_placement %d", p); }, [](int32_t a) { rec("scene_alt_minor %d", a); },
     [] { return sAnswers.scene_finished; }, [] { rec("scene_destroy"); }, [] { rec("stop_sound"); },
     [] { rec("stop_channel4_fade"); }, [](int32_t) { return sAnswers.flags_set; },
     [](int32_t f) { rec("clear_flag %d", f); }},
};

}  // namespace

std::vector<std::string>& calls() { return sCalls; }
FieldAnswers& answers() { return sAnswers; }
// rfind with start position 0 can match only at the beginning of the line, which makes it a prefix
// test. "create" also picks up "create_pc_units 1"; "create " with the space gives just the task
// creations. An empty prefix returns the whole log.
std::vector<std::string> calls_of(const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& c : sCalls)
    if (c.rfind(prefix, 0) == 0) out.push_back(c);
  return out;
}
// Compares whole lines, arguments included: "fade_out 1" is not found by "fade_out".
bool called(const std::string& line) {
  for (const auto& c : sCalls)
    if (c == line) return true;
  return false;
}
const FldCalls& recording_calls() { return kRecording; }
void reset() {
  sCalls.clear();
  sAnswers = FieldAnswers{};
  qz_fn_register_sig(kStandInUpdate, reinterpret_cast<const void*>(&standin_update), "ip");
}

std::string field_archive(const std::vector<std::pair<std::string, std::string>>& members) {
  PakBuilder p;
  for (const auto& [name, data] : members) p.member(name, data);
  return p.build();
}

// Returns false with the request unchanged when it is null or the block can't be allocated. On
// success r->buffer keeps the address that sg_malloc gave, while r->data is the aligned address
// inside it, so only r->buffer is fit for freeing the block.
bool load_request_by_hand(HCdvdRequest* r, const std::string& image) {
  if (!r) return false;
  // The extra 320 bytes cover up to 63 lost to alignment and the 256 zero bytes written after the
  // image.
  void* block = sg_malloc(static_cast<uint32_t>(image.size()) + 320, kCdvdAllocHint);
  if (!block) return false;
  r->buffer = qz_h2g(block);
  // Rounds up to a multiple of 64: a block at 0x1010 gets its data at 0x1040, and one already
  // aligned stays where it is.
  r->data = (r->buffer + 63) & ~63u;
  std::memcpy(qz_g2h(r->data), image.data(), image.size());
  std::memset(static_cast<uint8_t*>(qz_g2h(r->data)) + image.size(), 0, 256);
  r->size = r->size2 = static_cast<uint32_t>(image.size());
  // Parsing comes after the data address and size are set and before the state says done, so the
  // request is not marked loaded with its archive unparsed.
  H_Cdvd_ParseArchive(&r->caller_buffer);
  r->state = kCdvdDone;
  return true;
}

// ---- The field units ----

GuestRecord& GuestRecord::u8(uint32_t at, uint8_t v) {
  bytes_.at(at) = v;
  return *this;
}
GuestRecord& GuestRecord::u16(uint32_t at, uint16_t v) {
  // at() is asked for the last byte of the value and the pointer then steps back to the first. A
  // write that would run over the end therefore throws: in an 88-byte record, u16 at 86 works and
  // at 87 throws. The 4-byte writers do the same with at + 3.
  std::memcpy(&bytes_.at(at + 1) - 1, &v, 2);
  return *this;
}
GuestRecord& GuestRecord::u32(uint32_t at, uint32_t v) {
  std::memcpy(&bytes_.at(at + 3) - 3, &v, 4);
  return *this;
}
GuestRecord& GuestRecord::f32(uint32_t at, float v) {
  std::memcpy(&bytes_.at(at + 3) - 3, &v, 4);
  return *this;
}
GuestRecord& GuestRecord::f32x3(uint32_t at, float x, float y, float z) { return f32(at, x).f32(at + 4, y).f32(at + 8, z); }
// Copies the whole record, zeros included, over whatever was at the address. Anything written
// there directly must come after this call. The record keeps its bytes and can be planted again
// elsewhere.
GuestAddress GuestRecord::plant(GuestAddress a) const {
  std::memcpy(qz_g2h(a), bytes_.data(), bytes_.size());
  return a;
}

// The 88 zero bytes of the manager are 22 list heads of 4 bytes, for types 0 to 21. Planting the
// scene again empties these lists, so it must come before the resources are added.
void plant_scene(GuestAddress scene, GuestAddress manager, int32_t major, int32_t minor) {
  GuestRecord(88).plant(manager);
  GuestRecord(layout::kSceneInfo)
      .u32(layout::kSceneMajor, static_cast<uint32_t>(major))
      .u32(layout::kSceneMinor, static_cast<uint32_t>(minor))
      .u32(layout::kSceneManager, manager)
      .plant(scene);
  qz_guest_write32(kSceneInfoWord, scene);
}

// Pushes the record onto the front of its type's list, so the one planted last is found first. The
// type must be at most 21 to stay within the manager's heads. Don't plant twice at one address in
// the same list: the record would then name itself as its next.
GuestAddress plant_scene_res(GuestAddress manager, GuestAddress at, uint32_t type, uint32_t index, uint32_t flags) {
  const GuestAddress head = manager + 4 * type;
  const GuestAddress first = qz_guest_read32(head);
  // The id keeps the index in its low 10 bits: type 14 with index 3 gives 0x3803, and an index of
  // 1024 wraps to 0.
  GuestRecord(layout::kSceneResRecord)
      .u16(layout::kResId, static_cast<uint16_t>(type << 10 | (index & 0x3FF)))
      .u32(layout::kResFlags, flags)
      .u32(layout::kResNext, first)
      .plant(at);
  // The old first record gets its back link; the new one's stays 0 from the zeroed record, which
  // marks it as the front.
  if (first) qz_guest_write32(first + layout::kResPrev, at);
  qz_guest_write32(head, at);
  return at;
}

GuestAddress plant_marker(GuestAddress manager, GuestAddress at, uint32_t type, uint32_t index, float x, float y,
                          float z, float yaw) {
  // Has to run first, because it zeroes the record and would wipe the position and yaw written
  // below.
  plant_scene_res(manager, at, type, index);
  float p[4] = {x, y, z, yaw};
  std::memcpy(qz_g2h(at + layout::kResMarkerPos), p, 12);
  std::memcpy(qz_g2h(at + layout::kResMarkerYaw), &p[3], 4);
  return at;
}

GuestAddress plant_hit_area(GuestAddress manager, GuestAddress at, uint32_t type, uint32_t index, int32_t value,
                            float x, float y, float z, float width, float depth, float angle) {
  // Zeroes and links the record before the hit fields go in; the other way round they would be
  // lost.
  plant_scene_res(manager, at, type, index);
  qz_guest_write32(at + layout::kResHitValue, static_cast<uint32_t>(value));
  const float f[6] = {x, y, z, width, depth, angle};
  std::memcpy(qz_g2h(at + layout::kResHitCentre), f, 12);
  std::memcpy(qz_g2h(at + layout::kResHitWidth), &f[3], 4);
  std::memcpy(qz_g2h(at + layout::kResHitDepth), &f[4], 4);
  std::memcpy(qz_g2h(at + layout::kResHitAngle), &f[5], 4);
  return at;
}

// The rows are 16 bytes apart, so the diagonal of the rotation part lies at 0, 20 and 40 and the
// position row starts at 48. The fourth word of each row stays 0.
GuestAddress plant_model(GuestAddress at, float x, float y, float z) {
  return GuestRecord(layout::kModel)
      .f32(layout::kModelMatrix + 0, 1.0f)
      .f32(layout::kModelMatrix + 20, 1.0f)
      .f32(layout::kModelMatrix + 40, 1.0f)
      .f32x3(layout::kModelMatrix + 48, x, y, z)
      .plant(at);
}

// Writes only these five fields into a row that already exists in guest memory. The rest of the
// row keeps its contents, unlike the functions that plant a whole zeroed record.
void plant_unit_row(GuestAddress row, GuestAddress genus, GuestAddress model, GuestAddress sceneRes, uint16_t charId,
                    int32_t sizeClass) {
  qz_guest_write32(row + layout::kUnitGenus, genus);
  qz_guest_write32(row + layout::kUnitModel, model);
  qz_guest_write32(row + layout::kUnitSceneRes, sceneRes);
  qz_guest_write32(row + layout::kUnitSizeClass, static_cast<uint32_t>(sizeClass));
  std::memcpy(qz_g2h(row + layout::kUnitCharId), &charId, 2);
}

GuestAddress plant_geometry(GuestAddress at, uint32_t flags, GuestAddress clump, GuestAddress world) {
  return GuestRecord(16).u32(layout::kGeomFlags, flags).u32(layout::kGeomClump, clump).u32(layout::kGeomWorld, world).plant(at);
}

// Changes just the room id and the sides byte of the cell. Rows are 256 bytes and cells 16, so
// column must be 0 to 15, or the write lands in another row. Column 3 of row 2 is at 72 + 512 + 48
// = 632 bytes into the state.
void plant_cell(GuestAddress state, int column, int row, uint16_t roomResId, uint8_t sides) {
  const GuestAddress cell = state + layout::kFldStateCells + layout::kCellRow * row + layout::kCellSize * column;
  std::memcpy(qz_g2h(cell + layout::kCellRoomResId), &roomResId, 2);
  *static_cast<uint8_t*>(qz_g2h(cell + layout::kCellSides)) = sides;
}

namespace {
// The state behind ScriptedRandom: either a list with the position of its next value or an
// xorshift word, plus the count of draws for both modes.
struct RandomState {
  std::vector<uint32_t> list;
  bool xorshift = false;
  uint32_t x = 0;
  size_t next = 0;
  int draws = 0;
} sRandom;

UnitRecord sUnitRecord;
UnitAnswers sUnitAnswers;

// Works like rec() but writes to the units' own log, so the two recorders can be read and reset
// apart.
void unit_rec(const char* fmt, ...) {
  char text[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  sUnitRecord.lines.push_back(text);
}

// Matched to the members of FldUnitCalls by position, so the order here must follow that struct.
const FldUnitCalls kUnitRecording = {
    [] {
      unit_rec("random_floor");
      return sUnitAnswers.random_floor;
    },
    [](const float* centre, float* move, float radius, uint16_t resId) {
      unit_rec("handle_collis %04x", resId);
      // Saved before the collide hook runs, since the hook may change the move and the record is
      // meant to hold it as the caller gave it. A 16-bit resource id fits a float exactly.
      sUnitRecord.collis.push_back({centre[0], centre[1], centre[2], move[0], move[1], move[2], radius, float(resId)});
      if (sUnitAnswers.collide) sUnitAnswers.collide(centre, move, radius, resId);
      return 0;
    },
    [](void* model, int16_t charId, uint16_t resId) {
      unit_rec("footstep %x %d %04x", qz_h2g(model), charId, resId);
    },
    [](const float* centre, float radius, const uint8_t* rgba, int32_t flag) {
      unit_rec("sphere_line");
      SphereLine s{{centre[0], centre[1], centre[2]}, radius, {rgba[0], rgba[1], rgba[2], rgba[3]}, flag};
      sUnitRecord.spheres.push_back(s);
    },
    [](uint32_t resId, float* position) {
      // The position is logged as a guest address, so callers are expected to pass a pointer into
      // guest memory.
      unit_rec("hero_log %04x %x", resId, qz_h2g(position));
      if (sUnitAnswers.hero_log) sUnitAnswers.hero_log(resId, position);
    },
    ScriptedRandom::draw,
    [](uint32_t genus) {
      unit_rec("genus_defeated %x", genus);
      for (uint32_t g : sUnitAnswers.defeated_genera)
        if (g == genus) return 1;
      return 0;
    },
    [](uint32_t row) -> uint8_t {
      unit_rec("think_mode %x", row);
      // The first matching pair wins if a test lists the same row twice.
      for (auto [r, mode] : sUnitAnswers.think_modes)
        if (r == row) return mode;
      return 0;
    },
    [](int32_t set) {
      unit_rec("idle_anim %d", set);
      return sUnitAnswers.idle_anim;
    },
    [](int32_t set) {
      unit_rec("run_anim %d", set);
      return sUnitAnswers.run_anim;
    },
    [](int32_t count, int32_t type, const float* points) -> void* {
      unit_rec("spline_create %d %d", count, type);
      // Reads 3 * count floats and replaces the points of any earlier spline, so only the latest
      // one can be evaluated.
      sUnitRecord.spline_points.assign(points, points + 3 * count);
      return &sUnitRecord;  // a token: the stand-in keeps no spline
    },
    [](void*, int32_t mode, float t, float* position, float*) {
      // Ignores the spline handle and works from the recorded points, so a spline with at least
      // one point must have been created since the last reset. With a first point of (10, 0, 5), t
      // = 0.25 gives (260, 0, 5). The last output argument is left unwritten.
      unit_rec("spline_eval %d", mode);
      sUnitRecord.spline_params.push_back(t);
      // A straight path from the first control point along +x, 1000 units over the parameter.
      position[0] = sUnitRecord.spline_points[0] + 1000.0f * t;
      position[1] = sUnitRecord.spline_points[1];
      position[2] = sUnitRecord.spline_points[2];
      return position;
    },
    [](void*) {
      unit_rec("spline_destroy");
      return 0;
    },
};
}  // namespace

// Starts from a fresh state, so the draw count, the list position and the xorshift mode of an
// earlier setup are all dropped.
void ScriptedRandom::values(std::vector<uint32_t> list) {
  sRandom = RandomState{};
  sRandom.list = std::move(list);
}
// The seed must not be 0: shifts and xors of 0 give 0, and every draw would return it.
void ScriptedRandom::xorshift(uint32_t seed) {
  sRandom = RandomState{};
  sRandom.xorshift = true;
  sRandom.x = seed;
}
// Every call counts, even one that finds no list. In xorshift mode the new state is also the
// result: seed 1 gives 270369 first. In list mode {5, 9} gives 5, 9, 5 and so on, and an empty
// list gives 0.
uint32_t ScriptedRandom::draw() {
  ++sRandom.draws;
  if (sRandom.xorshift) {
    uint32_t x = sRandom.x;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return sRandom.x = x;
  }
  if (sRandom.list.empty()) return 0;
  const uint32_t v = sRandom.list[sRandom.next];
  sRandom.next = (sRandom.next + 1) % sRandom.list.size();
  return v;
}
int ScriptedRandom::draws() { return sRandom.draws; }

UnitRecord& unit_record() { return sUnitRecord; }
UnitAnswers& unit_answers() { return sUnitAnswers; }
const FldUnitCalls& unit_recording_calls() { return kUnitRecording; }
// Leaves the random source with an empty list and a count of 0, so a test that needs values must
// script them after this call.
void reset_units() {
  sUnitRecord = UnitRecord{};
  sUnitAnswers = UnitAnswers{};
  ScriptedRandom::values({});
}


// ---- Camera files and the opmap table ----

namespace {
// Overwrites bytes in place and never grows the string, so the string must already reach at +
// sizeof v. The type of v sets how many bytes are written.
template <typename T>
void put(std::string& s, size_t at, T v) {
  std::memcpy(&s[at], &v, sizeof v);
}
}  // namespace

// Fills the full 104 bytes by offset; bytes that no member covers, such as 0 to 7 and the two
// after the 16-bit type, stay 0.
std::string CmrBuilder::build() const {
  std::string s(104, '\0');
  put(s, 8, fov);
  for (int i = 0; i < 16; ++i) put(s, 16 + 4 * i, matrix[i]);
  put(s, 80, type);
  for (int i = 0; i < 3; ++i) put(s, 84 + 4 * i, offset[i]);
  put(s, 96, radius);
  put(s, 100, height);
  // Done last because the writes above need all 104 bytes. A size above 104 lengthens the file
  // with zeros.
  s.resize(size);
  return s;
}

// A block is 4 bytes of count and 24 entries of 40 bytes, 964 in all. Entry 1 of block 1 has its
// group at 964 + 4 + 40 = 1008, its major at 1012 and its minor at 1014; the entry's other 32
// bytes stay 0.
std::string opmap_table(const std::vector<OpmapBlock>& blocks) {
  std::string s(964 * blocks.size(), '\0');
  for (size_t k = 0; k < blocks.size(); ++k) {
    const OpmapBlock& b = blocks[k];
    const size_t at = 964 * k;
    // The count is that of the list, or the override, while the loop below writes at most 24
    // entries: a list of 30 gives a count of 30 with 24 entries present.
    put(s, at, b.count >= 0 ? b.count : static_cast<int32_t>(b.entries.size()));
    for (size_t e = 0; e < b.entries.size() && e < 24; ++e) {
      put(s, at + 4 + 40 * e, b.entries[e].group);
      put(s, at + 8 + 40 * e, b.entries[e].major);
      put(s, at + 10 + 40 * e, b.entries[e].minor);
    }
  }
  return s;
}
// ---- Environment, hit and map files ----

namespace {

// Unlike the string version, this one grows the buffer with zeros to fit the value, which lets
// HbnBuilder append records by writing at the end.
template <typename T>
void put(std::vector<uint8_t>& b, size_t at, T v) {
  if (b.size() < at + sizeof v) b.resize(at + sizeof v, 0);
  std::memcpy(b.data() + at, &v, sizeof v);
}
// Only ever shortens, so the default of SIZE_MAX leaves the file whole.
std::vector<uint8_t> cut_to(std::vector<uint8_t> b, size_t cut) {
  if (cut < b.size()) b.resize(cut);
  return b;
}
std::string as_string(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

}  // namespace

std::vector<uint8_t> EnvBuilder::build() const {
  // The number of version steps above 0x10000, held to 0 to 4; it picks the file's length and
  // which later blocks are written. Version 0x10002 gives 2 and 0x1EC bytes. A version outside the
  // range still goes into the header as given, with the nearest layout.
  const uint32_t n = version < 0x10000 ? 0 : (version - 0x10000 > 4 ? 4 : version - 0x10000);
  const size_t extent[5] = {0x130, 0x13C, 0x1EC, 0x1FC, 0x200};
  std::vector<uint8_t> b(extent[n], 0);
  put<uint32_t>(b, 0, 0x454E5600);
  put<uint32_t>(b, 4, version);
  for (int i = 0; i < 4; ++i) b[8 + i] = filter[i];
  for (int i = 0; i < 3; ++i) b[0x0C + i] = colour[i];
  b[0x0F] = fogOn;
  put<float>(b, 0x10, fogPlane);
  put<float>(b, 0x14, farClip);
  put<float>(b, 0x18, nearClip);
  for (int i = 0; i < 4; ++i) put<float>(b, 0x1C + 4 * i, ambient[i]);
  for (int i = 0; i < 4; ++i) put<float>(b, 0x2C + 4 * i, directional[i]);
  for (int i = 0; i < 16; ++i) put<float>(b, 0x40 + 4 * i, matrix[i]);
  for (int i = 0; i < 176; ++i) b[0x80 + i] = static_cast<uint8_t>(npcLightSeed + i);
  if (n >= 1)
    for (int i = 0; i < 3; ++i) put<float>(b, 0x130 + 4 * i, worldSurface[i]);
  // The sum is cut to 8 bits: with the default seed of 0x80, byte 128 of the block wraps to 0.
  if (n >= 2)
    for (int i = 0; i < 176; ++i) b[0x13C + i] = static_cast<uint8_t>(charLightSeed + i);
  // These floats start at 0x1F0, not at 0x1EC where the previous block ends; the four bytes
  // between stay 0.
  if (n >= 3)
    for (int i = 0; i < 3; ++i) put<float>(b, 0x1F0 + 4 * i, charSurface[i]);
  if (n >= 4) {
    for (int i = 0; i < 3; ++i) b[0x1FC + i] = overrideColour[i];
    b[0x1FF] = overrideOn;
  }
  return cut_to(b, cut);
}
std::string EnvBuilder::image() const { return as_string(build()); }

// Works in two passes over the same eight lists: counts into the header, then the records behind
// it in that order. A list that the version doesn't reach is left out of both, even if it holds
// records. Version 0x10001 has a 48-byte header and carries the areas and types 14 to 17.
std::vector<uint8_t> HbnBuilder::build() const {
  const uint32_t n = version < 0x10000 ? 0 : (version - 0x10000 > 3 ? 3 : version - 0x10000);
  const size_t header[4] = {40, 48, 56, 72};
  const uint32_t countAt[8] = {0x08, 0x10, 0x18, 0x20, 0x28, 0x30, 0x38, 0x40};
  const uint32_t fromN[8] = {0, 0, 0, 0, 1, 2, 3, 3};
  std::vector<uint8_t> b(header[n], 0);
  put<uint32_t>(b, 0, 0x48424E00);
  put<uint32_t>(b, 4, version);
  // Record order: areas, 14, 15, 16, 17, 21, 18, 19.
  const std::vector<HbnPiece>* pieceLists[8] = {nullptr, &pieces[0], &pieces[1], &pieces[2],
                                                 &pieces[3], nullptr,    &pieces[4], &pieces[5]};
  for (int k = 0; k < 8; ++k) {
    if (n < fromN[k]) continue;
    const size_t records = k == 0 ? areas.size() : (k == 5 ? type21.size() : pieceLists[k]->size());
    // An override changes this word alone; the records written below remain those in the list, so
    // a test can make the two disagree.
    put<uint32_t>(b, countAt[k], counts[k] >= 0 ? static_cast<uint32_t>(counts[k]) : static_cast<uint32_t>(records));
  }
  for (int k = 0; k < 8; ++k) {
    if (n < fromN[k]) continue;
    if (k == 0 || k == 5) {
      for (const HbnArea& a : k == 0 ? areas : type21) {
        // The start is taken once per record, because each put below grows the buffer and moves
        // its end.
        const size_t at = b.size();
        put<uint16_t>(b, at, a.id);
        put<uint16_t>(b, at + 2, a.value);
        put<uint32_t>(b, at + 4, a.attribute);
        for (int i = 0; i < 3; ++i) put<float>(b, at + 8 + 4 * i, a.centre[i]);
        put<float>(b, at + 20, a.width);
        put<float>(b, at + 24, a.depth);
        put<float>(b, at + 28, a.angle);
      }
    } else {
      for (const HbnPiece& p : *pieceLists[k]) {
        const size_t at = b.size();
        put<uint16_t>(b, at, p.id);
        // No member of HbnPiece covers these two bytes; they get a fixed nonzero value, so a
        // reader that took them for part of the id or the position would show it.
        put<uint16_t>(b, at + 2, 0xBEEF);
        for (int i = 0; i < 3; ++i) put<float>(b, at + 4 + 4 * i, p.position[i]);
        put<float>(b, at + 16, p.value);
      }
    }
  }
  return cut_to(b, cut);
}
std::string HbnBuilder::image() const { return as_string(build()); }

std::vector<uint8_t> MapBuilder::build() const {
  std::vector<uint8_t> b(4 + 4096, 0);
  put<uint32_t>(b, 0, 0x4D415000);
  // Keeps the low 8 bits: with seed 1 the cells run 1, 8, 15, and cell 37 is 260, stored as 4. As
  // 7 is odd, each run of 256 cells holds every byte value once before the pattern repeats.
  for (size_t i = 0; i < 4096; ++i) b[4 + i] = static_cast<uint8_t>(i * 7 + seed);
  return cut_to(b, cut);
}
std::string MapBuilder::image() const { return as_string(build()); }

}  // namespace field_test
