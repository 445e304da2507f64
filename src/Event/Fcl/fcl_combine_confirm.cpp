// Around the fusion lists: the row previews for the last pick, the row of the last pick, the
// detail view of the cursor row in the status preview, the paged confirmation dialog, the lists'
// draw, the social-link bonus experience, the commit of a result to the stock, and the summary
// the ritual is told.
#include <cstring>
#include <initializer_list>

#include "Event/Fcl/fcl_combine_list.h"
#include "Event/Fcl/ps_status.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_pad.h"
#include "Kernel/h_snd.h"
#include "Kernel/process.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/g_data_comu.h"
#include "Text/text.h"
#include "platform/runtime/ee_float.h"
#include "Text/nm_list.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace {

// Carries a fusion from the picking lists through confirmation into the hero's stock. The pick
// list is the shared state: its picks feed the trial fusions of the rows, and its result and
// status preview task are copied into the confirmation dialog. After fclCombineConfirmInit,
// fclCombineConfirmUpdate is stepped until it returns 1 (accepted) or 2 (left), while the list's
// draw keeps the preview's entry in step with the cursor row or the dialog page. The stock changes
// only in fclCombineCommitResult, which takes a finished result and its ingredients. The effect
// summary merely copies ids, the mode and an accident flag for the ritual.
constexpr const char kUnit[] = "src/Event/Fcl/fclCombine.c";
constexpr const char kMiscUnit[] = "fclCombineMisc.c";
constexpr int32_t kCueDecide = 1, kCueBack = 2, kCuePage = 5;
constexpr int32_t kOverLevelMessage = 3, kOwnedMessage = 4;
constexpr uint16_t kPadPrevPage = 0x04, kPadNextPage = 0x08;

uint16_t triggered() {
  const HPadRecord& pad = *qz_guest_ptr<HPadRecord>(kwln::kPads);
  return static_cast<uint16_t>(pad.pressed | pad.dirPressed);
}
int32_t arcana_of(int32_t id) { return fclCombineArcanaOf(id); }

FclCombinePickRow* row_of(GuestAddress node) { return fclCombineListRowOf(node); }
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

// Fuses the current picks with each row's Semblan in turn. The picks fill the front of scratch and
// the candidate takes the next place: with two picks already made, the row's Semblan goes into
// scratch[2].
void fclCombineListPreviewResults(FclCombinePickList* L) {
  GuestAddress scratch[8] = {};
  const int32_t picked = L->pickedCount < 8 ? L->pickedCount : 8;
  for (int32_t i = 0; i < picked; ++i) scratch[i] = L->pickedSlots[i];
  for (GuestAddress n = qz_guest_read32(L->menu + kNmListHead); n; n = qz_guest_read32(n + kNmNodeNext)) {
    FclCombinePickRow* row = row_of(n);
    if (!row) continue;
    bool isPicked = false;
    // The comparison covers all slotCount places, not just the filled ones, so a row without a
    // Semblan (0) also counts as picked while a place still holds 0.
    for (int32_t i = 0; i < L->slotCount; ++i) isPicked = isPicked || L->pickedSlots[i] == row->semblan;
    // Mend: with eight or more picks there is no scratch place left, so the row gets no preview.
    if (isPicked || picked >= 8) {
      std::memset(&row->preview, 0, sizeof row->preview);
      continue;
    }
    scratch[picked] = row->semblan;
    fclCombineBuildResult(&row->preview, L->mode, scratch);
    scratch[picked] = 0;
  }
}

// Gives a zero-based row index, so a node with id 3 yields 2. The result is -1 when nothing is
// picked or the last pick has no row in this list.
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

// Called from the list's draw, so the detail view follows the cursor without the input code having
// to report cursor moves.
void fclCombineListRefreshDetail(FclCombinePickList* L) {
  if (L->flags & kFclListDetail) show_cursor_row(L);
}

