// The memory-card screen end to end over a card folder: the card check, save, overwrite, load and
// their failures as the player meets them (messages, answers, console lines, files, loaded state),
// and the slot rows, the yes/no question and the fades as they are drawn.
#include <gtest/gtest.h>

#include <cerrno>

#include "Kernel/h_cdvd.h"
#include "Main/dat.h"
#include "mc_fixture.h"
#include "platform/os/files.h"

namespace {

using namespace mc_test;
using memcard_test::game_file;
using memcard_test::read_bytes;
using memcard_test::stdout_of;
using memcard_test::write_bytes;
using kernel_main_test::expect_child_passes;

// Looks at every console line that carries the mc.cpp prefix and ignores its line number, so tests
// don't depend on where in that source the line was printed.
bool has_line(const std::string& out, const std::string& text) {
  // "[src/Kernel/mc.cpp:<line>]" and the text on one line.
  for (size_t at = out.find("[src/Kernel/mc.cpp:"); at != std::string::npos;
       at = out.find("[src/Kernel/mc.cpp:", at + 1)) {
    const size_t close = out.find(']', at);
    // The compare takes one character more than the text, the newline, so the match must reach the
    // end of the line. "MEMCARD_CHECK" is therefore not satisfied by "MEMCARD_CHECK OK", and a
    // line still without its newline does not count.
    if (close != std::string::npos && out.compare(close + 1, text.size() + 1, text + "\n") == 0) return true;
  }
  return false;
}
// A macro rather than a function so that the failure names the caller's line. The text goes to
// "%s" as it stands, so it must be a C string. The exit status 1 is what tells the parent process
// that the check failed.
#define CHILD_LINE(out, text)                                                               \
  do {                                                                                      \
    if (!has_line(out, text)) {                                                             \
      fprintf(stderr, "%s:%d: no console line '%s' in\n%s\n", __FILE__, __LINE__, text,     \
              out.c_str());                                                                 \
      _exit(1);                                                                             \
    }                                                                                       \
  } while (0)

// Compares the complete list of messages recorded since the screen started, so an extra, missing
// or reordered message fails as much as a wrong one.
void expect_messages(const std::vector<int32_t>& want) {
  if (rec().messages == want) return;
  std::string g, w;
  for (int32_t m : rec().messages) g += std::to_string(m) + " ";
  for (int32_t m : want) w += std::to_string(m) + " ";
  fprintf(stderr, "messages %s, wanted %s\n", g.c_str(), w.c_str());
  _exit(1);
}

// Steps the screen until its slot list takes input, at most 100 frames, so a screen that hangs
// fails instead of blocking the run. The tests here save with mode 1 and load with mode 0. It
// cannot be used where the list never appears, as without a card.
KwlnTask* open_screen(int32_t mode) {
  KwlnTask* t = mcCreateProcTask(nullptr, mode);
  CHILD_CHECK(t);
  rec().task = t;
  for (int i = 0; i < 100 && !list_ready(); ++i) frame();
  CHILD_CHECK(list_ready());
  return t;
}
// Puts the cursor on the slot and gives cross for exactly one frame. The list must be ready, or
// the press is not a choice of a slot.
void choose(size_t slot) {
  set_cursor(slot);
  frame(kCross);
}
void press(uint16_t buttons) { frame(buttons); }
// Waits for the message before pressing. A cross given while the window is still opening would be
// ignored, and the test would then wait on a message nobody answered.
void acknowledge(KwlnTask* t, int32_t message) {
  CHILD_CHECK(wait_for_message(t, message));
  press(kCross);
}

void SavesIntoAnEmptySlot() {
  TempDir dir;
  start_screen(dir);
  datSetFlag(77, 1);
  // Filled inside the lambda but checked after it, so that the console output has been collected
  // by the time the result is judged.
  bool saved = false;
  const std::string out = stdout_of([&] {
    KwlnTask* t = open_screen(1);
    choose(2);
    acknowledge(t, 9);
    for (int i = 0; i < 3; ++i) frame();
    // Asked before wait_for_end lets the screen finish, because the answer is read through the
    // task.
    saved = mcIsSaveCompleted(t) == 1;
    CHILD_CHECK(wait_for_end(t));
  });
  CHILD_CHECK(saved);
  expect_messages({15, 7, 9});
  CHILD_LINE(out, "MEMCARD_CHECK");
  CHILD_LINE(out, "MEMCARD_CHECK OK");
  CHILD_LINE(out, "MEMCARD AREA OK");
  CHILD_LINE(out, "MEMCARD_SAVE START");
  CHILD_LINE(out, "MEMCARD_SAVE OK");
  const std::vector<uint8_t> file = read_bytes(game_file(dir, 2));
  CHILD_CHECK(file.size() == kDatSaveImageBytes);
  // The sum check is given the file without its first four bytes, so both the pointer and the
  // length move by 4. The 3 is the image version. The apply call below uses the same offset.
  CHILD_CHECK(datVerifySaveImage(3, file.data() + 4, static_cast<int32_t>(file.size() - 4)) == 1);
  CHILD_CHECK(std::filesystem::file_size(memcard_test::card_file(dir, "BASLUS-73018Save2/icon.sys")) == 964);
  // The image holds the state: a load of it into a changed state brings the flag back.
  datSetFlag(77, 0);
  datApplySaveImage(3, file.data() + 4, static_cast<int32_t>(file.size() - 4));
  CHILD_CHECK(datGetFlag(77) == 1);
}
// Each scenario runs in a child process, so flags, the mounted card and environment settings from
// one test cannot reach the next.
TEST(McScreen, SavingIntoAnEmptySlotWritesTheStateAndEndsWithTheSaveCompleted) {
  expect_child_passes(SavesIntoAnEmptySlot);
}

// The screen cannot go on without its sprite pack: a request for it that failed ends the run in
// order with a line naming the file, where the screen waited for ever.
void AFailedSpritePackRequestStopsTheRun() {
  TempDir dir;
  start_screen(dir);
  static McServices failing = kStandIns;
  // Answers with a real request record that is already in the failed state. The name is filled in
  // as well, since the line that ends the run has to name the file.
  failing.request = [](const char* path, int32_t) {
    note("request %s", path);
    const GuestAddress a = alloc(sizeof(HCdvdRequest));
    auto* r = qz_guest_ptr<HCdvdRequest>(a);
    r->state = kCdvdFailed;
    H_Cdvd_MakeRequestName(path, r->name);
    return a;
  };
  // The pack never counts as loaded, so the failed state is the only thing that can move the
  // screen out of its wait.
  failing.isLoaded = [](GuestAddress) { return 0; };
  mcUseServices(&failing);
  CHILD_CHECK(mcCreateProcTask(nullptr, 1));
  for (int i = 0; i < 10; ++i) frame();
  // Reached only when ten frames pass without the run being stopped. Exit status 1 then differs
  // from the expected 4, and the test fails.
  fprintf(stderr, "the screen went on waiting\n");
  _exit(1);
}

TEST(McScreen, AFailedRequestForItsSpritePackEndsTheRunWithALineNamingTheFile) {
  FreshProcess fresh;
  // The pattern is a regular expression inside a C++ string, so four backslashes here match a
  // single one in the printed path.
  EXPECT_EXIT(AFailedSpritePackRequestStopsTheRun(), ::testing::ExitedWithCode(4),
              "qzpc: stopped: the game cannot go on without VOL:\\\\FACILITY\\\\MC.PAK, which could not be read");
}

// A save of the current state on the card, as the game writes it.
std::vector<uint8_t> store_image() {
  int32_t size = 0;
  uint8_t* image = datBuildSaveImage(3, &size);
  CHILD_CHECK(image && size > 0);
  // The bytes are copied out before the block is given back, because the caller owns what
  // datBuildSaveImage returns and must free it with sg_free.
  std::vector<uint8_t> bytes(image, image + size);
  kwln::sg_free(image);
  return bytes;
}

void LoadsASave() {
  TempDir dir;
  start_screen(dir);
  // The flag is set while the image is built and cleared afterwards, so finding it set at the end
  // can only come from the loaded file.
  datSetFlag(90, 1);
  write_bytes(game_file(dir, 4), store_image());
  datSetFlag(90, 0);
  const std::string out = stdout_of([&] {
    KwlnTask* t = open_screen(0);
    // An empty slot only plays cue 8.
    choose(1);
    CHILD_CHECK(std::find(rec().log.begin(), rec().log.end(), "cue 8") != rec().log.end());
    choose(4);
    // The load question opens on "No"; left chooses "Yes", cross decides.
    CHILD_CHECK(wait_for_message(t, 11));
    press(kLeft);
    press(kCross);
    acknowledge(t, 13);
    CHILD_CHECK(wait_for_end(t));
  });
  // Choosing the empty slot left no trace here: 11 follows 15 directly.
  expect_messages({15, 11, 12, 13});
  CHILD_LINE(out, "MEMCARD_LOAD START");
  CHILD_LINE(out, "MEMCARD_LOAD OK");
  CHILD_CHECK(qz_guest_read32(kDatLoadSuccessWord) == 1);
  CHILD_CHECK(datGetFlag(90) == 1);
}
TEST(McScreen, LoadingASaveAppliesItAndSetsTheLoadSuccessWord) {
  expect_child_passes(LoadsASave);
}

// Loads that fail: the data's end sum, a file larger than the card buffer. Nothing is applied.
void FailedLoads() {
  TempDir dir;
  start_screen(dir);
  std::vector<uint8_t> bad = store_image();
  // Counted from the end, the sum byte has four more bytes after it. Flipping all its bits
  // guarantees a different value whatever the sum was.
  bad[bad.size() - 5] ^= 0xFF;  // the end-sum byte
  write_bytes(game_file(dir, 3), bad);
  // 131073 is 128 KiB (131072) plus one byte, the smallest size that no longer fits.
  write_bytes(game_file(dir, 5), std::vector<uint8_t>(131073, 1));
  // Set only after the image was built, so a load that was applied by mistake would put the
  // image's own flags over it and the last check would notice.
  datSetFlag(91, 1);
  const std::string out = stdout_of([&] {
    KwlnTask* t = open_screen(0);
    choose(3);
    CHILD_CHECK(wait_for_message(t, 11));
    press(kLeft);
    press(kCross);
    // A bad sum is told in two messages, 20 and then 14. The oversized file further down goes
    // straight to 14, because its data never gets as far as the sum.
    acknowledge(t, 20);
    acknowledge(t, 14);
    // Back to a fresh card check, then the list again.
    for (int i = 0; i < 100 && !list_ready(); ++i) frame();
    choose(5);
    CHILD_CHECK(wait_for_message(t, 11));
    press(kLeft);
    press(kCross);
    acknowledge(t, 14);
    for (int i = 0; i < 100 && !list_ready(); ++i) frame();
    frame(kCircle);
    CHILD_CHECK(wait_for_end(t));
  });
  // Slot 3 gives 11, 12, 20, 14 and slot 5 gives 11, 12, 14. Each 15 is a card check: on opening,
  // after the first failure and after the second, before circle leaves the list.
  expect_messages({15, 11, 12, 20, 14, 15, 11, 12, 14, 15});
  CHILD_LINE(out, "MEMCARD_LOAD CRC CHECK ERROR");
  CHILD_LINE(out, "MEMCARD_LOAD ERROR");
  CHILD_CHECK(qz_guest_read32(kDatLoadSuccessWord) == 0);
  CHILD_CHECK(datGetFlag(91) == 1);
}
TEST(McScreen, ALoadWithABadSumOrLargerThanTheBufferAppliesNothingAndSaysTheLoadFailed) {
  expect_child_passes(FailedLoads);
}

void Overwrites() {
  TempDir dir;
  start_screen(dir);
  const std::vector<uint8_t> old = store_image();
  write_bytes(game_file(dir, 6), old);
  // Changes the state after the old image was made. Without it the new save could equal the old
  // one, and the comparison at the end would prove nothing.
  datSetFlag(92, 1);
  const std::string out = stdout_of([&] {
    KwlnTask* t = open_screen(1);
    // "No" goes back to the slot list with nothing written.
    choose(6);
    CHILD_CHECK(wait_for_message(t, 4));
    // This question opens on "Yes", unlike the load question, so declining needs a move to the
    // right first, and the later acceptance needs cross alone.
    press(kRight);
    press(kCross);
    for (int i = 0; i < 60 && !list_ready(); ++i) frame();
    CHILD_CHECK(mcIsSaveCompleted(t) == 0);
    // After a declined overwrite the screen must hold no card buffer while it waits in the list.
    CHILD_CHECK(static_cast<McProcWork*>(kwlnTaskGetWorkData(t))->cardBuffer == 0);
    CHILD_CHECK(read_bytes(game_file(dir, 6)) == old);
    // "Yes" overwrites; the card reporting a fault while the question waits does not cut it short.
    choose(6);
    CHILD_CHECK(wait_for_message(t, 4));
    // Makes the card's next information report the fault code. The 30 frames that follow give the
    // screen time to react to it, and message 4 must still be up.
    qz_mc_mod_save_begin(0, 99, nullptr, 0);
    for (int i = 0; i < 30; ++i) frame();
    CHILD_CHECK(current_message(t) == 4);
    press(kCross);
    acknowledge(t, 9);
    CHILD_CHECK(wait_for_end(t));
    CHILD_CHECK(rec().messages.back() == 9);
  });
  expect_messages({15, 4, 15, 4, 7, 9});
  CHILD_LINE(out, "MEMCARD_OVERWRITE");
  CHILD_LINE(out, "MEMCARD_SAVE OK");
  const std::vector<uint8_t> now = read_bytes(game_file(dir, 6));
  CHILD_CHECK(now != old && now.size() == kDatSaveImageBytes);
}
TEST(McScreen, TheOverwriteQuestionDeclinedKeepsTheSaveAndAnsweredYesReplacesItEvenAfterACardReport) {
  expect_child_passes(Overwrites);
}

void FailedOverwrite() {
  TempDir dir;
  start_screen(dir);
  const std::vector<uint8_t> old = store_image();
  write_bytes(game_file(dir, 1), old);
  // A copy of the host's file operations with only the write replaced, so opening, reading and the
  // rest go on working.
  QzFileOps ops = *qz_os_file_ops_host();
  ops.write = memcard_test::failing_write;
  const std::string out = stdout_of([&] {
    KwlnTask* t = open_screen(1);
    choose(1);
    CHILD_CHECK(wait_for_message(t, 4));
    // Installed only once the question is up, so the failure strikes the save itself and not the
    // card check or the slot scan. It is taken out again before message 8 is answered, and so
    // before this local table goes out of scope.
    qz_os_file_ops_set(&ops);
    press(kCross);
    acknowledge(t, 0);
    qz_os_file_ops_set(nullptr);
    acknowledge(t, 8);
    for (int i = 0; i < 100 && !list_ready(); ++i) frame();
    CHILD_CHECK(mcIsSaveCompleted(t) == 0);
    frame(kCircle);
    CHILD_CHECK(wait_for_end(t));
  });
  // The write error shows as 0 and then 8. The final 15 is the new card check that leads back to
  // the list.
  expect_messages({15, 4, 7, 0, 8, 15});
  CHILD_LINE(out, "MEMCARD_ERROR -3");
  CHILD_CHECK(read_bytes(game_file(dir, 1)) == old);
}
TEST(McScreen, AnOverwriteWhoseWriteFailsKeepsTheOldSaveAndSaysTheSaveFailed) {
  expect_child_passes(FailedOverwrite);
}

void* no_memory(uint32_t, uint32_t, uint32_t) { return nullptr; }

void FailedImageBuild() {
  TempDir dir;
  start_screen(dir);
  constexpr GuestAddress kNoMemoryFn = 0x1F02000;
  // The signature has to agree with no_memory: a pointer result and three integer arguments.
  qz_fn_register_sig(kNoMemoryFn, reinterpret_cast<const void*>(&no_memory), "piii");
  const std::string out = stdout_of([&] {
    KwlnTask* t = open_screen(1);
    // Swapped in after the list is ready, because the screen's own start needs memory. From here
    // the image build gets a null pointer. The word is set back as soon as message 8 is answered,
    // before the list is made again.
    kwln::set_word(kSgCallocWord, kNoMemoryFn);
    choose(0);
    acknowledge(t, 8);
    kwln::set_word(kSgCallocWord, kernel_main_test::kTestFns + 0x20);
    for (int i = 0; i < 100 && !list_ready(); ++i) frame();
    CHILD_CHECK(mcIsSaveCompleted(t) == 0);
    frame(kCircle);
    CHILD_CHECK(wait_for_end(t));
  });
  // Message 7, which the other saves show while writing, is absent: the save ends before anything
  // is sent to the card.
  expect_messages({15, 8, 15});
  CHILD_LINE(out, "MEMCARD_SAVE START");
  CHILD_CHECK(!has_line(out, "MEMCARD_SAVE OK"));
  CHILD_CHECK(!std::filesystem::exists(memcard_test::card_file(dir, "BASLUS-73018Save0")));
}
TEST(McScreen, ASaveWhoseImageCannotBeBuiltWritesNothingAndSaysTheSaveFailed) {
  expect_child_passes(FailedImageBuild);
}

}  // namespace

