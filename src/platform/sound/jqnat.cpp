// The native middleware switch: masks from JQ_NATIVE_ADX, the skip list, the first-use and exit
// reports of native bodies, coverage paths and shadow comparisons. Everything runs on the main
// thread (console threads are coroutines on it), so the tables take no lock.
#include "platform/sound/jqnat.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/diag/diag.h"
#include "platform/os/exit_handlers.h"
#include "platform/runtime/bindings.h"

namespace {

// Decides which middleware subsystems count as native or shadowed, and keeps usage counts that are
// printed to stderr. The first query reads the environment once into two masks. jqnat_on also
// loads the skip list, tests it before the masks and, with logging on, counts the address in a
// hash table. Coverage paths and shadow comparisons go into small linear tables whose slots are
// claimed on first use and never freed. The exit reports walk these same tables.
struct Cover {
  const char* path;
  unsigned long uses;
};
struct Shadow {
  const char* name;
  unsigned long calls, mismatches;
};
struct Hit {
  uint32_t address;
  unsigned long calls;
};

bool sInit = false;
// At most one of the two masks is non-zero after init, since both shadow forms clear sNative.
uint32_t sNative = kJqnatAll, sShadow = 0;
bool sLog = false;
Cover sCover[kJqnatCoverSlots];
Shadow sShadowTable[kJqnatShadowSlots];
// Open-addressed by guest address; address 0 marks a free slot.
Hit sHits[kJqnatHitSlots];
uint32_t sSkip[kJqnatSkipMax];
int sSkipCount = 0;
bool sSkipRead = false;

struct Subsystem {
  const char* name;
  uint32_t bit;
};
constexpr Subsystem kSubsystems[] = {{"dec", kJqnatDec},   {"sj", kJqnatSj},         {"stm", kJqnatStm},
                                     {"adxb", kJqnatAdxb}, {"adxsjd", kJqnatAdxsjd}, {"adxt", kJqnatAdxt},
                                     {"all", kJqnatAll}};

void init() {
  const char* value = getenv("JQ_NATIVE_ADX");
  // Set before parsing, so the early returns for a switched-off configuration also count as done
  // and the environment is not read again.
  sInit = true;
  sNative = kJqnatAll;
  const char* shown = value ? value : "(default)";
  if (value && *value) {
    if (strcmp(value, "0") == 0 || strcmp(value, "off") == 0) {
      sNative = 0;
      return;
    }
    // The empty body keeps the full native mask set above.
    if (strcmp(value, "1") == 0 || strcmp(value, "on") == 0 || strcmp(value, "all") == 0) {
    } else if (strcmp(value, "shadow") == 0) {
      sNative = 0;
      sShadow = kJqnatAll;
    } else if (strncmp(value, "shadow:", 7) == 0) {
      sNative = 0;
      // "shadow:dec,sj" passes "dec,sj" to the parser and gives mask 1 | 2 = 3.
      sShadow = jqnat_parse_list(value + 7, static_cast<uint32_t>(strlen(value + 7)));
      if (sShadow == 0) return;
    } else {
      sNative = jqnat_parse_list(value, static_cast<uint32_t>(strlen(value)));
      if (sNative == 0) return;
    }
  }
  fprintf(stderr, "jqnat: JQ_NATIVE_ADX=%s (native 0x%x, shadow 0x%x)\n", qzdiag_escaped(shown).c_str(), sNative,
          sShadow);
  // Reached only with a non-zero mask: the returns above leave logging off and register no report.
  QZ_OS_AT_EXIT(jqnat_report);
  if (getenv("JQ_NATIVE_ADX_LOG")) {
    sLog = true;
    QZ_OS_AT_EXIT(jqnat_report_hits);  // runs before the report: exit handlers run in reverse order
  }
}

void read_skip_list() {
  sSkipRead = true;
  const char* p = getenv("JQ_NATIVE_ADX_SKIP");
  if (!p) return;
  while (sSkipCount < kJqnatSkipMax) {
    char* end = nullptr;
    const unsigned long v = strtoul(p, &end, 16);
    // Ends the whole list, so later pieces are ignored too.
    if (end == p) return;  // a piece with no digits
    sSkip[sSkipCount++] = static_cast<uint32_t>(v);
    if (*end != ',' || end[1] == '\0') return;
    p = end + 1;
  }
}

// The slot of `text` in a table of `n` slots whose text field `key` gives, claiming the first free
// one; null when every slot holds another text.
template <class T>
T* find_or_take(T* table, int n, const char* text, const char* T::*key, bool* taken) {
  *taken = false;
  // Slots fill from the front, so the first empty one proves the text is not in the table. The
  // pointer is stored, not copied, so the text must outlive the table.
  for (int i = 0; i < n; ++i) {
    if (!(table[i].*key)) {
      table[i].*key = text;
      *taken = true;
      return &table[i];
    }
    if (strcmp(table[i].*key, text) == 0) return &table[i];
  }
  return nullptr;
}

}  // namespace

