// Battle sound: music, cue packets, the skill sound bank and cue queue, streams, archive entries,
// model cues and the support-message archive.
#include "Battle/btl_sound.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "Battle/btl_core_calls.h"
#include "Battle/btl_main_state_calls.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Event/Fcl/fcl_misc.h"
#include "Graphics/Model/mdl_cue.h"
#include "Graphics/Model/mdl_model.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_snd.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/dat.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace {

// btlSoundStopBattleBgm stops these three channels together, in addition to the music itself.
constexpr int32_t kMusicChannelNavi = 2, kStreamChannel = 3, kPartyChannel = 4;
constexpr int32_t kBankResident0 = 0, kBankResident1 = 1, kBankSkill = 2;
// Shared by the cue records and the skill cue queue: an age starts at 0, becomes 1 and 2 on the
// next two btlSoundUpdate calls, and is dropped on the third.
constexpr int8_t kRecordAgeLimit = 3;
// Queued skill cues rotate through slots 5 to 8. Slot 4 stays outside the rotation for mode 0 of
// func_002dd510.
constexpr int16_t kQueueFirstSlot = 5, kQueueLastSlot = 8;
constexpr char kStreamFolder[] = "SOUND2\\BATTLE\\";
constexpr char kSkillFolder[] = "skill/";

// The entries are positional, so their order has to follow the member order of BtlSoundCalls. Two
// entries with the same signature could be swapped without the compiler noticing.
BtlSoundCalls default_calls() {
  return BtlSoundCalls{
      H_Snd_PlayBgm,
      H_Snd_StopBgm,
      H_Snd_StopBgmFade,
      H_Snd_StopChannelFade,
      func_00109f60,
      H_Snd_PlayFile,
      func_0010a240,
      sdkSndStartStream,
      H_Snd_StopSeCue,
      H_Snd_LoadBankFromMemory,
      H_Snd_IsBankSlotReady,
      H_Cdvd_Request,
      H_Cdvd_IsFileLoaded,
      H_Cdvd_Destroy,
      FUN_0031f6d0,
      fclMiscOrStateFlags,
      datGetScenarioMode,
  };
}

const BtlSoundCalls kDefaults = default_calls();
// Never null, because btlSoundUseCalls puts the defaults back when given null. Only the pointer is
// kept, so a replacement table has to outlive its use.
const BtlSoundCalls* sCalls = &kDefaults;
const BtlSoundCalls& calls() { return *sCalls; }

// Gate for the battle music functions below: without a battle, or when the battle does not own the
// music, they leave the sound service alone.
bool owns_music(const BtlWork* w) { return w && (w->flags & kBtlFlagOwnsMusic); }

// The cast is unchecked. Each create function and the callbacks it installs must agree on the
// payload type.
template <class T>
T* payload_as(void* payload) {
  return static_cast<T*>(payload);
}

// Common start of every packet here. The callbacks are stored as guest function addresses with the
// signature "ip", which must match the one they are registered with below. An update returns 1
// when the packet is finished and 0 to be called again. The payload is filled by the caller after
// this returns, and a null result means there is no payload to fill.
BtlPacket* create_packet(uint32_t kind, int32_t bytes, int32_t (*update)(void*), int32_t (*init)(void*) = nullptr) {
  BtlPacket* p = btlPacketCreate(kind, bytes);
  if (!p) return nullptr;
  p->update = qz_fn_h2g_sig(reinterpret_cast<const void*>(update), "ip");
  if (init) p->init = qz_fn_h2g_sig(reinterpret_cast<const void*>(init), "ip");
  return p;
}

// Passes null through, so a creator can wrap its return value. It is used for the two loaders,
// whose updates carry a file request across several calls.
BtlPacket* not_cancellable(BtlPacket* p) {
  if (p) p->flags = static_cast<uint8_t>(p->flags & ~kBtlPacketCancellable);
  return p;
}

HCdvdRequest* request_at(GuestAddress a) { return a ? qz_guest_ptr<HCdvdRequest>(a) : nullptr; }

// The model of a unit that has one, or null.
MdlModel* unit_model(GuestAddress unit) {
  const BtlUnit* u = unit ? qz_guest_ptr<BtlUnit>(unit) : nullptr;
  if (!u || !(u->flags & kBtlUnitHasModel) || !u->model) return nullptr;
  return qz_guest_ptr<MdlModel>(u->model);
}

