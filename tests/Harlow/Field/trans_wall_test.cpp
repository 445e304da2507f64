// See-through walls: the search on the engine's own line query over planted geometries with
// tagged materials and a hand-made camera, and "trans wall CTL" with its fade tasks over planted
// field models and room atomic records, with recording stand-ins for the camera and the searches.
#include <algorithm>
#include <string>

#include "Graphics/Model/mdl_model.h"
#include "Harlow/Field/field_calls.h"
#include "Harlow/Field/q_clump.h"
#include "Harlow/Field/q_fldTransWall.h"
#include "Harlow/Field/q_fldrc.h"
#include "Harlow/Field/q_scene.h"
#include "Harlow/Field/q_unit_object.h"
#include "Scene/resrc_mng.h"
#include "sg/sg_camera.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_material.h"
#include "sg/sg_userdata.h"
#include "unit_fixture.h"

namespace field_test {
namespace {

constexpr GuestAddress kCamera = 0x3710100;

class TransWallSearch : public FieldUnits {
 protected:
  void SetUp() override {
    FieldUnits::SetUp();
    // Materials carry the user-data extension right after the record.
    qz_guest_write32(kSgUserDataResults + 8u * kSgUserDataMaterialKind, kSgMaterialRecordSize);
    std::memset(qz_g2h(kCamera), 0, sizeof(SgCamera));
    view(true);
    qz_guest_write32(kSgCurrentCameraWord, kCamera);
    list_ = qz_guest_ptr<FldTransWallList>(zeroed(sizeof(FldTransWallList)));
  }
  void TearDown() override {
    qz_guest_write32(kSgCurrentCameraWord, 0);
    FieldUnits::TearDown();
  }
  // The camera's one culling plane: the atomics' spheres (centre 0, radius 0) inside or outside.
  static void view(bool inside) {
    qz_guest_ptr<SgCamera>(kCamera)->planes[0] = SgFrustumPlane{{1, 0, 0}, inside ? 10.0f : -10.0f, 0, 0, 0, 0};
  }
  static GuestAddress text(const char* s) {
    const GuestAddress a = zeroed(static_cast<uint32_t>(std::strlen(s)) + 1);
    std::strcpy(static_cast<char*>(qz_g2h(a)), s);
    return a;
  }
  static GuestAddress material(bool tagged) {
    const GuestAddress m = zeroed(kSgMaterialRecordSize + sizeof(SgUserDataList));
    const int32_t slot = SgpMaterialAddUserDataArray(m, text(tagged ? "tarnTrnsWall" : "tarnMatAlpha"), 1, 1);
    EXPECT_GE(slot, 0);
    return m;
  }
  // A two-sided wall in the plane z = zWall over x, y in [-500, 500] (four triangles); its
  // geometry gets `count` materials, material 0 tagged when `tagged`, the triangles all naming
  // material `triMat`.
  GuestAddress wall_clump(float zWall, int32_t count, bool tagged, uint16_t triMat = 0) {
    std::vector<float> v = {-500, -500, zWall, 500, -500, zWall, -500, 500, zWall,
                            500,  -500, zWall, 500, 500,  zWall, -500, 500, zWall};
    const std::vector<float> front(v);
    for (size_t i = 0; i < front.size(); i += 9)  // the same triangles wound the other way
      v.insert(v.end(), {front[i], front[i + 1], front[i + 2], front[i + 6], front[i + 7], front[i + 8], front[i + 3],
                         front[i + 4], front[i + 5]});
    const GuestAddress c = clump_of({v});
    SgpGeometry* g = geometry_of(c);
    const GuestAddress mats = zeroed(4u * static_cast<uint32_t>(count));
    for (int32_t i = 0; i < count; ++i) qz_guest_ptr<GuestAddress>(mats)[i] = material(tagged && i == 0);
    g->matList = SgpMaterialList{mats, count, count};
    for (int32_t t = 0; t < g->numTriangles; ++t) qz_guest_ptr<SgpTriangle>(g->triangles)[t].matIndex = triMat;
    return c;
  }
  SgpAtomic* atomic_of(GuestAddress clump) const {
    for (auto [c, a] : atomics_)
      if (qz_h2g(c) == clump) return a;
    return nullptr;
  }
  SgpGeometry* geometry_of(GuestAddress clump) const {
    return qz_guest_ptr<SgpGeometry>(atomic_of(clump)->geometry);
  }
  GuestAddress in_clump(GuestAddress clump, float z0 = -300, float z1 = 300) {
    GuestAddress r = 0;
    run([&] {
      const float s[6] = {0, 100, z0, 0, 100, z1};
      const uint8_t value[16] = {};
      r = Q_FldFrame_FindTransWallsInClump(clump, value, s, list_);
    });
    return r;
  }
  GuestAddress in_atomic(GuestAddress clump, float z0 = -300, float z1 = 300) {
    GuestAddress r = 0;
    const GuestAddress record = qz_h2g(atomic_of(clump));
    run([&] {
      const float s[6] = {0, 100, z0, 0, 100, z1};
      const GuestAddress rec[1] = {record};
      r = Q_FldFrame_FindTransWallsInAtomic(rec, s, list_);
    });
    return r;
  }
  std::vector<GuestAddress> materials() const {
    return std::vector<GuestAddress>(list_->materials, list_->materials + list_->materialCount);
  }
  FldTransWallList* list_ = nullptr;
};

TEST_F(TransWallSearch, ATaggedCrossingAddsEveryMaterialOfTheGeometryOnceAndTheListAccumulates) {
  const GuestAddress wall = wall_clump(0, 5, true);
  EXPECT_EQ(in_clump(wall), wall);
  // Two of the four triangles are crossed; each material is listed once, in list order.
  const SgpGeometry* g = geometry_of(wall);
  const auto* mats = qz_guest_ptr<GuestAddress>(g->matList.materials);
  EXPECT_EQ(materials(), std::vector<GuestAddress>(mats, mats + 5));
  EXPECT_EQ(list_->atomicCount, 0);
  // Searching again adds nothing; a second wall adds its own materials behind the first's.
  in_clump(wall);
  EXPECT_EQ(list_->materialCount, 5);
  const GuestAddress second = wall_clump(100, 2, true);
  in_clump(second);
  ASSERT_EQ(list_->materialCount, 7);
  EXPECT_EQ(list_->materials[5], qz_guest_ptr<GuestAddress>(geometry_of(second)->matList.materials)[0]);
  // The atomic form lists the atomic, once.
  EXPECT_EQ(in_atomic(wall), qz_h2g(atomic_of(wall)));
  in_atomic(wall);
  EXPECT_EQ(list_->atomicCount, 1);
  EXPECT_EQ(list_->atomics[0], qz_h2g(atomic_of(wall)));
}

TEST_F(TransWallSearch, UntaggedMissedOrUnseenGeometriesAddNothing) {
  struct Case {
    const char* name;
    bool tagged;
    uint16_t triMat;  // the material the triangles name
    float z0, z1;     // the segment along z at x 0, y 100
    bool inView;
    bool modulated;  // the geometry takes the modulate-colour flag
  };
  const Case cases[] = {
      {"untagged material", false, 0, -300, 300, true, true},
      {"a crossed triangle names an untagged material", true, 2, -300, 300, true, true},
      {"a material index past the list", true, 9, -300, 300, true, true},
      {"the segment stops short of the wall", true, 0, -300, -100, true, false},
      {"the atomic is outside the view", true, 0, -300, 300, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(list_, 0, sizeof *list_);
    view(c.inView);
    const GuestAddress wall = wall_clump(0, 3, c.tagged, c.triMat);
    in_clump(wall, c.z0, c.z1);
    EXPECT_EQ(list_->materialCount, 0);
    EXPECT_EQ(list_->materials[0], 0u);
    EXPECT_EQ((geometry_of(wall)->flags & 0x40) != 0, c.modulated);
    const GuestAddress r = in_atomic(wall, c.z0, c.z1);
    EXPECT_EQ(list_->atomicCount, 0);
    EXPECT_EQ(r, c.inView ? qz_h2g(atomic_of(wall)) : 0u);
  }
}

TEST_F(TransWallSearch, AFullListTakesNoMoreMaterials) {
  const GuestAddress wall = wall_clump(0, 70, true);
  in_clump(wall);
  EXPECT_EQ(list_->materialCount, kFldTransWallListMax);
  EXPECT_EQ(list_->materials[63], qz_guest_ptr<GuestAddress>(geometry_of(wall)->matList.materials)[63]);
}

// ---- The control task ----

struct Seen {
  std::vector<std::string> segments;  // "c<clump> " or "a<record> " then the six numbers
  std::vector<GuestAddress> hitClumps, hitRecords;
  SgMatrix camera{};
  int32_t tower = 0;
};
Seen& seen() {
  static Seen s;
  return s;
}
std::string text_of(char kind, GuestAddress who, const float* s) {
  char b[160];
  std::snprintf(b, sizeof b, "%c%X %g,%g,%g>%g,%g,%g", kind, who, s[0], s[1], s[2], s[3], s[4], s[5]);
  return b;
}
bool listed(const std::vector<GuestAddress>& v, GuestAddress a) { return std::find(v.begin(), v.end(), a) != v.end(); }

const FldTransWallCalls kRecording = {
    [](SgMatrix* out) {
      *out = seen().camera;
      return true;
    },
    [](GuestAddress clump, const void*, const float* s, FldTransWallList* list) {
      seen().segments.push_back(text_of('c', clump, s));
      if (listed(seen().hitClumps, clump)) list->materials[list->materialCount++] = 0x1000;
      return clump;
    },
    [](const GuestAddress* record, const float* s, FldTransWallList* list) {
      const GuestAddress r = qz_h2g(record);
      seen().segments.push_back(text_of('a', r, s));
      if (listed(seen().hitRecords, r)) list->atomics[list->atomicCount++] = record[0];
      return record[0];
    },
    [] { return seen().tower; },
};

class TransWallCtl : public FieldUnits {
 protected:
  void SetUp() override {
    FieldUnits::SetUp();
    seen() = Seen{};
    // The camera at (0, 200, -1000), its right axis (2, 0, 0) before normalising.
    seen().camera.right = SgV3d{2, 0, 0};
    seen().camera.up = SgV3d{0, 1, 0};
    seen().camera.at = SgV3d{0, 0, 1};
    seen().camera.pos = SgV3d{0, 200, -1000};
    Q_FldDungeon_UseTransWallCalls(&kRecording);
    // The hero's controller: a model at (0, 0, 0) and radius 40 (the target is 100 up).
    ctlModel_ = plant_model(zeroed(layout::kModel), 0, 0, 0);
    auto* ctl = qz_guest_ptr<FldCtl>(zeroed(sizeof(FldCtl)));
    ctl->model = ctlModel_;
    ctl->radius = 40;
    run([&] { ctlTask_ = kwlnTaskCreate(nullptr, "ctl stand-in", 9000, nullptr, nullptr, ctl); });
    ASSERT_NE(ctlTask_, nullptr);
  }
  void TearDown() override {
    Q_FldDungeon_UseTransWallCalls(nullptr);
    FieldUnits::TearDown();
  }
  KwlnTask* create() {
    KwlnTask* t = nullptr;
    run([&] { t = Q_FldDungeon_CreateTransWallCtlTask(nullptr, qz_h2g(ctlTask_)); });
    return t;
  }
  // A visible field model resource with the alpha, a fake clump word and one draw node.
  GuestAddress field_model(uint32_t index, uint8_t alpha) {
    const GuestAddress m = plant_model(zeroed(layout::kModel), 0, 0, 0);
    MdlModel* mm = mdl_at(m);
    mm->colour[0] = mm->colour[1] = mm->colour[2] = 200;
    mm->colour[3] = alpha;
    mm->clump = 0x2000000 + index;
    const GuestAddress b = zeroed(sizeof(ClumpDrawBuckets));
    qz_guest_ptr<ClumpDrawBuckets>(b)->lists[kList5] = node(1, alpha / 255.0f);
    mm->buckets = b;
    const GuestAddress r = plant_scene_res(kManager, zeroed(layout::kSceneResRecord), kResModelFld, index, 0x2);
    qz_guest_write32(r + scene_res::kModelFld, m);
    return r;
  }
  static uint8_t alpha_of(GuestAddress res) { return mdl_at(qz_guest_read32(res + scene_res::kModelFld))->colour[3]; }
  static float node_alpha_of(GuestAddress res) {
    const MdlModel* m = mdl_at(qz_guest_read32(res + scene_res::kModelFld));
    return *qz_guest_ptr<float>(qz_guest_ptr<ClumpDrawBuckets>(m->buckets)->lists[kList5] + kFldAtomicAlpha);
  }
  static GuestAddress node(int32_t tested, float alpha) {
    const GuestAddress n = zeroed(sizeof(ClumpDrawNode));
    auto* d = qz_guest_ptr<ClumpDrawNode>(n);
    d->atomic = 0x2100000 + n % 0x10000;
    d->transWall = static_cast<uint32_t>(tested);
    d->scale[0] = d->scale[1] = d->scale[2] = 1.0f;
    d->scale[3] = alpha;
    return n;
  }
  // A visible room whose one part holds a record in each of its three tested lists (the third
  // untested) and one in an untested list; returns the records.
  std::vector<GuestAddress> room(uint32_t index, float alpha = 1.0f) {
    const GuestAddress rc = zeroed(sizeof(FldRc));
    const GuestAddress part = zeroed(sizeof(ClumpDrawBuckets));
    fldrc_at(rc)->clumpCount = 1;
    fldrc_at(rc)->clumpBuckets[0] = part;
    std::vector<GuestAddress> n = {node(1, alpha), node(1, alpha), node(0, alpha), node(1, alpha)};
    auto* b = qz_guest_ptr<ClumpDrawBuckets>(part);
    b->lists[kList2] = n[0];  // at 20: the first list
    b->lists[kList4] = n[1];  // at 40
    b->lists[kList3] = n[2];  // at 36
    b->lists[kList01] = n[3];  // not one of the three
    const GuestAddress r = plant_scene_res(kManager, zeroed(layout::kSceneResRecord), kResFld, index, 0x2);
    qz_guest_write32(r + scene_res::kFldResource, rc);
    return n;
  }
  static ClumpDrawNode* rec(GuestAddress n) { return qz_guest_ptr<ClumpDrawNode>(n); }
  static bool running(const char* name) { return kwlnTaskGetTaskByName(name) != nullptr; }
  std::vector<std::string> segments_of(char kind, GuestAddress who) const {
    std::vector<std::string> out;
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%c%X ", kind, who);
    for (const std::string& s : seen().segments)
      if (s.rfind(prefix, 0) == 0) out.push_back(s.substr(s.find(' ') + 1));
    return out;
  }
  GuestAddress ctlModel_ = 0;
  KwlnTask* ctlTask_ = nullptr;
};

TEST_F(TransWallCtl, ModelsAndRoomRecordsAreTestedWithTheSegmentsOfTheirKind) {
  const GuestAddress model = field_model(1, 255);
  const GuestAddress hidden = field_model(2, 255);
  qz_guest_ptr<SceneRes>(hidden)->flags = 0;  // not visible: not tested
  const std::vector<GuestAddress> n = room(3);
  struct Case {
    int32_t major, tower;
    std::vector<std::string> first;  // the first list's record
  };
  const std::string plusT = "100,200,-1000>0,100,0", tPlus = "0,100,0>100,200,-1000",
                    minusT = "-100,200,-1000>0,100,0", tMinus = "0,100,0>-100,200,-1000", eT = "0,200,-1000>0,100,0",
                    across = "100,200,-1000>-100,200,-1000";
  const std::vector<std::string> four = {plusT, tPlus, minusT, tMinus};
  const Case cases[] = {
      {1, 0, {plusT, tPlus, minusT, tMinus, eT}},
      {1, 1, four},
      {35, 0, {plusT, tPlus, minusT, tMinus, eT, across}},
      {35, 1, {plusT, tPlus, minusT, tMinus, across}},
  };
  KwlnTask* t = create();
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "trans wall CTL");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.major * 10 + c.tower);
    qz_guest_write32(kScene, static_cast<uint32_t>(c.major));
    seen().tower = c.tower;
    seen().segments.clear();
    pass();
    EXPECT_EQ(segments_of('c', 0x2000001), (std::vector<std::string>{plusT, minusT}));
    EXPECT_TRUE(segments_of('c', 0x2000002).empty());
    EXPECT_EQ(segments_of('a', n[0]), c.first);
    EXPECT_EQ(segments_of('a', n[1]), four);
    EXPECT_TRUE(segments_of('a', n[2]).empty());
    EXPECT_TRUE(segments_of('a', n[3]).empty());
  }
  (void)model;
}

