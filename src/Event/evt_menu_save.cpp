// Saving an edited event: the node tree written back as scene files 2 and 3 of the event chosen on
// the event select page, into the "hdd:" folder of the user's data (beside the memory cards),
// where the scene file reader looks first. File 1 is never written: a saved event keeps the file 1
// it was loaded from.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Event/evt_main.h"
#include "Event/evt_menu.h"
#include "Event/evt_menu_save.h"
#include "Event/evt_pm_file.h"
#include "Event/evt_service.h"
#include "Kernel/process.h"
#include "platform/diag/diag.h"
#include "platform/guestlib/printf.h"
#include "platform/os/files.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr const char* kSource = "mt_evtMain";
constexpr int kNoLine = 0;  // the save's assertion lines are not known to this build
constexpr uint32_t kKeyRecordBytes = 60, kObjectBytes = 20, kCameraBytes = 16, kCutBytes = 36;

// A scene file being built in memory.
struct Out {
  std::vector<uint8_t> bytes;
  void put(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
  void u8(uint32_t v) { bytes.push_back(static_cast<uint8_t>(v)); }
  void u16(uint32_t v) { u8(v & 0xFF), u8((v >> 8) & 0xFF); }
  void u32(uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
  void zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
};

template <class Fn>
void each_node(const EvtWork* w, Fn fn) {
  for (EvtNode* n = evt_node_at(w->firstNode); n; n = evt_node_at(n->next)) fn(n);
}
template <class Fn>
void each_key(const EvtWork* w, Fn fn) {
  each_node(w, [&](EvtNode* n) {
    for (EvtChild* k = evt_child_at(n->firstKey); k; k = evt_child_at(k->next)) fn(n, k);
  });
}
int32_t keys_of_kind(const EvtWork* w, int32_t kind) {
  int32_t count = 0;
  each_node(w, [&](const EvtNode* n) { count += n->kind == kind ? n->keyCount : 0; });
  return count;
}
bool in_file3(int32_t kind) { return kind == kEvtKindSound || kind == kEvtKindMusic; }
void set16(EvtChild* k, int offset, int32_t v) {
  const auto h = static_cast<uint16_t>(v);
  std::memcpy(k->body + offset, &h, 2);
}

// The extra-block tables of file 2: table type, node kind, block bytes.
struct BlockTable {
  uint32_t type;
  int32_t kind;
  uint32_t bytes;
};
constexpr BlockTable kBlockTables[] = {{13, kEvtKindLight, 48}, {14, 11, 32}, {15, 13, 40}, {16, 14, 44},
                                       {17, 15, 44},            {18, 16, 24}, {19, 17, 36}, {20, 23, 44}};
constexpr BlockTable kLateBlockTables[] = {{24, 27, 40}, {25, 25, 64}};

// Block and path numbers written into the live tree before the files are written.
void number_keys(EvtWork* w) {
  int32_t light = 0, kind11 = 0, paths = 0;
  int32_t perKind[kEvtKindCount] = {};
  each_key(w, [&](EvtNode* n, EvtChild* k) {
    switch (n->kind) {
      case kEvtKindLight: set16(k, 18, light++); break;
      case 11: k->aux = static_cast<int16_t>(kind11++); break;
      case 13: case 14: case 15: case 16: case 17: case 23: case 27: case 25:
        set16(k, 10, perKind[n->kind]++);
        break;
      default: break;
    }
    if (FUN_0038da10(k)) k->pathIndex = paths++;
  });
  func_005225a8("path data no=%d\n", paths);
}

void write_key(Out& o, const EvtWork* w, const EvtNode* n, const EvtChild* k) {
  int32_t aux = k->aux;
  if (n->kind == 8) {
    // A kind-8 key's length runs to the next key (the last to the end frame) while it has a value.
    if (evt_body<int16_t>(k, 8) != 0 || evt_body<int16_t>(k, 10) != 0) {
      const EvtChild* next = evt_child_at(k->next);
      aux = (next ? next->frame : w->endFrame) - k->frame;
    } else {
      aux = 0;
    }
  }
  o.u16(static_cast<uint32_t>(n->kind));
  o.u16(k->frame);
  o.u16(static_cast<uint32_t>(aux));
  o.u16(static_cast<uint32_t>(k->index) & 0xFFFF);
  o.u16(n->resId);
  o.u16(static_cast<uint32_t>(k->pathIndex) & 0xFFFF);
  o.put(k->body, 48);
  func_005225a8("save obj->resid =%d  pathIdx=%d\n", n->resId, k->pathIndex);
}

// The key records that belong in file 2 or 3.
void FUN_0038e660(Out& o, int32_t file, const EvtWork* w) {
  each_key(w, [&](const EvtNode* n, const EvtChild* k) {
    if (in_file3(n->kind) == (file == 3)) write_key(o, w, n, k);
  });
}

void evtWriteChildBlocksInto(Out& o, const EvtWork* w, int32_t kind, uint32_t bytes) {
  each_key(w, [&](const EvtNode* n, const EvtChild* k) {
    if (n->kind != kind) return;
    // Choice: a key whose block is missing is written as a zero block, so the table keeps one
    // record per key and the block numbers stay right.
    if (k->extraBlock)
      o.put(qz_g2h(k->extraBlock), bytes);
    else
      o.zeros(bytes);
  });
}

struct Table {
  uint32_t type, recordBytes;
  int32_t count;
};

int32_t saved_paths(const EvtWork* w) {
  int32_t count = 0;
  each_key(w, [&](const EvtNode*, const EvtChild* k) { count += FUN_0038da10(k) ? 1 : 0; });
  return count;
}

// The table of contents of file 2 or 3 in type order; a table other than 0 and 4 only when it has
// records.
std::vector<Table> tables_of(int32_t number, const EvtWork* w) {
  std::vector<Table> t;
  auto add = [&](uint32_t type, uint32_t bytes, int32_t count, bool always) {
    if (always || count > 0) t.push_back({type, bytes, count});
  };
  int32_t keys2 = 0, keys3 = 0, cameras = 0;
  each_node(w, [&](const EvtNode* n) {
    (in_file3(n->kind) ? keys3 : keys2) += n->keyCount;
    if (n->kind == kEvtKindCamera) ++cameras;
  });
  if (number == 3) {
    add(4, kKeyRecordBytes, keys3, true);
    return t;
  }
  add(0, kCutBytes, 1, true);
  add(1, kEvtShortNameBytes, w->shortNameCount, false);
  add(4, kKeyRecordBytes, keys2, true);
  add(5, kCameraBytes, cameras, false);
  for (const BlockTable& b : kBlockTables) add(b.type, b.bytes, keys_of_kind(w, b.kind), false);
  add(21, kObjectBytes, w->nodeCount, false);
  for (const BlockTable& b : kLateBlockTables) add(b.type, b.bytes, keys_of_kind(w, b.kind), false);
  add(26, kEvtPathBlockBytes, saved_paths(w), false);
  return t;
}

// The header and table of contents of file 2 or 3; the tables of the file. File 1 is never
// written.
std::vector<Table> FUN_0038dad0(Out& o, int32_t number, const EvtWork* w) {
  if (number != 2 && number != 3) {
    Q_Assert(kSource, kNoLine);
    return {};
  }
  const std::vector<Table> tables = tables_of(number, w);
  const uint32_t first = kEvtPMTocOffset + 16u * static_cast<uint32_t>(tables.size());
  uint32_t size = first;
  for (const Table& t : tables) size += t.recordBytes * static_cast<uint32_t>(t.count);
  o.u32(0);
  o.u32(size);
  o.u8('P'), o.u8('M'), o.u8('D'), o.u8('0' + static_cast<uint32_t>(number));
  o.u32(0);
  o.u32(static_cast<uint32_t>(tables.size()));
  o.u32(kEvtPMVersion);
  o.u32(0), o.u32(0);
  uint32_t offset = first;
  for (const Table& t : tables) {
    o.u32(t.type), o.u32(t.recordBytes), o.u32(static_cast<uint32_t>(t.count)), o.u32(offset);
    offset += t.recordBytes * static_cast<uint32_t>(t.count);
  }
  return tables;
}

const BlockTable* block_table(uint32_t type) {
  for (const BlockTable& b : kBlockTables)
    if (b.type == type) return &b;
  for (const BlockTable& b : kLateBlockTables)
    if (b.type == type) return &b;
  return nullptr;
}

Out build_file2(const EvtWork* w) {
  Out o;
  const std::vector<Table> tables = FUN_0038dad0(o, 2, w);
  EvtPMCutRecord cut{};
  cut.startFrame = w->startFrame;
  cut.endFrame = w->endFrame;
  cut.totalFrames = w->totalFrames;
  cut.extra = static_cast<int32_t>(w->cutExtraWord);
  std::memcpy(reinterpret_cast<uint8_t*>(&cut) + 16, w->cutRecord + 16, 16);
  cut.flags = w->eventFlags;
  o.put(&cut, sizeof cut);
  func_005225a8("save cut field majorno=%d minorno=%d\n", cut.fieldMajor, cut.fieldMinor);
  for (const Table& t : tables) {
    switch (t.type) {
      case 1: o.put(w->shortNames, kEvtShortNameBytes * static_cast<size_t>(t.count)); break;
      case 4: FUN_0038e660(o, 2, w); break;
      case 5:
        each_node(w, [&](const EvtNode* n) {
          if (n->kind != kEvtKindCamera) return;
          o.u32(static_cast<uint32_t>(n->shortName)), o.u32(0), o.u32(0), o.u32(0);
        });
        break;
      case 21:
        each_node(w, [&](const EvtNode* n) {
          o.u8(static_cast<uint32_t>(n->kind)), o.u8(static_cast<uint32_t>(n->channel));
          o.u16(static_cast<uint32_t>(n->shortName)), o.u16(static_cast<uint32_t>(n->object.frameOffset));
          o.u8(n->object.mode), o.u8(n->object.further), o.u16(n->object.targetResId);
          o.zeros(10);
        });
        func_005225a8("save object table\n");
        break;
      case 26:
        each_key(w, [&](const EvtNode*, const EvtChild* k) {
          if (!FUN_0038da10(k)) return;
          if (k->pathBlock)
            o.put(qz_g2h(k->pathBlock), kEvtPathBlockBytes);
          else
            o.zeros(kEvtPathBlockBytes);  // Choice: as a missing extra block
        });
        func_005225a8("save path data\n");
        break;
      default:
        if (const BlockTable* b = block_table(t.type)) evtWriteChildBlocksInto(o, w, b->kind, b->bytes);
        if (t.type == 25) func_005225a8("save rain data\n");
        break;
    }
  }
  return o;
}

Out build_file3(const EvtWork* w) {
  Out o;
  FUN_0038dad0(o, 3, w);
  FUN_0038e660(o, 3, w);
  return o;
}

size_t default_write(const void* data, size_t bytes, FILE* f) { return std::fwrite(data, 1, bytes, f); }

// Creates the folders of a file's path, one component at a time.
bool make_folders(const std::string& path) {
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    const std::string folder = path.substr(0, at);
    if (qz_os_mkdir_utf8(folder.c_str()) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// One file written whole beside its place: every write checked, flushed and committed to disk.
bool write_temporary(const std::string& temp, const Out& o, std::string& why) {
  if (!make_folders(temp)) {
    why = std::string("cannot make its folder: ") + std::strerror(errno);
    return false;
  }
  // Mend: the temporary is made afresh, so that a pipe left under its name (whose open waited for
  // a reader for good), a terminal or a device never takes the save.
  FILE* f = qz_os_fopen_fresh_wb(temp.c_str());
  if (!f) {
    why = std::string("cannot open it: ") + std::strerror(errno);
    return false;
  }
  const size_t written = evt_save_calls().write(o.bytes.data(), o.bytes.size(), f);
  bool ok = written == o.bytes.size();
  if (!ok) why = "a short write (" + std::to_string(written) + " of " + std::to_string(o.bytes.size()) + " bytes)";
  if (ok && qz_os_sync_file(f) != 0) {
    ok = false;
    why = std::string("cannot commit it to disk: ") + std::strerror(errno);
  }
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    why = std::string("cannot close it: ") + std::strerror(errno);
  }
  if (!ok) qz_os_remove_utf8(temp.c_str());
  return ok;
}

}  // namespace

EvtSaveCalls& evt_save_calls() {
  static EvtSaveCalls calls = {default_write, nullptr};
  return calls;
}

void evtWriteChildBlocks(std::vector<uint8_t>& file, EvtWork* work, int32_t kind, uint32_t blockBytes) {
  Out o;
  o.bytes.swap(file);
  evtWriteChildBlocksInto(o, work, kind, blockBytes);
  o.bytes.swap(file);
}

std::vector<uint8_t> evt_save_build_file(int32_t number, EvtWork* work) {
  if (number != 2 && number != 3) {
    Q_Assert(kSource, kNoLine);
    return {};
  }
  number_keys(work);
  return (number == 2 ? build_file2(work) : build_file3(work)).bytes;
}

int32_t FUN_0038e860(int32_t write, EvtWork* work) {
  if (!write || !work) return 1;
  char hdd[3][kEvtPMHddPathBytes];
  evtPMBuildHddFilePaths(gEvtMajorNo, gEvtMinorNo, hdd[0], hdd[1], hdd[2]);
  // Mend: "hdd:" is a folder of the user's data; each file is written whole to a temporary file
  // and renamed into place, every write checked, so a failed save leaves the saved event whole.
  char target[2][kQzHostPathMax];
  for (int i = 0; i < 2; ++i)
    if (!evtPMHddHostPath(hdd[i + 1], target[i], sizeof target[i])) {
      Q_Assert(kSource, kNoLine);
      std::fprintf(stderr, "event save: %s has no place in the user's folder; nothing was saved\n", hdd[i + 1]);
      return 0;
    }
  number_keys(work);
  const Out files[2] = {build_file2(work), build_file3(work)};
  std::string temp[2];
  for (int i = 0; i < 2; ++i) {
    temp[i] = std::string(target[i]) + ".tmp";
    std::string why;
    if (!write_temporary(temp[i], files[i], why)) {
      if (i == 1) qz_os_remove_utf8(temp[0].c_str());
      std::fprintf(stderr, "event save: %s: %s; the saved event is unchanged\n",
                   qzdiag_escaped(temp[i].c_str()).c_str(), qzdiag_escaped(why.c_str()).c_str());
      return 0;
    }
  }
  if (evt_save_calls().before_rename && evt_save_calls().before_rename()) {
    std::fprintf(stderr, "event save: stopped before %s and %s were put in place\n", qzdiag_escaped(target[0]).c_str(),
                 qzdiag_escaped(target[1]).c_str());
    return 0;
  }
  for (int i = 0; i < 2; ++i)
    // Mend: a move whose folder commit failed has put the new file in place (the OS layer says
    // so): the save goes on to file 3 rather than call the event unchanged beside a new file 2.
    if (qz_os_replace_file_durable(temp[i].c_str(), target[i]) < 0) {
      const char* why = std::strerror(errno);
      if (i == 0) {
        std::fprintf(stderr, "event save: cannot put %s in place: %s; the saved event is unchanged\n",
                     qzdiag_escaped(target[0]).c_str(), why);
        // Mend: file 2's temporary goes too, not only file 3's.
        qz_os_remove_utf8(temp[0].c_str());
        qz_os_remove_utf8(temp[1].c_str());
      } else {
        // File 2 is already the new one: the pair is mixed. The new file 3 is kept beside it.
        std::fprintf(stderr,
                     "event save: cannot put %s in place: %s; the saved event is mixed: %s is the new file 2, "
                     "%s is still the earlier file 3 (the new one is left in %s)\n",
                     qzdiag_escaped(target[1]).c_str(), why, qzdiag_escaped(target[0]).c_str(),
                     qzdiag_escaped(target[1]).c_str(), qzdiag_escaped(temp[1].c_str()).c_str());
      }
      return 0;
    }
  func_005225a8("save pm3 file\n");
  func_005225a8("event E%03d_%03d saved to %s and %s\n", gEvtMajorNo, gEvtMinorNo, qzdiag_escaped(target[0]).c_str(),
                qzdiag_escaped(target[1]).c_str());
  return 1;
}
QZ_NATIVE(0x38E860, FUN_0038e860, "iip");
