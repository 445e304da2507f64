// Card models: the model-to-world matrix of a card, its setters, the screen helpers of card rows,
// and the draw of its back, face quads, highlight and gloss with the console render states.
#include <cstring>

#include "Kernel/accessors.h"
#include "Kernel/main.h"
#include "Kernel/process.h"
#include "Main/Social/card_scene.h"
#include "Main/Social/gc_model.h"
#include "Main/Social/gc_res.h"
#include "platform/gl/gs_render_state.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/settings/jq_platform.h"
#include "sg/sg.h"
#include "sg/sg_camera.h"
#include "sg/sg_frame.h"
#include "sg/sg_im3d.h"

// In the program's data, so it has a guest address through the image window.
uint16_t sGcModelQuadIndices[6] = {0, 1, 3, 1, 2, 3};

namespace {

constexpr const char* kSource = "Main/Social/gc_model";

// Engine render states.
constexpr uint32_t kRsTextureRaster = 1, kRsAddressU = 3, kRsAddressV = 4, kRsZTest = 6, kRsZWrite = 8,
                   kRsFilter = 9, kRsCull = 20;
constexpr uint32_t kAddressWrap = 1, kAddressClamp = 3;
// Console states: the GS alpha-blend word and the GS test word.
constexpr int32_t kGsBlend = 2, kGsTest = 3;
// On the GS these words choose the terms of (A - B) * C + D. 0x44 is the usual mix by source
// alpha, 0x48 adds source times its own alpha, and 0x58 adds source times the alpha already in the
// frame. 0x6A leaves the frame's colour as it is, so such a draw just lays down alpha for a later
// 0x58 draw to read.
constexpr uint32_t kBlendAlpha = 0x44, kBlendAdd = 0x48, kBlendDestAlpha = 0x58, kBlendAlphaOnly = 0x6A;
// In the GS test word a failed alpha test need not drop the pixel. All three words have the fail
// mode that still writes the frame but not depth, so kTestNever draws colour and leaves the depth
// buffer alone.
constexpr uint32_t kTestAlways = 0x317F3, kTestHalf = 0x717FB, kTestNever = 0x71801;
constexpr int32_t kTriList = 3;
constexpr uint32_t kTransformUvOpaque = 3;

int32_t video_size(int32_t* w, int32_t* h) {
  SgVideoMode mode{};
  qzsg_SgEngineGetVideoModeInfo(&mode, qzsg_SgEngineGetCurrentVideoMode());
  *w = mode.width;
  *h = mode.height;
  return 1;
}

// The order must match the members of PscModelCalls: state setter, widescreen query, video size.
const PscModelCalls kOwnCalls = {SgpGsRenderStateSet, jqws_active, video_size};
const PscModelCalls* sCalls = &kOwnCalls;

// Sums, differences and quotients go through the EE float helpers, while products use the host
// operator. Keep that split when rearranging a formula, or the results may differ.
float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float div(float a, float b) { return qzpc_ee_div(a, b); }
// The cast keeps the low eight bits, so 256 becomes 0 rather than 255; callers must keep the
// product within 0 to 255.
uint8_t byte_of(float f) { return static_cast<uint8_t>(qzpc_ee_ftoi(f)); }

// The main camera's view window; (1, 1) without a camera.
SgV2d view_window() {
  const auto* camera = static_cast<const SgCamera*>(kwlnGetMainCamera());
  // Mend: without a main camera the view window is taken as 1 by 1 rather than read through null.
  return camera ? camera->viewWindow : SgV2d{1.0f, 1.0f};
}

void rs(uint32_t state, uint32_t value) { kwln::set_render_state(state, value); }
void gs(int32_t state, uint32_t value) { sCalls->gs_state(state, value); }
void raster(SgRaster* r) { rs(kRsTextureRaster, r ? qz_h2g(r) : 0); }

// Draws with whatever texture, blend and test are current. The shared index list makes two
// triangles, 0-1-3 and 1-2-3, so the corners must run around the quad.
void draw_quad(PscQuad& q, SgMatrix* m) {
  qzsg_SgIm3DTransform(q.v, 4, m, kTransformUvOpaque);
  qzsg_SgIm3DRenderIndexedPrimitive(kTriList, sGcModelQuadIndices, 6);
  qzsg_SgIm3DEnd();
}
// The raster and blend set here stay in force after the draw; later steps of pscModelDraw set
// their own.
void draw_quad(PscQuad& q, SgMatrix* m, SgRaster* r, uint32_t blend) {
  raster(r);
  gs(kGsBlend, blend);
  draw_quad(q, m);
}

// Bakes the model colour into the quads whose tint depends on nothing that changes per frame. The
// strength-driven overlay3 and pictureGlow are left to pscModelDraw.
void recolour(PscModel* model) {
  const uint8_t r = model->color[0], g = model->color[1], b = model->color[2], a = model->color[3];
  const uint8_t rgba[4] = {r, g, b, a};
  pscPanelWriteVertexColors(&model->back, rgba);
  if (model->kind == kPscKindSemblan) {
    PscSemblanFace& f = model->semblan;
    pscPanelWriteVertexColors(&f.innerFrame, rgba);
    pscPanelWriteVertexColors(&f.outerFrame, rgba);
    // Integer 30 percent, rounded down: alpha 255 gives 76, alpha 128 gives 38.
    const uint8_t faint[4] = {r, g, b, static_cast<uint8_t>(a * 30 / 100)};
    pscPanelWriteVertexColors(&f.overlay1, faint);
    pscPanelWriteVertexColors(&f.overlay2, faint);
    // With bit 1 set the picture keeps its alpha but loses its colour, which leaves a black
    // silhouette.
    const uint8_t black[4] = {0, 0, 0, a};
    pscPanelWriteVertexColors(&f.picture, (f.semblanFlags & 1) ? black : rgba);
  } else if (model->kind == kPscKindSuit) {
    PscSuitFace& f = model->suit;
    pscPanelWriteVertexColors(&f.face, rgba);
    pscPanelWriteVertexColors(&f.frame, rgba);
    // Alpha 200 with strength 0.5 and fade 0.5 gives 50. The product is baked here, so a strength
    // stored by pscModel0020d770 shows from the next recolour on.
    const uint8_t shade[4] = {0, 0, 0, byte_of(static_cast<float>(a) * f.shadeStrength * f.shadeFade)};
    pscPanelWriteVertexColors(&f.shade, shade);
  } else if (model->kind == kPscKindBlank) {
    pscPanelWriteVertexColors(&model->blank.face, rgba);
  }
}

// A × strength × 255 ÷ 255, truncated.
uint8_t strength_alpha(uint8_t a, float strength) { return byte_of(div(static_cast<float>(a) * strength * 255.0f, 255.0f)); }

}  // namespace

