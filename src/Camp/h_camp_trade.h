// The trade panels that event scripts open over the field: the equipment swap "H_CampTradeDraw"
// (a member's equipment exchanged with the hero's bag) and the collected-items transfer with its
// discard panel (also "H_CampTradeDraw") when the bag cannot take everything.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;
struct HCdvdRequest;
struct CampEquipList;

// The panels' shared words: the running swap panel, the running discard panel.
constexpr GuestAddress kCampSwapTaskWord = 0x7CDF80;
constexpr GuestAddress kCampDiscardTaskWord = 0x7CDF7C;
// The item screen's two sprite-set words (shared slots 4 and 5) that the list drawers draw with.
constexpr GuestAddress kCampItemSetWordA = 0x833A50, kCampItemSetWordB = 0x833A54;
constexpr uint32_t kCampTradePriority = 6335;

// The swap panel's work (40 bytes).
struct CampEquipmentSwapWork {
  int32_t state;  // 0 to 7
  int32_t unused;
  int32_t counter;  // the fades' frames
  int32_t member;   // the equipment owner
  GuestAddress request;  // "camp/camp_item.pak"
  GuestAddress setA, setB;
  GuestAddress memberList, candidateList;  // CampEquipList
  GuestAddress setupTask;  // the camp resource task made for the panel, 0 when one ran already
};
static_assert(sizeof(CampEquipmentSwapWork) == 40 && offsetof(CampEquipmentSwapWork, member) == 12 &&
              offsetof(CampEquipmentSwapWork, memberList) == 28 && offsetof(CampEquipmentSwapWork, setupTask) == 36);

// The discard panel's work (36 bytes).
struct CampItemDiscardWork {
  int32_t state;  // 0 to 7
  int32_t unused;
  int32_t counter;
  GuestAddress request;  // "camp/camp_drop.pak"
  GuestAddress setA, setB;
  GuestAddress list;  // CampEquipList: the collected equipment, then the bag
  GuestAddress setupTask;
  GuestAddress stockOver;  // the "stock over bg" background
};
static_assert(sizeof(CampItemDiscardWork) == 36 && offsetof(CampItemDiscardWork, list) == 24 &&
              offsetof(CampItemDiscardWork, stockOver) == 32);

// Script commands 321, 322, 324 and 325: 1 done, 0 run again next frame.
int32_t h_campTradeScrCmd_START_EQUIPMENT_SWAP();
int32_t h_campTradeScrCmd_WAIT_EQUIPMENT_SWAP();
int32_t h_campScrCmd_TRANSFER_MEMBER_COLLECTED_ITEMS();
int32_t h_campScrCmd_WAIT_ITEM_TRANSFER();

// The transfer of character `c`'s collected items (1 the hero, 2 to 10 a member) into the hero's
// stock; opens the discard panel when the equipment does not fit. The panel task or null.
KwlnTask* h_campTransferCollectedItems(int32_t c);

void* h_campTradeUpdateEquipmentSwapDrawTask(KwlnTask* task);
void h_campTradeDestroyEquipmentSwapDrawTask(KwlnTask* task);
void* h_campTradeUpdateItemDiscardDrawTask(KwlnTask* task);
void h_campTradeDestroyItemDiscardDrawTask(KwlnTask* task);

// Exchanges the member's equipment entry `entry` with bag entry `bag`, field by field, and marks
// the member's slot as chosen by the player. Shared by the swap panel and the status panel.
void h_campTradeExchangeEquipment(int32_t member, int32_t entry, int32_t bag);

// The views: the swap panel's single and double view, the discard panel in full (base position,
// lists, fade 0 opaque to 255 invisible).
void FUN_00169110(float x, float y, const CampEquipList* member, int32_t fade);
void FUN_001691F0(float x, float y, const CampEquipList* member, const CampEquipList* candidates, int32_t fade);
void FUN_00169B90(float x, float y, GuestAddress setA, GuestAddress setB, const CampEquipList* list, int32_t fade);
void FUN_0016a700(float x, float y, GuestAddress setA, GuestAddress setB, const CampEquipList* list, int32_t fade);
void FUN_0016af90(float x, float y, GuestAddress setB, const CampEquipList* list, int32_t fade);

// What the panels take from their neighbours; tests put stand-ins in their place.
struct CampTradeServices {
  void (*cue)(int32_t bank, int32_t channel, int32_t set, int32_t number);
  HCdvdRequest* (*request)(const char* path, int32_t archive);
  int32_t (*is_loaded)(HCdvdRequest* request);
  void* (*member)(HCdvdRequest* request, int32_t index, uint32_t* size);
  int32_t (*drop)(HCdvdRequest* request);
  GuestAddress (*make_set)(GuestAddress image);  // func_00112420
  int (*set_loaded)(GuestAddress set);           // H_Maestro_00111f30
  void (*destroy_set)(GuestAddress set);         // func_001124b0
  KwlnTask* (*spr_setup)(KwlnTask* parent, int32_t message_flag);  // h_sbnefect2CreateCampSprSetupFileTask
  KwlnTask* (*stock_over)(KwlnTask* parent, GuestAddress set);     // brItemCreateStockOverBgTask
  void (*stock_over_close)();                                      // brItem0025f570
  int32_t (*request_message)(int32_t record);
  int32_t (*queue_choice)(int32_t record);
  void (*default_choice)(int32_t row);
  int32_t (*open_state)();
  int32_t (*choice)();
  int32_t (*release)();
  // Drawing: a flat rectangle, the equipment list in full and its highlighted row, one-shot
  // sprites (plain, tinted, scaled), text, a formatted number, an item's help line.
  void (*rect)(float depth, uint32_t colour, float x, float y, float width, float height);
  void (*list)(float x, float y, float depth, const CampEquipList* list, int32_t fade);
  void (*list_row)(float x, float y, float depth, const CampEquipList* list, int32_t fade);
  void (*sprite)(GuestAddress set, int32_t frame, float x, float y, int32_t fade, float depth);
  void (*tinted)(GuestAddress set, int32_t frame, float x, float y, int32_t fade, uint8_t red, uint8_t green,
                 uint8_t blue, float depth);
  void (*scaled)(GuestAddress set, int32_t frame, float x, float y, uint16_t scale, int32_t fade, uint8_t red,
                 uint8_t green, uint8_t blue, float depth);
  int32_t (*text)(float x, float y, float depth, uint32_t colour, int32_t palette, int32_t slot, const char* text,
                  int32_t flags);
  int32_t (*number)(float x, float y, float depth, int32_t alpha, int32_t font, const char* text, int32_t flags);
  int32_t (*help)(int32_t x, int32_t y, int32_t depth, uint32_t colour, int32_t slot, int32_t palette, int32_t kind,
                  int32_t value);
  const char* (*item_name)(int32_t item, int32_t rank);
  float (*layer_depth)(uint32_t layer);  // func_0021ea00
};
void h_campUseTradeServices(const CampTradeServices* services);  // null: the program's own
