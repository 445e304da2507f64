// The scene draw tasks: the task tree the kernel root gets, the field and object tasks by major
// id, which of the living models each task draws, the fog and camera states of "3D Draw End", and
// one field frame through the kernel's task pass in priority order (engine and model calls
// recorded).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Graphics/Model/mdl_model.h"
#include "Harlow/Field/q_clump.h"
#include "Harlow/Field/q_scene.h"
#include "Harlow/Field/q_sceneDraw.h"
#include "Kernel/main.h"
#include "Kernel/process.h"
#include "field_fixture.h"
#include "sg/sg_memory.h"

namespace scene_draw_test {

using field_test::FieldTest;

// The recorded calls in the order they were made. Most tests compare whole runs of entries, so the
// wording of a note is part of what they expect.
std::vector<std::string> sLog;
// Line numbers the assert observer received, in order. Expected values such as 118 or 471 are
// those numbers, so they must follow when a reporting line moves.
std::vector<int> sAsserts;
// Labels by guest address, filled by named(). A test has to plant its objects through that helper
// for their calls to be told apart in the log.
std::map<GuestAddress, std::string> sNames;
// What the recorded begin call returns. Setting it false makes every camera update that goes
// through the table fail.
bool sBeginOk = true;
constexpr GuestAddress kCamera = 0x1F61000;

// Finds the label of a host pointer by turning it back into its guest address. Null looks up key
// 0, and an address without a label gives "?" instead of failing.
std::string name(const void* p) {
  auto it = sNames.find(p ? qz_h2g(const_cast<void*>(p)) : 0);
  return it == sNames.end() ? "?" : it->second;
}
// Guest address 0 is passed on as null instead of being translated, so a missing object also ends
// up as "?".
std::string name(GuestAddress a) { return name(a ? qz_g2h(a) : nullptr); }
// The priority of the task being updated, as the log's prefix.
std::string at_task() {
  // The current task word is non-zero only while the kernel runs a task. Updates called directly
  // by a test therefore log no prefix here, and run_tasks() adds one itself.
  const GuestAddress t = kwln::word(kwln::kCurrentTask);
  return t ? std::to_string(qz_guest_ptr<KwlnTask>(t)->priority) + " " : "";
}
void note(const std::string& s) { sLog.push_back(at_task() + s); }

// Stands in for the engine and model calls. The entries are positional, so their order must match
// the members of SceneDrawCalls. The one returning a constant 0 answers that no attachment point
// was found, which sends effects to their fallback position.
const SceneDrawCalls kRecording = {
    [](void*) -> int32_t {
      note(sBeginOk ? "begin" : "begin failed");
      return sBeginOk;
    },
    [](void*) { note("end"); },
    [](void*, const uint8_t*, int32_t mode) { note("clear " + std::to_string(mode)); },
    [](uint32_t s, uint32_t v) {
      char b[48];
      // The longest text, a ten-digit state and an eight-digit value, takes 27 characters and the
      // terminator, so 48 bytes cannot overflow.
      std::snprintf(b, sizeof b, "state %u 0x%X", s, v);
      note(b);
    },
    [](GuestAddress, GuestAddress rc) { note("field opaque " + name(rc)); },
    [](GuestAddress, GuestAddress rc) { note("field trans " + name(rc)); },
    [](SortedTransNodes*) { note("sorted"); },
    [](void* m) { note("draw " + name(m)); },
    [](GuestAddress m, int16_t layer) { note("layer " + name(m) + " " + std::to_string(layer)); },
    [](GuestAddress, uint16_t, float*) -> int32_t { return 0; },
    [](void* t) { note("advance " + name(t)); },
    [](void* t, int32_t layer) { note("queue " + name(t) + " " + std::to_string(layer)); },
    [](void* t, const float* p) { note("place " + name(t) + " y=" + std::to_string(int(p[1]))); },
    [] { note("cells"); },
};

// Runs the real draw tasks against a fresh resource manager while the call table is swapped for
// the recording one. Helpers plant resources, run_tasks() or the kernel pass fills the log, and
// about() picks out one object's entries.
class SceneDraw : public FieldTest {
 protected:
  void SetUp() override {
    FieldTest::SetUp();
    // The table is shared by the whole program, so the real entries are kept before they are
    // overwritten and put back in TearDown.
    saved_ = scene_draw_calls();
    scene_draw_calls() = kRecording;
    sLog.clear(), sAsserts.clear(), sNames.clear();
    sBeginOk = true;
    // A report goes to both lists: its line number for exact checks, and a log entry that shows
    // where it fell among the draw calls.
    Q_AssertObserve([](const char* source, int line) { sAsserts.push_back(line), note(std::string("assert ") + source); });
    // Each test starts with an empty manager. It has to be in place before res() is used, since
    // that creates its resources in the scene's manager.
    qz_guest_ptr<SceneInfo>(field_test::kSceneRecord)->manager = qz_h2g(resrcMngCreate());
    std::memset(qz_g2h(kCamera), 0, 256);
    qz_guest_write32(kwln::kMainCamera, kCamera);
    qz_guest_write32(kSPipe3DDrawTaskWord, 0);
    // The sorted list lives at a fixed guest address, so a count set by one test would otherwise
    // be seen by the next.
    qz_guest_ptr<SortedTransNodes>(kSortedTransNodes)->count = 0;
  }
  void TearDown() override {
    Q_AssertObserve(nullptr);
    scene_draw_calls() = saved_;
    qz_guest_write32(kwln::kMainCamera, 0);
    FieldTest::TearDown();
  }
  static SceneInfo* scene() { return qz_guest_ptr<SceneInfo>(field_test::kSceneRecord); }
  static SceneRes* res(int type, uint32_t index, uint32_t flags) {
    // The key holds the type above the index, so the same index can be used once under each type.
    // The fourth field object, for instance, is looked up below as kResModelFld << 10 | 4.
    SceneRes* r = resrcMngCreateRes(MT_Scene_GetResManager(), uint32_t(type) << kSceneResTypeShift | index);
    // Assigned, not or-ed: the resource has exactly the flags the test asked for, and 0 makes it
    // hidden.
    r->flags = flags;
    return r;
  }
  static GuestAddress named(uint32_t size, const std::string& n) {
    void* p = sg_malloc(size, 0);
    // Zeroing matters as much as the label: fields a test does not set, such as a matrix or a
    // bucket pointer, are read by the tasks as 0.
    std::memset(p, 0, size);
    sNames[qz_h2g(p)] = n;
    return qz_h2g(p);
  }
  static GuestAddress model(const std::string& n, uint8_t alpha = 255) {
    const GuestAddress m = named(sizeof(MdlModel), n);
    // Alpha decides which task draws an NPC: 255 goes to the character task at 2084, while 254 or
    // less waits for the sorted task at 4183.
    qz_guest_ptr<MdlModel>(m)->colour[3] = alpha;
    return m;
  }
  // Bucket records: translucent kinds and kind 9 atomics as asked (the lists only need to be set).
  static GuestAddress buckets(bool translucent, bool kind9) {
    const GuestAddress b = named(sizeof(ClumpDrawBuckets), "buckets");
    auto* r = qz_guest_ptr<ClumpDrawBuckets>(b);
    r->atomicCount = 1;
    // The record's own address serves as a non-zero list head. The list is never walked here
    // because the draw calls are recorded.
    if (translucent) r->lists[kList5] = b;
    if (kind9) r->lists[kList9] = b;
    return b;
  }
  static void field(const std::string& n) {
    res_word(res(kResFld, 0, kSceneResVisible), scene_res::kFldResource) = named(64, n);
  }
  static void object(uint32_t index, const std::string& n, bool translucent, bool kind9) {
    const GuestAddress m = model(n);
    qz_guest_ptr<MdlModel>(m)->buckets = buckets(translucent, kind9);
    res_word(res(kResModelFld, index, kSceneResVisible), scene_res::kModelFld) = m;
  }
  // One update of each scene draw task, in priority order, logged with its priority.
  static void run_tasks() {
    // The updates are called directly with a null task, so they must not depend on their task
    // argument. Two entries share 4183, so the prefix alone does not tell the sorted field task
    // from the sorted NPC task.
    const struct {
      uint32_t priority;
      GuestAddress (*update)(KwlnTask*);
    } tasks[] = {
        {2070, Q_SceneDraw_UpdateDrwOpcFldTask},    {2071, Q_SceneDraw_UpdateDrwOpcFldObjTask},
        {2084, Q_SceneDraw_UpdateDrwChrMdlTask},    {2095, Q_SceneDraw_UpdateDrwTrnsFldObjPCTask},
        {4168, Q_SceneDraw_UpdateDrwSmblnMdlTask},  {4172, Q_SceneDraw_UpdateDrwTrnsFldObjTask},
        {4173, Q_SceneDraw_UpdateDrwTrnsFldTask},   {4183, Q_SceneDraw_UpdateDrwTrnsFldSrtTask},
        {4183, Q_SceneDraw_UpdateDrwTrnsNpcSrtTask},
    };
    for (const auto& t : tasks) {
      // Remembers where this task's entries start, so that only new ones get its prefix. With
      // three entries already logged and two added, only indexes 3 and 4 are changed.
      const size_t from = sLog.size();
      EXPECT_EQ(t.update(nullptr), 0u);
      for (size_t i = from; i < sLog.size(); ++i) sLog[i] = std::to_string(t.priority) + " " + sLog[i];
    }
  }
  // The log entries that mention n.
  static std::vector<std::string> about(const std::string& n) {
    std::vector<std::string> out;
    // This is a plain substring match, so a label contained in another also collects the other's
    // entries: "semblan" returns those of "semblanBit" too. Choose labels with that in mind.
    for (const std::string& s : sLog)
      if (s.find(n) != std::string::npos) out.push_back(s);
    return out;
  }
  using V = std::vector<std::string>;
  SceneDrawCalls saved_{};
};

struct TaskInfo {
  std::string name;
  uint32_t priority;
};
std::vector<TaskInfo> children(KwlnTask* t) {
  std::vector<TaskInfo> out;
  // Follows the first child and then its siblings, so only direct children are listed, not
  // grandchildren.
  for (GuestAddress c = t->child; c; c = qz_guest_ptr<KwlnTask>(c)->sibling)
    out.push_back({qz_guest_ptr<KwlnTask>(c)->name, qz_guest_ptr<KwlnTask>(c)->priority});
  return out;
}

TEST_F(SceneDraw, TheKernelRootGetsTheDrawTaskTree) {
  KwlnTask* root = kwlnTaskCreate(nullptr, "root", 1, nullptr, nullptr, nullptr);
  KwlnTask* ctl = Q_SceneDraw_CreateTasks(root);
  ASSERT_NE(ctl, nullptr);
  EXPECT_STREQ(ctl->name, "scene draw CTL");
  std::vector<TaskInfo> want = {
      {"shadow map camera", 2068},
      {"draw opac field", 2070},
      {"draw opac field object", 2071},
      {"draw character model", 2084},
      {"draw trans field obj preChar", 2095},
      {"draw semblan model", 4168},
      {"draw trans field object", 4172},
      {"draw trans field", 4173},
      {"draw trans field(sort)", 4183},
      {"draw trans NPC(sort)", 4183},
  };
  // Compares the two sets whatever order the kernel links siblings in, by sorting keys made of
  // priority and name. Both names are cut, so "shadow node(camera all clear)" is matched as
  // "shadow node(camera all ". Duplicates still count, since the whole sorted lists must be equal.
  auto same = [](std::vector<TaskInfo> a, std::vector<TaskInfo> b) {
    // The kernel keeps 23 characters of a name.
    auto key = [](const TaskInfo& t) { return std::to_string(t.priority) + t.name.substr(0, 23); };
    std::vector<std::string> ka, kb;
    for (auto& t : a) ka.push_back(key(t));
    for (auto& t : b) kb.push_back(key(t));
    std::sort(ka.begin(), ka.end()), std::sort(kb.begin(), kb.end());
    return ka == kb;
  };
  EXPECT_TRUE(same(children(ctl), want));

  KwlnTask* draw = Q_SPipe_Create3DDrwTask(root);
  ASSERT_NE(draw, nullptr);
  EXPECT_STREQ(draw->name, "3D Draw");
  EXPECT_EQ(draw->priority, 5u);
  EXPECT_EQ(qz_guest_read32(kSPipe3DDrawTaskWord), qz_h2g(draw));
  const std::vector<TaskInfo> phases = {{"shadow node(camera all clear)", 2069}, {"3D Draw Begin", 2098}, {"3D Draw End", 4167}};
  EXPECT_TRUE(same(children(draw), phases));
  EXPECT_TRUE(sAsserts.empty());

  // A second call reports and makes a second set, which the kernel word then names.
  KwlnTask* again = Q_SPipe_Create3DDrwTask(root);
  // The list was empty just before, so this also proves that the second call reports exactly once.
  EXPECT_EQ(sAsserts, std::vector<int>{118});
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, draw);
  EXPECT_TRUE(same(children(again), phases));
  EXPECT_EQ(qz_guest_read32(kSPipe3DDrawTaskWord), qz_h2g(again));
  // Destroying the set the word names also clears the word.
  Q_SPipe_Destroy3DDrwTask(again);
  EXPECT_EQ(qz_guest_read32(kSPipe3DDrawTaskWord), 0u);
}

