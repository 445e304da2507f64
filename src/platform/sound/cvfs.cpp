// The middleware's file-system layer over the devices that the disc layer and the middleware's
// start-up register. Device functions are guest function addresses in the devices' tables,
// called through the registry with this layer's call-site signatures.
#include "platform/sound/cvfs.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/guestlib/gport.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "platform/sound/jqnat.h"

namespace {

// Routes file calls to registered devices through two tables in guest memory, one of devices and
// one of open files. Registering a device calls a guest function that returns its table of
// function addresses. An open splits the path into device and file name, finds the device, calls
// its open function and keeps the device's handle and table in a file entry. Later calls take that
// entry's address, check it and dispatch through the same table. Failures are reported to a user
// callback, and the server call gives each device its turn.
CvfsDevice* devices() { return qz_guest_ptr<CvfsDevice>(kCvfsDeviceTable); }
CvfsFile* files() { return qz_guest_ptr<CvfsFile>(kCvfsFileTable); }

// Texts of this layer's reports (the console's own texts are in its data, at addresses this
// program does not know): one per check.
void fail(const char* text) { func_00555918(text); }

// The range test covers the table up to the end of the wanted slot, so a bad table address or a
// table cut short by unreadable memory gives 0, the same as an empty slot.
GuestAddress slot(GuestAddress table, uint32_t offset) {
  if (!qz_guest_range_ok(table, offset + 4)) return 0;
  return qz_guest_read32(table + offset);
}

// Gives null for an absent function, so each caller must test the result. F and the signature text
// describe the same call and must be changed together.
template <class F>
F* fn(GuestAddress table, uint32_t offset, const char* sig) {
  const GuestAddress g = slot(table, offset);
  return g ? qz_fn_call_target<F>(g, qz_fn_sig_parse(sig)) : nullptr;
}

// The comparison is case-sensitive and entries are stored in upper case, so callers must pass an
// upper-case name. An empty name is refused because it marks a free entry.
const CvfsDevice* find_device(const char* name) {
  if (!name || !*name || strlen(name) >= kCvfsDeviceNameSize) return nullptr;
  for (int i = 0; i < kCvfsDevices; ++i) {
    const CvfsDevice& d = devices()[i];
    if (d.name[0] && strncmp(d.name, name, kCvfsDeviceNameSize) == 0) return &d;
  }
  return nullptr;
}

// The file entry of a handle of this layer, or null for anything that is not one (a handle from
// elsewhere is refused like a null one rather than read as an entry).
CvfsFile* file_of(GuestAddress handle) {
  if (handle < kCvfsFileTable || handle >= kCvfsFileTable + sizeof(CvfsFile) * kCvfsFiles ||
      (handle - kCvfsFileTable) % sizeof(CvfsFile) != 0)
    return nullptr;
  CvfsFile* f = qz_guest_ptr<CvfsFile>(handle);
  // An entry counts as open only with both fields set. During an open the table is stored first
  // and the handle last, so a half-opened entry is refused.
  return f->handle != 0 && f->table != 0 ? f : nullptr;
}

// The output must have room for kCvfsNameSize bytes. Longer text is cut to one byte less, so the
// terminator always fits.
void copy_cut(char* out, const char* text, size_t n) {
  if (n > kCvfsNameSize - 1) n = kCvfsNameSize - 1;
  memcpy(out, text, n);
  out[n] = '\0';
}

// A guest text for a report: the text itself when it is guest memory, else a kept guest copy.
GuestAddress guest_text(const char* text) {
  GuestAddress g = 0;
  if (qz_h2g_in_guest(text, &g) && g) return g;
  return qz_gport_str(text);
}

// Devices are given this function for their own errors, which then reach the same user callback as
// this layer's. The first and last arguments are ignored.
int32_t device_reporter(void*, const char* message, void*) {
  func_00555918(message ? message : "");
  return 0;
}

}  // namespace
QZ_HOSTFN(device_reporter, "ippp");

// The user address holds two words, the function and then the object passed back to it. With no
// function set the message is dropped, and no guest copy of it is made.
void cvFsCallUsrErrFn(GuestAddress user, const char* message) {
  const GuestAddress function = qz_guest_read32(user), object = qz_guest_read32(user + 4);
  if (function) qz_fn_call_target<void(uint32_t, uint32_t)>(function, qz_fn_sig_parse("vii"))(object, guest_text(message));
}

