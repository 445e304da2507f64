// The stratum presentation's shared drawing: its neighbours, the sprite layer (one-frame sprites,
// kept sprites, bar slides, the hide), the stack view (states 26 to 28: the stack's layout, the
// tile fade, the top image) and the rippling background, and the replay of a tick's one-frame
// draws on the interpolated updates in between.
#include <cstring>
#include <vector>

#include "Event/mt_misc.h"
#include "Harlow/Field/q_scene.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/accessors.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_snd.h"
#include "Kernel/hsfd_async.h"
#include "Kernel/main.h"
#include "Main/Battle/Panel/op_title.h"
#include "Pennick/w_misc_disp.h"
#include "Pennick/w_stparts_stage.h"
#include "Presentation/presentation.h"
#include "Presentation/spr_set.h"
#include "Script/scrScriptProcess.h"
#include "platform/gl/gs_render_state.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "platform/settings/jq_platform.h"
#include "sg/sg.h"
#include "sg/sg_raster.h"

namespace {

// The request only starts the read and returns a handle; texture_take below turns that handle into
// the texture. The caller's source name and line pass straight through to the request.
GuestAddress texture_request(const char* path, const char* source, int32_t line) {
  return hsfdAsyncRequest(kHsfdAsyncReadTexture, path, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                          source, line);
}
GuestAddress texture_take(GuestAddress handle, int32_t* done) { return hsfdAsyncTakeResult(handle, done, nullptr); }
void box_depth(KwlnTask* box, int32_t depth) { W_Misc_SetBoxfillDepth(box, depth); }
void texture_destroy(GuestAddress t) { qzsg_SgTextureDestroy(qz_g2h(t)); }

// The entries are matched to the fields of StratumStageCalls by position, so a field added or
// moved there needs the same change here.
const StratumStageCalls kDefaultCalls = {
    H_Cdvd_Request, H_Cdvd_IsFileLoaded, H_Cdvd_Destroy, H_Cdvd_ArchiveGetFile, func_00112420, H_Maestro_00111f30,
    scrCreateTaskFromScriptMemory, kwlnTaskExists, Q_Scene_SetFieldResVisible, texture_request, texture_take,
    func_00115de0, func_001140d0, opTitleDrawMesh, opTitle00269a10, kwln::set_render_state, SgpGsRenderStateSet,
    jqws_active, W_Misc_CreateBoxfillProcTask, W_Misc_SetBoxfillRect, W_Misc_SetBoxfillColor, box_depth,
    mtMiscPlayEventAdx, sdkSndStartStream, texture_destroy,
};
// Holds a usable table at every moment: W_StParts_UseStageCalls turns null into the defaults, so
// c() can dereference it without a check.
const StratumStageCalls* sCalls = &kDefaultCalls;
const StratumStageCalls& c() { return *sCalls; }

// Engine render states of the background.
constexpr uint32_t kRsRaster = 1, kRsAddressing = 2, kRsZTest = 6, kRsShading = 7, kRsZWrite = 8, kRsFilter = 9,
                   kRsSrcBlend = 10, kRsDstBlend = 11, kRsVertexAlpha = 12;
constexpr uint32_t kGsBlendNormal = 0x44, kGsTestNormal = 0x717FB;
// Has to agree with the 180.0 that FUN_0044a790 divides by: the phase then runs from 0 to 179/180
// and wraps at a whole turn of the wave, without a visible jump.
constexpr int32_t kRippleFrames = 180;
constexpr GuestAddress kPiWord = 0x7CAF38;
constexpr float kImageDepth = 4.0f, kBackgroundDepth = 100.0f;
constexpr int32_t kTileWidth = 256, kTileHeight = 128, kTopWidth = 256, kTopHeight = 448;
// A normal tile starts 128 left of its anchor and a wide one 56 right of it, so the wide screen
// moves tiles by 184, the same distance as the top image.
constexpr float kWideTileDx = 56.0f, kWideTopDx = 184.0f;

// ---- The frame list for the interpolated updates ----
struct Drawn {
  // One flat record serves three kinds. A sprite fills set, frame, fade and scale; a quad fills
  // texture, rgba, width and height; a mesh fills only texture and work. The other fields are
  // zero, and the initialisers in record's callers follow the field order.
  enum Kind { kSprite, kQuad, kMesh } kind;
  GuestAddress set, texture;
  int32_t frame;
  float x, y, depth;
  uint8_t fade;
  uint16_t scale;
  uint32_t rgba;
  int32_t width, height;
  // Kept as a bare pointer and read again at replay, so the work record has to stay alive until
  // stratum_frame_begin empties the list.
  StratumPartsWork* work;
};
// Entries stand in the order drawn, and the replay keeps that order. Only stratum_frame_begin
// removes them, so without that call each tick's draws would pile up on the last.
std::vector<Drawn> sFrame;
// Keeps record from appending while stratum_frame_replay walks the list; a push_back there could
// move the vector's storage under the loop.
bool sReplaying = false;

// Draws without recording, so that the first draw and its replay go through the same call with the
// same arguments.
void sprite_now(GuestAddress set, int32_t frame, float x, float y, uint8_t fade, float depth, uint16_t scale) {
  c().sprite_once(0, set, frame, x, y, scale, fade, 255, 255, 255, depth);
}

void record(const Drawn& d) {
  if (!sReplaying) sFrame.push_back(d);
}

// The transparency becomes a single byte, so it should stay within 0 to 255: a value of 256 would
// wrap to 0. The entry stores the converted byte, not the float, and the replay repeats exactly
// that fade.
void draw_set(KwlnTask* task, GuestAddress set, int8_t frame, float x, float y, float transparency, float depth,
              uint16_t scale) {
  if (!stratum_parts(task)) return;
  const uint8_t fade = static_cast<uint8_t>(qzpc_ee_ftoi(transparency));
  record({Drawn::kSprite, set, 0, frame, x, y, depth, fade, scale, 0, 0, 0, nullptr});
  sprite_now(set, frame, x, y, fade, depth, scale);
}

void quad(float depth, uint32_t rgba, float x, float y, int32_t width, int32_t height, GuestAddress texture) {
  record({Drawn::kQuad, 0, texture, 0, x, y, depth, 0, 0, rgba, width, height, nullptr});
  c().quad(depth, rgba, x, y, width, height, texture);
}

OpTitleMesh* mesh_of(const StratumPartsWork* w) {
  return w->titleMesh ? qz_guest_ptr<OpTitleMesh>(w->titleMesh) : nullptr;
}

// Sets the full group of states before each mesh draw, live or replayed, because sprites and quads
// may be drawn in between. The texture's first word is its raster; texture 0 selects raster 0.
void mesh_states(GuestAddress texture) {
  for (const auto& [state, value] :
       {std::pair<uint32_t, uint32_t>{kRsZTest, 1}, {kRsShading, 2}, {kRsZWrite, 1}, {kRsFilter, 2},
        {kRsVertexAlpha, 1}, {kRsDstBlend, 6}, {kRsSrcBlend, 5}, {kRsAddressing, 4}})
    c().render_state(state, value);
  c().gs_state(2, kGsBlendNormal);
  c().gs_state(3, kGsTestNormal);
  c().render_state(kRsRaster, texture ? qz_guest_read32(texture) : 0);
}

// Keeps the index inside the six rows of sSlotListYOffset: an empty stack gives -1, which becomes
// 0.
int32_t clamp_slot(int32_t m) { return m < 0 ? 0 : m > 5 ? 5 : m; }

// White in the upper three bytes with the alpha in the lowest: 255 gives 0xFFFFFFFF and 0 gives
// 0xFFFFFF00. Only the low 8 bits of alpha count.
uint32_t colour(int32_t alpha) { return 0xFFFFFF00u | (static_cast<uint32_t>(alpha) & 0xFF); }

float f(int32_t v) { return static_cast<float>(v); }

}  // namespace

