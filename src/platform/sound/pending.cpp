// Trap bodies of the sound engine, which is not built yet.
#include "platform/sound/sound.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

uint32_t func_0050b690(uint32_t, uint32_t, uint32_t) {
  return static_cast<uint32_t>(qzpc_trap("func_0050b690 (no body yet)", 0x50B690, __builtin_return_address(0)));
}
QZ_NATIVE(0x50B690, func_0050b690, "iiii");
void* func_0054d390(void*, const char*) {
  return reinterpret_cast<void*>(uintptr_t(qzpc_trap("func_0054d390 (no body yet)", 0x54D390, __builtin_return_address(0))));
}
QZ_NATIVE(0x54D390, func_0054d390, "ppp");
void func_0054b2e8(void*, const char*) { qzpc_trap("func_0054b2e8 (no body yet)", 0x54B2E8, __builtin_return_address(0)); }
QZ_NATIVE(0x54B2E8, func_0054b2e8, "vpp");
void func_0054d0a0(void*, const char*) { qzpc_trap("func_0054d0a0 (no body yet)", 0x54D0A0, __builtin_return_address(0)); }
QZ_NATIVE(0x54D0A0, func_0054d0a0, "vpp");
int32_t qzpc_movie_start(uint32_t, const char*, int32_t) { return QZPC_PENDING("qzpc_movie_start"); }

#include "platform/sound/middleware.h"
#include "platform/runtime/bindings.h"

int func_00547668(void*) { return qzpc_trap("func_00547668 (no body yet)", 0x547668, __builtin_return_address(0)); }
QZ_NATIVE(0x547668, func_00547668, "ip");
int func_00540588(void*) { return qzpc_trap("func_00540588 (no body yet)", 0x540588, __builtin_return_address(0)); }
QZ_NATIVE(0x540588, func_00540588, "ip");
int func_005417e0(int32_t, int32_t) { return qzpc_trap("func_005417e0 (no body yet)", 0x5417E0, __builtin_return_address(0)); }
QZ_NATIVE(0x5417E0, func_005417e0, "iii");
void ADXT_Init() { QZPC_PENDING("ADXT_Init"); }
int func_0054cfe8() { return qzpc_trap("func_0054cfe8 (no body yet)", 0x54CFE8, __builtin_return_address(0)); }
QZ_NATIVE(0x54CFE8, func_0054cfe8, "i");
int func_00540570(GuestAddress, uint32_t) { return qzpc_trap("func_00540570 (no body yet)", 0x540570, __builtin_return_address(0)); }
QZ_NATIVE(0x540570, func_00540570, "iii");
int func_00540ea8(int32_t) { return qzpc_trap("func_00540ea8 (no body yet)", 0x540EA8, __builtin_return_address(0)); }
QZ_NATIVE(0x540EA8, func_00540ea8, "ii");
int func_005810f0() { return qzpc_trap("func_005810f0 (no body yet)", 0x5810F0, __builtin_return_address(0)); }
QZ_NATIVE(0x5810F0, func_005810f0, "i");
int cvFs_init_wrapper() { return QZPC_PENDING("cvFs_init_wrapper"); }
int cvFs_open_add_volume_wrapper(const char*, const char*, int32_t) { return QZPC_PENDING("cvFs_open_add_volume_wrapper"); }
int func_0053b4f8(const char*) { return qzpc_trap("func_0053b4f8 (no body yet)", 0x53B4F8, __builtin_return_address(0)); }
QZ_NATIVE(0x53B4F8, func_0053b4f8, "ip");
int func_0057f768(void*) { return qzpc_trap("func_0057f768 (no body yet)", 0x57F768, __builtin_return_address(0)); }
QZ_NATIVE(0x57F768, func_0057f768, "ip");
int func_00555b10(const char*, GuestAddress, int32_t) { return qzpc_trap("func_00555b10 (no body yet)", 0x555B10, __builtin_return_address(0)); }
QZ_NATIVE(0x555B10, func_00555b10, "ipii");
void ADXERR_CallErrFunc1(const char*, ...) { QZPC_PENDING("ADXERR_CallErrFunc1"); }

void qzsnd_set_user_volume(float) { QZPC_PENDING("qzsnd_set_user_volume"); }
void qzsnd_set_latency(const char*) { QZPC_PENDING("qzsnd_set_latency"); }
void qzsnd_virtual_tick() { QZPC_PENDING("qzsnd_virtual_tick"); }
void qzsnd_set_frame_driven(int) { QZPC_PENDING("qzsnd_set_frame_driven"); }
void qzsnd_diag_poll(QzsndDiagSnapshot*) { QZPC_PENDING("qzsnd_diag_poll"); }
