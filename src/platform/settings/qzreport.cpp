// Crash-report archives: the report builder, its small zip writer (stored members, no
// compression), the redaction of the user's identity, the settings filter and the crash notice.
#include "platform/settings/qzreport.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/os/files.h"

// The issue page named in the summary; the build may set another.
#ifndef VANTREL_ISSUE_PAGE
#define VANTREL_ISSUE_PAGE "https://github.com/Tolwen/Vantrel/issues"
#endif

namespace {

// Builds a crash report as a zip of stored members and tracks whether a crash has already been
// acknowledged. qzreport_pending compares the newest crash evidence in the support folder with the
// time saved by qzreport_ack, and qzreport_create gathers the report. Logs, summary and folder
// listings pass through qzreport_redact, and the settings pass through qzreport_filter_settings
// before that; dumps and saves are stored byte for byte. Members go through one ZipWriter, whose
// error flag stays set once raised and is tested at the end. The zip grows under a ".part" name
// and gets its final name only after a clean close.
constexpr size_t kFolderMax = 1199;
// The length limits build on each other. A reports folder of at most 1199 characters plus
// "/vantrel-report-20260305-134531-99.zip" (38 characters) stays under 1299, and ".part" adds 5
// more, which stays under kPartMax.
constexpr size_t kArchiveMax = 1299;
constexpr size_t kPartMax = 1319;
constexpr uint64_t kDefaultLogLimit = 2097152;
constexpr uint64_t kSettingsLimit = 1048576;
constexpr uint64_t kDumpMax = 33554432;
// One budget of 64 MiB for the whole save tree, not for each folder or file.
constexpr uint64_t kSaveBudget = 67108864;
constexpr size_t kSummaryCap = 32768;
// Checked before a line is appended, so the facts can pass it by one line: at most 16083 + 280 =
// 16363 bytes, which leaves about half of kSummaryCap for the fixed text.
constexpr size_t kFactsMax = 16084;
constexpr int kMaxMembers = 600;
// Saves stop short of kMaxMembers because one member too many sets the writer's error and loses
// the whole report. The members added before them number at most 15: the summary, four logs, the
// settings, the listing and eight dumps.
constexpr int kSaveMemberLimit = 592;
constexpr size_t kMemberNameMax = 159;
constexpr size_t kTreeNameMax = 169;
constexpr size_t kListingMax = 16383;

// While false, each redaction reads the home folder and user name from the environment; once set,
// gHome and gUser are used instead. There is no lock, so set them before another thread can
// redact.
bool gIdentityFixed = false;
std::string gHome, gUser;

// ---- Zip writer ----

struct ZipMember {
  char name[kMemberNameMax + 1];
  uint32_t crc, size, offset;
};

// Holds the open file and what the central directory will need later. The member table alone takes
// 600 x 172 = 103200 bytes, so qzreport_create allocates the writer on the heap. Only the first
// `count` members are initialised.
struct ZipWriter {
  FILE* file = nullptr;
  uint64_t offset = 0;
  bool error = false;
  uint16_t dos_time = 0, dos_date = 0;
  int count = 0;
  ZipMember members[kMaxMembers];
};

// Zip fields are little-endian, so bytes are stored one by one and the host's byte order does not
// matter. With put32, 0x04034B50 becomes 50 4B 03 04, the "PK" mark of a local header.
void put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  put16(p, v & 0xFFFF);
  put16(p + 2, v >> 16);
}

// Writes bytes unless an earlier write failed; offsets keep counting either way.
void zip_write(ZipWriter* z, const void* bytes, size_t length) {
  if (!z->error && length && fwrite(bytes, 1, length, z->file) != length) z->error = true;
  z->offset += length;
}

