// Field resource records from world files: the chunk scan, the reads taken from a stand-in worker
// (each result once, whenever the worker finishes), the world and clump slots with their draw
// buckets, the objects placed from frame user data, the caps of the fixed arrays, hostile files
// and the destroy that frees everything. Clumps, frames, materials and buckets are the engine's
// own; worlds are stand-in records, models and effect trees counting doubles.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "Harlow/Field/field.h"
#include "Harlow/Field/q_fldrc.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/hsfd_async.h"
#include "chunk_builder.h"
#include "clump_fixture.h"
#include "field_builders.h"
#include "sg/sg_spline.h"
#include "sg/sg_world.h"

namespace fieldtest {
namespace {

constexpr GuestAddress kReadHandles = 0x3F00000;
constexpr GuestAddress kArchiveMarker = 0x3F80000;  // the .fpc request word: "requested"

// One queued read. Its index in Doubles::reads is its identity, so entries must not be removed
// while a handle to them is still in use.
struct Read {
  int32_t kind, line;
  GuestAddress stream;
  bool done = false, taken = false;
  GuestAddress result = 0;
  int takes = 0;  // takes that returned the result
};
struct Model {
  int16_t id;
  std::string from;  // path, or "mem:<image>"
  GuestAddress frame = 0;
  // Stays -1 until the model is attached to a frame, so a test can tell "never attached" from 0
  // (no animation) and 1.
  int animate = -1;
};
// What the doubles record and what the tests feed them. The lambdas in kDoubles capture nothing,
// so they reach this state through d().
struct Doubles {
  std::vector<Read> reads;
  std::map<uint32_t, GuestAddress> objects;  // chunk key -> object the worker reads
  std::map<GuestAddress, Model> models;
  std::map<GuestAddress, std::vector<float>> effects;  // tree -> position
  std::map<GuestAddress, GuestAddress> effectImages;
  std::vector<GuestAddress> destroyedWorlds, preparedWorlds;
  int modelsDestroyed = 0, effectsDestroyed = 0;
  // Models start out not ready, so a record with placed models cannot finish until the test clears
  // this.
  bool streaming = true;  // models still streaming in
};
Doubles& d() {
  static Doubles s;
  return s;
}

// The initializers are positional: each lambda must stand where FldRcCalls declares its member.
// Models and effect trees are real arena blocks, so one that is not destroyed shows up in the live
// block count at the end of a test.
const FldRcCalls kDoubles = {
    [](int32_t kind, void* stream, const char* source, int32_t line) -> GuestAddress {
      EXPECT_STREQ(source, "q_fldrc");
      d().reads.push_back(Read{kind, line, qz_h2g(stream)});
      return kReadHandles + 16 * static_cast<GuestAddress>(d().reads.size() - 1);
    },
    [](GuestAddress record, int32_t* done, uint32_t* stream) -> GuestAddress {
      // at() throws for a handle that was never given out, so a wrong handle ends the test instead
      // of reading another entry.
      Read& r = d().reads.at((record - kReadHandles) / 16);
      *done = 0;
      if (!r.done || r.taken) return 0;  // as the worker: a taken record is no longer done
      r.taken = true;
      ++r.takes;
      *done = 1;
      *stream = r.stream;
      // A failed read and an unfinished one both return 0. The done word tells them apart: 1 here,
      // 0 on the early return above.
      return r.result;
    },
    [](GuestAddress world, GuestAddress) { d().preparedWorlds.push_back(world); },
    [](GuestAddress world) {
      // Logged in call order, and duplicates are kept, so the tests can check both the order of
      // destruction and that a world filling two slots goes once.
      d().destroyedWorlds.push_back(world);
      sgtest::arena_free(qz_g2h(world));
    },
    [](uint16_t type, int16_t id, const char* path) -> GuestAddress {
      EXPECT_EQ(type, 4);
      // The block's content is not used; its address serves as a unique model handle and its
      // lifetime as the leak check.
      const GuestAddress m = qz_h2g(sgtest::arena_alloc(16, 0));
      d().models[m] = Model{id, path};
      return m;
    },
    [](uint16_t type, int16_t id, GuestAddress image, uint32_t) -> GuestAddress {
      EXPECT_EQ(type, 4);
      const GuestAddress m = qz_h2g(sgtest::arena_alloc(16, 0));
      // The image address goes in as a decimal number, so a test can tell a model made from a
      // cached file from one made from a path.
      d().models[m] = Model{id, "mem:" + std::to_string(image)};
      return m;
    },
    [](GuestAddress model) { return d().models.count(model) && !d().streaming ? 1 : 0; },
    [](GuestAddress model, GuestAddress frame, int32_t animate) {
      d().models.at(model).frame = frame;
      d().models.at(model).animate = animate;
    },
    [](GuestAddress model) {
      // A second destroy, or an unknown model, erases nothing. The assertion then leaves the
      // lambda before the block is freed again.
      ASSERT_EQ(d().models.erase(model), 1u);
      ++d().modelsDestroyed;
      sgtest::arena_free(qz_g2h(model));
    },
    [](GuestAddress image) -> GuestAddress {
      const GuestAddress t = qz_h2g(sgtest::arena_alloc(16, 0));
      // The position stays empty until the set-position double fills it with three floats.
      d().effects[t] = {};
      d().effectImages[t] = image;
      return t;
    },
    [](GuestAddress tree, const float* p) { d().effects.at(tree) = {p[0], p[1], p[2]}; },
    [](GuestAddress tree) {
      ASSERT_EQ(d().effects.erase(tree), 1u);
      ++d().effectsDestroyed;
      sgtest::arena_free(qz_g2h(tree));
    },
};

// Chunk bodies of worlds and clumps carry a key; the stand-in worker reads it from the stream it
// was handed and gives the object registered under it.
void run_worker(size_t n = 1000) {
  for (Read& r : d().reads) {
    // Finished reads do not use up n, so run_worker(1) finishes the oldest pending read and a
    // later call moves on to the next one.
    if (r.done) continue;
    if (n-- == 0) return;
    uint32_t key = 0;
    // A body too short for a key, or a key with no object, leaves the result at 0. The read still
    // counts as done below, which is how a failed read looks to the loader.
    if (qzsg_SgStreamRead(qz_g2h(r.stream), &key, 4) == 4 && d().objects.count(key)) r.result = d().objects[key];
    r.done = true;
  }
}

// Gives each test fresh doubles, an empty file cache, an archive marked as requested and no loaded
// worlds. A test that needs the disc path clears the archive word itself.
class FldRcRecord : public ClumpDraw {
 protected:
  void SetUp() override {
    ClumpDraw::SetUp();
    d() = Doubles{};
    FldRc_UseCalls(&kDoubles);
    // The tests reuse paths such as f010_001.rws, so an entry left from an earlier test could be
    // found in place of the one just added.
    std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));
    qz_guest_write32(kFldFpcRequest, kArchiveMarker);
    fld_state()->worldCount = 0;
  }
  void TearDown() override {
    // Takes the doubles out again, so that tests outside this fixture do not run on them.
    FldRc_UseCalls(nullptr);
    qz_guest_write32(kFldFpcRequest, 0);
    std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));
    ClumpDraw::TearDown();
  }

  // A file in the cache as the loaded .fpc leaves its members; returns its guest address.
  static GuestAddress cache(const char* path, const std::vector<uint8_t>& bytes) {
    // Four bytes are added so that an empty file still gets a block. The cache entry below is
    // given the true size, 0 included.
    const GuestAddress a = block(static_cast<uint32_t>(bytes.size()) + 4);
    if (!bytes.empty()) std::memcpy(qz_g2h(a), bytes.data(), bytes.size());
    char name[256];
    // Entries are stored under the request name and not under the path as written, so lookups must
    // go through the same conversion.
    EXPECT_TRUE(H_Cdvd_MakeRequestName(path, name));
    H_Cdvd_CacheAdd(kArchiveMarker, qz_g2h(a), static_cast<uint32_t>(bytes.size()), name);
    return a;
  }
  // Low byte first, so key(0x102) is 02 01 00 00. run_worker reads these four bytes straight into
  // a uint32_t.
  static std::vector<uint8_t> key(uint32_t k) { return {uint8_t(k), uint8_t(k >> 8), uint8_t(k >> 16), uint8_t(k >> 24)}; }

  // A world stand-in (type 7) with one material, which may carry "tarnShadowCollis".
  static GuestAddress world(bool shadow = false) {
    // The record is zeroed and then given just a type and a material list; everything else in it
    // reads as 0 or null.
    const GuestAddress w = block(sizeof(SgpWorld));
    std::memset(qz_g2h(w), 0, sizeof(SgpWorld));
    qz_guest_ptr<SgpWorld>(w)->type = 7;
    const GuestAddress m = material(Mat{});
    if (shadow) add_int(m, "tarnShadowCollis", 1);
    const GuestAddress list = block(4);
    qz_guest_write32(list, m);
    qz_guest_ptr<SgpWorld>(w)->materials = list;
    qz_guest_ptr<SgpWorld>(w)->numMaterials = 1;
    return w;
  }
  // A frame whose user data holds integer arrays (name, values).
  static GuestAddress frame_with(const std::vector<std::pair<const char*, std::vector<int32_t>>>& arrays,
                                 float x = 0) {
    const GuestAddress f = qz_h2g(qzsg_SgFrameCreate());
    // The user data list lies directly behind the frame record. It must be cleared before arrays
    // are added, or the add would work on whatever the block held.
    std::memset(qz_g2h(f + kSgFrameRecordSize), 0, sizeof(SgUserDataList));
    for (const auto& [name, values] : arrays) {
      // Type 1 makes an integer array; the hostile file test passes 2 to get reals under the same
      // name.
      const int32_t slot = qzsg_func_003bc9c0(f + kSgFrameRecordSize, text(name), 1, int32_t(values.size()));
      EXPECT_GE(slot, 0);
      for (size_t e = 0; e < values.size(); ++e)
        SgpUserDataArraySetInt(qzsg_func_003bcf60(f, slot), int32_t(e), values[e]);
    }
    // x tells frames apart. placed_clump passes 7, so an effect placed on its frame has to end up
    // at 7, 2, 3.
    const SgV3d at{x, 2, 3};
    qzsg_SgFrameTranslate(qz_guest_ptr<SgFrame>(f), &at, 0);
    return f;
  }
  // A clump of one atomic; its root frame carries the placement arrays.
  static GuestAddress placed_clump(const std::vector<std::pair<const char*, std::vector<int32_t>>>& arrays,
                                   bool shadow = false) {
    Mat m;
    m.fogOff = true;  // a bucket record of its own
    const GuestAddress c = clump({atomic({m})});
    if (shadow) {
      // The last logged atomic is the one made by the clump call above, so nothing may create
      // another atomic in between.
      const SgpAtomic* a = qz_guest_ptr<SgpAtomic>(log().atomics.back());
      add_int(qz_guest_read32(qz_guest_ptr<SgpGeometry>(a->geometry)->matList.materials), "tarnShadowCollis", 1);
    }
    // The placement arrays are looked up on the clump's root frame, so the frame that carries them
    // takes the place of the one the clump was built with.
    qz_guest_ptr<SgpClump>(c)->frame = frame_with(arrays, 7);
    return c;
  }
  static FldRc* rc(GuestAddress a) { return fldrc_at(a); }

  // Create, scan, and poll with the worker finishing one read between polls.
  static GuestAddress load(const char* name = "field/pack/f010_001.rws", int* polls = nullptr) {
    // Follows the order the loader needs: create, payload loaded, queue the chunks, then poll. The
    // payload must be ready at once here, so this helper suits cached or missing files but not a
    // pending disc request.
    const GuestAddress a = FldRc_CreateResourceFromPath(name);
    EXPECT_NE(a, 0u);
    EXPECT_EQ(FldRc_IsPayloadLoaded(a), 1);
    FldRc_QueuePackChunks(a);
    int n = 0;
    // The limit keeps a loader that never completes from hanging the test. The largest file here
    // queues 34 reads, well below 100.
    while (!FldRc_PollPayloadReaders(a) && n < 100) {
      run_worker(1);
      ++n;
    }
    // Equals the number of reads when all goes well: five reads give 5, and a file that queues
    // none gives 0 because the first poll already succeeds.
    if (polls) *polls = n;
    return a;
  }
};