TEST_F(SceneDraw, MajorIdChoosesWhenTheTranslucentFieldAndObjectsDraw) {
  field("world");
  object(0, "plain", false, false);
  object(1, "glass", true, false);
  object(2, "grille", false, true);
  object(3, "both", true, true);
  object(4, "no buckets", false, false);
  // object() always plants a bucket record, so it is taken away again here to cover a model
  // without one. Such a model is drawn once, with the opaque objects, for both major ids.
  qz_guest_ptr<MdlModel>(res_word(MT_Scene_GetRes(kResModelFld << 10 | 4), scene_res::kModelFld))->buckets = 0;
  // The cases sit on either side of the limit. At 199 translucent parts wait for 4172 and kind 9
  // parts add a draw at 2095, so "both" is not drawn at 2071 at all. At 200 everything moves into
  // 2071, the translucent field included, and kind 9 objects are drawn there twice.
  const struct {
    int32_t major;
    V world, plain, glass, grille, both, bare;
  } cases[] = {
      {199,
       {"2070 field opaque world", "4173 field trans world"},
       {"2071 draw plain"},
       {"4172 draw glass"},
       {"2071 draw grille", "2095 draw grille"},
       {"2095 draw both", "4172 draw both"},
       {"2071 draw no buckets"}},
      {200,
       {"2070 field opaque world", "2071 field trans world"},
       {"2071 draw plain"},
       {"2071 draw glass"},
       {"2071 draw grille", "2071 draw grille"},
       {"2071 draw both", "2071 draw both"},
       {"2071 draw no buckets"}},
  };
  for (const auto& c : cases) {
    // Only the log is reset: the same resources serve both cases, so any difference comes from the
    // major id.
    sLog.clear();
    scene()->major = c.major;
    run_tasks();
    EXPECT_EQ(about("world"), c.world) << c.major;
    EXPECT_EQ(about("plain"), c.plain) << c.major;
    EXPECT_EQ(about("glass"), c.glass) << c.major;
    EXPECT_EQ(about("grille"), c.grille) << c.major;
    EXPECT_EQ(about("both"), c.both) << c.major;
    EXPECT_EQ(about("no buckets"), c.bare) << c.major;
  }
}

