// After-image packs, trails and the trail mesh on the real engine (frames, atomics, geometries and
// materials in the test arena) with a guest-memory model record as the owner and a table of
// helper matrices standing in for the model's helper lookup.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "../../Kernel/engine_2d_recorder.h"
#include "../../sg/sg_clump_fixture.h"
#include "Graphics/Effect/eff_after.h"
#include "Graphics/Effect/eff_boot.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/mdl_effect.h"
#include "Graphics/Model/mdl_model.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "afpack_builder.h"
#include "child.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_geometry.h"
#include "sg/sg_material.h"

namespace {

using afpack_test::Image;
using afpack_test::Stream;
using engine2d_test::recorder;

// Checks after-image packs from the loading of a binary image to the vertices and colours of the
// ribbon mesh. A test describes an image with the builder, the fixture writes it into guest memory
// and creates a pack owned by a model record, and a frame helper then runs endpoint refresh,
// optional draw request and render task in that order. Results are read straight from the guest
// records of pack, trail, command state, geometry and material. The helper table and the assertion
// list are process-wide and reset in SetUp; tests steer a pack by moving helpers or editing the
// model record between frames.
constexpr GuestAddress kImageAt = 0x500000;
constexpr GuestAddress kOwner = 0x5F0000;
constexpr GuestAddress kRecorderFns = 0x6E0000;
constexpr uint32_t kGuard = 0xC0DEC0DE;

// The observer is a plain function without a context argument, so what it collects has to live in
// a static list. SetUp clears it, which lets a test compare the whole list and so catch extra
// assertions as well as absent ones.
std::vector<std::pair<std::string, int>>& asserts() {
  static std::vector<std::pair<std::string, int>> a;
  return a;
}
void on_assert(const char* module, int line) { asserts().emplace_back(module, line); }

// Helper matrices by helper id: only the position row is read.
std::map<uint16_t, SgV3d>& helpers() {
  static std::map<uint16_t, SgV3d> h;
  return h;
}
// On an unknown helper this returns 0 and leaves the output matrix untouched. The missing-helper
// test depends on that: writing a default here would hide whether the pack keeps its earlier
// matrix.
int32_t lookup(uint32_t, uint16_t helper, SgMatrix* out) {
  const auto it = helpers().find(helper);
  if (it == helpers().end()) return 0;
  out->pos = it->second;
  return 1;
}

class AfPackTest : public sgtest::Clumps {
 protected:
  // The base fixture has to be up before guest memory is written. The three list words start at 0,
  // so the first pack a test creates is also the list head.
  void SetUp() override {
    Clumps::SetUp();
    open_all();
    mode_.emplace();
    engine2d_test::install(kRecorderFns);
    effMiscUseGsStateSet(engine2d_test::record_gs);
    AfPackUseHelperLookup(lookup);
    Q_AssertObserve(on_assert);
    asserts().clear();
    helpers() = {{10, SgV3d{0, 0, 0}}, {11, SgV3d{0, 1, 0}}};
    datSetFlag(kAfPackOffFlag, 0);
    qz_guest_write32(kAfPackFirst, 0);
    qz_guest_write32(kAfPackLast, 0);
    qz_guest_write32(kAfPackTexture, 0);
    std::memset(qz_g2h(kOwner), 0, sizeof(MdlModel));
    MdlModel* m = mdl_at(kOwner);
    // The record was just zeroed, so ones on the diagonal give an identity matrix at the origin,
    // and model space equals world space until a test moves the model.
    m->matrix.right.x = m->matrix.up.y = m->matrix.at.z = 1.0f;
    // A speed of 0 counts as a model standing still and stops the command streams, so the zeroed
    // record needs a moving value here.
    m->slots[0].speed = 1.0f;
  }
  // Packs go first, while the engine and the float mode are still there. One release takes all
  // packs of an owner, so the loop runs once per owner and ends when the list head reads 0; after
  // that the hooks are undone and the base is closed last.
  void TearDown() override {
    while (const GuestAddress a = qz_guest_read32(kAfPackFirst)) AfPackReleaseByOwner(owner_of(a));
    Q_AssertObserve(nullptr);
    AfPackUseHelperLookup(nullptr);
    effMiscUseGsStateSet(nullptr);
    engine2d_test::uninstall();
    mode_.reset();
    Clumps::TearDown();
  }
  static AfPack* pack(GuestAddress a) { return qz_guest_ptr<AfPack>(a); }
  static GuestAddress owner_of(GuestAddress a) { return qz_guest_ptr<AfPackResource>(pack(a)->resource)->owner; }
  // Plants the image with guard words after it and creates a pack from it.
  static size_t plant(const Image& image) {
    const std::vector<uint8_t> b = image.bytes();
    std::memcpy(qz_g2h(kImageAt), b.data(), b.size());
    // Sixteen known words, 64 bytes, directly behind the image make a write past its end visible.
    for (uint32_t i = 0; i < 16; ++i) qz_guest_write32(kImageAt + uint32_t(b.size()) + 4 * i, kGuard);
    return b.size();
  }
  // Returns null when the image is refused. Each call plants at the same address, so a new image
  // overwrites the one before it.
  static AfPack* create(const Image& image, GuestAddress owner = kOwner) {
    const size_t size = plant(image);
    return static_cast<AfPack*>(AfPackCreateSized(qz_g2h(kImageAt), uint32_t(size), owner));
  }
  // Trail records are 76 bytes apart, command states 32, and the object table holds 8-byte pairs
  // with the atomic at +0 and the material at +4. These strides are written out by hand in the
  // accessors and must follow the guest layout.
  static EffAfterTrail* trail(AfPack* p, int i = 0) { return qz_guest_ptr<EffAfterTrail>(p->trails + 76 * uint32_t(i)); }
  static EffAfterCommandState* command(AfPack* p, int i = 0) {
    return qz_guest_ptr<EffAfterCommandState>(p->commands + 32 * uint32_t(i));
  }
  static SgpMaterial* material(AfPack* p, int i = 0) {
    return qz_guest_ptr<SgpMaterial>(qz_guest_read32(p->objects + 8 * uint32_t(i) + 4));
  }
  static SgpGeometry* geometry(AfPack* p, int i = 0) {
    const GuestAddress atomic = qz_guest_read32(p->objects + 8 * uint32_t(i));
    return qz_guest_ptr<SgpGeometry>(qz_guest_ptr<SgpAtomic>(atomic)->geometry);
  }
  static SgV3d* positions(SgpGeometry* g) {
    return qz_guest_ptr<SgV3d>(qz_guest_ptr<SgpMorphTarget>(g->morphTarget)->verts);
  }
  static std::array<uint16_t, 3> tri(SgpGeometry* g, int t) {
    const SgpTriangle& x = sg_geometry_triangles(g)[t];
    return {x.vertIndex[0], x.vertIndex[1], x.vertIndex[2]};
  }
  // One frame of the task, after the model layer refreshed the end points and asked for a draw.
  static void frame(AfPack* p, bool draw = false) {
    // The refresh comes first because the task builds new sections from the end points; in the
    // other order a moved helper would show up one frame late.
    AfPackRefreshEndpoints(p);
    if (draw) AfPackMarkDirty(p);
    AfPackUpdateAfterEffectRenderTask(nullptr);
  }
  // Held as an optional so that the float mode begins and ends at chosen points inside SetUp and
  // TearDown instead of with the fixture object.
  std::optional<QzpcEeFloatModeScope> mode_;
};

// ---- Packs ----

TEST_F(AfPackTest, EventFlag5120TurnsAfterImagesOff) {
  datSetFlag(kAfPackOffFlag, 1);
  EXPECT_EQ(create(Image{}), nullptr);
  EXPECT_EQ(qz_guest_read32(kAfPackFirst), 0u);
  datSetFlag(kAfPackOffFlag, 0);
  // The same default image is accepted once the flag is clear, so the refusal above can only come
  // from the flag.
  AfPack* p = create(Image{});
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(qz_guest_read32(kAfPackFirst), qz_h2g(p));
  EXPECT_EQ(p->flags, kAfPackStarted);
  EXPECT_TRUE(asserts().empty());
}

// Each image outside the format gives no pack, writes nothing past its end and leaves the list
// empty, each in a fresh child process.
TEST_F(AfPackTest, HostileImagesGiveNoPack) {
  struct Case {
    const char* name;
    std::function<void(Image&)> spoil;
  };
  // Each entry breaks one property of a default image that other tests show to be accepted. The
  // vertex limit case follows from 3 x (K + 2) vertices: K = 21844 gives 65538, more than 16-bit
  // triangle indices can reach, while 21843 would give 65535. The two stream sizes sit near the
  // signed and unsigned 32-bit limits, where adding an offset can overflow: 0xFFFFFFFE plus 4
  // wraps to 2.
  const std::vector<Case> cases = {
      {"version 102", [](Image& i) { i.version = 102; }},
      {"17 trails", [](Image& i) { i.trails.assign(17, afpack_test::Trail{}); }},
      {"17 shapes", [](Image& i) { i.shapes.assign(17, afpack_test::Shape{}); }},
      {"17 materials", [](Image& i) { i.materials.assign(17, afpack_test::Material{}); }},
      {"unmatched shape", [](Image& i) { i.trails[0].shape = 9; }},
      {"unmatched material", [](Image& i) { i.trails[0].material = 9; }},
      {"N = 0", [](Image& i) { i.trails[0].history = 0; }},
      {"N = 1", [](Image& i) { i.trails[0].history = 1; }},
      {"type 0 K = 0", [](Image& i) { i.trails[0].type = 0, i.trails[0].segments = 0; }},
      {"type 0 K = 1", [](Image& i) { i.trails[0].type = 0, i.trails[0].segments = 1; }},
      {"type 1 K = 0", [](Image& i) { i.trails[0].segments = 0; }},
      {"type 2 K past the vertex limit", [](Image& i) { i.trails[0].type = 2, i.trails[0].segments = 21844; }},
      {"stream without an end", [](Image& i) { i.trails[0].stream = Stream().emit_on().wait(3); }},
      {"stream size past the image", [](Image& i) { i.trails[0].stored_size = 0x7FFFFFF0; }},
      {"stream size that wraps", [](Image& i) { i.trails[0].stored_size = 0xFFFFFFFE; }},
      {"header counts past the records", [](Image& i) { i.trail_count = 3; }},
      {"material word that must be 0", [](Image& i) { i.materials[0].must_be_zero[0] = 1; }},
      {"second material word that must be 0", [](Image& i) { i.materials[0].must_be_zero[1] = 1; }},
  };
  for (const Case& c : cases) {
    Image image;
    c.spoil(image);
    // The verdict comes back as an exit status, so the null result, the guard words and the empty
    // list are all checked inside the child. A crash there fails one case and leaves the others
    // running.
    const int status = run_in_child([&] {
      const size_t size = plant(image);
      void* p = AfPackCreateSized(qz_g2h(kImageAt), uint32_t(size), kOwner);
      bool guards = true;
      for (uint32_t i = 0; i < 16; ++i) guards &= qz_guest_read32(kImageAt + uint32_t(size) + 4 * i) == kGuard;
      // Leaves without running exit handlers or destructors, so the child does not tear down the
      // fixture it inherited.
      _exit(p == nullptr && guards && qz_guest_read32(kAfPackFirst) == 0 ? 0 : 1);
    });
    EXPECT_EQ(status, 0) << c.name;
  }
  // The walk's own assertions name their module and line.
  Image image;
  // These two creations run in the parent, since an assertion reported in a child would stay in
  // that process's copy of the list.
  image.version = 102;
  EXPECT_EQ(create(image), nullptr);
  image = Image{};
  image.materials[0].must_be_zero[0] = 1;
  EXPECT_EQ(create(image), nullptr);
  // Listed in the order of the two creations; comparing the full list also proves that neither
  // image raised a second assertion.
  const std::vector<std::pair<std::string, int>> expected = {{"eff_afpack", 459}, {"eff_afpack", 433}};
  EXPECT_EQ(asserts(), expected);
}

TEST_F(AfPackTest, TheFirstMatchingIdsWinAndVersion100IsType0WithParameter10) {
  Image image;
  image.version = 100;
  image.shapes = {afpack_test::Shape{}, afpack_test::Shape{}, afpack_test::Shape{}};
  // Ids 7, 1, 1 put two candidates behind a first shape that does not match, so index 1 is right
  // only if the search skips the mismatch and stops at the first hit.
  image.shapes[0].id = 7, image.shapes[1].id = 1, image.shapes[2].id = 1;
  image.shapes[1].w[8] = 0.25f, image.shapes[1].w[9] = 0.75f;
  image.materials = {afpack_test::Material{}, afpack_test::Material{}};
  image.materials[1].colour[0][0] = 9;
  // A version 100 trail loads as type 0, and type 0 refuses K below 2.
  image.trails[0].segments = 2;
  AfPack* p = create(image);
  ASSERT_NE(p, nullptr);
  const auto* res = qz_guest_ptr<AfPackResource>(p->resource);
  const auto* def = qz_guest_ptr<AfPackTrailDef>(res->trails);
  // A shape record is 52 bytes, so this is the shape at index 1. The two materials share an id,
  // and the one at index 0 is expected.
  EXPECT_EQ(def->shape, res->shapes + 52);
  EXPECT_EQ(def->material, res->materials);
  EXPECT_EQ(def->type, 0u);
  EXPECT_EQ(def->parameter, 10.0f);
  const auto* shape = qz_guest_ptr<AfPackShape>(def->shape);
  // The message counts the words from 1: w9 and w10 are indices 8 and 9 here. Their unequal
  // values, 0.25 and 0.75, make the exchange visible.
  EXPECT_EQ(shape->w[8], 0.75f) << "w9 and w10 change places";
  EXPECT_EQ(shape->w[9], 0.25f);
  EXPECT_EQ(res->word4, 0x12345678u);
  EXPECT_EQ(res->owner, kOwner);
}

TEST_F(AfPackTest, ColourReachesTheMaterialWithAlphaAtMost254AndTheFlagIsSetOnce) {
  AfPack* p = create(Image{});
  ASSERT_NE(p, nullptr);
  AfPackSetColor(p, 0xFEFFFFFFu);  // the initial colour: no change
  EXPECT_EQ(p->flags & kAfPackColourSet, 0u);
  AfPackSetColor(p, 0xFF102030u);
  EXPECT_EQ(p->flags & kAfPackColourSet, kAfPackColourSet);
  p->flags &= ~kAfPackColourSet;
  AfPackSetColor(p, 0xFF102030u);
  EXPECT_EQ(p->flags & kAfPackColourSet, 0u) << "the same colour again sets nothing";
  // The flag was cleared by hand above and the repeated colour did not set it again, so it is put
  // back for the frame to carry the colour to the material.
  p->flags |= kAfPackColourSet;
  frame(p);
  // The colour word 0xFF102030 arrives lowest byte first: 0x30, 0x20, 0x10, and then the top byte
  // 0xFF lowered to 254.
  const uint8_t expected[4] = {0x30, 0x20, 0x10, 254};
  EXPECT_EQ(std::memcmp(material(p)->colour, expected, 4), 0);
}

TEST_F(AfPackTest, AMissingHelperKeepsThePreviousMatrix) {
  Image image;
  image.trails.push_back(afpack_test::Trail{});
  image.trails[1].helper_a = 12;  // no such helper
  AfPack* p = create(image);
  ASSERT_NE(p, nullptr);
  helpers()[10] = SgV3d{1, 2, 3};
  AfPackRefreshEndpoints(p);
  // End points are stored as A, B pairs per trail, so index 2 is trail 1's A. Trail 0's B has x =
  // 0, which means an x of 1 here can only have come from the lookup for A.
  const auto* ends = qz_guest_ptr<SgV3d>(p->endpoints);
  EXPECT_EQ(ends[0].x, 1.0f);
  EXPECT_EQ(ends[2].x, ends[0].x) << "trail 1's A keeps trail 0's A, the matrix the previous lookup left";
  EXPECT_EQ(ends[2].z, ends[0].z);
  EXPECT_EQ(p->flags & kAfPackRefreshed, kAfPackRefreshed);
}

TEST_F(AfPackTest, PacksWhoseStreamsEndedAreReapedAndStaleHandlesDoNothing) {
  Image ended;
  // A stream that consists of its end alone is finished by the time creation returns, yet the pack
  // stays active until the next task run removes it. A pack without trails behaves the same way.
  ended.trails[0].stream = Stream().end();
  AfPack* gone = create(ended);
  ASSERT_NE(gone, nullptr);
  Image none;
  none.trails.clear();
  AfPack* empty = create(none);
  ASSERT_NE(empty, nullptr);
  AfPack* kept = create(Image{});
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(AfPackIsActive(gone));
  AfPackUpdateAfterEffectRenderTask(nullptr);
  EXPECT_FALSE(AfPackIsActive(gone));
  EXPECT_FALSE(AfPackIsActive(empty));
  EXPECT_TRUE(AfPackIsActive(kept));
  // The first two of three packs are removed in one pass, so both ends of the list must have moved
  // to the survivor.
  EXPECT_EQ(qz_guest_read32(kAfPackFirst), qz_h2g(kept));
  EXPECT_EQ(qz_guest_read32(kAfPackLast), qz_h2g(kept));
  AfPackMarkDirty(gone);  // a stale handle: nothing happens
  // Release destroys every pack of the owner at once.
  AfPack* second = create(Image{});
  ASSERT_NE(second, nullptr);
  AfPackRelease(kept);
  EXPECT_EQ(qz_guest_read32(kAfPackFirst), 0u);
  EXPECT_EQ(qz_guest_read32(kAfPackLast), 0u);
  EXPECT_TRUE(asserts().empty());
}

// ---- Draw ----

TEST_F(AfPackTest, TheDrawSavesSetsAndRestoresTheRenderStatesAroundEachTrail) {
  Image image;
  image.trails.push_back(afpack_test::Trail{});
  AfPack* p = create(image);
  ASSERT_NE(p, nullptr);
  // Each saved state gets its own value, 100 plus its number, so a restore into the wrong state
  // would show: state 10 must come back as 110.
  for (uint32_t s : {20u, 10u, 11u, 8u, 6u, 14u}) recorder().values[s] = 100 + s;
  // Drops what creation may have recorded, so the list holds just the events of the two frames
  // that follow.
  recorder().events.clear();
  frame(p, false);
  EXPECT_TRUE(recorder().events.empty()) << "no draw without a request";
  frame(p, true);
  // With two trails in the pack, the six reads and six restores appear once, while the pair of gs
  // writes appears twice, once per trail. States 9 and 12 are set without being read first, so no
  // restore is expected for them.
  const std::vector<std::string> expected = {
      "get 20",     "get 10",      "get 11",     "get 8",        "get 6",      "get 14",
      "set 9=2",    "set 20=1",    "set 8=0",    "set 6=1",      "set 14=0",   "set 12=1",
      "gs 2=0x48",  "gs 3=0x71801", "gs 2=0x48", "gs 3=0x71801", "set 14=114", "set 11=111",
      "set 10=110", "set 20=120",  "set 8=108",  "set 6=106"};
  EXPECT_EQ(recorder().events, expected);
  EXPECT_EQ(p->flags & kAfPackDrawWanted, 0u) << "the request is consumed";
  EXPECT_EQ(sgtest::seen().pipelines.size(), 2u) << "each trail's atomic is drawn by the engine";
}

// ---- Trails and command streams ----

TEST_F(AfPackTest, TheFirstPushFillsSlot0AndTheSecondComputesSegment0FromWords3To6) {
  // Builds a pack with the given shape, pushes two sections directly without running the task, and
  // returns the 12 floats of segment 0's four handle vectors. Releasing the pack at the end gives
  // the next call a new trail to start from.
  auto handles = [&](const afpack_test::Shape& shape) {
    Image image;
    image.shapes = {shape};
    AfPack* p = create(image);
    EffAfterTrail* t = trail(p);
    const SgV3d a0{0, 0, 0}, b0{0, 1, 0}, a1{1, 0.2f, 0.3f}, b1{1.2f, 1.5f, -0.4f};
    // With a history of 8, a ring of 12-byte vectors takes 96 bytes, and the 576 bytes compared
    // cover six rings. Only bytes 0 to 11 and 96 to 107 may change, which are slot 0 of the two
    // point rings: handles need a second section.
    std::vector<uint8_t> before(72 * 8);
    std::memcpy(before.data(), qz_g2h(t->pointA), before.size());
    effAfterQueuePush(t, &a0, &b0);
    std::vector<uint8_t> after(before.size());
    std::memcpy(after.data(), qz_g2h(t->pointA), after.size());
    for (size_t i = 0; i < after.size(); ++i)
      if (!(i < 12 || (i >= 96 && i < 108))) {
        EXPECT_EQ(after[i], before[i]) << "byte " << i;
      }
    effAfterQueuePush(t, &a1, &b1);
    std::array<float, 12> h{};
    const GuestAddress rings[4] = {t->startA, t->endA, t->startB, t->endB};
    for (int r = 0; r < 4; ++r) std::memcpy(&h[3 * r], qz_g2h(rings[r] + 12 * uint32_t(effAfterHistoryIndex(t, 0))), 12);
    AfPackReleaseByOwner(kOwner);
    return h;
  };
  const afpack_test::Shape base;
  const auto h = handles(base);
  afpack_test::Shape inner = base;  // words 0 to 2 serve inner sections only
  inner.w[0] = 5, inner.w[1] = 7, inner.w[2] = 9;
  EXPECT_EQ(handles(inner), h);
  // Words 3 to 6 are changed one at a time, so a word that had no effect on the handles would be
  // named in the failure.
  for (int w = 3; w <= 6; ++w) {
    afpack_test::Shape other = base;
    other.w[w] = 0.125f;
    EXPECT_NE(handles(other), h) << "word " << w;
  }
  // Makes sure the comparisons above were not made between handles that are all zero.
  EXPECT_NE(h[0] * h[0] + h[1] * h[1] + h[2] * h[2], 0.0f);
}

TEST_F(AfPackTest, FadeHoldWaitAndClearFollowTheStream) {
  struct Case {
    const char* name;
    Stream stream;
    uint32_t fading;
  };
  const std::vector<Case> cases = {
      {"fade of 45 frames", Stream().fade_length(45).fade().wait(100).end(), kAfTrailFading},
      {"held", Stream().fade_length(45).hold(1).fade().wait(100).end(), 0},
      {"length 0", Stream().fade().wait(100).end(), 0},
  };
  for (const Case& c : cases) {
    Image image;
    image.trails[0].stream = c.stream;
    AfPack* p = create(image);
    ASSERT_NE(p, nullptr);
    // Read straight after creation: the first run of the stream takes place there and goes on
    // until it meets a wait.
    EXPECT_EQ(trail(p)->flags & kAfTrailFading, c.fading) << c.name;
    if (c.fading) {
      // The length is given in frames and stored in seconds at 30 frames per second, so 45 becomes
      // 1.5.
      EXPECT_EQ(qzpc_ee_bits(trail(p)->fadeLength), qzpc_ee_bits(1.5f)) << c.name;
    }
    AfPackReleaseByOwner(kOwner);
  }
  // A wait counts runs, not frames: a model that stands still runs nothing.
  Image image;
  image.trails[0].stream = Stream().emit_on().wait(2).clear().emit_off().wait(100).end();
  AfPack* p = create(image);
  ASSERT_NE(p, nullptr);
  // Creation's run has turned emitting on, but no section is pushed before the first frame.
  EXPECT_EQ(trail(p)->count, 0);
  frame(p);  // run 2: wait counter 1
  EXPECT_EQ(trail(p)->count, 1);
  mdl_at(kOwner)->slots[0].speed = 0.0f;
  for (int i = 0; i < 3; ++i) frame(p);
  EXPECT_EQ(trail(p)->count, 1) << "no run while the model stands still";
  EXPECT_EQ(trail(p)->clock, 0.0f + qzpc_ee_float(0x3D088889)) << "and the clock stands too";
  mdl_at(kOwner)->slots[0].speed = 1.0f;
  frame(p);  // run 3: the wait ends, the trail is cleared and stops emitting
  EXPECT_EQ(trail(p)->count, 0);
  // Clearing also returns the ring head to slot 0, and since emitting stops in the same run, no
  // new section follows.
  EXPECT_EQ(trail(p)->head, 0);
  EXPECT_EQ(command(p)->flags & kAfCmdEmitting, 0u);
}

// ---- Mesh ----

TEST_F(AfPackTest, RibbonLayoutsHaveTheirVertexAndTriangleCounts) {
  struct Case {
    uint16_t type, k;
    int vertices, triangles;
  };
  // The figures follow two rules. Type 0 has 2K + 1 vertices and 2K - 1 triangles, so K = 5 gives
  // 11 and 9. Types 1 and 2 have 3(K + 2) vertices and 4(K + 1) triangles, so K = 4 gives 18 and
  // 20. Type 3 gets an empty geometry.
  for (const Case& c : {Case{0, 2, 5, 3}, Case{0, 5, 11, 9}, Case{1, 1, 9, 8}, Case{1, 4, 18, 20}, Case{2, 3, 15, 16}, Case{3, 4, 0, 0}}) {
    Image image;
    image.trails[0].type = c.type, image.trails[0].segments = c.k;
    AfPack* p = create(image);
    ASSERT_NE(p, nullptr);
    SgpGeometry* g = geometry(p);
    EXPECT_EQ(g->numVertices, c.vertices) << "type " << c.type << " K " << c.k;
    EXPECT_EQ(g->numTriangles, c.triangles) << "type " << c.type << " K " << c.k;
    // A zigzag strip: the second triangle is 1, 3, 2 rather than 1, 2, 3, which keeps the winding
    // the same along the strip.
    if (c.type == 0 && c.k == 2) {
      EXPECT_EQ(tri(g, 0), (std::array<uint16_t, 3>{0, 1, 2}));
      EXPECT_EQ(tri(g, 1), (std::array<uint16_t, 3>{1, 3, 2}));
      EXPECT_EQ(tri(g, 2), (std::array<uint16_t, 3>{2, 3, 4}));
    }
    // Vertices come in rows of three, two edges and then a middle one. Triangle 0 joins edge 0-3
    // to middle 2, triangle 1 joins edge 1-4 to it, and triangle 5 joins edge 4-7 to middle 5.
    if (c.type == 1 || c.type == 2) {
      EXPECT_EQ(tri(g, 0), (std::array<uint16_t, 3>{0, 3, 2}));
      EXPECT_EQ(tri(g, 1), (std::array<uint16_t, 3>{2, 4, 1}));
      EXPECT_EQ(tri(g, 5), (std::array<uint16_t, 3>{4, 5, 7}));
    }
    frame(p);  // one section: everything at the origin
    EXPECT_EQ(trail(p)->count, 1);
    // Helper B lies at y = 1, so zeros here show that a lone section is not drawn at its own
    // points.
    for (int v = 0; v < g->numVertices; ++v) EXPECT_EQ(positions(g)[v].x + positions(g)[v].y, 0.0f) << v;
    EXPECT_EQ(qzpc_ee_bits(qz_guest_ptr<SgpMorphTarget>(g->morphTarget)->boundingSphere.radius), kAfRibbonRadiusBits);
    EXPECT_EQ(g->lockedSinceLastInst & 1, 1);
    AfPackReleaseByOwner(kOwner);
  }
}

// Gradient colours per vertex against the console-rule model: channel = trunc(t x end + (1 - t) x
// start), times the fade factor while fading.
uint8_t channel(float t, uint8_t start, uint8_t end, float f = 1.0f, bool fading = false) {
  // Start 100, end 201 and t = 0.5 give 150.5 and so 150; a fade factor of 0.5 gives 75.25 and so
  // 75. The fade is applied before the conversion, so there is one truncation and not two. Sums
  // and differences go through the console-rule helpers because the test compares exact bytes.
  float v = qzpc_ee_add(t * float(end), qzpc_ee_sub(1.0f, t) * float(start));
  if (fading) v = v * f;
  return uint8_t(qzpc_ee_ftoi(v));
}

TEST_F(AfPackTest, Type1ColoursFollowTheGradientsAndTheFade) {
  Image image;
  image.trails[0].segments = 2;
  // The wait holds back the fade until the first frame, so its start can be observed. Its 30
  // frames last 1.0 second, the divisor used for the factor below.
  image.trails[0].stream = Stream().emit_on().wait(1).fade_length(30).fade().wait(1000).end();
  const auto& col = image.materials[0].colour;
  AfPack* p = create(image);
  ASSERT_NE(p, nullptr);
  SgpGeometry* g = geometry(p);
  helpers()[10] = SgV3d{1, 0, 0};
  frame(p);  // the first run ended at the wait; this one pushes and starts the fade
  const auto* c = qz_guest_ptr<uint8_t>(g->preLitLum);
  // The rows divide the length by K + 0.5, with a half step first: for K = 2 they lie at 0, 0.2,
  // 0.6 and 1. The second value is reached by adding a step to the first, so that its rounding
  // matches too.
  const float u0 = qzpc_ee_div(0.5f, 2.5f), u1 = qzpc_ee_add(u0, qzpc_ee_div(1.0f, 2.5f));
  const float f = qzpc_ee_sub(1.0f, qzpc_ee_div(qzpc_ee_sub(trail(p)->clock, trail(p)->fadeStart), 1.0f));
  ASSERT_TRUE(trail(p)->flags & kAfTrailFading);
  const struct {
    int vertex, pair;
    float t;
  } sides[] = {{0, 0, 0.0f}, {1, 1, 0.0f}, {3, 0, u0}, {4, 1, u0}, {6, 0, u1}, {7, 1, u1}, {9, 0, 1.0f}, {10, 1, 1.0f}};
  // A pair is one gradient, with its start colour at index 2 x pair and its end colour after it.
  // Edge vertices 0, 3, 6, 9 use pair 0 and 1, 4, 7, 10 use pair 1.
  for (const auto& s : sides)
    for (int ch = 0; ch < 4; ++ch)
      EXPECT_EQ(c[4 * s.vertex + ch], channel(s.t, col[2 * s.pair][ch], col[2 * s.pair + 1][ch], f, true))
          << "vertex " << s.vertex << " channel " << ch;
  for (int ch = 0; ch < 4; ++ch) {
    // Middle vertices are averaged from finished edge bytes by shifting, which drops the
    // remainder. Vertex 2 in the first row takes two neighbours, vertex 5 takes the four corners
    // 3, 4, 6 and 7.
    EXPECT_EQ(c[8 + ch], (c[ch] + c[4 + ch]) >> 1);
    EXPECT_EQ(c[4 * 5 + ch], (c[12 + ch] + c[16 + ch] + c[24 + ch] + c[28 + ch]) >> 2);
  }
  // A second later the fade has taken everything.
  for (int i = 0; i < 31; ++i) frame(p);
  // Thirty-one frames outlast the 30-frame fade. The pointer taken earlier is still used, as the
  // colours are rewritten in place.
  for (int v = 0; v < g->numVertices; ++v) EXPECT_EQ(c[4 * v + 3], 0) << v;
}

TEST_F(AfPackTest, TwoSectionsSpanOneBezierPerSide) {
  Image image;
  image.trails[0].type = 0, image.trails[0].segments = 2;
  image.trails[0].stream = Stream().emit_on().world().wait(1000).end();
  AfPack* p = create(image);
  ASSERT_NE(p, nullptr);
  frame(p);
  // A frame pushes one section, so moving the helpers between the two frames leaves the older
  // section at x = 0 and the newer one at x = 2.
  helpers()[10] = SgV3d{2, 0, 0}, helpers()[11] = SgV3d{2, 1, 0};
  frame(p);
  SgpGeometry* g = geometry(p);
  const SgV3d* v = positions(g);
  // Vertex 0 and 1 at the newest section, 3 and 4 at the oldest.
  EXPECT_EQ(v[0].x, 2.0f);
  EXPECT_EQ(v[1].x, 2.0f);
  EXPECT_EQ(v[1].y, 1.0f);
  EXPECT_EQ(v[4].x, 0.0f);
  EXPECT_EQ(v[3].x, 0.0f);
  EXPECT_EQ(v[3].y, 1.0f);
  // The middle sample depends on the curve's handles, so it is only required to lie strictly
  // between the two sections.
  EXPECT_GT(v[2].x, 0.0f);
  EXPECT_LT(v[2].x, 2.0f);
  EXPECT_TRUE(asserts().empty());
}

}  // namespace

