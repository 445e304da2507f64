// The movies' ADX audio decoder over libavcodec's ADPCM ADX decoder.
#include "platform/sound/movie_adx.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
}

#include "platform/os/prof_span.h"

namespace {
// Turns ADX bytes that arrive in arbitrary pieces into interleaved 16-bit samples. A feed collects
// bytes until the stream header is complete, opens the libavcodec context with it, then cuts whole
// frame groups from the input, decodes them and appends the samples to an output buffer that a
// pull empties from the front. The lock guards only the output side, so a feed and a pull may run
// on different threads. The input buffer and codec state have no lock: feeds must not overlap, and
// closing must wait until no other call is running.
QzpcProfSpans adx_spans("-");
}

// The three libavcodec objects stay null until a feed has gathered the whole header.
struct qzadx_decoder {
  AVCodecContext* context;
  AVPacket* packet;
  AVFrame* frame;
  uint8_t* input;
  int32_t input_fill, input_capacity;
  int32_t open;
  int32_t data_offset;
  int32_t channels;
  int32_t sample_rate;
  // Mend: a bad header or the end mark drops every later feed without appending; the bytes used
  // to stay and grow with every audio packet of the movie.
  int32_t failed;
  int32_t ended;
  std::mutex lock;  // output, output_frames, output_capacity, total
  int16_t* output;
  int32_t output_frames, output_capacity;
  int64_t total;
  // Frames kept after a trim; 0 turns trimming off.
  int32_t limit;
};

qzadx_decoder* qzadx_open() { return new (std::nothrow) qzadx_decoder{}; }

void qzadx_set_limit(qzadx_decoder* d, int32_t frames) { d->limit = frames; }

void qzadx_close(qzadx_decoder* d) {
  if (!d) return;
  avcodec_free_context(&d->context);
  av_packet_free(&d->packet);
  av_frame_free(&d->frame);
  free(d->input);
  free(d->output);
  delete d;
}

// The header's rate may already be stored while the decoder is not open yet, so 0 is reported
// until then.
int32_t qzadx_sample_rate(const qzadx_decoder* d) { return d->open ? d->sample_rate : 0; }
int32_t qzadx_channels(const qzadx_decoder* d) { return d->open ? d->channels : 0; }
int32_t qzadx_ended(const qzadx_decoder* d) { return d->ended; }

int32_t qzadx_available(qzadx_decoder* d) {
  std::lock_guard<std::mutex> g(d->lock);
  return d->output_frames;
}

int64_t qzadx_total(qzadx_decoder* d) {
  std::lock_guard<std::mutex> g(d->lock);
  return d->total;
}

// A failure part-way leaves its allocations in d for qzadx_close to free; feed then sets failed,
// so this is not run again.
static int open_decoder(qzadx_decoder* d, const uint8_t* header, int32_t length) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ADPCM_ADX);
  if (!codec) return AVERROR_DECODER_NOT_FOUND;
  d->context = avcodec_alloc_context3(codec);
  d->packet = av_packet_alloc();
  d->frame = av_frame_alloc();
  if (!d->context || !d->packet || !d->frame) return AVERROR(ENOMEM);
  d->context->sample_rate = d->sample_rate;
  av_channel_layout_default(&d->context->ch_layout, d->channels);
  d->context->block_align = 18 * d->channels;
  // libavcodec requires zeroed padding after the extradata, and avcodec_free_context frees the
  // block with the context.
  d->context->extradata = static_cast<uint8_t*>(av_mallocz(size_t(length) + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!d->context->extradata) return AVERROR(ENOMEM);
  memcpy(d->context->extradata, header, size_t(length));
  d->context->extradata_size = length;
  return avcodec_open2(d->context, codec, nullptr);
}

// Reads 12 bytes, with big-endian fields. The block size must be 18 because the group size is
// computed from that number, and the rate must fit an int32_t.
static bool header_ok(const uint8_t* h) {
  const uint32_t offset = (uint32_t(h[2]) << 8) | h[3];
  const uint32_t rate = (uint32_t(h[8]) << 24) | (uint32_t(h[9]) << 16) | (uint32_t(h[10]) << 8) | h[11];
  return h[0] == 0x80 && h[1] == 0x00 && h[4] == 3 && h[5] == 18 && h[6] == 4 && h[7] >= 1 && h[7] <= 8 &&
         rate > 0 && rate < 0x80000000u && offset < 0xFFFD;
}

// Appends one decoded frame to the output under the lock: 0, or -1 when the output cannot grow
// (the frame is dropped).
static int append(qzadx_decoder* d, const AVFrame* f) {
  const int32_t n = f->nb_samples, ch = d->channels;
  std::lock_guard<std::mutex> g(d->lock);
  if (int64_t(d->output_frames) + n > d->output_capacity) {
    // Capacity counts frames, not samples: an empty buffer receiving 32 frames grows to 2 * 32 +
    // 4096 = 4160.
    const int64_t want = 2 * (int64_t(d->output_frames) + n) + 4096;
    auto* grown = static_cast<int16_t*>(realloc(d->output, size_t(want) * size_t(ch) * sizeof(int16_t)));
    if (!grown) return -1;
    d->output = grown;
    d->output_capacity = int32_t(want);
  }
  int16_t* o = d->output + int64_t(d->output_frames) * ch;
  if (f->format == AV_SAMPLE_FMT_S16) {
    memcpy(o, f->data[0], size_t(n) * size_t(ch) * sizeof(int16_t));
  } else if (f->format == AV_SAMPLE_FMT_S16P) {
    // Planar samples are interleaved: in stereo, sample 5 of channel 1 lands at index 11.
    for (int32_t i = 0; i < n; ++i)
      for (int32_t c = 0; c < ch; ++c) o[int64_t(i) * ch + c] = reinterpret_cast<const int16_t*>(f->extended_data[c])[i];
  } else {
    // An unexpected sample format becomes silence of the same length, so the frame counts still
    // advance.
    memset(o, 0, size_t(n) * size_t(ch) * sizeof(int16_t));
  }
  d->output_frames += n;
  d->total += n;
  // Trimming waits for twice the limit, so the move is not repeated for each frame. With a limit
  // of 1000 and 2010 frames held, the oldest 1010 go; total still counts them.
  if (d->limit > 0 && d->output_frames > 2 * int64_t(d->limit)) {
    const int32_t drop = d->output_frames - d->limit;
    memmove(d->output, d->output + int64_t(drop) * ch, size_t(d->limit) * size_t(ch) * sizeof(int16_t));
    d->output_frames = d->limit;
  }
  return 0;
}

