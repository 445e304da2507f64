// The ADX decoder: stream headers into a decoder set-up, 18-byte ADPCM frames into 16-bit PCM
// (mono, stereo and stereo folded to mono), and the dispatch of a pass by format. Decoders and
// their prediction decoders are guest records, because the stream-joint decoder and the player
// reach them by guest address.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// Prediction decoder record.
struct AdxPdRecord {
  uint32_t in_use, index, pad8, status;
  int32_t decoded;  // frames decoded by the last pass
  uint32_t mode;    // 1 mono, 2 stereo
  GuestAddress input;
  int32_t frames;
  GuestAddress out0, out1;
  int16_t hist0[2], hist1[2];  // previous sample, the one before
  int16_t coef1, coef2;
  uint16_t key_state;
  int16_t key_mul, key_add;
  uint16_t pad58;
};
static_assert(sizeof(AdxPdRecord) == 60 && offsetof(AdxPdRecord, hist0) == 40 && offsetof(AdxPdRecord, key_state) == 52);

// Decoder record.
struct AdxbRecord {
  int16_t in_use, header_decoded;
  uint32_t status;  // 0 idle, 1 start requested, 2 decoding, 3 done, 4 error
  GuestAddress pd;
  uint8_t encoding, bits, channels, block_size;
  int32_t block_samples, rate, total_samples, cutoff;
  int32_t loop_insert, loop_type, loop_start_sample, loop_start_byte, loop_end_sample, loop_end_byte;  // +32..+52
  uint32_t desc_channels;
  GuestAddress desc_buffer;
  int32_t desc_length, desc_span;  // +64, +68
  GuestAddress in_data;             // +72
  int32_t in_blocks, out_channels;  // +76, +80
  int32_t pad84;
  int32_t block_samples2;  // +88
  GuestAddress out_buffer;
  int32_t out_length, out_span;
  int32_t wr_w, wr_r, wr_x;  // +104..+112
  int32_t pad116;
  GuestAddress wr_fn, wr_obj, done_fn, done_obj;  // +120..+132
  int32_t pad136[2];
  int32_t pass_samples, pass_bytes;  // +144, +148
  int16_t format, preset, sub_format, pad158;
  int16_t key_start, key_mul, key_add;  // +160..+164
  int16_t pad166[7];
  GuestAddress ahx;  // +180
  uint32_t pad184[2];
  GuestAddress ac3;  // +192
  uint32_t pad196[2];
  uint8_t extra[26];  // +204..+229
  uint16_t pad230;
  uint32_t expand;  // +232
  uint32_t pad236[2];
  int32_t kept_bytes;  // +244
  uint32_t pad248;
  GuestAddress listen_fn, listen_obj;  // +252, +256
};
static_assert(sizeof(AdxbRecord) == 260 && offsetof(AdxbRecord, desc_channels) == 56 &&
              offsetof(AdxbRecord, in_data) == 72 && offsetof(AdxbRecord, block_samples2) == 88 &&
              offsetof(AdxbRecord, wr_fn) == 120 && offsetof(AdxbRecord, pass_samples) == 144 &&
              offsetof(AdxbRecord, format) == 152 && offsetof(AdxbRecord, key_start) == 160 &&
              offsetof(AdxbRecord, ahx) == 180 && offsetof(AdxbRecord, ac3) == 192 &&
              offsetof(AdxbRecord, extra) == 204 && offsetof(AdxbRecord, expand) == 232 &&
              offsetof(AdxbRecord, kept_bytes) == 244 && offsetof(AdxbRecord, listen_fn) == 252);

constexpr GuestAddress kAdxPdRecords = 0x793B80, kAdxbRecords = 0x7838F0, kAdxbErrorWord = 0x7838EC;
constexpr GuestAddress kAdxbDefaultKey = 0x7838E4, kAdxbAhxAttach = 0x7838D8, kAdxbExpandFn = 0x7838DC;
constexpr GuestAddress kAdxbAc3JointHook = 0x7836A8, kAdxbAc3PassHook = 0x7836B0;
constexpr GuestAddress kAdxMonoOutFlag = 0x784948, kAdxOddFrameFlag = 0x793B78;
constexpr GuestAddress kAdxbDefaultWriteArea = 0x537808;
constexpr int kAdxRecordCount = 16;
constexpr uint32_t kAdxbStatusError = 4;

