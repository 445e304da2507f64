// The result Semblan model: one of the hero's stock Semblans shown in a Semblan status preview
// panel during the result's Semblan level-up step. The record lives in the result's work.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;
struct DatSemblan;

constexpr uint32_t kBrSemblanLoaded = 0x1;

struct BrSemblanWork {
  uint32_t flags;
  GuestAddress panel;  // the status preview panel task
  uint16_t semblanId;  // the id it was loaded with
  uint16_t pad;
};
static_assert(sizeof(BrSemblanWork) == 12 && offsetof(BrSemblanWork, semblanId) == 8);

void brSemblanInit(BrSemblanWork* record);
void brSemblanLoad(int32_t semblanId);
void brSemblanSetSemblan(int32_t semblanId);
KwlnTask* brSemblanGetResource();
void brSemblanDestroy();
void brSemblanShutdown();

// Calls into the data store, the status preview panel and the kernel; tests put stand-ins here.
struct BrSemblanServices {
  DatSemblan* (*hero_semblan)(int32_t semblanId);  // datSemblanGetHeroSemblanById
  KwlnTask* (*start)(KwlnTask* parent, int32_t kind, int16_t fadeIn, int16_t fadeOut);
  void (*set_preview)(KwlnTask* panel, const DatSemblan* semblan, const void* entry);
  void (*set_tint)(KwlnTask* panel, int32_t tint);
  void (*state_on)(KwlnTask* panel, uint32_t bits);
  bool (*destroy_task)(KwlnTask* task);  // kwlnTaskDestroyWithHierarchy
};
void brSemblanUseServices(const BrSemblanServices* services);  // null: the program's own
