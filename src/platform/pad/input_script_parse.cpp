// The input-script parser: text into a table of step records, with every check done before the
// first frame.
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/diag/diag.h"
#include "platform/pad/input_script_lang.h"
#include "platform/pad/pad_tooling.h"
#include "platform/runtime/ee_float.h"
#include "platform/sdl/sdl.h"

namespace {

struct ButtonName {
  const char* name;
  uint16_t bit;
};
// Names match exactly and in lower case. Every name has a bit of its own, which is what lets
// buttonBit OR several names into one 16-bit mask and use 0 for "no such button".
constexpr ButtonName kButtons[] = {
    {"start", 0x0008}, {"select", 0x0001}, {"cross", 0x4000}, {"circle", 0x2000},
    {"triangle", 0x1000}, {"square", 0x8000}, {"l1", 0x0400}, {"r1", 0x0800},
    {"l2", 0x0100}, {"r2", 0x0200}, {"l3", 0x0002}, {"r3", 0x0004},
    {"up", 0x0010}, {"down", 0x0040}, {"left", 0x0080}, {"right", 0x0020},
};

// The step table: calloc'd, so the zeroed pages of a large table cost nothing until used.
struct FreeSteps {
  // The records come from calloc and have no destructors, so they go back through free; delete[]
  // would not match the allocation.
  void operator()(QzpcScriptStep* p) const { free(p); }
};
using StepTable = std::unique_ptr<QzpcScriptStep[], FreeSteps>;
// Owns the current table. A pointer handed to qzpc_input_script_put_table ends up here and is
// released with free, so it must come from the malloc family, as one from
// qzpc_input_script_take_table does.
StepTable sSteps;
int sCount = 0;
// An `rng` step keeps only its index into this list. Lines pile up over all parses, so a table
// that was taken out and put back still finds its own lines; the 512-line limit therefore counts
// the whole process, not one script.
std::vector<std::string> sRngLines;
// Read by parse_step while a step is parsed, so a new percentage changes later parses and leaves
// the timeouts of an existing table as they are.
int sScale = 100;
QzpcScriptDieFn sDieHook = nullptr;

// Reads the leading number and ignores what follows, which the condition forms rely on: "2<5"
// gives 2 and "4/30" gives 4. Text without a leading number gives 0, with no error.
int num(const char* s) { return static_cast<int>(strtol(s, nullptr, 10)); }
int hexnum(const char* s) { return static_cast<int>(strtoul(s, nullptr, 16)); }
// Base 0 lets the text choose: 0x20 is hexadecimal, a leading 0 means octal, anything else is
// decimal. `end` receives the place where reading stopped, so that a caller can check the
// separator there.
int basenum(const char* s, const char** end = nullptr) {
  char* e = nullptr;
  const long v = strtol(s, &e, 0);
  if (end) *end = e;
  return static_cast<int>(v);
}

bool starts(const char* s, const char* prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }
// The value after "key=" when the token begins with it, else null.
const char* opt(const std::string& token, const char* key) {
  // The result points into the token itself, so it lasts only as long as the token is unchanged. A
  // key with nothing after it gives an empty string, not null.
  return starts(token.c_str(), key) ? token.c_str() + strlen(key) : nullptr;
}
bool digit(char c) { return c >= '0' && c <= '9'; }

// Cuts the text to cap - 1 bytes and always terminates it. `cap` must be at least 1, or the
// subtraction wraps.
void copy_text(char* dst, size_t cap, const char* src) {
  size_t n = strlen(src);
  if (n > cap - 1) n = cap - 1;
  memcpy(dst, src, n);
  dst[n] = 0;
}

std::string join(const std::vector<std::string>& tokens, size_t from) {
  std::string out;
  for (size_t i = from; i < tokens.size(); ++i) {
    if (i > from) out += ' ';
    out += tokens[i];
  }
  return out;
}

// Splits one line into at most 40 tokens; quotes group and are dropped, '#' starts a comment only
// where a token would begin.
void tokenise(const char* p, const char* end, std::vector<std::string>& out) {
  out.clear();
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (out.size() < size_t(kQzpcScriptMaxTokens)) {
    while (p < end && space(*p)) ++p;
    // A '#' inside a token is kept, because this test runs only between tokens.
    if (p >= end || *p == '#') return;
    std::string token;
    bool quoted = false;
    while (p < end && (quoted || !space(*p))) {
      // The quote only flips the state and is not stored, so `"a b"` becomes the one token `a b`,
      // and `""` an empty token. An unclosed quote groups up to the end of the line.
      if (*p == '"') quoted = !quoted;
      else token += *p;
      ++p;
    }
    out.push_back(std::move(token));
  }
}

// Has no bound check of its own: callers compare ncond with kQzpcScriptMaxConds first, since one
// more condition would be written past the end of conds.
void add_cond(QzpcScriptStep& st, const std::string& token, int line) {
  parseCond(token.c_str(), &st.conds[st.ncond++], line);
}

// wait and assert: conditions with timeout= and stable=.
void parse_wait(QzpcScriptStep& st, const std::vector<std::string>& t, int line) {
  for (size_t i = 1; i < t.size(); ++i) {
    if (const char* v = opt(t[i], "timeout=")) st.timeout = num(v);
    else if (const char* v2 = opt(t[i], "stable=")) st.stable = num(v2);
    else {
      if (st.ncond == kQzpcScriptMaxConds) die("line %d: more than %d conditions", line, kQzpcScriptMaxConds);
      add_cond(st, t[i], line);
    }
  }
  // Reached with ncond 0 also when the line holds nothing but timeout= or stable=, as these do not
  // count as conditions.
  if (st.ncond == 0) die("line %d: %s without a condition", line, t[0].c_str());
}

// spam, nav and talk: options anywhere, conditions only after `until`. Returns false for a token
// that is neither.
bool until_token(QzpcScriptStep& st, const std::string& tok, bool& until, int line) {
  // Options are tried first, so they are never taken for conditions, before or after `until`. Once
  // 12 conditions are stored, a further one falls through to false and the caller reports it as a
  // bad argument.
  if (const char* v = opt(tok, "timeout=")) st.timeout = num(v);
  else if (const char* v2 = opt(tok, "stable=")) st.stable = num(v2);
  else if (tok == "until") until = true;
  else if (until && st.ncond < kQzpcScriptMaxConds) add_cond(st, tok, line);
  else return false;
  return true;
}

// Stores hold= in `a` and every= in `b`. Both are tested before until_token, so they stay options
// even after `until`. Without them the hold is 3 and the period 10 for nav, 40 for spam.
void parse_repeat(QzpcScriptStep& st, const std::vector<std::string>& t, int line, bool nav) {
  const char* cmd = nav ? "nav" : "spam";
  st.kind = nav ? kStepNav : kStepSpam;
  st.a = 3;
  st.b = nav ? 10 : 40;
  if (t.size() < 2 || !(st.buttons = buttonBit(t[1].c_str()))) die("line %d: %s wants a button", line, cmd);
  bool until = false;
  for (size_t i = 2; i < t.size(); ++i) {
    if (const char* v = opt(t[i], "every=")) st.b = num(v);
    else if (const char* v2 = opt(t[i], "hold=")) st.a = num(v2);
    else if (!until_token(st, t[i], until, line)) die("line %d: bad %s argument '%s'", line, cmd, t[i].c_str());
  }
  if (nav) {
    if (st.ncond == 0 || st.a < 1) die("line %d: nav wants `until COND`", line);
  } else if (st.ncond == 0 || st.b < 1 || st.a < 1) {
    die("line %d: spam wants `until COND`, every >= 1, hold >= 1", line);
  }
}

// Here hold= names buttons, unlike in press and spam, where it is a count. `c` packs two things:
// the button mask in the low 16 bits and the `nomenu` flag in 0x10000, just above them.
void parse_talk(QzpcScriptStep& st, const std::vector<std::string>& t, int line) {
  st.kind = kStepTalk;
  st.a = 3;
  st.b = 90;
  st.buttons = buttonBit("cross");
  bool until = false;
  for (size_t i = 1; i < t.size(); ++i) {
    if (const char* v = opt(t[i], "idle=")) {
      st.b = num(v);
    } else if (const char* v2 = opt(t[i], "hold=")) {
      // Keeps the flag bit while replacing the mask, so the order of the two options does not
      // matter: `hold=r1 nomenu` and `nomenu hold=r1` both give 0x10800.
      if (const uint16_t bit = buttonBit(v2)) st.c = (st.c & 0x10000) | bit;
    } else if (t[i] == "nomenu") {
      st.c |= 0x10000;
    } else if (!until_token(st, t[i], until, line)) {
      die("line %d: bad talk argument '%s'", line, t[i].c_str());
    }
  }
  if (st.ncond == 0 || st.b < 1) die("line %d: talk wants `until COND`", line);
}

[[noreturn]] void teleport_usage(int line) {
  die("line %d: teleport X Y Z [nudge=BTN] [post=N] [press=BTN] | teleport enemy [N] ...", line);
}

// A whole token that reads as a number.
bool coordinate(const std::string& tok, float* out) {
  const char* p = tok.c_str();
  const char* start = p;
  *out = parseNum(&p);
  // An unmoved cursor is the only sign that parseNum read nothing, as its result 0 is also a valid
  // number. The second test refuses trailing text such as "5x".
  return p != start && *p == 0;
}

// The target form is told by two fields: `hit` is -1 for ap and the hexadecimal id for hit; `b` is
// nonzero for enemy. With plain coordinates both stay 0 from the zeroed table. Options start at
// `from`, after the words the form used up.
void parse_teleport(QzpcScriptStep& st, const std::vector<std::string>& t, int line) {
  st.kind = kStepTeleport;
  st.buttons = buttonBit("up");
  st.a = 4;
  if (t.size() < 2) teleport_usage(line);
  size_t from;
  if (t[1] == "ap") {
    st.hit = -1;
    from = 2;
  } else if (t[1] == "hit") {
    if (t.size() < 3) teleport_usage(line);
    st.hit = hexnum(t[2].c_str());
    from = 3;
  } else if (t[1] == "enemy") {
    st.b = 1;
    from = 2;
    if (t.size() > 2 && digit(t[2][0])) {
      // The number is shifted by 2 because 0 means no enemy target and 1 means `enemy` without a
      // number: `enemy 0` gives 2 and `enemy 3` gives 5.
      st.b = num(t[2].c_str()) + 2;
      from = 3;
    }
  } else {
    if (t.size() < 4 || !coordinate(t[1], &st.x) || !coordinate(t[2], &st.y) || !coordinate(t[3], &st.z))
      teleport_usage(line);
    from = 4;
  }
  for (size_t i = from; i < t.size(); ++i) {
    const std::string& tok = t[i];
    uint16_t bit = 0;
    if (const char* v = opt(tok, "nudge=")) {
      if (!(bit = buttonBit(v))) die("line %d: bad teleport argument '%s'", line, tok.c_str());
      st.buttons = bit;
    } else if (const char* v2 = opt(tok, "press=")) {
      if (!(bit = buttonBit(v2))) die("line %d: bad teleport argument '%s'", line, tok.c_str());
      st.c = bit;
    } else if (const char* v3 = opt(tok, "post=")) {
      st.a = num(v3);
    } else if (const char* v4 = opt(tok, "timeout=")) {
      st.timeout = num(v4);
    } else if (const char* v5 = opt(tok, "maxgroup=")) {
      st.maxgroup = static_cast<uint32_t>(num(v5));
    } else if (const char* v6 = opt(tok, "off=")) {
      // Offsets add to the target, so that coordinates given before them are kept.
      const char* p = v6;
      // Moves x and, after a comma, z; y is not touched. `teleport 100 0 50 off=10,-5` ends with x
      // 110 and z 45. For the other target forms x and z begin at 0 and so hold just the offset.
      st.x += parseNum(&p);
      if (*p == ',') {
        ++p;
        st.z += parseNum(&p);
      }
    } else {
      die("line %d: bad teleport argument '%s'", line, tok.c_str());
    }
  }
  // Turns the 6000 that parse_step sets beforehand into a shorter 600. It must run before
  // parse_step scales the timeout: at 150 percent the step then gets 900.
  if (st.timeout == 6000) st.timeout = 600;
}

// The single argument of dump, shot, key and label.
void one_argument(QzpcScriptStep& st, const std::vector<std::string>& t, int line, const char* usage) {
  if (t.size() != 2) die("line %d: %s", line, usage);
  copy_text(st.text, sizeof st.text, t[1].c_str());
}

// Needs at least one token and a zeroed record. The defaults are set before the command is looked
// at, so that options can override them; scaling and the stable minimum come last, when the
// options are known.
void parse_step(QzpcScriptStep& st, std::vector<std::string>& t, int line) {
  st.line = static_cast<uint32_t>(line);
  st.timeout = 6000;
  st.stable = 2;
  st.else_step = -1;
  // Removes else= from any step before its own parser sees the tokens, which would refuse it or
  // count it as an argument. After an erase `i` stays put, because the next token has moved into
  // that place.
  for (size_t i = 1; i < t.size();) {
    if (starts(t[i].c_str(), "else=")) {
      copy_text(st.else_label, sizeof st.else_label, t[i].c_str() + 5);
      t.erase(t.begin() + long(i));
    } else {
      ++i;
    }
  }
  // The whole step, without else= and cut to 199 characters, is the default text. Branches that
  // need `text` for their own argument, such as log, shot or label, overwrite it.
  copy_text(st.text, sizeof st.text, join(t, 0).c_str());
  const std::string& cmd = t[0];
  const size_t n = t.size();
  if (cmd == "wait" || cmd == "assert") {
    st.kind = cmd == "wait" ? kStepWait : kStepAssert;
    parse_wait(st, t, line);
  } else if (cmd == "press") {
    st.kind = kStepPress;
    st.a = 3;
    st.b = 2;
    if (n < 2 || !(st.buttons = buttonBit(t[1].c_str()))) die("line %d: press wants a button", line);
    for (size_t i = 2; i < n; ++i) {
      if (const char* v = opt(t[i], "hold=")) st.a = num(v);
      else if (const char* v2 = opt(t[i], "gap=")) st.b = num(v2);
      else die("line %d: bad press argument '%s'", line, t[i].c_str());
    }
  } else if (cmd == "hold") {
    // The assignment inside the test stores the mask; 0 covers both an unknown name and an empty
    // one.
    if (n < 3 || !(st.buttons = buttonBit(t[1].c_str())))
      die("line %d: hold wants a button and a count or `until`", line);
    if (t[2] != "until") {
      st.kind = kStepHoldCount;
      st.a = num(t[2].c_str());
    } else {
      st.kind = kStepHoldUntil;
      for (size_t i = 3; i < n; ++i) {
        if (const char* v = opt(t[i], "timeout=")) st.timeout = num(v);
        else if (st.ncond < kQzpcScriptMaxConds) add_cond(st, t[i], line);
      }
      if (st.ncond == 0) die("line %d: hold until without a condition", line);
    }
  } else if (cmd == "spam" || cmd == "nav") {
    parse_repeat(st, t, line, cmd == "nav");
  } else if (cmd == "talk") {
    parse_talk(st, t, line);
  } else if (cmd == "inc" || cmd == "zero") {
    st.kind = kStepCounter;
    st.a = n > 1 ? num(t[1].c_str()) : 0;
    // One step kind serves both words: `b` is 1 for zero and 0 for inc. Without a number the step
    // acts on counter 0.
    st.b = cmd == "zero";
    if (st.a < 0 || st.a >= kQzpcScriptCounters) die("line %d: inc wants a counter 0..%d", line, kQzpcScriptCounters - 1);
  } else if (cmd == "sleep") {
    st.kind = kStepSleep;
    st.a = n > 1 ? num(t[1].c_str()) : 1;
  } else if (cmd == "teleport") {
    parse_teleport(st, t, line);
  } else if (cmd == "foehp") {
    st.kind = kStepFoehp;
    st.a = n > 1 ? num(t[1].c_str()) : 1;
  } else if (cmd == "log") {
    st.kind = kStepLog;
    copy_text(st.text, sizeof st.text, join(t, 1).c_str());
  } else if (cmd == "rng") {
    st.kind = kStepRng;
    std::string text;
    // Stops adding tokens once the text has reached 1008 characters. The last token added may
    // still overshoot, which the resize to 1023 then cuts.
    for (size_t i = 1; i < n && text.size() < 1008; ++i) {
      if (i > 1) text += ' ';
      text += t[i];
    }
    if (text.size() > 1023) text.resize(1023);
    if (sRngLines.size() >= size_t(kQzpcScriptMaxRngLines))
      die("line %d: more than %d rng lines", line, kQzpcScriptMaxRngLines);
    // The index is taken before push_back, while the size still equals the position the new line
    // will get.
    st.a = static_cast<int32_t>(sRngLines.size());
    sRngLines.push_back(std::move(text));
  } else if (cmd == "rngarm") {
    st.kind = kStepRngarm;
  } else if (cmd == "rnglog") {
    st.kind = kStepRnglog;
    st.a = n > 1 ? num(t[1].c_str()) : 1;
  } else if (cmd == "rngload") {
    st.kind = kStepRngload;
    copy_text(st.text, sizeof st.text, n > 1 ? t[1].c_str() : "");
  } else if (cmd == "dump") {
    st.kind = kStepDump;
    one_argument(st, t, line, "dump TAG");
  } else if (cmd == "shot") {
    st.kind = kStepShot;
    one_argument(st, t, line, "shot NAME");
  } else if (cmd == "key") {
    st.kind = kStepKey;
    one_argument(st, t, line, "key NAME");
    // Scancode 0 is SDL's unknown key. Asking here makes a misspelt name end the script at load
    // time instead of when the step runs.
    if (qz_sdl_scancode_from_name(st.text) == 0) die("line %d: key %s: not an SDL scancode name", line, st.text);
  } else if (cmd == "label") {
    st.kind = kStepLabel;
    one_argument(st, t, line, "label NAME");
  } else if (cmd == "goto") {
    st.kind = kStepGoto;
    // Only a placeholder: the label may stand further down, so parseScript fills in the step index
    // after the whole text is read.
    st.c = -1;
    if (n < 2 || (n >= 3 && t[2] != "if")) die("line %d: goto NAME [if COND...]", line);
    copy_text(st.text, sizeof st.text, t[1].c_str());
    for (size_t i = 3; i < n && st.ncond < kQzpcScriptMaxConds; ++i) add_cond(st, t[i], line);
  } else if (cmd == "exit") {
    st.kind = kStepExit;
    st.a = n > 1 ? num(t[1].c_str()) : 0;
  } else {
    die("line %d: unknown step '%s'", line, cmd.c_str());
  }
  // A timeout of 0 or less is left unscaled. At 150 percent the default 6000 becomes 9000.
  if (st.timeout > 0) {
    // Mend: the product is taken in 64 bits and saturated; 32 bits wrapped for large timeouts.
    const uint64_t scaled = uint64_t(uint32_t(st.timeout)) * uint32_t(sScale) / 100u;
    st.timeout = scaled > uint64_t(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(scaled);
  }
  // A step that tests `control`, negated or not, gets a stable count of at least 4, even when the
  // script asks for less; the default would be 2.
  for (int i = 0; i < st.ncond; ++i)
    if (st.conds[i].kind == kCondControl && st.stable <= 3) st.stable = 4;
}

// Runs through the whole table without stopping at a match, so of several labels with the same
// name the last one wins. Returns -1 when there is none.
int find_label(const QzpcScriptStep* steps, int count, const char* name) {
  int found = -1;
  for (int i = 0; i < count; ++i)
    if (steps[i].kind == kStepLabel && strcmp(steps[i].text, name) == 0) found = i;
  return found;
}

}  // namespace

// Formats into 1024 bytes, so a longer message is cut. The hook gets the text first and must leave
// by throwing; if it returned, the real exit below would follow. Callers rely on this never
// returning and go on without error paths.
void die(const char* format, ...) {
  char message[1024];
  va_list ap;
  va_start(ap, format);
  vsnprintf(message, sizeof message, format, ap);
  va_end(ap);
  if (sDieHook) sDieHook(message);
  fprintf(stderr, "qzpc: INPUT_SCRIPT: %s\n", qzdiag_escaped(message).c_str());
  qzpc_pad_exit(2);
}

void qzpc_input_script_set_die_for_test(QzpcScriptDieFn fn) { sDieHook = fn; }

// Splits at '+' and compares length and letters, so a mere prefix does not match. "up+cross" gives
// 0x0010 | 0x4000 = 0x4010. One unknown or empty part in front of another makes the whole result
// 0, not a partial mask.
uint16_t buttonBit(const char* name) {
  if (!name || !*name) return 0;
  uint16_t mask = 0;
  const char* p = name;
  while (*p) {
    const char* plus = strchr(p, '+');
    const size_t len = plus ? size_t(plus - p) : strlen(p);
    uint16_t bit = 0;
    for (const ButtonName& b : kButtons)
      if (strlen(b.name) == len && strncmp(b.name, p, len) == 0) bit = b.bit;
    if (!bit) return 0;
    mask |= bit;
    p += len;
    if (*p == '+') ++p;
  }
  return mask;
}

float parseNum(const char** cursor) {
  const char* p = *cursor;
  const char* start = p;
  if (*p == '+' || *p == '-') ++p;
  const char* digits = p;
  while (digit(*p)) ++p;
  if (*p == '.') {
    ++p;
    while (digit(*p)) ++p;
  }
  // Covers a bare sign and a lone point. The cursor is left where it was, which is how callers
  // notice that no number was there; "5." and ".5" both pass.
  if (p == digits || (p == digits + 1 && *digits == '.')) return 0.0f;  // no digit: nothing read
  // Only the scanned characters are converted, so strtod cannot read on into an exponent: "1e5"
  // gives 1 and leaves the cursor on the 'e'.
  const std::string text(start, p);
  *cursor = p;
  QzpcNearestFloatScope nearest;
  return static_cast<float>(strtod(text.c_str(), nullptr));
}

int qzpc_script_date_days(int month, int day) {
  static const int kLengths[12] = {30, 31, 30, 31, 31, 30, 31, 30, 31, 31, 28, 31};  // April..March
  if (month < 1 || month > 12) return -1000;
  // Makes the year run from April: month 4 gives 0, month 1 gives 9 and month 3 gives 11. February
  // has 28 days in the table, so 2/29 is refused.
  const int index = (month + 8) % 12;  // April is 0
  if (day < 1 || day > kLengths[index]) return -1000;
  // 1 to 4 April lie before day 0 and would come out as negative counts.
  if (index == 0 && day < 5) return -1000;
  int days = 0;
  for (int m = 0; m < index; ++m) days += kLengths[m];
  // For 5/1 the loop adds April's 30, so the result is 30 + 1 - 5 = 26, one more than the 25 of
  // 4/30.
  return days + day - 5;
}

void parseCond(const char* token, QzpcScriptCond* out, int line) {
  // A lone "!" is passed on whole and refused there. `negate` has to be set after the call, since
  // parseCond1 clears the record first. Only one '!' is taken off, so "!!msg" is a bad condition.
  if (token[0] == '!' && token[1]) {
    parseCond1(token + 1, out, line);
    out->negate = 1;
  } else {
    parseCond1(token, out, line);
  }
}

namespace {

// The forms of one condition token; false when it matches none.
bool cond_form(const char* t, QzpcScriptCond* c) {
  // The order of the tests is part of the language: many forms match by prefix only, so a longer
  // prefix must be tried before a shorter one that it begins with. A form either fills its fields
  // and returns true or leaves the token to the tests below.
  const char* lt = strchr(t, '<');
  // ctrN>=V
  if (starts(t, "ctr") && t[3] >= '0' && t[3] <= '7' && t[4] == '>' && t[5] == '=') {
    c->kind = 76;
    c->arg = t[3] - '0';
    c->value = num(t + 6);
    return true;
  }
  if (strcmp(t, "or") == 0) return c->kind = kCondOr, true;
  // herobad, herobad=HEX, and the same with a '<' after it.
  if (starts(t, "herobad")) {
    c->kind = 43;
    // The value is read as hexadecimal; without '=' right after the word it is 0x1F.
    c->value = t[7] == '=' ? hexnum(t + 8) : 0x1F;
    return true;
  }
  if (lt) {
    const int v = num(lt + 1);
    struct Less {
      const char* prefix;
      int kind;
      bool numbered;
    };
    static const Less kLess[] = {
        {"herohp<", 38, false}, {"herosp<", 39, false}, {"allylow<", 40, false},
    };
    for (const Less& l : kLess)
      if (starts(t, l.prefix)) return c->kind = l.kind, c->value = v, true;
    // The number between prefix and '<' goes to `arg`, the one after it to `value`: "fpc2<5" gives
    // arg 2 and value 5.
    static const Less kNumbered[] = {{"fpc", 48, true}, {"fspc", 49, true}};
    for (const Less& l : kNumbered)
      if (starts(t, l.prefix)) return c->kind = l.kind, c->arg = num(t + strlen(l.prefix)), c->value = v, true;
    if (starts(t, "fhp")) return c->kind = 44, c->value = v, true;
    static const Less kUnits[] = {{"bpc", 51, true}, {"efhp", 68, true}, {"efsp", 69, true}, {"bsp", 70, true}};
    for (const Less& l : kUnits)
      if (starts(t, l.prefix)) return c->kind = l.kind, c->arg = num(t + strlen(l.prefix)), c->value = v, true;
    if (starts(t, "flv")) return c->kind = 50, c->value = v, true;
    if (starts(t, "fhero<")) return c->kind = 45, c->value = v, true;
    if (starts(t, "fsp")) return c->kind = 46, c->value = v, true;  // fspc was taken above
    if (starts(t, "enemy<")) return c->kind = 53, c->value = v, true;
  }
  if (starts(t, "efdown") && digit(t[6])) return c->kind = 57, c->arg = num(t + 6), true;
  // "atac2_5" gives arg 2 and value 5.
  if (starts(t, "atac") && strchr(t, '_')) return c->kind = 55, c->arg = num(t + 4), c->value = num(strchr(t, '_') + 1), true;
  if ((starts(t, "efweak") || starts(t, "efnull")) && strchr(t, '_')) {
    // Mend: the element number is scaled by 16 in 64 bits; one the value cannot hold is a bad
    // condition (the scaled int overflowed).
    const int64_t scaled = int64_t(num(strchr(t, '_') + 1)) * 16 + (t[2] == 'w' ? 1 : 2);
    // Element and kind share `value`: the low four bits are 1 for efweak and 2 for efnull, the
    // element sits above them. "efweak3_4" gives arg 3 and value 4 * 16 + 1 = 65, "efnull3_4"
    // gives 66.
    if (scaled < INT32_MIN || scaled > INT32_MAX) return false;
    c->kind = 54;
    c->arg = num(t + 6);
    c->value = static_cast<int32_t>(scaled);
    return true;
  }
  if (starts(t, "efoe")) return c->kind = 52, c->arg = num(t + 4), true;
  if (starts(t, "bdead") && digit(t[5])) return c->kind = 71, c->arg = num(t + 5), true;
  if (strcmp(t, "fdead") == 0) return c->kind = 47, true;
  if (strcmp(t, "enemy") == 0) return c->kind = 42, true;
  if (strcmp(t, "anydead") == 0) return c->kind = 41, true;

  // Word forms: the word up to the first '=', and its value.
  const char* eq = strchr(t, '=');
  // From here on the whole word must match, not a prefix, so the order of these tests no longer
  // matters between different words.
  const std::string word = eq ? std::string(t, eq) : std::string(t);
  const char* v = eq ? eq + 1 : nullptr;
  auto is = [&](const char* w) { return word == w; };
  // Words without a value (an '=' and anything may follow them).
  struct Bare {
    const char* word;
    int kind;
  };
  static const Bare kBare[] = {
      {"msg", 4}, {"msg_open", 4}, {"tweak", 78}, {"prompt", 28}, {"choice", 6}, {"control", 2},
      {"nocontrol", 3}, {"msg_ready", 22}, {"msg_closed", 5}, {"choice_ready", 23}, {"title_ready", 27},
      {"nochoice", 7}, {"tstrong", 77}, {"skillok", 75}, {"nobattle", 17}, {"access", 33},
  };
  for (const Bare& b : kBare)
    if (is(b.word)) return c->kind = b.kind, true;
  if (is("ui_ready") || is("wheel_ready")) return c->kind = 58, c->value = is("ui_ready"), true;
  if (is("battle")) {
    if (!v) return c->kind = 15, true;
    if (strcmp(v, "command") == 0) return c->kind = 16, true;
    if (strcmp(v, "target") == 0) return c->kind = 29, true;
    if (strcmp(v, "allout") == 0) return c->kind = 35, true;
    return false;
  }
  // All forms below need a value and use `v` without a null test.
  if (!v) return false;
  // Words with a decimal value.
  static const Bare kValued[] = {
      {"day", 30}, {"title", 24}, {"wheel", 59}, {"skill", 62}, {"floor", 34}, {"event", 21},
      {"semblanid", 65}, {"title_cursor", 25}, {"choice_cursor", 8}, {"cursor", 13}, {"slot", 14},
      {"bstate", 60}, {"bsub", 61}, {"skillcur", 63}, {"itemid", 64}, {"turn", 66}, {"tacticcur", 56},
      {"target", 67}, {"tcount", 72}, {"result", 86}, {"equipped", 74}, {"slactive", 80}, {"time", 31}, {"flip", 19},
  };
  for (const Bare& b : kValued)
    if (is(b.word)) return c->kind = b.kind, c->value = num(v), true;
  // The three words share kind 9 and differ only in the text to look for: log=abc keeps "abc",
  // proc=abc becomes "procedure start <abc>" and proc_end=abc becomes "end <abc>".
  if (is("log") || is("proc") || is("proc_end")) {
    char text[160];
    if (is("log")) snprintf(text, sizeof text, "%.95s", v);
    else snprintf(text, sizeof text, is("proc") ? "procedure start <%.95s>" : "end <%.95s>", v);
    copy_text(c->text, sizeof c->text, text);
    return c->kind = 9, true;
  }
  if (is("task") || is("notask")) {
    copy_text(c->text, sizeof c->text, v);
    return c->kind = is("task") ? 10 : 11, true;
  }
  if (is("hit") || is("nohit")) return c->kind = is("hit") ? 32 : 36, c->value = hexnum(v), true;
  // Stores a day count under the same kind as `day`, so date=4/30 and day=25 are the same
  // condition.
  if (is("date")) {
    const char* slash = strchr(v, '/');
    if (!slash) return false;
    return c->kind = 30, c->value = qzpc_script_date_days(num(v), num(slash + 1)), true;
  }
  if (is("field")) {
    // For "f007_002" the value is 7 and arg is 2. Base 10 is fixed, so leading zeros do not turn
    // the numbers into octal.
    if (v[0] != 'f' || !digit(v[1])) return false;
    char* e = nullptr;
    const unsigned long major = strtoul(v + 1, &e, 10);
    if (*e != '_' || !digit(e[1])) return false;
    c->value = static_cast<int32_t>(major);
    c->arg = static_cast<int32_t>(strtoul(e + 1, nullptr, 10));
    return c->kind = 1, true;
  }
  if (is("menu")) return strcmp(v, "townmap") == 0 ? (c->kind = 12, true) : false;
  if (is("have")) {
    c->value = num(v);
    const char* colon = strchr(v, ':');
    c->arg = colon ? num(colon + 1) : 1;
    return c->kind = 73, true;
  }
  // The name entry's family and given names holding F and G glyphs: name=F:G.
  if (is("name")) {
    const char* colon = strchr(v, ':');
    if (!colon) return false;
    c->value = num(v);
    c->arg = num(colon + 1);
    return c->kind = 87, true;
  }
  if (is("slrank")) {
    const char* colon = strchr(v, ':');
    if (!colon) return false;
    c->value = num(v);
    // `alt` doubles as the number of characters to skip: "slrank=4:>3" gives alt 1 and arg 3,
    // "slrank=4:3" gives alt 0 and arg 3.
    c->alt = colon[1] == '>';
    c->arg = num(colon + 1 + c->alt);
    return c->kind = 79, true;
  }
  if (is("flag") || is("noflag")) {
    c->value = num(v);
    const char* colon = strchr(v, ':');
    // flag=N stands for flag=N:1, and noflag=N is stored exactly like flag=N:0.
    c->arg = is("noflag") ? 0 : colon ? num(colon + 1) : 1;
    return c->kind = 18, true;
  }
  if (is("near")) {
    const char* p = v;
    const char* before = p;
    c->nx = parseNum(&p);
    if (p == before || *p != ',') return false;
    before = ++p;
    c->ny = parseNum(&p);
    if (p == before || *p != ',') return false;
    before = ++p;
    c->nr = parseNum(&p);
    if (p == before) return false;
    return c->kind = 20, true;
  }
  // Memory watches: offsets separated by '>', then ':' and an optional '!' before the value.
  auto watch = [&](const char* offsets, const char* offsets_end, const char* value) {
    // Fills up to four words; a fifth, or a stray character between them, fails the token.
    // "0x10>4:!5" gives words 16 and 4, alt 1 and value 5. `offsets_end` is the colon, where
    // basenum stops by itself.
    const char* p = offsets;
    c->nwords = 0;
    while (p < offsets_end) {
      if (c->nwords == 4) return false;
      const char* e = nullptr;
      c->words[c->nwords++] = basenum(p, &e);
      p = e;
      if (p < offsets_end && *p != '>') return false;
      if (p < offsets_end) ++p;
    }
    if (c->nwords == 0) return false;
    c->alt = *value == '!';
    c->value = basenum(value + c->alt);
    return true;
  };
  if (is("word")) {
    const char* colon = strchr(v, ':');
    if (!colon || !watch(v, colon, colon + 1)) return false;
    return c->kind = 26, true;
  }
  if (is("tw") || is("tw16") || is("tw8")) {
    // Splits at the last two colons, found from the right, so the name may contain colons:
    // "tw=a:b:4>8:1" has the name "a:b", the offsets 4 and 8 and the value 1.
    const char* last = strrchr(v, ':');
    if (!last || last == v) return false;
    const char* second = last - 1;
    while (second >= v && *second != ':') --second;
    if (second < v) return false;
    const size_t name_len = size_t(second - v);
    // A name that does not fit is refused rather than cut, since a cut one would be a different
    // name.
    if (name_len >= sizeof c->text) return false;
    memcpy(c->text, v, name_len);
    c->text[name_len] = 0;
    if (!watch(second + 1, last, last + 1)) return false;
    c->arg = is("tw") ? 4 : is("tw16") ? 2 : 1;
    return c->kind = 81, true;
  }
  return false;
}

}  // namespace

// Clearing first makes every field a form does not set read as 0. The second clearing matters when
// a test's die hook throws: the caller's record is then empty, not half filled by a form that
// failed midway.
void parseCond1(const char* token, QzpcScriptCond* out, int line) {
  memset(out, 0, sizeof *out);
  if (!cond_form(token, out) || out->kind == 0) {
    memset(out, 0, sizeof *out);
    die("line %d: bad condition '%s'", line, token);
  }
}

// Works in two passes on a local table: first each line becomes a step, then else= and goto names
// become step indexes, which needs all labels known. The current table is replaced only at the
// end, so when a die hook throws, the new table is freed and the old one stays in use. Rng lines
// added by then remain.
void parseScript(const char* text) {
  StepTable steps(static_cast<QzpcScriptStep*>(calloc(kQzpcScriptMaxSteps, sizeof(QzpcScriptStep))));
  if (!steps) die("out of memory for %d steps", kQzpcScriptMaxSteps);
  int count = 0;
  std::vector<std::string> tokens;
  const char* p = text;
  int line = 0;
  while (*p) {
    const char* end = strchr(p, '\n');
    if (!end) end = p + strlen(p);
    // Counts blank and comment lines too, so that the numbers in messages match the script text.
    ++line;
    tokenise(p, end, tokens);
    // Steps over the newline, but stays on the terminator when the last line has none, which ends
    // the loop.
    p = *end ? end + 1 : end;
    if (tokens.empty()) continue;
    if (count == kQzpcScriptMaxSteps) die("more than %d steps", kQzpcScriptMaxSteps);
    parse_step(steps[count++], tokens, line);
  }
  for (int i = 0; i < count; ++i) {
    QzpcScriptStep& st = steps[i];
    if (st.else_label[0]) {
      st.else_step = find_label(steps.get(), count, st.else_label);
      if (st.else_step < 0) die("line %u: else=%s: no such label", st.line, st.else_label);
    }
    if (st.kind == kStepGoto) {
      st.c = find_label(steps.get(), count, st.text);
      if (st.c < 0) die("line %u: goto %s: no such label", st.line, st.text);
    }
  }
  sSteps = std::move(steps);
  sCount = count;
}

// The table keeps ownership: the pointer dies with the next successful parse or with putting
// another table back.
QzpcScriptStep* qzpc_input_script_steps() { return sSteps.get(); }
int qzpc_input_script_step_count() { return sCount; }
// Ownership passes to the caller, who gives the table back through qzpc_input_script_put_table or
// releases it with free. The count is handed over before it is cleared.
QzpcScriptStep* qzpc_input_script_take_table(int* count) {
  *count = sCount;
  sCount = 0;
  return sSteps.release();
}
void qzpc_input_script_put_table(QzpcScriptStep* steps, int count) {
  sSteps.reset(steps);
  sCount = count;
}
// An index out of range gives null. The pointer should not be kept over a later parse, because
// adding lines can move the stored strings.
const char* qzpc_input_script_rng_line(int index) {
  return index >= 0 && size_t(index) < sRngLines.size() ? sRngLines[size_t(index)].c_str() : nullptr;
}
int qzpc_input_script_rng_count() { return static_cast<int>(sRngLines.size()); }
// Only ever shortens the list; a negative or larger count changes nothing. Steps that point at
// dropped lines then get null from qzpc_input_script_rng_line.
void qzpc_input_script_rng_truncate_for_test(int count) {
  if (count >= 0 && size_t(count) < sRngLines.size()) sRngLines.resize(size_t(count));
}
void qzpc_input_script_set_timeout_scale(int percent) { sScale = percent > 0 ? percent : 100; }
