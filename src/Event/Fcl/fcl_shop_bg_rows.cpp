// The background rows every shop layout shares: Maestro animation rows with their fades, the
// money and subtitle synchronisation rows and the menu release row.
#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_bg.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/process.h"
#include "Presentation/presentation.h"
#include "Text/nm_sequence.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

// Answers event kinds for the shared rows: a call that carries an event changes a row's state or
// raises requests, and a call without one lets the row run on. A Maestro row keeps its animation
// and fade state in a work record in guest memory. Its setup handler creates the animation and is
// polled until that is ready; its advance handler then plays and fades it. The money, subtitle and
// release rows keep no state of their own and write flag words in the work of the open shop's
// nodes. The registrations at the end bind the handlers to guest addresses.
const FclShopBgMaestroCalls kPlayerCalls = {
    H_Maestro_CreateTask, H_Maestro_FinishedInit,  H_Maestro_RequestDraw,
    H_Maestro_00111c50,   H_Maestro_SetShouldLoop, func_00111f10,
    H_Maestro_00111f20,   func_00111ca0,           H_Maestro_SetAlphaMult,
};
// Every operation on an animation goes through this pointer except the task state query, so
// another table can stand in for the player. It is never null, because fclShopBgUseMaestroCalls
// falls back to kPlayerCalls.
const FclShopBgMaestroCalls* sMaestro = &kPlayerCalls;

constexpr const char* kBgSource = "src/Event/Fcl/fclShopBGManager";
constexpr uint32_t kMaestroPriority = 6324;
// Counted in advance calls without an event, so each step moves alpha by 0.1.
constexpr int16_t kFadeLength = 10;
// The node work word that the money and subtitle nodes read their requests from.
constexpr uint32_t kNodeFlagsWord = 4;

FclShopBgRow* row_rec(void* row) { return static_cast<FclShopBgRow*>(row); }
const FclShopBgRowDef* def_of(const FclShopBgRow* row) { return qz_guest_ptr<FclShopBgRowDef>(row->definition); }
FclShopBgMaestroWork* maestro_of(void* row) { return qz_guest_ptr<FclShopBgMaestroWork>(row_rec(row)->work); }
// A work word of 0 means that no animation was created; callers must test for null before they use
// the player.
KwlnTask* task_of(const FclShopBgMaestroWork* w) {
  return w->animation ? qz_guest_ptr<KwlnTask>(w->animation) : nullptr;
}
int16_t kind_of(void* event) { return static_cast<const FclShopBgEvent*>(event)->kind; }

// Sets request bits in the work flags of one of the open shop's nodes.
void set_node_bits(GuestAddress FclShopContext::*node, uint32_t bits) {
  // The member pointer picks the node field, so the money and subtitle rows share this one path.
  const FclShopContext* shop = fclShopRecord();
  // Mend: without an open shop or that node there is nothing to tell.
  const GuestAddress work = shop && shop->*node ? nmSeqNodeGetWork(shop->*node) : 0;
  if (!work || !bits) return;
  // The bits are OR-ed in, so requests that are already set in the word stay set.
  qz_guest_write32(work + kNodeFlagsWord, qz_guest_read32(work + kNodeFlagsWord) | bits);
}

// Both directions share one counter, which restarts from 0 here. The caller sets the starting
// alpha itself, since the first step is only applied by the next advance without an event.
void start_fade(FclShopBgMaestroWork* w, uint32_t flag) {
  w->fadeFlags |= flag;
  w->counter = 0;
  if (flag == kFclShopBgFadeIn)
    w->fadeInLength = kFadeLength;
  else
    w->fadeOutLength = kFadeLength;
}

// Puts the animation back to its start and asks for drawing. Alpha decides what is seen: 1 shows
// it at once, 0 leaves it for a fade-in to bring up.
void restart(KwlnTask* anim, float alpha) {
  sMaestro->reset(anim);
  sMaestro->requestDraw(anim);
  sMaestro->setAlpha(anim, alpha);
}

}  // namespace

// ---- Maestro rows ----

