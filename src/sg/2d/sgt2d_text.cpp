// Text drawing: the immediate drawer (glyph quads through immediate 3D, up to 64 a draw) and the
// outline drawer (glyph paths with the brush), and the path drawing the outline glyphs go through.
#include <cstdio>

#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/trap.h"
#include "sg/2d/sgt2d_text.h"
#include "sg/sg.h"
#include "sg/sg_float.h"
#include "sg/sg_im3d.h"
#include "sg/sg_texture.h"

using namespace t2dfont;

namespace {

constexpr int32_t kBatchQuads = 64;
constexpr int32_t kTriangleList = 3;
constexpr uint32_t kTransformFlags = 5;
constexpr int32_t kStateRaster = 1, kStateFilter = 9;

struct ImmediateVertex3d {
  float x, y, z;
  uint8_t rgba[4];
  uint32_t unwritten[3];
  float u, v;
};
static_assert(sizeof(ImmediateVertex3d) == kSgIm3DVertexStride);

struct Point2d {
  float x, y;
};

void set_render_state(int32_t state, uint32_t value) {
  if (const GuestAddress set = qz_guest_read32(kSgDeviceRenderStateSetWord))
    qz_fn_call_target<int(int32_t, uint32_t)>(set, qz_fn_sig_parse("iii"))(state, value);
}

void flush(ImmediateVertex3d* vertices, int32_t quads, GuestAddress toWorld) {
  if (!qzsg_SgIm3DTransform(vertices, 4 * quads, qz_g2h(toWorld), kTransformFlags)) return;
  qzsg_SgIm3DRenderIndexedPrimitive(kTriangleList, t2d().quadIndices, 6 * quads);
  qzsg_SgIm3DEnd();
}

// The brush colour at s across the text: start + s x change, per channel.
void shade(uint8_t* out, const float* start, const float* change, float s) {
  for (int c = 0; c < 4; ++c) out[c] = brush_colour_byte(sgf::add(start[c], s * change[c]));
}

// Push, then move to the position, scale to the height and lower by the baseline.
void enter_text(const Font2d* font, const Point2d* at, float height) {
  func_004aaa60();
  func_004aae00(at->x, at->y);
  func_004aada0(height, height);
  func_004aae00(0.0f, sgf::neg(font->baseline));
}

}  // namespace

GuestAddress func_004a6eb0(GuestAddress fontAddress, GuestAddress string, GuestAddress position, GuestAddress brushAddress,
                           float height) {
  Toolkit2dState& s = t2d();
  const float z = s.flatDepth;
  if (!fontAddress) return 0;
  const auto* font = qz_guest_ptr<Font2d>(fontAddress);
  auto* at = qz_guest_ptr<Point2d>(position);
  auto* brush = qz_guest_ptr<Brush2d>(brushAddress);
  enter_text(font, at, height);
  const GuestAddress toWorld = func_004aae60();
  const float inverse = sgf::div(1.0f, func_004a9560(const_cast<Font2d*>(font), static_cast<int32_t>(string), 1.0f));
  // Mend: without a vertex scratch (the brush module's open got no block) nothing is drawn; the
  // text is still laid out and the position moves.
  auto* vertices = s.vertexScratch ? qz_guest_ptr<ImmediateVertex3d>(s.vertexScratch) : nullptr;
  float pen = 0.0f;
  int32_t quads = 0;
  GuestAddress current = 0;
  Text text(font, string);
  for (uint32_t code; (code = text.next()) != 0;) {
    const Font2dGlyph* g = glyph_of(font, code);
    if (!g) continue;
    if (vertices) {
      if (g->texture != current || quads == kBatchQuads) {
        if (quads) flush(vertices, quads, toWorld);
        if (g->texture != current) {
          const auto* texture = qz_guest_ptr<SgTexture>(g->texture);
          set_render_state(kStateFilter, texture->filterAddressing & 0xFF);
          set_render_state(kStateRaster, texture->raster);
          current = g->texture;
        }
        quads = 0;
        if (brush->texture) brush->flags &= ~kBrush2dTextured;
      }
      const float x0 = pen, x1 = sgf::add(pen, g->advance);
      ImmediateVertex3d* v = vertices + 4 * quads;
      v[0].x = x0, v[0].y = 0.0f, v[0].u = g->texLeft, v[0].v = g->texBottom;
      v[1].x = x0, v[1].y = 1.0f, v[1].u = g->texLeft, v[1].v = g->texTop;
      v[2].x = x1, v[2].y = 0.0f, v[2].u = g->texRight, v[2].v = g->texBottom;
      v[3].x = x1, v[3].y = 1.0f, v[3].u = g->texRight, v[3].v = g->texTop;
      for (int k = 0; k < 4; ++k) v[k].z = z;
      if (brush->flags & kBrush2dShaded) {
        const float s0 = x0 * inverse, s1 = x1 * inverse;
        shade(v[0].rgba, brush->colourB, brush->colourDeltaB, s0);
        shade(v[1].rgba, brush->colourA, brush->colourDeltaA, s0);
        shade(v[2].rgba, brush->colourB, brush->colourDeltaB, s1);
        shade(v[3].rgba, brush->colourA, brush->colourDeltaA, s1);
      } else {
        for (int k = 0; k < 4; ++k)
          for (int c = 0; c < 4; ++c) v[k].rgba[c] = brush->rgba[c];
      }
      ++quads;
    }
    pen = sgf::add(pen, sgf::add(g->advance, font->spacing));
  }
  if (quads) flush(vertices, quads, toWorld);
  at->x = sgf::add(at->x, height * pen);
  func_004aad50();
  return fontAddress;
}
QZ_NATIVE(0x4A6EB0, func_004a6eb0, "iiiiix");

GuestAddress func_004a6ce0(GuestAddress fontAddress, GuestAddress string, GuestAddress position, GuestAddress brush,
                           float height) {
  if (!fontAddress) return 0;
  const auto* font = qz_guest_ptr<Font2d>(fontAddress);
  enter_text(font, qz_guest_ptr<Point2d>(position), height);
  Text text(font, string);
  for (uint32_t code; (code = text.next()) != 0;) {
    const Font2dGlyph* g = glyph_of(font, code);
    if (!g || g->texture) continue;
    thunk_FUN_0046bab0(g->path, brush);
    func_004aae00(sgf::add(g->advance, font->spacing), 0.0f);
  }
  func_004aad50();
  return fontAddress;
}
QZ_NATIVE(0x4A6CE0, func_004a6ce0, "iiiiix");

void thunk_FUN_0046bab0(GuestAddress path, GuestAddress brush) { func_0046bab0(path, brush); }
QZ_NATIVE(0x4ACE70, thunk_FUN_0046bab0, "vii");

// The engine's path drawing has no body of its own here: it fills the path with the brush under
// the current transformation through the platform path fill.
void func_0046bab0(GuestAddress path, GuestAddress brush) {
  if (!path) return;
  func_0046bd00(path, brush);
}
QZ_NATIVE(0x46BAB0, func_0046bab0, "vii");
