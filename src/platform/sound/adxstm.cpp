// The ADX stream controller: open, measure and clip the file range, then on every server step
// read whole sectors into free chunks of the joint and move completed reads into its data line.
#include "platform/sound/adxstm.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "platform/sound/adxf.h"
#include "platform/sound/cvfs.h"
#include "platform/sound/jqnat.h"
#include "platform/sound/svm.h"

namespace {

constexpr int32_t kSeekSet = 0, kSeekEnd = 2;
constexpr int32_t kFileComplete = 1, kFileError = 3;
constexpr int32_t kCountMax = 2147483647;

AdxStm* rec(GuestAddress at) { return qz_guest_ptr<AdxStm>(at); }
AdxStm* records() { return qz_guest_ptr<AdxStm>(kStmRecords); }
int32_t word(GuestAddress at) { return static_cast<int32_t>(qz_guest_read32(at)); }
void set_word(GuestAddress at, int32_t v) { qz_guest_write32(at, static_cast<uint32_t>(v)); }

// Releases the lock on every return path. take calls func_00545d18 while holding it, so the lock
// has to nest.
struct Locked {
  Locked() { svm_lock(); }
  ~Locked() { svm_unlock(); }
};

GuestAddress take(GuestAddress joint, bool small) {
  Locked lock;
  // Mend: the pool bounds come from guest data; they are kept inside the 40 records.
  const int32_t start = std::clamp(word(small ? kStmSmallStart : kStmLargeStart), 0, kStmCount);
  // The count is cut to the records after the start: a start of 30 with a count of 20 gives 10 of
  // the 40.
  const int32_t count = std::clamp(word(small ? kStmSmallCount : kStmLargeCount), 0, kStmCount - start);
  for (int32_t i = start; i < start + count; ++i) {
    AdxStm& s = records()[i];
    if (s.in_use) continue;
    const GuestAddress at = kStmRecords + static_cast<GuestAddress>(i) * sizeof(AdxStm);
    memset(&s, 0, sizeof s);
    s.small_pool = small ? 1 : 0;
    // Marks the record in use while the lock is still held, so no other caller can take the same
    // one. The unmeasured size is replaced by the file's own when it is opened.
    func_00545d18(at, 0, 0, kStmUnmeasured, joint);
    return at;
  }
  return 0;
}

void count_retry(AdxStm& s) {
  jqnat_cover("ADXSTM: a failed read counted");
  const int32_t limit = word(kStmRetryLimit);
  // The test comes before the increment. With a limit of 2, three failures in a row are counted
  // and the fourth puts the stream in error. A negative limit retries without end, and a completed
  // read sets the count back to 0.
  if (limit >= 0 && s.failures > limit) {
    jqnat_cover("ADXSTM: retries exhausted, stream in error");
    s.status = kStmError;
    return;
  }
  if (s.failures < kCountMax) ++s.failures;
}

// Settles a finished read first, then may start the next one in the same call.
void exec(AdxStm& s) {
  const int32_t fs = func_00556668(s.file);
  if (s.reading && fs == kFileError) {
    jqnat_cover("ADXSTM: CVFS read error");
    s.reading = 0;
    // The whole chunk returns to the free line and sectors_read does not move, so the next read
    // asks for the same sectors.
    sj_unget(s.joint, 0, &s.chunk);
    s.chunk = SjChunk{};
    count_retry(s);
  } else if (s.reading && fs == kFileComplete) {
    s.reading = 0;
    // The chunk can be larger than the request; what lies beyond the requested sectors goes back
    // as free space.
    const int32_t n = s.asked * kStmSector;
    SjChunk first{}, rest{};
    SJ_SplitChunk(&s.chunk, n, &first, &rest);
    sj_put(s.joint, 1, &first);
    sj_unget(s.joint, 0, &rest);
    s.chunk = SjChunk{};
    s.delivered += n;
    s.sectors_read += s.asked;
    s.failures = 0;
    // An exact match is enough because reads are cut at eos_sector below. The callback runs before
    // the range test, so if it moves sectors_read back, the stream goes on reading.
    if (s.sectors_read == s.eos_sector && s.eos_fn) {
      jqnat_cover("ADXSTM: end-of-sector callback");
      qz_fn_call_target<void(uint32_t, int32_t)>(s.eos_fn, qz_fn_sig_parse("vii"))(s.eos_obj, s.eos_sector);
    }
    if (s.sectors_read >= s.range_sectors) {
      jqnat_cover("ADXSTM: end of the range");
      // delivered counts bytes since the start and a seek does not change it, so the limit covers
      // the amount read, not the position.
      s.status = kStmEnded;
    } else if (s.limit < kStmNoLimit && s.delivered / kStmSector >= s.limit) {
      jqnat_cover("ADXSTM: end at the sector limit");
      s.status = kStmEnded;
    }
  }
  // An ended stream starts no further read (it would only hand its chunk straight back).
  if (s.status != kStmReading || s.reading) return;
  s.chunk = SjChunk{};
  s.reading = 1;
  // Holds back new reads; a pending break is then settled by the next func_00546bb0 call.
  if (s.stop_req || s.break_pending) {
    jqnat_cover("ADXSTM: read not started, a stop or seek is pending");
    s.reading = 0;
    return;
  }
  if (s.range_sectors == 0) {
    jqnat_cover("ADXSTM: empty range ends at once");
    s.status = kStmEnded;
    s.asked = 0;
    s.reading = 0;
    return;
  }
  if (!s.joint) {
    jqnat_cover("ADXSTM: no joint, controller error");
    s.reading = 0;
    set_word(kStmErrors, word(kStmErrors) + 1);
    return;
  }
  // Capacity minus free space is what is already filled. With a capacity of 100, 30 free and a
  // target of 70, no read starts.
  if (s.capacity - sj_num(s.joint, 0) >= s.fill_target) {
    s.reading = 0;
    return;
  }
  sj_get(s.joint, 0, s.max_chunk, &s.chunk);
  // The tightest bound wins: a chunk of 20 sectors with 12 left to eos_sector, 50 left in the
  // range and a maximum of 512 gives 12. At eos_sector this is 0, so nothing is read until the
  // position or the mark moves.
  int32_t n = std::min({s.chunk.length / kStmSector, s.eos_sector - s.sectors_read, s.range_sectors - s.sectors_read,
                        s.max_request});
  // Positioning before each read lets a seek or a retry work by sectors_read alone.
  func_00556478(s.file, s.first_sector + s.sectors_read, kSeekSet);
  if (word(kStmHintSwitch) == 1) {
    set_word(kStmHintA, 1);
    set_word(kStmHintB, s.small_pool ? 0 : 1);
  }
  if (s.limit < kStmNoLimit) {
    jqnat_cover("ADXSTM: read cut to the sector limit");
    // With a limit of 10 and 8 sectors delivered, at most 2 more are requested.
    n = std::min(n, s.limit - s.delivered / kStmSector);
  }
  const int32_t accepted = n > 0 ? func_005564e0(s.file, n, s.chunk.data) : 0;
  // Fewer sectors than requested may be accepted; the completion above goes by this number.
  s.asked = accepted;
  if (accepted <= 0) {
    jqnat_cover("ADXSTM: nothing requested, the chunk goes back");
    sj_unget(s.joint, 0, &s.chunk);
    s.chunk = SjChunk{};
    s.reading = 0;
    // A request that was merely not taken is tried again without counting as a failure.
    if (func_00556668(s.file) == kFileError) count_retry(s);
  }
}

}  // namespace

