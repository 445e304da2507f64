// The console system pieces of the engine unit. The VBLANK installer works through the runtime's
// interrupt emulation and a DMA wait only flips the channel's busy bit; every routine of real
// hardware or of the console's MPEG decoder is absent and stops the program when reached.
#include "sg/sg_console_sys.h"

#include "platform/guestlib/engine_shims.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/kernel.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/trap.h"

namespace {

// An absent console routine: the trap report, then whatever the trap policy answers.
int32_t absent(const char* name) { return qzpc_trap(name, 0, __builtin_return_address(0)); }

// The runtime calls host handlers: this one runs the installed guest handler.
int32_t vblank_trampoline(int32_t cause) {
  // The handler word is read at each interrupt, so a handler that qzsg_func_00418b18 swaps in
  // takes effect without changing this trampoline, and a zero word makes the interrupt answer 0
  // with no guest call.
  const GuestAddress handler = qz_guest_read32(kSgVblankHandlerWord);
  if (!handler) return 0;
  return qz_fn_call_target<int32_t(int32_t)>(handler, qz_fn_sig_parse("ii"))(cause);
}

// The MPEG decoder's internal record word k.
GuestAddress internal_record(GuestAddress decoder) { return qz_guest_read32(decoder + 16 * 4); }
// The record's address sits in the decoder's word 16 (byte 64) and must be there before any helper
// below runs. Word k lies 4 * k bytes into the record, so word 42 is at byte 168.
GuestAddress internal_word(GuestAddress decoder, uint32_t k) { return internal_record(decoder) + 4 * k; }

}  // namespace

// The old handler is read before either branch overwrites the word, because it is the result in
// both cases. Replacing a handler and removing one both reach the absent console removal, so they
// go on past it only if the trap policy returns; a first install does not touch it.
int qzsg_func_00418b18(GuestAddress handler) {
  const GuestAddress previous = qz_guest_read32(kSgVblankHandlerWord);
  if (handler) {
    if (previous) {
      func_00503c40(kIntcVblankStart);
      absent("RemoveIntcHandler (the console's handler removal is absent)");
    }
    // Written before the trampoline is registered and the cause enabled, since the trampoline
    // finds its target through this word; an interrupt arriving right after the enable already
    // sees the new handler.
    qz_guest_write32(kSgVblankHandlerWord, handler);
    // The runtime gets the host trampoline, not the guest address, and the id it answers is kept
    // in the word next to the handler.
    const int id = func_00502e40(kIntcVblankStart, vblank_trampoline, -1);
    qz_guest_write32(kSgVblankHandlerIdWord, static_cast<uint32_t>(id));
    func_00503ca8(kIntcVblankStart);
  } else {
    func_00503c40(kIntcVblankStart);
    absent("RemoveIntcHandler (the console's handler removal is absent)");
    // With the word at zero the trampoline does nothing, even if it is still registered.
    qz_guest_write32(kSgVblankHandlerWord, 0);
    qz_guest_write32(kSgVblankHandlerIdWord, 0);
  }
  return static_cast<int>(previous);
}
QZ_HOSTFN(qzsg_func_00418b18, "ii");

// Mode 1 only polls: a control word of 0x101 has bit 0x100 set and answers 1, while 0x001 answers
// 0. Other modes hand the channel to func_004fa798 and answer 0. The timeout is ignored.
int32_t qzsg_sceDmaSync(GuestAddress channel, int32_t mode, int32_t) {
  if (mode == 1) return (qz_guest_read32(channel) & kSgDmaChannelBusy) ? 1 : 0;
  func_004fa798(channel);
  return 0;
}
QZ_HOSTFN(qzsg_sceDmaSync, "iiii");

// Mode 1 answers 1 while the channel's current address (byte 16 of its record) is below the
// target, and 0 once it has reached or passed it. The busy bit is not consulted.
int32_t qzsg_sceDmaWatch(GuestAddress channel, GuestAddress address, int32_t mode, int32_t) {
  if (mode == 1) return qz_guest_read32(channel + 4 * kSgDmaChannelAddressWord) < address ? 1 : 0;
  return absent("the DMA watch's console routine (absent)");
}
QZ_HOSTFN(qzsg_sceDmaWatch, "iiiii");

int32_t qzsg_func_0041bf00(uint32_t, uint32_t, uint32_t, uint32_t) {
  return absent("the MPEG library's buffer flush (absent, from qzsg_func_0041bf00)");
}
int32_t qzsg_func_0041e030(uint32_t, uint32_t, uint32_t, uint32_t) {
  return absent("the MPEG library's buffer flush (absent, from qzsg_func_0041e030)");
}
int32_t qzsg_func_0041e190(uint32_t, uint32_t, uint32_t, uint32_t) {
  return absent("the MPEG library's buffer flush (absent, from qzsg_func_0041e190)");
}
QZ_HOSTFN(qzsg_func_0041bf00, "iiiii");
QZ_HOSTFN(qzsg_func_0041e030, "iiiii");
QZ_HOSTFN(qzsg_func_0041e190, "iiiii");

