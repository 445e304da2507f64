// Textures and texture dictionaries: the module's open state and close, creation, reference
// counts with the raster they hold, names at the 32-byte bound, callbacks and flags, filing and
// case-folded look-ups, the iterations, and a dictionary destroyed while others hold its textures.
#include <string>
#include <vector>

#include "chunk_builder.h"
#include "sg_fixture.h"
#include "sg_object_modules.h"

namespace {

using namespace sgtest;

// Rasters the device was told to destroy, in order. Tests compare the whole list, so a raster
// destroyed twice or not at all shows up.
std::vector<GuestAddress>& destroyed_rasters() {
  static std::vector<GuestAddress> v;
  return v;
}
int32_t device_destroy(void*, void* raster, int32_t) {
  destroyed_rasters().push_back(qz_h2g(raster));
  return 1;
}
// Makes the device turn down a raster; SetUp clears it for the next test.
bool refuse_set_raster = false;
int32_t device_set_raster(void* texture, void* raster, int32_t) {
  if (refuse_set_raster) return 0;
  static_cast<SgTexture*>(texture)->raster = qz_h2g(raster);
  return 1;
}

// The device's native texture read: a 4-byte name, then a texture of that name.
int32_t device_native_read(void* stream, void* texture, int32_t) {
  char name[4];
  if (qzsg_SgStreamRead(stream, name, 4) != 4) return 0;
  SgTexture* t = qzsg_SgTextureCreate(nullptr);
  qzsg_func_003ef470(t, name);
  *static_cast<GuestAddress*>(texture) = qz_h2g(t);
  return 1;
}

// A device that keeps its textures: a name it holds already gives that texture with a reference more.
SgTexture* held_texture = nullptr;
int32_t device_native_read_held(void* stream, void* texture, int32_t) {
  char name[4];
  // The order of the conditions matters: the name must have been read in full before it is
  // compared.
  if (held_texture && qzsg_SgStreamRead(stream, name, 4) == 4 && !std::strcmp(name, held_texture->name)) {
    // Counts the reference that the reader is about to own, beside the device's own.
    ++held_texture->refCount;
    *static_cast<GuestAddress*>(texture) = qz_h2g(held_texture);
    return 1;
  }
  return 0;
}

SgTexDictionary* D(void* p) { return static_cast<SgTexDictionary*>(p); }
SgTexture* T(void* p) { return static_cast<SgTexture*>(p); }
GuestAddress ga(const void* p) { return p ? qz_h2g(p) : 0; }

// Opens the object modules with two device slots replaced: one records destroyed rasters and the
// other can refuse a raster.
class Textures : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    destroyed_rasters().clear();
    refuse_set_raster = false;
    ASSERT_TRUE(open_object_modules(true, false));
    qz_guest_write32(kSgStandardFunctions + 4 * 5, fn(&device_destroy, "ippi"));
    qz_guest_write32(kSgStandardFunctions + 4 * 8, fn(&device_set_raster, "ippi"));
  }
  void TearDown() override {
    // After a test that closed the texture module itself, the helper is told so and the raster
    // module is closed here instead.
    close_object_modules(open_, false);
    if (!open_) qzsg__sgRasterClose(globals(), kRasterOffset, 100);
    Engine::TearDown();
  }
  // Makes a texture without a raster and, given a dictionary, files it there. Its one reference
  // then belongs to the dictionary, which drops it when destroyed.
  static SgTexture* named(const char* name, SgTexDictionary* d = nullptr) {
    SgTexture* t = qzsg_SgTextureCreate(nullptr);
    EXPECT_NE(t, nullptr);
    qzsg_func_003ef470(t, name);
    if (d) qzsg_SgTexDictionaryAddTexture(d, t);
    return t;
  }
  static SgRaster* raster() { return static_cast<SgRaster*>(qzsg_SgRasterCreate(4, 4, 32, 0x504)); }
  // Lists names in walk order, which is newest first because filing puts a texture at the front.
  static std::vector<std::string> names_in(SgTexDictionary* d) {
    std::vector<std::string> v;
    qzsg_SgTexDictionaryForAllTextures(
        d, [](SgTexture* t, void* data) { static_cast<std::vector<std::string>*>(data)->push_back(t->name); return t; },
        &v);
    return v;
  }
  // Cleared by the test that closes the texture module, so that TearDown does not close it again.
  bool open_ = true;
};

