// The pause menu's Semblan texture control "CampSemblanTexControl": it holds the full picture of one
// Semblan while the menu is open, so the menu's screens can draw it behind their content without
// loading it themselves. It only loads; users read its state and texture.
#include "Camp/camp_picture.h"
#include "Camp/h_camp.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/main.h"
#include "platform/runtime/bindings.h"
#include "sg/sg.h"

namespace {

GuestAddress texture_request(const char* name) { return camp_picture::texture_request(name, "h_camp", 1089); }

const CampSemblanTexServices kOwn = {H_Cdvd_Request,        H_Cdvd_IsFileLoaded,       H_Cdvd_Destroy,
                                     texture_request,       camp_picture::take_result, qzsg_SgTextureDestroy,
                                     h_campSemblanCreateDispCtlFreeTask};
const CampSemblanTexServices* sServices = &kOwn;

CampSemblanTexWork* work_of(KwlnTask* task) {
  return task ? static_cast<CampSemblanTexWork*>(kwlnTaskGetWorkData(task)) : nullptr;
}
void release(CampSemblanTexWork* w) { camp_picture::release(w, *sServices); }

}  // namespace

void h_campUseSemblanTexServices(const CampSemblanTexServices* services) { sServices = services ? services : &kOwn; }

GuestAddress h_campUpdateSemblanTextureControlTask(KwlnTask* task) {
  CampSemblanTexWork* w = work_of(task);
  if (!w) return 0;
  camp_picture::step(w, *sServices);
  return 0;
}

void h_campDestroySemblanTextureControlTask(KwlnTask* task) {
  if (CampSemblanTexWork* w = work_of(task)) {
    release(w);
    kwln::sg_free(w);
  }
  sCampSemblanControlTask = 0;
}

void h_campReplaceSemblanTextureControlResource(uint32_t semblan_id) {
  // Mend: with no control alive there is nothing to replace (the unguarded read would crash).
  CampSemblanTexWork* w = work_of(camp_picture::host<KwlnTask>(sCampSemblanControlTask));
  if (!w || w->semblanId == semblan_id) return;
  release(w);
  w->semblanId = semblan_id;
  w->state = 0;
}

QZ_HOSTFN(h_campUpdateSemblanTextureControlTask, "ip");
QZ_HOSTFN(h_campDestroySemblanTextureControlTask, "vp");
