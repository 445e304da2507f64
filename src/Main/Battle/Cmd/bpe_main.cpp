// Fusion-spell offer. Opening marks the spell (and the explanation) as shown in the saved event
// flags at once; the message sequence then runs in the panel update until its window closes.
#include "Main/Battle/Cmd/bpe_main.h"

#include "Battle/btl_core_calls.h"
#include "Event/Fcl/fcl_misc.h"
#include "Kernel/process.h"
#include "Main/Battle/Cmd/bp_cmd.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/dat.h"
#include "Text/text.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr const char* kSource = "bpe_main";
constexpr int32_t kHero = 1;
// The two messages reuse slot 0, the hero's name in one and the first Semblan's in the other, so
// each opener sets its own strings.
constexpr int32_t kVarFirst = 0, kVarSecond = 1, kVarSpell = 2, kVarHero = 0;

const BpeCalls kOwnCalls = {datCalcGetAvailableFusionSpell,
                            func_0021c550,
                            nmMesWindowOpenCurrent,
                            nmMesWindowSetCurrentString,
                            nmMesWindowSetCurrentValue,
                            nmMesWindowRequestCurrentMessage,
                            nmMesWindowUpdateCurrent,
                            nmMesWindowCurrentOpenState,
                            nmMesWindowCloseCurrent,
                            fclDestroyMessage,
                            func_003c94e0,
                            func_003c9790,
                            datSemblanGetRow,
                            datSemblanGetFullName};
const BpeCalls* sCalls = &kOwnCalls;
const BpeCalls& c() { return *sCalls; }

// Reports the caller's line when no block is bound and returns null, so callers test the result
// before touching the block. bpeWork() gives the same answer without the report.
BpeWork* bound(int line) {
  const GuestAddress w = qz_guest_read32(kBpeWorkPointer);
  if (!w) {
    Q_Assert(kSource, line);
    return nullptr;
  }
  return qz_guest_ptr<BpeWork>(w);
}

// Shared by the offer itself and by bpeUpdate once the explanation has closed. The window is
// opened first because the variables and the message request go to whichever window is current.
void open_announcement(BpeWork* w, uint32_t spell, int32_t first, int32_t second) {
  c().open_current(c().message_file(kBpeAnnouncementFile));
  c().set_string(kVarFirst, c().semblan_name(first));
  c().set_string(kVarSecond, c().semblan_name(second));
  c().set_value(kVarSpell, kBpeSpellValueKind, static_cast<int32_t>(spell));
  c().request_message(kBpeMessage);
  w->stage = kBpeStageAnnouncement;
}

void open_explanation(BpeWork* w) {
  void* file = c().message_file(kBpeExplanationFile);
  c().assist_open(file ? qz_h2g(file) : 0);
  c().set_string(kVarHero, c().full_name(kHero));
  c().assist_prompt(kBpeMessage);
  w->stage = kBpeStageExplanation;
}

}  // namespace

void bpeUseCalls(const BpeCalls* calls) { sCalls = calls ? calls : &kOwnCalls; }

BpeWork* bpeWork() {
  const GuestAddress w = qz_guest_read32(kBpeWorkPointer);
  return w ? qz_guest_ptr<BpeWork>(w) : nullptr;
}

// Clearing the flags is enough: stage and ids are read only while kBpeShowing is set, and
// func_00249420 fills them before setting it.
void bpeInit(void* work) {
  auto* w = static_cast<BpeWork*>(work);
  w->flags = 0;
  qz_guest_write32(kBpeWorkPointer, qz_h2g(w));
}
QZ_HOSTFN(bpeInit, "vp");

void bpeShutdown() {
  BpeWork* w = bound(__LINE__);
  if (!w) return;
  if (w->flags & kBpeShowing) c().destroy_message();
  qz_guest_write32(kBpeWorkPointer, 0);
}
QZ_HOSTFN(bpeShutdown, "v");

void func_00249420(uint32_t spellId, int32_t firstSemblan, int32_t secondSemblan) {
  BpeWork* w = bound(__LINE__);
  if (!w) return;
  // Has to be read before the flag is set below, otherwise the explanation could never be chosen.
  const bool explained = datGetFlag(kBpeExplainedFlag) != 0;
  const int16_t* row = c().fusion_spell();
  if (!row) Q_Assert(kSource, __LINE__);
  // Mend: without an available spell the offered spell's own id is marked (the console read
  // the id through the missing row).
  const int32_t marked = row ? static_cast<uint16_t>(row[0]) : static_cast<int32_t>(spellId);
  // The flag follows the id in the available spell's row, not spellId: a row starting with 5 sets
  // 0x12C5. Ids must stay below 65, because 0x12C0 + 65 is 0x1301, the explained flag.
  datSetFlag(kBpeAnnouncedFlagBase + marked, 1);
  datSetFlag(kBpeExplainedFlag, 1);
  if (explained) open_announcement(w, spellId, firstSemblan, secondSemblan);
  else open_explanation(w);
  // Kept for bpeUpdate, which needs the three ids to open the announcement after the explanation.
  w->spell = static_cast<uint16_t>(spellId);
  w->firstSemblan = static_cast<uint16_t>(firstSemblan);
  w->secondSemblan = static_cast<uint16_t>(secondSemblan);
  w->flags |= kBpeShowing;
}
QZ_NATIVE(0x249420, func_00249420, "viii");

// Steps whichever window is open and returns until its open state reads 0. A finished announcement
// ends the offer, while a finished explanation leads on to the announcement. Update and close get
// the same argument within a stage: 1 for the announcement, 0 for the explanation.
void bpeUpdate() {
  BpeWork* w = bound(__LINE__);
  if (!w || !(w->flags & kBpeShowing)) return;
  if (w->stage == kBpeStageAnnouncement) {
    c().update_current(1);
    if (c().open_state() != 0) return;
    c().close_current(1);
    c().destroy_message();
    w->flags &= ~kBpeShowing;
  } else if (w->stage == kBpeStageExplanation) {
    c().update_current(0);
    if (c().open_state() != 0) return;
    c().close_current(0);
    c().destroy_message();
    // kBpeShowing stays set here, so bpeIsActive reports no gap between the two messages. The new
    // stage is stepped from the next update.
    open_announcement(w, w->spell, w->firstSemblan, w->secondSemblan);
  }
}
QZ_HOSTFN(bpeUpdate, "v");

int32_t bpeIsActive() {
  const BpeWork* w = bound(__LINE__);
  return w ? static_cast<int32_t>(w->flags & kBpeShowing) : 0;
}
QZ_HOSTFN(bpeIsActive, "i");

// Inverts the saved flag that func_00249420 sets: 1 before the spell is announced, 0 afterwards.
int32_t func_00249650(uint32_t spellId) {
  bound(__LINE__);  // the check reports; the answer needs no block
  return datGetFlag(kBpeAnnouncedFlagBase + static_cast<int32_t>(spellId)) ? 0 : 1;
}
QZ_NATIVE(0x249650, func_00249650, "ii");
