// Services the pause menu shares with other screens: the paged list cursor moved with the pad, and
// the status sprite set-up task "H_CampStatusSprSetupFile" that script-opened status panels use
// in place of the pause menu's own camp sprite set-up.
#include "Camp/h_camp.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_pad.h"
#include "Kernel/h_snd.h"
#include "Presentation/camp_resources.h"
#include "Presentation/spr_set.h"
#include "platform/runtime/bindings.h"

namespace {

const CampListServices kOwn = {sdkSndStartStream, H_Cdvd_IsFileLoaded, H_Cdvd_ArchiveGetFile, func_00112420,
                               H_Maestro_00111f30};
const CampListServices* sv = &kOwn;

// Archive entries 0..7 go to sprite-set words 1, 2, 7, 9, 10, 11, 12 and 13.
constexpr int32_t kStatusSetWords[8] = {1, 2, 7, 9, 10, 11, 12, 13};

bool moved(int32_t* top, int32_t* cursor, int32_t t, int32_t c) {
  sv->cue(0, 0, 0, 0);
  *top = t, *cursor = c;
  return true;
}

bool paged_cursor(int32_t count, int32_t page, int32_t* top_p, int32_t* cursor_p) {
  const HPadRecord& p = *qz_guest_ptr<HPadRecord>(kwln::kPads);
  const uint16_t repeat = p.repeat | p.dirRepeat, fresh = p.pressed | p.dirPressed;
  const int32_t top = *top_p, cursor = *cursor_p;
  if (repeat & kPadUp) {
    if (cursor == 0) {
      if (!(fresh & kPadUp)) return false;
      if (count > page) return moved(top_p, cursor_p, count - page, page - 1);
      if (count >= 2) return moved(top_p, cursor_p, 0, count - 1);
      return false;
    }
    if (cursor == 1) return top > 0 ? moved(top_p, cursor_p, top - 1, 1) : moved(top_p, cursor_p, top, 0);
    return count >= 2 && moved(top_p, cursor_p, top, cursor - 1);
  }
  if (repeat & kPadDown) {
    if (cursor == page - 2 && top + page < count) return moved(top_p, cursor_p, top + 1, cursor);
    if (cursor == page - 2 && top + page == count) return moved(top_p, cursor_p, top, cursor + 1);
    if (top + cursor == count - 1) return (fresh & kPadDown) && count >= 2 && moved(top_p, cursor_p, 0, 0);
    return count >= 2 && moved(top_p, cursor_p, top, cursor + 1);
  }
  if (p.repeat & kPadL2) {
    if (count <= page || top == 0) return false;
    return moved(top_p, cursor_p, top < page ? 0 : top - page, cursor == page - 1 ? cursor - 1 : cursor);
  }
  if (p.repeat & kPadR2) {
    if (count <= page || top == count - page) return false;
    return moved(top_p, cursor_p, top + 2 * page < count ? top + page : count - page, cursor == 0 ? 1 : cursor);
  }
  return false;
}

CampSprSetupWork* setup_work(KwlnTask* task) {
  return task ? static_cast<CampSprSetupWork*>(kwlnTaskGetWorkData(task)) : nullptr;
}

}  // namespace

void h_campUseListServices(const CampListServices* services) { sv = services ? services : &kOwn; }

int32_t h_campUpdatePagedCursor(int32_t count, int32_t page, int32_t* top, int32_t* cursor) {
  return paged_cursor(count, page, top, cursor) ? 1 : 0;
}

GuestAddress h_campUpdateSpriteSetupTask(KwlnTask* task) {
  CampSprSetupWork* w = setup_work(task);
  if (!w) return 0;
  if (w->state == kCampSetupWaitArchive) {
    HCdvdRequest* r = w->archive ? qz_guest_ptr<HCdvdRequest>(w->archive) : nullptr;
    if (!r || cdvd::loaded_or_stop(r, sv->is_loaded(r)) != 1) return 0;
    for (int32_t i = 0; i < 8; ++i) {
      uint32_t size = 0;
      void* member = sv->archive_member(r, i, &size);
      // Mend: an archive with fewer entries leaves the missing words empty.
      w->sets[kStatusSetWords[i] - 1] = member ? sv->make_set(qz_h2g(member)) : 0;
    }
    w->state = kCampSetupWaitSets;
  } else if (w->state == kCampSetupWaitSets) {
    for (GuestAddress s : w->sets)
      if (s && !sv->set_loaded(s)) return 0;
    for (int32_t i = 0; i < kCampResourceSlots; ++i) qz_guest_write32(kCampResources + 4 * i, w->sets[i]);
    w->state = kCampSetupDone;
  }
  return 0;
}

// The same release as the pause menu's own set-up task (whose message word this task leaves 0).
void h_campDestroySpriteSetupTask(KwlnTask* task) { h_sbnefect2DestroyCampSprSetupFileTask(task); }

QZ_HOSTFN(h_campUpdateSpriteSetupTask, "ip");
QZ_HOSTFN(h_campDestroySpriteSetupTask, "vp");
