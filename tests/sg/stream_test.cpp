// Chunk streams: stamps, memory streams (reads, skips and writes at their bounds), custom streams,
// the chunk search with its version checks, typed arrays, and the hostile-stream family.
#include "chunk_builder.h"
#include "sg_fixture.h"

namespace {

using namespace sgtest;
using Engine = sgtest::Engine;

// Fixture for the tests below: the engine is set up first, then the stream module is opened on top
// of it, so a test can open streams at once and finds the module's free list already made.
class Stream : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    open_streams();
  }
};

// Turns the guest address into a host pointer and copies the bytes out. It goes by the recorded
// length, so spare capacity behind the text of a grown block is left out. The block itself stays
// allocated.
std::vector<uint8_t> written(const SgMemory& m) {
  const auto* p = static_cast<const uint8_t*>(qz_g2h(m.start));
  return std::vector<uint8_t>(p, p + m.length);
}

TEST_F(Stream, StampsPackAndUnpack) {
  EXPECT_EQ(sg_stream_pack_stamp(0x37002, 0x37), 0x1C020037u);
  EXPECT_EQ(ChunkBuilder::stamp(0x37002, 0x37), 0x1C020037u);
  // The cases cover two forms of stamp. With the upper 16 bits clear, the version is the stamp
  // shifted left by 8 and the build is 0: 0x0310 gives 0x31000. Otherwise the low half is the
  // build and the upper half holds the version: 0x14000001 gives 0x35000 and build 1, while
  // 0x10000, the smallest such stamp, gives 0x30001.
  struct Case {
    uint32_t stamp, version, build;
  } cases[] = {{0x1C020037, 0x37002, 0x37}, {0x0310, 0x31000, 0}, {0x10000, 0x30001, 0}, {0x1C030000, 0x37003, 0},
               {0x0350, 0x35000, 0},         {0x0371, 0x37100, 0}, {0xFFFF, 0xFFFF00, 0}, {0x14000001, 0x35000, 1}};
  for (const Case& c : cases) {
    uint32_t v, b;
    sg_stream_unpack_stamp(c.stamp, &v, &b);
    EXPECT_EQ(v, c.version) << std::hex << c.stamp;
    EXPECT_EQ(b, c.build) << std::hex << c.stamp;
  }
}

TEST_F(Stream, MemoryReadStopsAtTheEnd) {
  SgStream* s = read_stream({1, 2, 3, 4, 5, 6, 7, 8});
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->owned, 1u);
  uint8_t buf[16] = {};
  EXPECT_EQ(qzsg_SgStreamRead(s, buf, 4), 4u);
  EXPECT_TRUE(error_is(take_error(), 0, 0x80000000u));
  // Four bytes are left, so a request for ten delivers those four and still records the error.
  // They land at the start of buf again, which is why buf[3] is the eighth byte of the stream.
  EXPECT_EQ(qzsg_SgStreamRead(s, buf, 10), 4u);
  EXPECT_EQ(buf[3], 8);
  EXPECT_TRUE(error_is(take_error(), 1, 5));
  EXPECT_EQ(qzsg_SgStreamRead(s, buf, 1), 0u);
  EXPECT_TRUE(error_is(take_error(), 1, 5));
  EXPECT_EQ(qzsg_SgStreamClose(s, nullptr), 1);
}

