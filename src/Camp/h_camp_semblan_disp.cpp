// The Semblan display control "CampSemblanDispCtlDraw": one Semblan's full
// picture on a pause-menu or facility screen, loaded in the background and
// drawn by its owner, sliding in from the right. Also the deferred release task
// "CampSemblanDispCtlFree", which waits for a picture load that was dropped in
// flight and frees what it produced.
#include "Camp/camp_menu.h"
#include "Camp/camp_picture.h"
#include "Camp/h_camp.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/main.h"
#include "Presentation/presentation.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "sg/sg.h"

namespace {

// The step grows by 5 on each draw: 10, 15, 20 and so on. After 14 draws the picture is at 700 -
// 595 = 105, and the 15th step of 80 would pass the rest position, so it is clamped to 60.
constexpr float kStartX = 700.0f, kRestX = 60.0f, kTopY = -117.0f, kFirstStep = 10.0f, kStepGrowth = 5.0f;
constexpr int32_t kEdge = 0x4FA4FF19;  // the quad's left-edge alpha is its low byte (25)

GuestAddress texture_request(const char* name) { return camp_picture::texture_request(name, "_h_camp_semblan", 960); }

const CampSemblanTexServices kOwn = {H_Cdvd_Request,
                                     H_Cdvd_IsFileLoaded,
                                     H_Cdvd_Destroy,
                                     texture_request,
                                     camp_picture::take_result,
                                     qzsg_SgTextureDestroy,
                                     h_campSemblanCreateDispCtlFreeTask};
// The display control and the release task keep separate service pointers, so replacing one set
// leaves the other as it is.
const CampSemblanTexServices* sDisp = &kOwn;
const CampSemblanTexServices* sFree = &kOwn;
using DrawFn = void (*)(float, uint32_t, int32_t, float, float, int32_t, int32_t, GuestAddress);
DrawFn sDraw = func_00114450;

template <class W>
W* work_of(KwlnTask* task) {
  return task ? static_cast<W*>(kwlnTaskGetWorkData(task)) : nullptr;
}

}  // namespace

void h_campUseSemblanDispServices(const CampSemblanTexServices* services, DrawFn draw) {
  sDisp = services ? services : &kOwn;
  // A null argument restores the built-in function, and the services are handled the same way, so
  // calling this with two nulls undoes any replacement.
  sDraw = draw ? draw : func_00114450;
}
void h_campUseSemblanFreeServices(const CampSemblanTexServices* services) { sFree = services ? services : &kOwn; }

KwlnTask* h_campSemblanCreateDispCtlDrawTask(KwlnTask* parent, uint32_t priority, float depth, uint32_t semblan_id,
                                             uint32_t colour) {
  KwlnTask* t = h_campMakeTask(parent, "CampSemblanDispCtlDraw", priority, sizeof(CampSemblanDispWork),
                               h_campSemblanUpdateDispCtlDrawTask, h_campSemblanDestroyDispCtlDrawTask);
  if (!t) return nullptr;
  CampSemblanDispWork* w = work_of<CampSemblanDispWork>(t);
  // Position and speed are not set here. The update fills them in when a picture arrives, and
  // drawing is refused before that state.
  w->semblanId = semblan_id;
  w->colour = colour;
  w->depth = depth;
  return t;
}

GuestAddress h_campSemblanUpdateDispCtlDrawTask(KwlnTask* task) {
  CampSemblanDispWork* w = work_of<CampSemblanDispWork>(task);
  // The update only drives the load and never draws. The owner has to call
  // h_campSemblanDispCtlDraw each frame it wants the picture shown.
  if (w && camp_picture::step(w, *sDisp)) {
    w->x = kStartX;  // a new load restarts the slide
    w->y = kTopY;
    w->speed = kFirstStep;
  }
  return 0;
}

void h_campSemblanDestroyDispCtlDrawTask(KwlnTask* task) {
  if (CampSemblanDispWork* w = work_of<CampSemblanDispWork>(task)) {
    // The release must come before the free, since it works from the picture and load details held
    // in the work.
    camp_picture::release(w, *sDisp);
    kwln::sg_free(w);
  }
}

