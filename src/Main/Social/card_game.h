// Post-battle card game: the card mesh set-up.
#pragma once
#include <cstdint>

int func_0020c8d0();