// Appends a local header, the name and the data, and records the member for zip_finish. A member
// over a limit is not skipped quietly: it sets the error and the whole report fails, so callers
// filter names and sizes first.
void zip_add(ZipWriter* z, const char* name, const void* bytes, size_t length) {
  const size_t name_length = strlen(name);
  // These bounds keep each size and offset within the 32-bit fields of the plain zip format, and
  // the name within ZipMember's buffer with its terminator.
  if (z->count >= kMaxMembers || length >= 0x80000000ull || z->offset > 2147483647ull ||
      name_length > kMemberNameMax) {
    z->error = true;
    return;
  }
  ZipMember& m = z->members[z->count++];
  memcpy(m.name, name, name_length + 1);
  // The checksum is needed before the data is written, because the header that carries it comes
  // first and the file is never rewound.
  m.crc = qzreport_crc32(0, bytes, length);
  m.size = uint32_t(length);
  m.offset = uint32_t(z->offset);
  uint8_t h[30];
  put32(h, 0x04034B50);
  put16(h + 4, 20);
  // Bit 11 marks the member name as UTF-8. The central directory entry must carry the same flag.
  put16(h + 6, 0x0800);
  put16(h + 8, 0);
  put16(h + 10, z->dos_time);
  put16(h + 12, z->dos_date);
  put32(h + 14, m.crc);
  // Stored data has the same compressed and uncompressed size, so one value fills both fields.
  put32(h + 18, m.size);
  put32(h + 22, m.size);
  put16(h + 26, uint32_t(name_length));
  put16(h + 28, 0);
  zip_write(z, h, sizeof h);
  zip_write(z, name, name_length);
  zip_write(z, bytes, length);
}

void zip_add(ZipWriter* z, const char* name, const std::string& bytes) { zip_add(z, name, bytes.data(), bytes.size()); }

// Writes the central directory, one entry for each member in the order added, then the end record.
// Call it once, after the last zip_add: readers find members through this directory, so without it
// the file is no usable zip.
void zip_finish(ZipWriter* z) {
  const uint64_t start = z->offset;
  for (int i = 0; i < z->count; ++i) {
    const ZipMember& m = z->members[i];
    const size_t name_length = strlen(m.name);
    uint8_t h[46];
    put32(h, 0x02014B50);
    put16(h + 4, 20);
    put16(h + 6, 20);
    put16(h + 8, 0x0800);
    put16(h + 10, 0);
    put16(h + 12, z->dos_time);
    put16(h + 14, z->dos_date);
    put32(h + 16, m.crc);
    put32(h + 20, m.size);
    put32(h + 24, m.size);
    put16(h + 28, uint32_t(name_length));
    put16(h + 30, 0);
    put16(h + 32, 0);
    put16(h + 34, 0);
    put16(h + 36, 0);
    put32(h + 38, 0);
    put32(h + 42, m.offset);
    zip_write(z, h, sizeof h);
    zip_write(z, m.name, name_length);
  }
  uint8_t e[22];
  put32(e, 0x06054B50);
  put16(e + 4, 0);
  put16(e + 6, 0);
  put16(e + 8, uint32_t(z->count));
  put16(e + 10, uint32_t(z->count));
  // The end record needs the directory's length and its start. The offset has moved only by the
  // entries since `start` was taken, so the difference is the length.
  put32(e + 12, uint32_t(z->offset - start));
  put32(e + 16, uint32_t(start));
  put16(e + 20, 0);
  zip_write(z, e, sizeof e);
}

