// The Semblan growth preview: the Semblan's card beside the growth parameter panel, shown through
// a Semblan status preview panel of the facilities, with its values hidden while the growth
// panel stands over it and faded out during the evolution scene.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;
struct DatSemblan;

// flags bits.
constexpr uint32_t kBrpSemblanOpen = 0x1, kBrpSemblanNoValues = 0x2, kBrpSemblanFadedOut = 0x4,
                   kBrpSemblanLoading = 0x8;

struct BrpSemblanPreviewWork {
  uint32_t flags;
  GuestAddress panel;  // the status panel task
  uint32_t semblanId;
  uint32_t unused;
};
static_assert(sizeof(BrpSemblanPreviewWork) == 16);

void brpSemblanInit(BrpSemblanPreviewWork* record);
void brpSemblanShutdown();
// Previews the hero's stock record of the Semblan in the panel and fades it in.
void brpSemblanOpen(KwlnTask* panel, uint32_t semblanId);
void brpSemblanUpdate();
int32_t brpSemblanIsLoading();
// The card without its values on / off; faded out / in.
void func_00276ba0();
void func_00276c30();
void func_00276a80();
void func_00276b10();
// The bound record, null when none.
BrpSemblanPreviewWork* brpSemblanGetWork();

// Calls into the data store and the status panel; tests put stand-ins here.
struct BrpSemblanCalls {
  DatSemblan* (*hero_semblan)(int32_t id);                      // datSemblanGetHeroSemblanById
  void (*preview)(KwlnTask* panel, const DatSemblan* semblan);  // psStatusSetPreviewSemblan
  void (*state_on)(KwlnTask* panel, uint32_t bits);             // psStatusSetStateON
  void (*state_off)(KwlnTask* panel, uint32_t bits);            // psStatusSetStateOFF
  void (*tint)(KwlnTask* panel, int32_t tint);                  // psStatusSetSemblanTint
  int32_t (*is_loaded)(KwlnTask* panel);                        // psStatusIsLoaded
};
const BrpSemblanCalls& brp_semblan_default_calls();
void brpSemblanUseCalls(const BrpSemblanCalls* calls);  // null: the program's own
