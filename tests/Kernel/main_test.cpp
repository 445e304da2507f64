// The game's main: kernel flags, one host update, and the program run on a synthetic executable
// up to the kernel's start-up sequence.
#include "sg/sg_console_sys.h"
#include "Kernel/main.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Graphics/Model/mdl_model.h"
#include "Event/Fcl/fcl_bank.h"
#include "Event/Fcl/fcl_misc.h"
#include "Harlow/Field/fld_blocks.h"
#include "Harlow/Field/q_data.h"
#include "Harlow/Field/q_fldCamera.h"
#include "Harlow/Field/q_fldFilter.h"
#include "Kernel/root_task.h"
#include "Main/Social/gc_model.h"
#include "Pennick/w_misc_smap.h"
#include "Main/Battle/Panel/bs_root.h"
#include "game_executable.h"
#include "fresh_process.h"
#include "run_program.h"
#include "kernel_main_fixture.h"
#include "temp_dir.h"
#include "platform/guestlib/heap.h"
#include "platform/guestlib/reent.h"
#include "platform/runtime/bindings.h"
#include "platform/sound/adxt.h"
#include "sg/sg_base.h"
#include "sg/sg_driver.h"
#include "Presentation/camp_resources.h"
#include "Presentation/h_chrdsp.h"
#include "Presentation/spr_set.h"
#include "Text/fr_font_draw.h"
#include "Text/nm_list.h"

