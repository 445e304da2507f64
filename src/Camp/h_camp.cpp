// The pause menu's root task: it loads the shared camp sprites, makes the menu's companion tasks,
// shows the root entries, opens one sub-screen at a time and waits for it, and closes the menu.
#include "Camp/h_camp.h"

#include <initializer_list>

#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/main.h"
#include "Main/dat.h"
#include "Presentation/camp_resources.h"
#include "platform/runtime/bindings.h"

// Runs the pause menu as a state machine: the root's update makes the companions (0), waits for
// the sprites (1), brings up the entries (2) and polls the root draw task's result (3). A choice
// leads to an odd state that opens a sub-screen, and the even state after it waits for that screen
// to end before going back to 2; a cancel goes to 4, which ends the task. The root steers its draw
// task and the two side panels by writing states into their work blocks, reached through the
// shared address words below, where 0 means no task.
GuestAddress sCampMenuTask = 0;
GuestAddress sCampRootDrawTask = 0;
GuestAddress sCampSemblanControlTask = 0;
GuestAddress gCampPcKaniControlTask = 0;
GuestAddress gCampSemblanKaniControlTask = 0;
int32_t gCampRootEntry = 0;

namespace {

// These fill the CampRootServices fields by position, so a change to the field order there has to
// be made here too.
const CampRootServices kOwn = {h_sbnefect2CreateCampSprSetupFileTask, H_Cdvd_Request,
                               h_campCreateRootDrawTask,              h_campDrawRootMenuEntriesAlternate,
                               h_campDrawRootMenuEntriesClosing,      h_campRequestRootMenuTransition};
const CampRootServices* sServices = &kOwn;

constexpr const char* kRootName = "H_CampDraw";
constexpr uint32_t kAllocHint = 0x40000;
constexpr float kRootDepth = 100.0f;
constexpr int32_t kRootExitFrames = 22;
constexpr float kScreenX = 50.0f, kScreenY = 50.0f;

KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }
template <class W>
W* work_of(KwlnTask* task) {
  return task ? static_cast<W*>(kwlnTaskGetWorkData(task)) : nullptr;
}
// T is deduced from the argument and decides how many bytes are written: an int16_t page writes
// two, int32_t{4} writes four. The argument's type therefore has to match the word at that byte
// offset, and the write has to end inside the work block.
template <class T>
void put(void* work, uint32_t offset, T value) {
  *reinterpret_cast<T*>(static_cast<uint8_t*>(work) + offset) = value;
}

// The update stays a template parameter because the screens' updates return either GuestAddress or
// void*; overload resolution then picks the matching h_campMakeTask.
// h_campSystemUpdateMenuDrawTask is the void* case.
template <class Update>
KwlnTask* make(KwlnTask* parent, const char* name, uint32_t priority, uint32_t size, Update update,
               KwlnTaskDestroyFn destroy) {
  return h_campMakeTask(parent, name, priority, size, update, destroy);
}
GuestAddress request_word(const char* path, int32_t archive) { return g(sServices->request(path, archive)); }

// ---- Panel screen-change tables ----

bool in(int32_t v, std::initializer_list<int32_t> set) {
  for (int32_t s : set)
    if (s == v) return true;
  return false;
}
bool between(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }
// Tells request to leave the control's state alone. It cannot be 0, since that is the resting
// state and would stop a running animation.
constexpr int32_t kNoState = -1;

// Gives the party panel's animation state for a change of screen, or kNoState when the panel just
// carries on. For example 0 to 1 gives 1, 2 to 3 gives 5 and 1 to 15 gives 11; screens 10, 11, 12
// and 14 as targets start nothing.
int32_t party_state(int32_t want, int32_t from) {
  switch (want) {
    case 0: return 11;
    case 1:
      if (from == 0) return 1;
      if (between(from, 3, 9) || between(from, 11, 13) || in(from, {15, 16})) return 9;
      return kNoState;
    case 2:
      if (from == 0) return 1;
      if (from == 3) return 7;
      if (in(from, {4, 6, 7, 8, 9, 13})) return 9;
      return kNoState;
    case 3: return from == 2 ? 5 : kNoState;
    case 4: case 5: case 6: case 7: case 8: case 15: case 16: return in(from, {1, 2}) ? 11 : kNoState;
    case 9: case 13: return from == 1 ? 13 : kNoState;
    default: return kNoState;
  }
}

