// Game paths: request names, normalisation, open names and volumes, directory selection and the
// directory tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "Kernel/h_cdvd.h"
#include "cdvd_fixture.h"
#include "platform/disc/middleware_fs.h"
#include "platform/guestlib/gport.h"

namespace {

using cdvd_test::CdvdTest;

// A false return becomes "<refused>", so a refusal can be compared like a name. The buffer fits
// the longest accepted result exactly: 5 characters of "VOL:\", 250 of path and the terminator
// make 256.
std::string request_name(const std::string& path) {
  char out[256];
  return H_Cdvd_MakeRequestName(path.c_str(), out) ? std::string(out) : std::string("<refused>");
}

std::string normalised(const std::string& in) {
  char out[256];
  // The filler is non-zero, so a result left without its terminator gives a strlen that runs on
  // into the 0x55 bytes and no longer matches the returned length.
  std::memset(out, 0x55, sizeof out);
  const int32_t n = H_Cdvd_NormalizePath(in.c_str(), out);
  // The returned count leaves out the terminator. Every caller of this helper checks it along with
  // the text.
  EXPECT_EQ(n, static_cast<int32_t>(std::strlen(out))) << in;
  return out;
}

// The tables hold guest addresses, which have to be turned into host pointers before their text
// can be read.
const char* table_string(GuestAddress a) { return static_cast<const char*>(qz_g2h(a)); }

TEST_F(CdvdTest, RequestNameRaisesLettersAndTurnsSlashes) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"camp/fade_pak.pak", "VOL:\\CAMP\\FADE_PAK.PAK"},
      {"Camp/Fade_Pak.PAK", "VOL:\\CAMP\\FADE_PAK.PAK"},  // letter case does not matter
      {"field/map/f003_001.MAP", "VOL:\\FIELD\\MAP\\F003_001.MAP"},
      {"camp/../field/x.map", "VOL:\\CAMP\\..\\FIELD\\X.MAP"},  // ".." stays in the name
      {"a\\b-{z}~\xC3\xA9", "VOL:\\A\\B-{Z}~\xC3\xA9"},          // only a to z change
      {"", "VOL:\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(request_name(c.path), c.name) << c.path;
}

TEST_F(CdvdTest, PathsLongerThan250CharactersAreRefusedWithOneLine) {
  const std::string longest(250, 'a');
  EXPECT_EQ(request_name(longest), "VOL:\\" + std::string(250, 'A'));
  testing::internal::CaptureStderr();
  EXPECT_EQ(request_name(std::string(251, 'a')), "<refused>");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("jqpc: cdvd: game path longer than 250 characters refused"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);

  // Starts non-empty, so the empty string expected after the refusal must have been written by the
  // refused call.
  char out[256] = "x";
  testing::internal::CaptureStderr();
  EXPECT_EQ(H_Cdvd_BuildPathUppercase(std::string(300, 'b').c_str(), out), nullptr);
  // Ends the capture only to keep the refusal's line out of the test output; its text is checked
  // above.
  testing::internal::GetCapturedStderr();
  EXPECT_STREQ(out, "");
  // Success returns the place just after the 5 characters of "VOL:\", where the raised path
  // begins, not the start of the buffer.
  EXPECT_EQ(H_Cdvd_BuildPathUppercase("camp/x", out), out + 5);
  EXPECT_STREQ(out, "VOL:\\CAMP\\X");
}

TEST_F(CdvdTest, NormalisationDropsDotPartsAndBacksUpOverDotDot) {
  // A dot part goes together with the separator after it. In "VOL:\CAMP\..\FIELD\MAP\X.MAP" the
  // output stands at "VOL:\CAMP\" when "..\" is met, is cut back to "VOL:\", and copying resumes
  // at "FIELD".
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"VOL:\\A\\.\\B", "VOL:\\A\\B"},
      {"VOL:\\A/./B", "VOL:\\A/B"},
      {"VOL:\\CAMP\\..\\FIELD\\MAP\\X.MAP", "VOL:\\FIELD\\MAP\\X.MAP"},
      {"VOL:\\A\\B\\..\\..\\C", "VOL:\\C"},
      {"A\\BC\\..\\D", "A\\D"},
      {"\\A\\..\\B", "\\B"},  // an output of exactly 3 characters is cut back
      {"ABC\\..\\D", "ABC\\D"},   // no separator before the last component: the output stays
      {"AB..\\C", "ABC"},         // shorter than 3 characters: the output stays
      {"..\\X", "X"},
      {"A.B", "A.B"},             // a lone "." is copied
      {"X..", "X.."},             // ".." without a separator is copied
      {"VOL:\\.", "VOL:\\."},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(normalised(c.in), c.out) << c.in;
  // At most 253 source characters are examined.
  EXPECT_EQ(normalised(std::string(300, 'a')), std::string(253, 'a'));
  // "./" vanishes: two spellings of one path normalise alike.
  EXPECT_EQ(normalised(request_name("a/./b")), normalised(request_name("a/b")));
}