namespace {

using namespace kernel_main_test;
using ::testing::HasSubstr;
using Events = std::vector<std::string>;

// ---- Kernel flags ----

TEST(KernelFlags, OnlyOneSetsTheBitsAnyOtherValueClearsThem) {
  ASSERT_EQ(qz_guest_init(), 0);
  struct Case {
    uint32_t before, bits;
    int32_t on;
    uint32_t after;
  };
  const Case cases[] = {
      {0x00000000, 0x80000000, 1, 0x80000000}, {0x80000001, 0x40000002, 1, 0xC0000003},
      {0xC0000003, 0x40000002, 0, 0x80000001}, {0xC0000003, 0x80000000, 2, 0x40000003},
      {0x00000001, 0x00000001, -1, 0x00000000},
  };
  for (const Case& c : cases) {
    kwln::set_word(kwln::kKernelFlags, c.before);
    kwlnSetFlags(c.bits, c.on);
    EXPECT_EQ(kwlnGetFlags(), c.after) << std::hex << c.before << " " << c.bits << " " << c.on;
    EXPECT_EQ(kwln::word(kwln::kKernelFlags), c.after);
  }
}

// ---- One update ----

void ATickRunsTheServicesThenThePassAndCountsTheTick() {
  start_kernel();
  qz_guest_write32(0x7CDD60, 0);  // the frame-list auto-update switch, as the raster show leaves it
  kwlnTaskInit("pass", 100, noting_update, nullptr, nullptr);
  kwln::set_word(kwln::kFrameCounter, 41);
  kwlnSetFlags(kwln::kFlagCameraFailed | kwln::kFlag2dCameraOpen, 1);
  const Events got = events(stderr_of([] { kwlnUpdate(); }));
  // The bank slots have nothing to load; the sound service steps the middleware's servers and sets
  // the master volume (both have bodies: no trap).
  const Events want = {"task pass"};
  KERNEL_CHILD_EXPECT_EVENTS(got, want);
  CHILD_CHECK(qz_guest_read32(0x7CDD60) == 1);  // frames read from streams are linked with updates again
  CHILD_CHECK(kwln::word(kwln::kFrameCounter) == 42);
  // Bit 30 is cleared at every update; the other bits stay.
  CHILD_CHECK(kwlnGetFlags() == kwln::kFlag2dCameraOpen);
  // A run of updates counts one tick each (30 updates a second: every update is a tick).
  for (int i = 0; i < 8; ++i) kwlnUpdate();
  CHILD_CHECK(kwln::word(kwln::kFrameCounter) == 50);
  _exit(0);
}
TEST(KernelUpdate, ATickRunsTheServicesThenThePassAndCountsTheTick) { expect_child_passes(ATickRunsTheServicesThenThePassAndCountsTheTick); }

void TheFirstUpdateOnlyReArmsTimerZero() {
  start_kernel();
  kwlnTaskInit("pass", 100, noting_update, nullptr, nullptr);
  qz_guest_write32(kwln::kFirstUpdate, 1);
  qz_guest_write32(kwln::kTimer0Count, 777);
  qz_guest_write32(kwln::kTimer0Mode, 0x281);
  KERNEL_CHILD_EXPECT_EVENTS(events(stderr_of([] { kwlnUpdate(); })), Events{});
  CHILD_CHECK(qz_guest_read32(kwln::kTimer0Count) == 0);
  CHILD_CHECK(qz_guest_read32(kwln::kTimer0Mode) == 0x83);
  CHILD_CHECK(qz_guest_read32(kwln::kFirstUpdate) == 0);
  CHILD_CHECK(kwln::word(kwln::kFrameCounter) == 1);
  const Events next = events(stderr_of([] { kwlnUpdate(); }));
  CHILD_CHECK(std::find(next.begin(), next.end(), "task pass") != next.end());
  _exit(0);
}
TEST(KernelUpdate, TheFirstUpdateOnlyReArmsTimerZero) { expect_child_passes(TheFirstUpdateOnlyReArmsTimerZero); }

// The screenshot check reads the second pad after the tick's pad poll, which always leaves that
// pad neutral: select + L1 held and start pressed written there beforehand take no screenshot.
void TheSecondPadIsNeutralAfterThePadPollSoItTakesNoScreenshot() {
  start_kernel();
  kwlnTaskInit("pass", 100, noting_update, nullptr, nullptr);
  const GuestAddress second = kwln::kWorkPads + kwln::kPadRecordSize;
  const uint16_t held = 0x0104, pressed = 0x0800;
  memcpy(qz_g2h(second + 12), &held, 2);
  memcpy(qz_g2h(second + 14), &pressed, 2);
  const Events got = events(stderr_of([] { kwlnUpdate(); }));
  CHILD_CHECK(std::find(got.begin(), got.end(), "task pass") != got.end());
  CHILD_CHECK(std::find(got.begin(), got.end(), "func_001e7720") == got.end());
  CHILD_CHECK(std::find(got.begin(), got.end(), "func_004bf540") == got.end());  // the shot's tile renderer
  uint16_t after_held, after_pressed;
  memcpy(&after_held, qz_g2h(second + 12), 2);
  memcpy(&after_pressed, qz_g2h(second + 14), 2);
  CHILD_CHECK(after_held == 0 && after_pressed == 0);
  _exit(0);
}
TEST(KernelUpdate, TheSecondPadIsNeutralAfterThePadPollSoItTakesNoScreenshot) { expect_child_passes(TheSecondPadIsNeutralAfterThePadPollSoItTakesNoScreenshot); }

// A run of the frame loop in one process: the root task's lifetime under updates, up to its end
// and the loop's test for it.
void TheRootTaskLivesThroughAFixedNumberOfFramesAndItsEndIsSeenByTheLoopTest() {
  start_kernel();
  plant_new_game_stock();
  KwlnTask* root = kwlnRootCreateTask();
  CHILD_CHECK(root != nullptr);
  kwln::set_word(kwln::kRootTask, qz_h2g(root));
  auto root_exists = [] { return kwlnTaskExists(qz_guest_ptr<KwlnTask>(kwln::word(kwln::kRootTask))) != 0; };
  constexpr int kFrames = 10;
  for (int i = 0; i < kFrames; ++i) {
    CHILD_CHECK(root_exists());
    kwlnUpdate();
  }
  CHILD_CHECK(kwln::word(kwln::kFrameCounter) == kFrames);
  CHILD_CHECK(root->timer == kFrames);
  // A soft reset: the root ends and, two ticks later, the loop test no longer finds it.
  static_cast<KwlnRootWork*>(kwlnTaskGetWorkData(root))->state = kKwlnRootReset;
  int updates = 0;
  while (root_exists() && updates < 5) {
    kwlnUpdate();
    ++updates;
  }
  CHILD_CHECK(!root_exists());
  CHILD_CHECK(updates == 2);  // the destroy delay of two ticks
  _exit(0);
}
TEST(KernelUpdate, TheRootTaskLivesThroughAFixedNumberOfFramesAndItsEndIsSeenByTheLoopTest) { expect_child_passes(TheRootTaskLivesThroughAFixedNumberOfFramesAndItsEndIsSeenByTheLoopTest); }

void ErrorMessagesArePrintedAsTextAndTheVblankHandlerReturnsZero() {
  start_kernel();
  fflush(stdout);
  int fds[2];
  CHILD_CHECK(pipe(fds) == 0);
  const int saved = dup(1);
  dup2(fds[1], 1);
  kwln00197fb0(nullptr, "100% done");
  kwlnPrintStreamError(nullptr, "stream %d");
  fflush(stdout);
  dup2(saved, 1);
  close(fds[1]);
  char buf[256] = {};
  const ssize_t n = read(fds[0], buf, sizeof buf - 1);
  CHILD_CHECK(n > 0);
  CHILD_CHECK(std::string(buf) == "100% donestream %d\r\n");
  const Events got = events(stderr_of([] { CHILD_CHECK(kwlnVblankHandler(2) == 0); }));
  // The middleware's VBLANK service and the player's VBLANK step in it have bodies: the step
  // counted the blank.
  KERNEL_CHILD_EXPECT_EVENTS(got, Events{});
  CHILD_CHECK(qz_guest_read32(kAdxtVcount) == 1);
  _exit(0);
}
TEST(KernelCallbacks, ErrorMessagesArePrintedAsTextAndTheVblankHandlerReturnsZero) { expect_child_passes(ErrorMessagesArePrintedAsTextAndTheVblankHandlerReturnsZero); }

// ---- The program on a synthetic executable ----

std::string synthetic_executable(const TempDir& dir) { return GameExecutable().sound_tables().write(dir / "SLUS_000.00"); }

// The battle boot's voice archives: the last of the three said missing (by the file layer, once
// each; the boot adds no line of its own) ends the boot's voice load.
const std::string kVoicesMissing = "qzpc: ADXF partition open: VOL:V452001.AFS not found\n";
// Whether the voices' load said each of its three archives missing, once and in order, and before
// `before`.
bool voices_said_missing(const std::string& err, size_t before = std::string::npos) {
  size_t at = 0;
  if (err.find("jqpc: btl: voice archive") != std::string::npos) return false;
  for (const char* n : {"450", "451", "452"}) {
    const std::string line = std::string("qzpc: ADXF partition open: VOL:V") + n + "001.AFS not found\n";
    const size_t found = err.find(line, at);
    if (found == std::string::npos || err.find(line, found + 1) != std::string::npos) return false;
    at = found + line.size();
  }
  return at <= before;
}

// The program on `exe` with traps continuing under the virtual clock, stopped at `stop_at`; `env`
// adds to these settings or replaces them.
RunResult run_game(const TempDir& dir, const std::string& exe, const std::string& stop_at,
                   std::vector<std::pair<std::string, std::string>> env = {}) {
  for (auto kv : std::vector<std::pair<std::string, std::string>>{
           {"QZPC_DIAG", "0"}, {"QZPC_TRAP_CONTINUE", "1"}, {"QZPC_VIRTUAL_CLOCK", "1"}, {"HOME", dir.path()},
           {"XDG_DATA_HOME", dir.file("config")}, {"QZPC_SAVE_DIR", dir.file("save")},
           // No window on any machine: SDL's dummy driver has no GL.
           {"SDL_VIDEODRIVER", "dummy"}})
    if (std::none_of(env.begin(), env.end(), [&](const auto& set) { return set.first == kv.first; }))
      env.push_back(kv);
  return run_program(VANTREL_EXE, {exe}, env, {}, RunLimits{stop_at, 60000});
}

// The first of `order` that is missing from `got` or out of order there; "" when all are in order.
std::string first_out_of_order(const Events& got, const Events& order) {
  size_t at = 0;
  for (const std::string& name : order) {
    auto it = std::find(got.begin() + static_cast<std::ptrdiff_t>(at), got.end(), name);
    if (it == got.end()) return name;
    at = static_cast<size_t>(it - got.begin()) + 1;
  }
  return "";
}

TEST(KernelProgram, WithTrapsContinuingRunsTheStartUpInOrderPastTheEngineIntoTheSubsystems) {
  TempDir dir;
  const std::string exe = synthetic_executable(dir);
  // The game runs on into its loop: the run stops at the first subsystem past the middleware's
  // set-up (the player's initialisation and the sound server's start have bodies) and the
  // portraits' start-up (a body: it clears the three slots and prints nothing), here the battle
  // boot's voice load, which says each archive missing (no disc).
  const RunResult r = run_game(dir, exe, kVoicesMissing);
  ASSERT_TRUE(voices_said_missing(r.err)) << r.err;
  // The build tag is the game's first output; the renderer's line follows (no device: depths 0).
  EXPECT_THAT(r.out, ::testing::StartsWith("jpx235\n--->camera raster depth 0 0 0\n"));
  // The start-up up to there traps nowhere: the console services, the engine's plug-ins and
  // pipes, world and camera, the 2D toolkits and the subsystems up to the battle boot. (The run
  // may go on a little before it is stopped: what it logs after the voices' line does not count.)
  const Events got = events(r.err.substr(0, r.err.find(kVoicesMissing)));
  EXPECT_EQ(got, Events{}) << r.err;
  EXPECT_EQ(std::find(got.begin(), got.end(), "H_Chrdsp_Init"), got.end());
  EXPECT_THAT(r.out, ::testing::Not(HasSubstr("!!! "))) << r.out;
  // The camp resources' clearing has a body: no trap.
  EXPECT_EQ(std::find(got.begin(), got.end(), "h_sbnefect2ClearCampResources"), got.end());
  EXPECT_EQ(std::find(got.begin(), got.end(), "ADXT_Init"), got.end());
  EXPECT_EQ(std::find(got.begin(), got.end(), "func_0054cfe8"), got.end());
  // Without a window the pad's start-up fails once and the run goes on.
  EXPECT_THAT(r.err, HasSubstr("qzpc pad: SDL_CreateWindow failed: ")) << r.err;
  EXPECT_EQ(std::find(got.begin(), got.end(), "scePadInit"), got.end());
  // The sound engine takes the audio settings and the frame hooks without a trap.
  for (const char* name : {"qzsnd_set_user_volume", "qzsnd_set_latency", "qzsnd_virtual_tick", "qzsnd_set_frame_driven"})
    EXPECT_EQ(std::find(got.begin(), got.end(), name), got.end()) << name;
  // The tooling clock's setter, the engine's own start-up with its pipeline module and platform
  // pipeline registry, the host file system, world and light creation have bodies now: none of
  // them traps.
  for (const char* name : {"qzpc_pad_autopress_set_clock", "qzpc_pad_virtual_open", "qzsg_SgEngineInit", "qzsg_SgEngineOpen", "qzsg_SgEngineSetVideoMode", "qzsg_SgEngineStart",
                           "qzsg_func_003dea20", "qzsg_HostFsCreate", "qzsg_func_003c9eb0",
                           "qzsg_func_003c3d20", "qzsg_func_003f4f90", "qzsg_func_003bd160", "qzsg__sgPipeAttach",
                           "qzsg__sgRenderPipelineOpen", "qzsg_func_003d4fc0", "qzsg_func_00396f00",
                           "qzsg_func_003b7110", "func_004d82a0", "qzsg_func_0039b5a0", "qzsg_func_0039b680",
                           "qzsg_func_003d4c70", "qzsg_func_003a16c0",
                           "qzsg_func_00418b18", "qzsg_func_003999a0", "qzsg_func_003b82d0",
                           "qzsg_func_0039b380", "qzsg_SgpUVAnimPluginAttach", "PrimInterpRegister",
                           "FldShadow_InstallIntcHandler"})
    EXPECT_EQ(std::find(got.begin(), got.end(), name), got.end()) << name;
  // The 2D toolkit's open, its standard set-up, its path, brush, font and object modules, the
  // triangulator's lists and the pipeline slots have bodies (with no device the engine does not
  // start, and the open opens nothing), and so has the 2D animation toolkit's open.
  for (const char* name : {"func_004ac860", "func_004aa550", "func_004aa390", "func_004aa3d0", "func_004a9f20",
                           "func_004aa410", "func_004ac870", "func_004a5400", "func_004a9330", "func_004aa6c0",
                           "func_004aaa60", "func_004aad50", "func_004a9d80", "func_004aae60", "func_004a9490",
                           "qzsg_SgTexDictionaryCreate", "func_004b6350", "func_004adb80", "func_004b1090",
                           "FUN_004b1100"})
    EXPECT_EQ(std::find(got.begin(), got.end(), name), got.end()) << name;
  // The memory-card start-up mounted card 0: its folder exists under the save folder.
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("save") + "/mc0")) << r.err;
}

