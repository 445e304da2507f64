// The engine's file systems of the file service: "hst:" (the engine's host file system), "pak:"
// over the file cache (the default, so that the engine's stream readers open files an archive
// has brought into memory) and "hdd:" over the console's "pfs0:" partition; and the thin entries
// that open sound streams and middleware partitions by game path, and start a movie.
#include <cstdio>
#include <cstring>

#include "Kernel/h_cdvd.h"
#include "Kernel/main.h"
#include "platform/disc/console_files.h"
#include "platform/disc/middleware_fs.h"
#include "platform/disc/partition.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "platform/sound/sound.h"
#include "sg/sg.h"
#include "sg/sg_stream.h"

namespace {

constexpr int32_t kMountFiles = 5;
constexpr int32_t kMountBufferSize = 2048;
constexpr GuestAddress kEngineStringCopyWord = 0x96013C;
constexpr GuestAddress kPartitionData = 0x638320;
constexpr GuestAddress kNoName = 1;

// ---- Engine and console calls (replaceable by tests) ----

const HCdvdFsEngine kEngineCalls = {qzsg_FsManagerOpen, qzsg_HostFsCreate, qzsg_FsManagerFind,
                                    qzsg_FsInit,        qzsg_FsManagerRegister, qzsg_FsManagerSetDefault};
const HCdvdFsEngine* sEngine = &kEngineCalls;

const HCdvdConsoleFiles kConsoleCalls = {func_00508670, func_00508900, func_00508a78,
                                         func_00508cb8, func_00508f28, func_0050a888};
const HCdvdConsoleFiles* sConsole = &kConsoleCalls;

// The device prefix and the name of the mount in progress.
char sMountPrefix[8];
char sMountName[8];

// The engine's string copy (destination, source), through its guest function word.
void engine_string_copy(char* destination, const char* source) {
  const GuestAddress fn = qz_guest_read32(kEngineStringCopyWord);
  if (fn) {
    qz_fn_call_target<void*(char*, const char*)>(fn, qz_fn_sig_parse("ppp"))(destination, source);
  } else {
    // Before the engine has installed it: the same copy, bounded by the 8-byte statics.
    std::strncpy(destination, source, 7);
    destination[7] = 0;
  }
}

void set_mount(const char* prefix, const char* name) {
  engine_string_copy(sMountPrefix, prefix);
  engine_string_copy(sMountName, name);
}

template <class F>
GuestAddress callback(F* fn, const char* signature) {
  return qz_fn_h2g_sig(reinterpret_cast<const void*>(fn), signature);
}

SgFile* header(void* file) { return static_cast<SgFile*>(file); }
HCdvdPakFile* pak(void* file) { return static_cast<HCdvdPakFile*>(file); }
HCdvdHddFile* hdd(void* file) { return static_cast<HCdvdHddFile*>(file); }

// The file object at `index` of a file system with objects of `size` bytes, or null.
void* file_slot(void* fs, int32_t index, uint32_t size) {
  const SgFileSystem* r = static_cast<const SgFileSystem*>(fs);
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(r->file_count)) return nullptr;
  return qz_g2h(r->files + size * static_cast<uint32_t>(index));
}

void free_files(void* fs) {
  SgFileSystem* r = static_cast<SgFileSystem*>(fs);
  if (r->files) kwln::sg_free(qz_g2h(r->files));
}

