// Material colour following the model colour, the uncoloured walk and the special-transparency draw.
#include "Graphics/Model/mdl_color.h"

#include "model_fixture.h"

namespace mdltest {
namespace {

// Builds on the Models fixture, whose recorders replace the material user data and the render
// states. A test puts a material's stored colour into seen().stored, runs a colour or draw
// function, then reads back the material's own bytes or the ordered list of recorded calls.
class MatColor : public Models {
 protected:
  static GuestAddress rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    const GuestAddress c = block(4);
    const uint8_t v[4] = {r, g, b, a};
    std::memcpy(qz_g2h(c), v, 4);
    return c;
  }
};

TEST_F(MatColor, StoredColourTimesModelColour) {
  struct Case {
    // Packed with alpha in the top byte, then red, green and blue: 0x80402010 is alpha 128, red
    // 64, green 32, blue 16.
    uint32_t stored;
    uint8_t colour[4];
    uint32_t flags;
    std::vector<uint8_t> want;
  };
  // Each channel is stored × colour / 255 to the nearest integer. In the sixth row red is 150 ×
  // 200 / 255 = 117.65, so 118, and green is 100 × 100 / 255 = 39.2, so 39.
  const Case cases[] = {
      {0xFF808080, {255, 255, 255, 128}, 0, {128, 128, 128, 128}},
      {0xFFFFFFFF, {255, 255, 255, 255}, 0, {255, 255, 255, 255}},
      {0x00FF0000, {255, 255, 255, 200}, 0, {255, 0, 0, 0}},    // stored alpha 0: transparent
      {0x00FF0000, {255, 255, 255, 200}, 1, {255, 0, 0, 200}},  // flags bit 0: the colour's alpha
      {0x80402010, {128, 255, 0, 255}, 0, {32, 32, 0, 128}},
      {0xFF966400, {200, 100, 255, 255}, 0, {118, 39, 0, 255}},  // 117.65 rounds up to 118
      {0, {255, 255, 255, 255}, 0, {0, 0, 0, 0}},  // never stored: black and transparent
  };
  for (const Case& c : cases) {
    const GuestAddress m = material();
    // The user-data recorder reads this map and answers 0 for a material without an entry, so the
    // last row gives the same answer as a material that was never stored.
    seen().stored[m] = c.stored;
    const GuestAddress g = geometry({m});
    const GuestAddress cl = clump({g});
    EXPECT_EQ(mdlClumpApplyMatColorScale(cl, rgba(c.colour[0], c.colour[1], c.colour[2], c.colour[3]), c.flags), cl);
    EXPECT_EQ(colour_of(m), c.want) << std::hex << c.stored << " flags " << c.flags;
    // The fixture zeroes the geometry, so bit 0x40 can only have been set by the call.
    EXPECT_EQ(qz_guest_ptr<SgpGeometry>(g)->flags & 0x40u, 0x40u);
  }
}

TEST_F(MatColor, EveryMaterialOfEveryAtomicIsRecolouredAndBackedUp) {
  const GuestAddress a = material(), b = material(), c = material();
  for (GuestAddress m : {a, b, c}) seen().stored[m] = 0xFF404040;
  std::vector<GuestAddress> atomics;
  const GuestAddress cl = clump({geometry({a, b}), geometry({c})}, &atomics);
  mdlClumpApplyMatColorScale(cl, rgba(255, 255, 255, 255), 0);
  for (GuestAddress m : {a, b, c}) EXPECT_EQ(colour_of(m), (std::vector<uint8_t>{64, 64, 64, 255}));
  for (GuestAddress at : atomics) EXPECT_EQ(mdlEnsureAtomicMatColors(at), at);
  // The recorder appends on every request and drops no duplicates. Exactly a, b, c therefore means
  // one backup per material over the scale and the ensure calls together, in clump order.
  EXPECT_EQ(seen().backups, (std::vector<GuestAddress>{a, b, c}));
}

TEST_F(MatColor, TheUncolouredWalkStopsAtTheFirstStoredAlpha) {
  const GuestAddress a = material(), b = material();
  // White with alpha 0 still counts as uncoloured, because the walk looks at the stored alpha and
  // not at the colour. Material b has no entry and reads as 0.
  seen().stored[a] = 0x00FFFFFF;
  std::vector<GuestAddress> atomics;
  clump({geometry({a}), geometry({b})}, &atomics);
  const GuestAddress result = block(4);
  // The result word starts at 1 and is only cleared by the callback, so the caller must set it
  // before the walk.
  qz_guest_write32(result, 1);
  EXPECT_EQ(mdlMatColorUncoloredCallback(atomics[0], result), atomics[0]);
  EXPECT_EQ(mdlMatColorUncoloredCallback(atomics[1], result), atomics[1]);
  EXPECT_EQ(qz_guest_read32(result), 1u);
  seen().stored[b] = 0x01000000;
  // A stored alpha of just 1 is enough: the callback returns 0 in place of the atomic and clears
  // the result.
  EXPECT_EQ(mdlMatColorUncoloredCallback(atomics[1], result), 0u);
  EXPECT_EQ(qz_guest_read32(result), 0u);
}

// Flags, alpha: the test word of the first pass.
TEST_F(MatColor, SpecialTransparencyChoosesItsTestWordAndDrawsVisibleAtomicsTwiceWithoutBuckets) {
  struct Case {
    uint16_t flags;
    uint8_t alpha;
    uint32_t test;
  };
  // With 0x0200 alone the alpha decides, and the limit lies between 200 and 201. Adding 0x0400, or
  // leaving 0x0200 out, gives 0x7000F in these rows, while 0x0800 beside 0x0200 leaves the choice
  // by alpha as it was.
  for (const Case& c : {Case{0x0200, 200, 0x7008D}, Case{0x0200, 201, 0x704FD}, Case{0x0600, 201, 0x7000F},
                        Case{0x0000, 100, 0x7000F}, Case{0x0A00, 0, 0x7008D}}) {
    seen().calls.clear();
    const GuestAddress model = mdlInit(kMdlTypeNpc, 1);
    MdlModel* m = mdl_at(model);
    m->flags = static_cast<uint16_t>(kMdlDefaultFlags | kMdlFlagSpecialTransparency | c.flags);
    m->colour[3] = c.alpha;
    m->clump = clump({});
    mdlDrawSpecialTransparent(model);
    // State 14 is read, set to 0 for the first pass and then put back to the 1 that the recorder
    // reported. The second pass uses 0x44 and 0x717FB, the defaults of a new model's alpha and
    // test words.
    const std::vector<std::string> want = {"gs 2=0x64", "gs 3=" + hex(c.test), "state 6=1", "get 14", "state 14=0",
                                           "visible", "state 14=1", "gs 2=0x44", "gs 3=0x717FB", "state 6=1",
                                           "state 8=0", "visible"};
    EXPECT_EQ(seen().calls, want) << std::hex << c.flags << " alpha " << std::dec << int(c.alpha);
  }
}

TEST_F(MatColor, WithBucketsTheSecondPassDrawsTheThreeBucketPasses) {
  const GuestAddress model = mdlInit(kMdlTypeNpc, 1);
  MdlModel* m = mdl_at(model);
  m->flags = kMdlDefaultFlags | kMdlFlagSpecialTransparency | kMdlFlagStOptA;  // first pass: visible atomics
  m->clump = clump({});
  const GuestAddress buckets = block(32);
  std::memset(qz_g2h(buckets), 0, 32);
  // A nonzero address is what selects the bucket passes here; the recorders never look inside the
  // block.
  m->buckets = buckets;
  seen().fog = 0;  // the kept fog state is put back
  mdlDrawSpecialTransparent(model);  // alpha 255: 0x704FD
  // The second "state 14=0" is the value read earlier being restored, not a constant. No gs word
  // is set between the first pass and the buckets.
  const std::vector<std::string> want = {"gs 2=0x64",  "gs 3=0x704FD", "state 6=1",   "get 14",      "state 14=0",
                                         "visible",    "state 14=0",   "state 6=1",   "state 8=0",   "bucket 0 z0",
                                         "bucket 1 z0", "bucket 2 z0"};
  EXPECT_EQ(seen().calls, want);
  // Option 0x0800 sends the second pass to the visible atomics with the model's own words.
  seen().calls.clear();
  m->flags |= kMdlFlagStOptC;
  // 0x48 differs from both the first pass's 0x64 and the default 0x44, so finding it exactly once
  // shows that the second pass took the model's own word.
  m->alpha_word = 0x48;
  mdlDrawSpecialTransparent(model);
  ASSERT_GE(seen().calls.size(), 3u);
  EXPECT_EQ(seen().calls.back(), "visible");
  EXPECT_EQ(std::count(seen().calls.begin(), seen().calls.end(), "gs 2=0x48"), 1);
}

}  // namespace
}  // namespace mdltest
