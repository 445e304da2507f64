// The field event task frame by frame on planted unit rows, objects, NPCs and hit areas with the
// real sight and hit-area queries; its neighbours (pause set, HUD, scripts, messages, time limit,
// pause menu, models, the battle half) replaced by a recorder whose scripts and menus are
// stand-in tasks.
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
#include "Kernel/h_pad.h"
#include "Kernel/process.h"
#include "Kernel/Kwln/kwln_task.h"
#include "field_table_builder.h"
#include "fresh_process.h"
#include "platform/runtime/update_rate.h"
#include "unit_fixture.h"

namespace field_test {
namespace {

struct EventAnswers {
  int32_t seconds = -1;
  int32_t touched = -1;
  std::set<GuestAddress> defeated;
  std::set<int32_t> flags;
  int32_t tower = 0;
  uint8_t thinkMode = 0;
  int32_t mesOpen = 1;
  int32_t fadeDone = 0;
  int32_t weaponType = 0;
  int32_t equipment = 0;
  int32_t partyPanel = 0;
  std::map<GuestAddress, int32_t> animIds;
  GuestAddress reloadedModel = 0x1234560;
  bool scriptRefused = false;  // a script start from memory makes no task
  int32_t calendar = 1;        // a calendar task runs
};
EventAnswers ans;
std::vector<std::string> lines;

void rec(const std::string& s) { lines.push_back(s); }
std::string n(int64_t v) { return std::to_string(v); }
KwlnTask* stand_in(const char* name) {
  return kwlnTaskCreate(nullptr, name, 10, [](KwlnTask*) -> GuestAddress { return 0; }, nullptr, nullptr);
}

const FldEventTaskCalls kRecorder = {
    [](KwlnTask*, int32_t m) { rec("pad_mode " + n(m)); },
    [](int32_t p) { rec("encounters " + n(p)); },
    [](KwlnTask*, int32_t d) { rec("periodic_off " + n(d)); },
    [](KwlnTask*, int32_t p) { rec("pop " + n(p)); },
    [](int32_t p) { rec("enemies " + n(p)); },
    [](int32_t e, int32_t p) { rec("followers " + n(e) + " " + n(p)); },
    [](KwlnTask*, int32_t v) { rec("smap " + n(v)); },
    [](KwlnTask*, int32_t v) { rec("panel " + n(v)); },
    [](int32_t p) { rec("patrol " + n(p)); },
    [] { return ans.seconds; },
    [](int32_t run) { rec("time_limit " + n(run)); },
    [](int32_t ch) { rec("stop_channel " + n(ch)); },
    [](int32_t clip) { rec("voice " + n(clip)); },
    [](int32_t frames, int32_t type) { rec("fade_out " + n(frames) + " " + n(type)); },
    [] { return ans.fadeDone; },
    [](int32_t frames) { rec("bgm_fade " + n(frames)); },
    [] { rec("end_koma"); },
    [] { rec("close_assist"); },
    [](int32_t ch, int32_t set, int32_t number) { rec("sound " + n(ch) + " " + n(set) + " " + n(number)); },
    [](int32_t f) { return ans.flags.count(f) ? 1 : 0; },
    [](int32_t f, int32_t v) {
      rec("set_flag " + n(f) + " " + n(v));
      if (v) ans.flags.insert(f);
      else ans.flags.erase(f);
    },
    [] { return ans.touched; },
    [](int32_t row) {
      rec("touched " + n(row));
      ans.touched = row;
    },
    [](int32_t on) { rec("grace " + n(on)); },
    [](GuestAddress genus) { return ans.defeated.count(genus) ? 1 : 0; },
    [](GuestAddress) { return ans.weaponType; },
    [](GuestAddress) { return ans.thinkMode; },
    [](uint32_t* size) -> GuestAddress {
      *size = 77;
      return 0x1500000;
    },
    [](GuestAddress image, uint32_t size, int32_t proc) {
      rec("script_header " + n(image) + " " + n(size) + " " + n(proc));
      return stand_in("script");
    },
    [](GuestAddress image, uint32_t size, int32_t proc) {
      rec("script_memory " + n(image) + " " + n(size) + " " + n(proc));
      return ans.scriptRefused ? nullptr : stand_in("script");
    },
    [](KwlnTask*, GuestAddress d) { rec("user_data " + n(d)); },
    [](GuestAddress file) {
      rec("mes_open " + n(file));
      return 1;
    },
    [](int32_t m) {
      rec("mes_request " + n(m));
      return 1;
    },
    [] {},
    [] { return ans.mesOpen; },
    [] { rec("mes_release"); },
    [] { rec("fcl_destroy"); },
    [](GuestAddress, GuestAddress, int32_t count) { return 40 + count; },
    [](int32_t id) { rec("area_name " + n(id)); },
    [](KwlnTask*, int32_t v) { rec("icon " + n(v)); },
    [](KwlnTask*, const float* p) { rec("icon_at " + n(static_cast<int64_t>(p[1]))); },
    [](const char*) {},
    [](GuestAddress, int32_t slot, int32_t id, int32_t blend, int32_t loop) {
      rec("anim " + n(slot) + " " + n(id) + " " + n(blend) + " " + n(loop));
    },
    [](GuestAddress, float s) { rec("anim_speed " + n(static_cast<int64_t>(s))); },
    [](GuestAddress m) { return ans.animIds.count(m) ? ans.animIds[m] : 0; },
    [](GuestAddress) -> uint16_t { return 0xFFFF; },
    [](GuestAddress, uint16_t f) { rec("look_at " + n(f)); },
    [](int32_t p) { rec("pc_shadows " + n(p)); },
    [] { rec("hide_pc"); },
    [] { rec("hide_ec"); },
    [] { rec("badstat_end"); },
    [](GuestAddress) { rec("damage_stop"); },
    [] { return 1; },
    [] { return 1; },
    [] { return 1; },
    [] { rec("save_think"); },
    [](int32_t k) { rec("release_pc " + n(k)); },
    [](int32_t k) { rec("release_ec " + n(k)); },
    [] { return ans.equipment; },
    [](KwlnTask*) {
      rec("camp");
      return stand_in("camp");
    },
    [](GuestAddress) { rec("reattach"); },
    [] {
      rec("reload");
      return ans.reloadedModel;
    },
    [](GuestAddress) { return 1; },
    [] { return ans.partyPanel; },
    [](KwlnTask*) { return stand_in("party panel"); },
    [](KwlnTask*) { return 1; },
    [] { rec("refresh_panel"); },
    [] { return ans.tower; },
    [] { rec("init_characters"); },
    [](int32_t k) { rec("restore_pc " + n(k)); },
    [] { rec("show_pc"); },
    [] { rec("restore_ec"); },
    [] { rec("show_ec"); },
    [](KwlnTask*) -> KwlnTask* { return nullptr; },
    [] { return 1; },
    [](KwlnTask*) { return 1; },
    [](KwlnTask*, GuestAddress) { rec("trans_wall"); },
    [](KwlnTask*, uint32_t id) { rec("camera_follow " + n(id)); },
    [](KwlnTask*, GuestAddress, GuestAddress) {
      rec("create_pad");
      return stand_in("pad");
    },
    [](KwlnTask*, int32_t a, int32_t b, int32_t c) { rec("transition " + n(a) + " " + n(b) + " " + n(c)); },
    [](KwlnTask*) { rec("enemy_first"); },
    [](KwlnTask*) { rec("swing"); },
    [](KwlnTask*, int32_t s) { rec("battle_state " + n(s)); },
    [] { return ans.calendar; },
};

bool has(const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
int64_t at(const std::string& line) {
  const auto it = std::find(lines.begin(), lines.end(), line);
  return it == lines.end() ? -1 : it - lines.begin();
}
int count(const std::string& line) { return static_cast<int>(std::count(lines.begin(), lines.end(), line)); }

class EventTask : public FieldUnits {
 protected:
  void SetUp() override {
    FieldUnits::SetUp();
    const float k = 57.2957763671875f;
    std::memcpy(qz_g2h(kFldRadToDeg), &k, 4);
    ans = EventAnswers{};
    lines.clear();
    Q_FldEvent_UseTaskCalls(&kRecorder);
    Q_FldEvent_UseRaycast([](const float*, float*) { return 0; });
    qz_guest_write32(kFldEventInputLockSwitch, 0);
    qz_guest_write32(kFldEventSwingKillSwitch, 0);
    qz_guest_write32(kFldMainScript, 0x1400000);
    qz_guest_write32(kFldMainScriptSize, 900);
    // The weapon record of held type 0: a reach of 500.
    const GuestAddress weapons = zeroed(24);
    const float reach = 500.0f;
    std::memcpy(qz_g2h(weapons + 20), &reach, 4);
    qz_guest_write32(kFldEnemyWeaponRecords, weapons);
    qz_guest_write32(kFldEnemyWeaponRecordCount, 1);
    qz_guest_ptr<HPadRecord>(kwln::kPads)->pressed = 0;
    // The hero at the origin facing +z, with a field icon.
    heroModel_ = plant_model(zeroed(layout::kModel), 0, 0, 0);
    plant_unit_row(qz_h2g(fld_party_row(0)), zeroed(16), heroModel_, 0);
    fld_party_row(0)->iconTask = qz_h2g(stand_in("icon"));
    task_ = Q_FldEvent_CreateTasks(nullptr);
    ASSERT_NE(task_, nullptr);
    fld_state()->eventTask = qz_h2g(task_);
    frame();  // state 0: the hero's resource
    ASSERT_EQ(w()->state, 1);
    lines.clear();
  }
  void TearDown() override {
    Q_FldEvent_ReleaseTableData();
    Q_FldEvent_UseTaskCalls(nullptr);
    Q_FldEvent_UseRaycast(nullptr);
    FieldUnits::TearDown();
  }
  FldEventWork* w() { return static_cast<FldEventWork*>(kwlnTaskGetWorkData(task_)); }
  GuestAddress frame(uint16_t pressed = 0) {
    qz_guest_ptr<HPadRecord>(kwln::kPads)->pressed = pressed;
    GuestAddress r = 0;
    run([&] { r = Q_FldEvent_UpdateFldEventTask(task_); });
    return r;
  }
  bool prompt_shown() const { return !lines.empty() && lines.back() == "icon 1"; }
  // A hit area of the index around (x, z), 100 wide, and its table entries.
  GuestAddress area(uint32_t index, float x, float z) {
    const GuestAddress r = plant_scene_res(kManager, zeroed(layout::kSceneResRecord), kResFldHit, index);
    const float c[12] = {x - 50, 0, z - 50, x + 50, 0, z - 50, x - 50, 0, z + 50, x + 50, 0, z + 50};
    std::memcpy(qz_g2h(r + 284), c, sizeof c);
    return r;
  }
  static void table(const std::vector<EventEntrySpec>& entries) {
    const std::string bytes = event_table(entries);
    Q_FldEvent_InstallTableImage(bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  // An enemy row in front of the hero, listed in the event grid.
  GuestAddress enemy(int e, float z) {
    const GuestAddress row = qz_h2g(fld_enemy_row(e));
    plant_unit_row(row, zeroed(16), plant_model(zeroed(layout::kModel), 0, 0, z), zeroed(16));
    FldEventGridBlock* b = fld_event_grid_block(0, 0);
    for (auto& slot : b->enemies)
      if (!slot) {
        slot = row;
        break;
      }
    return row;
  }
  GuestAddress treasure(int k, float z, uint32_t started = 0) {
    FldObject* o = fld_object(k);
    o->inUse = 1;
    o->scriptStarted = started;
    const float p[3] = {0, 0, z};
    std::memcpy(reinterpret_cast<uint8_t*>(o) + 268, p, 12);
    fld_event_grid_block(0, 0)->objects[0] = qz_h2g(o);
    return qz_h2g(o);
  }
  void hero_z(float z) { std::memcpy(qz_g2h(heroModel_ + 48 + 8), &z, 4); }
  // Ends a stand-in task at once (it leaves the kernel's lists).
  static void end(GuestAddress task) { kwlnTaskRemoveFromList(qz_guest_ptr<KwlnTask>(task)); }
  static void field(int32_t major, int32_t minor) {
    qz_guest_ptr<SceneInfo>(kScene)->major = major;
    qz_guest_ptr<SceneInfo>(kScene)->minor = minor;
  }

  GuestAddress heroModel_ = 0;
  KwlnTask* task_ = nullptr;
};

TEST_F(EventTask, TheWorkAndTheTasksAreAsOthersReadThem) {
  EXPECT_STREQ(task_->name, "field event");
  KwlnTask* draw = qz_guest_ptr<KwlnTask>(w()->drawCmdTask);
  ASSERT_NE(w()->drawCmdTask, 0u);
  EXPECT_STREQ(draw->name, "draw command");
  EXPECT_GE(draw->priority, 4207u);
  EXPECT_EQ(w()->graceTicks, -1);  // the first update cleared the enemies' grace
}

// The enemies' grace after a battle, through the task pass's gate for "field event": at the raised
// rate the updates without a tick between are not the event task's, so the 150 ticks last 150
// ticks at either rate.
TEST_F(EventTask, TheGraceLastsAsManyTicksAtEitherRate) {
  struct Restore {
    ~Restore() { qz_dt_active = 0, qz_dt_ticks = 1, qz_dt = 1.0f; }
  } restore;
  std::vector<int> lengths;
  for (bool raised : {false, true}) {
    SCOPED_TRACE(raised);
    w()->graceTicks = 150;
    lines.clear();
    qz_dt_active = raised ? 1 : 0;
    int ticks = 0, ended = -1;
    for (int k = 0; k < 1000 && ended < 0; ++k) {
      const bool tick = !raised || k % 2 == 0;
      qz_dt_ticks = tick ? 1 : 0;
      ticks += tick;
      if (qzdt_task_begin(task_->name)) frame();
      if (has("grace 0")) ended = ticks;
    }
    qz_dt_active = 0, qz_dt_ticks = 1;
    lengths.push_back(ended);
  }
  EXPECT_EQ(lengths[0], 151);  // 150 counted down, the end on the next tick
  EXPECT_EQ(lengths[1], lengths[0]);
}

TEST_F(EventTask, TheInputLockIsReplacedEachUpdateButTheInteractionLockHolds) {
  // A walk-in transition area under the hero: any exploration update takes it.
  area(0, 0, 0);
  EventEntrySpec walk;
  walk.major = 12;
  table({walk});
  Q_FldEvent_SetInteractionLocked(task_, 1);
  frame();
  frame();
  EXPECT_EQ(w()->state, 1);
  EXPECT_FALSE(has("sound 6 2 -1") || has("pad_mode 1"));
  // The console's switch forces the input lock at every update.
  Q_FldEvent_SetInteractionLocked(task_, 0);
  qz_guest_write32(kFldEventInputLockSwitch, 1);
  frame();
  EXPECT_EQ(w()->state, 1);
  EXPECT_EQ(w()->inputLock, 1);
  // With the switch at 0 a lock written from another task is replaced before exploration reads it.
  qz_guest_write32(kFldEventInputLockSwitch, 0);
  Q_FldEvent_SetInputLocked(task_, 1);
  frame();
  EXPECT_EQ(w()->state, 3);
  EXPECT_EQ(w()->inputLock, 0);
}

TEST_F(EventTask, AnEnemyTouchWinsOverAHitAreaAndAnEmptiedRowLetsExplorationGoOn) {
  area(0, 0, 0);
  EventEntrySpec entry;
  entry.button = 1;
  entry.procedure = 5;
  table({entry});
  const GuestAddress e = enemy(3, 1000);
  ans.touched = 3;
  frame();
  EXPECT_EQ(w()->state, 4);
  EXPECT_EQ(w()->enemyRow, e);
  EXPECT_TRUE(has("enemy_first"));
  EXPECT_FALSE(has("icon 1"));
  frame();
  EXPECT_TRUE(has("battle_state 4"));

  // The touched row's group is defeated in the same frame: the word is reset, the actors resume,
  // and the next update explores again.
  w()->state = 1;
  ans.defeated.insert(fld_enemy_row(3)->genus);
  ans.touched = 3;
  lines.clear();
  frame();
  EXPECT_EQ(w()->state, 1);
  EXPECT_TRUE(has("touched -1"));
  EXPECT_TRUE(has("enemies 0"));
  EXPECT_TRUE(has("followers 0 0"));
  EXPECT_FALSE(has("icon 1"));
  lines.clear();
  frame();
  EXPECT_TRUE(prompt_shown());
  // An empty row, and one past the 24 rows, do the same (no genus handed to the battle core).
  for (int32_t row : {5, 24, 300}) {
    ans.touched = row;
    lines.clear();
    frame();
    EXPECT_EQ(w()->state, 1) << row;
    EXPECT_TRUE(has("touched -1")) << row;
  }
}

TEST_F(EventTask, SquareWithoutOrdersFallsThroughAndTriangleUnderFlag369DoesNothing) {
  area(0, 0, 0);
  EventEntrySpec entry;
  entry.button = 1;
  entry.procedure = 5;
  table({entry});
  field(4, 1);  // no party orders here
  frame(0x80);
  EXPECT_EQ(w()->state, 1);
  EXPECT_TRUE(prompt_shown());
  field(3, 1);
  lines.clear();
  frame(0x80);
  EXPECT_EQ(w()->state, 2);
  EXPECT_TRUE(has("sound 0 0 0"));
  EXPECT_TRUE(has("script_header 20971520 900 2"));
  EXPECT_TRUE(has("user_data 0"));
  EXPECT_TRUE(has("pad_mode 1"));
  // The script ends: the field resumes.
  end(w()->scriptTask);
  lines.clear();
  frame();
  EXPECT_EQ(w()->state, 1);
  EXPECT_EQ(w()->scriptTask, 0u);
  EXPECT_TRUE(has("pad_mode 0"));
  EXPECT_TRUE(has("patrol 0"));

  ans.flags.insert(369);
  lines.clear();
  frame(0x10);
  EXPECT_EQ(w()->state, 1);
  EXPECT_FALSE(has("hide_pc"));
  ans.flags.erase(369);
  frame(0x10);
  EXPECT_EQ(w()->state, 23);
  EXPECT_TRUE(has("time_limit 0"));
  EXPECT_TRUE(has("hide_ec"));
}

TEST_F(EventTask, CrossAtASightedEnemyIsTheSwingWhateverElseIsInReach) {
  ans.tower = 1;
  field(30, 1);
  area(0, 0, 0);
  EventEntrySpec entry;
  entry.button = 1;
  entry.procedure = 5;
  table({entry});
  treasure(0, 50);
  const GuestAddress e = enemy(0, 300);
  frame(0x40);
  EXPECT_TRUE(has("swing"));
  EXPECT_EQ(w()->enemyRow, e);
  EXPECT_FALSE(has("script_memory 20971520 900 0"));
  EXPECT_EQ(fld_object(0)->scriptStarted, 0u);
  // No treasure but an NPC who would talk in reach: the swing, no talk.
  fld_event_grid_block(0, 0)->objects[0] = 0;
  const GuestAddress npc = unit_res(kResModelNpc, 2, 0, 0, 100);
  qz_guest_write32(npc + 500, 1);
  qz_guest_write32(npc + 504, GuestRecord(16).u32(8, 6).u32(12, 0xFFFFFFFF).plant(zeroed(16)));
  lines.clear();
  frame(0x40);
  EXPECT_TRUE(has("swing"));
  EXPECT_EQ(w()->state, 1);
  // The script area alone: the swing, not its script.
  qz_guest_write32(npc + 500, 0);
  lines.clear();
  frame(0x40);
  EXPECT_TRUE(has("swing"));
  EXPECT_EQ(w()->state, 1);
  EXPECT_EQ(w()->scriptTask, 0u);
}

TEST_F(EventTask, AStartedTreasureBlocksTheLaterChecks) {
  area(0, 0, 0);
  EventEntrySpec entry;
  entry.button = 1;
  entry.procedure = 5;
  entry.areaName = 9;
  table({entry});
  const GuestAddress o = treasure(0, 50, 1);
  frame(0x40);
  EXPECT_EQ(qz_guest_read32(kFldObjectInReach), o);
  EXPECT_EQ(w()->state, 1);
  EXPECT_FALSE(has("area_name 9"));
  EXPECT_TRUE(prompt_shown() == false);
  // Not started: the prompt, then cross starts procedure 0 of the main script.
  fld_object(0)->scriptStarted = 0;
  lines.clear();
  frame();
  EXPECT_TRUE(prompt_shown());
  frame(0x40);
  EXPECT_EQ(fld_object(0)->scriptStarted, 1u);
  EXPECT_TRUE(has("script_memory 20971520 900 0"));
  EXPECT_EQ(w()->state, 2);
}

TEST_F(EventTask, TransitionAreasOnEntryOrOnCrossAndAreaNamesShownOnce) {
  EventEntrySpec walk;  // button 0, procedure -1: taken on entry
  walk.major = 12;
  walk.minor = 5;
  walk.third = 2;
  walk.sound = 0x1FFFF;
  walk.areaName = 4;
  EventEntrySpec door = walk;
  door.button = 1;
  door.areaName = 4;
  EventEntrySpec named;
  named.areaName = 7;
  named.flags[1] = 60;
  named.procedure = 3;
  named.button = 1;
  table({walk, door, named});
  area(0, 0, 0);
  frame();
  EXPECT_EQ(w()->state, 3);
  EXPECT_EQ(w()->hitId, 0x3400);
  EXPECT_TRUE(has("area_name 4"));
  EXPECT_TRUE(has("sound 6 2 -1"));
  EXPECT_TRUE(has("pad_mode 1"));
  lines.clear();
  EXPECT_EQ(frame(), 0u);
  EXPECT_TRUE(has("transition 12 5 2"));
  EXPECT_EQ(w()->state, 32);
  EXPECT_EQ(frame(), kKwlnTaskEnd);
}

TEST_F(EventTask, AButtonAreaPromptsUntilCrossAndTheNameComesDownOnce) {
  EventEntrySpec door;
  door.button = 1;
  door.areaName = 4;
  door.major = 12;
  EventEntrySpec same = door;  // the same name id
  same.procedure = 8;
  table({door, same});
  area(0, 0, 0);
  const GuestAddress second = area(1, 0, 1000);
  frame();
  frame();
  EXPECT_EQ(w()->state, 1);
  EXPECT_TRUE(prompt_shown());
  EXPECT_TRUE(has("icon_at 200"));  // over the hero's head
  EXPECT_EQ(count("area_name 4"), 1);
  // Into the second area (same name): not shown again; cross starts its script.
  (void)second;
  hero_z(1000);
  lines.clear();
  frame();
  EXPECT_EQ(count("area_name 4"), 0);
  frame(0x40);
  EXPECT_EQ(w()->state, 2);
  EXPECT_TRUE(has("script_memory 0 0 8"));
  EXPECT_TRUE(has("patrol 1"));
  // Out of every area: the name comes down once.
  end(w()->scriptTask);
  frame();
  hero_z(5000);
  lines.clear();
  frame();
  frame();
  EXPECT_EQ(count("area_name -1"), 1);
  EXPECT_EQ(w()->areaName, 0);
}

TEST_F(EventTask, ADoorTakesItsTransitionOnCrossAndAnimatesItsModel) {
  // The door's scene model (id 0x2805) behind another model earlier in the list.
  const GuestAddress door = plant_scene_res(kManager, zeroed(layout::kSceneResRecord), kResModelFld, 5);
  qz_guest_write32(door + 260, zeroed(layout::kModel));
  const GuestAddress other = plant_scene_res(kManager, zeroed(layout::kSceneResRecord), kResModelFld, 4);
  qz_guest_write32(other + 260, zeroed(layout::kModel));
  EventEntrySpec e;
  e.button = 1;
  e.major = 14;
  e.minor = 2;
  e.third = 1;
  e.modelId = 0x2805;
  e.animId = 9;
  table({e});
  area(0, 0, 0);
  frame();
  frame();
  EXPECT_EQ(w()->state, 1);
  EXPECT_TRUE(prompt_shown());
  EXPECT_FALSE(has("anim 0 9 0 0"));
  lines.clear();
  frame(0x40);
  EXPECT_EQ(w()->state, 3);
  EXPECT_EQ(w()->hitId, 0x3400);
  EXPECT_EQ(w()->animatedModelRes, door);
  EXPECT_TRUE(has("anim_speed 1"));
  EXPECT_TRUE(has("anim 0 9 0 0"));
  EXPECT_TRUE(has("pad_mode 1"));
  EXPECT_FALSE(prompt_shown());
  EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("sound", 0) == 0; }));
  frame();
  EXPECT_TRUE(has("transition 14 2 1"));
}

TEST_F(EventTask, AnAreaCountsOnlyWithItsFlagsSetAndItsTargetInView) {
  EventEntrySpec e;
  e.flags[0] = 60;
  e.flags[2] = 70;
  e.facing = 1;
  e.button = 1;
  e.areaName = 5;
  e.procedure = 3;
  table({e});
  const GuestAddress r = area(0, 0, 0);
  struct Case {
    std::set<int32_t> flags;
    float targetZ;  // the area's position (target kind 0); the hero faces +z
    bool named, prompt;
  };
  const Case cases[] = {
      {{70}, 40, false, false}, {{60}, 40, false, false}, {{60, 70}, -40, true, false}, {{60, 70}, 40, true, true}};
  for (const Case& c : cases) {
    ans.flags = c.flags;
    const float p[3] = {0, 0, c.targetZ};
    std::memcpy(qz_g2h(r + 260), p, 12);
    w()->areaName = 0;
    lines.clear();
    frame();
    EXPECT_EQ(has("area_name 5"), c.named) << c.flags.size() << " " << c.targetZ;
    EXPECT_EQ(prompt_shown(), c.prompt) << c.flags.size() << " " << c.targetZ;
    EXPECT_EQ(w()->state, 1);
  }
  frame(0x40);
  EXPECT_EQ(w()->state, 2);
  EXPECT_TRUE(has("script_memory 0 0 3"));
}

TEST_F(EventTask, ASightedEnemyHidesThePromptOfTreasureButNotOfHitAreas) {
  const GuestAddress e = enemy(0, 300);
  (void)e;
  treasure(0, 50);
  frame();
  EXPECT_FALSE(prompt_shown());
  fld_event_grid_block(0, 0)->objects[0] = 0;
  area(0, 0, 0);
  EventEntrySpec door;
  door.button = 1;
  table({door});
  lines.clear();
  frame();
  EXPECT_TRUE(prompt_shown());
  // The dungeon hit area (a random floor) is hidden while the enemy is in sight.
  unit_answers().random_floor = 1;
  lines.clear();
  frame();
  EXPECT_FALSE(prompt_shown());
}

TEST_F(EventTask, CrossWithNothingInReachSwingsOnlyInTheTowerOffTheListedFields) {
  struct Case {
    int32_t tower, major, minor;
    bool swing;
  };
  const Case cases[] = {{1, 30, 1, true},  {1, 32, 2, false}, {1, 35, 1, false}, {1, 37, 1, false},
                        {1, 33, 4, false}, {1, 32, 1, true},  {0, 3, 0, false}};
  for (const Case& c : cases) {
    ans.tower = c.tower;
    field(c.major, c.minor);
    lines.clear();
    frame(0x40);
    EXPECT_EQ(has("swing"), c.swing) << c.major << "/" << c.minor;
  }
}

TEST_F(EventTask, ThePauseMenuReloadsTheHeroOnlyForAnotherWeaponOrACostumeChange) {
  struct Case {
    int32_t typeBefore, typeAfter, itemBefore, itemAfter;
    bool reload;
  };
  const Case cases[] = {{0, 0, 10, 11, false},     {0, 1, 10, 10, true},      {0, 0, 10, 1081, true},
                        {0, 0, 1081, 1106, true}, {0, 0, 1124, 1124, false}, {0, 0, 1038, 20, true}};
  for (const Case& c : cases) {
    fld_party_row(0)->model = heroModel_;
    w()->state = 1;
    ans.weaponType = c.typeBefore;
    ans.equipment = c.itemBefore;
    frame(0x10);
    ASSERT_EQ(w()->state, 23);
    frame();
    ASSERT_EQ(w()->state, 24);
    ans.weaponType = c.typeAfter;
    ans.equipment = c.itemAfter;
    lines.clear();
    frame();  // the menu still runs
    EXPECT_EQ(w()->state, 24);
    end(w()->campTask);
    frame();
    EXPECT_EQ(w()->state, 25);
    EXPECT_EQ(has("reload"), c.reload) << c.itemBefore << " " << c.itemAfter;
    EXPECT_EQ(has("reattach"), !c.reload);
    EXPECT_EQ(fld_party_row(0)->model, c.reload ? ans.reloadedModel : heroModel_);
    fld_party_row(0)->model = heroModel_;
    frame();
    frame();
    frame();
    EXPECT_EQ(w()->state, 1);
    EXPECT_TRUE(has("create_pad"));
    EXPECT_TRUE(has("time_limit 1"));
  }
  // With a party panel: made again after the menu, and refreshed once the party's rows stand
  // again (restored and faded in), before the enemies are restored.
  ans.partyPanel = 1;
  frame(0x10);
  frame();
  end(w()->campTask);
  lines.clear();
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_EQ(w()->state, 1);
  EXPECT_NE(fld_state()->partyPanelTask, 0u);
  ASSERT_GE(at("restore_pc 1"), 0);
  EXPECT_LT(at("restore_pc 1"), at("show_pc"));
  EXPECT_LT(at("show_pc"), at("refresh_panel"));
  EXPECT_LT(at("refresh_panel"), at("restore_ec"));
  EXPECT_EQ(count("refresh_panel"), 1);
  ans.partyPanel = 0;
  // With flag 5143 the menu ends in state 28 under procedure 3 of the main script.
  frame(0x10);
  frame();
  ans.flags.insert(5143);
  end(w()->campTask);
  lines.clear();
  frame();
  EXPECT_EQ(w()->state, 28);
  EXPECT_TRUE(has("set_flag 5143 0"));
  EXPECT_TRUE(has("script_header 20971520 900 3"));
  frame();
  EXPECT_EQ(w()->state, 28);
}

TEST_F(EventTask, TimeUpWithoutABattleStartsTheGameOverOnce) {
  ans.seconds = 0;
  frame();
  EXPECT_EQ(w()->state, 29);
  EXPECT_EQ(w()->gameOverLatch, 1);
  for (const char* l : {"stop_channel 3", "voice 135", "fade_out 90 6", "bgm_fade 90", "end_koma", "close_assist",
                        "set_flag 5149 1"})
    EXPECT_TRUE(has(l)) << l;
  lines.clear();
  frame();
  EXPECT_EQ(w()->state, 29);  // the fade is not done
  ans.fadeDone = 1;
  frame();
  EXPECT_EQ(w()->state, 31);
  EXPECT_TRUE(has("time_limit -1"));
  EXPECT_TRUE(has("script_memory 20971520 900 1"));
  lines.clear();
  frame();
  EXPECT_FALSE(has("voice 135"));
  // A battle recorded: no time up.
  KwlnTask* other = Q_FldEvent_CreateTasks(nullptr);
  auto* ow = static_cast<FldEventWork*>(kwlnTaskGetWorkData(other));
  ow->state = 1;
  ow->battleTask = 0x1234;
  run([&] { Q_FldEvent_UpdateFldEventTask(other); });
  EXPECT_EQ(ow->state, 1);
}

TEST_F(EventTask, AFinishedTalkCoolsDownForTenTicksWhileThePromptStays) {
  GuestAddress model = 0;
  const GuestAddress npc = unit_res(kResModelNpc, 2, 0, 0, 100, &model);
  const GuestAddress talk = GuestRecord(16).u32(8, 6).u32(12, 0xFFFFFFFF).plant(zeroed(16));
  qz_guest_write32(npc + 500, 1);
  qz_guest_write32(npc + 504, talk);
  qz_guest_write32(npc + 528, qz_h2g(stand_in("npc icon")));
  fld_state()->message = 0x1600000;
  field(3, 0);
  ans.animIds[model] = 2;
  frame();
  EXPECT_TRUE(prompt_shown());
  lines.clear();
  frame(0x40);
  EXPECT_EQ(w()->state, 21);
  EXPECT_EQ(w()->npcRes, npc);
  EXPECT_EQ(w()->npcSavedAnim, 2);
  for (const char* l : {"mes_open 23068672", "mes_request 6", "pad_mode 1", "periodic_off 1", "anim 0 3 7 0"})
    EXPECT_TRUE(has(l)) << l;
  EXPECT_EQ(count("icon 0"), 1);  // the hero's prompt only: a field NPC keeps its icon
  // The talk animation runs (id 3); once the model is ready the saved one restarts, with a line.
  ans.animIds[model] = 3;
  qz_guest_ptr<uint8_t>(model)[238] = 1;
  lines.clear();
  const std::string out = stdout_of([&] { frame(); });
  EXPECT_EQ(out, "---->2\n");
  EXPECT_TRUE(has("anim 0 2 7 1"));
  ans.animIds[model] = 2;
  ans.mesOpen = 0;
  lines.clear();
  frame();
  EXPECT_EQ(w()->state, 1);
  EXPECT_EQ(w()->talkCooldown, 10);
  for (const char* l : {"mes_release", "fcl_destroy", "periodic_off 0", "pad_mode 0"}) EXPECT_TRUE(has(l)) << l;
  // Cross in the next ten ticks starts no talk; the prompt still shows.
  for (int i = 0; i < 9; ++i) {
    lines.clear();
    frame(0x40);
    EXPECT_EQ(w()->state, 1) << i;
    EXPECT_TRUE(prompt_shown()) << i;
  }
  frame(0x40);
  EXPECT_EQ(w()->state, 21);
  // An NPC's prompt shows even with an enemy in sight.
  w()->state = 1;
  enemy(0, 300);
  lines.clear();
  frame();
  EXPECT_NE(w()->enemyRow, 0u);
  EXPECT_TRUE(prompt_shown());
}

TEST_F(EventTask, TheTalkAnimationFollowsTheKindAndTheFieldAndASocialNpcHidesItsIcon) {
  GuestAddress model = 0;
  const GuestAddress npc = unit_res(kResModelNpc, 2, 0, 0, 100, &model);
  const GuestAddress talk = GuestRecord(16).u32(8, 6).u32(12, 0xFFFFFFFF).plant(zeroed(16));
  const GuestAddress social = GuestRecord(120).u32(108, 0).u32(112, 0xFFFFFFFF).plant(zeroed(120));
  qz_guest_write32(npc + 504, talk);
  qz_guest_write32(npc + 508, social);
  qz_guest_write32(npc + 516, 3);           // the pick's row count
  qz_guest_write32(npc + 520, 0x1700000);  // the NPC's message file
  qz_guest_write32(npc + 528, qz_h2g(stand_in("npc icon")));
  struct Case {
    int32_t kind, major, saved;
    const char* change;  // the animation started, or the look-at flags written
  };
  const Case cases[] = {{1, 4, 5, "look_at 63487"}, {1, 7, 3, "anim 0 4 7 0"}, {1, 3, 0, "anim 0 3 7 0"},
                        {1, 3, 5, "anim 0 6 7 0"},  {2, 4, 0, "anim 0 1 7 0"}, {2, 7, 6, "anim 0 7 7 0"},
                        {2, 3, 0, "anim 0 3 7 0"},  {2, 3, 2, "anim 0 3 7 0"}};
  for (const Case& c : cases) {
    qz_guest_write32(npc + 500, static_cast<uint32_t>(c.kind));
    field(c.major, 0);
    ans.animIds[model] = c.saved;
    w()->state = 1;
    w()->talkCooldown = 0;
    lines.clear();
    frame(0x40);
    const std::string where = std::to_string(c.kind) + " " + n(c.major) + " " + n(c.saved);
    EXPECT_EQ(w()->state, 21) << where;
    EXPECT_TRUE(has(c.change)) << where;
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("anim ", 0) == 0; }),
              std::string(c.change).rfind("anim", 0) == 0 ? 1 : 0)
        << where;
    // The social NPC's message file and pick; its icon hidden beside the hero's prompt.
    EXPECT_EQ(has("mes_open 24117248") && has("mes_request 43"), c.kind == 2) << where;
    EXPECT_EQ(count("icon 0"), c.kind == 2 ? 2 : 1) << where;
  }
  // A social NPC with a script procedure instead: its script, then the same ending.
  qz_guest_write32(social + 108, 0xFFFFFFFF);
  qz_guest_write32(social + 112, 4);
  qz_guest_write32(kFldNpcComuScript, 0x1800000);
  qz_guest_write32(kFldNpcComuScriptSize, 64);
  field(3, 0);
  ans.animIds[model] = 2;
  w()->state = 1;
  w()->talkCooldown = 0;
  lines.clear();
  frame(0x40);
  EXPECT_EQ(w()->state, 22);
  EXPECT_TRUE(has("script_memory 25165824 64 4"));
  // While the script runs the saved animation restarts without a line.
  ans.animIds[model] = 3;
  qz_guest_ptr<uint8_t>(model)[238] = 1;
  lines.clear();
  EXPECT_EQ(stdout_of([&] { frame(); }), "");
  EXPECT_TRUE(has("anim 0 2 7 1"));
  ans.animIds[model] = 2;
  end(w()->scriptTask);
  lines.clear();
  frame();
  EXPECT_EQ(w()->state, 1);
  EXPECT_EQ(w()->scriptTask, 0u);
  EXPECT_EQ(w()->talkCooldown, 10);
  EXPECT_TRUE(has("icon 1"));
  EXPECT_TRUE(has("pad_mode 0"));
}

