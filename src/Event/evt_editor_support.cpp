// The event module's services for the stand-alone viewer and its editor: the snapshot of the
// scene resources taken at scene read, the key clipboards, inserting or removing frames in the
// whole event, the cut flags of the choices that a seek leaves behind, and the memory figure.
#include <cstdio>
#include <cstring>

#include "Event/evt_service.h"
#include "Event/evt_viewer.h"
#include "Kernel/game_heap.h"
#include "Kernel/process.h"
#include "Scene/mt_scene.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

constexpr const char* kSource = "mt_evtMenuSub";
constexpr int kNoLine = 0;  // the unit's assertion lines are not known to this build

// ---- The resource snapshot ----

// The copy size of a saved resource type, 0 for a type that is not saved.
uint32_t snapshot_bytes(int type) {
  // Allocation, copying back and freeing all take their size from here, so a changed size reaches
  // all three together. The size must cover the fields other code reads from a copy, such as the
  // position and the lights.
  switch (type) {
    case 1: return 496;
    case 3: return 544;
    case 5: return 432;
    case 6: return 264;
    case 7: return 272;
    case 12: return 368;
    default: return 0;
  }
}
// Both ends are scanned. Types for which snapshot_bytes gives 0 are passed over.
constexpr int kFirstList = 1, kLastList = 21;

GuestAddress* snapshot_array(EvtWork* work) {
  return work->snapshot ? qz_guest_ptr<GuestAddress>(work->snapshot) : nullptr;
}

}  // namespace

// Frees each copy first and the address array last, since the addresses are read from that array.
// A copy's size is worked out from its own resID, so that field must stay as it was saved. Both
// fields end at 0, so a second call frees nothing.
void FUN_00388ff0(EvtWork* work) {
  GuestAddress* copies = snapshot_array(work);
  if (copies) {
    for (int32_t i = 0; i < work->snapshotCount; ++i) {
      // An entry is 0 where the allocation of its copy failed.
      if (!copies[i]) continue;
      auto* copy = qz_guest_ptr<SceneRes>(copies[i]);
      evtFreePooled(copy, kEvtPoolEditor, static_cast<int32_t>(snapshot_bytes(scene_res_type(copy->resID))));
    }
    evtFreePooled(copies, kEvtPoolEditor, 4 * work->snapshotCount);
  }
  work->snapshot = 0;
  work->snapshotCount = 0;
}
QZ_NATIVE(0x388FF0, FUN_00388ff0, "vp");

// Takes a new snapshot in two walks over the same lists: the first counts the records to size the
// array, the second copies them. An earlier snapshot is freed first, so only one is held at a
// time. With nothing to save, the work is left without a snapshot.
void FUN_003890e0(EvtWork* work) {
  FUN_00388ff0(work);
  int32_t count = 0;
  for (int t = kFirstList; t <= kLastList; ++t)
    if (snapshot_bytes(t))
      for (SceneRes* r = MT_Scene_GetResListHead(static_cast<uint32_t>(t)); r; r = scene_res_at(r->next)) ++count;
  if (count == 0) return;
  auto* copies = static_cast<GuestAddress*>(evtAllocPooled(4 * static_cast<uint32_t>(count), kEvtPoolEditor));
  if (!copies) {
    Q_Assert(kSource, kNoLine);
    return;
  }
  work->snapshot = qz_h2g(copies);
  work->snapshotCount = count;
  int32_t i = 0;
  for (int t = kFirstList; t <= kLastList; ++t) {
    const uint32_t bytes = snapshot_bytes(t);
    if (!bytes) continue;
    for (SceneRes* r = MT_Scene_GetResListHead(static_cast<uint32_t>(t)); r; r = scene_res_at(r->next)) {
      void* copy = evtAllocPooled(bytes, kEvtPoolEditor);
      if (!copy) Q_Assert(kSource, kNoLine);
      else std::memcpy(copy, r, bytes);
      // A failed copy still takes its place in the array as 0, which keeps the index in step with
      // the count. The restore and the free both skip such entries.
      copies[i++] = copy ? qz_h2g(copy) : 0;
    }
  }
}
QZ_NATIVE(0x3890E0, FUN_003890e0, "vp");

