// The ADX player: handles, start and stop, time, pause, pan, volume, loop and the server.
#include "platform/sound/adxt.h"
#include "platform/sound/lsc.h"

#include <cmath>
#include <cstring>

#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "platform/disc/partition.h"
#include "platform/sound/adxb.h"
#include "platform/sound/adxf.h"
#include "platform/sound/adxm.h"
#include "platform/sound/adxsjd.h"
#include "platform/sound/adxstm.h"
#include "platform/sound/axrna.h"
#include "platform/sound/jqnat.h"
#include "platform/sound/middleware.h"
#include "platform/sound/sj.h"
#include "platform/sound/svm.h"

namespace {

// Plays encoded sound through a chain kept in each handle: file sectors or memory bytes reach an
// input joint, a decoder turns them into 16-bit samples in one output joint per channel, and an
// output record carries those to the renderer. A start stops the handle, sets its input and leaves
// it waiting for the stream header; the status then advances as the server runs. A server pass
// steps the decoders, then the handles, then the renderer. ADXT_Init has to come first, because it
// clears the handle table and registers the server. Play time comes from sample counts, or from a
// blank counter corrected against them.
constexpr int32_t kOutSamples = 8192, kOutMirror = 96, kOutStride = kOutSamples + kOutMirror;
constexpr int32_t kOutBytes = kOutStride * 2;  // 16,576
// The input ring needs 36 mirror bytes past its end. The 292 bytes held back from the work area
// leave room for them even when the ring takes up every whole sector of the rest.
constexpr int32_t kInMirror = 36, kWorkReserve = 292, kMinInput = 2048;

// Address 0 becomes a null pointer, which the entry points test before they touch the handle.
AdxtHandle* hnd(GuestAddress g) { return g ? qz_guest_ptr<AdxtHandle>(g) : nullptr; }
AxrnaHandle* rna(const AdxtHandle* h) { return h->rna ? qz_guest_ptr<AxrnaHandle>(h->rna) : nullptr; }
int32_t word(GuestAddress at) { return static_cast<int32_t>(qz_guest_read32(at)); }
void set_word(GuestAddress at, int32_t v) { qz_guest_write32(at, static_cast<uint32_t>(v)); }
void report(const char* text) { svm_call_err1(text); }
AdxSjdRecord* sjd_of(const AdxtHandle* h) { return h->sjd ? qz_guest_ptr<AdxSjdRecord>(h->sjd) : nullptr; }

// Holds the middleware lock for a scope, so an early return also gives it back.
struct Locked {
  Locked() { svm_lock(); }
  ~Locked() { svm_unlock(); }
};

// The player's server registered with the server manager.
int32_t player_server(uint32_t) {
  func_00549ec8();
  return 0;
}
int32_t fs_server(uint32_t) { return func_0053e0e0(); }
// The further middleware server (type 5): the console side runs its sound-processor requests
// there; in this program those are answered by the server emulation, so it has no work here.
int32_t type5_server(uint32_t) { return 0; }

GuestAddress host_fn(const void* fn, const char* sig) { return qz_fn_h2g_sig(fn, sig); }

// Falls back to 16 without a decoder or when the decoder reports no positive width, so callers can
// divide by the result.
int32_t out_bits(const AdxtHandle* h) {
  const int32_t bits = h->sjd ? ADXB_GetOutBps(sjd_of(h)->dec) : 16;
  return bits > 0 ? bits : 16;
}
// Needs h->sjd to be set, as it is in a handle that func_00547c18 returned.
AdxbRecord* dec_of(const AdxtHandle* h) { return qz_guest_ptr<AdxbRecord>(sjd_of(h)->dec); }
// The decoder keeps no default pan or volume of an ADX stream: both are 0 (pan "not set").
int32_t default_pan(const AdxtHandle*, int32_t) { return -128; }
int32_t default_volume(const AdxtHandle*) { return 0; }

}  // namespace

