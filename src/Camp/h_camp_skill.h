// The pause menu's skill screen "H_NewCampSkillDraw": the skills of the hero's Semblans with their
// costs, used on a party member or on the whole party; 60 elements drawn from transition slots.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Camp/h_camp.h"
#include "platform/runtime/guest_memory.h"

struct DatSemblan;
struct HCdvdRequest;
struct KwlnTask;
struct MixTransition;

constexpr GuestAddress kCampSkillBannerScroll = kCampGlobals + 4 * 18;  // i32
constexpr int32_t kCampSkillElements = 60, kCampSkillRows = 100, kCampSkillTargets = 4;

struct CampSkillListEntry {
  int32_t skill;
  int32_t semblanId;  // the Semblan the row takes the skill from
  int32_t stockSlot;  // that Semblan's slot in the hero's stock
  int32_t spCost;
  int32_t hpCost;
};
struct CampSkillList {
  int32_t reserved0[3];
  CampSkillListEntry rows[kCampSkillRows];
  int32_t count;
  int32_t cursorRow;  // within the five-row window
  int32_t topRow;
  int32_t reserved1[2];
};
static_assert(sizeof(CampSkillList) == 2032 && offsetof(CampSkillList, count) == 2012);

struct CampSkillWork {
  int32_t state;  // 0 to 10
  int32_t reserved0[2];
  int32_t frame;  // the entrance frame, 0 to 10
  int32_t reserved1[2];
  int32_t targetCursor;  // index into the targets, or -2 for all targets
  GuestAddress sets[3];
  GuestAddress list;  // CampSkillList
  int32_t kind;       // the used skill's kind (low 16 bits): 0 one target, else all
  GuestAddress request;
  int32_t reserved2;
  GuestAddress slots;  // 60 MixTransition slots
  int32_t targets[kCampSkillTargets];
  int32_t targetCount;
};
static_assert(sizeof(CampSkillWork) == kCampSkillWorkSize &&
              offsetof(CampSkillWork, request) == kCampSkillRequestOffset && offsetof(CampSkillWork, slots) == 56 &&
              offsetof(CampSkillWork, targets) == 60);

// What the skill screen takes from its neighbours; tests record them.
struct CampSkillServices {
  void (*cue)(int32_t bank, int32_t channel, int32_t group, int32_t number);
  int32_t (*is_loaded)(HCdvdRequest* request);
  void* (*member)(HCdvdRequest* request, int32_t index, uint32_t* size);
  int32_t (*drop)(HCdvdRequest* request);
  GuestAddress (*make_set)(GuestAddress image);
  int (*set_loaded)(GuestAddress set);
  void (*destroy_set)(GuestAddress set);
  GuestAddress (*font_set)(int32_t n);
  // Sprites: plain, tinted (32, 67, 120), a dimmed digit (39 below the faded alpha), a queued one rotated.
  void (*sprite)(GuestAddress set, int32_t frame, float x, float y, int32_t fade, float depth);
  void (*tinted)(GuestAddress set, int32_t frame, float x, float y, int32_t fade, float depth);
  void (*dimmed)(GuestAddress set, int32_t frame, float x, float y, int32_t fade, float depth);
  void (*queued)(GuestAddress set, int32_t frame, float x, float y, int32_t fade, float depth, float angle);
  void (*rect)(float depth, uint32_t colour, float x, float y, float width, float height);  // func_00113a30
  void (*picture)(float depth, uint32_t rgba, int32_t edge, float x, float y, int32_t width, int32_t height,
                  GuestAddress texture);  // func_00114450
  int32_t (*help)(int32_t x, int32_t y, int32_t depth, uint32_t colour, int32_t slot, int32_t palette, int32_t kind,
                  int32_t value);  // nmHelpMessageDraw
  int32_t (*text)(float x, float y, float depth, uint32_t colour, int32_t style, int32_t font, const char* text,
                  int32_t flags, int32_t width);  // frFontDrawTextWidthScaled
  int (*widescreen)();
  int32_t (*type_byte)(int32_t skill);  // FUN_0017b480
  int32_t (*cost_type)(int32_t character, int32_t skill);
  int32_t (*cost)(int32_t character, int32_t skill);
  int32_t (*usability)(int32_t character, int32_t skill);
  int32_t (*usable_in_camp)(int32_t skill);
  int32_t (*kind)(int32_t skill);
  int32_t (*can_take_effect)(int32_t user, int32_t target, int32_t skill, int32_t extra);
  int32_t (*apply)(int32_t user, int32_t target, int32_t skill, int32_t extra);
  int32_t (*near_hero)(int32_t character);  // Q_FldEvent_IsCharNearHeroBeforeBtl
  const char* (*skill_name)(int32_t skill);
  int32_t (*skill_icon)(int32_t skill);
  int32_t (*semblan_stat)(const DatSemblan* semblan, int32_t stat);  // datSemblanGetStatWithEquipment
  int32_t (*party_id)(int32_t position);
  int32_t (*hp)(int32_t character);
  void (*set_hp)(int32_t character, int32_t value);
  int32_t (*sp)(int32_t character);
  void (*set_sp)(int32_t character, int32_t value);
  int32_t (*max_hp)(int32_t character);
  int32_t (*max_sp)(int32_t character);
  int32_t (*level)(int32_t character);
  uint32_t (*bad_status)(int32_t character);
  int32_t (*condition)(int32_t character);
  const char* (*given_name)(int32_t character);
};
void h_campUseSkillServices(const CampSkillServices* services);  // null: the program's own
const CampSkillServices& h_campSkillServices();

void h_campSkillBuildEntryPool(CampSkillList* list);
void h_campSkillUseSelectedOnTarget(CampSkillList* list, int32_t target);
int32_t& h_campSkillBannerScroll();

// Transitions of the 60 elements.
void h_campSkillOpenListRecords(CampSkillWork* work);
void h_campSkillCloseListRecords(CampSkillWork* work);
void h_campSkillOpenTargetList(CampSkillWork* work);
void h_campSkillCloseTargetList(CampSkillWork* work);
void h_campSkillMoveTargetHighlight(CampSkillWork* work, int32_t previous);

// Drawing.
void h_campSkillDrawRecord(MixTransition* slot, uint32_t element, CampSkillWork* work);
void h_campSkillDrawList(float x, float y, float depth, const CampSkillList* list, int32_t fade);
void h_campSkillDrawBanner(float x, float y, float depth, int32_t fade);