TEST_F(TransWallCtl, NothingIsTestedOnField24Minor50OrWithTheCameraAtTheTarget) {
  field_model(1, 255);
  room(3);
  create();
  struct Case {
    int32_t major, minor;
    SgV3d camera;
    bool tested;
  };
  const Case cases[] = {
      {24, 50, {0, 200, -1000}, false},
      {24, 51, {0, 200, -1000}, true},
      {1, 1, {0, 100, 0}, false},
      {1, 1, {0, 100, 1}, true},
  };
  for (const Case& c : cases) {
    qz_guest_write32(kScene, static_cast<uint32_t>(c.major));
    qz_guest_write32(kScene + 4, static_cast<uint32_t>(c.minor));
    seen().camera.pos = c.camera;
    seen().segments.clear();
    pass();
    EXPECT_EQ(!seen().segments.empty(), c.tested) << c.major << "/" << c.minor;
  }
}

TEST_F(TransWallCtl, AModelHiddenForOneFrameFadesOutThenBackAfterTwelveClearFrames) {
  const GuestAddress model = field_model(1, 255);
  create();
  seen().hitClumps = {0x2000001};
  pass();
  seen().hitClumps.clear();
  EXPECT_NE(qz_guest_read32(model + kFldModelFadeTask), 0u);
  // The fade out: 5 frames to 0, the values also on the model's draw nodes.
  std::vector<int> alphas;
  while (qz_guest_read32(model + kFldModelFadeTask) != 0 && alphas.size() < 20) {
    pass();
    alphas.push_back(alpha_of(model));
  }
  std::vector<int> out(alphas.begin(), std::unique(alphas.begin(), alphas.end()));
  EXPECT_EQ(out, (std::vector<int>{204, 153, 102, 51, 0}));
  EXPECT_EQ(node_alpha_of(model), 0.0f);
  // Eleven clear frames count; the twelfth starts the fade in, which is not kept as the model's.
  for (int i = 1; i <= 11; ++i) {
    pass();
    ASSERT_FALSE(running("RMD fade CTL")) << i;
    EXPECT_EQ(qz_guest_read32(model + kFldModelClearFrames), static_cast<uint32_t>(i));
  }
  pass();
  EXPECT_TRUE(running("RMD fade CTL"));
  EXPECT_EQ(qz_guest_read32(model + kFldModelClearFrames), 0u);
  EXPECT_EQ(qz_guest_read32(model + kFldModelFadeTask), 0u);
  alphas.clear();
  for (int i = 0; i < 14; ++i) {
    pass();
    alphas.push_back(alpha_of(model));
  }
  std::vector<int> in(alphas.begin(), std::unique(alphas.begin(), alphas.end()));
  EXPECT_EQ(in, (std::vector<int>{25, 51, 76, 102, 127, 153, 178, 204, 229, 255}));
  EXPECT_EQ(node_alpha_of(model), 1.0f);
  EXPECT_FALSE(running("RMD fade CTL"));
}

