// The ADX output layer on mixer streams.
#include "platform/sound/axrna.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/guestlib/gport.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/kernel.h"
#include "platform/runtime/registry.h"
#include "platform/sound/mixer.h"
#include "platform/sound/sj.h"

namespace {

// Feeds decoded PCM from guest sound joints into host mixer streams, one stream for each handle in
// a block of guest memory. A created handle is driven by two switches: transfer lets the server
// step move samples from the joints to the stream, and play starts the voice and the clock. The
// server first advances each playing handle's consumed count from the VBLANK count, then refills
// the stream by the room this leaves. Consumed is therefore a clock figure, not the mixer's own
// count, and it never passes the frames written. The entry points at the end translate guest
// addresses and forward to these functions.
GuestAddress g_block = 0;
int g_uses = 0;
GuestAddress g_err_fn = 0, g_err_obj = 0;

// The block is allocated on first use and then kept for good, so handle addresses held by guest
// code stay valid across Finish and Init. A failed allocation gives null and is tried again on the
// next call, so callers must test the result.
AxrnaHandle* handles() {
  if (!g_block) g_block = qz_gport_alloc(sizeof(AxrnaHandle) * kAxrnaHandles, 16);
  return g_block ? qz_guest_ptr<AxrnaHandle>(g_block) : nullptr;
}
SndVoice* stream_of(const AxrnaHandle* h) { return reinterpret_cast<SndVoice*>(static_cast<uintptr_t>(h->stream)); }
// Total frames committed so far: those the mixer has taken plus those still queued. The mixer
// moving frames from one part to the other leaves the sum alone, so only new writes advance it. It
// is a 32-bit running count and may wrap.
uint32_t write_position(const AxrnaHandle* h) {
  SndVoice* s = stream_of(h);
  return qzsnd_stream_consumed(s) + qzsnd_stream_data(s);
}
uint32_t vblank_count() { return qz_guest_read32(kAdxtVblankCount); }

// Without a registered function the text is dropped. The callback is guest code, so it receives
// the registered object and a guest address of the text, not the host pointer.
void report(const char* text) {
  if (!g_err_fn) return;
  qz_fn_call_target<void(uint32_t, uint32_t)>(g_err_fn, qz_fn_sig_parse("vii"))(g_err_obj, qz_gport_str(text));
}

// Must run after a change of volume, pan or active count. Channels at or above the active count
// get zero gain on both sides, so they fall silent although the stream keeps their slots.
void compute_gains(AxrnaHandle* h) {
  for (int i = 0; i < h->channels; ++i) {
    float l = 0, r = 0;
    if (i < h->active) qzsnd_cri_gains(h->volume, h->pan[i], &l, &r);
    qzsnd_voice_set_gain(stream_of(h), i, l, r);
  }
}

}  // namespace

// The clock before its rounding, in units of 512 / 48,000 s. Linux adaptation: the formula
// counts V at 29.97 a second (1.5640640640640642 units per half count), but the player's blank
// count and this program's VBLANK tick V at every VBLANK; the units per half count follow the
// program's VBLANK period instead, so that a playing stream's consumed position keeps pace with
// the samples the mixer consumes.
static double clock_units(uint32_t v) {
  // One count of V is two half counts. With a period of 1/60 s, for example, a half count is 93.75
  // / 60 / 2 = 0.78125 units, so each VBLANK adds 1.5625 units, which is 800 frames at 48,000 Hz.
  constexpr double kUnitsPerHalfCount = 48000.0 / 512.0 * (double(kKtVblankPeriodNs) / 1e9) / 2.0;
  return (2.0 * v + 203.0) * kUnitsPerHalfCount - 0.93675;
}
int64_t axrna_clock(uint32_t v) { return static_cast<int64_t>(std::floor(clock_units(v))); }
GuestAddress axrna_block() { return handles() ? g_block : 0; }
SndVoice* axrna_stream(const AxrnaHandle* h) { return stream_of(h); }

