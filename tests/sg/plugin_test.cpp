// Plug-in registries: offsets and reservations, constructors, destructors and copies in their
// orders, extension chunks written and read back, and extension chunks that lie about lengths.
#include "chunk_builder.h"
#include "sg_fixture.h"

namespace {

using namespace sgtest;
using Engine = sgtest::Engine;

// The log shared by the callbacks below, one entry per call: a letter for the callback, then the
// plug-in's id for constructors and destructors, or its offset for the others.
std::vector<std::string> calls;
// Ids come from offsets and are not negative, so -1 lets every constructor succeed.
int fail_construct_id = -1;

// Each plug-in's data holds its id in the first byte, so the callbacks can tell who they are.
uint8_t id_of(void* object, int32_t offset) { return static_cast<uint8_t*>(object)[offset]; }
// The id is the offset divided by 8, so offsets 8, 16 and 24 give 1, 2 and 3. Ids are distinct
// only while each plug-in takes at least 8 bytes. A constructor told to fail still logs its call
// and stores its id before it returns null.
void* construct(void* object, int32_t offset, int32_t) {
  const int id = offset / 8;
  calls.push_back("c" + std::to_string(id));
  static_cast<uint8_t*>(object)[offset] = static_cast<uint8_t>(id);
  return id == fail_construct_id ? nullptr : object;
}
// Takes the id from the object's data instead of the offset, so the log also shows that the
// constructor's byte is still there.
void* destruct(void* object, int32_t offset, int32_t) {
  calls.push_back("d" + std::to_string(id_of(object, offset)));
  return object;
}
// Moves this plug-in's own bytes and no others, so a byte that arrives in the destination proves
// that its plug-in's copy ran.
void* copy(void* destination, const void* source, int32_t offset, int32_t size) {
  std::memcpy(static_cast<uint8_t*>(destination) + offset, static_cast<const uint8_t*>(source) + offset,
              static_cast<size_t>(size));
  calls.push_back("k" + std::to_string(offset));
  return destination;
}

// Stream callbacks: a plug-in writes its `size` data bytes; `greedy` reads `greedy_extra` bytes more.
uint32_t greedy_extra = 4;
// The size callback sets the length of the chunk to be written; here it is the whole of the
// plug-in's data.
int32_t data_size(const void*, int32_t, int32_t size) { return size; }
// A length of 0 means that no chunk is written for the plug-in, not even a header.
int32_t no_data(const void*, int32_t, int32_t) { return 0; }
void* write_data(SgStream* s, int32_t length, const void* object, int32_t offset, int32_t) {
  return qzsg_SgStreamWrite(s, static_cast<const uint8_t*>(object) + offset, static_cast<uint32_t>(length));
}
// Stores at most `size` bytes, so a long chunk cannot spill into the next plug-in's data, and
// skips the rest to leave the stream at the chunk's end. A 12-byte chunk for 8 bytes of data reads
// 8 and skips 4. A short read or a failed skip returns null.
void* read_data(SgStream* s, int32_t length, void* object, int32_t offset, int32_t size) {
  calls.push_back("r" + std::to_string(offset));
  const uint32_t n = static_cast<uint32_t>(length < size ? length : size);
  if (qzsg_SgStreamRead(s, static_cast<uint8_t*>(object) + offset, n) != n) return nullptr;
  return length > size ? (qzsg_SgStreamSkip(s, static_cast<uint32_t>(length - size)) ? s : nullptr) : s;
}
// Reports success even though it read too far, so the registry has to notice by itself. The length
// plus greedy_extra must fit the 64 bytes of scratch; the largest use here is 4 + 20 = 24.
void* read_greedy(SgStream* s, int32_t length, void* object, int32_t offset, int32_t) {
  calls.push_back("g" + std::to_string(offset));
  uint8_t scratch[64];
  qzsg_SgStreamRead(s, scratch, static_cast<uint32_t>(length) + greedy_extra);
  (void)object;
  return s;
}
// Takes no stream: it runs once the chunks have been read, even if the extension held none.
int32_t always(void*, int32_t offset, int32_t) {
  calls.push_back("a" + std::to_string(offset));
  return 1;
}
// Its answer follows `extra`, so one registration can show both a granted and a refused right.
int32_t rights(void*, int32_t offset, int32_t, int32_t extra) {
  calls.push_back("x" + std::to_string(offset) + ":" + std::to_string(extra));
  return extra != 0;
}

// Gives each test a new, empty registry in guest memory, for objects whose own part is base_ bytes
// long. Register plug-ins first and make objects after, since object() takes its size from the
// registry.
class Plugins : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    open_streams();
    open_registry();
    // The log and the failing id are globals that outlive a test, so they are reset here.
    calls.clear();
    fail_construct_id = -1;
    // The registry needs a guest address because its entries point back to it through
    // parentRegistry.
    const GuestAddress r = block(sizeof(SgPluginRegistry));
    registry_ = qz_guest_ptr<SgPluginRegistry>(r);
    *registry_ = SgPluginRegistry{base_, base_, 0, 0, 0, 0};
  }
  // Returns the new plug-in's offset, or -1 if it is refused. The strings give the callback's
  // signature with the return type first: p for a pointer, i for a 32-bit integer.
  int32_t add(int32_t size, uint32_t id) {
    return qzsg__sgPluginRegistryAddPlugin(registry_, size, id, fn(&construct, "ppii"), fn(&destruct, "ppii"),
                                           fn(&copy, "pppii"));
  }
  // Zeroed, with 16 spare bytes after the struct where a write past the end would show.
  void* object() {
    void* o = qz_g2h(block(registry_->sizeOfStruct + 16));
    std::memset(o, 0, registry_->sizeOfStruct + 16);
    return o;
  }
  SgPluginRegistry* registry_ = nullptr;
  // Size of the object before any plug-in, and so the offset of the first one.
  uint32_t base_ = 8;
};

