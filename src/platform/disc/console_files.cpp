// The console's file and CD calls over the file layer.
#include "platform/disc/console_files.h"

#include <cstdio>
#include <cstring>

#include "platform/diag/diag.h"
#include "platform/disc/disc_spans.h"
#include "platform/disc/disc_worker.h"
#include "platform/disc/pathspace.h"
#include "platform/disc/vfs.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/kernel.h"

namespace {

// Serves the console's file and CD calls through the vfs_* layer and returns results in the
// console's own record layouts and return codes. The logic sits in the qzpc_sce_* functions and a
// few sceCd* ones; the other sce* and func_* entries forward to them or return a constant, the
// func_* ones turning guest addresses into pointers first. CD reads share sReadAlarm and sAsync:
// sceCdRead fills them, and read_complete or qzpc_sce_cd_break empties them. One CD read can be
// pending at a time.
template <class T>
T* guest_or_null(GuestAddress a) {
  // Guest address 0 becomes a null pointer here and is not put through the guest-to-host
  // conversion.
  return a ? qz_guest_ptr<T>(a) : nullptr;
}

void fill_status(SceStatus* status, int is_folder, int64_t size) {
  memset(status, 0, sizeof *status);
  status->mode = is_folder ? kSceModeFolder : kSceModeFile;
  // A folder reports size 0, whatever size the caller passed.
  const uint64_t bytes = is_folder ? 0 : static_cast<uint64_t>(size);
  // The 64-bit size is split over two fields that are not adjacent: 0x180000000 gives size_low
  // 0x80000000 and size_high 1.
  status->size_low = static_cast<uint32_t>(bytes);
  status->size_high = static_cast<uint32_t>(bytes >> 32);
}

// The one CD read that may be pending: its completion alarm and, with the worker, its job.
struct AsyncRead {
  // Null when nothing is pending, and also when sceCdRead already read the sectors itself;
  // complete_job then has nothing to do.
  QzIoJob* job;
  void* buffer;
  uint32_t first;
  uint32_t count;
  uint64_t span_start;  // of the delivery
};
// Id of the alarm that ends the pending read, 0 when none is pending. Only ids above 0 are stored,
// so 0 is free to mean idle.
int sReadAlarm = 0;
AsyncRead sAsync{};

// Completes the recorded job into its buffer: the worker's bytes, or a synchronous read of the
// sectors when the worker's read failed.
void complete_job() {
  if (!sAsync.job) return;
  QzIoJob* job = sAsync.job;
  // Cleared before the job is finished, so a second call returns early and no job is finished
  // twice.
  sAsync.job = nullptr;
  if (qz_io_finish(job, sAsync.buffer) != 0)
    vfs_disc_read_sectors(sAsync.first, sAsync.count, sAsync.buffer);
  else
    vfs_disc_read_delivered(sAsync.first, sAsync.count, sAsync.buffer, sAsync.span_start);
}

// Runs as the alarm callback. The buffer is filled before sReadAlarm drops to 0, so a caller that
// sees no pending read finds its bytes in place.
uint32_t read_complete(uint32_t id, void*) {
  const uint64_t start = qzdisc_span_begin();
  complete_job();
  sReadAlarm = 0;
  qzdisc_span_end(start, kQzSpanCdAsyncComplete, 0, 0, id, "disc");
  return 0;
}

}  // namespace

// ---- File calls ----

int32_t qzpc_sce_open(const char* path, int32_t flags) {
  // Either bit of 0x202 turns the second argument to 1: flags 0x001 gives 0, flags 0x203 gives 1.
  return vfs_open(path, (flags & 0x202) != 0 ? 1 : 0);
}
QZ_NATIVE(0x508670, qzpc_sce_open, "ipi");

int32_t qzpc_sce_close(int32_t handle) { return vfs_close(handle); }
QZ_NATIVE(0x508900, qzpc_sce_close, "ii");

int32_t qzpc_sce_read(int32_t handle, void* buffer, int32_t length) {
  const uint64_t start = qzdisc_span_begin();
  const int64_t r = vfs_read(handle, buffer, length);
  VfsOrigin origin;
  // Only the timing span depends on this test; the result of the read is returned either way.
  if (start && vfs_origin(handle, &origin) == 0)
    qzdisc_span_end(start, kQzSpanSceReadSync, static_cast<uint64_t>(length), r,
                    static_cast<uint64_t>(handle), origin.key);
  return static_cast<int32_t>(r);
}
QZ_NATIVE(0x508CB8, qzpc_sce_read, "iipi");

