// The Semblan compendium at the attendant's counter: the book list (compendium and registration
// modes), its panel player, the compendium node (browse, preview, summon) and the registration
// node (write changed stock Semblans back into the compendium).
#pragma once
#include <cstddef>
#include <cstdint>

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_row_menu.h"
#include "platform/runtime/guest_memory.h"

struct DatSemblan;

// The book list's 40-byte user area.
struct FclBookList {
  uint32_t flags;  // kFclBookPreviewOpen, kFclBookArcanaSort, kFclBookFirstPass
  int32_t mode;    // kFclBookCompendium, kFclBookRegistration
  GuestAddress status;  // psStatus task
  GuestAddress model;   // psModel task (compendium mode)
  int32_t previewState;
  int32_t view;
  GuestAddress listPanels;
  GuestAddress detailPanels;
  int32_t completion;
  uint8_t reserved36[4];
};
static_assert(sizeof(FclBookList) == 40 && offsetof(FclBookList, listPanels) == 24 && offsetof(FclBookList, completion) == 32);
constexpr uint32_t kFclBookPreviewOpen = 0x01, kFclBookArcanaSort = 0x02, kFclBookFirstPass = 0x04;
constexpr int32_t kFclBookCompendium = -8, kFclBookRegistration = -9;

// The 16-byte record of a book list item.
struct FclBookItem {
  uint32_t unused0;
  GuestAddress semblan;  // DatSemblan: the compendium entry, or the stock slot in registration mode
  int32_t price;
  GuestAddress panels;   // the item's own panel stream
};
static_assert(sizeof(FclBookItem) == 16);

struct FclShopBookWork {
  int32_t result;
  uint32_t flags;  // bit 0 left by cancelling; kFclShopNodeHeld
  int32_t state;   // 0-4
  int32_t sortToggle;  // 0 arcana sort, 1 level sort
  GuestAddress list;
  GuestAddress confirmed;
};
static_assert(sizeof(FclShopBookWork) == 24);
struct FclShopBookRegistWork {
  int32_t result;
  uint32_t flags;
  int32_t state;  // 0-14
  GuestAddress list;
  GuestAddress confirmed;
};
static_assert(sizeof(FclShopBookRegistWork) == 20);

// The panel records the book list's panel player applies.
extern const FclPanelRecord sFclBookPanelTemplate[28];

FclBookList* fclShopBookListOf(GuestAddress list);
FclBookItem* fclShopBookItemOf(GuestAddress node);
GuestAddress fclShopCreateBookList(void* ignored, int32_t registration);
int32_t fclShopFillBookRows(GuestAddress list);
// The price of summoning the entry back.
int32_t fclShopBookPrice(const DatSemblan* entry);
uint32_t fclShopBookListSetSortMode(GuestAddress list, int32_t mode);
void fclShopDestroyBookList(GuestAddress list);
int32_t fclShopUpdateBookList(GuestAddress list);
void fclShopBookOpenPreview(GuestAddress list);
int32_t fclShopBookUpdatePreview(GuestAddress list);
void fclShopBookListPlayPanel(GuestAddress list, int32_t kind, int32_t mode);
int32_t fclShopBookListItemExit(GuestAddress list, GuestAddress node);
int32_t fclShopUpdateRegistList(GuestAddress list);
int32_t fclShopRegistAllBookRows(GuestAddress list);

int32_t fclShopBookNodeInit(void* sequence, void* node);
int32_t fclShopBookNodeDestroy(void* sequence, void* node);
void* fclShopBookNodeUpdate(void* sequence, void* node);
int32_t fclShopBookNodeDraw(void* sequence, void* node);
int32_t fclShopBookRegistNodeInit(void* sequence, void* node);
int32_t fclShopBookRegistNodeDestroy(void* sequence, void* node);
// The sequence arrives as a guest word here (the descriptor's signature).
void* fclShopBookRegistNodeUpdate(int32_t sequence, void* node);
int32_t fclShopBookRegistNodeDraw(void* sequence, void* node);

// The list's drawing. The context every panel drawer gets: the position and alpha, flags bit 0
// for the cursor item, the list, and the item node (item panels), the cursor node (detail
// panels) or 0 (list panels).
using FclBookDrawContext = FclRowMenuDrawContext;
void fclShopBookListDraw(int32_t x, int32_t y, int32_t alpha, GuestAddress list);
void fclShopBookListDrawItem(int32_t x, int32_t y, int32_t alpha, GuestAddress list, GuestAddress node);
void fclShopBookDrawPanel(GuestAddress stream, GuestAddress panel, GuestAddress context);
void fclShopBookDrawDetailPanel(GuestAddress stream, GuestAddress panel, GuestAddress context);
// The number drawer's glyph: entry 120 of the current pack, frame + digit, at the colour's alpha.
void fclShopBookDrawDigit(float x, float y, float depth, uint32_t alpha, int32_t font, int32_t digit, int32_t index,
                          int32_t count, GuestAddress user);
