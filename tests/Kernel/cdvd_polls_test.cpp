// A check over the program's sources: every poll of a file request (the file service's loaded
// test, or a service table's entry standing for it) sits in a function that also tests the
// request's failure (`cdvd::loaded_or_stop`, `cdvd::request_failed`, `cdvd::request_ended`, the
// failed state), so that no wait holds the game for ever on a file that cannot be read. A function
// that only forwards a poll (its last statement returns it, nothing branches) is a poll itself:
// its callers are checked in its place.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The names a poll of a file request is called by.
const std::set<std::string> kPollNames = {"H_Cdvd_IsFileLoaded", "is_loaded", "isLoaded",
                                          "isFileLoaded",        "file_loaded", "cdvd_loaded"};
// Functions that call one of those names for something else than a wait on a file, by file and
// function, with the reason.
const std::map<std::pair<std::string, std::string>, const char*> kNotWaits = {
    {{"src/Harlow/Field/q_fldFBN.cpp", "pac_loaded"},
     "whether the field pack is in chooses where a file is read from; a failed pack gives the loose file"},
    {{"src/Harlow/Field/q_data.cpp", "fld_pac_loaded"}, "as the field pack's test above"},
    {{"src/Main/OpEd/brp_semblan.cpp", "brpSemblanUpdate"},
     "polls a status panel, whose own file wait stops on failure"},
    {{"src/Main/Social/sfl_semblan.cpp", "sflSemblanUpdate"},
     "polls a status panel, whose own file wait stops on failure"},
};
bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Where the word `w` next stands whole in `t` from `from`, or npos.
size_t find_word(const std::string& t, const std::string& w, size_t from = 0) {
  for (size_t at = t.find(w, from); at != std::string::npos; at = t.find(w, at + 1))
    if ((at == 0 || !word_char(t[at - 1])) && (at + w.size() >= t.size() || !word_char(t[at + w.size()]))) return at;
  return std::string::npos;
}

// Whether the text tests a request's failure.
bool tests_failure(const std::string& t) {
  for (const char* w : {"loaded_or_stop", "request_failed", "request_ended", "kCdvdFailed", "failed"})
    if (find_word(t, w) != std::string::npos) return true;
  return false;
}

// The text with comments and the insides of string and character literals blanked (lines kept).
std::string code_of(const std::string& s) {
  std::string out = s;
  const size_t n = s.size();
  auto blank = [&](size_t from, size_t to) {
    for (size_t k = from; k < to && k < n; ++k)
      if (out[k] != '\n') out[k] = ' ';
  };
  for (size_t i = 0; i < n;) {
    if (s.compare(i, 2, "//") == 0) {
      const size_t e = std::min(s.find('\n', i), n);
      blank(i, e);
      i = e;
    } else if (s.compare(i, 2, "/*") == 0) {
      const size_t e = std::min(s.find("*/", i + 2), n - 2) + 2;
      blank(i, e);
      i = e;
    } else if (s[i] == 'R' && i + 1 < n && s[i + 1] == '"' && (i == 0 || !word_char(s[i - 1]))) {
      const size_t open = s.find('(', i);
      const std::string end = ")" + s.substr(i + 2, open - i - 2) + "\"";
      const size_t e = std::min(s.find(end, open), n) + end.size();
      blank(i + 1, e);
      i = e;
    } else if (s[i] == '"' || (s[i] == '\'' && (i == 0 || !std::isalnum(static_cast<unsigned char>(s[i - 1]))))) {
      const char q = s[i];
      size_t j = i + 1;
      while (j < n && s[j] != q && s[j] != '\n') j += s[j] == '\\' ? 2 : 1;
      blank(i + 1, j);
      i = j + 1;
    } else {
      ++i;
    }
  }
  return out;
}

struct Source {
  std::string path;  // from the root
  std::string code;
  std::map<size_t, size_t> braces;  // each '{' with its '}'
};

std::map<size_t, size_t> brace_pairs(const std::string& t) {
  std::map<size_t, size_t> pairs;
  std::vector<size_t> open;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '{') open.push_back(i);
    if (t[i] == '}' && !open.empty()) {
      pairs[open.back()] = i;
      open.pop_back();
    }
  }
  return pairs;
}

std::string trim_right(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  return s;
}

