// The field event task's battle half frame by frame on planted unit rows, genus records, objects
// and the teleport pad, with the real sight query: the swing and its strike window, the battle
// request, the encounters, the tear-down, the battle start and the rebuild, and the left-behind
// followers' placement. The neighbours of both tables are recorders; the battle is a stand-in task.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Harlow/Field/q_data.h"
#include "Harlow/Field/q_event.h"
#include "Harlow/Field/q_event_calls.h"
#include "Harlow/Field/q_fldSight.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_pad.h"
#include "Kernel/process.h"
#include "Scene/resrc_mng.h"
#include "Harlow/Field/q_unit_enemy.h"
#include "Harlow/Field/q_unit_object.h"
#include "Graphics/Model/mdl.h"
#include "Pennick/w_stparts_ene.h"
#include "party_fixture.h"
#include "unit_fixture.h"

namespace field_test {
namespace {

struct Answers {
  int32_t seconds = -1;
  int32_t touched = -1;
  std::set<GuestAddress> defeated;
  std::set<int32_t> flags;
  std::set<int32_t> solo;
  std::vector<GuestAddress> encounterRows;  // the skirmish holding the struck enemy, when not empty
  uint8_t thinkMode = 0;
  int32_t weaponType = 0;
  float frame = 0;
  uint32_t eplFrame = 0;
  uint32_t scenario = 0;
  int32_t fadeDone = 0, fadeAllows = 1, randomFloor = 0, bossFloor = 0, engage = 1;
  int32_t ready = 1;  // the loads and installs
  KwlnTask* battle = nullptr;
  bool battleStarts = true;             // false: btlStart gives no task
  int32_t partyPanel = 0, panelReady = 1, smapReady = 1;
  // Differs from the type 1 that a swing switches to, so the recorded "camera_type 7" shows that
  // the earlier type was read and put back.
  int32_t cameraType = 7;
};
// Shared by both call tables and the fixture, and reset in SetUp before the tables are handed to
// the program.
Answers ans;
// The neighbours' calls in the order they came, one string each: the name, then the arguments in
// decimal. Tests clear it in midstream so that a later check cannot be met by an earlier call.
std::vector<std::string> lines;
// Filled by the observer that SetUp installs. It keeps the path pointer it was given, not a copy
// of the text.
std::vector<std::pair<const char*, int>> asserts;

void rec(const std::string& s) { lines.push_back(s); }
// Taking 64 bits lets signed ids and guest addresses go through one helper without wrapping.
// Callers cast floats first, which cuts the fraction off: a position of 50.9 would be recorded as
// 50.
std::string n(int64_t v) { return std::to_string(v); }
// The body does nothing and returns 0, and there is no work data or destroy callback. The battle
// made this way runs until a test removes it from the list, and that removal is what the event
// task sees as the battle's end.
KwlnTask* stand_in(const char* name) {
  return kwlnTaskCreate(nullptr, name, 10, [](KwlnTask*) -> GuestAddress { return 0; }, nullptr, nullptr);
}
// Compares whole lines, so a check has to spell out each recorded argument: "stream 1 9" would not
// find "stream 1 9 2 12".
bool has(const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
// Gives the index of the first match, or -1 when there is none. An order check of the form at(a) <
// at(b) can therefore only pass when b was recorded, because no index is below -1.
int64_t at(const std::string& line) {
  const auto it = std::find(lines.begin(), lines.end(), line);
  return it == lines.end() ? -1 : it - lines.begin();
}

FldEventTaskCalls task_calls() {
  FldEventTaskCalls t = fld_event_task_default_calls();
  t.pad_mode = [](KwlnTask*, int32_t m) { rec("pad_mode " + n(m)); };
  t.encounters_paused = [](int32_t p) { rec("encounters " + n(p)); };
  t.periodic_support_disabled = [](KwlnTask*, int32_t d) { rec("periodic_off " + n(d)); };
  t.pop_paused = [](KwlnTask*, int32_t p) { rec("pop " + n(p)); };
  t.enemies_paused = [](int32_t p) { rec("enemies " + n(p)); };
  t.followers_paused = [](int32_t e, int32_t p) { rec("followers " + n(e) + " " + n(p)); };
  t.smap_visible = [](KwlnTask*, int32_t v) { rec("smap " + n(v)); };
  t.panel_visible = [](KwlnTask*, int32_t v) { rec("panel " + n(v)); };
  t.time_limit_seconds = [] { return ans.seconds; };
  t.time_limit = [](int32_t run) { rec("time_limit " + n(run)); };
  t.stop_channel = [](int32_t ch) { rec("stop_channel " + n(ch)); };
  t.event_voice = [](int32_t clip) { rec("voice " + n(clip)); };
  t.fade_out_done = [] { return ans.fadeDone; };
  t.close_assist = [] { rec("close_assist"); };
  t.sound_cue = [](int32_t, int32_t, int32_t) {};
  t.flag = [](int32_t f) { return ans.flags.count(f) ? 1 : 0; };
  // Changes ans.flags as well as recording the call, so a flag the program clears reads as clear
  // from the next query on. The encounter-flag test compares the set itself after the battle, not
  // only the lines.
  t.set_flag = [](int32_t f, int32_t v) {
    rec("set_flag " + n(f) + " " + n(v));
    if (v) ans.flags.insert(f);
    else ans.flags.erase(f);
  };
  t.touched_row = [] { return ans.touched; };
  // Stores the row too: once the rebuild writes -1, later frames find no touching enemy and
  // exploration does not run straight into another encounter.
  t.set_touched_row = [](int32_t row) {
    rec("touched " + n(row));
    ans.touched = row;
  };
  t.enemies_grace = [](int32_t on) { rec("grace " + n(on)); };
  t.genus_defeated = [](GuestAddress genus) { return ans.defeated.count(genus) ? 1 : 0; };
  t.held_weapon_type = [](GuestAddress) { return ans.weaponType; };
  t.think_mode = [](GuestAddress) { return ans.thinkMode; };
  t.script_from_memory = [](GuestAddress, uint32_t, int32_t proc) {
    rec("script " + n(proc));
    return stand_in("script");
  };
  t.anim_set = [](GuestAddress m, int32_t slot, int32_t id, int32_t blend, int32_t loop) {
    rec("anim " + n(m) + " " + n(slot) + " " + n(id) + " " + n(blend) + " " + n(loop));
  };
  t.anim_speed = [](GuestAddress, float s) { rec("anim_speed " + n(static_cast<int64_t>(s))); };
  t.destroy_pc_badstat = [] { rec("badstat_end"); };
  t.ec_setup = [] { return 1; };
  t.save_think_states = [] { rec("save_think"); };
  t.release_pc_res = [](int32_t k) { rec("release_pc " + n(k)); };
  t.release_ec_res = [](int32_t k) { rec("release_ec " + n(k)); };
  t.has_party_panel = [] { return ans.partyPanel; };
  t.create_party_panel = [](KwlnTask*) { return stand_in("party panel"); };
  t.party_panel_ready = [](KwlnTask*) { return ans.panelReady; };
  t.refresh_party_panel = [] { rec("refresh_panel"); };
  t.tower_field = [] { return 1; };
  t.restore_pc = [](int32_t k) { rec("restore_pc " + n(k)); };
  t.restore_ec = [] { rec("restore_ec"); };
  t.create_smap = [](KwlnTask*) {
    rec("create_smap");
    return stand_in("smap");
  };
  t.smap_ready = [](KwlnTask*) { return ans.smapReady; };
  t.camera_follow = [](KwlnTask*, uint32_t id) { rec("camera_follow " + n(id)); };
  t.create_pad = [](KwlnTask*, GuestAddress controller, GuestAddress) {
    rec("create_pad " + n(controller));
    return stand_in("pad");
  };
  return t;
}

FldEventBattleCalls battle_calls() {
  FldEventBattleCalls b{};
  b.anim_frame = [](GuestAddress) { return ans.frame; };
  b.anim_time = [](GuestAddress, float t) { rec("anim_time " + n(static_cast<int64_t>(t))); };
  // Post-concatenated translation of a planted model: its position moves by v.
  b.translate = [](GuestAddress model, const float* v) {
    float* p = qz_guest_ptr<float>(model) + 12;
    for (int i = 0; i < 3; ++i) p[i] += v[i];
  };
  // Finding no helper is the default, so a swing gets no weapon matrix unless a test replaces this
  // entry, as the scenario mode 1 test does.
  b.helper_matrix = [](GuestAddress, uint16_t, SgMatrix*) { return 0; };
  b.stream = [](int32_t s, int32_t c, int32_t set, int32_t num) {
    rec("stream " + n(s) + " " + n(c) + " " + n(set) + " " + n(num));
  };
  // The returned 2 is the slot number that the program should hand to the later effect calls. The
  // enemy-first test looks for it in "epl_status 2 3".
  b.epl_start = [](GuestAddress task, const float* p) {
    rec("epl " + n(task) + " " + n(static_cast<int64_t>(p[0])) + " " + n(static_cast<int64_t>(p[1])) + " " +
        n(static_cast<int64_t>(p[2])));
    return 2;
  };
  b.epl_status = [](GuestAddress, int32_t slot, int32_t st) { rec("epl_status " + n(slot) + " " + n(st)); };
  b.epl_matrix = [](GuestAddress, int32_t, const SgMatrix*) { rec("epl_matrix"); };
  b.epl_frame = [](GuestAddress, int32_t) { return ans.eplFrame; };
  b.raycast = [](const float*, float*) { return 0; };
  b.rumble = [](int32_t a, int32_t i, int32_t on, int32_t off) {
    rec("rumble " + n(a) + " " + n(i) + " " + n(on) + " " + n(off));
  };
  b.scenario_mode = [] { return ans.scenario; };
  b.any_follower_paused = [] { return 0; };
  b.follower_in_solo_battle = [](int32_t m) { return ans.solo.count(m) ? 1 : 0; };
  b.encounter_of = [](GuestAddress) { return ans.encounterRows.empty() ? nullptr : qz_guest_ptr<KwlnTask>(0x1500000); };
  b.encounter_count = [](KwlnTask*) { return static_cast<int32_t>(ans.encounterRows.size()); };
  b.encounter_entry = [](KwlnTask*, int32_t k) { return ans.encounterRows[static_cast<size_t>(k)]; };
  b.will_engage = [](GuestAddress) { return ans.engage; };
  b.random_floor = [] { return ans.randomFloor; };
  b.boss_floor = [] { return ans.bossFloor; };
  b.idle_anim = [](int32_t) { return 11; };
  b.destroy_unit = [](GuestAddress row) { rec("destroy_unit " + n(row)); };
  b.camera_type = [](KwlnTask*) { return ans.cameraType; };
  b.set_camera_type = [](KwlnTask*, int32_t t) { rec("camera_type " + n(t)); };
  b.smap_fixed = [](KwlnTask*, int32_t on) { rec("smap_fixed " + n(on)); };
  b.time_limit_frozen = [](int32_t on) { rec("frozen " + n(on)); };
  b.battle_fade = [](int32_t t) { rec("battle_fade " + n(t)); };
  b.battle_fade_allows = [] { return ans.fadeAllows; };
  // Records the request's address, which the tests compare with the event task's own battleRequest
  // buffer. With battleStarts false both the result and ans.battle become null, so
  // battle_and_back() has no task to remove.
  b.battle_start = [](GuestAddress request) {
    rec("btl_start " + n(request));
    return ans.battle = ans.battleStarts ? stand_in("battle") : nullptr;
  };
  b.stop_floor_effect = [] { rec("floor_effect 0"); };
  b.save_camera = [](void* state, KwlnTask*) {
    rec("save_camera");
    std::memset(state, 0x5A, 96);
  };
  b.release_field_buffer = [] { rec("release_script"); };
  b.apply_pc_weapon_anims = [] { rec("weapon_anims"); };
  b.destroy_encounter_tasks = [] { rec("encount_end"); };
  b.destroy_battle_effects = [] { rec("btl_effects_end"); };
  b.destroy_field_res = [](GuestAddress r) { rec("fldrc_destroy " + n(r)); };
  b.scene_destroy = [] { rec("scene_destroy"); };
  b.clear_effect_layer = [](int32_t l) { rec("effect_layer " + n(l)); };
  b.fldpac_loaded = [] { return ans.ready; };
  b.fpc_loaded = [] { return ans.ready; };
  b.request_fldpac = [](int32_t a, int32_t m) { rec("request_fldpac " + n(a) + " " + n(m)); };
  b.destroy_fldpac = [] { rec("destroy_fldpac"); };
  b.destroy_fpc = [] { rec("destroy_fpc"); };
  b.set_hp = [](int32_t id, int32_t hp) { rec("hp " + n(id) + " " + n(hp)); };
  b.clear_bad_status = [](int32_t id, uint32_t bits) { rec("badstat " + n(id) + " " + n(bits)); };
  b.request_battle_effect_archive = [] { rec("btl_archive"); };
  b.create_ec_models = [] { rec("ec_models"); };
  b.request_table = [](int32_t a, int32_t m) -> GuestAddress {
    rec("request_table " + n(a) + " " + n(m));
    return 0x111;
  };
  b.install_table = [](GuestAddress r) {
    rec("install_table " + n(r));
    return ans.ready;
  };
  b.request_script = [](int32_t a) -> GuestAddress {
    rec("request_script " + n(a));
    return 0x222;
  };
  b.install_script = [](GuestAddress r, int32_t) {
    rec("install_script " + n(r));
    return ans.ready;
  };
  b.scene_load = [](int32_t a, int32_t m) { rec("scene_load " + n(a) + " " + n(m)); };
  b.apply_placement = [](KwlnTask*) { rec("placement"); };
  b.alt_minor = [](KwlnTask*) { rec("alt_minor"); };
  b.create_battle_effects = [] { return ans.ready; };
  b.battle_effects_loaded = [] { return ans.ready; };
  b.ec_models_streamed = [] { return ans.ready; };
  b.scene_load_finished = [] { return ans.ready; };
  b.shorten_reaper = [](KwlnTask*, uint32_t f) { rec("shorten_reaper " + n(f)); };
  b.summon_reaper = [](KwlnTask*) { rec("summon_reaper"); };
  b.place_teleport_pad = [] { rec("teleport_pad"); };
  b.recreate_object_models = [] { rec("object_models"); };
  b.rebuild_event_grid = [] { rec("event_grid"); };
  b.create_camera = [](KwlnTask*) {
    rec("create_camera");
    return stand_in("camera");
  };
  b.restore_camera = [](KwlnTask*, const void* state) {
    rec("restore_camera " + n(static_cast<const uint8_t*>(state)[95]));
  };
  b.stream_task = [](KwlnTask*) {
    rec("stream_task");
    return stand_in("stream");
  };
  // The after-battle stream counts as finished as soon as it is asked about, so its task word is
  // set after one frame and cleared after the next.
  b.stream_finished = [](KwlnTask*) { return 1; };
  b.create_trans_wall = [](KwlnTask*, GuestAddress controller) {
    rec("trans_wall " + n(controller));
    return stand_in("wall");
  };
  b.start_bgm = [] { rec("bgm"); };
  b.start_floor_effect = [] { rec("floor_effect 1"); };
  b.fade_in = [] { rec("fade_in"); };
  return b;
}

// The weapon record of held type 0 (frames 10 to 40, lunge until 20, return after 30, 120
// units, hit frame 22, 60 degrees, reach 500) and of type 6 (the same).
struct Weapon {
  // The fields fill 24 bytes without padding, the stride at which SetUp copies them into the
  // table, so their order and widths must stay. The numbers give a lunge of 20 - 10 = 10 frames at
  // 120 / 10 = 12 units each, a return of 40 - 30 = 10 frames, and strikes on frames 22 to 26.
  int16_t start = 10, end = 40, lungeEnd = 20, returnStart = 30;
  float distance = 120;
  uint32_t hit = 22;
  float fov = 60, reach = 500;
};

// Drives the event task one update at a time. SetUp plants the hero, a weapon table and a field
// root, installs the recorders and runs the first update, so a test starts in state 1 with an
// empty record. The helpers then move the task on by changing ans between frames, and several
// tests write the state directly to enter a step without playing what leads to it.
class EventBattle : public FieldUnits {
 protected:
  void SetUp() override {
    FieldUnits::SetUp();
    // This is 180/pi in single precision: an angle of pi/3 radians times it gives the 60 degrees
    // of the weapon record's field of view.
    const float k = 57.2957763671875f;
    std::memcpy(qz_g2h(kFldRadToDeg), &k, 4);
    ans = Answers{};
    lines.clear();
    asserts.clear();
    taskCalls_ = task_calls();
    battleCalls_ = battle_calls();
    // The program gets the address of the fixture's table, not a copy. A test can therefore
    // replace an entry of battleCalls_ or taskCalls_ after SetUp and have it used from the next
    // frame, and TearDown has to withdraw both pointers before the fixture goes away.
    Q_FldEvent_UseTaskCalls(&taskCalls_);
    Q_FldEvent_UseBattleCalls(&battleCalls_);
    // This ray hook is separate from the raycast entry of the battle table, so a test that
    // replaces that entry leaves this one answering 0.
    Q_FldEvent_UseRaycast([](const float*, float*) { return 0; });
    Q_AssertObserve([](const char* path, int line) { asserts.push_back({path, line}); });
    qz_guest_write32(kFldEventInputLockSwitch, 0);
    qz_guest_write32(kFldEventSwingKillSwitch, 0);
    // Room for eight records, of which only types 0 and 6 are filled. The count written below
    // bounds the held types the program accepts, and one test lowers it to shut type 6 out.
    const GuestAddress weapons = zeroed(24 * 8);
    for (int t : {0, 6}) {
      const Weapon wr;
      std::memcpy(qz_g2h(weapons + 24 * t), &wr, sizeof wr);
    }
    qz_guest_write32(kFldEnemyWeaponRecords, weapons);
    qz_guest_write32(kFldEnemyWeaponRecordCount, 8);
    qz_guest_ptr<HPadRecord>(kwln::kPads)->pressed = 0;
    // The hero at (0, 0, 100) facing +z, with its scene resource (id 0x400, controller 0x4444).
    heroModel_ = plant_model(zeroed(layout::kModel), 0, 0, 100);
    heroRes_ = zeroed(layout::kSceneResRecord);
    // Both values are traced through the rebuild: the camera is told to follow resource 0x400
    // (1024 in the record), and the new pad and walls must receive the controller 0x4444.
    qz_guest_ptr<SceneRes>(heroRes_)->resID = 0x400;
    qz_guest_write32(heroRes_ + scene_res::kCharCtlTask, 0x4444);
    plant_unit_row(qz_h2g(fld_party_row(0)), genus(), heroModel_, heroRes_, 1);
    task_ = Q_FldEvent_CreateTasks(nullptr);
    ASSERT_NE(task_, nullptr);
    FldState* f = fld_state();
    f->eventTask = qz_h2g(task_);
    f->cameraTask = qz_h2g(stand_in("camera"));
    f->smapTask = qz_h2g(stand_in("smap"));
    for (int i = 0; i < 10; ++i) f->battleEffectTasks[i] = 0x1700000 + 0x100 * static_cast<uint32_t>(i);
    root_ = zeroed(sizeof(FldRootWork));
    // The field's numbers come back in several expectations: the packs are requested for 40 3, and
    // an enemy without a stage of its own gives stage 40 + 200 = 240.
    qz_guest_ptr<FldRootWork>(root_)->major = 40;
    qz_guest_ptr<FldRootWork>(root_)->minor = 3;
    f->rootTask = qz_h2g(kwlnTaskCreate(nullptr, "field root", 10, [](KwlnTask*) -> GuestAddress { return 0; },
                                        nullptr, qz_g2h(root_)));
    // The first update takes the new task to state 1, and for that the hero's row, the field words
    // and the root must already be in place. What it recorded is dropped, so that each test sees
    // only its own calls.
    frame();
    ASSERT_EQ(w()->state, 1);
    lines.clear();
  }
  void TearDown() override {
    // The hooks are withdrawn while the fixture still exists, because the two call tables they
    // point to are its members. The base fixture is torn down last.
    Q_AssertObserve(nullptr);
    Q_FldEvent_UseTaskCalls(nullptr);
    Q_FldEvent_UseBattleCalls(nullptr);
    Q_FldEvent_UseRaycast(nullptr);
    FieldUnits::TearDown();
  }
  FldEventWork* w() { return static_cast<FldEventWork*>(kwlnTaskGetWorkData(task_)); }
  // Writes the pad word on each call, so a button passed in is down for one update and released by
  // the next plain frame(). The update is called directly, so one call is one step of the state
  // machine.
  void frame(uint16_t pressed = 0) {
    qz_guest_ptr<HPadRecord>(kwln::kPads)->pressed = pressed;
    run([&] { Q_FldEvent_UpdateFldEventTask(task_); });
  }
  // A genus record: its DatUnit (character id at byte 2) and encounter id.
  GuestAddress genus(int16_t charId = 0, uint16_t encounter = 0) {
    // Only the fields the tests need are set: the unit's address at byte 4 of the record, the
    // encounter id at byte 8, and the character id at byte 2 of the unit. Byte 10, which mark()
    // reads, starts at zero.
    const GuestAddress g = zeroed(16), unit = zeroed(8);
    qz_guest_write32(g + 4, unit);
    std::memcpy(qz_g2h(unit + 2), &charId, 2);
    std::memcpy(qz_g2h(g + 8), &encounter, 2);
    return g;
  }
  // The byte that filling the battle request sets to 1 for a follower who joins and leaves at 0
  // for one left behind. The placement after the battle moves a left-behind follower only when it
  // is set.
  static uint8_t mark(GuestAddress genus) { return *qz_guest_ptr<uint8_t>(genus + 10); }
  // An enemy row at (x, 0, z), listed in the event grid, with its encounter-table row.
  GuestAddress enemy(int e, float x, float z, uint16_t encounter = 300, int16_t stageMajor = 0,
                     int16_t stageMinor = 0) {
    // Calling this again for the same e plants a new genus record and a new encounter row. A loop
    // that names the enemy's genus in ans.defeated must therefore read it from the row after this
    // call.
    const GuestAddress row = qz_h2g(fld_enemy_row(e));
    plant_unit_row(row, genus(0, encounter), plant_model(zeroed(layout::kModel), x, 0, z), zeroed(16));
    // Bytes 18 and 20 hold the encounter's own stage. Left at zero they mean that it has none, and
    // the request falls back to the field's major number plus 200 and minor 1.
    const GuestAddress er = zeroed(28);
    std::memcpy(qz_g2h(er + 18), &stageMajor, 2);
    std::memcpy(qz_g2h(er + 20), &stageMinor, 2);
    fld_enemy_row(e)->encountRow = er;
    // The row goes into the first empty slot of block (0, 0) whatever x and z are, and the break
    // keeps one call from filling the rest of the list with it.
    FldEventGridBlock* b = fld_event_grid_block(0, 0);
    for (auto& slot : b->enemies)
      if (!slot) {
        slot = row;
        break;
      }
    return row;
  }
  // A follower row m at (x, 0, z) with its genus record.
  GuestAddress follower(int m, float x, float z, int16_t charId) {
    // The character id goes into both the genus record's unit and the row. It is the number that
    // the recorded "hp" and "badstat" lines carry, not the row index m: row 1 is planted with id
    // 2.
    const GuestAddress row = qz_h2g(fld_party_row(m));
    plant_unit_row(row, genus(charId), plant_model(zeroed(layout::kModel), x, 0, z), zeroed(16),
                   static_cast<uint16_t>(charId));
    return row;
  }
  const float* hero_pos() { return qz_guest_ptr<float>(heroModel_) + 12; }
  // Offsets as the tests read them: flags at 0, the hero's genus at 4 and the joining followers'
  // at 8, 12 and 16, the enemy's genus at 20, the stage as two 16-bit numbers at 24 and 26, and
  // from 28 on pairs of a left-behind follower's genus and its distance.
  uint8_t req(uint32_t offset) { return w()->battleRequest[offset]; }
  uint32_t req32(uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, w()->battleRequest + offset, 4);
    return v;
  }
  float reqf(uint32_t offset) {
    float v;
    std::memcpy(&v, w()->battleRequest + offset, 4);
    return v;
  }
  int16_t req16(uint32_t offset) {
    int16_t v;
    std::memcpy(&v, w()->battleRequest + offset, 2);
    return v;
  }
  static GuestAddress fld_row_model(GuestAddress row) { return qz_guest_ptr<FldUnit>(row)->model; }
  // Writes only the position, bytes 48 to 59 of the saved matrix. This is the copy of a unit's
  // place that the placement after the battle works on, apart from the matrix in its model.
  static void saved_pos(FldUnit* row, float x, float y, float z) {
    const float p[3] = {x, y, z};
    std::memcpy(row->savedMatrix + 48, p, 12);
  }
  static const float* saved(const FldUnit* row) { return reinterpret_cast<const float*>(row->savedMatrix + 48); }
  void fill(GuestAddress enemyRow) {
    run([&] { Q_FldEvent_FillBtlStartInfo(qz_h2g(w()->battleRequest), enemyRow); });
  }
  void place() {
    run([&] { Q_FldEvent_PlaceExtraPartyInHeroCell(qz_h2g(w()->battleRequest)); });
  }
  // An enemy-first encounter with enemy row e, played up to the tear-down (state 9).
  void to_tear_down(int e) {
    // Each frame moves one state on: the touch gives state 4, the animation reaching frame 13
    // gives 5, and the effect's frame 5 gives 9. ans.frame and ans.eplFrame keep these values
    // afterwards, so a test that needs an earlier frame must set it again.
    ans.touched = e;
    frame();
    ans.frame = 13;
    frame();
    ans.eplFrame = 5;
    frame();
    ASSERT_EQ(w()->state, 9);
  }
  // The same up to the battle start (state 14).
  void to_battle_start(int e) {
    to_tear_down(e);
    // With the fade allowing it and the loads ready, each update takes one step: 9, 10, 11, 12,
    // 13, 14.
    for (int i = 0; i < 5; ++i) frame();
    ASSERT_EQ(w()->state, 14);
    ans.touched = -1;
  }
  // From the battle start back to exploration, the battle ending at once.
  void battle_and_back() {
    // The first frame asks for the battle and reaches state 15 even when none was started. Ending
    // the task then lets the rebuild run from 15 to 20, which takes five frames when nothing
    // waits; the limit of 8 only stops a stuck run. ans.fadeDone stays 1 at the end, so tests that
    // loop set it back to 0.
    frame();
    ASSERT_EQ(w()->state, 15);
    if (ans.battle) kwlnTaskRemoveFromList(ans.battle);
    for (int i = 0; i < 8 && w()->state != 20; ++i) frame();
    ASSERT_EQ(w()->state, 20);
    ans.fadeDone = 1;
    frame();
    ASSERT_EQ(w()->state, 1);
  }
  // Swing frames f0..f1 (the hero's animation reports each).
  void swing_frames(int f0, int f1) {
    // Stops as soon as the task leaves state 8, so f1 may lie past the end of the swing. The added
    // half puts each reported time inside its frame, for example 22.5 for frame 22, away from the
    // boundary between two frames.
    for (int f = f0; f <= f1 && w()->state == 8; ++f) {
      ans.frame = static_cast<float>(f) + 0.5f;
      frame();
    }
  }

  FldEventTaskCalls taskCalls_{};
  FldEventBattleCalls battleCalls_{};
  GuestAddress heroModel_ = 0, heroRes_ = 0, root_ = 0;
  KwlnTask* task_ = nullptr;
};

TEST_F(EventBattle, FollowersJoinUnder2000AndAreLeftBehindFromItUnlessListedOrInSoloBattle) {
  const GuestAddress e = enemy(0, 0, 400);
  follower(1, 0, 100 + 1999.9f, 2);  // just under 2000 from the hero
  follower(2, 2000, 100, 3);         // exactly 2000: left behind
  follower(3, 0, 100 + 50, 4);       // in solo battle and not in the skirmish: neither
  ans.solo = {3};
  fill(e);
  // The hero stands at z 100, so follower 1 is 1999.9 away and joins while follower 2 is exactly
  // 2000 away and does not: the limit itself is already too far.
  EXPECT_EQ(req32(4), fld_party_row(0)->genus);
  EXPECT_EQ(req32(8), fld_party_row(1)->genus);
  EXPECT_EQ(req32(12), 0u);
  EXPECT_EQ(req32(20), fld_enemy_row(0)->genus);
  EXPECT_EQ(req32(28), fld_party_row(2)->genus);
  EXPECT_EQ(reqf(32), 2000.0f);
  EXPECT_EQ(req32(36), 0u);
  EXPECT_EQ(mark(fld_party_row(1)->genus), 1);
  EXPECT_EQ(mark(fld_party_row(2)->genus), 0);

  // Listed among the skirmish's entries, the solo follower takes the distance test and joins.
  ans.encounterRows = {qz_h2g(fld_party_row(3))};
  fill(e);
  // Joining followers are packed without gaps: follower 2 is still left behind, so follower 3,
  // only 50 units away, takes the second place at offset 12 and not the third.
  EXPECT_EQ(req32(12), fld_party_row(3)->genus);
  EXPECT_EQ(mark(fld_party_row(3)->genus), 1);

  // On field 51/1 every follower joins, whatever the distance.
  qz_guest_ptr<FldRootWork>(root_)->major = 51;
  qz_guest_ptr<FldRootWork>(root_)->minor = 1;
  fill(e);
  EXPECT_EQ(req32(8), fld_party_row(1)->genus);
  EXPECT_EQ(req32(12), fld_party_row(2)->genus);
  EXPECT_EQ(req32(16), fld_party_row(3)->genus);
  // The earlier fills left follower 2's genus here. Zero shows that filling the request again also
  // empties the left-behind list.
  EXPECT_EQ(req32(28), 0u);
  EXPECT_EQ(mark(fld_party_row(2)->genus), 1);
}

TEST_F(EventBattle, ASwingIntoTheAirLungesReturnsAndEndsExactlyWhereItStarted) {
  ans.weaponType = 6;
  frame(0x40);  // cross with nothing in reach: the swing starts
  ASSERT_EQ(w()->state, 8);
  EXPECT_TRUE(has("anim " + n(heroModel_) + " 0 4 0 32"));
  EXPECT_TRUE(has("anim_time 10"));
  EXPECT_TRUE(has("stream 1 8 1 73"));
  EXPECT_TRUE(has("camera_type 1"));
  EXPECT_TRUE(has("smap_fixed 1"));
  EXPECT_TRUE(has("encounters 1"));
  // These follow from the weapon record: frames 10 to 20 for the lunge, 30 to 40 for the return,
  // and 120 units over 10 frames.
  EXPECT_EQ(w()->lungeFrames, 10);
  EXPECT_EQ(w()->returnFrames, 10);
  EXPECT_EQ(w()->lungeStep, 12.0f);
  lines.clear();
  swing_frames(10, 14);
  // The hero faces +z, so a lunge along -at lowers z from 100. At its end he stands at 100 - 120 =
  // -20, and the return brings the same 120 units back, which is why the final position can be
  // compared exactly.
  EXPECT_LT(hero_pos()[2], 100.0f);  // lunging back along -at
  swing_frames(15, 45);
  EXPECT_EQ(w()->state, 1);
  EXPECT_EQ(hero_pos()[0], 0.0f);
  EXPECT_EQ(hero_pos()[2], 100.0f);
  EXPECT_TRUE(has("anim " + n(heroModel_) + " 0 11 0 1"));  // idle, blend 0 for type 6, looping
  EXPECT_TRUE(has("pad_mode 0"));
  EXPECT_TRUE(has("encounters 0"));
  EXPECT_TRUE(has("camera_type 7"));
  EXPECT_TRUE(has("smap_fixed 0"));
  EXPECT_FALSE(has("destroy_unit " + n(0)));
}

TEST_F(EventBattle, AHeldTypePastTheRecordsTheTableFileHeldMakesNoSwing) {
  // The table file held records for types 0 to 5 only: type 6 has none, and its bytes (planted
  // past the records) are not read.
  qz_guest_write32(kFldEnemyWeaponRecordCount, 6);
  ans.weaponType = 6;
  frame(0x40);
  EXPECT_EQ(w()->state, 1);
  EXPECT_FALSE(has("encounters 1"));
  EXPECT_EQ(w()->weaponRecord, 0u);
  // Seven records make index 6 the last valid one. The same planted bytes that were refused with a
  // count of 6 now start the swing, so only the count decides.
  qz_guest_write32(kFldEnemyWeaponRecordCount, 7);
  frame(0x40);
  EXPECT_EQ(w()->state, 8);
}

TEST_F(EventBattle, TheStrikeWindowIsFiveFramesFromTheHitFrameAndIgnoresDefeatedEnemies) {
  struct Case {
    int frame;
    bool defeated;
    bool struck;
  } cases[] = {{21, false, false}, {22, false, true}, {26, false, true}, {27, false, false}, {24, true, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.frame);
    const GuestAddress e = enemy(0, 0, 400);
    ans.defeated.clear();
    if (k.defeated) ans.defeated.insert(fld_enemy_row(0)->genus);
    // The case before may have ended in state 6 or 8, so exploration is forced before the next
    // press.
    w()->state = 1;
    frame(0x40);
    ASSERT_EQ(w()->state, 8);
    lines.clear();
    ans.frame = static_cast<float>(k.frame);
    frame();
    EXPECT_EQ(w()->state, k.struck ? 6 : 8);
    if (k.struck) {
      // The window takes in the hit frame and the four after it: 22 and 26 strike, 21 is too early
      // and 27, which is 22 + 5, too late. On frame 24 only the defeat keeps the enemy from being
      // struck.
      EXPECT_EQ(w()->enemyRow, e);
      EXPECT_EQ(req(0), 0u);  // no contact, a wandering enemy that would engage, no skirmish
      EXPECT_EQ(req16(24), 240);  // no stage in the encounter row: (major + 200, 1)
      EXPECT_EQ(req16(26), 1);
      EXPECT_TRUE(has("camera_type 7"));
      EXPECT_TRUE(has("enemies 1"));
    }
  }
  // Flags of the struck enemy: pursuing, in a skirmish and not engaging; a stage of its own.
  enemy(0, 0, 400, 300, 12, 3);
  ans.defeated.clear();
  ans.thinkMode = 3;
  ans.engage = 0;
  // An address that is no planted row: it makes the skirmish non-empty without listing a follower.
  ans.encounterRows = {0x999};
  w()->state = 1;
  frame(0x40);
  ans.frame = 22;
  frame();
  ASSERT_EQ(w()->state, 6);
  // One bit for each of the three conditions set above. 0x01 is missing because the hero struck
  // first; it appears in the enemy-first requests.
  EXPECT_EQ(req(0), 0x02 | 0x04 | 0x08);
  EXPECT_EQ(req16(24), 12);
  EXPECT_EQ(req16(26), 3);
}

TEST_F(EventBattle, WithTheKillSwitchAStruckEnemyIsRemovedAndTheSwingEndsInPlace) {
  const GuestAddress e = enemy(0, 0, 400);
  qz_guest_write32(kFldEventSwingKillSwitch, 1);
  frame(0x40);
  swing_frames(10, 22);
  // The strike lands on frame 22, the first of the window, and the task goes straight back to
  // exploration with no battle request. Since the swing is cut short there, the return from frame
  // 30 on does not run and the hero keeps his lunged position.
  EXPECT_EQ(w()->state, 1);
  EXPECT_TRUE(has("destroy_unit " + n(e)));
  EXPECT_TRUE(has("stream 1 8 2 8"));
  EXPECT_TRUE(has("epl " + n(fld_state()->battleEffectTasks[4]) + " 0 50 400"));
  EXPECT_LT(hero_pos()[2], 100.0f);  // not put back
}

TEST_F(EventBattle, AnEnemyTouchingThePartyDuringTheSwingStartsTheEnemyFirstEncounter) {
  const GuestAddress e = enemy(2, 0, 400);
  ans.defeated.insert(fld_enemy_row(2)->genus);  // struck at: defeated, so a swing into the air
  frame(0x40);
  swing_frames(10, 23);
  ASSERT_EQ(w()->state, 8);
  // Frames 22 and 23 passed while the enemy counted as defeated. It is made touchable again only
  // now, and the jump to frame 28 skips the rest of the window, so what follows can only come from
  // the touch and not from a strike.
  ans.defeated.clear();
  ans.touched = 2;
  lines.clear();
  ans.frame = 28;  // past the strike window
  frame();
  EXPECT_EQ(w()->state, 4);
  EXPECT_EQ(w()->enemyRow, e);
  EXPECT_EQ(req(0), 0x01 | 0x02);
  EXPECT_TRUE(has("anim " + n(fld_enemy_row(2)->model) + " 0 3 0 0"));
  EXPECT_TRUE(has("camera_type 7"));
}

TEST_F(EventBattle, InScenarioMode1TheSwingLeavesATrailAndAnImpactWhereTheStrikeMetNothing) {
  ans.scenario = 1;
  qz_guest_write32(heroModel_ + 952, 0x1234000);  // the attached weapon model
  battleCalls_.helper_matrix = [](GuestAddress weapon, uint16_t helper, SgMatrix* out) {
    if (weapon != 0x1234000 || helper != 300) return 0;
    *out = SgMatrix{};
    out->pos = {5, 60, 7};
    return 1;
  };
  // The strike segment meets nothing; the vertical probe finds the ground at -30.
  static std::vector<std::vector<float>> casts;
  // The list is static because a lambda without captures has to reach it, so it outlives the test
  // body and must be emptied before use.
  casts.clear();
  battleCalls_.raycast = [](const float* seg, float* out) {
    casts.push_back(std::vector<float>(seg, seg + 6));
    // The new cast is already in the list here, so a size below 2 means the first one, the strike
    // segment, which has to miss. The next cast hits and puts the ground at -30 under the probe's
    // own x and z.
    if (casts.size() < 2) return 0;
    out[0] = seg[0], out[1] = -30, out[2] = seg[2];
    return 1;
  };
  frame(0x40);
  EXPECT_TRUE(has("anim_speed 2"));
  swing_frames(10, 26);
  EXPECT_TRUE(casts.empty());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "stream 1 9 2 12"), 1);
  EXPECT_TRUE(has("epl " + n(fld_state()->battleEffectTasks[7]) + " 5 60 7"));
  EXPECT_TRUE(has("epl_matrix"));
  // The hero stands at 100 - 120 = -20, and the segment runs reach - 50 = 450 units along +z at
  // height 300, ending at z 430. The probe then goes straight down through that end point, from
  // 1000 to -1000.
  swing_frames(27, 27);  // hit frame + 5: the hero stands lunged back at z -20
  ASSERT_EQ(casts.size(), 2u);
  EXPECT_EQ(casts[0], (std::vector<float>{0, 300, -20, 0, 300, 430}));  // reach 500 - 50 along +z
  EXPECT_EQ(casts[1], (std::vector<float>{0, 1000, 430, 0, -1000, 430}));
  EXPECT_TRUE(has("epl " + n(fld_state()->battleEffectTasks[9]) + " 0 -30 430"));
  // A strike segment that meets a wall plays no impact.
  lines.clear();
  casts.clear();
  battleCalls_.raycast = [](const float* seg, float*) {
    casts.push_back(std::vector<float>(seg, seg + 6));
    return 1;
  };
  w()->state = 1;
  frame(0x40);
  swing_frames(10, 27);
  // A hit on the strike segment ends the search: the probe for the ground is not cast, and without
  // it there is no impact point.
  EXPECT_EQ(casts.size(), 1u);
  EXPECT_FALSE(has("epl " + n(fld_state()->battleEffectTasks[9]) + " 0 -30 430"));
}

