// Camera-texture rasters as GL render targets (a colour framebuffer with depth, resolved into the
// raster's texture when the camera update ends) and the two frame rasters holding frame copies.
#pragma once
#include <cstdint>

struct QzglRasterRecord;

constexpr int kQzglCameraTargets = 8;

struct QzglCameraTarget {
  void* raster;
  uint32_t colour_framebuffer;
  uint32_t colour_texture;
  uint32_t depth_renderbuffer;
  uint32_t output_framebuffer;
  uint32_t width, height;
};
// The target serving a raster, or null.
const QzglCameraTarget* qzgl_camera_target_of(const void* raster);
// Deletes the GL objects of the target serving a raster and frees it (raster destroy).
void qzgl_camera_target_release(const void* raster);
// Forgets every GL name of the targets and the frame-copy framebuffer (context loss).
void qzgl_camera_targets_context_lost();
// Refreshes a frame raster's texture from the current target.
void qzgl_frame_copy(QzglRasterRecord* record);
// The frame rasters (host pointers, null before they exist).
void* qzgl_frame_raster(int index);
// Frame raster 2 is in the game's hands (bound as a texture): from now on every present leaves
// the frame for it (copied when it is read, see below). The getter below does the same; until either, presents skip the copy.
void qzgl_frame_raster_used();
// 1 once presents copy the frame into frame raster 2.
int qzgl_frame_raster_copied_at_present();
// Presents skip the copy again until the next fetch or bind (tests only).
void qzgl_frame_raster_use_reset();
// A present leaves its picture for frame raster 2 held and the copy is made when the raster is
// next read: resolve makes a held copy now (a read, or the frame target about to change), drop
// forgets it (context loss). Before a draw into the frame target the held copy is made; before a
// clear of the whole picture the frame target's drawing moves to its second colour buffer instead,
// so that the held picture needs no copy unless it is read.
void qzgl_frame_hold_resolve();
void qzgl_frame_hold_drop();
void qzgl_frame_hold_before_draw();
void qzgl_frame_hold_before_clear(uint32_t gl_clear_mask);
// 0: every present copies at once, as before the copy was deferred (benchmarks and pair tests).
void qzgl_frame_raster_defer_copy(int on);
// Copies made into frame raster 2 since start.
uint64_t qzgl_frame_raster2_copies();
// The driver's frame raster getter: the guest address in the current-frame-raster word.
uint32_t func_004e3630();
inline uint32_t FUN_004e3630() { return func_004e3630(); }  // the same, by the driver's name
// Forgets the targets and frame rasters without GL calls (tests only).
void qzgl_camera_targets_reset();
