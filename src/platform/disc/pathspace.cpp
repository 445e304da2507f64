// The path space: path rules, the sources and their registration, and the mount.
#include "platform/disc/pathspace.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/disc/disc_index.h"
#include "platform/disc/disc_spans.h"
#include "platform/disc/iso9660.h"
#include "platform/disc/middleware_fs.h"

namespace {

// Turns a game path into one canonical spelling and finds what supplies it: a host file in a
// registered folder, or an entry of the disc index. A path goes through normalise, then
// index_lookup, whose entry and selector host_path uses while trying the folders. The sources are
// kept in the variables here and registered before vfs_mount, which sets g_mounted and so closes
// registration. A preparation may first fix the image and developer folder from the environment,
// and the mount must then name the same two. Source plans work on that prepared selection and are
// acquired only before the mount.
bool g_mounted = false;
bool g_prepared = false;
VfsRoot g_roots[kVfsMaxRoots];
int g_root_count = 0;
VfsVirtualSource g_virtual, g_dormant;
bool g_has_virtual = false, g_has_dormant = false;
// The prepared selection.
char g_source_iso[kVfsHostPathMax + 1];
// Holds the folder exactly as given, untrimmed, because vfs_mount compares it byte for byte with
// its argument.
VfsRoot g_source_developer;
DiscIdentity g_source_identity;

// Folds ASCII letters only, so the result does not depend on the host's locale.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Copies `folder` without trailing '/' and '\\' (at least one character kept). False when the
// result does not fit kVfsHostPathMax bytes.
bool trim_folder(const char* folder, char* out) {
  size_t n = strlen(folder);
  while (n > 1 && (folder[n - 1] == '/' || folder[n - 1] == '\\')) --n;
  if (n > kVfsHostPathMax) return false;
  memcpy(out, folder, n);
  out[n] = 0;
  return true;
}

// lstat does not follow a final symbolic link, so the link's own presence counts.
bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Case-insensitive search of one folder for `component` (upper case). Several matches: the one
// first in byte order, so the choice does not depend on the host's listing order.
struct MatchState {
  const char* component;
  std::string found;
};
int match_entry(const char* name, void* user) {
  auto* state = static_cast<MatchState*>(user);
  if (!strcmp(name, ".") || !strcmp(name, "..")) return 0;
  const char* a = name;
  const char* b = state->component;
  while (*a && *b && upper(*a) == *b) ++a, ++b;
  // Both strings must end together, so a name that is only a prefix of the component, or longer
  // than it, is no match.
  if (*a || *b) return 0;
  // With "data" and "Data" both present, "Data" is kept, since 'D' (68) sorts before 'd' (100).
  if (state->found.empty() || strcmp(name, state->found.c_str()) < 0) state->found = name;
  return 0;
}

// A relative path that stays inside its folder: not absolute, no ".." component.
bool contained(const char* rel) {
  if (rel[0] == '/' || rel[0] == '\\') return false;
  const char* p = rel;
  while (true) {
    const char* end = p + strcspn(p, "/\\");
    // Only a whole component of two dots is refused: "A/../B" fails, while "A/..B" passes. An
    // empty path passes and stands for the folder itself.
    if (end - p == 2 && p[0] == '.' && p[1] == '.') return false;
    if (!*end) return true;
    p = end + 1;
  }
}

bool valid_source(const VfsVirtualSource* r) {
  return r && r->open && r->read && r->close && r->list;
}

}  // namespace

// Builds the result in one pass, then checks it for "..". For example, "cdrom0:\data\\x.bin;1"
// becomes "DATA/X.BIN": the text up to the first ':' goes, the leading and doubled separators are
// skipped, and ';' ends the copy. A path of nothing but separators gives "" and 0, so callers that
// need a name must test for it. After -1 the contents of `out` are not to be used.
int normalise(const char* path, char* out) {
  if (!path || !out) return -1;
  const char* colon = strchr(path, ':');
  const char* p = colon ? colon + 1 : path;
  size_t n = 0;
  for (; *p && *p != ';'; ++p) {
    char c = *p == '\\' ? '/' : upper(*p);
    if (c == '/' && (n == 0 || out[n - 1] == '/')) continue;
    if (n == kVfsPathMax) return -1;
    out[n++] = c;
  }
  if (n > 0 && out[n - 1] == '/') --n;
  out[n] = 0;
  for (const char* c = out; *c;) {
    const char* end = c + strcspn(c, "/");
    if (end - c == 2 && c[0] == '.' && c[1] == '.') return -1;
    c = *end ? end + 1 : end;
  }
  return 0;
}

