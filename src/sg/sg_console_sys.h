// The console system library pieces of the engine's console driver unit: the VBLANK-start handler
// installer, the DMA channel wait and watch, small helpers of the console MPEG decoder library and
// the immediate-3D module's empty hooks. Routines that would touch console hardware are absent.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// The console driver block and the VBLANK handler words in it.
constexpr GuestAddress kSgConsoleDriverBlock = 0x77F280;
constexpr GuestAddress kSgVblankHandlerWord = kSgConsoleDriverBlock + 0x00;
constexpr GuestAddress kSgVblankHandlerIdWord = kSgConsoleDriverBlock + 0x04;
// A channel record's busy bit (bit 0 of the control word's second byte) and current address word.
constexpr uint32_t kSgDmaChannelBusy = 0x100;
constexpr uint32_t kSgDmaChannelAddressWord = 4;

// Installs (or with 0 removes) the VBLANK-start handler; returns the handler installed before.
int qzsg_func_00418b18(GuestAddress handler);
int32_t qzsg_sceDmaSync(GuestAddress channel, int32_t mode, int32_t timeout);
int32_t qzsg_sceDmaWatch(GuestAddress channel, GuestAddress address, int32_t mode, int32_t extra);
int32_t qzsg_func_0041bf00(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
int32_t qzsg_func_0041e030(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
int32_t qzsg_func_0041e190(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
int32_t qzsg_func_0041dc00(GuestAddress decoder, uint32_t a, uint32_t b);
int32_t qzsg_func_0041dc10(GuestAddress decoder, uint32_t a, uint32_t b);
int32_t qzsg_func_0041de08(GuestAddress decoder, uint32_t a, uint32_t b);
int32_t qzsg_func_0041de18(GuestAddress decoder, uint32_t a, uint32_t b);
int32_t qzsg_func_0041f130();
GuestAddress qzsg_func_0041f2b8(GuestAddress decoder, uint32_t a, uint32_t b, uint32_t c);
uint32_t qzsg_func_0041f328(GuestAddress decoder, uint32_t mode, uint32_t b, uint32_t c);
int32_t qzsg_sceMpegResetDefaultPtsGap(GuestAddress decoder);
int32_t qzsg_sceMpegSetImageBuff(GuestAddress decoder, GuestAddress buffer);
GuestAddress qzsg_func_0041f5b0(GuestAddress decoder);
GuestAddress qzsg_func_0041f5c0(GuestAddress decoder);
uint32_t qzsg__sceMpegSetBrokenLink(GuestAddress decoder, uint32_t value);
void qzsg__sceMpegAlalcInit(GuestAddress allocator, GuestAddress base, uint32_t size);
void qzsg_func_00415920(GuestAddress moduleData);
void qzsg_func_00415940(GuestAddress moduleData);
int32_t qzsg_func_00415930();
int32_t qzsg_func_00415950();
GuestAddress qzsg_func_004176a0();
