// Immediate 2D quads: plain and additive rectangles, whole or partial textures, the 640-wide
// band and free quadrilaterals, each drawn at once as immediate 2D triangle strips through the
// same engine path as the sprite drawer, keeping nothing between calls.
#include <cstring>

#include "Kernel/accessors.h"
#include "Kernel/main.h"
#include "Presentation/presentation.h"
#include "Presentation/spr_set.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"

const SprServices& spr_services();

namespace {

GuestAddress sVertexBlock = 0;  // this drawer's four vertices

constexpr uint32_t kRsTexture = 1, kRsAddressing = 2, kRsZTest = 6, kRsShading = 7, kRsZWrite = 8, kRsFilter = 9,
                   kRsSrcBlend = 10, kRsDstBlend = 11, kRsVertexAlpha = 12;
constexpr uint32_t kFilterNearest = 1, kFilterLinear = 2;
enum class Blend { kNormal, kAdditive };

float fadd(float a, float b) { return qzpc_ee_add(a, b); }
float fdiv(float a, float b) { return qzpc_ee_div(a, b); }

// 1 / the main camera's near clip; without a main camera there is no near plane and q stays 0.
float recip_z() {
  const auto* camera = static_cast<const uint8_t*>(kwlnGetMainCamera());
  if (!camera) return 0.0f;
  float near_clip;
  std::memcpy(&near_clip, camera + kSgCameraNearClip, 4);
  return fdiv(1.0f, near_clip);
}

void set_states(uint32_t filter, Blend blend) {
  kwln::set_render_states({{kRsZTest, 1}, {kRsShading, 2}, {kRsZWrite, 1}, {kRsFilter, filter}, {kRsVertexAlpha, 1},
                           {kRsDstBlend, 6}, {kRsSrcBlend, 5}, {kRsAddressing, 4}});
  const SprServices& sv = spr_services();
  if (blend == Blend::kAdditive) {
    sv.gs_render_state(2, 0x48);
    sv.gs_render_state(3, 0x71801);
  } else {
    sv.gs_render_state(2, 0x44);
    sv.gs_render_state(3, 0x717FB);
  }
}

// The raster of an engine texture (its first word); 0 for none.
GuestAddress raster_of(GuestAddress texture) { return texture ? qz_guest_read32(texture) : 0; }

// Four vertices in strip order (top-left, top-right, bottom-left, bottom-right).
struct Quad {
  float x[4], y[4], u[4] = {}, v[4] = {};
  uint32_t rgb = 0;         // red << 16 | green << 8 | blue
  int32_t alpha[4] = {};    // per vertex
};

Quad rect(float x, float y, float x2, float y2, uint32_t colour) {
  Quad q{{x, x2, x, x2}, {y, y, y2, y2}};
  q.rgb = colour >> 8;
  for (int32_t& a : q.alpha) a = int32_t(colour & 0xFF);
  return q;
}
// The texel span from the edge `from` to the edge `to` (less than `from` for a mirrored span) as
// the coordinates of the quad's first and last vertex at GL's texel centres
// (kwln::im2d_texel_coord): the first pixel shows the first texel the span meets, which for a
// mirrored span is the one before the edge `from`.
void texel_span(float from, float to, float size, float* first, float* last) {
  const float back = to < from ? 1.0f : 0.0f;
  *first = kwln::im2d_texel_coord(qzpc_ee_sub(from, back), size);
  *last = kwln::im2d_texel_coord(qzpc_ee_sub(to, back), size);
}

// u from u0 to u1 (fractions of the image's width) and v from 0 to 1 across the quad. Departure:
// the coordinates move to GL's texel centres (kwln::im2d_texel_coord), so that the image's first
// texel column and row show whole, not half blended with the transparent border. Without a raster
// they stay the Part's.
void image_span(Quad& q, GuestAddress raster, float u0, float u1) {
  float left = u0, right = u1, top = 0.0f, bottom = 1.0f, W, H;
  if (kwln::im2d_raster_size(raster, &W, &H)) {
    left = kwln::im2d_texel_coord(u0 * W, W), right = kwln::im2d_texel_coord(u1 * W, W);
    top = kwln::im2d_texel_coord(0.0f, H), bottom = kwln::im2d_texel_coord(H, H);
  }
  const float u[4] = {left, right, left, right}, v[4] = {top, top, bottom, bottom};
  std::memcpy(q.u, u, sizeof u);
  std::memcpy(q.v, v, sizeof v);
}

// Choice: an untextured quad sets no raster (texture state 0), so no earlier texture shows.
void draw(const Quad& q, float depth, GuestAddress raster) {
  SgIm2DVertex* v = kwln::im2d_vertex_block(&sVertexBlock, 4);
  if (!v) return;
  std::memset(v, 0, 4 * sizeof *v);
  const float z = qzpc_ee_sub(kwln::near_screen_z(), depth);
  const float q_z = recip_z();
  for (int j = 0; j < 4; ++j) {
    v[j].x = q.x[j];
    v[j].y = q.y[j];
    v[j].z = z;
    v[j].recipZ = q_z;
    v[j].u = q.u[j];
    v[j].v = q.v[j];
    v[j].r = float((q.rgb >> 16) & 0xFF);
    v[j].g = float((q.rgb >> 8) & 0xFF);
    v[j].b = float(q.rgb & 0xFF);
    v[j].a = float(q.alpha[j]);
  }
  kwln::set_render_state(kRsTexture, raster);
  kwln::im2d_render_primitive(kSgPrimTriStrip, v, 4);
}

void plain_rect(Blend blend, float depth, uint32_t colour, float x, float y, float width, float height) {
  set_states(kFilterNearest, blend);
  draw(rect(x, y, fadd(x, width), fadd(y, height), colour), depth, 0);
}

void texture_rect(Blend blend, bool widescreen_rule, float depth, uint32_t colour, float x, float y, int32_t width,
                  int32_t height, GuestAddress texture) {
  set_states(kFilterLinear, blend);
  // Departure: the whole image clamps at the texture's edges over the Part's border addressing
  // (kwln::Im2dClampedEdges), so an enlarged one shows nothing beneath its right and bottom edges.
  const kwln::Im2dClampedEdges clamped(true, true);
  float x2 = fadd(x, float(width));
  const float y2 = fadd(y, float(height));
  if (widescreen_rule && spr_services().widescreen()) x = x * 0.75f, x2 = x2 * 0.75f;
  Quad q = rect(x, y, x2, y2, colour);
  const GuestAddress raster = raster_of(texture);
  image_span(q, raster, 0.0f, 1.0f);
  draw(q, depth, raster);
}

}  // namespace

