// SHA-256 content digest and fingerprint seal.
#include "platform/runtime/digest.h"

#include <atomic>
#include <cerrno>
#include <cpuid.h>
#include <cstring>
#include <immintrin.h>

namespace {

// Computes SHA-256 over input that arrives in pieces or at once, and packs a digest with its byte
// count into a seal that can be checked later. Update passes whole blocks to hash_blocks, which
// picks the SHA-instruction or the portable routine, and holds a partial block in the context
// until more bytes or the end arrive. A context needs begin first, then its updates, then one end.
// Contexts belong to their callers, but the choice of routine is a single atomic flag shared by
// all of them.
constexpr uint32_t kInitialHash[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must lie in 1 to 31: with 0 the left shift would be by 32, which is undefined for a 32-bit
// value.
inline uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

inline uint32_t load_be32(const uint8_t* p) {
  // Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more never reaches
  // the sign bit of an int. Bytes 61 62 63 80 give 0x61626380.
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// Hashes `blocks` consecutive 64-byte blocks into the hash words.
void compress(uint32_t hash[8], const uint8_t* data, size_t blocks) {
  uint32_t w[64];
  for (; blocks > 0; --blocks, data += 64) {
    for (int i = 0; i < 16; ++i) w[i] = load_be32(data + 4 * i);
    // Each later word depends on four earlier ones, so the order must be ascending: w[16] comes
    // from w[0], w[1], w[9] and w[14].
    for (int i = 16; i < 64; ++i) {
      uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = hash[0], b = hash[1], c = hash[2], d = hash[3];
    uint32_t e = hash[4], f = hash[5], g = hash[6], h = hash[7];
    for (int i = 0; i < 64; ++i) {
      uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
      uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      // The words move down from h to a, so each is read before it is overwritten; e takes the old
      // d, and a is set last.
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    hash[0] += a;
    hash[1] += b;
    hash[2] += c;
    hash[3] += d;
    hash[4] += e;
    hash[5] += f;
    hash[6] += g;
    hash[7] += h;
  }
}

// The same compression with the processor's SHA instructions: the state lives as the word
// pairs ABEF and CDGH, each instruction pair does four rounds, and the message schedule advances
// four words at a time.
__attribute__((target("sha,sse4.1,ssse3"))) void compress_sha_ni(uint32_t hash[8], const uint8_t* data,
                                                                  size_t blocks) {
  // Reverses the bytes within each 32-bit lane, the vector counterpart of load_be32.
  const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hash));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hash + 4));
  // The loads put hash[0] in the lowest lane, but the round instruction wants a, b, e, f and c, d,
  // g, h from the highest lane down. The shuffles, the align and the blend regroup them, and the
  // end of the function undoes this, so both routines can share the same hash words.
  __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
  for (; blocks > 0; --blocks, data += 64) {
    const __m128i abef_in = abef, cdgh_in = cdgh;
    __m128i w[4];
#pragma GCC unroll 16
    for (int g = 0; g < 16; ++g) {
      if (g < 4) {
        w[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)), byte_swap);
      } else {
        // w[g % 4] holds words 4g-16.., the others 4g-12.., 4g-8.. and 4g-4..
        __m128i t = _mm_add_epi32(_mm_sha256msg1_epu32(w[g % 4], w[(g + 1) % 4]),
                                  _mm_alignr_epi8(w[(g + 3) % 4], w[(g + 2) % 4], 4));
        w[g % 4] = _mm_sha256msg2_epu32(t, w[(g + 3) % 4]);
      }
      __m128i k = _mm_add_epi32(w[g % 4], _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRound + 4 * g)));
      // Each instruction does two rounds with the low two words of k and returns the new ABEF,
      // while the old ABEF serves as the new CDGH. The second call swaps the roles back, with 0x0E
      // bringing the upper two words of k down.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, k);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(k, 0x0E));
    }
    abef = _mm_add_epi32(abef, abef_in);
    cdgh = _mm_add_epi32(cdgh, cdgh_in);
  }
  __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(hash), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(hash + 4), _mm_alignr_epi8(dchg, feba, 8));
}

bool processor_has_sha() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  // These bits must be read before the next query, which overwrites c.
  const bool ssse3 = c & (1u << 9), sse41 = c & (1u << 19);
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return ssse3 && sse41 && (b & (1u << 29));
}

// Must stay above use_sha, which copies it during initialisation in declaration order.
const bool has_sha = processor_has_sha();
std::atomic<bool> use_sha{has_sha};

void hash_blocks(uint32_t hash[8], const uint8_t* data, size_t blocks) {
  // Relaxed order is enough: the flag guards no other data, and a change between two calls leaves
  // a digest in progress correct.
  if (use_sha.load(std::memory_order_relaxed)) compress_sha_ni(hash, data, blocks);
  else compress(hash, data, blocks);
}

