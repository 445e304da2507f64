// What the shops' background rows share: their draws, the current sprite pack, console-data
// floats, the row's work area and the event's kind.
#pragma once
#include <cstdint>

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_shop_bg.h"
#include "Event/Fcl/fcl_shop_list_draw.h"
#include "platform/runtime/ee_float.h"

namespace fclbg {

inline const FclShopListDrawCalls& c() { return fclShopListDrawCalls(); }
inline GuestAddress pack() { return qz_guest_read32(kFclCurrentPackWord); }
inline float data_float(GuestAddress a) { return qzpc_ee_float(qz_guest_read32(a)); }
template <typename T>
T* work_of(void* row) {
  return qz_guest_ptr<T>(static_cast<FclShopBgRow*>(row)->work);
}
inline int16_t kind_of(const void* event) { return static_cast<const FclShopBgEvent*>(event)->kind; }
// Toward zero, keeping the low 16 bits.
inline int16_t trunc16(float f) { return static_cast<int16_t>(static_cast<int32_t>(f)); }

}  // namespace fclbg
