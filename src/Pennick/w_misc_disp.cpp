// The small display toolbox: easing curves, the box anchor, the timer 0 reader, the box fill and
// textured quad tasks and the one-shot textured quad.
#include "Pennick/w_misc_disp.h"

#include <cstring>

#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Kernel/main.h"
#include "Text/fr_font.h"
#include "platform/gl/gs_render_state.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_memory.h"
#include "sg/sg_texture.h"

namespace {

constexpr uint32_t kAllocHint = 0x40000;
constexpr float kPi = 3.14159274101257324f;  // 0x40490FDB
// Engine render states.
constexpr uint32_t kRsRaster = 1, kRsAddress = 2, kRsZTest = 6, kRsShade = 7, kRsZWrite = 8, kRsFilter = 9,
                   kRsSrcBlend = 10, kRsDstBlend = 11, kRsVertexAlpha = 12;
// Console render states and their words.
constexpr int32_t kGsBlend = 2, kGsTest = 3;
constexpr uint32_t kGsBlendNormal = 0x44, kGsBlendAdd = 0x48, kGsTestAlpha = 0x717FB, kGsTestNoDepth = 0x71801;
constexpr uint32_t kPriority4197 = 4197, kPriority6310 = 6310, kPriority6311 = 6311;

// A null task gives a null record, which is what lets the setters below ignore a null task. The
// cast is unchecked: W must be the record type the task was created with, BoxfillWork for the box
// task and TmxDispWork for the two textured quad tasks.
template <class W>
W* work_of(KwlnTask* task) {
  return task ? static_cast<W*>(kwlnTaskGetWorkData(task)) : nullptr;
}

uint32_t raster_of(GuestAddress texture) {
  // Mended: a quad without a texture draws untextured instead of reading a raster at address 0.
  return texture ? qz_guest_ptr<SgTexture>(texture)->raster : 0;
}

// 1 / the main camera's near clip distance.
float recip_z() {
  // Mended: without a main camera there is no near plane to read; 0 is drawn instead.
  const auto* camera = static_cast<const uint8_t*>(kwlnGetMainCamera());
  if (!camera) return 0.0f;
  float near_clip;
  // The camera is handled here as raw bytes, so the float is copied out from its byte offset and
  // not read through a cast pointer.
  std::memcpy(&near_clip, camera + kSgCameraNearClip, sizeof near_clip);
  return qzpc_ee_div(1.0f, near_clip);
}

// Depth, reciprocal z and colour of every vertex.
void prepare(MiscDispBase* w) {
  // Depth is subtracted, so a larger depth gives a smaller z: a new box uses 1.0, a quad from
  // W_Misc_CreateTmxDispProcTask 5.0. The result is the same for all four vertices, which keeps
  // the quad flat to the screen.
  const float z = qzpc_ee_sub(kwln::near_screen_z(), w->depth);
  const float rz = recip_z();
  for (int i = 0; i < 4; ++i) {
    SgIm2DVertex& v = w->vertices[i];
    v.z = z;
    v.recipZ = rz;
    // Colour bytes become floats from 0 to 255 without scaling. They are copied again at each
    // draw, so a setter called between two frames shows at the next one. Positions and texture
    // coordinates are not touched here; the caller fills them afterwards.
    v.r = w->colours[i][0];
    v.g = w->colours[i][1];
    v.b = w->colours[i][2];
    v.a = w->colours[i][3];
  }
}

// Vertices go top-left, top-right, bottom-left, bottom-right. As a triangle strip, 0-1-2 and 1-2-3
// then cover the rectangle; swapping the last two would make the triangles overlap and leave a
// gap.
void set_corners(SgIm2DVertex* v, float x0, float y0, float x1, float y1) {
  v[0].x = x0, v[0].y = y0;
  v[1].x = x1, v[1].y = y0;
  v[2].x = x0, v[2].y = y1;
  v[3].x = x1, v[3].y = y1;
}
// Uses the same vertex order as set_corners, with u running along x and v along y. If one order
// changes, the other must change with it, or the image comes out twisted.
void set_uv(SgIm2DVertex* v, float u0, float v0, float u1, float v1) {
  v[0].u = u0, v[0].v = v0;
  v[1].u = u1, v[1].v = v0;
  v[2].u = u0, v[2].v = v1;
  v[3].u = u1, v[3].v = v1;
}
void draw(SgIm2DVertex* v) { kwln::im2d_render_primitive(kSgPrimTriStrip, v, 4); }

void set_colours(MiscDispBase* w, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  for (auto& c : w->colours) c[0] = r, c[1] = g, c[2] = b, c[3] = a;
}
// The colour word as it lies in memory: red first.
void set_colour_word(MiscDispBase* w, uint32_t word) {
  // For example 0x80402010 gives red 0x10, green 0x20, blue 0x40 and alpha 0x80. FUN_00427e70
  // takes its colour word in the opposite order, so the two kinds of word cannot be exchanged.
  set_colours(w, word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF, word >> 24);
}

// The textured quad's render states; every frame, hidden or not.
void tmx_render_states(const TmxDispWork* w) {
  // A mode above 2 returns before any state is touched, so the quad is then drawn with the states
  // an earlier draw left behind.
  if (w->renderMode > 2) return;
  // Modes 0 and 1 differ only in this filter value; mode 2 shares the filter of mode 1.
  const uint32_t filter = w->renderMode == 0 ? 1 : 2;
  kwln::set_render_states({{kRsZTest, 1},
                           {kRsShade, 2},
                           {kRsZWrite, 1},
                           {kRsSrcBlend, 5},
                           {kRsDstBlend, 6},
                           {kRsFilter, filter},
                           {kRsVertexAlpha, 1},
                           {kRsRaster, raster_of(w->texture)},
                           {kRsAddress, 3}});
  // Mode 2 keeps the engine blend factors set above and becomes additive through the console blend
  // word alone, together with its own test word.
  const bool add = w->renderMode == 2;
  SgpGsRenderStateSet(kGsBlend, add ? kGsBlendAdd : kGsBlendNormal);
  SgpGsRenderStateSet(kGsTest, add ? kGsTestNoDepth : kGsTestAlpha);
}

// The screen corners of a kind-0 quad by its rotation (vertex i takes corner i of the row);
// rotations of 4 or more leave the corners as they were.
void rotated_corners(TmxDispWork* w, float x0, float y0, float x1, float y1) {
  const float c[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};  // top-left, top-right, bottom-left, bottom-right
  // Row r lists the corner each vertex moves to, while its texture coordinates stay with the
  // vertex. In row 1 vertex 0 goes to corner 2 (bottom-left) and vertex 1 to corner 0 (top-left),
  // a quarter turn counter-clockwise on screen. Row 2 is a half turn, row 3 a quarter turn
  // clockwise. The rectangle itself is not turned, so an image that is not square is stretched to
  // fit it.
  static constexpr int kOrder[4][4] = {{0, 1, 2, 3}, {2, 0, 3, 1}, {3, 2, 1, 0}, {1, 3, 0, 2}};
  // This test also keeps the index into kOrder in range, since the record takes the rotation byte
  // without a check.
  if (w->rotation > 3) return;
  for (int i = 0; i < 4; ++i) {
    w->base.vertices[i].x = c[kOrder[w->rotation][i]][0];
    w->base.vertices[i].y = c[kOrder[w->rotation][i]][1];
  }
}

// Takes over w whatever happens: on success the task's destroy function frees it, on failure it is
// freed here. A caller must finish filling the record first and not touch it afterwards. A
// negative priority asks for an automatic one counted from kMiscDispAutoBase.
KwlnTask* create_tmx(KwlnTask* parent, TmxDispWork* w, const char* name, int32_t priority) {
  KwlnTask* task =
      priority < 0
          ? kwlnTaskCreateWithAutoPriority(parent, kMiscDispAutoBase, name, W_Misc_UpdateTmxDispProcTask,
                                           W_Misc_DestroyTmxDispProcTask, w)
          : kwlnTaskCreate(parent, name, static_cast<uint32_t>(priority), W_Misc_UpdateTmxDispProcTask,
                           W_Misc_DestroyTmxDispProcTask, w);
  if (!task) sg_free(w);  // Mended: no task record to own the work, so it is freed here.
  return task;
}

// The zero fill matters: the creators do not set the state, and 0 is kMiscDispNew. Other fields
// they skip, such as the rotation in the ex creators, also start at 0.
TmxDispWork* new_tmx() { return static_cast<TmxDispWork*>(sg_calloc(1, sizeof(TmxDispWork), kAllocHint)); }

// Shared body of the two ex creators, which differ only in the priority they pass. Both rectangles
// are read without a null check, so the caller must supply them.
KwlnTask* create_tmx_ex(KwlnTask* parent, GuestAddress texture, float x, float y, uint32_t colour, float depth,
                        const int32_t* textureRect, const int32_t* displayRect, uint8_t kind, int32_t priority) {
  TmxDispWork* w = new_tmx();
  if (!w) return nullptr;
  w->texture = texture;
  w->base.x = x;
  w->base.y = y;
  set_colour_word(&w->base, colour);
  w->base.depth = depth;
  // All four numbers are kept, but the quad is placed by x and y; only the width and height at
  // indices 2 and 3 reach the drawing.
  std::memcpy(w->base.rect, displayRect, sizeof w->base.rect);
  // A display width of 64 over a texture width of 128 gives 0.5.
  w->extentX = qzpc_ee_div(static_cast<float>(displayRect[2]), static_cast<float>(textureRect[2]));
  w->extentY = qzpc_ee_div(static_cast<float>(displayRect[3]), static_cast<float>(textureRect[3]));
  w->kind = kind;
  w->scale = 1.0f;
  w->hidden = 0;
  w->renderMode = 0;
  return create_tmx(parent, w, kTmxDispExTaskName, priority);
}

}  // namespace