// The same lookup in the Semblan panel's own state numbers, which do not match the party panel's:
// going to screen 0 gives 5 here and 11 there. The steps that animate differ as well, so 1 to 2
// gives 5 here but nothing in party_state.
int32_t semblan_state(int32_t want, int32_t from) {
  switch (want) {
    case 0: return 5;
    case 1:
      if (from == 0) return 1;
      if (from == 3) return 13;
      if (from == 2 || between(from, 4, 9) || between(from, 11, 13) || in(from, {15, 16})) return 3;
      return kNoState;
    case 2:
      if (from == 1) return 5;
      if (from == 3) return 11;
      if (between(from, 4, 9) || from == 13) return 3;
      return kNoState;
    case 3:
      if (from == 2) return 9;
      if (in(from, {4, 6, 7, 8, 9, 13})) return 3;
      return kNoState;
    case 4: case 5: case 6: return in(from, {1, 2, 3}) ? 5 : kNoState;
    case 7: case 8: case 9: case 15: case 16: return from == 1 ? 5 : kNoState;
    case 13: return from == 1 ? 7 : kNoState;
    default: return kNoState;
  }
}

// A request reads the current screen, may start an animation, and always stores the screen.
template <class W>
int32_t request(KwlnTask* control, int32_t screen, int32_t (*table)(int32_t, int32_t)) {
  // Choice: a control that was not made takes no request.
  W* w = work_of<W>(control);
  if (!w) return 1;
  // The unsigned compare also keeps negative ids out of the table, as -1 becomes 4294967295. An id
  // outside 0 to 16 starts no animation but is still stored below.
  if (static_cast<uint32_t>(screen) <= kCampScreenLast) {
    const int32_t s = table(screen, w->screen);
    if (s != kNoState) w->state = s;
  }
  // Stored after the lookup, which needs the old screen as its starting point. A repeated request
  // then finds both screens equal and starts nothing, except for screen 0, which restarts the
  // closing animation.
  w->screen = screen;
  return 1;
}

void request_panels(int32_t screen) {
  h_campRequestMenuTransition(task_at(gCampPcKaniControlTask), screen);
  FUN_00122710(task_at(gCampSemblanKaniControlTask), screen);
}

// ---- Root states ----

void open_companions(KwlnTask* root, CampRootWork* w) {
  // The set-up task may already be running when the menu opens, so it is made only while its guest
  // word is 0.
  if (qz_guest_read32(kCampSprSetupTask) == 0) sServices->spr_setup(root, 1);
  sCampSemblanControlTask = g(h_campCreateSemblanTextureControlTask(root, static_cast<uint32_t>(datGetSemblanId(1))));
  w->menuTask = g(h_campCreateMenuTask(root));
  gCampPcKaniControlTask = g(h_campCreatePcKaniControlTask(root));
  gCampSemblanKaniControlTask = g(h_campSemblanCreateKaniControlTask(root, datSemblanGetByPcId(1)));
  sCampMenuTask = w->menuTask;
  gCampRootEntry = 0;
  // With 0 here the first root draw task plays the opening animation; show_entries sets it to 1 so
  // that a later one plays the return animation.
  w->firstOpen = 0;
  w->state = 1;
}

// A set-up task that does not exist counts as not ready, so the root keeps waiting in state 1
// instead of going on without sprites.
bool sprites_ready() {
  const auto* s = work_of<CampSprSetupWork>(task_at(qz_guest_read32(kCampSprSetupTask)));
  return s && s->state == kCampSetupDone;
}

// Reached on opening and after each sub-screen. A draw task that is still alive is told to play
// its return animation; if its shared word is 0, a new one is made with firstOpen as its mode.
void show_entries(KwlnTask* root, CampRootWork* w) {
  if (KwlnTask* draw = task_at(sCampRootDrawTask)) {
    h_campBeginRootClose(draw);
  } else {
    sCampRootDrawTask = g(sServices->create_root_draw(root, task_at(w->menuTask), w->firstOpen));
  }
  w->firstOpen = 1;
  w->state = 3;
}

