// The movies' ADX audio: PES payloads of stream 0xC0 in any pieces, the stream header recognised,
// whole frame groups decoded by libavcodec's ADX decoder into interleaved 16-bit samples that the
// mixer side pulls under a lock.
#pragma once
#include <cstdint>

struct qzadx_decoder;

constexpr int32_t kQzadxMaxGroups = 1500;  // frame groups per packet

qzadx_decoder* qzadx_open();
void qzadx_set_limit(qzadx_decoder* d, int32_t frames);
void qzadx_close(qzadx_decoder* d);
int32_t qzadx_sample_rate(const qzadx_decoder* d);
int32_t qzadx_channels(const qzadx_decoder* d);
int32_t qzadx_available(qzadx_decoder* d);
int64_t qzadx_total(qzadx_decoder* d);
// 1 once the stream's end mark has been fed.
int32_t qzadx_ended(const qzadx_decoder* d);
// 0, or -1 for a bad header, a failed allocation or a refused packet.
int qzadx_feed(qzadx_decoder* d, const uint8_t* bytes, int32_t length);
// Frames copied into `destination` (interleaved), oldest first.
int32_t qzadx_pull(qzadx_decoder* d, int16_t* destination, int32_t frames);
