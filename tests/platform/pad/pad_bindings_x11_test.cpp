// The comma key bound to Cross, by the settings file and by the settings screen's capture, pressed
// for real: the key held on an X server of the case's own through its XTEST extension, as a
// player holds it, reaches the pad read through SDL's x11 driver (in the pad_keyboard_x11 entry).
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "own_x_server.h"
#include "pad_fixture.h"
#include "platform/pad/pad_hooks.h"
#include "platform/sdl/window.h"
#include "platform/settings/settings_screen.h"
#include "temp_dir.h"
#include "x11_screen.h"

using namespace pad_test;

namespace {

// Reads the pad for about `ms`, a read every few milliseconds; the buttons any read had pressed.
uint16_t read_for(int ms) {
  uint16_t seen = 0;
  const uint64_t end = qz_sdl_ticks_ms() + uint64_t(ms);
  while (qz_sdl_ticks_ms() < end) {
    CHILD_CHECK(read_pad() == 32);
    seen |= buttons();
  }
  return seen;
}

// The program's window with the keyboard focus, as a player's click gives it.
void focus_the_window() {
  SDL_Window* window = qzpc_pad_sdl_window();
  CHILD_CHECK(window != nullptr);
  SDL_SetWindowInputFocus(window);
  for (int i = 0; i < 2000 && SDL_GetKeyboardFocus() != window; ++i) CHILD_CHECK(read_pad() == 32);
  CHILD_CHECK(SDL_GetKeyboardFocus() == window);
}

// Holds the key of the keysym named `key` for `ms`, then lets it go; the buttons the pad reads
// had pressed while it was held and in the 100 ms after.
uint16_t hold(X11Screen& x, const char* key, int ms) {
  CHILD_CHECK(x.key(key, true));
  uint16_t seen = read_for(ms);
  CHILD_CHECK(x.key(key, false));
  return seen | read_for(100);
}

int settings_event(const void* event) { return qz_settings_event(static_cast<const SDL_Event*>(event)); }

// Runs `body` in a child on the case's own X server with SDL's x11 driver and the settings file
// `config`; the case passes when the child ends with 0.
void on_own_server(const std::string& config, void (*body)(const std::string& config)) {
  OwnXServer server("1280x720x24");
  ASSERT_TRUE(server.ok()) << server.why();
  const ChildRun r = child_with_stderr([&] {
    child_start();
    setenv("DISPLAY", server.display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("QZPC_CONFIG", config.c_str(), 1);
    QzpcEeFloatModeScope console;
    body(config);
  });
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(PadKeyboardX11, TheCommaKeyBoundByTheFilePressesCross) {
  TempDir dir;
  on_own_server(dir.write("vantrel.ini", "[input]\nkb.cross = Comma\n"), [](const std::string&) {
    open_port0();
    set_frame(9);
    focus_the_window();
    X11Screen x;
    CHILD_CHECK(hold(x, "comma", 150) == kQzPadCross);
    CHILD_CHECK(hold(x, "z", 150) == 0);  // Cross's default key is the comma now
  });
}

TEST(PadKeyboardX11, TheCommaKeyCapturedByTheSettingsScreenPressesCross) {
  TempDir dir;
  on_own_server(dir.write("vantrel.ini", qzcfg_template()), [](const std::string& config) {
    setenv("QZPC_SETTINGS_TEST", "1", 1);
    qzpc_pad_set_settings_hooks(settings_event, qz_settings_model_capturing, qz_settings_active, qz_settings_pad);
    open_port0();
    set_frame(9);
    focus_the_window();
    X11Screen x;
    CHILD_CHECK(hold(x, "comma", 150) == 0);  // unbound
    // The CONTROLS page, KEY CROSS (1): the next key pressed is Cross's first key.
    jqcfg_begin();
    int controls = -1;
    for (int i = 0; i < jqcfg_count() && controls < 0; ++i) {
      CfgRowView v;
      if (jqcfg_row(i, &v) == 0 && strcmp(v.label, "CONTROLS") == 0) controls = i;
    }
    CHILD_CHECK(controls >= 0 && jqcfg_activate(controls, 0) == 2);
    CHILD_CHECK(jqcfg_activate(8, 0) == 1 && jqcfg_capturing() == 1);
    CHILD_CHECK(hold(x, "comma", 150) == 0);  // the screen takes it
    CHILD_CHECK(jqcfg_capturing() == 0);
    CfgRowView cross;
    CHILD_CHECK(jqcfg_row(8, &cross) == 0 && strcmp(cross.value, "Comma") == 0);
    CHILD_CHECK(read_file(config).find("\nkb.cross = Comma, none\n") != std::string::npos);
    jqcfg_end();
    CHILD_CHECK(hold(x, "comma", 150) == kQzPadCross);
    CHILD_CHECK(hold(x, "z", 150) == 0);
    // And a run that starts from that file binds it too.
    qzcfg_clear();
    qzpc_pad_bindings_reset();
    qzpc_pad_reload_bindings();
    CHILD_CHECK(qzpc_pad_key_buttons(SDL_SCANCODE_COMMA) == kQzPadCross);
  });
}

}  // namespace