// Changes the voice bit alone and keeps the other cue flags. A unit without a model is skipped.
void set_voice_bit(GuestAddress unit, bool on) {
  MdlModel* m = unit_model(unit);
  if (!m) return;
  auto* block = reinterpret_cast<MdlCueBlock*>(m->cues);
  block->flags = on ? static_cast<uint8_t>(block->flags | kMdlCueVoices)
                    : static_cast<uint8_t>(block->flags & ~kMdlCueVoices);
}

// The slot is not compared because it is the index the record was fetched with, and the age does
// not count towards a match.
bool same_cue(const BtlSoundCueRecord& r, const BtlSoundCuePayload& c) {
  return r.set == c.set && r.sequence == c.sequence;
}

// Slot, set and sequence are narrowed to 16 bits in the payload, so larger values would not
// survive.
BtlPacket* cue_packet(uint32_t kind, int32_t slot, int32_t set, int32_t sequence, int32_t (*update)(void*),
                      int32_t (*init)(void*)) {
  BtlPacket* p = create_packet(kind, sizeof(BtlSoundCuePayload), update, init);
  if (!p) return nullptr;
  auto* c = qz_guest_ptr<BtlSoundCuePayload>(p->payload);
  c->slot = static_cast<int16_t>(slot);
  c->set = static_cast<int16_t>(set);
  c->sequence = static_cast<int16_t>(sequence);
  return p;
}

}  // namespace

BtlSoundCalls btlSoundDefaultCalls() { return default_calls(); }
void btlSoundUseCalls(const BtlSoundCalls* c) { sCalls = c ? c : &kDefaults; }

// Records are copied in and out by value, so a changed copy has no effect until
// btlSoundSetCueRecord stores it. Both functions need a running battle and a slot from 0 to
// kBtlSoundCueRecords - 1, as neither checks.
BtlSoundCueRecord btlSoundGetCueRecord(int32_t slot) {
  BtlSoundCueRecord r{};
  std::memcpy(&r, btlWork()->cueRecords[slot], sizeof r);
  return r;
}

void btlSoundSetCueRecord(int32_t slot, const BtlSoundCueRecord& record) {
  std::memcpy(btlWork()->cueRecords[slot], &record, sizeof record);
}

// ---- Per battle ----

void btlSoundReset() {
  BtlWork* w = btlWork();
  w->cueQueueSlot = kQueueFirstSlot;
  // -1 means that no queued cue is holding the queue back, so the first mode 1 packet can play at
  // once.
  w->cueQueueAge = -1;
  // Starting at the age limit makes the first btlSoundUpdate turn every record into its resting
  // form: 3 becomes 4, which is past the limit, and the age is set to -1.
  for (int n = 0; n < kBtlSoundCueRecords; ++n) btlSoundSetCueRecord(n, BtlSoundCueRecord{-1, -1, kRecordAgeLimit, 0});
}

void btlSoundUpdate() {
  BtlWork* w = btlWork();
  // func_002dd510 sets the age to 0 when it starts a queued cue. Three updates take it through 1
  // and 2 back to -1, and until then further mode 1 packets play nothing.
  if (w->cueQueueAge >= 0 && ++w->cueQueueAge >= kRecordAgeLimit) w->cueQueueAge = -1;
  for (int n = 0; n < kBtlSoundCueRecords; ++n) {
    BtlSoundCueRecord r = btlSoundGetCueRecord(n);
    // A negative age marks an empty record. Without this skip it would be counted up from -1 to 0
    // and look freshly used.
    if (r.age < 0) continue;
    // Expiry also clears set and sequence to -1, so the same cue no longer matches the record and
    // can start again on this slot.
    if (++r.age >= kRecordAgeLimit) r = BtlSoundCueRecord{-1, -1, -1, 0};
    btlSoundSetCueRecord(n, r);
  }
}

void func_002dcd20() {}
QZ_NATIVE(0x2DCD20, func_002dcd20, "v");

// ---- Music and channels ----

int32_t btlSoundBattleTrack() {
  static constexpr int32_t kTracks[] = {27, 28, 29, 30, 31, 113, 114};  // music kinds 2 to 8
  const BtlWork* w = btlWork();
  int32_t kind = -1;
  // Mend: a request without an enemy group has no encounter; it plays the default track.
  if (w->request.enemies) {
    const auto* genus = qz_guest_ptr<DatUnitGenus>(w->request.enemies);
    kind = datUnitEncountRow(genus->encounter)->music;
  }
  // Kind 2 is the first table entry, so kind 5 gives kTracks[3], track 30, and kind 7 gives track
  // 113. Other kinds, including the -1 left when there is no enemy group, use the default, which
  // depends on the scenario mode.
  if (kind >= 2 && kind <= 8) return kTracks[kind - 2];
  return calls().scenario_mode() ? 106 : 2;
}

