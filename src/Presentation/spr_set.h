// Sprite sets and queued 2D sprites: sets loaded from .spr sprite files (TMX images turned into
// rasters and a table of 128-byte frame records), and the sprite records that say which frame of
// which set to draw where, drawn as immediate 2D triangle strips.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

constexpr int kSprSetRasterSlots = 32;
constexpr uint16_t kSprSetLoaded = 5;
constexpr uint32_t kSprAllocHint = 0x40000;

// A sprite set (448 bytes of guest memory).
struct SprSet {
  uint16_t state;                           // 0 named, 1 waiting for data, 2 rasters, 4 frames, 5 loaded
  char fileName[258];                       // game path of the .spr file
  GuestAddress rasters[kSprSetRasterSlots];  // one per TMX image, in file order; 0 empty
  GuestAddress frameTable;                  // frameCount x SprFrame
  GuestAddress fileRequest;                 // HCdvdRequest while the file loads
  GuestAddress data;                        // the .spr bytes
  int32_t cursor;                           // offset of the next table entry to read
  int16_t rasterCount;
  uint16_t frameCount;
  uint8_t header[32];                       // copy of the file's header
  GuestAddress next;
  GuestAddress prev;
};
static_assert(sizeof(SprSet) == 448 && offsetof(SprSet, rasters) == 260 && offsetof(SprSet, frameTable) == 388 &&
              offsetof(SprSet, data) == 396 && offsetof(SprSet, frameCount) == 406 && offsetof(SprSet, header) == 408 &&
              offsetof(SprSet, next) == 440 && offsetof(SprSet, prev) == 444);

// The .spr file: header counts (little-endian u16) and 8-byte table entries {u32, u32 offset}.
constexpr uint32_t kSprHeaderBytes = 32;
constexpr uint32_t kSprTextureCountOffset = 20;
constexpr uint32_t kSprFrameCountOffset = 22;
constexpr uint32_t kSprEntryBytes = 8;

// A frame record (128 bytes); the unnamed bytes are not read.
struct SprFrame {
  uint8_t unused0[20];
  int32_t textureIndex;  // raster slot of the set
  uint8_t flags;         // kSprFlip*, kSprUntextured
  uint8_t unused1[19];
  uint8_t blend;         // kSprBlend*
  uint8_t unused2[7];
  int32_t extendTop, extendBottom, extendLeft, extendRight;  // edge extensions in pixels
  int32_t offsetX, offsetY;                                  // added to the sprite's position
  uint8_t unused3[8];
  int32_t left, top, right, bottom;  // texel rectangle, right and bottom exclusive
  uint32_t colourTopLeft, colourTopRight, colourBottomRight, colourBottomLeft;  // RGBA, 128 = full
  int16_t displayWidth;   // 0: right - left
  int16_t displayHeight;  // 0: bottom - top
  uint8_t unused4[8];
};
static_assert(sizeof(SprFrame) == 128 && offsetof(SprFrame, textureIndex) == 20 && offsetof(SprFrame, flags) == 24 &&
              offsetof(SprFrame, blend) == 44 && offsetof(SprFrame, extendTop) == 52 && offsetof(SprFrame, offsetX) == 68 &&
              offsetof(SprFrame, left) == 84 && offsetof(SprFrame, colourTopLeft) == 100 &&
              offsetof(SprFrame, colourBottomLeft) == 112 && offsetof(SprFrame, displayWidth) == 116);
constexpr uint8_t kSprFlipHorizontal = 0x01, kSprFlipVertical = 0x02, kSprUntextured = 0x08;
constexpr uint8_t kSprBlendAdditive = 0x01, kSprBlendSubtractive = 0x02;

