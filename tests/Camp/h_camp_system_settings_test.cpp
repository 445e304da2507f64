// The program's settings rows inside the configuration page, over the real settings layer and a
// settings file of the test's own: the merged list's input and window, a change written to the
// file and read back as the next start reads it, the sub-pages, and the rows' drawing with the
// squeezed labels and the boxed help line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "Camp/h_camp_system.h"
#include "Kernel/h_pad.h"
#include "Kernel/main.h"
#include "Presentation/camp_resources.h"
#include "Presentation/mix_transition.h"
#include "Text/fr_font.h"
#include "camp_fixture.h"
#include "platform/runtime/ee_float.h"
#include "platform/settings/settings.h"
#include "platform/settings/settings_screen.h"
#include "temp_dir.h"

using namespace camp_test;
using task_test::Names;

namespace {

constexpr GuestAddress kSetA = 0x1B00000, kSetB = 0x1B00001;
Names gOut;
std::vector<float> gVolumes;
int32_t gHeightScaleSeen = -1;

std::string n(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}
void cue(int32_t, int32_t, int32_t, int32_t number) { gOut.push_back("cue " + std::to_string(number)); }
void sprite(GuestAddress set, int32_t frame, float x, float y, int32_t fade, float) {
  gOut.push_back(std::string(set == kSetA ? "A" : set == kSetB ? "B" : "R") + " " + std::to_string(frame) + " " + n(x) +
                 "," + n(y) + " f" + std::to_string(fade));
}
void rect(float depth, uint32_t colour, float x, float y, float w, float h) {
  char b[96];
  std::snprintf(b, sizeof b, "rect z%g %08X %g,%g %gx%g", depth, colour, x, y, w, h);
  gOut.push_back(b);
}
// Every word is 10 pixels wide per character at full width; off-screen measurements are not recorded.
int32_t wide_text(float x, float y, float depth, uint32_t colour, int32_t style, int32_t size, const char* t,
                  int32_t flags, int32_t width) {
  if (x != -3000.0f) {
    char b[160];
    std::snprintf(b, sizeof b, "word %s %g,%g z%g %08X s%d/%d fl%d w%d", t, x, y, depth, colour, style, size, flags,
                  width);
    gOut.push_back(b);
    gHeightScaleSeen = static_cast<int32_t>(qz_guest_read32(kFrHeightScale));
  }
  return static_cast<int32_t>(std::strlen(t)) * width / 12;
}
int32_t plain_text(float x, float y, float depth, uint32_t colour, int32_t style, int32_t size, const char* t,
                   int32_t flags) {
  char b[160];
  std::snprintf(b, sizeof b, "line [%s] %g,%g z%g %08X s%d/%d fl%d", t, x, y, depth, colour, style, size, flags);
  gOut.push_back(b);
  return 0;
}

Names take() {
  Names r;
  r.swap(gOut);
  return r;
}

class CampSettingsRowsTest : public CampTest {
 protected:
  void SetUp() override {
    CampTest::SetUp();
    services_ = h_campSystemServices();
    services_.cue = cue, services_.sprite = sprite, services_.rect = rect, services_.text = wide_text;
    services_.plain_text = plain_text;
    h_campUseSystemServices(&services_);
    for (const char* v : {"QZPC_SETTINGS_RETAIL_ONLY", "QZPC_VOLUME", "QZPC_CONFIG", "QZPC_SETTINGS_TEST"}) {
      const char* old = getenv(v);
      saved_.push_back({v, old ? std::string(old) : std::string(), old != nullptr});
      unsetenv(v);
    }
    settings_ = qz_settings_services();
    settings_.set_volume = [](float v) { gVolumes.push_back(v); };
    qz_settings_set_services(&settings_);
    qz_settings_reset();
    setenv("QZPC_SETTINGS_TEST", "1", 1);
    path_ = dir_.write("vantrel.ini", qzcfg_template());
    setenv("QZPC_CONFIG", path_.c_str(), 1);
    qzcfg_clear();
    qzcfg_load();
    gOut.clear(), gVolumes.clear();
    for (int32_t& v : sJQCfg) v = 0;
    std::memset(&work_, 0, sizeof work_);
    work_.state = 8;
    slot_ = static_cast<MixTransition*>(sgtest::arena_calloc(1, sizeof(MixTransition), 0));
    slot_->depth = 100.0f;
    for (int32_t i = 0; i < kCampResourceSlots; ++i) qz_guest_write32(kCampResources + 4 * i, 0x800 + i);
  }
  void TearDown() override {
    for (int32_t i = 0; i < kCampResourceSlots; ++i) qz_guest_write32(kCampResources + 4 * i, 0);
    for (int32_t& v : sJQCfg) v = 0;
    qz_settings_set_services(nullptr);
    qz_settings_reset();
    qzcfg_clear();
    for (const Saved& s : saved_) {
      if (s.set) setenv(s.name, s.value.c_str(), 1);
      else unsetenv(s.name);
    }
    h_campUseSystemServices(nullptr);
    CampTest::TearDown();
  }
  // One frame's input with the given pad words.
  int32_t input(uint16_t pressed, uint16_t repeat = 0, uint16_t dir_pressed = 0, uint16_t dir_repeat = 0) {
    auto* p = qz_guest_ptr<HPadRecord>(kwln::kPads);
    p->pressed = pressed, p->repeat = repeat | pressed, p->dirPressed = dir_pressed, p->dirRepeat = dir_repeat | dir_pressed;
    const int32_t r = jqcfgInput(&work_);
    p->pressed = p->repeat = p->dirPressed = p->dirRepeat = 0;
    return r;
  }
  // The settings row whose label is `label` (any case), or -1.
  static int row_named(const char* label) {
    for (int i = 0; i < jqcfg_count(); ++i) {
      CfgRowView v;
      if (jqcfg_row(i, &v) == 0 && strcasecmp(v.label, label) == 0) return i;
    }
    return -1;
  }
  static int row_of_kind(int kind) {
    for (int i = 0; i < jqcfg_count(); ++i) {
      CfgRowView v;
      if (jqcfg_row(i, &v) == 0 && v.kind == kind) return i;
    }
    return -1;
  }
  Names draw(uint32_t element, float x, float y) {
    slot_->pos = {x, y}, slot_->fadeLevel = 0;
    gOut.clear();
    GuestAddress sets[2] = {kSetA, kSetB};
    h_campSystemDrawConfigRecord(slot_, sets, element, work_.configCursor, work_.values);
    return take();
  }

