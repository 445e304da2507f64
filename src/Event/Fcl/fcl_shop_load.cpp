// The shop's load node: the load schedules of the shop types (statics of the program image whose
// guest addresses are written at start-up) and the node that runs them step by step.
#include "Event/Fcl/fcl_shop_load.h"

#include <cstdio>
#include <iterator>

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_core.h"
#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_bg.h"
#include "Event/Fcl/fcl_shop_sprite.h"
#include "Event/Fcl/ps_status.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/q_scene.h"
#include "Kernel/accessors.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Scene/mt_scene.h"
#include "Text/nm_list.h"
#include "Text/nm_sequence.h"
#include "Text/text.h"
#include "sg/sg_camera.h"
#include "sg/sg_frame.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace {

// Runs a shop's loading as a short data-driven script. The constexpr step lists are copied at
// guest initialisation into static tables that hold file names and list pointers as guest
// addresses, and a further table indexed by shop type leads to the list. Node init stores the
// type's schedule in the node's work area; an update then starts the current step with start(),
// polls it with wait() and moves on once it is done. Results that later steps need, such as the
// package request and the message images, stay in the shared shop context, so the order of the
// steps matters.
constexpr const char* kShopSource = "src/Event/Fcl/fclShop";
constexpr int32_t kTypeCount = 9;

// ---- The schedules ----
struct StepDef {
  // Takes the FclShopLoadStepKind values as plain numbers. What a and b mean depends on the kind;
  // name is null for a step that needs no file.
  uint16_t kind;
  int8_t a, b;
  const char* name;
};
// Reads as scene 8/5, package, sprite pack, message, background. The package has to come before
// the sprite pack, which is set up from the package's request.
constexpr StepDef kWeapon[] = {{5, 8, 5, nullptr}, {7, 0, 0, "fcl_weapon.pak"}, {2, 0, 0, nullptr},
                               {3, 0, 0, "msg_weapon.bmd"}, {6, 0, 0, nullptr}};
constexpr StepDef kAccessory[] = {{5, 8, 6, nullptr}, {7, 0, 0, "fcl_accessory.pak"}, {2, 0, 0, nullptr},
                                  {3, 0, 0, "msg_accessory.bmd"}, {6, 0, 0, nullptr}};
constexpr StepDef kDrugstore[] = {{5, 8, 4, nullptr}, {7, 0, 0, "fcl_drugstore.pak"}, {2, 0, 0, nullptr},
                                  {3, 0, 0, "msg_drugstore.bmd"}, {6, 0, 0, nullptr}};
constexpr StepDef kCompany[] = {{7, 0, 0, "fcl_company.pak"}, {2, 0, 0, nullptr}, {3, 0, 0, "msg_company.bmd"},
                                {6, 0, 0, nullptr}};
constexpr StepDef kAntique[] = {{5, 8, 7, nullptr}, {7, 0, 0, "fcl_antique.pak"}, {2, 0, 0, nullptr},
                                {3, 0, 0, "msg_antique.bmd"}, {1, 0, 0, nullptr}, {6, 0, 0, nullptr}};
constexpr StepDef kSouvenir[] = {{2, 0, 0, nullptr}, {3, 0, 0, "msg_souvenir.bmd"}, {6, 0, 0, nullptr}};
constexpr StepDef kLot[] = {{2, 0, 0, nullptr}, {3, 0, 0, "msg_lot.bmd"}, {6, 0, 0, nullptr}};
// The only list with message handle steps: images go into slots 1 and 2, since the plain message
// step already uses slot 0, and are installed under handles 8 and 9. It has no background step.
constexpr StepDef kElevatorGirl[] = {{7, 0, 0, "fcl_elevatorgirl.pak"},       {2, 0, 0, nullptr},
                                     {3, 0, 0, "msg_elevator_girl.bmd"},      {4, 8, 1, "facility/msg/msg_quest.bmd"},
                                     {4, 9, 2, "help/datMyth.bmd"},           {1, 0, 0, nullptr}};

// The tables of the program image that the game reads through guest addresses.
FclShopLoadStep sFclShopStepsWeapon[std::size(kWeapon)];
FclShopLoadStep sFclShopStepsAccessory[std::size(kAccessory)];
FclShopLoadStep sFclShopStepsDrugstore[std::size(kDrugstore)];
FclShopLoadStep sFclShopStepsCompany[std::size(kCompany)];
FclShopLoadStep sFclShopStepsAntique[std::size(kAntique)];
FclShopLoadStep sFclShopStepsSouvenir[std::size(kSouvenir)];
FclShopLoadStep sFclShopStepsLot[std::size(kLot)];
FclShopLoadStep sFclShopStepsElevatorGirl[std::size(kElevatorGirl)];
FclShopLoadSchedule sFclShopLoadSchedules[kTypeCount];

