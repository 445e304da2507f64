// The memory-card sequences over a card folder: save, overwrite, load, slot scan, card check
// and the area checks, each stepped frame by frame as its caller does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <map>

#include "Kernel/h_cdvd.h"
#include "Main/dat.h"
#include "folder_commit_fails.h"
#include "memcard_fixture.h"
#include "platform/os/files.h"
#include "platform/os/quit.h"

namespace {

using namespace memcard_test;
using kernel_main_test::expect_child_passes;

constexpr GuestAddress kImageAt = 0x1C00000;
constexpr GuestAddress kBufferAt = 0x1C40000;
constexpr GuestAddress kCountAt = 0x1C3FFF0;
constexpr GuestAddress kIconAt = 0x1C80000;

uint8_t* put_image(const std::vector<uint8_t>& image) {
  auto* p = qz_guest_ptr<uint8_t>(kImageAt);
  memcpy(p, image.data(), image.size());
  return p;
}

void expect_steps(const std::vector<int32_t>& got, const std::vector<int32_t>& want) {
  if (got == want) return;
  std::string g, w;
  for (int32_t s : got) g += std::to_string(s) + " ";
  for (int32_t s : want) w += std::to_string(s) + " ";
  fprintf(stderr, "steps %s, wanted %s\n", g.c_str(), w.c_str());
  _exit(1);
}

// "　　ＪＱＶＥＬ−　ＪＯＵＲＮＥＹ（" in Shift-JIS.
const std::vector<uint8_t> kJourney = {0x81, 0x40, 0x81, 0x40, 0x82, 0x69, 0x82, 0x70, 0x82, 0x75, 0x82, 0x64,
                                       0x82, 0x6b, 0x81, 0x7c, 0x81, 0x40, 0x82, 0x69, 0x82, 0x6e, 0x82, 0x74,
                                       0x82, 0x71, 0x82, 0x6d, 0x82, 0x64, 0x82, 0x78, 0x81, 0x69};

void SavesIntoAnEmptySlot() {
  TempDir dir;
  start_cards(dir);
  const std::vector<uint8_t> icon = {'I', 'C', 'O', 'N', 1, 2, 3};
  memcpy(qz_g2h(kIconAt), icon.data(), icon.size());
  H_Cdvd_CacheAdd(0x100, qz_g2h(kIconAt), static_cast<uint32_t>(icon.size()), "VOL:\\CAMP\\ICON.ICO");
  SaveSummary s;
  s.level = 12;
  const std::vector<uint8_t> image = image_with(s);
  H_Memcard_BeginSave(9, put_image(image), static_cast<int32_t>(image.size()));
  std::vector<int32_t> steps;
  CHILD_CHECK(run_until_result(H_Memcard_StepSave, &steps) == kMcResultMkdir);
  CHILD_CHECK(run_until_result(H_Memcard_StepSave, &steps) == kMcResultDone);
  expect_steps(steps, {0, 1, 2, 6, 7, 10, 11, 12, 13, 10, 11, 12, 13, 10, 11, 12, 13});
  CHILD_CHECK(read_bytes(game_file(dir, 9)) == image);
  CHILD_CHECK(read_bytes(card_file(dir, "BASLUS-73018Save9/icon.ico")) == icon);
  const std::vector<uint8_t> sys = read_bytes(card_file(dir, "BASLUS-73018Save9/icon.sys"));
  CHILD_CHECK(sys.size() == 964);
  CHILD_CHECK(memcmp(sys.data(), "PS2D", 4) == 0 && sys[6] == 18 && sys[7] == 0 && sys[12] == 96);
  uint32_t colour[4];
  memcpy(colour, sys.data() + 16 + 48, 16);
  CHILD_CHECK(colour[0] == 128 && colour[1] == 128 && colour[2] == 128 && colour[3] == 0);
  float light[4];
  memcpy(light, sys.data() + 80 + 16, 16);
  CHILD_CHECK(light[0] == 0.0f && light[1] == -0.4f && light[2] == -0.1f);
  // Slot 9's title: the scenario's line, then "１０）".
  std::vector<uint8_t> title = kJourney;
  for (uint8_t b : {0x82, 0x50, 0x82, 0x4f, 0x81, 0x6a}) title.push_back(b);
  CHILD_CHECK(memcmp(sys.data() + 192, title.data(), title.size()) == 0);
  CHILD_CHECK(sys[192 + title.size()] == 0);
  for (int i = 0; i < 3; ++i) CHILD_CHECK(strcmp(reinterpret_cast<const char*>(sys.data() + 260 + 64 * i), "icon.ico") == 0);
}
TEST(MemcardSequences, SavingIntoAnEmptySlotMakesTheFolderAndWritesTheThreeFiles) {
  expect_child_passes(SavesIntoAnEmptySlot);
}

void OverwritesAfterTheCallerAgrees() {
  TempDir dir;
  start_cards(dir);
  write_bytes(game_file(dir, 2), image_with({}, 0x22));
  const std::vector<uint8_t> image = image_with({}, 0x33);
  H_Memcard_BeginSave(2, put_image(image), static_cast<int32_t>(image.size()));
  CHILD_CHECK(run_until_result(H_Memcard_StepSave) == kMcResultExists);
  // The sequence waits at step 8 for the caller, answering 1 every frame.
  for (int i = 0; i < 20; ++i) CHILD_CHECK(H_Memcard_StepSave() == kMcResultExists);
  CHILD_CHECK(qz_guest_read32(kMemcardStepWord) == 8);
  CHILD_CHECK(read_bytes(game_file(dir, 2)) == image_with({}, 0x22));
  H_Memcard_SetSeqMode9();
  CHILD_CHECK(run_until_result(H_Memcard_StepSave) == kMcResultMkdir);
  CHILD_CHECK(run_until_result(H_Memcard_StepSave) == kMcResultDone);
  CHILD_CHECK(read_bytes(game_file(dir, 2)) == image);
}
TEST(MemcardSequences, AnOverwriteWaitsForTheCallerThenReplacesTheSave) {
  expect_child_passes(OverwritesAfterTheCallerAgrees);
}

void FailedOverwriteKeepsTheOldSave() {
  TempDir dir;
  start_cards(dir);
  const std::vector<uint8_t> old = image_with({}, 0x44);
  write_bytes(game_file(dir, 5), old);
  const std::vector<uint8_t> image = image_with({}, 0x55);
  H_Memcard_BeginSave(5, put_image(image), static_cast<int32_t>(image.size()));
  CHILD_CHECK(run_until_result(H_Memcard_StepSave) == kMcResultExists);
  H_Memcard_SetSeqMode9();
  QzFileOps ops = *qz_os_file_ops_host();
  ops.write = memcard_test::failing_write;
  qz_os_file_ops_set(&ops);
  CHILD_CHECK(run_until_result(H_Memcard_StepSave) == kMcResultMkdir);
  const int32_t r = run_until_result(H_Memcard_StepSave);
  qz_os_file_ops_set(nullptr);
  CHILD_CHECK(r == kMcResultFailed);
  CHILD_CHECK(read_bytes(game_file(dir, 5)) == old);
  CHILD_CHECK(!std::filesystem::exists(card_file(dir, "BASLUS-73018Save5/.qzmc-write.tmp")));
}
TEST(MemcardSequences, AnOverwriteWhoseWriteFailsReportsTheFailureAndKeepsTheOldSave) {
  expect_child_passes(FailedOverwriteKeepsTheOldSave);
}

// A replacement whose folder commit failed has put the new save in place: the save is done.
void OverwriteWhoseFolderCommitFailedIsDone() {
  TempDir dir;
  start_cards(dir);
  write_bytes(game_file(dir, 3), image_with({}, 0x22));
  const std::vector<uint8_t> image = image_with({}, 0x77);
  H_Memcard_BeginSave(3, put_image(image), static_cast<int32_t>(image.size()));
  CHILD_CHECK(run_until_result(H_Memcard_StepSave) == kMcResultExists);
  H_Memcard_SetSeqMode9();
  int32_t r;
  {
    FolderCommitFails disk;
    CHILD_CHECK(run_until_result(H_Memcard_StepSave) == kMcResultMkdir);
    r = run_until_result(H_Memcard_StepSave);
  }
  CHILD_CHECK(r == kMcResultDone);
  CHILD_CHECK(read_bytes(game_file(dir, 3)) == image);
}
TEST(MemcardSequences, AnOverwriteWhoseFolderCommitFailedIsDone) {
  expect_child_passes(OverwriteWhoseFolderCommitFailedIsDone);
}

void LoadCases() {
  TempDir dir;
  start_cards(dir);
  auto* buffer = qz_guest_ptr<uint8_t>(kBufferAt);
  auto load = [&](int slot) {
    memset(buffer, 0xAA, kMemcardLoadCapacity);
    qz_guest_write32(kCountAt, 0xDEADBEEF);
    H_Memcard_BeginLoad(slot, buffer, qz_g2h(kCountAt));
    return run_until_result(H_Memcard_StepLoad);
  };
  // A whole save: read into the buffer, its count stored, its size in the entry record.
  const std::vector<uint8_t> image = image_with({}, 0x66);
  write_bytes(game_file(dir, 1), image);
  CHILD_CHECK(load(1) == kMcResultDone);
  CHILD_CHECK(qz_guest_read32(kCountAt) == image.size());
  CHILD_CHECK(memcmp(buffer, image.data(), image.size()) == 0 && buffer[image.size()] == 0xAA);
  CHILD_CHECK(qz_guest_ptr<McDirEntry>(kMemcardEntry)->size == image.size());
  // A short file: its own length.
  write_bytes(game_file(dir, 4), std::vector<uint8_t>(5000, 7));
  CHILD_CHECK(load(4) == kMcResultDone);
  CHILD_CHECK(qz_guest_read32(kCountAt) == 5000);
  // No save in the slot.
  CHILD_CHECK(load(6) == kMcResultNoSave);
  CHILD_CHECK(qz_guest_read32(kCountAt) == 0xDEADBEEF);
  // A file one byte larger than the card buffer is refused and nothing is read.
  write_bytes(game_file(dir, 7), std::vector<uint8_t>(kMemcardLoadCapacity + 1, 9));
  CHILD_CHECK(load(7) == kMcResultFailed);
  CHILD_CHECK(buffer[0] == 0xAA && buffer[kMemcardLoadCapacity - 1] == 0xAA);
  CHILD_CHECK(qz_guest_read32(kCountAt) == 0xDEADBEEF);
  // A file exactly as large as the buffer is read.
  write_bytes(game_file(dir, 8), std::vector<uint8_t>(kMemcardLoadCapacity, 3));
  CHILD_CHECK(load(8) == kMcResultDone);
  CHILD_CHECK(qz_guest_read32(kCountAt) == kMemcardLoadCapacity);
  // A read that fails (the card is held by another save operation) is a failure, not a success.
  QzDirectoryLock held = QZ_DIRECTORY_LOCK_INIT;
  CHILD_CHECK(qz_os_directory_lock(card_file(dir, "").c_str(), &held) == 0);
  CHILD_CHECK(load(1) == kMcResultFailed);
  CHILD_CHECK(qz_guest_read32(kCountAt) == 0xDEADBEEF);
  qz_os_directory_unlock(&held);
}
TEST(MemcardSequences, LoadReadsTheWholeFileRefusesOneLargerThanTheBufferAndReportsFailedReads) {
  expect_child_passes(LoadCases);
}

void ScansTheSlots() {
  TempDir dir;
  start_cards(dir);
  SaveSummary s;
  s.level = 30;
  s.day = 40;
  std::vector<uint8_t> good = image_with(s);
  std::vector<uint8_t> bad = image_with(s);
  bad[4 + 3] ^= 1;  // the header's sum no longer matches
  write_bytes(game_file(dir, 0), good);
  write_bytes(game_file(dir, 3), bad);
  auto* table = qz_guest_ptr<uint8_t>(kBufferAt);
  memset(table, 0xCC, kMemcardScanTableBytes);
  H_Memcard_BeginSlotScan(table);
  CHILD_CHECK(run_until_result(H_Memcard_StepSlotScan) == kMcResultDone);
  for (int i = 0; i < 16; ++i) {
    int32_t used;
    memcpy(&used, table + 4 * i, 4);
    CHILD_CHECK(used == (i == 0 || i == 3 ? 1 : 0));
  }
  CHILD_CHECK(memcmp(table + 64, good.data() + 4, 52) == 0);
  const std::vector<uint8_t> zero(52, 0);
  CHILD_CHECK(memcmp(table + 64 + 3 * 52, zero.data(), 52) == 0);
  CHILD_CHECK(kernel_main_test::engine().freed.size() == 16);
}
TEST(MemcardSequences, TheSlotScanMarksTheUsedSlotsAndClearsAHeaderWhoseSumFails) {
  expect_child_passes(ScansTheSlots);
}

void CarryOverUsesTheEarlierEdition() {
  TempDir dir;
  start_cards(dir);
  qz_guest_write32(kDatCarryOverModeWord, 1);
  const std::vector<uint8_t> image = image_with({}, 0x77);
  write_bytes(game_file(dir, 2, "BASLUS-73054Save"), image);
  write_bytes(game_file(dir, 3), image);
  auto* table = qz_guest_ptr<uint8_t>(kBufferAt);
  H_Memcard_BeginSlotScan(table);
  CHILD_CHECK(run_until_result(H_Memcard_StepSlotScan) == kMcResultDone);
  int32_t used[16];
  memcpy(used, table, sizeof used);
  CHILD_CHECK(used[2] == 1 && used[3] == 0);
  H_Memcard_BeginLoad(2, qz_g2h(kImageAt), qz_g2h(kCountAt));
  CHILD_CHECK(run_until_result(H_Memcard_StepLoad) == kMcResultDone);
  CHILD_CHECK(qz_guest_read32(kCountAt) == image.size());
  CHILD_CHECK(strcmp(qz_guest_ptr<char>(kMemcardPath), "/BASLUS-73054Save2/BASLUS-73054Save2") == 0);
}
TEST(MemcardSequences, WithTheCarryOverFlagTheScanAndTheLoadUseTheEarlierEditionsFolders) {
  expect_child_passes(CarryOverUsesTheEarlierEdition);
}

// The save's existence query ignores the test-folder flag; its folder and files follow it.
void FolderFamilies() {
  TempDir dir;
  start_cards(dir);
  datSetFlag(5154, 1);
  write_bytes(game_file(dir, 1), image_with({}, 1));
  const std::vector<uint8_t> image = image_with({}, 2);
  H_Memcard_BeginSave(1, put_image(image), static_cast<int32_t>(image.size()));
  CHILD_CHECK(run_until_result(H_Memcard_StepSave) == kMcResultExists);
  H_Memcard_SetSeqMode9();
  CHILD_CHECK(run_until_result(H_Memcard_StepSave) == kMcResultMkdir);
  CHILD_CHECK(run_until_result(H_Memcard_StepSave) == kMcResultDone);
  CHILD_CHECK(read_bytes(game_file(dir, 1, "BASLUS-99998Save")) == image);
  datSetFlag(5154, 0);
  datSetScenarioMode(1);
  H_Memcard_BeginSave(4, put_image(image), static_cast<int32_t>(image.size()));
  CHILD_CHECK(run_until_result(H_Memcard_StepSave) == kMcResultMkdir);
  CHILD_CHECK(run_until_result(H_Memcard_StepSave) == kMcResultDone);
  CHILD_CHECK(read_bytes(game_file(dir, 4, "BASLUS-73018SaveG")) == image);
  const std::vector<uint8_t> sys = read_bytes(card_file(dir, "BASLUS-73018SaveG4/icon.sys"));
  // "ＡＮＳＷＥＲ（５）" follows the second scenario's line start.
  const std::vector<uint8_t> answer = {0x82, 0x60, 0x82, 0x6d, 0x82, 0x72, 0x82, 0x76, 0x82, 0x64, 0x82, 0x71,
                                       0x81, 0x69, 0x82, 0x54, 0x81, 0x6a};
  CHILD_CHECK(sys.size() == 964 && memcmp(sys.data() + 192 + 18, answer.data(), answer.size()) == 0);
}
TEST(MemcardSequences, TheFolderFamilyFollowsTheScenarioAndTheTestFolderFlag) {
  expect_child_passes(FolderFamilies);
}

// A run quit in order during a save: the quit (a SIGTERM) comes in the middle of one of the save's
// frames, and the quit layer's check at the frame's end takes it, as a player's run does. Each
// frame of the save, into an empty slot, over an earlier save whose three files differ from the
// new ones, and over one on a card that answers that it is not formatted (the format empties the
// card before the files are written), is one case, its run a process of its own on a card folder
// of its own. Afterwards the slot holds the earlier save (or nothing, when it was empty) or the
// whole new one.
struct QuitDuringASave {
  bool earlier;    // a save in the slot before
  int quit_frame;  // the frame the quit comes in
  bool write_fails = false;
  bool unformatted = false;
};
constexpr int kQuitSlot = 4;
constexpr int kQuestionFrames = 3;  // the overwrite question's frames; the player's yes in the last
constexpr int kMostFrames = 60;

const std::vector<uint8_t> kNewIcon = {'I', 'C', 'O', 'N', 1, 2, 3};
const std::vector<uint8_t> kEarlierIcon = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
std::vector<uint8_t> earlier_icon_sys() {
  std::vector<uint8_t> sys(964, 0x5A);
  memcpy(sys.data(), "PS2D", 4);
  return sys;
}
std::vector<uint8_t> new_icon_sys() {
  std::vector<uint8_t> sys(kMemcardIconSysBytes);
  H_Memcard_BuildIconSys(kQuitSlot, sys.data());
  return sys;
}

// The save as the memory-card screen steps it, one call a frame: the overwrite or format question
// answered yes on its last frame. The quit in `quit_frame`; the quit layer's check ends each frame. Ends
// with 3 when no check ended the run.
[[noreturn]] void save_with_a_quit(const QuitDuringASave& c, const std::vector<uint8_t>& image) {
  qz_mc_reset();
  H_Memcard_Init();
  qz_os_quit_install();
  if (c.write_fails) {
    static QzFileOps ops = *qz_os_file_ops_host();
    ops.write = memcard_test::failing_write;
    qz_os_file_ops_set(&ops);
  }
  H_Memcard_BeginSave(kQuitSlot, put_image(image), static_cast<int32_t>(image.size()));
  int question = -1;  // the question's frames so far, -1 while none is up
  int32_t asked = 0;  // what it asks
  bool finished = false;
  for (int frame = 0; frame < kMostFrames; ++frame) {
    if (question >= 0) {
      if (++question == kQuestionFrames) {
        asked == kMcResultExists ? H_Memcard_SetSeqMode9() : H_Memcard_SetSeqMode4();
        question = -1;
      }
    } else if (!finished) {
      const int32_t r = H_Memcard_StepSave();
      // The card information the first frame asked for says: not formatted.
      if (frame == 0 && c.unformatted) qz_guest_ptr<McCardInfo>(kMemcardInfo)->formatted = 0;
      if (r == kMcResultExists || r == kMcResultUnformatted) question = 0, asked = r;
      finished = r == kMcResultDone || r < 0;
    }
    if (frame == c.quit_frame) raise(SIGTERM);
    qz_os_quit_check(false);
  }
  _exit(3);
}

// What the slot folder holds: each file's bytes by name; "no folder" alone when there is none.
using SlotFiles = std::map<std::string, std::vector<uint8_t>>;
const SlotFiles kNoFolder = {{"no folder", {}}};
SlotFiles slot_files(const TempDir& dir) {
  const std::string folder = card_file(dir, "BASLUS-73018Save" + std::to_string(kQuitSlot));
  if (!std::filesystem::exists(folder)) return kNoFolder;
  SlotFiles files;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    files[e.path().filename().string()] = read_bytes(e.path().string());
  return files;
}

void QuitsDuringASave() {
  kernel_main_test::start_kernel();
  memset(qz_g2h(0x7CDFF0), 0, 0x50);
  memcpy(qz_g2h(kIconAt), kNewIcon.data(), kNewIcon.size());
  H_Cdvd_CacheAdd(0x100, qz_g2h(kIconAt), static_cast<uint32_t>(kNewIcon.size()), "VOL:\\CAMP\\ICON.ICO");
  const std::vector<uint8_t> earlier_image = image_with({}, 0x22), image = image_with({}, 0x33);
  const std::string game = "BASLUS-73018Save" + std::to_string(kQuitSlot);
  const SlotFiles earlier = {
      {game, earlier_image}, {"icon.ico", kEarlierIcon}, {"icon.sys", earlier_icon_sys()}};
  const SlotFiles whole = {
      {game, image}, {"icon.ico", kNewIcon}, {"icon.sys", new_icon_sys()}};
  // Into an empty slot the save takes 17 frames; over an earlier save 3, the question's 3 and 15;
  // on the unformatted card 2, the question's 3 and 16.
  std::vector<QuitDuringASave> cases;
  for (int frame = 0; frame <= 17; ++frame) cases.push_back({false, frame});
  for (int frame = 0; frame <= 21; ++frame) cases.push_back({true, frame});
  for (int frame = 0; frame <= 21; ++frame) cases.push_back({true, frame, false, true});
  // A save whose game file cannot be written ends as it fails: the quit waits for no bound. (Into
  // an empty slot it leaves what the failure left: the folder and an empty game file.)
  cases.push_back({false, 7, true});
  cases.push_back({true, 10, true});
  std::string failures;
  for (const QuitDuringASave& c : cases) {
    TempDir dir;
    setenv("QZPC_SAVE_DIR", dir.path().c_str(), 1);
    if (c.earlier)
      for (const auto& [name, bytes] : earlier) write_bytes(card_file(dir, game + "/" + name), bytes);
    const std::string err_path = dir.file("stderr.txt");
    fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
      const int fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) _exit(97);
      save_with_a_quit(c, image);
    }
    int status = 0;
    CHILD_CHECK(pid > 0 && waitpid(pid, &status, 0) == pid);
    const std::string err = read_file(err_path);
    const auto files = slot_files(dir);
    const bool kept = files == (c.earlier ? earlier : kNoFolder);
    const bool slot_ok = c.write_fails ? kept || !c.earlier : kept || files == whole;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !slot_ok ||
        err.size() < 23 || err.compare(err.size() - 23, 23, "qzpc: SIGTERM, exiting\n") != 0) {
      std::string listing;
      for (const auto& [name, bytes] : files)
        listing += " " + name + (files == kNoFolder ? "" : " (" + std::to_string(bytes.size()) + " bytes)");
      char line[300];
      snprintf(line, sizeof line, "a quit in frame %d of a save %s%s%s: exit status 0x%x, the slot holds%s; it wrote:\n",
               c.quit_frame, c.earlier ? "over an earlier one" : "into an empty slot",
               c.unformatted ? " on a card to format" : "", c.write_fails ? " whose write fails" : "", status,
               listing.empty() ? " an empty folder" : listing.c_str());
      failures += line + err;
    }
  }
  if (!failures.empty()) {
    fputs(failures.c_str(), stderr);
    _exit(1);
  }
}
TEST(MemcardSequences, ARunQuitInAnyFrameOfASaveLeavesTheEarlierSaveOrTheWholeNewOne) {
  expect_child_passes(QuitsDuringASave);
}

