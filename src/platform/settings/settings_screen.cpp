// The in-game settings screen: the row registry with its eight built-in video and audio rows, the
// root list and its two page links, activation, the status line and sound cues, the frame-end
// queue of renderer-bound changes, and the keys and gamepad buttons that ask for the screen.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/diag/diag.h"
#include "platform/gl/gl_context.h"
#include "platform/os/clock.h"
#include "platform/os/quit.h"
#include "platform/pad/pad_bindings.h"
#include "platform/pad/pad_window.h"
#include "platform/pad/pad_hooks.h"
#include "platform/runtime/bindings.h"
#include "platform/sdl/sdl.h"
#include "platform/settings/settings.h"
#include "platform/settings/settings_pages.h"
#include "platform/settings/video.h"
#include "platform/sound/sound.h"

// Holds the settings screen as a model that a menu polls by row number and that input handlers
// steer, all through the shared gScreen. In the root view each call turns the row number into an
// identifier and asks the built-in or registered row behind it for its text or its action; the two
// pages have their own handlers. Built-in rows 0, 1, 3 and 4 queue their changes until
// qz_settings_native_frame_end, and the other rows act at once. F1, Escape or a held Back and
// Start raise either the back flag, which jqcfg_take_back collects, or the request flag, which
// qz_settings_service turns into the macro below.
const char kOpenMacro[] =
    "goto field if control\n"
    "goto t8 if title=8\n"
    "goto t17 if title=17\n"
    "goto t9 if title=9\n"
    "goto end\n"
    "label field\n"
    "press triangle\n"
    "wait tw=H_CampRootDraw:0:6 tw=H_CampRootDraw:0x28:1 timeout=900\n"
    "sleep 6\n"
    "spam down every=12 hold=2 until tw=H_CampRootDraw:0x10:6 timeout=900\n"
    "wait tw=H_CampRootDraw:0x28:1 timeout=300\n"
    "sleep 6\n"
    "press cross\n"
    "wait tw=H_CampSystemMenuDraw:0:3 tw=H_CampSystemMenuDraw:0x30:1 timeout=900\n"
    "spam down every=12 hold=2 until tw=H_CampSystemMenuDraw:4:4 timeout=900\n"
    "wait tw=H_CampSystemMenuDraw:0x30:1 timeout=300\n"
    "sleep 6\n"
    "press cross\n"
    "goto end\n"
    "label t8\n"
    "spam start every=30 until title=17 timeout=3000\n"
    "label t17\n"
    "wait title=17 title_ready stable=3 timeout=900\n"
    "press cross\n"
    "label t9\n"
    "wait title=9 title_ready stable=3 timeout=900\n"
    "spam down every=12 hold=2 until title=9 title_cursor=2 timeout=600\n"
    "wait title=9 title_ready title_cursor=2 stable=3 timeout=300\n"
    "press cross\n"
    "label end\n";