// Counted: the first call sets up the parts, the handle table and the servers, and later calls
// only rewrite the identity word and raise the count. A repeated setup would wipe handles that are
// playing.
void ADXT_Init() {
  qz_guest_write32(kAdxtIdentityWord, 0x7C2268);
  if (word(kAdxtInitCount) == 0) {
    if (word(kAdxmSetupCount) == 0) set_word(kAdxmSetupCleared, 0);
    set_word(kAdxmSetupCount, word(kAdxmSetupCount) + 1);
    func_00565550();
    {
      Locked lock;
      func_00561870();
      func_00562288();
      func_00562e90();
      set_word(kAdxbErrorWord, 0);
      func_00545c78();
      func_00541d48();
      func_0053b080();
      AXRNA_Init();
      func_0055dc88();
    }
    // Cleared before the player's server is registered below, so its first pass finds no handle in
    // use.
    std::memset(qz_g2h(kAdxtHandles), 0, sizeof(AdxtHandle) * kAdxtHandleCount);
    func_00565058(2, 1, host_fn(reinterpret_cast<const void*>(&player_server), "ii"), 0, 0);
    set_word(kAdxtFsSlot, func_00564e38(4, host_fn(reinterpret_cast<const void*>(&fs_server), "ii"), 0, 0));
    set_word(kAdxtType5Slot, func_00564e38(5, host_fn(reinterpret_cast<const void*>(&type5_server), "ii"), 0, 0));
    set_word(kAdxtVcount, 0);
    set_word(kAdxtMonoFlag, 0);
    set_word(kAdxtDefaultFreq, 60);
    set_word(kAdxtLastFreq, 60);
  }
  set_word(kAdxtInitCount, word(kAdxtInitCount) + 1);
}
QZ_NATIVE(0x53EA90, ADXT_Init, "v");

// Builds the whole chain inside the caller's work area: the output buffers from the first 64-byte
// boundary, then the input ring. It returns 0 on bad arguments, when no handle is free, or when a
// part can't be made. The caller keeps the work area alive until ADXT_Destroy, because the joints
// point into it.
GuestAddress func_00547c18(int32_t channels, GuestAddress work, int32_t bytes) {
  // Mend: only 1 or 2 channels fit the handle's two output joints, and the output buffers must
  // lie inside the work; anything else takes the bad-argument path. An input buffer below one
  // sector (the sound control sizes memory players with none) is not made: such a handle starts
  // from memory only.
  const GuestAddress a = (work + 63) & ~63u;
  // Worked in 64 bits so that a large address plus a size can't wrap. With an aligned work area of
  // 100,000 bytes and 2 channels, the outputs take 33,152 and the reserve 292, which leaves 66,556
  // for input.
  const int64_t in_bytes = int64_t(work) + bytes - kWorkReserve - (int64_t(a) + int64_t(channels) * kOutBytes);
  const bool outputs_fit = int64_t(a) + int64_t(channels) * kOutBytes <= int64_t(work) + bytes;
  if (channels < 1 || channels > 2 || bytes < 0 || !work || !outputs_fit) {
    jqnat_cover("ADXT Create: bad argument");
    report("E02080901 ADXT_Create: parameter error");
    return 0;
  }
  GuestAddress g = 0;
  for (int i = 0; i < kAdxtHandleCount && !g; ++i) {
    const GuestAddress at = kAdxtHandles + i * sizeof(AdxtHandle);
    if (!hnd(at)->in_use) g = at;
  }
  if (!g) {
    report("E02080902 ADXT_Create: no free handle");
    return 0;
  }
  AdxtHandle* h = hnd(g);
  std::memset(h, 0, sizeof *h);
  h->channels = static_cast<uint8_t>(channels);
  h->out_buf = a;
  h->out_len = kOutSamples;
  h->out_stride = kOutStride;
  h->in_buf = a + channels * kOutBytes;
  h->in_mirror = kInMirror;
  h->in_end = work + bytes;
  const bool input = in_bytes >= kMinInput;
  if (input) {
    // Rounded down to whole sectors, the unit the stream controller reads: 66,556 becomes 65,536,
    // or 32 sectors.
    h->in_size = static_cast<int32_t>(in_bytes) & ~2047;
    h->in_ring = func_005623e0(h->in_buf, h->in_size, kInMirror);
    h->in_joint = h->in_ring;
    h->stm = h->in_ring ? func_00546010(h->in_ring, h->in_size / 2048) : 0;
  } else {
    jqnat_cover("ADXT Create: no input buffer, memory input only");
  }
  // A handle without an input buffer is still good here; with one, both the ring and the stream
  // controller must exist.
  bool ok = !input || (h->in_ring && h->stm);
  for (int c = 0; c < channels && ok; ++c) {
    h->out[c] = func_005623e0(a + c * kOutBytes, kOutSamples * 2, kOutMirror * 2);
    ok = h->out[c] != 0;
  }
  if (ok) h->sjd = ADXSJD_Create(h->in_joint, channels, h->out);
  ok = ok && h->sjd;
  if (ok) {
    // The output record over the output joints: a joint array in the handle's unused words.
    const GuestAddress array = g + offsetof(AdxtHandle, out);
    h->rna = ADXRNA_Create(array, static_cast<uint32_t>(channels));
    ok = h->rna != 0;
  }
  if (!ok) {
    jqnat_cover("ADXT Create: a part could not be made");
    // ADXT_Destroy ignores a handle that is not in use, so the flag is set first to make it
    // release the parts that were made.
    h->in_use = 1;
    ADXT_Destroy(g);
    return 0;
  }
  Locked lock;
  h->in_sectors = static_cast<int16_t>(h->in_size / 2048);
  // The fill target in sectors, 85 % of the ring rounded down: 32 sectors give 27. adxt_start_sjd
  // turns it back into bytes.
  h->threshold = static_cast<uint16_t>(static_cast<float>(h->in_sectors) * 0.85f);
  h->svr_freq = word(kAdxtDefaultFreq);
  for (int c = 0; c < channels; ++c) h->pan[c] = -128;
  h->loop_sw = 1;
  h->file_defaults = 1;
  // Set last and under the lock, so the server, which takes the same lock, doesn't step a
  // half-built handle.
  h->in_use = 1;
  return g;
}
QZ_NATIVE(0x547C18, func_00547c18, "iiii");

