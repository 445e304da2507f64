// The host file system "hst:": engine file operations over the console file calls, with one
// read buffer per file slot so that small sequential reads cost one console read per buffer.
#include <algorithm>
#include <cstring>

#include "platform/disc/console_files.h"
#include "platform/guestlib/engine_shims.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_base.h"
#include "sg/sg_fs.h"
#include "sg/sg_memory.h"

namespace {

// Serves a table of file slots from console files. qzsg_HostFsCreate allocates the file system and
// its slots, shares out the caller's buffer memory and fills the operation table with the
// functions above it. In a slot, position is where the caller continues, while after a buffered
// read the console file stands ahead of it by the bytes still held; host_read and host_seek keep
// the two in step. Slots with word48 set bypass the buffer on reads and stay busy until host_sync
// finds the transfer finished and reports completion.
constexpr uint32_t kHint = 0x401BE;
// The slot accessor steps through the array in strides of 112 bytes, so SgFile has to keep that
// size.
constexpr uint32_t kFileSize = sizeof(SgFile);
constexpr GuestAddress kRootPath = 0x7CDD28;
constexpr int32_t kFree = 1, kIdle = 2, kBusy = 3;
constexpr int32_t kPendingSeek = 4, kPendingRead = 5;

uint8_t* buffer_of(const SgFile* f) { return static_cast<uint8_t*>(qz_g2h(f->buffer)); }
// empty_buffer forces this same state to discard content, so a buffer consumed to its end also
// counts as discarded and is not reused for a seek back.
bool buffer_empty(const SgFile* f) { return f->buffer_position == f->buffer_size; }
void empty_buffer(SgFile* f) { f->buffer_position = f->buffer_size; }

int32_t host_close_fs(SgFileSystem* fs) {
  if (fs->files) sg_free_guest(fs->files);
  fs->files = 0;
  return 1;
}
GuestAddress host_root_path(GuestAddress) { return kRootPath; }

int32_t host_close(SgFile* f) {
  f->status = kFree;
  qzpc_sce_close(f->fd);
  return 1;
}

int32_t host_read(SgFile* f, void* destination, uint32_t bytes) {
  // Remembers where the transfer starts; host_sync subtracts this from position to get the
  // transferred count.
  f->word32 = f->position;
  int64_t n = bytes;
  n = std::min<int64_t>(n, f->length - f->position);
  if (n < 0) n = 0;
  auto* out = static_cast<uint8_t*>(destination);
  if (f->word48) {
    f->pending = kPendingRead;
    if (n == 0 || qzpc_sce_read(f->fd, out, static_cast<int32_t>(n)) < 0) return 0;
    f->status = kBusy;
    // The position moves on by the whole clamped count while the slot is still busy.
    f->position += n;
    return static_cast<int32_t>(n);
  }
  if (n == 0) return 0;
  // With a 2048-byte buffer at buffer_position 2000, a read of 100 takes the 48 bytes held,
  // refills, takes 52 more and leaves buffer_position at 52.
  const uint32_t held = f->buffer_size - f->buffer_position;
  const uint32_t first = static_cast<uint32_t>(std::min<int64_t>(held, n));
  std::memcpy(out, buffer_of(f) + f->buffer_position, first);
  f->buffer_position += first;
  if (first == n) {
    f->position += n;
    return static_cast<int32_t>(n);
  }
  f->status = kBusy;
  const uint32_t rest = static_cast<uint32_t>(n - first);
  uint32_t total = first;
  // A remainder smaller than the buffer is worth a refill. A larger one goes straight to the
  // destination, and the buffer, drained just above, stays empty. A buffer size of 0 therefore
  // makes every read direct.
  if (rest < f->buffer_size) {
    const int32_t got = qzpc_sce_read(f->fd, buffer_of(f), static_cast<int32_t>(f->buffer_size));
    if (got >= 0 && static_cast<uint32_t>(got) >= rest) {
      f->buffer_position = rest;
      std::memcpy(out + first, buffer_of(f), rest);
      total += rest;
    } else {
      // A console read that brings less than the file's size promised keeps nothing of it: the
      // buffer stays empty and the console file goes back to where the read stopped.
      empty_buffer(f);
      qzpc_sce_lseek(f->fd, static_cast<int32_t>(f->position + first), 0);
    }
  } else {
    const int32_t got = qzpc_sce_read(f->fd, out + first, static_cast<int32_t>(rest));
    if (got > 0) total += static_cast<uint32_t>(got);  // a failed console read adds nothing
  }
  f->status = kIdle;
  f->position += total;
  return static_cast<int32_t>(total);
}

int32_t host_write(SgFile* f, const void* source, uint32_t bytes) {
  f->status = kBusy;
  int32_t r = qzpc_sce_write(f->fd, source, static_cast<int32_t>(bytes));
  f->status = kIdle;
  // With word48 set, a console result that is not negative counts as the full request.
  if (f->word48) r = r < 0 ? 0 : static_cast<int32_t>(bytes);
  if (r <= 0) return 0;
  f->position += r;
  // Reads and seeks are clamped to length, so it must grow for the new bytes to be reachable.
  if (f->position > f->length) f->length = f->position;
  return r;
}

void* host_seek(int64_t* out, SgFile* f, int32_t offset, int32_t origin) {
  int64_t target;
  switch (origin) {
    case 1: target = offset; break;
    case 2: target = f->position + offset; break;
    // From the end the file layer's rule holds: an offset of -n lands n bytes before the end.
    case 3: target = f->length + offset; break;
    default:
      out[0] = -1;
      out[1] = 0;
      return out;
  }
  target = std::clamp<int64_t>(target, 0, f->length);
  // low and high are the file offsets of the buffer's two ends. With position 5000 and
  // buffer_position 100 of 2048 they are 4900 and 6948, and a seek to 4950 just sets
  // buffer_position to 50.
  const int64_t low = f->position - f->buffer_position;
  const int64_t high = f->position + (f->buffer_size - f->buffer_position);
  if (buffer_empty(f) || target < low || target > high) {
    f->status = kBusy;
    empty_buffer(f);
    f->position = target;
    qzpc_sce_lseek(f->fd, static_cast<int32_t>(target), 0);
    if (!f->word48) f->status = kIdle;
  } else {
    f->buffer_position = static_cast<uint32_t>(f->buffer_position + (target - f->position));
    f->position = target;
    if (f->word48) qzsg_FsFileComplete(f);
  }
  std::memcpy(out, &f->position, 16);
  return out;
}

int32_t host_sync(SgFile* f, int32_t wait) {
  // A free slot gets kIdle here too; host_status tests for kFree first to tell them apart.
  if (f->status != kBusy) return kIdle;
  if (f->pending == kPendingSeek) {
    f->status = kIdle;
  } else {
    for (;;) {
      // Starts at 0, so a call that stores nothing counts as finished. With wait set the loop
      // polls without pause.
      uint32_t busy = 0;
      qzpc_sce_ioctl(f->fd, 1, &busy);
      if (busy == 0) {
        f->status = kIdle;
        if (f->pending == kPendingRead) f->transferred = static_cast<uint32_t>(f->position - f->word32);
        break;
      }
      f->transferred = 0;
      if (!wait) return kBusy;
    }
  }
  if (f->word48) qzsg_FsFileComplete(f);
  return f->status;
}

int32_t host_status(SgFile* f) {
  if (f->status == kFree) return kFree;
  host_sync(f, 0);
  return f->status;
}
int32_t host_abort(SgFile* f) {
  f->status = kFree;
  return 1;
}
int32_t host_end_of_file(SgFile* f) { return f->position == -1 || f->position >= f->length; }
int32_t host_exists(void* fs, GuestAddress path) {
  return qzsg_FsFileExists(fs, static_cast<const char*>(qz_g2h(path)));
}


}  // namespace

