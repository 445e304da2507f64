// The event scene file reader "evtPMFileReader": files 1, 2 and 3 of an event requested one after
// the other, file 2's cut record as the field root asks for it, the paths of the files and the
// empty templates that stand in for files 2 and 3 of a file-1-only reader.
#include "Event/evt_pm_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "Calendar/comu_table.h"
#include "Event/evt_service.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "platform/diag/diag.h"
#include "platform/guestlib/printf.h"
#include "platform/os/files.h"
#include "platform/runtime/bindings.h"
#include "platform/save/memcard.h"

namespace {

constexpr const char* kSource = "mt_evtPMFile";
constexpr const char* kTaskName = "evtPMFileReader";
constexpr uint32_t kWorkBytes = 64;
constexpr size_t kEvtPMUserFileLimit = 16u << 20;  // a saved scene file larger than this is not taken

// The path formats, with the arguments (major - major mod 10, major, minor). Choice: the
// executable's own strings are not at hand; these name the files "E<major>_<minor>.PMn" in a
// folder per ten majors, the fourth the event's pack.
constexpr const char* kDiscFormats[4] = {"event/E%03d/E%03d_%03d.PM1", "event/E%03d/E%03d_%03d.PM2",
                                         "event/E%03d/E%03d_%03d.PM3", "event/E%03d/E%03d_%03d.PAK"};
constexpr const char* kHddFormats[3] = {"event/E%03d/E%03d_%03d.PM1", "event/E%03d/E%03d_%03d.PM2",
                                        "event/E%03d/E%03d_%03d.PM3"};

EvtPMReaderWork* work_of(KwlnTask* task) {
  return task ? static_cast<EvtPMReaderWork*>(kwlnTaskGetWorkData(task)) : nullptr;
}
template <class T>
T* host(GuestAddress a) {
  return a ? qz_guest_ptr<T>(a) : nullptr;
}
GuestAddress guest(const void* p) { return p ? qz_h2g(p) : 0; }

struct Paths {
  char p[4][kEvtPMPathBytes];
};
Paths paths_of(const EvtPMReaderWork* w) {
  Paths out;
  evtPMBuildFilePaths(w->major, w->minor, out.p[0], out.p[1], out.p[2], out.p[3]);
  return out;
}

// Choice: the executable's template bytes are not at hand; each template is the empty file of
// its number as the save lays it out: the header (version 12) and, in file 2, a zero cut record.
void* make_template(GuestAddress* out, uint32_t bytes, uint32_t category, uint8_t number) {
  auto* block = static_cast<uint8_t*>(evtAllocPooled(bytes, category));
  if (out) *out = guest(block);
  if (!block) return nullptr;
  EvtPMHeader h{};
  h.size = bytes;
  h.magic[0] = 'P';
  h.magic[1] = 'M';
  h.magic[2] = 'D';
  h.magic[3] = static_cast<uint8_t>('0' + number);
  h.version = kEvtPMVersion;
  if (number == 2) {
    h.entryCount = 1;
    const EvtPMTocEntry cut{kEvtPMTableCut, sizeof(EvtPMCutRecord), 1, kEvtPMTocOffset + sizeof(EvtPMTocEntry)};
    std::memcpy(block + kEvtPMTocOffset, &cut, sizeof cut);
  }
  std::memcpy(block, &h, sizeof h);
  return block;
}

// The bytes of one record of a table of saved file 2 or 3 (`file` 1 or 2), as the scene source
// reads it (the entry's own record size is not read); the entry's record size for a type the
// source passes over.
uint32_t saved_record_bytes(int32_t file, uint32_t version, const EvtPMTocEntry& e) {
  if (file == 2) return e.type == 4 ? 60 : e.recordSize;
  switch (e.type) {
    case kEvtPMTableCut: return sizeof(EvtPMCutRecord);
    case 1: return kEvtShortNameBytes;
    case 4: return version == 4 ? 16 : 60;
    case 5: return 16;
    case 13: return 48;
    case 14: return 32;
    case 15: return 40;
    case 16: case 17: case 20: return 44;
    case 18: return 24;
    case 19: return 36;
    case 21: return 20;
    case 24: return 40;
    case 25: return 64;
    case 26: return kEvtPathBlockBytes;
    default: return e.recordSize;
  }
}

// Whether the table of contents of a saved file 2 or 3 (`file` 1 or 2) lies inside the file and
// every table lies after it, inside the file, overlapping no other.
bool toc_whole(const std::vector<uint8_t>& bytes, int32_t file, const EvtPMHeader& h) {
  const uint64_t tocEnd = kEvtPMTocOffset + uint64_t{h.entryCount} * sizeof(EvtPMTocEntry);
  if (tocEnd > bytes.size()) return false;
  std::vector<std::pair<uint64_t, uint64_t>> spans;
  for (uint32_t i = 0; i < h.entryCount; ++i) {
    EvtPMTocEntry e;
    std::memcpy(&e, bytes.data() + kEvtPMTocOffset + sizeof e * i, sizeof e);
    const uint64_t end = e.offset + uint64_t{e.count} * saved_record_bytes(file, h.version, e);
    if (e.offset < tocEnd || end > bytes.size()) return false;
    if (end > e.offset) spans.push_back({e.offset, end});
  }
  std::sort(spans.begin(), spans.end());
  for (size_t i = 1; i < spans.size(); ++i)
    if (spans[i].first < spans[i - 1].second) return false;
  return true;
}

// Mend: the editor's saves are written to the user's "hdd:" folder and read back from there first.
// The user's saved copy of file `file` (1 or 2) in the "hdd:" folder, taken into a block of its
// own (kept as the file's template, which the destroy frees); false when there is none. A copy
// whose header does not give its own size is not used, with a line naming it.
bool take_user_file(EvtPMReaderWork* w, int32_t file) {
  char hdd[3][kEvtPMHddPathBytes];
  evtPMBuildHddFilePaths(w->major, w->minor, hdd[0], hdd[1], hdd[2]);
  char path[kQzHostPathMax];
  if (!evtPMHddHostPath(hdd[file], path, sizeof path) || !qz_os_is_file_nofollow(path)) return false;
  FILE* f = qz_os_fopen_regular_rb(path);  // and at the open, for one that became a pipe since
  if (!f) return false;
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && bytes.size() <= kEvtPMUserFileLimit)
    bytes.insert(bytes.end(), chunk, chunk + n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  EvtPMHeader h{};
  if (bytes.size() >= sizeof h) std::memcpy(&h, bytes.data(), sizeof h);
  if (failed || bytes.size() < sizeof h || bytes.size() > kEvtPMUserFileLimit || h.size != bytes.size() ||
      h.magic[0] != 'P' || h.magic[1] != 'M' || h.magic[2] != 'D' || h.magic[3] != '1' + file ||
      !toc_whole(bytes, file, h)) {
    std::fprintf(stderr, "%s: %s is not a whole scene file %d (%zu bytes); the disc's is used\n", kTaskName,
                 qzdiag_escaped(path).c_str(), file + 1, bytes.size());
    return false;
  }
  auto* block = static_cast<uint8_t*>(evtAllocPooled(static_cast<uint32_t>(bytes.size()), kEvtPoolFile1 + file));
  if (!block) return false;
  std::memcpy(block, bytes.data(), bytes.size());
  w->templates[file] = w->images[file] = guest(block);
  func_005225a8("[hdd file%d] %s\n", file + 1, path);
  return true;
}

// Takes the loaded file `file` over from the cache once its request has loaded.
bool take_loaded(EvtPMReaderWork* w, int32_t file, const char* path) {
  const EvtPMReaderCalls& c = evt_pm_reader_calls();
  HCdvdRequest* r = host<HCdvdRequest>(w->requests[file]);
  if (!cdvd::loaded_or_stop(r, c.is_loaded(r))) return false;
  uint32_t size = 0;
  w->images[file] = guest(c.find(path, &size));
  w->templates[file] = 0;
  evtPoolBytesAdd(kEvtPoolFile1 + static_cast<uint32_t>(file), static_cast<int32_t>(size));
  return true;
}

KwlnTask* create(int32_t major, int32_t minor, int32_t variant, int32_t file1Only) {
  auto* w = static_cast<EvtPMReaderWork*>(evtAllocPooled(kWorkBytes, kEvtPoolScene));
  if (!w) return nullptr;
  w->file1Only = file1Only;
  w->mode = 0;
  w->major = major;
  w->minor = minor;
  w->variant = variant;
  KwlnTask* task = kwlnTaskInitEx(kTaskName, kEvtPMReaderPriority, 1, 1, evtPMFileReaderUpdateTask,
                                  evtPMFileReaderDestroyTask, w);
  // Mend: without a task the work was lost; it is given back.
  if (!task) evtFreePooled(w, kEvtPoolScene, kWorkBytes);
  return task;
}

}  // namespace

