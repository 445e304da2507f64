// A mounted test disc for movie files.
#include "movie_vfs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "iso_builder.h"
#include "platform/disc/pathspace.h"
#include "platform/disc/vfs.h"

namespace {
// The close counts towards success because buffered bytes may fail to reach the disk only then.
bool put(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}
}  // namespace

MovieFiles::MovieFiles() {
  const char* tmp = getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/vantrel-movie-XXXXXX";
  // mkdtemp fills in the X's in place. On failure dir_ stays empty, which tells the destructor
  // there is no folder to remove.
  if (!mkdtemp(dir.data())) return;
  dir_ = dir;
  // Handles and path space outlive any one object, so leftovers of an earlier mount go before this
  // one.
  vfs_handles_clear();
  pathspace_clear();
  IsoBuilder root, data, bgm, btl;
  data.file("FIELD/A.BIN", "a");
  bgm.file("TRACK01.ADX", "adx");
  btl.file("B01/ENEMY.BIN", "enemy");
  const std::string disc = dir_ + "/disc.iso", dev = dir_ + "/dev";
  // The && chain keeps the order: the mount is tried only once the image and the developer folder
  // both exist.
  ok_ = put(disc, build_game_disc(root, data, bgm, btl)) && mkdir(dev.c_str(), 0755) == 0 &&
        vfs_mount(disc.c_str(), dev.c_str()) == 0;
}

MovieFiles::~MovieFiles() {
  vfs_handles_clear();
  pathspace_clear();
  if (!dir_.empty()) {
    std::error_code ec;
    // Given an error code, remove_all reports a failed removal there instead of throwing out of
    // the destructor.
    std::filesystem::remove_all(dir_, ec);
  }
}

std::string MovieFiles::write(const std::string& name, const std::string& bytes) const {
  const std::filesystem::path path = dir_ + "/dev/" + name;
  std::error_code ec;
  // For "DATA/X/Y.Z" this makes dev/DATA/X; folders that already exist are no error.
  std::filesystem::create_directories(path.parent_path(), ec);
  put(path.string(), bytes);
  return name;
}

namespace {
MovieFiles* gProcessFiles = nullptr;
}  // namespace

MovieFiles& process_movie_files() {
  if (!gProcessFiles) {
    gProcessFiles = new MovieFiles();
    // Registered after everything the files' teardown uses was made: it runs before that goes.
    std::atexit([] {
      delete gProcessFiles;
      gProcessFiles = nullptr;
    });
  }
  return *gProcessFiles;
}