TEST_F(TransWallCtl, AHitDuringTheClearCountStartsItAgain) {
  const GuestAddress model = field_model(1, 0);
  create();
  for (int i = 0; i < 8; ++i) pass();
  EXPECT_EQ(qz_guest_read32(model + kFldModelClearFrames), 8u);
  seen().hitClumps = {0x2000001};
  pass();
  seen().hitClumps.clear();
  // Transparent already: no fade out, only the count starts again.
  EXPECT_FALSE(running("RMD fade CTL"));
  EXPECT_EQ(qz_guest_read32(model + kFldModelClearFrames), 0u);
}

TEST_F(TransWallCtl, ObjectsAtAnAlphaInBetweenAreNeverTouched) {
  const GuestAddress model = field_model(1, 128);
  const std::vector<GuestAddress> n = room(3, 0.5f);
  create();
  for (int i = 0; i < 30; ++i) {
    seen().hitClumps = i % 2 ? std::vector<GuestAddress>{} : std::vector<GuestAddress>{0x2000001};
    seen().hitRecords = i % 2 ? std::vector<GuestAddress>{} : std::vector<GuestAddress>{n[0]};
    pass();
  }
  EXPECT_EQ(alpha_of(model), 128);
  EXPECT_EQ(rec(n[0])->scale[3], 0.5f);
  EXPECT_FALSE(running("RMD fade CTL"));
  EXPECT_FALSE(running("atomic fade CTL"));
}

