// Host files: strict UTF-8 path checks, opening, creating and removing, positional reads, file
// identity and environment variables.
#include "platform/os/files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// These wrappers give each host call the exact signature of its table entry; open() itself is
// variadic, so its address could not be stored there directly.
int host_open(const char* path, int flags, unsigned mode) { return open(path, flags, mode); }
long host_read(int fd, void* buffer, size_t length) { return read(fd, buffer, length); }
long host_write(int fd, const void* buffer, size_t length) { return write(fd, buffer, length); }
int host_fsync(int fd) { return fsync(fd); }
int host_close(int fd) { return close(fd); }
int host_rename(const char* from, const char* to) { return rename(from, to); }
// The kernel tests for `to` and renames in a single step. AT_FDCWD resolves relative paths against
// the working directory, as plain rename does.
int host_rename_noreplace(const char* from, const char* to) {
  return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}
int host_mkdir(const char* path, unsigned mode) { return mkdir(path, mode); }
int host_rmdir(const char* path) { return rmdir(path); }
int host_unlink(const char* path) { return unlink(path); }

// The entries are positional and must follow the field order of QzFileOps. Several neighbours
// share a type (fsync and close, rmdir and unlink), so a swapped pair would still compile.
constexpr QzFileOps kHostOps = {host_open,  host_read,  host_write,
                                host_fsync, host_close, host_rename,
                                host_rename_noreplace, host_mkdir, host_rmdir,
                                host_unlink};
const QzFileOps* sOps = &kHostOps;

// One unit less than the buffer holds, so the terminator of the longest path lands at index 4,095.
constexpr size_t kWideUnitsMax = kQzHostPathMax - 1;
// Linux moves at most a little under 2 GiB in one read, so larger requests are cut into 1 GiB
// pieces.
constexpr size_t kPreadPiece = size_t{1} << 30;

// The terminating zero is no continuation byte, so a sequence cut off by the end of the string
// fails here. The callers test p[1], p[2] and p[3] in that order and stop at the first failure,
// which keeps them from reading past the terminator.
bool is_cont(unsigned char c) { return (c & 0xC0) == 0x80; }

