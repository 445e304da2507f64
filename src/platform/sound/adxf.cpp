// The middleware's file-read layer over the stream controller, and the file-system server pass.
#include "platform/sound/adxf.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/disc/middleware_fs.h"
#include "platform/disc/partition.h"
#include "platform/guestlib/heap.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "platform/sound/adxstm.h"
#include "platform/sound/cvfs.h"
#include "platform/sound/jqnat.h"
#include "platform/sound/sj.h"
#include "platform/sound/svm.h"

namespace {

// Opens, reads, stops and closes files through a fixed table of guest handles, pairing a handle
// with a stream controller when it is opened. A read wraps the caller's buffer in a joint,
// attaches it to the stream and returns at once with the number of sectors started. Completion is
// seen later by the server pass, which copies the stream's status into the handle, moves the file
// position on and releases the joint. Handle state is shared between callers and that pass, so the
// steps that start, finish or stop a read take the svm lock. The last functions give native
// callers the same operations with host pointers, turning them into guest addresses first.
constexpr int kOpOpen = 1, kOpClose = 3, kOpRead = 4, kOpStop = 5;
constexpr int32_t kSector = 2048;
// The largest multiple of kSector that fits a signed 32-bit integer: 1,048,575 x 2,048.
// func_0053da18 takes a size at or above it as not known yet.
constexpr int32_t kUnknownSize = 0x7FFFF800;

AdxfFile* file(GuestAddress at) { return qz_guest_ptr<AdxfFile>(at); }
GuestAddress handle_at(int i) { return kAdxfHandles + static_cast<GuestAddress>(i) * sizeof(AdxfFile); }
int32_t word(GuestAddress at) { return static_cast<int32_t>(qz_guest_read32(at)); }
void set_word(GuestAddress at, int32_t v) { qz_guest_write32(at, static_cast<uint32_t>(v)); }
void history(int op, int phase, uint32_t a, uint32_t b, uint32_t c) { adxf_SetCmdHstry(op, phase, a, b, c); }

// Holds the svm lock for a scope, so early returns release it too. It is taken while already held
// (nadx_adxf_exec_server holds it while close_joint takes it again), so svm_lock has to nest.
struct Locked {
  Locked() { svm_lock(); }
  ~Locked() { svm_unlock(); }
};

void error(const char* text) { svm_call_err1(text); }

// Releases the joint that read_joint made; one marked caller_joint stays with its owner. The field
// is cleared before the joint is destroyed, so the handle never names a dead joint, and a second
// call finds 0 and destroys nothing.
void close_joint(AdxfFile& f) {
  if (f.caller_joint) return;
  if (word(kAdxfCacheFlag) == 1) ADXF_Ocbi(f.buffer, f.buffer_bytes);
  const GuestAddress j = f.joint;
  f.joint = 0;
  if (j) {
    Locked lock;
    func_005624e0(j);
  }
}

// Sectors gained since the read began: with position 10 and a stream answer of 14, delivered is 4.
// Call it before position is moved on, or the count comes out short.
void delivered_from_stm(AdxfFile& f) { f.delivered = func_00546410(f.stm) - f.position; }

GuestAddress create_handle() {
  int free_index = -1;
  for (int i = 0; i < kAdxfHandleCount; ++i) {
    if (file(handle_at(i))->in_use != 1) {
      free_index = i;
      break;
    }
  }
  if (free_index < 0) {
    error("E0120402:ADXF: no free handle.(adxf_CreateAdxFs)");
    return 0;
  }
  // The stream is obtained before the slot is touched, so a failure here leaves the slot free.
  const GuestAddress stm = func_00546010(0, 256);
  if (!stm) {
    error("E0120403:ADXF: no free stream controller.(adxf_CreateAdxFs)");
    return 0;
  }
  const GuestAddress at = handle_at(free_index);
  AdxfFile& f = *file(at);
  memset(&f, 0, sizeof f);
  f.stm = stm;
  f.in_use = 1;
  f.status = kAdxfStopped;
  f.max_request = 512;
  return at;
}

// On failure the handle stays claimed with its stream; the caller has to pass it to ADXF_Close, as
// func_0053c958 does. The name's address is stored, not its text, so the string must outlive the
// handle.
bool bind_file(GuestAddress at, GuestAddress name, GuestAddress dir) {
  AdxfFile& f = *file(at);
  if (!name) {
    error("E0120404:'fname' is NULL.(adxf_SetFileInfo)");
    return false;
  }
  f.name = name;
  f.dir = dir;
  f.position = 0;
  f.cleared = 0;
  ADXSTM_BindFileNw(f.stm, name, dir, 0, kStmNoLimit);
  func_00547598(f.stm);
  if (ADXSTM_GetStat(f.stm) == kStmError) {
    jqnat_cover("ADXF: the stream could not open the file");
    ADXSTM_ReleaseFile(f.stm);
    return false;
  }
  f.size_bytes = func_00547068(f.stm);
  f.size_sectors = func_005470a8(f.stm);
  f.bind_sectors = f.size_sectors;
  return true;
}

}  // namespace

