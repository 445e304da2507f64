// The binding tables with their defaults, and their load from the settings file.
#include "platform/pad/pad_bindings.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/diag/diag.h"
#include "platform/os/quit.h"
#include "platform/pad/pad_window.h"
#include "platform/runtime/bindings.h"
#include "platform/sdl/sdl.h"
#include "platform/settings/settings.h"

namespace {

// The settings names in the order they are read, with their button bits and the buttons' names
// as the player's lines give them.
struct Name {
  const char* name;
  uint16_t bit;
  const char* shown;
};
constexpr Name kNames[kQzpcBindingRows] = {
    {"up", 0x0010, "Up"},         {"down", 0x0040, "Down"},         {"left", 0x0080, "Left"},
    {"right", 0x0020, "Right"},   {"cross", 0x4000, "Cross"},       {"circle", 0x2000, "Circle"},
    {"triangle", 0x1000, "Triangle"}, {"square", 0x8000, "Square"}, {"start", 0x0008, "Start"},
    {"select", 0x0001, "Select"}, {"l1", 0x0400, "L1"},             {"r1", 0x0800, "R1"},
    {"l2", 0x0100, "L2"},         {"r2", 0x0200, "R2"},             {"l3", 0x0002, "L3"},
    {"r3", 0x0004, "R3"},
};

constexpr QzpcKeyBinding kKeysDefault[kQzpcBindingRows] = {
    {0x0010, 82, 26}, {0x0040, 81, 22}, {0x0080, 80, 4}, {0x0020, 79, 7}, {0x4000, 29, 0}, {0x2000, 27, 0},
    {0x1000, 6, 0},   {0x8000, 25, 0},  {0x0008, 40, 0}, {0x0001, 42, 0}, {0x0400, 20, 0}, {0x0800, 8, 0},
    {0x0100, 30, 0},  {0x0200, 32, 0},  {0x0002, 225, 0}, {0x0004, 229, 0},
};
constexpr QzpcPadBinding kPadDefault[kQzpcBindingRows] = {
    {0x4000, 0},  {0x2000, 1},  {0x8000, 2},  {0x1000, 3},  {0x0008, 6},  {0x0001, 4},
    {0x0400, 9},  {0x0800, 10}, {0x0002, 7},  {0x0004, 8},  {0x0010, 11}, {0x0040, 12},
    {0x0080, 13}, {0x0020, 14}, {0x0100, -1}, {0x0200, -1},
};

QzpcKeyBinding kKeys[kQzpcBindingRows];
QzpcPadBinding kPad[kQzpcBindingRows];
int sStickDead = 0;
bool sTablesSet = false;
// For each key, the buttons it was last said to press together (0 while it presses one at most).
uint16_t sSaidTogether[kQzScancodeCount];

void ensure_tables() {
  if (sTablesSet) return;
  memcpy(kKeys, kKeysDefault, sizeof kKeys);
  memcpy(kPad, kPadDefault, sizeof kPad);
  sTablesSet = true;
}

template <class Row>
Row* row_of(Row* table, uint16_t bit) {
  for (int i = 0; i < kQzpcBindingRows; ++i)
    if (table[i].button == bit) return &table[i];
  return nullptr;
}

std::string trimmed(std::string s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  const size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

// The keys the window takes for itself (full screen, pad_window.cpp): bound to a button, they
// press nothing.
bool window_only_key(int code) { return code != 0 && code == qz_sdl_scancode_f11(); }

// "key C", "keys Up and W": a default row's keys by their names in the settings file.
std::string keys_shown(const QzpcKeyBinding& row) {
  const std::string first = qzcfg_key_file_name(row.first);
  if (!row.second) return "key " + first;
  return "keys " + first + " and " + qzcfg_key_file_name(row.second);
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& items) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i)
    text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
  return text;
}

// A key bound to two buttons or more presses them together (V on Triangle and Square: the pause
// menu's Triangle never comes alone): one line names the key and its buttons, said once while it
// stays so.
void say_keys_pressing_buttons_together() {
  for (int code = 1; code < kQzScancodeCount; ++code) {
    uint16_t together = 0;
    std::vector<std::string> keys, buttons;
    if (!window_only_key(code))
      for (const Name& n : kNames) {
        const QzpcKeyBinding& row = *row_of(kKeys, n.bit);
        if (row.first != code && row.second != code) continue;
        together |= n.bit;
        keys.push_back(std::string("input.kb.") + n.name);
        buttons.push_back(n.shown);
      }
    if (buttons.size() < 2) together = 0;
    if (together == sSaidTogether[code]) continue;
    sSaidTogether[code] = together;
    if (together)
      qz_os_quit_line_to_terminal("qzpc pad: %s: the key %s presses %s together\n", listed(keys).c_str(),
                                  qzcfg_key_file_name(code), listed(buttons).c_str());
  }
}