TEST_F(EventTask, ASightedEnemyHidesTheSceneModelAndFollowerPromptsButNotAnNpcs) {
  enemy(0, 300);
  // The floor's scene model in reach.
  unit_answers().random_floor = 1;
  const GuestAddress r = plant_scene_res(kManager, zeroed(layout::kSceneResRecord), kResModelFld, 1023);
  qz_guest_write32(r + 260, plant_model(zeroed(layout::kModel), 0, 0, 50));
  frame();
  EXPECT_FALSE(prompt_shown());
  frame(0x40);  // cross at the sighted enemy is the swing (refused off the tower), not the script
  EXPECT_FALSE(has("script_memory 22020096 77 1"));
  unit_answers().random_floor = 0;
  // A follower in follow mode in front.
  plant_unit_row(qz_h2g(fld_party_row(1)), zeroed(16), plant_model(zeroed(layout::kModel), 0, 0, 80), zeroed(16));
  ans.thinkMode = 1;
  lines.clear();
  frame();
  EXPECT_FALSE(prompt_shown());
  // Without the enemy both prompt.
  fld_event_grid_block(0, 0)->enemies[0] = 0;
  lines.clear();
  frame();
  EXPECT_TRUE(prompt_shown());
  lines.clear();
  frame(0x40);
  EXPECT_EQ(w()->state, 2);
  EXPECT_TRUE(has("script_header 0 0 9"));
}

