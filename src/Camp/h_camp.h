// The pause menu's root task "H_CampDraw": its screen vocabulary, its companion and sub-screen
// tasks, the shared words the menu's screens exchange, and the screen-change requests of the two
// side-panel controls.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Camp/camp_menu.h"
#include "platform/runtime/guest_memory.h"

struct KwlnTask;
struct DatSemblan;
struct HCdvdRequest;
struct MixTransition;

// The screen ids that the menu animation task and the panel controls keep as their current screen.
enum CampScreen : int32_t {
  kCampScreenClosed = 0,
  kCampScreenRoot = 1,
  kCampScreenStatusMember = 2,
  kCampScreenStatusSemblan = 3,
  kCampScreenSemblan = 4,
  kCampScreenSemblanDetail = 5,
  kCampScreenSystem = 6,
  kCampScreenSocial = 7,
  kCampScreenSocialDetail = 8,
  kCampScreenItems = 9,
  kCampScreenItemDetail = 10,
  kCampScreenItemsEquipment = 11,
  kCampScreenItemsKeyItems = 12,
  kCampScreenSkill = 13,
  kCampScreenSkillDetail = 14,
  kCampScreenEquipment = 15,
  kCampScreenEquipmentDetail = 16,
};
constexpr int32_t kCampScreenLast = 16;

// Event flags: a full-screen menu is open; close the menu after the item screen.
constexpr int32_t kCampFlagMenuOpen = 5127;
constexpr int32_t kCampFlagCloseAfterItem = 5143;

// Priorities: sub-screens, the root and its companions, the panel controls.
constexpr uint32_t kCampScreenPriority = 6334;
constexpr uint32_t kCampRootPriority = 6335;
constexpr uint32_t kCampPanelPriority = 6337;

// The root's work (72 bytes; the words after the first-open flag stay zero).
struct CampRootWork {
  int32_t state;            // 0 to 20
  GuestAddress sideTask;    // the equipment or status screen while open
  GuestAddress screenTask;  // the Semblan, social-link, system, item or skill screen while open
  GuestAddress menuTask;    // "h_camp_flash_control"
  int32_t firstOpen;        // 0 until the root draw task was made once; its mode
  uint32_t unused[13];
};
static_assert(sizeof(CampRootWork) == 72 && offsetof(CampRootWork, firstOpen) == 16);

// The root draw task's work (44 bytes), as the root and its screens drive it.
struct CampRootDrawWork {
  int32_t state;    // 0 to 10
  int32_t counter;  // frame counter
  int32_t mode;     // 0 opening animation, 1 return animation
  int32_t result;   // -1 none yet, -2 cancel, 0 to 6 the chosen entry
  int32_t cursor;   // 0 to 6
  int32_t unused[3];
  int32_t ribbonScroll;
  GuestAddress menuTask;
  int32_t inputEnabled;
};
static_assert(sizeof(CampRootDrawWork) == 44 && offsetof(CampRootDrawWork, result) == 12 &&
              offsetof(CampRootDrawWork, menuTask) == 36);
constexpr int32_t kCampRootResultNone = -1, kCampRootResultCancel = -2;

// The menu animation task's work (108 bytes).
struct CampMenuAnimWork {
  int32_t state;  // 0 idle, odd: start a clip step, even: run it
  int32_t step;
  int32_t screen;  // CampScreen
  int32_t counter;
  int32_t shown;
  GuestAddress clips[10];  // clip slots 5 to 14
  GuestAddress prepared;
  uint32_t afterPrepared;
  uint32_t unused[8];
  GuestAddress requests[2];
};
static_assert(sizeof(CampMenuAnimWork) == 108 && offsetof(CampMenuAnimWork, shown) == 16 &&
              offsetof(CampMenuAnimWork, prepared) == 60 && offsetof(CampMenuAnimWork, requests) == 100);

// The Semblan texture control's work (276 bytes).
struct CampSemblanTexWork {
  int32_t state;  // 0 start a load, 1 file, 2 texture, 3 ready
  uint32_t semblanId;
  GuestAddress request;
  GuestAddress texture;
  GuestAddress pendingLoad;
  char path[256];
};
static_assert(sizeof(CampSemblanTexWork) == 276 && offsetof(CampSemblanTexWork, path) == 20);

// The party panel control's work (24 bytes).
struct CampPcKaniWork {
  int32_t state;  // 0 resting; a written request starts that animation
  int32_t unused;
  int32_t step;
  int32_t screen;  // CampScreen
  int32_t shown;
  uint16_t member;
  uint16_t pad;
};
static_assert(sizeof(CampPcKaniWork) == 24 && offsetof(CampPcKaniWork, screen) == 12 &&
              offsetof(CampPcKaniWork, member) == 20);

// The Semblan panel control's work (28 bytes).
struct CampSemblanKaniWork {
  int32_t state;
  int32_t unused;
  int32_t step;
  int32_t screen;  // CampScreen
  GuestAddress semblan;
  int32_t shown;
  int16_t member;
  int16_t layout;
};
static_assert(sizeof(CampSemblanKaniWork) == 28 && offsetof(CampSemblanKaniWork, screen) == 12 &&
              offsetof(CampSemblanKaniWork, semblan) == 16 && offsetof(CampSemblanKaniWork, member) == 24);

// The sub-screen works' sizes and the words their creators fill.
constexpr uint32_t kCampSkillWorkSize = 80, kCampSkillRequestOffset = 48;
constexpr uint32_t kCampItemWorkSize = 200, kCampItemRequestOffset = 8, kCampItemStartState = 2;
constexpr uint32_t kCampSoubi1WorkSize = 708, kCampSoubi1MemberOffset = 8, kCampSoubi1PositionOffset = 696,
                   kCampSoubi1WordOffset = 704;
constexpr uint32_t kCampPcStatusRootWorkSize = 36, kCampPcStatusRootPageOffset = 12;
constexpr uint32_t kCampSemblanScreenWorkSize = 108, kCampSemblanScreenPositionOffset = 96,
                   kCampSemblanScreenModeOffset = 104;
constexpr uint32_t kCampComuWorkSize = 416, kCampComuHelpOffset = 336;
constexpr uint32_t kCampSystemWorkSize = 380, kCampSystemCursorOffset = 4;

// The pause menu's shared words: host words holding guest task addresses (0 for none), and the last
// root entry chosen.
extern GuestAddress sCampMenuTask;
extern GuestAddress sCampRootDrawTask;
extern GuestAddress sCampSemblanControlTask;
extern GuestAddress gCampPcKaniControlTask;
extern GuestAddress gCampSemblanKaniControlTask;
extern int32_t gCampRootEntry;

// The root task (h_campCreateTask is declared in camp_menu.h).
GuestAddress h_campUpdateTask(KwlnTask* task);
void h_campDestroyTask(KwlnTask* task);

// Screen-change requests of the party and the Semblan panel control; both return 1.
int32_t h_campRequestMenuTransition(KwlnTask* control, int32_t screen);
int32_t FUN_00122710(KwlnTask* control, int32_t screen);