int32_t func_0053b080() {
  const int32_t n = word(kAdxfInitCount) + 1;
  set_word(kAdxfInitCount, n);
  // Calls are counted and the tables are cleared on the first one alone, so a later call does not
  // wipe handles that are open.
  if (n == 1) {
    memset(qz_g2h(kAdxfHandles), 0, kAdxfHandleArea);
    memset(qz_g2h(kAdxfHistory), 0xFF, sizeof(AdxfHistoryEntry) * kAdxfHistoryEntries);
    memset(qz_g2h(kAdxfHistoryCounters), 0, sizeof(uint16_t) * kAdxfHistoryEntries);
    set_word(kAdxfHistoryCursor, 0);
    set_word(kAdxfLoadId, -1);
    set_word(kAdxfLoadState, kAdxfPtIdle);
    set_word(kAdxfCacheFlag, 0);
    set_word(kAdxfLibraryId, static_cast<int32_t>(kAdxfLibraryIdValue));
  }
  return n;
}
QZ_NATIVE(0x53B080, func_0053b080, "i");

GuestAddress func_0053c958(GuestAddress name, GuestAddress dir) {
  history(kOpOpen, 0, name, dir, 0);
  const GuestAddress at = create_handle();
  if (!at) return 0;
  if (!bind_file(at, name, dir)) {
    ADXF_Close(at);
    return 0;
  }
  history(kOpOpen, 1, name, dir, at);
  return at;
}
QZ_NATIVE(0x53C958, func_0053c958, "iii");

void ADXF_Close(GuestAddress at) {
  if (!at) return;
  history(kOpClose, 0, at, 0xFFFFFFFFu, 0xFFFFFFFFu);
  AdxfFile& f = *file(at);
  // The read is stopped first because Stop needs the stream and the joint, and the memset below
  // would lose the joint's address without releasing it.
  if (f.status == kAdxfStReading) ADXF_Stop(at);
  if (f.stm) {
    ADXSTM_ReleaseFile(f.stm);
    ADXSTM_Destroy(f.stm);
  }
  memset(&f, 0, sizeof f);
  history(kOpClose, 1, at, 0xFFFFFFFFu, 0xFFFFFFFFu);
}
QZ_HOSTFN(ADXF_Close, "vi");

// Starts a read at the current position and returns the sectors it will cover, cut to what is
// left: size 10, position 8 and a request for 4 give 2. At the end of the file it marks the handle
// ended and returns 0 without starting the stream. The handle must not be null, and f.joint must
// be set beforehand.
int32_t func_0053cf40(GuestAddress at, int32_t sectors) {
  AdxfFile& f = *file(at);
  if (ADXSTM_GetStat(f.stm) != kStmStopped) ADXSTM_Stop(f.stm);
  Locked lock;
  f.delivered = 0;
  f.start_sector = f.position + f.first_offset;
  const int32_t n = std::min(sectors, f.size_sectors - f.position);
  if (n <= 0) {
    jqnat_cover("ADXF: read at the end of the file");
    f.status = kAdxfEnded;
    return 0;
  }
  ADXSTM_SetEos(f.stm, -1);
  func_00547318(f.stm, f.joint);
  func_00547008(f.stm, f.max_request);
  // Set under the lock before the stream is started, so the server pass, which takes the same
  // lock, cannot meet a half-prepared read.
  f.status = kAdxfStReading;
  f.stop_req = 0;
  func_00547138(f.stm, 0);
  ADXSTM_Seek(f.stm, f.position);
  func_00546510(f.stm, n);
  return n;
}
QZ_NATIVE(0x53CF40, func_0053cf40, "iii");