// The audio middleware's set-up the start-up passes without a trap.
const char* const kMiddlewareSetUp[] = {"func_00547668", "func_00540588", "func_005417e0", "ADXT_Init",
                                        "func_00540570", "cvFs_init_wrapper", "func_0053b4f8"};

// The sound service's entries that its start-up calls.
const char* const kSoundStartUp[] = {"func_0054cfe8", "func_0054d468", "func_005497b0", "func_0054d080",
                                     "func_0054d030", "func_0054d220", "func_0054d238", "func_0054d250",
                                     "func_0054d2b0", "func_0054d2e0", "func_0054d4b8", "func_0054d4f0",
                                     "func_0054d528"};

// A synthetic executable boots past the sound service's start-up and the middleware set-up with
// no trap on the way: the sound-control server and its music sound are made over the real
// engine (a failure would print its sound-control log line), then the first subsystem traps.
TEST(KernelProgram, ASyntheticExecutableBootsPastTheSoundStartUpAndTheMiddlewareSetUp) {
  TempDir dir;
  const std::string exe = synthetic_executable(dir);
  const RunResult r = run_game(dir, exe, kVoicesMissing, {{"QZPC_ACS_LOG", "1"}});
  ASSERT_THAT(r.err, HasSubstr(kVoicesMissing)) << r.err;
  const Events got = events(r.err);
  for (const char* name : kMiddlewareSetUp) EXPECT_EQ(std::find(got.begin(), got.end(), name), got.end()) << name;
  for (const char* name : kSoundStartUp) EXPECT_EQ(std::find(got.begin(), got.end(), name), got.end()) << name;
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("[acs]"))) << r.err;
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("qzsnd: sound channel 0 got no audio handle"))) << r.err;
  // Without the sound control's data the creation of the music sound fails, and says so.
  const std::string bare = GameExecutable().write(dir / "BARE.00");
  const RunResult b = run_game(dir, bare, kVoicesMissing, {{"QZPC_ACS_LOG", "1"}});
  EXPECT_THAT(b.err, HasSubstr("[acs] ACSSVR_CreatSnd failed: ")) << b.err;
}