// Returns 1 on the frame the view is closed and 0 otherwise. Clearing the detail flag also stops
// the refresh, so the entry keeps its last Semblan while the picture fades out.
int32_t fclCombineListPollDetailClose(FclCombinePickList* L) {
  const HPadRecord& pad = *qz_guest_ptr<HPadRecord>(kwln::kPads);
  if (!((pad.pressed | pad.dirPressed) & kPadCircle)) return 0;
  L->flags &= ~kFclListDetail;
  psStatusSetStateON(preview_of(L), kPsStatusFadeOut);
  return 1;
}

int32_t fclCombineConfirmInit(FclCombinePickList* L, FclCombineConfirm* d) {
  std::memset(d, 0, sizeof *d);
  d->flags = kFclConfirmActive;
  d->picked = L->picked;
  // Pages 0 to count - 1 are the ingredients and page count is the result, where the dialog opens.
  // A triangle fusion with three slots has ingredient pages 0 to 2 and the result on page 3.
  d->count = d->page = L->slotCount;
  d->result = L->result;
  d->shown = L->result.semblan;
  // The shown copy carries the stats before the deltas: a natural stat of 12 with a delta of 2 is
  // shown as 10. d->result keeps the full values.
  for (int i = 0; i < 5; ++i) d->shown.natural[i] = static_cast<uint8_t>(d->shown.natural[i] - L->result.statDelta[i]);
  d->statusPreview = L->statusPreview;
  KwlnTask* t = preview_of(L);
  psStatusSetStateON(t, kPsStatusPictureReload);
  psStatusSetStateON(t, kPsStatusFadeIn);
  if (PsStatusWork* p = preview_work(L)) {
    p->labelMode = 2;
    p->count = static_cast<int8_t>(d->count + 1);
    p->index = static_cast<int8_t>(d->page);
    // The size comes from the destination, so the preview entry has to share the layout of the
    // start of FclCombineResult. The Semblan is then replaced by the copy without deltas, which is
    // why the next line must come second.
    std::memcpy(&p->entry, &d->result, sizeof p->entry);
    p->entry.semblan = d->shown;
  }
  const int32_t link = datFindSocialLinkByArcana(arcana_of(d->shown.id));
  // A link at level 0 earns nothing. The check is needed because the formula itself gives a
  // positive bonus even at rank 0.
  if ((datGetSocialLinkLevel(link) & 0xFF) == 0) return 0;
  d->bonusExp = fclCombineCalcSocialLinkBonusExp(link, d->shown.level);
  d->result.linkBonusExp = d->bonusExp;
  return d->bonusExp;
}

