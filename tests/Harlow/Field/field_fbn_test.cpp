// FBN placement over the field's .pac: NPC records, talk-group and social-link substitutions,
// position records, old versions and hostile files, with the models, the scene and the units'
// calls recorded by stand-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Harlow/Field/q_data.h"
#include "Harlow/Field/q_fldFBN.h"
#include "Kernel/h_cdvd.h"
#include "fbn_builder.h"
#include "field_fixture.h"
#include "field_table_builder.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"

namespace field_fbn_test {

using namespace field_test;

// Sixteen models fit below kResources (0x8000 / 0x800), and thirty-two resources below kBaseModel
// (0x6000 / 0x300). Clones take model slots too, so a test that makes many NPCs must count both.
constexpr GuestAddress kModels = 0x1F70000;  // 0x800 per model
constexpr GuestAddress kResources = 0x1F78000;  // 0x300 per resource
constexpr GuestAddress kCtlTask = 0x1F7F000, kShadowTask = 0x1F7F100, kIconTask = 0x1F7F200;
constexpr GuestAddress kBaseModel = 0x1F7E000;

struct Log {
  std::vector<std::string> lines;
  int models = 0, resources = 0;
  bool ready = true;
  // The flag numbers that count as set; `flag` answers 0 for any number not listed here.
  std::vector<int32_t> flags;
  std::vector<std::vector<float>> placed;  // resource id, position, rotation
  void line(const std::string& s) { lines.push_back(s); }
  // Returns the lines that begin with the prefix, in call order. The prefix "icon " also takes in
  // "icon model" and "icon visible", so the tests use front() to reach the creation line.
  std::vector<std::string> of(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& l : lines)
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
};
Log sLog;

// Declared apart from its definition to carry the format attribute, which lets the compiler check
// the arguments against the format string.
std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* f, ...) {
  // vsnprintf cuts a longer line to 127 characters and the terminator, so an expected line must
  // stay below that.
  char b[128];
  va_list a;
  va_start(a, f);
  std::vsnprintf(b, sizeof b, f, a);
  va_end(a);
  return b;
}