void im2dDrawStripQuad(const float x[4], const float y[4], const float u[4], const float v[4], uint32_t rgb,
                       const int32_t alpha[4], float depth, GuestAddress raster) {
  Quad q;
  std::memcpy(q.x, x, sizeof q.x);
  std::memcpy(q.y, y, sizeof q.y);
  std::memcpy(q.u, u, sizeof q.u);
  std::memcpy(q.v, v, sizeof q.v);
  std::memcpy(q.alpha, alpha, sizeof q.alpha);
  q.rgb = rgb;
  draw(q, depth, raster);
}

// Width and height come as floats here (the callers' signature); the Part's integers convert
// exactly for every size a screen has.
void func_00113a30(float depth, uint32_t colour, float x, float y, float width, float height) {
  plain_rect(Blend::kNormal, depth, colour, x, y, width, height);
}
void func_00113d80(float depth, uint32_t colour, float x, float y, float width, float height) {
  plain_rect(Blend::kAdditive, depth, colour, x, y, width, height);
}

void func_001140d0(float depth, uint32_t colour, float x, float y, int32_t width, int32_t height,
                   GuestAddress texture) {
  texture_rect(Blend::kNormal, true, depth, colour, x, y, width, height, texture);
}
void func_00114af0(float depth, uint32_t colour, float x, float y, int32_t width, int32_t height,
                   GuestAddress texture) {
  texture_rect(Blend::kAdditive, false, depth, colour, x, y, width, height, texture);
}

