// The field's area panel: its sprite set loaded at start-up, and the "h_area_panel_draw_proc"
// task that slides the plate and the area names through three transition slots.
#include "Presentation/mix_area_panel.h"

#include <cstdio>
#include <cstring>

#include "Harlow/Field/q_support_icon.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/main.h"
#include "Presentation/presentation.h"
#include "Presentation/spr_set.h"
#include "Text/fr_font_draw.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

const MixAreaPanelServices kOwn = {H_Cdvd_Request, H_Cdvd_ReadSync, H_Cdvd_ArchiveGetFile,
                                   H_Cdvd_Destroy, func_001159f0,   frFontDrawText};
const MixAreaPanelServices* sServices = &kOwn;

// sMixResource: the panel's sprite set, kept for the life of the program.
GuestAddress sMixResource = 0;

// A set over an image in memory loads by its second step; this many passes leave room to spare.
constexpr int kLoadPasses = 16;

constexpr float kDepth = 100.0f;
constexpr int32_t kSlideFrames = 10;

MixAreaPanel* work_of(KwlnTask* task) {
  return task ? static_cast<MixAreaPanel*>(kwlnTaskGetWorkData(task)) : nullptr;
}
MixTransition* slot_of(MixAreaPanel* w, int32_t i) {
  return w && w->slots ? qz_guest_ptr<MixTransition>(w->slots) + i : nullptr;
}

void start_slot(MixTransition* slot, int32_t fade_mode, MixVec2 from, MixVec2 to) {
  if (slot) h_sbnmixefcStartTransition(slot, 0, 2, fade_mode, from, to, 0, 0, kDepth, 0, kSlideFrames);
}

// Choice: a longer name is cut to the field (the callers pass at most 25 characters).
void copy_label(char* to, const char* text) {
  std::strncpy(to, text ? text : "", kMixAreaLabelSize - 1);
  to[kMixAreaLabelSize - 1] = '\0';
}

void draw_label(const MixTransition* s, const char* text) {
  const int32_t x = qzpc_ee_ftoi(s->pos.x) - 10;
  const int32_t y = qzpc_ee_ftoi(s->pos.y) + 5;
  const uint32_t colour = 0xFFFFFF00u | uint32_t(255 - (s->fadeLevel & 0xFF));
  sServices->draw_text(float(x), float(y), s->depth, colour, 5, 1, text, 16);
}

void draw(MixAreaPanel* w) {
  // Choice: a panel without its slot block draws nothing.
  if (!w->slots) return;
  for (int32_t i = 0; i < 3; ++i) {
    MixTransition* s = slot_of(w, i);
    if (!h_sbnmixefcStepTransition(s) || !w->visible) continue;
    const uint8_t fade = uint8_t(s->fadeLevel);
    if (i == 0) {
      sServices->draw_sprite(0, w->spriteSet, 0, s->pos.x, s->pos.y, fade, s->depth);
      const float x = qzpc_ee_sub(qzpc_ee_sub(qzpc_ee_add(s->pos.x, 21.0f), 174.0f), 27.0f);
      const float y = qzpc_ee_add(qzpc_ee_sub(qzpc_ee_add(s->pos.y, 412.0f), 399.0f), 3.0f);
      sServices->draw_sprite(0, w->spriteSet, 2, x, y, fade, s->depth);
    } else {
      draw_label(s, i == 1 ? w->label : w->previousLabel);
    }
  }
}

}  // namespace

void mixAreaPanelUseServices(const MixAreaPanelServices* services) { sServices = services ? services : &kOwn; }

void h_sbnmixefcLoadAreaPanelResource() {
  HCdvdRequest* r = sServices->request(kMixAreaPanelArchive, 1);
  sServices->read_sync(r);
  // Mend: an archive that could not be read has no member 0; no set is made over nothing.
  void* member = r ? sServices->archive_get_file(r, 0, nullptr) : nullptr;
  sMixResource = member ? func_00112420(qz_h2g(member)) : 0;
  // Mend: the wait is bounded (the console waited for ever); a set that cannot load stays in
  // place, draws nothing, and start-up goes on with a line on standard error.
  for (int pass = 0; pass < kLoadPasses && sMixResource && !H_Maestro_00111f30(sMixResource); ++pass) func_001120c0();
  if (!sMixResource || !H_Maestro_00111f30(sMixResource))
    fprintf(stderr, "jqpc: area panel %s could not be loaded; the panel draws no plate\n", kMixAreaPanelArchive);
  if (r) sServices->destroy_request(r);
}

