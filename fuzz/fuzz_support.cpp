/*
 * Puts fuzz input bytes on disk for parsers that need a path. One scratch file stays open and is
 * refilled per input, while folders live under one temporary root made on first use. Both rest on
 * process-wide state without locks, and a failed set-up step aborts instead of returning.
 */
#include "fuzz_target.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
  // Marks the file as gone, so a second call, such as the one at exit, does nothing.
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
  // Drops what a longer earlier input left behind.
  if (ftruncate(fd, 0) != 0) abort();
  for (size_t done = 0; done < size;) {
    const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) abort();
    done += static_cast<size_t>(n);
  }
  return path;
}

namespace {
std::string g_temp;

int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return remove(path) == 0 ? 0 : -1; }
// Depth-first order empties each folder before removing it; links are removed, not followed.
void remove_tree(const std::string& path) { nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); }
void remove_temp() {
  if (!g_temp.empty()) remove_tree(g_temp);
}
}  // namespace

std::string fresh_folder(const std::string& name) {
  if (g_temp.empty()) {
    const char* tmp = getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/vantrel-fuzz-XXXXXX";
    if (!mkdtemp(templ.data())) abort();
    g_temp = templ;
    atexit(remove_temp);
  }
  const std::string path = g_temp + "/" + name;
  remove_tree(path);
  if (mkdir(path.c_str(), 0755) != 0) abort();
  return path;
}

size_t write_files(const std::string& folder, const uint8_t* data, size_t size) {
  size_t at = 0;
  while (at < size) {
    const size_t name_length = data[at];
    if (at + 1 + name_length + 2 > size) break;
    const std::string name(reinterpret_cast<const char*>(data + at + 1), name_length);
    at += 1 + name_length;
    // The stored length is cut to the bytes left: with 6 bytes {1, 'a', 5, 0, 'x', 'y'}, 5 becomes
    // 2.
    const size_t length = std::min<size_t>(data[at] | size_t{data[at + 1]} << 8, size - at - 2);
    at += 2;
    if (!name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
        name.find('\0') == std::string::npos) {
      if (FILE* f = fopen((folder + "/" + name).c_str(), "wb")) {
        fwrite(data + at, 1, length, f);
        fclose(f);
      }
    }
    // Skipped names advance too, keeping later records aligned.
    at += length;
  }
  return at;
}

}  // namespace fuzz
