// Facility sprite packs and drawing primitives: packs of sprite sets taken from the file cache
// with a table of named entries, one current pack for the shortcut draws, numbers drawn glyph by
// glyph with thousands separators and alignment, and flat or textured rectangles and triangles
// through the engine's immediate 2D path.
#include <cstring>

#include "Event/Fcl/fcl.h"
#include "Kernel/accessors.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/main.h"
#include "Presentation/camp_resources.h"
#include "Presentation/spr_set.h"
#include "platform/gl/gs_render_state.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "sg/sg.h"
#include "sg/sg_mesh.h"

namespace {

constexpr uint32_t kEngineHint = 0x40000;
constexpr uint32_t kRsTexture = 1, kRsZTest = 6, kRsShade = 7, kRsZWrite = 8, kRsFilter = 9, kRsVertexAlpha = 12,
                   kRsFog = 14, kRsCull = 20;
// Both tables are indexed by font, so a font must be 0 to 4. Fonts 3 and 4 share sets 1 and 2 with
// fonts 1 and 2 but take later glyphs and a wider advance, 15 instead of 13.
constexpr int32_t kFontSet[5] = {0, 1, 2, 1, 2};
constexpr int32_t kFontAdvance[5] = {16, 13, 13, 15, 15};
constexpr int32_t kNumberCodes = 32;

// The initialisers are matched to the members by position, so their order has to follow the
// declaration of FclDrawServices.
const FclDrawServices kSystem = {campD8MakeSprite, campD8SetSprite, campD8SubmitSprite, func_00112420,
                                 func_001124b0,    H_Maestro_001120a0, H_Cdvd_CacheFindFile, SgpGsRenderStateSet};
// Never null: it starts at the system table and fclDrawUseServices falls back to it, which is why
// sv() dereferences it without a test.
const FclDrawServices* sServices = &kSystem;
const FclDrawServices& sv() { return *sServices; }

FclSpritePack* pack_at(GuestAddress p) { return qz_guest_ptr<FclSpritePack>(p); }
// Mend: an entry number outside the pack's table names no entry (the console read on past the
// table, and a set slot taken from there read past the pack: a stale word beyond it crashed the
// memory-card screen); such an entry is all zeros and draws nothing.
bool names_entry(const FclSpritePack* p, int32_t entry) { return entry >= 0 && static_cast<uint32_t>(entry) < p->entryCount; }
// The shared zero entry lets the draw forms read dx and dy before draw_entry has rejected a bad
// number.
const FclSpriteEntry& entry_of(const FclSpritePack* p, int32_t entry) {
  static const FclSpriteEntry kNone{};
  if (!names_entry(p, entry)) return kNone;
  return *qz_guest_ptr<FclSpriteEntry>(p->entries + static_cast<uint32_t>(entry) * sizeof(FclSpriteEntry));
}
GuestAddress set_of(const FclSpritePack* p, int32_t slot) { return qz_guest_read32(p->sets + 4 * static_cast<uint32_t>(slot)); }
// Mend: a set slot outside the pack's slots holds no set (the console read past the pack).
GuestAddress entry_set(const FclSpritePack* p, int32_t slot) {
  if (!p->desc) return set_of(p, slot);  // no description to bound the slots by
  const uint32_t count = qz_guest_ptr<FclSpritePackDesc>(p->desc)->count;
  return slot >= 0 && static_cast<uint32_t>(slot) < count ? set_of(p, slot) : 0;
}
// The sprite's fade runs opposite to alpha: alpha 255 gives fade 0 and alpha 0 gives 255. Only the
// low byte counts, so 256 acts like 0.
uint8_t fade_of(uint32_t alpha) { return static_cast<uint8_t>(255 - (alpha & 0xFF)); }

// One sprite of an entry: made, filled, drawn and submitted.
struct SpriteArgs {
  float x, y, depth;
  int32_t alpha;
  // The plain draw form sets only the four values above, so these stay zero. That includes the
  // scales, which the Ex forms set to 4096 for a factor of 1.0.
  int16_t pivotX = 0, pivotY = 0;
  float rotation = 0.0f;
  uint16_t scaleX = 0, scaleY = 0;
};
// The frame argument is relative: it is added to the entry's own first frame. An entry whose set
// slot is out of range still reaches makeSprite, with set 0. set_states goes unchanged to
// setSprite and is the only difference between the Ex form and FUN_0040e930.
void draw_entry(GuestAddress pack, int32_t entry, int32_t frame, const SpriteArgs& a, int32_t set_states) {
  const FclSpritePack* p = pack_at(pack);
  if (!names_entry(p, entry)) return;
  const FclSpriteEntry& e = entry_of(p, entry);
  const GuestAddress s = sv().makeSprite(0, entry_set(p, e.set), e.frame + frame);
  if (!s) return;  // the sprite layer has no record to give
  auto* sp = qz_guest_ptr<CampD8Sprite>(s);
  sp->x = a.x;
  sp->y = a.y;
  sp->depth = a.depth;
  sp->fade = fade_of(static_cast<uint32_t>(a.alpha));
  sp->pivotX = a.pivotX;
  sp->pivotY = a.pivotY;
  sp->angle = a.rotation;
  sp->scaleX = a.scaleX;
  sp->scaleY = a.scaleY;
  // The record has to be complete by here, since setSprite and submitSprite are handed only its
  // address.
  sv().setSprite(s, set_states);
  sv().submitSprite(s);
}

// The Ex forms: the entry offset scaled, the scales as 4.12 fixed point.
SpriteArgs scaled_args(float x, float y, float depth, int32_t alpha, const FclSpriteEntry& e, int32_t cx, int32_t cy,
                       float rotation, float sx, float sy) {
  // The offset shrinks and grows with the sprite: dx 10 at sx 0.5 moves it by 5. The pivot is not
  // scaled, only cut to 16 bits.
  SpriteArgs a{qzpc_ee_add(x, static_cast<float>(e.dx) * sx), qzpc_ee_add(y, static_cast<float>(e.dy) * sy), depth, alpha};
  a.pivotX = static_cast<int16_t>(cx);
  a.pivotY = static_cast<int16_t>(cy);
  a.rotation = rotation;
  // 1.0 becomes 4096 and 0.5 becomes 2048. The step through int16_t keeps the bit pattern of a
  // negative scale, so -1.0 is stored as 0xF000.
  a.scaleX = static_cast<uint16_t>(static_cast<int16_t>(qzpc_ee_ftoi(sx * 4096.0f)));
  a.scaleY = static_cast<uint16_t>(static_cast<int16_t>(qzpc_ee_ftoi(sy * 4096.0f)));
  return a;
}

// Ends with no texture bound, so a textured draw must bind its raster after this call, as
// FUN_0040d640 does.
void set_primitive_states() {
  sv().gsState(2, 68);
  sv().gsState(3, 0x717FB);
  kwln::set_render_states({{kRsZTest, 1}, {kRsZWrite, 1}, {kRsShade, 2}, {kRsFilter, 2}, {kRsVertexAlpha, 1},
                           {kRsFog, 0}, {kRsCull, 2}, {kRsTexture, 0}});
}

// The colour is packed with red in the top byte and alpha in the lowest: 0xFF8000C0 gives 255,
// 128, 0, 192. Clearing the vertex first leaves the texture coordinates and recipZ at zero for
// flat shapes.
void colour_vertex(SgIm2DVertex& v, float x, float y, float z, uint32_t colour) {
  v = {};
  v.x = x;
  v.y = y;
  v.z = z;
  v.r = static_cast<float>(colour >> 24);
  v.g = static_cast<float>((colour >> 16) & 0xFF);
  v.b = static_cast<float>((colour >> 8) & 0xFF);
  v.a = static_cast<float>(colour & 0xFF);
}

float constant(GuestAddress at) { return qzpc_ee_float(qz_guest_read32(at)); }

}  // namespace

