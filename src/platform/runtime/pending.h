// Runtime functions whose bodies come with later work; each traps by name until then.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/update_rate.h"
// func_0050d658, called by the start-up, has its body in the kernel.
#include "platform/runtime/kernel.h"
