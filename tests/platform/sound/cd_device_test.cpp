// The CD device's server step over planted file objects and read requests.
#include "platform/sound/cd_device.h"

#include <gtest/gtest.h>

#include <string>

#include "mw_fixture.h"
#include "platform/runtime/kernel.h"
#include "platform/runtime/trap.h"

namespace {

// Plants file objects and their request records in guest memory, runs the CD server step
// func_00559f48 over them and checks what it leaves behind. One scenario gives objects different
// request statuses, then enters the step with the busy word already set. The other repeats the
// step across frames and captures its trace output. Both work on the guest object table, so they
// run in fresh processes.
constexpr GuestAddress kRequests = 0x940000;

CdFileObject& object(int i) { return qz_guest_ptr<CdFileObject>(kCdObjects)[i]; }
void request(int i, uint8_t status) { *static_cast<uint8_t*>(qz_g2h(kRequests + 16 * i + 2)) = status; }
void plant(int i, uint8_t status) {
  CdFileObject& o = object(i);
  o = {};
  o.open = 1;
  o.position = 0x1000;
  o.requested = 0x800;
  o.request = kRequests + 16 * static_cast<uint32_t>(i);
  request(i, status);
}

void step_scenario() {
  qzpc_trap_configure();
  // Planting rewrites the whole object, so the bad request address and the cleared open flag below
  // must be set after it.
  plant(0, 5);                 // in progress
  plant(1, kCdReqDone);
  plant(2, kCdReqDone);
  plant(3, kCdReqError);
  plant(4, kCdReqIdle);
  plant(5, kCdReqDone);
  object(5).request = 0xFFFFFFF0;  // not a request record
  plant(6, kCdReqDone);
  object(6).open = 0;
  // Finished requests are released without a trap (traps stop the run here).
  const std::string err = stderr_of([] { func_00559f48(); });
  CHILD_CHECK(err.find("qzpc: stopped") == std::string::npos && err.find("TRAP") == std::string::npos);
  CHILD_CHECK(object(0).request == kRequests && object(0).position == 0x1000 && object(0).state == 0);
  // A finished request moves the position by the requested size, 0x1000 + 0x800 = 0x1800, and
  // drops the request address.
  for (int i : {1, 2}) CHILD_CHECK(object(i).position == 0x1800 && object(i).completed == 0x800 && object(i).state == kCdDone && !object(i).request);
  CHILD_CHECK(object(3).state == kCdError && object(3).request == 0);
  CHILD_CHECK(object(4).state == kCdIdle && object(4).request == 0);
  CHILD_CHECK(object(5).state == kCdError && object(5).request == 0);
  CHILD_CHECK(object(6).request != 0);  // closed objects are not visited
  KT_CHECK_EQ(qz_guest_read32(kCdBusyWord), 0);
  // Entered while busy: nothing changes.
  qz_guest_write32(kCdBusyWord, 1);
  // Request 0 is now finished, so a step that ran would release it; the kept address shows that
  // the busy word held it back.
  request(0, kCdReqDone);
  func_00559f48();
  CHILD_CHECK(object(0).request == kRequests);
  KT_CHECK_EQ(qz_guest_read32(kCdBusyWord), 1);
}

TEST(CdDevice, TheStepCompletesFinishedRequestsAndKeepsOthers) {
  kt_test::ScopedEnv env(kt_test::clock_env("1", nullptr, {{"QZPC_TRAP_CONTINUE", nullptr}, {"QZPC_DVCI_LOG", nullptr}}));
  KT_IN_FRESH_PROCESS(step_scenario());
}

void trace_scenario() {
  qzpc_trap_configure();
  plant(0, 5);
  int lines = 0;
  // Status 5 leaves the object unchanged, so every traced pass prints the same values. The window
  // includes both ends: flips 100 to 105 give six lines.
  for (uint32_t flip = 0; flip <= 107; ++flip) {
    CHILD_CHECK(qzpc_flip_count() == flip);
    const std::string err = stderr_of([] { func_00559f48(); });
    if (!err.empty()) {
      CHILD_CHECK(flip >= 100 && flip <= 105);
      const std::string want = "qzpc: dvci flip " + std::to_string(flip) + " obj 0 state 0 req 0x940000 off 0x1000 size 0x800 done 0x0\n";
      KT_CHECK_STR(err, want);
      ++lines;
    }
    qzpc_vsync_wait();
  }
  KT_CHECK_EQ(lines, 6);
}

TEST(CdDevice, TheTracePrintsOnlyInsideItsFrameWindow) {
  kt_test::ScopedEnv env(kt_test::clock_env("1", nullptr, {{"QZPC_TRAP_CONTINUE", "1"}, {"QZPC_DVCI_LOG", "100-105"}}));
  KT_IN_FRESH_PROCESS(trace_scenario());
}

}  // namespace
