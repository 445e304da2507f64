// The program window as the X server has it, under SDL's x11 driver. SDL2 takes a size or a full
// screen it asked of the window manager as the window's at once, and keeps it until the server
// reports otherwise: with no window manager to answer, the server never does.
#pragma once

#include <cstdint>
#include <string>

struct SDL_Window;

// The window's size in pixels as the X server reports it (its drawable's, which the GL driver
// draws into); false, and nothing written, on other drivers, before the program's X handlers are
// installed, once the display is lost or when the server cannot say.
// Each call asks the server (a round trip); the answer is held as the frame's (below).
bool qz_sdl_x11_window_size(SDL_Window* window, int* width, int* height);
// The same, asked of the server once and then held until qz_sdl_x11_window_size_renew: the
// frame's size, which every reader of the frame shares (on a display over the network each
// query is a round trip).
bool qz_sdl_x11_frame_window_size(SDL_Window* window, int* width, int* height);
// The next read asks the server again: at each frame's present, and after the program itself
// changed the window (its size, full screen, minimized or restored).
void qz_sdl_x11_window_size_renew();
// The window's size queries made of the X server in this process (for diagnostics and tests).
uint64_t qz_sdl_x11_window_size_queries();

// Whether full screen asked of the window can be granted: under SDL's x11 driver SDL asks the
// window manager (the _NET_WM_STATE request), so only a running one that supports
// _NET_WM_STATE_FULLSCREEN (its check window names itself, and its supported list holds it) can.
// True on other drivers and where it cannot be told. When false, `display` is the X display's
// name (escaped as the log's values from outside are).
bool qz_sdl_x11_full_screen_grantable(SDL_Window* window, std::string* display);
