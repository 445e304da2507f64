// The driver-call shims: each packs its argument words into the driver's 14-word block.
#include "platform/sound/sdr.h"

#include <initializer_list>

#include "platform/runtime/bindings.h"

namespace {

// Turns guest calls with separate arguments into driver calls. Each shim fixes a module and
// function, and call packs the arguments in order and hands the block to sDriver, or to the
// emulated driver while sDriver is null. The result comes back unchanged.
QzSdrDriver sDriver = nullptr;

// The words are not counted against the block's 14, so a new shim must not pass more; the longest
// here passes 6. The module number sits in the top byte: 0x4000000 reaches qzsdr_command as module
// 4.
int32_t call(uint32_t module, uint32_t function, std::initializer_list<int32_t> words) {
  SdrCall c{module, function, {}};
  int i = 0;
  for (int32_t w : words) c.words[i++] = static_cast<uint32_t>(w);
  return sDriver ? sDriver(c) : qzpc_sdr_call(c);
}

}  // namespace

void qzpc_sdr_use_driver(QzSdrDriver driver) { sDriver = driver; }

int32_t func_0051db00(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) { return call(0, 2, {a, b, c, d, e}); }
QZ_NATIVE(0x51DB00, func_0051db00, "iiiiii");
int32_t func_0051dbc0(int32_t a, int32_t b, int32_t c, int32_t d) { return call(0, 10, {a, b, c, d}); }
QZ_NATIVE(0x51DBC0, func_0051dbc0, "iiiii");
int32_t func_0051dc70(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f) {
  return call(0x1000000, 0, {a, b, c, d, e, f});
}
QZ_NATIVE(0x51DC70, func_0051dc70, "iiiiiii");
int32_t func_0051dd48(int32_t a, int32_t b) { return call(0x1000000, 1, {a, b}); }
QZ_NATIVE(0x51DD48, func_0051dd48, "iii");
int32_t func_0051ddf0(int32_t a, int32_t b, int32_t c, int32_t d) { return call(0x4000000, 0, {a, b, c, d}); }
QZ_NATIVE(0x51DDF0, func_0051ddf0, "iiiii");
int32_t func_0051deb0(int32_t a, int32_t b) { return call(0x4000000, 1, {a, b}); }
QZ_NATIVE(0x51DEB0, func_0051deb0, "iii");
int32_t func_0051df58(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) { return call(0x4000000, 2, {a, b, c, d, e}); }
QZ_NATIVE(0x51DF58, func_0051df58, "iiiiii");
int32_t func_0051e028(int32_t a, int32_t b, int32_t c, int32_t d) { return call(0x4000000, 3, {a, b, c, d}); }
QZ_NATIVE(0x51E028, func_0051e028, "iiiii");