// A new record with its file objects; null when the name is taken or memory runs out.
SgFileSystem* create_file_system(int32_t count, void* buffers, int32_t buffer_size, const char* prefix,
                                 const char* name, uint32_t file_size, void (*fill)(SgFileSystem*)) {
  if (sEngine->find(name)) return nullptr;
  auto* fs = static_cast<SgFileSystem*>(kwln::sg_calloc(1, sizeof(SgFileSystem), kCdvdAllocHint));
  if (!fs) return nullptr;
  fill(fs);
  void* files = count > 0 ? kwln::sg_calloc(static_cast<uint32_t>(count), file_size, kCdvdAllocHint) : nullptr;
  fs->files = files ? qz_h2g(files) : 0;
  if (files) {
    const GuestAddress base = qz_h2g(buffers);
    for (int32_t i = 0; i < count; ++i) {
      SgFile* f = header(static_cast<uint8_t*>(files) + file_size * static_cast<uint32_t>(i));
      f->owner = qz_h2g(fs);
      f->buffer = base + static_cast<uint32_t>(buffer_size) * static_cast<uint32_t>(i);
      f->buffer_size = static_cast<uint32_t>(buffer_size);
    }
  }
  const int32_t r = sEngine->init(fs, count, name, prefix);
  if (r != 1) qzpf_printf("#### sgtFSInitError = %d\n", 0, r);
  return fs;
}

// ---- The file cache as seen by "pak:" ----

// The first cache entry (index order) whose normalised name equals the normalised request form
// of `name`, or null.
HCdvdCacheEntry* find_cache_entry(GuestAddress name) {
  if (name == kNoName || name == 0) return nullptr;
  char request[256] = {};
  if (!H_Cdvd_MakeRequestName(static_cast<const char*>(qz_g2h(name)), request)) return nullptr;
  char key[256] = {};
  H_Cdvd_NormalizePath(request, key);
  auto* cache = qz_guest_ptr<HCdvdCacheEntry>(kCdvdCache);
  for (int i = 0; i < kCdvdCacheEntries; ++i) {
    if (!cache[i].in_use) continue;
    char stored[sizeof cache[i].name + 1] = {};
    std::memcpy(stored, cache[i].name, sizeof cache[i].name);
    char normalised[256] = {};
    H_Cdvd_NormalizePath(stored, normalised);
    if (std::strcmp(normalised, key) == 0) return &cache[i];
  }
  return nullptr;
}

void fill_archive(SgFileSystem* fs) {
  fs->get_file = callback(H_Cdvd_StreamGetSlot, "ppi");
  fs->close_fs = callback(H_Cdvd_StreamContextFree, "vp");
  fs->open = callback(H_Cdvd_StreamAttachCacheEntry, "ippi");
  fs->close = callback(H_Cdvd_StreamNoop, "vp");
  fs->read = callback(H_Cdvd_StreamReadChunk, "ippi");
  fs->write = 0;
  fs->seek = callback(H_Cdvd_StreamSeek, "pppii");
  fs->end_of_file = callback(H_Cdvd_StreamComplete, "ip");
  fs->exists = callback(H_Cdvd_IsCached, "ipi");
}

void fill_hdd(SgFileSystem* fs) {
  fs->get_file = callback(H_Cdvd_FileContextSlot, "ppi");
  fs->close_fs = callback(H_Cdvd_FileContextFree, "vp");
  fs->open = callback(H_Cdvd_HddFileOpen, "ipppi");
  fs->close = callback(H_Cdvd_HddFileClose, "ip");
  fs->read = callback(H_Cdvd_SlotRead, "ippi");
  fs->write = callback(H_Cdvd_SlotWrite, "ippi");
  fs->seek = callback(H_Cdvd_SlotSeek, "pppii");
  fs->end_of_file = callback(func_001028d0, "ip");
  fs->exists = callback(H_Cdvd_HddFileExists, "ipp");
}

// ---- "hdd:" paths ----

// "pfs0:" + the name without its "hdd:" prefix, in a static buffer the console calls can reach
// by guest address. Names too long for the buffer are cut.
char sHddPath[256];
GuestAddress hdd_path(const char* name) {
  const size_t n = std::strlen(name);
  const char* rest = name + (n < 4 ? n : 4);
  std::snprintf(sHddPath, sizeof sHddPath, "pfs0:%s", rest);
  return qz_h2g(sHddPath);
}
char sPfsRoot[] = "pfs0:";

// ---- Middleware entries ----

char sStreamName[256];  // the path in request form
char sStreamFile[256];  // "VOL:" + the file name
char sStreamDir[256];   // the directory in request form

