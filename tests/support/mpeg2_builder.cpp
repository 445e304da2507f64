// MPEG-2 test streams from libavcodec's own encoder.
#include "mpeg2_builder.h"

#include <algorithm>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

// Stays within 32 to 223. For n = 1, x = 10, y = 5 the sum is 30 + 10 + 8 = 48, giving 80.
uint8_t mpeg2_pattern_luma(int n, int x, int y) { return uint8_t(32 + ((x * 3 + y * 2 + n * 8) % 192)); }
// Four levels, 64 to 160 in steps of 32; each picture moves the blocks on by one level.
uint8_t mpeg2_pattern_cb(int n, int x, int) { return uint8_t(64 + ((x / 16 + n) % 4) * 32); }
// Five levels, 64 to 160 in steps of 24, changing by row where cb changes by column.
uint8_t mpeg2_pattern_cr(int n, int, int y) { return uint8_t(64 + ((y / 8 + n) % 5) * 24); }

namespace {

// Takes every packet the encoder has ready. EAGAIN (it wants another frame) and EOF (flushed) both
// end the loop as success.
bool drain(AVCodecContext* ctx, AVPacket* pkt, Mpeg2Stream& out, std::vector<std::pair<int64_t, int>>& types) {
  for (;;) {
    const int ret = avcodec_receive_packet(ctx, pkt);
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return true;
    if (ret < 0) return false;
    out.bytes.append(reinterpret_cast<const char*>(pkt->data), size_t(pkt->size));
    size_t size = 0;
    const uint8_t* stats = av_packet_get_side_data(pkt, AV_PKT_DATA_QUALITY_STATS, &size);
    // The picture type is byte 4 of the side data, after a 32-bit quality, hence the check for 5
    // bytes.
    types.emplace_back(pkt->pts, stats && size >= 5 ? int(stats[4]) : int(AV_PICTURE_TYPE_NONE));
    av_packet_unref(pkt);
  }
}

}  // namespace

Mpeg2Stream build_mpeg2_stream(const Mpeg2StreamSpec& spec) {
  Mpeg2Stream out;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG2VIDEO);
  if (!codec) return out;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  AVFrame* frame = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  std::vector<std::pair<int64_t, int>> types;
  bool ok = ctx && frame && pkt;
  if (ok) {
    ctx->width = spec.width;
    ctx->height = spec.height;
    // The time base is the inverse of the frame rate, so a pts of n simply means picture n.
    ctx->time_base = AVRational{spec.rate_den, spec.rate_num};
    ctx->framerate = AVRational{spec.rate_num, spec.rate_den};
    ctx->pix_fmt = spec.yuv422 ? AV_PIX_FMT_YUV422P : AV_PIX_FMT_YUV420P;
    ctx->gop_size = spec.gop;
    ctx->max_b_frames = spec.max_b_frames;
    ctx->bit_rate = 8000000;
    ctx->thread_count = 1;
    ctx->color_range = spec.full_range ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    if (spec.interlaced) ctx->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
    ok = avcodec_open2(ctx, codec, nullptr) == 0;
  }
  if (ok) {
    frame->format = ctx->pix_fmt;
    frame->width = spec.width;
    frame->height = spec.height;
    ok = av_frame_get_buffer(frame, 0) == 0;
  }
  // Chroma sizes round up: a width of 65 has 33 chroma columns. 4:2:2 keeps the full height.
  const int cw = (spec.width + 1) / 2, ch = spec.yuv422 ? spec.height : (spec.height + 1) / 2;
  for (int n = 0; ok && n < spec.frames; ++n) {
    // The encoder may still hold a reference to the last picture's buffer; this gives the frame
    // its own copy before it is overwritten.
    ok = av_frame_make_writable(frame) == 0;
    for (int y = 0; ok && y < spec.height; ++y)
      for (int x = 0; x < spec.width; ++x) frame->data[0][y * frame->linesize[0] + x] = mpeg2_pattern_luma(n, x, y);
    for (int y = 0; ok && y < ch; ++y)
      for (int x = 0; x < cw; ++x) {
        frame->data[1][y * frame->linesize[1] + x] = mpeg2_pattern_cb(n, x, y);
        frame->data[2][y * frame->linesize[2] + x] = mpeg2_pattern_cr(n, x, y);
      }
    frame->pts = n;
    frame->interlaced_frame = spec.interlaced ? 1 : 0;
    frame->top_field_first = spec.interlaced ? 1 : 0;
    ok = ok && avcodec_send_frame(ctx, frame) == 0 && drain(ctx, pkt, out, types);
  }
  // A null frame starts the flush, which releases pictures the encoder held back, such as those
  // delayed by B pictures.
  ok = ok && avcodec_send_frame(ctx, nullptr) == 0 && drain(ctx, pkt, out, types);
  if (!ok) out.bytes.clear();
  // Packets come in coding order, so pts may run 0, 2, 1; sorting on pts restores display order.
  std::sort(types.begin(), types.end());
  for (auto& t : types) out.picture_types.push_back(t.second);
  // Failed paths end here too: these calls accept pointers that are still null.
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
  return out;
}
