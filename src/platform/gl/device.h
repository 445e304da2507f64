// The engine's GL device: the guest data its messages read and fill.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

constexpr int kQzglVideoModes = 90;
constexpr int kQzglVideoModeBytes = 24;
constexpr int kQzglDeviceRecordBytes = 64;
constexpr int kQzglDriverPairs = 28;
constexpr int kQzglStandardFunctions = 29;

// The game's driver table in the console executable's data: 28 pairs {standard-function index,
// guest function address}. (The device record it goes with is engine_words::kDeviceRecord.)
constexpr GuestAddress kQzglDriverTable = 0x77F010;

// The console mode every entry of the device's video-mode table describes (the game's own values
// for its 90 modes are not known here): 640 x 448, 32 bits deep, exclusive (flags bit 0).
constexpr int32_t kQzglModeWidth = 640;
constexpr int32_t kQzglModeHeight = 448;
constexpr int32_t kQzglModeDepth = 32;
constexpr uint32_t kQzglModeFlags = 1;

// Where the device's game data lies (in the console executable's data in guest memory): the
// video-mode table (90 x 24 bytes), the current-mode record (24), the device record (64) and the
// driver table of 28 {standard-function index, guest function address} pairs.
struct QzglDeviceData {
  uint8_t* modes;
  uint8_t* current_mode;
  uint8_t* device_record;
  const uint32_t* driver_table;
};
// Points the device at its data. Until a caller does, the device's first message that needs it
// takes the game's: the driver table and device record at their guest addresses, and a mode table
// with its current-mode record in guest memory of the platform's own (allocated once).
void qzgl_device_set_data(const QzglDeviceData& data);
// The guest handle of qzgl_std_unassigned, written into unfilled standard-function slots.
uint32_t qzgl_std_unassigned_handle();
// The texture-set-raster standard function (slot 8): stores the raster in the texture; 0 for no
// texture, else 1. Its guest handle is what message 11 puts in slot 8.
int qzgl_texture_set_raster(void* texture, void* raster, int32_t unused);
uint32_t qzgl_texture_set_raster_handle();
// The render-order hint standard function (slot 22): answers 1 and changes nothing (the GL
// renderer's depth test orders opaque geometry). Its guest handle is what message 11 puts in
// slot 22.
constexpr int kQzglRenderOrderHintSlot = 22;
// The raster-from-image and image-raster-format standard slots.
constexpr int kQzglRasterFromImageSlot = 7, kQzglImageRasterFormatSlot = 9;
int qzgl_render_order_hint(void* unused, void* unused2, int32_t front_to_back);
uint32_t qzgl_render_order_hint_handle();
// The raster-from-image (slot 7: raster, image) and image-raster-format (slot 9: raster record to
// fill, image, creation flags) standard functions: the driver entries _sgGsRasterSetImage and
// _sgGsImageFindRasterFormat. Their guest handles are what message 11 puts in slots 7 and 9.
int qzgl_raster_from_image(void* raster, void* image, int32_t unused);
uint32_t qzgl_raster_from_image_handle();
uint32_t qzgl_find_raster_format_handle();