EvtPMReaderCalls& evt_pm_reader_calls() {
  static EvtPMReaderCalls calls = {H_Cdvd_Request, H_Cdvd_IsFileLoaded, H_Cdvd_Destroy, H_Cdvd_CacheFindFile,
                                   FUN_003bd9a0,   FUN_003bd8b0,        datSetFlag};
  return calls;
}

// ---- Layout ----

const EvtPMTocEntry* evtPMTocEntry(const void* image, uint32_t size, uint32_t index) {
  if (!image || size < sizeof(EvtPMHeader)) return nullptr;
  const auto* h = static_cast<const EvtPMHeader*>(image);
  if (index >= h->entryCount) return nullptr;
  const uint64_t at = kEvtPMTocOffset + uint64_t{index} * sizeof(EvtPMTocEntry);
  if (at + sizeof(EvtPMTocEntry) > size) return nullptr;
  return reinterpret_cast<const EvtPMTocEntry*>(static_cast<const uint8_t*>(image) + at);
}

const void* evtPMFindTable(const void* image, uint32_t size, uint32_t type, uint32_t recordSize, uint32_t* count) {
  for (uint32_t i = 0;; ++i) {
    const EvtPMTocEntry* e = evtPMTocEntry(image, size, i);
    if (!e) return nullptr;
    if (e->type != type) continue;
    // Mend: the record is taken only when it lies inside the file.
    if (uint64_t{e->offset} + recordSize > size) return nullptr;
    if (count) *count = e->count;
    return static_cast<const uint8_t*>(image) + e->offset;
  }
}

