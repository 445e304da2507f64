// The hero's battle command menu: its record inside the battle panel work block, its flags, and
// what it calls of its lists, the command panel and the battle. The operations the facade calls
// are declared in bp_cmd.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// The list cursor record shared by the battle menus (52 bytes).
struct BpList {
  uint32_t flags;  // bit 0 moved this call, bit 1 end latch, bit 2 cues enabled
  int32_t top;
  int32_t visibleRows;
  int32_t cursor;
  int32_t rowCount;
  uint8_t cues[8][4];  // {kind, first, second, third parameter}
};
static_assert(sizeof(BpList) == 52 && offsetof(BpList, cursor) == 12 && offsetof(BpList, cues) == 20);

// Prepares a list cursor's cue records for a new list (steps and wraps cue 0, page steps cue 5).
void bcmInitCommandPanelEntries(BpList* list);

namespace bcm {

constexpr uint32_t kWorkSize = 30656;

// Byte positions in the menu record (the input-script reader reads several of them).
constexpr uint32_t kFlags = 0;
constexpr uint32_t kPendingReleases = 4;
constexpr uint32_t kStartEvents = 8;
constexpr uint32_t kAvailable = 12;
constexpr uint32_t kState = 16;
constexpr uint32_t kSemblanSubState = 20;
constexpr uint32_t kSupportSubState = 24;
constexpr uint32_t kTacticsSubState = 28;
constexpr uint32_t kSupportKind = 32;
constexpr uint32_t kRootCursor = 36;
constexpr uint32_t kSkillRows = 40;       // 9 x {u32 flags, u16 skill id, u16}
constexpr uint32_t kConfirmedSkillText = 136;
constexpr uint32_t kItemIds = 156;        // 223 x u16
constexpr uint32_t kConfirmedItemText = 612;
constexpr uint32_t kSemblanRows = 616;    // 12 x {u16 id, u16, u32 level}
constexpr uint32_t kOperationRows = 736;  // 5 x 24 bytes
constexpr uint32_t kOperationRowSize = 24;
constexpr uint32_t kOperationRowCount = 936;
constexpr uint32_t kPanel = 1072;         // the command panel's record
constexpr uint32_t kPanelCommandEnabled = kPanel + 4624;  // u32 x 7
constexpr uint32_t kPanelAlpha = kPanel + 29204;          // f32
constexpr uint32_t kAnalysedUnit = 30292;
constexpr uint32_t kLists = 30296;        // 6 x BpList: skill, item, Semblan, operation, tactics, support
constexpr uint32_t kRootHelp = 30608;
constexpr uint32_t kTacticsHelp = 30612;
constexpr uint32_t kSupportHelp = 30616;
constexpr uint32_t kDescription = 30620;
constexpr uint32_t kDisabled = 30624;
constexpr uint32_t kOpacityCounter = 30628;

// State flags.
constexpr uint32_t kLocked = 0x1;
constexpr uint32_t kSkillTexts = 0x2, kItemTexts = 0x4, kSemblanTexts = 0x8, kOperationTexts = 0x10;
constexpr uint32_t kDecided = 0x20;
constexpr uint32_t kInputConsumed = 0x40;
constexpr uint32_t kNoSkill = 0x80, kNoItem = 0x100, kNoOperation = 0x200, kNoSemblan = 0x400;
constexpr uint32_t kAnalysisWanted = 0x4000, kSkill325Wanted = 0x8000, kHelpWanted = 0x10000;
constexpr uint32_t kAnalysisRunning = 0x20000, kSkill325Running = 0x40000, kHelpRunning = 0x80000;
constexpr uint32_t kDescriptionOwned = 0x800000;
constexpr uint32_t kRushDecision = 0x2000000, kWaitDecision = 0x4000000;
constexpr uint32_t kHidden = 0x8000000, kHiddenForAnalysis = 0x10000000;
constexpr uint32_t kSuspended = 0x20000000;
constexpr uint32_t kAnalysisFromRoot = 0x80000000;

// Available commands (byte 12).
constexpr uint32_t kAvSkill = 0x1, kAvItem = 0x2, kAvTactics = 0x4, kAvSemblan = 0x8, kAvEscape = 0x10,
                   kAvAttack = 0x20, kAvWait = 0x40;
// Disabled-command mask (byte 30,624).
constexpr uint32_t kDisAttack = 0x1, kDisSkill = 0x2, kDisItem = 0x4, kDisSemblan = 0x8, kDisEscape = 0x10,
                   kDisWait = 0x20, kDisOperation = 0x40;
// Start events (byte 8).
constexpr uint32_t kEvFusionOffer = 0x1, kEvTacticsTutorial = 0x2, kEvBasicTutorial = 0x4;

enum State : uint32_t { kRoot = 0, kFusionOffer = 9, kTacticsTutorial = 10, kBasicTutorial = 11 };

}  // namespace bcm

