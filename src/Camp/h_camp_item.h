// The pause menu's item screen "H_CampNewItem" (items, the hero's equipment bag and key items, the
// party and Semblan target lists) and the equipment list records the item screen and the
// script-opened status and trade panels build from the data store.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Presentation/mix_transition.h"
#include "platform/runtime/guest_memory.h"

struct KwlnTask;
struct HCdvdRequest;
struct DatSemblan;
struct DatUsableRecord;
struct CampRootDrawWork;

// Words of the pause menu's globals that the item screen keeps: the banner's scroll offset and
// the id of the item being used (16 bits).
constexpr GuestAddress kCampItemBannerScroll = 0x7CDF90;
constexpr GuestAddress kCampUsedItemId = 0x7CDF94;

// ---- Equipment lists ----
struct CampEquipListRow {
  int32_t itemId;       // -1 in a row never filled
  int32_t source;       // bag index, member entry index, or 4096 + collected entry; -1 never filled
  int32_t reserved;
  int32_t collected;    // discard list: the row comes from the collected-equipment list
  int32_t discardable;  // discard list: the piece may be discarded
  int32_t kind;         // kind bit index (the equip-candidate list: the raw kind mask)
  uint8_t effect, rank, category, pad;
  uint16_t attack, accuracy, defense, evasion;
};
static_assert(sizeof(CampEquipListRow) == 36 && offsetof(CampEquipListRow, effect) == 24 &&
              offsetof(CampEquipListRow, attack) == 28 && offsetof(CampEquipListRow, evasion) == 34);

constexpr int32_t kCampEquipListRows = 320, kCampEquipKinds = 21;
constexpr int32_t kCampCollectedSource = 4096;
struct CampEquipList {
  int32_t reserved0[3];
  int32_t kindStart[kCampEquipKinds];  // first row of each kind bit (the worn-equipment list)
  int32_t reserved1;
  CampEquipListRow rows[kCampEquipListRows];
  int32_t count;
  int32_t cursorRow;  // within the visible window; the owner's
  int32_t topRow;     // first row shown; the owner's
};
static_assert(sizeof(CampEquipList) == 11632 && offsetof(CampEquipList, rows) == 100 &&
              offsetof(CampEquipList, count) == 11620);

// A zero-filled list from the engine allocator with every row marked never filled; null when the
// allocation fails. Freed with the engine's free function.
CampEquipList* h_campNewEquipmentList();
// The hero's bag by item id; the row count (callers do not use it).
int32_t h_campBuildEquipmentList(CampEquipList* list);
// The piece `character` wears in `slot`, then the bag entries it may wear there; the row count.
int32_t FUN_0013c240(CampEquipList* list, int32_t character, int32_t slot);
// The four pieces `member` wears, grouped by kind bit.
int32_t FUN_0013cf80(int32_t member, CampEquipList* list);
// The collected equipment, then the whole bag; the list's address.
GuestAddress FUN_0013c780(CampEquipList* list);
// The kind bit index of an item id from its static record.
int32_t FUN_0013c6a0(int32_t item_id);
// Empties the bag entry under the cursor, rebuilds the list and pulls cursor and top row back.
int32_t FUN_00141590(CampEquipList* list);

// ---- Item screen ----
struct CampItemRow {
  int32_t itemId;
  int32_t count;
};
constexpr int32_t kCampItemListRows = 300;
struct CampItemList {
  int32_t reserved[3];
  CampItemRow rows[kCampItemListRows];
  int32_t count;
  int32_t cursorRow;
  int32_t topRow;
};
static_assert(sizeof(CampItemList) == 2424 && offsetof(CampItemList, count) == 2412);

constexpr int32_t kCampItemTabSlots = 80, kCampEquipTabSlots = 40, kCampKeyTabSlots = 40;
struct CampItemWork {
  uint32_t state;          // 0 to 30
  int32_t frame;           // entrance frame
  GuestAddress request;    // "camp/camp_item.pak"
  int32_t partyTargets[4];  // character ids, the hero first
  int32_t partyCount;
  int32_t semblanTargets[12];  // stock slots
  int32_t semblanCount;
  int32_t partyCursor;  // -2: the whole party
  int32_t semblanCursor;
  uint16_t skillKind;
  uint16_t pad;
  MixTransition banner;
  GuestAddress itemList, equipList, keyList;
  GuestAddress sets[3];
  GuestAddress itemSlots, equipSlots, keySlots;
};
static_assert(sizeof(CampItemWork) == 200 && offsetof(CampItemWork, request) == 8 &&
              offsetof(CampItemWork, partyCount) == 28 && offsetof(CampItemWork, semblanCount) == 80 &&
              offsetof(CampItemWork, skillKind) == 92 && offsetof(CampItemWork, banner) == 96 &&
              offsetof(CampItemWork, itemList) == 164 && offsetof(CampItemWork, sets) == 176 &&
              offsetof(CampItemWork, keySlots) == 196);

