// Save transactions: begin, stage, commit and abort, the journal, recovery and the card lock.
#include "platform/save/transaction.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "child.h"
#include "folder_commit_fails.h"
#include "fresh_process.h"
#include "pipe_at_open.h"
#include "save_fixture.h"
#include "temp_dir.h"

namespace {

using save_fixture::binding_of;
using save_fixture::exists;
using save_fixture::game_bytes;
using save_fixture::slot_name;

// The names come back sorted, so tests can compare the whole card folder with a list in slot
// order. The listing's own result is dropped.
std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  qzsave::list_sorted(folder.c_str(), &names);
  return names;
}

// Each test gets its own temporary card folder, one transaction record and one message buffer. The
// usual order is begin(), stage_and_write(), perhaps a clone of the extra files, then commit or
// abort.
class Transactions : public ::testing::Test {
 protected:
  void SetUp() override { card_ = dir_.mkdirs("mc0"); }
  // Runs after every test, including those that committed or never began. A transaction left
  // active would hold the card lock and make begin fail in later tests of the same process, since
  // a process may have only one.
  void TearDown() override { qz_save_transaction_abort(&tx_); }

  // Starts from a zeroed record and an empty message, so nothing from an earlier attempt in the
  // same test can pass for this one's result. `replace` permits an occupied slot; `pick` has the
  // transaction choose a free slot instead of using `slot`. Setting both is refused.
  int begin(unsigned slot, int replace, int pick) {
    tx_ = SaveTransaction{};
    msg_[0] = 0;
    return qz_save_transaction_begin(&tx_, card_.c_str(), slot, replace, pick, msg_, sizeof msg_);
  }
  // Stages `game` and writes it (and an icon) into the staging folder.
  void stage_and_write(const std::string& game) {
    // The binding is made from the same bytes that are written below. Commit checks the staged
    // game file against it, so the two must agree.
    const SaveBinding b = binding_of(game);
    // A failed ASSERT here returns from this helper only; the calling test carries on after
    // recording the failure.
    ASSERT_EQ(qz_save_transaction_stage(&tx_, &b, msg_, sizeof msg_), 0) << msg_;
    char path[kQzHostPathMax];
    // This must follow the stage call: before it, the path would lead into the slot folder rather
    // than the staging folder. The game file bears the slot's own name.
    ASSERT_EQ(qz_save_transaction_path(&tx_, tx_.slot, path, sizeof path), 0);
    ASSERT_EQ(qz_os_write_new_file(path, game.data(), game.size(), false), 0);
    ASSERT_EQ(qz_save_transaction_path(&tx_, "icon.sys", path, sizeof path), 0);
    ASSERT_EQ(qz_os_write_new_file(path, "new-icon", 8, false), 0);
  }
  // An empty `name` means the game file, which is named like its folder: slot S gives card/S/S.
  std::string slot_file(unsigned slot, const std::string& name = "") const {
    const std::string s = slot_name(slot);
    return card_ + "/" + s + "/" + (name.empty() ? s : name);
  }
  // True when another record can take the card lock now.
  bool lock_free() const {
    // Tries with a lock record of its own, so it is refused even when the holder is this process's
    // own transaction. A lock it does get is released at once, leaving the card as it was.
    QzDirectoryLock lock = QZ_DIRECTORY_LOCK_INIT;
    if (qz_os_directory_lock(card_.c_str(), &lock) != 0) return false;
    qz_os_directory_unlock(&lock);
    return true;
  }

  TempDir dir_;
  std::string card_;
  // State 0 is idle and 1 is begun; a finished commit or abort brings it back to 0.
  SaveTransaction tx_{};
  char msg_[1024];
};

