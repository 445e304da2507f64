// The in-game settings screen's root list as the Config page meets it: the switches, the rows,
// their values and changes, the status line and sound cues, the frame-end queue, and the keys and
// gamepad buttons that ask for the screen.
#include <gmock/gmock.h>

#include "settings_fixture.h"

namespace settings_test {
namespace {

using testing::HasSubstr;

// Rows of the built-in list, in order.
constexpr int kFullscreen = 0, kResolution = 1, kShape = 2, kFit = 3, kVsync = 4, kMovie = 5, kVolume = 6,
              kFramerate = 7;

// Each case starts from a reset, sets the variables, then checks the switch, the row list and the
// F1 key together, so the three cannot disagree about whether the screen exists.
TEST_F(Screen, TheSwitchesDecideOnceWhetherThePlatformRowsExist) {
  struct Case {
    const char* retail;  // QZPC_SETTINGS_RETAIL_ONLY, null for unset
    bool test;           // QZPC_SETTINGS_TEST set
    bool player;         // a player run
    int enabled;
  };
  // QZPC_SETTINGS_RETAIL_ONLY wins over the other two: "1" and "yes" turn the rows off even with a
  // test or player run, while "0" and an empty value count as unset. Without it, either a test run
  // or a player run is enough, and with neither the rows stay off.
  const Case cases[] = {
      {"1", true, false, 0},    {"1", false, true, 0},  {"yes", true, true, 0}, {"0", true, false, 1},
      {"", true, false, 1},     {nullptr, true, false, 1}, {nullptr, false, true, 1},
      {nullptr, false, false, 0}, {"0", false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "retail=" << (c.retail ? c.retail : "(unset)") << " test=" << c.test
                                    << " player=" << c.player);
    // The decision is kept until a reset, so without this call every case after the first would
    // see the first case's answer.
    qz_settings_reset();
    if (c.retail) setenv("QZPC_SETTINGS_RETAIL_ONLY", c.retail, 1);
    else unsetenv("QZPC_SETTINGS_RETAIL_ONLY");
    if (c.test) setenv("QZPC_SETTINGS_TEST", "1", 1);
    else unsetenv("QZPC_SETTINGS_TEST");
    // QZPC_CONFIG alone makes a testing run; the switch is asked before any settings are read.
    unsetenv("QZPC_CONFIG");
    // SetUp cleared the other variables that make a testing run, so this one alone decides here
    // whether the run counts as a player's.
    if (c.player) unsetenv("QZPC_HIDDEN_WINDOW");
    else setenv("QZPC_HIDDEN_WINDOW", "1", 1);
    EXPECT_EQ(jqcfg_enabled(), c.enabled);
    CfgRowView v;
    EXPECT_EQ(jqcfg_count() > 0, c.enabled == 1);
    EXPECT_EQ(jqcfg_row(0, &v), c.enabled ? 0 : -1);
    SDL_Event f1 = key(SDL_SCANCODE_F1);
    // The result tells whether the event was consumed: when the screen is disabled, F1 returns 0
    // and is left to the game.
    EXPECT_EQ(send(f1), c.enabled);
    qz_settings_service();
    EXPECT_EQ(world.macros.size(), c.enabled ? 1u : 0u) << "F1 asks for the screen only when enabled";
    world.macros.clear();
    // Decided once: a later change of the switches changes nothing.
    setenv("QZPC_SETTINGS_RETAIL_ONLY", c.enabled ? "1" : "0", 1);
    // Together with the line above, this sets up the opposite answer: an enabled case gets the
    // retail switch, a disabled one gets "0" plus the test switch. A second reading of the
    // environment would therefore show up as a flipped result.
    setenv("QZPC_SETTINGS_TEST", "1", 1);
    EXPECT_EQ(jqcfg_enabled(), c.enabled);
  }
}

TEST_F(Screen, TheRootListHoldsTheBuiltInRowsRegisteredRowsAndTheLinks) {
  // The label is registered in mixed case and listed in capitals, "Import save" becoming "IMPORT
  // SAVE". With no key it takes no built-in slot and is added after the built-in rows.
  SettingsRow import = {"Import save", [](char* out, size_t n, void*) { snprintf(out, n, "File"); },
                        [](int, void*) {}, nullptr, 0, nullptr, kRowAction, "Confirm: import a save."};
  ASSERT_EQ(qz_settings_register(&import), 0);
  const char* const before[] = {"FULLSCREEN", "RESOLUTION", "PICTURE SHAPE",    "FIT TO WINDOW", "V-SYNC",
                                "MOVIE FIT",  "VOLUME",     "60 HZ FIELD MODE", "IMPORT SAVE",   "CONTROLS"};
  // Ten is eight built-in rows, the registered one and CONTROLS. SUPPORT joins as the eleventh
  // after qzsettings_init, so registered rows sit between the built-in rows and the links.
  ASSERT_EQ(jqcfg_count(), 10) << "SUPPORT waits for the support state";
  for (int i = 0; i < 10; ++i) EXPECT_STREQ(row(i).label, before[i]);
  qzsettings_init();
  ASSERT_EQ(jqcfg_count(), 11);
  EXPECT_STREQ(row(10).label, "SUPPORT");
  EXPECT_EQ(row(10).kind, kCfgLink);
  EXPECT_EQ(row(9).kind, kCfgLink);
  EXPECT_EQ(row(8).kind, kCfgAction);
  EXPECT_STREQ(row(8).value, "File");
  EXPECT_EQ(help(8), "Confirm: import a save.");
  EXPECT_EQ(help(9), "Keys and pad buttons.");
  EXPECT_EQ(help(10), "Crash report, update check.");
  CfgRowView v;
  // Valid rows are 0 to count - 1. With eleven rows, 11 is the first index past the end; reading
  // it gives -1 and activating it gives 0, the answer for nothing done.
  EXPECT_EQ(jqcfg_row(11, &v), -1);
  EXPECT_EQ(jqcfg_row(-1, &v), -1);
  EXPECT_EQ(jqcfg_activate(11, 0), 0);
}

TEST_F(Screen, ARowWithABuiltInKeyReplacesThatSlotAndTheExtraRowsAreCapped) {
  // Static because the row's callbacks are plain function pointers, which a lambda with captures
  // cannot become. It starts at -1, which is no slot's index, so a callback that never ran is told
  // apart from one that ran.
  static int seen = -1;
  SettingsRow fit = {"Fit (renderer)", [](char* out, size_t n, void* user) { snprintf(out, n, "#%d", *(int*)user); },
                     [](int, void* user) { seen = *static_cast<int*>(user); }, nullptr, 0, "video.fit", 0, nullptr};
  ASSERT_EQ(qz_settings_register(&fit), 0);
  EXPECT_EQ(jqcfg_count(), 9) << "replaced, not appended";
  EXPECT_STREQ(row(kFit).label, "FIT (RENDERER)");
  EXPECT_STREQ(row(kFit).value, "#3") << "the slot's own index is the user pointer";
  // A result of 1 means here that the change was accepted, not that it has run: the replacing row
  // keeps the slot's place in the frame-end queue, so the callback's effect is checked after the
  // next call.
  EXPECT_EQ(jqcfg_activate(kFit, 1), 1);
  qz_settings_native_frame_end();
  EXPECT_EQ(seen, 3) << "fit still runs at the frame's end";
  // Flags 0 keep the slot's flags: the fullscreen slot stays a toggle.
  SettingsRow full = {"Full", [](char* out, size_t n, void*) { snprintf(out, n, "ON"); }, [](int, void*) {}, nullptr,
                      0, "video.fullscreen", 0, nullptr};
  ASSERT_EQ(qz_settings_register(&full), 0);
  EXPECT_EQ(row(kFullscreen).kind, kCfgToggle);
  // The settings file still holds fullscreen = 0, so this state of 1 comes from the replacing
  // row's own value text, "ON".
  EXPECT_EQ(row(kFullscreen).state, 1);

  // Texts of these lengths are refused, not cut. Below, each broken field is put right before the
  // next one is broken, so every -1 has a single cause.
  const std::string long_label(192, 'a'), long_help(2048, 'h');
  SettingsRow bad = fit;
  // Without a key the row asks for an extra place; with "video.fit" it would again replace the
  // built-in slot.
  bad.key = nullptr;
  bad.label = long_label.c_str();
  EXPECT_EQ(qz_settings_register(&bad), -1);
  bad.label = "ok";
  bad.help = long_help.c_str();
  EXPECT_EQ(qz_settings_register(&bad), -1);
  bad.help = nullptr;
  bad.adjust = nullptr;
  EXPECT_EQ(qz_settings_register(&bad), -1);
  EXPECT_EQ(qz_settings_register(nullptr), -1);
  bad.adjust = fit.adjust;
  bad.flags = kRowHidden;  // hidden rows take a place but are not listed
  // All 256 extra places are still free at this point: neither the two replacements nor the
  // refused rows above used one up.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(qz_settings_register(&bad), 0) << i;
  EXPECT_EQ(qz_settings_register(&bad), -1) << "the 257th extra row";
  EXPECT_EQ(jqcfg_count(), 9);
}

TEST_F(Screen, BuiltInValuesFollowTheSettings) {
  struct Case {
    const char* line;  // replaces the template line of the key
    const char* from;
    int row;
    const char* value;
    int state;
  };
  // Toggles show no value text and report on or off in the state; the other rows show text and
  // keep state 0. The second resolution case leaves the key commented out, so the row shows the
  // default, scale:1, and not the native:3 of the comment.
  const Case cases[] = {
      {"fullscreen = 1", "fullscreen = 0", kFullscreen, "", 1},
      {"fullscreen = 0", "fullscreen = 0", kFullscreen, "", 0},
      {"resolution = native:2", "# resolution = native:3", kResolution, "native:2", 0},
      {"# resolution = native:3", "# resolution = native:3", kResolution, "scale:1", 0},
      {"aspect = 16:9", "aspect = 4:3", kShape, "16:9", 0},
      {"aspect = auto", "aspect = 4:3", kShape, "Auto", 0},
      {"fit = stretch", "fit = 4:3", kFit, "Stretch", 0},
      {"fit = integer", "fit = 4:3", kFit, "Multiples", 0},
      {"vsync = off", "vsync = auto", kVsync, "Off", 0},
      {"vsync = auto", "vsync = auto", kVsync, "Auto", 0},
      {"movie_fit = zoom", "movie_fit = bars", kMovie, "Zoom", 0},
      {"volume = 35", "volume = 100", kVolume, "35%", 0},
      {"framerate = 60", "# framerate = 30", kFramerate, "", 1},
      {"framerate = 30", "# framerate = 30", kFramerate, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Each case starts again from the whole template, so a value from the case before cannot carry
    // over.
    load(templateWith({{c.from, c.line}}));
    const CfgRowView v = row(c.row);
    EXPECT_STREQ(v.value, c.value);
    EXPECT_EQ(v.state, c.state);
  }
  // Rows with this flag get the restart note added to their help text, as the picture shape row
  // shows two lines below; the volume row has neither.
  EXPECT_EQ(row(kShape).flags & kCfgRestart, kCfgRestart);
  EXPECT_EQ(row(kVolume).flags & kCfgRestart, 0);
  EXPECT_EQ(help(kShape), "16:9 and Auto are experimental. (applies after a restart)");
  EXPECT_EQ(help(kVolume), "Master volume.");
}

TEST_F(Screen, ChangesRewriteOnlyTheirKeyWithTheirCues) {
  struct Case {
    const char* from;  // the template line before
    const char* start; // the line the test starts from
    int row;
    int direction;
    const char* after;  // the line written
  };
  // Direction 0 is a confirm and steps forward like 1. Choices wrap round: from 4:3 one step back
  // gives auto, and from auto one step forward gives 4:3. Volume moves by 5 and stops at its ends:
  // 50 becomes 55, 97 becomes 100 and 3 becomes 0.
  const Case cases[] = {
      {"aspect = 4:3", "aspect = 4:3", kShape, 1, "aspect = 16:9"},
      {"aspect = 4:3", "aspect = 4:3", kShape, 0, "aspect = 16:9"},
      {"aspect = 4:3", "aspect = 4:3", kShape, -1, "aspect = auto"},
      {"aspect = 4:3", "aspect = auto", kShape, 1, "aspect = 4:3"},
      {"volume = 100", "volume = 97", kVolume, 1, "volume = 100"},
      {"volume = 100", "volume = 3", kVolume, -1, "volume = 0"},
      {"volume = 100", "volume = 50", kVolume, 0, "volume = 55"},
      {"movie_fit = bars", "movie_fit = bars", kMovie, -1, "movie_fit = stretch"},
      {"# framerate = 30", "framerate = 60", kFramerate, 0, "framerate = 30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start + std::string(" dir ") + std::to_string(c.direction));
    load(templateWith({{c.from, c.start}}));
    world.volumes.clear();
    EXPECT_EQ(jqcfg_activate(c.row, c.direction), 1);
    // The expected file is built from a fresh template with one line replaced, so this compares
    // the whole text and would catch a lost comment or a moved line.
    EXPECT_EQ(file(), templateWith({{c.from, c.after}})) << "only the changed key, comments and order kept";
    EXPECT_EQ(jqcfg_take_sound(), kCueChanged);
    EXPECT_EQ(jqcfg_take_sound(), -1) << "taken once";
  }
  // The volume row also sets the sound engine's volume.
  load(qzcfg_template());
  // One step down from the template's 100 is 95 percent, and the sound engine takes it as a
  // fraction, 0.95.
  jqcfg_activate(kVolume, -1);
  ASSERT_EQ(world.volumes.size(), 1u);
  EXPECT_FLOAT_EQ(world.volumes[0], 0.95f);
  // An unlisted framerate line is added to its section.
  load("[video]\nfullscreen = 0\n[audio]\nvolume = 10\n");
  // With no framerate line the row counts as off, so a confirm writes 60. The new line goes at the
  // end of [video], before the [audio] heading, because after it the key would belong to the wrong
  // section.
  jqcfg_activate(kFramerate, 0);
  EXPECT_EQ(file(), "[video]\nfullscreen = 0\nframerate = 60\n[audio]\nvolume = 10\n");
}

TEST_F(Screen, AFailedWriteChangesNothingAndSaysSo) {
  load(templateWith({{"volume = 100", "volume = 40"}}));
  const std::string before = file();
  breakWrites();
  testing::internal::CaptureStderr();
  // The result is 1 even though the write fails, so a caller cannot learn of the failure from it;
  // the message and the refusal cue carry it.
  EXPECT_EQ(jqcfg_activate(kVolume, 1), 1);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("qzpc settings: Save failed. Nothing changed.\n"));
  EXPECT_EQ(file(), before);
  EXPECT_STREQ(row(kVolume).value, "40%");
  EXPECT_EQ(jqcfg_take_sound(), kCueRefuse);
  // The sound engine is not touched when the write fails, so the volume heard, the value shown and
  // the file stay in step.
  EXPECT_TRUE(world.volumes.empty());
  EXPECT_EQ(help(kVolume), "Save failed. Nothing changed.");
}

TEST_F(Screen, WindowRowsRunAtTheFrameEndInOrderAndMarkWhatNeedsARestart) {
  EXPECT_EQ(jqcfg_activate(kFullscreen, 0), 1);
  // The second press comes before the first has run. Each entry works out its new value when it
  // runs, so the first turns 0 into 1 and the second turns 1 back into 0; had both read the file
  // at the press, it would end at 1.
  EXPECT_EQ(jqcfg_activate(kFullscreen, 0), 1);
  EXPECT_EQ(file(), qzcfg_template()) << "nothing before the frame's end";
  EXPECT_EQ(world.applies, 0);
  world.apply_result = -1;
  testing::internal::CaptureStderr();
  qz_settings_native_frame_end();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(world.applies, 2) << "two entries, each applied";
  EXPECT_EQ(file(), qzcfg_template()) << "on, then off again";
  EXPECT_THAT(err, HasSubstr("qzpc settings: Saved. Applies after a restart.\n"));
  EXPECT_EQ(row(kFullscreen).flags & kCfgRestart, kCfgRestart);
  EXPECT_EQ(help(kFullscreen), "Saved. Applies after a restart.");
  qz_settings_native_frame_end();
  EXPECT_EQ(world.applies, 2) << "the queue was emptied";

  // Applied live: the mark goes.
  world.apply_result = 0;
  jqcfg_activate(kFullscreen, 0);
  qz_settings_native_frame_end();
  EXPECT_EQ(file(), templateWith({{"fullscreen = 0", "fullscreen = 1"}}));
  EXPECT_EQ(row(kFullscreen).flags & kCfgRestart, 0);
  EXPECT_EQ(jqcfg_take_sound(), kCueChanged);

  // A failed write keeps the mark as it was and says only that.
  world.apply_result = -1;
  jqcfg_activate(kVsync, 1);
  qz_settings_native_frame_end();
  EXPECT_EQ(row(kVsync).flags & kCfgRestart, kCfgRestart);
  // Writes are broken only after one change has set the mark, so the check below can tell a mark
  // that was kept from one that was never there.
  breakWrites();
  jqcfg_activate(kVsync, 1);
  qz_settings_native_frame_end();
  EXPECT_EQ(help(kVsync), "Save failed. Nothing changed.");
  EXPECT_EQ(row(kVsync).flags & kCfgRestart, kCfgRestart);
  // Two fullscreen toggles, one more applied live and the first V-sync change make four. The
  // failed write added none, because the renderer is asked only after a successful save.
  EXPECT_EQ(world.applies, 4);
}

TEST_F(Screen, TheResolutionRowWaitsForTheRenderer) {
  // The press is accepted and queued; the refusal comes at the frame's end, when the entry runs
  // and finds no renderer. The file is left as it was.
  EXPECT_EQ(jqcfg_activate(kResolution, 1), 1);
  qz_settings_native_frame_end();
  EXPECT_EQ(help(kResolution), "Resolution needs a running renderer.");
  EXPECT_EQ(jqcfg_take_sound(), kCueRefuse);
  EXPECT_EQ(file(), qzcfg_template());
}

TEST_F(Screen, AQueueOfMoreThan32WindowChangesStopsTheProgram) {
  // The statement runs in a child process, so neither its exit nor its full queue reaches this
  // test. No frame ends between the presses, so the 33rd finds all 32 places taken, and the
  // program exits with code 1 instead of dropping the change.
  EXPECT_EXIT(
      {
        for (int i = 0; i < 33; ++i) jqcfg_activate(kFit, 1);
      },
      testing::ExitedWithCode(1), "qzpc settings: video adjustment queue overflow");
}

TEST_F(Screen, ARowLockedByTheEnvironmentRefusesAndSaysWhy) {
  // The settings were loaded before this variable was set, so the lock is looked up when the row
  // is used and not remembered from the load.
  setenv("QZPC_VSYNC", "off", 1);
  const std::string message = "QZPC_VSYNC is set in the environment: this row cannot change it.";
  EXPECT_EQ(help(kVsync), message);
  testing::internal::CaptureStderr();
  // The lock is checked before queueing: the result is 0 at once, where an unlocked window row
  // returns 1 and waits for the frame's end.
  EXPECT_EQ(jqcfg_activate(kVsync, 1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "qzpc settings: " + message + "\n");
  EXPECT_EQ(jqcfg_take_sound(), kCueRefuse);
  qz_settings_native_frame_end();
  EXPECT_EQ(world.applies, 0) << "nothing was queued";
  EXPECT_EQ(file(), qzcfg_template());
  setenv("QZPC_VSYNC", "", 1);
  world.ms += 4000;  // past the refusal's status line
  EXPECT_EQ(help(kVsync), "Wait for the display.") << "an empty value locks nothing";
}

TEST_F(Screen, TheStatusLineBelongsToItsRowAndExpires) {
  jqcfg_activate(kResolution, 0);
  qz_settings_native_frame_end();
  EXPECT_EQ(help(kResolution), "Resolution needs a running renderer.");
  EXPECT_EQ(help(kVolume), "Master volume.") << "at the root only under its own row";
  // The message lasts 4000 ms: it still shows after 3999, and one more millisecond brings the
  // row's usual help back.
  world.ms += 3999;
  EXPECT_EQ(help(kResolution), "Resolution needs a running renderer.");
  world.ms += 1;
  EXPECT_EQ(help(kResolution), "How sharp the picture is drawn.");
  // Before any activation a message belongs to every row; it is cut to 159 characters.
  qz_settings_reset();
  const std::string long_text(300, 'm');
  testing::internal::CaptureStderr();
  qz_settings_message(long_text.c_str());
  // The line on stderr is cut like the help text, so the cut happens before the message is
  // printed. 159 characters and the terminator fill the fixture's buffer of 160.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "qzpc settings: " + long_text.substr(0, 159) + "\n");
  EXPECT_EQ(help(kVolume), long_text.substr(0, 159));
  EXPECT_EQ(help(kShape), long_text.substr(0, 159));
  char small[8];
  // A smaller buffer gets what fits: seven characters and the terminator out of eight bytes.
  jqcfg_help(kShape, small, sizeof small);
  EXPECT_STREQ(small, "mmmmmmm");
}

TEST_F(Screen, TheLinksEnterTheirPagesAndBackReturns) {
  // SUPPORT is listed only after this call, so the lookup below would give -1 without it.
  qzsettings_init();
  const int controls = rootRow("CONTROLS"), support = rootRow("SUPPORT");
  ASSERT_GE(controls, 0);
  ASSERT_GE(support, 0);
  jqcfg_begin();
  EXPECT_EQ(qz_settings_active(), 1);
  EXPECT_EQ(jqcfg_activate(controls, 1), 0) << "links act on confirm only";
  // A result of 2 tells the caller that another page was entered, so the list must be read anew; 1
  // stands for an accepted change and 0 for nothing done.
  EXPECT_EQ(jqcfg_activate(controls, 0), 2);
  EXPECT_EQ(jqcfg_view(), 1);
  EXPECT_EQ(jqcfg_count(), 49);
  EXPECT_EQ(jqcfg_take_sound(), kCueMove);
  EXPECT_EQ(jqcfg_back(), 1);
  EXPECT_EQ(jqcfg_view(), 0);
  EXPECT_EQ(jqcfg_take_sound(), kCueRefuse);
  // The count is taken just before entering, because earlier calls may already have asked for the
  // pending report.
  const int calls = world.pending_calls;
  EXPECT_EQ(jqcfg_activate(support, 0), 2);
  EXPECT_EQ(jqcfg_view(), 2);
  EXPECT_GT(world.pending_calls, calls) << "entering SUPPORT refreshes its state at once";
  EXPECT_EQ(jqcfg_count(), 7);
  // The screen is closed from inside the SUPPORT page and must fall back to the root, or the next
  // opening would begin on that page.
  jqcfg_end();
  EXPECT_EQ(jqcfg_view(), 0);
  EXPECT_EQ(qz_settings_active(), 0);
  EXPECT_EQ(jqcfg_back(), 0) << "at the root the Config page closes itself";
}

TEST_F(Screen, F1AndEscapeAskForTheScreenOrGoBack) {
  // Closed: F1 raises a request that the next service turns into the open macro.
  EXPECT_EQ(send(key(SDL_SCANCODE_F1)), 1);
  EXPECT_EQ(send(key(SDL_SCANCODE_F1, true)), 1) << "a repeat is consumed";
  EXPECT_TRUE(world.macros.empty()) << "the service starts it";
  qz_settings_service();
  ASSERT_EQ(world.macros.size(), 1u);
  EXPECT_EQ(world.macros[0], kOpenMacro);
  EXPECT_THAT(world.macros[0], testing::StartsWith("goto field if control\n"));
  EXPECT_THAT(world.macros[0], testing::EndsWith("press cross\nlabel end\n"));
  qz_settings_service();
  EXPECT_EQ(world.macros.size(), 1u) << "one request, one macro; the repeat raised none";
  // Other keys pass to the game.
  EXPECT_EQ(send(key(SDL_SCANCODE_A)), 0);
  // A running scripted input is cancelled instead.
  world.macro_running = 1;
  // Escape is consumed here but raises no request, so the service that follows starts no macro and
  // the count stays at one.
  EXPECT_EQ(send(key(SDL_SCANCODE_ESCAPE)), 1);
  EXPECT_EQ(world.macro_cancels, 1);
  qz_settings_service();
  EXPECT_EQ(world.macros.size(), 1u);
  world.macro_running = 0;
  // A refused macro is reported.
  world.macro_result = -1;
  send(key(SDL_SCANCODE_F1));
  testing::internal::CaptureStderr();
  qz_settings_service();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "qzpc settings: another scripted input is running; the Config request is dropped\n");
  // Open: Escape raises the back request the Config page takes.
  jqcfg_begin();
  EXPECT_EQ(send(key(SDL_SCANCODE_ESCAPE)), 1);
  // Taking the request also clears it, so one press of Escape goes back one step; the second call
  // finds nothing.
  EXPECT_EQ(jqcfg_take_back(), 1);
  EXPECT_EQ(jqcfg_take_back(), 0);
  qz_settings_open();
  qz_settings_service();
  EXPECT_EQ(world.macros.size(), 2u) << "an open screen starts no macro";
}

TEST_F(Screen, BackAndStartHeld600MsAskOncePerHold) {
  SDL_GameController* pad = scriptedPad();
  world.pad_back = world.pad_start = 1;
  // The first call with both buttons down starts the hold at the clock's 1000 ms. The calls at
  // 1500 and 1600 then see 500 and 600 ms, and only the second reaches the limit.
  qz_settings_pad(pad);
  world.ms += 500;
  qz_settings_pad(pad);
  qz_settings_service();
  EXPECT_TRUE(world.macros.empty()) << "500 ms do nothing";
  world.ms += 100;
  qz_settings_pad(pad);
  qz_settings_service();
  EXPECT_EQ(world.macros.size(), 1u) << "600 ms ask once";
  world.ms += 2000;
  qz_settings_pad(pad);
  qz_settings_service();
  EXPECT_EQ(world.macros.size(), 1u) << "holding on does not repeat";
  // Releasing one button resets the hold; with the screen open the hold goes back.
  world.pad_start = 0;
  // The release has to be sampled: without this call the hold would seem unbroken, and having
  // asked once already it would not ask again.
  qz_settings_pad(pad);
  world.pad_start = 1;
  jqcfg_begin();
  qz_settings_pad(pad);
  world.ms += 600;
  qz_settings_pad(pad);
  EXPECT_EQ(jqcfg_take_back(), 1);
  // Only Back held does nothing; a null gamepad resets the hold.
  world.pad_start = 0;
  qz_settings_pad(pad);
  world.ms += 1000;
  qz_settings_pad(pad);
  EXPECT_EQ(jqcfg_take_back(), 0);
  world.pad_start = 1;
  qz_settings_pad(pad);
  // Without this call the hold begun one line above would reach 600 ms at the last call and ask.
  // After it, that last call starts a new hold at 0 ms.
  qz_settings_pad(nullptr);
  world.ms += 600;
  qz_settings_pad(pad);
  EXPECT_EQ(jqcfg_take_back(), 0) << "the hold began again after the gamepad went away";
}

}  // namespace
}  // namespace settings_test

namespace settings_test {
namespace {

// The program's own gamepad reading, on SDL's virtual gamepad.
TEST_F(Screen, AVirtualGamepadsBackAndStartAskForTheScreen) {
  SDL_SetHint(SDL_HINT_JOYSTICK_THREAD, "0");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  // The virtual device has six axes, a button for each gamepad button SDL knows, and no hats.
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(index, 0) << SDL_GetError();
  SDL_GameController* pad = SDL_GameControllerOpen(index);
  ASSERT_NE(pad, nullptr) << SDL_GetError();
  SDL_Joystick* joystick = SDL_GameControllerGetJoystick(pad);

  qz_settings_set_services(nullptr);
  QzSettingsServices program = qz_settings_services();
  program.now_ms = services.now_ms;
  program.macro = services.macro;
  qz_settings_set_services(&program);

  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_BACK, 1);
  // SDL passes a virtual button's new state on at an update; without one, the reading below would
  // still find the button up.
  SDL_GameControllerUpdate();
  qz_settings_pad(pad);
  world.ms += 600;
  qz_settings_pad(pad);
  qz_settings_service();
  EXPECT_TRUE(world.macros.empty()) << "Back alone";
  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_START, 1);
  SDL_GameControllerUpdate();
  // The hold begins here, with Start down as well. The 600 ms that Back spent alone do not count,
  // so the clock has to advance once more.
  qz_settings_pad(pad);
  world.ms += 600;
  qz_settings_pad(pad);
  qz_settings_service();
  EXPECT_EQ(world.macros.size(), 1u);

  // The gamepad's id is the one its events carry: its sticks are consumed during a capture.
  jqcfg_begin();
  jqcfg_activate(rootRow("CONTROLS"), 0);
  // Confirming the first row of CONTROLS starts a key capture, the state in which stick movement
  // is kept from the game.
  jqcfg_activate(0, 0);
  SDL_Event axis;
  memset(&axis, 0, sizeof axis);
  axis.type = SDL_CONTROLLERAXISMOTION;
  // The scripted gamepad reports id 7 while its events carry 6. Here the id comes from the
  // program's own reading, so a consumed event shows that it fits the instance id SDL puts in
  // events.
  axis.caxis.which = SDL_JoystickInstanceID(joystick);
  EXPECT_EQ(send(axis), 1);

  // Taken down in reverse order: the open gamepad is closed before its device is detached, and the
  // subsystem stops last.
  SDL_GameControllerClose(pad);
  SDL_JoystickDetachVirtual(index);
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

}  // namespace
}  // namespace settings_test
