// Memory cards as folders: the card calls, their result codes and pending results, the card
// lock shared with save transactions, and the game's own save sequence.
#include "platform/save/memcard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "child.h"
#include "fresh_process.h"
#include "native_row.h"
#include "not_a_file.h"
#include "pipe_at_open.h"
#include "save_fixture.h"
#include "temp_dir.h"

namespace {

using save_fixture::exists;
using save_fixture::game_bytes;
using save_fixture::slot_name;

// Runs the card calls against a temporary folder, in which card 0 is the folder "mc0", and
// compares both the codes the guest gets and the files left on disk. A call first answers whether
// it was accepted; its outcome then waits until qz_mc_check or qz_mc_check_word collects it, and a
// second operation before that is refused as busy. result_of() joins the two steps for calls that
// answer a positive number. Tests that need a mounted card call mount() first, since the driver
// wants sceMc2Init before sceMc2CreateSocket. Reads and writes that could block on a pipe run in a
// child process with a time limit.
class MemCard : public ::testing::Test {
 protected:
  // The save root has to point into this test's own folder before any mount, because the mount
  // makes or recovers the card folder there.
  void SetUp() override {
    setenv("QZPC_SAVE_DIR", dir_.path().c_str(), 1);
    unsetenv("QZPC_MC_NO_CARD");
    // LogLines sets this variable and does not clear it. Clearing it here keeps its log lines out
    // of the exact stderr comparisons of other tests.
    unsetenv("QZPC_MC_LOG");
    qz_mc_reset();
    // This is only a path. The folder appears when the socket is created, unless a test makes it
    // earlier to have something to recover.
    card_ = dir_ / "mc0";
  }
  // The driver's state belongs to the process, and a test may end with a result still pending, as
  // OneResultPendsUntilChecked does. Resetting on both sides of a test keeps that from its
  // neighbours.
  void TearDown() override {
    qz_mc_reset();
    unsetenv("QZPC_SAVE_DIR");
  }
  // An ASSERT in a helper leaves only the helper. If the mount fails, the failure is recorded but
  // the calling test runs on.
  void mount() {
    ASSERT_EQ(sceMc2Init(0), 0);
    // The second field picks the card: 2 mounts card 0 and 3 mounts card 1, while 1 and 4 are
    // refused. The accepted call answers the card's index, hence the 0 expected here.
    const McMountParam p{0, 2, 0};
    ASSERT_EQ(sceMc2CreateSocket(&p, nullptr), 0);
  }
  // The pending result of the operation just started (which must have been accepted).
  int32_t result_of(int32_t started) {
    // An accepted operation answers a positive sequence number. qz_mc_format answers 0 instead, so
    // it cannot go through this helper and its callers check it by hand.
    EXPECT_GT(started, 0);
    int32_t kind = -1, result = 0;
    EXPECT_EQ(qz_mc_check(&kind, &result), 1);
    // The return value carries only the result code, so the kind is kept for tests that also want
    // to know which operation the result belonged to.
    last_kind_ = kind;
    return result;
  }
  // Takes a host path relative to the card without a leading "/", unlike the names given to the
  // card calls, where a leading "/" means the card root.
  std::string card_path(const std::string& rel) const { return card_ + "/" + rel; }

