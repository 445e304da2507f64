// The ADX output layer: handles over mixer streams, the VBLANK-paced consumed position and the
// transfer from output joints.
#include "platform/sound/axrna.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mw_fixture.h"
#include "platform/sound/mixer.h"
#include "platform/sound/sound.h"

namespace {

constexpr GuestAddress kJoints = 0x900000, kBuf0 = 0x910000, kBuf1 = 0x920000;

void set_v(uint32_t v) { qz_guest_write32(kAdxtVblankCount, v); }

// Two ring joints of 32 KiB, their addresses in the array at kJoints.
void make_joints() {
  mw::plant_ring_table();
  qz_guest_write32(kJoints, func_005623e0(kBuf0, 32768, 0));
  qz_guest_write32(kJoints + 4, func_005623e0(kBuf1, 32768, 0));
}
// Puts `frames` samples of `value` into line 1 of a joint.
void fill(GuestAddress joint, int16_t value, int32_t frames) {
  SjChunk c;
  sj_get(joint, 0, frames * 2, &c);
  for (int32_t i = 0; i < c.length / 2; ++i) qz_guest_ptr<int16_t>(c.data)[i] = value;
  sj_put(joint, 1, &c);
}
void commit_frames(AxrnaHandle* h, uint32_t frames) {
  std::vector<int16_t> z(frames, 0);
  for (int c = 0; c < h->channels; ++c) qzsnd_stream_write(axrna_stream(h), c, 0, z.data(), frames);
  qzsnd_stream_commit(axrna_stream(h), frames);
}
// The peaks of both sides over a render.
void peaks(uint32_t frames, float* left, float* right) {
  std::vector<float> out(size_t(frames) * 2);
  for (uint32_t done = 0; done < frames; done += kSndRenderFrames) qzsnd_render(out.data() + done * 2, kSndRenderFrames);
  *left = *right = 0;
  for (uint32_t i = 0; i < frames; ++i) {
    *left = std::max(*left, std::fabs(out[i * 2]));
    *right = std::max(*right, std::fabs(out[i * 2 + 1]));
  }
}

AxrnaHandle* of_guest(GuestAddress g) { return qz_guest_ptr<AxrnaHandle>(g); }

void create_scenario() {
  qzsnd_use_offline();
  make_joints();
  AXRNA_Init();
  AXRNA_EntryErrFunc(mw::text_recorder(), 0);
  AxrnaHandle* a = AXRNA_Create(kJoints, 2);
  CHILD_CHECK(a != nullptr);
  AxrnaHandle* b = AXRNA_Create(2, kJoints);
  CHILD_CHECK(b != nullptr && b != a);
  for (AxrnaHandle* h : {a, b}) {
    KT_CHECK_EQ(h->channels, 2);
    KT_CHECK_EQ(h->joints[0], qz_guest_read32(kJoints));
    KT_CHECK_EQ(h->joints[1], qz_guest_read32(kJoints + 4));
    KT_CHECK_EQ(h->pan[0], -15);
    KT_CHECK_EQ(h->pan[1], 15);
    KT_CHECK_EQ(h->rate, 44100);
  }
  CHILD_CHECK(AXRNA_Create(kJoints, 9) == nullptr);
  CHILD_CHECK(AXRNA_Create(0, kJoints) == nullptr);
  KT_CHECK_EQ(mw::messages().size(), size_t(2));
  CHILD_CHECK(mw::messages()[0] == "E02080801 AXRNA_Create: parameter error");
  // The entry point hands out the handle's guest address.
  const GuestAddress g = ADXRNA_Create(kJoints, 1);
  KT_CHECK_EQ(g, axrna_block() + 2 * 144);
  int32_t count = -1, rate = -1;
  ADXRNA_GetTime(g, &count, &rate);
  KT_CHECK_EQ(count, 0);
  KT_CHECK_EQ(rate, 48000);
  // A player handle whose word +12 names the output sets its stream's category; anything else is
  // refused.
  constexpr GuestAddress kPlayer = 0x6F0000;
  qz_guest_write32(kPlayer + 12, g);
  KT_CHECK_EQ(qzsnd_adxt_set_category(kPlayer, 3), 0);
  KT_CHECK_EQ(reinterpret_cast<SndVoice*>(static_cast<uintptr_t>(of_guest(g)->stream))->category, 3);
  KT_CHECK_EQ(qzsnd_adxt_set_category(0, 3), -1);
  KT_CHECK_EQ(qzsnd_adxt_set_category(kPlayer + 2, 3), -1);
  qz_guest_write32(kPlayer + 12, g + 4);  // not a handle's start
  KT_CHECK_EQ(qzsnd_adxt_set_category(kPlayer, 3), -1);
  qz_guest_write32(kPlayer + 12, axrna_block() + 5 * 144);  // a handle not in use
  KT_CHECK_EQ(qzsnd_adxt_set_category(kPlayer, 3), -1);
  qz_guest_write32(kPlayer + 12, g);
  ADXRNA_Destroy(g);
  KT_CHECK_EQ(qz_guest_read32(g), 0u);
  KT_CHECK_EQ(qzsnd_adxt_set_category(kPlayer, 3), -1);
}
TEST(AdxOutput, CreateTakesItsArgumentsInEitherOrderAndRefusesNineChannels) { KT_IN_FRESH_PROCESS(create_scenario()); }

void sides_scenario() {
  qzsnd_use_offline();
  qzsnd_set_master(1.0f);
  for (int c = 0; c < kSndCategories; ++c) qzsnd_set_category_gain(c, 1.0f);
  make_joints();
  AXRNA_Init();
  struct Case {
    int16_t ch0, ch1;
    int active;
    bool left, right;
  } cases[] = {{8000, 0, 2, true, false}, {0, 8000, 2, false, true}, {0, 8000, 1, false, false}};
  for (const Case& k : cases) {
    AxrnaHandle* h = AXRNA_Create(kJoints, 2);
    CHILD_CHECK(h != nullptr);
    AXRNA_SetNumChan(h, k.active);
    fill(h->joints[0], k.ch0, 4096);
    fill(h->joints[1], k.ch1, 4096);
    AXRNA_SetTransSw(h, 1);
    AXRNA_SetPlaySw(h, 1);
    AXRNA_ExecServer();
    CHILD_CHECK(AXRNA_GetNumData(h) == 4096);
    float l, r;
    peaks(2048, &l, &r);
    CHILD_CHECK((l > 0.1f) == k.left);
    CHILD_CHECK((r > 0.1f) == k.right);
    CHILD_CHECK(r < 1e-4f || k.right);
    CHILD_CHECK(l < 1e-4f || k.left);
    AXRNA_Destroy(h);
    func_005625b0(qz_guest_read32(kJoints));
    func_005625b0(qz_guest_read32(kJoints + 4));
  }
}
TEST(AdxOutput, StereoChannelsSoundOnTheirOwnSideAndAnInactiveChannelIsSilent) { KT_IN_FRESH_PROCESS(sides_scenario()); }

void clock_scenario() {
  qzsnd_use_offline();
  make_joints();
  AXRNA_Init();
  AxrnaHandle* h = AXRNA_Create(kJoints, 1);
  CHILD_CHECK(h != nullptr);
  // Room is never negative: 9,000 frames written, none reported consumed.
  commit_frames(h, 9000);
  KT_CHECK_EQ(AXRNA_GetNumRoom(h), 0);
  KT_CHECK_EQ(AXRNA_GetNumData(h), 9000);
  AXRNA_Destroy(h);

  // Playing for 300 counts of V (5 s at the VBLANK rate): the consumed position follows the clock exactly, far past
  // the point where a 32-bit product would overflow. The write position is kept ahead of it.
  h = AXRNA_Create(kJoints, 1);
  set_v(1000);
  AXRNA_SetPlaySw(h, 1);
  const int64_t ref = h->ref_clock;
  const uint32_t base = h->consumed;
  for (uint32_t v = 1001; v <= 1300; ++v) {
    set_v(v);
    qzsnd_stream_discard(axrna_stream(h), qzsnd_stream_data(axrna_stream(h)));
    commit_frames(h, 2000);
    AXRNA_ExecServer();
    const int64_t c = axrna_clock(v);
    if (c > ref) {
      const uint32_t want = static_cast<uint32_t>((c - ref) * 44100 * 512 / 48000) + base;
      KT_CHECK_EQ(h->consumed, want);
    }
  }
  // A gap of 65 counts moves the reference and makes no jump.
  const uint32_t before = h->consumed;
  commit_frames(h, 4000);
  set_v(1300 + 65);
  AXRNA_ExecServer();
  KT_CHECK_EQ(h->consumed, before);
  KT_CHECK_EQ(h->ref_clock, axrna_clock(1365));
  // The next count advances by one count's worth again: one VBLANK (735 samples at 44.1 kHz) in
  // whole clock units of 512 / 48,000 s, so one or two units (470 or 940 samples).
  set_v(1366);
  AXRNA_ExecServer();
  CHILD_CHECK(h->consumed - before == 470 || h->consumed - before == 940);
}
TEST(AdxOutput, TheConsumedPositionFollowsTheBlankClockWithoutOverflowOrJumps) { KT_IN_FRESH_PROCESS(clock_scenario()); }

}  // namespace
