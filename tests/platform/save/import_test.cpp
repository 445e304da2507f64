// The save import driver: the command line as a user meets it (the built program run with a
// temporary save folder), slot choice, replacement, the errors of every source and format, a
// card folder left byte for byte as it was after a failed import, and imports interrupted at
// every file operation recovering on the next mount.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fault_ops.h"
#include "platform/save/import.h"
#include "platform/save/memcard.h"
#include "platform/save/transaction.h"
#include "run_program.h"
#include "save_builder.h"
#include "temp_dir.h"

namespace {

using namespace save_builder;

// Every entry below `root` with its content ("<dir>", "<link>target" or the file's bytes).
std::map<std::string, std::string> snapshot(const std::string& root) {
  // Keys are paths relative to the root, such as "slot/icon.sys", so two snapshots compare equal
  // exactly when names, kinds and contents agree. Times and modes are not recorded, so a change in
  // those alone goes unnoticed.
  std::map<std::string, std::string> out;
  // A std::function rather than a plain auto lambda, because the walk calls itself by name for
  // each subfolder and needs a declared type for that.
  std::function<void(const std::string&)> walk = [&](const std::string& rel) {
    const std::string dir = rel.empty() ? root : root + "/" + rel;
    DIR* d = opendir(dir.c_str());
    // A folder that cannot be opened adds no entries, so a card folder that does not exist gives
    // the same empty map as one with nothing in it.
    if (!d) return;
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      const std::string r = rel.empty() ? name : rel + "/" + name;
      const std::string full = root + "/" + r;
      struct stat st;
      // lstat describes a link itself, not its target. A link is therefore recorded as a link and
      // a linked folder is never walked, which also keeps the walk from going round a loop of
      // links.
      lstat(full.c_str(), &st);
      if (S_ISDIR(st.st_mode)) {
        out[r] = "<dir>";
        walk(r);
      } else if (S_ISLNK(st.st_mode)) {
        char target[512] = {};
        // readlink writes no terminating zero, so the string takes its length from the return
        // value. At most 511 characters of the target are kept.
        out[r] = "<link>" + std::string(target, readlink(full.c_str(), target, sizeof target - 1));
      } else {
        out[r] = read_file(full);
      }
    }
    closedir(d);
  };
  walk("");
  return out;
}

// The addition to a message about a source: the source and how it was read.
std::string from(const std::string& source, const std::string& tried) { return " (" + source + ": " + tried + ")"; }
// This stands in the "how it was read" place of from() for a file that no reader recognised, where
// the other messages name the one format that was tried.
const char kUnknownKind[] =
    "not a save file of any format this program reads: a memory-card image, or a PSU, PSV, MAX, CBS or SharkPort "
    "file";

// The bound of a run that refuses its source or imports one small save: such a run ends in tens
// of milliseconds, so a run that waits for good (an open of a pipe) fails its row at this bound,
// far beyond a loaded machine's start, rather than at the entry's.
constexpr int kQuickRunBoundMs = 5000;

// A save folder root with a card folder "mc0", and the program run against it.
struct Card {
  // The order of these three members matters: members are initialised as declared, and both paths
  // come from calls on dir. Every Card makes its own folders, so a test that needs a clean card
  // just declares another one.
  TempDir dir;
  std::string root = dir.mkdirs("save");
  std::string path = dir.mkdirs("save/mc0");

  // Puts a save into a slot folder directly (an earlier save of the player).
  void occupy(unsigned slot, uint8_t seed = 90) const {
    // The default seed 90 is one that no import here uses, so a save put here beforehand can be
    // told by its bytes from an imported save of the same slot.
    Save s = slot_save(slot, seed);
    write_folder(path + "/" + s.name, s);
  }
  // `bound_ms` (when above 0) ends a run that takes longer, with exit code 128 + SIGKILL.
  RunResult run(const std::vector<std::string>& args, int bound_ms = 0) const {
    std::vector<std::string> all = {"--import-save"};
    all.insert(all.end(), args.begin(), args.end());
    RunLimits limits;
    limits.timeout_ms = bound_ms;
    // The program is given the root and picks "mc0" below it. The witness variables are named so
    // that the run does not take them from the test's own environment: with them set, messages
    // start with a witness prefix and the exact comparisons would fail.
    return run_program(VANTREL_EXE, all, {{"QZPC_SAVE_DIR", root}}, {"QZPC_MOD_WITNESS", "QZPC_INPUT"}, limits);
  }
  std::string slot_file(unsigned slot, const std::string& name) const {
    return read_file(path + "/" + slot_name(slot) + "/" + name);
  }
  // The slot holds the save's files, its game file under the slot's own name.
  void expect_holds(unsigned slot, const Save& save) const {
    SCOPED_TRACE("slot " + std::to_string(slot));
    for (const File& f : save.files) {
      // A save's game file has the same name as its folder, so it must follow the slot. For a save
      // of slot 3 imported into slot 1, the file called slot_name(3) in the source is looked for
      // as slot_name(1); icon.sys and the others keep their names.
      const std::string name = f.name == save.name ? slot_name(slot) : f.name;
      EXPECT_EQ(slot_file(slot, name), f.data) << name;
    }
    // Only the presence of a metadata file with some content is checked here; the times that it
    // carries are checked by the in-process tests.
    EXPECT_NE(slot_file(slot, ".qzsave-meta"), "");
  }
  std::string imported(const std::vector<unsigned>& slots, const std::string& notes = "") const {
    // For slots {2, 1} this gives "qzpc: Imported 2 save(s) to <card>; slots 2 1". The slots stand
    // in the order of the collected saves, not sorted, and notes must bring its own "; " in front.
    std::string line = "qzpc: Imported " + std::to_string(slots.size()) + " save(s) to " + path + "; slots";
    for (unsigned s : slots) line += " " + std::to_string(s);
    return line + notes + "\n";
  }
};