// Root draw control: the return animation, the exit towards a sub-screen, the close of the menu,
// and the draw task's result word.
void h_campBeginRootClose(KwlnTask* draw);
void h_campBeginRootItemExit(KwlnTask* draw);
void h_campBeginRootScreenExit(KwlnTask* draw);
int32_t h_campGetRootCommand(KwlnTask* draw);
// The menu animation task's shown flag.
int32_t h_campGetRootMenuTransitionComplete(KwlnTask* menu);

// Companion tasks of the root.
KwlnTask* h_campCreateSemblanTextureControlTask(KwlnTask* parent, uint32_t semblan_id);
KwlnTask* h_campCreateMenuTask(KwlnTask* parent);
KwlnTask* h_campCreatePcKaniControlTask(KwlnTask* parent);
KwlnTask* h_campSemblanCreateKaniControlTask(KwlnTask* parent, DatSemblan* semblan);

// Sub-screens, each a child of the parent with the priority given; null when they cannot be made.
KwlnTask* h_campSkillCreateSkillDrawTask(KwlnTask* parent, uint32_t priority);
KwlnTask* h_campCreateNewItemTask(KwlnTask* parent, uint32_t priority);
KwlnTask* h_campEquipCreateSoubi1DrawTask(KwlnTask* parent, uint32_t priority, float x, float y, int16_t mode);
KwlnTask* h_campStatusCreatePcStatusRootTask(KwlnTask* parent, uint32_t priority, int16_t page);
KwlnTask* h_campStatusCreateSemblanDrawTask(KwlnTask* parent, uint32_t priority, float x, float y, int16_t mode);
KwlnTask* h_campComuCreateDrawTask(KwlnTask* parent, uint32_t priority);
KwlnTask* h_campSystemCreateMenuDrawTask(KwlnTask* parent, uint32_t priority);

// ---- Root draw task "H_CampRootDraw": the seven root entries, their panels and the choice ----
KwlnTask* h_campCreateRootDrawTask(KwlnTask* parent, KwlnTask* menu, int32_t mode);
GuestAddress h_campUpdateRootDrawTask(KwlnTask* task);
void h_campDestroyRootDrawTask(KwlnTask* task);
// Slot set-ups (entries 0 to 6, cursor bar 10, highlight 11, date 12, description 13, money 14):
// opening, return, leaving, and the leaving slots for the item and skill screens' yield.
void h_campDrawRootMenuEntries(CampRootDrawWork* work, float depth);
void h_campDrawRootMenuEntriesAlternate(CampRootDrawWork* work, float depth);
void h_campDrawRootMenuEntriesClosing(CampRootDrawWork* work, float depth);
void h_campDrawRootMenuEntriesFadeOut(CampRootDrawWork* work, float depth);
// Per-frame drawings: opening, return and waiting, interactive, leaving, ribbon and screen only.
void h_campUpdateRootMenuEntryEffect(CampRootDrawWork* work, float depth);
void h_campUpdateRootMenuEntryTransition(CampRootDrawWork* work, float depth);
void h_campUpdateRootMenuSelectionEffect(CampRootDrawWork* work, float depth);
void h_campUpdateRootMenuEntryFadeOut(CampRootDrawWork* work, float depth);
void h_campUpdateRootMenuEntryFinish(CampRootDrawWork* work, float depth);
// The screen: entries, cursor, highlight, date and time, description and money.
void h_campDrawRootUi(CampRootDrawWork* work, float depth);
// The scrolling ribbon at the right, `offset` pixels to the right, at scroll position `scroll`.
void campDrawRootRibbon(float offset, float scroll, int32_t reduction);
void h_campNoopRootDrawCallback();

// The root draw task's calls into its drawing and sound providers; tests put recording stand-ins
// in their place. `sprite` is a one-shot frame with its transparency and dim bytes; `title` a
// frame with dim byte and both scale words (4096 = 1.0, 0 unscaled).
struct CampRootDrawServices {
  void (*sprite)(GuestAddress set, int32_t frame, float x, float y, uint8_t transparency, uint8_t dim, float depth);
  void (*title)(GuestAddress set, int32_t frame, float x, float y, uint8_t dim, uint16_t scale_x, uint16_t scale_y,
                float depth);
  void (*picture)(float depth, uint32_t rgba, int32_t edge_alpha, float x, float y, int32_t width, int32_t height,
                  GuestAddress texture);
  int32_t (*number)(float x, float y, float depth, int32_t alpha, int32_t font, const char* text, int32_t flags);
  void (*cue)(int32_t bank, int32_t channel, int32_t set, int32_t number);
  int (*widescreen)();
};
void h_campUseRootDrawServices(const CampRootDrawServices* services);  // null: the program's own

// ---- Menu animation task "h_camp_flash_control": the menu's animated backgrounds ----
// A screen request: 1 accepted, 0 refused while a clip step runs.
int32_t h_campRequestRootMenuTransition(KwlnTask* menu, int32_t screen);
GuestAddress h_campUpdateMenuTask(KwlnTask* task);
void h_campDestroyMenuTask(KwlnTask* task);
// The clip steps, one per pair of states.
void h_campUpdateMainMenuAnimation(KwlnTask* task);
void h_campUpdateStatusMainAnimation(KwlnTask* task);
void h_campUpdateStatusDetailAnimation(KwlnTask* task);
void h_campUpdateStatusSemblanAnimation(KwlnTask* task);
void h_campUpdateStatusExitTransition(KwlnTask* task);
void h_campUpdateStatusFadeTransition(KwlnTask* task);
void h_campUpdateItemMainAnimation(KwlnTask* task);
void h_campUpdateItemDetailAnimation(KwlnTask* task);
void h_campUpdateItemAnimationBlend(KwlnTask* task);
void h_campUpdateItemsToEquipmentAnimation(KwlnTask* task);
void h_campUpdateEquipmentToItemsAnimation(KwlnTask* task);
void h_campUpdateItemsToKeyItemsAnimation(KwlnTask* task);
void h_campUpdateKeyItemsToItemsAnimation(KwlnTask* task);
void h_campUpdateEquipmentToKeyItemsAnimation(KwlnTask* task);
void h_campUpdateKeyItemsToEquipmentAnimation(KwlnTask* task);
void h_campUpdateSocialMainAnimation(KwlnTask* task);
void h_campUpdateSocialDetailAnimation(KwlnTask* task);
void h_campUpdateSocialTransition(KwlnTask* task);
void h_campUpdateSkillMainAnimation(KwlnTask* task);
void h_campUpdateSkillDetailAnimation(KwlnTask* task);
void h_campUpdateSkillEquipBlend(KwlnTask* task);
void h_campUpdateEquipMainAnimation(KwlnTask* task);
void h_campUpdateEquipDetailAnimation(KwlnTask* task);
void h_campUpdateSkillEquipExitBlend(KwlnTask* task);
void h_campUpdateSemblanMainAnimation(KwlnTask* task);
void h_campUpdateSemblanDetailAnimation(KwlnTask* task);
void h_campUpdateSemblanBlend(KwlnTask* task);
void h_campUpdateSystemMainAnimation(KwlnTask* task);
constexpr int32_t kCampClipStepDone = 999;
constexpr uint32_t kCampClipPriority = 6333;

