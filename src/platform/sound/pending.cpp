// Trap bodies of the sound engine, which is not built yet.
#include "platform/sound/sound.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

void* func_0054d390(void*, const char*) {
  return reinterpret_cast<void*>(uintptr_t(qzpc_trap("func_0054d390 (no body yet)", 0x54D390, __builtin_return_address(0))));
}
QZ_NATIVE(0x54D390, func_0054d390, "ppp");
void func_0054b2e8(void*, const char*) { qzpc_trap("func_0054b2e8 (no body yet)", 0x54B2E8, __builtin_return_address(0)); }
QZ_NATIVE(0x54B2E8, func_0054b2e8, "vpp");
void func_0054d0a0(void*, const char*) { qzpc_trap("func_0054d0a0 (no body yet)", 0x54D0A0, __builtin_return_address(0)); }
QZ_NATIVE(0x54D0A0, func_0054d0a0, "vpp");

#include "platform/sound/middleware.h"
#include "platform/runtime/bindings.h"

#include "platform/sound/adxm.h"
int func_0054cfe8() { return qzpc_trap("func_0054cfe8 (no body yet)", 0x54CFE8, __builtin_return_address(0)); }
QZ_NATIVE(0x54CFE8, func_0054cfe8, "i");
#include "platform/sound/cd_device.h"
void FUN_00557ae0(GuestAddress) { qzpc_trap("FUN_00557ae0 (no body yet)", 0x557AE0, __builtin_return_address(0)); }
QZ_NATIVE(0x557AE0, FUN_00557ae0, "vi");

// The audio layer's handles.
int32_t func_0054d080(void*) { return qzpc_trap("func_0054d080 (no body yet)", 0x54D080, __builtin_return_address(0)); }
QZ_NATIVE(0x54D080, func_0054d080, "ip");
GuestAddress func_0054d030(void*, void*, int32_t) { return static_cast<GuestAddress>(qzpc_trap("func_0054d030 (no body yet)", 0x54D030, __builtin_return_address(0))); }
QZ_NATIVE(0x54D030, func_0054d030, "ippi");
void func_0054d060(GuestAddress) { qzpc_trap("func_0054d060 (no body yet)", 0x54D060, __builtin_return_address(0)); }
QZ_NATIVE(0x54D060, func_0054d060, "vi");
int32_t func_0054d148(GuestAddress) { return qzpc_trap("func_0054d148 (no body yet)", 0x54D148, __builtin_return_address(0)); }
QZ_NATIVE(0x54D148, func_0054d148, "ii");
void func_0054d100(GuestAddress) { qzpc_trap("func_0054d100 (no body yet)", 0x54D100, __builtin_return_address(0)); }
QZ_NATIVE(0x54D100, func_0054d100, "vi");
void func_0054d118(GuestAddress, int32_t) { qzpc_trap("func_0054d118 (no body yet)", 0x54D118, __builtin_return_address(0)); }
QZ_NATIVE(0x54D118, func_0054d118, "vii");
int32_t func_0054d130(GuestAddress) { return qzpc_trap("func_0054d130 (no body yet)", 0x54D130, __builtin_return_address(0)); }
QZ_NATIVE(0x54D130, func_0054d130, "ii");
void func_0054d208(GuestAddress, int32_t) { qzpc_trap("func_0054d208 (no body yet)", 0x54D208, __builtin_return_address(0)); }
QZ_NATIVE(0x54D208, func_0054d208, "vii");
void func_0054d1a8(GuestAddress, int32_t) { qzpc_trap("func_0054d1a8 (no body yet)", 0x54D1A8, __builtin_return_address(0)); }
QZ_NATIVE(0x54D1A8, func_0054d1a8, "vii");
void func_0054d0b8(GuestAddress, int32_t, int32_t) { qzpc_trap("func_0054d0b8 (no body yet)", 0x54D0B8, __builtin_return_address(0)); }
QZ_NATIVE(0x54D0B8, func_0054d0b8, "viii");
void func_0054d0d0(GuestAddress, GuestAddress, int32_t) { qzpc_trap("func_0054d0d0 (no body yet)", 0x54D0D0, __builtin_return_address(0)); }
QZ_NATIVE(0x54D0D0, func_0054d0d0, "viii");
void func_0054d0e8(GuestAddress, GuestAddress, int32_t) { qzpc_trap("func_0054d0e8 (no body yet)", 0x54D0E8, __builtin_return_address(0)); }
QZ_NATIVE(0x54D0E8, func_0054d0e8, "viii");
void func_0054d220(GuestAddress, int32_t) { qzpc_trap("func_0054d220 (no body yet)", 0x54D220, __builtin_return_address(0)); }
QZ_NATIVE(0x54D220, func_0054d220, "vii");
void func_0054d238(GuestAddress, int32_t) { qzpc_trap("func_0054d238 (no body yet)", 0x54D238, __builtin_return_address(0)); }
QZ_NATIVE(0x54D238, func_0054d238, "vii");
void func_0054d250(GuestAddress, int32_t) { qzpc_trap("func_0054d250 (no body yet)", 0x54D250, __builtin_return_address(0)); }
QZ_NATIVE(0x54D250, func_0054d250, "vii");
void func_0054d2b0(GuestAddress, int32_t) { qzpc_trap("func_0054d2b0 (no body yet)", 0x54D2B0, __builtin_return_address(0)); }
QZ_NATIVE(0x54D2B0, func_0054d2b0, "vii");
void func_0054d2e0(GuestAddress, int32_t) { qzpc_trap("func_0054d2e0 (no body yet)", 0x54D2E0, __builtin_return_address(0)); }
QZ_NATIVE(0x54D2E0, func_0054d2e0, "vii");
void func_0054d4b8(int32_t) { qzpc_trap("func_0054d4b8 (no body yet)", 0x54D4B8, __builtin_return_address(0)); }
QZ_NATIVE(0x54D4B8, func_0054d4b8, "vi");
void func_0054d4f0(int32_t) { qzpc_trap("func_0054d4f0 (no body yet)", 0x54D4F0, __builtin_return_address(0)); }
QZ_NATIVE(0x54D4F0, func_0054d4f0, "vi");
void func_0054d528(int32_t) { qzpc_trap("func_0054d528 (no body yet)", 0x54D528, __builtin_return_address(0)); }
QZ_NATIVE(0x54D528, func_0054d528, "vi");
void func_0054d468() { qzpc_trap("func_0054d468 (no body yet)", 0x54D468, __builtin_return_address(0)); }
QZ_NATIVE(0x54D468, func_0054d468, "v");
int32_t func_005497b0(int32_t) { return qzpc_trap("func_005497b0 (no body yet)", 0x5497B0, __builtin_return_address(0)); }
QZ_NATIVE(0x5497B0, func_005497b0, "ii");
void func_00540ec0() { qzpc_trap("func_00540ec0 (no body yet)", 0x540EC0, __builtin_return_address(0)); }
QZ_NATIVE(0x540EC0, func_00540ec0, "v");
int32_t func_0053c268(int32_t) { return qzpc_trap("func_0053c268 (no body yet)", 0x53C268, __builtin_return_address(0)); }
QZ_NATIVE(0x53C268, func_0053c268, "ii");

