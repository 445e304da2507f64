// The movie video decoder over libavcodec's MPEG-2 decoder and MPEG video parser, with the
// colour conversions through libswscale.
#include "platform/sound/movie_video.h"

#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

// Turns an MPEG-2 byte stream into queued 4:2:0 pictures and converts pictures to RGBA rows or to
// macroblock tiles. The parser cuts the bytes into coded pictures, send and drain pass them
// through the decoder into the queue, and qzmpeg2_receive takes the oldest. Its picture borrows
// the frame kept in current, so it lasts until the next successful receive, a reset or the close;
// qzmpeg2_frame_hold takes a reference that outlives these. At the end of a stream, a flush or an
// end of sequence brings out the pictures the decoder still holds back.
struct qzmpeg2_decoder {
  const AVCodec* decoder;
  AVCodecContext* context;
  AVCodecParserContext* parser;
  AVPacket* packet;
  AVFrame* scratch;
  AVFrame** queue;
  // Only the first count entries of queue are valid, oldest first; the part added by a realloc is
  // not cleared.
  int32_t count, capacity;
  SwsContext* conversion;     // of qzmpeg2_to_ipu_rgb32
  int32_t conversion_w, conversion_h;
  SwsContext* to_420;         // pictures the decoder gives in another layout
  uint8_t* rgb;
  int64_t rgb_size;
  // Owned here while the caller of qzmpeg2_receive reads its planes.
  AVFrame* current;
};

// Also takes a half-built decoder from qzmpeg2_open: calloc left the unset members null, and count
// is still 0 there, so a null queue is not read.
void qzmpeg2_close(qzmpeg2_decoder* d) {
  if (!d) return;
  for (int32_t i = 0; i < d->count; ++i) av_frame_free(&d->queue[i]);
  free(d->queue);
  av_frame_free(&d->current);
  sws_freeContext(d->conversion);
  sws_freeContext(d->to_420);
  free(d->rgb);
  av_frame_free(&d->scratch);
  av_packet_free(&d->packet);
  if (d->parser) av_parser_close(d->parser);
  avcodec_free_context(&d->context);
  free(d);
}

qzmpeg2_decoder* qzmpeg2_open() {
  auto* d = static_cast<qzmpeg2_decoder*>(calloc(1, sizeof(qzmpeg2_decoder)));
  if (!d) return nullptr;
  d->decoder = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
  if (!d->decoder) return qzmpeg2_close(d), nullptr;
  d->context = avcodec_alloc_context3(d->decoder);
  d->parser = av_parser_init(AV_CODEC_ID_MPEG2VIDEO);
  d->packet = av_packet_alloc();
  d->scratch = av_frame_alloc();
  d->capacity = 8;
  d->queue = static_cast<AVFrame**>(calloc(static_cast<size_t>(d->capacity), sizeof(AVFrame*)));
  if (!d->context || !d->parser || !d->packet || !d->scratch || !d->queue) return qzmpeg2_close(d), nullptr;
  // With frame threading the decoder would hold back further pictures, one for each extra thread.
  d->context->thread_count = 1;
  // Timestamps count 90 kHz ticks, so 3003 ticks are one picture at 30000/1001 pictures a second.
  d->context->pkt_timebase = AVRational{1, 90000};
  if (avcodec_open2(d->context, d->decoder, nullptr) < 0) return qzmpeg2_close(d), nullptr;
  return d;
}

