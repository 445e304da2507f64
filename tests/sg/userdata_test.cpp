// The user-data extension's callbacks on an object of the test's own: construct and destroy,
// the stream round trip with its size, null strings and names, a damaged sub-chunk, and the deep
// copy.
#include <string>
#include <vector>

#include "chunk_builder.h"
#include "sg/sg_userdata.h"
#include "sg_fixture.h"

namespace {

using namespace sgtest;

constexpr int32_t kOffset = 12;  // the extension's place in the test object

// The length is passed separately so a test chooses whether the terminating zero goes in:
// raw("id", 3) yields three bytes ending in zero, raw("ab", 2) just the two letters.
std::vector<uint8_t> raw(const char* s, size_t n) { return std::vector<uint8_t>(s, s + n); }

// Drives the callbacks directly, with no plug-in registry: object() makes an empty list, fill()
// gives it known arrays, write() and read() pass it through memory streams, and expect_filled()
// compares the contents by value, so it suits an original, a copy or an object read back.
class UserData : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    open_streams();
  }
  // A 20-byte object with the extension at kOffset, constructed.
  void* object() {
    // Twelve bytes in front plus the 8-byte list make 20, so the extension ends exactly at the end
    // of the block. The 0xCD pattern shows that any zeros found in the list afterwards came from
    // the constructor.
    void* o = qz_g2h(block(20));
    std::memset(o, 0xCD, 20);
    EXPECT_EQ(qzsg_UserDataObjectConstruct(o, kOffset, 8), o);
    return o;
  }
  static SgUserDataList* list(void* o) { return reinterpret_cast<SgUserDataList*>(static_cast<uint8_t*>(o) + kOffset); }
  // There is no bounds or null check here: the list must already have a table, and i must be below
  // its count.
  static SgUserDataArray& slot(void* o, int i) { return qz_guest_ptr<SgUserDataArray>(list(o)->slots)[i]; }
  static GuestAddress text(const char* s) {
    // Names and strings come from the library's allocator because the destroy callback frees them
    // along with the arrays. The extra byte holds the terminator.
    const GuestAddress a = qz_h2g(sg_malloc(static_cast<uint32_t>(std::strlen(s)) + 1, 0x30002));
    std::strcpy(static_cast<char*>(qz_g2h(a)), s);
    return a;
  }
  // Gives the object the arrays {"id": ints 7, -1}, {no name: reals 0.5}, {"name": "ab", null}.
  void fill(void* o) {
    // The old list is overwritten without being freed, so the object must be empty when this is
    // called. In all, seven blocks are made: the table, three element blocks, two names and one
    // string.
    const GuestAddress table = qz_h2g(sg_malloc(3 * sizeof(SgUserDataArray), kSgUserDataHint));
    *list(o) = SgUserDataList{3, table};
    auto* a = qz_guest_ptr<SgUserDataArray>(table);
    // A slot is initialised as name, format, element count, element address. Formats 1, 2 and 3
    // are integers, reals and strings, and every element takes four bytes, so two integers need 8.
    a[0] = {text("id"), 1, 2, qz_h2g(sg_malloc(8, kSgUserDataHint))};
    const int32_t ints[2] = {7, -1};
    std::memcpy(qz_g2h(a[0].elements), ints, 8);
    a[1] = {0, 2, 1, qz_h2g(sg_malloc(4, kSgUserDataHint))};
    const float half = 0.5f;
    std::memcpy(qz_g2h(a[1].elements), &half, 4);
    a[2] = {text("name"), 3, 2, qz_h2g(sg_malloc(8, kSgUserDataHint))};
    // String elements are guest addresses of separately allocated text, and 0 stands for a null
    // string.
    const GuestAddress strings[2] = {text("ab"), 0};
    std::memcpy(qz_g2h(a[2].elements), strings, 8);
  }
  std::vector<uint8_t> write(void* o) {
    auto* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamWrite, nullptr));
    EXPECT_EQ(qzsg_UserDataObjectStreamWrite(s, 0, o, kOffset, 8), s);
    // Closing the stream with a memory record hands back where the written bytes start and how
    // many there are; they are copied out so tests can compare them as a vector.
    SgMemory m{};
    qzsg_SgStreamClose(s, &m);
    const auto* p = static_cast<const uint8_t*>(qz_g2h(m.start));
    return std::vector<uint8_t>(p, p + m.length);
  }
  // Reads the bytes into the object; the number of blocks the read left allocated.
  int read(void* o, const std::vector<uint8_t>& bytes) {
    SgStream* s = read_stream(bytes);
    // Counted after the stream is opened and compared before it is closed, so the stream's own
    // blocks stay out of the difference. The result is net: blocks the read makes and frees again
    // do not show.
    const uint32_t live = arena().live;
    EXPECT_EQ(qzsg_func_003bcd50(s, static_cast<int32_t>(bytes.size()), o, kOffset, 8), s);
    const int made = static_cast<int>(arena().live - live);
    qzsg_SgStreamClose(s, nullptr);
    return made;
  }
  // A null address becomes the text "(null)", so a missing string fails the comparison instead of
  // being dereferenced.
  static std::string str(GuestAddress a) { return a ? static_cast<const char*>(qz_g2h(a)) : "(null)"; }
  static int32_t i32(const SgUserDataArray& a, int e) { return qz_guest_ptr<int32_t>(a.elements)[e]; }
  static GuestAddress word(const SgUserDataArray& a, int e) { return qz_guest_ptr<GuestAddress>(a.elements)[e]; }
  void expect_filled(void* o) {
    // The assertion leaves this helper when the count is wrong, which keeps the slot accesses
    // below inside the table. The calling test still carries on.
    ASSERT_EQ(list(o)->count, 3);
    EXPECT_EQ(str(slot(o, 0).name), "id");
    EXPECT_EQ(slot(o, 0).format, 1);
    EXPECT_EQ(i32(slot(o, 0), 0), 7);
    EXPECT_EQ(i32(slot(o, 0), 1), -1);
    EXPECT_EQ(slot(o, 1).name, 0u);
    EXPECT_EQ(slot(o, 1).format, 2);
    EXPECT_EQ(qz_guest_ptr<float>(slot(o, 1).elements)[0], 0.5f);
    EXPECT_EQ(str(slot(o, 2).name), "name");
    EXPECT_EQ(str(word(slot(o, 2), 0)), "ab");
    EXPECT_EQ(word(slot(o, 2), 1), 0u);
  }
};