namespace {

// Needs the full recorded line to be equal, so position, colour, font and alignment are all
// checked together.
bool logged(const std::string& line) { return std::find(rec().log.begin(), rec().log.end(), line) != rec().log.end(); }
#define CHILD_LOGGED(line)                                                              \
  do {                                                                                  \
    if (!logged(line)) {                                                                \
      std::string all;                                                                  \
      for (const std::string& l : rec().log) all += l + "\n";                           \
      fprintf(stderr, "%s:%d: no '%s' in\n%s", __FILE__, __LINE__, (line), all.c_str()); \
      _exit(1);                                                                         \
    }                                                                                   \
  } while (0)

// Builds a valid image around a summary; the single chunk of 4096 zeros stands for the rest of the
// save, which the slot rows do not show.
std::vector<uint8_t> save_with(const SaveSummary& s) {
  SaveImageBuilder b;
  b.summary(s).chunk(0x30, std::vector<uint8_t>(4096, 0));
  return b.build();
}

void DrawsTheSlotRows() {
  TempDir dir;
  start_screen(dir);
  SaveSummary broken;
  broken.level = 40;
  broken.play_time = 999999;
  std::vector<uint8_t> bad = save_with(broken);
  // Skips the four bytes before the header and flips one bit inside it, without updating the sum.
  // The level 40 and the play time set above must then not appear in the row.
  bad[4 + 8] ^= 1;  // the header's sum fails: the scan clears the header
  write_bytes(game_file(dir, 0), bad);
  SaveSummary cycle;
  cycle.cycle = 1;
  cycle.day = 2;
  cycle.time = 0;
  cycle.level = 7;
  write_bytes(game_file(dir, 1), save_with(cycle));
  SaveSummary full;
  full.level = 12;
  // Day 2 is drawn as 4/7 and day 33 as 5/8, so day 0 falls on 4/5: 25 days lead to 4/30 and 8
  // more to 5/8.
  full.day = 33;
  // 108000 units make an hour and 1800 a minute, 30 a second. The sum is 225000: divided by 108000
  // it gives 2, and the remaining 9000 divided by 1800 gives 5, drawn as 2:05.
  full.play_time = 2 * 108000 + 5 * 1800;
  full.scene_major = 3;
  full.scene_minor = 2;
  memcpy(full.names.data() + 18, "Hero", 4);
  full.difficulty = 1;
  write_bytes(game_file(dir, 2), save_with(full));
  stdout_of([&] { open_screen(0); });
  // Draws one row by itself into an emptied log, so every line found afterwards belongs to that
  // slot. Recording is switched off again so that the frames in between add nothing.
  auto draw = [&](size_t slot) {
    rec().log.clear();
    rec().recordDraws = true;
    mcDrawListItem(75, 41, 255, rec().list, rec().items[slot]);
    rec().recordDraws = false;
  };
  // The cursor rests on slot 1 and one frame lets the screen take it over, so slot 0 is drawn as a
  // row that is not selected.
  set_cursor(1);
  frame();
  // The cleared header: a full row with 0:00, level 0 and the default place, dimmed (not selected).
  draw(0);
  CHILD_LOGGED("sprite 24 frame 0 75 41 alpha 255");
  CHILD_LOGGED("number '0' 230 86 colour ffffff7f font 0 align 2");
  CHILD_LOGGED("number '0' 356 104 colour ffffff7f font 0 align 1");
  CHILD_LOGGED("number '0' 421 104 colour ffffff7f font 0 align 1");
  CHILD_LOGGED("text 'Nowhere' 319 45 colour ffffff7f style 5 slot 1 align 0");
  CHILD_LOGGED("sprite 47 frame 0 75 41 alpha 127");
  // The new-cycle save at day 2, time 0: the short row, dimmed although it is selected.
  draw(1);
  CHILD_LOGGED("sprite 26 frame 0 75 41 alpha 255");
  CHILD_LOGGED("sprite 23 frame 1 75 41 alpha 255");
  CHILD_LOGGED("sprite 52 frame 1 75 41 alpha 255");
  CHILD_LOGGED("number '4' 456 55 colour ffffff7f font 1 align 2");
  CHILD_LOGGED("number '7' 504 55 colour ffffff7f font 1 align 2");
  CHILD_LOGGED("sprite 39 frame 2 298 41 alpha 127");
  CHILD_LOGGED("number '7' 230 86 colour ffffff7f font 0 align 2");
  // The short row must have no place and no player name. rfind with position 0 tests only whether
  // the line begins with the word.
  for (const std::string& l : rec().log) CHILD_CHECK(l.rfind("text ", 0) != 0 && l.rfind("name ", 0) != 0);
  // A full row of a save: month and day, weekday Monday first, place, name, level, 2:05.
  set_cursor(2);
  frame();
  draw(2);
  CHILD_LOGGED("sprite 26 frame 0 75 41 alpha 255");
  CHILD_LOGGED("sprite 23 frame 2 75 41 alpha 255");
  CHILD_LOGGED("number '5' 196 55 colour ffffffff font 1 align 2");
  CHILD_LOGGED("number '8' 244 55 colour ffffffff font 1 align 2");
  CHILD_LOGGED("sprite 39 frame 4 38 41 alpha 255");
  CHILD_LOGGED("text 'School' 319 45 colour ffffffff style 6 slot 1 align 0");
  CHILD_LOGGED("name 'Hero' 263 72 colour ffffffff style 5 slot 0");
  CHILD_LOGGED("number '12' 230 86 colour ffffffff font 0 align 2");
  CHILD_LOGGED("number '2' 356 104 colour ffffffff font 0 align 1");
  CHILD_LOGGED("number '5' 421 104 colour ffffffff font 0 align 1");
  CHILD_LOGGED("sprite 48 frame 0 75 41 alpha 255");
  // An empty slot.
  draw(9);
  // The frame number follows the slot, 9 here, as frames 1 and 2 did for the rows above.
  CHILD_LOGGED("sprite 21 frame 9 75 41 alpha 255");
  CHILD_LOGGED("sprite 55 frame 0 75 41 alpha 255");
}
TEST(McScreen, SlotRowsShowAClearedHeaderAsZeroesANewCycleSaveShortAndDimmedAndASaveInFull) {
  expect_child_passes(DrawsTheSlotRows);
}

void DrawsTheQuestionAndTheFades() {
  TempDir dir;
  start_screen(dir);
  write_bytes(game_file(dir, 0), save_with({}));
  std::vector<std::string> fills;
  stdout_of([&] {
    // Switched on before the screen is created, because the fade-in runs while open_screen is
    // still waiting for the list.
    rec().recordDraws = true;
    KwlnTask* t = open_screen(0);
    for (const std::string& l : rec().log)
      if (l.rfind("fill ", 0) == 0) fills.push_back(l);
    choose(0);
    CHILD_CHECK(wait_for_message(t, 11));
    // The question opens on "No": white and underlined; "Yes" dim.
    rec().log.clear();
    frame();
    CHILD_LOGGED("rect 84 48 540x353 colour 0e8becff");
    CHILD_LOGGED("text 'message 11' 352 190 colour ffffffff style 7 slot 1 align 8");
    // The underline goes with the choice: x 380 below "No" and, after left, x 240 below "Yes". The
    // chosen word is also drawn two units higher, at 210 instead of 212.
    CHILD_LOGGED("rect 380 230 80x4 colour ffffff99");
    CHILD_LOGGED("text 'Yes' 252 212 colour ffffff99 style 7 slot 1 align 0");
    CHILD_LOGGED("text 'No' 402 210 colour ffffffff style 8 slot 0 align 0");
    press(kLeft);
    CHILD_LOGGED("cue 0");
    rec().log.clear();
    frame();
    CHILD_LOGGED("rect 240 230 80x4 colour ffffff99");
    CHILD_LOGGED("text 'Yes' 252 210 colour ffffffff style 8 slot 0 align 0");
    CHILD_LOGGED("text 'No' 402 212 colour ffffff99 style 7 slot 1 align 0");
    // "No" declines: back to the list, then a cancel fades the screen out.
    press(kRight);
    press(kCross);
    CHILD_LOGGED("cue 1");
    for (int i = 0; i < 60 && !list_ready(); ++i) frame();
    // Emptied so that the second collection of fills holds only the fade-out and does not count
    // the fade-in again.
    rec().log.clear();
    frame(kCircle);
    CHILD_CHECK(wait_for_end(t));
    CHILD_LOGGED("cue 2");
    for (const std::string& l : rec().log)
      if (l.rfind("fill ", 0) == 0) fills.push_back(l);
    rec().recordDraws = false;
  });
  // The last two digits are the opacity, in steps of 51, a fifth of 255. Fading in leaves cc, 99,
  // 66 and 33; fading out gives 33 up to ff, which is fully covered.
  const std::vector<std::string> want = {
      "fill 0 0 640x448 colour 0f1f28cc", "fill 0 0 640x448 colour 0f1f2899", "fill 0 0 640x448 colour 0f1f2866",
      "fill 0 0 640x448 colour 0f1f2833", "fill 0 0 640x448 colour 0f1f2833", "fill 0 0 640x448 colour 0f1f2866",
      "fill 0 0 640x448 colour 0f1f2899", "fill 0 0 640x448 colour 0f1f28cc", "fill 0 0 640x448 colour 0f1f28ff"};
  // The screen may stay covered for some frames before its task ends, so repeated full fills at
  // the tail are dropped from a copy. The untouched list is kept for printing on failure.
  std::vector<std::string> got = fills;
  while (got.size() > want.size() && got.back() == want.back()) got.pop_back();  // covered until the end
  if (got != want) {
    for (const std::string& f : fills) fprintf(stderr, "%s\n", f.c_str());
    _exit(1);
  }
  // Declining the load and cancelling must leave the success word at 0.
  CHILD_CHECK(qz_guest_read32(kDatLoadSuccessWord) == 0);
}
TEST(McScreen, TheYesNoQuestionDrawsItsChoiceAndTheScreenFadesInAndOutOverFiveFrames) {
  expect_child_passes(DrawsTheQuestionAndTheFades);
}

}  // namespace