TEST_F(Transactions, ReplaceKeepsExtraFilesAndLeavesNothingBehind) {
  save_fixture::write_slot(dir_, "mc0", 3, game_bytes(1));
  // Two extra files in the old generation: an ordinary one that must survive the replacement, and
  // one with a sidecar's name that must not.
  dir_.write("mc0/" + slot_name(3) + "/extra.dat", "extra");
  dir_.write("mc0/" + slot_name(3) + "/.qzmods-commit", "old marker");
  ASSERT_EQ(begin(3, 1, 0), 0) << msg_;
  EXPECT_EQ(tx_.replacing, 1);
  EXPECT_EQ(qz_save_transaction_tagged(&tx_), 1);
  // The lock is held from begin until the transaction ends, not just while commit runs.
  EXPECT_FALSE(lock_free());
  const std::string game = game_bytes(2);
  stage_and_write(game);
  EXPECT_EQ(qz_save_transaction_staged(&tx_), 1);
  // Cloning needs a staging folder to copy into, so it comes after staging, and it must come
  // before commit puts that folder in the slot's place.
  ASSERT_EQ(qz_save_transaction_clone_extra(&tx_, msg_, sizeof msg_), 0) << msg_;
  ASSERT_EQ(qz_save_transaction_commit(&tx_, msg_, sizeof msg_), 0) << msg_;
  EXPECT_EQ(read_file(slot_file(3)), game);
  EXPECT_EQ(read_file(slot_file(3, "icon.sys")), "new-icon");
  EXPECT_EQ(read_file(slot_file(3, "extra.dat")), "extra");
  EXPECT_FALSE(exists(slot_file(3, ".qzmods-commit")));  // sidecars are never carried over
  // Comparing the full listing also proves that the staging folder, the backup folder and the
  // journal are gone.
  EXPECT_EQ(entries(card_), std::vector<std::string>{slot_name(3)});
  EXPECT_TRUE(lock_free());
  EXPECT_EQ(tx_.state, 0);
}

// A journal update whose move was made though its folder commit failed is in place: the journal
// on disk says "published", so the commit goes on and publishes the new generation rather than
// aborting and removing the journal.
TEST_F(Transactions, AJournalUpdateWhoseFolderCommitFailedPublishes) {
  save_fixture::write_slot(dir_, "mc0", 3, game_bytes(1));
  ASSERT_EQ(begin(3, 1, 0), 0) << msg_;
  const std::string game = game_bytes(2);
  stage_and_write(game);
  int rc;
  std::string err;
  {
    // The failure lasts only for this scope, so begin and staging before it and the checks after
    // it run on a working disk. `rc` and `err` are declared outside to outlive it.
    FolderCommitFails disk;
    testing::internal::CaptureStderr();
    rc = qz_save_transaction_commit(&tx_, msg_, sizeof msg_);
    err = testing::internal::GetCapturedStderr();
  }
  ASSERT_EQ(rc, 0) << msg_ << "\n" << err;
  // Commit still returns 0; the doubt about the folder entry is reported on stderr only.
  EXPECT_NE(err.find(" is in place, but its folder's entry may not be on disk yet"), std::string::npos) << err;
  EXPECT_EQ(read_file(slot_file(3)), game);
  EXPECT_EQ(entries(card_), std::vector<std::string>{slot_name(3)});
  EXPECT_EQ(tx_.state, 0);
  EXPECT_TRUE(lock_free());
}

TEST_F(Transactions, NewSaveAndFreeSlotChoice) {
  save_fixture::write_slot(dir_, "mc0", 0, game_bytes(1));
  // Slot 0 is passed but occupied. With `pick` set the first free slot is taken, here slot 1, and
  // no replacement is involved.
  ASSERT_EQ(begin(0, 0, 1), 0) << msg_;
  EXPECT_STREQ(tx_.slot, slot_name(1).c_str());
  EXPECT_EQ(tx_.replacing, 0);
  EXPECT_EQ(qz_save_transaction_tagged(&tx_), 0);
  const std::string game = game_bytes(3);
  stage_and_write(game);
  ASSERT_EQ(qz_save_transaction_commit(&tx_, msg_, sizeof msg_), 0) << msg_;
  EXPECT_EQ(read_file(slot_file(1)), game);
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(entries(card_), (std::vector<std::string>{slot_name(0), slot_name(1)}));
}

