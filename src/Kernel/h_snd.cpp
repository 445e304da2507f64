// The sound service: the channel records over the audio layer's handles, the BGM table, the front
// records of the bank slots, the cue forwarders and the "H_AfsSetProc" voice-archive task.
#include "Kernel/h_snd.h"

#include <cstdio>
#include <cstring>

#include "Kernel/h_cdvd.h"
#include "Kernel/main.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/sound/middleware.h"
#include "platform/sound/sdr.h"
#include "platform/sound/sound.h"

// Keeps one record for each sound channel and turns play, stop and status requests into calls on
// the audio layer through the sPlatform table. A play operation fills the record, then play() and
// H_Snd_StartChannel start it: channel 0 reuses a handle made at start-up, while channels 2 to 4
// get a new one for each start. H_Snd_Init has to run first, because it allocates the work areas
// those handles need. H_Snd_Update then drives everything over time: it steps the audio server,
// advances the bank slots and ends or restarts sounds by their status. The voice-archive task is a
// separate state machine that runs in its own task update.
HSndChannel sChannels[kSndChannels] = {};
// Indexed by channel number. H_Snd_Init fills entries 0, 2, 3 and 4; start_stream_channel rewrites
// part of an entry before it creates a handle from it.
AcsSndCreateParams sBackendControls[kSndUsedChannels] = {};
// Guest address of each channel's work area, with its byte size in sChannelData1. Both are 0 when
// the allocation failed, and create_handle then gives no handle.
GuestAddress sChannelData0[8] = {};
uint32_t sChannelData1[8] = {};
HSndSlotWork sSlotWork[kSndComSlots] = {};
// Only the first word of a row carries a name address, and 0 there means the id has no file; the
// other two words are set to 0.
GuestAddress sBgmAdxStrings[kSndBgmRows][3] = {};