void fclShopBgUseMaestroCalls(const FclShopBgMaestroCalls* calls) { sMaestro = calls ? calls : &kPlayerCalls; }

// Returns 0 while the animation is still initialising and 1 once the row is ready, so it is meant
// to be called repeatedly. The stored address keeps a repeated call from creating a second
// animation.
int32_t fclShopBgSetupMaestroRow(void* manager, void* row) {
  FclShopBgMaestroWork* w = maestro_of(row);
  if (!w->animation) {
    const auto* m = static_cast<const FclShopBgManager*>(manager);
    KwlnTask* low = m->lowTask ? qz_guest_ptr<KwlnTask>(m->lowTask) : nullptr;
    const char* path = qz_guest_ptr<char>(def_of(row_rec(row))->anmPath);
    KwlnTask* anim = sMaestro->create(low, kMaestroPriority, path);
    // Choice: an animation that cannot be created leaves a prepared row without one (its advance
    // then only settles), instead of holding the shop's loading for ever.
    if (!anim) return 1;
    // Stored before the readiness test below, because the next call must find this same task
    // again.
    w->animation = qz_h2g(anim);
  }
  KwlnTask* anim = task_of(w);
  if (!sMaestro->finishedInit(anim)) return 0;
  // The four switches first get their defaults (no loop, not frozen, stay, keep), so a row with
  // options 0 is fully defined too.
  sMaestro->setLoop(anim, 0);
  sMaestro->setFrozen(anim, 0);
  sMaestro->setStay(anim, 1);
  sMaestro->setKeep(anim, 1);
  const uint32_t options = def_of(row_rec(row))->maestroOptions;
  // The single options count only together with this bit; without it the defaults above stand,
  // whatever else is set.
  if (options & kFclShopBgMaestroApply) {
    if (options & kFclShopBgMaestroLoop) sMaestro->setLoop(anim, 1);
    if (options & kFclShopBgMaestroFrozen) sMaestro->setFrozen(anim, 1);
    if (options & kFclShopBgMaestroNoStay) sMaestro->setStay(anim, 0);
    if (options & kFclShopBgMaestroNoKeep) sMaestro->setKeep(anim, 0);
  }
  return 1;
}

// With an event it only changes state and returns 0; the fade takes no step in that call. Without
// one it steps a running fade and returns 1, or 2 on the step that completes a fade-out.
int32_t fclShopBgAdvanceMaestroRow(void*, void* row, void* event) {
  FclShopBgMaestroWork* w = maestro_of(row);
  KwlnTask* anim = task_of(w);
  if (event) {
    // Mend: a row without an animation has nothing to start, reset or fade.
    if (!anim) return 0;
    switch (kind_of(event)) {
      case 1:
        restart(anim, 1.0f);
        break;
      // Starts invisible, then rises to full alpha over the following calls.
      case 3:
        restart(anim, 0.0f);
        start_fade(w, kFclShopBgFadeIn);
        break;
      // Alpha is forced to 1 first, because the fade-out formula counts down from 1. The animation
      // is not reset until the fade is over, so it plays on while it vanishes.
      case 4:
        sMaestro->setAlpha(anim, 1.0f);
        start_fade(w, kFclShopBgFadeOut);
        break;
      case 2:
      case 35:
        sMaestro->reset(anim);
        break;
      // Hides and resets at once, where kind 4 takes ten steps to get there.
      case 36:
        sMaestro->setAlpha(anim, 0.0f);
        sMaestro->reset(anim);
        break;
      default:
        break;
    }
    return 0;
  }
  if (!anim) return 1;
  // The row still holds this task's address, so a task that is already ending must not turn up
  // here.
  if (kwlnTaskGetState(anim) == static_cast<int>(kKwlnTaskEnding)) Q_Assert(kBgSource, 828);
  if (w->fadeFlags & kFclShopBgFadeIn) {
    // The counter rises before it is used: with length 10 the first step gives 1/10 = 0.1 and the
    // tenth gives 10/10 = 1.0, which also clears the flag.
    ++w->counter;
    sMaestro->setAlpha(anim, qzpc_ee_div(static_cast<float>(w->counter), static_cast<float>(w->fadeInLength)));
    if (w->counter >= w->fadeInLength) w->fadeFlags &= ~kFclShopBgFadeIn;
    return 1;
  }
  if (w->fadeFlags & kFclShopBgFadeOut) {
    ++w->counter;
    // Mirror of the fade-in: step 1 gives 1 - 0.1 = 0.9, and step 10 gives 0, after which the
    // animation is reset.
    sMaestro->setAlpha(
        anim, qzpc_ee_sub(1.0f, qzpc_ee_div(static_cast<float>(w->counter), static_cast<float>(w->fadeOutLength))));
    if (w->counter >= w->fadeOutLength) {
      w->fadeFlags &= ~kFclShopBgFadeOut;
      sMaestro->reset(anim);
      return 2;
    }
  }
  return 1;
}

