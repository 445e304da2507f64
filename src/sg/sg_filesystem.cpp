// The engine's file-system manager and file interface.
#include <cstring>

#include "platform/guestlib/engine_shims.h"
#include "platform/guestlib/gport.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/kernel.h"
#include "platform/runtime/registry.h"
#include "sg/sg_fs.h"
#include "sg/sg_memory.h"

namespace {

// Longest device prefix, colon included, that qzsg_FsManagerFindForPath compares; its buffer has
// one byte more for the terminator.
constexpr uint32_t kPrefixMax = 111;
constexpr GuestAddress kCharClassTable = 0x7BE9C8;

SgFileSystemManager* manager() { return qz_guest_ptr<SgFileSystemManager>(kSgFsManager); }
// Guest address 0 and the null pointer stand for each other here and in g, which is how the loops
// over the list find its end.
SgFileSystem* fs_at(GuestAddress a) { return a ? qz_guest_ptr<SgFileSystem>(a) : nullptr; }
GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }

// Reporting only informs the callback, if one is set; the caller still has to return its own
// failure.
void report(int32_t code) {
  if (const GuestAddress fn = manager()->errorCallback)
    qz_fn_call_target<void(int32_t)>(fn, qz_fn_sig_parse("vi"))(code);
}

// Folds ASCII letters only, independent of the locale.
char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool equal_ignoring_case(const char* a, const char* b) {
  for (;; ++a, ++b) {
    // Comparing before testing for the end handles unequal lengths: the shorter string's zero
    // differs from the other's character, so the next line is reached with a zero only when both
    // end together.
    if (fold(*a) != fold(*b)) return false;
    if (!*a) return true;
  }
}

// Slots are reached through the file system's own guest function, which may answer null; callers
// check for it.
SgFile* file_slot(SgFileSystem* fs, int32_t i) {
  void* f = qz_fn_call_target<void*(void*, int32_t)>(fs->get_file, qz_fn_sig_parse("ppi"))(fs, i);
  return static_cast<SgFile*>(f);
}

void wait_sema() { func_005031a0(static_cast<int>(qz_guest_read32(kSgFsSemaphoreWord))); }
void signal_sema() { func_00503180(static_cast<int>(qz_guest_read32(kSgFsSemaphoreWord))); }

// The seek result lives in guest memory, where the file system's seek writes it: a zeroed
// 160-byte scratch, large enough for every file system's result record (the line reader's too).
GuestAddress seek_result() {
  // Allocated at the first seek and then shared by later ones, so each seek may overwrite the
  // result before it.
  static GuestAddress block = 0;
  if (!block) {
    block = qz_gport_alloc(160, 16);
    std::memset(qz_g2h(block), 0, 160);
  }
  return block;
}

// A token counts wherever it stands in the mode string. The tokens lie 4 bytes apart in guest
// memory.
bool has_token(const char* mode, int i) {
  return std::strstr(mode, static_cast<const char*>(qz_g2h(kSgFsModeTokens + 4 * static_cast<uint32_t>(i)))) != nullptr;
}

}  // namespace

// Forgets the registered file systems, the default and the callback without notifying them. The
// semaphore id must be stored before files are opened or closed, as both wait on it.
int32_t qzsg_FsManagerOpen(int32_t limit) {
  SgFileSystemManager* m = manager();
  m->maximum = limit;
  m->first = 0;
  m->count = 0;
  m->errorCallback = 0;
  qz_guest_write32(kSgFsDefaultWord, 0);
  m->semaphore[0] = 1;
  m->semaphore[1] = 1;
  m->semaphore[2] = 1;
  const int32_t id = func_00503160(m->semaphore);
  qz_guest_write32(kSgFsSemaphoreWord, static_cast<uint32_t>(id));
  m->open = 1;
  return id;
}
QZ_NATIVE(0x4BFBB0, qzsg_FsManagerOpen, "ii");

