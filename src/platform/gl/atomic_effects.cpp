// The material-effect passes of atomic drawing (a second texture blended over the first, and an
// additive sphere-mapped environment pass) and the widescreen panel adjustment that stretches
// whole-screen model parts in the layout rules' model-fit mode while comic-panel pictures keep
// their size.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/gl/atomic.h"
#include "platform/gl/aspect.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gs_render_state.h"
#include "platform/gl/texture_bind.h"
#include "platform/gl/widescreen.h"
#include "sg/sg_material.h"
#include "sg/sg_raster.h"
#include "sg/sg_texture.h"

namespace {

// One x, y offset for each of the panel codes 2 to 5, stored at index code - 2. Codes 6 to 9 read
// it back at code - 6, so a model part drawn with code 7 takes the offset that panel code 3 left.
float sModelAnchor[4][2];
bool sModelUvActive = false;

bool fx_slot_on(uint32_t n, uint32_t fallback) { return qzgl_render_state_or(n, fallback) != 0; }

// Indices are 32-bit, so the range's first index is scaled by 4 to bytes. index_base is the byte
// offset at which the index data begins in the bound element buffer, not zero when the near-plane
// cut placed it in the ring.
void fx_draw_range(const QzglBucketRange& r, size_t index_base) {
  qzgl_glDrawElements(GL_TRIANGLES, GLsizei(r.count), GL_UNSIGNED_INT,
                      reinterpret_cast<const void*>(size_t(r.first) * 4 + index_base));
}

// Binds a material-effect texture (an SgTexture's guest address) to unit 0.
bool bind_effect_texture(GuestAddress texture) {
  // Guest address 0 and a texture without a raster both count as a failed bind, and the calling
  // pass then skips its draw.
  const SgTexture* t = texture ? qz_guest_ptr<SgTexture>(texture) : nullptr;
  if (!t || !t->raster) return false;
  return qzgl_texture_bind_sampler(qz_g2h(t->raster), t->filterAddressing) != 0;
}

// The slot (word offset 0 or 16) of a material-effects record with the kind, or -1.
int slot_of(const uint32_t* fx, uint32_t kind) { return fx[8] == kind ? 0 : fx[24] == kind ? 16 : -1; }

// Restores what the passes changed of the console state: blending (slot 12) and depth (6, 8).
void restore_blend_depth() {
  // The passes overwrite the blend equation and factors, so enabling GL_BLEND alone would leave
  // theirs in force; the game's blend state is applied anew instead.
  if (fx_slot_on(12, 0)) qzgl_sky_apply_blend();
  else qzgl_glDisable(GL_BLEND);
  qzgl_depth_apply_values(fx_slot_on(6, 1), fx_slot_on(8, 1));
}

// A point in model x, y.
struct P2 {
  float x, y;
};

// Twice the signed area of triangle o, a, b: positive when b lies left of the line from o to a,
// zero when the three are collinear. (0,0), (1,0), (0,1) gives 1.
float cross(P2 o, P2 a, P2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

void report_invalid(QzglAtomicEntry* entry) {
  // Mend: one line per cache entry, not one a draw (the draw still fails each time).
  if (entry->panel_reported) return;
  entry->panel_reported = 1;
  fprintf(stderr, "qzgl_atomic: invalid all-out portrait mask\n");
}

// The clip uniform under x' = sx x + ox w, y' = sy y + oy w.
void set_clip(const float clip[16], float sx, float sy, float ox, float oy) {
  // The matrix is stored by columns, so clip[4 * j + 3] is the w row. Adding ox times that row
  // moves a point by exactly ox after the divide by w, whatever its depth. The z and w rows pass
  // through unchanged, so depth and fog stay as they were.
  for (int j = 0; j < 4; ++j) {
    sD[kDMvp + j][0] = sx * clip[4 * j] + ox * clip[4 * j + 3];
    sD[kDMvp + j][1] = sy * clip[4 * j + 1] + oy * clip[4 * j + 3];
    sD[kDMvp + j][2] = clip[4 * j + 2];
    sD[kDMvp + j][3] = clip[4 * j + 3];
  }
}

void clear_model_uv() {
  // A zero first component fails the shader's "greater than 1" test and hands texture coordinates
  // back to the UV matrix. The fourth component holds the light mode and must not be cleared here.
  sD[kDModelUv][0] = sD[kDModelUv][1] = sD[kDModelUv][2] = 0;
  sModelUvActive = false;
}

}  // namespace

uint32_t qzgl_matfx_blend_factor(uint32_t code) {
  switch (code) {
    case 1: return GL_ZERO;
    case 2: return GL_ONE;
    case 3: return GL_SRC_COLOR;
    case 4: return GL_ONE_MINUS_SRC_COLOR;
    case 5: return GL_SRC_ALPHA;
    case 6: return GL_ONE_MINUS_SRC_ALPHA;
    case 7: return GL_DST_ALPHA;
    case 8: return GL_ONE_MINUS_DST_ALPHA;
    case 9: return GL_DST_COLOR;
    case 10: return GL_ONE_MINUS_DST_COLOR;
    // Code 0 and codes above 10 also end here.
    default: return GL_SRC_ALPHA_SATURATE;
  }
}

// Draws the range a second time with the second texture, using the material's own blend factors.
// It borrows the shared uniform array, so what it changes is put back before returning.
void atomic_dual_pass(const SgpMaterial* material, const QzglBucketRange& range, size_t index_base) {
  const uint32_t* fx = qzgl_matfx_record(material);
  if (!fx) return;
  const int dual = slot_of(fx, 4);
  if (dual < 0) return;
  float uvm[3][2] = {{1, 0}, {0, 1}, {0, 0}};
  // Effect type 6 pairs the second texture with a UV transform held in the slot of kind 5. Without
  // such a slot or matrix the identity stays.
  if (fx[32] == 6) {
    const int uv = slot_of(fx, 5);
    // The word after the slot's first is the second texture's matrix; bind_material uses the first
    // word for the base texture.
    const GuestAddress m = uv >= 0 ? fx[uv + 1] : 0;
    if (m) {
      const SgMatrix* u = qz_guest_ptr<SgMatrix>(m);
      uvm[0][0] = u->right.x, uvm[0][1] = u->right.y;
      uvm[1][0] = u->up.x, uvm[1][1] = u->up.y;
      uvm[2][0] = u->pos.x, uvm[2][1] = u->pos.y;
    }
  }
  if (!bind_effect_texture(fx[dual])) {
    bind_material(material);
    return;
  }
  // All four components of each row are saved, because the fourth ones carry the image size
  // written by d_sampling and not part of the matrix.
  float saved_uvm[3][4];
  std::memcpy(saved_uvm, sD[kDUvM], sizeof saved_uvm);
  const float border = d_border(), textured = d_textured(), func = d_alpha_func(), date = d_date();
  for (int i = 0; i < 3; ++i) sD[kDUvM + i][0] = uvm[i][0], sD[kDUvM + i][1] = uvm[i][1], sD[kDUvM + i][2] = 0;
  // Must follow the texture bind: it takes no texture argument and asks the binder for border mode
  // and image size.
  d_sampling(true);
  d_textured() = 1;
  // bind_material does not write the alpha function or the destination alpha test, so the saved
  // values put back below are what later draws depend on.
  d_alpha_func() = 0;
  d_date() = 0;
  d_use_uv2() = 1;
  // The flush picks the program variant and uploads the array, so the uniform changes for this
  // pass have to be made before it.
  d_flush();
  const uint32_t src = qzgl_matfx_blend_factor(fx[dual + 1]), dst = qzgl_matfx_blend_factor(fx[dual + 2]);
  qzgl_glEnable(GL_BLEND);
  qzgl_glBlendEquation(GL_FUNC_ADD);
  // Alpha uses ONE and ZERO, so the destination alpha is replaced by this pass's alpha and the
  // material's factors act on colour alone.
  qzgl_glBlendFuncSeparate(src, dst, GL_ONE, GL_ZERO);
  qzgl_glDepthMask(GL_FALSE);
  fx_draw_range(range, index_base);
  d_use_uv2() = 0;
  d_date() = date;
  d_alpha_func() = func;
  std::memcpy(sD[kDUvM], saved_uvm, sizeof saved_uvm);
  d_border() = border;
  d_textured() = textured;
  bind_material(material);
  restore_blend_depth();
}

void atomic_env_pass(const SgpMaterial* material, const QzglBucketRange& range, size_t index_base) {
  const uint32_t* fx = qzgl_matfx_record(material);
  if (!fx) return;
  const int env = slot_of(fx, 2);
  // Both words must match exactly. The test comes before any state is touched, so leaving here
  // needs no restore.
  if (env < 0 || fx[env + 10] != 0x68 || fx[env + 11] != 0x80) return;
  if (!bind_effect_texture(fx[env + 1])) {
    bind_material(material);
    return;
  }
  float coefficient;
  // The word holds the bits of a float, so it is copied and not converted: 0x3F800000 reads as
  // 1.0.
  std::memcpy(&coefficient, &fx[env + 2], 4);
  const float func = d_alpha_func(), date = d_date();
  float fog[3];
  std::memcpy(fog, sD[kDFogColor], sizeof fog);
  d_textured() = 1;
  d_sampling(true);
  d_date() = 0;
  d_alpha_func() = 0;
  // With black fog the added light fades to nothing with distance. The scene's fog colour would
  // otherwise be added a second time over the base pass.
  sD[kDFogColor][0] = sD[kDFogColor][1] = sD[kDFogColor][2] = 0;
  // A non-zero first component makes the vertex shader take UVs from the transformed normal and
  // the fragment shader replace the vertex colour with the second component. A coefficient of 1
  // therefore adds the texture at half strength.
  sD[kDEnv][0] = 1;
  sD[kDEnv][1] = coefficient * 0.5f;
  d_flush();
  qzgl_glEnable(GL_BLEND);
  qzgl_glBlendEquation(GL_FUNC_ADD);
  qzgl_glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ZERO);
  qzgl_depth_apply_values(fx_slot_on(6, 1), fx_slot_on(8, 1));
  fx_draw_range(range, index_base);
  // Nothing in bind_material resets these two, so leaving them set would sphere-map the draws that
  // follow.
  sD[kDEnv][0] = 0;
  sD[kDEnv][1] = 0;
  d_date() = date;
  d_alpha_func() = func;
  std::memcpy(sD[kDFogColor], fog, sizeof fog);
  bind_material(material);
  restore_blend_depth();
}

