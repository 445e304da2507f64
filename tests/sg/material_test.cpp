// Materials and material lists: creation with the default surface, texture references through
// set, clone and destroy, list growth, copies and look-ups, the material and list chunks written
// and read back, the rights-to-render extension, and every broken chunk refused without leaks.
#include <string>
#include <vector>

#include "chunk_builder.h"
#include "sg_fixture.h"
#include "sg_object_modules.h"

namespace {

using namespace sgtest;

// Keeps null as guest address 0, the value the records use for no object.
GuestAddress ga(const void* p) { return p ? qz_h2g(p) : 0; }
SgpMaterial* M(void* p) { return static_cast<SgpMaterial*>(p); }

// Texture reads of the texture chunk: the name filed in the current dictionary, or null for "missing".
void* fake_texture_read(const char* name, const char*) {
  if (std::string(name) == "missing") return nullptr;
  if (SgTexture* t = qzsg_TextureDefaultFind(name)) {
    // The caller gets a counted reference either way: a found texture gains one here, a new one
    // leaves with the single reference from its creation. Filing it in the dictionary adds none.
    ++t->refCount;
    return t;
  }
  SgTexture* t = qzsg_SgTextureCreate(nullptr);
  qzsg_func_003ef470(t, name);
  qzsg_SgTexDictionaryAddTexture(qzsg_SgTexDictionaryGetCurrent(), t);
  return t;
}

struct RightsCall {
  GuestAddress object;
  uint32_t extra;
};
// The handler is a plain function without a context argument, so its calls are collected in this
// static list. SetUp empties it for each test.
std::vector<RightsCall>& rights_calls() {
  static std::vector<RightsCall> v;
  return v;
}
int32_t fake_rights(void* object, int32_t, int32_t, int32_t extra) {
  rights_calls().push_back({qz_h2g(object), static_cast<uint32_t>(extra)});
  return 1;
}

// Material chunk bodies built apart from the engine's writer.
struct MaterialSpec {
  uint8_t colour[4] = {10, 20, 30, 40};
  float surface[3] = {0.25f, 0.5f, 0.75f};
  const char* texture = nullptr;
  // The natural length is seven words: an unused one, the colour, another unused one, the textured
  // flag and three surface floats. Any other value pads or cuts the finished body.
  uint32_t structLength = 28;
  ChunkKnobs knobs = {};
};
void material_chunk(ChunkBuilder& b, const MaterialSpec& m) {
  b.begin(7, m.knobs).begin(1);
  std::vector<uint8_t> body;
  // Appends the word lowest byte first, so the layout does not depend on the host.
  auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put(0);
  body.insert(body.end(), m.colour, m.colour + 4);
  put(0);
  put(m.texture ? 1 : 0);
  for (float f : m.surface) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    put(w);
  }
  // Growing fills with zeros and shrinking drops bytes from the end, which leaves the fields
  // before them where they were.
  body.resize(m.structLength, 0);
  b.bytes(body).end();
  if (m.texture) {
    std::string name(m.texture);
    // Rounds up to a multiple of four with at least one terminating zero: "stone" goes from 5 to 8
    // bytes, and a four-letter name also takes 8.
    name.resize((name.size() + 4) & ~size_t{3}, '\0');
    b.begin(6).chunk(1, std::vector<uint8_t>{0x02, 0x11, 0, 0}).chunk(2, name).chunk(2, std::string(4, '\0')).begin(3).end().end();
  }
  b.begin(3).end().end();
}
// Builds a whole list chunk: the count, the indices, then the material chunks. Index -1 means that
// the entry has a material chunk of its own, and any other value names an earlier entry to share.
// A given count replaces the true one without changing the indices, which is how the lying chunks
// are made.
std::vector<uint8_t> list_chunk(const std::vector<int32_t>& indices, const std::vector<MaterialSpec>& materials,
                                std::optional<int32_t> count = std::nullopt) {
  ChunkBuilder b;
  b.begin(8).begin(1).u32(static_cast<uint32_t>(count.value_or(static_cast<int32_t>(indices.size()))));
  for (int32_t i : indices) b.u32(static_cast<uint32_t>(i));
  b.end();
  for (const MaterialSpec& m : materials) material_chunk(b, m);
  return b.end().build();
}

