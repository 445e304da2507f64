// Captures of the presented frame for developer tooling and automated comparisons: PNG and raw RGB
// files, a RAM dump, the mean difference against a reference with a pass or fail exit, and the
// one-line evidence file.
#pragma once
#include <cstddef>
#include <cstdint>

// Asks for a capture of the next presented frame to `path` (up to 511 characters).
void qzgl_context_capture_next(const char* path);
// 1 while a capture path is pending.
int qzgl_capture_pending();
// Whether this frame's capture was written, and the last measurements (-1 when none).
int qzgl_context_capture_written();
double qzgl_context_capture_mad();
double qzgl_context_capture_nonblack();
// The PNG path written this frame ("" when none).
const char* qzgl_context_capture_path();

// The present's captures of frame F: the frame target (or window) before the frame is shown, and
// the window after the frame was drawn into it.
void qzgl_capture_frame(uint32_t frame);
void qzgl_capture_window(uint32_t frame);
void captureWindow(uint32_t frame, int width, int height);

// Reads the bound read framebuffer into newly allocated (malloc) top-down RGBA bytes with alpha
// 255, or null with one line.
uint8_t* capturePixels(int width, int height);

// Writes the comparison evidence line to QZPC_COMPARISON_EVIDENCE when that is set.
void qzgl_comparison_evidence(int infrastructure_failure, int pass, double mad_percent, const char* limit);

// Makes a file name from a format holding exactly one integer conversion (flags, width and
// precision allowed, each at most kFramePathDigitsMax, "%%" for a percent sign) and the frame
// number; false for any other format, and false with *too_long set when the name would not fit in
// `size` bytes.
constexpr uint32_t kFramePathDigitsMax = 4095;
bool qzgl_frame_path(const char* format, uint32_t frame, char* out, size_t size, bool* too_long = nullptr);
