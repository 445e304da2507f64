#include "fuzz_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "../tests/platform/guestlib/decimal_fixture.h"

namespace fuzz {

GuestReent* guest_library() { return decimal_fixture::set_up(); }

namespace {
std::string path;
int fd = -1;
}  // namespace

void scratch_remove() {
  if (fd < 0) return;
  close(fd);
  unlink(path.c_str());
  fd = -1;
}

const std::string& scratch_file(const uint8_t* data, size_t size) {
  static const bool cleanup = atexit(scratch_remove) == 0;
  (void)cleanup;
  if (fd < 0) {
    const char* tmp = getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/vantrel-fuzz-XXXXXX";
    fd = mkstemp(templ.data());
    if (fd < 0) abort();
    path = templ;
  }
  if (ftruncate(fd, 0) != 0) abort();
  for (size_t done = 0; done < size;) {
    const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) abort();
    done += static_cast<size_t>(n);
  }
  return path;
}

}  // namespace fuzz
