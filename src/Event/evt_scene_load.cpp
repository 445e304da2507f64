// Scene loading of the event runtime: the scene source bound over the three scene files, and the
// interpolation helpers that playback uses on light blocks and motion records.
#include "Event/evt_scene_load.h"

#include <cstdio>
#include <cstring>

#include "Event/Fcl/fcl_misc.h"
#include "Event/evt_cutin_sequence.h"
#include "Event/evt_pm_file.h"
#include "Event/evt_service.h"
#include "Event/evt_viewer.h"
#include "Event/evt_work.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/process.h"
#include "Text/text.h"
#include "platform/guestlib/printf.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {
constexpr const char* kSource = "mt_evtLoad";
constexpr int kMotionWords = 12;

float lerp(float from, float to, float t) { return qzpc_ee_add(from, qzpc_ee_sub(to, from) * t); }

uint32_t read32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// One file image and its size, walked entry by entry.
struct File {
  uint8_t* image;
  uint32_t size;
  const EvtPMTocEntry* entry(uint32_t i) const { return evtPMTocEntry(image, size, i); }
  // The table of an entry: its address, or 0 when it starts past the file.
  GuestAddress at(const EvtPMTocEntry* e) const { return e->offset <= size ? qz_h2g(image + e->offset) : 0; }
  // The table with its count, cut to the records of `recordSize` bytes that lie inside the file.
  EvtSceneTableRef ref(const EvtPMTocEntry* e, uint32_t recordSize) const {
    if (e->offset > size) return {0, 0};
    const uint32_t fit = (size - e->offset) / recordSize;
    // Mend: a count past the file's end is cut to what the file holds.
    return {at(e), static_cast<int32_t>(e->count < fit ? e->count : fit)};
  }
};

}  // namespace

static_assert(offsetof(EvtSceneSource, sequenceTable) == kEvtSceneSourceSequenceTable);

EvtSceneCalls& evt_scene_calls() {
  static EvtSceneCalls calls = {evtMessageWindowOpenType0, evtMessageWindowOpenType2, evtMessageWindowIsOpen,
                                evtMessageWindowClose,     func_003c94e0,             fclDestroyMessage};
  return calls;
}

// ---- The scene source ----

EvtSceneSource* evtSceneSourceCreate() {
  auto* source = static_cast<EvtSceneSource*>(evtAllocPooled(kEvtSceneSourceBytes, kEvtPoolScene));
  if (!source) Q_Assert(kSource, 120);
  return source;
}

