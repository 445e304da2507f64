// The Semblan status preview panel: its work record, its load states, the fades, the comparison
// slide and the Semblan picture, and the operations through which callers steer it.
#include "Event/Fcl/ps_status.h"

#include <cstring>
#include <initializer_list>

#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_dbprt.h"
#include "Kernel/process.h"
#include "Presentation/camp_resources.h"
#include "Presentation/spr_set.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_memory.h"

namespace {

const PsStatusServices kOwn = {H_Cdvd_Request,
                               H_Cdvd_IsFileLoaded,
                               H_Cdvd_ArchiveGetFile,
                               H_Cdvd_Destroy,
                               h_sbnefect2ClearCampResources,
                               h_sbnefect2SetCampResource,
                               h_sbnefect2GetCampResource,
                               func_00112420,
                               func_001124b0,
                               h_campSemblanCreateDispCtlDrawTask,
                               h_campSemblanDispCtlSetSemblan,
                               FUN_00133b40,
                               FUN_00133b70};
const PsStatusServices* sSvc = &kOwn;

constexpr const char* kSource = "src/Event/Fcl/fclMisc";
constexpr const char* kTraceSource = "fclMisc.c";
// The trace prefix (the console's own text is game data; this stands in for it).
constexpr const char* kTracePrefix = "[%s:%d]";

const char* const kArchives[kPsStatusKindCount] = {"facility/pss_battle.pak", "facility/pss_shuffle.pak",
                                                   "facility/pss_combine.pak", "facility/pss_antique.pak",
                                                   "facility/pss_book.pak"};
constexpr uint32_t kPanelPriority = 10, kDrawLowPriority = 4208, kDrawHighPriority = 6314, kPicturePriority = 5256;
constexpr int32_t kCampSlots[3] = {6, 8, 10};

// A debug line: to the console after the trace line, and to the debug log.
template <class... A>
void trace(int line, const char* format, A... args) {
  qzpf_printf(kTracePrefix, 0, kTraceSource, line);
  qzpf_printf(format, 0, args...);
  H_Dbprt_FmtLog(format, args...);
}

PsStatusWork* work_of(KwlnTask* task) { return task ? static_cast<PsStatusWork*>(kwlnTaskGetWorkData(task)) : nullptr; }
KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
HCdvdRequest* request_at(GuestAddress a) { return a ? qz_guest_ptr<HCdvdRequest>(a) : nullptr; }
int16_t at_least_one(int16_t frames) { return frames <= 0 ? 1 : frames; }

void call_with_work(GuestAddress fn, PsStatusWork* w) {
  if (fn) qz_fn_call_target<int32_t(PsStatusWork*)>(fn, qz_fn_sig_parse("ip"))(w);
}

void fade(PsStatusWork* w) {
  if (w->flags & kPsStatusFadeIn) {
    w->flags |= kPsStatusShown;
    ++w->fadeCount;
    w->alpha = static_cast<int16_t>(w->fadeCount * 255 / w->fadeInFrames);
    if (w->fadeCount >= w->fadeInFrames) {
      w->fadeCount = 0;
      w->flags &= ~kPsStatusFadeIn;
    }
  } else if (w->flags & kPsStatusFadeOut) {
    ++w->fadeCount;
    w->alpha = static_cast<int16_t>(255 - w->fadeCount * 255 / w->fadeOutFrames);
    if (w->fadeCount >= w->fadeOutFrames) {
      w->fadeCount = 0;
      w->flags &= ~(kPsStatusShown | kPsStatusFadeIn | kPsStatusFadeOut);
    }
  }
}

void slide(PsStatusWork* w) {
  if (!(w->flags & kPsStatusSliding)) return;
  if (w->index == 1) {
    ++w->slidePos;
    if (w->slidePos >= w->slideFrames) w->flags &= ~kPsStatusSliding;
  } else if (w->index == 0) {
    --w->slidePos;
    if (w->slidePos <= 0) w->flags &= ~kPsStatusSliding;
  }
}

void picture(PsStatusWork* w) {
  KwlnTask* control = task_at(w->pictureControl);
  if (!control) return;
  const uint32_t colour = (w->pictureTint & ~0xFFu) | (sSvc->pictureColour(control) & 0xFF);
  if (!(w->flags & kPsStatusShown)) {
    sSvc->setPicture(control, 0, colour);
    return;
  }
  if (w->flags & kPsStatusPictureReload) {
    sSvc->setPicture(control, 0, colour);
    w->flags &= ~kPsStatusPictureReload;
  }
  sSvc->setPicture(control, w->entry.semblan.id, colour);
  sSvc->setPictureAlpha(control, static_cast<uint8_t>(w->alpha));
}

void draw_layer(KwlnTask* task, bool high) {
  PsStatusWork* w = work_of(task);
  if (w && (w->flags & kPsStatusShown) && w->entry.semblan.id != 0) call_with_work(high ? w->drawHighFn : w->drawLowFn, w);
}

}  // namespace

