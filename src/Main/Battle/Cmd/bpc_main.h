// The target selector: the overlay over the units an action will hit while the player chooses its
// target (markers, the cursor unit's name plate, affinity marks, stat rows, and the marks of the
// analysis targeting). It does not read the pad: the battle action moves its own cursor and
// tells the selector, through the battle panel facade, which unit is under it. The facade's
// declarations of its operations are in bp_cmd.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/Battle/Cmd/bp_cmd.h"
#include "Main/Battle/Panel/bp_tex.h"
#include "platform/runtime/guest_memory.h"

struct BtlUnit;
struct DatUnit;
struct DatSemblan;

// The guest global holding the bound work block's guest address (0 while none).
constexpr GuestAddress kBpcWorkPointer = 0x7CE320;

// Selector flags.
constexpr uint32_t kBpcOpen = 0x1, kBpcSingle = 0x2, kBpcStatRows = 0x4, kBpcAffinityMarks = 0x8,
                   kBpcPreviousValid = 0x10, kBpcClosing = 0x20, kBpcPlateHidden = 0x80, kBpcLaidOut = 0x100;
// Entry flags.
constexpr uint32_t kBpcEntrySkillTest = 0x1, kBpcEntryAffinity = 0x2, kBpcEntryEntering = 0x10,
                   kBpcEntryExiting = 0x20, kBpcEntryOffScreen = 0x40, kBpcEntryUnregistered = 0x80,
                   kBpcEntryPulse = 0x200, kBpcEntryCursor = 0x400;
// Selection kinds.
constexpr int32_t kBpcKindSkill = 0, kBpcKindNoSkill = 1, kBpcKindAnalysis = 2;
constexpr int32_t kBpcMaxSelected = 10, kBpcMaxEntries = 10;
// Fade lengths in frames.
constexpr int32_t kBpcFadeFrames = 10, kBpcPulseFrames = 4, kBpcBlinkFrames = 60;

// The marker parts of an entry, in `BpcEntry::quads`.
enum : int32_t { kBpcMarker, kBpcRing, kBpcBase, kBpcHpBar, kBpcHpLabel, kBpcSpinner, kBpcAffinityMark };
// The analysis-targeting parts, in `BpcEntry::kindQuads`.
enum : int32_t { kBpcUnregisteredMark, kBpcOtherEnemyLook, kBpcSameEnemyLook };
// The name plate's parts, in `BpcWork::namePlate`.
enum : int32_t { kBpcLeftCap, kBpcMiddle, kBpcRightCap, kBpcBacking, kBpcLeftOrnament, kBpcRightOrnament };

// One candidate unit.
struct BpcEntry {
  uint32_t flags;
  uint32_t unitId;
  BpQuad quads[7];
  int32_t animCounter;  // 0..10 enter and exit fades, 0..4 the select pulse
  BpQuad kindQuads[3];
  int32_t group;        // kind 2: 0 the cursor unit, 1 same enemy id as it, 2 any other enemy
  int32_t groupFade[3];  // kind 2: 0..10 per group value
  int32_t hp;
  int32_t maxHp;
  float screenX;
  float screenY;  // 20.0 below the projected model centre
};
static_assert(sizeof(BpcEntry) == 2604 && offsetof(BpcEntry, quads) == 8 && offsetof(BpcEntry, animCounter) == 1800 &&
              offsetof(BpcEntry, kindQuads) == 1804 && offsetof(BpcEntry, group) == 2572 &&
              offsetof(BpcEntry, hp) == 2588 && offsetof(BpcEntry, screenX) == 2596);