// The effect boot and the after-image start-up.
const char* const kEffectBoot[] = {"mdlEffectInit", "AfPackCreateAfterEffectRenderTask"};

// A synthetic executable boots past the effect boot and the after-image start-up: neither traps,
// the battle boot follows the effect boot (its boot formation has a body: the executable names
// none, which it says, and the voices' load says each archive missing), and the boot runs on past the data loads,
// the card gloss mesh's index list (a body: it says so in one line) and the mini-map's loader to
// the battle panels' start-up, the last step. Without a disc and a drawing device no effect
// texture is read, and each is named once.
TEST(KernelProgram, ASyntheticExecutableBootsPastTheEffectBoot) {
  TempDir dir;
  const std::string exe = synthetic_executable(dir);
  const std::string panels = "battle/panel/bs_init.bin could not be read";
  const RunResult r = run_game(dir, exe, panels);
  ASSERT_THAT(r.err, HasSubstr(panels)) << r.err;
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("CRASH"))) << r.err;
  const Events got = events(r.err);
  for (const char* name : kEffectBoot) EXPECT_EQ(std::find(got.begin(), got.end(), name), got.end()) << name;
  for (const char* name : {"H_Chrdsp_Init", "btlEffectLoadShadowFormations", "func_0020c8d0", "bsRootInit"})
    EXPECT_EQ(std::find(got.begin(), got.end(), name), got.end()) << name;
  EXPECT_TRUE(voices_said_missing(r.err, r.err.find(panels))) << r.err;
  const size_t shadow = r.err.find("jqpc: btl: the executable names no boot formation; none is loaded\n");
  EXPECT_TRUE(shadow != std::string::npos && shadow < r.err.find("jqpc: btl: voice archive")) << r.err;
  EXPECT_THAT(r.out, HasSubstr("gc_model: building the card gloss mesh's index list\n")) << r.out;
  EXPECT_THAT(r.err, HasSubstr("qzpc: effect texture effect/be_0001.tmx could not be read\n")) << r.err;
  EXPECT_THAT(r.err, HasSubstr("qzpc: effect texture effect/be_0022.tmx could not be read\n")) << r.err;
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("be_0023"))) << r.err;
}

// A file the game cannot go on without ends the run in order, with a line naming it (exit code
// 4), where the wait for it held the game for ever: the opening's logos on a disc without them,
// and its title on a disc with the logos only. On the way the boot goes on past the files it can
// do without: the message window's sprite set, missing on both discs, loads empty.
TEST(KernelProgram, AFileTheOpeningNeedsAndTheDiscLacksEndsTheRunWithALineNamingIt) {
  struct Case {
    const char* name;
    bool logo, title;
    const char* file;
  } cases[] = {{"no logos", false, false, "VOL:\\OPED\\OP_LOGO.BIN"}, {"no title", true, false, "VOL:\\OPED\\OP_TITLE.BIN"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The game's drawing device, so that the root draws and the opening is reached, on SDL's
    // offscreen driver.
    const std::string exe =
        GameExecutable().boot_tables().engine_data().game_device().scene_record().write(dir / "SLUS_000.00");
    const std::string iso = dir.write("disc.iso", c.logo ? opening_disc("", c.title) : boot_disc());
    // The run's own cap only ends a hung run.
    const RunResult r = run_game(
        dir, exe, "",
        {{"QZPC_ISO", iso}, {"QZPC_PRESENT", "blit"}, {"SDL_VIDEODRIVER", "offscreen"}, {"DISPLAY", ""}});
    const std::string failed = std::string("jqpc: cdvd: ") + c.file + " cannot be opened; its request fails\n";
    const std::string stop = std::string("qzpc: stopped: the game cannot go on without ") + c.file +
                             ", which could not be read (exit code 4)\n";
    EXPECT_EQ(r.exit_code, 4) << r.err;
    EXPECT_THAT(r.err, HasSubstr(stop)) << r.err;
    EXPECT_LT(r.err.find(failed), r.err.find(stop)) << r.err;
    EXPECT_EQ(r.err.find("qzpc: stopped:"), r.err.rfind("qzpc: stopped:")) << "one stop line";
    EXPECT_LT(r.err.find("jqpc: cdvd: VOL:\\FACILITY\\I_MES_WIN01.SPR cannot be opened; its request fails\n"),
              r.err.find(failed))
        << r.err;
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr("CRASH"))) << r.err;
  }
}