McCardInfo* card_info() { return qz_guest_ptr<McCardInfo>(kMemcardInfo); }

// A card that answers "not formatted": the save reports it, the caller's yes starts the format,
// which empties the card, and the save then makes its folder and writes its files.
void FormatsAnUnformattedCardAndSaves() {
  TempDir dir;
  start_cards(dir);
  const std::vector<uint8_t> earlier = image_with(SaveSummary{}, 0x22);
  write_bytes(game_file(dir, 2), earlier);
  SaveSummary s;
  s.level = 30;
  const std::vector<uint8_t> image = image_with(s);
  H_Memcard_BeginSave(9, put_image(image), static_cast<int32_t>(image.size()));
  std::vector<int32_t> steps;
  CHILD_CHECK(H_Memcard_StepSave() == 0);  // the card information is asked for
  CHILD_CHECK(card_info()->formatted == 1);
  card_info()->formatted = 0;  // and this card answers that it is not formatted
  CHILD_CHECK(run_until_result(H_Memcard_StepSave, &steps) == kMcResultUnformatted);
  CHILD_CHECK(read_bytes(game_file(dir, 2)) == earlier);  // nothing changed before the answer
  H_Memcard_SetSeqMode4();  // the player agreed to format
  CHILD_CHECK(run_until_result(H_Memcard_StepSave, &steps) == kMcResultFormatted);
  CHILD_CHECK(!std::filesystem::exists(card_file(dir, "BASLUS-73018Save2")));
  CHILD_CHECK(run_until_result(H_Memcard_StepSave, &steps) == kMcResultMkdir);
  CHILD_CHECK(run_until_result(H_Memcard_StepSave, &steps) == kMcResultDone);
  expect_steps(steps, {1, 4, 5, 6, 7, 10, 11, 12, 13, 10, 11, 12, 13, 10, 11, 12, 13});
  CHILD_CHECK(read_bytes(game_file(dir, 9)) == image);
  CHILD_CHECK(read_bytes(card_file(dir, "BASLUS-73018Save9/icon.sys")).size() == 964);
}
TEST(MemcardSequences, AnUnformattedCardIsFormattedAndTheSaveWritten) {
  expect_child_passes(FormatsAnUnformattedCardAndSaves);
}