// Packs the time in DOS form, which keeps seconds in steps of two. 13:45:31 gives 13<<11 | 45<<5 |
// 15 = 28079, and 5 March 2026 gives 46<<9 | 3<<5 | 5 = 23653.
void set_dos_time(ZipWriter* z, const struct tm& t) {
  z->dos_time = uint16_t(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
  const int year = t.tm_year + 1900;
  const int day = t.tm_mday < 1 ? 1 : t.tm_mday;
  // DOS years count from 1980, and an earlier year would turn negative, so it becomes 0. tm_mon
  // starts at 0 while DOS months start at 1.
  z->dos_date = uint16_t((year < 1981 ? 0 : (year - 1980) << 9) | (t.tm_mon + 1) << 5 | day);
}

// ---- Files and folders ----

// "%s/%s" of folder and name into out; false when it does not fit `max` characters.
bool join(std::string* out, const char* folder, const char* name, size_t max) {
  *out = std::string(folder) + "/" + name;
  return out->size() <= max;
}

bool stat_regular(const std::string& path, struct stat* st) {
  return ::stat(path.c_str(), st) == 0 && S_ISREG(st->st_mode);
}

// The last `limit` bytes of a file (all of it when `limit` is 0) and the file's size; false when
// the file is missing, unreadable or empty.
bool read_tail(const std::string& path, uint64_t limit, std::string* data, uint64_t* size) {
  struct stat st;
  if (!stat_regular(path, &st) || st.st_size <= 0) return false;
  *size = uint64_t(st.st_size);
  // With a limit of 2097152 and a file of 5000000 bytes, reading starts at 2902848. The end is
  // kept because the newest log lines stand there.
  const uint64_t n = limit ? std::min<uint64_t>(limit, *size) : *size;
  FILE* f = qz_os_fopen_regular_rb(path.c_str());  // no wait on a file that became a pipe since
  if (!f) return false;
  data->resize(n);
  // A file that shrank after the stat gives a short read and counts as a failure; bytes appended
  // since are ignored.
  const bool ok = fseeko(f, off_t(*size - n), SEEK_SET) == 0 && fread(data->data(), 1, n, f) == n;
  fclose(f);
  return ok;
}

// The names of a folder in byte order, without ".", "..", names of more than 120 characters and
// names holding a slash or backslash; false when the folder cannot be listed.
bool folder_names(const char* folder, std::vector<std::string>* names) {
  names->clear();
  if (!folder || !*folder) return false;
  auto take = [](const char* name, void* user) -> int {
    const size_t n = strlen(name);
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0 || n > 120 || strchr(name, '/') || strchr(name, '\\'))
      return 0;
    static_cast<std::vector<std::string>*>(user)->push_back(name);
    return 0;
  };
  if (qz_os_list_dir(folder, take, names) != 0) return false;
  // Sorting makes the later cut-offs, such as eight dumps or 300 listed names, independent of the
  // directory's own order.
  std::sort(names->begin(), names->end());
  return true;
}

bool is_dump_name(const char* name, size_t n) {
  return n > 4 && (strcmp(name + n - 4, ".dmp") == 0 || strcmp(name + n - 4, ".DMP") == 0);
}

// ---- Members ----

void add_text_file(ZipWriter* z, const char* member, const char* folder, const char* file, uint64_t limit,
                   bool filter) {
  std::string path, text;
  uint64_t size = 0;
  // A missing or empty file simply has no member in the report; it is not an error.
  if (!join(&path, folder, file, kArchiveMax) || !read_tail(path, limit, &text, &size)) return;
  const uint64_t n = text.size();
  if (filter) {
    // Filtering can lengthen text: "iso=" with its newline is 5 bytes and becomes 21 bytes with
    // "(not exported)". 25 bytes for each byte read leaves ample room, so nothing is clipped.
    std::string filtered(25 * n + 25, '\0');
    filtered.resize(qzreport_filter_settings(text.data(), n, filtered.data(), filtered.data() + filtered.size()));
    text.swap(filtered);
  }
  std::string body;
  // `n` is the count of bytes read, taken before filtering, so text that grew in the filter does
  // not disturb this test.
  if (size > n) {
    char line[96];
    snprintf(line, sizeof line, "[the first %lu bytes of this log are left out]\n", (unsigned long)(size - n));
    body = line;
  }
  // The room is twice the text actually redacted: a filtered settings text may be longer than what
  // was read, and a room sized by the read bytes alone would cut it (a mend of the room's size).
  std::string redacted(2 * text.size() + 64, '\0');
  // Twice the text is enough because the shortest name replaced has 3 characters and "<user>" has
  // 6. The extra 64 cover the 8 bytes that qzreport_redact holds back.
  redacted.resize(qzreport_redact(text.data(), text.size(), redacted.data(), redacted.size()));
  body += redacted;
  zip_add(z, member, body);
}