void fclDrawUseServices(const FclDrawServices* services) { sServices = services ? services : &kSystem; }

// ---- Pack life ----

GuestAddress fclSpritePackCreate(GuestAddress desc) {
  const auto* d = qz_guest_ptr<FclSpritePackDesc>(desc);
  // One block holds the pack record and its set slots, 4 bytes each, so three sets add 12 bytes
  // and a single free releases everything. The zero fill matters: a pack freed before its sets are
  // loaded has only empty slots, which fclSpritePackFree skips.
  auto* p = static_cast<FclSpritePack*>(kwln::sg_calloc(1, sizeof(FclSpritePack) + 4 * d->count, kEngineHint));
  if (!p) return 0;  // Mend: no engine memory, no pack (the console wrote through null).
  const GuestAddress pack = qz_h2g(p);
  p->loaded = 0;
  // The description is kept by address, not copied. It must outlive the pack, because loading,
  // slot checks and freeing all read it again.
  p->desc = desc;
  p->sets = pack + sizeof(FclSpritePack);
  p->entries = d->entries;
  p->entryCount = d->entryCount;
  return pack;
}

// All remaining sets are loaded in one call. Since `loaded` also counts slots left empty by a
// missing file, a second call finds nothing to do, does not retry them and returns 1 again.
int32_t fclSpritePackLoadSets(GuestAddress pack) {
  FclSpritePack* p = pack_at(pack);
  const auto* d = qz_guest_ptr<FclSpritePackDesc>(p->desc);
  while (static_cast<uint32_t>(p->loaded) < d->count) {
    const GuestAddress name = qz_guest_read32(d->names + 4 * static_cast<uint32_t>(p->loaded));
    uint32_t size = 0;
    void* bytes = sv().cacheFind(qz_guest_ptr<char>(name), &size);
    // Mend: a file missing from the cache leaves its slot empty instead of a set over address 0.
    qz_guest_write32(p->sets + 4 * static_cast<uint32_t>(p->loaded), bytes ? sv().setFromImage(qz_h2g(bytes)) : 0);
    ++p->loaded;
  }
  return 1;
}