// The text before a '{' with trailing qualifiers and a trailing return type taken off.
std::string head_of(const std::string& t, size_t brace) {
  const size_t from = brace > 400 ? brace - 400 : 0;
  std::string h = trim_right(t.substr(from, brace - from));
  for (bool cut = true; cut;) {
    cut = false;
    for (const std::string q : {"const", "noexcept", "override", "mutable", "final"})
      if (h.size() > q.size() && h.compare(h.size() - q.size(), q.size(), q) == 0 && !word_char(h[h.size() - q.size() - 1])) {
        h = trim_right(h.substr(0, h.size() - q.size()));
        cut = true;
      }
    const size_t arrow = h.rfind("->");
    if (arrow != std::string::npos && h.find_first_of("();{}=", arrow) == std::string::npos) {
      h = trim_right(h.substr(0, arrow));
      cut = true;
    }
  }
  return h;
}

// Where the parameter list closing a head opens, or npos.
size_t params_open(const std::string& h) {
  int depth = 0;
  for (size_t k = h.size(); k-- > 0;) {
    if (h[k] == ')') ++depth;
    if (h[k] == '(' && --depth == 0) return k;
  }
  return std::string::npos;
}

std::string word_before(const std::string& h, size_t at) {
  size_t e = at;
  while (e > 0 && std::isspace(static_cast<unsigned char>(h[e - 1]))) --e;
  size_t b = e;
  while (b > 0 && word_char(h[b - 1])) --b;
  return h.substr(b, e - b);
}

bool is_lambda(const std::string& h) {
  if (!h.empty() && h.back() == ']') return true;
  const size_t open = params_open(h);
  return open != std::string::npos && trim_right(h.substr(0, open)).back() == ']';
}

// Whether the '{' opens a function or lambda body, and the function's name ("" for a lambda).
bool function_body(const std::string& t, size_t brace, std::string* name) {
  const std::string h = head_of(t, brace);
  if (h.empty()) return false;
  if (is_lambda(h)) {
    *name = "";
    return true;
  }
  if (h.back() != ')') return false;
  const size_t open = params_open(h);
  if (open == std::string::npos) return false;
  *name = word_before(h, open);
  static const std::set<std::string> kStatements = {"if", "for", "while", "switch", "catch", ""};
  return !kStatements.count(*name);
}

std::string line_of(const Source& s, size_t at) {
  return s.path + ":" + std::to_string(std::count(s.code.begin(), s.code.begin() + static_cast<long>(at), '\n') + 1);
}

std::vector<Source> program_sources() {
  std::vector<Source> out;
  const fs::path root = VANTREL_SOURCE_DIR;
  for (const auto& e : fs::recursive_directory_iterator(root / "src")) {
    const std::string ext = e.path().extension().string();
    if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    std::ifstream in(e.path(), std::ios::binary);
    Source s{fs::relative(e.path(), root).generic_string(), code_of({std::istreambuf_iterator<char>(in), {}}), {}};
    s.braces = brace_pairs(s.code);
    out.push_back(std::move(s));
  }
  std::sort(out.begin(), out.end(), [](const Source& a, const Source& b) { return a.path < b.path; });
  return out;
}

// The polls that ignore failure, "file:line: what"; `names` grows by the forwarding functions.
std::vector<std::string> unguarded_polls(const std::vector<Source>& sources, std::set<std::string>& names) {
  // Functions of a poll's name that test failure themselves: their calls in their file pass.
  std::set<std::pair<std::string, std::string>> guarded;
  for (const Source& s : sources)
    for (const auto& [open, close] : s.braces) {
      std::string name;
      if (function_body(s.code, open, &name) && names.count(name) && tests_failure(s.code.substr(open, close - open)))
        guarded.insert({s.path, name});
    }
  std::vector<std::string> found;
  for (bool grew = true; grew;) {
    grew = false;
    found.clear();
    for (const Source& s : sources) {
      std::vector<std::pair<size_t, std::string>> calls;
      for (const std::string& n : names)
        for (size_t at = find_word(s.code, n); at != std::string::npos; at = find_word(s.code, n, at + 1)) {
          const size_t paren = s.code.find_first_not_of(" \t\n", at + n.size());
          if (paren != std::string::npos && s.code[paren] == '(') calls.push_back({at, n});
        }
      std::sort(calls.begin(), calls.end());
      for (const auto& [at, called] : calls) {
        // A declaration or definition of the name, not a call.
        static const std::set<std::string> kTypes = {"int32_t", "int", "bool", "auto", "uint32_t", "void", "static"};
        size_t b = at;
        while (b > 0 && (std::isspace(static_cast<unsigned char>(s.code[b - 1])) || s.code[b - 1] == '*' ||
                         s.code[b - 1] == '&'))
          --b;
        if (kTypes.count(word_before(s.code, b)) || s.code.compare(b >= 2 ? b - 2 : 0, 2, "::") == 0) continue;
        if (guarded.count({s.path, called})) continue;
        // The outermost function or lambda body around the call.
        size_t body = std::string::npos;
        std::string name;
        for (const auto& [open, close] : s.braces) {
          if (open >= at) break;
          if (close > at && function_body(s.code, open, &name)) {
            body = open;
            break;
          }
        }
        if (body == std::string::npos) {
          found.push_back(line_of(s, at) + ": a poll outside a function");
          continue;
        }
        if (kNotWaits.count({s.path, name})) continue;
        const size_t close = s.braces.at(body);
        const std::string text = s.code.substr(body + 1, close - body - 1);
        if (tests_failure(text)) continue;
        // A forwarder: its last statement returns the poll and nothing in it branches.
        const std::string inner = trim_right(text);
        bool branches = false;
        for (const char* w : {"if", "for", "while", "switch"}) branches = branches || find_word(inner, w) != std::string::npos;
        const size_t last = inner.substr(0, inner.size() - 1).rfind(';');
        const size_t ret = inner.find("return", last == std::string::npos ? 0 : last + 1);
        if (ret != std::string::npos && body + 1 + ret < at && !branches) {
          if (!name.empty() && !names.count(name)) {
            names.insert(name);
            grew = true;
          }
          continue;
        }
        found.push_back(line_of(s, at) + ": " + called + " in " + (name.empty() ? "a lambda" : name));
      }
    }
  }
  return found;
}

