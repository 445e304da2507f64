// Trap bodies of the 2D toolkits, which are not built yet.
#include "sg/2d/sgt2d.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

// The 2D object system and the 2D animation player's lists and pipelines.
int func_004adb80() { return qzpc_trap("func_004adb80 (no body yet)", 0x4ADB80, __builtin_return_address(0)); }
QZ_NATIVE(0x4ADB80, func_004adb80, "i");
int FUN_004adb50() { return qzpc_trap("FUN_004adb50 (no body yet)", 0x4ADB50, __builtin_return_address(0)); }
QZ_NATIVE(0x4ADB50, FUN_004adb50, "i");
int func_004b1090() { return qzpc_trap("func_004b1090 (no body yet)", 0x4B1090, __builtin_return_address(0)); }
QZ_NATIVE(0x4B1090, func_004b1090, "i");
int FUN_004b1050() { return qzpc_trap("FUN_004b1050 (no body yet)", 0x4B1050, __builtin_return_address(0)); }
QZ_NATIVE(0x4B1050, FUN_004b1050, "i");
int FUN_004b1100() { return qzpc_trap("FUN_004b1100 (no body yet)", 0x4B1100, __builtin_return_address(0)); }
QZ_NATIVE(0x4B1100, FUN_004b1100, "i");
int FUN_004b11a0() { return qzpc_trap("FUN_004b11a0 (no body yet)", 0x4B11A0, __builtin_return_address(0)); }
QZ_NATIVE(0x4B11A0, FUN_004b11a0, "i");

int func_004b6350() { return qzpc_trap("func_004b6350 (no body yet)", 0x4B6350, __builtin_return_address(0)); }
QZ_NATIVE(0x4B6350, func_004b6350, "i");
int func_004b6500() { return qzpc_trap("func_004b6500 (no body yet)", 0x4B6500, __builtin_return_address(0)); }
QZ_NATIVE(0x4B6500, func_004b6500, "i");
void* func_004b45b0(int32_t, void*) { return reinterpret_cast<void*>(uintptr_t(qzpc_trap("func_004b45b0 (no body yet)", 0x4B45B0, __builtin_return_address(0)))); }
QZ_NATIVE(0x4B45B0, func_004b45b0, "pip");

// The polygon triangulator of the 2D object system.
GuestAddress func_004b0fa0(GuestAddress, GuestAddress, GuestAddress) {
  return GuestAddress(qzpc_trap("func_004b0fa0 (no body yet)", 0x4B0FA0, __builtin_return_address(0)));
}
QZ_NATIVE(0x4B0FA0, func_004b0fa0, "iiii");
