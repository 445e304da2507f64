// Texture-upload packets. Game code can still build them; on this platform movie frames reach
// the renderer through gsUploadRasterTiles instead.
#include "Kernel/gs_packet.h"

#include <cstring>

#include "Kernel/h_sfdply.h"
#include "platform/sound/sound.h"

namespace {

constexpr int32_t kDmaCnt = 1, kDmaRef = 3, kDmaEnd = 7;
constexpr int32_t kGifPacked = 0, kGifImage = 2;
constexpr uint64_t kRegsAd = 0xE;
constexpr uint64_t kBitbltBuf = 0x50, kTrxPos = 0x51, kTrxReg = 0x52, kTrxDir = 0x53;

// Going through uint32_t stops sign extension: -1 becomes 0xFFFFFFFF and leaves the upper 32 bits
// of the quadword half clear.
uint64_t u(int32_t v) { return static_cast<uint32_t>(v); }

void put(void* out, int word, uint64_t v) { std::memcpy(static_cast<uint8_t*>(out) + 8 * word, &v, 8); }

// An A+D write: the data word, then the register address.
void put_ad(void* out, uint64_t data, uint64_t reg) {
  put(out, 0, data);
  put(out, 1, reg);
}

}  // namespace

void gsPackDmaTag(void* out, int32_t spr, uint32_t addr, int32_t irq, int32_t id, int32_t pce, int32_t qwc) {
  // Fields are not masked, so a count above 0xFFFF would spill into its neighbours. Example: id 1
  // with qwc 3 gives 0x10000003 in the low half. The address loses its low four bits, as DMA works
  // on whole quadwords.
  put(out, 0, u(qwc) | u(pce) << 26 | u(id) << 28 | u(irq) << 31 | uint64_t{addr & ~0xFu} << 32 | u(spr) << 63);
}

void gsPackGifTag(void* out, uint64_t regs, int32_t nreg, int32_t flg, int32_t prim, int32_t pre, int32_t eop,
                  int32_t nloop) {
  const uint32_t low = static_cast<uint32_t>(nloop) | static_cast<uint32_t>(eop) << 15;
  const uint32_t high = static_cast<uint32_t>(pre) << 14 | static_cast<uint32_t>(prim) << 15 |
                        static_cast<uint32_t>(flg) << 26 | static_cast<uint32_t>(nreg) << 28;
  put(out, 0, uint64_t{low} | uint64_t{high} << 32);
  put(out, 1, regs);
}

void gsPackBitbltBuf(void* out, int32_t dbp, int32_t dbw, int32_t dpsm) {
  // Only the destination half is filled; the source fields stay 0 because the pixels come from
  // main memory.
  put_ad(out, u(dbp) << 32 | u(dbw) << 48 | u(dpsm) << 56, kBitbltBuf);
}
void gsPackTrxPos(void* out, int32_t dir, int32_t dsax, int32_t dsay) {
  put_ad(out, u(dsax) << 32 | u(dsay) << 48 | (u(dir) & 0x1F) << 59, kTrxPos);
}
void gsPackTrxReg(void* out, int32_t rrw, int32_t rrh) { put_ad(out, u(rrw) | u(rrh) << 32, kTrxReg); }
void gsPackTrxDir(void* out, int32_t xdir) { put_ad(out, u(xdir), kTrxDir); }

void gsBuildTextureUploadPacket(int32_t dbp, void* out, const void* src, int32_t stride, int32_t dsax, int32_t dsay,
                                int32_t width, int32_t height, int32_t srcX, int32_t srcY, int32_t extraRows) {
  auto* q = static_cast<uint8_t*>(out);
  // Three quadwords follow this tag: the GIF tag and two register writes that hold for all strips.
  gsPackDmaTag(q, 0, 0, 0, kDmaCnt, 0, 3);
  gsPackGifTag(q + 16, kRegsAd, 1, kGifPacked, 0, 0, 0, 2);
  // The buffer width counts units of 64 pixels, rounded up: 640 gives 10 and 100 gives 2.
  gsPackBitbltBuf(q + 32, dbp, (width + 63) / 64, 0);
  gsPackTrxReg(q + 48, 16, height & ~15);
  q += 64;
  // A source column may be taller than the part uploaded. With height 448 and extraRows 32 it has
  // 28 + 2 = 30 tiles; srcX 16 and srcY 32 then start at tile 2 + 1 x 30 = 32.
  const int32_t tiles_per_column = (height >> 4) + (extraRows >> 4);
  auto source = static_cast<int32_t>(qz_h2g(const_cast<void*>(src))) +
                ((srcY >> 4) + (srcX >> 4) * tiles_per_column) * stride;
  // A 16 x 16 tile of 32-bit pixels is 1,024 bytes, or 64 quadwords. A strip is read in one run,
  // so its tiles must lie end to end.
  const int32_t qwords = (height >> 4) * 64;
  const int32_t strips = width >> 4;
  for (int32_t i = 0; i < strips; ++i) {
    gsPackDmaTag(q, 0, 0, 0, kDmaCnt, 0, 4);
    gsPackGifTag(q + 16, kRegsAd, 1, kGifPacked, 0, 0, 0, 2);
    gsPackTrxPos(q + 32, 0, dsax + 16 * i, dsay);
    // Comes after the position because writing TRXDIR starts the transfer.
    gsPackTrxDir(q + 48, 0);
    // Only the last strip sets the end-of-packet bit, which keeps the whole upload one GIF packet.
    gsPackGifTag(q + 64, 0, 0, kGifImage, 0, 0, i == strips - 1 ? 1 : 0, qwords);
    // The chain refers to the pixels where they lie, so the source must stay unchanged until the
    // transfer is over.
    gsPackDmaTag(q + 80, 0, static_cast<uint32_t>(source) & 0x0FFFFFF0u, 0, kDmaRef, 0, qwords);
    source += tiles_per_column * stride;
    q += 96;
  }
  gsPackDmaTag(q, 0, 0, 0, kDmaEnd, 0, 0);
}

void gsBuildTextureUploadFixedStride(int32_t dbp, void* out, const void* src, int32_t dsax, int32_t dsay,
                                     int32_t width, int32_t height, int32_t srcX, int32_t srcY, int32_t extraRows) {
  gsBuildTextureUploadPacket(dbp, out, src, 1024, dsax, dsay, width, height, srcX, srcY, extraRows);
}

void gsUploadRasterTiles(void* raster, GuestAddress image, int32_t columns, int32_t rows) {
  qzpc_movie_upload(raster, image, columns, rows);
}
