// The battle party panel's list: one plate per party member taking part, stacked down the right
// edge, slid in and out together, hidden for other screens, the acting member's plate marked, and
// the members' HP, SP, bad status and condition pushed into the plates when they change.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/Battle/Panel/bpp_panel.h"
#include "platform/runtime/guest_memory.h"

struct BtlUnit;

// The guest word holding the list's block while it exists.
constexpr GuestAddress kBppMainWorkPointer = 0x7CE2F4;

// List flags.
constexpr uint32_t kBppMainTracking = 0x01;
constexpr uint32_t kBppMainCreated = 0x02;
constexpr uint32_t kBppMainActing = 0x04;
constexpr uint32_t kBppMainHiddenMenu = 0x10;
constexpr uint32_t kBppMainHiddenAnalysis = 0x20;
constexpr uint32_t kBppMainHiddenEvent = 0x40;
constexpr uint32_t kBppMainEnabled = 0x80;
constexpr uint32_t kBppMainHidden = kBppMainHiddenMenu | kBppMainHiddenAnalysis | kBppMainHiddenEvent;

constexpr int32_t kBppMainEntries = 4;

struct BppEntry {
  uint16_t charId;
  uint16_t pad2;
  int32_t shownHp;      // -1: none yet
  int32_t shownSp;
  int32_t shownStatus;  // low 20 bits
  int32_t shownCondition;
  BppPanel plate;
};
static_assert(sizeof(BppEntry) == 5744 && offsetof(BppEntry, plate) == 20);

struct BppMainWork {
  uint32_t flags;
  BppEntry entries[kBppMainEntries];
  int32_t count;
  int32_t trackedUnit;   // battle id
  int32_t actingMember;  // character id (16-bit)
  int32_t slideCounter;
  int32_t slideLimit;
};
static_assert(sizeof(BppMainWork) == 23000 && offsetof(BppMainWork, count) == 22980);
static_assert(sizeof(BppMainWork) <= 23152, "the list's region of the panel work block");

// The list's calls into the panel lookups, the battle order and the data store; tests put
// stand-ins in their place.
struct BppMainCalls {
  int32_t (*party_count)();                  // bpMiscCountPartyUnits
  int32_t (*party_member)(int32_t n);        // FUN_001FF630
  BtlUnit* (*find_unit)(int32_t id);         // bpMiscFindUnitById
  GuestAddress (*action_playing)();          // btlOrderGetActionPlaying
  int32_t (*action_running)(GuestAddress a);  // func_0029b0c0
  int32_t (*hp)(int32_t id);                 // datGetHp
  int32_t (*sp)(int32_t id);                 // datGetSp
  int32_t (*max_hp)(int32_t id);             // datGetMaxHp
  int32_t (*max_sp)(int32_t id);             // datGetMaxSp
  uint32_t (*bad_status)(int32_t id);        // datGetBadStatusNoDown
  int32_t (*condition)(int32_t id);          // datGetPhysicalCondition
};
void bppMainUseCalls(const BppMainCalls* calls);  // null: the real ones

// The bound block, null when none.
BppMainWork* bppMainWork();
BppEntry* bppMainGetEntry(int32_t id);
