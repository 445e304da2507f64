// The event node tree: nodes in rank order, keys in frame order, their creation with per-kind
// initial values, searches, counts and deletion.
#include <cstring>

#include "Event/evt_light.h"
#include "Event/evt_service.h"
#include "Event/evt_work.h"
#include "Kernel/process.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

GuestAddress gEvtKeyColumnTable = 0;

namespace {

constexpr const char* kSource = "mt_evtMenu";

// The list-order rank of each node kind: the kind itself, except the field object and the field
// effect (after the sound effects) and the sound-processor sound effect.
constexpr uint8_t kNodeKindOrder[kEvtKindCount] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
    26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 5,  48, 5,  6};

template <class T>
void put(EvtChild* key, uint32_t offset, T value) {
  std::memcpy(key->body + offset, &value, sizeof value);
}

// The index of a named key: the node's own short name found (or added) in the work's table.
// A node without a short name (-1) leaves the key's index at -1.
void name_key(EvtChild* key, const EvtNode* node, EvtWork* work) {
  if (node->shortName < 0 || node->shortName >= kEvtShortNameCapacity) return;
  key->index = evtFindOrAddShortName(work->shortNames[node->shortName], work);
}

void initial_values(EvtChild* key, const EvtNode* node, EvtWork* work, GuestAddress light, float a, float b) {
  switch (node->kind) {
    case 1:
      name_key(key, node, work);
      key->body[8] = 0;
      put<uint16_t>(key, 14, 0x1400);
      break;
    case 2:
      put<float>(key, 8, 0.5235988f);
      name_key(key, node, work);
      break;
    case 3:
    case 26:
      name_key(key, node, work);
      key->body[8] = 255;
      key->body[13] = key->body[14] = key->body[15] = 255;
      key->body[10] = key->body[11] = key->body[12] = key->body[16] = key->body[17] = 0;
      break;
    case 6:
      put<int16_t>(key, 8, 0);
      put<int16_t>(key, 10, -1);
      break;
    case 9:
      name_key(key, node, work);
      put<int16_t>(key, 8, -1);
      put<int16_t>(key, 10, 1);
      break;
    case 10:
      key->index = 0;
      key->extraBlock = light;
      put<float>(key, 8, a);
      put<float>(key, 12, b);
      put<int16_t>(key, 16, static_cast<int16_t>(node->channel));
      break;
    case 12:
      put<uint32_t>(key, 8, 0x800001);
      put<uint32_t>(key, 12, 0);
      break;
    case 18:
      name_key(key, node, work);
      put<int16_t>(key, 8, 0);
      put<int16_t>(key, 10, -1);
      break;
    case 20:
    case 21:
      name_key(key, node, work);
      key->body[8] = 255;
      key->body[9] = key->body[10] = key->body[11] = 0;
      put<int32_t>(key, 12, -1);
      put<int16_t>(key, 16, 0);
      break;
    case 22: put<int16_t>(key, 8, 1); break;
    case 24: name_key(key, node, work); break;
    case 33:
      put<int16_t>(key, 8, 30);
      put<float>(key, 16, 0.0f);
      put<float>(key, 20, 640.0f);
      put<float>(key, 24, -780.0f);
      put<float>(key, 28, 32.0f);
      put<float>(key, 32, 0.0f);
      put<float>(key, 36, 35.0f);
      break;
    case 35:
      key->body[9] = static_cast<uint8_t>(node->channel);
      if (node->channel == 1) put<int16_t>(key, 12, 380);
      break;
    case 36: key->body[9] = static_cast<uint8_t>(node->channel); break;
    case 39: key->body[8] = 0; break;
    case 41:
      key->body[8] = 0;
      evtChildEnsurePathBlock(key);
      break;
    case 48:
      key->body[8] = 0;
      key->body[40] = static_cast<uint8_t>(node->channel);
      break;
    default: break;
  }
}

// Frees a key with the blocks it owns (the extra block except under an end-frame node).
void free_key(const EvtNode* node, EvtChild* key) {
  if (key->extraBlock) {
    if (node->kind != kEvtKindEndFrame) evtFreePooled(qz_g2h(key->extraBlock), kEvtPoolLight, 0);
    key->extraBlock = 0;
  }
  if (key->pathBlock) {
    evtFreePooled(qz_g2h(key->pathBlock), kEvtPoolPath, kEvtPathBlockBytes);
    key->pathBlock = 0;
  }
  evtFreePooled(key, kEvtPoolChild, kEvtChildBytes);
}

