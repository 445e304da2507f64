// The field's party panel: its 18 sprite sets loaded at start-up, the "h_party_panel_draw_proc"
// task with its four "h_party_pnl_sub_draw" sub panels, their placement and slides, and the
// mode requests of the field.
#include "Presentation/mix_party_panel.h"

#include <cstdio>
#include <cstring>

#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/main.h"
#include "Main/dat.h"
#include "Presentation/presentation.h"
#include "Presentation/spr_set.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_engine.h"

namespace {

// The entries are positional, so their order must follow the members of MixPartyPanelServices. The
// party id, HP and SP getters share one signature, so a swap among them would still compile.
const MixPartyPanelServices kOwn = {H_Cdvd_Request, H_Cdvd_ReadSync, H_Cdvd_ArchiveGetFile, H_Cdvd_Destroy,
                                    datGetPartyId,  datGetHp,        datGetMaxHp,           datGetSp,
                                    datGetMaxSp,    datGetBadStatusNoDown, datGetScenarioMode, qzsg_SgpRandom,
                                    func_001159f0,  func_00113a30,   campD8SetSprite};
// Never null, because mixPartyPanelUseServices falls back to kOwn; calls through it need no test.
// Only the pointer is kept, so a table passed in must stay alive while it is in use.
const MixPartyPanelServices* sServices = &kOwn;

// sMixResources: the panel's sprite sets, kept for the life of the program.
GuestAddress sMixResources[kMixPartyPanelSets] = {};

// Sets over images in memory load by their second step; this many passes leave room to spare.
constexpr int kLoadPasses = 16;
constexpr float kPanelX = 534.0f;
// A sub panel that slides in starts this far right of kPanelX, at 534 + 300 = 834.
constexpr float kSlideIn = 300.0f;
constexpr float kDepth = 110.0f;

// The cast is unchecked: the caller must name the work type the task was created with. A null task
// gives null, which callers use to skip places without a sub panel.
template <typename T>
T* work_as(KwlnTask* task) {
  return task ? static_cast<T*>(kwlnTaskGetWorkData(task)) : nullptr;
}
KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
MixTransition* slot_of(MixPartyPanelSub* s) { return s && s->slot ? qz_guest_ptr<MixTransition>(s->slot) : nullptr; }

// An empty entry counts as done here, so a member that made no set does not use up the loading
// passes; the loader counts such entries separately afterwards.
bool all_loaded() {
  for (GuestAddress s : sMixResources)
    if (s && !H_Maestro_00111f30(s)) return false;
  return true;
}

// Counts occupied party positions, 0 to 3, without the hero.
int32_t party_size() {
  int32_t n = 0;
  for (int32_t i = 0; i < 3; ++i)
    if (sServices->party_id(i) != 0) ++n;
  return n;
}

// The sub panel's height for the party size (float(index x step) + base).
float height_for(int32_t n, int32_t index) {
  // For one to three members the last place always lands at 354 and the column grows upwards. With
  // n = 2, places 0, 1 and 2 get 234, 294 and 354; with n = 3 the step shrinks to 53, giving 195,
  // 248, 301 and 354.
  switch (n) {
    case 0: return 324.0f;
    case 1: return qzpc_ee_add(float(index * 60), 294.0f);
    case 2: return qzpc_ee_add(float(index * 60), 234.0f);
    default: return qzpc_ee_add(float(index * 53), 195.0f);
  }
}

void start_slot(MixPartyPanelSub* s, int32_t fade_mode, MixVec2 from, float y) {
  if (MixTransition* t = slot_of(s))
    h_sbnmixefcStartTransition(t, 0, 2, fade_mode, from, {kPanelX, y}, 0, 0, kDepth, 0, 10);
}

// A slide-in moves only in x, from 834 to 534, and marks the sub panel as sliding. Otherwise the
// move starts at the slot's present position and placeState is left alone, so a further change of
// party size during the move carries on from the point reached.
void place(MixPartyPanelSub* s, int32_t n, bool slide_in) {
  const float y = height_for(n, s->index);
  qzpf_printf(" ## %02d : YPOS = %f ##\n", 0, s->index, double(y));
  if (slide_in) {
    s->placeState = kMixPlaceSliding;
    start_slot(s, 1, {qzpc_ee_add(kPanelX, kSlideIn), y}, y);
  } else {
    const MixTransition* t = slot_of(s);
    start_slot(s, 0, t ? t->pos : MixVec2{kPanelX, y}, y);
  }
}

// Request numbers differ from mode numbers: request 1 sets mode 3, request 2 sets mode 1 and
// request 3 sets mode 2.
void set_mode(MixPartyPanelSub* s, int32_t request) {
  switch (request) {
    case 0: s->mode = kMixPnlNormal; break;
    case 1: s->mode = kMixPnlFightStart; break;
    case 2: s->mode = kMixPnlDefeated; break;
    case 3:
      // Must come before mode is overwritten, as this is the mode the effect goes back to.
      s->savedMode = s->mode;
      s->mode = kMixPnlLevelUp;
      break;
    default: break;
  }
  s->modeTimer = 0;
}

}  // namespace

