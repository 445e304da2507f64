// The middleware's partition (AFS archive) loader. One load runs at a time: the load call opens
// the archive as a window and starts the first header read; each status poll after the read's
// frame boundary parses the buffer into the caller's information record and starts the next
// read until every member's sector count is in the table.
//
// The record belongs to the caller and its size is not passed in. Before any table entry is
// written, the loader therefore checks the archive against what it can know: the header and
// every member must lie inside the archive, and the whole table (the record size it needs, word
// 4) must lie inside the guest memory region that holds the record and outside the header
// buffer. An archive that fails a check is refused with an error, nothing is written past the
// record, and the record's file count is left 0 so that no member of a failed load opens.
#include "platform/disc/partition.h"

#include <cstdio>
#include <cstring>

#include "platform/guestlib/gport.h"
#include "platform/guestlib/hooks.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/kernel.h"
#include "platform/sound/middleware.h"

namespace {

constexpr int64_t kSector = 2048;
// The buffer is parsed as 32-bit words, so this is 2,048 / 4.
constexpr uint32_t kWordsPerSector = 512;

char sLastError[320] = "";
GuestAddress sTmpBuf = 0;  // the shared 2,048-byte header buffer, made on first need

// Errors go to the middleware's error function; the platform's own refusals ("qzpc: ...") are
// platform lines and also go to standard error.
void report(const char* message) {
  // Text longer than 319 characters is cut to fit; the message stays readable through
  // qzpc_adxf_last_error until the next report replaces it.
  snprintf(sLastError, sizeof sLastError, "%s", message);
  if (strncmp(message, "qzpc: ", 6) == 0) fprintf(stderr, "%s\n", message);
  ADXERR_CallErrFunc1(message);
}

// Formats into a local buffer as large as sLastError, so report never copies sLastError onto
// itself and cuts nothing further.
template <class... A>
void reportf(const char* format, A... args) {
  char text[sizeof sLastError];
  snprintf(text, sizeof text, format, args...);
  report(text);
}

int32_t load_state() { return static_cast<int32_t>(qz_guest_read32(kAdxfLoadState)); }
void set_load_state(int32_t s) { qz_guest_write32(kAdxfLoadState, static_cast<uint32_t>(s)); }
int32_t load_id() { return static_cast<int32_t>(qz_guest_read32(kAdxfLoadId)); }

// The cast turns a negative id into a huge unsigned value, so one comparison rejects both ends of
// the range.
bool bad_ptid(int32_t ptid) { return static_cast<uint32_t>(ptid) >= kAdxfPartitions; }

// Null covers both an id outside the table and a slot that holds no record, so callers need a
// single test.
AdxfPartitionInfo* record_of(int32_t ptid) {
  if (bad_ptid(ptid)) return nullptr;
  const GuestAddress g = qz_guest_read32(kAdxfPartitionTable + 4 * static_cast<uint32_t>(ptid));
  return g ? qz_guest_ptr<AdxfPartitionInfo>(g) : nullptr;
}

uint8_t* bytes_of(AdxfPartitionInfo* info) { return reinterpret_cast<uint8_t*>(info); }

// Whether [p, p + length) lies inside one region of guest memory that records may use: guest
// RAM or the port allocation area.
bool in_guest_region(const void* p, uint64_t length) {
  // Without a mapped guest base there are no regions to compare against, so the answer is no.
  if (!qz_guest_base) return false;
  const uintptr_t a = reinterpret_cast<uintptr_t>(p), base = reinterpret_cast<uintptr_t>(qz_guest_base);
  if (a < base) return false;
  const uint64_t off = a - base;
  // Comparing length with the room left (hi - off) instead of adding off + length keeps a huge
  // length from wrapping round. The lower bound of 1 in the first region excludes guest address 0,
  // which stands for null.
  auto inside = [&](uint64_t lo, uint64_t hi) { return off >= lo && off < hi && length <= hi - off; };
  return inside(1, kGuestRamEnd) || inside(kGuestPortArea, kGuestBlockSize);
}

// Both ranges are half-open, so two blocks that merely touch do not overlap.
bool overlaps(const void* a, uint64_t alen, const void* b, uint64_t blen) {
  const uintptr_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
  return x < y + blen && y < x + alen;
}

// Type 1 keeps 4-byte sector counts, other types 2-byte counts with the total brought to a
// multiple of 4. For 3 files that is 3 * 4 + 288 = 300 bytes, or (6 + 284) & ~3 = 288 bytes.
uint32_t needed_size(uint32_t files, uint8_t type) {
  return type == 1 ? files * 4 + 288 : (files * 2 + 284) & ~3u;
}

// memcpy reads the word without alignment or aliasing trouble; the caller keeps the index inside
// the buffer.
uint32_t buffer_word(const uint8_t* buffer, uint32_t index) {
  uint32_t v;
  memcpy(&v, buffer + 4 * static_cast<size_t>(index), 4);
  return v;
}

AdxfHandle* load_window() {
  const GuestAddress g = qz_guest_read32(kAdxfLoadWindow);
  return g ? qz_guest_ptr<AdxfHandle>(g) : nullptr;
}

// An error after the header read started: state 4 and the loading window closed.
int32_t fail_loading() {
  set_load_state(kAdxfPtError);
  adxf_CloseLdptnwHn();
  return kAdxfPtError;
}

}  // namespace