// Turns off transfer and play before it discards what the renderer holds, so no new data follows
// the discarded data. The parts themselves stay, ready for another start. It also runs on a partly
// built handle, hence the tests for a missing record or decoder.
void func_005485d8(GuestAddress g) {
  AdxtHandle* h = hnd(g);
  if (!h) return;
  Locked lock;
  if (AxrnaHandle* r = rna(h)) {
    AXRNA_SetTransSw(r, 0);
    AXRNA_SetPlaySw(r, 0);
    AXRNA_DiscardData(r, AXRNA_GetNumData(r));
  }
  if (AdxSjdRecord* s = sjd_of(h)) s->status = 0;
  // Only a joint made by ADXT_StartMem is released. The handle's own ring lives until
  // ADXT_Destroy, and putting in_joint back to the ring keeps a second stop from releasing the
  // memory joint twice.
  if (h->input_kind == 2 && h->in_joint && h->in_joint != h->in_ring) {
    jqnat_cover("ADXT Stop: a memory input's joint released");
    func_00561ab0(h->in_joint);
    h->in_joint = h->in_ring;
  }
  h->status = kAdxtStopped;
}
QZ_NATIVE(0x5485D8, func_005485d8, "vi");

// The full stop, used by the starts and by ADXT_Destroy. The hook runs first, while the handle
// still has its old status and input; then the file is released from the stream controller and the
// common stop follows.
void func_005486a8(GuestAddress g) {
  AdxtHandle* h = hnd(g);
  if (!h) {
    report("E02080903 ADXT_Stop: parameter error");
    return;
  }
  if (const GuestAddress hook = qz_guest_read32(kAdxtStopHook)) {
    jqnat_cover("ADXT Stop: the stop hook ran");
    qz_fn_call_target<void(uint32_t)>(hook, qz_fn_sig_parse("vi"))(g);
  }
  if (h->stm) ADXSTM_ReleaseFile(h->stm);
  func_005485d8(g);
}
QZ_NATIVE(0x5486A8, func_005486a8, "vi");