// ---- Easing ----

float W_Misc_EaseValue(uint8_t type, int16_t start, int16_t end, int16_t frame, int16_t frames) {
  // Testing for the end first returns it exactly, free of rounding, and does so even for an
  // unknown type. Frames past the end are not clamped: linear from 0 to 100 at frame 12 of 10
  // gives 120.
  if (frame == frames) return end;
  const float s = start, e = end;
  switch (type) {
    case 0:
      // Mended: frames 0 has no linear step (the division would trap on the host); the start holds.
      if (frames == 0) return s;
      // Integer arithmetic, so the step is cut toward zero: 0 to 10 at frame 1 of 3 gives 3, not
      // 3.33. Multiplying before dividing keeps the precision, and with 16-bit inputs the product
      // still fits in 32 bits.
      return static_cast<float>(start + (end - start) * frame / frames);
    case 1: {
      // The angle runs from 0 to a quarter turn. Halfway, at frame 5 of 10, the sine is about
      // 0.707, so 0 to 100 has already reached about 70.7: fast first, slow at the end.
      const float a = qzpc_ee_div(static_cast<float>(frame) * kPi, 2.0f * static_cast<float>(frames));
      return qzpc_ee_add(s, func_0052e878(a) * qzpc_ee_sub(e, s));
    }
    case 2: {
      // Works back from the end value: the cosine is 1 at frame 0, which gives the start. Halfway
      // from 0 to 100 the result is about 29.3, slow first and fast at the end.
      const float a = qzpc_ee_div(static_cast<float>(frame) * kPi, 2.0f * static_cast<float>(frames));
      return qzpc_ee_sub(e, func_0052e6d8(a) * qzpc_ee_sub(e, s));
    }
    default:
      return -1.0f;
  }
}

