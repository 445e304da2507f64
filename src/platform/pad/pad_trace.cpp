// The pad trace of QZPC_PAD_TRACE: one CSV row per game frame with the raw gamepad, the packet
// the game received and the walker's player position, beside the tooling clock and host time.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Kernel/Kwln/kwln_globals.h"
#include "platform/os/clock.h"
#include "platform/pad/pad_sources.h"
#include "platform/pad/pad_tooling.h"
#include "platform/pad/pad_window.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "platform/sdl/sdl.h"

namespace {

constexpr int kRawButtons = 26;  // SDL3's gamepad buttons; SDL2 reports the ones above 20 as never held
constexpr int kRawAxes = 6;

bool sChecked = false;
FILE* sFile = nullptr;
uint32_t sLastFrame = 0xFFFFFFFF;

// A value of the other memory layout's pad state that this game does not keep: its word at the
// address the diagnostic answers (a zero window).
uint32_t absent_word(const char* site) { return walkRead32(0, jq_no_counterpart_soft(0, site)); }

}  // namespace

void qzpc_pad_trace_packet(const uint8_t* packet) {
  if (!sChecked) {
    sChecked = true;
    const char* path = getenv("QZPC_PAD_TRACE");
    if (path) {
      sFile = fopen(path, "w");
      if (!sFile) {
        perror("QZPC_PAD_TRACE");
        qzpc_pad_exit(2);
      }
      fputs("flip,frame,ns,raw_lx,raw_ly,raw_rx,raw_ry,raw_lt,raw_rt,raw_buttons,mode,buttons,rx,ry,lx,ly,"
            "game_buttons,game_axes,speed,event,matrix,x,z\n",
            sFile);
      fflush(sFile);
    }
  }
  uint32_t flip = 0;
  if (!sFile || !qzpc_pad_tool_clock(&flip)) return;
  const uint32_t frame = kwln::word(kwln::kFrameCounter);
  if (frame == sLastFrame) return;
  sLastFrame = frame;

  SDL_GameController* const pad = qzpc_pad_gamepad();
  uint32_t raw_buttons = 0;
  for (int i = 0; i < kRawButtons; ++i)
    if (qz_sdl_gamepad_button(pad, i)) raw_buttons |= 1u << i;
  const QzwalkHost host{walkRead32, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  const uint32_t matrix = qzwalk_player_matrix(&host);
  float x = 0, z = 0, fx = 0, fz = 0;
  qzwalk_player(&host, &x, &z, &fx, &fz);
  const uint32_t game_buttons = absent_word("src/platform/pad/pad_trace.cpp game_buttons");
  const uint32_t game_axes = absent_word("src/platform/pad/pad_trace.cpp game_axes");
  const uint32_t speed_bits = absent_word("src/platform/pad/pad_trace.cpp speed");
  const uint32_t event = absent_word("src/platform/pad/pad_trace.cpp event");
  float speed;
  memcpy(&speed, &speed_bits, 4);
  qzpc_pad_tool_clock(&flip);
  const unsigned long long ns = qz_os_now_ns();

  // Mend: the row's "%.9g" fields are printed in round-to-nearest, not the pad read's console mode.
  QzpcNearestFloatScope nearest;
  fprintf(sFile, "%u,%u,%llu", flip, frame, ns);
  for (int a = 0; a < kRawAxes; ++a) fprintf(sFile, ",%d", qz_sdl_gamepad_axis(pad, a));
  fprintf(sFile, ",%u,%u,%u,%u,%u,%u,%u,%u,%u,%.9g,%u,%u,%.9g,%.9g\n", raw_buttons, unsigned(packet[1]),
          unsigned(packet[2] | packet[3] << 8), unsigned(packet[4]), unsigned(packet[5]), unsigned(packet[6]),
          unsigned(packet[7]), game_buttons, game_axes, double(speed), event, matrix, double(x), double(z));
  fflush(sFile);
}
