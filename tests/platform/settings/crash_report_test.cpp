// Crash-report archives: every archive is checked with Python's zipfile module and read back
// member by member; the redaction, the settings filter and the crash notice on their own.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "child.h"
#include "folder_commit_fails.h"
#include "fresh_process.h"
#include "not_a_file.h"
#include "../save/pipe_at_open.h"
#include "platform/settings/qzreport.h"
#include "temp_dir.h"

namespace {

// Builds crash-report archives from a throwaway profile folder and compares what they hold with
// what was put in. The fixture's request() describes the profile, create() passes it to
// qzreport_create, and the path that comes back goes to read_archive, which hands the check to
// Python and returns an Archive to compare. The text cases call the redaction, the settings filter
// and the CRC directly, while the notice cases set file times and then follow the stamp, the
// pending answer and the acknowledgement. The identity to redact is state kept between calls, so a
// case depends on the last one fixed: the fixture fixes it before each of its cases, and the case
// that reads it from the environment runs its calls in a child process.
constexpr int64_t kWhen = 1765000000;  // the report time of most cases

// What Python's zipfile module reads from an archive.
struct Archive {
  // Stays false until the whole archive has been read back, so a case must test it before it looks
  // at the members.
  bool valid = false;
  // What Python printed, its traceback included, when the archive was refused; cases print it
  // beside the failed check.
  std::string problem;
  // In the order of the archive's directory. The maps below sort by name, so the member order can
  // be checked here alone.
  std::vector<std::string> names;
  std::map<std::string, std::string> members;
  std::map<std::string, std::string> stamps;  // name -> "Y-M-D h:m:s" of the member's DOS time
};

// Tests the archive as "python3 -m zipfile -t" does (its own command-line entry, in the same Python
// run), then reads every member back through zipfile, checking that each is stored (method 0) and
// flagged as a UTF-8 name.
Archive read_archive(const std::string& path) {
  // Member i is unpacked as "m<i>" and line i of list.txt names it, so a member name with slashes
  // needs no folders here. An empty path, as create() gives on failure, makes Python fail to open
  // it and comes back as not valid, which lets cases nest the two calls.
  Archive a;
  TempDir work;
  const std::string script = work.write("read.py", R"(import sys, zipfile, os
zipfile.main(["-t", sys.argv[1]])
z = zipfile.ZipFile(sys.argv[1])
out = sys.argv[2]
bad = z.testzip()
if bad: sys.exit("corrupt member " + bad)
with open(os.path.join(out, "list.txt"), "w") as f:
    for i, info in enumerate(z.infolist()):
        if info.compress_type != 0: sys.exit("compressed member " + info.filename)
        if not info.flag_bits & 0x800: sys.exit("no UTF-8 flag on " + info.filename)
        with open(os.path.join(out, "m%d" % i), "wb") as m: m.write(z.read(info))
        f.write("%s\t%04d-%02d-%02d %02d:%02d:%02d\n" % ((info.filename,) + info.date_time))
)");
  // The slash binds tighter than the plus signs, so the output goes to r.txt inside the work
  // folder. The paths stand in single quotes for the shell and so must hold none themselves.
  const std::string run = "python3 '" + script + "' '" + path + "' '" + work.path() + "' > '" + work / "r.txt" + "' 2>&1";
  const int status = system(run.c_str());
  const std::string said = read_file(work / "r.txt");
  // The exit status alone is not enough: zipfile's own test entry prints the name of a corrupted
  // member and still ends normally with "Done testing". So its words are searched as well.
  if (status != 0 || said.find("Done testing") == std::string::npos || said.find("corrupted") != std::string::npos) {
    a.problem = "zipfile: " + said;
    return a;
  }
  std::istringstream list(read_file(work / "list.txt"));
  std::string line;
  for (int i = 0; std::getline(list, line); ++i) {
    // The first tab ends the name, so this reading needs member names without tabs.
    const size_t tab = line.find('\t');
    const std::string name = line.substr(0, tab);
    a.names.push_back(name);
    a.stamps[name] = line.substr(tab + 1);
    a.members[name] = read_file(work / ("m" + std::to_string(i)));
  }
  a.valid = true;
  return a;
}

// Formats in the machine's own time zone, as the report does for its file name, its "created" line
// and its member times, so the expectations hold in whatever zone the tests run. The result must
// fit 64 bytes with its end; the longest format used here gives 25 characters.
std::string local_stamp(int64_t when, const char* format) {
  const time_t t = time_t(when);
  struct tm local {};
  localtime_r(&t, &local);
  char text[64];
  strftime(text, sizeof text, format, &local);
  return text;
}

// Sets the access time and the modification time alike. The assertion leaves this helper and not
// its caller: the case is marked as failed but goes on.
void set_mtime(const std::string& path, int64_t seconds) {
  struct timespec times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Lists names that start with a dot too, so a leftover temporary file would show. A folder that
// does not exist gives an empty list, just as an empty one does.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> out;
  std::string cmd = "ls -A '" + folder + "'";
  FILE* p = popen(cmd.c_str(), "r");
  char line[4096];
  while (p && fgets(line, sizeof line, p)) {
    line[strcspn(line, "\n")] = 0;
    out.push_back(line);
  }
  if (p) pclose(p);
  return out;
}

class CrashReport : public ::testing::Test {
 protected:
  // Fixed here so that the results depend neither on who runs the tests nor on an identity an
  // earlier case left behind.
  void SetUp() override { qzreport_redact_identity("/home/samwise", "samwise"); }