int32_t qzsg_FsManagerCanAdd() {
  const SgFileSystemManager* m = manager();
  // A limit of 0 or less means no limit. With a limit of 4, the fifth file system is refused.
  if (m->maximum > 0 && m->count >= static_cast<uint32_t>(m->maximum)) {
    report(kSgFsLimit);
    return 0;
  }
  return 1;
}

SgFileSystemManager* qzsg_FsManagerGet() { return manager(); }

// The length test keeps a name that fills the 8-byte field or overruns it from matching on its
// first 8 bytes. A miss is reported to the error callback, even when the caller hopes for one, as
// qzsg_FsManagerRegister does.
void* qzsg_FsManagerFind(const char* name) {
  for (SgFileSystem* fs = fs_at(manager()->first); fs; fs = fs_at(fs->next))
    if (std::strncmp(fs->name, name, sizeof fs->name) == 0 && std::strlen(name) < sizeof fs->name) return fs;
  report(kSgFsNotFound);
  return nullptr;
}

int32_t qzsg_FsManagerRegister(void* record) {
  auto* fs = static_cast<SgFileSystem*>(record);
  SgFileSystemManager* m = manager();
  if (m->maximum > 0 && m->count >= static_cast<uint32_t>(m->maximum)) {
    report(kSgFsLimit);
    return 0;
  }
  if (qzsg_FsManagerFind(fs->name)) return 0;
  // The attach hook runs before the record is linked, so a lookup made from the hook does not find
  // it yet.
  qzsg_FsNotify(fs, 1);
  // New entries go to the front of the list, so of two file systems with the same prefix the later
  // one is found first.
  fs->next = m->first;
  m->first = g(fs);
  ++m->count;
  return 1;
}
QZ_NATIVE(0x4BFC80, qzsg_FsManagerRegister, "ip");

// The whole prefix must match. A miss is not reported, because qzsg_FsManagerFindForPath may still
// try a longer one.
void* qzsg_FsManagerFindByPrefix(const char* prefix) {
  for (SgFileSystem* fs = fs_at(manager()->first); fs; fs = fs_at(fs->next))
    if (fs->prefix && equal_ignoring_case(static_cast<const char*>(qz_g2h(fs->prefix)), prefix)) return fs;
  return nullptr;
}

// Tries the text up to each colon in turn, colon included: "a:b:c" is looked up as "a:" and then
// "a:b:". If neither is known, the default file system serves the path. With an empty list the
// search fails before the default is considered.
void* qzsg_FsManagerFindForPath(const char* path) {
  if (!manager()->first) {
    report(kSgFsNotFound);
    return nullptr;
  }
  char prefix[kPrefixMax + 1];
  for (const char* colon = std::strchr(path, ':'); colon; colon = std::strchr(colon + 1, ':')) {
    size_t n = static_cast<size_t>(colon - path) + 1;
    // Cuts the text so that it and its terminator fit the 112-byte buffer.
    if (n > kPrefixMax) n = kPrefixMax;
    std::memcpy(prefix, path, n);
    prefix[n] = 0;
    if (void* fs = qzsg_FsManagerFindByPrefix(prefix)) return fs;
  }
  if (const GuestAddress d = qz_guest_read32(kSgFsDefaultWord)) return fs_at(d);
  report(kSgFsNotFound);
  return nullptr;
}

// Null clears the default. The record is not checked against the list.
int32_t qzsg_FsManagerSetDefault(void* fs) {
  qz_guest_write32(kSgFsDefaultWord, g(fs));
  return 1;
}
QZ_NATIVE(0x4C0230, qzsg_FsManagerSetDefault, "ip");

// A free name is the 0 result, yet it still sends kSgFsNotFound to the error callback, so a normal
// qzsg_FsInit triggers one report.
int32_t qzsg_FsNameTaken(const char* name) {
  for (SgFileSystem* fs = fs_at(manager()->first); fs; fs = fs_at(fs->next)) {
    if (std::strncmp(fs->name, name, sizeof fs->name) == 0 && std::strlen(name) < sizeof fs->name) {
      report(kSgFsNameTaken);
      return 1;
    }
  }
  report(kSgFsNotFound);
  return 0;
}