// Stops first, then takes the chain apart from its users to its joints: renderer record, decoder
// and stream controller go before the joints they work on. Clearing the handle at the end frees
// its slot, and a second call on it returns at once.
void ADXT_Destroy(GuestAddress g) {
  AdxtHandle* h = hnd(g);
  if (!h || !h->in_use) return;
  func_005486a8(g);
  if (h->rna) ADXRNA_Destroy(h->rna);
  if (h->sjd) adxsjd_destroy(h->sjd);
  if (h->stm) {
    // The end-of-stream callback is removed before the controller is destroyed, so it isn't called
    // for a handle that is going away.
    ADXSTM_EntryEosFunc(h->stm, 0, 0);
    ADXSTM_Destroy(h->stm);
  }
  Locked lock;
  for (int c = 0; c < 2; ++c)
    if (h->out[c]) func_005624e0(h->out[c]);
  if (h->in_ring) func_005624e0(h->in_ring);
  std::memset(h, 0, sizeof *h);
}
QZ_NATIVE(0x548078, ADXT_Destroy, "vi");

// The common second half of a start: it puts the output joints and decoder back to their starting
// state, ties the decoder to the given input and zeroes the time fields. Callers stop the handle
// beforehand, since this overwrites in_joint without releasing the old one.
void adxt_start_sjd(GuestAddress g, GuestAddress joint) {
  AdxtHandle* h = hnd(g);
  if (!h || !h->in_use) return;
  for (int c = 0; c < h->channels; ++c) func_005625b0(h->out[c]);
  adxsjd_reset(h->sjd);
  func_00542010(h->sjd, joint);
  h->in_joint = joint;
  // Starting the decoder joint: it waits for the stream header again.
  sjd_of(h)->status = kAdxSjdWaiting;
  h->status = kAdxtHeader;
  h->ready = 0;
  h->time_base = h->sample_offset = h->loop_pos = 0;
  h->vcount_base = word(kAdxtVcount);
  // Only the handle's own ring is fed by the stream controller; a memory joint already holds all
  // its data. For a 32-sector ring the fill target is 27 * 2,048 = 55,296 bytes and the largest
  // chunk is the whole ring.
  if (joint == h->in_ring && h->stm) {
    ADXSTM_SetBufSize(h->stm, h->threshold * 2048, h->in_size);
    ADXSTM_SetEos(h->stm, word(kAdxtEosSector));
  }
}
QZ_NATIVE(0x548318, adxt_start_sjd, "vii");

namespace {
// A start from a file's sector range through the stream controller into the input ring.
void start_file(GuestAddress g, GuestAddress name, GuestAddress dir, int32_t first, int32_t sectors, uint8_t kind) {
  AdxtHandle* h = hnd(g);
  if (!h->in_ring) {
    report("E02080915 ADXT_Start: the handle has no input buffer for a file");
    return;
  }
  func_005486a8(g);
  func_005625b0(h->in_ring);
  ADXSTM_BindFileNw(h->stm, name, dir, first, sectors);
  ADXSTM_Start(h->stm);
  h->input_kind = kind;
  adxt_start_sjd(g, h->in_ring);
}
}  // namespace

void ADXT_StartFname(GuestAddress g, GuestAddress name) {
  AdxtHandle* h = hnd(g);
  if (!h || !h->in_use || !name) {
    report("E02080904 ADXT_StartFname: parameter error");
    return;
  }
  // The range starts at sector 0 with the no-limit count, so the file's own end closes the stream.
  start_file(g, name, 0, 0, kStmNoLimit, 0);
}
QZ_HOSTFN(ADXT_StartFname, "vii");

void ADXT_StartMem(GuestAddress g, GuestAddress data, int32_t bytes) {
  AdxtHandle* h = hnd(g);
  if (!h || !h->in_use || !data || bytes <= 0) {
    report("E02080910 ADXT_StartMem: parameter error");
    return;
  }
  // The stop comes first because it may release the joint of an earlier memory start. If no new
  // joint is free, the handle is left stopped.
  func_005486a8(g);
  const GuestAddress joint = func_005619b8(data, bytes);
  if (!joint) {
    report("E02080911 ADXT_StartMem: no free memory joint");
    return;
  }
  h->input_kind = 2;
  adxt_start_sjd(g, joint);
}
QZ_HOSTFN(ADXT_StartMem, "viii");

