// Guest state for the pause menu's task tests: the kernel's task system, the engine's memory, the
// trap bodies of neighbours not built yet logging and going on, and recording background clips in
// place of the 2D animation player.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "../Kernel/task_fixture.h"
#include "Camp/h_camp.h"
#include "Kernel/h_cdvd.h"
#include "platform/runtime/trap.h"
#include "sg_test_arena.h"

namespace camp_test {

inline std::vector<std::string>& calls() {
  static std::vector<std::string> c;
  return c;
}

// A background clip stand-in: a plain task under the menu animation task, and what was asked of it.
struct Clip {
  std::string path;
  bool ready = false, playing = false, atEnd = false;
  int32_t stop = 0;
  float alpha = -1.0f;  // never set
  std::vector<float> alphas;
};
inline std::map<GuestAddress, Clip>& clips() {
  static std::map<GuestAddress, Clip> c;
  return c;
}
inline Clip& clip(GuestAddress a) { return clips().at(a); }

inline KwlnTask* si_clip_create(KwlnTask* parent, uint32_t priority, const char* path) {
  KwlnTask* t = kwlnTaskCreate(parent, "H_DrawMaestro", priority, task_test::logging_update, task_test::logging_destroy,
                               nullptr);
  Clip& c = clips()[qz_h2g(t)] = Clip();  // a freed task's address may come back
  c.path = path;
  calls().push_back(std::string("create ") + path);
  return t;
}
inline int si_clip_ready(KwlnTask* t) { return clip(qz_h2g(t)).ready; }
inline void si_clip_play(KwlnTask* t) {
  clip(qz_h2g(t)).playing = true;
  calls().push_back("play " + clip(qz_h2g(t)).path);
}
inline void si_clip_stop(KwlnTask* t, int32_t s) { clip(qz_h2g(t)).stop = s; }
inline int si_clip_at_end(KwlnTask* t) { return clip(qz_h2g(t)).atEnd; }
inline void si_clip_alpha(KwlnTask* t, float a) {
  clip(qz_h2g(t)).alpha = a;
  clip(qz_h2g(t)).alphas.push_back(a);
}
inline void si_cue(int32_t a, int32_t b, int32_t c, int32_t d) {
  calls().push_back("cue " + std::to_string(a) + std::to_string(b) + std::to_string(c) + std::to_string(d));
}
inline int32_t si_release(HCdvdRequest* r) {
  calls().push_back("release " + std::to_string(qz_h2g(r)));
  return 0;
}
inline const CampMenuAnimServices kClipStandIns = {si_clip_create, si_clip_ready, si_clip_play,   si_clip_stop,
                                                   si_clip_at_end, si_clip_alpha, si_cue,         si_release};

// The Semblan texture control's providers for tests of the menu around it: the picture file is
// requested and never arrives, so the control waits quietly in its file state.
inline HCdvdRequest* quiet_request(const char*, int32_t) {
  return static_cast<HCdvdRequest*>(sgtest::arena_calloc(1, sizeof(HCdvdRequest), 0));
}
inline int32_t quiet_no(HCdvdRequest*) { return 0; }
inline GuestAddress quiet_load(const char*) { return 0; }
inline GuestAddress quiet_take(GuestAddress, int32_t* done) { return *done = 1, 0; }
inline int quiet_texture(void*) { return 0; }
inline KwlnTask* quiet_free(GuestAddress, HCdvdRequest*) { return nullptr; }
inline const CampSemblanTexServices kQuietTexture = {quiet_request, quiet_no,      quiet_no,  quiet_load,
                                                     quiet_take,    quiet_texture, quiet_free};

inline bool alive(GuestAddress t) {
  return t && kwlnTaskExists(qz_guest_ptr<KwlnTask>(t)) &&
         kwlnTaskGetState(qz_guest_ptr<KwlnTask>(t)) != int(kKwlnTaskEnding);
}
inline KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
template <class W>
W* work(KwlnTask* t) {
  return t ? static_cast<W*>(kwlnTaskGetWorkData(t)) : nullptr;
}

class CampTest : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    sgtest::open_engine_base(false);
    H_Malloc_Init(qz_g2h(task_test::kArena), task_test::kArenaSize);
    setenv("QZPC_TRAP_CONTINUE", "1", 1);
    qzpc_trap_configure();
    h_campUseMenuAnimServices(&kClipStandIns);
    h_campUseSemblanTexServices(&kQuietTexture);
    calls().clear();
    clips().clear();
    sCampMenuTask = sCampRootDrawTask = sCampSemblanControlTask = 0;
    gCampPcKaniControlTask = gCampSemblanKaniControlTask = 0;
    gCampRootEntry = 0;
    root_ = make("H_CampDraw", kCampRootPriority);
  }
  void TearDown() override {
    h_campUseMenuAnimServices(nullptr);
    h_campUseSemblanTexServices(nullptr);
    unsetenv("QZPC_TRAP_CONTINUE");
    qzpc_trap_configure();
    sgtest::close_engine_base(false);
  }
  KwlnTask* root_ = nullptr;
};

}  // namespace camp_test
