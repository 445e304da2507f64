// Stand-ins shared by the tests of the script-opened panels: a file service whose requests are in
// at once (each logged as "request <path>"), sprite sets that are their images and are loaded at
// once, the camp resources planted as loaded, and one frame of the kernel and the script with
// pad words planted for it.
#pragma once
#include <string>
#include <vector>

#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_pad.h"
#include "Camp/camp_menu.h"
#include "Presentation/camp_resources.h"
#include "Script/scrScriptProcess.h"
#include "platform/runtime/update_rate.h"
#include "sg_test_arena.h"

namespace camp_panel_test {

inline std::vector<std::string>& log() {
  static std::vector<std::string> l;
  return l;
}
inline HCdvdRequest* request(const char* path, int32_t) {
  log().push_back(std::string("request ") + path);
  return static_cast<HCdvdRequest*>(sgtest::arena_calloc(1, sizeof(HCdvdRequest), 0));
}
inline int32_t loaded(HCdvdRequest*) { return 1; }
// A request that the file service gave up on (its file cannot be read), and the poll that never
// finds one loaded.
inline HCdvdRequest* failed_request(const char* path, int32_t) {
  auto* r = static_cast<HCdvdRequest*>(sgtest::arena_calloc(1, sizeof(HCdvdRequest), 0));
  r->state = kCdvdFailed;
  H_Cdvd_MakeRequestName(path, r->name);
  return r;
}
inline int32_t never_loaded(HCdvdRequest*) { return 0; }
inline void* member(HCdvdRequest*, int32_t, uint32_t* size) {
  *size = 64;
  return sgtest::arena_calloc(1, 64, 0);
}
inline int32_t drop(HCdvdRequest*) { return 0; }
inline GuestAddress make_set(GuestAddress image) { return image; }
inline int set_loaded(GuestAddress) { return 1; }
inline void destroy_set(GuestAddress) {}
inline void cue(int32_t, int32_t, int32_t, int32_t n) { log().push_back("cue " + std::to_string(n)); }
inline bool logged(const std::string& line) {
  for (const auto& l : log())
    if (l == line) return true;
  return false;
}

// A camp resource task in its done state named by the shared word, as when one already runs.
inline KwlnTask* plant_camp_resources(const char* name) {
  auto* setup = static_cast<CampSprSetupWork*>(sgtest::arena_calloc(1, sizeof(CampSprSetupWork), 0));
  setup->state = kCampSetupDone;
  KwlnTask* t = kwlnTaskCreate(nullptr, name, kCampSprSetupPriority, nullptr, nullptr, setup);
  qz_guest_write32(kCampSprSetupTask, qz_h2g(t));
  return t;
}
inline void end_camp_resources(KwlnTask* t) {
  if (kwlnTaskExists(t)) kwlnTaskDestroyWithHierarchy(t);
  kwlnTaskMain();
  qz_guest_write32(kCampSprSetupTask, 0);
}

// One frame: the pad words planted for it (triggered, repeat, stick triggered), the kernel's task
// pass, then the script's turn; the script's result.
inline int32_t frame(ScrProcessRecord* r, uint16_t pressed = 0, uint16_t repeat = 0, uint16_t stick = 0) {
  auto* pads = qz_guest_ptr<HPadRecord>(kwln::kWorkPads);
  pads->pressed = pressed, pads->repeat = repeat | pressed;
  pads->dirPressed = pads->dirRepeat = stick;
  qz_dt_ticks = 1;
  kwlnTaskMain();
  pads->pressed = pads->repeat = pads->dirPressed = pads->dirRepeat = 0;
  return scrForceTraceCode(r);
}

}  // namespace camp_panel_test
