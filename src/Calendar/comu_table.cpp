// The social-link table file: loaded once at start-up from the social-link archive, its directory
// turned into guest pointers and row counts (`ComuTables`), and the accessors every other part of
// the social-link layer reads the tables through.
#include "Calendar/comu_table.h"

#include <cstdio>
#include <cstring>

#include "Event/evt_flags.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/process.h"
#include "Main/g_data_comu.h"
#include "Script/scrScriptProcess.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr int32_t kThresholdLinks = 31;
constexpr int32_t kDayEventRows = 64;
constexpr uint32_t kDayEventRowBytes = 32;
constexpr int32_t kPartnerFirst = 6, kPartnerLast = 11;
constexpr uint8_t kAnyIndex = 255;

const ComuTableCalls kModuleCalls = {
    H_Cdvd_Request,
    H_Cdvd_ReadSync,
    H_Cdvd_CacheFindFile,
    [](const char* line) { func_005225a8("%s", line); },
    scrCreateTaskFromHeader,
    datIsFlagSet,
    datIsSocialLinkIdValid,
    datGetSocialLinkLevel,
    datSubtractSocialLinkDaysToReverse,
};
const ComuTableCalls* sCalls = &kModuleCalls;
const ComuTableCalls& call() { return *sCalls; }

// The script member's length: the script start bounds its reads by it (the console passed none).
uint32_t sScriptBytes = 0;

uint32_t word(GuestAddress a) { return qz_guest_read32(a); }
void set_word(GuestAddress a, uint32_t v) { qz_guest_write32(a, v); }
uint16_t half(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

template <class T>
T* table_at(GuestAddress word_address) {
  const GuestAddress table = word(word_address);
  return table ? qz_guest_ptr<T>(table) : nullptr;
}
GuestAddress table_address(int32_t n) { return word(kComuTableAddressWords + 4 * static_cast<GuestAddress>(n)); }
const uint8_t* table_bytes(int32_t n) {
  const GuestAddress a = table_address(n);
  return a ? qz_guest_ptr<const uint8_t>(a) : nullptr;
}
const ComuTableRef* pair_at(GuestAddress a) { return qz_guest_ptr<const ComuTableRef>(a); }
// Row i of a {table, rows} pair (the pair's rows lie inside the loaded member).
const uint8_t* row_of(const ComuTableRef* t, uint32_t width, uint32_t i) {
  return qz_guest_ptr<const uint8_t>(t->table + width * i);
}

void console(const char* format, int32_t a, int32_t b) {
  char line[128];
  std::snprintf(line, sizeof line, format, a, b);
  call().console(line);
}

// Mend: the bytes a table's readers take at fixed positions. A table that is shorter (a corrupt
// file) is left out, so that no reader runs past the file.
uint32_t fixed_bytes(int32_t n) {
  if (n >= 0 && n <= 29) return 1274;  // nine 140-byte rank blocks after 8 bytes, one rank-10 reference
  if (n >= 64 && n <= 93) return 36;   // nine point totals
  switch (n) {
    case 116: return 16 * 30;
    case 119: case 120: return 6 * 30;
    case 121: return 6 * 24;
    case 122: return 6 * 6;
    case 124: return kDayEventRowBytes * kDayEventRows;
    case 127: return 30;
    case 130: return 2 * 30;
    case 132: return 32;
    case 133: case 134: return 4;
    case 137: case 138: return 2;
    case 140: return 6;
    default: return 0;
  }
}

// Mend: the alignment of a table's widest field. The console's loads could not read a table at
// an offset off that alignment; such a table is left out.
uint32_t alignment(int32_t n) {
  if ((n >= 64 && n <= 93) || n == 124 || n == 125 || n == 133) return 4;
  if ((n >= 0 && n <= 29) || (n >= 32 && n <= 61) || (n >= 119 && n <= 123) || (n >= 130 && n <= 132) ||
      (n >= 134 && n <= 138))
    return 2;
  switch (n) {
    case 96: case 107: case 112: case 114: return 2;
    default: return 1;
  }
}

// A directory word of the member, 0 where it lies past the member's end.
int32_t directory_word(const uint8_t* member, uint32_t size, uint32_t at) {
  if (at + 4 > size) return 0;  // mend: a short member has no more tables
  int32_t v;
  std::memcpy(&v, member + at, 4);
  return v;
}

struct Derived {
  int32_t table;
  GuestAddress address;
  uint32_t rowBytes;  // 0: no count word
  bool onlyWhenPresent;
};
constexpr Derived kDerived[] = {
    {96, 0x95B658, 24, true},  {106, 0x95B660, 4, true},  {107, 0x95B668, 6, true}, {112, 0x95B670, 10, false},
    {99, 0x95B678, 3, false},  {100, 0x95B680, 3, false}, {101, 0x95B688, 5, false}, {102, 0x95B690, 5, false},
    {104, 0x95B698, 5, false}, {105, 0x95B6A0, 3, false}, {114, 0x95B6A8, 24, false}, {115, 0x95B6B0, 2, false},
    {116, 0x95B6B8, 16, false}, {139, 0x95B6C0, 3, false}, {117, 0x95B6C8, 2, false}, {125, 0x95B6D0, 12, false},
    {128, 0x95B6D8, 5, false}, {129, 0x95B6E0, 0, false}, {131, 0x95B6E4, 12, false}, {132, 0x95B6EC, 0, false},
    {134, 0x95B6F0, 0, false}, {133, 0x95B6F4, 0, false}, {119, 0x95B6F8, 0, false}, {126, 0x95B6FC, 0, false},
    {127, 0x95B700, 0, false}, {120, 0x95B704, 0, false}, {121, 0x95B708, 0, false}, {122, 0x95B70C, 0, false},
    {123, 0x95B710, 26, false}, {124, 0x95B718, 0, false}, {135, 0x95B71C, 6, false}, {136, 0x95B724, 8, false},
};

}  // namespace