// Goes through every slot of the description, not just the loaded ones. It leaves the current-pack
// word alone, so a caller freeing the current pack must replace or clear that word itself.
void fclSpritePackFree(GuestAddress pack) {
  if (!pack) return;
  const FclSpritePack* p = pack_at(pack);
  const uint32_t count = qz_guest_ptr<FclSpritePackDesc>(p->desc)->count;
  for (uint32_t i = 0; i < count; ++i)
    if (const GuestAddress s = set_of(p, static_cast<int32_t>(i))) sv().destroySet(s);  // empty slots: nothing to destroy
  kwln::sg_free(qz_g2h(pack));
}

// The old pack is freed before the new one is made, so two current packs never exist together. If
// creation fails the word becomes 0. The new pack's slots are empty until FUN_0040e390 loads them.
void fclSpritePackInit(GuestAddress desc, int32_t resource) {
  if (const GuestAddress old = qz_guest_read32(kFclCurrentPackWord)) fclSpritePackFree(old);
  qz_guest_write32(kFclCurrentPackWord, fclSpritePackCreate(desc));
  qz_guest_write32(kFclCurrentPackResourceWord, static_cast<uint32_t>(resource));
}

int32_t FUN_0040e390() { return fclSpritePackLoadSets(qz_guest_read32(kFclCurrentPackWord)); }

// With the word cleared, a repeated call passes 0, which the free ignores, and a later init has no
// stale pack to free again.
void fclSpritePackDestroy() {
  fclSpritePackFree(qz_guest_read32(kFclCurrentPackWord));
  qz_guest_write32(kFclCurrentPackWord, 0);
  qz_guest_write32(kFclCurrentPackResourceWord, 0);
}

// ---- Drawing ----