namespace {

constexpr const char* kUnit = "h_snd";
constexpr size_t kNameBytes = sizeof HSndChannel::name;
constexpr uint32_t kAfsTaskPriority = 6335;

// ---- The platform's calls ----

const HSndPlatformCalls kPlatformCalls = {
    func_0057f768,
    func_0054cfe8,
    func_0054d468,
    func_005497b0,
    func_00540ec0,
    func_0054d4b8,
    func_0054d4f0,
    func_0054d528,
    func_0054d080,
    func_0054d030,
    func_0054d060,
    func_0054d148,
    func_0054d100,
    func_0054d118,
    func_0054d130,
    func_0054d208,
    func_0054d1a8,
    func_0054d220,
    func_0054d238,
    func_0054d250,
    func_0054d2b0,
    func_0054d2e0,
    [](GuestAddress h, const char* path) { H_Cdvd_StreamOpenHandle(qz_g2h(h), path); },
    [](GuestAddress h, const char* name) { func_0054d0a0(qz_g2h(h), name); },
    func_0054d0b8,
    func_0054d0d0,
    func_0054d0e8,
    func_0053c268,
    func_00512868,
    func_005129c0,
    func_0051d5b0,
    func_0051d6f8,
    func_0050b690,
    func_0050b710,
    sceSifSetDma,
    H_Cdvd_PartitionFileMissing,
};
// Never null: H_Snd_UsePlatform puts the real table back when it is given null, so callers use it
// without a test.
const HSndPlatformCalls* sPlatform = &kPlatformCalls;

// ---- The BGM table ----

// The file names behind the table (ids 19 to 115 are "<id>.ADX"), in the program's image.
char sBgmNumbered[kSndBgmRows][8];

// Several ids share a file: 0 and 1 give "01.ADX", 33 gives "26.ADX", 41 gives "THEME.ADX", and 3
// gives null. An id in none of the lists is named after its number, so 19 gives "19.ADX".
const char* bgm_name_of(int id) {
  static constexpr int kLoop[] = {2, 4, 5, 6, 8, 10, 12, 14, 16, 18, 26, 33, 34};
  static constexpr int kNone[] = {3, 7, 9, 11, 13, 15, 17};
  static constexpr int kTheme[] = {41, 42, 47, 48, 49, 57, 58, 59, 64, 65, 66, 67, 68, 69};
  if (id == 0 || id == 1) return "01.ADX";
  for (int i : kLoop)
    if (i == id) return "26.ADX";
  for (int i : kNone)
    if (i == id) return nullptr;
  for (int i : kTheme)
    if (i == id) return "THEME.ADX";
  // The text needs static storage because the table keeps its guest address. A three-digit id such
  // as 115 gives "115.ADX", seven characters and the terminator, which fills the 8 bytes exactly.
  snprintf(sBgmNumbered[id], sizeof sBgmNumbered[id], "%d.ADX", id);
  return sBgmNumbered[id];
}

// The unit's static-data initialiser, run once the guest memory exists.
void qz_ginit_1() {
  for (int id = 0; id < kSndBgmRows; ++id) {
    const char* name = bgm_name_of(id);
    sBgmAdxStrings[id][0] = name ? qz_h2g(name) : 0;
    sBgmAdxStrings[id][1] = sBgmAdxStrings[id][2] = 0;
  }
}
// Names can be turned into guest addresses only when guest memory exists, so the static
// constructor below merely registers the initialiser to run at that time.
void qz_gireg_1() { qz_guest_on_init(qz_ginit_1); }
struct Registration {
  Registration() { qz_gireg_1(); }
} const registration;

// The table's name of a BGM id, or null for an id outside the table or a row without a name.
const char* bgm_row_name(int32_t id) {
  if (id < 0 || id >= kSndBgmRows || !sBgmAdxStrings[id][0]) return nullptr;
  return static_cast<const char*>(qz_g2h(sBgmAdxStrings[id][0]));
}

// ---- Channels ----

// Restarts in a row of each channel's failing sound.
int sRestarts[kSndChannels] = {};

// The record of a channel number taken as 16 bits, or null beyond the sixteen records.
HSndChannel* channel_at(int32_t channel) {
  // The cast makes negative numbers large: -1 becomes 65535 and yields null, while 0x10002 wraps
  // to channel 2.
  const auto n = static_cast<uint16_t>(channel);
  return n < kSndChannels ? &sChannels[n] : nullptr;
}
// The operations that check the channel number refuse one above 5.
bool addressed(int32_t channel) { return static_cast<uint16_t>(channel) < kSndUsedChannels; }

// Copies a name into a channel record; false (with a line) when it does not fit.
bool set_name(HSndChannel* c, const char* name) {
  // A null name counts as empty and clears the field. A refused name leaves the record's earlier
  // name untouched.
  const size_t n = name ? std::strlen(name) : 0;
  if (n >= kNameBytes) {  // mend: the copy is bounded; an over-long name plays nothing
    fprintf(stderr, "qzsnd: sound name of %zu characters refused (at most %zu): %.64s...\n", n, kNameBytes - 1,
            name);
    return false;
  }
  // Clearing the whole field also supplies the terminator, since the copy below takes only the n
  // characters of the name.
  std::memset(c->name, 0, kNameBytes);
  if (name) std::memcpy(c->name, name, n);
  return true;
}

// The handle, kind and name stay, so channel 0 can start again on the same handle.
void clear_stopped(HSndChannel* c) {
  c->active = 0;
  c->request = 0;
  c->id = -1;
}

// An inactive channel is left alone, so stopping twice makes no second backend call.
void stop_active(HSndChannel* c) {
  if (!c->active) return;
  sPlatform->stop(c->handle);
  clear_stopped(c);
}

void fill_record(AcsSndCreateParams* r, uint32_t buffer, uint32_t channels, uint32_t rate, uint8_t klass) {
  std::memset(r, 0, sizeof *r);
  r->bufferParameter = buffer;
  r->audioChannels = channels;
  r->rate = rate;
  r->streams = 1;
  r->klass = klass;
}

// Work area of a channel, allocated once at start-up.
void allocate_work(int channel) {
  // The backend computes the size from the creation parameters, so fill_record has to run for this
  // channel before this call.
  AcsSndCreateParams* r = &sBackendControls[channel];
  const int32_t size = sPlatform->work_size(r);
  void* work = size > 0 ? kwln::sg_malloc(static_cast<uint32_t>(size), kSndAllocHint) : nullptr;
  if (!work) fprintf(stderr, "qzsnd: no memory for the work of sound channel %d; it stays silent\n", channel);
  sChannelData0[channel] = work ? qz_h2g(work) : 0;
  sChannelData1[channel] = work ? static_cast<uint32_t>(size) : 0;
}

GuestAddress create_handle(int channel) {
  if (!sChannelData0[channel]) return 0;  // no work, no handle
  return sPlatform->create(&sBackendControls[channel], qz_g2h(sChannelData0[channel]),
                           static_cast<int32_t>(sChannelData1[channel]));
}

// Starts the track of c->id on the existing handle and sets its level, fades and switch delay anew
// for each start. The file comes from the table row, not from c->name.
int32_t start_bgm_channel(HSndChannel* c) {
  const char* row = bgm_row_name(c->id);
  if (!row) {  // mend: an id without a file name plays nothing
    fprintf(stderr, "qzsnd: BGM id %d has no file; nothing is played\n", c->id);
    c->active = 0;
    c->request = 0;
    return 1;
  }
  const GuestAddress h = c->handle;
  // The level depends on a guest memory word that H_Snd_Init sets to 0; the value 1 selects the
  // battle voice level.
  sPlatform->level(h, qz_guest_read32(kSndBattleVoiceWord) == 1 ? kSndBgmBattleVoiceLevel : kSndBgmLevel);
  char name[kNameBytes] = {};
  // The row name gets a "BGM:" prefix, so id 2 is started as "BGM:26.ADX".
  snprintf(name, sizeof name, "BGM:%s", row);
  // A pause left on the handle is lifted before the new track starts, because the handle outlives
  // the track.
  if (sPlatform->is_paused(h)) sPlatform->pause(h, 0);
  // Id 61 changes over faster than the others: fade-out 1 instead of 30, and switch delay 10
  // instead of 55.
  const bool quick = c->id == 61;
  sPlatform->fade_in(h, 1);
  sPlatform->fade_out(h, quick ? 1 : 30);
  sPlatform->switch_delay(h, quick ? 10 : 55);
  sPlatform->start_name(h, name);
  sPlatform->loop(h, 1);
  c->active = 1;
  c->request = 1;
  return 1;
}

// Channels 2 to 4: a new handle in the channel's work for every start.
int32_t start_stream_channel(int channel, HSndChannel* c) {
  // The old handle has to go first, because the new one is created in the same work area.
  if (c->handle) {
    sPlatform->destroy(c->handle);
    c->handle = 0;
  }
  AcsSndCreateParams* r = &sBackendControls[channel];
  // Channel 2 is set up as class 2, mono, with buffer parameter 3; channels 3 and 4 as class 3,
  // stereo, with 2. The kind may then override these values, so the switch has to follow them.
  r->klass = channel == 2 ? 2 : 3;
  r->options[0] = r->options[1] = r->options[2] = 0;
  r->bufferParameter = channel == 2 ? 3 : 2;
  r->audioChannels = channel == 2 ? 1 : 2;
  r->rate = 24000;
  // Sounds played from memory need no stream, so their kinds set streams to 0. An archive in
  // memory also forces class 3 and stereo, whatever the channel.
  switch (c->kind) {
    case kSndKindMemoryMono: r->audioChannels = 1; r->streams = 0; break;
    case kSndKindMemoryStereo: r->audioChannels = 2; r->streams = 0; break;
    case kSndKindMemoryAfs: r->klass = 3; r->audioChannels = 2; r->streams = 0; break;
    default: r->streams = 1; break;
  }
  c->handle = create_handle(channel);
  const GuestAddress h = c->handle;
  if (!h) {
    fprintf(stderr, "qzsnd: sound channel %d got no audio handle; nothing is played\n", channel);
    c->active = 0;
    c->request = 0;
    return 1;
  }
  sPlatform->fade_in(h, 0);
  // Only channel 4 fades out when stopped, unless a fade operation sets another length on the
  // handle first.
  sPlatform->fade_out(h, channel == 4 ? 90 : 0);
  // The kind decides which record fields count. For kSndKindAfs, index is the partition and id the
  // file within it; for kSndKindMemoryAfs, index is the entry within the image at data.
  switch (c->kind) {
    case kSndKindMemoryMono:
    case kSndKindMemoryStereo: sPlatform->start_memory(h, c->data, static_cast<int32_t>(c->dataSize)); break;
    case kSndKindMemoryAfs: sPlatform->start_memory_afs(h, c->data, static_cast<int32_t>(c->index)); break;
    case kSndKindAfs: sPlatform->start_afs(h, static_cast<int32_t>(c->index), c->id); break;
    case kSndKindName: sPlatform->start_name(h, c->name); break;
    default: sPlatform->start_stream(h, c->name); break;
  }
  // Memory sounds and the kinds handled by the default start are not set to loop here.
  if (c->kind == kSndKindFile || c->kind == kSndKindFile1 || c->kind == kSndKindAfs || c->kind == kSndKindName)
    sPlatform->loop(h, 1);
  c->active = 1;
  c->request = 1;
  return 1;
}

// A play operation's start of a new sound.
int32_t play(int32_t channel) {
  // The count is cleared here and not in H_Snd_StartChannel, because watch() restarts through that
  // function and would otherwise never reach its limit. The caller must already have checked the
  // channel number, as it indexes the array.
  sRestarts[static_cast<uint16_t>(channel)] = 0;
  return H_Snd_StartChannel(channel);
}

// One tick's watch of an active channel: a finished sound ends the channel, a failed one starts
// again with looping on.
void watch(int channel) {
  HSndChannel* c = &sChannels[channel];
  if (!c->active) return;
  const int32_t status = sPlatform->status(c->handle);
  // Status 3 means finished. Only the active mark is dropped; the handle stays until the next
  // start or stop needs it.
  if (status == 3) {
    c->active = 0;
    return;
  }
  // Status 2 ends a run of failures, so only restarts in a row count towards the limit.
  if (status == 2) sRestarts[channel] = 0;
  if (status != 4) return;
  // The id is kept here, unlike in clear_stopped, because the restart below reads it to find the
  // track or archive file.
  sPlatform->stop(c->handle);
  c->active = 0;
  c->request = 0;
  // Departure: a failing sound stops after kSndRestartLimit restarts in a row, not one a tick for ever, so waits end.
  if (++sRestarts[channel] > kSndRestartLimit) {
    fprintf(stderr, "qzsnd: sound channel %d (%s) kept failing; stopped after %d restarts\n", channel, c->name,
            kSndRestartLimit);
    sRestarts[channel] = 0;
    c->id = -1;
    return;
  }
  H_Snd_StartChannel(channel);
  // The start may have failed and cleared active, possibly leaving no handle, so looping is set
  // only when it succeeded.
  if (c->active) sPlatform->loop(c->handle, 1);
}

HSndAfsWork* afs_work(KwlnTask* task) { return static_cast<HSndAfsWork*>(kwlnTaskGetWorkData(task)); }

}  // namespace

