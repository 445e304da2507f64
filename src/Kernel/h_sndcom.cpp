// The sound-command layer: bank loads into the emulated sound processor (from the disc by row of
// the bank path table, or from three images in memory), their registration with the driver, and
// the cue channels.
#include "Kernel/h_sndcom.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Kernel/h_cdvd.h"
#include "Kernel/h_snd.h"
#include "Kernel/process.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/kernel.h"
#include "platform/sound/sdr.h"

namespace {

// The console's SIF DMA descriptor of the transfers.
struct SifDmaDescriptor {
  GuestAddress source;
  uint32_t destination;  // IOP address
  uint32_t size;
  uint32_t mode;
};
SifDmaDescriptor sSfdDmaDescriptor = {};

constexpr const char* kUnit = "h_sndcom";
constexpr uint32_t kSpuPieceAlign = 128;

const char* bank_path(int row, int file) {
  const GuestAddress a = qz_guest_read32(kSndBankPaths + static_cast<GuestAddress>(row) * 12 + file * 4);
  return a ? static_cast<const char*>(qz_g2h(a)) : nullptr;
}

// A bank that cannot be loaded: one line, the file request and this load's IOP copies given back,
// and the slot idle without a bank.
void abandon(int slot, HSndComBankSlot* s, const char* why, const char* what) {
  fprintf(stderr, "qzsnd: bank slot %d: %s %s; the slot stays without a bank\n", slot, what, why);
  if (s->request) H_Cdvd_Destroy(qz_guest_ptr<HCdvdRequest>(s->request));
  s->request = 0;
  if (s->hdIop) hsnd_platform().iop_free(s->hdIop);
  if (s->sqIop) hsnd_platform().iop_free(s->sqIop);
  s->hdIop = s->sqIop = 0;
  s->ready = 0;
  s->state = kSndComIdle;
}

// Requests one file of the slot's row (0 .hd, 1 .bd, 2 .sq); false when the slot was abandoned.
// A missing file is refused here: its request would hold the file queue, and the slot, for ever.
bool request_file(int slot, HSndComBankSlot* s, int file) {
  const char* path = s->row >= 0 && s->row < kSndBankRows ? bank_path(s->row, file) : nullptr;
  if (!path) {
    char row[32];
    snprintf(row, sizeof row, "row %d", s->row);
    abandon(slot, s, "has no such file", row);
    return false;
  }
  if (!H_Cdvd_FileExists(path)) {  // mend: a missing bank file ends the load instead of waiting for ever
    abandon(slot, s, "is missing", path);
    return false;
  }
  HCdvdRequest* r = H_Cdvd_Request(path, 0);
  if (!r) {
    abandon(slot, s, "could not be requested", path);
    return false;
  }
  s->request = qz_h2g(r);
  return true;
}

// The loaded file of the slot's request, found in the file cache by its path; null (and the slot
// abandoned) when the cache does not hold it.
const void* loaded_file(int slot, HSndComBankSlot* s, int file, uint32_t* size) {
  const char* path = bank_path(s->row, file);
  *size = 0;
  const void* data = H_Cdvd_CacheFindFile(path, size);
  if (!data) abandon(slot, s, "is not in the file cache after its load", path);
  return data;
}

void drop_request(HSndComBankSlot* s) {
  H_Cdvd_Destroy(qz_guest_ptr<HCdvdRequest>(s->request));
  s->request = 0;
}

// IOP memory for a load; 0 (after the assertion hook) when there is none.
uint32_t iop_alloc(uint32_t size, int line) {
  const uint32_t a = hsnd_platform().iop_alloc(0, size, 0);
  if (!a) Q_Assert(kUnit, line);
  return a;
}

// Sends `size` bytes from guest memory to sound memory at `spu` through the IOP bounce block, in
// pieces of at most `piece`. With `align`, the last piece is rounded up to a multiple of 128 bytes;
// its padding comes from the zeroed staging buffer, not from past the end of the source.
void send_samples(GuestAddress source, uint32_t size, uint32_t bounce, uint32_t piece, uint32_t spu, bool align) {
  uint32_t cursor = spu;  // mend: the slot's own SPU address stays where its samples begin
  for (uint32_t done = 0; done < size;) {
    const uint32_t n = std::min(piece, size - done);
    uint32_t moved = n;
    if (align && n % kSpuPieceAlign) {
      moved = (n + kSpuPieceAlign - 1) / kSpuPieceAlign * kSpuPieceAlign;
      // mend: the round-up reads zeros in the staging buffer instead of past the source
      auto* staging = qz_guest_ptr<uint8_t>(kSndComStaging);
      std::memcpy(staging, qz_g2h(source + done), n);
      std::memset(staging + n, 0, moved - n);
      H_SndCom_TransferToIop(bounce, kSndComStaging, static_cast<int32_t>(moved));
    } else {
      H_SndCom_TransferToIop(bounce, source + done, static_cast<int32_t>(n));
    }
    func_0051dbc0(1, static_cast<int32_t>(bounce), static_cast<int32_t>(cursor), static_cast<int32_t>(moved));
    cursor += moved;
    done += n;
  }
}

void register_bank(HSndComBankSlot* s, bool checks) {
  s->bank = func_0051dc70(3, -1, static_cast<int32_t>(s->hdIop), static_cast<int32_t>(s->hdSize),
                          static_cast<int32_t>(s->spu), static_cast<int32_t>(s->bdSize));
  if (checks && s->bank < 0) Q_Assert(kUnit, 430);
  s->instance = func_0051dc70(5, -1, s->bank, 0, 0, 0);
  if (checks && s->instance < 0) Q_Assert(kUnit, 435);
  s->sequence = func_0051ddf0(0, -1, static_cast<int32_t>(s->sqIop), static_cast<int32_t>(s->sqSize));
  if (checks && s->sequence < 0) Q_Assert(kUnit, 439);
  s->player = func_0051ddf0(5, s->instance, s->sequence, 0);
  s->ready = 1;
}

void step_disc(int slot, HSndComBankSlot* s) {
  if (s->state == kSndComHdRequest || s->state == kSndComBdRequest || s->state == kSndComSqRequest) {
    if (request_file(slot, s, (s->state - kSndComHdRequest) / 2)) ++s->state;
    return;
  }
  const int file = (s->state - kSndComHdLoading) / 2;
  // Mend: a file that exists but fails to read ends the load, where the slot waited for ever.
  if (qz_guest_ptr<HCdvdRequest>(s->request)->state == kCdvdFailed) {
    abandon(slot, s, "could not be read", bank_path(s->row, file));
    return;
  }
  if (!H_Cdvd_IsFileLoaded(qz_guest_ptr<HCdvdRequest>(s->request))) return;
  uint32_t size = 0;
  const void* data = loaded_file(slot, s, file, &size);
  if (!data) return;
  const GuestAddress source = qz_h2g(data);
  switch (s->state) {
    case kSndComHdLoading: {
      if (size > kSndComStagingSize) {  // mend: a larger .hd would overrun the staging buffer
        abandon(slot, s, "is larger than the 65,536-byte staging buffer", bank_path(s->row, 0));
        return;
      }
      const uint32_t iop = iop_alloc(size, 324);
      if (!iop) {  // mend: nothing is written to IOP address 0
        abandon(slot, s, "found no IOP memory", bank_path(s->row, 0));
        return;
      }
      std::memcpy(qz_g2h(kSndComStaging), data, size);
      H_SndCom_TransferToIop(iop, kSndComStaging, static_cast<int32_t>(size));
      drop_request(s);
      s->hdIop = iop;
      s->hdSize = size;
      s->state = kSndComBdRequest;
      return;
    }
    case kSndComBdLoading: {
      if (size > kSndComRegionSizes[slot]) {  // mend: the samples would overwrite the next region
        abandon(slot, s, "is larger than the slot's sound-memory region", bank_path(s->row, 1));
        return;
      }
      const uint32_t bounce = iop_alloc(kSndComDiscBounce, 375);
      if (!bounce) {
        abandon(slot, s, "found no IOP memory", bank_path(s->row, 1));
        return;
      }
      s->bdSize = size;
      send_samples(source, size, bounce, kSndComDiscBounce, s->spu, false);
      drop_request(s);
      hsnd_platform().iop_free(bounce);
      s->state = kSndComSqRequest;
      return;
    }
    default: {  // kSndComSqLoading
      const uint32_t iop = iop_alloc(size, 418);
      if (!iop) {
        abandon(slot, s, "found no IOP memory", bank_path(s->row, 2));
        return;
      }
      H_SndCom_TransferToIop(iop, source, static_cast<int32_t>(size));
      drop_request(s);
      s->sqIop = iop;
      s->sqSize = size;
      register_bank(s, true);
      s->state = kSndComIdle;
      return;
    }
  }
}

void step_memory(int slot, HSndComBankSlot* s) {
  const uint32_t padded = (s->bdSize + kSpuPieceAlign - 1) / kSpuPieceAlign * kSpuPieceAlign;
  if (padded > kSndComRegionSizes[slot] || padded < s->bdSize) {  // mend: would overwrite the next region
    abandon(slot, s, "is larger than the slot's sound-memory region", "the .bd in memory");
    return;
  }
  s->hdIop = iop_alloc(s->hdSize, 456);
  if (!s->hdIop) {
    abandon(slot, s, "found no IOP memory", "the .hd in memory");
    return;
  }
  H_SndCom_TransferToIop(s->hdIop, s->hdSource, static_cast<int32_t>(s->hdSize));
  const uint32_t bounce = iop_alloc(kSndComMemoryBounce, 479);
  if (!bounce) {
    abandon(slot, s, "found no IOP memory", "the .bd in memory");
    return;
  }
  send_samples(s->bdSource, s->bdSize, bounce, kSndComMemoryBounce, s->spu, true);
  hsnd_platform().iop_free(bounce);
  s->sqIop = iop_alloc(s->sqSize, 507);
  if (!s->sqIop) {
    abandon(slot, s, "found no IOP memory", "the .sq in memory");
    return;
  }
  H_SndCom_TransferToIop(s->sqIop, s->sqSource, static_cast<int32_t>(s->sqSize));
  register_bank(s, false);
  s->state = kSndComIdle;
}

// A request's start: the slot's IOP fields then belong to the new load.
void begin_load(int32_t slot, HSndComBankSlot* s, int32_t row, uint16_t state) {
  if (s->ready) H_SndCom_ReleaseBankSlot(slot);
  s->hdIop = s->sqIop = 0;
  s->row = static_cast<int16_t>(row);
  s->state = state;
}

}  // namespace