TEST_F(EventBattle, TheHeroFirstEncounterPlaysItsEffectAtTheTargetAndFadesOnItsFrame) {
  for (uint32_t scenario : {0u, 1u}) {
    SCOPED_TRACE(scenario);
    ans.scenario = scenario;
    const GuestAddress e = enemy(0, 0, 400);
    w()->state = 1;
    frame(0x40);
    ans.frame = 22;
    frame();
    ASSERT_EQ(w()->state, 6);
    lines.clear();
    frame();
    ASSERT_EQ(w()->state, 7);
    const int effect = scenario ? 8 : 0;
    // The hero's animation is held at speed 0 while the effect plays and goes back to speed 1 when
    // the fade begins.
    EXPECT_TRUE(has("anim_speed 0"));
    EXPECT_TRUE(has("epl " + n(fld_state()->battleEffectTasks[effect]) + " 0 50 400"));
    EXPECT_EQ(has("epl_matrix"), scenario == 1);
    EXPECT_TRUE(has("anim " + n(fld_row_model(e)) + " 0 2 0 0"));
    EXPECT_TRUE(has("frozen 1"));
    // The last effect frame that still waits: the fade starts on frame 4 in scenario mode 1 and on
    // frame 5 otherwise. One more frame, added below, must release it.
    ans.eplFrame = scenario ? 3 : 4;
    frame();
    EXPECT_EQ(w()->state, 7);
    ++ans.eplFrame;
    frame();
    EXPECT_EQ(w()->state, 9);
    EXPECT_TRUE(has("anim_speed 1"));
    EXPECT_TRUE(has("battle_fade 0"));
  }
}