const StratumStageCalls& stratum_stage_calls() { return *sCalls; }
const StratumStageCalls& stratum_stage_default_calls() { return kDefaultCalls; }
// The table is not copied, so the caller's must outlive its use; null puts the defaults back.
void W_StParts_UseStageCalls(const StratumStageCalls* calls) { sCalls = calls ? calls : &kDefaultCalls; }

// ---- Replay ----

void stratum_frame_begin() { sFrame.clear(); }

// Leaves the list and all counters as they are, so it can run several times between two ticks. The
// mesh vertices are not recomputed here: the mesh is drawn with what FUN_0044a990 last wrote into
// it.
void stratum_frame_replay() {
  sReplaying = true;
  for (const Drawn& d : sFrame) {
    switch (d.kind) {
      case Drawn::kSprite: sprite_now(d.set, d.frame, d.x, d.y, d.fade, d.depth, d.scale); break;
      case Drawn::kQuad: c().quad(d.depth, d.rgba, d.x, d.y, d.width, d.height, d.texture); break;
      case Drawn::kMesh:
        if (OpTitleMesh* m = mesh_of(d.work)) {
          mesh_states(d.texture);
          c().draw_mesh(m);
        }
        break;
    }
  }
  sReplaying = false;
}

// ---- Sprite layer ----