// The boot check on a card with 77 free clusters, one short of a save: it looks through every
// slot of the edition's folders (the new-cycle family first) for a save to overwrite.
void BootAreaCheckOnACardOneClusterShort() {
  TempDir dir;
  start_cards(dir);
  struct Case {
    int32_t free;
    int saved_slot;  // -1: no save on the card
    int32_t result;
  };
  const Case cases[] = {{78, -1, kMcResultDone}, {77, -1, kMcResultNoSpace}, {77, 13, kMcResultDone}};
  for (const Case& c : cases) {
    if (c.saved_slot >= 0) write_bytes(game_file(dir, c.saved_slot), image_with(SaveSummary{}));
    H_Memcard_Reset();
    std::vector<int32_t> steps;
    CHILD_CHECK(H_Memcard_StepBootAreaCheck() == 0);
    card_info()->free = c.free;
    CHILD_CHECK(run_until_result(H_Memcard_StepBootAreaCheck, &steps) == c.result);
    if (c.free >= 78) {
      expect_steps(steps, {1});
      continue;
    }
    // Both passes walk the slots: 16 of the new-cycle folders, then the save folders up to the
    // save found (or all 16).
    int looks = 0;
    for (int32_t st : steps) looks += st == 3;
    CHILD_CHECK(looks == (c.saved_slot < 0 ? 32 : 16 + c.saved_slot + 1));
  }
}
TEST(MemcardSequences, TheBootCheckWithSeventySevenFreeClustersLooksForASaveToOverwrite) {
  expect_child_passes(BootAreaCheckOnACardOneClusterShort);
}