namespace {

constexpr int kBuiltinCount = 8;
constexpr int kExtMax = 256;
constexpr int kQueueMax = 32;
// The links are negative so that a test for id >= 0 tells them from real rows, which rowOf needs.
constexpr int kLinkControls = -1;
constexpr int kLinkSupport = -2;
constexpr uint64_t kHoldMs = 600;

// The pad layer's fence answers whether it was raised; the screen does not need to know.
void fence_pad_input() { qzpc_pad_settings_fence(); }

void program_pad_state(SDL_GameController* pad, int* id, int* back, int* start) {
  QzSdlPadState s;
  qz_sdl_pad_state(pad, &s);
  *id = s.id;
  *back = s.back;
  *start = s.start;
}

// The entries are matched by position, so their order must follow the members of
// QzSettingsServices.
const QzSettingsServices kProgramServices = {
    qz_sdl_ticks_ms,        qz_os_now_ns,        qz_sdl_open_url,          qzgl_context_apply_settings,
    qzsnd_set_user_volume,  qzpc_pad_reload_bindings, qzpc_pad_keys_defaulted, fence_pad_input,
    qzpc_pad_keys_to_snapshot,
    qzpc_input_macro,       qzpc_input_macro_running, qzpc_input_macro_cancel, program_pad_state,
    qzreport_create,        qzreport_pending,    qzreport_ack,             qzreport_folder,
    qzupdate_init,          qzupdate_enabled,    qzupdate_set_enabled,     qzupdate_get,
    qzupdate_check_now,
};
const QzSettingsServices* gServices = &kProgramServices;

// Indexed by built-in row identifier, so the order must match the table in initBuiltins.
const char* const kEnvs[kBuiltinCount] = {
    "QZPC_FULLSCREEN", "QZPC_RESOLUTION", "QZPC_ASPECT", "QZPC_PRESENT_FIT",
    "QZPC_VSYNC",      "QZPC_MOVIE_FIT",  "QZPC_VOLUME", "QZPC_FRAMERATE",
};
// Each built-in row's user pointer points at its own entry here, which is how a shared callback
// learns its row through indexOf. The entries are never written after start-up.
int kIndex[kBuiltinCount] = {0, 1, 2, 3, 4, 5, 6, 7};

// The row is a position in the root list, not an identifier, and is looked up again when the
// change runs.
struct QueuedChange {
  int row, direction, view;
};

// The member initialisers are also the reset state, because qz_settings_reset assigns a fresh
// Screen. An enabled of -1 means not decided yet, an actionRow or statusRow of -1 names no single
// row, and a sound of -1 means no cue is waiting.
struct Screen {
  int enabled = -1;
  bool builtinInit = false;
  SettingsRow builtin[kBuiltinCount] = {};
  SettingsRow ext[kExtMax] = {};
  int extCount = 0;
  unsigned char restart[kBuiltinCount] = {};
  bool open = false;
  int view = 0;
  bool back = false;
  bool request = false;
  int actionRow = -1;
  int sound = -1;
  int selectedPad = 0;
  char status[160] = "";
  int statusRow = -1;
  uint64_t statusUntil = 0;
  QueuedChange queue[kQueueMax] = {};
  int queueCount = 0;
  bool holding = false;
  bool holdFired = false;
  uint64_t holdSince = 0;
};
Screen gScreen;

int indexOf(void* user) { return user ? *static_cast<int*>(user) : 0; }

// Gives the variable's name, for use in the message, when the environment fixes this row. A
// variable set to an empty string does not lock it.
const char* envLock(int index) {
  const char* v = getenv(kEnvs[index]);
  return v && *v ? kEnvs[index] : nullptr;
}

// Writes one key: false (with the failure's status and cue) when the write failed.
bool writeKey(const char* key, const char* value) {
  if (qzcfg_set_str(key, value) != 0) {
    screenMessage("Save failed. Nothing changed.");
    screenSound(kCueRefuse);
    return false;
  }
  screenClearStatus();
  screenSound(kCueChanged);
  return true;
}

// After a successful write of a row that changes the running window.
void applyVideo(int index) {
  screenClearStatus();
  screenSound(kCueChanged);
  // The setting is already in the file here. A non-zero result leaves the row marked for a
  // restart, and a later change that applies cleanly takes the mark off again.
  int rc = gServices->apply_video();
  gScreen.restart[index] = rc != 0;
  if (rc != 0) screenMessage("Saved. Applies after a restart.");
}

// The next (+1, 0) or previous (-1) of `count` values after position `at`.
const char* cycle(const char* const* values, int count, int at, int direction) {
  // A position outside the list counts as the first value, so an odd stored setting still steps to
  // a valid one. With three values, going back from 0 gives (0 + 2) % 3 = 2, and going on from 2
  // wraps to 0.
  if (at < 0 || at >= count) at = 0;
  int next = direction < 0 ? (at + count - 1) % count : (at + 1) % count;
  return values[next];
}

void onOff(char* out, size_t size, bool on) { snprintf(out, size, "%s", on ? "On" : "Off"); }

void pick(char* out, size_t size, const char* const* names, int count, int at) {
  snprintf(out, size, "%s", at >= 0 && at < count ? names[at] : names[0]);
}

const char* const kAspectValues[] = {"4:3", "16:9", "auto"};
const char* const kAspectNames[] = {"4:3", "16:9", "Auto"};
const char* const kFitValues[] = {"stretch", "4:3", "integer"};
const char* const kFitNames[] = {"Stretch", "Keep 4:3", "Multiples"};
const char* const kVsyncValues[] = {"auto", "on", "off"};
const char* const kVsyncNames[] = {"Auto", "On", "Off"};
const char* const kMovieValues[] = {"bars", "zoom", "stretch"};
const char* const kMovieNames[] = {"Bars", "Zoom", "Stretch"};

void fmtFullscreen(char* out, size_t size, void*) { onOff(out, size, qzcfg_video()->fullscreen == 1); }
void fmtResolution(char* out, size_t size, void*) {
  snprintf(out, size, "%s", qzcfg_str("video.resolution", "scale:1"));
}
void fmtAspect(char* out, size_t size, void*) { pick(out, size, kAspectNames, 3, qzcfg_video()->aspect); }
void fmtFit(char* out, size_t size, void*) { pick(out, size, kFitNames, 3, qzcfg_video()->fit); }
// The stored number runs opposite to the name list, so 2 - vsync is the index: 2 shows Auto, 1 On
// and 0 Off. adjVsync must use the same flip to step from the value shown.
void fmtVsync(char* out, size_t size, void*) { pick(out, size, kVsyncNames, 3, 2 - qzcfg_video()->vsync); }
void fmtMovie(char* out, size_t size, void*) { pick(out, size, kMovieNames, 3, qzcfg_video()->movie_fit); }
void fmtVolume(char* out, size_t size, void*) { snprintf(out, size, "%d%%", qzcfg_int("audio.volume", 100)); }
void fmtFramerate(char* out, size_t size, void*) { onOff(out, size, qzcfg_int("video.framerate", 0) >= 60); }

void adjFullscreen(int, void* user) {
  if (writeKey("video.fullscreen", qzcfg_video()->fullscreen == 1 ? "0" : "1")) applyVideo(indexOf(user));
}
// Only refuses. A module that registers a row with the key "video.resolution" takes this slot
// over, callbacks included.
void adjResolution(int, void*) {
  screenMessage("Resolution needs a running renderer.");
  screenSound(kCueRefuse);
}
void adjAspect(int d, void*) { writeKey("video.aspect", cycle(kAspectValues, 3, qzcfg_video()->aspect, d)); }
void adjFit(int d, void* user) {
  if (writeKey("video.fit", cycle(kFitValues, 3, qzcfg_video()->fit, d))) applyVideo(indexOf(user));
}
void adjVsync(int d, void* user) {
  if (writeKey("video.vsync", cycle(kVsyncValues, 3, 2 - qzcfg_video()->vsync, d))) applyVideo(indexOf(user));
}
void adjMovie(int d, void*) { writeKey("video.movie_fit", cycle(kMovieValues, 3, qzcfg_video()->movie_fit, d)); }
void adjVolume(int d, void*) {
  // Steps by 5 and then clamps: 98 going up gives 103 and is saved as 100. Confirm, direction 0,
  // also goes up.
  int v = qzcfg_int("audio.volume", 100) + (d < 0 ? -5 : 5);
  if (v < 0) v = 0;
  if (v > 100) v = 100;
  char text[16];
  snprintf(text, sizeof text, "%d", v);
  // The file holds a percentage while the sound service takes a fraction, so 95 is passed as 0.95.
  // A failed write leaves the running volume alone.
  if (writeKey("audio.volume", text)) gServices->set_volume(static_cast<float>(v) / 100.0f);
}
void adjFramerate(int, void*) { writeKey("video.framerate", qzcfg_int("video.framerate", 0) >= 60 ? "30" : "60"); }

// Runs once until a reset, and is called both by the list and by registration, so a replacement
// made before the screen is first shown is not overwritten by the defaults.
void initBuiltins() {
  if (gScreen.builtinInit) return;
  gScreen.builtinInit = true;
  // The order fixes the identifiers 0 to 7, on which kEnvs and the immediate-or-queued choice in
  // rootActivate also depend. Picture shape and 60 Hz field mode set the restart member, so they
  // carry the restart mark permanently.
  const SettingsRow rows[kBuiltinCount] = {
      {"Fullscreen", fmtFullscreen, adjFullscreen, nullptr, 0, "video.fullscreen", 17,
       "Borderless. F11 also toggles it."},
      {"Resolution", fmtResolution, adjResolution, nullptr, 0, "video.resolution", 0,
       "How sharp the picture is drawn."},
      {"Picture shape", fmtAspect, adjAspect, nullptr, 1, "video.aspect", 0, "16:9 and Auto are experimental."},
      {"Fit to window", fmtFit, adjFit, nullptr, 0, "video.fit", 0, "How the picture fills the window."},
      {"V-Sync", fmtVsync, adjVsync, nullptr, 0, "video.vsync", 0, "Wait for the display."},
      {"Movie fit", fmtMovie, adjMovie, nullptr, 0, "video.movie_fit", 0, "How movies fill the picture."},
      {"Volume", fmtVolume, adjVolume, nullptr, 0, "audio.volume", 0, "Master volume."},
      {"60 Hz field mode", fmtFramerate, adjFramerate, nullptr, 1, "video.framerate", 16,
       "EXPERIMENTAL: less delay in the field."},
  };
  for (int i = 0; i < kBuiltinCount; ++i) {
    gScreen.builtin[i] = rows[i];
    gScreen.builtin[i].user = &kIndex[i];
  }
}

// The low two bits are compared together as one visibility value, so a row with other bits set
// there is not hidden.
bool hidden(const SettingsRow& row) { return (row.flags & 3) == kRowHidden; }

// The root list's identifiers: built-in rows 0 to 7, registered rows 100 + i, then the links.
int rootRows(int* ids) {
  initBuiltins();
  int n = 0;
  for (int i = 0; i < kBuiltinCount; ++i)
    if (!hidden(gScreen.builtin[i])) ids[n++] = i;
  for (int i = 0; i < gScreen.extCount; ++i)
    if (!hidden(gScreen.ext[i])) ids[n++] = 100 + i;
  ids[n++] = kLinkControls;
  if (supportInitialised()) ids[n++] = kLinkSupport;
  return n;
}

// The root list's identifier at row n, or false past the list.
bool rootId(int n, int* id) {
  int ids[kBuiltinCount + kExtMax + 2];
  int count = rootRows(ids);
  if (n < 0 || n >= count) return false;
  *id = ids[n];
  return true;
}

// Takes row identifiers only, for example 2 for a built-in row or 103 for ext[3]. Callers must
// deal with the negative link identifiers first, or the index falls before the array.
SettingsRow* rowOf(int id) { return id < 100 ? &gScreen.builtin[id] : &gScreen.ext[id - 100]; }

// Combines the mark a row declares for itself with the one applyVideo sets at run time, which
// exists for built-in rows only.
bool restartMarked(int id) {
  return rowOf(id)->restart != 0 || (id < kBuiltinCount && gScreen.restart[id]);
}

int rootRow(int n, CfgRowView* out) {
  int id;
  if (!rootId(n, &id)) return -1;
  if (id == kLinkControls || id == kLinkSupport) {
    out->kind = kCfgLink;
    snprintf(out->label, sizeof out->label, "%s", id == kLinkControls ? "CONTROLS" : "SUPPORT");
    if (id == kLinkSupport && supportNew()) {
      snprintf(out->value, sizeof out->value, "NEW");
      out->flags |= kCfgNew;
    }
    return 0;
  }
  const SettingsRow* row = rowOf(id);
  upperCopy(out->label, sizeof out->label, row->label, 47);
  char text[128] = "";
  const int saved = gScreen.actionRow;
  // A format callback that posts a message has it attached to the row being drawn. The old value
  // is put back afterwards, so drawing the list does not change which row was last acted on.
  gScreen.actionRow = n;
  if (row->format) row->format(text, sizeof text, row->user);
  gScreen.actionRow = saved;
  if (row->flags & kRowToggle) {
    out->kind = kCfgToggle;
    // A toggle's state is read from its formatted text, so the format callback of such a row has
    // to write "on", in any case, when it is on.
    out->state = strcasecmp(text, "on") == 0;
  } else {
    cutCopy(out->value, sizeof out->value, text, 39);
    out->kind = (row->flags & kRowAction) ? kCfgAction : kCfgValue;
  }
  if (restartMarked(id)) out->flags |= kCfgRestart;
  return 0;
}

void envMessage(char* out, size_t size, const char* name) {
  snprintf(out, size, "%s is set in the environment: this row cannot change it.", name);
}

void rootHelp(int n, char* out, size_t size) {
  int id;
  if (!rootId(n, &id)) return;
  if (id == kLinkControls) {
    snprintf(out, size, "Keys and pad buttons.");
    return;
  }
  if (id == kLinkSupport) {
    snprintf(out, size, "Crash report, update check.");
    return;
  }
  if (id < kBuiltinCount) {
    if (const char* env = envLock(id)) {
      envMessage(out, size, env);
      return;
    }
  }
  const char* help = rowOf(id)->help;
  if (!help) help = "";
  // Cutting the help at 120 bytes keeps the restart note visible: 120 plus 26 for the note and one
  // for the terminator need 147 bytes.
  if (restartMarked(id)) snprintf(out, size, "%.120s (applies after a restart)", help);
  else snprintf(out, size, "%s", help);
}

// Returns 0 when nothing was started, 1 when a row acted or its change was queued, and 2 when a
// page was opened. Links open on confirm (0) only, not on left or right.
int rootActivate(int n, int d) {
  int id;
  if (!rootId(n, &id)) return 0;
  if (id == kLinkControls || id == kLinkSupport) {
    if (d != 0) return 0;
    gScreen.view = id == kLinkControls ? 1 : 2;
    if (id == kLinkSupport) supportRefresh(true);
    screenSound(kCueMove);
    return 2;
  }
  SettingsRow* row = rowOf(id);
  if (id < kBuiltinCount) {
    if (const char* env = envLock(id)) {
      char text[160];
      envMessage(text, sizeof text, env);
      gScreen.actionRow = n;
      screenMessage(text);
      screenSound(kCueRefuse);
      return 0;
    }
  }
  // A plain action row answers confirm only; one that is also a toggle takes left and right too.
  if ((row->flags & kRowAction) && !(row->flags & kRowToggle) && d != 0) return 0;
  if (id >= 100 || id == 2 || id == 5 || id == 6 || id == 7) {
    gScreen.actionRow = n;
    // Set before the callback because there is a single cue slot: writeKey or the row itself may
    // replace it with a changed or refused cue.
    screenSound(kCueMove);
    row->adjust(d, row->user);
    return 1;
  }
  // Fullscreen, resolution, fit and vsync change the window: they run at the frame's end.
  if (gScreen.queueCount >= kQueueMax) {
    fprintf(stderr, "qzpc settings: video adjustment queue overflow\n");
    // Mend: exit() here ended the run past the quit layer, whose bound then never started: an exit
    // handler that waited kept the process alive.
    qz_os_quit_exit("the video adjustment queue overflow", 1);
  }
  // The 1 returned here means accepted, not saved. The write, its status line and its final cue
  // come at the frame's end.
  gScreen.queue[gScreen.queueCount++] = {n, d, 0};
  return 1;
}

uint64_t nowMs() { return gServices->now_ms(); }

}  // namespace