void list_folder(std::string* out, const char* title, const char* folder) {
  *out += title;
  std::vector<std::string> names;
  if (!folder_names(folder, &names) || names.empty()) {
    *out += "  (none)\n";
    return;
  }
  int shown = 0;
  for (const std::string& name : names) {
    // The 3 stands for the two leading spaces and the newline. Listing stops at the first name
    // that does not fit, even if a shorter one follows.
    if (shown >= 300 || out->size() + name.size() + 3 >= kListingMax) break;
    *out += "  " + name + "\n";
    ++shown;
  }
}

void add_tree(ZipWriter* z, const std::string& prefix, const char* folder, int depth, uint64_t* budget) {
  // The top folder is depth 0, so five levels are walked. The stat below follows symbolic links,
  // and this limit ends the walk when a link leads back to a parent folder.
  if (depth > 4) return;
  std::vector<std::string> names;
  if (!folder_names(folder, &names)) return;
  for (const std::string& name : names) {
    if (z->error) return;
    std::string path;
    if (!join(&path, folder, name.c_str(), kArchiveMax)) continue;
    const std::string member = prefix + "/" + name;
    if (member.size() > kTreeNameMax) continue;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      add_tree(z, member, path.c_str(), depth + 1, budget);
    } else if (S_ISREG(st.st_mode) && uint64_t(st.st_size) <= *budget && z->count < kSaveMemberLimit) {
      // A name the zip writer cannot hold leaves that file out instead of failing the whole report
      // (a mend: the tree allows longer names than the writer accepts).
      if (member.size() > kMemberNameMax) continue;
      std::string data;
      uint64_t size = 0;
      // read_tail reports an empty file as a failure, so one is not read at all and goes in as an
      // empty member.
      if (st.st_size > 0 && !read_tail(path, 0, &data, &size)) continue;
      zip_add(z, member.c_str(), data);
      *budget -= data.size();
    }
  }
}

void add_dumps(ZipWriter* z, const char* folder) {
  std::vector<std::string> names;
  if (!folder_names(folder, &names)) return;
  int taken = 0;
  for (const std::string& name : names) {
    if (!is_dump_name(name.c_str(), name.size())) continue;
    // Counted before the size check, so a dump over 32 MiB still uses one of the eight places.
    if (taken++ >= 8) break;
    std::string path, data;
    struct stat st;
    uint64_t size = 0;
    if (!join(&path, folder, name.c_str(), kArchiveMax) || !stat_regular(path, &st) ||
        uint64_t(st.st_size) > kDumpMax)
      continue;
    if (st.st_size > 0 && !read_tail(path, 0, &data, &size)) continue;
    // Folder names are at most 120 characters, so with "dumps/" the member name has at most 126
    // and fits the writer's limit.
    zip_add(z, ("dumps/" + name).c_str(), data);
  }
}

bool starts(const char* s, const char* prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

// A line must start with one of the kTake prefixes and none of the kSkip ones. "qzdiag: " takes
// the whole group, and kSkip then removes five kinds from it.
bool is_fact(const char* line, size_t n) {
  if (n < 1 || n > 279) return false;
  static const char* const kTake[] = {"qzdiag: ", "qzgl:", "qzsnd: output", "qzpc: build", "qzpc: context:"};
  static const char* const kSkip[] = {"qzdiag: perf", "qzdiag: summary", "qzdiag: hitch", "qzdiag: clean",
                                      "qzdiag: audio"};
  bool take = false;
  for (const char* p : kTake) take = take || starts(line, p);
  for (const char* p : kSkip) take = take && !starts(line, p);
  return take;
}

// The fact lines among the first 400 lines of the head of a log.
std::string facts_of(const char* folder, const char* file) {
  std::string path, out;
  if (!join(&path, folder, file, kArchiveMax)) return out;
  // Mend: a log name that holds no regular file (a pipe, whose open waited for a writer for good,
  // a terminal, a device) gives no facts, as a missing log.
  FILE* f = qz_os_fopen_regular_rb(path.c_str());
  if (!f) return out;
  std::string head(65536, '\0');
  head.resize(fread(head.data(), 1, head.size(), f));
  fclose(f);
  size_t at = 0;
  for (int line = 0; line < 400 && at < head.size(); ++line) {
    size_t end = head.find('\n', at);
    // The last line may lack a newline or be cut by the 64 KiB read; it is then tested as it
    // stands.
    if (end == std::string::npos) end = head.size();
    const std::string text = head.substr(at, end - at);
    if (is_fact(text.c_str(), text.size()) && out.size() < kFactsMax) out += text + "\n";
    at = end + 1;
  }
  return out;
}

// Returns -1 in each case, so callers can report and leave in one statement. A null or zero-sized
// error buffer is accepted.
int fail(char* error, size_t size, const char* reason) {
  if (error && size) snprintf(error, size, "%s", reason);
  return -1;
}

// Bytes from 128 up count as parts of a word, so a user name next to an accented UTF-8 letter is
// taken as part of a longer word.
bool word_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 128;
}