  struct Saved {
    const char* name;
    std::string value;
    bool set;
  };
  std::vector<Saved> saved_;
  CampSystemServices services_{};
  QzSettingsServices settings_{};
  TempDir dir_;
  std::string path_;
  CampSystemWork work_{};
  MixTransition* slot_ = nullptr;
};

TEST_F(CampSettingsRowsTest, AVolumeChangedOnTheConfigurationPageIsSavedAndReadBackOnTheNextStart) {
  ASSERT_EQ(jqcfg_enabled(), 1);
  const int volume = row_named("volume");
  ASSERT_GE(volume, 0);
  ASSERT_EQ(qzcfg_int("audio.volume", -1), 100);
  // Down from the first option row to the volume row: one cursor cue per step, the window follows.
  for (int i = 0; i < 7 + volume; ++i) ASSERT_EQ(input(0, kPadDown), 1);
  EXPECT_EQ(sJQCfg[0], 7 + volume);
  EXPECT_EQ(sJQCfg[1], volume);  // cursor - 7 once past the eighth row
  EXPECT_EQ(work_.configCursor, 7);
  EXPECT_EQ(take(), Names(static_cast<size_t>(7 + volume), "cue 0"));
  // Left on the stick lowers the volume by 5: the settings file is rewritten and the sound set.
  EXPECT_EQ(input(0, 0, kPadLeft), 1);
  EXPECT_EQ(take(), (Names{"cue 5"}));
  ASSERT_EQ(gVolumes.size(), 1u);
  EXPECT_FLOAT_EQ(gVolumes[0], 0.95f);
  EXPECT_NE(read_file(path_).find("\nvolume = 95\n"), std::string::npos);
  EXPECT_EQ(work_.state, 8) << "the page stays open";
  // The next start reads the file afresh and finds the new value.
  qzcfg_clear();
  qzcfg_load();
  EXPECT_EQ(qzcfg_int("audio.volume", -1), 95);
  CfgRowView v;
  ASSERT_EQ(jqcfg_row(volume, &v), 0);
  EXPECT_STREQ(v.value, "95%");
}

TEST_F(CampSettingsRowsTest, TheMergedListMovesWrapsAndLeavesTheGameItsOwnRows) {
  const int32_t count = jqcfg_count(), total = count + 8;
  ASSERT_GT(count, 0);
  // Held up on the first index does nothing; a fresh up wraps to the exit row.
  EXPECT_EQ(input(0, kPadUp), 1);
  EXPECT_EQ(sJQCfg[0], 0);
  EXPECT_EQ(take(), Names{});
  EXPECT_EQ(input(kPadUp), 1);
  EXPECT_EQ(sJQCfg[0], total - 1);
  EXPECT_EQ(sJQCfg[1], total - 8);
  EXPECT_EQ(work_.configCursor, 7);
  // The exit row and the option rows leave cross, circle and left/right to the game's input.
  for (uint16_t b : {kPadCross, kPadCircle, kPadLeft, kPadRight}) EXPECT_EQ(input(b), 0) << b;
  EXPECT_EQ(input(0, kPadDown), 1);  // held down on the last index: nothing
  EXPECT_EQ(sJQCfg[0], total - 1);
  EXPECT_EQ(input(kPadDown), 1);
  EXPECT_EQ(sJQCfg[0], 0);
  EXPECT_EQ(sJQCfg[1], 0);
  EXPECT_EQ(work_.configCursor, 0);
  EXPECT_EQ(input(kPadCircle), 0);
  EXPECT_EQ(work_.state, 8);
  // Circle on a settings row closes the page without saving, with the cancel cue.
  sJQCfg[0] = 7;
  take();
  EXPECT_EQ(input(kPadCircle), 1);
  EXPECT_EQ(work_.state, 9);
  EXPECT_EQ(take(), (Names{"cue 2"}));
}

TEST_F(CampSettingsRowsTest, APageLinkOpensItsPageAndBackRestoresTheRootWindow) {
  const int link = row_of_kind(kCfgLink);
  ASSERT_GE(link, 0);
  sJQCfg[0] = 7 + link, sJQCfg[1] = 3;
  EXPECT_EQ(input(kPadCross), 1);
  ASSERT_NE(jqcfg_view(), 0);
  EXPECT_EQ(sJQCfg[0], 0);
  EXPECT_EQ(sJQCfg[1], 0);
  EXPECT_EQ(sJQCfg[2], 7 + link);
  EXPECT_EQ(sJQCfg[3], 3);
  const int32_t count = jqcfg_count();
  if (count > 8) {
    // L1 and R1 jump by seven, not past the ends.
    EXPECT_EQ(input(kPadR1), 1);
    EXPECT_EQ(sJQCfg[0], 7);
    sJQCfg[0] = 5;
    EXPECT_EQ(input(kPadL1), 1);
    EXPECT_EQ(sJQCfg[0], 0);
    sJQCfg[0] = count - 3;
    EXPECT_EQ(input(kPadR1), 1);
    EXPECT_EQ(sJQCfg[0], count - 1);
  }
  // A fresh up on a sub-page wraps to its last row.
  sJQCfg[0] = 0;
  EXPECT_EQ(input(kPadUp), 1);
  EXPECT_EQ(sJQCfg[0], count - 1);
  const int32_t before = work_.configCursor;
  EXPECT_EQ(input(kPadCircle), 1);
  EXPECT_EQ(jqcfg_view(), 0);
  EXPECT_EQ(sJQCfg[0], 7 + link);
  EXPECT_EQ(sJQCfg[1], 3);
  EXPECT_EQ(work_.configCursor, before) << "a sub-page leaves the option cursor alone";
  EXPECT_EQ(work_.state, 8);
}

TEST_F(CampSettingsRowsTest, WithTheSettingsScreenDisabledTheGameTakesEveryInput) {
  qz_settings_reset();
  setenv("QZPC_SETTINGS_RETAIL_ONLY", "1", 1);
  ASSERT_EQ(jqcfg_enabled(), 0);
  for (uint16_t b : {kPadUp, kPadDown, kPadCross, kPadCircle}) EXPECT_EQ(input(b), 0);
  EXPECT_EQ(take(), Names{});
  // And the drawer draws the game's own exit row at 231 below the first row.
  EXPECT_EQ(draw(5, 388, 92).back(), "A 165 388,323 f0");
}

TEST_F(CampSettingsRowsTest, TheSettingsModeDrawsTheWindowOfTheMergedList) {
  QzpcEeFloatModeScope float_mode;
  const int volume = row_named("volume");
  ASSERT_GE(volume, 0);
  const int32_t total = jqcfg_count() + 8;
  work_.values[0] = 1, work_.values[1] = 0;
  // The window from the first row: the seven options as the page draws them, then settings row 0.
  sJQCfg[0] = 2, sJQCfg[1] = 0;
  const Names bars = draw(3, 87, 92);
  EXPECT_EQ(bars, (Names{"A 153 87,158 f0"}));
  const Names plates = draw(4, 388, 92);
  ASSERT_GE(plates.size(), 7u);
  EXPECT_EQ(plates[2], "A 155 388,158 f0") << "row 2 greyed while row 1 is off";
  const Names labels = draw(6, 95, 93);
  ASSERT_GE(labels.size(), 8u);
  EXPECT_EQ(labels[0], "A 135 95,93 f0");
  EXPECT_EQ(labels[2], "A 146 95,159 f0") << "the row under the cursor lit";
  EXPECT_EQ(labels[6], "A 141 230,258 f0");
  // Settings row 0's label in the eighth window row, in the unlit colour.
  EXPECT_EQ(labels[8].rfind("word ", 0), 0u) << labels[8];
  EXPECT_NE(labels[8].find(" 100,333 z100 0E8AE9FF s6/0 fl16"), std::string::npos) << labels[8];
  // The window on the volume row: its value text centred on x + 62 at 108/128 height, its label lit.
  sJQCfg[0] = 7 + volume, sJQCfg[1] = volume;
  const Names values = draw(5, 388, 92);
  const std::string want = "word 100% 432,332 z100 DCF2FFFF s6/0 fl16 w112";
  EXPECT_NE(std::find(values.begin(), values.end(), want), values.end()) << testing::PrintToString(values);
  EXPECT_EQ(gHeightScaleSeen, 108);
  EXPECT_EQ(qz_guest_read32(kFrHeightScale), 0u) << "the height scale is set back";
  const Names lit = draw(6, 95, 93);
  EXPECT_NE(lit.back().find(" 100,333 z100 DCF2FFFF"), std::string::npos) << lit.back();
  // The help line of a settings row: its help text in the box; of the exit row: frame 22.
  const Names help = draw(99, 392, 385);
  ASSERT_GE(help.size(), 4u);
  EXPECT_EQ(help[0], "B 0 392,385 f0");
  EXPECT_EQ(help[1], "B 13 408,385 f0");
  EXPECT_EQ(help[2], "rect z100 3A9BF6FF 48,386 342x21");
  EXPECT_EQ(help[3], "line [Master volume.] 55,383 z100 FFFFFFFF s8/4 fl0");
  EXPECT_EQ(help.back(), "R 1 561,415 f0");
  sJQCfg[0] = total - 1, sJQCfg[1] = total - 8;
  EXPECT_EQ(draw(99, 392, 385)[2], "B 22 47,385 f0");
  const Names exit = draw(5, 388, 92);
  EXPECT_EQ(exit.back(), "A 166 388,323 f0");
}

TEST_F(CampSettingsRowsTest, LabelsAreSqueezedWordByWordAndHelpLinesWrapInTheirBox) {
  QzpcEeFloatModeScope float_mode;
  slot_->depth = 90.0f, slot_->fadeLevel = 5;
  // 20 characters against 17: width 120 * 17 / 20 = 102, gap 102 * 11 / 128 = 8.
  gOut.clear();
  jqcfgBoldText("ABCDEFGHI  JKLMNOPQR", 10.7f, 20.9f, slot_, 0xDCF2FF00u, 16, 120, 17);
  EXPECT_EQ(take(), (Names{"word ABCDEFGHI 10,20 z90 DCF2FFFA s6/0 fl16 w102",
                           "word JKLMNOPQR 94,20 z90 DCF2FFFA s6/0 fl16 w102"}));
  // Seven words show six; spaces around and between do not change the gap; flags 24 centre on x.
  jqcfgBoldText("  a b  c d e f g ", 100.0f, 0.0f, slot_, 0, 24, 120, 17);
  const Names six = take();
  ASSERT_EQ(six.size(), 6u);
  // Each word is 10 wide, the gap 10: total 6 * 10 + 5 * 10 = 110, the start 100 - 55.
  EXPECT_EQ(six[0], "word a 45,0 z90 000000FA s6/0 fl16 w120");
  EXPECT_EQ(six[5], "word f 145,0 z90 000000FA s6/0 fl16 w120");
  jqcfgBoldText("", 0, 0, slot_, 0, 16, 120, 17);
  EXPECT_EQ(take(), Names{});
  // Help: 35 characters, one line in a 21-high box; 36, two lines in 37; a long word cut at 35.
  const std::string s35(35, 'x');
  jqcfgHelpText(s35.c_str(), 50.0f, 100.0f, slot_);
  EXPECT_EQ(take(), (Names{"rect z90 3A9BF6FA 43,103 342x21", "line [" + s35 + "] 50,100 z90 FFFFFFFA s8/4 fl0"}));
  const std::string words = "one two three four five six seven eight nine ten eleven";
  jqcfgHelpText(words.c_str(), 50.0f, 100.0f, slot_);
  EXPECT_EQ(take(), (Names{"rect z90 3A9BF6FA 43,103 342x37", "line [one two three four five six seven] 50,100 z90 FFFFFFFA s8/4 fl0",
                           "line [eight nine ten eleven] 50,116 z90 FFFFFFFA s8/4 fl0"}));
  const std::string longer(110, 'y');
  jqcfgHelpText(longer.c_str(), 50.0f, 100.0f, slot_);
  const Names cut = take();
  ASSERT_EQ(cut.size(), 4u);
  EXPECT_EQ(cut[0], "rect z90 3A9BF6FA 43,103 342x53");
  EXPECT_EQ(cut[3], "line [" + std::string(35, 'y') + "] 50,132 z90 FFFFFFFA s8/4 fl0");
  // The settings screen's queued cue is played once.
  const int volume = row_named("volume");
  ASSERT_GE(volume, 0);
  jqcfg_activate(volume, 1);
  jqcfgSound();
  jqcfgSound();
  EXPECT_EQ(take(), (Names{"cue 5"}));
}

}  // namespace
