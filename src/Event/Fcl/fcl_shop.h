// Facilities: the shops and the request counter. The shop is a node sequence whose extra area is
// the shop record; three tasks step and draw it; script commands open, await and close it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct DatStockSnapshot;
struct KwlnTask;

int32_t fclShopRequestWantsEnemyDefeat(int32_t request, int32_t enemy);
// The request's 16-bit order key.
int32_t FUN_00403740(int32_t request);
// Draw a request's first and second help message.
int32_t FUN_00403130(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g);
int32_t FUN_00403220(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g);
// The buy list of a shop type, or null.
void* fclShopCreateBuyList(int32_t type, int32_t mode);
// Fills the stock snapshot of a shop type.
void FUN_003eff00(int32_t type, DatStockSnapshot* out);

// ---- Shop types and guest words ----
enum FclShopType : int32_t {
  kFclShopWeapon = 0,
  kFclShopAccessory = 1,
  kFclShopDrugstore = 2,
  kFclShopCompany = 3,
  kFclShopAntique = 4,
  kFclShopSouvenir = 5,
  kFclShopLot = 6,
  kFclShopCombine = 7,
  kFclShopElevatorGirl = 8,
};
// The type given to the last open command (-1 after an invalid one).
constexpr GuestAddress kFclOpenFacilityWord = 0x7CDA00;
// The open shop's NmSeq context, 0 while no shop is open.
constexpr GuestAddress kFclShopContextWord = 0x7CE688;
// Types with a 3D room of their own: opened through the Facility sequence, faded and scored.
constexpr bool fclShopHasOwnRoom(int32_t type) { return type == 0 || type == 1 || type == 2 || type == 4; }

// ---- The shop record: the extra area of the shop's NmSeq context ----
struct FclShopMessageSlot {
  GuestAddress request;  // HCdvdRequest
  GuestAddress image;
};
struct FclShopContext {
  int32_t type;
  int32_t state;
  uint32_t flags;
  uint32_t unused12;
  GuestAddress rootNode, buyNode, sellNode, talkNode, unused32, tradeNode, armsCombineNode, questNode,
      questCancelNode, bookNode, bookRegistNode, helpNode, bgNode, moneyNode, subtitleNode, loadNode;
  uint8_t unused80[8];
  GuestAddress packageRequest;
  GuestAddress packageData;
  FclShopMessageSlot messageSlots[3];
  uint8_t unused120[8];
  GuestAddress task;
  GuestAddress statusTask;
  uint8_t unused136[2];
  int16_t requestId;
  int16_t handledRequests[4];
  GuestAddress cardEffectTask;
  GuestAddress panelStream;
};
static_assert(sizeof(FclShopContext) == 156 && offsetof(FclShopContext, rootNode) == 16 &&
              offsetof(FclShopContext, tradeNode) == 36 && offsetof(FclShopContext, loadNode) == 76 &&
              offsetof(FclShopContext, packageRequest) == 88 && offsetof(FclShopContext, messageSlots) == 96 &&
              offsetof(FclShopContext, task) == 128 && offsetof(FclShopContext, requestId) == 138 &&
              offsetof(FclShopContext, handledRequests) == 140 && offsetof(FclShopContext, cardEffectTask) == 148 &&
              offsetof(FclShopContext, panelStream) == 152);
constexpr uint32_t kFclShopRankUpPending = 0x01, kFclShopHandInActive = 0x02, kFclShopSaleOffered = 0x04,
                   kFclShopExpiredHandled = 0x08, kFclShopHandInGreeted = 0x10, kFclShopFrontPass = 0x20;

// The work header at the start of every shop node's work area.
struct FclShopNodeWork {
  int32_t result;
  uint32_t flags;
};
static_assert(sizeof(FclShopNodeWork) == 8);
constexpr uint32_t kFclShopNodeResultReady = 0x01, kFclShopNodeHeld = 0x02, kFclShopNodeMadeSomething = 0x08;

// ---- Script commands (rows 42, 43, 44 of the script command table) ----
int32_t fclShopScriptOpen();
int32_t fclShopScriptWait();
int32_t fclShopScriptClose();