// The text system's start-up runs without a trap of its own: the font manager reads its font
// (none on a run without a disc), the message manager starts, makes the message window's sprite
// set (no trap: the sprite sets have bodies), creates the portrait bank manager, the message
// assist and the comic-panel manager (bodies: no trap, nothing said), and the run goes on past
// the field loads to the area and party panels' resources (bodies: without a disc they say so).
TEST(KernelProgram, ASyntheticExecutableBootsPastTheTextStartUp) {
  TempDir dir;
  const std::string exe = synthetic_executable(dir);
  const std::string area = "jqpc: area panel camp/areapnl.pak could not be loaded; the panel draws no plate\n";
  const std::string party =
      "jqpc: party panel camp/ptypnl.pak: 18 of its 18 sprite sets could not be loaded; they draw nothing\n";
  const RunResult r = run_game(dir, exe, party);
  ASSERT_THAT(r.err, HasSubstr(party)) << r.err;
  EXPECT_LT(r.err.find(area), r.err.find(party)) << r.err;
  const Events got = events(r.err);
  for (const char* name : {"h_sbnmixefcLoadAreaPanelResource", "h_sbnmixefcLoadPartyPanelResources"})
    EXPECT_EQ(std::find(got.begin(), got.end(), name), got.end()) << name;
  EXPECT_EQ(std::find(got.begin(), got.end(), "func_003b4ee0"), got.end());
  EXPECT_EQ(std::find(got.begin(), got.end(), "func_00112370"), got.end());
  for (const char* name : {"fclBankManagerCreate", "fclMiscCreateMsgAssistTask", "mtMiscCreateKomaManagerTask"})
    EXPECT_EQ(std::find(got.begin(), got.end(), name), got.end()) << name;
  std::string lines;
  for (int i = 0; i < 6; ++i) lines += "load clut data for font :frFont.c\n";
  lines += "clear texarea  :frFont.c\n[itfMesManager] init mes manage\n";
  EXPECT_THAT(r.out, HasSubstr(lines)) << r.out;
}