// A sprite record (52 bytes of guest memory).
struct CampD8Sprite {
  GuestAddress next;
  GuestAddress prev;
  GuestAddress set;  // SprSet
  int32_t frame;
  float x, y;               // screen position before the frame's offset
  uint8_t fade;             // subtracted from the final alpha
  uint8_t transparency;     // alpha x (255 - transparency) / 255
  int16_t stretchWidth;     // right column stretched further right (frames without extension)
  int16_t stretchHeight;    // bottom row stretched down; tested first
  uint8_t unused0[2];
  float angle;              // degrees about the pivot
  int16_t pivotX, pivotY;   // pixels from the frame's top-left corner
  uint16_t scaleX, scaleY;  // 4.12; 0 unscaled
  float depth;              // subtracted from the near screen z
  uint8_t red, green, blue;  // colour multipliers
  uint8_t unused1;
};
static_assert(sizeof(CampD8Sprite) == 52 && offsetof(CampD8Sprite, x) == 16 && offsetof(CampD8Sprite, fade) == 24 &&
              offsetof(CampD8Sprite, transparency) == 25 && offsetof(CampD8Sprite, stretchWidth) == 26 &&
              offsetof(CampD8Sprite, angle) == 32 && offsetof(CampD8Sprite, pivotX) == 36 &&
              offsetof(CampD8Sprite, scaleX) == 40 && offsetof(CampD8Sprite, depth) == 44 &&
              offsetof(CampD8Sprite, red) == 48);

// ---- Sprite sets ----
// A set for the .spr file at a game path (at most 257 characters kept), loaded when serviced.
GuestAddress func_00112370(const char* file);
// A set over an .spr image in guest memory, valid until the set is loaded.
GuestAddress func_00112420(GuestAddress image);
// One step of the set's load.
void func_00112110(GuestAddress set);
// Steps every set of the list once, from the head.
int func_001120c0();
// 1 when the set is loaded, else 0.
int H_Maestro_00111f30(GuestAddress set);
// Whether a set made from a file ended loaded without it (its file could not be read): no data,
// no textures, no frames.
bool spr_set_file_failed(GuestAddress set);
// Unlinks the set and gives back its rasters, file request, frame table and record.
void func_001124b0(GuestAddress set);

// ---- Sprite records ----
GuestAddress campD8MakeSprite(GuestAddress predecessor, GuestAddress set, int32_t frame);
// Draws the record now; a non-zero flag first sets the render states and the frame's blend mode.
void campD8SetSprite(GuestAddress sprite, int32_t set_states);
void campD8SubmitSprite(GuestAddress sprite);
// Unlinks the record from the sprite list and frees it.
void maestroSpriteFree(GuestAddress sprite);
// Draws every record of the sprite list, in list order (the records stay).
int func_001125d0();
// The display width and height of the record's frame (scaled; no widescreen rule).
float func_001126b0(GuestAddress sprite);
float func_00112740(GuestAddress sprite);

// One-shot draws: a record made, drawn and freed (the first argument is not used).
void func_001159f0(int32_t unused, GuestAddress set, int32_t frame, float x, float y, uint8_t fade, float depth);
void func_00115ad0(int32_t unused, GuestAddress set, int32_t frame, float x, float y, uint8_t fade,
                   uint8_t transparency, float depth);
void func_00115bc0(int32_t unused, GuestAddress set, int32_t frame, float x, float y, uint8_t fade, uint8_t red,
                   uint8_t green, uint8_t blue, float depth);
void func_00115cd0(int32_t unused, GuestAddress set, int32_t frame, float x, float y, uint8_t fade, uint8_t red,
                   uint8_t green, uint8_t blue, float depth);
void func_00115de0(int32_t unused, GuestAddress set, int32_t frame, float x, float y, uint16_t scale, uint8_t fade,
                   uint8_t red, uint8_t green, uint8_t blue, float depth);

// The heads of the two lists (0 when empty).
GuestAddress sprSpriteListHead();
GuestAddress sprSetListHead();
// Empties both list heads without freeing anything (a fresh engine, tests).
void sprResetLists();

// Calls of the sprite code into the file service, the raster maker and the platform; tests and
// fuzz targets put stand-ins in their place.
struct HCdvdRequest;
struct SprServices {
  HCdvdRequest* (*request)(const char* path, int32_t archive);
  int32_t (*is_loaded)(HCdvdRequest* request);
  int32_t (*destroy_request)(HCdvdRequest* request);
  GuestAddress (*raster_from_tmx)(GuestAddress image, uint32_t available);
  int (*raster_destroy)(void* raster);
  int (*gs_render_state)(int32_t state, uint32_t value);
  int (*widescreen)();
  int (*menu_open)();
};
void sprUseServices(const SprServices* services);  // null: the program's own
