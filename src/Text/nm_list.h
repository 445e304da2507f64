// Intrusive lists (NmList) and their toolkit functions, and command-list menus (NmCmdList) built on
// them. Contexts, nodes, menu records and items live in guest memory and are linked by guest
// addresses; callbacks stored in them are guest function addresses called through the registry.
#pragma once
#include <cstdint>

#include "Text/fr_font.h"

#include "platform/runtime/guest_memory.h"

// ---- NmList context: 40 bytes, then the owner's extra area ----
constexpr uint32_t kNmListHeader = 4;  // the 16-byte list header {head, tail, cursor, count, walk flags}
constexpr uint32_t kNmListHead = 4, kNmListTail = 8, kNmListCursor = 12, kNmListCount = 16, kNmListWalkFlags = 18,
                   kNmListCreateFn = 20, kNmListDestroyFn = 24, kNmListCheckFn = 28, kNmListExtraSize = 32,
                   kNmListExtra = 36, kNmListContextSize = 40;
// Walk flag: the cursor has stepped since the last reset (no more wrapping).
constexpr uint8_t kNmListStepped = 0x02;
// Header offsets (relative to the header's own address).
constexpr uint32_t kNmHeaderHead = 0, kNmHeaderTail = 4, kNmHeaderCursor = 8, kNmHeaderCount = 12,
                   kNmHeaderWalkFlags = 14, kNmHeaderSize = 16;

// ---- NmList node: 24 bytes, then the owner's data ----
constexpr uint32_t kNmNodeId = 0, kNmNodeKey = 4, kNmNodeSize = 8, kNmNodePrev = 12, kNmNodeNext = 16, kNmNodeData = 20,
                   kNmNodeHeaderSize = 24;

// Names the memory-card screen reads the menu context by (the same offsets as the context's).
constexpr uint32_t kNmCmdListHead = kNmListHead, kNmCmdListTail = kNmListTail, kNmCmdListCursor = kNmListCursor,
                   kNmCmdListCount = kNmListCount;
// An NmList node's data address stands at this node offset.
constexpr uint32_t kNmListNodePayload = kNmNodeData;
static_assert(kNmListExtra == 36 && kNmListNodePayload == 20 && kNmCmdListCount == 16);

// ---- Lists ----
GuestAddress nmListAllocContext(uint32_t extra_size, GuestAddress create, GuestAddress destroy, GuestAddress check);
void nmListDestroyContext(GuestAddress context);
void nmListClear(GuestAddress context, GuestAddress header);
GuestAddress nmListAllocNode(uint32_t data_size);
GuestAddress nmListAllocNodeWithId(GuestAddress context, uint32_t id, uint32_t data_size);
GuestAddress nmListAppendNewNode(GuestAddress context, int32_t id, uint32_t data_size);
void nmListInsertAfter(GuestAddress header, GuestAddress after, GuestAddress node);
GuestAddress nmListUnlinkNode(GuestAddress header, GuestAddress node);
GuestAddress nmListRemoveAndFreeNode(GuestAddress context, GuestAddress header, GuestAddress node);
void nmListFreeNode(GuestAddress node);
int32_t nmListRemoveCheckedNodes(GuestAddress context);
GuestAddress nmListFindNodeById(GuestAddress context, GuestAddress header, uint32_t id);
GuestAddress nmListFindNodeByKey(GuestAddress context, GuestAddress header, uint32_t key);
GuestAddress nmListStepCursorForward(GuestAddress context, GuestAddress header);
GuestAddress nmListStepCursorBackward(GuestAddress context, GuestAddress header);
void nmListResetCursorWalk(GuestAddress context, GuestAddress header);
int32_t nmListSetCursor(GuestAddress context, GuestAddress header, GuestAddress node);
GuestAddress FUN_003c4df0(GuestAddress context, GuestAddress header, int32_t n);
GuestAddress nmListCursorToHead(GuestAddress context, GuestAddress header);
GuestAddress nmListCursorToTail(GuestAddress context, GuestAddress header);
// Sorts by a guest comparison function ("iii": two addresses of array words -> order).
void nmListSort(GuestAddress context, GuestAddress compare, int32_t ignored);
int32_t nmListRebuildFromArray(GuestAddress context, GuestAddress array, int32_t n);
int32_t nmListNoopCreateCallback(GuestAddress context, GuestAddress node);
int32_t nmListNoopDestroyCallback(GuestAddress context, GuestAddress node);
int32_t nmListNoopCheckCallback(GuestAddress context, GuestAddress node);
// Reads of the context the memory-card screen uses: its extra area, its head, a node's successor.
GuestAddress nmListGetUserData(GuestAddress context);
GuestAddress nmListGetHead(GuestAddress context);
GuestAddress nmListGetNext(GuestAddress node);