TEST_F(Transactions, BeginRefusals) {
  save_fixture::write_slot(dir_, "mc0", 3, game_bytes(1));
  EXPECT_EQ(begin(3, 0, 0), -1);
  EXPECT_STREQ(msg_, "Save slot is occupied; not replaced");
  EXPECT_TRUE(lock_free());
  // Slots run from 0 to 15, so 16 is the first number out of range.
  EXPECT_EQ(begin(16, 1, 0), -1);
  EXPECT_STREQ(msg_, "Invalid/busy memory-card transaction");
  // Replacing a given slot and picking a free one contradict each other, so the pair is refused
  // before the slot is looked at.
  EXPECT_EQ(begin(3, 1, 1), -1);
  EXPECT_STREQ(msg_, "Invalid/busy memory-card transaction");
  // The link leads to a real slot folder, so a check that followed links would accept it. The
  // destination itself must be a directory.
  ASSERT_EQ(symlink((card_ + "/" + slot_name(3)).c_str(), (card_ + "/" + slot_name(4)).c_str()), 0);
  EXPECT_EQ(begin(4, 1, 0), -1);
  EXPECT_STREQ(msg_, "Existing save destination is linked/non-directory");
  EXPECT_TRUE(lock_free());
  // Fills in the remaining names so that all 16 exist. An empty folder counts as occupied,
  // although it holds no game file.
  for (unsigned s = 0; s < 16; ++s) dir_.mkdirs("mc0/" + slot_name(s));
  EXPECT_EQ(begin(0, 0, 1), -1);
  EXPECT_STREQ(msg_, "Memory card has no free save slot");
  // One transaction at a time in a process; recovery refuses to run beside it.
  ASSERT_EQ(begin(5, 1, 0), 0) << msg_;
  // The second transaction asks for slot 6 while slot 5 is active, so the refusal comes from the
  // limit of one per process and not from a clash over a slot.
  SaveTransaction second{};
  EXPECT_EQ(qz_save_transaction_begin(&second, card_.c_str(), 6, 1, 0, msg_, sizeof msg_), -1);
  EXPECT_STREQ(msg_, "Invalid/busy memory-card transaction");
  EXPECT_EQ(qz_save_transactions_recover(card_.c_str(), msg_, sizeof msg_), -1);
  EXPECT_STREQ(msg_, "Memory-card transaction is busy");
  qz_save_transaction_abort(&second);  // not the active one: nothing happens
  EXPECT_EQ(tx_.state, 1);
}

TEST_F(Transactions, StageRefusesBadBindings) {
  ASSERT_EQ(begin(2, 0, 0), 0) << msg_;
  SaveBinding b = binding_of(game_bytes(1));
  // The second size is 8388609, one byte more than 8 MiB. Each round changes a fresh copy of a
  // good binding, so the size is the only thing that can be refused.
  for (uint64_t game_size : {uint64_t{4099}, uint64_t{(8u << 20) + 1}}) {
    SaveBinding bad = b;
    bad.game_size = game_size;
    EXPECT_EQ(qz_save_transaction_stage(&tx_, &bad, msg_, sizeof msg_), -1);
    EXPECT_STREQ(msg_, "Invalid save stage/binding");
  }
  SaveBinding bad = b;
  bad.sidecar_size = 127;
  EXPECT_EQ(qz_save_transaction_stage(&tx_, &bad, msg_, sizeof msg_), -1);
  // A refused stage leaves the transaction merely begun, with no staging folder for the clone to
  // fill.
  EXPECT_EQ(qz_save_transaction_clone_extra(&tx_, msg_, sizeof msg_), -1);
  EXPECT_STREQ(msg_, "Save clone requires an owned stage");
  // Commit of a transaction that was only begun releases it and touches nothing.
  EXPECT_EQ(qz_save_transaction_commit(&tx_, msg_, sizeof msg_), 0);
  EXPECT_TRUE(lock_free());
  EXPECT_TRUE(entries(card_).empty());
  // The first commit ended the transaction, so a second one finds nothing to own and fails instead
  // of repeating the earlier success.
  EXPECT_EQ(qz_save_transaction_commit(&tx_, msg_, sizeof msg_), -1);
  EXPECT_STREQ(msg_, "No owned save transaction");
}

