// The pad service: the console pad packets of ports 0 and 1 turned into the button, direction and
// stick words every subsystem reads, each port's connection state machine, and the vibration
// patterns of port 0.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Kernel/Kwln/kwln_task.h"
#include "platform/runtime/guest_memory.h"

// One pad record (54 bytes; two consecutive records per array, port 0 first). gWorkPads
// (kwln::kWorkPads) holds what was read this tick; gPads (kwln::kPads) is the copy the running
// task reads. Button words are active high in the layout of the kPad* bits.
struct HPadRecord {
  int16_t mode;            // mode in force: the requested mode copied when the set-up starts
  int16_t state;           // connection state kPadState*
  int16_t requestedMode;   // 0 leave as is, 1 digital, 2 digital locked, 3 analog locked
  int16_t unused0;
  int16_t port;
  int16_t slot;
  uint16_t held;           // buttons held
  uint16_t pressed;        // newly pressed this tick
  uint16_t previous;       // held at the previous tick
  uint16_t repeat;         // newly pressed or auto-repeated this tick
  uint16_t unused1;
  uint16_t dir;            // the four face buttons of `held` plus the left stick as directions
  uint16_t dirPressed;
  uint16_t dirRepeat;
  uint16_t dirPrevious;
  uint8_t leftX;           // sticks, 0x80 at centre
  uint8_t leftY;
  uint8_t rightX;
  uint8_t rightY;
  uint8_t repeatCounters[12];  // up, down, left, right, L1, L2, R1, R2, cross, circle, triangle, square
  uint16_t actLevel[2];        // actuator levels wanted
  uint16_t actSent[2];         // actuator levels last sent (0xFFFF forces a send)
};
static_assert(sizeof(HPadRecord) == kwln::kPadRecordSize);
static_assert(offsetof(HPadRecord, state) == 2 && offsetof(HPadRecord, requestedMode) == 4 &&
              offsetof(HPadRecord, port) == 8 && offsetof(HPadRecord, slot) == 10 &&
              offsetof(HPadRecord, held) == 12 && offsetof(HPadRecord, pressed) == 14 &&
              offsetof(HPadRecord, previous) == 16 && offsetof(HPadRecord, repeat) == 18 &&
              offsetof(HPadRecord, dir) == 22 && offsetof(HPadRecord, dirPressed) == 24 &&
              offsetof(HPadRecord, dirRepeat) == 26 && offsetof(HPadRecord, dirPrevious) == 28 &&
              offsetof(HPadRecord, leftX) == 30 && offsetof(HPadRecord, rightY) == 33 &&
              offsetof(HPadRecord, repeatCounters) == 34 && offsetof(HPadRecord, actLevel) == 46 &&
              offsetof(HPadRecord, actSent) == 50);

// Button bits.
constexpr uint16_t kPadL2 = 0x0001, kPadR2 = 0x0002, kPadL1 = 0x0004, kPadR1 = 0x0008;
constexpr uint16_t kPadTriangle = 0x0010, kPadCircle = 0x0020, kPadCross = 0x0040, kPadSquare = 0x0080;
constexpr uint16_t kPadSelect = 0x0100, kPadL3 = 0x0200, kPadR3 = 0x0400, kPadStart = 0x0800;
constexpr uint16_t kPadUp = 0x1000, kPadRight = 0x2000, kPadDown = 0x4000, kPadLeft = 0x8000;

// Connection states (2 is not used).
constexpr int16_t kPadStateSetup = 0, kPadStateModeChange = 1, kPadStateActQuery = 3, kPadStateActSetup = 4,
                  kPadStateRunning = 5;

// The console pad packet that the read call fills (32 bytes).
constexpr GuestAddress kPadPacket = 0x7E0700;
// The actuator alignment data handed to the actuator set-up (executable data).
constexpr GuestAddress kPadActAlign = 0x7CB270;

// The work record of a port (0 or 1) in gWorkPads.
inline HPadRecord* H_Pad_WorkRecord(int port) {
  return qz_guest_ptr<HPadRecord>(kwln::kWorkPads + static_cast<uint32_t>(port) * kwln::kPadRecordSize);
}

void H_Pad_Init();
void H_Pad_Update();
void H_Pad_Poll(HPadRecord* pad);
void H_Pad_UpdateButtonStates(int32_t port);
void H_Pad_UpdateDirectionalButtonRepeat(int32_t port, int32_t bit, int32_t counter);
void H_Pad_UpdateFaceButtonRepeat(int32_t port, int32_t bit, int32_t counter);
void H_Pad_UpdateRumble();
// Plays a vibration pattern on port 0 when vibration is enabled in the configuration (game flag
// 387); returns the flag's value.
int32_t H_Pad_StartRumblePattern(int32_t total, int32_t intensity, int32_t on, int32_t off);
void H_Pad_StopRumble();
void H_Pad_IgnoreRumbleCallback(int32_t, int32_t, int32_t, int32_t);

// The data store's flag read that the vibration start consults; tests put a stand-in in its place
// (null: the data store's datGetFlag again).
void H_Pad_UseFlagReader(int32_t (*get_flag)(int32_t flag));