// The pointer is kept, not a copy, so the table must outlive its use.
void H_Snd_UsePlatform(const HSndPlatformCalls* calls) { sPlatform = calls ? calls : &kPlatformCalls; }
const HSndPlatformCalls& hsnd_platform() { return *sPlatform; }

// ---- Start-up and the tick ----

void H_Snd_Init() {
  sPlatform->movie_init(nullptr);
  sPlatform->server_init();
  sPlatform->highlight_enable();
  sPlatform->server_frequency(30);

  fill_record(&sBackendControls[0], 3, 2, 48000, 1);
  allocate_work(0);
  // Channel 0 gets its only handle here; starting another BGM later does not create a new one.
  sChannels[0].handle = create_handle(0);
  const GuestAddress h = sChannels[0].handle;
  sPlatform->fade_in(h, 1);
  sPlatform->fade_out(h, 30);
  sPlatform->switch_delay(h, 35);
  sPlatform->volume_time(h, 15);
  sPlatform->highlight_depth(60);
  sPlatform->highlight_down(15);
  sPlatform->highlight_back(180);
  sPlatform->fade_hold(h, 10);

  fill_record(&sBackendControls[2], 3, 1, 24000, 2);
  allocate_work(2);
  fill_record(&sBackendControls[3], 2, 2, 24000, 3);
  allocate_work(3);
  fill_record(&sBackendControls[4], 2, 2, 24000, 3);
  allocate_work(4);
  // Channels 2 to 4 have their work areas now but no handle until their first start.
  for (int c = 2; c <= 4; ++c) sChannels[c].handle = 0;

  // The first H_Snd_Update moves each slot from new to idle, so H_Snd_IsBankSlotReady reports 0
  // until then.
  for (HSndSlotWork& f : sSlotWork) {
    f.state = kSndFrontNew;
    f.loaded = 0;
  }
  for (int i = 0; i < kSndChannels; ++i) {
    HSndChannel& c = sChannels[i];
    c.active = 0;
    c.reserved = 0;
    c.request = 0;
    c.previousId = -1;
    sRestarts[i] = 0;
  }
  // With this word at 0, BGM starts at its normal level.
  qz_guest_write32(kSndBattleVoiceWord, 0);
}

