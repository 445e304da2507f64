// The event's node tree built from a bound scene source: the unit nodes of the scene's characters
// and NPCs, the sprite nodes of file 1, the frame counters of the cut record, and one node (or one
// per channel) of every track kind with its keys scanned from the key tables of files 2 and 3.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "Calendar/comu_sasoi.h"
#include "Calendar/comu_table.h"
#include "Calendar/comu_timer.h"
#include "Event/evt_custom_event.h"
#include "Event/evt_message_window.h"
#include "Event/evt_pm_file.h"
#include "Event/evt_scene_load.h"
#include "Event/evt_service.h"
#include "Event/evt_viewer.h"
#include "Event/evt_work.h"
#include "Event/mt_misc.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_manager.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Main/g_data_comu.h"
#include "Scene/mt_scene.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr const char* kSource = "mt_evtLoad";
constexpr int kNoLine = 0;  // the loader's assertion lines are not known to this build
constexpr uint32_t kRecordBytes = 60, kShortRecordBytes = 16, kObjectBytes = 20, kLightBlockBytes = 48;
constexpr uint32_t kHeroRes = 1024;
constexpr uint32_t kCameraIndex = 600, kDebugCameraIndex = 601;
constexpr uint32_t kCameraWord = 260;
constexpr float kCameraDistance = 900.0f;
constexpr uint32_t kLightDataOffset = 256;
constexpr int32_t kPackUnits = 8, kLights = 3;

uint16_t u16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
int16_t s16(const uint8_t* p) { return static_cast<int16_t>(u16(p)); }
uint32_t u32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void put16(uint8_t* p, int32_t v) {
  const auto h = static_cast<uint16_t>(v);
  std::memcpy(p, &h, 2);
}

uint32_t version_of(const EvtSceneSource* s) {
  return s->file2Header ? u32(qz_guest_ptr<uint8_t>(s->file2Header) + 20) : 0;
}

// A key table as the scan walks it: records of `stride` bytes (60, or 16 in version 4).
struct KeyTable {
  const uint8_t* base = nullptr;
  int32_t count = 0;
  uint32_t stride = kRecordBytes;
  // Record n in the 60-byte layout. A 16-byte record holds kind, frame, aux and body+8..15 only;
  // the rest reads as 0 (the fields the short record does not carry).
  void record(int32_t n, uint8_t* out) const {
    const uint8_t* r = base + static_cast<uint32_t>(n) * stride;
    if (stride == kRecordBytes) {
      std::memcpy(out, r, kRecordBytes);
      return;
    }
    std::memset(out, 0, kRecordBytes);
    std::memcpy(out, r, 6);
    std::memcpy(out + 20, r + 8, 8);
  }
};
KeyTable file2_keys(const EvtSceneSource* s) {
  if (s->keys60) return {qz_guest_ptr<uint8_t>(s->keys60), s->keyCount, kRecordBytes};
  if (s->keys16) return {qz_guest_ptr<uint8_t>(s->keys16), s->keyCount, kShortRecordBytes};
  return {};
}
KeyTable file3_keys(const EvtSceneSource* s) {
  if (!s->file3Keys.table) return {};
  return {qz_guest_ptr<uint8_t>(s->file3Keys.table), s->file3Keys.count, kRecordBytes};
}
// Sound effect and music keys sit in file 3 from version 6 on.
KeyTable sound_keys(const EvtSceneSource* s) { return version_of(s) >= 6 ? file3_keys(s) : file2_keys(s); }