// The values 11 and 5 written below are what party_state and semblan_state give for screen 0, so
// they have to change together with those tables.
void cancel(CampRootWork* w, KwlnTask* draw) {
  if (draw) h_campBeginRootScreenExit(draw);
  if (KwlnTask* menu = task_at(w->menuTask)) sServices->menu_request(menu, kCampScreenClosed);
  // Written directly: the same as a request of screen 0 on both controls.
  if (auto* p = work_of<CampPcKaniWork>(task_at(gCampPcKaniControlTask))) p->state = 11, p->screen = 0;
  if (auto* s = work_of<CampSemblanKaniWork>(task_at(gCampSemblanKaniControlTask))) s->state = 5, s->screen = 0;
  w->state = 4;
}

void dispatch(CampRootWork* w) {
  KwlnTask* draw = task_at(sCampRootDrawTask);
  // Choice: a root draw task that could not be made counts as a cancel, so the menu can close.
  const int32_t result = draw ? h_campGetRootCommand(draw) : kCampRootResultCancel;
  switch (result) {
    // Entries 0, 1 and 4 only choose the next state; unlike the others they send nothing to the
    // root draw task or the side panels from here.
    case 0: gCampRootEntry = 0, w->state = 19; break;
    case 1: gCampRootEntry = 1, w->state = 17; break;
    case 2:
      gCampRootEntry = 2;
      request_panels(kCampScreenSemblan);
      h_campBeginRootItemExit(draw);
      w->state = 11;
      break;
    case 3:
      gCampRootEntry = 3;
      request_panels(kCampScreenEquipment);
      h_campBeginRootItemExit(draw);
      w->state = 5;
      break;
    case 4: gCampRootEntry = 4, w->state = 9; break;
    case 5:
      gCampRootEntry = 5;
      h_campBeginRootItemExit(draw);
      request_panels(kCampScreenSocial);
      w->state = 13;
      break;
    case 6:
      gCampRootEntry = 6;
      h_campBeginRootItemExit(draw);
      w->state = 15;
      break;
    case kCampRootResultCancel: cancel(w, draw); break;
    // No choice yet: the state stays 3 and the result is polled again on the next update.
    default: break;
  }
}

// Opens the screen for an odd state and moves on to the even state that waits for it, for example
// 19 to 20. A state not listed returns before the increment, so it never advances by accident.
void open_screen(KwlnTask* root, CampRootWork* w) {
  const uint32_t p = kCampScreenPriority;
  switch (w->state) {
    case 19: w->screenTask = g(h_campSkillCreateSkillDrawTask(root, p)); break;
    case 17: w->screenTask = g(h_campCreateNewItemTask(root, p)); break;
    case 11: w->screenTask = g(h_campStatusCreateSemblanDrawTask(root, p, kScreenX, kScreenY, 1)); break;
    case 5: w->sideTask = g(h_campEquipCreateSoubi1DrawTask(root, p, kScreenX, kScreenY, 1)); break;
    case 9: w->sideTask = g(h_campStatusCreatePcStatusRootTask(root, p, 1)); break;
    case 13:
      // dispatch has already requested this screen. Asking again is harmless, because neither
      // table has an animation from screen 7 to itself.
      request_panels(kCampScreenSocial);
      w->screenTask = g(h_campComuCreateDrawTask(root, p));
      break;
    case 15:
      // For the system screen this is the panels' first request, since dispatch sends none for
      // entry 6.
      request_panels(kCampScreenSystem);
      w->screenTask = g(h_campSystemCreateMenuDrawTask(root, p));
      break;
    default: return;
  }
  w->state += 1;
}

// Choice: a sub-screen that could not be made counts as ended, so the root entries come back.
bool ended(GuestAddress task) { return !task || kwlnTaskGetState(task_at(task)) == kKwlnTaskEnding; }

}  // namespace