void H_Snd_Update() {
  sPlatform->server_step();
  func_0051db00(3, 128, 127, 127, 0);
  for (HSndSlotWork& f : sSlotWork) hsndSlotUpdate(&f);
  watch(0);
  // Channel 1 is left out, as H_Snd_StartChannel refuses it and it never stays active.
  for (int c = 2; c <= 5; ++c) watch(c);
}

// ---- BGM ----

int32_t H_Snd_PlayBgm(int32_t id) {
  HSndChannel* c = &sChannels[0];
  // A silent channel counts as id -1, so asking for the track that already plays returns at once
  // without restarting it, while the same id after a stop starts again.
  const int16_t current = c->active ? c->id : -1;
  if (current == static_cast<int16_t>(id)) return 1;
  if (!bgm_row_name(id)) {  // mend: ids without a file name are refused instead of read past
    fprintf(stderr, "qzsnd: BGM id %d has no file; nothing is played\n", id);
    return 1;
  }
  sPlatform->loop(c->handle, 1);
  c->active = 1;
  c->pauseArmed = 0;
  c->request = 1;
  c->previousId = c->id;
  c->id = static_cast<int16_t>(id);
  c->kind = kSndKindFile;
  set_name(c, bgm_row_name(id));
  // While the flag is set, the track is recorded and marked active, but no start is made here.
  if (!datGetFlag(kSndFlagBgmHeld)) play(0);
  return 1;
}