namespace {
// Returns the sectors started, or 0 when a read is already running or nothing is left to read.
// Negative answers are -3 for a bad argument, -1 when an earlier joint is still held and -2 when
// no joint could be made.
int32_t read_joint(GuestAddress at, int32_t sectors, GuestAddress buffer) {
  history(kOpRead, 0, at, static_cast<uint32_t>(sectors), buffer);
  if (!at) {
    error("E9040811:'adxf' is NULL.(adxf_ReadSj32)");
    return -3;
  }
  if (sectors < 0) {
    error("E9040812:'nsct'is negative.(adxf_ReadSj32)");
    return -3;
  }
  if (!buffer) {
    error("E9040813:'sj'is NULL.(adxf_ReadSj32)");
    return -3;
  }
  AdxfFile& f = *file(at);
  if (f.status == kAdxfStReading) {
    jqnat_cover("ADXF: ReadNw while a read is running");
    return 0;
  }
  if (f.joint) {
    error("E9040814:the handle still holds a joint.(adxf_ReadNw32)");
    return -1;
  }
  // Mend: sectors x 2,048 overflowed 32 bits for large counts and made a joint of size <= 0; a
  // read of more than guest memory holds is refused.
  const uint64_t bytes = static_cast<uint64_t>(sectors) * kSector;
  if (!qz_guest_range_ok(buffer, bytes)) {
    error("E9040815:'nsct' is larger than the memory holds.(adxf_ReadNw32)");
    return -3;
  }
  // Mend: the ring joints refuse a size of 0, which made a read of 0 sectors (an empty file)
  // fail with -2; it takes no joint and ends at once as a read at the end of the file does.
  const GuestAddress joint = sectors == 0 ? 0 : func_00562388(buffer, static_cast<int32_t>(bytes), 0);
  if (!joint && sectors != 0) return -2;
  {
    Locked lock;
    f.buffer = buffer;
    f.joint = joint;
    f.buffer_bytes = static_cast<int32_t>(bytes);
    if (word(kAdxfCacheFlag) == 1) ADXF_Ocbi(buffer, f.buffer_bytes);
  }
  const int32_t n = func_0053cf40(at, sectors);
  // No stream was started, so the server pass will not see this handle as reading and would not
  // release the joint. Left in place, it would make the next read fail with -1.
  if (n < 1 && f.joint) {
    Locked lock;
    func_005624e0(f.joint);
    f.joint = 0;
  }
  f.caller_joint = 0;
  history(kOpRead, 1, at, static_cast<uint32_t>(sectors), buffer);
  return n;
}
}  // namespace

int32_t func_0053d3d8(GuestAddress at, int32_t sectors, GuestAddress buffer) {
  if (buffer % 64 != 0) {
    error("E0120401:'buf' isn't 64byte alignment.(adxf_ReadNw)");
    return -3;
  }
  return read_joint(at, sectors, buffer);
}
QZ_NATIVE(0x53D3D8, func_0053d3d8, "iiii");

namespace {
// Shared by both stop entries. Position is not moved by the delivered sectors, so a read stopped
// midway leaves it where that read began, and the next read starts there again. An ended handle
// just becomes stopped.
int32_t stop(GuestAddress at) {
  history(kOpStop, 0, at, 0, 0);
  if (!at) {
    error("E9040816:'adxf' is NULL.(ADXF_Stop)");
    return -3;
  }
  AdxfFile& f = *file(at);
  if (f.status == kAdxfEnded) {
    jqnat_cover("ADXF: Stop after the read ended");
    f.status = kAdxfStopped;
  } else if (f.status == kAdxfStReading || f.status == kAdxfStError) {
    if (!f.stm) {
      error("E9040817:the handle has no stream controller.(ADXF_Stop)");
      return -1;
    }
    jqnat_cover("ADXF: Stop of a read in progress");
    func_005465a0(f.stm);
    Locked lock;
    delivered_from_stm(f);
    close_joint(f);
    f.status = kAdxfStopped;
    history(kOpStop, 1, at, 0, 0);
  }
  return f.position;
}
}  // namespace

int32_t ADXF_Stop(GuestAddress at) { return stop(at); }
QZ_NATIVE(0x53D450, ADXF_Stop, "ii");
int32_t func_0053d418(GuestAddress at) { return stop(at); }
QZ_NATIVE(0x53D418, func_0053d418, "ii");