// ---- Shared with the pages ----

void cutCopy(char* out, size_t cap, const char* src, size_t max) {
  if (!cap) return;
  size_t n = src ? strlen(src) : 0;
  if (n > max) n = max;
  if (n > cap - 1) n = cap - 1;
  if (n) memcpy(out, src, n);
  out[n] = 0;
}

// The capacity must be at least 1, since the loop reads up to the terminator that cutCopy wrote.
// Bytes outside a to z stay as they are.
void upperCopy(char* out, size_t cap, const char* src, size_t max) {
  cutCopy(out, cap, src, max);
  for (char* c = out; *c; ++c)
    if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
}

void screenStatus(const char* text, int row, uint64_t duration_ms, bool quiet) {
  cutCopy(gScreen.status, sizeof gScreen.status, text, 159);
  if (!quiet) fprintf(stderr, "qzpc settings: %s\n", qzdiag_escaped(gScreen.status).c_str());
  gScreen.statusRow = row;
  // This deadline is not consulted while a binding is being captured; see jqcfg_help.
  gScreen.statusUntil = nowMs() + duration_ms;
}

void screenMessage(const char* text) { screenStatus(text, gScreen.actionRow, kStatusMs, false); }
// An empty text alone means no status, so the old row and deadline may stay behind.
void screenClearStatus() { gScreen.status[0] = 0; }
// Holds one cue: a later call before jqcfg_take_sound replaces the earlier one.
void screenSound(int cue) { gScreen.sound = cue; }
void screenSetActionRow(int row) { gScreen.actionRow = row; }