TEST_F(UserData, ConstructAndDestroyFreeEverything) {
  void* o = object();
  EXPECT_EQ(list(o)->count, 0);
  EXPECT_EQ(list(o)->slots, 0u);
  EXPECT_EQ(static_cast<uint8_t*>(o)[kOffset - 1], 0xCD);  // only the extension is touched
  // Taken before fill(), so the equality below covers just the seven blocks that fill() makes.
  const uint32_t live = arena().live;
  fill(o);
  EXPECT_EQ(qzsg_func_003bcbe0(o, kOffset, 8), o);
  EXPECT_EQ(arena().live, live);  // table, names, element blocks and strings
  EXPECT_EQ(list(o)->count, 0);
  EXPECT_EQ(list(o)->slots, 0u);
}

TEST_F(UserData, StreamRoundTripMatchesTheSize) {
  void* o = object();
  fill(o);
  const auto bytes = write(o);
  // 4 + (12 + 3 + 8) + (12 + 4) + (12 + 5 + (4 + 3) + 4)
  EXPECT_EQ(bytes.size(), 71u);
  // The size callback has to agree with what the write callback really emits.
  EXPECT_EQ(qzsg_func_003bce50(o, kOffset, 8), 71);
  ChunkBuilder expected;
  // The stream starts with the array count. Each array is then name length with its terminator,
  // name bytes, format, element count and elements; "id" therefore has length 3, and -1 appears as
  // 0xFFFFFFFF.
  expected.u32(3).u32(3).bytes(raw("id", 3)).u32(1).u32(2).u32(7).u32(0xFFFFFFFF);
  expected.u32(0).u32(2).u32(1).f32(0.5f);
  // Each string element carries its own length, so "ab" is 3 and three bytes, while the null
  // string is a length of 0 with nothing after it. A missing name is stored the same way.
  expected.u32(5).bytes(raw("name", 5)).u32(3).u32(2).u32(3).bytes(raw("ab", 3)).u32(0);
  EXPECT_EQ(bytes, expected.build());
  void* back = object();
  read(back, bytes);
  expect_filled(back);
}