void btlSoundPlayBgm() {
  if (!owns_music(btlWork())) return;
  // The service's H_Snd_PlayBgm takes the track alone; it never restarts the track that plays.
  calls().play_bgm(btlSoundBattleTrack());
}

void btlSoundStopBgmFade(int32_t frames) {
  if (owns_music(btlWork())) calls().stop_bgm_fade(frames);
}

void btlSoundStopBgmIfEnabled() {
  if (owns_music(btlWork())) calls().stop_bgm();
}

// Goes further than btlSoundStopBgmIfEnabled by stopping the three extra channels before the
// music.
void btlSoundStopBattleBgm() {
  if (!owns_music(btlWork())) return;
  for (int32_t ch : {kMusicChannelNavi, kStreamChannel, kPartyChannel}) calls().stop_channel(ch, 0);
  calls().stop_bgm();
}

// Unlike the music functions above, this does not ask whether the battle owns the music.
void btlSound002dcf80(int32_t channel, int32_t frames) { calls().stop_channel_fade(channel, 0, frames); }
QZ_NATIVE(0x2DCF80, btlSound002dcf80, "vii");

// ---- Cues on the resident banks ----

BtlPacket* btlSoundCreateCuePacket(int32_t slot, int32_t set, int32_t sequence) {
  return cue_packet(kBtlPacketKindCue, slot, set, sequence, btlSoundPlayCue, btlSoundStopChannel);
}

int32_t btlSoundStopChannel(void* payload) {
  calls().stop_cue(kBankResident0, payload_as<BtlSoundCuePayload>(payload)->slot);
  return 0;
}
QZ_HOSTFN(btlSoundStopChannel, "ip");

int32_t btlSoundPlayCue(void* payload) {
  const auto* c = payload_as<BtlSoundCuePayload>(payload);
  calls().start_cue(kBankResident0, c->slot, c->set, c->sequence);
  return 1;
}
QZ_HOSTFN(btlSoundPlayCue, "ip");

// Both callbacks compare the request with the slot's cue record. If set 3, sequence 7 was started
// on a slot one update ago, a second request for it neither stops nor starts anything; a different
// cue replaces it.
BtlPacket* btlSoundCreateChannelCuePacket(int32_t slot, int32_t set, int32_t sequence) {
  return cue_packet(kBtlPacketKindChannelCue, slot, set, sequence, btlSoundUpdateChannelCuePacket,
                    btlSoundInitChannelCuePacket);
}

int32_t btlSoundInitChannelCuePacket(void* payload) {
  const auto* c = payload_as<BtlSoundCuePayload>(payload);
  // The stop is skipped for a matching cue, because the update will not start it again and the
  // sound would be cut off.
  if (!same_cue(btlSoundGetCueRecord(c->slot), *c)) calls().stop_cue(kBankResident1, c->slot);
  return 0;
}
QZ_HOSTFN(btlSoundInitChannelCuePacket, "ip");

int32_t btlSoundUpdateChannelCuePacket(void* payload) {
  const auto* c = payload_as<BtlSoundCuePayload>(payload);
  // A suppressed repeat leaves the record's age alone, so repeats do not lengthen the time in
  // which the cue is held back.
  if (same_cue(btlSoundGetCueRecord(c->slot), *c)) return 1;
  calls().start_cue(kBankResident1, c->slot, c->set, c->sequence);
  // Age 0 opens the window in which the same cue on this slot is ignored; btlSoundUpdate closes it
  // on its third call.
  btlSoundSetCueRecord(c->slot, BtlSoundCueRecord{c->set, c->sequence, 0, 0});
  return 1;
}
QZ_HOSTFN(btlSoundUpdateChannelCuePacket, "ip");

// ---- The skill sound bank and its cue queue ----

void btlSoundSkillSEPath(int32_t sound, char* out, size_t size) {
  std::snprintf(out, size, "%s%03X.se", kSkillFolder, static_cast<unsigned>(sound));
}