// Strips one archive prefix and searches for the rest: "BGM/A.BIN" gives selector 1 and name
// "A.BIN". The name points into `path`, so `path` must outlive the result.
void index_lookup(const char* path, VfsLookup* out) {
  static const char* const kPrefixes[3] = {"DATA/", "BGM/", "BTL/"};
  out->selector = -1;
  out->name = path;
  out->entry = -1;
  for (int i = 0; i < 3; ++i) {
    size_t len = strlen(kPrefixes[i]);
    if (!strncmp(path, kPrefixes[i], len)) {
      out->selector = i;
      out->name = path + len;
      break;
    }
  }
  const DiscIndexEntry* entries = disc_index_entries();
  const size_t count = disc_index_count();
  // Entries of equal name lie side by side from the lower bound, so the scan stops at the first
  // different name. With a selector the entry's archive must agree; without one the first entry of
  // that name is taken.
  for (size_t i = disc_index_lower_bound(out->name); i < count; ++i) {
    if (strcmp(entries[i].name, out->name) != 0) break;
    if (out->selector < 0 || entries[i].archive == out->selector) {
      out->entry = static_cast<long>(i);
      return;
    }
  }
}

int resolve_root(const VfsRoot* root, const char* path, char* out) {
  if (!root || !path || !out) return -1;
  const char* rel = path;
  // A mapped root trusts its hook on whether the file is there: null means not supplied, and a
  // returned path is joined to the folder without an existence test. It must still be contained,
  // since the hook's text becomes part of a host path.
  if (root->map) {
    rel = root->map(path, root->user);
    if (!rel || !contained(rel)) return -1;
  }
  if (!root->map && !contained(rel)) return -1;
  std::string host = root->folder;
  if (root->map) {
    if (*rel) host = host + "/" + rel;
  } else {
    // Each component exactly as given when it exists, else by a case-insensitive match.
    for (const char* c = rel; *c;) {
      const char* end = c + strcspn(c, "/");
      std::string component(c, end);
      std::string exact = host + "/" + component;
      if (exists(exact)) {
        host = exact;
      } else {
        // match_entry upper-cases only the listed name, so the component must already be upper
        // case, as normalise leaves it.
        MatchState state{component.c_str(), {}};
        if (qz_os_list_dir(host.c_str(), match_entry, &state) != 0 || state.found.empty())
          return -1;
        host += "/" + state.found;
      }
      if (host.size() > kVfsHostPathMax) return -1;
      c = *end ? end + 1 : end;
    }
  }
  if (host.size() > kVfsHostPathMax) return -1;
  if (!root->map && !exists(host)) return -1;
  memcpy(out, host.c_str(), host.size() + 1);
  return 0;
}

// Goes from the highest root number down and tries both spellings in one root before moving to an
// older one, so a newer folder wins even when it holds the file only under its full key.
int host_path(const char* path, long entry, int selector, char* out) {
  char key[kFullKeyMax + 1];
  bool have_key = false;
  if (selector < 0 && entry >= 0 && static_cast<size_t>(entry) < disc_index_count()) {
    const DiscIndexEntry* e = &disc_index_entries()[entry];
    // The second spelling exists only for a path without an archive prefix whose entry lies in an
    // archive; a path that named its archive is tried as it stands.
    have_key = e->archive != kArchiveRoot && full_key(e, key, sizeof key) == 0;
  }
  for (int i = g_root_count - 1; i >= 0; --i) {
    if (resolve_root(&g_roots[i], path, out) == 0) return i;
    if (have_key && resolve_root(&g_roots[i], key, out) == 0) return i;
  }
  return -1;
}

