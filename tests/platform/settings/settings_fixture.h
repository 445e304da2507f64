// The settings screen under test: a settings file of its own, stand-ins for the clock, the pad
// layer, the renderer, the crash report and the release check, SDL events made by hand and a
// scripted gamepad.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/pad/pad_hooks.h"
#include "platform/pad/pad_bindings.h"
#include "platform/settings/settings.h"
#include "platform/settings/settings_screen.h"
#include "temp_dir.h"

namespace settings_test {

// Variables that make a run a testing run, or that lock rows; cleared around every test.
inline const char* const kVariables[] = {
    "SDL_AUDIODRIVER",   "SDL_VIDEODRIVER",    "QZPC_TURBO",          "QZPC_VIRTUAL_CLOCK",
    "QZPC_HIDDEN_WINDOW", "QZPC_AUTOPRESS",    "QZPC_AUTOPRESS_NEWGAME", "QZPC_AUTOPRESS_LOAD",
    "QZPC_CAPTURE_FRAMES", "QZPC_CAPTURE_STATE", "QZPC_START_BATTLE",  "QZPC_START_MENU",
    "QZPC_CONFIG",       "QZPC_WALK_SCRIPT",   "QZPC_BATTLE_DRIVER",  "QZPC_TITLE_FRAME",
    "QZPC_SETTINGS_TEST", "QZPC_SETTINGS_RETAIL_ONLY", "TARVIX_DATA", "QZPC_FULLSCREEN",
    "QZPC_RESOLUTION",   "QZPC_ASPECT",        "QZPC_PRESENT_FIT",    "QZPC_VSYNC",
    "QZPC_MOVIE_FIT",    "QZPC_VOLUME",        "QZPC_FRAMERATE",      "QZPC_MOD_DIR",
    "QZPC_PACK_DIR",     "QZPC_SAVE_DIR",
};

// What the stand-ins saw and what they answer.
struct World {
  uint64_t ms = 1000;
  uint64_t ns = 5'000'000'000;
  std::vector<std::string> urls;
  int url_result = 0;
  int apply_result = 0;
  int applies = 0;
  std::vector<float> volumes;
  int reloads = 0;
  int fences = 0;
  std::vector<std::string> macros;
  int macro_result = 0;
  int macro_running = 0;
  int macro_cancels = 0;
  // The scripted gamepad.
  int pad_id = 7;
  int pad_back = 0;
  int pad_start = 0;
  // Crash report.
  int notice = 0;
  int pending_calls = 0;
  int ack_result = 0;
  int acks = 0;
  int create_result = 0;
  std::string create_path = "/tmp/x/crash-reports/vantrel-crash.zip";
  std::string create_error;
  std::vector<CrashReportRequest> requests;
  std::vector<std::string> request_texts;  // mods, packs, saves of each request
  int folder_result = 0;
  // Release check.
  QzupdateStatus status{};
  int set_enabled_result = 0;
  int check_now_result = 0;
  int check_nows = 0;
  std::vector<std::string> inits;
};
inline World* g = nullptr;

// Keys the stand-in pad emulation turns into cross and circle.
constexpr int kCrossKey = SDL_SCANCODE_Z;
constexpr int kCircleKey = SDL_SCANCODE_X;

inline QzSettingsServices standIns() {
  QzSettingsServices s{};
  s.now_ms = [] { return g->ms; };
  s.now_ns = [] { return g->ns; };
  s.open_url = [](const char* url) {
    g->urls.push_back(url);
    return g->url_result;
  };
  s.apply_video = [] {
    ++g->applies;
    return g->apply_result;
  };
  s.set_volume = [](float v) { g->volumes.push_back(v); };
  s.reload_bindings = [] { ++g->reloads; };
  s.keys_defaulted = qzpc_pad_keys_defaulted;  // the pad layer's own answer for the bindings it last loaded
  s.fence = [] { ++g->fences; };
  s.keys_to_snapshot = [](const uint8_t* keys, int count, QzPadSnapshot* snap) {
    if (count > kCrossKey && keys[kCrossKey]) snap->buttons |= kQzPadCross;
    if (count > kCircleKey && keys[kCircleKey]) snap->buttons |= kQzPadCircle;
  };
  s.macro = [](const char* text) {
    g->macros.push_back(text);
    return g->macro_result;
  };
  s.macro_running = [] { return g->macro_running; };
  s.macro_cancel = [] { ++g->macro_cancels; };
  s.pad_state = [](SDL_GameController*, int* id, int* back, int* start) {
    *id = g->pad_id;
    *back = g->pad_back;
    *start = g->pad_start;
  };
  s.report_create = [](const CrashReportRequest* r, char* out, size_t out_size, char* error, size_t error_size) {
    g->requests.push_back(*r);
    g->request_texts.push_back(std::string(r->mods_folder) + "|" + r->packs_folder + "|" + r->save_folder);
    snprintf(out, out_size, "%s", g->create_result == 0 ? g->create_path.c_str() : "");
    snprintf(error, error_size, "%s", g->create_result == 0 ? "" : g->create_error.c_str());
    return g->create_result;
  };
  s.report_pending = [](const char*) {
    ++g->pending_calls;
    return g->notice;
  };
  s.report_ack = [](const char*) {
    ++g->acks;
    if (g->ack_result == 0) g->notice = 0;
    return g->ack_result;
  };
  s.report_folder = [](const char* dir, char* out, size_t size) {
    snprintf(out, size, "%s/crash-reports", dir);
    return g->folder_result;
  };
  s.update_init = [](const char* dir, const char* version) { g->inits.push_back(std::string(dir) + "|" + version); };
  s.update_enabled = [] { return static_cast<int>(g->status.enabled); };
  s.update_set_enabled = [](int on) {
    if (g->set_enabled_result == 0) g->status.enabled = static_cast<uint32_t>(on);
    return g->set_enabled_result;
  };
  s.update_get = [](QzupdateStatus* out) {
    *out = g->status;
    return 0;
  };
  s.update_check_now = [] {
    ++g->check_nows;
    return g->check_now_result;
  };
  return s;
}

// A fixture with the built-in template as the settings file and the screen enabled for tests.
class Screen : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : kVariables) unsetenv(v);
    g = &world;
    services = standIns();
    qz_settings_set_services(&services);
    qz_settings_reset();
    setenv("QZPC_SETTINGS_TEST", "1", 1);
    load(qzcfg_template());
  }
  void TearDown() override {
    qz_settings_set_services(nullptr);
    qz_settings_reset();
    for (const char* v : kVariables) unsetenv(v);
    qzcfg_clear();
    g = nullptr;
  }
  // Writes `content` as the settings file and loads it.
  void load(const std::string& content) {
    path = dir.write("vantrel.ini", content);
    setenv("QZPC_CONFIG", path.c_str(), 1);
    qzcfg_clear();
    qzcfg_load();
  }
  std::string file() const { return read_file(path); }
  // The template with the line `from` replaced by `to`.
  static std::string templateWith(const std::vector<std::pair<std::string, std::string>>& changes) {
    std::string t = qzcfg_template();
    for (const auto& [from, to] : changes) {
      size_t at = t.find("\n" + from + "\n");
      EXPECT_NE(at, std::string::npos) << from;
      if (at != std::string::npos) t.replace(at + 1, from.size(), to);
    }
    return t;
  }
  // Makes the next settings writes fail: the temporary file's name is taken by a folder.
  void breakWrites() { dir.mkdirs("vantrel.ini.tmp"); }

  CfgRowView row(int n) {
    CfgRowView v;
    EXPECT_EQ(jqcfg_row(n, &v), 0) << "row " << n;
    return v;
  }
  std::string help(int n) {
    char text[160];
    jqcfg_help(n, text, sizeof text);
    return text;
  }
  // The root list's row whose label is `label`, or -1.
  int rootRow(const char* label) {
    for (int i = 0; i < jqcfg_count(); ++i) {
      CfgRowView v;
      if (jqcfg_row(i, &v) == 0 && strcmp(v.label, label) == 0) return i;
    }
    return -1;
  }

  static SDL_Event key(SDL_Scancode sc, bool repeat = false) {
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = sc;
    e.key.repeat = repeat ? 1 : 0;
    return e;
  }
  // A gamepad button of the gamepad with SDL2 instance id 6 (the layer's id 7).
  static SDL_Event button(SDL_GameControllerButton b, bool down = true) {
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.which = 6;
    e.cbutton.button = static_cast<Uint8>(b);
    return e;
  }
  static int send(const SDL_Event& e) { return qz_settings_event(&e); }

  World world;
  QzSettingsServices services{};
  TempDir dir;
  std::string path;
};

// A stand-in pad pointer for qz_settings_pad: the scripted gamepad answers for it.
inline SDL_GameController* scriptedPad() {
  static int token;
  return reinterpret_cast<SDL_GameController*>(&token);
}

}  // namespace settings_test