void func_0010cac0() {
  const HSndPlatformCalls& p = hsnd_platform();
  p.library_start();
  p.heap_start(qz_g2h(kSndComHeapTable), kSndComHeapEntries, 0);
  func_0051db00(0, 143, 0, 0, 0);
  func_0051db00(3, 131, 261, 60, 0);
  func_0051db00(3, 132, 60, 60, 0);
  func_0051db00(3, 130, 1, 0, 0);
  p.remote(1, 0x8010, 0x800, 0xFC0);
  p.remote(1, 0x8010, 0x801, 0xFCC);
  func_0051db00(3, 128, 127, 127, 0);
  for (int i = 0; i < kSndComSlots; ++i) {
    HSndComBankSlot* s = hsndcom_slot(i);
    s->state = kSndComNew;
    s->request = 0;
    s->ready = 0;
    s->number = static_cast<uint16_t>(i);
  }
  hsndcom_cue(6)->active = 0;
  for (int i = 0; i < kSndComSlots; ++i) hsndcom_slot(i)->spu = p.spu_alloc(kSndComRegionSizes[i]);
}
QZ_NATIVE(0x10CAC0, func_0010cac0, "v");

void H_SndCom_UpdateBankSlots() {
  for (int i = 0; i < kSndComSlots; ++i) {
    HSndComBankSlot* s = hsndcom_slot(i);
    if (s->state == kSndComNew) s->state = kSndComIdle;
    else if (s->state == kSndComMemory) step_memory(i, s);
    else if (s->state >= kSndComHdRequest && s->state <= kSndComSqLoading) step_disc(i, s);
  }
}

