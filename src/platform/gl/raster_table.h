// The GL side of every engine raster: a fixed open-addressing table of records keyed by the
// raster's guest address, and the device's raster standard functions (create, destroy, sub-raster,
// lock, unlock, palette lock and unlock, mip level count) with the render-state driver entries.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct SgRaster;

constexpr uint32_t kQzglRasterSlots = 4096;

// Driver words of guest memory: the current frame raster (frame raster 2) and frame raster 1.
// (The raster extension's offset word is engine_words::kDriverRasterOffset.)
constexpr GuestAddress kQzglFrameRasterWord = 0x7CEA70;
constexpr GuestAddress kQzglFrameRaster1Word = 0x7CEA74;
constexpr uint32_t kQzglRasterExtensionBytes = 92;

// Engine raster types (bits 0-2 of the creation flags).
enum : uint8_t {
  kQzglRasterNormal = 0,
  kQzglRasterZBuffer = 1,
  kQzglRasterCamera = 2,
  kQzglRasterTexture = 4,
  kQzglRasterCameraTexture = 5,
};

// Format codes derived from a raster's format byte.
enum : uint32_t {
  kQzglFormat1555 = 0x100,
  kQzglFormat565 = 0x200,
  kQzglFormat4444 = 0x300,
  kQzglFormatLum8 = 0x400,
  kQzglFormat8888 = 0x500,
  kQzglFormat888 = 0x600,
  kQzglFormatPal8 = 0x2000,
  kQzglFormatPal4 = 0x4000,
};

enum : uint8_t { kQzglRecordEmpty = 0, kQzglRecordLive = 1, kQzglRecordDeleted = 2 };

struct QzglRasterRecord {
  SgRaster* raster;
  uint32_t texture;
  uint8_t* pixels;  // the pixel block (guest memory), null when none
  uint8_t state;
  uint8_t borrowed;     // the block is a window of the parent's
  uint8_t frame_index;  // 0, or 1 / 2 for the frame rasters
  uint32_t target_width, target_height;
  int16_t mipmap_k;
  uint8_t mipmap_l;
  void* content;
  uint8_t content_origin;
  uint8_t alpha_valid;
  uint8_t alpha_min, alpha_max;
  // Mended: the bytes of the pixel block from its start (a borrowed window: to the end of the
  // parent's block), so that an upload never walks past it whatever game code writes into the
  // raster's stride, height or format.
  uint64_t block_bytes;
  // Mended: the palette block this device allocated at create; destroy frees only this one.
  GuestAddress palette_block;
  // The pixels are in the console layouts of the driver's set-image conversion (16-bit with red
  // in the low bits, 32-bit with alpha 0..128), which the upload reads as such.
  uint8_t console_layout;
  // Mended: the start of the parent's block that a borrowed window lies in. The block lives until
  // neither its owner nor any window borrowing it is live, whichever is destroyed first.
  uint8_t* lent_block;
};

// The live record of a raster, or null.
QzglRasterRecord* qzgl_raster_find(const void* raster);
// The live record, created when absent; null when the table is full.
QzglRasterRecord* qzgl_raster_claim(void* raster);
// 1 when the raster has a live record (0 for null).
int qzonly_func_003f7a60(const void* raster);
// Calls fn for every live record.
void qzgl_raster_for_each_live(void (*fn)(QzglRasterRecord* record));
// Live and deleted records (tests and the table's housekeeping).
uint32_t qzgl_raster_live_count();
uint32_t qzgl_raster_deleted_count();
// Empties the table without GL calls or frees (tests only).
void qzgl_raster_table_reset();

// Marks a raster's pixels as written in the console layouts (or not); nothing for a raster
// without a record.
void qzgl_raster_mark_console_layout(const void* raster, int on);

// The format code of a format byte (0 for an unsupported one).
uint32_t qzgl_raster_format_code(uint8_t format);
// Bytes per row of w pixels in a format code (0 for an unsupported code).
uint64_t qzgl_raster_row_bytes(uint32_t code, int64_t width);

// Standard functions (out, in, number): 1 success, 0 failure.
int func_004db350(void* out, void* raster, int32_t flags);     // raster create
int func_004dd2e0(void* out, void* raster, int32_t unused);    // raster destroy
int func_004dcea0(void* sub, void* parent, int32_t unused);    // sub-raster
int func_004de0a0(void* out, void* raster, int32_t flags);     // raster lock
int func_004dece0(void* out, void* raster, int32_t unused);    // raster unlock
int func_004def10(void* out, void* raster, int32_t unused);    // palette lock
int func_004defd0(void* out, void* raster, int32_t unused);    // palette unlock
int func_004df0e0(void* out, void* unused, int32_t unused2);   // mip level count
// The render-state get of the driver (slot 0 to 28).
int func_004d78b0(int32_t index, uint32_t* out);
