// The event node tree: the event work record, its nodes and their keys, all in guest memory and
// linked by guest addresses (0 none), with the operations that create, order, count, search and
// delete them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// ---- Records ----

// A key's path data, owned by one key (the path editor's layout: a path type byte, the segment
// count, two further bytes, then the control points).
constexpr uint32_t kEvtPathBlockBytes = 304;
struct EvtPathBlock {
  uint8_t type;  // 0 Bezier
  uint8_t segments;
  uint8_t spare[2];
  float points[25][3];
};
static_assert(sizeof(EvtPathBlock) == kEvtPathBlockBytes);

// A key: one action or key value of a node at one frame.
struct EvtChild {
  uint16_t frame;  // the sort key
  int16_t aux;     // a length or duration where the kind uses one
  int32_t index;   // -1 by default; a short-name index, or the interpolation kind of light keys
  uint8_t body[48];  // bytes 12..59 of the key's scene-file record; body+0..7 the condition block
  int32_t ownerKind;
  int32_t pathIndex;         // written by the save
  GuestAddress pathBlock;    // EvtPathBlock, 0 none
  GuestAddress extraBlock;   // per-kind block (light keys: the 48-byte light block), 0 none
  GuestAddress next;
  GuestAddress prev;
  uint32_t spare80;
};
constexpr uint32_t kEvtChildBytes = 84;
static_assert(sizeof(EvtChild) == kEvtChildBytes && offsetof(EvtChild, body) == 8 &&
              offsetof(EvtChild, ownerKind) == 56 && offsetof(EvtChild, pathBlock) == 64 &&
              offsetof(EvtChild, extraBlock) == 68 && offsetof(EvtChild, next) == 72 && offsetof(EvtChild, prev) == 76);

// A node's copy of its object-table entry of the second scene file.
struct EvtObjectEntry {
  uint8_t kind;
  uint8_t channel;
  int16_t shortName;
  int16_t frameOffset;  // added to key frames by keyed playback
  uint8_t mode;         // light mode; signed pack model index of pack units (255 on a new one)
  uint8_t further;
  uint16_t targetResId;
  uint8_t spare10[2];
  uint32_t word12;
  uint8_t spare16[4];
};
static_assert(sizeof(EvtObjectEntry) == 20 && offsetof(EvtObjectEntry, frameOffset) == 4 &&
              offsetof(EvtObjectEntry, mode) == 6 && offsetof(EvtObjectEntry, targetResId) == 8);

// A node: one actor or one track of the event.
struct EvtNode {
  int32_t kind;     // 0..50
  int32_t channel;  // slot within the kind (light 0..2, bust-up side, panel slot, pack unit)
  int32_t shortName;  // -1 none
  uint16_t resId;     // bound resource id, 0 none
  uint8_t spare14[2];
  uint32_t unitWord;  // 0 for units
  EvtObjectEntry object;
  uint32_t editFlag;        // set while the sprite key editor works on one of the keys
  GuestAddress resRecord;   // the bound resource record or other bound data
  float pos[3];
  float rot[3];
  uint32_t colour;   // RGBA; the last byte is the alpha playback uses
  uint32_t resFlags; // the bound resource's flags at bind time
  int32_t pathMove;  // 1 keeps the resource out of the stop-time marking
  int32_t keyCount;
  GuestAddress firstKey;
  GuestAddress lastKey;
  GuestAddress motionKeys[4];
  GuestAddress next;
  GuestAddress prev;
  uint8_t spare120[36];
};
constexpr uint32_t kEvtNodeBytes = 156;
static_assert(sizeof(EvtNode) == kEvtNodeBytes && offsetof(EvtNode, object) == 20 && offsetof(EvtNode, resRecord) == 44 &&
              offsetof(EvtNode, pos) == 48 && offsetof(EvtNode, colour) == 72 && offsetof(EvtNode, pathMove) == 80 &&
              offsetof(EvtNode, keyCount) == 84 && offsetof(EvtNode, next) == 112 && offsetof(EvtNode, prev) == 116);

// The shared NPC light as the work keeps it: ambient colour, directional colour, light matrix.
struct EvtLightCopy {
  float ambient[4];
  float directional[4];
  float matrix[16];
};
static_assert(sizeof(EvtLightCopy) == 96);

