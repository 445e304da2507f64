// The pad service: polls the console pad of ports 0 and 1 once per game tick, derives the
// pressed, repeat and direction words, and plays vibration patterns on port 0.
#include "Kernel/h_pad.h"

#include <cstring>

#include "Main/dat.h"
#include "platform/pad/pad_lib.h"
#include "platform/runtime/bindings.h"

namespace {

// The packet areas handed to the port-open calls.
alignas(64) uint8_t sAddrPort1[256];
// scePadPortOpen takes a 64-byte aligned area that must outlive the open port, hence the static
// storage and the alignment.
alignas(64) uint8_t sAddrPort2[256];

// Vibration of port 0.
constexpr uint16_t kRumbleUnset = 0, kRumbleIdle = 1, kRumblePlaying = 2;
uint16_t sRumbleState = kRumbleUnset;
uint16_t sRumbleDuration = 0;   // ticks left
uint16_t sRumbleOnFrames = 0;
uint16_t sRumbleOffFrames = 0;
uint16_t sRumbleIntensity = 0;  // low byte used
uint16_t sRumbleCadence = 0;    // countdown of the current on or off phase
uint8_t sRumblePhase = 0;       // 1 while the motors run

// Game flag: vibration enabled in the configuration.
constexpr int32_t kFlagVibration = 387;

int32_t (*sFlagReader)(int32_t) = nullptr;

int32_t get_flag(int32_t flag) { return sFlagReader ? sFlagReader(flag) : datGetFlag(flag); }

// The first repeat comes 7 ticks after the press, the next ones every 3 ticks.
constexpr uint8_t kRepeatDelay = 7;
constexpr uint8_t kRepeatInterval = 3;

// Steps one button's auto-repeat and ORs its bit into `repeat` when the counter runs out. A press
// on tick 0 loads 7, so a held button repeats on ticks 7, 10, 13 and so on. The press itself is
// not reported here: H_Pad_UpdateButtonStates has already put it in the repeat words.
void repeat_step(uint16_t pressed, uint16_t held, uint16_t& repeat, uint8_t& counter, uint16_t bit) {
  if (pressed & bit) {
    counter = kRepeatDelay;
  } else if (held & bit) {
    if (--counter == 0) {
      repeat |= bit;
      counter = kRepeatInterval;
    }
  }
}

// Only records the wanted level, the same for both actuators; step_connection sends it at a later
// poll, once the port is running.
void set_port0_levels(uint16_t level) {
  HPadRecord* pad = H_Pad_WorkRecord(0);
  pad->actLevel[0] = level;
  pad->actLevel[1] = level;
}

void set_sticks(HPadRecord* pad, uint8_t v) {
  pad->leftX = pad->leftY = pad->rightX = pad->rightY = v;
}

// Makes at most one state change per call, so a port needs several ticks before its first read.
// With a stable pad whose calls all succeed at once, four calls lead through mode change, actuator
// query and actuator set-up to running, and the fifth reads. Until then the packet keeps the mark
// that H_Pad_Poll put there and the port reads as neutral.
void step_connection(HPadRecord* pad, int pad_state, uint8_t* packet) {
  const int port = pad->port, slot = pad->slot;
  const bool present = pad_state == kScePadStateFindCtp1 || pad_state == kScePadStateStable;
  switch (pad->state) {
    case kPadStateSetup:
      if (!present) break;
      // Levels set by the rumble code are at most 0xFF, so 0xFFFF differs from them and the first
      // running tick sends the wanted levels to the newly set up pad.
      pad->actSent[0] = pad->actSent[1] = 0xFFFF;
      pad->mode = pad->requestedMode;
      if (pad->mode == 0) {
        pad->state = kPadStateActQuery;
      } else if (pad->mode >= 1 && pad->mode <= 3) {
        // A pad that is present but not stable gets no mode command. As `mode` already equals
        // `requestedMode`, the running state does not send it back here for that. When the mode
        // command is not accepted, the state stays at set-up and the command is tried again next
        // tick.
        if (pad_state != kScePadStateStable) {
          pad->state = kPadStateActQuery;
        } else {
          const int analog = pad->mode == 3 ? 1 : 0;
          const int lock = pad->mode == 1 ? 0 : 3;
          if (scePadSetMainMode(port, slot, analog, lock) == 1) pad->state = kPadStateModeChange;
        }
      }
      break;
    case kPadStateModeChange:
      if (pad_state == kScePadStateExecCmd) break;
      pad->state = pad_state == kScePadStateStable ? kPadStateActQuery : kPadStateSetup;
      break;
    case kPadStateActQuery:
      // Without actuators there is nothing to align and the port goes straight to running. If the
      // align request is not accepted, the query repeats next tick.
      if (scePadInfoAct(port, slot, -1, 0) == 0)
        pad->state = kPadStateRunning;
      else if (scePadSetActAlign(port, slot, qz_guest_ptr<uint8_t>(kPadActAlign)) != 0)
        pad->state = kPadStateActSetup;
      break;
    case kPadStateActSetup: {
      // A request still in progress matches neither result, so the state waits here; a failed one
      // goes back to the query.
      const int r = scePadGetReqState(port, slot);
      if (r == kScePadReqComplete)
        pad->state = kPadStateRunning;
      else if (r == kScePadReqFailed)
        pad->state = kPadStateActQuery;
      break;
    }
    case kPadStateRunning:
      // Leaving before the read keeps the packet marked invalid, so a lost pad or a change of
      // requested mode gives neutral input on this very tick.
      if (!present || pad->requestedMode != pad->mode) {
        pad->state = kPadStateSetup;
        break;
      }
      scePadRead(port, slot, packet);
      if (pad->actLevel[0] != pad->actSent[0] || pad->actLevel[1] != pad->actSent[1]) {
        pad->actSent[0] = pad->actLevel[0];
        pad->actSent[1] = pad->actLevel[1];
        const uint8_t act[6] = {static_cast<uint8_t>(pad->actLevel[0]), static_cast<uint8_t>(pad->actLevel[1]),
                                0, 0, 0, 0};
        scePadSetActDirect(port, slot, act);
      }
      break;
    default:
      break;
  }
}

}  // namespace