const QzSettingsServices& qz_settings_services() { return *gServices; }
// The pointer is kept, not the contents, so the table must outlive its use here. Null brings back
// the program's own services.
void qz_settings_set_services(const QzSettingsServices* services) {
  gServices = services ? services : &kProgramServices;
}

// Also forgets every registered row, every replaced built-in row and the cached enabled answer.
// The services table stays as it was set.
void qz_settings_reset() {
  gScreen = Screen{};
  bindingsReset();
  supportReset();
}

// ---- The Config page's calls ----

int jqcfg_enabled() {
  // Decided on the first call and then kept, so later changes to these variables have no effect
  // until a reset. A retail-only value that is non-empty and does not start with 0 wins over the
  // other two conditions.
  if (gScreen.enabled < 0) {
    const char* retail = getenv("QZPC_SETTINGS_RETAIL_ONLY");
    if (retail && *retail && retail[0] != '0') gScreen.enabled = 0;
    else gScreen.enabled = (qzcfg_player_run() || getenv("QZPC_SETTINGS_TEST")) ? 1 : 0;
  }
  return gScreen.enabled;
}

// Drops a back request, cue, status or capture left from an earlier visit, so the screen starts on
// the root list.
void jqcfg_begin() {
  if (!jqcfg_enabled()) return;
  gScreen.open = true;
  gScreen.view = 0;
  gScreen.back = false;
  gScreen.sound = -1;
  screenClearStatus();
  bindingsCancel(false);
  supportRefresh(true);
}

