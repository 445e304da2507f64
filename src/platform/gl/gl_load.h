// GL loading, capabilities and draw gates: run each time a context becomes current.
#pragma once
#include <cstdint>

// Capability bits of qzgl_gl_caps.
enum : uint32_t {
  kQzglCapBufferStorage = 1,
  kQzglCapFramebufferFetch = 2,
  kQzglCapParallelCompile = 4,
  kQzglCapTimerQuery = 8,
  kQzglCapMultiDraw = 16,
  kQzglCapBaseVertex = 32,
  kQzglCapProgramBinary = 64,
  kQzglCapInvalidate = 128,
  kQzglCapAstc = 256,
  kQzglCapEtc2 = 512,
};

// Fills the entry-point table, identifies the driver, derives the capabilities, enforces the
// developer gates and runs the start-up probes. 0 on success.
int qzgl_gl_load();
int qzgl_gl_is_es();
uint32_t qzgl_gl_caps();
int qzgl_gl_border_native();
int qzgl_gl_version_major();
int qzgl_gl_version_minor();
// GL_RENDERER (up to 200 bytes) and "version|renderer|vendor" (up to 400), the caches' key.
const char* qzgl_gl_renderer();
const char* qzgl_gl_driver_id();
// The optional-features text as printed (" name=0|1" for each of the ten bits).
const char* qzgl_gl_features_text();
// An entry point the table does not hold, through the table's loader (SDL's unless a test set one).
void* qzgl_gl_proc(const char* name);
// 1 when the driver lists the extension.
int qzgl_gl_has_extension(const char* name);
// 1 when the program-binary entry points are all present.
int qzgl_gl_has_program_binary();

// True only when the variable is set and begins with "1" / true unless it is set and begins "0".
int qzgl_gl_opt_in(const char* name);
int qzgl_gl_feature(const char* name);
// The variable's value, or the limit the gate-limits file gives for this renderer.
const char* qzgl_gate_limit(const char* name);

// Draw gates: drawing for this frame, the next frame's switch and suppressed spans.
int qzgl_gl_draw_enabled();
void qzgl_gl_set_draw(int on);
void qzgl_gl_suppress_draw(int on);
int qzgl_gl_prepare_draw();
// Whether draws and clears reach GL now (drawing on and not suppressed).
int qzgl_gl_draws_reach_target();
// `qzgl_gl_draw_enabled` for draw work outside the draw calls (frame copies, movie uploads):
// while drawing is off the work is left out, and counted so.
int qzgl_gl_draw_work();
// Whether this frame is drawn whole: drawing on since the frame's switch and no draw work left
// out. The rest of an undrawn frame is drawn when nothing of it was left out yet (its draws are
// all still to come); 1 when the frame is (now) drawn whole.
int qzgl_gl_frame_drawn_whole();
int qzgl_gl_draw_rest_of_frame();

// The self-contained draw pass (1 when opened), the cached viewport, the cache reset and the
// per-1,000-frames statistics line, on the call layer's state cache and counters.
int qzgl_gl_pass_begin();
void qzgl_gl_pass_end();
int qzgl_gl_viewport(int32_t out[4]);
void qzgl_gl_context_reset();
void qzgl_gl_stats_report(uint32_t frames, double swap_ms, double present_ms);

// The CI renderer gate's decision (1 passes) for a renderer under the gate's variables.
int qzgl_gl_ci_gate_passes(const char* renderer);