void comuUseTableCalls(const ComuTableCalls* calls) { sCalls = calls ? calls : &kModuleCalls; }

// ---- Loading ----

void comuInstallTables(GuestAddress member, uint32_t size, GuestAddress script, uint32_t scriptSize) {
  // Every pointer and count starts at zero, so a failure leaves no table behind.
  std::memset(qz_g2h(kComuTablesWord), 0, kComuTablesEnd - kComuTablesWord);
  set_word(kComuTablesWord, member);
  set_word(kComuScriptWord, script);
  sScriptBytes = script ? scriptSize : 0;
  if (!member) return;
  const auto* m = qz_guest_ptr<const uint8_t>(member);
  // Mend: a member too short for its version word counts as version 0.
  const uint16_t version = size >= 2 ? half(m) : 0;
  if (version != kComuTableVersion) {
    console("error!! comuTableBinFile Version Invalid  SupportVersion=%d (%d)", kComuTableVersion, version);
    set_word(kComuTablesWord, 0);
    return;
  }
  for (int32_t n = 0; n < kComuTableCount; ++n) {
    const int32_t offset = directory_word(m, size, 4 + 8 * n);
    const int32_t bytes = directory_word(m, size, 8 + 8 * n);
    GuestAddress address = offset ? member + static_cast<uint32_t>(offset) : 0;
    uint32_t length = static_cast<uint32_t>(bytes);
    if (!offset) {
      length = 0;  // mend: an absent table counts no rows (its size word could give a count)
    } else if (offset < 0 || bytes < 0 || uint64_t{static_cast<uint32_t>(offset)} + uint32_t(bytes) > size) {
      // Mend: a table reaching outside the file is left out.
      std::fprintf(stderr, "jqpc: comu: table %d (offset %d, %d bytes) lies outside the %u-byte table file; it is left out\n",
                   n, offset, bytes, size);
      address = 0, length = 0;
    } else if ((address & (alignment(n) - 1)) != 0) {
      std::fprintf(stderr, "jqpc: comu: table %d at offset %d is not on a %u-byte boundary; it is left out\n", n,
                   offset, alignment(n));
      address = 0, length = 0;
    } else if (length < fixed_bytes(n)) {
      std::fprintf(stderr, "jqpc: comu: table %d holds %u bytes, fewer than its %u; it is left out\n", n, length,
                   fixed_bytes(n));
      address = 0, length = 0;
    }
    // The size array starts on table 143's address word: that address later overwrites size 0.
    set_word(kComuTableAddressWords + 4 * static_cast<GuestAddress>(n), address);
    set_word(kComuTableSizeWords + 4 * static_cast<GuestAddress>(n), length);
  }
  console("comuTableBinFile Load version=%d tableno=%d\n", version, size >= 3 ? m[2] : 0);
  for (int32_t k = 0; k < 30; ++k) {
    set_word(kComuLinkEventWords + 4 * k, table_address(k));
    set_word(kComuLinkRankUpWords + 4 * k, table_address(32 + k));
    set_word(kComuThresholdRowWords + 4 * k, table_address(64 + k));
  }
  for (const Derived& d : kDerived) {
    const GuestAddress address = table_address(d.table);
    if (d.onlyWhenPresent && !address) continue;
    set_word(d.address, address);
    if (d.rowBytes)
      set_word(d.address + 4, word(kComuTableSizeWords + 4 * static_cast<GuestAddress>(d.table)) / d.rowBytes);
  }
}