// The menu's own steps that its lists reuse.
void FUN_00201880();  // refresh the root display
void FUN_00201A50();  // open the root wheel (state 0)
void FUN_002078A0();  // open the fusion-spell offer (state 9)
void bcmStartTacticsTutorial();  // state 10
void bcmStartBasicTutorial();    // state 11

// 1 while the menu is locked or suspended.
int32_t FUN_00201AF0();

// The menu's record (null when none is bound).
uint8_t* bcm_work();

// What the menu calls outside its own logic; tests put recording stand-ins in their place.
struct BcmCalls {
  // The command panel.
  void (*panel_init)(void* work);
  void (*panel_destroy)();
  void (*panel_open_root)(int32_t command);
  void (*panel_close_root)();
  void (*panel_cursor_down)(int32_t command);
  void (*panel_cursor_up)(int32_t command);
  void (*panel_cursor_reset)();
  int32_t (*panel_transitioning)();
  void (*panel_draw)();
  void (*panel_submit)();
  void (*panel_hide_confirmed_skill)();
  void (*panel_hide_confirmed_item)();
  // The lists, operation rows and owned description text.
  void (*check_skill)();
  void (*check_item)();
  void (*build_operation_rows)();
  void (*check_semblan)();
  void (*open_skill_list)();
  void (*open_item_list)();
  void (*open_semblan_list)();
  void (*open_operation_rows)();
  void (*release_skill_texts)();
  void (*release_item_texts)();
  void (*release_semblan_texts)();
  void (*release_operation_texts)();
  void (*refresh_skill)();
  void (*refresh_item)();
  void (*refresh_semblan)();
  void (*refresh_operations)();
  void (*store_owned)(GuestAddress list);
  int32_t (*release_text)(GuestAddress list);  // at once
  void (*destroy_owned)();
  void (*update_list[6])();  // states 1 to 6
  // Texts and messages.
  GuestAddress (*message_line)(int32_t x, int32_t y, int32_t zero, int32_t lineOffset, int32_t slot, int32_t style,
                               int32_t handle, int32_t record);
  void* (*root_help_file)();
  void* (*tactics_help_file)();
  void* (*support_help_file)();
  int32_t (*mes_init)(void* file);
  void (*mes_destroy)(int32_t handle);
  void (*strip_message)(int32_t handle, int32_t id);
  void (*log)(const char* line);
  void (*cue)(int32_t bank, int32_t channel, int32_t set, int32_t number);
  // Neighbouring panels.
  void (*request_selection)(int32_t kind);
  void (*start_tactics_tutorial)(int32_t topic);
  int32_t (*tactics_tutorial_active)();
  void (*start_basic_tutorial)();
  int32_t (*basic_tutorial_active)();
  void (*party_hide)();
  void (*party_show)();
  const int16_t* (*fusion_spell)();
  int32_t (*fusion_unseen)(uint32_t spell);
  void (*open_offer)(uint32_t spell, int32_t first, int32_t second);
  int32_t (*offer_active)();
  void (*rush_hide)();
  void (*rush_show)();
  // The battle actions.
  int32_t (*rush_toggle_allowed)();
  void (*refuse[8])();  // by command kind: 1 attack, 2 skill, 3 item, 5 Semblan, 6 escape, 7 wait
  void (*timer_arm)(int32_t timer);
  void (*timer_disarm)(int32_t timer);
  void (*take_turn_of)(int32_t unitId);
  void (*assign_target)(int32_t unitId, int32_t targetUnitId);
  void (*set_tactic)(int32_t charId, int32_t tactic);
  // The party.
  int32_t (*takes_part)(int32_t dataId);
  uint32_t (*bad_status)(int32_t charId);
  uint16_t (*encounter)();  // the running battle's encounter id
};
const BcmCalls& bcm_default_calls();
void bcm_use_calls(const BcmCalls* calls);  // null: the real neighbours
const BcmCalls& bcm_calls();                // the calls in force

