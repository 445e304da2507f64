// The console pad library's nine calls over one emulated analog pad on port 0, slot 0; port 1 and
// every other slot are always absent.
#include "platform/pad/pad_lib.h"

#include <cstdio>
#include <cstring>

#include "Kernel/Kwln/kwln_globals.h"
#include "platform/pad/pad_read.h"
#include "platform/pad/pad_sources.h"
#include "platform/pad/pad_window.h"
#include "platform/runtime/bindings.h"

namespace {

// These variables are the whole state of the one emulated pad. Init records the host start-up
// result, opening port 0 makes the pad present, and mode or actuator set-up arms a request that
// the state calls report as running until the game's frame counter reaches its end. The packet
// read turns a host snapshot and the current mode into 32 bytes and does not wait for a request.
int sInitResult = -1;  // -1 before the first start-up, 0 after a good one, 1 after a failed one
bool sPortOpen = false;
int sAnalog = 0;
bool sRequestPending = false;
uint32_t sRequestEnd = 0;
QzpcPadPacketHook sPacketHook = nullptr;
bool sLastValid = false;
uint16_t sLastButtons = 0;

bool present(int port, int slot) { return port == 0 && slot == 0 && sPortOpen; }

uint32_t frame() { return kwln::word(kwln::kFrameCounter); }

// The signed difference keeps this right when the frame counter wraps: a 9-frame request begun at
// 0xFFFFFFFE ends at 7, and at 0xFFFFFFFF the difference is -8, still busy.
bool busy() { return sRequestPending && static_cast<int32_t>(frame() - sRequestEnd) < 0; }

// Starts a request lasting `frames` game frames; false while one is busy.
bool start_request(uint32_t frames) {
  if (busy()) return false;
  sRequestEnd = frame() + frames;
  sRequestPending = true;
  return true;
}

// 0 pending-and-busy, 1 idle (a pending request whose end came is cleared here).
bool settled() {
  if (!sRequestPending) return true;
  if (busy()) return false;
  // Without this, an old end would look like a future one again once the counter had moved 2^31
  // frames past it.
  sRequestPending = false;
  return true;
}

// Pressure slot of button bits 4..15.
constexpr int kPressureSlot[12] = {2, 0, 3, 1, 10, 11, 8, 9, 4, 5, 6, 7};

}  // namespace

void qzpc_pad_snapshot_neutral(QzpcPadSnapshot* s) {
  s->buttons = 0;
  memset(s->pressure, 0, sizeof s->pressure);
  s->rx = s->ry = s->lx = s->ly = 0x80;
}

void qzpc_pad_press(QzpcPadSnapshot* s, uint16_t value) {
  s->buttons |= value;
  // Only a single bit from 4 up has a pressure slot, so a combined value sets buttons without
  // pressure, and 0 never reaches the bit count. Cross, 0x4000, is bit 14, table entry 10, slot 6.
  if (value >= 0x10 && (value & (value - 1)) == 0) s->pressure[kPressureSlot[__builtin_ctz(value) - 4]] = 255;
}

// Presses bit by bit, so that each button of a combined word also gets its pressure.
void qzpc_pad_press_bits(QzpcPadSnapshot* s, uint32_t bits) {
  for (int bit = 0; bit < 16; ++bit)
    if (bits & (1u << bit)) qzpc_pad_press(s, static_cast<uint16_t>(1u << bit));
}

void qzpc_pad_release(QzpcPadSnapshot* s, uint16_t value) {
  s->buttons &= static_cast<uint16_t>(~value);
  for (int bit = 4; bit < 16; ++bit)
    if (value & (1u << bit)) s->pressure[kPressureSlot[bit - 4]] = 0;
}

int qzpc_pad_build_packet(const QzpcPadSnapshot* s, int analog, uint8_t* p) {
  memset(p, 0, 32);
  p[1] = analog ? 0x79 : 0x41;
  // Packet buttons are active low: Cross alone gives 0xBFFF, so byte 2 is 0xFF and byte 3 is 0xBF.
  const uint16_t low_active = static_cast<uint16_t>(~s->buttons);
  p[2] = static_cast<uint8_t>(low_active & 0xFF);
  p[3] = static_cast<uint8_t>(low_active >> 8);
  p[4] = s->rx;
  p[5] = s->ry;
  p[6] = s->lx;
  p[7] = s->ly;
  memcpy(p + 8, s->pressure, 12);
  return 1;
}
QZ_HOSTFN(qzpc_pad_build_packet, "ipip");

int qzpc_pad_set_packet_hook(QzpcPadPacketHook hook) {
  sPacketHook = hook;
  return 1;
}
QZ_HOSTFN(qzpc_pad_set_packet_hook, "if");

