// The clump stream: a builder's clump read into records checked one by one, written back by both
// writers and read again byte for byte, the sizes, shared geometries, own geometry chunks, the
// atomic rights callback, the stand-alone atomic chunk, the chunk info, and a family of hostile
// streams that must be refused without leaving anything allocated.
#include "clump_builder.h"
#include "sg_clump_fixture.h"
#include "sg/sg_world.h"

namespace {

using namespace sgtest;

std::vector<std::pair<uint32_t, int32_t>> rights_seen;
int32_t rights(void* object, int32_t, int32_t, int32_t extra) {
  rights_seen.push_back({qz_h2g(object), extra});
  return 1;
}

class ClumpStream : public Clumps {
 protected:
  void SetUp() override {
    Clumps::SetUp();
    rights_seen.clear();
  }
  // Frames tagged by their x position: 0 the root, 1 and 2 its children, 3 under 1.
  static clump::Clump sample() {
    clump::Clump c;
    c.frames.resize(4);
    for (int i = 0; i < 4; ++i) c.frames[i].matrix[9] = static_cast<float>(i);
    c.frames[1].parent = 0;
    c.frames[2].parent = 0;
    c.frames[3].parent = 1;
    clump::Geometry a, b;
    a.vertices = 4;
    a.sphere = {1, 2, 3, 4};
    b.vertices = 6;
    b.sphere = {0, 0, 0, 9};
    c.geometries = {a, b};
    clump::Atomic first, second, third;
    first.frame = 1;
    first.geometry = 0;
    second.frame = 2;
    second.geometry = 1;
    second.flags = 0x105;
    third.frame = 3;
    third.geometry = 0;
    third.flags = 4;
    third.structBytes = 12;
    c.atomics = {first, second, third};
    clump::Light l;
    l.frame = 2;
    l.typeAndFlags = 0x810003;
    l.radius = 5;
    c.lights = {l};
    return c;
  }
  static float tag(GuestAddress frame) { return qz_guest_ptr<SgFrame>(frame)->modelling.pos.x; }
  SgpClump* read(const std::vector<uint8_t>& body) { return qzsg_func_003c0f20(read_stream(body)); }
  static std::vector<uint8_t> write(const SgpClump* c, bool second = false) {
    SgStream* w = writer();
    const SgpClump* r = second ? qzsg_func_003c0960(c, w) : qzsg_SgpClumpStreamWrite(c, w);
    std::vector<uint8_t> out = bytes_of(w);
    return r ? out : std::vector<uint8_t>{};
  }
  static std::vector<uint8_t> body_of(const std::vector<uint8_t>& chunk) {
    return std::vector<uint8_t>(chunk.begin() + 12, chunk.end());
  }
  void expect_nothing_left(const char* what) {
    EXPECT_EQ(used_clumps(), 0) << what;
    EXPECT_EQ(used_atomics(), 0) << what;
    EXPECT_EQ(used_frames(), 0) << what;
    EXPECT_EQ(used_lights(), 0) << what;
  }
};

TEST_F(ClumpStream, ReadGivesEveryRecord) {
  open_all();
  auto* c = static_cast<SgpClump*>(qzsg_SgpClumpStreamRead(read_stream(clump::body(sample()))));
  ASSERT_NE(c, nullptr) << take_error().code;
  EXPECT_EQ(tag(c->frame), 0.0f);
  EXPECT_EQ(qzsg_SgFrameCount(qz_guest_ptr<SgFrame>(c->frame)), 4);
  std::vector<SgpAtomic*> all = atomics_of(c);
  ASSERT_EQ(all.size(), 3u);
  // For-all runs from the last atomic of the file to the first.
  EXPECT_EQ(tag(all[0]->frame), 3.0f);
  EXPECT_EQ(tag(all[1]->frame), 2.0f);
  EXPECT_EQ(tag(all[2]->frame), 1.0f);
  EXPECT_EQ(all[0]->flags, 4);
  EXPECT_EQ(all[1]->flags, 5);  // the low byte of 0x105
  EXPECT_EQ(all[2]->flags, 5);
  EXPECT_EQ(all[0]->geometry, all[2]->geometry);
  EXPECT_NE(all[1]->geometry, all[0]->geometry);
  auto* shared = qz_guest_ptr<SgpGeometry>(all[0]->geometry);
  auto* other = qz_guest_ptr<SgpGeometry>(all[1]->geometry);
  EXPECT_EQ(shared->refCount, 2);  // the list's references are gone, the atomics keep theirs
  EXPECT_EQ(other->refCount, 1);
  EXPECT_EQ(shared->numVertices, 4);
  EXPECT_EQ(other->numVertices, 6);
  EXPECT_EQ(all[0]->boundingSphere.radius, 4.0f);
  EXPECT_EQ(all[0]->boundingSphere.centre.y, 2.0f);
  EXPECT_EQ(all[1]->boundingSphere.radius, 9.0f);
  for (SgpAtomic* a : all) EXPECT_EQ(a->clump, qz_h2g(c));
  std::vector<SgpLight*> lights = lights_of(c);
  ASSERT_EQ(lights.size(), 1u);
  EXPECT_EQ(tag(lights[0]->frame), 2.0f);  // picked out of the frame list by its index
  EXPECT_EQ(lights[0]->lightType, 0x81);
  EXPECT_EQ(lights[0]->radius, 5.0f);
  EXPECT_EQ(qzsg_SgpLightGetClump(lights[0]), c);
  EXPECT_EQ(qzsg_SgpClumpGetNumCameras(c), 0);
  qzsg_SgpClumpDestroy(c);
  expect_nothing_left("after destroy");
}

TEST_F(ClumpStream, WrittenBackAndReadAgainIdentically) {
  open_all();
  SgpClump* c = read(clump::body(sample()));
  ASSERT_NE(c, nullptr);
  const std::vector<uint8_t> once = write(c);
  ASSERT_FALSE(once.empty());
  EXPECT_EQ(u32_at(once, 0), 16u);
  EXPECT_EQ(u32_at(once, 4), qzsg_SgpClumpStreamGetSize(c));
  EXPECT_EQ(u32_at(once, 4), once.size() - 12);
  EXPECT_EQ(write(c, true), once);  // the second writer agrees
  // The writer lists the atomics in list order, newest first, so a reading of what it wrote
  // holds the same records in the other order; a second round restores the first bytes.
  SgpClump* again = read(body_of(once));
  ASSERT_NE(again, nullptr);
  std::vector<SgpAtomic*> a = atomics_of(c), b = atomics_of(again);
  ASSERT_EQ(b.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(tag(b[i]->frame), tag(a[2 - i]->frame));
    EXPECT_EQ(b[i]->flags, a[2 - i]->flags);
    EXPECT_EQ(b[i]->boundingSphere.radius, a[2 - i]->boundingSphere.radius);
    EXPECT_EQ(qz_guest_ptr<SgpGeometry>(b[i]->geometry)->numVertices, qz_guest_ptr<SgpGeometry>(a[2 - i]->geometry)->numVertices);
  }
  EXPECT_EQ(b[0]->geometry, b[2]->geometry);
  EXPECT_EQ(tag(lights_of(again)[0]->frame), 2.0f);
  EXPECT_EQ(lights_of(again)[0]->lightType, 0x81);
  SgpClump* third = read(body_of(write(again)));
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(write(third), once);
  // Two distinct geometries in the list, which follows the frame list.
  const uint32_t frameList = 12 + 12 + 12;  // clump header, struct header, counts
  const uint32_t geometryList = frameList + 12 + u32_at(once, frameList + 4);
  EXPECT_EQ(u32_at(once, geometryList), 26u);
  EXPECT_EQ(u32_at(once, geometryList + 24), 2u);
}

TEST_F(ClumpStream, EmptyGeometryListMeansOwnGeometryChunks) {
  open_all();
  clump::Clump spec = sample();
  spec.geometries.clear();
  spec.lights.clear();
  for (clump::Atomic& a : spec.atomics) {
    a.own = clump::Geometry{};
    a.own->vertices = 5;
    a.geometry = 7;  // ignored without a list
  }
  SgpClump* c = read(clump::body(spec));
  ASSERT_NE(c, nullptr);
  std::vector<SgpAtomic*> all = atomics_of(c);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_NE(all[0]->geometry, all[1]->geometry);
  for (SgpAtomic* a : all) EXPECT_EQ(qz_guest_ptr<SgpGeometry>(a->geometry)->refCount, 1);
  // Atomics without a shared geometry are written back the same way.
  const std::vector<uint8_t> out = write(c);
  SgpClump* again = read(body_of(out));
  ASSERT_NE(again, nullptr);
  SgpClump* third = read(body_of(write(again)));
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(write(third), out);
}

TEST_F(ClumpStream, AtomicExtensionCanNameARightsCallback) {
  ASSERT_GE(qzsg_SgpAtomicRegisterPlugin(0, 31, 0, 0, 0), 0);
  // The world family's atomic rights reader fills the record the atomic reader consults.
  ASSERT_GE(qzsg_func_003c1b10(31, fn(&qzsg__sgpReadAtomicRights, "ppipii"), 0, 0), 0);
  ASSERT_GE(qzsg_SgpAtomicRegisterPlugin(4, 0x400, 0, 0, 0), 0);
  ASSERT_GE(qzsg_func_003c1b60(0x400, fn(&rights, "ipiii")), 0);
  open_all();
  clump::Clump spec = sample();
  ChunkBuilder ext;
  ext.begin(31).u32(0x400).u32(77).end();
  spec.atomics[1].extension = ext.build();
  SgpClump* c = read(clump::body(spec));
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(rights_seen.size(), 1u);
  EXPECT_EQ(rights_seen[0].first, qz_h2g(atomics_of(c)[1]));
  EXPECT_EQ(rights_seen[0].second, 77);
}

TEST_F(ClumpStream, AtomicStructsOfOtherLengths) {
  open_all();
  clump::Clump spec = sample();
  spec.atomics[0].structBytes = 20;  // mended: the record takes its 16 bytes, the rest is skipped
  spec.atomics[1].structBytes = 12;
  SgpClump* c = read(clump::body(spec));
  ASSERT_NE(c, nullptr);
  std::vector<SgpAtomic*> all = atomics_of(c);
  EXPECT_EQ(tag(all[2]->frame), 1.0f);
  EXPECT_EQ(all[1]->flags, 5);
}

TEST_F(ClumpStream, StandAloneAtomicCarriesItsGeometry) {
  open_all();
  clump::Atomic spec;
  spec.flags = 0x45;
  clump::Geometry g;
  g.vertices = 3;
  g.sphere = {0, 0, 1, 2};
  SgpAtomic* a = qzsg_SgpAtomicStreamRead(read_stream(clump::atomic_body(spec, g)));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->frame, 0u);
  EXPECT_EQ(a->flags, 0x45);
  EXPECT_EQ(a->boundingSphere.radius, 2.0f);
  EXPECT_EQ(qz_guest_ptr<SgpGeometry>(a->geometry)->refCount, 1);
  SgStream* w = writer();
  ASSERT_EQ(qzsg_SgpAtomicStreamWrite(a, w), a);
  const std::vector<uint8_t> out = bytes_of(w);
  EXPECT_EQ(u32_at(out, 0), 20u);
  EXPECT_EQ(u32_at(out, 4), qzsg_SgpAtomicStreamGetSize(a));
  EXPECT_EQ(out.size() - 12, qzsg_SgpAtomicStreamGetSize(a));
  SgpAtomic* back = qzsg_SgpAtomicStreamRead(read_stream(body_of(out)));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->flags, 0x45);
  qzsg_func_003c02e0(a);
  qzsg_func_003c02e0(back);
  EXPECT_EQ(used_atomics(), 0);
}