// Does not touch the queue: a change queued just before closing still runs at the frame's end.
void jqcfg_end() {
  if (!jqcfg_enabled()) return;
  gScreen.open = false;
  gScreen.view = 0;
  bindingsCancel(false);
  screenClearStatus();
}

int jqcfg_view() { return jqcfg_enabled() ? gScreen.view : 0; }

int jqcfg_count() {
  if (!jqcfg_enabled()) return 0;
  if (gScreen.view == 1) return kBindingRows;
  if (gScreen.view == 2) return supportCount();
  int ids[kBuiltinCount + kExtMax + 2];
  return rootRows(ids);
}

int jqcfg_row(int row, CfgRowView* out) {
  if (!out) return -1;
  // Cleared before any early return, and needed by the row builders too, which add flags with |=
  // and leave unused members alone.
  memset(out, 0, sizeof *out);
  if (!jqcfg_enabled() || row < 0) return -1;
  if (gScreen.view == 1) return bindingsRow(row, out);
  if (gScreen.view == 2) return supportRow(row, out);
  return rootRow(row, out);
}

void jqcfg_help(int row, char* out, int size) {
  if (!out || size < 1) return;
  out[0] = 0;
  if (!jqcfg_enabled()) return;
  const size_t cap = static_cast<size_t>(size);
  // During a capture the status outlives its deadline, so the prompt or question stays up until it
  // is answered. Otherwise a message set at 1000 ms shows until just before 5000 ms.
  if (gScreen.status[0] && (bindingsCapturing() || nowMs() < gScreen.statusUntil)) {
    // In the root list a status appears only on its own row unless that row is -1. On the pages it
    // appears on every row.
    if (gScreen.view != 0 || gScreen.statusRow == -1 || gScreen.statusRow == row) {
      snprintf(out, cap, "%s", gScreen.status);
      return;
    }
  }
  if (gScreen.view == 1) bindingsHelp(row, out, cap);
  else if (gScreen.view == 2) supportHelp(row, out, cap);
  else rootHelp(row, out, cap);
}

