// String chunks 2 and 19: lengths written, texts read into a given or a new buffer, other chunks
// skipped, and texts longer than a caller's 128-byte buffer.
#include "chunk_builder.h"
#include "sg_fixture.h"

namespace {

using namespace sgtest;

class StringChunks : public sgtest::Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    open_streams();
  }
  std::vector<uint8_t> write(const char* text) {
    auto* w = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamWrite, nullptr));
    EXPECT_NE(qzsg__sgStringStreamWrite(text, w), nullptr);
    SgMemory m{};
    qzsg_SgStreamClose(w, &m);
    const auto* p = static_cast<const uint8_t*>(qz_g2h(m.start));
    return std::vector<uint8_t>(p, p + m.length);
  }
  // A guest buffer of the engine's string size with guard bytes on both sides.
  char* guarded() {
    const GuestAddress b = block(kSgStringChunkBuffer + 32);
    std::memset(qz_g2h(b), 0xEE, kSgStringChunkBuffer + 32);
    guard_ = static_cast<uint8_t*>(qz_g2h(b));
    return reinterpret_cast<char*>(guard_ + 16);
  }
  bool guards_intact() const {
    for (int i = 0; i < 16; ++i)
      if (guard_[i] != 0xEE || guard_[16 + kSgStringChunkBuffer + i] != 0xEE) return false;
    return true;
  }
  uint8_t* guard_ = nullptr;
};

std::vector<uint8_t> wide(const std::string& text, bool terminator = true) {
  std::vector<uint8_t> out;
  for (char c : text) {
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(0);
  }
  if (terminator) out.insert(out.end(), {0, 0});
  return out;
}

TEST_F(StringChunks, WrittenLengthsRoundDownAndAddFour) {
  struct Case {
    const char* text;
    uint32_t length;
  } cases[] = {{"abc", 4}, {"abcd", 8}, {"", 4}, {"abcdefg", 8}, {nullptr, 4}};
  for (const Case& c : cases) {
    EXPECT_EQ(qzsg__sgStringStreamGetSize(c.text), c.length) << (c.text ? c.text : "(null)");
    std::string payload = c.text ? c.text : "";
    payload.resize(c.length, '\0');
    EXPECT_EQ(write(c.text), ChunkBuilder().chunk(2, payload).build()) << (c.text ? c.text : "(null)");
  }
}

TEST_F(StringChunks, ReadsAsciiAndWideIntoGivenOrNewBuffers) {
  SgStream* s = read_stream(
      ChunkBuilder().chunk(1, std::string("junk")).chunk(2, std::string("name\0\0\0\0", 8)).chunk(19, wide("ABC")).build());
  char* buffer = guarded();
  EXPECT_EQ(qzsg__sgStringStreamFindAndRead(buffer, s), buffer);
  EXPECT_STREQ(buffer, "name");
  char* fresh = qzsg__sgStringStreamFindAndRead(nullptr, s);
  ASSERT_NE(fresh, nullptr);
  EXPECT_STREQ(fresh, "ABC");
  EXPECT_EQ(arena().hints.back(), 0x30002u);
  EXPECT_TRUE(guards_intact());
  // At the end: the failed header read ends with null.
  EXPECT_EQ(qzsg__sgStringStreamFindAndRead(nullptr, s), nullptr);
  qzsg_SgStreamClose(s, nullptr);
  // A wrong version refuses with the version error.
  take_error();
  SgStream* v = read_stream(ChunkBuilder().chunk(2, std::string("ab\0\0", 4), ChunkBuilder::stamped(0x0380)).build());
  EXPECT_EQ(qzsg__sgStringStreamFindAndRead(nullptr, v), nullptr);
  EXPECT_TRUE(error_is(take_error(), 0, 0x80000004u));
  qzsg_SgStreamClose(v, nullptr);
}

// A text longer than the caller's buffer fills the buffer, is terminated, and the rest of its
// chunk is skipped so the next chunk reads as it should.
TEST_F(StringChunks, LongTextsAreCutToTheBufferAndTerminated) {
  const std::string long_text(300, 'q');
  SgStream* s = read_stream(ChunkBuilder()
                                .chunk(2, long_text + std::string(4, '\0'))
                                .chunk(19, wide(std::string(200, 'w'), false))
                                .chunk(2, std::string("next\0\0\0\0", 8))
                                .chunk(2, std::string(12, 'z'))  // no terminator at all
                                .build());
  char* a = guarded();
  ASSERT_EQ(qzsg__sgStringStreamFindAndRead(a, s), a);
  EXPECT_EQ(std::strlen(a), kSgStringChunkBuffer - 1);
  EXPECT_TRUE(guards_intact());
  char* b = guarded();
  ASSERT_EQ(qzsg__sgStringStreamFindAndRead(b, s), b);
  EXPECT_EQ(std::string(b), std::string(kSgStringChunkBuffer - 1, 'w'));
  EXPECT_TRUE(guards_intact());
  char* c = guarded();
  ASSERT_EQ(qzsg__sgStringStreamFindAndRead(c, s), c);
  EXPECT_STREQ(c, "next");
  char* d = qzsg__sgStringStreamFindAndRead(nullptr, s);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(std::string(d), std::string(12, 'z'));
  qzsg_SgStreamClose(s, nullptr);
}

TEST_F(StringChunks, ShortPayloadsFailAndGiveBackTheirBuffer) {
  // Lengths past the end of the stream: the reader's own buffer is released again.
  SgStream* s = read_stream(ChunkBuilder().chunk(2, std::string("abcdefgh"), ChunkBuilder::claimed(100)).build());
  const uint32_t live = arena().live;
  EXPECT_EQ(qzsg__sgStringStreamFindAndRead(nullptr, s), nullptr);
  EXPECT_EQ(arena().live, live);
  EXPECT_TRUE(error_is(take_error(), 1, 5));
  qzsg_SgStreamClose(s, nullptr);
  SgStream* w = read_stream(ChunkBuilder().chunk(19, wide("ABCDEFGH"), ChunkBuilder::claimed(40)).build());
  const uint32_t live_w = arena().live;
  EXPECT_EQ(qzsg__sgStringStreamFindAndRead(nullptr, w), nullptr);
  EXPECT_EQ(arena().live, live_w);
  qzsg_SgStreamClose(w, nullptr);
  // A length that cannot be allocated reports no memory.
  SgStream* h = read_stream(ChunkBuilder().chunk(2, std::string("ab\0\0", 4), ChunkBuilder::claimed(0xFFFFFFFFu)).build());
  take_error();
  arena().fail_above = 0x100000;
  EXPECT_EQ(qzsg__sgStringStreamFindAndRead(nullptr, h), nullptr);
  EXPECT_TRUE(error_is(take_error(), 0, 0x80000013u));
  qzsg_SgStreamClose(h, nullptr);
  // An odd wide length drops its last byte.
  SgStream* o = read_stream(ChunkBuilder().chunk(19, std::vector<uint8_t>{'A', 0, 'B', 0, 0, 0, 'C'}).u32(0xABCD).build());
  char* t = qzsg__sgStringStreamFindAndRead(nullptr, o);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t, "AB");
  uint32_t after = 0;
  qzsg_SgStreamRead(o, &after, 4);
  EXPECT_EQ(after, 0xABCDu);
  qzsg_SgStreamClose(o, nullptr);
}

}  // namespace