// Starts from a member of a loaded archive partition: the stream controller reads the member's
// sectors of the partition's file.
void ADXT_StartAfs(GuestAddress g, int32_t partition, int32_t file_id) {
  AdxtHandle* h = hnd(g);
  if (!h || !h->in_use) {
    report("E02080912 ADXT_StartAfs: parameter error");
    return;
  }
  GuestAddress name = 0, image = 0;
  int32_t first = -1, sectors = -1;
  // The lookup comes before any stop, so an unknown member leaves the present playback running.
  if (qzpc_adxf_partition_file_info(partition, file_id, &name, &image, &first, &sectors) != 0) {
    report("E02080913 ADXT_StartAfs: no such file in the partition");
    return;
  }
  start_file(g, name, image, first, sectors, 1);
}
QZ_HOSTFN(ADXT_StartAfs, "viii");

// Starts from member `index` of an archive image in guest memory ("AFS\0", the member count, then
// {offset, size} pairs from the image's start).
void ADXT_StartMemIdx(GuestAddress g, GuestAddress data, int32_t index) {
  AdxtHandle* h = hnd(g);
  // Compares four bytes, the closing zero included.
  const bool archive = data && std::memcmp(qz_g2h(data), "AFS", 4) == 0;
  const uint32_t count = archive ? qz_guest_read32(data + 4) : 0;
  if (!h || !h->in_use || !archive || index < 0 || static_cast<uint32_t>(index) >= count) {
    report("E02080914 ADXT_StartMemIdx: parameter error");
    return;
  }
  // The pairs start 8 bytes in, 8 bytes each: for index 3 the offset is at data + 32 and the size
  // at data + 36.
  const uint32_t offset = qz_guest_read32(data + 8 + 8 * static_cast<uint32_t>(index));
  const uint32_t bytes = qz_guest_read32(data + 12 + 8 * static_cast<uint32_t>(index));
  // Subtracting the size from the limit avoids an overflow that offset + bytes could have.
  if (bytes == 0 || bytes > 0x7FFFFFFFu || offset > 0x7FFFFFFFu - bytes) {
    report("E02080914 ADXT_StartMemIdx: parameter error");
    return;
  }
  ADXT_StartMem(g, data + offset, static_cast<int32_t>(bytes));
}
QZ_HOSTFN(ADXT_StartMemIdx, "viii");

// Takes at most one status step per call: header, prepare, playing, decoding ended, play ended. A
// stopped, finished or failed handle stays as it is until the next start.
void adxt_exec_handle(GuestAddress g) {
  AdxtHandle* h = hnd(g);
  AdxSjdRecord* s = h ? sjd_of(h) : nullptr;
  AxrnaHandle* r = h ? rna(h) : nullptr;
  if (!s || !r) return;
  switch (h->status) {
    case kAdxtHeader:
      if (s->status == kAdxSjdError) {
        h->status = kAdxtError;
      } else if (s->status == kAdxSjdDecoding || s->status == kAdxSjdEnded) {
        // The rate is known only once the header is decoded, so it is set before transfer to the
        // renderer begins. The callback below runs inside the server pass, with the lock held.
        AXRNA_SetSfreq(r, ADXSJD_GetSfreq(h->sjd));
        AXRNA_SetTransSw(r, 1);
        h->status = kAdxtPrep;
        if (const GuestAddress cb = qz_guest_read32(kAdxtHeaderCb))
          qz_fn_call_target<void(uint32_t)>(cb, qz_fn_sig_parse("vi"))(g);
      }
      break;
    case kAdxtPrep:
      if (s->status == kAdxSjdError) {
        h->status = kAdxtError;
        break;
      }
      // Enough output is half an output buffer in channel 0's joint, or the decoding ended.
      if ((sj_num(h->out[0], 1) / 2 >= kOutSamples / 2 || s->status == kAdxSjdEnded) && !h->wait_play) {
        h->ready = 1;
        h->status = kAdxtPlaying;
        // A handle paused before this point becomes playing with its play switch off;
        // func_0054a400 turns the switch on at the resume.
        if (!h->paused) {
          AXRNA_SetPlaySw(r, 1);
          h->time_base = 0;
          h->vcount_base = word(kAdxtVcount);
        }
      }
      break;
    case kAdxtPlaying:
      if (s->status == kAdxSjdEnded) h->status = kAdxtDecEnd;
      break;
    case kAdxtDecEnd:
      // Decoding ends before the sound does, so both the output joint and the renderer must have
      // run empty.
      if (sj_num(h->out[0], 1) == 0 && AXRNA_GetNumData(r) == 0) h->status = kAdxtPlayEnd;
      break;
    default:
      break;
  }
}