// Puts the saved records back over the live ones. A record is found again by its resID and not by
// its old address, so a resource that has since gone is skipped, and one created after the
// snapshot is left alone. The snapshot itself is kept and can be restored again.
void FUN_003897f0(EvtWork* work) {
  GuestAddress* copies = snapshot_array(work);
  func_005225a8("resrc data restore=%d\n", work->snapshotCount);
  if (!copies) return;
  for (int32_t i = 0; i < work->snapshotCount; ++i) {
    if (!copies[i]) continue;
    auto* saved = qz_guest_ptr<SceneRes>(copies[i]);
    SceneRes* live = MT_Scene_GetRes(saved->resID);
    if (!live) continue;
    const int type = scene_res_type(saved->resID);
    if (type == kResModelNpc)
      func_005225a8("resBackup npc %f %f %f   %f %f %f \n", static_cast<double>(saved->pos[0]),
                    static_cast<double>(saved->pos[1]), static_cast<double>(saved->pos[2]),
                    static_cast<double>(live->pos[0]), static_cast<double>(live->pos[1]),
                    static_cast<double>(live->pos[2]));
    // Mend: the live record keeps its list links, which the scene may have changed since.
    const GuestAddress next = live->next, prev = live->prev;
    // The whole saved size is overwritten, list links included, which is why they are read before
    // this line and written back after it.
    std::memcpy(live, saved, snapshot_bytes(type));
    live->next = next;
    live->prev = prev;
    // Runs after the copy, so the transform is built from the restored position and rotation.
    MT_Scene_ApplyResTransform(live, live->pos, live->rot, nullptr);
  }
}
QZ_NATIVE(0x3897F0, FUN_003897f0, "vp");

// ---- The key clipboards ----

namespace {

// A saved key: the key record up to and including its extra-block field.
constexpr uint32_t kSavedKeyBytes = offsetof(EvtChild, next);
constexpr uint32_t kPackChannelOffset = 40;  // body+40: the pack unit's channel word

// Count and array belong together: FUN_00389b50 sets both and FUN_00389f40 clears both. The count
// also gives the size for freeing the array, so it must not change while the array is held.
int32_t gEvtKeyClipCount = 0;
GuestAddress gEvtKeyClipArray = 0;
int32_t gEvtKeyClipKind = 0;
int32_t gEvtSingleKeyKind = 0;
// A plain byte copy of one key. An address inside it still refers to the source key's block, so
// only the plain values should be used from it.
uint8_t gEvtSingleKey[kSavedKeyBytes] = {};

bool unit_kind(int32_t kind) { return kind == kEvtKindUnit || kind == kEvtKindPackUnit; }
// Records lie kSavedKeyBytes apart, which is shorter than a whole EvtChild. Callers therefore copy
// a record into a local EvtChild instead of casting this pointer. The index is not checked here.
uint8_t* saved_key(int32_t i) {
  return qz_guest_ptr<uint8_t>(gEvtKeyClipArray + kSavedKeyBytes * static_cast<uint32_t>(i));
}

}  // namespace

// Empties the key clipboard. The path blocks go first, because their addresses are stored in the
// array that is freed after them.
void FUN_00389f40() {
  for (int32_t i = 0; gEvtKeyClipArray && i < gEvtKeyClipCount; ++i) {
    EvtChild saved{};
    std::memcpy(&saved, saved_key(i), kSavedKeyBytes);
    if (saved.pathBlock) evtFreePooled(qz_g2h(saved.pathBlock), kEvtPoolPath, kEvtPathBlockBytes);
  }
  if (gEvtKeyClipArray)
    evtFreePooled(qz_g2h(gEvtKeyClipArray), kEvtPoolScene, static_cast<int32_t>(kSavedKeyBytes) * gEvtKeyClipCount);
  gEvtKeyClipArray = 0;
  gEvtKeyClipCount = 0;
}
QZ_NATIVE(0x389F40, FUN_00389f40, "v");