TEST_F(FldRcRecord, SyntheticFieldWorldLoadsPlacesAndDestroysEverything) {
  const GuestAddress w1 = world(), w2 = world();
  const GuestAddress plain = placed_clump({});
  // Four objects: a field model (collision, "do not animate"), an effect, a shared model, an id 0.
  // "tarnFieldObjectAnim" is shorter: the later elements are absent.
  const GuestAddress objects = placed_clump({{"tarnFieldObjectType", {0, 1, 2, 0}},
                                             {"tarnFieldObjectId", {5, 7, 9, 0}},
                                             {"tarnFieldObjectResid", {11, 12, 13, 14}},
                                             {"tarnFieldObjectCollis", {1, 0, 0, 0}},
                                             {"tarnFieldObjectAnim", {1}}});
  const GuestAddress shadow = placed_clump({}, true);
  d().objects = {{1, w1}, {2, w2}, {3, plain}, {4, objects}, {5, shadow}};
  ChunkBuilder b;
  // Id 11 is a world and 16 a clump. Id 99 stands between the two worlds to show that an unknown
  // chunk is stepped over by its length and the scan goes on.
  b.chunk(11, key(1)).chunk(99, std::string("skip me")).chunk(11, key(2)).chunk(16, key(3)).chunk(16, key(4)).chunk(16, key(5));
  cache("field/pack/f010_001.rws", b.build());
  // The name is built from the field number and the object id: field 10 and id 5 give m010_005,
  // and the effect with id 7 gives 010_007.
  const GuestAddress rmd = cache("field/pack/m010_005.RMD", {1, 2, 3, 4});
  const GuestAddress epl = cache("field/pack/010_007.EPL", {5, 6, 7, 8});
  // Taken after the worlds, clumps and cached files exist, so the final count covers just the
  // blocks allocated from here on.
  const uint32_t serial = sgtest::arena().allocations;

  int polls = 0;
  const GuestAddress a = load("field/pack/f010_001.rws", &polls);
  FldRc* r = rc(a);
  EXPECT_EQ(polls, 5);  // one read finished between each pair of polls
  ASSERT_EQ(d().reads.size(), 5u);
  const std::vector<int32_t> lines = {1224, 1224, 1238, 1238, 1238};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(d().reads[i].kind, i < 2 ? kHsfdAsyncReadWorld : kHsfdAsyncReadClump);
    EXPECT_EQ(d().reads[i].line, lines[i]);
    EXPECT_EQ(d().reads[i].takes, 1) << i;
  }
  EXPECT_EQ(r->first, 10);
  EXPECT_EQ(r->second, 1);
  // With two worlds the first fills the secondary slot and the second the primary one. Of the two,
  // just the first is prepared.
  EXPECT_EQ(r->secondary, w1);
  EXPECT_EQ(r->primary, w2);
  EXPECT_EQ(d().preparedWorlds, std::vector<GuestAddress>{w1});
  // The clump with the shadow material gets a slot of its own, which is why three clump chunks
  // leave clumpCount at 2.
  EXPECT_EQ(r->shadowCollision, shadow);
  ASSERT_EQ(r->clumpCount, 2);
  EXPECT_EQ(r->clumps[0], plain);
  EXPECT_EQ(r->clumps[1], objects);
  EXPECT_NE(r->clumpBuckets[0], 0u);
  EXPECT_EQ(qz_guest_ptr<ClumpDrawBuckets>(r->clumpBuckets[1])->atomicCount, 1u);
  EXPECT_EQ(r->flags, kFldRcFlagHasWorld);
  EXPECT_EQ(r->surfaceA[0] + r->surfaceA[1] + r->surfaceA[2], 3.0f);
  // A further poll takes nothing again.
  EXPECT_EQ(FldRc_PollPayloadReaders(a), 1);
  for (const Read& read : d().reads) EXPECT_EQ(read.takes, 1);

  FldRc_CreateObjectModels(a);
  // Four objects are listed but three are placed, because id 0 means no object. The placements are
  // packed, so the shared model has index 2.
  ASSERT_EQ(r->placementCount, 3);
  const GuestAddress frame = qz_guest_ptr<SgpClump>(objects)->frame;
  const FldRcPlacement& m0 = r->placements[0];
  EXPECT_EQ(m0.kind, kFldRcPlaceModel);
  EXPECT_EQ(m0.flags, kFldRcPlaceCollision | kFldRcPlaceNoAnim);
  EXPECT_EQ(m0.resourceId, 11);
  EXPECT_EQ(m0.frame, frame);
  ASSERT_EQ(d().models.count(m0.model), 1u);
  EXPECT_EQ(d().models[m0.model].id, 5);
  EXPECT_EQ(d().models[m0.model].from, "mem:" + std::to_string(rmd));
  const FldRcPlacement& e1 = r->placements[1];
  EXPECT_EQ(e1.kind, kFldRcPlaceEffect);
  EXPECT_EQ(e1.flags, 0);
  EXPECT_EQ(e1.effectFile, epl);
  const FldRcPlacement& s2 = r->placements[2];
  EXPECT_EQ(s2.kind, kFldRcPlaceShared);
  // A shared model's id is offset by 1000: 9 becomes 1009, while the file name keeps 009.
  EXPECT_EQ(d().models[s2.model].id, 1009);
  EXPECT_EQ(d().models[s2.model].from, "field/grmd/fobj009.RMD");
  // fldrc_primary_model takes no record and finds its placements through the field state, so this
  // record has to be entered there first.
  fld_state()->worldCount = 1;
  fld_state()->worlds[0] = a;
  EXPECT_EQ(fldrc_primary_model(2), s2.model);
  EXPECT_EQ(fldrc_primary_model(3), 0u);   // past the entries
  EXPECT_EQ(fldrc_primary_model(-1), 0u);
  int collision = -1;
  // The search goes by resource id (11, 12, 13) and not by object id or index. The collision flag
  // comes back through the pointer.
  EXPECT_EQ(FldRc_FindObjectFrame(a, 11, &collision), frame);
  EXPECT_EQ(collision, 1);
  EXPECT_EQ(FldRc_FindObjectFrame(a, 12, &collision), 0u);  // an effect is never found
  EXPECT_EQ(FldRc_FindObjectFrame(a, 13, &collision), frame);
  EXPECT_EQ(collision, 0);

  EXPECT_EQ(FldRc_FinishModelLoad(a), 0);  // models still streaming
  // The effect tree is not built while models are still streaming; the finish step does all or
  // nothing here.
  EXPECT_EQ(e1.effectTree, 0u);
  d().streaming = false;
  ASSERT_EQ(FldRc_FinishModelLoad(a), 1);
  // The payload is released once the models are done, so code running after this must not reach
  // for it.
  EXPECT_EQ(r->payload, 0u);
  EXPECT_EQ(d().models[m0.model].animate, 0);
  EXPECT_EQ(d().models[s2.model].animate, 1);
  EXPECT_EQ(d().models[s2.model].frame, frame);
  ASSERT_NE(e1.effectTree, 0u);
  EXPECT_EQ(d().effectImages[e1.effectTree], epl);
  EXPECT_EQ(d().effects[e1.effectTree], (std::vector<float>{7, 2, 3}));
  EXPECT_EQ(e1.effectFile, 0u);

  FldRc_Destroy(qz_g2h(a));
  // The primary world goes first, then the secondary, the reverse of their order in the file.
  EXPECT_EQ(d().destroyedWorlds, (std::vector<GuestAddress>{w2, w1}));
  EXPECT_EQ(used_clumps(), 0);  // the shadow, plain and object clumps
  EXPECT_EQ(used_atomics(), 0);
  EXPECT_EQ(d().modelsDestroyed, 2);
  EXPECT_EQ(d().effectsDestroyed, 1);
  EXPECT_TRUE(d().models.empty());
  EXPECT_TRUE(d().effects.empty());
  EXPECT_EQ(live_blocks_since(serial), 0);  // the record, its reader, streams, buckets, doubles
  EXPECT_EQ(sgtest::arena().bad_frees, 0u);
  // The record is freed, so the world list must not go on pointing at it.
  fld_state()->worldCount = 0;
}

