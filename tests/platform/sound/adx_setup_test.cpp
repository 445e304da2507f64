// The audio middleware's start-up on the console kernel: its threads and their priorities, the
// VBLANK wait and the per-frame step on the virtual clock, the voice configuration and the
// interrupt shims.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mw_fixture.h"
#include "platform/runtime/kernel.h"
#include "platform/runtime/trap.h"
#include "platform/runtime/update_rate.h"
#include "platform/sound/adxm.h"
#include "platform/sound/cvfs.h"
#include "platform/sound/middleware.h"
#include "platform/sound/svm.h"

namespace {

using kt_test::status_of;

int sBlanks = 0;
int32_t vblank(int32_t cause) {
  ++sBlanks;
  return func_00540ea8(cause);
}

void thread_priorities() {
  // The player's VBLANK step is not built yet: its pending line is allowed here.
  kt_test::ScopedEnv env(kt_test::clock_env("1", nullptr, {{"QZPC_TRAP_CONTINUE", "1"}}));
  qzpc_trap_configure();
  func_00540588(nullptr);
  const AdxmThreads& t = adxm_threads();
  KT_CHECK_EQ(t.game, func_00503050());
  KT_CHECK_EQ(status_of(t.game).current_priority, 24);
  KT_CHECK_EQ(status_of(t.vsync).current_priority, 16);
  KT_CHECK_EQ(status_of(t.fs).current_priority, 18);
  KT_CHECK_EQ(status_of(t.server).current_priority, 25);
  KT_CHECK_EQ(status_of(t.count).current_priority, 8);
  // The vsync and file-system threads run and sleep; the other two wait suspended.
  KT_CHECK_EQ(status_of(t.vsync).status, kKtStatusWait);
  KT_CHECK_EQ(status_of(t.fs).status, kKtStatusWait);
  KT_CHECK_EQ(status_of(t.server).status, kKtStatusSuspend);
  KT_CHECK_EQ(status_of(t.count).status, kKtStatusSuspend);
  KT_CHECK_EQ(adxm_count_wakes(), 0);
  KT_CHECK_EQ(ADXM_IsSetupThrd(), 1);

  // A tick's step returns at the next VBLANK, woken through the vsync thread.
  func_00502e40(kIntcVblankStart, vblank, 0);
  func_00502ea0(kIntcVblankStart);
  for (int round = 0; round < 3; ++round) {
    const int before = sBlanks;
    KT_CHECK_EQ(func_005810f0(), 0);
    KT_CHECK_EQ(sBlanks, before + 1);
    KT_CHECK_EQ(qz_guest_read32(kAdxmWaitFlag), 0);
    // The server thread was resumed and ran, and sleeps again.
    KT_CHECK_EQ(status_of(t.server).status, kKtStatusWait);
  }
  // At the raised frame rate the step returns at once.
  qz_dt_active = 1;
  const int before = sBlanks;
  for (int i = 0; i < 5; ++i) func_005810f0();
  KT_CHECK_EQ(sBlanks, before);
  qz_dt_active = 0;
}
TEST(MiddlewareSetUp, ThreadsHaveTheirPrioritiesAndTheStepReturnsAtTheNextBlank) {
  KT_IN_FRESH_PROCESS(thread_priorities());
}

std::string sOrder;
void waiter(uint32_t letter) {
  for (int i = 0; i < 3; ++i) {
    sOrder += static_cast<char>(letter);
    ADXM_WaitVsync();
  }
}

void raised_rate_yields() {
  kt_test::ScopedEnv env(kt_test::clock_env("1", nullptr));
  func_00540588(nullptr);
  qz_dt_active = 1;
  // Two middleware threads of one priority, both looping on the wait: they take turns.
  func_00502fd0();  // both exist before either runs
  kt_test::spawn(waiter, 20, 'x');
  kt_test::spawn(waiter, 20, 'y');
  func_00502fe0();
  KT_CHECK_STR(sOrder, "xyxyxy");
}
TEST(MiddlewareSetUp, AtTheRaisedRateAMiddlewareThreadLoopingOnTheWaitYields) {
  KT_IN_FRESH_PROCESS(raised_rate_yields());
}

// The frame loop on the virtual clock: a frame's work (time that passes without a kernel call),
// the flip's frame boundary and the middleware's step. The VBLANK periods each frame occupies:
// at the raised rate (the step returns at once) a frame below one period takes one and one between
// one and two takes two; on a plain tick the step's VBLANK wait adds the next VBLANK, so a frame
// below one period takes two and one between one and two takes three.
void frame_loop_periods() {
  kt_test::ScopedEnv env(kt_test::clock_env("1", nullptr, {{"QZPC_TRAP_CONTINUE", "1"}}));
  qzpc_trap_configure();
  func_00540588(nullptr);
  func_00502e40(kIntcVblankStart, vblank, 0);
  func_00502ea0(kIntcVblankStart);
  constexpr uint64_t P = kKtVblankPeriodNs;
  struct Case {
    int raised;
    uint64_t work_ns;
    int periods;
  } cases[] = {{1, P * 6 / 10, 1}, {1, P * 13 / 10, 2}, {0, P * 6 / 10, 2}, {0, P * 13 / 10, 3}};
  for (const Case& c : cases) {
    qz_dt_active = c.raised;
    func_005810f0();  // a frame to start on a VBLANK
    qzpc_vsync_wait();
    constexpr int kFrames = 30;
    const int before = sBlanks;
    for (int i = 0; i < kFrames; ++i) {
      kt_virtual_ns += c.work_ns;  // the frame's work and drawing
      qzpc_vsync_wait();
      func_005810f0();
    }
    KT_CHECK_EQ(sBlanks - before, kFrames * c.periods);
  }
  qz_dt_active = 0;
}
TEST(MiddlewareSetUp, AFrameBelowOnePeriodIsPresentedEveryBlankAtTheRaisedRateAndEverySecondOnATick) {
  KT_IN_FRESH_PROCESS(frame_loop_periods());
}

void voice_configuration() {
  setenv("JQ_NATIVE_ADX", "stm", 1);
  setenv("JQ_NATIVE_ADX_LOG", "1", 1);
  qz_guest_ptr<SvmCallback>(kSvmErrorCallback)->function = mw::text_recorder();
  struct Case {
    int32_t stereo, mono, result, channels;
    size_t errors;
    const char* mark;  // the coverage line the call first writes, or null for none
  } cases[] = {{5, 5, 1, 15, 0, "accepted"}, {16, 1, 0, 0, 1, nullptr}, {0, 32, 1, 32, 0, nullptr},
               {-1, 0, 0, 0, 1, "refused"},  {0, -1, 0, 0, 1, nullptr}};
  for (const Case& c : cases) {
    mw::messages().clear();
    qz_guest_write32(kAdxmVoiceChannels, 0);
    const std::string err = output_of(2, [&] { KT_CHECK_EQ(func_005417e0(c.stereo, c.mono), c.result); });
    KT_CHECK_EQ(mw::messages().size(), c.errors);
    KT_CHECK_EQ(qz_guest_read32(kAdxmVoiceChannels), c.channels);
    CHILD_CHECK(err.find("refused") == std::string::npos || (c.mark && strcmp(c.mark, "refused") == 0));
    if (c.mark) CHILD_CHECK(err.find(std::string("adxConfigureVoiceCounts: ") + c.mark) != std::string::npos);
  }
  func_005417e0(5, 5);
  KT_CHECK_EQ(qz_guest_read32(kAdxmVoiceBytes), 249600);
  KT_CHECK_EQ(qz_guest_read32(kAdxmVoiceConfigured), 1);
  KT_CHECK_EQ(qz_guest_read32(kAdxmStereoVoices), 5);
  KT_CHECK_EQ(qz_guest_read32(kAdxmMonoVoices), 5);
}
TEST(MiddlewareSetUp, VoiceConfiguration) { KT_IN_FRESH_PROCESS(voice_configuration()); }

void interrupt_shims() {
  KT_CHECK_EQ(OSDisableInterrupts(), 1);
  KT_CHECK_EQ(OSDisableInterrupts(), 0);
  KT_CHECK_EQ(OSRestoreInterrupts(0), 0);
  KT_CHECK_EQ(kt_intr_masked(), 1);
  KT_CHECK_EQ(OSRestoreInterrupts(1), 1);
  KT_CHECK_EQ(kt_intr_masked(), 0);
}
TEST(MiddlewareSetUp, RestoringAMaskedStateLeavesTheDispatchMasked) { KT_IN_FRESH_PROCESS(interrupt_shims()); }

void glue() {
  // The file-system device set-up keeps the root path and initialises the file-read layer once.
  qz_guest_write32(0x960000, 0x960100);
  KT_CHECK_EQ(func_00547668(qz_g2h(0x960000)), 0);
  KT_CHECK_EQ(adxm_root_path(), 0x960100);
  KT_CHECK_EQ(cvFs_init_wrapper(), 0);
  KT_CHECK_EQ(func_00540570(0x123450, 9), 0);
  KT_CHECK_EQ(qz_guest_ptr<SvmCallback>(kSvmErrorCallback)->function, 0x123450);
  KT_CHECK_EQ(qz_guest_ptr<SvmCallback>(kSvmErrorCallback)->object, 9);
  KT_CHECK_EQ(func_0053b4f8("VOL"), 0);
  KT_CHECK_STR(static_cast<const char*>(qz_g2h(kCvfsDefaultName)), "VOL");
  // A name longer than the field is cut, never written past it.
  memset(qz_g2h(kCvfsDefaultName + kCvfsDefaultNameSize), 0x5A, 4);
  func_0053b4f8("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  KT_CHECK_EQ(strlen(static_cast<const char*>(qz_g2h(kCvfsDefaultName))), kCvfsDefaultNameSize - 1);
  KT_CHECK_EQ(*static_cast<uint8_t*>(qz_g2h(kCvfsDefaultName + kCvfsDefaultNameSize)), 0x5A);
  func_00558988(7);
  func_00558988(9);
  KT_CHECK_EQ(qz_guest_read32(kAdxmDiscPrevious), 7);
  KT_CHECK_EQ(qz_guest_read32(kAdxmDiscStatus), 9);
}
TEST(MiddlewareSetUp, TheGlueKeepsWhatTheStartUpGivesIt) { KT_IN_FRESH_PROCESS(glue()); }

}  // namespace
