// The environment, hit and map files: what each version of an environment file sets, the hit
// resources in file order (only type 14 pieces on random floors), the map's cell grid, hostile
// files refused with one line, and the rotated hit quad.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Harlow/Field/q_data.h"
#include "Harlow/Field/q_fldrc.h"
#include "Harlow/Field/q_scene.h"
#include "Harlow/Field/q_vpad.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/accessors.h"
#include "Kernel/h_cdvd.h"
#include "field_fixture.h"
#include "sg/sg_camera.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"
#include "fresh_process.h"

namespace {

using namespace field_test;
using Lines = std::vector<std::string>;

constexpr GuestAddress kCamera = 0x1F70000;
// World i sits at kWorlds + i * sizeof(FldRc), so the records lie back to back.
constexpr GuestAddress kWorlds = 0x1F80000;  // FldRc records

Lines sLines;
void line(const std::string& s) { sLines.push_back(s); }
// %g drops trailing zeros, so 2.0f is logged as "2". The expected strings in the tests are written
// to match, as in "0.5 0.75 2".
std::string f3(const float* v) {
  char t[96];
  std::snprintf(t, sizeof t, "%g %g %g", v[0], v[1], v[2]);
  return t;
}

class FieldFilesTest : public FieldTest {
 protected:
  void SetUp() override {
    FieldTest::SetUp();
    // Both hook tables are shared state reached by reference. They are copied before the logging
    // hooks replace their entries, and TearDown puts the copies back so that later tests don't log
    // here.
    savedScene_ = fld_scene_calls();
    savedEnv_ = fld_env_calls();
    sLines.clear();
    // The four filter hooks drop the record address and log the value, so a test sees which setter
    // ran, with what, and in which order.
    fld_scene_calls().filter_index = [](GuestAddress, int32_t v) { line("filter index " + std::to_string(v)); };
    fld_scene_calls().filter_type = [](GuestAddress, int32_t v) { line("filter type " + std::to_string(v)); };
    fld_scene_calls().filter_duration = [](GuestAddress, int32_t v) { line("filter duration " + std::to_string(v)); };
    fld_scene_calls().filter_alpha = [](GuestAddress, int32_t v) { line("filter alpha " + std::to_string(v)); };
    fld_env_calls().scale_world_surface = [](GuestAddress rc, const float* s) {
      line("world surface " + std::to_string(rc) + " " + f3(s));
    };
    fld_env_calls().scale_model_surface = [](GuestAddress model, const float* s) {
      line("model surface " + std::to_string(model) + " " + f3(s));
    };
    // The owner and screen position are logged along with the text, so the old-version warnings
    // are checked for place as well as wording.
    fld_env_calls().show_debug_text = [](GuestAddress owner, int32_t x, int32_t y, const char* text) {
      line("debug " + std::to_string(owner) + " " + std::to_string(x) + " " + std::to_string(y) + " " + text);
      return 0;
    };
    // The engine's own vector transforms (the hit quads turn their corners with them).
    qz_guest_write32(kSgVectorOffsetWord, 0x200);  // clear of the stream module's data
    qzsg__sgVectorSetMultFn(nullptr, nullptr, nullptr, nullptr);
    std::memset(qz_g2h(kCamera), 0, sizeof(SgCamera));
    // 7 is a marker: a test that still reads 7 afterwards knows that the near plane was left
    // alone.
    camera()->nearPlane = 7.0f;
    qz_guest_write32(kwln::kMainCamera, kCamera);
    // make() creates its resources in this manager, so it has to exist before a test builds a
    // scene.
    scene()->manager = qz_h2g(resrcMngCreate());
    ASSERT_NE(scene()->manager, 0u);
    // Major 10 and minor 1 agree with the f010_001 names that the hit file tests use. Tests that
    // need another field call ids() again.
    ids(10, 1);
  }
  void TearDown() override {
    fld_scene_calls() = savedScene_;
    fld_env_calls() = savedEnv_;
    // The camera word and the world count outlive the test object, so they are reset here to stop
    // a later test from reaching records set up by this one.
    qz_guest_write32(kwln::kMainCamera, 0);
    fld_state()->worldCount = 0;
    FieldTest::TearDown();
  }
  static SceneInfo* scene() { return qz_guest_ptr<SceneInfo>(kSceneRecord); }
  static SgCamera* camera() { return qz_guest_ptr<SgCamera>(kCamera); }
  static void ids(int32_t major, int32_t minor) {
    scene()->major = major;
    scene()->minor = minor;
  }
  // A resource ID holds the type from bit 10 up and the index in the low ten bits. Type 13 with
  // index 5 gives 13 * 1024 + 5 = 13317, and ID & 0x3FF gives the 5 back. An index of 1024 or more
  // would spill into the type.
  static SceneRes* make(int type, uint32_t index) {
    return resrcMngCreateRes(qz_guest_ptr<ResrcManager>(scene()->manager), (type << 10) | index);
  }
  // Zeroed world records in the field's world list.
  static void worlds(int n) {
    std::memset(qz_g2h(kWorlds), 0, n * sizeof(FldRc));
    for (int i = 0; i < n; ++i) fld_state()->worlds[i] = kWorlds + i * sizeof(FldRc);
    fld_state()->worldCount = n;
  }
  static FldRc* world(int i) { return fldrc_at(fld_state()->worlds[i]); }
  static const uint8_t* light_block(SceneRes* r) { return reinterpret_cast<const uint8_t*>(r) + kSceneLightSetOffset; }
  // Returns what the parser returns: 1 when the image is taken, 0 when it is refused.
  static int32_t apply(const std::vector<uint8_t>& image) {
    return fldrc_apply_field_config(image.data(), static_cast<uint32_t>(image.size()));
  }
  // Reads the i-th 32-bit word from a, so i counts words and not bytes.
  static uint32_t word(GuestAddress a, int i = 0) { return qz_guest_read32(a + 4 * i); }
  // Loads the bytes into a disc request by hand and reads them at once as field 10, 1, whatever
  // IDs the scene has. The result is 1 even for a refused file, so callers must look at *image,
  // which they set to 0 beforehand. A nonzero image belongs to the caller, who releases it with
  // sg_free.
  static int32_t read_hbn_now(const std::vector<uint8_t>& file, GuestAddress* image) {
    HCdvdRequest* r = H_Cdvd_Request("field/data/f010_001.HBN", 0);
    // EXPECT is used because googletest's ASSERT macros return without a value and can't stand in
    // a function that returns int32_t.
    EXPECT_NE(r, nullptr);
    EXPECT_TRUE(load_request_by_hand(r, std::string(file.begin(), file.end())));
    return Q_VPad_ReadHbn(qz_h2g(r), image, 10, 1);
  }