TEST_F(UserData, NoArraysOrOnlyUnsetSlotsWriteNothing) {
  void* o = object();
  EXPECT_EQ(qzsg_func_003bce50(o, kOffset, 8), 0);
  EXPECT_TRUE(write(o).empty());
  // A table of two zeroed slots has a count of 2 but no array in use, so writing nothing has to
  // depend on the slots and not on the count alone.
  const GuestAddress table = qz_h2g(sg_malloc(2 * sizeof(SgUserDataArray), kSgUserDataHint));
  std::memset(qz_g2h(table), 0, 2 * sizeof(SgUserDataArray));
  *list(o) = SgUserDataList{2, table};
  EXPECT_EQ(qzsg_func_003bce50(o, kOffset, 8), 0);
  EXPECT_TRUE(write(o).empty());
}

TEST_F(UserData, ADamagedSubChunkKeepsTheArraysBeforeTheFault) {
  struct Case {
    const char* what;
    std::vector<uint8_t> tail;  // after one good array
  };
  ChunkBuilder good;
  // The leading 2 announces two arrays, but only the first is given here: no name, integer format,
  // one element, 42. Each tail below supplies the second one, damaged.
  good.u32(2).u32(0).u32(1).u32(1).u32(42);
  // In turn: format 4 lies past the last valid one, three elements are promised and one is
  // present, a 40-byte name has two bytes, a 10-byte string has two bytes, and 0xFFFFFFFF reads as
  // a count of -1.
  const Case cases[] = {
      {"bad format", ChunkBuilder().u32(0).u32(4).u32(1).u32(9).build()},
      {"short elements", ChunkBuilder().u32(0).u32(1).u32(3).u32(9).build()},
      {"short name", ChunkBuilder().u32(40).bytes(raw("ab", 2)).build()},
      {"short string", ChunkBuilder().u32(0).u32(3).u32(1).u32(10).bytes(raw("xy", 2)).build()},
      {"negative count", ChunkBuilder().u32(0).u32(1).u32(0xFFFFFFFF).build()},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good.build();
    bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
    void* o = object();
    const int made = read(o, bytes);
    // The count stays at the two arrays announced, even though only one was read. The helper has
    // also checked that the callback still returns the stream, so damage inside the sub-chunk does
    // not fail the whole read.
    ASSERT_EQ(list(o)->count, 2) << c.what;
    EXPECT_EQ(slot(o, 0).format, 1) << c.what;
    EXPECT_EQ(i32(slot(o, 0), 0), 42) << c.what;
    EXPECT_EQ(slot(o, 1).format, 0) << c.what;  // the failed array stays empty
    EXPECT_EQ(slot(o, 1).elements, 0u) << c.what;
    EXPECT_EQ(slot(o, 1).name, 0u) << c.what;
    EXPECT_EQ(made, 2) << c.what;  // the table and one element block
    take_error();
  }
}

TEST_F(UserData, CopyOwnsSeparateNamesAndStrings) {
  void* src = object();
  fill(src);
  void* dst = object();
  // Filling the target with the same contents makes the block count balance: the copy frees seven
  // blocks and makes seven.
  fill(dst);  // replaced by the copy
  const uint32_t live = arena().live;
  EXPECT_EQ(qzsg_func_003bcc80(dst, src, kOffset, 8), dst);
  EXPECT_EQ(arena().live, live);  // the old arrays freed, as many new blocks made
  EXPECT_NE(slot(dst, 0).name, slot(src, 0).name);
  EXPECT_NE(word(slot(dst, 2), 0), word(slot(src, 2), 0));
  EXPECT_EQ(arena_header(qz_g2h(slot(dst, 0).name))[2], kSgUserDataCopyHint);
  // The source is destroyed before the copy is checked, so the copy must stand without any block
  // the source owned.
  qzsg_func_003bcbe0(src, kOffset, 8);
  expect_filled(dst);
}

