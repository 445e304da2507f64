// Video settings applied to the running window and the frame target (rolled back whole when any
// step fails), and the renderer's rows of the settings page.
#include "platform/gl/context_switches.h"
#include "platform/gl/video_rows.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/gl/aspect.h"
#include "platform/gl/context.h"
#include "platform/gl/dynres.h"
#include "platform/gl/frame_target.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_context.h"
#include "platform/gl/renderer_services.h"
#include "platform/sdl/sdl.h"
#include "platform/sdl/window.h"
#include "platform/settings/settings.h"
#include "platform/settings/settings_screen.h"
#include "platform/settings/video.h"

namespace {

// SDL2 sets a window's size without a result; the layer reports it as done.
int sdl_set_size(SDL_Window* window, int width, int height) {
  qz_sdl_window_set_size(window, width, height);
  return 0;
}

// Adapter to the callback form qzgl_readback_configure_checked takes. The pointer is the value
// text applySettings cast its const away from, and it is only read here.
int save_checked(void* value) { return saveResolution(static_cast<const char*>(value)); }

// Indexed by the stored aspect. The shown and written tables must keep the same order, and three
// entries each, because cycle wraps at 3.
const char* const kAspectShown[] = {"4:3", "16:9", "Auto"};
const char* const kAspectWritten[] = {"4:3", "16:9", "auto"};
const char* const kMovieFitShown[] = {"Bars", "Zoom", "Stretch"};
const char* const kMovieFitWritten[] = {"bars", "zoom", "stretch"};

// One step of the resolution row: value is the text saved in the settings, label the text on the
// page.
struct Choice {
  const char* value;
  const char* label;
};
// The order here is the order the row steps through. Each value must be spelled exactly as
// resolutionValue prints it, since both the label and the current position are found with strcmp.
const Choice kResolutionChoices[] = {{"native:3", "Up to 3x"}, {"scale:1", "Original"}, {"scale:2", "2x"},
                                     {"scale:3", "3x"},        {"scale:4", "4x"},       {"native", "Match window"}};
// Must equal the number of entries above: resolutionAdjust searches and wraps with it.
constexpr int kChoiceCount = 6;

// Going back adds count - 1 instead of subtracting 1, so the dividend never goes negative: from 0
// of 3 back is (0 + 2) % 3 = 2. A direction of 0 counts as forward.
int step(int index, int direction, int count) { return (index + (direction >= 0 ? 1 : count - 1)) % count; }

void show(char* out, size_t size, const char* text) {
  if (size) snprintf(out, size, "%s", text);
}

// An out-of-range current value counts as entry 0 before stepping, so the index into written stays
// within 0 to 2. The message appears only when the save reports failure.
void cycle(const char* key, int current, int direction, const char* const written[], const char* failure) {
  const int next = step(current >= 0 && current < 3 ? current : 0, direction, 3);
  if (qzcfg_set_str(key, written[next]) != 0) qz_settings_message(failure);
}

// The row callbacks in the page's form.
void aspect_format(char* out, size_t size, void*) { aspectFormat(out, size); }
void movie_fit_format(char* out, size_t size, void*) { movieFitFormat(out, size); }
void resolution_format(char* out, size_t size, void*) { resolutionFormat(out, size); }
void aspect_adjust(int direction, void*) { aspectAdjust(direction); }
void movie_fit_adjust(int direction, void*) { movieFitAdjust(direction); }
void resolution_adjust(int direction, void*) { resolutionAdjust(direction); }

}  // namespace

// Returned by reference to a single static table, so an entry replaced by a caller stays in force
// for every later applySettings.
QzglWindowServices& qzgl_window_services() {
  static QzglWindowServices s{qz_sdl_window_fullscreen, qz_sdl_window_set_fullscreen, qz_sdl_window_size, sdl_set_size,
                              qz_sdl_window_set_resizable};
  return s;
}

