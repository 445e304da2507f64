// Card reward: the cards won during one card game, registered as they are picked, and their grant
// when the game ends (won cards shown, Semblans settled against the stock, suit cards applied).
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/Social/gc_model.h"
#include "Main/Social/gc_pose.h"
#include "Main/dat_record.h"
#include "platform/runtime/guest_memory.h"

struct ScrProcessRecord;
struct SflConditionRow;

constexpr int32_t kBrRewardMax = 8;
constexpr int32_t kBrRewardStats = 5;
// flags bits.
constexpr uint32_t kBrRewardActive = 0x1, kBrRewardFirstFrame = 0x2, kBrRewardSemblans = 0x8,
                   kBrRewardNoRoom = 0x10, kBrRewardSuits = 0x20, kBrRewardLastMessage = 0x40,
                   kBrRewardTextures = 0x80, kBrRewardFadeA = 0x100, kBrRewardFadeB = 0x200,
                   kBrRewardShown = 0x400, kBrRewardCupEffect = 0x800;
// Entry kinds.
constexpr int32_t kBrRewardSemblan = 0, kBrRewardSuit = 1;
constexpr int32_t kBrRewardModePlain = 0, kBrRewardModePresented = 1;

struct BrRewardEntry {
  int32_t kind;
  int32_t suit;  // a Semblan card's id as i16 in the first half of the word
  int32_t value;
  PscModel model;
  GcPose pose;
};

struct BrRewardFade {
  int32_t kind;  // 0 in, 1 out
  int32_t alpha;  // 0..256
  int32_t frame;  // 0..30
};

struct BrRewardWork {
  uint32_t flags;
  int32_t state;
  int32_t mode;
  int32_t expPercent;
  int32_t suitList[kBrRewardMax];
  int32_t semblanList[kBrRewardMax];
  BrRewardEntry entries[kBrRewardMax];
  int32_t entryCount;
  int16_t released[kBrRewardMax];
  int16_t added[kBrRewardMax];
  int32_t releasedCount;
  int32_t addedCount;
  int32_t suitPos;
  int32_t semblanPos;
  int32_t releasedPos;
  int32_t addedPos;
  int32_t suitCount;
  int32_t semblanCount;
  DatEquipEntry equipment[kBrRewardMax];
  int32_t equipmentCount;
  GuestAddress script;
  BrRewardFade fadeA;
  BrRewardFade fadeB;
  GuestAddress cupEffect;
  int32_t suitSubState;
  int32_t stats[kBrRewardStats][2];  // {stat, points}
  int32_t statPos;
  int32_t statCount;
};


void brRewardInit(void* work);
void brRewardShutdown();
int32_t brRewardRegisterEntry(const int32_t* card);
int32_t brRewardHasEntry(const int32_t* card);
void sflResult001f9630();
int32_t brRewardCupCardIsUseful(int32_t value);
void brRewardStart();
void brRewardUpdate();
void brRewardDraw();
int32_t brRewardIsActive();
int32_t brRewardGetExpPercent();
void sflResult001f9770(uint16_t* ids, int32_t* count);
void sflResult001f9800(uint16_t* ids, int32_t* count);
// One step of the reward's current state (the lay-out, messages, selection and suit cards).
void brRewardStepState(BrRewardWork* work);
// The shown cards' colours, positions and faces after the step (presented mode).
void brRewardShowCards(BrRewardWork* work);
// The bound work (asserts and answers null when none is bound).
BrRewardWork* brRewardBoundWork();

// What the reward calls of the data store, the result screen, the card textures, the card models
// and the script interpreter (tests put recording stand-ins here).
struct BrRewardCalls {
  int32_t (*hp)(int32_t id);               // datGetHp
  int32_t (*max_hp)(int32_t id);           // datGetMaxHp
  int32_t (*sp)(int32_t id);               // datGetSp
  int32_t (*max_sp)(int32_t id);           // datGetMaxSp
  uint32_t (*bad_status)(int32_t id);      // datGetBadStatusNoDown
  int32_t (*condition)(int32_t id);        // datGetPhysicalCondition
  void (*party)(uint16_t* ids, int32_t* count);  // brRootGetPartyIds
  const SflConditionRow* (*cup_rows)();    // func_00209d00
  void (*release_suit)(int32_t suit, int32_t value);  // gcResReleaseSuitCardTexture
  void (*release_semblan)(int32_t id);     // gcResReleaseSemblanCardTexture
  void (*release_script)(ScrProcessRecord* process);  // scrReleaseScript
  void (*draw_model)(PscModel* model);     // pscModelDraw
};
// Replaces the calls (null: the neighbours' own again).
void brRewardUseCalls(const BrRewardCalls* calls);
const BrRewardCalls& brRewardCalls();
// Whether Cup effect e (0..12) would do something now.
bool brRewardCupConditionHolds(int32_t e);