void H_Pad_UseFlagReader(int32_t (*get_flag_fn)(int32_t)) { sFlagReader = get_flag_fn; }

void H_Pad_Init() {
  // Clearing the records also sets slot 0 and zero repeat counters, which the loop below relies on
  // without writing them.
  std::memset(qz_g2h(kwln::kWorkPads), 0, kwln::kPadArraySize);
  std::memset(qz_g2h(kwln::kPads), 0, kwln::kPadArraySize);
  scePadInit(0);
  scePadPortOpen(0, 0, sAddrPort1);
  scePadPortOpen(1, 0, sAddrPort2);
  for (int port = 0; port < 2; ++port) {
    HPadRecord* pad = H_Pad_WorkRecord(port);
    pad->mode = 0;
    pad->state = kPadStateSetup;
    pad->requestedMode = 3;
    pad->port = static_cast<int16_t>(port);
  }
}
QZ_NATIVE(0x103000, H_Pad_Init, "v");

void H_Pad_Poll(HPadRecord* pad) {
  uint8_t* packet = qz_guest_ptr<uint8_t>(kPadPacket);
  // Both ports share this packet. The mark makes sure that a tick without a read is not taken for
  // the data left by the other port or by the previous tick.
  packet[0] = 0xFF;
  const int pad_state = scePadGetState(pad->port, pad->slot);
  step_connection(pad, pad_state, packet);

  const uint8_t kind = packet[1];
  if (packet[0] == 0 && (kind == 0x41 || kind == 0x73 || kind == 0x79)) {
    pad->previous = pad->held;
    pad->dirPrevious = pad->dir;
    // The packet's button bits are 0 when pressed, with byte 2 as the high half. Bytes 0xFF and
    // 0xBF form 0xFFBF, which inverts to 0x0040, kPadCross.
    pad->held = static_cast<uint16_t>(~((packet[2] << 8) | packet[3]));
    if (kind == 0x41) {
      set_sticks(pad, 0x80);
      pad->dir = 0;
      pad->dirPrevious = 0;
    } else {
      pad->leftX = packet[6];
      pad->leftY = packet[7];
      pad->rightX = packet[4];
      pad->rightY = packet[5];
    }
  } else {
    // Clearing `previous` along with `held` means that a button still down when the data returns
    // counts as newly pressed.
    pad->held = pad->previous = 0;
    pad->dir = pad->dirPrevious = 0;
    set_sticks(pad, 0x80);
  }
}
QZ_NATIVE(0x103110, H_Pad_Poll, "vp");