// The order lets one pass carry data through: decoders fill the output joints, handles react to
// the new decoder status, and the renderer then takes the samples. The guard is nonzero during a
// pass, 1 to 3 by stage, and turns away a nested call.
void func_00549ec8() {
  Locked lock;
  if (word(kAdxtGuard) != 0) return;
  set_word(kAdxtGuard, 1);
  for (int i = 0; i < 16; ++i) {
    const GuestAddress s = kAdxSjdRecords + i * sizeof(AdxSjdRecord);
    if (qz_guest_ptr<AdxSjdRecord>(s)->in_use) func_00542bc8(s);
  }
  set_word(kAdxtGuard, 2);
  for (int i = 0; i < kAdxtHandleCount; ++i) {
    const GuestAddress g = kAdxtHandles + i * sizeof(AdxtHandle);
    if (hnd(g)->in_use) adxt_exec_handle(g);
  }
  set_word(kAdxtGuard, 3);
  AXRNA_ExecServer();
  // At a server rate of 50 or less the renderer gets a second pass to make up for the rarer calls.
  if (word(kAdxtLastFreq) <= 50) {
    jqnat_cover("ADXT ExecServer: second renderer pass");
    AXRNA_ExecServer();
  }
  set_word(kAdxtGuard, 0);
}
QZ_NATIVE(0x549EC8, func_00549ec8, "v");
void ADXT_ExecServer() { func_00549ec8(); }

// Meant to be called once per blank: the count it raises is the clock of the nonzero time modes.
void ADXT_VsyncProc() {
  set_word(kAdxtVcount, word(kAdxtVcount) + 1);
  func_00549ec8();
}

int32_t func_00549bb0(GuestAddress g, int32_t channel) {
  AdxtHandle* h = hnd(g);
  if (!h || channel < 0 || channel >= h->channels) {
    report("E02080905 ADXT_GetNumSmplObuf: parameter error");
    return -1;
  }
  return sj_num(h->out[channel], 1) / 2;
}
QZ_NATIVE(0x549BB0, func_00549bb0, "iii");

void func_005489a0(GuestAddress g, int32_t* samples, int32_t* rate) {
  AdxtHandle* h = hnd(g);
  int32_t n = 0, f = 1;
  if (h && (h->status == kAdxtPlaying || h->status == kAdxtDecEnd)) {
    AdxSjdRecord* s = sjd_of(h);
    // Samples heard so far are those decoded minus those still waiting in the renderer and the
    // output joint. With 48,000 decoded, 2,048 in the renderer and 8,192 bytes in the joint, the
    // result is 41,856 before the offsets.
    n = s->samples + h->sample_add - AXRNA_GetNumData(rna(h)) - sj_num(h->out[0], 1) / 2 + h->sample_offset;
    f = ADXSJD_GetSfreq(h->sjd);
  } else if (h && h->status == kAdxtPlayEnd) {
    jqnat_cover("ADXT GetTimeSfreq2: memory input");
    n = sjd_of(h)->samples * (16 / out_bits(h)) + h->sample_offset;
    f = ADXSJD_GetSfreq(h->sjd);
  }
  if (h) n += h->time_offset;
  // The waiting data can exceed the decoded count plus offsets, so a negative time becomes 0. The
  // rate is at least 1 because callers divide by it.
  if (samples) *samples = n < 0 ? 0 : n;
  if (rate) *rate = f > 0 ? f : 1;
}
QZ_NATIVE(0x5489A0, func_005489a0, "vipp");

