// The facility row menu: a command list of up to seven text rows whose rows unfold, fold and keep
// a flashing highlight, with one panel stream for the menu and one per row; its row filling, its
// list callbacks and the drawer of its panels. The record types and the six entry points the shop
// root calls are declared in fcl_shop_root.h.
#pragma once
#include <cstdint>

#include "Event/Fcl/fcl_shop_root.h"
#include "platform/runtime/guest_memory.h"

// The topic-table descriptors of the executable's data: kind k at 0x6A5390 + 8 x k.
constexpr GuestAddress kFclRowMenuTopicTables = 0x6A5390;
// A descriptor {entries, count} and one entry of it.
struct FclRowTopicTable {
  GuestAddress entries;
  int32_t count;
};
static_assert(sizeof(FclRowTopicTable) == 8);
struct FclRowTopic {
  int32_t flag1, flag2;  // event flags that must be set; 0 always holds
  GuestAddress label;
  int32_t message;
};
static_assert(sizeof(FclRowTopic) == 16);

constexpr int32_t kFclRowMenuRows = 7, kFclRowMenuPitch = 28;

// The frame handed to the panel drawer: a row's (or the menu's) place, the list's alpha, bit 0 of
// `flags` for the cursor row, the command list and the row's item node (0 for menu panels).
struct FclRowMenuDrawContext {
  int32_t x, y;
  int16_t alpha;
  int16_t flags;
  GuestAddress list;
  GuestAddress node;
};
static_assert(sizeof(FclRowMenuDrawContext) == 20);

// Help-node sequences: after a confirm, after a cancel, and when the topic's message has closed.
void FUN_0040c650(GuestAddress menu);
void FUN_0040c5b0(GuestAddress menu);
void FUN_0040c6a0(GuestAddress menu);

// ---- Rows, list callbacks and drawing ----
// Adds a row per entry of the descriptor whose two flags hold; ids by entry position (`ids` holds
// `id_count` values) or, without ids, the list's count + 1.
void FUN_0040c1e0(GuestAddress menu, GuestAddress table, const int32_t* ids, int32_t id_count);
int32_t FUN_0040c460(GuestAddress list, GuestAddress node);              // exit: the row's stream goes
void FUN_0040d330(GuestAddress list);                                     // update
void FUN_0040d3b0(int32_t x, int32_t y, int32_t alpha, GuestAddress list);  // draw: the menu's panels
void FUN_0040d400(int32_t x, int32_t y, int32_t alpha, GuestAddress list, GuestAddress node);  // item: empty
void FUN_0040cc30(GuestAddress stream, GuestAddress panel, GuestAddress context);  // one panel's sprites
// The number-text forwarder of the memory-card rows is FUN_0040ec20 (fcl.h).

// Today's date box of the shops (time of day, month, day, weekday).
void fclShopDrawDateBox(int32_t x, int32_t y, int32_t alpha);

// What the panel drawer calls (tests put recording stand-ins here; null restores these).
struct FclRowMenuDrawCalls {
  void (*sprite)(float x, float y, float depth, int32_t alpha, int32_t sprite, int32_t frame);
  void (*spriteEx)(float x, float y, float depth, int32_t alpha, int32_t sprite, int32_t frame, int32_t cx,
                   int32_t cy, float rotation, float sx, float sy);
  int32_t (*text)(float x, float y, float depth, uint32_t colour, int32_t style, int32_t size, const char* text,
                  int32_t flags);
  void (*dateBox)(int32_t x, int32_t y, int32_t alpha);
};
void fclRowMenuUseDrawCalls(const FclRowMenuDrawCalls* calls);