// Mend: the picture planes are read as 4:2:0; a stream the decoder gives in another layout (a
// 4:2:2 stream decodes as YUV422P) is converted to YUV420P here instead of being misread.
static int to_yuv420(qzmpeg2_decoder* d, AVFrame* frame) {
  if (frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUVJ420P) return 0;
  d->to_420 = sws_getCachedContext(d->to_420, frame->width, frame->height, AVPixelFormat(frame->format),
                                   frame->width, frame->height, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr,
                                   nullptr, nullptr);
  if (!d->to_420) return -1;
  // The same range goes in as source and destination, so the levels are not rescaled and the
  // frame's colour_range, copied with the properties, stays true.
  const int full = frame->color_range == AVCOL_RANGE_JPEG;
  const int* m = sws_getCoefficients(SWS_CS_ITU601);
  sws_setColorspaceDetails(d->to_420, m, full, m, full, 0, 1 << 16, 1 << 16);
  AVFrame* out = av_frame_alloc();
  if (!out) return -1;
  out->format = AV_PIX_FMT_YUV420P;
  out->width = frame->width;
  out->height = frame->height;
  if (av_frame_get_buffer(out, 0) < 0 || av_frame_copy_props(out, frame) < 0 ||
      sws_scale(d->to_420, frame->data, frame->linesize, 0, frame->height, out->data, out->linesize) !=
          frame->height) {
    av_frame_free(&out);
    return -1;
  }
  // av_frame_move_ref needs an empty target, so the old planes are dropped first. The caller's
  // frame pointer stays the same, and the free below only removes the emptied shell.
  av_frame_unref(frame);
  av_frame_move_ref(frame, out);
  av_frame_free(&out);
  return 0;
}

// Reads until the decoder asks for more input or reports its end, which leaves room for the next
// packet. On a failure the pictures queued before it stay in the queue.
static int drain(qzmpeg2_decoder* d) {
  for (;;) {
    const int ret = avcodec_receive_frame(d->context, d->scratch);
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return 0;
    if (ret < 0) return -1;
    if (to_yuv420(d, d->scratch) < 0) {
      av_frame_unref(d->scratch);
      return -1;
    }
    // A full queue doubles, 8 to 16 for instance. If realloc fails the old array is still valid
    // and owned, so only the new picture is lost.
    if (d->count == d->capacity) {
      auto* grown = static_cast<AVFrame**>(realloc(d->queue, sizeof(AVFrame*) * size_t(d->capacity) * 2));
      if (!grown) {
        av_frame_unref(d->scratch);
        return -1;
      }
      d->queue = grown;
      d->capacity *= 2;
    }
    AVFrame* f = av_frame_alloc();
    if (!f) {
      av_frame_unref(d->scratch);
      return -1;
    }
    // Moves the buffer references without copying pixels and leaves scratch empty for the next
    // receive.
    av_frame_move_ref(f, d->scratch);
    d->queue[d->count++] = f;
  }
}

// Sends one coded picture (null data: the end of the stream) and drains what it yields.
static int send(qzmpeg2_decoder* d, const uint8_t* data, int size, int64_t pts, int64_t dts) {
  int ret;
  if (data) {
    d->packet->data = const_cast<uint8_t*>(data);
    d->packet->size = size;
    d->packet->pts = pts;
    d->packet->dts = dts;
    ret = avcodec_send_packet(d->context, d->packet);
    // The packet only borrowed the caller's bytes. libavcodec makes its own copy of data that is
    // not reference counted, so the pointer is cleared here and the caller may reuse its buffer.
    d->packet->data = nullptr;
    d->packet->size = 0;
  } else {
    ret = avcodec_send_packet(d->context, nullptr);
  }
  if (ret < 0 && ret != AVERROR(EAGAIN)) return -1;
  return drain(d);
}