// The first letter stands for the result and the rest for the arguments, p for pointers and i for
// integers or guest addresses. The strings must agree with those passed to sg_host_fn in
// qzsg_HostFsCreate.
QZ_HOSTFN(host_close_fs, "ip");
QZ_HOSTFN(host_root_path, "ii");
QZ_HOSTFN(host_close, "ip");
QZ_HOSTFN(host_read, "ippi");
QZ_HOSTFN(host_write, "ippi");
QZ_HOSTFN(host_seek, "pppii");
QZ_HOSTFN(host_sync, "ipi");
QZ_HOSTFN(host_status, "ip");
QZ_HOSTFN(host_abort, "ip");
QZ_HOSTFN(host_end_of_file, "ip");
QZ_HOSTFN(host_exists, "ipi");

void* qzsg_HostFsCreate(int32_t count, void* buffers, int32_t bufferSize, const char* prefix, const char* name) {
  if (qzsg_FsManagerFind(name)) return nullptr;
  auto* fs = static_cast<SgFileSystem*>(sg_malloc(sizeof(SgFileSystem), kHint));
  if (!fs) return nullptr;
  fs->get_file = sg_host_fn(&func_004c0830, "iii");  // the slot accessor: file array + 112 x index
  fs->close_fs = sg_host_fn(&host_close_fs, "ip");
  fs->root_path = sg_host_fn(&host_root_path, "ii");
  fs->open = sg_host_fn(&qzonly_func_003de2f0, "iiiii");  // the host file open
  fs->close = sg_host_fn(&host_close, "ip");
  fs->read = sg_host_fn(&host_read, "ippi");
  fs->write = sg_host_fn(&host_write, "ippi");
  fs->seek = sg_host_fn(&host_seek, "pppii");
  fs->sync = sg_host_fn(&host_sync, "ipi");
  fs->abort = sg_host_fn(&host_abort, "ip");
  fs->end_of_file = sg_host_fn(&host_end_of_file, "ip");
  fs->file_status = sg_host_fn(&host_status, "ip");
  fs->exists = sg_host_fn(&host_exists, "ipi");
  const uint32_t n = count > 0 ? static_cast<uint32_t>(count) : 0;
  auto* files = static_cast<SgFile*>(sg_calloc(n, kFileSize, kHint));
  // With a count of 0 or less a null array is no failure, and the file system is made without
  // slots.
  if (!files && n) {
    sg_free(fs);
    return nullptr;
  }
  fs->files = files ? qz_h2g(files) : 0;
  const GuestAddress memory = buffers ? qz_h2g(buffers) : 0;
  for (uint32_t i = 0; i < n; ++i) {
    files[i].owner = qz_h2g(fs);
    files[i].buffer = memory + i * static_cast<uint32_t>(bufferSize);
    files[i].buffer_size = static_cast<uint32_t>(bufferSize);
  }
  // The table and slots are complete before this call; if it refuses, both allocations are
  // released again.
  if (qzsg_FsInit(fs, count, name, prefix) != 1) {
    if (files) sg_free(files);
    sg_free(fs);
    return nullptr;
  }
  return fs;
}
QZ_NATIVE(0x4C0FD0, qzsg_HostFsCreate, "pipipp");
