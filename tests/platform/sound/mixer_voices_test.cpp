// Mixer voices, streams, sample voices, category gains, tick hooks and level tables.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sound_fixture.h"

// A text matches as a whole word whatever its case, so "lowest" does not count as "Low". A text
// that is not recognised, empty or null gives the normal latency, 1.
TEST(MixerSettings, LatencyTextsAndUserVolumeClamp) {
  struct Case {
    const char* text;
    int latency;
  };
  for (const Case& c : {Case{"SAFE", 2}, Case{"safe", 2}, Case{"Low", 0}, Case{"normal", 1}, Case{"lowest", 1},
                        Case{nullptr, 1}, Case{"", 1}}) {
    qzsnd_set_latency(c.text);
    EXPECT_EQ(qzsnd_latency(), c.latency) << (c.text ? c.text : "null");
  }
  // The latency outlives the test, so null puts it back to 1.
  qzsnd_set_latency(nullptr);
  // NAN needs its own row because it compares false with both bounds, and a clamp built only on
  // comparisons could let it through. It must come out as 0.
  for (auto [in, out] : std::vector<std::pair<float, float>>{{1.7f, 1.0f}, {-0.2f, 0.0f}, {0.25f, 0.25f}, {NAN, 0.0f}}) {
    qzsnd_set_user_volume(in);
    EXPECT_EQ(qzsnd_user_volume(), out) << in;
  }
  qzsnd_set_user_volume(1.0f);
}

using MixerVoices = OfflineMixer;

// Refused creations must not use up a slot: after the four below, the first good voice still gets
// index 0.
TEST_F(MixerVoices, SixtyFourVoicesAndNoMoreAndBadStreamArgumentsAllocateNothing) {
  EXPECT_EQ(qzsnd_stream_create(0, 64), nullptr);
  EXPECT_EQ(qzsnd_stream_create(9, 64), nullptr);
  EXPECT_EQ(qzsnd_stream_create(2, 1), nullptr);
  EXPECT_EQ(qzsnd_source_create(nullptr, nullptr), nullptr);
  std::vector<SndVoice*> all;
  for (int i = 0; i < kSndVoices; ++i) {
    // Even slots hold streams and odd ones samples, which the checks of all[0] and all[1] further
    // down rely on.
    SndVoice* v = i % 2 ? qzsnd_sample_create() : qzsnd_stream_create(2, 16);
    ASSERT_NE(v, nullptr) << i;
    EXPECT_EQ(qzsnd_voice_index(v), i);
    all.push_back(v);
  }
  // The kinds are noted before the two creations that must fail, so a failure that still altered a
  // slot would show.
  std::vector<int> kinds;
  for (int i = 0; i < kSndVoices; ++i) kinds.push_back(qzsnd_voice_table()[i].kind);
  EXPECT_EQ(qzsnd_sample_create(), nullptr);
  EXPECT_EQ(qzsnd_stream_create(1, 16), nullptr);
  for (int i = 0; i < kSndVoices; ++i) EXPECT_EQ(qzsnd_voice_table()[i].kind, kinds[i]);
  // New voices' defaults: samples in effects and done, streams in music.
  EXPECT_EQ(all[1]->category, 1);
  EXPECT_EQ(qzsnd_sample_done(all[1]), 1);
  EXPECT_EQ(all[0]->category, 0);
  EXPECT_EQ(all[0]->rate, 48000.0);
  // With every other slot taken, the next creation can only succeed by reusing the one just freed.
  qzsnd_voice_destroy(all[5]);
  EXPECT_EQ(qzsnd_sample_create(), all[5]);
}

TEST_F(MixerVoices, CapacityIsRoundedUpToAPowerOfTwo) {
  for (auto [asked, got] : std::vector<std::pair<uint32_t, uint32_t>>{{2, 2}, {3, 4}, {1000, 1024}, {4096, 4096}}) {
    SndVoice* v = qzsnd_stream_create(1, asked);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->capacity, got) << asked;
    // An empty ring offers its full capacity: no slot is held back to tell full from empty.
    EXPECT_EQ(qzsnd_stream_room(v), got);
    qzsnd_voice_destroy(v);
  }
}

