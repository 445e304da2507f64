// The battle cut-in effects' own records and task functions: Semblan effect 0 (three cut-ins from
// one effect archive), Semblan effect 1 (one held cut-in and its sliding mark) and the escape
// effect (one held cut-in loaded by its player). The calls the battle core makes are declared in
// sbn_efect.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Kernel/h_cdvd.h"
#include "Presentation/mix_transition.h"
#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// The effects' shared states (effect 0, effect 1 and the escape effect).
constexpr int32_t kSbnEfectRequest = 0, kSbnEfectWaitFiles = 1, kSbnEfectWaitPlayers = 2, kSbnEfectReady = 3,
                  kSbnEfectStart = 4, kSbnEfectPlaying = 5;
constexpr uint32_t kSbnEfectBasePriority = 4207, kSbnEfectWorkHint = 0x40000;
// The directory of the effect archives and of the cut-ins inside them.
constexpr const char* kSbnEfectCutinDir = "battle/cutin/";

// ---- Semblan effect 0 ----
constexpr int32_t kSbnEfect0Values = 6;
// The value query's answer for index 0: the frames the battle core plays before its end packet.
constexpr int32_t kSbnEfect0MainLength = 51;
constexpr int32_t kSbnEfect0EndingFrames = 16;
struct SbnEfect0Work {
  int32_t state;
  int32_t type;       // selects the file and player 2's key
  int32_t parameter;  // kept, not used
  GuestAddress player[3];  // cut-in players of archive entries 0, 1 and 2; player 2 cleared when it ends
  GuestAddress archive;    // HCdvdRequest of the effect archive
  // 0 never read, 1 end hold, 2 frames counted while player 2 runs, 3 ending counter,
  // 4 end request, 5 ending flag.
  int32_t value[kSbnEfect0Values];
  HCdvdRequest request[3];  // embedded archive requests of entries 0, 1 and 2
  GuestAddress tree[2];     // effect trees of entries 3 and 4
  uint8_t unused[76];
};
static_assert(sizeof(SbnEfect0Work) == 2740 && offsetof(SbnEfect0Work, value) == 28 &&
              offsetof(SbnEfect0Work, request) == 52 && offsetof(SbnEfect0Work, tree) == 2656);
constexpr int32_t kSbnEfect0EndHold = 1, kSbnEfect0Player2Frames = 2, kSbnEfect0EndingCounter = 3,
                  kSbnEfect0EndRequest = 4, kSbnEfect0Ending = 5;

GuestAddress func_00115f00(KwlnTask* task);  // update
void func_001165c0(KwlnTask* task);          // destroy

// ---- Semblan effect 1 and its mark ----
constexpr int32_t kSbnEfect1HoldFrame = 50, kSbnEfect1Length = 63;
constexpr uint32_t kSMarkPriority = 6325;
struct SbnEfect1Work {
  int32_t state;
  int32_t type;
  GuestAddress player;    // cut-in player task
  GuestAddress mark;      // "H_sMarkSprDraw" task, or 0
  GuestAddress archive;   // HCdvdRequest of the effect archive
  int32_t frameCounter;   // held at 50 until the end request
  int32_t endRequest;
  HCdvdRequest request[2];  // embedded archive requests of entries 0 and 1
  GuestAddress spriteSet;   // SprSet made from entry 1
  uint8_t unused[84];
};
static_assert(sizeof(SbnEfect1Work) == 1852 && offsetof(SbnEfect1Work, request) == 28 &&
              offsetof(SbnEfect1Work, spriteSet) == 1764);

constexpr int32_t kSMarkStart = 0, kSMarkSlide = 1, kSMarkWobble = 2, kSMarkRest = 3, kSMarkFade = 4;
struct SMarkSprWork {
  int32_t state;
  int32_t wobble;     // frames counted in the wobble
  int32_t endFlag;
  GuestAddress spriteSet;
  MixTransition slot;  // moves and fades the mark
  uint8_t unused[4];
};
static_assert(sizeof(SMarkSprWork) == 88 && offsetof(SMarkSprWork, slot) == 16);

GuestAddress func_001167f0(KwlnTask* task);  // effect update
void func_00116cf0(KwlnTask* task);          // effect destroy
GuestAddress func_00116f80(KwlnTask* task);  // mark update
void func_00117440(KwlnTask* task);          // mark destroy
// A mark task under the parent over the sprite set; null when no record or task can be made.
KwlnTask* func_00117490(KwlnTask* parent, GuestAddress spriteSet);
void func_00117470(KwlnTask* mark);  // asks the mark to fade out once it rests

// ---- The escape effect ----
constexpr int32_t kBtlEscEfectHoldFrame = 50, kBtlEscEfectLength = 63;
struct BtlEscEfectWork {
  int32_t state;
  int32_t type;
  GuestAddress player;
  int32_t frameCounter;  // held at 50 until the release
  int32_t release;
  uint8_t unused[956];
};
static_assert(sizeof(BtlEscEfectWork) == 976);

GuestAddress h_sbnmixefcUpdateBtlEscEfectDrawTask(KwlnTask* task);
void h_sbnmixefcDestroyBtlEscEfectDrawTask(KwlnTask* task);
// The key of the cut-in of effect 1 and of the escape effect by type: k3 of (41, 4, k2, k3).
int16_t sbnEfectHeldCutinIndex(int32_t type, uint32_t scenario);

// ---- Shared ----
// The seven render states every update of these effects sets first.
void sbnEfectSetRenderStates();
// Takes entry `index` of the loaded effect archive into the embedded request (data and size) and
// enters the cut-in archive's members in the archive cache under the cut-in directory. False when
// the archive has no such entry (the request stays empty).
bool sbnEfectTakeEntry(HCdvdRequest* archive, int32_t index, HCdvdRequest* embedded);

// The file, effect-tree, sprite-set and drawing calls of the effects; tests put recording
// stand-ins in their place.
struct SbnEfectServices {
  HCdvdRequest* (*request)(const char* path, int32_t archive);  // H_Cdvd_Request
  int32_t (*is_loaded)(HCdvdRequest* request);                   // H_Cdvd_IsFileLoaded
  int32_t (*destroy_request)(HCdvdRequest* request);             // H_Cdvd_Destroy
  void* (*tree_create)(const void* image);                       // FUN_0034fcd0
  void (*tree_destroy)(void* tree);                              // FUN_0034fcf0
  GuestAddress (*sprset_create)(GuestAddress image);             // func_00112420
  void (*sprset_destroy)(GuestAddress set);                      // func_001124b0
  void (*draw_sprite)(GuestAddress sprite, int32_t set_states);  // campD8SetSprite
};
void sbnEfectUseServices(const SbnEfectServices* services);  // null: the program's own
const SbnEfectServices& sbnEfectServices();