int32_t hsndQueueSound(int32_t id) { return H_Snd_PlayBgm(id); }

void H_Snd_StopBgm() { stop_active(&sChannels[0]); }

void H_Snd_StopBgmFade(int32_t frames) {
  // The length has to be set before the stop that uses it. It does not carry over to the next
  // track, since start_bgm_channel sets 1 or 30 again.
  sPlatform->fade_out(sChannels[0].handle, static_cast<int16_t>(frames));
  H_Snd_StopBgm();
}

int32_t H_Snd_GetCurrentBgmId() { return sChannels[0].active ? sChannels[0].id : -1; }

// The mask turns the -1 of a silent channel into 65535.
int32_t func_001099a0() { return H_Snd_GetCurrentBgmId() & 0xFFFF; }
QZ_NATIVE(0x1099A0, func_001099a0, "i");

// ---- Other channels ----

int32_t H_Snd_PlayFile(int32_t channel, const char* path) {
  // A refused channel returns 1 just like a started one, so the result does not tell whether
  // anything plays.
  if (!addressed(channel)) return 1;
  HSndChannel* c = channel_at(channel);
  // An over-long path returns before other fields change, so a sound already playing on the
  // channel goes on.
  if (!set_name(c, path)) return 1;
  c->kind = kSndKindFile;
  c->active = 1;
  c->id = 0;
  c->request = 0;
  return play(channel);
}

