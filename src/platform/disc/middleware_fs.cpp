// The audio middleware's read-only file-system device over the path space. Names resolve through
// the volume prefixes and the current directories, files open as windows onto file handles, and
// reads happen at once on the main thread while the handle stays "reading" until a kernel alarm
// completes it at the next frame boundary, so that the middleware's polling sees console timing.
#include "platform/disc/middleware_fs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "platform/disc/vfs.h"
#include "platform/guestlib/heap.h"
#include "platform/guestlib/hooks.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/kernel.h"
#include "platform/runtime/registry.h"
#include "platform/sound/middleware.h"

namespace {

constexpr int64_t kSector = 2048;
constexpr size_t kWindowNameSize = 512;
constexpr size_t kOpenNameSize = 384;

// Slot 0 serves DATA and slot 1 serves BTL; both start at the volume's root.
char sCurrentDir[2][kCdvdDirSize] = {"\\", "\\"};
uint32_t sRofsFlags = 0;
bool sVolumeReported[16] = {};
// Names already reported missing: a file the disc does not hold stays missing, and a caller that
// asks for it again (every frame, or at every scene) gets no new line.
std::set<std::string> sReportedMissing;


// Rounds up without adding first, so large sizes do not overflow: 2048 gives 1, 2049 gives 2, and
// 0 stays 0.
int64_t sectors_up(int64_t bytes) { return bytes / kSector + (bytes % kSector > 0 ? 1 : 0); }

bool has_prefix(const char* s, const char* prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

// Status of a name's file: 0 with its size when it resolves to an existing file, else -1.
int resolve_file(const char* name, const void* image, char* out, size_t size, int64_t* file_size) {
  if (qzpc_adxf_resolve_name(name, image, out, size) != 0) return -1;
  int is_folder = 0;
  int64_t bytes = 0;
  // Folders and negative sizes count as missing. The caller's size is written only after this
  // check passes.
  if (vfs_stat(out, &is_folder, &bytes) != 0 || is_folder || bytes < 0) return -1;
  *file_size = bytes;
  return 0;
}

// A zeroed handle in guest memory over an open file-layer handle, or null (the handle closed).
AdxfHandle* new_handle(int vfs, uint8_t state, int64_t start, int64_t size) {
  auto* h = static_cast<AdxfHandle*>(qzpc_heap_calloc(1, sizeof(AdxfHandle)));
  if (!h) {
    // The handle owns the file from the moment of the call, so a caller that gets null has nothing
    // left to close.
    vfs_close(vfs);
    return nullptr;
  }
  h->in_use = 1;
  h->state = state;
  h->vfs = vfs;
  h->window_start = start;
  h->window_size = size;
  h->position = 0;
  h->alarm = 0;
  return h;
}

// The bytes are already in the caller's buffer when a handle is "reading", so dropping the alarm
// marks the read as done. Otherwise nothing would ever end that state.
void drop_alarm(AdxfHandle* h) {
  if (h->alarm != 0) qzpc_cancel_alarm(static_cast<int>(h->alarm));
  h->alarm = 0;
  if (h->state == kAdxfReading) h->state = kAdxfReadDone;
}

void free_handle(AdxfHandle* h) {
  // The pending alarm holds a pointer to this handle, so it must go before the memory does.
  drop_alarm(h);
  vfs_close(h->vfs);
  memset(h, 0, sizeof *h);
  qzpc_heap_free(h);
}

// A buffer inside the guest block must hold `length` bytes before the block's end; host buffers
// are the caller's to size.
bool fits_guest_block(const void* buffer, int64_t length) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(buffer), base = reinterpret_cast<uintptr_t>(qz_guest_base);
  // Addresses outside the guest block pass unchecked. Inside it the room left is compared: 4096
  // bytes before the end, a length of 6144 is refused.
  if (!qz_guest_base || a < base || a - base >= kGuestBlockSize) return true;
  return static_cast<uint64_t>(length) <= kGuestBlockSize - (a - base);
}

// Prints the not-found line the first time a name is asked for.
void report_missing(const char* what, const char* name, const char* dir) {
  // The directory is part of the key, so the same name looked for in another current directory
  // gets its own line. The newline keeps the two parts apart.
  const std::string key = std::string(name ? name : "(null)") + (dir ? std::string("\n") + dir : std::string());
  if (!sReportedMissing.insert(key).second) return;
  if (dir) fprintf(stderr, "qzpc: %s: %s not found (dir %s)\n", what, name ? name : "(null)", dir);
  else fprintf(stderr, "qzpc: %s: %s not found\n", what, name ? name : "(null)");
}

bool sound_log_name(const char* name) {
  return has_prefix(name, "BGM:") || has_prefix(name, "ENV:") || strstr(name, "sound") || strstr(name, "AFS");
}

}  // namespace

