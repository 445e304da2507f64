// The running script command's parameters and return register.
#pragma once
#include <cstdint>

// Integer parameter n of the running command (0 = the first).
int32_t scrGetIntPara(int32_t n);
// Sets the running command's integer return value.
void scrSetIntReturnVal(int32_t value);