struct DatUnit;
struct DatSemblan;
struct DatUsableRecord;

// What the skill, item and Semblan lists take from the data store, the rules, the text service
// and the command panel; tests put recording stand-ins in their place.
struct BcmListCalls {
  DatUnit* (*hero_unit)();                      // the hero's battle data (null when absent)
  const DatSemblan* (*hero_semblan)();          // the hero's current Semblan
  const DatSemblan* (*stock)(int32_t slot);     // slot 0..11 of the hero's stock, null when empty
  const uint8_t* (*skill_entry)(int32_t skill);  // 44-byte skill table entry (skill <= 463)
  int32_t (*usability)(DatUnit* unit, int32_t skill);
  int32_t (*cost)(DatUnit* unit, int32_t skill);
  const DatUsableRecord* (*use_record)(int32_t item);
  int32_t (*item_count)(int32_t owner, int32_t item);
  int32_t (*card_skill)(int32_t item);
  int32_t (*icon)(int32_t skill);
  // A name's glyph list (kind 0 skill, 1 item, 2 Semblan) at (x, y) in a text style.
  GuestAddress (*name_text)(int32_t kind, int32_t id, int32_t x, int32_t y, int32_t style);
  void (*set_colour)(GuestAddress list, uint32_t colour);
  GuestAddress (*release_when_faded)(GuestAddress list);
  int32_t (*mes_handle)(int32_t window);
  void (*list_update)(BpList* list);
  void (*preview_load)(int32_t semblanId);
  void (*preview_set)(int32_t semblanId);
  void (*preview_destroy)();
  int32_t (*preview_loading)();
  void (*panel_open[3])();     // skill, item, Semblan page
  void (*panel_refresh[3])();  // the rows of that page
  void (*panel_close)();
  void (*panel_confirmed_skill)();
  void (*panel_confirmed_item)();
};
void bcm_use_list_calls(const BcmListCalls* calls);  // null: the real neighbours

// The lists' and operation rows' operations the menu calls.
void bcmCheckSkillCommandUsable();
void FUN_00202C90();  // item availability
void bcmCheckSemblanCommandUsable();
void bcmBuildOperationRows();
void bcmCreateSkillList();
void bcmCreateItemList();
void bcmCreateSemblanList();
void FUN_00204480();  // open the operation rows
void bcmDestroySkillList();
void bcmDestroyCommandResources();  // the item texts
void FUN_00203B70();                // the Semblan texts
void FUN_00204BE0();                // the operation row texts
void FUN_002025E0();                // skill display
void FUN_002031C0();                // item display
void FUN_00203C30();                // Semblan display
void FUN_00204CC0();                // operation rows display
void bcmStoreOwnedResource(GuestAddress list);
void bcmDestroyOwnedResource();
// One frame of the menu in states 1 to 6.
void bcmUpdateSkillList();
void bcmUpdateItemList();
void bcmUpdateSemblanList();
void bcmUpdateOperationRows();
void bcmUpdateTacticsList();
void bcmUpdateSupportList();

// Confirming a skill or item, and closing the open list back to the wheel.
void bcmConfirmSkill();
void bcmConfirmItem();
void bcmFinishPanelTransition();
// Skill and item tests of the lists.
int32_t bcmIsItemUsable(int32_t skill);  // the skill has an icon
int32_t FUN_00207960(int32_t skill);     // its icon index
int32_t FUN_00205650(int32_t item);      // its use record allows the battle menu
int32_t FUN_002055F0(int32_t skill);     // a skill chosen from the menu
void bcmDestroyOwnedResourceImpl();