const StratumMapCell sMapSpriteCells[56] = {
    {0, 0, 0},      {1, 31, 85},    {2, 84, 85},    {3, 182, 313},  {255, 0, 0},    {5, 272, 146},  {6, 188, 130},
    {7, 19, 134},   {8, 272, 146},  {9, 79, 153},   {255, 0, 0},    {11, 296, 146}, {12, 296, 293}, {13, 296, 147},
    {13, 296, 257}, {15, 0, 0},     {16, 0, 0},     {17, 0, 0},     {18, 0, 0},     {19, 0, 0},     {20, 0, 0},
    {21, 0, 0},     {22, 0, 0},     {23, 0, 0},     {24, 0, 0},     {25, 264, 134}, {26, 264, 134}, {255, 0, 0},
    {28, 320, 355}, {29, 320, 355}, {30, 321, 371}, {31, 320, 355}, {32, 336, 355}, {33, 340, 376}, {34, 336, 415},
    {35, 336, 359}, {255, 0, 0},    {37, 272, 146}, {38, 19, 134},  {255, 0, 0},    {40, 0, 0},     {41, 0, 0},
    {42, 0, 0},     {43, 0, 0},     {44, 0, 0},     {45, 0, 0},     {46, 0, 0},     {47, 0, 0},     {48, 0, 0},
    {49, 0, 0},     {50, 264, 134}, {255, 0, 0},    {52, 39, 146},  {53, 39, 146},  {54, 216, 153}, {55, 39, 146},
};

void W_StParts_DrawSprite(KwlnTask* task, int8_t frame, float x, float y, float transparency, float depth) {
  if (const StratumPartsWork* w = stratum_parts(task)) draw_set(task, w->mainSprites, frame, x, y, transparency, depth, 0);
}
QZ_HOSTFN(W_StParts_DrawSprite, "vpixxxx");

void W_StParts_DrawSprite2(KwlnTask* task, int8_t frame, float x, float y, float transparency, float depth) {
  if (const StratumPartsWork* w = stratum_parts(task)) draw_set(task, w->digitSprites, frame, x, y, transparency, depth, 0);
}

void stratum_draw_scaled(KwlnTask* task, int8_t frame, float x, float y, float transparency, float depth,
                         uint16_t scale) {
  if (const StratumPartsWork* w = stratum_parts(task)) draw_set(task, w->mainSprites, frame, x, y, transparency, depth, scale);
}

// The bar slides only count upwards and stay at their end, so this reset is what lets a slide run
// again from its start point.
void W_StParts_ClearSpriteCounters(KwlnTask* task) {
  if (StratumPartsWork* w = stratum_parts(task)) std::memset(w->animCounters, 0, sizeof w->animCounters);
}

// Changes the kept sprite's record only: nothing is drawn here and nothing enters the replay list.
void stratum_place(GuestAddress sprite, float x, float y, float depth, uint8_t transparency) {
  if (!sprite) return;
  auto* s = qz_guest_ptr<CampD8Sprite>(sprite);
  s->x = x;
  s->y = y;
  s->depth = depth;
  s->fade = transparency;
}
// Only the fade changes; the position stays, and a later stratum_place makes the sprite visible
// again by writing a new fade.
void stratum_hide(GuestAddress sprite) {
  if (sprite) qz_guest_ptr<CampD8Sprite>(sprite)->fade = kInvisible;
}