TEST_F(TransWallCtl, ARoomAtomicFadesOutAndBackAndEndingTheControlBringsOnlyModelsBack) {
  const std::vector<GuestAddress> n = room(3);
  // The model stays hidden behind a hit all along.
  const GuestAddress model = field_model(1, 0);
  seen().hitClumps = {0x2000001};
  KwlnTask* t = create();
  seen().hitRecords = {n[1]};
  pass();
  seen().hitRecords.clear();
  EXPECT_NE(rec(n[1])->reserved[0], 0u);  // the record's fade task
  EXPECT_EQ(rec(n[0])->reserved[0], 0u);
  std::vector<float> alphas;
  while (rec(n[1])->reserved[0] != 0 && alphas.size() < 20) {
    pass();
    alphas.push_back(rec(n[1])->scale[3]);
  }
  std::vector<float> out(alphas.begin(), std::unique(alphas.begin(), alphas.end()));
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out.back(), 0.0f);
  EXPECT_FLOAT_EQ(out[0], 0.8f);
  // Twelve clear frames bring it back over 10.
  for (int i = 0; i < 11; ++i) pass();
  EXPECT_EQ(rec(n[1])->reserved[1], 11u);
  EXPECT_FALSE(running("atomic fade CTL"));
  pass();
  EXPECT_TRUE(running("atomic fade CTL"));
  for (int i = 0; i < 14; ++i) pass();
  EXPECT_EQ(rec(n[1])->scale[3], 1.0f);
  EXPECT_FALSE(running("atomic fade CTL"));

  // Fade it out again, then end the control: the transparent model comes back at once, the
  // transparent record keeps its alpha.
  seen().hitRecords = {n[1]};
  pass();
  seen().hitRecords.clear();
  for (int i = 0; i < 10; ++i) pass();
  ASSERT_EQ(rec(n[1])->scale[3], 0.0f);
  ASSERT_EQ(alpha_of(model), 0);
  seen().hitClumps.clear();
  run([&] { kwlnTaskDestroyWithHierarchy(t); });
  // The model has its full alpha as soon as the control is gone, with no fade left to run.
  for (int i = 0; i < 6 && running("trans wall CTL"); ++i) pass();
  EXPECT_FALSE(running("trans wall CTL"));
  EXPECT_EQ(alpha_of(model), 255);
  EXPECT_FLOAT_EQ(node_alpha_of(model), 1.0f);
  EXPECT_FALSE(running("RMD fade CTL"));
  for (int i = 0; i < 6; ++i) pass();
  EXPECT_EQ(alpha_of(model), 255);
  EXPECT_EQ(rec(n[1])->scale[3], 0.0f);
}

