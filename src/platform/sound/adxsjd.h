// The ADX stream-joint decoder: encoded bytes from an input joint through the ADX decoder into one
// output ring joint per channel, one step per handler call (header, data, footer, link padding),
// with silence insertion, discards and a trap sample.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "platform/sound/sj.h"

struct AdxSjdRecord {
  uint8_t in_use, status, channels, terminated;
  GuestAddress dec, in, out[2];
  SjChunk in_chunk, out_chunk[2];
  int32_t samples, bytes, stream_samples, max_pass;
  int32_t trap, trap_samples, trap_bytes;
  GuestAddress trap_fn, trap_obj, data_fn, data_obj;
  uint8_t spsd_header[64];
  int32_t header_length;
  uint32_t link_mode;
  int32_t silence, discard;
};
static_assert(sizeof(AdxSjdRecord) == 168 && offsetof(AdxSjdRecord, in_chunk) == 20 &&
              offsetof(AdxSjdRecord, samples) == 44 && offsetof(AdxSjdRecord, trap_fn) == 72 &&
              offsetof(AdxSjdRecord, spsd_header) == 88 && offsetof(AdxSjdRecord, header_length) == 152 &&
              offsetof(AdxSjdRecord, discard) == 164);

constexpr GuestAddress kAdxSjdRecords = 0x78FF98, kAdxSjdInitCount = 0x78FF90, kAdxSjdExpandSetup = 0x78FF94;
constexpr uint8_t kAdxSjdWaiting = 1, kAdxSjdDecoding = 2, kAdxSjdEnded = 3, kAdxSjdError = 4;

void func_00541d48();
GuestAddress ADXSJD_Create(GuestAddress in, int32_t channels, const GuestAddress* outs);
void adxsjd_destroy(GuestAddress sjd);
void adxsjd_reset(GuestAddress sjd);
int32_t func_00542010(GuestAddress sjd, GuestAddress joint);
int32_t ADXSJD_GetSfreq(GuestAddress sjd);
int32_t ADXSJD_GetBlkSmpl(GuestAddress sjd);
int32_t ADXSJD_GetNumLoop(GuestAddress sjd);
int32_t ADXSJD_GetLpStartPos(GuestAddress sjd);
int32_t ADXSJD_GetLpEndPos(GuestAddress sjd);
// The handler: one step; returns the samples still to discard.
int32_t func_00542bc8(GuestAddress sjd);
int32_t func_00542c70(GuestAddress sjd);  // insert the pending silence
int32_t func_00542dc0(GuestAddress sjd);  // discard the pending samples
void* adxsjd_get_wr(void* object, int32_t* w, int32_t* r, int32_t* x);