TEST(ImportProgram, UsageAndSlotErrorsExitWithTwo) {
  Card card;
  RunResult usage = card.run({});
  EXPECT_EQ(usage.exit_code, 2);
  EXPECT_EQ(usage.err,
            "Usage: qzpc --import-save FILE_OR_FOLDER [--slot N]\n"
            "Slots are zero-based (0..15); --slot explicitly replaces that slot.\n");
  for (const char* slot : {"16", "-1", "3x", ""}) {
    // No save.psu is written, yet the exit code is 2 and not the 1 of a missing file: the slot is
    // checked before the source is opened. "3x" makes sure that a number followed by other text is
    // refused and not read as 3.
    RunResult r = card.run({"save.psu", "--slot", slot});
    EXPECT_EQ(r.exit_code, 2) << slot;
    EXPECT_EQ(r.err, "qzpc: --slot must be 0 through 15\n") << slot;
  }
  EXPECT_EQ(card.run({"a", "--slot", "3"}).exit_code, 1);  // well formed: a missing file
  EXPECT_TRUE(snapshot(card.path).empty());
}

TEST(ImportProgram, MissingFileAndFileThatIsNoSave) {
  Card card;
  RunResult missing = card.run({card.dir / "nothing.psu"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err,
            "qzpc: Cannot read save container" + from(card.dir / "nothing.psu", "No such file or directory") + "\n");
  const std::string notes = card.dir.write("notes.txt", std::string(3000, 'n'));
  // Text that fits no format ends with the PSU reader's message, but the addition lists the known
  // formats and does not claim that the file was a PSU.
  RunResult text = card.run({notes});
  EXPECT_EQ(text.exit_code, 1);
  EXPECT_EQ(text.err, "qzpc: Invalid PSU directory headers" + from(notes, kUnknownKind) + "\n");
  // A pipe held the import in its open for good.
  const std::string pipe = card.dir.file("pipe.psu");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // Opening a pipe for reading waits until somebody opens it for writing, and nobody does here. A
  // run stuck there is killed at the bound and returns 137 (128 + 9), so this check fails instead
  // of the whole program hanging.
  RunResult piped = card.run({pipe}, kQuickRunBoundMs);
  EXPECT_EQ(piped.exit_code, 1);
  EXPECT_EQ(piped.err, "qzpc: Cannot read save container" + from(pipe, "not a file (a pipe, a socket or a device)") + "\n");
  RunResult empty_folder = card.run({card.dir.mkdirs("empty")});
  EXPECT_EQ(empty_folder.exit_code, 1);
  EXPECT_EQ(empty_folder.err,
            "qzpc: No Duskmere Vell saves found" + from(card.dir / "empty", "read as a folder of save folders") + "\n");
  EXPECT_TRUE(snapshot(card.path).empty());
}

TEST(ImportProgram, EveryFormatLandsInTheFirstFreeSlotWithItsGameFileRenamed) {
  const Save save = slot_save(3, 5);
  struct Case {
    const char* file;
    std::string bytes;
  };
  const Case cases[] = {{"s.psu", psu(save)},       {"s.psv", psv(save)},  {"s.max", max(save)},
                        {"s.cbs", cbs(save)},       {"s.sps", sharkport(save)},
                        {"card.ps2", card_image({save})}, {"card512.ps2", card_image({save}, [] {
                                                             // The knobs are changed inside a lambda called on
                                                             // the spot, which lets a changed copy of the
                                                             // defaults stand within the table's initialiser.
                                                             CardKnobs k;
                                                             k.spare = false;
                                                             return k;
                                                           }())}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Each format gets a card of its own. On a shared one the second format would find slot 1
    // taken by the first, go to slot 2 and report the save as already on the card.
    Card card;
    card.occupy(0);
    card.occupy(3);  // the save's own slot is taken: it goes to the lowest free one
    RunResult r = card.run({card.dir.write(c.file, c.bytes)});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, card.imported({1}));
    card.expect_holds(1, save);
    // The save already in slot 3 was made with seed 90 and the imported one with seed 5, so equal
    // bytes here show that the import did not write over it.
    EXPECT_EQ(card.slot_file(3, slot_name(3)), slot_save(3, 90).files[0].data);  // untouched
  }
}

TEST(ImportProgram, OwnSlotIsKeptWhenFree) {
  Card card;
  const Save save = slot_save(3, 5);
  RunResult r = card.run({card.dir.write("s.psu", psu(save))});
  EXPECT_EQ(r.err, card.imported({3}));
  card.expect_holds(3, save);
  // The import leaves only the slot folder: no journal, staging or backup.
  std::vector<std::string> names;
  ASSERT_EQ(qzsave::list_sorted(card.path.c_str(), &names), 0);
  EXPECT_EQ(names, std::vector<std::string>{slot_name(3)});
}

