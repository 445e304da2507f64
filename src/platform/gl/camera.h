// The device's camera standard functions (begin update, end update, clear) with render-to-texture
// cameras, and the clip-space matrices GL drawing takes from the current camera.
#pragma once
#include <cstdint>

// Camera begin-update, end-update and clear standard functions; 1 on success, 0 on failure.
int func_004d84c0(void* out, void* camera, int32_t in);
int func_004d8e80(void* out, void* camera, int32_t in);
int func_004d8f40(void* camera, void* colour, int32_t flags);

// The camera whose update is open (null outside updates).
void* qzgl_camera_current();
// The view matrix (4 rows of 4 floats) and the column-major clip matrix of an object matrix (null:
// identity) seen by the camera; 1, or 0 for a degenerate camera.
int qzgl_camera_object_matrix(const void* object_matrix, const void* camera, float view[16], float clip[16]);

// What particle drawing takes of the projection.
struct QzglCameraProjection {
  float scale_x, scale_y;  // -1 / w and 1 / h (times the layout model scale)
  float z_scale, z_shift;  // (n + f) / (f - n) and -2fn / (f - n)
  float shift_x, shift_y;  // 1 / tw and -1 / th of the current target, 0 without one
};
int qzgl_camera_projection(const void* camera, QzglCameraProjection* out);

// An event camera's field of view (degrees) narrowed for a widened picture.
float qzgl_scene_fov(float fov);

// The GL drawing services the camera functions call (replaceable by tests).
struct QzglCameraServices {
  int (*target_begin)(void* raster, uint32_t* width, uint32_t* height);
  void (*target_end)(void* raster);
  void (*target_clear)(void* raster, uint32_t mask, const float colour[4]);
  void (*target_override)(uint32_t logical_w, uint32_t logical_h, uint32_t pixel_w, uint32_t pixel_h);
  int (*target_size)(uint32_t* width, uint32_t* height);
  int (*target_pixel_size)(uint32_t* width, uint32_t* height);
  float (*layout_model_scale)();
  void (*im2d_flush)();
  void (*viewport)(int32_t x, int32_t y, int32_t w, int32_t h);
  void (*clear_colour)(float r, float g, float b, float a);
  void (*clear)(uint32_t mask);
  void (*suppress_draw)(int on);  // null: nothing to suppress
};
QzglCameraServices& qzgl_camera_services();
// Forgets the open updates and the once-only line, reopening drawing a refused update left
// out (tests only).
void qzgl_camera_reset();