TEST_F(FldRcRecord, ClumpOnlyFileTakesTheFirstClumpAsPrimary) {
  const GuestAddress c0 = placed_clump({}), c1 = placed_clump({});
  d().objects = {{1, c0}, {2, c1}};
  ChunkBuilder b;
  b.chunk(16, key(1)).chunk(16, key(2));
  cache("field/pack/x1.rws", b.build());
  const uint32_t serial = sgtest::arena().allocations;
  const GuestAddress a = load("field/pack/x1.rws");
  FldRc* r = rc(a);
  EXPECT_EQ(r->first, -1);  // not f###_###
  EXPECT_EQ(r->second, -1);
  EXPECT_EQ(r->primary, c0);
  // When a clump is the primary, the secondary slot holds that clump's draw buckets and not a
  // world. Code that uses this slot must know which case it is in.
  EXPECT_EQ(qz_guest_ptr<ClumpDrawBuckets>(r->secondary)->atomicCount, 1u);
  ASSERT_EQ(r->clumpCount, 1);
  EXPECT_EQ(r->clumps[0], c1);
  EXPECT_EQ(r->flags, 0u);
  // Finishes although the models are marked as streaming, because this record has no placements to
  // wait for.
  ASSERT_EQ(FldRc_FinishModelLoad(a), 1);
  FldRc_Destroy(qz_g2h(a));
  EXPECT_EQ(used_clumps(), 0);
  EXPECT_EQ(live_blocks_since(serial), 0);
}