// A position or count near 2^32 must not wrap around the bound check.
TEST_F(Stream, MemoryReadAndSkipNeverWrap) {
  SgStream* s = read_stream(std::vector<uint8_t>(64, 0xAB));
  ASSERT_TRUE(qzsg_SgStreamSkip(s, 16));
  uint8_t canary[8];
  std::memset(canary, 0x77, sizeof canary);
  // In 32 bits 16 + 0xFFFFFFF8 comes to 8, which would pass a check against the size of 64. The
  // bound has to be compared with the 48 bytes remaining instead.
  EXPECT_EQ(qzsg_SgStreamSkip(s, 0xFFFFFFF8u), nullptr);
  EXPECT_TRUE(error_is(take_error(), 1, 5));
  EXPECT_EQ(s->kind[0], 64u);  // at the end, not wrapped to a small position
  SgStream* t = read_stream(std::vector<uint8_t>(64, 0xCD));
  qzsg_SgStreamSkip(t, 8);
  const GuestAddress buf = block(64);
  std::memset(qz_g2h(buf), 0x11, 64);
  // Here 8 + 0xFFFFFFFC would wrap to 4. The read must be cut to 64 - 8 = 56 bytes, so the last 8
  // bytes of the 64-byte buffer keep their 0x11 fill and show an overrun.
  EXPECT_EQ(qzsg_SgStreamRead(t, qz_g2h(buf), 0xFFFFFFFCu), 56u);
  EXPECT_EQ(*qz_guest_ptr<uint8_t>(buf + 56), 0x11);
  EXPECT_EQ(t->kind[0], 64u);
  qzsg_SgStreamClose(s, nullptr);
  qzsg_SgStreamClose(t, nullptr);
}

TEST_F(Stream, SkipsOfZeroSucceedOnEveryType) {
  // A record built by hand with a type that the read, skip and write calls do not serve. A skip of
  // zero still returns the stream, while moving even one byte fails in all three calls.
  SgStream own{};
  own.type = 9;
  EXPECT_EQ(qzsg_SgStreamSkip(&own, 0), &own);
  SgStream* s = read_stream({});
  EXPECT_EQ(qzsg_SgStreamSkip(s, 0), s);
  qzsg_SgStreamClose(s, nullptr);
  uint8_t b;
  EXPECT_EQ(qzsg_SgStreamRead(&own, &b, 1), 0u);
  EXPECT_EQ(qzsg_SgStreamSkip(&own, 1), nullptr);
  EXPECT_EQ(qzsg_SgStreamWrite(&own, &b, 1), nullptr);
}

TEST_F(Stream, MemoryWriteGrowsInSteps) {
  auto* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamWrite, nullptr));
  ASSERT_NE(s, nullptr);
  const uint8_t one = 0x42;
  ASSERT_EQ(qzsg_SgStreamWrite(s, &one, 1), s);
  // kind[1] is the capacity and kind[0] the position: a single byte already reserves 512.
  EXPECT_EQ(s->kind[1], 512u);
  EXPECT_EQ(arena().hints.back(), 0x30404u);
  std::vector<uint8_t> more(600, 0x24);
  ASSERT_EQ(qzsg_SgStreamWrite(s, more.data(), 600), s);
  // The 601 bytes now needed do not fit in 512, and the new capacity is 512 + 600 = 1112, more
  // than the data requires. Growing also uses a different allocation hint from the first block.
  EXPECT_EQ(s->kind[1], 1112u);
  EXPECT_EQ(arena().hints.back(), 0x1030404u);
  SgMemory m{};
  EXPECT_EQ(qzsg_SgStreamClose(s, &m), 1);
  // Closing reports the bytes written, 1 + 600, and not the capacity of 1112.
  EXPECT_EQ(m.length, 601u);
  const auto bytes = written(m);
  EXPECT_EQ(bytes[0], 0x42);
  EXPECT_EQ(bytes[600], 0x24);
  // The caller owns the block now.
  EXPECT_EQ(arena_header(qz_g2h(m.start))[1], kLive);
}

TEST_F(Stream, FailedGrowthLeavesTheStreamAsItWas) {
  auto* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamWrite, nullptr));
  std::vector<uint8_t> data(500, 1);
  ASSERT_EQ(qzsg_SgStreamWrite(s, data.data(), 500), s);
  const uint32_t block_before = s->kind[2];
  // The next allocation fails from here until -1 is set again. 500 + 100 exceeds the capacity of
  // 512, so the write below cannot avoid asking for memory; a smaller one could succeed and test
  // nothing.
  arena().fail_after = 0;
  EXPECT_EQ(qzsg_SgStreamWrite(s, data.data(), 100), nullptr);
  arena().fail_after = -1;
  EXPECT_EQ(s->kind[2], block_before);
  EXPECT_EQ(s->kind[0], 500u);
  EXPECT_EQ(s->kind[1], 512u);
  EXPECT_TRUE(error_is(take_error(), 0, 0x80000000u));  // no error is recorded for it
  SgMemory m{};
  qzsg_SgStreamClose(s, &m);
  EXPECT_EQ(m.length, 500u);
}