TEST(CdvdPolls, EveryPollOfAFileRequestIsInAFunctionThatTestsItsFailure) {
  const std::vector<Source> sources = program_sources();
  ASSERT_GT(sources.size(), 100u);
  std::set<std::string> names = kPollNames;
  const std::vector<std::string> found = unguarded_polls(sources, names);
  std::string list;
  for (const std::string& f : found) list += "  " + f + "\n";
  EXPECT_TRUE(found.empty()) << "polls of a file request that ignore its failure:\n" << list;
  // The check sees the polls it is about: the file service's own test and a forwarder of it.
  EXPECT_TRUE(names.count("cdvd_loaded"));
  size_t polls = 0;
  for (const Source& s : sources)
    for (size_t at = find_word(s.code, "H_Cdvd_IsFileLoaded"); at != std::string::npos;
         at = find_word(s.code, "H_Cdvd_IsFileLoaded", at + 1))
      ++polls;
  EXPECT_GT(polls, 10u);
}

// The check itself, over small sources: a bare poll is found; a guarded one, one beside a failure
// test, a forwarder whose callers are guarded, and the words inside comments and strings are not.
TEST(CdvdPolls, TheCheckFindsABarePollAndPassesGuardedOnes) {
  auto source = [](const std::string& path, const std::string& text) {
    Source s{path, code_of(text), {}};
    s.braces = brace_pairs(s.code);
    return s;
  };
  struct Case {
    const char* what;
    const char* text;
    std::vector<std::string> found;
  } cases[] = {
      {"a bare poll", "int f(R* r) {\n  if (!sv->is_loaded(r)) return 0;\n  return 1;\n}\n",
       {"a.cpp:2: is_loaded in f"}},
      {"through loaded_or_stop", "int f(R* r) {\n  if (!cdvd::loaded_or_stop(r, sv->is_loaded(r))) return 0;\n  return 1;\n}\n",
       {}},
      {"a failure test beside it",
       "int f(R* r) {\n  if (r->state == kCdvdFailed) return 1;\n  if (!H_Cdvd_IsFileLoaded(r)) return 0;\n  return 1;\n}\n",
       {}},
      {"a forwarder called bare", "bool ready(R* r) { return r && H_Cdvd_IsFileLoaded(r); }\nvoid g(R* r) {\n  if (ready(r)) go();\n}\n",
       {"a.cpp:3: ready in g"}},
      {"a forwarder called guarded",
       "bool ready(R* r) { return r && H_Cdvd_IsFileLoaded(r); }\nvoid g(R* r) {\n  if (cdvd::request_failed(r) || ready(r)) go();\n}\n",
       {}},
      {"a table's lambda", "const Calls k = {[](R* r) { return H_Cdvd_IsFileLoaded(r); }};\n", {}},
      {"words in a comment and a string", "// is_loaded(r)\nconst char* s = \"is_loaded(\";\nint x = 1'000;\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::set<std::string> names = kPollNames;
    EXPECT_EQ(unguarded_polls({source("a.cpp", c.text)}, names), c.found);
  }
}

}  // namespace
