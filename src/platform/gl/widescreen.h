// Widescreen placement of the game's 640x448 2D: the canvas transform per draw (stretched in the
// game's widescreen mode, else 4:3 with a clip), the developer force of layouts per layout key,
// the TV and PARTY vertex warps, the layout log and the model scale for atomics.
#pragma once
#include <cstdint>

struct SgIm2DVertex;

enum QzglLayout : int32_t {
  kLayoutCenter = 0,
  kLayoutLeft = 1,
  kLayoutRight = 2,
  kLayoutFill = 3,
  kLayoutZoom = 4,
  kLayoutOpen = 5,
  kLayoutTv = 6,
  kLayoutParty = 7,
};
// "CENTER" ... "PARTY"; "?" beyond 7.
const char* qzgl_layout_name(int32_t layout);

// What the placement of one draw depends on (gathered by im2d_canvas).
struct QzglCanvasQuery {
  float aspect;           // horizontal aspect factor (1 at 4:3)
  int32_t widescreen;     // the game's own widescreen mode is in force
  int32_t native_target;  // the target is 640x448
  int32_t textured;
  int32_t frame_raster;   // textured from a frame raster
  int32_t override_on;    // a render-target override is in force
  uint32_t native_width;  // the aspect's native width
  int32_t layout;         // after the force table
  int32_t movie_fit;      // -1 none
};
// The canvas (scale x, scale y, offset x, offset y) and, when it returns 1, the clip rectangle
// (NDC x0, y0, x1, y1); *last gets the layout recorded as the last draw's.
int qzgl_canvas_place(const QzglCanvasQuery& q, const SgIm2DVertex* vertices, int32_t count,
                      float canvas[4], float clip[4], int32_t* last);
// 1 / native width - 1/640, cached per width.
float qzgl_solid_offset(uint32_t native_width);

// The canvas of an immediate 2D draw of the current layout (1 when a clip applies).
int im2d_canvas(const SgIm2DVertex* vertices, int32_t count, uint32_t virtual_w, uint32_t virtual_h,
                float canvas_out[4], float clip_out[4]);
int32_t qzgl_layout_last();

// The forced layout of a key (QZPC_LAYOUT_FORCE, read once), else the given one.
int32_t layout_force(uint32_t key, int32_t layout);
// The force table parsed from a text (at most 32 pairs; stops at the first malformed entry).
struct QzglLayoutForce {
  uint32_t key;
  int32_t layout;
};
int qzgl_layout_force_parse(const char* text, QzglLayoutForce out[32]);
// Forgets the force table and the log switch (both read again on next use), and the log table.
void qzgl_layout_switches_reset();

// The developer log line of one draw (QZPC_LAYOUT_LOG, read once); raster: the draw's texture.
void layout_log(int32_t layout, int32_t clip, const SgIm2DVertex* vertices, int32_t count,
                uint32_t raster);

// Vertex warps of the TV and PARTY layouts, one vertex or a whole draw into a growing copy (the
// input itself when the copy cannot be had).
void qzgl_tv_warp(float* x, float* y);
int32_t qzgl_party_slot(const SgIm2DVertex* vertices, int32_t count);
void qzgl_party_warp(int32_t slot, float* x, float* y);
const SgIm2DVertex* tv_warp_vertices(const SgIm2DVertex* vertices, int32_t count);
const SgIm2DVertex* party_warp_vertices(const SgIm2DVertex* vertices, int32_t count);

// The layout state the 2D batch flush saves around its draws.
struct QzglLayoutState {
  int32_t layout, key, command, model_fit, movie_fit;
};
QzglLayoutState qzgl_layout_state_save();
void qzgl_layout_state_restore(const QzglLayoutState& s);

// 0 while no model fit is in force (always here).
int32_t qzgl_layout_model_material(const void* material);

// Layout rules of the sibling game's draw callbacks, queues and title screen: entry points only,
// inert here (nothing calls them).
void qzgl_layout_begin(uint32_t key);
int qzgl_layout_push(int32_t layout, uint32_t key);
void qzgl_layout_queue_begin(uint32_t key);
void qzgl_layout_node_begin(uint32_t key);
void qzgl_layout_end();
void qzgl_layout_element(SgIm2DVertex* vertices, int32_t count);
void qzgl_layout_span(int32_t first, int32_t last);
int32_t qzgl_layout_party_slot();
float qzgl_layout_party_y(float y);
void qzgl_hud_hidden_set(int32_t hidden);
int qzgl_title_photo_draw(const void* raster);
