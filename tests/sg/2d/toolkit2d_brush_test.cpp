// Brushes: create and setters, references, the brush chunk reader and the colour transform.
#include <vector>

#include "chunk_builder.h"
#include "sg/sg_object_streams.h"
#include "sg/sg_stream.h"
#include "toolkit2d_fixture.h"

namespace t2dtest {

// Textures the texture chunk names come from here: one made over a raster of the planted size.
struct BrushTextures {
  // The reader hook is a plain function pointer and cannot capture a test's values, so the size
  // travels through these statics. They must be set before the chunk is read.
  static int& width() { static int v = 0; return v; }
  static int& height() { static int v = 0; return v; }
  static void* read(const char*, const char*) {
    void* raster = qzsg_SgRasterCreate(width(), height(), 0, 0);
    return raster ? qzsg_SgTextureCreate(static_cast<SgRaster*>(raster)) : nullptr;
  }
  static void* none(const char*, const char*) { return nullptr; }
};

// Fixture for brush tests. The object services are global and some tests replace the texture
// reader in them, so they are saved after the toolkit opens and put back before it is torn down.
// The float mode scope is a member, so it covers SetUp, the test and TearDown.
class Brushes : public Toolkit {
 protected:
  void SetUp() override {
    Toolkit::SetUp();
    ASSERT_EQ(open(camera_), 1);
    saved_ = sg_object_services();
  }
  void TearDown() override {
    sg_object_services() = saved_;
    Toolkit::TearDown();
  }
  static Brush2d* b(GuestAddress a) { return qz_guest_ptr<Brush2d>(a); }
  static SgTexture* texture(int w, int h) {
    return qzsg_SgTextureCreate(static_cast<SgRaster*>(qzsg_SgRasterCreate(w, h, 0, 0)));
  }
  // A brush chunk body: version, rows 0..23 as given, flags, half width, texture follows.
  static ChunkBuilder body(int32_t version, const std::vector<float>& rows, uint32_t flags, float half,
                           int32_t follows) {
    // Rows not given are written as zero, so the size is fixed: 4 + 24 * 4 + 4 + 4 + 4 = 112
    // bytes.
    ChunkBuilder c;
    c.u32(uint32_t(version));
    for (int i = 0; i < 24; ++i) c.f32(i < int(rows.size()) ? rows[i] : 0.0f);
    c.u32(flags).f32(half).u32(uint32_t(follows));
    return c;
  }
  static void texture_chunk(ChunkBuilder& c) {
    // The bytes 02 11 read as little-endian 0x1102, so the chunk asks for addressing 0x1100. The
    // texture's name and an empty second string follow.
    c.begin(6).chunk(1, std::vector<uint8_t>{0x02, 0x11, 0, 0});
    c.chunk(2, std::vector<uint8_t>{'t', 'e', 'x', 0}).chunk(2, std::vector<uint8_t>{0, 0, 0, 0}).chunk(3, std::vector<uint8_t>{});
    c.end();
  }
  // Runs the chunk reader over a stream built from c and returns its result: the brush itself on
  // success, 0 on refusal.
  GuestAddress read(const ChunkBuilder& c, GuestAddress brush) {
    SgStream* s = read_stream(c.build());
    const GuestAddress r = func_004a6530(brush, qz_h2g(s));
    qzsg_SgStreamClose(s, nullptr);
    return r;
  }
  SgObjectServices saved_;
  QzpcEeFloatModeScope mode_;
};

TEST_F(Brushes, CreateGivesOpaqueWhiteAndOneOwner) {
  const GuestAddress a = func_004a5470();
  ASSERT_NE(a, 0u);
  EXPECT_EQ(b(a)->flags, 0u);
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(b(a)->rgba[c], 255);
    EXPECT_EQ(b(a)->colourA[c], 255.0f);
    EXPECT_EQ(b(a)->colourB[c], 255.0f);
    EXPECT_EQ(b(a)->colourDeltaA[c], 0.0f);
  }
  EXPECT_EQ(b(a)->halfWidth, 0.5f);
  EXPECT_EQ(b(a)->refCount, 1);
  EXPECT_EQ(b(a)->texture, 0u);
  EXPECT_EQ(func_004a5540(b(a)), 1);
}