// The table is kept by pointer, not copied, so it must outlive its use.
void pscModelUseCalls(const PscModelCalls* calls) { sCalls = calls ? calls : &kOwnCalls; }

// Dividing by the squared length means the quaternion need not be normalised. For (0, 0, 1, 1) s
// is 1, right becomes (0, 1, 0) and up (-1, 0, 0): a quarter turn about z.
void pscQuatToMatrix(SgMatrix* out, const float* q) {
  const float x = q[0], y = q[1], z = q[2], qw = q[3];
  const float s = div(2.0f, add(add(add(x * x, y * y), z * z), qw * qw));
  const float xx = s * x * x, yy = s * y * y, zz = s * z * z;
  const float xy = s * x * y, xz = s * x * z, yz = s * y * z;
  const float wx = s * qw * x, wy = s * qw * y, wz = s * qw * z;
  *out = SgMatrix{};
  out->right = {sub(1.0f, add(yy, zz)), add(xy, wz), sub(xz, wy)};
  out->up = {sub(xy, wz), sub(1.0f, add(xx, zz)), add(yz, wx)};
  out->at = {add(xz, wy), sub(yz, wx), sub(1.0f, add(xx, yy))};
  out->pos = {0.0f, 0.0f, 0.0f};
  out->flags = kMatrixTypeOrthonormal;
}

