// Names: the nine static name tables (items by category, characters by full, family and given
// name), the weekday names, the hero's names block with its three display names, and the
// lookups of item and character names.
#include <cstring>

#include "Main/g_data_internal.h"
#include "Main/g_data_name_texts.h"
#include "platform/guestlib/memstr.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"

// The tables hold guest addresses of their texts (in the program-image window): equipment rows
// five 8-byte cells, one per rank; the others one 4-byte cell, some ended by a zero word.
uint64_t sDatWeaponNames[257][5] = {};
uint64_t sDatArmorNames[129][5] = {};
uint64_t sDatFootwearNames[98][5] = {};
GuestAddress sDatAccessoryNames[151 + 1] = {};
GuestAddress sDatConsumableNames[224] = {};
GuestAddress sDatKeyItemNames[129 + 1] = {};
GuestAddress sDatPcFullNames[104] = {};
GuestAddress sDatPcFamilyNames[11 + 1] = {};
GuestAddress sDatPcGivenNames[11 + 1] = {};
GuestAddress daysStrings[7] = {};

namespace {

using namespace dat_names;

constexpr const char* const kDayTexts[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday",
                                            "Saturday"};
constexpr int kRanks = 5;
constexpr const char* kApplyNameFormat = "%s %s";
const char kNoName[] = "";

template <size_t N>
void fill_ranked(uint64_t (&table)[N][kRanks], const char* const (&texts)[N]) {
  for (size_t row = 0; row < N; ++row)
    for (int cell = 0; cell < kRanks; ++cell) table[row][cell] = qz_h2g(texts[row]);
}

// Fills the first `count` cells; a terminated table keeps its last cell 0.
template <size_t N, size_t M>
void fill_plain(GuestAddress (&table)[N], const char* const (&texts)[M]) {
  static_assert(M <= N);
  for (size_t row = 0; row < M; ++row) table[row] = qz_h2g(texts[row]);
  for (size_t row = M; row < N; ++row) table[row] = 0;
}

// The unit's static-data initialisers, run once the guest memory exists (they write the host
// tables only).
void qz_ginit_1() { fill_ranked(sDatWeaponNames, kWeaponNamesTexts); }
void qz_ginit_2() { fill_ranked(sDatArmorNames, kArmorNamesTexts); }
void qz_ginit_3() { fill_ranked(sDatFootwearNames, kFootwearNamesTexts); }
void qz_ginit_4() { fill_plain(sDatAccessoryNames, kAccessoryNamesTexts); }
void qz_ginit_5() { fill_plain(sDatConsumableNames, kConsumableNamesTexts); }
void qz_ginit_6() { fill_plain(sDatKeyItemNames, kKeyItemNamesTexts); }
void qz_ginit_7() { fill_plain(sDatPcFullNames, kPcFullNamesTexts); }
void qz_ginit_8() { fill_plain(sDatPcFamilyNames, kPcFamilyNamesTexts); }
void qz_ginit_9() { fill_plain(sDatPcGivenNames, kPcGivenNamesTexts); }
void qz_ginit_10() { fill_plain(daysStrings, kDayTexts); }

void qz_gireg_1() { qz_guest_on_init(qz_ginit_1); }
void qz_gireg_2() { qz_guest_on_init(qz_ginit_2); }
void qz_gireg_3() { qz_guest_on_init(qz_ginit_3); }
void qz_gireg_4() { qz_guest_on_init(qz_ginit_4); }
void qz_gireg_5() { qz_guest_on_init(qz_ginit_5); }
void qz_gireg_6() { qz_guest_on_init(qz_ginit_6); }
void qz_gireg_7() { qz_guest_on_init(qz_ginit_7); }
void qz_gireg_8() { qz_guest_on_init(qz_ginit_8); }
void qz_gireg_9() { qz_guest_on_init(qz_ginit_9); }
void qz_gireg_10() { qz_guest_on_init(qz_ginit_10); }

struct Registration {
  Registration() {
    qz_gireg_1();
    qz_gireg_2();
    qz_gireg_3();
    qz_gireg_4();
    qz_gireg_5();
    qz_gireg_6();
    qz_gireg_7();
    qz_gireg_8();
    qz_gireg_9();
    qz_gireg_10();
  }
} const registration;

const char* text_at(GuestAddress a) {
  const char* t = static_cast<const char*>(qz_g2h(a));
  return t ? t : kNoName;
}

char* display(GuestAddress a) { return qz_guest_ptr<char>(a); }

// Copies a name part into its 18-byte field up to its zero byte. A part of 18 bytes or more
// keeps its first 17, so that the field always ends with a zero byte.
void copy_part(char (&field)[kDatNamePartBytes], const char* part) {
  for (uint32_t i = 0; i + 1 < kDatNamePartBytes && part && part[i]; ++i) field[i] = part[i];
}

// A character table's row, or the empty text for an id without one.
const char* row_of(const GuestAddress* table, size_t rows, int32_t id) {
  return id >= 0 && static_cast<size_t>(id) < rows ? text_at(table[id]) : kNoName;
}

enum class Part { Full, Family, Given };

const char* character_name(int32_t id, Part part) {
  const auto c = static_cast<int16_t>(id);
  const bool main_story = datGetScenarioMode() == 0;
  int32_t row = c;
  if (main_story && c == 1) {
    return display(part == Part::Full ? kDatFullDisplayName
                   : part == Part::Family ? kDatFamilyDisplayName
                                          : kDatGivenDisplayName);
  }
  if (!main_story && c == 1) row = 3;
  else if (!main_story && c == 9) row = 0;
  if (row > 10 || part == Part::Full) return row_of(sDatPcFullNames, 104, row);
  return part == Part::Family ? row_of(sDatPcFamilyNames, 11, row) : row_of(sDatPcGivenNames, 11, row);
}

}  // namespace