class Materials : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    open_streams();
    open_registry();
    ASSERT_TRUE(open_object_modules(true, true));
    // The services are global to the program, so the originals are kept here and TearDown puts
    // them back before the modules close.
    saved_ = sg_object_services();
    sg_object_services().textureRead = fake_texture_read;
    // Null returns the default surface to all ones, so a default set by an earlier test cannot
    // reach this one.
    qzsg__sgpMaterialSetDefaultSurfaceProperties(nullptr);
    rights_calls().clear();
  }
  void TearDown() override {
    sg_object_services() = saved_;
    close_object_modules(true, true);
    Engine::TearDown();
  }
  static SgpMaterial* material() { return M(qzsg_SgpMaterialCreate()); }
  static SgTexture* texture(const char* name) { return static_cast<SgTexture*>(fake_texture_read(name, "")); }
  std::vector<uint8_t> write_list(const SgpMaterialList* l) {
    auto* w = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamWrite, nullptr));
    EXPECT_EQ(qzsg__sgpMaterialListStreamWrite(l, w), l);
    SgMemory m{};
    qzsg_SgStreamClose(w, &m);
    // Closing the write stream fills in where its memory lies and how long it is. The bytes are
    // copied into a host vector, so later checks do not touch guest memory.
    const auto* p = static_cast<const uint8_t*>(qz_g2h(m.start));
    return std::vector<uint8_t>(p, p + m.length);
  }
  // Reads a list chunk (header included) into a fresh list record in guest memory.
  SgpMaterialList* read_list(const std::vector<uint8_t>& bytes, SgpMaterialList* l) {
    SgStream* s = read_stream(bytes);
    uint32_t length = 0, version = 0;
    SgpMaterialList* r = nullptr;
    // Finding the chunk consumes its header and leaves the stream at the contents, where the list
    // reader expects to begin. A stream without a list chunk gives null, just as a refused one
    // does.
    if (qzsg_SgStreamFindChunk(s, kSgChunkMaterialList, &length, &version)) r = qzsg__sgpMaterialListStreamRead(s, l);
    qzsg_SgStreamClose(s, nullptr);
    return r;
  }
  static SgpMaterialList* list() {
    auto* l = qz_guest_ptr<SgpMaterialList>(block(sizeof(SgpMaterialList)));
    return qzsg__sgpMaterialListInitialize(l);
  }
  SgObjectServices saved_{};
};

TEST_F(Materials, NewMaterialsAreWhiteWithTheDefaultSurface) {
  SgpMaterial* a = material();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->refCount, 1);
  EXPECT_EQ(a->texture, 0u);
  EXPECT_EQ(a->pipeline, 0u);
  for (uint8_t c : a->colour) EXPECT_EQ(c, 255);
  EXPECT_EQ(a->surface.ambient, 1.0f);
  EXPECT_EQ(a->surface.specular, 1.0f);
  EXPECT_EQ(a->surface.diffuse, 1.0f);
  const SgSurfaceProperties dull{0.5f, 0.0f, 0.25f};
  qzsg__sgpMaterialSetDefaultSurfaceProperties(&dull);
  SgpMaterial* b = material();
  EXPECT_EQ(b->surface.ambient, 0.5f);
  EXPECT_EQ(b->surface.diffuse, 0.25f);
  EXPECT_EQ(a->surface.ambient, 1.0f);  // earlier materials keep theirs
  // Without this the dull surface would still apply to the material created next.
  qzsg__sgpMaterialSetDefaultSurfaceProperties(nullptr);
  EXPECT_EQ(material()->surface.specular, 1.0f);
}