  // The request borrows the character data of the fixture's strings, so these must not change
  // while it is in use. Fields not set here are zero; a log_limit of zero means the default of two
  // mebibytes, which the long-log case relies on.
  CrashReportRequest request(int include_saves = 0) {
    CrashReportRequest r{};
    r.support_folder = support.c_str();
    r.mods_folder = mods.c_str();
    r.packs_folder = packs.c_str();
    r.save_folder = saves.c_str();
    r.include_saves = include_saves;
    r.version = "v0.3.0";
    r.build_id = "abcdef012345";
    r.time = kWhen;
    return r;
  }

  // Builds a report; its path, or "" with the reason in `error`.
  std::string create(const CrashReportRequest& r) {
    // The reason starts with a text of its own, so that a success which left the buffer untouched
    // would show: a good report must set it to the empty string.
    char out[1300], reason[128] = "unchanged";
    const int result = qzreport_create(&r, out, sizeof out, reason, sizeof reason);
    error = reason;
    return result == 0 ? std::string(out) : std::string();
  }

  // Writes a file of the test's folder, making its parent folders.
  void put(const std::string& rel, const std::string& content) {
    // `rel` needs a slash: without one, rfind gives npos and the whole name would be made as a
    // folder.
    dir.mkdirs(rel.substr(0, rel.rfind('/')));
    dir.write(rel, content);
  }