int32_t func_0010a410(int32_t channel, const char* name) {
  if (!addressed(channel)) return 1;
  HSndChannel* c = channel_at(channel);
  // Twice the name size lets an over-long name stay over-long after the prefix, so set_name
  // refuses it instead of playing a truncated one.
  char buffer[kNameBytes * 2] = {};
  snprintf(buffer, sizeof buffer, "BGM:%s", name);
  if (!set_name(c, buffer)) return 1;
  c->kind = kSndKindName;
  c->active = 1;
  c->id = 0;
  c->request = 0;
  return play(channel);
}
QZ_NATIVE(0x10A410, func_0010a410, "iip");

int32_t func_0010a2e0(int32_t partition, int32_t channel, int32_t fileId) {
  // This accepts the whole range of records, not just those below 6. H_Snd_StartChannel refuses
  // channels 1 and 5 to 15 and clears the active mark set here.
  HSndChannel* c = channel_at(channel);
  if (!c) return 1;  // beyond the records
  c->kind = kSndKindAfs;
  c->index = static_cast<uint32_t>(partition);
  c->id = static_cast<int16_t>(fileId);
  c->active = 1;
  c->request = 0;
  return play(channel);
}
QZ_NATIVE(0x10A2E0, func_0010a2e0, "iiii");

int32_t func_0010a240(int32_t channel, GuestAddress image, int32_t entry) {
  if (!addressed(channel)) return 1;
  HSndChannel* c = channel_at(channel);
  c->kind = kSndKindMemoryAfs;
  c->data = image;
  // Only the low 16 bits of the entry count, with their sign: 0xFFFF becomes -1, and the start
  // reads it back as -1.
  c->index = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(entry)));
  c->active = 1;
  c->request = 0;
  return play(channel);
}
QZ_NATIVE(0x10A240, func_0010a240, "iiii");

void H_Snd_StopChannelFade(int32_t channel, int32_t, int32_t frames) {
  if (!addressed(channel)) return;
  HSndChannel* c = channel_at(channel);
  if (!c->active) return;
  // The caller's length replaces the one set at the start, and must be on the handle before
  // stop_active stops it.
  sPlatform->fade_out(c->handle, frames);
  stop_active(c);
}

void func_00109e30(int32_t channel) {
  HSndChannel* c = channel_at(channel);
  if (!c || !c->active) return;
  sPlatform->fade_out(c->handle, 10);
  stop_active(c);
}
QZ_NATIVE(0x109E30, func_00109e30, "vi");

int32_t func_00109f60(int32_t channel, int32_t) {
  if (!addressed(channel)) return 1;
  stop_active(channel_at(channel));
  // Channel 0 is marked inactive with no stop call of its own, so H_Snd_GetCurrentBgmId gives -1
  // and a later H_Snd_PlayBgm of the same id is not taken as already playing.
  sChannels[0].active = 0;
  sChannels[0].request = 0;
  return 1;
}
QZ_NATIVE(0x109F60, func_00109f60, "iii");

// Channels 0, 1 and 5 report 0 even when active. For the rest, a status other than finished counts
// as playing, including a failed sound that watch() is about to restart.
int32_t H_Snd_IsChannelPlaying(int32_t channel) {
  const HSndChannel* c = channel_at(channel);
  const auto n = static_cast<uint16_t>(channel);
  if (!c || n == 0 || n == 1 || n == 5 || !c->active) return 0;
  return sPlatform->status(c->handle) != 3 ? 1 : 0;
}

int32_t func_00109170() { return 0; }
QZ_NATIVE(0x109170, func_00109170, "i");