void h_campSemblanDispCtlDraw(KwlnTask* task) {
  CampSemblanDispWork* w = work_of<CampSemblanDispWork>(task);
  // Only state 3 has a texture to draw, and id 0 stands for no picture.
  if (!w || w->state != 3 || w->semblanId == 0) return;
  // The slide advances per draw, not per update, so it pauses while the owner does not draw. The
  // first visible x is 690, because the step comes before the drawing. The exact comparison works
  // because the clamp stores kRestX itself.
  if (w->x != kRestX) {
    w->x -= w->speed;
    w->speed += kStepGrowth;
    if (w->x < kRestX) w->x = kRestX;
  }
  sDraw(w->depth, w->colour, kEdge, w->x, w->y, 640, 640, w->texture);
}

void h_campSemblanDispCtlSetSemblan(KwlnTask* task, uint32_t semblan_id, uint32_t colour) {
  CampSemblanDispWork* w = work_of<CampSemblanDispWork>(task);
  // Asking again for the same id and colour keeps the picture and its slide. A change of colour
  // alone is enough to drop the texture and load again.
  if (!w || (w->semblanId == semblan_id && w->colour == colour)) return;
  // The old picture or load is released while the work still describes it. State 0 then makes the
  // next update begin the new load.
  camp_picture::release(w, *sDisp);
  w->semblanId = semblan_id;
  w->colour = colour;
  w->state = 0;
}

void FUN_00133b40(KwlnTask* task, uint8_t alpha) {
  // Only the low byte changes, so 0x112233FF with alpha 0x40 becomes 0x11223340, and no reload
  // follows. The stored colour is what h_campSemblanDispCtlSetSemblan compares, so passing it the
  // earlier colour afterwards does cause one.
  if (CampSemblanDispWork* w = work_of<CampSemblanDispWork>(task)) w->colour = (w->colour & ~0xFFu) | alpha;
}
uint32_t FUN_00133b70(KwlnTask* task) {
  const CampSemblanDispWork* w = work_of<CampSemblanDispWork>(task);
  // A result of 0 can mean either no work or a stored colour of 0.
  return w ? w->colour : 0;
}

// ---- Deferred release ----

KwlnTask* h_campSemblanCreateDispCtlFreeTask(GuestAddress job, HCdvdRequest* request) {
  KwlnTask* t = h_campMakeTask(nullptr, "CampSemblanDispCtlFree", kCampRootPriority, sizeof(CampSemblanFreeWork),
                               h_campSemblanUpdateDispCtlFreeTask, h_campSemblanDestroyDispCtlFreeTask);
  // On failure neither handle has been stored, so the job and the request are still the caller's
  // to deal with.
  if (!t) return nullptr;
  if (request) qzpf_printf("*** REQ KEY RELEASE = %s \n", 0, request->name);
  CampSemblanFreeWork* w = work_of<CampSemblanFreeWork>(t);
  w->pendingLoad = job;
  w->request = camp_picture::g(request);
  return t;
}

GuestAddress h_campSemblanUpdateDispCtlFreeTask(KwlnTask* task) {
  CampSemblanFreeWork* w = work_of<CampSemblanFreeWork>(task);
  if (!w) return kKwlnTaskEnd;
  int32_t done = 0;
  // Polled once per update. The done flag, not the texture, tells that the load has finished,
  // since a finished load may yield no texture.
  const GuestAddress texture = sFree->take_result(w->pendingLoad, &done);
  if (!done) return 0;
  HCdvdRequest* request = camp_picture::host<HCdvdRequest>(w->request);
  // The name is read from the request, so this must stay ahead of destroy_request.
  if (request)
    qzpf_printf("*** RELEASE KEY = %s \n", 0, request->name);
  else
    func_005225a8("*** RELEASE KEY  \n");
  if (texture) sFree->destroy_texture(camp_picture::host<void>(texture));
  if (request) sFree->destroy_request(request);
  // Both handles are dead by now, so they are cleared before the task ends and its work is freed.
  w->pendingLoad = w->request = 0;
  return kKwlnTaskEnd;
}

void h_campSemblanDestroyDispCtlFreeTask(KwlnTask* task) {
  // Frees the work block alone. The texture and the request are released by the update, once the
  // load is done.
  if (void* w = task ? kwlnTaskGetWorkData(task) : nullptr) kwln::sg_free(w);
}

QZ_HOSTFN(h_campSemblanUpdateDispCtlDrawTask, "ip");
QZ_HOSTFN(h_campSemblanDestroyDispCtlDrawTask, "vp");
QZ_HOSTFN(h_campSemblanUpdateDispCtlFreeTask, "ip");
QZ_HOSTFN(h_campSemblanDestroyDispCtlFreeTask, "vp");