void psStatusUseServices(const PsStatusServices* services) { sSvc = services ? services : &kOwn; }

int32_t psStatusUpdateNop() { return 0; }

KwlnTask* psStatusStart(KwlnTask* parent, int32_t kind, int16_t fadeInFrames, int16_t fadeOutFrames) {
  // The kind selects a table row and an archive: a negative kind is refused like one above 4
  // (the unsigned test of the console).
  if (kind < 0 || kind >= kPsStatusKindCount) {
    Q_Assert(kSource, 1633);
    return nullptr;
  }
  auto* w = static_cast<PsStatusWork*>(sg_calloc(1, sizeof(PsStatusWork), 0));
  if (!w) return nullptr;
  w->state = 1;
  w->kind = static_cast<uint32_t>(kind);
  w->archivePath = qz_h2g(kArchives[kind]);
  const GuestAddress row = kPsStatusKindTable + 12 * static_cast<uint32_t>(kind);
  w->updateFn = qz_guest_read32(row);
  w->drawLowFn = qz_guest_read32(row + 4);
  w->drawHighFn = qz_guest_read32(row + 8);
  w->fadeInFrames = at_least_one(fadeInFrames);
  w->fadeOutFrames = at_least_one(fadeOutFrames);
  w->pictureTint = 0xFFFFFFFFu;
  KwlnTask* task = kwlnTaskCreate(parent, "psStatus", kPanelPriority, psStatusUpdateTask, psStatusDestroyTask, w);
  if (!task) {
    sg_free(w);  // no task took the record
    return nullptr;
  }
  kwlnTaskCreate(task, "psStatusDrawLow", kDrawLowPriority, psStatusUpdateDrawLowTask, nullptr, w);
  kwlnTaskCreate(task, "psStatusDrawHigh", kDrawHighPriority, psStatusUpdateDrawHighTask, nullptr, w);
  KwlnTask* control = sSvc->createPicture(task, kPicturePriority, 0.0f, 0, 0xFFFFFFFFu);
  w->pictureControl = control ? qz_h2g(control) : 0;
  trace(1660, "psStatusStart\n");
  return task;
}

int32_t psStatusIsLoaded(KwlnTask* panel) {
  PsStatusWork* w = work_of(panel);
  if (!w) {
    Q_Assert(kSource, 1667);
    return 0;
  }
  return static_cast<int32_t>(w->flags & kPsStatusLoaded);
}

void psStatusSetPreview(KwlnTask* panel, const DatSemblan* semblan, const void* entry) {
  PsStatusWork* w = work_of(panel);
  if (!w) return;
  if (entry)
    std::memcpy(&w->entry, entry, sizeof w->entry);
  else
    std::memset(&w->entry, 0, sizeof w->entry);
  if (semblan) std::memcpy(&w->entry.semblan, semblan, sizeof w->entry.semblan);
}

void psStatusSetPreviewSemblan(KwlnTask* panel, const DatSemblan* semblan) {
  PsStatusWork* w = work_of(panel);
  if (!w) return;
  if (!semblan) {
    Q_Assert(kSource, 1687);
    return;
  }
  std::memcpy(&w->entry.semblan, semblan, sizeof w->entry.semblan);
}

int32_t fclMisc003c9c10(KwlnTask* panel, const DatSemblan* a, const DatSemblan* b) {
  PsStatusWork* w = work_of(panel);
  if (!w) return 0;
  if (!a || !b) {
    Q_Assert(kSource, 1694);
    return 0;
  }
  std::memcpy(&w->entry.semblan, a, sizeof w->entry.semblan);
  std::memcpy(&w->compareEntry.semblan, b, sizeof w->compareEntry.semblan);
  if (!(w->flags & kPsStatusSliding)) w->slidePos = static_cast<int16_t>(w->index * w->slideFrames);
  w->flags |= kPsStatusSliding;
  return 1;
}

void psStatusSetSemblanTint(KwlnTask* panel, int32_t tint) {
  if (PsStatusWork* w = work_of(panel)) w->pictureTint = static_cast<uint32_t>(tint);
}

void psStatusSetStateON(KwlnTask* panel, uint32_t bits) {
  PsStatusWork* w = work_of(panel);
  if (!w) return;
  w->flags |= bits;
  trace(1715, "psStatusSetStateON %d\n", static_cast<int32_t>(bits));
}