void func_00555918(const char* message) {
  jqnat_cover("CVFS: an error was reported");
  cvFsCallUsrErrFn(kCvfsUserError, message);
}
QZ_NATIVE(0x555918, func_00555918, "vp");

GuestAddress func_00555f90() { return kCvfsDefaultName; }
QZ_NATIVE(0x555F90, func_00555f90, "i");

namespace {

// Adds a device; `reports` off gives the quiet form.
void add_device(const char* name, GuestAddress table_fn, int32_t argument, bool reports) {
  if (!name || !table_fn) {
    if (reports) fail("cvFsAddDev: device name or function is null");
    return;
  }
  // The name field holds 11 characters: a longer name would overrun the next entry.
  if (strlen(name) >= kCvfsDeviceNameSize) {
    if (reports) fail("cvFsAddDev: device name is longer than 11 characters");
    return;
  }
  // The zero fill supplies the terminator and the unused tail, so the whole field can later be
  // copied into the entry.
  char upper[kCvfsDeviceNameSize] = {};
  for (size_t i = 0; name[i]; ++i) upper[i] = static_cast<char>(toupper(static_cast<unsigned char>(name[i])));
  // The guest function is called before the search for an existing entry, so it runs even for a
  // name already registered. In that case the entry keeps its first table.
  const GuestAddress table = qz_fn_call_target<uint32_t(int32_t)>(table_fn, qz_fn_sig_parse("ii"))(argument);
  if (!find_device(upper)) {
    CvfsDevice* free_entry = nullptr;
    for (int i = 0; i < kCvfsDevices && !free_entry; ++i)
      if (!devices()[i].name[0]) free_entry = &devices()[i];
    if (!free_entry) {
      if (reports) fail("cvFsAddDev: the device table is full");
      return;
    }
    // The entry is filled even when the table is 0. The name then stays registered, and an open on
    // that device fails for lack of a table.
    free_entry->table = table;
    memcpy(free_entry->name, upper, kCvfsDeviceNameSize);
  }
  if (!table) {
    if (reports) fail("cvFsAddDev: the device has no function table");
    return;
  }
  // Setting the error function is optional for a device. The host function must be turned into a
  // guest function address first, because the device calls it as guest code.
  if (auto* set_err = fn<void(uint32_t, int32_t)>(table, kCvfsSetErr, "vii"))
    set_err(qz_fn_h2g_sig(reinterpret_cast<const void*>(&device_reporter), "ippp"), 0);
}

}  // namespace

// The result is 0 on failure too; only the report tells the caller that nothing was added.
int32_t func_00555b10(const char* name, GuestAddress table_fn, int32_t argument) {
  add_device(name, table_fn, argument, true);
  return 0;
}
QZ_NATIVE(0x555B10, func_00555b10, "ipii");

// The quiet form passes 0 as the argument, reports nothing and returns the device table's address
// whether or not the device was added.
GuestAddress func_00555ba0(const char* name, GuestAddress table_fn) {
  add_device(name, table_fn, 0, false);
  return kCvfsDeviceTable;
}
QZ_NATIVE(0x555BA0, func_00555ba0, "ipi");

// "ab:x" gives device "AB" and file "x", while ":x" and "x" both give an empty device and file
// "x". "c:x" keeps its single letter as part of the file name. Both buffers need kCvfsNameSize
// bytes, and a null argument leaves them untouched.
void func_005561e8(char* device, char* file, const char* path) {
  if (!path || !device || !file) return;
  device[0] = file[0] = '\0';
  if (path[0] == ':') {
    copy_cut(file, path + 1, strlen(path + 1));
    return;
  }
  const char* colon = strchr(path, ':');
  if (!colon || colon - path == 1) {  // no device, or a drive letter
    copy_cut(file, path, strlen(path));
    return;
  }
  copy_cut(device, path, static_cast<size_t>(colon - path));
  // Device names are registered in upper case, so the lookup would miss a name left as typed.
  for (char* c = device; *c; ++c) *c = static_cast<char>(toupper(static_cast<unsigned char>(*c)));
  copy_cut(file, colon + 1, strlen(colon + 1));
}
QZ_NATIVE(0x5561E8, func_005561e8, "vppp");

