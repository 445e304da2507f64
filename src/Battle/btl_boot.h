// Battle core: the boot-time set-up.
#pragma once
#include <cstdint>

void btlBootInit();