int jqcfg_activate(int row, int direction) {
  if (!jqcfg_enabled()) return 0;
  if (direction < -1 || direction > 1) return 0;
  if (gScreen.view == 1) return bindingsActivate(row, direction);
  if (gScreen.view == 2) return supportActivate(row, direction);
  return rootActivate(row, direction);
}

// Steps back one level per call: first out of a capture, then from a page to the root list. A 0
// means there was nothing to leave here, so closing the screen is up to the caller.
int jqcfg_back() {
  if (!jqcfg_enabled()) return 0;
  if (bindingsCapturing()) bindingsCancel(false);
  else if (gScreen.view != 0) gScreen.view = 0;
  else return 0;
  screenClearStatus();
  screenSound(kCueRefuse);
  return 1;
}

// Reading takes the request, so one key press or hold gives one step back.
int jqcfg_take_back() {
  int b = gScreen.back ? 1 : 0;
  gScreen.back = false;
  return b;
}

int jqcfg_capturing() { return bindingsCapturing() ? 1 : 0; }

int jqcfg_take_sound() {
  int s = gScreen.sound;
  gScreen.sound = -1;
  return s;
}

// ---- Other modules' calls ----

int qz_settings_register(const SettingsRow* row) {
  initBuiltins();
  if (!row || !row->label || !row->adjust) return -1;
  if (strlen(row->label) >= 192 || (row->help && strlen(row->help) >= 2048)) return -1;
  if (row->key) {
    for (int i = 0; i < kBuiltinCount; ++i) {
      SettingsRow& slot = gScreen.builtin[i];
      if (strcmp(slot.key, row->key) != 0) continue;
      const uint32_t flags = slot.flags;
      const char* key = slot.key;
      // The identifier stays the same, so the new row keeps the slot's place, its environment lock
      // and its immediate or queued handling.
      slot = *row;
      slot.key = key;  // the slot's key is the same text and outlives the registrant's
      // Flags of 0 mean keep the built-in ones, so a replacement for Fullscreen need not repeat
      // them.
      if (row->flags == 0) slot.flags = flags;
      if (!row->user) slot.user = &kIndex[i];
      return 0;
    }
  }
  if (gScreen.extCount >= kExtMax) return -1;
  gScreen.ext[gScreen.extCount++] = *row;
  return 0;
}