// The menu animation task's calls into the clip player, the sound cues and the file service;
// tests put recording stand-ins in their place.
struct CampMenuAnimServices {
  KwlnTask* (*clip_create)(KwlnTask* parent, uint32_t priority, const char* path);
  int (*clip_ready)(KwlnTask* clip);
  void (*clip_play)(KwlnTask* clip);
  void (*clip_stop_at_end)(KwlnTask* clip, int32_t stop);
  int (*clip_at_end)(KwlnTask* clip);
  void (*clip_alpha)(KwlnTask* clip, float alpha);
  void (*cue)(int32_t bank, int32_t channel, int32_t set, int32_t number);
  int32_t (*destroy_request)(HCdvdRequest* request);
};
void h_campUseMenuAnimServices(const CampMenuAnimServices* services);  // null: the program's own

// ---- Semblan texture control "CampSemblanTexControl": the picture of one Semblan ----
// The loader, one step a frame; always 0.
GuestAddress h_campUpdateSemblanTextureControlTask(KwlnTask* task);
// Releases the picture, frees the work and clears sCampSemblanControlTask.
void h_campDestroySemblanTextureControlTask(KwlnTask* task);
// Switches the control in sCampSemblanControlTask to another Semblan (the same id: nothing).
void h_campReplaceSemblanTextureControlResource(uint32_t semblan_id);

// The texture control's calls into the file service, the background loader, the engine and the
// deferred release task; tests put recording stand-ins in their place.
struct CampSemblanTexServices {
  HCdvdRequest* (*request)(const char* path, int32_t archive);
  int32_t (*file_loaded)(HCdvdRequest* request);
  int32_t (*destroy_request)(HCdvdRequest* request);
  GuestAddress (*texture_request)(const char* name);         // a background texture load
  GuestAddress (*take_result)(GuestAddress load, int32_t* done);
  int (*destroy_texture)(void* texture);
  KwlnTask* (*free_later)(GuestAddress load, HCdvdRequest* request);
};
void h_campUseSemblanTexServices(const CampSemblanTexServices* services);  // null: the program's own

// A zeroed work block of `size` bytes and a task over it; null (and nothing kept) on failure.
KwlnTask* h_campMakeTask(KwlnTask* parent, const char* name, uint32_t priority, uint32_t size,
                         GuestAddress (*update)(KwlnTask*), void (*destroy)(KwlnTask*));
// The same for an update bound with a pointer result ("pp"): the kernel keeps only the body's guest
// address and calls it through the registry, whose adapter gives it back the task word.
KwlnTask* h_campMakeTask(KwlnTask* parent, const char* name, uint32_t priority, uint32_t size,
                         void* (*update)(KwlnTask*), void (*destroy)(KwlnTask*));
// A task word (0 keep, -1 end, or the next update) as such an update gives it.
inline void* h_campTaskResult(GuestAddress word) { return qz_g2h(word); }

// ---- Semblan display control "CampSemblanDispCtlDraw": a Semblan's picture sliding in on a screen ----
struct CampSemblanDispWork {
  int32_t state;  // 0 start a load, 1 file, 2 texture, 3 ready
  uint32_t semblanId;
  uint32_t unused;
  uint32_t colour;  // RGBA, alpha in the low byte
  float depth;
  float speed;  // pixels the picture moves left on the next draw
  float x, y;
  GuestAddress pendingLoad;
  GuestAddress request;
  GuestAddress texture;
  char path[256];
};
static_assert(sizeof(CampSemblanDispWork) == 300 && offsetof(CampSemblanDispWork, pendingLoad) == 32 &&
              offsetof(CampSemblanDispWork, path) == 44);
// The deferred release task's work: a background load in flight and its file request.
struct CampSemblanFreeWork {
  GuestAddress pendingLoad;
  GuestAddress request;
};
KwlnTask* h_campSemblanCreateDispCtlDrawTask(KwlnTask* parent, uint32_t priority, float depth, uint32_t semblan_id,
                                             uint32_t colour);
GuestAddress h_campSemblanUpdateDispCtlDrawTask(KwlnTask* task);  // the loader; always 0
void h_campSemblanDestroyDispCtlDrawTask(KwlnTask* task);
// Draws the picture once it is ready, sliding it in from the right; the owner calls it once a frame.
void h_campSemblanDispCtlDraw(KwlnTask* task);
// Another Semblan or colour: releases the picture and loads again (the same pair: nothing).
void h_campSemblanDispCtlSetSemblan(KwlnTask* task, uint32_t semblan_id, uint32_t colour);
void FUN_00133b40(KwlnTask* task, uint8_t alpha);  // the colour's alpha byte
uint32_t FUN_00133b70(KwlnTask* task);             // the colour word
GuestAddress h_campSemblanUpdateDispCtlFreeTask(KwlnTask* task);
void h_campSemblanDestroyDispCtlFreeTask(KwlnTask* task);
// The display control's calls (the texture control's kind, with the draw's two-band quad); tests put
// recording stand-ins in their place.
void h_campUseSemblanDispServices(const CampSemblanTexServices* services,
                                  void (*draw)(float depth, uint32_t rgba, int32_t edge, float x, float y,
                                               int32_t width, int32_t height, GuestAddress texture));
// The release task's calls: the load's result, the texture's destroy and the request's drop.
void h_campUseSemblanFreeServices(const CampSemblanTexServices* services);

// ---- Party and Semblan panel controls: the two side cards ----
// Updates (always 0) and destroys of "h_camp_pc_kani_control" and "h_camp_semblan_kani_control".
GuestAddress h_campUpdatePanelTransition(KwlnTask* task);
void h_campDestroyPcKaniControlTask(KwlnTask* task);
GuestAddress h_campUpdateSemblanKaniControlTask(KwlnTask* task);
void h_campSemblanDestroyKaniControlTask(KwlnTask* task);
// The cards at rest (fade 0 shows fully, 255 hides) and their appear animations at a step, at
// origin (x, y) and depth.
void h_campStatusDrawStatus(float x, float y, float depth, uint16_t member, int32_t fade);
void h_campStatusDrawStatusTransition(float x, float y, float depth, uint16_t member, int32_t step);
void h_campStatusDrawSemblanSteady(float x, float y, float depth, DatSemblan* semblan, int32_t fade);
void h_campStatusDrawSemblanTransition(float x, float y, float depth, DatSemblan* semblan, int32_t step);

// The panel controls' card drawings; tests put recording stand-ins in their place.
struct CampPanelDrawServices {
  void (*status)(float x, float y, float depth, uint16_t member, int32_t fade);
  void (*status_transition)(float x, float y, float depth, uint16_t member, int32_t step);
  void (*semblan)(float x, float y, float depth, DatSemblan* semblan, int32_t fade);
  void (*semblan_transition)(float x, float y, float depth, DatSemblan* semblan, int32_t step);
};
void h_campUsePanelDrawServices(const CampPanelDrawServices* services);  // null: the program's own