// Starts whatever the record already describes, so the caller has to fill it in first. The result
// is 1 whether or not a sound starts.
int32_t H_Snd_StartChannel(int32_t channel) {
  const auto n = static_cast<uint16_t>(channel);
  HSndChannel* c = channel_at(channel);
  if (!c) return 1;
  if (n == 0) return start_bgm_channel(c);
  if (n >= 2 && n <= 4) return start_stream_channel(n, c);
  // Channels 1 and 5 (and those above) have no creation record and no work.
  fprintf(stderr, "qzsnd: sound channel %d cannot play; nothing is played\n", n);
  c->active = 0;
  c->request = 0;
  return 1;
}

int32_t H_Snd_StopChannel(int32_t channel) {
  if (HSndChannel* c = channel_at(channel)) stop_active(c);
  return 1;
}

// ---- Bank slots ----

void hsndSlotUpdate(HSndSlotWork* f) {
  // Moves a slot by at most one state per call: pending issues the bank request, and loading polls
  // until the bank is ready and then returns to idle.
  switch (f->state) {
    case kSndFrontNew: f->state = kSndFrontIdle; break;
    case kSndFrontPending:
      if (f->fromMemory)
        H_SndCom_RequestBankMemory(f->slot, static_cast<int16_t>(f->row), f->hd, f->hdSize, f->bd, f->bdSize, f->sq,
                                   f->sqSize);
      else
        H_SndCom_RequestBankFile(f->slot, static_cast<int16_t>(f->row));
      f->state = kSndFrontLoading;
      break;
    case kSndFrontLoading:
      if (H_SndCom_IsBankSlotReady(f->slot)) {
        f->loaded = 1;
        f->state = kSndFrontIdle;
      }
      break;
    default: break;
  }
}

int32_t H_Snd_LoadBankFile(int32_t slot, int32_t row) {
  HSndSlotWork* f = &sSlotWork[slot];
  // A row that is already in place is not loaded again. Rows are compared as 16 bits, the width in
  // which the record keeps them.
  if (f->state == kSndFrontIdle && static_cast<uint16_t>(row) == f->row) return 1;
  if (f->state == kSndFrontLoading && static_cast<uint16_t>(row) != f->row) Q_Assert(kUnit, 843);
  f->fromMemory = 0;
  f->loaded = 0;
  f->slot = static_cast<uint16_t>(slot);
  f->row = static_cast<uint16_t>(row);
  // The request itself is made by the next hsndSlotUpdate, so a second call before that simply
  // replaces the first.
  f->state = kSndFrontPending;
  return 1;
}

int32_t H_Snd_LoadBankFromMemory(int32_t slot, GuestAddress hd, uint32_t hdSize, GuestAddress bd, uint32_t bdSize,
                                 GuestAddress sq, uint32_t sqSize) {
  HSndSlotWork* f = &sSlotWork[slot];
  if (f->state == kSndFrontLoading) Q_Assert(kUnit, 812);
  f->fromMemory = 1;
  f->loaded = 0;
  f->slot = static_cast<uint16_t>(slot);
  // The marker takes the place of a file row, so the next H_Snd_LoadBankFile compares its row with
  // this and not with the file bank loaded before.
  f->row = static_cast<uint16_t>(kSndComMemoryRow);
  f->state = kSndFrontPending;
  // Only the addresses are kept, and they are first used at the next slot update, so the three
  // blocks must stay in place after this call returns.
  f->hd = hd;
  f->hdSize = hdSize;
  f->bd = bd;
  f->bdSize = bdSize;
  f->sq = sq;
  f->sqSize = sqSize;
  return 1;
}

// Ready means that no load is under way; an idle slot that was never given a bank also reports 1.
int32_t H_Snd_IsBankSlotReady(int32_t slot) { return sSlotWork[slot].state == kSndFrontIdle ? 1 : 0; }

void sdkSndStartStream(int32_t slot, int32_t cueChannel, int32_t set, int32_t number) {
  H_SndCom_PlayCue(slot, cueChannel, set, number);
}

void H_Snd_StopSeCue(int32_t slot, int32_t cueChannel) { H_SndCom_StopCue(slot, cueChannel); }

