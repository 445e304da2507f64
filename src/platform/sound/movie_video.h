// The movie video decoder: MPEG-2 elementary stream bytes parsed and decoded by libavcodec into a
// queue of pictures, and pictures converted to RGBA rows or to the image processor's tiled
// macroblock layouts (32-bit RGB and 8-bit YCbCr).
#pragma once
#include <cstdint>

struct AVFrame;
struct qzmpeg2_decoder;

// Shapes of the frame fields as the decoder reports them.
constexpr int32_t kQzmpeg2RangeLimited = 1, kQzmpeg2RangeFull = 2;
constexpr int32_t kQzmpeg2TileBytes = 1024;  // one 16 x 16 macroblock of 32-bit pixels
constexpr int32_t kQzmpeg2Raw8TileBytes = 384;

struct qzmpeg2_picture {
  int32_t width, height;
  uint8_t* planes[3];        // Y, Cb, Cr (4:2:0)
  int32_t line_sizes[3];
  int32_t interlaced;
  int32_t top_field_first;
  int32_t repeat;
  int32_t picture_type;      // AV_PICTURE_TYPE_I, _P, _B
  int64_t pts;               // 90 kHz, or AV_NOPTS_VALUE
  int32_t colour_range;      // 2 full, 1 limited, 0 unspecified
  int32_t colour_space;      // the decoder's colour-space code
  AVFrame* frame;            // borrowed (receive) or owned (hold)
};

qzmpeg2_decoder* qzmpeg2_open();
void qzmpeg2_close(qzmpeg2_decoder* d);
int qzmpeg2_feed(qzmpeg2_decoder* d, const uint8_t* bytes, int32_t length, int64_t pts);
int qzmpeg2_flush(qzmpeg2_decoder* d);
int qzmpeg2_receive(qzmpeg2_decoder* d, qzmpeg2_picture* out);
int32_t qzmpeg2_pending(const qzmpeg2_decoder* d);
void qzmpeg2_frame_rate(const qzmpeg2_decoder* d, int32_t* numerator, int32_t* denominator);
int qzmpeg2_frame_hold(const qzmpeg2_picture* source, qzmpeg2_picture* destination);
void qzmpeg2_frame_release(qzmpeg2_picture* picture);
int qzmpeg2_send_unit(qzmpeg2_decoder* d, const uint8_t* bytes, int32_t length);
int qzmpeg2_end_sequence(qzmpeg2_decoder* d);
void qzmpeg2_reset(qzmpeg2_decoder* d);
// Conversions: RGBA rows at stride width x 4; the tiled 32-bit layout; RGBA rows at a stride
// with the tiled layout's colour rules; the tiled 8-bit layout.
int qzmpeg2_to_rgba(const qzmpeg2_picture* picture, uint8_t* destination);
int qzmpeg2_to_ipu_rgb32(qzmpeg2_decoder* d, const qzmpeg2_picture* picture, uint8_t* destination);
int qzmpeg2_frame_to_rgba_ipu(const qzmpeg2_picture* picture, uint8_t* destination, int32_t stride);
int qzmpeg2_to_ipu_raw8(const qzmpeg2_picture* picture, uint8_t* destination);
// Bytes of the tiled 32-bit layout of a picture of this size.
int64_t qzmpeg2_ipu_rgb32_size(int32_t width, int32_t height);

// Maps a guest buffer carrying a movie stamp to the held picture it names.
using qzmpeg2_stamp_resolver = const qzmpeg2_picture* (*)(const void* host, uint32_t guest, int32_t columns,
                                                         int32_t rows);
void qzmpeg2_set_stamp_resolver(qzmpeg2_stamp_resolver fn);
const qzmpeg2_picture* qzmpeg2_resolve_stamp(const void* host, uint32_t guest, int32_t columns, int32_t rows);
