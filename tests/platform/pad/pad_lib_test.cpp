// The nine console pad calls on port 0 and the packet of a read with nothing pressed.
#include "pad_fixture.h"

using namespace pad_test;

namespace {

// Walks port 0 from closed to open. Until scePadPortOpen succeeds on it, state, mode and alignment
// requests and reads return 0, while the request state reads as failed. Byte 0 of the packet is
// 0xEE after each refused read, where a successful read puts 0 there.
PAD_CHILD_TEST(PadLib, CallsBeforeThePortOpensAnswerAbsent) {
  CHILD_CHECK(scePadGetState(0, 0) == 0);
  CHILD_CHECK(scePadInfoAct(0, 0, -1, 0) == 0);
  CHILD_CHECK(scePadGetReqState(0, 0) == kScePadReqFailed);
  CHILD_CHECK(scePadSetMainMode(0, 0, 1, 3) == 0);
  CHILD_CHECK(scePadSetActAlign(0, 0, nullptr) == 0);
  CHILD_CHECK(scePadRead(0, 0, packet()) == 0);
  CHILD_CHECK(packet()[0] == 0xEE);
  // A repeated init succeeds again, but init alone opens no port: port 0 still answers absent
  // further down.
  CHILD_CHECK(scePadInit(0) == 1);
  CHILD_CHECK(scePadInit(0) == 1);
  CHILD_CHECK(scePadPortOpen(2, 0, nullptr) == 0);
  CHILD_CHECK(scePadPortOpen(0, 1, nullptr) == 0);
  CHILD_CHECK(scePadPortOpen(1, 0, nullptr) == 1);
  // Port 1 reports success but stays absent.
  CHILD_CHECK(scePadGetState(1, 0) == 0);
  CHILD_CHECK(scePadGetReqState(1, 0) == kScePadReqFailed);
  CHILD_CHECK(scePadRead(1, 0, packet()) == 0);
  CHILD_CHECK(packet()[0] == 0xEE);
  CHILD_CHECK(scePadGetState(0, 0) == 0);
  CHILD_CHECK(scePadPortOpen(0, 0, nullptr) == 1);
  CHILD_CHECK(scePadGetState(0, 0) == kScePadStateStable);
  CHILD_CHECK(scePadGetState(0, 1) == 0);
}

// Requests are timed by set_frame alone: the mode request made at frame 100 is busy through 108
// and done at 109 (9 frames), and the alignment made at 109 is busy at 110 and done at 111 (2
// frames).
PAD_CHILD_TEST(PadLib, ModeAndAlignmentRequestsRunOnTheGameFrameCounter) {
  open_port0();
  set_frame(100);
  CHILD_CHECK(scePadSetMainMode(0, 0, 1, 3) == 1);
  CHILD_CHECK(scePadGetState(0, 0) == kScePadStateExecCmd);
  set_frame(105);
  CHILD_CHECK(scePadSetMainMode(0, 0, 0, 3) == 0);  // refused while busy, the mode unchanged
  CHILD_CHECK(scePadSetActAlign(0, 0, nullptr) == 0);
  CHILD_CHECK(scePadGetReqState(0, 0) == 2);
  set_frame(108);
  CHILD_CHECK(scePadGetState(0, 0) == kScePadStateExecCmd);
  set_frame(109);
  CHILD_CHECK(read_pad() == 32);
  CHILD_CHECK(packet()[1] == 0x79);
  CHILD_CHECK(scePadGetState(0, 0) == kScePadStateStable);
  CHILD_CHECK(scePadGetReqState(0, 0) == kScePadReqComplete);

  CHILD_CHECK(scePadInfoAct(0, 0, -1, 0) == 2);
  CHILD_CHECK(scePadInfoAct(0, 0, 0, 0) == 0);
  CHILD_CHECK(scePadInfoAct(1, 0, -1, 0) == 0);
  // The same call was refused at frame 105; it is accepted now that the mode request has ended.
  CHILD_CHECK(scePadSetActAlign(0, 0, nullptr) == 1);
  CHILD_CHECK(scePadGetReqState(0, 0) == 2);
  set_frame(110);
  CHILD_CHECK(scePadGetReqState(0, 0) == 2);
  // The exclusion holds both ways: a running alignment refuses a mode change too.
  CHILD_CHECK(scePadSetMainMode(0, 0, 0, 3) == 0);
  set_frame(111);
  CHILD_CHECK(scePadGetReqState(0, 0) == kScePadReqComplete);
  CHILD_CHECK(scePadGetState(0, 0) == kScePadStateStable);
  const uint8_t act[6] = {1, 2, 3, 4, 5, 6};
  CHILD_CHECK(scePadSetActDirect(0, 0, act) == 0);
  CHILD_CHECK(scePadSetActDirect(1, 0, act) == 0);

  // Digital mode: pad id 0x41, sticks and pressures still written.
  CHILD_CHECK(scePadSetMainMode(0, 0, 0, 3) == 1);
  // No set_frame comes between the request and this read, so the new id shows while the request is
  // still running.
  CHILD_CHECK(read_pad() == 32);
  CHILD_CHECK(packet()[1] == 0x41);
  CHILD_CHECK(packet()[6] == 0x80 && packet()[7] == 0x80);
  set_frame(120);
  CHILD_CHECK(scePadGetState(0, 0) == kScePadStateStable);
  // A request across the counter's wrap still ends 9 frames later.
  set_frame(0xFFFFFFFCu);
  // The counter is 32 bits wide: 0xFFFFFFFC + 9 wraps to 5, so frame 4 is still busy and frame 5
  // is done.
  CHILD_CHECK(scePadSetMainMode(0, 0, 1, 3) == 1);
  set_frame(4);
  CHILD_CHECK(scePadGetState(0, 0) == kScePadStateExecCmd);
  set_frame(5);
  CHILD_CHECK(scePadGetState(0, 0) == kScePadStateStable);
}

PAD_CHILD_TEST(PadLib, ANeutralReadLogsItsMaskOnceAndHeldButtonsOnlyOnChange) {
  open_port0();
  CHILD_CHECK(scePadSetMainMode(0, 0, 1, 3) == 1);
  set_frame(9);
  std::string err = stderr_of([] { CHILD_CHECK(read_pad() == 32); });
  // Bytes 2 and 3 are the buttons, active low, so 0xFF means none pressed. The sticks rest at 0x80
  // with no gamepad open.
  const uint8_t want[8] = {0, 0x79, 0xFF, 0xFF, 0x80, 0x80, 0x80, 0x80};
  CHILD_CHECK(memcmp(packet(), want, 8) == 0);
  for (int i = 8; i < 32; ++i) CHILD_CHECK(packet()[i] == 0);
  CHILD_CHECK(err == "qzpc pad: port0 buttons 0x0000\n");

  // A packet hook holds cross down (active low) for ten reads.
  qzpc_pad_set_packet_hook([](uint8_t* p, int size) {
    CHILD_CHECK(size == 32);
    // Clearing bit 6 turns 0xFF into 0xBF; byte 3 is the high half of the mask, so buttons() gives
    // 0x4000. The log shows the same mask, so the hook runs before the change is logged.
    p[3] &= static_cast<uint8_t>(~0x40);
  });
  err = stderr_of([] {
    for (int i = 0; i < 10; ++i) CHILD_CHECK(read_pad() == 32);
  });
  CHILD_CHECK(buttons() == 0x4000);
  CHILD_CHECK(err == "qzpc pad: port0 buttons 0x4000\n");
  qzpc_pad_set_packet_hook(nullptr);
  err = stderr_of([] {
    for (int i = 0; i < 3; ++i) CHILD_CHECK(read_pad() == 32);
  });
  CHILD_CHECK(err == "qzpc pad: port0 buttons 0x0000\n");
}

// The driver has to be set before the first scePadInit, which creates the window. Port 0 opens and
// becomes stable even though init returned 0.
PAD_CHILD_TEST(PadLib, WithoutADisplayInitialisationFailsOnceAndReadsGoOnNeutral) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  const std::string err = stderr_of([] {
    CHILD_CHECK(scePadInit(0) == 0);
    CHILD_CHECK(scePadInit(0) == 0);
  });
  CHILD_CHECK(err.find("qzpc pad: SDL_CreateWindow failed: ") != std::string::npos);
  CHILD_CHECK(scePadPortOpen(0, 0, nullptr) == 1);
  CHILD_CHECK(scePadGetState(0, 0) == kScePadStateStable);
  CHILD_CHECK(scePadRead(0, 0, packet()) == 32);
  CHILD_CHECK(buttons() == 0 && packet()[6] == 0x80);
}

}  // namespace
