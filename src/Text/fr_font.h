// The game font: font images bound to nine style slots, character codes to glyph indices, glyph
// metrics, the Huffman glyph decoder and the font manager's shared guest words.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// ---- Font manager words (game data segment) ----
constexpr GuestAddress kFrTextFlags = 0x7CD4E8;      // u32 gFrTextFlags
constexpr GuestAddress kFrInsertSpacing = 0x7CD4EC;  // s8 gFrInsertSpacing
constexpr GuestAddress kFrLineSpacing = 0x7CD4F0;    // i32 gFrLineSpacing
constexpr GuestAddress kFrSlotSize = 0x7CD4F8;       // u8 x 9 gFrSlotSize
constexpr GuestAddress kFrFontFlags = 0x7CD500;      // u16 gFrFontFlags
constexpr GuestAddress kFrDrawHold = 0x7CE634;       // i32 gFrDrawHold
constexpr GuestAddress kFrWidthScale = 0x7CE638;     // i32 gFrWidthScale (1/128)
constexpr GuestAddress kFrHeightScale = 0x7CE63C;    // i32 gFrHeightScale (1/128)
constexpr GuestAddress kFrCurrentSlot = 0x7CE640;    // u8 gFrCurrentSlot
constexpr GuestAddress kFrDecodeCount = 0x7CE650;    // i32 gFrDecodeCount

// ---- Style slots ----
constexpr int kFrSlotCount = 9;
constexpr GuestAddress kFrStyleSlots = 0x95ACF0;    // 9 x FrStyleSlot (gFrStyleSlots)
constexpr GuestAddress kFrSlotRequests = 0x95AE74;  // 9 x u32 file request
constexpr int kFrSystemSlot = 8;
constexpr const char* kFrDefaultFontPath = "font/font0.fnt";

struct FrStyleSlot {
  GuestAddress buffer;       // buffer to free
  GuestAddress image;        // font image
  int32_t metricsSize;       // A
  int32_t secondSize;        // B
  GuestAddress metrics;      // metrics table (2 bytes per glyph)
  GuestAddress second;       // second table (only located)
  GuestAddress glyphTable;   // N entries of 4 bytes
  GuestAddress compressed;   // compressed block Z; not 0 marks the slot loaded
};
static_assert(sizeof(FrStyleSlot) == 32);

// Font image header offsets.
constexpr uint32_t kFntHeaderSize = 0, kFntPaletteCount = 10, kFntGlyphCount = 14, kFntValue1 = 16, kFntValue2 = 18,
                   kFntMetricsFlag = 22;
constexpr uint32_t kFntHeaderBytes = 24;     // the header bytes read
constexpr uint32_t kFntBlockHeaderBytes = 28;  // words of the compressed block's header (T at 0, tree size 4, table size 24)
constexpr uint32_t kFntPaletteBytes = 64;
constexpr uint32_t kFntNodeBytes = 6;
constexpr uint32_t kFntGlyphBytes = 512;  // a decoded 32 x 32 4-bit glyph

// gFrFontFlags bits.
constexpr uint16_t kFrFlagBuildState = 0x0003, kFrFlagLineBreaks = 0x0004, kFrFlagDescender = 0x0010,
                   kFrFlagKeepStates = 0x0040;
constexpr uint16_t kFrNodeProportional = 0x01;  // bit of the node's copied font flags

constexpr int32_t kFrGlyphSpace = 503;    // the space's glyph
constexpr int32_t kFrGlyphMissing = 327;  // the glyph of a code beyond the font

// The glyph node the text lists are built from (a slot of the glyph node ring).
struct FrGlyphNode {
  uint16_t code;
  int16_t framesVisible;
  int32_t xOffset;   // 1/16 pixel
  int32_t yOffset;   // 1/8 pixel
  int32_t advance;   // pixels
  uint32_t colour;   // 0xRRGGBBAA
  uint8_t palette;
  uint8_t slot;
  uint8_t effect;
  uint8_t fontFlags;  // low byte of gFrFontFlags at creation
  uint8_t drawWidth;
  uint8_t drawHeight;
  uint8_t reserved[2];
  GuestAddress record;  // FrGlyphRecord
  uint32_t keepRecord;
  GuestAddress prev;
  GuestAddress next;
};
static_assert(sizeof(FrGlyphNode) == 44 && offsetof(FrGlyphNode, palette) == 20 &&
              offsetof(FrGlyphNode, drawWidth) == 24 && offsetof(FrGlyphNode, record) == 28);

// The decoder's sub-blocks of a compressed block. The first three words are the console record;
// the bounds after them are this program's own (taken from the checked image at bind) and keep a
// hostile font from leading the decoder outside its blocks.
struct FmGslSubBlocks {
  GuestAddress tree;
  GuestAddress offsets;
  GuestAddress stream;
  uint32_t nodes;         // 6-byte nodes in the tree
  uint32_t offsetCount;   // u32 entries in the bit-offset table
  uint32_t streamBits;    // bits in the stream (whole 16-bit words)
  uint32_t glyphCount;    // N
};

FrStyleSlot* frFontSlot(int32_t slot);

// Binds a font image of `size` bytes (image when not 0, else buffer) to a slot; the compressed
// block address, or 0 when the image is refused (the slot is then empty). Mend: the console took
// no size and checked nothing.
GuestAddress frFontSlotLoad(uint8_t slot, GuestAddress image, GuestAddress buffer, uint32_t size);
GuestAddress frFontLoadSystemSlot(GuestAddress image, uint32_t size);
void frFontLoadDefaultFont();
void frFontReleaseSlots();
int32_t frFontSlotFree(int32_t slot);
uint16_t FUN_003b1a10(int32_t slot);
uint16_t FUN_003b1a40(int32_t slot);
int32_t frFontGetHeight(int32_t slot);
uint16_t frFontSetFlagBits(uint16_t bits);
uint16_t frFontClearFlagBits(uint16_t bits);
void frFontResetLineSpacing();
void frFontSetLineSpacing(int32_t n);
uint32_t frFontMaskFlags(uint32_t mask);

// The glyph index of a character code in a slot.
int32_t frFontGlyphIndex(uint16_t code, int32_t slot);
// Drawn size, x offset and advance of a node's glyph.
void frFontComputeGlyphMetrics(FrGlyphNode* node, int32_t index);

// Fills the sub-blocks of a slot's compressed block; false when the slot holds no checked image.
bool frFontSlotSubBlocks(int32_t slot, FmGslSubBlocks* out);
void fmGslContSetupSubBlocks(GuestAddress block, FmGslSubBlocks* out);
// Decodes glyph `index` into destination (at most `capacity` bytes); the bytes written.
int32_t fmGslContDecodeRun(uint8_t* destination, int32_t index, int32_t ignored, const FmGslSubBlocks* blocks,
                           uint32_t capacity = kFntGlyphBytes);

// The font system's fatal stop: the message and a line break printed once, then the run ends
// through the abort report (an error inside the game).
[[noreturn]] void FUN_0035ac50(const char* message);
constexpr int kFrFatalExitCode = 3;