TEST_F(MixerVoices, AWriteWrapsAtTheRingEndAndIsInaudibleUntilCommitted) {
  SndVoice* v = stream(48000, 16);
  ASSERT_NE(v, nullptr);
  // Move the positions to capacity - 2.
  std::vector<int16_t> skip(14, 0);
  feed(v, skip);
  // The discard brings the read position up to the write position, both at 14 of 16, so the next
  // five frames land in slots 14, 15, 0, 1 and 2.
  EXPECT_EQ(qzsnd_stream_discard(v, 14), 14u);
  EXPECT_EQ(qzsnd_stream_consumed(v), 14u);
  const std::vector<int16_t> five = {1000, 2000, 3000, 4000, 5000};
  qzsnd_stream_write(v, 0, 0, five.data(), 5);
  EXPECT_EQ(v->ring[0][14], 1000);
  EXPECT_EQ(v->ring[0][15], 2000);
  EXPECT_EQ(v->ring[0][0], 3000);
  EXPECT_EQ(v->ring[0][2], 5000);
  EXPECT_EQ(qzsnd_stream_data(v), 0u);
  // This silent chunk also lets the gain ramp settle, so the levels after the commit can be
  // compared exactly.
  std::vector<float> out = render(240);
  for (float x : out) EXPECT_EQ(x, 0.0f);
  qzsnd_stream_commit(v, 5);
  EXPECT_EQ(qzsnd_stream_data(v), 5u);
  out = render(8);
  // The output is interleaved stereo: index 8 is the left side of frame 4, the last one committed,
  // and index 10 is frame 5, already dry.
  EXPECT_FLOAT_EQ(out[0], 1000 / 32768.0f);
  EXPECT_FLOAT_EQ(out[8], 5000 / 32768.0f);
  EXPECT_EQ(out[10], 0.0f);
  // The consumed count is a running total that does not wrap with the ring: 14 discarded and 5
  // played make 19.
  EXPECT_EQ(qzsnd_stream_consumed(v), 19u);
}

TEST_F(MixerVoices, WritesBeyondTheRoomAreClampedAndCountedAndDiscardStopsAtTheQueue) {
  SndVoice* v = stream(48000, 8);
  ASSERT_NE(v, nullptr);
  const uint64_t before = qzsnd_stream_overruns();
  std::vector<int16_t> ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  qzsnd_stream_write(v, 0, 0, ten.data(), 10);
  // An overrun is counted once per write, not per lost frame: two frames were cut here.
  EXPECT_EQ(qzsnd_stream_overruns(), before + 1);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(v->ring[0][i], i + 1);  // 9 and 10 did not overwrite 1 and 2
  // Nothing has been committed, so the room is still 8 and offset 8 is the first one outside it.
  qzsnd_stream_write(v, 0, 8, ten.data(), 1);  // an offset at the room's end stores nothing
  EXPECT_EQ(v->ring[0][0], 1);
  EXPECT_EQ(qzsnd_stream_overruns(), before + 2);
  qzsnd_stream_write(v, 5, 0, ten.data(), 1);  // a channel the stream does not have
  qzsnd_stream_commit(v, 6);
  EXPECT_EQ(qzsnd_stream_discard(v, 100), 6u);
  EXPECT_EQ(qzsnd_stream_data(v), 0u);
  EXPECT_EQ(qzsnd_stream_discard(v, 1), 0u);
}

TEST_F(MixerVoices, CategoryGainsAndHooks) {
  // A gain above 1 or an unknown category is refused with -1 and the old gain stays; reading an
  // unknown category also gives -1.
  EXPECT_EQ(qzsnd_set_category_gain(2, 1.5f), -1);
  EXPECT_EQ(qzsnd_set_category_gain(4, 0.5f), -1);
  EXPECT_EQ(qzsnd_category_gain(2), 1.0f);
  EXPECT_EQ(qzsnd_category_gain(4), -1.0f);
  EXPECT_EQ(qzsnd_set_category_gain(2, 0.25f), 0);
  EXPECT_EQ(qzsnd_category_gain(2), 0.25f);
}

namespace {
// A hook is a plain function that cannot carry state, so each has its own list here; the lists
// outlast a run and are cleared before use.
std::vector<double> hook_calls[5];
void hook0(double s) { hook_calls[0].push_back(s); }
void hook1(double s) { hook_calls[1].push_back(s); }
void hook2(double s) { hook_calls[2].push_back(s); }
void hook3(double s) { hook_calls[3].push_back(s); }
void hook4(double s) { hook_calls[4].push_back(s); }
}  // namespace