int func_003bd280() {
  std::memset(qz_g2h(kComuTablesWord), 0, kComuTablesEnd - kComuTablesWord);
  const GuestAddress path = word(kComuArchivePathWord);
  if (!path) {
    // Mend: an executable without the archive's path loads nothing (the console read from 0).
    std::fprintf(stderr, "jqpc: comu: the executable names no social-link archive; no table is loaded\n");
    return 0;
  }
  const char* archive = qz_guest_ptr<const char>(path);
  HCdvdRequest* request = call().request(archive, 1);
  set_word(kComuArchiveRequestWord, request ? qz_h2g(request) : 0);
  if (!request) {
    std::fprintf(stderr, "jqpc: comu: %s cannot be requested; no table is loaded\n", archive);
    return 0;
  }
  call().read_sync(request);
  auto find = [](GuestAddress name_word, uint32_t* size) -> GuestAddress {
    const GuestAddress name = word(name_word);
    void* data = name ? call().find(qz_guest_ptr<const char>(name), size) : nullptr;
    return data ? qz_h2g(data) : 0;
  };
  uint32_t tableSize = 0, scriptSize = 0;
  const GuestAddress table = find(kComuTableMemberNameWord, &tableSize);
  const GuestAddress script = find(kComuScriptMemberNameWord, &scriptSize);
  if (!table)
    // Mend: without the table member nothing is loaded (the console read its version from 0).
    std::fprintf(stderr, "jqpc: comu: %s holds no social-link table file; no table is loaded\n", archive);
  comuInstallTables(table, tableSize, script, scriptSize);
  return 0;
}
QZ_NATIVE(0x3BD280, func_003bd280, "i");

// ---- Accessors ----

GuestAddress FUN_003bd870() { return kComuTablesWord; }
QZ_NATIVE(0x3BD870, FUN_003bd870, "i");

ComuTableRef* Comu_GetSiteibiEvtTable() { return qz_guest_ptr<ComuTableRef>(kComuSiteibiPair); }
ComuTableRef* func_003bd890() { return qz_guest_ptr<ComuTableRef>(kComuScheduledConditionPair); }
QZ_NATIVE(0x3BD890, func_003bd890, "p");
ComuTableRef* func_003bd8a0() { return qz_guest_ptr<ComuTableRef>(kComuScheduledFlagPair); }
QZ_NATIVE(0x3BD8A0, func_003bd8a0, "p");
ComuTableRef* FUN_003bdd40() { return qz_guest_ptr<ComuTableRef>(kComuMorningScenePairs); }
QZ_NATIVE(0x3BDD40, FUN_003bdd40, "p");
ComuTableRef* FUN_003bdd50() { return qz_guest_ptr<ComuTableRef>(kComuInvitationPairs); }
QZ_NATIVE(0x3BDD50, FUN_003bdd50, "p");

int32_t* FUN_003bdd90(int32_t link) {
  if (link < 0 || link >= kThresholdLinks) return nullptr;
  return table_at<int32_t>(kComuThresholdRowWords + 4 * static_cast<GuestAddress>(link));
}
QZ_NATIVE(0x3BDD90, FUN_003bdd90, "pi");

uint16_t* func_003bddd0() { return table_at<uint16_t>(kComuDefaultDaysWord); }
QZ_NATIVE(0x3BDDD0, func_003bddd0, "p");

float FUN_003bdb80() {
  const float* f = table_at<float>(kComuMultiplierWord);
  return f ? *f : 1.0f;  // no table loaded: points count as they are
}
QZ_NATIVE(0x3BDB80, FUN_003bdb80, "x");

uint16_t* Comu_GetGiftThresholds() { return table_at<uint16_t>(kComuGiftThresholdWord); }

int32_t FUN_003bdbb0() {
  const uint8_t* t = table_bytes(137);
  return t ? half(t) : 0;  // mend: no table, no days taken
}
QZ_NATIVE(0x3BDBB0, FUN_003bdbb0, "i");