// The value is copied at once, so the plain environment read is enough here.
std::string identity_text(const char* first, const char* second) {
  const char* v = getenv(first);
  if (!v || !*v) v = getenv(second);
  return v ? v : "";
}

}  // namespace

// zlib's CRC-32 (the same standard one) in place of a table of our own.
uint32_t qzreport_crc32(uint32_t crc, const void* bytes, size_t length) {
  const auto* p = static_cast<const Bytef*>(bytes);
  while (length > 0) {
    // zlib takes its length as uInt, which can be narrower than size_t, so long input goes in 1
    // GiB pieces, each continuing from the checksum so far.
    const uInt piece = uInt(std::min<size_t>(length, 0x40000000));
    crc = uint32_t(crc32(crc, p, piece));
    p += piece;
    length -= piece;
  }
  return crc;
}

// Replaces the environment lookup for good. Null becomes an empty string, which turns that
// replacement off and does not bring the environment back.
void qzreport_redact_identity(const char* home, const char* user) {
  gIdentityFixed = true;
  gHome = home ? home : "";
  gUser = user ? user : "";
}

// Copies the text in one pass, trying the home folder first, then the user name, then a single
// byte. "/home/ann/x by ann" with home "/home/ann" and user "ann" becomes "~/x by <user>". Returns
// the length without the terminator, or 0 with `out` untouched for unusable arguments.
size_t qzreport_redact(const char* text, size_t length, char* out, size_t capacity) {
  if (!text || !out || length == 0 || capacity < 9) return 0;
  const std::string home = gIdentityFixed ? gHome : identity_text("USERPROFILE", "HOME");
  const std::string user = gIdentityFixed ? gUser : identity_text("USERNAME", "USER");
  const size_t limit = capacity - 8;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  auto slash = [](unsigned char c) { return c == '/' || c == '\\'; };
  size_t o = 0;
  for (size_t i = 0; i < length && o < limit;) {
    // A home of three characters or fewer, such as "/" or "C:\", would match ordinary text all
    // over the log.
    if (home.size() > 3 && length - i >= home.size()) {
      size_t k = 0;
      while (k < home.size()) {
        const unsigned char a = s[i + k], b = static_cast<unsigned char>(home[k]);
        // Either slash matches the other, so "C:\Users\ann" is also found when a log writes it as
        // "C:/Users/ann".
        if (a != b && !(slash(a) && slash(b))) break;
        ++k;
      }
      if (k == home.size()) {
        out[o++] = '~';
        i += k;
        continue;
      }
    }
    // Only whole words match: user "ann" leaves "annex" alone. Names of one or two characters are
    // not replaced.
    if (user.size() > 2 && length - i >= user.size() && memcmp(s + i, user.data(), user.size()) == 0 &&
        (i == 0 || !word_byte(s[i - 1])) && (i + user.size() == length || !word_byte(s[i + user.size()]))) {
      const size_t n = std::min<size_t>(6, limit - o);
      memcpy(out + o, "<user>", n);
      o += n;
      i += user.size();
      continue;
    }
    out[o++] = char(s[i++]);
  }
  out[o] = 0;
  return o;
}