// States 0 and 1 let two calls pass before input is read, 4 browses the pages, 5 and 7 lead to the
// message, 8 waits for it, and 2 closes. The return value is 0 until state 2 gives 1 or 2 once;
// state 3 then stays idle and returns 0.
int32_t fclCombineConfirmUpdate(FclCombineConfirm* d) {
  switch (d->state) {
    case 0: d->state = 1; return 0;
    case 1: d->state = 4; return 0;
    case 4: {
      const uint16_t t = triggered();
      if (t & kPadPrevPage) {
        sdkSndStartStream(0, 0, 0, kCuePage);
        // Paging wraps through the result page: with count 3, going back from page 0 lands on 3,
        // and going forward from 3 lands on 0.
        d->page = d->page == 0 ? d->count : d->page - 1;
      } else if (t & kPadNextPage) {
        sdkSndStartStream(0, 0, 0, kCuePage);
        d->page = d->page == d->count ? 0 : d->page + 1;
      } else if (t & kPadCross) {
        sdkSndStartStream(0, 0, 0, kCueDecide);
        // On an ingredient page, cross or circle merely jumps to the result page; the choice takes
        // effect when pressed there. The page must therefore be tested before it is overwritten.
        if (d->page == d->count) d->state = 5;
        d->page = d->count;
      } else if (t & kPadCircle) {
        sdkSndStartStream(0, 0, 0, kCueBack);
        if (d->page == d->count) d->state = 2;
        d->page = d->count;
      }
      return 0;
    }
    case 5: d->state = 7; return 0;
    case 7:
      // A result over the level limit is reported before one already owned, and both come before
      // the question. The flag set here tells state 8 that a plain notice is up, so it does not
      // read an answer that was never asked for.
      if (d->result.flags & kFclResultOverLevel) {
        d->flags |= kFclConfirmOverLevelShown;
        nmMesWindowRequestCurrentMessage(kOverLevelMessage);
      } else if (datSemblanGetHeroSemblanById(d->result.semblan.id)) {
        d->flags |= kFclConfirmOwnedShown;
        nmMesWindowRequestCurrentMessage(kOwnedMessage);
      } else {
        // The question with its answers, the cursor on the first answer.
        nmMesWindowRequestCurrentMessage(fclCombineGetSocialLinkPromptMessage(d->result.semblan.id));
        nmMesWindowQueueCurrentChoice(0);
      }
      d->state = 8;
      [[fallthrough]];
    case 8:
      // The dialog stays in this state, ignoring the pad, until the message window reports 0.
      if (nmMesWindowCurrentOpenState() != 0) return 0;
      nmMesWindowReleaseCurrent();
      if (d->flags & kFclConfirmOverLevelShown) {
        d->flags &= ~kFclConfirmOverLevelShown;
        d->state = 4;
      } else if (d->flags & kFclConfirmOwnedShown) {
        d->flags &= ~(kFclConfirmOwnedShown | kFclConfirmOverLevelShown);
        d->state = 4;
      } else if (nmMesWindowGetCurrentChoice() == 0) {
        d->flags |= kFclConfirmAccepted;
        d->state = 2;
      } else {
        // Any answer other than the first goes back to browsing; it does not close the dialog.
        d->state = 4;
      }
      return 0;
    case 2: {
      d->state = 3;
      d->flags &= ~kFclConfirmActive;
      if (d->statusPreview) psStatusSetStateON(qz_guest_ptr<KwlnTask>(d->statusPreview), kPsStatusFadeOut);
      // Accepted is read before its flag is cleared, so the flag does not survive into a later use
      // of the dialog.
      const bool accepted = (d->flags & kFclConfirmAccepted) != 0;
      d->flags &= ~kFclConfirmAccepted;
      return accepted ? 1 : 2;
    }
    default:
      return 0;
  }
}

void fclCombineConfirmRefresh(FclCombineConfirm* confirm) {
  if (!confirm || !(confirm->flags & kFclConfirmActive) || !confirm->statusPreview) return;
  PsStatusWork* p = static_cast<PsStatusWork*>(kwlnTaskGetWorkData(qz_guest_ptr<KwlnTask>(confirm->statusPreview)));
  if (!p) return;
  // The entry is rewritten from the dialog on every refresh, so changing the page number is enough
  // to change what is shown.
  if (confirm->page == confirm->count) {
    std::memcpy(&p->entry, &confirm->result, sizeof p->entry);
    p->entry.semblan = confirm->shown;
    p->pictureTint = (confirm->result.flags & kFclResultOverLevel) ? 0x202020FFu : 0xFFFFFFFFu;
  } else {
    // Clearing the whole entry removes the result's deltas and inherited skills, which do not
    // belong to an ingredient.
    std::memset(&p->entry, 0, sizeof p->entry);
    const GuestAddress s = confirm->picked && confirm->page >= 0
                               ? qz_guest_read32(confirm->picked + 4u * static_cast<uint32_t>(confirm->page))
                               : 0;
    if (s) p->entry.semblan = *qz_guest_ptr<DatSemblan>(s);
    p->pictureTint = 0xFFFFFFFFu;
  }
  // Keeps the index within 0 to p->count - 1, since p->count already includes the result page.
  p->index = static_cast<int8_t>(confirm->page < 0 ? 0 : confirm->page >= p->count ? p->count - 1 : confirm->page);
}

