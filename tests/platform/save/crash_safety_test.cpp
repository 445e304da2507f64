// Crash safety, measured: an in-game save and a transaction replace run in child processes that
// are stopped at each of their file operations in turn, or see that one operation fail with an
// I/O error. After each run the slot must hold the old save or the new one, byte for byte, and
// the next mount must recover the card to a clean state.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "fault_ops.h"
#include "platform/save/memcard.h"
#include "platform/save/transaction.h"
#include "save_fixture.h"
#include "temp_dir.h"

namespace {

using save_fixture::game_bytes;
using save_fixture::slot_name;

constexpr unsigned kSlot = 3;
const std::string kOld = game_bytes(1, 5000);
const std::string kNew = game_bytes(2, 6000);

enum Outcome { kCompleted = 0, kFailed = 1 };

// A card folder with slot 3 holding the old save.
struct Card {
  Card() {
    setenv("QZPC_SAVE_DIR", dir.path().c_str(), 1);
    save_fixture::write_slot(dir, "mc0", kSlot, kOld);
    dir.write("mc0/" + slot_name(kSlot) + "/extra.dat", "extra");
    path = dir / "mc0";
  }
  std::string game_file() const { return path + "/" + slot_name(kSlot) + "/" + slot_name(kSlot); }
  TempDir dir;
  std::string path;
};

// Runs `body` in a fresh card library in a child (fault_ops::run_child).
int run_fresh(fault_ops::Mode mode, int target, const std::function<int()>& body, int* count) {
  return fault_ops::run_child(mode, target, [&] {
    qz_mc_reset();
    return body();
  }, count);
}

// The game's save of slot 3 over an existing save: the folder and file exist already, so the
// game's make-folder and create calls answer "exists", then the whole game file is written.
int in_game_save() {
  const McMountParam p{0, 2, 0};
  // Mounting is not the operation under test: the table is counting from the write sequence on.
  fault_ops::uninstall();
  sceMc2Init(0);
  if (sceMc2CreateSocket(&p, nullptr) != 0) return 2;
  fault_ops::install(fault_ops::gMode, fault_ops::gTarget);
  const std::string folder = "/" + slot_name(kSlot);
  const std::string file = folder + "/" + slot_name(kSlot);
  int32_t result = 0;
  qz_mc_mkdir(0, folder.c_str());
  qz_mc_check(nullptr, &result);
  qz_mc_create(0, file.c_str());
  qz_mc_check(nullptr, &result);
  qz_mc_write(0, file.c_str(), kNew.data(), 0, static_cast<int32_t>(kNew.size()));
  qz_mc_check(nullptr, &result);
  return result == static_cast<int32_t>(kNew.size()) ? kCompleted : kFailed;
}

// The importer's road: a transaction that replaces slot 3.
int transaction_replace(const std::string& card) {
  SaveTransaction tx{};
  char m[512];
  const SaveBinding b = save_fixture::binding_of(kNew);
  char path[kQzHostPathMax];
  if (qz_save_transaction_begin(&tx, card.c_str(), kSlot, 1, 0, m, sizeof m) != 0) return kFailed;
  bool ok = qz_save_transaction_stage(&tx, &b, m, sizeof m) == 0 &&
            qz_save_transaction_path(&tx, tx.slot, path, sizeof path) == 0 &&
            qz_os_write_new_file(path, kNew.data(), kNew.size(), false) == 0 &&
            qz_save_transaction_path(&tx, "icon.sys", path, sizeof path) == 0 &&
            qz_os_write_new_file(path, "icon", 4, false) == 0 &&
            qz_save_transaction_clone_extra(&tx, m, sizeof m) == 0;
  if (!ok) {
    qz_save_transaction_abort(&tx);
    return kFailed;
  }
  return qz_save_transaction_commit(&tx, m, sizeof m) == 0 ? kCompleted : kFailed;
}

// What a run left must be the old save or the new one. Then the next mount recovers: no
// journal, staging, backup or temporary is left beside the slot, and the slot still holds the
// same whole save.
// `always_whole`: the slot holds the old or the new save even before recovery (the in-game save,
// which replaces the game file in place of a publication by two renames).
void check_card(const Card& card, const char* what, int k, int outcome, bool always_whole) {
  SCOPED_TRACE(std::string(what) + " at file operation " + std::to_string(k));
  auto holds = [&]() -> std::string {
    const std::string now = read_file(card.game_file());
    if (now == kOld) return "old";
    if (now == kNew) return "new";
    return save_fixture::exists(card.game_file()) ? "mixture" : "nothing";
  };
  const std::string before = holds();
  qz_mc_reset();
  ASSERT_EQ(sceMc2Init(0), 0);
  const McMountParam p{0, 2, 0};
  ASSERT_EQ(sceMc2CreateSocket(&p, nullptr), 0) << "the next mount must recover";
  const std::string after = holds();
  EXPECT_TRUE(after == "old" || after == "new") << after;
  // Before recovery the slot is whole too, except in the moment between the two renames of a
  // transaction's publication, when recovery puts the old generation back. The in-game save
  // never leaves the slot without a save.
  if (always_whole) {
    EXPECT_TRUE(before == "old" || before == "new") << before << " before recovery";
  }
  if (before != "nothing") {
    EXPECT_EQ(before, after);
  }
  // A save reported done is the new one. A reported failure may still have put the new save in
  // place whole (the folder's commit to disk failed after the rename).
  if (outcome == kCompleted) {
    EXPECT_EQ(after, "new");
  }
  std::vector<std::string> names;
  ASSERT_EQ(qzsave::list_sorted(card.path.c_str(), &names), 0);
  for (const std::string& n : names) {
    // A staging folder made just before the crash, with no journal yet, is an orphan that
    // stays; everything else is gone.
    if (n == slot_name(kSlot) || n.rfind(".qzmod-stage-", 0) == 0) continue;
    ADD_FAILURE() << "left beside the slot: " << n;
  }
  std::vector<std::string> inside;
  ASSERT_EQ(qzsave::list_sorted((card.path + "/" + slot_name(kSlot)).c_str(), &inside), 0);
  EXPECT_EQ(inside.size(), 3u);  // the game file, icon.sys and the extra file
  qz_mc_reset();
}

// Counts the operations of `body`, then stops and fails each in turn. Returns the count.
int sweep(const char* what, bool always_whole, const std::function<int(const Card&)>& body) {
  int total = 0;
  {
    Card card;
    EXPECT_EQ(run_fresh(fault_ops::Mode::kCount, -1, [&] { return body(card); }, &total), kCompleted);
    check_card(card, what, 0, kCompleted, always_whole);
  }
  EXPECT_GT(total, 5);
  for (int k = 1; k <= total; ++k) {
    {
      Card card;
      int reached = 0;
      const int rc = run_fresh(fault_ops::Mode::kStop, k, [&] { return body(card); }, &reached);
      EXPECT_EQ(rc, fault_ops::kStopExit) << what << " was not stopped at operation " << k;
      check_card(card, (std::string(what) + " stopped").c_str(), k, -1, always_whole);
    }
    {
      Card card;
      int reached = 0;
      const int rc = run_fresh(fault_ops::Mode::kFail, k, [&] { return body(card); }, &reached);
      EXPECT_TRUE(rc == kCompleted || rc == kFailed) << rc;
      check_card(card, (std::string(what) + " failed").c_str(), k, rc, always_whole);
    }
  }
  return total;
}

TEST(CrashSafety, InGameSaveAndTransactionReplaceAtEveryFileOperation) {
  const int game = sweep("in-game save", true, [](const Card&) { return in_game_save(); });
  const int txn = sweep("transaction replace", false, [](const Card& c) { return transaction_replace(c.path); });
  printf("crash points covered: in-game save %d, transaction replace %d; each stopped and failed "
         "with an I/O error: %d runs\n",
         game, txn, 2 * (game + txn));
  ::testing::Test::RecordProperty("crash_points", game + txn);
  unsetenv("QZPC_SAVE_DIR");
}

}  // namespace
