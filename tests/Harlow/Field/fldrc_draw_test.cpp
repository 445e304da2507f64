// Field resource drawing over the engine's own clumps, materials, frames and lights: the opaque
// and transparent passes recorded call by call with the render states, the dungeon rooms' clone,
// turn and move, the surface and colour scalings with their user-data backups, and the sorted
// draw of fading transparent nodes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Graphics/Model/mdl_model.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/q_epl_slots.h"
#include "Harlow/Field/q_fldrc.h"
#include "Harlow/Field/q_fldrc_draw.h"
#include "Harlow/Field/q_scene.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/game_heap.h"
#include "Kernel/main.h"
#include "Scene/mt_scene.h"
#include "Scene/resrc_mng.h"
#include "clump_fixture.h"
#include "platform/guestlib/qsort.h"
#include "sg/sg_camera.h"
#include "sg/sg_engine.h"
#include "sg/sg_frame.h"
#include "sg/sg_light.h"
#include "sg/sg_world.h"

namespace {

using namespace fieldtest;

constexpr GuestAddress kGameArena = 0x1EC0000, kSceneRecord = 0x1F60000;
constexpr uint32_t kGameArenaSize = 640 * 1024;
constexpr GuestAddress kMainWorld = 0x1F70000, kRoomWorld = 0x1F70100, kShadowWorld = 0x1F70200;
// The recording calls use these addresses merely as keys for a name; this file puts no bucket data
// behind them.
constexpr GuestAddress kBucketsA = 0x1F70300, kBucketsB = 0x1F70340, kBucketsC = 0x1F70380;
constexpr GuestAddress kTrees = 0x1F71000;

// Maps guest addresses to readable labels. SetUp empties it, because a later test may get the same
// address for another object.
std::map<GuestAddress, std::string>& names() {
  static std::map<GuestAddress, std::string> n;
  return n;
}
// An address without a label prints as a decimal number, so an unexpected object still shows up in
// a log mismatch.
std::string name(GuestAddress a) {
  auto it = names().find(a);
  return it == names().end() ? std::to_string(a) : it->second;
}
// Draw calls go into the same list as the recorder's render-state events, so one log proves their
// order relative to each other.
void note(const std::string& s) { engine2d_test::recorder().events.push_back(s); }
// Lets a test make the begin call report failure; the begin entry below both logs and returns it.
bool sBeginOk = true;

const FldRcDrawCalls kRecordingDraw = {
    [](GuestAddress) {
      note(sBeginOk ? "begin" : "begin failed");
      return int32_t(sBeginOk);
    },
    [](GuestAddress) {
      char b[32];
      // Logs the flag word as it stands when the pass ends its drawing. The passes clear the low
      // bits again before returning, so this is the place to see them.
      std::snprintf(b, sizeof b, "end flags=0x%X", kwlnGetFlags());
      note(b);
    },
    [](GuestAddress w) { note("render " + name(w)); },
    [](GuestAddress w, GuestAddress) { note("camera+ " + name(w)); },
    [](GuestAddress w, GuestAddress) { note("camera- " + name(w)); },
    [](GuestAddress w, GuestAddress l) { note("light+ " + name(w) + " " + name(l)); },
    [](GuestAddress w, GuestAddress l) { note("light- " + name(w) + " " + name(l)); },
    [](GuestAddress b, int32_t z) { note("opaque " + name(b) + " " + std::to_string(z)); },
    [](GuestAddress b, int32_t z) { note("trans " + name(b) + " " + std::to_string(z)); },
    [](GuestAddress c) { note("atomics " + name(c)); },
    nullptr,
    nullptr,
};

// Effect trees that note what the rooms do with them.
struct Trees {
  // Records the effect calls by tree address, so a test can look up the angle and position given
  // to the tree that a cloned room received.
  int shared = 0;
  std::map<GuestAddress, float> eulerY;
  std::map<GuestAddress, SgV3d> at;
  GuestAddress next = kTrees;
};
Trees sTrees;

class FldRcDraw : public ClumpDraw {
 protected:
  void SetUp() override {
    ClumpDraw::SetUp();
    // The call tables are shared by the whole process, so they are copied before anything is
    // replaced and TearDown puts them back.
    saved_draw_ = fldrc_draw_calls();
    saved_fx_ = fld_effect_calls();
    names().clear();
    sBeginOk = true;
    sTrees = Trees{};
    // Hands out a new address 0x10 further on for each request, starting at 0x1F71010, so two
    // shared trees never compare equal.
    fld_effect_calls().share = [](void*) -> void* { return (++sTrees.shared, qz_g2h(sTrees.next += 0x10)); };
    fld_effect_calls().set_euler = [](void* t, float, float y, float) { sTrees.eulerY[qz_h2g(t)] = y; };
    fld_effect_calls().set_position = [](void* t, const float* p) { sTrees.at[qz_h2g(t)] = SgV3d{p[0], p[1], p[2]}; };
    // The scene with its field light set, for the passes.
    H_Malloc_Init(qz_g2h(kGameArena), kGameArenaSize);
    std::memset(qz_g2h(kSceneRecord), 0, sizeof(SceneInfo));
    qz_guest_write32(kSceneInfoWord, kSceneRecord);
    // Expected logs contain the flag word printed at the end of a pass, so each test must begin
    // from the same flags.
    kwlnSetFlags(0xFFFFFFFFu, 0);
  }
  void TearDown() override {
    fldrc_draw_calls() = saved_draw_;
    fld_effect_calls() = saved_fx_;
    // These guest words outlive the test and would go on pointing at its lights, worlds and
    // camera, so they are zeroed.
    for (GuestAddress w : {kwln::kAmbientLight, kwln::kDirectionalLight, kwln::kSecondaryLight, kwln::kWorldSlots,
                           kwln::kMainCamera, GuestAddress{kFldFogOnWord}})
      qz_guest_write32(w, 0);
    qz_guest_write32(kSceneInfoWord, 0);
    ClumpDraw::TearDown();
  }

