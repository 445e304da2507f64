// The status panels that event scripts open over the field: the member status panel (a member's
// equipment with exchange from the hero's bag) and the party status panel (the joined members one
// after another), each with its Semblan page; the display task, the two roots, the pages, the
// flash task that plays the panel's clips, and what they draw.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;
struct HCdvdRequest;
struct DatSemblan;
struct MixTransition;

// The panels' shared words: the open panel's display task and its flash task.
constexpr GuestAddress kFrStatusDispWord = 0x7CDF84;
constexpr GuestAddress kFrStatusFlashWord = 0x7CDF88;

struct FrStatusDispWork {
  int32_t state;  // 0 to 2
  int32_t kind;   // 0 member status, 1 party status
  GuestAddress setupTask;  // the camp resource task this panel made
  GuestAddress child;      // the flash task in state 1, the root in state 2
  int16_t member;
  int16_t reserved;
};
static_assert(sizeof(FrStatusDispWork) == 20 && offsetof(FrStatusDispWork, member) == 16);

struct FrStatusRootWork {
  int32_t state;  // 0 to 5
  int32_t page;   // 0 member page, 1 Semblan page
  int32_t reserved0;
  int32_t member;
  int32_t bgCounter;  // 0 to 10
  GuestAddress pageTask;
  int32_t reserved1[3];
  float bgX, bgY;
  int32_t shown;  // the background pattern is drawn
};
static_assert(sizeof(FrStatusRootWork) == 48 && offsetof(FrStatusRootWork, pageTask) == 20 &&
              offsetof(FrStatusRootWork, bgX) == 36 && offsetof(FrStatusRootWork, shown) == 44);

struct PartyStatusRootWork {
  int32_t state;  // 0 to 6
  int32_t page;
  int32_t changed;  // 30 after every change of member; not read
  int32_t member;   // not read
  int32_t bgCounter;
  GuestAddress pageTask;
  int32_t reserved[3];
  int16_t party[10];  // member ids in display order
  int16_t count;
  int16_t index;
  int32_t shown;
  float bgX, bgY;
};
static_assert(sizeof(PartyStatusRootWork) == 72 && offsetof(PartyStatusRootWork, party) == 36 &&
              offsetof(PartyStatusRootWork, count) == 56 && offsetof(PartyStatusRootWork, shown) == 60 &&
              offsetof(PartyStatusRootWork, bgX) == 64);

// The member page (56 bytes).
struct PartyStatusDrawWork {
  int32_t state;    // 0 to 13
  int32_t reentry;  // 1 after the Semblan page or a change of member
  int32_t member;
  int32_t result;   // valid in state 8: 1 Semblan page, -1 close, 2 next member, 3 previous member
  int32_t cursor;   // equipment slot 0 to 3
  int32_t partyMode;  // 0 member status, 1 party status
  GuestAddress request;  // the member's archive
  GuestAddress texture;  // the member's background texture
  GuestAddress setA, setB;
  GuestAddress load;  // the texture's background load
  GuestAddress pageSlots, listSlots;  // 10 MixTransition each
  GuestAddress list;  // the change list (CampEquipList) while open
};
static_assert(sizeof(PartyStatusDrawWork) == 56 && offsetof(PartyStatusDrawWork, result) == 12 &&
              offsetof(PartyStatusDrawWork, request) == 24 && offsetof(PartyStatusDrawWork, pageSlots) == 44 &&
              offsetof(PartyStatusDrawWork, list) == 52);

// The Semblan page (44 bytes).
struct FrStatusSemblanDrawWork {
  int32_t state;  // 0 to 5
  uint32_t word[2];  // written by the creators; not read
  int16_t leave;     // 255 makes the page leave; lowered by 25 while leaving
  int16_t member;
  int16_t counter;
  int16_t steady;  // steady-entry flag
  int32_t result;  // 1 member page, -1 close, 2 next member, 3 previous member
  int32_t one;     // written 1; not read
  int16_t party;   // member paging
  int16_t reserved[5];
  GuestAddress display;  // "CampSemblanDispCtlDraw"
};
static_assert(sizeof(FrStatusSemblanDrawWork) == 44 && offsetof(FrStatusSemblanDrawWork, leave) == 12 &&
              offsetof(FrStatusSemblanDrawWork, result) == 20 && offsetof(FrStatusSemblanDrawWork, party) == 28 &&
              offsetof(FrStatusSemblanDrawWork, display) == 40);

// The flash task (28 bytes).
struct FrStatusFlashWork {
  int32_t state;    // 0 to 7
  int32_t counter;  // fade frames
  int32_t mode;     // 0 nothing, 1 member page, 2 Semblan page, 3 closing, 4 change list
  int32_t clip;     // 0 to 3
  GuestAddress request;  // "camp/anm_status.pak"
  GuestAddress shown, incoming;  // clip tasks
};
static_assert(sizeof(FrStatusFlashWork) == 28 && offsetof(FrStatusFlashWork, mode) == 8);

// Script commands 308, 309 and 310.
int32_t h_campFrStatusScrCmd_OPEN_MEMBER_STATUS();
int32_t h_campFrStatusScrCmd_OPEN_PARTY_STATUS();
int32_t h_campFrStatusScrCmd_WAIT_STATUS_CLOSED();

