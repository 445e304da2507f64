// The immediate 2D renderer: the engine's four 2D device functions (line, triangle, primitive,
// indexed primitive) over 64-byte vertices in guest memory, small quads merged into batches in
// drawing order, each draw through the 2D programs and logical cells. Also the destination-alpha
// snapshot the DATE programs read, and the effect code's frame-mask and clamp hooks.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct SgIm2DVertex;

// Byte offsets of the four 2D entries in the engine's 64-byte device record.
constexpr int kQzglDeviceIm2dLine = 24, kQzglDeviceIm2dTriangle = 28, kQzglDeviceIm2dPrimitive = 32,
              kQzglDeviceIm2dIndexed = 36;
// The largest vertex (and index) count a device function takes.
constexpr int32_t kQzglIm2dMaxCount = 65536;
constexpr int kQzglIm2dBatches = 8, kQzglIm2dBatchQuads = 256;

// The device functions (guest handles installed by qzgl_im2d_install).
int func_004eca60(void* vertices, int32_t num_vertices, int32_t index1, int32_t index2);
int func_004ecce0(void* vertices, int32_t num_vertices, int32_t index1, int32_t index2, int32_t index3);
int func_004edba0(int32_t type, void* vertices, int32_t num_vertices);
int func_004eeb50(int32_t type, void* vertices, int32_t num_vertices, void* indices, int32_t num_indices);

// GL modes of a draw: 1 lines, 3 line strip, 4 triangles, 5 strip, 6 fan.
int im2d_submit(int32_t mode, const SgIm2DVertex* vertices, int32_t num_vertices, const uint16_t* indices,
                int32_t num_indices);
int im2d_draw(int32_t mode, const SgIm2DVertex* vertices, int32_t num_vertices, const uint16_t* indices,
              int32_t num_indices);

// Draws a primitive (engine type 1..5) with the video settings' movie fit in force (layout and
// model fit cleared).
int qzgl_movie_draw(int32_t type, const SgIm2DVertex* vertices, int32_t num_vertices);

// What the open batches hold (tests): the number open and the quads of one.
int qzgl_im2d_open_batches();
int qzgl_im2d_batch_quads(int batch);
int qzgl_im2d_ready();
// Forgets what is known of the target's alpha (a zero alpha everywhere).
void qzgl_im2d_zero_alpha_forget();
// Forgets the QZPC_IM2D_BATCH, QZPC_PASSCULL and QZPC_ZEROALPHA switches (read again on next use).
void qzgl_im2d_switches_reset();

// Destination-alpha snapshot on texture unit 1.
void qzgl_dest_alpha_snapshot(uint32_t width, uint32_t height);
void qzgl_dest_alpha_snapshot_rect(uint32_t texture_w, uint32_t texture_h, int32_t x, int32_t y, int32_t w,
                                   int32_t h);
uint32_t qzgl_dest_alpha_texture();
void qzgl_dest_alpha_context_lost();

// The game's own frame-mask word, ORed into every mask the effect code records.
constexpr GuestAddress kQzglGameFrameMaskWord = 0x7CEA3C;
void qzgl_mdleffect_frame_mask(uint32_t mask);
void qzgl_mdleffect_clamp_set(uint64_t clamp_register);
void qzgl_mdleffect_clamp_clear();