int32_t func_00545c78() {
  const int32_t n = word(kStmInitCount) + 1;
  set_word(kStmInitCount, n);
  if (n == 1) memset(records(), 0, sizeof(AdxStm) * kStmCount);
  return n;
}
QZ_NATIVE(0x545C78, func_00545c78, "i");

void func_00545d18(GuestAddress at, GuestAddress file, int32_t first, int32_t bytes, GuestAddress joint) {
  Locked lock;
  AdxStm& s = *rec(at);
  s.file = file;
  s.first_sector = first;
  s.max_request = 512;
  s.limit = kStmNoLimit;
  // Rounds up, so one byte past a full sector takes another sector. The 64-bit sum keeps sizes
  // near the 32-bit limit from overflowing.
  s.range_sectors = static_cast<int32_t>((static_cast<int64_t>(bytes) + kStmSector - 1) / kStmSector);
  s.eos_sector = s.range_sectors;
  s.status = kStmStopped;
  s.reading = 0;
  s.joint = joint;
  s.range_bytes = bytes;
  s.sectors_read = 0;
  // Without a joint the three sizes keep their old values, which are 0 for a record fresh from
  // take.
  if (joint) {
    s.capacity = sj_num(joint, 0) + sj_num(joint, 1);
    s.max_chunk = s.capacity;
    s.fill_target = s.capacity;
  }
  s.in_use = 1;
  s.stop_req = 0;
}
QZ_NATIVE(0x545D18, func_00545d18, "viiiii");

