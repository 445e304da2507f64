// The social-link table file's tables as the loaded file's guest words reach them.
#include "Calendar/comu_table.h"

#include "Kernel/process.h"

namespace {
constexpr int32_t kThresholdLinks = 31;
constexpr int32_t kDayEventRows = 64;
constexpr uint32_t kDayEventRowBytes = 32;

template <class T>
T* table_at(GuestAddress word) {
  const GuestAddress table = qz_guest_read32(word);
  return table ? qz_guest_ptr<T>(table) : nullptr;
}
}  // namespace

int32_t* FUN_003bdd90(int32_t link) {
  if (link < 0 || link >= kThresholdLinks) return nullptr;
  return table_at<int32_t>(kComuThresholdRowWords + 4 * static_cast<GuestAddress>(link));
}

uint16_t* func_003bddd0() { return table_at<uint16_t>(kComuDefaultDaysWord); }

float FUN_003bdb80() {
  const float* f = table_at<float>(kComuMultiplierWord);
  return f ? *f : 1.0f;  // no table loaded: points count as they are
}

uint8_t* FUN_003beb10(int32_t n) {
  if (static_cast<uint32_t>(n) >= kDayEventRows) {
    Q_Assert("src/Calendar/comuTable", 0);
    return nullptr;  // no row past the table
  }
  uint8_t* rows = table_at<uint8_t>(kComuDayEventRowsWord);
  return rows ? rows + kDayEventRowBytes * static_cast<uint32_t>(n) : nullptr;
}
