// The ADX stream-joint decoder over its guest records.
#include "platform/sound/adxsjd.h"

#include <algorithm>
#include <cstring>

#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "platform/sound/adxb.h"
#include "platform/sound/jqnat.h"
#include "platform/sound/svm.h"

namespace {

constexpr int kCount = 16;
constexpr int32_t kHeaderWant = 51200, kOutWant = 16384, kNoTrapRoom = 536870911;

AdxSjdRecord* rec(GuestAddress g) {
  return g && qz_guest_range_ok(g, sizeof(AdxSjdRecord)) ? qz_guest_ptr<AdxSjdRecord>(g) : nullptr;
}
AdxbRecord* dec_of(AdxSjdRecord* r) { return qz_guest_ptr<AdxbRecord>(r->dec); }

// The joint's first word is the address of its function table, and `s` is a byte offset into that
// table. An unreadable joint or table gives 0, which get and bytes treat as an empty joint.
GuestAddress slot(GuestAddress joint, uint32_t s) {
  if (!qz_guest_range_ok(joint, 4)) return 0;
  const GuestAddress table = qz_guest_read32(joint);
  return qz_guest_range_ok(table, s + 4) ? qz_guest_read32(table + s) : 0;
}
void get(GuestAddress joint, int32_t line, int32_t want, SjChunk* out) {
  *out = {0, 0};
  if (const GuestAddress fn = slot(joint, kSjSlotGet))
    qz_fn_call_target<void(uint32_t, int32_t, int32_t, SjChunk*)>(fn, qz_fn_sig_parse("viiip"))(joint, line, want, out);
}
int32_t bytes(GuestAddress joint, int32_t line) {
  const GuestAddress fn = slot(joint, kSjSlotBytes);
  return fn ? qz_fn_call_target<int32_t(uint32_t, int32_t)>(fn, qz_fn_sig_parse("iii"))(joint, line) : 0;
}
// Splits `c` at n: the first part goes to line `first_line` (put), the rest back to line 1 (unget).
void split_to(GuestAddress joint, SjChunk* c, int32_t n, int32_t first_line) {
  SjChunk a, b;
  SJ_SplitChunk(c, n, &a, &b);
  // Empty halves are not handed over, so a split at either end of the chunk makes a single joint
  // call.
  if (a.length > 0) sj_put(joint, first_line, &a);
  if (b.length > 0) sj_unget(joint, 1, &b);
}
void report(const char* what) {
  if (!func_00537780()) svm_call_err1(what);
}

// Leaves the status at waiting whenever more input is needed, after giving the unread bytes back,
// so the next step parses from the same place.
void decode_prep(AdxSjdRecord* r) {
  SjChunk c;
  get(r->in, 1, kHeaderWant, &c);
  if (c.length <= 0) return;
  const auto* p = static_cast<const uint8_t*>(qz_g2h(c.data));
  if (p[0] == 0) {
    int32_t z = 0;
    while (z < c.length && p[z] == 0) ++z;
    // Zero padding is accepted in even runs: 6 zero bytes are consumed and parsing goes on at the
    // seventh byte, while 7 fail the stream with the input given back.
    if (z & 1) {
      sj_unget(r->in, 1, &c);
      r->status = kAdxSjdError;
      report("ADXSJD: odd run of zero bytes before the header");
      return;
    }
    SjChunk zeros, rest;
    SJ_SplitChunk(&c, z, &zeros, &rest);
    sj_put(r->in, 0, &zeros);
    c = rest;
    p += z;
  }
  // The zeros are already consumed here. With 40 bytes of which 30 are zeros, the remaining 10 go
  // back and the header waits for more data.
  if (c.length < 16) {
    if (c.length > 0) sj_unget(r->in, 1, &c);
    return;
  }
  int32_t len = func_00537d90(r->dec, p, c.length);
  AdxbRecord* d = dec_of(r);
  if (d->status == kAdxbStatusError) {
    // A kind of stream this program does not decode (already reported): the stream fails.
    sj_unget(r->in, 1, &c);
    r->status = kAdxSjdError;
    return;
  }
  // Zero, or a length beyond the chunk, means that the header is not complete yet; a negative
  // length means that it was not recognised.
  if (len == 0 || len > c.length) {
    sj_unget(r->in, 1, &c);
    return;
  }
  if (len < 0) {
    // A preset decoder can do without a header: the length becomes 0, so nothing is consumed as
    // header below.
    if (!d->preset) {
      sj_unget(r->in, 1, &c);
      r->status = kAdxSjdError;
      report("ADXSJD: unrecognised stream header");
      return;
    }
    func_00537cf0(r->dec);
    len = 0;
  }
  r->header_length = len;
  if (d->format == 2) memcpy(r->spsd_header, p, static_cast<size_t>(std::min(len, 64)));
  // Lets decexec_start end the stream once the input joint runs empty, whatever the sample count
  // says.
  if (d->format == 4) r->terminated = 1;
  const int f = d->format;
  // These formats keep their header in the input, so the whole chunk goes back; the others have it
  // consumed.
  if (f == 10 || f == 11 || f == 12 || f == 15 || f == 20)
    sj_unget(r->in, 1, &c);
  else
    split_to(r->in, &c, len, 0);
  if (d->expand) {
    if (const GuestAddress fn = qz_guest_read32(kAdxSjdExpandSetup))
      qz_fn_call_target<void(uint32_t, int32_t)>(fn, qz_fn_sig_parse("vii"))(r->dec, d->rate);
  }
  r->status = kAdxSjdDecoding;
}

// Runs while the decoder is idle. It either starts a pass, which shows as a non-zero decoder
// status, or leaves the decoder idle and returns to wait or end.
void decexec_start(AdxSjdRecord* r) {
  // A negative trap means none. adxsjd_get_wr limits the room to the samples left before the trap,
  // and the callback runs here, ahead of the next pass.
  if (r->trap >= 0 && r->trap_samples >= r->trap && r->trap_fn) {
    jqnat_cover("ADXSJD pass: trap");
    qz_fn_call_target<void(uint32_t)>(r->trap_fn, qz_fn_sig_parse("vi"))(r->trap_obj);
  }
  if (r->terminated && bytes(r->in, 1) == 0) {
    jqnat_cover("ADXSJD pass: empty end");
    r->status = kAdxSjdEnded;
    return;
  }
  // This is a reference into the record: the input chunk stays held after the return, until
  // decexec_end splits it.
  SjChunk& c = r->in_chunk;
  get(r->in, 1, 0x7FFFFFFF, &c);
  AdxbRecord* d = dec_of(r);
  const auto* p = static_cast<const uint8_t*>(qz_g2h(c.data));
  if (d->format == 0 && c.length >= 4 && p[0] == 0x80 && p[1] == 0x01) {
    jqnat_cover("ADXSJD pass: footer");
    r->status = kAdxSjdEnded;
    // The footer is consumed only when all of it is in the chunk; otherwise the bytes go back and
    // the ended status set above is undone.
    const int32_t size = func_0053a358(p, c.length);
    if (c.length < size) {
      sj_unget(r->in, 1, &c);
      // Not complete yet: wait for the rest of the footer.
      r->status = kAdxSjdDecoding;
      return;
    }
    split_to(r->in, &c, size, 0);
    c = {0, 0};
    // In link mode the zero bytes after the footer are consumed too, chunk by chunk, up to the
    // first non-zero byte or an empty input. The status stays ended.
    while (r->link_mode) {
      jqnat_cover("ADXSJD pass: link padding skip");
      SjChunk l;
      get(r->in, 1, 0x7FFFFFFF, &l);
      if (l.length <= 0) return;
      const auto* q = static_cast<const uint8_t*>(qz_g2h(l.data));
      int32_t z = 0;
      while (z < l.length && q[z] == 0) ++z;
      split_to(r->in, &l, z, 0);
      if (z < l.length) return;
    }
    return;
  }
  if (r->stream_samples < d->total_samples) {
    if (c.length <= 0) return;  // nothing to decode yet
    // Room is measured in samples on the first channel's free line. With less than one block free,
    // the input goes back and a later step tries again.
    const int32_t room = bytes(r->out[0], 0) / 2;
    if (room >= d->block_samples2) {
      if (d->format == 10 || d->format == 15) sj_unget(r->in, 1, &c);
      func_005382c8(r->dec, c.data, c.length);
      func_00538348(r->dec);
    } else if (c.length > 0) {
      sj_unget(r->in, 1, &c);
      c = {0, 0};
    }
    return;
  }
  r->status = kAdxSjdEnded;
  if (c.length > 0) sj_unget(r->in, 1, &c);
  c = {0, 0};
}

void decexec_end(AdxSjdRecord* r) {
  AdxbRecord* d = dec_of(r);
  // The last pass may decode past the end of the stream. With 1000 samples in total, 960 already
  // delivered and a pass of 64, n is 40: 80 bytes per channel become data and the rest returns to
  // the free line.
  const int32_t n = std::min(d->total_samples - r->stream_samples, d->pass_samples);
  const int32_t b = d->pass_bytes;
  split_to(r->in, &r->in_chunk, b, 0);
  r->in_chunk = {0, 0};
  for (int ch = 0; ch < r->channels; ++ch) {
    SjChunk data, rest;
    SJ_SplitChunk(&r->out_chunk[ch], n * 2, &data, &rest);
    // The callback sees the samples before the put, while this record still holds the chunk.
    if (r->data_fn)
      qz_fn_call_target<void(uint32_t, int32_t, uint32_t, int32_t)>(r->data_fn, qz_fn_sig_parse("viiii"))(
          r->data_obj, ch, data.data, data.length);
    if (data.length > 0) sj_put(r->out[ch], 1, &data);
    if (rest.length > 0) sj_unget(r->out[ch], 0, &rest);
    r->out_chunk[ch] = {0, 0};
  }
  r->samples += n;
  r->stream_samples += n;
  r->trap_samples += n;
  r->bytes += b;
  r->trap_bytes += b;
  adxb_reset(r->dec);
}

void decode_exec(AdxSjdRecord* r) {
  AdxbRecord* d = dec_of(r);
  // A non-zero status means that a pass is under way with its chunks held, so no new one is
  // started.
  if (d->status == 0) {
    decexec_start(r);
    if (r->status != kAdxSjdDecoding || d->status == 0) return;
  }
  func_005389b0(r->dec);
  if (d->status == kAdxbStatusError) {
    // A stream this program does not decode ends as failed; its input stays where it is.
    if (r->in_chunk.length > 0) sj_unget(r->in, 1, &r->in_chunk);
    r->in_chunk = {0, 0};
    r->status = kAdxSjdError;
    return;
  }
  if (d->status == 3) decexec_end(r);
}

// Works in two rounds so that the channels stay in step: the first takes and returns a chunk per
// channel to find the shortest, the second moves that same amount on each. For 100 samples (200
// bytes) with 180 and 120 bytes available, both channels move 120 bytes and the result is 60.
int32_t adjust_output(AdxSjdRecord* r, int32_t line, int32_t samples, bool zero) {
  int32_t c = samples * 2;
  for (int ch = 0; ch < r->channels; ++ch) {
    SjChunk k;
    get(r->out[ch], line, 0x7FFFFFFF, &k);
    if (k.length > 0) sj_unget(r->out[ch], line, &k);
    c = std::min(c, k.length);
  }
  if (c < 2) return 0;
  const int32_t n = c / 2;
  for (int ch = 0; ch < r->channels; ++ch) {
    SjChunk k;
    get(r->out[ch], line, n * 2, &k);
    // Silence takes free space, clears it and puts it as data; a discard takes data and puts it
    // back as free space.
    if (zero) {
      memset(qz_g2h(k.data), 0, static_cast<size_t>(k.length));
      sj_put(r->out[ch], 1, &k);
    } else {
      sj_put(r->out[ch], 0, &k);
    }
  }
  return n;
}

}  // namespace