// The other card drawings: mode 1 draws the card at rest with the fade, mode 0 the appear animation
// at the step (the float after the origin is not used); the HP and SP rows with their gauge's empty length;
// the condition and bad-status marks; the Semblan card's level digits and its name and ring.
void h_campStatusDrawScreen(float x, float y, float unused, float depth, uint16_t member, int32_t mode,
                            int32_t step, int32_t fade);
void h_campStatusDrawHp(float x, float y, float depth, uint16_t member, int32_t empty, int32_t fade);
void h_campStatusDrawSp(float x, float y, float depth, uint16_t member, int32_t empty, int32_t fade);
void h_campStatusDrawPhysicalCondition(float x, float y, float depth, uint16_t member, int32_t fade);
void h_campStatusDrawBadStatus(float x, float y, float depth, uint16_t member);
void h_campStatusDrawSemblan(float x, float y, float unused, float depth, DatSemblan* semblan, int32_t mode,
                             int32_t step, int32_t fade);
void h_campStatusDrawSemblanLevel(float x, float y, float depth, DatSemblan* semblan, int32_t fade);
void h_campStatusDrawSemblanNameAndRing(float x, float y, float depth, DatSemblan* semblan, int32_t fade);

// One queued sprite as the cards draw it: fade subtracts from the frame's alpha, dim scales it by
// (255 - dim) / 255, scale 4096 is 1.0 (0 natural size), mode is the sprite service's state flag.
struct CampCardSprite {
  GuestAddress set;
  int32_t frame;
  float x, y;
  uint8_t fade, dim;
  uint16_t scale;
  float depth;
  int32_t mode;
  int16_t stretch = 0;  // width the frame is stretched to, 0 its natural width
};
// What the card drawings take from the sprite, font and data services; tests record them.
struct CampCardServices {
  GuestAddress (*camp_resource)(int32_t n);
  GuestAddress (*font_set)(int32_t n);
  void (*sprite)(const CampCardSprite& sprite);
  void (*frame_size)(GuestAddress set, int32_t frame, float* width, float* height);  // natural size
  void (*rect)(float depth, uint32_t colour, float x, float y, float width, float height);
  int32_t (*text)(float x, float y, float depth, uint32_t colour, int32_t palette, int32_t slot, const char* text,
                  int32_t flags, int32_t scale);
  void (*render_state)(uint32_t state, uint32_t value);
  int (*gs_state)(int32_t state, uint32_t value);
  int32_t (*level)(int32_t member);
  int32_t (*hp)(int32_t member);
  int32_t (*max_hp)(int32_t member);
  int32_t (*sp)(int32_t member);
  int32_t (*max_sp)(int32_t member);
  int32_t (*condition)(int32_t member);
  uint32_t (*bad_status)(int32_t member);
  const char* (*given_name)(int32_t member);
  const char* (*semblan_name)(int32_t semblanId);
  int32_t (*arcana)(int32_t semblanId);
  int32_t (*semblan_state)(const DatSemblan* record);
};
void h_campUseCardServices(const CampCardServices* services);  // null: the program's own

// ---- Status screen "H_CampPcStatusRoot": the member page and the Semblan page ----
struct CampPcStatusRootWork {
  int32_t state;  // 0 start, 1 running, 2 page turn, 3 idle, 4 closing
  int32_t page;   // 0 member page, 1 Semblan page
  int32_t spare;
  int16_t creation;
  int16_t pad;
  int32_t bannerFade;
  GuestAddress pageTask;
  int32_t unused[3];
};
static_assert(sizeof(CampPcStatusRootWork) == kCampPcStatusRootWorkSize &&
              offsetof(CampPcStatusRootWork, creation) == kCampPcStatusRootPageOffset &&
              offsetof(CampPcStatusRootWork, pageTask) == 20);
// The member page "H_CampStatusDraw".
struct CampStatusMemberWork {
  int32_t state;  // 0 to 8
  int32_t creation;
  int32_t spare;
  int16_t fadeIn;
  int16_t half;
  uint16_t mode;  // 0 from the pause menu, 1 after a page turn
  int16_t step;
  int32_t unused0[2];
  int32_t result;  // 0, 1 page turn, -1 close
  int32_t creator;
  GuestAddress header;
  int32_t unused1[4];
  GuestAddress request;
  GuestAddress pendingLoad;
  GuestAddress texture;
  float scroll;
};
static_assert(sizeof(CampStatusMemberWork) == 72 && offsetof(CampStatusMemberWork, result) == 28 &&
              offsetof(CampStatusMemberWork, request) == 56);
// The member page's header "H_PcStatusParts00".
struct CampStatusHeaderWork {
  int32_t state;
  int16_t mode;  // 0 entering from the pause menu, 1 after a page turn, 2 leaving
  int16_t step;
  int32_t fade;
};
static_assert(sizeof(CampStatusHeaderWork) == 12);
// The Semblan page "H_CampStatusSemblanDraw".
struct CampStatusSemblanWork {
  int32_t state;  // 0 to 5
  int32_t creation;
  int32_t spare;
  int16_t fade;
  int16_t half;
  int16_t step;
  int16_t mode;  // 0 the fly-in, others a fade
  int32_t result;
  int32_t creator;
  GuestAddress display;
};
static_assert(sizeof(CampStatusSemblanWork) == 32 && offsetof(CampStatusSemblanWork, display) == 28);
KwlnTask* h_campStatusCreatePartsTask(KwlnTask* parent, uint32_t priority, float unused, int32_t creation,
                                      int16_t half, uint16_t mode);
KwlnTask* h_campStatusCreatePanelTask(KwlnTask* parent, uint32_t priority, float unused, int32_t creation,
                                      int16_t half, int16_t mode);