int32_t qzsg_func_0041dc00(GuestAddress, uint32_t, uint32_t) {
  return absent("the MPEG library's error routine (absent, from qzsg_func_0041dc00)");
}
int32_t qzsg_func_0041dc10(GuestAddress, uint32_t, uint32_t) {
  return absent("the MPEG library's error routine (absent, from qzsg_func_0041dc10)");
}
int32_t qzsg_func_0041de08(GuestAddress, uint32_t, uint32_t) {
  return absent("the MPEG library's error routine (absent, from qzsg_func_0041de08)");
}
int32_t qzsg_func_0041de18(GuestAddress, uint32_t, uint32_t) {
  return absent("the MPEG library's error routine (absent, from qzsg_func_0041de18)");
}
QZ_HOSTFN(qzsg_func_0041dc00, "iiii");
QZ_HOSTFN(qzsg_func_0041dc10, "iiii");
QZ_HOSTFN(qzsg_func_0041de08, "iiii");
QZ_HOSTFN(qzsg_func_0041de18, "iiii");

int32_t qzsg_func_0041f130() { return 1; }
QZ_HOSTFN(qzsg_func_0041f130, "i");

// Fills words 42 to 44 and answers the internal record's address, not the decoder's.
GuestAddress qzsg_func_0041f2b8(GuestAddress decoder, uint32_t a, uint32_t b, uint32_t c) {
  qz_guest_write32(internal_word(decoder, 42), a);
  qz_guest_write32(internal_word(decoder, 43), b);
  qz_guest_write32(internal_word(decoder, 44), c);
  return internal_record(decoder);
}
QZ_HOSTFN(qzsg_func_0041f2b8, "iiiii");

// The mode is unsigned, so a negative guest value is refused along with 2 and above, before
// anything is written. Modes 0 and 1 are stored ahead of the trap, and the result is 1 whatever
// the trap answers.
uint32_t qzsg_func_0041f328(GuestAddress decoder, uint32_t mode, uint32_t, uint32_t) {
  if (mode > 1) return 0xFFFFFFFFu;
  qz_guest_write32(internal_word(decoder, 543), mode);
  absent("the MPEG library's console routine (absent, from qzsg_func_0041f328)");
  return 1;
}
QZ_HOSTFN(qzsg_func_0041f328, "iiiii");

int32_t qzsg_sceMpegResetDefaultPtsGap(GuestAddress decoder) {
  for (uint32_t k = 35; k <= 37; ++k) qz_guest_write32(internal_word(decoder, k), 0);
  return 1;
}
QZ_HOSTFN(qzsg_sceMpegResetDefaultPtsGap, "ii");

int32_t qzsg_sceMpegSetImageBuff(GuestAddress decoder, GuestAddress buffer) {
  qz_guest_write32(internal_word(decoder, 59), buffer);
  return 1;
}
QZ_HOSTFN(qzsg_sceMpegSetImageBuff, "iii");

// Both answer the address of word 50 (byte 200 of the record), not its value, so the caller reads
// or writes the word itself.
GuestAddress qzsg_func_0041f5b0(GuestAddress decoder) { return internal_word(decoder, 50); }
GuestAddress qzsg_func_0041f5c0(GuestAddress decoder) { return internal_word(decoder, 50); }
QZ_HOSTFN(qzsg_func_0041f5b0, "ii");
QZ_HOSTFN(qzsg_func_0041f5c0, "ii");

// An exchange: the old value is read before the write, so a caller can put it back later.
uint32_t qzsg__sceMpegSetBrokenLink(GuestAddress decoder, uint32_t value) {
  const GuestAddress word = internal_word(decoder, 63);
  const uint32_t old = qz_guest_read32(word);
  qz_guest_write32(word, value);
  return old;
}
QZ_HOSTFN(qzsg__sceMpegSetBrokenLink, "iii");

// Sets up a 16-byte record: the base, the size, then the base twice more. The block at base is not
// touched.
void qzsg__sceMpegAlalcInit(GuestAddress allocator, GuestAddress base, uint32_t size) {
  qz_guest_write32(allocator + 0, base);
  qz_guest_write32(allocator + 4, size);
  qz_guest_write32(allocator + 8, base);
  qz_guest_write32(allocator + 12, base);
}
QZ_HOSTFN(qzsg__sceMpegAlalcInit, "viii");

void qzsg_func_00415920(GuestAddress) {}
void qzsg_func_00415940(GuestAddress) {}
int32_t qzsg_func_00415930() { return 1; }
int32_t qzsg_func_00415950() { return 1; }
// The block's first two words are the handler and id words that qzsg_func_00418b18 maintains.
GuestAddress qzsg_func_004176a0() { return kSgConsoleDriverBlock; }
QZ_HOSTFN(qzsg_func_00415920, "vi");
QZ_HOSTFN(qzsg_func_00415940, "vi");
QZ_HOSTFN(qzsg_func_00415930, "i");
QZ_HOSTFN(qzsg_func_00415950, "i");
QZ_HOSTFN(qzsg_func_004176a0, "i");