GuestAddress h_sbnmixefcAreaPanelResource() { return sMixResource; }

KwlnTask* h_sbnmixefcCreateAreaPanelDrawProcTask(KwlnTask* parent) {
  auto* w = static_cast<MixAreaPanel*>(kwln::sg_calloc(1, sizeof(MixAreaPanel), kSprAllocHint));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreate(parent, kMixAreaPanelTaskName, kMixAreaPanelPriority,
                                  h_sbnmixefcUpdateAreaPanelDrawProcTask, h_sbnmixefcDestroyAreaPanelDrawProcTask, w);
  if (!task) {
    kwln::sg_free(w);  // Mend: the work of a task that could not be made is given back.
    return nullptr;
  }
  MixTransition* slots = h_sbnmixefcAllocTransitions(kMixAreaPanelSlots);
  w->slots = slots ? qz_h2g(slots) : 0;
  w->visible = 1;
  return task;
}

GuestAddress h_sbnmixefcUpdateAreaPanelDrawProcTask(KwlnTask* task) {
  MixAreaPanel* w = work_of(task);
  if (!w) return 0;
  switch (w->state) {
    case kMixAreaNew:
      w->state = kMixAreaTakingSet;
      break;
    case kMixAreaTakingSet:
      w->spriteSet = sMixResource;
      w->state = kMixAreaDrawing;
      break;
    case kMixAreaDrawing:
      draw(w);
      break;
    default:
      break;
  }
  return 0;
}

void h_sbnmixefcDestroyAreaPanelDrawProcTask(KwlnTask* task) {
  MixAreaPanel* w = work_of(task);
  if (!w) return;
  if (w->slots) kwln::sg_free(qz_g2h(w->slots));
  w->slots = 0;
  kwln::sg_free(w);
}

void h_sbnmixefcSetAreaPanelVisible(KwlnTask* task, int32_t visible) {
  if (MixAreaPanel* w = work_of(task)) w->visible = visible;
}

void h_sbnmixefcSetAreaPanelLabel(KwlnTask* task, const char* text) {
  MixAreaPanel* w = work_of(task);
  if (!w) return;
  if (w->hasLabel == 1) {
    std::memcpy(w->previousLabel, w->label, kMixAreaLabelSize);
    start_slot(slot_of(w, 2), 2, {40.0f, 407.0f}, {qzpc_ee_add(40.0f, 200.0f), 407.0f});
  } else {
    start_slot(slot_of(w, 0), 1, {qzpc_ee_sub(194.0f, 200.0f), 399.0f}, {194.0f, 399.0f});
    w->hasLabel = 1;
  }
  copy_label(w->label, text);
  start_slot(slot_of(w, 1), 1, {qzpc_ee_sub(40.0f, 200.0f), 407.0f}, {40.0f, 407.0f});
}

// The field creates the panel, names the current area on it and keeps it hidden until its own
// sequence shows it.
KwlnTask* Q_Panel_CreateAreaPanel(KwlnTask* parent) {
  KwlnTask* task = h_sbnmixefcCreateAreaPanelDrawProcTask(parent);
  if (!task) return nullptr;
  const GuestAddress name = Q_Support_GetCurrentAreaName();
  h_sbnmixefcSetAreaPanelLabel(task, name ? static_cast<const char*>(qz_g2h(name)) : "");
  h_sbnmixefcSetAreaPanelVisible(task, 0);
  return task;
}

QZ_HOSTFN(h_sbnmixefcUpdateAreaPanelDrawProcTask, "ip");
QZ_HOSTFN(h_sbnmixefcDestroyAreaPanelDrawProcTask, "vp");

// The field shows and hides both panels through one call; the area panel is told by its task.
void Q_Panel_Show(KwlnTask* panel, int32_t on) {
  if (!panel) return;
  if (std::strcmp(panel->name, kMixAreaPanelTaskName) == 0)
    h_sbnmixefcSetAreaPanelVisible(panel, on);
  else
    h_sbnmixefcSetPartyPanelVisible(panel, on);
}
