// Trap bodies of the renderer's parts that are not built yet (render thread, fences, streaming
// ring) and of GL drawing.
#include "platform/gl/device.h"
#include "platform/gl/gl_load.h"
#include "platform/gl/renderer_services.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"



void qzgl_rt_set_default(int) { QZPC_PENDING("qzgl_rt_set_default"); }
void qzgl_rt_set_frame_check(void (*)(const char*)) { QZPC_PENDING("qzgl_rt_set_frame_check"); }
int qzgl_rt_active() { return QZPC_PENDING("qzgl_rt_active"); }
int qzgl_rt_wanted() { return QZPC_PENDING("qzgl_rt_wanted"); }
void qzgl_rt_gpu_timer_enable(int) { QZPC_PENDING("qzgl_rt_gpu_timer_enable"); }
int qzgl_rt_gpu_timer_read(int64_t*, uint32_t*) { return QZPC_PENDING("qzgl_rt_gpu_timer_read"); }
int qzgl_rt_context_lost() { return QZPC_PENDING("qzgl_rt_context_lost"); }
void qzgl_rt_start(SDL_Window*, void*) { QZPC_PENDING("qzgl_rt_start"); }
void qzgl_rt_stop(int) { QZPC_PENDING("qzgl_rt_stop"); }
void qzgl_rt_stop_nowait(uint32_t) { QZPC_PENDING("qzgl_rt_stop_nowait"); }
void qzgl_rt_rebind() { QZPC_PENDING("qzgl_rt_rebind"); }
void qzgl_rt_swap() { QZPC_PENDING("qzgl_rt_swap"); }
void qzgl_rt_swap_interval(int) { QZPC_PENDING("qzgl_rt_swap_interval"); }
void qzgl_rt_frame_end() { QZPC_PENDING("qzgl_rt_frame_end"); }
void qzgl_rt_install() { QZPC_PENDING("qzgl_rt_install"); }
void qzgl_rt_uniform_locations(uint32_t, int, const char* const*, int32_t*) {
  QZPC_PENDING("qzgl_rt_uniform_locations");
}
void qzgl_rt_target_check_queue() { QZPC_PENDING("qzgl_rt_target_check_queue"); }
int qzgl_rt_target_check_poll(uint32_t*, uint32_t*) { return QZPC_PENDING("qzgl_rt_target_check_poll"); }
void qzgl_fence_bind() { QZPC_PENDING("qzgl_fence_bind"); }
void qzgl_fence_reset() { QZPC_PENDING("qzgl_fence_reset"); }
void qzgl_fence_set_depth(int) { QZPC_PENDING("qzgl_fence_set_depth"); }
void qzgl_fence_finish() { QZPC_PENDING("qzgl_fence_finish"); }
void qzgl_fence_report() { QZPC_PENDING("qzgl_fence_report"); }
void qzgl_fence_frame_end() { QZPC_PENDING("qzgl_fence_frame_end"); }
void qzgl_ring_reset() { QZPC_PENDING("qzgl_ring_reset"); }
void qzgl_ring_report() { QZPC_PENDING("qzgl_ring_report"); }
void qzgl_ring_exec_frame_end() { QZPC_PENDING("qzgl_ring_exec_frame_end"); }
void qzgl_ring_note_frame() { QZPC_PENDING("qzgl_ring_note_frame"); }
void qzgl_im2d_flush() { QZPC_PENDING("qzgl_im2d_flush"); }
void qzgl_im2d_install(void*) { QZPC_PENDING("qzgl_im2d_install"); }
void qzgl_frame_rasters_open() { QZPC_PENDING("qzgl_frame_rasters_open"); }
void qzgl_frame_rasters_present() { QZPC_PENDING("qzgl_frame_rasters_present"); }
void qzgl_im2d_context_lost() { QZPC_PENDING("qzgl_im2d_context_lost"); }
void qzgl_im3d_context_lost() { QZPC_PENDING("qzgl_im3d_context_lost"); }
void qzgl_atomic_context_lost() { QZPC_PENDING("qzgl_atomic_context_lost"); }
void qzgl_raster_context_lost() { QZPC_PENDING("qzgl_raster_context_lost"); }

int qzgl_raster_is_frame(uint32_t) { return QZPC_PENDING("qzgl_raster_is_frame"); }
int qzgl_raster_target_begin(void*, uint32_t*, uint32_t*) { return QZPC_PENDING("qzgl_raster_target_begin"); }
void qzgl_raster_target_clear(void*, uint32_t, const float*) { QZPC_PENDING("qzgl_raster_target_clear"); }
void qzgl_raster_target_end(void*) { QZPC_PENDING("qzgl_raster_target_end"); }
void qzgl_target_override(uint32_t, uint32_t, uint32_t, uint32_t) { QZPC_PENDING("qzgl_target_override"); }
int qzgl_target_size(uint32_t*, uint32_t*) { return QZPC_PENDING("qzgl_target_size"); }
int qzgl_target_pixel_size(uint32_t*, uint32_t*) { return QZPC_PENDING("qzgl_target_pixel_size"); }
float qzgl_layout_model_scale() { return float(QZPC_PENDING("qzgl_layout_model_scale")); }