void W_StParts_HideAllSprites(KwlnTask* task) {
  StratumPartsWork* w = stratum_parts(task);
  if (!w) return;
  for (int k = 0; k < w->visibleRows && k < 6; ++k)
    for (auto& piece : w->menuRowSprites) stratum_hide(piece[k]);
  for (int cell : {0, 29, 30, 31}) stratum_hide(w->mapCellSprites[cell]);
  for (GuestAddress s : w->partyRowMarks) stratum_hide(s);
  for (GuestAddress s : w->stratumMarks) stratum_hide(s);
  for (GuestAddress s : w->mapCellSprites) stratum_hide(s);
}

namespace {
// Draws the bar at its current step, then counts, and returns 1 while steps remain. With 10
// frames, steps 0 to 9 return 1 and step 10 draws the end point and returns 0; later calls repeat
// that last result.
int32_t bar(KwlnTask* task, int8_t frame, int counter, int16_t x0, int16_t x1, int16_t y0, int16_t y1,
            int16_t frames) {
  StratumPartsWork* w = stratum_parts(task);
  if (!w) return 0;
  // A length of zero goes straight to the end point, without easing over zero frames and without
  // touching the counter.
  if (frames == 0) {
    W_StParts_DrawSprite(task, frame, f(x1), f(y1), 0.0f, kDepthFront);
    return 0;
  }
  int16_t& n = w->animCounters[counter];
  float p[2];
  W_Misc_EaseVec2(p, 0, x0, x1, y0, y1, n, frames);
  W_StParts_DrawSprite(task, frame, f(static_cast<int16_t>(qzpc_ee_ftoi(p[0]))),
                       f(static_cast<int16_t>(qzpc_ee_ftoi(p[1]))), 0.0f, kDepthFront);
  if (n < frames) {
    ++n;
    return 1;
  }
  return 0;
}
}  // namespace

// This bar and the one in FUN_0044a110 have counters of their own, so both can slide in the same
// tick.
int32_t FUN_00449fe0(KwlnTask* task, int16_t x0, int16_t x1, int16_t y0, int16_t y1, int16_t frames) {
  return bar(task, 0, kCntBarA, x0, x1, y0, y1, frames);
}
int32_t FUN_0044a110(KwlnTask* task, int16_t x0, int16_t x1, int16_t y0, int16_t y1, int16_t frames) {
  return bar(task, 1, kCntBarB, x0, x1, y0, y1, frames);
}

// ---- Stack view ----

const int32_t sSlotListYOffset[6] = {161, 129, 97, 65, 33, 1};

void stratum_draw_top(KwlnTask* task, int32_t alpha) {
  StratumPartsWork* w = stratum_parts(task);
  const StratumCfg* l = stratum_cfg();
  // The top image belongs to a complete stack only; with fewer strata shown nothing is drawn.
  if (!w || !l || l->shown != kStrata) return;
  const float x = c().widescreen() ? qzpc_ee_add(w->topPosition[0], kWideTopDx) : w->topPosition[0];
  quad(kImageDepth, colour(alpha), x, w->topPosition[1], kTopWidth, kTopHeight, w->topTexture);
}

void stratum_draw_tile(KwlnTask* task, int32_t k, int32_t alpha) {
  StratumPartsWork* w = stratum_parts(task);
  const StratumCfg* l = stratum_cfg();
  if (!w || !l || k < 0 || k >= kStrata) return;
  // The anchor is the tile's centre, and 128 and 64 are half of kTileWidth and kTileHeight. An
  // anchor x of 478 puts the left edge at 350.
  if (l->states[k] == kStratumShown) {
    const float ax = w->tileAnchors[k][0];
    const float x = c().widescreen() ? qzpc_ee_add(ax, kWideTileDx) : qzpc_ee_sub(ax, 128.0f);
    quad(kImageDepth, colour(alpha), x, qzpc_ee_sub(w->tileAnchors[k][1], 64.0f), kTileWidth, kTileHeight,
         w->tileTextures[k]);
  } else if (l->states[k] == kStratumOverlay && k > 0) {
    // The overlay of stratum k uses the row and the texture of k - 1, one step of 64 lower in the
    // stack, which is why stratum 0 has none.
    quad(kImageDepth, colour(alpha), qzpc_ee_sub(w->tileAnchors[k][0], 128.0f),
         qzpc_ee_sub(w->tileAnchors[k - 1][1], 64.0f), kTileWidth, kTileHeight, w->overlayTextures[k - 1]);
  }
}