TEST_F(EventBattle, TheEnemyFirstEncounterWaitsForFrame13AndTheEffectsFifthFrame) {
  const GuestAddress e = enemy(1, 0, 400, 300, 0, 0);
  // Member 0 is the hero, so the effect is expected at his place, (0, 0, 100), raised by 100. In
  // the hero-first encounter it is played at the enemy instead and raised by 50.
  fld_word<uint8_t>(kFldTouchedPartyMember) = 0;
  ans.touched = 1;
  frame();
  ASSERT_EQ(w()->state, 4);
  EXPECT_EQ(w()->enemyRow, e);
  EXPECT_EQ(req(0), 0x03);
  // Just short of the limit: the comparison is on the fractional time, so 12.9 still waits and
  // 13.0 goes on.
  ans.frame = 12.9f;
  frame();
  EXPECT_EQ(w()->state, 4);
  ans.frame = 13.0f;
  lines.clear();
  frame();
  EXPECT_EQ(w()->state, 5);
  EXPECT_TRUE(has("epl " + n(fld_state()->battleEffectTasks[0]) + " 0 100 100"));
  EXPECT_TRUE(has("epl_status 2 3"));
  EXPECT_TRUE(has("rumble 3 255 3 0"));
  EXPECT_TRUE(has("stream 0 7 3 0"));
  EXPECT_TRUE(has("frozen 1"));
  EXPECT_TRUE(has("close_assist"));
  ans.eplFrame = 4;
  frame();
  EXPECT_EQ(w()->state, 5);
  ans.eplFrame = 5;
  frame();
  EXPECT_EQ(w()->state, 9);
  EXPECT_TRUE(has("battle_fade 0"));
}

