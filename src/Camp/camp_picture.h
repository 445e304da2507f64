// The load of one Semblan's full picture, shared by the pause menu's texture
// control and the Semblan display control: request "camp/semblan/pst_%03X.tmx",
// have the background loader make a texture of it, hold it; and the release,
// which hands a load still in flight to the deferred release task. The work
// records keep the same field names in their own orders.
#pragma once
#include <cstdio>

#include "Camp/h_camp.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/hsfd_async.h"

namespace camp_picture {

inline GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }
template <class T>
T* host(GuestAddress a) {
  return a ? qz_guest_ptr<T>(a) : nullptr;
}

// The background loader's calls as the picture loads make them, with the
// caller's tag and line.
inline GuestAddress take_result(GuestAddress record, int32_t* done) {
  return hsfdAsyncTakeResult(record, done, nullptr);
}
inline GuestAddress texture_request(const char* name, const char* tag, int32_t line) {
  return hsfdAsyncRequest(kHsfdAsyncReadTexture, name, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, tag,
                          line);
}

template <class W>
void release(W* w, const CampSemblanTexServices& sv) {
  if (w->pendingLoad != 0) {
    sv.free_later(w->pendingLoad, host<HCdvdRequest>(w->request));
    w->pendingLoad = 0;
    w->request = 0;
    w->texture = 0;
    return;
  }
  if (w->request != 0) {
    sv.destroy_request(host<HCdvdRequest>(w->request));
    w->request = 0;
  }
  if (w->texture != 0) {
    sv.destroy_texture(host<void>(w->texture));
    w->texture = 0;
  }
}

// One step of the load by state (0 start, 1 file, 2 texture, 3 ready, 4 given up); true
// when a load starts.
template <class W>
bool step(W* w, const CampSemblanTexServices& sv) {
  switch (w->state) {
    case 0:
      if (w->semblanId == 0) {
        w->state = 3;
        return false;
      }
      std::snprintf(w->path, sizeof w->path, "camp/semblan/pst_%03X.tmx", w->semblanId);
      w->request = g(sv.request(w->path, 0));
      w->state = 1;
      return true;
    case 1:
      // Mend: a picture whose file cannot be read is given up (state 4: no texture, nothing drawn,
      // never ready), where the console polled its request for ever.
      if (cdvd::request_failed(host<HCdvdRequest>(w->request))) {
        std::fprintf(stderr, "jqpc: camp: %s could not be read; the Semblan's picture is not shown\n", w->path);
        sv.destroy_request(host<HCdvdRequest>(w->request));
        w->request = 0;
        w->state = 4;
        break;
      }
      if (!sv.file_loaded(host<HCdvdRequest>(w->request))) break;
      w->pendingLoad = sv.texture_request(w->path);
      w->state = 2;
      break;
    case 2: {
      int32_t done = 0;
      w->texture = sv.take_result(w->pendingLoad, &done);
      if (!done) break;
      w->pendingLoad = 0;
      sv.destroy_request(host<HCdvdRequest>(w->request));
      w->request = 0;
      w->state = 3;
      break;
    }
    default:
      break;
  }
  return false;
}

}  // namespace camp_picture
