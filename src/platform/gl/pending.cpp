// Trap bodies of the renderer's parts that are not built yet (GPU profiling, dynamic resolution,
// settings rows, captures) and of GL drawing.
#include "platform/gl/device.h"
#include "platform/gl/gl_load.h"
#include "platform/gl/renderer_services.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

#include "platform/gl/gl_context.h"

int qzgl_context_apply_settings() { return QZPC_PENDING("qzgl_context_apply_settings"); }
void (*qzgl_profile_pass)(int) = nullptr;

void qzgl_profile_init(int) { QZPC_PENDING("qzgl_profile_init"); }
void qzgl_profile_close() { QZPC_PENDING("qzgl_profile_close"); }
int qzgl_profile_on() { return QZPC_PENDING("qzgl_profile_on"); }
void qzgl_profile_frame_end(uint32_t) { QZPC_PENDING("qzgl_profile_frame_end"); }
void qzgl_profile_touch() { QZPC_PENDING("qzgl_profile_touch"); }
void qzgl_profile_feedback_begin() { QZPC_PENDING("qzgl_profile_feedback_begin"); }
void qzgl_profile_feedback_end() { QZPC_PENDING("qzgl_profile_feedback_end"); }
uint64_t qzgl_profile_now_ns() { return uint64_t(QZPC_PENDING("qzgl_profile_now_ns")); }
void dynresConfigure() { QZPC_PENDING("dynresConfigure"); }
void dynresFrame() { QZPC_PENDING("dynresFrame"); }
int dynresScaleMilli() { return QZPC_PENDING("dynresScaleMilli"); }
void qzgl_settings_row_aspect() { QZPC_PENDING("qzgl_settings_row_aspect"); }
void qzgl_settings_row_movie_fit() { QZPC_PENDING("qzgl_settings_row_movie_fit"); }
void qzgl_settings_row_resolution() { QZPC_PENDING("qzgl_settings_row_resolution"); }
int qzgl_context_capture_next() { return QZPC_PENDING("qzgl_context_capture_next"); }
void qzgl_capture_frame(uint32_t) { QZPC_PENDING("qzgl_capture_frame"); }
void qzgl_capture_window(uint32_t) { QZPC_PENDING("qzgl_capture_window"); }
void qzgl_im2d_flush() { QZPC_PENDING("qzgl_im2d_flush"); }
void qzgl_im2d_install(void*) { QZPC_PENDING("qzgl_im2d_install"); }
void qzgl_frame_rasters_open() { QZPC_PENDING("qzgl_frame_rasters_open"); }
void qzgl_frame_rasters_present() { QZPC_PENDING("qzgl_frame_rasters_present"); }
void qzgl_im2d_context_lost() { QZPC_PENDING("qzgl_im2d_context_lost"); }
void qzgl_im3d_context_lost() { QZPC_PENDING("qzgl_im3d_context_lost"); }
void qzgl_atomic_context_lost() { QZPC_PENDING("qzgl_atomic_context_lost"); }
void qzgl_raster_context_lost() { QZPC_PENDING("qzgl_raster_context_lost"); }

int qzgl_raster_is_frame(uint32_t) { return QZPC_PENDING("qzgl_raster_is_frame"); }
