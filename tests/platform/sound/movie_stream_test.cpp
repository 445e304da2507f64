// A whole movie as the player reads it: MPEG-2 video and ADX audio interleaved in a program
// stream of either pack form, demultiplexed, and each stream decoded.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/avutil.h>
}

#include "adx_builder.h"
#include "movie_vfs.h"
#include "mpeg2_builder.h"
#include "platform/sound/movie_adx.h"
#include "platform/sound/movie_demux.h"
#include "platform/sound/movie_video.h"
#include "program_stream_builder.h"

namespace {

// Interleaves five video frames and a short stereo signal once in each pack form, then routes
// every demultiplexed packet to the video or audio decoder by its stream id. The demultiplexer is
// closed before either decoder is drained, so the pictures and samples checked at the end must not
// depend on it.
TEST(MovieStream, DemultiplexedStreamsDecodeWhole) {
  MovieFiles files;
  ASSERT_TRUE(files.ok());
  Mpeg2StreamSpec spec;
  spec.frames = 5;
  const Mpeg2Stream video = build_mpeg2_stream(spec);
  std::vector<int16_t> pcm(4800 * 2);
  // Odd indices are the second channel; its offset of 3000 makes swapped channels show up, and the
  // peak of 11000 still fits 16 bits.
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(8000 * std::sin(double(i) * 0.01) + (i % 2) * 3000);
  const AdxStream audio = build_adx(pcm, 2, 48000);
  // ADX is lossy, so the output is compared with a reference decode, not with pcm.
  const std::vector<int16_t> expected = decode_adx_reference(audio, AdxRules::kRoundedScaleAsStored);
  for (bool mpeg2 : {true, false}) {
    sfd_demux* d = sfd_demux_open(files.write("MOVIE.SFD", ps::interleave(video.bytes, audio.bytes(), mpeg2, 1500)).c_str());
    ASSERT_NE(d, nullptr);
    qzmpeg2_decoder* v = qzmpeg2_open();
    qzadx_decoder* a = qzadx_open();
    sfd_packet p{};
    while (sfd_demux_next(d, &p) == 1) {
      if (p.stream_id == 0xE0) {
        // Zero is a valid time, so a packet without a stamp passes AV_NOPTS_VALUE instead.
        ASSERT_EQ(qzmpeg2_feed(v, p.data, p.length, p.has_pts ? int64_t(p.pts) : AV_NOPTS_VALUE), 0);
      } else if (p.stream_id == 0xC0) {
        ASSERT_EQ(qzadx_feed(a, p.data, p.length), 0);
      }
    }
    EXPECT_EQ(sfd_demux_is_mpeg2(d), mpeg2 ? 1 : 0);
    sfd_demux_close(d);
    // Flushing queues the pictures still held back; only then can the pending count reach all
    // five.
    ASSERT_EQ(qzmpeg2_flush(v), 0);
    EXPECT_EQ(qzmpeg2_pending(v), spec.frames);
    qzmpeg2_picture pic{};
    std::vector<int> types;
    while (qzmpeg2_receive(v, &pic) == 1) types.push_back(pic.picture_type);
    EXPECT_EQ(types, video.picture_types);
    qzmpeg2_close(v);
    EXPECT_EQ(qzadx_channels(a), 2);
    // The 64 spare samples let surplus output appear as a size mismatch instead of being cut off.
    std::vector<int16_t> got(expected.size() + 64);
    // Lengths here count samples per channel, hence the halving going in and the doubling of n
    // afterwards.
    const int32_t n = qzadx_pull(a, got.data(), int32_t(got.size() / 2));
    got.resize(size_t(n) * 2);
    EXPECT_EQ(got, expected);
    qzadx_close(a);
  }
}

}  // namespace