TEST_F(TransWallCtl, TheControlFollowsTheControllerItIsGiven) {
  field_model(1, 255);
  KwlnTask* t = create();
  const GuestAddress other = plant_model(zeroed(layout::kModel), 500, 0, 500);
  auto* ctl = qz_guest_ptr<FldCtl>(zeroed(sizeof(FldCtl)));
  ctl->model = other;
  ctl->radius = 10;
  KwlnTask* second = nullptr;
  run([&] { second = kwlnTaskCreate(nullptr, "ctl stand-in 2", 9000, nullptr, nullptr, ctl); });
  run([&] { Q_FldDungeon_SetTransWallCollisionTask(t, qz_h2g(second)); });
  pass();
  EXPECT_EQ(segments_of('c', 0x2000001),
            (std::vector<std::string>{"100,200,-1000>500,70,500", "-100,200,-1000>500,70,500"}));
}

// The field's tear-down: in one update the control task is ended and the scene's resources and
// rooms go (their memory taken by someone else, who wrote the pattern).
struct Teardown {
  KwlnTask* ctl;
  GuestAddress manager, model, record;
};
Teardown& teardown() {
  static Teardown t;
  return t;
}
GuestAddress teardown_update(KwlnTask*) {
  const Teardown& t = teardown();
  kwlnTaskDestroyWithHierarchy(t.ctl);
  std::memset(qz_g2h(t.manager), 0, 88);
  qz_guest_write32(t.model + kFldModelFadeTask, 0xABABABAB);
  qz_guest_write32(t.record + kFldAtomicFadeTask, 0xABABABAB);
  return kKwlnTaskEnd;
}