// The record's fields by kind into a new key of the node (the unit kinds aside).
void decode(const EvtSceneSource* s, EvtNode* node, EvtChild* key, const uint8_t* r) {
  uint8_t* b = key->body;
  const uint32_t version = version_of(s);
  auto take = [&](uint32_t from, uint32_t bytes) { std::memcpy(b + from, r + 12 + from, bytes); };
  auto aux = [&] { key->aux = s16(r + 4); };
  switch (node->kind) {
    case 4: aux(); take(8, 7); break;
    case 5: take(8, 3); break;
    case 6:
      aux();
      if (version >= 11) {
        take(8, 4);
      } else {
        const int16_t v = s16(r + 20);
        put16(b + 8, v < 1 ? 0 : 1);
        put16(b + 10, v < 1 ? -1 : v - 1);
      }
      break;
    case 7: aux(); take(8, 2); break;
    case kEvtKindLight: {
      take(8, 8);
      take(16, 2);
      take(20, 2);
      key->aux = s16(r + (version >= 7 ? 4 : 30));
      const int16_t block = s16(r + (version >= 7 ? 30 : 4));
      key->index = s16(r + 6);
      const EvtSceneTableRef& blocks = s->blocks[0];
      // Choice: a light block index outside the type-13 table leaves the key's own block as made.
      if (key->extraBlock && blocks.table && block >= 0 && block < blocks.count)
        std::memcpy(qz_g2h(key->extraBlock), qz_guest_ptr<uint8_t>(blocks.table) + kLightBlockBytes * block,
                    kLightBlockBytes);
      break;
    }
    case kEvtKindMusic: take(8, 6); break;
    case 28: aux(); take(8, 12); break;
    case 29: take(8, 2); break;
    case 33: aux(); take(8, 36); break;
    case 35:
      take(8, 16);
      if (b[8] > 3) std::memset(b + 8, 0, 16);
      break;
    case 36: take(8, 20); break;
    case 37: take(8, 28); break;
    case 38: case 39: case 49: take(8, 8); break;
    case 40: case 45: take(8, 16); break;
    case kEvtKindCustom: {
      take(8, 24);
      if (b[8] != 0 && b[8] != 5) break;
      const int16_t path = s16(r + 10);
      // Mend: a path index outside the path table has no block to copy; the key keeps its own.
      if (!s->pathBlocks.table || path < 0 || path >= s->pathBlocks.count) {
        Q_Assert(kSource, kNoLine);
        break;
      }
      if (EvtPathBlock* block = evtChildEnsurePathBlock(key))
        std::memcpy(block, qz_guest_ptr<uint8_t>(s->pathBlocks.table) + kEvtPathBlockBytes * path, kEvtPathBlockBytes);
      break;
    }
    case 42: case 47: take(8, 12); break;
    case 43: case 44: case 46: case 50: take(8, 4); break;
    default: break;
  }
  if (node->kind == 47 && b[8] == 1) {
    const uint32_t value = u32(b + 16);
    if (value < 0xA0000 || value > 0x1F4FFFF) put16(b + 18, 100);
  }
}

// Which records of a kind go to which node of it: the node's channel, where the kind has more
// than one node.
bool selects(const EvtNode* node, const uint8_t* r) {
  switch (node->kind) {
    case kEvtKindLight: return s16(r + 28) == node->channel;
    case 35:
    case 36: return static_cast<int8_t>(r[21]) == node->channel;
    default: return true;
  }
}

// Every record of the node's kind in the table, in record order, becomes a key of the node.
void load_keys(const EvtSceneSource* s, EvtWork* work, EvtNode* node, const KeyTable& table) {
  if (!node || !table.base) return;
  uint8_t r[kRecordBytes];
  for (int32_t n = 0; n < table.count; ++n) {
    table.record(n, r);
    if (u16(r) != node->kind || !selects(node, r)) continue;
    if (node->kind == kEvtKindMusic && version_of(s) < 6) Q_Assert(kSource, kNoLine);
    EvtChild* key = evtNodeCreateChild(node, u16(r + 2), work);
    if (!key) continue;  // Choice: a key the pool cannot hold is left out
    std::memcpy(key->body, r + 12, 8);
    decode(s, node, key, r);
  }
}

EvtNode* track(const EvtSceneSource* s, EvtWork* work, int32_t kind, int32_t channel, const KeyTable& table) {
  EvtNode* node = evtNodeCreate(kind, work);
  if (!node) return nullptr;
  node->channel = channel;
  load_keys(s, work, node, table);
  return node;
}
EvtNode* track(const EvtSceneSource* s, EvtWork* work, int32_t kind) { return track(s, work, kind, 0, file2_keys(s)); }

// The node's entry of the object table: the first unnamed entry of its kind and channel.
void apply_object_entry(const EvtSceneSource* s, EvtNode* node) {
  if (!node || !s->objects.table) return;
  const auto* table = qz_guest_ptr<uint8_t>(s->objects.table);
  for (int32_t i = 0; i < s->objects.count; ++i) {
    const uint8_t* e = table + kObjectBytes * static_cast<uint32_t>(i);
    if (s16(e + 2) != -1) {
      Q_Assert(kSource, kNoLine);
      continue;
    }
    if (e[0] == node->kind && e[1] == node->channel) {
      std::memcpy(&node->object, e, kObjectBytes);
      return;
    }
  }
}