uint32_t jqnat_parse_list(const char* text, uint32_t length) {
  uint32_t mask = 0;
  // With "dec,sj" (length 6) the pieces start at 0 and 4, then start becomes 7 and the loop ends.
  // Empty pieces are passed over.
  for (uint32_t start = 0; start <= length;) {
    uint32_t end = start;
    while (end < length && text[end] != ',') ++end;
    const uint32_t n = end - start;
    if (n > 0) {
      bool found = false;
      for (const Subsystem& s : kSubsystems) {
        // Comparing lengths first keeps "adx" from matching "adxb" and keeps memcmp inside both
        // strings.
        if (strlen(s.name) == n && memcmp(s.name, text + start, n) == 0) {
          mask |= s.bit;
          found = true;
          break;
        }
      }
      if (!found) fprintf(stderr, "jqnat: unknown subsystem '%.*s' in JQ_NATIVE_ADX\n", static_cast<int>(n), text + start);
    }
    start = end + 1;
  }
  return mask;
}

int jqnat_on(uint32_t mask, uint32_t address) {
  if (!sInit) init();
  if (!sSkipRead) read_skip_list();
  for (int i = 0; i < sSkipCount; ++i)
    if (sSkip[i] == address) return 0;
  // A shadowed subsystem also answers 1 here; jqnat_shadow tells the two modes apart.
  if ((mask & (sNative | sShadow)) == 0) return 0;
  if (!sLog) return 1;
  // The shift drops the two low bits, which are zero in word-aligned addresses. 0x55D240 gives
  // 1406096 * 433 modulo 1024 = slot 912.
  uint32_t slot = ((address >> 2) * 433u) % kJqnatHitSlots;
  // Linear probing, bounded to one full circle. When the table is full the call goes uncounted but
  // the answer is still 1.
  for (int probes = 0; probes < kJqnatHitSlots; ++probes, slot = (slot + 1) % kJqnatHitSlots) {
    Hit& h = sHits[slot];
    if (h.address == 0) {
      h.address = address;
      fprintf(stderr, "jqnat: native %08x first call\n", address);
    } else if (h.address != address) {
      continue;
    }
    ++h.calls;
    break;
  }
  return 1;
}
QZ_HOSTFN(jqnat_on, "iii");

// Tests the mask alone; the skip list does not affect this answer.
int jqnat_shadow(uint32_t mask) {
  if (!sInit) init();
  return (mask & sShadow) != 0 ? 1 : 0;
}
QZ_HOSTFN(jqnat_shadow, "ii");

int jqnat_cover(const char* path) {
  if (!sInit) init();
  if (!sLog || !path) return 0;
  bool taken = false;
  Cover* c = find_or_take(sCover, kJqnatCoverSlots, path, &Cover::path, &taken);
  // Once all 64 slots hold other paths, a new path is dropped silently.
  if (!c) return 0;
  if (taken) fprintf(stderr, "jqnat: path %s first used\n", qzdiag_escaped(path).c_str());
  ++c->uses;
  return 0;
}
QZ_HOSTFN(jqnat_cover, "ip");

int jqnat_shadow_result(const char* name, int mismatch, const char* detail) {
  if (!name) return 0;
  bool taken = false;
  Shadow* s = find_or_take(sShadowTable, kJqnatShadowSlots, name, &Shadow::name, &taken);
  if (!s) return 0;
  const unsigned long call = ++s->calls;
  // Worked out before the progress line, so that line includes the current comparison.
  const unsigned long mismatches = s->mismatches + (mismatch ? 1 : 0);
  // True when the call number is a power of two: 8 & 7 is 0 and prints, 6 & 5 is 4 and stays
  // quiet. Long runs therefore log ever more rarely.
  if ((call & (call - 1)) == 0)
    fprintf(stderr, "jqnat: shadow %s: %lu calls, %lu mismatches\n", name, call, mismatches);
  if (mismatch) {
    s->mismatches = mismatches;
    // Details stop after eight mismatches per name; later ones are only counted.
    if (mismatches <= 8)
      fprintf(stderr, "jqnat: shadow %s mismatch #%lu (call %lu): %s\n", name, mismatches, call, detail ? detail : "");
  }
  return 0;
}
QZ_HOSTFN(jqnat_shadow_result, "ipip");

void jqnat_report() {
  for (const Shadow& s : sShadowTable)
    if (s.name) fprintf(stderr, "jqnat: shadow %s: %lu calls, %lu mismatches\n", s.name, s.calls, s.mismatches);
}

void jqnat_report_hits() {
  int ran = 0;
  // Lines come out in hash slot order, not by address or first call.
  for (const Hit& h : sHits) {
    if (h.address == 0) continue;
    fprintf(stderr, "jqnat: native %08x: %lu calls\n", h.address, h.calls);
    ++ran;
  }
  fprintf(stderr, "jqnat: %d native functions ran\n", ran);
  for (const Cover& c : sCover)
    if (c.path) fprintf(stderr, "jqnat: path %s: %lu uses\n", c.path, c.uses);
}