// Combines scale, rotation, translation and the parent's world matrix in that order. Scaling has
// to come first so that it acts along the card's own axes, and the parent last so that position is
// relative to it.
void pscBuildModelMatrix(SgMatrix* matrix, PscModel* model) {
  const SgV2d window = view_window();
  int32_t w = 0, h = 0;
  sCalls->video_size(&w, &h);
  // Corrects height for pixels that are not square in the view window. A 640 by 448 mode with
  // window (0.5, 0.35) gives 224 / 224 = 1, so no correction.
  const float k = div(static_cast<float>(w) * window.y, static_cast<float>(h) * window.x);

  SgV3d scale = {model->scale[0], k * model->scale[1], model->scale[2]};
  // 0.75 is 4:3 divided by 16:9, which undoes the horizontal stretch of a wide picture.
  if (sCalls->widescreen()) scale.x = scale.x * 0.75f;
  qzsg_SgMatrixScale(matrix, &scale, CombineReplace);

  SgMatrix rot{};
  pscQuatToMatrix(&rot, model->rotation);
  qzsg_SgMatrixTransform(matrix, &rot, CombinePostConcat);

  const SgV3d at = {model->position[0], model->position[1], model->position[2]};
  qzsg_SgMatrixTranslate(matrix, &at, CombinePostConcat);
  if (model->parentFrame)
    qzsg_SgMatrixTransform(matrix, qzsg_SgFrameGetLTM(qz_g2h(model->parentFrame)), CombinePostConcat);
}

void pscModelSetSpritePosition(PscModel* model, const float* v) { std::memcpy(model->position, v, sizeof model->position); }
void pscModelGetSpritePosition(PscModel* model, float* out) { std::memcpy(out, model->position, sizeof model->position); }
void pscModelSetSpriteScale(PscModel* model, const float* v) { std::memcpy(model->scale, v, sizeof model->scale); }
void pscModelSetSpriteRotation(PscModel* model, const float* q) { std::memcpy(model->rotation, q, sizeof model->rotation); }
// Stores a guest address and takes no ownership; the frame must stay alive while the model is
// drawn. Null detaches the card, and its position is then taken as world space.
void pscModelSetCameraFrame(PscModel* model, void* frame) { model->parentFrame = frame ? qz_h2g(frame) : 0; }

// The quads are not touched here. The flag makes the next pscModelDraw rewrite their vertex
// colours, so several calls in one frame cost one rewrite.
void pscPanelSetColor(PscModel* model, const uint8_t* rgba) {
  std::memcpy(model->color, rgba, 4);
  model->flags |= kPscModelColorChanged;
}

void pscPanelWriteVertexColors(PscQuad* quad, const uint8_t* rgba) {
  for (PscVertex& v : quad->v) {
    v.r = rgba[0];
    v.g = rgba[1];
    v.b = rgba[2];
    v.a = rgba[3];
  }
}

void func_0020c590(PscModel* model, int32_t id) {
  if (model->kind != kPscKindSemblan) Q_Assert(kSource, 0);
  // The id is cut to 16 bits.
  model->semblan.semblanId = static_cast<int16_t>(id);
}
// The signature string gives the return type first and then the arguments: v for void, p for a
// pointer, i for an integer, x for a float. It must change along with the function.
QZ_NATIVE(0x20C590, func_0020c590, "vpi");

void func_0020c5f0(PscModel* model, int32_t suit, int32_t rank) {
  if (model->kind != kPscKindSuit) Q_Assert(kSource, 0);
  model->suit.suit = suit;
  model->suit.rank = rank;
}
QZ_NATIVE(0x20C5F0, func_0020c5f0, "vpii");

// The glow disappears at the next draw, but the picture turns black at the next recolour, because
// this call does not raise kPscModelColorChanged.
void pscModel0020d6c0(PscModel* model) {
  if (model->kind != kPscKindSemblan) Q_Assert(kSource, 0);
  model->semblan.semblanFlags |= 1;
}
QZ_NATIVE(0x20D6C0, pscModel0020d6c0, "vp");

void pscModel0020d770(PscModel* model, float strength) {
  if (model->kind != kPscKindSuit) Q_Assert(kSource, 0);
  model->suit.shadeStrength = strength;
}
QZ_NATIVE(0x20D770, pscModel0020d770, "vpx");

