// Calls of the emulated sound-processor driver: a module, a function and a 14-word argument block.
// The shims below pack their words into the block (the rest stay 0) and return the driver's word.
#pragma once
#include <cstdint>

struct SdrCall {
  uint32_t module;
  uint32_t function;
  uint32_t words[14];
};

// The emulated driver.
int32_t qzpc_sdr_call(const SdrCall& call);
// Puts a stand-in in the driver's place (null: the emulated driver again); tests record with it.
using QzSdrDriver = int32_t (*)(const SdrCall& call);
void qzpc_sdr_use_driver(QzSdrDriver driver);

int32_t func_0051db00(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);  // module 0, function 2
int32_t func_0051dbc0(int32_t a, int32_t b, int32_t c, int32_t d);             // module 0, function 10
int32_t func_0051dc70(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f);  // 0x1000000, 0
int32_t func_0051dd48(int32_t a, int32_t b);                                   // 0x1000000, 1
int32_t func_0051ddf0(int32_t a, int32_t b, int32_t c, int32_t d);             // 0x4000000, 0
int32_t func_0051deb0(int32_t a, int32_t b);                                   // 0x4000000, 1
int32_t func_0051df58(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);  // 0x4000000, 2
int32_t func_0051e028(int32_t a, int32_t b, int32_t c, int32_t d);             // 0x4000000, 3
