// Settings and support start-up, the player log and the player-run rule.
#pragma once
#include <cstdint>

int qzcfg_player_run();
// On a player run sends standard output and error to the player log; 0 when it did nothing.
int qziso_player_log();
void qzsettings_init();

// The in-game settings screen's rows that other modules register: see settings_screen.h.

// A setting's value as text: its environment override when that is set and non-empty, else the
// settings file's value, else null.
const char* qzcfg_get(const char* key);

// The settings file "vantrel.ini" and its process-wide store of entries (main thread only).
#include <cstddef>
#include <cstdint>

// One key of a batch write: section "." name, and the value to write.
struct QzCfgItem {
  const char* key;
  const char* value;
};

char* qzcfg_pref_dir();  // the preference folder ending in "/", malloc'ed (free()), or null
// The preference folder's path even when it could not be made: the one SDL makes from
// XDG_DATA_HOME or HOME (malloc'ed, ending in "/"), or null with neither set.
char* qzcfg_pref_dir_path();
// 0 when files can be made in `folder` (its missing levels are made first), else -1 with the
// reason in words in `why`.
int qzcfg_folder_writable(const char* folder, char* why, size_t why_size);
void qzcfg_load();
void qzcfg_parse_text(const char* text);
void qzcfg_clear();
int qzcfg_refresh_startup();
const char* qzcfg_path();
// 1 when this process's load wrote the template as a new settings file (at qzcfg_path()).
int qzcfg_wrote_template();
// The line this process's load said of a settings file that is no regular file (a pipe, a socket,
// a device), ending with its newline; null when it said none.
const char* qzcfg_load_refused_line();
// The settings file a run uses, loaded or not, into `out`: the file QZPC_CONFIG names, else the
// preference folder's "vantrel.ini". 0, or -1 when there is none (QZPC_CONFIG=none, no preference
// folder, or a path that does not fit).
int qzcfg_file_path(char* out, size_t size);
const char* qzcfg_template();
const char* qzcfg_default_resolution(int flag, int phone);
int qzcfg_int(const char* key, int def);
double qzcfg_float(const char* key, double def);
const char* qzcfg_str(const char* key, const char* def);
int qzcfg_hca_key(uint64_t* result);
int qzcfg_set_batch(const QzCfgItem* items, int count);
int qzcfg_set_str(const char* key, const char* value);
int boolValue(const char* value, int def);
// The video record is re-derived while this reads 0; the deriving side marks it done.
int qzcfg_video_done();
void qzcfg_video_mark_done();

// The 16 buttons in binding-table order, and their default keyboard keys and pad buttons.
constexpr int kQzButtonCount = 16;
extern const char* const kQzButtonNames[kQzButtonCount];
extern const char* const kDefaultKeys[kQzButtonCount];
extern const char* const kDefaultPad[kQzButtonCount];
// Gamepad button names of the settings file and SDL2's names for the same buttons.
struct QzPadName {
  const char* name;
  const char* sdl;
};
extern const QzPadName kQzPadNames[];
extern const size_t kQzPadNameCount;
// SDL2's name for a settings-file pad button name (any case), or null when there is none.
const char* qzcfg_pad_sdl_name(const char* name);
// The settings file's name for an SDL2 gamepad button name (any case), or null.
const char* qzcfg_pad_file_name(const char* sdl_name);
// The settings file's own key names, where SDL2's will not do (qzcfg_key_file_name).
struct QzKeyName {
  int scancode;
  const char* name;
};
extern const QzKeyName kQzKeyNames[];
extern const size_t kQzKeyNameCount;
// The settings file's name of a key (an SDL scancode): SDL2's own name, except for the keys whose
// SDL2 name the file cannot carry (a comma parts a binding's keys; ";" or "#" after a space starts
// a comment) or that SDL2 does not name, or names as another key: "Comma", "Keypad Comma",
// "Semicolon", "Hash", ... "" for a code that names no key.
const char* qzcfg_key_file_name(int scancode);
// The key a settings-file key name (any case) names: one of the file's own names, or an SDL2
// name; 0 for none.
int qzcfg_key_scancode(const char* name);
