// The memory-card operation flow: the save and load screen ("mcProc") with its slot list, and the
// message window ("mcWNDProc") that shows its prompts, progress notes, errors and questions.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Event/Fcl/fcl.h"
#include "Kernel/Kwln/kwln_task.h"
#include "platform/runtime/guest_memory.h"

// The screen's work: the user-data block of the slot list (created and freed with it).
struct McProcWork {
  uint16_t taskState;  // 0 to 10
  uint16_t seqState;   // window sequence, 0 to 13
  uint32_t flags;      // kMcFlag*
  uint32_t opKind;     // 0 card check, 1 slot check, 2 save, 3 load
  uint32_t opState;
  uint32_t formatBit;  // bit 0: the save asked the format question
  int32_t used[16];
  uint8_t headers[16][52];
  GuestAddress drawTask;
  GuestAddress window;
  GuestAddress list;
  GuestAddress cardBuffer;
  GuestAddress listStream;
  int16_t fadeCounter;
  int16_t fadeLevel;
  GuestAddress screenStream;
  GuestAddress iconRequest;
  GuestAddress pakRequest;
  int32_t waitCounter;
};
static_assert(sizeof(McProcWork) == 956);
static_assert(offsetof(McProcWork, used) == 20 && offsetof(McProcWork, headers) == 84 &&
              offsetof(McProcWork, drawTask) == 916 && offsetof(McProcWork, cardBuffer) == 928 &&
              offsetof(McProcWork, fadeCounter) == 936 && offsetof(McProcWork, screenStream) == 940 &&
              offsetof(McProcWork, waitCounter) == 952);
constexpr uint32_t kMcFlagDrawn = 0x1, kMcFlagSaveMode = 0x2, kMcFlagUnderLayer = 0x4, kMcFlagSaved = 0x8,
                   kMcFlagFadeIn = 0x400, kMcFlagFadeOut = 0x800;

// The card buffer of a save or a load.
struct McCardBuffer {
  uint32_t count;
  GuestAddress data;  // always the buffer's own offset 8
  uint8_t bytes[131072];
};
static_assert(sizeof(McCardBuffer) == 131080);

// The window's work: the user-data block of its node list.
struct McWindowWork {
  GuestAddress nodes;
  uint8_t unused[8];
  int32_t variant;  // 0 inside the screen, 1 standalone
  GuestAddress drawTask;
  GuestAddress stream;
  GuestAddress current;  // the current message node's data, 0 when there is none
  uint8_t unused2[12];
};
static_assert(sizeof(McWindowWork) == 40 && offsetof(McWindowWork, variant) == 12 &&
              offsetof(McWindowWork, current) == 24);

struct McMessageNode {
  int32_t index;
  uint32_t flags;  // bit 0 visible, bit 2 closing
  int32_t phase;
  int32_t counter;
  int32_t answer;  // 0 the left choice, 1 the right one
  GuestAddress node;
  GuestAddress stream;
};
static_assert(sizeof(McMessageNode) == 28);
constexpr uint32_t kMcNodeVisible = 0x1, kMcNodeClosing = 0x4;

// The message table and the place-name table in the executable's data.
struct McMessageEntry {
  GuestAddress lines;  // array of line-string addresses
  int32_t lineCount;
  int16_t kind;        // 0 no input, 1 acknowledge, 2 yes/no
  int16_t defaultAnswer;
};
static_assert(sizeof(McMessageEntry) == 12);
struct McPlaceNameEntry {
  uint32_t major, minor;
  GuestAddress name;
};
static_assert(sizeof(McPlaceNameEntry) == 12);
constexpr GuestAddress kMcMessageTableWord = 0x7CDAC8, kMcMessageCountWord = 0x7CDACC;
constexpr GuestAddress kMcPlaceTableWord = 0x7CDA78, kMcPlaceCountWord = 0x7CDA7C;