  static FldRc* rc(GuestAddress a) { return qz_guest_ptr<FldRc>(a); }
  // The record is zeroed first, so slots, counts and placements that a test does not set read as
  // empty.
  static GuestAddress record(uint32_t flags) {
    const GuestAddress a = block(sizeof(FldRc));
    std::memset(qz_g2h(a), 0, sizeof(FldRc));
    rc(a)->flags = flags;
    return a;
  }
  // A clump and its buckets share one index. Buckets of 0 are legal and change the drawing: the
  // opaque pass then draws the clump's atomics directly, and the transparent pass skips it.
  static void add_extra(GuestAddress a, GuestAddress clump, GuestAddress buckets) {
    FldRc* r = rc(a);
    r->clumps[r->clumpCount] = clump;
    r->clumpBuckets[r->clumpCount] = buckets;
    ++r->clumpCount;
  }
  // Returns the address it labels, so an object can be created, named and stored in one
  // expression.
  static GuestAddress named(GuestAddress a, const char* n) {
    names()[a] = n;
    return a;
  }
  static uint8_t* colour(GuestAddress m) { return qz_guest_ptr<SgpMaterial>(m)->colour; }
  // Reads the first entry of the geometry's material list, which is the whole list for the
  // one-material atomics used here.
  static GuestAddress material_of(SgpAtomic* a) {
    return qz_guest_read32(qz_guest_ptr<SgpGeometry>(a->geometry)->matList.materials);
  }