TEST_F(Plugins, OffsetsFollowTheRoundedReservations) {
  registry_->sizeOfStruct = registry_->origSizeOfStruct = 100;
  // Sizes are rounded up to a multiple of 4: 1, 4 and 5 reserve 4, 4 and 8 bytes, which gives
  // offsets 100, 104 and 108 and an end at 116.
  EXPECT_EQ(qzsg__sgPluginRegistryAddPlugin(registry_, 1, 0x101, 0, 0, 0), 100);
  EXPECT_EQ(qzsg__sgPluginRegistryAddPlugin(registry_, 4, 0x102, 0, 0, 0), 104);
  EXPECT_EQ(qzsg__sgPluginRegistryAddPlugin(registry_, 5, 0x103, 0, 0, 0), 108);
  EXPECT_EQ(registry_->sizeOfStruct, 116u);
  EXPECT_EQ(qzsg__sgPluginRegistryGetPluginOffset(registry_, 0x102), 104);
  EXPECT_EQ(qzsg__sgPluginRegistryGetPluginOffset(registry_, 0x999), -1);
  // A second registration of an id: the first offset, the error, no growth.
  take_error();
  EXPECT_EQ(qzsg__sgPluginRegistryAddPlugin(registry_, 40, 0x102, 0, 0, 0), 104);
  EXPECT_TRUE(error_is(take_error(), 0, 0x80000017u));
  EXPECT_EQ(registry_->sizeOfStruct, 116u);
  // Defaults stand in for missing callbacks.
  const auto* e = qz_guest_ptr<SgPluginRegEntry>(registry_->firstRegEntry);
  EXPECT_EQ(e->constructCB, fn(&qzsg_rwcPluginDefaultConstruct, "ppii"));
  EXPECT_EQ(e->copyCB, fn(&qzsg_rwcPluginDefaultCopy, "pppii"));
  EXPECT_EQ(e->parentRegistry, qz_h2g(registry_));
  // A size limit refuses without an error; the engine open refuses with one.
  qzsg__sgPluginRegistrySetStaticPluginsSize(registry_, 120);
  EXPECT_EQ(registry_->staticAlloc, 1u);
  // 116 + 8 = 124 is over the limit of 120.
  EXPECT_EQ(qzsg__sgPluginRegistryAddPlugin(registry_, 8, 0x104, 0, 0, 0), -1);
  EXPECT_TRUE(error_is(take_error(), 0, 0x80000000u));
  // 116 + 4 = 120 meets the limit exactly and is accepted. The id is free because the refused
  // attempt left no entry.
  EXPECT_EQ(qzsg__sgPluginRegistryAddPlugin(registry_, 4, 0x104, 0, 0, 0), 116);
  // Written directly to pose as an open engine. Even a plug-in of size 0 is then refused.
  qz_guest_write32(kSgEngineOpenCount, 1);
  EXPECT_EQ(qzsg__sgPluginRegistryAddPlugin(registry_, 0, 0x105, 0, 0, 0), -1);
  EXPECT_TRUE(error_is(take_error(), 0, 0x80000017u));
  // Back to closed, so that the open engine is not what refuses the next call.
  qz_guest_write32(kSgEngineOpenCount, 0);
  EXPECT_EQ(qzsg__sgPluginRegistryAddPlugin(registry_, -1, 0x106, 0, 0, 0), -1);  // no reservation that large
}