// The same curves on floats. Its linear type keeps fractions, so 0 to 10 at 1 of 3 gives about
// 3.33 where W_Misc_EaseValue gives 3.
float fclEaseInterpolate(int32_t type, float start, float end, float t, float total) {
  // An exact float comparison: a t that steps over total without hitting it stays on the curve and
  // runs past the end value, so the caller has to clamp t.
  if (t == total) return end;
  switch (type) {
    case 0:
      return qzpc_ee_add(start, qzpc_ee_div(t * qzpc_ee_sub(end, start), total));
    case 1:
      return qzpc_ee_add(start, func_0052e878(qzpc_ee_div(t * kPi, 2.0f * total)) * qzpc_ee_sub(end, start));
    case 2:
      return qzpc_ee_sub(end, func_0052e6d8(qzpc_ee_div(t * kPi, 2.0f * total)) * qzpc_ee_sub(end, start));
    default:
      return -1.0f;
  }
}

// Both axes share the type and the frame, so they arrive together. The array out must hold two
// floats.
void W_Misc_EaseVec2(float* out, uint8_t type, int16_t startX, int16_t endX, int16_t startY, int16_t endY,
                     int16_t frame, int16_t frames) {
  out[0] = W_Misc_EaseValue(type, startX, endX, frame, frames);
  out[1] = W_Misc_EaseValue(type, startY, endY, frame, frames);
}

// ---- Small helpers ----

