// The list cursor step shared by the battle menus and the card game's Semblan choice.
#include "Main/Battle/Cmd/bp_list.h"

#include "Kernel/h_pad.h"
#include "Kernel/h_snd.h"
#include "Kernel/process.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr const char* kSource = "bp_list";

void (*sCue)(int32_t, int32_t, int32_t, int32_t) = sdkSndStartStream;

const HPadRecord& pad() { return *qz_guest_ptr<HPadRecord>(kwln::kPads); }

}  // namespace

void bpListUseCue(void (*cue)(int32_t, int32_t, int32_t, int32_t)) { sCue = cue ? cue : sdkSndStartStream; }

void func_0024a630(BpList* list, int32_t index) {
  // Mend: no record or an index beyond the eight cue records plays nothing.
  if (!list || index < 0 || index > 7) return;
  const uint8_t* c = list->cues[index];
  if ((list->flags & kBpListCues) && c[0] <= 1) sCue(c[0], c[1], c[2], c[3]);
}
QZ_NATIVE(0x24A630, func_0024a630, "vpi");

void bpListUpdate(BpList* l) {
  if (!l) return;  // Mend: no record, nothing to step
  if (l->flags & kBpListMoved) Q_Assert(kSource, 21);
  const HPadRecord& p = pad();
  const bool direction_held = p.held > 0x0FFF || p.dir > 0x0FFF;
  if ((l->flags & kBpListEndLatch) && direction_held) return;
  l->flags &= ~kBpListEndLatch;

  const uint16_t step = p.repeat | p.dirRepeat;  // stepping reads the stick too, paging the buttons only
  const int32_t last = l->rowCount - 1, page = l->visibleRows;
  const bool rows = l->rowCount >= 2;
  bool acted = false;
  int32_t end = 0;
  // The button picks the branch (Down over Up over R2 over L2); a branch whose condition fails
  // does not hand over to the next button.
  if (step & kPadDown) {
    if (rows) {
      if (l->cursor < last) {
        ++l->cursor;
        if (l->top < l->rowCount - page && l->cursor >= l->top + page - 1) ++l->top;
        func_0024a630(l, kBpListCueDown);
      } else {
        l->cursor = 0;
        l->top = 0;
        func_0024a630(l, kBpListCueWrapToFirst);
      }
      acted = true, end = last;
    }
  } else if (step & kPadUp) {
    if (rows) {
      if (l->cursor <= 0) {
        l->cursor = last;
        l->top = l->rowCount - page;
        func_0024a630(l, kBpListCueWrapToLast);
      } else {
        --l->cursor;
        if (l->cursor <= l->top && l->top > 0) --l->top;
        func_0024a630(l, kBpListCueUp);
      }
      acted = true, end = 0;
    }
  } else if (p.repeat & kPadR2) {
    if (rows && l->cursor != last) {
      if (l->cursor + page >= last || l->top + page > l->rowCount - page) {
        l->cursor = last;
        l->top = l->rowCount - page;
      } else {
        l->cursor += page;
        l->top += page;
      }
      func_0024a630(l, kBpListCuePageDown);
      acted = true, end = last;
    }
  } else if (p.repeat & kPadL2) {
    if (rows && l->cursor != 0) {
      if (l->cursor - page < 0 || l->top - page < 0) {
        l->cursor = 0;
        l->top = 0;
      } else {
        l->cursor -= page;
        l->top -= page;
      }
      func_0024a630(l, kBpListCuePageUp);
      acted = true, end = 0;
    }
  }
  if (!acted) return;
  l->flags |= kBpListMoved;
  if (l->cursor == end) l->flags |= kBpListEndLatch;
}
QZ_HOSTFN(bpListUpdate, "vp");