// Converts and splits a game path into the given buffers (256 bytes each); false when the path is
// refused.
bool split_path_into(const char* path, char* name, char* file, char* dir) {
  std::memset(name, 0, 256);
  std::memset(file, 0, 256);
  std::memset(dir, 0, 256);
  if (!H_Cdvd_MakeRequestName(path, name)) return false;
  H_Cdvd_SplitPath(name, file, dir);
  return true;
}

// Converts and splits a game path into the stream statics; false when the path is refused.
bool split_stream_path(const char* path) { return split_path_into(path, sStreamName, sStreamFile, sStreamDir); }

}  // namespace

void H_Cdvd_UseFsEngine(const HCdvdFsEngine* engine) { sEngine = engine ? engine : &kEngineCalls; }
void H_Cdvd_UseConsoleFiles(const HCdvdConsoleFiles* files) { sConsole = files ? files : &kConsoleCalls; }

// ---- Mounting ----

void H_Cdvd_InitFileSystems() {
  sEngine->open_manager(-1);
  sg_set_stream_namer(H_Cdvd_CacheNameAt);  // a line about a model read from memory names its file

  set_mount("hst:", "hst");
  void* host = sEngine->host_create(kMountFiles, qz_g2h(kCdvdHostBuffers), kMountBufferSize, sMountPrefix, sMountName);
  if (!host) return;
  if (!sEngine->register_fs(host)) {
    func_005225a8(" (host) error file system\n");
    return;
  }

  set_mount("pak:", "pak");
  void* archive =
      H_Cdvd_CreateArchiveFileSystem(kMountFiles, qz_g2h(kCdvdPakBuffers), kMountBufferSize, sMountPrefix, sMountName);
  if (archive && sEngine->register_fs(archive))
    sEngine->set_default(archive);
  else
    func_005225a8(" (pak)error file system\n");

  set_mount("hdd:", "hdd");
  void* disk = H_Cdvd_CreateHddFileSystem(kMountFiles, qz_g2h(kCdvdHddBuffers), kMountBufferSize, sMountPrefix, sMountName);
  if (!disk || !sEngine->register_fs(disk)) func_005225a8(" (hdd)file system\n");
}
QZ_NATIVE(0x101C70, H_Cdvd_InitFileSystems, "v");

void* H_Cdvd_CreateArchiveFileSystem(int32_t count, void* buffers, int32_t buffer_size, const char* prefix,
                                     const char* name) {
  return create_file_system(count, buffers, buffer_size, prefix, name, sizeof(HCdvdPakFile), fill_archive);
}
QZ_NATIVE(0x101AD0, H_Cdvd_CreateArchiveFileSystem, "pipipp");

void* H_Cdvd_CreateHddFileSystem(int32_t count, void* buffers, int32_t buffer_size, const char* prefix,
                                 const char* name) {
  return create_file_system(count, buffers, buffer_size, prefix, name, sizeof(HCdvdHddFile), fill_hdd);
}
QZ_NATIVE(0x102E50, H_Cdvd_CreateHddFileSystem, "pipipp");

// ---- "pak:" callbacks ----

void* H_Cdvd_StreamGetSlot(void* fs, int32_t index) { return file_slot(fs, index, sizeof(HCdvdPakFile)); }
QZ_HOSTFN(H_Cdvd_StreamGetSlot, "ppi");

void H_Cdvd_StreamContextFree(void* fs) { free_files(fs); }
QZ_HOSTFN(H_Cdvd_StreamContextFree, "vp");

int32_t H_Cdvd_StreamAttachCacheEntry(void*, void* file, GuestAddress name) {
  const HCdvdCacheEntry* entry = find_cache_entry(name);
  if (!entry) return 2;
  HCdvdPakFile* f = pak(file);
  f->entry = *entry;
  f->entry.position = 0;
  SgFile* h = header(file);
  h->length = entry->size;
  h->position = 0;
  h->word32 = 0;
  h->word48 = 0;
  h->status = 2;
  h->word60 = 1;
  return 1;
}
QZ_HOSTFN(H_Cdvd_StreamAttachCacheEntry, "ippi");

