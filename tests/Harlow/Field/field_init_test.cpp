// Field initialisation driven the way the scene manager drives it (MT_Scene_Load, then
// MT_Scene_TryLoadFinish once a frame): a synthetic ordinary field and a boss floor reach step 999
// with the scene resources of their files, random floors build their cells, the near clip plane
// and memory allowance by major, cached scenes rerun only placement or environment, and a placement
// file that cannot be read ends the wait. The world reads, NPC placement and camera files are
// recording stand-ins; the files come from our builders through the field's .pac and .fpc.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Harlow/Field/q_data.h"
#include "Harlow/Field/q_fldrc.h"
#include "Harlow/Field/q_fldrcInit.h"
#include "Harlow/Field/q_scene.h"
#include "Harlow/Field/q_vpad.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/game_heap.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/process.h"
#include "Scene/scene_calls.h"
#include "chunk_builder.h"
#include "field_fixture.h"
#include "sg/sg_camera.h"
#include "sg/sg_math.h"
#include "sg/sg_base.h"
#include "sg/sg_memory.h"
#include "sg/sg_stream.h"
#include "sg/sg_world.h"
#include "fresh_process.h"

namespace {

using namespace field_test;
using Lines = std::vector<std::string>;

constexpr GuestAddress kCamera = 0x1F70000;
constexpr GuestAddress kReadHandles = 0x3F00000;
constexpr int32_t kStreamOffset = 8;  // the stream module's data in the engine's global record

Lines sLines;
void rec(const std::string& s) { sLines.push_back(s); }
Lines lines_of(const std::string& prefix) {
  Lines out;
  for (const std::string& l : sLines)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

struct InitAnswers {
  int32_t place = 1;  // the placement stand-in's answer
  uint32_t scenario = 0;
  GuestAddress fbnRequest = 0;  // answered off the pack (0: none)
};
InitAnswers sAnswers;

GuestAddress cache_address(const char* path) {
  uint32_t size = 0;
  void* p = H_Cdvd_CacheFindFile(path, &size);
  return p ? qz_h2g(p) : 0;
}

const FldInitCalls kInitRecorder = {
    [](int32_t major, int32_t minor, int32_t variant) -> GuestAddress {
      rec("fbn_request " + std::to_string(major) + " " + std::to_string(minor) + " " + std::to_string(variant));
      return fld_pac_loaded() ? kFldPacMarker : sAnswers.fbnRequest;
    },
    [](GuestAddress request, GuestAddress* image, int32_t major, int32_t minor, int32_t variant) -> int32_t {
      rec("fbn_start " + std::to_string(major) + " " + std::to_string(minor) + " " + std::to_string(variant));
      if (request == kFldPacMarker) {
        char name[64];
        std::snprintf(name, sizeof name, "field/pack/f%03d_%03d_%03d.FBN", major, minor, variant);
        *image = cache_address(name);
        return 1;
      }
      auto* r = qz_guest_ptr<HCdvdRequest>(request);
      if (r->state != kCdvdDone) return 0;
      *image = r->data;
      return 1;
    },
    [](GuestAddress, GuestAddress image) -> int32_t {
      rec("fbn_place " + (image ? std::string(static_cast<const char*>(qz_g2h(image)), 4) : std::string("none")));
      return sAnswers.place;
    },
    []() -> GuestAddress {
      rec("cmr_request");
      return fld_pac_loaded() ? kFldPacMarker : 0;
    },
    [](GuestAddress, SgMatrix* matrix, float* fov, int32_t* type, float* offset, float* radius, float* height) {
      rec("cmr_read");
      std::memset(matrix, 0, sizeof *matrix);
      matrix->pos = {1, 2, 3};
      *fov = 40.0f;
      *type = 2;
      offset[0] = 0.5f, offset[1] = 1.5f, offset[2] = 2.5f;
      *radius = 50.0f;
      *height = 8.0f;
      return 1;
    },
    [](int32_t layout, int32_t second) { rec("generate_layout " + std::to_string(layout) + " " + std::to_string(second)); },
    [] { rec("init_cells"); },
    [](GuestAddress) -> int32_t { return 1; },
    []() -> uint32_t { return sAnswers.scenario; },
};

// The world reads: every read is done at once and gives a stand-in world record (type 7).
struct Read {
  GuestAddress stream;
  bool taken = false;
};
std::vector<Read> sReads;
std::vector<GuestAddress> sWorldsMade, sWorldsDestroyed;

const FldRcCalls kRcDoubles = {
    [](int32_t, void* stream, const char*, int32_t) -> GuestAddress {
      sReads.push_back(Read{qz_h2g(stream)});
      return kReadHandles + 16 * static_cast<GuestAddress>(sReads.size() - 1);
    },
    [](GuestAddress record, int32_t* done, uint32_t* stream) -> GuestAddress {
      Read& r = sReads.at((record - kReadHandles) / 16);
      *done = 0;
      if (r.taken) return 0;
      r.taken = true;
      *done = 1;
      *stream = r.stream;
      auto* w = static_cast<SgpWorld*>(sg_malloc(sizeof(SgpWorld), 0));
      std::memset(w, 0, sizeof *w);
      w->type = 7;
      sWorldsMade.push_back(qz_h2g(w));
      return qz_h2g(w);
    },
    [](GuestAddress, GuestAddress) {},
    [](GuestAddress world) {
      sWorldsDestroyed.push_back(world);
      sg_free(qz_g2h(world));
    },
    [](uint16_t, int16_t, const char*) -> GuestAddress { return 0; },
    [](uint16_t, int16_t, GuestAddress, uint32_t) -> GuestAddress { return 0; },
    [](GuestAddress) -> int32_t { return 1; },
    [](GuestAddress, GuestAddress, int32_t) {},
    [](GuestAddress) {},
    [](GuestAddress) -> GuestAddress { return 0; },
    [](GuestAddress, const float*) {},
    [](GuestAddress) {},
};

SceneCalls sSceneCalls;

std::string world_file() {
  ChunkBuilder b;
  b.chunk(11, std::vector<uint8_t>{1, 2, 3, 4});
  const std::vector<uint8_t> bytes = b.build();
  return std::string(bytes.begin(), bytes.end());
}

class FieldInitTest : public FieldTest {
 protected:
  void SetUp() override {
    FieldTest::SetUp();
    sLines.clear();
    sAnswers = InitAnswers{};
    sReads.clear();
    sWorldsMade.clear();
    sWorldsDestroyed.clear();
    Q_Fldrc_UseInitCalls(&kInitRecorder);
    FldRc_UseCalls(&kRcDoubles);
    savedScene_ = fld_scene_calls();
    savedEnv_ = fld_env_calls();
    fld_scene_calls().filter_index = [](GuestAddress, int32_t v) { rec("filter index " + std::to_string(v)); };
    fld_scene_calls().filter_type = [](GuestAddress, int32_t) {};
    fld_scene_calls().filter_duration = [](GuestAddress, int32_t) {};
    fld_scene_calls().filter_alpha = [](GuestAddress, int32_t) {};
    fld_env_calls().scale_world_surface = [](GuestAddress, const float*) { rec("world surface"); };
    fld_env_calls().scale_model_surface = [](GuestAddress, const float*) {};
    fld_env_calls().show_debug_text = [](GuestAddress, int32_t, int32_t, const char*) { return 0; };
    sSceneCalls = scene_default_calls();
    sSceneCalls.fldrc_create_filter_task = [](KwlnTask*) -> KwlnTask* { return nullptr; };
    sSceneCalls.init_char_light = [] {};
    sSceneCalls.init_npc_light = [] {};
    sSceneCalls.release_event_table = [] {};
    // The dungeon's shared models here are the recorder's blocks.
    sSceneCalls.dungeon_current_floor = [] { return 0; };
    sSceneCalls.mdl_destroy = [](void*) {};
    sSceneCalls.free_list_purge_all = [] { return 1; };  // no engine free lists here
    sSceneCalls.eff_destroy = [](void*) {};                // effect trees here are stand-in words
    sSceneCalls.matrix_create = [] { return static_cast<SgMatrix*>(sg_malloc(sizeof(SgMatrix), 0)); };
    sSceneCalls.matrix_destroy = [](SgMatrix* m) {
      sg_free(m);
      return 1;
    };
    MT_Scene_UseCalls(&sSceneCalls);
    // The engine's memory streams (the world file's chunks are scanned through one).
    sg_install_free_list_words(true);
    ASSERT_NE(qzsg__sgStreamModuleOpen(qz_g2h(kSgEngineGlobals), kStreamOffset, 4), nullptr);
    // The engine's own vector transforms (the hit quads turn their corners with them).
    qz_guest_write32(kSgVectorOffsetWord, 0x200);  // clear of the stream module's data
    qzsg__sgVectorSetMultFn(nullptr, nullptr, nullptr, nullptr);
    std::memset(qz_g2h(kCamera), 0, sizeof(SgCamera));
    qz_guest_write32(kwln::kMainCamera, kCamera);
  }
  void TearDown() override {
    MT_Scene_Destroy();
    MT_Scene_UseCalls(nullptr);
    fld_scene_calls() = savedScene_;
    fld_env_calls() = savedEnv_;
    FldRc_UseCalls(nullptr);
    Q_Fldrc_UseInitCalls(nullptr);
    qz_guest_write32(kwln::kMainCamera, 0);
    qz_guest_write32(kFldFpcRequest, 0);
    qzsg__sgStreamModuleClose(qz_g2h(kSgEngineGlobals), kStreamOffset, 4);
    FieldTest::TearDown();
  }
  static SceneInfo* scene() { return qz_guest_ptr<SceneInfo>(kSceneRecord); }
  static SgCamera* camera() { return qz_guest_ptr<SgCamera>(kCamera); }
  static HCdvdRequest* fpc() { return qz_guest_ptr<HCdvdRequest>(qz_guest_read32(kFldFpcRequest)); }
  static int count(uint32_t type) { return MT_Scene_GetTotalResInList(type); }
  // Loads the scene and gives its archives their members.
  static void load(int32_t major, int32_t minor, const std::vector<std::pair<std::string, std::string>>& pac,
                   const std::vector<std::pair<std::string, std::string>>& fpcMembers) {
    MT_Scene_Load(major, minor);
    ASSERT_NE(pac_request(), nullptr);
    ASSERT_TRUE(load_request_by_hand(pac_request(), field_archive(pac)));
    if (qz_guest_read32(kFldFpcRequest)) {
      ASSERT_TRUE(load_request_by_hand(fpc(), field_archive(fpcMembers)));
    }
  }
  static HCdvdRequest* pac_request() { return static_cast<HCdvdRequest*>(Q_Fldrc_GetFldPacCdvd()); }
  // Frames until the scene is ready (at most `limit`); the steps seen after each frame.
  static int run(std::vector<uint32_t>* steps = nullptr, int limit = 50) {
    for (int frame = 1; frame <= limit; ++frame) {
      const int32_t done = MT_Scene_TryLoadFinish();
      if (steps) steps->push_back(fld_state()->initStep);
      if (done) return frame;
    }
    return -1;
  }

 private:
  FldSceneCalls savedScene_{};
  FldEnvCalls savedEnv_{};
};

std::string env_with_filter(uint8_t index, uint32_t version = 0x10004) {
  EnvBuilder e;
  e.filter[0] = index;
  e.version = version;
  e.nearClip = 0.5f;  // the clip plane stays as initialisation set it
  return e.image();
}

TEST_F(FieldInitTest, SyntheticFieldReachesStep999WithTheResourcesOfEachFile) {
  HbnBuilder hbn;
  hbn.areas = {{7, 0, 3, {0, 0, 0}, 2, 4, 0}};
  hbn.pieces[0] = {{2, {1, 1, 1}, 5}};
  hbn.pieces[5] = {{9, {2, 2, 2}, 6}};
  load(10, 1,
       {{"f010_001.ENV", env_with_filter(42)}, {"f010_001.CMR", std::string(104, 'c')},
        {"f010_001.HBN", hbn.image()}, {"f010_001_000.FBN", "FBN!" + std::string(20, '\0')}},
       {{"f010_001.rws", world_file()}});
  const uint32_t queued = qz_guest_read32(kFldMemoryWord);
  ASSERT_EQ(run(), 1) << "one world: the whole field in one frame";
  EXPECT_EQ(fld_state()->initStep, kFldInitDone);
  EXPECT_EQ(sLines, (Lines{"fbn_request 10 1 0", "fbn_start 10 1 0", "fbn_place FBN!", "filter index 42",
                           "world surface", "cmr_request", "cmr_read"}));
  // The world.
  ASSERT_EQ(fld_state()->worldCount, 1);
  FldRc* rc = fldrc_at(fld_state()->worlds[0]);
  ASSERT_NE(rc, nullptr);
  EXPECT_EQ(rc->first, 10);
  EXPECT_EQ(rc->second, 1);
  ASSERT_EQ(sWorldsMade.size(), 1u);
  EXPECT_EQ(rc->secondary, sWorldsMade[0]);
  ASSERT_EQ(count(kResFld), 1);
  EXPECT_EQ(res_word(MT_Scene_GetResListHead(kResFld), scene_res::kFldResource), fld_state()->worlds[0]);
  // The hit file.
  EXPECT_EQ(count(kResFldHit), 1);
  EXPECT_EQ(count(14), 1);
  EXPECT_EQ(count(19), 1);
  EXPECT_NE(rc->hitData, 0u);
  EXPECT_EQ(rc->hitRequest, 0u);
  // The environment and the near clip plane of a major up to 199.
  EXPECT_EQ(camera()->nearPlane, 100.0f);
  EXPECT_EQ(camera()->farPlane, 5000.0f);
  // The camera file.
  ASSERT_EQ(count(kResFldCamera), 1);
  SceneRes* cam = MT_Scene_GetResListHead(kResFldCamera);
  EXPECT_EQ(res_word(cam, scene_res::kCamInt), 2u);
  EXPECT_EQ(res_float(cam, scene_res::kCamFloat), 40.0f);
  EXPECT_EQ(res_float(cam, scene_res::kCamFloat3), 8.0f);
  EXPECT_EQ(scene()->envRequest, 0u);
  // The placement request was cleared; the archives are gone; the memory word has the allowance.
  EXPECT_EQ(rc->npcPlacementRequest, 0u);
  EXPECT_EQ(Q_Fldrc_GetFldPacCdvd(), nullptr);
  EXPECT_EQ(qz_guest_read32(kFldFpcRequest), 0u);
  const uint32_t memory = qz_guest_read32(kFldMemoryWord);
  EXPECT_GE(memory, kFldMemoryAllowance);
  EXPECT_LE(memory - kFldMemoryAllowance, qz_guest_read32(kSgByteTotal) - queued)
      << "the allocations from the queue to step 4, plus 204,800";
  // Ready scenes stay ready; the scene manager's tasks are up.
  EXPECT_EQ(MT_Scene_TryLoadFinish(), 1);
  EXPECT_NE(scene()->managerTask, 0u);
}

// With the executable's scene record word 0, an initialisation step that needs the record stops
// the run in order, naming the word, instead of reading and writing the record at address 0.
using FieldInitDeathTest = FieldInitTest;
TEST_F(FieldInitDeathTest, AZeroSceneRecordWordStopsTheStepsInOrder) {
  FreshProcess fresh;
  for (const uint32_t step : {9u, 10u, 32u}) {
    SCOPED_TRACE(step);
    EXPECT_EXIT(
        {
          fld_state()->initStep = step;
          qz_guest_write32(kSceneInfoWord, 0);
          Q_Fldrc_Init();
        },
        ::testing::ExitedWithCode(4), "qzpc: stopped: the scene record word 0x007CD540 is 0 in the executable's data");
  }
}

TEST_F(FieldInitTest, BossFloorTakesNineWorldsTheMapAndTheFloorsHitFile) {
  HbnBuilder floorHits;
  floorHits.pieces[1] = {{4, {3, 0, 3}, 1}};
  floorHits.areas = {{5, 0, 1, {0, 0, 0}, 1, 1, 0}};
  MapBuilder map;
  map.seed = 9;
  HCdvdRequest* mapRequest = H_Cdvd_Request("field/map/f051_003.MAP", 0);
  ASSERT_NE(mapRequest, nullptr);
  answers().map_request = qz_h2g(mapRequest);
  fld_state()->floorFlags = kFldFloorFlagsFresh;
  load(51, 3, {{"f051_003.HBN", floorHits.image()}, {"f021_000.ENV", env_with_filter(21)}}, {});
  EXPECT_EQ(fld_state()->mapRequest, qz_h2g(mapRequest));
  EXPECT_EQ(run(nullptr, 8), -1);
  EXPECT_EQ(fld_state()->worldCount, 8) << "one world a frame";
  EXPECT_EQ(fld_state()->initStep, 0u);
  EXPECT_EQ(run(nullptr, 3), -1) << "the map file is still loading";
  EXPECT_EQ(fld_state()->worldCount, 9);
  EXPECT_EQ(fld_state()->initStep, 7u);
  ASSERT_TRUE(load_request_by_hand(mapRequest, map.image()));
  ASSERT_EQ(run(), 1);
  EXPECT_EQ(fld_state()->worldCount, 9);
  EXPECT_EQ(fld_state()->initStep, kFldInitDone);
  const std::vector<uint8_t> bytes = map.build();
  EXPECT_EQ(std::memcmp(fld_state()->cells, bytes.data() + 4, 4096), 0);
  EXPECT_EQ(fld_state()->mapRequest, 0u);
  // Worlds come from the queue last first; the rooms are kept.
  EXPECT_EQ(fldrc_at(fld_state()->worlds[0])->second, 1);
  EXPECT_EQ(fldrc_at(fld_state()->worlds[8])->second, 18);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(qz_guest_read32(kFldDungeonResources + 4 * i), fld_state()->worlds[i]);
  // One placement for the floor (world 0, the scene's ids), the floor's hit file, no field world.
  EXPECT_EQ(lines_of("fbn_"), (Lines{"fbn_request 51 3 0", "fbn_start 51 3 0", "fbn_place none"}));
  EXPECT_EQ(lines_of("init_cells"), Lines{"init_cells"});
  EXPECT_EQ(lines_of("generate_layout"), Lines{});
  EXPECT_EQ(lines_of("filter index"), Lines{"filter index 21"});  // boss floors use their rooms' environment
  EXPECT_EQ(count(15), 1);
  EXPECT_EQ(count(kResFldHit), 1);
  EXPECT_EQ(count(kResFld), 0);
  MT_Scene_Destroy();  // the kept rooms are destroyed with the scene
}

TEST_F(FieldInitTest, RandomFloorsGenerateTheirLayoutAndKeepOnlyType14Pieces) {
  HbnBuilder hits;
  hits.areas = {{5, 0, 1, {0, 0, 0}, 1, 1, 0}};
  hits.pieces[0] = {{1, {0, 0, 0}, 1}};
  hits.pieces[1] = {{2, {0, 0, 0}, 1}};
  struct Case {
    uint32_t scenario;
    const char* layout;
  } cases[] = {{0, "generate_layout 2 1"}, {1, "generate_layout -18 1"}};
  for (const Case& c : cases) {
    sLines.clear();
    sAnswers.scenario = c.scenario;
    MT_Scene_Destroy();
    scene()->major = scene()->minor = -1;
    fld_state()->floorFlags = kFldFloorFlagsFresh;
    load(22, 0, {{"f022_018.HBN", hits.image()}}, {});
    ASSERT_GT(run(), 0);
    EXPECT_EQ(lines_of("generate_layout"), Lines{c.layout});
    EXPECT_EQ(lines_of("init_cells"), Lines{"init_cells"});
    EXPECT_EQ(count(14), 1);
    EXPECT_EQ(count(15), 0);
    EXPECT_EQ(count(kResFldHit), 0);
    EXPECT_EQ(lines_of("fbn_request").size(), 9u);  // one per room world
  }
}

TEST_F(FieldInitTest, NearClipPlaneAndMemoryAllowanceByMajor) {
  struct Case {
    int32_t major;
    float near;
    uint32_t allowance;
  } cases[] = {{199, 100.0f, kFldMemoryAllowance}, {200, 35.0f, 0}};
  for (const Case& c : cases) {
    MT_Scene_Destroy();
    scene()->major = scene()->minor = -1;
    char world[32];
    std::snprintf(world, sizeof world, "f%03d_001.rws", c.major);
    load(c.major, 1, {}, {{world, world_file()}});
    const uint32_t queued = qz_guest_read32(kFldMemoryWord);
    ASSERT_GT(run(), 0);
    EXPECT_EQ(camera()->nearPlane, c.near) << c.major;
    // The allocations from the queue to step 4 (far below 204,800 here), plus the allowance.
    const uint32_t memory = qz_guest_read32(kFldMemoryWord);
    EXPECT_GE(memory, c.allowance) << c.major;
    EXPECT_LE(memory - c.allowance, qz_guest_read32(kSgByteTotal) - queued) << c.major;
    EXPECT_LT(memory - c.allowance, kFldMemoryAllowance) << c.major;
  }
}

TEST_F(FieldInitTest, CachedScenesRerunOnlyPlacementOrEnvironment) {
  load(10, 1, {{"f010_001.ENV", env_with_filter(1)}}, {{"f010_001.rws", world_file()}});
  ASSERT_GT(run(), 0);
  MT_Scene_CreateResType08(3);
  MT_Scene_CreateResType08(4);
  ASSERT_EQ(count(kResPoint), 2);
  struct Case {
    const char* what;
    int32_t placement, altMinor;  // -1: unchanged
    uint32_t step;
    Lines lines;
  } cases[] = {
      {"a new placement", 2, -1, kFldInitPlacement, {"fbn_request 10 1 2", "fbn_start 10 1 2", "fbn_place none"}},
      {"a new alternative minor", -1, 4, kFldInitEnvironment, {"filter index 4", "world surface"}},
      {"both: the placement steps go on to the environment", 3, 1, kFldInitPlacement,
       {"fbn_request 10 1 3", "fbn_start 10 1 3", "fbn_place none", "filter index 1", "world surface"}},
  };
  for (const Case& c : cases) {
    // The field's .pac is loaded again, as the root does for the kept scene.
    Q_Fldrc_RequestFldPac(10, 1);
    ASSERT_TRUE(load_request_by_hand(
        pac_request(), field_archive({{"f010_001.ENV", env_with_filter(1)}, {"f010_004.ENV", env_with_filter(4)}})));
    sLines.clear();
    MT_Scene_Load(10, 1);
    if (c.placement >= 0) FUN_003b58c0(c.placement);
    if (c.altMinor >= 0) MT_Scene_SetAltMinorId(c.altMinor);
    EXPECT_EQ(fld_state()->initStep, c.step) << c.what;
    ASSERT_EQ(run(), 1) << c.what;
    EXPECT_EQ(sLines, c.lines) << c.what;
    EXPECT_EQ(count(kResPoint), 0) << c.what;  // rebuilt by the placement (a stand-in here)
    EXPECT_EQ(count(kResFld), 1) << c.what;    // the field itself is kept
  }
}

TEST_F(FieldInitTest, PlacementFileThatCannotBeReadEndsTheWaitWithOneLine) {
  // Without a .pac the placement file comes from the disc; its read fails.
  MT_Scene_Load(10, 1);
  ASSERT_TRUE(load_request_by_hand(pac_request(), field_archive({})));
  Q_Fldrc_DestroyFldPac();
  ASSERT_TRUE(load_request_by_hand(fpc(), field_archive({{"f010_001.rws", world_file()}})));
  HCdvdRequest* fbn = H_Cdvd_Request("field/data/f010_001_000.FBN", 0);
  ASSERT_NE(fbn, nullptr);
  sAnswers.fbnRequest = qz_h2g(fbn);
  EXPECT_EQ(run(nullptr, 5), -1);
  EXPECT_EQ(fld_state()->initStep, 6u);
  fbn->state = kCdvdFailed;
  testing::internal::CaptureStderr();
  ASSERT_GT(run(), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("NPC placement file VOL:\\FIELD\\DATA\\F010_001_000.FBN could not be read"), std::string::npos)
      << err;
  EXPECT_EQ(lines_of("fbn_place"), Lines{});
  EXPECT_EQ(fldrc_at(fld_state()->worlds[0])->npcPlacementRequest, 0u);
}

TEST_F(FieldInitTest, OrdinaryFieldGivesItsPlacedObjectsToTheScene) {
  // A field at step 8 whose world holds a model with collision, an effect, a shared model and an
  // object with resource id 0 (reported and made all the same).
  MT_Scene_Load(10, 1);
  ASSERT_TRUE(load_request_by_hand(pac_request(), field_archive({})));
  auto* rc = static_cast<FldRc*>(sg_malloc(sizeof(FldRc), 0));
  std::memset(rc, 0, sizeof *rc);
  rc->first = 10, rc->second = 1;
  const FldRcPlacement entries[4] = {
      {kFldRcPlaceModel, kFldRcPlaceCollision, 5, {}, 0, 0x1100000, 0, 0},
      {kFldRcPlaceEffect, 0, 6, {}, 0, 0, 0x1200000, 0},
      {kFldRcPlaceShared, kFldRcPlaceNoAnim, 7, {}, 0, 0x1300000, 0, 0},
      {kFldRcPlaceModel, 0, 0, {}, 0, 0x1400000, 0, 0},
  };
  std::memcpy(rc->placements, entries, sizeof entries);
  rc->placementCount = 4;
  fld_state()->worlds[0] = qz_h2g(rc);
  fld_state()->worldCount = 1;
  fld_state()->queueCount = 0;
  fld_state()->initStep = 8;
  Q_AssertObserve([](const char* source, int line) { rec(std::string("assert ") + source + " " + std::to_string(line)); });
  ASSERT_EQ(run(), 1);
  Q_AssertObserve(nullptr);
  EXPECT_EQ(lines_of("assert"), Lines{"assert q_fldrc 740"});
  ASSERT_EQ(count(kResFld), 1);
  EXPECT_EQ(res_word(MT_Scene_GetResListHead(kResFld), scene_res::kFldResource), qz_h2g(rc));
  struct Want {
    uint32_t index;
    GuestAddress model;
    uint32_t collision;
  } models[] = {{5, 0x1100000, 1}, {7, 0x1300000, 0}, {0, 0x1400000, 0}};
  for (const Want& w : models) {
    SceneRes* r = MT_Scene_GetRes((kResModelFld << 10) | w.index);
    ASSERT_NE(r, nullptr) << w.index;
    EXPECT_EQ(res_word(r, scene_res::kModelFld), w.model) << w.index;
    EXPECT_EQ(res_word(r, scene_res::kModelFldCollision), w.collision) << w.index;
  }
  SceneRes* effect = MT_Scene_GetRes((kResFldEffect << 10) | 6);
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(res_word(effect, scene_res::kEffectTree), 0x1200000u);
  EXPECT_TRUE(effect->flags & 0x2);
  // The scene owns them now: the world's entries are emptied.
  EXPECT_EQ(rc->placementCount, 0);
  for (const FldRcPlacement& e : rc->placements) {
    EXPECT_EQ(e.model, 0u);
    EXPECT_EQ(e.effectTree, 0u);
  }
  EXPECT_TRUE(MT_Scene_GetResListHead(kResFld)->flags & kSceneResVisible);
}

TEST_F(FieldInitTest, WithoutTheFpcWorldsComeFromFieldModel) {
  // (With the .fpc the synthetic field above finds its world as the archive's member.)
  fld_state()->queueCount = 1;
  fld_state()->queue[0] = {12, 3};
  fld_state()->initStep = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(Q_Fldrc_Init(), 0);
  testing::internal::GetCapturedStderr();
  ASSERT_NE(fld_state()->worlds[0], 0u);
  const auto* payload = qz_guest_ptr<FldRcPayload>(fldrc_at(fld_state()->worlds[0])->payload);
  EXPECT_STREQ(payload->path, "field/model/f012_003.rws");
  FldRc_Destroy(qz_g2h(fld_state()->worlds[0]));
  fld_state()->worlds[0] = 0;
}

}  // namespace