// Finds the outline edges and a reference triangle of a flat mask and stores them in the cache
// entry. The count is set to 255 first, so that an early return leaves the entry marked invalid
// and qzgl_panel_apply does not analyse it again.
bool qzgl_panel_analyse(QzglAtomicEntry* entry, const QzglGeometryView& view) {
  entry->panel_edge_count = 255;
  const int32_t n = view.vertex_count;
  // The limit of 8 vertices also bounds the local array in qzgl_panel_apply, which is indexed by
  // the same vertex count.
  if (n < 3 || n > 8 || !view.positions) return false;
  P2 p[8];
  float uv[8][2] = {};
  for (int32_t i = 0; i < n; ++i) {
    p[i] = P2{view.positions[3 * i], view.positions[3 * i + 1]};
    if (view.uv0) uv[i][0] = view.uv0[2 * i], uv[i][1] = view.uv0[2 * i + 1];
  }
  // The largest triangle containing vertex 0 becomes the reference, since its screen-to-UV inverse
  // suffers least from rounding. If even that has almost no area, the mask is a line or a point
  // and is refused.
  float best = 0;
  for (int32_t i = 1; i < n; ++i)
    for (int32_t j = i + 1; j < n; ++j) {
      const float c = std::fabs(cross(p[0], p[i], p[j]));
      if (c > best) best = c, entry->panel_ref[0] = uint8_t(i), entry->panel_ref[1] = uint8_t(j);
    }
  if (best < 1e-6f) return false;
  int edges = 0;
  for (int32_t a = 0; a < n; ++a)
    for (int32_t b = a + 1; b < n; ++b) {
      bool left = false, right = false;
      for (int32_t v = 0; v < n; ++v) {
        if (v == a || v == b) continue;
        const float s = cross(p[a], p[b], p[v]);
        if (s > 1e-6f) left = true;
        else if (s < -1e-6f) right = true;
      }
      // A pair with vertices on both sides is a diagonal. In a square numbered around its rim,
      // pair 0-2 has 1 and 3 on opposite sides and is dropped, leaving four edges. Extra collinear
      // vertices give extra pairs, which can exceed the limit of 8.
      if (left && right) continue;
      if (edges == 8) return false;
      const float dx = std::fabs(p[b].x - p[a].x), dy = std::fabs(p[b].y - p[a].y);
      uint8_t kind = 0;
      // Kind 1 is an upright edge of constant u, kind 2 a level edge of constant v, kind 0 the
      // rest. The lean allowed is 1 in 100: dx 0.005 against dy 1 is still upright.
      if (dy * 0.01f >= dx && std::fabs(uv[a][0] - uv[b][0]) < 0.01f) kind = 1;
      else if (dx * 0.01f >= dy && std::fabs(uv[a][1] - uv[b][1]) < 0.01f) kind = 2;
      entry->panel_edges[edges][0] = uint8_t(a);
      entry->panel_edges[edges][1] = uint8_t(b);
      entry->panel_edges[edges][2] = kind;
      ++edges;
    }
  entry->panel_edge_count = uint8_t(edges);
  return true;
}

