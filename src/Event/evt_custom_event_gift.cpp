// Custom events that give or take something: receiving a present (kind 6), which shows nothing,
// and giving one (kind 7), whose reaction picks where the event goes on.
#include <cstring>

#include "Calendar/comu_table.h"
#include "Event/evt_custom_event.h"
#include "Event/evt_custom_event_steps.h"
#include "Script/scrComuCommand.h"
#include "Text/itf_mes_parts.h"
#include "Event/evt_message_window.h"
#include "Event/evt_service.h"
#include "Event/evt_work.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Main/dat.h"
#include "Main/g_data_comu.h"
#include "Kernel/process.h"
#include "platform/runtime/bindings.h"

namespace {

// Kind 6's work: the common head, the archive request and the message window; the rest is
// never filled.
struct MorauPresentWork {
  int32_t state;
  GuestAddress work, key;
  GuestAddress request;
  uint32_t window[8];
  uint8_t spare[20];
};
constexpr int32_t kMorauPresentBytes = 68;
// The destroy function passes this size when it returns the block to the pool, so the fields must
// add up to exactly 68 bytes.
static_assert(sizeof(MorauPresentWork) == kMorauPresentBytes);

// The cast is unchecked, so the caller must name the work type that belongs to its own task.
template <class W>
W* work_of(KwlnTask* task) {
  return static_cast<W*>(kwlnTaskGetWorkData(task));
}
EvtWork* event_of(GuestAddress a) { return qz_guest_ptr<EvtWork>(a); }

}  // namespace

// Needs two calls: the first only moves state 0 to 5, the second returns the end code. No archive
// is requested and no message is started on the way.
GuestAddress evtCustomEventUpdateMorauPresentTask(KwlnTask* task) {
  auto* w = work_of<MorauPresentWork>(task);
  switch (w->state) {
    case 0: w->state = 5; break;
    case 5:
      if (!(event_of(w->work)->flags & kEvtPlayMode)) FUN_00172ae0();
      return kKwlnTaskEnd;
    default: break;
  }
  return evt_custom::frame_end(w->window);
}
QZ_HOSTFN(evtCustomEventUpdateMorauPresentTask, "ip");

void evtCustomEventDestroyMorauPresentTask(KwlnTask* task) {
  auto* w = work_of<MorauPresentWork>(task);
  if (w->request) H_Cdvd_Destroy(qz_guest_ptr<HCdvdRequest>(w->request));
  // The window data lies inside the work block, so it has to be closed before the block is freed.
  evtMessageWindowClose(w->window);
  evtFreePooled(w, kEvtPoolCustom, kMorauPresentBytes);
}
QZ_HOSTFN(evtCustomEventDestroyMorauPresentTask, "vp");

// ---- Kind 7: the hero gives a present ----

namespace {

// Gift entries are numbered 4 * group + slot, which gives 0 to 15.
constexpr int32_t kGiftGroups = 4, kGiftSlots = 4;
constexpr int32_t kCancelRow = 4;
constexpr int32_t kCancelButton = 5;

// giftItems and giftEntries are parallel lists indexed by menu row, and only their first giftCount
// rows are valid. result holds the chosen group; reaction is 0 when nothing was given and 1 to 3
// after a gift.
struct AgeruPresentWork {
  int32_t state;
  GuestAddress work, key;
  GuestAddress request;
  uint32_t window[8];
  GuestAddress messageFile;
  int32_t result;
  uint16_t giftItems[kGiftSlots];
  int32_t giftEntries[kGiftSlots];
  int32_t value;
  int32_t reaction;
  int32_t link;
  int32_t giftCount;
  uint16_t resource;
  uint8_t pad[10];
};
constexpr int32_t kAgeruPresentBytes = 108;
static_assert(sizeof(AgeruPresentWork) == kAgeruPresentBytes);

// Gift entry e's item id (0 without the table).
uint16_t gift_item(int32_t entry) {
  const GuestAddress table = qz_guest_read32(kComuGiftItemsWord);
  return table ? qz_guest_ptr<const uint16_t>(table)[entry] : 0;
}
// The table has 16 bytes per link, one per gift entry: link 3, entry 5 reads byte 53. The link is
// not range-checked here. Without a table every gift is worth 0.
int32_t gift_value(int32_t link, int32_t entry) {
  const GuestAddress table = qz_guest_read32(kComuGiftValuesWord);
  return table ? *qz_guest_ptr<const uint8_t>(table + 16 * static_cast<uint32_t>(link) + static_cast<uint32_t>(entry))
               : 0;
}
bool owns_any_gift() {
  for (int32_t e = 0; e < kGiftGroups * kGiftSlots; ++e)
    if (FUN_0017ae50(gift_item(e))) return true;
  return false;
}

}  // namespace