// The selector's work block (29,424 bytes) inside the battle panel work block.
struct BpcWork {
  uint32_t flags;
  int32_t kind;
  int32_t selectedCount;
  int32_t entryCount;
  uint32_t selected[kBpcMaxSelected];  // in single-target mode the first is the cursor unit
  BpcEntry entries[kBpcMaxEntries];
  BpQuad namePlate[6];
  GuestAddress nameList;  // glyph list of the cursor unit's name
  int32_t statState[3];   // 0 unchanged, 1 raised, 2 lowered
  BpQuad statLabel[3];
  BpQuad statArrow[3];
  int16_t skillId;
  uint8_t pad[2];
  int32_t blinkCounter;      // 0..59
  float previousCursor[2];   // projected, without the 20.0 the entries add
  uint8_t reserved[224];     // the block's tail, which nothing reads
};
static_assert(sizeof(BpcWork) == 29424);
static_assert(offsetof(BpcWork, selected) == 16 && offsetof(BpcWork, entries) == 56 &&
              offsetof(BpcWork, namePlate) == 26096 && offsetof(BpcWork, nameList) == 27632 &&
              offsetof(BpcWork, statState) == 27636 && offsetof(BpcWork, statLabel) == 27648 &&
              offsetof(BpcWork, statArrow) == 28416 && offsetof(BpcWork, skillId) == 29184 &&
              offsetof(BpcWork, blinkCounter) == 29188 && offsetof(BpcWork, previousCursor) == 29192);

// The bound work block (null while none).
BpcWork* bpcWork();

// The operations beside the facade's (bp_cmd.h).
int32_t bpcApplySelection();  // closes; the new flags
void bpcPopulateEntries();
void bpcInitEntry(BpcEntry* entry, uint32_t unitId);
BpcEntry* bpcFindEntryByUnitId(uint32_t unitId);  // null (after the assertion) when none holds it
void bpcClassifyEntries();
void bpcUpdateAffinitySprites();
void bpcSetEntryEnter(BpcEntry* entry);
void bpcSetEntryExit(BpcEntry* entry);
void bpcSetEntrySelect(BpcEntry* entry);
void bpcDraw();  // layout pass

// What the selector calls outside itself; tests put recording stand-ins in their place.
struct BpcCalls {
  BpTexSet* (*texture_set)(int32_t index);                    // bpResGetTexture
  void (*model_centre)(BtlUnit* unit, float* out);            // btlUnitGetModelCenterWorld
  int32_t (*project)(const float* world, float* screen);      // btlTargetFindInRange
  GuestAddress (*action_of)(GuestAddress unit);               // btlActionFindByUnit
  uint32_t (*registered)(int32_t id);                         // datIsCharIdBitSet
  int32_t (*skill_test)(DatUnit* unit, int32_t skill);        // FUN_00300e90
  int32_t (*skill_attribute)(DatUnit* unit, int32_t skill);   // datCalcGetSkillAttribute
  uint32_t (*affinity)(DatUnit* unit, int32_t attribute);     // datCalcGetUnitAffinity
  int32_t (*buff_test)(DatUnit* unit, uint32_t mask);         // FUN_00301ca0
  int32_t (*hp)(DatUnit* unit);                               // datCalcGetHp
  int32_t (*max_hp)(DatUnit* unit);                           // datCalcGetMaxHp
  int32_t (*support_kind)();                                  // bpMiscGetSupportKind
  DatSemblan* (*semblan_of)(int32_t pcId);                    // datSemblanGetByPcId
  const char* (*full_name)(int32_t charId);                   // datSemblanGetFullName
  // The party panel's marks on its members.
  int32_t (*mark_targeted)(int32_t charId);    // bppMainRequestStatusRefresh
  int32_t (*unmark_targeted)(int32_t charId);  // bppMainCancelStatusRefresh
  int32_t (*dim_name)(int32_t charId);         // bppMainEnableActionOverlay
  int32_t (*undim_name)(int32_t charId);       // bppMainDisableActionOverlay
  // The text service.
  GuestAddress (*create_list)(GuestAddress text, uint8_t slot, uint8_t palette, uint8_t effect, GuestAddress list);
  GuestAddress (*release_when_faded)(GuestAddress list);
  int32_t (*list_width)(GuestAddress list);
  void (*text_position)(GuestAddress list, int32_t x, int32_t y);
  void (*text_color)(GuestAddress list, uint32_t colour);
  int32_t (*text_draw)(GuestAddress list, int32_t mode);
  void (*cue)(int32_t slot, int32_t channel, int32_t set, int32_t number);  // sdkSndStartStream
  void (*print_kind)(int32_t kind);                                         // the debug print at opening
};
void bpcUseCalls(const BpcCalls* calls);  // null: the program's own