TEST_F(CdvdTest, DirectoryTablesHoldImageStringsInTableOrder) {
  // The bound is inclusive, so the entry at index kCdvdBattleDirs is compared too.
  for (int i = 0; i <= kCdvdBattleDirs; ++i) {
    // Checked before the strings are read: an address below the image window ends the test instead
    // of being followed.
    ASSERT_GE(sCdvdBtlDirectories[i], kGuestImageWindow) << i;
    // Compares the text, not the addresses, so the two tables may point at separate copies of a
    // string.
    EXPECT_STREQ(table_string(sCdvdBtlDirectories[i]), table_string(sBtlModelDirNames[i])) << i;
  }
  EXPECT_STREQ(table_string(sCdvdBtlDirectories[0]), "\\");
  EXPECT_STREQ(table_string(sCdvdBtlDirectories[10]), "\\BATTLE\\PANEL\\");
  EXPECT_STREQ(table_string(sCdvdBtlDirectories[24]), "\\SND_BENC\\PANEL\\");
  EXPECT_STREQ(table_string(sCdvdBtlDirectories[25]), "");
  EXPECT_EQ(sBtlModelDirNames[26], 0u);  // room left unused

  EXPECT_STREQ(table_string(sGameDirNames[0]), "\\");
  EXPECT_STREQ(table_string(sGameDirNames[17]), "\\EVENT\\");
  EXPECT_STREQ(table_string(sGameDirNames[18]), "\\EVENT\\E010\\");
  EXPECT_STREQ(table_string(sGameDirNames[90]), "\\EVENT\\E990\\");
  EXPECT_STREQ(table_string(sGameDirNames[91]), "\\EVENT\\SYS\\");
  EXPECT_STREQ(table_string(sGameDirNames[121]), "\\SOUND2\\EVENT\\");
  EXPECT_STREQ(table_string(sGameDirNames[122]), "\\STRATUM\\");
  EXPECT_STREQ(table_string(sGameDirNames[123]), "");
  for (int i = 0; i < kCdvdGameDirs; ++i) {
    const char* s = table_string(sGameDirNames[i]);
    // The order matters: an empty string fails the first test, so strlen(s) - 1 is not evaluated
    // for it and cannot wrap round. For the root entry "\" both tests look at the same character.
    EXPECT_TRUE(s[0] == '\\' && s[std::strlen(s) - 1] == '\\') << i << ": " << s;
  }

  EXPECT_STREQ(table_string(sCdvdVolumePrefix), "VOL:");
  EXPECT_STREQ(table_string(sCdvdVolumePrefixB), "VOL:");
  EXPECT_STREQ(table_string(sCdvdBattlePrefix), "BTL:");
}

TEST_F(CdvdTest, SplitPathGivesTheVolumeFileNameAndTheDirectory) {
  char file[256], dir[256];
  EXPECT_EQ(H_Cdvd_SplitPath("VOL:\\CAMP\\FADE_PAK.PAK", file, dir), 4);
  EXPECT_STREQ(file, "VOL:FADE_PAK.PAK");
  // The directory keeps its last backslash, the form the directory tables use. The file name is
  // "VOL:" joined to what follows that backslash.
  EXPECT_STREQ(dir, "VOL:\\CAMP\\");
  EXPECT_EQ(H_Cdvd_SplitPath("VOL:\\BATTLE\\PANEL\\P.BIN", file, dir), 4);
  EXPECT_STREQ(file, "VOL:P.BIN");  // the existence check always uses "VOL:"
  EXPECT_STREQ(dir, "VOL:\\BATTLE\\PANEL\\");
}