static int feed(qzadx_decoder* d, const uint8_t* bytes, int32_t length) {
  if (d->failed) return -1;
  if (d->ended || length <= 0) return 0;
  if (int64_t(d->input_fill) + length > d->input_capacity) {
    const int64_t want = 2 * (int64_t(d->input_fill) + length);
    if (want > 0x7FFFFFFF) return -1;
    auto* grown = static_cast<uint8_t*>(realloc(d->input, size_t(want)));
    if (!grown) return -1;
    d->input = grown;
    d->input_capacity = int32_t(want);
  }
  memcpy(d->input + d->input_fill, bytes, size_t(length));
  d->input_fill += length;
  int32_t at = 0;
  if (!d->open) {
    if (d->input_fill < 16) return 0;
    const uint8_t* h = d->input;
    if (!header_ok(h)) {
      d->failed = 1;
      return -1;
    }
    // Offset bytes 0x01 0x1C give 284 + 4 = 288, the position of the first group and the length of
    // the extradata.
    d->data_offset = ((int32_t(h[2]) << 8) | h[3]) + 4;
    d->channels = h[7];
    d->sample_rate = int32_t((uint32_t(h[8]) << 24) | (uint32_t(h[9]) << 16) | (uint32_t(h[10]) << 8) | h[11]);
    // The header may span several feeds; its fields are simply parsed again on the next one.
    if (d->input_fill < d->data_offset) return 0;
    if (open_decoder(d, d->input, d->data_offset) < 0) {
      d->failed = 1;
      return -1;
    }
    d->open = 1;
    at = d->data_offset;
  }
  int error = 0;
  const int32_t B = d->channels * 18;
  // A partial group waits for the next feed: 100 stereo bytes hold two 36-byte groups, and 28
  // bytes stay.
  while (d->input_fill - at >= B) {
    int32_t n = (d->input_fill - at) / B;
    if (n > kQzadxMaxGroups) n = kQzadxMaxGroups;
    for (int32_t g = 0; g < n; ++g) {
      const uint8_t* group = d->input + at + int64_t(g) * B;
      // Groups before the end mark are decoded first; the next pass then finds the mark in front
      // and gets n == 0.
      if (group[0] == 0x80 && group[1] == 0x01) {
        n = g;
        break;
      }
    }
    if (n == 0) {
      // Everything from the end mark on is discarded.
      at = d->input_fill;
      d->ended = 1;
      break;
    }
    if (av_new_packet(d->packet, n * B) < 0) return -1;
    memcpy(d->packet->data, d->input + at, size_t(n) * size_t(B));
    if (avcodec_send_packet(d->context, d->packet) < 0) error = 1;
    av_packet_unref(d->packet);
    // Takes out every ready frame before the next send, since libavcodec can refuse a packet while
    // output is waiting.
    while (avcodec_receive_frame(d->context, d->frame) >= 0) {
      if (append(d, d->frame) < 0) error = 1;
      av_frame_unref(d->frame);
    }
    at += n * B;
  }
  memmove(d->input, d->input + at, size_t(d->input_fill - at));
  d->input_fill -= at;
  return error ? -1 : 0;
}

int qzadx_feed(qzadx_decoder* d, const uint8_t* bytes, int32_t length) {
  const uint64_t span = adx_spans.qzpc_prof_span_begin();
  const int ret = feed(d, bytes, length);
  adx_spans.qzpc_prof_span_end(span, "audio.adx.feed", uint64_t(length), ret, uint64_t(uintptr_t(d)));
  return ret;
}

int32_t qzadx_pull(qzadx_decoder* d, int16_t* destination, int32_t frames) {
  const uint64_t span = adx_spans.qzpc_prof_span_begin();
  int32_t n = 0;
  if (frames > 0) {
    std::lock_guard<std::mutex> g(d->lock);
    n = frames < d->output_frames ? frames : d->output_frames;
    if (n > 0) {
      // The channel count is set before any frame is appended, so it is valid whenever n > 0.
      const int32_t ch = d->channels;
      memcpy(destination, d->output, size_t(n) * size_t(ch) * sizeof(int16_t));
      // Closes the gap so that the oldest frame is again at the start, where the next pull reads.
      memmove(d->output, d->output + int64_t(n) * ch, size_t(d->output_frames - n) * size_t(ch) * sizeof(int16_t));
      d->output_frames -= n;
    }
  }
  adx_spans.qzpc_prof_span_end(span, "audio.adx.pull", uint64_t(frames), n, uint64_t(uintptr_t(d)));
  return n;
}