// Both arrays share N, so a table whose size differs from its source list does not compile. A null
// name becomes guest address 0, which start() later reads as an empty name.
template <size_t N>
void fill(FclShopLoadStep (&out)[N], const StepDef (&in)[N]) {
  for (size_t i = 0; i < N; ++i)
    out[i] = {in[i].kind, in[i].a, in[i].b, in[i].name ? qz_h2g_slow(in[i].name) : 0u};
}
template <size_t N>
FclShopLoadSchedule entry(FclShopLoadStep (&steps)[N]) {
  return {qz_h2g_slow(steps), static_cast<int32_t>(N)};
}

// The unit's static-data initialisers: the step lists (types 0-6 and 8) and of the schedule table.
void qz_ginit_14() { fill(sFclShopStepsWeapon, kWeapon); }
void qz_ginit_15() { fill(sFclShopStepsAccessory, kAccessory); }
void qz_ginit_16() { fill(sFclShopStepsDrugstore, kDrugstore); }
void qz_ginit_17() { fill(sFclShopStepsCompany, kCompany); }
void qz_ginit_18() { fill(sFclShopStepsAntique, kAntique); }
void qz_ginit_19() { fill(sFclShopStepsSouvenir, kSouvenir); }
void qz_ginit_20() { fill(sFclShopStepsLot, kLot); }
void qz_ginit_21() { fill(sFclShopStepsElevatorGirl, kElevatorGirl); }
// Uses only the tables' addresses and lengths, not their contents, so it does not depend on the
// fill functions having run first.
void qz_ginit_22() {
  sFclShopLoadSchedules[0] = entry(sFclShopStepsWeapon);
  sFclShopLoadSchedules[1] = entry(sFclShopStepsAccessory);
  sFclShopLoadSchedules[2] = entry(sFclShopStepsDrugstore);
  sFclShopLoadSchedules[3] = entry(sFclShopStepsCompany);
  sFclShopLoadSchedules[4] = entry(sFclShopStepsAntique);
  sFclShopLoadSchedules[5] = entry(sFclShopStepsSouvenir);
  sFclShopLoadSchedules[6] = entry(sFclShopStepsLot);
  // Type 7 has nothing to load: its entry exists but is empty, and the update reports the node
  // done at once.
  sFclShopLoadSchedules[7] = {0, 0};
  sFclShopLoadSchedules[8] = entry(sFclShopStepsElevatorGirl);
}
void qz_gireg_14() { qz_guest_on_init(qz_ginit_14); }
void qz_gireg_15() { qz_guest_on_init(qz_ginit_15); }
void qz_gireg_16() { qz_guest_on_init(qz_ginit_16); }
void qz_gireg_17() { qz_guest_on_init(qz_ginit_17); }
void qz_gireg_18() { qz_guest_on_init(qz_ginit_18); }
void qz_gireg_19() { qz_guest_on_init(qz_ginit_19); }
void qz_gireg_20() { qz_guest_on_init(qz_ginit_20); }
void qz_gireg_21() { qz_guest_on_init(qz_ginit_21); }
void qz_gireg_22() { qz_guest_on_init(qz_ginit_22); }

// The constructor runs during static initialisation and only registers the functions. The tables
// stay zero until the registered functions are run.
struct Registration {
  Registration() {
    qz_gireg_14(), qz_gireg_15(), qz_gireg_16(), qz_gireg_17(), qz_gireg_18();
    qz_gireg_19(), qz_gireg_20(), qz_gireg_21(), qz_gireg_22();
  }
} const registration;

// ---- What the steps call ----

const FclShopLoadCalls kOwn = {
    H_Cdvd_Request,
    H_Cdvd_IsFileLoaded,
    H_Cdvd_CacheFindFile,
    psStatusStart,
    psStatusIsLoaded,
    fclSpritePackInit,
    fclSpritePackLoadSets,
    nmMesWindowInstallHandle,
    MT_Scene_Load,
    MT_Scene_TryLoadFinish,
    Q_Scene_GetCameraResMatrix,
    Q_Scene_GetCameraResFov,
    kwlnGetMainCamera,
    qzsg_SgFrameTransform,
    Q_View_SetFov,
    Q_Scene_SetFieldResVisible,
    fclShopMiscBgManagerSetLayout,
    FUN_004014e0,
    fclShopBgLayoutOf,
    fclShopSpritePackFilesRow,
};
// The steps reach their services through this pointer, so replacing it redirects a load that is
// already under way.
const FclShopLoadCalls* sCalls = &kOwn;
const FclShopLoadCalls& c() { return *sCalls; }

// Gives null when the node has no work area; callers have to check for it.
FclShopLoadWork* work_at(void* node) {
  const GuestAddress w = nmSeqNodeGetWork(qz_h2g(node));
  return w ? qz_guest_ptr<FclShopLoadWork>(w) : nullptr;
}