namespace {
// Linux: the file service hands out a member only of a request read as an archive (the console
// walked the member headers of any file), so the bank's archive is requested as one.
constexpr int32_t kSkillSEArchive = 1;

// Returns the request as a guest address so that it fits in the packet payload, or 0 when the
// service refuses it.
GuestAddress request_skill_file(int16_t sound) {
  char path[64];
  btlSoundSkillSEPath(sound, path, sizeof path);
  HCdvdRequest* r = calls().request(path, kSkillSEArchive);
  return r ? qz_h2g(r) : 0;
}
}  // namespace

// Bit 0 of defer chooses when the file is requested: clear means in the init callback, set means
// in the first update.
BtlPacket* btlSoundCreateSkillSEPacket(int32_t sound, int32_t defer) {
  BtlPacket* p = create_packet(kBtlPacketKindSkillSE, sizeof(BtlSoundSkillSEPayload), btlSoundUpdateSkillSEPacket,
                               btlSoundInitSkillSEPacket);
  if (!p) return nullptr;
  auto* s = qz_guest_ptr<BtlSoundSkillSEPayload>(p->payload);
  s->sound = static_cast<int16_t>(sound);
  s->step = 0;
  s->request = 0;
  s->defer = static_cast<uint16_t>(defer);
  return not_cancellable(p);
}

int32_t btlSoundInitSkillSEPacket(void* payload) {
  auto* s = payload_as<BtlSoundSkillSEPayload>(payload);
  // A refusal here leaves the request at 0, so the first update asks once more before giving up.
  if (!(s->defer & 1)) s->request = request_skill_file(s->sound);
  s->step = 1;
  return 0;
}
QZ_HOSTFN(btlSoundInitSkillSEPacket, "ip");

// Step 1 waits for the file, silences the bank's slots, checks the three parts and hands them to
// the sound service. Step 2 waits until the bank is ready and only then releases the file, because
// the parts passed to load_bank point into its image.
int32_t btlSoundUpdateSkillSEPacket(void* payload) {
  auto* s = payload_as<BtlSoundSkillSEPayload>(payload);
  if (!s->request) s->request = request_skill_file(s->sound);
  HCdvdRequest* r = request_at(s->request);
  if (!r) {
    // Mend: a file the service refuses to request (a bad path) cannot load; the packet ends
    // instead of asking again every frame.
    char path[64];
    btlSoundSkillSEPath(s->sound, path, sizeof path);
    std::fprintf(stderr, "jqpc: btl: skill sound bank %s cannot be requested; it is not loaded\n", path);
    return 1;
  }
  if (s->step == 1) {
    if (!cdvd::loaded_or_stop(r, calls().loaded(r))) return 0;
    // Covers slot 4 and the rotating slots 5 to 8 of the cue queue, so that none of them still
    // plays from the bank while it is replaced.
    for (int32_t slot = 4; slot <= 9; ++slot) calls().stop_cue(kBankSkill, slot);
    GuestAddress part[3];
    uint32_t bytes[3];
    bool whole = true;
    for (int n = 0; n < 3; ++n) {
      bytes[n] = 0;
      const void* data = H_Cdvd_ArchiveGetFile(r, n, &bytes[n]);
      part[n] = data ? qz_h2g(data) : 0;
      // Mend: a part missing from the archive, or running past its image, is not handed to the
      // sound service (it would read beyond the file); such a bank is not loaded.
      const uint64_t at = uint64_t{part[n]} - r->data;
      // Testing the offset first keeps size2 - at from wrapping, and comparing against that
      // remainder avoids an overflowing sum. With an image of 1000 bytes and a part at 900, 100
      // bytes pass and 101 are refused.
      if (!data || part[n] < r->data || at > r->size2 || bytes[n] > r->size2 - at) whole = false;
    }
    if (!whole) {
      std::fprintf(stderr, "jqpc: btl: skill sound bank %s lacks one of its three parts; it is not loaded\n", r->name);
      calls().destroy(r);
      s->request = 0;
      return 1;
    }
    calls().load_bank(kBankSkill, part[0], bytes[0], part[1], bytes[1], part[2], bytes[2]);
    s->step = 2;
    return 0;
  }
  // Until the bank is ready the packet returns 0 and keeps the request, and with it the file
  // image, alive.
  if (s->step == 2 && calls().bank_ready(kBankSkill)) {
    calls().destroy(r);
    s->request = 0;
    return 1;
  }
  return 0;
}
QZ_HOSTFN(btlSoundUpdateSkillSEPacket, "ip");

