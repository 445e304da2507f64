// The CONTROLS page: two keyboard keys and one gamepad button for each of the 16 pad buttons,
// changed by capturing the next key or button, with the question when another button already
// uses the name, and the reset to the default bindings.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/pad/pad_hooks.h"
#include "platform/sdl/sdl.h"
#include "platform/settings/settings.h"
#include "platform/settings/settings_pages.h"

namespace {

constexpr int kSlots = 2 * kQzButtonCount;
constexpr int kResetRow = 48;
constexpr int kCross = 4, kCircle = 5, kStart = 8;
constexpr uint64_t kQuestionMs = 600000;

struct Capture {
  int binding = -1;  // slot 0-15 keyboard, 16-31 gamepad
  int slot = 0;      // keyboard: first (0) or second (1) key
  int row = -1;
  int conflict = -1;
  char pending[96] = "";
};
Capture gCapture;

std::string settingKey(bool keyboard, int button) {
  return std::string(keyboard ? "input.kb." : "input.pad.") + kQzButtonNames[button];
}

// The binding text of a slot, its default when the file has none.
const char* bindingText(int slot) {
  const bool keyboard = slot < kQzButtonCount;
  const int button = slot % kQzButtonCount;
  return qzcfg_str(settingKey(keyboard, button).c_str(), keyboard ? kDefaultKeys[button] : kDefaultPad[button]);
}

std::string trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return s.substr(b, e - b);
}

void keyboardSlots(int button, char* first, char* second) {
  // Mend: a line the pad could not follow (no key it could take, or Cross or Start left keyless)
  // showed as written while the pad followed the defaults: the page shows the keys in use.
  const QzSettingsServices& services = qz_settings_services();
  const bool defaulted = services.keys_defaulted && services.keys_defaulted(button);
  const char* text = defaulted ? kDefaultKeys[button] : qzcfg_str(settingKey(true, button).c_str(), kDefaultKeys[button]);
  const char* comma = strchr(text, ',');
  if (!comma) {
    cutCopy(first, 96, text, 95);
    cutCopy(second, 96, "none", 95);
    return;
  }
  cutCopy(first, 96, text, static_cast<size_t>(comma - text));
  const char* rest = comma + 1;
  while (*rest == ' ') ++rest;
  cutCopy(second, 96, rest, 95);
}

// SDL2's name of the gamepad button that input.pad.<button> names, or "" for none.
const char* mappedPadButton(int button) {
  const char* sdl = qzcfg_pad_sdl_name(qzcfg_str(settingKey(false, button).c_str(), kDefaultPad[button]));
  return sdl ? sdl : "";
}

bool sameButton(const char* sdl_name, int button) {
  const char* mapped = mappedPadButton(button);
  return *mapped && strcasecmp(sdl_name, mapped) == 0;
}

bool keyboardBinding() { return gCapture.binding < kQzButtonCount; }

void endCapture() { gCapture = Capture{}; }

void cancelCapture() {
  endCapture();
  screenClearStatus();
  screenSound(kCueRefuse);
}

bool isNone(const char* name) { return strcasecmp(name, "none") == 0; }

// Whether a binding's item is the captured key's name. Departure: besides the same name (any
// case), another name of the same key is the same key too (";" and "Semicolon"), so that the key
// is never given to two buttons without the question.
bool sameKey(const std::string& item, const char* name) {
  if (strcasecmp(item.c_str(), name) == 0) return true;
  const int code = qzcfg_key_scancode(item.c_str());
  return code != 0 && code == qzcfg_key_scancode(name);
}

// Writes a batch and, when it took, reloads the pad layer's bindings.
bool writeBindings(const QzCfgItem* items, int count) {
  if (qzcfg_set_batch(items, count) != 0) {
    screenMessage("Save failed. Bindings unchanged.");
    screenSound(kCueRefuse);
    return false;
  }
  screenClearStatus();
  screenSound(kCueMove);
  qz_settings_services().reload_bindings();
  qz_settings_services().fence();
  return true;
}

