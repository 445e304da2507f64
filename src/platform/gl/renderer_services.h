// Services the renderer's parts call across files (render thread, fences, streaming ring, GPU
// profiling, the aspect and settings-row entries the context calls), and GL drawing's (immediate
// 2D, frame rasters, camera targets, the drawing renderers' context loss); those of parts of GL
// drawing not built yet are trap bodies.
#pragma once
#include <cstdint>

#include "platform/gl/gpu_trace.h"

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
// 1 once the exit handlers left the render thread running (held in a driver call): it keeps the
// context, which nothing may touch then.
int qzgl_rt_held();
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
// Widescreen aspect and settings rows.
void updateAspect(SDL_Window* window);
void qzgl_settings_row_aspect();
void qzgl_settings_row_movie_fit();
void qzgl_settings_row_resolution();
// GL drawing.
void qzgl_im2d_flush();
void qzgl_im2d_install(void* device_record);
// Makes the two frame rasters when missing; frame raster 2's guest address, 0 on failure.
uint32_t qzgl_frame_rasters_open();
void qzgl_frame_rasters_present();
void qzgl_im2d_context_lost();
void qzgl_im3d_context_lost();
void qzgl_atomic_context_lost();
int qzgl_atomic_draw(void* object);
void qzgl_raster_context_lost();
// Immediate 3D: transform a set of 36-byte vertices (guest memory) under the current camera and
// an object matrix (or none), end the set, draw a primitive of type 1..5 from it (1 on success).
int qzgl_im3d_transform(const void* vertices, int32_t num_vertices, const void* matrix);
void qzgl_im3d_end();
int qzgl_im3d_draw(int32_t type, const uint16_t* indices, int32_t num_indices);
// Whether a raster (guest address) is one of the two frame rasters.
int qzgl_raster_is_frame(uint32_t raster);
// Camera render targets: bind a camera-texture raster (1 with its size), clear it, resolve it.
int qzgl_raster_target_begin(void* raster, uint32_t* width, uint32_t* height);
// Three arguments as the camera targets define it (the camera clear has no fourth to hand on).
void qzgl_raster_target_clear(void* raster, uint32_t mask, const float colour[4]);
void qzgl_raster_target_end(void* raster);
// The render-target override, logical then pixel size as the target rectangle defines it (all
// zero clears it), and the current target's logical and pixel sizes (1 with a size).
void qzgl_target_override(uint32_t logical_w, uint32_t logical_h, uint32_t pixel_w, uint32_t pixel_h);
int qzgl_target_size(uint32_t* width, uint32_t* height);
int qzgl_target_pixel_size(uint32_t* width, uint32_t* height);
// The widescreen layout's horizontal model scale (1 when no rule applies).
float qzgl_layout_model_scale();
