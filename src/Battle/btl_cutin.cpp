// The cut-in packets of the battle.
#include "Battle/btl_cutin.h"

#include "Battle/btl_action.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_table.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Presentation/sbn_efect.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace {

// Runs five full-screen effects as battle packets: for each, a create packet stores a new task in
// the battle work and waits until it is ready, and later packets start it, wait for a point in its
// playback and clear the stored address. The packets share no pointers, only cutinTask and
// allOutTask in the work, so they must run in that order, and one effect at a time may use
// cutinTask. Calls into the effects go through this table, filled by position, so its entries must
// keep the order of the BtlCutinCalls fields.
const BtlCutinCalls kOwn = {func_001166a0,
                            func_00116760,
                            func_00116780,
                            func_001167c0,
                            H_Maestro_RequestEndSbnEfect0,
                            func_00116e20,
                            func_00116ed0,
                            func_00116ef0,
                            func_00116f10,
                            func_00116f30,
                            func_00116f50,
                            H_Maestro_GetSbnEfect1Frame,
                            h_sbnefect2CreateSbnEfect2DrawTask,
                            h_sbnefect2IsSbnEfect2Ready,
                            h_sbnefect2StartSbnEfect2,
                            func_001193c0,
                            h_sbnmixefcCreateSbnEfcMixraidDrawTask,
                            h_sbnmixefcIsSbnEfcMixraidReady,
                            h_sbnmixefcStartSbnEfcMixraid,
                            h_sbnmixefcGetSbnEfcMixraidFrame,
                            h_sbnmixefcCreateBtlEscEfectDrawTask,
                            h_sbnmixefcIsBtlEscEfectReady,
                            h_sbnmixefcStartBtlEscEfect,
                            h_sbnmixefcIsBtlEscEfectHeld,
                            h_sbnmixefcReleaseBtlEscEfect,
                            h_sbnmixefcGetBtlEscEfectFrame,
                            func_0018f0a0,
                            kwlnTaskGetState,
                            kwlnTaskDestroyWithHierarchy};
// Holds a pointer, not a copy, so a table passed to btlCutinUseCalls must outlive its use.
const BtlCutinCalls* sCalls = &kOwn;
const BtlCutinCalls& c() { return *sCalls; }

// The cut-in character of enemies 233 to 294 (0xFFFF for none).
struct EnemyCharacter {
  int32_t enemy;
  uint16_t character;
};
// The list has gaps and is searched by enemy id: 236 gives 8, while 241 is absent and gives
// kBtlNoCutinCharacter.
constexpr EnemyCharacter kEnemyCharacters[] = {{233, 233}, {234, 234}, {235, 7},  {236, 8},  {237, 5},
                                               {238, 10},  {239, 2},   {240, 4},  {264, 17}, {267, 15},
                                               {268, 16},  {271, 16},  {272, 15}, {294, 103}};
// Rows cover spells 272 to 304, each three 16-bit values: the spell, then its two Semblans.
constexpr int32_t kFirstFusionSpell = 272, kFusionSpellRows = 33, kFusionRowBytes = 6;
constexpr uint8_t kUnitSideEnemy = 1;
constexpr int32_t kTaskRunning = 2;

// Dereferences without a check, so the init callbacks need the battle work to exist; the task
// getters below return null without it.
BtlWork& work() { return *btlWork(); }
KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
KwlnTask* battle_task() { return btlWork() ? task_at(work().battleTask) : nullptr; }
KwlnTask* cutin() { return btlWork() ? task_at(work().cutinTask) : nullptr; }
KwlnTask* all_out() { return btlWork() ? task_at(work().allOutTask) : nullptr; }
GuestAddress address_of(KwlnTask* t) { return t ? qz_h2g(t) : 0; }
// Clears only the stored address and destroys nothing; the task itself may still be running.
void forget_cutin() {
  if (btlWork()) work().cutinTask = 0;
}
void forget_all_out() {
  if (btlWork()) work().allOutTask = 0;
}