// Fills the draw slot of the Maestro rows; the row itself puts nothing on screen.
int32_t fclShopBgDrawNone(void*, void*) { return 0; }

// ---- Synchronisation and release rows ----

int32_t fclShopBgAdvanceMoneySync(GuestAddress, void*, void* event) {
  // Without an event there is nothing to pass on, and the row counts as settled.
  if (!event) return 1;
  uint32_t bit = 0;
  switch (kind_of(event)) {
    case 1:
    case 3:
      bit = 0x1;
      break;
    case 2:
    case 4:
      bit = 0x2;
      break;
    case 5:
      bit = 0x4;
      break;
    case 6:
      bit = 0x8;
      break;
    default:
      break;
  }
  // Other kinds leave bit at 0, which set_node_bits drops without a write.
  set_node_bits(&FclShopContext::moneyNode, bit);
  return 1;
}

// Kinds 5 to 9 take the even bits 0 to 8, kinds 10 to 14 the odd bits 1 to 9, and kinds 15 to 22
// the bits 10 to 17. So 7 gives 1 << 4 = 0x10, its partner 12 gives 1 << 5 = 0x20, and 22 gives 1
// << 17 = 0x20000.
int32_t fclShopBgAdvanceSubtitleSync(GuestAddress, void*, void* event) {
  if (!event) return 1;
  const int32_t kind = kind_of(event);
  uint32_t bit = 0;
  if (kind >= 5 && kind <= 9)
    bit = 1u << (2 * (kind - 5));
  else if (kind >= 10 && kind <= 14)
    bit = 1u << (2 * (kind - 10) + 1);
  else if (kind >= 15 && kind <= 22)
    bit = 1u << (10 + kind - 15);
  set_node_bits(&FclShopContext::subtitleNode, bit);
  return 1;
}

// The event kind chooses which node loses its held flag. Tracks place this event late, so the node
// stays held while the earlier events play.
int32_t fclShopBgAdvanceMenuRelease(GuestAddress, void*, void* event) {
  if (!event) return 1;
  GuestAddress FclShopContext::*node = nullptr;
  switch (kind_of(event)) {
    case 5:
      node = &FclShopContext::rootNode;
      break;
    case 6:
      node = &FclShopContext::buyNode;
      break;
    case 7:
      node = &FclShopContext::sellNode;
      break;
    case 8:
      node = &FclShopContext::armsCombineNode;
      break;
    case 9:
      node = &FclShopContext::tradeNode;
      break;
    default:
      return 1;
  }
  const FclShopContext* shop = fclShopRecord();
  const GuestAddress work = shop && shop->*node ? nmSeqNodeGetWork(shop->*node) : 0;
  // Only the held bit is cleared; the node's other flags must survive.
  if (work) qz_guest_ptr<FclShopNodeWork>(work)->flags &= ~kFclShopNodeHeld;
  return 1;
}

// The string gives the return type first and then one letter per parameter: i for an integer or
// guest address, p for a pointer. It must change together with the function's parameters.
QZ_NATIVE(0x410D30, fclShopBgSetupMaestroRow, "ipp");
QZ_NATIVE(0x410E70, fclShopBgAdvanceMaestroRow, "ippp");
QZ_NATIVE(0x4110E0, fclShopBgDrawNone, "ipp");
QZ_NATIVE(0x4110F0, fclShopBgAdvanceMoneySync, "iipp");
QZ_NATIVE(0x411190, fclShopBgAdvanceSubtitleSync, "iipp");
QZ_NATIVE(0x411340, fclShopBgAdvanceMenuRelease, "iipp");

