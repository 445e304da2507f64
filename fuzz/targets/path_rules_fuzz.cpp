// The path rules of the path space: the input (up to its first NUL) is a game path, normalised
// and looked up in the (empty) disc index, then resolved in two roots: a folder matched
// component by component (holding DATA/A.BIN, data/b.bin and BGM/), and a root whose map hook
// gives the path back as the folder's relative path. A normalised path must follow its rules,
// and a resolved host path must stay inside its root.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../fuzz_target.h"
#include "platform/disc/pathspace.h"

namespace {

const char* same_path(const char* path, uint64_t) { return path; }
int no_list(const char*, VfsRootSink, void*, uint64_t) { return -1; }

void fail(const char* what, const char* path, const char* result) {
  fprintf(stderr, "path rules: %s: \"%s\" gave \"%s\"\n", what, path, result);
  abort();
}

bool has_parent_component(const char* p) {
  for (const char* c = p; *c;) {
    const size_t n = strcspn(c, "/");
    if (n == 2 && c[0] == '.' && c[1] == '.') return true;
    c += n;
    if (*c) ++c;
  }
  return false;
}

// A resolved host path: the root's folder, then components none of which is "..".
void check_inside(const VfsRoot& root, const char* path, const char* host) {
  const size_t n = strlen(root.folder);
  if (strncmp(host, root.folder, n) != 0 || (host[n] && host[n] != '/') || has_parent_component(host + n))
    fail("resolved outside its root", path, host);
}

const std::string& tree() {
  static const std::string root = [] {
    const std::string r = fuzz::fresh_folder("pathspace");
    mkdir((r + "/DATA").c_str(), 0755);
    mkdir((r + "/data").c_str(), 0755);
    mkdir((r + "/BGM").c_str(), 0755);
    for (const char* f : {"/DATA/A.BIN", "/data/b.bin"})
      if (FILE* file = fopen((r + f).c_str(), "wb")) fclose(file);
    return r;
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string path(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  char normal[kVfsPathMax + 1];
  const bool normalised = normalise(path.c_str(), normal) == 0;
  if (normalised) {
    const size_t n = strlen(normal);
    if (n > kVfsPathMax || has_parent_component(normal) || strstr(normal, "//") || strchr(normal, '\\') ||
        strchr(normal, ';') || (n && (normal[0] == '/' || normal[n - 1] == '/')))
      fail("normalised against the rules", path.c_str(), normal);
    for (const char* c = normal; *c; ++c)
      if (*c >= 'a' && *c <= 'z') fail("normalised with a lower-case letter", path.c_str(), normal);
    char again[kVfsPathMax + 1];
    if (!strchr(normal, ':') && (normalise(normal, again) != 0 || strcmp(again, normal) != 0))
      fail("normalised differently a second time", normal, again);
    VfsLookup lookup;
    index_lookup(normal, &lookup);
    if (lookup.name < normal || lookup.name > normal + n) fail("looked up a name outside the path", normal, "");
  }
  static VfsRoot folder{}, mapped{};
  if (!folder.folder[0]) {
    snprintf(folder.folder, sizeof folder.folder, "%s", tree().c_str());
    mapped = folder;
    mapped.map = same_path;
    mapped.list = no_list;
  }
  char host[kVfsHostPathMax + 1];
  for (const VfsRoot* root : {&folder, &mapped}) {
    if (resolve_root(root, path.c_str(), host) == 0) check_inside(*root, path.c_str(), host);
    if (normalised && resolve_root(root, normal, host) == 0) check_inside(*root, normal, host);
  }
  return 0;
}