// Copies all keys of a node to the clipboard. A node without keys returns before the old clipboard
// is released, so its contents survive; if the array cannot be allocated, the old contents are
// already gone and the clipboard is empty.
void FUN_00389b50(EvtNode* node) {
  int32_t count = 0;
  for (EvtChild* k = evt_child_at(node->firstKey); k; k = evt_child_at(k->next)) ++count;
  if (count == 0) return;
  FUN_00389f40();
  void* array = evtAllocPooled(kSavedKeyBytes * static_cast<uint32_t>(count), kEvtPoolScene);
  if (!array) {
    Q_Assert(kSource, kNoLine);
    return;
  }
  gEvtKeyClipArray = qz_h2g(array);
  gEvtKeyClipCount = count;
  gEvtKeyClipKind = node->kind;
  int32_t i = 0;
  for (EvtChild* k = evt_child_at(node->firstKey); k; k = evt_child_at(k->next), ++i) {
    EvtChild saved{};
    std::memcpy(&saved, k, kSavedKeyBytes);
    // The source key's address must not stay in the copy, or clearing the clipboard would free a
    // block the node still uses. The copy gets a block of its own, or 0 when that allocation
    // fails.
    saved.pathBlock = 0;
    if (k->pathBlock) {
      void* path = evtAllocPooled(kEvtPathBlockBytes, kEvtPoolPath);
      if (!path) Q_Assert(kSource, kNoLine);
      else std::memcpy(path, qz_g2h(k->pathBlock), kEvtPathBlockBytes);
      saved.pathBlock = path ? qz_h2g(path) : 0;
    }
    std::memcpy(saved_key(i), &saved, kSavedKeyBytes);
  }
}
QZ_NATIVE(0x389B50, FUN_00389b50, "vp");

// Pastes the clipboard into a unit or pack unit node, with one new key at each saved frame. Path
// contents are copied and not handed over, so the clipboard stays whole and can be pasted again.
void FUN_00389d80(EvtWork* work, EvtNode* node) {
  if (!unit_kind(node->kind) || gEvtKeyClipCount == 0 || !gEvtKeyClipArray) return;
  for (int32_t i = 0; i < gEvtKeyClipCount; ++i) {
    EvtChild saved{};
    std::memcpy(&saved, saved_key(i), kSavedKeyBytes);
    EvtChild* k = evtNodeCreateChild(node, saved.frame, work);
    if (!k) continue;
    // The path address lies inside the copied bytes. Without putting the new key's own value back,
    // the key would share the clipboard's block, which FUN_00389f40 later frees.
    const GuestAddress next = k->next, prev = k->prev, path = k->pathBlock;
    uint32_t channel = 0;
    if (node->kind != kEvtKindUnit) std::memcpy(&channel, k->body + kPackChannelOffset, 4);
    std::memcpy(k, &saved, kSavedKeyBytes);
    k->next = next;
    k->prev = prev;
    k->pathBlock = path;
    // Written for both kinds: a pack unit gets back the channel its new key was created with, a
    // plain unit gets 0. The channel of the copied key is not carried over.
    std::memcpy(k->body + kPackChannelOffset, &channel, 4);
    if (saved.pathBlock) {
      EvtPathBlock* block = evtChildEnsurePathBlock(k);
      if (block) std::memcpy(block, qz_g2h(saved.pathBlock), kEvtPathBlockBytes);
    }
  }
}
QZ_NATIVE(0x389D80, FUN_00389d80, "vpp");

void FUN_0038a140(int32_t kind, const void* key) {
  gEvtSingleKeyKind = kind;
  std::memcpy(gEvtSingleKey, key, kSavedKeyBytes);
}
QZ_NATIVE(0x38A140, FUN_0038a140, "vip");

// Pastes only when both the stored key and the target are of the camera control kind. Just aux and
// the body are written, so the target keeps its frame, its links and its blocks.
void FUN_0038a180(int32_t kind, EvtChild* key) {
  if (kind != kEvtKindCtlCamera || gEvtSingleKeyKind != kEvtKindCtlCamera) return;
  EvtChild stored{};
  std::memcpy(&stored, gEvtSingleKey, kSavedKeyBytes);
  key->aux = stored.aux;
  std::memcpy(key->body, stored.body, sizeof key->body);  // the condition block and body+8 to +47
}
QZ_NATIVE(0x38A180, FUN_0038a180, "vip");

// ---- Inserting or removing frames ----

