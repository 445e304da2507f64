// The combination-attack cut-in: three cut-ins chosen by the skill played over a deep blue layer,
// a glow, a flash picture and a white flash, drawn by the effect itself in a fixed order, and five
// word pictures that bounce into place and fade as top-level tasks of their own. The create, ready,
// start and frame calls the battle packets make are in Presentation/sbn_efect.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Kernel/h_cdvd.h"
#include "platform/runtime/guest_memory.h"

struct KwlnTask;

constexpr uint32_t kSbnMixraidPriority = 6335, kMixWordPriority = 6336;
constexpr int32_t kMixraidFirstSkill = 272, kMixraidSkills = 18;
constexpr int kMixraidPictures = 4;  // flash, glow, first word, second word
constexpr int kMixWords = 5;

// The effect's work record (2,676 bytes of guest memory, zero when made).
struct SbnEfcMixraidWork {
  int32_t state;  // 0 request, 1 archive, 2 players, 3 pictures, 4 ready, 5 playing
  int32_t skill;
  int32_t mixIndex;  // 0 to 17
  GuestAddress player1, player2, player0;  // "H_CutInPlayer" of archive entries 5, 6 and 4
  GuestAddress loads[kMixraidPictures];
  GuestAddress textures[kMixraidPictures];
  GuestAddress archive;  // HCdvdRequest of the effect archive
  HCdvdRequest requests[3];  // embedded: archive entries 4, 5 and 6 in place
  int32_t frameCounter;      // -2 at the start
  uint8_t unused2668[8];
};
static_assert(sizeof(SbnEfcMixraidWork) == 2676 && offsetof(SbnEfcMixraidWork, player1) == 12 &&
              offsetof(SbnEfcMixraidWork, loads) == 24 && offsetof(SbnEfcMixraidWork, textures) == 40 &&
              offsetof(SbnEfcMixraidWork, archive) == 56 && offsetof(SbnEfcMixraidWork, requests) == 60 &&
              offsetof(SbnEfcMixraidWork, frameCounter) == 2664);

// A word's work record (16 bytes, zero when made).
struct MixWordWork {
  int32_t state;        // 0 lead-in, 1 wait, 2 to 6 bounce and drift, 7 fade
  int32_t counter;      // updates counted, reset when state 0 ends
  int32_t sizeCounter;  // counted and reset with the counter
  GuestAddress texture;  // the effect's word texture (borrowed)
};
static_assert(sizeof(MixWordWork) == 16 && offsetof(MixWordWork, texture) == 12);

GuestAddress h_sbnmixefcUpdateSbnEfcMixraidDrawTask(KwlnTask* task);
void h_sbnmixefcDestroySbnEfcMixraidDrawTask(KwlnTask* task);
GuestAddress h_sbnmixefcUpdateMixWord1DrawTask(KwlnTask* task);
GuestAddress h_sbnmixefcUpdateMixWord2DrawTask(KwlnTask* task);
GuestAddress h_sbnmixefcUpdateMixWord3DrawTask(KwlnTask* task);
GuestAddress h_sbnmixefcUpdateMixWord4DrawTask(KwlnTask* task);
GuestAddress h_sbnmixefcUpdateMixWord5DrawTask(KwlnTask* task);
void h_sbnmixefcDestroyMixWordDrawTask(KwlnTask* task);

// The calls of the effect and its words into the file service, the cut-in player, the 2D quads and
// the widescreen setting; tests put recording stand-ins in their place.
struct SbnMixraidServices {
  HCdvdRequest* (*request)(const char* path, int32_t archive);
  int32_t (*is_loaded)(HCdvdRequest* request);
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
  void (*player_hide)(KwlnTask* player);
  void (*player_draw)(KwlnTask* player);
  void (*rect)(float depth, uint32_t colour, float x, float y, float width, float height);
  void (*add_rect)(float depth, uint32_t colour, float x, float y, float width, float height);
  void (*picture)(float depth, uint32_t rgba, float x, float y, int32_t width, int32_t height, GuestAddress texture);
  void (*add_picture)(float depth, uint32_t rgba, float x, float y, int32_t width, int32_t height,
                      GuestAddress texture);
  int (*widescreen)();
};
void sbnMixraidUseServices(const SbnMixraidServices* services);  // null: the program's own
