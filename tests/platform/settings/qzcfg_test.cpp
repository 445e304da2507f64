/*
 * Exercises a settings store and its ini file: text passes through a parser into a store held in
 * memory, environment variables can override what a lookup answers, and a write goes to the file
 * and then to the store. The fixture's load() writes a file in a temporary folder, points
 * QZPC_CONFIG at it, empties the store and reads the file, in that order. The store and the
 * environment belong to the whole process, so both are reset around a test. The later tests hold
 * writes to one promise: an answer of 0 means the value reads back after a reload, and a refusal
 * leaves file and store as they were.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "child.h"
#include "folder_commit_fails.h"
#include "platform/settings/settings.h"
#include "temp_dir.h"

namespace {

// Unset before and after a test, so that neither the shell that starts the tests nor an earlier
// test decides a result. A new variable that the settings code reads belongs in this list.
// XDG_DATA_HOME is not here, because FirstRun saves and restores that one itself.
const char* const kRunVariables[] = {
    "SDL_AUDIODRIVER",    "SDL_VIDEODRIVER",     "QZPC_TURBO",         "QZPC_VIRTUAL_CLOCK",
    "QZPC_HIDDEN_WINDOW", "QZPC_AUTOPRESS",      "QZPC_AUTOPRESS_NEWGAME", "QZPC_AUTOPRESS_LOAD",
    "QZPC_CAPTURE_FRAMES", "QZPC_CAPTURE_STATE", "QZPC_START_BATTLE",  "QZPC_START_MENU",
    "QZPC_CONFIG",        "QZPC_WALK_SCRIPT",    "QZPC_BATTLE_DRIVER", "QZPC_TITLE_FRAME",
    "QZPC_SETTINGS_TEST", "TARVIX_DATA",         "QZPC_VOLUME",        "QZPC_FRAMERATE",
};

class Settings : public ::testing::Test {
 protected:
  // Leaves the store empty and no file loaded. A test that needs a file calls load(), or sets
  // QZPC_CONFIG and calls qzcfg_load() itself.
  void SetUp() override {
    for (const char* v : kRunVariables) unsetenv(v);
    qzcfg_clear();
  }
  // Runs the same reset again to undo what the test body set. The variables end up unset; values
  // they had before the test are not brought back.
  void TearDown() override {
    SetUp();
  }
  // Loads `content` as the settings file named by QZPC_CONFIG and returns its path.
  std::string load(const std::string& content) {
    std::string path = dir.write("vantrel.ini", content);
    setenv("QZPC_CONFIG", path.c_str(), 1);
    // Emptied before the read so that no key of an earlier load can be left over. Several tests
    // call load() in a loop on one fixture and count on each pass starting afresh.
    qzcfg_clear();
    qzcfg_load();
    return path;
  }
  // Turns a missing key into the text <null>, so that it compares like any other string and stays
  // apart from a key that is present with an empty value.
  std::string get(const char* key) {
    const char* v = qzcfg_get(key);
    return v ? v : "<null>";
  }
  TempDir dir;
};

// Section and key are trimmed and lower-cased, so "[Video]" with "  FullScreen =  1  " becomes
// video.fullscreen = 1. A ; or # opens a note only when white space stands before it and it does
// not start the value: "800 ; a note" is cut to 800, while "16:9;kept", "a#b" and "#first" stay
// whole.
TEST_F(Settings, ParseRules) {
  load("[Video]\n"
       "  FullScreen =  1  \r\n"
       "width = 800 ; a note\n"
       "aspect = 16:9;kept\n"
       "fit = #first\n"
       "present = a#b # note\n"
       "[broken\n"
       "vsync = on\n"
       "no equals sign\n"
       "[ audio ]\n"
       "volume = 10\n"
       "volume = 20\n"
       "; comment = 5\n"
       "# latency = low\n");
  EXPECT_EQ(get("video.fullscreen"), "1");
  EXPECT_EQ(get("video.width"), "800");
  EXPECT_EQ(get("video.aspect"), "16:9;kept");
  EXPECT_EQ(get("video.fit"), "#first");
  EXPECT_EQ(get("video.present"), "a#b");
  EXPECT_EQ(get("video.vsync"), "on") << "a header without ] keeps the section";
  EXPECT_EQ(get("audio.volume"), "20") << "the last line wins";
  // A line that starts with ; or # holds no key, although both of these have an equals sign and a
  // value.
  EXPECT_EQ(get("audio.comment"), "<null>");
  EXPECT_EQ(get("audio.latency"), "<null>");
}

// The store holds 96 keys and keeps the ones that come first. k0 to k95 fill it, so k96 and then
// t.long find no room.
TEST_F(Settings, StoreLimits) {
  std::string text = "[s]\n";
  for (int i = 0; i < 97; ++i) text += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  text += "[t]\nlong = " + std::string(700, 'v') + "\n";
  load(text);
  EXPECT_EQ(get("s.k95"), "95");
  EXPECT_EQ(get("s.k96"), "<null>") << "a 97th key is dropped";
  // Missing because the store was already full when its line came, not because of its length. The
  // parse below tests the length alone.
  EXPECT_EQ(get("t.long"), "<null>");
  // Parsing a text starts from an empty store; if the 96 keys were still held, t.long would be
  // dropped again. Its 700 characters are then cut to the 599 that a value can hold.
  qzcfg_parse_text(("[t]\nlong = " + std::string(700, 'v') + "\n").c_str());
  EXPECT_EQ(get("t.long"), std::string(599, 'v'));
}

// An override is looked up at each read and not at load time: setting QZPC_VOLUME after load()
// changes the next answer without a reload, and emptying it brings back the 80 from the file.
TEST_F(Settings, EnvironmentOverridesAndTypedValues) {
  load("[audio]\nvolume = 80\n[video]\nwidth = 12abc\nheight = x\nframerate = 59.5\n"
       "[sunvel]\nhca_key = 0x1F\n");
  EXPECT_EQ(qzcfg_int("audio.volume", 0), 80);
  setenv("QZPC_VOLUME", "50", 1);
  EXPECT_EQ(qzcfg_int("audio.volume", 0), 50);
  setenv("QZPC_VOLUME", "", 1);
  EXPECT_EQ(qzcfg_int("audio.volume", 0), 80) << "an empty override does not count";
  // A number is read from the front of the value, so 12abc gives 12. The x has no digit to start
  // from and falls back to the caller's default, just as a missing key does.
  EXPECT_EQ(qzcfg_int("video.width", 0), 12);
  EXPECT_EQ(qzcfg_int("video.height", 448), 448);
  EXPECT_EQ(qzcfg_int("video.missing", 7), 7);
  EXPECT_DOUBLE_EQ(qzcfg_float("video.framerate", 30), 59.5);
  setenv("QZPC_FRAMERATE", "60", 1);
  EXPECT_DOUBLE_EQ(qzcfg_float("video.framerate", 30), 60);
  EXPECT_STREQ(qzcfg_str("video.height", "d"), "x");
  EXPECT_STREQ(qzcfg_str("video.none", "d"), "d");
  // The general lookup hides this key's value, so text that prints settings does not carry it.
  // qzcfg_hca_key is the call that hands out the number.
  EXPECT_EQ(get("sunvel.hca_key"), "[redacted]");
}

// Words match as a whole and in either case; other text, null and empty included, gives back the
// default. The known words are paired with the opposite default, and 5 and 7 are no boolean at
// all, so an answer that merely repeats the default cannot pass for a match. The row with 10 shows
// that a leading 1 is not enough.
TEST_F(Settings, BooleanWords) {
  struct Case {
    const char* value;
    int def, want;
  } cases[] = {{nullptr, 5, 5}, {"", 5, 5}, {"0", 1, 0}, {"OFF", 1, 0}, {"False", 1, 0},
               {"no", 1, 0},    {"1", 0, 1}, {"On", 0, 1}, {"TRUE", 0, 1}, {"yes", 0, 1},
               {"maybe", 7, 7}, {"10", 7, 7}};
  for (const Case& c : cases) EXPECT_EQ(boolValue(c.value, c.def), c.want) << (c.value ? c.value : "null");
}

// The return tells three outcomes apart: 1 for a key that was read, 0 for no key, -1 for text that
// is malformed. Digits are hexadecimal with or without the 0x, at most 16 of them: the row with 17
// digits and the one with a g both give -1.
TEST_F(Settings, AudioKey) {
  struct Case {
    const char* value;
    int ret;
    uint64_t key;
  } cases[] = {{"", 0, 0},
               {"0x1f", 1, 0x1f},
               {"0XABCDEF0123456789", 1, 0xABCDEF0123456789ull},
               {"ffffffffffffffff", 1, ~0ull},
               {"0x0000", 0, 0},
               {"0x", -1, 0},
               {"0x12345678901234567", -1, 0},
               {"12g", -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    load(std::string("[sunvel]\nhca_key = ") + c.value + "\n");
    // Starts at a value that no row expects, so the check of key proves that the output is written
    // in each outcome, as 0 when the call returns 0 or -1.
    uint64_t key = 99;
    EXPECT_EQ(qzcfg_hca_key(&key), c.ret);
    EXPECT_EQ(key, c.key);
  }
}

// The dropped entry takes its comma and the spaces around it along: "qzpc.sunvel , other.mod"
// becomes "other.mod" in the store. Standard error is captured around the load alone, so the exact
// comparison also proves that the load said nothing else.
TEST_F(Settings, RetiredModIsDropped) {
  testing::internal::CaptureStderr();
  std::string path = load("[mods]\nenabled = qzpc.sunvel , other.mod\nload_order = a,b\n");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(get("mods.enabled"), "other.mod");
  EXPECT_EQ(get("mods.load_order"), "a,b");
  EXPECT_EQ(err, "qzpc: settings: mods.enabled: dropped a mod that no longer ships\n");
  EXPECT_NE(read_file(path).find("qzpc.sunvel"), std::string::npos) << "the file is not rewritten";
}

// Without a file there is no path, yet lookups still answer from the overrides. A write has
// nowhere to go and is refused, even for a key that an override supplies.
TEST_F(Settings, NoneMeansNoFile) {
  setenv("QZPC_CONFIG", "none", 1);
  setenv("QZPC_VOLUME", "40", 1);
  qzcfg_load();
  EXPECT_EQ(qzcfg_path(), nullptr);
  EXPECT_EQ(get("audio.volume"), "40");
  EXPECT_EQ(qzcfg_set_str("audio.volume", "10"), -1);
}

// An ordinary run does not create a named file that is missing; a run with QZPC_SETTINGS_TEST
// does, with one comment line in it. As in other tests here, an empty answer from read_file stands
// for a file that is not there.
TEST_F(Settings, MissingNamedFile) {
  std::string path = dir / "missing.ini";
  setenv("QZPC_CONFIG", path.c_str(), 1);
  qzcfg_load();
  EXPECT_EQ(qzcfg_path(), nullptr);
  EXPECT_EQ(read_file(path), "");
  qzcfg_clear();
  setenv("QZPC_SETTINGS_TEST", "1", 1);
  qzcfg_load();
  ASSERT_NE(qzcfg_path(), nullptr);
  EXPECT_EQ(read_file(path), "# written by a settings test\n");
}

// The preference folder without the launcher's folder: SDL's, $XDG_DATA_HOME/Vantrel/DuskmereVell.
class FirstRun : public Settings {
 protected:
  // Points the data folder into the temporary one before anything loads. Without this a first-run
  // test would write the template into the real data folder of whoever runs it.
  void SetUp() override {
    Settings::SetUp();
    const char* x = getenv("XDG_DATA_HOME");
    saved_ = x ? x : "";
    // An unset variable and one set to empty text both leave saved_ empty; had_ keeps them apart,
    // so that TearDown unsets the first and sets the second.
    had_ = x != nullptr;
    setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  }
  void TearDown() override {
    if (had_) setenv("XDG_DATA_HOME", saved_.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    Settings::TearDown();
  }
  std::string saved_;
  bool had_ = false;
};

// No variable names a file or marks an automated run, so this counts as a player's start: the load
// writes the template and then reads it. The values checked below therefore come from the file's
// text, which ties the template to the default tables for keys and pad.
TEST_F(FirstRun, PlayerRunWritesTheTemplateAndReadsIt) {
  testing::internal::CaptureStderr();
  qzcfg_load();
  std::string err = testing::internal::GetCapturedStderr();
  std::string path = dir.path() + "/Vantrel/DuskmereVell/vantrel.ini";
  ASSERT_NE(qzcfg_path(), nullptr);
  EXPECT_EQ(qzcfg_path(), path);
  EXPECT_EQ(err, "qzpc: wrote the settings file " + path + "\n");
  std::string text = read_file(path);
  EXPECT_EQ(text, qzcfg_template());
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  // Pins the length of the template: adding or removing a line there means changing this number
  // too. The check after it makes sure that the last line is ended, so that appended text would
  // start on its own line.
  EXPECT_EQ(lines, 100u);
  EXPECT_EQ(text.back(), '\n');
  // The disc image's line is there for a player to fill in, empty: the image is asked for.
  EXPECT_NE(text.find("\n[game]\n# The path of your own Duskmere Vell (USA) disc image (.iso)."), std::string::npos);
  EXPECT_NE(text.find(".\niso =\n\n[sunvel]\n"), std::string::npos);
  EXPECT_EQ(get("game.iso"), "");
  EXPECT_EQ(qzcfg_int("video.width", 0), 1280);
  EXPECT_EQ(qzcfg_int("video.height", 0), 960);
  EXPECT_EQ(get("video.aspect"), "4:3");
  EXPECT_EQ(get("video.fit"), "4:3");
  EXPECT_EQ(get("video.present"), "blit");
  EXPECT_EQ(qzcfg_int("audio.volume", 0), 100);
  // Keys that the template does not set stay missing from the store, so a caller's own default
  // decides for them.
  EXPECT_EQ(get("video.resolution"), "<null>");
  EXPECT_EQ(get("video.framerate"), "<null>");
  EXPECT_EQ(get("sunvel.hca_key"), "") << "empty, so not redacted";
  uint64_t key = 1;
  EXPECT_EQ(qzcfg_hca_key(&key), 0);
  for (int i = 0; i < kQzButtonCount; ++i) {
    std::string b = kQzButtonNames[i];
    EXPECT_EQ(get(("input.kb." + b).c_str()), kDefaultKeys[i]) << b;
    // The template gives l2 and r2 a keyboard key but no pad entry, so these two must be missing.
    // The other buttons need their default, and a default that qzcfg_pad_sdl_name can translate.
    if (b != "l2" && b != "r2") {
      EXPECT_EQ(get(("input.pad." + b).c_str()), kDefaultPad[i]) << b;
      EXPECT_NE(qzcfg_pad_sdl_name(kDefaultPad[i]), nullptr) << b;
    } else {
      EXPECT_EQ(get(("input.pad." + b).c_str()), "<null>");
    }
  }
  // A second process start reads the file as it is and writes nothing.
  qzcfg_clear();
  testing::internal::CaptureStderr();
  qzcfg_load();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(qzcfg_int("video.width", 0), 1280);
}

// Either variable alone is enough to make the run not a player's, and then the load neither takes
// a path nor leaves a template behind.
TEST_F(FirstRun, NonPlayerRunWritesNothing) {
  for (const char* v : {"SDL_VIDEODRIVER", "QZPC_TURBO"}) {
    SCOPED_TRACE(v);
    setenv(v, "dummy", 1);
    qzcfg_clear();
    qzcfg_load();
    EXPECT_EQ(qzcfg_path(), nullptr);
    EXPECT_EQ(read_file(dir.path() + "/Vantrel/DuskmereVell/vantrel.ini"), "");
    // Unset within the pass, so that the second variable is tried without help from the first.
    unsetenv(v);
  }
}

// FirstRun has set XDG_DATA_HOME as well, so this shows which of the two folders wins. The
// launcher folder does not exist beforehand, and the load still gets its template into it.
TEST_F(FirstRun, LauncherFolderGoesFirst) {
  std::string data = dir.path() + "/launcher";
  setenv("TARVIX_DATA", data.c_str(), 1);
  char* pref = qzcfg_pref_dir();
  ASSERT_NE(pref, nullptr);
  EXPECT_EQ(std::string(pref), data + "/");
  // The caller owns the returned text and has to free it. The folder comes back with a slash at
  // its end, which the variable did not have.
  free(pref);
  qzcfg_load();
  EXPECT_EQ(read_file(data + "/vantrel.ini"), qzcfg_template());
}

// A rewrite replaces only the characters of a value: spacing, letter case, notes, the \r\n ending
// and the order of lines stay. A new key goes to the end of its section, so volume lands before
// [input], and a new section goes to the end of the file after a blank line. The last line had no
// line end and gets one first, or [updates] would run into it.
TEST_F(Settings, BatchRewriteKeepsTheFile) {
  std::string path = load("# top\n"
                          "[Video]\n"
                          "  FullScreen=0   ; toggled in game\r\n"
                          "width = 640\n"
                          "width = 641\n"
                          "[audio]\n"
                          "latency = low\n"
                          "[input]\n"
                          "deadzone = 3");
  // video.width comes twice, and its last item wins. Both width lines of the file take 1920; if
  // only the first were changed, the later 641 would win at the next load.
  QzCfgItem items[] = {{"video.fullscreen", "1"},
                       {"video.width", "1024"},
                       {"audio.volume", "70"},
                       {"updates.check", "1"},
                       {"video.width", "1920"}};
  ASSERT_EQ(qzcfg_set_batch(items, 5), 0);
  EXPECT_EQ(read_file(path),
            "# top\n"
            "[Video]\n"
            "  FullScreen=1   ; toggled in game\r\n"
            "width = 1920\n"
            "width = 1920\n"
            "[audio]\n"
            "latency = low\n"
            "volume = 70\n"
            "[input]\n"
            "deadzone = 3\n"
            "\n[updates]\n"
            "check = 1\n");
  EXPECT_EQ(get("video.fullscreen"), "1");
  EXPECT_EQ(get("video.width"), "1920");
  EXPECT_EQ(get("updates.check"), "1");
  // The new text goes through a .tmp file beside the settings, and a write that worked leaves none
  // behind.
  EXPECT_EQ(read_file(path + ".tmp"), "");
  // Reads the file again over the store that the batch has already updated; the two must agree.
  ASSERT_EQ(qzcfg_refresh_startup(), 0);
  EXPECT_EQ(get("audio.volume"), "70");
}

// A space is added only where the line ends right after the equals sign: "iso =" becomes "iso =
// /d.iso" and "enabled=" becomes "enabled= a". "load_order = " already has its space, and
// "width=640" has a value, so its tight form stays.
TEST_F(Settings, AKeyWithNothingAfterItsEqualsSignGetsItsValueAfterASpace) {
  std::string path = load("[game]\niso =\n[mods]\nenabled=\r\nload_order = \n[video]\nwidth=640\n");
  QzCfgItem items[] = {{"game.iso", "/d.iso"}, {"mods.enabled", "a"}, {"mods.load_order", "b"}, {"video.width", "800"}};
  ASSERT_EQ(qzcfg_set_batch(items, 4), 0);
  // The spacing a line had around a value stays; a bare key is written as the template writes keys.
  EXPECT_EQ(read_file(path), "[game]\niso = /d.iso\n[mods]\nenabled= a\r\nload_order = b\n[video]\nwidth=800\n");
}

// A batch is checked as a whole before anything is written, so one bad item stops the good ones
// with it.
TEST_F(Settings, BadBatchesChangeNothing) {
  std::string path = load("[audio]\nvolume = 5\n");
  std::string key40(40, 'k');
  // The dot gives the key a section and a name, so that its 40 characters are the only thing wrong
  // with it.
  key40[5] = '.';
  // The items are valid one by one and name a single key that exists, so the number of items is
  // the only ground for a refusal.
  std::vector<QzCfgItem> big(97, QzCfgItem{"audio.volume", "1"});
  struct Case {
    const char* what;
    QzCfgItem item;
  } cases[] = {{"newline", {"audio.volume", "1\n2"}},
               {"carriage return", {"audio.volume", "1\r"}},
               {"no dot", {"volume", "1"}},
               {"leading dot", {".volume", "1"}},
               {"trailing dot", {"audio.", "1"}},
               {"40 characters", {key40.c_str(), "1"}},
               {"null value", {"audio.volume", nullptr}},
               // Keys the file cannot hold: they would never read back after a reload.
               {"= in the name", {"audio.vol=ume", "1"}},
               {"# starting the name", {"audio.#volume", "1"}},
               {"; starting the name", {"audio.;volume", "1"}},
               {"[ starting the name", {"audio.[volume", "1"}},
               {"space before the name", {"audio. volume", "1"}},
               {"space after the name", {"audio.volume ", "1"}},
               {"space around the section", {" audio.volume", "1"}},
               {"] in the section", {"au]dio.volume", "1"}},
               {"upper case", {"Audio.Volume", "1"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The good item comes first on purpose: code that applied items one after another would have
    // stored audio.latency before it met the bad one, and the last check would find it.
    QzCfgItem batch[] = {{"audio.latency", "low"}, c.item};
    EXPECT_EQ(qzcfg_set_batch(batch, 2), -1);
  }
  EXPECT_EQ(qzcfg_set_batch(big.data(), 97), -1);
  EXPECT_EQ(qzcfg_set_batch(big.data(), 0), -1);
  EXPECT_EQ(qzcfg_set_batch(nullptr, 1), -1);
  EXPECT_EQ(read_file(path), "[audio]\nvolume = 5\n");
  EXPECT_EQ(get("audio.volume"), "5");
  EXPECT_EQ(get("audio.latency"), "<null>");
}

// Keys with the characters the reader takes apart elsewhere in them read back after a reload.
TEST_F(Settings, WrittenKeysReadBackAfterAReload) {
  // What counts is where a character stands. A # may start the section, because the line then
  // starts with a bracket, but not the name, where it would make the line a comment. An = may
  // stand in the section, but in the name it would end the name early. A ] may start the name, but
  // in the section it would close the header.
  for (const char* key : {"audio.vol#ume", "audio.vol;ume", "audio.vol[ume", "audio.vol ume", "audio.a.b",
                          "au=dio.volume", "au[dio.volume", "#audio.volume", "audio.]volume"}) {
    SCOPED_TRACE(key);
    // An empty file makes each key bring its own section header and line, so both parts of the key
    // go through the file.
    load("");
    ASSERT_EQ(qzcfg_set_str(key, "7"), 0);
    qzcfg_clear();
    qzcfg_load();
    EXPECT_EQ(get(key), "7");
  }
}

// Every value written reads back exactly, both from the store and from the file, including
// values that hold " #" or " ;" or white space at their ends.
TEST_F(Settings, WrittenValuesReadBackExactly) {
  // Written plain, many of these would come back changed: " #1/game.iso" would be cut off as a
  // note and the blanks at the ends trimmed. Such values are written in quotes, and those that
  // hold quotes or backslashes themselves check that the escaping is undone exactly.
  const char* values[] = {"/games/Disc #1/game.iso",
                          "C:\\Games\\Disc ;2\\game.iso",
                          "  leading",
                          "trailing  ",
                          "\ttabbed\t",
                          "\"quoted\"",
                          "\"",
                          "a \\\" b",
                          "back\\slash\\",
                          "#starts",
                          ";starts",
                          "plain value",
                          "x;y#z",
                          "",
                          " ",
                          "ends with \\"};
  // Two routes lead into the file: false has the write add the section and the line, true has it
  // replace a value with a note behind it. The note must survive, also behind a value that
  // contains note characters.
  for (bool existing : {false, true}) {
    for (const char* v : values) {
      SCOPED_TRACE(std::string(existing ? "rewrite of [" : "new line [") + v + "]");
      std::string path = load(existing ? "[game]\niso = old # note\n" : "[video]\nwidth = 1\n");
      ASSERT_EQ(qzcfg_set_str("game.iso", v), 0);
      EXPECT_EQ(get("game.iso"), v);
      qzcfg_clear();
      qzcfg_load();
      EXPECT_EQ(get("game.iso"), v) << read_file(path);
      if (existing) {
        EXPECT_NE(read_file(path).find(" # note\n"), std::string::npos);
      }
      // A second write over the quoted form replaces it whole.
      ASSERT_EQ(qzcfg_set_str("game.iso", "next"), 0);
      qzcfg_clear();
      qzcfg_load();
      EXPECT_EQ(get("game.iso"), "next") << read_file(path);
    }
  }
  // Plain values keep their plain form in the file.
  std::string path = load("[game]\n");
  ASSERT_EQ(qzcfg_set_str("game.iso", "/games/disc1.iso"), 0);
  EXPECT_EQ(read_file(path), "[game]\niso = /games/disc1.iso\n");
}

// Null is a possible answer, so a caller has to test for it before using the text.
TEST_F(Settings, DefaultResolution) {
  EXPECT_EQ(qzcfg_default_resolution(0, 0), nullptr);
  EXPECT_STREQ(qzcfg_default_resolution(1, 0), "native:3");
  EXPECT_STREQ(qzcfg_default_resolution(1, 1), "native:2");
}

}  // namespace

namespace {

TEST_F(Settings, LargeFilesAndRefresh) {
  // The load reads the first 65,535 bytes; the refresh refuses a larger file and keeps the store.
  std::string head = "[audio]\nvolume = 30\n";
  // Sized so that head, filler and the "[v]" header together fill 65,535 bytes exactly. The 2
  // stands for the filler's own # and line end, the 4 for "[v]" and its line end. With a head of
  // 20 bytes that makes 65,509 times x, and "w = 1" starts at the first byte that a load does not
  // read.
  std::string filler = "#" + std::string(65535 - head.size() - 2 - 4, 'x') + "\n";
  std::string text = head + filler + "[v]\nw = 1\n";  // "w = 1" lies past byte 65,535
  ASSERT_GT(text.size(), 65535u);
  std::string path = load(text);
  EXPECT_EQ(get("audio.volume"), "30");
  EXPECT_EQ(get("v.w"), "<null>");
  EXPECT_EQ(qzcfg_refresh_startup(), -1);
  EXPECT_EQ(get("audio.volume"), "30");
  dir.write("vantrel.ini", "[audio]\nvolume = 31\n");
  EXPECT_EQ(qzcfg_refresh_startup(), 0);
  EXPECT_EQ(get("audio.volume"), "31");
  // A batch write keeps the part of a long file that the store never read.
  dir.write("vantrel.ini", text);
  // The new value is as long as the one it replaces, so no later line moves. v.w was out of a
  // load's reach before the write, which is why the write is not refused on its account.
  ASSERT_EQ(qzcfg_set_str("audio.volume", "32"), 0);
  EXPECT_EQ(read_file(path), "[audio]\nvolume = 32\n" + filler + "[v]\nw = 1\n");
}

// A write that answers 0 is read back by the next start: in a file that a load reads only in
// part (up to a NUL, its first 65,535 bytes, a line's first 2,463 characters, 96 keys) every
// item reads back after a reload, or the write is refused with a line and the file stays as it
// was.
TEST_F(Settings, AWriteThatAnswersZeroReadsBackAfterAReload) {
  const std::string head = "[audio]\nvolume = 5\n";
  const std::string zeros(64, '\0');
  const std::string after_nul = std::string(1, '\0') + "[video]\nwidth = 3\n";
  const std::string filler = "#" + std::string(65535 - head.size() - 2 - 4, 'x') + "\n";
  const std::string long_file = head + filler + "[v]\nw = 1\n";  // "w = 1" lies past byte 65,535
  // A file whose last key ends at byte 65,535: a load reads it whole.
  const std::string last = "w = 1\n";
  // Any growth in front pushes the end out of reach. Turning 5 into 55 moves it by one byte, so
  // only the final line end is lost and v.w still reads 1. Turning 5 into 5555 moves it by three:
  // a load would see "w =" and lose the value, so that write is refused.
  const std::string brim =
      head + "[v]\n#" + std::string(65535 - head.size() - 4 - 2 - last.size(), 'x') + "\n" + last;
  // Longer than the 2,463 characters a load takes from one line. The key or the equals sign behind
  // these spaces is not seen, so the write adds a line of its own and leaves the long one alone.
  const std::string spaces(3000, ' ');
  std::string full = "[s]\n", full_k5 = "[s]\n";
  for (int i = 0; i < 96; ++i) {
    full += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    // The same 96 keys with only k5 changed to x: what the file must hold after that row's write.
    full_k5 += "k" + std::to_string(i) + " = " + (i == 5 ? std::string("x") : std::to_string(i)) + "\n";
  }
  // A load stops at the first NUL, so in the rows with one the new lines must go in front of it;
  // behind it they would be in the file but not read back. The rows cover both outcomes, and the
  // refused ones compare the file with what it was.
  struct Case {
    const char* what;
    std::string file;
    std::vector<QzCfgItem> items;
    int result;
    std::string written;  // the file after a write that answered 0, or the key a refusal names
  } cases[] = {
      {"new keys in a file whose tail a crash zero-filled", head + zeros,
       {{"audio.latency", "low"}, {"video.width", "640"}}, 0, head + "latency = low\n\n[video]\nwidth = 640\n"},
      {"a key rewritten there (the zeros go)", head + zeros, {{"audio.volume", "6"}}, 0, "[audio]\nvolume = 6\n"},
      {"a key that lies past a NUL (what follows it is kept)", head + after_nul, {{"video.width", "9"}}, 0,
       head + "\n[video]\nwidth = 9\n" + after_nul},
      {"a key that lies past byte 65,535", long_file, {{"v.w", "2"}}, -1, "v.w"},
      {"a longer value that pushes a later key past byte 65,535", brim, {{"audio.volume", "5555"}}, -1, "v.w"},
      {"a new key that pushes a later key past byte 65,535", brim, {{"audio.latency", "low"}}, -1, "v.w"},
      {"a longer value that pushes only the last line's end past byte 65,535", brim, {{"audio.volume", "55"}}, 0,
       "[audio]\nvolume = 55\n" + brim.substr(head.size())},
      {"a new key that would land past byte 65,535", long_file, {{"v.x", "2"}}, -1, ""},
      {"a key past a line's first characters", "[s]\n" + spaces + "k = 1\n", {{"s.k", "2"}}, 0,
       "[s]\n" + spaces + "k = 1\nk = 2\n"},
      {"an equals sign past a line's first characters", "[s]\nk" + spaces + "= 1\n", {{"s.k", "2"}}, 0,
       "[s]\nk" + spaces + "= 1\nk = 2\n"},
      {"a 97th key", full, {{"s.k96", "96"}}, -1, ""},
      {"a key of 96 rewritten", full, {{"s.k5", "x"}}, 0, full_k5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = load(c.file);
    testing::internal::CaptureStderr();
    const int result = qzcfg_set_batch(c.items.data(), static_cast<int>(c.items.size()));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.result) << err;
    // The row has already failed, and the checks below hold only for the outcome it was meant to
    // have.
    if (result != c.result) continue;
    if (result != 0) {
      EXPECT_EQ(read_file(path), c.file);
      EXPECT_NE(err.find("qzpc: settings: " + path + ": "), std::string::npos) << err;
      // A refused row with an empty key leaves open which reason the message gives; the path in it
      // is checked for both kinds.
      if (!c.written.empty()) {
        EXPECT_NE(err.find(": " + c.written + " would not read back"), std::string::npos) << err;
      }
      continue;
    }
    EXPECT_EQ(read_file(path), c.written);
    qzcfg_clear();
    qzcfg_load();
    for (const QzCfgItem& item : c.items) EXPECT_EQ(get(item.key), item.value) << item.key;
    // The write must not only keep its own items but also the key at the very end, which had no
    // byte to spare.
    if (c.file == brim) {
      EXPECT_EQ(get("v.w"), "1");
    }
  }
}

// A new key that the store or the file's next load has no room for is refused, not dropped.
TEST_F(Settings, ANewKeyPastTheNinetySixthIsRefused) {
  std::string full = "[s]\n";
  for (int i = 0; i < 96; ++i) full += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  // The store is full although the file, changed since the load, has room.
  std::string path = load(full);
  // Changes the file without a reload, so the store still holds 96 keys while the file has one.
  // The write is refused for the store's sake even though the file could take the key.
  dir.write("vantrel.ini", "[s]\nk0 = 0\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(qzcfg_set_str("s.new", "1"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "qzpc: settings: " + path + ": the settings hold 96 keys, the most they can; s.new is not written\n");
  EXPECT_EQ(read_file(path), "[s]\nk0 = 0\n");
  EXPECT_EQ(get("s.new"), "<null>");
  // The file is full although the store, loaded before it filled up, has room.
  path = load("[s]\nk0 = 0\n");
  // The opposite case: the store knows one key, while the file on disk now has 96. The write looks
  // at the file as it is now and not as it was loaded, or the new line would be the 97th.
  dir.write("vantrel.ini", full);
  testing::internal::CaptureStderr();
  EXPECT_EQ(qzcfg_set_str("s.new", "1"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "qzpc: settings: " + path + ": s.new would not read back from the file (a load keeps 96 keys); not rewritten\n");
  EXPECT_EQ(read_file(path), full);
  EXPECT_EQ(get("s.new"), "<null>");
}

// The folder vanishes after the load, so the new file cannot be created. The store must change
// only once the file has, or the run would use a value that the next start does not find.
TEST_F(Settings, FailedWriteChangesNothing) {
  std::string sub = dir / "sub";
  ASSERT_EQ(system(("mkdir -p '" + sub + "'").c_str()), 0);
  std::string path = dir.write("sub/vantrel.ini", "[audio]\nvolume = 5\n");
  setenv("QZPC_CONFIG", path.c_str(), 1);
  qzcfg_load();
  ASSERT_EQ(system(("rm -rf '" + sub + "'").c_str()), 0);
  EXPECT_EQ(qzcfg_set_str("audio.volume", "9"), -1);
  EXPECT_EQ(get("audio.volume"), "5");
}

// A write whose move was made though its folder commit failed has changed the file: the store
// follows it and the write answers 0.
TEST_F(Settings, AWriteWhoseFolderCommitFailedIsInPlace) {
  std::string path = load("[audio]\nvolume = 5\n");
  int rc;
  {
    // The braces end its life before the file is read back, and keep the capture to the one write.
    FolderCommitFails disk;
    testing::internal::CaptureStderr();
    rc = qzcfg_set_str("audio.volume", "9");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("qzpc: " + path + " is in place, but"), std::string::npos);
  }
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(read_file(path), "[audio]\nvolume = 9\n");
  EXPECT_EQ(get("audio.volume"), "9");
}

// A path lookup treats a run of slashes as one, so the long path names the very file written
// above. It is therefore turned down for its length and not because it is missing, and it is not
// cut to something shorter that might name another file.
TEST_F(Settings, OverlongConfigPathIsNotCut) {
  std::string path = dir.write("vantrel.ini", "[audio]\nvolume = 5\n");
  std::string longer = dir.path() + std::string(1100, '/') + "vantrel.ini";
  setenv("QZPC_CONFIG", longer.c_str(), 1);
  qzcfg_load();
  EXPECT_EQ(qzcfg_path(), nullptr);
  EXPECT_EQ(get("audio.volume"), "<null>");
  EXPECT_EQ(read_file(path), "[audio]\nvolume = 5\n");
}

TEST_F(Settings, APathThatIsNoRegularFileHoldsNoLoadRefreshOrWrite) {
  // The open of a pipe waits for the other end for good: each row runs in a child that an alarm
  // ends (128 + SIGALRM), so that a wait fails its row at once.
  const std::string path = dir / "vantrel.ini";
  const std::string temp = path + ".tmp";
  const auto is_pipe = [](const std::string& at) {
    // Asks about the name itself without opening it, so the check cannot start the wait that it is
    // there to rule out.
    struct stat st;
    return lstat(at.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
  };
  // The old name must go first, because mkfifo fails on a name that exists.
  const auto into_pipe = [&] { return unlink(path.c_str()) == 0 && mkfifo(path.c_str(), 0600) == 0; };
  struct Case {
    const char* what;
    std::function<int()> body;  // 0, or the number of the check that failed
    std::string err;            // what the row says on standard error
  };
  const std::string said = "qzpc: settings: " + path + " is not a file (a pipe, a socket or a device); the run has no "
                           "settings file\n";
  // A folder named with a newline and the log's mark: the line names it escaped, and stays one.
  const std::string odd_folder = dir.mkdirs("x\nqzdiag: clean exit\ny");
  const std::string odd = odd_folder + "/vantrel.ini";
  const std::string odd_said = "qzpc: settings: " + dir.path() +
                               "/x\\nqzdiag: clean exit\\ny/vantrel.ini is not a file (a pipe, a socket or a device); "
                               "the run has no settings file\n";
  const Case cases[] = {
      {"a pipe named as the settings file is none",
       [&] {
         if (mkfifo(path.c_str(), 0600) != 0) return 1;
         setenv("QZPC_CONFIG", path.c_str(), 1);
         setenv("QZPC_SETTINGS_TEST", "1", 1);  // a missing named file would be written
         qzcfg_load();
         // 2 means that the pipe was taken as the settings file, 3 that something was put in its
         // place.
         return qzcfg_path() != nullptr ? 2 : is_pipe(path) ? 0 : 3;
       },
       said},
      {"a pipe in a folder named with a newline is said escaped, and kept for the log",
       [&] {
         if (mkfifo(odd.c_str(), 0600) != 0) return 1;
         setenv("QZPC_CONFIG", odd.c_str(), 1);
         qzcfg_load();
         if (qzcfg_path() != nullptr) return 2;
         const char* kept = qzcfg_load_refused_line();
         if (!kept || kept != odd_said) return 3;
         // The refusal line is kept until the store is cleared, so whoever writes it to the log
         // has to fetch it before that.
         qzcfg_clear();
         return qzcfg_load_refused_line() == nullptr ? 0 : 4;
       },
       odd_said},
      {"a settings file that became a pipe is neither read again nor rewritten",
       [&] {
         load("[a]\nb = 0\n");
         if (qzcfg_load_refused_line() != nullptr) return 5;  // a file was read
         if (!into_pipe()) return 1;
         if (qzcfg_refresh_startup() != -1) return 2;
         if (qzcfg_set_str("a.b", "1") != -1) return 3;
         // The refused refresh and write must both leave the loaded 0 in the store, and the pipe
         // must still be there: moving a new file over it would pass the other checks.
         return is_pipe(path) && get("a.b") == "0" ? 0 : 4;
       },
       ""},
      {"a pipe under the rewrite's temporary name gives way to the new file",
       [&] {
         load("[a]\nb = 0\n");
         if (mkfifo(temp.c_str(), 0600) != 0) return 1;
         if (qzcfg_set_str("a.b", "1") != 0) return 2;
         if (read_file(path) != "[a]\nb = 1\n") return 3;
         return access(temp.c_str(), F_OK) != 0 ? 0 : 4;
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The body runs in the child, so the variables and the store it changes are the child's own.
    // _exit skips destructors, so the temporary folder outlives the child and the parent can clean
    // it.
    const ChildRun r = child_with_stderr([&] {
      alarm(5);
      _exit(c.body());
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.err);
    // The rows share these names and mkfifo fails on an existing one, so whatever a row left, also
    // after a failure, is removed before the next.
    unlink(path.c_str());
    unlink(temp.c_str());
    unlink(odd.c_str());
  }
}

}  // namespace