// Init and Finish calls are counted. Only the first Init clears the handles; a nested one must
// not, as it would wipe handles in use and lose their streams.
void AXRNA_Init() {
  if (g_uses++ == 0 && handles()) std::memset(handles(), 0, sizeof(AxrnaHandle) * kAxrnaHandles);
}
void AXRNA_Finish() {
  // An unmatched Finish is ignored, and while other users remain only the count drops. The last
  // one destroys the voices before clearing the block, because the handles hold the only pointers
  // to them here.
  if (g_uses == 0 || --g_uses > 0) return;
  AxrnaHandle* hs = handles();
  if (!hs) return;
  for (int i = 0; i < kAxrnaHandles; ++i)
    if (hs[i].in_use && hs[i].stream) qzsnd_voice_destroy(stream_of(&hs[i]));
  std::memset(hs, 0, sizeof(AxrnaHandle) * kAxrnaHandles);
}
void AXRNA_EntryErrFunc(GuestAddress function, GuestAddress object) {
  g_err_fn = function;
  g_err_obj = object;
}

AxrnaHandle* AXRNA_Create(uint32_t a, uint32_t b) {
  // The two arguments are accepted in either order: a value above 4095 in the first place is taken
  // as the joint array's address, otherwise it is the channel count. So (2, array) and (array, 2)
  // create the same handle.
  const GuestAddress array = a > 4095 ? a : b;
  const int32_t channels = static_cast<int32_t>(a > 4095 ? b : a);
  if (channels < 1 || channels > 8 || !array || !qz_g2h(array)) {
    report("E02080801 AXRNA_Create: parameter error");
    return nullptr;
  }
  AxrnaHandle* hs = handles();
  AxrnaHandle* h = nullptr;
  for (int i = 0; hs && i < kAxrnaHandles && !h; ++i)
    if (!hs[i].in_use) h = &hs[i];
  if (!h) {
    report("E02080802 AXRNA_Create: no free handle");
    return nullptr;
  }
  // The handle is cleared but not marked in use until the stream exists, so a failed stream
  // creation leaves the slot free for the next call.
  std::memset(h, 0, sizeof *h);
  SndVoice* s = qzsnd_stream_create(channels, kAxrnaStreamFrames);
  if (!s) {
    report("E02080803 AXRNA_Create: no free voice");
    return nullptr;
  }
  // The stream pointer is stored first because the gain and position helpers below reach the
  // stream through the handle.
  h->stream = reinterpret_cast<uintptr_t>(s);
  h->in_use = 1;
  h->channels = h->active = channels;
  h->bits = 16;
  h->rate = 44100;
  for (int i = 0; i < channels; ++i) {
    h->joints[i] = qz_guest_read32(array + 4 * i);
    // Two channels start at pan -15 and 15, left and right apart; any other channel count starts
    // with every pan at 0.
    h->pan[i] = channels == 2 ? (i == 0 ? -15 : 15) : 0;
  }
  qzsnd_voice_set_rate(s, 44100);
  compute_gains(h);
  // Starting consumed at the write position makes the new handle report no data and the full 8192
  // frames of room.
  h->consumed = h->ref_position = write_position(h);
  return h;
}

// A null or already destroyed handle is ignored. Clearing the whole handle also clears in_use,
// which returns the slot to AXRNA_Create.
void AXRNA_Destroy(AxrnaHandle* h) {
  if (!h || !h->in_use) return;
  if (h->stream) qzsnd_voice_destroy(stream_of(h));
  std::memset(h, 0, sizeof *h);
}

void AXRNA_SetPlaySw(AxrnaHandle* h, int32_t on) {
  if (!h || !h->in_use) return;
  const int32_t was = h->play;
  h->play = on != 0;
  qzsnd_voice_play(stream_of(h), h->play);
  // Only the change from stopped to playing sets the clock reference; repeating the call while
  // playing must not, or the consumed count would be held back again.
  if (!was && h->play) {
    const uint32_t v = vblank_count();
    h->last_count = v;
    h->ref_position = h->consumed;
    // The reference lies 6 or 7 units ahead of the present clock, depending on the rounding.
    // Consumed therefore stands still for at least 6 * 512 / 48,000 s, or 64 ms, after the start.
    h->ref_clock = static_cast<int64_t>(std::floor(clock_units(v) + 6.2525));
  } else if (was && !h->play && !h->trans) {
    // Queued frames are flushed only if transfer is already off, so a stop with transfer on keeps
    // them for the next start. After the flush consumed is set to the write position, so that no
    // data is reported.
    qzsnd_stream_flush(stream_of(h));
    h->consumed = h->ref_position = write_position(h);
  }
}
void AXRNA_SetTransSw(AxrnaHandle* h, int32_t on) {
  if (h && h->in_use) h->trans = on != 0;
}