GuestAddress h_campStatusUpdatePartsTask(KwlnTask* task);
void h_campStatusDestroyPartsTask(KwlnTask* task);
GuestAddress h_campStatusUpdatePanelTask(KwlnTask* task);
void h_campStatusDestroyPanelTask(KwlnTask* task);
GuestAddress h_campStatusUpdatePcStatusPartsTask(KwlnTask* task);
void h_campStatusDestroyPcStatusPartsTask(KwlnTask* task);
int32_t h_campStatusGetResult(KwlnTask* member);
int32_t h_campStatusGetPanelMode(KwlnTask* semblan);
void h_campStatusBeginClose(KwlnTask* member);
void h_campStatusBeginFade(KwlnTask* member);
void h_campStatusBeginPanelClose(KwlnTask* semblan);
void h_campStatusBeginPanelFade(KwlnTask* semblan);
// The member page's drawings: the figure image (two copies 1,104 pixels apart) and the social panel.
void h_campStatusDrawViewport(GuestAddress texture, float x, float y, float depth, int32_t alpha);
void h_campStatusDrawPanelFrame(int32_t member, float x, float y, int32_t fade);
// The banner's scroll position (the pause menu's shared word).
int32_t& h_campStatusBannerScroll();
// What the status screen's tasks call besides the card services; tests record them.
struct CampStatusServices {
  void (*cue)(int32_t bank, int32_t channel, int32_t set, int32_t number);
  int (*widescreen)();
  GuestAddress (*texture_request)(const char* name, int32_t line);
  GuestAddress (*take_result)(GuestAddress load, int32_t* done);
  int32_t (*destroy_request)(HCdvdRequest* request);
  int (*destroy_texture)(void* texture);
  KwlnTask* (*free_later)(GuestAddress load, HCdvdRequest* request);
  void (*picture)(float depth, uint32_t rgba, int32_t edge, float x, float y, int32_t width, int32_t height,
                  GuestAddress texture);
  void (*figure)(GuestAddress texture, float x, float y, float depth, int32_t alpha);  // h_campStatusDrawViewport
  void (*social)(int32_t member, float x, float y, int32_t fade);                     // h_campStatusDrawPanelFrame
  void (*semblan_page)(float x, float y, float depth, DatSemblan* semblan, int32_t mode, int32_t step,
                       int32_t fade);  // h_campStatusRenderMode
  int32_t (*level)(int32_t stat, int32_t member);  // 0 academics, 1 charm, 2 courage: the member's level
  int32_t (*exp_until_next)(int32_t member);
};
void h_campUseStatusServices(const CampStatusServices* services);  // null: the program's own

// ---- Semblan stat panel and the status screen's Semblan page ----
// What the status screen's facility preview passes: five stat gains and eight new-skill marks.
struct CampStatPreview {
  uint8_t gains[5];
  uint8_t pad;
  uint16_t newSkill[8];  // one per skill slot; not 0 marks a newly learned skill
};
static_assert(sizeof(CampStatPreview) == 22 && offsetof(CampStatPreview, newSkill) == 6);
void h_campStatusRenderStatIcon(float x, float y, float depth, int32_t index, int32_t fade);
void h_campStatusDrawStatLabels(float x, float y, float depth, DatSemblan* semblan, int32_t fade);
void h_campStatusDrawStatValues(float x, float y, float depth, const CampStatPreview* preview, DatSemblan* semblan,
                                int32_t fade);
void h_campStatusDrawSkillValues(float x, float y, float depth, const CampStatPreview* preview, DatSemblan* semblan,
                                 int32_t fade);
void h_campStatusDrawRankValue(float x, float y, float depth, int32_t row, int32_t value, int32_t gain, int32_t fade);
void h_campStatusDrawEquipment(float x, float y, float depth, const CampStatPreview* preview, DatSemblan* semblan,
                               int32_t fade);
void h_campStatusDrawSemblanStatPanel(float x, float y, float depth, const CampStatPreview* preview,
                                      DatSemblan* semblan, int32_t fade);
void FUN_0012bfb0(float x, float y, float depth, const CampStatPreview* preview, DatSemblan* semblan, int32_t fade);
void h_campStatusDrawSemblanStatPanelNoValues(float x, float y, float depth, const void* unused, DatSemblan* semblan,
                                              int32_t fade);
// The Semblan page: mode 0 the fly-in at the step, 1 the leaving slide at the step, 2 steady with
// the fade, 3 steady without the button guide; other modes nothing.
void h_campStatusRenderMode(float x, float y, float depth, DatSemblan* semblan, int32_t mode, int32_t step,
                            int32_t fade);
void h_campStatusDrawTransition(float x, float y, float depth, DatSemblan* semblan, int32_t step);
void h_campStatusDrawEntering(float x, float y, float depth, DatSemblan* semblan, int32_t step);
void h_campStatusDrawSteady(float x, float y, float depth, DatSemblan* semblan, int32_t fade);
// What the stat panel reads of the data store and the growth rules, and its number font.
struct CampStatServices {
  int32_t (*stat_with_equipment)(const DatSemblan* semblan, int32_t stat);
  int32_t (*total_stat)(const DatSemblan* semblan, int32_t stat);
  uint32_t (*affinity)(const DatSemblan* semblan, int32_t attribute);
  uint32_t (*exp)(const DatSemblan* semblan);
  uint32_t (*exp_for_next_level)(const DatSemblan* semblan);
  int32_t (*skills_to_learn)(DatSemblan* semblan);
  int32_t (*next_skill_value)(DatSemblan* semblan);
  void (*upcoming)(DatSemblan* semblan, uint16_t* ids, int32_t* count);  // at most 8
  const char* (*skill_name)(int32_t skill);
  int32_t (*number)(float x, float y, float depth, int32_t alpha, int32_t font, const char* text, int32_t flags);
};
void h_campUseStatServices(const CampStatServices* services);  // null: the program's own
// The cards' two animation counters: bad-status sparks (0..99) and the ring's pulse (0..19).
// ---- Equipment screen "H_CampSoubi1Draw" ----
struct CampEquipWork {
  GuestAddress request;  // "camp/camp_equip.pak"
  uint32_t state;        // 0 to 12
  uint16_t member;       // the character whose equipment changes (1, the hero)
  uint16_t pad0;
  uint32_t settled;
  uint16_t category;  // the category cursor, 0 to 3
  uint16_t pad1;
  int32_t cursorRow;  // within the visible page, 0 to 4
  int32_t top;        // list index of the first visible row
  uint16_t candidates[322];  // bag indices (at most 300 used)
  int32_t count;
  GuestAddress sets[2];
  GuestAddress categorySlots, itemSlots, bannerSlot;  // MixTransition blocks of 10, 10 and 1
  float x, y;    // the creator's position pair and word, not read by the screen
  int32_t word;
};
static_assert(sizeof(CampEquipWork) == kCampSoubi1WorkSize && offsetof(CampEquipWork, member) == kCampSoubi1MemberOffset &&
              offsetof(CampEquipWork, count) == 672 && offsetof(CampEquipWork, x) == kCampSoubi1PositionOffset &&
              offsetof(CampEquipWork, word) == kCampSoubi1WordOffset);