GuestAddress model_create(uint16_t type, int16_t id, uint32_t) {
  sLog.line(fmt("model %u/%d", type, id));
  // The refusal is logged but takes no model slot, so the next model that can be made still gets
  // the address the refused one would have had.
  if (type == 99) return 0;  // a model that cannot be made
  return plant_model(kModels + 0x800u * uint32_t(sLog.models++), 0, 0, 0);
}
int32_t model_ready(GuestAddress) { return sLog.ready ? 1 : 0; }
int32_t base_ready() { return 1; }
// Draws on the same counter as `model_create`, so a clone made between two models would move the
// later one's address by 0x800.
GuestAddress model_clone(GuestAddress m) {
  sLog.line(fmt("clone %x", m));
  return plant_model(kModels + 0x800u * uint32_t(sLog.models++), 0, 0, 0);
}
void model_update(void*) { sLog.line("update"); }
void anim_set(void* m, int32_t group, int32_t motion, int32_t blend, int32_t loop) {
  sLog.line(fmt("anim %x %d %d %d %d", qz_h2g(m), group, motion, blend, loop));
}
uint32_t create_point(uint32_t index) {
  sLog.line(fmt("point %u", index));
  return 0x2000 | index;
}
// Plants a resource the placement can then look up by id and write its words into. The id is 0xC00
// | index: index 1 gives 0xC01, the resId the test records carry.
uint32_t create_npc(uint32_t index, int32_t shadow, void* model) {
  sLog.line(fmt("npc %u shadow %d model %x", index, shadow, model ? qz_h2g(model) : 0));
  const GuestAddress at = kResources + 0x300u * uint32_t(sLog.resources++);
  GuestRecord(layout::kSceneResRecord)
      .u16(layout::kResId, uint16_t(0xC00 | index))
      .u32(scene_res::kNpcCtlTask, kCtlTask)
      .u32(scene_res::kNpcShadowTask, kShadowTask)
      .plant(at);
  return 0xC00 | index;
}
// Searches only the resources planted since the last log reset and gives null for an unknown id.
// Point ids (0x2000 | index) are never planted, so they are not found.
SceneRes* resource(uint32_t id) {
  for (int i = 0; i < sLog.resources; ++i) {
    auto* r = qz_guest_ptr<SceneRes>(kResources + 0x300u * uint32_t(i));
    if (r->resID == id) return r;
  }
  return nullptr;
}
SceneRes* set_visible(uint32_t id, int32_t on) {
  sLog.line(fmt("visible %x %d", id, on));
  return resource(id);
}
// Keeps seven floats per call: the id at 0, the position at 1 to 3, the rotation at 4 to 6. Ids
// this small are exact as floats, so the tests can compare them with ==.
void place(uint32_t id, const float* p, const float* r) {
  sLog.placed.push_back({float(id), p[0], p[1], p[2], r[0], r[1], r[2]});
}
void ctl_radius(KwlnTask* t, float r) { sLog.line(fmt("ctl %x %g", qz_h2g(t), r)); }
void* ring_radius(KwlnTask* t, float r) {
  sLog.line(fmt("ring %x %g", qz_h2g(t), r));
  return nullptr;
}
KwlnTask* icon_create(KwlnTask* parent, int32_t state, uint32_t priority) {
  sLog.line(fmt("icon %x state %d priority %u", qz_h2g(parent), state, priority));
  return qz_guest_ptr<KwlnTask>(kIconTask);
}
void icon_model(KwlnTask*, GuestAddress m) { sLog.line(fmt("icon model %x", m)); }
void icon_visible(KwlnTask*, int32_t on) { sLog.line(fmt("icon visible %d", on)); }

// Answers yes to any range, so the month and day given below do not decide which record is
// current.
int32_t in_range(int32_t, int32_t, int32_t, int32_t) { return 1; }
int32_t month() { return 6; }
int32_t day() { return 1; }
int32_t slot() { return 0; }
int32_t flag(int32_t f) {
  for (int32_t s : sLog.flags)
    if (s == f) return 1;
  return 0;
}
int32_t level(int32_t) { return 0; }

// A talk-group entry (32 bytes).
struct Talk {
  // The order matters, as the tests fill entries by position: {2, 3, 20, 5, -1, 2.0f} replaces
  // resource index 2 with model 3/20, motion 5, no flag, at scale 2.
  uint16_t index, major, minor, anim;
  int32_t flag = -1;
  float scale = 0;
};
// A pack of one record (always current) whose talk group 0 holds the entries.
std::string pack_with(const std::vector<Talk>& talks) {
  std::string s(32 + 32, '\0');
  const uint32_t one = 1;
  std::memcpy(&s[0], &one, 4);
  const uint16_t md[3] = {4, 5, 0};
  std::memcpy(&s[32], md, 6);
  const int32_t none = -1, group = 0;
  std::memcpy(&s[32 + 8], &none, 4);
  std::memcpy(&s[32 + 12], &group, 4);
  for (const Talk& t : talks) {
    std::string e(32, '\0');
    const uint16_t w[4] = {t.index, t.major, t.minor, t.anim};
    std::memcpy(&e[0], w, 8);
    std::memcpy(&e[16], &t.flag, 4);
    std::memcpy(&e[20], &t.scale, 4);
    s += e;
  }
  std::string end(32, '\0');
  // An index of 0xFFFF closes the group, so no real entry may use it.
  end[0] = end[1] = char(0xFF);
  return s + end;
}
// A comu table of one group whose record (current for field 10/3) brings model 5/7 to resource
// index `index` with the link number.
std::string comu_with(uint16_t index, uint32_t link) {
  std::string s = comu_table({{false, 4, 5, 0, {1}, {}, 10, 3}, comu_end_mark()});
  const uint16_t w[3] = {5, 7, 9};
  std::memcpy(&s[0], &index, 2);
  std::memcpy(&s[100], w, 6);
  std::memcpy(&s[116], &link, 4);
  return s;
}