// Code 1 and panels scale x and y by a, codes 6 to 9 shift by a stored panel offset, code 10
// widens x alone, and others leave the matrix as it is. Panels also get a UV correction. The clip
// uniform is already rewritten when a bad panel returns 0.
int qzgl_panel_apply(QzglAtomicEntry* entry, const QzglGeometryView& view, int32_t code, float a,
                     const float clip[16]) {
  float sx = 1, sy = 1, ox = 0, oy = 0;
  const bool panel = code >= 2 && code <= 5;
  if (code == 1 || panel) sx = sy = a;
  else if (code >= 6 && code <= 9) {
    // Until the matching panel has been applied its bit is clear and the part is drawn without a
    // shift, so panels have to come first.
    if (sModelAnchorValid & (1u << (code - 6))) ox = sModelAnchor[code - 6][0], oy = sModelAnchor[code - 6][1];
  } else if (code == 10) {
    sx = a;
  }
  set_clip(clip, sx, sy, ox, oy);
  if (!panel) {
    clear_model_uv();
    return 1;
  }
  // An accepted mask has at least three edges, so a count of 0 can only mean not yet analysed.
  if (entry->panel_edge_count == 0) qzgl_panel_analyse(entry, view);
  if (entry->panel_edge_count == 255) {
    report_invalid(entry);
    return 0;
  }
  // The mask's screen positions (clip x / w, y / w) under the unadjusted matrix.
  P2 s[8];
  for (int32_t i = 0; i < view.vertex_count; ++i) {
    const float* q = view.positions + 3 * i;
    float c[4];
    for (int r = 0; r < 4; ++r) c[r] = clip[r] * q[0] + clip[4 + r] * q[1] + clip[8 + r] * q[2] + clip[12 + r];
    if (std::fabs(c[3]) < 1e-6f) {
      report_invalid(entry);
      return 0;
    }
    s[i] = P2{c[0] / c[3], c[1] / c[3]};
  }
  // Weighs x differences against y differences: with a = 4/3, k is about 1.905, so a dx of 0.1
  // counts as much as a dy of 0.19.
  const float k = a * 640.0f / 448.0f;
  float W = 0, Y = 0, longest = -1, longest0 = -1;
  int kind0 = -1;
  for (int e = 0; e < entry->panel_edge_count; ++e) {
    const P2 pa = s[entry->panel_edges[e][0]], pb = s[entry->panel_edges[e][1]];
    const float dx = pb.x - pa.x, dy = pb.y - pa.y, len = dy * dy + (dx * k) * (dx * k);
    const uint8_t kind = entry->panel_edges[e][2];
    if (kind == 1 || kind == 2) {
      if (len > longest) {
        longest = len;
        // The longest straight edge decides the sideways shift of the picture. An upright edge
        // gives 1 - 1/a towards its own side of the centre, so a = 4/3 gives -0.25 on the left; a
        // level edge gives 0.
        W = kind == 2 ? 0 : ((pa.x + pb.x) * 0.5f < 0 ? -1.0f : 1.0f) * (1.0f - 1.0f / a);
      }
    } else if (std::fabs(dx) * k > std::fabs(dy) && len > longest0) {
      longest0 = len;
      kind0 = e;
    }
  }
  if (kind0 >= 0) {
    const P2 pa = s[entry->panel_edges[kind0][0]], pb = s[entry->panel_edges[kind0][1]];
    const float dx = pb.x - pa.x, dy = pb.y - pa.y;
    // Picks Y so that the picture's slanted edge, moved by (W, Y), falls on the same line as the
    // mask's edge scaled by a. For a level edge at y = -0.5 with W = 0 and a = 4/3, Y is -0.167
    // and the edge lands at -0.667. The choice of kind0 rules out dx = 0.
    Y = (dy * W - (a - 1.0f) * (pa.x * dy - pa.y * dx)) / dx;
  }
  // The reference triangle's screen-to-UV map J and the UV at the screen origin.
  const int32_t r0 = 0, r1 = entry->panel_ref[0], r2 = entry->panel_ref[1];
  float t[3][2] = {};
  if (view.uv0)
    for (int i = 0; i < 2; ++i) t[0][i] = view.uv0[2 * r0 + i], t[1][i] = view.uv0[2 * r1 + i], t[2][i] = view.uv0[2 * r2 + i];
  const float m00 = s[r1].x - s[r0].x, m01 = s[r2].x - s[r0].x, m10 = s[r1].y - s[r0].y, m11 = s[r2].y - s[r0].y;
  const float det = m00 * m11 - m01 * m10;
  // Mend: a reference triangle seen edge-on has no screen-to-UV map (a division by zero); the
  // draw fails as for an invalid mask.
  if (std::fabs(det) < 1e-12f) {
    report_invalid(entry);
    return 0;
  }
  const float i00 = m11 / det, i01 = -m01 / det, i10 = -m10 / det, i11 = m00 / det;
  float J[2][2];
  for (int r = 0; r < 2; ++r) {
    const float u1 = t[1][r] - t[0][r], u2 = t[2][r] - t[0][r];
    // Row r of J is the change of u (0) or v (1) for one unit of screen x and y.
    J[r][0] = u1 * i00 + u2 * i10;
    J[r][1] = u1 * i01 + u2 * i11;
  }
  float uv0[2];
  for (int r = 0; r < 2; ++r) uv0[r] = t[0][r] - (J[r][0] * s[r0].x + J[r][1] * s[r0].y);
  sD[kDModelUv][0] = a;
  // Together with the factor a this makes the shader sample, at scaled position a * s, the picture
  // point a * s - (W, Y). The mask grows while the picture keeps its size and only moves.
  for (int r = 0; r < 2; ++r) sD[kDModelUv][1 + r] = (1.0f - a) * uv0[r] - (J[r][0] * W + J[r][1] * Y);
  sModelUvActive = true;
  sModelAnchor[code - 2][0] = W;
  sModelAnchor[code - 2][1] = Y;
  sModelAnchorValid = uint8_t(sModelAnchorValid | (1u << (code - 2)));
  return 1;
}

int atomic_panel_adjust(QzglAtomicEntry* entry, const QzglGeometryView& view, const SgpMaterial* material,
                        const float clip[16]) {
  return qzgl_panel_apply(entry, view, qzgl_layout_model_material(material), qzgl_aspect_width, clip);
}

// The mask keeps the index within the four entries, so 4 reads entry 0. The pointer refers to live
// storage that the next panel draw may change.
const float* qzgl_panel_anchor(int panel) { return sModelAnchor[panel & 3]; }

void qzgl_atomic_effects_context_lost() {
  std::memset(sModelAnchor, 0, sizeof sModelAnchor);
  sModelAnchorValid = 0;
  sModelUvActive = false;
}