// On a field without the battle-effect tasks (they are made on the dungeon's floors and after a
// battle) the encounter effect cannot play: the fade starts once the touching enemy's frame 13 has
// come, instead of the field waiting for an effect frame for ever.
TEST_F(EventBattle, WithoutTheEncounterEffectsTaskTheEnemyFirstEncounterFadesAtOnce) {
  for (GuestAddress& t : fld_state()->battleEffectTasks) t = 0;
  enemy(1, 0, 400, 300, 0, 0);
  fld_word<uint8_t>(kFldTouchedPartyMember) = 0;
  ans.touched = 1;
  frame();
  ASSERT_EQ(w()->state, 4);
  ans.frame = 13.0f;
  frame();
  ASSERT_EQ(w()->state, 5);
  // The effect's frame stays at 0, short of the 5 that the encounter otherwise waits for, so the
  // move to state 9 cannot come from the frame count.
  ans.eplFrame = 0;
  frame();
  EXPECT_EQ(w()->state, 9);
  EXPECT_TRUE(has("battle_fade 0"));
}

TEST_F(EventBattle, TheBattleTearsTheFieldDownAndRebuildsItWithTheGrace) {
  const GuestAddress e = enemy(0, 0, 400, 467);
  follower(1, 0, 200, 2);
  ans.randomFloor = 1;
  FldState* f = fld_state();
  f->padTask = qz_h2g(stand_in("pad"));
  f->transWallTask = qz_h2g(stand_in("wall"));
  // Ten distinct handles, so the record tells which were released. Entry 8 must be destroyed and
  // cleared, while entry 9 has to survive the battle with its handle unchanged.
  for (int i = 0; i < 10; ++i) f->worlds[i] = 0x1900000 + static_cast<uint32_t>(i);
  to_tear_down(0);
  lines.clear();
  ans.fadeAllows = 0;
  frame();
  EXPECT_EQ(w()->state, 9);  // the fade does not allow it yet
  ans.fadeAllows = 1;
  frame();
  ASSERT_EQ(w()->state, 10);
  // The order matters: the camera can only be saved while its task still exists, and the think
  // states only before the units' scene resources are released.
  EXPECT_LT(at("floor_effect 0"), at("save_camera"));
  EXPECT_LT(at("save_think"), at("release_pc 1"));
  EXPECT_TRUE(has("release_ec 1"));
  EXPECT_LT(at("btl_effects_end"), at("scene_destroy"));
  EXPECT_TRUE(has("effect_layer 2"));
  EXPECT_EQ(f->padTask, 0u);
  EXPECT_EQ(f->cameraTask, 0u);
  EXPECT_EQ(f->smapTask, 0u);
  EXPECT_EQ(f->transWallTask, 0u);
  EXPECT_EQ(w()->savedCamera[95], 0x5A);
  EXPECT_TRUE(has("fldrc_destroy " + n(0x1900008)));
  EXPECT_FALSE(has("fldrc_destroy " + n(0x1900009)));
  EXPECT_EQ(f->worlds[8], 0u);
  EXPECT_EQ(f->worlds[9], 0x1900009u);
  for (int i = 0; i < 4; ++i) frame();
  ASSERT_EQ(w()->state, 14);
  // 3575 is 467 + 3108, the flag that belongs to this encounter. It must be cleared in the step
  // that starts the battle.
  ans.flags.insert(3575);
  lines.clear();
  frame();
  EXPECT_EQ(w()->state, 15);
  EXPECT_TRUE(has("set_flag 3575 0"));  // encounter 467
  EXPECT_TRUE(has("btl_start " + n(qz_h2g(w()->battleRequest))));
  frame();
  EXPECT_EQ(w()->state, 15);  // the battle runs
  // Leaving the task list is what ends the battle for the event task. Until then state 15 repeats,
  // as the frame above shows.
  kwlnTaskRemoveFromList(ans.battle);
  // A positive time left leads into the rebuild; with 0 seconds the same step would take the
  // time-up path. The hero's genus is not in ans.defeated, so the battle counts as won.
  ans.seconds = 40;
  ans.flags.insert(3105);
  ans.defeated.insert(fld_party_row(1)->genus);
  lines.clear();
  frame();
  ASSERT_EQ(w()->state, 16);
  EXPECT_TRUE(has("request_fldpac 40 3"));
  EXPECT_TRUE(has("time_limit 1"));
  EXPECT_TRUE(has("destroy_unit " + n(e)));
  EXPECT_EQ(w()->enemyRow, 0u);
  // Follower row 1 carries character id 2, which is the first number here. The defeated member
  // comes back with 1 HP and has one status bit cleared, 524288 being 1 shifted left by 19.
  EXPECT_TRUE(has("hp 2 1"));
  EXPECT_TRUE(has("badstat 2 524288"));
  EXPECT_EQ(w()->battleTask, 0u);
  frame();
  ASSERT_EQ(w()->state, 17);
  EXPECT_TRUE(has("request_table 40 3"));
  EXPECT_TRUE(has("scene_load 40 3"));
  EXPECT_NE(f->floorFlags & kFldFloorFlagsFresh, 0);
  // Holds the loads for one frame to show that state 17 waits for them and does not merely count
  // frames.
  ans.ready = 0;
  frame();
  EXPECT_EQ(w()->state, 17);
  ans.ready = 1;
  frame();
  ASSERT_EQ(w()->state, 18);
  lines.clear();
  frame();
  ASSERT_EQ(w()->state, 19);
  EXPECT_TRUE(has("touched -1"));
  EXPECT_LT(at("restore_pc 1"), at("restore_ec"));
  EXPECT_TRUE(has("event_grid"));
  EXPECT_TRUE(has("restore_camera 90"));  // the saved 96 bytes
  EXPECT_TRUE(has("camera_follow 1024"));
  EXPECT_TRUE(has("create_smap"));
  EXPECT_NE(f->cameraTask, 0u);
  // The stream's task is kept in this word while it plays. The next frame finds it finished and
  // clears the word before the fade-in.
  EXPECT_NE(f->eventData[1], 0u);  // the after-battle stream
  frame();
  ASSERT_EQ(w()->state, 20);
  EXPECT_EQ(f->eventData[1], 0u);
  EXPECT_TRUE(has("create_pad " + n(0x4444)));
  EXPECT_TRUE(has("trans_wall " + n(0x4444)));
  EXPECT_TRUE(has("grace 1"));
  EXPECT_TRUE(has("fade_in"));
  EXPECT_EQ(w()->heroRes, heroRes_);
  frame();
  EXPECT_EQ(w()->state, 20);
  ans.fadeDone = 1;
  frame();
  EXPECT_EQ(w()->state, 1);
  EXPECT_EQ(w()->graceTicks, 150);
}