// What the reward's flow calls of its neighbours: the card textures and the table's cards, the
// presentation of one won card, the message window, the closing script, the Semblan selection, the
// field archives, the Cup effect, the sound and the random generator (tests put recording
// stand-ins here).
struct BrRewardFlowCalls {
  void (*request_suit)(int32_t suit, int32_t value);  // gcResRequestSuitCardTexture
  void (*request_semblan)(int32_t id);                // gcResRequestSemblanCardTexture
  int32_t (*textures_pending)();                      // gcResHasPendingRequests
  void (*cards_return)();                             // sflCard00259310
  int32_t (*cards_returning)();                       // sflCard00259380
  void (*cards_reset)();                              // sflCardResetAllNodes
  void (*cards_end_render)();                         // sflCardEndRender
  void (*set_up_card)(BrRewardEntry* entry);          // model and pose of a shown card
  void (*turn_card)(BrRewardEntry* entry);            // its sprite scale and half turn again
  void (*place_card)(BrRewardEntry* entry, float x);  // at screen x (y 184)
  void (*move_card)(BrRewardEntry* entry, float x);   // eases to screen x over 20 frames
  void (*show_card)(BrRewardEntry* entry, int32_t alpha);  // colour, position from its pose, face
  const void* (*message_data)();                     // sflResGetBaseSpriteData
  int32_t (*window_open)(void* image);               // nmMesWindowOpenCurrent
  int32_t (*window_message)(int32_t record);         // nmMesWindowRequestCurrentMessage
  void (*window_update)(int32_t close);              // nmMesWindowUpdateCurrent
  int32_t (*window_state)();                         // nmMesWindowCurrentOpenState
  int32_t (*window_close)(int32_t close);            // nmMesWindowCloseCurrent
  int32_t (*window_destroy)();                       // fclDestroyMessage
  void (*window_string)(int32_t slot, const char* text);           // nmMesWindowSetCurrentString
  void (*window_value)(int32_t slot, int32_t kind, int32_t value);  // nmMesWindowSetCurrentValue
  ScrProcessRecord* (*script_start)(void* image, uint32_t bytes);  // scrStartScriptFirstPrcd
  int32_t (*script_trace)(ScrProcessRecord* process);               // scrForceTraceCode
  int32_t (*packs_loaded)();                          // Q_Fldrc_ArePacksLoaded
  void (*destroy_archives)();                         // Q_Fldrc_DestroyArchives
  void (*psel_add)(int32_t id);                       // sflPselAddIncomingSemblan
  void (*psel_open)();                                // sflPselOpen
  int32_t (*psel_running)();                          // func_002168a0
  void (*psel_kept)(int16_t* ids, int32_t* count);    // func_00217410
  void (*psel_released)(int16_t* ids, int32_t* count);  // func_002174d0
  void (*psel_close)();                               // sflPselClose
  GuestAddress (*cup_create)();                       // the Cup effect from base data file 1
  void (*cup_place)(GuestAddress effect);             // colour, scale, position, step, queue
  void (*cup_destroy)(GuestAddress effect);           // FUN_0034fcf0
  int32_t (*equip_rolled)(int32_t item, DatEquipEntry* out);  // datCreateEquipmentRolled
  int32_t (*equip_ranked)(int32_t item, int32_t rank, int32_t effect, DatEquipEntry* out);  // datCreateEquipmentWithRank
  void (*cue)(int32_t a, int32_t b, int32_t c, int32_t d);  // sdkSndStartStream
  uint32_t (*random)();                               // SgpRandom
};
void brRewardUseFlowCalls(const BrRewardFlowCalls* calls);  // null: the neighbours' own
const BrRewardFlowCalls& brRewardOwnFlowCalls();              // the neighbours' own

// The card game's closing script image (game data whose place is not known: no script unless a
// test plants one; the reward then ends as if the script had finished).
const void* brRewardScriptImage(uint32_t* bytes);
void brRewardUseScriptImage(const void* image, uint32_t bytes);  // null: the default again