const char* qzpc_adxf_last_error() { return sLastError; }

// ---- Load ----

int32_t qzpc_adxf_load_partition(int32_t ptid, int32_t source_ptid, int32_t source_flid,
                                 const char* name, const void* image, int32_t first_sector,
                                 int32_t sector_count, void* info, void* buffer,
                                 int32_t buffer_size, int32_t table_type) {
  // This test comes before anything is changed, so the running load keeps its window, id and
  // state.
  if (load_state() == kAdxfPtLoading) {
    report("E20040917 : It is impossible to load AFS files in parallel.");
    return -1;
  }
  // A window still recorded from an earlier load is closed here, before its address is overwritten
  // below. The id becomes -1 so that a load refused by the checks is not taken for a current one.
  if (load_window()) adxf_CloseLdptnwHn();
  qz_guest_write32(kAdxfLoadWindow, 0);
  qz_guest_write32(kAdxfLoadId, 0xFFFFFFFFu);
  set_load_state(kAdxfPtIdle);

  const char* refusal = nullptr;
  // The order matters: null and size are tested before the region checks use them. The region
  // check covers whole sectors, the part that reads fill: a 5,000-byte buffer counts as 5,000 /
  // 2,048 * 2,048 = 4,096 bytes.
  if (!buffer) refusal = "E1110701:'tmpbuf' is null.(load partition)";
  else if (buffer_size < 1) refusal = "E1110702:'tbsize' <= 0.(load partition)";
  else if (bad_ptid(ptid)) refusal = "E9040801:partition ID is range outside.(adxf_ChkPrmPt)";
  else if (!info) refusal = "E9040802:'ptinfo' is NULL.(adxf_ChkPrmPt)";
  // A buffer below one sector would never take a header word; the reads and the record go
  // through guest addresses.
  else if (buffer_size < kSector) refusal = "qzpc: AFS load: the header buffer holds no whole sector";
  else if (!in_guest_region(buffer, static_cast<uint64_t>(buffer_size) / kSector * kSector))
    refusal = "qzpc: AFS load: the header buffer is not in guest memory";
  else if (!in_guest_region(info, kAdxfInfoCleared))
    refusal = "qzpc: AFS load: the partition information record is not in guest memory";
  if (refusal) {
    report(refusal);
    set_load_state(kAdxfPtError);
    return -3;
  }

  auto* record = static_cast<AdxfPartitionInfo*>(info);
  set_load_state(kAdxfPtLoading);
  qz_guest_write32(kAdxfLoadId, static_cast<uint32_t>(ptid));
  qz_guest_write32(kAdxfEntriesTaken, 0);
  // Clearing sets file_count to 0, which refuses member lookups and tells the first status poll
  // that the header is still to be parsed.
  memset(info, 0, kAdxfInfoCleared);
  // The table stores the record's address, not a copy, so the caller must keep the record in place
  // for as long as the partition is used.
  qz_guest_write32(kAdxfPartitionTable + 4 * static_cast<uint32_t>(ptid), qz_h2g(info));
  record->zero = 0;

  AdxfHandle* window = nullptr;
  if (name) {
    window = qzpc_rofs_open_window(name, image, first_sector, sector_count);
    if (!window) {
      report("E9040804:can't open file.(load partition)");
      set_load_state(kAdxfPtError);
      return -1;
    }
    // The record takes its own copy of the name because opening a member later uses this text; a
    // name too long for the field is cut.
    snprintf(record->name, sizeof record->name, "%s", name);
    record->image = image ? qz_h2g(image) : 0;
    record->first_sector = first_sector;
    qz_guest_write32(kAdxfLoadWindow, qz_h2g(window));
  } else {
    // With no name, the archive is itself a member of another loaded partition. The source id must
    // differ from ptid, whose table slot already points to the freshly cleared record and so has
    // no members.
    window = qzpc_adxf_open_partition_file(source_ptid, source_flid);
    if (!window) {
      report("E9040804:can't open file.(load partition)");
      set_load_state(kAdxfPtError);
      return -1;
    }
    qz_guest_write32(kAdxfLoadWindow, qz_h2g(window));
    GuestAddress member_name = 0, member_image = 0;
    int32_t member_first = -1, member_count = -1;
    // The new record takes over the outer file's name and the member's sector in that file, so
    // nested members open directly from the disc file. If the member starts at sector 100 and the
    // inner base is 1, inner member 0 starts at sector 101.
    const int32_t r = qzpc_adxf_partition_file_info(source_ptid, source_flid, &member_name, &member_image,
                                                    &member_first, &member_count);
    if (r < 0) {
      set_load_state(kAdxfPtError);
      adxf_CloseLdptnwHn();
      return r;
    }
    // The name goes through a local copy because it points into the source partition's record, and
    // snprintf must not be given overlapping source and destination.
    char copy[sizeof record->name];
    snprintf(copy, sizeof copy, "%s", member_name ? static_cast<const char*>(qz_g2h(member_name)) : "");
    memcpy(record->name, copy, sizeof copy);
    record->image = member_image;
    record->first_sector = member_first;
  }

  record->zero14 = 0;
  record->table_type = static_cast<uint8_t>(table_type);
  // A partial sector at the end of the buffer is left unused: 5,000 bytes give 2 sectors. The
  // earlier size check guarantees at least 1.
  const uint32_t sectors = static_cast<uint32_t>(buffer_size / kSector);
  // Later polls find the buffer through these two guest words, so it must stay valid and untouched
  // by the caller until the load ends.
  qz_guest_write32(kAdxfLoadBuffer, qz_h2g(buffer));
  qz_guest_write32(kAdxfLoadBufferSectors, sectors);

  // The read starts at the beginning of the window, so the first sector in the buffer holds the
  // archive header. The parsing waits for a status poll that sees the read complete.
  const int32_t r = qzpc_adxf_read_checked(window, static_cast<int32_t>(sectors), buffer);
  if (r < 0) {
    set_load_state(kAdxfPtError);
    adxf_CloseLdptnwHn();
    return r;
  }
  record->file_count = 0;
  return 0;
}
QZ_NATIVE_NOSIG(0x53BEF0, qzpc_adxf_load_partition);

