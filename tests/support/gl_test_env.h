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
// A w x h RGBA8 texture with a framebuffer over it, bound as GL_FRAMEBUFFER once made (its
// texels undefined until drawn); both are deleted with it.
class GlTestTextureTarget {
 public:
  GlTestTextureTarget(int w, int h);
  ~GlTestTextureTarget();
  GlTestTextureTarget(const GlTestTextureTarget&) = delete;
  GlTestTextureTarget& operator=(const GlTestTextureTarget&) = delete;
  GLuint texture = 0, framebuffer = 0;
};
// Reads the bound draw framebuffer 0 (the window) of w x h, top row first.
std::vector<uint8_t> gl_test_read_window(int w, int h);

// The start of a case that loses the context. Where QZPC_TEST_CONTEXT_LOSS names the frame of
// the process that loses it (the case's ctest entry), that frame comes once a process: the case
// runs in a fresh child of the binary with the same environment, and false is returned here once
// the child's result is reported. True where the case runs.
bool gl_test_context_loss_runs_here();
// Loses the context, which is built again: at the frame QZPC_TEST_CONTEXT_LOSS names, on the
// program's road (presenting up to that frame; true), or else at once by the recovery (false).
bool gl_test_lose_context();