// ---- Toolkit ----
// Sum of the text's bytes taken as signed 8-bit values.
int32_t nmCalcKeyHash(const char* text);
// A step function with nothing more to do.
GuestAddress nmStepDone(GuestAddress sequence, GuestAddress node);
// Spherical interpolation of {x, y, z, w} quaternions in console float arithmetic. With
// |q1 . q2| >= 0.95 the result is q1 normalised; at t = 1 there (where q1 x (1 - t) is zero) the
// result is q1 normalised as well.
void nmQuatSlerp(float* out, const float* q1, const float* q2, float t);

// ---- Command-list menus ----
// Menu record: the context's extra area, 72 bytes, then the owner's user area.
constexpr uint32_t kNmCmdFlags = 0, kNmCmdFadeCounter = 4, kNmCmdFadeInLength = 6, kNmCmdFadeOutLength = 8,
                   kNmCmdFadeState = 10, kNmCmdRowStep = 12, kNmCmdItemCounter = 16, kNmCmdX = 20, kNmCmdY = 24,
                   kNmCmdAlpha = 28, kNmCmdVisibleRows = 32, kNmCmdCursorPos = 36, kNmCmdWindowPos = 40,
                   kNmCmdTop = 44, kNmCmdItemFn = 48, kNmCmdDrawFn = 52, kNmCmdUpdateFn = 56, kNmCmdInputFn = 60,
                   kNmCmdExitFn = 64, kNmCmdUser = 68, kNmCmdRecordSize = 72;
// Item: the node's data area, 32 bytes, then the user area and the 32-byte label copy.
constexpr uint32_t kNmItemX = 0, kNmItemY = 4, kNmItemLabel = 8, kNmItemRow = 12, kNmItemAlpha = 16, kNmItemUser = 28,
                   kNmItemSize = 32, kNmItemLabelSize = 32;
// A menu's user area: the address its record keeps at +68 (the area follows the 72-byte record).
inline GuestAddress nmCmdListUserArea(GuestAddress menu) {
  return menu ? qz_guest_read32(qz_guest_read32(menu + kNmListExtra) + kNmCmdUser) : 0;
}
// Menu flags.
enum : uint32_t {
  kNmCmdFinished = 0x1,
  kNmCmdOpen = 0x2,
  kNmCmdInputActive = 0x4,
  kNmCmdIdle = 0x8,
  kNmCmdConfirmed = 0x10,
  kNmCmdCancelled = 0x20,
  kNmCmdItemsDrawn = 0x40,
  kNmCmdFadingIn = 0x80,
  kNmCmdFadingOut = 0x100,
  kNmCmdResultMode = 0x200,
  kNmCmdInputLocked = 0x400,
  kNmCmdHorizontal = 0x800,
  kNmCmdDrawnSeparately = 0x1000,
  kNmCmdMovedNext = 0x2000,
  kNmCmdMovedPrev = 0x4000,
  kNmCmdPagedDown = 0x8000,
  kNmCmdPagedUp = 0x10000,
  kNmCmdOpenRequest = 0x100000,
  kNmCmdCloseRequest = 0x200000,
  kNmCmdFinishRequest = 0x400000,
};

