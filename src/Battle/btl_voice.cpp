// Battle voice: archive tables, voice packets, line playing and the voice-scene queue.
#include "Battle/btl_voice.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_boss.h"
#include "Battle/btl_core_calls.h"
#include "Battle/btl_effect_calls.h"
#include "Battle/dat_calc.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_table.h"
#include "Battle/btl_work.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_snd.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/dat.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/kernel.h"
#include "platform/runtime/registry.h"
#include "sg/sg_memory.h"

namespace {

constexpr FnSignature kVp = qz_fn_sig_parse("vp");
constexpr FnSignature kIp = qz_fn_sig_parse("ip");
constexpr int32_t kPartLoaded = 3, kPartFailed = 4;
constexpr int32_t kStreamPart = 1;
constexpr int kPollFrames = 600;  // the part number of the archives' file names

uint32_t word(GuestAddress a) { return qz_guest_read32(a); }
void set_word(GuestAddress a, uint32_t v) { qz_guest_write32(a, v); }

KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
void* host_or_null(GuestAddress a) { return a ? qz_g2h(a) : nullptr; }

template <class T>
T* payload_as(void* payload) {
  return static_cast<T*>(payload);
}

BtlPacket* create_packet(uint32_t kind, int32_t bytes, int32_t (*update)(void*), const char* sig = "ip") {
  BtlPacket* p = btlPacketCreate(kind, bytes);
  p->update = qz_fn_h2g_sig(reinterpret_cast<const void*>(update), sig);
  return p;
}

// Loads one archive's table into its slot at boot, polling until it is in; a failed load (status
// 4) is started again with the same buffer.
// mend: an archive the disc does not hold is given up at once (the file layer has said which, once),
// and a load that fails otherwise after a bounded number of tries with one line, as the per-battle
// stream task does, instead of holding the boot forever; a negative status (the middleware
// refusing the slot) counts as a failed load.
bool boot_load(const BtlVoiceArchive& a, void* buffer) {
  char name[32];
  std::snprintf(name, sizeof name, "sound/v%03d%03d.afs", a.number, kStreamPart);
  for (int tries = 0; tries < kSndAfsLoadTries; ++tries) {
    if (func_001024a0(a.slot, name, 0, buffer) < 0) {
      if (hsnd_platform().file_missing(name)) return false;
      std::fprintf(stderr, "jqpc: btl: voice archive %s cannot be opened; it is not loaded\n", name);
      return false;
    }
    // Linux: the console's loop spins while the IOP reads; here the archive's reads go on at the
    // frame boundary, so each poll that finds the load going on waits for the next one (a try
    // still loading after kPollFrames counts as failed).
    for (int frames = 0; frames < kPollFrames; ++frames) {
      const int32_t status = hsnd_platform().partition_status(a.slot);
      if (status == kPartLoaded) return true;
      if (status == kPartFailed || status < 0) break;
      qzpc_wait_frame_boundary();
    }
    if (hsnd_platform().file_missing(name)) return false;
  }
  std::fprintf(stderr, "jqpc: btl: voice archive %s could not be loaded; given up after %d tries\n", name,
               kSndAfsLoadTries);
  return false;
}

}  // namespace

// ---- Boot and per battle ----

void btlVoiceLoadAfs() {
  for (const BtlVoiceArchive& a : kBtlVoiceArchives) {
    // The buffers stay allocated for as long as the program runs.
    void* buffer = sg_malloc(a.tableBytes, kSgHintEngine);
    // mend: without a buffer there is nothing to load the table into; the archive stays not
    // resident and the battle's own packets load it.
    if (!buffer) {
      std::fprintf(stderr, "jqpc: btl: no memory for the table of voice archive %d; it is not loaded\n", a.number);
      continue;
    }
    if (!boot_load(a, buffer)) continue;
    if (a.slot == 3) set_word(kBtlVoicePartyResidentWord, 1);
    if (a.slot == 5) set_word(kBtlVoiceNaviResidentWord, 1);
  }
}