BtlPacket* btlSoundCreateCueQueuePacket(int32_t mode) {
  BtlPacket* p = create_packet(kBtlPacketKindCueQueue, sizeof(int16_t), func_002dd510);
  if (p) *qz_guest_ptr<int16_t>(p->payload) = static_cast<int16_t>(mode);
  return p;
}

// Mode 0 always plays sequence 0 on slot 4. Mode 1 plays sequence 1 on the next rotating slot, but
// only while the queue age is -1; otherwise the cue is dropped, not postponed, since the packet
// ends either way. Other modes do nothing.
int32_t func_002dd510(void* payload) {
  const int16_t mode = *payload_as<int16_t>(payload);
  BtlWork* w = btlWork();
  if (mode == 0) {
    calls().start_cue(kBankSkill, 4, 0, 0);
  } else if (mode == 1 && w->cueQueueAge == -1) {
    calls().start_cue(kBankSkill, w->cueQueueSlot, 0, 1);
    w->cueQueueAge = 0;
    // The slot moves 5, 6, 7, 8 and back to 5, so successive queued cues do not cut each other off
    // straight away.
    w->cueQueueSlot = w->cueQueueSlot >= kQueueLastSlot ? kQueueFirstSlot : static_cast<int16_t>(w->cueQueueSlot + 1);
  }
  return 1;
}
QZ_NATIVE(0x2DD510, func_002dd510, "ip");

// ---- Streams and archive entries ----

BtlPacket* btlSoundCreateStreamPacket(int32_t channel, const char* name) {
  const size_t length = std::strlen(name);
  BtlPacket* p = create_packet(kBtlPacketKindStream,
                               static_cast<int32_t>(offsetof(BtlSoundStreamPayload, chars) + length + 1),
                               btlSoundLoadStream);
  if (!p) return nullptr;
  auto* s = qz_guest_ptr<BtlSoundStreamPayload>(p->payload);
  s->channel = static_cast<int16_t>(channel);
  // Points into the packet's own payload, so it is valid only as long as the packet is.
  s->name = p->payload + offsetof(BtlSoundStreamPayload, chars);
  std::memcpy(s->chars, name, length + 1);
  return p;
}

int32_t btlSoundLoadStream(void* payload) {
  const auto* s = payload_as<BtlSoundStreamPayload>(payload);
  char path[512];
  std::snprintf(path, sizeof path, "%s%s", kStreamFolder, qz_guest_ptr<const char>(s->name));
  calls().play_file(s->channel, path);
  return 1;
}
QZ_HOSTFN(btlSoundLoadStream, "ip");

// Only the address of the image is stored. The archive has to stay in memory at least until
// func_002dd720 has handed it to the sound service.
BtlPacket* func_002dd760(int32_t channel, GuestAddress image, int32_t entry) {
  BtlPacket* p = create_packet(kBtlPacketKindArchiveEntry, sizeof(BtlSoundEntryPayload), func_002dd720);
  if (!p) return nullptr;
  auto* e = qz_guest_ptr<BtlSoundEntryPayload>(p->payload);
  e->channel = static_cast<int16_t>(channel);
  e->image = image;
  e->entry = static_cast<int16_t>(entry);
  return p;
}
QZ_NATIVE(0x2DD760, func_002dd760, "piii");

int32_t func_002dd720(void* payload) {
  const auto* e = payload_as<BtlSoundEntryPayload>(payload);
  calls().play_entry(e->channel, e->image, e->entry);
  return 1;
}
QZ_NATIVE(0x2DD720, func_002dd720, "ip");

// ---- Model cues and voices ----

BtlPacket* func_002dd830(GuestAddress unit, int32_t slot, int32_t set, int32_t sequence) {
  BtlPacket* p = create_packet(kBtlPacketKindModelCue, sizeof(BtlSoundModelCuePayload), func_002dd7d0);
  if (!p) return nullptr;
  auto* m = qz_guest_ptr<BtlSoundModelCuePayload>(p->payload);
  m->unit = unit;
  m->slot = static_cast<int16_t>(slot);
  m->set = static_cast<int16_t>(set);
  m->sequence = static_cast<int16_t>(sequence);
  return p;
}
QZ_NATIVE(0x2DD830, func_002dd830, "piiii");

