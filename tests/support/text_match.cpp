#include "text_match.h"

#include <regex.h>

#include <stdexcept>

namespace {

// One compiled pattern; a pattern that does not compile is a fault of the test, thrown.
class Compiled {
 public:
  explicit Compiled(const std::string& pattern) {
    const int rc = regcomp(&re_, pattern.c_str(), REG_EXTENDED | REG_NEWLINE);
    if (rc != 0) {
      char message[256];
      regerror(rc, &re_, message, sizeof message);
      throw std::invalid_argument("text_match: bad pattern \"" + pattern + "\": " + message);
    }
  }
  ~Compiled() { regfree(&re_); }
  Compiled(const Compiled&) = delete;
  Compiled& operator=(const Compiled&) = delete;

  // The leftmost match at or after `from`; fills `m` (re_nsub + 1 entries, offsets into text).
  bool find(const std::string& text, size_t from, std::vector<regmatch_t>& m) const {
    m.assign(re_.re_nsub + 1, regmatch_t{-1, -1});
    m[0].rm_so = static_cast<regoff_t>(from);
    m[0].rm_eo = static_cast<regoff_t>(text.size());
    // REG_STARTEND: the text may hold NUL bytes, and a match may start after `from`.
    const int flags = REG_STARTEND | (from > 0 && text[from - 1] != '\n' ? REG_NOTBOL : 0);
    return regexec(&re_, text.c_str(), m.size(), m.data(), flags) == 0;
  }

 private:
  regex_t re_;
};

std::vector<std::string> groups_of(const std::string& text, const std::vector<regmatch_t>& m) {
  std::vector<std::string> out;
  for (const regmatch_t& g : m)
    out.push_back(g.rm_so < 0 ? std::string() : text.substr(static_cast<size_t>(g.rm_so),
                                                          static_cast<size_t>(g.rm_eo - g.rm_so)));
  return out;
}

}  // namespace

bool text_matches(const std::string& text, const std::string& pattern, std::vector<std::string>* groups) {
  // Anchored, so the leftmost-longest match is the whole text exactly when the text matches.
  const Compiled re("^(" + pattern + ")$");
  std::vector<regmatch_t> m;
  if (!re.find(text, 0, m) || m[0].rm_so != 0 || static_cast<size_t>(m[0].rm_eo) != text.size()) return false;
  if (groups) {
    *groups = groups_of(text, m);
    groups->erase(groups->begin() + 1);  // the anchoring group
  }
  return true;
}

bool text_contains(const std::string& text, const std::string& pattern, std::vector<std::string>* groups) {
  const Compiled re(pattern);
  std::vector<regmatch_t> m;
  if (!re.find(text, 0, m)) return false;
  if (groups) *groups = groups_of(text, m);
  return true;
}

std::vector<std::vector<std::string>> text_find_all(const std::string& text, const std::string& pattern) {
  const Compiled re(pattern);
  std::vector<std::vector<std::string>> all;
  std::vector<regmatch_t> m;
  for (size_t from = 0; from <= text.size() && re.find(text, from, m);) {
    all.push_back(groups_of(text, m));
    // An empty match moves on by one character.
    from = static_cast<size_t>(m[0].rm_eo) + (m[0].rm_eo == m[0].rm_so ? 1 : 0);
  }
  return all;
}