TEST_F(Transactions, PathNamesTheWorkingFolder) {
  char out[kQzHostPathMax];
  EXPECT_EQ(qz_save_transaction_path(&tx_, "a", out, sizeof out), -1);  // idle
  ASSERT_EQ(begin(7, 0, 0), 0) << msg_;
  // A null name asks for the working folder itself. Before staging that is the slot folder, and
  // its path is given even though the slot does not exist yet.
  ASSERT_EQ(qz_save_transaction_path(&tx_, nullptr, out, sizeof out), 0);
  EXPECT_EQ(std::string(out), card_ + "/" + slot_name(7));
  // Names must be plain single components: not empty, no dot names, no separators or colon, no
  // control characters, and no more than 32 characters. The last entry has 33.
  const char* bad[] = {"", ".", "..", "a/b", "a\\b", "c:d", "\x7f", "tab\t",
                       "123456789012345678901234567890123"};
  for (const char* name : bad) EXPECT_EQ(qz_save_transaction_path(&tx_, name, out, sizeof out), -1) << name;
  EXPECT_EQ(qz_save_transaction_path(&tx_, "12345678901234567890123456789012", out, sizeof out), 0);
  // A buffer too small for the whole path is an error; the caller does not get a shortened path.
  EXPECT_EQ(qz_save_transaction_path(&tx_, "icon.sys", out, 8), -1);
  const SaveBinding b = binding_of(game_bytes(1));
  // Staging switches the working folder, so the same path call now leads into the staging folder.
  // It also picks the staging and backup names and writes the slot's journal.
  ASSERT_EQ(qz_save_transaction_stage(&tx_, &b, msg_, sizeof msg_), 0) << msg_;
  ASSERT_EQ(qz_save_transaction_path(&tx_, "icon.sys", out, sizeof out), 0);
  EXPECT_EQ(std::string(out), card_ + "/" + tx_.staging + "/icon.sys");
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(std::string(tx_.staging).rfind(".qzmod-stage-", 0), 0u);
  EXPECT_EQ(std::string(tx_.backup).rfind(".qzmod-backup-", 0), 0u);
  EXPECT_TRUE(exists(card_ + "/.qzmod-" + slot_name(7) + ".txn"));
}

TEST_F(Transactions, CommitOfAnAlteredGameFileFailsAndCleansUp) {
  ASSERT_EQ(begin(3, 0, 0), 0) << msg_;
  stage_and_write(game_bytes(1));
  // Copied now because commit ends the transaction, and the name is needed afterwards for the
  // expected message.
  const std::string staging = tx_.staging;
  char path[kQzHostPathMax];
  ASSERT_EQ(qz_save_transaction_path(&tx_, tx_.slot, path, sizeof path), 0);
  // Replaces the staged game with other bytes, so it no longer matches the binding given at
  // staging.
  dir_.write("mc0/" + staging + "/" + slot_name(3), game_bytes(9));
  EXPECT_EQ(qz_save_transaction_commit(&tx_, msg_, sizeof msg_), -1);
  EXPECT_EQ(std::string(msg_), "Save generation's retail image is missing/changed: " + staging);
  // The failed commit published nothing and also removed the staging folder and the journal.
  EXPECT_TRUE(entries(card_).empty());
  EXPECT_TRUE(lock_free());
}

TEST_F(Transactions, AbortOfABegunTransactionTouchesNothing) {
  save_fixture::write_slot(dir_, "mc0", 1, game_bytes(1));
  const std::vector<std::string> before = entries(card_);
  ASSERT_EQ(begin(1, 1, 0), 0) << msg_;
  // Nothing has been staged, so abort has only the lock to release.
  qz_save_transaction_abort(&tx_);
  EXPECT_EQ(entries(card_), before);
  EXPECT_TRUE(lock_free());
  EXPECT_EQ(tx_.state, 0);
}