void btlVoiceInit() {
  BtlWork* w = btlWork();
  if (!w) return;  // called by the battle's creation only, with its work record in place
  constexpr size_t from = offsetof(BtlWork, voiceFlags), to = offsetof(BtlWork, naviVoiceTable) + sizeof(GuestAddress);
  std::memset(reinterpret_cast<uint8_t*>(w) + from, 0, to - from);
  w->voiceSlot = 3;
  w->naviVoiceSlot = 0;
  set_word(kBtlVoiceActiveWord, 1);
}

void btlVoiceFreePlaybackBuffers() {
  BtlWork* w = btlWork();
  if (w->voiceTable) {
    sg_free_guest(w->voiceTable);
    w->voiceTable = 0;
    w->voiceFlags &= static_cast<uint8_t>(~1u);
  }
  if (w->naviVoiceTable) {
    sg_free_guest(w->naviVoiceTable);
    w->naviVoiceTable = 0;
    w->naviVoiceFlags &= static_cast<uint16_t>(~1u);
  }
  set_word(kBtlVoiceActiveWord, 0);
}

void btlVoice002e2f20() {}

// ---- Packets ----

BtlPacket* btlVoiceCreateLoadPacket() {
  BtlPacket* p = create_packet(kBtlPacketKindVoiceLoad, sizeof(BtlVoiceLoadPayload), btlVoiceUpdateLoadPacket);
  p->flags &= static_cast<uint8_t>(~kBtlPacketCancellable);
  return p;
}

int32_t btlVoiceUpdateLoadPacket(void* payload) {
  auto* p = payload_as<BtlVoiceLoadPayload>(payload);
  BtlWork* w = btlWork();
  if (!p->started) {
    p->task = 0;
    if (word(kBtlVoicePartyResidentWord) == 0) {
      w->voiceTable = sg_malloc_guest(kBtlVoiceArchives[0].tableBytes, kSgHintEngine);
      KwlnTask* t = H_Snd_CreateStreamTask(task_at(w->battleTask), w->voiceSlot, w->voiceTable, 4,
                                           kBtlVoiceArchives[0].number, kStreamPart);
      p->task = t ? qz_h2g(t) : 0;
    }
    p->started = 1;
  }
  if (p->task && !H_Snd_StreamTaskIsFinished(task_at(p->task))) return 0;
  w->voiceFlags |= 1;
  return 1;
}
QZ_HOSTFN(btlVoiceUpdateLoadPacket, "ip");

BtlPacket* btlVoiceCreateIdPacket(int32_t which) {
  BtlPacket* p = create_packet(kBtlPacketKindVoiceId, sizeof(BtlVoiceIdPayload), btlVoiceUpdateIdPacket);
  payload_as<BtlVoiceIdPayload>(qz_g2h(p->payload))->which = static_cast<int16_t>(which);
  p->flags &= static_cast<uint8_t>(~kBtlPacketCancellable);
  return p;
}

int32_t btlVoiceUpdateIdPacket(void* payload) {
  auto* p = payload_as<BtlVoiceIdPayload>(payload);
  BtlWork* w = btlWork();
  if (!p->started) {
    const int32_t number = p->which != 0 ? kBtlVoiceArchives[2].number : kBtlVoiceArchives[1].number;
    w->naviVoiceSlot = static_cast<uint16_t>(p->which != 0 ? kBtlVoiceArchives[2].slot : kBtlVoiceArchives[1].slot);
    p->task = 0;
    if (word(kBtlVoiceNaviResidentWord) == 0) {
      w->naviVoiceTable = 0;
      KwlnTask* t = H_Snd_CreateStreamTask(task_at(w->battleTask), w->naviVoiceSlot, 0, 2, number, kStreamPart);
      p->task = t ? qz_h2g(t) : 0;
    }
    p->started = 1;
  }
  if (!p->task || (w->naviVoiceFlags & 1)) return 1;
  if (!H_Snd_StreamTaskIsFinished(task_at(p->task))) return 0;
  w->naviVoiceFlags |= 1;
  return 1;
}
QZ_HOSTFN(btlVoiceUpdateIdPacket, "ip");