// Prepares a record but does not link it; qzsg_FsManagerRegister does that. Only 1 means success.
// With a count above 0, get_file must already be set, since the slots are reached through it. The
// attach hook is cleared at the end, so a hook meant for registration has to be set between the
// two calls.
int32_t qzsg_FsInit(void* record, int32_t count, const char* name, const char* prefix) {
  auto* fs = static_cast<SgFileSystem*>(record);
  if (!qzsg_FsManagerCanAdd()) return kSgFsFull;
  if (qzsg_FsNameTaken(name)) return kSgFsNotFound;
  // The name is cut to its 8-byte field so that a long one cannot run into the file array word.
  std::strncpy(fs->name, name, sizeof fs->name - 1);
  // strncpy writes no terminator when the name has 7 characters or more.
  fs->name[sizeof fs->name - 1] = 0;
  fs->file_count = count;
  fs->async = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (SgFile* f = file_slot(fs, i)) {
      f->status = 1;
      f->word48 = static_cast<int32_t>(fs->async);
    }
  }
  fs->prefix = 0;
  // The prefix setter reads guest memory: a caller's text outside it (a host static) is handed
  // over through a guest copy.
  GuestAddress text = 0;
  GuestAddress staged = 0;
  if (!qz_h2g_in_guest(prefix, &text)) {
    const size_t n = std::strlen(prefix) + 1;
    staged = sg_malloc_guest(static_cast<uint32_t>(n), 0x401BE);
    if (!staged) return 0;  // no memory, as the setter itself reports it
    std::memcpy(qz_g2h(staged), prefix, n);
    text = staged;
  }
  const int32_t r = func_004bfa70(g(fs), text);
  // The staged copy lives only for the setter call, so the setter must not keep its address.
  if (staged) sg_free_guest(staged);
  if (r != 1) return r;
  fs->status = 2;
  fs->attach = 0;
  return 1;
}
QZ_NATIVE(0x4BF6E0, qzsg_FsInit, "ipipp");

// Claims a free slot (status 1), then asks the file system to open the path in it. The slot is the
// caller's until qzsg_SgFclose, and goes back at once if the open fails.
SgFile* qzsg_FsOpenFile(void* record, const char* path, uint32_t flags, GuestAddress callback, GuestAddress data) {
  auto* fs = static_cast<SgFileSystem*>(record);
  if (!fs) {
    report(kSgFsNullFs);
    return nullptr;
  }
  SgFile* file = nullptr;
  // The search and the claim share one hold of the semaphore; otherwise two threads could pick the
  // same free slot. It is released before the callback or the file system's open runs.
  wait_sema();
  for (int32_t i = 0; i < fs->file_count; ++i) {
    SgFile* f = file_slot(fs, i);
    if (f && f->status == 1) {
      f->status = 5;
      file = f;
      break;
    }
  }
  signal_sema();
  if (!file) {
    manager()->lastError = kSgFsNoSlot;
    report(kSgFsNoSlot);
    return nullptr;
  }
  if ((flags & kSgFileAsync) || file->word48) {
    // Marks an open as the pending operation; qzsg_FsFileComplete later passes this number to the
    // callback.
    file->pending = 2;
    file->callback = callback;
    file->callback_data = data;
  }
  // An asynchronous file system makes the request asynchronous too, whatever flags the caller
  // gave.
  if (fs->async) {
    file->pending = 2;
    file->callback = callback;
    file->callback_data = data;
    flags |= kSgFileAsync;
  }
  const int32_t r = qz_fn_call_target<int32_t(void*, void*, GuestAddress, uint32_t)>(fs->open, qz_fn_sig_parse("ippii"))(
      fs, file, g(path), flags);
  if (r == 1) {
    file->opened = 2;
    return file;
  }
  file->status = 1;
  return nullptr;
}