// Returns the size in bytes, -3 for a null handle or -5 when the stream reports an error. While
// the size is unknown it first goes through func_00547598, so the call may block.
int32_t func_0053da18(GuestAddress at) {
  if (!at) {
    error("E9040818:'adxf' is NULL.(ADXF_GetFsizeByte)");
    return -3;
  }
  AdxfFile& f = *file(at);
  if (f.size_bytes >= kUnknownSize) {
    jqnat_cover("ADXF: waited for the file size");
    func_00547598(f.stm);
    if (ADXSTM_GetStat(f.stm) == kStmError) return -5;
  }
  f.size_bytes = func_00547068(f.stm);
  return f.size_bytes;
}
QZ_NATIVE(0x53DA18, func_0053da18, "ii");

int32_t func_0053d9a0(GuestAddress at) {
  const int32_t bytes = func_0053da18(at);
  // Errors leave before the handle is used, since it may be null here.
  if (bytes < 0) return bytes;
  // Rounds up to whole sectors: 0 bytes give 0, 2,048 give 1 and 2,049 give 2. The sum is 64-bit
  // because adding 2,047 to a size near the 32-bit limit would overflow. The result also becomes
  // the bound that func_0053cf40 cuts reads to.
  const int32_t sectors = static_cast<int32_t>((static_cast<int64_t>(bytes) + kSector - 1) / kSector);
  file(at)->size_sectors = sectors;
  return sectors;
}
QZ_NATIVE(0x53D9A0, func_0053d9a0, "ii");

void ADXF_Ocbi(GuestAddress, int32_t) {}  // the data cache of the console: nothing to do on the host
QZ_NATIVE(0x53B060, ADXF_Ocbi, "vii");

// One server step for a handle, run by nadx_adxf_exec_server under the lock.
void func_0053d640(GuestAddress at) {
  AdxfFile& f = *file(at);
  if (f.status == kAdxfStReading) {
    // The stream's status is stored as the handle's own, so the two sets of status values must
    // keep the same numbers.
    f.status = static_cast<uint8_t>(ADXSTM_GetStat(f.stm));
    delivered_from_stm(f);
    if (f.status == kAdxfEnded || f.status == kAdxfStError) {
      jqnat_cover("ADXF: the server saw a read end");
      // Happens once for a finished read: the status is no longer reading, so the next pass skips
      // this block.
      f.position += f.delivered;
      close_joint(f);
    }
  }
  if (f.stop_req && ADXSTM_GetStat(f.stm) == kStmStopped) {
    jqnat_cover("ADXF: the server carried out a stop request");
    delivered_from_stm(f);
    close_joint(f);
    f.status = kAdxfStopped;
    f.stop_req = 0;
  }
}
QZ_NATIVE(0x53D640, func_0053d640, "vi");

void nadx_adxf_exec_server() {
  Locked lock;
  for (int i = 0; i < kAdxfHandleCount; ++i) {
    if (file(handle_at(i))->in_use == 1) func_0053d640(handle_at(i));
  }
}
QZ_HOSTFN(nadx_adxf_exec_server, "v");
int32_t func_0053d730() {
  nadx_adxf_exec_server();
  return 0;
}
QZ_NATIVE(0x53D730, func_0053d730, "i");

namespace {
// The request's two stages are middleware code this program does not carry: each is reported
// once and the request stays as it is.
void pending_stage(int stage) {
  static bool told[3] = {};
  if (told[stage]) return;
  told[stage] = true;
  fprintf(stderr, "qzsnd: the pending file request's stage %d is not supported\n", stage);
}
}  // namespace

// Returns 1 when another call is already inside and 0 after a pass. The guard is tested and set
// under the lock, then the lock is dropped so the stage does not run with it held.
int32_t func_00558500() {
  {
    Locked lock;
    if (word(kAdxfPendingGuard) != 0) return 1;
    set_word(kAdxfPendingGuard, 1);
  }
  const uint8_t state = *static_cast<const uint8_t*>(qz_g2h(kAdxfPendingRequest));
  if (state == 1 || state == 2) {
    // The state is one byte but this test reads a whole word, so state 1 alone does not decide it.
    // The answer is kept so that the lock and unlock calls stay paired even if the word changes in
    // between.
    const bool locked = word(state == 1 ? kAdxfPendingRequest : kAdxfPendingStage2Flag) == 1;
    if (locked) func_00564888(4);
    pending_stage(state);
    if (locked) func_005648e8(4);
  }
  set_word(kAdxfPendingGuard, 0);
  return 0;
}
QZ_NATIVE(0x558500, func_00558500, "i");

