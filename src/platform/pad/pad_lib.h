// The console pad library's calls that the game's pad service makes: port set-up, the
// connection state, mode and actuator set-up, and the packet read.
#pragma once
#include <cstdint>

#include "platform/pad/pad_read.h"

// Pad states of scePadGetState.
constexpr int kScePadStateFindCtp1 = 2;  // looking for the controller
constexpr int kScePadStateExecCmd = 5;   // executing a command
constexpr int kScePadStateStable = 6;
// Results of scePadGetReqState.
constexpr int kScePadReqComplete = 0;
constexpr int kScePadReqFailed = 1;

// Opens host input once (the mode is ignored): 1 when that first start-up succeeded, else 0.
int scePadInit(int mode);
// Opens a port with its 256-byte packet area (port 0 carries the host input).
int scePadPortOpen(int port, int slot, void* area);
int scePadGetState(int port, int slot);
// mode 0 digital, 1 analog; lock 0 or 3. 1 when accepted.
int scePadSetMainMode(int port, int slot, int mode, int lock);
// With (-1, 0): the number of actuators (0: none).
int scePadInfoAct(int port, int slot, int actuator, int term);
// Not 0 when accepted.
int scePadSetActAlign(int port, int slot, const uint8_t* align);
int scePadGetReqState(int port, int slot);
// Six actuator bytes; accepted and ignored.
int scePadSetActDirect(int port, int slot, const uint8_t* data);
// The calls under the console library functions' addresses.
int func_00511138(int mode);
int func_00511590(int port, int slot, void* area);
int func_00511a58(int port, int slot);
int func_00511fb8(int port, int slot, int mode, int lock);
int func_00511c50(int port, int slot, int actuator, int term);
int func_00512138(int port, int slot, const uint8_t* align);
int func_00511bc0(int port, int slot);
int func_00512070(int port, int slot, const uint8_t* data);
// Fills the 32-byte packet of the pad at (port, slot): the library's read call.
inline int scePadRead(int port, int slot, uint8_t* packet) { return func_005119e0(port, slot, packet); }
