// The walk-script language: lines into commands, and the battle sub-language (driver
// specifications, rules, turns and plans). Pure text work.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/pad/walk_script.h"
#include "platform/runtime/ee_float.h"

// Turns walk-script text into a list of commands. qzwalk_parse cuts the text into lines, drops #
// comments and blanks, and hands each remaining line except timeouts to parse_command, which fills
// the next slot of the script. Battle lines go on to battle_parse and the rule and turn parsers,
// which share battle_plan for their step lists. Inside parse_command those results are thrown
// away: the call only checks the line, and the command keeps its text. A button name's index is
// both the stored button number and its bit in a plan step, so the order here matters.
const char* const kQzwalkButtons[16] = {"up",     "down",   "left", "right", "cross", "circle", "triangle", "square",
                                        "start",  "select", "l1",   "r1",    "l2",    "r2",     "l3",       "r3"};

namespace qzwalk {

float parse_float(const char* text, char** end) {
  QzpcNearestFloatScope nearest;
  return strtof(text, end);
}

// Accepts a number only when it fills [text, end) exactly and lies in min..max; on refusal value
// is left as it was. With base 0, "0x10" is 16 and "010" is 8.
int rule_number(const char* text, const char* end, int base, unsigned long min, unsigned long max, uint32_t* value) {
  // strtoul alone would skip leading blanks and take a sign, turning "-1" into a huge value, so
  // the first character must be a digit.
  if (text >= end || *text < '0' || *text > '9') return 0;
  char* stop = nullptr;
  const unsigned long v = strtoul(text, &stop, base);
  if (stop != end || v < min || v > max) return 0;
  *value = uint32_t(v);
  return 1;
}

namespace {

// Not bounded by an item's end, but no prefix used with it holds a comma or semicolon, so a match
// can't run across a separator into the next item.
bool starts(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

// The index of a button name of exactly `length` characters, or -1.
int button_index(const char* name, size_t length) {
  for (int i = 0; i < 16; ++i)
    if (strlen(kQzwalkButtons[i]) == length && strncmp(kQzwalkButtons[i], name, length) == 0) return i;
  return -1;
}

// One plan step of [text, end).
bool plan_step(const char* text, const char* end, uint32_t* step) {
  const int b = button_index(text, size_t(end - text));
  if (b >= 0) {
    *step = 1u << b;
    return true;
  }
  const bool item = end - text > 5 && starts(text, "item:");
  const bool skill = end - text > 6 && starts(text, "skill:");
  if (!item && !skill) return false;
  const char* n = text + (item ? 5 : 6);
  // Fifteen characters at most, so the zeroed 16-byte copy keeps its terminator and strtoul stops
  // where the step ends.
  if (end - n > 15) return false;
  char digits[16] = {};
  memcpy(digits, n, size_t(end - n));
  char* stop = nullptr;
  const unsigned long id = strtoul(digits, &stop, 0);
  if (*stop != 0) return false;
  if (item) {
    // Base 0 lets ids be hexadecimal: "item:0x301" is 769, the lowest item id taken.
    if (id < 769 || id > 1023) return false;
    *step = uint32_t(id) | kQzwalkStepItem;
  } else {
    // Skill ids 440 to 575 are a hole in the range: 439 and 576 pass, 440 doesn't.
    if (id < 1 || id > 4095 || (id >= 440 && id <= 575)) return false;
    *step = uint32_t(id) | kQzwalkStepSkill;
  }
  return true;
}

}  // namespace

// A comma list of character numbers 1..8 in [text, end) into bits; every entry starts with a digit.
bool character_list(const char* text, const char* end, uint32_t* bits) {
  *bits = 0;
  const char* p = text;
  while (true) {
    const char* comma = p;
    while (comma < end && *comma != ',') ++comma;
    uint32_t k = 0;
    // An empty entry has no digit and fails here, so "1,,3" and a trailing comma are refused.
    // "1,3" sets bits 0 and 2, giving 5; a repeated number changes nothing.
    if (!rule_number(p, comma, 10, 1, 8, &k)) return false;
    *bits |= 1u << (k - 1);
    if (comma == end) return true;
    p = comma + 1;
  }
}

// "on" or "off" as a whole word.
bool on_off(const char* text, uint32_t* mode) {
  if (strcmp(text, "on") == 0) *mode = 1;
  else if (strcmp(text, "off") == 0) *mode = 0;
  else return false;
  return true;
}

namespace {

// A battle driver item of [item, end).
bool driver_item(const char* item, const char* end, QzwalkBattleDriver* d, bool* first_given) {
  const size_t n = size_t(end - item);
  const auto plan = [&](const char* p, uint32_t* steps, int32_t* count) {
    int c = 0;
    if (!battle_plan(p, int(end - p), steps, &c)) return false;
    *count = c;
    return true;
  };
  if (starts(item, "plan=")) return plan(item + 5, d->plan, &d->plan_count);
  // At six characters only skip= with a single character is taken; an empty "first=", "delay=" or
  // "guard=" is refused here.
  if (n == 6) {
    if (!starts(item, "skip=")) return false;
    const char one[2] = {item[5], 0};
    d->skip = uint32_t(strtoul(one, nullptr, 10));
    return true;
  }
  // battle_parse reads this flag after the last item to decide whether the common plan doubles as
  // the first plan.
  if (starts(item, "first=")) {
    *first_given = true;
    return plan(item + 6, d->first_plan, &d->first_count);
  }
  // "first3=" and "plan3=" fill entry 2 of the per-character arrays. Without a digit from 1 to 8
  // and an equals sign the item falls through to the refusal at the end, as no later prefix fits
  // it.
  const bool first_k = starts(item, "first"), plan_k = starts(item, "plan");
  if (first_k || plan_k) {
    const char* k = item + (first_k ? 5 : 4);
    if (k + 1 < end && *k >= '1' && *k <= '8' && k[1] == '=') {
      const int c = *k - '1';
      return first_k ? plan(k + 2, d->character_first_plans[c], &d->character_first_counts[c])
                     : plan(k + 2, d->character_plans[c], &d->character_counts[c]);
    }
  }
  if (starts(item, "target")) {
    const char* k = item + 6;
    if (k + 1 < end && *k >= '1' && *k <= '8' && k[1] == '=')
      return rule_number(k + 2, end, 0, 1, 65535, &d->targets[*k - '1']) != 0;
    return false;
  }
  const bool skip = starts(item, "skip="), delay = starts(item, "delay=");
  if (skip || delay) {
    // No range or digit check here, unlike rule_number: "delay=30" gives 30, and text without
    // leading digits gives 0.
    const std::string number(item + (skip ? 5 : 6), end);
    (skip ? d->skip : d->delay) = uint32_t(strtoul(number.c_str(), nullptr, 10));
    return true;
  }
  if (n == 13 && starts(item, "semblan=modal")) {
    d->semblan_modal = 1;
    return true;
  }
  if (starts(item, "guard=")) {
    const char* id = item + 6;
    const char* colon = id;
    while (colon < end && *colon != ':') ++colon;
    // "guard=5:1,2" stores id 5 and character bits 3. Without a colon the bits stay 0 from the
    // memset in battle_parse.
    if (!rule_number(id, colon, 0, 1, 65535, &d->guard_id)) return false;
    return colon == end || character_list(colon + 1, end, &d->guard_characters);
  }
  return false;
}

}  // namespace

// Splits at commas and turns each piece into a step through plan_step. An empty text succeeds with
// a count of 0, so callers that need steps test the count too. steps needs room for kQzwalkPlanMax
// entries and may be partly filled on failure.
int battle_plan(const char* text, int length, uint32_t* steps, int* count) {
  *count = 0;
  const char* p = text;
  const char* const end = text + (length > 0 ? length : 0);
  while (p < end) {
    const char* comma = p;
    while (comma < end && *comma != ',') ++comma;
    // Testing the count before the store keeps steps within its bounds; a leading or doubled comma
    // leaves an empty piece and fails.
    if (comma == p || *count == kQzwalkPlanMax) return 0;
    uint32_t step = 0;
    if (!plan_step(p, comma, &step)) return 0;
    steps[(*count)++] = step;
    if (comma == end) break;
    p = comma + 1;  // a comma at the very end closes the plan
  }
  return 1;
}

// Reads items separated by semicolons, in any order, and checks the whole only after the last one.
// On failure the driver is left partly filled, so its contents count only when 1 comes back.
int battle_parse(const char* text, QzwalkBattleDriver* d) {
  memset(d, 0, sizeof *d);
  d->delay = 20;
  d->first_count = -1;
  if (strcmp(text, "off") == 0) return 1;
  d->active = 1;
  if (!*text) return 0;
  bool first_given = false;
  const char* p = text;
  while (true) {
    const char* end = strchr(p, ';');
    if (!end) end = p + strlen(p);
    // Six characters is the shortest item, as in "skip=1". A trailing or doubled semicolon leaves
    // an empty item and is refused.
    if (end - p < 6 || !driver_item(p, end, d, &first_given)) return 0;
    if (!*end) break;
    p = end + 1;
  }
  // The common plan is required even when per-character plans are given.
  if (d->plan_count < 1) return 0;
  // Done after the loop because plan= may stand anywhere among the items.
  if (!first_given) {
    memcpy(d->first_plan, d->plan, sizeof d->plan);
    d->first_count = d->plan_count;
  }
  return 1;
}

}  // namespace qzwalk

using qzwalk::battle_plan;
using qzwalk::character_list;
using qzwalk::rule_number;

// Reads a condition, an optional @ list of characters, an equals sign and a plan.
// "hp<300@1,2=cross" gives kind 2, value 300, character bits 3 and the single step 0x10.
int qzwalk_battle_rule_parse(const char* text, QzwalkBattleRule* rule) {
  memset(rule, 0, sizeof *rule);
  const char* eq = strchr(text, '=');
  if (!eq || !eq[1]) return 0;
  const char* cond_end = eq;
  if (const char* at = static_cast<const char*>(memchr(text, '@', size_t(eq - text)))) {
    cond_end = at;
    if (!character_list(at + 1, eq, &rule->characters)) return 0;
  }
  if (cond_end - text < 4) return 0;
  // One numbered condition: its prefix, the kind stored in the rule, and the base and inclusive
  // range given to rule_number.
  struct Cond {
    const char* word;
    int32_t kind;
    int base;
    unsigned long min, max;
  };
  // No word here starts with another, so at most one entry can match and the table order is free.
  // Keep that true when adding one, since the loop takes the last match.
  static const Cond kConds[] = {
      {"hp<", 2, 10, 1, 65535},     {"sp<", 3, 10, 1, 65535},        {"charge:", 4, 0, 1, 65535},
      {"status:", 5, 0, 1, 0xFFFFFFFFul},   {"buff:", 6, 0, 1, 1023},        {"afflicted:", 7, 0, 1, 0xFFFFFFFFul},
      {"enemy:", 8, 0, 1, 65535},   {"weak:", 9, 10, 0, 7},          {"hits:", 10, 10, 0, 7},
      {"nobuff:", 11, 0, 1, 1023},  {"foebuff:", 12, 0, 1, 1023},
  };
  if (cond_end - text == 4 && strncmp(text, "dead", 4) == 0) {
    rule->kind = 1;
  } else {
    const Cond* match = nullptr;
    for (const Cond& c : kConds)
      if (strncmp(text, c.word, strlen(c.word)) == 0) match = &c;
    if (!match || !rule_number(text + strlen(match->word), cond_end, match->base, match->min, match->max, &rule->value))
      return 0;
    rule->kind = match->kind;
  }
  int count = 0;
  if (!battle_plan(eq + 1, int(strlen(eq + 1)), rule->steps, &count) || count < 1) return 0;
  rule->step_count = count;
  return 1;
}

// Fills the same structure as a rule, but the condition may be left out: a bare plan keeps kind 0.
int qzwalk_battle_turn_parse(const char* text, QzwalkBattleRule* rule) {
  memset(rule, 0, sizeof *rule);
  const char* plan = text;
  if (const char* eq = strchr(text, '=')) {
    const bool enemy = strncmp(text, "enemy:", 6) == 0, ally = strncmp(text, "ally:", 5) == 0,
               dead = strncmp(text, "dead:", 5) == 0;
    if (enemy) {
      if (!rule_number(text + 6, eq, 0, 1, 65535, &rule->value)) return 0;
      rule->kind = 8;
    } else if (ally || dead) {
      if (!rule_number(text + 5, eq, 10, 1, 8, &rule->value)) return 0;
      // Kind 1 here carries a number: "dead:3=cross" stores value 3, while the rule's plain "dead"
      // stores 0.
      rule->kind = ally ? 13 : 1;
    } else {
      return 0;
    }
    plan = eq + 1;
  }
  int count = 0;
  if (!battle_plan(plan, int(strlen(plan)), rule->steps, &count) || count < 1) return 0;
  rule->step_count = count;
  return 1;
}

namespace {

using qzwalk::on_off;
using qzwalk::parse_float;

bool starts(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

// Reads an unsigned number as strtoul does; false when `digit` is asked for and none was read.
bool number(const char*& p, int base, unsigned long* v, bool digit = false) {
  // p moves to the first character not read, so the caller checks the separator there. Unless
  // digit is set, a missing number reads as 0 and leaves p in place.
  char* end = nullptr;
  *v = strtoul(p, &end, base);
  if (digit && end == p) return false;
  p = end;
  return true;
}

float real(const char*& p) {
  char* end = nullptr;
  const float v = parse_float(p, &end);
  p = end;
  return v;
}

// The button name that ends at `stop` (a colon or the end of the text), or -1.
int button_until_colon(const char*& p) {
  const char* colon = strchr(p, ':');
  const size_t n = colon ? size_t(colon - p) : strlen(p);
  for (int i = 0; i < 16; ++i)
    if (strlen(kQzwalkButtons[i]) == n && strncmp(kQzwalkButtons[i], p, n) == 0) {
      p += n;
      return i;
    }
  return -1;
}

// An optional ",radius" (float, above 0) that ends the line.
bool radius_end(const char* p, QzwalkCommand* c, float fallback) {
  c->radius = fallback;
  if (*p == ',') {
    ++p;
    c->radius = real(p);
  }
  // A NaN radius fails this comparison too, as does a bare comma, which reads as 0.
  return *p == 0 && c->radius > 0.0f;
}

// A task name up to a colon or the end (1 to 23 characters), then optionally ":off".
bool task_name(const char*& p, QzwalkCommand* c) {
  const char* colon = strchr(p, ':');
  const size_t n = colon ? size_t(colon - p) : strlen(p);
  if (n < 1 || n > 23) return false;
  p += n;
  // Defaults come first: "foo" gives mode 1 and cross, "foo:off" mode 0. Only the length of the
  // name is checked; it isn't copied out of the line.
  c->mode = 1;
  c->button = kQzwalkCross;
  if (strncmp(p, ":off", 4) == 0 && (p[4] == 0 || p[4] == ':')) {
    c->mode = 0;
    p += 4;
  }
  return true;
}

// Parses one command line; false when it is bad.
bool parse_command(const char* line, QzwalkCommand* c) {
  const char* p = line;
  unsigned long a = 0, b = 0;
  // On a match p is set just past the word, and the other helpers go on from there. Words are
  // tried in order, so longer ones sharing a prefix must come first: "walk:" would also match
  // "walk:unit".
  const auto at = [&](const char* word) {
    if (!starts(line, word)) return false;
    p = line + strlen(word);
    return true;
  };
  const auto end = [&] { return *p == 0; };
  if (at("walk:unit")) {
    c->mode = 1;
    if (*p == ':') {
      ++p;
      number(p, 0, &a);
      c->second = uint32_t(a);
    }
    return radius_end(p, c, 150.0f);
  }
  if (at("walk:shadow")) return c->mode = 1, radius_end(p, c, 150.0f);
  if (at("walk:goal")) return c->mode = 1, c->second = kQzwalkTargetGoal, radius_end(p, c, 150.0f);
  if (at("walk:entry")) return c->mode = 1, c->second = kQzwalkTargetEntry, radius_end(p, c, 150.0f);
  if (at("walk:obj:")) {
    c->mode = 1;
    number(p, 0, &a);
    c->second = uint32_t(a) | kQzwalkTargetObject;
    return radius_end(p, c, 150.0f);
  }
  if (at("walk:")) {
    c->x = real(p);
    // On a terminator this returns at once, so p is not read after stepping past the end.
    if (*p++ != ',') return false;
    c->z = real(p);
    return radius_end(p, c, 40.0f);
  }
  if (at("face:")) return c->kind = kQzwalkFace, c->x = real(p), end();
  if (at("press:")) {
    c->kind = kQzwalkPress;
    c->button = button_until_colon(p);
    if (c->button < 0) return false;
    c->x = 3.0f;
    if (*p == ':') {
      ++p;
      c->x = real(p);
      // Written with a negation so that NaN is raised to 3 as well; "press:up:1" also gives 3.
      if (!(c->x >= 3.0f)) c->x = 3.0f;
    }
    return end();
  }
  if (at("wait:")) return c->kind = kQzwalkWait, c->x = real(p), end();
  const bool waitfield = at("waitfield:");
  if (waitfield || at("skipfield:")) {
    c->kind = waitfield ? kQzwalkWaitField : kQzwalkSkipField;
    number(p, 0, &a);
    if (*p++ != ':') return false;
    number(p, 0, &b);
    c->first = uint32_t(a), c->second = uint32_t(b);
    return end();
  }
  if (at("waitstep:")) return c->kind = kQzwalkWaitStep, number(p, 0, &a, true) && (c->second = uint32_t(a), end());
  if (at("skipevtmsg:")) {
    c->kind = kQzwalkSkipEvtMsg;
    // Both numbers need digits here; for waitfield a missing one reads as 0.
    if (!number(p, 0, &a, true) || *p++ != ':' || !number(p, 0, &b, true)) return false;
    c->first = uint32_t(a), c->second = uint32_t(b);
    return end();
  }
  if (strcmp(line, "waitchoice") == 0) return c->kind = kQzwalkWaitChoice, true;
  if (at("choose:")) {
    c->kind = kQzwalkChoose;
    number(p, 0, &a);
    c->second = uint32_t(a);
    return end() && a >= 1 && a <= 32;
  }
  const bool state32 = at("waitstate:");
  if (state32 || at("waitstate16:")) {
    c->kind = kQzwalkWaitState;
    c->mode = state32 ? 0 : 1;
    number(p, 0, &a);
    if (p[0] == '!' && p[1] == '=') c->negate = 1;
    else if (!(p[0] == '=' && p[1] == '=')) return false;
    p += 2;
    number(p, 0, &b);
    c->first = uint32_t(a), c->second = uint32_t(b);
    // The 16-bit form demands an even first number and a second that fits in 16 bits:
    // "waitstate16:0x101==1" is refused.
    if (!state32 && ((a & 1) != 0 || b > 0xFFFF)) return false;
    return end();
  }
  if (at("waitcontrol:")) return c->kind = kQzwalkWaitControl, on_off(p, &c->mode);
  if (at("waitmsg:")) {
    c->kind = kQzwalkWaitMsg;
    if (strcmp(p, "closed") == 0) c->mode = 1;
    else if (strcmp(p, "open") == 0) c->mode = 0;
    else return false;
    return true;
  }
  if (at("skip:")) return c->kind = kQzwalkSkip, c->x = real(p), end() && c->x > 0.0f;
  if (at("push:")) {
    c->kind = kQzwalkPush;
    c->x = real(p);
    if (*p++ != ',') return false;
    c->z = real(p);
    if (*p++ != ',') return false;
    c->radius = real(p);
    return end() && c->radius > 0.0f;
  }
  if (strcmp(line, "log") == 0) return c->kind = kQzwalkLog, true;
  if (at("plan:")) return c->kind = kQzwalkPlan, on_off(p, &c->mode);
  if (strcmp(line, "navprobe") == 0) return c->kind = kQzwalkNavProbe, true;
  if (at("navdump:")) return c->kind = kQzwalkNavDump, !end();
  // waittask takes no button, so end() refuses anything after the name and ":off".
  if (at("waittask:")) return c->kind = kQzwalkWaitTask, task_name(p, c) && end();
  if (at("skiptask:")) {
    c->kind = kQzwalkSkipTask;
    if (!task_name(p, c)) return false;
    if (*p == ':') {
      ++p;
      c->button = button_until_colon(p);
      if (c->button < 0) return false;
    }
    return end();
  }
  // Mend: "waitbtl:menu:" is tried before the bare word, which compares whole; as a prefix the
  // bare word took every "waitbtl:menu:N" line.
  if (at("waitbtl:menu:")) {
    c->kind = kQzwalkWaitBtl;
    const char* digits = p;
    uint32_t n = 0;
    if (!rule_number(digits, digits + strlen(digits), 10, 1, 8, &n)) return false;
    c->second = n;
    return true;
  }
  if (strcmp(line, "waitbtl:menu") == 0) return c->kind = kQzwalkWaitBtl, true;
  if (at("waitbtl:dead:")) {
    c->kind = kQzwalkWaitBtl;
    c->mode = 2;
    number(p, 0, &a);
    c->second = uint32_t(a);
    return end() && a >= 1 && a <= 65535;
  }
  if (at("battle:")) {
    c->kind = kQzwalkBattle;
    QzwalkBattleDriver scratch;
    return qzwalk::battle_parse(p, &scratch) != 0;
  }
  QzwalkBattleRule rule;
  if (at("battlerule:")) return c->kind = kQzwalkBattleRuleCmd, qzwalk_battle_rule_parse(p, &rule) != 0;
  if (at("battleturn:")) return c->kind = kQzwalkBattleTurnCmd, qzwalk_battle_turn_parse(p, &rule) != 0;
  if (at("battleskip:")) return c->kind = kQzwalkBattleskip, on_off(p, &c->mode);
  if (at("autoskip:")) return c->kind = kQzwalkAutoskip, on_off(p, &c->mode);
  if (strcmp(line, "skipmsg") == 0) return c->kind = kQzwalkSkipMsg, true;
  if (strcmp(line, "exit") == 0) return c->kind = kQzwalkExit, true;
  return false;
}

bool blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r'; }

}  // namespace

// Returns a script the caller owns and releases with qzwalk_free, or null with a message in error.
// The first bad line drops the whole script; an empty text gives a script with no commands.
QzwalkScript* qzwalk_parse(const char* text, char* error, int error_size) {
  QzwalkScript* s = new (std::nothrow) QzwalkScript();
  if (!s) {
    // A negative size would become huge as size_t; clamped to 0, snprintf writes nothing.
    snprintf(error, size_t(error_size > 0 ? error_size : 0), "out of memory");
    return nullptr;
  }
  s->autoskip = 1;
  // A timeout line changes this for the commands after it, until the next one.
  uint32_t timeout = kQzwalkDefaultTimeout;
  const char* p = text;
  for (int line_no = 1; *p; ++line_no) {
    const char* eol = strchr(p, '\n');
    const size_t length = eol ? size_t(eol - p) : strlen(p);
    char line[kQzwalkLineMax + 1];
    // A long line is cut to the buffer, but p later moves by its full length, so the tail isn't
    // read as a line of its own.
    size_t n = length < size_t(kQzwalkLineMax) ? length : size_t(kQzwalkLineMax);
    memcpy(line, p, n);
    line[n] = 0;
    p = eol ? eol + 1 : p + length;
    // The comment goes before the trailing blanks, so "exit  # done" is left as "exit".
    if (char* hash = strchr(line, '#')) *hash = 0;
    n = strlen(line);
    while (n > 0 && blank(line[n - 1])) line[--n] = 0;
    const char* body = line;
    while (blank(*body)) ++body;
    if (!*body) continue;
    if (s->count == kQzwalkMaxCommands) {
      snprintf(error, size_t(error_size > 0 ? error_size : 0), "too many commands");
      delete s;
      return nullptr;
    }
    if (starts(body, "timeout:")) {
      const char* q = body + 8;
      unsigned long v = 0;
      if (number(q, 10, &v) && *q == 0 && v != 0) {
        timeout = uint32_t(v);
        continue;
      }
    } else {
      QzwalkCommand& c = s->commands[s->count];
      c.timeout = timeout;
      // Parsing the stored copy, not body, means the text kept in the command is the text that was
      // checked. Only ++count claims the slot.
      snprintf(c.text, sizeof c.text, "%s", body);
      if (parse_command(c.text, &c)) {
        ++s->count;
        continue;
      }
    }
    snprintf(error, size_t(error_size > 0 ? error_size : 0), "line %d: bad command '%s'", line_no, body);
    delete s;
    return nullptr;
  }
  return s;
}

void qzwalk_free(QzwalkScript* script) {
  if (!script) return;
  // The script owns grid, and delete accepts a null one.
  delete script->grid;
  delete script;
}

int qzwalk_status(const QzwalkScript* script) { return script->status; }