TEST_F(TransWallCtl, EndingItWithTheSceneWritesNothingIntoTheGoneTargets) {
  const GuestAddress model = field_model(1, 255);
  const std::vector<GuestAddress> n = room(3);
  KwlnTask* t = create();
  seen().hitClumps = {0x2000001};
  seen().hitRecords = {n[0]};
  pass();
  pass();
  ASSERT_NE(qz_guest_read32(model + kFldModelFadeTask), 0u);
  ASSERT_NE(rec(n[0])->reserved[0], 0u);
  teardown() = Teardown{t, kManager, model, n[0]};
  const GuestAddress update = qz_fn_h2g_sig(reinterpret_cast<const void*>(&teardown_update), "ip");
  ASSERT_NE(update, 0u);
  run([&] { kwlnTaskCreate(nullptr, "tear-down stand-in", 1, teardown_update, nullptr, nullptr); });
  for (int i = 0; i < 6; ++i) pass();
  EXPECT_FALSE(running("trans wall CTL"));
  EXPECT_FALSE(running("RMD fade CTL"));
  EXPECT_FALSE(running("atomic fade CTL"));
  EXPECT_EQ(qz_guest_read32(model + kFldModelFadeTask), 0xABABABABu);
  EXPECT_EQ(rec(n[0])->reserved[0], 0xABABABABu);
}

