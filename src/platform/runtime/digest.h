// Content digest: SHA-256 (FIPS 180-4) as lower-case hexadecimal text, incremental or in one call,
// and the fingerprint seal that binds a byte count to a digest. Texture keys, replacement-texture
// lookups and the sound diagnostics all identify content this way. No shared state: a context
// belongs to its caller, and every function may be used from any thread.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t kQzDigestTextSize = 65;  // 64 hexadecimal digits and a terminating zero byte

// Incremental digest state.
struct QzDigestContext {
  uint32_t hash[8];    // the running SHA-256 hash words
  uint64_t total;      // bytes fed so far
  uint64_t buffered;   // bytes waiting in block (0 to 63)
  uint8_t block[64];   // the partial block
};
static_assert(sizeof(QzDigestContext) == 112);

// Fingerprint seal (80 bytes, host byte order): the byte count, the digest text of those bytes
// with its terminator, then zeros.
struct QzFingerprintSeal {
  uint64_t count;
  char digest[kQzDigestTextSize];
  uint8_t zero[7];
};
static_assert(sizeof(QzFingerprintSeal) == 80);
static_assert(offsetof(QzFingerprintSeal, count) == 0);
static_assert(offsetof(QzFingerprintSeal, digest) == 8);
static_assert(offsetof(QzFingerprintSeal, zero) == 73);

// Sets the initial hash values and empties the counts.
void qz_content_digest_begin(QzDigestContext* context);
// Feeds count bytes. Whole blocks are hashed in place from the caller's memory when nothing is
// buffered; only a partial block is copied. bytes may be null when count is 0.
void qz_content_digest_update(QzDigestContext* context, const void* bytes, size_t count);
// Pads the message, writes the 65-byte digest text into text and leaves the context spent (begin
// it again before reuse).
void qz_content_digest_end(QzDigestContext* context, char* text);
// The same end, with the 32-byte digest itself (big-endian words, as published) in out.
void qz_content_digest_end_bytes(QzDigestContext* context, uint8_t* out);
// Begin, update and end in one call.
void qz_content_digest(const void* bytes, size_t count, char* text);
// Whole blocks use the processor's SHA instructions where it has them (the default), or the
// portable code; both give the same digests. Returns whether the instructions are now in use.
bool qz_content_digest_set_accelerated(bool on);

// Fills the whole seal with count and the digest text of the bytes. -1 (errno EINVAL, the seal
// untouched) when seal or bytes is null or the range wraps around the end of the address space;
// a count of 0 is sealed.
int qz_content_fingerprint_seal(QzFingerprintSeal* seal, const void* bytes, size_t count);
// True when seal and bytes are not null, count is not 0, the range does not wrap, count equals
// the sealed count and the digest text of the bytes equals the sealed 65 bytes. An empty input
// never matches.
bool qz_content_fingerprint_matches(const QzFingerprintSeal* seal, const void* bytes, size_t count);