// ---- Paths ----

void evtPMBuildFilePaths(int32_t major, int32_t minor, char* path1, char* path2, char* path3, char* path4) {
  if (!path1 || !path2 || !path3 || !path4) {
    Q_Assert(kSource, 51);
    return;
  }
  char* out[4] = {path1, path2, path3, path4};
  const int32_t folder = major - major % 10;
  for (int i = 0; i < 4; ++i) std::snprintf(out[i], kEvtPMPathBytes, kDiscFormats[i], folder, major, minor);
}

void evtPMBuildHddFilePaths(int32_t major, int32_t minor, char* path1, char* path2, char* path3) {
  if (!path1 || !path2 || !path3) {
    Q_Assert(kSource, 80);
    return;
  }
  char* out[3] = {path1, path2, path3};
  const int32_t folder = major - major % 10;
  for (int i = 0; i < 3; ++i) {
    char text[256];
    std::snprintf(text, sizeof text, kHddFormats[i], folder, major, minor);
    std::snprintf(out[i], kEvtPMHddPathBytes, "hdd:/%s", text);
  }
}

bool evtPMHddFolder(char* out, size_t size) {
  const int n = std::snprintf(out, size, "%s/events", qz_mc_save_root());
  if (n < 0 || static_cast<size_t>(n) >= size) {
    if (size) out[0] = 0;
    return false;
  }
  return true;
}

