// Trap bodies of GL drawing's services, which is not built yet.
#include "platform/gl/device.h"
#include "platform/gl/gl_load.h"
#include "platform/gl/renderer_services.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

void qzgl_im2d_flush() { QZPC_PENDING("qzgl_im2d_flush"); }
void qzgl_im2d_install(void*) { QZPC_PENDING("qzgl_im2d_install"); }
void qzgl_frame_rasters_open() { QZPC_PENDING("qzgl_frame_rasters_open"); }
void qzgl_frame_rasters_present() { QZPC_PENDING("qzgl_frame_rasters_present"); }
void qzgl_im2d_context_lost() { QZPC_PENDING("qzgl_im2d_context_lost"); }
void qzgl_im3d_context_lost() { QZPC_PENDING("qzgl_im3d_context_lost"); }
void qzgl_atomic_context_lost() { QZPC_PENDING("qzgl_atomic_context_lost"); }
void qzgl_raster_context_lost() { QZPC_PENDING("qzgl_raster_context_lost"); }
int qzgl_im3d_transform(const void*, int32_t, const void*) { return QZPC_PENDING("qzgl_im3d_transform"); }
void qzgl_im3d_end() { QZPC_PENDING("qzgl_im3d_end"); }
int qzgl_im3d_draw(int32_t, const uint16_t*, int32_t) { return QZPC_PENDING("qzgl_im3d_draw"); }

int qzgl_raster_is_frame(uint32_t) { return QZPC_PENDING("qzgl_raster_is_frame"); }
int qzgl_raster_target_begin(void*, uint32_t*, uint32_t*) { return QZPC_PENDING("qzgl_raster_target_begin"); }
void qzgl_raster_target_clear(void*, uint32_t, const float*) { QZPC_PENDING("qzgl_raster_target_clear"); }
void qzgl_raster_target_end(void*) { QZPC_PENDING("qzgl_raster_target_end"); }
void qzgl_target_override(uint32_t, uint32_t, uint32_t, uint32_t) { QZPC_PENDING("qzgl_target_override"); }
int qzgl_target_size(uint32_t*, uint32_t*) { return QZPC_PENDING("qzgl_target_size"); }
int qzgl_target_pixel_size(uint32_t*, uint32_t*) { return QZPC_PENDING("qzgl_target_pixel_size"); }
float qzgl_layout_model_scale() { return float(QZPC_PENDING("qzgl_layout_model_scale")); }
