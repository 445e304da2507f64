// File handles, reads, status, folder listings, the read observer and the sector services over
// the path space.
#include "platform/disc/vfs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/disc/disc_index.h"
#include "platform/disc/disc_spans.h"
#include "platform/disc/iso9660.h"
#include "platform/disc/pathspace.h"
#include "platform/os/files.h"

namespace {

// Where a slot's bytes come from when no override root supplies them. Values from 0 up are root
// numbers for vfs_root, so these must stay negative.
constexpr int32_t kSourceDisc = -1, kSourcePlanDeveloper = -2, kSourceVirtual = -3;
constexpr size_t kItemNameMax = 255;
constexpr size_t kListKeyMax = 575;          // longer keys are left out of listings
constexpr int32_t kVirtualBudget = 0x3FFFFFFF;  // items a virtual source may list

// One open file. For a disc file `file` is the shared image, for an override it is a host file the
// slot owns, and for a virtual file it is null.
struct VfsHandle {
  int32_t in_use;
  FILE* file;
  int32_t owns_file;
  // Index entry of the path, or -1 when there is none. A cleared slot holds 0, which is a valid
  // entry, so each successful path through vfs_open has to set this.
  int32_t entry;
  int32_t source;
  char key[kFullKeyMax + 1];
  // Start of the file's bytes within `file`: the entry's offset in the image for disc files, 0 for
  // the rest.
  int64_t base;
  int64_t size;
  int64_t position;
  uint64_t virtual_handle;
  char virtual_name[kVfsVirtualNameSize];
  unsigned char virtual_info[kVfsVirtualInfoSize];
};

// When several sources list the same name, the item with the highest rank wins: 0 for the disc,
// root number plus 1 for an override root, and far larger values for the virtual source.
struct DirItem {
  char name[kItemNameMax + 1];
  int32_t is_folder;
  int32_t rank;
  int64_t size;
};

// A listing is a snapshot taken when the folder is opened; the cursor is the next item to hand
// out.
struct DirHandle {
  bool in_use;
  std::vector<DirItem> items;
  size_t cursor;
};

VfsHandle slots[kVfsHandles];
DirHandle dirs[kVfsDirHandles];
VfsReadObserver read_observer = nullptr;
void* read_observer_user = nullptr;
// The image size of the sector services, with the image file it was taken from.
FILE* g_size_file = nullptr;
int64_t g_image_size = 0;

// Null for a number out of range or a closed slot, so the public functions need no other handle
// check.
VfsHandle* slot_of(int handle) {
  if (handle < 0 || handle >= kVfsHandles || !slots[handle].in_use) return nullptr;
  return &slots[handle];
}

// A lookup without a match gives a negative entry, which becomes null here and means the path is
// not on the disc.
const DiscIndexEntry* entry_of(long entry) {
  if (entry < 0 || static_cast<size_t>(entry) >= disc_index_count()) return nullptr;
  return &disc_index_entries()[entry];
}

// The slot's key, formatted from its index entry on first use.
const char* slot_key(VfsHandle* s) {
  // Slots without an entry had their key copied at open. If formatting fails the key stays empty,
  // and the next call tries again.
  if (!s->key[0] && s->entry >= 0) {
    const DiscIndexEntry* e = entry_of(s->entry);
    if (!e || full_key(e, s->key, sizeof s->key) != 0) s->key[0] = 0;
  }
  return s->key;
}

// A virtual source that does not fall through replaces the disc entirely: listings leave the index
// out, and the locate and sector services refuse.
bool disc_hidden() {
  const VfsVirtualSource* v = vfs_virtual();
  return v && !v->fall_through;
}

// Cuts text that does not fit and always terminates it. The size must be at least 1, since size -
// 1 would wrap at 0.
void copy_text(char* out, size_t size, const char* text) {
  const size_t n = std::min(strlen(text), size - 1);
  memcpy(out, text, n);
  out[n] = 0;
}

void slot_origin(VfsHandle* s, VfsOrigin* out) {
  *out = VfsOrigin{};
  out->key = slot_key(s);
  switch (s->source) {
    case kSourceDisc:
      out->kind = kVfsOriginDisc;
      out->label = "disc";
      break;
    case kSourcePlanDeveloper:
      out->kind = kVfsOriginDeveloper;
      // With three roots the index is 3 while mounted and 4 otherwise.
      out->index = vfs_root_count() + (vfs_mounted() ? 0 : 1);
      out->label = "developer";
      break;
    case kSourceVirtual:
      out->kind = kVfsOriginVirtual;
      out->label = "sunvel";
      out->virtual_name = s->virtual_name;
      out->virtual_info = s->virtual_info;
      break;
    default: {
      const VfsRoot* root = vfs_root(s->source);
      out->kind = root && root->kind == kVfsRootDeveloper ? kVfsOriginDeveloper : kVfsOriginMod;
      // Root indexes are reported from 1, so root 0 gives 1.
      out->index = s->source + 1;
      out->label = root ? root->label : "developer";
      break;
    }
  }
}

void observe_slot(VfsHandle* s, const void* data, size_t length, int64_t position) {
  if (!read_observer) return;
  VfsOrigin origin;
  slot_origin(s, &origin);
  // Only disc bytes have a place in the image; other sources report -1.
  const int64_t image_offset = s->source == kSourceDisc ? s->base + position : -1;
  read_observer(&origin, data, length, position, image_offset, read_observer_user);
}

void trace_read(uint64_t start, VfsHandle* s, int64_t n, int64_t result, int64_t offset) {
  // A start of 0 means there is no span to end, which also saves building the origin.
  if (!start) return;
  VfsOrigin origin;
  slot_origin(s, &origin);
  const char* label = kQzSpanReadDeveloper;
  if (origin.kind == kVfsOriginDisc) label = kQzSpanReadDisc;
  else if (origin.kind == kVfsOriginMod) label = kQzSpanReadMod;
  else if (origin.kind == kVfsOriginVirtual) label = kQzSpanReadSunvel;
  qzdisc_span_end(start, label, static_cast<uint64_t>(n), result, static_cast<uint64_t>(offset),
                  origin.key && *origin.key ? origin.key : "-");
}

// Reads at the slot's position and moves it only on success. With size 100, position 90 and length
// 50 it reads 10 bytes and leaves the position at 100; the next read returns 0.
int64_t read_slot(VfsHandle* s, void* buffer, int64_t length) {
  const int64_t remaining = s->size - s->position;
  if (remaining <= 0) return 0;
  const uint64_t start = qzdisc_span_begin();
  const int64_t n = std::min(remaining, length);
  const int64_t old = s->position;
  int rc;
  // A null buffer is refused only when bytes would be written to it, so a read of length 0 may
  // pass null.
  if (n > 0 && !buffer) {
    rc = -1;
  } else if (s->source == kSourceVirtual) {
    const VfsVirtualSource* v = vfs_virtual();
    rc = v ? v->read(v->user, s->virtual_handle, old, buffer, static_cast<size_t>(n)) : -1;
  } else {
    // The offset goes with each call, so disc handles sharing one image file each keep their own
    // place in their slot.
    rc = iso_read_at(s->file, static_cast<uint64_t>(s->base + old), buffer, static_cast<size_t>(n));
  }
  if (rc != 0) {
    trace_read(start, s, n, -1, s->base + old);
    return -1;
  }
  s->position = old + n;
  // Reads of length 0 are not reported, and the observer runs only once the bytes are in the
  // buffer.
  if (length != 0) observe_slot(s, buffer, static_cast<size_t>(n), old);
  trace_read(start, s, n, n, s->base + old);
  return n;
}

// ---- Folder listings ----

struct Gather {
  std::vector<DirItem>* items;
  // Set once any source has the folder, even an empty one; this tells an empty folder from a
  // missing one.
  bool found;
  // Set when memory runs out. The callbacks can only ask a source to stop, so gather checks this
  // after each source.
  bool failed;
  int root;           // the root being listed (the override folders' step)
  const char* folder; // host folder of that root (hookless roots)
  int32_t budget;     // of the virtual source
};

// False only when memory runs out. Empty and overlong names are dropped but still return true, so
// the listing goes on.
bool add_item(Gather* g, const char* name, bool is_folder, int32_t rank, int64_t size) {
  const size_t n = strlen(name);
  if (n == 0 || n > kItemNameMax) return true;
  // Caught here so that no exception travels through the listing functions that call back into
  // this code.
  try {
    DirItem item{};
    memcpy(item.name, name, n + 1);
    item.is_folder = is_folder ? 1 : 0;
    item.rank = rank;
    item.size = is_folder ? 0 : size;
    g->items->push_back(item);
  } catch (const std::bad_alloc&) {
    g->failed = true;
    return false;
  }
  return true;
}

// Orders by name, then by highest rank, because std::unique keeps the first of equal neighbours.
// A.BIN from root 1 (rank 2) thus sorts before A.BIN from the disc (rank 0) and survives.
bool cmp_item(const DirItem& a, const DirItem& b) {
  const int c = strcmp(a.name, b.name);
  if (c != 0) return c < 0;
  return a.rank > b.rank;
}

int gather_virtual(void* state, const char* name, int is_folder, int64_t size) {
  auto* g = static_cast<Gather*>(state);
  // A name with a separator, a negative size or a spent budget counts as a broken source, and -1
  // makes it stop.
  if (!name || !*name || strpbrk(name, "/\\") || size < 0 || g->budget <= 0) return -1;
  // The budget left doubles as the rank. The first item gets 0x3FFFFFFF and later ones less, so
  // the source's first use of a name wins and beats the disc. Names skipped for length still use
  // up budget.
  const int32_t rank = g->budget--;
  if (strlen(name) > kItemNameMax) return 0;
  return add_item(g, name, is_folder != 0, rank, size) ? 0 : -1;
}

// Takes one path from a root's list hook, puts it in capitals and resolves it again as an open
// would, so listing and opening agree on which root supplies it.
int gather_indexed(void* state, const char* path, int is_folder) {
  auto* g = static_cast<Gather*>(state);
  if (!path) return -1;
  const size_t n = strlen(path);
  if (n > kVfsPathMax) return -1;
  char upper[kVfsPathMax + 1];
  // Runs through i == n to copy the terminator too.
  for (size_t i = 0; i <= n; ++i)
    upper[i] = (path[i] >= 'a' && path[i] <= 'z') ? static_cast<char>(path[i] - 'a' + 'A') : path[i];
  VfsLookup look;
  index_lookup(upper, &look);
  char host[kVfsHostPathMax + 1];
  // The path belongs to another root, or to none, so this root does not list it.
  if (host_path(upper, look.entry, look.selector, host) != g->root) return 0;
  const char* slash = strrchr(upper, '/');
  const char* name = slash ? slash + 1 : upper;
  if (strlen(name) > kItemNameMax) return -1;
  if (!*name) return 0;
  int64_t size = 0;
  if (is_folder) {
    // An item the hook names must exist on the host as the stated kind; otherwise the whole
    // listing fails.
    if (!qz_os_is_dir_nofollow(host)) return -1;
  } else {
    struct stat st;
    if (!qz_os_is_file_nofollow(host) || stat(host, &st) != 0) return -1;
    size = st.st_size;
  }
  return add_item(g, name, is_folder != 0, g->root + 1, size) ? 0 : -1;
}

bool has_lower(const char* s) {
  for (; *s; ++s)
    if (*s >= 'a' && *s <= 'z') return true;
  return false;
}

int gather_host_entry(const char* name, void* state) {
  auto* g = static_cast<Gather*>(state);
  if (g->failed) return 1;
  // Names with a small ASCII letter are left out: DATA.BIN is listed and data.bin is not.
  if (!strcmp(name, ".") || !strcmp(name, "..") || strlen(name) > kItemNameMax || has_lower(name))
    return 0;
  const std::string full = std::string(g->folder) + "/" + name;
  struct stat st;
  // An entry that cannot be examined, such as one deleted meanwhile, is skipped without failing
  // the listing.
  if (stat(full.c_str(), &st) != 0) return 0;
  // Pipes, devices and other special files match neither test and are left out.
  if (S_ISDIR(st.st_mode)) add_item(g, name, true, g->root + 1, 0);
  else if (S_ISREG(st.st_mode)) add_item(g, name, false, g->root + 1, st.st_size);
  return g->failed ? 1 : 0;
}

// Roots with a map go through the nofollow check, while for the others stat follows links.
bool plain_folder(const VfsRoot* root, const char* host) {
  if (root->map) return qz_os_is_dir_nofollow(host);
  struct stat st;
  return stat(host, &st) == 0 && S_ISDIR(st.st_mode);
}

// The listing of a normalised folder path: 0 with the items sorted and one per name (and whether
// any source has that folder), or -1.
int gather(const char* path, std::vector<DirItem>* items, bool* found) {
  const VfsVirtualSource* v = vfs_virtual();
  Gather g{items, false, false, -1, nullptr, kVirtualBudget};
  try {
    items->reserve(256);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  char host[kVfsHostPathMax + 1];
  // If an override root supplies this path as something other than a folder, the listing fails,
  // even where the disc has a folder of that name. The top folder has an empty path and skips
  // this.
  if (*path && !v) {
    VfsLookup look;
    index_lookup(path, &look);
    const int r = host_path(path, look.entry, look.selector, host);
    if (r >= 0 && !plain_folder(vfs_root(r), host)) return -1;
  }
  if (!disc_hidden()) {
    const size_t plen = strlen(path);
    char key[kListKeyMax + 1];
    // Folders are derived from the keys of the files below them, so the whole index is walked. For
    // path DATA, the key DATA/MAP/A.BIN gives folder MAP, DATA/B.BIN gives file B.BIN, and
    // DATA2/C.BIN is passed over because a 2 follows the prefix.
    for (size_t i = 0; i < disc_index_count(); ++i) {
      const DiscIndexEntry* e = &disc_index_entries()[i];
      if (full_key(e, key, sizeof key) != 0) continue;
      const char* rest = key;
      if (plen) {
        // key[plen] is within the key, because an equal prefix proves the key has at least plen
        // characters.
        if (strncmp(key, path, plen) != 0 || key[plen] != '/') continue;
        rest = key + plen + 1;
      }
      g.found = true;
      const char* slash = strchr(rest, '/');
      if (slash) {
        const size_t n = static_cast<size_t>(slash - rest);
        if (n == 0 || n > kItemNameMax) continue;
        char name[kItemNameMax + 1];
        memcpy(name, rest, n);
        name[n] = 0;
        // Added again for each file below it; the duplicates go after the sort.
        add_item(&g, name, true, 0, 0);
      } else {
        add_item(&g, rest, false, 0, e->size);
      }
      if (g.failed) return -1;
    }
  }
  if (v) {
    // A negative result fails the listing, 0 means the source has the folder, and a positive one
    // means it does not.
    const int r = v->list(v->user, path, gather_virtual, &g);
    if (r < 0 || g.failed) return -1;
    if (r == 0) g.found = true;
  } else {
    for (int j = 0; j < vfs_root_count(); ++j) {
      const VfsRoot* root = vfs_root(j);
      g.root = j;
      // A root with a list hook names its own items; for one without, the host folder is read
      // directly.
      if (root->list) {
        const int r = root->list(path, gather_indexed, &g, root->user);
        if (r < 0 || g.failed) return -1;
        if (r == 0) g.found = true;
      } else if (resolve_root(root, path, host) == 0) {
        g.folder = host;
        // A root that lacks the folder adds nothing and is no failure, since another source may
        // have it.
        if (qz_os_list_dir(host, gather_host_entry, &g) == 0) g.found = true;
        if (g.failed) return -1;
      }
    }
  }
  // Sorting has to come first: std::unique removes only neighbouring duplicates.
  std::sort(items->begin(), items->end(), cmp_item);
  items->erase(std::unique(items->begin(), items->end(),
                           [](const DirItem& a, const DirItem& b) { return !strcmp(a.name, b.name); }),
               items->end());
  *found = g.found;
  return 0;
}

}  // namespace

// Opens for reading only. The virtual source, if there is one, is asked first, otherwise the
// override roots, and the disc serves what they leave. The slot counts as taken only when in_use
// is set at the end, so every early return leaves it free.
int vfs_open(const char* path, int write) {
  if (write || !vfs_mounted()) return -1;
  char normal[kVfsPathMax + 1];
  if (!path || normalise(path, normal) != 0 || !normal[0]) return -1;
  int handle = -1;
  for (int i = 0; i < kVfsHandles && handle < 0; ++i)
    if (!slots[i].in_use) handle = i;
  if (handle < 0) return -1;
  VfsHandle& s = slots[handle];
  VfsLookup look;
  index_lookup(normal, &look);
  const DiscIndexEntry* entry = entry_of(look.entry);
  const VfsVirtualSource* v = vfs_virtual();
  s = VfsHandle{};
  bool use_disc = false;
  if (!v) {
    char host[kVfsHostPathMax + 1];
    const int r = host_path(normal, look.entry, look.selector, host);
    if (r >= 0) {
      // Once a root claims the path, a failure here is final and the disc file is not used in its
      // place.
      if (vfs_root(r)->map && !qz_os_is_file_nofollow(host)) return -1;
      // Checked before opening too: opening a pipe for reading would wait for a writer.
      struct stat st;
      if (stat(host, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
      FILE* file = qz_os_fopen_regular_rb(host);  // and at the open, for one that became a pipe since
      if (!file) return -1;
      // Checked again on the open file, so that the size stored belongs to the file that will be
      // read even if the path was replaced in between.
      if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) {
        fclose(file);
        return -1;
      }
      s.file = file;
      s.owns_file = 1;
      // An override keeps the disc entry it replaces: slot_key formats the key from it and
      // vfs_disc_extent reports its place in the image.
      s.entry = entry ? static_cast<int32_t>(look.entry) : -1;
      s.source = r;
      s.base = 0;
      s.size = st.st_size;
      if (!entry) copy_text(s.key, sizeof s.key, normal);
    } else {
      use_disc = true;
    }
  } else {
    int64_t size = -1;
    uint64_t vh = 0;
    const int r = v->open(v->user, normal, &size, &vh, s.virtual_name, sizeof s.virtual_name,
                          s.virtual_info);
    if (r == 0) {
      // A success without a size or with handle 0 is refused. A handle that was given is closed
      // first so the source does not keep it open.
      if (size < 0 || vh == 0) {
        if (vh) v->close(v->user, vh);
        s = VfsHandle{};
        return -1;
      }
      s.file = nullptr;
      s.entry = -1;
      s.source = kSourceVirtual;
      s.size = size;
      s.virtual_handle = vh;
      copy_text(s.key, sizeof s.key, normal);
    } else if (r > 0 && v->fall_through) {
      // The source declined the path. The slot is cleared because the call was given its name and
      // info buffers to write to.
      s = VfsHandle{};
      use_disc = true;
    } else {
      s = VfsHandle{};
      return -1;
    }
  }
  if (use_disc) {
    if (!entry || !disc_index_image()) return -1;
    // Borrowed from the index: owns_file stays 0, so vfs_close leaves the image open for the other
    // handles.
    s.file = disc_index_image();
    s.entry = static_cast<int32_t>(look.entry);
    s.base = entry->offset;
    s.size = entry->size;
    s.source = kSourceDisc;
  }
  s.position = 0;
  s.in_use = 1;
  return handle;
}

int64_t vfs_read(int handle, void* buffer, int64_t length) {
  VfsHandle* s = slot_of(handle);
  // A negative length must stop here, as read_slot would take it as the smaller count.
  if (!s || length < 0) return -1;
  return read_slot(s, buffer, length);
}

// Whence 0, 1 and 2 count from the start, the position and the end. With size 100, whence 2 and
// offset -10 gives 90, and -101 is refused. Going past the end is allowed, and reads there return
// 0.
int64_t vfs_seek(int handle, int64_t offset, int whence) {
  VfsHandle* s = slot_of(handle);
  if (!s) return -1;
  int64_t from;
  switch (whence) {
    case 0: from = 0; break;
    case 1: from = s->position; break;
    case 2: from = s->size; break;
    default: return -1;
  }
  int64_t next;
  // The position is untouched when the sum overflows or falls before the start.
  if (__builtin_add_overflow(from, offset, &next) || next < 0) return -1;
  s->position = next;
  return next;
}

// Virtual handles go back to the source registered at this moment, so close them before that
// source is removed.
int vfs_close(int handle) {
  VfsHandle* s = slot_of(handle);
  if (!s) return -1;
  if (s->source == kSourceVirtual && s->virtual_handle) {
    const VfsVirtualSource* v = vfs_virtual();
    if (v) v->close(v->user, s->virtual_handle);
  }
  if (s->owns_file && s->file) fclose(s->file);
  *s = VfsHandle{};
  return 0;
}

int64_t vfs_size(int handle) {
  VfsHandle* s = slot_of(handle);
  return s ? s->size : -1;
}

// Tries the path as the top folder, then as a file or folder of a source, then as a disc file.
// What is left counts as a folder if a listing finds it.
int vfs_stat(const char* path, int* is_folder, int64_t* size) {
  if (!vfs_mounted() || !path) return -1;
  char normal[kVfsPathMax + 1];
  if (normalise(path, normal) != 0) return -1;
  int folder = 0;
  int64_t bytes = 0;
  bool known = false;
  if (!normal[0]) {
    folder = 1;
    known = true;
  }
  VfsLookup look;
  index_lookup(normal, &look);
  const DiscIndexEntry* entry = entry_of(look.entry);
  const VfsVirtualSource* v = vfs_virtual();
  if (!known && !v) {
    char host[kVfsHostPathMax + 1];
    const int r = host_path(normal, look.entry, look.selector, host);
    if (r >= 0) {
      const VfsRoot* root = vfs_root(r);
      struct stat st;
      // On a root with a map, the path must pass one of the nofollow checks before stat is asked.
      if (root->map && !qz_os_is_file_nofollow(host) && !qz_os_is_dir_nofollow(host)) return -1;
      if (stat(host, &st) != 0) return -1;
      if (S_ISREG(st.st_mode)) bytes = st.st_size;
      else if (S_ISDIR(st.st_mode)) folder = 1;
      else return -1;
      known = true;
    } else if (entry) {
      bytes = entry->size;
      known = true;
    }
  } else if (!known) {
    // The size of a virtual file is learned by opening it, which needs a free slot for a moment.
    // Nothing is read, so the observer is not called.
    const int h = vfs_open(normal, 0);
    if (h >= 0) {
      bytes = vfs_size(h);
      vfs_close(h);
      known = true;
    } else if (v->fall_through && entry) {
      bytes = entry->size;
      known = true;
    }
  }
  if (!known) {
    std::vector<DirItem> items;
    bool found = false;
    // A listing that works but finds no source with this folder means that the path does not
    // exist.
    if (gather(normal, &items, &found) != 0 || !found) return -1;
    folder = 1;
  }
  if (is_folder) *is_folder = folder;
  if (size) *size = folder ? 0 : bytes;
  return 0;
}

int vfs_dir_open(const char* path) {
  if (!vfs_mounted() || !path) return -1;
  char normal[kVfsPathMax + 1];
  if (normalise(path, normal) != 0) return -1;
  int handle = -1;
  for (int i = 0; i < kVfsDirHandles && handle < 0; ++i)
    if (!dirs[i].in_use) handle = i;
  if (handle < 0) return -1;
  std::vector<DirItem> items;
  bool found = false;
  // The top folder opens even when no source has anything in it; any other folder must be found.
  if (gather(normal, &items, &found) != 0 || (normal[0] && !found)) return -1;
  dirs[handle].in_use = true;
  dirs[handle].items = std::move(items);
  dirs[handle].cursor = 0;
  return handle;
}

// Returns 1 with an item, 0 after the last one and -1 on failure. The name buffer needs room for
// the terminator.
int vfs_dir_next(int handle, char* name, size_t name_size, int* is_folder, int64_t* size) {
  if (handle < 0 || handle >= kVfsDirHandles || !dirs[handle].in_use) return -1;
  DirHandle& d = dirs[handle];
  if (d.cursor >= d.items.size()) return 0;
  const DirItem& item = d.items[d.cursor++];
  const size_t n = strlen(item.name);
  if (!name || n + 1 > name_size) return -1;
  memcpy(name, item.name, n + 1);
  if (is_folder) *is_folder = item.is_folder;
  if (size) *size = item.size;
  return 1;
}

int vfs_dir_close(int handle) {
  if (handle < 0 || handle >= kVfsDirHandles || !dirs[handle].in_use) return -1;
  // Assigning a new vector gives the memory back, where clear() would keep it reserved.
  dirs[handle].items = std::vector<DirItem>();
  dirs[handle].cursor = 0;
  dirs[handle].in_use = false;
  return 0;
}

// There is room for one observer. Registering the same function and user again succeeds; a
// different pair is refused until the first is removed.
int vfs_read_observer_register(VfsReadObserver fn, void* user) {
  if (!fn) return -1;
  if (read_observer && (read_observer != fn || read_observer_user != user)) return -1;
  read_observer = fn;
  read_observer_user = user;
  return 0;
}

int vfs_read_observer_remove(VfsReadObserver fn, void* user) {
  if (!fn || read_observer != fn || read_observer_user != user) return -1;
  read_observer = nullptr;
  read_observer_user = nullptr;
  return 0;
}

// The key, virtual name and virtual info point into the slot, so they are good only until the
// handle is closed.
int vfs_origin(int handle, VfsOrigin* out) {
  VfsHandle* s = slot_of(handle);
  if (!s || !out) return -1;
  slot_origin(s, out);
  return 0;
}

// Only host files from override roots are owned, so owns_file marks them out from disc files.
int vfs_is_override(int handle) {
  VfsHandle* s = slot_of(handle);
  return s && (s->owns_file || s->source == kSourceVirtual) ? 1 : 0;
}

// Gives the disc extent of the path even when an override supplies the bytes. It fails for files
// with no disc entry, which includes virtual ones.
int vfs_disc_extent(int handle, int64_t* image_offset, int* archive) {
  VfsHandle* s = slot_of(handle);
  const DiscIndexEntry* e = s ? entry_of(s->entry) : nullptr;
  if (!e) return -1;
  if (image_offset) *image_offset = e->offset;
  if (archive) *archive = e->archive == kArchiveRoot ? -1 : e->archive;
  return 0;
}

// Looks in the disc index alone, so an override of the same path does not change the answer.
int vfs_disc_locate(const char* path, int64_t* offset, int64_t* size) {
  if (!vfs_mounted() || disc_hidden() || !path) return -1;
  char normal[kVfsPathMax + 1];
  if (normalise(path, normal) != 0) return -1;
  VfsLookup look;
  index_lookup(normal, &look);
  const DiscIndexEntry* e = entry_of(look.entry);
  if (!e) return -1;
  if (offset) *offset = e->offset;
  if (size) *size = e->size;
  return 0;
}

// Checks a sector range against the image and tells where it lies, without reading it.
int vfs_disc_sector_extent(uint32_t first_sector, uint32_t sector_count, FILE** file,
                           int64_t* offset, int64_t* length) {
  FILE* image = disc_index_image();
  if (!image || !vfs_mounted() || sector_count == 0 || disc_hidden()) return -1;
  // The size is measured once per image file. vfs_handles_clear resets this, so a later image
  // whose FILE has the same address is measured again.
  if (image != g_size_file) {
    DiscIdentity id;
    if (qz_os_file_identity(image, &id) != 0) return -1;
    g_size_file = image;
    g_image_size = static_cast<int64_t>(id.size);
  }
  // Widened before adding: in 32 bits, sector 0xFFFFFFFF plus a count of 1 would wrap to 0 and
  // pass the check.
  const uint64_t end = (uint64_t(first_sector) + sector_count) * kVfsSector;
  if (g_image_size < 0 || end > static_cast<uint64_t>(g_image_size)) return -1;
  if (file) *file = image;
  if (offset) *offset = static_cast<int64_t>(uint64_t(first_sector) * kVfsSector);
  if (length) *length = static_cast<int64_t>(uint64_t(sector_count) * kVfsSector);
  return 0;
}

// Call it once the sectors are in the buffer: it tells the observer and ends the span begun before
// the read. The position is -1 because the bytes belong to no single file.
void vfs_disc_read_delivered(uint32_t first_sector, uint32_t sector_count, const void* buffer,
                             uint64_t span_start) {
  const uint64_t offset = uint64_t(first_sector) * kVfsSector;
  const uint64_t length = uint64_t(sector_count) * kVfsSector;
  if (read_observer && sector_count) {
    VfsOrigin origin{};
    origin.kind = kVfsOriginDisc;
    origin.label = "disc";
    origin.key = "disc";
    read_observer(&origin, buffer, length, -1, static_cast<int64_t>(offset), read_observer_user);
  }
  qzdisc_span_end(span_start, kQzSpanSectors, length, static_cast<int64_t>(length), offset, "disc");
}

int vfs_disc_read_sectors(uint32_t first_sector, uint32_t sector_count, void* buffer) {
  FILE* image = disc_index_image();
  if (!vfs_mounted() || !image || disc_hidden()) return -1;
  const uint64_t start = qzdisc_span_begin();
  const uint64_t offset = uint64_t(first_sector) * kVfsSector;
  const uint64_t length = uint64_t(sector_count) * kVfsSector;
  if (iso_read_at(image, offset, buffer, length) != 0) {
    // A failed read ends its span here with its own label and a result of -1, and the observer is
    // not told.
    qzdisc_span_end(start, kQzSpanSectorsShort, length, -1, offset, "disc");
    return -1;
  }
  vfs_disc_read_delivered(first_sector, sector_count, buffer, start);
  return 0;
}

// Handles are closed through the normal functions, so owned files and virtual handles are released
// before the slots are cleared. The observer is dropped too and has to register again.
void vfs_handles_clear() {
  for (int i = 0; i < kVfsHandles; ++i)
    if (slots[i].in_use) vfs_close(i);
  for (int i = 0; i < kVfsDirHandles; ++i)
    if (dirs[i].in_use) vfs_dir_close(i);
  read_observer = nullptr;
  read_observer_user = nullptr;
  g_size_file = nullptr;
  g_image_size = 0;
}