TEST_F(EventBattle, EncountersFrom466To469ClearTheirFlagsBeforeTheBattle) {
  // The four ids with a flag and one neighbour on each side. Adding 3108 maps them to flags 3573
  // to 3578, so planting all six shows both that the right flag goes and that the others stay.
  for (uint16_t id : {465, 466, 467, 468, 469, 470}) {
    SCOPED_TRACE(id);
    const GuestAddress e = enemy(0, 0, 400, id);
    for (int f = 3573; f <= 3578; ++f) ans.flags.insert(f);
    to_battle_start(0);
    lines.clear();
    battle_and_back();
    const bool clears = id >= 466 && id <= 469;
    // A flag may be gone only when the encounter is within 466 to 469 and the flag is its own: for
    // id 467 that is 3575 alone.
    for (int f = 3573; f <= 3578; ++f) EXPECT_EQ(ans.flags.count(f), clears && f == id + 3108 ? 0u : 1u) << f;
    EXPECT_EQ(has("set_flag " + n(id + 3108) + " 0"), clears);
    EXPECT_TRUE(has("destroy_unit " + n(e)));
    ans.fadeDone = 0;
  }
}

TEST_F(EventBattle, ADefeatedFollowerComesBackOnlyWithFlag3105) {
  for (bool revive : {false, true}) {
    SCOPED_TRACE(revive);
    enemy(0, 0, 400);
    follower(1, 0, 200, 2);
    follower(2, 100, 200, 3);
    // Assigned rather than inserted, because follower() makes a new genus record on each pass and
    // the address of the earlier one no longer belongs to the row.
    ans.defeated = {fld_party_row(1)->genus};  // member 3 stands
    if (revive) ans.flags.insert(3105);
    else ans.flags.erase(3105);
    ans.seconds = 40;
    to_battle_start(0);
    lines.clear();
    battle_and_back();
    EXPECT_EQ(has("hp 2 1"), revive);
    EXPECT_EQ(has("badstat 2 524288"), revive);
    // Member 3 was not defeated, so the revival leaves its HP alone even with the flag set.
    EXPECT_FALSE(has("hp 3 1"));
    ans.fadeDone = 0;
  }
}