// A stream started by path hands the player the stream's file name, which it reads until the
// file opens; asking whether a partition file is missing meanwhile leaves that name alone.
TEST_F(CdvdTest, AMissingFileQueryLeavesTheStartedStreamsNameAlone) {
  const GuestAddress sound = qz_gport_alloc(256, 16);
  ASSERT_NE(sound, 0u);
  std::memset(qz_g2h(sound), 0, 256);
  H_Cdvd_StreamOpenHandle(qz_g2h(sound), "sound/bgm/01.adx");
  // A precondition: unless starting the stream set this name, finding it unchanged after the query
  // would prove nothing.
  ASSERT_STREQ(H_Cdvd_StreamFileName(), "VOL:01.ADX");
  // The answer is ignored; what counts is that working it out does not write over the stream's
  // name.
  H_Cdvd_PartitionFileMissing("sound/voice/voice.afs");
  EXPECT_STREQ(H_Cdvd_StreamFileName(), "VOL:01.ADX");
}

// Open name, directory field and the slot that selecting the directory writes.
TEST_F(CdvdTest, VolumesAndDirectorySlotsFollowTheTables) {
  struct Case {
    const char* path;
    const char* open;
    // The directory as built from the request name, with its dot parts still in; they go only when
    // it is selected.
    const char* dir;
    int slot;  // -1: no slot changes
    // The selected text has no volume and is normalised: "VOL:\CAMP\..\FIELD\MAP\" gives
    // "\FIELD\MAP\". "\" heads both tables, yet root.bin is expected in slot 1, so the battle
    // table wins for a directory found in both.
    const char* selected;
  } cases[] = {
      {"battle/panel/p.bin", "BTL:P.BIN", "VOL:\\BATTLE\\PANEL\\", 1, "\\BATTLE\\PANEL\\"},
      {"camp/fade_pak.pak", "VOL:FADE_PAK.PAK", "VOL:\\CAMP\\", 0, "\\CAMP\\"},
      {"root.bin", "BTL:ROOT.BIN", "VOL:\\", 1, "\\"},
      {"camp/../field/map/x.map", "VOL:X.MAP", "VOL:\\CAMP\\..\\FIELD\\MAP\\", 0, "\\FIELD\\MAP\\"},
      {"model/./npc/n.bin", "BTL:N.BIN", "VOL:\\MODEL\\.\\NPC\\", 1, "\\MODEL\\NPC\\"},
      {"event/e990/e.bf", "VOL:E.BF", "VOL:\\EVENT\\E990\\", 0, "\\EVENT\\E990\\"},
      {"sound2/event/e.afs", "VOL:E.AFS", "VOL:\\SOUND2\\EVENT\\", 0, "\\SOUND2\\EVENT\\"},
      {"stratum/s.bin", "VOL:S.BIN", "VOL:\\STRATUM\\", 0, "\\STRATUM\\"},
      {"foo/x.bin", "VOL:X.BIN", "VOL:\\FOO\\", -1, "\\FOO\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    char name[256], open[256], dir[256];
    ASSERT_TRUE(H_Cdvd_MakeRequestName(c.path, name));
    // Building succeeds for an unknown directory as well: foo/x.bin gets "VOL:" and 0 here, and
    // only the selection below reports it.
    EXPECT_EQ(H_Cdvd_BuildVolumePaths(name, open, dir), 0);
    EXPECT_STREQ(open, c.open);
    EXPECT_STREQ(dir, c.dir);

    // Each slot gets its own marker again for every row, so a write to the wrong slot shows, and
    // so does a value left by the row before.
    qzpc_cdvd_set_dir("\\BEFORE0\\", 0);
    qzpc_cdvd_set_dir("\\BEFORE1\\", 1);
    testing::internal::CaptureStdout();
    H_Cdvd_SelectDirectory(dir);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_STREQ(qzpc_cdvd_dir(0), c.slot == 0 ? c.selected : "\\BEFORE0\\");
    EXPECT_STREQ(qzpc_cdvd_dir(1), c.slot == 1 ? c.selected : "\\BEFORE1\\");
    EXPECT_EQ(out, c.slot < 0 ? std::string(" SetDir Error [ ") + c.selected + " ] \n" : std::string());
  }
}

}  // namespace
