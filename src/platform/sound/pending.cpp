// Trap bodies of the sound engine, which is not built yet.
#include "platform/sound/sound.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

int32_t qzpc_movie_start(uint32_t, const char*, int32_t) { return QZPC_PENDING("qzpc_movie_start"); }
int32_t func_0057c680(void*) { return qzpc_trap("func_0057c680 (no body yet)", 0x57C680, __builtin_return_address(0)); }
QZ_NATIVE(0x57C680, func_0057c680, "ip");
uint32_t func_0057d5d8(void*) {
  return static_cast<uint32_t>(qzpc_trap("func_0057d5d8 (no body yet)", 0x57D5D8, __builtin_return_address(0)));
}
QZ_NATIVE(0x57D5D8, func_0057d5d8, "ip");
void func_0057e378(uint32_t, int32_t) { qzpc_trap("func_0057e378 (no body yet)", 0x57E378, __builtin_return_address(0)); }
QZ_NATIVE(0x57E378, func_0057e378, "vii");
void func_0057e530(uint32_t, void*) { qzpc_trap("func_0057e530 (no body yet)", 0x57E530, __builtin_return_address(0)); }
QZ_NATIVE(0x57E530, func_0057e530, "vip");
void func_0057ee50(uint32_t) { qzpc_trap("func_0057ee50 (no body yet)", 0x57EE50, __builtin_return_address(0)); }
QZ_NATIVE(0x57EE50, func_0057ee50, "vi");
int32_t func_00581840(uint32_t) { return qzpc_trap("func_00581840 (no body yet)", 0x581840, __builtin_return_address(0)); }
QZ_NATIVE(0x581840, func_00581840, "ii");
void func_0057db58(uint32_t) { qzpc_trap("func_0057db58 (no body yet)", 0x57DB58, __builtin_return_address(0)); }
QZ_NATIVE(0x57DB58, func_0057db58, "vi");
void qzpc_movie_upload(void*, uint32_t, int32_t, int32_t) { QZPC_PENDING("qzpc_movie_upload"); }

#include "platform/sound/middleware.h"
#include "platform/runtime/bindings.h"

#include "platform/sound/adxm.h"
int func_0057f768(void*) { return qzpc_trap("func_0057f768 (no body yet)", 0x57F768, __builtin_return_address(0)); }
QZ_NATIVE(0x57F768, func_0057f768, "ip");
#include "platform/sound/cd_device.h"
void FUN_00557ae0(GuestAddress) { qzpc_trap("FUN_00557ae0 (no body yet)", 0x557AE0, __builtin_return_address(0)); }
QZ_NATIVE(0x557AE0, FUN_00557ae0, "vi");


