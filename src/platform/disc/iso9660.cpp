/*
 * Reads ISO 9660 directory trees by byte offset and hands the files it finds to a visitor.
 * iso_walk_bounded checks the volume descriptor, then walk_dir loads a directory extent and
 * recurses into its folders depth first. A Walk carries the base, the limits and the extents
 * already seen through the recursion; sector numbers count from that base, so an image embedded in
 * a larger file reads the same way. Reads go through iso_read_at. The read hook and the skipped
 * count are shared by the whole process, and a new walk resets the count.
 */
#include "platform/disc/iso9660.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>

#include "platform/diag/diag.h"

static IsoPreadHook g_pread = nullptr;
static size_t g_skipped = 0;  // files of the last walk whose data lies past the file's end

size_t iso_walk_skipped() { return g_skipped; }

void iso_set_pread(IsoPreadHook hook) { g_pread = hook; }

int iso_read_at(FILE* file, uint64_t offset, void* buffer, size_t length) {
  if (!file || (!buffer && length)) {
    errno = EINVAL;
    return -1;
  }
  if (g_pread) {
    errno = 0;
    int r = g_pread(file, buffer, length, offset);
    // -2 falls through to seek and read; other failures return here with errno set to something
    // nonzero.
    if (r != -2) {
      if (r != 0 && errno == 0) errno = EIO;
      return r == 0 ? 0 : -1;
    }
  }
  // off_t is signed, so a larger offset would turn negative in the cast below.
  if (offset > uint64_t(INT64_MAX)) {
    errno = EINVAL;
    return -1;
  }
  errno = 0;
  int s;
  do {
    s = fseeko(file, off_t(offset), SEEK_SET);
  } while (s != 0 && errno == EINTR);
  if (s != 0) {
    if (errno == 0) errno = EIO;
    return -1;
  }
  size_t done = 0;
  char* out = static_cast<char*>(buffer);
  while (done < length) {
    errno = 0;
    size_t n = fread(out + done, 1, length - done, file);
    // Counted before the error check, so bytes delivered ahead of an interruption are kept and the
    // retry asks only for the rest.
    done += n;
    if (done == length) break;
    if (ferror(file)) {
      int e = errno;
      // The stream's error flag is sticky: without clearing it, a retry after EINTR would still
      // look failed.
      clearerr(file);
      if (e == EINTR) continue;
      errno = e ? e : EIO;
      return -1;
    }
    clearerr(file);
    errno = EIO;  // end of file before the length was complete
    return -1;
  }
  return 0;
}

// ISO 9660 stores these numbers in both byte orders, little-endian first. Reading byte by byte
// needs no alignment and works on any host.
static uint32_t le32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

namespace {
struct Walk {
  FILE* file;
  uint64_t base;
  uint64_t file_size;  // UINT64_MAX when unknown
  IsoVisitor visitor;
  void* state;
  // Mend: directory extents already walked, records walked so far and the bound on them, so
  // that a crafted tree whose folders share extents (a loop or a DAG) costs no more than its size.
  std::unordered_set<uint32_t> walked;
  size_t records = 0;
  size_t max_records;
  size_t repeats = 0;      // folder records skipped because their extent was walked
  std::string first_repeat;
};

bool inside(const Walk& w, uint64_t offset, uint64_t length) {
  // Subtracting avoids the overflow that offset + length could have. In a file of 10000 bytes,
  // offset 8192 leaves 1808, so a length of 2048 is refused.
  return offset <= w.file_size && length <= w.file_size - offset;
}
}  // namespace