int vfs_source_forbid_disc() {
  if (disc_index_image() || g_mounted || g_prepared) return -1;
  disc_index_set_forbidden(true);
  return 0;
}

int vfs_fork_private() { return (disc_index_image() || g_has_virtual) ? -1 : 0; }

// The root is built in a local record and stored last, so a refused registration leaves the table
// as it was. Hooks come as a pair or not at all, which lets resolve_root take a null `map` to mean
// a plain folder.
int register_root(const char* folder, const char* label, int kind, const VfsRootHooks* hooks,
                  uint64_t user) {
  if (g_mounted || !folder || !*folder || !label || !*label) return -1;
  if (hooks && (!hooks->map || !hooks->list)) return -1;
  if (g_root_count >= kVfsMaxRoots || strlen(label) > kVfsLabelMax) return -1;
  VfsRoot root{};
  if (!trim_folder(folder, root.folder)) return -1;
  memcpy(root.label, label, strlen(label) + 1);
  root.kind = kind;
  root.map = hooks ? hooks->map : nullptr;
  root.list = hooks ? hooks->list : nullptr;
  root.user = user;
  g_roots[g_root_count++] = root;
  return 0;
}

int vfs_override_register(const char* folder, const char* label, const VfsRootHooks* hooks,
                          uint64_t user) {
  return register_root(folder, label, kVfsRootMod, hooks, user);
}

// Only the count is reset; later registrations overwrite the old records. After the mount it does
// nothing.
void vfs_override_clear() {
  if (!g_mounted) g_root_count = 0;
}

// Copies the record, and accepts one source until pathspace_clear. The dormant source has its own
// slot, so both can be registered.
int vfs_virtual_register(const VfsVirtualSource* record) {
  if (g_mounted || !valid_source(record) || g_has_virtual) return -1;
  g_virtual = *record;
  g_has_virtual = true;
  return 0;
}

int vfs_virtual_register_dormant(const VfsVirtualSource* record) {
  if (g_mounted || !valid_source(record) || g_has_dormant) return -1;
  g_dormant = *record;
  g_has_dormant = true;
  return 0;
}

// A repeated mount returns 0 without looking at the folder or changing any source, but an image is
// refused first when the disc is forbidden.
int vfs_mount(const char* image_path, const char* developer_folder) {
  const bool has_image = image_path && *image_path;
  if (has_image && disc_index_forbidden()) return -1;
  iso_set_pread(qz_os_pread);
  if (g_mounted) return 0;
  qzpc_rofs_forget_missing();  // a disc mounted now may hold what was missing before
  if (g_prepared) {
    // After a preparation the index already describes the kept image, so different arguments or a
    // changed image file fail here rather than mix two selections.
    if (strcmp(image_path ? image_path : "", g_source_iso) != 0) return -1;
    if (strcmp(developer_folder ? developer_folder : "", g_source_developer.folder) != 0) return -1;
    if (disc_index_image() && !same_identity(disc_index_image(), &g_source_identity)) return -1;
  }
  // Lets a failed indexing take back the developer root: with two mod folders it becomes number 2,
  // and restoring the count to 2 drops it.
  const int roots_before = g_root_count;
  if (developer_folder && *developer_folder) {
    if (register_root(developer_folder, "developer", kVfsRootDeveloper, nullptr, 0) != 0)
      return -1;
  }
  if (has_image && !g_prepared && index_disc(image_path, 0) != 0) {
    g_root_count = roots_before;
    return -1;
  }
  g_mounted = true;
  if (qzdisc_spans_on()) {
    char key[kFullKeyMax + 1];
    for (size_t i = 0; i < disc_index_count(); ++i) {
      const DiscIndexEntry* e = &disc_index_entries()[i];
      if (full_key(e, key, sizeof key) == 0)
        qzdisc_span_extent(static_cast<uint64_t>(e->offset), static_cast<uint64_t>(e->size), key);
    }
  }
  return 0;
}

