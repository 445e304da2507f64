// The decoded video settings and the widescreen decision. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

struct VideoSettings {
  int32_t fullscreen;        // 0 or 1
  int32_t window_width;      // 160 to 16384
  int32_t window_height;     // 112 to 16384
  int32_t vsync;             // 0 off, 1 on, 2 auto
  int32_t scale;             // 1 to 8 times the console's frame (mode 0)
  int32_t resolution_mode;   // 0 scale, 1 native, 2 fixed size
  int32_t native_limit;      // 0 none, else at most this many times the console's frame
  int32_t fixed_width;       // mode 2
  int32_t fixed_height;      // mode 2
  int32_t fit;               // 0 stretch, 1 keep 4:3, 2 whole multiples of 640 by 480
  int32_t aspect;            // 0 4:3, 1 16:9, 2 auto
  int32_t movie_fit;         // 0 bars, 1 zoom, 2 stretch
  int32_t narrow_scene_fov;  // 1 unless video.cutscene_fov is "wide"
  int32_t present;           // 1 blit (offscreen, fitted into the window), 0 direct
  int32_t feedback_native;   // 1 unless video.feedback is "full"
  int32_t dynamic;           // dynamic resolution, 0 or 1
};
static_assert(sizeof(VideoSettings) == 64);
static_assert(offsetof(VideoSettings, aspect) == 40);
static_assert(offsetof(VideoSettings, dynamic) == 60);

// The process's record, decoded from the settings (environment overrides included) on the first
// call after any change of the settings store.
const VideoSettings* qzcfg_video();
// Decodes into `out` a record of the current settings with `resolution` in place of
// video.resolution (QZPC_RESOLUTION, when set and non-empty, still wins).
void qzcfg_video_preview_resolution(const char* resolution, VideoSettings* out);
// With a positive native limit `n`, lowers the size to at most n times the console's frame
// (`frame_width` by 448).
void qzcfg_cap_native(int n, int frame_width, int* width, int* height);

// jqws_active is declared in jq_platform.h.
// Settles an undecided widescreen decision under aspect auto from the window's size in pixels.
void jqws_decide_auto(int width, int height);
// The field of view a scene camera applies: narrowed in widescreen unless the settings keep it
// wide.
float jqws_scene_fov(float fov);