// With the engine's memory functions in place the subsystems' start-up runs to its end.
// Free in the kernel fixture's layout.
constexpr GuestAddress kTestGuestReent = 0x1B00000;
constexpr GuestAddress kTestGuestHeap = 0x1B01000;
constexpr uint32_t kTestGuestHeapSize = 0x100000;
void TheSubsystemsStartUpRunsInOrderWithEngineMemory() {
  setenv("QZPC_VIRTUAL_CLOCK", "1", 1);  // the file reads that find no disc wait frames
  start_kernel();
  // The guest library's heap and reentrancy record, as the program's entry sets them up (the file
  // service's existence checks open through them).
  memset(qz_g2h(kTestGuestReent), 0, sizeof(GuestReent));
  qz_guest_write32(kGuestReentWord, kTestGuestReent);
  CHILD_CHECK(qzpc_heap_init(qz_g2h(kTestGuestHeap), kTestGuestHeapSize) == 0);
  qzpc_apply_patches();  // the native bodies at their guest addresses
  qzsg__sgStringOpen();  // the engine's string functions, as its init leaves them
  for (uint32_t i = 0; i < kMdlTypeCount; ++i) qz_guest_write32(kMdlListTable + 4 * i, 0x1000 + i);
  // Portrait slots left as a game would leave them; the start-up clears them.
  for (int i = 0; i < kChrdspSlots; ++i) {
    ChrdspSlot* slot = H_Chrdsp_Slot(i);
    CHILD_CHECK(slot != nullptr);
    slot->state = kChrdspShown, slot->middleLayer = 1, slot->topLayer = 1;
    for (GuestAddress& t : slot->textures) t = 0x1000;
  }
  const std::string err = stderr_of([] { kwlnInitSubsystems(); });
  const Events got = events(err);
  // The field's start-up loaders have bodies: with no disc each reads nothing, leaves its table
  // empty and says so in one line.
  for (const char* name : {"func_001b7d00", "Q_Data_LoadFldMainScript", "Q_Data_LoadDngFloorsData",
                           "Q_Data_LoadDivaScript", "Q_Data_CreateFldBaseMdl", "Q_Data_LoadComuTable",
                           "Q_Data_LoadNpcComuScript", "Q_FldCamera_LoadOpmap"})
    CHILD_CHECK(std::find(got.begin(), got.end(), name) == got.end());
  CHILD_CHECK(qz_guest_read32(kFldOpmapTable) == 0);
  for (const char* file : {"field/script/field.bf", "field/table/dungeonAT.bin", "field/script/diva.bf",
                           "field/base.RMD", "field/table/comutbl.bin", "field/script/npccomu.bf",
                           "field/table/opmap.bin"}) {
    const std::string line = std::string("jqpc: field: ") + file + " is missing; it is not loaded\n";
    const size_t at = err.find(line);
    CHILD_CHECK(at != std::string::npos && err.find(line, at + 1) == std::string::npos);
  }
  for (GuestAddress w : std::initializer_list<GuestAddress>{kFldMainScript, kFldMainScriptSize, kFldDivaScript,
                                                          kFldBaseModel, kFldNpcComuScript, kFldNpcComuScriptSize,
                                                          kFldComuGroupCount})
    CHILD_CHECK(qz_guest_read32(w) == 0);
  CHILD_CHECK(Q_Data_GetComuTable(nullptr) == 0 && Q_Data_ChkFldBaseMdlStream() == 1);
  // The start-up stream task was made.
  CHILD_CHECK(qz_guest_read32(kFldStartupStreamTask) != 0 && qz_guest_read32(kFldStartupStreamBuffer) != 0);
  // The model lists were cleared there (by a body: no trap line).
  CHILD_CHECK(std::find(got.begin(), got.end(), "mdlClearListTails") == got.end());
  for (uint32_t i = 0; i < kMdlTypeCount; ++i) CHILD_CHECK(qz_guest_read32(kMdlListTable + 4 * i) == 0);
  // (The sound start-up and the movie player's set-up have bodies: neither traps.)
  CHILD_CHECK(std::find(got.begin(), got.end(), "func_0057f768") == got.end());
  CHILD_CHECK(std::find(got.begin(), got.end(), "func_0054cfe8") == got.end());
  // The effect boot, the boot formation and the voices' load have bodies: the battle boot
  // traps nowhere, and the voices' load says each archive missing.
  CHILD_CHECK(voices_said_missing(err));
  CHILD_CHECK(std::find(got.begin(), got.end(), "btlVoiceLoadAfs") == got.end());
  // (The text start-up, the card gloss mesh's index list, the mini-map's loader and the battle
  // panels' start-up have bodies: no trap.)
  // The mini-map's resources have a loader: without a disc each of its eleven files is said
  // missing once, in load order, between the last trap before it and the next, and every word
  // it fills stays 0.
  CHILD_CHECK(std::find(got.begin(), got.end(), "W_Misc_LoadSmapTextures") == got.end());
  {
    std::vector<std::string> files = {"smap/i_mini_map01.spr"};
    for (int k = 0; k < 9; ++k) files.push_back("smap/smap" + std::to_string(k) + ".tmx");
    files.push_back("smap/symbol/smap_p.tmx");
    size_t after = err.find("jqpc: comu: ");
    for (const std::string& file : files) {
      const std::string line = "jqpc: smap: " + file + " is missing; it is not loaded\n";
      const size_t at = err.find(line);
      CHILD_CHECK(at != std::string::npos && at > after && err.find(line, at + 1) == std::string::npos);
      after = at;
    }
    CHILD_CHECK(after < err.find("jqpc: battle panel: "));
    for (int k = 0; k < kSmapRoomKinds; ++k) CHILD_CHECK(qz_guest_read32(kSmapRoomTextures + 4 * k) == 0);
    CHILD_CHECK(qz_guest_read32(kSmapSpriteSet) == 0 && qz_guest_read32(kSmapHeroArrowTexture) == 0);
  }
  CHILD_CHECK(std::find(got.begin(), got.end(), "func_003b4ee0") == got.end());
  // The gloss mesh's shared index list is built: its first strip starts 0, 1, 8 and the last
  // triangle joins the top row's end (59, 67, 66).
  CHILD_CHECK(std::find(got.begin(), got.end(), "func_0020c8d0") == got.end());
  CHILD_CHECK(PscTileIndexTable[1] == 1 && PscTileIndexTable[2] == 8);
  CHILD_CHECK(PscTileIndexTable[309] == 59 && PscTileIndexTable[310] == 67 && PscTileIndexTable[311] == 66);
  // The portrait bank manager was made (a body: no trap): its list has no request, its three banks
  // are free, and its block holds the "fclBank" task that the text start-up created for it.
  CHILD_CHECK(std::find(got.begin(), got.end(), "fclBankManagerCreate") == got.end());
  const FclBankManager* banks = fclBankManagerGet();
  CHILD_CHECK(banks != nullptr && qz_guest_read32(qz_guest_read32(kFclBankManagerWord) + kNmListHead) == 0);
  for (const FclBank& b : banks->banks) CHILD_CHECK(b.flags == 0);
  CHILD_CHECK(banks->task != 0 && strcmp(qz_guest_ptr<KwlnTask>(banks->task)->name, "fclBank") == 0);
  CHILD_CHECK(qz_guest_ptr<KwlnTask>(banks->task)->priority == 6320);
  CHILD_CHECK(fclBankManagerIsBusy() == 0);
  // The message assist was started (a body: no trap): idle with empty lists, its state block in
  // its word, and its "MsgAssist" task made.
  CHILD_CHECK(std::find(got.begin(), got.end(), "fclMiscCreateMsgAssistTask") == got.end());
  const FclMiscState* assist = fclMiscGetState();
  CHILD_CHECK(assist != nullptr && assist->flags == kFclMiscIdle && assist->bmd == 0 && assist->keepSlots == 0);
  CHILD_CHECK(qz_guest_read32(assist->requests + kNmListExtra) == qz_h2g(assist));
  CHILD_CHECK(assist->loads != 0 && qz_guest_read32(assist->loads + kNmListHead) == 0);
  CHILD_CHECK(fclMiscGetRecordCount() == 0 && fclMiscPendingIsEmpty() == 1);
  CHILD_CHECK(qz_guest_read32(kFclMiscSpareWindow) == 0xFFFFFFFF);
  const KwlnTask* assistTask = kwlnTaskGetTaskByName("MsgAssist");
  CHILD_CHECK(assistTask != nullptr && assistTask->priority == 6335 && assistTask->destroy == 0 &&
              assistTask->work == 0);
  // The battle panels' resident images have a body, the start-up's last step: without a disc
  // their file is missing, it says so once and makes none.
  CHILD_CHECK(std::find(got.begin(), got.end(), "bsRootInit") == got.end());
  const std::string panel = "jqpc: battle panel: battle/panel/bs_init.bin could not be read; no resident panel images are made\n";
  const size_t panel_at = err.find(panel);
  CHILD_CHECK(panel_at != std::string::npos && err.find(panel, panel_at + 1) == std::string::npos);
  CHILD_CHECK(panel_at > err.find("jqpc: smap: "));
  for (GuestAddress a : {kBsRootRaster0, kBsRootRaster1, kBsRootRushSet}) CHILD_CHECK(qz_guest_read32(a) == 0);
  // The boot formation: without a path in the executable none is loaded, and the line says so.
  CHILD_CHECK(std::find(got.begin(), got.end(), "btlEffectLoadShadowFormations") == got.end());
  CHILD_CHECK(err.find("jqpc: btl: the executable names no boot formation; none is loaded\n") != std::string::npos);
  CHILD_CHECK(qz_guest_read32(0x7CE4F4) == 0);
  // The portraits' start-up has a body: every slot is free, with no layers and no textures.
  CHILD_CHECK(std::find(got.begin(), got.end(), "H_Chrdsp_Init") == got.end());
  for (int i = 0; i < kChrdspSlots; ++i) {
    const ChrdspSlot* slot = H_Chrdsp_Slot(i);
    CHILD_CHECK(slot != nullptr && slot->state == kChrdspFree && slot->middleLayer == 0 && slot->topLayer == 0);
    for (GuestAddress t : slot->textures) CHILD_CHECK(t == 0);
  }
  // The social-link table file's loader has a body: an executable without the archive's path
  // loads nothing and says so, before the field filters start.
  CHILD_CHECK(std::find(got.begin(), got.end(), "func_003bd280") == got.end());
  const size_t comu = err.find("jqpc: comu: the executable names no social-link archive; no table is loaded\n");
  CHILD_CHECK(comu != std::string::npos && comu < err.find("jqpc: smap: "));
  // The comic-panel manager has a body: its task lives with its three free slots, in a work from
  // engine memory.
  CHILD_CHECK(std::find(got.begin(), got.end(), "mtMiscCreateKomaManagerTask") == got.end());
  const KwlnTask* koma = kwlnTaskGetTaskByName("koma_Manager");
  CHILD_CHECK(koma != nullptr && koma->priority == 16);
  const GuestAddress komaWork = qz_h2g(kwlnTaskGetWorkData(koma));
  CHILD_CHECK(komaWork >= kEngineArena && komaWork < kEngineArena + kEngineArenaSize);
  for (uint32_t i = 0; i < 9; ++i) CHILD_CHECK(qz_guest_read32(komaWork + 4 * i) == 0);
  CHILD_CHECK(qz_guest_read32(0x95B070) == 0);
  // The enemy table loader has a body: without a disc its file is missing and nothing is installed.
  CHILD_CHECK(std::find(got.begin(), got.end(), "Q_FldUnit_LoadEnemyTable") == got.end());
  CHILD_CHECK(qz_guest_read32(kFldEnemyTable) == 0);
  // The message window's sprite set is made (a body: no trap line) at the head of the set list;
  // the camp font sets' loading steps the whole list, so it has asked for its file (none without
  // a disc: the request fails and the set ends loaded with nothing to draw, not waiting).
  CHILD_CHECK(std::find(got.begin(), got.end(), "func_00112370") == got.end());
  const GuestAddress window_set = qz_guest_read32(kMesWindowSprites);
  CHILD_CHECK(window_set != 0 && sprSetListHead() == window_set);
  CHILD_CHECK(strcmp(qz_guest_ptr<SprSet>(window_set)->fileName, kMesWindowSpriteFile) == 0);
  CHILD_CHECK(qz_guest_ptr<SprSet>(window_set)->state == kSprSetLoaded);
  CHILD_CHECK(qz_guest_ptr<SprSet>(window_set)->frameCount == 0 && qz_guest_ptr<SprSet>(window_set)->rasterCount == 0);
  // The camp resources are cleared and the camp font sets made (bodies: no trap); without a disc
  // each font set says once that it could not be loaded, and the start-up goes on.
  for (const char* name : {"h_sbnefect2ClearCampResources", "H_Maestro_LoadCampFontSprites"})
    CHILD_CHECK(std::find(got.begin(), got.end(), name) == got.end());
  for (int i = 0; i < 14; ++i) CHILD_CHECK(h_sbnefect2GetCampResource(i) == 0);
  const char* const fonts[] = {"i_font01a", "i_font02a", "i_font02b"};
  for (int i = 0; i < 3; ++i) {
    CHILD_CHECK(H_Maestro_001120a0(i) != 0);
    const std::string line = std::string("jqpc: camp font camp/font/") + fonts[i] +
                             ".spr could not be loaded; its sprite set stays empty\n";
    const size_t at = err.find(line);
    CHILD_CHECK(at != std::string::npos && err.find(line, at + 1) == std::string::npos);
  }
  CHILD_CHECK(qz_guest_ptr<SprSet>(qz_guest_read32(window_set + offsetof(SprSet, next)))->fileName ==
              std::string("camp/font/i_font01a.spr"));
  // The screen filter's start-up has a body: no trap, and its table exists.
  CHILD_CHECK(std::find(got.begin(), got.end(), "Q_FldFilter_Init") == got.end());
  CHILD_CHECK(fld_filter_state().table != 0);
  for (const char* name : kEffectBoot) CHILD_CHECK(std::find(got.begin(), got.end(), name) == got.end());
  // The middleware's set-up glue, threads and voice configuration have bodies: none traps.
  for (const char* name : kMiddlewareSetUp) CHILD_CHECK(std::find(got.begin(), got.end(), name) == got.end());
  // The sound library's start-up, its heap, remote commands and driver calls have bodies.
  for (const char* name : {"func_00512868", "func_0051d5b0", "func_005129c0", "func_0051d6f8", "qzpc_sdr_call"})
    CHILD_CHECK(std::find(got.begin(), got.end(), name) == got.end());
  // The volumes are registered through the file layer (no trap); without a disc their images are
  // missing, which is reported once per report flag, and the start goes on.
  CHILD_CHECK(std::find(got.begin(), got.end(), "cvFs_open_add_volume_wrapper") == got.end());
  // The game's VBLANK handler was installed through the console driver unit, which has a body.
  CHILD_CHECK(std::find(got.begin(), got.end(), "qzsg_func_00418b18") == got.end());
  CHILD_CHECK(qz_guest_read32(kSgVblankHandlerWord) ==
              qz_fn_h2g_sig(reinterpret_cast<const void*>(&kwlnVblankHandler), "ii"));
  // The drawing driver's two option words were set (and neither call trapped).
  CHILD_CHECK(std::find(got.begin(), got.end(), "func_004d8300") == got.end());
  CHILD_CHECK(qz_guest_read32(kSgDriverOptionA) == 1 && qz_guest_read32(kSgDriverOptionB) == 1);
  // The bag and its counts were allocated zeroed from engine memory; counter 63 was cleared.
  const GuestAddress bag = qz_guest_read32(0x836794), counts = qz_guest_read32(0x836798);
  CHILD_CHECK(bag >= kEngineArena && bag < kEngineArena + kEngineArenaSize);
  CHILD_CHECK(counts >= bag + 6000 && counts < kEngineArena + kEngineArenaSize);
  CHILD_CHECK(qz_guest_read32(0x83A4DC + 4 * 63) == 0);
  // The request slots were cleared (id -1, count 0).
  for (GuestAddress slot = 0x83A718; slot < 0x83A728; slot += 4) CHILD_CHECK(qz_guest_read32(slot) == 0xFFFF);
  // The help and item tables were asked for; without a disc no table is installed.
  CHILD_CHECK(qz_guest_read32(0x7CDFE8) != 0);
  CHILD_CHECK(qz_guest_read32(0x7CDFB0) == 0 && qz_guest_read32(0x7CDFE4) == 0);
}
TEST(KernelProgram, TheSubsystemsStartUpRunsInOrderWithEngineMemory) {
  expect_child_passes(TheSubsystemsStartUpRunsInOrderWithEngineMemory);
}

