// MAX containers: "Ps2PowerSave", a CRC-32 over the file, and an LZARI-compressed payload of
// length-prefixed files.
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/save/container_util.h"
#include "platform/save/import.h"

using qzsave::fail;
using qzsave::get32;

namespace {

// LZARI as Okumura published it: 4,096-byte ring, matches of 3 to 60, 314 adaptive symbols,
// a fixed position model and a 17-bit arithmetic decoder.
constexpr int kRing = 4096;
constexpr int kMatchMax = 60;
constexpr int kThreshold = 2;
// The alphabet is 256 literal bytes plus 58 codes for match lengths 3 to 60, since lengths up to
// kThreshold get no code.
constexpr int kSymbols = 256 - kThreshold + kMatchMax;  // 314
constexpr uint32_t kQ1 = 0x8000, kQ2 = 0x10000, kQ3 = 0x18000, kQ4 = 0x20000;
// After renormalising, high - low exceeds kQ1, so a model total no larger than this leaves even a
// symbol of frequency 1 a non-empty share of the interval.
constexpr uint32_t kMaxCum = kQ1 - 1;
constexpr int kZeroBitsAllowed = 16;

// Decoder state for one stream. The caller sets the input fields, loads 17 bits into value and
// calls start_model before the first decode. Damage is reported through bad, which stays set, so
// it must be checked after each decode before the result is used.
struct Lzari {
  int char_to_sym[kSymbols];
  int sym_to_char[kSymbols + 1];
  uint32_t sym_freq[kSymbols + 1];
  uint32_t sym_cum[kSymbols + 1];
  uint32_t position_cum[kRing + 1];
  uint8_t ring[kRing];
  const uint8_t* in;
  size_t in_bits;
  size_t bit;
  bool bad;
  uint64_t low, high, value;

  int get_bit() {
    if (bit >= in_bits) {
      // Past the end up to 16 zero bits may be read; the 17th means the stream is cut short.
      if (bit - in_bits >= kZeroBitsAllowed) bad = true;
      ++bit;
      return 0;
    }
    const int b = (in[bit >> 3] >> (7 - (bit & 7))) & 1;
    ++bit;
    return b;
  }

  // Symbols are numbered from 1, and the cumulative tables run downwards: entry 0 holds the total
  // and the last entry is 0. Each symbol starts with frequency 1. Position weights favour short
  // distances, from 10000 / 201 = 49 for the nearest to 10000 / 4296 = 2 for the farthest.
  void start_model() {
    sym_cum[kSymbols] = 0;
    for (int sym = kSymbols; sym >= 1; --sym) {
      const int ch = sym - 1;
      char_to_sym[ch] = sym;
      sym_to_char[sym] = ch;
      sym_freq[sym] = 1;
      sym_cum[sym - 1] = sym_cum[sym] + sym_freq[sym];
    }
    // Real frequencies are at least 1, so this zero stops the backward scan in update_model at
    // index 1.
    sym_freq[0] = 0;
    position_cum[kRing] = 0;
    for (int i = kRing; i >= 1; --i) position_cum[i - 1] = position_cum[i] + 10000 / (i + 200);
  }

  void update_model(int sym) {
    if (sym_cum[0] >= kMaxCum) {
      uint32_t c = 0;
      // Halving rounds up so that no frequency drops to 0, which would make its symbol impossible
      // to decode.
      for (int i = kSymbols; i > 0; --i) {
        sym_cum[i] = c;
        c += (sym_freq[i] = (sym_freq[i] + 1) >> 1);
      }
      sym_cum[0] = c;
    }
    // Frequencies stay in non-increasing order by index. The symbol trades places with the first
    // one of equal frequency, so the increment below cannot break that order.
    int i = sym;
    while (sym_freq[i] == sym_freq[i - 1]) --i;
    if (i < sym) {
      const int ch_i = sym_to_char[i], ch_sym = sym_to_char[sym];
      sym_to_char[i] = ch_sym;
      sym_to_char[sym] = ch_i;
      char_to_sym[ch_i] = sym;
      char_to_sym[ch_sym] = i;
    }
    ++sym_freq[i];
    while (--i >= 0) ++sym_cum[i];
  }