namespace {

// The BtlAction fields read here: flags word B (bit 0x01: has a unit) and the unit.
constexpr uint32_t kActionFlagsB = offsetof(BtlAction, flagsB), kActionUnit = offsetof(BtlAction, unit);
constexpr uint16_t kActionHasUnit = kBtlActBHasUnit;
// The model's cue-owner flags byte; bit 0x20 lets its animations start voice clips.
constexpr uint32_t kModelCueFlags = 1022;
constexpr uint8_t kModelVoicesAllowed = 0x20;

GuestAddress action_unit(GuestAddress action) {
  if (!action) return 0;
  uint16_t flags;
  std::memcpy(&flags, qz_g2h(action + kActionFlagsB), sizeof flags);
  return (flags & kActionHasUnit) ? qz_guest_read32(action + kActionUnit) : 0;
}

void set_voices_allowed(GuestAddress unit, bool on) {
  const BtlUnit* u = unit ? qz_guest_ptr<BtlUnit>(unit) : nullptr;
  if (!u || !(u->flags & kBtlUnitHasModel) || !u->model) return;
  uint8_t& f = *qz_guest_ptr<uint8_t>(u->model + kModelCueFlags);
  f = on ? static_cast<uint8_t>(f | kModelVoicesAllowed) : static_cast<uint8_t>(f & ~kModelVoicesAllowed);
}

}  // namespace

BtlPacket* btlVoiceCreateRequestPacket(GuestAddress action, int32_t kind, int32_t arg1, int32_t arg2) {
  BtlPacket* p = create_packet(kBtlPacketKindVoiceRequest, sizeof(BtlVoiceRequestPayload), btlVoiceUpdateRequestPacket);
  auto* r = payload_as<BtlVoiceRequestPayload>(qz_g2h(p->payload));
  r->action = action;
  r->kind = static_cast<uint16_t>(kind);
  r->arg1 = arg1;
  r->arg2 = arg2;
  r->state = 0;
  return p;
}

int32_t btlVoiceUpdateRequestPacket(void* payload) {
  auto* r = payload_as<BtlVoiceRequestPayload>(payload);
  const BtlWork* w = btlWork();
  if (!(w->voiceFlags & 1)) return 1;
  const GuestAddress unit = action_unit(r->action);
  if (r->state == 0) {
    if (!unit) return 1;
    // mend: a kind outside the table, or one whose word names no selector (kind 0), chooses no line.
    if (r->kind > kBtlVoiceSelectorKinds) return 1;
    const GuestAddress selector = qz_guest_read32(kBtlVoiceSelectors + 4u * r->kind);
    if (!selector) return 1;
    const int32_t line = qz_fn_call_target<int32_t(uint32_t, int32_t, int32_t)>(selector, qz_fn_sig_parse("iiii"))(
        r->action, r->arg1, r->arg2);
    if (line == -1) return 1;
    func_0010a2e0(w->voiceSlot, kBtlVoicePartyChannel, line);
    r->state = 1;
    set_voices_allowed(unit, false);
    return 0;
  }
  if (H_Snd_IsChannelPlaying(kBtlVoicePartyChannel)) {
    set_voices_allowed(unit, false);
    return 0;
  }
  set_voices_allowed(unit, true);
  return 1;
}
QZ_HOSTFN(btlVoiceUpdateRequestPacket, "ip");

GuestAddress func_002e2cb0(int32_t line) {
  BtlPacket* p = create_packet(kBtlPacketKindVoiceLine, sizeof(int16_t), func_002e2c70);
  const int16_t l = static_cast<int16_t>(line);
  std::memcpy(qz_g2h(p->payload), &l, sizeof l);
  return qz_h2g(p);
}
QZ_NATIVE(0x2E2CB0, func_002e2cb0, "ii");

int32_t func_002e2c70(void* payload) {
  int16_t line;
  std::memcpy(&line, payload, sizeof line);
  func_0010a2e0(btlWork()->voiceSlot, kBtlVoicePartyChannel, line);
  return 1;
}
QZ_NATIVE(0x2E2C70, func_002e2c70, "ip");

