// Recording stand-ins for the Semblan picture loads: the file service, the
// background loader, the texture destroy and the deferred release task.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "Kernel/h_cdvd.h"
#include "camp_fixture.h"

namespace camp_test {

constexpr GuestAddress kTexture = 0x1A00100;  // never read: the stand-ins only pass it on
constexpr GuestAddress kLoad = 0x1A00200;

inline bool gLoaded = false;  // the file request reports the file loaded
inline bool gDone = false;    // the background load has finished
inline GuestAddress gRequest = 0;

inline std::string num(GuestAddress a) { return a == gRequest && a ? "req" : std::to_string(a); }
inline HCdvdRequest* si_request(const char* path, int32_t archive) {
  calls().push_back("request " + std::string(path) + " " + std::to_string(archive));
  auto* r = static_cast<HCdvdRequest*>(sgtest::arena_calloc(1, sizeof(HCdvdRequest), 0));
  gRequest = qz_h2g(r);
  return r;
}
inline int32_t si_loaded(HCdvdRequest*) { return gLoaded; }
inline int32_t si_destroy_request(HCdvdRequest* r) {
  calls().push_back("drop " + num(qz_h2g(r)));
  return 0;
}
inline GuestAddress si_texture_request(const char* name) {
  calls().push_back("load " + std::string(name));
  return kLoad;
}
inline GuestAddress si_take(GuestAddress load, int32_t* done) {
  EXPECT_EQ(load, kLoad);
  *done = gDone;
  return gDone ? kTexture : 0;
}
inline int si_destroy_texture(void* t) {
  calls().push_back("~texture " + std::to_string(qz_h2g(t)));
  return 1;
}
inline KwlnTask* si_free_later(GuestAddress load, HCdvdRequest* r) {
  calls().push_back("free later " + std::to_string(load) + " " + num(r ? qz_h2g(r) : 0));
  return nullptr;
}
inline constexpr CampSemblanTexServices kPictureStandIns = {
    si_request, si_loaded, si_destroy_request, si_texture_request, si_take, si_destroy_texture, si_free_later};

}  // namespace camp_test
