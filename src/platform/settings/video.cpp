// Decoding of the video keys into one record, and the process-wide widescreen decision.
#include "platform/diag/diag.h"
#include "platform/settings/video.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/runtime/ee_float.h"
#include "platform/settings/jq_platform.h"
#include "platform/settings/settings.h"

namespace {

// qzcfg_video hands out this record's address and refills the same record after a reload, so a
// pointer kept by a caller sees the new values.
VideoSettings sVideo;
// 0 undecided, 1 widescreen, -1 not; fixed for the process once set.
int sState = 0;

// Base-10 value of `text`, or `fallback` when it is missing, empty or has no leading number.
int int_or(const char* text, int fallback, int lo, int hi) {
  // A missing or empty text returns the fallback as it stands, without the clamp to `lo` and `hi`.
  if (!text || !*text) return fallback;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (end == text) return fallback;
  // strtol saturates on overflow, so an overlong number still clamps to the nearer bound. For
  // video.width, "100" gives 160 and "800px" gives 800, since text after the digits is ignored.
  if (v < lo) return lo;
  if (v > hi) return hi;
  return int(v);
}

// A null value matches no word, so an unset key falls through to the caller's default.
bool is(const char* value, const char* word) { return value && std::strcmp(value, word) == 0; }
bool is_nocase(const char* value, const char* word) {
  return value && strcasecmp(value, word) == 0;
}

// The end of the text, or white space followed by the end, "#" or ";".
bool trailing_end(const char* p) {
  if (*p == '\0') return true;
  // The cast keeps bytes above 127 from reaching isspace as negative values, which is undefined.
  // White space must come before "#" or ";", so "native#x" is refused.
  if (!std::isspace(static_cast<unsigned char>(*p))) return false;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  return *p == '\0' || *p == '#' || *p == ';';
}

// A size of 1 to 16384 starting with a digit 1 to 9; advances `p` past its digits.
bool parse_size(const char*& p, int* out) {
  if (*p < '1' || *p > '9') return false;
  long v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + (*p - '0');
    // Testing after every digit keeps `v` at 163849 or less, so no length of input can overflow
    // it. On this failure `p` stays part-way through the digits and `out` is not written.
    if (v > 16384) return false;
    ++p;
  }
  *out = int(v);
  return true;
}

bool one_digit_1_to_8(const char* p, int* out) {
  // Requiring the text to end after one digit makes "12" fail instead of reading as 1.
  if (*p < '1' || *p > '8' || !trailing_end(p + 1)) return false;
  *out = *p - '0';
  return true;
}

void parse_resolution(VideoSettings* v, const char* text) {
  // All five fields are reset first, so each accepted form sets just its own, and a refused text
  // leaves scale 1 in mode 0.
  v->scale = 1;
  v->resolution_mode = 0;
  v->native_limit = 0;
  v->fixed_width = 0;
  v->fixed_height = 0;
  int n = 0;
  if (std::strncmp(text, "native", 6) == 0 && trailing_end(text + 6)) {
    v->resolution_mode = 1;
    return;
  }
  if (std::strncmp(text, "native:", 7) == 0 && one_digit_1_to_8(text + 7, &n)) {
    v->resolution_mode = 1;
    v->native_limit = n;
    return;
  }
  if (std::strncmp(text, "scale:", 6) == 0 && one_digit_1_to_8(text + 6, &n)) {
    v->scale = n;
    return;
  }
  const char* p = text;
  int w = 0, h = 0;
  // The order matters: the first parse_size leaves `p` on the "x", and `++p` steps over it for the
  // second. "1280x720 # tv" gives 1280 and 720, while "1280 x 720" is refused.
  if (parse_size(p, &w) && (*p == 'x' || *p == 'X') && parse_size(++p, &h) && trailing_end(p)) {
    v->resolution_mode = 2;
    v->fixed_width = w;
    v->fixed_height = h;
    return;
  }
  std::fprintf(stderr,
               "qzpc: invalid video.resolution '%s': expected native, native:1..8, WxH (1..16384), "
               "or scale:1..8; using scale:1\n",
               qzdiag_escaped(text).c_str());
}

void decide_present(VideoSettings* v) {
  const char* present = qzcfg_get("video.present");
  // Direct output is possible only for the plain console frame: scale 1, a 640 by 448 window and,
  // through `needed`, aspect 0. With scale 2 or aspect auto, "direct" is turned into blit with a
  // message or, for aspect alone, the same way.
  const bool console_frame = v->resolution_mode == 0 && v->scale <= 1 && !v->fullscreen &&
                             v->window_width == 640 && v->window_height == 448;
  const bool needed = !console_frame || v->aspect != 0;
  if (!present || is(present, "auto")) {
    v->present = needed ? 1 : 0;
  } else if (is(present, "blit")) {
    v->present = 1;
  } else if (needed) {
    std::fprintf(stderr,
                 "qzpc: video.present = direct cannot do scale %d / fullscreen / a %dx%d window: "
                 "drawing offscreen and fitting instead\n",
                 v->scale, v->window_width, v->window_height);
    v->present = 1;
  } else {
    v->present = 0;
  }
  if (v->present == 0) {
    v->window_width = 640;
    v->window_height = 448;
    v->fullscreen = 0;
    v->scale = 1;
    v->dynamic = 0;
  }
}