void commitBinding() {
  const bool keyboard = keyboardBinding();
  const int first = keyboard ? 0 : kQzButtonCount;
  std::string keys[kSlots], values[kSlots];
  bool changed[kSlots] = {};
  if (gCapture.conflict >= 0) {
    for (int s = first; s < first + kQzButtonCount; ++s) {
      if (s == gCapture.binding) continue;
      const int button = s % kQzButtonCount;
      if (keyboard) {
        // Mend: the question finds the name in any comma-separated item of a line, so every
        // such item gives it up (a third key too, which the split at the first comma kept inside
        // the second key); the line is written back item by item.
        char a[96], b[96];
        keyboardSlots(button, a, b);
        std::vector<std::string> items{trimmed(a)};
        const std::string rest = b;
        for (size_t pos = 0;;) {
          const size_t comma = rest.find(',', pos);
          items.push_back(trimmed(rest.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos)));
          if (comma == std::string::npos) break;
          pos = comma + 1;
        }
        bool gave = false;
        for (std::string& item : items)
          if (sameKey(item, gCapture.pending)) item = "none", gave = true;
        if (gave) {
          values[s] = items[0];
          for (size_t i = 1; i < items.size(); ++i) values[s] += ", " + items[i];
        }
        changed[s] = gave;
      } else if (strcasecmp(bindingText(s), gCapture.pending) == 0) {
        values[s] = "none";
        changed[s] = true;
      }
    }
  }
  const int button = gCapture.binding % kQzButtonCount;
  if (keyboard) {
    char a[96], b[96];
    keyboardSlots(button, a, b);
    if (gCapture.slot == 0) cutCopy(a, sizeof a, gCapture.pending, 95);
    else cutCopy(b, sizeof b, gCapture.pending, 95);
    values[gCapture.binding] = std::string(a) + ", " + b;
  } else {
    values[gCapture.binding] = gCapture.pending;
  }
  changed[gCapture.binding] = true;

  // Mend: without a keyboard key for cross and start, a player with no gamepad could neither
  // confirm nor leave; the keyboard may not take the last key of either away.
  if (keyboard) {
    for (int guarded : {kCross, kStart}) {
      if (!changed[guarded]) continue;
      const std::string& v = values[guarded];
      const size_t comma = v.find(',');
      const std::string a = trimmed(v.substr(0, comma));
      const std::string b = comma == std::string::npos ? "none" : trimmed(v.substr(comma + 1));
      char had_a[96], had_b[96];
      keyboardSlots(guarded, had_a, had_b);
      const bool had_key = !isNone(had_a) || !isNone(had_b);
      if (had_key && isNone(a.c_str()) && isNone(b.c_str())) {
        endCapture();
        screenMessage("Cross and Start keep at least one key, so the keyboard can always confirm and leave.");
        screenSound(kCueRefuse);
        return;
      }
    }
  }

  QzCfgItem items[kSlots];
  int count = 0;
  for (int s = 0; s < kSlots; ++s) {
    if (!changed[s]) continue;
    keys[s] = settingKey(s < kQzButtonCount, s % kQzButtonCount);
    items[count++] = {keys[s].c_str(), values[s].c_str()};
  }
  if (writeBindings(items, count)) endCapture();
}

void captureBinding(const char* name) {
  cutCopy(gCapture.pending, sizeof gCapture.pending, name, 95);
  gCapture.conflict = -1;
  if (isNone(name)) {
    commitBinding();
    return;
  }
  const int first = keyboardBinding() ? 0 : kQzButtonCount;
  for (int s = first; s < first + kQzButtonCount && gCapture.conflict < 0; ++s) {
    if (s == gCapture.binding) continue;
    const std::string text = bindingText(s);
    size_t pos = 0;
    while (pos <= text.size()) {
      size_t comma = text.find(',', pos);
      if (comma == std::string::npos) comma = text.size();
      if (sameKey(trimmed(text.substr(pos, comma - pos)), gCapture.pending)) {
        gCapture.conflict = s;
        break;
      }
      pos = comma + 1;
    }
  }
  if (gCapture.conflict < 0) {
    commitBinding();
    return;
  }
  char text[160];
  snprintf(text, sizeof text, "Used by %s. Confirm replaces, Back cancels.",
           kQzButtonNames[gCapture.conflict % kQzButtonCount]);
  screenStatus(text, gCapture.row, kQuestionMs, true);
}

// Which pad buttons the pad emulation makes of one key.
uint16_t keyButtons(int scancode) {
  uint8_t keys[kQzScancodeCount] = {};
  keys[scancode] = 1;
  QzPadSnapshot snapshot = {};
  qz_settings_services().keys_to_snapshot(keys, kQzScancodeCount, &snapshot);
  return snapshot.buttons;
}

const char* shownPad(const char* name) {
  static const char* const kShort[][2] = {
      {"leftshoulder", "L1"}, {"rightshoulder", "R1"}, {"leftstick", "L3"}, {"rightstick", "R3"}};
  for (const auto& s : kShort)
    if (strcasecmp(name, s[0]) == 0) return s[1];
  return name;
}

}  // namespace

