// Stand-ins for the desktop's dialog programs, for process tests of player runs: whether a
// machine can show a message box (zenity, kdialog, SDL's own box on an X server with fonts) must
// not decide how a test goes, and a box shown there would wait for a click that never comes.
#pragma once
#include <string>
#include <vector>

#include "temp_dir.h"

// A folder in `dir` holding "zenity" and "kdialog" scripts. Each call appends its arguments to
// the record, each closed by a NUL, then "--end", and exits 0: a box is closed as with a
// click on OK, and a file selection is answered with `answer` (cancelled when it is empty).
class DialogStandIn {
 public:
  explicit DialogStandIn(const TempDir& dir, const std::string& answer = "");
  // The folder to put on PATH (first, or alone).
  const std::string& bin() const { return bin_; }
  // Every call so far, each its arguments in order.
  std::vector<std::vector<std::string>> calls() const;
  // The text of every error box so far, in order, from either program's form of the call.
  std::vector<std::string> error_texts() const;

 private:
  std::string bin_, record_;
};