int32_t qzpc_sce_write(int32_t, const void*, int32_t) { return -1; }
QZ_NATIVE(0x508F28, qzpc_sce_write, "iipi");

int32_t qzpc_sce_lseek(int32_t handle, int32_t offset, int32_t whence) {
  // Seeking by 0 from the current position (whence 1) reports the position without moving it, for
  // the restore below.
  const int64_t before = vfs_seek(handle, 0, 1);
  const int64_t r = vfs_seek(handle, offset, whence);
  // For example 0x80000000, one past INT32_MAX, would turn negative in the cast and look like an
  // error.
  if (r > INT32_MAX) {
    // A position the 32-bit result cannot carry is refused and leaves the position as it was.
    vfs_seek(handle, before, 0);
    return -1;
  }
  return static_cast<int32_t>(r);
}
QZ_NATIVE(0x508A78, qzpc_sce_lseek, "iiii");

int32_t qzpc_sce_lseek_alt(int32_t handle, int32_t offset, int32_t whence) {
  return qzpc_sce_lseek(handle, offset, whence);
}
QZ_NATIVE(0x50ACD8, qzpc_sce_lseek_alt, "iiii");

int32_t qzpc_sce_dopen(const char* path) { return vfs_dir_open(path); }
QZ_NATIVE(0x509ED0, qzpc_sce_dopen, "ip");

int32_t qzpc_sce_dclose(int32_t handle) { return vfs_dir_close(handle); }
QZ_NATIVE(0x509F98, qzpc_sce_dclose, "ii");

int32_t qzpc_sce_dread(int32_t handle, SceDirent* entry) {
  if (!entry) return -1;
  char name[256];
  int is_folder = 0;
  int64_t size = 0;
  const int r = vfs_dir_next(handle, name, sizeof name, &is_folder, &size);
  // End of directory (0) and failure (-1) are passed on with the entry left untouched.
  if (r != 1) return r;
  fill_status(&entry->status, is_folder, size);
  // Clears past the 256-byte name into the 8 bytes of rest, so no old guest bytes remain after a
  // short name.
  memset(entry->name, 0, kSceDirentNameClear);
  memcpy(entry->name, name, strlen(name) + 1);
  return 1;
}
QZ_NATIVE(0x50A100, qzpc_sce_dread, "iip");

int32_t qzpc_sce_getstat(const char* path, SceStatus* status) {
  int is_folder = 0;
  int64_t size = 0;
  if (!status || vfs_stat(path, &is_folder, &size) != 0) return -1;
  fill_status(status, is_folder, size);
  return 0;
}
QZ_NATIVE(0x50A258, qzpc_sce_getstat, "ipp");

int32_t qzpc_sce_path_request(const char* path, int32_t request) {
  int is_folder = 0;
  if (request != 18 || vfs_stat(path, &is_folder, nullptr) != 0 || !is_folder) return -1;
  return 0;
}
QZ_NATIVE(0x509758, qzpc_sce_path_request, "ipi");

int32_t qzpc_sce_ioctl(int32_t, int32_t request, void* out) {
  if (!out) return -1;
  // The handle is ignored. Requests 1 and 2 write 4 zero bytes and request 3 writes 8, so out must
  // have room for the request's size.
  if (request == 1 || request == 2) {
    memset(out, 0, 4);
    return 0;
  }
  if (request == 3) {
    memset(out, 0, 8);
    return 0;
  }
  return -1;
}
QZ_NATIVE(0x5091E8, qzpc_sce_ioctl, "iiip");

int32_t qzpc_sce_path_nop(const char*) { return 0; }
QZ_NATIVE(0x50A888, qzpc_sce_path_nop, "ip");

void qzpc_sce_io_nop() {}
QZ_NATIVE(0x507FF0, qzpc_sce_io_nop, "v");