namespace {

void bind_file1(EvtSceneSource* s, const File& f) {
  for (uint32_t i = 0;; ++i) {
    const EvtPMTocEntry* e = f.entry(i);
    if (!e) break;
    switch (e->type) {
      case 1: s->shortNames = f.ref(e, kEvtShortNameBytes); break;
      case 2: s->table2 = {f.at(e), static_cast<int32_t>(e->count)}; break;
      case 3: s->modelDir = f.ref(e, 32); break;
      case 6: s->messageFile = {f.at(e), static_cast<int32_t>(e->count)}; break;
      case 7: s->fileDir = f.ref(e, 16); break;
      case 8: s->table8 = f.at(e); break;
      case 9: s->table9 = f.at(e); break;
      case 10: s->table10 = f.at(e); break;
      case 11: s->table11 = f.at(e); break;
      case 12: s->table12 = f.at(e); break;
      case 22: s->spriteList = f.ref(e, 16); break;
      case 23: s->table23 = f.at(e); break;
      case 27:
        // Mend: the head is taken only when its 16 bytes lie inside the file.
        if (e->count != 0 && f.ref(e, 16).count > 0) {
          uint8_t* head = f.image + e->offset;
          // Mend: the table's head and entries are read by halfwords and words, which the
          // console's loads fault on off a 4-byte boundary; such a table is refused.
          if (qz_h2g(head) % 4 != 0) {
            char path[4][kEvtPMPathBytes];
            evtPMBuildFilePaths(s->major, s->minor, path[0], path[1], path[2], path[3]);
            std::fprintf(stderr, "%s: %s: the sequence table at byte %u is not on a 4-byte boundary; the event "
                         "is played without its variants\n", kSource, path[0], e->offset);
            break;
          }
          s->sequenceTable = qz_h2g(head);
          const uint32_t entries = qz_h2g(head + 16);
          std::memcpy(head + 4, &entries, 4);
          // Mend: the head's entry count is cut to the 140-byte entries that lie inside the file.
          const uint32_t fit = (f.size - e->offset - 16) / sizeof(EvtSequenceEntry);
          uint16_t count;
          std::memcpy(&count, head + 2, 2);
          if (count > fit) {
            count = static_cast<uint16_t>(fit);
            std::memcpy(head + 2, &count, 2);
          }
          func_005225a8("!!!!!!!!!!! gaibu Ref Table found  =%x\n", read32(head));
        }
        break;
      default:
        Q_Assert(kSource, 214);
        break;
    }
  }
}

void bind_file2(EvtSceneSource* s, const File& f) {
  const uint32_t version = read32(f.image + 20);
  func_005225a8("pm2 TypeTableCount=%d\n", static_cast<int32_t>(read32(f.image + 16)));
  for (uint32_t i = 0;; ++i) {
    const EvtPMTocEntry* e = f.entry(i);
    if (!e) break;
    switch (e->type) {
      case 0:
        if (f.ref(e, sizeof(EvtPMCutRecord)).count > 0) s->cutRecord = f.at(e);
        break;
      case 1: s->file2ShortNames = f.ref(e, kEvtShortNameBytes); break;
      case 4: {
        const EvtSceneTableRef keys = f.ref(e, version == 4 ? 16 : 60);
        s->keys16 = version == 4 ? keys.table : 0;
        s->keys60 = version == 4 ? 0 : keys.table;
        s->keyCount = keys.count;
        break;
      }
      case 5: s->cameras = f.ref(e, 16); break;
      case 13: case 14: case 15: case 16: case 17: case 18: case 19: case 20: {
        constexpr uint32_t kBlockBytes[8] = {48, 32, 40, 44, 44, 24, 36, 44};
        s->blocks[e->type - 13] = f.ref(e, kBlockBytes[e->type - 13]);
        break;
      }
      case 21:
        s->objects = f.ref(e, 20);
        func_005225a8("object table set ok.\n");
        break;
      case 24: s->table24 = f.ref(e, 40); break;
      case 25: s->table25 = f.ref(e, 64); break;
      case 26: s->pathBlocks = f.ref(e, kEvtPathBlockBytes); break;
      default:
        Q_Assert(kSource, 288);
        break;
    }
  }
}

}  // namespace

EvtSceneSource* evtSceneSourceBind(uint32_t* window, EvtSceneSource* s, void* file1, void* file2, void* file3,
                                   uint32_t size1, uint32_t size2, uint32_t size3) {
  // Mend: a file shorter than its header is taken as missing.
  if (size1 < sizeof(EvtPMHeader)) file1 = nullptr;
  if (size2 < sizeof(EvtPMHeader)) file2 = nullptr;
  if (size3 < sizeof(EvtPMHeader)) file3 = nullptr;
  if (!file1 || !s) {
    Q_Assert(kSource, 180);
    return nullptr;
  }
  if (!s->scratch) s->scratch = evt_addr(evtAllocPooled(kEvtSceneScratchBytes, kEvtPoolScene));
  if (!s->scratch) Q_Assert(kSource, 186);
  else std::memset(qz_g2h(s->scratch), 0, 127 * 4);
  s->zeroWord = 0;
  s->imageSizes[0] = size1;
  s->imageSizes[1] = file2 ? size2 : 0;
  s->imageSizes[2] = file3 ? size3 : 0;

  const File f1{static_cast<uint8_t*>(file1), size1};
  s->file1Header = qz_h2g(file1);
  s->file1Toc = qz_h2g(f1.image + kEvtPMTocOffset);
  s->shortNames = s->table2 = s->modelDir = s->fileDir = s->messageFile = s->spriteList = {0, 0};
  s->table8 = s->table9 = s->table10 = s->table11 = s->table12 = s->table23 = s->sequenceTable = 0;
  bind_file1(s, f1);

  s->file2Header = file2 ? qz_h2g(file2) : 0;
  s->file2Toc = file2 ? qz_h2g(static_cast<uint8_t*>(file2) + kEvtPMTocOffset) : 0;
  s->file2ShortNames = s->pathBlocks = s->cameras = s->table24 = s->objects = s->table25 = {0, 0};
  for (EvtSceneTableRef& b : s->blocks) b = {0, 0};
  s->cutRecord = s->keys16 = s->keys60 = 0;
  s->keyCount = 0;
  if (file2) bind_file2(s, File{static_cast<uint8_t*>(file2), size2});

  if (s->cutRecord) {
    auto* cut = qz_guest_ptr<uint8_t>(s->cutRecord);
    const uint32_t flags = read32(cut + 32) | kEvtSceneAssistWindow;
    std::memcpy(cut + 32, &flags, 4);
    if (s->messageFile.table && s->messageFile.count != 0) {
      const EvtSceneCalls& c = evt_scene_calls();
      void* bmd = qz_g2h(s->messageFile.table);
      if (flags & kEvtSceneWindowType2)
        c.open_type2(window, bmd);
      else
        c.open_type0(window, bmd);
      c.assist_setup(s->messageFile.table);
    }
  }

  s->file3Header = file3 ? qz_h2g(file3) : 0;
  s->file3Toc = file3 ? qz_h2g(static_cast<uint8_t*>(file3) + kEvtPMTocOffset) : 0;
  s->file3Keys = {0, 0};
  if (file3) {
    const File f3{static_cast<uint8_t*>(file3), size3};
    for (uint32_t i = 0;; ++i) {
      const EvtPMTocEntry* e = f3.entry(i);
      if (!e) break;
      if (e->type == 4) s->file3Keys = f3.ref(e, 60);
    }
  }
  return s;
}

