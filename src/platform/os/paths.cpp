// Host paths: absolute normalised form, final (resolved) path and directory listing.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/os/files.h"

namespace {

// Turns host paths into an absolute form, either by text alone or through the file system with
// links resolved, and lists directories through a callback. Each entry point checks its arguments,
// passes the path through qz_host_wide, and only then measures it in UTF-16 units, because that
// count relies on valid UTF-8. Failures return -1, and results are built apart from the caller's
// buffer, which is written only once they are known to fit.
constexpr size_t kResolvedInputMax = 16384;
constexpr size_t kListPathMax = 4093;

// Number of UTF-16 units of valid UTF-8 text; qz_host_wide has checked it.
size_t utf16_units(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) == 0x80) continue;
    // A lead byte of 0xF0 or above starts a four-byte character, which takes a surrogate pair: C3
    // A9 counts 1, F0 9F 98 80 counts 2.
    n += c >= 0xF0 ? 2 : 1;
  }
  return n;
}

// The absolute, lexically normalised form of `path`; errno set on failure.
bool absolute_normalised(const char* path, std::string* out) {
  std::string full;
  if (path[0] != '/') {
    // getcwd allocates the buffer itself when given null, so it must be released with free.
    std::unique_ptr<char, decltype(&free)> cwd(getcwd(nullptr, 0), &free);
    if (!cwd) {
      if (errno == ERANGE) errno = ENAMETOOLONG;
      return false;
    }
    full = cwd.get();
    full += '/';
  }
  full += path;

  std::vector<std::string> parts;
  size_t i = 0;
  while (i < full.size()) {
    size_t j = full.find('/', i);
    if (j == std::string::npos) j = full.size();
    std::string part = full.substr(i, j - i);
    if (part == "..") {
      // At the root there is nothing to drop, so "/../a" gives "/a". Links are not consulted:
      // "/link/../a" becomes "/a" wherever link points.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    i = j + 1;
  }
  std::string result;
  for (const std::string& part : parts) {
    result += '/';
    result += part;
  }
  if (result.empty()) {
    // A trailing slash in the input is kept: "/a/./b/" gives "/a/b/", but "/a/b/.." gives "/a".
    result = "/";
  } else if (full.back() == '/') {
    result += '/';
  }
  *out = std::move(result);
  return true;
}

}  // namespace

int qz_os_extended_path(char* buffer, size_t size) {
  if (!buffer || size == 0 || memchr(buffer, 0, size) == nullptr || buffer[0] == 0) {
    errno = EINVAL;
    return -1;
  }
  if (qz_host_wide(buffer, nullptr) != 0) return -1;
  std::string result;
  if (!absolute_normalised(buffer, &result)) return -1;
  // The byte size and the UTF-16 length are separate limits, each leaving room for a terminator.
  if (utf16_units(result) > kQzHostPathMax - 1 || result.size() + 1 > size) {
    errno = ENAMETOOLONG;
    return -1;
  }
  memcpy(buffer, result.c_str(), result.size() + 1);
  return 0;
}

int qz_os_resolved_path(const char* path, char* out, size_t size) {
  if (!path || !out) {
    errno = EINVAL;
    return -1;
  }
  if (strnlen(path, kResolvedInputMax) >= kResolvedInputMax) {
    errno = ENAMETOOLONG;
    return -1;
  }
  if (size == 0 || size > static_cast<size_t>(INT32_MAX)) {
    errno = EINVAL;
    return -1;
  }
  if (qz_host_wide(path, nullptr) != 0) return -1;
  // realpath needs every component to exist, and its result is heap memory owned here.
  std::unique_ptr<char, decltype(&free)> real(realpath(path, nullptr), &free);
  if (!real) {
    switch (errno) {
      case ENOENT:
      case ENOTDIR:
        errno = ENOENT;
        break;
      case EACCES:
      case EPERM:
        errno = EACCES;
        break;
      case ENAMETOOLONG:
        break;
      default:
        errno = EIO;
        break;
    }
    return -1;
  }
  size_t len = strlen(real.get());
  if (utf16_units(real.get()) >= kQzHostPathMax || len + 1 > size) {
    errno = ENAMETOOLONG;
    return -1;
  }
  memcpy(out, real.get(), len + 1);
  return 0;
}

int qz_os_list_dir(const char* path, int (*callback)(const char* name, void* user), void* user) {
  if (!path || !callback) {
    errno = EINVAL;
    return -1;
  }
  if (!*path) {
    errno = ENOENT;
    return -1;
  }
  if (qz_host_wide(path, nullptr) != 0) return -1;
  if (utf16_units(path) >= kListPathMax) {
    errno = ENAMETOOLONG;
    return -1;
  }
  DIR* dir = opendir(path);
  if (!dir) {
    switch (errno) {
      case ENOENT:
      case ENOTDIR:
      case ENAMETOOLONG:
        break;
      case EACCES:
      case EPERM:
        errno = EACCES;
        break;
      default:
        errno = EIO;
        break;
    }
    return -1;
  }
  int result = 0;
  for (;;) {
    // readdir returns null both at the end and on an error, and only errno tells them apart; it is
    // cleared every round because the calls below may have set it.
    errno = 0;
    struct dirent* entry = readdir(dir);
    if (!entry) {
      if (errno != 0) {
        errno = EIO;
        result = -1;
      }
      break;
    }
    if (qz_host_wide(entry->d_name, nullptr) != 0) {
      errno = EINVAL;
      result = -1;
      break;
    }
    // A nonzero return stops the listing early and still counts as success. "." and ".." are
    // passed on too, and the name must be copied if it is to outlive the callback.
    if (callback(entry->d_name, user) != 0) break;
  }
  // closedir may change errno, so the loop's value is put back afterwards.
  int saved = errno;
  closedir(dir);
  errno = saved;
  return result;
}

int qz_os_list_dir_utf8(const char* path, int (*callback)(const char* name, void* user),
                        void* user) {
  return qz_os_list_dir(path, callback, user);
}
