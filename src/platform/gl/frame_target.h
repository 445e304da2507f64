// The offscreen frame target the game draws every frame into, and the reference comparison.
#pragma once
#include <cstdint>

// Creates the target's GL objects at pixel size w x h over the logical size vw x vh, binds its
// framebuffer and sets the viewport; 0 or -1.
int qzgl_readback_target_create(uint32_t w, uint32_t h, uint32_t vw, uint32_t vh);
// (Re)creates, keeps or drops the target (the old picture is carried over); 0 or -1. The check,
// when given, runs once the new target works; non-zero from it rolls the change back.
int qzgl_readback_configure(int enable, uint32_t w, uint32_t h);
int qzgl_readback_configure_checked(int enable, uint32_t w, uint32_t h, int (*check)(void*), void* user);
// Resizes without waiting for the render thread (no completeness query now); 0 or -1.
int qzgl_readback_resize_nowait(uint32_t w, uint32_t h);
// 1 when the render thread has answered the last resize's check: ok when the framebuffer is
// complete and GL did not run out of memory.
int qzgl_readback_resize_result(int* ok, uint32_t* completeness, uint32_t* gl_error);
void qzgl_readback_viewport();
void qzgl_readback_pixel_size(uint32_t* w, uint32_t* h);
void qzgl_readback_virtual_size(uint32_t* w, uint32_t* h);
uint32_t qzgl_readback_framebuffer();
uint32_t qzgl_readback_texture();
// Reads the target, top row first, into w x h x 4 bytes; 0 or -1.
int qzgl_readback_rgba(uint32_t w, uint32_t h, uint8_t* out);
// Forgets every name and size without GL calls.
void qzgl_readback_context_lost();
// Makes the target's second colour buffer (created on first use, same size, same depth buffer)
// the one drawn into and read, and returns the framebuffer of the buffer that was current, whose
// picture stays as it is until the next swap; 0 (nothing changed) without a target or when the
// second buffer cannot be made.
uint32_t qzgl_readback_swap_colour();
// Mean absolute difference in percent of RGBA pixels (top row first) against a raw RGB reference
// file (a 640 x 448 reference is compared by area averages); 0 or -1.
int qzgl_reference_mad(const uint8_t* pixels, uint32_t w, uint32_t h, const char* path, double* out_percent);