int32_t qzpc_adxf_load_partition_ex(int32_t ptid, const char* name, const void* image, void* info,
                                    void* buffer, int32_t buffer_size) {
  // The source ids of -1 are not used when a name is given; with a null name they make the open
  // fail. Table type 0 selects 16-bit sector counts.
  return qzpc_adxf_load_partition(ptid, -1, -1, name, image, 0, kAdxfWholeFile, info, buffer, buffer_size, 0);
}
QZ_NATIVE(0x53BC38, qzpc_adxf_load_partition_ex, "iippppi");

int32_t qzpc_adxf_load_partition_tmp(int32_t ptid, const char* name, const void* image, void* info) {
  // The 64-byte alignment is what qzpc_adxf_read_checked demands. If the allocation fails, the
  // null buffer is refused by the load with -3 and the next call tries again. Loads through this
  // function share the buffer, which works because parallel loads are refused.
  if (sTmpBuf == 0) sTmpBuf = qz_gport_alloc(kSector, 64);
  void* buffer = sTmpBuf ? qz_g2h(sTmpBuf) : nullptr;
  return qzpc_adxf_load_partition(ptid, -1, -1, name, image, 0, kAdxfWholeFile, info, buffer, kSector, 0);
}
QZ_NATIVE(0x53B8D0, qzpc_adxf_load_partition_tmp, "iippp");