namespace {

// The offset of the end field of a node kind's keys, -1 for a kind without one.
int32_t end_field(int32_t kind) {
  // Offsets count from the key's body, so kind 18 has its end at body+8 and kind 3 at body+10.
  // Callers must test for a negative result before using it.
  switch (kind) {
    case 3: case 20: case 21: case 26: return 10;
    case 18: return 8;
    default: return -1;
  }
}
int16_t body16(const EvtChild* k, int32_t offset) { return evt_body<int16_t>(k, offset); }
void set_body16(EvtChild* k, int32_t offset, int32_t v) {
  const auto h = static_cast<int16_t>(v);
  std::memcpy(k->body + offset, &h, 2);
}
// A frame field moved by delta: 0 when not positive, total - 1 when the total is less than the
// moved value plus delta.
int32_t moved_frame(int32_t value, int32_t delta, int32_t total) {
  // With delta 10 and total 105, a value of 80 becomes 90, since 105 is not less than 100. A value
  // of 90 becomes 100, and as 105 is less than 110 the result is 104.
  const int32_t v = value + delta;
  if (v <= 0) return 0;
  if (total < v + delta) return total - 1;
  return v;
}
// Calls fn for every key of every node. The next link is read after fn returns, so fn may change a
// key but must not free or unlink it.
template <class Fn>
void each_key(EvtWork* work, Fn fn) {
  for (EvtNode* n = evt_node_at(work->firstNode); n; n = evt_node_at(n->next))
    for (EvtChild* k = evt_child_at(n->firstKey); k; k = evt_child_at(k->next)) fn(n, k);
}
constexpr uint8_t kColumnEnd = 9, kColumnLength = 15, kColumnDuration = 1;
constexpr int32_t kMinLength = 1;

}  // namespace

// Shifts the keys at or after a frame and resizes the event. The new total is worked out first
// because it bounds the moved keys. FUN_0038b960 and FUN_0038bc70 take the frame before the delta,
// the other way round from here.
void FUN_0038b6e0(EvtWork* work, int32_t delta, int32_t at) {
  if (!work->firstNode) return;
  work->endFrame += delta;
  // Only a negative result falls back: an end of 30 with delta -40 gives -10 and so becomes 10,
  // while exactly 0 stays 0.
  if (work->endFrame < 0) work->endFrame = 10;
  work->totalFrames += delta;
  if (work->totalFrames < 0) work->totalFrames = 10;
  const int32_t total = work->totalFrames;
  if (work->currentFrame > total) work->currentFrame = total;
  each_key(work, [&](EvtNode* n, EvtChild* k) {
    // Key frames count from the node's offset, but at and total count from the event's start. With
    // offset 100, a key at 20 stands at 120; for at 110 and delta 15 it moves to 135 and is stored
    // as 35. With delta -30 it would land at 90, before the offset, and is stored as 0.
    const int32_t offset = n->object.frameOffset;
    const int32_t abs = k->frame + offset;
    if (abs < at) return;
    const int32_t moved = abs + delta;
    if (moved < offset) k->frame = 0;
    else if (moved > total) k->frame = static_cast<uint16_t>(total - 1 - offset);
    else k->frame = static_cast<uint16_t>(k->frame + delta);
    const int32_t end = end_field(n->kind);
    if (end >= 0 && body16(k, end) != 0) set_body16(k, end, moved_frame(body16(k, end), delta, total));
  });
  work->lastFrame -= 1;
  FUN_00362fa0(work);
  FUN_00362240(work);
}
QZ_NATIVE(0x38B6E0, FUN_0038b6e0, "vpii");

// Stretches or shrinks the spans that begin before the given frame and reach it or go past it.
// Their start stays put; only the end field or the length in aux changes.
void FUN_0038b960(EvtWork* work, int32_t at, int32_t delta) {
  each_key(work, [&](EvtNode* n, EvtChild* k) {
    // The query stands for the column table; without the table (its place in the executable's
    // data is not known, which the query tells once) no column of the kind is known, so the spans
    // that cross the insertion keep their ends and lengths.
    evtNodeKindHasConditionColumn(n->kind);
    // Leaves the callback for this key only; the walk goes on with the next one.
    if (!gEvtKeyColumnTable || n->kind < 0 || n->kind > kEvtKindLast) return;
    const auto* columns = qz_guest_ptr<const EvtKeyColumns>(gEvtKeyColumnTable) + n->kind;
    const int count = columns->count > 8 ? 8 : columns->count;
    for (int c = 0; c < count; ++c) {
      const uint8_t column = columns->kinds[c];
      if (column == kColumnEnd) {
        const int32_t end = end_field(n->kind);
        if (end < 0) {
          Q_Assert(kSource, kNoLine);
          continue;
        }
        const int32_t v = body16(k, end);
        // An end of 0 is left alone. For a key at 10 with end 50, inserting 5 frames at 30 gives
        // end 55; a result below 0 is stored as 0.
        if (k->frame < at && v != 0 && v >= at) set_body16(k, end, v + delta < 0 ? 0 : v + delta);
      } else if (column == kColumnLength || (column == kColumnDuration && n->kind != kEvtKindCtlCamera)) {
        // Here aux is the length. A key at 10 with length 30 reaches 40, so it spans frame 20;
        // taking out 35 frames there gives -5, which is held at 1. For the camera control kind the
        // duration column is passed over and aux is kept.
        if (k->aux != 0 && k->frame < at && k->frame + k->aux >= at) {
          // Choice: a length is held at 1 at least; a length of 0 would make a shake endless.
          const int32_t length = k->aux + delta;
          k->aux = static_cast<int16_t>(length < kMinLength ? kMinLength : length);
        }
      }
    }
  });
}
QZ_NATIVE(0x38B960, FUN_0038b960, "vpii");