SgV2d func_00423fe0(int32_t type, int16_t width1, int16_t height1, int16_t width2, int16_t height2) {
  // With box 1 at 100 x 60 and box 2 at 20 x 10, types 0 and 1 both give (50, 30) and type 2 gives
  // (40, 25).
  switch (type) {
    case 0:
      return {static_cast<float>(width1 / 2), static_cast<float>(height1 / 2)};
    case 1:
      // Each half is cut separately, so odd sizes can differ from type 0 by one: widths 100 and 21
      // give 10 + 39 = 49 instead of 50.
      return {static_cast<float>(width2 / 2 + (int32_t{width1} - width2) / 2),
              static_cast<float>(height2 / 2 + (int32_t{height1} - height2) / 2)};
    case 2:
      // A box 2 larger than box 1 gives a negative corner: widths 20 and 100 give 10 - 50 = -40.
      return {static_cast<float>(static_cast<int16_t>(width1 / 2 - width2 / 2)),
              static_cast<float>(static_cast<int16_t>(height1 / 2 - height2 / 2))};
    default:
      return {0.0f, 0.0f};
  }
}

uint32_t W_Misc_GetT0Count() { return qz_guest_read32(kwln::kTimer0Count); }

// ---- Box fill ----

KwlnTask* W_Misc_CreateBoxfillProcTask(KwlnTask* parent, float x, float y, int32_t priorityType) {
  // Mended: the priority type is checked before the allocation, so that a refused type leaves no
  // record behind.
  if (priorityType < 0 || priorityType > 3) return nullptr;
  auto* w = static_cast<BoxfillWork*>(sg_calloc(1, sizeof(BoxfillWork), kAllocHint));
  if (!w) return nullptr;
  w->state = kMiscDispNew;
  // White with alpha 128 until W_Misc_SetBoxfillColor changes it.
  set_colours(w, 255, 255, 255, 128);
  const int32_t line = frFontGetHeight(1);
  // The default box is eight font line heights wide and one high; a height of 24 would give 192 x
  // 24.
  w->rect[2] = line * 8;
  w->rect[3] = line;
  w->depth = 1.0f;
  w->x = x;
  w->y = y;
  w->boxHidden = 0;
  KwlnTask* task = nullptr;
  if (priorityType == 0) {
    task = kwlnTaskCreateWithAutoPriority(parent, kMiscDispAutoBase, kBoxfillTaskName, W_Misc_UpdateBoxfillProcTask,
                                          W_Misc_DestroyBoxfillProcTask, w);
  } else {
    // The range check above leaves only type 3 for the last choice.
    const uint32_t priority = priorityType == 1 ? kPriority4197 : priorityType == 2 ? kPriority6311 : kPriority6310;
    task = kwlnTaskCreate(parent, kBoxfillTaskName, priority, W_Misc_UpdateBoxfillProcTask,
                          W_Misc_DestroyBoxfillProcTask, w);
  }
  if (!task) sg_free(w);  // Mended: no task record to own the work, so it is freed here.
  return task;
}

// Returning 0 keeps the task running; kKwlnTaskEnd ends it. The record is read afresh on each
// update, so setter changes take effect at the next one.
GuestAddress W_Misc_UpdateBoxfillProcTask(KwlnTask* task) {
  BoxfillWork* w = work_of<BoxfillWork>(task);
  if (!w) return 0;
  if (w->state == kMiscDispEnd) return kKwlnTaskEnd;
  // Set before the hidden test, so a hidden box still changes the render states. Raster 0 makes
  // the fill untextured, which is why no texture coordinates are written below.
  kwln::set_render_states({{kRsZTest, 1},
                           {kRsShade, 2},
                           {kRsZWrite, 1},
                           {kRsSrcBlend, 5},
                           {kRsDstBlend, 6},
                           {kRsFilter, 2},
                           {kRsVertexAlpha, 1},
                           {kRsRaster, 0}});
  // Only the value 1 hides the box. A state above kMiscDispEnd also draws nothing, yet keeps the
  // task alive.
  if (w->boxHidden == 1 || w->state > kMiscDispEnd) return 0;
  prepare(w);
  set_corners(w->vertices, w->x, w->y, qzpc_ee_add(w->x, static_cast<float>(w->rect[2])),
              qzpc_ee_add(w->y, static_cast<float>(w->rect[3])));
  draw(w->vertices);
  w->state = kMiscDispDrawn;
  return 0;
}
QZ_HOSTFN(W_Misc_UpdateBoxfillProcTask, "ip");