TEST_F(MixerVoices, ARenderOf1024FramesCallsEachHookPerChunkAndAHookBeyondTheSlotsIsDropped) {
  // The movie audio feed registers itself before main and holds the first slot; the others are
  // emptied for the test (a player registered earlier in this process may hold one) and given
  // back after it.
  SndTickHook saved[kSndTickHooks];
  for (int i = 0; i < kSndTickHooks; ++i) saved[i] = qzsnd_tick_hook(i);
  // A destructor gives the hooks back even when an ASSERT leaves the test early.
  struct Restore {
    SndTickHook* saved;
    ~Restore() {
      for (int i = 0; i < kSndTickHooks; ++i) qzsnd_set_tick_hook(i, saved[i]);
    }
  } restore{saved};
  ASSERT_NE(qzsnd_tick_hook(0), nullptr);
  for (int i = 1; i < kSndTickHooks; ++i) qzsnd_set_tick_hook(i, nullptr);
  for (auto& calls : hook_calls) calls.clear();
  // The second hook0 must be ignored, or it would take a slot and be called twice per chunk.
  // hook0, hook1 and hook2 then fill slots 1 to 3, and hook3 and hook4 find none.
  for (SndTickHook h : {hook0, hook0, hook1, hook2, hook3, hook4}) qzsnd_add_tick_hook(h);
  render(1024);
  // 1024 frames are four chunks of 240 and one of 64; each hook is given the chunk's length in
  // seconds.
  const std::vector<double> expect = {240 / 48000.0, 240 / 48000.0, 240 / 48000.0, 240 / 48000.0, 64 / 48000.0};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(hook_calls[i], expect) << i;
  EXPECT_TRUE(hook_calls[3].empty());
  EXPECT_TRUE(hook_calls[4].empty());
  EXPECT_EQ(qzsnd_tick_hook(3), hook2);
}

TEST(MixerTables, PitchStepsGainsAndLevels) {
  // A step is the rate over 48000 in units of 1/4096, truncated and capped at 16383: 44100 gives
  // 3763.2, so 3763, and 250000 would give 21333.
  for (auto [rate, step] : std::vector<std::pair<double, uint32_t>>{
           {48000, 4096}, {44100, 3763}, {250000, 16383}, {24000, 2048}, {0, 0}})
    EXPECT_EQ(qzsnd_pitch_step(rate), step) << rate;
  struct Gains {
    int volume, pan;
    float left, right;
  };
  // Volume is in tenths of a decibel, so -200 is a factor of 0.1; above 0 it is held at full
  // level, and -960 is silence. Pan is held within 15 either way and lowers only the side it moves
  // away from: 5 leaves the left at 10/15.
  for (const Gains& g : {Gains{0, 5, 10.0f / 15, 1.0f}, Gains{0, -15, 1.0f, 0.0f}, Gains{0, -20, 1.0f, 0.0f},
                         Gains{0, 15, 0.0f, 1.0f}, Gains{-960, 0, 0.0f, 0.0f}, Gains{-200, 0, 0.1f, 0.1f},
                         Gains{30, 0, 1.0f, 1.0f}}) {
    // No gain is negative, so a side the call failed to set would show.
    float l = -1, r = -1;
    qzsnd_cri_gains(g.volume, g.pan, &l, &r);
    EXPECT_NEAR(l, g.left, 1e-6) << g.volume << "," << g.pan;
    EXPECT_NEAR(r, g.right, 1e-6) << g.volume << "," << g.pan;
  }
  EXPECT_NEAR(qzsnd_db10_amp(-959), std::pow(10.0, -959 / 200.0), 1e-12);
  // Level 0 stands at a thousandth, since zero has no logarithm.
  EXPECT_NEAR(qzsnd_adsr_ln_level(0), std::log(0.001), 1e-12);
  EXPECT_NEAR(qzsnd_adsr_ln_level(8), std::log(0.5), 1e-12);
  EXPECT_NEAR(qzsnd_adsr_ln_step(1), std::log(0.5), 1e-12);
  // The decay factor brings a level to a thousandth in its time.
  EXPECT_NEAR(std::pow(qzsnd_decay_factor(0.25, 48000), 12000), 0.001, 1e-6);
}

TEST_F(MixerVoices, SampleStartRatesAndEnvelopeSteps) {
  SndVoice* v = qzsnd_sample_create();
  std::vector<int16_t> data(100, 1000);
  SndSample s{data.data(), 100, 0, 1};
  // A rate of 0 means 48000, which is a step of 4096.
  qzsnd_sample_start(v, &s, 0, nullptr);
  EXPECT_EQ(v->rate, 48000.0);
  EXPECT_EQ(v->step, 4096u);
  EXPECT_EQ(qzsnd_sample_done(v), 0);
  qzsnd_sample_start(v, &s, 250000, nullptr);
  // Only the step is capped: the voice keeps the rate it was asked for, as the last check shows.
  EXPECT_EQ(v->step, 16383u);
  // Nothing happens for a sample without data or frames.
  SndSample empty{data.data(), 0, 0, 0};
  // The rate of 1000 differs from the one in place, so an unchanged 250000 proves the start was
  // ignored.
  qzsnd_sample_start(v, &empty, 1000, nullptr);
  EXPECT_EQ(v->rate, 250000.0);
}
