// MPEG-2 video elementary streams made on this machine with libavcodec's mpeg2video encoder, over
// a moving test pattern, with the encoder's record of what it made.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Mpeg2StreamSpec {
  int width = 640, height = 448;
  int rate_num = 30000, rate_den = 1001;
  int frames = 6;
  int gop = 3;               // pictures per group; B pictures between references
  int max_b_frames = 1;
  bool interlaced = false;
  bool yuv422 = false;       // 4:2:2 chroma (the encoder's 4:2:2 profile)
  bool full_range = false;   // flagged as full range
};

struct Mpeg2Stream {
  std::string bytes;              // the elementary stream
  std::vector<int> picture_types; // AV_PICTURE_TYPE_* in display order
};

// The stream, or empty bytes when the encoder is missing or fails.
Mpeg2Stream build_mpeg2_stream(const Mpeg2StreamSpec& spec);
// The luma and chroma of the pattern at (x, y) of picture n (chroma at chroma coordinates; chroma
// in flat blocks, 16 samples wide and 8 rows high).
uint8_t mpeg2_pattern_luma(int n, int x, int y);
uint8_t mpeg2_pattern_cb(int n, int x, int y);
uint8_t mpeg2_pattern_cr(int n, int x, int y);