// The camera key nearest to the current frame on one side (strictly later or strictly earlier),
// searched from a best distance of 99999; the first of equal distance wins.
EvtChild* camera_key(const EvtWork* work, bool later) {
  EvtChild* best = nullptr;
  int32_t bestDistance = 99999;
  for (EvtNode* n = evt_node_at(work->firstNode); n; n = evt_node_at(n->next)) {
    if (n->kind != kEvtKindCamera) continue;
    for (EvtChild* k = evt_child_at(n->firstKey); k; k = evt_child_at(k->next)) {
      const int32_t d = later ? k->frame - work->currentFrame : work->currentFrame - k->frame;
      if (d > 0 && d < bestDistance) {
        best = k;
        bestDistance = d;
      }
    }
  }
  return best;
}

}  // namespace

int32_t evt_node_kind_rank(int32_t kind) {
  // Kinds outside the table rank as their own number rather than reading past it.
  return kind >= 0 && kind < kEvtKindCount ? kNodeKindOrder[kind] : kind;
}

// ---- Nodes ----

EvtNode* evtNodeCreate(int32_t kind, EvtWork* work) {
  auto* node = static_cast<EvtNode*>(evtAllocPooled(kEvtNodeBytes, kEvtPoolNode));
  if (!node) return nullptr;
  std::memset(node, 0, sizeof *node);
  node->kind = kind;
  node->shortName = -1;
  node->resId = 0;
  node->pathMove = 0;
  if (kind == kEvtKindPackUnit) node->object.mode = 255;
  FUN_00361b60(node, work);
  return node;
}

EvtNode* evtNodeCreateBound(int32_t kind, EvtWork* work, uint32_t resId, GuestAddress resRecord) {
  EvtNode* node = evtNodeCreate(kind, work);
  evtNodeBindResource(node, resId, resRecord);
  return node;
}

void evtNodeBindResource(EvtNode* node, uint32_t resId, GuestAddress resRecord) {
  if (!node) return;
  node->resId = static_cast<uint16_t>(resId);
  const SceneRes* r = MT_Scene_GetRes(resId);
  node->resFlags = r ? r->flags : 0;
  node->resRecord = resRecord;
}

void FUN_00361b60(EvtNode* node, EvtWork* work) {
  const int32_t rank = evt_node_kind_rank(node->kind);
  EvtNode* at = evt_node_at(work->firstNode);
  while (at && rank >= evt_node_kind_rank(at->kind)) at = evt_node_at(at->next);
  const GuestAddress self = evt_addr(node);
  if (at) {
    node->next = evt_addr(at);
    node->prev = at->prev;
    if (EvtNode* before = evt_node_at(at->prev))
      before->next = self;
    else
      work->firstNode = self;
    at->prev = self;
  } else {
    node->next = 0;
    node->prev = work->lastNode;
    if (EvtNode* last = evt_node_at(work->lastNode))
      last->next = self;
    else
      work->firstNode = self;
    work->lastNode = self;
  }
  ++work->nodeCount;
}
QZ_NATIVE(0x361B60, FUN_00361b60, "vpp");

void evtWorkUnlinkNode(EvtNode* node, EvtWork* work) {
  if (EvtNode* before = evt_node_at(node->prev))
    before->next = node->next;
  else
    work->firstNode = node->next;
  if (EvtNode* after = evt_node_at(node->next))
    after->prev = node->prev;
  else
    work->lastNode = node->prev;
  node->next = node->prev = 0;
  --work->nodeCount;
}

// ---- Keys ----

