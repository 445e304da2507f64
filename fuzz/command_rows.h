// The script command table's rows that have a body: the locations of the binding tables' patch
// rows (gathered by the build from the code) that lie in the table, every unit's commands.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Script/scrTraceCode.h"
#include "platform/runtime/bindings.h"

namespace command_rows {

constexpr int32_t kEntries = 502;  // the table's entries in the executable's data

inline std::vector<uint32_t> with_body() {
  std::vector<uint32_t> rows;
  constexpr uint64_t kEnd = kScrCommandTable + uint64_t{kEntries} * sizeof(ScrCommandEntry);
  for (size_t i = 0; i < qzpc_patch_count; ++i) {
    const uint64_t at = qzpc_patch_table[i]->location;
    if (at >= kScrCommandTable && at < kEnd && (at - kScrCommandTable) % sizeof(ScrCommandEntry) == 0)
      rows.push_back(static_cast<uint32_t>(at));
  }
  return rows;
}

}  // namespace command_rows
