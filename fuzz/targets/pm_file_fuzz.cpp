// The event scene files as the scene file reader takes them: byte 0 picks a file-1-only reader
// (bit 0), the social-link answer (bit 1) and the event flag (bits 2 to 7); the rest is each of
// the three files. The reader is run to ready over a file-service stand-in that hands the bytes
// over at once; every table-of-contents entry and every table of file 2 found lies inside its
// file, the field query answers from the first cut record found, the scene source bound over the
// three images records only tables inside their files, the unit keys of its first owners load
// with path blocks copied from the path table, the whole node tree built over the source holds
// every track in rank order with keys in frame order and blocks only from the tables, and the
// reader's end clears the flag it set and gives back its work and templates.
#include <algorithm>
#include <cstring>

#include "../fuzz_target.h"
#include "Event/evt_custom_event.h"
#include "Event/evt_pm_file.h"
#include "Event/evt_scene_load.h"
#include "Event/evt_service.h"
#include "Event/evt_work.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Kernel/h_cdvd.h"
#include "Script/scrTraceCode.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"

namespace {

// Above the guest library's heap (which ends at 0x1EC0000): the game heap, the file, requests.
constexpr GuestAddress kArena = 0x1EC0000;
constexpr uint32_t kArenaSize = 0x80000;
constexpr GuestAddress kInput = 0x1F40000;  // the file's bytes, fenced behind
constexpr uint32_t kInputMax = 0x40000;
constexpr GuestAddress kRequests = 0x1F90000;

uint32_t sSize = 0;
int32_t sFlag = 0, sSocial = 0, sFlagState = 0, sRequests = 0;

const EvtPMReaderCalls kStandIns = {
    [](const char*, int32_t) { return qz_guest_ptr<HCdvdRequest>(kRequests + 868 * static_cast<uint32_t>(sRequests++ % 3)); },
    [](HCdvdRequest*) { return 1; },
    [](HCdvdRequest*) { return 1; },
    [](const char*, uint32_t* size) -> void* {
      *size = sSize;
      return qz_g2h(kInput);
    },
    [](int32_t, int32_t) { return sFlag; },
    [](int32_t, int32_t, int32_t) { return sSocial; },
    [](int32_t flag, int32_t value) {
      if (flag != sFlag || value == sFlagState) __builtin_trap();  // set once, cleared once
      sFlagState = value;
    },
};

// The type and record size of every table of file 2.
constexpr uint32_t kFile2Tables[][2] = {{0, 36},  {1, 32},  {4, 60},  {5, 16},  {13, 48}, {14, 32},
                                        {15, 40}, {16, 44}, {17, 44}, {18, 24}, {19, 36}, {20, 44},
                                        {21, 20}, {24, 40}, {25, 64}, {26, 304}};

int32_t sWindowOpen = 0;
const EvtSceneCalls kWindowStandIns = {
    [](uint32_t*, void*) { return sWindowOpen = 1; },
    [](uint32_t*, void*) { return sWindowOpen = 1; },
    [](uint32_t*) { return sWindowOpen; },
    [](uint32_t*) { sWindowOpen = 0; },
    [](GuestAddress) { return 1; },
    [] { return 1; },
};

// The model lists are the real ones; no pack model is made from the input.
const EvtSceneNodeCalls kNodeStandIns = {
    evtCustomEventLoadAttachModelList,
    evtCustomEventLoadPackModelList,
    [](EvtWork*, int32_t, uint32_t*, int32_t*) -> GuestAddress { return 0; },
};

// Every listed model lies inside file 1 and carries its list's id for its position.
void check_model_list(const EvtSceneSource* s, const EvtWork::CustomModel* list, int32_t count, int32_t capacity,
                      int32_t base) {
  if (count < 0 || count > capacity) __builtin_trap();
  for (int32_t i = 0; i < capacity; ++i) {
    const EvtWork::CustomModel& m = list[i];
    if (i >= count) {
      if (m.data || m.size || m.id) __builtin_trap();
      continue;
    }
    if (m.id != base + i || m.data < s->file1Header || m.data - s->file1Header > s->imageSizes[0] ||
        m.size > s->imageSizes[0] - (m.data - s->file1Header))
      __builtin_trap();
  }
}

// The path block is a copy of one of the path table's, or the zero-filled block a key was made with.
bool path_block_from_table(const EvtSceneSource* s, const void* block) {
  static const uint8_t kZero[kEvtPathBlockBytes] = {};
  if (std::memcmp(block, kZero, kEvtPathBlockBytes) == 0) return true;
  for (int32_t b = 0; b < s->pathBlocks.count; ++b)
    if (std::memcmp(block, static_cast<const uint8_t*>(qz_g2h(s->pathBlocks.table)) + kEvtPathBlockBytes * b,
                    kEvtPathBlockBytes) == 0)
      return true;
  return false;
}

void free_tree(EvtWork* work) {
  while (EvtNode* node = evt_node_at(work->firstNode)) {
    while (EvtChild* k = evt_child_at(node->firstKey)) evtNodeDeleteChild(node, k);
    evtWorkUnlinkNode(node, work);
    evtFreePooled(node, kEvtPoolNode, kEvtNodeBytes);
  }
}

// The tree over a bound source, checked and given back.
void build_tree(const EvtSceneSource* source) {
  auto* work = static_cast<EvtWork*>(evtAllocPooled(kEvtWorkBytes, kEvtPoolWork));
  if (!work) __builtin_trap();
  work->self = qz_h2g(work);
  work->sceneSource = qz_h2g(source);
  if (evtLoadSceneNodes(const_cast<EvtSceneSource*>(source), work) != 1) __builtin_trap();
  check_model_list(source, work->attachModels, work->attachCount, kEvtAttachModels, kEvtAttachModelBase);
  check_model_list(source, work->packModels, work->packCount, kEvtPackModels, kEvtPackModelBase);
  int32_t count = 0, ofKind[kEvtKindCount] = {}, rank = -1;
  for (EvtNode* n = evt_node_at(work->firstNode); n; n = evt_node_at(n->next)) {
    ++count;
    if (n->kind < 0 || n->kind >= kEvtKindCount || evt_node_kind_rank(n->kind) < rank) __builtin_trap();
    rank = evt_node_kind_rank(n->kind);
    ++ofKind[n->kind];
    if (n->shortName < -1 || n->shortName >= kEvtShortNameCapacity) __builtin_trap();
    int32_t keys = 0, frame = -1;
    for (EvtChild* k = evt_child_at(n->firstKey); k; k = evt_child_at(k->next)) {
      ++keys;
      if (k->frame < frame || k->ownerKind != n->kind) __builtin_trap();
      frame = k->frame;
      if (k->pathBlock && !path_block_from_table(source, qz_g2h(k->pathBlock))) __builtin_trap();
    }
    if (keys != n->keyCount) __builtin_trap();
  }
  if (count != work->nodeCount) __builtin_trap();
  if (ofKind[10] != 3 || ofKind[35] != 2 || ofKind[36] != 3 || ofKind[48] != 8 || ofKind[4] != 1) __builtin_trap();
  if (ofKind[24] != source->spriteList.count) __builtin_trap();
  // The current frame lies inside the cut (a total below 1 counts as one frame).
  if (source->cutRecord && (work->currentFrame < 0 || work->currentFrame >= std::max(work->totalFrames, 1)))
    __builtin_trap();
  free_tree(work);
  evtFreePooled(work, kEvtPoolWork, kEvtWorkBytes);
  // Light blocks are not counted off at their release (the pool's rule for their category), so
  // their counter only grows and is not checked.
  if (gEvtPoolBytes[kEvtPoolNode] || gEvtPoolBytes[kEvtPoolChild] || gEvtPoolBytes[kEvtPoolPath]) __builtin_trap();
}

bool inside(const void* p, uint32_t bytes, const uint8_t* image, uint32_t size) {
  const auto* b = static_cast<const uint8_t*>(p);
  return b >= image && b + bytes <= image + size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::guest_library();
  static const bool ready = [] {
    qzpc_apply_patches();
    std::memset(qz_g2h(0x7CE040), 0, 0x100);
    H_Malloc_Init(qz_g2h(kArena), kArenaSize);
    H_ChkMem_InstallSgMemoryFunctions();
    evt_pm_reader_calls() = kStandIns;
    evt_scene_calls() = kWindowStandIns;
    evt_scene_node_calls() = kNodeStandIns;
    gScrMemory = kScrGlobalArea;  // the cut flags' words
    return true;
  }();
  (void)ready;
  if (size < 1) return 0;
  const int32_t file1Only = data[0] & 1;
  sSocial = data[0] & 2 ? -1 : 0;
  sFlag = data[0] >> 2;
  sFlagState = 0;
  sRequests = 0;
  sSize = static_cast<uint32_t>(size - 1 > kInputMax ? kInputMax : size - 1);
  FUZZ_UNPOISON(qz_g2h(kInput), kInputMax + 64);
  if (sSize) std::memcpy(qz_g2h(kInput), data + 1, sSize);
  FUZZ_POISON(static_cast<uint8_t*>(qz_g2h(kInput)) + sSize, 64);
  std::memset(gEvtPoolBytes, 0, sizeof gEvtPoolBytes);

  KwlnTask* task = evtPMFileReaderCreateTask(123, 45, 0, file1Only);
  if (!task) __builtin_trap();
  for (int i = 0; i < 8; ++i) evtPMFileReaderUpdateTask(task);
  if (!evtPMFileReaderIsReady(task)) __builtin_trap();
  if (sFlagState != (sFlag != 0)) __builtin_trap();
  if (func_003982d0(task) != (sSocial != -1)) __builtin_trap();

  const EvtPMReaderWork* w = evtPMFileReaderGetWork(task);
  const auto* image = static_cast<const uint8_t*>(qz_g2h(w->images[1]));
  const uint32_t bytes = evtPMFileReaderImageSize(w, 1);
  if (bytes != (file1Only ? kEvtPMTemplate2Bytes : sSize)) __builtin_trap();
  volatile uint32_t sink = 0;
  for (uint32_t i = 0;; ++i) {
    const EvtPMTocEntry* e = evtPMTocEntry(image, bytes, i);
    if (!e) break;
    if (!inside(e, sizeof *e, image, bytes)) __builtin_trap();
    sink = sink + e->type + e->count + e->offset;
  }
  const void* cutRecord = nullptr;
  for (const auto& t : kFile2Tables) {
    uint32_t count = 0;
    const void* records = evtPMFindTable(image, bytes, t[0], t[1], &count);
    if (records && !inside(records, t[1], image, bytes)) __builtin_trap();
    if (t[0] == 0) cutRecord = records;
    sink = sink + count;
  }
  int32_t out[4] = {-7, -7, -7, -7};
  const int32_t found = func_00398140(task, &out[0], &out[1], &out[2], &out[3]);
  if (found != (cutRecord != nullptr)) __builtin_trap();
  if (found) {
    EvtPMCutRecord c;
    std::memcpy(&c, cutRecord, sizeof c);
    if (out[0] != c.fieldMajor || out[1] != c.fieldMinor || out[2] != c.placement || out[3] != c.environment)
      __builtin_trap();
  } else if (out[0] != -7 || out[1] != -7 || out[2] != -7 || out[3] != -7) {
    __builtin_trap();
  }

  // The scene source over the three images: every table recorded lies inside its file with its
  // counted records.
  void* images[3];
  uint32_t sizes[3];
  for (int f = 0; f < 3; ++f) {
    images[f] = qz_g2h(w->images[f]);
    sizes[f] = evtPMFileReaderImageSize(w, f);
  }
  EvtSceneSource* source = evtSceneSourceCreate();
  if (!source) __builtin_trap();
  uint32_t window[8] = {};
  sWindowOpen = 0;
  // A file 1 shorter than its header counts as missing: nothing is bound.
  const bool bound =
      evtSceneSourceBind(window, source, images[0], images[1], images[2], sizes[0], sizes[1], sizes[2]) == source;
  if (bound != (sizes[0] >= sizeof(EvtPMHeader))) __builtin_trap();
  auto within = [&](int f, GuestAddress table, int32_t count, uint32_t recordSize) {
    if (!table) return;
    const auto* base = static_cast<const uint8_t*>(images[f]);
    if (count < 0 || !inside(qz_g2h(table), static_cast<uint32_t>(count) * recordSize, base, sizes[f])) __builtin_trap();
  };
  within(0, source->shortNames.table, source->shortNames.count, 32);
  within(0, source->modelDir.table, source->modelDir.count, 32);
  within(0, source->fileDir.table, source->fileDir.count, 16);
  within(0, source->spriteList.table, source->spriteList.count, 16);
  within(0, source->sequenceTable, 1, 16);
  within(1, source->cutRecord, 1, sizeof(EvtPMCutRecord));
  within(1, source->keys60, source->keyCount, 60);
  within(1, source->keys16, source->keyCount, 16);
  within(1, source->cameras.table, source->cameras.count, 16);
  within(1, source->objects.table, source->objects.count, 20);
  within(1, source->pathBlocks.table, source->pathBlocks.count, kEvtPathBlockBytes);
  constexpr uint32_t kBlockBytes[8] = {48, 32, 40, 44, 44, 24, 36, 44};
  for (int b = 0; b < 8; ++b) within(1, source->blocks[b].table, source->blocks[b].count, kBlockBytes[b]);
  within(2, source->file3Keys.table, source->file3Keys.count, 60);
  if (bound) {
    // The unit keys of the first owner ids met, loaded into unit nodes: every path block a key
    // takes is a copy of a block of the path table; then every key and node is given back.
    auto* work = static_cast<EvtWork*>(evtAllocPooled(kEvtWorkBytes, kEvtPoolWork));
    if (!work) __builtin_trap();
    work->self = qz_h2g(work);
    uint16_t owners[4] = {};
    int32_t owned = 0;
    for (int32_t n = 0; source->keys60 && n < source->keyCount && owned < 4; ++n) {
      const auto* r = static_cast<const uint8_t*>(qz_g2h(source->keys60)) + 60u * static_cast<uint32_t>(n);
      uint16_t kind, owner;
      std::memcpy(&kind, r, 2);
      std::memcpy(&owner, r + 8, 2);
      if (kind != kEvtKindUnit || owner == 0 || owner == owners[0] || owner == owners[1] || owner == owners[2]) continue;
      owners[owned++] = owner;
    }
    for (int32_t i = 0; i < owned; ++i) {
      EvtNode* node = evtNodeCreate(kEvtKindUnit, work);
      if (!node) __builtin_trap();
      evtLoadUnitChildren(source, work, node, owners[i]);
      for (EvtChild* k = evt_child_at(node->firstKey); k; k = evt_child_at(k->next)) {
        if (!k->pathBlock) continue;
        bool found = false;
        for (int32_t b = 0; b < source->pathBlocks.count && !found; ++b)
          found = std::memcmp(qz_g2h(k->pathBlock),
                              static_cast<const uint8_t*>(qz_g2h(source->pathBlocks.table)) + kEvtPathBlockBytes * b,
                              kEvtPathBlockBytes) == 0;
        if (!found) __builtin_trap();
      }
    }
    free_tree(work);
    evtFreePooled(work, kEvtPoolWork, kEvtWorkBytes);
    if (gEvtPoolBytes[kEvtPoolNode] || gEvtPoolBytes[kEvtPoolChild] || gEvtPoolBytes[kEvtPoolPath]) __builtin_trap();
    build_tree(source);
  }
  evtSceneSourceRelease(source, window);
  if (sWindowOpen) __builtin_trap();
  if (gEvtPoolBytes[kEvtPoolScene] != 64) __builtin_trap();

  kwlnTaskDestroyWithHierarchy(task);
  for (int i = 0; i < 4 && kwlnTaskExists(task); ++i) kwlnTaskMain();
  if (kwlnTaskExists(task)) __builtin_trap();
  if (sFlagState != 0) __builtin_trap();
  if (gEvtPoolBytes[kEvtPoolScene] != 0 || gEvtPoolBytes[kEvtPoolFile2] != (file1Only ? 0 : static_cast<int32_t>(sSize)))
    __builtin_trap();
  return static_cast<int>(sink & 0);
}
