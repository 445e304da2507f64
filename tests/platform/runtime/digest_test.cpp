/*
 * Checks a SHA-256 digest, hashed in one call or fed in pieces, and the seal that stores a byte
 * count with that digest so the same bytes can be recognised later. Two helpers produce the digest
 * text both ways, and the parameterised cases compare their results with known answers, once with
 * SHA instructions requested and once with the portable code. The choice of code path is
 * process-wide state, so the fixture sets it before a case and puts it back afterwards. The seal
 * cases start from a seal full of filler bytes, which shows what the sealing call wrote and what
 * it left alone.
 */
#include "platform/runtime/digest.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Hashes in one call. The buffer is filled with 'X' first, so a missing terminator shows up at
// index 64 instead of being hidden by a zero that was already there, and strnlen keeps the copy
// inside the buffer even then.
std::string digest_of(const void* bytes, size_t count) {
  char text[kQzDigestTextSize];
  memset(text, 'X', sizeof text);
  qz_content_digest(bytes, count, text);
  EXPECT_EQ(text[64], '\0') << "the text ends with a terminating zero byte";
  return std::string(text, strnlen(text, sizeof text));
}

std::string digest_of(const std::string& s) { return digest_of(s.data(), s.size()); }

// Feeds the bytes in pieces whose sizes cycle through `pieces`.
std::string digest_in_pieces(const uint8_t* bytes, size_t count, const std::vector<size_t>& pieces) {
  // With a count of 0 the loop never runs, so begin is followed directly by end. The list must
  // hold at least one non-zero size: an empty one divides by zero in the modulo, and one of zeros
  // alone never advances.
  QzDigestContext context;
  qz_content_digest_begin(&context);
  size_t done = 0;
  for (size_t i = 0; done < count; ++i) {
    size_t n = pieces[i % pieces.size()];
    // The last piece is cut to what remains: 65 bytes with sizes 7, 120, 2 go in as 7 and then 58.
    // A size of 0 is passed on as an empty update, which must not change the digest.
    if (n > count - done) n = count - done;
    qz_content_digest_update(&context, bytes + done, n);
    done += n;
  }
  char text[kQzDigestTextSize];
  memset(text, 'X', sizeof text);
  qz_content_digest_end(&context, text);
  EXPECT_EQ(text[64], '\0');
  return std::string(text, strnlen(text, sizeof text));
}

// Message bytes of the boundary cases: byte i is (131 i + 7) mod 256.
std::vector<uint8_t> pattern(size_t count) {
  // The values start 7, 138, 13. As 131 is odd they repeat only after 256 bytes, so neighbouring
  // 64-byte blocks differ and a swapped or repeated block changes the digest.
  std::vector<uint8_t> v(count);
  for (size_t i = 0; i < count; ++i) v[i] = static_cast<uint8_t>(i * 131 + 7);
  return v;
}

// Every digest case runs with the processor's SHA instructions (where it has them) and with the
// portable code.
class ContentDigest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // The call returns whether the instructions are really in use. Where they are missing the case
    // still runs and passes on the portable code, and the printed note is the only sign of it.
    bool in_use = qz_content_digest_set_accelerated(GetParam());
    if (GetParam() && !in_use) std::printf("note: no SHA instructions here; the portable code runs twice\n");
  }
  // Without this the portable setting of the last parameter would carry over into tests outside
  // the fixture, such as the seal ones.
  void TearDown() override { qz_content_digest_set_accelerated(true); }
};
INSTANTIATE_TEST_SUITE_P(Paths, ContentDigest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "ShaInstructions" : "Portable"; });

struct Vector {
  const char* name;
  std::string message;
  const char* digest;
};

TEST_P(ContentDigest, PublishedTestMessages) {
  const Vector vectors[] = {
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"896 bits",
       "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopq"
       "rstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {"one million a", std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Vector& v : vectors) {
    SCOPED_TRACE(v.name);
    EXPECT_EQ(digest_of(v.message), v.digest);
    const auto* bytes = reinterpret_cast<const uint8_t*>(v.message.data());
    EXPECT_EQ(digest_in_pieces(bytes, v.message.size(), {1}), v.digest);
    EXPECT_EQ(digest_in_pieces(bytes, v.message.size(), {1000}), v.digest);
    // These sizes cut blocks unevenly: 3 leaves a partial block, 64 runs across its end, 61 stops
    // exactly at 128, and 129 adds two whole blocks and one byte. A round is 257 bytes, so the
    // next one starts one byte further into a block.
    EXPECT_EQ(digest_in_pieces(bytes, v.message.size(), {3, 64, 61, 129}), v.digest);
  }
}