void take_model_colour(EvtNode* node, void* model) {
  if (!node || !model) return;
  if (const uint8_t* c = mdlGetColor(model)) std::memcpy(&node->colour, c, 4);
}

EvtNode* unit_node(EvtWork* work, uint32_t resId, SceneRes* res) {
  EvtNode* node = evtNodeCreateBound(kEvtKindUnit, work, resId, evt_addr(res));
  if (!node) return nullptr;
  node->shortName = -1;
  node->unitWord = 0;
  if (res) {
    std::memcpy(node->pos, res->pos, sizeof node->pos);
    std::memcpy(node->rot, res->rot, sizeof node->rot);
  }
  func_005225a8("x=%d y=%d z=%d\n", static_cast<int32_t>(node->pos[0]), static_cast<int32_t>(node->pos[1]),
                static_cast<int32_t>(node->pos[2]));
  if (res) take_model_colour(node, res_object(res, scene_res::kModelCharNpc));
  return node;
}

// A text of a table of 32-byte names, cut to 31 characters.
struct ShortName {
  char text[kEvtShortNameBytes];
};
ShortName short_name_at(GuestAddress table, int32_t index) {
  ShortName n{};
  std::memcpy(n.text, qz_guest_ptr<uint8_t>(table) + kEvtShortNameBytes * static_cast<uint32_t>(index),
              kEvtShortNameBytes - 1);
  return n;
}

void sprite_nodes(const EvtSceneSource* s, EvtWork* work) {
  if (!s->spriteList.table) return;
  for (int32_t i = 0; i < s->spriteList.count; ++i) {
    const int32_t name = static_cast<int32_t>(u32(qz_guest_ptr<uint8_t>(s->spriteList.table) + 16u * i));
    EvtNode* node = evtNodeCreate(24, work);
    if (!node) continue;
    // Mend: an entry naming no short name of file 1 gives a node without a name.
    if (!s->shortNames.table || name < 0 || name >= s->shortNames.count) {
      Q_Assert(kSource, kNoLine);
      continue;
    }
    node->shortName = evtFindOrAddShortName(short_name_at(s->shortNames.table, name).text, work);
  }
}

void take_cut_record(const EvtSceneSource* s, EvtWork* work) {
  if (!s->cutRecord) return;
  EvtPMCutRecord cut;
  std::memcpy(&cut, qz_g2h(s->cutRecord), sizeof cut);
  work->totalFrames = cut.totalFrames;
  work->startFrame = cut.startFrame;
  work->endFrame = cut.endFrame;
  work->cutExtraWord = static_cast<uint32_t>(cut.extra);
  work->eventFlags = cut.flags;
  std::memcpy(work->cutRecord, &cut, sizeof work->cutRecord);
  // Mend: the clamp is worked in 64 bits with a total below 1 counted as 1 (the console's
  // totalFrames - 1 overflowed at INT32_MIN and gave a negative frame for an empty cut).
  const int64_t last = std::max<int64_t>(cut.totalFrames, 1) - 1;
  work->currentFrame = static_cast<int32_t>(std::clamp<int64_t>(cut.startFrame, 0, last));
  work->lastFrame = -1;
}

// The camera resource of an index, taken or created, placed with the rotation and its word cleared.
SceneRes* place_camera(uint32_t index, const float* position, const float* rotation) {
  const uint32_t id = (static_cast<uint32_t>(kResCamera) << 10) | index;
  if (!MT_Scene_GetRes(id)) MT_Scene_CreateResType07(index);
  SceneRes* res = MT_Scene_GetRes(id);
  if (!res) return nullptr;
  MT_Scene_SetResPlacement(id, position, rotation);
  res_word(res, kCameraWord) = 0;
  return res;
}

void text_arg(uint32_t* window, int32_t index, const char* text) {
  if (text) evtMessageWindowSetTextArg(window, index, text);
}

void link_args(uint32_t* window) {
  const int32_t link = datGetActiveSocialLink();
  // Mend: without a valid active link there is nothing to name; its arguments are left alone.
  if (!datIsSocialLinkIdValid(link)) {
    Q_Assert(kSource, kNoLine);
    return;
  }
  evtMessageWindowSetLinkTitleArg(window, 0, link);
  evtMessageWindowSetLinkArcanaNameArg(window, 1, link);
  evtMessageWindowSetLinkLevelArg(window, 2, link);
}