int32_t qzpc_adxf_load_partition_locked(int32_t ptid, const char* name, const void* image, void* info) {
  // These two calls must stay paired around the load; its failures come back as return values, so
  // the second call is still reached.
  func_0053e088();
  const int32_t r = qzpc_adxf_load_partition_tmp(ptid, name, image, info);
  func_0053e0a0();
  return r;
}
QZ_NATIVE(0x53B868, qzpc_adxf_load_partition_locked, "iippp");

// ---- Status and parsing ----

int32_t qzpc_adxf_partition_status(int32_t ptid) {
  // The id must be that of the latest load; asking about another partition gives -3 even if it
  // loaded successfully earlier.
  if (ptid != load_id()) {
    report("E0041303:illigal parameter 'ptid'.(adxf_GetPtStat)");
    return -3;
  }
  AdxfHandle* window = load_window();
  // With the window gone the load has ended, and the stored state is the answer. An id of -1 gets
  // this far when no load is current, and is reported as an error.
  if (!window) {
    if (ptid != -1) return load_state();
    report("E9040832:'adxf' is NULL.(adxf_GetStat)");
    set_load_state(kAdxfPtNoWindow);
    return kAdxfPtNoWindow;
  }
  // Polling here gives the completion alarm a chance to run, so a read can turn from busy to done
  // within this call and be parsed at once.
  if (window->state == kAdxfReading) {
    qzpc_lockstep_disc_poll();
    qzpc_poll_devices();
  }
  set_load_state(window->state);
  if (window->state == kAdxfError) return fail_loading();  // a failed read ends the load
  if (window->state != kAdxfReadDone) return window->state;

  AdxfPartitionInfo* record = record_of(ptid);
  if (!record) return fail_loading();
  // Zeroing the counts makes qzpc_adxf_partition_file_info refuse members of a half-filled table.
  auto fail_table = [record] {
    record->file_count = 0;
    record->file_count16 = 0;
    return fail_loading();
  };
  const auto* buffer = static_cast<const uint8_t*>(qz_g2h(qz_guest_read32(kAdxfLoadBuffer)));
  const uint32_t buffer_sectors = qz_guest_read32(kAdxfLoadBufferSectors);
  // The word index must stay below this: a one-sector buffer gives 512.
  const uint32_t limit = buffer_sectors * kWordsPerSector;
  const uint8_t type = record->table_type;
  // word is the index of an entry's size, with its offset in the word before. A follow-up read
  // starts directly with an entry, hence 1; the first read starts at 3, after the signature and
  // the file count.
  uint32_t word = 1;
  // A count of 0 marks the first read of the load. An archive that really holds no files passes
  // through here once and is then loaded immediately, since 0 entries are taken of 0.
  if (record->file_count == 0) {
    if (buffer[0] != 'A' || buffer[1] != 'F' || buffer[2] != 'S') {
      report("E0040701:Illigal format(not AFS).(adxf_GetPtStat)");
      return fail_table();
    }
    // Bounding the count first keeps the 32-bit size arithmetic in needed_size small.
    const uint32_t files = buffer_word(buffer, 1);
    if (files > static_cast<uint32_t>(kAdxfMaxFiles)) {
      report("E0040702:Illigal number of file.(adxf_GetPtStat)");
      return fail_table();
    }
    // Eight bytes of signature and count, then eight per file: 300 files need 2,408 bytes.
    const uint64_t header_end = 8 + 8 * static_cast<uint64_t>(files);
    if (header_end > static_cast<uint64_t>(window->window_size)) {
      reportf("qzpc: AFS partition %d: the header of %u files ends beyond the archive (%lld bytes)", ptid, files,
              static_cast<long long>(window->window_size));
      return fail_table();
    }
    const uint32_t needed = needed_size(files, type);
    if (!in_guest_region(record, needed)) {
      reportf("qzpc: AFS partition %d: a table of %u files needs a record of %u bytes, which runs past guest memory",
              ptid, files, needed);
      return fail_table();
    }
    // An overlap would let table writes destroy entries not yet parsed, and let the next read
    // overwrite the table.
    if (overlaps(record, needed, buffer, static_cast<uint64_t>(buffer_sectors) * kSector)) {
      reportf("qzpc: AFS partition %d: a table of %u files (%u bytes) would overlap the header buffer", ptid, files,
              needed);
      return fail_table();
    }
    // Word 2 is the first member's byte offset, turned into sectors: 524,288 becomes 256. Outside
    // type 1 it has to fit 16 bits.
    const uint32_t base = buffer_word(buffer, 2) / kSector;
    if (type != 1 && base > 0xFFFF) {
      reportf("qzpc: AFS partition %d: the first member lies 128 MB or more into the archive", ptid);
      return fail_table();
    }
    // From here member lookups accept numbers below this count, although the table is still being
    // filled, so the entries can be relied on only once the status is loaded.
    record->file_count = files;
    record->file_count16 = static_cast<uint16_t>(files);
    record->needed = needed;
    if (type == 1) memcpy(bytes_of(record) + 280, &base, 4);
    else {
      const uint16_t base16 = static_cast<uint16_t>(base);
      memcpy(bytes_of(record) + 280, &base16, 2);
    }
    word = 3;
  }

  const uint32_t files = record->file_count;
  uint32_t taken = qz_guest_read32(kAdxfEntriesTaken);
  // Entries are eight bytes, so none straddles two sectors. With a one-sector buffer the first
  // read yields 255 entries (word 3 to 511) and later ones 256, so 300 members take two reads.
  for (; taken < files && word < limit; word += 2) {
    const uint32_t offset = buffer_word(buffer, word - 1), size = buffer_word(buffer, word);
    // The sum is taken in 64 bits because two 32-bit values could wrap and appear to fit.
    if (static_cast<uint64_t>(offset) + size > static_cast<uint64_t>(window->window_size)) {
      reportf("qzpc: AFS partition %d: member %u (offset %u, %u bytes) ends beyond the archive (%lld bytes)", ptid,
              taken, offset, size, static_cast<long long>(window->window_size));
      return fail_table();
    }
    // Sizes round up to whole sectors: 5,000 bytes become 3, and an empty member 0. Only the count
    // is stored; the member's own offset is used for the check above and then dropped.
    const uint32_t sectors = static_cast<uint32_t>((static_cast<uint64_t>(size) + kSector - 1) / kSector);
    if (type == 1) {
      memcpy(bytes_of(record) + kAdxfTable32 + 4 * static_cast<size_t>(taken), &sectors, 4);
    } else {
      if (sectors > 0xFFFF) {
        report("E2122501:AFS file has 128MB or more of inside file.(adxf_GetPtStat)");
        return fail_table();
      }
      const uint16_t s16 = static_cast<uint16_t>(sectors);
      memcpy(bytes_of(record) + kAdxfTable16 + 2 * static_cast<size_t>(taken), &s16, 2);
    }
    ++taken;
  }
  // Saved so that the next poll continues at the right table slot after another read.
  qz_guest_write32(kAdxfEntriesTaken, taken);
  if (taken == files) {
    set_load_state(kAdxfPtLoaded);
    // Closing drops the window but keeps the id and the state, so further polls keep answering
    // loaded.
    adxf_CloseLdptnwHn();
    return kAdxfPtLoaded;
  }
  // The read continues from the window's current position and reuses the buffer, whose entries
  // have been taken by now.
  if (qzpc_adxf_read_checked(window, static_cast<int32_t>(buffer_sectors), const_cast<uint8_t*>(buffer)) < 0)
    return fail_table();
  set_load_state(window->state);
  return window->state;
}

