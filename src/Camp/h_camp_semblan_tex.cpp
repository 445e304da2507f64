// The pause menu's Semblan texture control "CampSemblanTexControl": it holds the full picture of one
// Semblan while the menu is open, so the menu's screens can draw it behind their content without
// loading it themselves. It only loads; users read its state and texture.
#include <cstdio>

#include "Camp/h_camp.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/hsfd_async.h"
#include "Kernel/main.h"
#include "platform/runtime/bindings.h"
#include "sg/sg.h"

namespace {

GuestAddress take_result(GuestAddress record, int32_t* done) { return hsfdAsyncTakeResult(record, done, nullptr); }
GuestAddress texture_request(const char* name) {
  return hsfdAsyncRequest(kHsfdAsyncReadTexture, name, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                          "h_camp", 1089);
}

const CampSemblanTexServices kOwn = {H_Cdvd_Request,  H_Cdvd_IsFileLoaded,   H_Cdvd_Destroy,
                                     texture_request, take_result,           qzsg_SgTextureDestroy,
                                     h_campSemblanCreateDispCtlFreeTask};
const CampSemblanTexServices* sServices = &kOwn;

GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }
template <class T>
T* host(GuestAddress a) {
  return a ? qz_guest_ptr<T>(a) : nullptr;
}
CampSemblanTexWork* work_of(KwlnTask* task) {
  return task ? static_cast<CampSemblanTexWork*>(kwlnTaskGetWorkData(task)) : nullptr;
}

// Drops the held picture. A load still in flight goes, with its file request, to a deferred release
// task that frees what the load produces once it finishes.
void release(CampSemblanTexWork* w) {
  if (w->pendingLoad != 0) {
    sServices->free_later(w->pendingLoad, host<HCdvdRequest>(w->request));
    w->pendingLoad = 0;
    w->request = 0;
    w->texture = 0;
    return;
  }
  if (w->request != 0) {
    sServices->destroy_request(host<HCdvdRequest>(w->request));
    w->request = 0;
  }
  if (w->texture != 0) {
    sServices->destroy_texture(host<void>(w->texture));
    w->texture = 0;
  }
}

}  // namespace

void h_campUseSemblanTexServices(const CampSemblanTexServices* services) { sServices = services ? services : &kOwn; }

GuestAddress h_campUpdateSemblanTextureControlTask(KwlnTask* task) {
  CampSemblanTexWork* w = work_of(task);
  if (!w) return 0;
  switch (w->state) {
    case 0:
      if (w->semblanId == 0) {
        w->state = 3;
        break;
      }
      std::snprintf(w->path, sizeof w->path, "camp/semblan/pst_%03X.tmx", w->semblanId);
      w->request = g(sServices->request(w->path, 0));
      w->state = 1;
      break;
    case 1:
      if (!sServices->file_loaded(host<HCdvdRequest>(w->request))) break;
      w->pendingLoad = sServices->texture_request(w->path);
      w->state = 2;
      break;
    case 2: {
      int32_t done = 0;
      w->texture = sServices->take_result(w->pendingLoad, &done);
      if (!done) break;
      w->pendingLoad = 0;
      sServices->destroy_request(host<HCdvdRequest>(w->request));
      w->request = 0;
      w->state = 3;
      break;
    }
    default: break;
  }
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
  CampSemblanTexWork* w = work_of(host<KwlnTask>(sCampSemblanControlTask));
  if (!w || w->semblanId == semblan_id) return;
  release(w);
  w->semblanId = semblan_id;
  w->state = 0;
}

QZ_HOSTFN(h_campUpdateSemblanTextureControlTask, "ip");
QZ_HOSTFN(h_campDestroySemblanTextureControlTask, "vp");