TEST_F(Stream, AppendStartsAtTheEnd) {
  // The block is exactly as long as its text, so the two appended bytes have no room and force a
  // growth that must carry "abcd" along.
  const GuestAddress b = block(4);
  std::memcpy(qz_g2h(b), "abcd", 4);
  SgMemory m{b, 4};
  auto* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamAppend, &m));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->kind[0], 4u);
  qzsg_SgStreamWrite(s, "ef", 2);
  SgMemory out{};
  qzsg_SgStreamClose(s, &out);
  EXPECT_EQ(out.length, 6u);
  EXPECT_EQ(std::string(static_cast<const char*>(qz_g2h(out.start)), 6), "abcdef");
}

TEST_F(Stream, BadTypesAndAccessesLeaveNoRecord) {
  SgMemory m{block(4), 4};
  // Values on either side of the valid accesses. Memory and file name streams must refuse them
  // with the same code, 13, whereas an unknown type gives 14.
  for (uint32_t access : {0u, 4u}) {
    EXPECT_EQ(qzsg_SgStreamOpen(kSgStreamMemory, access, &m), nullptr);
    EXPECT_TRUE(error_is(take_error(), 1, 13));
    EXPECT_EQ(qzsg_SgStreamOpen(kSgStreamFileName, access, "hst:x"), nullptr);
    EXPECT_TRUE(error_is(take_error(), 1, 13));
  }
  EXPECT_EQ(qzsg_SgStreamOpen(5, kSgStreamRead, &m), nullptr);
  EXPECT_TRUE(error_is(take_error(), 1, 14));
  // Every refused open gave its record back to the free list, whose block went with the last one.
  const SgFreeList* list = qz_guest_ptr<SgFreeList>(kSgStreamFreeListRecord);
  // The list of blocks is circular, so it is empty when its next link points back at the link's
  // own address.
  EXPECT_EQ(list->blocksNext, kSgStreamFreeListRecord + offsetof(SgFreeList, blocksNext));
  // A caller's own record stays the caller's.
  SgStream* own = static_cast<SgStream*>(qz_g2h(block(sizeof(SgStream))));
  // The 0 marks the record as not owned by the stream module, in contrast to the owned value of 1
  // on an opened stream. Close then succeeds without freeing it, and the arena header still says
  // live.
  ASSERT_EQ(qzsg__sgStreamInitialize(own, 0, kSgStreamMemory, kSgStreamRead, &m), own);
  EXPECT_EQ(qzsg_SgStreamClose(own, nullptr), 1);
  EXPECT_EQ(arena_header(own)[1], kLive);
}

// Relies on SetUp having opened the module once, hence the count of 1.
TEST_F(Stream, StreamModuleOpenMakesItsFreeList) {
  EXPECT_EQ(qz_guest_read32(kSgEngineGlobals + kStreamOffset), kSgStreamFreeListRecord);
  EXPECT_EQ(qz_guest_read32(kSgStreamOpenCount), 1u);
  const SgFreeList* list = qz_guest_ptr<SgFreeList>(kSgStreamFreeListRecord);
  EXPECT_EQ(list->entrySize, 36u);
  EXPECT_EQ(list->entriesPerBlock, 16u);
  // Checked through the stored parameters alone; the list made in SetUp is not looked at again.
  qzsg_SgStreamSetFreeListCreateParams(4, 2);
  EXPECT_EQ(qz_guest_read32(kSgStreamEntriesPerBlock), 4u);
  EXPECT_EQ(qz_guest_read32(kSgStreamBlocksAtOnce), 2u);
}

// ---- Custom streams ----

