// The interrupt controller: handler tables per cause with an enable mask, the DMA controller's
// handler table (kept, never raised), the DI/EI mask flag and the GS CSR word with its field bit.
// Interrupts are raised only by the kernel's timer service, on the main thread inside a kernel
// call, never asynchronously. The cache and SIF DMA calls have nothing to do on the host.
#include "platform/runtime/bindings.h"
#include "platform/runtime/kernel_internal.h"

namespace {

constexpr int kCauses = 32;
constexpr int kSlots = 8;
constexpr int kChannels = 16;

QzIntcHandler intc_handler[kCauses][kSlots];
uint32_t intc_enabled = 0;
QzIntcHandler dmac_handler[kChannels];
uint32_t dmac_enabled = 0;
uint8_t intr_masked = 0;
uint64_t gs_csr_field = kGsCsrField;

bool valid_cause(int cause) { return cause >= 0 && cause < kCauses; }
bool valid_channel(int channel) { return channel >= 0 && channel < kChannels; }

int enable_intc(int cause) {
  if (!valid_cause(cause) || !intc_handler[cause][0]) return -1;
  intc_enabled |= 1u << cause;
  return 0;
}

int disable_intc(int cause) {
  if (!valid_cause(cause)) return -1;
  intc_enabled &= ~(1u << cause);
  return 0;
}

int enable_dmac(int channel) {
  if (!valid_channel(channel) || !dmac_handler[channel]) return -1;
  dmac_enabled |= 1u << channel;
  return 0;
}

int disable_dmac(int channel) {
  if (!valid_channel(channel)) return -1;
  dmac_enabled &= ~(1u << channel);
  return 0;
}

// The library forms mask interrupts for their duration when they were unmasked.
template <class F>
int masked(F&& f) {
  const bool was_clear = func_0050d3a0() == 1;
  int r = f();
  if (was_clear) func_0050d3f0();
  return r;
}

}  // namespace

int kt_intr_masked() { return intr_masked; }

// ---- Interrupt controller ----

int func_00502e40(int cause, QzIntcHandler handler, int next) {
  if (!handler || !valid_cause(cause) || (next != 0 && next != -1)) return -1;
  QzIntcHandler* slots = intc_handler[cause];
  if (!slots[0]) {
    slots[0] = handler;
    return cause;
  }
  int s = 1;
  while (s < kSlots && slots[s]) ++s;
  if (s == kSlots) return -1;
  if (next == -1) {
    slots[s] = handler;
    return cause | (s << 5);
  }
  // Prepend: ids handed out earlier for the moved handlers are not updated.
  for (int i = s; i > 0; --i) slots[i] = slots[i - 1];
  slots[0] = handler;
  return cause;
}
QZ_NATIVE(0x502E40, func_00502e40, "iifi");

int RemoveIntcHandler(int cause, int id) {
  if (!valid_cause(cause) || id < 0 || id >= 256 || (id & 31) != cause) return -1;
  QzIntcHandler* slots = intc_handler[cause];
  const int slot = id >> 5;
  if (!slots[slot]) return -1;
  for (int i = slot; i + 1 < kSlots; ++i) slots[i] = slots[i + 1];
  slots[kSlots - 1] = nullptr;
  if (!slots[0]) intc_enabled &= ~(1u << cause);
  return 0;
}

int func_00502ea0(int cause) { return enable_intc(cause); }
QZ_NATIVE(0x502EA0, func_00502ea0, "ii");
int func_00502f00(int cause) { return enable_intc(cause); }
QZ_NATIVE(0x502F00, func_00502f00, "ii");
int func_00503ca8(int cause) {
  return masked([cause] { return enable_intc(cause); });
}
QZ_NATIVE(0x503CA8, func_00503ca8, "ii");

int func_00502eb0(int cause) { return disable_intc(cause); }
QZ_NATIVE(0x502EB0, func_00502eb0, "ii");
int func_00502f10(int cause) { return disable_intc(cause); }
QZ_NATIVE(0x502F10, func_00502f10, "ii");
int func_00503c40(int cause) {
  return masked([cause] { return disable_intc(cause); });
}
QZ_NATIVE(0x503C40, func_00503c40, "ii");

void qzpc_intc_raise(int cause) {
  if (cause == kIntcVblankStart) gs_csr_field ^= kGsCsrField;
  if (!qzpc_intc_is_enabled(cause)) return;
  for (QzIntcHandler h : intc_handler[cause]) {
    if (!h || h(cause) < 0) break;
  }
}

int qzpc_intc_is_enabled(int cause) { return valid_cause(cause) && (intc_enabled >> cause & 1u); }

uint64_t qzpc_gs_csr_read() { return gs_csr_field; }

// ---- DMA controller ----

int func_00502e80(int channel, QzIntcHandler handler, int next) {
  if (next != 0 || !valid_channel(channel) || !handler || dmac_handler[channel]) return -1;
  dmac_handler[channel] = handler;
  return channel;
}
QZ_NATIVE(0x502E80, func_00502e80, "iifi");

int func_00502e90(int channel, int id) {
  if (id != channel || !valid_channel(channel) || !dmac_handler[channel]) return -1;
  dmac_handler[channel] = nullptr;
  dmac_enabled &= ~(1u << channel);
  return 0;
}
QZ_NATIVE(0x502E90, func_00502e90, "iii");

int func_00502ec0(int channel) { return enable_dmac(channel); }
QZ_NATIVE(0x502EC0, func_00502ec0, "ii");
int func_00502f20(int channel) { return enable_dmac(channel); }
QZ_NATIVE(0x502F20, func_00502f20, "ii");
int func_00502ed0(int channel) { return disable_dmac(channel); }
QZ_NATIVE(0x502ED0, func_00502ed0, "ii");
int func_00502f30(int channel) { return disable_dmac(channel); }
QZ_NATIVE(0x502F30, func_00502f30, "ii");

int func_00503d10(int channel) {
  return masked([channel] {
    if (channel < 0 || channel >= 32) return -1;
    dmac_enabled &= ~(1u << channel);
    return 0;
  });
}
QZ_NATIVE(0x503D10, func_00503d10, "ii");

// ---- Interrupt mask ----

int func_0050d3a0() {
  const int was_clear = intr_masked == 0;
  intr_masked = 1;
  return was_clear;
}
QZ_NATIVE(0x50D3A0, func_0050d3a0, "i");

int func_0050d3f0() {
  const int was_clear = intr_masked == 0;
  intr_masked = 0;
  return was_clear;
}
QZ_NATIVE(0x50D3F0, func_0050d3f0, "i");

// ---- Calls with nothing to do on the host ----

void func_005033e0(int) {}
QZ_NATIVE(0x5033E0, func_005033e0, "vi");
void func_00503a58(uint32_t, uint32_t) {}
QZ_NATIVE(0x503A58, func_00503a58, "vii");
void func_00503b98(uint32_t, uint32_t) {}
QZ_NATIVE(0x503B98, func_00503b98, "vii");

int func_00503500(int) { return -1; }  // every SIF DMA transfer has finished
QZ_NATIVE(0x503500, func_00503500, "ii");
int func_0050cd60(uint32_t) { return -1; }
QZ_NATIVE(0x50CD60, func_0050cd60, "ii");
void func_0050d658(uint32_t) {}
QZ_NATIVE(0x50D658, func_0050d658, "vi");