void func_00541d48() {
  const uint32_t count = qz_guest_read32(kAdxSjdInitCount);
  // Calls are counted, and only the one that finds a zero count clears the records; later calls
  // leave live decoders alone.
  if (count == 0) {
    func_00537790();
    memset(qz_g2h(kAdxSjdRecords), 0, sizeof(AdxSjdRecord) * kCount);
  }
  qz_guest_write32(kAdxSjdInitCount, count + 1);
}
QZ_NATIVE(0x541D48, func_00541d48, "v");

// Resets counters, limits and pending silence. The status, the held chunks, link_mode, discard and
// the callbacks are left as they are.
void adxsjd_reset(GuestAddress sjd) {
  AdxSjdRecord* r = rec(sjd);
  if (!r) return;
  r->trap = -1;
  r->trap_samples = r->trap_bytes = 0;
  r->header_length = 0;
  r->samples = r->bytes = 0;
  r->max_pass = 2147483647;
  r->stream_samples = 0;
  r->terminated = 0;
  r->silence = 0;
}
QZ_NATIVE(0x541DE8, adxsjd_reset, "vi");

// Returns 0 for a bad channel count, no output list, no free record or no decoder. A failure
// leaves the slot free, because in_use is set after everything else has succeeded.
GuestAddress ADXSJD_Create(GuestAddress in, int32_t channels, const GuestAddress* outs) {
  if (channels < 1 || channels > 2 || !outs) return 0;
  for (int i = 0; i < kCount; ++i) {
    const GuestAddress g = kAdxSjdRecords + i * sizeof(AdxSjdRecord);
    AdxSjdRecord* r = rec(g);
    if (r->in_use) continue;
    if (!qz_guest_range_ok(outs[0], sizeof(SjRingJoint))) return 0;
    const auto* ring = qz_guest_ptr<SjRingJoint>(outs[0]);
    // Only the first output ring sizes the decoder, with byte sizes halved into samples, so the
    // second channel's ring needs the same layout.
    const GuestAddress dec = func_00537890(channels, ring->buffer, ring->size / 2, ring->size / 2 + ring->extra / 2);
    if (!dec) return 0;
    memset(r, 0, sizeof *r);
    adxb_set_write_area(dec, qz_fn_h2g_sig(reinterpret_cast<const void*>(&adxsjd_get_wr), "ppppp"), g);
    r->dec = dec;
    r->in = in;
    r->channels = static_cast<uint8_t>(channels);
    for (int ch = 0; ch < channels; ++ch) r->out[ch] = outs[ch];
    r->trap = -1;
    r->max_pass = 2147483647;
    r->status = kAdxSjdWaiting;
    r->in_use = 1;
    return g;
  }
  return 0;
}
QZ_NATIVE(0x541E28, ADXSJD_Create, "iiip");

