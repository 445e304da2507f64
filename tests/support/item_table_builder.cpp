/*
 * Packs test tables into two binary layouts, with numbers in host byte order. The item table joins
 * rows filled by offset, each block behind a header, while the model sets are appended field by
 * field. In both, counts given by the caller change only the headers, so they can disagree with
 * the rows that follow.
 */
#include "item_table_builder.h"

#include <cstring>

namespace item_table {

void put16(std::string& row, uint32_t offset, uint16_t v) {
  if (row.size() < offset + 2) row.resize(offset + 2);
  std::memcpy(&row[offset], &v, 2);
}
void put32(std::string& row, uint32_t offset, uint32_t v) {
  // A short row grows with zeroes: writing at offset 8 of an empty row makes it 12 bytes long.
  if (row.size() < offset + 4) row.resize(offset + 4);
  std::memcpy(&row[offset], &v, 4);
}

std::string build(const File& file) {
  std::string out;
  for (size_t b = 0; b < 13; ++b) {
    std::string header(16, '\0');
    // A negative count stands for the number of whole rows present.
    const auto n = file.counts[b] >= 0 ? static_cast<uint32_t>(file.counts[b])
                                       : static_cast<uint32_t>(file.rows[b].size() / kRowBytes[b]);
    put32(header, 0, n);
    out += header + file.rows[b];
  }
  out += std::string(16, '\0') + file.calendar;
  return out;
}

}  // namespace item_table

namespace ps_model {

namespace {
template <typename T>
void put(std::string& s, T v) {
  // The argument's type alone sets the field's width.
  s.append(reinterpret_cast<const char*>(&v), sizeof v);
}
}  // namespace

std::string build(const Set& set0, const Set& set1, const int32_t* counts) {
  const Set* sets[2] = {&set0, &set1};
  std::string out;
  for (int s = 0; s < 2; ++s) {
    put(out, counts ? counts[2 * s] : static_cast<int32_t>(sets[s]->records.size()));
    put(out, counts ? counts[2 * s + 1] : static_cast<int32_t>(sets[s]->rotations.size()));
    put(out, uint64_t{0xDEADBEEFCAFEF00D});  // address words the loader does not read
  }
  // Both 16-byte headers come first, so set 0 starts at byte 32.
  for (const Set* set : sets) {
    for (const Record& r : set->records) {
      for (int16_t o : r.offset) put(out, o);
      put(out, r.startAnimation);
      put(out, r.scale);
      put(out, r.turn);
      put(out, r.opacity);
      put(out, r.rotation);
      out.append(reinterpret_cast<const char*>(r.ambient), 4);
      out.append(reinterpret_cast<const char*>(r.directional), 4);
      put(out, r.screenX);
      put(out, r.screenY);
    }
    for (const auto& rot : set->rotations)
      for (float f : rot) put(out, f);
  }
  return out;
}

}  // namespace ps_model