  // Narrows the interval to [cum_hi, cum_lo) of total and renormalises.
  void decode_interval(uint32_t cum_hi, uint32_t cum_lo, uint32_t total) {
    // Both new bounds derive from the old low and range, so high has to be computed before low
    // moves.
    const uint64_t range = high - low;
    high = low + range * cum_hi / total;
    low += range * cum_lo / total;
    for (;;) {
      if (low >= kQ2) {
        value -= kQ2;
        low -= kQ2;
        high -= kQ2;
      } else if (low >= kQ1 && high <= kQ3) {
        value -= kQ1;
        low -= kQ1;
        high -= kQ1;
      } else if (high > kQ2) {
        break;
      }
      low += low;
      high += high;
      value = 2 * value + get_bit();
    }
  }

  // The scaled target of the current value in [0, total), or -1 when the value lies outside
  // the interval: only a damaged stream gets there, and it is refused rather than decoded from
  // a wrapped-around difference.
  int64_t target(uint32_t total) const {
    if (value < low || value >= high) return -1;
    return static_cast<int64_t>(((value - low + 1) * total - 1) / (high - low));
  }

  // The first index i of `cum` (descending, from 1 below `n`) with cum[i] <= the scaled value,
  // or -1 when the value lies outside the interval (a damaged stream).
  int search(const uint32_t* cum, int n) {
    const int64_t x = target(cum[0]);
    if (x < 0) {
      bad = true;
      return -1;
    }
    int i = 1, j = n;
    // The cumulative values descend, so a middle entry still above x rules out everything up to k.
    while (i < j) {
      const int k = (i + j) / 2;
      if (cum[k] > x) i = k + 1;
      else j = k;
    }
    return i;
  }

  int decode_char() {
    const int sym = search(sym_cum, kSymbols);
    if (sym < 0) return 0;
    decode_interval(sym_cum[sym - 1], sym_cum[sym], sym_cum[0]);
    const int ch = sym_to_char[sym];
    update_model(sym);
    return ch;
  }

  // Distances use the fixed table, so no model update follows. The search result of 1 to 4096
  // becomes a distance of 0 to 4095, where 0 means the byte just written.
  int decode_position() {
    const int found = search(position_cum, kRing);
    if (found < 0) return 0;
    const int position = found - 1;
    decode_interval(position_cum[position], position_cum[position + 1], position_cum[0]);
    return position;
  }
};

}  // namespace

namespace qzsave {

// The checksum field at bytes 12 to 15 counts as zeros, because it cannot cover its own value.
uint32_t max_crc(const uint8_t* data, size_t length) {
  static const uint8_t kZero[4] = {};
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, data, static_cast<uInt>(length < 12 ? length : 12));
  if (length > 12) crc = crc32(crc, kZero, static_cast<uInt>(length < 16 ? length - 12 : 4));
  if (length > 16) crc = crc32(crc, data + 16, static_cast<uInt>(length - 16));
  return static_cast<uint32_t>(crc);
}

// Returns 1 only when exactly size bytes came out of an undamaged stream. The size must come from
// the container, as the loop looks for no end marker.
int decompress(const uint8_t* source, size_t source_length, uint8_t* destination, size_t size) {
  auto z = std::make_unique<Lzari>();
  z->in = source;
  z->in_bits = source_length * 8;
  z->bit = 0;
  z->bad = false;
  z->low = 0;
  z->high = kQ4;
  z->value = 0;
  for (int i = 0; i < 17; ++i) z->value = 2 * z->value + z->get_bit();
  z->start_model();
  // Matches may reach back before the first output byte, so the ring's starting content is part of
  // the format. Writing begins at index 4036, right after the spaces.
  memset(z->ring, ' ', kRing - kMatchMax);
  memset(z->ring + kRing - kMatchMax, 0, kMatchMax);
  int r = kRing - kMatchMax;
  size_t count = 0;
  while (count < size && !z->bad) {
    const int c = z->decode_char();
    if (z->bad) break;
    if (c < 256) {
      destination[count++] = static_cast<uint8_t>(c);
      z->ring[r++] = static_cast<uint8_t>(c);
      r &= kRing - 1;
      continue;
    }
    const int position = z->decode_position();
    if (z->bad) break;
    const int i = (r - position - 1) & (kRing - 1);
    // Code 256 gives length 3 and code 313 gives 60.
    const int j = c - 255 + kThreshold;
    if (static_cast<size_t>(j) > size - count) return 0;
    // Copying goes byte by byte because a match may overlap its own output: with position 0 and
    // length 5, the last byte is repeated five times.
    for (int k = 0; k < j; ++k) {
      const uint8_t b = z->ring[(i + k) & (kRing - 1)];
      destination[count++] = b;
      z->ring[r++] = b;
      r &= kRing - 1;
    }
  }
  return !z->bad && count == size ? 1 : 0;
}

}  // namespace qzsave