// Returns 1 while the fade runs. A 0 means either finished or nothing to draw for this stratum,
// and the caller can't tell which. The counter lives in the shared list and isn't reset here.
int32_t FUN_0044a420(KwlnTask* task, int32_t k, int16_t frames) {
  StratumCfg* l = stratum_cfg();
  if (!stratum_parts(task) || !l || k < 0 || k >= kStrata) return 0;
  StratumFadeRec& r = l->fades[k];
  // Taken before either branch counts, so the first call draws the alpha of step 0 and the last
  // one that of step `frames`.
  const int32_t alpha = qzpc_ee_ftoi(W_Misc_EaseValue(0, 0, 255, r.counter, frames));
  if (l->states[k] == kStratumShown) {
    stratum_draw_tile(task, k, alpha);
    if (r.counter < frames) {
      ++r.counter;
      return 1;
    }
    return 0;
  }
  if (l->states[k] == kStratumOverlay && k > 0) {
    const bool runs = r.counter < frames;
    if (runs) ++r.counter;
    stratum_draw_tile(task, k, alpha);
    return runs ? 1 : 0;
  }
  return 0;
}

// Called for one vertex at a time. The vertex keeps its place on the 640 by 448 screen; only its
// texture coordinates move, along the line from the centre (320, 224), which makes the picture
// ripple.
void FUN_0044a790(OpTitleMeshVertexArgs* a) {
  const auto* w = qz_guest_ptr<StratumPartsWork>(a->user);
  const OpTitleMesh* m = qz_guest_ptr<OpTitleMesh>(a->mesh);
  float pi;
  std::memcpy(&pi, qz_g2h(kPiWord), 4);
  const float phase = qzpc_ee_div(f(w->ripplePhase), 180.0f);
  const float x = (a->u * 640.0f), y = (a->v * 448.0f);
  const float dx = qzpc_ee_sub(x, 320.0f), dy = qzpc_ee_sub(y, 224.0f);
  const float r = func_0052c398(qzpc_ee_add((dx * dx), (dy * dy)));
  const float ang = func_0052b380(dx, dy);
  // One wave spans 200 units of radius and travels outwards as the phase grows. At phase 0 and r =
  // 50 the angle is a quarter turn, the sine is 1 and r2 becomes 70.
  const float wave = func_0052e878(((2.0f * pi) * qzpc_ee_sub(qzpc_ee_div(r, 200.0f), phase)));
  const float r2 = qzpc_ee_add(r, (20.0f * wave));
  SgIm2DVertex& v = qz_guest_ptr<SgIm2DVertex>(m->vertices)[a->vertex];
  v.x = x;
  v.y = y;
  v.u = qzpc_ee_div(qzpc_ee_add(320.0f, (r2 * func_0052e878(ang))), 640.0f);
  v.v = qzpc_ee_div(qzpc_ee_add(224.0f, (r2 * func_0052e6d8(ang))), 448.0f);
  float near_z;
  std::memcpy(&near_z, qz_g2h(kwln::kSgNearScreenZ), 4);
  v.z = qzpc_ee_sub(near_z, kBackgroundDepth);
  const auto* camera = static_cast<const uint8_t*>(kwlnGetMainCamera());
  float near_clip = 0.0f;
  if (camera) std::memcpy(&near_clip, camera + kSgCameraNearClip, 4);
  v.recipZ = camera ? qzpc_ee_div(1.0f, near_clip) : 0.0f;  // Mended: no main camera, no near plane: 0.
  v.r = v.g = v.b = v.a = 255.0f;
}
QZ_HOSTFN(FUN_0044a790, "vp");