  FldRcDrawCalls saved_draw_{};
  FldEffectCalls saved_fx_{};
};

// ---- Material scaling ----

TEST_F(FldRcDraw, ColourScalingStartsFromTheUnscaledColourEachTime) {
  SgpAtomic* atom = atomic({Mat{}});
  const GuestAddress m = material_of(atom);  // 200, 100, 50, 255
  const GuestAddress room = record(0);
  add_extra(room, clump({atom}), 0);
  // The rows run in order on one material, so each also checks that the previous result was not
  // taken as the base. Alpha 255 x 0.5 is 127.5 and is cut to 127, while 200 x 2 is held at 255.
  const struct {
    float scale[4];
    uint8_t want[4];
  } cases[] = {
      {{0.5f, 0.5f, 0.5f, 1.0f}, {100, 50, 25, 255}},
      {{0.5f, 0.5f, 0.5f, 1.0f}, {100, 50, 25, 255}},  // half the base again, not a quarter
      {{2.0f, 2.0f, 1.0f, 1.0f}, {255, 200, 50, 255}},
      {{-1.0f, 1.0f, 1.0f, 0.5f}, {255, 100, 50, 127}},  // below zero reads as 255
  };
  for (const auto& c : cases) {
    FldRc_ScaleMaterialColors(room, c.scale);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(colour(m)[i], c.want[i]) << "channel " << i << " x " << c.scale[i];
  }
  // The backup packs alpha, red, green and blue from the top byte down: FF, C8, 64, 32 for 255,
  // 200, 100, 50. It still holds the unscaled colour after four scalings.
  EXPECT_EQ(uint32_t(Q_Clump_MatUsrDataGetInt(m, "tarnmodelMatColor")), 0xFFC86432u);

  // A replaced backup is where the next scaling starts.
  const uint8_t rgba[4] = {10, 20, 30, 40};
  Q_Fldrc_SetMaterialColorUserData(m, rgba);
  const float twice[4] = {2, 2, 2, 2};
  FldRc_ScaleMaterialColors(room, twice);
  EXPECT_EQ(std::vector<int>(colour(m), colour(m) + 4), (std::vector<int>{20, 40, 60, 80}));

  // A material without the backup is left as it is, and the backup is made once.
  const GuestAddress bare = material(Mat{});
  Q_Fldrc_SetMaterialColorUserData(bare, rgba);
  EXPECT_EQ(Q_Clump_MatUsrDataHasData(bare, "tarnmodelMatColor"), 0);
  Q_Fldrc_EnsureMaterialColorBackup(bare);
  // Changes the live colour between the two calls. If the second call made a new backup, its red
  // would read 1 instead of 200.
  colour(bare)[0] = 1;
  Q_Fldrc_EnsureMaterialColorBackup(bare);
  EXPECT_EQ(SgpMaterialGetUserDataArrayCount(bare), 1);
  EXPECT_EQ(uint32_t(Q_Clump_MatUsrDataGetInt(bare, "tarnmodelMatColor")), 0xFFC86432u);
}

TEST_F(FldRcDraw, SurfaceScalingIsCappedAtOneAndKeepsTheUnscaledValues) {
  // A world resource: the primary world's material list, then the extra clumps.
  const GuestAddress worldMat = material(Mat{});
  // A world holds its materials as an address of a list of addresses, so the single material needs
  // a one-entry list in guest memory.
  const GuestAddress list = block(4);
  qz_guest_write32(list, worldMat);
  std::memset(qz_g2h(kRoomWorld), 0, sizeof(SgpWorld));
  *qz_guest_ptr<SgpMaterialList>(kRoomWorld + offsetof(SgpWorld, materials)) = SgpMaterialList{list, 1, 1};
  SgpAtomic* atom = atomic({Mat{}});
  const GuestAddress clumpMat = material_of(atom);
  const GuestAddress room = record(kFldRcFlagHasWorld);
  rc(room)->primary = kRoomWorld;
  add_extra(room, clump({atom}), 0);
  for (GuestAddress m : {worldMat, clumpMat}) qz_guest_ptr<SgpMaterial>(m)->surface = SgSurfaceProperties{0.4f, 0.5f, 0.8f};

  const float scale[3] = {3.0f, 0.5f, 1.0f};
  FldRc_ScaleSurfaceProps(room, scale);
  // The second call repeats the same scale on purpose: working from the already scaled values
  // would give a specular of 0.125 instead of 0.25.
  FldRc_ScaleSurfaceProps(room, scale);
  for (GuestAddress m : {worldMat, clumpMat}) {
    const SgSurfaceProperties& s = qz_guest_ptr<SgpMaterial>(m)->surface;
    EXPECT_EQ(s.ambient, 1.0f);    // 3.0 x 0.4 is capped
    EXPECT_EQ(s.specular, 0.25f);  // half of 0.5, not a quarter
    EXPECT_EQ(s.diffuse, 0.8f);
    EXPECT_EQ(Q_Clump_MatUsrDataHasData(m, "tarnmodelMatProp"), 1);
    EXPECT_EQ(SgpMaterialGetUserDataArrayCount(m), 1);
  }
}

// ---- Rooms ----

TEST_F(FldRcDraw, AClonedRoomTurnsMovesAndSharesItsSourcesEffectTrees) {
  SgpAtomic* atom = atomic({Mat{}});
  const GuestAddress c = clump({atom});
  // The clump's frame is its atomic's, at (100, 0, 0).
  SgFrame* root = qz_guest_ptr<SgFrame>(atom->frame);
  const SgV3d at{100.0f, 0.0f, 0.0f};
  qzsg_SgFrameTranslate(root, &at, CombineReplace);
  // Makes the atomic's frame the clump's root, so moving the clone's root moves what it draws.
  qz_guest_ptr<SgpClump>(c)->frame = atom->frame;
  SgFrame* marker = frame();
  const SgV3d mark{10.0f, 5.0f, 0.0f};
  qzsg_SgFrameTranslate(marker, &mark, CombineReplace);

  const GuestAddress source = record(0);
  add_extra(source, c, 0);
  rc(source)->placementCount = 1;
  FldRcPlacement& e = rc(source)->placements[0];
  e.kind = kFldRcPlaceEffect;
  // Lies outside the addresses the share call hands out, so an unchanged tree in the clone can be
  // recognised.
  e.effectTree = 0x1F72000;
  e.frame = qz_h2g(marker);
  rc(source)->surfaceA[0] = 0.75f;

  const float position[3] = {1000.0f, 0.0f, 2000.0f};
  // The last argument counts quarter turns, so 3 means 270 degrees.
  const GuestAddress room = FldRc_CloneRoom(source, position, 3);
  ASSERT_NE(room, 0u);
  EXPECT_EQ(rc(room)->flags, kFldRcFlagClonedRoom);
  EXPECT_EQ(rc(room)->clumpCount, 1);
  // The clone needs clumps of its own; with a shared one, turning the room would also turn its
  // source.
  EXPECT_NE(rc(room)->clumps[0], c);
  EXPECT_EQ(rc(room)->surfaceA[0], 0.75f);

  // Turned by 270 degrees about y: x goes to +z; then moved by the position.
  const SgMatrix* m = qzsg_SgFrameGetLTM(qz_g2h(qz_guest_ptr<SgpClump>(rc(room)->clumps[0])->frame));
  // Worked through, (100, 0, 0) turns to (0, 0, 100), and adding the position (1000, 0, 2000)
  // gives (1000, 0, 2100). Moving before turning would put the room elsewhere.
  EXPECT_NEAR(m->right.x, 0.0f, 1e-5f);
  EXPECT_NEAR(m->right.z, 1.0f, 1e-5f);
  EXPECT_NEAR(m->pos.x, 1000.0f, 1e-3f);
  EXPECT_NEAR(m->pos.z, 2100.0f, 1e-3f);
  // The source stays where it was.
  EXPECT_NEAR(qzsg_SgFrameGetLTM(root)->pos.x, 100.0f, 1e-5f);

  // The effect is a tree sharing the source's, turned and placed at its marker, moved.
  EXPECT_EQ(sTrees.shared, 1);
  const GuestAddress tree = rc(room)->placements[0].effectTree;
  EXPECT_NE(tree, e.effectTree);
  EXPECT_EQ(sTrees.eulerY[tree], 270.0f);
  // The marker at (10, 5, 0) takes the same path as the room: it turns to (0, 5, 10) and moves to
  // (1000, 5, 2010).
  EXPECT_NEAR(sTrees.at[tree].x, 1000.0f, 1e-3f);
  EXPECT_NEAR(sTrees.at[tree].y, 5.0f, 1e-3f);
  EXPECT_NEAR(sTrees.at[tree].z, 2010.0f, 1e-3f);

  EXPECT_EQ(FldRc_CloneRoom(record(kFldRcFlagHasWorld), position, 1), 0u) << "a world cannot be cloned";
}

// ---- Passes ----

class FldRcPasses : public FldRcDraw {
 protected:
  void SetUp() override {
    FldRcDraw::SetUp();
    // Replaces the table only after the base SetUp has saved the real one; the other way round,
    // TearDown would restore the recording calls.
    fldrc_draw_calls() = kRecordingDraw;
    scene()->manager = qz_h2g(resrcMngCreate());
    ASSERT_NE(scene()->manager, 0u);
    // A resource id carries its type above bit 10 and its index below, so this is field resource
    // number 0.
    SceneRes* fld = resrcMngCreateRes(qz_guest_ptr<ResrcManager>(scene()->manager), (kResFld << 10) | 0);
    ASSERT_NE(fld, nullptr);
    SceneLightSet* set = reinterpret_cast<SceneLightSet*>(reinterpret_cast<uint8_t*>(fld) + kSceneLightSetOffset);
    // The field's light values differ from the engine lights' 1.0 set below, so a test can tell
    // which are in force at a given moment.
    for (int i = 0; i < 4; ++i) set->ambient[i] = 0.25f, set->first[i] = 0.75f;
    set->firstMatrix = identity();
    set->firstMatrix.pos = SgV3d{0, 50, 0};
    // The main world and the three lights; the directional one on a frame at (0, 10, 0).
    qz_guest_write32(kwln::kWorldSlots, named(kMainWorld, "main"));
    ambient_ = make_light(2, kwln::kAmbientLight, "amb");
    directional_ = make_light(1, kwln::kDirectionalLight, "dir");
    make_light(1, kwln::kSecondaryLight, "sec");
    SgFrame* f = frame();
    const SgV3d up{0, 10, 0};
    qzsg_SgFrameTranslate(f, &up, CombineReplace);
    qzsg__sgObjectHasFrameSetFrame(directional_, f);
    for (int i = 0; i < 4; ++i) ambient_->colour[i] = directional_->colour[i] = 1.0f;
    names()[kRoomWorld] = "room";
    names()[kShadowWorld] = "shadow";
    names()[kBucketsA] = "bucketsA";
    names()[kBucketsB] = "bucketsB";
    names()[kBucketsC] = "bucketsC";
    // Fog on, in a blue-grey.
    qz_guest_write32(kFldFogOnWord, 1);
    // One word for each channel. The pass packs them with the last on top, giving 0x80102030,
    // which the logs show in decimal as 2148540464.
    const uint32_t fog[4] = {0x10, 0x20, 0x30, 0x80};
    for (int i = 0; i < 4; ++i) qz_guest_write32(kFldFogColour + 4 * i, fog[i]);
  }
  static SceneInfo* scene() { return qz_guest_ptr<SceneInfo>(kSceneRecord); }
  static SgMatrix identity() {
    SgMatrix m{};
    m.right.x = m.up.y = m.at.z = 1.0f;
    return m;
  }
  // Stores the light's address in the given engine word, where the passes look for it, and labels
  // it for the log.
  static SgpLight* make_light(int32_t type, GuestAddress word, const char* n) {
    SgpLight* l = qzsg_SgpLightCreate(type);
    EXPECT_NE(l, nullptr);
    qz_guest_write32(word, named(qz_h2g(l), n));
    return l;
  }
  // The pass's events, and the lights back as they were.
  std::vector<std::string> run(void (*pass)(GuestAddress, GuestAddress), GuestAddress rcRecord) {
    // Starts a new log, runs one pass and then checks that it left no trace: light colours, the
    // directional light's height and flags, and the low two flag bits must be back before the
    // events are returned.
    engine2d_test::recorder().events.clear();
    pass(0x1F73000, rcRecord);
    EXPECT_EQ(ambient_->colour[0], 1.0f);
    EXPECT_EQ(directional_->colour[0], 1.0f);
    EXPECT_NEAR(qzsg_SgFrameGetLTM(qz_g2h(directional_->frame))->pos.y, 10.0f, 1e-5f);
    EXPECT_EQ(directional_->flags, 3);
    EXPECT_EQ(kwlnGetFlags() & 3u, 0u);
    return engine2d_test::recorder().events;
  }