// The console executable's data the game's boot reads, planted in a synthetic executable: the
// battle table descriptors (their paths and slot words) and the starting Semblan ids.
std::string game_executable(const TempDir& dir) { return GameExecutable().boot_tables().write(dir / "SLUS_000.00"); }

// The boot of a game: with the battle tables, the store's tables and the files the start-up
// reads on the disc, the new game's data is made and the kernel seeds the random generator; the
// root task then creates the game root, whose first state is the boot memory-card check. Without
// a drawing device the check's 2D priority is skipped (the camera cannot open), so the run says
// nothing more after the seeding; the check's run on a device is the game-frame test's.
TEST(KernelProgram, WithADiscTheRunMakesTheNewGameDataBeforeTheGameRoot) {
  TempDir dir;
  // Descriptors 0 to 2 fill 20, 20 and 15 slots with zeroed tables of 16 KiB; 3 to 7 fill none.
  const std::string exe = game_executable(dir);
  const std::string iso = dir.write("disc.iso", boot_disc());
  const RunResult r =
      run_game(dir, exe, "TRAP qzsg_SgpRandomSeed", {{"QZPC_ISO", iso}, {"JQ_NATIVE_ADX_LOG", "1"}});
  ASSERT_THAT(r.err, HasSubstr("TRAP qzsg_SgpRandomSeed")) << r.err;
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("CRASH"))) << r.err;
  // The files were loaded through the middleware's file-read handles: their stream controllers
  // opened and measured them, and the file-system server pass saw their reads end.
  for (const char* path : {"ADXSTM: file opened and measured", "ADXSTM: end of the range", "ADXF: the server saw a read end"})
    EXPECT_THAT(r.err, HasSubstr(std::string("jqnat: path ") + path + " first used")) << r.err;
  // Every file was read and every table kept: no refusal, no table left out.
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("jqpc: btl: the battle table file"))) << r.err;
  // This executable names no boot formation: none is loaded, and the line says so.
  EXPECT_THAT(r.err, HasSubstr("jqpc: btl: the executable names no boot formation; none is loaded\n")) << r.err;
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("no item tables"))) << r.err;
  // The battle boot runs its own loads, then the new game's data reset, the first updates and
  // the root task's states up to the game root.
  // (The boot disc holds no voice archive: the voices' load says each missing.)
  EXPECT_TRUE(voices_said_missing(r.err)) << r.err;
  Events order;
  for (const std::string& name : new_game_events()) order.push_back(name);
  // Without a drawing device the engine does not start, so its random generator is not open and
  // the seeding stops with its trap.
  order.push_back("qzsg_SgpRandomSeed");
  const Events got = events(r.err);
  ASSERT_EQ(first_out_of_order(got, order), "") << "missing or out of order in\n" << r.err;
  EXPECT_EQ(std::find(got.begin(), got.end(), "btlBootInit"), got.end());
  EXPECT_EQ(std::find(got.begin(), got.end(), "btlEffectLoadShadowFormations"), got.end());
}