// A packet of the kind with the payload's size, its init and update; not cancellable.
BtlPacket* make(uint32_t kind, int32_t size, int32_t (*init)(void*), int32_t (*update)(void*)) {
  // A failed creation passes through as null, and the creators then skip filling the payload and
  // return null too.
  BtlPacket* p = btlPacketCreate(kind, size);
  if (!p) return nullptr;
  p->flags &= static_cast<uint8_t>(~(kBtlPacketCancellable | kBtlPacketFlag10));
  // Callbacks are stored as guest addresses, with the same signature string as in the QZ_HOSTFN
  // lines at the end. Without an init, the field stays as btlPacketCreate left it.
  if (init) p->init = qz_fn_h2g_sig(reinterpret_cast<const void*>(init), "ip");
  p->update = qz_fn_h2g_sig(reinterpret_cast<const void*>(update), "ip");
  return p;
}
template <typename T>
T* payload(BtlPacket* p) {
  return p ? qz_guest_ptr<T>(p->payload) : nullptr;
}

BtlCutinCountPayload* count_of(void* payload) { return static_cast<BtlCutinCountPayload*>(payload); }

// The first update of a play or end packet: the step, started, the counter's first value.
bool first_update(BtlCutinCountPayload* p) { return p->started == 0; }

}  // namespace

void btlCutinUseCalls(const BtlCutinCalls* calls) { sCalls = calls ? calls : &kOwn; }

uint32_t func_002e33f0(GuestAddress action) {
  const auto* a = action ? qz_guest_ptr<BtlAction>(action) : nullptr;
  // Mend: an action without a unit has no cut-in character (the console read through 0).
  if (!a || !a->unit) return kBtlNoCutinCharacter;
  const auto* u = qz_guest_ptr<BtlUnit>(a->unit);
  // Any side other than the enemy's counts as a party unit and needs no table.
  if (u->side != kUnitSideEnemy) return uint32_t(u->id);
  for (const EnemyCharacter& e : kEnemyCharacters)
    if (e.enemy == u->id) return e.character;
  return kBtlNoCutinCharacter;
}

// ---- The Semblan cut-in ----

BtlPacket* btlVoiceCreateSbnEfect0Packet(uint16_t character, uint16_t unitId) {
  BtlPacket* p = make(kBtlPacketSbnEfect0, sizeof(BtlSbnEfect0Payload), btlCutinInitSbnEfect0,
                      btlCutinUpdateSbnEfect0);
  // The comma joins both assignments under the one null check; as two statements, the second would
  // run unguarded.
  if (auto* pl = payload<BtlSbnEfect0Payload>(p)) pl->character = character, pl->unitId = unitId;
  return p;
}
int32_t btlCutinInitSbnEfect0(void* payload) {
  const auto* pl = static_cast<const BtlSbnEfect0Payload*>(payload);
  // A creation that yields null is stored as address 0, which cutin() turns back into null.
  work().cutinTask = address_of(c().sbn0_create(battle_task(), pl->character, pl->unitId));
  return 0;
}
// Only exactly 1 counts as ready; any other value keeps the packet waiting.
int32_t btlCutinUpdateSbnEfect0(void*) { return c().sbn0_ready(cutin()) == 1 ? 1 : 0; }

BtlPacket* btlVoiceCreateSbnEfect0PlayPacket() {
  return make(kBtlPacketSbnEfect0Play, sizeof(BtlCutinCountPayload), nullptr, btlCutinUpdateSbnEfect0Play);
}
int32_t btlCutinUpdateSbnEfect0Play(void* payload) {
  BtlCutinCountPayload* p = count_of(payload);
  if (first_update(p)) {
    c().sbn0_start(cutin());
    p->started = 1;
    ++p->counter;
    return 0;
  }
  // The packet ends 27 frames before the main part is over.
  if (c().sbn0_length(cutin(), 0) > p->counter + 27) {
    ++p->counter;
    return 0;
  }
  return 1;
}

