// Facility kit services: panel streams, sprite packs, number and primitive drawing, the
// memory-card window presets, and the screen elements and number font of the shops.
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
// ---- Sprite packs ----
// A pack's static description, kept by its owner.
struct FclSpritePackDesc {
  GuestAddress names;  // count guest string addresses: the .spr paths
  uint32_t count;
  GuestAddress entries;  // FclSpriteEntry table
  uint32_t entryCount;
};
static_assert(sizeof(FclSpritePackDesc) == 16);
// One drawable element: a sprite set of the pack, its first frame and an offset.
struct FclSpriteEntry {
  int8_t set;
  int16_t frame;
  int16_t dx, dy;
};
static_assert(sizeof(FclSpriteEntry) == 8 && offsetof(FclSpriteEntry, frame) == 2 && offsetof(FclSpriteEntry, dy) == 6);
// The pack: this header, then `count` sprite-set slots.
struct FclSpritePack {
  int32_t loaded;
  GuestAddress desc;
  GuestAddress sets;
  GuestAddress entries;
  uint32_t entryCount;
};
static_assert(sizeof(FclSpritePack) == 20);
// The current pack and the word its owner passes when installing it.
constexpr GuestAddress kFclCurrentPackWord = 0x7CE6A0, kFclCurrentPackResourceWord = 0x7CE69C;

// What the kit calls of the sprite layer and the file cache (tests put stand-ins here).
struct FclDrawServices {
  GuestAddress (*makeSprite)(GuestAddress predecessor, GuestAddress set, int32_t frame);
  void (*setSprite)(GuestAddress sprite, int32_t set_states);
  void (*submitSprite)(GuestAddress sprite);
  GuestAddress (*setFromImage)(GuestAddress image);
  void (*destroySet)(GuestAddress set);
  GuestAddress (*sharedSet)(int32_t index);
  void* (*cacheFind)(const char* path, uint32_t* size);
  int (*gsState)(int32_t state, uint32_t value);
};
void fclDrawUseServices(const FclDrawServices* services);  // null: the system's own

GuestAddress fclSpritePackCreate(GuestAddress desc);
int32_t fclSpritePackLoadSets(GuestAddress pack);
void fclSpritePackFree(GuestAddress pack);
void fclSpritePackDrawSprite(int32_t x, int32_t y, float depth, int32_t alpha, int32_t entry, int32_t frame,
                             GuestAddress pack);
void fclSpritePackDrawSpriteEx(float x, float y, float depth, int32_t alpha, int32_t entry, int32_t frame,
                               GuestAddress pack, int32_t centre_x, int32_t centre_y, float rotation, float scale_x,
                               float scale_y);
void FUN_0040e930(float x, float y, float depth, int32_t alpha, int32_t entry, int32_t frame, GuestAddress pack,
                  int32_t centre_x, int32_t centre_y, float rotation, float scale_x, float scale_y);
int32_t FUN_0040e420(float x, float y, float depth, int32_t alpha, int32_t entry, int32_t frame, int32_t centre_x,
                     int32_t centre_y, float rotation, float scale_x, float scale_y);

// ---- Numbers ----
// A glyph function of the number drawer: (x, y, depth, colour, font, glyph code, index of the code,
// number of codes, user value). Glyph functions that need fewer of these ignore the rest.
using FclGlyphFn = void(float x, float y, float depth, uint32_t colour, int32_t font, int32_t glyph, int32_t index,
                        int32_t count, GuestAddress user);
constexpr int32_t kFclGlyphSeparator = 10, kFclGlyphBlank = -1;
int32_t fclDrawSpriteDrawNumberText(float x, float y, float depth, uint32_t colour, int32_t font, const char* text,
                                    int32_t flags, int32_t advance, GuestAddress glyph_fn, GuestAddress user);
void fclDrawSpriteDrawNumberGlyph(float x, float y, float depth, uint32_t colour, int32_t font, int32_t glyph,
                                  int32_t index, int32_t count, GuestAddress user);
int32_t fclDrawNumber(float x, float y, float depth, int32_t alpha, int32_t font, const char* text, int32_t flags);

// ---- Primitives ----
void FUN_0040d640(float x, float y, float depth, float width, float height, uint32_t colour, int32_t keep_states,
                  GuestAddress raster);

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
// The slot rows' glyph function: entry 28 or 29 (by variant) of the current pack, frame = glyph.
void FUN_0041c140(float x, float y, float depth, uint32_t alpha, int32_t variant, int32_t glyph, int32_t index,
                  int32_t count, GuestAddress user);
// The memory-card screen's sprite-set list: the executable's data at guest 0x6A99C0.
void* FUN_003efef0();
void FUN_0040ec20(float x, float y, float depth, uint32_t colour, int32_t font, const char* text, int32_t align,
                  int32_t size, GuestAddress glyph_width);

// A filled 2D rectangle without depth.
void FUN_0040d5b0(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour);
