// Around the fusion lists: the row previews for the last pick, the row of the last pick, the
// detail view of the cursor row in the status preview, the lists' draw, and the summary the
// ritual is told.
#include <cstring>
#include <initializer_list>

#include "Event/Fcl/fcl_combine_list.h"
#include "Event/Fcl/ps_status.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_pad.h"
#include "Kernel/process.h"
#include "Text/nm_list.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace {

constexpr const char kUnit[] = "src/Event/Fcl/fclCombine.c";

FclCombinePickRow* row_of(GuestAddress node) {
  const GuestAddress user = node ? qz_guest_read32(qz_guest_read32(node + kNmNodeData) + kNmItemUser) : 0;
  return user ? qz_guest_ptr<FclCombinePickRow>(user) : nullptr;
}
KwlnTask* preview_of(const FclCombinePickList* L) {
  return L->statusPreview ? qz_guest_ptr<KwlnTask>(L->statusPreview) : nullptr;
}
PsStatusWork* preview_work(const FclCombinePickList* L) {
  KwlnTask* t = preview_of(L);
  return t ? static_cast<PsStatusWork*>(kwlnTaskGetWorkData(t)) : nullptr;
}

// The detail view's entry: cleared, with the cursor row's stock Semblan when it has one.
void show_cursor_row(FclCombinePickList* L) {
  PsStatusWork* p = preview_work(L);
  if (!p) return;
  std::memset(&p->entry, 0, sizeof p->entry);
  const FclCombinePickRow* row = row_of(qz_guest_read32(L->menu + kNmListCursor));
  if (row && row->semblan) p->entry.semblan = *qz_guest_ptr<DatSemblan>(row->semblan);
}

}  // namespace

void fclCombineListPreviewResults(FclCombinePickList* L) {
  GuestAddress scratch[8] = {};
  const int32_t picked = L->pickedCount < 8 ? L->pickedCount : 8;
  for (int32_t i = 0; i < picked; ++i) scratch[i] = L->pickedSlots[i];
  for (GuestAddress n = qz_guest_read32(L->menu + kNmListHead); n; n = qz_guest_read32(n + kNmNodeNext)) {
    FclCombinePickRow* row = row_of(n);
    if (!row) continue;
    bool isPicked = false;
    for (int32_t i = 0; i < L->slotCount; ++i) isPicked = isPicked || L->pickedSlots[i] == row->semblan;
    if (isPicked || picked >= 8) {
      std::memset(&row->preview, 0, sizeof row->preview);
      continue;
    }
    scratch[picked] = row->semblan;
    fclCombineBuildResult(&row->preview, L->mode, scratch);
    scratch[picked] = 0;
  }
}

int32_t fclCombineListFindLastMaterialRow(const FclCombinePickList* L) {
  if (L->pickedCount <= 0) return -1;
  const GuestAddress last = L->pickedSlots[L->pickedCount - 1];
  for (GuestAddress n = qz_guest_read32(L->menu + kNmListHead); n; n = qz_guest_read32(n + kNmNodeNext))
    if (const FclCombinePickRow* row = row_of(n); row && row->semblan == last)
      return static_cast<int32_t>(qz_guest_read32(n + kNmNodeId)) - 1;
  return -1;
}

void fclCombineListShowDetail(FclCombinePickList* L) {
  L->flags |= kFclListDetail;
  KwlnTask* t = preview_of(L);
  psStatusSetStateON(t, kPsStatusPictureReload);
  psStatusSetStateON(t, kPsStatusFadeIn);
  psStatusSetLabelMode(t, 0);
  if (PsStatusWork* p = preview_work(L)) p->pictureTint = 0xFFFFFFFFu;
  show_cursor_row(L);
}

void fclCombineListRefreshDetail(FclCombinePickList* L) {
  if (L->flags & kFclListDetail) show_cursor_row(L);
}

int32_t fclCombineListPollDetailClose(FclCombinePickList* L) {
  const HPadRecord& pad = *qz_guest_ptr<HPadRecord>(kwln::kPads);
  if (!((pad.pressed | pad.dirPressed) & kPadCircle)) return 0;
  L->flags &= ~kFclListDetail;
  psStatusSetStateON(preview_of(L), kPsStatusFadeOut);
  return 1;
}

void fclCombineConfirmRefresh(FclCombineConfirm* confirm) {
  if (!confirm || !(confirm->flags & kFclConfirmActive) || !confirm->statusPreview) return;
  PsStatusWork* p = static_cast<PsStatusWork*>(kwlnTaskGetWorkData(qz_guest_ptr<KwlnTask>(confirm->statusPreview)));
  if (!p) return;
  if (confirm->page == confirm->count) {
    std::memcpy(&p->entry, &confirm->result, sizeof p->entry);
    p->entry.semblan = confirm->shown;
    p->pictureTint = (confirm->result.flags & kFclResultOverLevel) ? 0x202020FFu : 0xFFFFFFFFu;
  } else {
    std::memset(&p->entry, 0, sizeof p->entry);
    const GuestAddress s = confirm->picked && confirm->page >= 0
                               ? qz_guest_read32(confirm->picked + 4u * static_cast<uint32_t>(confirm->page))
                               : 0;
    if (s) p->entry.semblan = *qz_guest_ptr<DatSemblan>(s);
    p->pictureTint = 0xFFFFFFFFu;
  }
  p->index = static_cast<int8_t>(confirm->page < 0 ? 0 : confirm->page >= p->count ? p->count - 1 : confirm->page);
}

int32_t fclCombineList003db580(void* list) {
  auto* L = static_cast<FclCombinePickList*>(list);
  if (!L) return 0;
  nmCmdListDraw(L->menu);
  fclCombineListRefreshDetail(L);
  fclCombineConfirmRefresh(&L->confirm);
  return 0;
}
QZ_NATIVE(0x3DB580, fclCombineList003db580, "ip");

void fclCombineBuildEffectSummary(const FclCombineSpreadWork* work, FclCombineEffectSummary* summary) {
  if (!work || !summary) {
    Q_Assert(kUnit, __LINE__);  // the assertion names this source's own line
    return;
  }
  std::memset(summary, 0, sizeof *summary);
  summary->flags = (work->flags & kFclSpreadAccident) ? 1 : 0;
  summary->mode = static_cast<uint16_t>(work->fusionMode);
  const FclCombinePickList* L = work->list ? qz_guest_ptr<FclCombinePickList>(work->list) : nullptr;
  if (!L) return;
  summary->resultId = L->result.semblan.id;
  for (int32_t i = 0; i < L->slotCount && i < 8; ++i) {
    if (!L->pickedSlots[i]) {
      Q_Assert(kUnit, __LINE__);
      continue;
    }
    summary->ingredientIds[i] = qz_guest_ptr<DatSemblan>(L->pickedSlots[i])->id;
  }
}