TEST_F(SceneDraw, FieldEffectsAdvanceOnlyOnTicksAndQueueEveryUpdate) {
  res_word(res(kResFldEffect, 0, kSceneResVisible), scene_res::kEffectTree) = named(64, "mist");
  res_word(res(kResFldEffect, 1, 0), scene_res::kEffectTree) = named(64, "hidden");
  // Without a field resource nothing is advanced or drawn.
  Q_SceneDraw_UpdateDrwOpcFldObjTask(nullptr);
  EXPECT_TRUE(sLog.empty());
  field("world");
  // One tick and then none: the effect is queued on layer 3 both times, but its advance is logged
  // only when time has passed.
  for (int ticks : {1, 0}) {
    sLog.clear();
    qz_dt_ticks = ticks;
    Q_SceneDraw_UpdateDrwOpcFldObjTask(nullptr);
    EXPECT_EQ(about("mist"), (ticks ? V{"advance mist", "queue mist 3"} : V{"queue mist 3"}));
    EXPECT_TRUE(about("hidden").empty());
  }
}

TEST_F(SceneDraw, EachLivingModelIsDrawnByOneTask) {
  res_word(res(kResModelNpc, 0, kSceneResVisible), scene_res::kModelCharNpc) = model("npc255", 255);
  // 254 is the largest alpha that is not opaque, so this and the NPC before it pin the exact
  // limit.
  res_word(res(kResModelNpc, 1, kSceneResVisible), scene_res::kModelCharNpc) = model("npc254", 254);
  res_word(res(kResModelNpc, 2, kSceneResVisible | kSceneResCustomLight), scene_res::kModelCharNpc) =
      model("npcOwn", 255);
  // These three separate the two flags: visible with the semblan bit draws at 2084, visible
  // without it at 4168, and the bit without visibility draws nowhere.
  res_word(res(kResModelUnk, 0, kSceneResVisible | kSceneResSemblan), scene_res::kModelUnk) = model("semblanBit");
  res_word(res(kResModelUnk, 1, kSceneResVisible), scene_res::kModelUnk) = model("semblan");
  res_word(res(kResModelUnk, 2, kSceneResSemblan), scene_res::kModelUnk) = model("semblanHidden");
  SceneRes* hero = res(kResModelChar, 0, kSceneResVisible | kSceneResDrawAttached);
  res_word(hero, scene_res::kModelCharNpc) = model("hero");
  res_word(hero, scene_res::kCharAttached) = model("sword");
  // Adding 4 bytes picks the second effect slot; the first stays 0 and must be skipped.
  res_word(hero, kSceneResEffectSlots + 4) = named(64, "aura");
  res_word(res(kResModelChar, 1, 0), scene_res::kModelCharNpc) = model("ghost");
  run_tasks();
  EXPECT_EQ(about("npc255"), V{"2084 draw npc255"});
  EXPECT_EQ(about("npc254"), V{"4183 draw npc254"});
  EXPECT_EQ(about("npcOwn"), V{"2084 draw npcOwn"});
  EXPECT_EQ(about("semblanBit"), (V{"2084 layer semblanBit 3", "2084 draw semblanBit"}));
  // The first two entries belong to "semblanBit", which this search also matches; the model itself
  // has only the 4168 pair.
  EXPECT_EQ(about("semblan"), (V{"2084 layer semblanBit 3", "2084 draw semblanBit", "4168 layer semblan 3",
                                 "4168 draw semblan"}));
  EXPECT_TRUE(about("semblanHidden").empty());
  EXPECT_TRUE(about("ghost").empty());
  // The hero with its attached model, and its effect slot above it (no attachment point 2).
  EXPECT_EQ(about("2084 draw hero").size(), 1u);
  EXPECT_EQ(about("sword"), V{"2084 draw sword"});
  // The hero's matrix is all zero, so the whole of the 175 is the fallback height used when no
  // attachment point is found.
  EXPECT_EQ(about("aura"), (V{"2084 place aura y=175", "2084 queue aura 5"}));
  // Opaque NPCs share one camera update; the custom-light one has its own after them.
  std::vector<std::string> at2084;
  // A search from position 0 that returns 0 tests for a leading "2084 ". The effect's entries are
  // left out so that the camera brackets can be compared alone.
  for (const std::string& s : sLog)
    if (s.rfind("2084 ", 0) == 0 && s.find("aura") == std::string::npos) at2084.push_back(s);
  // Four begin and end pairs: characters with their attached models, opaque NPCs, the custom-light
  // NPC, then the flagged semblan model. An opaque NPC added to the test would join the second
  // pair.
  EXPECT_EQ(at2084, (V{"2084 begin", "2084 draw hero", "2084 draw sword", "2084 end", "2084 begin", "2084 draw npc255",
                       "2084 end", "2084 begin", "2084 draw npcOwn", "2084 end", "2084 begin",
                       "2084 layer semblanBit 3", "2084 draw semblanBit", "2084 end"}));
}