TEST(ImportProgram, SlotOptionReplacesThatSlot) {
  Card card;
  card.occupy(5);
  // A file that the new save does not have. It tells a replaced folder from a merged one: if the
  // import only wrote its files over the old ones, this one would survive.
  card.dir.write("save/mc0/" + slot_name(5) + "/old-extra", "x");
  const Save save = slot_save(2, 8);
  RunResult r = card.run({card.dir.write("s.max", max(save)), "--slot", "5"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, card.imported({5}, "; slot 5 was replaced"));
  card.expect_holds(5, save);
  EXPECT_FALSE(snapshot(card.path).count(slot_name(5) + "/old-extra"));
  // The save's own slot 2 is free, but --slot decides alone: the save must not land in both
  // places.
  EXPECT_FALSE(snapshot(card.path).count(slot_name(2)));
}

TEST(ImportProgram, TheSameSaveAgainOrAReplacedSlotIsSaid) {
  Card card;
  const Save save = slot_save(3, 5);
  const std::string src = card.dir.write("s.psu", psu(save));
  EXPECT_EQ(card.run({src}).err, card.imported({3}));
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string line;
  };
  // Same slot as the first save but another seed, so it has different game data and must not be
  // reported as a copy.
  const std::string other = card.dir.write("other.psu", psu(slot_save(3, 6)));
  const Case cases[] = {
      {"the same save again", {src}, card.imported({0}, "; the save put in slot 0 was already on the card in slot 3")},
      {"another save of the same slot", {other}, card.imported({1})},
      {"the same save into a free slot", {src, "--slot", "9"},
       card.imported({9}, "; the save put in slot 9 was already on the card in slot 0")},
      {"a slot replaced", {other, "--slot", "3"}, card.imported({3}, "; slot 3 was replaced")},
  };
  // The rows share one card and depend on their order. Slot 3 holds the save at the start; the
  // first row adds a copy in slot 0, the second puts the other save in slot 1, and the third finds
  // copies in 0 and 3 and names the lower. The last replaces slot 3 and mentions only that,
  // although slot 1 holds the same save.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunResult r = card.run(c.args);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, c.line);
  }
}

TEST(ImportProgram, OnAFreshHomeAFailedImportLeavesNoSaveFolder) {
  TempDir home;
  const std::string folder = home.file("data/Vantrel/DuskmereVell/");
  const auto run = [&](const std::string& source) {
    // The save folder has to follow from the home folder alone, so the variables that could point
    // the program to another place are listed to be kept out of the run.
    return run_program(VANTREL_EXE, {"--import-save", source}, {{"HOME", home.path()}, {"XDG_DATA_HOME", home / "data"}},
                       {"QZPC_SAVE_DIR", "QZPC_CONFIG", "TARVIX_DATA", "QZPC_MOD_WITNESS", "QZPC_INPUT"});
  };
  const RunResult missing = run(home / "nothing.psu");
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err,
            "qzpc: Cannot read save container" + from(home / "nothing.psu", "No such file or directory") + "\n");
  struct stat st;
  // The folder may be made only once there is a save to write. The successful run below then has
  // to create the whole path by itself.
  EXPECT_NE(stat((folder + "save").c_str(), &st), 0) << "no save folder is left behind";
  const RunResult done = run(home.write("s.psu", psu(slot_save(3, 5))));
  EXPECT_EQ(done.exit_code, 0);
  EXPECT_EQ(done.err, "qzpc: Imported 1 save(s) to " + folder + "save/mc0; slots 3\n");
  EXPECT_EQ(stat((folder + "save/mc0/" + slot_name(3)).c_str(), &st), 0);
}

TEST(ImportProgram, FullCardRefusesAndStaysAsItWas) {
  Card card;
  // Fills all sixteen slots, 0 to 15, each with its own seed, so the comparison below would also
  // notice two slots that had changed places.
  for (unsigned s = 0; s < 16; ++s) card.occupy(s, static_cast<uint8_t>(s));
  const auto before = snapshot(card.path);
  RunResult r = card.run({card.dir.write("s.psu", psu(slot_save(3)))});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "qzpc: No empty save slots (use --slot N to explicitly replace one)\n");
  EXPECT_EQ(snapshot(card.path), before);
}

TEST(ImportProgram, FolderOfSaveFoldersKeepsOwnSlotsThenFillsTheLowest) {
  Card card;
  card.occupy(0);
  const std::string src = card.dir.mkdirs("exported");
  const Save s0 = slot_save(0, 11), s1 = slot_save(1, 12);
  write_folder(src + "/" + s0.name, s0);
  write_folder(src + "/" + s1.name, s1);
  card.dir.write("exported/readme.txt", "not a save");
  RunResult r = card.run({src});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Slot 0 is taken, so the first save needs another one. Slot 1 is still free at that moment but
  // belongs to the second save; own slots are given out first, and the first save gets the next
  // lowest, 2. Filling in plain order would give 1 and then 2.
  EXPECT_EQ(r.err, card.imported({2, 1}));  // in collection order: slot 0's save, then slot 1's
  card.expect_holds(2, s0);
  card.expect_holds(1, s1);
  // With --slot, a source of two saves writes nothing.
  const auto before = snapshot(card.path);
  // Slot 0 is occupied and one of the two saves belongs there, yet the run must refuse and not
  // pick one: the comparison after it shows that nothing was replaced.
  RunResult fixed = card.run({src, "--slot", "0"});
  EXPECT_EQ(fixed.exit_code, 1);
  EXPECT_EQ(fixed.err, "qzpc: --slot requires a container with exactly one Duskmere Vell save\n");
  EXPECT_EQ(snapshot(card.path), before);
}

