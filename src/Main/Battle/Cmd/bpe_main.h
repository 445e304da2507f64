// Fusion-spell offer: at the start of the hero's command input, a message announces a fusion
// spell that the hero's equipped Semblan and one in stock make together, once per game for each
// spell; the very first announcement of a game is preceded by an explanation.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// The record's guest address (0 while the module is not initialised).
constexpr GuestAddress kBpeWorkPointer = 0x7CE328;

constexpr uint32_t kBpeShowing = 0x1;  // BpeWork::flags
constexpr int32_t kBpeStageExplanation = 0, kBpeStageAnnouncement = 1;
// Game event flags: the explanation has been shown; spell n has been announced (base + n).
constexpr int32_t kBpeExplainedFlag = 0x1301, kBpeAnnouncedFlagBase = 0x12C0;
// Panel message files (func_0021c550) and the record of each that is shown.
constexpr int32_t kBpeExplanationFile = 0, kBpeAnnouncementFile = 1, kBpeMessage = 0;
constexpr int32_t kBpeSpellValueKind = 5;  // a fusion spell id as a message value

struct BpeWork {
  uint32_t flags;
  int32_t stage;
  uint16_t spell;
  uint16_t firstSemblan;
  uint16_t secondSemblan;
  uint16_t pad;
};
static_assert(sizeof(BpeWork) == 16 && offsetof(BpeWork, spell) == 8 && offsetof(BpeWork, secondSemblan) == 12);

void bpeInit(void* work);
void bpeShutdown();
void func_00249420(uint32_t spellId, int32_t firstSemblan, int32_t secondSemblan);  // open the offer
void bpeUpdate();
int32_t bpeIsActive();
int32_t func_00249650(uint32_t spellId);  // 1 while the spell is still to be announced

// The bound block (null while none).
BpeWork* bpeWork();

// What the offer calls of the data store, the panel resources and the message windows; tests put
// recording stand-ins in their place. Event flags are read and written in the data store itself.
struct BpeCalls {
  const int16_t* (*fusion_spell)();                  // datCalcGetAvailableFusionSpell
  void* (*message_file)(int32_t index);              // func_0021c550
  int32_t (*open_current)(void* image);              // nmMesWindowOpenCurrent
  void (*set_string)(int32_t slot, const char* text);  // nmMesWindowSetCurrentString
  void (*set_value)(int32_t slot, int32_t kind, int32_t value);  // nmMesWindowSetCurrentValue
  int32_t (*request_message)(int32_t record);        // nmMesWindowRequestCurrentMessage
  void (*update_current)(int32_t close);             // nmMesWindowUpdateCurrent
  int32_t (*open_state)();                           // nmMesWindowCurrentOpenState
  int32_t (*close_current)(int32_t close);           // nmMesWindowCloseCurrent
  int32_t (*destroy_message)();                      // fclDestroyMessage
  int32_t (*assist_open)(GuestAddress image);        // func_003c94e0
  int32_t (*assist_prompt)(int32_t message);         // func_003c9790
  const char* (*semblan_name)(int32_t semblanId);    // datSemblanGetRow
  const char* (*full_name)(int32_t character);       // datSemblanGetFullName
};
void bpeUseCalls(const BpeCalls* calls);  // null: the neighbours' own
