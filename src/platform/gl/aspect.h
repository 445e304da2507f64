// The renderer's horizontal aspect factor (1 for 4:3) and the widening of perspective cameras
// by it while they render.
#pragma once
#include <cstdint>

struct SDL_Window;

extern float qzgl_aspect_width;
extern uint32_t qzgl_aspect_native_width;

// Stores the factor and the logical frame width (640 x factor rounded, at least 1); returns the
// width before the minimum is applied.
int32_t qzgl_aspect_set(float factor);
// The logical frame width of a factor (640 x factor rounded), before the minimum of 1.
int32_t qzgl_aspect_frame_width(float factor);
// Opens and closes the widening of one camera update (camera: the guest camera record).
void qzgl_aspect_camera_begin(void* camera);
void qzgl_aspect_camera_end(void* camera);
// The innermost adjusted entry's saved view-window width of that camera, else its current one.
float qzgl_camera_retail_view_x(const void* camera);
// The factor by which that camera is widened (1 when it is not).
float qzgl_camera_wide_scale(const void* camera);