// Streams under 256 sectors come from the small pool, the others from the large one; a full pool
// gives 0 and the other is not tried.
GuestAddress func_00546010(GuestAddress joint, int32_t sectors) { return take(joint, sectors < 256); }
QZ_NATIVE(0x546010, func_00546010, "iii");
GuestAddress ADXSTM_Create(GuestAddress joint, int32_t sectors) { return func_00546010(joint, sectors); }
QZ_HOSTFN(ADXSTM_Create, "iii");

GuestAddress func_00545e20(GuestAddress file, int32_t first, int32_t bytes, GuestAddress joint) {
  const GuestAddress at = take(0, true);
  if (at) func_00545d18(at, file, first, bytes, joint);
  return at;
}
QZ_NATIVE(0x545E20, func_00545e20, "iiiii");
GuestAddress func_00545ef8(GuestAddress file, int32_t first, int32_t bytes, GuestAddress joint) {
  const GuestAddress at = take(0, false);
  if (at) func_00545d18(at, file, first, bytes, joint);
  return at;
}
QZ_NATIVE(0x545EF8, func_00545ef8, "iiiii");

void ADXSTM_BindFileNw(GuestAddress at, GuestAddress name, GuestAddress dir, int32_t first, int32_t sectors) {
  Locked lock;
  AdxStm& s = *rec(at);
  s.first_sector = first;
  // Mend: a count whose bytes do not fit 32 bits (a ring joint of size <= 0 later) is kept to
  // the bytes that do.
  s.range_bytes = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(sectors) * kStmSector, kStmUnmeasured));
  s.range_sectors = sectors;
  s.name = name;
  s.dir = dir;
  // The file is not opened here: the next func_00546bb0 call without a read in flight does it.
  // func_00547598 waits for that.
  s.open_req = 1;
}
QZ_HOSTFN(ADXSTM_BindFileNw, "viiiii");

namespace {
// Keeps sectors_read, so reading begins wherever the last seek or read left it.
void start(GuestAddress at, int32_t limit) {
  Locked lock;
  AdxStm& s = *rec(at);
  s.delivered = 0;
  s.failures = 0;
  s.status = s.range_sectors == 0 ? kStmEnded : kStmReading;
  s.reading = 0;
  s.chunk = SjChunk{};
  // Keeps a break still pending from an earlier stop from turning this new start into a stop.
  s.keep_reading = 1;
  s.limit = limit;
}
}  // namespace

void ADXSTM_Start(GuestAddress at) { start(at, kStmNoLimit); }
QZ_HOSTFN(ADXSTM_Start, "vi");
void func_00546510(GuestAddress at, int32_t sectors) { start(at, sectors); }
QZ_NATIVE(0x546510, func_00546510, "vii");

void func_005465a0(GuestAddress at) {
  Locked lock;
  AdxStm& s = *rec(at);
  // A read in flight still owns its chunk, so the stop is deferred until that read is settled;
  // otherwise it takes effect at once.
  if (s.status == kStmReading && s.reading) {
    s.break_pending = 1;
    s.keep_reading = 0;
  } else {
    s.status = kStmStopped;
  }
}
QZ_NATIVE(0x5465A0, func_005465a0, "vi");
void ADXSTM_Stop(GuestAddress at) {
  func_005465a0(at);
  // Being stopped is not enough: the chunk must be back in the joint as well. If the loop breaks
  // off, the stop request stays recorded and the stream may still be winding down.
  while (!(rec(at)->status == kStmStopped && rec(at)->chunk.length == 0 && !rec(at)->reading)) {
    if (func_0053e0b8() == 0 && rec(at)->status != kStmStopped) break;  // a pass already runs: nothing moves here
  }
}
QZ_HOSTFN(ADXSTM_Stop, "vi");