TEST_F(Plugins, ConstructorFailureUndoesTheEarlierOnesInReverse) {
  // Eight bytes each from offset 8, so the offsets are 8, 16, 24, 32 and 40 and the ids 1 to 5.
  for (uint32_t i = 0; i < 5; ++i) ASSERT_EQ(add(8, 0x200 + i), int32_t(base_ + 8 * i));
  void* o = object();
  ASSERT_EQ(qzsg__sgPluginRegistryInitObject(registry_, o), registry_);
  EXPECT_EQ(calls, (std::vector<std::string>{"c1", "c2", "c3", "c4", "c5"}));
  calls.clear();
  qzsg__sgPluginRegistryDeInitObject(registry_, o);
  EXPECT_EQ(calls, (std::vector<std::string>{"d5", "d4", "d3", "d2", "d1"}));
  calls.clear();
  fail_construct_id = 3;  // the third plug-in's offset is 24, id 3
  EXPECT_EQ(qzsg__sgPluginRegistryInitObject(registry_, object()), nullptr);
  // The failing constructor is logged as c3 but there is no d3: a constructor that fails gets no
  // destructor call, so it must clean up after itself.
  EXPECT_EQ(calls, (std::vector<std::string>{"c1", "c2", "c3", "d2", "d1"}));
  calls.clear();
  void* a = object();
  void* b = object();
  qzsg__sgPluginRegistryInitObject(registry_, a);
  calls.clear();
  // Fills bytes 8 to 47, the data of all five plug-ins, with a value that the zeroed destination
  // does not hold.
  std::memset(static_cast<uint8_t*>(a) + base_, 0x5C, 40);
  qzsg__sgPluginRegistryCopyObject(registry_, b, a);
  EXPECT_EQ(calls, (std::vector<std::string>{"k8", "k16", "k24", "k32", "k40"}));
  // Byte 47 is the last of the fifth plug-in (40 + 7), so the final copy reached its end.
  EXPECT_EQ(static_cast<uint8_t*>(b)[47], 0x5C);
}

