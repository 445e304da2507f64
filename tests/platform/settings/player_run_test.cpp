/*
 * Checks when qzcfg_player_run() answers 1 and when 0, driving it purely through environment
 * variables. The fixture clears the listed variables around each test, so a test sets one, queries
 * and unsets it. QZPC_ variables count by mere presence, the two SDL ones by their value.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/settings/settings.h"

namespace {

// The two SDL names must stay first: the presence test starts at index 2 to skip them.
const char* const kAllVariables[] = {
    "SDL_AUDIODRIVER",    "SDL_VIDEODRIVER",     "QZPC_TURBO",         "QZPC_VIRTUAL_CLOCK",
    "QZPC_HIDDEN_WINDOW", "QZPC_AUTOPRESS",      "QZPC_AUTOPRESS_NEWGAME", "QZPC_AUTOPRESS_LOAD",
    "QZPC_CAPTURE_FRAMES", "QZPC_CAPTURE_STATE", "QZPC_START_BATTLE",  "QZPC_START_MENU",
    "QZPC_CONFIG",        "QZPC_WALK_SCRIPT",    "QZPC_BATTLE_DRIVER", "QZPC_TITLE_FRAME",
};

class PlayerRun : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : kAllVariables) unsetenv(v);
  }
  // Clears again so that a variable left set cannot leak into later tests in this process.
  void TearDown() override { SetUp(); }
};

TEST_F(PlayerRun, IsTheDefault) { EXPECT_EQ(qzcfg_player_run(), 1); }

TEST_F(PlayerRun, AnyTestingVariableEvenEmptyEndsIt) {
  for (size_t i = 2; i < std::size(kAllVariables); ++i) {
    SCOPED_TRACE(kAllVariables[i]);
    setenv(kAllVariables[i], "", 1);
    EXPECT_EQ(qzcfg_player_run(), 0);
    unsetenv(kAllVariables[i]);
    EXPECT_EQ(qzcfg_player_run(), 1) << "read anew on every query";
  }
}

TEST_F(PlayerRun, SdlDriversDecideByValue) {
  struct Case {
    const char* name;
    const char* value;
    int player;
  };
  // Matching is exact and case-sensitive: "dummy" gives 0 but "Dummy" gives 1, and an empty value
  // counts as unset.
  const Case cases[] = {
      {"SDL_AUDIODRIVER", "", 1},         {"SDL_AUDIODRIVER", "dummy", 0},
      {"SDL_AUDIODRIVER", "disk", 0},     {"SDL_AUDIODRIVER", "alsa", 1},
      {"SDL_AUDIODRIVER", "pulseaudio", 1}, {"SDL_AUDIODRIVER", "Dummy", 1},
      {"SDL_VIDEODRIVER", "offscreen", 0}, {"SDL_VIDEODRIVER", "dummy", 0},
      {"SDL_VIDEODRIVER", "x11", 1},       {"SDL_VIDEODRIVER", "Offscreen", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    setenv(c.name, c.value, 1);
    EXPECT_EQ(qzcfg_player_run(), c.player);
    unsetenv(c.name);
  }
}

}  // namespace