void mixPartyPanelUseServices(const MixPartyPanelServices* services) { sServices = services ? services : &kOwn; }
const MixPartyPanelServices& mix_party_services() { return *sServices; }

void h_sbnmixefcLoadPartyPanelResources() {
  HCdvdRequest* r = sServices->request(kMixPartyPanelArchive, 1);
  sServices->read_sync(r);
  for (int32_t i = 0; i < kMixPartyPanelSets; ++i) {
    // Mend: a member the archive lacks (or an archive that could not be read) makes no set.
    void* member = r ? sServices->archive_get_file(r, i, nullptr) : nullptr;
    sMixResources[i] = member ? func_00112420(qz_h2g(member)) : 0;
  }
  // Mend: the wait is bounded (the console waited for ever); sets that cannot load stay in place,
  // draw nothing, and start-up goes on with a line on standard error.
  for (int pass = 0; pass < kLoadPasses && !all_loaded(); ++pass) func_001120c0();
  int missing = 0;
  for (GuestAddress s : sMixResources)
    if (!s || !H_Maestro_00111f30(s)) ++missing;
  if (missing)
    fprintf(stderr, "jqpc: party panel %s: %d of its 18 sprite sets could not be loaded; they draw nothing\n",
            kMixPartyPanelArchive, missing);
  // Released only after the loading passes and the count, since the sets were made from member
  // addresses obtained through this request.
  if (r) sServices->destroy_request(r);
}

GuestAddress h_sbnmixefcPartyPanelResource(int32_t i) {
  return i >= 0 && i < kMixPartyPanelSets ? sMixResources[i] : 0;
}

// ---- The panel ----

KwlnTask* h_sbnmixefcCreatePartyPanelDrawProcTask(KwlnTask* parent) {
  // The zeroed block matters: it makes the state kMixPartyNew and leaves every subTasks entry
  // empty. Once the task exists, its destroy procedure frees the block.
  auto* w = static_cast<MixPartyPanel*>(kwln::sg_calloc(1, sizeof(MixPartyPanel), kSprAllocHint));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreate(parent, kMixPartyPanelTaskName, kMixPartyPanelPriority,
                                  h_sbnmixefcUpdatePartyPanelDrawProcTask, h_sbnmixefcDestroyPartyPanelDrawProcTask, w);
  if (!task) {
    kwln::sg_free(w);  // Mend: the work of a task that could not be made is given back.
    return nullptr;
  }
  w->visible = 1;
  return task;
}