void fclSpritePackDrawSprite(int32_t x, int32_t y, float depth, int32_t alpha, int32_t entry, int32_t frame,
                             GuestAddress pack) {
  const FclSpriteEntry& e = entry_of(pack_at(pack), entry);
  // The entry's offset is added while the positions are still integers, and the final 1 is the
  // set_states value handed to setSprite.
  draw_entry(pack, entry, frame, SpriteArgs{static_cast<float>(x + e.dx), static_cast<float>(y + e.dy), depth, alpha}, 1);
}

void fclSpritePackDrawSpriteEx(float x, float y, float depth, int32_t alpha, int32_t entry, int32_t frame,
                               GuestAddress pack, int32_t cx, int32_t cy, float rotation, float sx, float sy) {
  const FclSpriteEntry& e = entry_of(pack_at(pack), entry);
  draw_entry(pack, entry, frame, scaled_args(x, y, depth, alpha, e, cx, cy, rotation, sx, sy), 1);
}

void FUN_0040e930(float x, float y, float depth, int32_t alpha, int32_t entry, int32_t frame, GuestAddress pack,
                  int32_t cx, int32_t cy, float rotation, float sx, float sy) {
  const FclSpriteEntry& e = entry_of(pack_at(pack), entry);
  draw_entry(pack, entry, frame, scaled_args(x, y, depth, alpha, e, cx, cy, rotation, sx, sy), 0);
}

// The current-pack forms take integer positions on the console; the callers' floats are cut the same way.
void fclDrawPackSprite(float x, float y, float depth, int32_t alpha, int32_t entry, int32_t frame) {
  // The fraction is dropped toward zero, so 10.9 draws at 10.
  fclSpritePackDrawSprite(qzpc_ee_ftoi(x), qzpc_ee_ftoi(y), depth, alpha, entry, frame,
                          qz_guest_read32(kFclCurrentPackWord));
}

void fclDrawPackSpriteEx(float x, float y, float depth, int32_t alpha, int32_t entry, int32_t frame, int32_t cx,
                         int32_t cy, float rotation, float sx, float sy) {
  // Unlike the plain form above, positions keep their fractions here.
  fclSpritePackDrawSpriteEx(x, y, depth, alpha, entry, frame, qz_guest_read32(kFclCurrentPackWord), cx, cy, rotation,
                            sx, sy);
}

int32_t FUN_0040e420(float x, float y, float depth, int32_t alpha, int32_t entry, int32_t frame, int32_t cx,
                     int32_t cy, float rotation, float sx, float sy) {
  FUN_0040e930(x, y, depth, alpha, entry, frame, qz_guest_read32(kFclCurrentPackWord), cx, cy, rotation, sx, sy);
  return 0;
}
QZ_NATIVE_NOSIG(0x40E420, FUN_0040e420);

// ---- Numbers ----