int32_t fclCombineList003db580(void* list) {
  auto* L = static_cast<FclCombinePickList*>(list);
  if (!L) return 0;
  nmCmdListDraw(L->menu);
  fclCombineListRefreshDetail(L);
  // Runs after the detail refresh because both write the same preview entry; while the dialog is
  // active, its page has to win.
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
  // Without a list the summary still carries the flag and mode, with all ids 0.
  if (!L) return;
  summary->resultId = L->result.semblan.id;
  for (int32_t i = 0; i < L->slotCount && i < 8; ++i) {
    if (!L->pickedSlots[i]) {
      // An empty place among the slots is asserted and leaves its id at 0; the later ingredients
      // keep their positions.
      Q_Assert(kUnit, __LINE__);
      continue;
    }
    summary->ingredientIds[i] = qz_guest_ptr<DatSemblan>(L->pickedSlots[i])->id;
  }
}

// The bonus grows from the difference of two cubes: (level + rank / 2.5 + 1) cubed minus level
// cubed, scaled by 1.4 and by a factor that shrinks with level, plus 15. For rank 5 at level 10
// that is 13 cubed - 1000 = 1197, times 1.4 times 2.91, plus 15, about 4891.6, which is cut to
// 4891.
int32_t fclCombineCalcSocialLinkBonusExp(int32_t link, int32_t level) {
  const auto rank = static_cast<int8_t>(datGetSocialLinkLevel(link));
  const float x = static_cast<float>(level);
  const float a = qzpc_ee_add(qzpc_ee_div(static_cast<float>(rank), 2.5f), 1.0f);
  const float b = qzpc_ee_add(x, a);
  const float c = qzpc_ee_sub(b * b * b, static_cast<float>(level * level * level));
  return qzpc_ee_ftoi(qzpc_ee_add(c * 1.4f * qzpc_ee_sub(3.1f, 0.019f * x), 15.0f));
}

// Removes the ingredients, adds the result and settles which Semblan is equipped. Returns 1 when
// the result is in the stock, 0 on bad arguments or when it could not be added.
int32_t fclCombineCommitResult(const FclCombineResult* result, const GuestAddress* ingredients, int32_t count) {
  if (!result || !ingredients || count <= 0) {
    Q_Assert(kMiscUnit, __LINE__);  // the assertion names this source's own line
    return 0;
  }
  const int32_t equipped = datSemblanGetEquippedHeroSemblanId();
  bool equippedUsed = false;
  // The ids first: each removal closes the gap, so the stock records move under the addresses.
  int32_t ids[8] = {};
  const int32_t n = count < 8 ? count : 8;
  for (int32_t i = 0; i < n; ++i) ids[i] = ingredients[i] ? qz_guest_ptr<DatSemblan>(ingredients[i])->id : 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t id = ids[i];
    if (id == 0) continue;
    if (id == equipped) {
      // An equipped ingredient is held back here and removed at the end, once the result has taken
      // its place as the equipped Semblan.
      equippedUsed = true;
      continue;
    }
    if (!datSemblanRemoveHeroSemblanById(id)) Q_Assert(kMiscUnit, __LINE__);
  }
  DatSemblan* made = datSemblanAddHeroSemblan(result->semblan.id);
  if (!made) return 0;
  // The record is overwritten as a whole on the next line, so the flags that adding it to the
  // stock had set are saved and merged back in.
  const uint16_t had = made->flags;
  *made = result->semblan;
  made->flags = static_cast<uint16_t>(result->semblan.flags | had);
  if (!equippedUsed) {
    // The equipped Semblan was no ingredient, so it is equipped again by id, which stays valid
    // although the removals may have moved its record.
    datSemblanEquipHeroSemblanById(equipped);
  } else {
    datSemblanEquipHeroSemblanById(result->semblan.id);
    datSemblanRemoveHeroSemblanById(equipped);
  }
  return 1;
}