 private:
  FldSceneCalls savedScene_{};
  FldEnvCalls savedEnv_{};
};

TEST_F(FieldFilesTest, EnvironmentVersionsApplyTheirFieldsAndLeaveTheRest) {
  // The flags add up with the version: world surfaces from 0x10001, the character light from
  // 0x10002, model surfaces from 0x10003, the near clip and clear colour override from 0x10004.
  struct Case {
    uint32_t version;
    bool surfaceA, charLight, surfaceB, nearAndOverride;
  } cases[] = {{0x10000, false, false, false, false},
               {0x10001, true, false, false, false},
               {0x10002, true, true, false, false},
               {0x10003, true, true, true, false},
               {0x10004, true, true, true, true},
               {0x10009, true, true, true, true}};  // a later version reads all the known fields
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    sLines.clear();
    camera()->nearPlane = 7.0f;
    // A new manager for each case keeps the lights and models of the previous version from being
    // found and counted again.
    scene()->manager = qz_h2g(resrcMngCreate());  // a fresh scene
    SceneRes* field = make(kResFld, 0);
    SceneRes* chars = make(kResLightChar, 0);
    SceneRes* npcs = make(kResLightNpc, 0);
    SceneRes* hero = make(kResModelChar, 1);
    // The two model words are made-up numbers. The surface hook logs them as they are, which tells
    // the character's call from the NPC's.
    res_word(hero, scene_res::kModelCharNpc) = 0x1234500;
    SceneRes* npc = make(kResModelNpc, 2);
    res_word(npc, scene_res::kModelCharNpc) = 0x1234600;
    ASSERT_TRUE(field && chars && npcs && hero && npc);
    worlds(2);
    EnvBuilder env;
    env.version = c.version;
    env.nearClip = 60.0f;
    env.overrideOn = 0xFF;
    ASSERT_EQ(apply(env.build()), 1);

    // The whole log is compared at once, so this list fixes the order of the calls too: filter,
    // world surfaces in list order, character model, NPC model, then the warning.
    Lines want = {"filter index 3", "filter type 1", "filter duration 20", "filter alpha 128"};
    if (c.surfaceA)
      for (int i = 0; i < 2; ++i) want.push_back("world surface " + std::to_string(fld_state()->worlds[i]) + " 0.5 0.75 2");
    if (c.surfaceB) {
      want.push_back("model surface " + std::to_string(0x1234500) + " 0.25 1.5 1");
      want.push_back("model surface " + std::to_string(0x1234600) + " 0.25 1.5 1");
    }
    // Versions below 0x10004 still apply, but they also draw this warning at 0, 376.
    if (!c.nearAndOverride) want.push_back("debug 0 0 376 CAUTION!! READ OLD VER ENV DATA");
    EXPECT_EQ(sLines, want);

    EXPECT_EQ(word(kFldFogOnWord), 1u);
    // The fog colour is kept as four 32-bit words, in a current and a base copy, and the file has
    // to set both.
    for (GuestAddress a : {kFldFogColour, kFldBaseFogColour})
      EXPECT_EQ((std::vector<uint32_t>{word(a), word(a, 1), word(a, 2), word(a, 3)}), (std::vector<uint32_t>{10, 20, 30, 0}));
    const uint8_t* clear = kwlnGetClearColor();
    const uint8_t* base = kwlnGetFieldBaseClearColor();
    // Without the override, the clear colour is the fog colour 10, 20, 30 as bytes. With it, the
    // file's separate colour 200, 100, 50 is used, while the fog words checked above keep 10, 20,
    // 30.
    const std::vector<uint8_t> wantClear = c.nearAndOverride ? std::vector<uint8_t>{200, 100, 50, 0}
                                                             : std::vector<uint8_t>{10, 20, 30, 0};
    EXPECT_EQ(std::vector<uint8_t>(clear, clear + 4), wantClear);
    EXPECT_EQ(std::vector<uint8_t>(base, base + 4), wantClear);
    EXPECT_EQ(camera()->farPlane, 5000.0f);
    EXPECT_EQ(camera()->fogPlane, 800.0f);
    EXPECT_EQ(camera()->nearPlane, c.nearAndOverride ? 60.0f : 7.0f);

    EXPECT_EQ(0, std::memcmp(Q_Scene_GetFldAmbLightColor(), env.ambient, 16));
    EXPECT_EQ(0, std::memcmp(Q_Scene_GetFldDirLightColor(), env.directional, 16));
    EXPECT_EQ(0, std::memcmp(Q_Scene_GetFldDirLightMat(), env.matrix, 64));
    // The NPC light is filled at version 0x10000 already. Bytes 0 and 175 are both checked, so a
    // copy that stops short of 176 bytes fails.
    EXPECT_EQ(light_block(npcs)[0], 0x40);
    EXPECT_EQ(light_block(npcs)[175], uint8_t(0x40 + 175));
    // The character light's bytes count up from 0x80, so byte 5 is 0x85. Before version 0x10002
    // the block must still be zero.
    EXPECT_EQ(light_block(chars)[5], c.charLight ? uint8_t(0x85) : 0);
    // The two surface checks read different worlds, so writing just the first record would not
    // pass.
    EXPECT_EQ(world(1)->surfaceA[2], c.surfaceA ? 2.0f : 0.0f);
    EXPECT_EQ(world(0)->surfaceB[1], c.surfaceB ? 1.5f : 0.0f);
  }
}