// Calls the flow makes outside the game kernel; tests put recording stand-ins in their place.
struct McServices {
  // Command-list menus, intrusive lists and fonts.
  GuestAddress (*cmdListCreate)(uint32_t flags, uint32_t user_bytes, int32_t rows, int32_t spacing);
  void (*cmdListDestroy)(GuestAddress list);
  void (*cmdListSetUpdateCallback)(GuestAddress list, GuestAddress fn);
  void (*cmdListSetDrawCallback)(GuestAddress list, GuestAddress fn);
  void (*cmdListSetItemCallback)(GuestAddress list, GuestAddress fn);
  void (*cmdListSetPosition)(GuestAddress list, int32_t x, int32_t y);
  void (*cmdListAddItem)(GuestAddress list, int32_t id, uint32_t payload_bytes, GuestAddress label);
  void (*cmdListUpdate)(GuestAddress list);
  void (*cmdListDraw)(GuestAddress list);
  int32_t (*cmdListGetMovedDown)(GuestAddress list);
  int32_t (*cmdListGetMovedUp)(GuestAddress list);
  int32_t (*cmdListWasPagedDown)(GuestAddress list);
  int32_t (*cmdListWasPagedUp)(GuestAddress list);
  int32_t (*cmdListIsCancelled)(GuestAddress list);
  int32_t (*cmdListGetConfirmed)(GuestAddress list);
  void (*cmdListRequestOpen)(GuestAddress list);
  void (*cmdListLockInput)(GuestAddress list);
  void (*cmdListUnlockInput)(GuestAddress list);
  GuestAddress (*listAllocContext)(uint32_t user_bytes, GuestAddress create, GuestAddress destroy, GuestAddress draw);
  void (*listDestroyContext)(GuestAddress list);
  GuestAddress (*listAppendNewNode)(GuestAddress list, int32_t key, uint32_t payload_bytes);
  void (*listRemoveAndFreeNode)(GuestAddress list, GuestAddress node);
  GuestAddress (*listGetUserData)(GuestAddress list);
  GuestAddress (*listGetHead)(GuestAddress list);
  GuestAddress (*listGetNext)(GuestAddress node);
  int32_t (*fontGetHeight)(int32_t slot);
  int32_t (*fontDrawText)(float x, float y, float depth, uint32_t colour, int32_t style, int32_t slot, const char* text,
                       int32_t align);
  int32_t (*fontDrawTextSpaced)(float x, float y, float depth, uint32_t colour, int32_t style, int32_t slot,
                             const char* text, int32_t flags, int32_t spacing);
  // Facilities and shops.
  GuestAddress (*panelStreamCreate)(GuestAddress owner);
  void (*panelStreamDestroy)(GuestAddress stream);
  void (*panelStreamUpdate)(GuestAddress stream);
  void (*panelStreamForEach)(GuestAddress stream, FclPanelFn fn, GuestAddress arg);
  GuestAddress (*panelStreamStartPanel)(GuestAddress stream, uint32_t kind, uint32_t extra);
  void (*panelStreamApplyRecord)(GuestAddress panel, const FclPanelRecord* record);
  void (*spritePackInit)(GuestAddress sprite_sets, int32_t zero);
  int32_t (*spriteSetsLoaded)();
  void (*spritePackDestroy)();
  void (*drawPackSprite)(float x, float y, float depth, int32_t alpha, int32_t sprite, int32_t frame);
  void (*drawPackSpriteEx)(float x, float y, float depth, int32_t alpha, int32_t sprite, int32_t a, int32_t b,
                           int32_t c, float angle, float scale_x, float scale_y);
  void (*drawRect)(float x, float y, float depth, float width, float height, uint32_t colour);
  void (*drawTriangle)(float x, float y, float depth, float a, float b, float c, uint32_t colour, float angle,
                       float d);
  void (*screenElement)(GuestAddress work, int32_t element, int32_t direction);
  GuestAddress (*spriteSetList)();
  void (*drawNumber)(float x, float y, float depth, uint32_t colour, int32_t font, const char* text, int32_t align,
                     int32_t size, GuestAddress glyph_width);
  // Cut-ins, calendar, sound and files.
  void (*drawFill)(float depth, uint32_t colour, float x, float y, float width, float height);
  int32_t (*month)(int32_t days);
  int32_t (*dayOfMonth)(int32_t days);
  int32_t (*weekDay)(int32_t days);
  void (*cue)(int32_t cue);
  GuestAddress (*request)(const char* path, int32_t flags);
  int32_t (*isLoaded)(GuestAddress request);
  void (*release)(GuestAddress request);
};
void mcUseServices(const McServices* services);  // null: the system's own
const McServices& mcServices();

// The operation task. mode 1: a save screen; any other: a load screen.
KwlnTask* mcCreateProcTask(KwlnTask* parent, int32_t mode);
int32_t mcIsSaveCompleted(KwlnTask* task);
void mcStartOperation(McProcWork* work, uint32_t kind);
int32_t mcStepCheckOperation(McProcWork* work);
int32_t mcStepPrepareSlotOperation(McProcWork* work);
int32_t mcStepSaveOperation(McProcWork* work);
int32_t mcStepLoadOperation(McProcWork* work);
int32_t mcUpdateWindowSequence(McProcWork* work);
int32_t mcIsCurrentSlotUsed(McProcWork* work);
GuestAddress mcUpdateProcTask(KwlnTask* task);
void mcDestroyProcTask(KwlnTask* task);
void mcDestroyWindowResources(McProcWork* work);
GuestAddress mcUpdateProcDrawTask(KwlnTask* task);

// The message window; its handle is its draw task.
KwlnTask* mcCreateWndProcTask(KwlnTask* parent, int32_t variant);
GuestAddress mcShowMessage(KwlnTask* window, int32_t index);
void mcCloseMessage(KwlnTask* window);
int32_t mcPollMessageAnswer(KwlnTask* window);
void mcStartMessagePanels(McMessageNode* node, int32_t part, int32_t closing);
int32_t mcStepMessageNode(int32_t unused, McMessageNode* node);
GuestAddress mcUpdateWndProcTask(KwlnTask* task);
GuestAddress mcUpdateWndProcDrawTask(KwlnTask* task);
void mcDestroyWndProcTask(KwlnTask* task);
// The window's node list's destroy callback, called with (list, node) before a node is freed.
void mcOnDestroyMessageNode(GuestAddress list, GuestAddress node);
void mcDrawMessagePanel(GuestAddress stream, GuestAddress panel, GuestAddress window_work);
void mcDrawMessageText(float x, float y, int32_t alpha, McMessageNode* node);

// The screen's drawing.
void FUN_0041ff50(GuestAddress stream, GuestAddress panel, GuestAddress work);
void FUN_0041eca0(int32_t, int32_t, int32_t alpha, McProcWork* work, GuestAddress panel);
void FUN_0041ef40(float x, float y, int32_t alpha, int32_t, GuestAddress panel);
void mcListUpdateCallback(GuestAddress list);
void mcListDrawNoop(GuestAddress list);
// The slot list's item callback: the menu passes the row position in whole pixels.
void mcDrawListItem(int32_t x, int32_t y, int32_t alpha, GuestAddress list, GuestAddress item);
void mcDrawSaveSlotRow(float x, float y, int32_t alpha, GuestAddress list, GuestAddress item, int32_t selected);
void mcDrawSaveSlotRowCompact(float x, float y, int32_t alpha, GuestAddress list, GuestAddress item,
                              int32_t selected);

// Frames the screen's fades last.
constexpr int16_t kMcFadeFrames = 5;