void func_00114e70(int32_t flip, float depth, uint32_t colour, float x, float y, float u, float v, int32_t width,
                   int32_t height, GuestAddress texture) {
  set_states(kFilterLinear, Blend::kNormal);
  float x2 = fadd(x, float(width));
  const float y2 = fadd(y, float(height));
  if (spr_services().widescreen()) x = x * 0.75f, x2 = x2 * 0.75f;
  Quad q = rect(x, y, x2, y2, colour);
  const GuestAddress raster = raster_of(texture);
  // Mend: without a texture or raster there is no size to divide by; the coordinates stay 0.
  float W, H;
  if (kwln::im2d_raster_size(raster, &W, &H)) {
    // Departure: the texel rectangle's edges move to GL's texel centres (texel_span), so that its
    // first texel column and row show whole, not half blended with the texels or the transparent
    // border before them, and a mirrored rectangle shows its last texel first.
    const float uR0 = fadd(u, float(width)), vB0 = fadd(v, float(height));
    float uL, uR, vT, vB;
    if (flip == 1) texel_span(uR0, u, W, &uL, &uR);
    else texel_span(u, uR0, W, &uL, &uR);
    if (flip == 2) texel_span(vB0, v, H, &vT, &vB);
    else texel_span(v, vB0, H, &vT, &vB);
    const float us[4] = {uL, uR, uL, uR}, vs[4] = {vT, vT, vB, vB};
    std::memcpy(q.u, us, sizeof us);
    std::memcpy(q.v, vs, sizeof vs);
  }
  draw(q, depth, raster);
}

void func_00114450(float depth, uint32_t colour, int32_t edge_alpha, float x, float y, int32_t, int32_t height,
                   GuestAddress texture) {
  set_states(kFilterLinear, Blend::kNormal);
  // Departure: the whole image clamps at the texture's edges over the Part's border addressing
  // (kwln::Im2dClampedEdges), so an enlarged one shows nothing beneath its right and bottom edges.
  const kwln::Im2dClampedEdges clamped(true, true);
  const GuestAddress raster = raster_of(texture);
  const float y2 = fadd(y, float(height));
  const float mid = fadd(x, 320.0f);
  Quad left = rect(x, y, mid, y2, colour);
  image_span(left, raster, 0.0f, 0.5f);
  left.alpha[0] = left.alpha[2] = edge_alpha & 0xFF;
  draw(left, depth, raster);
  Quad right = rect(mid, y, fadd(x, 640.0f), y2, colour);
  image_span(right, raster, 0.5f, 1.0f);
  draw(right, depth, raster);
}

void func_00115350(float depth, uint32_t colour, MixVec2 p0, MixVec2 p1, MixVec2 p2, MixVec2 p3, int32_t a0,
                   int32_t a1, int32_t a2, int32_t a3) {
  set_states(kFilterNearest, Blend::kNormal);
  Quad q{{p0.x, p1.x, p2.x, p3.x}, {p0.y, p1.y, p2.y, p3.y}};
  q.rgb = colour >> 8;
  const int32_t a[4] = {a0, a1, a2, a3};
  for (int j = 0; j < 4; ++j) q.alpha[j] = a[j];
  draw(q, depth, 0);
}

QZ_NATIVE_NOSIG(0x113A30, func_00113a30);
QZ_NATIVE_NOSIG(0x113D80, func_00113d80);
QZ_NATIVE_NOSIG(0x1140D0, func_001140d0);
QZ_NATIVE_NOSIG(0x114AF0, func_00114af0);
QZ_NATIVE_NOSIG(0x114E70, func_00114e70);
QZ_NATIVE_NOSIG(0x114450, func_00114450);
QZ_NATIVE_NOSIG(0x115350, func_00115350);
