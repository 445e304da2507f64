// The targets the plain driver holds: each target's entry under its name, ended by a null row.
#pragma once
#include <cstddef>
#include <cstdint>

struct FuzzReplayTarget {
  const char* name;
  int (*run)(const uint8_t* data, size_t size);
};

extern const FuzzReplayTarget kFuzzReplayTargets[];