// ---- Names ----

int qzpc_adxf_resolve_name(const char* name, const void* image, char* out, size_t size) {
  if (!name || !out || size == 0) return -1;
  const char* volume = "DATA";
  const char* dir = nullptr;
  const char* rest = name;
  if (has_prefix(name, "VOL:")) {
    rest = name + 4;
  } else if (has_prefix(name, "BTL:")) {
    volume = "BTL";
    rest = name + 4;
    dir = sCurrentDir[1];
  } else if (has_prefix(name, "BGM:") || has_prefix(name, "ENV:")) {
    volume = name[0] == 'B' ? "BGM" : "ENV";
    rest = name + 4;
    dir = "\\";
  }
  const bool data = strcmp(volume, "DATA") == 0, btl = strcmp(volume, "BTL") == 0;
  // A directory image overrides the current directory only when its table belongs to the same
  // volume: table 0 for DATA, table 1 for BTL. An image from the other table is ignored.
  if (image && (data || btl)) {
    int32_t table = -1;
    const char* found = qzpc_cdvd_dir_of_blob(image, &table);
    if (found && ((data && table == 0) || (btl && table == 1))) dir = found;
  }
  if (!dir) dir = data ? sCurrentDir[0] : "\\";
  const int n = snprintf(out, size, "%s%s%s", volume, dir, rest);
  if (n < 0 || static_cast<size_t>(n) >= size) return -1;  // a cut path would name another file
  int is_folder = 0;
  int64_t bytes = 0;
  // `out` already holds the full path when this fails, so a caller must go by the return value and
  // not by the buffer.
  if (vfs_stat(out, &is_folder, &bytes) != 0 || is_folder) return -1;
  return 0;
}

// ---- Windows ----

AdxfHandle* qzpc_rofs_open_window(const char* name, const void* image, int32_t first_sector,
                                  int32_t sector_count) {
  // Phase 0 marks the request and phase 1 its success, so an open that failed leaves only the
  // first record.
  adxf_SetCmdHstry(kAdxfHistoryWindowOpen, 0, adxf_history_word(name), adxf_history_word(image), 0xFFFFFFFFu);
  if (name && getenv("QZPC_SOUND_LOG") && sound_log_name(name))
    fprintf(stderr, "[open flip=%u] %s\n", qzpc_flip_count(), name);
  char path[kWindowNameSize];
  int64_t file_size = 0;
  int vfs = -1;
  // The order matters: the path is opened only once it has resolved, and each failure ends in the
  // same not-found report.
  if (!name || resolve_file(name, image, path, sizeof path, &file_size) != 0 || (vfs = vfs_open(path, 0)) < 0) {
    report_missing("ADXF partition open", name, nullptr);
    return nullptr;
  }
  const int64_t start = static_cast<int64_t>(first_sector) * kSector;
  int64_t size = static_cast<int64_t>(sector_count) * kSector;
  // The window is cut to the file. For 10000 bytes, first sector 2 and 4 sectors, the start is
  // 4096 and the size drops from 8192 to 5904. A start past the end gives an empty window, not a
  // failed open.
  if (file_size - start < size) size = file_size - start;
  if (size < 0) size = 0;
  AdxfHandle* h = new_handle(vfs, kAdxfOpen, start, size);
  if (!h) return nullptr;
  adxf_SetCmdHstry(kAdxfHistoryWindowOpen, 1, adxf_history_word(name), adxf_history_word(image), 0xFFFFFFFFu);
  return h;
}