constexpr int32_t kEvtShortNameBytes = 32;
// The short-name table has room for one entry in its place before the node list; it is kept here
// in a stretch of the record of its own, with room for this many names.
constexpr int32_t kEvtShortNameCapacity = 16;
constexpr int32_t kEvtReleaseListCapacity = 8;

// The event work record: the work block of the event viewer task. Fields of other modules that
// this one does not touch lie in the spare stretches, in the record's order.
struct EvtWork {
  GuestAddress self;
  uint32_t flags;
  GuestAddress sceneSource;  // 0 while none is bound
  int32_t totalFrames;
  int32_t startFrame;
  int32_t endFrame;
  int32_t currentFrame;
  int32_t lastFrame;  // -1 after a load or restart
  int16_t pageX;
  int16_t pageY;
  int32_t seekPending;
  int32_t seekFrame;
  uint8_t cutRecord[32];
  uint32_t eventFlags;  // the cut record's last word
  int32_t shortNameCount;
  int32_t nodeCount;
  GuestAddress firstNode;
  GuestAddress lastNode;
  uint8_t spare96[44];
  int32_t memoryDisplay;
  int32_t majorNo;
  int32_t minorNo;
  // Editor fields used here.
  GuestAddress editNode;    // the node being edited
  int32_t childCursor;      // the child list's cursor row
  int32_t childTop;         // its scroll offset
  int16_t choiceFlagIndex;  // the choice's cut flag
  uint8_t spare166[2];
  // The editor's page stack: entry 0 is never written, entries 1 to the stack top are in use.
  struct PageEntry {
    int16_t id;
    int16_t x, y;  // in 12-pixel character cells
    uint8_t spare[2];
  } pageStack[8];
  int32_t runningPage;      // id of the page being run
  int32_t runningLevel;     // its stack level (1 the bottom), which selects the drawing depth
  GuestAddress openWindow;  // a value window task opened for a page, 0 none
  int32_t projectRow;       // the project page's row cursor
  int32_t listTop, listCursor;  // the resource pick and event select lists
  int32_t choiceSelection, choiceCount;
  GuestAddress choiceTitle;   // text, 0 none
  GuestAddress choiceLabels;  // label table: an array of guest text addresses
  int32_t keyboardColumn, keyboardRow;
  char nameText[12];
  char nameSuffix[12];
  int32_t nodeListCursor, nodeListTop;
  int32_t selectedColumn;   // the child list's column
  int32_t editedColumn;     // column kind being edited; -1 while the delete prompt is open
  int32_t intValue, intMin, intMax;
  float floatValue, floatMin, floatMax;
  int32_t pageRow;          // row cursor of the page on top
  int32_t pageValues[12];
  int32_t offsetPart;       // index into the edited node kind's offset parts
  GuestAddress columnTitle;
  int32_t columnWidth;
  int32_t resourceListType;
  int32_t editorFrameFlag;  // set every editor frame; the event 3D draw task reads and clears it
  GuestAddress previewedNode;
  uint8_t conditionBlock[8];
  uint8_t curveBlock[16];
  uint8_t pageScratch[384];  // words of single pages
  // The editor's draw requests, each armed for one frame and cleared by the draw that shows it.
  struct {
    int32_t squareFlag, squareX, squareY;
    int32_t axesFlag;
    float axesMatrix[16];  // SgMatrix
    float axesSize;
    int32_t resAxesFlag;
    int32_t sphereFlag;
    float sphereCentre[3];
    float sphereRadius;
    int32_t pathFlag;
    GuestAddress pathBlock;  // EvtPathBlock
    int32_t pathHighlight;
    int32_t curveFlag;
    GuestAddress curve;      // four floats: x1, x2, y1, y2
  } draw;
  int32_t stackTop;         // pages on the editor's page stack
  int32_t currentPage;      // id of the top page, 0 none
  int32_t editorPhase;      // 0 project menu, 1 node list
  uint8_t panelsUsed;       // cursor panels placed this frame
  uint8_t spare977[3];
  GuestAddress panels[7];   // the editor's cursor panel tasks
  uint32_t cutExtraWord;    // the cut record's fourth word
  GuestAddress cameraRes;   // the event camera's resource record
  int32_t cameraSelect;     // 0 the event camera, 1 the debug camera
  int32_t savedCameraSelect;
  uint8_t spare1016[56];    // saved camera presets
  GuestAddress effectTable;
  int32_t stopped;          // 1 while the stop mask is non-zero
  uint32_t messageWindow[8];  // EvtMessageWindow
  EvtLightCopy npcLight;    // the shared NPC light at scene read
  float savedFov;           // the main camera's field of view at scene read
  int16_t savedCondition;   // the hero's physical condition at load
  uint8_t spare1214[2];
  GuestAddress waitTask;    // the task the scene read waits for
  int32_t fadeActive;
  uint8_t spare1224[48];
  int32_t snapshotCount;    // the resource snapshot: count and array of record copies
  GuestAddress snapshot;
  int32_t releaseCount;     // the release list: {two words} per entry
  int32_t releaseList[kEvtReleaseListCapacity][2];
  // The default NPCs and their load.
  int32_t npcLoadState;
  int32_t npcCount;
  struct {
    int16_t modelType;
    uint8_t spare[2];
    int32_t modelId;
  } npcs[3];
  GuestAddress npcNodes[3];
  GuestAddress npcModelLoad;  // the model load in progress
  GuestAddress npcResume;     // the update function after the NPC load
  int32_t npcIndex;
  GuestAddress movieTask;
  char eventName[16];         // "E%3d_%03d" of major and minor
  // The custom events' model lists from file 1's model directory: data, size, model id.
  struct CustomModel {
    GuestAddress data;
    uint32_t size;
    int16_t id;
    uint8_t spare[2];
  };
  int32_t attachCount;
  CustomModel attachModels[10];
  int32_t packCount;
  CustomModel packModels[5];
  uint8_t spare1612[184];
  int32_t sequenceIndex;    // the cut-in sequence (variant) of the event
  char shortNames[kEvtShortNameCapacity][kEvtShortNameBytes];
  uint32_t shortNameTail;   // the word after the short-name table, cleared by the tree build
  uint8_t spare2316[28];
  // From the memory low mark on, the block a scene read's reset keeps: the task words and the
  // scene-read block.
  uint32_t lowMark;
  GuestAddress viewerTask;
  GuestAddress fieldEditorTask;
  GuestAddress readerTask;
  GuestAddress customTask;
  GuestAddress voiceTask;
  int32_t readState;
  int32_t file1Only;
  uint32_t readWords[11];
  int32_t extraModelCount;
  GuestAddress readResume;  // the update function after the scene read
  uint32_t keptTail[2];
  uint8_t tail[12];
};
constexpr uint32_t kEvtWorkBytes = 2448;
static_assert(sizeof(EvtWork) == kEvtWorkBytes && offsetof(EvtWork, flags) == 4 && offsetof(EvtWork, totalFrames) == 12 &&
              offsetof(EvtWork, endFrame) == 20 && offsetof(EvtWork, seekPending) == 36 &&
              offsetof(EvtWork, seekFrame) == 40 && offsetof(EvtWork, memoryDisplay) == 140 &&
              offsetof(EvtWork, cutExtraWord) == 1000 && offsetof(EvtWork, npcLight) == 1112 &&
              offsetof(EvtWork, sequenceIndex) == 1796 && offsetof(EvtWork, shortNames) == 1800 && offsetof(EvtWork, lowMark) == 2344);