// The first update only advances the state; the second creates the sub panels and makes the panel
// ready.
GuestAddress h_sbnmixefcUpdatePartyPanelDrawProcTask(KwlnTask* task) {
  MixPartyPanel* w = work_as<MixPartyPanel>(task);
  if (!w) return 0;
  if (w->state == kMixPartyNew) {
    w->state = kMixPartyCreating;
  } else if (w->state == kMixPartyCreating) {
    // The handles are copied once, here, so the resources must be loaded before this update; sets
    // loaded later would not reach this panel.
    std::memcpy(w->spriteSets, sMixResources, sizeof w->spriteSets);
    for (int32_t i = 0; i < kMixPartyPlaces; ++i) {
      KwlnTask* sub = h_sbnmixefcCreatePartyPnlSubDrawTask(task, i, w->spriteSets);
      // A sub panel that could not be made leaves 0, which task_at and work_as turn into a skip;
      // the panel still becomes ready.
      w->subTasks[i] = sub ? qz_h2g(sub) : 0;
    }
    w->state = kMixPartyReady;
  }
  // Runs on every update, including the one that creates the sub panels, so a hidden panel
  // overrides the visible = 1 they start with.
  for (GuestAddress a : w->subTasks)
    if (MixPartyPanelSub* s = work_as<MixPartyPanelSub>(task_at(a))) s->visible = w->visible;
  return 0;
}

void h_sbnmixefcDestroyPartyPanelDrawProcTask(KwlnTask* task) {
  // Sub panels are child tasks whose own destroy procedure frees their work, and the sprite sets
  // stay in sMixResources.
  if (MixPartyPanel* w = work_as<MixPartyPanel>(task)) kwln::sg_free(w);
}

int32_t h_sbnmixefcIsPartyPanelReady(KwlnTask* task) {
  const MixPartyPanel* w = work_as<MixPartyPanel>(task);
  return w && w->state == kMixPartyReady ? 1 : 0;
}

void h_sbnmixefcSetPartyPanelVisible(KwlnTask* task, int32_t visible) {
  MixPartyPanel* w = work_as<MixPartyPanel>(task);
  if (!w) return;
  w->visible = visible;
  // Before that there are no sub panels to tell; the creating update hands them the stored value.
  if (w->state != kMixPartyReady) return;
  for (GuestAddress a : w->subTasks)
    if (MixPartyPanelSub* s = work_as<MixPartyPanelSub>(task_at(a))) s->visible = visible;
}

void h_sbnmixefcSetPartyPanelMode(KwlnTask* task, int32_t character, int32_t request) {
  MixPartyPanel* w = work_as<MixPartyPanel>(task);
  // Choice: a request before the panel is ready (no sub panels yet) is ignored.
  if (!w || w->state != kMixPartyReady) return;
  int32_t place = -1;
  if (character == 1) {
    place = 0;
  } else {
    // The first matching position wins, and position i belongs to place i + 1 because place 0 is
    // the hero. Only the low 16 bits of character are compared, so 0x10003 matches id 3.
    for (int32_t i = 0; i < 3 && place < 0; ++i)
      if (int16_t(character) == sServices->party_id(i)) place = i + 1;
  }
  if (place < 0) return;
  if (MixPartyPanelSub* s = work_as<MixPartyPanelSub>(task_at(w->subTasks[place]))) set_mode(s, request);
}

// ---- The sub panels ----

void h_sbnmixefcSetPartyPnlSubVisible(KwlnTask* sub, int32_t visible) {
  // For a sub panel owned by a party panel this lasts only until the panel's next update, which
  // writes its own value over it.
  if (MixPartyPanelSub* s = work_as<MixPartyPanelSub>(sub)) s->visible = visible;
}
void h_sbnmixefcSetPartyPnlSubMode(KwlnTask* sub, int32_t request) {
  if (MixPartyPanelSub* s = work_as<MixPartyPanelSub>(sub)) set_mode(s, request);
}

KwlnTask* h_sbnmixefcCreatePartyPnlSubDrawTask(KwlnTask* parent, int32_t index, const GuestAddress* sets) {
  auto* s = static_cast<MixPartyPanelSub*>(kwln::sg_calloc(1, sizeof(MixPartyPanelSub), kSprAllocHint));
  if (!s) return nullptr;
  KwlnTask* task = kwlnTaskCreate(parent, kMixPartyPnlSubTaskName, kMixPartyPnlSubPriority,
                                  h_sbnmixefcUpdatePartyPnlSubDrawTask, h_sbnmixefcDestroyPartyPnlSubDrawTask, s);
  if (!task) {
    kwln::sg_free(s);  // Mend: as for the panel.
    return nullptr;
  }
  // The array is copied, so the caller's need not outlive the call; null leaves all the handles 0.
  if (sets) std::memcpy(s->spriteSets, sets, sizeof s->spriteSets);
  s->visible = 1;
  s->index = index;
  return task;
}