// Opens nothing and prints nothing, so a caller can probe for a name without using up its one
// not-found line.
int qzpc_rofs_window_missing(const char* name, const void* image) {
  char path[kWindowNameSize];
  int64_t file_size = 0;
  return !name || resolve_file(name, image, path, sizeof path, &file_size) != 0 ? 1 : 0;
}

void qzpc_rofs_forget_missing() { sReportedMissing.clear(); }

void qzpc_rofs_close_window(AdxfHandle* handle) {
  adxf_SetCmdHstry(kAdxfHistoryWindowClose, 0, adxf_history_word(handle), 0xFFFFFFFFu, 0xFFFFFFFFu);
  if (handle) free_handle(handle);
  // Only the pointer's value goes into the record; the handle's memory has been released by now.
  adxf_SetCmdHstry(kAdxfHistoryWindowClose, 1, adxf_history_word(handle), 0xFFFFFFFFu, 0xFFFFFFFFu);
}

void qzpc_rofs_close(AdxfHandle* handle) { qzpc_rofs_close_window(handle); }

// ---- Reads ----

int32_t qzpc_adxf_read(AdxfHandle* handle, int32_t count, void* buffer) {
  // Answers `count` when the read was carried out, 0 while an earlier one is still pending, and -1
  // on failure. A null buffer is accepted only with a count of 0.
  if (!handle || count < 0 || (count > 0 && !buffer)) return -1;
  if (handle->state == kAdxfReading) {
    // Polling gives a due alarm the chance to run adxf_read_complete, hence the second look at the
    // state.
    qzpc_poll_devices();
    if (handle->state == kAdxfReading) return 0;
  }
  const int64_t wanted = static_cast<int64_t>(count) * kSector;
  // Checks the full request and not just the bytes available, because the zero fill below writes
  // the remainder too.
  if (!fits_guest_block(buffer, wanted)) {  // never write past the end of guest memory
    handle->state = kAdxfError;
    return -1;
  }
  int64_t available = handle->window_size - handle->position;
  // An earlier read may have moved the position past the window's end, which would make this
  // negative.
  if (available < 0) available = 0;
  const int64_t n = wanted < available ? wanted : available;
  auto* out = static_cast<uint8_t*>(buffer);
  if (n > 0) {
    // The window keeps its own position, so the file is placed anew before each read that has
    // bytes to fetch.
    if (vfs_seek(handle->vfs, handle->window_start + handle->position, 0) < 0) {
      handle->state = kAdxfError;
      return -1;
    }
    for (int64_t done = 0; done < n;) {
      const int64_t got = vfs_read(handle->vfs, out + done, n - done);
      if (got <= 0) {  // the file ends inside the window: it shrank after the open
        handle->state = kAdxfError;
        return -1;
      }
      done += got;
    }
  }
  // The tail after the window's end is zeroed: 4 sectors from a window of 5904 bytes give those
  // bytes and 2288 zeros.
  if (wanted > n) memset(out + n, 0, static_cast<size_t>(wanted - n));
  // Moves by whole sectors even past the end. In that example the position becomes 8192, and a
  // further read yields only zeros.
  handle->position += wanted;
  handle->state = kAdxfReading;
  const int alarm = qzpc_set_next_frame_alarm(adxf_read_complete, handle);
  // Without an alarm nothing would end the "reading" state, so the handle goes to error although
  // the buffer is filled and the position has moved.
  if (alarm <= 0) {
    handle->alarm = 0;
    handle->state = kAdxfError;
    return -1;
  }
  handle->alarm = static_cast<uint32_t>(alarm);
  return count;
}

