// Texture-upload packets of the console's graphics path (DMA and GIF tags with BITBLTBUF,
// TRXPOS, TRXREG and TRXDIR writes), and the raster tile upload of movie frames.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// Each packer writes one 16-byte quadword at `out`; a DMA tag's upper 64 bits stay as they were.
void gsPackDmaTag(void* out, int32_t spr, uint32_t addr, int32_t irq, int32_t id, int32_t pce, int32_t qwc);
void gsPackGifTag(void* out, uint64_t regs, int32_t nreg, int32_t flg, int32_t prim, int32_t pre, int32_t eop,
                  int32_t nloop);
void gsPackBitbltBuf(void* out, int32_t dbp, int32_t dbw, int32_t dpsm);
void gsPackTrxPos(void* out, int32_t dir, int32_t dsax, int32_t dsay);
void gsPackTrxReg(void* out, int32_t rrw, int32_t rrh);
void gsPackTrxDir(void* out, int32_t xdir);

// The upload chain of a width x height rectangle (multiples of 16) to (dsax, dsay) of the buffer
// at block address dbp, from 16 x 16 tiles of 32-bit pixels at `src`, `stride` bytes apart and
// stored column by column. Writes 64 + 96 x (width / 16) + 16 bytes at `out`.
void gsBuildTextureUploadPacket(int32_t dbp, void* out, const void* src, int32_t stride, int32_t dsax, int32_t dsay,
                                int32_t width, int32_t height, int32_t srcX, int32_t srcY, int32_t extraRows);
// The same with packed tiles (stride 1,024).
void gsBuildTextureUploadFixedStride(int32_t dbp, void* out, const void* src, int32_t dsax, int32_t dsay,
                                     int32_t width, int32_t height, int32_t srcX, int32_t srcY, int32_t extraRows);
