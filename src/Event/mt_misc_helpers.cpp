// Thin helpers of the event module that other subsystems call too: random draws from the shared
// effect generator, music and event voice playback, sound channel stops, the sound hooks with no
// effect, bust-up portrait requests, the effect table's append and the "FrameVar" task.
#include <cstdio>

#include "Event/Fcl/fcl_bank.h"
#include "Event/evt_light.h"
#include "Event/evt_service.h"
#include "Event/evt_work.h"
#include "Event/mt_misc.h"
#include "Graphics/Effect/eff_misc.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_snd.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr uint32_t kPortraitWait = 0x1000;
constexpr uint32_t kFrameVarPriority = 4207;

EffRandState* shared_state() { return qz_guest_ptr<EffRandState>(kEffRandGlobalState); }
GuestAddress keep_running(KwlnTask*) { return 0; }

}  // namespace

int32_t FUN_00395200(int32_t n) {
  return static_cast<int32_t>(effMiscRandRange(shared_state(), static_cast<uint32_t>(n)));
}
QZ_NATIVE(0x395200, FUN_00395200, "ii");

int32_t mtMiscRandomPercentBelow(int32_t percent) { return FUN_00395200(100) < percent ? 1 : 0; }

void mtMiscPlayCue(int32_t cue) { H_Snd_PlayBgm(cue); }

void mtMiscPlayEventAdx(int32_t, int32_t voice, int32_t channel) {
  if (voice == 0) {
    func_00109f60(channel, 0);
    return;
  }
  char path[64];
  std::snprintf(path, sizeof path, "SOUND2/EVENT/EVE_%03d.ADX", voice);
  H_Snd_PlayFile(channel, path);
}

void mtMiscStopSoundChannel(int32_t channel, int32_t fade) {
  if (fade == 0)
    func_00109f60(channel, 0);
  else
    H_Snd_StopChannelFade(channel, 0, fade);
}

// Sound and release hooks that do nothing.
void FUN_003952a0(int32_t, int32_t) {}
void FUN_003952b0(int32_t, int32_t) {}
void FUN_003952c0(int32_t, int32_t) {}
void FUN_00395420() {}
QZ_NATIVE(0x3952A0, FUN_003952a0, "vii");
QZ_NATIVE(0x3952B0, FUN_003952b0, "vii");
QZ_NATIVE(0x3952C0, FUN_003952c0, "vii");
QZ_NATIVE(0x395420, FUN_00395420, "v");

void FUN_00395430(EvtWork* work, int32_t side, int32_t character, int32_t expression, int32_t variant) {
  const uint32_t id = (static_cast<uint32_t>(character) < 256 ? static_cast<uint32_t>(character) << 16 : 0) |
                      (static_cast<uint32_t>(expression) < 16 ? static_cast<uint32_t>(expression) << 8 : 0) |
                      (static_cast<uint32_t>(variant) < 16 ? static_cast<uint32_t>(variant) : 0);
  fclBankManager003cf160(static_cast<int32_t>(id), side == 0 ? 0x200 : 0x300);
  if (work) work->flags |= kPortraitWait;  // Mend: a null work has no flags to mark
}
QZ_NATIVE(0x395430, FUN_00395430, "vpiiii");

void FUN_003954e0(int32_t side) {
  const int32_t bank = fclBankManager003cf3a0(side != 0 ? 1 : 0);
  if (bank) fclBankManagerSetState(bank, side == 0 ? 0x400 : 0x500);
}
QZ_NATIVE(0x3954E0, FUN_003954e0, "vi");

void mtMiscAppendEntry(EvtEffectTable* table, GuestAddress image) {
  if (!table) return;
  // Mend: a full table takes no ninth entry (it would be written past the eight).
  if (table->count < 0 || table->count >= kEvtEffectEntries) return;
  EvtEffectEntry& e = table->entries[table->count];
  e.kind = 0;
  e.name[0] = '\0';
  e.request = 0;
  e.image = image;
  ++table->count;
}

KwlnTask* mtMiscCreateFrameVarTask(KwlnTask* parent) {
  return kwlnTaskCreate(parent, "FrameVar", kFrameVarPriority, keep_running, nullptr, nullptr);
}
