// An archive the file service has loaded, made from a fuzz input: the bytes lie at the end of
// guest RAM and a parsed archive request names them, as the disc read would leave it.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_target.h"
#include "Kernel/h_cdvd.h"
#include "sg_test_arena.h"

namespace fuzz {

// The input's bytes at the end of guest RAM; their guest address.
inline GuestAddress place_at_ram_end(const uint8_t* data, uint32_t size) {
  const GuestAddress image = kGuestRamEnd - size;
  FUZZ_UNPOISON(qz_g2h(image), size);
  if (size) std::memcpy(qz_g2h(image), data, size);
  return image;
}

// A loaded, parsed archive request for `name` over the `size` bytes at `image`, from the test arena.
inline HCdvdRequest* loaded_archive_request(const char* name, GuestAddress image, uint32_t size) {
  auto* request = static_cast<HCdvdRequest*>(sgtest::arena_calloc(1, sizeof(HCdvdRequest), 0));
  if (!request) abort();
  std::strcpy(request->name, name);
  request->archive = 1;
  request->data = image;
  request->size = request->size2 = size;
  H_Cdvd_ParseArchive(&request->caller_buffer);
  return request;
}

}  // namespace fuzz