void evtSceneSourceRelease(EvtSceneSource* s, uint32_t* window) {
  if (!s) return;
  if (s->scratch) evtFreePooled(qz_g2h(s->scratch), kEvtPoolScene, kEvtSceneScratchBytes);
  s->scratch = 0;
  const EvtSceneCalls& c = evt_scene_calls();
  if (window && c.is_open(window)) {
    c.close(window);
    if (s->cutRecord && (read32(qz_guest_ptr<uint8_t>(s->cutRecord) + 32) & kEvtSceneAssistWindow)) c.assist_destroy();
  }
  evtFreePooled(s, kEvtPoolScene, kEvtSceneSourceBytes);
}

float evtLerpFloatIfEnabled(int32_t enabled, float t, float from, float to) {
  if (!enabled) return from;
  return qzpc_ee_add(qzpc_ee_sub(1.0f, t) * from, t * to);
}

void mtMiscLerpMotionMatrix(int32_t enabled, float t, const void* fromRecord, const void* toRecord, void* outRecord) {
  if (!outRecord) {
    Q_Assert(kSource, 1320);
    return;
  }
  if (!enabled) t = 0.0f;
  if (!fromRecord) return;
  if (!toRecord) {
    std::memmove(outRecord, fromRecord, kMotionWords * 4);
    return;
  }
  float from[kMotionWords], to[kMotionWords], out[kMotionWords];
  std::memcpy(from, fromRecord, sizeof from);
  std::memcpy(to, toRecord, sizeof to);
  std::memcpy(out, outRecord, sizeof out);
  for (int i : {8, 9, 10, 11, 0, 1, 2, 3}) out[i] = lerp(from[i], to[i], t);
  float delta[3];
  MT_Scene_GetAngleDelta(from + 4, to + 4, delta);
  for (int i = 0; i < 3; ++i) out[4 + i] = qzpc_ee_add(from[4 + i], delta[i] * t);
  MT_Scene_WrapAngles(out + 4);
  std::memcpy(outRecord, out, sizeof out);
}

// ---- Unit keys ----

namespace {

constexpr uint32_t kKeyRecordBytes = 60;

uint16_t read16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
uint32_t file2_version(const EvtSceneSource* s) {
  return s->file2Header ? read32(qz_guest_ptr<uint8_t>(s->file2Header) + 20) : 0;
}
// Record n of file 2's 60-byte key table, or null outside it.
const uint8_t* key_record(const EvtSceneSource* s, int32_t n) {
  if (!s || !s->keys60 || n < 0 || n >= s->keyCount) return nullptr;
  return qz_guest_ptr<uint8_t>(s->keys60) + static_cast<uint32_t>(n) * kKeyRecordBytes;
}

}  // namespace