void message_args(EvtWork* work) {
  uint32_t* window = work->messageWindow;
  if (!evtMessageWindowIsOpen(window) || evtMessageWindowRecordCount(window) <= 0) return;
  if (datHasPendingComuEvent()) {
    const uint8_t* record = FUN_00172990();
    text_arg(window, 5, comuGetLinkShortName(record[0]));
    text_arg(window, 6, comuGetEventPlaceName(record[30]));
  }
  auto is = [&](int32_t major, int32_t minor) { return work->majorNo == major && work->minorNo == minor; };
  if (is(808, 1)) {
    int16_t word = 0;
    if (const uint8_t* block = FUN_00172c50(&word)) text_arg(window, 0, comuGetLinkShortName(block[0]));
  }
  if (is(809, 1)) {
    if (const uint8_t* record = FUN_003c3390()) {
      link_args(window);
      evtMessageWindowSetEventPlaceArg(window, 3, s16(record + 42));
    }
  }
  if (is(822, 1)) {
    if (const GuestAddress record = FUN_003c1430()) {
      link_args(window);
      evtMessageWindowSetEventPlaceArg(window, 3, s16(qz_guest_ptr<uint8_t>(record) + 30));
    }
  }
  if (is(910, 1)) link_args(window);
}

}  // namespace

EvtSceneNodeCalls& evt_scene_node_calls() {
  static EvtSceneNodeCalls calls = {evtCustomEventLoadAttachModelList, evtCustomEventLoadPackModelList,
                                    evtCustomEventGetPackModel};
  return calls;
}

// ---- Units and the control camera ----

void FUN_0038f0f0(EvtWork* work) {
  if (!MT_Scene_GetResManager()) return;
  SceneRes* hero = MT_Scene_GetRes(kHeroRes);
  unit_node(work, kHeroRes, hero);
  func_005225a8("npc unit no=%d \n", MT_Scene_GetTotalResInList(kResModelNpc));
  for (SceneRes* r = MT_Scene_GetResListHead(kResModelNpc); r; r = scene_res_at(r->next)) {
    FUN_0038d910(r);
    unit_node(work, r->resID, r);
  }
  if (SceneRes* light = MT_Scene_GetResListHead(kResLightNpc))
    std::memcpy(&work->npcLight, reinterpret_cast<uint8_t*>(light) + kLightDataOffset, sizeof work->npcLight);
}
QZ_NATIVE(0x38F0F0, FUN_0038f0f0, "vp");

void FUN_0038fa10(EvtSceneSource* s, EvtWork* work) {
  if (!MT_Scene_GetResManager()) return;
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  const float rotation[3] = {45.0f, 0.0f, 0.0f};
  work->cameraRes = evt_addr(place_camera(kCameraIndex, origin, rotation));
  float point[3];
  MT_Scene_OffsetPointByRotation(origin, kCameraDistance, rotation[0], rotation[1], rotation[2], point);
  MT_Scene_SetResPlacement(kEvtEventCameraRes, point, rotation);
  place_camera(kDebugCameraIndex, point, rotation);
  FUN_0038a0c0(work, 0);
  EvtNode* node = evtNodeCreateBound(33, work, kEvtEventCameraRes, 0);
  if (!node) return;
  node->shortName = -1;
  node->unitWord = 0;
  std::memcpy(node->pos, point, sizeof point);
  std::memcpy(node->rot, rotation, sizeof rotation);
  load_keys(s, work, node, file2_keys(s));
}
QZ_NATIVE(0x38FA10, FUN_0038fa10, "vpp");

// ---- The per-kind loaders ----

void evtLoadFieldObjNodes(EvtSceneSource* s, EvtWork* work) { track(s, work, 47); }

void evtLoadBustUpNodes(EvtSceneSource* s, EvtWork* work) {
  for (int32_t side = 0; side < 2; ++side) track(s, work, 35, side, file2_keys(s));
}

void evtLoadKomaNodes(EvtSceneSource* s, EvtWork* work) {
  for (int32_t slot = 0; slot < 3; ++slot) track(s, work, 36, slot, file2_keys(s));
}

void evtLoadJQEffNodes(EvtSceneSource* s, EvtWork* work) {
  const auto* table = work->effectTable ? qz_guest_ptr<EvtEffectTable>(work->effectTable) : nullptr;
  if (table && table->count > 0) track(s, work, 37);
}

