// The message text walk: the input is a text (not 0-ended: the page end bounds it, and a fence
// follows); walked with every tag and code recorded, and scanned for the head in its first two
// bytes. The read position must stay inside the text and every walk must end.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "Text/fr_font.h"
#include "Text/fr_tag_table.h"
#include "platform/runtime/guest_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz::guest_library() || size > 4096) return 0;
  constexpr GuestAddress kText = 0x01C40000;
  // Empty handler slots: the scanner calls nothing, the walk still runs its tag reading.
  std::memset(qz_g2h(kFrTagTable), 0, 4 * (kFrTagLast + 1));
  auto* text = static_cast<uint8_t*>(qz_g2h(kText));
  if (size) std::memcpy(text, data, size);
  FUZZ_POISON(text + size, 1);
  struct Seen { uint32_t size; uint32_t events; } seen{static_cast<uint32_t>(size), 0};
  FrTextBuilder b{};
  b.text = kText;
  FrTextWalk w{[](void* c, int32_t head, FrTextBuilder* bb) -> int32_t {
                 auto* s = static_cast<Seen*>(c);
                 if ((head >> 8) < 0xF1 || (head >> 8) > 0xFF || bb->readPos < 2 ||
                     uint32_t(bb->readPos) + 2 * ((head >> 8) & 15) - 2 > s->size)
                   abort();
                 ++s->events;
                 return 0;
               },
               [](void* c, uint16_t, FrTextBuilder* bb) {
                 auto* s = static_cast<Seen*>(c);
                 if (bb->readPos < 1 || uint32_t(bb->readPos) > s->size) abort();
                 ++s->events;
               },
               &seen, static_cast<uint32_t>(size)};
  frTextWalkRun(&b, w);
  if (seen.events > size || uint32_t(b.readPos) > size) abort();
  FUZZ_UNPOISON(text + size, 1);
  return 0;
}