namespace dat {

int32_t rebuild_display_names(const char* format) {
  const DatHeroNames& names = datGameData().heroNames;
  char* family = display(kDatFamilyDisplayName);
  char* given = display(kDatGivenDisplayName);
  char* full = display(kDatFullDisplayName);
  func_00521408(family, 0, kDatNamePartBytes);
  func_00521408(given, 0, kDatNamePartBytes);
  func_00521408(full, 0, kDatFullNameBytes);
  func_00521250(family, names.family, kDatNamePartBytes);
  func_00521250(given, names.given, kDatNamePartBytes);
  // Mend: a part without its zero byte (from a loaded save) would be read past its 18 bytes and
  // could overrun the 36-byte full name; format from terminated copies into at most 36 bytes.
  char family_text[kDatNamePartBytes + 1] = {}, given_text[kDatNamePartBytes + 1] = {};
  std::memcpy(family_text, family, kDatNamePartBytes);
  std::memcpy(given_text, given, kDatNamePartBytes);
  return qzpf_snprintf(full, kDatFullNameBytes, format, 0, given_text, family_text);
}

int32_t rebuild_display_names_after_apply() { return rebuild_display_names(kApplyNameFormat); }

}  // namespace dat

// ---- The hero's names ----

int32_t datSetHeroNameParts(const char* family, const char* given) {
  DatHeroNames& names = datGameData().heroNames;
  std::memset(&names, 0, sizeof names);
  copy_part(names.family, family);
  copy_part(names.given, given);
  return datBuildSemblanDisplayName();
}
QZ_NATIVE(0x177410, datSetHeroNameParts, "ipp");

int32_t datBuildSemblanDisplayName() {
  return dat::rebuild_display_names(static_cast<const char*>(qz_g2h(kDatNameFormatText)));
}
QZ_NATIVE(0x1774E0, datBuildSemblanDisplayName, "i");

int32_t datSemblanClearHeroName() {
  display(kDatFamilyDisplayName)[0] = 0;
  display(kDatGivenDisplayName)[0] = 0;
  display(kDatFullDisplayName)[0] = 0;
  return datSetHeroNameParts(kNoName, kNoName);
}
QZ_NATIVE(0x1773D0, datSemblanClearHeroName, "i");

// ---- Character names ----

const char* datSemblanGetFullName(int32_t id) { return character_name(id, Part::Full); }
QZ_NATIVE(0x1775A0, datSemblanGetFullName, "pi");
const char* datSemblanGetFamilyName(int32_t id) { return character_name(id, Part::Family); }
QZ_NATIVE(0x177670, datSemblanGetFamilyName, "pi");
const char* datSemblanGetGivenName(int32_t id) { return character_name(id, Part::Given); }
QZ_NATIVE(0x177790, datSemblanGetGivenName, "pi");

const char* datSemblanGetBattleName(int32_t id) {
  const auto c = static_cast<int16_t>(id);
  const bool given = c == 1 || c == 2 || (c >= 4 && c <= 9);
  return given ? datSemblanGetGivenName(id) : datSemblanGetFamilyName(id);
}
QZ_NATIVE(0x1778B0, datSemblanGetBattleName, "pi");

// ---- Item names ----

const char* datGetItemName(int32_t id, int32_t cell) {
  const auto item = static_cast<int16_t>(id);
  const auto u = static_cast<uint16_t>(id);
  const auto rank = static_cast<int16_t>(cell);
  // Ids and cells without a row give the empty text rather than a read outside the tables.
  const auto ranked = [rank](const uint64_t (*table)[kRanks], size_t rows, int32_t row) -> const char* {
    if (row < 0 || static_cast<size_t>(row) >= rows || rank < 0 || rank >= kRanks) return kNoName;
    return text_at(static_cast<GuestAddress>(table[row][rank]));
  };
  const auto plain = [](const GuestAddress* table, size_t rows, int32_t row) -> const char* {
    return row >= 0 && static_cast<size_t>(row) < rows ? text_at(table[row]) : kNoName;
  };
  if (item <= 999) return ranked(sDatWeaponNames, 257, item);
  if (u <= 1999) return ranked(sDatArmorNames, 129, u - 1000);
  if (u <= 2999) return ranked(sDatFootwearNames, 98, u - 2000);
  if (u <= 3999) return plain(sDatAccessoryNames, 151, u - 3000);
  if (u <= 4999) return plain(sDatConsumableNames, 224, u - 4000);
  return plain(sDatKeyItemNames, 129, u - 5000);
}
