// Console render states of the GL renderer core: the engine's recorded render-state slots, the
// graphics-synthesiser (GS) states the game sets directly, and their mapping to GL state, applied
// around every draw. Also the per-draw developer logs ("GSLOG", "DRAWLOG") and the GS draw skip.
#pragma once
#include <cstdint>

// ---- Game-facing ----
// Sets console render state 1..5 (raw GS words for 2 and 3; guest addresses for 4 and 5).
int SgpGsRenderStateSet(int32_t state, uint32_t value);
// Reads console render state 1..5 into out (the engine's get).
int func_004d81b0(int32_t state, uint32_t* out);
int SgpGsRenderStateGet(int32_t state, uint32_t* out);
// The engine's render-state set function: slot 0..28 and its written bit.
int func_004d6b90(int32_t index, uint32_t value);

// ---- Recorded engine render states ----
uint32_t qzgl_render_state(uint32_t n);
uint32_t qzgl_render_state_or(uint32_t n, uint32_t fallback);
uint32_t qzgl_render_state_written();
void qzgl_render_state_restore(uint32_t n, uint32_t value, uint32_t saved_mask);

// ---- GS states ----
uint32_t qzgl_sky_alpha_raw();
uint32_t qzgl_sky_test_raw();
int qzgl_sky_alpha_uses_source();
// Alpha-test comparison (GS ATST code 2..7, 8 reject all, 0 none) and AREF as a float.
int qzgl_gs_test_func(uint32_t flags);
float qzgl_gs_test_ref(uint32_t flags);
int qzgl_sky_alpha_func();
float qzgl_sky_alpha_ref();
int qzgl_gs_alpha_color_fail(uint32_t flags, int* out_func, float* out_ref);
int qzgl_sky_date();
float qzgl_sky_far_fog(float depth);

// ---- Mapping to GL ----
void qzgl_gs_alpha_apply(uint64_t alpha);
void qzgl_sky_apply_blend();
void qzgl_depth_apply_values(int test, int write);
void qzgl_depth_apply();
void qzgl_depth_restore();
void qzgl_frame_mask_set(uint32_t mask);
uint32_t qzgl_frame_mask_get();
void qzgl_frame_mask_apply();
void qzgl_frame_mask_rgb_only();
void qzgl_frame_mask_restore();
// 1 while no frame mask narrows the colour writes.
int qzgl_color_mask_full();
void qzgl_gs_clamp_set(uint64_t clamp);
void qzgl_gs_clamp_clear();
int qzgl_gs_clamp_get(int* out_u, int* out_v);
void qzgl_cull_apply();

// The state snapshot, in this order.
struct QzglStateSnapshot {
  uint32_t slots[29];
  uint32_t written;
  uint32_t alpha1;
  uint32_t test1;
  uint32_t frame_mask;
  uint32_t clamp_override;
  uint64_t clamp_value;
};
void qzgl_state_save(QzglStateSnapshot* snapshot);
void qzgl_state_restore(const QzglStateSnapshot* snapshot);

// ---- Developer logs and skips ----
int qzgl_gs_log_on();
int qzgl_gs_skip();
// One "GSLOG" line; box (x0, y0, x1, y1) and rgba may be null.
void qzgl_gs_log_draw(const char* name, uint32_t mode, int32_t count, const float* box, uint32_t z,
                      const float* rgba, uint32_t raster, uint64_t alpha, uint32_t test, uint32_t zt, uint32_t zw);
void drawlog_parse();
int qzgl_drawlog_wanted();
// Logs one draw; 1 when it is to be drawn.
int qzgl_drawlog(const char* name, int32_t primitive, int32_t count, const float* box, const float* rgba,
                 const char* note);
void qzgl_drawlog_frame();