// ---- Opening and lifecycle ----
int32_t fclShopStart(int32_t type);
// Creates the shop record and its three tasks; returns the "fclShopDraw2" task.
GuestAddress fclShopCreateTasks(int32_t type);
GuestAddress fclShopCreateContext(int32_t type);
// The task updates give the next update as a host pointer to its guest word (null to keep the
// update, the end marker's place to end the task), registered "pp"; the kernel's "ip" call site
// reaches them through an adapter that turns it back into the guest word.
void* fclShopUpdateTask(KwlnTask* task);
void* fclShopUpdateDrawTask(KwlnTask* task);
void* fclShopUpdateDraw2Task(KwlnTask* task);
int32_t FUN_003e0920();
// The shop's NmSeq context (host address), or null.
void* fclShopGetContext();
int32_t fclShopReleaseResources(void* context);
int32_t fclShopDestroy();
// Non-zero while a shop facility is running.
int32_t fclShopIsActive();
int32_t fclShopUpdateContext();
int32_t fclShopDrawContext();
int32_t fclShopIsSaleOffered();
int32_t fclShopGetMode();
int32_t fclShopTestFlags(uint32_t mask);
int32_t fclShopGetShownMoney();
// The open shop's record, or null (the extra area of the context word's sequence).
FclShopContext* fclShopRecord();

// ---- The shop sequence (the NmSeq driver) and its node protocol ----
int32_t fclShopUpdateSequence(void* context);
// The root menu's reopening after a sub-screen (the root menu's own rules).
GuestAddress fclShopRootNodeReopen(FclShopContext* shop);
GuestAddress fclShopLoadNodeStart(FclShopContext* shop);
int32_t fclShopLoadNodeTakeResult(FclShopContext* shop);
void* fclShopRootNodeStart(FclShopContext* shop);
int32_t fclShopRootNodeTakeResult(FclShopContext* shop);
void* fclShopBuyNodeStart(FclShopContext* shop);
int32_t fclShopBuyNodeTakeResult(FclShopContext* shop);
void* fclShopSellNodeStart(FclShopContext* shop);
int32_t fclShopSellNodeTakeResult(FclShopContext* shop);
void* fclShopArmsCombineNodeStart(FclShopContext* shop);
int32_t fclShopArmsCombineNodeTakeResult(FclShopContext* shop);
void* fclShopTradeNodeStart(FclShopContext* shop);
int32_t fclShopTradeNodeTakeResult(FclShopContext* shop);
void* fclShopQuestNodeStart(FclShopContext* shop);
int32_t fclShopQuestNodeTakeResult(FclShopContext* shop);
void* fclShopQuestCancelNodeStart(FclShopContext* shop);
int32_t fclShopQuestCancelNodeTakeResult(FclShopContext* shop);
void* fclShopBookNodeStart(FclShopContext* shop);
int32_t fclShopBookNodeTakeResult(FclShopContext* shop);
void* fclShopBookRegistNodeStart(FclShopContext* shop);
int32_t fclShopBookRegistNodeTakeResult(FclShopContext* shop);
void* fclShopHelpNodeStart(FclShopContext* shop);
int32_t fclShopHelpNodeTakeResult(FclShopContext* shop);
void* fclShopTalkNodeStart(FclShopContext* shop);
int32_t fclShopTalkNodeTakeResult(FclShopContext* shop);
GuestAddress fclShopMoneyNodeStart(FclShopContext* shop);
GuestAddress fclShopSubtitleNodeStart(FclShopContext* shop);
GuestAddress fclShopBgNodeStart(FclShopContext* shop);
int32_t fclShopGetSocialLinkLevel(int32_t type);
int32_t fclShopGetTierMessage(int32_t type, int32_t index);
int32_t fclShopAdvanceSocialLink(int32_t type);
int32_t fclShopHasCombineMaterial();
// The social link of a shop type (15, 3, 2), -1 for types without one.
int32_t fclShopSocialLink(int32_t type);