int32_t AXRNA_GetNumRoom(AxrnaHandle* h) {
  if (!h || !h->in_use) return 0;
  // Running counts compared by signed difference, so the 32-bit wrap does no harm.
  const int32_t room = static_cast<int32_t>(h->consumed + kAxrnaReported - write_position(h));
  return room > 0 ? room : 0;
}
int32_t AXRNA_GetNumData(AxrnaHandle* h) {
  if (!h || !h->in_use) return 0;
  return static_cast<int32_t>(write_position(h) - h->consumed);
}

void AXRNA_ExecServer() {
  AxrnaHandle* hs = handles();
  if (!hs) return;
  const uint32_t v = vblank_count();
  const int64_t c = axrna_clock(v);
  for (int i = 0; i < kAxrnaHandles; ++i) {
    AxrnaHandle* h = &hs[i];
    if (!h->in_use || !h->stream) continue;
    SndVoice* s = stream_of(h);
    // After a gap of more than 64 VBLANKs between server calls, the clock restarts from the
    // present consumed position. Otherwise the whole gap would be counted as played at once. The
    // unsigned subtraction also holds across a wrap of the count.
    if (h->play && v - h->last_count > 64) {
      h->ref_position = h->consumed;
      h->ref_clock = c;
    }
    h->last_count = v;
    // The target is computed from the fixed reference, not added up step by step, so rounding
    // errors do not accumulate. Ten units at 44,100 Hz give 10 * 44,100 * 512 / 48,000 = 4704
    // frames past ref_position.
    if (h->play && c > h->ref_clock) {
      // Mend: the target is worked out in 64 bits (32 bits overflow after about 2 s), then
      // truncated to the 32-bit running count; counts compare by signed difference.
      const uint32_t target_raw =
          static_cast<uint32_t>((c - h->ref_clock) * int64_t(h->rate) * 512 / 48000) + h->ref_position;
      const uint32_t wp = write_position(h);
      // The target is held at the write position when the clock runs ahead of the data, so
      // AXRNA_GetNumData cannot go negative here. The next test lets consumed move forward only.
      const uint32_t target = static_cast<int32_t>(target_raw - wp) > 0 ? wp : target_raw;
      if (static_cast<int32_t>(target - h->consumed) > 0) h->consumed = target;
    }
    if (!h->trans) continue;
    // The amount is the smallest of the reported room, the stream's real room and what each active
    // joint holds, at two bytes a sample. Taking the minimum over the joints keeps the channels in
    // step.
    int32_t n = std::min<int32_t>(AXRNA_GetNumRoom(h), static_cast<int32_t>(qzsnd_stream_room(s)));
    for (int j = 0; j < h->active; ++j) n = std::min(n, sj_num(h->joints[j], 1) / 2);
    if (n <= 0) continue;
    if (!axrna_transfer(s, h->joints, h->active, n)) report("E02080804 AXRNA_ExecServer: short chunk");
  }
}

bool axrna_transfer(SndVoice* s, const GuestAddress* joints, int channels, int32_t n) {
  bool whole = true;
  for (int j = 0; j < channels; ++j) {
    int32_t done = 0;
    // A joint may hand out the data in several chunks. For n = 1000, a first chunk of 1200 bytes
    // fills frames 0 to 599, and the next request asks for the remaining 800 bytes, written from
    // frame 600.
    while (done < n) {
      SjChunk chunk{};
      sj_get(joints[j], 1, (n - done) * 2, &chunk);
      if (chunk.length <= 0) break;
      const int32_t frames = chunk.length / 2;
      qzsnd_stream_write(s, j, static_cast<uint32_t>(done), qz_guest_ptr<int16_t>(chunk.data), static_cast<uint32_t>(frames));
      done += frames;
      // The chunk goes back only after its samples are copied, since the joint may then reuse that
      // memory.
      sj_put(joints[j], 0, &chunk);
    }
    if (done < n) whole = false;
  }
  // One commit after all channels are written makes the frames available together. It covers n
  // frames even when a channel came up short, so the channels keep a common position.
  qzsnd_stream_commit(s, static_cast<uint32_t>(n));
  return whole;
}

