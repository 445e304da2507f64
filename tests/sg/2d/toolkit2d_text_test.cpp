// Text drawing (the immediate drawer through a spy immediate 3D interface, the outline drawer)
// and string objects (stream read, set-up, draw and destroy).
#include <string>

#include "chunk_builder.h"
#include "toolkit2d_text_fixture.h"

namespace t2dtest {
namespace {

// The layout the drawer writes for each vertex: 12 bytes of position, 4 of colour, 12 that these
// tests do not check, and 8 of texture coordinates, 36 in all.
struct Vertex {
  float x, y, z;
  uint8_t rgba[4];
  uint32_t unwritten[3];
  float u, v;
};
// The spy keeps vertices as raw bytes, 36 for each, and vertex() steps through them by this type's
// size. With any other size, each vertex after the first would be read from the wrong place.
static_assert(sizeof(Vertex) == 36);

class Text : public TextToolkit {
 protected:
  void SetUp() override {
    TextToolkit::SetUp();
    // A fatal assertion in the base set-up only returns from that function, so without this check
    // the set-up would go on with a toolkit that is not ready.
    if (HasFatalFailure()) return;
    // The two filter values differ, so the recorded render states tell which texture was selected.
    t1_ = texture(0x02);
    t2_ = texture(0x05);
    brush_ = func_004a5470();
    ASSERT_NE(brush_, 0u);
    position_ = block(8);
  }
  static GuestAddress texture(uint8_t filter) {
    auto* t = static_cast<SgTexture*>(qzsg_SgTextureCreate(static_cast<SgRaster*>(qzsg_SgRasterCreate(64, 64, 0, 0))));
    t->filterAddressing = filter;
    return qz_h2g(t);
  }
  // A font of glyphs: 'A' (advance 0.5, texture 1), 'B' (0.25, texture 2), 0x3042 (0.5, texture
  // 1); `spacing` after each.
  GuestAddress make_font(float spacing = 0.0f, bool wide = false) {
    const GuestAddress f = func_004a90f0();
    Font2d* r = font(f);
    auto* list = qz_guest_ptr<SgSList>(r->glyphs);
    // The order matters, because the maps below refer to glyphs by their index in this list. After
    // advance and texture come the left, top, right and bottom texture coordinates.
    const Font2dGlyph glyphs[] = {{0.5f, t1_, 0.1f, 0.2f, 0.3f, 0.4f, 0, 0, {}},
                                  {0.25f, t2_, 0.5f, 0.6f, 0.7f, 0.8f, 0, 0, {}},
                                  {0.5f, t1_, 0.0f, 0.0f, 1.0f, 1.0f, 0, 0, {}}};
    for (const Font2dGlyph& g : glyphs) *static_cast<Font2dGlyph*>(qzsg__sgSListGetNewEntry(list, 0x30190)) = g;
    r->glyphCount = 3;
    r->directMap['A'] = 0;
    r->directMap['B'] = 1;
    // Codes outside the direct map are looked up relative to firstCode: 0x3042 is entry 0 of a
    // one-entry map, and that entry names glyph 2.
    r->firstCode = 0x3042;
    r->codeCount = 1;
    r->codeMap = block(2);
    qz_guest_ptr<int16_t>(r->codeMap)[0] = 2;
    r->spacing = spacing;
    r->outline = 0;
    if (wide) r->flags |= kFont2dTwoByte;
    return f;
  }
  void at(float x, float y) {
    qz_guest_ptr<float>(position_)[0] = x;
    qz_guest_ptr<float>(position_)[1] = y;
  }
  float x() const { return qz_guest_ptr<float>(position_)[0]; }
  Brush2d* brush() const { return qz_guest_ptr<Brush2d>(brush_); }
  // With the default height of 1, the position moves by exactly the sum of the advances and
  // spacings.
  GuestAddress draw(GuestAddress f, const std::string& s, float height = 1.0f) {
    return func_004a6eb0(f, bytes(s), position_, brush_, height);
  }
  static const Vertex* vertex(const Draws::Draw& d, int i) { return reinterpret_cast<const Vertex*>(d.vertices.data()) + i; }
  GuestAddress t1_ = 0, t2_ = 0, brush_ = 0, position_ = 0;
};

// ---- The immediate drawer ----

TEST_F(Text, SixtyFourGlyphsOfOneTextureAreOneDrawAndASixtyFifthFlushesFirst) {
  const GuestAddress f = make_font();
  // 64 glyphs make 64 x 4 = 256 vertices and 64 x 6 = 384 indices, the largest batch seen here.
  // The 65th glyph sends that batch off and leaves one quad for a second draw.
  for (const int n : {64, 65}) {
    SCOPED_TRACE(n);
    Draws::reset();
    EXPECT_EQ(draw(f, std::string(size_t(n), 'A')), f);
    ASSERT_EQ(Draws::draws().size(), n == 64 ? 1u : 2u);
    EXPECT_EQ(Draws::draws()[0].indexCount, 384);
    EXPECT_EQ(Draws::draws()[0].vertexCount, 256);
    EXPECT_EQ(Draws::draws()[0].type, 3);
    if (n == 65) {
      EXPECT_EQ(Draws::draws()[1].indexCount, 6);
      // Vertices are laid out from the start of the text, not from the position: the first round
      // has already moved the position on by 32, and the 65th glyph still lies at 64 x 0.5 = 32.
      EXPECT_EQ(vertex(Draws::draws()[1], 0)->x, 32.0f);  // the 65th glyph starts the new batch
    }
    // Every transform that is accepted must be closed by exactly one end call.
    EXPECT_EQ(Draws::ends(), int(Draws::draws().size()));
    // The states are set once: one texture throughout.
    EXPECT_EQ(Draws::states(), (std::vector<std::pair<int32_t, uint32_t>>{
                                   {9, 0x02}, {1, qz_guest_ptr<SgTexture>(t1_)->raster}}));
  }
}

TEST_F(Text, AlternatingTexturesSetTheStatesAtEveryChange) {
  const GuestAddress f = make_font();
  // A batch holds one texture only, so each change sends off the quad gathered so far: three
  // glyphs, three draws of six indices. Going back to the first texture sets its states again.
  draw(f, "ABA");
  ASSERT_EQ(Draws::draws().size(), 3u);
  for (const auto& d : Draws::draws()) EXPECT_EQ(d.indexCount, 6);
  const uint32_t r1 = qz_guest_ptr<SgTexture>(t1_)->raster, r2 = qz_guest_ptr<SgTexture>(t2_)->raster;
  // State 9 receives the texture's filter and addressing value and state 1 its raster, in that
  // order at each change.
  EXPECT_EQ(Draws::states(),
            (std::vector<std::pair<int32_t, uint32_t>>{{9, 2}, {1, r1}, {9, 5}, {1, r2}, {9, 2}, {1, r1}}));
}

TEST_F(Text, AGlyphIsFourVerticesBottomLeftTopLeftBottomRightTopRight) {
  const GuestAddress f = make_font();
  // Flat text has no depth of its own; every vertex takes this value as its z.
  t2d().flatDepth = 7.5f;
  brush()->rgba[0] = 10, brush()->rgba[1] = 20, brush()->rgba[2] = 30, brush()->rgba[3] = 40;
  draw(f, "A");
  ASSERT_EQ(Draws::draws().size(), 1u);
  // The quad is as wide as the advance, 0.5, and one unit high. The texture's v runs the other way
  // from y: the lower vertices take the larger value 0.4, the upper ones 0.2.
  const struct {
    float x, y, u, v;
  } want[4] = {{0, 0, 0.1f, 0.4f}, {0, 1, 0.1f, 0.2f}, {0.5f, 0, 0.3f, 0.4f}, {0.5f, 1, 0.3f, 0.2f}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const Vertex* v = vertex(Draws::draws()[0], i);
    EXPECT_EQ(v->x, want[i].x);
    EXPECT_EQ(v->y, want[i].y);
    EXPECT_EQ(v->z, 7.5f);
    EXPECT_EQ(v->u, want[i].u);
    EXPECT_EQ(v->v, want[i].v);
    EXPECT_EQ(v->rgba[0], 10);
    EXPECT_EQ(v->rgba[3], 40);
  }
}

TEST_F(Text, ShadedColoursRunAcrossTheTextWidthWithoutTheLastSpacing) {
  const GuestAddress f = make_font(0.25f);
  Brush2d* b = brush();
  // With this flag the vertex colours come from the brush's base and delta values instead of its
  // fixed rgba.
  b->flags = kBrush2dShaded;
  for (int c = 0; c < 4; ++c) {
    b->colourB[c] = 0.0f, b->colourDeltaB[c] = 255.0f;   // lower edge: s x 255
    b->colourA[c] = 255.0f, b->colourDeltaA[c] = -255.0f; // upper edge: 255 - s x 255
  }
  draw(f, "AA");  // W = 2 x (0.5 + 0.25) = 1.5; the last right edge is at 1.25
  ASSERT_EQ(Draws::draws().size(), 1u);
  // Each glyph has four vertices, so the second one starts at index 4; even indices lie on the
  // lower edge and odd ones on the upper. The divisor 1.5 includes the spacing after the last
  // glyph, so the last right edge stops at 212 and does not reach 255.
  const Draws::Draw& d = Draws::draws()[0];
  EXPECT_EQ(vertex(d, 0)->rgba[0], 0);    // s = 0
  EXPECT_EQ(vertex(d, 1)->rgba[0], 255);
  EXPECT_EQ(vertex(d, 6)->rgba[0], 212);  // s = 1.25 / 1.5: 212.5 truncated
  EXPECT_EQ(vertex(d, 7)->rgba[0], 42);   // 255 - 212.5
  EXPECT_EQ(vertex(d, 4)->rgba[0], 127);  // s = 0.75 / 1.5
}

TEST_F(Text, TwoByteTextReadsUnitsAndEndsAtAZeroUnit) {
  const GuestAddress f = make_font(0.0f, true);
  // The lengths are given because the texts contain zero bytes. The second case reads as the units
  // 0x0041, 0x4100 and 0x3042: the middle one has no glyph but does not end the text, so two quads
  // are drawn. The third literal is split so that the 'A' is not taken as part of the hex escape.
  const std::string cases[] = {std::string("A\0", 2), std::string("A\0\0A\x42\x30", 6), std::string("\x42\x30" "A\0", 4)};
  const size_t quads[] = {1, 2, 2};  // a zero low byte under a non-zero high byte goes on
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    Draws::reset();
    at(0, 0);
    draw(f, cases[i]);
    size_t drawn = 0;
    // Quads are counted over all draws, so the result does not depend on how the glyphs were
    // batched.
    for (const auto& d : Draws::draws()) drawn += size_t(d.vertexCount) / 4;
    EXPECT_EQ(drawn, quads[i]);
  }
}

TEST_F(Text, ThePositionMovesByTheHeightTimesTheDrawnAdvances) {
  const GuestAddress f = make_font(0.25f);
  at(10, 5);
  draw(f, "AB?", 20.0f);  // '?' has no glyph and adds nothing
  // 'A' adds 0.5 + 0.25 and 'B' adds 0.25 + 0.25, so x goes from 10 to 10 + 20 x 1.25 = 35. The
  // unmapped '?' adds neither an advance nor a spacing.
  EXPECT_EQ(x(), 10.0f + 20.0f * (0.75f + 0.5f));
  EXPECT_EQ(qz_guest_ptr<float>(position_)[1], 5.0f);
  // A matrix stack back at 0 shows that the draw popped what it pushed.
  EXPECT_EQ(t2d().ctmTop, 0);
  // An empty string pushes and pops and draws nothing.
  Draws::reset();
  draw(f, "");
  EXPECT_TRUE(Draws::draws().empty());
  EXPECT_EQ(x(), 35.0f);
  EXPECT_EQ(t2d().ctmTop, 0);
  // A null font draws nothing.
  EXPECT_EQ(func_004a6eb0(0, bytes("A"), position_, brush_, 1.0f), 0u);
  EXPECT_EQ(x(), 35.0f);
}

TEST_F(Text, ABrushWithATextureLosesItsTextureCoordinateBit) {
  const GuestAddress f = make_font();
  brush()->flags = kBrush2dTextured;
  draw(f, "A");
  EXPECT_EQ(brush()->flags & kBrush2dTextured, kBrush2dTextured);  // no brush texture: kept
  func_004a62e0(brush_, t2_);
  // The flag is written again after the texture is set, so the second check starts from a known
  // value whatever the calls before it did to the flags.
  brush()->flags = kBrush2dTextured;
  draw(f, "A");
  EXPECT_EQ(brush()->flags & kBrush2dTextured, 0u);
  EXPECT_EQ(brush()->texture, t2_);
}

TEST_F(Text, WithoutAVertexScratchNothingIsDrawnButTheTextIsLaidOut) {
  const GuestAddress f = make_font();
  const GuestAddress scratch = t2d().vertexScratch;
  // The scratch address is kept and put back right after the draw, so that the checks and the
  // tear-down run with the toolkit whole again.
  t2d().vertexScratch = 0;
  at(0, 0);
  draw(f, "AB", 2.0f);
  t2d().vertexScratch = scratch;
  EXPECT_TRUE(Draws::draws().empty());
  EXPECT_TRUE(Draws::states().empty());
  // The layout still runs: 2 x (0.5 + 0.25) = 1.5, the same movement as if the glyphs had been
  // drawn.
  EXPECT_EQ(x(), 1.5f);
  EXPECT_EQ(t2d().ctmTop, 0);
}

TEST_F(Text, ARefusedTransformDropsOnlyThatBatch) {
  const GuestAddress f = make_font();
  Draws::refuse() = true;
  // The two glyphs have different textures, so two batches are offered and both are refused. No
  // end call may follow a refused transform.
  draw(f, "AB");
  EXPECT_TRUE(Draws::draws().empty());
  EXPECT_EQ(Draws::ends(), 0);
  Draws::refuse() = false;
  // The refusal must not leave anything behind: the next text is drawn as usual.
  draw(f, "A");
  EXPECT_EQ(Draws::draws().size(), 1u);
}

// ---- The outline drawer ----

TEST_F(Text, OutlineTextDrawsPathsAndLeavesThePosition) {
  const GuestAddress f = make_font(0.25f);
  font(f)->outline = 1;
  const GuestAddress path = func_004ac570();
  func_004ab200(qz_g2h(path), 0, 0);
  func_004ab2c0(qz_g2h(path), 1, 1);
  auto* g = static_cast<Font2dGlyph*>(qzsg__sgSListGetEntry(qz_guest_ptr<SgSList>(font(f)->glyphs), 0));
  // The outline drawer passes over glyphs that have a texture, so the texture is removed from 'A'
  // when it is given a path. 'B' keeps its own and serves as the skipped case.
  g->texture = 0;
  g->path = path;
  at(3, 4);
  testing::internal::CaptureStderr();
  EXPECT_EQ(func_004a6ce0(f, bytes("AB"), position_, brush_, 10.0f), f);  // 'B' has a texture: skipped
  const std::string said = testing::internal::GetCapturedStderr();
  // The immediate drawer would have moved x on; the outline drawer leaves it at 3.
  EXPECT_EQ(x(), 3.0f);
  EXPECT_EQ(t2d().ctmTop, 0);
  EXPECT_TRUE(Draws::draws().empty());
  // The glyph's path is a single line: the platform path fill skips it without a word.
  EXPECT_EQ(said, "");
  EXPECT_EQ(func_004a6ce0(0, bytes("A"), position_, brush_, 1.0f), 0u);
  func_004a96b0(f);
}

// ---- String objects ----

class Strings : public Text {
 protected:
  void SetUp() override {
    Text::SetUp();
    if (HasFatalFailure()) return;
    // Rounds the address up to a multiple of 16. The step is at most 15 bytes, which the 16 extra
    // bytes cover.
    object_ = (block(sizeof(Sgt2dObject) + 16) + 15) & ~15u;
    init(object_);
  }
  // The object as the object system leaves it for the kind's stream read.
  static void init(GuestAddress a) {
    Sgt2dObject* o = qz_guest_ptr<Sgt2dObject>(a);
    std::memset(o, 0, sizeof *o);
    o->kind = 4;
    o->depth = 666;
    o->flags = 6;
    // Both matrices start as the identity, so a draw with an untouched object adds no transform of
    // its own.
    for (SgMatrix* m : {&o->localMatrix, &o->finalMatrix}) {
      std::memset(m, 0, sizeof *m);
      m->right.x = m->up.y = m->at.z = 1.0f;
      m->flags = 0x20003;
    }
    // A multiplier of one leaves the brush's colours as they are; the rest of the object, the
    // colour offsets included, is zero from the memset.
    for (float& c : o->colourMult) c = 1.0f;
  }
  Sgt2dObject* o() const { return qz_guest_ptr<Sgt2dObject>(object_); }
  // The stream body: L, height, text and terminator, N, name and terminator, then a brush chunk.
  static ChunkBuilder body(int32_t l, float height, const std::string& text, int32_t n, const std::string& name,
                           bool brushChunk = true, int32_t brushVersion = 1) {
    // The lengths are written as given and are not derived from the strings, so a test can state
    // one that does not fit. They do not count the terminator: "AB" goes with a length of 2 but
    // takes three bytes.
    ChunkBuilder c;
    c.u32(uint32_t(l)).f32(height);
    std::vector<uint8_t> t(text.begin(), text.end());
    t.push_back(0);
    c.bytes(t).u32(uint32_t(n));
    if (n > 0) {
      std::vector<uint8_t> m(name.begin(), name.end());
      m.push_back(0);
      c.bytes(m);
    }
    if (brushChunk) {
      c.chunk(1, std::vector<uint8_t>(8, 0));  // another chunk first: skipped
      ChunkBuilder b;
      b.u32(uint32_t(brushVersion));
      // Writes four groups of six floats: the first four of each group are 200 and the last two 0.
      // The tests below see the 200 as the brush's colourA[0].
      for (int i = 0; i < 24; ++i) b.f32(i % 6 < 4 ? 200.0f : 0.0f);
      b.u32(0).f32(0.5f).u32(0);
      c.chunk(kBrushChunk, b.build());
    }
    return c;
  }
  GuestAddress read(const ChunkBuilder& c) {
    SgStream* s = read_stream(c.build());
    const GuestAddress r = func_004ad940(object_, qz_h2g(s));
    // The stream is closed whether or not the object could be read, so callers need only look at
    // the result.
    qzsg_SgStreamClose(s, nullptr);
    return r;
  }
  // The font "menu" in the dictionary, drawn by the recording show function.
  GuestAddress enter_font(bool wide = false) {
    font_ = make_font(0.0f, wide);
    // The entry for "menu" is made by asking this callback for a font, so the callback and the
    // font it hands out must both be in place before the name is looked up. The show function is
    // replaced afterwards.
    FUN_004a9550(fn(&give_font, "ii"));
    given() = font_;
    const GuestAddress e = func_004a9a80(bytes("menu"));
    font(font_)->showFn = fn(&record_show, "iiiiix");
    return e;
  }
  static GuestAddress& given() { static GuestAddress g = 0; return g; }
  static GuestAddress give_font(GuestAddress) { return given(); }
  struct Shown {
    GuestAddress font, text, position, brush;
    float height;
    SgMatrix ctm;
    float colourA0;
  };
  static std::vector<Shown>& shows() { static std::vector<Shown> s; return s; }
  static int record_show(GuestAddress f, GuestAddress s, GuestAddress p, GuestAddress b, float h) {
    // The matrix and the colour are copied during the call because the draw undoes both when it is
    // finished; reading them through the addresses later would show the restored values.
    shows().push_back({f, s, p, b, h, *qz_guest_ptr<SgMatrix>(FUN_004ab0c0()), qz_guest_ptr<Brush2d>(b)->colourA[0]});
    return int(f);
  }
  GuestAddress object_ = 0, font_ = 0;
};

TEST_F(Strings, AStreamWithoutAFontNameRecordsTheErrorAndIsNeverDrawn) {
  shows().clear();
  // Takes away any error recorded earlier, so that the one examined below comes from this read.
  take_error();
  ASSERT_EQ(read(body(3, 12.0f, "abc", 0, "")), object_);
  const SgError e = take_error();
  EXPECT_EQ(e.plugin, 0x190);
  EXPECT_EQ(e.code, 0);
  EXPECT_NE(o()->flags & kSgt2dFontMissing, 0u);
  EXPECT_EQ(o()->label.height, 12.0f);
  EXPECT_EQ(o()->label.length, 3);
  // The read succeeded and the object is usable, but the missing-font flag keeps the draw from
  // reaching any show function. It still returns the object and leaves the matrix stack level.
  EXPECT_EQ(func_004ad750(object_), object_);
  EXPECT_TRUE(shows().empty());
  EXPECT_EQ(t2d().ctmTop, 0);
  EXPECT_EQ(func_004ad6a0(object_), 1);
}

TEST_F(Strings, AStringObjectDrawsThroughItsFontsShowFunction) {
  shows().clear();
  const GuestAddress e = enter_font();
  ASSERT_NE(e, 0u);
  ASSERT_EQ(read(body(2, 24.0f, "AB", 4, "menu")), object_);
  EXPECT_EQ(o()->label.fontEntry, e);
  EXPECT_EQ(o()->flags & kSgt2dFontMissing, 0u);
  EXPECT_EQ(o()->flags & 1u, 0u);
  EXPECT_STREQ(static_cast<const char*>(qz_g2h(o()->label.text)), "AB");
  // Set after the read, so the multiplier meets the brush only at draw time: 200 x 0.5 = 100
  // inside the show function, and 200 again once the draw has returned.
  o()->colourMult[0] = 0.5f;
  func_004ad750(object_);
  ASSERT_EQ(shows().size(), 1u);
  EXPECT_EQ(shows()[0].font, font_);
  EXPECT_EQ(shows()[0].text, o()->label.text);
  EXPECT_EQ(shows()[0].brush, o()->label.brush);
  EXPECT_EQ(shows()[0].height, 24.0f);
  EXPECT_EQ(shows()[0].colourA0, 100.0f);  // the colour transform's multiplier applied for the draw
  EXPECT_EQ(qz_guest_ptr<Brush2d>(o()->label.brush)->colourA[0], 200.0f);  // and undone after it
  EXPECT_EQ(t2d().ctmTop, 0);
  EXPECT_EQ(func_004ad6a0(object_), 1);
}

// Drawn through the dispatch of a scene, a label takes none of its parent's colours.
TEST_F(Strings, ALabelDrawnByKindGetsNoParentColours) {
  shows().clear();
  ASSERT_NE(enter_font(), 0u);
  ASSERT_EQ(read(body(2, 24.0f, "AB", 4, "menu")), object_);
  o()->kind = kSgt2dLabel;
  o()->colourMult[0] = 0.5f;
  // Two groups of four floats, the parent's multipliers followed by its offsets; the draw receives
  // the address of each group. Had the multiplier 0.25 been taken in, the colour would be 200 x
  // 0.5 x 0.25 = 25 before any offset.
  const GuestAddress colours = block(32);
  for (int c = 0; c < 4; ++c) {
    qz_guest_ptr<float>(colours)[c] = 0.25f;
    qz_guest_ptr<float>(colours)[4 + c] = 0.5f;
  }
  EXPECT_EQ(func_004adf30(object_, colours, colours + 16), object_);
  ASSERT_EQ(shows().size(), 1u);
  EXPECT_EQ(shows()[0].colourA0, 100.0f);  // 200 x its own 0.5 only
  EXPECT_EQ(t2d().ctmTop, 0);
  EXPECT_EQ(func_004ad6a0(object_), 1);
}

TEST_F(Strings, AnEmptyTextDrawsNothingBetweenPushAndPop) {
  enter_font();
  // Replaces the recording function with the immediate drawer, so that this test can look at real
  // quads at the spy interface.
  font(font_)->showFn = kTextDrawer;
  ASSERT_EQ(read(body(0, 10.0f, "", 4, "menu")), object_);
  EXPECT_EQ(o()->label.length, 0);
  // An empty text still has a copy of its own, holding just the terminator, so a null text address
  // is not how emptiness is shown.
  ASSERT_NE(o()->label.text, 0u);
  func_004ad750(object_);
  EXPECT_TRUE(Draws::draws().empty());
  EXPECT_EQ(t2d().ctmTop, 0);
  // A text through the immediate drawer draws its quads.
  init(object_);
  ASSERT_EQ(read(body(2, 10.0f, "AA", 4, "menu")), object_);
  func_004ad750(object_);
  EXPECT_EQ(Draws::draws().size(), 1u);
  func_004ad6a0(object_);
}

TEST_F(Strings, ATwoByteTextOfThreeCharactersHasLengthSixAndAnEightByteCopy) {
  enter_font(true);
  // Hints and sizes are parallel lists, matched by index below. Both are cleared so that only
  // allocations made by this read are counted.
  arena().hints.clear();
  arena().sizes.clear();
  ASSERT_EQ(read(body(6, 10.0f, std::string("A\0B\0\x42\x30", 6), 4, "menu")), object_);
  EXPECT_EQ(o()->label.length, 6);
  std::vector<uint32_t> copies;
  for (size_t i = 0; i < arena().hints.size(); ++i)
    if (arena().hints[i] == 0x301A7) copies.push_back(arena().sizes[i]);
  // The length counts bytes, three units of two. The copy adds a two-byte terminator, 6 + 2 = 8,
  // although the stream body ends its text with a single zero byte.
  EXPECT_EQ(copies, std::vector<uint32_t>{8});
  EXPECT_EQ(std::memcmp(qz_g2h(o()->label.text), "A\0B\0\x42\x30\0\0", 8), 0);
  func_004ad6a0(object_);
}

TEST_F(Strings, AHiddenObjectTouchesNothing) {
  shows().clear();
  enter_font();
  ASSERT_EQ(read(body(1, 10.0f, "A", 4, "menu")), object_);
  o()->flags &= ~kSgt2dVisible;
  // A copy of the whole brush is compared byte for byte, which would show a colour transform that
  // was applied and not undone exactly.
  const Brush2d before = *qz_guest_ptr<Brush2d>(o()->label.brush);
  const int32_t top = t2d().ctmTop;
  const int32_t deviceValid = t2d().deviceValid = 1;
  func_004ad750(object_);
  EXPECT_TRUE(shows().empty());
  EXPECT_EQ(std::memcmp(&before, qz_guest_ptr<Brush2d>(o()->label.brush), sizeof before), 0);
  EXPECT_EQ(t2d().ctmTop, top);
  EXPECT_EQ(t2d().deviceValid, deviceValid);  // no push or pop made the device stale
  // The matrix refresh is skipped too: the dirty bit stays set for the first draw after the object
  // is shown again.
  EXPECT_NE(o()->flags & kSgt2dMatrixDirty, 0u);
  func_004ad6a0(object_);
}

TEST_F(Strings, TheFirstDrawAfterAMatrixChangeRefreshesTheCachedMatrix) {
  shows().clear();
  enter_font();
  ASSERT_EQ(read(body(1, 10.0f, "A", 4, "menu")), object_);
  o()->localMatrix.pos = SgV3d{5.0f, 7.0f, 0.0f};
  // The flags set for the identity no longer fit a matrix with a position, so they are cleared
  // together with the change.
  o()->localMatrix.flags = 0;
  func_004ad750(object_);
  EXPECT_EQ(o()->flags & kSgt2dMatrixDirty, 0u);
  EXPECT_EQ(o()->finalMatrix.pos.x, 5.0f);
  EXPECT_EQ(o()->finalMatrix.pos.y, 7.0f);
  // Without the bit the cached matrix is loaded as it stands: a later change of the local matrix
  // does not reach the draw.
  o()->localMatrix.pos = SgV3d{50.0f, 70.0f, 0.0f};
  // The local matrix now says 50 and 70, but nothing has set the dirty bit again, so the second
  // draw must still show 5 and 7. Code that changes the local matrix has to set the bit itself.
  func_004ad750(object_);
  ASSERT_EQ(shows().size(), 2u);
  EXPECT_EQ(shows()[0].ctm.pos.x, 5.0f);
  EXPECT_EQ(shows()[1].ctm.pos.x, 5.0f);
  EXPECT_EQ(shows()[1].ctm.pos.y, 7.0f);
  EXPECT_EQ(t2d().ctmTop, 0);
  func_004ad6a0(object_);
}

TEST_F(Strings, AFailureAtTheBrushChunkLeavesTheHeightOne) {
  enter_font();
  // Two ways to fail at the same point: no brush chunk at all, and a brush chunk whose version is
  // 2 instead of 1.
  for (auto [chunk, version] : {std::pair<bool, int32_t>{false, 1}, {true, 2}}) {
    SCOPED_TRACE(chunk);
    init(object_);
    EXPECT_EQ(read(body(1, 10.0f, "A", 4, "menu", chunk, version)), 0u);
    // The object was zeroed before the read, so this 1 was written by the set-up; the stream's
    // height of 10 is not taken over when the brush fails.
    EXPECT_EQ(o()->label.height, 1.0f);
    EXPECT_NE(o()->label.brush, 0u);  // kept for the destroy
    EXPECT_EQ(func_004ad6a0(object_), 1);
  }
}

TEST_F(Strings, ShortStreamsAndLengthsOutOfRangeAreRefusedWithoutLeaks) {
  enter_font();
  // The good body has L at bytes 0 to 3, the height at 4 to 7, "abc" and its terminator at 8 to
  // 11, N at 12 to 15 and the name at 16 to 20. The cuts at 6, 10, 14 and 20 therefore end inside
  // the height, the text, N and the name's terminator.
  const std::vector<uint8_t> good = body(3, 10.0f, "abc", 4, "menu").build();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"no height", std::vector<uint8_t>(good.begin(), good.begin() + 6)},
      {"short text", std::vector<uint8_t>(good.begin(), good.begin() + 10)},
      {"no name length", std::vector<uint8_t>(good.begin(), good.begin() + 14)},
      {"short name", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
      {"L = -3", body(-3, 1.0f, "", 0, "").build()},
      {"L = 0x7FFFFFFF", body(0x7FFFFFFF, 1.0f, "", 0, "").build()},
      {"L = 65536", body(65536, 1.0f, "", 0, "").build()},
      {"N = -1", body(1, 1.0f, "a", -1, "").build()},
      {"N = 0x7FFFFFFF", body(1, 1.0f, "a", 0x7FFFFFFF, "").build()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    init(object_);
    SgStream* s = read_stream(c.bytes);
    // Measured after the stream is opened and compared before it is closed, so the stream's own
    // memory is in both figures and only what the read leaves behind could make a difference.
    const uint32_t live = arena().live;
    EXPECT_EQ(func_004ad940(object_, qz_h2g(s)), 0u);
    EXPECT_EQ(arena().live, live);  // the temporaries are freed
    qzsg_SgStreamClose(s, nullptr);
    // These refusals come before the label owns anything, unlike a failure at the brush chunk,
    // which leaves a brush for the destroy to release.
    EXPECT_EQ(o()->label.brush, 0u);
    EXPECT_EQ(o()->label.text, 0u);
    // A scene still draws such a label: it draws nothing and leaves the stack as it was.
    shows().clear();
    EXPECT_EQ(func_004ad750(object_), object_);
    EXPECT_TRUE(shows().empty());
    EXPECT_EQ(t2d().ctmTop, 0);
  }
}

TEST_F(Strings, DestroyAfterAFailedSetUpReturnsOne) {
  enter_font();
  // No brush can be made: the set-up fails at its second step, with no brush and no text.
  const GuestAddress list = t2d().brushFreeList;
  // Without its free list no brush can be allocated. The list is put back straight after the call,
  // so that the destroy and the later set-up work with the real one.
  t2d().brushFreeList = 0;
  EXPECT_EQ(func_004ad5b0(object_, bytes("A"), bytes("menu")), 0u);
  t2d().brushFreeList = list;
  EXPECT_EQ(o()->label.brush, 0u);
  EXPECT_EQ(o()->label.text, 0u);
  EXPECT_EQ(o()->label.height, 1.0f);
  // The destroy has to accept an object with neither brush nor text and still report success.
  EXPECT_EQ(func_004ad6a0(object_), 1);
  // A text copy that cannot be made destroys the brush again.
  arena().fail_hint = 0x301A7;
  EXPECT_EQ(func_004ad5b0(object_, bytes("A"), bytes("menu")), 0u);
  arena().fail_hint = 0;
  // The brush was made before the text copy failed, so the zero here shows that the set-up
  // released it and also cleared the address, leaving nothing for the destroy to release twice.
  EXPECT_EQ(o()->label.brush, 0u);
  EXPECT_EQ(func_004ad6a0(object_), 1);
}

}  // namespace
}  // namespace t2dtest
