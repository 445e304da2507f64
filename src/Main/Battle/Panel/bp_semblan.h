// The Semblan preview slot: the status preview panel of one of the hero's Semblans, shown while
// the command menu's Semblan list previews it. Its record lies inside the panel work block.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

constexpr GuestAddress kBpSemblanSlot = 0x7CE398;  // the slot's guest address while it exists

struct BpSemblanSlot {
  uint32_t flags;         // bit 0 a preview panel exists, bit 1 its Semblan is still loading
  GuestAddress panel;     // the status preview panel (task)
  int16_t semblanId;
  uint8_t unused[6];
};
static_assert(sizeof(BpSemblanSlot) == 16);
constexpr uint32_t kBpSemblanExists = 0x1;
constexpr uint32_t kBpSemblanLoading = 0x2;

void bpSemblanInit(void* slot);
void bpSemblanShutdown();
void bpSemblanLoad(int32_t semblanId);
void bpSemblanSetSemblan(int32_t semblanId);
void bpSemblanDestroy();
void bpSemblanUpdate();
int32_t bpSemblanIsLoading();
