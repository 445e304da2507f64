// ADX streams for the tests (the published 4-bit ADPCM layout: a big-endian header, frame groups
// of 18 bytes per channel, an end mark), made by a small encoder of
// our own, and a plain decoder of the same layout to check other decoders against.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct AdxStream {
  std::string header;  // data offset bytes
  std::string data;    // frame groups (no end mark)
  std::string bytes() const { return header + data + end_mark(channels); }
  static std::string end_mark(int channels);
  int channels = 1;
  int rate = 0;
};

// Encodes `pcm` (interleaved, channels x frames, padded to whole 32-sample groups) with the
// prediction cutoff 500 Hz.
AdxStream build_adx(const std::vector<int16_t>& pcm, int channels, int rate);
// Just a header with the given fields (for refused headers).
std::string adx_header(int channels, uint32_t rate, uint8_t encoding = 3, uint16_t offset = 0x20);
// Decodes frame groups with the fixed-point ADX predictor, interleaved; stops at an end mark.
// Two readings of the layout exist: the scale word plus one with the coefficients truncated (the
// audio middleware's own decoder), and the scale word as stored with the coefficients rounded to
// nearest (libavcodec's).
enum class AdxRules { kScalePlusOne, kRoundedScaleAsStored };
std::vector<int16_t> decode_adx_reference(const AdxStream& s, AdxRules rules = AdxRules::kScalePlusOne);