int32_t func_002dd7d0(void* payload) {
  const auto* m = payload_as<BtlSoundModelCuePayload>(payload);
  if (MdlModel* model = unit_model(m->unit))
    calls().model_cue(reinterpret_cast<MdlCueBlock*>(model->cues), m->slot, m->set, m->sequence);
  return 1;
}
QZ_NATIVE(0x2DD7D0, func_002dd7d0, "ip");

// The payload is just the unit's address. This packet and its clearing counterpart end up in
// set_voice_bit, which looks up the model when they run.
BtlPacket* btlSoundCreateSetCueFlag20Packet(GuestAddress unit) {
  BtlPacket* p = create_packet(kBtlPacketKindSetCueFlag20, sizeof(GuestAddress), func_002dd8b0);
  if (p) *qz_guest_ptr<GuestAddress>(p->payload) = unit;
  return p;
}

int32_t func_002dd8b0(void* payload) {
  set_voice_bit(*payload_as<GuestAddress>(payload), true);
  return 1;
}
QZ_NATIVE(0x2DD8B0, func_002dd8b0, "ip");

BtlPacket* btlSoundCreateClearCueFlag20Packet(GuestAddress unit) {
  BtlPacket* p = create_packet(kBtlPacketKindClearCueFlag20, sizeof(GuestAddress), func_002dd930);
  if (p) *qz_guest_ptr<GuestAddress>(p->payload) = unit;
  return p;
}

int32_t func_002dd930(void* payload) {
  set_voice_bit(*payload_as<GuestAddress>(payload), false);
  return 1;
}
QZ_NATIVE(0x2DD930, func_002dd930, "ip");

// ---- The support-message archive ----

BtlPacket* btlSoundCreateBankLoadPacket(int32_t index) {
  BtlPacket* p = create_packet(kBtlPacketKindSupportLoad, sizeof(BtlSoundSupportPayload), btlSoundUpdateBankLoadPacket);
  if (!p) return nullptr;
  auto* s = qz_guest_ptr<BtlSoundSupportPayload>(p->payload);
  s->index = static_cast<int16_t>(calls().scenario_mode() ? 2 : index);
  s->step = 0;
  return not_cancellable(p);
}

// The steps are separate ifs, so one call can run through several. The first call passes steps 0
// and 1 and leaves once the request is made; later calls wait in step 2, and the one that finds
// the file loaded goes through to the end.
int32_t btlSoundUpdateBankLoadPacket(void* payload) {
  auto* s = payload_as<BtlSoundSupportPayload>(payload);
  BtlWork* w = btlWork();
  if (s->step == 0) {
    // Index 0 gives kind 4 and every other index kind 6. The value is used again in step 3 as a
    // bit number.
    w->supportKind = s->index != 0 ? 6 : 4;
    s->step = 1;
  }
  if (s->step == 1) {
    // Mend: an index outside the three-word table, or a table word naming no file, loads
    // nothing and leaves the support messages off (the console read past the table).
    const GuestAddress name = s->index >= 0 && s->index < kBtlSupportArchiveCount
                                  ? qz_guest_read32(kBtlSupportArchiveNames + 4u * static_cast<uint32_t>(s->index))
                                  : 0;
    HCdvdRequest* r = name ? calls().request(qz_guest_ptr<const char>(name), 0) : nullptr;
    if (!r) {
      std::fprintf(stderr, "jqpc: btl: support-message archive %d cannot be requested; support messages are off\n",
                   s->index);
      return 1;
    }
    // The request belongs to the battle work, not to the packet. Unlike the skill bank's file it
    // is not destroyed here, so the archive is still there after the packet ends.
    w->supportArchive = qz_h2g(r);
    s->step = 2;
    return 0;
  }
  if (s->step == 2) {
    if (!cdvd::loaded_or_stop(request_at(w->supportArchive), calls().loaded(request_at(w->supportArchive)))) return 0;
    s->step = 3;
  }
  if (s->step == 3) {
    // Sets bit 0 together with the bit of the support kind: 0x11 for kind 4, 0x41 for kind 6.
    calls().or_assist_flags((1u << w->supportKind) | 1u);
    s->step = 4;
  }
  // Reached only after the archive has loaded; a refused request returns earlier and leaves the
  // flag as it was.
  w->flags |= kBtlFlagSupportLoaded;
  return 1;
}
QZ_HOSTFN(btlSoundUpdateBankLoadPacket, "ip");