// The range [bytes, bytes + count) runs past the end of the address space.
bool wraps(const void* bytes, size_t count) {
  // Comparing count - 1 lets a range end exactly on the last address: 4 bytes starting at
  // UINTPTR_MAX - 3 pass, 5 bytes wrap.
  return count != 0 && count - 1 > UINTPTR_MAX - reinterpret_cast<uintptr_t>(bytes);
}

}  // namespace

void qz_content_digest_begin(QzDigestContext* context) {
  memcpy(context->hash, kInitialHash, sizeof kInitialHash);
  context->total = 0;
  context->buffered = 0;
}

void qz_content_digest_update(QzDigestContext* context, const void* bytes, size_t count) {
  if (count == 0) return;
  auto* p = static_cast<const uint8_t*>(bytes);
  context->total += count;
  if (context->buffered != 0) {
    // Tops up the waiting block first to keep the byte order. With 60 buffered and 200 fed, 4
    // bytes complete that block, 192 are hashed in place and 4 are left in the buffer.
    size_t take = 64 - context->buffered;
    if (take > count) take = count;
    memcpy(context->block + context->buffered, p, take);
    context->buffered += take;
    p += take;
    count -= take;
    // Still short of a block means all the input was taken. A full block is hashed at once, so
    // buffered stays below 64 between calls.
    if (context->buffered < 64) return;
    hash_blocks(context->hash, context->block, 1);
    context->buffered = 0;
  }
  size_t whole = count / 64;
  if (whole != 0) {
    hash_blocks(context->hash, p, whole);
    p += whole * 64;
    count -= whole * 64;
  }
  if (count != 0) {
    memcpy(context->block, p, count);
    context->buffered = count;
  }
}

void qz_content_digest_end_bytes(QzDigestContext* context, uint8_t* out) {
  const uint64_t bits = context->total * 8;
  size_t n = context->buffered;
  // At most 63 bytes are waiting, so the marker byte always fits.
  context->block[n++] = 0x80;
  // The last 8 bytes of the final block hold the bit length. With 55 bytes buffered n is 56 and
  // the length still fits; with 56 it is 57, so this block is zero-filled and hashed, and the
  // length goes into another.
  if (n > 56) {
    memset(context->block + n, 0, 64 - n);
    hash_blocks(context->hash, context->block, 1);
    n = 0;
  }
  memset(context->block + n, 0, 56 - n);
  for (int i = 0; i < 8; ++i) context->block[56 + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  hash_blocks(context->hash, context->block, 1);
  context->buffered = 0;

  for (int i = 0; i < 8; ++i)
    for (int k = 0; k < 4; ++k) out[4 * i + k] = static_cast<uint8_t>(context->hash[i] >> (24 - 8 * k));
}

void qz_content_digest_end(QzDigestContext* context, char* text) {
  uint8_t bytes[32];
  qz_content_digest_end_bytes(context, bytes);
  static constexpr char kDigits[] = "0123456789abcdef";
  for (int i = 0; i < 32; ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 0xF];
  }
  text[64] = 0;
}

void qz_content_digest(const void* bytes, size_t count, char* text) {
  QzDigestContext context;
  qz_content_digest_begin(&context);
  qz_content_digest_update(&context, bytes, count);
  qz_content_digest_end(&context, text);
}

int qz_content_fingerprint_seal(QzFingerprintSeal* seal, const void* bytes, size_t count) {
  if (!seal || !bytes || wraps(bytes, count)) {
    errno = EINVAL;
    return -1;
  }
  QzFingerprintSeal made;
  // Clearing the whole seal gives the bytes after the digest a fixed value, so equal input yields
  // identical seals.
  memset(&made, 0, sizeof made);
  made.count = count;
  qz_content_digest(bytes, count, made.digest);
  memcpy(seal, &made, sizeof made);
  return 0;
}

bool qz_content_fingerprint_matches(const QzFingerprintSeal* seal, const void* bytes, size_t count) {
  if (!seal || !bytes || count == 0 || wraps(bytes, count)) return false;
  // The cheap count comparison comes first, so a different length is rejected without hashing.
  if (seal->count != count) return false;
  char text[kQzDigestTextSize];
  qz_content_digest(bytes, count, text);
  return memcmp(text, seal->digest, kQzDigestTextSize) == 0;
}

bool qz_content_digest_set_accelerated(bool on) {
  // The request is combined with has_sha, so the SHA routine cannot be selected on a processor
  // without the instructions.
  use_sha.store(on && has_sha, std::memory_order_relaxed);
  return on && has_sha;
}