TEST_F(FieldFilesTest, NearClipValuesFromTheEnvironment) {
  // 50 is replaced by 100. Values up to and including 1 leave the camera's 7 in place, and 1.5 is
  // the smallest value here that is taken as it stands. The version test shows 60 going through
  // unchanged.
  struct Case {
    float value, near;
  } cases[] = {{50.0f, 100.0f}, {0.5f, 7.0f}, {1.0f, 7.0f}, {1.5f, 1.5f}, {250.0f, 250.0f}};
  for (const Case& c : cases) {
    camera()->nearPlane = 7.0f;
    EnvBuilder env;
    env.nearClip = c.value;
    std::vector<uint8_t> image = env.build();
    ASSERT_EQ(apply(image), 1);
    EXPECT_EQ(camera()->nearPlane, c.near) << c.value;
    float stored;
    // The near clip is the float at byte 0x18 of the file. It is compared with the input because
    // the change from 50 to 100 must reach the camera without altering the caller's buffer.
    std::memcpy(&stored, image.data() + 0x18, 4);
    EXPECT_EQ(stored, c.value);  // the image itself is not rewritten
  }
}

TEST_F(FieldFilesTest, EnvironmentFromThePackByTheFieldsIds) {
  // Each file's filter index serves as its label, so the first logged line tells which archive
  // member was applied.
  const std::string env53 = [] {
    EnvBuilder e;
    e.filter[0] = 53;
    return e.image();
  }();
  const std::string env10 = [] {
    EnvBuilder e;
    e.filter[0] = 10;
    return e.image();
  }();
  // The pack must be requested first, because pac() hands that request to the manual load.
  Q_Fldrc_RequestFldPac(10, 1);
  ASSERT_TRUE(load_request_by_hand(pac(), field_archive({{"f023_000.ENV", env53}, {"f010_007.ENV", env10}})));
  // Major 53 is served by f023_000.ENV even though the alternate minor is 7. Major 10 with 7 finds
  // f010_007.ENV. The other two pairs have no member in this archive.
  struct Case {
    int32_t major, altMinor;
    const char* line;  // null: nothing applied
  } cases[] = {{53, 7, "filter index 53"}, {58, 3, nullptr}, {10, 7, "filter index 10"}, {10, 8, nullptr}};
  for (const Case& c : cases) {
    sLines.clear();
    // The scene's minor stays 1 throughout, so finding f010_007.ENV proves that the name uses the
    // alternate minor passed in.
    ids(c.major, 1);
    const GuestAddress request = Q_Fldrc_RequestEnv(c.altMinor);
    // With the pack loaded, the request is the marker and not the address of a disc request, even
    // for a member that is missing.
    EXPECT_EQ(request, kFldPacMarker);
    // 1 means that the step is finished, not that a file was applied: the cases with a missing
    // member return it too.
    EXPECT_EQ(Q_Fldrc_ApplyEnv(request, c.altMinor), 1);
    EXPECT_EQ(sLines.empty() ? std::string() : sLines[0], c.line ? c.line : "") << c.major << " " << c.altMinor;
  }
  // With no valid field IDs there is no request, and applying request 0 counts as finished, so a
  // caller that waits for 1 is not held up.
  ids(-1, -1);
  EXPECT_EQ(Q_Fldrc_RequestEnv(0), 0u);
  EXPECT_EQ(Q_Fldrc_ApplyEnv(0, 0), 1);  // nothing to apply
}