class FieldFbn : public FieldTest {
 protected:
  void SetUp() override {
    FieldTest::SetUp();
    sLog = Log{};
    // Flag 1 is set in each test. A test that resets the log in a loop has to set it again, since
    // the reset empties the list.
    sLog.flags = {1};
    savedCalls_ = fld_fbn_calls();
    // Filled by position, so the functions must stay in the order of the fields of FldFbnCalls.
    fld_fbn_calls() = FldFbnCalls{model_create, model_ready, base_ready, model_clone, model_update, anim_set,
                                  create_point, create_npc, resource, set_visible, place, ctl_radius, ring_radius,
                                  icon_create, icon_model, icon_visible};
    savedData_ = fld_data_calls();
    fld_data_calls() = FldDataCalls{in_range, month, day, slot, flag, level};
    // The same field, 10/3, as the .pac and FBN requests and the record in `comu_with`.
    qz_guest_ptr<SceneInfo>(kSceneRecord)->major = 10;
    qz_guest_ptr<SceneInfo>(kSceneRecord)->minor = 3;
    Q_Data_InstallComuTable(0, 0);
    qz_guest_write32(kFldComuGroupCount, 0);
    qz_guest_write32(kFldBaseModel, plant_model(kBaseModel, 0, 0, 0));
    // Neither 0 nor 1, so a test that later reads one of those knows the code under test wrote it.
    qz_guest_write32(kFbnSubstitutedWord, 7);
  }
  void TearDown() override {
    Q_Data_ReleasePackData();
    Q_Data_InstallComuTable(0, 0);
    qz_guest_write32(kFldBaseModel, 0);
    Q_Fldrc_DestroyFldPac();
    fld_fbn_calls() = savedCalls_;
    fld_data_calls() = savedData_;
    FieldTest::TearDown();
  }
  // Copies the bytes into memory from sg_malloc, because the install calls take guest addresses.
  // An empty string still asks for one byte.
  static GuestAddress block(const std::string& bytes) {
    void* b = sg_malloc(uint32_t(bytes.size() ? bytes.size() : 1), 0x40000);
    std::memcpy(b, bytes.data(), bytes.size());
    return qz_h2g(b);
  }
  void install_pack(const std::string& bytes) { Q_Data_InstallPackImage(block(bytes), uint32_t(bytes.size())); }
  void install_comu(const std::string& bytes) {
    qz_guest_write32(kFldComuGroupCount, 0);
    Q_Data_InstallComuTable(block(bytes), uint32_t(bytes.size()));
  }
  // The FBN file as member f010_003_000.FBN of the field's .pac; starts and places it. The
  // start's and the placement's results, and what they printed.
  struct Run {
    // -1 means not run, which keeps it apart from the real results: 0 for wait, 1 for done.
    int32_t start = -1, place = -1;
    std::string err;
  };
  // Each variant is a member of its own (the file service keeps what it once cached).
  Run run(const std::string& fbn, int variant = 0) {
    // Calls the placement once, which is enough while `ready` is true. A test that needs the
    // waiting state or a null image makes the calls itself. The .pac must be loaded before the FBN
    // request, which then answers with the marker instead of a disc request.
    Q_Fldrc_RequestFldPac(10, 3);
    EXPECT_NE(pac(), nullptr);
    char member[32];
    std::snprintf(member, sizeof member, "f010_003_%03d.FBN", variant);
    EXPECT_TRUE(load_request_by_hand(pac(), field_archive({{member, fbn}})));
    const GuestAddress request = Q_FldFBN_RequestFbn(10, 3, variant);
    EXPECT_EQ(request, kFldPacMarker);
    Run r;
    GuestAddress image = 0;
    // One capture spans start and placement, so a message given by both would be counted twice.
    testing::internal::CaptureStderr();
    r.start = Q_FldFBN_StartNpcModels(request, &image, 10, 3, variant);
    r.place = Q_FldFBN_PlaceNpcModels(request, image);
    r.err = testing::internal::GetCapturedStderr();
    return r;
  }
  static FbnModelList* list() { return reinterpret_cast<FbnModelList*>(fld_state()->npcModels); }