// A spline chunk of n points named `name` (open type).
void spline_points(ChunkBuilder& b, const char* name, int n) {
  // The name field is a fixed 32 bytes padded with zeros, so the name must be at most 31
  // characters to keep its terminator.
  std::vector<uint8_t> nm(32, 0);
  std::memcpy(nm.data(), name, std::strlen(name));
  b.begin(12).bytes(nm).u32(static_cast<uint32_t>(n)).u32(kSgSplineOpen);
  // Three floats for each point, counting up from 0: four points give 0 to 11.
  for (int i = 0; i < 3 * n; ++i) b.f32(float(i));
  b.end();
}

TEST_F(FldRcRecord, SplineChunksAreReadInPlaceAndTheLastIsKept) {
  void* globals = qz_g2h(kSgEngineGlobals);
  // The spline plugin must be open before chunks are read, and it is closed again after the record
  // has freed its splines.
  ASSERT_NE(SplineOpen(globals, 0, 0), nullptr);
  const GuestAddress c0 = placed_clump({});
  d().objects = {{1, c0}};
  ChunkBuilder b;
  spline_points(b, "first", 4);
  b.chunk(16, key(1));
  spline_points(b, "camera", 5);
  cache("field/pack/f040_001.rws", b.build());
  const uint32_t serial = sgtest::arena().allocations;
  const GuestAddress a = load("field/pack/f040_001.rws");
  // Splines are read during the scan and queue nothing, so the single read is the clump's.
  ASSERT_EQ(d().reads.size(), 1u);  // the clump after the first spline is still found
  ASSERT_NE(rc(a)->spline, 0u);
  EXPECT_STREQ(qz_guest_ptr<SgSpline>(rc(a)->spline)->name, "camera");
  EXPECT_EQ(rc(a)->primary, c0);
  ASSERT_EQ(FldRc_FinishModelLoad(a), 1);
  FldRc_Destroy(qz_g2h(a));
  EXPECT_EQ(live_blocks_since(serial), 0);  // both splines freed
  SplineClose(globals, 0, 0);
}

