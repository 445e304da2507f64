// The texts a request shows: the names of its requirement and reward and the message variables
// (names, counts, item ids and ranks, fee, end date and number) filled from its record.
#include <cstring>

#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_helpers.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/dat.h"
#include "Text/itfMesMng.h"
#include "Text/text.h"
#include "platform/guestlib/printf.h"

namespace {

// Every buffer given to fclShopFormatSlotName must hold at least this many bytes, because the
// writers take no size from the caller.
constexpr uint32_t kNameBytes = 32;
constexpr int32_t kItemValueKind = 17;
constexpr int32_t kRequestTextHandle = 8;
constexpr int32_t kRequestHelpKind = 6;
constexpr int32_t kEngineAllocFlag = 5156;
// Strides of the two fixed-width name tables: enemy id 2 starts at byte 38, and id 2 of the other
// table at byte 34.
constexpr uint32_t kEnemyNameBytes = 19;
constexpr uint32_t kSemblanNameBytes = 17;

// Copying bytes avoids any alignment demand on the address.
uint16_t read16(GuestAddress a) {
  uint16_t v;
  std::memcpy(&v, qz_g2h(a), 2);
  return v;
}

// Keeps the low bits and extends their sign by flipping the top bit and subtracting it. With 6
// bits, 12 gives 44 - 32 = 12 and 63 gives 31 - 32 = -1. The width must be from 1 to 31.
int32_t signed_bits(uint32_t v, int bits) {
  const uint32_t m = 1u << (bits - 1);
  v &= (1u << bits) - 1;
  return static_cast<int32_t>(v ^ m) - static_cast<int32_t>(m);
}

// Bounded to the 32-byte buffer (the console's sprintf was unbounded).
void put_text(char* buffer, const char* text) { qzpf_snprintf(buffer, kNameBytes, "%s", 0, text); }
void put_integer(char* buffer, int32_t value) {
  qzpf_snprintf(buffer, kNameBytes, qz_guest_ptr<char>(kFclIntegerFormat), 0, value);
}

// Lets fill serve both destinations, the current message window and a window found by handle, with
// the same slot numbers.
struct Sink {
  void (*text)(int32_t slot, const char* text);
  void (*value)(int32_t slot, int32_t kind, int32_t value);
};

// The slot numbers are a contract with the message texts. One buffer serves all text slots in
// turn, and slot 4 is not written.
void fill(int32_t request, const Sink& sink) {
  const GuestAddress at = fclShopRequestRecordAddress(request);
  const FclRequest* r = fclShopRequestRecord(request);
  char buffer[kNameBytes];
  auto name = [&](int32_t slot, int32_t kind, uint32_t target) {
    // fclShopFormatSlotName writes nothing for an unknown kind; clearing first makes that an empty
    // text instead of the previous slot's.
    std::memset(buffer, 0, sizeof buffer);
    fclShopFormatSlotName(buffer, kind, at + target);
    sink.text(slot, buffer);
  };
  auto integer = [&](int32_t slot, int32_t value) {
    std::memset(buffer, 0, sizeof buffer);
    put_integer(buffer, value);
    sink.text(slot, buffer);
  };
  name(0, r->needKind, 28);
  integer(1, r->needCount);
  // Only an item has an id and a rank to pass on; for other kinds slots 2 and 3 are left as they
  // were.
  if (r->needKind == 0) {
    sink.value(2, kItemValueKind, r->needTarget);
    // Bit 1 of the match mode forces the value 2. Otherwise the low four bits are read as signed,
    // so 7 stays 7 and 15 becomes -1.
    sink.value(3, kItemValueKind, (r->matchMode & 2) ? 2 : signed_bits(static_cast<uint16_t>(r->needExtra), 4));
  }
  name(5, r->rewardKind, 40);
  integer(6, r->rewardCount);
  if (r->rewardKind == 0) {
    sink.value(7, kItemValueKind, r->rewardTarget);
    sink.value(8, kItemValueKind, signed_bits(r->rewardExtra, 4));
  }
  integer(9, static_cast<int32_t>(r->fee));
  // Slot 10 takes bits 6 to 11 and slot 11 bits 0 to 5: an end word of 0x1305 gives 12 and 5. The
  // four bits above them are masked off.
  integer(10, signed_bits(r->endWord >> 6, 6));
  integer(11, signed_bits(r->endWord, 6));
  integer(12, r->listNumber);
}

}  // namespace

// The kind decides how the target is read: as a 16-bit id for names, as a whole 32-bit number for
// kind 3, or not at all for the fixed text. An unknown kind leaves the buffer untouched.
void fclShopFormatSlotName(char* buffer, int32_t kind, GuestAddress target) {
  const uint16_t id = read16(target);
  switch (kind) {
    case 0: put_text(buffer, datGetItemName(id, read16(target + 2) & 0xF)); break;
    case 1: put_text(buffer, qz_guest_ptr<char>(qz_guest_read32(kFclEnemyNamesWord) + kEnemyNameBytes * id)); break;
    case 2: put_text(buffer, qz_guest_ptr<char>(qz_guest_read32(kDatSemblanNamesWord) + kSemblanNameBytes * id)); break;
    case 3: put_integer(buffer, static_cast<int32_t>(qz_guest_read32(target))); break;
    case 4: put_text(buffer, "oooooooo"); break;
    default: break;
  }
}

void fclShopSetRequestWindowVariables(int32_t request) {
  fill(request, {nmMesWindowSetCurrentString, nmMesWindowSetCurrentValue});
}

void fclShopSetRequestTextVariables(int32_t request) {
  fill(request, {[](int32_t slot, const char* text) {
                   itfMesMngSetVariableText(nmMesWindowGetHandle(kRequestTextHandle), slot, text);
                 },
                 [](int32_t slot, int32_t kind, int32_t value) {
                   // The sink receives the kind before the value, while the message manager takes
                   // the value first; hence the swapped order.
                   itfMesMngSetVariable(nmMesWindowGetHandle(kRequestTextHandle), slot, value, kind);
                 }});
}

// The request's title (drawn from list drawing, so the message manager takes its text objects
// from the engine allocator while flag 5156 is set) and its detail, as help texts of kind 6.
int32_t FUN_00403130(int32_t x, int32_t y, int32_t depth, int32_t colour, int32_t style, int32_t palette,
                     int32_t request) {
  datSetFlag(kEngineAllocFlag, 1);
  fclShopSetRequestTextVariables(request);
  // The flag is cleared before the title is drawn, so it covers the variable filling alone.
  datSetFlag(kEngineAllocFlag, 0);
  nmHelpMessageDraw(x, y, depth, static_cast<uint32_t>(colour), style, palette, kRequestHelpKind,
                    fclShopRequestRecord(request)->titleId);
  return 0;
}

// Fills the same variables as the title but leaves the allocator flag alone.
int32_t FUN_00403220(int32_t x, int32_t y, int32_t depth, int32_t colour, int32_t style, int32_t palette,
                     int32_t request) {
  fclShopSetRequestTextVariables(request);
  nmHelpMessageDraw(x, y, depth, static_cast<uint32_t>(colour), style, palette, kRequestHelpKind,
                    fclShopRequestRecord(request)->detailId);
  return 0;
}