void* h_campFrStatusUpdateFrStatusDispTask(KwlnTask* task);
void h_campFrStatusDestroyFrStatusDispTask(KwlnTask* task);
void* h_campSystemUpdateFrStatusRootTask(KwlnTask* task);
void h_campSystemDestroyFrStatusRootTask(KwlnTask* task);
void* h_campFrStatusUpdatePartyStatusRootTask(KwlnTask* task);
void h_campFrStatusDestroyPartyStatusRootTask(KwlnTask* task);
void* h_campFrStatusUpdatePartyStatusDrawTask(KwlnTask* task);
void h_campFrStatusDestroyPartyStatusDrawTask(KwlnTask* task);
void* h_campFrStatusUpdateSemblanDrawTask(KwlnTask* task);
void h_campFrStatusDestroySemblanDrawTask(KwlnTask* task);
void* h_campFrStatusUpdateFrStatusFlashDrawTask(KwlnTask* task);
void h_campFrStatusDestroyFrStatusFlashDrawTask(KwlnTask* task);

KwlnTask* h_campFrStatusCreatePartyStatusDrawTask(KwlnTask* parent, uint32_t priority, int32_t member,
                                                  int32_t party_mode, int32_t reentry);
KwlnTask* h_campFrStatusCreateSemblanDrawTask(KwlnTask* parent, uint32_t priority, uint64_t word, int16_t member,
                                              int16_t steady, int16_t party);
KwlnTask* h_campFrStatusCreateFrStatusFlashDrawTask(KwlnTask* parent, uint32_t priority);

// The roots' operations on the pages and the flash task.
int32_t FUN_001685e0(KwlnTask* flash, int32_t mode);  // the flash mode request
int32_t FUN_001685d0(KwlnTask* flash);                // its mode
int32_t FUN_001685b0(KwlnTask* flash);                // idle (state 2)
int32_t FUN_00166c00(KwlnTask* page);  // the member page's result in its state 8, else 0
int32_t FUN_00166c30(KwlnTask* page);  // close in place
int32_t FUN_00166c50(KwlnTask* page);  // leave to the left
int32_t FUN_00167f30(KwlnTask* page);  // the Semblan page's result
int32_t FUN_00167ef0(KwlnTask* page);  // leave
int32_t FUN_00167f10(KwlnTask* page);  // back to the member page

// One element of the member page and of the change list at its slot.
int32_t h_campDrawFrStatusEquipmentRecord(MixTransition* slot, int32_t element, PartyStatusDrawWork* work);
int32_t h_campDrawFrStatusChangeListRecord(MixTransition* slot, int32_t element, PartyStatusDrawWork* work);
// The roots' scrolling background pattern (counter, position), drawn once.
void h_campFrStatusDrawBackground(int32_t* counter, float* x, float y);

// What the panels take from their neighbours; tests put stand-ins in their place.
struct CampFrStatusServices {
  void (*cue)(int32_t bank, int32_t channel, int32_t set, int32_t number);
  HCdvdRequest* (*request)(const char* path, int32_t archive);
  int32_t (*is_loaded)(HCdvdRequest* request);
  void* (*member)(HCdvdRequest* request, int32_t index, uint32_t* size);
  int32_t (*drop)(HCdvdRequest* request);
  GuestAddress (*make_set)(GuestAddress image);
  int (*set_loaded)(GuestAddress set);
  void (*destroy_set)(GuestAddress set);
  GuestAddress (*texture_request)(const char* name, int32_t line);
  GuestAddress (*take_result)(GuestAddress load, int32_t* done);
  int (*destroy_texture)(void* texture);
  KwlnTask* (*clip_create)(KwlnTask* parent, uint32_t priority, const char* path);
  int (*clip_ready)(KwlnTask* clip);
  void (*clip_play)(KwlnTask* clip);
  void (*clip_stop_at_end)(KwlnTask* clip, int32_t stop);
  int (*clip_at_end)(KwlnTask* clip);
  void (*clip_alpha)(KwlnTask* clip, float alpha);
  int (*widescreen)();
  // Drawing: one-shot sprites (plain, tinted, rotated), the member picture, texts, a help line.
  void (*sprite)(GuestAddress set, int32_t frame, float x, float y, int32_t fade, float depth);
  void (*tinted)(GuestAddress set, int32_t frame, float x, float y, int32_t fade, uint8_t red, uint8_t green,
                 uint8_t blue, float depth);
  void (*rotated)(GuestAddress set, int32_t frame, float x, float y, int32_t fade, float depth, float angle);
  void (*picture)(float depth, uint32_t rgba, float x, float y, int32_t width, int32_t height, GuestAddress texture);
  int32_t (*text)(float x, float y, float depth, uint32_t colour, int32_t palette, int32_t slot, const char* text,
                  int32_t flags);
  int32_t (*text_scaled)(float x, float y, float depth, uint32_t colour, int32_t palette, int32_t slot,
                         const char* text, int32_t flags, int32_t width);
  int32_t (*help)(int32_t x, int32_t y, int32_t depth, uint32_t colour, int32_t slot, int32_t palette, int32_t kind,
                  int32_t value);
  const char* (*item_name)(int32_t item, int32_t rank);
  // A number in three digit cells (h_campDrawSpriteNumber).
  void (*number)(GuestAddress set, int32_t first, float x, float y, int32_t depth, uint8_t red, uint8_t green,
                 uint8_t blue, uint8_t fade, int32_t value, int32_t layout);
  // The Semblan page's drawers and the picture of its display control.
  void (*semblan_transition)(float x, float y, float depth, DatSemblan* semblan, int32_t step);
  void (*semblan_steady)(float x, float y, float depth, DatSemblan* semblan, int32_t fade);
  void (*semblan_entering)(float x, float y, float depth, DatSemblan* semblan, int32_t step);
  void (*semblan_picture)(KwlnTask* control);
  // The deferred release of a picture still loading (h_campSemblanCreateDispCtlFreeTask).
  KwlnTask* (*free_later)(GuestAddress load, HCdvdRequest* request);
};
void h_campUseFrStatusServices(const CampFrStatusServices* services);  // null: the program's own