TEST_F(FldRcRecord, WithoutTheFpcTheFileAndEffectsComeFromDiscRequests) {
  // A zero request word means there is no archive, so files are asked for one by one from the
  // disc.
  qz_guest_write32(kFldFpcRequest, 0);
  // Starts from an empty request list, so that the null check on its next link at the end proves
  // every request was given back.
  std::memset(qz_g2h(kCdvdListHead), 0, sizeof(HCdvdRequest));
  const GuestAddress objects = placed_clump({{"tarnFieldObjectType", {0, 1}},
                                             {"tarnFieldObjectId", {5, 7}},
                                             {"tarnFieldObjectResid", {1, 2}}});
  const GuestAddress w = world();
  d().objects = {{1, w}, {2, objects}};
  ChunkBuilder b;
  b.chunk(11, key(1)).chunk(16, key(2));
  const std::vector<uint8_t> file = b.build();
  const uint32_t serial = sgtest::arena().allocations;
  const GuestAddress a = FldRc_CreateResource(10, 1);
  ASSERT_NE(a, 0u);
  FldRcPayload* p = qz_guest_ptr<FldRcPayload>(rc(a)->payload);
  EXPECT_STREQ(p->path, "field/model/f010_001.rws");
  HCdvdRequest* request = qz_guest_ptr<HCdvdRequest>(p->fileRequest);
  EXPECT_STREQ(request->name, "VOL:\\FIELD\\MODEL\\F010_001.RWS");
  // The request exists but has no data yet; chunks may be queued only after this turns 1.
  EXPECT_EQ(FldRc_IsPayloadLoaded(a), 0);
  ASSERT_TRUE(field_test::load_request_by_hand(request, std::string(file.begin(), file.end())));
  EXPECT_EQ(FldRc_IsPayloadLoaded(a), 1);
  FldRc_QueuePackChunks(a);
  EXPECT_EQ(FldRc_PollPayloadReaders(a), 0);
  run_worker();
  ASSERT_EQ(FldRc_PollPayloadReaders(a), 1);
  EXPECT_EQ(p->fileRequest, 0u);  // the disc request is given back
  EXPECT_EQ(rc(a)->secondary, w);
  EXPECT_EQ(rc(a)->flags, kFldRcFlagHasWorld | kFldRcFlagNoPrimary);  // one world: it is also the primary
  EXPECT_EQ(rc(a)->primary, w);
  FldRc_CreateObjectModels(a);
  ASSERT_EQ(rc(a)->placementCount, 2);
  EXPECT_EQ(d().models[rc(a)->placements[0].model].from, "field/rmd/m010_005.RMD");
  HCdvdRequest* epl = qz_guest_ptr<HCdvdRequest>(rc(a)->placements[1].effectFile);
  EXPECT_STREQ(epl->name, "VOL:\\FIELD\\EFFECT\\010_007.EPL");
  d().streaming = false;
  // Both conditions have to hold: the models are ready by now, but the pending effect file still
  // keeps the record unfinished.
  EXPECT_EQ(FldRc_FinishModelLoad(a), 0);  // the effect file is not loaded yet
  ASSERT_TRUE(field_test::load_request_by_hand(epl, "EPL image"));
  // Kept before the finish call, since that call clears effectFile and gives up the request that
  // holds the address.
  const GuestAddress image = epl->data;
  ASSERT_EQ(FldRc_FinishModelLoad(a), 1);
  ASSERT_NE(rc(a)->placements[1].effectTree, 0u);
  EXPECT_EQ(d().effectImages[rc(a)->placements[1].effectTree], image);
  EXPECT_EQ(rc(a)->placements[1].effectFile, 0u);
  FldRc_Destroy(qz_g2h(a));
  EXPECT_EQ(d().destroyedWorlds, std::vector<GuestAddress>{w});  // once, though it fills both slots
  H_Cdvd_Read();  // the file service frees released requests on its pump
  EXPECT_EQ(qz_guest_ptr<HCdvdRequest>(kCdvdListHead)->next, 0u);
  EXPECT_EQ(live_blocks_since(serial), 0);  // the record, its requests and their files
}

