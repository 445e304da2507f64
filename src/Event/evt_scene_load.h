// Scene loading: the bound scene source of the three scene files, and the interpolation helpers
// of event playback (light blocks and motion records).
#pragma once
#include <cstddef>
#include <cstdint>

// `from` when not enabled, else (1 - t) * from + t * to, by the console float rules.
float evtLerpFloatIfEnabled(int32_t enabled, float t, float from, float to);
// Twelve-word records: words 0..3 and 8..11 interpolated linearly, words 4..6 angles in degrees
// taken the shorter way and wrapped into [0, 360); word 7 not written. t is 0 when not enabled;
// nothing without `from`; `from` copied without `to`.
void mtMiscLerpMotionMatrix(int32_t enabled, float t, const void* from, const void* to, void* out);

#include "platform/runtime/guest_memory.h"

// ---- The bound scene: the tables of the three scene files (guest addresses, 0 none) ----
struct EvtSceneTableRef {
  GuestAddress table;
  int32_t count;
};
struct EvtSceneSource {
  GuestAddress file1Template;
  GuestAddress file1Header, file1Toc;
  EvtSceneTableRef shortNames;  // type 1: 32-byte names
  EvtSceneTableRef table2;
  GuestAddress table10, table11, table12;
  EvtSceneTableRef modelDir;    // type 3: 32-byte entries
  GuestAddress table9;
  EvtSceneTableRef fileDir;     // type 7: 16-byte entries
  GuestAddress table8;
  EvtSceneTableRef messageFile;  // type 6: BmdFile
  EvtSceneTableRef spriteList;   // type 22: 16-byte entries
  GuestAddress table23;
  GuestAddress sequenceTable;    // type 27, when its count is not 0
  EvtSceneTableRef pathBlocks;   // file 2, type 26: 304-byte blocks
  GuestAddress file2Template, file3Template;
  GuestAddress file2Header, file2Toc;
  EvtSceneTableRef file2ShortNames;
  GuestAddress cutRecord;          // EvtPMCutRecord
  GuestAddress keys16, keys60;     // type 4 in the form the version selects (the other 0)
  GuestAddress file3Header, file3Toc;
  EvtSceneTableRef file3Keys;      // 60-byte keys of kinds 5 and 19
  int32_t keyCount;                // of file 2's key table
  EvtSceneTableRef cameras;        // type 5: 16 bytes
  EvtSceneTableRef blocks[8];      // types 13 to 20
  EvtSceneTableRef table24;
  EvtSceneTableRef objects;        // type 21: 20-byte entries
  EvtSceneTableRef table25;
  GuestAddress requests[3];
  int32_t major, minor;
  uint32_t zeroWord;
  GuestAddress scratch;            // 508 bytes
  uint32_t imageSizes[3];          // the bytes of files 1, 2, 3 that the binding was given
  uint8_t spare288[16];
};
static_assert(sizeof(EvtSceneSource) == 304 && offsetof(EvtSceneSource, pathBlocks) == 88 &&
              offsetof(EvtSceneSource, cutRecord) == 120 && offsetof(EvtSceneSource, keyCount) == 148 &&
              offsetof(EvtSceneSource, blocks) == 160 && offsetof(EvtSceneSource, objects) == 232 &&
              offsetof(EvtSceneSource, requests) == 248 && offsetof(EvtSceneSource, scratch) == 272);
constexpr uint32_t kEvtSceneSourceBytes = 304;
constexpr uint32_t kEvtSceneScratchBytes = 508;
constexpr uint32_t kEvtSceneAssistWindow = 0x8;  // cut record event flag: the shared assist window
constexpr uint32_t kEvtSceneWindowType2 = 0x2;

EvtSceneSource* evtSceneSourceCreate();
// Binds the three file images (file 2 and 3 may be null) of the given sizes in bytes: tables are
// recorded only as far as they lie inside their file; a sequence table off a 4-byte boundary is
// refused with a line naming file 1 (from the source's major and minor, set before the binding).
// Opens the message window on the event's message file. Null (nothing recorded) without file 1.
EvtSceneSource* evtSceneSourceBind(uint32_t* window, EvtSceneSource* source, void* file1, void* file2, void* file3,
                                   uint32_t size1, uint32_t size2, uint32_t size3);
void evtSceneSourceRelease(EvtSceneSource* source, uint32_t* window);

// What the binding calls of the message windows and the facilities; tests put stand-ins here.
struct EvtSceneCalls {
  int32_t (*open_type0)(uint32_t* window, void* messageFile);  // evtMessageWindowOpenType0
  int32_t (*open_type2)(uint32_t* window, void* messageFile);  // evtMessageWindowOpenType2
  int32_t (*is_open)(uint32_t* window);                     // evtMessageWindowIsOpen
  void (*close)(uint32_t* window);                          // evtMessageWindowClose
  int32_t (*assist_setup)(GuestAddress messageFile);        // func_003c94e0
  int32_t (*assist_destroy)();                              // fclDestroyMessage
};
EvtSceneCalls& evt_scene_calls();

struct EvtWork;
struct EvtNode;
struct EvtChild;
// The unit keys of one node: every kind-1 record of file 2's key table whose owner id is `resId`
// becomes a key of the node at the record's frame, decoded by evtLoadChildFromRecord. Nothing for
// a resource id 0 or a scene whose keys are in the 16-byte form.
void evtLoadUnitChildren(EvtSceneSource* source, EvtWork* work, EvtNode* node, uint32_t resId);
// Decodes unit key record `record` of file 2's key table into `key` (kind 1 or 48).
void evtLoadChildFromRecord(EvtSceneSource* source, EvtChild* key, int32_t record);

// ---- The node tree ----
// Builds the event's node tree from a bound source and the scene's resources; 1 (0, with nothing
// built, for a source without file 1).
int32_t evtLoadSceneNodes(EvtSceneSource* source, EvtWork* work);
// The unit nodes of the hero and the scene's NPCs (with a resource manager only) and the NPC light.
void FUN_0038f0f0(EvtWork* work);
// The event camera and the debug camera placed, and the control-camera node with its keys.
void FUN_0038fa10(EvtSceneSource* source, EvtWork* work);
void evtLoadFieldObjNodes(EvtSceneSource* source, EvtWork* work);
void evtLoadBustUpNodes(EvtSceneSource* source, EvtWork* work);
void evtLoadKomaNodes(EvtSceneSource* source, EvtWork* work);
void evtLoadJQEffNodes(EvtSceneSource* source, EvtWork* work);
void evtLoadCEventNodes(EvtSceneSource* source, EvtWork* work);
void evtLoadPackUnitNodes(EvtSceneSource* source, EvtWork* work);
// A pack unit's model from the registered pack model its mode byte names.
void evtLoadPackUnitModel(EvtWork* work, EvtNode* node);

// What the tree build calls of the custom events; tests put stand-ins here.
struct EvtSceneNodeCalls {
  void (*attach_list)(EvtWork* work);  // evtCustomEventLoadAttachModelList
  void (*pack_list)(EvtWork* work);    // evtCustomEventLoadPackModelList
  GuestAddress (*pack_model)(EvtWork* work, int32_t n, uint32_t* size, int32_t* id);  // evtCustomEventGetPackModel
};
EvtSceneNodeCalls& evt_scene_node_calls();