TEST_F(Materials, TextureReferencesFollowSetCloneAndDestroy) {
  SgTexture* wood = texture("wood");
  SgTexture* rock = texture("rock");
  SgpMaterial* m = material();
  qzsg_SgpMaterialSetTexture(m, wood);
  // One reference belongs to the test, from the texture's creation, and one to the material.
  EXPECT_EQ(wood->refCount, 2);
  qzsg_SgpMaterialSetTexture(m, wood);  // setting it again changes nothing
  EXPECT_EQ(wood->refCount, 2);
  qzsg_SgpMaterialSetTexture(m, rock);
  // Replacing the texture releases the old one and counts the new one in the same call.
  EXPECT_EQ(wood->refCount, 1);
  EXPECT_EQ(rock->refCount, 2);
  m->colour[0] = 7;
  m->pipeline = 0x1234;
  SgpMaterial* c = qzsg_SgpMaterialClone(m);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->refCount, 1);
  EXPECT_EQ(c->texture, ga(rock));
  // The clone takes a reference of its own, so the test, the original and the clone make three.
  EXPECT_EQ(rock->refCount, 3);
  EXPECT_EQ(c->colour[0], 7);
  EXPECT_EQ(c->pipeline, 0x1234u);
  // Raised by hand to stand for a second owner. The first destroy then only lowers the count and
  // must leave the texture alone; the second frees the material and releases its texture.
  m->refCount = 2;
  EXPECT_EQ(qzsg_SgpMaterialDestroy(m), 1);
  EXPECT_EQ(m->refCount, 1);
  EXPECT_EQ(rock->refCount, 3);
  EXPECT_EQ(qzsg_SgpMaterialDestroy(m), 1);
  EXPECT_EQ(rock->refCount, 2);
  // The game's destroy drops the texture the same way.
  EXPECT_EQ(func_00494cc0(ga(c)), 1);
  // Only the test's own reference is left once both materials are gone.
  EXPECT_EQ(rock->refCount, 1);
  // Clearing the texture of a material that has none must be accepted.
  qzsg_SgpMaterialSetTexture(material(), nullptr);
  EXPECT_EQ(arena().bad_frees, 0u);
}

TEST_F(Materials, ListsGrowByTwentyCopyAndFindTheHighestIndex) {
  SgpMaterialList* l = list();
  SgpMaterial* a = material();
  SgpMaterial* b = material();
  EXPECT_EQ(qzsg__sgpMaterialListAppendMaterial(l, a), 0);
  EXPECT_EQ(l->space, 20);
  EXPECT_EQ(arena().hints.back(), 0x1030508u);
  EXPECT_EQ(qzsg__sgpMaterialListAppendMaterial(l, b), 1);
  EXPECT_EQ(qzsg__sgpMaterialListAppendMaterial(l, a), 2);
  // Material a sits at 0 and 2 and the answer is 2, so the highest matching entry wins. The list
  // writer's indices follow the same rule.
  EXPECT_EQ(qzsg__sgpMaterialListFindMaterialIndex(l, a), 2);
  EXPECT_EQ(qzsg__sgpMaterialListFindMaterialIndex(l, b), 1);
  EXPECT_EQ(qzsg__sgpMaterialListFindMaterialIndex(l, material()), -1);
  // One reference from creation and one for each of its two entries: the list counts entries, not
  // distinct materials.
  EXPECT_EQ(a->refCount, 3);
  // Seventeen appends bring the count from 3 to 20, which fills the space exactly without growing
  // it. The next append is the one that has to grow.
  for (int i = 3; i < 20; ++i) qzsg__sgpMaterialListAppendMaterial(l, b);
  EXPECT_EQ(l->space, 20);
  EXPECT_EQ(qzsg__sgpMaterialListAppendMaterial(l, a), 20);
  EXPECT_EQ(l->space, 40);
  EXPECT_EQ(qzsg__sgpMaterialListGetMaterial(l, 20), a);
  EXPECT_EQ(qzsg__sgpMaterialListGetMaterial(l, 1), b);

  SgpMaterialList* c = list();
  ASSERT_EQ(qzsg__sgpMaterialListCopy(c, l), c);
  EXPECT_EQ(c->count, 21);
  EXPECT_EQ(c->space, 40);
  EXPECT_NE(c->materials, l->materials);
  // The first list holds a at 0, 2 and 20, which makes 4 with the creation reference, and the copy
  // adds three more.
  EXPECT_EQ(a->refCount, 7);
  // The copy takes over the space of 40 as well, and its slots past the 21 entries must be null.
  EXPECT_EQ(static_cast<GuestAddress*>(qz_g2h(c->materials))[39], 0u);

  // Set size changes only the space, to exactly what is asked, and never shrinks.
  EXPECT_EQ(qzsg__sgpMaterialListSetSize(c, 10), c);
  EXPECT_EQ(c->space, 40);
  EXPECT_EQ(qzsg__sgpMaterialListSetSize(c, 45), c);
  EXPECT_EQ(c->space, 45);
  EXPECT_EQ(c->count, 21);
  // Zero makes the next allocation fail, and -1 lets allocations succeed again.
  arena().fail_after = 0;
  EXPECT_EQ(qzsg__sgpMaterialListSetSize(c, 90), nullptr);
  EXPECT_TRUE(error_is(take_error(), 0, 0x80000013));
  // The old array stays in use after a failed growth, so the space must still describe that one.
  EXPECT_EQ(c->space, 45);
  arena().fail_after = -1;

  qzsg__sgpMaterialListDeinitialize(c);
  // The copy gives back its three references, 7 to 4, and the first list's own three follow below,
  // 4 to 1.
  EXPECT_EQ(a->refCount, 4);
  EXPECT_EQ(c->materials, 0u);
  EXPECT_EQ(c->count, 0);
  qzsg_func_003c49a0(l);
  EXPECT_EQ(a->refCount, 1);
  EXPECT_EQ(b->refCount, 1);

  // A failed growth leaves the list and reports no memory.
  SgpMaterialList* full = list();
  arena().fail_after = 0;
  EXPECT_EQ(func_00495340(ga(full), ga(a)), -1);
  EXPECT_TRUE(error_is(take_error(), 0, 0x80000013));
  EXPECT_EQ(full->count, 0);
  // The reference may be taken only once the entry is stored, otherwise a failed append would leak
  // the material.
  EXPECT_EQ(a->refCount, 1);
  arena().fail_after = -1;
}