  SgpLight* ambient_ = nullptr;
  SgpLight* directional_ = nullptr;
};

using Log = std::vector<std::string>;

TEST_F(FldRcPasses, ATwoRoomFieldDrawsItsWorldRoomAndItsClumpRoom) {
  // Room 1: a world with one extra clump with buckets and one without.
  const GuestAddress world = record(kFldRcFlagHasWorld);
  rc(world)->primary = kRoomWorld;
  const GuestAddress plain = named(clump({atomic({Mat{}})}), "plain");
  add_extra(world, named(clump({atomic({Mat{}})}), "lamp"), kBucketsA);
  add_extra(world, plain, 0);
  // Room 2: a cloned dungeon room of clumps.
  const GuestAddress room = record(kFldRcFlagClonedRoom);
  // The floor is expected in neither log: without a display bit, a cloned room draws its extra
  // clumps and not its primary.
  rc(room)->primary = named(clump({atomic({Mat{}})}), "floor");
  add_extra(room, named(clump({atomic({Mat{}})}), "wall"), kBucketsB);

  // Inside the pass the field lights are in force.
  static float seen[2];
  static SgpLight* lights[2];
  lights[0] = ambient_, lights[1] = directional_;
  fldrc_draw_calls().world_render = [](GuestAddress w) {
    seen[0] = lights[0]->colour[0];
    seen[1] = qzsg_SgFrameGetLTM(qz_g2h(lights[1]->frame))->pos.y;
    note("render " + name(w));
  };
  // A world room has to hold the camera and both lights while it is drawn, so they leave the main
  // world before begin and return after end. Clumps follow the world: lamp through its buckets,
  // plain by its atomics.
  const Log worldOpaque = {
      "gs 2=0x44", "gs 3=0x717FB",
      "camera- main", "camera+ room", "light- main amb", "light+ room amb", "light- main dir", "light+ room dir",
      "begin", "set 6=1", "set 8=1", "set 14=1", "set 15=2148540464", "set 16=1",
      "render room", "opaque bucketsA 1", "atomics plain",
      "end flags=0x2",
      "light- room amb", "light+ main amb", "light- room dir", "light+ main dir", "camera- room", "camera+ main"};
  EXPECT_EQ(run(Q_Fldrc_DrawOpaque, world), worldOpaque);
  // Sampled during rendering: 0.25 and 50 are the field's values, while run() finds 1.0 and 10
  // afterwards. The two checks together prove a swap and a restore.
  EXPECT_EQ(seen[0], 0.25f);
  EXPECT_NEAR(seen[1], 50.0f, 1e-5f);
  // The transparent pass moves camera and lights the same way but renders no world, sets no states
  // and passes over the clump without buckets.
  const Log worldTrans = {
      "camera- main", "camera+ room", "light- main amb", "light+ room amb", "light- main dir", "light+ room dir",
      "begin", "trans bucketsA 1", "end flags=0x0",
      "light- room amb", "light+ main amb", "light- room dir", "light+ main dir", "camera- room", "camera+ main"};
  EXPECT_EQ(run(Q_Fldrc_DrawTransparent, world), worldTrans);

  // A clump room is drawn in the main world, so the camera stays where it is and the secondary
  // light alone is taken out for the duration.
  const Log roomOpaque = {"gs 2=0x44", "gs 3=0x717FB", "light- main sec", "begin", "set 6=1", "set 8=1",
                          "set 14=1", "set 15=2148540464", "set 16=1", "opaque bucketsB 1", "end flags=0x2",
                          "light+ main sec"};
  EXPECT_EQ(run(Q_Fldrc_DrawOpaque, room), roomOpaque);
  const Log roomTrans = {"light- main sec", "begin", "set 6=1", "set 8=1", "trans bucketsB 1", "end flags=0x2",
                         "light+ main sec"};
  EXPECT_EQ(run(Q_Fldrc_DrawTransparent, room), roomTrans);
}

TEST_F(FldRcPasses, TheDisplaySlotBitsAndAFailedBeginChooseWhatIsDrawn) {
  // With fog off, states 14, 15 and 16 must be absent from the logs below.
  qz_guest_write32(kFldFogOnWord, 0);
  const GuestAddress floor = named(clump({atomic({Mat{}})}), "floor");
  const GuestAddress shadow = named(clump({atomic({Mat{}})}), "shadow");
  const GuestAddress extra = named(clump({atomic({Mat{}})}), "extra");
  struct Case {
    const char* what;
    uint32_t flags;
    GuestAddress secondary, third;
    bool begins;
    Log opaque, trans;
  };
  const Log sec0 = {"light- main sec"}, sec1 = {"light+ main sec"};
  // Wraps a row's events in the removal and return of the secondary light, which is expected even
  // when begin fails.
  auto with = [&](Log mid) {
    Log l = sec0;
    l.insert(l.end(), mid.begin(), mid.end());
    l.insert(l.end(), sec1.begin(), sec1.end());
    return l;
  };
  // A display bit replaces the extra clump, so bucketsA must not appear. Bit 31 draws the second
  // slot's buckets, or the primary's atomics in the opaque pass if there are none. Bit 30 draws
  // the third slot's atomics in both passes. After a failed begin there is neither a state change
  // nor an end.
  const Case cases[] = {
      {"bit 31 with buckets", kFldRcFlagDrawSecond, kBucketsC, 0, true,
       with({"begin", "set 6=1", "set 8=1", "opaque bucketsC 1", "end flags=0x2"}),
       with({"begin", "set 6=1", "set 8=1", "trans bucketsC 1", "end flags=0x2"})},
      {"bit 31 without buckets", kFldRcFlagDrawSecond, 0, 0, true,
       with({"begin", "set 6=1", "set 8=1", "atomics floor", "end flags=0x2"}),
       with({"begin", "set 6=1", "set 8=1", "end flags=0x2"})},
      {"bit 30", kFldRcFlagDrawThird, kBucketsC, shadow, true,
       with({"begin", "set 6=1", "set 8=1", "atomics shadow", "end flags=0x2"}),
       with({"begin", "set 6=1", "set 8=1", "atomics shadow", "end flags=0x2"})},
      {"a failed begin", 0, kBucketsC, 0, false, with({"begin failed"}), with({"begin failed"})},
  };
  for (const Case& c : cases) {
    sBeginOk = c.begins;
    const GuestAddress r = record(c.flags);
    rc(r)->primary = floor;
    rc(r)->secondary = c.secondary;
    rc(r)->shadowCollision = c.third;
    add_extra(r, extra, kBucketsA);
    // The two gs words are written before begin, so they head the opaque log even in the row where
    // begin fails.
    Log opaque = {"gs 2=0x44", "gs 3=0x717FB"};
    opaque.insert(opaque.end(), c.opaque.begin(), c.opaque.end());
    EXPECT_EQ(run(Q_Fldrc_DrawOpaque, r), opaque) << c.what;
    EXPECT_EQ(run(Q_Fldrc_DrawTransparent, r), c.trans) << c.what;
  }

  // A world resource whose third slot is selected but empty: the camera leaves the main world,
  // the lights stay, and nothing is rendered.
  sBeginOk = true;
  // Bit 30 selects the third slot, which is still 0 here. The primary world must not be drawn in
  // its place.
  const GuestAddress w = record(kFldRcFlagHasWorld | kFldRcFlagDrawThird);
  rc(w)->primary = kRoomWorld;
  const Log empty = {"gs 2=0x44", "gs 3=0x717FB", "camera- main", "begin", "set 6=1", "set 8=1",
                     "end flags=0x2", "camera+ main"};
  EXPECT_EQ(run(Q_Fldrc_DrawOpaque, w), empty);
  rc(w)->shadowCollision = kShadowWorld;
  EXPECT_EQ(FldRc_DisplaySlot(w), kShadowWorld);
  rc(w)->flags |= kFldRcFlagDrawSecond;
  rc(w)->secondary = kRoomWorld;
  EXPECT_EQ(FldRc_DisplaySlot(w), kRoomWorld) << "bit 31 wins over bit 30";
}

TEST_F(FldRcPasses, FieldObjectModelsTakeTheScaleAsTheirColourAndScaleTheirSurfaces) {
  SgpAtomic* atom = atomic({Mat{}});
  const GuestAddress m = material_of(atom);
  qz_guest_ptr<SgpMaterial>(m)->surface = SgSurfaceProperties{0.4f, 0.4f, 0.4f};
  const GuestAddress model = block(sizeof(MdlModel));
  std::memset(qz_g2h(model), 0, sizeof(MdlModel));
  qz_guest_ptr<MdlModel>(model)->clump = clump({atom});
  SceneRes* object = resrcMngCreateRes(qz_guest_ptr<ResrcManager>(scene()->manager), (kResModelFld << 10) | 1);
  ASSERT_NE(object, nullptr);
  // The scaling finds the model through the scene's resource manager; the room passed in below has
  // no clumps of its own.
  res_word(object, scene_res::kFldObject) = model;
  const GuestAddress room = record(0);

  const float colours[4] = {0.5f, 1.0f, 0.0f, 0.2f};
  FldRc_ScaleMaterialColors(room, colours);
  const uint8_t* c = qz_guest_ptr<MdlModel>(model)->colour;
  // Here the scale itself becomes the colour: 0.5 x 255 is 127.5 and gives 128, where the room
  // materials would be cut to 127, and 0.2 gives 51.
  EXPECT_EQ(std::vector<int>(c, c + 4), (std::vector<int>{128, 255, 0, 51}));
  EXPECT_EQ(colour(m)[0], 200) << "the model's materials keep their colours";

  const float surface[3] = {2.0f, 0.5f, 3.0f};
  FldRc_ScaleSurfaceProps(room, surface);
  const SgSurfaceProperties& sp = qz_guest_ptr<SgpMaterial>(m)->surface;
  // Surfaces are scaled from the material's own values: 0.4 x 2 is 0.8, 0.4 x 0.5 is 0.2, and 0.4
  // x 3 is 1.2, held at 1.
  EXPECT_EQ(sp.ambient, 0.8f);
  EXPECT_EQ(sp.specular, 0.2f);
  EXPECT_EQ(sp.diffuse, 1.0f);
}

// ---- Sorted transparent nodes ----

class SortedNodes : public FldRcDraw {
 protected:
  void SetUp() override {
    FldRcDraw::SetUp();
    SgCamera* camera = qz_guest_ptr<SgCamera>(kCamera);
    camera->frame = qz_h2g(frame());
    qz_guest_write32(kwln::kMainCamera, kCamera);
    camera->planes[0].distance = 1000;  // every node inside
    kwln::set_render_state(14, 1);      // fog on
    q_clump_calls().ensure_colour_backup = Q_Fldrc_EnsureMaterialColorBackup;
  }
  // A node of a fresh atomic at x (the camera sits at the origin).
  ClumpDrawNode node(float x, uint32_t kind, float alpha, uint32_t fogOff = 0) {
    // Each node gets its own atomic, registered in the draw log in creation order. Braced lists
    // evaluate from left to right, so a0 is the first node written in a test's list.
    SgpAtomic* a = atomic({Mat{}}, 0);
    const SgV3d at{x, 0, 0};
    qzsg_SgFrameTranslate(qz_guest_ptr<SgFrame>(a->frame), &at, CombineReplace);
    log().atomics.push_back(qz_h2g(a));
    ClumpDrawNode n{};
    n.atomic = qz_h2g(a);
    n.fogOff = fogOff;
    n.kind = kind;
    // Colour factors stay at 1 and only the fourth, alpha, varies; it decides whether the node
    // counts as fading.
    for (float& s : n.scale) s = 1.0f;
    n.scale[3] = alpha;
    return n;
  }
  static SortedTransNodes* list(const std::vector<ClumpDrawNode>& nodes) {
    // Copies into the fixture's one shared list. Drawing sorts that list in place, while the
    // caller's vector keeps the original order for comparison.
    SortedTransNodes* l = sorted();
    l->count = uint32_t(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) l->nodes[i] = nodes[i];
    return l;
  }
};

TEST_F(SortedNodes, FarthestDrawFirstWithTheWordsOfTheirKind) {
  // With the camera at the origin, x is the distance. The order written here is neither ascending
  // nor descending, so an unsorted draw would be noticed.
  std::vector<ClumpDrawNode> nodes = {node(10, 2, 0.5f), node(40, 3, 0.5f), node(20, 4, 0.5f, 1),
                                      node(30, 7, 0.5f), node(5, 2, 1.0f)};
  SortedTransNodes* l = list(nodes);
  Q_FldFrame_DrawSortedTransNodes(l);
  // a<i> z<test>w<write> f<fog> <blend>/<test>
  EXPECT_EQ(log().draws, (std::vector<std::string>{
                             "a1 z1w0 f1 48/71801",            // kind 3 at 40
                             "a3 z1w0 f1 44/72001",            // kind 7 at 30: the depth-only words
                             "a2 z1w0 f0 42/71801",            // kind 4 at 20, fog off
                             "a0 z1w1 f1 44/72001", "a0 z1w0 f1 44/717FB",  // kind 2 at 10: depth, then colour
                         }));
  EXPECT_EQ(engine2d_test::recorder().values[14], 1u) << "fog back on after the fog-off node";
  // The node of alpha 1 is not drawn, but its colour scale is applied.
  EXPECT_EQ(l->nodes[0].atomic, nodes[4].atomic);
  EXPECT_EQ(Q_Clump_MatUsrDataHasData(material_of(qz_guest_ptr<SgpAtomic>(nodes[4].atomic)), "tarnmodelMatColor"), 1);

  // An empty list sets nothing.
  engine2d_test::recorder().events.clear();
  Q_FldFrame_DrawSortedTransNodes(list({}));
  EXPECT_TRUE(engine2d_test::recorder().events.empty());
}

TEST_F(SortedNodes, NodesLessThanOneUnitApartCompareEqualAndKeepTheGuestSortsOrder) {
  // Alpha 1 keeps the nodes from being drawn, which leaves only the sorting to observe.
  std::vector<ClumpDrawNode> nodes = {node(30.2f, 2, 1.0f), node(10, 2, 1.0f), node(30.6f, 2, 1.0f),
                                      node(50, 2, 1.0f), node(30.9f, 2, 1.0f)};
  // The difference is cut to a whole number: 30.2 - 30.6 is -0.4 and becomes 0, while 50 - 10
  // stays 40.
  EXPECT_EQ(Q_FldFrame_CompareNodeCameraDistance(&nodes[0], &nodes[2]), 0);
  EXPECT_EQ(Q_FldFrame_CompareNodeCameraDistance(&nodes[3], &nodes[1]), 40);
  EXPECT_EQ(Q_FldFrame_CompareNodeCameraDistance(&nodes[1], &nodes[3]), -40);
  // What the guest sort makes of the same ranks (ties equal).
  struct Rank {
    int key, index;
  };
  // The keys are the distances cut to whole numbers, so comparing them gives the same signs and
  // ties as comparing the nodes. Where equal elements end up depends on the sort, so the expected
  // order comes from running that sort rather than from a fixed list.
  Rank ranks[5] = {{30, 0}, {10, 1}, {30, 2}, {50, 3}, {30, 4}};
  func_005225f8(ranks, 5, sizeof(Rank), [](const void* a, const void* b) {
    return static_cast<const Rank*>(a)->key - static_cast<const Rank*>(b)->key;
  });
  SortedTransNodes* l = list(nodes);
  Q_FldFrame_DrawSortedTransNodes(l);
  // After sorting, index tells which original node belongs in place i, which also covers the three
  // tied at 30.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(l->nodes[i].atomic, nodes[ranks[i].index].atomic) << i;
}

}  // namespace