GuestAddress h_sbnmixefcUpdatePartyPnlSubDrawTask(KwlnTask* task) {
  MixPartyPanelSub* s = work_as<MixPartyPanelSub>(task);
  if (!s) return 0;
  // The first update only prepares the slot and state; placing and drawing begin with the next
  // one.
  if (s->state == 0) {
    MixTransition* t = h_sbnmixefcAllocTransitions(1);
    s->slot = t ? qz_h2g(t) : 0;
    s->mode = kMixPnlNormal;
    s->placeState = kMixPlaceWaiting;
    s->state = 1;
    return 0;
  }
  if (s->state != 1) return 0;
  const int32_t n = party_size();
  const int32_t layout = n + 1;
  if (s->index >= 1 && s->index <= 3) {
    const int32_t m = sServices->party_id(s->index - 1);
    if (m == 0) {
      // An empty place goes back to waiting, and the switch below then returns before drawing.
      s->placeState = kMixPlaceWaiting;
      if (MixTransition* t = slot_of(s)) t->active = 0;
    }
    // A new character in this place restarts the slide-in, within this same update.
    if (s->character != m) {
      s->placeState = kMixPlaceWaiting;
      s->character = m;
    }
  } else if (s->index == 0) {
    s->character = 1;
  }
  switch (s->placeState) {
    case kMixPlaceWaiting:
      s->layoutCount = layout;
      if (s->character == 0) return 0;
      place(s, n, true);
      break;
    case kMixPlaceSliding:
      // Checked before the drawing call steps the slot, so the end is noticed one update after the
      // last step. A party size change during the slide is picked up only once the place is set,
      // as layoutCount keeps the old value.
      if (const MixTransition* t = slot_of(s); t && t->counter == t->endFrame) s->placeState = kMixPlaceSet;
      break;
    case kMixPlaceSet:
      // When the party grows from two to three, layout goes from 3 to 4 and the hero's panel moves
      // from 234 to 195.
      if (s->layoutCount != layout) {
        s->layoutCount = layout;
        place(s, n, false);
      }
      break;
    default:
      return 0;
  }
  // This call also steps the slot, so skipping it would stall a slide; it is therefore made
  // whatever the value of visible.
  h_sbnmixefcDrawPartyPnlSub(s);
  return 0;
}

void h_sbnmixefcDestroyPartyPnlSubDrawTask(KwlnTask* task) {
  MixPartyPanelSub* s = work_as<MixPartyPanelSub>(task);
  if (!s) return;
  // The slot block goes first, because its address is held in the work freed below.
  if (s->slot) kwln::sg_free(qz_g2h(s->slot));
  s->slot = 0;
  kwln::sg_free(s);
}

// ---- The field's calls ----

// The field creates the panel hidden and shows it once it is ready and its own sequence allows.
KwlnTask* Q_Panel_CreatePartyPanel(KwlnTask* parent) {
  KwlnTask* task = h_sbnmixefcCreatePartyPanelDrawProcTask(parent);
  // Hiding comes before the first update, so the sub panels are already hidden in the update that
  // creates them.
  if (task) h_sbnmixefcSetPartyPanelVisible(task, 0);
  return task;
}
int32_t Q_Panel_IsPartyPanelReady(KwlnTask* panel) { return h_sbnmixefcIsPartyPanelReady(panel); }

QZ_HOSTFN(h_sbnmixefcUpdatePartyPanelDrawProcTask, "ip");
QZ_HOSTFN(h_sbnmixefcDestroyPartyPanelDrawProcTask, "vp");
QZ_HOSTFN(h_sbnmixefcUpdatePartyPnlSubDrawTask, "ip");
QZ_HOSTFN(h_sbnmixefcDestroyPartyPnlSubDrawTask, "vp");