// Runs one file-system pass and returns 1, or returns 0 at once when a pass is already under way,
// the reverse of func_00558500. The guard doubles as a progress mark, 2 to 8 for the step being
// run; any non-zero value keeps a second caller out, so it must go back to 0 at the end.
int32_t func_0053e0e0() {
  {
    Locked lock;
    if (word(kAdxfPassGuard) != 0) return 0;
    set_word(kAdxfPassGuard, 1);
  }
  set_word(kAdxfPassGuard, 2);
  func_00558500();
  set_word(kAdxfPassGuard, 3);
  cvFsExecServer();
  set_word(kAdxfPassGuard, 4);
  func_00546db8();
  set_word(kAdxfPassGuard, 5);
  // The handles are served between two runs of func_00546db8, so they pick up what the first one
  // left in the streams and the second one follows their changes.
  nadx_adxf_exec_server();
  set_word(kAdxfPassGuard, 6);
  func_00546db8();
  set_word(kAdxfPassGuard, 7);
  cvFsExecServer();
  set_word(kAdxfPassGuard, 8);
  func_00558500();
  set_word(kAdxfPassGuard, 0);
  return 1;
}
QZ_NATIVE(0x53E0E0, func_0053e0e0, "i");
int32_t func_0053e0b8() { return func_0053e0e0(); }
QZ_NATIVE(0x53E0B8, func_0053e0b8, "i");

// ---- The game file service's entries ----

namespace {
// Guest copies of names a native caller gave from host memory, by handle.
GuestAddress sNameCopies[kAdxfHandleCount];

// Valid just for an address inside the handle table; callers rule out 0 first.
int index_of(GuestAddress at) { return static_cast<int>((at - kAdxfHandles) / sizeof(AdxfFile)); }
// Null and pointers outside guest memory both become 0. A host-memory read buffer therefore passes
// the 64-byte alignment test and is refused as null in read_joint.
GuestAddress guest_or_zero(const void* p) {
  GuestAddress g = 0;
  return p && qz_h2g_in_guest(p, &g) ? g : 0;
}
}  // namespace

AdxfFile* func_0053c910(const char* name, GuestAddress dir) {
  GuestAddress g = guest_or_zero(name), copy = 0;
  if (name && !g) {
    // Linux adaptation: a native caller's name lies on the host stack, where the console's lay in
    // guest memory; the handle keeps a guest copy for its life.
    const size_t n = strlen(name) + 1;
    void* block = qzpc_heap_malloc(n);
    if (!block) return nullptr;
    memcpy(block, name, n);
    g = copy = qz_h2g(block);
  }
  const GuestAddress at = func_0053c958(g, dir);
  // On success the copy is kept, because the handle stores its address; on failure nothing refers
  // to it and it is freed at once. A null name goes through as 0 and is reported by bind_file.
  if (copy && at) sNameCopies[index_of(at)] = copy;
  else if (copy) qzpc_heap_free(qz_g2h(copy));
  return at ? file(at) : nullptr;
}
QZ_NATIVE(0x53C910, func_0053c910, "ppi");

int32_t func_0053cdd0(AdxfFile* handle) {
  const GuestAddress at = guest_or_zero(handle);
  if (!at) return 0;
  ADXF_Close(at);
  GuestAddress& copy = sNameCopies[index_of(at)];
  // Freed after the close, since the handle holds the name's address until then. The entry is
  // zeroed so the slot's next user does not free it again.
  if (copy) qzpc_heap_free(qz_g2h(copy));
  copy = 0;
  return 0;
}
QZ_NATIVE(0x53CDD0, func_0053cdd0, "ip");

int32_t func_0053d380(AdxfFile* handle, int32_t sectors, void* buffer) {
  // The file service takes any answer but the sectors it asked for as a refused read; it has
  // always been given 0 for one, and errors keep coming back as 0.
  const int32_t r = func_0053d3d8(guest_or_zero(handle), sectors, guest_or_zero(buffer));
  return r < 0 ? 0 : r;
}
QZ_NATIVE(0x53D380, func_0053d380, "ipip");

int32_t func_0053d968(AdxfFile* handle) { return func_0053d9a0(guest_or_zero(handle)); }
QZ_NATIVE(0x53D968, func_0053d968, "ip");