TEST_F(FieldFilesTest, HostileEnvironmentFilesAreRefusedWithOneLine) {
  // The needed length depends on the version: 0x1FF is one byte short of the 0x200 that version 4
  // needs, and 0x1FB one short of the 0x1FC for version 3. SIZE_MAX cuts nothing, so the last two
  // cases fail on the version number alone.
  struct Case {
    const char* what;
    uint32_t version;
    size_t cut;
  } cases[] = {{"no version word", 0x10004, 7},
               {"version 4 one byte short", 0x10004, 0x1FF},
               {"version 3 one byte short", 0x10003, 0x1FB},
               {"version 0 cut in the NPC light", 0x10000, 0x100},
               {"a version below 0x10000", 0xFFFF, SIZE_MAX},
               {"version 0", 0, SIZE_MAX}};
  for (const Case& c : cases) {
    sLines.clear();
    // A file that is applied sets this word to 1, so a 7 that survives shows that the refusal came
    // before the first write.
    qz_guest_write32(kFldFogOnWord, 7);
    EnvBuilder env;
    env.version = c.version;
    env.cut = c.cut;
    // The bytes live in a block of exactly the file's size, so a read past it would show.
    const std::vector<uint8_t> bytes = env.build();
    auto* block = static_cast<uint8_t*>(sg_malloc(static_cast<uint32_t>(bytes.size()), 0));
    std::memcpy(block, bytes.data(), bytes.size());
    testing::internal::CaptureStderr();
    EXPECT_EQ(fldrc_apply_field_config(block, static_cast<uint32_t>(bytes.size())), 0) << c.what;
    const std::string err = testing::internal::GetCapturedStderr();
    sg_free(block);
    // Counting newlines holds the parser to one message per file, so it must stop at the first
    // problem it reports.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.what << ": " << err;
    EXPECT_NE(err.find("environment file"), std::string::npos) << err;
    EXPECT_TRUE(sLines.empty()) << c.what;
    EXPECT_EQ(word(kFldFogOnWord), 7u) << c.what;  // nothing applied
  }
}

