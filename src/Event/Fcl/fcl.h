// Facility services as the memory-card screen uses them: panel streams, the facility sprite pack,
// drawing primitives, the screen elements and the number font of the shops.
#pragma once
#include <cstdint>

#include "Event/Fcl/fcl_bank.h"
#include "Event/Fcl/fcl_misc.h"
#include "platform/runtime/guest_memory.h"

// The 28-byte record that gives a panel its start values, targets, delay and duration; 0x8000
// in one of the first eight values keeps the panel's current value.
struct FclPanelRecord {
  uint32_t kind;
  uint32_t extra;
  int16_t x, y, targetX, targetY, third, thirdTarget, alpha, targetAlpha, delay, duration;
};
static_assert(sizeof(FclPanelRecord) == 28);
constexpr int16_t kFclKeep = static_cast<int16_t>(0x8000);
// Panel fields read by draw functions.
constexpr uint32_t kFclPanelKind = 16, kFclPanelX = 20, kFclPanelY = 22, kFclPanelAlpha = 38, kFclPanelPayload = 52;

using FclPanelFn = void (*)(GuestAddress stream, GuestAddress panel, GuestAddress arg);

GuestAddress fclPanelStreamCreate(GuestAddress owner);
void fclPanelStreamDestroy(GuestAddress stream);
void fclPanelStreamUpdate(GuestAddress stream);
void fclPanelStreamForEach(GuestAddress stream, FclPanelFn fn, GuestAddress arg);
GuestAddress fclPanelStreamStartPanel(GuestAddress stream, uint32_t kind, uint32_t extra);
void fclPanelStreamApplyRecord(GuestAddress panel, const FclPanelRecord* record);
void fclSpritePackInit(GuestAddress sprite_sets, int32_t zero);
int32_t FUN_0040e390();
void fclSpritePackDestroy();
void fclDrawPackSprite(float x, float y, float depth, int32_t alpha, int32_t sprite, int32_t frame);
void fclDrawPackSpriteEx(float x, float y, float depth, int32_t alpha, int32_t sprite, int32_t a, int32_t b,
                         int32_t c, float angle, float scale_x, float scale_y);
void fclDrawRect(float x, float y, float depth, float width, float height, uint32_t colour);
void fclDrawTriangle(float x, float y, float depth, float a, float b, float c, uint32_t colour, float angle,
                     float d);
void FUN_0041c180(GuestAddress work, int32_t element, int32_t direction);
int32_t FUN_0041c140(int32_t glyph);
GuestAddress FUN_003efef0();
void FUN_0040ec20(float x, float y, float depth, uint32_t colour, int32_t font, const char* text, int32_t align,
                  int32_t size, GuestAddress glyph_width);

// A filled 2D rectangle without depth.
void FUN_0040d5b0(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour);