TEST_F(Transactions, StagingThatCannotBeRemovedDoesNotBlockTheSlot) {
  ASSERT_EQ(begin(2, 0, 0), 0) << msg_;
  stage_and_write(game_bytes(1));
  const std::string staging = tx_.staging;
  // Cleanup does not descend into folders, so this subfolder keeps the staging folder from being
  // removed.
  dir_.mkdirs("mc0/" + staging + "/sub");
  const std::string err = stderr_of([&] { qz_save_transaction_abort(&tx_); });
  EXPECT_EQ(err, "qzpc: save staging cleanup retained: " + card_ + "/" + staging + "\n");
  EXPECT_TRUE(exists(card_ + "/" + staging + "/sub"));
  EXPECT_TRUE(exists(card_ + "/.qzmod-" + slot_name(2) + ".txn"));
  // The next transaction's recovery rolls the old one back (the slot never changed), removes its
  // journal and goes on; the orphaned staging folder stays.
  std::string err2 = stderr_of([&] { EXPECT_EQ(begin(2, 0, 0), 0) << msg_; });
  EXPECT_NE(err2.find("save staging cleanup retained"), std::string::npos) << err2;
  const std::string game = game_bytes(2);
  stage_and_write(game);
  ASSERT_EQ(qz_save_transaction_commit(&tx_, msg_, sizeof msg_), 0) << msg_;
  EXPECT_EQ(read_file(slot_file(2)), game);
}

TEST_F(Transactions, BackupThatCannotBeRemovedDoesNotBlockTheSlot) {
  save_fixture::write_slot(dir_, "mc0", 4, game_bytes(1));
  dir_.mkdirs("mc0/" + slot_name(4) + "/keep");  // the old generation holds a folder
  ASSERT_EQ(begin(4, 1, 0), 0) << msg_;
  stage_and_write(game_bytes(2));
  // The name is chosen at staging and is needed after commit, so it is copied in between.
  const std::string backup = tx_.backup;
  // The new generation is already in the slot when the cleanup fails, so commit reports success
  // and only warns on stderr.
  std::string err = stderr_of([&] { EXPECT_EQ(qz_save_transaction_commit(&tx_, msg_, sizeof msg_), 0) << msg_; });
  EXPECT_EQ(err, "qzpc: save published; backup/journal cleanup deferred: " + card_ + "/" + slot_name(4) + "\n");
  EXPECT_EQ(read_file(slot_file(4)), game_bytes(2));
  // The journal stays for the next recovery to try again; when that fails as well, the journal
  // goes and the backup stays behind, and a later transaction on the slot proceeds.
  EXPECT_TRUE(exists(card_ + "/.qzmod-" + slot_name(4) + ".txn"));
  err = stderr_of([&] { EXPECT_EQ(begin(4, 1, 0), 0) << msg_; });
  EXPECT_EQ(err, "qzpc: previous save generation retained: " + card_ + "/" + backup + "\n");
  EXPECT_FALSE(exists(card_ + "/.qzmod-" + slot_name(4) + ".txn"));
  // The retained backup still holds the complete old game, so giving up on its removal loses no
  // save.
  EXPECT_EQ(read_file(card_ + "/" + backup + "/" + slot_name(4)), game_bytes(1));
  stage_and_write(game_bytes(3));
  ASSERT_EQ(qz_save_transaction_commit(&tx_, msg_, sizeof msg_), 0) << msg_;
  EXPECT_EQ(read_file(slot_file(4)), game_bytes(3));
}

TEST_F(Transactions, CloneRefusesLinksAndFolders) {
  save_fixture::write_slot(dir_, "mc0", 5, game_bytes(1));
  // Only plain files can be carried over. A folder among them fails the whole clone rather than
  // being skipped silently.
  dir_.mkdirs("mc0/" + slot_name(5) + "/sub");
  ASSERT_EQ(begin(5, 1, 0), 0) << msg_;
  stage_and_write(game_bytes(2));
  EXPECT_EQ(qz_save_transaction_clone_extra(&tx_, msg_, sizeof msg_), -1);
  EXPECT_STREQ(msg_, "Cannot preserve extra save files (linked/subdirectory/oversize/changed input)");
}

