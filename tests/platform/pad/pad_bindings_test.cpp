// The [input] bindings read from a settings file, and the keyboard mapping through them.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/os/terminal.h"
#include "platform/pad/pad_bindings.h"
#include "platform/pad/pad_window.h"
#include "platform/settings/settings.h"
#include "temp_dir.h"

namespace {

// Reads the bindings from a settings file holding `text`: over the defaults (`first`, as a start
// does) or over what the last read left (as the settings screen's reload does); what they wrote to
// standard error (the log, on a player run). Every line they say reaches the terminal the player
// started the run from as well: a file kept as that terminal shows the same lines.
std::string read_bindings(const std::string& text, bool first) {
  TempDir dir;
  const std::string path = dir / "vantrel.ini";
  FILE* f = fopen(path.c_str(), "w");
  fputs(text.c_str(), f);
  fclose(f);
  setenv("QZPC_CONFIG", path.c_str(), 1);
  qzcfg_clear();
  if (first) qzpc_pad_bindings_reset();
  const std::string terminal = dir / "terminal.txt";
  qz_os_terminal_keep(open(terminal.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  testing::internal::CaptureStderr();
  loadBindings();
  std::string err = testing::internal::GetCapturedStderr();
  qz_os_terminal_keep(-1);
  unsetenv("QZPC_CONFIG");
  EXPECT_EQ(read_file(terminal), err) << "the terminal did not show what the log did, for:\n" << text;
  return err;
}
std::string load(const std::string& text) { return read_bindings(text, true); }
std::string reload(const std::string& text) { return read_bindings(text, false); }

const QzpcKeyBinding& key_row(uint16_t bit) {
  for (int i = 0; i < kQzpcBindingRows; ++i)
    if (qzpc_pad_key_bindings()[i].button == bit) return qzpc_pad_key_bindings()[i];
  ADD_FAILURE() << "no row";
  return qzpc_pad_key_bindings()[0];
}
int pad_row(uint16_t bit) {
  for (int i = 0; i < kQzpcBindingRows; ++i)
    if (qzpc_pad_pad_bindings()[i].button == bit) return qzpc_pad_pad_bindings()[i].pad_button;
  ADD_FAILURE() << "no row";
  return -2;
}

constexpr int kUp = 82, kW = 26, kZ = 29, kX = 27, kSpace = 44, kC = 6, kG = 10, kF11 = 68, kLeftShift = 225;
constexpr int kH = 11, kY = 28, kReturn = 40;
constexpr int kDown = 81, kS = 22, kV = 25, kComma = 54, kKeypadComma = 133, kSemicolon = 51, kKeypadHash = 204;

// The line of a binding to the window's key alone, which leaves the button its defaults.
std::string only_f11(const std::string& key, const std::string& button, const std::string& defaults) {
  return "qzpc pad: input.kb." + key + ": F11 switches full screen; it presses nothing in the game, and " + button +
         " keeps its default " + defaults + "\n";
}

// The line of a name a binding cannot take, and what the button keeps when its value named no
// key it could take.
std::string unknown(const std::string& key, const std::string& name, const std::string& keeps = "") {
  return "qzpc pad: input.kb." + key + ": unknown key '" + name + "'" + keeps + "\n";
}
std::string empty_name(const std::string& key, const std::string& keeps = "") {
  return "qzpc pad: input.kb." + key + ": empty key name ''" + keeps + "\n";
}
std::string keeps(const std::string& button, const std::string& defaults) {
  return ", and " + button + " keeps its default " + defaults;
}
// The line of names past a binding's two keys.
std::string left_out(const std::string& key, const std::string& names) {
  return "qzpc pad: input.kb." + key + ": a button takes two keys at most; " + names + " left out\n";
}
// The line of a value that would leave Cross or Start without a key.
std::string keeps_a_key(const std::string& key, const std::string& button, const std::string& defaults) {
  return "qzpc pad: input.kb." + key +
         ": Cross and Start keep at least one key, so that the keyboard can always confirm and leave: " + button +
         " keeps its default " + defaults + "\n";
}

// The line of a key given to two buttons or more.
std::string together(const std::string& keys, const std::string& key, const std::string& buttons) {
  return "qzpc pad: input.kb." + keys + ": the key " + key + " presses " + buttons + " together\n";
}

TEST(PadBindings, KeyboardValuesReplaceClearOrKeepTheRow) {
  struct {
    const char* line;
    uint16_t bit;
    int first, second;
    std::string err;
  } cases[] = {
      {"kb.up = Up, W", 0x0010, kUp, kW, ""},
      {"kb.up = W", 0x0010, kW, 0, ""},
      {"kb.up = none", 0x0010, 0, 0, ""},
      {"kb.up = NONE", 0x0010, 0, 0, ""},
      {"kb.up =", 0x0010, kUp, kW, ""},
      {"kb.cross = Foo, Z", 0x4000, kZ, 0, unknown("cross", "Foo")},
      {"kb.cross = Foo", 0x4000, kZ, 0, unknown("cross", "Foo", keeps("Cross", "key Z"))},
      // Names past the two keys are left out, and said.
      {"kb.cross = Z, X, V", 0x4000, kZ, kX,
       left_out("cross", "V is") + together("cross and input.kb.circle", "X", "Cross and Circle")},
      {"kb.cross = Z, X, Foo", 0x4000, kZ, kX,
       left_out("cross", "Foo is") + together("cross and input.kb.circle", "X", "Cross and Circle")},
      {"kb.l1 = G, H, J, none, K,\x1b[2J", 0x0400, kG, kH, left_out("l1", "J, K and \\x1B[2J are")},
      {"kb.l1 = G, H, none, ", 0x0400, kG, kH, ""},
      {"kb.cross = \"  Space  ,none\"", 0x4000, kSpace, 0, ""},
      {"kb.circle = z", 0x2000, kZ, 0, together("cross and input.kb.circle", "Z", "Cross and Circle")},
      // The window's key (full screen) presses nothing: alone, it leaves the button its defaults;
      // beside another key, that key is the button's.
      {"kb.triangle = F11", 0x1000, kC, 0, only_f11("triangle", "Triangle", "key C")},
      {"kb.up = f11, F11", 0x0010, kUp, kW, only_f11("up", "Up", "keys Up and W")},
      {"kb.l3 = Foo, F11", 0x0002, kLeftShift, 0, unknown("l3", "Foo") + only_f11("l3", "L3", "key Left Shift")},
      {"kb.cross = F11", 0x4000, kZ, 0, only_f11("cross", "Cross", "key Z")},
      {"kb.triangle = F11, G", 0x1000, kF11, kG,
       "qzpc pad: input.kb.triangle: F11 switches full screen; it presses nothing in the game\n"},
      {"kb.triangle = G, F11", 0x1000, kG, kF11,
       "qzpc pad: input.kb.triangle: F11 switches full screen; it presses nothing in the game\n"},
      // The keys SDL names by a comma, or by what the file reads as a comment after a space, by
      // their names in the file; SDL's names still read where the file can carry them.
      {"kb.cross = Comma, none", 0x4000, kComma, 0, ""},
      {"kb.cross = comma, keypad comma", 0x4000, kComma, kKeypadComma, ""},
      {"kb.cross = Z, Semicolon", 0x4000, kZ, kSemicolon, ""},
      {"kb.cross = Z, Keypad Hash", 0x4000, kZ, kKeypadHash, ""},
      {"kb.cross = ;, Z", 0x4000, kSemicolon, kZ, ""},
      // Values that name no key give the defaults, and say why; a value of nothing but "none"
      // clears the row, but for Cross and Start, which keep their default keys.
      {"kb.cross = ,, none", 0x4000, kZ, 0, empty_name("cross", keeps("Cross", "key Z"))},
      {"kb.cross = ,", 0x4000, kZ, 0, empty_name("cross", keeps("Cross", "key Z"))},
      {"kb.cross = , G", 0x4000, kG, 0, empty_name("cross")},
      {"kb.cross = @", 0x4000, kZ, 0, unknown("cross", "@", keeps("Cross", "key Z"))},
      {"kb.cross = \x7f", 0x4000, kZ, 0, unknown("cross", "\\x7F", keeps("Cross", "key Z"))},
      {"kb.up = none, none", 0x0010, 0, 0, ""},
      {"kb.up = none, Foo", 0x0010, kUp, kW, unknown("up", "Foo", keeps("Up", "keys Up and W"))},
      {"kb.down = Foo, ,", 0x0040, kDown, kS,
       unknown("down", "Foo") + empty_name("down", keeps("Down", "keys Down and S"))},
      {"kb.cross = none, none", 0x4000, kZ, 0, keeps_a_key("cross", "Cross", "key Z")},
      {"kb.cross = None", 0x4000, kZ, 0, keeps_a_key("cross", "Cross", "key Z")},
      {"kb.start = none, NONE", 0x0008, kReturn, 0, keeps_a_key("start", "Start", "key Return")},
      {"kb.start =", 0x0008, kReturn, 0, ""},
  };
  for (const auto& c : cases) {
    const std::string err = load(std::string("[input]\n") + c.line + "\n");
    EXPECT_EQ(err, c.err) << c.line;
    EXPECT_EQ(key_row(c.bit).first, c.first) << c.line;
    EXPECT_EQ(key_row(c.bit).second, c.second) << c.line;
  }
}

// A reload over a value that names no key gives the button its defaults, as a first load of the
// same file does; "none" alone, or in each item, clears it, but for Cross and Start. The same for
// a gamepad value that names no button.
TEST(PadBindings, AReloadOverAValueThatNamesNoKeyGivesTheDefaults) {
  struct {
    const char* button;
    uint16_t bit;
    const char* before;
    const char* after;
    int first, second;
  } cases[] = {
      {"down", 0x0040, "none", "@", kDown, kS},       {"down", 0x0040, "none", "Foo, Bar", kDown, kS},
      {"down", 0x0040, "none", ",", kDown, kS},       {"down", 0x0040, "none", ",, none", kDown, kS},
      {"down", 0x0040, "W", "@", kDown, kS},          {"down", 0x0040, "Up", "none, none", 0, 0},
      {"down", 0x0040, "Up", "NONE", 0, 0},           {"down", 0x0040, "none", "Comma", kComma, 0},
      {"down", 0x0040, "none", "", kDown, kS},        {"down", 0x0040, "W", "", kDown, kS},
      {"cross", 0x4000, "X", "none, none", kZ, 0},    {"cross", 0x4000, "X", "none", kZ, 0},
      {"start", 0x0008, "G, H", "none", kReturn, 0},  {"cross", 0x4000, "X", "", kZ, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.button) + ": " + c.before + " then " + c.after);
    const std::string line = std::string("[input]\nkb.") + c.button + " = ";
    load(line + c.before + "\n");
    reload(line + c.after + "\n");
    EXPECT_EQ(key_row(c.bit).first, c.first);
    EXPECT_EQ(key_row(c.bit).second, c.second);
    // The same file loaded first gives the same row.
    load(line + c.after + "\n");
    EXPECT_EQ(key_row(c.bit).first, c.first);
    EXPECT_EQ(key_row(c.bit).second, c.second);
  }
  struct {
    const char* before;
    const char* after;
    int button;
  } pads[] = {{"none", "", 12}, {"none", "jump", 12}, {"north", " dpdown", 12}, {"north", "none", -1}, {"none", "east", 1}};
  for (const auto& c : pads) {
    SCOPED_TRACE(std::string("pad.down: ") + c.before + " then " + c.after);
    load(std::string("[input]\npad.down = ") + c.before + "\n");
    reload(std::string("[input]\npad.down = \"") + c.after + "\"\n");
    EXPECT_EQ(pad_row(0x0040), c.button);
    load(std::string("[input]\npad.down = \"") + c.after + "\"\n");
    EXPECT_EQ(pad_row(0x0040), c.button);
  }
}

// A binding's lines are said once a load: a reload that leaves a value so says nothing of it
// again, one that changes it says its new lines, and a line that went away is said again when its
// value comes back.
TEST(PadBindings, ABindingsLinesAreSaidOnceAndAgainOnlyWhenTheyChange) {
  const std::string file = "[input]\nkb.cross = none, none\nkb.start = @\nkb.l1 = G, H, J\npad.start = jump\n";
  const std::string cross = keeps_a_key("cross", "Cross", "key Z");
  const std::string start = unknown("start", "@", keeps("Start", "key Return"));
  const std::string pad = "qzpc pad: input.pad.start: unknown gamepad button 'jump', and Start keeps its default button start\n";
  EXPECT_EQ(load(file), cross + start + pad + left_out("l1", "J is"));
  EXPECT_EQ(reload(file), "");
  EXPECT_EQ(reload(file + "kb.start = @@\n"), unknown("start", "@@", keeps("Start", "key Return")));
  EXPECT_EQ(reload(file + "kb.cross = Y\nkb.start = @@\npad.start = start\n"), "");
  EXPECT_EQ(key_row(0x4000).first, kY);
  EXPECT_EQ(reload(file + "kb.start = @@\n"), cross + pad);
  // A first load says them all again.
  EXPECT_EQ(load(file), cross + start + pad + left_out("l1", "J is"));
}

// Every key a player can press has a name the settings file holds and the bindings read back as
// that key, in either place of a binding's two (the settings screen writes "<key 1>, <key 2>").
TEST(PadBindings, EveryKeyHasANameTheFileHoldsAndTheBindingsReadBack) {
  const auto reserved = [](int code) {  // codes no keyboard sends (the USB usage table's reserved)
    return (code >= 165 && code <= 175) || code == 222 || code == 223 || (code >= 232 && code <= 256);
  };
  int named = 0;
  for (int code = 1; code < 512; ++code) {
    const std::string name = qzcfg_key_file_name(code);
    if (code >= 4 && code <= 290 && !reserved(code)) {
      EXPECT_FALSE(name.empty()) << "scancode " << code;
    }
    if (name.empty() || code == kF11) continue;
    ++named;
    SCOPED_TRACE(name);
    EXPECT_EQ(qzcfg_key_scancode(name.c_str()), code);
    load("[input]\nkb.l1 = " + name + ", none\nkb.r1 = G, " + name + "\n");
    EXPECT_EQ(key_row(0x0400).first, code);
    EXPECT_EQ(key_row(0x0800).second, code);
  }
  EXPECT_GE(named, 230);
}

// A key bound to two buttons presses both together; one line names it and the buttons, once.
TEST(PadBindings, AKeyGivenToTwoButtonsIsSaidOnce) {
  const std::string v_twice = together("triangle and input.kb.square", "V", "Triangle and Square");
  const std::string f11 = "qzpc pad: input.kb.triangle: F11 switches full screen; it presses nothing in the game\n";
  EXPECT_EQ(load("[input]\nkb.triangle = F11, V\n"), f11 + v_twice);
  EXPECT_EQ(qzpc_pad_key_buttons(kV), 0x9000);
  // A reload that leaves it so does not say it again (nor F11's line); a third button, or the key
  // given back and then taken again, does.
  EXPECT_EQ(reload("[input]\nkb.triangle = F11, V\n"), "");
  EXPECT_EQ(reload("[input]\nkb.triangle = F11, V\nkb.cross = v\n"),
            together("cross, input.kb.triangle and input.kb.square", "V", "Cross, Triangle and Square"));
  EXPECT_EQ(reload("[input]\nkb.triangle = C\nkb.cross = Z\n"), "");
  EXPECT_EQ(reload("[input]\nkb.triangle = C, V\nkb.cross = Z\n"), v_twice);
  // A key twice in one binding is one button; F11 twice presses nothing.
  EXPECT_EQ(load("[input]\nkb.square = V, V\nkb.up = F11, Up\nkb.down = F11, Down\n"),
            "qzpc pad: input.kb.up: F11 switches full screen; it presses nothing in the game\n"
            "qzpc pad: input.kb.down: F11 switches full screen; it presses nothing in the game\n");
  // The defaults give no key to two buttons.
  EXPECT_EQ(load(""), "");
}

TEST(PadBindings, GamepadValuesAreCaseInsensitiveAndNotTrimmed) {
  struct {
    const char* line;
    uint16_t bit;
    int button;
    const char* err;
  } cases[] = {
      {"pad.cross = South", 0x4000, 0, ""},
      {"pad.cross = \" South\"", 0x4000, 0,
       "qzpc pad: input.pad.cross: unknown gamepad button ' South', and Cross keeps its default button south\n"},
      {"pad.cross = north", 0x4000, 3, ""},
      // Cross and Start may leave the gamepad, as the binding page lets them: the keyboard keeps
      // their keys.
      {"pad.cross = none", 0x4000, -1, ""},
      {"pad.start = NONE", 0x0008, -1, ""},
      {"pad.l2 = leftshoulder", 0x0100, 9, ""},
      {"pad.r2 = touchpad", 0x0200, 20, ""},
      {"pad.start = misc1", 0x0008, 15, ""},
      {"pad.start = jump", 0x0008, 6,
       "qzpc pad: input.pad.start: unknown gamepad button 'jump', and Start keeps its default button start\n"},
      {"pad.l2 = a\x1b", 0x0100, -1,
       "qzpc pad: input.pad.l2: unknown gamepad button 'a\\x1B', and L2 keeps its default, its trigger alone\n"},
      {"pad.circle =", 0x2000, 1, ""},
  };
  for (const auto& c : cases) {
    const std::string err = load(std::string("[input]\n") + c.line + "\n");
    EXPECT_EQ(err, c.err) << c.line;
    EXPECT_EQ(pad_row(c.bit), c.button) << c.line;
  }
}

TEST(PadBindings, DeadZonePercentBecomesStickUnits) {
  struct {
    const char* value;
    int dead;
  } cases[] = {{"-5", 0}, {"0", 0}, {"1", 327}, {"10", 3276}, {"50", 16383}, {"75", 16383}, {"x", 0}};
  for (const auto& c : cases) {
    load(std::string("[input]\ndeadzone = ") + c.value + "\n");
    EXPECT_EQ(qzpc_pad_stick_dead(), c.dead) << c.value;
  }
}

TEST(PadBindings, DefaultsHoldWithoutASettingsFileAndAReloadKeepsRemovedKeys) {
  load("");
  EXPECT_EQ(key_row(0x0010).first, kUp);
  EXPECT_EQ(pad_row(0x4000), 0);
  EXPECT_EQ(pad_row(0x0100), -1);
  // A binding later removed from the file keeps its value until the program starts again.
  load("[input]\nkb.cross = X\n");
  setenv("QZPC_CONFIG", "none", 1);
  qzcfg_clear();
  qzpc_pad_reload_bindings();
  unsetenv("QZPC_CONFIG");
  EXPECT_EQ(key_row(0x4000).first, kX);
}

// Every gamepad row's default, in the table's row order (the virtual test pad sets its buttons
// in that order too).
TEST(PadBindings, EveryGamepadRowHoldsItsDefaultInRowOrder) {
  load("");
  const struct {
    uint16_t bit;
    int button;
  } rows[kQzpcBindingRows] = {
      {0x4000, 0},  {0x2000, 1},  {0x8000, 2},  {0x1000, 3},  {0x0008, 6},  {0x0001, 4},
      {0x0400, 9},  {0x0800, 10}, {0x0002, 7},  {0x0004, 8},  {0x0010, 11}, {0x0040, 12},
      {0x0080, 13}, {0x0020, 14}, {0x0100, -1}, {0x0200, -1},
  };
  for (int i = 0; i < kQzpcBindingRows; ++i) {
    EXPECT_EQ(qzpc_pad_pad_bindings()[i].button, rows[i].bit) << "row " << i;
    EXPECT_EQ(qzpc_pad_pad_bindings()[i].pad_button, rows[i].button) << "row " << i;
  }
}

TEST(PadBindings, KeysToSnapshotPressesEveryRowWithAHeldKey) {
  load("[input]\nkb.cross = Z, Space\nkb.l3 = none\n");
  uint8_t keys[512] = {};
  QzPadSnapshot s = {};
  keys[kSpace] = 1;
  keys[225] = 1;  // Left Shift, unbound
  qzpc_pad_keys_to_snapshot(keys, 512, &s);
  EXPECT_EQ(s.buttons, 0x4000);
  EXPECT_EQ(s.pressure[6], 255);
  // A key past the array's length is not looked at.
  QzPadSnapshot t = {};
  keys[kW] = 1;
  qzpc_pad_keys_to_snapshot(keys, kW, &t);
  EXPECT_EQ(t.buttons, 0);
  qzpc_pad_keys_to_snapshot(keys, kW + 1, &t);
  EXPECT_EQ(t.buttons, 0x0010);
}

}  // namespace