int32_t adxt_GetTime(GuestAddress g, int32_t* time, int32_t* units) {
  AdxtHandle* h = hnd(g);
  if (!h || !time || !units) {
    report("E02080906 ADXT_GetTime: parameter error");
    return 0;
  }
  const int32_t mode = word(kAdxtTimeMode);
  if (mode == 0) {
    func_005489a0(g, time, units);
    return *units;
  }
  jqnat_cover("ADXT GetTime: blank-count time mode");
  qz_guest_write32(kAdxtDrift, 0);
  const int32_t ups = word(kAdxtUnitsPerSec);
  int32_t t = 0;
  if (h->status == kAdxtPlaying || h->status == kAdxtDecEnd) {
    // One blank counts as 100 units, which lets 59.94 blanks a second be the whole number 5,994.
    // While paused, only the base counts.
    t = h->time_base + (h->paused ? 0 : (word(kAdxtVcount) - h->vcount_base) * 100);
    int32_t samples, rate;
    set_word(kAdxtTimeMode, 0);
    func_005489a0(g, &samples, &rate);
    set_word(kAdxtTimeMode, mode);
    const float secs = static_cast<float>(samples) / static_cast<float>(rate);
    // Milliseconds by which the sample clock leads. At 5,994 units, 600 blanks are 60,000 units or
    // 10.01 s; 484,800 samples at 48,000 Hz are 10.1 s, so the drift is about 90 ms.
    const float drift = (secs - static_cast<float>(t) / static_cast<float>(ups)) * 1000.0f;
    std::memcpy(qz_g2h(kAdxtDrift), &drift, 4);
    if (std::fabs(drift) > 60.0f) {
      jqnat_cover("ADXT GetTime: the two clocks differ by more than 60 ms");
      // Rebases the blank clock on the sample clock, here at 60,539 units. This call still returns
      // the old value; the correction shows from the next one.
      h->time_base = static_cast<int32_t>(secs * static_cast<float>(ups));
      h->vcount_base = word(kAdxtVcount);
    }
  } else if (h->status == kAdxtPlayEnd) {
    jqnat_cover("ADXT GetTime: memory input");
    const int32_t rate = ADXSJD_GetSfreq(h->sjd);
    const float total = static_cast<float>(sjd_of(h)->samples * (16 / out_bits(h)));
    t = static_cast<int32_t>(total / static_cast<float>(rate > 0 ? rate : 1) * static_cast<float>(ups)) + 1 + h->time_base;
  }
  *time = t + h->time_offset;
  *units = ups;
  return ups;
}
QZ_NATIVE(0x548B38, adxt_GetTime, "iipp");

void ADXT_SetTimeMode(int32_t mode) {
  set_word(kAdxtTimeMode, mode);
  // Units are hundredths of a blank: 59.94 a second in mode 1 and 50 in mode 2. Other modes keep
  // the present unit.
  set_word(kAdxtUnitsPerSec, mode == 1 ? 5994 : mode == 2 ? 5000 : word(kAdxtUnitsPerSec));
}

void ADXT_SetSvrFreq(GuestAddress g, int32_t freq) {
  if (AdxtHandle* h = hnd(g)) h->svr_freq = freq;
  // Set even for a null handle, and shared: it decides for the whole server whether the second
  // renderer pass runs.
  set_word(kAdxtLastFreq, freq);
}

