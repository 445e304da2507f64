// The generated native-table row of a guest function address, or null.
#pragma once
#include <cstdint>

#include "platform/runtime/bindings.h"

inline const QzNativeRow* native_row(uint64_t guest) {
  for (size_t i = 0; i < qzpc_native_count; ++i)
    if (qzpc_native_table[i]->guest == guest) return qzpc_native_table[i];
  return nullptr;
}