// Validates `s` as UTF-8 and counts its UTF-16 units, writing up to `limit` of them to `out` when
// given. Returns false (EINVAL) on the first bad sequence.
bool utf8_to_utf16(const char* s, char16_t* out, size_t limit, size_t* units) {
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  size_t n = 0;
  // Counting goes on past `limit` although storing stops, so the caller learns the full length and
  // can tell a path that is too long from a malformed one.
  auto put = [&](char16_t u) {
    if (out && n < limit) out[n] = u;
    ++n;
  };
  while (*p) {
    unsigned char c = p[0];
    uint32_t cp;
    if (c < 0x80) {
      cp = c;
      p += 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
      if (!is_cont(p[1])) return false;
      cp = ((c & 0x1Fu) << 6) | (p[1] & 0x3Fu);
      p += 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      if (!is_cont(p[1]) || !is_cont(p[2])) return false;
      // For example E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC.
      cp = ((c & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
      if (cp < 0x800) return false;                   // overlong
      if (cp >= 0xD800 && cp <= 0xDFFF) return false;  // surrogate
      p += 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      if (!is_cont(p[1]) || !is_cont(p[2]) || !is_cont(p[3])) return false;
      cp = ((c & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
      if (cp < 0x10000 || cp > 0x10FFFF) return false;  // overlong or beyond Unicode
      p += 4;
    } else {
      return false;  // continuation byte, 0xC0/0xC1 or a lead above 0xF4
    }
    // Code points beyond 16 bits take two units. U+1F600 less 0x10000 is 0xF600: its upper ten
    // bits, 0x3D, give 0xD83D and its lower ten, 0x200, give 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(static_cast<char16_t>(0xD800 + (cp >> 10)));
      put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      put(static_cast<char16_t>(cp));
    }
  }
  *units = n;
  return true;
}

// Checks a UTF-8 text against a limit in UTF-16 units; sets `err` for the failure.
int check_utf8(const char* s, size_t max_units, int err) {
  // With no output and a limit of 0 the converter only validates and counts. `err` is used for
  // excess length alone; null or malformed text is EINVAL.
  size_t units = 0;
  if (!s || !utf8_to_utf16(s, nullptr, 0, &units)) {
    errno = EINVAL;
    return -1;
  }
  if (units > max_units) {
    errno = err;
    return -1;
  }
  return 0;
}

uint64_t nanoseconds(int64_t sec, int64_t nsec) {
  return static_cast<uint64_t>(sec * 1000000000 + nsec);
}

}  // namespace

const QzFileOps* qz_os_file_ops() { return sOps; }
const QzFileOps* qz_os_file_ops_host() { return &kHostOps; }
// Because null is turned into the host table, sOps is never null and the calls through it need no
// check.
void qz_os_file_ops_set(const QzFileOps* ops) { sOps = ops ? ops : &kHostOps; }

int qz_os_write_new_file(const char* path, const void* data, size_t size, bool durable) {
  // Null data with size 0 is accepted and creates an empty file.
  if (!data && size) {
    errno = EINVAL;
    return -1;
  }
  if (qz_host_wide(path, nullptr) != 0) return -1;
  int fd;
  do {
    fd = sOps->open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  // Nothing is deleted on this path: with O_EXCL the failure may mean that the name belongs to an
  // existing file, which must survive.
  if (fd < 0) return -1;
  const auto* p = static_cast<const unsigned char*>(data);
  int err = 0;
  while (size > 0 && !err) {
    // A write may take fewer bytes than asked, so the loop advances by what was taken and goes on
    // until nothing is left.
    const long n = sOps->write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 sets no errno and would otherwise loop for ever, so it is reported as EIO.
    if (n <= 0) {
      err = n < 0 ? errno : EIO;
      break;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  if (!err && durable) {
    while (sOps->fsync(fd) != 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
  }
  // The descriptor is closed on the failure path too, and an error from close counts only when no
  // earlier one is held, so the caller sees the first cause.
  if (sOps->close(fd) != 0 && !err) err = errno;
  if (err) {
    // unlink may overwrite errno, which is why the saved error is put back after it.
    sOps->unlink(path);
    errno = err;
    return -1;
  }
  return 0;
}

int qz_host_wide(const char* path, char16_t* wide) {
  size_t units = 0;
  if (!path || !utf8_to_utf16(path, wide, kWideUnitsMax, &units)) {
    // The conversion may have stored units before it met the bad sequence; emptying the string
    // keeps a caller from using half a path.
    if (wide) wide[0] = 0;
    errno = EINVAL;
    return -1;
  }
  // The limit counts units, not bytes: 4,095 three-byte characters take 12,285 bytes and still
  // pass.
  if (units > kWideUnitsMax) {
    if (wide) wide[0] = 0;
    errno = ENAMETOOLONG;
    return -1;
  }
  if (wide) wide[units] = 0;
  return 0;
}

namespace {
// Every name the program reads through it fits: the settings' 25 overrides, the settings load's
// own names and the sound engine's (a 16-entry cache would drop overrides).
struct EnvEntry {
  // A null name marks a free entry. Entries fill from the front and are not removed, so the first
  // free one ends the search.
  char* name;
  char* value;
};
EnvEntry env_cache[40];
std::mutex env_mutex;
}  // namespace

const char* qz_host_getenv(const char* name) {
  if (!name || strlen(name) >= 64) return nullptr;
  const char* value = getenv(name);
  if (!value) return nullptr;
  if (strlen(value) > 12287) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  size_t units = 0;
  if (!utf8_to_utf16(value, nullptr, 0, &units)) {
    errno = EINVAL;
    return nullptr;
  }
  // The lock covers the search and the insertion together, so two threads asking for a new name
  // cannot both claim the same entry.
  std::lock_guard<std::mutex> lock(env_mutex);
  for (EnvEntry& e : env_cache) {
    if (!e.name) {
      e.name = strdup(name);
      e.value = strdup(value);
      return e.value;
    }
    if (strcmp(e.name, name) != 0) continue;
    if (strcmp(e.value, value) != 0) e.value = strdup(value);  // the old copy may still be in use
    return e.value;
  }
  return nullptr;
}

FILE* qz_os_fopen_utf8(const char* path, const char* mode) {
  if (!mode || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a')) {
    errno = EINVAL;
    return nullptr;
  }
  bool plus = false, excl = false;
  size_t extra = 0;
  for (const char* m = mode + 1; *m; ++m, ++extra) {
    // `extra` counts the characters already accepted after the first, so six pass and a seventh is
    // refused.
    if (extra == 6) {
      errno = EINVAL;
      return nullptr;
    }
    if (*m == '+') {
      plus = true;
    } else if (*m == 'x') {
      excl = true;
    } else if (*m != 'b') {
      errno = EINVAL;
      return nullptr;
    }
  }
  if (qz_host_wide(path, nullptr) != 0) return nullptr;
  // The mode becomes open flags so that the open goes through the file-operation table; "b"
  // means nothing here, and "r" never creates, so "x" has nothing to guard there.
  int flags = O_CLOEXEC;
  if (mode[0] == 'r') {
    flags |= plus ? O_RDWR : O_RDONLY;
  } else {
    flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | (mode[0] == 'w' ? O_TRUNC : O_APPEND);
    if (excl) flags |= O_EXCL;
  }
  const int fd = sOps->open(path, flags, 0666);
  if (fd < 0) return nullptr;
  // Only the access letter and "+" are passed on, since creation, truncation and exclusiveness
  // were settled by the open flags; fdopen does not truncate for "w". Without "+" the string ends
  // after one letter.
  const char stream_mode[3] = {mode[0], plus ? '+' : '\0', 0};
  FILE* f = fdopen(fd, stream_mode);
  // On success the stream owns the descriptor and fclose closes it. On failure it must be closed
  // here, with fdopen's errno kept across the close.
  if (!f) {
    const int err = errno;
    sOps->close(fd);
    errno = err;
  }
  return f;
}

FILE* qz_os_fopen_rb(const char* path) { return qz_os_fopen_utf8(path, "rb"); }

int qz_os_open_regular(const char* path, int flags, unsigned mode) {
  if (qz_host_wide(path, nullptr) != 0) return -1;
  const int fd = sOps->open(path, flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode);
  if (fd < 0) return -1;
  struct stat st;
  // The type is checked on the open descriptor rather than on the path, so the file examined is
  // the very one returned.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    sOps->close(fd);
    errno = ENOTSUP;
    return -1;
  }
  // O_NONBLOCK was needed only for the open. The current flags are read first so that others, such
  // as the caller's O_APPEND, stay set.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

FILE* qz_os_fopen_regular_rb(const char* path) {
  const int fd = qz_os_open_regular(path, O_RDONLY, 0);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "rb");
  if (!f) {
    const int err = errno;
    sOps->close(fd);
    errno = err;
  }
  return f;
}

FILE* qz_os_fopen_fresh_wb(const char* path) {
  // The removal's result is ignored, as a missing file is an ordinary case. If something still
  // holds the name, a folder included, the exclusive create below fails with EEXIST.
  if (!qz_os_is_dir_nofollow(path)) qz_os_remove_utf8(path);
  return qz_os_fopen_utf8(path, "wbx");
}

int qz_os_mkdir(const char* path) {
  if (qz_host_wide(path, nullptr) != 0) return -1;
  return sOps->mkdir(path, 0777) == 0 ? 0 : -1;
}

int qz_os_mkdir_utf8(const char* path) { return qz_os_mkdir(path); }

int qz_os_remove_utf8(const char* path) {
  if (qz_host_wide(path, nullptr) != 0) return -1;
  return sOps->unlink(path) == 0 ? 0 : -1;
}

int qz_os_file_identity(FILE* stream, QzFileIdentity* record) {
  if (!stream || !record) {
    errno = EINVAL;
    return -1;
  }
  int fd = fileno(stream);
  if (fd < 0) {
    errno = EINVAL;
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    errno = EIO;
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    errno = ENOTSUP;
    return -1;
  }
  // The identity is built in a local and copied out at the end, so a failed call leaves the
  // caller's record untouched.
  QzFileIdentity id{};
  id.size = static_cast<uint64_t>(st.st_size);
  id.volume = static_cast<uint64_t>(st.st_dev);
  id.file_id[0] = static_cast<uint64_t>(st.st_ino);
  id.file_id[1] = 0;
  id.write_time = nanoseconds(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  struct statx sx;
  // statx can succeed without supplying a creation time, so the returned mask is tested as well;
  // otherwise the field keeps its initial 0. The empty path with AT_EMPTY_PATH asks about the
  // descriptor itself.
  if (statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
    id.create_time = nanoseconds(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
  id.reserved = 0;
  id.kind = 1;
  *record = id;
  return 0;
}

int qz_os_pread(FILE* stream, void* buffer, size_t length, uint64_t offset) {
  if (!stream) return -2;
  int fd = fileno(stream);
  if (fd < 0) return -2;
  // This comes before the buffer check, so a null buffer is accepted when nothing is to be read.
  if (length == 0) return 0;
  // Written as a subtraction because offset + length could wrap. With offset INT64_MAX - 10, a
  // length of 20 exceeds the remaining 10 and is refused.
  if (!buffer || offset > static_cast<uint64_t>(INT64_MAX) ||
      length > static_cast<uint64_t>(INT64_MAX) - offset) {
    errno = EIO;
    return -1;
  }
  auto* p = static_cast<unsigned char*>(buffer);
  while (length > 0) {
    size_t piece = length < kPreadPiece ? length : kPreadPiece;
    ssize_t got = pread(fd, p, piece, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    // A result of 0 is the end of the file. Bytes read by earlier rounds stay in the buffer
    // although the call fails.
    if (got <= 0) {
      errno = EIO;
      return -1;
    }
    p += got;
    length -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return 0;
}

int qz_os_sync_file(FILE* stream) {
  if (!stream) {
    errno = EINVAL;
    return -1;
  }
  // fsync commits only what the kernel already holds, so the stream's own buffer has to be written
  // out first.
  if (fflush(stream) != 0) return -1;
  int fd = fileno(stream);
  if (fd < 0) {
    errno = EINVAL;
    return -1;
  }
  while (sOps->fsync(fd) != 0) {
    if (errno != EINTR) return -1;
  }
  return 0;
}

int qz_os_setenv(const char* name, const char* value, int overwrite) {
  // The null and empty tests come first because strchr needs a valid string. A null value is
  // refused inside check_utf8.
  if (!name || !*name || strchr(name, '=') || check_utf8(name, 255, EINVAL) != 0 ||
      check_utf8(value, 4095, EINVAL) != 0) {
    errno = EINVAL;
    return -1;
  }
  return setenv(name, value, overwrite ? 1 : 0) == 0 ? 0 : -1;
}

void qz_os_headless_env() { setenv("QZPC_HIDDEN_WINDOW", "1", 0); }

// Standard output and error are always there to write to (at worst /dev/null or a closed pipe);
// there is no parent console to attach.
void qz_os_console_attach() {}

bool qz_os_is_dir_nofollow(const char* path) {
  struct stat st;
  // lstat describes a link itself instead of its target, so a link to a directory gives false. The
  // path check runs first and also stops a null path.
  return qz_host_wide(path, nullptr) == 0 && lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool qz_os_is_file_nofollow(const char* path) {
  struct stat st;
  return qz_host_wide(path, nullptr) == 0 && lstat(path, &st) == 0 && S_ISREG(st.st_mode);
}