int qzsave_decode_max(const void* data, size_t length, SaveArchive* out, char* msg, size_t size) {
  const auto* d = static_cast<const uint8_t*>(data);
  // Entries appended before a refusal are released here, so a failed decode leaves no partial
  // archive.
  auto failed = [&](const char* text) {
    if (out) qzsave_archive_free(out);
    fail(msg, size, "%s", text);
    return 0;
  };
  if (!d || !out || length < 92) return failed("Truncated MAX header");
  if (memcmp(d, "Ps2PowerSave", 12) != 0) return failed("Invalid MAX magic");
  const uint32_t count = get32(d + 84);
  if (count < 1 || count > kImportFiles) return failed("Invalid MAX file count");
  const uint64_t expanded = get32(d + 88);
  // Each entry can add 51 bytes beyond its data: a 36-byte header and up to 15 bytes of padding.
  if (expanded < 1 || expanded > kImportSaveBytes + 51ull * count)
    return failed("MAX decompressed output exceeds limit");
  // Three meanings of this field are accepted: the bytes after the 92-byte header, that count plus
  // 4, or the expanded size. Decompression uses the real remaining length regardless.
  const uint64_t packed = get32(d + 80);
  if (packed != length - 92 && packed != length - 88 && packed != expanded)
    return failed("Invalid MAX compressed size");
  if (qzsave::max_crc(d, length) != get32(d + 12)) return failed("MAX CRC32 mismatch");
  std::unique_ptr<uint8_t, decltype(&free)> payload(static_cast<uint8_t*>(malloc(expanded)), free);
  if (!payload) return failed("Cannot allocate MAX decompression buffer");
  if (!qzsave::decompress(d + 92, length - 92, payload.get(), expanded))
    return failed("Invalid or truncated MAX LZARI stream");
  memset(out, 0, sizeof *out);
  {
    size_t n = 0;
    while (n < 32 && d[16 + n]) ++n;
    memcpy(out->name, d + 16, n);
  }
  const uint8_t* p = payload.get();
  uint64_t pos = 0, total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (expanded - pos < 36) return failed("Invalid MAX file entries or payload limit exceeded");
    const uint64_t file_size = get32(p + pos);
    // The extra byte terminates a name that fills all 32 bytes.
    uint8_t name[33] = {};
    memcpy(name, p + pos + 4, 32);
    pos += 36;
    total += file_size;
    if (file_size > expanded - pos || total > kImportSaveBytes)
      return failed("Invalid MAX file entries or payload limit exceeded");
    if (qzsave::append(out, reinterpret_cast<const char*>(name), p + pos, file_size, McDateTime{},
                       McDateTime{}) != 0)
      return failed("Cannot allocate MAX file buffer");
    pos += file_size;
    // Entry headers start at offsets that are 8 modulo 16 after the first: data ending at 46 gives
    // 69 / 16 * 16 - 8 = 56, while an end at 136 stays put.
    const uint64_t next = (pos + 8 + 15) / 16 * 16 - 8;
    if (i + 1 < count || next <= expanded) pos = next;
  }
  // Bytes left over after the last entry mean the file count and the payload disagree.
  if (pos != expanded) return failed("Invalid MAX file entries or payload limit exceeded");
  if (msg && size) msg[0] = 0;
  return 1;
}