// The lines one settings key's value gives, each said once: a reason per item, the last one
// carrying what the button keeps.
struct Lines {
  std::vector<std::string> said;
  void add(const std::string& line) {
    for (const std::string& l : said)
      if (l == line) return;
    said.push_back(line);
  }
  // Ends the last line with what the button keeps.
  void keeps(const std::string& what) {
    if (!said.empty()) said.back() += what;
  }
};

// The buttons whose keys the last load took from the defaults in place of their lines.
bool sKeysDefaulted[kQzpcBindingRows];

// What the last load said of each settings key (the sixteen keyboard keys, then the sixteen
// gamepad keys): a reload says a key's lines again only when they changed, as the two-buttons line.
std::string sSaidOf[2 * kQzpcBindingRows];

void say(int index, const Lines& lines) {
  std::string all;
  for (const std::string& l : lines.said) all += l + "\n";
  if (all == sSaidOf[index]) return;
  sSaidOf[index] = all;
  for (const std::string& l : lines.said) qz_os_quit_line_to_terminal("%s\n", l.c_str());
}

// Cross confirms and Start leaves: the keyboard keeps a key for each, as the settings screen's
// binding page does.
bool guarded(uint16_t bit) { return bit == 0x4000 || bit == 0x0008; }

void apply_keys(const Name& n, const char* key, const char* value, QzpcKeyBinding* row, Lines* lines,
                bool* defaulted) {
  int pair[2] = {0, 0};
  int taken = 0, window_keys = 0, nones = 0, others = 0;  // others: unknown names and empty items
  std::vector<std::string> left_out;
  const std::string prefix = std::string("qzpc pad: ") + key + ": ";
  const char* p = value;
  while (*p) {
    const char* comma = strchr(p, ',');
    const size_t len = comma ? static_cast<size_t>(comma - p) : strlen(p);
    const std::string token = trimmed(std::string(p, len < 39 ? len : 39));
    p += len;
    if (*p == ',') ++p;
    if (taken == 2) {
      // Mend: the names after a button's two keys were dropped without a word.
      if (!token.empty() && strcasecmp(token.c_str(), "none") != 0) left_out.push_back(qzdiag_escaped(token.c_str()));
      continue;
    }
    if (strcasecmp(token.c_str(), "none") == 0) {
      ++nones;
    } else if (token.empty()) {
      // Mend: an empty item between commas was passed over without a word.
      lines->add(prefix + "empty key name ''");
      ++others;
    } else {
      // Mend: the file's own names of the keys whose SDL name it cannot hold read as well.
      const int code = qzcfg_key_scancode(token.c_str());
      if (code != 0) {
        pair[taken++] = code;
      } else {
        lines->add(prefix + "unknown key '" + qzdiag_escaped(token.c_str()) + "'");
        ++others;
      }
      window_keys += window_only_key(code);
    }
  }
  if (!left_out.empty())
    lines->add(prefix + "a button takes two keys at most; " + listed(left_out) + (left_out.size() > 1 ? " are" : " is") +
               " left out");
  const std::string defaults = std::string(n.shown) + " keeps its default " + keys_shown(*row_of(kKeysDefault, n.bit));
  const std::string keeps = ", and " + defaults;
  if (taken > 0 && window_keys == taken) {
    // Mend: a binding of the window's keys alone left the button no key at all (Triangle bound to
    // F11 had no pause menu, and only the log said why): it keeps its default keys.
    *row = *row_of(kKeysDefault, n.bit);
    *defaulted = true;
    lines->add(prefix + "F11 switches full screen; it presses nothing in the game" + keeps);
    return;
  }
  // The window's key beside another: it stays in the row (the settings screen shows it) and
  // presses nothing.
  if (window_keys > 0) lines->add(prefix + "F11 switches full screen; it presses nothing in the game");
  if (taken > 0) {
    row->first = pair[0];
    row->second = pair[1];
  } else if (nones > 0 && others == 0 && guarded(n.bit)) {
    // Mend: "none" took the keyboard's last key for Cross or Start, which the settings screen
    // refuses (a player without a gamepad could neither confirm nor leave): it keeps its defaults.
    *row = *row_of(kKeysDefault, n.bit);
    *defaulted = true;
    lines->add(prefix + "Cross and Start keep at least one key, so that the keyboard can always confirm and leave: " +
               defaults);
  } else if (nones > 0 && others == 0) {
    // Mend: only the whole value "none" cleared the row, and "none, none" (the settings screen's
    // line with both keys cleared) left the old keys pressing the button: a value of nothing but
    // "none" clears it.
    row->first = row->second = 0;
  } else {
    // Mend: a value that names no key, an empty one too, left the row as the last load had left
    // it (after "none", a button without a key), where a first load of the same file gives the
    // defaults: it gives them, and a name it could not take says so.
    *row = *row_of(kKeysDefault, n.bit);
    *defaulted = true;
    lines->keeps(keeps);
  }
}