void W_Misc_DestroyBoxfillProcTask(KwlnTask* task) { sg_free(work_of<BoxfillWork>(task)); }
QZ_HOSTFN(W_Misc_DestroyBoxfillProcTask, "vp");

void W_Misc_SetBoxfillDepth(KwlnTask* task, int32_t depth) {
  if (BoxfillWork* w = work_of<BoxfillWork>(task)) w->depth = static_cast<float>(depth);
}

// The position comes from x and y; the first two numbers of the rectangle are ignored. A null
// rectangle changes nothing, the position included.
void W_Misc_SetBoxfillRect(KwlnTask* task, float x, float y, const int32_t* rectangle) {
  BoxfillWork* w = work_of<BoxfillWork>(task);
  if (!w || !rectangle) return;
  w->x = x;
  w->y = y;
  w->rect[2] = rectangle[2];
  w->rect[3] = rectangle[3];
}

void W_Misc_SetBoxfillColor(KwlnTask* task, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
  if (BoxfillWork* w = work_of<BoxfillWork>(task)) set_colours(w, red, green, blue, alpha);
}

// The flag is cut to a byte and only 1 hides, so 2 shows the box and so does 256, which becomes 0.
void W_Misc_SetBoxfillShown(KwlnTask* task, int32_t flag) {
  if (BoxfillWork* w = work_of<BoxfillWork>(task)) w->boxHidden = static_cast<uint8_t>(flag);
}

// ---- Textured quads ----

KwlnTask* W_Misc_CreateTmxDispProcTask(KwlnTask* parent, GuestAddress texture, uint8_t sizeClass, int32_t rotation,
                                       float farU, float farV) {
  TmxDispWork* w = new_tmx();
  if (!w) return nullptr;
  w->texture = texture;
  // Cut to a byte: 256 becomes 0, while -1 becomes 255, which rotated_corners refuses.
  w->rotation = static_cast<uint8_t>(rotation);
  w->kind = 0;
  // Starts hidden at the placeholder position (100, 100), so an owner can place and colour the
  // quad before showing it with W_Misc_SetTmxDispHidden.
  w->hidden = 1;
  set_colours(&w->base, 255, 255, 255, 255);
  w->base.x = 100.0f;
  w->base.y = 100.0f;
  const bool small = sizeClass < 5;
  w->base.rect[2] = w->base.rect[3] = small ? 19 : 37;
  // These are 1/32 and 1/64, so the image starts one texel in on a texture of 32 or 64 texels. The
  // far edge is not derived from the size class; the caller has to pass values that match it.
  w->nearU = w->nearV = small ? 0.03125f : 0.015625f;
  w->farU = farU;
  w->farV = farV;
  w->base.depth = 5.0f;
  w->scale = 1.0f;
  w->renderMode = 0;
  return create_tmx(parent, w, kTmxDispTaskName, kPriority6311);
}

KwlnTask* W_Misc_CreateTmxDispExProcTaskAutoPriority(KwlnTask* parent, GuestAddress texture, float x, float y,
                                                     uint32_t colour, float depth, const int32_t* textureRect,
                                                     const int32_t* displayRect, uint8_t kind) {
  // The -1 makes create_tmx choose the automatic priority.
  return create_tmx_ex(parent, texture, x, y, colour, depth, textureRect, displayRect, kind, -1);
}

KwlnTask* W_Misc_CreateTmxDispExProcTask(KwlnTask* parent, GuestAddress texture, float x, float y, uint32_t colour,
                                         float depth, const int32_t* textureRect, const int32_t* displayRect,
                                         uint8_t kind) {
  return create_tmx_ex(parent, texture, x, y, colour, depth, textureRect, displayRect, kind, kPriority6310);
}

KwlnTask* W_Misc_CreateTmxDispExSizedProcTask(KwlnTask* parent, GuestAddress texture, float x, float y,
                                              uint32_t colour, float depth, float width, float height, float farU,
                                              float farV, const int32_t* displayRect) {
  TmxDispWork* w = new_tmx();
  if (!w) return nullptr;
  w->texture = texture;
  w->base.x = x;
  w->base.y = y;
  set_colour_word(&w->base, colour);
  w->base.depth = depth;
  // The rectangle is stored but does not size this quad: kind 3 draws with sizedWidth and
  // sizedHeight, so W_Misc_SetTmxDispSize has no visible effect on it.
  std::memcpy(w->base.rect, displayRect, sizeof w->base.rect);
  w->kind = 3;
  w->hidden = 1;
  w->sizedWidth = width;
  w->sizedHeight = height;
  w->farU = farU;
  w->farV = farV;
  w->scale = 1.0f;
  w->renderMode = 0;
  return create_tmx(parent, w, kTmxDispExTaskName, kPriority6311);
}