TEST_F(EventBattle, ABattleThatDoesNotStartRebuildsTheFieldAndKeepsTheEnemy) {
  const GuestAddress e = enemy(0, 0, 400, 300);
  ans.battleStarts = false;
  ans.seconds = 40;
  to_battle_start(0);
  lines.clear();
  testing::internal::CaptureStderr();
  battle_and_back();
  // The whole of stderr is compared, so the message must come exactly once and nothing else may be
  // printed during the rebuild.
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "qzpc: field event: the battle against encounter 300 did not start; the field is rebuilt\n");
  EXPECT_TRUE(has("btl_start " + n(qz_h2g(w()->battleRequest))));
  EXPECT_FALSE(has("destroy_unit " + n(e)));
  EXPECT_FALSE(has("summon_reaper"));
  EXPECT_LT(at("request_fldpac 40 3"), at("restore_ec"));
  EXPECT_TRUE(has("ec_models"));
  EXPECT_NE(fld_enemy_row(0)->genus, 0u);  // the row is still in use
  // The event task lets go of the enemy although the unit stays on the field, so the next
  // encounter starts with no target left over.
  EXPECT_EQ(w()->enemyRow, 0u);
}

TEST_F(EventBattle, EachBattleStateThatWaits600TicksSaysSoOnce) {
  // State 18 asks for the panel only when there is one, so without this it could not be made to
  // wait.
  ans.partyPanel = 1;
  ans.seconds = 40;
  // The state, and what makes it wait (undone afterwards).
  struct Stall {
    int state;
    void (*hold)(bool);
  };
  const Stall stalls[] = {
      {9, [](bool on) { ans.fadeAllows = on ? 0 : 1; }},
      {15, [](bool on) { ans.ready = on ? 0 : 1; }},
      {16, [](bool on) { ans.ready = on ? 0 : 1; }},
      {17, [](bool on) { ans.ready = on ? 0 : 1; }},
      {18, [](bool on) { ans.panelReady = on ? 0 : 1; }},
      {19, [](bool on) { ans.smapReady = on ? 0 : 1; }},
  };
  for (const Stall& st : stalls) {
    SCOPED_TRACE(st.state);
    enemy(0, 0, 400);
    to_tear_down(0);
    ans.touched = -1;
    int guard = 0;
    // Advances until the wanted state is reached, ending the battle on the way to the states
    // behind it. For state 15 the loop stops in the frame that created the battle, so that battle
    // is still running. The guard of 50 keeps a state that is not reached from looping for ever.
    while (w()->state != st.state && ++guard < 50) {
      if (ans.battle && kwlnTaskExists(ans.battle)) kwlnTaskRemoveFromList(ans.battle);
      frame();
    }
    ASSERT_EQ(w()->state, st.state);
    if (st.state == 15) {
      // The battle's own length is not a stall: 700 ticks of it say nothing.
      ASSERT_TRUE(ans.battle && kwlnTaskExists(ans.battle));
      testing::internal::CaptureStderr();
      // More than the 600 ticks of the limit, so the silence shows that a running battle does not
      // count as waiting. Only after its end, with the loads held back, does state 15 stall.
      for (int i = 0; i < 700; ++i) frame();
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
      kwlnTaskRemoveFromList(ans.battle);
    }
    st.hold(true);
    testing::internal::CaptureStderr();
    // One frame short of the limit must print nothing. The 400 frames after it contain the 600th
    // and 399 more, and the message may appear just once among them.
    for (int i = 0; i < 599; ++i) frame();
    const std::string before = testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    for (int i = 0; i < 400; ++i) frame();
    const std::string after = testing::internal::GetCapturedStderr();
    EXPECT_EQ(w()->state, st.state);
    EXPECT_EQ(before, "");
    EXPECT_EQ(after, "qzpc: field event: state " + n(st.state) + " waited 600 ticks\n");
    st.hold(false);
    // From state 9 the way to 20 takes 11 frames, the longest of these cases, so 12 are enough for
    // each of them.
    for (int i = 0; i < 12 && w()->state != 20; ++i) {
      if (ans.battle && kwlnTaskExists(ans.battle)) kwlnTaskRemoveFromList(ans.battle);
      frame();
    }
    ASSERT_EQ(w()->state, 20);
    ans.fadeDone = 1;
    frame();
    ASSERT_EQ(w()->state, 1);
    ans.fadeDone = 0;
  }
}

// ---- The round trip with the real rows ----