void H_SndCom_RequestBankFile(int32_t slot, int32_t row) {
  HSndComBankSlot* s = hsndcom_slot(slot);
  if (s->state != kSndComIdle) return;
  begin_load(slot, s, row, kSndComHdRequest);
}

void H_SndCom_RequestBankMemory(int32_t slot, int32_t row, GuestAddress hd, uint32_t hdSize, GuestAddress bd,
                                uint32_t bdSize, GuestAddress sq, uint32_t sqSize) {
  HSndComBankSlot* s = hsndcom_slot(slot);
  if (s->state != kSndComIdle) return;
  begin_load(slot, s, row, kSndComMemory);
  s->hdSource = hd;
  s->hdSize = hdSize;
  s->bdSource = bd;
  s->bdSize = bdSize;
  s->sqSource = sq;
  s->sqSize = sqSize;
}

void H_SndCom_ReleaseBankSlot(int32_t slot) {
  HSndComBankSlot* s = hsndcom_slot(slot);
  if (s->state != kSndComIdle) return;
  if (s->ready) {
    func_0051deb0(5, s->player);
    func_0051deb0(0, s->sequence);
    func_0051dd48(5, s->instance);
    func_0051dd48(3, s->bank);
    s->ready = 0;
    hsnd_platform().iop_free(s->hdIop);
    hsnd_platform().iop_free(s->sqIop);
  }
  s->ready = 0;
}