// The background node's manager (work word 2), or 0.
GuestAddress bg_manager(const FclShopContext* r) {
  if (!r || !r->bgNode) return 0;
  const GuestAddress w = nmSeqNodeGetWork(r->bgNode);
  return w ? qz_guest_read32(w + 8) : 0;
}

// Message steps: the file image out of the archive cache into the slot's image word.
void start_message(FclShopContext* r, const FclShopLoadStep& s, const char* format, int line_busy,
                   int line_missing) {
  FclShopMessageSlot& slot = r->messageSlots[s.b];
  // A slot with a request of its own still pending must not be overwritten.
  if (slot.request) Q_Assert(kShopSource, line_busy);
  char path[256];
  std::snprintf(path, sizeof path, format, s.name ? qz_guest_ptr<const char>(s.name) : "");
  uint32_t size = 0;
  // Searches the cache only and starts no file read, so the file has to be cached before this step
  // runs. The returned size is not used.
  void* image = c().cacheFind(path, &size);
  slot.image = image ? qz_h2g(image) : 0;
  if (!slot.image) Q_Assert(kShopSource, line_missing);
}

void start(FclShopContext* r, const FclShopLoadStep& s) {
  // Chooses the file set: in a non-zero scenario mode, msg_weapon.bmd is looked up as
  // facility/msg/AGS_msg_weapon.bmd instead of facility/msg/msg_weapon.bmd.
  const bool epilogue = datGetScenarioMode() != 0;
  switch (s.kind) {
    case kFclShopStepStatus: {
      KwlnTask* parent = r->task ? qz_guest_ptr<KwlnTask>(r->task) : nullptr;
      // The task is kept in the context because wait() polls it there.
      KwlnTask* t = c().statusStart(parent, r->type == kFclShopElevatorGirl ? 4 : 3, 5, 5);
      r->statusTask = t ? qz_h2g(t) : 0;
      break;
    }
    case kFclShopStepSpritePack:
      // Hands over the request of the earlier package step. Lists without such a step pass on
      // whatever the context already holds.
      c().spritePackInit(c().spritePackFiles(r->type), static_cast<int32_t>(r->packageRequest));
      break;
    case kFclShopStepMessage:
      start_message(r, s, epilogue ? "facility/msg/AGS_%s" : "facility/msg/%s", 2210, 2221);
      break;
    case kFclShopStepMessageHandle:
      // These names are full paths already, so neither the facility/msg/ folder nor the AGS_
      // prefix is added.
      start_message(r, s, "%s", 2227, 2233);
      break;
    case kFclShopStepScene:
      c().sceneLoad(s.a, s.b);
      break;
    case kFclShopStepBackground:
      fclShopInstallBgLayout(0);
      break;
    case kFclShopStepPackage: {
      char path[256];
      std::snprintf(path, sizeof path, epilogue ? "facility/AGS_%s" : "facility/%s",
                    s.name ? qz_guest_ptr<const char>(s.name) : "");
      HCdvdRequest* q = c().request(path, 1);
      r->packageRequest = q ? qz_h2g(q) : 0;
      break;
    }
    default:
      break;
  }
}

// Whether the step is done; takes its result when it is.
bool wait(FclShopContext* r, const FclShopLoadStep& s) {
  switch (s.kind) {
    case kFclShopStepStatus:
      return c().statusIsLoaded(r->statusTask ? qz_guest_ptr<KwlnTask>(r->statusTask) : nullptr) != 0;
    case kFclShopStepSpritePack:
      // The second half of the sprite pack step. The current pack is read here, after start() has
      // run the pack's initialisation, and not remembered from before it.
      c().spritePackLoadSets(qz_guest_read32(kFclCurrentPackWord));
      return true;
    case kFclShopStepMessage:
      // Nothing to wait for: start() has already taken the image out of the cache.
      return true;
    case kFclShopStepMessageHandle: {
      // Step {4, 8, 1} installs the image of slot 1 under handle 8. A slot without an image
      // installs null.
      const GuestAddress image = r->messageSlots[s.b].image;
      c().installHandle(s.a, image ? qz_g2h(image) : nullptr);
      return true;
    }
    case kFclShopStepScene: {
      // The camera values belong to the loaded scene, so they are fetched only after the load has
      // finished.
      if (!c().sceneTryLoadFinish()) return false;
      if (void* camera = c().mainCamera()) {
        const GuestAddress frame = static_cast<const SgCamera*>(camera)->frame;
        // Replaces the camera frame's transform with the scene's matrix instead of combining the
        // two. A camera without a frame still gets the field of view below.
        if (frame) c().frameTransform(qz_g2h(frame), c().sceneCameraMatrix(), CombineReplace);
        c().setFov(camera, c().sceneCameraFov());
      }
      c().fieldResVisible(1, 1);
      return true;
    }
    case kFclShopStepBackground:
      // Without a background manager this is 0, so the step stays pending until there is one and
      // it reports ready.
      return fclShopIsBgReady(0) != 0;
    case kFclShopStepPackage: {
      HCdvdRequest* q = r->packageRequest ? qz_guest_ptr<HCdvdRequest>(r->packageRequest) : nullptr;
      // Mend: a request the file service refused is never waited for through a null record; the
      // step keeps waiting as for a file that does not load.
      if (!q || !cdvd::loaded_or_stop(q, c().isFileLoaded(q))) return false;
      // Publishes the file's data only once the load is complete.
      r->packageData = q->data;
      return true;
    }
    default:
      return true;
  }
}

}  // namespace

