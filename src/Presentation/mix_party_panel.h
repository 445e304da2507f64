// The field's party panel: a column of sub panels at the right edge of the screen, one per place
// (the hero and party positions 0 to 2), each with a portrait, an HP and an SP gauge and, by
// situation, a battle mark, a defeated mark or a level-up effect.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Presentation/mix_transition.h"
#include "platform/runtime/guest_memory.h"

struct KwlnTask;
struct HCdvdRequest;

constexpr const char* kMixPartyPanelTaskName = "h_party_panel_draw_proc";
constexpr const char* kMixPartyPnlSubTaskName = "h_party_pnl_sub_draw";
constexpr uint32_t kMixPartyPanelPriority = 6323;
constexpr uint32_t kMixPartyPnlSubPriority = 6324;
constexpr const char* kMixPartyPanelArchive = "camp/ptypnl.pak";
constexpr int kMixPartyPanelSets = 18;  // 1 frames and gauges, 2 particles, 3 defeated, 4 level-up, 5 marks, 6.. portraits
constexpr int kMixPartyPlaces = 4;

// The panel task's work (100 bytes of guest memory, zeroed).
struct MixPartyPanel {
  int32_t state;  // kMixParty*
  int32_t reserved;
  int32_t visible;
  GuestAddress subTasks[kMixPartyPlaces];  // places 0 to 3; 0 before creation
  GuestAddress spriteSets[kMixPartyPanelSets];
};
static_assert(sizeof(MixPartyPanel) == 100 && offsetof(MixPartyPanel, subTasks) == 12 &&
              offsetof(MixPartyPanel, spriteSets) == 28);
constexpr int32_t kMixPartyNew = 0, kMixPartyCreating = 1, kMixPartyReady = 2;

// A sub panel task's work (116 bytes of guest memory, zeroed).
struct MixPartyPanelSub {
  int32_t state;       // 0 new, 1 running
  int32_t placeState;  // kMixPlace*
  int32_t index;       // place: 0 the hero, 1 to 3 party positions 0 to 2
  int32_t mode;        // kMixPnl*
  int32_t savedMode;   // mode the level-up effect returns to
  int32_t character;   // shown; 1 for the hero's place, 0 while the place is empty
  int32_t modeTimer;   // drawn updates since the mode was last set
  int32_t layoutCount;  // party size plus one at the last placement
  int32_t particleCounter;  // 0..99
  int32_t visible;
  GuestAddress spriteSets[kMixPartyPanelSets];
  GuestAddress slot;  // its own MixTransition
};
static_assert(sizeof(MixPartyPanelSub) == 116 && offsetof(MixPartyPanelSub, visible) == 36 &&
              offsetof(MixPartyPanelSub, spriteSets) == 40 && offsetof(MixPartyPanelSub, slot) == 112);
constexpr int32_t kMixPlaceWaiting = 0, kMixPlaceSliding = 1, kMixPlaceSet = 3;
constexpr int32_t kMixPnlNormal = 0, kMixPnlDefeated = 1, kMixPnlLevelUp = 2, kMixPnlFightStart = 3,
                  kMixPnlFighting = 4;

// Loads the 18 sprite sets of the panel's archive (start-up, once).
void h_sbnmixefcLoadPartyPanelResources();
// Set i of the resources (0 before the load, or for a member that could not be read).
GuestAddress h_sbnmixefcPartyPanelResource(int32_t i);

KwlnTask* h_sbnmixefcCreatePartyPanelDrawProcTask(KwlnTask* parent);
GuestAddress h_sbnmixefcUpdatePartyPanelDrawProcTask(KwlnTask* task);
void h_sbnmixefcDestroyPartyPanelDrawProcTask(KwlnTask* task);
int32_t h_sbnmixefcIsPartyPanelReady(KwlnTask* task);
void h_sbnmixefcSetPartyPanelVisible(KwlnTask* task, int32_t visible);
// Requests: 0 normal, 1 battle start, 2 defeated, 3 level-up effect; others only restart the timer.
void h_sbnmixefcSetPartyPanelMode(KwlnTask* task, int32_t character, int32_t request);
void h_sbnmixefcSetPartyPnlSubVisible(KwlnTask* sub, int32_t visible);
void h_sbnmixefcSetPartyPnlSubMode(KwlnTask* sub, int32_t request);
KwlnTask* h_sbnmixefcCreatePartyPnlSubDrawTask(KwlnTask* parent, int32_t index, const GuestAddress* sets);
GuestAddress h_sbnmixefcUpdatePartyPnlSubDrawTask(KwlnTask* task);
void h_sbnmixefcDestroyPartyPnlSubDrawTask(KwlnTask* task);

// The sub panel's drawing in its display mode (steps its slot first).
void h_sbnmixefcDrawPartyPnlSub(MixPartyPanelSub* sub);
// The mode drawings it calls, drawn at once at the sub panel's slot (its slot already stepped):
// normal (0), level-up effect (2), battle start (3) and in battle (4); the timed ones advance
// `modeTimer` and move `mode` on.
void h_sbnmixefcDrawPartyPnlNormal(MixPartyPanelSub* sub);
void func_0018d320(MixPartyPanelSub* sub);
void h_sbnmixefcDrawPartyPnlFightStart(MixPartyPanelSub* sub);
void h_sbnmixefcDrawPartyPnlFighting(MixPartyPanelSub* sub);

// Calls of the party panel into the file service, the data store, the drawers and the engine's
// random numbers; tests put stand-ins in their place.
struct MixPartyPanelServices {
  HCdvdRequest* (*request)(const char* path, int32_t archive);
  void (*read_sync)(HCdvdRequest* request);
  void* (*archive_get_file)(HCdvdRequest* request, int32_t index, uint32_t* size_out);
  int32_t (*destroy_request)(HCdvdRequest* request);
  int32_t (*party_id)(int32_t slot);
  int32_t (*hp)(int32_t id);
  int32_t (*max_hp)(int32_t id);
  int32_t (*sp)(int32_t id);
  int32_t (*max_sp)(int32_t id);
  uint32_t (*bad_status)(int32_t id);
  uint32_t (*scenario_mode)();
  uint32_t (*random)();
  void (*draw_sprite)(int32_t unused, GuestAddress set, int32_t frame, float x, float y, uint8_t fade, float depth);
  void (*draw_rect)(float depth, uint32_t colour, float x, float y, float width, float height);
  void (*draw_mark)(GuestAddress sprite, int32_t set_states);  // campD8SetSprite
};
void mixPartyPanelUseServices(const MixPartyPanelServices* services);  // null: the program's own