void func_0054a400(GuestAddress g, int32_t on) {
  AdxtHandle* h = hnd(g);
  if (!h) {
    report("E02080907 ADXT_Pause: parameter error");
    return;
  }
  // A repeated call must not rebase the clock, so an unchanged switch ends here.
  if (h->paused == on) return;
  Locked lock;
  jqnat_cover("ADXT Pause: the switch changed");
  h->paused = static_cast<uint8_t>(on);
  if (h->status == kAdxtPlaying || h->status == kAdxtDecEnd) {
    AXRNA_SetPlaySw(rna(h), on ? 0 : 1);
    if (!on) h->vcount_base = word(kAdxtVcount);
    int32_t samples, rate;
    const int32_t mode = word(kAdxtTimeMode);
    set_word(kAdxtTimeMode, 0);
    func_005489a0(g, &samples, &rate);
    set_word(kAdxtTimeMode, mode);
    // Both pausing and resuming move the base to the sample clock's time, so the blank clock
    // stands still during a pause and goes on from there. 96,000 samples at 48,000 Hz become
    // 11,988 units at 5,994.
    h->time_base = static_cast<int32_t>(static_cast<float>(samples) / static_cast<float>(rate) *
                                        static_cast<float>(word(kAdxtUnitsPerSec)));
  }
}
QZ_NATIVE(0x54A400, func_0054a400, "vii");

void ADXT_SetOutPan(GuestAddress g, int32_t channel, int32_t pan) {
  AdxtHandle* h = hnd(g);
  if (!h || channel < 0 || channel >= h->channels) {
    report("E02080908 ADXT_SetOutPan: parameter error");
    return;
  }
  int32_t out = 0;
  if (h->file_defaults) {
    const int32_t def = default_pan(h, channel) == -128 ? 0 : default_pan(h, channel);
    if (def) jqnat_cover("ADXT SetOutPan: the file's default pan");
    out = def;
  }
  // Mono output overrides both the file's default and the requested pan.
  if (word(kAdxtMonoFlag)) {
    jqnat_cover("ADXT SetOutPan: mono output");
    out = 0;
  } else if (pan == -128) {
    jqnat_cover("ADXT SetOutPan: automatic pan");
    // Automatic pan spreads a stereo pair to -15 and 15 around the default; a single channel stays
    // at it.
    if (h->channels == 2) out += channel == 0 ? -15 : 15;
  } else {
    out += pan;
  }
  // Keeps the pan as requested, -128 included, not the resolved value sent to the renderer.
  h->pan[channel] = static_cast<int16_t>(pan);
  AXRNA_SetOutPan(rna(h), channel, out);
}
QZ_NATIVE(0x5491B0, ADXT_SetOutPan, "viii");

void func_005494c0(GuestAddress g, int32_t volume) {
  AdxtHandle* h = hnd(g);
  if (!h) {
    report("E02080909 ADXT_SetOutVol: parameter error");
    return;
  }
  h->volume = static_cast<int16_t>(volume);
  int32_t v = volume;
  if (h->file_defaults) {
    jqnat_cover("ADXT SetOutVol: the file's default volume");
    v += default_volume(h);
  }
  AXRNA_SetOutVol(rna(h), v);
}
QZ_NATIVE(0x5494C0, func_005494c0, "vii");

int32_t func_0054a178(GuestAddress g, int32_t on) {
  AdxtHandle* h = hnd(g);
  if (!h) return 0;
  h->loop_sw = static_cast<uint8_t>(on);
  // Loop bounds are rounded up to whole sectors: a start at byte 5,000 becomes 6,144 and an end at
  // 20,000 becomes 20,480, a span of 14,336.
  const int32_t s = (dec_of(h)->loop_start_byte + 2047) & ~2047;
  const int32_t l = ((dec_of(h)->loop_end_byte + 2047) & ~2047) - s;
  // With no loop both bounds round to the same sector, and this also keeps the divisions below
  // from dividing by zero.
  if (l <= 0) {
    h->loop_pos = 0;
    return 0;
  }
  jqnat_cover("ADXT SetLpFlg: a loop span");
  // The input position is the decoder's byte count plus what still waits in the input joint. At
  // 40,000 the example above has passed 2 whole spans, which is returned, and loop_pos is the
  // start of the present one, 34,816.
  const int32_t p = sjd_of(h)->bytes + (h->in_joint ? sj_num(h->in_joint, 1) : 0);
  h->loop_pos = p - (p - s) % l;
  return (p - s) / l;
}
QZ_NATIVE(0x54A178, func_0054a178, "iii");