// Works in the order window, frame target, globals: whatever can fail comes first, and a failure
// falls through to the rollback at the end. With no settings, window or GL context it returns -1
// before changing anything.
int applySettings(const VideoSettings* video, const char* value) {
  SDL_Window* window = qzpc_pad_sdl_window();
  if (!video || !window || !qzgl_context_handle()) return -1;
  QzglWindowServices& win = qzgl_window_services();
  // 1.
  const char* offscreen_env = getenv("QZPC_OFFSCREEN");
  // A fitted picture always needs the offscreen target. QZPC_OFFSCREEN starting with 1 asks for
  // that target without the fitting, so the window is then not made resizable on its account.
  const int fitting = sAspectMode != 0 || video->present;
  const int offscreen = fitting || (offscreen_env && offscreen_env[0] == '1');
  const float aspect_before = qzgl_aspect_width;
  dynresConfigure(video);
  // 2.
  const bool was_full = win.is_fullscreen(window);
  // Read before the fullscreen switch, so the rollback has the size the window had on entry.
  int old_w = 0, old_h = 0;
  win.size(window, &old_w, &old_h);
  bool full_changed = false, size_changed = false;
  bool ok = true;
  // The switch is called only for a real change, and full_changed records only a success, so the
  // rollback undoes just what this call did.
  if (bool(video->fullscreen) != was_full) {
    ok = win.set_fullscreen(window, video->fullscreen != 0) == 0;
    full_changed = ok;
  }
  // The window keeps to the display's usable area, as when it opened.
  const QzWindowFit target = qz_sdl_window_fit_to_display(video->window_width, video->window_height, nullptr, nullptr);
  // Compared with the fitted size, not the configured one; a configured size larger than the
  // display would otherwise differ on every call.
  if (ok && !video->fullscreen && (old_w != target.width || old_h != target.height)) {
    ok = win.set_size(window, target.width, target.height) == 0;
    size_changed = ok;
  }
  // 3.
  uint32_t w = 0, h = 0;
  // The conditions short-circuit: after a failed window step the frame target is not touched. The
  // save callback is passed only along with a value, so reapplying stored settings saves nothing.
  if (ok && renderSize(window, video, &w, &h) &&
      qzgl_readback_configure_checked(offscreen, w, h, value ? save_checked : nullptr, const_cast<char*>(value)) == 0) {
    win.set_resizable(window, fitting != 0);
    // These globals change only once the target has been accepted, so the rollback has no need to
    // restore them.
    sPresentBlit = fitting;
    sOffscreen = offscreen;
    sPresentFit = video->fit;
    qzgl_context_swap_interval();
    qzgl_fence_set_depth(qzgl_frames_in_flight());
    const uint32_t fb = qzgl_readback_framebuffer();
    qzgl_glBindFramebuffer(GL_FRAMEBUFFER, fb);
    if (fb) qzgl_readback_viewport();
    else qzgl_glViewport(0, 0, 640, 448);
    return 0;
  }
  // 4.
  qzgl_aspect_set(aspect_before);
  // Takes back the configuration made from the rejected record, using the stored settings.
  dynresConfigure(qzcfg_video());
  if (full_changed && win.set_fullscreen(window, was_full) != 0)
    fprintf(stderr, "qzgl: could not restore fullscreen after rejected settings: %s\n", qz_sdl_error());
  // A window that began fullscreen has fullscreen dimensions in old_w and old_h, so they are not
  // forced on it as a window size.
  if (was_full) return -1;
  if (size_changed && win.set_size(window, old_w, old_h) != 0)
    fprintf(stderr, "qzgl: could not restore window after rejected settings: %s\n", qz_sdl_error());
  return -1;
}

int qzgl_context_apply_settings() { return applySettings(qzcfg_video(), nullptr); }

void aspectFormat(char* out, size_t size) {
  const int a = qzcfg_video()->aspect;
  show(out, size, kAspectShown[a >= 0 && a < 3 ? a : 0]);
}

void movieFitFormat(char* out, size_t size) {
  const int m = qzcfg_video()->movie_fit;
  show(out, size, kMovieFitShown[m >= 0 && m < 3 ? m : 0]);
}

void aspectAdjust(int direction) {
  cycle("video.aspect", qzcfg_video()->aspect, direction, kAspectWritten, "Could not save aspect setting");
}

void movieFitAdjust(int direction) {
  cycle("video.movie_fit", qzcfg_video()->movie_fit, direction, kMovieFitWritten, "Could not save movie fit setting");
}

// Writes the setting's own spelling: mode 2 gives "1920x1080", mode 1 with limit 3 "native:3",
// mode 1 without a limit "native", and other modes "scale:2" and the like.
void resolutionValue(char out[48]) {
  const VideoSettings* v = qzcfg_video();
  if (v->resolution_mode == 2) snprintf(out, 48, "%dx%d", v->fixed_width, v->fixed_height);
  else if (v->resolution_mode == 1 && v->native_limit > 0) snprintf(out, 48, "native:%d", v->native_limit);
  else if (v->resolution_mode == 1) snprintf(out, 48, "native");
  else snprintf(out, 48, "scale:%d", v->scale);
}

// Values outside the choice table still get a readable text: "native:5" becomes "Up to 5x",
// "scale:6" becomes "6x", and a fixed size is shown as it is.
void resolutionFormat(char* out, size_t size) {
  if (!size) return;
  char value[48];
  resolutionValue(value);
  for (const Choice& c : kResolutionChoices)
    if (strcmp(value, c.value) == 0) return show(out, size, c.label);
  if (strncmp(value, "native:", 7) == 0) snprintf(out, size, "Up to %sx", value + 7);
  else if (strncmp(value, "scale:", 6) == 0) snprintf(out, size, "%sx", value + 6);
  else show(out, size, value);
}

void resolutionAdjust(int direction) {
  char value[48];
  resolutionValue(value);
  int index = -1;
  for (int i = 0; i < kChoiceCount; ++i)
    if (strcmp(value, kResolutionChoices[i].value) == 0) index = i;
  // A value not in the table, such as a fixed size, moves to the first choice in either direction.
  const int next = index < 0 ? 0 : step(index, direction, kChoiceCount);
  const char* chosen = kResolutionChoices[next].value;
  VideoSettings preview;
  qzcfg_video_preview_resolution(chosen, &preview);
  if (applySettings(&preview, chosen) != 0) qz_settings_message("Resolution unchanged: could not apply or save");
}

int saveResolution(const char* value) { return qzcfg_set_str("video.resolution", value); }

void qzgl_settings_row_aspect() {
  // Static because the row is registered by address and must outlive this call.
  static const SettingsRow row{"Picture shape", aspect_format, aspect_adjust,   nullptr,
                               1,               "video.aspect", 0,             "16:9 and Auto are experimental."};
  qz_settings_register(&row);
}

void qzgl_settings_row_movie_fit() {
  static const SettingsRow row{"Movie fit", movie_fit_format, movie_fit_adjust, nullptr,
                               0,           "video.movie_fit", 0,               "How movies fill the picture."};
  qz_settings_register(&row);
}

void qzgl_settings_row_resolution() {
  static const SettingsRow row{"Resolution", resolution_format, resolution_adjust, nullptr,
                               0,            "video.resolution", 0,                 "How sharp the picture is drawn."};
  qz_settings_register(&row);
}