// The field event task from exploration through an encounter, the tear-down, the battle and the
// rebuild back to exploration, with the program's own unit rows, object records and event grid
// (their scene, model and task neighbours recorded stand-ins).
class EventRoundTrip : public EventBattle {
 protected:
  void SetUp() override {
    EventBattle::SetUp();
    tasksBefore_ = task_addresses();
    party() = PartyAnswers{};
    party().alloc = [](uint32_t n) { return zeroed(n); };
    party().manager = kManager;
    party().partyIds[0] = 3, party().partyIds[1] = 4, party().partyIds[2] = 5;
    // The scene's own removal of a character resource (it ends the resource's controller).
    partyCalls_ = party_recording_calls();
    partyCalls_.destroy_scene_res = MT_Scene_DestroyRes;
    Q_FldUnit_UsePartyCalls(&partyCalls_);
    enemyCalls_ = fld_enemy_unit_default_calls();
    enemyCalls_.create_genus = [](int32_t encounter) {
      // Encounter and unit address lie at the same bytes as in genus() of the base fixture, so the
      // event task reads these records in the same way; the unit block is larger here.
      const GuestAddress g = zeroed(16), units = zeroed(60);
      qz_guest_ptr<uint16_t>(g)[1] = 1;
      qz_guest_write32(g + 4, units);
      qz_guest_ptr<uint16_t>(g)[4] = static_cast<uint16_t>(encounter);  // the encounter id at byte 8
      *qz_guest_ptr<uint8_t>(units + 6) = 12;
      return g;
    };
    enemyCalls_.flag = [](int32_t) { return 0; };
    enemyCalls_.set_flag = [](int32_t, int32_t) {};
    enemyCalls_.scenario_mode = [] { return 0u; };
    enemyCalls_.create_model = [](uint16_t, int16_t) { return plant_model(zeroed(layout::kModel), 0, 0, 0); };
    enemyCalls_.model_ready = [](GuestAddress) { return 1; };
    // Plants a resource in the scene manager and gives it a real controller task under the id that
    // the scene uses, the type shifted left by 10 with the index in the low bits. The controller
    // has to be real because the test counts those tasks before and after the battle.
    enemyCalls_.create_char_res = [](uint32_t index, int32_t, GuestAddress model) -> GuestAddress {
      const GuestAddress r = plant_scene_res(kManager, zeroed(layout::kSceneResRecord), kResModelChar, index, 0);
      qz_guest_write32(r + layout::kResModel, model);
      KwlnTask* ctl = Q_FldFrame_CreateCtlTask(nullptr, static_cast<int32_t>(kResModelChar << 10 | index), 0, 0.0f);
      qz_guest_write32(r + layout::kResCharCtl, ctl ? qz_h2g(ctl) : 0);
      return r;
    };
    enemyCalls_.anim_set = [](GuestAddress, int32_t, int32_t, int32_t, int32_t) {};
    enemyCalls_.scale = [](GuestAddress, const float*, int32_t) {};
    enemyCalls_.attach_base_ring = [](GuestAddress, GuestAddress, float) {};
    enemyCalls_.create_mover = [](GuestAddress) { return idle("collis mover"); };
    enemyCalls_.create_think = [](int32_t) { return idle("ene think proc"); };
    enemyCalls_.will_engage = [](GuestAddress) { return 1; };
    Q_FldUnit_UseEnemyCalls(&enemyCalls_);
    objectCalls_ = fld_object_default_calls();
    objectCalls_.clone = [](GuestAddress) { return plant_model(zeroed(layout::kModel), 0, 0, 0); };
    objectCalls_.effect_layer = [](GuestAddress, int16_t) {};
    objectCalls_.rotate = [](GuestAddress, const float*, float, int32_t) {};
    objectCalls_.translate = [](GuestAddress, const float*, int32_t) {};
    objectCalls_.scale = [](GuestAddress, const float*, int32_t) {};
    objectCalls_.update = [](GuestAddress) {};
    objectCalls_.create_res = [](uint32_t index, GuestAddress model) -> uint32_t {
      const GuestAddress r = plant_scene_res(kManager, zeroed(layout::kSceneResRecord), kResModelFld, index, 0x2);
      qz_guest_write32(r + scene_res::kModelFld, model);
      return kResModelFld << 10 | index;
    };
    objectCalls_.destroy_res = [](uint32_t) {};
    objectCalls_.set_visible = [](uint32_t, int32_t) {};
    Q_FldObject_UseCalls(&objectCalls_);
    // The event task's unit, object and grid steps are the program's own.
    taskCalls_.ec_setup = Q_FldUnit_SetupAllEcUnits;
    taskCalls_.save_think_states = W_StParts_SaveThinkStates;
    taskCalls_.release_pc_res = Q_FldUnit_ReleasePcSceneRes;
    taskCalls_.release_ec_res = Q_FldUnit_ReleaseEcSceneRes;
    taskCalls_.restore_pc = Q_FldUnit_RestorePcUnits;
    taskCalls_.restore_ec = Q_FldUnit_RestoreEcUnits;
    // The table passes a row's address while the program's function takes a pointer, so this
    // wrapper only converts.
    battleCalls_.destroy_unit = [](GuestAddress row) { Q_FldUnit_Destroy(qz_guest_ptr<FldUnit>(row)); };
    battleCalls_.create_ec_models = Q_FldUnit_CreateEcModels;
    battleCalls_.ec_models_streamed = Q_FldUnit_AreAllEcModelsStreamed;
    battleCalls_.recreate_object_models = Q_FldObject_RecreateModels;
    battleCalls_.rebuild_event_grid = Q_FldUnit_RebuildEventGrid;
  }
  void TearDown() override {
    // Every task the field made here ends (the shadow tasks among them give their camera targets
    // back): nothing of this field is left for a later test.
    for (GuestAddress t : task_addresses())
      if (!tasksBefore_.count(t)) run([&] { kwlnTaskDestroyWithHierarchy(qz_guest_ptr<KwlnTask>(t)); });
    // Destroying a task leaves work for the kernel's next passes, so these run while the unit and
    // object hooks are still installed. Only then are the hooks withdrawn.
    for (int i = 0; i < 4; ++i) pass();
    Q_FldObject_UseCalls(nullptr);
    Q_FldUnit_UseEnemyCalls(nullptr);
    Q_FldUnit_UsePartyCalls(nullptr);
    EventBattle::TearDown();
  }
  // Collects the starting and the running list but not the ending one. The result is a copy, so
  // TearDown can destroy tasks while going through it without following links that change under
  // it.
  static std::set<GuestAddress> task_addresses() {
    std::set<GuestAddress> out;
    for (GuestAddress head : {kwln::kStartingHead, kwln::kRunningHead})
      for (GuestAddress a = qz_guest_read32(head); a; a = qz_guest_ptr<KwlnTask>(a)->next) out.insert(a);
    return out;
  }
  std::set<GuestAddress> tasksBefore_;
  static KwlnTask* idle(const char* name) {
    return kwlnTaskCreate(nullptr, name, 10, [](KwlnTask*) -> GuestAddress { return 0; }, nullptr, nullptr);
  }
  // The names of the tasks starting or running, with their counts.
  static std::map<std::string, int> task_names() {
    // Counts by name because the rebuild makes new tasks at other addresses. strnlen stops at 24
    // bytes, so a name that fills its field without a terminator is not read past the end.
    std::map<std::string, int> names;
    for (GuestAddress head : {kwln::kStartingHead, kwln::kRunningHead})
      for (GuestAddress a = qz_guest_read32(head); a; a = qz_guest_ptr<KwlnTask>(a)->next)
        ++names[std::string(qz_guest_ptr<KwlnTask>(a)->name, strnlen(qz_guest_ptr<KwlnTask>(a)->name, 24))];
    return names;
  }
  // What a row is, apart from its scene resource and task words (new ones after a rebuild).
  struct RowState {
    GuestAddress genus;
    uint16_t kind, charId;
    int32_t level;
    std::vector<uint8_t> marker, matrix;
    bool onField;
    // Compares the members one by one, the vectors by content. The matrix stays empty for a row
    // without a model, so gaining or losing the model also counts as a difference.
    bool operator==(const RowState&) const = default;
  };
  static RowState row_state(const FldUnit* u) {
    RowState r{u->genus, static_cast<uint16_t>(u->kind), static_cast<uint16_t>(u->charId), u->level, {}, {}, false};
    r.marker.assign(u->ownMarker, u->ownMarker + sizeof u->ownMarker);
    if (u->model) {
      const uint8_t* m = reinterpret_cast<const uint8_t*>(mdlGetMatrix(qz_g2h(u->model)));
      r.matrix.assign(m, m + 64);
    }
    // The three words get new values in the rebuild, so only whether all of them are set is kept.
    r.onField = u->sceneRes && u->moverTask && u->thinkTask;
    return r;
  }
  struct ObjectState {
    int32_t inUse;
    int16_t resId;
    std::vector<uint8_t> marker;
    GuestAddress entry;
    bool operator==(const ObjectState&) const = default;
  };
  static ObjectState object_state(const FldObject* o) {
    return {o->inUse, o->resId, std::vector<uint8_t>(o->marker, o->marker + sizeof o->marker), o->entry};
  }
  FldPartyUnitCalls partyCalls_{};
  FldEnemyUnitCalls enemyCalls_{};
  FldObjectCalls objectCalls_{};
};

TEST_F(EventRoundTrip, ABattleAndTheWayBackLeaveRowsObjectsGridAndTasksAsTheyWereButTheFoughtEnemy) {
  // The party on its start marker, set up on the field.
  for (int m = 0; m < 4; ++m) std::memset(fld_party_row(m), 0, sizeof(FldUnit));
  const float axis[3] = {0, 1, 0}, def[3] = {0, 0, 0};
  std::memcpy(qz_g2h(kFldTurnAxis), axis, sizeof axis);
  std::memcpy(qz_g2h(kFldDefaultPosition), def, sizeof def);
  plant_marker(kManager, zeroed(layout::kSceneResRecord), kResFldPosFirst, 0, 0, 0, 100, 0);
  MT_Scene_GetScene()->major = 3, MT_Scene_GetScene()->minor = 1;
  run([] { Q_FldUnit_CreatePcUnits(0); });
  int32_t ready = 0;
  // The set-up may need more than one call before it reports ready, so it is polled at most four
  // times and the result is checked afterwards.
  for (int i = 0; i < 4 && !ready; ++i) run([&] { ready = Q_FldUnit_SetupPcUnits(); });
  ASSERT_EQ(ready, 1);
  // The enemy table's think parameters (the event grid reads each kind's radius).
  std::vector<float> table(102, 0.0f);
  // The image is 102 floats, 408 bytes, with 16 floats for each of the six kinds. The radius is
  // the first float of a kind, so kind 2 has its own at index 32.
  for (int k = 0; k < 6; ++k) table[16 * k] = 900.0f;
  ASSERT_TRUE(Q_FldEnemy_InstallTableImage(table.data(), 408));
  // Three enemies on their markers, set up; row 1 is the one that touches the hero.
  for (int e = 0; e < 3; ++e) {
    const GuestAddress marker =
        plant_marker(kManager, zeroed(layout::kSceneResRecord), kEnemyTypeMarker, e, 400.0f * e, 0, 500, 0);
    FldUnit* u = nullptr;
    run([&] { u = Q_FldUnit_CreateEnemy(0x10000 | (300 + e), marker); });
    // Rows are handed out in order, which ties the encounter to the row: row 1 gets encounter 301
    // and stands at x 400. The steps below rely on that index.
    ASSERT_EQ(u, fld_enemy_row(e));
  }
  run([] { ASSERT_EQ(Q_FldUnit_SetupAllEcUnits(), 1); });
  // A treasure chest built on its marker.
  fld_state()->objectModel1 = plant_model(zeroed(layout::kModel), 0, 0, 0);
  FldObject* chest = fld_object(0);
  std::memset(chest, 0, sizeof *chest);
  chest->inUse = 1;
  chest->entry = zeroed(12);
  const GuestAddress chestMarker =
      plant_marker(kManager, zeroed(layout::kSceneResRecord), kFldObjectMarkerType, 0, 800, 0, 800, 0);
  std::memcpy(chest->marker, qz_g2h(chestMarker), sizeof chest->marker);
  run([&] { Q_FldObject_CreateModel(chest, chest->marker, 1020); });
  run([] { Q_FldUnit_RebuildEventGrid(); });
  // The hero's pad and the see-through walls, which the tear-down ends and the return makes again.
  fld_state()->padTask = qz_h2g(idle("pad"));
  fld_state()->transWallTask = qz_h2g(idle("wall"));

  // Before the encounter.
  std::vector<RowState> rowsBefore;
  for (int m = 0; m < 4; ++m) rowsBefore.push_back(row_state(fld_party_row(m)));
  // Party rows take places 0 to 3 and enemy row e takes 4 + e, the numbering that the comparison
  // loop uses again.
  for (int e = 0; e < kFldEnemyRowCount; ++e) rowsBefore.push_back(row_state(fld_enemy_row(e)));
  const ObjectState chestBefore = object_state(chest);
  const GuestAddress fought = qz_h2g(fld_enemy_row(1));
  std::vector<GuestAddress> gridWant(kFldEventGridSize / 4);
  // The copy has to come after the grid was rebuilt with the three enemies and the chest, because
  // it becomes the expected result once the fought enemy is taken out.
  std::memcpy(gridWant.data(), qz_g2h(kFldEventGrid), kFldEventGridSize);
  for (int b = 0; b < 16; ++b) {  // the grid without the fought enemy: its list closes up
    GuestAddress* enemies = gridWant.data() + 49 * b;
    std::vector<GuestAddress> kept;
    for (int k = 0; k < kFldEventGridListSize && enemies[k]; ++k)
      if (enemies[k] != fought) kept.push_back(enemies[k]);
    // The lists end at the first zero, so closing the gap and filling up with zeros gives what a
    // rebuild without that enemy should write. A block is 49 words long and starts with its enemy
    // list.
    kept.resize(kFldEventGridListSize, 0);
    std::copy(kept.begin(), kept.end(), enemies);
  }
  std::map<std::string, int> tasksWant = task_names();
  // The fought enemy's mover, think task and controller (with its sphere) go with it.
  for (const char* name : {"collis mover", "ene think proc", "collision controler", "collis sphere"}) tasksWant[name] -= 1;
  const int32_t enemiesBefore = Q_FldUnit_GetEnemyCount();

  // Exploration: enemy row 1 touches the hero; the encounter, the tear-down, the battle.
  ans.seconds = 40;
  to_battle_start(1);
  for (int m = 0; m < 4; ++m) EXPECT_EQ(fld_party_row(m)->sceneRes, 0u) << "released for the battle " << m;
  battle_and_back();

  // Back in exploration: everything as it was but the fought enemy.
  EXPECT_EQ(fld_enemy_row(1)->genus, 0u);
  EXPECT_EQ(Q_FldUnit_GetEnemyCount(), enemiesBefore - 1);
  for (int i = 0; i < 4 + kFldEnemyRowCount; ++i) {
    // Place 5 is the fought enemy, whose row must now be empty; it was checked above.
    if (i == 4 + 1) continue;
    const FldUnit* u = i < 4 ? fld_party_row(i) : fld_enemy_row(i - 4);
    EXPECT_TRUE(row_state(u) == rowsBefore[i]) << (i < 4 ? "party row " : "enemy row ") << (i < 4 ? i : i - 4);
  }
  EXPECT_TRUE(object_state(chest) == chestBefore);
  std::vector<GuestAddress> grid(kFldEventGridSize / 4);
  std::memcpy(grid.data(), qz_g2h(kFldEventGrid), kFldEventGridSize);
  EXPECT_EQ(grid, gridWant);
  std::map<std::string, int> tasks = task_names();
  tasks.erase("stream");  // the after-battle stream stand-in, not one of the field's tasks
  // A count that has dropped to 0 must go, since task_names() has no entry for a name without
  // tasks and the maps are compared entry by entry. Taking erase's result keeps the iterator
  // valid.
  for (auto it = tasksWant.begin(); it != tasksWant.end();)
    it = it->second == 0 ? tasksWant.erase(it) : std::next(it);
  EXPECT_EQ(tasks, tasksWant);
}

