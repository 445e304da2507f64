// The "Import save" row's side of the settings screen: its registration, and the desktop dialogs
// it opens (the settings screen that draws and presses it is a later subsystem).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/disc/desktop_dialog.h"
#include "platform/save/import.h"
#include "temp_dir.h"

namespace {

TEST(ImportRow, RegistersItsRowWithTheSettingsScreen) {
  // The settings screen has no body yet: registering reaches its trap, which names it.
  TempDir dir;
  const std::string err = dir / "err";
  fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (!freopen(err.c_str(), "w", stderr)) _exit(9);
    qzsave_import_settings_init();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_NE(read_file(err).find("TRAP qz_settings_register (no body yet)"), std::string::npos) << read_file(err);
}

TEST(DesktopDialog, FileAndFolderDialogsOfTheDesktopProgram) {
  TempDir dir;
  const std::string args = dir / "args";
  dir.mkdirs("bin");
  const std::string zenity = dir.write("bin/zenity", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> '" + args +
                                                         "'; done\necho /picked/save.psu\nexit 0\n");
  chmod(zenity.c_str(), 0755);
  const char* old_path = getenv("PATH");
  const std::string saved = old_path ? old_path : "";
  setenv("PATH", (dir / "bin").c_str(), 1);
  const QzDialogFilter filters[] = {{"PS2 saves", "psv;PSV"}, {"All files", "*"}};
  EXPECT_EQ(qz_dialog_run(qz_dialog_command("Import save", false, filters, 2), 4096), "/picked/save.psu");
  EXPECT_EQ(read_file(args),
            "--file-selection\n--title=Import save\n--file-filter=PS2 saves | *.psv *.PSV\n--file-filter=All files | *\n");
  unlink(args.c_str());
  EXPECT_EQ(qz_dialog_run(qz_dialog_command("Import save", true, filters, 2), 8), "/picked");
  EXPECT_EQ(read_file(args), "--file-selection\n--title=Import save\n--directory\n");
  setenv("PATH", (dir / "none").c_str(), 1);
  std::string why;
  EXPECT_EQ(qz_dialog_run(qz_dialog_command("Import save", false, filters, 2), 4096, &why), "");
  EXPECT_EQ(why, "no desktop file dialog (zenity or kdialog) is installed");
  setenv("PATH", saved.c_str(), 1);
}

}  // namespace