// A game over whose script cannot start (no main field script, or no procedure 1 in it) would hold
// the black screen for ever: the run stops in order, saying so.
TEST_F(EventTask, AGameOverWhoseScriptCannotStartStopsTheRunInOrder) {
  ans.seconds = 0;
  frame();
  ASSERT_EQ(w()->state, 29);
  ans.fadeDone = 1;
  ans.scriptRefused = true;
  // The stop's child starts afresh: forked, its exit would close the X connection of a GL window
  // an earlier case of the process opened (a run by hand under xvfb-run).
  FreshProcess fresh;
  EXPECT_EXIT(frame(), ::testing::ExitedWithCode(4),
              "qzpc: stopped: the game over cannot go on without procedure 1 of field/script/field.bf, which could "
              "not be started \\(exit code 4\\)\n");
}

// The game over's script asks the calendar to stop, whose stop takes the game back to the opening:
// with a calendar the field waits for it once the script has ended; with none, nothing would end
// the black screen, and the run stops in order, saying so.
TEST_F(EventTask, AGameOverWhoseScriptEndsWithNoCalendarStopsTheRunInOrder) {
  FreshProcess fresh;  // as above
  for (const int32_t calendar : {1, 0}) {
    SCOPED_TRACE(calendar ? "a calendar runs" : "no calendar");
    ans.calendar = calendar;
    ans.fadeDone = 0;
    w()->state = 1;
    w()->gameOverLatch = 0;
    ans.seconds = 0;
    frame();
    ASSERT_EQ(w()->state, 29);
    ans.fadeDone = 1;
    frame();
    ASSERT_EQ(w()->state, 31);
    frame();  // the script runs
    EXPECT_EQ(w()->state, 31);
    end(w()->scriptTask);
    if (calendar) {
      for (int i = 0; i < 3; ++i) frame();
      EXPECT_EQ(w()->state, 31);
    } else {
      EXPECT_EXIT(frame(), ::testing::ExitedWithCode(4),
                  "qzpc: stopped: the game over's script has ended, but no calendar task runs to end the day and go "
                  "back to the title \\(exit code 4\\)\n");
    }
  }
}

