// Names that hold no regular file: a pipe (an open for reading waits for a writer, one for
// writing for a reader), a link to a pipe, a link to a terminal (a read waits for a line) and a
// link to a device (a write goes nowhere).
#pragma once
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

enum class NotAFile { kPipe, kLinkToPipe, kLinkToTerminal, kLinkToDevice };

struct NotAFileKind {
  NotAFile kind;
  const char* what;
};

inline constexpr NotAFileKind kNotAFiles[] = {
    {NotAFile::kPipe, "a pipe"},
    {NotAFile::kLinkToPipe, "a link to a pipe"},
    {NotAFile::kLinkToTerminal, "a link to a terminal"},
    {NotAFile::kLinkToDevice, "a link to a device"},
};

// Holds what a name was made into; the terminal's other end is kept open while it lives, and
// the names it made go with it (a regular file that took the name's place stays).
class NotAFileAt {
 public:
  // Makes `path` (which must not exist) hold `kind`; ok() tells whether it could.
  NotAFileAt(const std::string& path, NotAFile kind) : path_(path) {
    switch (kind) {
      case NotAFile::kPipe:
        ok_ = mkfifo(path.c_str(), 0600) == 0;
        break;
      case NotAFile::kLinkToPipe:
        target_ = path + ".pipe";
        ok_ = mkfifo(target_.c_str(), 0600) == 0 && symlink(target_.c_str(), path.c_str()) == 0;
        break;
      case NotAFile::kLinkToTerminal: {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        const char* name = master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0 ? ptsname(master_) : nullptr;
        ok_ = name && symlink(name, path.c_str()) == 0;
        break;
      }
      case NotAFile::kLinkToDevice:
        ok_ = symlink("/dev/null", path.c_str()) == 0;
        break;
    }
  }
  ~NotAFileAt() {
    struct stat st;
    if (lstat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) unlink(path_.c_str());  // a file made there stays
    if (!target_.empty()) unlink(target_.c_str());
    if (master_ >= 0) close(master_);
  }
  NotAFileAt(const NotAFileAt&) = delete;
  NotAFileAt& operator=(const NotAFileAt&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string path_, target_;
  int master_ = -1;
  bool ok_ = false;
};