// Lengths on either side of the padding boundaries (55/56 bytes leave room for the length in the
// last block or not; 64 ends a block exactly), fed in pieces that cut blocks in every way.
TEST_P(ContentDigest, PaddingBoundariesInPiecesOfEverySize) {
  struct Case {
    size_t length;
    const char* digest;  // from an independent SHA-256 implementation
  };
  const Case cases[] = {
      {1, "ca358758f6d27e6cf45272937977a748fd88391db679ceda7dc7bf1f005ee879"},
      {55, "16ed9c4697ca11d5f6fb25ea7900252dd4cb97215d7f6d0b2bb3e2a86ac0ec72"},
      {56, "939ada93b2fe1e9c596d767bb408567c83e253667f0b25e5be8e16f35f2cbac9"},
      {57, "ab84281f3b181e6cfc7cf870c7f3e7912be6fd1ac49c7dd6b21f6c25bb9a5eaa"},
      {63, "6073f83b09ae82016cdbe24c18996c48f0eaa08ca675d0f6b90b807fc29e0149"},
      {64, "b337ba9b0c69c391364e985fdcb23a889887e59800832c92fbfa22b8a3c40304"},
      {65, "9d6a3fb113b586b4ab97bc11c993a27bd9b7bbcb756e0646083dc47a679600e6"},
      {119, "9773fbac8194c3d789af101b49b6a26073076895ef6e0f658432849dd477a43f"},
      {120, "070a538f085dd94821d4dc197c5c8b791051891d4fa2a1bf25d3c275236676f7"},
      {121, "05a3caed94d5ee13402c4422abc9fa3ab0dbda743a8480a12cafefe5e5da992c"},
      {127, "5072b7a9a4cda7f6d80f1eff09b8b9653201dba22319daf32c6c05339d57f483"},
      {128, "485a94e53eba9717a5d8b7b4489cad92a752f1c5722e7dfd29dd164b7c438d11"},
      {129, "72b63785704123441e7405a2620b859d1f107604ef5882e2674e82cc40d173a6"},
      {1000, "533b698850849b7908b20a22658f639c0b2a476f1791f85f50188287c31a9aba"},
  };
  // 1000000 exceeds every length here, so it gives a single update. 1, 63, 64, 872 fills a block,
  // adds a whole one, then 13 blocks and 40 bytes, 1000 in all. 7, 120, 2 steps over the boundary
  // at 128, and the zeros put empty updates first and in between.
  const std::vector<std::vector<size_t>> schedules = {
      {1000000}, {1}, {1, 63, 64, 872}, {55}, {56}, {63}, {64}, {65}, {7, 120, 2}, {0, 5, 0, 64}};
  for (const Case& c : cases) {
    // Copied one byte into a larger buffer too: whole blocks are hashed in place at any alignment.
    std::vector<uint8_t> bytes = pattern(c.length);
    std::vector<uint8_t> shifted(c.length + 1);
    memcpy(shifted.data() + 1, bytes.data(), c.length);
    for (const auto& schedule : schedules) {
      SCOPED_TRACE(testing::Message() << "length " << c.length << ", first piece " << schedule[0]);
      EXPECT_EQ(digest_in_pieces(bytes.data(), c.length, schedule), c.digest);
      EXPECT_EQ(digest_in_pieces(shifted.data() + 1, c.length, schedule), c.digest);
    }
    EXPECT_EQ(digest_of(bytes.data(), c.length), c.digest);
  }
}

TEST_P(ContentDigest, TextIsLowerCaseHexadecimal) {
  std::vector<uint8_t> bytes = pattern(300);
  for (size_t n = 0; n < bytes.size(); n += 37) {
    std::string text = digest_of(bytes.data(), n);
    ASSERT_EQ(text.size(), 64u);
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos) << text;
  }
}