void AXRNA_DiscardData(AxrnaHandle* h, int32_t frames) {
  if (!h || !h->in_use || frames <= 0) return;
  const uint32_t dropped = qzsnd_stream_discard(stream_of(h), static_cast<uint32_t>(frames));
  // The reference moves with consumed. If only consumed moved, the clock's target would lie behind
  // it and the count would stall until the clock had covered the dropped frames.
  h->consumed += dropped;
  h->ref_position += dropped;
}
void AXRNA_SetSfreq(AxrnaHandle* h, int32_t rate) {
  if (!h || !h->in_use) return;
  h->rate = rate;
  qzsnd_voice_set_rate(stream_of(h), rate);
}
int32_t AXRNA_GetSfreq(AxrnaHandle* h) { return h ? h->rate : 0; }
void AXRNA_SetOutVol(AxrnaHandle* h, int32_t volume) {
  if (!h || !h->in_use) return;
  h->volume = volume;
  compute_gains(h);
}
int32_t AXRNA_GetOutVol(AxrnaHandle* h) { return h ? h->volume : 0; }
void AXRNA_SetOutPan(AxrnaHandle* h, int32_t channel, int32_t pan) {
  if (!h || !h->in_use || channel < 0 || channel > 7) return;
  h->pan[channel] = pan;
  compute_gains(h);
}
int32_t AXRNA_GetOutPan(AxrnaHandle* h, int32_t channel) {
  return h && channel >= 0 && channel <= 7 ? h->pan[channel] : 0;
}
void AXRNA_SetNumChan(AxrnaHandle* h, int32_t n) {
  // The count cannot exceed the channels the stream was created with. Channels left out are muted
  // and the server no longer reads their joints.
  if (!h || !h->in_use || n < 1 || n > h->channels) return;
  h->active = n;
  compute_gains(h);
}
void AXRNA_SetBitPerSmpl(AxrnaHandle* h, int32_t bits) {
  if (h) h->bits = bits;
}
void AXRNA_SetAdjsfreqFlg(AxrnaHandle* h, int32_t flag) {
  if (h) h->adjust_flag = flag;
}
void AXRNA_SetStmHdInfo(AxrnaHandle* h, void* info) {
  if (h) h->header_info = info ? qz_h2g(info) : 0;
}

// ---- The middleware's entry points ----
namespace {
AxrnaHandle* of(GuestAddress h) { return h ? qz_guest_ptr<AxrnaHandle>(h) : nullptr; }
GuestAddress to_guest(AxrnaHandle* h) { return h ? qz_h2g(h) : 0; }
}  // namespace