void adxsjd_destroy(GuestAddress sjd) {
  AdxSjdRecord* r = rec(sjd);
  if (!r || !r->in_use) return;
  adxb_destroy(r->dec);
  // Clearing the record also frees its slot. The joints are not touched and stay with whoever made
  // them.
  memset(r, 0, sizeof *r);
}

int32_t func_00542010(GuestAddress sjd, GuestAddress joint) {
  AdxSjdRecord* r = rec(sjd);
  if (!r) return 0;
  r->in = joint;
  AdxbRecord* d = dec_of(r);
  // The AHX decoder is not carried out here, so no attached AHX decoder takes the joint.
  if (d->ac3) {
    if (const GuestAddress fn = qz_guest_read32(kAdxbAc3JointHook))
      qz_fn_call_target<void(uint32_t, uint32_t)>(fn, qz_fn_sig_parse("vii"))(d->ac3, joint);
  }
  return 0;
}
QZ_NATIVE(0x542010, func_00542010, "iii");

int32_t ADXSJD_GetSfreq(GuestAddress sjd) { return func_00537f38(rec(sjd)->dec); }
int32_t ADXSJD_GetBlkSmpl(GuestAddress sjd) { return dec_of(rec(sjd))->block_samples; }
// Either loop point being non-zero counts as one loop.
int32_t ADXSJD_GetNumLoop(GuestAddress sjd) { return dec_of(rec(sjd))->loop_start_sample || dec_of(rec(sjd))->loop_end_sample ? 1 : 0; }
int32_t ADXSJD_GetLpStartPos(GuestAddress sjd) { return dec_of(rec(sjd))->loop_start_sample; }
int32_t ADXSJD_GetLpEndPos(GuestAddress sjd) { return dec_of(rec(sjd))->loop_end_sample; }
QZ_NATIVE(0x543100, ADXSJD_GetSfreq, "ii");
QZ_NATIVE(0x543148, ADXSJD_GetBlkSmpl, "ii");
QZ_NATIVE(0x5431A8, ADXSJD_GetNumLoop, "ii");
QZ_NATIVE(0x5431D8, ADXSJD_GetLpStartPos, "ii");
QZ_NATIVE(0x543220, ADXSJD_GetLpEndPos, "ii");

