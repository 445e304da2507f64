// The link controller's server, which plays file lists back to back, and the AIX players' server.
// Both step records in guest memory; what a stage or a player's step does is middleware code of
// its own (trap bodies in pending.cpp), reached through one seam so tests can stand in for it.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

constexpr GuestAddress kLscObjects = 0x7A32A0, kLscInitCount = 0x7A3298;
constexpr int kLscObjectCount = 32;
constexpr uint32_t kLscObjectBytes = 568;
// Object fields: in use (u8), status (u8, 2 running), paused (u8), current entry (s32), entries
// queued (s32), and each entry's state word (0 next entry, 1 start, 2 reading).
constexpr uint32_t kLscInUse = 0, kLscStatus = 1, kLscPaused = 4, kLscCurrent = 32, kLscQueued = 36;
constexpr uint32_t kLscEntryState = 80, kLscEntryBytes = 32;
constexpr uint8_t kLscRunning = 2;
constexpr uint32_t kLscStateNext = 0, kLscStateStart = 1, kLscStateReading = 2;

constexpr GuestAddress kAixPlayers = 0x799978;
constexpr int kAixPlayerCount = 4;
constexpr uint32_t kAixPlayerBytes = 620;

// The stages of one entry of a link-controller object, and one AIX player's step.
struct LscStages {
  void (*start)(GuestAddress object);
  void (*reading)(GuestAddress object);
  void (*next)(GuestAddress object);
};
// Null restores the middleware's own bodies.
void lsc_use_stages(const LscStages* stages);
void aix_use_step(void (*step)(GuestAddress player));

// The first object not in use, or 0.
GuestAddress lsc_SearchFreeObj();
// One object's step, the server over all 32 in order, and the counted initialisation.
void func_0055e0c0(GuestAddress object);
void func_0055d730();
int32_t func_0055dc88();
// The AIX server: the step of every player in use, in record order.
void func_00553fa8();

// The middleware's own stage and step bodies (not built: trap bodies).
void lsc_stage_start(GuestAddress object);
void lsc_stage_reading(GuestAddress object);
void lsc_stage_next(GuestAddress object);
void aix_player_step(GuestAddress player);