void FUN_0044a990(StratumPartsWork* w, GuestAddress texture) {
  if (!w) return;
  // Advances even when there is no mesh to draw.
  w->ripplePhase = (w->ripplePhase + 1) % kRippleFrames;
  OpTitleMesh* m = mesh_of(w);
  if (!m) return;  // Mended: no mesh could be made; no background is drawn.
  record({Drawn::kMesh, 0, texture, 0, 0, 0, 0, 0, 0, 0, 0, 0, w});
  mesh_states(texture);
  c().draw_mesh(m);
  const OpTitleMeshVertexFn fn = {qz_fn_h2g_sig(reinterpret_cast<const void*>(&FUN_0044a790), "vp"), qz_h2g(w)};
  // The walk comes after the draw call, so the vertices it writes are the ones the replays find.
  c().walk_mesh(m, &fn);
}

GuestAddress W_StParts_UpdateStratumView(KwlnTask* task) {
  StratumPartsWork* w = stratum_parts(task);
  StratumCfg* l = stratum_cfg();
  if (!w) return 0;
  if (!l) return 0;  // Mended: without a list there is nothing to lay out; the view waits.
  // Bounds every loop below, since the anchors and states are indexed up to n.
  const int32_t n = l->shown < 0 ? 0 : l->shown > kStrata ? kStrata : l->shown;
  // Read before the switch, so the place state, which may change tileSize, must use the fields and
  // not these copies.
  const int32_t tw = w->tileSize[0], th = w->tileSize[1];
  switch (w->state) {
    case kStratumViewPlace: {
      for (GuestAddress t : w->tileTextures) {
        if (!t) continue;
        if (const GuestAddress raster = qz_guest_read32(t)) {
          w->tileSize[0] = qz_guest_ptr<SgRaster>(raster)->width;
          w->tileSize[1] = qz_guest_ptr<SgRaster>(raster)->height;
        }
      }
      w->topPosition[0] = f(350 - 64 + 64 * w->mode);
      w->topPosition[1] = 0.0f;
      // Choice: a stack of no strata is laid out as one of one slot (the table has no row -1).
      const int32_t m = clamp_slot(n - 1);
      // Stratum 0 is lowest and each next one is 64 higher. For three strata and a tile height of
      // 128 the y values are 289, 225 and 161. The offset table shrinks by 32 per slot, which
      // keeps the stack's middle at the same height for any size.
      for (int32_t k = 0; k < n; ++k) {
        w->tileAnchors[k][0] = f(w->tileSize[0] / 2 + 350);
        w->tileAnchors[k][1] = f(w->tileSize[1] / 2 + sSlotListYOffset[m] + 64 * (m - k));
      }
      w->state = kStratumViewWait;
      FUN_0044a990(w, w->backgroundTexture);
      if (w->external != 1) stratum_calls().fade_in();
      return 0;
    }
    case kStratumViewWait:
      FUN_0044a990(w, w->backgroundTexture);
      // An externally driven view waits for the list's ready flag; otherwise it waits on the fade
      // that the place state started.
      if (w->external == 1 ? l->ready == 1 : stratum_calls().fade_out_done() != 0) w->state = kStratumViewLayout;
      return 0;
    case kStratumViewLayout: {
      FUN_0044a990(w, w->backgroundTexture);
      w->stackSlots = 0;
      int32_t count = 0;
      for (int32_t k = 0; k < n; ++k)
        if (l->states[k] == kStratumShown) ++count;
      // Adds to the earlier total, and has to come before the next line, which replaces count for
      // a full list.
      w->newStrata = static_cast<int8_t>(w->newStrata + count);
      if (n == kStrata) count = kStrata;
      // Choice: with no stratum in state 0 and fewer than six shown, the stack keeps one slot's place.
      const int32_t m = clamp_slot(count - 1);
      // The row now follows the strata in the shown state, not the list's length. With two of four
      // shown, m is 1, and strata 2 and 3 land above the two slots because 64 * (m - k) turns
      // negative.
      for (int32_t k = 0; k < n; ++k) {
        w->tileAnchors[k][0] = f(64 * w->mode + tw / 2 + 286);
        w->tileAnchors[k][1] = f(th / 2 + sSlotListYOffset[m] + 64 * (m - k));
        if (l->states[k] == kStratumShown) ++w->stackSlots;
      }
      if (n == kStrata) w->stackSlots = kStrata;
      w->state = kStratumSetUp;
      return 0;
    }
    default:
      return 0;
  }
}