TEST_F(Textures, OpenLeavesFlagsOffTheDefaultDictionaryCurrentAndTheDefaultCallbacks) {
  SgTextureGlobals* m = sg_texture_globals();
  EXPECT_EQ(qzsg_SgTextureGetMipmapping(), 0);
  EXPECT_EQ(qzsg_SgTextureGetAutoMipmapping(), 0);
  ASSERT_NE(qzsg_SgTexDictionaryGetCurrent(), nullptr);
  EXPECT_EQ(ga(qzsg_SgTexDictionaryGetCurrent()), qz_guest_read32(kSgTextureDefaultDictionary));
  EXPECT_EQ(qzsg_SgTexDictionaryGetCurrent()->type, 6);
  EXPECT_EQ(qzsg_SgTextureGetReadCallBack(), &qzsg_TextureDefaultRead);
  EXPECT_EQ(qzsg_SgTextureGetFindCallBack(), &qzsg_TextureDefaultFind);
  EXPECT_EQ(qzsg_SgTextureGetMipmapGenerationCallBack(), &qzsg_TextureRasterDefaultBuildMipmaps);
  EXPECT_EQ(qzsg_SgTextureGetMipmapNameCallBack(), &qzsg_TextureDefaultMipmapName);
  EXPECT_EQ(m->scratch, 0u);
  EXPECT_EQ(qz_guest_read32(kSgTextureOpenCount), 1u);

  // One call turns on both mipmapping and automatic mipmapping.
  EXPECT_EQ(qzsg__sgTextureSetAutoMipMapState(1), 1);
  EXPECT_EQ(qzsg_SgTextureGetMipmapping(), 1);
  EXPECT_EQ(qzsg_SgTextureGetAutoMipmapping(), 1);
  EXPECT_EQ(qzsg__sgTextureGetAutoMipMapState(), 1);
  // Turning automatic mipmapping off leaves plain mipmapping on, and the joint state then reads 0:
  // it takes both to read 1.
  qzsg_SgTextureSetAutoMipmapping(0);
  EXPECT_EQ(qzsg_SgTextureGetMipmapping(), 1);
  EXPECT_EQ(qzsg__sgTextureGetAutoMipMapState(), 0);

  // Replaced callbacks come back as the functions given; without a name callback the name
  // generator answers 0.
  EXPECT_EQ(qzsg_SgTextureSetFindCallBack([](const char*) -> SgTexture* { return nullptr; }), 1);
  EXPECT_NE(qzsg_SgTextureGetFindCallBack(), &qzsg_TextureDefaultFind);
  // Zero stands for no callback; the field is written directly to reach that state.
  m->mipmapNameCallBack = 0;
  char name[8] = "a", mask[8] = "";
  EXPECT_EQ(qzsg_func_003ef6f0(name, mask, 1, 4), 0);
  qzsg_SgTextureSetMipmapNameCallBack([](char* n, char*, uint32_t level, int32_t flags) -> int32_t {
    // Overwrites the second character. The rest of the eight-byte buffer is zero, so the name
    // stays terminated: "a" with level 3 becomes "a3".
    n[1] = static_cast<char>('0' + level);
    return flags;
  });
  // The 7 is the flags argument handed back by the callback, which shows that its answer is passed
  // on unchanged.
  EXPECT_EQ(qzsg_func_003ef6f0(name, mask, 3, 7), 7);
  EXPECT_STREQ(name, "a3");
  // Answers null without an image, so the two calls below cover both results: a null raster
  // becomes 0 and a returned one becomes 1.
  qzsg_SgTextureSetMipmapGenerationCallBack([](SgRaster* r, SgImage* im) { return im ? r : nullptr; });
  EXPECT_EQ(qzsg_SgTextureRasterGenerateMipmaps(raster(), nullptr), 0);
  // The address serves as a non-null image and nothing more; the callback tests it but does not
  // read through it.
  EXPECT_EQ(qzsg_SgTextureRasterGenerateMipmaps(raster(), reinterpret_cast<SgImage*>(globals())), 1);
}

TEST_F(Textures, CreateGivesOneReferenceTheDefaultModesAndEmptyNames) {
  SgRaster* r = raster();
  SgTexture* t = qzsg_SgTextureCreate(r);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->raster, ga(r));
  EXPECT_EQ(t->refCount, 1);
  EXPECT_EQ(t->filterAddressing, 0x1101u);
  // Creation does not file the texture anywhere, even though a current dictionary exists.
  EXPECT_EQ(t->dictionary, 0u);
  EXPECT_STREQ(t->name, "");
  EXPECT_STREQ(t->mask, "");
  // A texture may exist without a raster and be given one later.
  SgTexture* bare = qzsg_SgTextureCreate(nullptr);
  EXPECT_EQ(bare->raster, 0u);
}