// The work block is zeroed, so each field a creator leaves alone starts at 0. Once the task exists
// its destroy callback has to free the block, as h_campDestroyTask does.
KwlnTask* h_campMakeTask(KwlnTask* parent, const char* name, uint32_t priority, uint32_t size,
                         KwlnTaskUpdateFn update, KwlnTaskDestroyFn destroy) {
  void* w = kwln::sg_calloc(1, size, kAllocHint);
  if (!w) return nullptr;
  KwlnTask* t = kwlnTaskCreate(parent, name, priority, update, destroy, w);
  // Mend: the work of a task that could not be made is given back.
  if (!t) kwln::sg_free(w);
  return t;
}
// The cast only passes the function's address along; the update must not be called through the
// cast type, as its real result is a pointer.
KwlnTask* h_campMakeTask(KwlnTask* parent, const char* name, uint32_t priority, uint32_t size,
                         void* (*update)(KwlnTask*), KwlnTaskDestroyFn destroy) {
  return h_campMakeTask(parent, name, priority, size,
                        reinterpret_cast<KwlnTaskUpdateFn>(reinterpret_cast<void (*)()>(update)), destroy);
}

// The pointer is kept, not the table's contents, so the table has to outlive its use here.
void h_campUseRootServices(const CampRootServices* services) { sServices = services ? services : &kOwn; }

// ---- The root task ----

KwlnTask* h_campCreateTask(KwlnTask* parent) {
  return make(parent, kRootName, kCampRootPriority, sizeof(CampRootWork), h_campUpdateTask, h_campDestroyTask);
}

GuestAddress h_campUpdateTask(KwlnTask* task) {
  CampRootWork* w = work_of<CampRootWork>(task);
  if (!w) return 0;
  switch (w->state) {
    case 0: open_companions(task, w); break;
    case 1:
      if (!sprites_ready()) break;
      // The flag goes up only once the sprites are ready, while h_campDestroyTask clears it on
      // every way out.
      datSetFlag(kCampFlagMenuOpen, 1);
      w->state = 2;
      break;
    case 2: show_entries(task, w); break;
    case 3: dispatch(w); break;
    case 4:
      // Whoever ends the root draw task has to clear this word, as nothing in this update does;
      // until then the closing animation can play and the root stays alive.
      if (sCampRootDrawTask == 0) return kKwlnTaskEnd;
      break;
    case 5: case 9: case 11: case 13: case 15: case 17: case 19: open_screen(task, w); break;
    // The wait has to look at the same word open_screen filled: states 5 and 9 use sideTask, the
    // other screens screenTask.
    case 6: case 10:
      if (!ended(w->sideTask)) break;
      // Dropped as soon as the screen is seen ending, so that its address is not read again after
      // the task is gone.
      w->sideTask = 0;
      w->state = 2;
      break;
    case 18:
      if (!ended(w->screenTask)) break;
      // The flag stays set: the field event task clears it and starts the follow-up script.
      if (datGetFlag(kCampFlagCloseAfterItem) != 0) return kKwlnTaskEnd;
      w->screenTask = 0;
      w->state = 2;
      break;
    case 12: case 14: case 16: case 20:
      if (!ended(w->screenTask)) break;
      w->screenTask = 0;
      w->state = 2;
      break;
    default: break;
  }
  return 0;
}

// Clears the shared words so that no other screen follows an address into a closed menu.
// sCampSemblanControlTask is not among them; that control's own destroy clears it.
void h_campDestroyTask(KwlnTask* task) {
  gCampPcKaniControlTask = 0;
  gCampSemblanKaniControlTask = 0;
  sCampMenuTask = 0;
  sCampRootDrawTask = 0;
  datSetFlag(kCampFlagMenuOpen, 0);
  if (void* w = task ? kwlnTaskGetWorkData(task) : nullptr) kwln::sg_free(w);
}

// The task kernel calls these callbacks by guest address through the registry, so both need a
// binding whose signature text fits the function.
QZ_HOSTFN(h_campUpdateTask, "ip");
QZ_HOSTFN(h_campDestroyTask, "vp");

// ---- Panel controls ----

int32_t h_campRequestMenuTransition(KwlnTask* control, int32_t screen) {
  return request<CampPcKaniWork>(control, screen, party_state);
}
int32_t FUN_00122710(KwlnTask* control, int32_t screen) {
  return request<CampSemblanKaniWork>(control, screen, semblan_state);
}
QZ_NATIVE(0x122710, FUN_00122710, "ipi");

// ---- Root draw control ----