int32_t qzpc_adxf_partition_status_entry(int32_t ptid) { return qzpc_adxf_partition_status(ptid); }
QZ_NATIVE(0x53C2A0, qzpc_adxf_partition_status_entry, "ii");

// ---- Members ----

int32_t qzpc_adxf_partition_file_info(int32_t ptid, int32_t flid, GuestAddress* name,
                                      GuestAddress* image, int32_t* first_sector,
                                      int32_t* sector_count) {
  // On failure the outputs become 0 or -1, but name is left as the caller set it.
  auto fail = [&](const char* message) {
    report(message);
    if (image) *image = 0;
    if (first_sector) *first_sector = -1;
    if (sector_count) *sector_count = -1;
    return -3;
  };
  AdxfPartitionInfo* record = record_of(ptid);
  if (!record) return fail("E9040828:'ptid' is range outside.");
  if (flid < 0 || static_cast<uint32_t>(flid) >= record->file_count) return fail("E9040828:'flid' is range outside.");
  const uint8_t* bytes = bytes_of(record);
  // Reads one sector count in the width the record was loaded with; the caller checks the index.
  auto entry = [&](uint32_t i) -> uint32_t {
    if (record->table_type == 1) {
      uint32_t v;
      memcpy(&v, bytes + kAdxfTable32 + 4 * static_cast<size_t>(i), 4);
      return v;
    }
    uint16_t v;
    memcpy(&v, bytes + kAdxfTable16 + 2 * static_cast<size_t>(i), 2);
    return v;
  };
  int64_t first = record->first_sector;
  if (record->table_type == 1) {
    uint32_t base;
    memcpy(&base, bytes + 280, 4);
    first += base;
  } else {
    uint16_t base;
    memcpy(&base, bytes + 280, 2);
    first += base;
  }
  // Members are taken to lie back to back, so a start is the base plus the counts before it. With
  // archive start 0, base 1 and counts 3, 2, 4, member 2 starts at sector 1 + 3 + 2 = 6.
  for (uint32_t i = 0; i < static_cast<uint32_t>(flid); ++i) first += entry(i);
  const uint32_t count = entry(static_cast<uint32_t>(flid));
  // The sum is kept in 64 bits and tested before it is narrowed for the outputs.
  if (first > INT32_MAX || count > INT32_MAX) return fail("E9040828:'flid' is range outside.");
  // This is the address of the text inside the record, so it is valid only while the record is.
  if (name) *name = qz_h2g(record->name);
  if (image) *image = record->image;
  if (first_sector) *first_sector = static_cast<int32_t>(first);
  if (sector_count) *sector_count = static_cast<int32_t>(count);
  return 0;
}
QZ_NATIVE(0x53DD98, qzpc_adxf_partition_file_info, "iiipppp");

