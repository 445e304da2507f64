// Pieces the container and card-image readers share: names taken from fixed fields and the
// file list of an archive being decoded.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/save/sidecar.h"

namespace qzsave {
inline uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// The card date and time stored at p.
inline McDateTime time_at(const uint8_t* p) {
  McDateTime t;
  memcpy(&t, p, sizeof t);
  return t;
}
// The name in a fixed field (up to its width or the first NUL) into out (33 bytes) when it is
// 1 to 32 printable ASCII characters, not "." or "..", without <>:"/\|?* and not ending with a
// space or ".".
bool field_name(const uint8_t* field, size_t width, char* out);
// Appends one file with a heap copy of its data, checking its name, the count, duplicates and
// the sizes. 0 or -1.
int add(SaveArchive* archive, const uint8_t* name_field, size_t width, const uint8_t* data,
        uint64_t size, McDateTime created, McDateTime modified, char* message, size_t message_size);
// Appends one file (name at most 32 characters, no checks) with a heap copy of its data; the
// archive must have room. 0, or -1 when out of memory.
int append(SaveArchive* archive, const char* name, const uint8_t* data, uint64_t size,
           McDateTime created, McDateTime modified);
}  // namespace qzsave
