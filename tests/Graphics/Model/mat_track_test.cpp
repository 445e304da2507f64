// Material keyframe tracks: key search, sampling, blending and what a sample writes into a material.
#include "Graphics/Model/mdl_mat_track.h"
#include <cstring>
#include <limits>

#include "model_fixture.h"

namespace mdltest {
namespace {

// Lays out keyframe tracks and sample records by hand in guest memory. The samplers return the
// address of a fixed record per kind of result, so a test must read a sample before taking the
// next one of the same kind.
class MatTrack : public Models {
 protected:
  // A track of keys {time, values...} laid out with the given stride.
  static GuestAddress track(const std::vector<std::vector<float>>& keys, int32_t stride, float duration = 0.0f) {
    const GuestAddress k = block(static_cast<uint32_t>(stride * keys.size()) + 4);
    // Key i starts at byte stride × i and only the given floats are copied. The stride must be at
    // least 4 bytes per float, or the next key would overwrite the end of this one.
    for (size_t i = 0; i < keys.size(); ++i)
      std::memcpy(qz_g2h(k + static_cast<uint32_t>(stride * i)), keys[i].data(), 4 * keys[i].size());
    // The header takes the key count, duration, stride and address of the first key, in that
    // order.
    const GuestAddress t = block(sizeof(MdlMatTrack));
    *qz_guest_ptr<MdlMatTrack>(t) = {static_cast<int32_t>(keys.size()), duration, stride, k};
    return t;
  }
  // Reads the i-th 4-byte word of a sample record as a float: word 0 is the time and the values
  // start at word 1.
  static float field(GuestAddress record, uint32_t i) {
    float f;
    std::memcpy(&f, qz_g2h(record + 4 * i), 4);
    return f;
  }
  static GuestAddress colour_bytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    const GuestAddress c = block(4);
    const uint8_t v[4] = {r, g, b, a};
    std::memcpy(qz_g2h(c), v, 4);
    return c;
  }
};

TEST_F(MatTrack, ScalarSamplesInterpolateHoldTheLastKeyAndExtendTheFirstSegment) {
  const GuestAddress t = track({{0, 0}, {10, 1}, {20, 0}}, 8);
  struct Case {
    float time, value;
    int32_t index;
  };
  // A time equal to a key's selects that key, so 10 gives index 1. Before the first key the first
  // segment is extended: at -5 the weight is -5 / 10, which gives -0.5. Past the last key, 25
  // keeps that key's value 0.
  for (const Case& c : {Case{5, 0.5f, 0}, Case{10, 1.0f, 1}, Case{25, 0.0f, 2}, Case{-5, -0.5f, 0},
                        Case{15, 0.5f, 1}, Case{20, 0.0f, 2}}) {
    EXPECT_EQ(mdlFindTrackKeyIndex(t, c.time), c.index) << c.time;
    const GuestAddress r = mdlSampleTrackScalar(t, c.time);
    EXPECT_EQ(r, kMdlScalarSample);
    EXPECT_EQ(field(r, 0), c.time);
    EXPECT_EQ(field(r, 1), c.value) << c.time;
  }
  // Two keys: the second key's time gives its value exactly.
  const GuestAddress two = track({{0, from_bits(0x3DCCCCCD)}, {10, from_bits(0x3F4CCCCD)}}, 8);
  // Compared by bits, because adding the whole difference to the first value could miss the second
  // key's value in the last place.
  EXPECT_EQ(bits(field(mdlSampleTrackScalar(two, 10), 1)), 0x3F4CCCCDu);
}

TEST_F(MatTrack, TheSearchStepsByTheStrideAndColourTracksSampleThreeValues) {
  // A stride of 24 on 16-byte colour keys: the extra words are never read as values.
  const GuestAddress t = track({{0, 0, 1, 0.5f, 9, 9}, {4, 1, 0, 0.5f, 9, 9}}, 24);
  // Time 1 of 4 is a weight of 0.25, so the first value rises from 0 to 0.25, the second falls
  // from 1 to 0.75 and the third stays at 0.5.
  const GuestAddress r = mdlSampleVec4Track(t, 1.0f);
  EXPECT_EQ(r, kMdlColourSample);
  EXPECT_EQ(field(r, 1), 0.25f);
  EXPECT_EQ(field(r, 2), 0.75f);
  EXPECT_EQ(field(r, 3), 0.5f);
  // The second key lies at byte 24. A search stepping by the 16 bytes of the values would read a
  // filler 9 as its time.
  EXPECT_EQ(mdlFindTrackKeyIndex(t, 4.0f), 1);
}

TEST_F(MatTrack, ASingleKeyBeforeItsTimeGivesThatKey) {
  const GuestAddress t = track({{10, 0.75f}}, 8);
  // With a single key, a time before it gives -1, unlike the three-key track where -5 gave index
  // 0. The sampler has to turn this into key 0 and not read in front of the array.
  EXPECT_EQ(mdlFindTrackKeyIndex(t, 5.0f), -1);
  EXPECT_EQ(field(mdlSampleTrackScalar(t, 5.0f), 1), 0.75f);
  EXPECT_EQ(field(mdlSampleTrackScalar(t, 15.0f), 1), 0.75f);
}

TEST_F(MatTrack, TwoTracksBlendByTheWeightIntoTheBlendRecord) {
  const GuestAddress a = track({{0, 0}, {10, 1}}, 8), b = track({{0, 1}, {10, 1}}, 8);
  qz_guest_write32(kMdlScalarBlend, 0xDEADBEEF);
  // Each track has its own time: the first gives 0.5 at 5, the second gives 1 at 0, and half of
  // each makes 0.75.
  const GuestAddress r = mdlBlendTrackSamples(a, b, 5.0f, 0.0f, 0.5f);
  EXPECT_EQ(r, kMdlScalarBlend);
  EXPECT_EQ(field(r, 1), 0.75f);
  EXPECT_EQ(qz_guest_read32(kMdlScalarBlend), 0xDEADBEEFu);  // its time field is not written
  const GuestAddress ca = track({{0, 0, 0, 0}}, 16), cb = track({{0, 1, 0.5f, 0.25f}}, 16);
  const GuestAddress c = mdlBlendVec4Tracks(ca, cb, 0.0f, 0.0f, 0.5f);
  EXPECT_EQ(c, kMdlColourBlend);
  EXPECT_EQ(field(c, 1), 0.5f);
  EXPECT_EQ(field(c, 3), 0.125f);
}

TEST_F(MatTrack, BlendingTowardAColourReachesItsTransparencyAtWeightOne) {
  const GuestAddress t = track({{0, 0.25f}, {10, 0.25f}}, 8);
  const GuestAddress colour = colour_bytes(255, 0, 51, 0);  // alpha 0: transparency 1
  // The track holds transparency, so the colour's alpha is turned round as 1 - alpha / 255 before
  // blending. Weight 0 keeps the track's 0.25 and weight 1 gives the colour's value alone.
  EXPECT_EQ(field(mdlBlendTrackWithAlpha(t, 5, colour, 1.0f), 1), 1.0f);
  EXPECT_EQ(field(mdlBlendTrackWithAlpha(t, 5, colour, 0.0f), 1), 0.25f);
  const GuestAddress opaque = colour_bytes(0, 0, 0, 255);
  EXPECT_EQ(field(mdlBlendTrackWithAlpha(t, 5, opaque, 1.0f), 1), 0.0f);
  const GuestAddress c = track({{0, 0.5f, 0.5f, 0.5f}}, 16);
  // Here the bytes are divided by 255 without being turned round: 255 becomes 1 and 0 stays 0.
  const GuestAddress r = mdlBlendTrackColorBytes(c, 0, colour, 1.0f);
  EXPECT_EQ(field(r, 1), 1.0f);
  EXPECT_EQ(field(r, 2), 0.0f);
  // s + (c - s) × 1 under truncating adds: one unit below 51/255 itself.
  const float blue = qzpc_ee_div(51.0f, 255.0f);
  EXPECT_EQ(bits(field(r, 3)), bits(qzpc_ee_add(0.5f, qzpc_ee_sub(blue, 0.5f))));
  EXPECT_EQ(bits(field(r, 3)), bits(blue) - 1);
}

TEST_F(MatTrack, ATransparencySampleSetsTheStoredAlphaAndKeepsTheStoredColour) {
  const GuestAddress m = material();
  seen().stored[m] = 0x10203040;
  const GuestAddress record = block(8);
  const float v[2] = {0, 0.25f};
  std::memcpy(qz_g2h(record), v, 8);
  mdlApplyMaterialColorRow(record, m);
  // Exactly one write must go through the user-data call, since the stored colour and not the
  // material record carries the result.
  ASSERT_EQ(seen().stored_writes.size(), 1u);
  EXPECT_EQ(seen().stored[m], 0xBF203040u);  // alpha 191 = 0.75 × 255 truncated
  EXPECT_EQ(colour_of(m), (std::vector<uint8_t>{255, 255, 255, 255}));  // the material's own bytes stay
}

TEST_F(MatTrack, AColourSampleWritesTruncatedBytesAndLeavesAlpha) {
  const GuestAddress m = material({}, {1, 2, 3, 4});
  const GuestAddress record = block(16);
  // 0.999 × 255 = 254.7 and 0.5 × 255 = 127.5 become 254 and 127; rounding to nearest would give
  // 255 and 128.
  const float v[4] = {0, 1.0f, 0.999f, 0.5f};
  std::memcpy(qz_g2h(record), v, 16);
  mdlStoreColorBytes(record, m);
  EXPECT_EQ(colour_of(m), (std::vector<uint8_t>{255, 254, 127, 4}));
}

// A file's NaN or huge colour converts as the console converts (NaN 0, past the int range the
// saturated word), never through the host's undefined cast.
TEST_F(MatTrack, ANaNOrHugeColourTakesTheConsoleConversion) {
  const GuestAddress m = material({}, {1, 2, 3, 4});
  const GuestAddress record = block(16);
  // The huge values saturate to 0x7FFFFFFF and 0x80000000, and only the low byte is kept: 0xFF for
  // the positive one and 0 for the negative one.
  const float v[4] = {0, std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f};
  std::memcpy(qz_g2h(record), v, 16);
  mdlStoreColorBytes(record, m);
  EXPECT_EQ(colour_of(m), (std::vector<uint8_t>{0, 0xFF, 0, 4}));
  const float alpha[2] = {0, -1e30f};  // 1 - (-1e30) is past the range: 0x7FFFFFFF, low byte 0xFF
  std::memcpy(qz_g2h(record), alpha, 8);
  seen().stored[m] = 0x10203040;
  mdlApplyMaterialColorRow(record, m);
  EXPECT_EQ(seen().stored[m], 0xFF203040u);
}

TEST_F(MatTrack, TheChannelTableHoldsTheTwoAnimatedChannelsAndTheFixedThird) {
  EXPECT_EQ(kMdlMatTrackKinds[0].apply, &mdlApplyMaterialColorRow);
  EXPECT_EQ(kMdlMatTrackKinds[1].sample, &mdlSampleVec4Track);
  // The third channel gives its fixed record even for a null track address, and its blend entry is
  // null, so a caller must check before blending.
  EXPECT_EQ(kMdlMatTrackKinds[2].sample(0, 1.0f), kMdlFixedSample);
  EXPECT_EQ(kMdlMatTrackKinds[2].blend, nullptr);
  EXPECT_EQ(kMdlMatTrackKinds[3].apply, nullptr);
}

}  // namespace
}  // namespace mdltest
