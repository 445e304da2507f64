// Material keyframe tracks: key search, sampling, blending and applying under the console float rules.
#include "Graphics/Model/mdl_mat_track.h"

#include <cstring>

#include "Graphics/Model/mdl_calls.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_float.h"
#include "sg/sg_material.h"

using namespace sgf;

namespace {

const MdlMatTrack& track_at(GuestAddress t) { return *qz_guest_ptr<MdlMatTrack>(t); }

float key_float(const MdlMatTrack& t, int32_t i, int32_t field) {
  float f;
  std::memcpy(&f, qz_g2h(t.keys + static_cast<uint32_t>(t.stride * i + 4 * field)), 4);
  return f;
}

void put(GuestAddress record, int32_t field, float v) { std::memcpy(qz_g2h(record + 4u * field), &v, 4); }
float get(GuestAddress record, int32_t field) {
  float f;
  std::memcpy(&f, qz_g2h(record + 4u * field), 4);
  return f;
}

// Samples `values` values of the track at the time into record fields 1.. and the time into field 0.
void sample(GuestAddress track, float time, GuestAddress record, int32_t values) {
  const MdlMatTrack& t = track_at(track);
  put(record, 0, time);
  // A track without keys (never made by the reader, which refuses a count of 0) samples zeroes.
  if (t.count <= 0) {
    for (int32_t v = 1; v <= values; ++v) put(record, v, 0.0f);
    return;
  }
  int32_t i = mdlFindTrackKeyIndex(track, time);
  // A single key sampled before its time gives index -1: that key's values are taken.
  if (i < 0) i = 0;
  if (i < t.count - 1) {
    const float t0 = key_float(t, i, 0);
    const float f = div(sub(time, t0), sub(key_float(t, i + 1, 0), t0));
    for (int32_t v = 1; v <= values; ++v) {
      const float a = key_float(t, i, v);
      put(record, v, add(a, sub(key_float(t, i + 1, v), a) * f));
    }
  } else {
    for (int32_t v = 1; v <= values; ++v) put(record, v, key_float(t, i, v));
  }
}

// Samples track A at time A and B at time B (both through the sample record) and writes
// a + (b - a) × weight per value into the blend record; its time field is not written.
void blend(GuestAddress a, GuestAddress b, float time_a, float time_b, float weight, GuestAddress sample_record,
           GuestAddress blend_record, int32_t values) {
  float first[3];
  sample(a, time_a, sample_record, values);
  for (int32_t v = 1; v <= values; ++v) first[v - 1] = get(sample_record, v);
  sample(b, time_b, sample_record, values);
  for (int32_t v = 1; v <= values; ++v) {
    const float x = first[v - 1];
    put(blend_record, v, add(x, sub(get(sample_record, v), x) * weight));
  }
}

float byte_fraction(uint8_t c) { return div(static_cast<float>(c), 255.0f); }
// v × 255 truncated toward zero, stored as its low byte.
// Mend: through the console's conversion, so a NaN or a value past the int range from a file gives
// the console's answer (the host cast was undefined).
uint8_t to_byte(float v) { return static_cast<uint8_t>(qzpc_ee_ftoi(v * 255.0f)); }

}  // namespace

int32_t mdlFindTrackKeyIndex(GuestAddress track, float time) {
  const MdlMatTrack& t = track_at(track);
  int32_t lo = 0, hi = t.count - 1, mid = 0;
  bool greater = false;
  do {
    mid = (lo + hi + 1) >> 1;
    greater = key_float(t, mid, 0) > time;
    if (greater)
      hi = mid - 1;
    else
      lo = mid;
  } while (lo < hi);
  return greater ? mid - 1 : mid;
}

GuestAddress mdlSampleTrackScalar(GuestAddress track, float time) {
  sample(track, time, kMdlScalarSample, 1);
  return kMdlScalarSample;
}

GuestAddress mdlBlendTrackSamples(GuestAddress a, GuestAddress b, float time_a, float time_b, float weight) {
  blend(a, b, time_a, time_b, weight, kMdlScalarSample, kMdlScalarBlend, 1);
  return kMdlScalarBlend;
}