AdxfHandle* qzpc_adxf_open_partition_file(int32_t ptid, int32_t flid) {
  // The start and end entries are written even when the lookup or the open fails, so the history
  // shows the attempt.
  adxf_SetCmdHstry(kAdxfHistoryMemberOpen, 0, static_cast<uint32_t>(ptid), static_cast<uint32_t>(flid), 0xFFFFFFFFu);
  GuestAddress name = 0, image = 0;
  int32_t first = -1, count = -1;
  AdxfHandle* window = nullptr;
  if (qzpc_adxf_partition_file_info(ptid, flid, &name, &image, &first, &count) == 0)
    window = qzpc_rofs_open_window(static_cast<const char*>(qz_g2h(name)), image ? qz_g2h(image) : nullptr,
                                   first, count);
  adxf_SetCmdHstry(kAdxfHistoryMemberOpen, 1, static_cast<uint32_t>(ptid), static_cast<uint32_t>(flid), 0xFFFFFFFFu);
  return window;
}
QZ_NATIVE(0x53CCC0, qzpc_adxf_open_partition_file, "pii");

// Resets the progress of a load, so that the next one starts without a window or taken entries.
// The load id and state are left to the caller, and a second call closes nothing.
void adxf_CloseLdptnwHn() {
  if (AdxfHandle* window = load_window()) qzpc_rofs_close_window(window);
  qz_guest_write32(kAdxfEntriesTaken, 0);
  qz_guest_write32(kAdxfLoadWindow, 0);
  qz_guest_write32(kAdxfLoadBufferSectors, 0);
}
QZ_NATIVE(0x53C198, adxf_CloseLdptnwHn, "v");