struct Source {
  std::vector<uint8_t> bytes;
  // Read position, moved by both custom_read and custom_skip and never past the size of bytes.
  size_t at = 0;
  std::vector<uint8_t> out;
  int closed = 0;
};
// Shared by the callbacks and the test, which must reset it before use, or the position, output
// and close count of an earlier run would carry over.
Source source;
// Gives what is left when asked for more, and 0 at the end, so a short read shows in the count
// alone. The data pointer check proves that the guest address was turned back into the host one.
int32_t custom_read(void* data, void* buffer, uint32_t n) {
  EXPECT_EQ(data, &source);
  const size_t take = std::min<size_t>(n, source.bytes.size() - source.at);
  std::memcpy(buffer, source.bytes.data() + source.at, take);
  source.at += take;
  return static_cast<int32_t>(take);
}
int32_t custom_write(void*, const void* buffer, uint32_t n) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  source.out.insert(source.out.end(), p, p + n);
  return 1;
}
// All or nothing: a skip past the end returns 0 and leaves the position alone.
int32_t custom_skip(void*, uint32_t n) {
  if (source.at + n > source.bytes.size()) return 0;
  source.at += n;
  return 1;
}
void custom_close(void* data) {
  EXPECT_EQ(data, &source);
  ++source.closed;
}

