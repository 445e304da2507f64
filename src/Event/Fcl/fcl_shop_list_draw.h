// The drawing of the shop item lists: panel callbacks (frame, header, scroll bar, owned-count box,
// detail box, help line), row callbacks (cursor, discount badges, icon, name, price, the opening
// cascade), the detail and comparison boxes and the equipment-list callbacks.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// Panel callbacks (x, y, alpha, list).
void fclShopListDrawPanelWeapon(int32_t x, int32_t y, int32_t alpha, void* list);
void fclShopListDrawPanelAccessory(int32_t x, int32_t y, int32_t alpha, void* list);
void fclShopListDrawPanelDrugstore(int32_t x, int32_t y, int32_t alpha, void* list);
void fclShopListDrawPanelCompany(int32_t x, int32_t y, int32_t alpha, void* list);
void fclShopListDrawPanelAntique(int32_t x, int32_t y, int32_t alpha, void* list);
// Row callbacks (x, y, alpha, list, node).
void fclShopListDrawRowWeapon(int32_t x, int32_t y, int32_t alpha, void* list, void* node);
void fclShopListDrawRowAccessory(int32_t x, int32_t y, int32_t alpha, void* list, void* node);
void fclShopListDrawRowDrugstore(int32_t x, int32_t y, int32_t alpha, void* list, void* node);
void fclShopListDrawRowCompany(int32_t x, int32_t y, int32_t alpha, void* list, void* node);
void fclShopListDrawRowAntique(int32_t x, int32_t y, int32_t alpha, void* list, void* node);
void FUN_003f85a0(int32_t x, int32_t y, int32_t alpha, void* list, void* node);

// Row mode bits of the generic row.
constexpr int32_t kFclRowCursor = 0x01, kFclRowNameOnly = 0x02, kFclRowNeverDimmed = 0x04;
void fclShopDrawListRow(int32_t x, int32_t y, int32_t alpha, void* list, void* node, int32_t mode);
void fclShopDrawSlidingStock(int32_t x, int32_t y, int32_t alpha, void* list, void* node, int32_t cursorSprite);
// The owned-count box and the help lines of the cursor row.
void FUN_003f7730(int32_t x, int32_t y, int32_t alpha, void* list, void* node);
void FUN_003f7890(int32_t x, int32_t y, int32_t alpha, int32_t kind, int32_t ignored, void* node);
void FUN_003f7a80(int32_t x, int32_t y, int32_t alpha, void* list, void* node);
void FUN_003f7c60(int32_t x, int32_t y, int32_t alpha, void* list, void* node);
void FUN_003f4a90(int32_t x, int32_t y, int32_t alpha, int32_t set, int32_t ignored, void* panel);
// The Semblan row of the arms-combine's lists.
void FUN_003f5830(int32_t x, int32_t y, int32_t alpha, void* ignored, void* node, int32_t mode);

// Detail boxes (x, y, alpha, an ignored argument, cursor node).
void FUN_003f5ab0(int32_t x, int32_t y, int32_t alpha, int32_t ignored, void* node);
void FUN_003f5d10(int32_t x, int32_t y, int32_t alpha, int32_t ignored, void* node);
void FUN_003f5f50(int32_t x, int32_t y, int32_t alpha, int32_t ignored, void* node);
void FUN_003f61d0(int32_t x, int32_t y, int32_t alpha, int32_t ignored, void* node);
void FUN_003f67e0(int32_t x, int32_t y, int32_t alpha, int32_t kind, int32_t ignored, void* node);
void FUN_003f6f20(int32_t x, int32_t y, int32_t alpha, int32_t ignored, void* node);
void FUN_003f7390(int32_t x, int32_t y, int32_t alpha, int32_t ignored, void* node);

// The member equipment lists: one row's icon, name and stats (font pair: plain, cursor), the
// rows and panels of the two layouts, and the unbound row of the same form.
void fclShopDrawEquipmentStats(int32_t x, int32_t y, int32_t alpha, void* list, void* node, const int32_t* fonts);
void FUN_003fd010(int32_t x, int32_t y, int32_t alpha, void* list, void* node);
void FUN_003fd320(int32_t x, int32_t y, int32_t alpha, void* list, void* node);
void FUN_003fcdc0(int32_t x, int32_t y, int32_t alpha, void* list, void* node);
void FUN_003fcad0(int32_t x, int32_t y, int32_t alpha, void* list);
void FUN_003fd030(int32_t x, int32_t y, int32_t alpha, void* list);

// The party view's rows of a member's equipment list: layout 0 (Weapon shop) and layout 1.
void FUN_003fcbe0(int32_t x, int32_t y, int32_t alpha, void* list, void* node);
void FUN_003fd140(int32_t x, int32_t y, int32_t alpha, void* list, void* node);

// The facility rectangle without a texture.
void FUN_0040d610(float x, float y, float depth, float width, float height, uint32_t colour, int32_t keep_states);

// What the list drawing calls (tests put recording doubles here; null restores these).
struct FclShopListDrawCalls {
  void (*sprite)(int32_t x, int32_t y, float depth, int32_t alpha, int32_t entry, int32_t frame, GuestAddress pack);
  void (*spriteEx)(float x, float y, float depth, int32_t alpha, int32_t entry, int32_t frame, GuestAddress pack,
                   int32_t centre_x, int32_t centre_y, float rotation, float scale_x, float scale_y);
  // The same without setting render states (the caller's apply).
  void (*spriteKeep)(float x, float y, float depth, int32_t alpha, int32_t entry, int32_t frame, GuestAddress pack,
                     int32_t centre_x, int32_t centre_y, float rotation, float scale_x, float scale_y);
  int32_t (*number)(float x, float y, float depth, uint32_t colour, int32_t font, const char* text, int32_t flags,
                    int32_t advance, GuestAddress glyph_fn, GuestAddress user);
  int32_t (*text)(float x, float y, float depth, uint32_t colour, int32_t style, int32_t size, const char* text,
                  int32_t flags);
  int32_t (*textSqueezed)(float x, float y, float depth, uint32_t colour, int32_t style, int32_t size, const char* text,
                          int32_t flags, int32_t width);
  int32_t (*help)(int32_t x, int32_t y, int32_t depth, uint32_t colour, int32_t slot, int32_t style, int32_t kind,
                  int32_t value);
  const char* (*itemName)(int32_t id, int32_t form);
  int (*renderState)(int32_t index, uint32_t value);  // the device's render-state set
  int (*gsState)(int32_t state, uint32_t value);      // console render states
  void (*rect)(float x, float y, float depth, float width, float height, uint32_t colour, int32_t keep_states,
               GuestAddress raster);
  uint32_t (*attribute)(int32_t id);  // the static attribute byte of an item below 4000
};
void fclShopUseListDrawCalls(const FclShopListDrawCalls* calls);
// Number text in the sprite digits of a font (0-4) with that font's glyph spacing.
int32_t fclShopDrawNumberTextStyled(float x, float y, float depth, uint32_t colour, int32_t font, const char* text,
                                    int32_t flags);
const FclShopListDrawCalls& fclShopListDrawCalls();