// The first message is 23 bytes, less than a block, so it leaves buffered bytes and a length in
// the context. If begin failed to clear either, the second digest would not be that of "abc".
TEST_P(ContentDigest, ContextCanBeBegunAgain) {
  QzDigestContext context;
  char text[kQzDigestTextSize];
  qz_content_digest_begin(&context);
  qz_content_digest_update(&context, "something else entirely", 23);
  qz_content_digest_end(&context, text);
  qz_content_digest_begin(&context);
  qz_content_digest_update(&context, "abc", 3);
  qz_content_digest_end(&context, text);
  EXPECT_STREQ(text, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

QzFingerprintSeal filled_seal() {
  QzFingerprintSeal seal;
  memset(&seal, 0xAA, sizeof seal);
  return seal;
}

TEST(FingerprintSeal, HoldsCountDigestAndZeroTail) {
  std::vector<uint8_t> bytes = pattern(777);
  QzFingerprintSeal seal = filled_seal();
  ASSERT_EQ(qz_content_fingerprint_seal(&seal, bytes.data(), bytes.size()), 0);
  EXPECT_EQ(seal.count, 777u);
  // c_str() supplies the terminator as the 65th byte, so the comparison covers it along with the
  // 64 digits.
  EXPECT_EQ(memcmp(seal.digest, digest_of(bytes.data(), bytes.size()).c_str(), kQzDigestTextSize), 0);
  const auto* raw = reinterpret_cast<const uint8_t*>(&seal);
  // The filler was 0xAA, so a tail that sealing left unwritten fails here. Zeroed bytes make equal
  // seals equal as raw memory too.
  for (int i = 73; i < 80; ++i) EXPECT_EQ(raw[i], 0) << "byte " << i;
}

// Count and digest both agree here, yet matching must still say no, so a seal of nothing cannot
// vouch for anything. The pointer is a real one because null is refused even with a count of 0.
TEST(FingerprintSeal, EmptyInputIsSealedButNeverMatches) {
  const uint8_t byte = 0;
  QzFingerprintSeal seal = filled_seal();
  ASSERT_EQ(qz_content_fingerprint_seal(&seal, &byte, 0), 0);
  EXPECT_EQ(seal.count, 0u);
  EXPECT_STREQ(seal.digest, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_FALSE(qz_content_fingerprint_matches(&seal, &byte, 0));
}

TEST(FingerprintSeal, MatchesOnlyTheSameBytes) {
  std::vector<uint8_t> bytes = pattern(200);
  // The extra bytes keep the calls with 201 bytes and with a start shifted by one inside the
  // vector.
  bytes.resize(256);  // room beyond the sealed count
  QzFingerprintSeal seal = filled_seal();
  ASSERT_EQ(qz_content_fingerprint_seal(&seal, bytes.data(), 200), 0);
  EXPECT_TRUE(qz_content_fingerprint_matches(&seal, bytes.data(), 200));
  EXPECT_FALSE(qz_content_fingerprint_matches(&seal, bytes.data(), 199)) << "one byte fewer";
  EXPECT_FALSE(qz_content_fingerprint_matches(&seal, bytes.data(), 201)) << "one byte more";
  EXPECT_FALSE(qz_content_fingerprint_matches(&seal, bytes.data() + 1, 200)) << "shifted";
  // The first byte, the first byte of the second block and the last sealed byte.
  for (size_t at : {size_t{0}, size_t{64}, size_t{199}}) {
    std::vector<uint8_t> changed = bytes;
    changed[at] ^= 0x01;
    EXPECT_FALSE(qz_content_fingerprint_matches(&seal, changed.data(), 200)) << "byte " << at << " changed";
  }

  // The seal's whole text is compared, terminator included.
  QzFingerprintSeal unterminated = seal;
  unterminated.digest[64] = '0';
  EXPECT_FALSE(qz_content_fingerprint_matches(&unterminated, bytes.data(), 200));
  QzFingerprintSeal upper = seal;
  for (char& ch : upper.digest) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
  // A digest without letters would be unchanged by toupper and would rightly match, so the check
  // applies only when the case really changed.
  if (memcmp(upper.digest, seal.digest, sizeof seal.digest) != 0) {
    EXPECT_FALSE(qz_content_fingerprint_matches(&upper, bytes.data(), 200)) << "digits compared as text";
  }
}

TEST(FingerprintSeal, RejectsNullAndWrappingRanges) {
  // near_top leaves exactly 16 addresses up to the highest one, so a count of 17 is the smallest
  // that wraps past the end.
  const uint8_t bytes[16] = {1, 2, 3};
  // No memory is read at these addresses: the range is refused first.
  const void* near_top = reinterpret_cast<const void*>(UINTPTR_MAX - 15);
  struct Case {
    const char* name;
    bool null_seal;
    const void* bytes;
    size_t count;
  };
  const Case cases[] = {
      {"null seal", true, bytes, sizeof bytes},
      {"null bytes", false, nullptr, 16},
      {"null bytes, empty", false, nullptr, 0},
      {"wraps past the end", false, near_top, 17},
      {"huge count", false, bytes, SIZE_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QzFingerprintSeal seal = filled_seal();
    QzFingerprintSeal* target = c.null_seal ? nullptr : &seal;
    // Cleared so that EINVAL has to come from this call and not from an earlier round.
    errno = 0;
    EXPECT_EQ(qz_content_fingerprint_seal(target, c.bytes, c.count), -1);
    EXPECT_EQ(errno, EINVAL);
    QzFingerprintSeal untouched = filled_seal();
    EXPECT_EQ(memcmp(&seal, &untouched, sizeof seal), 0) << "a refused seal is left as it was";

    QzFingerprintSeal valid = filled_seal();
    // The count is made to agree, so a differing count cannot be the reason for the refusal.
    valid.count = c.count;
    EXPECT_FALSE(qz_content_fingerprint_matches(c.null_seal ? nullptr : &valid, c.bytes, c.count));
  }
}

}  // namespace
