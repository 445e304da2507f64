// The DMA packet buffer settings (see sg_dma_settings.h).
#include "sg/sg_dma_settings.h"

#include <cstring>

#include "sg/sg_engine.h"

int qzsg_func_003f4f90(uint32_t size, uint32_t ringLength, uint32_t memory) {
  uint16_t ring;
  std::memcpy(&ring, qz_g2h(kSgDmaRingLength), 2);
  if (ringLength != 0) ring = static_cast<uint16_t>(ringLength);
  if (qz_guest_read32(kSgDmaOpenFlag) != 0) return 0;
  if (memory != 0) {
    if (memory % 128 != 0) return 0;
    qz_guest_write32(kSgDmaMemory, memory);
  }
  qz_guest_write32(kSgDmaSize, size);
  std::memcpy(qz_g2h(kSgDmaRingLength), &ring, 2);
  return 1;
}

// The console driver's DMA flush: drawing goes to GL, no packet chain is ever queued, so there is
// nothing to wait for or send.
void qzsg_func_003f4a80() {}

void qzsg_func_003f4f30() {
  qzsg_func_003f4a80();
  qz_guest_write32(kSgDmaOpenFlag, 0);
  // Mend: the memory block is always the caller's (nothing here opens the buffer or allocates one),
  // so closing forgets it and frees nothing.
  qz_guest_write32(kSgDmaMemory, 0);
  qz_guest_write32(kSgDmaSize, 0);
  qz_guest_write32(kSgDmaStateWord, 0);
  *qz_guest_ptr<uint8_t>(kSgDmaStateByte) = 0;
}