TEST_F(EventBattle, AfterTheBattleTimeUpWinsOverVictoryAndALostBattleIsGameOver) {
  for (int32_t seconds : {0, 10}) {
    SCOPED_TRACE(seconds);
    enemy(0, 0, 400);
    ans.seconds = seconds;
    // With no time left the hero is still standing, so only the clock can end the game there. With
    // 10 seconds left he is defeated, and the game-over script has to start instead.
    if (seconds) ans.defeated.insert(fld_party_row(0)->genus);
    w()->state = 15;
    // The battle's task has ended; its word still holds it (the prologue's time-up check waits).
    KwlnTask* battle = stand_in("battle");
    kwlnTaskRemoveFromList(battle);
    // The word keeps the task's address although the task has left the list, which is how the
    // event task recognises a battle that has just ended.
    w()->battleTask = qz_h2g(battle);
    lines.clear();
    frame();
    EXPECT_TRUE(has("destroy_fldpac"));
    EXPECT_TRUE(has("destroy_fpc"));
    EXPECT_TRUE(has("set_flag 5149 1"));
    if (seconds == 0) {
      EXPECT_EQ(w()->state, 30);
      EXPECT_TRUE(has("voice 135"));
      EXPECT_EQ(fld_word<int32_t>(kFldEventTimeUpWait), 0);
    } else {
      EXPECT_EQ(w()->state, 31);
      EXPECT_TRUE(has("time_limit -1"));
      EXPECT_TRUE(has("script 1"));
      EXPECT_NE(w()->scriptTask, 0u);
    }
  }
}

TEST_F(EventBattle, AfterEncounter506WithTheGroupAliveTheReaperComesAtOnce) {
  const GuestAddress e = enemy(0, 0, 400, 506);
  // The test enters state 15 directly, so the fought enemy and the request, which the encounter
  // would have filled in, are set by hand. The battle word is still 0, and the task treats that as
  // a finished battle.
  w()->enemyRow = e;
  fill(e);
  ans.flags.insert(5137);
  w()->state = 15;
  frame();
  ASSERT_EQ(w()->state, 16);
  // Unlike the other encounters, the enemy is kept through this step, with its row still
  // remembered, and goes only in state 18 after the reaper has been summoned.
  EXPECT_FALSE(has("destroy_unit " + n(e)));
  EXPECT_EQ(w()->enemyRow, e);
  w()->state = 18;
  lines.clear();
  frame();
  EXPECT_TRUE(has("shorten_reaper 2"));
  EXPECT_TRUE(has("set_flag 5137 0"));
  EXPECT_LT(at("summon_reaper"), at("destroy_unit " + n(e)));
}

TEST_F(EventBattle, ALeftBehindFollowerGoesToTheFirstFreePointOfTheHerosCell) {
  ans.randomFloor = 1;
  const GuestAddress e = enemy(0, 0, 400);
  follower(1, 5000, 100, 2);
  fill(e);
  ASSERT_EQ(req32(28), fld_party_row(1)->genus);
  FldUnit* h = fld_party_row(0);
  FldUnit* m = fld_party_row(1);
  // The hero stands about 102 units from the centre of his cell (100 in x, 20 in z), too far away
  // to block it. His height of 5 is also what the placed follower must get in place of his own 0.
  saved_pos(h, 1700.0f, 5.0f, 820.0f);  // cell (2, 1): centre (1600, 800)
  saved_pos(m, 5000.0f, 0.0f, 100.0f);
  // The mark is set again after the battle (the battle takes the follower in).
  *qz_guest_ptr<uint8_t>(m->genus + 10) = 1;
  struct Case {
    float enemyX;  // the enemy's saved position, on the line to the centre
    // A point is taken when something stands less than 70 units from it. At 69.9 the centre is
    // blocked and the follower goes to the next point, 250 further in both x and z; at exactly 70
    // the centre is free.
    float wantX, wantZ;
  } cases[] = {{1600.0f + 69.9f, 1850.0f, 1050.0f}, {1600.0f + 70.0f, 1600.0f, 800.0f}};
  FldUnit* en = fld_enemy_row(0);
  for (const Case& k : cases) {
    saved_pos(en, k.enemyX, 5.0f, 800.0f);
    // The case before has moved the follower, so he is put back out of the cell for each one.
    saved_pos(m, 5000.0f, 0.0f, 100.0f);
    place();
    EXPECT_EQ(saved(m)[0], k.wantX) << k.enemyX;
    EXPECT_EQ(saved(m)[1], 5.0f);
    EXPECT_EQ(saved(m)[2], k.wantZ) << k.enemyX;
  }
  EXPECT_TRUE(asserts.empty());
  // Every point blocked (the hero, an object, the pad, two enemies): the hook, the position kept.
  saved_pos(h, 1600.0f, 5.0f, 800.0f);
  // The five points are the centre and the four corners 250 away from it. The hero now covers
  // (1600, 800) and this enemy (1850, 1050); the object, the pad and the second enemy take the
  // other three corners.
  saved_pos(en, 1850.0f, 5.0f, 1050.0f);
  FldObject* o = fld_object(3);
  o->inUse = 1;
  const float op[3] = {1350.0f, 5.0f, 550.0f};
  std::memcpy(reinterpret_cast<uint8_t*>(o) + 268, op, 12);
  FldTeleportPad* pad = fld_teleport_pad();
  // The pad is given a state other than 0 so that it counts as an obstacle on its corner.
  pad->state = 1;
  const float pp[3] = {1850.0f, 5.0f, 550.0f};
  std::memcpy(reinterpret_cast<uint8_t*>(pad) + 260, pp, 12);
  enemy(1, 0, 0);
  saved_pos(fld_enemy_row(1), 1350.0f, 5.0f, 1050.0f);
  saved_pos(m, 5000.0f, 0.0f, 100.0f);
  place();
  // With no point free the program reports through the assert hook exactly once and leaves the
  // follower where he was. Path and number are part of the expected behaviour.
  ASSERT_EQ(asserts.size(), 1u);
  EXPECT_STREQ(asserts[0].first, "src/Harlow/Field/q_event");
  EXPECT_EQ(asserts[0].second, 1282);
  EXPECT_EQ(saved(m)[0], 5000.0f);
  // Without the mark, or off random floors, nothing moves.
  pad->state = 0;
  *qz_guest_ptr<uint8_t>(m->genus + 10) = 0;
  // The pad no longer counts, so the corner (1850, 550) is free again. That the follower still
  // stays put is therefore due to the missing mark and not to a lack of room.
  place();
  EXPECT_EQ(saved(m)[0], 5000.0f);
  *qz_guest_ptr<uint8_t>(m->genus + 10) = 1;
  // The mark is back and a corner is free, so the random-floor answer alone keeps him in place
  // here.
  ans.randomFloor = 0;
  place();
  EXPECT_EQ(saved(m)[0], 5000.0f);
}

}  // namespace
}  // namespace field_test