  TempDir dir_;
  std::string card_;
  int32_t last_kind_ = 0;
};

// In a signature the first letter is the return value and the rest are the arguments in order:
// "iippii" for qz_mc_read is an int returned, then card, name, buffer, offset and size.
// qz_mc_check is bound at two addresses.
TEST_F(MemCard, CallsAreBoundAtTheirGuestAddresses) {
  struct Case {
    uint64_t guest;
    const char* name;
    const char* signature;
  } cases[] = {{0x5130E8, "sceMc2Init", "ii"},         {0x513368, "sceMc2CreateSocket", "ipp"},
               {0x513598, "qz_mc_format", "ii"},       {0x5136F8, "qz_mc_get_info", "iip"},
               {0x5137B8, "qz_mc_get_entry", "iipp"},  {0x513968, "qz_mc_read", "iippii"},
               {0x513CC8, "qz_mc_write", "iippii"},    {0x513DE8, "qz_mc_create", "iip"},
               {0x5140F8, "qz_mc_mkdir", "iip"},       {0x5141F0, "qz_mc_chdir", "iip"},
               {0x514858, "qz_mc_check_word", "iipp"}, {0x514900, "qz_mc_check", "ipp"},
               {0x514928, "qz_mc_check", "ipp"}};
  for (const Case& c : cases) {
    const QzNativeRow* row = native_row(c.guest);
    // Fatal, because the row is dereferenced on the next lines.
    ASSERT_NE(row, nullptr) << std::hex << c.guest;
    EXPECT_STREQ(row->name, c.name);
    EXPECT_STREQ(row->signature, c.signature);
  }
}

TEST_F(MemCard, RefusalsBeforeAnOperationStarts) {
  const McMountParam good{0, 2, 0};
  EXPECT_EQ(sceMc2CreateSocket(&good, nullptr), kMcNotInitialised);
  EXPECT_EQ(qz_mc_format(0), kMcNotInitialised);
  // The info call looks for a mounted card rather than for initialisation, so before sceMc2Init it
  // already gives the no-socket code and not the one format gives.
  EXPECT_EQ(qz_mc_get_info(0, nullptr), kMcNoSocket);
  ASSERT_EQ(sceMc2Init(0), 0);
  // The first two have a second field just outside the accepted 2 and 3; the last has a valid one
  // but a nonzero third field.
  const McMountParam bad[] = {{0, 1, 0}, {0, 4, 0}, {0, 2, 1}};
  for (const McMountParam& p : bad) EXPECT_EQ(sceMc2CreateSocket(&p, nullptr), kMcBadMount);
  EXPECT_EQ(sceMc2CreateSocket(nullptr, nullptr), kMcBadMount);
  EXPECT_EQ(qz_mc_get_info(0, nullptr), kMcNoSocket);  // not mounted
  ASSERT_EQ(sceMc2CreateSocket(&good, nullptr), 0);
  // Card 1 exists but is not mounted, while 2 and -1 are no cards at all. The caller cannot tell
  // these apart by the code.
  EXPECT_EQ(qz_mc_get_info(1, nullptr), kMcNoSocket);
  EXPECT_EQ(qz_mc_get_info(2, nullptr), kMcNoSocket);
  EXPECT_EQ(qz_mc_get_info(-1, nullptr), kMcNoSocket);
  const McMountParam second{0, 3, 0};
  // The answer is the index of the card mounted, so 1 is success here and not an error.
  EXPECT_EQ(sceMc2CreateSocket(&second, nullptr), 1);
  EXPECT_TRUE(qz_os_is_dir_nofollow((dir_ / "mc1").c_str()));
  int32_t kind, result;
  EXPECT_EQ(qz_mc_check(&kind, &result), -1);  // nothing was started
}

// The sequence numbers show what counts as an operation. The info call is 1, the two refused calls
// take no number, the next entry call is 2, the format takes 3 although it answers 0, and the
// mkdir is therefore 4.
TEST_F(MemCard, OneResultPendsUntilChecked) {
  mount();
  McCardInfo info{};
  EXPECT_EQ(qz_mc_get_info(0, &info), 1);
  EXPECT_EQ(qz_mc_get_entry(0, "/nothing", nullptr), kMcBusy);
  EXPECT_EQ(qz_mc_format(0), kMcFormatBusy);
  int32_t kind = 0, result = -1;
  // The extra first argument does not have to match anything: the pending result is handed over
  // just as qz_mc_check would do it.
  EXPECT_EQ(qz_mc_check_word(123, &kind, &result), 1);
  EXPECT_EQ(kind, kMcKindInfo);
  EXPECT_EQ(result, 0);
  // Collecting a result also clears it, so a second check finds nothing.
  EXPECT_EQ(qz_mc_check(&kind, &result), -1);
  EXPECT_EQ(qz_mc_get_entry(0, "/nothing", nullptr), 2);
  // Null pointers are allowed and the result is still used up. Without this call the format below
  // would be refused as busy.
  EXPECT_EQ(qz_mc_check(nullptr, nullptr), 1);
  EXPECT_EQ(qz_mc_format(0), 0);  // format answers 0, its result pends
  EXPECT_EQ(qz_mc_check(&kind, &result), 1);
  EXPECT_EQ(kind, kMcKindFormat);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(qz_mc_mkdir(0, "/a"), 4);
}

TEST_F(MemCard, CardInfoNoCardAndTheOneShotFault) {
  mount();
  // The 7s are markers: a field the call failed to write would still hold 7.
  McCardInfo info{7, 7, 7};
  EXPECT_EQ(result_of(qz_mc_get_info(0, &info)), 0);
  EXPECT_EQ(info.type, 2);
  EXPECT_EQ(info.formatted, 1);
  EXPECT_EQ(info.free, 4096);
  {
    // Set after the mount, so the switch has to be looked at when the info call runs. The call
    // still succeeds with 0 but leaves the caller's struct alone, which is why the 7 survives.
    setenv("QZPC_MC_NO_CARD", "", 1);
    McCardInfo untouched{7, 7, 7};
    EXPECT_EQ(result_of(qz_mc_get_info(0, &untouched)), 0);
    EXPECT_EQ(untouched.type, 7);
    unsetenv("QZPC_MC_NO_CARD");
  }
  // A save of slot 16 or a negative count arms the fault for the next info call only.
  qz_mc_mod_save_begin(0, 16, nullptr, 0);
  // The first info call after arming reports the fault and uses it up; the one after it succeeds
  // again.
  EXPECT_EQ(result_of(qz_mc_get_info(0, &info)), kMcCardFault);
  EXPECT_EQ(result_of(qz_mc_get_info(0, &info)), 0);
  qz_mc_mod_save_begin(0, 3, nullptr, -1);
  // Beginning a load disarms the fault that the negative count has just armed.
  qz_mc_mod_load_begin();
  EXPECT_EQ(result_of(qz_mc_get_info(0, &info)), 0);
  // Slot 3 with a count of 1 is an ordinary save, so nothing is armed.
  qz_mc_mod_save_begin(0, 3, nullptr, 1);
  EXPECT_EQ(result_of(qz_mc_get_info(0, &info)), 0);
  qz_mc_mod_save_begin(1, 20, nullptr, 0);  // card 1 is not mounted: nothing armed
  EXPECT_EQ(result_of(qz_mc_get_info(0, &info)), 0);
  qz_mc_mod_save_begin(0, 20, nullptr, 0);
  // A format between the arming and the info call also takes the fault away. Its own result has to
  // be collected before the info call can start.
  EXPECT_EQ(qz_mc_format(0), 0);
  EXPECT_EQ(qz_mc_check(nullptr, nullptr), 1);
  EXPECT_EQ(result_of(qz_mc_get_info(0, &info)), 0);
}

TEST_F(MemCard, TheGamesSaveAndLoadSequence) {
  mount();
  const std::string slot = "/" + slot_name(3);
  // The game file has the same name as its folder, so the path repeats it.
  const std::string file = slot + "/" + slot_name(3);
  const std::string game = game_bytes(1, 6000);
  McDirEntry entry{};
  // The game looks for the slot first; a missing slot is a normal answer with its own code, not a
  // host error.
  EXPECT_EQ(result_of(qz_mc_get_entry(0, slot.c_str(), &entry)), kMcNoEntry);
  EXPECT_EQ(result_of(qz_mc_mkdir(0, slot.c_str())), 0);
  EXPECT_EQ(last_kind_, kMcKindMkdir);
  EXPECT_EQ(result_of(qz_mc_create(0, file.c_str())), 0);
  // A write's result is the number of bytes written, 6000 here, where mkdir and create give 0 on
  // success.
  EXPECT_EQ(result_of(qz_mc_write(0, file.c_str(), game.data(), 0, static_cast<int32_t>(game.size()))),
            static_cast<int32_t>(game.size()));
  EXPECT_EQ(last_kind_, kMcKindWrite);
  EXPECT_EQ(result_of(qz_mc_create(0, (slot + "/icon.sys").c_str())), 0);
  EXPECT_EQ(result_of(qz_mc_write(0, (slot + "/icon.sys").c_str(), "icon", 0, 4)), 4);
  EXPECT_EQ(read_file(card_path(slot_name(3) + "/" + slot_name(3))), game);
  // Nothing but the game's files is left behind.
  std::vector<std::string> names;
  qzsave::list_sorted(card_path(slot_name(3)).c_str(), &names);
  // The whole list is compared, so a temporary or journal left in the slot folder would show as an
  // extra name. Capital letters sort before small ones, which puts the game file first.
  EXPECT_EQ(names, (std::vector<std::string>{slot_name(3), "icon.sys"}));

  EXPECT_EQ(result_of(qz_mc_get_entry(0, file.c_str(), &entry)), 0);
  EXPECT_EQ(entry.size, game.size());
  EXPECT_EQ(entry.attributes, 0x8497);
  EXPECT_STREQ(entry.name, slot_name(3).c_str());
  struct stat st;
  ASSERT_EQ(stat(card_path(slot_name(3) + "/" + slot_name(3)).c_str(), &st), 0);
  McDateTime want{};
  // The expected stamp is worked out from the host file's modification time. The entry's created
  // and modified times are both compared with it, as the card reports that one time for both.
  ASSERT_EQ(qz_mc_datetime(st.st_mtim.tv_sec, 0, &want), 0);
  EXPECT_EQ(memcmp(&entry.modified, &want, 8), 0);
  EXPECT_EQ(memcmp(&entry.created, &want, 8), 0);
  EXPECT_EQ(result_of(qz_mc_get_entry(0, slot.c_str(), &entry)), 0);
  // A folder reports size 0 whatever it holds, and its attributes differ from those of a file.
  EXPECT_EQ(entry.size, 0u);
  EXPECT_EQ(entry.attributes, 0x8427);

  std::string back(game.size(), '\0');
  EXPECT_EQ(result_of(qz_mc_read(0, file.c_str(), back.data(), 0, static_cast<int32_t>(back.size()))),
            static_cast<int32_t>(game.size()));
  EXPECT_EQ(last_kind_, kMcKindRead);
  EXPECT_EQ(back, game);
  // Creating what exists, and making a folder that exists.
  EXPECT_EQ(result_of(qz_mc_create(0, file.c_str())), kMcExists);
  EXPECT_EQ(result_of(qz_mc_mkdir(0, slot.c_str())), kMcExists);
  // A folder that cannot be made passes the host's error in the low 16 bits.
  EXPECT_EQ(result_of(qz_mc_mkdir(0, "/missing/inner")), kMcHostErrorBase + ENOENT);
}

TEST_F(MemCard, FullSaveReadsMustMatchTheFileExactly) {
  mount();
  save_fixture::write_slot(dir_, "mc0", 3, game_bytes(2, 5000));
  const std::string file = "/" + slot_name(3) + "/" + slot_name(3);
  // Larger than the biggest request below, (8 << 20) + 1 bytes, so that the call is never given
  // less room than it is told.
  std::vector<char> buffer(9 << 20);
  EXPECT_EQ(result_of(qz_mc_read(0, file.c_str(), buffer.data(), 0, 5000)), 5000);
  // One byte more than the file holds. A request from offset 0 of save size on a slot's game file
  // must equal the file's length, so this is an error and not a short read of 5000.
  EXPECT_EQ(result_of(qz_mc_read(0, file.c_str(), buffer.data(), 0, 5001)), kMcIoError);
  EXPECT_EQ(result_of(qz_mc_read(0, file.c_str(), buffer.data(), 0, (8 << 20) + 1)), kMcIoError);
  // Ordinary reads (not from offset 0, or shorter than a save) return what the file holds.
  EXPECT_EQ(result_of(qz_mc_read(0, file.c_str(), buffer.data(), 4, 5000)), 4996);
  EXPECT_EQ(result_of(qz_mc_read(0, file.c_str(), buffer.data(), 0, 100)), 100);
  // The exact-length rule is for the game file only: icon.sys holds the 8 bytes "icon-sys", and
  // asking for 5000 of them gives 8.
  EXPECT_EQ(result_of(qz_mc_read(0, ("/" + slot_name(3) + "/icon.sys").c_str(), buffer.data(), 0, 5000)),
            8);
  EXPECT_EQ(result_of(qz_mc_read(0, "/nothing", buffer.data(), 0, 10)), kMcHostErrorBase + ENOENT);
  // From the slot folder as working folder, the plain name is the same game file.
  EXPECT_EQ(result_of(qz_mc_chdir(0, ("/" + slot_name(3)).c_str())), 0);
  // The rule has to be applied to the path after the working folder is joined. If it looked at the
  // name as given, this would be a short read of 5000.
  EXPECT_EQ(result_of(qz_mc_read(0, slot_name(3).c_str(), buffer.data(), 0, 5001)), kMcIoError);
  EXPECT_EQ(result_of(qz_mc_read(0, slot_name(3).c_str(), buffer.data(), 0, 5000)), 5000);
}

TEST_F(MemCard, APipeInTheCardIsAFileThatCannotBeRead) {
  mount();
  save_fixture::write_slot(dir_, "mc0", 3, game_bytes(2, 5000));
  save_fixture::write_slot(dir_, "mc0", 4, game_bytes(3, 5000));
  // Pipes named as a save's files and as a file of the card: an open of one waited for a writer
  // for good.
  const std::string icon = "/" + slot_name(3) + "/icon.sys";
  const std::string game = "/" + slot_name(4) + "/" + slot_name(4);
  for (const std::string& name : {icon, game, std::string("/pipe.bin")}) {
    const std::string at = card_ + name;
    // The two save files exist and are removed first, while "/pipe.bin" was never there, so a
    // missing file is accepted too.
    ASSERT_TRUE(unlink(at.c_str()) == 0 || errno == ENOENT) << at;
    ASSERT_EQ(mkfifo(at.c_str(), 0600), 0) << at;
  }
  struct Case {
    const char* what;
    std::function<int32_t()> call;
    int32_t result;
  };
  std::vector<char> buffer(5000);
  const Case cases[] = {
      {"a save's file", [&] { return qz_mc_read(0, icon.c_str(), buffer.data(), 0, 64); }, kMcHostErrorBase + ENOTSUP},
      {"a save's game file read whole", [&] { return qz_mc_read(0, game.c_str(), buffer.data(), 0, 5000); },
       kMcIoError},
      {"a file of the card", [&] { return qz_mc_read(0, "/pipe.bin", buffer.data(), 0, 8); }, kMcHostErrorBase + ENOTSUP},
      {"a file to create", [&] { return qz_mc_create(0, "/pipe.bin"); }, kMcExists},
      // A write from offset 0 shorter than the file keeps the file's tail, read from it.
      {"a save's file that is a pipe by the time a shorter write reads its tail",
       [&] {
         // Slot 4's icon.sys is still a regular 8-byte file at this point. Writing 3 bytes from
         // offset 0 has to keep the other 5, "n-sys", and the open that would read them meets the
         // pipe. The file operations are replaced in the child only.
         pipe_at_open(card_ + "/" + slot_name(4) + "/icon.sys");
         return qz_mc_write(0, ("/" + slot_name(4) + "/icon.sys").c_str(), "new", 0, 3);
       },
       kMcIoError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The child starts with the parent's mounted card and nothing pending, and what it collects
    // does not change the parent's state. Each case therefore starts from the same point.
    const int status = run_bounded_in_child([&] {
      int32_t kind = -1, result = 0;
      return c.call() > 0 && qz_mc_check(&kind, &result) == 1 && result == c.result ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << "1: another result; 128 + 14: it waited";
  }
}

// A write further into a file of the card whose name holds a pipe, a terminal or a device: it
// is refused with the host's error, where a device took the save as written (and a terminal's
// open could make it the controlling one). Each runs in a child bounded by an alarm.
TEST_F(MemCard, AWriteFurtherIntoAPipeATerminalOrADeviceIsRefused) {
  mount();
  for (const NotAFileKind& k : kNotAFiles) {
    SCOPED_TRACE(k.what);
    const NotAFileAt odd(card_ + "/odd.bin", k.kind);
    ASSERT_TRUE(odd.ok());
    const int status = run_bounded_in_child([&] {
      int32_t kind = -1, result = 0;
      // Offset 4 makes this a write in place, which opens the name itself. A refused operation is
      // still accepted first, and the error comes with its result.
      const bool refused = qz_mc_write(0, "/odd.bin", "new", 4, 3) > 0 && qz_mc_check(&kind, &result) == 1 &&
                           result == kMcHostErrorBase + ENOTSUP;
      return refused ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << "1: another result; 128 + 14: it waited";
  }
  // A file of the card is still written in place.
  save_fixture::write_slot(dir_, "mc0", 2, game_bytes(1, 5000));
  const std::string game = "/" + slot_name(2) + "/" + slot_name(2);
  EXPECT_EQ(result_of(qz_mc_write(0, game.c_str(), "new", 4, 3)), 3);
  std::vector<char> back(8);
  // A read from offset 4 is an ordinary one, so its 3 bytes need not match the size of the save.
  EXPECT_EQ(result_of(qz_mc_read(0, game.c_str(), back.data(), 4, 3)), 3);
  EXPECT_EQ(std::string(back.data(), 3), "new");
}

TEST_F(MemCard, PathsAndWorkingFolders) {
  mount();
  for (unsigned s : {0u, 1u}) save_fixture::write_slot(dir_, "mc0", s, game_bytes(1));
  McDirEntry entry{};
  // The two dots are refused anywhere in a name, even in "/a..b" where they do not lead to a
  // parent folder. A backslash and a null name are refused as well.
  const char* bad[] = {"/a..b", "..", "x/../y", "\\x", nullptr};
  for (const char* name : bad) EXPECT_EQ(result_of(qz_mc_get_entry(0, name, &entry)), kMcNoEntry);
  for (const char* name : bad) {
    char b[4];
    // The same names that an entry lookup reports as missing are a bad path for read and create,
    // so the code depends on the call.
    EXPECT_EQ(result_of(qz_mc_read(0, name, b, 0, 4)), kMcBadPath) << (name ? name : "null");
  }
  EXPECT_EQ(result_of(qz_mc_create(0, "/a..b")), kMcBadPath);
  EXPECT_EQ(result_of(qz_mc_chdir(0, slot_name(0).c_str())), 0);
  EXPECT_EQ(last_kind_, kMcKindChdir);
  EXPECT_EQ(result_of(qz_mc_get_entry(0, "icon.sys", &entry)), 0);
  EXPECT_EQ(result_of(qz_mc_chdir(0, ("/" + slot_name(1)).c_str())), 0);
  // With slot 1 as working folder, the plain name must land there and not in slot 0, which was
  // entered before.
  EXPECT_EQ(result_of(qz_mc_create(0, "new.bin")), 0);
  EXPECT_TRUE(exists(card_path(slot_name(1) + "/new.bin")));
  // A leading "/" ignores the working folder.
  EXPECT_EQ(result_of(qz_mc_create(0, "/root.bin")), 0);
  EXPECT_TRUE(exists(card_path("root.bin")));
  // A file cannot be a working folder, and the answer is the same as for a name that does not
  // exist.
  EXPECT_EQ(result_of(qz_mc_chdir(0, "/root.bin")), kMcNoEntry);
  EXPECT_EQ(result_of(qz_mc_chdir(0, "/nothing")), kMcNoEntry);
  const std::string long_name(128, 'f');
  // The folder really exists, so the refusal below is for its 128 characters and not for a missing
  // folder.
  dir_.mkdirs("mc0/" + long_name);
  EXPECT_EQ(result_of(qz_mc_chdir(0, ("/" + long_name).c_str())), kMcNameTooLong);
  EXPECT_EQ(result_of(qz_mc_chdir(0, "")), 0);
  // The last folder entered by name was slot 1's, so top.bin at the card root shows that the chdir
  // before it went back there.
  EXPECT_EQ(result_of(qz_mc_create(0, "top.bin")), 0);
  EXPECT_TRUE(exists(card_path("top.bin")));
}

TEST_F(MemCard, WritesKeepTheConsolesUpdateSemantics) {
  mount();
  dir_.mkdirs("mc0/d");
  const std::string path = card_path("d/f");
  dir_.write("mc0/d/f", "0123456789");
  // From offset 0: the new bytes, the old tail kept.
  EXPECT_EQ(result_of(qz_mc_write(0, "/d/f", "abc", 0, 3)), 3);
  EXPECT_EQ(read_file(path), "abc3456789");
  // Further in: in place, growing the file where needed.
  EXPECT_EQ(result_of(qz_mc_write(0, "/d/f", "XY", 9, 2)), 2);
  EXPECT_EQ(read_file(path), "abc345678XY");
  // A file that does not exist yet is made.
  EXPECT_EQ(result_of(qz_mc_write(0, "/d/g", "new", 0, 3)), 3);
  EXPECT_EQ(read_file(card_path("d/g")), "new");
  EXPECT_EQ(result_of(qz_mc_write(0, "/d/h", "late", 2, 4)), 4);
  // Writing at offset 2 of a new file leaves two zero bytes before the text. The length 6 is given
  // because the literal begins with a zero byte and would otherwise be an empty string.
  EXPECT_EQ(read_file(card_path("d/h")), std::string("\0\0late", 6));
  EXPECT_EQ(result_of(qz_mc_write(0, "/nofolder/f", "x", 0, 1)), kMcHostErrorBase + ENOENT);
  EXPECT_EQ(result_of(qz_mc_write(0, "/d", "x", 0, 1)), kMcHostErrorBase + EISDIR);
  // Neither the finished writes nor the failed ones may leave their temporary in the folder.
  EXPECT_FALSE(exists(card_path("d/.qzmc-write.tmp")));
}

TEST_F(MemCard, FormatEmptiesTheCardWithoutFollowingLinks) {
  mount();
  save_fixture::write_slot(dir_, "mc0", 2, game_bytes(1));
  // Format also has to remove names that begin with a dot and folders with folders inside.
  dir_.mkdirs("mc0/.qzmod-backup-1-1/inner");
  dir_.mkdirs("outside");
  dir_.write("outside/keep", "keep");
  // The link leads out of the card. Format must remove the link itself and leave the folder behind
  // it with its file.
  ASSERT_EQ(symlink((dir_ / "outside").c_str(), card_path("link").c_str()), 0);
  // The working folder is one that the format is about to delete.
  EXPECT_EQ(result_of(qz_mc_chdir(0, ("/" + slot_name(2)).c_str())), 0);
  EXPECT_EQ(qz_mc_format(0), 0);
  EXPECT_EQ(qz_mc_check(nullptr, nullptr), 1);
  std::vector<std::string> names;
  ASSERT_EQ(qzsave::list_sorted(card_.c_str(), &names), 0);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(read_file(dir_ / "outside/keep"), "keep");
  // The working folder was cleared: a plain name is at the card root again.
  EXPECT_EQ(result_of(qz_mc_create(0, "x")), 0);
  EXPECT_TRUE(exists(card_path("x")));
}

TEST_F(MemCard, MountRecoversAndSaysWhyItCannot) {
  dir_.mkdirs("mc0");
  // A file with a journal's name but 255 bytes that are no journal. The mount must stop there and
  // keep the file, since its generations might still be recovered by hand.
  dir_.write("mc0/.qzmod-" + slot_name(5) + ".txn", std::string(255, 'j'));
  dir_.write("mc0/.qzmc-write.tmp", "stale");
  ASSERT_EQ(sceMc2Init(0), 0);
  const McMountParam p{0, 2, 0};
  int32_t rc = 0;
  const std::string err = stderr_of([&] { rc = sceMc2CreateSocket(&p, nullptr); });
  EXPECT_EQ(rc, kMcMountFailed);
  EXPECT_EQ(err, "qzpc: memory card 0 not mounted, save recovery failed: Corrupt save journal; generations "
                 "retained for manual recovery: " +
                     card_ + "/.qzmod-" + slot_name(5) + ".txn\n");
  // A failed mount leaves the card unmounted, so later calls find no socket.
  EXPECT_EQ(qz_mc_get_info(0, nullptr), kMcNoSocket);
  // Once the journal is sorted out the card mounts, and a write's stale temporary goes.
  unlink(card_path(".qzmod-" + slot_name(5) + ".txn").c_str());
  // The mount can be tried again without another sceMc2Init.
  EXPECT_EQ(sceMc2CreateSocket(&p, nullptr), 0);
  EXPECT_FALSE(exists(card_path(".qzmc-write.tmp")));
}

TEST_F(MemCard, TheGamesWritesShareTheCardLock) {
  mount();
  save_fixture::write_slot(dir_, "mc0", 1, game_bytes(1));
  // Another process (an importer) inside a transaction on the same card.
  save_fixture::HeldElsewhere importer([&] {
    SaveTransaction tx{};
    char m[256];
    return qz_save_transaction_begin(&tx, card_.c_str(), 1, 1, 0, m, sizeof m) == 0;
  });
  ASSERT_TRUE(importer.held());
  const std::string file = "/" + slot_name(1) + "/" + slot_name(1);
  const std::string game = game_bytes(2);
  std::string err = stderr_of([&] {
    // The write is accepted as usual; that the card is in use is only known from its result.
    EXPECT_EQ(result_of(qz_mc_write(0, file.c_str(), game.data(), 0, static_cast<int32_t>(game.size()))),
              kMcIoError);
    std::string back(5000, '\0');
    // 5000 bytes from offset 0 is a read of the whole save, and that needs the lock too.
    EXPECT_EQ(result_of(qz_mc_read(0, file.c_str(), back.data(), 0, 5000)), kMcIoError);
    // Format answers 0 even when it could not have the card. The third stderr line and the
    // unchanged game file below show that it did nothing.
    EXPECT_EQ(qz_mc_format(0), 0);
    EXPECT_EQ(qz_mc_check(nullptr, nullptr), 1);
  });
  EXPECT_EQ(err,
            "qzpc: memory card 0 is in use by another save operation\n"
            "qzpc: memory card 0 is in use by another save operation\n"
            "qzpc: memory card 0 is in use by another save operation\n");
  EXPECT_EQ(read_file(card_path(slot_name(1) + "/" + slot_name(1))), game_bytes(1));
  // Waits for the other process to end, so the lock is free before the write is tried again.
  importer.release();
  EXPECT_EQ(result_of(qz_mc_write(0, file.c_str(), game.data(), 0, static_cast<int32_t>(game.size()))),
            static_cast<int32_t>(game.size()));
  EXPECT_EQ(read_file(card_path(slot_name(1) + "/" + slot_name(1))), game);
}

TEST_F(MemCard, LogLines) {
  setenv("QZPC_MC_LOG", "1", 1);
  mount();
  // Only the write and its check are captured; whatever the mount logs is not compared.
  const std::string err = stderr_of([&] {
    qz_mc_write(0, "/f", "ab", 0, 2);
    qz_mc_check(nullptr, nullptr);
  });
  EXPECT_EQ(err,
            "qzpc: mc write '/f' offset 0 size 2\n"
            "qzpc: mc op kind 6 result 2 (0x00000002) name '/f'\n");
}

}  // namespace
