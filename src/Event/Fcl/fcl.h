// Facility services as the memory-card screen uses them: panel streams, the facility sprite pack,
// drawing primitives, the screen elements and the number font of the shops.
#pragma once
#include <cstddef>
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

// A panel stream's handle: the user block of the list context that carries its panels.
struct FclPanelStream {
  GuestAddress list;   // the list context; this block lies inside it
  GuestAddress owner;  // the record given at creation, for the draw callbacks
};
static_assert(sizeof(FclPanelStream) == 8);

// One panel: the payload of a list node, followed by the caller's extra bytes.
struct FclPanel {
  uint32_t user;  // the owner's word; the kit never touches it
  GuestAddress node;
  uint32_t flags;
  uint32_t state;
  int32_t id;
  int16_t x, y, x0, y0, x1, y1;
  int16_t angle, angle0, angle1;
  int16_t alpha, alpha0, alpha1;
  int16_t delay;
  uint16_t step, duration;
  GuestAddress extra;  // the caller data behind the payload, 0 without any
};
static_assert(sizeof(FclPanel) == 56 && offsetof(FclPanel, id) == kFclPanelKind && offsetof(FclPanel, x) == kFclPanelX &&
              offsetof(FclPanel, y) == kFclPanelY && offsetof(FclPanel, alpha) == kFclPanelAlpha &&
              offsetof(FclPanel, extra) == kFclPanelPayload);
constexpr uint32_t kFclPanelArc = 0x2, kFclPanelSettled = 0x4;
enum : uint32_t {
  kFclPanelNew = 0,
  kFclPanelWaiting = 1,
  kFclPanelFirstStraight = 2,
  kFclPanelFirstArc = 3,
  kFclPanelStraight = 4,
  kFclPanelOnArc = 5,
  kFclPanelFinished = 6,
};
// The two angle constants of the executable's data: the ease's quarter turn and degrees to radians.
constexpr GuestAddress kFclEaseAngle = 0x7CAE00, kFclDegreesToRadians = 0x7CAF14;

GuestAddress fclPanelStreamCreate(GuestAddress owner);
void fclPanelStreamDestroy(GuestAddress stream);
void fclPanelStreamUpdate(GuestAddress stream);
void fclPanelStreamForEach(GuestAddress stream, FclPanelFn fn, GuestAddress arg);
GuestAddress fclPanelStreamStartPanel(GuestAddress stream, uint32_t kind, uint32_t extra);
void fclPanelStreamApplyRecord(GuestAddress panel, const FclPanelRecord* record);
GuestAddress fclPanelStreamFind(GuestAddress stream, int32_t id);
int32_t fclPanelStreamIsSettled(GuestAddress stream);
// The item-check callback of every stream's list: steps one panel, and the node always stays.
int32_t fclPanelStreamStepNode(void* list, void* node);
// Preset builders: record [id][which] of a built-in table (which 0 opens, 1 closes) with the delay.
void fclCombineListGetPanelPreset(FclPanelRecord* out, int32_t id, int32_t which, int16_t delay);
GuestAddress fclPanelStreamStartShopPartyListPanel(GuestAddress stream, int32_t id, int32_t which, int16_t delay);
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
