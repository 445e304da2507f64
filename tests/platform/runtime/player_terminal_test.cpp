// Player runs started from a terminal on a fresh home folder: what the terminal shows and the exit
// code when the loader refuses the executable and when the disc image cannot be used, and the log.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "elf_builder.h"
#include "iso_builder.h"
#include "run_program.h"
#include "temp_dir.h"

namespace {

const std::vector<std::string> kPlayerUnset = player_run_unset();

// A disc image whose boot file is `boot_bytes`, alone with the three archives.
std::string disc_image(const std::string& boot_bytes) {
  IsoBuilder b;
  const std::string inner = IsoBuilder().file("A.BIN", "archive data").build();
  for (const char* cvm : {"DATA.CVM", "BGM.CVM", "BTL.CVM"}) b.file(cvm, build_cvm(inner));
  b.file("SLUS_730.18", boot_bytes);
  return b.build();
}

TEST(PlayerStop, ALoaderFailureReachesTheTerminalAsWellAsTheLog) {
  TempDir home;
  const std::string image = home.write("disc.iso", disc_image(std::string(300, 'x')));
  const std::string folder = home.file("data/Vantrel/DuskmereVell/");
  const RunResult r = run_on_terminal(VANTREL_EXE, {},
                                      {{"HOME", home.path()}, {"XDG_DATA_HOME", home.file("data")}, {"QZPC_ISO", image}},
                                      kPlayerUnset);
  EXPECT_EQ(r.exit_code, 2);
  const std::string line = "qzpc: " + folder + "SLUS_730.18 is not a little-endian MIPS32 ELF";
  EXPECT_EQ(r.out, "qzpc: wrote the settings file " + folder + "vantrel.ini\r\n" + line + "\r\n");
  EXPECT_NE(read_file(folder + "vantrel.log").find("\n" + line + "\n"), std::string::npos);
}

TEST(PlayerStop, AnImagePathThatCannotBeUsedSaysWhyOnTheTerminal) {
  TempDir home;
  const std::string folder = home.file("data/Vantrel/DuskmereVell/");
  const std::string not_a_disc = home.write("notes.txt", std::string(40000, 'n'));
  const std::string set_the_path =
      " Set the QZPC_ISO environment variable, or `iso` under [game] in vantrel.ini, to the path of your Duskmere "
      "Vell (USA) disc image.";
  struct Case {
    const char* what;
    std::string image;
    std::string line;
  };
  const Case cases[] = {
      {"missing", home.file("gone.iso"), "The disc image " + home.file("gone.iso") + " does not exist." + set_the_path},
      {"a folder", home.path(), "The disc image " + home.path() + " is a folder, not a disc image file." + set_the_path},
      {"not a disc image", not_a_disc,
       "The disc image " + not_a_disc +
           " has no SLUS_730.18 in its root: it is not a Duskmere Vell (USA, SLUS-73018) disc image."},
      {"no image, no display", "",
       "There is no disc image set and no display to show the file dialog on (DISPLAY and WAYLAND_DISPLAY are not "
       "set)." + set_the_path},
  };
  // A dialog program that would answer, were it asked.
  const std::string bin = home.file("bin");
  ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
  const std::string zenity = home.write("bin/zenity", "#!/bin/sh\necho " + not_a_disc + "\n");
  ASSERT_EQ(chmod(zenity.c_str(), 0755), 0);
  std::string settings_line = "qzpc: wrote the settings file " + folder + "vantrel.ini\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<std::string, std::string>> env = {
        {"HOME", home.path()}, {"XDG_DATA_HOME", home.file("data")}, {"PATH", bin}};
    if (!c.image.empty()) env.push_back({"QZPC_ISO", c.image});
    const RunResult r = run_on_terminal(VANTREL_EXE, {}, env, kPlayerUnset);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, settings_line + "qzpc: " + c.line + "\r\n");
    EXPECT_NE(read_file(folder + "vantrel.log").find("\nqzpc: " + c.line + "\n"), std::string::npos);
    settings_line.clear();  // written on the first run only
  }
}

}  // namespace