// Called by the next-frame alarm. The id is cleared because the alarm has fired, so drop_alarm has
// nothing left to cancel.
uint32_t adxf_read_complete(uint32_t, void* handle) {
  auto* h = static_cast<AdxfHandle*>(handle);
  h->alarm = 0;
  h->state = kAdxfReadDone;
  return 0;
}

void qzpc_adxf_cancel(AdxfHandle* handle) {
  if (handle) drop_alarm(handle);
}

void qzpc_rofs_stop(AdxfHandle* handle) { qzpc_adxf_cancel(handle); }

int32_t qzpc_adxf_status(AdxfHandle* handle) {
  if (!handle) return kAdxfError;
  if (handle->state == kAdxfReading) {
    // Polls so that a caller looping on the status alone can still see the read complete.
    qzpc_lockstep_disc_poll();
    qzpc_poll_devices();
  }
  return handle->state;
}

// ---- Device entries ----

AdxfHandle* qzpc_rofs_open(const char* name, const void* image) {
  // 0xFFFFF sectors are 2147481600 bytes, so for any file up to that size the window is cut to the
  // whole file.
  return qzpc_rofs_open_window(name, image, 0, 0xFFFFF);
}
QZ_NATIVE(0x5665D0, qzpc_rofs_open, "ppp");

int32_t qzpc_rofs_seek(AdxfHandle* handle, int32_t sectors, int32_t whence) {
  if (!handle) return -1;
  int64_t target = static_cast<int64_t>(sectors) * kSector;
  // Whence 0 counts from the window's start, 1 from the position and 2 from the end; other values
  // give -205 and leave the handle as it was.
  if (whence == 1) target += handle->position;
  else if (whence == 2) target += handle->window_size;
  else if (whence != 0) return -205;
  // An alarm left pending would later set "read done" over the state set below.
  qzpc_adxf_cancel(handle);
  if (target > handle->window_size) target = handle->window_size;
  if (target < 0) target = 0;
  handle->position = target;
  // Also takes the handle out of an error state.
  handle->state = kAdxfOpen;
  // The position is kept in bytes and reported rounded up. One sector back from the end of a
  // 5904-byte window is byte 3856, answered as sector 2.
  return static_cast<int32_t>(sectors_up(target));
}
QZ_NATIVE(0x565C10, qzpc_rofs_seek, "ipii");

int32_t qzpc_rofs_tell(AdxfHandle* handle) {
  return handle ? static_cast<int32_t>(sectors_up(handle->position)) : -1;
}
QZ_NATIVE(0x565D78, qzpc_rofs_tell, "ip");
QZ_NATIVE(0x566050, qzpc_rofs_tell, "ip");

int32_t qzpc_rofs_read(AdxfHandle* handle, int32_t sectors, void* buffer) {
  // Stricter than qzpc_adxf_read: the buffer is required even for 0 sectors.
  if (!handle || !buffer || sectors < 0) return -1;
  return qzpc_adxf_read(handle, sectors, buffer);
}
QZ_NATIVE(0x566708, qzpc_rofs_read, "ipip");

// Translates handle states into the device's codes: 3 for an error or a null handle, 2 while
// reading, 1 when a read is done and 0 otherwise.
int32_t qzpc_rofs_status(AdxfHandle* handle) {
  if (!handle || handle->state == kAdxfError) return 3;
  if (handle->state == kAdxfReading) {
    qzpc_poll_devices();
    if (handle->state == kAdxfReading) return 2;
  }
  return handle->state == kAdxfReadDone ? 1 : 0;
}
QZ_NATIVE(0x56C9B8, qzpc_rofs_status, "ip");
QZ_PATCH(0x7B283C, qzpc_rofs_status, "ip");
QZ_PATCH(0x7B28A4, qzpc_rofs_status, "ip");

