// The ADX decoder: coefficients, the fixed-point sample decoders, prediction decoders, decoder
// records, header decoding with the format checks, and the ADX pass.
#include "platform/sound/adxb.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "platform/sound/jqnat.h"
#include "platform/sound/svm.h"

namespace {

// Two bytes of scale and sixteen bytes of 4-bit codes, which make 32 samples.
constexpr int kFrameBytes = 18;

// Gives null for address 0 or a range outside guest memory; callers that take a handle from
// elsewhere test for it.
AdxPdRecord* pd_rec(GuestAddress g) {
  return g && qz_guest_range_ok(g, sizeof(AdxPdRecord)) ? qz_guest_ptr<AdxPdRecord>(g) : nullptr;
}
AdxbRecord* dec_rec(GuestAddress g) {
  return g && qz_guest_range_ok(g, sizeof(AdxbRecord)) ? qz_guest_ptr<AdxbRecord>(g) : nullptr;
}
uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
// The console's float-to-word conversion saturates; a host cast of an out-of-range float is
// undefined (a hostile rate or cutoff reaches it).
int32_t to_word(float v) {
  // As a float this limit rounds up to 2^31, so the comparison catches the first value that no
  // longer fits in a word.
  if (v >= 2147483647.0f) return 2147483647;
  if (v <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int32_t>(v);
}
int16_t clamp16(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// Reports a kind of stream this program does not decode, once per kind, and fails the decoder.
void unsupported(AdxbRecord* d, const char* what, bool* said) {
  if (!*said) {
    *said = true;
    svm_call_err1(what);
  }
  d->status = kAdxbStatusError;
}
// One flag per kind for the whole process, shared by the decoder records, so a second stream of
// the same kind fails without a new report.
bool sWavSaid, sAiffSaid, sAuSaid, sSpsdSaid, sAhxSaid, sKeySaid;

// One frame's scale from the key state; the key state steps.
int32_t frame_scale(const uint8_t* f, uint16_t* key, int16_t mul, int16_t add) {
  // The low 13 bits plus one give a scale of 1 to 8192. With key 0, bytes 01 23 give 0x123 + 1 =
  // 292. An unkeyed stream has state, multiplier and addend 0, so its key stays 0 and changes
  // nothing.
  const int32_t scale = ((be16(f) ^ *key) & 0x1FFF) + 1;
  *key = static_cast<uint16_t>((static_cast<int32_t>(*key) * mul + add) & 0x7FFF);
  return scale;
}
inline int32_t predict(int32_t d, int32_t scale, int16_t* hist, int16_t c1, int16_t c2) {
  // The coefficients are fixed point with 4096 as 1.0, hence the shift by 12. With history 1000
  // and 500, coefficients 8192 and -4096, code 3 and scale 10, the prediction is 1500 and the
  // sample 1530.
  const int32_t s = ((hist[0] * c1 + hist[1] * c2) >> 12) + d * scale;
  const int16_t v = clamp16(s);
  // The newest sample moves to the older place before it is overwritten. The history takes the
  // clamped value, because the next prediction must start from what was really output.
  hist[1] = hist[0];
  hist[0] = v;
  return v;
}
// Sign-extends a 4-bit code to -8..7: byte 0x7F gives 7 for the high half and -1 for the low half.
inline int32_t nibble(uint8_t b, int high) { return high ? static_cast<int8_t>(b) >> 4 : static_cast<int8_t>(b << 4) >> 4; }

// Decodes interleaved frames, one for the first channel and then one for the second. Both variants
// predict the channels separately; only the stored output differs, so the histories never hold
// mixed samples.
template <bool kAsMono>
int32_t decode_stereo(const uint8_t* in, int32_t frames, int16_t* out0, int16_t* hist0, int16_t* out1, int16_t* hist1,
                      int16_t c1, int16_t c2, uint16_t* key, int16_t mul, int16_t add) {
  const int32_t pairs = frames / 2;
  // The histories are worked on in local copies and written back at both exits, so that the next
  // call continues the waveform without a break.
  int16_t h0[2] = {hist0[0], hist0[1]}, h1[2] = {hist1[0], hist1[1]};
  for (int32_t p = 0; p < pairs; ++p) {
    const uint8_t* f0 = in + p * 2 * kFrameBytes;
    const uint8_t* f1 = f0 + kFrameBytes;
    // A set top bit in either frame's first byte ends the stream. The test comes before the scales
    // are read, so the key does not step for a pair that is not decoded. The result counts frames
    // of both channels, hence twice the pairs.
    if ((f0[0] & 0x80) || (f1[0] & 0x80)) {
      memcpy(hist0, h0, 4);
      memcpy(hist1, h1, 4);
      return 2 * p;
    }
    // Both channels share one key state, so the first channel's frame must take its scale before
    // the second's.
    const int32_t s0 = frame_scale(f0, key, mul, add), s1 = frame_scale(f1, key, mul, add);
    int16_t* o0 = out0 + p * 32;
    int16_t* o1 = out1 + p * 32;
    for (int i = 0; i < 32; ++i) {
      // The high half of a byte holds the earlier sample.
      const int high = (i & 1) == 0;
      const int32_t a = predict(nibble(f0[2 + i / 2], high), s0, h0, c1, c2);
      const int32_t b = predict(nibble(f1[2 + i / 2], high), s1, h1, c1, c2);
      if (kAsMono) {
        // The sum is scaled by 0.7 and clamped: 10000 and 10000 give 14000, while 30000 and 30000
        // would give 42000 and end at 32767.
        o0[i] = o1[i] = clamp16((a + b) * 7 / 10);
      } else {
        o0[i] = static_cast<int16_t>(a);
        o1[i] = static_cast<int16_t>(b);
      }
    }
  }
  memcpy(hist0, h0, 4);
  memcpy(hist1, h1, 4);
  return frames;
}

// Takes the cutoff before the rate, the opposite order to ADXPD_SetCoef.
void set_coefficients(AdxPdRecord* p, int32_t cutoff, int32_t rate) {
  int32_t a, b;
  ADX_GetCoefficient(cutoff, rate, &a, &b);
  p->coef1 = static_cast<int16_t>(a);
  p->coef2 = static_cast<int16_t>(b);
}

}  // namespace

// ---- Coefficients ----

void ADX_GetCoefficient(int32_t cutoff, int32_t rate, int32_t* coef1, int32_t* coef2) {
  // Console float rules for the whole computation (start-up sets them on console threads already).
  const bool scoped = !qzpc_ee_float_mode_active();
  // The scope object is built by hand in this buffer because it is needed only when the mode is
  // not already active. The explicit destructor call at the end must stay paired with it.
  alignas(QzpcEeFloatModeScope) unsigned char holder[sizeof(QzpcEeFloatModeScope)];
  if (scoped) new (holder) QzpcEeFloatModeScope();
  // The volatile values keep the arithmetic from being folded at build time under the host's float
  // rules.
  volatile float fc = static_cast<float>(cutoff), fr = static_cast<float>(rate);
  const float x = qzpc_ee_div(fc * 6.2831855f, fr);
  const float sqrt2 = 1.4142135f;
  const float a = qzpc_ee_sub(sqrt2, func_0052e6d8(x));
  const float b = qzpc_ee_sub(sqrt2, 1.0f);
  // The product (a + b)(a - b) stands for a squared minus b squared.
  const volatile float prod = qzpc_ee_add(a, b) * qzpc_ee_sub(a, b);
  const float c = qzpc_ee_div(qzpc_ee_sub(a, func_0052c398(prod)), b);
  // Scaled to the 4096-based fixed point that predict shifts out again. A cutoff of 500 at rate
  // 44100 gives c of about 0.895, and so 7334 and -3283.
  const volatile float k1 = qzpc_ee_add(c, c) * 4096.0f;
  const volatile float k2 = -(c * c) * 4096.0f;
  *coef1 = static_cast<int16_t>(to_word(k1));
  *coef2 = static_cast<int16_t>(to_word(k2));
  if (scoped) reinterpret_cast<QzpcEeFloatModeScope*>(holder)->~QzpcEeFloatModeScope();
}
QZ_NATIVE(0x539858, ADX_GetCoefficient, "viipp");
// The prediction decoder's creation uses a twin of the same computation.
void func_00539858(int32_t cutoff, int32_t rate, int32_t* coef1, int32_t* coef2) { ADX_GetCoefficient(cutoff, rate, coef1, coef2); }

// ---- Sample decoders ----

int32_t func_0053a410(const uint8_t* in, int32_t frames, int16_t* out, int16_t* hist, int16_t c1, int16_t c2,
                      uint16_t* key, int16_t mul, int16_t add) {
  int16_t h[2] = {hist[0], hist[1]};
  int32_t n = 0;
  for (; n < frames; ++n) {
    const uint8_t* f = in + n * kFrameBytes;
    // The end mark stops the loop before the key steps; n is then the number of frames really
    // decoded.
    if (f[0] & 0x80) break;
    const int32_t scale = frame_scale(f, key, mul, add);
    for (int i = 0; i < 32; ++i) out[n * 32 + i] = static_cast<int16_t>(predict(nibble(f[2 + i / 2], (i & 1) == 0), scale, h, c1, c2));
  }
  memcpy(hist, h, 4);
  return n;
}

int32_t ADX_DecodeSte4AsSte(const uint8_t* in, int32_t frames, int16_t* out0, int16_t* hist0, int16_t* out1,
                            int16_t* hist1, int16_t c1, int16_t c2, uint16_t* key, int16_t mul, int16_t add) {
  return decode_stereo<false>(in, frames, out0, hist0, out1, hist1, c1, c2, key, mul, add);
}
int32_t ADX_DecodeSte4AsMono(const uint8_t* in, int32_t frames, int16_t* out0, int16_t* hist0, int16_t* out1,
                             int16_t* hist1, int16_t c1, int16_t c2, uint16_t* key, int16_t mul, int16_t add) {
  return decode_stereo<true>(in, frames, out0, hist0, out1, hist1, c1, c2, key, mul, add);
}

// ---- Prediction decoders ----

void func_0054cb78() { memset(qz_g2h(kAdxPdRecords), 0, sizeof(AdxPdRecord) * kAdxRecordCount); }

// Takes the first free record, or returns 0 when none is left. The cleared record has no key and a
// silent history.
GuestAddress func_0054cbc8() {
  for (int i = 0; i < kAdxRecordCount; ++i) {
    const GuestAddress g = kAdxPdRecords + i * sizeof(AdxPdRecord);
    AdxPdRecord* p = pd_rec(g);
    if (p->in_use) continue;
    memset(p, 0, sizeof *p);
    p->in_use = 1;
    p->index = i;
    // Starting values only: func_005379f8 replaces them with those of the stream's own rate and
    // cutoff.
    set_coefficients(p, 500, 44100);
    return g;
  }
  return 0;
}

namespace {
// Only notes the work for a later run. A record takes new work at status 0 alone; the status then
// goes to 1 when started, 2 while decoding, 3 when done, and back to 0 through ADXPD_Reset. A
// refused entry returns 0 and changes nothing.
int32_t entry(GuestAddress g, uint32_t mode, GuestAddress in, int32_t frames, GuestAddress out0, GuestAddress out1) {
  AdxPdRecord* p = pd_rec(g);
  if (!p || p->status != 0) return 0;
  p->mode = mode;
  p->input = in;
  p->frames = frames;
  p->out0 = out0;
  p->out1 = out1;
  return 1;
}
}  // namespace

// The second output is dropped and stored as 0, which tells the run not to copy the samples.
int32_t func_0054cd88(GuestAddress pd, GuestAddress in, int32_t frames, GuestAddress out0, GuestAddress) {
  return entry(pd, 1, in, frames, out0, 0);
}
// Mono for the expansion: the mono samples land in both outputs.
int32_t func_0054cde8(GuestAddress pd, GuestAddress in, int32_t frames, GuestAddress out0, GuestAddress out1) {
  return entry(pd, 1, in, frames, out0, out1);
}
int32_t ADXPD_EntrySte(GuestAddress pd, GuestAddress in, int32_t frames, GuestAddress out0, GuestAddress out1) {
  return entry(pd, 2, in, frames, out0, out1);
}
QZ_NATIVE(0x54CDB8, ADXPD_EntrySte, "iiiiii");

int32_t ADXPD_Start(GuestAddress pd) {
  AdxPdRecord* p = pd_rec(pd);
  if (!p) return 0;
  if (p->status == 0) p->status = 1;
  return 1;
}
// Returns the status from before the call. Only a finished record goes back to 0; a started one
// keeps its work.
int32_t ADXPD_Reset(GuestAddress pd) {
  AdxPdRecord* p = pd_rec(pd);
  if (!p) return 0;
  const int32_t s = static_cast<int32_t>(p->status);
  if (p->status == 3) p->status = 0;
  return s;
}
void func_0054ce80(int32_t odd) { qz_guest_write32(kAdxOddFrameFlag, static_cast<uint32_t>(odd)); }

void ADXPD_ExecHndl(GuestAddress pd) {
  AdxPdRecord* p = pd_rec(pd);
  if (!p || p->status != 1) return;
  p->status = 2;
  // A negative count is treated as no frames, since the decoders and the copy below build sizes
  // from it.
  const int32_t frames = std::max(p->frames, 0);
  int32_t n = 0;
  auto* out0 = static_cast<int16_t*>(qz_g2h(p->out0));
  if (p->mode == 2) {
    auto* out1 = static_cast<int16_t*>(qz_g2h(p->out1));
    const auto* in = static_cast<const uint8_t*>(qz_g2h(p->input));
    n = qz_guest_read32(kAdxMonoOutFlag)
            ? ADX_DecodeSte4AsMono(in, frames, out0, p->hist0, out1, p->hist1, p->coef1, p->coef2, &p->key_state, p->key_mul, p->key_add)
            : ADX_DecodeSte4AsSte(in, frames, out0, p->hist0, out1, p->hist1, p->coef1, p->coef2, &p->key_state, p->key_mul, p->key_add);
    // Stereo frames come in pairs, so an odd count is flagged in guest memory.
    if (n & 1) func_0054ce80(1);
  } else {
    n = func_0053a410(static_cast<const uint8_t*>(qz_g2h(p->input)), frames, out0, p->hist0, p->coef1, p->coef2,
                      &p->key_state, p->key_mul, p->key_add);
    // A frame yields 32 samples of 2 bytes, so 64 bytes. Only decoded frames are copied, not the
    // number asked for.
    if (p->out1) memcpy(qz_g2h(p->out1), out0, static_cast<size_t>(n) * 64);
  }
  p->decoded = n;
  p->status = 3;
}

void ADXPD_SetCoef(GuestAddress pd, int32_t rate, int32_t cutoff) {
  if (AdxPdRecord* p = pd_rec(pd)) set_coefficients(p, cutoff, rate);
}
// Four bytes are the two previous samples of one channel, newest first, as predict expects them.
void ADXPD_SetDly(GuestAddress pd, const int16_t* hist0, const int16_t* hist1) {
  AdxPdRecord* p = pd_rec(pd);
  if (!p) return;
  memcpy(p->hist0, hist0, 4);
  memcpy(p->hist1, hist1, 4);
}

// ---- Decoder library ----

void func_00537790() {
  // Both tables are cleared together because decoder records hold addresses of prediction records.
  // Handles given out earlier are void after this.
  func_0054cb78();
  memset(qz_g2h(kAdxbRecords), 0, sizeof(AdxbRecord) * kAdxRecordCount);
  func_00537770(0);
}
void func_00537770(int32_t value) { qz_guest_write32(kAdxbErrorWord, static_cast<uint32_t>(value)); }
int32_t func_00537780() { return static_cast<int32_t>(qz_guest_read32(kAdxbErrorWord)); }

namespace {
// The decoder library's written callback: keeps the pass's counts in the record.
void adxb_written(void* object, int32_t bytes, int32_t samples) {
  auto* d = static_cast<AdxbRecord*>(object);
  d->pass_bytes = bytes;
  d->pass_samples = samples;
}
void clear_extra(AdxbRecord* d) {
  memset(d->extra, 0, sizeof d->extra);
  const int16_t m = -128;
  memcpy(d->extra + 22, &m, 2);
  memcpy(d->extra + 24, &m, 2);
}
}  // namespace

GuestAddress func_00537890(int32_t channels, GuestAddress buffer, int32_t length, int32_t span) {
  for (int i = 0; i < kAdxRecordCount; ++i) {
    const GuestAddress g = kAdxbRecords + i * sizeof(AdxbRecord);
    AdxbRecord* d = dec_rec(g);
    if (d->in_use) continue;
    memset(d, 0, sizeof *d);
    d->in_use = 1;
    // A decoder needs a prediction decoder of its own. If none is free, the claim on this record
    // is undone, so that it stays available.
    d->pd = func_0054cbc8();
    if (!d->pd) {
      d->in_use = 0;
      return 0;
    }
    d->desc_channels = static_cast<uint32_t>(channels);
    d->desc_buffer = buffer;
    d->desc_length = length;
    d->desc_span = span;
    // Until adxb_set_write_area replaces it, the write position comes from the default function,
    // with this record as its object. The written callback likewise keeps its counts in this
    // record.
    d->wr_fn = kAdxbDefaultWriteArea;
    d->wr_obj = g;
    d->done_fn = qz_fn_h2g_sig(reinterpret_cast<const void*>(&adxb_written), "vpii");
    d->done_obj = g;
    clear_extra(d);
    return g;
  }
  return 0;
}

void adxb_destroy(GuestAddress dec) {
  AdxbRecord* d = dec_rec(dec);
  if (!d) return;
  // The prediction record must be released first, because clearing the decoder wipes the address
  // that leads to it.
  if (AdxPdRecord* p = pd_rec(d->pd)) memset(p, 0, sizeof *p);
  memset(d, 0, sizeof *d);
}

void adxb_set_write_area(GuestAddress dec, GuestAddress fn, GuestAddress obj) {
  if (AdxbRecord* d = dec_rec(dec)) {
    d->wr_fn = fn;
    d->wr_obj = obj;
  }
}

// ---- Header readers ----

int32_t func_00539ae0(const uint8_t* b, int32_t length, AdxHeaderMain* h) {
  // A short input gives -1 and a wrong first byte -2. Sixteen bytes are enough; without bytes 16
  // and 17 the cutoff is 0.
  if (length < 16) return -1;
  if (b[0] != 0x80) return -2;
  h->offset = be16(b + 2);
  h->encoding = b[4];
  h->block_size = b[5];
  h->bits = b[6];
  h->channels = b[7];
  h->rate = static_cast<int32_t>(be32(b + 8));
  h->total = static_cast<int32_t>(be32(b + 12));
  h->cutoff = length >= 18 ? be16(b + 16) : 0;
  return 0;
}

void func_00539c60(const uint8_t* b, int32_t length, int32_t* version, int32_t* flags) {
  *version = *flags = 0;
  // The offset field plus 4 is the header's length, so an offset of 16 is the smallest whose
  // header includes bytes 18 and 19. Otherwise version and flags stay 0.
  if (length < 20 || be16(b + 2) <= 15) return;
  *version = b[18];
  *flags = b[19];
}

void func_00539cd8(const uint8_t* b, int32_t length, int16_t* hist) {
  memset(hist, 0, 8);
  // The four start samples lie in bytes 24 to 31, two for the first channel and then two for the
  // second. Offset 0x1C means a 32-byte header that just includes them.
  if (length < 32 || be16(b + 2) < 0x1C || b[18] < 4) return;
  for (int i = 0; i < 4; ++i) hist[i] = static_cast<int16_t>(be16(b + 24 + 2 * i));
}

// Loop fields: insert, type, start sample, start byte, end sample, end byte (all 0 without a loop).
void func_00539ed8(const uint8_t* b, int32_t length, int32_t* loop) {
  memset(loop, 0, 6 * sizeof(int32_t));
  if (length < 20) return;
  const int version = b[18];
  // From version 4 the loop block starts 12 bytes later, after the start samples.
  const int at = version >= 4 ? 32 : 20;
  const int reach = version >= 4 ? 56 : 44;
  // Both the header and the input must cover the block's 28 bytes: 56 + 4 = 32 + 28, and 44 + 4 =
  // 20 + 28.
  if (be16(b + 2) < reach || length < at + 28) return;
  const uint8_t* l = b + at;
  // Only a header with exactly one loop fills the fields.
  if (be16(l + 2) != 1) return;
  loop[0] = be16(l);
  loop[1] = be16(l + 6);
  loop[2] = static_cast<int32_t>(be32(l + 8));
  loop[3] = static_cast<int32_t>(be32(l + 12));
  loop[4] = static_cast<int32_t>(be32(l + 16));
  loop[5] = static_cast<int32_t>(be32(l + 20));
}

// Measures a block that starts with 80 01, the end mark the sample decoders stop at. Bytes 80 01
// 00 0E give 14 + 4 = 18, the size of one frame; anything else gives 0.
int32_t func_0053a358(const uint8_t* b, int32_t length) {
  if (length < 4 || b[0] != 0x80 || b[1] != 0x01) return 0;
  return be16(b + 2) + 4;
}

// ---- Header decoding ----

void func_005381c0(GuestAddress dec, int32_t version, int32_t flags, int32_t, int16_t* triple) {
  AdxbRecord* d = dec_rec(dec);
  // Three zeros mean no key, and they are what an unkeyed stream keeps.
  triple[0] = triple[1] = triple[2] = 0;
  if (version < 4 || flags < 8) return;
  if (flags >= 16) {
    // The key routine of keyed streams is not carried out here.
    unsupported(d, "ADXB: unsupported keyed ADX stream", &sKeySaid);
    return;
  }
  // The default key is copied only when the record has none, so a key already set on the decoder
  // is kept.
  if (!d->key_start && !d->key_mul && !d->key_add) memcpy(&d->key_start, qz_g2h(kAdxbDefaultKey), 6);
  triple[0] = d->key_start;
  triple[1] = d->key_mul;
  triple[2] = d->key_add;
}

int32_t func_005379f8(GuestAddress dec, const uint8_t* b, int32_t length) {
  AdxbRecord* d = dec_rec(dec);
  d->header_decoded = 1;
  AdxHeaderMain h{};
  // The result is 0 when the header cannot be read, -1 when the format is refused, and otherwise
  // the header's length.
  if (func_00539ae0(b, length, &h) < 0) return 0;
  AdxPdRecord* p = pd_rec(d->pd);
  int32_t version, flags;
  func_00539c60(b, length, &version, &flags);
  int16_t triple[3];
  if (h.encoding < 5) {
    // Mend: only the 18-byte, 4-bit block with 1 or 2 channels (no more than the output has) and a
    // rate above 0 is decoded; others used to divide by zero or reach mono/stereo-only paths.
    if (h.block_size != 18 || h.bits != 4 || h.channels < 1 || h.channels > 2 ||
        h.channels > static_cast<int32_t>(d->desc_channels) || h.rate <= 0)
      return -1;
    d->encoding = static_cast<uint8_t>(h.encoding);
    d->block_size = static_cast<uint8_t>(h.block_size);
    d->bits = static_cast<uint8_t>(h.bits);
    d->channels = static_cast<uint8_t>(h.channels);
    // The 16 bits of scale are taken off first: (144 - 16) / 4 = 32 samples.
    d->block_samples = (h.block_size * 8 - 16) / h.bits;
    d->rate = h.rate;
    d->total_samples = h.total;
    d->cutoff = h.cutoff;
    func_005381c0(dec, version, flags, h.total, triple);
    // The key goes to the prediction decoder, whose state steps with the frames. A new header
    // therefore restarts it.
    p->key_state = static_cast<uint16_t>(triple[0]);
    p->key_mul = triple[1];
    p->key_add = triple[2];
    set_coefficients(p, h.cutoff, h.rate);
    int16_t hist[4];
    func_00539cd8(b, length, hist);
    ADXPD_SetDly(d->pd, hist, hist + 2);
    // The six loop fields are filled as one array, so they must stay adjacent and in this order in
    // the record.
    func_00539ed8(b, length, &d->loop_insert);
    clear_extra(d);
    d->format = 0;
  } else {
    jqnat_cover("ADXB header: AHX");
    if (!d->ahx) {
      svm_call_err1("ADXB: AHX stream without an AHX decoder");
      return -1;
    }
    // The AHX decoder is not carried out here.
    unsupported(d, "ADXB: unsupported AHX stream", &sAhxSaid);
    d->bits = 8;
    d->channels = static_cast<uint8_t>(h.channels);
    d->block_size = static_cast<uint8_t>(h.channels * 192);
    d->block_samples = 96;
    d->rate = h.rate;
    d->total_samples = h.total;
    d->format = 10;
    d->cutoff = 0;
    memset(&d->loop_insert, 0, 6 * sizeof(int32_t));
    jqnat_cover("ADXB header: AHX done");
  }
  // The output fields are copied from the values given at creation, which stay untouched, so a
  // later header starts from them again.
  d->out_channels = d->channels;
  d->block_samples2 = d->block_samples;
  d->out_buffer = d->desc_buffer;
  d->out_length = d->desc_length;
  d->out_span = d->desc_span;
  return h.offset + 4;
}

// Mend: bytes 16 and 17 are read only when present (inputs shorter than 18 bytes are no AC-3).
int32_t func_00535f38(const uint8_t* b, int32_t length) {
  // Accepts the AC-3 sync word in either byte order, at the start or after 16 leading bytes.
  auto sync = [](const uint8_t* p) { return (p[0] == 0x0B && p[1] == 0x77) || (p[0] == 0x77 && p[1] == 0x0B); };
  if (length >= 2 && sync(b)) return 1;
  return length >= 18 && sync(b + 16) ? 1 : 0;
}

int32_t func_00535e88(GuestAddress dec, const uint8_t*, int32_t) {
  AdxbRecord* d = dec_rec(dec);
  // Without an attached AC-3 decoder the result is 0, and func_00537d90 hands it on as its own.
  if (!d->ac3) return 0;
  d->header_decoded = 1;
  d->bits = 16;
  d->channels = 1;
  d->block_size = 127;
  d->block_samples = 1536;
  d->rate = 48000;
  // The length is not known from the input, so the largest word stands for an open end.
  d->total_samples = 2147483647;
  d->cutoff = 0;
  memset(&d->loop_insert, 0, 6 * sizeof(int32_t));
  d->format = 15;
  d->out_channels = 1;
  d->block_samples2 = 1536;
  d->out_buffer = d->desc_buffer;
  d->out_length = d->desc_length;
  d->out_span = d->desc_span;
  return 1;
}

void func_00537cf0(GuestAddress dec) {
  AdxbRecord* d = dec_rec(dec);
  d->header_decoded = 1;
  d->rate = 48000;
  d->bits = 16;
  d->channels = 2;
  d->block_samples = 1024;
  d->total_samples = 2147483647;
  // The format comes from the record's preset, not from the input, and the other values are fixed.
  d->format = d->preset;
  d->out_channels = 2;
  d->block_samples2 = 1024;
  d->out_buffer = d->desc_buffer;
  d->out_length = d->desc_length;
  d->out_span = d->desc_span;
}

int32_t func_00537d90(GuestAddress dec, const uint8_t* b, int32_t length) {
  AdxbRecord* d = dec_rec(dec);
  if (!d || !b || length < 0) return -1;
  clear_extra(d);
  // The input is recognised by its first bytes, ADX first. A positive result is the number of
  // header bytes to skip; -1 means that nothing matched.
  if (length >= 2 && be16(b) == 0x8000) return func_005379f8(dec, b, length);
  if (length >= 12 && !memcmp(b, "RIFF", 4) && !memcmp(b + 8, "WAVE", 4)) {
    // Mend: WAV is recognised, not decoded: it is reported once and fails the decoder (its pass
    // used to reach the runtime's stop).
    d->header_decoded = 1;
    d->format = 1;
    unsupported(d, "ADXB: unsupported WAV stream", &sWavSaid);
    return 12;
  }
  if (length >= 12 && !memcmp(b, "FORM", 4) && !memcmp(b + 8, "AIFF", 4)) {
    // The AIFF set-up and pass are not carried out here.
    d->header_decoded = 1;
    d->format = 3;
    unsupported(d, "ADXB: unsupported AIFF stream", &sAiffSaid);
    return 12;
  }
  if (func_00535f38(b, length)) return func_00535e88(dec, b, length);
  return -1;
}

// ---- Passes ----

void func_005382c8(GuestAddress dec, GuestAddress data, int32_t bytes) {
  AdxbRecord* d = dec_rec(dec);
  d->in_data = data;
  // Only whole blocks count: 100 bytes of 18-byte blocks are 5, and the last 10 bytes are left
  // out. Before a header is decoded the block size is 0 and the result is 0 instead of a division
  // by zero.
  d->in_blocks = d->block_size ? bytes / d->block_size : 0;
}
// Asks for one pass, which func_005389b0 carries out. The input must be set before that, because
// the pass reads it when it starts.
void func_00538348(GuestAddress dec) {
  if (AdxbRecord* d = dec_rec(dec)) d->status = 1;
}
void adxb_reset(GuestAddress dec) {
  AdxbRecord* d = dec_rec(dec);
  // Acknowledges a finished pass; any other status is left as it is.
  if (d && d->status == 3) d->status = 0;
}

namespace {

void report_listener(AdxbRecord* d) {
  if (!d->listen_fn) return;
  int32_t delta = d->pass_bytes - d->kept_bytes;
  if (delta < 0) delta += 2147483647;
  qz_fn_call_target<void(uint32_t, int32_t, int32_t)>(d->listen_fn, qz_fn_sig_parse("viii"))(
      d->listen_obj, delta, d->pass_samples * d->out_channels * 2);
  d->kept_bytes = d->pass_bytes;
}

struct Evoke {
  int32_t blocks, m, k;
};

Evoke evoke_decode(AdxbRecord* d) {
  const int32_t S = d->block_samples2, L = d->out_length, W = d->wr_w, R = d->wr_r, X = d->wr_x;
  // Here m is the number of blocks that covers X samples, rounded up, and k is how far the last
  // one goes past them. With S = 32 and X = 100, m is 4 and k is 28, since 4 * 32 - 100 = 28.
  const int32_t m = (S + X - 1) / S;
  const int32_t k = S - 1 - ((S + X - 1) % S);
  // Blocks up to the buffer's end, rounded up, so the last may cross it. With L = 1000 and W =
  // 900, o is 4 and reaches sample 1028; exec_one_adx moves the 28 extra samples to the start.
  int32_t o = (L - W - 1 + S) / S;
  if (m < o && W - k + o * S < L) o += 1;
  // When X is the tighter limit, the k samples cut from the last block need no room. With R = 101
  // and the numbers above, 129 / 32 allows 4 blocks where 101 / 32 would allow 3.
  const int32_t r = X < R ? (R + k) / S : R / S;
  const int32_t chans = std::max(d->out_channels, 1);
  // The input holds one block per channel for each output block, so its count is divided by the
  // channels. The floor of 0 covers a negative limit.
  const int32_t blocks = std::max(0, std::min({d->in_blocks / chans, r, m, o}));
  return {blocks, m, k};
}

void exec_one_adx(GuestAddress dec, AdxbRecord* d) {
  // Keeps the plan of a running pass by record index, because m and k are needed again when the
  // decoding is done.
  static Evoke sLast[kAdxRecordCount];
  const int idx = static_cast<int>((dec - kAdxbRecords) / sizeof(AdxbRecord));
  AdxPdRecord* p = pd_rec(d->pd);
  const GuestAddress out0 = d->out_buffer + static_cast<uint32_t>(d->wr_w) * 2;
  const GuestAddress out1 = out0 + static_cast<uint32_t>(d->out_span) * 2;
  if (d->status == 1 && p->status == 0) {
    if (d->wr_fn)
      qz_fn_call_target<void*(void*, int32_t*, int32_t*, int32_t*)>(d->wr_fn, qz_fn_sig_parse("ppppp"))(
          qz_g2h(d->wr_obj), &d->wr_w, &d->wr_r, &d->wr_x);
    const Evoke e = evoke_decode(d);
    sLast[idx] = e;
    // Worked out after the write-area callback, which may have moved the write position. Positions
    // and the span count samples, hence the factor 2 to bytes.
    const GuestAddress o0 = d->out_buffer + static_cast<uint32_t>(d->wr_w) * 2;
    const GuestAddress o1 = o0 + static_cast<uint32_t>(d->out_span) * 2;
    if (d->out_channels == 2)
      ADXPD_EntrySte(d->pd, d->in_data, e.blocks * 2, o0, o1);
    else if (d->expand)
      func_0054cde8(d->pd, d->in_data, e.blocks, o0, o1);
    else
      func_0054cd88(d->pd, d->in_data, e.blocks, o0, 0);
    ADXPD_Start(d->pd);
    d->status = 2;
  }
  // A pass started just above continues here, so one call can take it from start to finish.
  if (d->status != 2) return;
  ADXPD_ExecHndl(d->pd);
  if (p->status != 3) return;
  const Evoke e = sLast[idx];
  const int32_t f = p->decoded, chans = std::max(d->out_channels, 1);
  if (d->expand) {
    jqnat_cover("ADXB pass: Pro Logic II expansion");
    const GuestAddress fn = qz_guest_read32(kAdxbExpandFn);
    if (fn) {
      svm_lock();
      auto* call = qz_fn_call_target<void(uint32_t, int32_t, GuestAddress, GuestAddress)>(fn, qz_fn_sig_parse("viiii"));
      auto* s0 = static_cast<int16_t*>(qz_g2h(out0));
      for (int32_t i = 0; i < f * 32; ++i) call(dec, s0[i], out0 + 2 * i, out1 + 2 * i);
      svm_unlock();
    }
  }
  // end_decode
  int32_t samples = d->block_samples2 * f / chans;
  // f counts frames of both channels. For stereo with 8 frames, samples is 32 * 8 / 2 = 128; if
  // that is the full m = 4 blocks, the k = 28 surplus goes and 100 remain. A pass that stopped
  // earlier has no surplus to cut.
  if (f >= e.m * chans) samples -= e.k;
  const int32_t bytes = f * d->block_size;
  if (d->wr_w + samples > d->out_length) {
    // The samples past the buffer's end also belong at its start, as in a ring. Decoding writes
    // them past out_length first, so the channel's area needs spare room there.
    const int32_t past = d->wr_w + samples - d->out_length;
    auto* base = static_cast<int16_t*>(qz_g2h(d->out_buffer));
    func_00538618(base, base + d->out_length, past);
    if (chans == 2 || d->expand) func_00538618(base + d->out_span, base + d->out_span + d->out_length, past);
  }
  // Frees the prediction decoder for the next pass, which starts only when its status is 0.
  ADXPD_Reset(d->pd);
  if (d->done_fn)
    qz_fn_call_target<void(void*, int32_t, int32_t)>(d->done_fn, qz_fn_sig_parse("vpii"))(qz_g2h(d->done_obj), bytes, samples);
  d->status = 3;
  // Must follow the written callback: with the default one, that is what stores the counts
  // reported here.
  report_listener(d);
}

}  // namespace

void func_00538618(int16_t* dst, const int16_t* src, int32_t count) {
  // The count is in samples, and zero or less copies nothing.
  if (count > 0) memmove(dst, src, static_cast<size_t>(count) * 2);
}

void func_005389b0(GuestAddress dec) {
  AdxbRecord* d = dec_rec(dec);
  // An idle or failed decoder does nothing, so a failed one is not reported on later calls.
  if (!d || d->status == 0 || d->status == kAdxbStatusError) return;
  switch (d->format) {
    case 0:
      exec_one_adx(dec, d);
      break;
    // Mend: a WAV stream used to reach the runtime's stop; it is reported and fails the decoder.
    case 1:
      unsupported(d, "ADXB: unsupported WAV stream", &sWavSaid);
      break;
    case 2:
      unsupported(d, "ADXB: unsupported SPSD stream", &sSpsdSaid);
      break;
    case 3:
      unsupported(d, "ADXB: unsupported AIFF stream", &sAiffSaid);
      break;
    case 4:
      unsupported(d, "ADXB: unsupported AU stream", &sAuSaid);
      break;
    case 10:
      jqnat_cover("ADXB pass: AHX");
      unsupported(d, "ADXB: unsupported AHX stream", &sAhxSaid);
      break;
    case 15:
      func_00535e58(dec);
      break;
    default:
      // Other formats, such as one taken from the preset, pass through without a change of status.
      break;
  }
}

// No AC-3 decoder is ever attached, so the pass hook is not reached.
void func_00535e58(GuestAddress dec) {
  const AdxbRecord* d = dec_rec(dec);
  if (!d || !d->ac3) return;
  if (const GuestAddress fn = qz_guest_read32(kAdxbAc3PassHook))
    qz_fn_call_target<void(uint32_t)>(fn, qz_fn_sig_parse("vi"))(d->ac3);
}
QZ_NATIVE(0x535E58, func_00535e58, "vi");

void func_00538a98(GuestAddress dec) {
  if (AdxbRecord* d = dec_rec(dec)) report_listener(d);
}

int32_t func_00537f30(GuestAddress dec) { return dec_rec(dec)->format; }
int32_t func_00537f38(GuestAddress dec) { return dec_rec(dec)->rate; }
int32_t ADXB_GetNumChan(GuestAddress dec) { return dec_rec(dec)->channels; }
// ADX is stored in 4 bits but decoded to 16-bit samples, so format 0 answers 16; the other formats
// answer with their bits field.
int32_t ADXB_GetOutBps(GuestAddress dec) { return dec_rec(dec)->format == 0 ? 16 : dec_rec(dec)->bits; }
