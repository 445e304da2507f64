// After-image resource images, laid out as the model files store them.
#include "afpack_builder.h"

#include <cstring>

namespace afpack_test {

namespace {
// Appends the object bytes of `v` in the host's byte order. Calls name T explicitly because it
// alone sets the field's width in the image.
template <class T>
void put(std::vector<uint8_t>& out, T v) {
  uint8_t b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  out.insert(out.end(), b, b + sizeof(T));
}
// A negative `given` selects the real count; either is cut to 16 bits, so 65537 is stored as 1.
uint16_t count_of(int32_t given, size_t actual) { return uint16_t(given < 0 ? actual : size_t(given)); }
}  // namespace

std::vector<uint8_t> Image::bytes() const {
  std::vector<uint8_t> out;
  put<uint32_t>(out, version);
  put<uint32_t>(out, word4);
  // Counts go trails, shapes, materials, though the records follow as shapes, materials, trails.
  put<uint16_t>(out, count_of(trail_count, trails.size()));
  put<uint16_t>(out, count_of(shape_count, shapes.size()));
  put<uint16_t>(out, count_of(material_count, materials.size()));
  put<uint16_t>(out, 0);
  for (const Shape& s : shapes) {
    put<int16_t>(out, s.id);
    put<uint16_t>(out, 0);
    for (float w : s.w) put<float>(out, w);
  }
  for (const Material& m : materials) {
    put<int16_t>(out, m.id);
    put<uint16_t>(out, m.flags);
    put<int16_t>(out, m.must_be_zero[0]);
    put<int16_t>(out, m.must_be_zero[1]);
    put<uint32_t>(out, 0xDDDDDDDD);  // not read
    for (const auto& c : m.colour) out.insert(out.end(), c, c + 4);
  }
  for (const Trail& t : trails) {
    // Bytes, two per word: the default stream has 1 + 3 + 1 words, so 10. A `stored_size` changes
    // this number only, not the words written.
    const uint32_t size =
        t.stored_size < 0 ? uint32_t(2 * t.stream.words.size()) : uint32_t(t.stored_size);
    put<uint16_t>(out, 0xEEEE);
    put<uint16_t>(out, t.shape);
    put<uint16_t>(out, t.material);
    put<uint16_t>(out, 0xEEEE);
    put<uint32_t>(out, t.helper_a);
    put<uint32_t>(out, t.helper_b);
    put<uint16_t>(out, t.history);
    put<uint16_t>(out, t.segments);
    // Version 100 records take 24 bytes before the stream; any other version takes 32.
    if (version == 100) {
      put<uint32_t>(out, size);
    } else {
      put<uint16_t>(out, t.type);
      put<uint16_t>(out, 0xEEEE);
      put<float>(out, t.parameter);
      put<uint32_t>(out, size);
    }
    // No padding follows, so an odd word count leaves the next trail off 4-byte alignment.
    for (uint16_t w : t.stream.words) put<uint16_t>(out, w);
  }
  return out;
}

}  // namespace afpack_test