TEST_F(Brushes, ColoursAndTextureCoordinatesBecomeStartsAndChanges) {
  const GuestAddress a = func_004a5470();
  const uint8_t c0[4] = {10, 20, 30, 40}, c1[4] = {50, 20, 0, 40}, c2[4] = {0, 0, 0, 0}, c3[4] = {200, 100, 50, 25};
  // Side A runs from c3 to c2 and side B from c0 to c1, each kept as a start and a change. For A's
  // second component that is 100 and 0 - 100 = -100; for B's first, 10 and 50 - 10 = 40. The rgba
  // bytes follow A's start, c3.
  func_004a5dd0(a, c0, c1, c2, c3);
  EXPECT_EQ(b(a)->colourA[0], 200.0f);
  EXPECT_EQ(b(a)->colourDeltaA[1], -100.0f);
  EXPECT_EQ(b(a)->colourB[2], 30.0f);
  EXPECT_EQ(b(a)->colourDeltaB[0], 40.0f);
  EXPECT_EQ(b(a)->colourDeltaB[2], -30.0f);
  EXPECT_EQ(b(a)->rgba[0], 200);
  EXPECT_EQ(b(a)->rgba[3], 25);
  const float t0[2] = {0, 0}, t1[2] = {1, 0}, t2[2] = {1, 1}, t3[2] = {0, 1};
  // The coordinates pair up like the colours: A starts at t3 = (0, 1) and changes by t2 - t3 = (1,
  // 0), B starts at t0 and changes by t1 - t0.
  EXPECT_EQ(func_004a6200(b(a), t0, t1, t2, t3), a);
  EXPECT_EQ(b(a)->uvA[0], 0.0f);
  EXPECT_EQ(b(a)->uvA[1], 1.0f);
  EXPECT_EQ(b(a)->uvDeltaA[0], 1.0f);
  EXPECT_EQ(b(a)->uvDeltaA[1], 0.0f);
  EXPECT_EQ(b(a)->uvB[0], 0.0f);
  EXPECT_EQ(b(a)->uvB[1], 0.0f);
  EXPECT_EQ(b(a)->uvDeltaB[0], 1.0f);
  EXPECT_EQ(b(a)->uvDeltaB[1], 0.0f);
  // No texture has been set yet: differing coordinates are enough to set the bit.
  EXPECT_EQ(b(a)->flags, kBrush2dTextured);
  // Equal coordinates clear the bit even with a texture held.
  SgTexture* t = texture(64, 64);
  func_004a62e0(a, qz_h2g(t));
  func_004a6200(b(a), t3, t3, t3, t3);
  EXPECT_EQ(b(a)->flags, 0u);
  // Destroying the brush releases its texture even though the textured bit is clear, leaving the
  // count held by the test.
  EXPECT_EQ(func_004a5540(b(a)), 1);
  EXPECT_EQ(t->refCount, 1);
  qzsg_SgTextureDestroy(t);
}

TEST_F(Brushes, TheHeldTextureSetAgainKeepsItsCountAndDestroyCountsOwners) {
  const GuestAddress a = func_004a5470();
  SgTexture* t = texture(64, 64);
  func_004a62e0(a, qz_h2g(t));
  EXPECT_EQ(t->refCount, 2);
  // Setting the texture already held must come out even: a release without a matching reference
  // would drop the count to 1 while the brush still points at it.
  func_004a62e0(a, qz_h2g(t));
  EXPECT_EQ(t->refCount, 2);
  EXPECT_EQ(b(a)->flags, kBrush2dTextured);
  // Stands in for a second owner. The first destroy then takes away one owner, returns 0 and keeps
  // the texture; the second frees the brush, returns 1 and releases it.
  ++b(a)->refCount;
  EXPECT_EQ(func_004a5540(b(a)), 0);
  EXPECT_EQ(t->refCount, 2);
  EXPECT_EQ(func_004a5540(b(a)), 1);
  EXPECT_EQ(t->refCount, 1);
  qzsg_SgTextureDestroy(t);
}