// Moves the frame numbers stored inside key bodies. Each field is tested against the frame by
// itself, whatever the key's own frame is. The limit is totalFrames at the time of the call, so
// the result depends on whether FUN_0038b6e0 has already changed it.
void FUN_0038bc70(EvtWork* work, int32_t at, int32_t delta) {
  const int32_t total = work->totalFrames;
  each_key(work, [&](EvtNode* n, EvtChild* k) {
    auto move = [&](int32_t offset) {
      const int32_t v = body16(k, offset);
      if (v >= at) set_body16(k, offset, moved_frame(v, delta, total));
    };
    switch (n->kind) {
      case 38: move(8); break;
      case 40: case 45: for (int32_t o : {16, 18, 20, 22}) move(o); break;
      case 42: for (int32_t o = 8; o <= 18; o += 2) move(o); break;
      case 44: case 46: move(8), move(10); break;
      case kEvtKindCustom:
        // For the custom kind, body byte 8 decides which fields are frames: 7 has four, at 12, 14,
        // 16 and 18, and 6 has only the one at 12. Other values hold nothing to move.
        if (k->body[8] == 7) for (int32_t o = 12; o <= 18; o += 2) move(o);
        else if (k->body[8] == 6) move(12);
        break;
      default: break;
    }
  });
}
QZ_NATIVE(0x38BC70, FUN_0038bc70, "vpii");

// ---- Choices after a seek ----

void FUN_0038c830(EvtWork* work, int32_t frame) {
  // Only the first message node of the event is looked at. Without one, the flags stay as they
  // are.
  const EvtNode* message = evt_node_at(work->firstNode);
  while (message && message->kind != kEvtKindMessage) message = evt_node_at(message->next);
  if (!message) return;
  for (int32_t i = 0; i < kEvtCutFlagCount; ++i) {
    // The key scan stops at the first key after the frame, so it relies on the keys being in
    // ascending frame order.
    bool asked = false;
    for (const EvtChild* k = evt_child_at(message->firstKey); k && k->frame <= frame && !asked;
         k = evt_child_at(k->next)) {
      int32_t number = 0, branch = 0;
      // Branches count from 1 and flags from 0, so a key with branch 3 accounts for flag 2. A flag
      // with such a key at or before the frame keeps its value; the others are set to -1.
      asked = evtMessageChildGetValue(work, k, &number, &branch) && branch == i + 1;
    }
    if (asked || evtGetCutFlag(i) == -1) continue;
    evtSetCutFlag(i, -1);
    func_005225a8("initial cutflag[%d] \n", i);
  }
}
QZ_NATIVE(0x38C830, FUN_0038c830, "vpi");

// ---- The memory figure ----

namespace {
// Empty until FUN_00386d50 first runs, then overwritten by each call. evtEditorMemoryFigure hands
// out this buffer itself, so a caller that needs to keep the text must copy it.
char gEvtMemoryFigure[32] = {};
}

const char* evtEditorMemoryFigure() { return gEvtMemoryFigure; }

void FUN_00386d50(EvtWork* work) {
  const uint32_t counter = qz_guest_read32(kSgByteTotal);
  // The mark follows the counter down before the subtraction, so the unsigned difference cannot
  // wrap. With a mark of 1000000 and a counter of 3097152 the difference is 2097152 bytes, shown
  // as TOTAL(2.00M).
  if (counter < work->lowMark) work->lowMark = counter;
  const float bytes = static_cast<float>(counter - work->lowMark);
  const float megabytes = qzpc_ee_div(qzpc_ee_div(bytes, 1024.0f), 1024.0f);
  std::snprintf(gEvtMemoryFigure, sizeof gEvtMemoryFigure, "TOTAL(%3.2fM)", static_cast<double>(megabytes));
}
QZ_NATIVE(0x386D50, FUN_00386d50, "vp");