TEST_F(EventTask, AfterABattleTheTimeUpWaitsNinetyTicksAndTheBattleStatesAreOneTickEach) {
  qz_guest_write32(kFldEventTimeUpWait, 0);
  w()->state = 30;
  w()->battleTask = 0x1234;  // stays recorded: no second time up
  ans.seconds = 0;
  for (int i = 0; i < 90; ++i) frame();
  EXPECT_EQ(w()->state, 30);
  EXPECT_EQ(count("time_limit -1"), 90);
  EXPECT_FALSE(has("voice 135"));
  frame();
  EXPECT_EQ(w()->state, 31);
  EXPECT_TRUE(has("script_memory 20971520 900 1"));
  // States 10 to 13 only step on; 9 and 14 belong to the battle half.
  w()->state = 9;
  lines.clear();
  for (int i = 0; i < 6; ++i) frame();
  EXPECT_EQ(lines[0], "battle_state 9");
  w()->state = 10;
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_EQ(w()->state, 14);
  lines.clear();
  frame();
  EXPECT_TRUE(has("battle_state 14"));
}

TEST_F(EventTask, TheDrawCommandDrawsItsTextAndExplorationClearsIt) {
  KwlnTask* draw = qz_guest_ptr<KwlnTask>(w()->drawCmdTask);
  const GuestAddress text = zeroed(8);
  std::memcpy(qz_g2h(text), "hello", 6);
  Q_FldEvent_SetDrawCmdText(draw, text);
  EXPECT_EQ(qz_guest_read32(qz_h2g(kwlnTaskGetWorkData(draw))), text);
  frame();
  EXPECT_EQ(qz_guest_read32(qz_h2g(kwlnTaskGetWorkData(draw))), 0u);
  Q_FldEvent_SetDrawCmdText(draw, 0);
  EXPECT_EQ(Q_FldEvent_UpdateDrawCmdTask(draw), 0u);
}