TEST_F(Materials, ListChunkRoundTripSharesRepeatedMaterials) {
  SgpMaterialList* l = list();
  SgpMaterial* a = material();
  SgpMaterial* b = material();
  a->colour[1] = 99;
  a->surface.diffuse = 0.5f;
  qzsg_SgpMaterialSetTexture(b, texture("wood"));
  for (SgpMaterial* m : {a, b, a, a}) qzsg__sgpMaterialListAppendMaterial(l, m);
  const std::vector<uint8_t> bytes = write_list(l);
  ASSERT_GE(bytes.size(), 44u);
  // Eleven words reach the end of the list's struct: three for the list header, three for the
  // struct header, the count and four indices.
  uint32_t w[11];
  std::memcpy(w, bytes.data(), sizeof w);
  EXPECT_EQ(w[0], 8u);
  EXPECT_EQ(w[1], qzsg__sgpMaterialListStreamGetSize(l));
  EXPECT_EQ(bytes.size(), 12 + w[1]);
  EXPECT_EQ(w[2], 0x1C020037u);
  EXPECT_EQ(w[3], 1u);
  EXPECT_EQ(w[4], 20u);
  // The struct holds the count and four indices, 4 + 4 * 4 = 20 bytes.
  EXPECT_EQ(w[6], 4u);
  // The fourth entry is stored as 2 and not 0, because a repeat names the latest earlier entry
  // that holds the same material.
  EXPECT_EQ(std::vector<int32_t>({int32_t(w[7]), int32_t(w[8]), int32_t(w[9]), int32_t(w[10])}),
            (std::vector<int32_t>{-1, -1, 0, 2}));
  int material_chunks = 0;
  // Starts at byte 44, behind the struct, and steps from chunk to chunk by the 12-byte header plus
  // the stated length. A wrong length would send the walk to something that is not a material
  // chunk.
  for (size_t at = 44; at + 12 <= bytes.size();) {
    uint32_t h[2];
    std::memcpy(h, bytes.data() + at, 8);
    EXPECT_EQ(h[0], 7u);
    EXPECT_EQ(h[1], at == 44 ? qzsg_func_003c47c0(a) : qzsg_func_003c47c0(b));
    ++material_chunks;
    at += 12 + h[1];
  }
  // Four entries but only two distinct materials, and each of those is written once.
  EXPECT_EQ(material_chunks, 2);

  SgpMaterialList* back = list();
  ASSERT_EQ(read_list(bytes, back), back);
  ASSERT_EQ(back->count, 4);
  SgpMaterial* a2 = qzsg__sgpMaterialListGetMaterial(back, 0);
  SgpMaterial* b2 = qzsg__sgpMaterialListGetMaterial(back, 1);
  EXPECT_NE(a2, a);
  EXPECT_EQ(qzsg__sgpMaterialListGetMaterial(back, 2), a2);
  EXPECT_EQ(qzsg__sgpMaterialListGetMaterial(back, 3), a2);
  // Exactly one reference for each of its three entries: the one held while reading has been given
  // up.
  EXPECT_EQ(a2->refCount, 3);
  EXPECT_EQ(b2->refCount, 1);
  EXPECT_EQ(a2->colour[1], 99);
  EXPECT_EQ(a2->surface.diffuse, 0.5f);
  EXPECT_EQ(a2->texture, 0u);
  // The texture chunk found the filed texture again: the material holds one more reference.
  EXPECT_EQ(b2->texture, b->texture);
  // The three are the test's, the first material's and the read material's. The texture reader's
  // temporary reference must be gone.
  EXPECT_EQ(qz_guest_ptr<SgTexture>(b->texture)->refCount, 3);
  EXPECT_EQ(std::string(qz_guest_ptr<SgTexture>(b2->texture)->name), "wood");

  // An empty list reads back empty.
  SgpMaterialList* empty = list();
  SgpMaterialList* none = list();
  ASSERT_EQ(read_list(write_list(empty), none), none);
  EXPECT_EQ(none->count, 0);
}