void h_campBeginRootClose(KwlnTask* draw) {
  auto* w = work_of<CampRootDrawWork>(draw);
  if (!w) return;
  sServices->entries_alternate(w, kRootDepth);
  // Despite the name this starts the return to the root entries. Resetting the result matters:
  // dispatch polls it on the next update, and the old choice would open the same sub-screen again.
  w->state = 5, w->counter = 0, w->result = kCampRootResultNone;
}
void h_campBeginRootItemExit(KwlnTask* draw) {
  auto* w = work_of<CampRootDrawWork>(draw);
  if (!w) return;
  sServices->entries_closing(w, kRootDepth);
  // State 8 leaves towards a sub-screen and state 7 below closes the menu; both start from the
  // same frame count. The result word keeps the choice until h_campBeginRootClose resets it.
  w->state = 8, w->counter = kRootExitFrames;
}
void h_campBeginRootScreenExit(KwlnTask* draw) {
  auto* w = work_of<CampRootDrawWork>(draw);
  if (!w) return;
  sServices->entries_closing(w, kRootDepth);
  w->state = 7, w->counter = kRootExitFrames;
}
// Reading does not clear the result, so the root must leave state 3 after acting on it.
int32_t h_campGetRootCommand(KwlnTask* draw) {
  const auto* w = work_of<CampRootDrawWork>(draw);
  return w ? w->result : kCampRootResultNone;
}
int32_t h_campGetRootMenuTransitionComplete(KwlnTask* menu) {
  const auto* w = work_of<CampMenuAnimWork>(menu);
  return w ? w->shown : 0;
}

// ---- Companion tasks ----

KwlnTask* h_campCreateSemblanTextureControlTask(KwlnTask* parent, uint32_t semblan_id) {
  KwlnTask* t = make(parent, "CampSemblanTexControl", kCampRootPriority, sizeof(CampSemblanTexWork),
                     h_campUpdateSemblanTextureControlTask, h_campDestroySemblanTextureControlTask);
  if (!t) return nullptr;
  // Has to be filled before the task's first update, because the zeroed state 0 starts a load of
  // whatever id is in the work.
  work_of<CampSemblanTexWork>(t)->semblanId = semblan_id;
  sCampSemblanControlTask = g(t);
  return t;
}

KwlnTask* h_campCreateMenuTask(KwlnTask* parent) {
  KwlnTask* t = make(parent, "h_camp_flash_control", kCampRootPriority, sizeof(CampMenuAnimWork),
                     h_campUpdateMenuTask, h_campDestroyMenuTask);
  if (t) work_of<CampMenuAnimWork>(t)->screen = kCampScreenClosed;
  return t;
}

KwlnTask* h_campCreatePcKaniControlTask(KwlnTask* parent) {
  KwlnTask* t = make(parent, "h_camp_pc_kani_control", kCampPanelPriority, sizeof(CampPcKaniWork),
                     h_campUpdatePanelTransition, h_campDestroyPcKaniControlTask);
  if (!t) return nullptr;
  auto* w = work_of<CampPcKaniWork>(t);
  // Starting from the closed screen makes the first request for the root screen look up 0 to 1,
  // which starts the panel's appear animation.
  w->screen = kCampScreenClosed;
  w->member = 1;
  return t;
}

KwlnTask* h_campSemblanCreateKaniControlTask(KwlnTask* parent, DatSemblan* semblan) {
  KwlnTask* t = make(parent, "h_camp_semblan_kani_control", kCampPanelPriority, sizeof(CampSemblanKaniWork),
                     h_campUpdateSemblanKaniControlTask, h_campSemblanDestroyKaniControlTask);
  if (!t) return nullptr;
  auto* w = work_of<CampSemblanKaniWork>(t);
  w->screen = kCampScreenClosed;
  // Only the record's guest address is kept, 0 for none, so the record has to stay in place while
  // the panel uses it.
  w->semblan = g(semblan);
  w->member = 1;
  return t;
}

// ---- Sub-screens ----

KwlnTask* h_campSkillCreateSkillDrawTask(KwlnTask* parent, uint32_t priority) {
  KwlnTask* t = make(parent, "H_NewCampSkillDraw", priority, kCampSkillWorkSize, h_campSkillUpdateSkillDrawTask,
                     h_campSkillDestroySkillDrawTask);
  // The file is requested only after the task was made, so a failed creation leaves no request
  // without an owner. The other creators that load a file keep the same order.
  if (t) put(kwlnTaskGetWorkData(t), kCampSkillRequestOffset, request_word("camp/camp_skil.pak", 1));
  return t;
}