TEST_F(Plugins, ExtensionChunksRoundTrip) {
  // The three plug-ins lie at 8, 16 and 20, and the object ends at 32.
  ASSERT_EQ(add(8, 0x300), 8);
  ASSERT_EQ(add(4, 0x301), 16);  // writes nothing
  ASSERT_EQ(add(12, 0x302), 20);
  qzsg__sgPluginRegistryAddPluginStream(registry_, 0x300, fn(&read_data, "ppipii"), fn(&write_data, "ppipii"),
                                        fn(&data_size, "ipii"));
  qzsg__sgPluginRegistryAddPluginStream(registry_, 0x301, fn(&read_data, "ppipii"), fn(&write_data, "ppipii"),
                                        fn(&no_data, "ipii"));
  EXPECT_EQ(qzsg__sgPluginRegistryAddPluginStream(registry_, 0x302, fn(&read_data, "ppipii"), fn(&write_data, "ppipii"),
                                                  fn(&data_size, "ipii")),
            20);
  EXPECT_EQ(qzsg__sgPluginRegistryAddPluginStream(registry_, 0x399, 0, 0, 0), -1);
  EXPECT_EQ(qzsg__sgPluginRegistryAddPlgnStrmlwysCB(registry_, 0x301, fn(&always, "ipii")), 16);
  void* src = object();
  // Each byte holds its own offset, so data taken from the wrong place shows: the first chunk must
  // hold 8 to 15 and the second 20 to 31.
  for (uint32_t i = 0; i < registry_->sizeOfStruct; ++i) static_cast<uint8_t*>(src)[i] = static_cast<uint8_t>(i);
  // Two chunks of 8 and 12 data bytes with a 12-byte header each, 44 in all. The extension's own
  // header is not counted, nor is the plug-in that writes nothing.
  EXPECT_EQ(qzsg__sgPluginRegistryGetSize(registry_, src), 8 + 12 + 12 + 12);
  auto* w = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamWrite, nullptr));
  ASSERT_EQ(qzsg__sgPluginRegistryWriteDataChunks(registry_, w, src), registry_);
  SgMemory m{};
  // Closing a memory stream opened for writing hands its buffer and length over in m.
  qzsg_SgStreamClose(w, &m);
  const auto* p = static_cast<const uint8_t*>(qz_g2h(m.start));
  const std::vector<uint8_t> got(p, p + m.length);
  std::vector<uint8_t> d0(8), d2(12);
  for (int i = 0; i < 8; ++i) d0[i] = static_cast<uint8_t>(8 + i);
  for (int i = 0; i < 12; ++i) d2[i] = static_cast<uint8_t>(20 + i);
  // The extension is a chunk of type 3, with one inner chunk per plug-in that has data, in order
  // of registration and with the plug-in's id as type.
  EXPECT_EQ(got, ChunkBuilder().begin(3).chunk(0x300, d0).chunk(0x302, d2).end().build());
  // Read back (after an unrelated chunk, which the search skips).
  calls.clear();
  void* dst = object();
  SgStream* r = read_stream(ChunkBuilder().chunk(1, std::string("skip")).bytes(got).build());
  ASSERT_EQ(qzsg__sgPluginRegistryReadDataChunks(registry_, r, dst), registry_);
  EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(dst) + 8, d0.data(), 8), 0);
  EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(dst) + 20, d2.data(), 12), 0);
  // The plug-in at 16 lies between the other two, yet a16 comes last: the always callbacks wait
  // until the chunks have been read.
  EXPECT_EQ(calls, (std::vector<std::string>{"r8", "r20", "a16"}));
  qzsg_SgStreamClose(r, nullptr);
}

TEST_F(Plugins, EmptyExtensionsAndUnknownIds) {
  ASSERT_EQ(add(4, 0x400), 8);
  // This plug-in has no stream callbacks, so it adds nothing to the extension.
  qzsg__sgPluginRegistryAddPlgnStrmlwysCB(registry_, 0x400, fn(&always, "ipii"));
  auto* w = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamWrite, nullptr));
  qzsg__sgPluginRegistryWriteDataChunks(registry_, w, object());
  SgMemory m{};
  qzsg_SgStreamClose(w, &m);
  // The bare header is still written, because reading back an object with no extension at all is
  // an error.
  EXPECT_EQ(m.length, 12u);
  EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(qz_g2h(m.start)), static_cast<uint8_t*>(qz_g2h(m.start)) + 12),
            ChunkBuilder().begin(3).end().build());
  calls.clear();
  SgStream* r = read_stream(ChunkBuilder().begin(3).end().build());
  EXPECT_EQ(qzsg__sgPluginRegistryReadDataChunks(registry_, r, object()), registry_);
  EXPECT_EQ(calls, (std::vector<std::string>{"a8"}));
  qzsg_SgStreamClose(r, nullptr);
  // A chunk for an id nobody registered is read past.
  calls.clear();
  // The word after the extension marks the spot: it is read next only if the unknown chunk was
  // passed over exactly.
  SgStream* u = read_stream(ChunkBuilder().begin(3).chunk(0x777, std::string("12345678")).end().u32(0xFEEDu).build());
  EXPECT_EQ(qzsg__sgPluginRegistryReadDataChunks(registry_, u, object()), registry_);
  uint32_t after = 0;
  qzsg_SgStreamRead(u, &after, 4);
  EXPECT_EQ(after, 0xFEEDu);
  qzsg_SgStreamClose(u, nullptr);
  // Skipping passes every inner chunk.
  SgStream* k = read_stream(ChunkBuilder().begin(3).chunk(0x400, std::string("abcd")).chunk(9, std::string("")).end().u32(7).build());
  // The skip has to get past a zero-length chunk as well. Reading 7 next shows that it stopped
  // right at the extension's end.
  EXPECT_EQ(qzsg__sgPluginRegistrySkipDataChunks(registry_, k), registry_);
  qzsg_SgStreamRead(k, &after, 4);
  EXPECT_EQ(after, 7u);
  qzsg_SgStreamClose(k, nullptr);
}