// Each update checks for the end, sets the render states, leaves if nothing is to be shown, then
// lets prepare fill depth and colour before the kind fills corners and texture coordinates. Those
// must all be in place before draw.
GuestAddress W_Misc_UpdateTmxDispProcTask(KwlnTask* task) {
  TmxDispWork* w = work_of<TmxDispWork>(task);
  if (!w) return 0;
  if (w->base.state == kMiscDispEnd) return kKwlnTaskEnd;
  tmx_render_states(w);
  // Leaving here skips the state change at the bottom, so a quad that has never been shown stays
  // at kMiscDispNew.
  if (w->hidden == 1 || w->base.state > kMiscDispEnd || w->kind > 4) return 0;
  prepare(&w->base);
  const float width = static_cast<float>(w->base.rect[2]), height = static_cast<float>(w->base.rect[3]);
  switch (w->kind) {
    case 0:
      rotated_corners(w, w->base.x, w->base.y, qzpc_ee_add(w->base.x, width), qzpc_ee_add(w->base.y, height));
      set_uv(w->base.vertices, w->nearU, w->nearV, w->farU, w->farV);
      draw(w->base.vertices);
      break;
    case 1: {
      // Kind 1 grows around its centre: width 64 at scale 0.5 gives a half width of 16, so x = 100
      // spans 84 to 116.
      const float hw = qzpc_ee_div(width * w->scale, 2.0f), hh = qzpc_ee_div(height * w->scale, 2.0f);
      set_corners(w->base.vertices, qzpc_ee_sub(w->base.x, hw), qzpc_ee_sub(w->base.y, hh), qzpc_ee_add(w->base.x, hw),
                  qzpc_ee_add(w->base.y, hh));
      set_uv(w->base.vertices, 0.0f, 0.0f, 1.0f, 1.0f);
      draw(w->base.vertices);
      break;
    }
    case 2:
      // Kind 2 has the reference point at its top-left corner and ignores the scale.
      set_corners(w->base.vertices, w->base.x, w->base.y, qzpc_ee_add(w->base.x, width), qzpc_ee_add(w->base.y, height));
      set_uv(w->base.vertices, 0.0f, 0.0f, 1.0f, 1.0f);
      draw(w->base.vertices);
      break;
    case 3:
      set_corners(w->base.vertices, w->base.x, w->base.y, qzpc_ee_add(w->base.x, w->sizedWidth), qzpc_ee_add(w->base.y, w->sizedHeight));
      set_uv(w->base.vertices, 0.0f, 0.0f, w->farU, w->farV);
      draw(w->base.vertices);
      break;
    case 4:
      // One strip per pixel row, each its own primitive call.
      for (int32_t i = 0; i < w->base.rect[3]; ++i) {
        // Row i covers one pixel of height and its share of the image: with height 4, row 1 spans
        // y + 1 to y + 2 and v 0.25 to 0.5. A height of 0 or less never enters the loop, so the
        // division by height is not reached.
        const float row = static_cast<float>(i), next = static_cast<float>(i + 1);
        set_corners(w->base.vertices, w->base.x, qzpc_ee_add(w->base.y, row), qzpc_ee_add(w->base.x, width), qzpc_ee_add(w->base.y, next));
        set_uv(w->base.vertices, 0.0f, qzpc_ee_div(row, height), 1.0f, qzpc_ee_div(next, height));
        draw(w->base.vertices);
      }
      break;
  }
  w->base.state = kMiscDispDrawn;
  return 0;
}
QZ_HOSTFN(W_Misc_UpdateTmxDispProcTask, "ip");

void W_Misc_DestroyTmxDispProcTask(KwlnTask* task) { sg_free(work_of<TmxDispWork>(task)); }
QZ_HOSTFN(W_Misc_DestroyTmxDispProcTask, "vp");

void W_Misc_SetTmxDispPosition(KwlnTask* task, float x, float y) {
  if (TmxDispWork* w = work_of<TmxDispWork>(task)) w->base.x = x, w->base.y = y;
}