int bindingsRow(int row, CfgRowView* out) {
  if (row < 0 || row > kResetRow) return -1;
  if (row == kResetRow) {
    snprintf(out->label, sizeof out->label, "RESET ALL BINDINGS");
    out->kind = kCfgAction;
    return 0;
  }
  char label[64];
  const bool keyboard = row < 32;
  const int button = keyboard ? row / 2 : row - 32;
  if (keyboard) snprintf(label, sizeof label, "KEY %s (%d)", kQzButtonNames[button], row % 2 + 1);
  else snprintf(label, sizeof label, "PAD %s", kQzButtonNames[button]);
  upperCopy(out->label, sizeof out->label, label, 47);
  out->kind = kCfgValue;
  if (gCapture.binding >= 0 && gCapture.row == row) {
    const char* text = gCapture.conflict >= 0 ? "Replace?" : keyboard ? "Press key" : "Press button";
    snprintf(out->value, sizeof out->value, "%s", text);
  } else if (keyboard) {
    char a[96], b[96];
    keyboardSlots(button, a, b);
    cutCopy(out->value, sizeof out->value, row % 2 ? b : a, 39);
  } else {
    cutCopy(out->value, sizeof out->value, shownPad(bindingText(kQzButtonCount + button)), 39);
  }
  return 0;
}

void bindingsHelp(int row, char* out, size_t size) {
  if (row < 0 || row > kResetRow) return;
  snprintf(out, size, "%s",
           row == kResetRow ? "Reset every key and pad binding." : "Confirm: change it. Left: clear it. Back: cancel.");
}

int bindingsActivate(int row, int direction) {
  if (row < 0 || row > kResetRow) return 0;
  screenSetActionRow(row);
  if (row == kResetRow) {
    std::string keys[kSlots];
    QzCfgItem items[kSlots];
    for (int b = 0; b < kQzButtonCount; ++b) {
      keys[b] = settingKey(true, b);
      keys[kQzButtonCount + b] = settingKey(false, b);
      items[b] = {keys[b].c_str(), kDefaultKeys[b]};
      items[kQzButtonCount + b] = {keys[kQzButtonCount + b].c_str(), kDefaultPad[b]};
    }
    if (writeBindings(items, kSlots)) screenMessage("Default bindings restored.");
    return 1;
  }
  gCapture = Capture{};
  gCapture.binding = row < 32 ? row / 2 : row - 16;
  gCapture.slot = row < 32 ? row % 2 : 0;
  gCapture.row = row;
  if (direction == -1) {
    captureBinding("none");
    return 1;
  }
  screenMessage(row < 32 ? "Press a key. Back cancels." : "Press a button. Back cancels.");
  screenSound(kCueMove);
  return 1;
}

bool bindingsCapturing() { return gCapture.binding >= 0; }

void bindingsCancel(bool cue) {
  if (cue) cancelCapture();
  else endCapture();
}

void bindingsReset() { gCapture = Capture{}; }

int bindingsEvent(const QzSdlInput& input, int selected_pad) {
  const bool question = gCapture.conflict >= 0;
  switch (input.kind) {
    case QzSdlInputKind::kKeyDown: {
      const int sc = input.scancode;
      if (input.repeat || sc < 1 || sc >= kQzScancodeCount) return 1;
      if (sc == kQzScancodeEscape || sc == kQzScancodeF1) {
        cancelCapture();
      } else if (sc == kQzScancodeDelete) {
        captureBinding("none");
      } else if (!question) {
        // Mend: the key by its name in the settings file, which the bindings read back as this
        // key; by SDL's name, "," and "Keypad ," were split at their comma, and ";", "#" and
        // "Keypad #" after ", " read as a comment.
        const char* name = qzcfg_key_file_name(sc);
        if (keyboardBinding() && name && *name) captureBinding(name);
      } else {
        const uint16_t buttons = keyButtons(sc);
        if (sc == kQzScancodeReturn || (buttons & kQzPadCross)) {
          if (gCapture.pending[0]) commitBinding();
        } else if (buttons & kQzPadCircle) {
          cancelCapture();
        }
      }
      return 1;
    }
    case QzSdlInputKind::kPadButtonDown:
      if (!question) {
        if (!keyboardBinding()) {
          const char* name = qzcfg_pad_file_name(input.button);
          if (name) captureBinding(name);
        } else if (sameButton(input.button, kCircle)) {
          cancelCapture();
        }
      } else if (sameButton(input.button, kCross)) {
        if (gCapture.pending[0]) commitBinding();
      } else if (sameButton(input.button, kCircle)) {
        cancelCapture();
      }
      return 1;
    case QzSdlInputKind::kPadButtonUp:
      return 1;
    case QzSdlInputKind::kPadAxis:
      return input.pad == selected_pad ? 1 : 0;
    default:
      return 0;
  }
}