struct CampEquipServices {
  void (*cue)(int32_t bank, int32_t channel, int32_t set, int32_t number);
  HCdvdRequest* (*request)(const char* path, int32_t kind);
  int32_t (*is_loaded)(HCdvdRequest* request);
  void* (*member)(HCdvdRequest* request, int32_t index, uint32_t* size);
  int32_t (*drop)(HCdvdRequest* request);
  GuestAddress (*make_set)(GuestAddress image);
  int (*set_loaded)(GuestAddress set);
  void (*destroy_set)(GuestAddress set);
  GuestAddress (*font_set)(int32_t n);
  // A queued sprite with colour bytes (white: 255) and a rotation in degrees.
  void (*sprite)(GuestAddress set, int32_t frame, float x, float y, int32_t fade, float depth, uint8_t red,
                 uint8_t green, uint8_t blue, float angle);
  int32_t (*text)(float x, float y, float depth, uint32_t colour, int32_t code, int32_t font, const char* text,
                  int32_t flags);  // frFontDrawText
  int32_t (*text_scaled)(float x, float y, float depth, uint32_t colour, int32_t code, int32_t font, const char* text,
                         int32_t flags, int32_t scale);  // frFontDrawTextWidthScaled
  int32_t (*help)(int32_t x, int32_t y, int32_t depth, uint32_t colour, int32_t item_word);  // nmHelpMessageDraw
  int32_t (*can_equip)(int32_t item_id);                   // func_001712d0
  const char* (*item_name)(int32_t item_id, int32_t rank);  // datGetItemName
  int32_t (*max_hp)(int32_t member);
  int32_t (*hp)(int32_t member);
  void (*set_hp)(int32_t member, int32_t value);
  int32_t (*max_sp)(int32_t member);
  int32_t (*sp)(int32_t member);
  void (*set_sp)(int32_t member, int32_t value);
};
void h_campUseEquipServices(const CampEquipServices* services);  // null: the program's own
int32_t h_campBuildEquipCategoryList(uint16_t* list, int32_t unused, int32_t owner, int32_t category);
int32_t h_campCompareEquipmentIds(int32_t a, int32_t b);
int32_t h_campGetEquipmentTypeIconIndex(uint32_t type);
void h_campDrawSpriteNumber(GuestAddress set, int32_t first, float x, float y, int32_t depth, uint8_t red,
                            uint8_t green, uint8_t blue, uint8_t fade, int32_t value, int32_t layout);
void h_campEquipDrawBanner(CampEquipWork* work);
void h_campEquipDrawCategoryRecord(CampEquipWork* work, int32_t index, MixTransition* slot);
void h_campEquipDrawItemRecord(CampEquipWork* work, int32_t index, MixTransition* slot);
int32_t h_campEquipUpdateCategoryRecords(CampEquipWork* work);
int32_t h_campEquipUpdateItemRecords(CampEquipWork* work);

// ---- List and sprite services shared with other screens ----
// The paged list cursor: count rows, page of them visible; top and cursor are the caller's words.
// 1 when it moved (both words stored, cue 0 played), else 0.
int32_t h_campUpdatePagedCursor(int32_t count, int32_t page, int32_t* top, int32_t* cursor);
// The status sprite set-up task "H_CampStatusSprSetupFile" (a CampSprSetupWork).
GuestAddress h_campUpdateSpriteSetupTask(KwlnTask* task);
void h_campDestroySpriteSetupTask(KwlnTask* task);
struct CampListServices {
  void (*cue)(int32_t bank, int32_t channel, int32_t set, int32_t number);
  int32_t (*is_loaded)(HCdvdRequest* request);
  void* (*archive_member)(HCdvdRequest* request, int32_t index, uint32_t* size);
  GuestAddress (*make_set)(GuestAddress image);  // func_00112420
  int (*set_loaded)(GuestAddress set);           // H_Maestro_00111f30
};
void h_campUseListServices(const CampListServices* services);  // null: the program's own

// ---- Semblan screen "H_CampStatusSemblanDraw" (the pause menu's Semblan entry) ----
constexpr int32_t kCampSemblanListSlots = 100, kCampSemblanDetailSlots = 10, kCampSemblanStock = 12;
struct CampSemblanScreenWork {
  int32_t state;  // 0 to 15
  int32_t cursor;
  int32_t previous;  // the cursor before the last change in the detail view
  uint16_t ids[kCampSemblanStock];
  uint16_t slots[kCampSemblanStock];  // the hero's stock slot of each entry
  int16_t count;
  int16_t pad;
  int32_t settled;
  GuestAddress request;  // "camp/camp_sbn.pak"
  GuestAddress display;  // the Semblan display control
  GuestAddress sets[3];
  GuestAddress listSlots, detailSlots;  // MixTransition blocks
  float x, y;  // the creator's position pair and mode, not read by the screen
  int16_t mode;
  int16_t pad2;
};
static_assert(sizeof(CampSemblanScreenWork) == kCampSemblanScreenWorkSize &&
              offsetof(CampSemblanScreenWork, settled) == 64 && offsetof(CampSemblanScreenWork, detailSlots) == 92 &&
              offsetof(CampSemblanScreenWork, x) == kCampSemblanScreenPositionOffset &&
              offsetof(CampSemblanScreenWork, mode) == kCampSemblanScreenModeOffset);
// What the Semblan screen takes from its neighbours; tests record them.
struct CampSemblanScreenServices {
  void (*cue)(int32_t bank, int32_t channel, int32_t set, int32_t number);
  HCdvdRequest* (*request)(const char* path, int32_t kind);
  int32_t (*is_loaded)(HCdvdRequest* request);
  void* (*member)(HCdvdRequest* request, int32_t index, uint32_t* size);
  int32_t (*drop)(HCdvdRequest* request);
  GuestAddress (*make_set)(GuestAddress image);  // func_00112420
  int (*set_loaded)(GuestAddress set);           // H_Maestro_00111f30
  void (*destroy_set)(GuestAddress set);         // func_001124b0
  GuestAddress (*font_set)(int32_t n);           // H_Maestro_001120a0
  void (*sprite)(GuestAddress set, int32_t frame, float x, float y, int32_t fade, float depth);  // func_001159f0
  int32_t (*text)(float x, float y, float scale, uint32_t colour, int32_t code, int32_t font, const char* text,
                  int32_t flags);  // frFontDrawText
  const char* (*semblan_name)(int32_t semblanId);  // datSemblanGetRow
  int32_t (*request_message)(int32_t record);
  int32_t (*queue_choice)(int32_t record);
  void (*default_choice)(int32_t row);
  int32_t (*open_state)();
  int32_t (*choice)();
  int32_t (*release)();
};
void h_campUseSemblanScreenServices(const CampSemblanScreenServices* services);  // null: the program's own
void h_campStatusDrawSemblanListRecord(MixTransition* slot, const GuestAddress* sets, const uint16_t* stockSlots,
                                       int32_t index, int32_t cursor);
void h_campStatusDrawSemblanDetailRecord(MixTransition* slot, const GuestAddress* sets, int32_t index,
                                         const uint16_t* stockSlots, int32_t cursor, int32_t previous);
int32_t h_campStatusUpdateSemblanListRecords(MixTransition* slots, const GuestAddress* sets,
                                             const uint16_t* stockSlots, int32_t cursor);
int32_t h_campStatusUpdateSemblanDetailRecords(MixTransition* slots, const GuestAddress* sets,
                                               const uint16_t* stockSlots, int32_t cursor, int32_t previous);
// A Semblan card: a stat panel, the card frame, the arcana, the level, the name and the ring.
void h_campStatusDrawSemblanCard(float x, float y, float depth, const CampStatPreview* preview, DatSemblan* semblan,
                                 uint8_t alpha);