void psStatusSetStateOFF(KwlnTask* panel, uint32_t bits) {
  PsStatusWork* w = work_of(panel);
  if (!w) return;
  w->flags &= ~bits;
  trace(1721, "psStatusSetStateOFF %d\n", static_cast<int32_t>(bits));
}

void psStatusSetLabelMode(KwlnTask* panel, int32_t mode) {
  if (PsStatusWork* w = work_of(panel)) w->labelMode = static_cast<int16_t>(mode);
}

void FUN_003c9e30(KwlnTask* panel, int32_t count, int32_t index) {
  if (PsStatusWork* w = work_of(panel)) {
    w->count = static_cast<int8_t>(count);
    w->index = static_cast<int8_t>(index);
  }
}

void FUN_003c9e70(KwlnTask* panel, int32_t index) {
  PsStatusWork* w = work_of(panel);
  if (!w) return;
  w->index = static_cast<int8_t>(index);
  if (w->index < 0) w->index = 0;
  if (w->index >= w->count) w->index = static_cast<int8_t>(w->count - 1);
}

uint32_t FUN_003c9ee0(KwlnTask* panel) {
  PsStatusWork* w = work_of(panel);
  return w ? static_cast<uint8_t>(w->index) : 0;
}

// The frames are taken as unsigned: only 0 and 1 are raised (to 1).
void psStatusSetFadeInFrames(KwlnTask* panel, int32_t frames) {
  if (PsStatusWork* w = work_of(panel)) w->fadeInFrames = static_cast<int16_t>(static_cast<uint16_t>(frames) < 2 ? 1 : frames);
}
void psStatusSetFadeOutFrames(KwlnTask* panel, int32_t frames) {
  if (PsStatusWork* w = work_of(panel)) w->fadeOutFrames = static_cast<int16_t>(static_cast<uint16_t>(frames) < 2 ? 1 : frames);
}

void FUN_003c9fb0(KwlnTask* panel, int32_t, int32_t) {
  if (PsStatusWork* w = work_of(panel)) w->slideFrames = 15;
}

void psStatusSpriteInit(PsStatusWork* w) {
  trace(1816, "psStatusSpriteInit 0\n");
  sSvc->clearCamp();
  trace(1818, "psStatusSpriteInit 1\n");
  HCdvdRequest* r = request_at(w->request);
  // A missing file (an archive of fewer than five) makes no set; its slot stays 0.
  auto set_of = [&](int32_t file) -> GuestAddress {
    void* image = sSvc->archiveFile(r, file, nullptr);
    return image ? sSvc->makeSet(qz_h2g(image)) : 0;
  };
  for (int i = 0; i < 3; ++i) sSvc->setCamp(kCampSlots[i], set_of(i));
  w->sprites3 = set_of(3);
  if (w->kind == 2 || w->kind == 4)
    w->sprites4b = set_of(4);
  else
    w->sprites4 = set_of(4);
  trace(1840, "psStatusSpriteInit 2\n");
}

GuestAddress psStatusUpdateTask(KwlnTask* task) {
  PsStatusWork* w = work_of(task);
  if (!w) return 0;
  if (w->state == 1) {
    w->state = 2;
    trace(1853, "psStatusCalc START\n");
  }
  if (w->state == 2) {
    w->state = 3;
    HCdvdRequest* r = sSvc->request(qz_guest_ptr<const char>(w->archivePath), 1);
    w->request = r ? qz_h2g(r) : 0;
    trace(1857, "psStatusCalc LOAD %s %x\n", qz_guest_ptr<const char>(w->archivePath), w->request);
  }
  if (w->state == 3) {
    if (!cdvd::loaded_or_stop(request_at(w->request), sSvc->isLoaded(request_at(w->request)))) return 0;
    psStatusSpriteInit(w);
    w->state = 4;
    w->flags |= kPsStatusLoaded;
    trace(1863, "psStatusCalc LOAD_SYNC\n");
    return 0;  // the running steps start with the next frame
  }
  if (w->state != 4) return 0;
  fade(w);
  slide(w);
  call_with_work(w->updateFn, w);
  picture(w);
  return 0;
}

GuestAddress psStatusUpdateDrawLowTask(KwlnTask* task) {
  draw_layer(task, false);
  return 0;
}
GuestAddress psStatusUpdateDrawHighTask(KwlnTask* task) {
  draw_layer(task, true);
  return 0;
}