// ---- The voice-archive task ----

KwlnTask* H_Snd_CreateStreamTask(KwlnTask* parent, int32_t partition, GuestAddress infoBuffer, uint32_t spare,
                                 int32_t first, int32_t second) {
  auto* w = static_cast<HSndAfsWork*>(kwln::sg_calloc(1, sizeof(HSndAfsWork), kSndAllocHint));
  if (!w) return nullptr;
  // From here the task owns the work block, and its destroy callback frees it.
  KwlnTask* task = kwlnTaskCreate(parent, "H_AfsSetProc", kAfsTaskPriority, H_Snd_StreamTaskUpdate,
                                  H_Snd_StreamTaskDestroy, w);
  if (!task) {
    kwln::sg_free(w);  // no task to own the work: give it back rather than lose it
    return nullptr;
  }
  w->partition = static_cast<uint32_t>(partition);
  w->spare = spare;
  w->first = first;
  w->second = second;
  w->infoBuffer = infoBuffer;
  return task;
}

int32_t H_Snd_StreamTaskIsFinished(KwlnTask* task) {
  if (afs_work(task)->state != kSndAfsDone) return 0;
  // The task is destroyed by the call that reports it finished, so the caller must not use the
  // pointer after a result of 1. Finished also covers archives that were missing or given up.
  kwlnTaskDestroyWithHierarchy(task);
  return 1;
}

GuestAddress H_Snd_StreamTaskUpdate(KwlnTask* task) {
  HSndAfsWork* w = afs_work(task);
  char path[kNameBytes] = {};
  // Both numbers are padded to three digits: first 1 and second 23 give "sound/v001023.afs".
  snprintf(path, sizeof path, "sound/v%03d%03d.afs", w->first, w->second);
  switch (w->state) {
    case kSndAfsStart: {
      // The frame count restarts with each try while the failure count carries on, so the time
      // printed at the end covers only the last try.
      w->frames = 0;
      const int32_t r = func_001024a0(static_cast<int32_t>(w->partition), path, 0,
                                      qz_g2h(w->infoBuffer ? w->infoBuffer : kSndAfsDefaultInfo));
      // mend: an archive the disc does not hold stays missing: the task reports finished at once
      // and its owner goes on without it (the file layer has said which file, once).
      if (r < 0 && sPlatform->file_missing(path)) {
        w->state = kSndAfsDone;
        break;
      }
      // A negative result for a file that is not missing still goes on to the loading state, where
      // the partition status decides.
      w->state = kSndAfsLoading;
      break;
    }
    case kSndAfsLoading: {
      ++w->frames;
      const int32_t status = sPlatform->partition_status(static_cast<int32_t>(w->partition));
      // mend: a negative status (the loader serving another partition) never changes: it counts
      // as a failed load.
      if (status == 4 || status < 0) {
        // Departure: a load failing for another reason is given up after kSndAfsLoadTries tries, so its owner goes on.
        if (sPlatform->file_missing(path)) {
          w->state = kSndAfsDone;
        } else if (++w->failures >= static_cast<uint32_t>(kSndAfsLoadTries)) {
          fprintf(stderr, "qzsnd: voice archive %s could not be loaded; given up after %d tries\n", path,
                  kSndAfsLoadTries);
          w->state = kSndAfsDone;
        } else {
          // The next update issues the load request again from the start state.
          w->state = kSndAfsStart;
        }
      } else if (status == 3) {
        qzpf_printf("##### AFS =[%03d:%03d]  : TIME[%d] \n", 0, w->first, w->second, w->frames);
        w->state = kSndAfsDone;
      }
      break;
    }
    default: break;
  }
  return 0;
}
QZ_HOSTFN(H_Snd_StreamTaskUpdate, "ip");

void H_Snd_StreamTaskDestroy(KwlnTask* task) { kwln::sg_free(kwlnTaskGetWorkData(task)); }
QZ_HOSTFN(H_Snd_StreamTaskDestroy, "vp");