// The first call copies the environment's choice, so later changes to the variables have no
// effect. Further calls only check that the open image is still the same file. g_prepared is set
// last, so a failed attempt can be repeated.
int vfs_source_prepare_selected() {
  if (g_prepared) {
    if (!disc_index_image()) return 0;
    return same_identity(disc_index_image(), &g_source_identity) ? 0 : -1;
  }
  if (g_mounted) return -1;
  const char* iso = disc_index_forbidden() ? nullptr : getenv("QZPC_ISO");
  const char* dev = getenv("QZPC_OVERRIDE_DIR");
  if (!iso) iso = "";
  if (!dev) dev = "";
  if (strlen(iso) > kVfsHostPathMax || strlen(dev) > kVfsHostPathMax) return -1;
  if (*iso) {
    if (index_disc(iso, 1) != 0) return -1;
    g_source_identity = *disc_index_identity();
  }
  memcpy(g_source_iso, iso, strlen(iso) + 1);
  g_source_developer = VfsRoot{};
  memcpy(g_source_developer.folder, dev, strlen(dev) + 1);
  memcpy(g_source_developer.label, "developer", sizeof "developer");
  g_source_developer.kind = kVfsRootDeveloper;
  g_prepared = true;
  return 0;
}

const char* vfs_source_selected_iso() {
  if (disc_index_forbidden()) return nullptr;
  const char* iso = g_prepared ? g_source_iso : getenv("QZPC_ISO");
  return iso && *iso ? iso : nullptr;
}

int vfs_source_mount_selected() {
  const char* dev = g_prepared ? g_source_developer.folder : getenv("QZPC_OVERRIDE_DIR");
  return vfs_mount(vfs_source_selected_iso(), dev && *dev ? dev : nullptr);
}

int vfs_source_disc_identity(DiscIdentity* out) {
  if (!out || vfs_source_prepare_selected() != 0) return -1;
  if (!g_source_iso[0]) return 1;
  *out = g_source_identity;
  return 0;
}

// A plan's record, shared by reference count. `position` stays at `base`, so reads carry no cursor
// from one to the next.
struct VfsPlan {
  FILE* file;
  bool owns_file;
  long entry;
  int source;  // -1 disc, -2 developer folder
  int64_t base, size, position;
  char key[kFullKeyMax + 1];
  VfsPlanInfo info;
};

static int g_plans = 0;

// `*plan` must be null on entry, so a live plan is not overwritten. The unique_ptr frees the
// record on each early return, and only success counts it in g_plans.
int vfs_source_plan_acquire(int kind, const char* path, VfsPlan** plan) {
  if (!path || !plan || (kind != 0 && kind != 2) || *plan || g_mounted) return -1;
  if (g_plans >= kVfsMaxPlans || vfs_source_prepare_selected() != 0) return -1;
  char normal[kVfsPathMax + 1];
  if (normalise(path, normal) != 0 || !normal[0]) return -1;
  VfsLookup look;
  index_lookup(normal, &look);
  const DiscIndexEntry* entry = look.entry >= 0 ? &disc_index_entries()[look.entry] : nullptr;
  auto record = std::make_unique<VfsPlan>();
  VfsPlan& p = *record;
  p.entry = look.entry;
  if (!entry || full_key(entry, p.key, sizeof p.key) != 0) memcpy(p.key, normal, strlen(normal) + 1);
  if (kind == 2) {
    if (!g_source_developer.folder[0]) return 1;
    VfsRoot dev = g_source_developer;
    // The kept folder is raw text, so a trimmed copy is used for resolving.
    if (!trim_folder(g_source_developer.folder, dev.folder)) return -1;
    char host[kVfsHostPathMax + 1];
    if (resolve_root(&dev, normal, host) != 0) {
      if (look.selector >= 0 || !entry || entry->archive == kArchiveRoot) return 1;
      char key[kFullKeyMax + 1];
      if (full_key(entry, key, sizeof key) != 0 || resolve_root(&dev, key, host) != 0) return 1;
    }
    // Mend: a name of the developer folder that holds no regular file (a pipe, whose open waited
    // for a writer for good, a terminal, a device) cannot be read.
    FILE* file = qz_os_fopen_regular_rb(host);
    if (!file) return -1;
    DiscIdentity id;
    if (qz_os_file_identity(file, &id) != 0 || static_cast<int64_t>(id.size) < 0) {
      fclose(file);
      return -1;
    }
    p.file = file;
    p.owns_file = true;
    p.source = -2;
    p.base = 0;
    p.size = static_cast<int64_t>(id.size);
    p.info.identity = id;
  } else {
    if (!disc_index_image() || !entry) return 1;
    const int64_t image_size = static_cast<int64_t>(g_source_identity.size);
    // Subtracting instead of adding avoids overflow: in an image of 1000 bytes, an entry at 900 of
    // size 200 fails because 200 exceeds 100.
    if (entry->offset < 0 || entry->size < 0 || entry->offset > image_size ||
        entry->size > image_size - entry->offset)
      return -1;
    p.file = disc_index_image();
    // The image handle belongs to the disc index, so the plan must not close it.
    p.owns_file = false;
    p.source = -1;
    p.base = entry->offset;
    p.size = entry->size;
    p.info.identity = g_source_identity;
  }
  p.position = p.base;
  p.info.kind = kind;
  p.info.zero = 0;
  // Points into the record itself, so the name is valid only while the plan lives.
  p.info.name = p.key;
  p.info.base = p.base;
  p.info.size = p.size;
  p.info.references = 1;
  ++g_plans;
  *plan = record.release();
  return 0;
}