void evtLoadChildFromRecord(EvtSceneSource* s, EvtChild* key, int32_t n) {
  const uint8_t* r = key_record(s, n);
  if (!r || !key) return;
  const uint16_t kind = read16(r);
  const uint32_t version = file2_version(s);
  std::memcpy(key->body, r + 12, 8);
  key->body[8] = r[20];
  std::memcpy(key->body + 12, r + 24, 28);
  // Choice: body+40 is taken as a whole word (the channel byte of pack units and the three bytes
  // after it).
  const uint32_t word40 = kind == kEvtKindPackUnit ? read32(r + 52) : 0;
  std::memcpy(key->body + 40, &word40, 4);
  if (version >= 12) {
    std::memcpy(key->body + 44, r + 56, 4);
  } else if (kind == kEvtKindUnit) {
    std::memcpy(key->body + 44, r + 52, 4);
  }
  key->index = -1;
  const uint8_t mode = key->body[8];
  if (mode == 2) {
    for (int at : {32, 34}) {
      int16_t speed;
      std::memcpy(&speed, key->body + at, 2);
      if (speed < 10 || speed > 500) speed = 100;
      std::memcpy(key->body + at, &speed, 2);
    }
  } else if (mode == 1 && key->body[12] == 1) {
    const int16_t path = static_cast<int16_t>(read16(r + 10));
    // Mend: a path index outside the path table has no block to copy; the key keeps none.
    if (!s->pathBlocks.table || path < 0 || path >= s->pathBlocks.count) {
      Q_Assert(kSource, 640);
      return;
    }
    EvtPathBlock* block = evtChildEnsurePathBlock(key);
    if (!block) {
      Q_Assert(kSource, 645);
      return;
    }
    std::memcpy(block, qz_guest_ptr<uint8_t>(s->pathBlocks.table) + static_cast<uint32_t>(path) * kEvtPathBlockBytes,
                kEvtPathBlockBytes);
  }
}

void evtLoadUnitChildren(EvtSceneSource* s, EvtWork* work, EvtNode* node, uint32_t resId) {
  // Choice: scenes of version 4 (16-byte keys) carry too little of a unit key; none are loaded.
  if (!s || !node || resId == 0 || !s->keys60) return;
  for (int32_t n = 0; n < s->keyCount; ++n) {
    const uint8_t* r = key_record(s, n);
    if (read16(r) != kEvtKindUnit || read16(r + 8) != resId) continue;
    EvtChild* key = evtNodeCreateChild(node, read16(r + 2), work);
    if (key) evtLoadChildFromRecord(s, key, n);
  }
}

// ---- The load request and the restart ----

GuestAddress evtRequestLoad(EvtWork* work, int32_t major, int32_t minor, int32_t sequence, int32_t file1Only,
                            GuestAddress resume) {
  work->flags |= kEvtLoadPending;
  work->readState = 0;
  work->file1Only = 0;
  std::memset(work->readWords, 0, sizeof work->readWords);
  work->extraModelCount = 0;
  if (work->flags & kEvtPlayMode) {
    work->readState = 1;  // the field root's reader stays in use
    // Departure: the read's first state, which saves the main camera's field of view, is skipped
    // here, so the control camera's start frame gave the event camera a field of view of 0 and
    // the event drew nothing until a camera key changed it; play mode saves it too.
    evtMainSaveCameraFov(work);
  } else {
    if (work->readerTask && kwlnTaskExists(qz_guest_ptr<KwlnTask>(work->readerTask)))
      kwlnTaskDestroyWithHierarchy(qz_guest_ptr<KwlnTask>(work->readerTask));
    work->readerTask = 0;
  }
  work->file1Only = file1Only;
  evtSetMajorNo(work, major);
  evtSetMinorNo(work, minor);
  evtCutinSetSequenceIndex(work, sequence);
  work->readResume = resume;
  return resume;
}

void FUN_00393f30(EvtWork* work, GuestAddress resume) {
  work->currentFrame = work->startFrame;
  work->lastFrame = -1;
  work->npcLoadState = 0;
  work->npcCount = 0;
  work->npcIndex = 0;
  int32_t ids[3];
  if (evtCutinGetSequenceIds(work, &ids[0], &ids[1], &ids[2]) == 1) {
    work->npcCount = 3;
    for (int i = 0; i < 3; ++i) {
      work->npcs[i].modelType = 5;
      work->npcs[i].modelId = ids[i];
    }
  }
  work->flags |= kEvtNpcLoad;
  work->npcResume = resume;
}
QZ_NATIVE(0x393F30, FUN_00393f30, "vpi");