// Packs the owned gifts of one group into the first rows and returns how many there are. With
// group 2 and slots 1 and 3 owned, rows 0 and 1 get entries 9 and 11 and the result is 2. Later
// rows keep their old contents, so callers must stop at the count.
int32_t evtCustomCollectGifts(void* work, int32_t group) {
  auto* w = static_cast<AgeruPresentWork*>(work);
  if (group < 0 || group >= kGiftGroups) {  // Mend: a negative group is refused as one above 3 is
    Q_Assert(evt_custom::kSource, evt_custom::kNoLine);
    return 0;
  }
  int32_t n = 0;
  for (int32_t s = 0; s < kGiftSlots; ++s) {
    const int32_t entry = kGiftSlots * group + s;
    const uint16_t item = gift_item(entry);
    if (!FUN_0017ae50(item)) continue;
    w->giftItems[n] = item;
    w->giftEntries[n] = entry;
    ++n;
  }
  return n;
}
// The signature string gives the result first and then the arguments, here int, pointer, int, so
// it must change together with the function.
QZ_HOSTFN(evtCustomCollectGifts, "ipi");

// States 1 to 3 load the archive and ask whether to give, 4 and 5 choose a group, 6 and 7 a gift,
// 10 and 11 show the reaction. Refusals and the finished reaction meet in state 12, which sets the
// jump frame before ending the task.
GuestAddress evtCustomEventUpdateAgeruPresentTask(KwlnTask* task) {
  using namespace evt_custom;
  auto* w = evt_custom::work_of<AgeruPresentWork>(task);
  switch (w->state) {
    case 0:
      w->link = datGetActiveSocialLink();
      if (!datIsSocialLinkIdValid(w->link)) Q_Assert(kSource, kNoLine);
      w->resource = evt_body<uint16_t>(key_of(w->key), 20);
      // With no gift owned, or when FUN_00172a50 returns false, the event goes straight to the
      // reaction 0 jump and loads nothing.
      if (owns_any_gift() && FUN_00172a50(w->link)) {
        request(&w->request, "event/sys/agerupre.pak");
        w->state = 1;
      } else {
        w->reaction = 0;
        w->state = 12;
      }
      break;
    case 1:
      if (!open_when_loaded(w->request, w->window, "event/sys/agerupre.bmd", &w->messageFile)) break;
      evtMessageWindowSetTextArg(w->window, 0, comuGetLinkShortName(w->link));
      w->state = 2;
      break;
    case 2:
      message(w->window, 0, 1);
      w->state = 3;
      break;
    case 3:
      if (!done(w->window)) break;
      if (evtMessageWindowGetResult(w->window) != 0) {
        w->reaction = 0;
        w->state = 12;
      } else {
        w->state = 4;
      }
      break;
    case 4:
      message(w->window, 2, 3);
      w->state = 5;
      break;
    case 5:
      if (!done(w->window)) break;
      w->result = evtMessageWindowGetResult(w->window);
      w->state = 6;
      break;
    case 6: {
      // A result outside 0 to 3 is refused with a count of 0, so it ends up in state 8 like an
      // empty group and returns to the group choice.
      const int32_t n = evtCustomCollectGifts(w, w->result);
      w->giftCount = n;
      if (n == 0) {
        w->state = 8;
        break;
      }
      message(w->window, 5, 6);
      // Bit 4 hides the cancel row and the loop hides the unused gift rows. With n = 2 the mask
      // becomes 0x1c, leaving rows 0 and 1 visible.
      uint32_t mask = 0x10;
      for (int32_t row = n; row <= 3; ++row) mask |= 1u << row;
      evtMessageWindowSetHiddenMask(w->window, mask);
      // The cancel row is hidden, so binding it to a button is what lets the player back out.
      itfMesMngBindChoiceButton(reinterpret_cast<EvtMessageWindow*>(w->window)->handle, kCancelButton, kCancelRow);
      for (int32_t i = 0; i < n; ++i) evtMessageWindowSetTextArg(w->window, i, datGetBagItemName(w->giftItems[i]));
      w->state = 7;
      break;
    }
    case 7: {
      if (!done(w->window)) break;
      const int32_t row = evtMessageWindowGetResult(w->window);
      if (row == kCancelRow || row < 0 || row >= w->giftCount) {  // Mend: only a listed gift is given
        w->state = 4;
        break;
      }
      const int32_t entry = w->giftEntries[row];
      w->value = gift_value(w->link, entry);
      FUN_0017b070(gift_item(entry));
      const uint16_t* t = Comu_GetGiftThresholds();
      const int32_t t0 = t ? reinterpret_cast<const uint8_t*>(t)[0] : 0;
      const int32_t t1 = t ? reinterpret_cast<const uint8_t*>(t)[1] : 0;
      // Both limits are inclusive: with limits 10 and 20, a value of 10 gives reaction 1, 20 gives
      // 2 and 21 gives 3. Without the table both limits are 0, so any value above 0 gives 3.
      w->reaction = w->value <= t0 ? 1 : w->value <= t1 ? 2 : 3;
      w->state = 10;
      break;
    }
    case 8:
      message(w->window, 4);
      w->state = 9;
      break;
    case 9:
      if (done(w->window)) w->state = 4;
      break;
    case 10: {
      const EvtChild* k = key_of(w->key);
      // Each link owns three consecutive messages, one per reaction. With base 6, link 2 and
      // reaction 1 show message 13; a non-zero body byte 28 selects the second set, based at 96.
      const int32_t base = k->body[28] == 0 ? 6 : 96;
      message(w->window, 3 * w->link + base + w->reaction);
      const EvtCustomCalls& c = evtCustomEventCalls();
      c.change_motion(w->resource, 0, evt_body<uint16_t>(k, 22), 0, 0, 0, 1.0f);
      c.queue_motion(w->resource, 0, evt_body<uint16_t>(k, 24), 0, 1, 0, 1.0f);
      w->state = 11;
      break;
    }
    case 11:
      if (done(w->window)) w->state = 12;
      break;
    case 12: {
      const EvtChild* k = key_of(w->key);
      // Keeps the read inside the four 16-bit frames at body offsets 12 to 18; reaction 2, for
      // example, reads offset 16.
      const int32_t reaction = w->reaction >= 0 && w->reaction <= 3 ? w->reaction : 0;
      evtWorkSetJumpFrame(reinterpret_cast<uint8_t*>(evt_custom::event_of(w->work)), evt_body<int16_t>(k, 12 + 2 * reaction));
      return kKwlnTaskEnd;
    }
    default: break;
  }
  return frame_end(w->window);
}
QZ_HOSTFN(evtCustomEventUpdateAgeruPresentTask, "ip");

void evtCustomEventDestroyAgeruPresentTask(KwlnTask* task) {
  evt_custom::destroy_kind<AgeruPresentWork>(task, kAgeruPresentBytes);
}
QZ_HOSTFN(evtCustomEventDestroyAgeruPresentTask, "vp");