TEST_F(FldRcRecord, MissingFileAndFailedReadsLeaveAnEmptyRecord) {
  const uint32_t serial = sgtest::arena().allocations;
  testing::internal::CaptureStderr();
  // A missing file also counts as a loaded payload, so the caller goes through the same steps and
  // ends with an empty record instead of waiting for ever.
  const GuestAddress a = load("field/pack/f010_002.rws");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("q_fldrc: field/pack/f010_002.rws: not found"), std::string::npos) << err;
  EXPECT_TRUE(d().reads.empty());
  FldRc* r = rc(a);
  EXPECT_EQ(r->flags, kFldRcFlagNoPrimary);
  EXPECT_EQ(r->primary, 0u);
  // The numbers come from the file name alone, so they are set even when the file is not there.
  EXPECT_EQ(r->first, 10);
  EXPECT_EQ(r->second, 2);
  FldRc_CreateObjectModels(a);
  EXPECT_EQ(r->placementCount, 0);
  ASSERT_EQ(FldRc_FinishModelLoad(a), 1);
  FldRc_Destroy(qz_g2h(a));
  EXPECT_EQ(live_blocks_since(serial), 0);
  // Reads that give nothing (the worker found no object) are reported and loading goes on.
  ChunkBuilder b;
  b.chunk(11, key(77)).chunk(16, key(78));
  cache("field/pack/f010_003.rws", b.build());
  const uint32_t serial2 = sgtest::arena().allocations;
  const GuestAddress n = load("field/pack/f010_003.rws");
  EXPECT_EQ(d().reads.size(), 2u);
  EXPECT_EQ(rc(n)->flags, kFldRcFlagNoPrimary);
  // FldRc_FinishModelLoad was not called on this record, so this also covers destroying one that
  // never reached that step.
  FldRc_Destroy(qz_g2h(n));
  EXPECT_EQ(live_blocks_since(serial2), 0);
}

