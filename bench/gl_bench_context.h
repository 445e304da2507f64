// The renderer's GL context for a benchmark program: llvmpipe, no vsync, offscreen without a
// display, with guest memory and, where asked, the game's start-up heap. Opened once a process.
#pragma once
#include <cstdlib>
#include <cstring>

#include "platform/gl/context.h"
#include "platform/gl/gl_api.h"
#include "platform/guestlib/heap.h"
#include "platform/guestlib/reent.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/trap.h"
#include "platform/sdl/sdl.h"
#include "platform/settings/settings.h"

using BenchGlFinish = void(APIENTRY*)();

// glFinish of the opened context, or null when it could not be opened. `reent_record` (non-zero)
// places the guest library's re-entrancy record there and starts the heap.
inline BenchGlFinish bench_gl_open(GuestAddress reent_record) {
  static int state = 0;
  static BenchGlFinish finish = nullptr;
  if (state == 0) {
    state = -1;
    setenv("QZPC_TRAP_CONTINUE", "1", 1);  // parts of the renderer not built yet are passed over
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("QZPC_GL_API", "gl", 0);
    setenv("QZPC_VSYNC", "off", 1);
    const char* display = getenv("DISPLAY");
    if (!display || !*display) setenv("SDL_VIDEODRIVER", "offscreen", 0), setenv("QZPC_OFFSCREEN", "1", 0);
    qzpc_trap_configure();
    qzcfg_clear();
    qzcfg_parse_text("");
    if (qz_guest_init() != 0) return nullptr;
    if (reent_record) {
      memset(qz_g2h(reent_record), 0, sizeof(GuestReent));
      qz_guest_write32(kGuestReentWord, reent_record);
      if (qzpc_heap_init(qz_g2h(kHeapStartupBase), kHeapStartupSize) != 0) return nullptr;
    }
    if (qzgl_context_open() != 0) return nullptr;
    finish = reinterpret_cast<BenchGlFinish>(qz_sdl_gl_proc_address("glFinish"));
    if (finish) state = 1;
  }
  return state == 1 ? finish : nullptr;
}
