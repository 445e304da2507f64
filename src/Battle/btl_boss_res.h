// Boss resources: the boss pack of an encounter (loaded through a battle packet during the scene
// set-up, its formation members turned into formation states, released at battle destruction)
// and the boss camera sets through which the battle camera takes boss variants of its states.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct BtlPacket;
struct HCdvdRequest;

// The load packet's kind.
constexpr uint32_t kBtlPacketKindBossPak = 0xE00;

// The boss camera sets in the executable's data: three sets of 40 BtlCameraStateEntry records,
// one per camera state number (btlBossGetCameraStateEntry, Battle/btl_boss.h, reads them).
constexpr GuestAddress kBtlBossCameraSets = 0x699280;
constexpr uint32_t kBtlBossCameraSetBytes = 800;
constexpr int32_t kBtlBossCameraSetCount = 3;

// The boss pack's game path of an encounter into `out`: false (and `out` empty) for an encounter
// without a pack.
bool btlBossPakPath(int32_t encounter, char* out, size_t size);

// The load packet (unregistered; SCENE_SET registers it on list 1) and its callbacks.
BtlPacket* btlBossCreateLoadPakPacket();
void btlBossInitLoadPakPacket(void* packet);
int32_t btlBossUpdateLoadPakPacket(void* packet);

// The encounter's formation states from the loaded pack into their boss scratch words, and their
// release.
void btlBossInitEncounterResources();
void btlBossReleaseEncounterResources();

// The condition the boss COMMAND and TARGET camera states ask.
int32_t func_002f88c0();

// Providers, in one table so that tests can stand in for them.
struct BtlBossResCalls {
  HCdvdRequest* (*request)(const char* path, int32_t archive);                       // H_Cdvd_Request
  int32_t (*loaded)(HCdvdRequest* request);                                          // H_Cdvd_IsFileLoaded
  void* (*archive_file)(HCdvdRequest* request, int32_t index, uint32_t* size_out);  // H_Cdvd_ArchiveGetFile
  int32_t (*destroy)(HCdvdRequest* request);                                         // H_Cdvd_Destroy
  GuestAddress (*alloc_state)(uint16_t kind);                                        // btlFormationAllocState
  void (*set_slot)(GuestAddress state, GuestAddress data);                           // btlFormationSetSlot
  void (*release_state)(GuestAddress state);                                         // btlFormationReleaseState
  int32_t (*strength_alive)();                                                       // btlBoss1A6IsStrengthAlive
};
BtlBossResCalls btlBossResDefaultCalls();
// Null restores the defaults.
void btlBossResUseCalls(const BtlBossResCalls* calls);
