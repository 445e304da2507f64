// Geometry animation: the record chunk (ring links, 16-bit targets, size), the geometry copy,
// the default animation callback through the registry, the atomic copy into the morph-target
// interpolator, and hostile record chunks.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "platform/runtime/ee_float.h"
#include "sg/sg_geomanim.h"
#include "sg_fx_skin_fixture.h"

namespace {

using namespace sgtest;

// Fixture for the animation extension on geometries and atomics. It attaches the plug-in through
// the base fixture's hook, and its helpers then call the stream functions directly with the offset
// that attaching stored. Without that attach, offset() would have nothing valid to return.
class GeomAnim : public FxSkin {
 protected:
  void attach_more() override { ASSERT_EQ(qzsg_func_0039b380(), 1); }
  static int32_t offset() { return static_cast<int32_t>(qz_guest_read32(kSgGeomAnimGeometryOffsetWord)); }
  static SgStream* read_into(SgpGeometry* g, SgStream* s, int32_t n) { return qzsg_func_0039b080(s, n, g, offset(), 12); }
  // Runs the reader over one chunk body. A null result means the reader refused it; end, when
  // given, receives the stream position reached.
  SgStream* read_chunk(SgpGeometry* g, const std::vector<uint8_t>& body, uint64_t* end = nullptr, size_t extra = 0) {
    return read_body(body, [&](SgStream* s, int32_t n) { return read_into(g, s, n); }, end, extra);
  }
  std::vector<uint8_t> write_chunk(SgpGeometry* g) {
    return write_body([&](SgStream* w) { return qzsg_func_0039af40(w, 0, g, offset(), 12); });
  }
  static SgGeomAnimGeometry& ext(SgpGeometry* g) { return *sg_geomanim_geometry(qz_h2g(g)); }
  // Records are 20 bytes apart in guest memory. The base is fetched on each call and i is not
  // checked against the count, so callers stay below count.
  static SgGeomAnimRecord& rec(SgpGeometry* g, int i) {
    return *qz_guest_ptr<SgGeomAnimRecord>(ext(g).records + 20u * static_cast<uint32_t>(i));
  }
  // Records {flags i, start, end, time, next} as the chunk holds them.
  static std::vector<uint8_t> chunk(const std::vector<std::array<uint32_t, 5>>& records) {
    // Lays out a count word followed by five words a record, so three records make 4 + 3 x 20 = 64
    // bytes. Floats must come in as bit patterns through f().
    ChunkBuilder b;
    b.u32(static_cast<uint32_t>(records.size()));
    for (const auto& r : records) b.u32(r[0]).u32(r[1]).u32(r[2]).u32(r[3]).u32(r[4]);
    return b.build();
  }
  static uint32_t f(float v) { return qzpc_ee_bits(v); }
  // Held as a member so that the float mode lasts for the whole test body, including the
  // conversions in f() and the exact reciprocal comparisons.
  QzpcEeFloatModeScope mode_;
};

TEST_F(GeomAnim, ARingOfThreeRecordsRoundTripsItsNextIndices) {
  SgpGeometry* g = geometry(1.0f);
  EXPECT_EQ(qzsg_func_0039b210(g, offset(), 12), 0);  // no records: no chunk
  // The constructor has already set the default callback, before any chunk is read. The signature
  // string is the one the callback test uses to call it.
  EXPECT_EQ(ext(g).callback, sg_host_fn(DefaultGeomAnimCB, "xix"));
  const auto body = chunk({{7, 0, 1, f(2.0f), 1}, {0, 1, 65538, f(0.5f), 2}, {0, 0xFFFFFFFF, 0, f(4.0f), 0}});
  uint64_t end = 0;
  ASSERT_NE(read_chunk(g, body, &end, 8), nullptr);
  EXPECT_EQ(end, body.size());
  ASSERT_EQ(ext(g).count, 3);
  EXPECT_EQ(rec(g, 0).flags, 7);
  // The stored index 1 has become the address of the second record, and the last record's index 0
  // closes the ring at the first.
  EXPECT_EQ(rec(g, 0).next, ext(g).records + 20);
  EXPECT_EQ(rec(g, 2).next, ext(g).records);
  EXPECT_EQ(rec(g, 1).end, 2);  // 65538: the low half
  EXPECT_EQ(rec(g, 2).start, -1);
  // The chunk holds the time only; the reader derives its reciprocal, 1 / 2.0 = 0.5 here and 1 /
  // 0.5 = 2.0 for the next record.
  EXPECT_EQ(rec(g, 0).recip_time, 0.5f);
  EXPECT_EQ(rec(g, 1).recip_time, 2.0f);
  EXPECT_EQ(qzsg_func_0039b210(g, offset(), 12), 4 + 60);
  // Differs from the input only in the second record: 65538 was cut to 2 on reading. The start of
  // -1 is sign-extended back to 0xFFFFFFFF.
  const auto expected = chunk({{7, 0, 1, f(2.0f), 1}, {0, 1, 2, f(0.5f), 2}, {0, 0xFFFFFFFF, 0, f(4.0f), 0}});
  EXPECT_EQ(write_chunk(g), expected);
  // A copy's records link inside the copy and write the same indices.
  SgpGeometry* c = geometry(1.0f);
  ASSERT_EQ(GeomAnimCopy(c, g, offset(), 12), c);
  EXPECT_EQ(rec(c, 0).next, ext(c).records + 20);
  EXPECT_EQ(write_chunk(c), expected);
  // Destroying the source first proves that the copy owns its records; shared ones would be gone
  // before the last write.
  qzsg_SgpGeometryDestroy(g);
  EXPECT_EQ(write_chunk(c), expected);
  qzsg_SgpGeometryDestroy(c);
  EXPECT_EQ(arena_live_with_hint(kSgGeomAnimHint), 0);
}

TEST_F(GeomAnim, TheDefaultCallbackMovesOnAndReturnsTheOvershoot) {
  SgpGeometry* g = geometry(1.0f);
  ASSERT_NE(read_chunk(g, chunk({{0, 0, 1, f(1.0f), 1}, {0, 1, 0, f(1.0f), 0}})), nullptr);
  SgpAtomic* a = qzsg_func_003c00e0();
  ASSERT_NE(a, nullptr);
  SgGeomAnimAtomic& e = *sg_geomanim_atomic(qz_h2g(a));
  auto call = qz_fn_call_target<float(GuestAddress, float)>(ext(g).callback, qz_fn_sig_parse("xix"));
  struct Case {
    float position, result;
  };
  // With a record time of 1.0, position 1.5 leaves 0.5 over. Position 0.25 gives 0 rather than a
  // negative remainder, and landing exactly on the end also gives 0.
  for (const Case c : {Case{0.25f, 0.0f}, Case{1.5f, 0.5f}, Case{1.0f, 0.0f}}) {
    // Reset for each case, because the callback moves current. From the second record the ring
    // would lead back to the first and the check below would fail.
    e.current = ext(g).records;
    EXPECT_EQ(call(qz_h2g(a), c.position), c.result) << c.position;
    EXPECT_EQ(e.current, ext(g).records + 20) << c.position;  // always advances
  }
  qzsg_func_003c02e0(a);
  qzsg_SgpGeometryDestroy(g);
}

TEST_F(GeomAnim, AnAtomicCopyCarriesItsRecordIntoTheInterpolator) {
  SgpGeometry* g = geometry(1.0f);
  ASSERT_NE(read_chunk(g, chunk({{0, 3, 4, f(0.25f), 0}})), nullptr);
  SgpAtomic* src = qzsg_func_003c00e0();
  SgpAtomic* dst = qzsg_func_003c00e0();
  ASSERT_TRUE(src && dst);
  qzsg_func_003c0210(src, g, 0);
  const int32_t off = static_cast<int32_t>(qz_guest_read32(kSgGeomAnimAtomicOffsetWord));
  *sg_geomanim_atomic(qz_h2g(src)) = SgGeomAnimAtomic{ext(g).records, 0.75f, qz_h2g(g)};
  // Cleared so that the value 3 checked below can only come from the copy.
  dst->interpolator.flags = 0;
  ASSERT_EQ(GeomAnimAtomicCopy(dst, src, off, 12), dst);
  EXPECT_EQ(sg_geomanim_atomic(qz_h2g(dst))->current, ext(g).records);
  EXPECT_EQ(dst->interpolator.startMorphTarget, 3);
  EXPECT_EQ(dst->interpolator.endMorphTarget, 4);
  EXPECT_EQ(dst->interpolator.time, 0.25f);
  // Derived from the record's time, 1 / 0.25, while position comes from the source atomic's
  // extension.
  EXPECT_EQ(dst->interpolator.recipTime, 4.0f);
  EXPECT_EQ(dst->interpolator.position, 0.75f);
  EXPECT_EQ(dst->interpolator.flags, 3);
  // Each change marks the atomic's frame dirty, unless the interpolator's flag 4 holds it back.
  for (const int32_t hold : {0, 4}) {
    SgFrame* f = frame();
    qzsg_SgpAtomicSetFrame(dst, f);
    // Attaching the atomic may itself dirty the frame. Syncing first leaves the copy as the only
    // possible cause of a dirty frame below.
    qzsg__sgFrameSyncDirty();
    dst->interpolator.flags = hold;
    ASSERT_EQ(GeomAnimAtomicCopy(dst, src, off, 12), dst);
    EXPECT_EQ(qzsg_SgFrameDirty(f) != 0, hold == 0) << hold;
    // The copy adds its bits and keeps the hold flag: 0 becomes 3 and 4 becomes 7.
    EXPECT_EQ(dst->interpolator.flags, hold | 3) << hold;
    // Detached before the frame is destroyed, so that dst never points at a dead frame in the next
    // round.
    qzsg_SgpAtomicSetFrame(dst, nullptr);
    qzsg_SgFrameDestroy(f);
  }
  // An extension naming another geometry is not carried.
  SgpGeometry* other = geometry(1.0f);
  sg_geomanim_atomic(qz_h2g(src))->geometry = qz_h2g(other);
  // The copy still succeeds, but dst's extension is cleared. It held g's record from the earlier
  // copies, so the zeros below were really written.
  ASSERT_EQ(GeomAnimAtomicCopy(dst, src, off, 12), dst);
  EXPECT_EQ(sg_geomanim_atomic(qz_h2g(dst))->current, 0u);
  EXPECT_EQ(sg_geomanim_atomic(qz_h2g(dst))->geometry, 0u);
  qzsg_func_003c02e0(src);
  qzsg_func_003c02e0(dst);
  qzsg_SgpGeometryDestroy(g);
  qzsg_SgpGeometryDestroy(other);
}

TEST_F(GeomAnim, HostileRecordChunksFailCleanly) {
  struct Case {
    const char* what;
    std::vector<uint8_t> body;
  };
  auto truncated = chunk({{0, 0, 1, f(1.0f), 1}, {0, 1, 0, f(1.0f), 0}});
  // Cuts 44 bytes to 41: the count still says two records, but the last word of the second is
  // incomplete.
  truncated.resize(truncated.size() - 3);
  // Valid next indices run from 0 to count - 1, so 2 fails in a ring of two. The two-byte body
  // cannot even supply the count word.
  const Case cases[] = {
      {"next past the ring", chunk({{0, 0, 1, f(1.0f), 1}, {0, 1, 0, f(1.0f), 2}})},
      {"negative next", chunk({{0, 0, 1, f(1.0f), 0xFFFFFFFF}})},
      {"count past the sub-chunk", ChunkBuilder().u32(0x7FFFFFFF).u32(0).build()},
      {"short record", truncated},
      {"short count", std::vector<uint8_t>{1, 0}},
  };
  for (const Case& c : cases) {
    SgpGeometry* g = geometry(1.0f);
    uint64_t end = 0;
    EXPECT_EQ(read_chunk(g, c.body, &end, 32), nullptr) << c.what;
    // Even a failing reader must not consume bytes beyond its own chunk.
    EXPECT_LE(end, c.body.size()) << c.what;
    qzsg_SgpGeometryDestroy(g);
    // Checked after the geometry is gone, so records are found whether the failed read left them
    // loose or attached.
    EXPECT_EQ(arena_live_with_hint(kSgGeomAnimHint), 0) << c.what;
    EXPECT_TRUE(arena_intact()) << c.what;
    take_error();
  }
}

TEST_F(GeomAnim, AttachStoresBothOffsets) {
  EXPECT_GE(qzsg_SgEngineGetPluginOffset(kSgGeomAnimPluginId), 0);
  // The helpers and the extension accessors depend on these guest words, so they must match what
  // the registries report.
  EXPECT_EQ(qz_guest_read32(kSgGeomAnimAtomicOffsetWord),
            static_cast<uint32_t>(qzsg_SgpAtomicGetPluginOffset(kSgGeomAnimPluginId)));
  EXPECT_EQ(qz_guest_read32(kSgGeomAnimGeometryOffsetWord),
            static_cast<uint32_t>(qzsg_SgpGeometryGetPluginOffset(kSgGeomAnimPluginId)));
}

}  // namespace
