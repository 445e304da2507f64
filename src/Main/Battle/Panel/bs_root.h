// Battle panels: the start-up resources.
#pragma once
#include <cstdint>

void bsRootInit();