void read_video(VideoSettings* v, const char* resolution) {
  *v = VideoSettings{};
  v->fullscreen = boolValue(qzcfg_get("video.fullscreen"), 0);
  v->window_width = int_or(qzcfg_get("video.width"), 640, 160, 16384);
  v->window_height = int_or(qzcfg_get("video.height"), 448, 112, 16384);
  // An empty resolution counts as unset. A player run then gets at most three times the console's
  // frame, any other run scale 1.
  if (resolution && *resolution) {
    parse_resolution(v, resolution);
  } else if (qzcfg_player_run()) {
    parse_resolution(v, "native:3");
  } else {
    v->scale = 1;
    v->resolution_mode = 0;
  }
  const char* aspect = qzcfg_get("video.aspect");
  v->aspect = is(aspect, "16:9") ? 1 : is(aspect, "auto") ? 2 : 0;
  const char* movie = qzcfg_get("video.movie_fit");
  v->movie_fit = is(movie, "zoom") ? 1 : is(movie, "stretch") ? 2 : 0;
  v->narrow_scene_fov = is(qzcfg_get("video.cutscene_fov"), "wide") ? 0 : 1;
  const char* vsync = qzcfg_get("video.vsync");
  v->vsync = !vsync || is_nocase(vsync, "auto") ? 2 : boolValue(vsync, 2);
  v->feedback_native = is_nocase(qzcfg_get("video.feedback"), "full") ? 0 : 1;
  // This reads the mode and scale, so it must follow the resolution step. Scale 1 or a native or
  // fixed size leaves dynamic resolution off.
  v->dynamic = boolValue(qzcfg_get("video.dynamic"), 0) == 1 && v->resolution_mode == 0 &&
               v->scale >= 2;
  const char* fit = qzcfg_get("video.fit");
  v->fit = is(fit, "4:3") ? 1 : is(fit, "integer") ? 2 : 0;
  // This comes last because it reads the window size, fullscreen, scale, mode and aspect decoded
  // above.
  decide_present(v);
}

// Settles the decision from a fixed aspect; aspect auto leaves it to the window's shape.
void decide_from_aspect() {
  if (sState != 0) return;
  // Aspect 2 matches neither test below, so the state stays 0 until jqws_decide_auto sees a window
  // size.
  const int aspect = qzcfg_video()->aspect;
  if (aspect == 1) sState = 1;
  else if (aspect == 0) sState = -1;
}

}  // namespace

const VideoSettings* qzcfg_video() {
  if (!qzcfg_video_done()) {
    qzcfg_load();
    read_video(&sVideo, qzcfg_get("video.resolution"));
    qzcfg_video_mark_done();
  }
  return &sVideo;
}

void qzcfg_video_preview_resolution(const char* resolution, VideoSettings* out) {
  if (!out) return;
  qzcfg_load();
  const char* env = std::getenv("QZPC_RESOLUTION");
  // The result goes only to `out`; the process's own record and its done mark are left alone.
  read_video(out, env && *env ? env : resolution);
}

void qzcfg_cap_native(int n, int frame_width, int* width, int* height) {
  if (n <= 0 || !width || !height) return;
  // Each side is capped by itself, so the shape can change: with n 3 and a frame width of 640 the
  // limits are 1920 by 1344, and 3840 by 1080 becomes 1920 by 1080.
  const long max_w = long(n) * frame_width;
  const long max_h = long(n) * 448;
  if (*width > max_w) *width = int(max_w);
  if (*height > max_h) *height = int(max_h);
}

int jqws_active() {
  decide_from_aspect();
  // An undecided state also answers 0, but without fixing anything, so the answer can still turn
  // to 1 later.
  return sState > 0 ? 1 : 0;
}

void jqws_decide_auto(int width, int height) {
  if (width <= 0 || height <= 0) return;
  // A fixed aspect decides by itself: the window's shape matters only under aspect auto.
  decide_from_aspect();
  if (sState != 0) return;
  const float ratio = float(width) / float(height);
  // The tolerance is 2% of 16:9. A 1366 by 768 window (about 1.779) counts as widescreen, and 1920
  // by 1200 (1.6) does not.
  sState = std::fabs(ratio - 1.7777778f) <= 0.035555556f ? 1 : -1;
}

float jqws_scene_fov(float fov) {
  // A field of view of 60 becomes about 47.7.
  if (jqws_active() && qzcfg_video()->narrow_scene_fov == 1) return qzpc_ee_div(fov, 1.2578125f);
  return fov;
}
