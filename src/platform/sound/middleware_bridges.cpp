// The seams through which the middleware reaches the disc layer: the entries of its two
// file-device tables (installed in their guest slots), the read-window close and stop, the
// open by partition and file id, the volume registration and the file-status query.
#include <cstdint>

#include "platform/disc/middleware_fs.h"
#include "platform/disc/partition.h"
#include "platform/runtime/bindings.h"
#include "platform/guestlib/hooks.h"
#include "platform/runtime/kernel.h"
#include "platform/sound/adxf.h"
#include "platform/sound/middleware.h"

int32_t func_0056c8c8() {
  qzpc_rofs_nop();
  return 0;
}
QZ_NATIVE(0x56C8C8, func_0056c8c8, "i");
QZ_PATCH(0x7B2810, func_0056c8c8, "i");

int32_t func_0056c8e8(const char* name) { return qzpc_rofs_file_size(name); }
QZ_NATIVE(0x56C8E8, func_0056c8e8, "ip");
QZ_PATCH(0x7B2818, func_0056c8e8, "ip");
QZ_PATCH(0x7B2880, func_0056c8e8, "ip");

AdxfHandle* func_0056c900(const char* name, const void* image, int32_t) { return qzpc_rofs_open(name, image); }
QZ_NATIVE(0x56C900, func_0056c900, "pppi");
QZ_PATCH(0x7B2820, func_0056c900, "pppi");
QZ_PATCH(0x7B2888, func_0056c900, "pppi");

int32_t func_0056c930(AdxfHandle* window, int32_t sectors, int32_t origin) { return qzpc_rofs_seek(window, sectors, origin); }
QZ_NATIVE(0x56C930, func_0056c930, "ipii");
QZ_PATCH(0x7B2828, func_0056c930, "ipii");
QZ_PATCH(0x7B2890, func_0056c930, "ipii");

int32_t func_0056c970(AdxfHandle* window) { return qzpc_rofs_tell(window); }
QZ_NATIVE(0x56C970, func_0056c970, "ip");
QZ_PATCH(0x7B282C, func_0056c970, "ip");
QZ_PATCH(0x7B2894, func_0056c970, "ip");

int32_t func_0056c988(AdxfHandle* window, int32_t sectors, void* buffer) { return qzpc_rofs_read(window, sectors, buffer); }
QZ_NATIVE(0x56C988, func_0056c988, "ipip");
QZ_PATCH(0x7B2830, func_0056c988, "ipip");
QZ_PATCH(0x7B2898, func_0056c988, "ipip");

int32_t func_0056ca60(GuestAddress name) {
  return name ? qzpc_rofs_exists(static_cast<const char*>(qz_g2h(name))) : 0;
}
QZ_NATIVE(0x56CA60, func_0056ca60, "ii");
QZ_PATCH(0x7B2850, func_0056ca60, "ii");
QZ_PATCH(0x7B28B8, func_0056ca60, "ii");

int32_t func_005666e0(AdxfHandle* window) {
  qzpc_rofs_close(window);
  return 0;
}
QZ_NATIVE(0x5666E0, func_005666e0, "ip");

int32_t func_00566750(AdxfHandle* window) {
  qzpc_rofs_stop(window);
  return 0;
}
QZ_NATIVE(0x566750, func_00566750, "ip");

// The disc layer opens by partition id and file id, so both arguments are integers.
GuestAddress func_0053cc78(int32_t ptid, int32_t flid) {
  func_0053e088();
  AdxfHandle* h = qzpc_adxf_open_partition_file(ptid, flid);
  func_0053e0a0();
  return h ? qz_h2g(h) : 0;
}
QZ_NATIVE(0x53CC78, func_0053cc78, "iii");

int cvFs_open_add_volume_wrapper(const char* name, GuestAddress image, int32_t) {
  func_0053e088();
  const int rc = cvFs_open_image_and_add_volume(name, image ? static_cast<const char*>(qz_g2h(image)) : nullptr);
  func_0053e0a0();
  return rc;
}
QZ_HOSTFN(cvFs_open_add_volume_wrapper, "ipii");

// The status byte of a file-read handle; the status comes back through the pointer-typed result
// unchanged.
void* func_0053db90(AdxfFile* handle) {
  if (!handle) return reinterpret_cast<void*>(static_cast<intptr_t>(kAdxfStError));
  if (handle->status == kAdxfStReading) {
    qzpc_lockstep_disc_poll();
    qzpc_poll_devices();
    // Adaptation: the file-system server pass runs here too, as the middleware's own waits run
    // it. On the console the file-system thread ran it while the game thread polled; here that
    // thread is woken once per tick and a caller polling in a loop would never see the read end.
    func_0053e0b8();
  }
  return reinterpret_cast<void*>(static_cast<intptr_t>(handle->status));
}
QZ_NATIVE(0x53DB90, func_0053db90, "pp");