void CardAndAreaChecks() {
  TempDir dir;
  start_cards(dir);
  // A card with room: both area checks pass at the card information.
  H_Memcard_Reset();
  std::vector<int32_t> steps;
  CHILD_CHECK(run_until_result(H_Memcard_StepBootAreaCheck, &steps) == kMcResultDone);
  expect_steps(steps, {0, 1});
  H_Memcard_SetSlot(4);
  CHILD_CHECK(run_until_result(H_Memcard_StepSlotAreaCheck) == kMcResultDone);
  // The card check: nothing to report on a good card, 3 when the card reports the fault code.
  H_Memcard_SetAbort();
  for (int i = 0; i < 10; ++i) CHILD_CHECK(H_Memcard_CheckCard() == 0);
  CHILD_CHECK(qz_guest_read32(kMemcardCheckRequestWord) == 0);
  qz_mc_mod_save_begin(0, 99, nullptr, 0);  // the card's next information is the fault code
  H_Memcard_SetAbort();
  int32_t r = 0;
  for (int i = 0; i < 10 && r == 0; ++i) r = H_Memcard_CheckCard();
  CHILD_CHECK(r == kMcResultExchanged);
}
TEST(MemcardSequences, TheCardCheckAndTheAreaChecksOnACardWithRoom) {
  expect_child_passes(CardAndAreaChecks);
}

}  // namespace