// The task's update (0 stay, -1 end) and destroy (the root makes the task, h_campCreateNewItemTask).
GuestAddress h_campUpdateNewItemTask(KwlnTask* task);
void h_campItemDestroyNewItemTask(KwlnTask* task);
// Draws the banner strip with the fade byte and advances the scroll; the new scroll offset.
int32_t h_campItemDrawBanner(int32_t fade);
// Uses the row under the list's cursor on party target `target` (0 to 3, -2 the whole party);
// 1 when it was used (and one consumed), else 0.
int32_t h_campItemUseSelectedOnTarget(CampItemList* list, int32_t target);
// One of the item under the list's cursor consumed; the row goes when it was the last.
void h_campItemConsumeSelected(CampItemList* list);
// The Semblan use of the item in kCampUsedItemId on stock slot `slot`: 1 when a stat was raised
// (and one consumed), 0 refused.
int32_t h_campItemUseOnSemblan(CampItemList* list, int32_t slot);

// The tabs' element drawers (one slot each; an element number without an entry draws nothing).
int32_t h_campItemDrawRecord(MixTransition* slot, uint32_t element, CampItemWork* work);
int32_t h_campItemDrawEquipmentRecord(MixTransition* slot, uint32_t element, CampItemWork* work);
int32_t h_campItemDrawKeyItemRecord(MixTransition* slot, uint32_t element, CampItemWork* work);

// The lists: the equipment list panel (also the trade panels') and its selected-row line, and the
// item screen's three tab lists. They draw one frame and change nothing.
void FUN_0013d1a0(float x, float y, float depth, const CampEquipList* list, int32_t fade);
void FUN_0013fca0(float x, float y, float depth, const CampEquipList* list, int32_t fade);
void h_campItemDrawItemList(float x, float y, float depth, const CampItemList* list, int32_t fade);
void h_campItemDrawKeyItemList(float x, float y, float depth, const CampItemList* list, int32_t fade);
void h_campItemDrawEquipmentList(float x, float y, float depth, const CampEquipList* list, int32_t fade);

// What the drawing takes from its neighbours; tests put recording stand-ins in their place.
struct CampItemDrawServices {
  GuestAddress (*font_set)(int32_t slot);  // H_Maestro_001120a0
  // One-shot sprites: plain, tinted (32, 67, 120), a dimmed digit (39 below the faded alpha).
  void (*sprite)(GuestAddress set, int32_t frame, float x, float y, int32_t fade, float depth);
  void (*tinted)(GuestAddress set, int32_t frame, float x, float y, int32_t fade, float depth);
  void (*dimmed)(GuestAddress set, int32_t frame, float x, float y, int32_t fade, float depth);
  void (*rect)(float depth, uint32_t colour, float x, float y, float width, float height);  // func_00113a30
  int32_t (*text)(float x, float y, float depth, uint32_t colour, int32_t style, int32_t font, const char* text,
                  int32_t flags, int32_t width);  // frFontDrawTextWidthScaled
  int32_t (*plain_text)(float x, float y, float depth, uint32_t colour, int32_t style, int32_t font, const char* text,
                        int32_t flags);  // frFontDrawText
  int32_t (*help)(int32_t x, int32_t y, int32_t depth, uint32_t colour, int32_t font, int32_t style, int32_t mode,
                  int32_t value);  // nmHelpMessageDraw
  const char* (*bag_item_name)(int32_t item);
  const char* (*item_name)(int32_t item, int32_t rank);
  DatSemblan* (*hero_semblan)(int32_t slot);
  int32_t (*total_stat)(const DatSemblan* semblan, int32_t stat);
  const char* (*semblan_name)(int32_t semblan);  // datSemblanGetRow
  const DatUsableRecord* (*use_record)(int32_t item);
  int32_t (*raises_stats)(int32_t skill);        // dat0017bf70
  int32_t (*raise)(int32_t skill, int32_t stat);  // FUN_0017bfa0
  int32_t (*hp)(int32_t character);
  int32_t (*sp)(int32_t character);
  int32_t (*max_hp)(int32_t character);
  int32_t (*max_sp)(int32_t character);
  int32_t (*level)(int32_t character);
  uint32_t (*bad_status)(int32_t character);
  int32_t (*condition)(int32_t character);
  const char* (*given_name)(int32_t character);
};
void h_campUseItemDrawServices(const CampItemDrawServices* services);  // null: the program's own

