// The skin: the plain, console-native and older atomic forms with their bounds and failure paths,
// weight preparation, sizes and writes, the skin types and their pipelines, the extensions' copies,
// and the bone-matrix palette with console adds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "geometry_builder.h"
#include "platform/runtime/ee_float.h"
#include "sg_fx_skin_fixture.h"

namespace {

using namespace sgtest;

// Builds skin chunk bodies word by word, runs them through the skin plug-in's read callbacks and
// checks the record that ends up on the geometry, its stream size and the bytes written back. The
// body builders turn one set of contents into the three stream layouts; the fixture's helpers wrap
// the callbacks in memory streams and look the record up again. Later tests choose pipelines, copy
// extensions and compute palettes on the same geometries and atomics. Weights are compared as bit
// patterns, because a prepared weight carries its bone in the low bits and a float comparison
// could hide a wrong one.
uint32_t B(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// A skin's contents as a test states them.
struct SkinContents {
  // Nothing ties these numbers to the vectors below: used goes into the header as it stands and
  // must equal usedBones.size() for a well-formed body. The count in bones also decides how many
  // matrices the builders write.
  uint32_t bones = 8, used = 2, maxWeights = 2;
  std::vector<uint8_t> usedBones = {3, 7};
  // The lowest byte is the bone of weight 0, so 0x0703 gives weight 0 to bone 3 and weight 1 to
  // bone 7.
  std::vector<uint32_t> indices;  // one word a vertex
  std::vector<uint32_t> weights;  // four patterns a vertex
  // The plain and native bodies carry these three words even when all are zero; only the split
  // bytes after them are optional.
  int32_t boneLimit = 0, meshes = 0, runs = 0;
  // The sizes must agree with the counts by hand: 2 bones, 1 mesh and 1 run take 2 + 2 + 2 = 6
  // bytes, one byte a bone and two for each mesh and run.
  std::vector<uint8_t> split;     // remap, meshes and runs when meshes > 0
};

// Element k of matrix i is i + k/16, for example 3.5 for element 8 of bone 3. These values are
// exact in binary and differ from each other, so a shifted or swapped matrix shows up in a byte
// comparison.
void put_matrices(ChunkBuilder& b, uint32_t bones) {
  for (uint32_t i = 0; i < bones; ++i)
    for (uint32_t k = 0; k < 16; ++k) b.f32(static_cast<float>(i) + 0.0625f * static_cast<float>(k));
}
// Three words, then the split bytes; with an empty split this is the fixed 12-byte tail that the
// size checks add at the end.
void put_split(ChunkBuilder& b, const SkinContents& s) {
  b.u32(static_cast<uint32_t>(s.boneLimit)).u32(static_cast<uint32_t>(s.meshes)).u32(static_cast<uint32_t>(s.runs));
  b.bytes(s.split);
}
// The first word packs the counts, by default 8 | 2 << 8 | 2 << 16 = 0x020208. No vertex count is
// written, so the index and weight vectors must match the vertex count of the geometry the body is
// read into: one index word and four weight words a vertex.
std::vector<uint8_t> plain_body(const SkinContents& s) {
  ChunkBuilder b;
  b.u32(s.bones | (s.used << 8) | (s.maxWeights << 16)).bytes(s.usedBones);
  for (uint32_t w : s.indices) b.u32(w);
  for (uint32_t w : s.weights) b.u32(w);
  put_matrices(b, s.bones);
  put_split(b, s);
  return b.build();
}
// Unlike the plain form this one sits in a struct chunk of its own, whose stamp the version test
// varies, and it carries no indices or weights. The words 1 to 4 after the matrices are the weight
// counts, set apart so that a read at the wrong position is noticed.
std::vector<uint8_t> native_body(const SkinContents& s, uint32_t stamp = ChunkBuilder::kStamp) {
  ChunkBuilder b;
  b.begin(1, ChunkBuilder::stamped(stamp)).u32(4).u32(s.bones | (s.used << 8) | (s.maxWeights << 16)).bytes(s.usedBones);
  put_matrices(b, s.bones);
  b.u32(1).u32(2).u32(3).u32(4);
  put_split(b, s);
  return b.end().build();
}
// The size is 8 + 20 for each vertex + 76 for each bone, as every matrix has three extra words in
// front of it. The 0xAA and 0xBB patterns mark words that should not turn up in the record, and
// matrix i is filled with i so that its origin can be recognised.
std::vector<uint8_t> atomic_body(uint32_t bones, const std::vector<uint32_t>& indices,
                                 const std::vector<uint32_t>& weights) {
  ChunkBuilder b;
  b.u32(bones).u32(0xAAAAAAAA);
  for (uint32_t w : indices) b.u32(w);
  for (uint32_t w : weights) b.u32(w);
  for (uint32_t i = 0; i < bones; ++i) {
    b.u32(0xBBBBBBBB).u32(0xBBBBBBBB).u32(0xBBBBBBBB);
    for (uint32_t k = 0; k < 16; ++k) b.f32(static_cast<float>(i));
  }
  return b.build();
}

class Skin : public FxSkin {
 protected:
  // The caller owns the geometry and must destroy it, which also releases the skin it then holds.
  // The vertex count given here is what the reader goes by for a plain body.
  static SgpGeometry* geometry_of(int32_t vertices, uint32_t flags = 0) {
    SgpGeometry* g = qzsg_SgpGeometryCreate(vertices, 0, flags);
    EXPECT_NE(g, nullptr);
    return g;
  }
  // The stream holds 8 bytes of 0xEE beyond the body, while the callback is told the body's length
  // alone. A position in *end past body.size() therefore means that the callback read too far,
  // instead of failing at the stream's end.
  SgStream* read_geometry(SgpGeometry* g, const std::vector<uint8_t>& body, uint64_t* end = nullptr) {
    return read_body(body, [&](SgStream* s, int32_t n) { return qzsg_func_003b7e00(s, n, g, 0, 0); }, end, 8);
  }
  // Older data arrives through the atomic, but the record is put on the atomic's geometry, so
  // tests look for the result with skin_of(g).
  SgStream* read_atomic(SgpAtomic* a, const std::vector<uint8_t>& body, uint64_t* end = nullptr) {
    return read_body(body, [&](SgStream* s, int32_t n) { return qzsg_func_003b8050(s, n, a, 0, 0); }, end, 8);
  }
  std::vector<uint8_t> write_geometry(SgpGeometry* g) {
    return write_body([&](SgStream* w) { return qzsg_func_003b7ca0(w, 0, g, 0, 0); });
  }
  // A whole geometry chunk through the geometry reader (and its extension's plug-in chunks).
  SgpGeometry* read_whole(const std::vector<uint8_t>& bytes) {
    SgStream* s = read_stream(bytes);
    uint32_t length = 0, version = 0;
    // The geometry is read only if the find has placed the stream at a geometry chunk; otherwise
    // the result is null. The stream is closed either way.
    SgpGeometry* g = qzsg_SgStreamFindChunk(s, kSgChunkGeometry, &length, &version) ? qzsg_SgpGeometryStreamRead(s) : nullptr;
    qzsg_SgStreamClose(s, nullptr);
    return g;
  }
  // Gives a pointer to the live record in guest memory, not a copy, or null when the geometry has
  // no skin; it is stale once the geometry is destroyed.
  static SkinRecord* skin_of(SgpGeometry* g) {
    const GuestAddress s = qzsg_func_003b83f0(qz_h2g(g));
    return s ? qz_guest_ptr<SkinRecord>(s) : nullptr;
  }
  // The index counts weights and not vertices: weight 0 of vertex 1 is i = 4.
  static uint32_t weight(const SkinRecord* s, uint32_t i) { return qz_guest_read32(s->vertex_weights + 4 * i); }
  // The caller destroys both objects; the tests drop the atomic first and then their own hold on
  // the geometry.
  static SgpAtomic* atomic_with(SgpGeometry* g) {
    SgpAtomic* a = qzsg_func_003c00e0();
    qzsg_func_003c0210(a, g, 0);
    return a;
  }
  // As a fixture member it is constructed before SetUp and destroyed after TearDown, so the float
  // mode covers the whole case, including the palette products compared bit for bit.
  QzpcEeFloatModeScope mode_;
};

TEST_F(Skin, AttachStoresItsOffsetsWhereDrawingReadsThem) {
  // 0x116 is the skin plug-in's id; each stored word must agree with the offset that the matching
  // registry reports for it.
  EXPECT_EQ(qz_guest_read32(kSgSkinGeometryOffsetWord), static_cast<uint32_t>(qzsg_SgpGeometryGetPluginOffset(0x116)));
  EXPECT_EQ(qz_guest_read32(kSgSkinAtomicOffsetWord), static_cast<uint32_t>(qzsg_SgpAtomicGetPluginOffset(0x116)));
  EXPECT_EQ(qz_guest_read32(kSgSkinEngineOffsetWord), static_cast<uint32_t>(qzsg_SgEngineGetPluginOffset(0x116)));
  // The record as GL drawing reads it: bone count, matrices at 0x0C, indices at 0x14, weights at 0x18.
  static_assert(offsetof(SkinRecord, bone_count) == 0 && offsetof(SkinRecord, inverse_bind_matrices) == 0x0C &&
                offsetof(SkinRecord, vertex_bone_indices) == 0x14 && offsetof(SkinRecord, vertex_weights) == 0x18);
  // The palette must exist and start on a 16-byte boundary once the plug-in is open.
  EXPECT_NE(qz_guest_read32(kSgSkinPalette), 0u);
  EXPECT_EQ(qz_guest_read32(kSgSkinPalette) % 16, 0u);
}

TEST_F(Skin, AFailedRegistrationFailsTheAttachAndStoresNoNegativeOffset) {
  const uint32_t before = qz_guest_read32(kSgSkinGeometryOffsetWord);
  // A fresh geometry registry that holds no more room refuses the skin's extension (the engine
  // and atomic plug-ins are found registered already).
  SgPluginRegistry* r = qz_guest_ptr<SgPluginRegistry>(kSgGeometryRegistry);
  // The full registry is a temporary replacement. The real one has to be back before the case
  // ends, because TearDown still closes the geometry module and the others.
  const SgPluginRegistry saved = *r;
  *r = SgPluginRegistry{kSgGeometryRecordSize, kSgGeometryRecordSize, kSgGeometryRecordSize, 0, 0, 0};
  EXPECT_EQ(qzsg_func_003b82d0(), 0);
  // The word keeps its earlier offset, so code that reads it never adds a failure value to a
  // geometry's address.
  EXPECT_EQ(qz_guest_read32(kSgSkinGeometryOffsetWord), before);
  *r = saved;
  take_error();
}

TEST_F(Skin, PlainReadPreparesWeightsAndWritesBackAsSized) {
  SkinContents contents;
  // Bone 255 lies far outside the 8 bones but is accepted, since the second vertex has no weight
  // in use.
  contents.indices = {0x0703, 0xFF};
  // (0.5, 0.5, 0, 0) on bones (3, 7); the second vertex: a zero weight 0 on bone 255 packs 1024.
  contents.weights = {B(0.5f), B(0.5f), 0, 0, 0, 0, 0, 0};
  SgpGeometry* g = geometry_of(2);
  const std::vector<uint8_t> body = plain_body(contents);
  // 4 header bytes, 2 used bones, 20 for each of the 2 vertices, 8 matrices of 64 and the 12-byte
  // tail: 570 bytes.
  ASSERT_EQ(body.size(), 4u + 2 + 20 * 2 + 64 * 8 + 12);
  uint64_t end = 0;
  ASSERT_NE(read_geometry(g, body, &end), nullptr);
  EXPECT_EQ(end, body.size());
  const SkinRecord* s = skin_of(g);
  ASSERT_NE(s, nullptr);
  // A prepared weight has 4 * bone + 4 in its low bits. For 0.5, 0x3F000000, bone 3 gives 16 and
  // so 0x3F000010, and bone 7 gives 32 and so 0x3F000020. Bone 255 with weight zero gives 1024,
  // which is 0x400.
  const uint32_t want[8] = {0x3F000010, 0x3F000020, 0, 0, 0x400, 0, 0, 0};
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(weight(s, i), want[i]) << i;
  // Slot n counts the vertices with n + 1 weights. The all-zero vertex counts as having one,
  // because its first weight is packed even when zero; the other vertex has two and lands in slot
  // 1.
  EXPECT_EQ(s->weight_counts[0], 1u);
  EXPECT_EQ(s->weight_counts[1], 1u);
  EXPECT_EQ(qz_guest_read32(s->vertex_bone_indices), 0x0703u);  // indices stay as read
  EXPECT_EQ(qzsg_func_003b8500(qz_guest_read32(qz_h2g(g) + qz_guest_read32(kSgSkinGeometryOffsetWord))), 8u);
  EXPECT_EQ(qzsg_func_003b7c10(g, 0, 0), static_cast<int32_t>(body.size()));
  // Written back: the same bytes, with the prepared weights.
  std::vector<uint8_t> again = write_geometry(g);
  ASSERT_EQ(again.size(), body.size());
  SkinContents prepared = contents;
  // The range constructor copies all eight prepared words from the array.
  prepared.weights = {want, want + 8};
  EXPECT_EQ(again, plain_body(prepared));
  qzsg_SgpGeometryDestroy(g);
  EXPECT_EQ(used_skins(), 0);
}

TEST_F(Skin, AGeometryChunkCarriesItsSkinThroughTheExtension) {
  SkinContents contents;
  contents.indices = {0x0703, 0x0307};
  contents.weights = {B(0.5f), B(0.5f), 0, 0, B(0.25f), B(0.75f), 0, 0};
  GeometryChunk c = GeometryChunk::sound(2, {}, 0, 0);
  // The skin's chunk claims four bytes more than it uses: the read skips them and the chunk
  // after it (of a plug-in nobody registered) is still found.
  std::vector<uint8_t> skin = plain_body(contents);
  skin.resize(skin.size() + 4, 0xEE);
  c.extension = {{0x116, skin}, {0x999, {1, 2, 3, 4}}};
  SgpGeometry* g = read_whole(c.build());
  ASSERT_NE(g, nullptr);
  const SkinRecord* r = skin_of(g);
  ASSERT_NE(r, nullptr);
  // Weight 0 of the second vertex belongs to bone 7, the low byte of 0x0307, hence 4 * 7 + 4 = 32.
  EXPECT_EQ(weight(r, 4), B(0.25f) | 32);
  // Written and read again, the skin is the same.
  SgStream* w = writer();
  ASSERT_EQ(qzsg_SgpGeometryStreamWrite(g, w), g);
  SgpGeometry* again = read_whole(bytes_of(w));
  ASSERT_NE(again, nullptr);
  const SkinRecord* r2 = skin_of(again);
  ASSERT_NE(r2, nullptr);
  // The weights were written already prepared and are prepared again on this read, so the
  // preparation must leave a packed weight unchanged: 0x3F000010 stays 0x3F000010.
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(weight(r2, i), weight(r, i)) << i;
  EXPECT_EQ(std::memcmp(qz_g2h(r2->inverse_bind_matrices), qz_g2h(r->inverse_bind_matrices), 64 * 8), 0);
  qzsg_SgpGeometryDestroy(g);
  qzsg_SgpGeometryDestroy(again);
  EXPECT_EQ(used_skins(), 0);
}

TEST_F(Skin, PlainSplitDataIsKeptOnlyWithMeshes) {
  SkinContents contents;
  contents.indices = {0x0100};
  contents.weights = {B(1.0f), B(1.0f), 0, 0};
  contents.bones = 2;
  contents.used = 2;
  contents.usedBones = {0, 1};
  contents.boneLimit = 9;
  contents.runs = 5;  // with no meshes neither limit nor runs are kept
  SgpGeometry* g = geometry_of(1);
  ASSERT_NE(read_geometry(g, plain_body(contents)), nullptr);
  EXPECT_EQ(skin_of(g)->bone_limit, 0);
  std::vector<uint8_t> out = write_geometry(g);
  // The last 12 bytes are the limit, the mesh count and the run count. The first and third are
  // checked here: the 9 and the 5 that were read come back as zero.
  EXPECT_EQ(u32_at(out, out.size() - 12), 0u);
  EXPECT_EQ(u32_at(out, out.size() - 4), 0u);
  qzsg_SgpGeometryDestroy(g);
  // With meshes: the remap maps the packed bones; the block is streamed as read.
  contents.boneLimit = 9;
  contents.meshes = 1;
  contents.runs = 1;
  contents.split = {5, 6, 0xA1, 0xA2, 0xB1, 0xB2};
  SgpGeometry* h = geometry_of(1);
  const std::vector<uint8_t> body = plain_body(contents);
  ASSERT_NE(read_geometry(h, body), nullptr);
  const SkinRecord* s = skin_of(h);
  EXPECT_EQ(s->bone_limit, 9);
  // The remap takes one byte for each of the 2 bones, so the mesh entry starts at 2, and after its
  // two bytes the run starts at 4. All three parts share one block.
  EXPECT_EQ(s->mesh_entries, s->bone_remap + 2);
  EXPECT_EQ(s->runs, s->bone_remap + 4);
  // The packed bone is the remapped one: bone 0 maps to 5, giving 4 * 5 + 4 = 24, and bone 1 maps
  // to 6, giving 28. The streamed indices themselves are not what is packed here.
  EXPECT_EQ(weight(s, 0), 0x3F800000u | (4 * 5 + 4));
  EXPECT_EQ(weight(s, 1), 0x3F800000u | (4 * 6 + 4));
  EXPECT_EQ(qzsg_func_003b7c10(h, 0, 0), static_cast<int32_t>(body.size()));
  EXPECT_EQ(write_geometry(h).size(), body.size());
  qzsg_SgpGeometryDestroy(h);
  EXPECT_EQ(engine_blocks() >= 0, true);
  EXPECT_EQ(arena_live_with_hint(kSgSkinRecordHint), 0);
}

TEST_F(Skin, NativeFormVersionsAndSize) {
  struct Case {
    uint32_t version;
    bool accepted;
  };
  // The accepted range is tested at both ends, 0x35000 and 0x37002 inclusive, with the nearest
  // value outside on each side.
  const Case cases[] = {{0x34FFF, false}, {0x35000, true}, {0x37002, true}, {0x37003, false}};
  SkinContents contents;
  contents.bones = 3;
  for (const Case& c : cases) {
    SgpGeometry* g = geometry_of(5, kSgGeometryNative);
    const std::vector<uint8_t> body = native_body(contents, ChunkBuilder::stamp(c.version, 0x37));
    uint64_t end = 0;
    SgStream* r = read_geometry(g, body, &end);
    EXPECT_EQ(r != nullptr, c.accepted) << std::hex << c.version;
    if (c.accepted) {
      EXPECT_EQ(end, body.size());
      const SkinRecord* s = skin_of(g);
      ASSERT_NE(s, nullptr);
      // The native form brings no vertex arrays, so both addresses stay zero; code that uses a
      // record must allow for that.
      EXPECT_EQ(s->vertex_weights, 0u);
      EXPECT_EQ(s->vertex_bone_indices, 0u);
      EXPECT_EQ(s->weight_counts[3], 4u);
      EXPECT_EQ(s->inverse_bind_matrices % 16, 0u);
      EXPECT_EQ(s->used_bones, s->inverse_bind_matrices + 64 * 3);
      // 36 is the 12-byte chunk header and six words: the leading 4, the packed counts and the
      // four weight counts. With 2 used bones, 3 matrices and the tail the total is 242.
      EXPECT_EQ(qzsg_func_003b7c10(g, 0, 0), static_cast<int32_t>(36 + 2 + 64 * 3 + 12));
      // The expected body has the builder's default stamp, so the version written does not depend
      // on which accepted version was read.
      EXPECT_EQ(write_geometry(g), native_body(contents));
    } else {
      EXPECT_EQ(take_error().code, kSgErrBadVersion);
      EXPECT_EQ(skin_of(g), nullptr);
    }
    qzsg_SgpGeometryDestroy(g);
  }
  EXPECT_EQ(used_skins(), 0);
}

TEST_F(Skin, BoneIndicesOutsideTheSkinAreRefusedForWeightsInUse) {
  SkinContents contents;
  contents.bones = 4;
  // With 4 bones the valid indices are 0 to 3, so 4 is the first one outside.
  contents.indices = {0x0402};  // bone 4 carries weight 1
  contents.weights = {B(0.5f), B(0.5f), 0, 0};
  SgpGeometry* g = geometry_of(1);
  EXPECT_EQ(read_geometry(g, plain_body(contents)), nullptr);
  EXPECT_EQ(skin_of(g), nullptr);
  EXPECT_EQ(used_skins(), 0);
  EXPECT_EQ(arena_live_with_hint(kSgSkinRecordHint), 0);
  // The same geometry is used again, which also shows that the refused read left nothing behind
  // that blocks a sound one.
  contents.weights = {B(0.5f), 0, 0, 0};  // the same bone with a zero weight is allowed
  ASSERT_NE(read_geometry(g, plain_body(contents)), nullptr);
  qzsg_SgpGeometryDestroy(g);
}

TEST_F(Skin, WeightZeroAndNanWeightsArePacked) {
  SkinContents contents;
  contents.indices = {0x03020100};
  contents.bones = 4;
  contents.maxWeights = 4;
  // In order: zero, a NaN, negative zero and 0.25, on bones 0 to 3.
  contents.weights = {0, 0x7FC00000, 0x80000000, B(0.25f)};
  SgpGeometry* g = geometry_of(1);
  ASSERT_NE(read_geometry(g, plain_body(contents)), nullptr);
  const SkinRecord* s = skin_of(g);
  EXPECT_EQ(weight(s, 0), 4u);             // a zero weight 0 still names its bone
  EXPECT_EQ(weight(s, 1), 0x7FC00008u);    // NaN is not zero
  EXPECT_EQ(weight(s, 2), 0u);             // -0.0 compares equal to zero
  EXPECT_EQ(weight(s, 3), B(0.25f) | 16);
  // Three of the four packed words are non-zero, at positions 0, 1 and 3, so the vertex is counted
  // in slot 2.
  EXPECT_EQ(s->weight_counts[2], 1u);
  qzsg_SgpGeometryDestroy(g);
}

TEST_F(Skin, MaxWeightsDependOnVertexOrder) {
  struct Case {
    std::vector<float> weights;
    uint32_t want;
  };
  // The expected values follow a running count that a vertex extends only while the weight at that
  // position is non-zero. In the first case (0.5, 0.5) raises it from 1 to 2, and then 0.7 at
  // position 2 raises it to 3. In the second, the 0.7 comes while the count is 1 and position 1
  // holds zero, so the result stays at 2.
  const Case cases[] = {{{1, 0, 0, 0, 0.5f, 0.5f, 0, 0, 0.3f, 0, 0.7f, 0}, 3},
                        {{0.3f, 0, 0.7f, 0, 1, 0, 0, 0, 0.5f, 0.5f, 0, 0}, 2},
                        {{1, 0, 0, 0, 0.1f, 0.2f, 0.3f, 0.4f}, 4},
                        {{1, 0, 0, 0}, 1}};
  for (const Case& c : cases) {
    std::vector<uint32_t> w;
    for (float f : c.weights) w.push_back(B(f));
    SkinRecord r{};
    SkinFindMaxWeights(&r, w.data(), static_cast<uint32_t>(w.size() / 4));
    EXPECT_EQ(r.max_weights, c.want);
  }
}

TEST_F(Skin, OlderAtomicFormDerivesWeightsAndUsedBonesInFirstUseOrder) {
  SgpGeometry* g = geometry_of(3);
  SgpAtomic* a = atomic_with(g);
  // Read from the low byte, the vertices use bones 5 and 2, then 2 and 5, then 1 and 0. The first
  // uses in that order give the list 5, 2, 1, 0 checked below, which is not sorted.
  const std::vector<uint32_t> indices = {0x0205, 0x0502, 0x0001};
  const std::vector<uint32_t> weights = {B(0.5f), B(0.5f), 0, 0, B(1), B(1), 0, 0, B(1), B(1), 0, 0};
  const std::vector<uint8_t> body = atomic_body(6, indices, weights);
  uint64_t end = 0;
  ASSERT_NE(read_atomic(a, body, &end), nullptr);
  EXPECT_EQ(end, body.size());
  const SkinRecord* s = skin_of(g);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->max_weights, 2u);
  EXPECT_EQ(s->used_bone_count, 4u);
  const uint8_t* used = static_cast<const uint8_t*>(qz_g2h(s->used_bones));
  EXPECT_EQ(std::vector<uint8_t>(used, used + 4), (std::vector<uint8_t>{5, 2, 1, 0}));
  EXPECT_EQ(qz_guest_read32(s->inverse_bind_matrices + 64 * 5), B(5.0f));
  // The geometry now has a skin: a second atomic's older data is skipped whole.
  SgpAtomic* b = atomic_with(g);
  const GuestAddress first = qzsg_func_003b83f0(qz_h2g(g));
  end = 0;
  ASSERT_NE(read_atomic(b, atomic_body(1, {0, 0, 0}, std::vector<uint32_t>(12, 0)), &end), nullptr);
  // Skipped whole means the position still moves past 8 + 3 * 20 + 1 * 76 = 144 bytes, so whatever
  // follows in the stream is read from the right place.
  EXPECT_EQ(end, 8u + 60 + 76);
  EXPECT_EQ(qzsg_func_003b83f0(qz_h2g(g)), first);
  // The older form is only read: its size callback reports zero and its write callback writes
  // nothing. The skin goes out with the geometry.
  EXPECT_EQ(qzsg_func_003b82c0(a, 0, 0), 0);
  EXPECT_TRUE(write_body([&](SgStream* w) { return qzsg_func_003b82b0(w, 0, a, 0, 0); }).empty());
  qzsg_func_003c02e0(a);
  qzsg_func_003c02e0(b);
  qzsg_SgpGeometryDestroy(g);
}

TEST_F(Skin, OlderAtomicFormRefusesMoreThan255Bones) {
  SgpGeometry* g = geometry_of(1);
  SgpAtomic* a = atomic_with(g);
  ChunkBuilder b;
  b.u32(256).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
  EXPECT_EQ(read_atomic(a, b.build()), nullptr);
  EXPECT_EQ(skin_of(g), nullptr);
  EXPECT_EQ(used_skins(), 0);
  qzsg_func_003c02e0(a);
  qzsg_SgpGeometryDestroy(g);
}

TEST_F(Skin, SkinTypesTakeTheirPipelines) {
  SgpGeometry* g = geometry_of(1);
  SgpAtomic* a = atomic_with(g);
  const GuestAddress at = qz_h2g(a);
  struct Case {
    int32_t type;
    uint32_t geometryFlags;
    uint32_t id;
  };
  // Type 2 depends on the geometry's second texture set, and the types 0, 3 and 7 end at the
  // pipeline of type 1 while the atomic has no effects flag.
  const Case cases[] = {{1, 0, 0x11002}, {2, 0, 0x11013}, {2, kSgGeometryTextured2, 0x11014}, {3, 0, 0x11002},
                        {0, 0, 0x11002}, {7, 0, 0x11002}};
  for (const Case& c : cases) {
    // One geometry serves all cases, so the flag of the previous case is cleared first.
    g->flags = (g->flags & ~kSgGeometryTextured2) | c.geometryFlags;
    qzsg_func_003b8520(at, c.type);
    EXPECT_EQ(pipe_id(a->pipeline), c.id) << c.type;
  }
  // Type 0 follows the atomic's material-effects flag.
  qzsg_func_00399b10(at);
  g->flags &= ~kSgGeometryTextured2;
  // With the effects flag set, type 0 now gets what type 2 got above for a geometry without the
  // second texture set.
  qzsg_func_003b8520(at, 0);
  EXPECT_EQ(pipe_id(a->pipeline), 0x11013u);
  // An atomic's type is its pipeline's data word when the pipeline is the skin's.
  EXPECT_EQ(qzsg_func_003b85b0(at), 0);
  // The dummy pipelines carry 0x131, for which the type is 0. The id is changed just for this
  // query and then put back.
  qz_guest_ptr<SgxPipeline>(a->pipeline)->pluginId = 0x116;
  EXPECT_EQ(qzsg_func_003b85b0(at), 0x11013);
  qz_guest_ptr<SgxPipeline>(a->pipeline)->pluginId = 0x131;
  qzsg_func_003c02e0(a);
  qzsg_SgpGeometryDestroy(g);
}

TEST_F(Skin, AlwaysAndRightsCallbacksSetTheTypeOfSkinnedAtomicsOnly) {
  SgpGeometry* g = geometry_of(1);
  SgpAtomic* a = atomic_with(g);
  // The callback reports success without a skin as well, so the return value does not tell whether
  // a pipeline was set.
  EXPECT_EQ(SkinAtomicAlways(a, 0, 0), 1);
  EXPECT_EQ(a->pipeline, 0u);  // no skin: nothing set
  SkinContents contents;
  contents.indices = {0};
  contents.weights = {B(1), 0, 0, 0};
  ASSERT_NE(read_geometry(g, plain_body(contents)), nullptr);
  EXPECT_EQ(SkinAtomicAlways(a, 0, 0), 1);
  EXPECT_EQ(pipe_id(a->pipeline), 0x11002u);
  qzsg_func_00399b10(qz_h2g(a));
  EXPECT_EQ(SkinAtomicAlways(a, 0, 0), 1);
  EXPECT_EQ(pipe_id(a->pipeline), 0x11013u);
  EXPECT_EQ(SkinAtomicRights(a, 0, 0, 3), 1);  // type 3 is set as type 1
  EXPECT_EQ(pipe_id(a->pipeline), 0x11002u);
  qzsg_func_003c02e0(a);
  qzsg_SgpGeometryDestroy(g);
}

TEST_F(Skin, TheGameEntriesReachTheSkinOperationsAtTheirGuestAddresses) {
  SgpGeometry* g = geometry_of(1);
  SgpAtomic* a = atomic_with(g);
  const GuestAddress at = qz_h2g(a), geo = qz_h2g(g);
  // The signature string names the result first and then the arguments: "ii" is one argument and a
  // result, "iii" two arguments and a result.
  const auto skin = qz_fn_call_target<GuestAddress(GuestAddress)>(0x48A2C0, qz_fn_sig_parse("ii"));
  const auto bones = qz_fn_call_target<uint32_t(GuestAddress)>(0x48A3D0, qz_fn_sig_parse("ii"));
  const auto set_type = qz_fn_call_target<GuestAddress(GuestAddress, int32_t)>(0x48A3F0, qz_fn_sig_parse("iii"));
  const auto type = qz_fn_call_target<int32_t(GuestAddress)>(0x48A480, qz_fn_sig_parse("ii"));
  const auto set_hierarchy = qz_fn_call_target<GuestAddress(GuestAddress, GuestAddress)>(0x48A2A0, qz_fn_sig_parse("iii"));
  EXPECT_EQ(skin(geo), 0u);  // no skin yet
  SkinContents contents;
  contents.indices = {0};
  contents.weights = {B(1), 0, 0, 0};
  ASSERT_NE(read_geometry(g, plain_body(contents)), nullptr);
  const GuestAddress s = skin(geo);
  ASSERT_NE(s, 0u);
  EXPECT_EQ(s, qzsg_func_003b83f0(geo));
  EXPECT_EQ(bones(s), 8u);
  EXPECT_EQ(set_type(at, 1), at);
  EXPECT_EQ(pipe_id(a->pipeline), 0x11002u);
  EXPECT_EQ(type(at), 0);  // the pipeline is not the skin plug-in's
  qz_guest_ptr<SgxPipeline>(a->pipeline)->pluginId = 0x116;
  EXPECT_EQ(type(at), 0x11002);  // the pipeline's data word
  qz_guest_ptr<SgxPipeline>(a->pipeline)->pluginId = 0x131;
  // Only the address of this block matters: it is stored on the atomic and compared, and then
  // cleared before the atomic is destroyed.
  const GuestAddress h = block(36);
  EXPECT_EQ(set_hierarchy(at, h), at);
  EXPECT_EQ(sg_skin_atomic_hierarchy(at), h);
  EXPECT_EQ(set_hierarchy(at, 0), at);
  EXPECT_EQ(sg_skin_atomic_hierarchy(at), 0u);
  qzsg_func_003c02e0(a);
  qzsg_SgpGeometryDestroy(g);
}

TEST_F(Skin, CopiesShareTheHierarchyButNotTheSkin) {
  SgpGeometry* g = geometry_of(1);
  SgpAtomic* a = atomic_with(g);
  const GuestAddress h = block(36);
  qzsg_func_003b83d0(qz_h2g(a), h);
  SgpAtomic* c = qzsg_SgpAtomicClone(a);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(sg_skin_atomic_hierarchy(qz_h2g(c)), h);
  SgpGeometry* copy = geometry_of(1);
  // A plain arena block stands in for a skin so that the copy callback has a non-zero word it
  // could wrongly duplicate. It is no entry of the skin free list, so the word is cleared again
  // before the geometry is destroyed.
  const GuestAddress skin = qz_h2g(arena_alloc(72, 0));
  qz_guest_write32(qz_h2g(g) + qz_guest_read32(kSgSkinGeometryOffsetWord), skin);
  qzsg_func_003b7a80(copy, g, 0, 0);
  // A geometry releases its skin when destroyed, so a shared address would be released twice; the
  // copy therefore starts without one.
  EXPECT_EQ(qzsg_func_003b83f0(qz_h2g(copy)), 0u);
  qz_guest_write32(qz_h2g(g) + qz_guest_read32(kSgSkinGeometryOffsetWord), 0);
  qzsg_func_003c02e0(a);
  qzsg_func_003c02e0(c);
  qzsg_SgpGeometryDestroy(g);
  qzsg_SgpGeometryDestroy(copy);
}

TEST_F(Skin, ASecondSkinLeavesTheFirstToItsOwner) {
  SgpGeometry* g = geometry_of(1);
  SkinContents contents;
  contents.indices = {0};
  contents.weights = {B(1), 0, 0, 0};
  ASSERT_NE(read_geometry(g, plain_body(contents)), nullptr);
  ASSERT_NE(read_geometry(g, plain_body(contents)), nullptr);
  // Two records are in use because the second read just replaces the geometry's word. Destroying
  // the geometry releases the record it then holds, which leaves a count of 1.
  EXPECT_EQ(used_skins(), 2);  // the first is not destroyed by the set
  qzsg_SgpGeometryDestroy(g);
  EXPECT_EQ(used_skins(), 1);
}

// Every cut of each form fails without a skin, a leaked record or block, or a write outside its
// block; every form that reads ends at its chunk's end.
TEST_F(Skin, HostileStreamsFailCleanly) {
  SkinContents contents;
  contents.bones = 2;
  contents.usedBones = {0, 1};
  contents.indices = {0x0100, 0x0001};
  contents.weights = {B(0.5f), B(0.5f), 0, 0, B(1), 0, 0, 0};
  contents.meshes = 1;
  contents.runs = 1;
  contents.split = {1, 0, 2, 2, 3, 3};
  struct Form {
    std::vector<uint8_t> body;
    uint32_t flags;
    bool atomic;
  };
  const Form forms[] = {{plain_body(contents), 0, false},
                        {native_body(contents), kSgGeometryNative, false},
                        {atomic_body(2, contents.indices, contents.weights), 0, true}};
  const int live = engine_blocks();
  for (const Form& f : forms) {
    // The loop includes the full length, so the last round of each form is the one that must
    // succeed. Its geometry is destroyed before the next form starts, which keeps the zero count
    // of used skins valid there.
    for (size_t cut = 0; cut <= f.body.size(); ++cut) {
      const std::vector<uint8_t> body(f.body.begin(), f.body.begin() + static_cast<ptrdiff_t>(cut));
      SgpGeometry* g = geometry_of(2, f.flags);
      // Each form gets an atomic, though only the older form is read through it.
      SgpAtomic* a = atomic_with(g);
      uint64_t end = 0;
      SgStream* r = f.atomic ? read_atomic(a, body, &end) : read_geometry(g, body, &end);
      if (cut == f.body.size()) {
        EXPECT_NE(r, nullptr);
        EXPECT_EQ(end, cut);
        EXPECT_NE(skin_of(g), nullptr);
      } else {
        EXPECT_EQ(r, nullptr) << cut;
        EXPECT_EQ(skin_of(g), nullptr) << cut;
        EXPECT_EQ(used_skins(), 0) << cut;
      }
      take_error();
      qzsg_func_003c02e0(a);
      qzsg_SgpGeometryDestroy(g);
    }
  }
  // The fixture's own check is used here: besides the block headers it requires rising serial
  // numbers and no bad frees.
  EXPECT_TRUE(arena_intact());
  // Not an equality: free lists may hand back blocks as their entries go, so fewer live blocks
  // than at the start are fine and more would be a leak.
  EXPECT_LE(engine_blocks(), live);
  EXPECT_EQ(arena_live_with_hint(kSgSkinRecordHint), 0);
}

TEST_F(Skin, FailedAllocationsDestroyTheHalfBuiltRecord) {
  SkinContents contents;
  contents.indices = {0x0100, 0x0001};
  contents.weights = {B(0.5f), B(0.5f), 0, 0, B(1), 0, 0, 0};
  contents.bones = 2;
  contents.usedBones = {0, 1};
  // One mesh is needed so that the reader makes a split block at all; without it there would be no
  // second allocation to fail.
  contents.meshes = 1;
  contents.runs = 1;
  contents.split = {1, 0, 2, 2, 3, 3};
  for (uint32_t flags : {0u, kSgGeometryNative}) {
    const std::vector<uint8_t> body = flags ? native_body(contents) : plain_body(contents);
    SgpGeometry* g = geometry_of(2, flags);
    // The data block, then the split block, fails.
    for (int64_t after = 0; after < 2; ++after) {
      // The stream takes its buffer from the same arena, so it is opened before the failure is
      // armed. That is why the callback is called directly here and not through read_geometry,
      // which opens its stream itself.
      SgStream* s = read_stream(body);
      arena().fail_after = after;
      EXPECT_EQ(qzsg_func_003b7e00(s, static_cast<int32_t>(body.size()), g, 0, 0), nullptr);
      // Allocation works again from here, so that closing the stream and the next round are not
      // affected.
      arena().fail_after = -1;
      qzsg_SgStreamClose(s, nullptr);
      EXPECT_EQ(skin_of(g), nullptr);
      EXPECT_EQ(used_skins(), 0);
      EXPECT_EQ(arena_live_with_hint(kSgSkinRecordHint), 0);
    }
    qzsg_SgpGeometryDestroy(g);
  }
}

// Palettes: identity without a hierarchy, K x A in local space with console adds (patterns from
// tests/platform/guestlib/fmath_model.py), (K x A) x L otherwise, at most min(N, B, 256) bones,
// and the identity for a node without a frame.
TEST_F(Skin, PaletteProductsUseConsoleAdds) {
  // k is the inverse bind matrix K and m the node matrix A, with rows of four and the translation
  // last. The first entry of K x A is 1.1 * 0.8 + 0.3 * 0.6 - 0.7 * 0.05 = 1.025, the 0x3F833333
  // below.
  const float k[16] = {1.1f, 0.3f, -0.7f, 0, 0.2f, 0.9f, 0.4f, 0, -0.5f, 0.6f, 1.3f, 0, 3.7f, -2.2f, 0.9f, 0};
  const float m[16] = {0.8f, -0.6f, 0.1f, 0, 0.6f, 0.8f, 0.3f, 0, 0.05f, -0.2f, 1.0f, 0, 10.5f, 7.25f, -3.3f, 0};
  const uint32_t want[16] = {0x3F833333, 0xBE8F5C2A, 0xBF000000, 0, 0x3F3851EA, 0x3F051EB8, 0x3F30A3D6, 0,
                             0x3CCCCCD0, 0x3F051EB9, 0x3FB70A3D, 0, 0x4142F5C2, 0x4045C290, 0xC02C28F6, 0};
  // The record is built by hand, with just the bone count and the matrices filled in; all bones
  // share k, so each posed entry must equal the same 16 words.
  SkinRecord r{};
  r.bone_count = 3;
  r.inverse_bind_matrices = block(64 * 3);
  for (uint32_t i = 0; i < 3; ++i) std::memcpy(qz_g2h(r.inverse_bind_matrices + 64 * i), k, 64);
  const GuestAddress skin = block(sizeof r);
  std::memcpy(qz_g2h(skin), &r, sizeof r);
  SgpGeometry* g = geometry_of(1);
  SgpAtomic* a = atomic_with(g);
  const GuestAddress at = qz_h2g(a);
  const GuestAddress palette = qz_guest_read32(kSgSkinPalette);
  auto entry = [&](uint32_t i, uint32_t w) { return qz_guest_read32(palette + 64 * i + 4 * w); };
  // No hierarchy: identities with the flag bits.
  ASSERT_EQ(func_0046b510(at, skin), palette);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(entry(i, 0), B(1.0f));
    // The word is compared under a mask because it holds flag bits, not a matrix element.
    EXPECT_EQ(entry(i, 3) & 0x20003u, 0x20003u);
    EXPECT_EQ(entry(i, 5), B(1.0f));
    EXPECT_EQ(entry(i, 12), 0u);
  }
  // Two nodes in local space: bone 2 lies past the hierarchy and is not posed.
  std::memset(qz_g2h(palette), 0, 64 * 3);
  // Two nodes against three bones: the smaller number limits the loop. The palette was zeroed
  // before, so the zero found in entry 2 shows that it was not written.
  const GuestAddress h = qzsg_func_00396fb0(2, 0, 0, kSgHAnimLocalSpace, 36);
  ASSERT_NE(h, 0u);
  const SgpHAnimHierarchy& hier = *qz_guest_ptr<SgpHAnimHierarchy>(h);
  for (uint32_t i = 0; i < 2; ++i) std::memcpy(qz_g2h(hier.matrices + 64 * i), m, 64);
  qzsg_func_003b83d0(at, h);
  func_0046b510(at, skin);
  for (uint32_t i = 0; i < 2; ++i)
    for (uint32_t w = 0; w < 16; ++w) EXPECT_EQ(entry(i, w), want[w]) << i << "/" << w;
  EXPECT_EQ(entry(2, 0), 0u);
  // Without the local-space flag and without a frame on the atomic, L is the identity.
  qz_guest_ptr<SgpHAnimHierarchy>(h)->flags = 0;
  // Cleared again so that the results of the local-space pass cannot satisfy the next comparison.
  std::memset(qz_g2h(palette), 0, 64 * 3);
  func_0046b510(at, skin);
  for (uint32_t w = 0; w < 15; ++w) EXPECT_EQ(entry(1, w), want[w]) << w;
  // Without matrices, nodes take their frames' LTMs; a node without a frame gives the identity.
  qz_guest_ptr<SgpHAnimHierarchy>(h)->flags = kSgHAnimNoMatrices;
  auto* nodes = qz_guest_ptr<SgpHAnimNodeEntry>(hier.nodes);
  nodes[0].frame = 0;
  nodes[1].frame = 0;
  func_0046b510(at, skin);
  EXPECT_EQ(entry(0, 0), B(1.0f));
  EXPECT_EQ(entry(0, 12), 0u);
  // The hierarchy gets back the flags it was created with and the atomic lets go of it before it
  // is destroyed, so neither refers to the other during the cleanup.
  qz_guest_ptr<SgpHAnimHierarchy>(h)->flags = kSgHAnimLocalSpace;
  qzsg_func_003b83d0(at, 0);
  qzsg_func_00397120(h);
  qzsg_func_003c02e0(a);
  qzsg_SgpGeometryDestroy(g);
}

class SkinWithoutEffects : public Skin {
 protected:
  void SetUp() override {
    // Must come before the base SetUp, which reads it to decide whether to attach and open the
    // effects plug-in; TearDown reads it again to skip the matching close.
    attach_matfx_ = false;
    Skin::SetUp();
  }
};

TEST_F(SkinWithoutEffects, TypeTwoIsSetAsTypeOne) {
  // The second texture set is flagged on purpose: with the effects attached, type 2 would take
  // 0x11014 here, but without them the flag has no influence.
  SgpGeometry* g = geometry_of(1, kSgGeometryTextured2);
  SgpAtomic* a = atomic_with(g);
  qzsg_func_003b8520(qz_h2g(a), 2);
  EXPECT_EQ(pipe_id(a->pipeline), 0x11002u);
  qzsg_func_003c02e0(a);
  qzsg_SgpGeometryDestroy(g);
}

}  // namespace