BtlPacket* btlVoiceCreateSbnEfect0EndPacket() {
  return make(kBtlPacketSbnEfect0End, sizeof(BtlCutinCountPayload), nullptr, btlCutinUpdateSbnEfect0End);
}
int32_t btlCutinUpdateSbnEfect0End(void* payload) {
  BtlCutinCountPayload* p = count_of(payload);
  if (first_update(p)) {
    c().sbn0_end(cutin());
    p->started = 1;
    ++p->counter;
    return 0;
  }
  // Index 1 selects a different length from the play packet's index 0. The count begins anew at
  // this packet's first update: a length of 20 finishes on update 21.
  if (c().sbn0_length(cutin(), 1) > p->counter) {
    ++p->counter;
    return 0;
  }
  forget_cutin();
  return 1;
}

// ---- The all-out attack prompt ----

BtlPacket* btlVoiceCreateSbnEfect1Packet(int16_t character) {
  BtlPacket* p = make(kBtlPacketSbnEfect1, sizeof(BtlCutinCharacterPayload), btlCutinInitSbnEfect1,
                      btlCutinUpdateSbnEfect1);
  if (auto* pl = payload<BtlCutinCharacterPayload>(p)) pl->character = character;
  return p;
}
int32_t btlCutinInitSbnEfect1(void* payload) {
  const auto* pl = static_cast<const BtlCutinCharacterPayload*>(payload);
  // The prompt shares cutinTask with the Semblan, fusion-spell and escape effects, while the
  // all-out attack has its own field, so the two can exist side by side.
  work().cutinTask = address_of(c().sbn1_create(battle_task(), pl->character));
  return 0;
}
int32_t btlCutinUpdateSbnEfect1(void*) { return c().sbn1_ready(cutin()) == 1 ? 1 : 0; }

BtlPacket* btlVoiceCreateSbnEfect1PlayPacket() {
  return make(kBtlPacketSbnEfect1Play, sizeof(BtlCutinCountPayload), nullptr, btlCutinUpdateSbnEfect1Play);
}
int32_t btlCutinUpdateSbnEfect1Play(void* payload) {
  BtlCutinCountPayload* p = count_of(payload);
  if (first_update(p)) {
    c().sbn1_start(cutin());
    p->started = 1;
    ++p->counter;
    return 0;
  }
  // The effect itself is asked for its progress; the counter kept above plays no part in the
  // timing.
  return c().sbn1_past49(cutin()) ? 1 : 0;
}

BtlPacket* btlVoiceCreateSbnEfect1EndPacket() {
  return make(kBtlPacketSbnEfect1End, sizeof(BtlCutinCountPayload), nullptr, btlCutinUpdateSbnEfect1End);
}
int32_t btlCutinUpdateSbnEfect1End(void* payload) {
  BtlCutinCountPayload* p = count_of(payload);
  if (first_update(p)) {
    c().sbn1_end(cutin());
    p->started = 1;
    // Counting resumes from the frame the effect has reached, as the length covers the whole
    // effect. At frame 50 of 80 the counter becomes 51, reaches 80 after 29 more updates, and the
    // packet finishes on the one after.
    p->counter = int16_t(c().sbn1_frame(cutin()) + 1);
    return 0;
  }
  if (c().sbn1_length() > p->counter) {
    ++p->counter;
    return 0;
  }
  forget_cutin();
  return 1;
}

// ---- The all-out attack ----

BtlPacket* btlVoiceCreateSbnEfect2Packet(uint32_t character1, uint32_t character2, uint32_t character3) {
  BtlPacket* p = make(kBtlPacketSbnEfect2, sizeof(BtlSbnEfect2Payload), btlCutinInitSbnEfect2,
                      btlCutinUpdateSbnEfect2);
  // The braces fill the three character places and set the trailing word to zero.
  if (auto* pl = payload<BtlSbnEfect2Payload>(p)) *pl = {{character1, character2, character3}, 0};
  return p;
}
int32_t btlCutinInitSbnEfect2(void* payload) {
  // The payload itself is handed over by guest address as the member list, so its layout must
  // match what the task reads.
  work().allOutTask = address_of(c().sbn2_create(battle_task(), qz_h2g(payload)));
  return 0;
}
int32_t btlCutinUpdateSbnEfect2(void*) { return c().sbn2_ready(all_out()) == 1 ? 1 : 0; }