// Turns a pixel into a point on the plane at the given depth, with the screen centre at 0 and
// positive values to the left and top. At width 640, window x 0.5 and depth 10, pixel 0 gives 5,
// 320 gives 0 and 640 gives -5.
void pscModelScreenPos(void*, const float* point, float depth, float* out) {
  int32_t w = 0, h = 0;
  sCalls->video_size(&w, &h);
  const SgV2d window = view_window();
  out[0] = window.x * sub(1.0f, div(point[0], static_cast<float>(w >> 1))) * depth;
  out[1] = window.y * sub(1.0f, div(point[1], static_cast<float>(h >> 1))) * depth;
  out[2] = depth;
}

void func_0020c400(void* ignored, const float* point, float depth, float* out) {
  const float moved[2] = {sub(point[0], 0.5f), sub(point[1], 0.5f)};
  pscModelScreenPos(ignored, moved, depth, out);
}
QZ_NATIVE(0x20C400, func_0020c400, "vppxp");

// Projects a width of 6 model units back to pixels, the reverse of pscModelScreenPos. Width 640,
// scale 1, depth 10 and window x 0.5 give 320 * 6 / 5 = 384.
float pscModelPanelScale(PscModel* model, float depth) {
  int32_t w = 0, h = 0;
  sCalls->video_size(&w, &h);
  return div(static_cast<float>(w >> 1) * model->scale[0] * 6.0f, depth * view_window().x);
}

// Gives the x of card i in a row of n, centred on 320 of a 640-wide screen. Three cards stand at
// 160, 320 and 480, two at 220 and 420, and six at 70 to 570 in steps of 100. Other counts are
// reported and give 0.
float func_0020c660(int32_t i, int32_t n) {
  const float fi = static_cast<float>(i);
  switch (n) {
    case 3: case 4: case 5: return div(static_cast<float>(i + 1) * 640.0f, static_cast<float>(n + 1));
    case 6: return add(div(fi * 500.0f, 5.0f), 70.0f);
    case 2: return add(div(fi * 200.0f, 1.0f), 220.0f);
    default: Q_Assert(kSource, 0); return 0.0f;
  }
}
QZ_NATIVE(0x20C660, func_0020c660, "xii");