// With the executable's scene record word 0, the filter setters (the environment file's and the
// field shutdown's) stop the run in order, naming the word, instead of reading the record at
// address 0.
using FieldFilesDeathTest = FieldFilesTest;
// The DeathTest ending makes googletest run this suite ahead of the ordinary ones.
TEST_F(FieldFilesDeathTest, AZeroSceneRecordWordStopsTheFilterSettersInOrder) {
  FreshProcess fresh;
  // Static storage lets the last lambda use the image without capturing it. A lambda with a
  // capture would not convert to the plain function pointer in the table.
  static std::vector<uint8_t> image;
  image = EnvBuilder().build();
  const struct {
    const char* name;
    void (*call)();
  } calls[] = {
      {"Q_Scene_SetFilterIndex", [] { Q_Scene_SetFilterIndex(1); }},
      {"Q_Scene_SetFilterType", [] { Q_Scene_SetFilterType(1); }},
      {"Q_Scene_SetFilterDuration", [] { Q_Scene_SetFilterDuration(1); }},
      {"Q_Scene_SetFilterAlpha", [] { Q_Scene_SetFilterAlpha(1); }},
      {"Q_Scene_HideField", [] { Q_Scene_HideField(); }},
      {"the environment file", [] { apply(image); }},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.name);
    // The statement runs in a child process, so zeroing the scene record word there leaves the
    // parent's word intact for the next case. Both the exit code 4 and the message on stderr have
    // to match.
    EXPECT_EXIT(
        {
          qz_guest_write32(kSceneInfoWord, 0);
          c.call();
        },
        ::testing::ExitedWithCode(4), "qzpc: stopped: the scene record word 0x007CD540 is 0 in the executable's data");
  }
  EXPECT_TRUE(sLines.empty());
}