BtlPacket* btlVoiceCreateSbnEfect2EndPacket() {
  return make(kBtlPacketSbnEfect2End, sizeof(BtlCutinCountPayload), nullptr, btlCutinUpdateSbnEfect2End);
}
int32_t btlCutinUpdateSbnEfect2End(void* payload) {
  BtlCutinCountPayload* p = count_of(payload);
  if (first_update(p)) {
    // This effect has no separate play packet: the end packet both starts it and waits it out.
    c().sbn2_start(all_out());
    p->started = 1;
    ++p->counter;
    return 0;
  }
  // Finishes 12 frames before the full length: for 100, when the counter reaches 88, on update 89.
  if (c().sbn2_length() > p->counter + 12) {
    ++p->counter;
    return 0;
  }
  forget_all_out();
  return 1;
}

BtlPacket* func_002e3d10() { return make(kBtlPacketAllOutDecline, 0, nullptr, btlCutinUpdateAllOutDecline); }
int32_t btlCutinUpdateAllOutDecline(void*) {
  // Unlike the end packet, this destroys the task and its children. The destroy must come before
  // the address is cleared, since all_out() reads it. It has no payload and finishes on its first
  // update.
  c().task_destroy_hierarchy(all_out());
  forget_all_out();
  return 1;
}

// ---- The fusion-spell cut-in ----

BtlPacket* func_002e3de0(uint32_t character, uint32_t spell) {
  BtlPacket* p = make(kBtlPacketMixraid, sizeof(BtlMixraidPayload), btlCutinInitMixraid, btlCutinUpdateMixraid);
  if (auto* pl = payload<BtlMixraidPayload>(p)) pl->character = character, pl->spell = spell;
  return p;
}
int32_t btlCutinInitMixraid(void* payload) {
  const auto* pl = static_cast<const BtlMixraidPayload*>(payload);
  // The spell's two Semblans, as two words the task reads at its creation.
  auto* ids = static_cast<uint32_t*>(qz_guest_stack_alloc(8));
  ids[0] = ids[1] = 0;
  const GuestAddress table = qz_guest_read32(kBtlFusionSpellTableWord);
  const int32_t row = int32_t(pl->spell) - kFirstFusionSpell;
  // Mend: a spell outside the table's rows (or no table) hands over Semblan ids 0 rather than
  // whatever lies beyond the table.
  if (table && row >= 0 && row < kFusionSpellRows) {
    // Spell 274 is row 2, 12 bytes into the table. Element 0 is the spell, so the Semblans are
    // elements 1 and 2.
    const auto* r = qz_guest_ptr<const uint16_t>(table + uint32_t(row) * kFusionRowBytes);
    ids[0] = r[1], ids[1] = r[2];
  }
  work().cutinTask = address_of(c().mix_create(battle_task(), int32_t(pl->spell), qz_h2g(ids)));
  // Released only once mix_create has returned; the address is invalid from here on.
  qz_guest_stack_free(ids);
  return 0;
}
int32_t btlCutinUpdateMixraid(void*) { return c().mix_ready(cutin()) == 1 ? 1 : 0; }

BtlPacket* func_002e3f20() {
  return make(kBtlPacketMixraidRun, sizeof(BtlMixraidRunPayload), nullptr, btlCutinUpdateMixraidRun);
}
int32_t btlCutinUpdateMixraidRun(void* payload) {
  auto* p = static_cast<BtlMixraidRunPayload*>(payload);
  // This payload has no started field, so a zero counter marks the first update.
  if (p->counter == 0) {
    c().mix_start(cutin());
    p->counter = 1;
    return 0;
  }
  KwlnTask* t = cutin();
  // The frame is consulted only while the task is in the running state. From frame 30 the packet
  // finishes and drops the address, without waiting for the effect's end.
  if (c().task_state(t) == kTaskRunning && c().mix_frame(t) >= 30) {
    forget_cutin();
    return 1;
  }
  ++p->counter;
  return 0;
}

