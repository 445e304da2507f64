/*
 * Gives tests scratch folders that are deleted with their TempDir object, and replaces files in
 * one step. replace_file hands its writing to write_whole, which fills a name from
 * temporary_beside and renames it over the target only on success, so a failed write leaves the
 * old content in place.
 */
#include "temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace {
std::string temporary_folder() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  return base && *base ? base : "/tmp";
}
}  // namespace

TempDir::TempDir() : TempDir(temporary_folder()) {}

TempDir::TempDir(const std::string& parent) {
  std::string pattern = parent + "/vantrel-test-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  // mkdtemp fills in the X's in place, so it needs a writable, terminated copy.
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) {
    throw std::runtime_error("TempDir: mkdtemp " + pattern + ": " + std::strerror(errno));
  }
  path_ = buffer.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // Folders a test left without write access must be opened up before they can be emptied.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // The iterator enters a folder only on increment, so access added here comes in time. Links
    // are skipped because permissions would follow them and change their targets.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& name, const std::string& content) const {
  std::string p = file(name);
  std::ofstream(p, std::ios::binary) << content;
  return p;
}

// For "a/b" this makes path_/a, then path_/a/b, and returns the latter. A folder that already
// exists does not stop the walk.
std::string TempDir::mkdirs(const std::string& rel) const {
  std::string p;
  size_t start = 0;
  while (true) {
    const size_t slash = rel.find('/', start);
    p = path_ + "/" + rel.substr(0, slash);
    mkdir(p.c_str(), 0755);
    if (slash == std::string::npos) return p;
    start = slash + 1;
  }
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A quote closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string sh_quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The process id separates processes and the atomic counter separates calls within one. In process
// 12, a first call with "out/a.png" gives "out/a.png.12-1.png"; staying in the same folder lets
// rename work without crossing file systems.
std::string temporary_beside(const std::string& path) {
  static std::atomic<unsigned> calls{0};
  // The ending of the last name, if it has one (a leading dot starts a name, not an ending).
  const size_t slash = path.rfind('/'), start = slash == std::string::npos ? 0 : slash + 1, dot = path.rfind('.');
  const std::string ending = dot != std::string::npos && dot > start ? path.substr(dot) : "";
  return path + "." + std::to_string(getpid()) + "-" + std::to_string(++calls) + ending;
}

// The callback must have closed the file before it returns true, since the rename follows at once.
bool write_whole(const std::string& path, const std::function<bool(const std::string& temporary)>& write) {
  const std::string tmp = temporary_beside(path);
  if (write(tmp) && std::rename(tmp.c_str(), path.c_str()) == 0) return true;
  std::remove(tmp.c_str());
  return false;
}

bool replace_file(const std::string& path, std::initializer_list<BytePiece> pieces) {
  return write_whole(path, [&](const std::string& tmp) {
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool whole = true;
    for (const BytePiece& p : pieces) whole = whole && std::fwrite(p.data, 1, p.size, f) == p.size;
    // fclose comes first so the file is closed even after a short write, and its result catches
    // errors in flushing buffered bytes.
    return std::fclose(f) == 0 && whole;
  });
}