GuestAddress nmCmdListCreate(uint32_t options, uint32_t user_size, int32_t visible_rows, int32_t row_step);
void nmCmdListDestroy(GuestAddress menu);
GuestAddress nmCmdListAddItem(GuestAddress menu, int32_t id, uint32_t user_size, GuestAddress label);
void nmCmdListRemoveItem(GuestAddress menu, GuestAddress item);
void nmCmdListSetItemCallback(GuestAddress menu, GuestAddress fn);
void nmCmdListSetDrawCallback(GuestAddress menu, GuestAddress fn);
void nmCmdListSetUpdateCallback(GuestAddress menu, GuestAddress fn);
void nmCmdListSetExitCallback(GuestAddress menu, GuestAddress fn);
void nmCmdListSetPosition(GuestAddress menu, int32_t x, int32_t y);
void nmCmdListAddFlags(GuestAddress menu, uint32_t bits);
void nmCmdListLockInput(GuestAddress menu);
void nmCmdListUnlockInput(GuestAddress menu);
void nmCmdListRequestOpen(GuestAddress menu);
void nmCmdListRequestClose(GuestAddress menu);
void FUN_003c6f50(GuestAddress menu);  // close and finish
int32_t nmCmdListUpdate(GuestAddress menu);
void nmCmdListApplyRequests(GuestAddress menu);
int32_t nmCmdListDraw(GuestAddress menu);
int32_t nmCmdListGetConfirmed(GuestAddress menu);
int32_t nmCmdListIsCancelled(GuestAddress menu);
int32_t nmCmdListGetMovedDown(GuestAddress menu);
int32_t nmCmdListGetMovedUp(GuestAddress menu);
int32_t nmCmdListWasPagedDown(GuestAddress menu);
int32_t nmCmdListWasPagedUp(GuestAddress menu);
int32_t nmCmdListGetDisplayState(GuestAddress menu);
uint32_t nmCmdListGetStatus(GuestAddress menu);
int32_t nmCmdListGetVisibleCount(GuestAddress menu);
int32_t nmCmdListGetCursorRow(GuestAddress menu);
GuestAddress nmCmdListCursorUp(GuestAddress menu);
GuestAddress nmCmdListCursorDown(GuestAddress menu);
GuestAddress nmAdvanceCursorAndScroll(GuestAddress menu);
GuestAddress FUN_003c5c50(GuestAddress menu);  // page down
int32_t FUN_003c5d40(GuestAddress menu, GuestAddress item, int32_t row);
void nmCmdListSortItems(GuestAddress menu, GuestAddress compare, int32_t ignored);
void nmCmdListUpdateInput(GuestAddress menu);
void nmCmdListUpdateFade(GuestAddress menu);
void nmCmdListUpdateScroll(GuestAddress menu);
// The list callbacks of a menu's context and the menu's default callbacks.
int32_t nmCmdListOnCreateItem(GuestAddress menu, GuestAddress item);
int32_t nmCmdListOnDestroyItem(GuestAddress menu, GuestAddress item);
int32_t nmCmdListDrawItem(GuestAddress menu, GuestAddress item);
void nmCmdListDefaultItemCallback(int32_t x, int32_t y, int32_t alpha, GuestAddress menu, GuestAddress item);
void nmCmdListDefaultDrawCallback(int32_t x, int32_t y, int32_t alpha, GuestAddress menu);
void nmCmdListDefaultUpdateCallback(GuestAddress menu);
void nmCmdListDefaultInputCallback(GuestAddress menu);
int32_t nmCmdListDefaultExitCallback(GuestAddress menu, GuestAddress item);

// One-call text drawing (x, y in pixels; flags 0x08 centred, 0x02 right-aligned); the measured width.
int32_t frFontDrawText(float x, float y, float depth, uint32_t colour, int32_t palette, int32_t slot,
                       const char* text, int32_t flags);
int32_t frFontDrawTextSpaced(float x, float y, float depth, uint32_t colour, int32_t palette, int32_t slot,
                             const char* text, int32_t flags, int32_t spacing);