TEST_F(FldRcRecord, FixedArraysKeepTheirCapsAndDropTheRestWithALine) {
  // 3 worlds and 33 clumps: 2 and 32 readers; one clump of 97 objects: 96 entries.
  std::vector<int32_t> types(97, 2), ids(97), resids(97, 1);
  // The ids run from 1 to 97, because an id of 0 would place nothing and the cap would not be
  // reached.
  for (int i = 0; i < 97; ++i) ids[i] = i + 1;
  const GuestAddress objects = placed_clump(
      {{"tarnFieldObjectType", types}, {"tarnFieldObjectId", ids}, {"tarnFieldObjectResid", resids}});
  const GuestAddress w1 = world(), w2 = world(), w3 = world();
  d().objects = {{1, w1}, {2, w2}, {3, w3}, {10, objects}};
  ChunkBuilder b;
  b.chunk(11, key(1)).chunk(11, key(2)).chunk(11, key(3));
  std::vector<GuestAddress> clumps;
  // Clump 0 is the one with the objects, under key 10; the others take keys 11 to 42. The last,
  // key 42, is the one over the cap.
  for (uint32_t i = 0; i < 33; ++i) {
    if (i) {
      clumps.push_back(placed_clump({}));
      d().objects[10 + i] = clumps.back();
    }
    b.chunk(16, key(10 + i));
  }
  cache("field/pack/f020_001.rws", b.build());
  const uint32_t serial = sgtest::arena().allocations;
  testing::internal::CaptureStderr();
  const GuestAddress a = load("field/pack/f020_001.rws");
  FldRc_CreateObjectModels(a);
  const std::string err = testing::internal::GetCapturedStderr();
  FldRc* r = rc(a);
  EXPECT_EQ(d().reads.size(), 2u + 32u);
  EXPECT_NE(err.find("more than 2 world chunks"), std::string::npos) << err;
  EXPECT_NE(err.find("more than 32 clump chunks"), std::string::npos) << err;
  EXPECT_NE(err.find("more than 96 placed objects; object 97 dropped"), std::string::npos) << err;
  // Both world slots are filled, so no clump is moved to the primary slot and all 32 stay in the
  // array.
  EXPECT_EQ(r->clumpCount, 32);
  EXPECT_EQ(r->placementCount, 96);
  EXPECT_EQ(r->placements[95].resourceId, 1);
  // The dropped object makes no model either, so nothing is left without an owner.
  EXPECT_EQ(d().models.size(), 96u);
  // The record's words after the arrays are untouched.
  EXPECT_EQ(r->spline, 0u);
  EXPECT_EQ(r->surfaceA[0], 1.0f);
  EXPECT_EQ(r->surfaceB[0], 0.0f);
  ASSERT_EQ(FldRc_FinishModelLoad(a), 0);
  d().streaming = false;
  ASSERT_EQ(FldRc_FinishModelLoad(a), 1);
  FldRc_Destroy(qz_g2h(a));
  EXPECT_EQ(d().destroyedWorlds.size(), 2u);
  EXPECT_TRUE(d().models.empty());
  EXPECT_EQ(used_clumps(), 1);  // the 33rd clump was never read: the test still owns it
  // The loader never held this clump, so the destroy of the record could not free it.
  qzsg_SgpClumpDestroy(qz_guest_ptr<SgpClump>(clumps.back()));
  EXPECT_EQ(live_blocks_since(serial), 0);
  (void)w3;
}