TEST_F(SceneDraw, DrawArraysHoldSixtyFour) {
  // Two more than the arrays hold. The surplus must be dropped instead of written past the end.
  for (uint32_t i = 0; i < 66; ++i) res_word(res(kResModelChar, i, kSceneResVisible), scene_res::kModelCharNpc) = model("c");
  for (uint32_t i = 0; i < 66; ++i)
    res_word(res(kResModelNpc, i, kSceneResVisible), scene_res::kModelCharNpc) = model("n", 100);
  Q_SceneDraw_UpdateDrwChrMdlTask(nullptr);
  EXPECT_EQ(about("draw c").size(), 64u);
  // Two characters did not fit, yet there is a single report. The check comes before the NPC task
  // runs, so it covers the character array only.
  EXPECT_EQ(sAsserts, std::vector<int>{471});
  Q_SceneDraw_UpdateDrwTrnsNpcSrtTask(nullptr);
  EXPECT_EQ(about("draw n").size(), 64u);
}

TEST_F(SceneDraw, AFailedBeginDrawsNothingAndEndsNothing) {
  field("world");
  object(0, "plain", false, false);
  res_word(res(kResModelChar, 0, kSceneResVisible), scene_res::kModelCharNpc) = model("hero");
  // With the count at 0 the sorted pass would have nothing to draw, and its absence from the log
  // would say nothing about the failed begin.
  qz_guest_ptr<SortedTransNodes>(kSortedTransNodes)->count = 1;
  sBeginOk = false;
  scene()->major = 10;
  run_tasks();
  // The field's own entries read "field opaque" and "field trans", so these three checks do not
  // cover them.
  EXPECT_TRUE(about("draw").empty());
  EXPECT_TRUE(about("end").empty());
  EXPECT_TRUE(about("sorted").empty());
  // One report for each task that reports a failed begin, in the order the tasks ran.
  EXPECT_EQ(sAsserts, (std::vector<int>{256, 549, 408, 337}));
  // "3D Draw Begin" reports and sets the skip flag; "3D Draw End" then ends nothing.
  sLog.clear();
  Q_SPipe_Update3DDrwBeginTask(nullptr);
  EXPECT_EQ(sAsserts.back(), 385);
  // The flag is how the failure reaches the end task, which runs separately and much later in a
  // frame.
  EXPECT_TRUE(kwlnGetFlags() & kwln::kFlagCameraFailed);
  Q_SPipe_Update3DDrwEndTask(nullptr);
  EXPECT_TRUE(about("end").empty());
}