void H_Cdvd_StreamNoop(void*) {}
QZ_HOSTFN(H_Cdvd_StreamNoop, "vp");

int32_t H_Cdvd_StreamReadChunk(void* file, void* destination, int32_t length) {
  HCdvdCacheEntry& e = pak(file)->entry;
  // A position at or past the end reads nothing (compared unsigned, so no position reads
  // outside the member).
  if (e.position >= e.size || length <= 0) return 0;
  uint32_t n = e.size - e.position;
  if (static_cast<uint32_t>(length) < n) n = static_cast<uint32_t>(length);
  std::memcpy(destination, qz_g2h(e.data + e.position), n);
  e.position += n;
  return static_cast<int32_t>(n);
}
QZ_HOSTFN(H_Cdvd_StreamReadChunk, "ippi");

HCdvdSeekResult* H_Cdvd_StreamSeek(HCdvdSeekResult* result, void* file, int32_t offset, int32_t origin) {
  HCdvdCacheEntry& e = pak(file)->entry;
  const uint32_t off = static_cast<uint32_t>(offset);
  const uint32_t size = e.size;
  switch (origin) {
    case 1: e.position = off < size ? off : size; break;
    case 2: e.position += off < size ? off : size; break;
    case 3:
      // Past the start or the end: the last byte, or the start of an empty member.
      e.position = size + off <= size ? size + off : (size ? size - 1 : 0);
      break;
    default:
      result->position = 1;
      result->extra = 0;
      return result;
  }
  result->position = e.position;
  result->extra = 0;
  return result;
}
QZ_HOSTFN(H_Cdvd_StreamSeek, "pppii");

int32_t H_Cdvd_StreamComplete(void* file) {
  const HCdvdCacheEntry& e = pak(file)->entry;
  return e.position >= e.size ? -1 : 0;
}
QZ_HOSTFN(H_Cdvd_StreamComplete, "ip");

int32_t H_Cdvd_IsCached(void*, GuestAddress name) { return find_cache_entry(name) ? 1 : 0; }
QZ_HOSTFN(H_Cdvd_IsCached, "ipi");

// ---- "hdd:" callbacks ----

void* H_Cdvd_FileContextSlot(void* fs, int32_t index) {
  func_00505e48("### hdd fs get file object\t\n");
  return file_slot(fs, index, sizeof(HCdvdHddFile));
}
QZ_HOSTFN(H_Cdvd_FileContextSlot, "ppi");

void H_Cdvd_FileContextFree(void* fs) {
  func_00505e48("HDD FSClose\n");
  free_files(fs);
}
QZ_HOSTFN(H_Cdvd_FileContextFree, "vp");

int32_t H_Cdvd_HddFileOpen(void*, void* file, const char* name, int32_t mode) {
  qzpf_printf(" hdd fopen = %s\n", 0, name);
  if (!name) return 3;  // no name: refused like a file the console cannot open
  const GuestAddress path = hdd_path(name);
  int32_t flags = mode & 3;
  if (mode & 4) flags |= 0x200;
  if ((mode & 0xA) == 2) flags |= 0x400;
  SgFile* h = header(file);
  h->word48 = 0;
  h->position = 0;
  const int32_t fd = sConsole->open(path, flags, 0x1FF);
  if (fd < 0) return 3;
  hdd(file)->fd = fd;
  h->length = sConsole->seek(fd, 0, 2);
  sConsole->seek(fd, 0, 0);
  h->word60 = 1;
  return 1;
}
QZ_HOSTFN(H_Cdvd_HddFileOpen, "ipppi");

int32_t H_Cdvd_HddFileClose(void* file) {
  func_00505e48("HDD FClose\n");
  header(file)->status = 1;
  sConsole->close(hdd(file)->fd);
  return sConsole->fs_call(qz_h2g(sPfsRoot));
}
QZ_HOSTFN(H_Cdvd_HddFileClose, "ip");