TEST_F(EventTask, AHitPastTheTableIsNoHitAfterTheAssertionHook) {
  static std::vector<std::string> asserts;
  asserts.clear();
  Q_AssertObserve([](const char* source, int line) { asserts.push_back(std::string(source) + " " + n(line)); });
  EventEntrySpec walk;
  walk.major = 12;
  table({walk});
  area(5, 0, 0);  // index 5 of a one-entry table
  plant_unit_row(qz_h2g(fld_party_row(1)), zeroed(16), plant_model(zeroed(layout::kModel), 0, 0, 80), zeroed(16));
  ans.thinkMode = 1;
  frame();
  Q_AssertObserve(nullptr);
  EXPECT_EQ(asserts, std::vector<std::string>{"q_event 1878"});
  EXPECT_EQ(w()->state, 1);
  EXPECT_TRUE(prompt_shown());  // the follower behind it still prompts
}

TEST_F(EventTask, AWaitingStateReportsOnceAfter600Updates) {
  w()->state = 24;
  w()->campTask = qz_h2g(stand_in("camp"));
  const std::string err = stderr_of([&] {
    for (int i = 0; i < 700; ++i) frame();
  });
  EXPECT_EQ(err, "qzpc: field event: state 24 waited 600 ticks\n");
}

}  // namespace
}  // namespace field_test