TEST_F(Brushes, TheChunkIsCopiedAndAnnouncedTexturesOfOddSizesClamp) {
  struct Case {
    const char* name;
    int w, h;
    // Both chunks ask for 0x1100. A width of 100 is not a power of two, so the reader changes both
    // directions to 0x3300, while 128 by 64 keeps what the chunk says.
    uint32_t addressing;
  } cases[] = {{"100 by 64", 100, 64, 0x3300}, {"128 by 64", 128, 64, 0x1100}};
  sg_object_services().textureRead = &BrushTextures::read;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BrushTextures::width() = c.w;
    BrushTextures::height() = c.h;
    const GuestAddress a = func_004a5470();
    // Rows 0 to 3 are colourA and rows 4 and 5 uvA. The floats are stored as they are, out of
    // range or not, and the limits of a byte show in rgba alone: 300 becomes 44 and -1 becomes
    // 255.
    ChunkBuilder s = body(1, {300.0f, -1.0f, 254.9f, 256.0f, 0.25f, 0.75f}, 1, 2.0f, 1);
    s.chunk(9, std::vector<uint8_t>{1, 2, 3, 4});  // skipped by the find
    texture_chunk(s);
    ASSERT_EQ(read(s, a), a);
    EXPECT_EQ(b(a)->colourA[0], 300.0f);
    EXPECT_EQ(b(a)->uvA[1], 0.75f);
    EXPECT_EQ(b(a)->rgba[0], 300 & 0xFF);
    EXPECT_EQ(b(a)->rgba[1], 255);
    EXPECT_EQ(b(a)->rgba[2], 254);
    EXPECT_EQ(b(a)->rgba[3], 0);
    EXPECT_EQ(b(a)->halfWidth, 2.0f);
    // The chunk's own flags are 1; the textured bit is added because a texture follows.
    EXPECT_EQ(b(a)->flags, kBrush2dShaded | kBrush2dTextured);
    ASSERT_NE(b(a)->texture, 0u);
    const SgTexture* t = qz_guest_ptr<SgTexture>(b(a)->texture);
    EXPECT_EQ(t->filterAddressing & 0xFF00u, c.addressing);
    // A second read releases the texture held before.
    const GuestAddress first = b(a)->texture;
    // The brush is the sole owner after the read. The extra count taken next keeps the texture
    // alive through the second read, so that its release can be seen as 2 going to 1.
    EXPECT_EQ(qz_guest_ptr<SgTexture>(first)->refCount, 1);
    ++qz_guest_ptr<SgTexture>(first)->refCount;
    ASSERT_EQ(read(s, a), a);
    EXPECT_EQ(qz_guest_ptr<SgTexture>(first)->refCount, 1);
    qzsg_SgTextureDestroy(qz_g2h(first));
    EXPECT_EQ(func_004a5540(b(a)), 1);
  }
}

TEST_F(Brushes, RefusedChunksLeaveTheBrushOrStopAtTheTexture) {
  const GuestAddress a = func_004a5470();
  // A version other than 1 is refused before any field is copied, so the colour is still the 255
  // from creation.
  EXPECT_EQ(read(body(2, {1.0f}, 0, 1.0f, 0), a), 0u);
  EXPECT_EQ(b(a)->colourA[0], 255.0f);
  EXPECT_EQ(read(body(1, {1.0f}, 0, 1.0f, 0), a), a);
  EXPECT_EQ(b(a)->colourA[0], 1.0f);
  // One byte less than the 112 the body needs. The refusal again comes before the copy, and 7
  // never reaches the brush.
  const std::vector<uint8_t> shortBody = body(1, {7.0f}, 0, 1.0f, 0).build(111);
  SgStream* s = read_stream(shortBody);
  EXPECT_EQ(func_004a6530(a, qz_h2g(s)), 0u);
  qzsg_SgStreamClose(s, nullptr);
  EXPECT_EQ(b(a)->colourA[0], 1.0f);
  // Texture announced but absent: the fields stay copied; a texture read giving none sets bit 2.
  EXPECT_EQ(read(body(1, {9.0f}, 0, 1.0f, 1), a), 0u);
  EXPECT_EQ(b(a)->colourA[0], 9.0f);
  sg_object_services().textureRead = &BrushTextures::none;
  ChunkBuilder t = body(1, {9.0f}, 0, 1.0f, 1);
  texture_chunk(t);
  EXPECT_EQ(read(t, a), a);
  EXPECT_EQ(b(a)->texture, 0u);
  EXPECT_EQ(b(a)->flags, kBrush2dTextured);
  EXPECT_EQ(func_004a5540(b(a)), 1);
}