int32_t H_SndCom_IsBankSlotReady(int32_t slot) { return hsndcom_slot(slot)->state == kSndComIdle ? 1 : 0; }

void H_SndCom_StopCue(int32_t slot, int32_t cue) {
  const HSndComBankSlot* s = hsndcom_slot(slot);
  HSndComCue* c = hsndcom_cue(cue);
  if (s->state != kSndComIdle || !s->ready || !c->active) return;
  func_0051e028(s->instance, 1, 10, c->voice);
  func_0051df58(s->instance, 2, 10, c->voice, 0);
  c->active = 0;
}

void H_SndCom_PlayCue(int32_t slot, int32_t cue, int32_t set, int32_t number) {
  const HSndComBankSlot* s = hsndcom_slot(slot);
  if (s->state != kSndComIdle || !s->ready) return;
  H_SndCom_StopCue(slot, cue);
  HSndComCue* c = hsndcom_cue(cue);
  c->slot = static_cast<uint16_t>(slot);
  c->active = 1;
  c->voice = func_0051df58(s->instance, 0, 10, static_cast<int16_t>(set), static_cast<int16_t>(number));
}

int32_t H_SndCom_TransferToIop(uint32_t destination, GuestAddress source, int32_t size) {
  if (size <= 0) return 0;
  sSfdDmaDescriptor = {source, destination, static_cast<uint32_t>(size), 0};
  func_005033e0(0);
  const uint32_t id = hsnd_platform().set_dma(&sSfdDmaDescriptor, 1);
  if (id == 0) {
    Q_Assert(kUnit, 263);
    return size;  // counts as done
  }
  for (int wait = 0; wait < 2; ++wait)
    while (func_00503500(static_cast<int>(id)) >= 0) {
    }
  return size;
}