// Coefficients.
void ADX_GetCoefficient(int32_t cutoff, int32_t rate, int32_t* coef1, int32_t* coef2);
void func_00539858(int32_t cutoff, int32_t rate, int32_t* coef1, int32_t* coef2);

// Sample decoders (frames of 18 bytes; histories {previous, before}).
int32_t func_0053a410(const uint8_t* in, int32_t frames, int16_t* out, int16_t* hist, int16_t c1, int16_t c2,
                      uint16_t* key, int16_t mul, int16_t add);
int32_t ADX_DecodeSte4AsSte(const uint8_t* in, int32_t frames, int16_t* out0, int16_t* hist0, int16_t* out1,
                            int16_t* hist1, int16_t c1, int16_t c2, uint16_t* key, int16_t mul, int16_t add);
int32_t ADX_DecodeSte4AsMono(const uint8_t* in, int32_t frames, int16_t* out0, int16_t* hist0, int16_t* out1,
                             int16_t* hist1, int16_t c1, int16_t c2, uint16_t* key, int16_t mul, int16_t add);

// Prediction decoders.
void func_0054cb78();
GuestAddress func_0054cbc8();
int32_t func_0054cd88(GuestAddress pd, GuestAddress in, int32_t frames, GuestAddress out0, GuestAddress out1);
int32_t func_0054cde8(GuestAddress pd, GuestAddress in, int32_t frames, GuestAddress out0, GuestAddress out1);
int32_t ADXPD_EntrySte(GuestAddress pd, GuestAddress in, int32_t frames, GuestAddress out0, GuestAddress out1);
int32_t ADXPD_Start(GuestAddress pd);
int32_t ADXPD_Reset(GuestAddress pd);
void ADXPD_ExecHndl(GuestAddress pd);
void func_0054ce80(int32_t odd);
void ADXPD_SetCoef(GuestAddress pd, int32_t rate, int32_t cutoff);
void ADXPD_SetDly(GuestAddress pd, const int16_t* hist0, const int16_t* hist1);

// Decoder library.
void func_00537790();
void func_00537770(int32_t value);
int32_t func_00537780();
GuestAddress func_00537890(int32_t channels, GuestAddress buffer, int32_t length, int32_t span);
void adxb_destroy(GuestAddress dec);
// Header decoding: the header length, 0 when more bytes are needed, -1 when no format matches.
int32_t func_00537d90(GuestAddress dec, const uint8_t* bytes, int32_t length);
int32_t func_005379f8(GuestAddress dec, const uint8_t* bytes, int32_t length);
int32_t func_00535f38(const uint8_t* bytes, int32_t length);
int32_t func_00535e88(GuestAddress dec, const uint8_t* bytes, int32_t length);
void func_00537cf0(GuestAddress dec);
void func_005382c8(GuestAddress dec, GuestAddress data, int32_t bytes);
void func_00538348(GuestAddress dec);
void func_005389b0(GuestAddress dec);  // ADXB_ExecHndl
void func_00535e58(GuestAddress dec);  // the AC-3 pass
void func_00538a98(GuestAddress dec);
void adxb_reset(GuestAddress dec);
void adxb_set_write_area(GuestAddress dec, GuestAddress fn, GuestAddress obj);
int32_t func_00537f30(GuestAddress dec);
int32_t func_00537f38(GuestAddress dec);
int32_t ADXB_GetNumChan(GuestAddress dec);
int32_t ADXB_GetOutBps(GuestAddress dec);
void func_005381c0(GuestAddress dec, int32_t version, int32_t flags, int32_t total, int16_t* triple);
void func_00538618(int16_t* dst, const int16_t* src, int32_t count);

// Header readers.
struct AdxHeaderMain {
  int32_t offset, encoding, block_size, bits, channels, rate, total, cutoff;
};
int32_t func_00539ae0(const uint8_t* bytes, int32_t length, AdxHeaderMain* out);
void func_00539c60(const uint8_t* bytes, int32_t length, int32_t* version, int32_t* flags);
void func_00539cd8(const uint8_t* bytes, int32_t length, int16_t* hist);
void func_00539ed8(const uint8_t* bytes, int32_t length, int32_t* loop);
// The footer's size (length + 4), or 0 when the bytes are no footer or too short to tell.
int32_t func_0053a358(const uint8_t* bytes, int32_t length);
