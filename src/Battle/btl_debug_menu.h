// The battle debug command menu's page bodies (bound to the function words of the page records in
// console data) and its two helpers: the list cursor step and the acting unit's usable skills.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct BtlDebugCommandPage;

// Console data: the root page's child pages and its row texts (guest addresses, by row).
constexpr GuestAddress kBtlDebugChildTable = 0x696F30;
constexpr GuestAddress kBtlDebugRowTexts = 0x696D90;

// The list cursor step from the pad: 0 no input, 1 cancel, 2 confirm, 3 moved up, 4 moved down.
int32_t func_002bdfb0(BtlDebugCommandPage* page);
// The acting unit's usable skills (ids 1 to 463 usable in battle), sorted into `out` (8 slots,
// zero-filled) when it is not null; the count.
int32_t func_002bde10(GuestAddress action, uint16_t* out);

// The pages: root (0), attack (1), escape (2), wait (3), skills (4), items (5).
void FUN_002BE2E0(void* page);
int32_t func_002be2f0(void* page, void* action);
void func_002be390(void* page, int32_t x, int32_t y, void* action);
int32_t func_002be580(void* page, void* action);
int32_t func_002BE5D0(void* page, void* action);
int32_t func_002BE5F0(void* page, void* action);
void func_002BE610(void* page);
int32_t func_002be620(void* page, void* action);
void func_002be720(void* page, int32_t x, int32_t y, void* action);
void FUN_002BE9D0(void* page);
int32_t func_002be9e0(void* page, void* action);
void func_002bea80(void* page, int32_t x, int32_t y, void* action);