// Extension chunks whose inner lengths lie: each read fails before any callback sees bytes
// beyond its chunk, and the object's bytes outside its plug-in data stay as they were.
TEST_F(Plugins, HostileExtensionChunksFailTheRead) {
  ASSERT_EQ(add(8, 0x500), 8);
  qzsg__sgPluginRegistryAddPluginStream(registry_, 0x500, fn(&read_data, "ppipii"), fn(&write_data, "ppipii"),
                                        fn(&data_size, "ipii"));
  const std::vector<uint8_t> eight(8, 0x61);
  // Eight bytes under a 12-byte header make an inner chunk of 20. An extension claiming 12 has
  // room for the header alone, and one claiming 20 - 1 = 19 is a byte short.
  struct Case {
    const char* name;
    // Lengths near 2^32 test the arithmetic: 12 + 0xFFFFFFF8 wraps to 4 in 32 bits, which a check
    // by plain addition would let through. Lengths from 2^31 up would reach a callback's int32_t
    // length as negative numbers.
    std::vector<uint8_t> bytes;
    // True only where an honest inner chunk comes before the lie is found.
    bool callback_runs;
  } cases[] = {
      {"inner chunk longer than its extension",
       ChunkBuilder().begin(3, ChunkBuilder::claimed(12)).chunk(0x500, eight).end().build(), false},
      {"inner length beyond the parent by one",
       ChunkBuilder().begin(3, ChunkBuilder::off_by(-1)).chunk(0x500, eight).end().build(), false},
      {"inner length near 2^32",
       ChunkBuilder().begin(3).chunk(0x500, eight, ChunkBuilder::claimed(0xFFFFFFF8u)).end().build(), false},
      {"extension past the end", ChunkBuilder().begin(3, ChunkBuilder::claimed(0x100)).chunk(0x500, eight).end().build(),
       true},
      {"truncated inner header", ChunkBuilder().begin(3, ChunkBuilder::claimed(20)).header(0x500, 8).build(16), false},
      {"extension of a wrong version",
       ChunkBuilder().begin(3, ChunkBuilder::stamped(ChunkBuilder::stamp(0x33000, 1))).chunk(0x500, eight).end().build(),
       false},
      {"no extension at all", ChunkBuilder().chunk(1, eight).build(), false},
      {"inner length of 2^31 inside an extension that claims more",
       ChunkBuilder().begin(3, ChunkBuilder::claimed(0x80000100u)).chunk(0x500, eight, ChunkBuilder::claimed(0x80000000u)).end().build(),
       false},
      {"inner length near 2^32 inside an extension that claims more",
       ChunkBuilder().begin(3, ChunkBuilder::claimed(0xFFFFFFF0u)).chunk(0x500, eight, ChunkBuilder::claimed(0xFFFFFF00u)).end().build(),
       false},
      {"inner chunk past the end of the stream",
       ChunkBuilder().begin(3, ChunkBuilder::claimed(0x1000)).chunk(0x500, eight, ChunkBuilder::claimed(0x100)).end().build(),
       false},
  };
  for (const Case& c : cases) {
    calls.clear();
    auto* o = static_cast<uint8_t*>(object());
    // Covers the spare bytes too, so writes past the struct are caught as well as those inside it.
    std::memset(o, 0xEE, registry_->sizeOfStruct + 16);
    SgStream* s = read_stream(c.bytes);
    // (An extension claiming more than the stream holds: its inner chunk fits and is read, then
    // the next header is missing.)
    EXPECT_EQ(qzsg__sgPluginRegistryReadDataChunks(registry_, s, o), nullptr) << c.name;
    EXPECT_EQ(!calls.empty(), c.callback_runs) << c.name;
    // The plug-in owns bytes 8 to 15, so bytes 0 to 7 and 16 to 31 must keep the fill.
    for (uint32_t i = 0; i < 8; ++i) ASSERT_EQ(o[i], 0xEE) << c.name;
    for (uint32_t i = 16; i < registry_->sizeOfStruct + 16; ++i) ASSERT_EQ(o[i], 0xEE) << c.name;
    // A null result alone is not enough: each failure must also record an error.
    EXPECT_NE(take_error().code, kSgErrorNone) << c.name;
    qzsg_SgStreamClose(s, nullptr);
  }
}