BtlPacket* func_002e30a0(int32_t slot, int32_t channel, int32_t entry, int32_t wait) {
  BtlPacket* p = create_packet(kBtlPacketKindVoiceEntry, sizeof(BtlVoiceEntryPayload), func_002e3010);
  auto* e = payload_as<BtlVoiceEntryPayload>(qz_g2h(p->payload));
  e->slot = static_cast<uint16_t>(slot);
  e->channel = static_cast<uint16_t>(channel);
  e->entry = static_cast<uint16_t>(entry);
  e->wait = static_cast<uint16_t>(wait);
  e->started = 0;
  return p;
}
QZ_NATIVE(0x2E30A0, func_002e30a0, "piiii");

int32_t func_002e3010(void* payload) {
  auto* e = payload_as<BtlVoiceEntryPayload>(payload);
  if (!e->started) {
    func_0010a2e0(e->slot, e->channel, e->entry);
    e->started = 1;
  }
  if ((e->wait & 1) && H_Snd_IsChannelPlaying(e->channel)) return 0;
  return 1;
}
QZ_NATIVE(0x2E3010, func_002e3010, "ip");

// ---- Playing and stopping ----

void func_002ddba0(int32_t line) { func_0010a2e0(btlWork()->voiceSlot, kBtlVoicePartyChannel, line); }
QZ_NATIVE(0x2DDBA0, func_002ddba0, "vi");

void btlVoiceFadeOutStream() { H_Snd_StopChannelFade(kBtlVoicePartyChannel, 0, kBtlVoiceFadeFrames); }

void func_002e2d00(int32_t line) { func_0010a2e0(btlWork()->naviVoiceSlot, kBtlVoiceNaviChannel, line); }
QZ_NATIVE(0x2E2D00, func_002e2d00, "vi");

void func_002e2d40() { H_Snd_StopChannelFade(kBtlVoiceNaviChannel, 0, kBtlVoiceFadeFrames); }
QZ_NATIVE(0x2E2D40, func_002e2d40, "v");

// ---- Voice scenes and boss event hooks ----

void btlVoiceQueueScene(GuestAddress init, GuestAddress update, GuestAddress arg) {
  BtlWork* w = btlWork();
  // Mend: outside a battle there is no scene to queue.
  if (!w) return;
  w->sceneInit = init;
  w->sceneUpdate = update;
  w->sceneArg = arg;
}

void func_002e4240(GuestAddress arg) { btlWork()->sceneArg = arg; }
QZ_NATIVE(0x2E4240, func_002e4240, "vi");

int32_t btlVoiceHasQueuedScene() {
  const BtlWork* w = btlWork();
  return w->sceneInit != 0 || w->sceneUpdate != 0 ? 1 : 0;
}

int32_t btlVoiceStartBattleStartEvent(GuestAddress action) { return btlBossStartScriptProcedure(action, 0); }

int32_t func_002e42c0() { return btlBossIsEventTaskRunning(); }
QZ_NATIVE(0x2E42C0, func_002e42c0, "i");

int32_t func_002e4310() { return btlBossIsEventTaskRunning(); }
QZ_NATIVE(0x2E4310, func_002e4310, "i");

int32_t btlVoiceStartActionStartEvent(GuestAddress action) { return btlBossStartScriptProcedure(action, 1); }

int32_t btlVoiceStartActionEndEvent(GuestAddress action) {
  const BtlWork* w = btlWork();
  if (btlBossHasEventTask() || w->sceneInit == 0) return btlBossStartScriptProcedure(action, 2);
  qz_fn_call_target<void(void*)>(w->sceneInit, kVp)(host_or_null(w->sceneArg));
  return 1;
}

int32_t btlVoiceUpdateActionEndEvent() {
  BtlWork* w = btlWork();
  if (btlBossHasEventTask()) return btlBossIsEventTaskRunning();
  if (w->sceneUpdate) {
    const int32_t r = qz_fn_call_target<int32_t(void*)>(w->sceneUpdate, kIp)(host_or_null(w->sceneArg));
    if (r != 0) return r;
    w->sceneInit = w->sceneUpdate = w->sceneArg = 0;
  }
  return btlBossIsEventTaskRunning();
}
QZ_HOSTFN(btlVoiceUpdateActionEndEvent, "i");

// ---- Navigator analysis ----

