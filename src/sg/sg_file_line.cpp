// Reading one text line from an open engine file: through the file system's own read, then a
// seek back to just after the line feed, so it works on every registered file system.
#include <cstring>

#include "platform/runtime/bindings.h"
#include "sg/sg_fs.h"

GuestAddress func_004c0550(GuestAddress buffer, int32_t capacity, SgFile* file) {
  // Mend: a capacity below 2 would ask for capacity - 1 bytes, huge as unsigned; nothing fits.
  if (capacity < 2) return 0;
  int32_t n = qzsg_SgFread(qz_g2h(buffer), 1, static_cast<uint32_t>(capacity - 1), file);
  // A failed read (negative) reads nothing, like the end of the file.
  if (n <= 0) return 0;
  auto* b = static_cast<uint8_t*>(qz_g2h(buffer));
  for (int32_t i = 0; i < n;) {
    if (b[i] == 13 && i < n - 1 && b[i + 1] == 10) {
      std::memmove(b + i, b + i + 1, static_cast<size_t>(n - i - 1));
      --n;
      continue;
    }
    if (b[i] == 10) {
      b[i + 1] = 0;
      qzsg_SgFseek(file, i - n + 1, 1);  // from the current position: just after the line feed
      return buffer;
    }
    ++i;
  }
  b[n] = 0;
  return buffer;
}

QZ_NATIVE(0x4C0550, func_004c0550, "iiip");