int32_t fclDrawSpriteDrawNumberText(float x, float y, float depth, uint32_t colour, int32_t font, const char* text,
                                    int32_t flags, int32_t advance, GuestAddress glyph_fn, GuestAddress user) {
  int8_t codes[kNumberCodes];
  std::memset(codes, 0, sizeof codes);
  // The full text length, which sets the width and the separator positions even when the codes are
  // cut at 32.
  const int32_t n = static_cast<int32_t>(std::strlen(text));
  int32_t count = 0, separators = 0;
  // Mend: the codes stop at the buffer's 32 instead of writing past it.
  const auto put = [&](int8_t c) {
    if (count < kNumberCodes) codes[count++] = c;
  };
  // Digits become their value, '7' giving 7, and a space becomes the blank code. The text is
  // expected to hold nothing else.
  const auto code_of = [](char c) { return static_cast<int8_t>(c == ' ' ? kFclGlyphBlank : c - '0'); };
  // The first character is stored outside the loop, so no separator can come before it.
  if (n > 0) put(code_of(text[0]));
  for (int32_t i = 1; i < n; ++i) {
    // A separator goes in wherever the characters left, this one included, are a multiple of
    // three. "1234567" gets one before the 2 and one before the 5, giving 1,234,567. Texts under
    // four characters get none, and none is put before a blank.
    if (text[i] != ' ' && (flags & 0x8) && n >= 4 && (n - i) % 3 == 0) {
      put(kFclGlyphSeparator);
      ++separators;
    }
    put(code_of(text[i]));
  }
  // A separator takes 6 in all, matching the drawing loop's 1 before it and 5 after it. "1234567"
  // at advance 13 with two separators is 91 + 12 = 103 wide.
  const int32_t width = n * advance + separators * 6;
  // With flag 1, x is the right edge and the text ends there. With flag 2, x is the middle: a
  // width of 103 moves the start left by 51. Flag 1 wins when both are set, and with neither x is
  // the left edge.
  if (flags & 0x1) x = qzpc_ee_sub(x, static_cast<float>(width));
  else if (flags & 0x2) x = qzpc_ee_sub(x, static_cast<float>(static_cast<uint32_t>(width) >> 1));
  auto* glyph = reinterpret_cast<FclGlyphFn*>(qz_fn_g2h(glyph_fn));
  int32_t pen = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int8_t c = codes[i];
    if (c == kFclGlyphBlank) {
      // A blank takes up a digit's width without calling the glyph function, so padded numbers
      // stay in column.
      pen += advance;
    } else {
      // The index and count handed over are those of the codes, so blanks and separators are
      // included in both.
      glyph(qzpc_ee_add(x, static_cast<float>(pen)), y, depth, colour, font, c, i, count, user);
      pen += c == kFclGlyphSeparator ? 5 : advance;
    }
    // The extra unit belongs to the separator's width of 6. Changing it or the 5 above means
    // changing the width formula too, or aligned numbers will shift.
    if (c != kFclGlyphSeparator && i + 1 < count && codes[i + 1] == kFclGlyphSeparator) pen += 1;
  }
  return width;
}

void fclDrawSpriteDrawNumberGlyph(float x, float y, float depth, uint32_t colour, int32_t font, int32_t glyph, int32_t,
                                  int32_t, GuestAddress) {
  // The upper fonts start 11 frames into their set, so digit 7 in font 3 is frame 18 of shared set
  // 1. The font indexes the table unchecked.
  const GuestAddress s = sv().makeSprite(0, sv().sharedSet(kFontSet[font]), glyph + (font >= 3 ? 11 : 0));
  if (!s) return;
  auto* sp = qz_guest_ptr<CampD8Sprite>(s);
  sp->x = x;
  sp->y = y;
  sp->depth = depth;
  sp->fade = fade_of(colour);
  sp->red = static_cast<uint8_t>(colour >> 24);
  sp->green = static_cast<uint8_t>(colour >> 16);
  sp->blue = static_cast<uint8_t>(colour >> 8);
  sv().setSprite(s, 1);
  sv().submitSprite(s);
}
QZ_NATIVE_NOSIG(0x40EEF0, fclDrawSpriteDrawNumberGlyph);

int32_t fclDrawNumber(float x, float y, float depth, int32_t alpha, int32_t font, const char* text, int32_t flags) {
  // The number is drawn white with the alpha in the low byte: alpha 128 gives 0xFFFFFF80, which
  // the glyph routine turns into fade 127.
  return fclDrawSpriteDrawNumberText(x, y, depth, 0xFFFFFF00u | (static_cast<uint32_t>(alpha) & 0xFF), font, text, flags,
                                     kFontAdvance[font],
                                     qz_fn_h2g(reinterpret_cast<const void*>(fclDrawSpriteDrawNumberGlyph)), 0);
}

// The shops' number form: every argument passed through, no user value.
void FUN_0040ec20(float x, float y, float depth, uint32_t colour, int32_t font, const char* text, int32_t flags,
                  int32_t advance, GuestAddress glyph_fn) {
  fclDrawSpriteDrawNumberText(x, y, depth, colour, font, text, flags, advance, glyph_fn, 0);
}

// ---- Primitives ----