// A callback stream over a guest record {position, size, bytes}.
struct CustomBytes {
  // The position must not pass the size, because both callbacks work with size - position, which
  // would wrap if it did.
  uint32_t position, size;
  GuestAddress bytes;
};
// Returns the number of bytes delivered, fewer than asked near the end and 0 at it. With 20 bytes
// and position 16, a request for 8 gives 4.
int32_t custom_read(void* data, void* buffer, uint32_t n) {
  auto* c = static_cast<CustomBytes*>(data);
  const uint32_t take = n < c->size - c->position ? n : c->size - c->position;
  std::memcpy(buffer, qz_g2h(c->bytes + c->position), take);
  c->position += take;
  return static_cast<int32_t>(take);
}
int32_t custom_skip(void* data, uint32_t n) {
  auto* c = static_cast<CustomBytes*>(data);
  // Unlike the read, a skip is all or nothing: one that goes too far moves nothing and returns 0.
  // Comparing with what is left also avoids a sum that could wrap for a large n.
  if (n > c->size - c->position) return 0;
  c->position += n;
  return 1;
}

// A read callback that takes more than its own chunk fails the read, on every kind of stream.
TEST_F(Plugins, CallbackReadingPastItsChunkFailsTheRead) {
  ASSERT_EQ(add(8, 0x600), 8);
  ASSERT_EQ(add(8, 0x601), 16);
  // Registered for reading only, since the streams are built by hand.
  qzsg__sgPluginRegistryAddPluginStream(registry_, 0x600, fn(&read_greedy, "ppipii"), 0, 0);
  qzsg__sgPluginRegistryAddPluginStream(registry_, 0x601, fn(&read_data, "ppipii"), 0, 0);
  // The greedy callback eats its neighbour whole; what follows the extension then passes for
  // its last chunk unless the over-read is seen.
  greedy_extra = 20;
  // The greedy read takes 4 + 20 = 24 bytes: its own 4 and the neighbour's 12-byte header and 8
  // bytes. It stops at the extension's end with 20 bytes still unaccounted for, just the size of
  // the 0x999 chunk that follows (12 + 8).
  const std::vector<uint8_t> bytes = ChunkBuilder()
                                         .begin(3)
                                         .chunk(0x600, std::vector<uint8_t>(4, 1))
                                         .chunk(0x601, std::vector<uint8_t>(8, 2))
                                         .end()
                                         .chunk(0x999, std::vector<uint8_t>(8, 4))
                                         .build();
  // Two chunks with the same id: the callback runs for both and the later one overwrites the data,
  // so byte 16 ends as 3.
  const std::vector<uint8_t> fair =
      ChunkBuilder().begin(3).chunk(0x601, std::vector<uint8_t>(8, 2)).chunk(0x601, std::vector<uint8_t>(8, 3)).end().build();
  auto custom = [&](const std::vector<uint8_t>& b) {
    const GuestAddress record = block(sizeof(CustomBytes));
    // The record points at this stream's bytes, so the stream is left open while the custom one
    // reads them.
    const SgStream* copy = read_stream(b);  // a guest copy of the bytes
    *qz_guest_ptr<CustomBytes>(record) = {0, static_cast<uint32_t>(b.size()), copy->kind[2]};
    // Just the read and skip callbacks are supplied. The record's address goes to both as their
    // data argument, which is how they share the position.
    const SgStreamCustom callbacks{0, fn(&custom_read, "ippi"), 0, fn(&custom_skip, "ipi"), record};
    return static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamCustom, kSgStreamRead, &callbacks));
  };
  for (const bool callbacks : {false, true}) {
    const char* kind = callbacks ? "callback stream" : "memory stream";
    calls.clear();
    SgStream* s = callbacks ? custom(bytes) : read_stream(bytes);
    ASSERT_NE(s, nullptr) << kind;
    EXPECT_EQ(qzsg__sgPluginRegistryReadDataChunks(registry_, s, object()), nullptr) << kind;
    // The neighbour's reader never runs, so the over-read is caught as soon as the greedy callback
    // returns.
    EXPECT_EQ(calls, (std::vector<std::string>{"g8"})) << kind;
    qzsg_SgStreamClose(s, nullptr);
    // Callbacks that keep to their chunks read on.
    calls.clear();
    s = callbacks ? custom(fair) : read_stream(fair);
    void* o = object();
    EXPECT_EQ(qzsg__sgPluginRegistryReadDataChunks(registry_, s, o), registry_) << kind;
    EXPECT_EQ(calls, (std::vector<std::string>{"r16", "r16"})) << kind;
    EXPECT_EQ(static_cast<uint8_t*>(o)[16], 3) << kind;
    qzsg_SgStreamClose(s, nullptr);
  }
  // SetUp does not reset this global, so the test puts back its starting value.
  greedy_extra = 4;
}