TEST_F(UserData, ModuleOpenAndCloseCount) {
  // The counter lives in guest memory, so it is set to a known value first; two opens and one
  // close then leave 1.
  qz_guest_write32(kSgUserDataOpenCount, 0);
  EXPECT_EQ(qzsg_func_003bbe60(globals(), 0, 0), globals());
  EXPECT_EQ(qzsg_func_003bbe60(globals(), 0, 0), globals());
  EXPECT_EQ(qzsg_func_003bbe80(globals(), 0, 0), globals());
  EXPECT_EQ(qz_guest_read32(kSgUserDataOpenCount), 1u);
  // Gives the element size for a format: strings (3) are 4-byte addresses, while 0 and 4, just
  // outside the valid formats, give 0.
  EXPECT_EQ(qzsg_func_003bd110(3), 4);
  EXPECT_EQ(qzsg_func_003bd110(0), 0);
  EXPECT_EQ(qzsg_func_003bd110(4), 0);
}

}  // namespace

// ---- The attachment on the seven kinds ----
#include "sg/sg_camera.h"
#include "sg/sg_frame.h"
#include "sg/sg_geometry.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_light.h"
#include "sg/sg_material.h"
#include "sg/sg_object_streams.h"
#include "sg/sg_world.h"

namespace {

using namespace sgtest;

// The seven registries in the attachment's order, each with its base record size.
const GuestAddress kKindRegistries[7] = {kSgGeometryRegistry, kSgWorldSectorRegistry, kSgFrameRegistry,
                                         kSgCameraRegistry,   kSgLightRegistry,       kSgMaterialRegistry,
                                         kSgTextureRegistry};
// Entry k belongs to registry k above, so the two arrays must keep the same order; light, for
// example, is index 4 with 68 bytes.
const uint32_t kKindSizes[7] = {100, 200, 164, 208, 68, 76, 88};

// Resets the engine's registry and those of the seven kinds to their base sizes with no plug-ins
// linked, so the first extension attached to a kind lands exactly at that kind's base size.
class UserDataAttach : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    open_streams();
    open_registry();
    *qz_guest_ptr<SgPluginRegistry>(kSgEngineRegistry) = SgPluginRegistry{0x12C, 0x12C, 0, 0, 0, 0};
    for (int k = 0; k < 7; ++k)
      *qz_guest_ptr<SgPluginRegistry>(kKindRegistries[k]) = SgPluginRegistry{kKindSizes[k], kKindSizes[k], 0, 0, 0, 0};
  }
  static SgPluginRegistry* reg(int k) { return qz_guest_ptr<SgPluginRegistry>(kKindRegistries[k]); }
  // Walks the registry's linked entries until the plug-in's id turns up; null means the kind never
  // got the extension.
  static const SgPluginRegEntry* entry(int k) {
    for (GuestAddress e = reg(k)->firstRegEntry; e; e = qz_guest_ptr<SgPluginRegEntry>(e)->next)
      if (qz_guest_ptr<SgPluginRegEntry>(e)->pluginID == kSgUserDataPluginId) return qz_guest_ptr<SgPluginRegEntry>(e);
    return nullptr;
  }
  // The attachment stores two words per kind: the data offset at 2k and the stream result at 2k +
  // 1. They are read as signed because a refused registration is negative.
  static int32_t result(int i) { return static_cast<int32_t>(qz_guest_read32(kSgUserDataResults + 4 * i)); }
};

TEST_F(UserDataAttach, RegistersTheSameCallbacksOnTheSevenKindsAndKeepsTheResults) {
  ASSERT_EQ(qzsg_func_003bd160(), 1);
  EXPECT_GE(qzsg_SgEngineGetPluginOffset(kSgUserDataPluginId), 0);
  const SgPluginRegEntry* first = entry(0);
  ASSERT_NE(first, nullptr);
  for (int k = 0; k < 7; ++k) {
    const SgPluginRegEntry* e = entry(k);
    ASSERT_NE(e, nullptr) << k;
    // The 8-byte list is added at the end of the record, so geometry grows from 100 to 108 and its
    // data offset is the old size, 100.
    EXPECT_EQ(reg(k)->sizeOfStruct, kKindSizes[k] + 8) << k;
    EXPECT_EQ(result(2 * k), static_cast<int32_t>(kKindSizes[k])) << k;  // the data offset
    EXPECT_EQ(result(2 * k + 1), static_cast<int32_t>(kKindSizes[k])) << k;  // the stream result
    EXPECT_EQ(e->size, 8u);
    EXPECT_EQ(e->constructCB, first->constructCB);
    EXPECT_EQ(e->destructCB, first->destructCB);
    EXPECT_EQ(e->copyCB, first->copyCB);
    EXPECT_EQ(e->readCB, first->readCB);
    EXPECT_EQ(e->writeCB, first->writeCB);
    EXPECT_EQ(e->getSizeCB, first->getSizeCB);
  }
  // The signature gives the return type first and then the parameters. Looking up the host
  // function with the same signature yields the guest address that the entry should hold.
  EXPECT_EQ(first->readCB, qz_fn_h2g_sig(reinterpret_cast<const void*>(&qzsg_func_003bcd50), "ppipii"));
  EXPECT_EQ(first->constructCB, qz_fn_h2g_sig(reinterpret_cast<const void*>(&qzsg_UserDataObjectConstruct), "ppii"));
}