// Takes up to 16384 bytes of free space per channel into out_chunk, which decexec_end later
// settles.
void* adxsjd_get_wr(void* object, int32_t* w, int32_t* r_out, int32_t* x) {
  auto* r = static_cast<AdxSjdRecord*>(object);
  for (int ch = 0; ch < r->channels; ++ch) get(r->out[ch], 0, kOutWant, &r->out_chunk[ch]);
  // Position and room come from channel 0 in samples: a chunk 4096 bytes into the buffer gives
  // 2048, and a full 16384-byte chunk gives 8192 unless max_pass is lower. With a trap at 1000 and
  // 960 samples counted, the trap room is 40.
  const auto* ring = qz_guest_ptr<SjRingJoint>(r->out[0]);
  *w = static_cast<int32_t>((r->out_chunk[0].data - ring->buffer) / 2);
  *r_out = std::min(r->out_chunk[0].length / 2, r->max_pass);
  // Mend: a trap already passed gives no room (a negative one made negative sample counts).
  *x = r->trap < 0 ? kNoTrapRoom : std::max(0, r->trap - r->trap_samples);
  return nullptr;
}

int32_t func_00542c70(GuestAddress sjd) {
  AdxSjdRecord* r = rec(sjd);
  if (!r || r->silence < 1) return 0;
  jqnat_cover("ADXSJD pass: pad silence");
  svm_lock();
  const int32_t n = adjust_output(r, 0, r->silence, true);
  svm_unlock();
  // What did not fit stays pending for the next step.
  r->silence -= n;
  return n;
}
QZ_NATIVE(0x542C70, func_00542c70, "ii");

int32_t func_00542dc0(GuestAddress sjd) {
  AdxSjdRecord* r = rec(sjd);
  if (!r || r->discard < 1) return 0;
  jqnat_cover("ADXSJD pass: discard samples");
  svm_lock();
  const int32_t n = adjust_output(r, 1, r->discard, false);
  svm_unlock();
  r->discard -= n;
  return n;
}
QZ_NATIVE(0x542DC0, func_00542dc0, "ii");

int32_t func_00542bc8(GuestAddress sjd) {
  AdxSjdRecord* r = rec(sjd);
  if (!r || !r->in_use) return 0;
  // Silence goes in before decoding so that it precedes this step's samples; the discard comes
  // after, so it can already drop them. Both still run once the stream has ended or failed.
  func_00542c70(sjd);
  if (r->status == kAdxSjdWaiting)
    decode_prep(r);
  else if (r->status == kAdxSjdDecoding)
    decode_exec(r);
  func_00542dc0(sjd);
  return r->discard;
}
QZ_NATIVE(0x542BC8, func_00542bc8, "ii");
