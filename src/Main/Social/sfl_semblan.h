// Card game Semblan preview: the facilities' Semblan status panel in its battle layout, created,
// switched, faded and destroyed for the Semblan selection screen; it draws nothing itself.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;
struct DatSemblan;

// flags bits.
constexpr uint32_t kSflSemblanCreated = 0x1, kSflSemblanLoading = 0x2, kSflSemblanEntering = 0x4,
                   kSflSemblanExiting = 0x8;

struct SflSemblanWork {
  uint32_t flags;
  GuestAddress panel;  // the panel's task while created
  int16_t semblanId;
  int16_t pad;
  int32_t frames;  // updates counted during a fade
};
static_assert(sizeof(SflSemblanWork) == 16 && offsetof(SflSemblanWork, frames) == 12);

void sflSemblanInit(void* work);
void sflSemblanShutdown();
void sflSemblanDestroy();
void sflSemblanLoad(int32_t semblanId);
void sflSemblanSetSemblan(int32_t semblanId);
void sflSemblanUpdate();
int32_t sflSemblanIsLoading();
void sflSemblanStartExitTransition();
int32_t sflSemblanIsTransitioning();

// What the preview calls of the data store, the status panel and the kernel (tests put recording
// stand-ins here).
struct SflSemblanCalls {
  DatSemblan* (*hero_semblan)(int32_t id);                                     // datSemblanGetHeroSemblanById
  void (*semblan_init)(DatSemblan* record, int32_t id);                        // datSemblanInit
  KwlnTask* (*start)(KwlnTask* parent, int32_t kind, int16_t in, int16_t out);  // psStatusStart
  void (*preview)(KwlnTask* panel, const DatSemblan* semblan, const void* compare);  // psStatusSetPreview
  void (*tint)(KwlnTask* panel, int32_t tint);                                 // psStatusSetSemblanTint
  void (*state_on)(KwlnTask* panel, uint32_t bits);                            // psStatusSetStateON
  void (*label_mode)(KwlnTask* panel, int32_t mode);                           // psStatusSetLabelMode
  int32_t (*is_loaded)(KwlnTask* panel);                                       // psStatusIsLoaded
  bool (*destroy)(KwlnTask* task);                                             // kwlnTaskDestroyWithHierarchy
};
// Replaces the calls (null: the neighbours' own again).
void sflSemblanUseCalls(const SflSemblanCalls* calls);
