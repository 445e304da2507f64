// The ISO 9660 reader and the disc index on any image: the walk ends (however its folders link),
// every file it visits lies inside the image with a path of at most 511 characters, and an
// index, when one is built, is sorted and is freed again.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "platform/disc/disc_index.h"
#include "platform/disc/iso9660.h"

namespace {
struct Seen {
  uint64_t image_size;
};
void visit(void* state, const char* path, uint64_t offset, uint64_t size) {
  const uint64_t image = static_cast<Seen*>(state)->image_size;
  if (std::strlen(path) > kIsoPathMax || offset > image || size > image - offset) abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = fuzz::scratch_file(data, size);
  if (FILE* f = fopen(path.c_str(), "rb")) {
    Seen seen{size};
    iso_walk(f, 0, visit, &seen);
    fclose(f);
  }
  if (index_disc(path.c_str(), 1) == 0) {
    const DiscIndexEntry* e = disc_index_entries();
    for (size_t i = 1; i < disc_index_count(); ++i)
      if (cmp_entry(&e[i - 1], &e[i]) > 0) abort();
  }
  disc_index_clear();
  return 0;
}
