// The tables loaded at start-up: the eight help message files, the Semblan model table and the
// item table file, whose blocks hold the item records and rows.
#include <cstdio>
#include <cstring>

#include "Kernel/h_cdvd.h"
#include "Main/g_data_internal.h"
#include "platform/guestlib/memstr.h"

namespace {

constexpr int kTables = 13;
constexpr uint32_t kHeaderBytes = 16;
constexpr uint32_t kRowBytes[kTables] = {40, 16, 32, 32, 36, 28, 28, 16, 32, 20, 32, 8, 12};
constexpr GuestAddress kTableWords[kTables] = {
    kDatWeaponTableWord,   0x7CDFE0,         kDatArmorTableWord,      kDatFootwearTableWord, kDatAccessoryTableWord,
    0x7CDFD0,              kDatUsableTableWord, kDatRankWeightTableWord, kDatStatRangeTableWord,
    kDatRankPriceTableWord, kDatEffectTableWord, kDatEffectPriceTableWord, kDatDatedEntryTableWord};
constexpr int kCalendarRecords = 35;
constexpr uint32_t kCalendarRecordBytes = 32;

constexpr const char* kHelpFiles[8] = {
    "help/datWeaponHelp.bmd",    "help/datArmorHelp.bmd", "help/datBootsHelp.bmd",      "help/datAccessoryHelp.bmd",
    "help/datAddEffectHelp.bmd", "help/datItemHelp.bmd",  "help/datEventItemHelp.bmd", "help/datSkillHelp.bmd"};

// Bytes of the image at 0x83BB30 that the last install put there (the parser stays inside them).
uint32_t sImageBytes = 0;

uint32_t read_u32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

bool dat::item_table_layout(const uint8_t* file, uint32_t size, uint32_t tables[13], uint32_t* records) {
  uint64_t p = 0;
  for (int b = 0; b < kTables; ++b) {
    if (p + kHeaderBytes > size) return false;
    const uint64_t n = read_u32(file + p);
    tables[b] = static_cast<uint32_t>(p + kHeaderBytes);
    p += kHeaderBytes + n * kRowBytes[b];
    if (p > size) return false;
  }
  p += kHeaderBytes;
  if (p + uint64_t{kCalendarRecords} * kCalendarRecordBytes > size) return false;
  *records = static_cast<uint32_t>(p);
  return true;
}

void datParseItemTblFile() {
  uint32_t tables[kTables], records;
  // Mend: the row counts come from the file; a walk that would leave the image stores nothing.
  if (!dat::item_table_layout(qz_guest_ptr<uint8_t>(kDatItemTableImage), sImageBytes, tables, &records)) {
    fprintf(stderr, "jqpc: dat: the item table's row counts run past its %u bytes; tables not changed\n",
            sImageBytes);
    return;
  }
  for (int b = 0; b < kTables; ++b) qz_guest_write32(kTableWords[b], kDatItemTableImage + tables[b]);
  dat::forget_missing_item_tables();
  for (int k = 0; k < kCalendarRecords; ++k)
    qz_guest_write32(kDatCalendarRecordWords + 4u * k, kDatItemTableImage + records + kCalendarRecordBytes * k);
}

bool datInstallItemTblFile(const void* data, uint32_t size) {
  uint32_t tables[kTables], records;
  // Mend: the image must fit below the next fixed block and its counts inside the file; a file
  // that does not is refused whole, so the tables loaded before stay as they were.
  if (size > kDatItemTableMaxBytes) {
    fprintf(stderr, "jqpc: dat: the item table file has %u bytes, more than the %u its place holds; not loaded\n",
            size, kDatItemTableMaxBytes);
    return false;
  }
  if (!data || !dat::item_table_layout(static_cast<const uint8_t*>(data), size, tables, &records)) {
    fprintf(stderr, "jqpc: dat: the item table file's row counts run past its %u bytes; not loaded\n", size);
    return false;
  }
  func_00521250(qz_guest_ptr<uint8_t>(kDatItemTableImage), data, size);
  sImageBytes = size;
  datParseItemTblFile();
  return true;
}

void datLoadHelpAndItemTables() {
  const DatOutsideCalls& out = dat::outside();
  HCdvdRequest* help = out.file_request("help/datMsg.pak", 1);
  if (help) out.file_read_sync(help);
  for (int slot = 0; slot < 8; ++slot) {
    uint32_t size = 0;
    void* image = out.file_find(kHelpFiles[slot], &size);
    // Mend: a member missing from the archive leaves its handle slot empty.
    if (!image) {
      fprintf(stderr, "jqpc: dat: the help file \"%s\" is missing; its help stays empty\n", kHelpFiles[slot]);
      continue;
    }
    out.install_message_handle(slot, image);
  }
  datPsModelLoadTable();
  HCdvdRequest* table = out.file_request("event/itemtbl.bin", 0);
  qz_guest_write32(kDatItemTableRequestWord, table ? qz_h2g(table) : 0);
  if (!table) {
    fprintf(stderr, "jqpc: dat: \"event/itemtbl.bin\" cannot be requested; no item tables\n");
    return;
  }
  out.file_read_sync(table);
  if (table->state == kCdvdDone && table->data != 0)
    datInstallItemTblFile(qz_guest_ptr<uint8_t>(table->data), table->size);
  else
    fprintf(stderr, "jqpc: dat: \"event/itemtbl.bin\" could not be read; no item tables\n");
  out.file_destroy(table);
}