namespace {

uint32_t (*sAffinity)(DatUnit*, int32_t) = nullptr;

int16_t line_at(GuestAddress table, uint32_t offset) {
  int16_t v;
  std::memcpy(&v, qz_g2h(table + offset), sizeof v);
  return v;
}
// mend: a row holds three lines; a larger count in the executable's table is taken as three, so
// that no draw reads past the row.
uint8_t count_at(GuestAddress table, uint32_t offset) {
  const uint8_t n = *qz_guest_ptr<uint8_t>(table + offset);
  return n > 3 ? 3 : n;
}

// The battle's encounter id: that of the enemies' group.
int32_t battle_encounter() {
  const BtlWork* w = btlWork();
  if (!w || !w->request.enemies) return 0;
  return qz_guest_ptr<DatUnitGenus>(w->request.enemies)->encounter;
}

constexpr uint32_t kNaviRowBytes = 18, kNaviClosing = 180;
constexpr uint32_t kAffinityWeak = 0x8000000, kAffinityBlocks = 0x7000000;
constexpr int32_t kSpecialEncounter = 417;

}  // namespace

void btlVoiceUseAffinity(uint32_t (*affinity)(DatUnit*, int32_t)) { sAffinity = affinity; }

int32_t FUN_002dbb00(GuestAddress unit) {
  const int32_t encounter = battle_encounter();
  if (datGetScenarioMode() != 0 && encounter >= 433 && encounter <= 435) return -1;
  const BtlUnit* u = qz_guest_ptr<BtlUnit>(unit);
  if (!u->datUnit) return -1;  // mend: a unit without a data unit has no enemy row to comment on
  auto* data = qz_guest_ptr<DatUnit>(u->datUnit);
  uint16_t id;
  std::memcpy(&id, qz_g2h(u->datUnit + 2), sizeof id);
  // An id outside the enemy table (336 or more) has no row: no line.
  if (id >= kDatEnemyIds) return -1;
  if (reinterpret_cast<const uint8_t*>(datUnitEnemyRow(id))[30] & 0x20) return -1;
  const bool flag = datGetFlag(kBtlNaviFlag) != 0;
  const GuestAddress table = flag ? kBtlNaviLinesFlagSet : kBtlNaviLinesFlagClear;
  const bool special = encounter == kSpecialEncounter;
  auto affinity = [data](int32_t a) { return sAffinity ? sAffinity(data, a) : datCalcGetUnitAffinity(data, a); };

  int32_t collected[10];
  int weak = 0;
  for (uint32_t a = 0; a < 10; ++a) {
    const uint32_t row = kNaviRowBytes * a;
    const uint8_t count = count_at(table, row + 6);
    if (count == 0 || !(affinity(static_cast<int32_t>(a)) & kAffinityWeak)) continue;
    collected[weak++] = special ? line_at(table, row + 8) : line_at(table, row + 2 * static_cast<uint32_t>(datCalcRand(count)));
  }
  if (weak == 1) return collected[datCalcRand(1)];
  if (weak >= 2) return flag ? 521 : 980;

  int resisted = 0;
  for (uint32_t a = 0; a < 10; ++a) {
    const uint32_t row = kNaviRowBytes * a;
    const uint8_t count = count_at(table, row + 16);
    if (count == 0 || !(affinity(static_cast<int32_t>(a)) & kAffinityBlocks)) continue;
    collected[resisted++] = line_at(table, row + 10 + 2 * static_cast<uint32_t>(datCalcRand(count)));
  }
  if (resisted > 0) return collected[datCalcRand(resisted)];

  if (special) return line_at(table, kNaviClosing + 8);
  const uint8_t count = count_at(table, kNaviClosing + 6);
  if (count == 0) return -1;  // mend: a closing row without lines has none to draw (a draw of 0 would divide by 0)
  return line_at(table, kNaviClosing + 2 * static_cast<uint32_t>(datCalcRand(count)));
}
QZ_NATIVE(0x2DBB00, FUN_002dbb00, "ii");

// ---- Analysis slots and known affinities ----

