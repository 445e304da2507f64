// Middleware and system-library stand-ins.
#include "platform/guestlib/stubs.h"

#include "platform/runtime/bindings.h"
#include "platform/sound/sound.h"

// The console computes these sizes in 32-bit registers: sums and products wrap, divisions
// truncate toward zero.
namespace {
// The work is done unsigned because signed overflow is undefined in C++; 2147483647 + 1 comes out
// as -2147483648.
int32_t add32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t mul32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
// x * 25,000 / 44.
int32_t samples(int32_t x) { return mul32(x, 25000) / 44; }
// Whole 2,048-byte units: one unit more than y rounded down (so a full unit more when y is whole).
int32_t units(int32_t y) { return mul32(add32(y, 2048) / 2048, 2048); }
}  // namespace

// Reads words 0 to 4 and 6 to 9 of w, which must not be null. With words 0 to 9 as 0, 2, 44000, 1,
// 1, 0, 0, 0, 0, 0: r is 44, samples(88) is 50000, units gives 51200, b is 51236 + 33152 + 76 =
// 84464, and the result is 84464 + 68 + 464 = 84996.
int32_t ACSSVR_CalcWorkCprm(uint32_t, const int32_t* w) {
  // The remainder is dropped before any scaling, so 44100 counts as 44.
  const int32_t r = w[2] / 1000;
  const int32_t frames = add32(w[0], 1);
  int32_t b;
  if (w[7] != 0 && w[9] != 0) {
    // 34212 is 34176 + 36: with w[9] set, a fixed 34176 takes the place of 16576 * w[1], here once
    // per w[3].
    b = add32(mul32(add32(units(mul32(frames, samples(r))), 34212), w[3]), 80);
  } else if (w[7] != 0) {
    b = add32(mul32(add32(add32(units(mul32(frames, samples(mul32(r, w[1])))), mul32(16576, w[1])), 36), w[3]), 80);
  } else if (w[9] != 0) {
    // 34252 is 34176 + 76, so the fixed block is counted once here, not per w[4].
    b = add32(mul32(add32(units(mul32(frames, samples(r))), 36), w[4]), 34252);
  } else {
    b = add32(add32(mul32(add32(units(mul32(frames, samples(mul32(r, w[1])))), 36), w[4]), mul32(16576, w[1])), 76);
  }
  int32_t c = add32(b, w[8] != 0 ? 12356 : 68);
  // Doubling comes before the last two additions, so the 464 and the 4 bytes per w[3] are counted
  // once.
  if (w[6] != 0) c = mul32(c, 2);
  c = add32(c, 464);
  if (w[7] != 0) c = add32(c, mul32(4, w[3]));
  return c;
}
QZ_NATIVE(0x534E28, ACSSVR_CalcWorkCprm, "iip");

// The sum is returned even when outs are null, so a caller can ask for the total alone.
static int32_t work_sizes(int32_t* a, int32_t* b, int32_t* c, int32_t va, int32_t vb, int32_t vc) {
  if (a) *a = va;
  if (b) *b = vb;
  if (c) *c = vc;
  return va + vb + vc;
}

int32_t MWSST_CalcAdxWorkSize(int32_t* a, int32_t* b, int32_t* c) { return work_sizes(a, b, c, 149988, 40000, 2048); }
QZ_HOSTFN(MWSST_CalcAdxWorkSize, "ippp");

int32_t MWSST_CalcAixWorkSize(int32_t* a, int32_t* b, int32_t* c) { return work_sizes(a, b, c, 431404, 81000, 8192); }
QZ_HOSTFN(MWSST_CalcAixWorkSize, "ippp");

int32_t RFTGT_Wait100MicroSec() {
  // volatile keeps the compiler from removing the empty loop; how long it takes depends on the
  // host processor.
  for (volatile int32_t n = 7551; n > 0;) n = n - 1;
  return 0;
}
QZ_HOSTFN(RFTGT_Wait100MicroSec, "i");

// Word i of a guest record.
static uint32_t record_word(GuestAddress record, uint32_t i) { return qz_guest_read32(record + 4 * i); }
static void set_record_word(GuestAddress record, uint32_t i, uint32_t v) { qz_guest_write32(record + 4 * i, v); }

// a, b and c live in words 3, 4 and 2, the same order SFXA_SetLumiPrm writes.
void SFXA_GetLumiPrm(GuestAddress handle, int32_t* a, int32_t* b, int32_t* c) {
  // Without a record there is nothing to read: the outs get 0.
  const int32_t va = handle ? static_cast<int32_t>(record_word(handle, 3)) : 0;
  const int32_t vb = handle ? static_cast<int32_t>(record_word(handle, 4)) : 0;
  const int32_t vc = handle ? static_cast<int32_t>(record_word(handle, 2)) : 0;
  if (a) *a = va;
  if (b) *b = vb;
  if (c) *c = vc;
}
QZ_HOSTFN(SFXA_GetLumiPrm, "vippp");

void SFXA_SetLumiPrm(GuestAddress handle, int32_t a, int32_t b, int32_t c) {
  if (!handle) return;
  set_record_word(handle, 3, static_cast<uint32_t>(a));
  set_record_word(handle, 4, static_cast<uint32_t>(b));
  set_record_word(handle, 2, static_cast<uint32_t>(c));
  // Word 1 is set to 1 on every store, even of unchanged values; SFXA_GetLumiPrm does not read it.
  set_record_word(handle, 1, 1);
}
QZ_HOSTFN(SFXA_SetLumiPrm, "viiii");

int32_t func_0059bcd0(GuestAddress handle, int32_t index) {
  if (!handle) return 0;
  // Entries are 68 bytes apart from byte 7996, so index 2 is at 8132; a nonzero first word means
  // in use.
  const GuestAddress entry = handle + 7996u + 68u * static_cast<uint32_t>(index);
  return qz_guest_read32(entry) != 0 ? 1 : 0;
}
QZ_NATIVE(0x59BCD0, func_0059bcd0, "iii");

int32_t func_00507050(uint32_t* client, uint32_t value, int32_t) {
  // A null client is skipped and still returns 0.
  if (client) client[9] = value;
  return 0;
}
QZ_NATIVE(0x507050, func_00507050, "ipii");

uint32_t func_0050b620(uint32_t size) { return func_0050b690(0, size, 0); }
QZ_NATIVE(0x50B620, func_0050b620, "ii");

int32_t func_0051c3b8() { return 1; }
QZ_NATIVE(0x51C3B8, func_0051c3b8, "i");
// Goes through func_0051c3b8 so that both entry points give the same result.
int32_t sceDbcInit() { return func_0051c3b8(); }
QZ_HOSTFN(sceDbcInit, "i");

int32_t func_004f72d0(uint32_t) { return 1; }
QZ_NATIVE(0x4F72D0, func_004f72d0, "ii");
int32_t func_004f72f0(uint32_t) { return 1; }
QZ_NATIVE(0x4F72F0, func_004f72f0, "ii");