bool evtPMHddHostPath(const char* hddPath, char* out, size_t size) {
  constexpr const char* kDevice = "hdd:/";
  constexpr const char* kEventFolder = "event/";
  if (size) out[0] = 0;
  if (!hddPath || std::strncmp(hddPath, kDevice, std::strlen(kDevice)) != 0) return false;
  const char* rest = hddPath + std::strlen(kDevice);
  if (std::strncmp(rest, kEventFolder, std::strlen(kEventFolder)) == 0) rest += std::strlen(kEventFolder);
  char folder[kQzHostPathMax];
  if (!evtPMHddFolder(folder, sizeof folder)) return false;
  const int n = std::snprintf(out, size, "%s/%s", folder, rest);
  if (n < 0 || static_cast<size_t>(n) >= size) {
    if (size) out[0] = 0;
    return false;
  }
  return true;
}

// ---- Templates ----

void* FUN_00394ce0(GuestAddress* out) { return make_template(out, kEvtPMTemplate1Bytes, kEvtPoolFile1, 1); }
void* FUN_00394d60(GuestAddress* out) { return make_template(out, kEvtPMTemplate2Bytes, kEvtPoolFile2, 2); }
void* FUN_00394df0(GuestAddress* out) { return make_template(out, kEvtPMTemplate3Bytes, kEvtPoolFile3, 3); }
QZ_NATIVE(0x394CE0, FUN_00394ce0, "pp");
QZ_NATIVE(0x394D60, FUN_00394d60, "pp");
QZ_NATIVE(0x394DF0, FUN_00394df0, "pp");

// ---- The reader task ----

KwlnTask* evtPMFileReaderCreateTask(int32_t major, int32_t minor, int32_t variant, int32_t file1Only) {
  return create(major, minor, variant, file1Only);
}

KwlnTask* FUN_00397f80(int32_t major, int32_t minor, int32_t variant, int32_t file1Only) {
  KwlnTask* task = create(major, minor, variant, file1Only);
  if (EvtPMReaderWork* w = work_of(task)) w->mode = 0;
  return task;
}
QZ_NATIVE(0x397F80, FUN_00397f80, "piiii");

GuestAddress evtPMFileReaderUpdateTask(KwlnTask* task) {
  EvtPMReaderWork* w = work_of(task);
  if (!w) return 0;
  const EvtPMReaderCalls& c = evt_pm_reader_calls();
  const Paths p = paths_of(w);
  switch (w->state) {
    case 0:
      w->requests[0] = guest(c.request(p.p[0], 0));
      w->state = 1;
      break;
    case 1:
      if (take_loaded(w, 0, p.p[0])) w->state = 2;
      break;
    case 2:
      if (w->file1Only) {
        if (!FUN_00394d60(&w->templates[1])) Q_Assert(kSource, 243);
        w->images[1] = w->templates[1];
        w->state = 4;
      } else {
        if (take_user_file(w, 1)) {
          w->state = 4;
          break;
        }
        w->requests[1] = guest(c.request(p.p[1], 0));
        w->state = 3;
      }
      break;
    case 3:
      if (take_loaded(w, 1, p.p[1])) w->state = 4;
      break;
    case 4:
      if (w->file1Only) {
        if (!FUN_00394df0(&w->templates[2])) Q_Assert(kSource, 270);
        w->images[2] = w->templates[2];
        w->state = 6;
      } else {
        // A saved file 3 is taken only beside a saved file 2: an event whose saved file 2 is
        // missing or refused is the disc's whole.
        if (w->templates[1] && take_user_file(w, 2)) {
          w->state = 6;
          break;
        }
        w->requests[2] = guest(c.request(p.p[2], 0));
        w->state = 5;
      }
      break;
    case 5:
      if (take_loaded(w, 2, p.p[2])) w->state = 6;
      break;
    case 6:
      w->eventFlag = static_cast<uint16_t>(c.event_flag(w->major, w->minor));
      if (w->eventFlag) c.set_flag(w->eventFlag, 1);
      func_005225a8("end PMFileReader\n");
      w->state = kEvtPMReaderReady;
      break;
    default:
      break;
  }
  return 0;
}
QZ_HOSTFN(evtPMFileReaderUpdateTask, "ip");