TEST_F(Transactions, AJournalOrAnExtraFileThatIsAPipeByItsOpenIsRefused) {
  // The file becomes a pipe after its check and before its open (an open of it waited for a
  // writer for good); a child does the work.
  save_fixture::write_slot(dir_, "mc0", 5, game_bytes(1));
  const std::string extra = dir_.write("mc0/" + slot_name(5) + "/extra.dat", "kept");
  int status = run_bounded_in_child([&] {
    if (begin(5, 1, 0) != 0) return 2;
    stage_and_write(game_bytes(2));
    // Armed only after begin and staging, so the swap meets the open made by the clone.
    pipe_at_open(extra);
    return qz_save_transaction_clone_extra(&tx_, msg_, sizeof msg_) == -1 &&
                   std::string(msg_) == "Cannot preserve extra save files (linked/subdirectory/oversize/changed input)"
               ? 0
               : 1;
  });
  EXPECT_EQ(status, 0) << "the extra file; 1: another result; 128 + 14: it waited";

  // The content is 256 bytes, the length of a real journal, so the length gives no reason to
  // refuse the file before it is opened.
  const std::string journal = dir_.write("mc0/.qzmod-" + slot_name(6) + ".txn", std::string(256, 'j'));
  status = run_bounded_in_child([&] {
    pipe_at_open(journal);
    if (qz_save_transactions_recover(card_.c_str(), msg_, sizeof msg_) != -1) return 2;
    // The message must say the journal could not be read; a journal that was read and found wrong
    // gives the corrupt message instead.
    return std::string(msg_) == "Cannot read save recovery journal" ? 0 : 1;
  });
  EXPECT_EQ(status, 0) << "the journal; 1: another result; 128 + 14: it waited";
}

// Journals written by hand into a card folder, each broken one way.
TEST_F(Transactions, CorruptJournalsStopRecovery) {
  // A real journal to start from: a staged transaction in a child that then ends.
  const std::string name = ".qzmod-" + slot_name(6) + ".txn";
  // The child ends through _exit without an abort, so its journal and staging folder stay on the
  // card while its lock goes with the process.
  const pid_t pid = fork();
  if (pid == 0) {
    SaveTransaction tx{};
    char m[256];
    const SaveBinding b = binding_of(game_bytes(1));
    CHILD_CHECK(qz_save_transaction_begin(&tx, card_.c_str(), 6, 0, 0, m, sizeof m) == 0);
    CHILD_CHECK(qz_save_transaction_stage(&tx, &b, m, sizeof m) == 0);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  const std::string journal = read_file(card_ + "/" + name);
  ASSERT_EQ(journal.size(), 256u);

  // Recomputes the hash of the first 224 bytes into the last 32 (224 + 32 = 256). An edited
  // journal then passes the hash check and has to be refused for the edited field itself.
  auto resealed = [](std::string j) {
    auto* p = reinterpret_cast<uint8_t*>(j.data());
    qz_save_hash(p, 224, p + 224);
    return j;
  };
  std::string flags_sidecar = journal;
  flags_sidecar[12] = static_cast<char>(flags_sidecar[12] | 2);
  std::string flags_8 = journal;
  flags_8[12] = 8;
  std::string same_names = journal;
  // The staging name is the 64 bytes at offset 16 and the backup name the 64 bytes at 80. Copying
  // one over the other makes both name the same folder.
  memcpy(same_names.data() + 80, same_names.data() + 16, 64);
  std::string foreign_name = journal;
  // Five bytes include the terminator, so the staging name reads as "../x", a path that leaves the
  // card folder.
  memcpy(foreign_name.data() + 16, "../x\0", 5);
  // The first two have wrong lengths, 255 and 257 bytes. The last changes a byte inside the backup
  // name without resealing, so only the hash can give it away.
  const std::string cases[] = {journal.substr(0, 255), journal + "x", resealed(flags_sidecar),
                               resealed(flags_8), resealed(same_names), resealed(foreign_name),
                               std::string(journal).replace(100, 1, "\x01")};
  for (const std::string& c : cases) {
    dir_.write("mc0/" + name, c);
    EXPECT_EQ(qz_save_transactions_recover(card_.c_str(), msg_, sizeof msg_), -1);
    EXPECT_EQ(std::string(msg_),
              "Corrupt save journal; generations retained for manual recovery: " + card_ + "/" + name);
  }
  // The sound journal recovers: the staging is discarded and the journal removed.
  dir_.write("mc0/" + name, journal);
  EXPECT_EQ(qz_save_transactions_recover(card_.c_str(), msg_, sizeof msg_), 0) << msg_;
  EXPECT_TRUE(entries(card_).empty());
}

TEST_F(Transactions, AnotherProcessHoldingTheCardIsBusy) {
  save_fixture::HeldElsewhere other([&] {
    // Static, so that the record still exists after the lambda returns, for as long as the other
    // process holds the lock.
    static QzDirectoryLock lock = QZ_DIRECTORY_LOCK_INIT;
    return qz_os_directory_lock(card_.c_str(), &lock) == 0;
  });
  ASSERT_TRUE(other.held());
  EXPECT_EQ(begin(0, 0, 0), -1);
  EXPECT_STREQ(msg_, "Memory card is busy/unavailable: Device or resource busy");
  EXPECT_EQ(qz_save_transactions_recover(card_.c_str(), msg_, sizeof msg_), -1);
  EXPECT_STREQ(msg_, "Cannot own memory-card recovery root: Device or resource busy");
  other.release();
  // The refused attempts left no active transaction behind, so the same call works once the other
  // process lets go.
  EXPECT_EQ(begin(0, 0, 0), 0) << msg_;
}

}  // namespace