TEST(ImportProgram, WholeCardsSkipTheGameProfileFolder) {
  const Save s0 = slot_save(0, 21), s4 = slot_save(4, 22);
  {
    Card card;
    RunResult r = card.run({card.dir.write("c.ps2", card_image({s0, s4}, {}, {"BASLUS-73018SaveG"}))});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The skipped folder is reported on the same stream as the result, so both texts are searched
    // for instead of comparing the whole output.
    EXPECT_NE(r.err.find("skipping BASLUS-73018SaveG"), std::string::npos);
    EXPECT_NE(r.err.find(card.imported({0, 4})), std::string::npos) << r.err;
  }
  {
    Card card;
    const std::string src = card.dir.mkdirs("mc0copy");
    write_folder(src + "/" + s4.name, s4);
    write_folder(src + "/BASLUS-73018SaveG", Save{"BASLUS-73018SaveG", {{"data", "profile", {}, {}}}, {}, {}});
    // Written after slot 4's save on purpose: the result must come in name order, 0 and then 4,
    // and not in the order in which the folders were made.
    write_folder(src + "/" + s0.name, s0);
    RunResult r = card.run({src});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find(card.imported({0, 4})), std::string::npos) << r.err;  // name order
  }
  {
    // Another malformed name with the prefix still fails the whole import.
    Card card;
    const std::string image = card.dir.write("c.ps2", card_image({s0}, {}, {"BASLUS-73018SaveA1"}));
    RunResult r = card.run({image});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "qzpc: Not an NTSC-U Duskmere Vell save directory" +
                         from(image, "read as an 8 MiB memory-card image") + "\n");
    EXPECT_TRUE(snapshot(card.path).empty());
  }
}

// Every documented error line of the sources, each leaving the card as it was.
TEST(ImportProgram, ASlotWhoseGameFileIsNoFileHoldsNoCopyOfTheSave) {
  Card card;
  // The look for the same save already on the card opened the slot's game file by its name: a
  // pipe there waited for a writer for good.
  const std::string taken = card.dir.mkdirs("save/mc0/" + slot_name(5));
  // Slot 5 has a folder, but its game file is a pipe. Searching the card for a copy of the save
  // must pass over it, so the save goes to its own slot 2 and the message carries no note about a
  // copy.
  ASSERT_EQ(mkfifo((taken + "/" + slot_name(5)).c_str(), 0600), 0);
  const Save save = slot_save(2, 7);
  const RunResult r = card.run({card.dir.write("save.psu", psu(save))}, kQuickRunBoundMs);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, card.imported({2}));
  card.expect_holds(2, save);
}

TEST(ImportProgram, EachErrorLineLeavesTheCardByteForByte) {
  // Every broken source below is this save with one thing changed, so the error can come only from
  // that change. In its list of files, 0 is the game file, 1 is icon.sys and 2 is icon.ico.
  const Save good = slot_save(6, 3);
  Save short_icon = good;
  // A complete icon.sys has 964 bytes, so this one is a single byte short. It is reported with the
  // same line as a missing file.
  short_icon.files[1].data = icon_sys(963);
  Save case_twins = good;
  // The save already has icon.sys. Names that differ only in case count as the same name, so this
  // second file makes the save invalid.
  case_twins.files.push_back({"ICON.SYS", "x", {}, {}});
  Save bad_name = good;
  bad_name.files[2].name = "icon|ico";
  Save bad_image = good;
  ImageKnobs end2;
  end2.end_size = 2;
  bad_image.files[0].data = game_image(3, end2);
  Save bad_summary = good;
  ImageKnobs tail;
  tail.summary_tail = true;
  bad_summary.files[0].data = game_image(3, tail);
  CardKnobs ecc;
  ecc.damage_page = true;
  CardKnobs loop;
  loop.loop_first_file = true;
  CardKnobs one_more;
  // One byte more than a whole card image. The size must match exactly; an image with something
  // after it is not cut to fit.
  one_more.length_delta = 1;
  PsvKnobs overlap;
  overlap.overlap_one_byte = true;
  MaxKnobs crc;
  crc.flip_stream_byte = true;
  SharkKnobs sum;
  sum.checksum_delta = 1;
  CbsKnobs spare;
  spare.spare_bytes = 10;
  PsuKnobs trailing;
  trailing.extra_byte = true;
  struct Case {
    const char* what;
    std::string bytes;
    std::string line;
    std::string tried;
  };
  // The second half of each message tells which reader took the file, so a row also fails if the
  // right complaint comes from the wrong reader.
  const std::string as_card = "read as an 8 MiB memory-card image", as_psu = "read as a PSU file";
  const Case cases[] = {
      {"icon.sys of 963 bytes", psu(short_icon), "Missing game data, icon.sys or icon.ico", as_psu},
      {"names differing in case", psu(case_twins), "Duplicate save filename", as_psu},
      {"end-sum record of size 2", psu(bad_image), "Duskmere Vell save checksum mismatch", as_psu},
      {"summary byte 55", psu(bad_summary), "Duskmere Vell summary checksum mismatch", as_psu},
      {"card ECC", card_image({good}, ecc), "Memory-card page ECC mismatch", as_card},
      {"card FAT loop", card_image({good}, loop), "Invalid save file FAT chain or size", as_card},
      {"card size", card_image({good}, one_more), "Expected an 8 MiB PCSX2 memory card", as_card},
      {"PSV overlap", psv(good, overlap), "Overlapping PSV file extents", "read as a PSV file"},
      {"MAX CRC", max(good, crc), "MAX CRC32 mismatch", "read as a MAX file"},
      {"SharkPort checksum", sharkport(good, sum), "SharkPort checksum or length mismatch", "read as a SharkPort file"},
      {"CBS spare bytes", cbs(good, spare), "CBS file count limit or truncated record", "read as a CBS file"},
      {"PSU trailing byte", psu(good, trailing), "Unexpected trailing PSU data", as_psu},
      {"too big", std::string((9u << 20) + 1, 'z'), "Not a save file: too large",
       "larger than 9 MiB, more than any save file"},
      {"file name", sharkport(bad_name), "Invalid filename or too many files", "read as a SharkPort file"},
      {"two directories of one name", card_image({good, good}), "Duplicate Duskmere Vell save directory", as_card},
  };
  Card card;
  // Slot 6 is the own slot of the broken saves. With an earlier save in it, a failed import that
  // had begun to write or replace there would show in the snapshot.
  card.occupy(6);
  const auto before = snapshot(card.path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every row uses the same file name, and its ending belongs to no format. The program
    // therefore has to find the format from the content.
    const std::string bad = card.dir.write("bad.bin", c.bytes);
    RunResult r = card.run({bad});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "qzpc: " + c.line + from(bad, c.tried) + "\n");
    EXPECT_EQ(snapshot(card.path), before);
  }
}