KwlnTask* h_campCreateNewItemTask(KwlnTask* parent, uint32_t priority) {
  KwlnTask* t = make(parent, "H_CampNewItem", priority, kCampItemWorkSize, h_campUpdateNewItemTask,
                     h_campItemDestroyNewItemTask);
  if (!t) return nullptr;
  void* w = kwlnTaskGetWorkData(t);
  put(w, kCampItemRequestOffset, request_word("camp/camp_item.pak", 1));
  // The item screen begins in this state instead of the zeroed 0 the other screens start from.
  put(w, 0, kCampItemStartState);
  return t;
}

// Choice: the screen reads neither the position pair nor the word after the mode; they lie in the
// work's last three words, and the mode is the member word (the root passes 1, the hero).
KwlnTask* h_campEquipCreateSoubi1DrawTask(KwlnTask* parent, uint32_t priority, float x, float y, int16_t mode) {
  KwlnTask* t = make(parent, "H_CampSoubi1Draw", priority, kCampSoubi1WorkSize, h_campStatusUpdateSoubi1DrawTask,
                     h_campEquipDestroySoubi1DrawTask);
  if (!t) return nullptr;
  void* w = kwlnTaskGetWorkData(t);
  put(w, kCampSoubi1PositionOffset, x);
  put(w, kCampSoubi1PositionOffset + 4, y);
  put(w, kCampSoubi1MemberOffset, mode);
  put(w, kCampSoubi1WordOffset, int32_t{1});
  return t;
}

KwlnTask* h_campStatusCreatePcStatusRootTask(KwlnTask* parent, uint32_t priority, int16_t page) {
  KwlnTask* t = make(parent, "H_CampPcStatusRoot", priority, kCampPcStatusRootWorkSize,
                     h_campStatusUpdatePcStatusRootTask, h_campStatusDestroyPcStatusRootTask);
  // This offset is the work's creation field, not its page field, which stays 0 and so starts on
  // the member page.
  if (t) put(kwlnTaskGetWorkData(t), kCampPcStatusRootPageOffset, page);
  return t;
}

// Choice: the position pair and the mode lie in the work's last three words, which the screen does
// not read.
KwlnTask* h_campStatusCreateSemblanDrawTask(KwlnTask* parent, uint32_t priority, float x, float y, int16_t mode) {
  KwlnTask* t = make(parent, "H_CampStatusSemblanDraw", priority, kCampSemblanScreenWorkSize,
                     h_campStatusUpdateSemblanDrawTask, h_campStatusDestroySemblanDrawTask);
  if (!t) return nullptr;
  void* w = kwlnTaskGetWorkData(t);
  put(w, kCampSemblanScreenPositionOffset, x);
  put(w, kCampSemblanScreenPositionOffset + 4, y);
  put(w, kCampSemblanScreenModeOffset, mode);
  return t;
}

KwlnTask* h_campComuCreateDrawTask(KwlnTask* parent, uint32_t priority) {
  KwlnTask* t = make(parent, "H_CampComuDraw", priority, kCampComuWorkSize, h_campComuUpdateDrawTask,
                     h_campComuDestroyDrawTask);
  if (t) put(kwlnTaskGetWorkData(t), kCampComuHelpOffset, request_word("camp/comu/datComuHelp.bmd", 0));
  return t;
}

KwlnTask* h_campSystemCreateMenuDrawTask(KwlnTask* parent, uint32_t priority) {
  KwlnTask* t = make(parent, "H_CampSystemMenuDraw", priority, kCampSystemWorkSize, h_campSystemUpdateMenuDrawTask,
                     h_campSystemDestroyMenuDrawTask);
  // In a scenario mode other than 0 the cursor starts on row 4; otherwise the zeroed block leaves
  // it on row 0.
  if (t && datGetScenarioMode() != 0) put(kwlnTaskGetWorkData(t), kCampSystemCursorOffset, int32_t{4});
  return t;
}