int scePadInit(int) {
  // The first result is kept, so a failed start-up is not tried again by later calls.
  if (sInitResult < 0) sInitResult = qzpc_pad_sdl_init() == 0 ? 0 : 1;
  return sInitResult == 0 ? 1 : 0;
}

int scePadPortOpen(int port, int slot, void*) {
  if (port >= 2 || slot != 0) return 0;
  // Port 1 opens successfully too, but nothing is recorded and it stays absent.
  if (port == 0) sPortOpen = true;
  return 1;
}

int scePadGetState(int port, int slot) {
  if (!present(port, slot)) return 0;
  return settled() ? kScePadStateStable : kScePadStateExecCmd;
}

int scePadSetMainMode(int port, int slot, int mode, int) {
  // The busy test comes before the mode is stored, so a refused call leaves the mode unchanged.
  if (!present(port, slot) || busy()) return 0;
  sAnalog = mode != 0 ? 1 : 0;
  start_request(9);
  return 1;
}

int scePadInfoAct(int port, int slot, int actuator, int) {
  return present(port, slot) && actuator == -1 ? 2 : 0;
}

int scePadSetActAlign(int port, int slot, const uint8_t*) {
  if (!present(port, slot)) return 0;
  // Shares the single request slot with the mode change, so it is refused while that runs.
  return start_request(2) ? 1 : 0;
}

int scePadGetReqState(int port, int slot) {
  if (!present(port, slot)) return kScePadReqFailed;
  return settled() ? kScePadReqComplete : 2;
}

// No vibration.
int scePadSetActDirect(int, int, const uint8_t*) { return 0; }

int func_005119e0(int port, int slot, uint8_t* data) {
  if (!present(port, slot)) return 0;
  QzpcPadSnapshot snapshot;
  qzpc_pad_sdl_read(&snapshot);
  qzpc_pad_build_packet(&snapshot, sAnalog, data);
  // The hook runs before the trace and the button log, so both see any bytes it changes.
  if (sPacketHook) sPacketHook(data, 32);
  qzpc_pad_trace_packet(data);
  // Inverts the packet's bytes back to set-means-pressed: 0xFF and 0xBF give 0x4000.
  const uint16_t mask = static_cast<uint16_t>(~(data[2] | data[3] << 8));
  // Logs the first read even with nothing pressed, then only changes.
  if (!sLastValid || mask != sLastButtons) {
    fprintf(stderr, "qzpc pad: port0 buttons 0x%04x\n", mask);
    fflush(stderr);
    sLastValid = true;
    sLastButtons = mask;
  }
  return 32;
}

int func_00511138(int mode) { return scePadInit(mode); }
int func_00511590(int port, int slot, void* area) { return scePadPortOpen(port, slot, area); }
int func_00511a58(int port, int slot) { return scePadGetState(port, slot); }
int func_00511fb8(int port, int slot, int mode, int lock) { return scePadSetMainMode(port, slot, mode, lock); }
int func_00511c50(int port, int slot, int actuator, int term) { return scePadInfoAct(port, slot, actuator, term); }
int func_00512138(int port, int slot, const uint8_t* align) { return scePadSetActAlign(port, slot, align); }
int func_00511bc0(int port, int slot) { return scePadGetReqState(port, slot); }
int func_00512070(int port, int slot, const uint8_t* data) { return scePadSetActDirect(port, slot, data); }

// The signature string gives the result first, then one letter for each argument, with p for a
// pointer; it must match the function's parameters.
QZ_NATIVE(0x511138, func_00511138, "ii");
QZ_NATIVE(0x511590, func_00511590, "iiip");
QZ_NATIVE(0x511A58, func_00511a58, "iii");
QZ_NATIVE(0x511FB8, func_00511fb8, "iiiii");
QZ_NATIVE(0x511C50, func_00511c50, "iiiii");
QZ_NATIVE(0x512138, func_00512138, "iiip");
// Mend: two arguments (port, slot); the console table's "iiii" names a third that no caller passes.
QZ_NATIVE(0x511BC0, func_00511bc0, "iii");
QZ_NATIVE(0x512070, func_00512070, "iiip");
QZ_NATIVE(0x5119E0, func_005119e0, "iiip");
QZ_HOSTFN(scePadInit, "ii");
QZ_HOSTFN(scePadPortOpen, "iiip");
QZ_HOSTFN(scePadGetState, "iii");
QZ_HOSTFN(scePadSetMainMode, "iiiii");
QZ_HOSTFN(scePadInfoAct, "iiiii");
QZ_HOSTFN(scePadSetActAlign, "iiip");
QZ_HOSTFN(scePadGetReqState, "iii");
QZ_HOSTFN(scePadSetActDirect, "iiip");
QZ_HOSTFN(scePadRead, "iiip");