TEST_F(UserDataAttach, AFailedRegistrationStopsTheAttachment) {
  // A light registry whose objects are fixed too small refuses the plug-in.
  reg(4)->maxSizeOfStruct = kKindSizes[4] + 4;
  // The light record needs 68 + 8 = 76 bytes but is capped at 72, so its registration is refused.
  // The attachment returns 0 and does not undo the geometry, sector, frame and camera entries made
  // before it.
  EXPECT_EQ(qzsg_func_003bd160(), 0);
  EXPECT_NE(entry(3), nullptr);  // the kinds before it stay registered
  EXPECT_EQ(entry(5), nullptr);  // those after it are not made
  EXPECT_EQ(entry(6), nullptr);
  // Index 8 is 2 * 4, the data offset of the light kind.
  EXPECT_LT(result(8), 0);
}

TEST_F(UserDataAttach, ASectorExtensionCarriesItsUserData) {
  ASSERT_EQ(qzsg_func_003bd160(), 1);
  const int32_t offset = result(2);
  // The block is sized after the attachment, when the sector record has grown from 200 to 208
  // bytes; sizing it earlier would leave no room for the list.
  void* sector = qz_g2h(block(reg(1)->sizeOfStruct));
  std::memset(sector, 0, reg(1)->sizeOfStruct);
  qzsg__sgPluginRegistryInitObject(reg(1), sector);
  // An extension chunk with an unknown sub-chunk and a user-data sub-chunk of one integer array.
  ChunkBuilder ext;
  // The unknown sub-chunk comes first, so the reader has to skip it by its length to reach the
  // user data behind it.
  ext.begin(3).chunk(0x999, std::vector<uint8_t>{1, 2, 3, 4});
  ext.begin(kSgUserDataPluginId).u32(1).u32(3).bytes(raw("id", 3)).u32(1).u32(1).u32(77).end().end();
  SgStream* s = read_stream(ext.build());
  EXPECT_NE(qzsg__sgPluginRegistryReadDataChunks(reg(1), s, sector), nullptr);
  qzsg_SgStreamClose(s, nullptr);
  const auto* l = reinterpret_cast<const SgUserDataList*>(static_cast<uint8_t*>(sector) + offset);
  ASSERT_EQ(l->count, 1);
  const SgUserDataArray& a = qz_guest_ptr<SgUserDataArray>(l->slots)[0];
  EXPECT_STREQ(static_cast<const char*>(qz_g2h(a.name)), "id");
  EXPECT_EQ(qz_guest_ptr<int32_t>(a.elements)[0], 77);
  // The sum is the sub-chunk header, the array count, the three words for name length, format and
  // element count, the name with its terminator, and the single integer: 35 bytes.
  EXPECT_EQ(qzsg__sgPluginRegistryGetSize(reg(1), sector), 12 + 4 + 12 + 3 + 4);
  // A sector without user data writes an extension chunk without the sub-chunk.
  void* bare = qz_g2h(block(reg(1)->sizeOfStruct));
  std::memset(bare, 0, reg(1)->sizeOfStruct);
  qzsg__sgPluginRegistryInitObject(reg(1), bare);
  auto* w = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamWrite, nullptr));
  EXPECT_NE(qzsg__sgPluginRegistryWriteDataChunks(reg(1), w, bare), nullptr);
  SgMemory m{};
  qzsg_SgStreamClose(w, &m);
  ASSERT_EQ(m.length, 12u);  // the extension header alone
  EXPECT_EQ(qz_guest_read32(m.start), 3u);
  EXPECT_EQ(qz_guest_read32(m.start + 4), 0u);
  // This runs the destroy callback on the sector's list but leaves the sector block itself in
  // place, so the list pointer can still be read below.
  qzsg__sgPluginRegistryDeInitObject(reg(1), sector);
  EXPECT_EQ(l->slots, 0u);
}

}  // namespace

