// A mounted test disc with a developer folder, so that movie files written by a test open
// through the file layer by their plain names.
#pragma once
#include <string>

class MovieFiles {
 public:
  MovieFiles();   // mounts; ok() says whether it worked
  ~MovieFiles();  // clears the handles and the path space
  MovieFiles(const MovieFiles&) = delete;
  MovieFiles& operator=(const MovieFiles&) = delete;
  bool ok() const { return ok_; }
  // Writes `bytes` as the developer file `name` (upper case, e.g. "T.SFD" or "DATA/X/Y.Z", its
  // folders made); the name to open.
  std::string write(const std::string& name, const std::string& bytes) const;

 private:
  std::string dir_;
  bool ok_ = false;
};

// One set of movie files for the whole process (a fuzz target's inputs), made on first use and
// removed when the process exits.
MovieFiles& process_movie_files();
