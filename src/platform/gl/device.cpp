// The engine's device function: opens and closes the context, answers the video-mode queries and
// fills the engine's table of standard functions from the game's driver table.
#include "platform/gl/device.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/gl/context.h"
#include "platform/gl/image_convert.h"
#include "platform/gl/renderer_services.h"
#include "platform/guestlib/engine_shims.h"
#include "platform/guestlib/gport.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg.h"
#include "sg/sg_math.h"
#include "sg/sg_texture.h"

namespace {
QzglDeviceData sData = {};
int sCurrentMode = 0;
GuestAddress sModeTable = 0;  // the platform's mode table, then the current-mode record

bool data_known() { return sData.modes && sData.current_mode && sData.device_record && sData.driver_table; }

// The game's device data, taken when the device first needs it. The executable holds the driver
// table and the device record; the video modes come from guest memory of our own.
// Departure: the game's 90 mode records and its current-mode record lie at addresses no one has
// given, so every mode (and the start current mode) is the 640 x 448 console mode.
bool take_game_data() {
  if (data_known()) return true;
  if (!sModeTable) {
    const uint32_t bytes = (kQzglVideoModes + 1) * kQzglVideoModeBytes;
    const GuestAddress table = qz_gport_alloc(bytes, 16);
    if (!table) return false;
    const int32_t mode[kQzglVideoModeBytes / 4] = {kQzglModeWidth, kQzglModeHeight, kQzglModeDepth,
                                                   int32_t(kQzglModeFlags), 0, 0};
    for (int i = 0; i <= kQzglVideoModes; ++i) memcpy(qz_g2h(table + i * kQzglVideoModeBytes), mode, sizeof mode);
    sModeTable = table;
  }
  uint8_t* modes = static_cast<uint8_t*>(qz_g2h(sModeTable));
  qzgl_device_set_data({modes, modes + kQzglVideoModes * kQzglVideoModeBytes,
                        static_cast<uint8_t*>(qz_g2h(engine_words::kDeviceRecord)),
                        static_cast<const uint32_t*>(qz_g2h(kQzglDriverTable))});
  return true;
}
}  // namespace

void qzgl_device_set_data(const QzglDeviceData& data) { sData = data; }

void qzgl_std_unassigned() {
  fprintf(stderr, "qzgl: call to an unassigned engine standard function\n");
  fflush(stderr);
  abort();
}
QZ_HOSTFN(qzgl_std_unassigned, "v");

uint32_t qzgl_std_unassigned_handle() { return qz_fn_h2g_sig(reinterpret_cast<const void*>(&qzgl_std_unassigned), "v"); }

// The texture-set-raster standard function (texture, raster, unused): the raster goes into the
// texture's raster field.
int qzgl_texture_set_raster(void* texture, void* raster, int32_t) {
  if (!texture) return 0;
  static_cast<SgTexture*>(texture)->raster = raster ? qz_h2g(raster) : 0;
  return 1;
}
QZ_HOSTFN(qzgl_texture_set_raster, "ippi");

uint32_t qzgl_texture_set_raster_handle() {
  return qz_fn_h2g_sig(reinterpret_cast<const void*>(&qzgl_texture_set_raster), "ippi");
}

int qzgl_raster_from_image(void* raster, void* image, int32_t) {
  return _sgGsRasterSetImage(static_cast<SgRaster*>(raster), static_cast<SgImage*>(image));
}
QZ_HOSTFN(qzgl_raster_from_image, "ippi");

uint32_t qzgl_raster_from_image_handle() {
  return qz_fn_h2g_sig(reinterpret_cast<const void*>(&qzgl_raster_from_image), "ippi");
}
uint32_t qzgl_find_raster_format_handle() {
  return qz_fn_h2g_sig(reinterpret_cast<const void*>(&_sgGsImageFindRasterFormat), "ippi");
}

// The render-order hint standard function (unused, unused, 1 front to back): the console driver
// sorted its packets by it; the GL renderer's depth test orders opaque geometry, so the hint is
// taken and nothing changes.
int qzgl_render_order_hint(void*, void*, int32_t) { return 1; }
QZ_HOSTFN(qzgl_render_order_hint, "ippi");

uint32_t qzgl_render_order_hint_handle() {
  return qz_fn_h2g_sig(reinterpret_cast<const void*>(&qzgl_render_order_hint), "ippi");
}