int32_t sceOpen(const char* path, int32_t flags) { return qzpc_sce_open(path, flags); }
QZ_HOSTFN(sceOpen, "ipi");
int32_t sceClose(int32_t handle) { return qzpc_sce_close(handle); }
QZ_HOSTFN(sceClose, "ii");
int32_t sceRead(int32_t handle, void* buffer, int32_t length) {
  return qzpc_sce_read(handle, buffer, length);
}
QZ_HOSTFN(sceRead, "iipi");
int32_t sceWrite(int32_t handle, const void* buffer, int32_t length) {
  return qzpc_sce_write(handle, buffer, length);
}
QZ_HOSTFN(sceWrite, "iipi");
int32_t sceLseek(int32_t handle, int32_t offset, int32_t whence) {
  return qzpc_sce_lseek(handle, offset, whence);
}
QZ_HOSTFN(sceLseek, "iiii");
int32_t sceDopen(const char* path) { return qzpc_sce_dopen(path); }
QZ_HOSTFN(sceDopen, "ip");
int32_t sceDclose(int32_t handle) { return qzpc_sce_dclose(handle); }
QZ_HOSTFN(sceDclose, "ii");
int32_t sceDread(int32_t handle, SceDirent* entry) { return qzpc_sce_dread(handle, entry); }
QZ_HOSTFN(sceDread, "iip");
int32_t sceGetstat(const char* path, SceStatus* status) { return qzpc_sce_getstat(path, status); }
QZ_HOSTFN(sceGetstat, "ipp");
int32_t sceSync() { return 0; }
QZ_HOSTFN(sceSync, "i");

// ---- CD calls ----

int32_t sceCdInit(int32_t) {
  const char* iso = vfs_source_selected_iso();
  if (!iso) fprintf(stderr, "qzpc: sceCdInit: QZPC_ISO is unset, no disc files will be found\n");
  // A missing ISO only prints the warning above; the mount is still tried, and its result alone
  // decides the return value.
  if (vfs_source_mount_selected() == 0) return 1;
  fprintf(stderr, "qzpc: sceCdInit: mount failed (QZPC_ISO=%s)\n", qzdiag_escaped(iso).c_str());
  return 0;
}
QZ_NATIVE(0x510460, sceCdInit, "ii");

int32_t sceCdMmode(int32_t) { return 1; }
QZ_NATIVE(0x511040, sceCdMmode, "ii");
QZ_HOSTFN(sceCdMmode, "ii");

int32_t sceCdDiskReady(int32_t) { return 2; }
QZ_NATIVE(0x510960, sceCdDiskReady, "ii");

int32_t sceCdRead(uint32_t first, uint32_t count, void* buffer, GuestAddress) {
  const uint64_t start = qzdisc_span_begin();
  // Widened before the multiplication, so a large count cannot overflow 32 bits.
  const uint64_t length = uint64_t(count) * kVfsSector;
  // Polling may run the alarm of the earlier read and free the slot. If it is still pending, the
  // new read is refused and the earlier one keeps its buffer and job.
  if (sReadAlarm) {
    qzpc_poll_devices();
    if (sReadAlarm) {
      qzdisc_span_end(start, kQzSpanCdAsyncSubmit, length, 0, static_cast<uint64_t>(sReadAlarm),
                      "disc");
      return 0;
    }
  }
  FILE* file = nullptr;
  int64_t offset = 0, bytes = 0;
  QzIoJob* job = nullptr;
  // The worker is used only when the sectors resolve to a file extent and the worker can take that
  // file; otherwise job stays null.
  if (vfs_disc_sector_extent(first, count, &file, &offset, &bytes) == 0 && qz_io_available(file))
    job = qz_io_submit(file, static_cast<uint64_t>(offset), static_cast<uint64_t>(bytes));
  // Without a job, the sectors are read into the buffer right here. The alarm is still set
  // afterwards, so the guest sees a pending read on both routes. A failed direct read returns
  // before any alarm exists.
  if (job) {
    sAsync = AsyncRead{job, buffer, first, count, qzdisc_span_begin()};
  } else if (vfs_disc_read_sectors(first, count, buffer) != 0) {
    qzdisc_span_end(start, kQzSpanCdAsyncSubmit, length, 0, 0, "disc");
    return 0;
  }
  const int id = qzpc_set_next_frame_alarm(read_complete, nullptr);
  if (id > 0) {
    sReadAlarm = id;
    qzdisc_span_end(start, kQzSpanCdAsyncSubmit, length, 1, static_cast<uint64_t>(id), "disc");
    return 1;
  }
  // No alarm will come to finish the job, so it is finished now; otherwise sAsync would keep it
  // and the next read would overwrite the record.
  complete_job();
  sReadAlarm = 0;
  qzdisc_span_end(start, kQzSpanCdAsyncSubmit, length, 0, 0, "disc");
  return 0;
}
QZ_NATIVE(0x510B80, sceCdRead, "iiipi");
QZ_HOSTFN(sceCdRead, "iiipi");

