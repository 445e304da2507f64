/*
 * Writes one shell script under two program names and reads back the record that both append to.
 * Arguments travel as NUL-terminated strings, so texts with spaces or line breaks come back whole;
 * calls() cuts that stream at each "--end", and error_texts() filters the result. Both read the
 * record afresh each time, so they reflect the calls made up to then.
 */
#include "dialog_stand_in.h"

#include <sys/stat.h>

#include <sstream>
#include <stdexcept>

DialogStandIn::DialogStandIn(const TempDir& dir, const std::string& answer)
    : bin_(dir.mkdirs("dialog-stand-in")), record_(dir.file("dialog-stand-in.log")) {
  // The arguments are recorded before an answer is printed, so the call is in the record by the
  // time the caller reads its choice.
  const std::string script = "#!/bin/sh\n"
                             "for a in \"$@\"; do printf '%s\\000' \"$a\" >> " + sh_quoted(record_) + "; done\n"
                             "printf '%s\\000' --end >> " + sh_quoted(record_) + "\n"
                             "for a in \"$@\"; do\n"
                             "  case \"$a\" in --file-selection|--getopenfilename|--getexistingdirectory) "
                             "[ -n " + sh_quoted(answer) + " ] && printf '%s\\n' " + sh_quoted(answer) + ";; esac\n"
                             "done\n"
                             "exit 0\n";
  for (const char* name : {"zenity", "kdialog"}) {
    const std::string path = dir.write("dialog-stand-in/" + std::string(name), script);
    if (chmod(path.c_str(), 0755) != 0) throw std::runtime_error("cannot make " + path + " executable");
  }
}

std::vector<std::vector<std::string>> DialogStandIn::calls() const {
  std::istringstream in(read_file(record_));
  // Starts with one open call; each "--end" closes it and opens the next, so a call without
  // arguments stays as an empty list.
  std::vector<std::vector<std::string>> calls(1);
  for (std::string line; std::getline(in, line, '\0');) {
    if (line == "--end") calls.emplace_back();
    else calls.back().push_back(line);
  }
  calls.pop_back();  // the one after the last "--end", never a call
  return calls;
}

std::vector<std::string> DialogStandIn::error_texts() const {
  std::vector<std::string> texts;
  for (const std::vector<std::string>& call : calls()) {
    bool error = false;
    std::string text;
    for (size_t i = 0; i < call.size(); ++i) {
      if (call[i] == "--error") {
        error = true;
        // kdialog: --error TEXT
        if (i + 1 < call.size() && call[i + 1].rfind("--", 0) != 0) text = call[i + 1];
      }
      // This form can follow --error directly, which is why the test above rejects a next argument
      // that starts with "--".
      if (call[i].rfind("--text=", 0) == 0) text = call[i].substr(7);  // zenity
    }
    if (error) texts.push_back(text);
  }
  return texts;
}