const VfsPlanInfo* vfs_source_plan_info(const VfsPlan* plan) { return plan ? &plan->info : nullptr; }

int vfs_source_plan_retain(VfsPlan* plan) {
  if (!plan || plan->info.references == 0 || plan->info.references == UINT32_MAX) return -1;
  ++plan->info.references;
  return 0;
}

// The last release closes an owned file and deletes the record; the pointer must not be used
// afterwards.
void vfs_source_plan_release(VfsPlan* plan) {
  if (!plan || plan->info.references == 0) return;
  if (--plan->info.references > 0) return;
  if (plan->owns_file && plan->file) fclose(plan->file);
  --g_plans;
  delete plan;
}

// Offsets are relative to the plan's file, and a range past its end is refused whole, not
// shortened. The identity is compared before and after reading, so a file replaced or changed
// meanwhile gives -1, and the buffer may then already hold data.
int vfs_source_plan_read_at(VfsPlan* plan, int64_t offset, void* buffer, size_t length) {
  if (!plan || plan->info.references == 0 || (!buffer && length)) return -1;
  if (offset < 0 || offset > plan->size || length > static_cast<uint64_t>(plan->size - offset))
    return -1;
  if (length == 0) return 0;
  if (!same_identity(plan->file, &plan->info.identity)) return -1;
  auto* out = static_cast<unsigned char*>(buffer);
  uint64_t at = static_cast<uint64_t>(plan->position + offset);
  for (size_t left = length; left;) {
    // Each piece is at most 2147483647 bytes: a read of 5000000000 takes two full pieces and one
    // of 705032706.
    const size_t piece = left < 2147483647u ? left : 2147483647u;
    if (iso_read_at(plan->file, at, out, piece) != 0) return -1;
    out += piece;
    at += piece;
    left -= piece;
  }
  return same_identity(plan->file, &plan->info.identity) ? 0 : -1;
}

int vfs_source_plans_alive() { return g_plans; }

bool vfs_mounted() { return g_mounted; }
int vfs_root_count() { return g_root_count; }
const VfsRoot* vfs_root(int number) {
  return number >= 0 && number < g_root_count ? &g_roots[number] : nullptr;
}
const VfsVirtualSource* vfs_virtual() { return g_has_virtual ? &g_virtual : nullptr; }
const VfsVirtualSource* vfs_dormant() { return g_has_dormant ? &g_dormant : nullptr; }

void pathspace_clear() {
  g_mounted = g_prepared = g_has_virtual = g_has_dormant = false;
  g_root_count = 0;
  g_virtual = g_dormant = VfsVirtualSource{};
  g_source_iso[0] = 0;
  g_source_developer = VfsRoot{};
  g_source_identity = DiscIdentity{};
  disc_index_clear();
  disc_index_set_forbidden(false);
  // Undoes the read function that vfs_mount installed.
  iso_set_pread(nullptr);
}