void func_00546270(GuestAddress at) {
  func_005465a0(at);
  AdxStm& s = *rec(at);
  // The file is closed by a later step, once no read uses it. An open not yet carried out is
  // cancelled.
  if (s.file_ready) s.release_req = 1;
  s.open_req = 0;
}
QZ_NATIVE(0x546270, func_00546270, "vi");
void ADXSTM_ReleaseFile(GuestAddress at) {
  ADXSTM_Stop(at);
  func_00546270(at);
  while (rec(at)->file_ready) {
    if (func_0053e0b8() == 0 && rec(at)->file_ready) break;
  }
}
QZ_HOSTFN(ADXSTM_ReleaseFile, "vi");

void ADXSTM_Seek(GuestAddress at, int32_t sector) {
  Locked lock;
  AdxStm& s = *rec(at);
  // Sectors count from the start of the range: 80 in a range of 50 becomes 50. The status does not
  // change, so an ended stream needs a new start.
  s.sectors_read = std::min(sector, s.range_sectors);
}
QZ_NATIVE(0x5463F0, ADXSTM_Seek, "vii");
void ADXSTM_SetEos(GuestAddress at, int32_t sector) {
  AdxStm& s = *rec(at);
  // A negative sector puts the mark at the end of the range as it is known at this moment.
  s.eos_sector = sector < 0 ? s.range_sectors : sector;
}
QZ_NATIVE(0x546758, ADXSTM_SetEos, "vii");
void ADXSTM_EntryEosFunc(GuestAddress at, GuestAddress function, GuestAddress object) {
  Locked lock;
  rec(at)->eos_fn = function;
  rec(at)->eos_obj = object;
}
QZ_HOSTFN(ADXSTM_EntryEosFunc, "viii");
void ADXSTM_SetBufSize(GuestAddress at, int32_t fill_target, int32_t max_chunk) {
  Locked lock;
  // Setting a joint later overwrites both values with its full capacity.
  rec(at)->fill_target = fill_target;
  rec(at)->max_chunk = max_chunk;
}
QZ_NATIVE(0x546FF8, ADXSTM_SetBufSize, "viii");
int32_t ADXSTM_GetStat(GuestAddress at) { return rec(at)->status; }
QZ_HOSTFN(ADXSTM_GetStat, "ii");
// A non-zero value holds off new reads without changing the status; a read in flight still
// completes.
void func_00547138(GuestAddress at, int32_t value) { rec(at)->stop_req = static_cast<uint8_t>(value); }
QZ_NATIVE(0x547138, func_00547138, "vii");
int32_t func_00546410(GuestAddress at) { return rec(at)->sectors_read; }
QZ_NATIVE(0x546410, func_00546410, "ii");
int32_t func_00547068(GuestAddress at) { return rec(at)->range_bytes; }
QZ_NATIVE(0x547068, func_00547068, "ii");
int32_t func_005470a8(GuestAddress at) { return rec(at)->range_sectors; }
QZ_NATIVE(0x5470A8, func_005470a8, "ii");
void func_00547318(GuestAddress at, GuestAddress joint) {
  Locked lock;
  AdxStm& s = *rec(at);
  s.joint = joint;
  if (joint) {
    s.capacity = sj_num(joint, 0) + sj_num(joint, 1);
    s.max_chunk = s.capacity;
    s.fill_target = s.capacity;
  }
}
QZ_NATIVE(0x547318, func_00547318, "vii");
void func_00547008(GuestAddress at, int32_t sectors) { rec(at)->max_request = sectors; }
QZ_NATIVE(0x547008, func_00547008, "vii");
void func_00547598(GuestAddress at) {
  // Also ends on an error status, so a file that can not be opened does not keep the caller
  // waiting.
  while (rec(at)->open_req && rec(at)->status != kStmError) {
    if (func_0053e0b8() == 0 && rec(at)->open_req) break;
  }
}
QZ_NATIVE(0x547598, func_00547598, "vi");