 private:
  FldFbnCalls savedCalls_;
  FldDataCalls savedData_;
};

// One file takes all three sources: 0xC01 is a plain record, 0xC02 is filled by the talk entry for
// index 2, and 0xC03 by the comu record for index 3.
TEST_F(FieldFbn, RecordsTalkGroupsAndSocialLinksArePlaced) {
  FbnNpcSpec real;
  real.resId = 0xC01;
  real.position[0] = 100;
  real.position[2] = -50;
  real.radius = 25;
  real.shadow = 2;
  real.kind = 6;
  real.light = 1;
  real.link = 0x1234;
  real.isVirtual = 1;
  FbnBuilder f;
  f.npc(real).placeholder(0xC02).placeholder(0xC03).point({5, {1, 2, 3}});
  install_pack(pack_with({{2, 3, 20, 5, -1, 2.0f}, {3, 9, 9, 1, 77, 0}}));
  sLog.flags.push_back(77);  // the second talk entry's flag is set: it is skipped
  install_comu(comu_with(3, 4));
  sLog.flags.push_back(0x904);
  sLog.flags.push_back(0x944);
  const Run r = run(f.build());
  EXPECT_EQ(r.start, 1);
  EXPECT_EQ(r.place, 1);
  EXPECT_EQ(r.err, "");
  // In the order record, talk entry, social link. The skipped talk entry's model 9/9 must not show
  // up.
  EXPECT_EQ(sLog.of("model "), (std::vector<std::string>{"model 2/10", "model 3/20", "model 5/7"}));
  EXPECT_EQ(qz_guest_read32(kFbnSubstitutedWord), 1u);
  EXPECT_EQ(sLog.of("point "), (std::vector<std::string>{"point 5"}));
  EXPECT_EQ(sLog.of("npc "), (std::vector<std::string>{"npc 1 shadow 2 model 1f70000", "npc 2 shadow 1 model 1f70800",
                                                       "npc 3 shadow 1 model 1f71000"}));
  // Both link flags set: icon state 2, under the NPC's controller task.
  EXPECT_EQ(sLog.of("icon"), (std::vector<std::string>{"icon 1f7f000 state 2 priority 4184", "icon model 1f71000",
                                                       "icon visible 1"}));
  // Only the two substituted NPCs have their motion set: 5 from the talk entry, 9 from the comu
  // record. The plain record gives no line.
  EXPECT_EQ(sLog.of("anim "), (std::vector<std::string>{"anim 1f70800 0 5 8 1", "anim 1f71000 0 9 8 1"}));
  EXPECT_EQ(sLog.of("ctl ").front(), "ctl 1f7f000 25");
  EXPECT_EQ(sLog.of("ring ").front(), "ring 1f7f100 20");
  // The point, then the three NPCs at their record positions.
  ASSERT_EQ(sLog.placed.size(), 4u);
  // The point's index 5 with the 0x2000 that `create_point` adds.
  EXPECT_EQ(sLog.placed[0][0], float(0x2005));
  EXPECT_EQ((std::vector<float>(sLog.placed[0].begin() + 1, sLog.placed[0].begin() + 4)),
            (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(sLog.placed[1][1], 100.0f);
  EXPECT_EQ(sLog.placed[1][3], -50.0f);
  // The record's words in the resource.
  SceneRes* res = resource(0xC01);
  ASSERT_NE(res, nullptr);
  EXPECT_EQ(res->flags & kFbnResSeparateLight, kFbnResSeparateLight);
  EXPECT_EQ(*reinterpret_cast<uint16_t*>(&res_byte(res, fbn_res::kKind)), 6);
  EXPECT_EQ(res_word(res, fbn_res::kLink), 0x1234u);
  EXPECT_EQ(res_byte(res, fbn_res::kVirtual), 1);
  // The source kind tells where the NPC came from: 0 here for its own record, 1 for a talk entry
  // and 2 for a social link below.
  EXPECT_EQ(res_word(res, fbn_res::kSourceKind), 0u);
  EXPECT_NE(res_word(res, fbn_res::kBaseCopy), 0u);
  // The model took the record's matrix; the base-model copy sits at the position, scaled by the radius.
  const SgMatrix* m = qz_guest_ptr<SgMatrix>(kModels);
  EXPECT_EQ(m->pos.x, 100.0f);
  const SgMatrix* copy = qz_guest_ptr<SgMatrix>(res_word(res, fbn_res::kBaseCopy));
  EXPECT_NEAR(copy->pos.x, 100.0f, 1e-3);
  EXPECT_NEAR(copy->pos.z, -50.0f, 1e-3);
  EXPECT_NEAR(copy->up.y, 25.0f, 1e-3);
  SceneRes* talk = resource(0xC02);
  ASSERT_NE(talk, nullptr);
  EXPECT_EQ(res_word(talk, fbn_res::kSourceKind), 1u);
  EXPECT_NE(res_word(talk, fbn_res::kTalkEntry), 0u);
  // The talk entry's scale 2 went before the matrix.
  EXPECT_NEAR(qz_guest_ptr<SgMatrix>(kModels + 0x800)->up.y, 2.0f, 1e-4);
  SceneRes* link = resource(0xC03);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(res_word(link, fbn_res::kSourceKind), 2u);
  EXPECT_EQ(res_word(link, fbn_res::kIconTask), kIconTask);
  // The arrays are gone and the list cleared.
  EXPECT_EQ(list()->count, 0u);
  EXPECT_EQ(list()->models, 0u);
  EXPECT_EQ(list()->entries, 0u);
}

// Flag 0x904 gives state 2 with or without 0x944; 0x944 alone gives 1, and neither gives 3.
TEST_F(FieldFbn, IconStateFollowsTheLinkFlags) {
  const struct {
    std::vector<int32_t> flags;
    int state;
  } cases[] = {{{0x904, 0x944}, 2}, {{0x904}, 2}, {{0x944}, 1}, {{}, 3}};
  for (const auto& c : cases) {
    sLog = Log{};
    sLog.flags = {1};
    for (int32_t f : c.flags) sLog.flags.push_back(f);
    install_comu(comu_with(3, 4));
    FbnBuilder f;
    f.placeholder(0xC03);
    // The state doubles as the variant. The first two cases share member 2, which works because
    // the FBN bytes are the same and only the flags differ.
    run(f.build(), c.state);
    EXPECT_EQ(sLog.of("icon ").front(), "icon 1f7f000 state " + std::to_string(c.state) + " priority 4184");
    Q_Fldrc_DestroyFldPac();
  }
}

TEST_F(FieldFbn, ATalkEntryWithModelZeroPlacesNothing) {
  FbnBuilder f;
  f.placeholder(0xC02);
  // A talk entry with major 0 empties the placeholder: no model is asked for, and the substituted
  // word ends at 0 rather than the 7 planted in SetUp.
  install_pack(pack_with({{2, 0, 0, 1, -1, 0}}));
  const Run r = run(f.build());
  EXPECT_EQ(r.place, 1);
  EXPECT_TRUE(sLog.of("model ").empty());
  EXPECT_TRUE(sLog.of("npc ").empty());
  EXPECT_EQ(qz_guest_read32(kFbnSubstitutedWord), 0u);
}

// Shadow 0 and shadow 4 both come out as 3, so the record's own value is ignored for this version.
TEST_F(FieldFbn, AnOldVersionGivesEveryNpcShadowType3) {
  FbnBuilder f;
  f.version = 0x10000;
  FbnNpcSpec a, b;
  a.resId = 0xC01;
  a.shadow = 0;
  b.resId = 0xC04;
  b.shadow = 4;
  f.npc(a).npc(b);
  run(f.build());
  EXPECT_EQ(sLog.of("npc "),
            (std::vector<std::string>{"npc 1 shadow 3 model 1f70000", "npc 4 shadow 3 model 1f70800"}));
}

// An NPC count of 0 must not end the placement early, since the position records are still to be
// made.
TEST_F(FieldFbn, ZeroNpcRecordsStillCreateThePositions) {
  FbnBuilder f;
  f.point({7, {0, 0, 0}}).point({8, {0, 0, 0}});
  const Run r = run(f.build());
  EXPECT_EQ(r.place, 1);
  EXPECT_EQ(sLog.of("point "), (std::vector<std::string>{"point 7", "point 8"}));
}

TEST_F(FieldFbn, PlacementWaitsForTheModels) {
  FbnBuilder f;
  f.npc(FbnNpcSpec{});
  Q_Fldrc_RequestFldPac(10, 3);
  ASSERT_TRUE(load_request_by_hand(pac(), field_archive({{"f010_003_000.FBN", f.build()}})));
  GuestAddress image = 0;
  ASSERT_EQ(Q_FldFBN_StartNpcModels(kFldPacMarker, &image, 10, 3, 0), 1);
  ASSERT_NE(image, 0u);
  sLog.ready = false;
  // A result of 0 asks the caller to come again with the same request and image. The started
  // models stay in the list meanwhile, and no NPC has been made yet.
  EXPECT_EQ(Q_FldFBN_PlaceNpcModels(kFldPacMarker, image), 0);
  EXPECT_TRUE(sLog.of("npc ").empty());
  sLog.ready = true;
  EXPECT_EQ(Q_FldFBN_PlaceNpcModels(kFldPacMarker, image), 1);
  EXPECT_EQ(sLog.of("npc ").size(), 1u);
}

TEST_F(FieldFbn, AModelThatCannotBeMadeIsLeftOut) {
  FbnNpcSpec broken, fine;
  broken.major = 99;
  broken.resId = 0xC01;
  fine.resId = 0xC02;
  FbnBuilder f;
  f.npc(broken).npc(fine);
  const Run r = run(f.build());
  EXPECT_EQ(r.place, 1);
  EXPECT_NE(r.err.find("the model of FBN record 0 could not be made"), std::string::npos) << r.err;
  // The second record gets the first model address because the refused model took no slot, and it
  // keeps its own index 2.
  EXPECT_EQ(sLog.of("npc "), (std::vector<std::string>{"npc 2 shadow 1 model 1f70000"}));
}

TEST_F(FieldFbn, NoFileAndNoImageAreDone) {
  // A value that is not 0, so the check after the missing member shows that the start cleared it.
  GuestAddress image = 5;
  EXPECT_EQ(Q_FldFBN_StartNpcModels(0, &image, 10, 3, 0), 1);
  EXPECT_EQ(Q_FldFBN_PlaceNpcModels(0, 0), 1);
  // No such member in the .pac: done, nothing made.
  Q_Fldrc_RequestFldPac(10, 3);
  ASSERT_TRUE(load_request_by_hand(pac(), field_archive({{"other.bin", "x"}})));
  EXPECT_EQ(Q_FldFBN_StartNpcModels(kFldPacMarker, &image, 10, 3, 0), 1);
  EXPECT_EQ(image, 0u);
  // Without a .pac and without the disc file there is no request.
  Q_Fldrc_DestroyFldPac();
  EXPECT_EQ(Q_FldFBN_RequestFbn(10, 3, 0), 0u);
}

TEST_F(FieldFbn, ANullPackImageFreesTheArrays) {
  FbnBuilder f;
  f.npc(FbnNpcSpec{});
  Q_Fldrc_RequestFldPac(10, 3);
  ASSERT_TRUE(load_request_by_hand(pac(), field_archive({{"f010_003_000.FBN", f.build()}})));
  GuestAddress image = 0;
  ASSERT_EQ(Q_FldFBN_StartNpcModels(kFldPacMarker, &image, 10, 3, 0), 1);
  // The start has allocated the arrays by now. The placement has to free them even when there is
  // no image to place, or they would leak.
  ASSERT_NE(list()->models, 0u);
  EXPECT_EQ(Q_FldFBN_PlaceNpcModels(kFldPacMarker, 0), 1);
  EXPECT_EQ(list()->models, 0u);
  EXPECT_EQ(list()->entries, 0u);
  EXPECT_EQ(list()->count, 0u);
  EXPECT_TRUE(sLog.of("npc ").empty());
}

TEST_F(FieldFbn, HostileFilesAreRefusedWithOneLine) {
  // Builds a good file of one NPC and one point, then applies a single change, so each refusal
  // comes from that change alone.
  const auto with = [](auto change) {
    FbnBuilder f;
    f.npc(FbnNpcSpec{}).point({1, {0, 0, 0}});
    change(f);
    return f.build();
  };
  const struct {
    const char* name;
    std::string file;
    const char* says;
  } cases[] = {
      {"record size 100", with([](FbnBuilder& f) { f.npcSizeWord = 100; }), "NPC record size is 100"},
      {"NPC count past the end", with([](FbnBuilder& f) { f.npcCountWord = 5; }), "need"},
      {"huge NPC count", with([](FbnBuilder& f) { f.npcCountWord = 0x80000000ll; }), "need"},
      {"position count past the end", with([](FbnBuilder& f) { f.posCountWord = 0xFFFFFFFFll; }), "need"},
      {"cut in the records", with([](FbnBuilder& f) { f.truncateTo = 60; }), "need"},
      {"shorter than the header", with([](FbnBuilder& f) { f.truncateTo = 10; }), "less than its header"},
  };
  // Each case needs its own member name, 10 to 15. With a shared name the file service would hand
  // back the first case's cached bytes.
  int variant = 10;
  for (const auto& c : cases) {
    sLog = Log{};
    sLog.flags = {1};
    const Run r = run(c.file, variant++);
    // A refused file counts as done in both steps, so a caller that repeats until it gets 1 does
    // not wait on it for ever.
    EXPECT_EQ(r.start, 1) << c.name;
    EXPECT_EQ(r.place, 1) << c.name;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
    // Nothing was made at all, not even the point, although several cases leave the position
    // records as they were.
    EXPECT_TRUE(sLog.lines.empty()) << c.name;
    EXPECT_TRUE(sLog.placed.empty()) << c.name;
    Q_Fldrc_DestroyFldPac();
  }
}

TEST_F(FieldFbn, MoreSubstitutionsThanRecordsAreCapped) {
  // One placeholder and three talk entries for it: the arrays hold one entry per record.
  FbnBuilder f;
  f.placeholder(0xC02);
  install_pack(pack_with({{2, 3, 20, 1, -1, 0}, {2, 3, 21, 1, -1, 0}, {2, 3, 22, 1, -1, 0}}));
  const Run r = run(f.build());
  // The first entry takes the only slot. The entries for 3/21 and 3/22 are dropped with one line
  // each, hence the two lines counted next.
  EXPECT_EQ(sLog.of("model "), (std::vector<std::string>{"model 3/20"}));
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
  EXPECT_NE(r.err.find("no room for the NPC substitution of resource 2"), std::string::npos);
  EXPECT_EQ(sLog.of("npc ").size(), 1u);
}

}  // namespace field_fbn_test
