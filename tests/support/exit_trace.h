// The exit handlers' trace in a testing run's log: "qzpc: exit handler <name> starts", then that
// handler's lines, then "qzpc: exit handler <name> ended after <n> ms"; the handler that closes
// the log says only its start ("starts; it closes the log"), the trace's last line.
#pragma once
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

// "" when `log` holds such a trace, with a start and an end for each of `names` and the closing
// handler last; else what is wrong.
inline std::string exit_trace_fault(const std::string& log, const std::vector<std::string>& names) {
  const std::string mark = "qzpc: exit handler ";
  std::vector<std::string> traced;
  std::string open;  // the handler started and not yet ended
  bool closed = false;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(mark, 0) != 0) continue;
    if (closed) return "a trace line after the closing handler's: " + line;
    const std::string rest = line.substr(mark.size());
    const size_t space = rest.find(' ');
    const std::string name = rest.substr(0, space), said = space == std::string::npos ? "" : rest.substr(space + 1);
    if (said == "starts" || said == "starts; it closes the log") {
      if (!open.empty()) return open + " started and did not end before " + name + " started";
      if (said == "starts") open = name;
      else closed = true;
      traced.push_back(name);
    } else if (said.rfind("ended after ", 0) == 0 && said.size() > 15 && said.compare(said.size() - 3, 3, " ms") == 0) {
      if (open != name) return name + " ended, but " + (open.empty() ? "none" : open) + " had started";
      open.clear();
    } else {
      return "not a trace line: " + line;
    }
  }
  if (!open.empty()) return open + " started and did not end";
  for (const std::string& name : names)
    if (std::find(traced.begin(), traced.end(), name) == traced.end()) return "no trace of " + name;
  return "";
}