static_assert(offsetof(EvtWork, pageStack) == 168 && offsetof(EvtWork, pageValues) == 348 &&
              offsetof(EvtWork, pageScratch) == 444);
static_assert(offsetof(EvtWork, draw) == 828 && sizeof(EvtWork::draw) == 128);
static_assert(offsetof(EvtWork, panels) == 972 && offsetof(EvtWork, cameraSelect) == 1008 &&
              offsetof(EvtWork, savedFov) == 1208 && offsetof(EvtWork, npcLoadState) == 1348 &&
              offsetof(EvtWork, npcNodes) == 1380 && offsetof(EvtWork, eventName) == 1408 &&
              offsetof(EvtWork, readState) == 2368 && offsetof(EvtWork, readResume) == 2424 &&
              offsetof(EvtWork, tail) == 2436);

// Flags word bits.
constexpr uint32_t kEvtPaused = 0x1;
constexpr uint32_t kEvtShakeStarted = 0x2;
constexpr uint32_t kEvtPlayMode = 0x8;
constexpr uint32_t kEvtSoundSuppressed = 0x10;
constexpr uint32_t kEvtMessageWait = 0x20;
constexpr uint32_t kEvtLoadPending = 0x80;
constexpr uint32_t kEvtFieldEdit = 0x100;
constexpr uint32_t kEvtPanelWait = 0x200;
constexpr uint32_t kEvtPortraitWait = 0x1000;
constexpr uint32_t kEvtFadeWait = 0x2000;
constexpr uint32_t kEvtMovieWait = 0x4000;
constexpr uint32_t kEvtAssistWait = 0x8000;
constexpr uint32_t kEvtNpcLoad = 0x10000;
constexpr uint32_t kEvtCustomRunning = 0x20000;
constexpr uint32_t kEvtExit = 0x40000;
constexpr uint32_t kEvtStopMask = 0x2FE21;

