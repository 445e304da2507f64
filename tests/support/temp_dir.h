// A fresh temporary directory for one test, removed with everything in it when the object goes.
#pragma once
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>

class TempDir {
 public:
  TempDir();  // throws std::runtime_error when no directory can be made
  explicit TempDir(const std::string& parent);  // in `parent` rather than TMPDIR (or /tmp)
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Path of `name` inside the directory.
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  std::string operator/(const std::string& name) const { return file(name); }
  // Writes `content` to the file `name` and returns its path.
  std::string write(const std::string& name, const std::string& content) const;
  // Makes the folder `rel` ('/'-separated, parents as needed) inside the directory; its path.
  std::string mkdirs(const std::string& rel) const;

 private:
  std::string path_;
};

// The whole content of a file ("" when it cannot be read).
std::string read_file(const std::string& path);

// A name beside `path` that no other process or call takes, ending as `path` does
// ("x.wav" -> "x.wav.<pid>-<n>.wav"): what is written there whole and then renamed onto `path`
// is never seen in part, and while it is written it reads as a file of its kind.
std::string temporary_beside(const std::string& path);

// Puts a file whole under `path`: `write` makes it at the temporary name it is given
// (temporary_beside(path)), which is then renamed onto `path`, so that a reader in another
// process (a second test run of the same build) never sees a part of it. Whether `write` made it
// and the rename took; the temporary is removed when either failed.
bool write_whole(const std::string& path, const std::function<bool(const std::string& temporary)>& write);

// Writes the pieces, one after another, to `path` through write_whole. Whether every byte was
// written.
struct BytePiece {
  const void* data;
  size_t size;
};
bool replace_file(const std::string& path, std::initializer_list<BytePiece> pieces);

// `s` single-quoted for sh: a path in a command line, whatever characters it holds.
std::string sh_quoted(const std::string& s);
