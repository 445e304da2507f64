// Sprite track resources and effect texture sets on the real engine's textures: frame playback
// and its durations, quads, composite and paired keys, sharing by reference count, jumps, frame
// lookup by counter, and sources that fail their checks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Graphics/Effect/eff_sprite.h"
#include "effect_engine_fixture.h"
#include "epl_builder.h"
#include "tmx_builder.h"

namespace {

using epltest::TextureSetSource;
using epltest::TrackFrameSpec;
using epltest::TrackKeySpec;
using epltest::TrackSource;

constexpr GuestAddress kSource = 0x580000;

std::string tmx() { return TmxBuilder(0, 4, 4).pixels(std::string(64, '\x7F')).build(); }

GuestAddress plant(const std::vector<uint8_t>& bytes) {
  std::memcpy(qz_g2h(kSource), bytes.data(), bytes.size());
  return kSource;
}

TrackFrameSpec fr(int16_t duration, int16_t texture = 0) {
  TrackFrameSpec f;
  f.duration = duration, f.texture = texture;
  return f;
}

class EffSprite : public efftest::EffEngine {
 protected:
  EffTrackQuad quad_{};
  // The frame index of state 0 after each of n advances.
  std::vector<int32_t> play(EffTrackInstance* i, int n) {
    std::vector<int32_t> shown;
    for (int k = 0; k < n; ++k) {
      mdlEffectEvalSubPose(i, &quad_);
      shown.push_back(qz_guest_ptr<EffTrackKeyState>(i->states)->frame);
    }
    return shown;
  }
};

TEST_F(EffSprite, FramesShowForTheirDurationsAndStopOnTheLastUnderTheStopFlag) {
  TrackSource src;
  src.images = {tmx()};
  src.keys.resize(2);
  src.keys[0].frames = {fr(2), fr(0), fr(1)};
  src.keys[1] = src.keys[0];
  src.keys[1].flags = kEffKeyStopAtEnd;
  EffTrackInstance* i = FUN_00322530(plant(src.build()));
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->playing, 1);
  EXPECT_EQ(i->activeStates, 1);
  // After the start frame 0 shows for two advances; an entered frame for its duration + 1.
  EXPECT_EQ(play(i, 9), (std::vector<int32_t>{0, 0, 1, 2, 2, 0, 0, 0, 1}));
  FUN_003226b0(i, 1);
  EXPECT_EQ(play(i, 7), (std::vector<int32_t>{0, 0, 1, 2, 2, 2, 2}));
  EXPECT_EQ(i->playing, 0);
  // A jump: frame 7 of a 3-frame key is frame 1, and the result counts the wraps.
  EXPECT_EQ(mdlEffectWrapTrackFrames(i, 7), 2);
  EXPECT_EQ(qz_guest_ptr<EffTrackKeyState>(i->states)->frame, 1);
  EXPECT_EQ(qz_guest_ptr<EffTrackKeyState>(i->states)->remaining, 1);
  FUN_00322660(i);
}

TEST_F(EffSprite, AQuadCarriesTheFrameAndItsTexture) {
  raster_width() = 64, raster_height() = 32;
  TrackSource src;
  src.images = {tmx()};
  TrackFrameSpec f;
  f.width = 40, f.height = 20, f.pivotX = 5, f.pivotY = 2;
  f.u0 = 16 << 4, f.v0 = 8 << 4, f.u1 = (48 << 4) | 0xF, f.v1 = 32 << 4;
  f.frameWord = 0xABCD1234;
  src.keys.resize(3);
  src.keys[0].frames = {f};
  src.keys[0].flags = kEffKeyExtraWord | kEffKeyBlend3;
  src.keys[0].extras = {-77};
  src.keys[1].frames = {f};
  src.keys[1].frames[0].texture = 3;  // no such texture
  src.keys[1].flags = kEffKeyBlend2 | kEffKeyBlend3;
  EffTrackInstance* i = FUN_00322530(plant(src.build()));
  ASSERT_NE(i, nullptr);
  mdlEffectEvalSubPose(i, &quad_);
  EXPECT_EQ(quad_.centreX, 15.0f);
  EXPECT_EQ(quad_.centreY, 8.0f);
  EXPECT_EQ(quad_.halfWidth, 20.0f);
  EXPECT_EQ(quad_.halfHeight, 10.0f);
  EXPECT_EQ(quad_.frameWord, 0xABCD1234u);
  EXPECT_EQ(quad_.texture, FUN_00322da0(i, 0));
  EXPECT_NE(quad_.texture, 0u);
  EXPECT_EQ(quad_.u0, 0.25f);
  EXPECT_EQ(quad_.v0, 0.25f);
  EXPECT_EQ(quad_.u1, 0.75f) << "the fraction bits are dropped";
  EXPECT_EQ(quad_.v1, 1.0f);
  EXPECT_EQ(quad_.blend, 3);
  EXPECT_EQ(quad_.extra, -77);
  EXPECT_EQ(quad_.textureWidth, 64.0f);
  EXPECT_EQ(quad_.textureHeight, 32.0f);
  FUN_003226b0(i, 1);
  mdlEffectEvalSubPose(i, &quad_);
  EXPECT_EQ(quad_.blend, 2);
  EXPECT_EQ(quad_.extra, -1);
  EXPECT_EQ(quad_.texture, 0u) << "a texture index past the resource's gives no texture";
  EXPECT_EQ(quad_.u0, 0.0f);
  EXPECT_EQ(FUN_00322da0(i, -1), 0u);
  FUN_00322660(i);
}