TEST_F(Brushes, ColourBytesTruncateAndSaturate) {
  struct Case {
    float v;
    uint8_t byte;
  } cases[] = {{254.9f, 254}, {256.0f, 0}, {-1.0f, 255}, {2147483648.0f, 255}, {1e30f, 255},
               {-2147483648.0f, 0}, {-1e30f, 0}, {300.0f, 44}, {0.0f, 0}};
  // The value is cut towards zero to a 32-bit integer, saturating at its limits, and the low byte
  // is kept. So 256 gives 0 and -1 gives 255, while 2147483648 saturates to 0x7FFFFFFF and gives
  // 255, and -1e30 to 0x80000000 and gives 0.
  for (const Case& c : cases) EXPECT_EQ(brush_colour_byte(c.v), c.byte) << c.v;
  EXPECT_EQ(brush_colour_byte(std::nanf("")), 0);
}

TEST_F(Brushes, TheColourTransformMovesEndPointsAndKeepsChangesUnderANeutralOne) {
  struct Case {
    const char* name;
    float mul, add;
    float base, delta;       // saved colourA component and its change
    float base2, delta2;     // the result
  } cases[] = {
      {"neutral", 1, 0, 250, -100, 250, -100},
      {"neutral rising", 1, 0, 100, 50, 100, 50},
      {"offset 10", 1, 10, 250, -100, 255, -95},
      {"offset limits the end", 1, 10, 200, 50, 210, 45},
      {"half less 200", 0.5f, -200, 250, 0, 0, 0},
      {"half", 0.5f, 0, 200, -100, 100, -50},
  };
  // Start and end are each multiplied, offset and limited to 0..255, and the change is taken
  // between the results. For "offset 10", 250 + 10 is limited to 255 and the end is 150 + 10 =
  // 160, so the change is -95. In "offset limits the end", 200 becomes 210 and 260 becomes 255,
  // which leaves 45.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GuestAddress a = func_004a5470();
    const float sA[4] = {c.base, c.base, c.base, c.base}, sdA[4] = {c.delta, c.delta, c.delta, c.delta};
    // Side B has values in component 0 alone, which is why that is the one checked for B below.
    const float sB[4] = {c.base, 0, 0, 0}, sdB[4] = {c.delta, 0, 0, 0};
    const float mul[4] = {c.mul, c.mul, c.mul, c.mul}, add[4] = {c.add, c.add, c.add, c.add};
    // B's start and change come first, then A's change before A's start. All are float pointers,
    // so a swapped pair would still compile.
    func_004a55b0(b(a), sB, sdB, sdA, sA, mul, add);
    EXPECT_EQ(b(a)->colourA[2], c.base2);
    EXPECT_EQ(b(a)->colourDeltaA[2], c.delta2);
    EXPECT_EQ(b(a)->colourB[0], c.base2);
    EXPECT_EQ(b(a)->colourDeltaB[0], c.delta2);
    EXPECT_EQ(b(a)->rgba[1], brush_colour_byte(c.base2));
    EXPECT_EQ(func_004a5540(b(a)), 1);
  }
}

}  // namespace t2dtest