namespace {

// Set in the forked child only, so the test process's own copy stays untouched.
int gRenamesLeft = 0;
// Exclusive renames pass until the count runs out; the next one ends the process (a crash).
int rename_then_stop(const char* a, const char* b) {
  // The count is tested before it is lowered. Starting from 1, the first rename sees 1 and passes,
  // and the second sees 0 and ends the process before anything is moved. Exit code 0 marks the
  // planned crash.
  if (gRenamesLeft-- == 0) _exit(0);
  // Calls the host's table directly; going through the installed table would lead back to this
  // function.
  return qz_os_file_ops_host()->rename_noreplace(a, b);
}

// A transaction of slot 3 in a child that crashes at its exclusive rename number `renames`
// (0: the first) of the commit; a negative number crashes after staging, before the commit.
void interrupted(const std::string& card, int replace, int renames) {
  // A separate process is needed because the crash must skip abort and all cleanup, yet still free
  // the card lock for the recovery that follows.
  const pid_t pid = fork();
  if (pid == 0) {
    SaveTransaction tx{};
    char m[256], path[kQzHostPathMax];
    const std::string game = game_bytes(2);
    const SaveBinding b = binding_of(game);
    CHILD_CHECK(qz_save_transaction_begin(&tx, card.c_str(), 3, replace, 0, m, sizeof m) == 0);
    CHILD_CHECK(qz_save_transaction_stage(&tx, &b, m, sizeof m) == 0);
    CHILD_CHECK(qz_save_transaction_path(&tx, tx.slot, path, sizeof path) == 0);
    CHILD_CHECK(qz_os_write_new_file(path, game.data(), game.size(), false) == 0);
    if (renames < 0) _exit(0);
    // A copy of the host's table with one entry changed. It is static because the table is
    // installed by address and must stay valid throughout the commit.
    static QzFileOps ops = *qz_os_file_ops_host();
    ops.rename_noreplace = rename_then_stop;
    gRenamesLeft = renames;
    qz_os_file_ops_set(&ops);
    qz_save_transaction_commit(&tx, m, sizeof m);
    // Reached only if commit returned before the planned rename came up. The exit code 1 then
    // fails the check in the parent.
    _exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The staging or backup folder named in the slot's journal.
std::string journal_folder(const std::string& card, size_t at) {
  const std::string j = read_file(card + "/.qzmod-" + slot_name(3) + ".txn");
  return j.size() == 256 ? std::string(j.c_str() + at) : std::string();
}

TEST_F(Transactions, RecoveryKeepsEverythingWhenTheStateIsInDoubt) {
  struct Case {
    const char* what;
    int replace;
    int renames;
    const char* message;
  } cases[] = {
      {"pending, a backup appeared", 1, -1, "Pending save has ambiguous external changes; generations retained: "},
      {"pending, the replaced slot vanished", 1, -1,
       "Pending save has ambiguous external changes; generations retained: "},
      {"published, a slot appeared beside the backup", 1, 1,
       "Ambiguous interrupted save; original/new generations retained: "},
      {"published new save whose staging changed", 0, 0,
       "Interrupted save has no provable complete publication; generations retained: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A card of its own for each case, so the state one case leaves behind cannot reach the next
    // one's recovery.
    TempDir dir;
    const std::string card = dir.mkdirs("mc0");
    if (c.replace) save_fixture::write_slot(dir, "mc0", 3, game_bytes(1));
    interrupted(card, c.replace, c.renames);
    const std::string staging = journal_folder(card, 16), backup = journal_folder(card, 80);
    ASSERT_FALSE(staging.empty());
    const std::string what = c.what;
    // A pending transaction has not moved the old slot yet, so a folder with the backup's name
    // cannot be its own work.
    if (what == "pending, a backup appeared") dir.mkdirs("mc0/" + backup);
    if (what == "pending, the replaced slot vanished") {
      ASSERT_EQ(rename((card + "/" + slot_name(3)).c_str(), (card + "/elsewhere").c_str()), 0);
    }
    if (what == "published, a slot appeared beside the backup") dir.mkdirs("mc0/" + slot_name(3));
    if (what == "published new save whose staging changed") {
      // The staged game no longer matches what the journal recorded, and a new save has no backup
      // to return to, so recovery can neither finish nor undo it.
      dir.write("mc0/" + staging + "/" + slot_name(3), game_bytes(7));
    }
    std::vector<std::string> before = entries(card);
    EXPECT_EQ(qz_save_transactions_recover(card.c_str(), msg_, sizeof msg_), -1);
    EXPECT_EQ(std::string(msg_), c.message + card + "/.qzmod-" + slot_name(3) + ".txn");
    // In doubt, recovery must move and delete nothing; the journal stays as well, so the state can
    // still be examined.
    EXPECT_EQ(entries(card), before);
  }
}

TEST_F(Transactions, RecoveryFinishesOrUndoesWhatItCanProve) {
  // A new save interrupted after its journal said published: the complete staging is published.
  {
    TempDir dir;
    const std::string card = dir.mkdirs("mc0");
    interrupted(card, 0, 0);
    ASSERT_EQ(qz_save_transactions_recover(card.c_str(), msg_, sizeof msg_), 0) << msg_;
    EXPECT_EQ(entries(card), std::vector<std::string>{slot_name(3)});
    EXPECT_EQ(read_file(card + "/" + slot_name(3) + "/" + slot_name(3)), game_bytes(2));
  }
  // A replace interrupted between its two renames: the old generation is put back.
  {
    TempDir dir;
    const std::string card = dir.mkdirs("mc0");
    save_fixture::write_slot(dir, "mc0", 3, game_bytes(1));
    interrupted(card, 1, 1);
    // Confirms that the crash fell between the renames: the old generation has left the slot and
    // the new one has not arrived.
    EXPECT_FALSE(exists(card + "/" + slot_name(3)));
    ASSERT_EQ(qz_save_transactions_recover(card.c_str(), msg_, sizeof msg_), 0) << msg_;
    // The old generation wins here although a staged copy exists; the staging folder and the
    // journal are removed once the slot is restored.
    EXPECT_EQ(entries(card), std::vector<std::string>{slot_name(3)});
    EXPECT_EQ(read_file(card + "/" + slot_name(3) + "/" + slot_name(3)), game_bytes(1));
  }
}

}  // namespace