void psStatusDestroyTask(KwlnTask* task) {
  PsStatusWork* w = work_of(task);
  if (!w) return;
  // Sets exist only once the archive was in: a panel ended while loading leaves the camp table alone.
  if (w->flags & kPsStatusLoaded)
    for (int32_t slot : kCampSlots)
      if (GuestAddress set = sSvc->getCamp(slot)) {
        sSvc->destroySet(set);
        sSvc->setCamp(slot, 0);  // Mend: the shared table keeps no set that is gone.
      }
  for (GuestAddress set : {w->sprites3, w->sprites4, w->sprites4b})
    if (set) sSvc->destroySet(set);
  if (w->request) sSvc->release(request_at(w->request));
  sg_free(w);
}

// Guest entry points whose callers read a result the program's own callers do not use.
namespace {
int32_t guest_set_preview(KwlnTask* p, const DatSemblan* s, const void* e) { return psStatusSetPreview(p, s, e), 0; }
int32_t guest_set_preview_semblan(KwlnTask* p, const DatSemblan* s) { return psStatusSetPreviewSemblan(p, s), 0; }
int32_t guest_set_tint(KwlnTask* p, int32_t t) { return psStatusSetSemblanTint(p, t), 0; }
int32_t guest_state_on(KwlnTask* p, int32_t b) { return psStatusSetStateON(p, static_cast<uint32_t>(b)), 0; }
int32_t guest_state_off(KwlnTask* p, int32_t b) { return psStatusSetStateOFF(p, static_cast<uint32_t>(b)), 0; }
int32_t guest_label_mode(KwlnTask* p, int32_t m) { return psStatusSetLabelMode(p, m), 0; }
int32_t guest_count_index(KwlnTask* p, int32_t c, int32_t i) { return FUN_003c9e30(p, c, i), 0; }
int32_t guest_index(KwlnTask* p, int32_t i) { return FUN_003c9e70(p, i), 0; }
int32_t guest_fade_in(KwlnTask* p, int32_t f) { return psStatusSetFadeInFrames(p, f), 0; }
int32_t guest_fade_out(KwlnTask* p, int32_t f) { return psStatusSetFadeOutFrames(p, f), 0; }
int32_t guest_slide_frames(KwlnTask* p, int32_t a, int32_t b) { return FUN_003c9fb0(p, a, b), 0; }
int32_t guest_sprite_init(PsStatusWork* w) { return psStatusSpriteInit(w), 0; }
}  // namespace

QZ_NATIVE(0x3C9840, psStatusUpdateNop, "i");
QZ_PATCH(0x6A4060, psStatusUpdateNop, "i");
QZ_PATCH(0x6A406C, psStatusUpdateNop, "i");
QZ_PATCH(0x6A4078, psStatusUpdateNop, "i");
QZ_PATCH(0x6A4084, psStatusUpdateNop, "i");
QZ_PATCH(0x6A4090, psStatusUpdateNop, "i");
QZ_NATIVE(0x3CA230, psStatusUpdateTask, "ip");
QZ_NATIVE(0x3CA610, psStatusUpdateDrawLowTask, "ip");
QZ_NATIVE(0x3CA660, psStatusUpdateDrawHighTask, "ip");
// Departure: "vp" for "ip": a task destroy is given no result and the kernel reads none ("v" and
// "i" make the same signature word).
QZ_NATIVE(0x3CA6B0, psStatusDestroyTask, "vp");
QZ_NATIVE(0x3C9850, psStatusStart, "ppiii");
QZ_NATIVE(0x3C9AB0, psStatusIsLoaded, "ip");
QZ_NATIVE(0x3C9B00, guest_set_preview, "ippp");
QZ_NATIVE(0x3C9BA0, guest_set_preview_semblan, "ipp");
QZ_NATIVE(0x3C9C10, fclMisc003c9c10, "ippp");
QZ_NATIVE(0x3C9CD0, guest_set_tint, "ipi");
QZ_NATIVE(0x3C9D00, guest_state_on, "ipi");
QZ_NATIVE(0x3C9D80, guest_state_off, "ipi");
QZ_NATIVE(0x3C9E00, guest_label_mode, "ipi");
QZ_NATIVE(0x3C9E30, guest_count_index, "ipii");
QZ_NATIVE(0x3C9E70, guest_index, "ipi");
QZ_NATIVE(0x3C9EE0, FUN_003c9ee0, "ip");
QZ_NATIVE(0x3C9F10, guest_fade_in, "ipi");
QZ_NATIVE(0x3C9F60, guest_fade_out, "ipi");
QZ_NATIVE(0x3C9FB0, guest_slide_frames, "ipii");
QZ_NATIVE(0x3C9FE0, guest_sprite_init, "ip");