// Node kinds named by this module.
enum : int32_t {
  kEvtKindUnit = 1,
  kEvtKindCamera = 2,
  kEvtKindMessage = 4,
  kEvtKindSound = 5,
  kEvtKindLight = 10,
  kEvtKindEndFrame = 18,  // keys do not own their extra block
  kEvtKindMusic = 19,
  kEvtKindCustom = 41,
  kEvtKindPackUnit = 48,
  kEvtKindLast = 50,
};
constexpr int32_t kEvtKindCount = 51;

// The record at a guest address, null for 0.
inline EvtNode* evt_node_at(GuestAddress a) { return a ? qz_guest_ptr<EvtNode>(a) : nullptr; }
inline EvtChild* evt_child_at(GuestAddress a) { return a ? qz_guest_ptr<EvtChild>(a) : nullptr; }
inline GuestAddress evt_addr(const void* record) { return record ? qz_h2g(record) : 0; }

// ---- The per-kind key column table (console executable data) ----
// 51 records {16-bit column count, eight column kinds, condition-column cache (0 not known, 1 yes,
// 2 no), spare byte}. Column kind 18 is the key's condition block.
struct EvtKeyColumns {
  uint16_t count;
  uint8_t kinds[8];
  uint8_t conditionCache;
  uint8_t spare;
};
static_assert(sizeof(EvtKeyColumns) == 12);
constexpr uint8_t kEvtColumnCondition = 18;
// Where the table lies. Its place in the console executable's data is not known to this build:
// while it is 0 the condition-column query stops at a trap naming the table.
extern GuestAddress gEvtKeyColumnTable;
// While the table's place is not known (the word 0): every node kind has a condition column.
constexpr int32_t kEvtKindHasConditionColumnDefault = 1;

// ---- Operations ----
EvtNode* evtNodeCreate(int32_t kind, EvtWork* work);
EvtNode* evtNodeCreateBound(int32_t kind, EvtWork* work, uint32_t resId, GuestAddress resRecord);
void evtNodeBindResource(EvtNode* node, uint32_t resId, GuestAddress resRecord);
void FUN_00361b60(EvtNode* node, EvtWork* work);
void evtWorkUnlinkNode(EvtNode* node, EvtWork* work);
EvtChild* evtNodeCreateChild(EvtNode* node, int32_t frame, EvtWork* work);
void evtNodeInsertChildSorted(EvtNode* node, EvtChild* key);
void evtNodeDetachChild(EvtNode* node, EvtChild* key);
void evtNodeSortChildren(EvtNode* node);
void evtNodeDeleteChild(EvtNode* node, EvtChild* key);
int32_t evtFindOrAddShortName(const char* text, EvtWork* work);
int32_t evtNodeKindHasConditionColumn(int32_t kind);
int32_t evtWorkCountNodes(EvtWork* work);
int32_t evtWorkCountNodesOfKind(int32_t kind, EvtWork* work);
int32_t func_00361f60(int32_t fileNumber, EvtWork* work);
EvtChild* evtWorkFindNextCameraChild(EvtWork* work);
EvtChild* evtWorkFindPrevCameraChild(EvtWork* work);
EvtChild* evtMenuGetSelectedChild(EvtWork* work);
void evtMenuDeleteSelectedChild(EvtWork* work);
void FUN_00362120(int32_t running, int32_t unused, EvtWork* work);
void FUN_00362240(EvtWork* work);
void FUN_00362fa0(EvtWork* work);
void FUN_00362100();
void FUN_00362110();

// ---- Neighbours not built yet (trap bodies in this folder's pending.cpp) ----
// The list-order rank of a node kind.
int32_t evt_node_kind_rank(int32_t kind);

// The event message window embedded in the work (messageWindow).
#include "Event/evt_message_window.h"