void evtLoadCEventNodes(EvtSceneSource* s, EvtWork* work) { track(s, work, kEvtKindCustom); }

void evtLoadPackUnitModel(EvtWork* work, EvtNode* node) {
  if (!node) return;
  const auto index = static_cast<int8_t>(node->object.mode);
  if (index < 0) return;
  uint32_t size = 0;
  int32_t id = 0;
  const GuestAddress data = evt_scene_node_calls().pack_model(work, index, &size, &id);
  if (!data) {
    evtNodeBindResource(node, 0, 0);
    return;
  }
  const GuestAddress model = mdlCreateFromRmdMemory(5, static_cast<int16_t>(id), data, size, 1);
  void* host = model ? qz_g2h(model) : nullptr;
  const uint32_t resId =
      MT_Scene_CreateResModelNpc(static_cast<uint32_t>(evtCustomEventResId(node->channel)), 3, host);
  MT_Scene_SetResActiveById(resId, 1);
  const float position[3] = {30.0f * static_cast<float>(node->channel), 0.0f,
                             -30.0f * static_cast<float>(node->channel)};
  MT_Scene_SetResPlacement(resId, position, nullptr);
  SceneRes* res = MT_Scene_GetRes(resId);
  if (!res) Q_Assert(kSource, kNoLine);
  evtNodeBindResource(node, resId, evt_addr(res));
  take_model_colour(node, host);
}

void evtLoadPackUnitNodes(EvtSceneSource* s, EvtWork* work) {
  for (int32_t channel = 0; channel < kPackUnits; ++channel) {
    EvtNode* node = evtNodeCreate(kEvtKindPackUnit, work);
    if (!node) continue;
    node->channel = channel;
    // Choice: as with units, the 16-byte keys of version 4 carry too little of a pack-unit key.
    for (int32_t n = 0; s->keys60 && n < s->keyCount; ++n) {
      const uint8_t* r = qz_guest_ptr<uint8_t>(s->keys60) + kRecordBytes * static_cast<uint32_t>(n);
      if (u16(r) != kEvtKindPackUnit || r[52] != channel) continue;
      if (EvtChild* key = evtNodeCreateChild(node, u16(r + 2), work)) evtLoadChildFromRecord(s, key, n);
    }
    apply_object_entry(s, node);
    evtLoadPackUnitModel(work, node);
  }
}

// ---- The tree ----

int32_t evtLoadSceneNodes(EvtSceneSource* s, EvtWork* work) {
  // Mend: a tree is never built from an unbound source.
  if (!s || !work || !s->file1Header) {
    Q_Assert(kSource, kNoLine);
    return 0;
  }
  func_005225a8("start SetGameData\n");
  work->savedCondition = static_cast<int16_t>(datGetPhysicalCondition(1));
  FUN_0038f0f0(work);
  evt_scene_node_calls().attach_list(work);
  evt_scene_node_calls().pack_list(work);
  sprite_nodes(s, work);
  work->shortNameTail = 0;
  func_005225a8("end pm1 load\n");
  take_cut_record(s, work);
  for (EvtNode* n = evt_node_at(work->firstNode); n; n = evt_node_at(n->next)) evtLoadUnitChildren(s, work, n, n->resId);

  evtLoadFieldObjNodes(s, work);
  track(s, work, 49);
  FUN_0038fa10(s, work);
  track(s, work, 34);
  evtLoadBustUpNodes(s, work);
  evtLoadKomaNodes(s, work);
  evtLoadJQEffNodes(s, work);
  for (int32_t kind : {38, 39, 40}) track(s, work, kind);
  evtLoadCEventNodes(s, work);
  for (int32_t kind : {42, 43, 44, 45, 46}) track(s, work, kind);
  evtLoadPackUnitNodes(s, work);
  track(s, work, 50);
  for (int32_t channel = 0; channel < kLights; ++channel)
    apply_object_entry(s, track(s, work, kEvtKindLight, channel, file2_keys(s)));
  message_args(work);
  track(s, work, kEvtKindMessage);
  track(s, work, kEvtKindSound, 0, sound_keys(s));
  track(s, work, kEvtKindMusic, 0, sound_keys(s));
  for (int32_t kind : {6, 7, 28, 29}) track(s, work, kind);

  for (int32_t i = 0; i < kEvtCutFlagCount; ++i) evtSetCutFlag(i, -1);
  FUN_00362240(work);
  return 1;
}