// The tab transitions: each starts the slides and fades of one change of the screen.
int32_t h_campItemOpenItemsTab(CampItemWork* work);
int32_t h_campItemCloseItemsTab(CampItemWork* work);
int32_t h_campItemOpenTargetList(CampItemWork* work);
int32_t h_campItemCloseTargetList(CampItemWork* work);
int32_t h_campItemMoveTargetHighlight(CampItemWork* work, int32_t previous);
int32_t FUN_00143ee0(CampItemWork* work);  // the Semblan target list opens
int32_t FUN_00144910(CampItemWork* work);  // it closes
int32_t FUN_00145350(CampItemWork* work, int32_t previous);  // its highlight moves
int32_t h_campItemSwitchItemsToEquipment(CampItemWork* work);
int32_t h_campItemSwitchEquipmentToItems(CampItemWork* work);
int32_t h_campItemCloseEquipmentTab(CampItemWork* work);
int32_t h_campItemSwitchEquipmentToKeyItems(CampItemWork* work);
int32_t h_campItemSwitchKeyItemsToItems(CampItemWork* work);
int32_t h_campItemSwitchItemsToKeyItems(CampItemWork* work);
int32_t h_campItemSwitchKeyItemsToEquipment(CampItemWork* work);
int32_t h_campItemCloseKeyItemsTab(CampItemWork* work);

// What the item screen takes from its neighbours; tests put recording stand-ins in their place.
struct CampItemServices {
  void (*cue)(int32_t bank, int32_t channel, int32_t set, int32_t number);
  int32_t (*is_loaded)(HCdvdRequest* request);
  void* (*member)(HCdvdRequest* request, int32_t index, uint32_t* size);
  int32_t (*drop)(HCdvdRequest* request);
  GuestAddress (*make_set)(GuestAddress image);  // func_00112420
  int (*set_loaded)(GuestAddress set);           // H_Maestro_00111f30
  void (*destroy_set)(GuestAddress set);         // func_001124b0
  // A queued sprite drawn at once (mode 1) with its fade byte and depth.
  void (*sprite)(GuestAddress set, int32_t frame, float x, float y, uint8_t fade, float depth);
  void (*picture)(float depth, uint32_t rgba, int32_t edge, float x, float y, int32_t width, int32_t height,
                  GuestAddress texture);  // func_00114450
  int (*widescreen)();
  void (*root_fade_out)(CampRootDrawWork* work, float depth);  // h_campDrawRootMenuEntriesFadeOut
  const DatUsableRecord* (*use_record)(int32_t item);          // datGetSkillCardRecord
  int32_t (*skill_kind)(int32_t skill);
  int32_t (*target_kind)(int32_t skill);
  int32_t (*can_take_effect)(int32_t user, int32_t target, int32_t skill, int32_t item);
  int32_t (*apply_skill)(int32_t user, int32_t target, int32_t skill, int32_t item);
  int32_t (*raise)(int32_t skill, int32_t stat);  // FUN_0017bfa0
  int32_t (*near_hero)(int32_t character);        // Q_FldEvent_IsCharNearHeroBeforeBtl
  int32_t (*explorable)();                        // Q_FldDungeon_IsCurrentFloorExplorable
  int32_t (*request_message)(int32_t message);
  int32_t (*queue_choice)(int32_t action);
  void (*default_choice)(int32_t choice);
  int32_t (*open_state)();
  int32_t (*choice)();
  int32_t (*release)();
  // The element drawers of the three tabs (items, equipment, key items).
  int32_t (*draw[3])(MixTransition* slot, uint32_t element, CampItemWork* work);
};
void h_campUseItemServices(const CampItemServices* services);  // null: the program's own