int32_t qzpc_rofs_file_size(const char* name) {
  char path[kWindowNameSize];
  int64_t size = 0;
  if (!name || resolve_file(name, nullptr, path, sizeof path, &size) != 0) return -1;
  return static_cast<int32_t>(size);
}
QZ_NATIVE(0x5667D0, qzpc_rofs_file_size, "ip");

int32_t qzpc_rofs_get_file_size(const char* name, int32_t* out) {
  char path[kWindowNameSize];
  int64_t size = 0;
  // A size beyond 32 bits is refused rather than cut, and on failure `out` is left untouched.
  if (!name || !out || resolve_file(name, nullptr, path, sizeof path, &size) != 0 || size > INT32_MAX) return -1;
  *out = static_cast<int32_t>(size);
  return 0;
}
QZ_NATIVE(0x5668B8, qzpc_rofs_get_file_size, "ipp");

int32_t qzpc_rofs_exists(const char* name) { return qzpc_rofs_file_size(name) >= 0 ? 1 : 0; }
QZ_NATIVE(0x566CB8, qzpc_rofs_exists, "ip");

void* qzpc_rofs_default_device() { return qz_g2h(kDefaultDeviceTable); }
QZ_NATIVE(0x56C888, qzpc_rofs_default_device, "p");

void* qzpc_rofs_volume_device() { return qz_g2h(kVolumeDeviceTable); }

void qzpc_rofs_nop() {}
QZ_NATIVE(0x566778, qzpc_rofs_nop, "v");

int32_t qzpc_rofs_query_nop() { return 0; }
QZ_NATIVE(0x566C20, qzpc_rofs_query_nop, "i");

int32_t qzpc_rofs_answer_zero() { return 0; }
QZ_NATIVE(0x56CA38, qzpc_rofs_answer_zero, "i");
QZ_PATCH(0x7B284C, qzpc_rofs_answer_zero, "i");
QZ_PATCH(0x7B28B4, qzpc_rofs_answer_zero, "i");

int32_t qzpc_rofs_answer_100(uint32_t, int32_t code) { return code == 100 ? 1 : 0; }
QZ_NATIVE(0x56CBB8, qzpc_rofs_answer_100, "iii");
QZ_PATCH(0x7B2870, qzpc_rofs_answer_100, "iii");
QZ_PATCH(0x7B28D8, qzpc_rofs_answer_100, "iii");

int32_t qzpc_rofs_init_nop(void*) { return 0; }
QZ_NATIVE(0x567820, qzpc_rofs_init_nop, "ip");

int32_t qzpc_rofs_volume_nop(const char*, uint32_t) { return 0; }
QZ_NATIVE(0x566B08, qzpc_rofs_volume_nop, "ipi");

// Types 1 and 2 switch bits 0 and 1: a value of 1 sets the bit and any other clears it. Unknown
// types give -100.
int32_t qzpc_rofs_option(int32_t, int32_t type, int32_t value) {
  switch (type) {
    case 1:
      sRofsFlags = (sRofsFlags & ~1u) | (value == 1 ? 1u : 0u);
      return 0;
    case 2:
      sRofsFlags = (sRofsFlags & ~2u) | (value == 1 ? 2u : 0u);
      return 0;
    case 0:
      // This bit cannot be taken back: once it is set, a value of 0 is answered with -100. Values
      // other than 0 and 1 change nothing and give 0.
      if (value == 1) sRofsFlags |= 0x400u;
      else if (value == 0 && (sRofsFlags & 0x400u)) return -100;
      return 0;
    default:
      return -100;
  }
}
QZ_NATIVE(0x569F60, qzpc_rofs_option, "iiii");

uint32_t qzpc_rofs_flags() { return sRofsFlags; }