namespace {

constexpr int kAnalysisSlots = 12;
constexpr int8_t kSlotFree = -1;
constexpr uint8_t kSideEnemy = 1;

struct Slot {
  int8_t side;
  uint8_t pad;
  uint16_t id;
};
static_assert(sizeof(Slot) == 4);

Slot* slot_at(BtlWork* w, int i) { return reinterpret_cast<Slot*>(w->analysisSlots[i]); }

uint16_t affinity_row_of(GuestAddress data_unit) {
  uint16_t id;
  std::memcpy(&id, qz_g2h(data_unit + 4), sizeof id);
  return id;
}

// Whether a unit of the side's list has a data unit of the affinity row. (The list is walked
// from its first word, the newest unit, to the older ones; only whether such a unit exists matters.)
bool side_has_row(const BtlWork* w, int side, uint16_t id) {
  if (side < 0 || side >= static_cast<int>(kBtlUnitListCount)) return false;
  for (GuestAddress u = w->unitLists[side].newest; u; u = qz_guest_ptr<BtlUnit>(u)->prev) {  // newest to oldest
    const GuestAddress data = qz_guest_ptr<BtlUnit>(u)->datUnit;
    if (data && affinity_row_of(data) == id) return true;
  }
  return false;
}

// The enemy unit of an action, or null for an action without a unit or a unit of another side.
const BtlUnit* enemy_unit(GuestAddress action) {
  const GuestAddress unit = action_unit(action);
  if (!unit) return nullptr;
  const BtlUnit* u = qz_guest_ptr<BtlUnit>(unit);
  return u->side == kSideEnemy && u->datUnit ? u : nullptr;
}

}  // namespace

GuestAddress func_002e3120(GuestAddress action) {
  BtlWork* w = btlWork();
  for (int i = 0; i < kAnalysisSlots; ++i) {
    Slot* s = slot_at(w, i);
    if (s->side != kSlotFree && !side_has_row(w, s->side, s->id)) {
      s->side = kSlotFree;
      s->id = 0;
    }
  }
  const GuestAddress unit = action_unit(action);
  if (!unit) return 0;
  const BtlUnit* u = qz_guest_ptr<BtlUnit>(unit);
  if (!u->datUnit) return 0;
  const int8_t side = static_cast<int8_t>(u->side);
  const uint16_t id = affinity_row_of(u->datUnit);
  for (int i = 0; i < kAnalysisSlots; ++i) {
    Slot* s = slot_at(w, i);
    if (s->side == side && s->id == id) return qz_h2g(s);
  }
  for (int i = 0; i < kAnalysisSlots; ++i) {
    Slot* s = slot_at(w, i);
    if (s->side != kSlotFree) continue;
    *s = Slot{side, 0, id};
    return qz_h2g(s);
  }
  return 0;  // all twelve held by enemies still present: no slot
}
QZ_NATIVE(0x2E3120, func_002e3120, "ii");

void btlAnalyzeMarkElementKnown(GuestAddress attacker, GuestAddress target, int32_t skill) {
  const BtlUnit* t = enemy_unit(target);
  if (!t) return;
  const GuestAddress slot = func_002e3120(target);
  // Choice: without a slot the enemy's own affinity row id stands in (a slot holds just that id).
  const uint16_t id = slot ? qz_guest_ptr<Slot>(slot)->id : affinity_row_of(t->datUnit);
  const GuestAddress attacking = action_unit(attacker);
  const GuestAddress data = attacking ? qz_guest_ptr<BtlUnit>(attacking)->datUnit : 0;
  const int32_t attribute = datCalcGetSkillAttribute(data ? qz_guest_ptr<DatUnit>(data) : nullptr, skill);
  if (attribute < 0 || attribute > 9) return;
  datSetAffinityKnown(id, attribute, 1);
}

int32_t btlAnalyzeIsElementKnown(GuestAddress action, int32_t attribute) {
  const BtlUnit* u = enemy_unit(action);
  if (!u) return 1;
  const GuestAddress slot = func_002e3120(action);
  if (attribute == 7 || attribute > 9 || attribute == -1) return 1;
  // mend: attributes below -1 are outside the record as those above 9 are: reported known.
  if (attribute < 0) return 1;
  const uint16_t id = slot ? qz_guest_ptr<Slot>(slot)->id : affinity_row_of(u->datUnit);
  return datIsAffinityKnown(id, attribute);
}