int32_t qzsg_FsFileExists(void* fs, const char* path) {
  SgFile* f = qzsg_FsOpenFile(fs, path, kSgFileRead, 0, 0);
  if (!f) return 0;
  qzsg_SgFclose(f);
  return 1;
}

// Kind 1 selects the attach hook, kind 2 the second one, and other kinds do nothing. The hook
// receives the name, not the record.
void qzsg_FsNotify(void* record, int32_t kind) {
  auto* fs = static_cast<SgFileSystem*>(record);
  const GuestAddress fn = kind == 1 ? fs->attach : kind == 2 ? fs->notify2 : 0;
  if (fn) qz_fn_call_target<void(char*)>(fn, qz_fn_sig_parse("vp"))(fs->name);
}

// The callback runs only for an asynchronous file with an operation under way. A seek (4) passes
// the new position, other operations the bytes transferred.
void qzsg_FsFileComplete(SgFile* file) {
  const int32_t op = file->pending;
  if (file->word48 && op != 1 && file->callback) {
    const uint32_t value = op == 4 ? static_cast<uint32_t>(file->position) : file->transferred;
    // Set back to idle before the callback, so that an operation the callback starts is not wiped
    // out afterwards.
    file->pending = 1;
    qz_fn_call_target<void(SgFile*, uint32_t, int32_t, int32_t, GuestAddress)>(
        file->callback, qz_fn_sig_parse("vpiiii"))(file, value, file->status, op, file->callback_data);
    return;
  }
  file->pending = 1;
}

SgFile* qzsg_SgFopen(const char* path, const char* mode) {
  const bool t0 = has_token(mode, 0), t1 = has_token(mode, 1), t2 = has_token(mode, 2), t3 = has_token(mode, 3),
             t4 = has_token(mode, 4);
  // Token 2 alone gives 1 and token 3 alone gives 6; with token 0 they give 11 and 7. Token 4 then
  // reworks the result: tokens 2 and 4 make 1 | 10 = 11, and token 1 adds 4 for 15. Token 1 has no
  // effect without token 4.
  uint32_t flags = (t2 ? (t0 ? 11u : 1u) : 0u) | (t3 ? (t0 ? 7u : 6u) : 0u);
  if (t4) flags = (t0 ? (t3 ? 15u : 11u) : flags | 10u) + (t1 ? 4u : 0u);
  void* fs = qzsg_FsManagerFindForPath(path);
  if (!fs) return nullptr;
  return qzsg_FsOpenFile(fs, path, flags, 0, 0);
}

int32_t qzsg_SgFclose(SgFile* file) {
  // Held across the close call, so qzsg_FsOpenFile cannot claim the slot, already marked free,
  // until the file system is done with it.
  wait_sema();
  file->status = 1;
  SgFileSystem* fs = fs_at(file->owner);
  if (fs && fs->close) qz_fn_call_target<int32_t(SgFile*)>(fs->close, qz_fn_sig_parse("ip"))(file);
  signal_sema();
  return 0;
}

// Mended: a size x count past 32 bits is refused (-1, as for size 0) rather than cut to its low bits.
static bool product_fits(uint32_t size, uint32_t count) { return uint64_t{size} * count <= 0xFFFFFFFFull; }

int32_t qzsg_SgFread(void* buffer, uint32_t size, uint32_t count, SgFile* file) {
  if (size == 0 || !product_fits(size, count)) return -1;
  SgFileSystem* fs = fs_at(file->owner);
  const int32_t n = qz_fn_call_target<int32_t(SgFile*, void*, uint32_t)>(fs->read, qz_fn_sig_parse("ippi"))(
      file, buffer, size * count);
  // Counts whole items: 10 bytes read at size 4 answer 2, though the last 2 bytes are in the
  // buffer as well. Zero and negative results pass through unchanged.
  return n <= 0 ? n : static_cast<int32_t>(static_cast<uint32_t>(n) / size);
}