// The console executable's copies of the row-definition tables: the shared rows' handler slots.
QZ_PATCH(0x6B0168, fclShopBgAdvanceMoneySync, "iipp");
// A definition is seven words, 0x1C bytes, so neighbouring rows lie that far apart. Within a row,
// advance is at +0, draw at +4 and setup at +0x10: 0x6B01D8, 0x6B01DC and 0x6B01E8 belong to one
// Maestro row. This group follows the weapon rows 2 to 9; the gap before 0x6B01BC is the sale
// banner.
QZ_PATCH(0x6B0184, fclShopBgAdvanceSubtitleSync, "iipp");
QZ_PATCH(0x6B01BC, fclShopBgAdvanceMenuRelease, "iipp");
QZ_PATCH(0x6B01D8, fclShopBgAdvanceMaestroRow, "ippp");
QZ_PATCH(0x6B01DC, fclShopBgDrawNone, "ipp");
QZ_PATCH(0x6B01E8, fclShopBgSetupMaestroRow, "ipp");
QZ_PATCH(0x6B01F4, fclShopBgAdvanceMaestroRow, "ippp");
QZ_PATCH(0x6B01F8, fclShopBgDrawNone, "ipp");
QZ_PATCH(0x6B0204, fclShopBgSetupMaestroRow, "ipp");
QZ_PATCH(0x6B0210, fclShopBgAdvanceMaestroRow, "ippp");
QZ_PATCH(0x6B0214, fclShopBgDrawNone, "ipp");
QZ_PATCH(0x6B0220, fclShopBgSetupMaestroRow, "ipp");
QZ_PATCH(0x6B022C, fclShopBgAdvanceMaestroRow, "ippp");
QZ_PATCH(0x6B0230, fclShopBgDrawNone, "ipp");
QZ_PATCH(0x6B023C, fclShopBgSetupMaestroRow, "ipp");

// Follows the accessory rows 6 to 12, again leaving out the sale banner's slots.
QZ_PATCH(0x6AFD38, fclShopBgAdvanceMoneySync, "iipp");
QZ_PATCH(0x6AFD54, fclShopBgAdvanceSubtitleSync, "iipp");
QZ_PATCH(0x6AFD8C, fclShopBgAdvanceMenuRelease, "iipp");
QZ_PATCH(0x6AFDA8, fclShopBgAdvanceMaestroRow, "ippp");
QZ_PATCH(0x6AFDAC, fclShopBgDrawNone, "ipp");
QZ_PATCH(0x6AFDB8, fclShopBgSetupMaestroRow, "ipp");
QZ_PATCH(0x6AFDC4, fclShopBgAdvanceMaestroRow, "ippp");
QZ_PATCH(0x6AFDC8, fclShopBgDrawNone, "ipp");
QZ_PATCH(0x6AFDD4, fclShopBgSetupMaestroRow, "ipp");
QZ_PATCH(0x6AFDE0, fclShopBgAdvanceMaestroRow, "ippp");
QZ_PATCH(0x6AFDE4, fclShopBgDrawNone, "ipp");
QZ_PATCH(0x6AFDF0, fclShopBgSetupMaestroRow, "ipp");

