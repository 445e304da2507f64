// Services of renderer parts that are not built yet (render thread, fences, streaming ring, GPU
// profiling, widescreen aspect, dynamic resolution, settings rows, captures) and of GL drawing
// (immediate 2D, frame rasters, the drawing renderers' context loss). Their bodies are trap bodies until their parts are built.
#pragma once
#include <cstdint>

struct SDL_Window;

// Render thread.
void qzgl_rt_set_default(int on);
void qzgl_rt_set_frame_check(void (*check)(const char* label));
int qzgl_rt_active();
int qzgl_rt_context_lost();
int qzgl_rt_start(SDL_Window* window, void* context);
void qzgl_rt_stop(int make_current);
int qzgl_rt_stop_nowait(uint32_t timeout_ms);
void qzgl_rt_stop_at_exit();
void qzgl_rt_rebind();
void qzgl_rt_swap(SDL_Window* window);
void qzgl_rt_swap_interval(int interval);
void qzgl_rt_frame_end();
void qzgl_rt_install();
// Looks the uniform locations up on the render thread, synchronously.
void qzgl_rt_uniform_locations(uint32_t program, int count, const char* const* names, int32_t* out);
// Queues the frame target's completeness check on the render thread / polls its answer (1 with
// the framebuffer status and the GL error).
void qzgl_rt_target_check_queue();
int qzgl_rt_target_check_poll(uint32_t* status, uint32_t* gl_error);
// Frame fences and the streaming vertex ring.
int qzgl_fence_bind();
void qzgl_fence_reset();
void qzgl_fence_set_depth(int depth);
void qzgl_fence_finish();
void qzgl_fence_report();
void qzgl_fence_frame_end();
void qzgl_ring_reset();
void qzgl_ring_report();
void qzgl_ring_exec_frame_end();
void qzgl_ring_note_frame();
// GPU profiling.
void qzgl_profile_init(int es);
void qzgl_profile_close();
int qzgl_profile_on();
void qzgl_profile_frame_end(uint32_t frame);
void qzgl_profile_touch();
void qzgl_profile_feedback_begin();
void qzgl_profile_feedback_end();
uint64_t qzgl_profile_now_ns();
extern void (*qzgl_profile_pass)(int pass);
// Widescreen aspect, dynamic resolution, settings rows and captures.
void updateAspect(SDL_Window* window);
void dynresConfigure();
void dynresFrame();
int dynresScaleMilli();
void qzgl_settings_row_aspect();
void qzgl_settings_row_movie_fit();
void qzgl_settings_row_resolution();
int qzgl_context_capture_next();
void qzgl_capture_frame(uint32_t frame);
void qzgl_capture_window(uint32_t frame);
// GL drawing.
void qzgl_im2d_flush();
void qzgl_im2d_install(void* device_record);
void qzgl_frame_rasters_open();
void qzgl_frame_rasters_present();
void qzgl_im2d_context_lost();
void qzgl_im3d_context_lost();
void qzgl_atomic_context_lost();
void qzgl_raster_context_lost();
// Whether a raster (guest address) is one of the two frame rasters.
int qzgl_raster_is_frame(uint32_t raster);