int32_t qzpc_adxf_bytes_to_sectors(int32_t bytes) {
  // The same rounding as sectors_up in 32 bits: 4097 bytes take 3 sectors.
  return bytes / 2048 + (bytes % 2048 > 0 ? 1 : 0);
}
QZ_NATIVE(0x53B5A8, qzpc_adxf_bytes_to_sectors, "ii");

// ---- Volumes ----

void cvFs_add_default_device_inner() {
  // The host function is passed as a guest address with its signature, since guest code cannot
  // call a host pointer directly.
  func_00555b10(static_cast<const char*>(qz_g2h(kDefaultDeviceName)),
                qz_fn_h2g_sig(reinterpret_cast<const void*>(&qzpc_rofs_default_device), "p"), 0);
}
QZ_NATIVE(0x53B250, cvFs_add_default_device_inner, "v");

int32_t cvFs_open_image_and_add_volume(const char* volume, const char* image) {
  if (!volume || !image) return -3;
  const char* default_name = static_cast<const char*>(qz_g2h(kDefaultDeviceName));
  // The default device's name is refused like a null argument, with -3; a missing image or too
  // long a name gives -1.
  if (strcmp(volume, default_name) == 0) return -3;
  const char* file = image;
  // Keeps only the file name: "dev:/A/BGM.CVM" and "dev:BGM.CVM" both give "BGM.CVM". The colon
  // counts only when there is no slash.
  if (const char* slash = strrchr(image, '/')) file = slash + 1;
  else if (const char* colon = strchr(image, ':')) file = colon + 1;
  int is_folder = 0;
  int64_t size = 0;
  if (vfs_stat(file, &is_folder, &size) != 0 || is_folder) {
    // The low four bits of the volume's first letter pick the slot, which keeps the index below
    // 16. Letters that agree in those bits, such as B and R, share one report.
    bool& reported = sVolumeReported[static_cast<unsigned char>(volume[0]) & 15];
    if (!reported) fprintf(stderr, "qzpc: ADXF volume %s: image %s is not on the disc\n", volume, image);
    reported = true;
    return -1;
  }
  // Tested after the image lookup, so a long name with a missing image still prints the line
  // above.
  if (strlen(volume) > 8) return -1;
  func_00555b10(volume, qz_fn_h2g_sig(reinterpret_cast<const void*>(&qzpc_rofs_volume_device), "p"), 0);
  return 0;
}
QZ_NATIVE(0x53B318, cvFs_open_image_and_add_volume, "ipp");

void qzpc_cvfs_nop(const char*) {}
QZ_NATIVE(0x53B528, qzpc_cvfs_nop, "vp");

// ---- Current directories and directory tables ----

void qzpc_cdvd_set_dir(const char* text, int32_t slot) {
  // Any nonzero slot means BTL. The text is joined to file names as it stands, so it must bring
  // its own leading and trailing backslash; null makes it empty.
  snprintf(sCurrentDir[slot != 0 ? 1 : 0], kCdvdDirSize, "%s", text ? text : "");
}

const char* qzpc_cdvd_dir(int32_t slot) { return sCurrentDir[slot != 0 ? 1 : 0]; }

const char* qzpc_cdvd_dir_of_blob(const void* image, int32_t* table) {
  if (!image) return nullptr;
  // Each table is a pair of parallel guest arrays of 32-bit addresses: entry i of `names` is the
  // directory of the image at entry i of `images`.
  const struct {
    GuestAddress names, images;
  } tables[2] = {{kDirTableANames, kDirTableAImages}, {kDirTableBNames, kDirTableBImages}};
  for (int32_t t = 0; t < 2; ++t) {
    for (int i = 0; i < kDirTableMaxSlots; ++i) {
      const GuestAddress name = qz_guest_read32(tables[t].names + 4 * i);
      // A zero name ends the table, while a zero image below only skips its entry.
      if (name == 0) break;
      const GuestAddress blob = qz_guest_read32(tables[t].images + 4 * i);
      if (blob == 0 || qz_g2h(blob) != image) continue;
      if (table) *table = t;
      return static_cast<const char*>(qz_g2h(name));
    }
  }
  return nullptr;
}