  // Must stay the first member: the folders below are made through it, and members are initialised
  // in the order of their declaration.
  TempDir dir;
  std::string support = dir.mkdirs("profile");
  std::string mods = dir.mkdirs("profile/mods");
  std::string packs = dir.mkdirs("profile/packs");
  std::string saves = dir.mkdirs("profile/save");
  std::string error;
};

TEST_F(CrashReport, AReportAfterAnUncleanRunHoldsEveryMemberRedactedAndFiltered) {
  // Holds lines that count as facts for report.txt, and a perf line and a plain line that do not,
  // though they share the file.
  const std::string unclean =
      "qzpc: build v0.3.0 abcdef012345\n"
      "qzdiag: system Linux, home /home/samwise/games\n"
      "qzdiag: perf t=10s (a perf line is no fact)\n"
      "qzgl: renderer llvmpipe\n"
      "some other line by samwise\n"
      "qzdiag: clean exit\n";
  dir.write("profile/vantrel.unclean.log", unclean);
  // "samwisely" begins with the user name but is a longer word, so it has to survive.
  dir.write("profile/vantrel.log", "qzpc: this run, user samwise, samwisely\n");
  // The home folder was fixed with forward slashes; the second spelling checks that backslashes
  // match it too.
  dir.write("profile/vantrel.prev.log", "previous run in /home/samwise/x and \\home\\samwise\\y\n");
  dir.write("profile/qzpc-crash.log", "fault at 0x1234\n");
  // Mixes values to withhold with a commented-out path and a plain setting that must pass
  // unchanged. "Directory" also shows that a withheld key is written back in lower case.
  dir.write("profile/vantrel.ini",
            "[game]\niso = /home/samwise/disc.iso\n# iso = /commented/out.iso\n[audio]\nvolume = 100\n"
            "hca_key = 123456\n[mods]\nDirectory = /home/samwise/mods\n");
  // The length is given because the bytes hold a NUL, which would otherwise end the string after
  // four characters.
  dir.write("profile/crash-1.dmp", std::string("MDMP\0\1\2", 7));
  dir.write("profile/notes.txt", "not a dump");
  // One mod is a file and the next a folder; mods.txt has to name both.
  dir.write("profile/mods/alpha", "a");
  dir.mkdirs("profile/mods/beta");
  put("profile/save/BASLUS-73018/slot.bin", "SAVE");

  const std::string path = create(request(1));
  ASSERT_FALSE(path.empty()) << error;
  EXPECT_EQ(error, "");
  EXPECT_EQ(path, support + "/crash-reports/vantrel-report-" + local_stamp(kWhen, "%Y%m%d-%H%M%S") + ".zip");
  EXPECT_EQ(names_in(support + "/crash-reports"), std::vector<std::string>{path.substr(path.rfind('/') + 1)})
      << "no .part file stays behind";

  const Archive a = read_archive(path);
  ASSERT_TRUE(a.valid) << a.problem;
  const std::vector<std::string> expected = {"report.txt", "vantrel.log", "vantrel.prev.log", "vantrel.unclean.log",
                                             "qzpc-crash.log", "vantrel.ini", "mods.txt", "dumps/crash-1.dmp",
                                             "saves/BASLUS-73018/slot.bin"};
  EXPECT_EQ(a.names, expected);
  const std::string when = local_stamp(kWhen, "%Y-%m-%d %H:%M:");
  // A zip member's DOS time counts seconds in steps of two, so 41 is stored as 40. The division
  // and multiplication round down the same way, and the next check puts back the leading zero that
  // the number loses.
  const std::string seconds = std::to_string(std::stoi(local_stamp(kWhen, "%S")) / 2 * 2);
  for (const std::string& name : a.names)
    EXPECT_EQ(a.stamps.at(name), when + (seconds.size() == 1 ? "0" : "") + seconds) << name;

  const std::string& report = a.members.at("report.txt");
  const std::string head = "Vantrel (Duskmere Vell PC) crash report\ncreated: " +
                           local_stamp(kWhen, "%Y-%m-%d %H:%M:%S %z") + "\nversion: v0.3.0\nbuild: abcdef012345\n";
  EXPECT_EQ(report.substr(0, head.size()), head);
  EXPECT_NE(report.find("Saves: INCLUDED (you chose this).\n"), std::string::npos);
  EXPECT_NE(report.find("Attach this zip to a new issue at https://"), std::string::npos);
  // The search text starts with the end of the heading, so the facts must follow it at once, in
  // log order, with nothing between them where the perf line stood.
  EXPECT_NE(report.find("driver):\nqzpc: build v0.3.0 abcdef012345\nqzdiag: system Linux, home ~/games\n"
                        "qzgl: renderer llvmpipe\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(report.find("perf"), std::string::npos);

  EXPECT_EQ(a.members.at("vantrel.log"), "qzpc: this run, user <user>, samwisely\n");
  EXPECT_EQ(a.members.at("vantrel.prev.log"), "previous run in ~/x and ~\\y\n");
  // The log member keeps every line, the perf line included: picking out facts concerns
  // report.txt, while the log itself is just redacted.
  EXPECT_EQ(a.members.at("vantrel.unclean.log"),
            "qzpc: build v0.3.0 abcdef012345\nqzdiag: system Linux, home ~/games\nqzdiag: perf t=10s (a perf line is "
            "no fact)\nqzgl: renderer llvmpipe\nsome other line by <user>\nqzdiag: clean exit\n");
  EXPECT_EQ(a.members.at("qzpc-crash.log"), "fault at 0x1234\n");
  EXPECT_EQ(a.members.at("vantrel.ini"),
            "[game]\niso = (not exported)\n# iso = /commented/out.iso\n[audio]\nvolume = 100\n"
            "hca_key = (not exported)\n[mods]\ndirectory = (not exported)\n");
  EXPECT_EQ(a.members.at("mods.txt"), "mods folder:\n  alpha\n  beta\npacks folder:\n  (none)\n");
  // A dump goes in byte for byte.
  EXPECT_EQ(a.members.at("dumps/crash-1.dmp"), std::string("MDMP\0\1\2", 7));
  EXPECT_EQ(a.members.at("saves/BASLUS-73018/slot.bin"), "SAVE");
  for (const auto& [name, text] : a.members)
    if (name.find(".dmp") == std::string::npos) {
      // A sweep over the text members, so a member that skipped the redaction is caught even
      // without an expectation of its own. Dumps are left out because they are copied raw.
      EXPECT_EQ(text.find("/home/samwise"), std::string::npos) << name;
    }
}

// A profile without logs, settings or dumps still gives a report: report.txt and mods.txt are
// always written, and the save on disk stays out because the request did not ask for it.
TEST_F(CrashReport, SavesGoInOnlyWhenAskedAndMissingFilesOnlyLeaveTheirMembersOut) {
  put("profile/save/BASLUS-73018/slot.bin", "SAVE");
  const std::string path = create(request(0));
  ASSERT_FALSE(path.empty()) << error;
  const Archive a = read_archive(path);
  ASSERT_TRUE(a.valid) << a.problem;
  EXPECT_EQ(a.names, (std::vector<std::string>{"report.txt", "mods.txt"}));
  const std::string& report = a.members.at("report.txt");
  EXPECT_NE(report.find("Saves: not included.\n"), std::string::npos);
  EXPECT_NE(report.find("driver):\n(no log header found)\n"), std::string::npos) << report;
  EXPECT_EQ(a.members.at("mods.txt"), "mods folder:\n  (none)\npacks folder:\n  (none)\n");
}

TEST_F(CrashReport, TheFactsComeFromThePlayerLogWhenTheUncleanLogHasNone) {
  // This file exists and is not empty, so it is its lack of fact lines that sends the search on to
  // the player log.
  dir.write("profile/vantrel.unclean.log", "nothing useful\n");
  dir.write("profile/vantrel.log", "qzsnd: output 48000 Hz\nqzdiag: audio underrun\nqzpc: context: GL 4.5\n");
  CrashReportRequest r = request();
  // An empty version and a null build id are the two ways to have none; both read "unknown".
  r.version = "";
  r.build_id = nullptr;
  const Archive a = read_archive(create(r));
  ASSERT_TRUE(a.valid) << a.problem << error;
  const std::string& report = a.members.at("report.txt");
  EXPECT_NE(report.find("version: unknown\nbuild: unknown\n"), std::string::npos);
  EXPECT_NE(report.find("driver):\nqzsnd: output 48000 Hz\nqzpc: context: GL 4.5\n"), std::string::npos) << report;
}

// The name is made from the second, so a taken name gets a number, counted from 2. An existing
// report is not overwritten.
TEST_F(CrashReport, TwoReportsInOneSecondGetTheSecondANumber) {
  const std::string first = create(request());
  const std::string second = create(request());
  const std::string third = create(request());
  const std::string base = support + "/crash-reports/vantrel-report-" + local_stamp(kWhen, "%Y%m%d-%H%M%S");
  EXPECT_EQ(first, base + ".zip");
  EXPECT_EQ(second, base + "-2.zip");
  EXPECT_EQ(third, base + "-3.zip");
  EXPECT_TRUE(read_archive(second).valid);
}

TEST_F(CrashReport, ALongLogKeepsItsLastTwoMebibytesAndSaysWhatWasLeftOut) {
  std::string log;
  for (int i = 0; log.size() < 5 * 1048576; ++i) log += "line " + std::to_string(i) + "\n";
  // Cut to exactly 5,242,880 bytes, so that the part left out is a round sum: 5,242,880 -
  // 2,097,152 = 3,145,728. The cut goes by bytes and may fall inside a line.
  log.resize(5 * 1048576);
  dir.write("profile/vantrel.log", log);
  const Archive a = read_archive(create(request()));
  ASSERT_TRUE(a.valid) << a.problem << error;
  const std::string& member = a.members.at("vantrel.log");
  const std::string head = "[the first 3145728 bytes of this log are left out]\n";
  ASSERT_EQ(member.size(), head.size() + 2097152);
  EXPECT_EQ(member.substr(0, head.size()), head);
  // Compared as a truth value, since a failed string comparison would print megabytes.
  EXPECT_TRUE(member.compare(head.size(), std::string::npos, log, 3145728, std::string::npos) == 0);
}

TEST_F(CrashReport, ASmallLogLimitCutsEveryLogMember) {
  dir.write("profile/vantrel.log", "0123456789");
  dir.write("profile/qzpc-crash.log", "abc");
  CrashReportRequest r = request();
  // Of ten bytes the last four stay, so the heading says six. The three bytes of the other log are
  // within the limit and get no heading.
  r.log_limit = 4;
  const Archive a = read_archive(create(r));
  ASSERT_TRUE(a.valid) << a.problem << error;
  EXPECT_EQ(a.members.at("vantrel.log"), "[the first 6 bytes of this log are left out]\n6789");
  EXPECT_EQ(a.members.at("qzpc-crash.log"), "abc");
}

TEST_F(CrashReport, DumpsArePackedByNameUpToEightEachAtMost32MiB) {
  // Written from 9 down to 1, so that packing in order of creation would fail, and with the
  // extension in both cases, since either one marks a dump.
  for (int i = 9; i >= 1; --i) dir.write("profile/d" + std::to_string(i) + (i % 2 ? ".dmp" : ".DMP"), "dump");
  // Sorts before the other names, so if it counted as a dump it would take one of the eight places
  // and push d6.DMP out.
  dir.write("profile/.dmp", "too short a name");
  dir.mkdirs("profile/d0.dmp");
  const std::string big = dir.write("profile/a-big.dmp", "");
  // One byte more than 32 MiB (33,554,432), the smallest size that is refused. Growing the file
  // this way writes no data.
  ASSERT_EQ(truncate(big.c_str(), 33554433), 0);
  const Archive a = read_archive(create(request()));
  ASSERT_TRUE(a.valid) << a.problem << error;
  std::vector<std::string> dumps;
  for (const std::string& n : a.names)
    if (n.rfind("dumps/", 0) == 0) dumps.push_back(n);
  // The first eight names in byte order are a-big.dmp (too big), d0.dmp (a folder) and d1 to d6.
  EXPECT_EQ(dumps, (std::vector<std::string>{"dumps/d1.dmp", "dumps/d2.DMP", "dumps/d3.dmp", "dumps/d4.DMP",
                                             "dumps/d5.dmp", "dumps/d6.DMP"}));
}

TEST_F(CrashReport, ASaveFolderWithTooManyFilesStopsAt592Members) {
  for (int i = 0; i < 620; ++i) {
    char name[64];
    // The number is padded to three digits so that byte order equals number order, and the last
    // member packed can be told.
    snprintf(name, sizeof name, "profile/save/s%03d", i);
    dir.write(name, "x");
  }
  const Archive a = read_archive(create(request(1)));
  ASSERT_TRUE(a.valid) << a.problem << error;
  // The limit counts all members: 592 less report.txt and mods.txt leaves 590 saves, s000 to s589,
  // and the other 30 stay out.
  EXPECT_EQ(a.names.size(), 592u);
  EXPECT_EQ(a.names.back(), "saves/s589");  // report.txt and mods.txt come first
}

TEST_F(CrashReport, TheSaveTreeKeepsToItsDepthAndNameLimits) {
  // Four folders deep is the last level that is walked; the file in the fifth, "e", is left out.
  put("profile/save/a/b/c/d/deep-enough", "5");
  put("profile/save/a/b/c/d/e/too-deep", "6");
  // A member name of 160 to 169 characters: walked, but left out rather than failing the report.
  put("profile/save/" + std::string(60, 'f') + "/" + std::string(100, 'n'), "long name");
  // One character past the limit for a single name.
  dir.write("profile/save/" + std::string(121, 'n'), "a name of more than 120 characters");
  const Archive a = read_archive(create(request(1)));
  ASSERT_TRUE(a.valid) << a.problem << error;
  EXPECT_EQ(a.names, (std::vector<std::string>{"report.txt", "mods.txt", "saves/a/b/c/d/deep-enough"}));
}

TEST_F(CrashReport, EachFailureSaysWhyAndLeavesNoPartFile) {
  CrashReportRequest r = request();
  r.support_folder = "";
  EXPECT_EQ(create(r), "");
  EXPECT_EQ(error, "no profile folder");
  char out[16], reason[64] = "x";
  // A null request is answered like an empty profile folder, with a reason and not a crash.
  EXPECT_EQ(qzreport_create(nullptr, out, sizeof out, reason, sizeof reason), -1);
  EXPECT_STREQ(reason, "no profile folder");

  const std::string missing = dir / "no-such-folder";
  r.support_folder = missing.c_str();
  EXPECT_EQ(create(r), "");
  EXPECT_EQ(error, "cannot create the crash-reports folder");

  // Grown until the folder with "/crash-reports" passes 1,199 characters. None of these folders
  // exist, so the reason expected below also shows that the length is checked before the folder is
  // made.
  std::string deep = dir.path();
  while (deep.size() + strlen("/crash-reports") <= 1199) deep += "/x";
  r.support_folder = deep.c_str();
  EXPECT_EQ(create(r), "");
  EXPECT_EQ(error, "the folder name is too long");

  // The archive is written, but its path does not fit the caller's buffer.
  r = request();
  EXPECT_EQ(qzreport_create(&r, out, sizeof out, reason, sizeof reason), -1);
  EXPECT_STREQ(reason, "the path does not fit");
  // This failure comes after the archive is finished, so the file stays. It is the only one, as
  // the earlier failures named other folders.
  EXPECT_EQ(names_in(support + "/crash-reports").size(), 1u);
}

// A log, or the report's ".part" name, that holds a pipe, a terminal or a device: the log is
// left out as a missing one and the report is written as a file, where the report's open waited
// for a writer (or a reader) for good, or the report went to the device. Each report is made in
// a child bounded by an alarm.
TEST_F(CrashReport, ALogOrAPartNameThatIsNoFileIsNoWait) {
  dir.write("profile/vantrel.log", "qzpc: context: GL 4.5\n");
  // Made ahead of the report, because the odd file has to be put under the ".part" name inside it.
  dir.mkdirs("profile/crash-reports");
  const std::string archive = support + "/crash-reports/vantrel-report-" + local_stamp(kWhen, "%Y%m%d-%H%M%S") + ".zip";
  for (const char* name : {"vantrel.unclean.log", "crash-reports/PART"}) {
    // "PART" is just a mark in the list: the real name depends on the report time and is put
    // together here.
    const std::string at = std::strcmp(name, "crash-reports/PART") == 0 ? archive + ".part" : support + "/" + name;
    for (const NotAFileKind& k : kNotAFiles) {
      SCOPED_TRACE(std::string(name) + " is " + k.what);
      {
        const NotAFileAt odd(at, k.kind);
        ASSERT_TRUE(odd.ok());
        // The child compares the path itself, because a report under another name, such as one
        // ending in "-2.zip", would also be a success to create().
        EXPECT_EQ(run_bounded_in_child([&] { return create(request()) == archive ? 0 : 1; }), 0)
            << "1: no report; 128 + 14: it waited";
      }
      struct stat st;
      // lstat looks at the name itself, and the archive is opened only if it is a regular file, so
      // the parent cannot get stuck on a pipe the child left there.
      if (lstat(archive.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        ADD_FAILURE() << "the report is no file";
        unlink(archive.c_str());
        continue;
      }
      const Archive a = read_archive(archive);
      ASSERT_TRUE(a.valid) << a.problem;
      // The same list fits both rounds: the odd unclean log is left out, and in the ".part" round
      // there is none. The facts come from the player log either way.
      EXPECT_EQ(a.names, (std::vector<std::string>{"report.txt", "vantrel.log", "mods.txt"}));
      EXPECT_NE(a.members.at("report.txt").find("driver):\nqzpc: context: GL 4.5\n"), std::string::npos);
      EXPECT_FALSE(exists(archive + ".part"));
      // Frees the name, or the next round's report would be numbered and miss the path it is
      // compared with.
      unlink(archive.c_str());
    }
  }
  // A log that becomes a pipe between its check and its open is left out too.
  const std::string previous = dir.write("profile/vantrel.prev.log", "earlier run\n");
  EXPECT_EQ(run_bounded_in_child([&] {
              pipe_at_open(previous);
              return create(request()) == archive ? 0 : 1;
            }),
            0)
      << "1: no report; 128 + 14: it waited";
  const Archive a = read_archive(archive);
  ASSERT_TRUE(a.valid) << a.problem;
  EXPECT_EQ(a.names, (std::vector<std::string>{"report.txt", "vantrel.log", "mods.txt"}));
}

TEST_F(CrashReport, AFullDiskEndsTheReportAndRemovesThePartFile) {
  dir.write("profile/vantrel.log", std::string(300000, 'l'));
  const std::string folder = support;
  const int status = run_in_child([&] {
    // Going past the file size limit raises this signal, which ends the process by default.
    // Ignored, the write fails with an error instead, as it would on a full disk.
    signal(SIGXFSZ, SIG_IGN);
    // A limit of 100,000 bytes against a log of 300,000, so the failure comes while the report is
    // being written. The hard limit cannot be raised again by an ordinary process, which is why
    // this runs in a child.
    struct rlimit limit = {100000, 100000};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(90);
    // Filled in by hand with the other folders left null, so the report has to manage without
    // mods, packs and saves.
    CrashReportRequest r{};
    r.support_folder = folder.c_str();
    r.time = kWhen;
    char out[1300], reason[128];
    if (qzreport_create(&r, out, sizeof out, reason, sizeof reason) != -1) _exit(91);
    if (strcmp(reason, "cannot finish the report (is the disk full?)") != 0) _exit(92);
    _exit(0);
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(names_in(support + "/crash-reports").empty());
}

TEST(CrashReportText, TheRedactionReplacesTheHomeFolderAndTheUserNameAsAWord) {
  qzreport_redact_identity("C:\\Users\\sam", "sam");
  // Slashes match in either direction, but letters match by case: in "C:\USERS\sam" the home
  // folder is not found and only the user name is replaced. Letters, digits, an underscore and
  // bytes above ASCII next to the name make it part of a longer word; a full stop does not.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"log C:/Users/sam/x", "log ~/x"},
      {"C:\\Users\\sam\\y and C:\\USERS\\sam", "~\\y and C:\\USERS\\<user>"},
      {"sam said", "<user> said"},
      {"samples sam_x xsam sam1 sam.", "samples sam_x xsam sam1 <user>."},
      {"\xC3\xA9sam sam\xC3\xA9", "\xC3\xA9sam sam\xC3\xA9"},
      {"sam", "<user>"},
  };
  for (const Case& c : cases) {
    char out[256];
    const size_t n = qzreport_redact(c.in.data(), c.in.size(), out, sizeof out);
    EXPECT_EQ(std::string(out, n), c.out) << c.in;
  }
  char out[16];
  EXPECT_EQ(qzreport_redact("abc", 0, out, sizeof out), 0u);
  // Eight bytes of the room are held back, so a room of 8 leaves nothing to write to, and the room
  // of 12 below takes 12 - 8 = 4 characters.
  EXPECT_EQ(qzreport_redact("abc", 3, out, 8), 0u);
  // Copying stops 8 bytes before the end of the room.
  EXPECT_EQ(qzreport_redact("0123456789abcdef", 16, out, 12), 4u);
  EXPECT_EQ(std::string(out, 4), "0123");
  // Names too short to replace safely are left alone.
  qzreport_redact_identity("/h", "ab");
  // The text is 8 characters and the room 16, so it fits exactly within 16 - 8 and the unchanged
  // result is a whole one.
  EXPECT_EQ(qzreport_redact("/h/ab ab", 8, out, sizeof out), 8u);
  EXPECT_EQ(std::string(out, 8), "/h/ab ab");
}

TEST(CrashReportText, TheRedactionReadsTheIdentityFromTheEnvironmentUnlessFixed) {
  FreshProcess fresh;
  // The three texts show the order of sources. First HOME and USER are used; then USERPROFILE and
  // USERNAME, set after the first call, win over them, so the environment is not remembered from
  // before. Last, a fixed identity replaces the environment altogether: its null home leaves
  // "/profiles/q" standing. The child prints the results because its variables are not seen here.
  EXPECT_EXIT(
      {
        unsetenv("USERPROFILE");
        unsetenv("USERNAME");
        setenv("HOME", "/home/zed", 1);
        setenv("USER", "zed", 1);
        char out[64];
        std::string a(out, qzreport_redact("/home/zed/a zed", 15, out, sizeof out));
        setenv("USERPROFILE", "/profiles/q", 1);
        setenv("USERNAME", "quill", 1);
        std::string b(out, qzreport_redact("/profiles/q/z quill zed", 23, out, sizeof out));
        qzreport_redact_identity(nullptr, "zed");
        std::string c(out, qzreport_redact("/profiles/q zed", 15, out, sizeof out));
        fprintf(stderr, "[%s][%s][%s]\n", a.c_str(), b.c_str(), c.c_str());
        exit(0);
      },
      testing::ExitedWithCode(0), "\\[~/a <user>\\]\\[~/z <user> zed\\]\\[/profiles/q <user>\\]");
}

TEST(CrashReportText, TheSettingsFilterWithholdsPathsAndPrivateValues) {
  // The key decides and not the value, so "width = iso" passes. Keys are trimmed and compared in
  // lower case, and a word inside a longer key, as in "save_path", is enough. Comments, sections
  // and lines without an equals sign pass as they are, and a last line without a newline gets
  // none.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"iso = /games/disc.iso\n", "iso = (not exported)\n"},
      {"  Game.ISO_Path\t= x\n", "game.iso_path = (not exported)\n"},
      {"mods.directory=/m", "mods.directory = (not exported)"},
      {"audio.hca_key = 0x1234\n", "audio.hca_key = (not exported)\n"},
      {"install=1\nroot=2\nsecret=3\ntoken=4\nsave_path=5\n",
       "install = (not exported)\nroot = (not exported)\nsecret = (not exported)\ntoken = (not exported)\n"
       "save_path = (not exported)\n"},
      {"# iso = /commented\n; dir = x\n", "# iso = /commented\n; dir = x\n"},
      {"volume = 100\n[video]\nno equals sign\n", "volume = 100\n[video]\nno equals sign\n"},
      {"width = iso\n", "width = iso\n"},
  };
  for (const Case& c : cases) {
    char out[512];
    const size_t n = qzreport_filter_settings(c.in.data(), c.in.size(), out, out + sizeof out);
    EXPECT_EQ(std::string(out, n), c.out) << c.in;
  }
  const std::string long_key(200, 'K');
  const std::string line = long_key + "path=1\n";
  std::vector<char> out(1024);
  const size_t n = qzreport_filter_settings(line.data(), line.size(), out.data(), out.data() + out.size());
  EXPECT_EQ(std::string(out.data(), n), line) << "the key is cut to 126 characters before the words are looked for";
  // Here the word lies within the first 126 characters, so the value is withheld, and the key is
  // written back cut: 4 characters of "path" and 122 of the 200 that follow.
  const std::string path_line = "path" + std::string(200, 'k') + "=1\n";
  const size_t m = qzreport_filter_settings(path_line.data(), path_line.size(), out.data(), out.data() + out.size());
  EXPECT_EQ(std::string(out.data(), m), "path" + std::string(122, 'k') + " = (not exported)\n");
  char small[8];
  // Unlike the redaction, the filter uses its room to the last byte: 8 of the 13 characters are
  // written, and the count says how many.
  EXPECT_EQ(qzreport_filter_settings("volume = 100\n", 13, small, small + sizeof small), 8u);
  EXPECT_EQ(std::string(small, 8), "volume =");
}

TEST(CrashReportText, TheCrcIsTheStandardOneOfZipAndContinues) {
  EXPECT_EQ(qzreport_crc32(0, "123456789", 9), 0xCBF43926u);
  // The first argument is the CRC so far, so data can be summed piece by piece; 0 starts a new
  // sum.
  EXPECT_EQ(qzreport_crc32(qzreport_crc32(0, "1234", 4), "56789", 5), 0xCBF43926u);
  EXPECT_EQ(qzreport_crc32(0, "", 0), 0u);
}

TEST(CrashNotice, TheStampFollowsTheCrashFilesAndTheAcknowledgementClearsTheNotice) {
  TempDir dir;
  const std::string folder = dir.path();
  EXPECT_EQ(qzreport_crash_stamp(folder.c_str()), 0);
  EXPECT_EQ(qzreport_pending(folder.c_str()), 0);
  // The time is set after the write, which would itself move it to now. It is later than the times
  // used for the real crash files below, so an empty file that counted would show.
  set_mtime(dir.write("vantrel.unclean.log", ""), 1700000900);  // empty files do not count
  EXPECT_EQ(qzreport_crash_stamp(folder.c_str()), 0);
  EXPECT_EQ(qzreport_pending(folder.c_str()), 0);

  set_mtime(dir.write("vantrel.unclean.log", "crashed"), 1700000000);
  set_mtime(dir.write("qzpc-crash.log", "fault"), 1700000100);
  set_mtime(dir.write("x.dmp", "dump"), 1700000050);
  set_mtime(dir.write("vantrel.log", "newer, but no crash file"), 1700009999);
  // The newest of the three crash files gives the stamp, here qzpc-crash.log. The player log is
  // newer still but is written by every player run, so it must not count.
  EXPECT_EQ(qzreport_crash_stamp(folder.c_str()), 1700000100);
  EXPECT_EQ(qzreport_pending(folder.c_str()), 1) << "no acknowledgement yet";

  EXPECT_EQ(qzreport_ack(folder.c_str()), 0);
  // The acknowledgement stores the stamp it answers and not the time of the click, so a crash file
  // with a later time makes the notice due again.
  EXPECT_EQ(read_file(dir / "vantrel.report.ack"), "1700000100\n");
  EXPECT_FALSE(exists(dir / "vantrel.report.ack.tmp"));
  EXPECT_EQ(qzreport_pending(folder.c_str()), 0);

  set_mtime(dir.write("vantrel.unclean.log", "crashed again"), 1700000200);
  EXPECT_EQ(qzreport_pending(folder.c_str()), 1) << "a newer unclean log makes the notice due again";
  set_mtime(dir.write("late.DMP", "dump"), 1700000300);
  EXPECT_EQ(qzreport_crash_stamp(folder.c_str()), 1700000300);
  // Text that is no number is read as no acknowledgement, so a damaged file shows the notice again
  // rather than hiding it.
  dir.write("vantrel.report.ack", "garbage\n");
  EXPECT_EQ(qzreport_pending(folder.c_str()), 1);
  EXPECT_EQ(qzreport_ack((dir / "missing").c_str()), -1);
  EXPECT_FALSE(exists(dir / "missing/vantrel.report.ack.tmp"));
}

// An acknowledgement whose move was made though its folder commit failed is in place: it is
// answered as written, with the one line that says so, and the notice is not due.
TEST(CrashNotice, AnAcknowledgementWhoseFolderCommitFailedIsInPlace) {
  TempDir dir;
  const std::string folder = dir.path();
  set_mtime(dir.write("vantrel.unclean.log", "crashed"), 1700000000);
  int rc;
  std::string err;
  {
    // The failure is confined to this block, so the reads and checks after it work on an ordinary
    // disk.
    FolderCommitFails disk;
    testing::internal::CaptureStderr();
    rc = qzreport_ack(folder.c_str());
    err = testing::internal::GetCapturedStderr();
  }
  EXPECT_EQ(rc, 0);
  EXPECT_NE(err.find("qzpc: " + (dir / "vantrel.report.ack") + " is in place, but"), std::string::npos) << err;
  EXPECT_EQ(read_file(dir / "vantrel.report.ack"), "1700000000\n");
  EXPECT_FALSE(exists(dir / "vantrel.report.ack.tmp"));
  EXPECT_EQ(qzreport_pending(folder.c_str()), 0);
}

// An acknowledgement, or its temporary name, that holds a pipe, a terminal or a device: the first
// is read as a missing acknowledgement (the notice is due), the second gives way to the new
// file, where each open waited for good or the acknowledgement went to the device. Each runs in
// a child bounded by an alarm.
TEST(CrashNotice, AnAcknowledgementNameThatIsNoFileIsNoWait) {
  TempDir dir;
  const std::string folder = dir.path();
  set_mtime(dir.write("vantrel.unclean.log", "crashed"), 1700000000);
  for (const NotAFileKind& k : kNotAFiles) {
    SCOPED_TRACE(k.what);
    {
      const NotAFileAt odd(dir / "vantrel.report.ack", k.kind);
      ASSERT_TRUE(odd.ok());
      // The child's exit code is the pending answer itself, so 1 is the good result here, unlike
      // in the check on the temporary name below.
      EXPECT_EQ(run_bounded_in_child([&] { return qzreport_pending(folder.c_str()); }), 1)
          << "0: not due; 128 + 14: it waited";
    }
    {
      const NotAFileAt odd(dir / "vantrel.report.ack.tmp", k.kind);
      ASSERT_TRUE(odd.ok());
      EXPECT_EQ(run_bounded_in_child([&] { return qzreport_ack(folder.c_str()) == 0 ? 0 : 1; }), 0)
          << "1: refused; 128 + 14: it waited";
    }
    struct stat st;
    if (lstat((dir / "vantrel.report.ack").c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      ADD_FAILURE() << "the acknowledgement is no file";
      unlink((dir / "vantrel.report.ack").c_str());
      continue;
    }
    EXPECT_EQ(read_file(dir / "vantrel.report.ack"), "1700000000\n");
    EXPECT_FALSE(exists(dir / "vantrel.report.ack.tmp"));
    EXPECT_EQ(qzreport_pending(folder.c_str()), 0);
    // Clears the name for the next kind, which is put in the same place and expects no
    // acknowledgement there.
    unlink((dir / "vantrel.report.ack").c_str());
  }
}

TEST(CrashNotice, TheReportFolderIsBesideTheSettingsFile) {
  char out[64];
  EXPECT_EQ(qzreport_folder("/p/q", out, sizeof out), 0);
  EXPECT_STREQ(out, "/p/q/crash-reports");
  EXPECT_EQ(qzreport_folder(nullptr, out, sizeof out), -1);
  // "/p/q/crash-reports" has 18 characters and needs 19 bytes with its end, so a room of 18 is
  // refused and one of 19 is just enough.
  EXPECT_EQ(qzreport_folder("/p/q", out, 18), -1);
  EXPECT_EQ(qzreport_folder("/p/q", out, 19), 0);
}

}  // namespace