TEST_F(Stream, CustomStreamsCallTheirCallbacks) {
  source = Source{};
  source.bytes = ChunkBuilder().chunk(1, std::vector<uint8_t>(8, 9)).chunk(16, std::vector<uint8_t>{1, 2, 3, 4}).build();
  // The data word must be a guest address: keep the source's address in guest terms.
  const GuestAddress data = qz_h2g(&source);
  // The members are filled by position, so the order close, read, write, skip, data matters. Each
  // signature string gives the return type and then the parameters, and must agree with its
  // callback: "ippi" is an int result from two pointers and an int.
  const SgStreamCustom cb{fn(&custom_close, "vp"), fn(&custom_read, "ippi"), fn(&custom_write, "ippi"),
                          fn(&custom_skip, "ipi"), data};
  auto* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamCustom, kSgStreamRead, &cb));
  ASSERT_NE(s, nullptr);
  uint32_t length = 0, version = 0;
  // The search skips the first chunk, 12 + 8 = 20 bytes, and reads the next 12-byte header,
  // leaving the source at 32 with only the 4 payload bytes ahead.
  ASSERT_EQ(qzsg_SgStreamFindChunk(s, 16, &length, &version), 1);
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(version, 0x37002u);
  EXPECT_EQ(source.at, 32u);
  // A short header: the info read records nothing itself (the custom read records nothing
  // either); the plain header read records the read error.
  take_error();
  SgChunkHeaderInfo info{};
  EXPECT_EQ(qzsg_SgStreamReadChunkHeaderInfo(s, &info), nullptr);
  EXPECT_TRUE(error_is(take_error(), 0, 0x80000000u));
  EXPECT_EQ(qzsg_SgStreamReadChunkHeader(s, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_TRUE(error_is(take_error(), 0, 0x8000001Au));
  // The stream was opened for reading, yet the write reaches custom_write: on a custom stream the
  // callback decides. The bytes must equal a header made by the builder with its default stamp.
  ASSERT_EQ(qzsg__sgStreamWriteVersionedChunkHeader(s, 7, 0x10, 0x37002, 0x37), s);
  EXPECT_EQ(source.out, ChunkBuilder().header(7, 0x10).build());
  EXPECT_EQ(qzsg_SgStreamClose(s, nullptr), 1);
  EXPECT_EQ(source.closed, 1);
}

// ---- Chunk search ----

TEST_F(Stream, FindChunkSkipsOtherTypesAndChecksTheVersion) {
  {
    SgStream* s = read_stream(ChunkBuilder().chunk(1, std::vector<uint8_t>(8, 0)).begin(16).u32(0xABCD).end().build());
    uint32_t length = 0, version = 0;
    ASSERT_EQ(qzsg_SgStreamFindChunk(s, 16, &length, &version), 1);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(s->kind[0], 32u);  // after the type-16 header
    EXPECT_EQ(qzsg_SgStreamFindChunk(s, 16, nullptr, nullptr), 0);  // the payload is no header
    take_error();
    qzsg_SgStreamClose(s, nullptr);
  }
  // The accepted versions run from 0x35000 to 0x37002, both included. 0x1C030000 means 0x37003,
  // one too high, and the old-style 0x0371 means 0x37100, also too high, while 0x0350 is exactly
  // the lower limit.
  struct Case {
    uint32_t stamp;
    bool accepted;
  } cases[] = {{0x1C020037, true}, {0x1C030000, false}, {0x0350, true}, {0x0371, false},
               {0x0310, false},    {ChunkBuilder::stamp(0x35000, 0), true}, {ChunkBuilder::stamp(0x34FFF, 9), false}};
  for (const Case& c : cases) {
    SgStream* s = read_stream(ChunkBuilder().chunk(16, std::vector<uint8_t>(4, 0), ChunkBuilder::stamped(c.stamp)).build());
    EXPECT_EQ(qzsg_SgStreamFindChunk(s, 16, nullptr, nullptr), c.accepted ? 1 : 0) << std::hex << c.stamp;
    const SgError e = take_error();
    if (c.accepted) EXPECT_TRUE(error_is(e, 0, 0x80000000u));
    else EXPECT_TRUE(error_is(e, 0, 0x80000004u)) << std::hex << c.stamp;
    qzsg_SgStreamClose(s, nullptr);
  }
}

TEST_F(Stream, ChunkHeaderInfoAndComplexTypes) {
  // An empty chunk of type 14 followed directly by a string chunk. With no payload between them,
  // the second header read starts right where the first ended, and the first is complex although
  // it holds nothing.
  SgStream* s = read_stream(ChunkBuilder().begin(14).end().chunk(2, std::string("ab\0\0", 4)).build());
  SgChunkHeaderInfo info{};
  ASSERT_EQ(qzsg_SgStreamReadChunkHeaderInfo(s, &info), s);
  EXPECT_EQ(info.type, 14u);
  EXPECT_EQ(info.length, 0u);
  EXPECT_EQ(info.version, 0x37002u);
  EXPECT_EQ(info.build, 0x37u);
  EXPECT_EQ(info.isComplex, 1);
  ASSERT_EQ(qzsg_SgStreamReadChunkHeaderInfo(s, &info), s);
  EXPECT_EQ(info.isComplex, 0);
  // The isComplex field passed in is 0, so a result of 1 has to come from the type. Running
  // through the whole range also catches neighbours of complex types, such as 12, 13 and 17, being
  // taken for them.
  for (uint32_t t = 0; t < 30; ++t) {
    const SgChunkHeaderInfo i{t, 0, 0, 0, 0};
    const bool complex = t == 5 || t == 6 || t == 7 || t == 8 || t == 9 || t == 10 || t == 11 || t == 14 || t == 15 ||
                         t == 16 || t == 18 || t == 20 || t == 26;
    EXPECT_EQ(qzsg_ChunkIsComplex(&i), complex ? 1 : 0) << t;
  }
  qzsg_SgStreamClose(s, nullptr);
}

// The chunk header through each set of wanted parts, and a header cut short, on a memory stream:
// the parts asked for are given whole and the position moves past the header only when it is.
TEST_F(Stream, ChunkHeaderPartsAndShortHeaders) {
  const std::vector<uint8_t> bytes = ChunkBuilder().chunk(7, std::vector<uint8_t>(4, 0x5A)).build();
  struct Case {
    bool type, length, version, build;
  } cases[] = {{true, true, false, false}, {true, false, false, false}, {false, true, false, false},
               {false, false, false, false}, {true, true, true, false},  {false, false, false, true},
               {true, true, true, true}};
  for (const Case& c : cases) {
    SgStream* s = read_stream(bytes);
    // 0xEE marks a part that was not asked for and so must not be written. Passing null for all
    // four still consumes the 12-byte header.
    uint32_t type = 0xEE, length = 0xEE, version = 0xEE, build = 0xEE;
    ASSERT_EQ(qzsg_SgStreamReadChunkHeader(s, c.type ? &type : nullptr, c.length ? &length : nullptr,
                                           c.version ? &version : nullptr, c.build ? &build : nullptr),
              1);
    EXPECT_EQ(type, c.type ? 7u : 0xEEu);
    EXPECT_EQ(length, c.length ? 4u : 0xEEu);
    EXPECT_EQ(version, c.version ? 0x37002u : 0xEEu);
    EXPECT_EQ(build, c.build ? 0x37u : 0xEEu);
    EXPECT_EQ(s->kind[0], 12u);
    uint8_t payload[8] = {};
    EXPECT_EQ(qzsg_SgStreamRead(s, payload, 4), 4u);  // exactly what is left
    EXPECT_EQ(payload[3], 0x5A);
    // Reading nothing at the very end is no error, unlike reading one byte there.
    EXPECT_EQ(qzsg_SgStreamRead(s, payload, 0), 0u);
    EXPECT_TRUE(error_is(take_error(), 0, 0x80000000u));
    qzsg_SgStreamClose(s, nullptr);
  }
  // From a cut of 4 the type is present in full, and from 8 the length too, yet neither may be
  // handed out: the outputs change only when the whole header was read.
  for (uint32_t cut = 0; cut < 12; ++cut) {
    SgStream* s = read_stream(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
    uint32_t type = 0xEE, length = 0xEE;
    EXPECT_EQ(qzsg_SgStreamReadChunkHeader(s, &type, &length, nullptr, nullptr), 0) << cut;
    EXPECT_EQ(type, 0xEEu);
    EXPECT_EQ(length, 0xEEu);
    EXPECT_EQ(s->kind[0], cut);  // what was there was read, nothing past it
    EXPECT_TRUE(error_is(take_error(), 1, 5)) << cut;  // the read past the end, recorded first
    qzsg_SgStreamClose(s, nullptr);
  }
}

TEST_F(Stream, TypedArraysAreStoredAsTheyLie) {
  // The sizes passed to the typed calls are in bytes, not elements. The three arrays take 4 + 8 +
  // 8 = 20 bytes with no padding between them, and -0.0f shows that the sign bit of a zero
  // survives.
  auto* w = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamWrite, nullptr));
  const int16_t shorts[] = {-2, 0x1234};
  const int32_t ints[] = {-1, 0x01020304};
  const float reals[] = {1.5f, -0.0f};
  ASSERT_TRUE(qzsg_SgStreamWriteInt16(w, shorts, sizeof shorts));
  ASSERT_TRUE(qzsg_SgStreamWriteInt32(w, ints, sizeof ints));
  ASSERT_TRUE(qzsg_SgStreamWriteReal(w, reals, sizeof reals));
  SgMemory m{};
  qzsg_SgStreamClose(w, &m);
  const std::vector<uint8_t> expect = ChunkBuilder().u16(0xFFFE).u16(0x1234).u32(0xFFFFFFFF).u32(0x01020304).f32(1.5f).f32(-0.0f).build();
  EXPECT_EQ(written(m), expect);
  SgStream* r = read_stream(expect);
  int16_t s2[2];
  int32_t i2[2];
  // One element more than was written: 20 - 4 - 8 = 8 bytes remain for a request of 12, which
  // makes the last read a partial one.
  float f2[3] = {};
  ASSERT_EQ(qzsg_SgStreamReadInt16(r, s2, sizeof s2), r);
  ASSERT_EQ(qzsg_SgStreamReadInt32(r, i2, sizeof i2), r);
  // A partial read still returns the stream; one of nothing fails with the read error.
  ASSERT_EQ(qzsg_SgStreamReadReal(r, f2, sizeof f2), r);
  EXPECT_EQ(s2[0], -2);
  EXPECT_EQ(i2[1], 0x01020304);
  EXPECT_EQ(f2[0], 1.5f);
  // Clears the error left by the partial read, so that the next check sees the one from the
  // failing read.
  take_error();
  EXPECT_EQ(qzsg_SgStreamReadInt32(r, i2, 4), nullptr);
  EXPECT_TRUE(error_is(take_error(), 1, 5));  // the first error: the memory read past the end
  EXPECT_EQ(qzsg_SgStreamReadInt32(r, i2, 4), nullptr);
  qzsg_SgStreamClose(r, nullptr);
}