// ---- Command history ----

uint32_t adxf_history_word(const void* p) {
  GuestAddress g;
  // Pointers outside guest memory are recorded as 0, because a host address does not fit the
  // 32-bit field.
  return qz_h2g_in_guest(p, &g) ? g : 0;
}

void adxf_SetCmdHstry(int32_t kind, int32_t phase, uint32_t arg1, uint32_t arg2, uint32_t arg3) {
  // Wrapped when read, not when stored: after the last slot is written the cursor equals the entry
  // count, and the next call turns that into 0.
  const uint32_t cursor = qz_guest_read32(kAdxfHistoryCursor) % kAdxfHistoryEntries;
  // Counters exist for kinds 0 to 15 only; the ring's cursor follows them in guest memory.
  auto* counters = qz_guest_ptr<uint16_t>(kAdxfHistoryCounters);
  const bool counted = kind >= 0 && kind < kAdxfHistoryEntries;
  // Only phase 0 counts, so the closing record of a command carries the same number as its opening
  // one if no other of that kind began in between. The 16-bit counter wraps to 0 after 65535.
  if (counted && phase == 0) ++counters[kind];
  AdxfHistoryEntry& e = qz_guest_ptr<AdxfHistoryEntry>(kAdxfHistory)[cursor];
  e.kind = static_cast<uint8_t>(kind);
  e.phase = static_cast<uint8_t>(phase);
  e.count = counted ? counters[kind] : 0;
  e.arg[0] = arg1;
  e.arg[1] = arg2;
  e.arg[2] = arg3;
  qz_guest_write32(kAdxfHistoryCursor, cursor + 1);
}

// ---- Host functions for extensions ----

AdxfHandle* qzpc_adxf_open(const char* name) {
  char path[kOpenNameSize];
  int64_t size = 0;
  int vfs = -1;
  // A path that does not fit the buffer fails to resolve and is reported like a missing file.
  if (!name || resolve_file(name, nullptr, path, sizeof path, &size) != 0 || (vfs = vfs_open(path, 0)) < 0) {
    report_missing("ADXF open", name, sCurrentDir[0]);
    return nullptr;
  }
  // The window is the whole file, and the handle starts as "read done", so a status check before
  // the first read does not wait.
  return new_handle(vfs, kAdxfReadDone, 0, size);
}
QZ_HOSTFN(qzpc_adxf_open, "pp");

// Unlike qzpc_rofs_close_window, this leaves no record in the command history.
void qzpc_adxf_close(AdxfHandle* handle) {
  if (handle) free_handle(handle);
}
QZ_HOSTFN(qzpc_adxf_close, "vp");

int32_t qzpc_adxf_size(AdxfHandle* handle) { return handle ? static_cast<int32_t>(handle->window_size) : 0; }
QZ_HOSTFN(qzpc_adxf_size, "ip");

int32_t qzpc_adxf_size_sectors(AdxfHandle* handle) {
  return handle ? static_cast<int32_t>(sectors_up(handle->window_size)) : 0;
}
QZ_HOSTFN(qzpc_adxf_size_sectors, "ip");

int32_t qzpc_adxf_read_sectors(AdxfHandle* handle, int32_t count, void* buffer) {
  if (!handle || !buffer || count <= 0) return 0;
  const int32_t r = qzpc_adxf_read(handle, count, buffer);
  // Failure and a read still pending both come out as 0, so a caller must ask qzpc_adxf_status to
  // tell them apart.
  return r < 0 ? 0 : r;
}
QZ_HOSTFN(qzpc_adxf_read_sectors, "ipip");