void qz_settings_message(const char* text) { screenMessage(text ? text : ""); }

int qz_settings_active() { return gScreen.open ? 1 : 0; }

int qz_settings_model_capturing() { return bindingsCapturing() ? 1 : 0; }

// Only notes the wish. The macro is started from qz_settings_service, not from inside an input
// handler.
void qz_settings_open() {
  if (jqcfg_enabled()) gScreen.request = true;
}

void qz_settings_service() {
  if (!gScreen.request) return;
  // Cleared before trying, so a request that is refused is dropped and not repeated on every later
  // call.
  gScreen.request = false;
  if (gScreen.open) return;
  // The macro branches on where the game is: in the field it walks the menus, at a title it steers
  // the title cursor, and anywhere else it ends without a press.
  if (gServices->macro(kOpenMacro) != 0)
    qz_os_quit_line_to_terminal("qzpc settings: another scripted input is running; the Config request is dropped\n");
}

void qz_settings_native_frame_end() {
  for (int i = 0; i < gScreen.queueCount; ++i) {
    const QueuedChange change = gScreen.queue[i];
    const int saved = gScreen.view;
    gScreen.view = change.view;
    int id;
    // The position is resolved against the current list, and one that is past the end or names a
    // link is skipped.
    if (change.view == 0 && rootId(change.row, &id) && id >= 0) {
      gScreen.actionRow = change.row;
      screenSound(kCueChanged);
      SettingsRow* row = rowOf(id);
      row->adjust(change.direction, row->user);
    }
    gScreen.view = saved;
  }
  gScreen.queueCount = 0;
}

