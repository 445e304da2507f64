// The CD device's server step: completes the pending reads of its open file objects, with the
// QZPC_DVCI_LOG trace of their progress over a window of presented frames.
#include "platform/sound/cd_device.h"

#include <cstdio>
#include <cstdlib>

#include "platform/runtime/bindings.h"
#include "platform/runtime/kernel.h"
#include "platform/sound/jqnat.h"

namespace {

bool sTraceRead = false, sTrace = false;
uint32_t sFirst = 0, sLast = 0;

void read_trace() {
  sTraceRead = true;
  const char* v = getenv("QZPC_DVCI_LOG");
  if (!v || !*v) return;
  char* end = nullptr;
  const unsigned long first = strtoul(v, &end, 10);
  if (end == v) return;
  unsigned long last = first;
  if (*end == '-') {
    const char* p = end + 1;
    last = strtoul(p, &end, 10);
    if (end == p) return;
  }
  sFirst = static_cast<uint32_t>(first);
  sLast = static_cast<uint32_t>(last);
  sTrace = true;
}

}  // namespace

int32_t func_005655e8(GuestAddress busy_word) {
  if (qz_guest_read32(busy_word) == 1) return 0;
  qz_guest_write32(busy_word, 1);
  return 1;
}
QZ_NATIVE(0x5655E8, func_005655e8, "ii");

int32_t func_005649a8() { return func_0050d3a0(); }
QZ_NATIVE(0x5649A8, func_005649a8, "i");
int32_t func_00564a20() { return func_0050d3f0(); }
QZ_NATIVE(0x564A20, func_00564a20, "i");

int32_t FUN_00557d20(GuestAddress request) { return *static_cast<uint8_t*>(qz_g2h(request + 2)); }
QZ_NATIVE(0x557D20, FUN_00557d20, "ii");

// Mend: the middleware's release of a finished read request. Its own code is not known, and this
// program's requests hold nothing of their own to give back (the disc layer serves the reads); the
// step drops the request from its object anyway, so the release does nothing rather than stopping
// the run on every finished read.
void FUN_00557ae0(GuestAddress) {}
QZ_NATIVE(0x557AE0, FUN_00557ae0, "vi");

void func_00559f48() {
  func_005649a8();
  const int32_t entered = func_005655e8(kCdBusyWord);
  func_00564a20();
  if (!entered) return;
  if (!sTraceRead) read_trace();
  auto* objects = qz_guest_ptr<CdFileObject>(kCdObjects);
  for (int i = 0; i < kCdObjectCount; ++i) {
    CdFileObject& o = objects[i];
    if (!o.open) continue;
    const uint32_t flip = qzpc_flip_count();
    if (sTrace && flip >= sFirst && flip <= sLast)
      fprintf(stderr, "qzpc: dvci flip %u obj %d state %d req 0x%x off 0x%x size 0x%x done 0x%x\n", flip, i, o.state,
              o.request, o.position, o.requested, o.completed);
    if (!o.request) continue;
    // A request address that does not hold a request record cannot be read: the object's read
    // ends in error and the address is dropped.
    if (!qz_guest_range_ok(o.request, 4)) {
      jqnat_cover("DVCI: a bad request address");
      o.state = kCdError;
      o.request = 0;
      continue;
    }
    func_005649a8();
    const int32_t status = FUN_00557d20(o.request);
    bool finished = true;
    if (status == kCdReqError) {
      o.state = kCdError;
    } else if (status == kCdReqDone) {
      o.completed = o.requested;
      o.state = kCdDone;
      o.position += o.requested;
    } else if (status == kCdReqIdle) {
      o.state = kCdIdle;
    } else {
      finished = false;
    }
    if (finished) {
      FUN_00557ae0(o.request);
      o.request = 0;
    }
    func_00564a20();
  }
  qz_guest_write32(kCdBusyWord, 0);
}
QZ_NATIVE(0x559F48, func_00559f48, "v");
QZ_PATCH(0x7A1D88, func_00559f48, "v");

void FUN_0055e318(GuestAddress) {}
QZ_NATIVE(0x55E318, FUN_0055e318, "vi");

void func_0055e320() {
  for (int i = 0; i < kDev2ObjectCount; ++i) {
    const GuestAddress o = kDev2Objects + kDev2ObjectSize * static_cast<uint32_t>(i);
    if (*static_cast<uint8_t*>(qz_g2h(o)) != 0) FUN_0055e318(o);
  }
}
QZ_NATIVE(0x55E320, func_0055e320, "v");
QZ_PATCH(0x7A79B0, func_0055e320, "v");
