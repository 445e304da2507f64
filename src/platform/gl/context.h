// The program's one GL context, the engine's device function, the flip and the present.
#pragma once
#include <cstdint>

#include "platform/sdl/window.h"  // the program window and the GL API choice

struct SDL_Window;
struct VideoSettings;

// ---- Context (opened when the engine opens its device) ----
int qzgl_context_open();          // 0 or -1; 0 at once when open
void qzgl_context_open_device();  // opens or ends the process with exit code 1
void qzgl_context_close();
int qzgl_context_is_current();
int qzgl_device_ready();
// Rebuilds the GL state after a loss: 0 a new context, 1 SDL's current one after a device reset,
// 2 a new context after repeated failed swaps.
void context_recover(int mode);
// The fence depth QZPC_FRAMES_IN_FLIGHT asks for (0 to 4).
int qzgl_frames_in_flight();
// Sets the swap interval again (on the render thread while it runs).
void qzgl_context_swap_interval();
// The swap interval the settings and switches ask for on this window.
int qzgl_swap_interval_wanted(SDL_Window* window);
// Test seam: the refresh rate in Hz of a window's display, 0 when unknown or without a window
// (null restores the SDL layer's).
void qzgl_use_refresh_rate(int (*refresh_hz)(SDL_Window* window));
void* qzgl_context_handle();
// 1 while frames go through the offscreen frame target / are fitted into the window.
int qzgl_context_offscreen();
int qzgl_context_present_blit();

// The engine's device function (message, out, in, count).
int func_004e2b70(int32_t message, void* out, void* in, int32_t count);
void qzgl_std_unassigned();
int func_004dfca0();

// ---- Flip and present ----
int func_004d9460(void* a, void* b, int32_t c);  // the raster-show standard function (the flip)
void qzgl_context_present();
void swapWindow(SDL_Window* window);
// The rectangle the frame is shown in, in a W x H window.
void fitRect(int W, int H, int fit, int* x, int* y, int* w, int* h);
// The same under a given aspect mode (video.aspect) and horizontal aspect factor.
void fitRectAt(int W, int H, int fit, int aspect_mode, float aspect_width, int* x, int* y, int* w, int* h);
int qzgl_gl_present_decoded(uint32_t texture, int sw, int sh, int x, int y, int w, int h, int scaled);
void qzgl_gl_clear_black();
void qzgl_context_draw_between(uint32_t from, uint32_t count);
// The fast turbo's window (frames drawn before a capture), 0 when the fast turbo is off.
uint32_t qzgl_context_turbo_window();
int qzgl_context_menu_bounds(float out[4]);
int qzgl_context_menu_position(float x, float y, float* out_x, float* out_y);
// Presents since start (the current frame's number).
uint32_t qzgl_context_presented();

// The surface counters of the swap path.
struct QzglSurfaceState {
  uint8_t rebind_pending;
  uint32_t failed_swaps;     // failed swaps in a row
  uint32_t rebinds;          // rebinds done
  uint32_t binds_since_good; // binds since the last good swap
  uint32_t rebuilds;         // context rebuilds for failed swaps (backoff step)
};
QzglSurfaceState qzgl_context_surface();
// The number of context recoveries since start (for tests and reports).
uint32_t qzgl_context_recoveries();

// The render size for the window (resolution mode, fit and aspect); 1 with a size, else 0.
int renderSize(SDL_Window* window, const VideoSettings* video, uint32_t* width, uint32_t* height);
// The render size the settings give before the window opens, as the diagnostics header says it:
// "WxH" for the window they open, or, where it waits on the screen or the window's shape (native
// in full screen, or the auto aspect), "the window's" with its limit ("the window's, at most WxH").
void qzgl_render_size_policy(const VideoSettings* video, char* out, size_t size);