int qz_settings_event(const SDL_Event* event) {
  if (!event || !jqcfg_enabled()) return 0;
  QzSdlInput input;
  qz_sdl_read_input(event, &input);
  // A capture takes all input first, so Escape and F1 cancel it there and do not reach the open or
  // back handling below.
  if (bindingsCapturing()) return bindingsEvent(input, gScreen.selectedPad);
  if (input.kind != QzSdlInputKind::kKeyDown ||
      (input.scancode != kQzScancodeF1 && input.scancode != kQzScancodeEscape))
    return 0;
  // Auto-repeat is consumed without acting, so a held key does not open the screen and then step
  // straight back out.
  if (input.repeat) return 1;
  // The open screen has priority, then a running macro. Pressing the key again while the opening
  // macro is still at work therefore cancels it.
  if (gScreen.open) gScreen.back = true;
  else if (gServices->macro_running()) gServices->macro_cancel();
  else qz_settings_open();
  return 1;
}

// Meant to be called repeatedly, since the hold is timed from one call to the next. A null pad
// counts as nothing pressed and selects id 0.
void qz_settings_pad(SDL_GameController* pad) {
  int id = 0, back = 0, start = 0;
  if (pad) gServices->pad_state(pad, &id, &back, &start);
  gScreen.selectedPad = id;
  if (!jqcfg_enabled() || !back || !start) {
    gScreen.holding = false;
    return;
  }
  const uint64_t now = nowMs();
  if (!gScreen.holding) {
    gScreen.holding = true;
    gScreen.holdFired = false;
    gScreen.holdSince = now;
  }
  // Fires once per hold: buttons first seen down at 1000 ms act on the first call at or after 1600
  // ms, and not again until one of them is released.
  if (gScreen.holdFired || now - gScreen.holdSince < kHoldMs) return;
  gScreen.holdFired = true;
  if (bindingsCapturing()) {
    bindingsCancel(true);
  } else if (gScreen.open) {
    gScreen.back = true;
  } else {
    qz_settings_open();
  }
}

// The screen's operations offered to game code.
QZ_HOSTFN(jqcfg_enabled, "i");
QZ_HOSTFN(jqcfg_begin, "v");
QZ_HOSTFN(jqcfg_end, "v");
QZ_HOSTFN(jqcfg_view, "i");
QZ_HOSTFN(jqcfg_count, "i");
// The text gives the result type and then the arguments: v for none, i for an int, p for a
// pointer. Here "iip" is an int result from an int and a pointer, and it must follow the
// function's declaration.
QZ_HOSTFN(jqcfg_row, "iip");
QZ_HOSTFN(jqcfg_help, "vipi");
QZ_HOSTFN(jqcfg_activate, "iii");
QZ_HOSTFN(jqcfg_back, "i");
QZ_HOSTFN(jqcfg_take_back, "i");
QZ_HOSTFN(jqcfg_capturing, "i");
QZ_HOSTFN(jqcfg_take_sound, "i");
QZ_HOSTFN(qz_settings_register, "ip");
QZ_HOSTFN(qz_settings_message, "vp");
QZ_HOSTFN(qz_settings_active, "i");
QZ_HOSTFN(qz_settings_model_capturing, "i");
QZ_HOSTFN(qz_settings_event, "ip");
QZ_HOSTFN(qz_settings_pad, "vp");
QZ_HOSTFN(qz_settings_open, "v");
QZ_HOSTFN(qz_settings_service, "v");
QZ_HOSTFN(qz_settings_native_frame_end, "v");
