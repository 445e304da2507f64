// Common set-up of the renderer tests: real GL on llvmpipe behind the software-reference gate,
// the console float mode, traps of the parts not built yet logged and continued, no settings
// file, and the context opened once per process.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/gl/gl_api.h"

// Opens the context (once per process); a missing context fails the calling test.
bool gl_test_open_context();
// Clears the frame target to the colour (bytes).
void gl_test_fill_target(uint8_t r, uint8_t g, uint8_t b);
// Reads the bound draw framebuffer 0 (the window) of w x h, top row first.
std::vector<uint8_t> gl_test_read_window(int w, int h);