EvtChild* evtNodeCreateChild(EvtNode* node, int32_t frame, EvtWork* work) {
  GuestAddress light = 0;
  float a = 0.0f, b = 0.0f;
  if (node->kind == kEvtKindLight) {
    auto* block = static_cast<EvtLightBlock*>(evtAllocPooled(kEvtLightBlockBytes, kEvtPoolLight));
    if (block)
      FUN_0038c540(work, node, frame, block, &a, &b);
    else
      Q_Assert(kSource, 3262);
    light = evt_addr(block);
  }
  auto* key = static_cast<EvtChild*>(evtAllocPooled(kEvtChildBytes, kEvtPoolChild));
  if (!key) {
    Q_Assert(kSource, 3271);
    // No key: the light block made for it is not kept.
    if (light) evtFreePooled(qz_g2h(light), kEvtPoolLight, 0);
    return nullptr;
  }
  std::memset(key, 0, sizeof *key);
  key->frame = static_cast<uint16_t>(frame);
  key->index = -1;
  key->pathBlock = 0;
  key->ownerKind = node->kind;
  evtNodeInsertChildSorted(node, key);
  if (node->kind < 1 || node->kind > kEvtKindLast) {
    Q_Assert(kSource, 3283);
    return key;
  }
  initial_values(key, node, work, light, a, b);
  return key;
}

void evtNodeInsertChildSorted(EvtNode* node, EvtChild* key) {
  EvtChild* at = evt_child_at(node->firstKey);
  while (at && key->frame >= at->frame) at = evt_child_at(at->next);
  const GuestAddress self = evt_addr(key);
  if (at) {
    key->next = evt_addr(at);
    key->prev = at->prev;
    if (EvtChild* before = evt_child_at(at->prev))
      before->next = self;
    else
      node->firstKey = self;
    at->prev = self;
  } else {
    key->next = 0;
    key->prev = node->lastKey;
    if (EvtChild* last = evt_child_at(node->lastKey))
      last->next = self;
    else
      node->firstKey = self;
    node->lastKey = self;
  }
  ++node->keyCount;
}

void evtNodeDetachChild(EvtNode* node, EvtChild* key) {
  if (EvtChild* before = evt_child_at(key->prev))
    before->next = key->next;
  else
    node->firstKey = key->next;
  if (EvtChild* after = evt_child_at(key->next))
    after->prev = key->prev;
  else
    node->lastKey = key->prev;
  key->next = key->prev = 0;
  --node->keyCount;
}

void evtNodeSortChildren(EvtNode* node) {
  if (!node) return;
  EvtChild* k = evt_child_at(node->firstKey);
  while (k) {
    EvtChild* smaller = evt_child_at(k->next);
    while (smaller && smaller->frame >= k->frame) smaller = evt_child_at(smaller->next);
    if (smaller) {
      evtNodeDetachChild(node, smaller);
      evtNodeInsertChildSorted(node, smaller);
      k = smaller;
    } else {
      k = evt_child_at(k->next);
    }
  }
}

void evtNodeDeleteChild(EvtNode* node, EvtChild* key) {
  evtNodeDetachChild(node, key);
  free_key(node, key);
}

// ---- Short names ----

int32_t evtFindOrAddShortName(const char* text, EvtWork* work) {
  if (!text) {
    Q_Assert(kSource, 3410);
    return -1;  // Mended: no text to compare or copy.
  }
  const int32_t count = work->shortNameCount < 0                        ? 0
                        : work->shortNameCount > kEvtShortNameCapacity ? kEvtShortNameCapacity
                                                                       : work->shortNameCount;
  for (int32_t i = 0; i < count; ++i)
    if (std::strncmp(work->shortNames[i], text, kEvtShortNameBytes) == 0) return i;
  if (count > 0) Q_Assert(kSource, 3424);
  if (count >= kEvtShortNameCapacity) return 0;  // the table is full: the name is refused
  // A name is at most 31 characters: a longer text is cut to the entry.
  std::strncpy(work->shortNames[count], text, kEvtShortNameBytes - 1);
  work->shortNames[count][kEvtShortNameBytes - 1] = '\0';
  work->shortNameCount = count + 1;
  return count;
}

// ---- Queries and counts ----