// Departure: the load reads through a file-layer window, not a middleware file handle, so stopping
// it closes the window (which drops its pending read), and the load becomes idle so the next one
// is not refused as parallel.
int32_t ADXF_StopPtLd() {
  // A finished or failed load has already lost its window, so its state is left as it is.
  if (!load_window() || load_id() < 0) return 0;
  adxf_CloseLdptnwHn();
  qz_guest_write32(kAdxfLoadId, 0xFFFFFFFFu);
  set_load_state(kAdxfPtIdle);
  return 0;
}
QZ_HOSTFN(ADXF_StopPtLd, "i");

const char* qzpc_adxf_partition_name(int32_t ptid) {
  AdxfPartitionInfo* record = record_of(ptid);
  return record ? record->name : nullptr;
}
QZ_NATIVE(0x53DF28, qzpc_adxf_partition_name, "pi");

// ---- Checked read ----

int32_t qzpc_adxf_read_checked(AdxfHandle* handle, int32_t count, void* buffer) {
  // A null buffer passes this test, since its low bits are 0, and is caught further down. A
  // misaligned one is refused before the history is touched.
  if ((reinterpret_cast<uintptr_t>(buffer) & 63) != 0) {
    report("E0120401:'buf' isn't 64byte alignment.(adxf_ReadNw)");
    return -3;
  }
  const uint32_t h = adxf_history_word(handle);
  const uint32_t b = adxf_history_word(buffer);
  // A call refused by the checks below leaves this start entry without a matching end entry.
  adxf_SetCmdHstry(kAdxfHistoryRead, 0, h, static_cast<uint32_t>(count), b);
  if (!handle) {
    report("E9040811:'adxf' is NULL.(adxf_ReadSj32)");
    return -3;
  }
  if (count < 0) {
    report("E9040812:'nsct'is negative.(adxf_ReadSj32)");
    return -3;
  }
  if (!buffer) {
    report("E9040813:'sj'is NULL.(adxf_ReadSj32)");
    return -3;
  }
  const int32_t r = qzpc_adxf_read(handle, count, buffer);
  adxf_SetCmdHstry(kAdxfHistoryRead, 1, h, static_cast<uint32_t>(count), b);
  return r;
}
