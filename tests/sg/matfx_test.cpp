// Material effects: kinds and their slots, the console register words, the setters with their
// counted texture references, the bumped texture, the material chunk (read, written, sized), the
// material copy, and the atomic and sector flags with their pipelines.
#include <gtest/gtest.h>

#include <cstring>

#include "sg_fx_skin_fixture.h"

namespace {

using namespace sgtest;

class MatFX : public FxSkin {
 protected:
  static SgStream* read_fx(SgStream* s, int32_t length, GuestAddress m) {
    return qzsg_func_00398d20(s, length, qz_g2h(m), 0, 0);
  }
  SgStream* read_chunk(GuestAddress m, const std::vector<uint8_t>& body, uint64_t* end = nullptr, size_t extra = 0) {
    return read_body(body, [&](SgStream* s, int32_t n) { return read_fx(s, n, m); }, end, extra);
  }
  std::vector<uint8_t> write_chunk(GuestAddress m) {
    return write_body([&](SgStream* w) { return qzsg_func_00398970(w, 0, qz_g2h(m), 0, 0); });
  }
  static int32_t size_of(GuestAddress m) { return qzsg_func_003990a0(qz_g2h(m), 0, 0); }
  static void destroy(GuestAddress m) { qzsg_SgpMaterialDestroy(qz_guest_ptr<SgpMaterial>(m)); }
  static void set_texture(GuestAddress m, GuestAddress t) {
    qzsg_SgpMaterialSetTexture(qz_guest_ptr<SgpMaterial>(m), qz_g2h(t));
  }
};

TEST_F(MatFX, AttachStoresTheThreeOffsetsWhereDrawingReadsThem) {
  EXPECT_EQ(qz_guest_read32(kSgMatFXMaterialOffsetWord), static_cast<uint32_t>(qzsg_SgpMaterialGetPluginOffset(0x120)));
  EXPECT_EQ(qz_guest_read32(kSgMatFXAtomicOffsetWord), static_cast<uint32_t>(qzsg_SgpAtomicGetPluginOffset(0x120)));
  EXPECT_GE(qzsg_SgEngineGetPluginOffset(0x120), 0);
  // GL drawing's reading of the record: kind in word 32, slot kind in word 8 of each 16-word slot.
  static_assert(offsetof(SgpMatFX, kind) == 32 * 4 && offsetof(SgpMatFX, slot[1]) == 16 * 4);
  const GuestAddress m = material();
  ASSERT_NE(func_00468ea0(m, kSgMatFXUvTransformDual), 0u);
  const uint32_t* w = static_cast<const uint32_t*>(qz_g2h(sg_matfx_record(m)));
  EXPECT_EQ(w[32], 6u);
  EXPECT_EQ(w[8], 5u);
  EXPECT_EQ(w[16 + 8], 4u);
  destroy(m);
}

TEST_F(MatFX, AMaterialWithoutEffectsHasNoRecordNoSizeAndNoChunk) {
  const GuestAddress m = material();
  EXPECT_EQ(SgpMatFXMaterialGetEffects(m), 0);
  EXPECT_EQ(size_of(m), 0);
  EXPECT_TRUE(write_chunk(m).empty());
  SgpMaterial* copy = qzsg_SgpMaterialClone(qz_guest_ptr<SgpMaterial>(m));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(sg_matfx_record(qz_h2g(copy)), 0u);
  EXPECT_EQ(used_records(), 0);
  qzsg_SgpMaterialDestroy(copy);
  destroy(m);
}

TEST_F(MatFX, AMaterialChunkCarriesItsEffectsThroughTheExtension) {
  const GuestAddress env = texture("env");
  ChunkBuilder fxBody;
  fxBody.u32(2).u32(2).f32(0.5f).u32(1).u32(1);
  texture_chunk(fxBody, "env");
  fxBody.u32(0).u32(0xEEEEEEEE);  // four bytes the chunk holds past what the read uses
  ChunkBuilder b;
  b.begin(7).begin(1).u32(0).u32(0xFFFFFFFF).u32(0).u32(0).f32(1).f32(1).f32(1).end();
  b.begin(3).chunk(0x120, fxBody.build()).chunk(0x999, std::vector<uint8_t>{1, 2, 3, 4}).end().end();
  SgStream* s = read_stream(b.build());
  uint32_t length = 0, version = 0;
  ASSERT_TRUE(qzsg_SgStreamFindChunk(s, kSgChunkMaterial, &length, &version));
  SgpMaterial* m = qzsg_SgpMaterialStreamRead(s);
  qzsg_SgStreamClose(s, nullptr);
  ASSERT_NE(m, nullptr);
  const GuestAddress ma = qz_h2g(m);
  EXPECT_EQ(SgpMatFXMaterialGetEffects(ma), 2);
  EXPECT_EQ(qzsg_func_0039a340(ma), env);
  EXPECT_EQ(qzsg_func_0039a400(ma), 1);
  EXPECT_EQ(fx(ma).slot[0].w[10], 0x58u);
  EXPECT_EQ(refs(env), 2);
  // The material writer carries the effect chunk again, sized as the size callback says.
  SgStream* w = writer();
  ASSERT_NE(qzsg_func_003c4820(m, w), nullptr);
  const std::vector<uint8_t> out = bytes_of(w);
  EXPECT_EQ(out.size(), qzsg_func_003c47c0(m) + 12);
  destroy(ma);
  EXPECT_EQ(refs(env), 1);
  qzsg_SgTextureDestroy(qz_g2h(env));
}

TEST_F(MatFX, RegisterWordsFollowTheKind) {
  struct Case {
    int32_t kind;
    int slot;
    uint32_t selector, fix, reg12;
  };
  const Case cases[] = {{1, 0, 0x48, 0x80, 0}, {2, 0, 0x68, 0x80, 0}, {3, 0, 0x48, 0x80, 0},
                        {3, 1, 0x58, 0, 0},    {4, 0, 0x40 + 20, 0x80, 0x01000000}, {6, 1, 0x40 + 20, 0x80, 0x01000000}};
  for (const Case& c : cases) {
    const GuestAddress m = material();
    ASSERT_EQ(func_00468ea0(m, c.kind), m);
    const SgpMatFXSlot& s = fx(m).slot[c.slot];
    EXPECT_EQ(s.w[10], c.selector) << c.kind << "/" << c.slot;
    EXPECT_EQ(s.w[11], c.fix) << c.kind << "/" << c.slot;
    EXPECT_EQ(s.w[12], c.reg12) << c.kind << "/" << c.slot;
    destroy(m);
  }
  // Kind 3: the environment register becomes 0x68, 0x80 once its flag (0) is set.
  const GuestAddress m = material();
  func_00468ea0(m, 3);
  ASSERT_EQ(qzsg_func_0039a260(m, 0), m);
  EXPECT_EQ(fx(m).slot[1].w[10], 0x68u);
  EXPECT_EQ(fx(m).slot[1].w[11], 0x80u);
  ASSERT_EQ(qzsg_func_0039a260(m, 1), m);
  EXPECT_EQ(fx(m).slot[1].w[10], 0x58u);
  EXPECT_EQ(fx(m).slot[1].w[11], 0u);
  destroy(m);
}

TEST_F(MatFX, KindsOutsideTheTableAreRefused) {
  const GuestAddress m = material();
  for (int32_t k : {-1, 7, 0x7FFFFFFF}) EXPECT_EQ(func_00468ea0(m, k), 0u) << k;
  EXPECT_EQ(func_00468ea0(m, 2), m);
  EXPECT_EQ(func_00468ea0(m, 9), 0u);
  EXPECT_EQ(SgpMatFXMaterialGetEffects(m), 2);  // the refused kind changed nothing
  destroy(m);
  const GuestAddress n = material();
  EXPECT_EQ(read_chunk(n, ChunkBuilder().u32(7).u32(0).u32(0).build()), nullptr);
  destroy(n);
}

TEST_F(MatFX, DualBlendFunctionsSelectClassesOfTheGameTable) {
  struct Case {
    int32_t src, dst;
    uint32_t index;
  };
  // 5/6 give classes 2 and 18; 3, 4 and anything above 7 give the unsupported classes 5 and 30.
  const Case cases[] = {{5, 6, 20}, {1, 1, 0}, {7, 7, 4 + 24}, {3, 4, 5 + 30}, {8, 2, 5 + 6}, {2, 0, 1 + 30}};
  const GuestAddress m = material();
  func_00468ea0(m, 4);
  for (const Case& c : cases) {
    ASSERT_EQ(qzsg_func_0039a590(m, c.src, c.dst), m);
    EXPECT_EQ(fx(m).slot[0].w[10], 0x40 + c.index) << c.src << "," << c.dst;
    EXPECT_EQ(fx(m).slot[0].w[11], 0x80u);
    int32_t s = 0, d = 0;
    qzsg_func_0039a690(m, &s, &d);
    EXPECT_EQ(s, c.src);
    EXPECT_EQ(d, c.dst);
  }
  // Setting the kind again keeps the texture but returns the blend functions to 5 and 6.
  const GuestAddress t = texture("dual");
  ASSERT_EQ(qzsg_func_0039a4c0(m, t), m);
  qzsg_func_0039a590(m, 2, 2);
  func_00468ea0(m, 4);
  int32_t s = 0, d = 0;
  qzsg_func_0039a690(m, &s, &d);
  EXPECT_EQ(s, 5);
  EXPECT_EQ(d, 6);
  EXPECT_EQ(qzsg_func_0039a630(m), t);
  EXPECT_EQ(refs(t), 2);
  destroy(m);
  EXPECT_EQ(refs(t), 1);
  qzsg_SgTextureDestroy(qz_g2h(t));
}

TEST_F(MatFX, TextureSettersCountReferences) {
  const GuestAddress m = material();
  func_00468ea0(m, 2);
  const GuestAddress a = texture("envA"), b = texture("envB");
  EXPECT_EQ(qzsg_func_0039a150(m, 0), 0u);  // no texture: refused
  ASSERT_EQ(qzsg_func_0039a150(m, a), m);
  EXPECT_EQ(refs(a), 2);
  ASSERT_EQ(qzsg_func_0039a150(m, a), m);  // the texture already held
  EXPECT_EQ(refs(a), 2);
  ASSERT_EQ(qzsg_func_0039a150(m, b), m);
  EXPECT_EQ(refs(a), 1);
  EXPECT_EQ(refs(b), 2);
  EXPECT_EQ(qzsg_func_0039a340(m), b);
  EXPECT_EQ(qzsg_func_0039a4c0(m, a), 0u);  // no dual slot on an environment map
  // A different kind destroys the slot textures and clears every word.
  ASSERT_EQ(func_00468ea0(m, 4), m);
  EXPECT_EQ(refs(b), 1);
  EXPECT_EQ(fx(m).slot[0].w[0], 0u);
  EXPECT_EQ(qzsg_func_0039a4c0(m, 0), 0u);
  ASSERT_EQ(qzsg_func_0039a4c0(m, a), m);
  EXPECT_EQ(refs(a), 2);
  ASSERT_EQ(func_00468ea0(m, 0), m);
  EXPECT_EQ(refs(a), 1);
  destroy(m);
  qzsg_SgTextureDestroy(qz_g2h(a));
  qzsg_SgTextureDestroy(qz_g2h(b));
}

TEST_F(MatFX, BumpCoefficientIsStoredNegatedAndStreamsPositive) {
  const GuestAddress m = material();
  func_00468ea0(m, 1);
  ASSERT_EQ(qzsg_func_0039a030(m, 0.5f), m);
  EXPECT_EQ(fx(m).slot[0].w[3], 0xBF000000u);
  EXPECT_EQ(qzsg_func_0039a0f0(m), 0.5f);
  const std::vector<uint8_t> body = write_chunk(m);
  ASSERT_EQ(static_cast<int32_t>(body.size()), size_of(m));
  const std::vector<uint8_t> want = ChunkBuilder().u32(1).u32(1).f32(0.5f).u32(0).u32(0).u32(0).build();
  EXPECT_EQ(body, want);
  const GuestAddress n = material();
  ASSERT_NE(read_chunk(n, body), nullptr);
  EXPECT_EQ(fx(n).slot[0].w[3], 0xBF000000u);
  EXPECT_EQ(qzsg_func_0039a0f0(n), 0.5f);
  destroy(m);
  destroy(n);
}

TEST_F(MatFX, ABumpTextureAloneBuildsTheBumpedTextureWithInterleavedNames) {
  struct Case {
    const char* base;  // the material's texture, or none
    const char* bump;
    const char* bumped;
  };
  const Case cases[] = {{"ab", "xyz", "axbyz"}, {nullptr, "ab", "aabb"}};
  for (const Case& c : cases) {
    const GuestAddress m = material();
    const GuestAddress base = c.base ? texture(c.base, 8, 8) : 0;
    if (base) set_texture(m, base);
    const GuestAddress bump = texture(c.bump, 4, 4);
    ChunkBuilder b;
    b.u32(1).u32(1).f32(2.0f).u32(0).u32(1);
    texture_chunk(b, c.bump);
    b.u32(0);
    ASSERT_NE(read_chunk(m, b.build()), nullptr) << c.bumped;
    const SgpMatFXSlot& s = fx(m).slot[0];
    ASSERT_NE(s.w[1], 0u);
    EXPECT_STREQ(qz_guest_ptr<SgTexture>(s.w[1])->name, c.bumped);
    EXPECT_EQ(s.w[2], bump);
    EXPECT_EQ(refs(bump), 2);  // the caller's and the slot's; the read's own was dropped
    EXPECT_EQ(refs(s.w[1]), 1);
    EXPECT_EQ(s.w[3], 0xC0000000u);
    EXPECT_EQ(s.w[4], 0x3E000000u | (base ? 0u : 0x800000u));  // 1/8 or 1/4
    const GuestAddress bumped = s.w[1];
    (void)bumped;
    destroy(m);
    EXPECT_EQ(refs(bump), 1);
    qzsg_SgTextureDestroy(qz_g2h(bump));
    if (base) {
      EXPECT_EQ(refs(base), 1);
      qzsg_SgTextureDestroy(qz_g2h(base));
    }
  }
}

TEST_F(MatFX, BumpBuildCountsAMissingRasterAsWidthZero) {
  const GuestAddress m = material();
  set_texture(m, texture("noraster", 0, 0));
  func_00468ea0(m, 1);
  const GuestAddress bump = texture("bump");
  ASSERT_EQ(qzsg_func_00399db0(m, bump), m);
  EXPECT_EQ(fx(m).slot[0].w[1], 0u);  // no bumped texture
  EXPECT_EQ(fx(m).slot[0].w[2], bump);
  EXPECT_EQ(refs(bump), 2);
  EXPECT_EQ(qzsg_func_00399db0(m, 0), m);
  EXPECT_EQ(refs(bump), 1);
  EXPECT_EQ(qzsg_func_00399db0(material(), bump), 0u);  // no bump slot
  destroy(m);
  qzsg_SgTextureDestroy(qz_g2h(bump));
}

TEST_F(MatFX, BumpBuildReleasesItsImagesWhenAnAllocationFails) {
  const GuestAddress m = material();
  set_texture(m, texture("base", 8, 8));
  func_00468ea0(m, 1);
  const GuestAddress bump = texture("bump", 4, 4);
  // Every allocation after the first few fails in turn: each failure leaves no image behind.
  for (int64_t after = 0; after < 12; ++after) {
    arena().fail_after = after;
    const GuestAddress r = qzsg_func_00399db0(m, bump);
    arena().fail_after = -1;
    EXPECT_EQ(arena_live_with_hint(kSgImageHint), 0) << after;
    if (r) break;
  }
  destroy(m);
  qzsg_SgTextureDestroy(qz_g2h(bump));
}

TEST_F(MatFX, KindThreeReadsTheBumpSlotFirst) {
  const GuestAddress env = texture("env");
  ChunkBuilder b;
  b.u32(3).u32(1).f32(1.0f).u32(0).u32(0);  // bump slot: no textures
  b.u32(2).f32(0.75f).u32(0).u32(1);        // environment slot: flag 0, a texture
  texture_chunk(b, "env");
  const GuestAddress m = material();
  ASSERT_NE(read_chunk(m, b.build()), nullptr);
  EXPECT_EQ(fx(m).slot[0].w[8], 1u);
  EXPECT_EQ(fx(m).slot[1].w[8], 2u);
  EXPECT_EQ(fx(m).slot[1].w[1], env);
  EXPECT_EQ(qzsg_func_0039a460(m), 0.75f);
  EXPECT_EQ(fx(m).slot[1].w[10], 0x68u);
  EXPECT_EQ(fx(m).slot[1].w[11], 0x80u);
  EXPECT_EQ(refs(env), 2);
  // Written back, it reads the same and has the size it says.
  const std::vector<uint8_t> body = write_chunk(m);
  EXPECT_EQ(static_cast<int32_t>(body.size()), size_of(m));
  const GuestAddress n = material();
  ASSERT_NE(read_chunk(n, body), nullptr);
  EXPECT_EQ(fx(n).slot[1].w[1], env);
  EXPECT_EQ(refs(env), 3);
  destroy(m);
  destroy(n);
  EXPECT_EQ(refs(env), 1);
  qzsg_SgTextureDestroy(qz_g2h(env));
}

TEST_F(MatFX, UvTransformReadsNoValuesAndStartsWithNullMatrices) {
  const GuestAddress m = material();
  ASSERT_NE(read_chunk(m, ChunkBuilder().u32(5).u32(5).u32(0).build()), nullptr);
  GuestAddress base = 1, dual = 1;
  ASSERT_EQ(qzsg_func_0039a760(m, &base, &dual), m);
  EXPECT_EQ(base, 0u);
  EXPECT_EQ(dual, 0u);
  const GuestAddress mb = block(64), md = block(64);
  ASSERT_EQ(qzsg_func_0039a700(m, mb, md), m);
  qzsg_func_0039a760(m, nullptr, &dual);  // only the outputs given
  EXPECT_EQ(dual, md);
  EXPECT_EQ(fx(m).slot[0].w[0], mb);
  destroy(m);
}

TEST_F(MatFX, MismatchedSlotKindsAreReadAndDropped) {
  // An environment map's chunk whose slot 0 carries bump data with two textures: both are read
  // and released, the environment slot keeps nothing of them, and the stream stays in step.
  const GuestAddress a = texture("a"), bt = texture("b"), env = texture("env");
  const GuestAddress m = material();
  func_00468ea0(m, 2);
  qzsg_func_0039a150(m, env);
  ChunkBuilder b;
  b.u32(2).u32(1).f32(1.0f).u32(1);
  texture_chunk(b, "a");
  b.u32(1);
  texture_chunk(b, "b");
  b.u32(0);
  uint64_t end = 0;
  const std::vector<uint8_t> body = b.build();
  ASSERT_NE(read_chunk(m, body, &end, 8), nullptr);
  EXPECT_EQ(end, body.size());
  EXPECT_EQ(refs(a), 1);
  EXPECT_EQ(refs(bt), 1);
  EXPECT_EQ(fx(m).slot[0].w[1], env);
  EXPECT_EQ(refs(env), 2);
  destroy(m);
  for (GuestAddress t : {a, bt, env}) qzsg_SgTextureDestroy(qz_g2h(t));
}

TEST_F(MatFX, AMissingNamedTextureIsNoErrorButAnotherFailureIs) {
  ChunkBuilder ok;
  ok.u32(4).u32(4).u32(5).u32(6).u32(1);
  texture_chunk(ok, "missing");
  ok.u32(0);
  const GuestAddress m = material();
  ASSERT_NE(read_chunk(m, ok.build()), nullptr);
  EXPECT_EQ(SgpMatFXMaterialGetEffects(m), 4);
  EXPECT_EQ(qzsg_func_0039a630(m), 0u);
  ChunkBuilder bad;
  bad.u32(4).u32(4).u32(5).u32(6).u32(1);
  texture_chunk(bad, "broken");
  bad.u32(0);
  const GuestAddress n = material();
  EXPECT_EQ(read_chunk(n, bad.build()), nullptr);
  EXPECT_EQ(take_error().code, kSgErrNoMemory);  // the texture read's own error stands
  destroy(m);
  destroy(n);
}

TEST_F(MatFX, CopyTakesReferencesAndSharesMatrices) {
  const GuestAddress dual = texture("dual");
  const GuestAddress m = material();
  func_00468ea0(m, 6);
  qzsg_func_0039a4c0(m, dual);
  qzsg_func_0039a590(m, 2, 9);
  const GuestAddress mb = block(64);
  qzsg_func_0039a700(m, mb, 0);
  SgpMaterial* c = qzsg_SgpMaterialClone(qz_guest_ptr<SgpMaterial>(m));
  ASSERT_NE(c, nullptr);
  const GuestAddress cm = qz_h2g(c);
  EXPECT_EQ(SgpMatFXMaterialGetEffects(cm), 6);
  EXPECT_EQ(qzsg_func_0039a630(cm), dual);
  EXPECT_EQ(refs(dual), 3);
  EXPECT_EQ(fx(cm).slot[0].w[0], mb);
  EXPECT_EQ(fx(cm).slot[1].w[2], 9u);
  destroy(cm);
  destroy(m);
  EXPECT_EQ(refs(dual), 1);
  EXPECT_EQ(used_records(), 0);
  qzsg_SgTextureDestroy(qz_g2h(dual));
}

TEST_F(MatFX, TheGameEntriesEnableAnAtomicAndSetUvMatricesAtTheirGuestAddresses) {
  const auto enable = qz_fn_call_target<GuestAddress(GuestAddress)>(0x468DC0, qz_fn_sig_parse("ii"));
  const auto set_uv = qz_fn_call_target<GuestAddress(GuestAddress, GuestAddress, GuestAddress)>(0x4699B0, qz_fn_sig_parse("iiii"));
  SgpAtomic* a = qzsg_func_003c00e0();
  SgpGeometry* g = geometry(1.0f);
  qzsg_func_003c0210(a, g, 0);
  const GuestAddress at = qz_h2g(a);
  ASSERT_EQ(enable(at), at);
  EXPECT_EQ(pipe_id(a->pipeline), 0x1100Du);
  EXPECT_EQ(sg_matfx_atomic_flag(at), 1u);
  qzsg_func_003c02e0(a);
  qzsg_SgpGeometryDestroy(g);
  const GuestAddress m = material();
  ASSERT_NE(read_chunk(m, ChunkBuilder().u32(5).u32(5).u32(0).build()), nullptr);
  const GuestAddress mb = block(64), md = block(64);
  ASSERT_EQ(set_uv(m, mb, md), m);
  GuestAddress base = 0, dual = 0;
  qzsg_func_0039a760(m, &base, &dual);
  EXPECT_EQ(base, mb);
  EXPECT_EQ(dual, md);
  EXPECT_EQ(set_uv(m, 0, 0), m);  // cleared, as a model's UV animation start does
  qzsg_func_0039a760(m, &base, &dual);
  EXPECT_EQ(base, 0u);
  EXPECT_EQ(dual, 0u);
  destroy(m);
}

TEST_F(MatFX, AtomicsAndSectorsTakeTheEffectPipelinesOnce) {
  struct Case {
    uint32_t flags;
    uint32_t id;
  };
  for (const Case& c : {Case{0, 0x1100D}, Case{kSgGeometryTextured2, 0x1100E}}) {
    SgpAtomic* a = qzsg_func_003c00e0();
    SgpGeometry* g = geometry(1.0f);
    g->flags |= c.flags;
    qzsg_func_003c0210(a, g, 0);
    const GuestAddress at = qz_h2g(a);
    EXPECT_EQ(sg_matfx_atomic_flag(at), 0u);
    ASSERT_EQ(qzsg_func_00399b10(at), at);
    EXPECT_EQ(pipe_id(a->pipeline), c.id);
    EXPECT_EQ(sg_matfx_atomic_flag(at), 1u);
    a->pipeline = 0;
    qzsg_func_00399b10(at);  // enabled already: no second set-up
    EXPECT_EQ(a->pipeline, 0u);
    EXPECT_EQ(MatFXFlagStreamGetSize(a, static_cast<int32_t>(qz_guest_read32(kSgMatFXAtomicOffsetWord)), 4), 4);
    qzsg_func_003c02e0(a);
    qzsg_SgpGeometryDestroy(g);
  }
  // A sector outside every world looks up the flagless world's pipeline.
  const uint32_t off = qz_guest_read32(kSgMatFXSectorOffsetWord);
  const GuestAddress sector = block(off + 4);
  std::memset(qz_g2h(sector), 0, off + 4);
  const std::vector<uint8_t> body = ChunkBuilder().u32(1).build();
  ASSERT_NE(read_body(body, [&](SgStream* s, int32_t n) { return MatFXSectorStreamRead(s, n, qz_g2h(sector), 0, 0); }),
            nullptr);
  EXPECT_EQ(pipe_id(qz_guest_ptr<SgpWorldSector>(sector)->pipeline), 0x1100Fu);
  EXPECT_EQ(sg_matfx_sector_flag(sector), 1u);
}

// Hostile input: every cut of a chunk with two texture chunks fails or reads, never writes outside
// its blocks, never leaks, and a read that succeeds leaves the stream at the chunk's end. (The
// textures are ones the chunks cannot find: the engine's texture chunk reader keeps the reference
// of a found texture whose own extension is cut short, which is outside this plug-in.)
TEST_F(MatFX, HostileChunksFailCleanly) {
  const GuestAddress env = texture("env"), bump = texture("bmp");
  ChunkBuilder b;
  b.u32(3).u32(1).f32(1.0f).u32(0).u32(1);
  texture_chunk(b, "missing");
  b.u32(2).f32(0.5f).u32(1).u32(1);
  texture_chunk(b, "missing");
  const std::vector<uint8_t> whole = b.build();
  const int live = engine_blocks();
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    std::vector<uint8_t> body(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(cut));
    const GuestAddress m = material();
    uint64_t end = 0;
    SgStream* r = read_chunk(m, body, &end, 16);
    if (cut == whole.size()) {
      EXPECT_NE(r, nullptr);
      EXPECT_EQ(end, whole.size());
    } else {
      EXPECT_EQ(r, nullptr) << cut;
    }
    destroy(m);
    take_error();
    EXPECT_EQ(refs(env), 1) << cut;
    EXPECT_EQ(refs(bump), 1) << cut;
    EXPECT_EQ(used_records(), 0) << cut;
  }
  EXPECT_TRUE(arena_intact());
  EXPECT_LE(engine_blocks(), live);  // free lists may give back their blocks; nothing grows
  // A chunk that claims less than it holds is caught reading past its end.
  const GuestAddress m = material();
  SgStream* s = read_stream(whole);
  EXPECT_EQ(read_fx(s, 8, m), nullptr);
  qzsg_SgStreamClose(s, nullptr);
  destroy(m);
  qzsg_SgTextureDestroy(qz_g2h(env));
  qzsg_SgTextureDestroy(qz_g2h(bump));
}

}  // namespace