// ---- Hostile streams ----
// Each stream is refused with the engine's error, and the destination buffer's guard bytes on
// both sides stay untouched.

struct Hostile {
  const char* name;
  std::vector<uint8_t> bytes;
  // The error expected from the search: plugin 1 for the memory stream's own bounds, 0 for the
  // engine's version check.
  uint32_t error_plugin, error_code;
};

TEST_F(Stream, HostileStreamsAreRefusedWithoutStrayWrites) {
  const std::vector<uint8_t> good = ChunkBuilder().begin(16).chunk(1, std::vector<uint8_t>(16, 7)).end().build();
  // Chunks of type 1 have to be skipped, so a false length shows up in the skip; chunks of type 16
  // match, so their version is checked. For the length near 2^32, 12 + 0xFFFFFFF8 would wrap to 4
  // and send the search back into the header. The last case keeps 30 of 52 bytes, leaving 18 of
  // the 40 promised.
  const Hostile cases[] = {
      {"empty", {}, 1, 5},
      {"truncated header", ChunkBuilder().header(16, 4).build(7), 1, 5},
      {"header only", ChunkBuilder().header(1, 4).build(), 1, 5},
      {"length past the end", ChunkBuilder().chunk(1, std::vector<uint8_t>(8, 0), ChunkBuilder::claimed(0x1000)).build(), 1, 5},
      {"length near 2^32", ChunkBuilder().chunk(1, std::vector<uint8_t>(8, 0), ChunkBuilder::claimed(0xFFFFFFF8u)).build(), 1, 5},
      {"wrong version", ChunkBuilder().chunk(16, std::vector<uint8_t>(4, 0), ChunkBuilder::stamped(ChunkBuilder::stamp(0x38000, 1))).build(),
       0, 0x80000004u},
      {"old-style version too old", ChunkBuilder().chunk(16, std::vector<uint8_t>(4, 0), ChunkBuilder::stamped(0x0300)).build(), 0,
       0x80000004u},
      {"cut inside the payload", ChunkBuilder().chunk(1, std::vector<uint8_t>(40, 0)).build(30), 1, 5},
  };
  for (const Hostile& c : cases) {
    SgStream* s = read_stream(c.bytes);
    const GuestAddress out = block(64);
    std::memset(qz_g2h(out), 0xEE, 64);
    // Marker values: a refused search must leave both outputs as they were.
    uint32_t length = 0xAAAA, version = 0xBBBB;
    EXPECT_EQ(qzsg_SgStreamFindChunk(s, 16, &length, &version), 0) << c.name;
    EXPECT_EQ(length, 0xAAAAu) << c.name;
    EXPECT_EQ(version, 0xBBBBu) << c.name;
    EXPECT_TRUE(error_is(take_error(), static_cast<int32_t>(c.error_plugin), c.error_code)) << c.name;
    // The read that follows takes what remains as size minus position, so the position must not
    // have passed the size.
    EXPECT_EQ(s->kind[0] <= s->kind[1], true) << c.name;
    // Reading on after the failure delivers only what is left, inside the stream's block.
    const uint32_t got = qzsg_SgStreamRead(s, static_cast<uint8_t*>(qz_g2h(out)) + 16, 32);
    EXPECT_LE(got, 32u);
    for (uint32_t i = 0; i < 16; ++i) ASSERT_EQ(*qz_guest_ptr<uint8_t>(out + i), 0xEE) << c.name;
    // The read may change just the bytes from 16 to 16 + got. If 4 bytes were left, for example,
    // 20 to 63 must still hold 0xEE.
    for (uint32_t i = 16 + got; i < 64; ++i) ASSERT_EQ(*qz_guest_ptr<uint8_t>(out + i), 0xEE) << c.name;
    // Asking for 32 bytes usually runs past the end and records an error, which would otherwise
    // still be there when the next case checks its own.
    take_error();
    qzsg_SgStreamClose(s, nullptr);
  }
  // The good stream is found.
  SgStream* s = read_stream(good);
  // Finding a chunk stops right after its header, so the second search starts inside the type 16
  // chunk and finds the type 1 chunk nested there.
  EXPECT_EQ(qzsg_SgStreamFindChunk(s, 16, nullptr, nullptr), 1);
  EXPECT_EQ(qzsg_SgStreamFindChunk(s, 1, nullptr, nullptr), 1);
  qzsg_SgStreamClose(s, nullptr);
}

}  // namespace