int32_t H_Cdvd_SlotRead(void* file, void* destination, int32_t length) {
  func_00505e48("HDD FRead\n");
  const int32_t n = sConsole->read(hdd(file)->fd, qz_h2g(destination), length);
  if (n < 0) return 0;
  header(file)->status = 3;
  header(file)->position += n;
  return n;
}
QZ_HOSTFN(H_Cdvd_SlotRead, "ippi");

int32_t H_Cdvd_SlotWrite(void* file, const void* source, int32_t length) {
  func_00505e48("HDD FWrite\n");
  const int32_t n = sConsole->write(hdd(file)->fd, qz_h2g(source), length);
  if (n < 0) return 0;
  header(file)->position += n;
  return n;
}
QZ_HOSTFN(H_Cdvd_SlotWrite, "ippi");

HCdvdSeekResult* H_Cdvd_SlotSeek(HCdvdSeekResult* result, void* file, int32_t offset, int32_t origin) {
  func_00505e48("HDD Seek\n");
  SgFile* h = header(file);
  switch (origin) {
    case 1: h->position = offset; break;
    case 2: h->position += offset; break;
    case 3: h->position = h->length + offset; break;  // from the end: the length is word 0
    default:
      h->position = -1;
      result->position = -1;
      result->extra = h->word24;
      return result;
  }
  if (h->position < 0) h->position = 0;
  sConsole->seek(hdd(file)->fd, static_cast<int32_t>(h->position), 0);
  result->position = h->position;
  result->extra = h->word24;
  return result;
}
QZ_HOSTFN(H_Cdvd_SlotSeek, "pppii");

int32_t func_001028d0(void* file) {
  func_00505e48(" HDD EOF \n");
  const SgFile* h = header(file);
  return h->position >= h->length ? -1 : 0;
}
QZ_NATIVE(0x1028D0, func_001028d0, "ip");

int32_t H_Cdvd_HddFileExists(void*, const char* name) {
  if (!name) return 0;
  const int32_t fd = sConsole->open(hdd_path(name), 1, 0);
  if (fd < 0) return 0;
  sConsole->close(fd);
  return 1;
}
QZ_HOSTFN(H_Cdvd_HddFileExists, "ipp");

// ---- Middleware entries ----

void H_Cdvd_StreamOpenByPath(void* sound, const char* path) {
  void* handle = func_0054d390(sound, path);
  if (!split_stream_path(path)) return;
  H_Cdvd_SelectDirectory(sStreamDir);
  func_0054b2e8(handle, sStreamFile);
}
QZ_NATIVE(0x102530, H_Cdvd_StreamOpenByPath, "vpp");

void H_Cdvd_StreamOpenHandle(void* sound, const char* path) {
  func_0054d390(sound, path);
  if (!split_stream_path(path)) return;
  H_Cdvd_SelectDirectory(sStreamDir);
  func_0054d0a0(sound, sStreamFile);
}
QZ_NATIVE(0x1025C0, H_Cdvd_StreamOpenHandle, "vpp");

int32_t func_001024a0(int32_t partition, const char* path, int32_t, void* info) {
  if (!split_stream_path(path)) return -1;  // as for a file that does not open
  return qzpc_adxf_load_partition_locked(partition, sStreamFile, qz_g2h(kPartitionData), info);
}
QZ_NATIVE(0x1024A0, func_001024a0, "iipip");

int32_t H_Cdvd_PartitionFileMissing(const char* path) {
  // Mend: the query splits into buffers of its own; a stream started by path reads the stream
  // statics until its file opens, so rewriting them could open another file.
  char name[256], file[256], dir[256];
  if (!split_path_into(path, name, file, dir)) return 1;  // a path refused once is refused every time
  return qzpc_rofs_window_missing(file, qz_g2h(kPartitionData));
}

const char* H_Cdvd_StreamFileName() { return sStreamFile; }

int32_t H_Cdvd_StartPlayback(GuestAddress player, const char* name, int32_t loop) {
  return qzpc_movie_start(player, name, loop);
}
QZ_NATIVE(0x1023F0, H_Cdvd_StartPlayback, "iipi");
