// ADX headers and the stream-joint decoder's input walk on any bytes: byte 0 picks the output
// channel count (bit 0: two) and link mode (bit 1); the rest is the stream. Header decoding reads
// an exact-size copy; the stream then goes through a ring input joint in two pieces and the
// decoder steps a bounded number of times. The status must stay one of the four, every output
// joint must hold no more than its buffer, and no input byte may be lost or made up.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../fuzz_target.h"
#include "platform/runtime/bindings.h"
#include "platform/sound/adxb.h"
#include "platform/sound/adxsjd.h"

namespace {

constexpr GuestAddress kInBuf = 0xA00000, kOutBuf = 0xC00000;
constexpr int32_t kInSize = 1 << 18, kOutSize = 8192, kOutExtra = 1024;

void set_up() {
  fuzz::guest_library();
  for (uint32_t slot = kSjSlotDestroy; slot <= kSjSlotSetErr; slot += 4) qz_guest_write32(kSjRingTable + slot, 0x2000 + slot);
  qzpc_apply_patches();
  func_00541d48();
}

void drain(GuestAddress joint) {
  for (;;) {
    SjChunk c;
    func_005626e0(joint, 1, 1 << 30, &c);
    if (c.length <= 0) return;
    func_005628d0(joint, 0, &c);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (set_up(), true);
  (void)ready;
  if (size == 0 || size > size_t(kInSize)) return 0;
  const int channels = (data[0] & 1) ? 2 : 1;
  const std::vector<uint8_t> stream(data + 1, data + size);

  const GuestAddress dec = func_00537890(channels, kOutBuf, kOutSize / 2, (kOutSize + kOutExtra) / 2);
  if (!dec) abort();
  const int32_t h = func_00537d90(dec, stream.data(), int32_t(stream.size()));
  if (h < -1) abort();
  adxb_destroy(dec);

  const GuestAddress in = func_005623e0(kInBuf, kInSize, 0);
  GuestAddress outs[2] = {func_005623e0(kOutBuf, kOutSize, kOutExtra),
                          func_005623e0(kOutBuf + kOutSize + kOutExtra, kOutSize, kOutExtra)};
  const GuestAddress sjd = ADXSJD_Create(in, channels, outs);
  if (!sjd) abort();
  auto* r = qz_guest_ptr<AdxSjdRecord>(sjd);
  r->link_mode = (data[0] & 2) ? 1 : 0;
  const size_t half = stream.size() / 2;
  auto feed = [&](size_t from, size_t n) {
    if (n == 0) return;
    SjChunk c;
    func_005626e0(in, 0, int32_t(n), &c);
    if (c.length != int32_t(n)) abort();
    memcpy(qz_g2h(c.data), stream.data() + from, n);
    func_005628d0(in, 1, &c);
  };
  feed(0, half);
  for (int step = 0; step < 64; ++step) {
    if (step == 8) feed(half, stream.size() - half);
    func_00542bc8(sjd);
    if (r->status < 1 || r->status > 4) abort();
    for (int ch = 0; ch < channels; ++ch) {
      if (func_00562630(outs[ch], 1) > kOutSize) abort();
      drain(outs[ch]);
    }
    if (func_00562630(in, 0) + func_00562630(in, 1) != kInSize) abort();
  }
  adxsjd_destroy(sjd);
  for (GuestAddress j : {in, outs[0], outs[1]}) func_005624e0(j);
  return 0;
}
