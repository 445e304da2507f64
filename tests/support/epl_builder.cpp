/*
 * Turns test specs into the byte images of an effect file and its parameter blocks. Each build()
 * sizes a zero-filled byte vector and writes fields at fixed offsets, so bytes that no write
 * touches stay 0. put and put4f never grow the vector, so the space must exist before they are
 * called. Hostile modes and overrides replace stored words, while sizes still follow the real
 * contents. The words() methods flatten a shape into 32-bit words for
 * EmitterParamsSpec::shapeWords, and TrackParamsSpec embeds such an emitter block in turn.
 */
#include "epl_builder.h"

#include <algorithm>
#include <cstring>

namespace epltest {

namespace {

// The argument's type sets how many bytes are written: a uint8_t fills one byte, a float or
// int32_t four. Changing a field's type, or passing a literal of another width, therefore changes
// the image. Bytes land in host order, and memcpy allows offsets that aren't aligned for T.
template <class T>
void put(std::vector<uint8_t>& b, size_t at, T v) {
  std::memcpy(b.data() + at, &v, sizeof v);
}
void put4f(std::vector<uint8_t>& b, size_t at, const float* v) { std::memcpy(b.data() + at, v, 16); }

// The 144-byte node head as an entry holds it.
void put_head(std::vector<uint8_t>& b, size_t at, const EplNodeSpec& n) {
  const float unit[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  const float ones[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  put4f(b, at + 0, unit);
  put4f(b, at + 16, unit);
  put4f(b, at + 32, ones);
  put4f(b, at + 64, n.position);
  put4f(b, at + 80, n.rotation);
  put(b, at + 96, n.scale);
  put(b, at + 100, n.colour);
  put(b, at + 104, n.flags);
  put(b, at + 116, 1.0f);
  put(b, at + 128, n.startFrame);
  put(b, at + 132, n.nodeFlags);
}

}  // namespace

std::vector<uint8_t> EplImage::build() const {
  const uint32_t count = static_cast<uint32_t>(nodes.size());
  // Header, entries and data records lie back to back, so the offset one record past the last is
  // the image size: two nodes give 144 + 2 * 192 + 2 * 64 = 656 bytes.
  std::vector<uint8_t> b(epl_data_offset(count, count), 0);
  put4f(b, 0, baseOffset);
  put(b, 104, flags);
  put(b, 116, scaleFactor);
  put(b, 128, hostile == EplHostile::kHugeCount ? int32_t{0x7FFFFFFF} : static_cast<int32_t>(count));
  put(b, 136, hostile == EplHostile::kUnalignedTable ? kEplHeaderSize + 2 : kEplHeaderSize);
  for (uint32_t i = 0; i < count; ++i) {
    const EplNodeSpec& n = nodes[i];
    const size_t e = kEplHeaderSize + kEplEntrySize * i;
    put_head(b, e, n);
    uint32_t entry_flags = 0;
    int32_t data = static_cast<int32_t>(epl_data_offset(count, i));
    int32_t parent = n.parent;
    // A shared entry stores the index of another entry where an unshared one stores a byte offset,
    // and bit 0 tells the two readings apart. Its own data record is still written below, which
    // keeps epl_data_offset valid for the entries after it.
    if (n.sharedWith >= 0) entry_flags |= 1, data = n.sharedWith;
    if (n.parent >= 0) entry_flags |= 2;
    // These faults touch the first entry alone and come after the normal values so that they win.
    if (i == 0) {
      // A forward index that is a multiple of 4: an odd one is an unaligned offset, refused.
      if (hostile == EplHostile::kForwardShared) entry_flags |= 1, data = 4;
      if (hostile == EplHostile::kUnalignedData) data += 2;
      if (hostile == EplHostile::kBadParent) entry_flags |= 2, parent = 1000;
      if (hostile == EplHostile::kOffsetPastEnd) data = static_cast<int32_t>(b.size()) - 8;
    }
    put(b, e + 144, data);
    put(b, e + 148, parent);
    put(b, e + 152, entry_flags);
    // The name field has 36 bytes, +156 to +191. Copying at most 35 leaves the last one at its
    // initial 0, so a longer name is cut but still terminated.
    std::strncpy(reinterpret_cast<char*>(b.data() + e + 156), n.name.c_str(), 35);
    const size_t d = epl_data_offset(count, i);
    put(b, d + 4, hostile == EplHostile::kKind40 && i == 0 ? uint16_t{40} : n.kind);
    put(b, d + 12, n.variant);
    put(b, d + 28, n.subtype);
    put(b, d + 32, n.refB);
    put(b, d + 36, n.companionB);
  }
  return b;
}

std::vector<uint8_t> TrackSource::build() const {
  const uint32_t count = static_cast<uint32_t>(keys.size());
  // Only the 8-byte head and the key table have a fixed place. Frame lists, extras, the image
  // table and the images are appended, so each offset is taken from b.size() before the growth and
  // stored in the word that points there.
  std::vector<uint8_t> b(8 + 20 * count, 0);
  put(b, 4, keyCountOverride.value_or(static_cast<int32_t>(count)));
  for (uint32_t k = 0; k < count; ++k) {
    const TrackKeySpec& key = keys[k];
    const size_t e = 8 + 20 * k;
    // Sub-keys take precedence: when a key has both, its frames are not written and the stored
    // count is that of the sub-keys.
    const bool composite = !key.subKeys.empty();
    const uint32_t list = static_cast<uint32_t>(b.size());
    int32_t n = 0;
    if (composite) {
      n = static_cast<int32_t>(key.subKeys.size());
      b.resize(b.size() + 24 * key.subKeys.size(), 0);
      for (size_t i = 0; i < key.subKeys.size(); ++i) {
        put(b, list + 24 * i, key.subKeys[i].first);
        put(b, list + 24 * i + 2, key.subKeys[i].second);
      }
    } else {
      n = static_cast<int32_t>(key.frames.size());
      b.resize(b.size() + 24 * key.frames.size(), 0);
      for (size_t i = 0; i < key.frames.size(); ++i) {
        const TrackFrameSpec& f = key.frames[i];
        const size_t a = list + 24 * i;
        const int16_t h[10] = {f.width, f.height, f.pivotX, f.pivotY, f.u0, f.v0, f.u1, f.v1, f.texture, f.duration};
        std::memcpy(b.data() + a, h, 20);
        put(b, a + 20, f.frameWord);
      }
    }
    const uint32_t extras = static_cast<uint32_t>(b.size());
    b.resize(b.size() + 4 * key.extras.size(), 0);
    for (size_t i = 0; i < key.extras.size(); ++i) put(b, extras + 4 * i, key.extras[i]);
    put(b, e, key.framesOffsetOverride.value_or(static_cast<int32_t>(list)));
    // Stored even for a key without extras, where it equals the end of the frame list.
    put(b, e + 4, static_cast<int32_t>(extras));
    put(b, e + 8, key.pairing);
    put(b, e + 12, key.frameCountOverride.value_or(n));
    put(b, e + 16, key.flags | (composite ? 0x10000000u : 0u));
  }
  // The track data's length is known only now, so word 0 is filled last. One key with one frame
  // and no extras gives 8 + 20 + 24 = 52; with one image, the count is at 52, the offset at 56 and
  // the image at 60.
  const uint32_t t = static_cast<uint32_t>(b.size());
  put(b, 0, static_cast<int32_t>(t));
  b.resize(t + 4 + 4 * images.size(), 0);
  put(b, t, static_cast<int32_t>(images.size()));
  for (size_t i = 0; i < images.size(); ++i) {
    put(b, t + 4 + 4 * i, static_cast<int32_t>(b.size()));
    b.insert(b.end(), images[i].begin(), images[i].end());
  }
  return b;
}

std::vector<uint8_t> TextureSetSource::build() const {
  const uint32_t n = static_cast<uint32_t>(durationWords.size());
  std::vector<uint8_t> b(16 + 16 * n, 0);
  put(b, 4, countOverride.value_or(static_cast<int32_t>(n)));
  put(b, 8, flags);
  // durationWords decides the number of entries. A frame without an image gets a byte count of 0,
  // while surplus images are still appended but have no entry.
  for (uint32_t i = 0; i < n; ++i) {
    put(b, 16 + 16 * i, durationWords[i]);
    put(b, 16 + 16 * i + 4, static_cast<uint32_t>(i < images.size() ? images[i].size() : 0));
  }
  for (const std::string& image : images) b.insert(b.end(), image.begin(), image.end());
  return b;
}

std::vector<uint8_t> EmitterParamsSpec::build() const {
  std::vector<uint8_t> b(kEmitterParamsHead + 4 * shapeWords.size(), 0);
  put4f(b, 0x00, position);
  put4f(b, 0x10, rotation);
  put(b, 0x20, emitDuration);
  put(b, 0x24, emitRate);
  put(b, 0x54, queueSlot);
  put(b, 0xB8, lifetime);
  put(b, 0xBC, localSpace);
  put(b, 0xBD, prewarm);
  put(b, 0xC0, trailSteps);
  put(b, 0xC4, pointsPerStep);
  for (size_t i = 0; i < shapeWords.size(); ++i) put(b, kEmitterParamsHead + 4 * i, shapeWords[i]);
  return b;
}

std::vector<uint8_t> ThunderParamsSpec::build() const {
  std::vector<uint8_t> b(kThunderParamsSize, 0);
  put(b, 0, uint8_t(3));  // colour keys: the start colour throughout
  put(b, 4, startColor);
  put(b, 36, alpha);
  put(b, 40, queueSlot);
  put(b, 44, 0.0f);
  put(b, 48, 1.0f);
  put(b, 52, hostile == ThunderHostile::kLifeMinus1 ? 0xFFFFFFFFu : life);
  put(b, 56, stripCount);
  const uint32_t segments = hostile == ThunderHostile::kSegments70000   ? 70000u
                            : hostile == ThunderHostile::kSegmentsMinus1 ? 0xFFFFFFFFu
                                                                          : segmentCount;
  put(b, 60, segments);
  put(b, 64, restartWait);
  put(b, 68, sway);
  put(b, 76, waveCount);
  put(b, 80, amplitude);
  put(b, 84, drift);
  put(b, 88, driftSpread);
  put(b, 92, depthTest);
  put(b, 104, fadeInRows);
  put(b, 108, fadeOutRows);
  put(b, 112, coreColor);
  put(b, 116, innerColor);
  put(b, 120, outerColor);
  put(b, 124, coreHalfWidth);
  put(b, 128, glowWidth);
  put(b, 132, length);
  put(b, 136, orbitTilted);
  const float orbit[8] = {radiusStart, radiusStartSpread, radiusEnd, radiusEndSpread, liftRange, orbitSpeed,
                          orbitSpeedSpread, orbitAccel};
  // Eight floats from +140 end at 172, exactly the block size, so a further field would need a
  // larger kThunderParamsSize.
  for (int i = 0; i < 8; ++i) put(b, 140 + 4 * i, orbit[i]);
  return b;
}

// Offsets are those of the finished block, so 0x60 is taken off to index words: 0x6C lands in
// words[3]. The 17 words cover 0x60 to 0xA3, and an offset must stay in that range.
void FlashParamsSpec::set(uint32_t offset, float v) { std::memcpy(&words[(offset - 0x60) / 4], &v, 4); }
void FlashParamsSpec::set_int(uint32_t offset, int32_t v) { std::memcpy(&words[(offset - 0x60) / 4], &v, 4); }
// Changes one byte and keeps the other three of its word: 0x8D is 45 past 0x60, so it is byte 1 of
// words[11].
void FlashParamsSpec::set_byte(uint32_t offset, uint8_t v) {
  uint8_t* w = reinterpret_cast<uint8_t*>(&words[(offset - 0x60) / 4]);
  w[(offset - 0x60) % 4] = v;
}

// build() and size() go by variant, so a hostile number never changes the block's layout; the
// caller has to put this result into the node itself.
uint16_t FlashParamsSpec::node_variant() const {
  return hostile == FlashHostile::kVariant0 ? 0 : hostile == FlashHostile::kVariant10 ? 10 : variant;
}

uint32_t FlashParamsSpec::size() const { return variant < 7 ? kFlashParamsSize[variant] : 0xA4; }

std::vector<uint8_t> FlashParamsSpec::build() const {
  // The shared head is written for all variants and ends at +0x5F, so variant 0, whose size is 0,
  // still needs 0x60 bytes.
  std::vector<uint8_t> b(std::max<uint32_t>(size(), 0x60), 0);
  put(b, 0x00, uint8_t(3));  // colour keys: the start colour throughout
  put(b, 0x04, startColor);
  put(b, 0x24, alpha);
  put(b, 0x28, queueSlot);
  put(b, 0x2C, fadeInEnd);
  put(b, 0x30, fadeOutStart);
  put(b, 0x34, hostile == FlashHostile::kDurationMinus1 ? 0xFFFFFFFFu : duration);
  put(b, 0x38, hostile == FlashHostile::kSlotsMinus1 ? -1 : hostile == FlashHostile::kSlots20000 ? 20000 : slotCount);
  put(b, 0x44, slotFadeIn);
  put(b, 0x48, slotFadeOut);
  put(b, 0x4C, slotLife);
  put(b, 0x50, spawnPerTick);
  put(b, 0x54, respawn);
  put(b, 0x55, prefill);
  put(b, 0x56, depthTest);
  put(b, 0x58, innerColor);
  put(b, 0x5C, outerColor);
  // Stops at the block's end, so words beyond the variant's size are dropped: variant 1 ends at
  // 0x80 and takes 8 words, variant 6 ends at 0xA4 and takes all 17.
  for (uint32_t i = 0; i < 17 && 0x60 + 4 * i < b.size(); ++i) put(b, 0x60 + 4 * i, words[i]);
  return b;
}

FlashParamsSpec flash_spec(uint16_t variant) {
  FlashParamsSpec s;
  s.variant = variant;
  switch (variant) {
    case 1:  // petals: near and far half-widths, width fraction, length, speed, acceleration
      // Only the first element spells out std::pair; it fixes the type for the list, and the other
      // braces convert to it. Words not named here or in the cases below stay 0.
      for (auto [o, v] : {std::pair{0x60u, 0.5f}, {0x64u, 2.0f}, {0x68u, 0.5f}, {0x6Cu, 12.0f}, {0x70u, 0.5f},
                          {0x74u, 0.05f}, {0x78u, 0.5f}, {0x7Cu, 0.01f}})
        s.set(o, v);
      break;
    case 2:  // spikes: half-width, extent, start radius, radial speed, acceleration
      for (auto [o, v] : {std::pair{0x60u, 1.0f}, {0x68u, 0.5f}, {0x6Cu, 4.0f}, {0x70u, 0.5f}, {0x74u, 4.0f},
                          {0x78u, 0.5f}, {0x7Cu, 2.0f}, {0x80u, 0.5f}, {0x84u, -0.2f}})
        s.set(o, v);
      break;
    case 3:  // rising spikes: half-width, height, radii, angular speed and acceleration, rise, fall
      for (auto [o, v] : {std::pair{0x60u, 1.0f}, {0x68u, 0.5f}, {0x6Cu, 3.0f}, {0x70u, 0.5f}, {0x74u, 4.0f},
                          {0x78u, 0.5f}, {0x7Cu, 16.0f}, {0x80u, 0.5f}, {0x84u, 0.05f}, {0x88u, 0.5f},
                          {0x8Cu, 0.01f}, {0x90u, 1.0f}, {0x94u, 0.5f}, {0x98u, 0.2f}})
        s.set(o, v);
      break;
    case 4:  // streaks from the centre: half-width, length, growth frames, angular speed
      for (auto [o, v] : {std::pair{0x60u, 1.0f}, {0x64u, 0.5f}, {0x68u, 16.0f}, {0x6Cu, 0.5f}, {0x74u, 0.05f},
                          {0x78u, 0.5f}, {0x7Cu, 0.01f}})
        s.set(o, v);
      // This word holds an integer, so set() would store 0x40800000, the bit pattern of 4.0f,
      // instead of 4.
      s.set_int(0x70, 4);
      break;
    case 5:  // streaks flying out: half-width, half-length, start radius, radial speed
      for (auto [o, v] : {std::pair{0x60u, 1.0f}, {0x64u, 0.5f}, {0x68u, 3.0f}, {0x6Cu, 0.5f}, {0x70u, 4.0f},
                          {0x74u, 0.5f}, {0x78u, 2.0f}, {0x7Cu, 0.5f}, {0x80u, -0.1f}})
        s.set(o, v);
      break;
    case 6:  // blades on a circle: lengths, radii, tilts, half-width, angular speed
      for (auto [o, v] : {std::pair{0x60u, 1.0f}, {0x64u, 0.5f}, {0x68u, 4.0f}, {0x6Cu, 0.5f}, {0x70u, 12.0f},
                          {0x74u, 0.5f}, {0x78u, 4.0f}, {0x7Cu, 0.5f}, {0x80u, 10.0f}, {0x84u, 0.5f},
                          {0x88u, 0.0f}, {0x8Cu, 0.5f}, {0x90u, 1.0f}, {0x94u, 0.5f}, {0x98u, 0.05f},
                          {0x9Cu, 0.5f}, {0xA0u, 0.01f}})
        s.set(o, v);
      break;
    default:
      break;
  }
  return s;
}

// ---- Emitter shape words ----

namespace {
uint32_t fw(float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  return u;
}
std::vector<uint32_t> floats(std::initializer_list<float> v) {
  std::vector<uint32_t> w;
  for (float x : v) w.push_back(fw(x));
  return w;
}
// An i16 in the low half of its word.
uint32_t half(int16_t v) { return uint32_t(uint16_t(v)); }
}  // namespace

// The list order is the block layout, so a swapped or inserted member shifts the fields behind it.
// Word 0 lands at +0xC8 of the emitter block, and gravity, word 10, at +0xF0. The other words()
// methods depend on order in the same way.
std::vector<uint32_t> HelixWords::words() const {
  return floats({heightSpread, radiusStart, radiusStartRandom, radiusEnd, radiusEndRandom, angularSpeed,
                 angularSpeedRandom, riseSpeed, riseSpeedRandom, angularAcceleration, gravity});
}
std::vector<uint32_t> OrbitWords::words() const {
  return floats({radiusStart, radiusStartRandom, radiusEnd, radiusEndRandom, angularSpeed, angularSpeedRandom,
                 angularAcceleration, gravity});
}
std::vector<uint32_t> ConeAngleWords::words() const {
  std::vector<uint32_t> w = floats({radius, radiusRandom, coneSpread, coneSpreadRandom, speed, speedRandom, acceleration, gravity});
  w.push_back(uint32_t(angleRange));
  return w;
}
std::vector<uint32_t> BezierWords::words() const {
  // half() goes through uint16_t so that a negative value doesn't spread its sign into the upper
  // half: -1 becomes 0x0000FFFF.
  std::vector<uint32_t> w = {half(control1Percent), fw(control1Offset), fw(control1OffsetRandom), half(control2Percent),
                             fw(control2Offset), fw(control2OffsetRandom), half(rollRange)};
  for (float v : {twistSpeed, twistSpeedRandom, twistAcceleration, travelSpeed, travelSpeedRandom, travelAcceleration})
    w.push_back(fw(v));
  for (float v : startPoint) w.push_back(fw(v));
  for (float v : endPoint) w.push_back(fw(v));
  // The two zeros still hold their places as words 19 and 20; without them endSpread would move
  // from +0x11C to +0x114.
  w.push_back(0), w.push_back(0);  // +0x114: not read
  w.push_back(fw(endSpread)), w.push_back(fw(endDrop));
  return w;
}
std::vector<uint32_t> FloorWords::words() const {
  return floats({radius, radiusRandom, coneSpread, coneSpreadRandom, floorHeight, speed, speedRandom, acceleration,
                 gravity, restitution, restitutionRandom, restitutionDecay});
}
std::vector<uint32_t> BoundedWords::words() const {
  std::vector<uint32_t> w = floats({radiusStart, radiusStartRandom, radiusEnd, radiusEndRandom});
  w.push_back(uint32_t(radiusTicks));
  for (float v : {speed, speedRandom, acceleration}) w.push_back(fw(v));
  return w;
}
std::vector<uint32_t> SwirlWords::words() const {
  std::vector<uint32_t> w = floats({radiusStart, radiusEnd, angularSpeed, angularSpeedRandom, angularAcceleration, gravity, polarSpread});
  w.push_back(alternate);
  return w;
}
std::vector<uint32_t> SwayWords::words() const {
  return floats({spread, speed, speedRandom, gravity, amplitudeStart, amplitudeStartRandom, amplitudeEnd,
                 amplitudeEndRandom, phaseSpeed, phaseSpeedRandom, floorHeight, restitution, restitutionRandom,
                 restitutionDecay});
}

std::vector<uint8_t> TrackParamsSpec::build() const {
  std::vector<uint8_t> b(kTrackParamsHead, 0);
  put(b, 0, segmentCount);
  put(b, 4, headStartTick);
  put(b, 8, headCenterColor);
  put(b, 12, headEdgeColor);
  put(b, 16, tailCenterColor);
  put(b, 20, tailEdgeColor);
  put(b, 24, headParticleScale);
  // The emitter block starts right behind the 28-byte head, so its own offsets shift by 28: its
  // shape words begin at 228.
  const std::vector<uint8_t> e = emitter.build();
  b.insert(b.end(), e.begin(), e.end());
  return b;
}

std::vector<uint8_t> RingParamsSpec::build() const {
  std::vector<uint8_t> b(layout == 2 ? kRingSpokeParamsSize : kRingParamsSize, 0);
  put(b, 0, uint8_t(3));  // colour keys: the start colour throughout
  put(b, 4, startColor);
  put(b, 36, alpha);
  put(b, 40, queueSlot);
  put(b, 44, 0.0f);
  put(b, 48, 1.0f);
  put(b, 52, duration);
  const uint32_t segments = hostile == RingHostile::kSegments70000   ? 70000u
                            : hostile == RingHostile::kSegmentsMinus1 ? 0xFFFFFFFFu
                                                                       : segmentCount;
  put(b, 56, segments);
  put(b, 60, depthTest);
  put(b, 64, startRadius);
  put(b, 68, innerColor);
  put(b, 72, bandColor);
  put(b, 76, outerColor);
  put(b, 80, innerWidth);
  put(b, 84, bandWidth);
  put(b, 88, outerWidth);
  // The growth words: the spokes' inner circle reads its own at +96.. of the room at +92.
  const uint32_t speed_at = layout == 3 ? 92 : layout == 2 ? 188 : 96;
  // The three fields sit at 96, 100 and 104 for a circle, 92, 96 and 100 for a disc, and 188, 192
  // and 196 for spokes, right before the spoke words at 200. A layout other than 2 or 3 is built
  // as a circle.
  put(b, speed_at, speed);
  put(b, speed_at + 4, acceleration);
  put(b, speed_at + 8, reverse);
  if (layout == 2) {
    put(b, 200, spokeLength);
    put(b, 204, spokeSpread);
  }
  return b;
}

}  // namespace epltest