TEST(ImportProgram, FolderSourceErrors) {
  Card card;
  const Save good = slot_save(2, 4);
  const std::string linked = card.dir.mkdirs("src1/" + good.name);
  write_folder(linked, good);
  // The link leads to a valid file in the same folder, so it is refused for being a link and not
  // for what it points to.
  ASSERT_EQ(symlink((linked + "/icon.ico").c_str(), (linked + "/extra").c_str()), 0);
  const std::string nested = card.dir.mkdirs("src2/" + good.name);
  write_folder(nested, good);
  card.dir.mkdirs("src2/" + good.name + "/sub");
  const std::string many = card.dir.mkdirs("src3/" + good.name);
  write_folder(many, good);
  for (int i = 0; i < 62; ++i) card.dir.write("src3/" + good.name + "/f" + std::to_string(i), "x");
  // A folder with the prefix that is a file in a folder of saves: the import fails.
  card.dir.mkdirs("src4");
  card.dir.write("src4/BASLUS-73018Save7", "not a folder");
  // Side files read by their names that are no files: an open of one waited for a writer (a pipe)
  // or for a line typed (a terminal) for good.
  const auto side_folder = [&](const std::string& source, const char* side, const std::string& target) {
    const std::string folder = card.dir.mkdirs(source + "/" + good.name);
    write_folder(folder, good);
    const std::string at = folder + "/" + side;
    // Without a target the side file itself is a pipe; with one it is a link to that target.
    // EXPECT is used because a lambda that returns a value cannot contain the ASSERT macros, which
    // return nothing.
    EXPECT_EQ(target.empty() ? mkfifo(at.c_str(), 0600) : symlink(target.c_str(), at.c_str()), 0) << at;
    return folder;
  };
  const std::string fifo = card.dir.file("elsewhere.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Terminal {  // a pseudo-terminal that nobody types on, closed with the case
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    // The descriptor has to stay open while the program runs, as the terminal's other side is
    // usable only that long.
    int fd = posix_openpt(O_RDWR | O_NOCTTY);
    // Closes the descriptor also when one of the ASSERT lines below leaves the test early.
    ~Terminal() {
      if (fd >= 0) close(fd);
    }
  } terminal;
  ASSERT_GE(terminal.fd, 0);
  // The other side of a pseudo-terminal can be opened by name only after grantpt and unlockpt, so
  // both come before its name is put into the save folders.
  ASSERT_EQ(grantpt(terminal.fd), 0);
  ASSERT_EQ(unlockpt(terminal.fd), 0);
  const std::string terminal_name = ptsname(terminal.fd);
  const std::string meta_pipe = side_folder("src5", ".qzsave-meta", "");
  const std::string index_pipe = side_folder("src6", "_pcsx2_index", "");
  const std::string index_link = side_folder("src7", "_pcsx2_index", fifo);
  const std::string meta_terminal = side_folder("src8", ".qzsave-meta", terminal_name);
  const std::string index_terminal = side_folder("src9", "_pcsx2_index", terminal_name);
  const auto before = snapshot(card.path);
  struct Case {
    std::string source;
    std::string line;
    std::string tried;
  };
  const Case cases[] = {
      {linked, "Invalid or linked folder memory-card file", "read as a save folder"},
      {nested, "Invalid or linked folder memory-card file", "read as a save folder"},
      {many, "Invalid folder memory-card filename or count", "read as a save folder"},
      {card.dir / "src4", "Cannot import save source", "read as a folder of save folders"},
      {meta_pipe, "Cannot enumerate save folder or read timestamps", "read as a save folder"},
      {index_pipe, "Cannot enumerate save folder or read timestamps", "read as a save folder"},
      {index_link, "Cannot enumerate save folder or read timestamps", "read as a save folder"},
      {meta_terminal, "Cannot enumerate save folder or read timestamps", "read as a save folder"},
      {index_terminal, "Cannot enumerate save folder or read timestamps", "read as a save folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    RunResult r = card.run({c.source}, kQuickRunBoundMs);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "qzpc: " + c.line + from(c.source, c.tried) + "\n");
    EXPECT_EQ(snapshot(card.path), before);
  }
  // 62 extra files and the save's three are one too many; 64 fit.
  ASSERT_EQ(unlink((many + "/f61").c_str()), 0);
  // This must come after the loop: it succeeds and so changes the card, which every row of the
  // loop compares with the snapshot taken before.
  RunResult ok = card.run({many});
  EXPECT_EQ(ok.exit_code, 0) << ok.err;
}

// ---- In-process imports ----

struct Imported {
  int rc;
  std::string message;
};
Imported import(const std::string& source, const std::string& card, int slot = -1, size_t size = kImportMessageSize) {
  // The buffer starts full of a byte that no message contains, so text that was not written or not
  // ended by the driver shows up in the comparison. One byte is allocated even for size 0, which
  // keeps the pointer valid.
  std::vector<char> message(size ? size : 1, '\x7F');
  Imported r;
  r.rc = qzsave_import(source.c_str(), card.c_str(), slot, message.data(), size);
  r.message = size ? std::string(message.data()) : "";
  return r;
}

TEST(ImportDriver, FolderTimesComeFromMetadataOverTheEmulatorIndex) {
  TempDir dir;
  const Save save = slot_save(1, 6);
  const std::string src = dir.mkdirs("card/" + save.name);
  write_folder(src, save);
  // Times are in seconds: 86400 is 1970-01-02 00:00 UTC, which with nine hours added is the 09:00
  // expected below. The game file has a different time, so mixing up the entries would be noticed.
  dir.write("card/" + save.name + "/_pcsx2_index",
            "%ROOT: {timeCreated: 0, timeModified: 0}\nicon.sys: {timeModified: 86400}\n" + save.name +
                ": {timeModified: 3600}\n");
  dir.write("card/" + save.name + "/_pcsx2_superblock", "emulator's own");
  const std::string card = dir / "mc0";
  // First import: the index gives the times; the written metadata file carries them.
  Imported r = import(src, card);
  ASSERT_EQ(r.rc, 0) << r.message;
  const std::string slot = card + "/" + save.name;
  struct stat st;
  ASSERT_EQ(stat((slot + "/icon.sys").c_str(), &st), 0);
  // 1970-01-02 09:00 (index UTC + 9 hours), set as local time.
  struct tm parts{};
  parts.tm_year = 70;
  parts.tm_mday = 2;
  parts.tm_hour = 9;
  // -1 lets mktime find out whether daylight saving time applied on that day, so the expected
  // value is right in any time zone the test runs in.
  parts.tm_isdst = -1;
  EXPECT_EQ(st.st_mtime, mktime(&parts));
  EXPECT_FALSE(snapshot(slot).count("_pcsx2_superblock"));
  // Re-importing the written slot folder: its ".qzsave-meta" wins over a new index.
  dir.write("card/" + save.name + "/_pcsx2_index", "icon.sys: {timeModified: 999999}\n");
  const std::string card2 = dir / "mc1";
  r = import(slot, card2, 4);
  ASSERT_EQ(r.rc, 0) << r.message;
  ASSERT_EQ(stat((card2 + "/" + slot_name(4) + "/icon.sys").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, mktime(&parts));
  EXPECT_EQ(read_file(card2 + "/" + slot_name(4) + "/" + slot_name(4)), save.files[0].data);
}

TEST(ImportDriver, SidecarsTravelWithTheirSaveAndMustBeComplete) {
  TempDir dir;
  Save save = slot_save(2, 9);
  const std::string src = dir.mkdirs("s/" + save.name);
  write_folder(src, save);
  // An envelope alone is an incomplete transaction.
  std::string env(128, '\0');
  {
    auto* p = reinterpret_cast<uint8_t*>(env.data());
    memcpy(p, "QZMODS", 6);
    qzsave::put32(p + 8, 1);
    qzsave::put32(p + 12, 96);
    qzsave::put64(p + 16, save.files[0].data.size());
    // The envelope holds the length and the digest of the game file and so belongs to exactly
    // these bytes. A test that changes the game data has to build the envelope again.
    qz_save_hash(save.files[0].data.data(), save.files[0].data.size(), p + 24);
    qzsave::put32(p + 68, 1);  // a mod-witness save
    // The digest of the first 96 bytes fills the last 32 of the 128. It must be computed after all
    // the other fields are set; a field changed later would no longer match it.
    qz_save_hash(p, 96, p + 96);
  }
  dir.write("s/" + save.name + "/.qzmods", env);
  Imported r = import(src, dir / "mc0");
  EXPECT_EQ(r.rc, -1);
  EXPECT_EQ(r.message, "Incomplete .qzmods save transaction; both sidecar and commit marker are required" +
                           from(src, "read as a save folder"));
  uint8_t game_digest[32], env_digest[32], marker[128];
  qz_save_hash(save.files[0].data.data(), save.files[0].data.size(), game_digest);
  qz_save_hash(env.data(), env.size(), env_digest);
  // The commit marker covers both files, the game file and the envelope, by length and digest. It
  // can be made only when both are final.
  qz_save_marker_make(save.files[0].data.size(), game_digest, env.size(), env_digest, marker);
  // The length 128 is given because the marker is binary: without it the string would end at the
  // first zero byte.
  dir.write("s/" + save.name + "/.qzmods-commit", std::string(reinterpret_cast<char*>(marker), 128));
  r = import(src, dir / "mc0");
  ASSERT_EQ(r.rc, 0) << r.message;
  EXPECT_EQ(r.message, "[mod-witness; NOT a retail reference] Imported 1 save(s) to " + dir / "mc0" + "; slots 2");
  const std::string slot = dir / ("mc0/" + save.name);
  EXPECT_EQ(read_file(slot + "/.qzmods"), env);
  // No witness variable is set here and the source has no run-mode file. The mark comes from the
  // flag put at offset 68 of the envelope, which also causes the prefix of the message.
  EXPECT_EQ(read_file(slot + "/qzpc-run-mode.json"), kQzSaveWitnessMark);
}

TEST(ImportDriver, CustodyMarkerInASaveFolderMakesAWitnessSave) {
  TempDir dir;
  const Save save = slot_save(5, 2);
  const std::string src = dir.mkdirs("s/" + save.name);
  write_folder(src, save);
  dir.write("s/" + save.name + "/qzpc-run-mode.json", kQzSaveWitnessMark);
  Imported r = import(src, dir / "mc0");
  ASSERT_EQ(r.rc, 0) << r.message;
  EXPECT_EQ(r.message.rfind("[mod-witness; NOT a retail reference] Imported 1 save(s)", 0), 0u) << r.message;
  // The marker is not imported as a file of the save; the written save gets its own.
  const auto written = snapshot(dir / ("mc0/" + save.name));
  // With the save's three files this is five entries. A file taken over from the source by mistake
  // would make it six.
  EXPECT_EQ(written.size(), save.files.size() + 2);  // the files, ".qzsave-meta" and the marker
  EXPECT_EQ(written.at("qzpc-run-mode.json"), kQzSaveWitnessMark);
}

TEST(ImportDriver, MessagePrefixAndBufferLimits) {
  TempDir dir;
  const std::string src = dir.write("s.psu", psu(slot_save(1)));
  // The import runs inside this process, so the variables are set here and must be removed again
  // further down, or the later tests would get the prefix too.
  setenv("QZPC_MOD_WITNESS", "1", 1);
  setenv("QZPC_INPUT", "script", 1);
  Imported r = import(src, dir / "mc0");
  ASSERT_EQ(r.rc, 0) << r.message;
  EXPECT_EQ(r.message.rfind("[mod-witness; NOT a retail reference] Imported 1 save(s)", 0), 0u) << r.message;
  EXPECT_EQ(read_file(dir / ("mc0/" + slot_name(1) + "/qzpc-run-mode.json")), kQzSaveWitnessMark);
  // A small buffer gets the start of the prefix only; a failure is prefixed too.
  r = import(src, dir / "mc0", -1, 20);
  // Twenty bytes hold nineteen characters and the terminating zero, which cuts the text after "NOT
  // a". The message is shortened, and the import is not told to fail for it.
  EXPECT_EQ(r.message, "[mod-witness; NOT a");
  // A failure once the saves are collected carries the prefix; one before it has no save to mark.
  r = import(src, std::string(2048, 'c'));
  EXPECT_EQ(r.message, "[mod-witness; NOT a retail reference] Card path is too long");
  r = import(dir / "none.psu", dir / "mc0");
  EXPECT_EQ(r.message, "Cannot read save container" + from(dir / "none.psu", "No such file or directory"));
  // "0" does not mean off. While the variable is set, anything but the exact pair of values is an
  // error, so the mode can be left only by unsetting it.
  setenv("QZPC_MOD_WITNESS", "0", 1);
  r = import(src, dir / "mc0");
  EXPECT_EQ(r.message, "Save mod-witness requires exactly QZPC_MOD_WITNESS=1 and QZPC_INPUT=script");
  unsetenv("QZPC_MOD_WITNESS");
  unsetenv("QZPC_INPUT");
  // Paths and slots.
  EXPECT_EQ(import(std::string(2048, 'a'), dir / "mc0").message, "Source path is too long");
  EXPECT_EQ(import("", dir / "mc0").message, "Invalid source path");
  EXPECT_EQ(import(src, dir / "mc0", 16).message, "Slot must be 0 through 15");
  // The same path as above, now with the witness variables gone: the message is the same but has
  // no prefix.
  EXPECT_EQ(import(src, std::string(2048, 'c')).message, "Card path is too long");
  // The card path names an ordinary file, so no folder can be made there.
  EXPECT_EQ(import(src, dir.write("file-card", "x")).message, "Cannot create memory-card folder");
}

TEST(ImportDriver, LockedCardIsBusy) {
  TempDir dir;
  const std::string src = dir.write("s.psu", psu(slot_save(1)));
  const std::string card = dir.mkdirs("mc0");
  // The first pipe tells the test that the child has the lock, the second tells the child to let
  // go. Without them the import could run before the lock is taken or after it is released.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    QzDirectoryLock lock = QZ_DIRECTORY_LOCK_INIT;
    char c = qz_os_directory_lock(card.c_str(), &lock) == 0 ? 1 : 0;
    // The read blocks until the test has tried its import, so the lock is held for all of that
    // time. _exit ends the child without running the destructors and exit handlers that it copied
    // from the test process.
    if (write(ready[1], &c, 1) != 1 || read(done[0], &c, 1) != 1) _exit(2);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 1);
  Imported r = import(src, card);
  EXPECT_EQ(r.rc, -1);
  EXPECT_EQ(r.message.rfind("Cannot own memory-card recovery root: ", 0), 0u) << r.message;
  c = 1;
  ASSERT_EQ(write(done[1], &c, 1), 1);
  waitpid(pid, nullptr, 0);
  // The refused import wrote nothing, and neither side left a lock file in the card folder.
  EXPECT_EQ(snapshot(card), (std::map<std::string, std::string>{}));
}

// An import stopped at each of its file operations in turn leaves, after the next mount's
// recovery, either no save in the slot or the whole imported one.
TEST(ImportDriver, InterruptedImportRecoversOnTheNextMount) {
  const Save save = slot_save(3, 13);
  auto child = [&](const std::string& root, fault_ops::Mode mode, int target, int* count) {
    const std::string src = root + "/s.psu";
    const std::string card = root + "/save/mc0";
    return fault_ops::run_child(mode, target, [&] {
      char m[512];
      return qzsave_import(src.c_str(), card.c_str(), -1, m, sizeof m) == 0 ? 0 : 1;
    }, count);
  };
  auto prepare = [&](TempDir& dir) {
    dir.write("s.psu", psu(save));
    dir.mkdirs("save/mc0");
  };
  int total = 0;
  {
    TempDir dir;
    prepare(dir);
    // A first run that is not stopped counts the file operations. It starts from the same prepared
    // folder as the runs below, so that number k means the same operation in each of them.
    ASSERT_EQ(child(dir.path(), fault_ops::Mode::kCount, -1, &total), 0);
  }
  // Guards the loop: if the counting broke and gave 0, the loop would run no round and the test
  // would pass without checking anything.
  ASSERT_GT(total, 10);
  for (int k = 1; k <= total; ++k) {
    SCOPED_TRACE("stopped at file operation " + std::to_string(k));
    TempDir dir;
    prepare(dir);
    int reached = 0;
    EXPECT_EQ(child(dir.path(), fault_ops::Mode::kStop, k, &reached), fault_ops::kStopExit);
    setenv("QZPC_SAVE_DIR", (dir / "save").c_str(), 1);
    // The mount runs in this process in every round, so the state of the previous round's card is
    // dropped first. Otherwise the new folder might not be looked at.
    qz_mc_reset();
    sceMc2Init(0);
    const McMountParam p{0, 2, 0};
    EXPECT_EQ(sceMc2CreateSocket(&p, nullptr), 0) << "the next mount must recover";
    qz_mc_reset();
    unsetenv("QZPC_SAVE_DIR");
    const auto after = snapshot(dir / "save/mc0");
    const std::string slot = slot_name(3);
    // Both results are allowed, depending on whether the stop came before or after the point where
    // the import counts as done. If the slot folder exists, every file must be whole; at() throws
    // for a missing one, which fails the test.
    if (after.count(slot)) {
      for (const File& f : save.files) EXPECT_EQ(after.at(slot + "/" + f.name), f.data) << f.name;
    }
    for (const auto& [name, content] : after) {
      // Comparing rfind from position 0 with 0 asks whether the name starts with that text.
      // Staging folders of a stopped import may remain, but anything else outside the slot, such
      // as a journal or a backup, is a failure.
      if (name == slot || name.rfind(slot + "/", 0) == 0 || name.rfind(".qzmod-stage-", 0) == 0) continue;
      ADD_FAILURE() << "left in the card folder: " << name;
    }
  }
}

TEST(DefaultCard, SaveDirOrTheSettingsFolder) {
  TempDir dir;
  char out[4096];
  setenv("QZPC_SAVE_DIR", (dir / "root").c_str(), 1);
  ASSERT_EQ(qzsave_default_card(out, sizeof out), 0);
  EXPECT_EQ(std::string(out), dir / "root/mc0");
  EXPECT_TRUE(qz_os_is_dir_nofollow((dir / "root").c_str()));
  // Five bytes cannot hold the path. The call has to fail and not hand back a shortened path,
  // which would name another folder.
  EXPECT_EQ(qzsave_default_card(out, 5), -1);
  setenv("QZPC_SAVE_DIR", std::string(2048, 'x').c_str(), 1);
  EXPECT_EQ(qzsave_default_card(out, sizeof out), -1);
  setenv("QZPC_SAVE_DIR", "", 1);
  const char* config = getenv("QZPC_CONFIG");
  // Copied into a string because the pointer from getenv may no longer be valid once setenv has
  // changed the variable.
  const std::string saved = config ? config : "";
  setenv("QZPC_CONFIG", (dir / "cfg/vantrel.ini").c_str(), 1);
  dir.mkdirs("cfg");
  ASSERT_EQ(qzsave_default_card(out, sizeof out), 0);
  // The card folder lies beside the settings file: cfg/vantrel.ini leads to cfg/save/mc0.
  EXPECT_EQ(std::string(out), dir / "cfg/save/mc0");
  // Puts the variable back as it was, and removes it if it was not set before, because the tests
  // that follow run in the same process.
  if (config) setenv("QZPC_CONFIG", saved.c_str(), 1);
  else unsetenv("QZPC_CONFIG");
  unsetenv("QZPC_SAVE_DIR");
}

}  // namespace