void func_005419c0() { AXRNA_Init(); }
QZ_NATIVE(0x5419C0, func_005419c0, "v");
void func_005419d8() { AXRNA_Finish(); }
QZ_NATIVE(0x5419D8, func_005419d8, "v");
GuestAddress ADXRNA_Create(uint32_t a, uint32_t b) { return to_guest(AXRNA_Create(a, b)); }
QZ_NATIVE(0x5419F8, ADXRNA_Create, "iii");
void ADXRNA_Destroy(GuestAddress h) {
  // Play is switched off while transfer may still be on, so the flush in AXRNA_SetPlaySw is
  // skipped in that case; the voice is destroyed just below anyway. A zero address passes through
  // all three calls as null.
  AXRNA_SetPlaySw(of(h), 0);
  AXRNA_SetTransSw(of(h), 0);
  AXRNA_Destroy(of(h));
}
QZ_NATIVE(0x541A10, ADXRNA_Destroy, "vi");
void ADXRNA_SetTransSw(GuestAddress h, int32_t on) { AXRNA_SetTransSw(of(h), on); }
QZ_NATIVE(0x541A78, ADXRNA_SetTransSw, "vii");
void ADXRNA_SetPlaySw(GuestAddress h, int32_t on) { AXRNA_SetPlaySw(of(h), on); }
QZ_NATIVE(0x541A90, ADXRNA_SetPlaySw, "vii");
// The handle is ignored: the count is always 0 at a rate of 48000. Either pointer may be null.
void ADXRNA_GetTime(GuestAddress, int32_t* count, int32_t* rate) {
  if (count) *count = 0;
  if (rate) *rate = 48000;
}
QZ_NATIVE(0x541AA8, ADXRNA_GetTime, "vipp");
int32_t ADXRNA_GetNumData(GuestAddress h) { return AXRNA_GetNumData(of(h)); }
QZ_NATIVE(0x541AC0, ADXRNA_GetNumData, "ii");
int32_t ADXRNA_GetNumRoom(GuestAddress h) { return AXRNA_GetNumRoom(of(h)); }
QZ_NATIVE(0x541AD8, ADXRNA_GetNumRoom, "ii");
void func_00541b28() { AXRNA_ExecServer(); }
QZ_NATIVE(0x541B28, func_00541b28, "v");
void ADXRNA_SetNumChan(GuestAddress h, int32_t n) { AXRNA_SetNumChan(of(h), n); }
QZ_NATIVE(0x541B58, ADXRNA_SetNumChan, "vii");
void ADXRNA_SetSfreq(GuestAddress h, int32_t r) { AXRNA_SetSfreq(of(h), r); }
QZ_NATIVE(0x541B70, ADXRNA_SetSfreq, "vii");
void func_00541b88(GuestAddress h, int32_t v) { AXRNA_SetOutVol(of(h), v); }
QZ_NATIVE(0x541B88, func_00541b88, "vii");
void func_00541ba0(GuestAddress h, int32_t c, int32_t p) { AXRNA_SetOutPan(of(h), c, p); }
QZ_NATIVE(0x541BA0, func_00541ba0, "viii");
void ADXRNA_SetOutBalance(GuestAddress, int32_t) {}
QZ_NATIVE(0x541BB8, ADXRNA_SetOutBalance, "vii");
void ADXRNA_SetBitPerSmpl(GuestAddress h, int32_t b) { AXRNA_SetBitPerSmpl(of(h), b); }
QZ_NATIVE(0x541BD0, ADXRNA_SetBitPerSmpl, "vii");
void func_00541c60(GuestAddress h, int32_t f) { AXRNA_DiscardData(of(h), f); }
QZ_NATIVE(0x541C60, func_00541c60, "vii");
void FUN_00541c80() {}
QZ_NATIVE(0x541C80, FUN_00541c80, "v");
void FUN_00541cb8() {}
QZ_NATIVE(0x541CB8, FUN_00541cb8, "v");
void FUN_00541cc0() {}
QZ_NATIVE(0x541CC0, FUN_00541cc0, "v");
void ADXRNA_SetStmHdInfo(GuestAddress h, void* info) { AXRNA_SetStmHdInfo(of(h), info); }
QZ_NATIVE(0x541CC8, ADXRNA_SetStmHdInfo, "vip");
int32_t qzsnd_adxt_set_category(GuestAddress player, int32_t category) {
  if (!player || (player & 3) || !qz_guest_range_ok(player + 12, 4)) return -1;
  const GuestAddress rna = qz_guest_read32(player + 12);
  const GuestAddress block = axrna_block();
  if (!block || rna < block) return -1;
  const uint32_t off = rna - block;
  // The address must be the exact start of one of the 16 handles of 144 bytes. Offset 288 is
  // handle 2, 300 falls inside a handle and is refused, and 2304 would be handle 16, past the end.
  if (off % sizeof(AxrnaHandle) != 0 || off / sizeof(AxrnaHandle) >= uint32_t(kAxrnaHandles)) return -1;
  const AxrnaHandle* h = of(rna);
  if (!h->in_use || !h->stream) return -1;
  qzsnd_voice_set_category(stream_of(h), category);
  return 0;
}
QZ_HOSTFN(qzsnd_adxt_set_category, "iii");

// Unlike ADXRNA_Destroy, this entry destroys the handle directly without turning the switches off
// first.
void axrna_destroy_g(GuestAddress h) { AXRNA_Destroy(of(h)); }
QZ_NATIVE(0x560AF8, axrna_destroy_g, "vi");
void axrna_trans_g(GuestAddress h, int32_t on) { AXRNA_SetTransSw(of(h), on); }
QZ_NATIVE(0x560C88, axrna_trans_g, "vii");
void axrna_play_g(GuestAddress h, int32_t on) { AXRNA_SetPlaySw(of(h), on); }
QZ_NATIVE(0x560D20, axrna_play_g, "vii");