// An unknown device or one without the option function gives 0. func_00557700 acts only on an
// answer of 1, which means the device wants its name in front of the file name.
int32_t func_005576b0(const char* device) {
  const CvfsDevice* d = find_device(device);
  if (!d) return 0;
  auto* option = fn<int32_t(int32_t, int32_t, int32_t, int32_t)>(d->table, kCvfsOption, "iiiii");
  return option ? option(0, 100, 0, 0) : 0;
}
QZ_NATIVE(0x5576B0, func_005576b0, "ip");

int32_t func_00557700(const char* device, char* file) {
  if (func_005576b0(device) != 1) return 0;
  // The name is first copied to a shared guest buffer because snprintf must not read from the
  // field it is writing. For device "AB" and file "x" the result is "AB:x".
  char* saved = static_cast<char*>(qz_g2h(kCvfsNameBuffer));
  snprintf(saved, kCvfsNameSize, "%s", file);
  // Joined into the caller's file-name field of kCvfsNameSize bytes: a cut name would name
  // another file, so a name that does not fit is refused with a report.
  const int n = snprintf(file, kCvfsNameSize, "%s:%s", device, saved);
  if (n < 0 || static_cast<uint32_t>(n) >= kCvfsNameSize) {
    fail("cvFsOpen: the device-prefixed file name is too long");
    return -1;
  }
  return 1;
}
QZ_NATIVE(0x557700, func_00557700, "ipp");

GuestAddress func_00555fa0(char* device, char* file, const char* path) {
  if (!device || !file || !path) return 0;
  if (!device[0]) {
    const char* def = static_cast<const char*>(qz_g2h(kCvfsDefaultName));
    // The precision bounds how much of the default name is read, in case it has no terminator. It
    // is used as stored, so it must match a registered name in case as well.
    snprintf(device, kCvfsNameSize, "%.*s", static_cast<int>(kCvfsDefaultNameSize - 1), def);
    if (!device[0]) return 0;
  }
  if (func_00557700(device, file) < 0) return 0;
  const CvfsDevice* d = find_device(device);
  if (!d) {
    // When the device is unknown, the text before the colon is treated as part of the file name.
    // Without a device AB, "ab:x" goes to the default device as the whole "ab:x", so the original
    // path is copied back over the split name.
    d = find_device(static_cast<const char*>(qz_g2h(kCvfsDefaultName)));
    copy_cut(file, path, strlen(path));
    if (!d) return 0;
  }
  return d->table;
}
QZ_NATIVE(0x555FA0, func_00555fa0, "ippp");

// Only finds an entry and does not reserve it: the entry stays free until the caller stores a
// nonzero handle. A full table gives 0.
GuestAddress func_00556170() {
  for (int i = 0; i < kCvfsFiles; ++i)
    if (files()[i].handle == 0) return kCvfsFileTable + static_cast<GuestAddress>(sizeof(CvfsFile)) * i;
  return 0;
}
QZ_NATIVE(0x556170, func_00556170, "i");

GuestAddress func_00556048(const char* path, int32_t mode, int32_t argument) {
  char device[kCvfsNameSize], file[kCvfsNameSize];
  if (!path) {
    fail("cvFsOpen: the file name is null");
    return 0;
  }
  func_005561e8(device, file, path);
  if (!file[0]) {
    fail("cvFsOpen: the file name is empty");
    return 0;
  }
  const GuestAddress entry = func_00556170();
  if (!entry) {
    fail("cvFsOpen: no free file handle");
    return 0;
  }
  CvfsFile* f = qz_guest_ptr<CvfsFile>(entry);
  const GuestAddress table = func_00555fa0(device, file, path);
  f->table = table;
  // The device function is called with the file name that the lookup may have rewritten, not with
  // the caller's path.
  auto* open = table ? fn<uint32_t(const char*, int32_t, int32_t)>(table, kCvfsOpen, "ipii") : nullptr;
  const uint32_t handle = open ? open(file, mode, argument) : 0;
  // The table was already stored in the entry, so a failed open clears the entry before reporting
  // which step failed.
  if (!handle) {
    *f = {};
    fail(!table ? "cvFsOpen: no device" : !open ? "cvFsOpen: the device cannot open" : "cvFsOpen: the device did not open the file");
    return 0;
  }
  f->handle = handle;
  // The caller gets the entry's address, while the device's own handle stays inside. The other
  // calls check this address with file_of before using it.
  return entry;
}
QZ_NATIVE(0x556048, func_00556048, "ipii");