// Copies settings line by line, replacing the value of each key that contains a kPrivate word. The
// result is clipped at `out_end` and has no terminator, so callers must use the returned length.
size_t qzreport_filter_settings(const char* text, size_t length, char* out, char* out_end) {
  if (!text || !out || out_end <= out) return 0;
  static const char* const kPrivate[] = {"iso", "install", "dir", "path", "root", "hca_key", "secret", "token"};
  char* o = out;
  auto put = [&](const char* bytes, size_t n) {
    n = std::min<size_t>(n, size_t(out_end - o));
    memcpy(o, bytes, n);
    o += n;
  };
  for (size_t at = 0; at < length && o < out_end;) {
    const char* line = text + at;
    const char* nl = static_cast<const char*>(memchr(line, '\n', length - at));
    const size_t n = nl ? size_t(nl - line) : length - at;
    const size_t whole = nl ? n + 1 : n;
    at += whole;
    const char* eq = static_cast<const char*>(memchr(line, '=', n));
    if (eq) {
      const char* k0 = line;
      const char* k1 = eq;
      while (k0 < k1 && strchr(" \t\r\v\f", *k0)) ++k0;
      while (k1 > k0 && strchr(" \t\r\v\f", k1[-1])) --k1;
      std::string key(k0, std::min<size_t>(size_t(k1 - k0), 126));
      // Lower case lets "ISO" match "iso". A hidden line is written back with this lowered key.
      for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
      const bool comment = !key.empty() && (key[0] == '#' || key[0] == ';');
      bool hidden = false;
      for (const char* word : kPrivate) hidden = hidden || key.find(word) != std::string::npos;
      if (!comment && hidden) {
        const std::string replaced = key + " = (not exported)" + (nl ? "\n" : "");
        put(replaced.data(), replaced.size());
        continue;
      }
    }
    put(line, whole);
  }
  return size_t(o - out);
}

int qzreport_folder(const char* support_folder, char* out, size_t size) {
  if (!support_folder || !out) return -1;
  const int n = snprintf(out, size, "%s/%s", support_folder, "crash-reports");
  // snprintf returns the length it needed, so a value of `size` or more means the path was cut.
  return n < 0 || size_t(n) >= size ? -1 : 0;
}

// Returns the newest modification time among the two crash logs and up to eight dumps, or 0 when
// there is none. Empty files do not count.
int64_t qzreport_crash_stamp(const char* support_folder) {
  if (!support_folder || !*support_folder) return 0;
  int64_t stamp = 0;
  auto consider = [&](const char* name) {
    std::string path;
    struct stat st;
    if (join(&path, support_folder, name, kArchiveMax) && stat_regular(path, &st) && st.st_size > 0)
      stamp = std::max<int64_t>(stamp, int64_t(st.st_mtime));
  };
  consider("vantrel.unclean.log");
  consider("qzpc-crash.log");
  // The first eight dumps in the host's directory order.
  struct Dumps {
    std::vector<std::string> names;
  } dumps;
  qz_os_list_dir(
      support_folder,
      [](const char* name, void* user) -> int {
        auto* d = static_cast<Dumps*>(user);
        const size_t n = strlen(name);
        if (n >= 5 && n <= 95 && is_dump_name(name, n)) d->names.push_back(name);
        // A non-zero return asks the listing to stop once eight names are held.
        return d->names.size() >= 8 ? 1 : 0;
      },
      &dumps);
  for (const std::string& name : dumps.names) consider(name.c_str());
  return stamp;
}

