// Semblan selection: the screen that lets the player release Semblans when the won ones do not fit
// into the hero's stock (sfl_psel), and the full-screen frame overlay behind it (sfl_psel2).
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/Battle/Cmd/bcm_main.h"
#include "Main/Battle/Panel/bp_tex.h"
#include "platform/runtime/guest_memory.h"

constexpr int32_t kSflPselEntries = 20, kSflPselRows = 8;
// Screen flags.
constexpr uint32_t kSflPselOpen = 0x1, kSflPselListFade = 0x4, kSflPselPromptRow = 0x8, kSflPselPromptFade = 0x10,
                   kSflPselRunning = 0x20;
// Entry flags.
constexpr uint32_t kSflPselReleased = 0x1, kSflPselIncoming = 0x2;

struct SflPselEntry {
  uint32_t flags;
  uint16_t semblanId;
  uint8_t arcana;
  uint8_t level;
};
static_assert(sizeof(SflPselEntry) == 8);

// One row: left cap, stretched middle, right cap, marker, arcana, incoming badge, level label,
// level number (2 quads); and its name text.
struct SflPselRow {
  BpQuad quads[9];
  GuestAddress text;
};

struct SflPselWork {
  uint32_t flags;
  int32_t entryCount;
  int32_t capacity;
  int32_t visibleRows;
  SflPselEntry entries[kSflPselEntries];
  SflPselRow rows[kSflPselRows + 1];  // the list rows, then the prompt row
  int32_t order[kSflPselEntries];     // entry index of each list position
  int32_t displayCount;
  int32_t state;
  int32_t subState;
  BpQuad headings[2], guide[2], countBox, countDigits[2], capacityDigits[2], scroll[3], thumb;
  float listFade;
  int32_t listFadeCounter, listFadeDirection;
  float promptFade;
  int32_t promptFadeCounter, promptFadeDirection;
  int32_t promptEntry;
  BpList list;
  int32_t exitChoice;
};

// Overlay flags.
constexpr uint32_t kSflPselOverlayActive = 0x1, kSflPselOverlayAnimating = 0x2;
constexpr int32_t kSflPselOverlayFrames = 10;

struct SflPselOverlayWork {
  uint32_t flags;
  int32_t direction;  // 0 opening, 1 closing
  int32_t counter;
  BpQuad maskBand, darkBand, lightBand, dimmer;
  BpQuad corners[3];
  BpQuad background;
  BpVertex triangle[3];
};

void sflPselInit(void* work);
void sflPselShutdown();
void sflPselAddIncomingSemblan(int32_t semblanId);
void sflPselOpen();
void sflPselUpdate();
void sflPselDraw();
int32_t func_002168a0();  // the selection runs
void func_00217410(int16_t* ids, int32_t* count);  // the kept incoming Semblans
void func_002174d0(int16_t* ids, int32_t* count);  // the released stock Semblans
void sflPselClose();
int32_t sflPselGetArcanaFrame(int32_t arcana);
// The open screen's frame step (fades, states, layout) and its draw.
void sflPselRunScreen(SflPselWork* work);
void sflPselDrawList(SflPselWork* work);

// Frame n of the card game's Semblan-change texture set (null when it has none), its size.
const BpTexFrame* sflPselFrame(int32_t n);
float sflPselFrameWidth(int32_t n);
float sflPselFrameHeight(int32_t n);

// The bound screen work (asserts and answers null when none is bound).
SflPselWork* sflPselBoundWork();

// What the screen calls of the pad, the sound, the message window, the Semblan preview, the list
// cursor, the text lists and the engine's drawing (tests put recording stand-ins here).
struct HPadRecord;
struct SflPselCalls {
  const HPadRecord* (*pad)();                         // the game's pad record of port 0
  void (*cue)(int32_t cue);                           // sdkSndStartStream (0, 0, 0, cue)
  int32_t (*window_message)(int32_t record);          // nmMesWindowRequestCurrentMessage
  int32_t (*window_choice)(int32_t record);           // nmMesWindowQueueCurrentChoice
  void (*window_update)(int32_t close);               // nmMesWindowUpdateCurrent
  int32_t (*window_state)();                          // nmMesWindowCurrentOpenState
  int32_t (*window_close)(int32_t close);             // nmMesWindowCloseCurrent
  int32_t (*window_latch)();                          // nmMesWindowLatchChoice
  int32_t (*window_get_choice)();                     // nmMesWindowGetCurrentChoice
  void (*window_string)(int32_t slot, const char* text);  // nmMesWindowSetCurrentString
  void (*preview_load)(int32_t id);                   // sflSemblanLoad
  int32_t (*preview_loading)();                       // sflSemblanIsLoading
  int32_t (*preview_fading)();                        // sflSemblanIsTransitioning
  void (*preview_exit)();                             // sflSemblanStartExitTransition
  void (*preview_set)(int32_t id);                    // sflSemblanSetSemblan
  void (*preview_destroy)();                          // sflSemblanDestroy
  void (*list_update)(BpList* list);                  // bpListUpdate
  GuestAddress (*text_create)(const char* text, uint8_t font, uint8_t code);  // frFontCreateTextList
  void (*text_position)(GuestAddress list, int32_t x, int32_t y);  // frFontSetLinePosition (1/16, 1/8)
  void (*text_color)(GuestAddress list, uint32_t rgba);            // frFontSetListColor
  void (*text_depth)(GuestAddress list, float depth);              // frFontSetListDepth
  int32_t (*text_draw)(GuestAddress list, int32_t mode);           // frFontDrawListEx
  GuestAddress (*text_release)(GuestAddress list);                 // frFontListReleaseWhenFaded
  uint16_t (*font_set)(uint16_t bits);                // frFontSetFlagBits
  uint16_t (*font_clear)(uint16_t bits);              // frFontClearFlagBits
  void (*render_state)(uint32_t state, uint32_t value);  // the engine's render states
  int (*gs_state)(int32_t state, uint32_t value);        // SgpGsRenderStateSet
  void (*triangle)(SgIm2DVertex* vertices, int32_t count, int32_t i1, int32_t i2, int32_t i3);
};
void sflPselUseCalls(const SflPselCalls* calls);  // null: the neighbours' own

void sflPselOverlayInit(void* work);
void sflPselOverlayShutdown();
void sflPselOverlayOpen();
void sflPselOverlayClose();
void sflPselOverlayDeactivate();
int32_t sflPselOverlayIsAnimating();
void sflPselAdvanceOpenFrames();
void sflPselDrawFrame();
void sflPselDrawScreen();

// What the overlay's draw calls of the engine (tests put recording stand-ins here).
struct SflPselOverlayCalls {
  void (*render_state)(uint32_t state, uint32_t value);  // the engine's render states
  int (*gs_state)(int32_t state, uint32_t value);        // SgpGsRenderStateSet
  void (*triangle)(SgIm2DVertex* vertices, int32_t count, int32_t i1, int32_t i2, int32_t i3);
};
// Replaces the calls (null: the engine's own again).
void sflPselOverlayUseCalls(const SflPselOverlayCalls* calls);
