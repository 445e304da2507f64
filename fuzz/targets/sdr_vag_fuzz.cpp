// The VAG decoder on any bytes: the counting pass and the decoding pass agree, the frames are
// 28 per whole block consumed, and the loop start lies inside the sample.
#include <cstdlib>
#include <vector>

#include "platform/sound/sdr_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> copy(data, data + size);
  SdrVagInfo count{}, info{};
  const uint32_t frames = qzvag_decode(copy.data(), copy.size(), nullptr, &count);
  std::vector<int16_t> out(frames + 1, 0x5A5A);
  if (qzvag_decode(copy.data(), copy.size(), out.data(), &info) != frames) abort();
  if (info.frames != frames || info.bytes != count.bytes || info.bytes > size || info.bytes % 16 ||
      frames != info.bytes / 16 * 28 || (frames && info.loop_start >= frames) || out[frames] != 0x5A5A)
    abort();
  return 0;
}