TEST_F(EffSprite, CompositeAndPairedKeysPlaySeveralStates) {
  TrackSource src;
  src.images = {tmx()};
  src.keys.resize(4);
  src.keys[0].frames = {fr(0), fr(0)};
  src.keys[1].frames = {fr(3)};
  src.keys[2].subKeys = {{0, 0}, {1, 2}, {9, 0}, {1, -3}};  // the third names no key
  src.keys[3].frames = {fr(1)};
  src.keys[3].pairing = 0x40;  // paired with a key that does not exist
  src.keys[0].pairing = 0x80;
  EffTrackInstance* i = FUN_00322530(plant(src.build()));
  ASSERT_NE(i, nullptr);
  const auto* res = qz_guest_ptr<EffTrackResource>(i->resource);
  EXPECT_EQ(res->keyStates, 4);
  EXPECT_EQ(i->mode, 0x80u) << "key 0 starts paired";
  EXPECT_EQ(i->activeStates, 2);
  FUN_003226b0(i, 2);
  EXPECT_EQ(i->mode, 0x10000000u);
  EXPECT_EQ(i->activeStates, 4);
  const auto* s = qz_guest_ptr<EffTrackKeyState>(i->states);
  EXPECT_EQ(s[0].frame, 0);
  EXPECT_EQ(s[1].frame, -2) << "a start delay of 2";
  EXPECT_EQ(s[1].remaining, 3);
  EXPECT_EQ(s[2].key, 0u) << "a bad key index acts as a key of 0 frames";
  EXPECT_EQ(s[3].frame, 0) << "a negative start delay starts at the first frame";
  // The delayed state shows nothing until its delay has run.
  EffTrackKeyState* delayed = qz_guest_ptr<EffTrackKeyState>(i->states + 20);
  mdlEffectAdvanceTrackQuad(i, delayed, &quad_);
  EXPECT_EQ(quad_.texture, 0u);
  mdlEffectAdvanceTrackQuad(i, delayed, &quad_);
  EXPECT_EQ(delayed->frame, 0);
  mdlEffectAdvanceTrackQuad(i, delayed, &quad_);
  EXPECT_NE(quad_.texture, 0u);
  mdlEffectAdvanceTrackQuad(i, qz_guest_ptr<EffTrackKeyState>(i->states + 40), &quad_);
  EXPECT_EQ(quad_.texture, 0u);
  FUN_003226b0(i, 3);
  EXPECT_EQ(i->activeStates, 2);
  mdlEffectAdvanceTrackQuad(i, qz_guest_ptr<EffTrackKeyState>(i->states + 20), &quad_);
  EXPECT_EQ(quad_.texture, 0u) << "the missing partner shows nothing";
  // Keys outside the source and keys of 0 frames leave the instance as it was.
  FUN_003226b0(i, 4);
  FUN_003226b0(i, -1);
  EXPECT_EQ(i->key, 3);
  FUN_00322660(i);
}

TEST_F(EffSprite, SharedResourcesAreDestroyedByTheLastRelease) {
  TrackSource src;
  src.images = {tmx(), tmx()};
  src.keys.resize(1);
  src.keys[0].frames = {fr(0, 1)};
  EffTrackInstance* a = FUN_00322530(plant(src.build()));
  ASSERT_NE(a, nullptr);
  EffTrackInstance* b = FUN_003225d0(a);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->resource, a->resource);
  auto* res = qz_guest_ptr<EffTrackResource>(a->resource);
  EXPECT_EQ(res->refCount, 2);
  EXPECT_EQ(res->data, a->resource + 28);
  EXPECT_EQ(res->keys, a->resource + 36);
  EXPECT_EQ(res->self, a->resource);
  auto* tex = qz_guest_ptr<SgTexture>(FUN_00322da0(a, 1));
  tex->refCount += 1;  // our own hold, to see the resource's release
  FUN_00322660(a);
  EXPECT_EQ(tex->refCount, 2);
  FUN_00322660(b);
  EXPECT_EQ(tex->refCount, 1);
  qzsg_SgTextureDestroy(tex);
}