// ---- Neighbours of the shop that later screens provide ----
// Screen panels.
void fclShopPlayScreenPanel(FclShopContext* shop, int32_t panel, int32_t kind);
void fclShopDrawScreenPanel(void* stream, void* panel, void* arg);
// Sequence helpers.
int32_t fclShopHasSale(int32_t type);
int32_t fclShopCheckDelivery(uint8_t* copy);
int32_t fclShopGetChatterMessage();
int32_t fclShopHasLinkRankUp(int32_t type);
int32_t fclShopAddLinkPoints(int32_t type, int32_t value);
int32_t fclShopIsSkillFlagNew(int32_t item);
int32_t fclShopSetSkillFlag(int32_t item);
void fclShopRequestBgCue(FclShopContext* shop, int32_t cue);
int32_t fclShopIsBgCueRunning();
// Requests.
int32_t fclShopHasExpiredRequest();
int32_t fclShopRemoveExpiredRequests();
int32_t fclShopRequestRequirementMet(int32_t request);
int32_t fclShopRequestConsumeRequirement(int32_t request, int32_t mode);
int32_t fclShopRequestGiveReward(int32_t request, int32_t mode);
void fclShopCompleteRequest(int32_t request);
int32_t fclShopHasOtherReadyRequest(const int16_t* requests, int32_t count);
int32_t fclShopPrepareHandInMessage(int32_t request);
int32_t fclShopPrepareRewardMessage(int32_t request);
uint32_t fclShopGetRequestRewardMoney(int32_t request);
// Catalogue: the greeting picker, the shop's catalogue index row and its tier row.
int32_t FUN_003f0830(int32_t type);
GuestAddress fclShopEntriesRow(int32_t row);
GuestAddress fclShopGetTier(GuestAddress data, int32_t link);

// What the shop asks of the rest of the program (tests put stand-ins here; null restores these).
struct FclShopCalls {
  // Sequences, screen and sound.
  void (*change_seq)(int32_t seq, const void* parameters, uint32_t size, int32_t mark);
  int32_t (*fade_in)();
  int32_t (*fade_out)();
  void (*fade_set_type)(int16_t type);
  int32_t (*fade_out_done)();
  int32_t (*play_bgm)(int32_t track);
  void (*scene_destroy)();
  void (*sound)(int32_t slot, int32_t channel, int32_t set, int32_t cue);
  // The fusion facility.
  void (*combine_start)();
  void (*combine_destroy)();
  int32_t (*combine_running)();
  // The current message window.
  void (*mes_update_release)();
  int32_t (*mes_request)(int32_t record);
  int32_t (*mes_open_state)();
  int32_t (*mes_release)();
  int32_t (*mes_open)(void* image);
  int32_t (*mes_queue_choice)(int32_t n);
  void (*mes_default_choice)(int32_t n);
  int32_t (*mes_choice)();
  int32_t (*mes_busy)();
  void (*mes_set_string)(int32_t slot, const char* text);
  void (*mes_set_value)(int32_t slot, int32_t kind, int32_t value);
  // Panels, background and the counter's rules.
  void (*play_panel)(FclShopContext* shop, int32_t panel, int32_t kind);
  void (*draw_panel)(GuestAddress stream, GuestAddress panel, GuestAddress arg);
  void (*request_cue)(FclShopContext* shop, int32_t cue);
  int32_t (*cue_running)();
  int32_t (*has_sale)(int32_t type);
  int32_t (*greeting)(int32_t type);
  int32_t (*new_stock)(int32_t type);
  int32_t (*check_delivery)(uint8_t* copy);
  int32_t (*chatter)();
  int32_t (*link_rank_up)(int32_t type);
  int32_t (*add_link_points)(int32_t type, int32_t value);
  int32_t (*skill_flag_new)(int32_t item);
  int32_t (*set_skill_flag)(int32_t item);
  int32_t (*has_expired)();
  int32_t (*remove_expired)();
  int32_t (*requirement_met)(int32_t request);
  int32_t (*consume)(int32_t request, int32_t mode);
  int32_t (*give_reward)(int32_t request, int32_t mode);
  void (*complete)(int32_t request);
  int32_t (*other_ready)(const int16_t* requests, int32_t count);
  int32_t (*hand_in_message)(int32_t request);
  int32_t (*reward_message)(int32_t request);
  uint32_t (*reward_money)(int32_t request);
  int32_t (*tier_message)(int32_t type, int32_t index);
  int32_t (*advance_link)(int32_t type);
  int32_t (*has_material)();
  KwlnTask* (*card_effect)(KwlnTask* parent, int32_t card, int32_t rank_up, int32_t priority);
  GuestAddress (*root_reopen)(FclShopContext* shop);
};
void fclShopUseCalls(const FclShopCalls* calls);
const FclShopCalls& fclShopCalls();