int32_t FUN_003bd8b0(int32_t major, int32_t minor, int32_t index) {
  const ComuTableRef* t = pair_at(kComuEventMusicPair);
  const auto want_major = static_cast<uint32_t>(major);
  for (uint32_t i = 0; i < t->count; ++i) {
    const uint8_t* row = row_of(t, 6, i);
    if (half(row) != want_major || row[2] != static_cast<uint32_t>(minor)) continue;
    if (row[3] == kAnyIndex || row[3] == static_cast<uint32_t>(index)) return row[4];
  }
  return want_major < 500 || (want_major >= 990 && want_major <= 999) ? 0 : -1;
}
QZ_NATIVE(0x3BD8B0, FUN_003bd8b0, "iiii");

int32_t FUN_003bd9a0(int32_t major, int32_t minor) {
  const ComuTableRef* t = pair_at(kComuEventFlagPair);
  for (uint32_t i = 0; i < t->count; ++i) {
    const uint8_t* row = row_of(t, 8, i);
    if (half(row) != static_cast<uint32_t>(major) || row[2] != static_cast<uint32_t>(minor)) continue;
    return call().flag(kComuFlagEventFlagFirst) ? half(row + 4) : half(row + 6);
  }
  return 0;
}
QZ_NATIVE(0x3BD9A0, FUN_003bd9a0, "iii");

int32_t FUN_003bda60(int32_t month, int32_t day, int32_t major, int32_t minor) {
  const ComuTableRef* t = pair_at(kComuDatedMessagePair);
  for (uint32_t i = 0; i < t->count; ++i) {
    const uint8_t* row = row_of(t, 10, i);
    if (row[0] != static_cast<uint32_t>(month) || row[1] != static_cast<uint32_t>(day) ||
        half(row + 2) != static_cast<uint32_t>(major) || row[4] != static_cast<uint32_t>(minor))
      continue;
    const uint16_t once = half(row + 8);
    if (once == 0 || !call().flag(once)) return half(row + 6);
  }
  return -1;
}
QZ_NATIVE(0x3BDA60, FUN_003bda60, "iiiii");

void FUN_003bdbd0(int32_t link) {
  if (link < kPartnerFirst || link > kPartnerLast) return;
  const uint8_t* thresholds = table_bytes(140);
  const uint8_t* days = table_bytes(138);
  if (!thresholds || !days) return;  // mend: without either table nothing is taken
  int16_t taken;
  std::memcpy(&taken, days, 2);
  for (int32_t i = kPartnerFirst; i <= kPartnerLast; ++i) {
    if (i == link) continue;
    const int32_t rank = call().link_rank(i);
    if (rank != 0 && rank >= thresholds[i - kPartnerFirst]) call().subtract_days(i, taken);
  }
}
QZ_NATIVE(0x3BDBD0, FUN_003bdbd0, "vi");

KwlnTask* func_003bdd60(int32_t a, int32_t b) {
  const GuestAddress script = word(kComuScriptWord);
  if (!script) {
    // Mend: without the script member no task is made (the console started one on address 0).
    std::fprintf(stderr, "jqpc: comu: no social-link script is loaded; script task %d not made\n", b);
    return nullptr;
  }
  return call().script_task(static_cast<uint32_t>(a), qz_g2h(script), sScriptBytes, b);
}
QZ_NATIVE(0x3BDD60, func_003bdd60, "pii");

uint8_t* FUN_003beb10(int32_t n) {
  if (static_cast<uint32_t>(n) >= kDayEventRows) {
    Q_Assert("src/Calendar/comuTable", 0);
    return nullptr;  // no row past the table
  }
  uint8_t* rows = table_at<uint8_t>(kComuDayEventRowsWord);
  return rows ? rows + kDayEventRowBytes * static_cast<uint32_t>(n) : nullptr;
}
QZ_NATIVE(0x3BEB10, FUN_003beb10, "pi");

// ---- Texts of the console data ----

namespace {
const char* text_of(GuestAddress table, int32_t index) {
  const GuestAddress text = word(table + 4 * static_cast<GuestAddress>(index));
  return text ? qz_guest_ptr<const char>(text) : nullptr;
}
}  // namespace

const char* comuGetEventPlaceName(int32_t place) {
  const int32_t p = place & 0xFF;
  return p > kComuPlaceMax ? nullptr : text_of(kComuPlaceNames, p);
}

const char* comuGetLinkTitle(int32_t link) {
  return call().link_valid(link) ? text_of(kComuLinkTitles, link) : nullptr;
}

const char* comuGetLinkShortName(int32_t link) {
  return call().link_valid(link) ? text_of(kComuLinkShortNames, link) : nullptr;
}