void evtPMFileReaderDestroyTask(KwlnTask* task) {
  EvtPMReaderWork* w = work_of(task);
  if (!w) return;
  const EvtPMReaderCalls& c = evt_pm_reader_calls();
  if (w->eventFlag) c.set_flag(w->eventFlag, 0);
  for (int32_t file = 0; file < 3; ++file) {
    if (w->requests[file]) {
      c.release(host<HCdvdRequest>(w->requests[file]));
      w->requests[file] = 0;
      func_005225a8("[HCDVD file%d] memory free\n", file + 1);
    }
    if (w->templates[file]) {
      evtFreePooled(host<void>(w->templates[file]), kEvtPoolFile1 + static_cast<uint32_t>(file), 0);
      w->templates[file] = 0;
      func_005225a8("[mem handle%d] file%d memory free\n", file + 1, file + 1);
    }
    w->images[file] = 0;
  }
  kwlnTaskSetWorkData(task, nullptr);
  evtFreePooled(w, kEvtPoolScene, kWorkBytes);
}
QZ_HOSTFN(evtPMFileReaderDestroyTask, "vp");

EvtPMReaderWork* evtPMFileReaderGetWork(KwlnTask* task) {
  if (!task || !kwlnTaskExists(task)) {
    Q_Assert(kSource, 330);
    // Mend: a reader that is gone gives no work rather than the freed record.
    return nullptr;
  }
  return work_of(task);
}

int32_t evtPMFileReaderIsReady(KwlnTask* task) {
  const EvtPMReaderWork* w = evtPMFileReaderGetWork(task);
  return w && w->state == kEvtPMReaderReady ? 1 : 0;
}

uint32_t evtPMFileReaderImageSize(const EvtPMReaderWork* w, int32_t file) {
  if (!w || file < 0 || file > 2 || !w->images[file]) return 0;
  if (w->templates[file]) {
    // A template, or a saved copy from the "hdd:" folder: both give their own size in the header.
    EvtPMHeader h;
    std::memcpy(&h, qz_g2h(w->templates[file]), sizeof h);
    return h.size;
  }
  const Paths p = paths_of(w);
  uint32_t size = 0;
  const void* data = evt_pm_reader_calls().find(p.p[file], &size);
  return guest(data) == w->images[file] ? size : 0;
}

int32_t func_00398140(KwlnTask* task, int32_t* major, int32_t* minor, int32_t* placement, int32_t* environment) {
  if (!evtPMFileReaderIsReady(task)) return 0;
  const EvtPMReaderWork* w = work_of(task);
  const void* image = host<void>(w->images[1]);
  const void* record =
      evtPMFindTable(image, evtPMFileReaderImageSize(w, 1), kEvtPMTableCut, sizeof(EvtPMCutRecord), nullptr);
  if (!record) return 0;
  // The file's offsets need not be aligned: the record is copied out byte-wise.
  EvtPMCutRecord cut;
  std::memcpy(&cut, record, sizeof cut);
  *major = cut.fieldMajor;
  *minor = cut.fieldMinor;
  *placement = cut.placement;
  *environment = cut.environment;
  return 1;
}
QZ_NATIVE(0x398140, func_00398140, "ippppp");

int32_t func_003982d0(KwlnTask* task) {
  if (!task || !kwlnTaskExists(task)) {
    Q_Assert(kSource, 382);
    // Mend: a reader that is gone has no event to answer from.
    return 0;
  }
  const EvtPMReaderWork* w = work_of(task);
  if (!w) return 0;
  if (w->state != kEvtPMReaderReady) Q_Assert(kSource, 383);
  return evt_pm_reader_calls().social_row(w->major, w->minor, w->variant) != -1 ? 1 : 0;
}
QZ_NATIVE(0x3982D0, func_003982d0, "ip");

// ---- Frame counter ----

void FUN_00398390(int32_t* counter, int32_t limit) {
  counter[0] = 0;
  counter[1] = limit;
}
QZ_NATIVE(0x398390, FUN_00398390, "vpi");

int32_t FUN_003983a0(int32_t* counter) {
  if (counter[0] >= counter[1]) return 1;
  ++counter[0];
  return 0;
}
QZ_NATIVE(0x3983A0, FUN_003983a0, "ip");