int qzreport_pending(const char* support_folder) {
  const int64_t stamp = qzreport_crash_stamp(support_folder);
  if (stamp == 0) return 0;
  std::string path;
  if (!join(&path, support_folder, "vantrel.report.ack", kArchiveMax)) return 1;
  // Mend: an acknowledgement that is no regular file (a pipe, whose open waited for a writer for
  // good, a terminal, a device) is none.
  FILE* f = qz_os_fopen_regular_rb(path.c_str());
  if (!f) return 1;
  char text[48];
  const size_t n = fread(text, 1, 47, f);
  fclose(f);
  text[n] = 0;
  // Text without a number reads as 0, so a damaged acknowledgement leaves the crash pending. An
  // equal time counts as acknowledged; only a later crash asks again.
  return strtoll(text, nullptr, 10) < stamp ? 1 : 0;
}

// Saves the current crash stamp through a temporary file that then replaces the old
// acknowledgement, so a failed write does not leave a half-written number under the real name.
int qzreport_ack(const char* support_folder) {
  if (!support_folder || !*support_folder) return -1;
  std::string path;
  if (!join(&path, support_folder, "vantrel.report.ack", kArchiveMax)) return -1;
  const std::string temporary = path + ".tmp";
  char text[32];
  const int n = snprintf(text, sizeof text, "%lld\n", (long long)qzreport_crash_stamp(support_folder));
  // Mend: the temporary is made afresh, so that a pipe under its name (whose open waited for a
  // reader for good) is no wait.
  FILE* f = qz_os_fopen_fresh_wb(temporary.c_str());
  if (!f) return -1;
  const bool written = fwrite(text, 1, size_t(n), f) == size_t(n);
  // Mend: a move whose folder commit failed has put the acknowledgement in place (its line says
  // so); only a move not made is a failed write.
  if (fclose(f) != 0 || !written || qz_os_replace_file_durable(temporary.c_str(), path.c_str()) < 0) {
    qz_os_remove_utf8(temporary.c_str());
    return -1;
  }
  return 0;
}