void h_campStatusDrawSemblanCardNoValues(float x, float y, float depth, const CampStatPreview* preview,
                                         DatSemblan* semblan, uint8_t alpha);
void FUN_00133460(float x, float y, float depth, const CampStatPreview* preview, DatSemblan* semblan, uint8_t alpha);

int32_t& h_campBadStatusCounter();
int32_t& h_campRingPulseCounter();

// Sub-screens' updates and destroys.
GuestAddress h_campSkillUpdateSkillDrawTask(KwlnTask* task);
void h_campSkillDestroySkillDrawTask(KwlnTask* task);
GuestAddress h_campUpdateNewItemTask(KwlnTask* task);
void h_campItemDestroyNewItemTask(KwlnTask* task);
GuestAddress h_campStatusUpdateSoubi1DrawTask(KwlnTask* task);
void h_campEquipDestroySoubi1DrawTask(KwlnTask* task);
GuestAddress h_campStatusUpdatePcStatusRootTask(KwlnTask* task);
void h_campStatusDestroyPcStatusRootTask(KwlnTask* task);
GuestAddress h_campStatusUpdateSemblanDrawTask(KwlnTask* task);
void h_campStatusDestroySemblanDrawTask(KwlnTask* task);
GuestAddress h_campComuUpdateDrawTask(KwlnTask* task);
void h_campComuDestroyDrawTask(KwlnTask* task);
void* h_campSystemUpdateMenuDrawTask(KwlnTask* task);
void h_campSystemDestroyMenuDrawTask(KwlnTask* task);

// The root's calls into its neighbours; tests put recording stand-ins in their place.
struct CampRootServices {
  KwlnTask* (*spr_setup)(KwlnTask* parent, int32_t open_window);
  HCdvdRequest* (*request)(const char* path, int32_t archive);
  KwlnTask* (*create_root_draw)(KwlnTask* parent, KwlnTask* menu, int32_t mode);
  void (*entries_alternate)(CampRootDrawWork* work, float depth);
  void (*entries_closing)(CampRootDrawWork* work, float depth);
  int32_t (*menu_request)(KwlnTask* menu, int32_t screen);
};
void h_campUseRootServices(const CampRootServices* services);  // null: the program's own

// ---- Social-link screen "H_CampComuDraw": the link list, its file set-up and the detail card ----
// The screen's words of the pause menu's globals (word n at 0x7CDF44 + 4n) and of the shared
// sprite-set slots.
constexpr GuestAddress kCampGlobals = 0x7CDF44;
constexpr GuestAddress kCampComuStripPos = kCampGlobals + 4 * 10;       // i32
constexpr GuestAddress kCampComuPortraitTex = kCampGlobals + 4 * 11;    // texture
constexpr GuestAddress kCampComuArcanaTex = kCampGlobals + 4 * 12;      // texture
constexpr GuestAddress kCampComuCardPulse = kCampGlobals + 4 * 21;      // i32
constexpr GuestAddress kCampComuBackdropScroll = kCampGlobals + 4 * 22;  // i32
constexpr GuestAddress kCampComuPartyList = 0x833A40 + 4 * 8;     // 9 x i16 (shared slots 8 to 12)
constexpr GuestAddress kCampComuCardThumbs = 0x833A40 + 4 * 16;   // 23 textures (slots 16 to 38)
constexpr GuestAddress kCampComuSprSets = 0x833A40 + 4 * 64;      // 11 sprite sets (slots 64 to 74)
constexpr int32_t kCampComuLinks = 30, kCampComuCards = 23, kCampComuSetCount = 11, kCampComuPartyMax = 9;

struct CampComuWork {
  int32_t state;        // 0, 2 to 9, 11
  int32_t cursor;       // row of the visible window, 0 to 4
  int32_t top;          // list index of the first visible row
  int32_t frame;        // entrance frames in the list; frames since the last link change in the detail
  int32_t count;        // links in the list
  int32_t person;       // selected person of the link
  int32_t detail;       // 0 to 10, the portrait's fade-in counter
  int32_t reserved0;
  int32_t list[kCampComuLinks];  // link ids in display order, -1 beyond the count
  int32_t reserved1[46];
  GuestAddress helpFile;   // "camp/comu/datComuHelp.bmd"
  int32_t reserved2;
  GuestAddress bustFile;   // the bust-up .tmx request
  GuestAddress cardFile;   // the large card's request
  int32_t reserved3;
  GuestAddress bustLoad;   // background texture loads in flight
  GuestAddress cardLoad;
  GuestAddress bustTex;    // textures taken from them
  GuestAddress cardTex;
  GuestAddress setupTask;  // "H_CampComuFileSetup"
  int32_t reserved4[10];
};
static_assert(sizeof(CampComuWork) == kCampComuWorkSize && offsetof(CampComuWork, list) == 32 &&
              offsetof(CampComuWork, helpFile) == kCampComuHelpOffset && offsetof(CampComuWork, bustFile) == 344 &&
              offsetof(CampComuWork, bustLoad) == 356 && offsetof(CampComuWork, setupTask) == 372);

struct CampComuSetupWork {
  int32_t state;   // 0 to 5, then 9
  int32_t loaded;  // 23 once every card thumbnail is in
  GuestAddress loads[kCampComuCards];
  GuestAddress textures[kCampComuCards];
  GuestAddress archive;  // "camp/camp_comu.pak", later "camp/camp_card.pak"
  int32_t reserved[3];
  GuestAddress sets[kCampComuSetCount];
};
static_assert(sizeof(CampComuSetupWork) == 63 * 4 && offsetof(CampComuSetupWork, archive) == 192 &&
              offsetof(CampComuSetupWork, sets) == 208);

// The tasks and the two texture requests of the link under the cursor.
GuestAddress h_campComuUpdateFileSetupTask(KwlnTask* task);
void h_campComuDestroyFileSetupTask(KwlnTask* task);
void h_campComuRequestPortraitTexture(KwlnTask* task);
void h_campComuRequestArcanaCardTexture(KwlnTask* task);
// The link's state tests, its persons (at most 9, ending at the first 0) and the social-link sprite
// sets (member n of "camp/camp_comu.pak").
bool campComuReversed(int32_t link);
bool campComuThirdState(int32_t link);
int32_t campComuPersons(int32_t link, int16_t* ids);
GuestAddress campComuSet(int32_t n);
// The static table of the links' persons: three character ids per link.
extern const int16_t sCampLinkBustupIds[kCampComuLinks][3];
// The name of card k in the game data (0 to 22 the small cards, 22 + arcana the large ones). The
// names' table (comuCardNames) has no known place in the executable's data: no names (null), so
// the screen requests no card texture and the cards draw without it.
const char* h_campComuCardName(int32_t k);

// The list page (base x, y, depth, link list, count, top, cursor row and the counter or card fade).
void h_campComuDrawLinkListEntrance(float x, float y, float depth, const int32_t* list, int32_t count, int32_t top,
                                    int32_t cursor, int32_t frame);
void h_campComuDrawLinkListSteady(float x, float y, float depth, const int32_t* list, int32_t count, int32_t top,
                                  int32_t cursor, int32_t fade);
