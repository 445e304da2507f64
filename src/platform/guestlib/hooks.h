// Extension hooks through which the frame loop, the renderer, the binding tables, the movie
// player, the engine's random generator and the disc layer ask for optional behaviour. In this
// program each is a fixed answer or does nothing, and the callers follow their ordinary path.
#pragma once
#include <cstdint>

// Binding tables and trap reporter.
int qz_game_mode();                          // 0: this game's own content
void qz_sunvel_debug_require_entry(uint32_t guest);
const void* qz_sunvel_debug_policy();        // null: every pointer fix-up is applied
int qz_sunvel_debug_omit_fixup(const void* policy, uint32_t location);  // 0: the fix-up is applied

// The movie player's edition path, taken only when qz_game_mode() is 1: never reached here.
int qz_sunvel_movie_open(const char* name);                         // -1: not opened
const void* qz_sunvel_movie_info(int handle);                       // null: no information
int qz_sunvel_movie_next(int handle);                               // -1: no picture
int qz_sunvel_movie_audio(int handle, void* out, int max_frames);  // 0: no audio
int qz_sunvel_movie_rgba(int handle, void* out, int stride);       // -1: nothing uploaded
void qz_sunvel_movie_close(int handle);

// The engine's random generator.
int qz_sunvel_ai_native_seed(uint32_t seed);  // 0: the engine seeds its own generator
int qz_sunvel_ai_native_random();             // 0: the engine draws from its own generator
void qzpc_align_rng_call();

// Reachable only as guest handles.
int qz_game_skill_active(int skill);            // 0
int qz_game_passive_enemy_has(int enemy, int passive);  // 0

// The GL context and the flip.
int qz_battle_sim_graphics_open();  // 0: no battle simulation window
void qz_battle_live_before_present();
void qzpc_battle_harness_frame();
void qzpc_menu_harness_frame(uint32_t frame);
void qzpc_title_driver_frame(uint32_t frame);
void qzpc_battle_driver_frame(uint32_t frame);
void qzpc_newgame_gate_frame(uint32_t frame);
using QzFrameCaptureFn = void (*)();
void qzpc_lockstep_frame(QzFrameCaptureFn capture);
void qzpc_lockstep_presented();
int qzpc_lockstep_draw_active();  // 0: lockstep drawing is off
void qzpc_lockstep_drawline(const char* line);

// The disc layer's waits for reads.
void qzpc_lockstep_disc_poll();