GuestAddress mdlBlendTrackWithAlpha(GuestAddress track, float time, GuestAddress colour, float weight) {
  sample(track, time, kMdlScalarSample, 1);
  const float c = sub(1.0f, byte_fraction(qz_guest_ptr<uint8_t>(colour)[3]));
  const float s = get(kMdlScalarSample, 1);
  put(kMdlScalarSample, 1, add(s, sub(c, s) * weight));
  return kMdlScalarSample;
}

void mdlApplyMaterialColorRow(GuestAddress record, GuestAddress material) {
  const uint32_t stored = static_cast<uint32_t>(mdl_calls().mat_user_int(material, kMdlMatColorKey));
  const uint8_t rgba[4] = {static_cast<uint8_t>(stored >> 16), static_cast<uint8_t>(stored >> 8),
                           static_cast<uint8_t>(stored), to_byte(sub(1.0f, get(record, 1)))};
  mdl_calls().set_mat_colour_user_data(material, rgba);
}

GuestAddress mdlSampleVec4Track(GuestAddress track, float time) {
  sample(track, time, kMdlColourSample, 3);
  return kMdlColourSample;
}

GuestAddress mdlBlendVec4Tracks(GuestAddress a, GuestAddress b, float time_a, float time_b, float weight) {
  blend(a, b, time_a, time_b, weight, kMdlColourSample, kMdlColourBlend, 3);
  return kMdlColourBlend;
}

GuestAddress mdlBlendTrackColorBytes(GuestAddress track, float time, GuestAddress colour, float weight) {
  sample(track, time, kMdlColourSample, 3);
  const uint8_t* c = qz_guest_ptr<uint8_t>(colour);
  for (int32_t v = 1; v <= 3; ++v) {
    const float s = get(kMdlColourSample, v);
    put(kMdlColourSample, v, add(s, sub(byte_fraction(c[v - 1]), s) * weight));
  }
  return kMdlColourSample;
}

void mdlStoreColorBytes(GuestAddress record, GuestAddress material) {
  SgpMaterial* m = qz_guest_ptr<SgpMaterial>(material);
  for (int32_t v = 1; v <= 3; ++v) m->colour[v - 1] = to_byte(get(record, v));
}

GuestAddress FUN_00320060(GuestAddress, float) { return kMdlFixedSample; }
void FUN_00320070(GuestAddress, GuestAddress) {}

// The native callers use these rows (the same bodies the guest table's slots are bound to) and skip
// an empty slot, also channel 2's blends, which the guest table leaves empty.
const MdlMatTrackKind kMdlMatTrackKinds[kMdlMatChannels] = {
    {mdlSampleTrackScalar, mdlBlendTrackSamples, mdlBlendTrackWithAlpha, mdlApplyMaterialColorRow},
    {mdlSampleVec4Track, mdlBlendVec4Tracks, mdlBlendTrackColorBytes, mdlStoreColorBytes},
    {FUN_00320060, nullptr, nullptr, FUN_00320070},
    {nullptr, nullptr, nullptr, nullptr},
};

QZ_PATCH(0x69BB10, mdlSampleTrackScalar, "iix");
QZ_PATCH(0x69BB14, mdlBlendTrackSamples, "iiixxx");
QZ_PATCH(0x69BB18, mdlBlendTrackWithAlpha, "iixix");
QZ_PATCH(0x69BB1C, mdlApplyMaterialColorRow, "vii");
QZ_PATCH(0x69BB20, mdlSampleVec4Track, "iix");
QZ_PATCH(0x69BB24, mdlBlendVec4Tracks, "iiixxx");
QZ_PATCH(0x69BB28, mdlBlendTrackColorBytes, "iixix");
QZ_PATCH(0x69BB2C, mdlStoreColorBytes, "vii");
QZ_PATCH(0x69BB30, FUN_00320060, "iix");
QZ_PATCH(0x69BB3C, FUN_00320070, "vii");