TEST_F(Materials, MaterialChunksFromTheBuilderReadAsStored) {
  MaterialSpec textured;
  textured.texture = "stone";
  MaterialSpec lost;
  lost.texture = "missing";
  SgpMaterialList* l = list();
  // The third index, 1, shares the entry just read, so two material chunks serve three entries.
  ASSERT_EQ(read_list(list_chunk({-1, -1, 1}, {MaterialSpec{}, textured}), l), l);
  SgpMaterial* plain = qzsg__sgpMaterialListGetMaterial(l, 0);
  EXPECT_EQ(plain->colour[3], 40);
  EXPECT_EQ(plain->surface.specular, 0.5f);
  EXPECT_EQ(std::string(qz_guest_ptr<SgTexture>(qzsg__sgpMaterialListGetMaterial(l, 1)->texture)->name), "stone");
  // A textured material whose texture cannot be found is read without one.
  SgpMaterialList* l2 = list();
  ASSERT_EQ(read_list(list_chunk({-1}, {lost}), l2), l2);
  EXPECT_EQ(qzsg__sgpMaterialListGetMaterial(l2, 0)->texture, 0u);
}

TEST_F(Materials, BrokenListChunksAreRefusedAndLeaveNothingBehind) {
  MaterialSpec wide;
  wide.structLength = 32;
  MaterialSpec old;
  old.knobs = ChunkBuilder::stamped(ChunkBuilder::stamp(0x34000, 1));
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int64_t fail_after = -1;
  };
  std::vector<uint8_t> truncated = list_chunk({-1, -1}, {MaterialSpec{}, MaterialSpec{}});
  // Taking off 30 bytes removes the last extension header, 12 bytes, and 18 of the struct's 28, so
  // the second material breaks off after the first has been read in full.
  truncated.resize(truncated.size() - 30);
  ChunkBuilder textured_without_texture;
  textured_without_texture.begin(8).begin(1).u32(1).u32(0xFFFFFFFF).end();
  // Twelve zero bytes, the textured flag 1 and twelve more make a valid 28-byte struct, but the
  // extension follows where the texture chunk should be.
  textured_without_texture.begin(7).begin(1).bytes(std::vector<uint8_t>(12, 0)).u32(1);
  textured_without_texture.bytes(std::vector<uint8_t>(12, 0)).end().begin(3).end().end();
  // Each row breaks one rule and leaves the rest well formed. The count 0x40000001 matters for its
  // size: times four it wraps in 32 bits to 4, which would match the one index present if the
  // reader multiplied without checking.
  std::vector<Case> cases = {
      {"struct longer than the record", list_chunk({-1}, {wide})},
      {"first entry names itself", list_chunk({0}, {})},
      {"index past the entries read", list_chunk({-1, 1}, {MaterialSpec{}})},
      {"index far past the count", list_chunk({-1, 1000}, {MaterialSpec{}})},
      {"negative count", list_chunk({-1}, {MaterialSpec{}}, -3)},
      {"count past the struct", list_chunk({-1}, {MaterialSpec{}}, 0x40000001)},
      {"count of many indices in a short struct", list_chunk({-1}, {MaterialSpec{}}, 5)},
      {"material chunk missing", list_chunk({-1, -1}, {MaterialSpec{}})},
      {"material chunk of an old version", list_chunk({-1}, {old})},
      {"truncated material", truncated},
      {"textured without a texture chunk", textured_without_texture.build()},
      {"index buffer cannot be allocated", list_chunk({-1}, {MaterialSpec{}}), 1},
  };
  // Live objects keep the free lists' blocks, which empty blocks would otherwise give back.
  SgpMaterial* keep = material();
  qzsg_SgpMaterialSetTexture(keep, texture("keep"));
  for (const Case& c : cases) {
    SgpMaterialList* l = list();
    SgStream* s = read_stream(c.bytes);
    uint32_t length = 0, version = 0;
    ASSERT_EQ(qzsg_SgStreamFindChunk(s, kSgChunkMaterialList, &length, &version), 1) << c.what;
    // Taken after the list, the stream and the chunk look-up have made their allocations, so any
    // difference afterwards comes from the list reader alone.
    const uint32_t live = arena().live;
    arena().fail_after = c.fail_after;
    EXPECT_EQ(qzsg__sgpMaterialListStreamRead(s, l), nullptr) << c.what;
    // Switched back at once, so that the limit cannot disturb the checks and the next case.
    arena().fail_after = -1;
    EXPECT_EQ(l->count, 0) << c.what;
    EXPECT_EQ(l->materials, 0u) << c.what;
    EXPECT_EQ(arena().live, live) << c.what;  // no material, array or buffer left
    qzsg_SgStreamClose(s, nullptr);
    take_error();
  }
  // A short index array is a read error.
  std::vector<uint8_t> short_indices = list_chunk({-1, -1, -1}, {});
  // Keeps both headers, the count of 3 and a single index, so the stream ends in the middle of the
  // index array.
  short_indices.resize(12 + 12 + 4 + 4);
  SgpMaterialList* l = list();
  EXPECT_EQ(read_list(short_indices, l), nullptr);
  EXPECT_EQ(l->count, 0);
  EXPECT_NE(take_error().code, static_cast<int32_t>(0x80000000u));
}