TEST_F(FieldFilesTest, HitResourcesInFileOrderAndOnlyType14OnRandomFloors) {
  HbnBuilder hbn;
  // Only the low ten bits of a record's ID become the resource index: 0x0405 & 0x3FF is 5, which
  // is why the area is expected as "13:5".
  hbn.areas = {{0x0405, 9, 77, {1, 2, 3}, 4, 6, 0}};
  hbn.type21 = {{0x0006, 12, 88, {5, 0, 5}, 2, 2, 0}};
  // The six piece kinds get indices 1 to 6 and sizes 10 to 15, so a record read from the wrong
  // table shows up by its numbers.
  for (int k = 0; k < 6; ++k) hbn.pieces[k] = {{uint16_t(0x400 + k + 1), {float(k), 1, 2}, 10.0f + k}};
  // Version 0x10000 holds types 13 to 16, 0x10002 adds 17 and 21, and 0x10003 adds 18 and 19. Type
  // 21 stands before 18 because the lists follow the file. Field 22, 0 is the random floor, where
  // the same full file yields just its type 14 piece.
  struct Case {
    int32_t major, minor;
    uint32_t version;
    Lines types;  // the resource types made, with their ids
  } cases[] = {
      {10, 1, 0x10003, {"13:5", "14:1", "15:2", "16:3", "17:4", "21:6", "18:5", "19:6"}},
      {10, 1, 0x10002, {"13:5", "14:1", "15:2", "16:3", "17:4", "21:6"}},
      {10, 1, 0x10000, {"13:5", "14:1", "15:2", "16:3"}},
      {22, 0, 0x10003, {"14:1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.major) + " " + std::to_string(c.version));
    sLines.clear();
    scene()->manager = qz_h2g(resrcMngCreate());  // a fresh scene
    ids(c.major, c.minor);
    hbn.version = c.version;
    GuestAddress image = 0;
    ASSERT_EQ(read_hbn_now(hbn.build(), &image), 1);
    ASSERT_NE(image, 0u);
    Q_VPad_CreateHbnResources(image);
    Lines made;
    // Walks the resource list of each type from 13 to 21. Type 20 is included although no case
    // expects it, so a stray one would fail the comparison.
    for (uint32_t type = 13; type <= 21; ++type)
      for (SceneRes* r = MT_Scene_GetResListHead(type); r; r = scene_res_at(r->next))
        made.push_back(std::to_string(type) + ":" + std::to_string(r->resID & 0x3FF));
    Lines want = c.types;
    // made is gathered by rising type number, so the expected list is put in that order as well.
    // std::stoi stops at the colon and compares the type alone.
    std::sort(want.begin(), want.end(), [](const std::string& a, const std::string& b) {
      return std::stoi(a) < std::stoi(b);
    });
    EXPECT_EQ(made, want);
    EXPECT_EQ(sLines, c.version < 0x10003 ? Lines{"debug 0 0 388 CAUTION!! READ OLD VER HIT DATA"} : Lines{});
    if (c.major == 10) {
      // The corners are worked out from the centre 1, 2, 3 and the sizes 4 and 6. The offsets are
      // in bytes, so kHitCorners + 8 is the z of the first corner.
      SceneRes* area = MT_Scene_GetRes((13 << 10) | 5);
      ASSERT_NE(area, nullptr);
      EXPECT_EQ(res_word(area, scene_res::kHitValue), 77u);  // the attribute
      EXPECT_EQ(res_float(area, scene_res::kHitCorners), -1.0f);  // 1 - 4 / 2
      EXPECT_EQ(res_float(area, scene_res::kHitCorners + 8), 0.0f);  // 3 - 6 / 2
      // Type 16 is the third piece kind, k = 2, so its x is 2 and its size 10 + 2 = 12.
      SceneRes* piece = MT_Scene_GetRes((16 << 10) | 3);
      ASSERT_NE(piece, nullptr);
      EXPECT_EQ(res_float(piece, scene_res::kPosPosition), 2.0f);
      EXPECT_EQ(res_float(piece, scene_res::kPosSize), 12.0f);
    }
    // Older files have no type 21 table, so the lookup would find nothing there.
    if (c.major == 10 && c.version >= 0x10002) {
      SceneRes* floor = MT_Scene_GetRes((21 << 10) | 6);
      ASSERT_NE(floor, nullptr);
      EXPECT_EQ(res_word(floor, scene_res::kHitValue), 88u);
      EXPECT_EQ(res_word(floor, scene_res::kHitMaterial), 12u);  // the record's value
    }
    // Creating the resources does not release the image. It stays with the test, which frees it
    // once per case.
    sg_free(qz_g2h(image));
  }
  Q_VPad_CreateHbnResources(0);  // nothing
}

TEST_F(FieldFilesTest, HostileHitFilesAreRefusedWithOneLine) {
  HbnBuilder good;
  good.areas = {{1, 0, 0, {0, 0, 0}, 1, 1, 0}};
  good.pieces[0] = {{2, {0, 0, 0}, 1}};
  struct Case {
    const char* what;
    uint32_t version;
    // An entry of -1 keeps the count that the builder works out itself. The entries are 64-bit so
    // that 0xFFFFFFFF can be told apart from -1.
    std::array<int64_t, 8> counts;
    // The header takes 72 bytes, an area 32 and a piece 20, so the good file has 124 bytes and a
    // cut at 72 + 32 + 19 = 123 loses the last one. In 32 bits, 0x08000000 areas of 32 bytes come
    // to 0, and 0x0CCCCCCD pieces of 20 bytes come to 4, so a size check in 32-bit arithmetic
    // would let such counts through.
    size_t cut;
  } cases[] = {
      {"a count past the data", 0x10003, {1, 2, -1, -1, -1, -1, -1, -1}, SIZE_MAX},
      {"counts whose sizes wrap 32 bits", 0x10003, {0x08000000, -1, -1, -1, -1, -1, -1, -1}, SIZE_MAX},
      {"counts whose sum wraps 32 bits", 0x10003, {-1, -1, 0x0CCCCCCD, 0x0CCCCCCD, -1, -1, -1, -1}, SIZE_MAX},
      {"the largest counts", 0x10003, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                                       0xFFFFFFFF, 0xFFFFFFFF}, SIZE_MAX},
      {"cut in the last record", 0x10003, {-1, -1, -1, -1, -1, -1, -1, -1}, 72 + 32 + 19},
      {"cut in the header", 0x10003, {-1, -1, -1, -1, -1, -1, -1, -1}, 60},
      {"too short for a version", 0x10003, {-1, -1, -1, -1, -1, -1, -1, -1}, 6},
      {"an old version", 0xFFFF, {-1, -1, -1, -1, -1, -1, -1, -1}, SIZE_MAX},
  };
  for (const Case& c : cases) {
    HbnBuilder hbn = good;
    hbn.version = c.version;
    hbn.counts = c.counts;
    hbn.cut = c.cut;
    GuestAddress image = 0;
    testing::internal::CaptureStderr();
    // A refused file still returns 1, because the request is finished. The refusal shows in the
    // image staying 0 and in the one line on stderr.
    EXPECT_EQ(read_hbn_now(hbn.build(), &image), 1) << c.what;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(image, 0u) << c.what;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.what << ": " << err;
    EXPECT_NE(err.find("hit file"), std::string::npos) << err;
  }
  // The same file uncut is taken.
  GuestAddress image = 0;
  // This shows that the cases above fail through their own change and not through something in the
  // shared base file.
  EXPECT_EQ(read_hbn_now(good.build(), &image), 1);
  EXPECT_NE(image, 0u);
  sg_free(qz_g2h(image));
}

TEST_F(FieldFilesTest, HitFilesFromThePackAndTheDisc) {
  HbnBuilder hbn;
  hbn.pieces[0] = {{3, {1, 2, 3}, 4}};
  const std::string bytes = hbn.image();
  // From the disc: 0 while loading, then a copy and the request dropped.
  HCdvdRequest* r = H_Cdvd_Request("field/data/f010_001.HBN", 0);
  ASSERT_NE(r, nullptr);
  GuestAddress image = 0;
  EXPECT_EQ(Q_VPad_IsRequestLoaded(qz_h2g(r)), 0);
  // Reading too early returns 0 and keeps the request, so the same call can be repeated until the
  // data is there.
  EXPECT_EQ(Q_VPad_ReadHbn(qz_h2g(r), &image, 10, 1), 0);
  ASSERT_TRUE(load_request_by_hand(r, bytes));
  EXPECT_EQ(Q_VPad_IsRequestLoaded(qz_h2g(r)), 1);
  EXPECT_EQ(Q_VPad_ReadHbn(qz_h2g(r), &image, 10, 1), 1);
  ASSERT_NE(image, 0u);
  EXPECT_EQ(std::string(static_cast<const char*>(qz_g2h(image)), bytes.size()), bytes);
  H_Cdvd_Read();  // the pump frees released requests
  EXPECT_TRUE(cdvd_test::queue().empty());
  sg_free(qz_g2h(image));
  // From the pack: the marker, a copy of the member; a missing member leaves the output alone.
  Q_Fldrc_RequestFldPac(10, 1);
  ASSERT_TRUE(load_request_by_hand(pac(), field_archive({{"f010_001.HBN", bytes}})));
  EXPECT_EQ(Q_VPad_RequestHbn(10, 1), kFldPacMarker);
  // The output is cleared after the free, so a nonzero value below must come from the new read and
  // not from the released copy.
  image = 0;
  EXPECT_EQ(Q_VPad_ReadHbn(kFldPacMarker, &image, 10, 1), 1);
  ASSERT_NE(image, 0u);
  EXPECT_EQ(std::memcmp(qz_g2h(image), bytes.data(), bytes.size()), 0);
  sg_free(qz_g2h(image));
  image = 0;
  // Minor 2 is not in the archive. The call still returns 1, so a caller has to preset the output
  // to 0 to notice that there is no file.
  EXPECT_EQ(Q_VPad_ReadHbn(kFldPacMarker, &image, 10, 2), 1);
  EXPECT_EQ(image, 0u);
  EXPECT_EQ(Q_VPad_ReadHbn(0, &image, 10, 1), 1);  // no request
  EXPECT_EQ(Q_VPad_IsRequestLoaded(0), 1);
}

TEST_F(FieldFilesTest, MapCellsNeedTheWholeGrid) {
  MapBuilder map;
  const std::vector<uint8_t> whole = map.build();
  // 4 leading bytes and 16 * 16 * 16 = 4096 cell bytes make 4100. The copy starts after the first
  // 4.
  ASSERT_EQ(whole.size(), 4100u);
  EXPECT_EQ(Q_VPad_CopyMapCells(whole.data(), 4100), 1);
  EXPECT_EQ(std::memcmp(fld_state()->cells, whole.data() + 4, 4096), 0);
  // 0xAA overwrites the cells of the good copy, so a write by the refused call would be visible.
  std::memset(fld_state()->cells, 0xAA, 4096);
  map.cut = 4099;
  const std::vector<uint8_t> cut = map.build();
  testing::internal::CaptureStderr();
  EXPECT_EQ(Q_VPad_CopyMapCells(cut.data(), 4099), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("map file of 4099 bytes"), std::string::npos) << err;
  // The first cell would change if copying began before the length check, and the last cell is the
  // one that the missing byte belongs to.
  EXPECT_EQ(fld_state()->cells[0][0][0], 0xAA);
  EXPECT_EQ(fld_state()->cells[15][15][15], 0xAA);
}

TEST_F(FieldFilesTest, RotatedQuadCorners) {
  const float centre[3] = {10, 0, 10};
  float corners[12];
  Vpad_BuildRotatedQuad(corners, centre, 2, 4, 0);
  // With no turn, the width 2 gives x = 10 - 1 and 10 + 1, and the depth 4 gives z = 10 - 2 and 10
  // + 2. The corners run with x changing first: low z left and right, then high z left and right.
  EXPECT_EQ(std::vector<float>(corners, corners + 12), (std::vector<float>{9, 0, 8, 11, 0, 8, 9, 0, 12, 11, 0, 12}));
  // A quarter turn about the up axis takes local x to -z and local z to x.
  Vpad_BuildRotatedQuad(corners, centre, 2, 4, 90);
  // The angle is in degrees. The first corner has the local offset x -1, z -2; the turn makes it x
  // -2, z 1, which lands at 8, 0, 11.
  const float want[12] = {8, 0, 11, 8, 0, 9, 12, 0, 11, 12, 0, 9};
  // Sine and cosine of the turn are rounded, so these corners are compared with a tolerance,
  // unlike the unturned ones.
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(corners[i], want[i], 1e-5f) << i;
}

}  // namespace
