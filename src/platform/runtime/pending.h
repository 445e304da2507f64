// Runtime functions whose bodies come with later work; each traps by name until then.
#pragma once
#include <cstddef>
#include <cstdint>