// The list cursor step (up/down with repeat, wrap and cues).
void bpListUpdate(BpList* list);

// Neighbouring panels of this folder.
void bseRequestSelection(int32_t kind);
void func_002518b0(int32_t topic);  // start the tactics tutorial
int32_t FUN_002519d0();             // the tactics tutorial is running
void bpTutaStart();
int32_t bpTutaIsActive();
int32_t func_00249650(uint32_t spellId);  // the spell is still to be announced
void bpRushRequestHide();
void bpRushClearHideRequest();
void* bpResGetTacticsMessage();
void* func_0021c640();  // the root-command help file
void* func_0021c6b0();  // the support help file

// The operation rows, the tactics list and the support list: their further steps.
void FUN_00204760();  // build the operation rows' texts
void FUN_00205000();  // rebuild them, recoloured
void FUN_00204AF0();  // apply every member row's tactic now; the row texts go when the panel is still
void bcmCreateTacticsList();
void FUN_002060B0();  // tactics list display
void FUN_00206170();  // tactics list texts and description line
void FUN_002063F0();  // confirm the tactic under the cursor
void FUN_002065A0();  // complete "Assign Target" with the chosen unit
void FUN_00205D60();  // leave the tactics list back to the rows
void FUN_00206310();  // release the tactics texts
void bcmCreateSupportList();
void FUN_00206F70();  // support list display
void FUN_00207010();  // support list texts and description line
void FUN_00207340();  // confirm the support row under the cursor
void FUN_00206E40();  // leave the support list
void FUN_00206EB0();  // release the support texts
void bcmPlayRandomPartyVoice();
void func_00208860(int32_t charId);  // the member's acknowledgement voice

struct DatSemblan;

// What the operation rows, the tactics list and the support list take from the data store, the
// battle actions, the text service, the message window, the command panel and the requests;
// tests put recording stand-ins in their place.
struct BcmTacticsCalls {
  int32_t (*ai_tactic)(int32_t charId);
  int32_t (*timer_running)(int32_t timer);
  int32_t (*help_state)();  // the battle actions' help-request state, 0 or 1 to 3
  const char* (*given_name)(int32_t charId);
  const char* (*full_name)(int32_t charId);
  const char* (*skill_name)(int32_t skill);
  const DatSemblan* (*semblan_of)(int32_t charId);
  // A text's glyph list at (x, y) (1/16 and 1/8 pixel) in a text style.
  GuestAddress (*text)(const char* text, int32_t x, int32_t y, int32_t style);
  void (*set_colour)(GuestAddress list, uint32_t colour);
  void (*list_update)(BpList* list);
  // The command panel.
  void (*panel_open_rows)();
  void (*panel_refresh_rows)();
  void (*panel_close)();
  void (*panel_open_sub)();
  void (*panel_refresh_sub)();
  void (*panel_close_sub)();
  int32_t (*panel_sub_moving)();
  // The selection and analyze requests.
  int32_t (*selection_pending)();
  int32_t (*selection_cancelled)();
  int32_t (*selection_result)();
  void (*request_analyze)(int32_t unitId);
  int32_t (*analyze_pending)();
  int32_t (*unit_data_id)(int32_t unitId);
  uint32_t (*analysed)(int32_t dataId);
  // The support character's lines and message window.
  void (*speak)(int32_t speaker, int32_t line);
  void (*stop_record)();
  void (*stop_command_record)();
  void* (*support_messages)();
  int32_t (*open_current)(void* image);
  int32_t (*request_message)(int32_t record);
  int32_t (*queue_choice)(int32_t record);
  void (*update_current)(int32_t mode);
  int32_t (*open_state)();
  int32_t (*choice)();
  int32_t (*destroy_message)();
  // Member voices.
  int32_t (*voice_flag)(int32_t charId);
  void (*play_voice)(int32_t voice);
  uint32_t (*random)();
};
const BcmTacticsCalls& bcm_default_tactics_calls();
void bcm_use_tactics_calls(const BcmTacticsCalls* calls);  // null: the real neighbours