void pscModelDraw(PscModel* model) {
  // Choice: a kind outside 0..2 has no quads to draw; it is reported and nothing is drawn.
  if (model->kind < kPscKindSemblan || model->kind > kPscKindBlank) {
    Q_Assert(kSource, 0);
    return;
  }
  // From here on each path must reach the destroy call at the end, or the engine's free list loses
  // a matrix per card and frame.
  SgMatrix* m = qzsg_SgMatrixCreate();
  if (!m) return;  // Mend: no matrix left in the engine's free list; the card is not drawn
  pscBuildModelMatrix(m, model);

  if (model->flags & kPscModelColorChanged) {
    recolour(model);
    model->flags &= ~kPscModelColorChanged;
  }
  const uint8_t r = model->color[0], g = model->color[1], b = model->color[2], a = model->color[3];
  if (model->kind == kPscKindSemblan) {
    PscSemblanFace& f = model->semblan;
    // These two alphas follow strengths that can change without a colour change, so they are
    // rewritten on each draw, after recolour.
    const uint8_t overlay3[4] = {r, g, b, strength_alpha(a, f.overlay3Strength)};
    pscPanelWriteVertexColors(&f.overlay3, overlay3);
    const uint8_t glow[4] = {r, g, b, (f.semblanFlags & 1) ? uint8_t(0) : strength_alpha(a, f.glowStrength)};
    pscPanelWriteVertexColors(&f.pictureGlow, glow);
  }

  kwln::set_render_states({{kRsFilter, 2}, {kRsCull, 2}, {kRsZTest, 0}});
  switch (model->kind) {
    case kPscKindSemblan: {
      PscSemblanFace& f = model->semblan;
      rs(kRsZWrite, 0);
      gs(kGsTest, kTestAlways);
      rs(kRsAddressU, kAddressWrap);
      rs(kRsAddressV, kAddressWrap);
      SgRaster* picture = func_0021a590(f.semblanId);
      // Depth testing and writing are off, so the order of the calls is the layering: inner frame
      // at the bottom, outer frame on top. The picture is drawn twice, first mixed in and then
      // added as glow.
      draw_quad(f.innerFrame, m, func_0021b3a0(0), kBlendAlpha);
      draw_quad(f.overlay3, m, func_0021b3a0(4), kBlendAdd);
      draw_quad(f.picture, m, picture, kBlendAlpha);
      draw_quad(f.overlay2, m, func_0021b3a0(3), kBlendAdd);
      draw_quad(f.overlay1, m, func_0021b3a0(2), kBlendAdd);
      draw_quad(f.pictureGlow, m, picture, kBlendAdd);
      draw_quad(f.outerFrame, m, func_0021b3a0(1), kBlendAlpha);
      break;
    }
    case kPscKindBlank:
      rs(kRsZWrite, 0);
      gs(kGsBlend, kBlendAlpha);
      gs(kGsTest, kTestAlways);
      raster(func_0021a410());
      draw_quad(model->blank.face, m);
      break;
    case kPscKindSuit:
      rs(kRsZWrite, 0);
      gs(kGsTest, kTestAlways);
      draw_quad(model->suit.face, m, func_0021a480(model->suit.suit, model->suit.rank), kBlendAlpha);
      break;
  }

  // The highlight is scaled by the alpha in the frame. A suit card first writes its frame's alpha
  // as a mask, and the other kinds use what their face layers left there.
  if ((model->flags & kPscModelHighlight) && model->highlightSuppress == 0) {
    if (model->kind == kPscKindSuit) draw_quad(model->suit.frame, m, func_0021b3a0(1), kBlendAlphaOnly);
    gs(kGsBlend, kBlendDestAlpha);
    rs(kRsAddressV, kAddressClamp);
    raster(func_0021b3a0(6));
    draw_quad(model->highlight, m);
    // Wrapping is put back because the draws that follow do not set the V address mode themselves.
    rs(kRsAddressV, kAddressWrap);
  }

  if (model->kind == kPscKindSuit) {
    rs(kRsZTest, 0);
    rs(kRsZWrite, 0);
    gs(kGsTest, kTestHalf);
    gs(kGsBlend, kBlendAlpha);
    raster(func_0021b420(1));
    draw_quad(model->suit.shade, m);
  }

  raster(func_0021a3a0());
  gs(kGsBlend, kBlendAlpha);
  rs(kRsZTest, 0);
  rs(kRsZWrite, 0);
  // The back is drawn for each kind, under the test word its face left: kTestHalf after a suit
  // card, kTestAlways after the others.
  draw_quad(model->back, m);

  // Mend: a gloss flag without a mesh address draws no gloss.
  if ((model->flags & kPscModelGloss) && model->glossMesh) {
    PscTileMesh* mesh = qz_guest_ptr<PscTileMesh>(model->glossMesh);
    // A flipped mesh is added straight onto the picture. Otherwise a Semblan or suit card first
    // lays down its frame's alpha, so that the mesh, added by frame alpha, keeps to that shape.
    if (mesh->flags & kPscTileFlipped) {
      gs(kGsTest, kTestNever);
      gs(kGsBlend, kBlendAdd);
    } else {
      rs(kRsZTest, 0);
      rs(kRsZWrite, 0);
      gs(kGsBlend, kBlendAlphaOnly);
      if (model->kind == kPscKindSemblan) {
        raster(func_0021b3a0(1));
        draw_quad(model->semblan.outerFrame, m);
      } else if (model->kind == kPscKindSuit) {
        raster(func_0021b420(0));
        draw_quad(model->suit.frame, m);
      } else {
        gs(kGsTest, kTestNever);
        gs(kGsBlend, kBlendAdd);
      }
      gs(kGsBlend, kBlendDestAlpha);
    }
    pscModelDrawIndexedMesh(mesh, m);
  }
  qzsg_SgMatrixDestroy(m);
}