TEST_F(SceneDraw, DrawEndSetsTheFieldFogThenClosesTheCamera) {
  // One colour component per word, of which only the low byte counts. AA, 44, 55 and 80 are packed
  // with alpha on top, giving 0x80AA4455 in state 15; the other bits are there to show that they
  // are dropped.
  const uint32_t rgba[4] = {0x112233AA, 0x44, 0x1055, 0x80};
  for (int i = 0; i < 4; ++i) qz_guest_write32(kFldFogColour + 4 * i, rgba[i]);
  Q_SPipe_Update3DDrwBeginTask(nullptr);
  // Of the three bits in the mask, only the open-camera one may be set after a successful begin.
  EXPECT_EQ(kwlnGetFlags() & 0x40000003u, kwln::kFlag3dCameraOpen);
  sLog.clear();
  Q_SPipe_Update3DDrwEndTask(nullptr);
  // State 14 is cleared before it is set again, and all the states are written before the camera
  // closes.
  EXPECT_EQ(sLog, (V{"state 14 0x0", "state 14 0x1", "state 15 0x80AA4455", "state 16 0x1", "end"}));
  EXPECT_EQ(kwlnGetFlags() & 0x3u, 0u);
}

TEST_F(SceneDraw, OneFieldFrameDrawsInPriorityOrder) {
  field("world");
  object(0, "plain", false, false);
  object(1, "glass", true, false);
  res_word(res(kResModelChar, 0, kSceneResVisible), scene_res::kModelCharNpc) = model("hero");
  // Alpha 128 keeps this NPC out of the group at 2084, which is why that group's begin and end
  // have nothing between them.
  res_word(res(kResModelNpc, 0, kSceneResVisible), scene_res::kModelCharNpc) = model("ghostly", 128);
  scene()->major = 10;
  fld_state()->fieldResHidden = 1;
  // Zero fog words make the state 15 entry predictable: 0x0.
  for (int i = 0; i < 4; ++i) qz_guest_write32(kFldFogColour + 4 * i, 0);
  KwlnTask* root = kwlnTaskCreate(nullptr, "root", 1, nullptr, nullptr, nullptr);
  // The draw tasks are created before the effect ones, and at the shared priority 2095 the
  // expected log has them in that order.
  Q_SceneDraw_CreateTasks(root);
  Q_SPipe_Create3DDrwTask(root);
  // The effect layers' phase tasks (recording doubles of the effect program's children).
  for (auto [name, priority] : {std::pair{"effect_back", 2083u}, {"effect_attach", 2095u}, {"effect_3d", 3133u},
                                {"effect_front", 4182u}})
    kwlnTaskCreate(root, name, priority, [](KwlnTask* t) -> GuestAddress { return note(t->name), 0; }, nullptr,
                   nullptr);
  // The first pass runs the newly created tasks and its log is thrown away, so the comparison sees
  // exactly one complete frame.
  kwlnTaskMain();
  sLog.clear();
  kwlnTaskMain();
  // The sorted list is emptied at 2069; a pass fills it in a real frame, here it stays empty.
  const V want = {"2069 clear 3",        "2070 field opaque world", "2071 begin",        "2071 draw plain",
                  "2071 end",            "2083 effect_back",        "2084 begin",        "2084 draw hero",
                  "2084 end",            "2084 begin",              "2084 end",  // the NPC group
                  "2095 begin",              "2095 end",          "2095 effect_attach",
                  "2098 begin",          "2098 state 6 0x1",        "2098 state 8 0x1",  "3133 effect_3d",
                  "4167 state 14 0x0",   "4167 state 14 0x1",       "4167 state 15 0x0", "4167 state 16 0x1",
                  "4167 end",            "4172 begin",              "4172 draw glass",   "4172 end",
                  "4173 field trans world", "4182 effect_front",    "4183 begin",        "4183 draw ghostly",
                  "4183 end"};
  // Comparing the whole log fixes the nesting too: the camera opened at 2098 stays open across
  // effect_3d at 3133 and closes at 4167, before the translucent objects open their own.
  EXPECT_EQ(sLog, want);
}

}  // namespace scene_draw_test