// With the boot formation named by the executable and on the disc, the battle boot reads it and
// binds a formation state to its copy without a trap, before the voices' load, whose archives the
// file layer says missing; nothing else is refused.
TEST(KernelProgram, WithTheBootFormationOnTheDiscTheBattleBootReadsIt) {
  TempDir dir;
  const std::string exe = GameExecutable().boot_tables().boot_formation().write(dir / "SLUS_000.00");
  const std::string iso = dir.write("disc.iso", boot_disc());
  const RunResult r = run_game(dir, exe, kVoicesMissing, {{"QZPC_ISO", iso}});
  ASSERT_THAT(r.err, HasSubstr(kVoicesMissing)) << r.err;
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("TRAP btlFormation"))) << r.err;
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("formation file"))) << r.err;
  // No battle line at all: the file layer says each missing voice archive once (the disc holds
  // none), and the boot adds nothing of its own.
  EXPECT_TRUE(voices_said_missing(r.err)) << r.err;
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("jqpc: btl:"))) << r.err;
}

// With the social-link archive on the disc and named by the executable, the kernel's start-up
// loads the social-link table file: its load line is printed and its tables are in place for the
// rest of the run, with no line of refusal.
TEST(KernelProgram, WithTheSocialLinkArchiveTheStartUpLoadsTheTableFile) {
  TempDir dir;
  const std::string exe = GameExecutable().boot_tables().social_link_archive().write(dir / "SLUS_000.00");
  const std::string iso = dir.write("disc.iso", boot_disc());
  const RunResult r = run_game(dir, exe, "TRAP qzsg_SgpRandomSeed", {{"QZPC_ISO", iso}});
  ASSERT_THAT(r.err, HasSubstr("TRAP qzsg_SgpRandomSeed")) << r.err;
  EXPECT_THAT(r.out, HasSubstr("comuTableBinFile Load version=1 tableno=" + std::to_string(kSocialLinkTableNumber) +
                               "\n"))
      << r.out;
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("jqpc: comu:"))) << r.err;
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("func_003bd280"))) << r.err;
}

}  // namespace
