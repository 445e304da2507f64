// Trap bodies of the 2D toolkits, which are not built yet.
#include "sg/2d/sgt2d.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

int func_004ac860(int32_t, int32_t) { return qzpc_trap("func_004ac860 (no body yet)", 0x4AC860, __builtin_return_address(0)); }
QZ_NATIVE(0x4AC860, func_004ac860, "iii");
int func_004aa550(void*) { return qzpc_trap("func_004aa550 (no body yet)", 0x4AA550, __builtin_return_address(0)); }
QZ_NATIVE(0x4AA550, func_004aa550, "ip");
int func_004aa390(float) { return qzpc_trap("func_004aa390 (no body yet)", 0x4AA390, __builtin_return_address(0)); }
QZ_NATIVE(0x4AA390, func_004aa390, "ix");
int func_004aa3d0(float) { return qzpc_trap("func_004aa3d0 (no body yet)", 0x4AA3D0, __builtin_return_address(0)); }
QZ_NATIVE(0x4AA3D0, func_004aa3d0, "ix");
int func_004a9f20(int32_t, int32_t, int32_t, int32_t) { return qzpc_trap("func_004a9f20 (no body yet)", 0x4A9F20, __builtin_return_address(0)); }
QZ_NATIVE(0x4A9F20, func_004a9f20, "iiiii");
int func_004b6350() { return qzpc_trap("func_004b6350 (no body yet)", 0x4B6350, __builtin_return_address(0)); }
QZ_NATIVE(0x4B6350, func_004b6350, "i");
int func_004aa5c0() { return qzpc_trap("func_004aa5c0 (no body yet)", 0x4AA5C0, __builtin_return_address(0)); }
QZ_NATIVE(0x4AA5C0, func_004aa5c0, "i");
int func_004b6500() { return qzpc_trap("func_004b6500 (no body yet)", 0x4B6500, __builtin_return_address(0)); }
QZ_NATIVE(0x4B6500, func_004b6500, "i");
void* func_004b45b0(int32_t, void*) { return reinterpret_cast<void*>(uintptr_t(qzpc_trap("func_004b45b0 (no body yet)", 0x4B45B0, __builtin_return_address(0)))); }
QZ_NATIVE(0x4B45B0, func_004b45b0, "pip");