TEST_F(Plugins, RightsCallback) {
  ASSERT_EQ(add(4, 0x700), 8);
  ASSERT_EQ(add(4, 0x701), 12);
  EXPECT_EQ(qzsg__sgPluginRegistryAddPlgnStrmRightsCB(registry_, 0x700, fn(&rights, "ipiii")), 8);
  EXPECT_EQ(qzsg__sgPluginRegistryAddPlgnStrmRightsCB(registry_, 0x799, fn(&rights, "ipiii")), -1);
  EXPECT_EQ(qzsg__sgPluginRegistryInvokeRights(registry_, 0x700, object(), 5), registry_);
  EXPECT_EQ(qzsg__sgPluginRegistryInvokeRights(registry_, 0x700, object(), 0), nullptr);
  // 0x701 is registered without a rights callback and 0x702 is not registered at all. Both give
  // null, and the log shows that no callback ran for either.
  EXPECT_EQ(qzsg__sgPluginRegistryInvokeRights(registry_, 0x701, object(), 5), nullptr);
  EXPECT_EQ(qzsg__sgPluginRegistryInvokeRights(registry_, 0x702, object(), 5), nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"x8:5", "x8:0"}));
}

TEST_F(Plugins, CloseResetsEveryRegistryAndClearsItsEntryWords) {
  const GuestAddress r2 = block(sizeof(SgPluginRegistry));
  auto* other = qz_guest_ptr<SgPluginRegistry>(r2);
  *other = SgPluginRegistry{32, 32, 0, 0, 0, 0};
  add(4, 1);
  add(12, 2);
  // Id 1 is already used in the first registry. Ids need to be unique only within one registry, so
  // this is accepted.
  qzsg__sgPluginRegistryAddPlugin(other, 8, 1, 0, 0, 0);
  EXPECT_EQ(registry_->sizeOfStruct, base_ + 16);
  EXPECT_EQ(other->sizeOfStruct, 40u);
  // Takes no registry: one call resets both, each to its own original size.
  EXPECT_EQ(qzsg__sgPluginRegistryClose(), 1);
  EXPECT_EQ(registry_->sizeOfStruct, base_);
  EXPECT_EQ(other->sizeOfStruct, 32u);
  EXPECT_EQ(registry_->firstRegEntry, 0u);
  EXPECT_EQ(registry_->lastRegEntry, 0u);  // no stale pointer to a freed entry
  EXPECT_EQ(other->lastRegEntry, 0u);
  EXPECT_EQ(qz_guest_read32(kSgPluginEntryFreeListWord), 0u);
  // Registering again after a new open starts from the plain size.
  open_registry();
  // Id 1 counts as new again and gets the first offset, so nothing is left of the entries made
  // before the close.
  EXPECT_EQ(add(4, 1), int32_t(base_));
  qzsg_SgPluginRegistrySetFreeListCreateParams(8, 1);
  EXPECT_EQ(qz_guest_read32(kSgPluginEntriesPerBlock), 8u);
}

}  // namespace