// Follows the drugstore rows 1 to 12, with eight Maestro rows in succession.
QZ_PATCH(0x6B06EC, fclShopBgAdvanceMoneySync, "iipp");
QZ_PATCH(0x6B0708, fclShopBgAdvanceSubtitleSync, "iipp");
QZ_PATCH(0x6B0740, fclShopBgAdvanceMenuRelease, "iipp");
QZ_PATCH(0x6B075C, fclShopBgAdvanceMaestroRow, "ippp");
QZ_PATCH(0x6B0760, fclShopBgDrawNone, "ipp");
QZ_PATCH(0x6B076C, fclShopBgSetupMaestroRow, "ipp");
QZ_PATCH(0x6B0778, fclShopBgAdvanceMaestroRow, "ippp");
QZ_PATCH(0x6B077C, fclShopBgDrawNone, "ipp");
QZ_PATCH(0x6B0788, fclShopBgSetupMaestroRow, "ipp");
QZ_PATCH(0x6B0794, fclShopBgAdvanceMaestroRow, "ippp");
QZ_PATCH(0x6B0798, fclShopBgDrawNone, "ipp");
QZ_PATCH(0x6B07A4, fclShopBgSetupMaestroRow, "ipp");
QZ_PATCH(0x6B07B0, fclShopBgAdvanceMaestroRow, "ippp");
QZ_PATCH(0x6B07B4, fclShopBgDrawNone, "ipp");
QZ_PATCH(0x6B07C0, fclShopBgSetupMaestroRow, "ipp");
QZ_PATCH(0x6B07CC, fclShopBgAdvanceMaestroRow, "ippp");
QZ_PATCH(0x6B07D0, fclShopBgDrawNone, "ipp");
QZ_PATCH(0x6B07DC, fclShopBgSetupMaestroRow, "ipp");
QZ_PATCH(0x6B07E8, fclShopBgAdvanceMaestroRow, "ippp");
QZ_PATCH(0x6B07EC, fclShopBgDrawNone, "ipp");
QZ_PATCH(0x6B07F8, fclShopBgSetupMaestroRow, "ipp");
QZ_PATCH(0x6B0804, fclShopBgAdvanceMaestroRow, "ippp");
QZ_PATCH(0x6B0808, fclShopBgDrawNone, "ipp");
QZ_PATCH(0x6B0814, fclShopBgSetupMaestroRow, "ipp");
QZ_PATCH(0x6B0820, fclShopBgAdvanceMaestroRow, "ippp");
QZ_PATCH(0x6B0824, fclShopBgDrawNone, "ipp");
QZ_PATCH(0x6B0830, fclShopBgSetupMaestroRow, "ipp");

// Follows the company rows 3 to 7. There is no sale banner here, so the three synchronisation rows
// are adjacent.
QZ_PATCH(0x6B0F24, fclShopBgAdvanceMoneySync, "iipp");
QZ_PATCH(0x6B0F40, fclShopBgAdvanceSubtitleSync, "iipp");
QZ_PATCH(0x6B0F5C, fclShopBgAdvanceMenuRelease, "iipp");
QZ_PATCH(0x6B0F78, fclShopBgAdvanceMaestroRow, "ippp");
QZ_PATCH(0x6B0F7C, fclShopBgDrawNone, "ipp");
QZ_PATCH(0x6B0F88, fclShopBgSetupMaestroRow, "ipp");
QZ_PATCH(0x6B0F94, fclShopBgAdvanceMaestroRow, "ippp");
QZ_PATCH(0x6B0F98, fclShopBgDrawNone, "ipp");
QZ_PATCH(0x6B0FA4, fclShopBgSetupMaestroRow, "ipp");

// Follows the antique rows 5 to 12; the jump from 0x6B1974 to 0x6B19E4 passes over rows 8 to 10,
// which have handlers of their own.
QZ_PATCH(0x6B193C, fclShopBgAdvanceMoneySync, "iipp");
QZ_PATCH(0x6B1958, fclShopBgAdvanceSubtitleSync, "iipp");
QZ_PATCH(0x6B1974, fclShopBgAdvanceMenuRelease, "iipp");
QZ_PATCH(0x6B19E4, fclShopBgAdvanceMaestroRow, "ippp");
QZ_PATCH(0x6B19E8, fclShopBgDrawNone, "ipp");
QZ_PATCH(0x6B19F4, fclShopBgSetupMaestroRow, "ipp");
QZ_PATCH(0x6B1A00, fclShopBgAdvanceMaestroRow, "ippp");
QZ_PATCH(0x6B1A04, fclShopBgDrawNone, "ipp");
QZ_PATCH(0x6B1A10, fclShopBgSetupMaestroRow, "ipp");