// ---- The array operations and hostile sub-chunks ----

namespace {

using namespace sgtest;

// Lets the fixture's 20-byte object pass for a material or a frame: the array functions find the
// list through the stored offsets, so no real material is needed.
class UserDataArrays : public UserData {
 protected:
  void SetUp() override {
    UserData::SetUp();
    // The attachment's results name the extension's place in materials and frames.
    qz_guest_write32(kSgUserDataResults + 8 * kSgUserDataMaterialKind, kOffset);
    // Each kind has two 4-byte results, so the offset for kind k sits at 8 * k.
    qz_guest_write32(kSgUserDataResults + 8 * kSgUserDataFrameKind, kOffset);
  }
  // The caller's name is a plain block, separate from the one the array ends up owning, because
  // adding an array copies the name.
  GuestAddress named(const char* s) {
    const GuestAddress a = block(static_cast<uint32_t>(std::strlen(s)) + 1);
    std::strcpy(static_cast<char*>(qz_g2h(a)), s);
    return a;
  }
  // The game's lookup by key: the first slot in use whose name is the key.
  static int32_t find(GuestAddress m, const char* key) {
    for (int32_t i = 0; i < SgpMaterialGetUserDataArrayCount(m); ++i) {
      // Arrays may have no name, so the null test must come before the comparison. With no match
      // the result is -1.
      const GuestAddress n = SgpUserDataArrayGetName(SgpMaterialGetUserDataArray(m, i));
      if (n && std::strcmp(static_cast<const char*>(qz_g2h(n)), key) == 0) return i;
    }
    return -1;
  }
  // Every block header of the arena still reads as written.
  static bool intact() {
    // Steps from header to header: the first word is the payload size, the second the live or dead
    // mark. A step is the size plus a 16-byte header, rounded up to 16, so 20 bytes advance 48. A
    // write past the end of a block would damage the next header's mark.
    for (GuestAddress h = kArenaBase; h < arena().top;) {
      const uint32_t* w = static_cast<const uint32_t*>(qz_g2h(h));
      if (w[1] != kLive && w[1] != kDead) return false;
      h += (w[0] + 16 + 15) & ~15u;
    }
    return true;
  }
};

TEST_F(UserDataArrays, AnAddOnAFullTableGrowsItByOneWithZeroElements) {
  void* o = object();
  fill(o);
  const GuestAddress m = qz_h2g(o);
  EXPECT_EQ(SgpMaterialGetUserDataArrayCount(m), 3);
  // The return value is the index of the new slot, which equals the old count when no slot is
  // free.
  ASSERT_EQ(SgpMaterialAddUserDataArray(m, named("tarnmodelMatProp"), 2, 3), 3);
  EXPECT_EQ(list(o)->count, 4);
  const GuestAddress a = SgpMaterialGetUserDataArray(m, 3);
  ASSERT_NE(a, 0u);
  EXPECT_EQ(SgpUserDataArrayGetFormat(a), 2);
  EXPECT_EQ(qzsg_func_003bd060(a), 3);
  EXPECT_EQ(func_0048ef30(a), 3);
  for (int e = 0; e < 3; ++e) EXPECT_EQ(qzsg_func_003bd090(a, e), 0.0f);
  qzsg_func_003bd0f0(a, 1, 0.25f);
  EXPECT_EQ(qzsg_func_003bd090(a, 1), 0.25f);
  EXPECT_EQ(arena_header(qz_g2h(SgpUserDataArrayGetName(a)))[2], kSgUserDataCopyHint);
  EXPECT_EQ(find(m, "tarnmodelMatProp"), 3);
  // The earlier arrays moved with the table.
  EXPECT_EQ(SgpUserDataArrayGetInt(SgpMaterialGetUserDataArray(m, 0), 1), -1);
  // The slot address is fetched again after the add, since the table was replaced when it grew.
  // The write must show up in the object's own list.
  SgpUserDataArraySetInt(SgpMaterialGetUserDataArray(m, 0), 1, 99);
  EXPECT_EQ(i32(slot(o, 0), 1), 99);
  // A string element through the game's entry, as its guest callers reach it.
  const GuestAddress strings = SgpMaterialGetUserDataArray(m, 2);
  const auto element = qz_fn_call_target<uint32_t(GuestAddress, int32_t)>(0x48EF80, qz_fn_sig_parse("iii"));
  EXPECT_EQ(str(element(strings, 0)), "ab");
  EXPECT_EQ(element(strings, 1), 0u);
  // Index = slot count: none.
  EXPECT_EQ(SgpMaterialGetUserDataArray(m, 4), 0u);
  EXPECT_EQ(qzsg_func_003bcf60(m, 4), 0u);
  EXPECT_EQ(qzsg_func_003bcf10(m), 4);
  const uint32_t live = arena().live;
  qzsg_func_003bcbe0(o, kOffset, 8);
  EXPECT_LT(arena().live, live);
}

TEST_F(UserDataArrays, DuplicateNamesMakeTwoArraysAndTheLowerSlotWins) {
  void* o = object();
  const GuestAddress m = qz_h2g(o);
  EXPECT_EQ(SgpMaterialGetUserDataArray(m, 0), 0u);
  ASSERT_EQ(SgpMaterialAddUserDataArray(m, named("tarnmodelMatColor"), 1, 1), 0);
  // Adding does not look for an existing name, so the same key gets a second slot.
  ASSERT_EQ(SgpMaterialAddUserDataArray(m, named("tarnmodelMatColor"), 1, 1), 1);
  ASSERT_EQ(SgpMaterialAddUserDataArray(m, 0, 3, 1), 2);  // no name
  EXPECT_EQ(SgpUserDataArrayGetName(SgpMaterialGetUserDataArray(m, 2)), 0u);
  SgpUserDataArraySetInt(SgpMaterialGetUserDataArray(m, 1), 0, 5);
  EXPECT_EQ(find(m, "tarnmodelMatColor"), 0);
  // The 5 went into slot 1, but the lookup stops at slot 0, whose element still has its initial
  // zero.
  EXPECT_EQ(SgpUserDataArrayGetInt(SgpMaterialGetUserDataArray(m, find(m, "tarnmodelMatColor")), 0), 0);
  qzsg_func_003bcbe0(o, kOffset, 8);
}

TEST_F(UserDataArrays, AnArrayOfNoElementsStaysInUse) {
  void* o = object();
  ChunkBuilder b;
  // Two integer arrays: "e" with no elements, then "k" with the single value 8.
  b.u32(2).u32(2).bytes(raw("e", 2)).u32(1).u32(0).u32(2).bytes(raw("k", 2)).u32(1).u32(1).u32(8);
  read(o, b.build());
  const GuestAddress m = qz_h2g(o);
  EXPECT_EQ(SgpMaterialGetUserDataArrayCount(m), 2);
  EXPECT_EQ(find(m, "k"), 1);  // not hidden behind a free slot
  // A later add takes a new slot instead of overwriting the empty array.
  EXPECT_EQ(SgpMaterialAddUserDataArray(m, named("n"), 1, 1), 2);
  EXPECT_EQ(str(slot(o, 0).name), "e");
  const auto back = write(o);
  void* copy = object();
  read(copy, back);
  EXPECT_EQ(list(copy)->count, 3);
  EXPECT_EQ(slot(copy, 0).count, 0);
  // With a count of 0, the element address still has to be non-null after the round trip, so the
  // empty array is not taken for an unset slot.
  EXPECT_NE(slot(copy, 0).elements, 0u);
  qzsg_func_003bcbe0(o, kOffset, 8);
  qzsg_func_003bcbe0(copy, kOffset, 8);
  EXPECT_EQ(arena_live_with_hint(kSgUserDataHint), 0);
}

TEST_F(UserDataArrays, HostileSubChunksEndAtTheirEndOrFail) {
  struct Case {
    const char* what;
    std::vector<uint8_t> body;
    int32_t arrays;  // slots the object ends with
  };
  ChunkBuilder good;
  good.u32(1).u32(0).u32(1).u32(1).u32(42);
  std::vector<uint8_t> trailing = good.build();
  // These six bytes are included in the sub-chunk's size, so the read has to pass over them after
  // its last array.
  trailing.insert(trailing.end(), 6, 0x55);
  // The large counts and lengths exceed the data present. 0x3FFFFFFF elements of four bytes come
  // to 0xFFFFFFFC, where adding even a 16-byte header would wrap in 32 bits. A refused array count
  // leaves no slots; the other cases keep the one slot they announced.
  const Case cases[] = {
      {"huge array count", ChunkBuilder().u32(0x7FFFFFFF).u32(0).build(), 0},
      {"huge element count", ChunkBuilder().u32(1).u32(0).u32(1).u32(0x3FFFFFFF).u32(1).build(), 1},
      {"huge name", ChunkBuilder().u32(1).u32(0x7FFFFFF0).u32(0).build(), 1},
      {"huge string", ChunkBuilder().u32(1).u32(0).u32(3).u32(1).u32(0x7FFFFFF0).u32(0).build(), 1},
      {"bytes after the arrays", trailing, 1},
      {"unterminated name", ChunkBuilder().u32(1).u32(3).bytes(raw("abc", 3)).u32(1).u32(0).build(), 1},
  };
  for (const Case& c : cases) {
    void* o = object();
    std::vector<uint8_t> bytes = c.body;
    bytes.insert(bytes.end(), 16, 0xEE);  // the next chunk, which the read must not take
    SgStream* s = read_stream(bytes);
    // The size passed leaves out the 16 padding bytes, so the stream must stop right where they
    // begin, whether or not the arrays could be read.
    EXPECT_EQ(qzsg_func_003bcd50(s, static_cast<int32_t>(c.body.size()), o, kOffset, 8), s) << c.what;
    uint64_t end = 0;
    sg_stream_tell(s, &end);
    qzsg_SgStreamClose(s, nullptr);
    EXPECT_EQ(end, c.body.size()) << c.what;
    EXPECT_EQ(list(o)->count, c.arrays) << c.what;
    if (list(o)->count && slot(o, 0).name) {
      // The name "abc" arrives without a terminator; its last byte gives way to the zero, which
      // leaves "ab".
      EXPECT_EQ(str(slot(o, 0).name), "ab") << c.what;
    }
    EXPECT_TRUE(intact()) << c.what;
    qzsg_func_003bcbe0(o, kOffset, 8);
    EXPECT_EQ(arena_live_with_hint(kSgUserDataHint), 0) << c.what;
    take_error();
  }
  // A stream that ends inside its sub-chunk cannot be left at the end: the read fails.
  void* o = object();
  const auto body = good.build();
  // The body is 20 bytes and the stream holds 18, so the final integer is cut in half while the
  // callback is still told 20.
  SgStream* s = read_stream(std::vector<uint8_t>(body.begin(), body.end() - 2));
  EXPECT_EQ(qzsg_func_003bcd50(s, static_cast<int32_t>(body.size()), o, kOffset, 8), nullptr);
  qzsg_SgStreamClose(s, nullptr);
  qzsg_func_003bcbe0(o, kOffset, 8);
  EXPECT_EQ(arena_live_with_hint(kSgUserDataHint), 0);
  take_error();
}

TEST_F(UserDataArrays, ARefusedWriteFailsTheWrite) {
  void* o = object();
  fill(o);
  auto* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamWrite, nullptr));
  // Set after the stream is open, so it is the write that meets the failure and not the opening.
  // Putting back -1 afterwards turns the forced failures off before the clean-up.
  arena().fail_after = 0;  // the stream cannot grow
  EXPECT_EQ(qzsg_UserDataObjectStreamWrite(s, 0, o, kOffset, 8), nullptr);
  arena().fail_after = -1;
  qzsg_SgStreamClose(s, nullptr);
  qzsg_func_003bcbe0(o, kOffset, 8);
  take_error();
}

}  // namespace
