// The in-game settings screen: the platform rows below the game's Config page, the CONTROLS
// (bindings) and SUPPORT pages, the status line and sound cues, and the ways to ask for the
// screen from anywhere in the game. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/settings/qzreport.h"
#include "platform/settings/qzupdate.h"

union SDL_Event;
typedef struct _SDL_GameController SDL_GameController;
struct QzPadSnapshot;

// One registered row.
struct SettingsRow {
  const char* label;                                    // required, under 192 characters
  void (*format)(char* out, size_t size, void* user);   // the value text, or null
  void (*adjust)(int direction, void* user);            // required; -1, 0 (confirm) or +1
  void* user;
  int32_t restart;     // non-zero: a change applies after a restart
  const char* key;     // the settings key the row edits, or null
  uint32_t flags;      // bits 0-1 == 2 hide it; 16 a toggle; 32 an action button
  const char* help;    // under 2,048 characters, or null
};
constexpr uint32_t kRowHidden = 2;
constexpr uint32_t kRowToggle = 16;
constexpr uint32_t kRowAction = 32;

// What the Config page draws for one row.
struct CfgRowView {
  char label[48];
  char value[40];
  int32_t kind;    // 0 information, 1 toggle, 2 value, 3 action, 4 link to a page
  int32_t state;   // toggles: 0 or 1
  int32_t flags;   // bit 0 disabled, bit 1 applies after a restart, bit 2 highlighted as new
};
static_assert(sizeof(CfgRowView) == 100);
constexpr int32_t kCfgInfo = 0, kCfgToggle = 1, kCfgValue = 2, kCfgAction = 3, kCfgLink = 4;
constexpr int32_t kCfgDisabled = 1, kCfgRestart = 2, kCfgNew = 4;

// Sound cues the Config page plays.
constexpr int kCueMove = 1, kCueRefuse = 2, kCueChanged = 5;

// ---- Called by the game's Config page ----
int jqcfg_enabled();
void jqcfg_begin();
void jqcfg_end();
int jqcfg_view();
int jqcfg_count();
int jqcfg_row(int row, CfgRowView* out);
void jqcfg_help(int row, char* out, int size);
int jqcfg_activate(int row, int direction);
int jqcfg_back();
int jqcfg_take_back();
int jqcfg_capturing();
int jqcfg_take_sound();

// ---- Called by other modules ----
int qz_settings_register(const SettingsRow* row);
void qz_settings_message(const char* text);
int qz_settings_active();
int qz_settings_model_capturing();
int qz_settings_event(const SDL_Event* event);
void qz_settings_pad(SDL_GameController* pad);
void qz_settings_open();
void qz_settings_service();
void qz_settings_native_frame_end();

// The settings-and-support start-up (declared in settings.h as well).
void qzsettings_init();

// ---- The services the screen calls, replaceable so tests can stand in for them ----
struct QzSettingsServices {
  uint64_t (*now_ms)();   // the status line's clock
  uint64_t (*now_ns)();   // the support refresh's clock
  int (*open_url)(const char* url);
  int (*apply_video)();
  void (*set_volume)(float volume);
  void (*reload_bindings)();
  // Whether the pad follows a button's default keys in place of its settings line (its row index).
  int (*keys_defaulted)(int button);
  void (*fence)();
  void (*keys_to_snapshot)(const uint8_t* keys, int count, QzPadSnapshot* snapshot);
  int (*macro)(const char* text);
  int (*macro_running)();
  void (*macro_cancel)();
  // The gamepad's id and its Back and Start buttons.
  void (*pad_state)(SDL_GameController* pad, int* id, int* back, int* start);
  int (*report_create)(const CrashReportRequest* request, char* out, size_t out_size, char* error,
                       size_t error_size);
  int (*report_pending)(const char* support_dir);
  int (*report_ack)(const char* support_dir);
  int (*report_folder)(const char* support_dir, char* out, size_t size);
  void (*update_init)(const char* data_dir, const char* version);
  int (*update_enabled)();
  int (*update_set_enabled)(int on);
  int (*update_get)(QzupdateStatus* out);
  int (*update_check_now)();
};
// The services in use (the program's own unless replaced).
const QzSettingsServices& qz_settings_services();
// Replaces the services (null restores the program's own); tests only.
void qz_settings_set_services(const QzSettingsServices* services);
// Forgets every decision and state of the screen, the pages and the support state, as at process
// start; tests only.
void qz_settings_reset();

// The built-in open macro that drives the game to its Config page.
extern const char kOpenMacro[];