void W_Misc_SetTmxDispColor(KwlnTask* task, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
  if (TmxDispWork* w = work_of<TmxDispWork>(task)) set_colours(&w->base, red, green, blue, alpha);
}

// Sizes are stored as integers, so fractions are lost. Kinds 0, 1, 2 and 4 use them. Note that the
// task comes last here, unlike in the other setters.
void W_Misc_SetTmxDispSize(float width, float height, KwlnTask* task) {
  if (TmxDispWork* w = work_of<TmxDispWork>(task)) {
    w->base.rect[2] = qzpc_ee_ftoi(width);
    w->base.rect[3] = qzpc_ee_ftoi(height);
  }
}

// As with the box, the value is cut to a byte and only 1 hides.
void W_Misc_SetTmxDispHidden(KwlnTask* task, int32_t hidden) {
  if (TmxDispWork* w = work_of<TmxDispWork>(task)) w->hidden = static_cast<uint8_t>(hidden);
}

void FUN_00427e60(KwlnTask* task, uint8_t renderMode) {
  // Stored unchecked; the choice of states, and the refusal of values above 2, happens in
  // tmx_render_states at the next update.
  if (TmxDispWork* w = work_of<TmxDispWork>(task)) w->renderMode = renderMode;
}
QZ_NATIVE(0x427E60, FUN_00427e60, "vpi");

void FUN_00427e70(float depth, uint32_t colour, float x, float y, int32_t width, int32_t height,
                  GuestAddress texture) {
  // The vertices lie in guest memory, where the renderer's 2D draw takes them.
  static GuestAddress block = 0;
  // The static address is handed back on every call, so all calls share one block of four vertices
  // and each call overwrites the last one's.
  SgIm2DVertex* v = kwln::im2d_vertex_block(&block, 4);
  if (!v) return;
  kwln::set_render_states({{kRsZTest, 1},
                           {kRsShade, 2},
                           {kRsZWrite, 1},
                           {kRsFilter, 2},
                           {kRsVertexAlpha, 1},
                           {kRsDstBlend, 6},
                           {kRsSrcBlend, 5},
                           {kRsRaster, raster_of(texture)},
                           {kRsAddress, 4}});
  SgpGsRenderStateSet(kGsBlend, kGsBlendAdd);
  SgpGsRenderStateSet(kGsTest, kGsTestNoDepth);
  // Departure: the whole image clamps at the texture's edges over the Part's border addressing
  // (kwln::Im2dClampedEdges), so an enlarged one shows nothing beneath its right and bottom edges.
  const kwln::Im2dClampedEdges clamped(true, true);
  const float z = qzpc_ee_sub(kwln::near_screen_z(), depth);
  const float rz = recip_z();
  for (int i = 0; i < 4; ++i) {
    // Clears what the previous call left in the shared block, so that no field keeps an old value.
    v[i] = {};
    v[i].z = z;
    v[i].recipZ = rz;
    // Red is in the top byte: 0xFF804020 gives red 255, green 128, blue 64 and alpha 32.
    v[i].r = static_cast<float>(colour >> 24);
    v[i].g = static_cast<float>((colour >> 16) & 0xFF);
    v[i].b = static_cast<float>((colour >> 8) & 0xFF);
    v[i].a = static_cast<float>(colour & 0xFF);
  }
  set_corners(v, x, y, qzpc_ee_add(x, static_cast<float>(width)), qzpc_ee_add(y, static_cast<float>(height)));
  // Departure: the coordinates move to GL's texel centres (kwln::im2d_texel_coord), so that the
  // image's first texel column and row show whole, not half blended with the transparent border.
  if (float W, H; kwln::im2d_raster_size(raster_of(texture), &W, &H)) {
    // The corners are given in texels, from 0 to the raster's width and height, and converted by
    // the helper.
    set_uv(v, kwln::im2d_texel_coord(0.0f, W), kwln::im2d_texel_coord(0.0f, H), kwln::im2d_texel_coord(W, W),
           kwln::im2d_texel_coord(H, H));
  } else {
    // Without a raster size to convert by, as when there is no texture, the plain 0 to 1 range is
    // used.
    set_uv(v, 0.0f, 0.0f, 1.0f, 1.0f);
  }
  // The draw has to happen while the clamped object above is still in scope, since its edge
  // clamping is meant to cover this call.
  draw(v);
}