TEST_F(TransWallCtl, AChestOpenedDuringItsFadeEndsTheFadeAndItsFreedBlockIsNotWritten) {
  // The chest: a field object whose model resource the scene made (and frees when it goes).
  const uint32_t chestId = kResModelFld << 10 | 21;
  SceneRes* chest = nullptr;
  run([&] { chest = resrcMngCreateRes(qz_guest_ptr<ResrcManager>(kManager), chestId); });
  ASSERT_NE(chest, nullptr);
  const GuestAddress chestRes = qz_h2g(chest);
  const GuestAddress chestModel = plant_model(zeroed(layout::kModel), 0, 0, 0);
  mdl_at(chestModel)->colour[3] = 255;
  mdl_at(chestModel)->clump = 0x2000021;
  chest->flags = 0x2;
  qz_guest_write32(chestRes + scene_res::kModelFld, chestModel);
  FldObject* o = fld_object(0);
  o->inUse = 1;
  o->resId = static_cast<int16_t>(chestId);
  qz_guest_write32(kFldObjectCountWord, 1);
  Q_FldObject_UseCalls(nullptr);  // the program's own: the scene destroys the resource
  KwlnTask* t = create();
  seen().hitClumps = {0x2000021};
  pass();
  pass();
  const GuestAddress fade = qz_guest_read32(chestRes + kFldModelFadeTask);
  ASSERT_NE(fade, 0u);
  ASSERT_EQ(kwlnTaskGetState(qz_guest_ptr<KwlnTask>(fade)), kKwlnTaskRunning);
  // Opened mid-fade: the resource goes, and another resource takes its block, holding a guard
  // pattern where the fade would write (its model's alpha, its fade task word).
  mdl_at(chestModel)->clump = 0;  // its stand-in clump is no engine clump to destroy with it
  run([&] { Q_FldObject_Destroy(o); });
  EXPECT_EQ(qz_guest_read32(kFldObjectCountWord), 0u);
  EXPECT_EQ(MT_Scene_GetRes(chestId), nullptr);
  const GuestAddress other = plant_scene_res(kManager, chestRes, kResModelFld, 22, 0x2);
  const GuestAddress otherModel = plant_model(zeroed(layout::kModel), 0, 0, 0);
  mdl_at(otherModel)->colour[3] = 0x77;
  qz_guest_write32(other + scene_res::kModelFld, otherModel);
  qz_guest_write32(other + kFldModelFadeTask, 0xABABABAB);
  seen().hitClumps.clear();
  pass();
  // The fade ended at its first update without its resource.
  EXPECT_NE(kwlnTaskGetState(qz_guest_ptr<KwlnTask>(fade)), kKwlnTaskRunning);
  for (int i = 0; i < 6; ++i) pass();
  EXPECT_FALSE(running("RMD fade CTL"));
  EXPECT_EQ(mdl_at(otherModel)->colour[3], 0x77);
  EXPECT_EQ(qz_guest_read32(other + kFldModelFadeTask), 0xABABABABu);
  run([&] { kwlnTaskDestroyWithHierarchy(t); });
  for (int i = 0; i < 4; ++i) pass();
}

TEST_F(TransWallCtl, TheFieldRootCreatesItUnderItselfOnTheHerosController) {
  const GuestAddress hero = plant_scene_res(kManager, zeroed(layout::kSceneResRecord), kResModelChar, 0);
  qz_guest_write32(hero + scene_res::kCharCtlTask, qz_h2g(ctlTask_));
  plant_unit_row(qz_h2g(fld_party_row(0)), 1, ctlModel_, hero);
  KwlnTask* root = nullptr;
  KwlnTask* t = nullptr;
  run([&] {
    root = kwlnTaskCreate(nullptr, "root stand-in", 100, nullptr, nullptr, nullptr);
    t = fld_default_calls().dungeon.create_trans_wall_task(root);
  });
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "trans wall CTL");
  EXPECT_EQ(t->parent, qz_h2g(root));
  EXPECT_EQ(static_cast<FldTransWallCtlWork*>(kwlnTaskGetWorkData(t))->controller, qz_h2g(ctlTask_));
}

}  // namespace
}  // namespace field_test