namespace {

TEST_F(AfPackTest, WorldSpaceTrailsDrawWithAnIdentityFrameAndOthersFollowTheModel) {
  Image image;
  image.trails.push_back(afpack_test::Trail{});
  image.trails[1].stream = Stream().world().emit_on().wait(1000).end();
  AfPack* p = create(image);
  ASSERT_NE(p, nullptr);
  mdl_at(kOwner)->matrix.pos = SgV3d{5, 6, 7};
  frame(p, true);
  auto frame_pos = [&](int i) {
    const GuestAddress atomic = qz_guest_read32(p->objects + 8 * uint32_t(i));
    // The matrix read here starts 16 bytes into the frame record.
    return qz_guest_ptr<SgMatrix>(qz_guest_ptr<SgpAtomic>(atomic)->frame + 16)->pos;
  };
  EXPECT_EQ(frame_pos(0).x, 5.0f);
  EXPECT_EQ(frame_pos(0).z, 7.0f);
  EXPECT_EQ(frame_pos(1).x, 0.0f);
  // The model-space trail took its sections in the model's space: helper A (0, 0, 0) minus the
  // model's position.
  EXPECT_EQ(effAfterRing(trail(p, 0), trail(p, 0)->pointA, 0)->x, -5.0f);
  EXPECT_EQ(effAfterRing(trail(p, 1), trail(p, 1)->pointA, 0)->x, 0.0f);
  // With bit 15 of the flags the matrix at +144 stands in for the model matrix.
  mdl_at(kOwner)->flags = 0x8000;
  // Copying the matrix first keeps the identity axes; after that only the position differs, -1
  // against 5, which tells the two sources apart.
  mdl_at(kOwner)->parent = mdl_at(kOwner)->matrix;
  mdl_at(kOwner)->parent.pos = SgV3d{-1, 0, 0};
  frame(p, true);
  EXPECT_EQ(frame_pos(0).x, -1.0f);
}

TEST_F(AfPackTest, AWaitOfZeroGoesOnAndARingOfTwoKeepsReplacingTheOlderSection) {
  Image image;
  image.trails[0].history = 2;
  // Emitting is switched on after the wait of 0, so finding it on right after creation proves that
  // such a wait does not end the run.
  image.trails[0].stream = Stream().wait(0).emit_on().world().wait(1000).end();
  AfPack* p = create(image);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(command(p)->flags & kAfCmdEmitting) << "the wait of 0 went on in the first run";
  for (int i = 1; i <= 4; ++i) {
    helpers()[10] = SgV3d{float(i), 0, 0};
    frame(p);
    // The count stops at the history size of 2 while the pushes go on. After the third frame, age
    // 0 holds x = 3, age 1 holds x = 2, and the section with x = 1 has been replaced.
    EXPECT_EQ(trail(p)->count, std::min(i, 2));
    EXPECT_EQ(effAfterRing(trail(p), trail(p)->pointA, 0)->x, float(i));
    if (i >= 2) {
      EXPECT_EQ(effAfterRing(trail(p), trail(p)->pointA, 1)->x, float(i - 1));
    }
  }
  EXPECT_TRUE(asserts().empty());
}

TEST_F(AfPackTest, ArcLengthLookupPlacesSamplesBySegmentLength) {
  Image image;
  image.trails[0].stream = Stream().emit_on().world().wait(1000).end();
  AfPack* p = create(image);
  ASSERT_NE(p, nullptr);
  EffAfterTrail* t = trail(p);
  // Starting at -1 shows that the call writes both results even when the answer is 0.
  int32_t s = -1;
  float c = -1;
  effAfterSectionFraction(t, 0.5f, &s, &c);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(c, 0.0f) << "fewer than two sections";
  // Sections at x = 0, 1, 4 (newest last): segment 0 (ages 0-1) is 3 long, segment 1 is 1 long.
  for (float x : {0.0f, 1.0f, 4.0f}) {
    const SgV3d a{x, 0, 0}, b{x, 1, 0};
    effAfterQueuePush(t, &a, &b);
  }
  // The segments are 3 and 1 long out of 4, so they end at 0.75 and 1. A fraction of 0.375 lies
  // halfway along segment 0, and 0.875 lies halfway along segment 1: (0.875 - 0.75) / 0.25 = 0.5.
  effAfterSectionFraction(t, 0.375f, &s, &c);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(c, qzpc_ee_div(0.375f, 0.75f));
  effAfterSectionFraction(t, 0.875f, &s, &c);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(c, qzpc_ee_div(qzpc_ee_sub(0.875f, 0.75f), qzpc_ee_sub(1.0f, 0.75f)));
  // Rounding that leaves the last sum at x: the oldest section, with assertion 129.
  effAfterSectionFraction(t, 1.0f, &s, &c);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(c, 1.0f);
  const std::vector<std::pair<std::string, int>> expected = {{"eff_after", 129}};
  EXPECT_EQ(asserts(), expected);
  // When nothing moved, every sample lands on the newest section.
  AfPackReleaseByOwner(kOwner);
  // The earlier trail pointer belonged to the released pack, so the trail is looked up again from
  // the new one. The helpers stay put for three frames, which makes the total length 0.
  p = create(image);
  for (int i = 0; i < 3; ++i) frame(p);
  effAfterSectionFraction(trail(p), 0.7f, &s, &c);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(c, 0.0f);
}

TEST_F(AfPackTest, ABandSeenAlongItsDirectionHasNoWidth) {
  Image image;
  image.trails[0].type = 2, image.trails[0].segments = 2, image.trails[0].parameter = 2.0f;
  image.shapes[0].w[7] = image.shapes[0].w[8] = image.shapes[0].w[9] = image.shapes[0].w[10] = 0.0f;
  image.trails[0].stream = Stream().emit_on().world().wait(1000).end();
  // Without a main camera the eye is the origin: a path along z is seen end on.
  for (const bool end_on : {true, false}) {
    AfPack* p = create(image);
    ASSERT_NE(p, nullptr);
    for (float z : {1.0f, 2.0f, 3.0f}) {
      // The first path runs straight away from the eye along z; the second crosses the view along
      // x at depth 4.
      helpers()[10] = end_on ? SgV3d{0, 0, z} : SgV3d{z, 0, 4};
      helpers()[11] = helpers()[10];
      // Helper B stays one unit above A in both passes, so a width of 0 in the first shows that B
      // does not widen a type 2 band.
      helpers()[11].y = 1;
      frame(p);
    }
    SgpGeometry* g = geometry(p);
    const SgV3d* v = positions(g);
    // K = 2 gives four rows, with the two edges of a row at 3 x row and 3 x row + 1.
    for (int row = 0; row < 4; ++row) {
      const SgV3d& e0 = v[3 * row];
      const SgV3d& e1 = v[3 * row + 1];
      // This is the squared width, so the parameter of 2 sets the upper bound of 4 used below.
      const float width = (e0.x - e1.x) * (e0.x - e1.x) + (e0.y - e1.y) * (e0.y - e1.y) + (e0.z - e1.z) * (e0.z - e1.z);
      if (end_on) {
        EXPECT_EQ(width, 0.0f) << "row " << row;
      } else {
        EXPECT_GT(width, 0.0f) << "row " << row;
        EXPECT_LE(width, 4.0f) << "row " << row;
      }
    }
    AfPackReleaseByOwner(kOwner);
  }
}

TEST_F(AfPackTest, Type0And2ColoursTakeTheirPairsAtTheirPositions) {
  for (const uint16_t type : {uint16_t(0), uint16_t(2)}) {
    Image image;
    image.trails[0].type = type, image.trails[0].segments = 3;
    const auto& col = image.materials[0].colour;
    AfPack* p = create(image);
    ASSERT_NE(p, nullptr);
    frame(p);
    const auto* c = qz_guest_ptr<uint8_t>(geometry(p)->preLitLum);
    struct At {
      int vertex, pair;
      float t;
    };
    std::vector<At> want;
    if (type == 0) {
      // The two sides are staggered. For K = 3, side 0 has vertices 0, 2, 4, 6 at 0, 0.25, 0.75
      // and 1, and side 1 has vertices 1, 3, 5 at 0, 0.5 and 1.
      const float x1 = qzpc_ee_div(0.5f, 2.0f), x2 = qzpc_ee_div(1.5f, 2.0f);
      want = {{0, 0, 0.0f}, {2, 0, x1}, {4, 0, x2}, {6, 0, 1.0f}, {1, 1, 0.0f}, {3, 1, 0.5f}, {5, 1, 1.0f}};
    } else {
      // The divisor is K + 0.5 again, 3.5 for K = 3. Unlike type 1, both edges of a type 2 row
      // share pair 1, and the middle vertex takes pair 0 instead of an average.
      const float d = 3.5f, u0 = qzpc_ee_div(0.5f, d);
      want = {{0, 1, 0.0f}, {1, 1, 0.0f}, {2, 0, 0.0f}, {3, 1, u0}, {4, 1, u0}, {12, 1, 1.0f}, {14, 0, 1.0f}};
    }
    for (const At& w : want)
      for (int ch = 0; ch < 4; ++ch)
        EXPECT_EQ(c[4 * w.vertex + ch], channel(w.t, col[2 * w.pair][ch], col[2 * w.pair + 1][ch]))
            << "type " << type << " vertex " << w.vertex << " channel " << ch;
    EXPECT_TRUE(trail(p)->flags & kAfTrailColoursValid);
    AfPackReleaseByOwner(kOwner);
  }
}

}  // namespace