namespace {

// The device function of an open file's `offset`, or null after the report.
template <class F>
F* file_fn(GuestAddress handle, uint32_t offset, const char* sig, const char* what, CvfsFile** out) {
  // A non-null result means that the entry is valid too, so callers test only the function and
  // then use the entry. The one text covers both a bad handle and a missing function.
  CvfsFile* f = file_of(handle);
  *out = f;
  if (!f) {
    fail(what);
    return nullptr;
  }
  F* call = fn<F>(f->table, offset, sig);
  if (!call) fail(what);
  return call;
}

}  // namespace

int32_t func_00556398(GuestAddress handle) {
  CvfsFile* f = nullptr;
  auto* close = file_fn<void(uint32_t)>(handle, kCvfsClose, "vi", "cvFsClose: bad handle or no close function", &f);
  if (!close) return 0;
  // The device is called before the entry is cleared, as its handle is read from there. Clearing
  // frees the entry for the next open and makes later calls with the old address fail.
  close(f->handle);
  *f = {};
  return 0;
}
QZ_NATIVE(0x556398, func_00556398, "ii");

int32_t func_00556410(GuestAddress handle) {
  CvfsFile* f = nullptr;
  auto* tell = file_fn<int32_t(uint32_t)>(handle, kCvfsTell, "ii", "cvFsTell: bad handle or no tell function", &f);
  return tell ? tell(f->handle) : 0;
}
QZ_NATIVE(0x556410, func_00556410, "ii");

int32_t func_00556478(GuestAddress handle, int32_t offset, int32_t origin) {
  CvfsFile* f = nullptr;
  auto* seek = file_fn<int32_t(uint32_t, int32_t, int32_t)>(handle, kCvfsSeek, "iiii", "cvFsSeek: bad handle or no seek function", &f);
  return seek ? seek(f->handle, offset, origin) : 0;
}
QZ_NATIVE(0x556478, func_00556478, "iiii");

int32_t func_005564e0(GuestAddress handle, int32_t sectors, GuestAddress buffer) {
  CvfsFile* f = nullptr;
  auto* read = file_fn<int32_t(uint32_t, int32_t, uint32_t)>(handle, kCvfsRead, "iiii", "cvFsReqRd: bad handle or no read function", &f);
  return read ? read(f->handle, sectors, buffer) : 0;
}
QZ_NATIVE(0x5564E0, func_005564e0, "iiii");

int32_t func_00556668(GuestAddress handle) {
  CvfsFile* f = nullptr;
  auto* status = file_fn<int32_t(uint32_t)>(handle, kCvfsStatus, "ii", "cvFsGetStat: bad handle or no status function", &f);
  // A refused handle gives 3, where the other calls give 0. The CD device's states use the same
  // value for an error, and 0 for idle.
  return status ? status(f->handle) : 3;
}
QZ_NATIVE(0x556668, func_00556668, "ii");

int32_t func_005566d0(const char* path) {
  char device[kCvfsNameSize], file[kCvfsNameSize];
  if (!path) {
    fail("cvFsGetFileSize: the file name is null");
    return 0;
  }
  func_005561e8(device, file, path);
  // The size is asked by name and takes no file entry, so it works even when all of them are in
  // use. The device is chosen as for an open, including the fall back to the default one.
  const GuestAddress table = func_00555fa0(device, file, path);
  auto* size = table ? fn<int32_t(const char*)>(table, kCvfsFileSize, "ip") : nullptr;
  if (!size) {
    fail("cvFsGetFileSize: no device");
    return 0;
  }
  return size(file);
}
QZ_NATIVE(0x5566D0, func_005566d0, "ip");

void cvFsExecServer() {
  for (int i = 0; i < kCvfsDevices; ++i) {
    // The entry is copied before the call, so a server that changes the device table does not
    // affect the entry being used. Devices without a server function are passed over.
    const CvfsDevice d = devices()[i];
    if (!d.name[0]) continue;
    if (auto* server = fn<void()>(d.table, kCvfsServer, "v")) server();
  }
}
QZ_HOSTFN(cvFsExecServer, "v");