int32_t qzpc_sce_cd_sync(int32_t mode) {
  const uint64_t start = qzdisc_span_begin();
  if (sReadAlarm) {
    qzpc_poll_devices();
    // Mode 0 waits frame by frame until read_complete clears sReadAlarm; other modes report the
    // state after a single poll.
    if (sReadAlarm && mode == 0)
      while (sReadAlarm) qzpc_wait_frame_boundary();
  }
  const int pending = sReadAlarm ? 1 : 0;
  qzdisc_span_end(start, mode == 0 ? kQzSpanCdSyncWait : kQzSpanCdSyncPoll, 0, pending,
                  static_cast<uint64_t>(static_cast<uint32_t>(mode)), "disc");
  return pending;
}
QZ_NATIVE(0x510148, qzpc_sce_cd_sync, "ii");

int32_t qzpc_sce_cd_break() {
  // The alarm is cancelled first so that read_complete does not fire later for a read already
  // ended here. The job is then completed, which fills the buffer.
  if (sReadAlarm) qzpc_cancel_alarm(sReadAlarm);
  sReadAlarm = 0;
  complete_job();
  return 1;
}
QZ_NATIVE(0x510F88, qzpc_sce_cd_break, "i");

int32_t qzpc_sce_cd_search_file(SceCdFile* record, const char* path) {
  int64_t offset = 0, size = 0;
  if (!record || !path || vfs_disc_locate(path, &offset, &size) != 0) return 0;
  // The record holds a 32-bit sector number and size, so an offset inside a sector or a value too
  // large is reported as not found. These checks precede the first write, leaving the record
  // unchanged on refusal.
  if (offset < 0 || offset % static_cast<int64_t>(kVfsSector) != 0 ||
      offset / static_cast<int64_t>(kVfsSector) > int64_t(UINT32_MAX) || size < 0 ||
      size > int64_t(UINT32_MAX))
    return 0;
  record->sector = static_cast<uint32_t>(offset / static_cast<int64_t>(kVfsSector));
  record->size = static_cast<uint32_t>(size);
  // Keeps what follows the last separator: "cdrom0:\DIR\A.BIN;1" gives "A.BIN;1".
  const char* last = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\' || *p == ':') last = p + 1;
  memset(record->name, 0, sizeof record->name);
  // At most 15 characters are copied; the 16th byte stays 0 from the memset, so a longer name is
  // cut but still terminated.
  strncpy(record->name, last, sizeof record->name - 1);
  return 1;
}
QZ_NATIVE(0x50FC38, qzpc_sce_cd_search_file, "ipp");

int32_t qzpc_sce_cd_stub_one(int32_t) { return 1; }
QZ_NATIVE(0x510D60, qzpc_sce_cd_stub_one, "ii");
int32_t qzpc_sce_cd_stub_zero() { return 0; }
QZ_NATIVE(0x510EF0, qzpc_sce_cd_stub_zero, "i");

int32_t sceCdSync(int32_t mode) { return qzpc_sce_cd_sync(mode); }
QZ_HOSTFN(sceCdSync, "ii");
int32_t sceCdBreak() { return qzpc_sce_cd_break(); }
QZ_HOSTFN(sceCdBreak, "i");
int32_t sceCdSearchFile(SceCdFile* record, const char* path) {
  return qzpc_sce_cd_search_file(record, path);
}
QZ_HOSTFN(sceCdSearchFile, "ipp");
int32_t sceCdGetError() { return 0; }
QZ_HOSTFN(sceCdGetError, "i");

// ---- The game's own names ----

int32_t func_00508670(GuestAddress path, int32_t flags, int32_t) {
  // The third argument is dropped, as qzpc_sce_open takes only path and flags.
  return qzpc_sce_open(guest_or_null<const char>(path), flags);
}
int32_t func_00508900(int32_t fd) { return qzpc_sce_close(fd); }
int32_t func_00508a78(int32_t fd, int32_t offset, int32_t whence) {
  return qzpc_sce_lseek(fd, offset, whence);
}
int32_t func_00508cb8(int32_t fd, GuestAddress buffer, int32_t length) {
  return qzpc_sce_read(fd, guest_or_null<void>(buffer), length);
}
int32_t func_00508f28(int32_t fd, GuestAddress buffer, int32_t length) {
  return qzpc_sce_write(fd, guest_or_null<const void>(buffer), length);
}
int32_t func_0050a888(GuestAddress path) { return qzpc_sce_path_nop(guest_or_null<const char>(path)); }
int32_t func_00510460(int32_t mode) { return sceCdInit(mode); }
int32_t func_00510960(int32_t mode) { return sceCdDiskReady(mode); }