TEST_F(ClumpStream, ChunkInfoReadsTheCounts) {
  open_all();
  clump::Clump spec = sample();
  spec.structBytes = 16;
  SgpClumpChunkInfo info{};
  int32_t bytes = 0;
  ASSERT_EQ(qzsg__sgpClumpChunkInfoRead(read_stream(clump::body(spec)), &info, &bytes), &info);
  EXPECT_EQ(info.numAtomics, 3);
  EXPECT_EQ(info.numLights, 1);
  EXPECT_EQ(info.numCameras, 0);
  EXPECT_EQ(bytes, 28);
  EXPECT_EQ(qzsg__sgpClumpChunkInfoRead(read_stream({}), &info, &bytes), nullptr);
}

TEST_F(ClumpStream, HostileStreamsAreRefusedLeavingNothing) {
  open_all();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  auto with = [&](const char* what, auto change) {
    clump::Clump spec = sample();
    change(spec);
    cases.push_back({what, clump::body(spec)});
  };
  with("atomic frame index past the list", [](clump::Clump& c) { c.atomics[0].frame = 4; });
  with("negative atomic frame index", [](clump::Clump& c) { c.atomics[1].frame = -1; });
  with("geometry index past the list", [](clump::Clump& c) { c.atomics[2].geometry = 2; });
  with("negative geometry index", [](clump::Clump& c) { c.atomics[2].geometry = -3; });
  with("light frame index past the list", [](clump::Clump& c) { c.lights[0].frame = 9; });
  with("empty frame list", [](clump::Clump& c) {
    c.frames.clear();
    c.lights.clear();
  });
  with("geometry count whose array overflows", [](clump::Clump& c) { c.geometryCount = 0x40000001; });
  with("geometry count beyond memory", [](clump::Clump& c) { c.geometryCount = 0x3FFFFFFF; });
  with("more geometries than present", [](clump::Clump& c) { c.geometryCount = 3; });
  with("more atomics than present", [](clump::Clump& c) { c.atomicCount = 4; });
  with("more lights than present", [](clump::Clump& c) { c.lightCount = 2; });
  with("old geometry in the list", [](clump::Clump& c) { c.geometries[1].stamp = ChunkBuilder::stamp(0x34000, 0); });
  with("clump struct of 16 bytes", [](clump::Clump& c) { c.structBytes = 16; });
  with("own geometry missing", [](clump::Clump& c) { c.geometries.clear(); });
  const std::vector<uint8_t> good = clump::body(sample());
  for (size_t cut : {size_t{0}, size_t{8}, size_t{30}, good.size() / 3, good.size() / 2, good.size() - 13, good.size() - 1})
    cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut))});
  for (const Case& c : cases) {
    SgStream* s = read_stream(c.bytes);
    take_error();
    const uint32_t serial = arena().allocations;
    EXPECT_EQ(qzsg_func_003c0f20(s), nullptr) << c.what;
    // An error is recorded: the read error, or a more specific one reported first.
    EXPECT_NE(static_cast<uint32_t>(take_error().code), 0x80000000u) << c.what;
    expect_nothing_left(c.what);
    EXPECT_EQ(live_blocks_since(serial), 0) << c.what;  // every block the read took is given back
  }
}

}  // namespace