TEST_F(FldRcRecord, HostileFilesAreRefusedCleanly) {
  const GuestAddress c0 = placed_clump({});
  // Placement arrays of the wrong type (reals) give no objects.
  const GuestAddress wrong = placed_clump({});
  const GuestAddress f = qz_guest_ptr<SgpClump>(wrong)->frame;
  // Same name as the real array but type 2, so the lookup finds an entry that must be turned down
  // for its type.
  const int32_t slot = qzsg_func_003bc9c0(f + kSgFrameRecordSize, text("tarnFieldObjectType"), 2, 2);
  ASSERT_GE(slot, 0);
  d().objects = {{1, c0}, {2, wrong}};
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    // Reads the scan is expected to queue, whether or not they give an object.
    size_t reads;
  };
  auto file = [&](auto make) {
    ChunkBuilder b;
    make(b);
    return b.build();
  };
  // In the first case "abcd" reads as an unregistered key and gives nothing, while the chunk
  // claiming 0x7FFFFFF0 bytes is still queued and finds key 1. In the second, the header with no
  // body behind it is queued too, making two reads.
  const std::vector<Case> cases = {
      {"length past the end", file([](ChunkBuilder& b) { b.chunk(16, std::string("abcd")).chunk(16, key(1), ChunkBuilder::claimed(0x7FFFFFF0)); }), 2},
      {"truncated header", file([](ChunkBuilder& b) { b.chunk(16, key(1)).header(16, 4); }), 2},
      {"unknown ids", file([](ChunkBuilder& b) { b.chunk(0x7777, key(1)).chunk(0, key(1)).chunk(16, key(2)); }), 1},
      {"empty", {}, 0},
      {"short bytes", {1, 2, 3}, 0},
      {"spline chunk with no body", file([](ChunkBuilder& b) { b.chunk(12, std::vector<uint8_t>{}); }), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Handles are indexes into this list, so it is emptied just between cases, when no record with
    // open reads is left.
    d().reads.clear();
    std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));
    cache("field/pack/f030_001.rws", c.bytes);
    const uint32_t serial = sgtest::arena().allocations;
    testing::internal::CaptureStderr();
    const GuestAddress a = load("field/pack/f030_001.rws");
    const std::string err = testing::internal::GetCapturedStderr();
    (void)err;
    EXPECT_EQ(d().reads.size(), c.reads);
    FldRc_CreateObjectModels(a);
    EXPECT_EQ(rc(a)->placementCount, 0);
    EXPECT_EQ(FldRc_FinishModelLoad(a), 1);
    // The clumps taken go with the record; put them back for the next case.
    const FldRc* r = rc(a);
    const bool tookC0 = r->primary == c0, tookWrong = r->primary == wrong || (r->clumpCount && r->clumps[0] == wrong);
    // c0 and the other clump are shared by the cases, so they are taken out of the record before
    // it is destroyed; otherwise the next case would be given freed clumps.
    rc(a)->primary = 0;
    // No case here has a world, so a filled secondary slot holds draw buckets. With the primary
    // cleared they are freed by hand, or they would count as a leak.
    if (r->secondary) Q_Clump_FreeState(r->secondary);
    rc(a)->secondary = 0;
    for (int i = 0; i < r->clumpCount; ++i) Q_Clump_FreeState(r->clumpBuckets[i]);
    // Set to 0 after the loop that needs it and before the destroy, so neither the clumps nor
    // their freed buckets are touched again.
    rc(a)->clumpCount = 0;
    (void)tookC0;
    (void)tookWrong;
    FldRc_Destroy(qz_g2h(a));
    EXPECT_EQ(live_blocks_since(serial), 0);
    EXPECT_EQ(sgtest::arena().bad_frees, 0u);
  }
}

}  // namespace
}  // namespace fieldtest
