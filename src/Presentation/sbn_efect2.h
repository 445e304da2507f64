// Semblan effect 2: one to three battle characters, each in a cut-in frame animation of its own
// textured with the character's picture over a shared background, a cut-in chosen by their number
// beside them, a zooming mark, and a deep blue layer that opens from the centre like an iris. The
// create, ready, start and length calls the battle packets make are in Presentation/sbn_efect.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Kernel/h_cdvd.h"
#include "Presentation/cutin.h"
#include "Presentation/mix_transition.h"
#include "platform/runtime/guest_memory.h"

struct KwlnTask;

constexpr int kSbnEfect2Slots = 3;
constexpr uint32_t kSbnEfect2Priority = 6335, kSbnEfect2PartPriority = 6336, kSMark2Priority = 6337;
constexpr int32_t kSbnEfect2Length = 40;

// The effect's work record (2,100 bytes of guest memory, zero when made).
struct SbnEfect2Work {
  int32_t state;                               // 0 request, 1 files, 2 parts, 3 ready, 4 start, 5 playing
  int32_t lastSlot;                            // slots - 1
  int32_t ids[kSbnEfect2Slots];                // character ids; slot k shows id k
  GuestAddress player;                         // "H_CutInPlayer"
  GuestAddress drawTasks[kSbnEfect2Slots];     // "H_CutInDraw" per slot
  GuestAddress loads[2 * kSbnEfect2Slots];     // per slot: character picture, background
  GuestAddress textures[2 * kSbnEfect2Slots];  // same order
  GuestAddress archive;                        // HCdvdRequest of the effect archive
  GuestAddress pictures[kSbnEfect2Slots];      // HCdvdRequest of each slot's character picture
  GuestAddress scripts[kSbnEfect2Slots];       // first CutInScriptEntry of each slot
  CutInScriptHeader headers[kSbnEfect2Slots];
  uint8_t pad238[2];
  int32_t frameCounts[kSbnEfect2Slots];
  int32_t frameCounter;
  HCdvdRequest playerRequest;                  // embedded: the player's cut-in archive in place
  GuestAddress spriteSet;                      // SprSet of the mark
  uint8_t unused1128[972];
};
static_assert(sizeof(SbnEfect2Work) == 2100 && offsetof(SbnEfect2Work, player) == 20 &&
              offsetof(SbnEfect2Work, loads) == 36 && offsetof(SbnEfect2Work, archive) == 84 &&
              offsetof(SbnEfect2Work, headers) == 112 && offsetof(SbnEfect2Work, frameCounts) == 240 &&
              offsetof(SbnEfect2Work, frameCounter) == 252 && offsetof(SbnEfect2Work, playerRequest) == 256 &&
              offsetof(SbnEfect2Work, spriteSet) == 1124);

// The mark's work record (88 bytes, zero when made).
struct SMark2SprWork {
  int32_t state;     // 0 start, 1 slide and zoom, 2 and 3 swing, 4 rest and fade
  int32_t lastSlot;  // chooses the slide
  int32_t counter;   // frames counted in states 2 to 4
  MixTransition slot;
  GuestAddress spriteSet;  // the effect's; frame 0 is the mark
  uint8_t unused84[4];
};
static_assert(sizeof(SMark2SprWork) == 88 && offsetof(SMark2SprWork, slot) == 12 &&
              offsetof(SMark2SprWork, spriteSet) == 80);

GuestAddress h_sbnefect2UpdateSbnEfect2DrawTask(KwlnTask* task);
void h_sbnefect2DestroySbnEfect2DrawTask(KwlnTask* task);
KwlnTask* h_sbnefect2CreateSMark2SprDrawTask(KwlnTask* parent, int32_t lastSlot, GuestAddress spriteSet);
GuestAddress h_sbnefect2UpdateSMark2SprDrawTask(KwlnTask* task);
void h_sbnefect2DestroySMark2SprDrawTask(KwlnTask* task);

// The calls of the effect and its mark into the file service, the cut-in player and drawing,
// sprites and the 2D quads; tests put recording stand-ins in their place. The render states and
// the taking of cut-in archives in place are the battle cut-in effects' shared ones.
struct SbnEfect2Services {
  HCdvdRequest* (*request)(const char* path, int32_t archive);
  int32_t (*is_loaded)(HCdvdRequest* request);
  void* (*entry_file)(HCdvdRequest* request, int32_t index, uint32_t* size_out);
  void (*cache_remove)(GuestAddress data);
  int32_t (*destroy_request)(HCdvdRequest* request);
  GuestAddress (*async_request)(int32_t kind, const char* name, const char* path, int32_t fileFlags, void* stream,
                                void* buffer, int32_t size, const char* imagePath, void* target, void* uvDictionary,
                                const char* sourceFile, int32_t sourceLine);
  GuestAddress (*take_result)(GuestAddress job, int32_t* done, uint32_t* streamOut);
  int (*texture_destroy)(void* texture);
  KwlnTask* (*player_create)(KwlnTask* parent, uint32_t priority, const uint16_t* key, HCdvdRequest* archive);
  int32_t (*player_read)(KwlnTask* player);
  void (*player_start)(KwlnTask* player);
  KwlnTask* (*draw_create)(KwlnTask* parent, uint32_t priority, GuestAddress script, int32_t layerCount);
  void (*draw_offset)(KwlnTask* task, int32_t layer, int16_t red, int16_t green, int16_t blue);
  int32_t (*draw_loaded)(KwlnTask* task);
  int32_t (*draw_start)(KwlnTask* task);
  int32_t (*draw_advance)(KwlnTask* task);
  void (*draw_texture)(KwlnTask* task, int32_t slot, GuestAddress texture);
  GuestAddress (*set_make)(GuestAddress image);
  int (*set_loaded)(GuestAddress set);
  void (*set_destroy)(GuestAddress set);
  GuestAddress (*sprite_make)(GuestAddress predecessor, GuestAddress set, int32_t frame);
  void (*sprite_draw)(GuestAddress sprite, int32_t setStates);
  void (*sprite_submit)(GuestAddress sprite);
  void (*rect)(float depth, uint32_t colour, float x, float y, float width, float height);
  void (*quad)(float depth, uint32_t rgba, MixVec2 p0, MixVec2 p1, MixVec2 p2, MixVec2 p3, int32_t a0, int32_t a1,
               int32_t a2, int32_t a3);
};
void sbnEfect2UseServices(const SbnEfect2Services* services);  // null: the program's own
