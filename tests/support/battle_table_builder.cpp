/*
 * Serialises battle tables and their descriptors into strings, and writes the fusion-spell table
 * straight into guest memory. The string builders leave guest memory alone, so placing their
 * results there is the caller's job.
 */
#include "battle_table_builder.h"

#include <cstring>

#include "Battle/btl_table.h"
#include "Battle/dat_calc.h"
#include "platform/runtime/guest_memory.h"

namespace battle_table {

namespace {
void put32(std::string& s, uint32_t v) {
  char b[4];
  std::memcpy(b, &v, 4);
  s.append(b, 4);
}
}  // namespace

std::string build(const std::vector<std::string>& payloads, const std::vector<int64_t>& lengths) {
  std::string out;
  for (size_t i = 0; i < payloads.size(); ++i) {
    // A missing or negative entry keeps the true length; 0 counts as a lie.
    const bool lie = i < lengths.size() && lengths[i] >= 0;
    put32(out, lie ? static_cast<uint32_t>(lengths[i]) : static_cast<uint32_t>(payloads[i].size()));
    out += payloads[i];
    // Padding covers the prefix too: a 5-byte payload takes 4 + 5, padded to 16.
    out.resize((out.size() + 15) & ~size_t{15}, '\0');
  }
  return out;
}

std::string descriptor(uint32_t mainPath, uint32_t answerPath, const std::vector<uint32_t>& slots) {
  std::string out;
  put32(out, mainPath);
  put32(out, answerPath);
  // Slots beyond 20 are dropped, keeping 8 + 20 * 8 = 168 bytes.
  for (size_t i = 0; i < 20; ++i) {
    put32(out, i < slots.size() ? slots[i] : 0);
    put32(out, 0);
  }
  return out;
}

void plant_fusion_table(uint32_t at, uint16_t a, uint16_t b) {
  for (int32_t r = 0; r <= kDatLastFusionSpell - kDatFirstFusionSpell; ++r)
    *qz_guest_ptr<DatFusionSpellRow>(at + static_cast<uint32_t>(r) * sizeof(DatFusionSpellRow)) = {
        static_cast<uint16_t>(kDatFirstFusionSpell + r), a, b};
  qz_guest_write32(kBtlFusionSpellTableWord, at);
}

}  // namespace battle_table
