// The settings screen's "Import save" row with stand-in dialog programs: the dialog's command,
// a cancel, a failing dialog, a result that waits for the screen, and no dialog at all.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "case_in_child.h"
#include "platform/save/import.h"
#include "platform/settings/settings.h"
#include "platform/settings/settings_screen.h"
#include "temp_dir.h"

namespace {

using testing::HasSubstr;

constexpr int kImportRow = 8;  // after the eight built-in rows

std::string value() {
  CfgRowView v;
  EXPECT_EQ(jqcfg_row(kImportRow, &v), 0);
  EXPECT_STREQ(v.label, "IMPORT SAVE");
  EXPECT_EQ(v.kind, kCfgAction);
  return v.value;
}

std::string help() {
  char text[160];
  jqcfg_help(kImportRow, text, sizeof text);
  return text;
}

// Draws the row until the dialog has answered (its value leaves "Wait...").
std::string settle() {
  for (int i = 0; i < 2000; ++i) {
    std::string v = value();
    if (v != "Wait...") return v;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return "still waiting";
}

// A stand-in "zenity" that records its arguments, one a line, and exits with `code`.
void fakeZenity(const TempDir& bin, const std::string& args_file, int code) {
  const std::string script = bin.write("zenity", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + args_file +
                                                     "'\nexit " + std::to_string(code) + "\n");
  chmod(script.c_str(), 0755);
}

// The settings, the screen and the variables the case sets, put back however the case ends.
struct SettingsOfTheCase {
  SettingsOfTheCase() {
    if (const char* path = getenv("PATH")) saved_path = path;
  }
  ~SettingsOfTheCase() {
    jqcfg_end();
    setenv("PATH", saved_path.c_str(), 1);
    unsetenv("QZPC_SETTINGS_TEST");
    unsetenv("QZPC_CONFIG");
    qz_settings_reset();
    qzcfg_clear();
  }
  std::string saved_path;
};

TEST(ImportRow, OpensTheDesktopsDialogOrSaysHowToImport) {
  // The row is registered once a process, and the screen's reset forgets it: the case runs in a
  // fresh process.
  if (!case_runs_fresh()) return;
  TempDir dir, bin;
  SettingsOfTheCase restore;
  setenv("QZPC_SETTINGS_TEST", "1", 1);
  setenv("QZPC_CONFIG", dir.write("vantrel.ini", qzcfg_template()).c_str(), 1);
  qzcfg_clear();
  qzcfg_load();
  setenv("PATH", bin.path().c_str(), 1);
  qz_settings_reset();
  qzsave_import_settings_init();
  qzsave_import_settings_init();  // once
  ASSERT_EQ(jqcfg_count(), 10) << "the eight rows, Import save and CONTROLS";
  jqcfg_begin();
  EXPECT_EQ(help(), "Confirm: import a save.");
  EXPECT_EQ(value(), "File");
  EXPECT_EQ(jqcfg_activate(kImportRow, 1), 0) << "an action button: left and right do nothing";

  // No dialog program: the row says how to import from the command line.
  EXPECT_EQ(jqcfg_activate(kImportRow, 0), 1);
  EXPECT_THAT(help(), HasSubstr("vantrel --import-save FILE_OR_FOLDER"));
  EXPECT_EQ(value(), "File");

  // A cancelled dialog imports nothing and returns to idle.
  const std::string args = dir.file("args.txt");
  fakeZenity(bin, args, 1);
  EXPECT_EQ(jqcfg_activate(kImportRow, 0), 1);
  EXPECT_EQ(settle(), "File");
  EXPECT_EQ(read_file(args),
            "--file-selection\n--title=Import save\n"
            "--file-filter=PS2 saves | *.psv *.PSV *.psu *.PSU *.max *.MAX *.cbs *.CBS *.sps *.SPS *.xps *.XPS "
            "*.ps2 *.PS2\n--file-filter=All files | *\n");

  // A failing dialog: its error waits for the open screen, then shows once.
  unlink(args.c_str());
  fakeZenity(bin, args, 5);
  EXPECT_EQ(jqcfg_activate(kImportRow, 0), 1);
  for (int i = 0; i < 2000 && read_file(args).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  jqcfg_end();
  EXPECT_EQ(value(), "Wait...") << "a result waits while the screen is closed";
  jqcfg_begin();
  testing::internal::CaptureStderr();
  EXPECT_EQ(settle(), "File");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "qzpc settings: Cannot choose save: the dialog program failed\n");
  EXPECT_EQ(help(), "Cannot choose save: the dialog program failed");

  // The completion with an empty list is a cancel; a null list is a failure.
  const char* empty[] = {nullptr};
  qzsave_import_dialog_result(nullptr, empty, -1);
  EXPECT_EQ(value(), "File");
}

}  // namespace
