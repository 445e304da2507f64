// Extension hooks: fixed answers, no state.
#include "platform/guestlib/hooks.h"

#include "platform/runtime/bindings.h"

// Answers a set of optional hooks with constants: the bodies ignore their arguments, share no
// state and may be called in any order. Each group of definitions is followed by its QZ_HOSTFN
// registrations, whose strings give the result first and then the parameters, so "ipi" is an int
// result with a pointer and an int argument. A definition whose signature changes needs its string
// changed with it.
int qz_game_mode() { return 0; }
void qz_sunvel_debug_require_entry(uint32_t) {}
const void* qz_sunvel_debug_policy() { return nullptr; }
int qz_sunvel_debug_omit_fixup(const void*, uint32_t) { return 0; }

QZ_HOSTFN(qz_game_mode, "i");
QZ_HOSTFN(qz_sunvel_debug_require_entry, "vi");
QZ_HOSTFN(qz_sunvel_debug_policy, "p");
QZ_HOSTFN(qz_sunvel_debug_omit_fixup, "ipi");

int qz_sunvel_movie_open(const char*) { return -1; }
const void* qz_sunvel_movie_info(int) { return nullptr; }
int qz_sunvel_movie_next(int) { return -1; }
// The answer here is a frame count rather than a status, hence 0 where open, next and rgba give
// -1.
int qz_sunvel_movie_audio(int, void*, int) { return 0; }
int qz_sunvel_movie_rgba(int, void*, int) { return -1; }
void qz_sunvel_movie_close(int) {}

QZ_HOSTFN(qz_sunvel_movie_open, "ip");
QZ_HOSTFN(qz_sunvel_movie_info, "pi");
QZ_HOSTFN(qz_sunvel_movie_next, "ii");
QZ_HOSTFN(qz_sunvel_movie_audio, "iipi");
QZ_HOSTFN(qz_sunvel_movie_rgba, "iipi");
QZ_HOSTFN(qz_sunvel_movie_close, "vi");

int qz_sunvel_ai_native_seed(uint32_t) { return 0; }
// The 0 means that no number was supplied; it must not be taken for a drawn value.
int qz_sunvel_ai_native_random() { return 0; }
void qzpc_align_rng_call() {}

QZ_HOSTFN(qz_sunvel_ai_native_seed, "ii");
QZ_HOSTFN(qz_sunvel_ai_native_random, "i");
QZ_HOSTFN(qzpc_align_rng_call, "v");

int qz_game_skill_active(int) { return 0; }
int qz_game_passive_enemy_has(int, int) { return 0; }

QZ_HOSTFN(qz_game_skill_active, "ii");
QZ_HOSTFN(qz_game_passive_enemy_has, "iii");

int qz_battle_sim_graphics_open() { return 0; }
void qz_battle_live_before_present() {}
void qzpc_battle_harness_frame() {}
void qzpc_menu_harness_frame(uint32_t) {}
void qzpc_title_driver_frame(uint32_t) {}
void qzpc_battle_driver_frame(uint32_t) {}
void qzpc_newgame_gate_frame(uint32_t) {}
void qzpc_lockstep_frame(QzFrameCaptureFn) {}
void qzpc_lockstep_presented() {}
int qzpc_lockstep_draw_active() { return 0; }
void qzpc_lockstep_drawline(const char*) {}
void qzpc_lockstep_disc_poll() {}

QZ_HOSTFN(qz_battle_sim_graphics_open, "i");
QZ_HOSTFN(qz_battle_live_before_present, "v");
QZ_HOSTFN(qzpc_battle_harness_frame, "v");
QZ_HOSTFN(qzpc_menu_harness_frame, "vi");
QZ_HOSTFN(qzpc_title_driver_frame, "vi");
QZ_HOSTFN(qzpc_battle_driver_frame, "vi");
QZ_HOSTFN(qzpc_newgame_gate_frame, "vi");
// The "f" stands for a function pointer; the hook drops this callback without calling it.
QZ_HOSTFN(qzpc_lockstep_frame, "vf");
QZ_HOSTFN(qzpc_lockstep_presented, "v");
QZ_HOSTFN(qzpc_lockstep_draw_active, "i");
QZ_HOSTFN(qzpc_lockstep_drawline, "vp");
QZ_HOSTFN(qzpc_lockstep_disc_poll, "v");