int func_004dfca0() { return 1; }
QZ_NATIVE(0x4dfca0, func_004dfca0, "i");

int func_004e2b70(int32_t message, void* out, void* /*in*/, int32_t count) {
  // The messages that read the game's device data fail while it cannot be had.
  const bool needs_data = message == 4 || message == 6 || message == 7 || message == 11;
  if (needs_data && !take_game_data()) {
    fprintf(stderr, "qzgl: device message %d before the device data is known\n", message);
    return 0;
  }
  switch (message) {
    case 0: qzgl_context_open_device(); return 1;
    case 1: qzgl_context_close(); return 1;
    case 2: case 3: case 8: case 9: case 18: return 1;
    case 4:
      if (!out) return 0;
      qzgl_im2d_install(sData.device_record);
      memcpy(out, sData.device_record, kQzglDeviceRecordBytes);
      return 1;
    case 5: *static_cast<int32_t*>(out) = kQzglVideoModes; return 1;
    case 6:
      if (count < -1 || count >= kQzglVideoModes) return 0;
      memcpy(out, count < 0 ? sData.current_mode : sData.modes + count * kQzglVideoModeBytes, kQzglVideoModeBytes);
      return 1;
    case 7:
      // A negative index would read before the table: refused like one past its end.
      if (count < 0 || count >= kQzglVideoModes) return 0;
      sCurrentMode = count;
      memcpy(sData.current_mode, sData.modes + count * kQzglVideoModeBytes, kQzglVideoModeBytes);
      return 1;
    case 10: *static_cast<int32_t*>(out) = sCurrentMode; return 1;
    case 11: {
      // More words than the 29 slots would write past the engine's table: refused.
      if (!out || count < 0 || count > kQzglStandardFunctions) return 0;
      // A pair with a negative index would be stored before the table: refused too.
      for (int i = 0; i < kQzglDriverPairs; ++i)
        if (int32_t(sData.driver_table[i * 2]) < 0) return 0;
      uint32_t* slots = static_cast<uint32_t*>(out);
      const uint32_t unassigned = qzgl_std_unassigned_handle();
      for (int32_t i = 0; i < count; ++i) slots[i] = unassigned;
      for (int i = 0; i < kQzglDriverPairs; ++i) {
        const int32_t index = int32_t(sData.driver_table[i * 2]);
        if (index < count) slots[index] = sData.driver_table[i * 2 + 1];
      }
      // Mended: the raster-context slot gets the driver's raster-context entry (same arguments)
      // instead of a body that would stop its first caller.
      if (count > 11) slots[11] = qzgl_raster_context_handle();
      // Mended the same way: the texture-set-raster slot gets the renderer's own routine; the
      // console driver's has no body, and a field's first model stopped the program in it.
      if (count > 8) slots[8] = qzgl_texture_set_raster_handle();
      // Mended the same way: the render-order hint slot gets the renderer's own routine; the
      // console driver's has no body, and a field's first world stopped the program in it.
      if (count > kQzglRenderOrderHintSlot) slots[kQzglRenderOrderHintSlot] = qzgl_render_order_hint_handle();
      // Mended the same way: the raster-from-image and image-raster-format slots get the
      // renderer's own driver entries; the console driver's have no body, and the first image
      // read by name (the debug print's font at start-up) stopped the program in them.
      if (count > kQzglRasterFromImageSlot) slots[kQzglRasterFromImageSlot] = qzgl_raster_from_image_handle();
      if (count > kQzglImageRasterFormatSlot) slots[kQzglImageRasterFormatSlot] = qzgl_find_raster_format_handle();
      return 1;
    }
    case 12: *static_cast<int32_t*>(out) = 0x400000; return 1;
    case 17:
      qzsg__sgMatrixSetMultFn(qzsg_rwcVu0MatrixMultiply);
      qzsg__sgVectorSetMultFn(qzsg_rwcVu0TransformPoint, qzsg_rwcVu0TransformPoints, qzsg_rwcVu0TransformVector,
                              qzsg_rwcVu0TransformVectors);
      return 1;
    case 19: *static_cast<int32_t*>(out) = 1024; return 1;
    case 22: *static_cast<int16_t*>(out) = 6; return 1;
    default: return 0;
  }
}
QZ_NATIVE(0x4e2b70, func_004e2b70, "iippi");