void ADXSTM_Destroy(GuestAddress at) {
  if (!at) return;
  // The file has to go first, since clearing the record loses its handle and frees the slot. The
  // lock is taken after the wait, not during it.
  ADXSTM_ReleaseFile(at);
  Locked lock;
  memset(rec(at), 0, sizeof(AdxStm));
}
QZ_HOSTFN(ADXSTM_Destroy, "vi");

int32_t func_00546bb0(GuestAddress at) {
  AdxStm& s = *rec(at);
  // File and position requests wait while a read is in flight, because it still uses the file and
  // the chunk.
  if (!s.reading) {
    if (s.break_pending) {
      s.break_pending = 0;
      jqnat_cover("ADXSTM: seek request");
      if (!s.keep_reading) s.status = kStmStopped;
    }
    // Releasing comes before opening, so a stream released and bound again drops its old file and
    // opens the new one in the same step.
    if (s.release_req) {
      if (s.file) {
        jqnat_cover("ADXSTM: file released");
        const GuestAddress f = s.file;
        s.file = 0;
        func_00556398(f);
      }
      s.release_req = 0;
      s.file_ready = 0;
    }
    {
      Locked lock;
      if (s.open_req) {
        s.file_ready = 1;
        // A file already held is only measured again.
        if (!s.file) {
          const char* name = s.name ? static_cast<const char*>(qz_g2h(s.name)) : nullptr;
          s.file = func_00556048(name, 0, static_cast<int32_t>(s.dir));
          if (!s.file) {
            jqnat_cover("ADXSTM: the file could not be opened");
            char line[320];
            snprintf(line, sizeof line, "ADXSTM: can not open the file %s", name ? name : "(null)");
            svm_call_err1(line);
            s.status = kStmError;
            // Dropping the request keeps the failed open from being repeated on each step.
            s.open_req = 0;
            s.file_ready = 0;
            return kStmError;
          }
        }
        // The position at the end of the file gives its length in sectors.
        func_00556478(s.file, 0, kSeekEnd);
        const int32_t file_sectors = func_00556410(s.file);
        jqnat_cover("ADXSTM: file opened and measured");
        const int32_t file_bytes = s.dir ? static_cast<int32_t>(std::min<int64_t>(
                                               static_cast<int64_t>(file_sectors) * kStmSector, kStmUnmeasured))
                                         : func_005566d0(static_cast<const char*>(qz_g2h(s.name)));
        func_00556478(s.file, 0, kSeekSet);
        if (s.range_bytes == kStmUnmeasured) {
          s.range_bytes = file_bytes;
          s.range_sectors = file_sectors;
        }
        if (s.first_sector > file_sectors) s.first_sector = file_sectors;
        // For an unmeasured range starting at sector 30 of a 100-sector file, the range is first
        // set to 100, then cut here to 70. A start past the end has been moved to the end, which
        // leaves an empty range.
        if (static_cast<int64_t>(s.first_sector) + s.range_sectors > file_sectors) {
          jqnat_cover("ADXSTM: range clipped to the file");
          s.range_sectors = file_sectors - s.first_sector;
          s.range_bytes = s.range_sectors * kStmSector;
        }
        // A seek made before the file is opened is lost here.
        s.sectors_read = 0;
        s.open_req = 0;
      }
    }
    s.keep_reading = 0;
  }
  // A stream started before its file is ready simply waits in the reading status.
  if (s.status == kStmReading && s.file_ready) exec(s);
  return s.status;
}
QZ_NATIVE(0x546BB0, func_00546bb0, "ii");

void func_00546db8() {
  {
    Locked lock;
    // The guard is tested and set under the lock, so a nested or parallel call returns at once
    // instead of stepping the streams twice. The lock is not held during the walk itself.
    if (word(kStmGuard) != 0) return;
    set_word(kStmGuard, 1);
  }
  for (int i = 0; i < kStmCount; ++i) {
    if (records()[i].in_use == 1) func_00546bb0(kStmRecords + static_cast<GuestAddress>(i) * sizeof(AdxStm));
  }
  // Must be reached after each walk, since a guard left set would stop every later pass.
  set_word(kStmGuard, 0);
}
QZ_NATIVE(0x546DB8, func_00546db8, "v");