TEST_F(Textures, NamesKeepThirtyOneCharactersAndReportLongerOnes) {
  SgTexture* t = qzsg_SgTextureCreate(nullptr);
  // Discards whatever error is pending, so the checks below see just those of the naming calls.
  take_error();
  // The 32nd character is a "c", so a name that kept it, and lost its terminator, could not equal
  // 31 times "b".
  const std::string n31(31, 'a'), n32 = std::string(31, 'b').append("c"), n40(40, 'm');
  qzsg_func_003ef470(t, n31.c_str());
  EXPECT_EQ(std::string(t->name), n31);
  // 31 characters and the zero fill the 32 bytes exactly, so this must not count as too long.
  EXPECT_NE(static_cast<uint32_t>(take_error().code), 0x8000001Eu);
  qzsg_func_003ef470(t, n32.c_str());
  EXPECT_EQ(std::string(t->name), std::string(31, 'b'));
  // The name is cut to fit and the error is reported as well; the call does not leave the old name
  // in place.
  EXPECT_TRUE(error_is(take_error(), 0, 0x8000001E));
  qzsg_func_003ef510(t, n40.c_str());
  EXPECT_EQ(std::string(t->mask), std::string(31, 'm'));
  EXPECT_TRUE(error_is(take_error(), 0, 0x8000001E));
  // A short mask after a full one must not show what is left of the longer text.
  qzsg_func_003ef510(t, "mask");
  EXPECT_STREQ(t->mask, "mask");
}

TEST_F(Textures, ReferencesGuardTheTextureItsRasterAndItsDictionaryLink) {
  SgTexDictionary* d = qzsg_SgTexDictionaryGetCurrent();
  SgRaster* r = raster();
  SgTexture* t = qzsg_SgTextureCreate(r);
  qzsg_func_003ef470(t, "held");
  qzsg_SgTexDictionaryAddTexture(d, t);
  // Set by hand to act as a second holder, such as a material.
  t->refCount = 2;
  EXPECT_EQ(qzsg_SgTextureDestroy(t), 1);
  EXPECT_EQ(t->refCount, 1);
  EXPECT_EQ(t->raster, ga(r));
  // While a reference remains the texture stays filed and can still be found.
  EXPECT_EQ(qzsg_func_003ef650(d, "held"), t);
  EXPECT_TRUE(destroyed_rasters().empty());
  // The last reference destroys the raster and unfiles the texture.
  EXPECT_EQ(qzsg_SgTextureDestroy(t), 1);
  EXPECT_EQ(destroyed_rasters(), std::vector<GuestAddress>{ga(r)});
  EXPECT_EQ(qzsg_func_003ef650(d, "held"), nullptr);
  // The list of textures starts 8 bytes into the dictionary; the same check is used further down
  // to see that a dictionary is empty.
  EXPECT_TRUE(sg_link_empty(ga(d) + 8));

  // A render target's raster survives when the texture lets go of it first.
  SgRaster* target = raster();
  SgTexture* rt = qzsg_SgTextureCreate(nullptr);
  EXPECT_EQ(qzsg_SgTextureSetRaster(rt, target), rt);
  EXPECT_EQ(rt->raster, ga(target));
  // Setting a null raster cuts the link, so the destroy that follows has no raster to take along.
  EXPECT_EQ(qzsg_SgTextureSetRaster(rt, nullptr), rt);
  EXPECT_EQ(rt->raster, 0u);
  qzsg_SgTextureDestroy(rt);
  // The one entry is the raster from the first half of the test; the target was not added.
  EXPECT_EQ(destroyed_rasters().size(), 1u);
  refuse_set_raster = true;
  // When the device refuses, the caller gets null and not the texture.
  EXPECT_EQ(qzsg_SgTextureSetRaster(qzsg_SgTextureCreate(nullptr), target), nullptr);
}