// Keeps the pointer and does not copy the table, so the caller's table must outlive its use.
void fclShopUseLoadCalls(const FclShopLoadCalls* calls) { sCalls = calls ? calls : &kOwn; }

// Gives 0 for a type outside 0 to 8. Type 7 does give an address, that of its empty entry, so
// callers must check the list as well.
GuestAddress fclShopLoadSchedule(int32_t type) {
  return type >= 0 && type < kTypeCount ? qz_h2g_slow(&sFclShopLoadSchedules[type]) : 0;
}

// Fixes the schedule from the shop type at this moment; a later change of type does not alter the
// running list. Without a shop record the work area is left as it was.
int32_t fclShopLoadNodeInit(void*, void* node) {
  FclShopLoadWork* w = work_at(node);
  const FclShopContext* r = fclShopRecord();
  if (!w || !r) return 0;
  w->result = 0;
  w->type = r->type;
  w->phase = 0;
  w->schedule = fclShopLoadSchedule(r->type);
  w->step = 0;
  return 0;
}

// Frees nothing: the package data, message images and status task stay recorded in the shop
// context.
int32_t fclShopLoadNodeDestroy(int32_t, void*, int32_t) { return 0; }
int32_t fclShopLoadNodeDraw() { return 0; }

void* fclShopLoadNodeUpdate(void*, void* node) {
  FclShopLoadWork* w = work_at(node);
  FclShopContext* r = fclShopRecord();
  // Mend: a type without a schedule (or one read after the shop is gone) has no step to take;
  // the node ends instead of reading step 0 of no list.
  const FclShopLoadSchedule* sched = w && w->schedule ? qz_guest_ptr<FclShopLoadSchedule>(w->schedule) : nullptr;
  // The sequence expects the end marker as a host pointer into the image window, so the function's
  // guest address is translated back.
  void* const done = qz_g2h(qz_fn_h2g_sig(reinterpret_cast<const void*>(nmStepDone), "iii"));
  if (!w || !r || !sched || !sched->steps || sched->count <= 0) return done;
  // Goes on to the next step within the same call while steps finish at once. For the weapon shop,
  // the update that finds the package loaded also does the sprite pack and the message, then
  // starts the background and polls it.
  for (;;) {
    const FclShopLoadStep& s = qz_guest_ptr<FclShopLoadStep>(sched->steps)[w->step];
    if (w->phase == 0) {
      start(r, s);
      // Set before the first poll, so an update that comes back to an unfinished step only waits
      // and does not start it again.
      w->phase = 1;
    }
    if (!wait(r, s)) return nullptr;
    if (++w->step >= sched->count) return done;
    w->phase = 0;
  }
}

// The argument is ignored; the layout follows the current shop type. Without a background manager
// nothing is installed.
int32_t fclShopInstallBgLayout(int32_t) {
  const FclShopContext* r = fclShopRecord();
  if (const GuestAddress m = bg_manager(r)) c().bgSetLayout(m, c().bgLayout(r->type));
  return 0;
}

int32_t fclShopIsBgReady(int32_t) {
  const GuestAddress m = bg_manager(fclShopRecord());
  return m ? c().bgReady(m) : 0;
}

// Binds the functions to their guest addresses. In the signature the first letter is the result
// and the rest are the arguments, i for an integer and p for a pointer; they must match the C++
// declarations.
QZ_NATIVE(0x3E87C0, fclShopLoadNodeInit, "ipp");
QZ_NATIVE(0x3E8830, fclShopLoadNodeDestroy, "iipi");
QZ_NATIVE(0x3E8860, fclShopLoadNodeUpdate, "ppp");
QZ_NATIVE(0x3E8E10, fclShopLoadNodeDraw, "i");
QZ_NATIVE(0x3EFCE0, fclShopInstallBgLayout, "ii");
QZ_NATIVE(0x3EFD70, fclShopIsBgReady, "ii");