TEST_F(EffSprite, HostileTrackSources) {
  TrackSource src;
  src.images = {tmx()};
  src.keys.resize(2);
  src.keys[0].frames = {fr(0)};
  src.keys[1].frames = {fr(0), fr(0)};
  src.keys[1].framesOffsetOverride = 0x7FFFFFF0;
  src.keys.push_back(src.keys[0]);
  src.keys[2].framesOffsetOverride = 10;  // inside the track data, but not word-aligned
  // A key count beyond the track data, or negative: no resource.
  for (int32_t keys : {1000, -1, 0x7FFFFFFF}) {
    TrackSource bad = src;
    bad.keyCountOverride = keys;
    EXPECT_EQ(FUN_00322530(plant(bad.build())), nullptr) << keys;
  }
  // A frame list outside the track data makes a key of 0 frames; key count 0 as well.
  EffTrackInstance* i = FUN_00322530(plant(src.build()));
  ASSERT_NE(i, nullptr);
  FUN_003226b0(i, 1);
  FUN_003226b0(i, 2);
  EXPECT_EQ(i->key, 0);
  TrackSource empty = src;
  empty.keys[0].frameCountOverride = 0;
  EffTrackInstance* e = FUN_00322530(plant(empty.build()));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->activeStates, 0) << "key 0 of 0 frames starts nothing";
  EXPECT_EQ(mdlEffectWrapTrackFrames(e, 5), 0);
  FUN_00322660(e);
  FUN_00322660(i);
}

// ---- Texture sets ----

TEST_F(EffSprite, TextureSetFramesByCounter) {
  TextureSetSource src;
  src.durationWords = {1, 2};  // two and three counters: total 5
  src.images = {tmx(), tmx()};
  EffTextureSet* loop = nullptr;
  for (uint8_t flags : {uint8_t(0), uint8_t(kEffSetLoop | kEffSetDoubleV)}) {
    src.flags = flags;
    EffTextureSet* s = FUN_00322dc0(plant(src.build()));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->totalFrames, 5);
    EXPECT_EQ(s->refCount, 1);
    EXPECT_EQ(s->minusOne, -1);
    EXPECT_EQ(s->entries, qz_h2g(s) + 40);
    EXPECT_EQ(s->textures, qz_h2g(s) + 72);
    const GuestAddress t0 = qz_guest_read32(s->textures), t1 = qz_guest_read32(s->textures + 4);
    ASSERT_NE(t0, t1);
    uint32_t out[5];
    for (int32_t c = 0; c < 5; ++c) {
      FUN_00322fd0(s, out, c);
      EXPECT_EQ(out[4], c < 2 ? t0 : t1) << "counter " << c;
    }
    FUN_00322fd0(s, out, 7);
    EXPECT_EQ(out[4], t1) << (flags ? "7 mod 5 = 2" : "past the end: the last frame");
    float f[4];
    std::memcpy(f, out, 16);
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(f[1], flags ? 2.0f : 1.0f);
    EXPECT_EQ(f[2], 32.0f);
    EXPECT_EQ(f[3], 16.0f);
    if (flags) loop = s;
    else FUN_00322f20(s);
  }
  // Shared by two users: the textures go with the second release only.
  EXPECT_EQ(FUN_00322fb0(loop), loop);
  auto* tex = qz_guest_ptr<SgTexture>(qz_guest_read32(loop->textures));
  tex->refCount += 1;
  FUN_00322f20(loop);
  EXPECT_EQ(tex->refCount, 2);
  FUN_00322f20(loop);
  EXPECT_EQ(tex->refCount, 1);
  qzsg_SgTextureDestroy(tex);
}

TEST_F(EffSprite, HostileTextureSets) {
  TextureSetSource src;
  src.images = {tmx(), tmx()};
  src.durationWords = {0xFFFFFFFFu, 0xFFFFFFFFu};  // entries of 0 counters: a total of 0
  src.flags = kEffSetLoop;
  EffTextureSet* s = FUN_00322dc0(plant(src.build()));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->totalFrames, 0);
  uint32_t out[5];
  FUN_00322fd0(s, out, 3);
  EXPECT_EQ(out[4], qz_guest_read32(s->textures)) << "a total of 0 gives frame 0";
  FUN_00322f20(s);
  // Frame counts that are negative or past the cap give no set.
  for (int32_t n : {-1, 100000}) {
    TextureSetSource bad = src;
    bad.countOverride = n;
    EXPECT_EQ(FUN_00322dc0(plant(bad.build())), nullptr) << n;
  }
  // An image size running out of guest memory: that frame and the ones after get no texture.
  TextureSetSource big = src;
  big.durationWords = {0, 0};
  std::vector<uint8_t> bytes = big.build();
  const uint32_t huge = 0xF0000000u;
  std::memcpy(bytes.data() + 16 + 4, &huge, 4);
  EffTextureSet* t = FUN_00322dc0(plant(bytes));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(qz_guest_read32(t->textures), 0u);
  EXPECT_EQ(qz_guest_read32(t->textures + 4), 0u);
  FUN_00322fd0(t, out, 1);
  EXPECT_EQ(out[4], 0u);
  FUN_00322f20(t);
}

}  // namespace