void FUN_001387b0(float x, float y, float depth, const int32_t* list, int32_t count, int32_t top, int32_t cursor,
                  int32_t fade);
void h_campComuDrawScrollingBackdrop(float x, float y, float depth, int32_t fade);
void h_campComuDrawLinkRow(float x, float y, float depth, int32_t link, int32_t selected, int32_t fade);
void h_campComuDrawLinkRowPortrait(float x, float y, float depth, int32_t link, int32_t unused0, int32_t unused1,
                                   int32_t fade);
// One card back of the list's strip at (x, y + 24); a y-scale of 0 draws it unscaled. The footer
// of the settled list page.
void campListCardBack(float x, float y, float depth, uint16_t scale_y, int32_t fade);
void campListFooter(float depth);
// The detail card's parts, each with depth, origin (px, py) and fade: the portrait's shadow, the
// portrait with its state badge (shifted by shift), the arcana name and title bar, the rank's help
// text, the footer, the profile box and text of a person, and the scrolling strip at the right edge.
void campDetailShade(float depth, float px, float py, int32_t fade);
void campDetailBadge(float depth, float px, float py, int32_t link, int32_t fade, float shift);
void campDetailTitle(float depth, float px, float py, int32_t arcana, int32_t fade);
void campDetailLevel(float depth, float px, float py, int32_t link, int32_t rank, int32_t fade);
void campDetailFooter(float depth, float px, float py, int32_t fade);
void campDetailPortrait(float depth, float px, float py, int32_t rank, int32_t person, int32_t fade);
void campDetailTicker(float depth, float px, float py, int32_t fade);
void h_campComuDrawLinkList(int32_t phase, float x, float y, float depth, const int32_t* list, int32_t count,
                            int32_t top, int32_t cursor, int32_t frame);
void h_campComuDrawLinkDetail(int32_t phase, float x, float y, float depth, const int32_t* list, int32_t top,
                              int32_t cursor, int32_t person, int32_t frame, int32_t detail);
// The detail card: one entrance frame (frame counter e, detail counter f) and the settled card.
void h_campComuDrawDetailEntrance(float x, float y, float depth, const int32_t* list, int32_t ignored, int32_t top,
                                  int32_t cursor, int32_t person, int32_t frame, int32_t detail);
void FUN_0013AFD0(float x, float y, float depth, const int32_t* list, int32_t ignored, int32_t top, int32_t cursor,
                  int32_t person, int32_t strip_fade);
void h_campComuDrawCardFrame(float x, float y, float depth, int32_t link, int32_t fade);
void h_campComuDrawArcanaCard(float x, float y, float depth, int32_t fade, int32_t link);
void h_campComuDrawDetailSemblanNames(float x, float y, float depth, int32_t link, int32_t selected, int32_t fade);
void FUN_00139DC0(float depth);

// What the screen takes from its neighbours; tests record them.
struct CampComuServices {
  void (*cue)(int32_t bank, int32_t channel, int32_t set, int32_t number);
  HCdvdRequest* (*request)(const char* path, int32_t archive);
  int32_t (*is_loaded)(HCdvdRequest* request);
  void* (*member)(HCdvdRequest* request, int32_t index, uint32_t* size);
  int32_t (*drop)(HCdvdRequest* request);
  GuestAddress (*make_set)(GuestAddress image);  // func_00112420
  int (*set_loaded)(GuestAddress set);           // H_Maestro_00111f30
  void (*destroy_set)(GuestAddress set);         // func_001124b0
  GuestAddress (*texture_request)(const char* name, int32_t line);
  GuestAddress (*take_result)(GuestAddress load, int32_t* done);
  int (*destroy_texture)(void* texture);
  KwlnTask* (*free_later)(GuestAddress load, HCdvdRequest* request);
  void (*install_handle)(int32_t slot, void* image);
  void (*release_handle)(int32_t slot);
  void (*log)(const char* text);    // the game's printf
  void (*debug)(const char* text);  // the game's debug print
  const char* (*card_name)(int32_t k);
  void (*entrance)(float x, float y, float depth, const int32_t* list, int32_t count, int32_t top, int32_t cursor,
                   int32_t frame);
  void (*steady)(float x, float y, float depth, const int32_t* list, int32_t count, int32_t top, int32_t cursor,
                 int32_t fade);
  void (*steady_copy)(float x, float y, float depth, const int32_t* list, int32_t count, int32_t top,
                      int32_t cursor, int32_t fade);
  void (*detail)(float x, float y, float depth, const int32_t* list, int32_t ignored, int32_t top, int32_t cursor,
                 int32_t person, int32_t frame, int32_t detail);
};
void h_campUseComuServices(const CampComuServices* services);  // null: the program's own

// What the list page and the detail card draw through; tests record them.
struct CampComuDrawServices {
  void (*sprite)(GuestAddress set, int32_t frame, float x, float y, int32_t fade, float depth);  // func_001159f0
  void (*sprite_scaled)(GuestAddress set, int32_t frame, float x, float y, int32_t fade, uint16_t scale_x,
                        uint16_t scale_y, float depth);
  void (*sprite_dim)(GuestAddress set, int32_t frame, float x, float y, int32_t fade, int32_t dim,
                     float depth);  // func_00115ad0
  void (*sprite_tint)(GuestAddress set, int32_t frame, float x, float y, int32_t fade, int32_t red, int32_t green,
                      int32_t blue, float depth);  // func_00115bc0
  void (*quad)(float depth, uint32_t rgba, float x, float y, int32_t width, int32_t height,
               GuestAddress texture);  // func_001140d0
  void (*texel_quad)(int32_t mode, float depth, uint32_t rgba, float x, float y, float u, float v, int32_t width,
                     int32_t height, GuestAddress texture);  // func_00114e70
  int32_t (*text)(float x, float y, float depth, uint32_t colour, int32_t style, int32_t size, const char* text,
                  int32_t flags);
  int32_t (*text_spaced)(float x, float y, float depth, uint32_t colour, int32_t style, int32_t size,
                         const char* text, int32_t flags, int32_t spacing);
  int32_t (*help)(int32_t x, int32_t y, int32_t depth, uint32_t colour, int32_t size, int32_t style, int32_t kind,
                  int32_t value);
  int32_t (*help_flags)(int32_t x, int32_t y, int32_t depth, uint32_t colour, int32_t size, int32_t style,
                        int32_t flags, int32_t kind, int32_t value);
  int (*widescreen)();
  const char* (*full_name)(int32_t id);
  void (*render_state)(uint32_t state, uint32_t value);
  int (*gs_state)(int32_t state, uint32_t value);
  void (*triangle)(const float (&xy)[3][2], float z, float recip_z);  // black, untextured strip
  float (*near_z)();
  float (*recip_near)();  // 1 / the main camera's near plane
};
void h_campUseComuDrawServices(const CampComuDrawServices* services);  // null: the program's own
const CampComuDrawServices& campComuDraw();