int32_t SgFwrite(const void* buffer, uint32_t size, uint32_t count, SgFile* file) {
  if (size == 0 || !product_fits(size, count)) return -1;
  SgFileSystem* fs = fs_at(file->owner);
  const int32_t n = qz_fn_call_target<int32_t(SgFile*, const void*, uint32_t)>(fs->write, qz_fn_sig_parse("ippi"))(
      file, buffer, size * count);
  return n <= 0 ? n : static_cast<int32_t>(static_cast<uint32_t>(n) / size);
}
QZ_NATIVE(0x4C0420, SgFwrite, "ipiip");

int32_t qzsg_SgFseek(SgFile* file, int32_t offset, int32_t origin) {
  if (file->word48) {
    // Operation 4 tells qzsg_FsFileComplete to hand over the position.
    file->pending = 4;
    file->status = 3;
  }
  if (origin < 0 || origin > 2) return -1;
  SgFileSystem* fs = fs_at(file->owner);
  // The file system numbers origins from 1, so 0 to 2 become 1 to 3. Its result is not examined; 0
  // means only that the request was passed on.
  qz_fn_call_target<void*(void*, SgFile*, int32_t, int32_t)>(fs->seek, qz_fn_sig_parse("pppii"))(
      qz_g2h(seek_result()), file, offset, origin + 1);
  return 0;
}

int32_t qzsg_SgFeof(SgFile* file) {
  SgFileSystem* fs = fs_at(file->owner);
  return qz_fn_call_target<int32_t(SgFile*)>(fs->end_of_file, qz_fn_sig_parse("ip"))(file);
}

int32_t qzsg_SgFexist(const char* path) {
  auto* fs = static_cast<SgFileSystem*>(qzsg_FsManagerFindForPath(path));
  if (!fs) return 0;
  return qz_fn_call_target<int32_t(void*, GuestAddress)>(fs->exists, qz_fn_sig_parse("ipi"))(fs, g(path));
}

// Cuts after the first colon only, so "a:b:c" becomes "b:c". The result points into the caller's
// string.
GuestAddress qzsg_FsStripDevice(GuestAddress path) {
  const char* p = static_cast<const char*>(qz_g2h(path));
  const char* colon = std::strchr(p, ':');
  return colon ? path + static_cast<uint32_t>(colon - p) + 1 : path;
}
QZ_NATIVE(0x4BF7E0, qzsg_FsStripDevice, "ii");

// Joins the two texts with nothing between them, and replaces slashes of either kind in the path
// but not in the prefix. "ab" and "cd" need a size of 5, terminator included; a smaller one
// answers 0 and writes nothing.
GuestAddress qzsg_FsJoinPath(GuestAddress buffer, uint32_t size, GuestAddress prefix, GuestAddress path,
                             int32_t separator) {
  const char* pre = static_cast<const char*>(qz_g2h(prefix));
  const char* rest = static_cast<const char*>(qz_g2h(path));
  const uint64_t a = std::strlen(pre), b = std::strlen(rest);
  // Size 0 is tested first because size - 1 would wrap, and the 64-bit sum cannot overflow.
  if (size == 0 || a + b > uint64_t{size} - 1) return 0;
  char* out = static_cast<char*>(qz_g2h(buffer));
  std::memcpy(out, pre, a);
  for (uint64_t i = 0; i < b; ++i) out[a + i] = rest[i] == '/' || rest[i] == '\\' ? static_cast<char>(separator) : rest[i];
  out[a + b] = 0;
  return buffer;
}
QZ_NATIVE(0x4BF880, qzsg_FsJoinPath, "iiiiii");

// Absolute means a leading backslash, or a first character with class bits 1 or 2 followed by a
// colon. A leading forward slash alone does not count.
int32_t qzsg__rwpathisabsolute(const char* path) {
  if (!path) return 0;
  if (path[0] == '\\') return 1;
  const auto* table = static_cast<const uint8_t*>(qz_g2h(kCharClassTable));
  const int8_t c = static_cast<int8_t>(path[0]);
  return (table[c] & 3) && path[1] == ':' ? 1 : 0;
}
