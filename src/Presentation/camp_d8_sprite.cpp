// Sprite records: the sprite list, the drawer that turns a record into one or two 2D triangle
// strips, the queue drawn in the 2D draw-begin phase and the one-shot draws.
#include <cstring>

#include "Kernel/accessors.h"
#include "Kernel/main.h"
#include "Presentation/presentation.h"
#include "Presentation/spr_set.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_math.h"
#include "sg/sg_raster.h"

// Keeps sprite records in a doubly linked list and turns a record into a textured or plain quad,
// with a second quad when the frame or record asks for extra pixels. New records are appended at
// the tail, func_001125d0 walks from the head so that older ones are drawn first, and freeing
// unlinks them. The one-shot functions pass through the same list: they make a record, draw it and
// free it within one call. All drawing ends in campD8SetSprite, which rewrites a single shared
// vertex block for each strip.
const SprServices& spr_services();
void spr_reset_set_list();

namespace {

// First record of the list, 0 when it is empty; creation and freeing both have to keep it right.
GuestAddress sSpriteHead = 0;
GuestAddress sVertexBlock = 0;  // the drawer's four vertices, reused for the second strip

constexpr uint32_t kRsTexture = 1, kRsAddressing = 2, kRsZTest = 6, kRsShading = 7, kRsZWrite = 8, kRsFilter = 9,
                   kRsSrcBlend = 10, kRsDstBlend = 11, kRsVertexAlpha = 12, kRsFog = 14;

// Sums, differences and quotients go through the runtime's helpers, while products in this file
// use the plain operator.
float fadd(float a, float b) { return qzpc_ee_add(a, b); }
float fsub(float a, float b) { return qzpc_ee_sub(a, b); }
float fdiv(float a, float b) { return qzpc_ee_div(a, b); }

// The console's 32-bit integer arithmetic wraps.
int32_t wsub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
// Signed overflow is undefined in C++, so the sum is formed unsigned: 0x7FFFFFFF plus 1 gives the
// lowest negative value.
int32_t wadd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

CampD8Sprite* sprite_at(GuestAddress a) { return a ? qz_guest_ptr<CampD8Sprite>(a) : nullptr; }

// Console polynomial coefficients of the cosine and sine.
float bits(uint32_t b) { return qzpc_ee_float(b); }

// Cosine's one-minus and sine of r (radians) by the console's series.
void cos_sin(float r, float* one_minus_cos, float* sine) {
  const float t = r * r;
  // Horner's scheme in t, the square of r, with the highest power first; the order of the
  // coefficients therefore matters.
  float p = bits(0xAD47D74E);
  for (uint32_t c : {0x310F74F6u, 0xB493F27Cu, 0x37D00D01u, 0xBAB60B61u, 0x3D2AAAABu}) p = fadd(p * t, bits(c));
  const float m = fsub(0.5f * t, (p * t) * t);
  // The output is taken back from this rounded cosine, so storing m directly could change its last
  // bits.
  const float cosine = fsub(1.0f, m);
  *one_minus_cos = fsub(1.0f, cosine);
  float q = bits(0x2F2EC9D3);
  for (uint32_t c : {0xB2D72F34u, 0x3638EF1Bu, 0xB9500D01u, 0x3C088889u, 0xBE2AAAABu}) q = fadd(q * t, bits(c));
  *sine = fadd(r, (t * r) * q);
}

// One vertex colour from a frame colour word (red in the top byte).
void vertex_colour(uint32_t word, const CampD8Sprite* sp, bool untextured, SgIm2DVertex* v) {
  uint32_t c[4] = {(word >> 24) & 0xFF, (word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF};
  const uint32_t mult[3] = {sp->red, sp->green, sp->blue};
  // The tint is an integer product that rounds down: 200 with a tint of 128 gives 100.
  for (int i = 0; i < 3; ++i) c[i] = c[i] * mult[i] / 255;
  // Textured frames treat 128 as full strength, alpha included: 64 becomes 127, 128 becomes 255,
  // and larger values are held at 255. The tint comes first, so 255 tinted by 128 still ends at
  // 255.
  if (!untextured)
    for (uint32_t& x : c) x = x >= 129 ? 255 : (x * 255) >> 7;
  // Transparency scales alpha and fade is then subtracted: 255 with transparency 55 gives 200, and
  // fade 50 leaves 150. The values are unsigned, so without the comparison below a large fade
  // would wrap instead of ending at 0.
  uint32_t a = c[3] * (255u - sp->transparency) / 255;
  a = a > sp->fade ? a - sp->fade : 0;
  v->r = float(c[0]);
  v->g = float(c[1]);
  v->b = float(c[2]);
  v->a = float(a);
}

// The vertices must come as top left, top right, bottom left, bottom right for the strip to form a
// quad.
void draw_strip(SgIm2DVertex* v, GuestAddress raster, bool untextured) {
  kwln::set_render_state(kRsTexture, untextured ? 0 : raster);
  kwln::im2d_render_primitive(kSgPrimTriStrip, v, 4);
}

// Display size of a frame side: the record's scale applied as an unsigned 32-bit product.
float scaled(int32_t size, uint16_t scale) {
  uint32_t s = static_cast<uint32_t>(size);
  // A scale of 4096 is natural size and 0 means unscaled: side 100 at 6144 gives 614400 >> 12 =
  // 150.
  if (scale) s = (s * scale) >> 12;
  return float(s);
}

// Finds the record's frame, or returns null. The set is handed out only on success, so callers
// must test the result before using it.
const SprFrame* frame_of(const CampD8Sprite* sp, const SprSet** set_out) {
  // Mend: an address that cannot be a set record (not word-aligned) draws nothing.
  if (!sp || !sp->set || (sp->set & 3)) return nullptr;
  const SprSet* s = qz_guest_ptr<SprSet>(sp->set);
  // Mend: a set still loading, or a frame past its table, draws nothing (it read unowned memory).
  if (!s->frameTable || sp->frame < 0 || sp->frame >= int32_t(s->frameCount)) return nullptr;
  *set_out = s;
  return qz_guest_ptr<SprFrame>(s->frameTable) + sp->frame;
}

}  // namespace

GuestAddress sprSpriteListHead() { return sSpriteHead; }
void sprResetLists() {
  // Only the head is cleared; the records are not visited or freed here.
  sSpriteHead = 0;
  spr_reset_set_list();
}

// Links the new record after the predecessor, or at the tail of the list when that is 0. The
// predecessor's next link is overwritten, so it must be the last of its chain. Returns 0 when
// memory runs out.
GuestAddress campD8MakeSprite(GuestAddress predecessor, GuestAddress set, int32_t frame) {
  auto* sp = static_cast<CampD8Sprite*>(kwln::sg_calloc(1, sizeof(CampD8Sprite), kSprAllocHint));
  if (!sp) return 0;  // Mend: no record to fill (the console wrote through a null pointer).
  // The record starts zeroed, which already means no fade, rotation or scaling, but a zero tint
  // would draw black.
  sp->red = sp->green = sp->blue = 255;
  sp->set = set;
  sp->frame = frame;
  const GuestAddress a = qz_h2g(sp);
  GuestAddress last = predecessor;
  if (!last && sSpriteHead) {
    last = sSpriteHead;
    while (sprite_at(last)->next) last = sprite_at(last)->next;
  }
  if (last) {
    sprite_at(last)->next = a;
    sp->prev = last;
  } else {
    // The first record keeps prev at 0, by which maestroSpriteFree later recognises the head.
    sSpriteHead = a;
  }
  return a;
}

void maestroSpriteFree(GuestAddress sprite) {
  CampD8Sprite* sp = sprite_at(sprite);
  if (!sp) return;
  // Without a predecessor the record counts as the head, so the head moves on to its successor, or
  // to 0 if it was alone.
  if (sp->prev) sprite_at(sp->prev)->next = sp->next;
  else sSpriteHead = sp->next;
  if (sp->next) sprite_at(sp->next)->prev = sp->prev;
  kwln::sg_free(sp);
}

// Draws nothing: the record is unlinked and freed, so its address must not be used afterwards.
void campD8SubmitSprite(GuestAddress sprite) { maestroSpriteFree(sprite); }

// Draws one record and leaves it in the list. With set_states 0 the caller's blending, filter and
// depth states stay in force; only the texture is bound here.
void campD8SetSprite(GuestAddress sprite, int32_t set_states) {
  const CampD8Sprite* sp = sprite_at(sprite);
  const SprSet* s = nullptr;
  const SprFrame* f = frame_of(sp, &s);
  if (!f) return;
  const SprServices& sv = spr_services();
  // Mend: a texture index outside the 32 slots names no raster.
  const GuestAddress raster_addr =
      f->textureIndex >= 0 && f->textureIndex < kSprSetRasterSlots ? s->rasters[f->textureIndex] : 0;

  float recip_z = 0.0f;  // Without a main camera there is no near plane: q stays 0.
  if (const auto* camera = static_cast<const uint8_t*>(kwlnGetMainCamera())) {
    float near_clip;
    // The camera is addressed as raw bytes, so the float is copied out instead of being read
    // through a cast pointer.
    std::memcpy(&near_clip, camera + kSgCameraNearClip, 4);
    recip_z = fdiv(1.0f, near_clip);
  }
  if (set_states)
    kwln::set_render_states({{kRsZTest, 1}, {kRsShading, 2}, {kRsZWrite, 1}, {kRsFilter, 2}, {kRsVertexAlpha, 1},
                             {kRsDstBlend, 6}, {kRsSrcBlend, 5}, {kRsAddressing, 4}, {kRsFog, 0}});

  float uL = 0, vT = 0, uR = 0, vB = 0;
  if (raster_addr) {
    const SgRaster* r = qz_guest_ptr<SgRaster>(raster_addr);
    const float W = float(r->width), H = float(r->height);
    // Departure: the coordinates (the console sampler's texel centres) move to GL's texel centres
    // (kwln::im2d_texel_coord), so the first and last texel rows and columns show whole and the
    // transparent border, which the Part's coordinates never reach, is not blended into a sprite's
    // edges (nor a neighbouring frame's texels).
    uL = kwln::im2d_texel_coord(float(f->left), W);
    vT = kwln::im2d_texel_coord(float(f->top), H);
    // Right and bottom are exclusive: a frame from 0 to 32 samples texels 0 to 31, though its
    // width is 32.
    uR = kwln::im2d_texel_coord(float(wsub(f->right, 1)), W);
    vB = kwln::im2d_texel_coord(float(wsub(f->bottom, 1)), H);
  }
  if (set_states) {
    sv.gs_render_state(2, 0x44);
    sv.gs_render_state(3, 0x717FB);
    // The plain blend values are written first and a flag then replaces them. With both flags set
    // the subtractive values win, being written last.
    if (f->blend & kSprBlendAdditive) {
      sv.gs_render_state(2, 0x48);
      sv.gs_render_state(3, 0x71801);
    }
    if (f->blend & kSprBlendSubtractive) {
      sv.gs_render_state(2, 0x42);
      sv.gs_render_state(3, 0x71801);
    }
  }
  // A flip swaps texture coordinates only, so the corners stay put; the second strip uses the
  // swapped coordinates too.
  if (f->flags & kSprFlipVertical) std::swap(vT, vB);
  if (f->flags & kSprFlipHorizontal) std::swap(uL, uR);
  const float uv[4][2] = {{uL, vT}, {uR, vT}, {uL, vB}, {uR, vB}};

  const int32_t base_w = wsub(f->right, f->left);
  int32_t w;
  if (sv.widescreen() && sv.menu_open()) {
    // Three quarters of the display width, so 100 becomes 75. A result of 0, from a width of 0 or
    // 1, falls back on the source width, which is not narrowed.
    const int32_t e = int32_t((uint32_t(uint16_t(f->displayWidth)) * 3) >> 2);
    w = e ? e : base_w;
  } else {
    w = f->displayWidth ? f->displayWidth : base_w;
  }
  const int32_t h = f->displayHeight ? f->displayHeight : wsub(f->bottom, f->top);
  const float width = scaled(w, sp->scaleX), height = scaled(h, sp->scaleY);

  const float px = float(sp->pivotX), py = float(sp->pivotY);
  // Corners are measured from the pivot so that rotation turns about it, and the pivot is added
  // back afterwards. For width 40 and pivot 10 they run from -10 to 30; unrotated at x 100 they
  // land on 100 and 140, before the frame's offset.
  SgV3d pts[4] = {{-px, -py, 0}, {fsub(width, px), -py, 0}, {-px, fsub(height, py), 0},
                  {fsub(width, px), fsub(height, py), 0}};
  if (sp->angle != 0.0f) {
    float angle = sp->angle;
    // Brings the angle into -180 to 180 one turn at a time, so 450 becomes 90. The series in
    // cos_sin is most accurate near zero.
    for (;;) {
      if (angle > 180.0f) angle = fsub(angle, 360.0f);
      else if (angle < -180.0f) angle = fadd(angle, 360.0f);
      else break;
    }
    const float r = fdiv(angle * bits(0x40490FDB), 180.0f);
    float omc, sine;
    cos_sin(r, &omc, &sine);
    // If no matrix can be made, the sprite is still drawn, unrotated.
    if (SgMatrix* m = qzsg_SgMatrixCreate()) {
      static const SgV3d kRotationAxisZ = {0.0f, 0.0f, 1.0f};
      qzsg_SgMatrixRotateOneMinusCosineSine(m, &kRotationAxisZ, omc, sine, CombineReplace);
      qzsg_SgV3dTransformPoints(pts, pts, 4, m);
      qzsg_SgMatrixDestroy(m);
    }
  }
  float X[4], Y[4];
  for (int j = 0; j < 4; ++j) {
    X[j] = fadd(fadd(sp->x, fadd(px, pts[j].x)), float(f->offsetX));
    Y[j] = fadd(fadd(sp->y, fadd(py, pts[j].y)), float(f->offsetY));
  }

  SgIm2DVertex* v = kwln::im2d_vertex_block(&sVertexBlock, 4);
  // Without vertices nothing is drawn, but render states set above remain changed.
  if (!v) return;
  std::memset(v, 0, 4 * sizeof *v);
  const float z = fsub(kwln::near_screen_z(), sp->depth);
  const bool untextured = (f->flags & kSprUntextured) != 0;
  const uint32_t words[4] = {f->colourTopLeft, f->colourTopRight, f->colourBottomLeft, f->colourBottomRight};
  for (int j = 0; j < 4; ++j) {
    v[j].x = X[j];
    v[j].y = Y[j];
    v[j].z = z;
    v[j].u = uv[j][0];
    v[j].v = uv[j][1];
    v[j].recipZ = recip_z;
    vertex_colour(words[j], sp, untextured, &v[j]);
  }
  draw_strip(v, raster_addr, untextured);

  // The second strip smears the outermost texel row or column over the extra pixels.
  enum { TL, TR, BL, BR };
  // Moves a vertex and its texture coordinates only. Depth and colour stay as the first strip set
  // them for that index, so vertex 0 keeps the top left colour wherever it is placed.
  auto place = [&](int j, int corner, float x, float y) {
    v[j].x = x;
    v[j].y = y;
    v[j].u = uv[corner][0];
    v[j].v = uv[corner][1];
  };
  auto itrunc = [](float x) { return qzpc_ee_ftoi(x); };
  // Both rows take the bottom corners' coordinates, so the texture does not change down the strip
  // and the last row is repeated.
  auto below = [&](int32_t B) {
    place(0, BL, X[BL], Y[BL]), place(1, BR, X[BR], Y[BR]);
    place(2, BL, X[BL], fadd(Y[BL], float(B))), place(3, BR, X[BR], fadd(Y[BR], float(B)));
  };
  // The outer edge is converted to a whole number before R is added, so it loses any fraction that
  // the inner edge keeps.
  auto right_of = [&](int32_t R) {
    place(0, TR, X[TR], Y[TR]), place(1, TR, float(wadd(itrunc(X[TR]), R)), Y[TR]);
    place(2, BR, X[BR], Y[BR]), place(3, BR, float(wadd(itrunc(X[BR]), R)), Y[BR]);
  };
  // At most one side is extended. The frame's own extensions come before the record's stretch, so
  // a frame with both extendTop and extendRight grows only at the top.
  if (f->extendTop) {
    const float T = float(f->extendTop);
    place(0, TL, X[TL], fsub(Y[TL], T)), place(1, TR, X[TR], fsub(Y[TR], T));
    place(2, TL, X[TL], Y[TL]), place(3, TR, X[TR], Y[TR]);
  } else if (f->extendBottom) {
    below(f->extendBottom);
  } else if (f->extendLeft) {
    const int32_t L = f->extendLeft;
    place(0, TL, float(wsub(itrunc(X[TL]), L)), Y[TL]), place(1, TL, X[TL], Y[TL]);
    place(2, BL, float(wsub(itrunc(X[BL]), L)), Y[BL]), place(3, BL, X[BL], Y[BL]);
  } else if (f->extendRight) {
    right_of(f->extendRight);
  } else if (sp->stretchHeight) {
    below(sp->stretchHeight);
  } else if (sp->stretchWidth) {
    right_of(sp->stretchWidth);
  } else {
    return;
  }
  draw_strip(v, raster_addr, untextured);
}

// Draws the whole list. Each record with a valid frame sets its own states again, including a
// different filter value from the one given here.
int func_001125d0() {
  kwln::set_render_states({{kRsZTest, 1}, {kRsShading, 2}, {kRsZWrite, 1}, {kRsFilter, 1}, {kRsVertexAlpha, 1},
                           {kRsDstBlend, 6}, {kRsSrcBlend, 5}});
  for (GuestAddress a = sSpriteHead; a;) {
    const GuestAddress next = sprite_at(a)->next;
    campD8SetSprite(a, 1);
    a = next;
  }
  return 0;
}

namespace {
// The display size of a record's frame side (no widescreen rule); 0 without a frame.
float display_side(GuestAddress sprite, bool height) {
  // Measures as the drawer does, scale included, but leaves out rotation and the second strip.
  const CampD8Sprite* sp = sprite_at(sprite);
  const SprSet* s = nullptr;
  const SprFrame* f = frame_of(sp, &s);
  if (!f) return 0.0f;  // Mend: no frame to measure.
  const int32_t shown = height ? f->displayHeight : f->displayWidth;
  const int32_t base = height ? wsub(f->bottom, f->top) : wsub(f->right, f->left);
  return scaled(shown ? shown : base, height ? sp->scaleY : sp->scaleX);
}

// A record made, given its fields, drawn and freed.
struct OneShot {
  // Position and depth have no defaults and must be given; the remaining defaults mean opaque,
  // untinted and unscaled.
  float x, y, depth;
  uint8_t fade = 0, transparency = 0, red = 255, green = 255, blue = 255;
  uint16_t scale = 0;
};
void one_shot(GuestAddress set, int32_t frame, const OneShot& o, int32_t set_states) {
  // Predecessor 0 puts the record at the tail of the shared list, so it must be freed below or the
  // next queue pass would draw it again.
  const GuestAddress a = campD8MakeSprite(0, set, frame);
  CampD8Sprite* sp = sprite_at(a);
  if (!sp) return;
  sp->x = o.x;
  sp->y = o.y;
  sp->fade = o.fade;
  sp->transparency = o.transparency;
  sp->red = o.red;
  sp->green = o.green;
  sp->blue = o.blue;
  sp->scaleX = sp->scaleY = o.scale;
  sp->depth = o.depth;
  campD8SetSprite(a, set_states);
  maestroSpriteFree(a);
}
}  // namespace

float func_001126b0(GuestAddress sprite) { return display_side(sprite, false); }
float func_00112740(GuestAddress sprite) { return display_side(sprite, true); }

void func_001159f0(int32_t, GuestAddress set, int32_t frame, float x, float y, uint8_t fade, float depth) {
  OneShot o{x, y, depth};
  o.fade = fade;
  one_shot(set, frame, o, 1);
}
void func_00115ad0(int32_t, GuestAddress set, int32_t frame, float x, float y, uint8_t fade, uint8_t transparency,
                   float depth) {
  OneShot o{x, y, depth};
  o.fade = fade;
  o.transparency = transparency;
  one_shot(set, frame, o, 1);
}
void func_00115bc0(int32_t, GuestAddress set, int32_t frame, float x, float y, uint8_t fade, uint8_t red,
                   uint8_t green, uint8_t blue, float depth) {
  OneShot o{x, y, depth};
  o.fade = fade, o.red = red, o.green = green, o.blue = blue;
  one_shot(set, frame, o, 1);
}
void func_00115cd0(int32_t, GuestAddress set, int32_t frame, float x, float y, uint8_t fade, uint8_t red,
                   uint8_t green, uint8_t blue, float depth) {
  OneShot o{x, y, depth};
  o.fade = fade, o.red = red, o.green = green, o.blue = blue;
  // Passes 0 for the states, the one difference from func_00115bc0: the caller must have set
  // blending and filtering beforehand.
  one_shot(set, frame, o, 0);
}
void func_00115de0(int32_t, GuestAddress set, int32_t frame, float x, float y, uint16_t scale, uint8_t fade,
                   uint8_t red, uint8_t green, uint8_t blue, float depth) {
  OneShot o{x, y, depth};
  // One scale serves both axes, in units of 4096: 2048 halves the sprite and 0 leaves its size
  // alone.
  o.fade = fade, o.red = red, o.green = green, o.blue = blue, o.scale = scale;
  one_shot(set, frame, o, 1);
}

QZ_NATIVE(0x1125D0, func_001125d0, "i");
QZ_NATIVE(0x1126B0, func_001126b0, "xi");
QZ_NATIVE(0x112740, func_00112740, "xi");
QZ_NATIVE_NOSIG(0x1159F0, func_001159f0);
QZ_NATIVE_NOSIG(0x115AD0, func_00115ad0);
QZ_NATIVE_NOSIG(0x115BC0, func_00115bc0);
QZ_NATIVE_NOSIG(0x115CD0, func_00115cd0);
QZ_NATIVE_NOSIG(0x115DE0, func_00115de0);