int qzreport_create(const CrashReportRequest* request, char* out, size_t out_size, char* error, size_t error_size) {
  if (error && error_size) error[0] = 0;
  if (!request || !request->support_folder || !*request->support_folder)
    return fail(error, error_size, "no profile folder");
  const char* folder = request->support_folder;

  std::string reports;
  if (!join(&reports, folder, "crash-reports", kFolderMax)) return fail(error, error_size, "the folder name is too long");
  struct stat folder_stat;
  auto is_dir = [&] { return ::stat(reports.c_str(), &folder_stat) == 0 && S_ISDIR(folder_stat.st_mode); };
  // The folder is tested again after a failed mkdir, because another process may have created it
  // in between.
  if (!is_dir() && qz_os_mkdir_utf8(reports.c_str()) != 0 && !is_dir())
    return fail(error, error_size, "cannot create the crash-reports folder");

  const time_t when = request->time ? time_t(request->time) : time(nullptr);
  struct tm local {};
  char created[64], stamp[32];
  if (localtime_r(&when, &local)) {
    strftime(created, sizeof created, "%Y-%m-%d %H:%M:%S %z", &local);
  } else {
    snprintf(created, sizeof created, "unknown time");
    // Without a local time the stamp becomes 20260101-000000, so the file name and the zip's date
    // fields remain valid.
    local = tm{};
    local.tm_year = 2026 - 1900;
    local.tm_mday = 1;
  }
  strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);

  std::string archive;
  bool named = false;
  for (int i = 1; i <= 99 && !named; ++i) {
    char name[64];
    if (i == 1) snprintf(name, sizeof name, "vantrel-report-%s.zip", stamp);
    else snprintf(name, sizeof name, "vantrel-report-%s-%d.zip", stamp, i);
    if (!join(&archive, reports.c_str(), name, kArchiveMax)) break;
    struct stat st;
    // Only ENOENT proves the name free. Other stat errors count as taken, and the next number is
    // tried, up to 99.
    named = ::stat(archive.c_str(), &st) != 0 && errno == ENOENT;
  }
  if (!named) return fail(error, error_size, "cannot name the report");
  const std::string part = archive + ".part";
  if (part.size() > kPartMax) return fail(error, error_size, "the folder name is too long");

  std::string facts = facts_of(folder, "vantrel.unclean.log");
  if (facts.empty()) facts = facts_of(folder, "vantrel.log");

  std::string summary;
  ZipWriter* z = nullptr;
  try {
    summary.resize(kSummaryCap);
    // Allocated before the ".part" file is opened, so running out of memory here leaves no file
    // behind.
    z = new ZipWriter;
  } catch (...) {
    return fail(error, error_size, "out of memory");
  }
  set_dos_time(z, local);
  // Mend: the ".part" file is made afresh, so that a pipe under its name (whose open waited for a
  // reader for good) is no wait.
  z->file = qz_os_fopen_fresh_wb(part.c_str());
  if (!z->file) {
    delete z;
    return fail(error, error_size, "cannot write in the crash-reports folder");
  }

  auto text_or_unknown = [](const char* s) { return s && *s ? s : "unknown"; };
  const bool saves = request->include_saves && request->save_folder && *request->save_folder;
  const int n = snprintf(
      summary.data(), summary.size(),
      "Vantrel (Duskmere Vell PC) crash report\ncreated: %s\nversion: %s\nbuild: %s\nwhy: the last run ended "
      "without the clean-exit line (a crash, a kill or a power cut)\n\nAttach this zip to a new issue at "
      "%s and say what you were doing.\nIt holds the game's logs (your user name and home folder are replaced), "
      "your settings without any path or private key,\nthe list of your mods, and the facts below. It never holds "
      "your disc image or game files. Saves: %s.\n\nFacts from the log's header (system, graphics card and "
      "driver):\n%s",
      created, text_or_unknown(request->version), text_or_unknown(request->build_id), VANTREL_ISSUE_PAGE,
      request->include_saves ? "INCLUDED (you chose this)" : "not included",
      facts.empty() ? "(no log header found)\n" : facts.c_str());
  // snprintf returns the length the full text needed, which can exceed the buffer; the clamp keeps
  // only the bytes really stored.
  summary.resize(std::min<size_t>(n < 0 ? 0 : size_t(n), kSummaryCap - 1));
  std::string redacted(2 * summary.size() + 64, '\0');
  redacted.resize(qzreport_redact(summary.data(), summary.size(), redacted.data(), redacted.size()));
  zip_add(z, "report.txt", redacted);

  const uint64_t limit = request->log_limit ? request->log_limit : kDefaultLogLimit;
  for (const char* log : {"vantrel.log", "vantrel.prev.log", "vantrel.unclean.log", "qzpc-crash.log"})
    add_text_file(z, log, folder, log, limit, false);
  add_text_file(z, "vantrel.ini", folder, "vantrel.ini", kSettingsLimit, true);

  std::string listing;
  list_folder(&listing, "mods folder:\n", request->mods_folder);
  std::string packs;
  list_folder(&packs, "packs folder:\n", request->packs_folder);
  listing += packs;
  std::string listing_out(2 * listing.size() + 64, '\0');
  listing_out.resize(qzreport_redact(listing.data(), listing.size(), listing_out.data(), listing_out.size()));
  zip_add(z, "mods.txt", listing_out);

  add_dumps(z, folder);
  if (saves) {
    uint64_t budget = kSaveBudget;
    add_tree(z, "saves", request->save_folder, 0, &budget);
  }

  zip_finish(z);
  const bool written = !z->error;
  // Buffered bytes may reach the disk only at the close, so its result is part of the success test
  // and must be known before the rename.
  const bool closed = fclose(z->file) == 0;
  delete z;
  if (!written || !closed || qz_os_rename(part.c_str(), archive.c_str()) != 0) {
    qz_os_remove_utf8(part.c_str());
    return fail(error, error_size, "cannot finish the report (is the disk full?)");
  }
  // The report already has its final name here, and only handing back its path can fail. An `out`
  // of 1300 bytes is large enough for each path that join accepts.
  if (!out || out_size <= archive.size()) return fail(error, error_size, "the path does not fit");
  memcpy(out, archive.c_str(), archive.size() + 1);
  return 0;
}