void H_Pad_UpdateDirectionalButtonRepeat(int32_t port, int32_t bit, int32_t counter) {
  HPadRecord* pad = H_Pad_WorkRecord(port);
  const uint16_t b = static_cast<uint16_t>(bit);
  uint8_t& c = pad->repeatCounters[counter];
  // Mend: the two words share one counter, which steps once a tick; a direction held in both (the
  // host read puts every d-pad direction on a centred stick too) repeated twice as soon and as often.
  uint16_t repeat = 0;
  repeat_step(pad->pressed | pad->dirPressed, pad->held | pad->dir, repeat, c, b);
  // The shared step yields one repeat bit, which each word takes only if it holds that direction
  // itself; a stick push alone therefore repeats in `dirRepeat` and not in `repeat`.
  pad->repeat |= repeat & pad->held;
  pad->dirRepeat |= repeat & pad->dir;
}
QZ_NATIVE(0x103990, H_Pad_UpdateDirectionalButtonRepeat, "viii");

void H_Pad_UpdateFaceButtonRepeat(int32_t port, int32_t bit, int32_t counter) {
  HPadRecord* pad = H_Pad_WorkRecord(port);
  repeat_step(pad->pressed, pad->held, pad->repeat, pad->repeatCounters[counter], static_cast<uint16_t>(bit));
}
QZ_NATIVE(0x1038D0, H_Pad_UpdateFaceButtonRepeat, "viii");

// Must follow H_Pad_Poll for the same port, which supplies the sticks and moves the last tick's
// words into `previous` and `dirPrevious`.
void H_Pad_UpdateButtonStates(int32_t port) {
  HPadRecord* pad = H_Pad_WorkRecord(port);
  uint16_t dir = pad->held & (kPadTriangle | kPadCircle | kPadCross | kPadSquare);
  // Both limits are exclusive, so 64 to 192 counts as centred. The axes are tested separately, so
  // a diagonal sets two bits.
  if (pad->leftX > 192) dir |= kPadRight;
  if (pad->leftX < 64) dir |= kPadLeft;
  if (pad->leftY > 192) dir |= kPadDown;
  if (pad->leftY < 64) dir |= kPadUp;
  pad->dir = dir;
  pad->pressed = pad->held & static_cast<uint16_t>(~pad->previous);
  pad->dirPressed = pad->dir & static_cast<uint16_t>(~pad->dirPrevious);
  // The repeat words start as the fresh presses, and the calls below only add bits; assigning
  // after them would lose the repeats.
  pad->repeat = pad->pressed;
  pad->dirRepeat = pad->dirPressed;

  H_Pad_UpdateDirectionalButtonRepeat(port, kPadUp, 0);
  H_Pad_UpdateDirectionalButtonRepeat(port, kPadDown, 1);
  H_Pad_UpdateDirectionalButtonRepeat(port, kPadLeft, 2);
  H_Pad_UpdateDirectionalButtonRepeat(port, kPadRight, 3);
  H_Pad_UpdateFaceButtonRepeat(port, kPadL1, 4);
  H_Pad_UpdateFaceButtonRepeat(port, kPadL2, 5);
  H_Pad_UpdateFaceButtonRepeat(port, kPadR1, 6);
  H_Pad_UpdateFaceButtonRepeat(port, kPadR2, 7);
  H_Pad_UpdateFaceButtonRepeat(port, kPadCross, 8);
  H_Pad_UpdateFaceButtonRepeat(port, kPadCircle, 9);
  H_Pad_UpdateFaceButtonRepeat(port, kPadTriangle, 10);
  H_Pad_UpdateFaceButtonRepeat(port, kPadSquare, 11);
}
QZ_NATIVE(0x103650, H_Pad_UpdateButtonStates, "vi");