// Letter case in ASCII is a difference of 0x20, but so is the difference between "[" and "{", "@"
// and "`", and the bytes 0xC4 and 0xE4. Those pairs must stay unequal, which rules out simply
// masking that bit.
TEST_F(Textures, NameComparisonFoldsOnlyTheLatinLetters) {
  struct {
    const char *a, *b;
    int32_t equal;
  } cases[] = {{"WALL", "wall", 1}, {"WALL", "wall_1", 0}, {"WALL", "wal", 0}, {"", "", 1},   {"a", "", 0},
               {"Mix_9", "mIX_9", 1},  {"[", "{", 0},        {"\xe4", "\xc4", 0}, {"@", "`", 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(qzsg_StringCompare(c.a, c.b), c.equal) << c.a << " / " << c.b;
    // Compared the other way round too, so that a name that is the beginning of the other is
    // refused on either side.
    EXPECT_EQ(qzsg_StringCompare(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
}

TEST_F(Textures, LookupsTakeTheLastFiledAndTheNewestDictionary) {
  SgTexDictionary* a = D(qzsg_SgTexDictionaryCreate());
  SgTexture* wall = named("wall", a);
  // Filed after "wall" and so met before it: a look-up that compared just the beginning of a name
  // would stop at one of these two.
  named("wall_1", a);
  named("wal", a);
  EXPECT_EQ(qzsg_func_003ef650(a, "WALL"), wall);
  EXPECT_EQ(wall->refCount, 1);  // look-ups add no reference
  SgTexture* second = named("Wall", a);
  // Both names fold to the same text, and the one filed last is met first.
  EXPECT_EQ(qzsg_func_003ef650(a, "WALL"), second);
  EXPECT_EQ(qzsg_func_003ef650(a, "door"), nullptr);

  // Filing into another dictionary takes the texture out of the first.
  SgTexDictionary* b = D(qzsg_SgTexDictionaryCreate());
  EXPECT_EQ(qzsg_SgTexDictionaryAddTexture(b, second), second);
  EXPECT_EQ(second->dictionary, ga(b));
  // With "Wall" gone from this dictionary the older texture is visible again.
  EXPECT_EQ(qzsg_func_003ef650(a, "WALL"), wall);
  EXPECT_EQ(names_in(a), (std::vector<std::string>{"wal", "wall_1", "wall"}));
  // Re-filing in its own dictionary moves a texture to the front.
  qzsg_SgTexDictionaryAddTexture(a, wall);
  EXPECT_EQ(names_in(a), (std::vector<std::string>{"wall", "wal", "wall_1"}));

  // The default find looks only in the current dictionary while there is one...
  qzsg_SgTexDictionarySetCurrent(a);
  EXPECT_EQ(qzsg_TextureDefaultFind("WALL"), wall);
  // The default dictionary is empty here, and the find does not go on to the other two.
  qzsg_SgTexDictionarySetCurrent(qz_guest_ptr<SgTexDictionary>(qz_guest_read32(kSgTextureDefaultDictionary)));
  EXPECT_EQ(qzsg_TextureDefaultFind("WALL"), nullptr);
  // ...and in every dictionary, newest first, without one.
  qzsg_SgTexDictionarySetCurrent(nullptr);
  EXPECT_EQ(qzsg_SgTexDictionaryGetCurrent(), nullptr);
  // Both a and b hold a match; b was created later, so its texture wins.
  EXPECT_EQ(qzsg_TextureDefaultFind("WALL"), second);
  EXPECT_EQ(qzsg_TextureDefaultFind("wal"), qzsg_func_003ef650(a, "wal"));

  // Removing unfiles; removing again does nothing.
  EXPECT_EQ(qzsg_SgTexDictionaryRemoveTexture(second), second);
  EXPECT_EQ(second->dictionary, 0u);
  EXPECT_TRUE(sg_link_empty(ga(b) + 8));
  // A texture that is in no dictionary is accepted and handed back.
  EXPECT_EQ(qzsg_SgTexDictionaryRemoveTexture(second), second);
  // Now b is empty, and the search goes on to the older dictionary a.
  EXPECT_EQ(qzsg_TextureDefaultFind("WALL"), wall);
}

// The callback may unfile the very texture it is given, so the walk has to know the next entry
// before it makes the call.
TEST_F(Textures, IterationsSurviveMovesAndStopAtTheFirstNull) {
  SgTexDictionary* fresh = D(qzsg_SgTexDictionaryCreate());
  SgTexDictionary* current = qzsg_SgTexDictionaryGetCurrent();
  SgTexture* a = named("a", fresh);
  SgTexture* b = named("b", fresh);
  SgTexture* c = named("c", fresh);
  // The loaders' pattern: move what the current dictionary lacks, then destroy the fresh one.
  named("b", current);
  qzsg_SgTexDictionaryForAllTextures(
      fresh,
      [](SgTexture* t, void* data) {
        auto* cur = static_cast<SgTexDictionary*>(data);
        // The walk meets c, b, a. It moves c, leaves b because the current dictionary has a "b",
        // and moves a. Each goes to the front, which gives a, c, b.
        if (!qzsg_func_003ef650(cur, t->name)) qzsg_SgTexDictionaryAddTexture(cur, t);
        return t;
      },
      current);
  EXPECT_EQ(names_in(fresh), std::vector<std::string>{"b"});
  // Takes the leftover "b" with it, while a and c keep their single reference because a move
  // neither adds nor drops one.
  EXPECT_EQ(qzsg_SgTexDictionaryDestroy(fresh), 1);
  EXPECT_EQ(a->refCount, 1);
  EXPECT_EQ(c->refCount, 1);
  EXPECT_EQ(a->dictionary, ga(current));
  EXPECT_EQ(names_in(current), (std::vector<std::string>{"a", "c", "b"}));
  (void)b;

  // A callback answering null ends the walk; the dictionary walk still answers 1.
  int visited = 0;
  qzsg_SgTexDictionaryForAllTextures(
      current, [](SgTexture*, void* n) -> SgTexture* { return ++*static_cast<int*>(n) == 2 ? nullptr : reinterpret_cast<SgTexture*>(n); },
      &visited);
  EXPECT_EQ(visited, 2);
  // With the default one there are now three dictionaries, so a count of 2 shows that the walk was
  // cut short.
  D(qzsg_SgTexDictionaryCreate());
  D(qzsg_SgTexDictionaryCreate());
  int dictionaries = 0;
  EXPECT_EQ(qzsg_SgTexDictionaryForAllTexDictionaries(
                [](SgTexDictionary* d, void* n) { return ++*static_cast<int*>(n) == 2 ? nullptr : d; }, &dictionaries),
            1);
  EXPECT_EQ(dictionaries, 2);
}

TEST_F(Textures, ADictionaryReadFromAStreamIsEmptiedIntoTheCurrentOneAndDestroyed) {
  open_streams();
  // Slot 26 is the device's native texture read, which the dictionary read calls for each texture
  // chunk.
  qz_guest_write32(kSgStandardFunctions + 4 * 26, fn(&device_native_read, "ippi"));
  ChunkBuilder b;
  // The structure chunk starts with the number of textures, low byte first: two here.
  b.chunk(1, std::vector<uint8_t>{2, 0, 0, 0});
  // Each texture is a chunk of type 21 with four name bytes, the last of them zero, and an empty
  // extension chunk of type 3.
  for (const char* name : {"aaa", "bbb"}) b.begin(21).bytes(std::vector<uint8_t>(name, name + 4)).begin(3).end().end();
  // The extension of the dictionary itself, without which the read fails, as the next test shows.
  b.begin(3).end();
  SgStream* s = read_stream(b.build());
  auto* read = D(qzsg_SgTexDictionaryStreamRead(s));
  ASSERT_NE(read, nullptr);
  // Textures are filed as they are read, so the last one in the stream comes first.
  EXPECT_EQ(names_in(read), (std::vector<std::string>{"bbb", "aaa"}));
  SgTexDictionary* current = qzsg_SgTexDictionaryGetCurrent();
  EXPECT_EQ(qzsg_SgTexDictionaryForAllTextures(
                read, [](SgTexture* t, void* d) { return T(qzsg_SgTexDictionaryAddTexture(d, t)); }, current),
            read);
  EXPECT_TRUE(sg_link_empty(ga(read) + 8));
  EXPECT_EQ(qzsg_SgTexDictionaryDestroy(read), 1);
  SgTexture* a = qzsg_func_003ef650(current, "AAA");
  ASSERT_NE(a, nullptr);
  // The reference made by the read has moved along with the texture and was not doubled.
  EXPECT_EQ(a->refCount, 1);
  EXPECT_EQ(a->dictionary, ga(current));
  EXPECT_EQ(qzsg_func_003ef650(current, "bbb")->refCount, 1);
  qzsg_SgStreamClose(s, nullptr);
}

TEST_F(Textures, AFailedDictionaryReadDropsOneReferenceOfATextureHeldElsewhere) {
  open_streams();
  qz_guest_write32(kSgStandardFunctions + 4 * 26, fn(&device_native_read_held, "ippi"));
  SgRaster* r = raster();
  // Holds one reference, the device's own, and is in no dictionary.
  held_texture = qzsg_SgTextureCreate(r);
  qzsg_func_003ef470(held_texture, "own");
  // A dictionary of one texture that the device holds, then no dictionary extension.
  ChunkBuilder b;
  b.chunk(1, std::vector<uint8_t>{1, 0, 0, 0});
  // The texture chunk is complete, so the failure comes after the texture was read and its count
  // raised to 2.
  b.begin(21).bytes(std::vector<uint8_t>{'o', 'w', 'n', 0}).begin(3).end().end();
  SgStream* s = read_stream(b.build());
  EXPECT_EQ(qzsg_SgTexDictionaryStreamRead(s), nullptr);
  qzsg_SgStreamClose(s, nullptr);
  // The reference the read took is given back once: the device's own stays, with its raster.
  EXPECT_EQ(held_texture->refCount, 1);
  // The half-read dictionary is gone, so a link left here would point at freed memory.
  EXPECT_EQ(held_texture->dictionary, 0u);
  EXPECT_TRUE(destroyed_rasters().empty());
  // This is the last reference, so now the raster goes as well.
  qzsg_SgTextureDestroy(held_texture);
  EXPECT_EQ(destroyed_rasters(), std::vector<GuestAddress>{ga(r)});
  held_texture = nullptr;
}

TEST_F(Textures, DestroyingADictionaryDropsItsReferencesAndDetachesTheSurvivors) {
  SgTexDictionary* d = D(qzsg_SgTexDictionaryCreate());
  // Made current so that the test also covers what becomes of that pointer.
  qzsg_SgTexDictionarySetCurrent(d);
  SgRaster* r = raster();
  SgTexture* only = qzsg_SgTextureCreate(r);
  qzsg_func_003ef470(only, "only");
  qzsg_SgTexDictionaryAddTexture(d, only);
  SgTexture* shared = named("shared", d);
  shared->refCount = 2;  // a material holds it too
  EXPECT_EQ(qzsg_SgTexDictionaryDestroy(d), 1);
  // Destroying the current dictionary leaves no current one; the default does not step in.
  EXPECT_EQ(qzsg_SgTexDictionaryGetCurrent(), nullptr);
  EXPECT_EQ(destroyed_rasters(), std::vector<GuestAddress>{ga(r)});
  // The dictionary gave up its one reference, so 2 became 1 and the texture lives on, unfiled.
  EXPECT_EQ(shared->refCount, 1);
  EXPECT_EQ(shared->dictionary, 0u);
  // Filing the survivor elsewhere and destroying it touches no freed dictionary.
  SgTexDictionary* other = D(qzsg_SgTexDictionaryCreate());
  qzsg_SgTexDictionaryAddTexture(other, shared);
  EXPECT_EQ(names_in(other), std::vector<std::string>{"shared"});
  qzsg_SgTextureDestroy(shared);
  EXPECT_TRUE(sg_link_empty(ga(other) + 8));
  // Freeing a block twice, or unlinking through the destroyed dictionary in a way that upsets the
  // arena, should show up in this count.
  EXPECT_EQ(arena().bad_frees, 0u);
}

TEST_F(Textures, CloseDestroysTheDefaultDictionaryWithItsTextures) {
  SgRaster* r = raster();
  SgTexture* t = qzsg_SgTextureCreate(r);
  qzsg_SgTexDictionaryAddTexture(qzsg_SgTexDictionaryGetCurrent(), t);
  // Gives the close a working buffer to release; a plain open leaves this field at zero.
  sg_texture_globals()->scratch = block(16);
  qzsg__sgTextureClose(globals(), kTextureOffset, 52);
  // Tells TearDown that the texture module is already closed.
  open_ = false;
  EXPECT_EQ(destroyed_rasters(), std::vector<GuestAddress>{ga(r)});
  EXPECT_EQ(qz_guest_read32(kSgTextureDefaultDictionary), 0u);
  EXPECT_EQ(sg_texture_globals()->textureFreeList, 0u);
  EXPECT_EQ(sg_texture_globals()->dictionaryFreeList, 0u);
  EXPECT_EQ(sg_texture_globals()->scratch, 0u);
  EXPECT_EQ(qz_guest_read32(kSgTextureOpenCount), 0u);

  // An open whose dictionary list cannot be made keeps nothing.
  arena().fail_after = 1;
  EXPECT_EQ(qzsg__sgTextureOpen(globals(), kTextureOffset, 52), nullptr);
  EXPECT_EQ(sg_texture_globals()->textureFreeList, 0u);
  EXPECT_EQ(sg_texture_globals()->dictionaryFreeList, 0u);
  // Ends the forced failure before TearDown runs.
  arena().fail_after = -1;
}

}  // namespace