TEST_F(Materials, ChunkInfoReadsShortStructsWithUnitSurfaces) {
  // The surface begins at byte 16. Lengths 12 and 16 hold none of it, 20 holds only the ambient
  // value, 28 is the full record and 29 is one byte too long.
  for (uint32_t length : {12u, 16u, 20u, 28u, 29u}) {
    ChunkBuilder b;
    std::vector<uint8_t> body(length, 0);
    body[4] = 0x55;
    if (length >= 20) {
      const float half = 0.5f;
      std::memcpy(body.data() + 16, &half, 4);
    }
    // The word behind the chunk is a marker: reading it back below shows that the stream stopped
    // exactly at the struct's end.
    b.chunk(1, body).u32(0xABCDEF);
    SgStream* s = read_stream(b.build());
    SgpMaterialChunkInfo info{};
    int32_t consumed = 0;
    SgpMaterialChunkInfo* r = qzsg__sgpMaterialChunkInfoRead(s, &info, &consumed);
    if (length > 28) {
      EXPECT_EQ(r, nullptr);
      EXPECT_EQ(static_cast<uint32_t>(take_error().code), 0x8000001Au);
      continue;
    }
    ASSERT_EQ(r, &info) << length;
    EXPECT_EQ(consumed, static_cast<int32_t>(length + 12));
    EXPECT_EQ(info.colour[0], 0x55);
    EXPECT_EQ(info.surface.ambient, length <= 16 ? 1.0f : 0.5f) << length;
    // The ones are filled in only when the struct has no surface at all. At length 20 ambient
    // comes from the struct, and diffuse stays 0 instead of becoming 1.
    EXPECT_EQ(info.surface.diffuse, length <= 16 ? 1.0f : 0.0f) << length;
    uint32_t next = 0;
    EXPECT_EQ(qzsg_SgStreamRead(s, &next, 4), 4u);
    EXPECT_EQ(next, 0xABCDEFu);
  }
}