static int walk_dir(Walk& w, uint32_t sector, uint32_t length, const char* parent, int depth) {
  if (depth > kIsoMaxDepth) return -1;
  if (length == 0) return 0;
  uint64_t at = w.base + uint64_t(sector) * kIsoSector;
  if (!inside(w, at, length)) {
    errno = EIO;
    return -1;
  }
  std::unique_ptr<unsigned char, decltype(&free)> buf(static_cast<unsigned char*>(malloc(length)), &free);
  if (!buf) return -1;
  if (iso_read_at(w.file, at, buf.get(), length) != 0) return -1;
  const unsigned char* d = buf.get();
  size_t pos = 0;
  char path[kIsoPathMax + 1];
  while (pos < length) {
    unsigned rec = d[pos];
    // A zero length pads the rest of a sector, since records do not cross sectors: from position
    // 2000 the scan goes on at 2048.
    if (rec == 0) {
      pos = (pos / kIsoSector + 1) * kIsoSector;
      continue;
    }
    // A record must be whole, inside the extent and inside its own sector.
    if (rec < 33 || pos + rec > length || pos % kIsoSector + rec > kIsoSector) return 0;
    if (++w.records > w.max_records) {
      fprintf(stderr, "qzpc: vfs: the tree holds more than %zu directory records; it is not read\n", w.max_records);
      errno = EOVERFLOW;
      return -1;
    }
    unsigned name_len = d[pos + 32];
    if (33 + name_len > rec) return 0;
    const unsigned char* r = d + pos;
    pos += rec;
    // The one-byte names 0 and 1 stand for the directory itself and its parent; they are not
    // children.
    if (name_len == 0 || (name_len == 1 && r[33] < 2)) continue;
    char name[256];
    size_t n = 0;
    // Cuts the version: "readme.txt;1" becomes "README.TXT", and "NOTES.;1" becomes "NOTES". A
    // record is at most 255 bytes, so a name has at most 222 and fits the buffer.
    for (unsigned i = 0; i < name_len && r[33 + i] != ';'; ++i) {
      unsigned char c = r[33 + i];
      name[n++] = char(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    if (n && name[n - 1] == '.') --n;
    if (n == 0) continue;
    name[n] = 0;
    int plen = parent[0] ? snprintf(path, sizeof path, "%s/%s", parent, name)
                         : snprintf(path, sizeof path, "%s", name);
    if (plen < 0 || size_t(plen) > kIsoPathMax) return -1;
    uint32_t extent = le32(r + 2);
    uint32_t size = le32(r + 10);
    if (r[25] & 2) {
      // An empty folder reads nothing, whatever extent it names; it is not a repeat.
      if (size != 0 && !w.walked.insert(extent).second) {
        if (w.repeats++ == 0) w.first_repeat = path;
        continue;
      }
      int res = walk_dir(w, extent, size, path, depth + 1);
      if (res != 0) return res;
      continue;
    }
    uint64_t offset = w.base + uint64_t(extent) * kIsoSector;
    if (!inside(w, offset, size)) {
      ++g_skipped;
      continue;
    }
    w.visitor(w.state, path, offset, size);
  }
  return 0;
}

int iso_walk(FILE* file, uint64_t base, IsoVisitor visitor, void* state) {
  return iso_walk_bounded(file, base, visitor, state, kIsoMaxRecords);
}

namespace {
// A primary volume descriptor: type 1 and the standard identifier.
bool primary_descriptor(const unsigned char* vd) { return vd[0] == 1 && memcmp(vd + 1, "CD001", 5) == 0; }
}  // namespace

bool iso_has_primary_descriptor(FILE* file, uint64_t base) {
  unsigned char vd[6];
  if (!file || base > UINT64_MAX - 16 * kIsoSector) return false;
  return iso_read_at(file, base + 16 * kIsoSector, vd, sizeof vd) == 0 && primary_descriptor(vd);
}

int iso_walk_bounded(FILE* file, uint64_t base, IsoVisitor visitor, void* state, size_t max_records) {
  if (!file || !visitor) {
    errno = EINVAL;
    return -1;
  }
  g_skipped = 0;
  Walk w{file, base, UINT64_MAX, visitor, state, {}, 0, max_records, 0, {}};
  struct stat st;
  int fd = fileno(file);
  // For anything but a regular file the size stays unknown, the bounds checks pass and only the
  // reads themselves can fail.
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) w.file_size = uint64_t(st.st_size);
  unsigned char vd[kIsoSector];
  if (base > UINT64_MAX - 16 * kIsoSector) return -1;
  if (iso_read_at(file, base + 16 * kIsoSector, vd, sizeof vd) != 0) return -1;
  // The root's directory record sits at byte 156 of the descriptor and has the layout walk_dir
  // parses: extent at 2, size at 10, flags at 25.
  if (!primary_descriptor(vd) || !(vd[156 + 25] & 2)) return -1;
  const uint32_t root = le32(vd + 156 + 2);
  // The root counts as walked, so a folder pointing back at it is skipped.
  w.walked.insert(root);
  const int rc = walk_dir(w, root, le32(vd + 156 + 10), "", 0);
  if (w.repeats)
    fprintf(stderr, "qzpc: vfs: %zu folder record(s) point at a folder already read and are skipped (first: %s)\n",
            w.repeats, qzdiag_escaped(w.first_repeat.c_str()).c_str());
  return rc;
}