// ---- The escape cut-in ----

BtlPacket* func_002e3fe0(int16_t character) {
  BtlPacket* p = make(kBtlPacketEscEfect, sizeof(BtlCutinCharacterPayload), btlCutinInitEscEfect,
                      btlCutinUpdateEscEfect);
  if (auto* pl = payload<BtlCutinCharacterPayload>(p)) pl->character = character;
  return p;
}
int32_t btlCutinInitEscEfect(void* payload) {
  const auto* pl = static_cast<const BtlCutinCharacterPayload*>(payload);
  work().cutinTask = address_of(c().esc_create(battle_task(), pl->character));
  return 0;
}
int32_t btlCutinUpdateEscEfect(void*) { return c().esc_ready(cutin()) == 1 ? 1 : 0; }

BtlPacket* func_002e40d0() {
  return make(kBtlPacketEscEfectPlay, sizeof(BtlCutinCountPayload), nullptr, btlCutinUpdateEscEfectPlay);
}
int32_t btlCutinUpdateEscEfectPlay(void* payload) {
  BtlCutinCountPayload* p = count_of(payload);
  if (first_update(p)) {
    c().esc_start(cutin());
    p->started = 1;
    ++p->counter;
    return 0;
  }
  // Finishes once the effect reports that it is held; it stays there until the end packet releases
  // it.
  return c().esc_held(cutin()) ? 1 : 0;
}

BtlPacket* func_002e41d0() {
  return make(kBtlPacketEscEfectEnd, sizeof(BtlCutinCountPayload), nullptr, btlCutinUpdateEscEfectEnd);
}
int32_t btlCutinUpdateEscEfectEnd(void* payload) {
  BtlCutinCountPayload* p = count_of(payload);
  if (first_update(p)) {
    c().esc_release(cutin());
    p->started = 1;
    // As with the prompt, the count continues from the current frame, so time spent before the
    // release is not waited for again.
    p->counter = int16_t(c().esc_frame(cutin()) + 1);
    return 0;
  }
  if (c().esc_length() > p->counter) {
    ++p->counter;
    return 0;
  }
  // Cleared only after the last wait, because the first update still needs the address to release
  // the effect and read its frame.
  forget_cutin();
  return 1;
}

// Every callback passed to make is listed here with the signature used there; a new packet
// callback needs its own line.
QZ_HOSTFN(btlCutinInitSbnEfect0, "ip");
QZ_HOSTFN(btlCutinUpdateSbnEfect0, "ip");
QZ_HOSTFN(btlCutinUpdateSbnEfect0Play, "ip");
QZ_HOSTFN(btlCutinUpdateSbnEfect0End, "ip");
QZ_HOSTFN(btlCutinInitSbnEfect1, "ip");
QZ_HOSTFN(btlCutinUpdateSbnEfect1, "ip");
QZ_HOSTFN(btlCutinUpdateSbnEfect1Play, "ip");
QZ_HOSTFN(btlCutinUpdateSbnEfect1End, "ip");
QZ_HOSTFN(btlCutinInitSbnEfect2, "ip");
QZ_HOSTFN(btlCutinUpdateSbnEfect2, "ip");
QZ_HOSTFN(btlCutinUpdateSbnEfect2End, "ip");
QZ_HOSTFN(btlCutinUpdateAllOutDecline, "ip");
QZ_HOSTFN(btlCutinInitMixraid, "ip");
QZ_HOSTFN(btlCutinUpdateMixraid, "ip");
QZ_HOSTFN(btlCutinUpdateMixraidRun, "ip");
QZ_HOSTFN(btlCutinInitEscEfect, "ip");
QZ_HOSTFN(btlCutinUpdateEscEfect, "ip");
QZ_HOSTFN(btlCutinUpdateEscEfectPlay, "ip");
QZ_HOSTFN(btlCutinUpdateEscEfectEnd, "ip");