namespace {

// No console memory card: the check shows message 0 and, once it is acknowledged, the screen closes.
void NoCard() {
  TempDir dir;
  // Set before start_screen, so the setting is already there when the card is first looked for.
  setenv("QZPC_MC_NO_CARD", "1", 1);
  start_screen(dir);
  const std::string out = stdout_of([&] {
    // Created directly and not through open_screen, whose wait for the slot list would fail here
    // because the list never comes.
    KwlnTask* t = mcCreateProcTask(nullptr, 1);
    rec().task = t;
    acknowledge(t, 0);
    CHILD_CHECK(wait_for_end(t));
    CHILD_CHECK(!rec().open);
  });
  expect_messages({15, 0});
  CHILD_LINE(out, "MEMCARD_CHECK");
  CHILD_LINE(out, "MEMCARD_ERROR -1");
  CHILD_CHECK(!std::filesystem::exists(memcard_test::card_file(dir, "BASLUS-73018Save0")));
}
TEST(McScreen, WithoutAConsoleMemoryCardTheCheckReportsTheErrorAndTheScreenCloses) {
  expect_child_passes(NoCard);
}

}  // namespace

namespace {

// The standalone window (as the boot check uses it): an acknowledge message opens over 10 frames,
// takes cross, reports its answer while it closes, and is freed 10 frames later.
void StandaloneWindow() {
  TempDir dir;
  start_screen(dir);
  KwlnTask* window = mcCreateWndProcTask(nullptr, 1);
  CHILD_CHECK(window);
  const GuestAddress node = mcShowMessage(window, 0);
  CHILD_CHECK(node && mcPollMessageAnswer(window) == 0);
  auto* m = qz_guest_ptr<McMessageNode>(node);
  const GuestAddress stream = m->stream;  // the node's bytes are cleared when it is freed
  int frames = 0;
  // The limit of 20 frames turns a window that never reaches phase 6 into a failed check instead
  // of an endless loop.
  while (m->phase != 6 && frames < 20) {
    frame(kCross);  // no input is taken before the window is open
    ++frames;
  }
  // Cross was given in all ten opening frames, yet the answer is still 0, so those presses were
  // neither taken nor stored.
  CHILD_CHECK(frames == 10 && mcPollMessageAnswer(window) == 0);
  rec().recordDraws = true;
  rec().log.clear();
  frame();
  CHILD_LOGGED("rect 48 48 540x353 colour 0e8becff");
  CHILD_LOGGED("text 'message 0' 316 190 colour ffffffff style 7 slot 1 align 8");
  CHILD_LOGGED("triangle 514 380 colour ffffffff");
  press(kCross);
  CHILD_LOGGED("cue 1");
  // The answer is available in the same frame as the press, while the window has yet to close.
  CHILD_CHECK(mcPollMessageAnswer(window) == 1);
  const auto* w = static_cast<McWindowWork*>(kwlnTaskGetWorkData(window));
  // Nine frames after the press the node must still be current, and the tenth lets it go. Checking
  // both sides fixes the length of the closing exactly.
  for (int i = 0; i < 9; ++i) frame();
  CHILD_CHECK(w->current == node);
  frame();
  // The answer outlives the node, so a caller that polls late still reads 1.
  CHILD_CHECK(w->current == 0 && mcPollMessageAnswer(window) == 1);
  CHILD_CHECK(std::find(rec().destroyedStreams.begin(), rec().destroyedStreams.end(), stream) !=
              rec().destroyedStreams.end());
  rec().recordDraws = false;
}
TEST(McWindow, AStandaloneAcknowledgeMessageOpensTakesCrossAndIsFreedAfterClosing) {
  expect_child_passes(StandaloneWindow);
}

}  // namespace