// A button's default on the gamepad, as the lines name it: "button south", or L2's and R2's
// trigger (their rows hold no button).
std::string pad_default_shown(int index) {
  if (strcmp(kDefaultPad[index], "none") == 0) return "default, its trigger alone";
  return std::string("default button ") + kDefaultPad[index];
}

void apply_pad(const Name& n, int index, const char* key, const char* value, QzpcPadBinding* row, Lines* lines) {
  static constexpr const char* kFaces[] = {"south", "east", "west", "north"};
  if (strcasecmp(value, "none") == 0) {
    // The binding page clears a gamepad button of Cross and Start too: the keyboard still has
    // theirs.
    row->pad_button = -1;
    return;
  }
  for (int i = 0; i < 4; ++i)
    if (strcasecmp(value, kFaces[i]) == 0) {
      row->pad_button = i;
      return;
    }
  const int button = *value ? qz_sdl_gamepad_button_from_name(value) : -1;
  if (button >= 0) {
    row->pad_button = button;
    return;
  }
  // Mend: a value that names no button left the row as the last load had left it (after "none",
  // none), where a first load of the same file gives the default: it gives it, an empty value
  // with nothing said, as a keyboard key's.
  *row = *row_of(kPadDefault, n.bit);
  if (*value)
    lines->add(std::string("qzpc pad: ") + key + ": unknown gamepad button '" + qzdiag_escaped(value) + "', and " +
               n.shown + " keeps its " + pad_default_shown(index));
}

}  // namespace

void loadBindings() {
  ensure_tables();
  qzcfg_load();  // once per run
  int percent = qzcfg_int("input.deadzone", 0);
  if (percent < 1) percent = 0;
  if (percent > 50) percent = 50;
  sStickDead = static_cast<int>(std::floor(percent * 32767.0 / 100.0));
  char key[64];
  for (int i = 0; i < kQzpcBindingRows; ++i) {
    const Name& n = kNames[i];
    snprintf(key, sizeof key, "input.kb.%s", n.name);
    Lines kb_lines, pad_lines;
    // An empty value gives the defaults as any value that names no key (apply_keys).
    sKeysDefaulted[i] = false;
    if (const char* kb = qzcfg_get(key)) apply_keys(n, key, kb, row_of(kKeys, n.bit), &kb_lines, &sKeysDefaulted[i]);
    say(i, kb_lines);
    snprintf(key, sizeof key, "input.pad.%s", n.name);
    if (const char* pad = qzcfg_get(key)) apply_pad(n, i, key, pad, row_of(kPad, n.bit), &pad_lines);
    say(kQzpcBindingRows + i, pad_lines);
  }
  say_keys_pressing_buttons_together();
}

void qzpc_pad_reload_bindings() { loadBindings(); }

void qzpc_pad_keys_to_snapshot(const uint8_t* keys, int count, QzPadSnapshot* snapshot) {
  ensure_tables();
  for (const QzpcKeyBinding& row : kKeys) {
    const bool first = row.first != 0 && row.first < count && keys[row.first];
    const bool second = row.second != 0 && row.second < count && keys[row.second];
    if (first || second) qzpc_pad_press(snapshot, row.button);
  }
}

uint16_t qzpc_pad_key_buttons(int scancode) {
  ensure_tables();
  uint16_t buttons = 0;
  for (const QzpcKeyBinding& row : kKeys)
    if (scancode != 0 && (row.first == scancode || row.second == scancode)) buttons |= row.button;
  return buttons;
}

uint16_t qzpc_pad_gamepad_buttons(int pad_button) {
  ensure_tables();
  uint16_t buttons = 0;
  for (const QzpcPadBinding& row : kPad)
    if (pad_button >= 0 && row.pad_button == pad_button) buttons |= row.button;
  return buttons;
}

const QzpcKeyBinding* qzpc_pad_key_bindings() {
  ensure_tables();
  return kKeys;
}
const QzpcPadBinding* qzpc_pad_pad_bindings() {
  ensure_tables();
  return kPad;
}
int qzpc_pad_stick_dead() { return sStickDead; }

int qzpc_pad_keys_defaulted(int index) {
  return index >= 0 && index < kQzpcBindingRows && sKeysDefaulted[index] ? 1 : 0;
}

void qzpc_pad_bindings_reset() {
  memset(sKeysDefaulted, 0, sizeof sKeysDefaulted);
  sTablesSet = false;
  ensure_tables();
  sStickDead = 0;
  memset(sSaidTogether, 0, sizeof sSaidTogether);
  for (std::string& said : sSaidOf) said.clear();
}