void FUN_0040d640(float x, float y, float depth, float width, float height, uint32_t colour, int32_t keep_states,
                  GuestAddress raster) {
  // A caller that keeps states must have set suitable ones itself, since only the texture state is
  // touched after this.
  if (!keep_states) set_primitive_states();
  static GuestAddress block = 0;
  SgIm2DVertex* v = kwln::im2d_vertex_block(&block, 4);
  if (!v) return;  // no vertex room left this frame
  const float z = qzpc_ee_sub(kwln::near_screen_z(), depth);
  const float right = qzpc_ee_add(x, width), bottom = qzpc_ee_add(y, height);
  // Left top, left bottom, right top, right bottom is strip order: the two triangles share the
  // edge between the second and third corners. The texture coordinates below use the same order,
  // so both must change together.
  colour_vertex(v[0], x, y, z, colour);
  colour_vertex(v[1], x, bottom, z, colour);
  colour_vertex(v[2], right, y, z, colour);
  colour_vertex(v[3], right, bottom, z, colour);
  if (raster) {
    kwln::set_render_state(kRsTexture, raster);
    float recip_z = 0.0f;  // Mend: without a main camera there is no far plane to read.
    if (const auto* camera = static_cast<const uint8_t*>(kwlnGetMainCamera())) {
      float far_clip;
      std::memcpy(&far_clip, camera + kSgCameraFarClip, sizeof far_clip);
      // Every corner gets the same reciprocal of the far distance; a far plane at 1000 gives
      // 0.001.
      recip_z = qzpc_ee_div(1.0f, far_clip);
    }
    const float uv[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
      v[i].u = uv[i][0];
      v[i].v = uv[i][1];
      v[i].recipZ = recip_z;
    }
  }
  kwln::im2d_render_primitive(kSgPrimTriStrip, v, 4);
  // The texture is cleared even when states are kept, so a raster does not leak into the next flat
  // shape.
  kwln::set_render_state(kRsTexture, 0);
}

void fclDrawRect(float x, float y, float depth, float width, float height, uint32_t colour) {
  FUN_0040d640(x, y, depth, width, height, colour, 0, 0);
}

// Depth 0 puts the rectangle exactly at the near screen z.
void FUN_0040d5b0(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour) {
  FUN_0040d640(static_cast<float>(x), static_cast<float>(y), 0.0f, static_cast<float>(width),
               static_cast<float>(height), colour, 0, 0);
}

// The keep-states argument arrives as a float here (the callers' form); any non-zero value keeps.
void fclDrawTriangle(float cx, float cy, float depth, float r1, float r2, float r3, uint32_t colour, float angle,
                     float keep_states) {
  if (keep_states == 0.0f) set_primitive_states();
  static GuestAddress block = 0;
  SgIm2DVertex* v = kwln::im2d_vertex_block(&block, 3);
  if (!v) return;
  const float z = qzpc_ee_sub(kwln::near_screen_z(), depth);
  // Both constants are read from guest memory. The second is added after the conversion from
  // degrees, so it is an offset in radians.
  const float k = constant(kFclDegreesToRadians), e = constant(kFclEaseAngle);
  // The corners lie 120 degrees apart around the centre, each with its own radius. Equal radii
  // give an equilateral triangle, and changing one radius moves only that corner.
  const float angles[3] = {angle, qzpc_ee_add(angle, 120.0f), qzpc_ee_sub(angle, 120.0f)};
  const float radii[3] = {r1, r2, r3};
  for (int i = 0; i < 3; ++i) {
    const float theta = qzpc_ee_add(angles[i] * k, e);
    // The vertical part is subtracted because screen y grows downward, so a positive value moves
    // the corner up.
    colour_vertex(v[i], qzpc_ee_add(cx, radii[i] * func_0052e6d8(theta)), qzpc_ee_sub(cy, radii[i] * func_0052e878(theta)),
                  z, colour);
  }
  kwln::im2d_render_primitive(static_cast<int32_t>(kSgPrimTriList), v, 3);
  kwln::set_render_state(kRsTexture, 0);
}