// Takes pieces cut at any byte: the parser keeps an unfinished picture until later bytes show
// where it ends, so the last picture of a stream comes out only through qzmpeg2_flush.
int qzmpeg2_feed(qzmpeg2_decoder* d, const uint8_t* bytes, int32_t length, int64_t pts) {
  bool first = true;
  while (length > 0) {
    uint8_t* out = nullptr;
    int out_size = 0;
    // The timestamp belongs to the start of this piece, so only the first call passes it on;
    // repeating it would stamp later pictures in the same piece with the same time.
    const int used = av_parser_parse2(d->parser, d->context, &out, &out_size, bytes, length,
                                      first ? pts : AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    first = false;
    if (used < 0) return -1;
    if (out_size > 0) {
      if (send(d, out, out_size, d->parser->pts, d->parser->dts) < 0) return -1;
    } else if (used == 0) {
      return 0;
    }
    bytes += used;
    length -= used;
  }
  return 0;
}

// The empty input makes the parser give up its buffered last picture; this must come before the
// null packet, after which the decoder takes no more data until its buffers are flushed.
int qzmpeg2_flush(qzmpeg2_decoder* d) {
  uint8_t* out = nullptr;
  int out_size = 0;
  if (av_parser_parse2(d->parser, d->context, &out, &out_size, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0) < 0)
    return -1;
  if (out_size > 0 && send(d, out, out_size, d->parser->pts, d->parser->dts) < 0) return -1;
  return send(d, nullptr, 0, 0, 0);
}

// Goes round the parser, so the bytes must be one whole coded picture, and no timestamp is
// attached.
int qzmpeg2_send_unit(qzmpeg2_decoder* d, const uint8_t* bytes, int32_t length) {
  if (!bytes || length <= 0) return -1;
  return send(d, bytes, length, AV_NOPTS_VALUE, AV_NOPTS_VALUE);
}

int qzmpeg2_end_sequence(qzmpeg2_decoder* d) {
  const int ret = send(d, nullptr, 0, 0, 0);
  // Must follow the drain, since flushing first would discard the pictures held back for
  // reordering. It also lets the decoder accept packets again, while the pictures already queued
  // remain.
  avcodec_flush_buffers(d->context);
  return ret;
}

// Drops queued pictures and the current one, so a picture from qzmpeg2_receive is invalid
// afterwards; held pictures keep their own references. The queue array keeps its capacity.
void qzmpeg2_reset(qzmpeg2_decoder* d) {
  for (int32_t i = 0; i < d->count; ++i) av_frame_free(&d->queue[i]);
  d->count = 0;
  av_frame_free(&d->current);
  avcodec_flush_buffers(d->context);
}

int32_t qzmpeg2_pending(const qzmpeg2_decoder* d) { return d->count; }

void qzmpeg2_frame_rate(const qzmpeg2_decoder* d, int32_t* numerator, int32_t* denominator) {
  if (numerator) *numerator = d->context->framerate.num;
  if (denominator) *denominator = d->context->framerate.den;
}

static void describe(const AVFrame* f, qzmpeg2_picture* out) {
  out->width = f->width;
  out->height = f->height;
  for (int i = 0; i < 3; ++i) {
    out->planes[i] = f->data[i];
    out->line_sizes[i] = f->linesize[i];
  }
  out->interlaced = f->interlaced_frame ? 1 : 0;
  out->top_field_first = f->top_field_first ? 1 : 0;
  out->repeat = f->repeat_pict;
  out->picture_type = f->pict_type;
  out->pts = f->pts;
  // An unspecified range becomes 0, which qzmpeg2_to_rgba treats like limited range.
  out->colour_range = f->color_range == AVCOL_RANGE_JPEG ? kQzmpeg2RangeFull
                      : f->color_range == AVCOL_RANGE_MPEG ? kQzmpeg2RangeLimited
                                                           : 0;
  out->colour_space = f->colorspace;
}

int qzmpeg2_receive(qzmpeg2_decoder* d, qzmpeg2_picture* out) {
  if (d->count == 0) return 0;
  // Ends the life of the picture handed out before. An empty queue returns earlier, so that
  // picture then stays valid and out is left untouched.
  av_frame_free(&d->current);
  d->current = d->queue[0];
  memmove(d->queue, d->queue + 1, sizeof(AVFrame*) * size_t(d->count - 1));
  d->queue[--d->count] = nullptr;
  describe(d->current, out);
  out->frame = d->current;
  return 1;
}

// Adds a reference to the same pixel buffers instead of copying them. The destination is
// overwritten without being released, so a picture it already holds must be released first.
int qzmpeg2_frame_hold(const qzmpeg2_picture* source, qzmpeg2_picture* destination) {
  if (!source || !source->frame || !destination) return -1;
  AVFrame* held = av_frame_alloc();
  if (!held) return -1;
  if (av_frame_ref(held, source->frame) < 0) {
    av_frame_free(&held);
    return -1;
  }
  *destination = *source;
  for (int i = 0; i < 3; ++i) destination->planes[i] = held->data[i];
  destination->frame = held;
  return 0;
}

// For pictures from qzmpeg2_frame_hold only: a received picture shares its frame with the decoder,
// which would free it a second time. The frame pointer becomes null, so a repeated release does
// nothing, but the plane pointers are not cleared.
void qzmpeg2_frame_release(qzmpeg2_picture* picture) {
  if (!picture) return;
  av_frame_free(&picture->frame);
}

// One YUV 4:2:0 to RGBA conversion at the picture's size, BT.601 both ways, full destination.
// Mend: the contexts add accurate rounding and full chroma interpolation to the named filter; the
// fast table path was 3 levels off BT.601 and garbled the last column of odd widths.
static int convert(SwsContext* ctx, int full_source, const qzmpeg2_picture* p, uint8_t* destination,
                   int32_t stride, bool apply_details) {
  if (!ctx) return -1;
  // Colour settings stay in a context, so a cached one needs them only when it is new. The 1 << 16
  // values are a contrast and saturation of 1.0 in 16.16 fixed point.
  if (apply_details) {
    const int* m = sws_getCoefficients(SWS_CS_ITU601);
    sws_setColorspaceDetails(ctx, m, full_source, m, 1, 0, 1 << 16, 1 << 16);
  }
  const uint8_t* src[4] = {p->planes[0], p->planes[1], p->planes[2], nullptr};
  const int src_stride[4] = {p->line_sizes[0], p->line_sizes[1], p->line_sizes[2], 0};
  uint8_t* dst[4] = {destination, nullptr, nullptr, nullptr};
  const int dst_stride[4] = {stride, 0, 0, 0};
  return sws_scale(ctx, src, src_stride, 0, p->height, dst, dst_stride) == p->height ? 0 : -1;
}

// Writes rows of width * 4 bytes without padding and honours the picture's own range, unlike the
// two ipu conversions, which pass 0 and so read the source as limited range.
int qzmpeg2_to_rgba(const qzmpeg2_picture* p, uint8_t* destination) {
  if (!p || !destination || p->width <= 0 || p->height <= 0) return -1;
  SwsContext* ctx = sws_getContext(p->width, p->height, AV_PIX_FMT_YUV420P, p->width, p->height, AV_PIX_FMT_RGBA,
                                   SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
  const int ret = convert(ctx, p->colour_range == kQzmpeg2RangeFull, p, destination, p->width * 4, true);
  sws_freeContext(ctx);
  return ret;
}

int64_t qzmpeg2_ipu_rgb32_size(int32_t width, int32_t height) {
  // Partial macroblocks count as whole ones: 720 by 480 gives 45 * 30 = 1350 tiles, and 100 by 20
  // gives 7 * 2 = 14.
  return int64_t((width + 15) / 16) * ((height + 15) / 16) * kQzmpeg2TileBytes;
}

// The destination must hold qzmpeg2_ipu_rgb32_size bytes. The picture is first converted to plain
// rows in rgb, then cut into tiles.
int qzmpeg2_to_ipu_rgb32(qzmpeg2_decoder* d, const qzmpeg2_picture* p, uint8_t* destination) {
  if (!p || !destination) return -1;
  const int32_t w = p->width, h = p->height;
  if (w <= 0 || h <= 0) return 0;
  const bool resized = !d->conversion || d->conversion_w != w || d->conversion_h != h;
  d->conversion = sws_getCachedContext(d->conversion, w, h, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_RGBA, SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT,
                                       nullptr, nullptr, nullptr);
  d->conversion_w = w;
  d->conversion_h = h;
  const int64_t need = int64_t(w) * h * 4;
  if (d->rgb_size < need) {
    auto* grown = static_cast<uint8_t*>(realloc(d->rgb, size_t(need)));
    if (!grown) return -1;
    d->rgb = grown;
    d->rgb_size = need;
  }
  if (convert(d->conversion, 0, p, d->rgb, w * 4, resized) < 0) return -1;
  const int32_t cols = (w + 15) / 16, rows = (h + 15) / 16;
  for (int32_t c = 0; c < cols; ++c) {
    for (int32_t r = 0; r < rows; ++r) {
      // Tiles run down each column before the next: with 30 rows, column 1, row 2 is tile 32.
      uint8_t* tile = destination + (int64_t(c) * rows + r) * kQzmpeg2TileBytes;
      for (int32_t y = 0; y < 16; ++y) {
        const int32_t sy = 16 * r + y < h ? 16 * r + y : h - 1;
        const uint8_t* row = d->rgb + int64_t(sy) * w * 4;
        for (int32_t x = 0; x < 16; ++x) {
          // Past the right edge the last pixel repeats, as the last row does below. At width 20,
          // column 1 has real pixels for x 0 to 3, and x 4 to 15 read pixel 19.
          const int32_t sx = 16 * c + x < w ? 16 * c + x : w - 1;
          const uint8_t* s = row + sx * 4;
          uint8_t* o = tile + (y * 16 + x) * 4;
          o[0] = s[0];
          o[1] = s[1];
          o[2] = s[2];
          o[3] = 0x80;
        }
      }
    }
  }
  return 0;
}

// The process-wide context of qzmpeg2_frame_to_rgba_ipu; game thread only.
static SwsContext* g_ipu_rgba;
static int32_t g_ipu_rgba_w, g_ipu_rgba_h;

int qzmpeg2_frame_to_rgba_ipu(const qzmpeg2_picture* p, uint8_t* destination, int32_t stride) {
  if (!p || !destination || p->width <= 0 || p->height <= 0) return -1;
  SwsContext* before = g_ipu_rgba;
  g_ipu_rgba = sws_getCachedContext(g_ipu_rgba, p->width, p->height, AV_PIX_FMT_YUV420P, p->width, p->height,
                                    AV_PIX_FMT_RGBA, SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
  // The size is compared as well as the pointer, because a replacement context may be allocated at
  // the address of the freed one and would then miss its colour settings.
  const bool changed = g_ipu_rgba != before || g_ipu_rgba_w != p->width || g_ipu_rgba_h != p->height;
  g_ipu_rgba_w = p->width;
  g_ipu_rgba_h = p->height;
  return convert(g_ipu_rgba, 0, p, destination, stride, changed);
}

// Regroups the planes without colour conversion: each tile takes 256 luma bytes, then 64 bytes
// from each chroma plane, in the same column-major order.
int qzmpeg2_to_ipu_raw8(const qzmpeg2_picture* p, uint8_t* destination) {
  const int32_t w = p->width, h = p->height;
  if (w <= 0 || h <= 0) return 0;
  const int32_t cols = (w + 15) / 16, rows = (h + 15) / 16;
  // Chroma sizes round up, so height 18 has 9 chroma rows; in tile row 1, y 0 reads row 8 and
  // later lines repeat it.
  const int32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
  for (int32_t c = 0; c < cols; ++c) {
    for (int32_t r = 0; r < rows; ++r) {
      uint8_t* tile = destination + (int64_t(c) * rows + r) * kQzmpeg2Raw8TileBytes;
      for (int32_t y = 0; y < 16; ++y) {
        const int32_t sy = 16 * r + y < h ? 16 * r + y : h - 1;
        for (int32_t x = 0; x < 16; ++x) {
          const int32_t sx = 16 * c + x < w ? 16 * c + x : w - 1;
          tile[y * 16 + x] = p->planes[0][int64_t(sy) * p->line_sizes[0] + sx];
        }
      }
      for (int plane = 1; plane <= 2; ++plane) {
        uint8_t* o = tile + 256 + (plane - 1) * 64;
        for (int32_t y = 0; y < 8; ++y) {
          const int32_t sy = 8 * r + y < ch ? 8 * r + y : ch - 1;
          for (int32_t x = 0; x < 8; ++x) {
            const int32_t sx = 8 * c + x < cw ? 8 * c + x : cw - 1;
            o[y * 8 + x] = p->planes[plane][int64_t(sy) * p->line_sizes[plane] + sx];
          }
        }
      }
    }
  }
  return 0;
}

static qzmpeg2_stamp_resolver g_resolver;
void qzmpeg2_set_stamp_resolver(qzmpeg2_stamp_resolver fn) { g_resolver = fn; }
// Without a resolver each stamp gives null, and qzpc_movie_upload then detiles the macroblocks in
// the guest copy.
const qzmpeg2_picture* qzmpeg2_resolve_stamp(const void* host, uint32_t guest, int32_t columns, int32_t rows) {
  return g_resolver ? g_resolver(host, guest, columns, rows) : nullptr;
}