TEST_F(Materials, RightsToRenderWrittenForNamedPipelinesAndInvokedOnRead) {
  SgPluginRegistry* reg = qzsg_SgpMaterialGetRegistry();
  // The plug-in asks for no bytes in the material, since its data is worked out from the pipeline
  // when it is written.
  ASSERT_GE(qzsg__sgPluginRegistryAddPlugin(reg, 0, 31, 0, 0, 0), 0);
  ASSERT_GE(qzsg__sgPluginRegistryAddPluginStream(reg, 31, fn(&qzsg__sgpReadMaterialRights, "ppipii"),
                                                  fn(&qzsg__sgpWriteMaterialRights, "ppipii"),
                                                  fn(&qzsg__sgpSizeMaterialRights, "ipii")),
            0);
  ASSERT_GE(qzsg__sgPluginRegistryAddPlugin(reg, 0, 0x77, 0, 0, 0), 0);
  ASSERT_GE(qzsg_func_003c4370(0x77, fn(&fake_rights, "ipiii")), 0);

  const GuestAddress pipeline = block(52);
  std::memset(qz_g2h(pipeline), 0, 52);
  SgpMaterial* unnamed = material();
  unnamed->pipeline = pipeline;  // plug-in id 0: no rights data
  SgpMaterial* named = material();
  named->pipeline = pipeline;
  EXPECT_EQ(qzsg__sgpSizeMaterialRights(unnamed, 0, 0), 0);
  // 12 for the struct header, 28 for the struct and 12 for the empty extension make 52, so the
  // rights chunk is left out altogether and not written with length 0.
  EXPECT_EQ(qzsg_func_003c47c0(unnamed), 52u);
  SgpMaterialList* l = list();
  qzsg__sgpMaterialListAppendMaterial(l, unnamed);
  // Written before the pipeline gets its id, because both materials point at the same pipeline
  // block and the change below affects them both.
  const std::vector<uint8_t> plain = write_list(l);
  qzsg__sgpMaterialListDeinitialize(l);

  // The word at 44 is the plug-in id that selects the handler on reading, and the one at 48 is the
  // extra value passed to it.
  qz_guest_write32(pipeline + 44, 0x77);
  qz_guest_write32(pipeline + 48, 0xBEEF);
  EXPECT_EQ(qzsg__sgpSizeMaterialRights(named, 0, 0), 8);
  qzsg__sgpMaterialListAppendMaterial(l, named);
  const std::vector<uint8_t> with_rights = write_list(l);
  // The list again holds a single material, so the sizes compare directly: the 8 bytes of rights
  // data and their 12-byte chunk header add 20.
  EXPECT_EQ(with_rights.size(), plain.size() + 20);

  SgpMaterialList* back = list();
  ASSERT_EQ(read_list(plain, back), back);
  EXPECT_TRUE(rights_calls().empty());
  SgpMaterialList* back2 = list();
  ASSERT_EQ(read_list(with_rights, back2), back2);
  ASSERT_EQ(rights_calls().size(), 1u);
  // The handler is given the newly read material and not the one that was written.
  EXPECT_EQ(rights_calls()[0].object, ga(qzsg__sgpMaterialListGetMaterial(back2, 0)));
  EXPECT_EQ(rights_calls()[0].extra, 0xBEEFu);
}

}  // namespace
