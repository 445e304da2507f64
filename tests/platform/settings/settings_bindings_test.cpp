// The CONTROLS page: binding every pad button to keys and gamepad buttons, conflicts, the reset
// to defaults and the refusal to leave cross or start without a key.
#include <gmock/gmock.h>

#include "platform/pad/pad_bindings.h"
#include "platform/pad/pad_window.h"
#include "settings_fixture.h"

namespace settings_test {
namespace {

using testing::HasSubstr;

class Bindings : public Screen {
 protected:
  void SetUp() override {
    Screen::SetUp();
    jqcfg_begin();
    const int controls = rootRow("CONTROLS");
    ASSERT_GE(controls, 0);
    ASSERT_EQ(jqcfg_activate(controls, 0), 2);
    jqcfg_take_sound();
  }
  // Keyboard row of button b's key k (1 or 2), gamepad row of button b.
  static int keyRow(int b, int k) { return 2 * b + (k - 1); }
  static int padRow(int b) { return 32 + b; }
};

constexpr int kUp = 0, kLeft = 2, kCross = 4, kCircle = 5, kTriangle = 6, kSquare = 7, kStart = 8, kL1 = 10;

TEST_F(Bindings, ThePageListsEveryKeyAndPadButton) {
  ASSERT_EQ(jqcfg_count(), 49);
  struct Case {
    int row;
    const char* label;
    const char* value;
  };
  const Case cases[] = {
      {0, "KEY UP (1)", "Up"},        {1, "KEY UP (2)", "W"},           {8, "KEY CROSS (1)", "Z"},
      {9, "KEY CROSS (2)", "none"},   {28, "KEY L3 (1)", "Left Shift"}, {32, "PAD UP", "dpup"},
      {36, "PAD CROSS", "south"},     {42, "PAD L1", "L1"},             {43, "PAD R1", "R1"},
      {44, "PAD L2", "none"},         {46, "PAD L3", "L3"},             {47, "PAD R3", "R3"},
      {48, "RESET ALL BINDINGS", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const CfgRowView v = row(c.row);
    EXPECT_STREQ(v.label, c.label);
    EXPECT_STREQ(v.value, c.value);
    EXPECT_EQ(v.kind, c.row == 48 ? kCfgAction : kCfgValue);
  }
  CfgRowView v;
  EXPECT_EQ(jqcfg_row(49, &v), -1);
  EXPECT_EQ(jqcfg_activate(49, 0), 0);
  EXPECT_EQ(help(48), "Reset every key and pad binding.");
  EXPECT_EQ(help(3), "Confirm: change it. Left: clear it. Back: cancel.");
  // A file's keys show as written, the second key after leading spaces.
  load(templateWith({{"kb.up = Up, W", "kb.up = I,   K"}, {"pad.l1 = leftshoulder", "pad.l1 = North"}}));
  EXPECT_STREQ(row(keyRow(kUp, 1)).value, "I");
  EXPECT_STREQ(row(keyRow(kUp, 2)).value, "K");
  EXPECT_STREQ(row(padRow(kL1)).value, "North");
}

TEST_F(Bindings, AKeyWithNoOtherUseIsWrittenAtOnce) {
  EXPECT_EQ(jqcfg_activate(keyRow(kSquare, 2), 0), 1);
  EXPECT_EQ(jqcfg_capturing(), 1);
  EXPECT_EQ(qz_settings_model_capturing(), 1);
  EXPECT_STREQ(row(keyRow(kSquare, 2)).value, "Press key");
  EXPECT_EQ(help(0), "Press a key. Back cancels.") << "during a capture the status shows under every row";
  world.ms += 10'000'000;
  EXPECT_EQ(help(0), "Press a key. Back cancels.") << "and does not expire";
  EXPECT_EQ(jqcfg_take_sound(), kCueMove);
  EXPECT_EQ(send(key(SDL_SCANCODE_B)), 1);
  EXPECT_EQ(jqcfg_capturing(), 0);
  EXPECT_EQ(file(), templateWith({{"kb.square = V", "kb.square = V, B"}}));
  EXPECT_STREQ(row(keyRow(kSquare, 2)).value, "B");
  EXPECT_EQ(world.reloads, 1);
  EXPECT_EQ(world.fences, 1);
  EXPECT_EQ(jqcfg_take_sound(), kCueMove);
  EXPECT_EQ(help(0), "Confirm: change it. Left: clear it. Back: cancel.");
}

TEST_F(Bindings, AKeyInUseAsksAndReturnReplacesInOneBatch) {
  EXPECT_EQ(jqcfg_activate(keyRow(kUp, 2), 0), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(send(key(SDL_SCANCODE_A)), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the question is not printed";
  EXPECT_STREQ(row(keyRow(kUp, 2)).value, "Replace?");
  EXPECT_EQ(help(keyRow(kUp, 2)), "Used by left. Confirm replaces, Back cancels.");
  EXPECT_EQ(file(), qzcfg_template());
  EXPECT_EQ(send(key(SDL_SCANCODE_Q)), 1) << "other keys are ignored while asking";
  EXPECT_STREQ(row(keyRow(kUp, 2)).value, "Replace?");
  EXPECT_EQ(send(key(SDL_SCANCODE_RETURN)), 1);
  EXPECT_EQ(file(), templateWith({{"kb.up = Up, W", "kb.up = Up, A"}, {"kb.left = Left, A", "kb.left = Left, none"}}));
  EXPECT_EQ(world.reloads, 1) << "one batch, one reload";
  EXPECT_EQ(jqcfg_capturing(), 0);
  EXPECT_STREQ(row(keyRow(kLeft, 2)).value, "none");
}

// A line with a third key (or spaces before its comma): the key asked about is given up wherever
// it stands on the line, and the other keys stay.
TEST_F(Bindings, AKeyInUseAnywhereOnItsLineIsGivenUp) {
  struct Case {
    const char* line;     // kb.left as the file has it
    const char* written;  // kb.left after A moves to up's second key
  };
  const Case cases[] = {
      {"kb.left = Left, J, A", "kb.left = Left, J, none"},
      {"kb.left = A , Left", "kb.left = none, Left"},
      {"kb.left = Left, A, J", "kb.left = Left, none, J"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    load(templateWith({{"kb.left = Left, A", c.line}}));
    EXPECT_EQ(jqcfg_activate(keyRow(kUp, 2), 0), 1);
    EXPECT_EQ(send(key(SDL_SCANCODE_A)), 1);
    EXPECT_EQ(help(keyRow(kUp, 2)), "Used by left. Confirm replaces, Back cancels.");
    EXPECT_EQ(send(key(SDL_SCANCODE_RETURN)), 1);
    EXPECT_EQ(file(), templateWith({{"kb.up = Up, W", "kb.up = Up, A"}, {"kb.left = Left, A", c.written}}));
    EXPECT_EQ(jqcfg_capturing(), 0);
  }
}

// A captured key is written by the name the bindings read back as that key, in either slot: the
// keys SDL names by a comma, or by what the file reads as a comment after the ", " between the
// two keys, or not at all, by the file's own names (the bindings loaded from the file, as a
// start does, make the key press the button).
TEST_F(Bindings, EveryKeyIsWrittenByANameTheBindingsReadBackAsThatKey) {
  struct Case {
    SDL_Scancode sc;
    const char* name;
  };
  const Case cases[] = {
      {SDL_SCANCODE_COMMA, "Comma"},
      {SDL_SCANCODE_KP_COMMA, "Keypad Comma"},
      {SDL_SCANCODE_SEMICOLON, "Semicolon"},
      {SDL_SCANCODE_NONUSHASH, "Hash"},
      {SDL_SCANCODE_KP_HASH, "Keypad Hash"},
      {SDL_SCANCODE_NONUSBACKSLASH, "Non-US Backslash"},
      {SDL_SCANCODE_INTERNATIONAL1, "International 1"},
      {SDL_SCANCODE_LANG1, "Lang 1"},
      {SDL_SCANCODE_EQUALS, "="},
      {SDL_SCANCODE_LEFTBRACKET, "["},
      {SDL_SCANCODE_KP_EQUALSAS400, "Keypad = (AS400)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const struct {
      int button, slot;
      const char *from, *to;
      uint16_t bit;
    } slots[] = {
        {kCross, 1, "kb.cross = Z", "kb.cross = %s, none", 0x4000},
        {kL1, 2, "kb.l1 = Q", "kb.l1 = Q, %s", 0x0400},
    };
    for (const auto& s : slots) {
      load(qzcfg_template());
      EXPECT_EQ(jqcfg_activate(keyRow(s.button, s.slot), 0), 1);
      EXPECT_EQ(send(key(c.sc)), 1);
      EXPECT_EQ(jqcfg_capturing(), 0);
      char line[80];
      snprintf(line, sizeof line, s.to, c.name);
      EXPECT_EQ(file(), templateWith({{s.from, line}}));
      EXPECT_STREQ(row(keyRow(s.button, s.slot)).value, c.name);
      qzcfg_clear();
      qzpc_pad_bindings_reset();
      testing::internal::CaptureStderr();
      loadBindings();
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
      EXPECT_EQ(qzpc_pad_key_buttons(c.sc), s.bit);
    }
  }
  qzpc_pad_bindings_reset();
}

// A key a line names by SDL's name is the same key as the file's own name of it: the question
// asks, and the line gives it up.
TEST_F(Bindings, AKeyInUseUnderItsOtherNameAsks) {
  load(templateWith({{"kb.l1 = Q", "kb.l1 = ;"}}));
  EXPECT_EQ(jqcfg_activate(keyRow(kCross, 2), 0), 1);
  EXPECT_EQ(send(key(SDL_SCANCODE_SEMICOLON)), 1);
  EXPECT_EQ(help(keyRow(kCross, 2)), "Used by l1. Confirm replaces, Back cancels.");
  EXPECT_EQ(send(key(SDL_SCANCODE_RETURN)), 1);
  EXPECT_EQ(file(), templateWith({{"kb.cross = Z", "kb.cross = Z, Semicolon"}, {"kb.l1 = Q", "kb.l1 = none, none"}}));
}

TEST_F(Bindings, TheKeyThatMakesCrossAlsoReplaces) {
  jqcfg_activate(keyRow(kUp, 2), 0);
  send(key(SDL_SCANCODE_A));
  EXPECT_EQ(send(key(static_cast<SDL_Scancode>(kCrossKey))), 1);
  EXPECT_EQ(file(), templateWith({{"kb.up = Up, W", "kb.up = Up, A"}, {"kb.left = Left, A", "kb.left = Left, none"}}));
}

TEST_F(Bindings, CancellingTheQuestionKeepsBothBindings) {
  const SDL_Scancode cancels[] = {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_F1, static_cast<SDL_Scancode>(kCircleKey)};
  for (SDL_Scancode sc : cancels) {
    SCOPED_TRACE(sc);
    jqcfg_activate(keyRow(kUp, 2), 0);
    send(key(SDL_SCANCODE_A));
    jqcfg_take_sound();
    EXPECT_EQ(send(key(sc)), 1);
    EXPECT_EQ(jqcfg_capturing(), 0);
    EXPECT_EQ(jqcfg_take_sound(), kCueRefuse);
    EXPECT_EQ(file(), qzcfg_template());
    EXPECT_STREQ(row(keyRow(kUp, 2)).value, "W");
    EXPECT_EQ(help(0), "Confirm: change it. Left: clear it. Back: cancel.");
  }
  // Back from the Config page cancels too.
  jqcfg_activate(keyRow(kUp, 2), 0);
  EXPECT_EQ(jqcfg_back(), 1);
  EXPECT_EQ(jqcfg_capturing(), 0);
  EXPECT_EQ(jqcfg_view(), 1) << "a cancel stays on the page";
  EXPECT_EQ(world.reloads, 0);
}

TEST_F(Bindings, LeftClearsAKey) {
  EXPECT_EQ(jqcfg_activate(keyRow(kTriangle, 1), -1), 1);
  EXPECT_EQ(file(), templateWith({{"kb.triangle = C", "kb.triangle = none, none"}}));
  EXPECT_EQ(jqcfg_capturing(), 0);
  // Delete during a capture clears as well.
  jqcfg_activate(keyRow(kUp, 2), 0);
  EXPECT_EQ(send(key(SDL_SCANCODE_DELETE)), 1);
  EXPECT_EQ(file(), templateWith({{"kb.triangle = C", "kb.triangle = none, none"}, {"kb.up = Up, W", "kb.up = Up, none"}}));
  EXPECT_EQ(world.reloads, 2);
}

TEST_F(Bindings, TheKeyboardCannotTakeTheLastKeyOfCrossOrStart) {
  const std::string refusal =
      "qzpc settings: Cross and Start keep at least one key, so the keyboard can always confirm and leave.\n";
  // Clearing the only key of cross or start.
  for (int b : {kCross, kStart}) {
    SCOPED_TRACE(b);
    testing::internal::CaptureStderr();
    EXPECT_EQ(jqcfg_activate(keyRow(b, 1), -1), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), refusal);
    EXPECT_EQ(jqcfg_take_sound(), kCueRefuse);
    EXPECT_EQ(jqcfg_capturing(), 0);
    EXPECT_EQ(file(), qzcfg_template());
  }
  // Taking cross's only key for another button.
  jqcfg_activate(keyRow(kSquare, 1), 0);
  send(key(SDL_SCANCODE_Z));
  EXPECT_EQ(help(keyRow(kSquare, 1)), "Used by cross. Confirm replaces, Back cancels.");
  testing::internal::CaptureStderr();
  send(key(SDL_SCANCODE_RETURN));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), refusal);
  EXPECT_EQ(file(), qzcfg_template());
  EXPECT_EQ(world.reloads, 0);
  // With a second key the first may go.
  load(templateWith({{"kb.cross = Z", "kb.cross = Z, K"}}));
  EXPECT_EQ(jqcfg_activate(keyRow(kCross, 1), -1), 1);
  EXPECT_EQ(file(), templateWith({{"kb.cross = Z", "kb.cross = none, K"}}));
  // The gamepad binding of cross is not guarded.
  EXPECT_EQ(jqcfg_activate(padRow(kCross), -1), 1);
  EXPECT_EQ(file(), templateWith({{"kb.cross = Z", "kb.cross = none, K"}, {"pad.cross = south", "pad.cross = none"}}));
}

// A line the pad could not follow (no key it can take, or Cross's last key taken) shows the keys
// the pad follows in its place, its defaults; the guard on Cross's last key counts them.
TEST_F(Bindings, ALineThePadCannotFollowShowsTheDefaultKeysThePadFollows) {
  load(templateWith({{"kb.cross = Z", "kb.cross = none, none"}, {"kb.up = Up, W", "kb.up = @"}}));
  qzpc_pad_reload_bindings();
  EXPECT_STREQ(row(keyRow(kCross, 1)).value, "Z");
  EXPECT_STREQ(row(keyRow(kCross, 2)).value, "none");
  EXPECT_STREQ(row(keyRow(kUp, 1)).value, "Up");
  EXPECT_STREQ(row(keyRow(kUp, 2)).value, "W");
  EXPECT_EQ(jqcfg_activate(keyRow(kCross, 1), -1), 1);
  EXPECT_EQ(help(keyRow(kCross, 1)), "Cross and Start keep at least one key, so the keyboard can always confirm and leave.");
  EXPECT_EQ(file(), templateWith({{"kb.cross = Z", "kb.cross = none, none"}, {"kb.up = Up, W", "kb.up = @"}}));
  // A line the pad follows shows as written.
  load(templateWith({{"kb.up = Up, W", "kb.up = I, K"}}));
  qzpc_pad_reload_bindings();
  EXPECT_STREQ(row(keyRow(kUp, 1)).value, "I");
  qzpc_pad_bindings_reset();
}

TEST_F(Bindings, AGamepadButtonInUseMovesWhenTheCrossButtonConfirms) {
  EXPECT_EQ(jqcfg_activate(padRow(kL1), 0), 1);
  EXPECT_STREQ(row(padRow(kL1)).value, "Press button");
  EXPECT_EQ(help(padRow(kL1)), "Press a button. Back cancels.");
  EXPECT_EQ(send(key(SDL_SCANCODE_K)), 1) << "keys do nothing for a gamepad slot";
  EXPECT_EQ(jqcfg_capturing(), 1);
  EXPECT_EQ(send(button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER)), 1);
  EXPECT_STREQ(row(padRow(kL1)).value, "Replace?");
  EXPECT_EQ(help(0), "Used by r1. Confirm replaces, Back cancels.");
  EXPECT_EQ(send(button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false)), 1) << "button up is consumed";
  EXPECT_EQ(send(button(SDL_CONTROLLER_BUTTON_A)), 1);  // south, bound to cross
  EXPECT_EQ(file(), templateWith({{"pad.l1 = leftshoulder", "pad.l1 = rightshoulder"},
                                  {"pad.r1 = rightshoulder", "pad.r1 = none"}}));
  EXPECT_STREQ(row(padRow(kL1)).value, "R1");
  // While asking, the button bound to circle cancels.
  jqcfg_activate(padRow(kL1), 0);
  send(button(SDL_CONTROLLER_BUTTON_Y));  // north, used by triangle
  EXPECT_STREQ(row(padRow(kL1)).value, "Replace?");
  send(button(SDL_CONTROLLER_BUTTON_B));  // east, bound to circle
  EXPECT_EQ(jqcfg_capturing(), 0);
  // A face button is written by its gamepad name, not SDL2's letter.
  jqcfg_activate(padRow(kTriangle), -1);
  jqcfg_activate(padRow(kL1), 0);
  send(button(SDL_CONTROLLER_BUTTON_Y));
  EXPECT_EQ(file(), templateWith({{"pad.l1 = leftshoulder", "pad.l1 = north"},
                                  {"pad.r1 = rightshoulder", "pad.r1 = none"},
                                  {"pad.triangle = north", "pad.triangle = none"}}));
}

TEST_F(Bindings, DuringAKeyboardCaptureOnlyTheCircleButtonActs) {
  jqcfg_activate(keyRow(kUp, 1), 0);
  EXPECT_EQ(send(button(SDL_CONTROLLER_BUTTON_A)), 1);
  EXPECT_EQ(send(button(SDL_CONTROLLER_BUTTON_X)), 1);
  EXPECT_EQ(jqcfg_capturing(), 1) << "other buttons do nothing";
  SDL_Event axis;
  memset(&axis, 0, sizeof axis);
  axis.type = SDL_CONTROLLERAXISMOTION;
  axis.caxis.which = 6;
  qz_settings_pad(scriptedPad());  // the scripted gamepad is the selected one
  EXPECT_EQ(send(axis), 1) << "the selected gamepad's sticks are consumed";
  axis.caxis.which = 3;
  EXPECT_EQ(send(axis), 0);
  EXPECT_EQ(send(key(SDL_SCANCODE_J, true)), 1) << "a key repeat is consumed";
  EXPECT_EQ(jqcfg_capturing(), 1) << "and ignored";
  EXPECT_EQ(send(button(SDL_CONTROLLER_BUTTON_B)), 1);
  EXPECT_EQ(jqcfg_capturing(), 0);
  EXPECT_EQ(file(), qzcfg_template());
}

TEST_F(Bindings, BackAndStartHeldCancelACapture) {
  jqcfg_activate(keyRow(kUp, 1), 0);
  world.pad_back = world.pad_start = 1;
  qz_settings_pad(scriptedPad());
  world.ms += 600;
  qz_settings_pad(scriptedPad());
  EXPECT_EQ(jqcfg_capturing(), 0);
  EXPECT_EQ(jqcfg_take_back(), 0) << "the hold cancelled the capture instead of going back";
  EXPECT_EQ(jqcfg_take_sound(), kCueRefuse);
}

TEST_F(Bindings, ResetAllWritesEveryDefaultAndAddsMissingLines) {
  std::string custom = templateWith({{"kb.up = Up, W", "kb.up = I, K"},
                                     {"pad.cross = south", "pad.cross = north"},
                                     {"pad.l3 = leftstick", "pad.l3 = back"}});
  load(custom);
  testing::internal::CaptureStderr();
  EXPECT_EQ(jqcfg_activate(48, 0), 1);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("qzpc settings: Default bindings restored.\n"));
  std::string expected = qzcfg_template();
  expected.replace(expected.find("\n[mods]"), 7, "\npad.l2 = none\npad.r2 = none\n[mods]");
  EXPECT_EQ(file(), expected) << "l2 and r2 join the input section before the next header";
  EXPECT_EQ(world.reloads, 1);
  EXPECT_EQ(world.fences, 1);
  EXPECT_EQ(jqcfg_take_sound(), kCueMove);
}

TEST_F(Bindings, AFailedWriteKeepsTheBindingsAndTheQuestion) {
  jqcfg_activate(keyRow(kUp, 2), 0);
  send(key(SDL_SCANCODE_A));
  breakWrites();
  testing::internal::CaptureStderr();
  send(key(SDL_SCANCODE_RETURN));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "qzpc settings: Save failed. Bindings unchanged.\n");
  EXPECT_EQ(jqcfg_take_sound(), kCueRefuse);
  EXPECT_EQ(jqcfg_capturing(), 1) << "the row keeps asking";
  EXPECT_STREQ(row(keyRow(kUp, 2)).value, "Replace?");
  EXPECT_EQ(world.reloads, 0);
  EXPECT_EQ(file(), qzcfg_template());
  EXPECT_STREQ(row(keyRow(kLeft, 2)).value, "A");
  EXPECT_EQ(jqcfg_activate(48, 0), 1);
  EXPECT_EQ(help(48), "Save failed. Bindings unchanged.");
  EXPECT_EQ(jqcfg_back(), 1);
  EXPECT_EQ(jqcfg_capturing(), 0);
}

}  // namespace
}  // namespace settings_test