void H_Pad_UpdateRumble() {
  switch (sRumbleState) {
    case kRumbleUnset:
      sRumbleDuration = 0;
      sRumbleOnFrames = 0;
      sRumbleIntensity = 0;
      set_port0_levels(0);
      sRumbleState = kRumbleIdle;
      break;
    case kRumbleIdle:
      set_port0_levels(0);
      break;
    case kRumblePlaying:
      if (sRumbleDuration == 0) {
        sRumbleState = kRumbleIdle;  // the motors stop at the next tick
        break;
      }
      // A phase change takes a tick of its own before the countdown starts, so a phase lasts one
      // tick more than its count. With 2 on and 1 off, the motors are switched on at tick 1, count
      // down on ticks 2 and 3, and are switched off at tick 4. The total duration falls on each of
      // these ticks, and can end the pattern in the middle of a phase.
      if (sRumbleCadence != 0) {
        --sRumbleCadence;
      } else if (sRumblePhase) {
        set_port0_levels(0);
        sRumbleCadence = sRumbleOffFrames;
        sRumblePhase = 0;
      } else {
        set_port0_levels(sRumbleIntensity & 0xFF);
        sRumbleCadence = sRumbleOnFrames;
        sRumblePhase = 1;
      }
      --sRumbleDuration;
      break;
    default:
      break;
  }
}
QZ_NATIVE(0x103B10, H_Pad_UpdateRumble, "v");

// The rumble step comes after the polls, so a level it sets goes out at the next tick's poll of
// port 0 at the earliest.
void H_Pad_Update() {
  for (int port = 0; port < 2; ++port) {
    H_Pad_Poll(H_Pad_WorkRecord(port));
    H_Pad_UpdateButtonStates(port);
  }
  // Port 1 always reads as neutral for the game.
  HPadRecord* second = H_Pad_WorkRecord(1);
  second->held = second->pressed = second->repeat = 0;
  second->dir = second->dirPressed = 0;
  set_sticks(second, 0x80);
  H_Pad_UpdateRumble();
}
QZ_NATIVE(0x103580, H_Pad_Update, "v");

// Replaces a pattern already playing. The flag is consulted only here: when it is 0 the call
// changes nothing, and a pattern already under way plays on. The arguments are cut to 16 bits.
int32_t H_Pad_StartRumblePattern(int32_t total, int32_t intensity, int32_t on, int32_t off) {
  const int32_t enabled = get_flag(kFlagVibration);
  if (enabled) {
    sRumbleDuration = static_cast<uint16_t>(total);
    sRumbleIntensity = static_cast<uint16_t>(intensity);
    sRumbleOnFrames = static_cast<uint16_t>(on);
    sRumbleOffFrames = static_cast<uint16_t>(off);
    // A zero countdown in the off phase makes the next H_Pad_UpdateRumble switch the motors on at
    // once.
    sRumbleCadence = 0;
    sRumblePhase = 0;
    sRumbleState = kRumblePlaying;
  }
  return enabled;
}
QZ_NATIVE(0x103C30, H_Pad_StartRumblePattern, "iiiii");

// Goes directly to idle and clears the wanted levels itself, without waiting for
// H_Pad_UpdateRumble; the motors get the zero level at the next poll of a running port 0.
void H_Pad_StopRumble() {
  sRumbleDuration = 0;
  sRumbleCadence = 0;
  sRumbleOnFrames = 0;
  sRumbleOffFrames = 0;
  sRumbleIntensity = 0;
  sRumbleState = kRumbleIdle;
  sRumblePhase = 0;
  set_port0_levels(0);
}
QZ_NATIVE(0x103CB0, H_Pad_StopRumble, "v");

// Accepts four arguments like H_Pad_StartRumblePattern but leaves the pattern state untouched.
void H_Pad_IgnoreRumbleCallback(int32_t, int32_t, int32_t, int32_t) {}
QZ_NATIVE(0x103CF0, H_Pad_IgnoreRumbleCallback, "viiii");
