// Command-list menus, intrusive lists and font drawing, as the memory-card screen uses them.
#pragma once
#include <cstdint>

#include "Text/fr_font.h"

#include "platform/runtime/guest_memory.h"

// NmCmdList fields that callers read.
constexpr uint32_t kNmCmdListHead = 4, kNmCmdListTail = 8, kNmCmdListCursor = 12, kNmCmdListCount = 16,
                   kNmCmdListUserData = 36;
// An NmList node's payload address stands at this node offset.
constexpr uint32_t kNmListNodePayload = 20;

GuestAddress nmCmdListCreate(uint32_t flags, uint32_t user_bytes, int32_t rows, int32_t spacing);
void nmCmdListDestroy(GuestAddress list);
void nmCmdListSetUpdateCallback(GuestAddress list, GuestAddress fn);
void nmCmdListSetDrawCallback(GuestAddress list, GuestAddress fn);
void nmCmdListSetItemCallback(GuestAddress list, GuestAddress fn);
void nmCmdListSetPosition(GuestAddress list, int32_t x, int32_t y);
void nmCmdListAddItem(GuestAddress list, int32_t id, uint32_t payload_bytes, GuestAddress label);
void nmCmdListUpdate(GuestAddress list);
void nmCmdListDraw(GuestAddress list);
int32_t nmCmdListGetMovedDown(GuestAddress list);
int32_t nmCmdListGetMovedUp(GuestAddress list);
int32_t nmCmdListWasPagedDown(GuestAddress list);
int32_t nmCmdListWasPagedUp(GuestAddress list);
int32_t nmCmdListIsCancelled(GuestAddress list);
int32_t nmCmdListGetConfirmed(GuestAddress list);
void nmCmdListRequestOpen(GuestAddress list);
void nmCmdListLockInput(GuestAddress list);
void nmCmdListUnlockInput(GuestAddress list);

GuestAddress nmListAllocContext(uint32_t user_bytes, GuestAddress create, GuestAddress destroy, GuestAddress draw);
void nmListDestroyContext(GuestAddress list);
GuestAddress nmListAppendNewNode(GuestAddress list, int32_t key, uint32_t payload_bytes);
void nmListRemoveAndFreeNode(GuestAddress list, GuestAddress node);
// Reads of the list record: its user-data block, its first node and a node's successor (0 at the end).
GuestAddress nmListGetUserData(GuestAddress list);
GuestAddress nmListGetHead(GuestAddress list);
GuestAddress nmListGetNext(GuestAddress node);

// One-call text drawing (x, y in pixels; flags 0x08 centred, 0x02 right-aligned); the measured width.
int32_t frFontDrawText(float x, float y, float depth, uint32_t colour, int32_t palette, int32_t slot,
                       const char* text, int32_t flags);
int32_t frFontDrawTextSpaced(float x, float y, float depth, uint32_t colour, int32_t palette, int32_t slot,
                             const char* text, int32_t flags, int32_t spacing);