int32_t evtNodeKindHasConditionColumn(int32_t kind) {
  if (kind > kEvtKindLast) {
    Q_Assert(kSource, 160);
    return 0;  // Mended: no record to read beyond the table.
  }
  if (kind < 0) return 0;  // likewise before it
  if (!gEvtKeyColumnTable) {
    // Departure: the table's place in the executable's data is not known. Every key body begins
    // with its condition block and keys of kinds without the column carry kind 0 (enabled), so
    // well-formed data reads the same when every kind has the column.
    qzpc_unknown_place("the event keys' column table (gEvtKeyColumnTable)", "every node kind has a condition column");
    return kEvtKindHasConditionColumnDefault;
  }
  auto* record = qz_guest_ptr<EvtKeyColumns>(gEvtKeyColumnTable) + kind;
  if (record->conditionCache == 1) return 1;
  if (record->conditionCache == 2) return 0;
  // A record holds eight column kinds; a larger count is not read past them.
  const int count = record->count > 8 ? 8 : record->count;
  for (int i = 0; i < count; ++i)
    if (record->kinds[i] == kEvtColumnCondition) {
      record->conditionCache = 1;
      return 1;
    }
  record->conditionCache = 2;
  return 0;
}

int32_t evtWorkCountNodes(EvtWork* work) {
  int32_t n = 0;
  for (EvtNode* node = evt_node_at(work->firstNode); node; node = evt_node_at(node->next)) ++n;
  return n;
}

int32_t evtWorkCountNodesOfKind(int32_t kind, EvtWork* work) {
  int32_t n = 0;
  for (EvtNode* node = evt_node_at(work->firstNode); node; node = evt_node_at(node->next))
    if (node->kind == kind) ++n;
  return n;
}

int32_t func_00361f60(int32_t fileNumber, EvtWork* work) {
  if (fileNumber != 2 && fileNumber != 3) return 0;
  int32_t n = 0;
  for (EvtNode* node = evt_node_at(work->firstNode); node; node = evt_node_at(node->next)) {
    const bool soundFile = node->kind == kEvtKindSound || node->kind == kEvtKindMusic;
    if (soundFile == (fileNumber == 3)) n += node->keyCount;
  }
  return n;
}
QZ_NATIVE(0x361F60, func_00361f60, "iip");

EvtChild* evtWorkFindNextCameraChild(EvtWork* work) { return camera_key(work, true); }
EvtChild* evtWorkFindPrevCameraChild(EvtWork* work) { return camera_key(work, false); }

// ---- The editor's selected key ----

EvtChild* evtMenuGetSelectedChild(EvtWork* work) {
  EvtNode* node = evt_node_at(work->editNode);
  if (!node) return nullptr;
  int32_t at = work->childCursor + work->childTop;
  if (at < 0) return nullptr;
  EvtChild* k = evt_child_at(node->firstKey);
  for (; k && at > 0; --at) k = evt_child_at(k->next);
  return k;
}

void evtMenuDeleteSelectedChild(EvtWork* work) {
  EvtNode* node = evt_node_at(work->editNode);
  if (!node) {
    Q_Assert(kSource, 4410);
    return;
  }
  // The creation row selects no key: nothing is deleted there.
  if (EvtChild* key = evtMenuGetSelectedChild(work)) evtNodeDeleteChild(node, key);
  if (work->childTop != 0 && work->childCursor <= 0)
    --work->childTop;
  else if (work->childCursor > 0)
    --work->childCursor;
}

// ---- Stop-time marking ----

void FUN_00362120(int32_t running, int32_t, EvtWork* work) {
  if (!MT_Scene_GetResManager()) return;
  for (EvtNode* n = evt_node_at(work->firstNode); n; n = evt_node_at(n->next))
    if ((n->kind == kEvtKindUnit || n->kind == kEvtKindPackUnit) && n->resId != 0)
      MT_Scene_SetResEnabledById(n->resId, !running && n->pathMove != 1 ? 1 : 0);
  for (SceneRes* r = MT_Scene_GetResListHead(kResCamera); r; r = scene_res_at(r->next))
    MT_Scene_SetResEnabled(r, running ? 0 : 1);
}
QZ_NATIVE(0x362120, FUN_00362120, "viip");

void FUN_00362240(EvtWork* work) { FUN_00362120(work->stopped != 1 ? 1 : 0, 0, work); }
QZ_NATIVE(0x362240, FUN_00362240, "vp");

void FUN_00362fa0(EvtWork* work) {
  if (work->sceneSource && work->messageWindow[0] == 1) evt_calls().message_reset(work->messageWindow);
}
QZ_NATIVE(0x362FA0, FUN_00362fa0, "vp");

void FUN_00362100() {}
QZ_NATIVE(0x362100, FUN_00362100, "v");
void FUN_00362110() {}
QZ_NATIVE(0x362110, FUN_00362110, "v");
