// Message strip: the one-line caption near the top of the battle screen (a skill or command name,
// a short battle message) on a capped bar with a backdrop and two ornaments, centred on x = 309.
// A caption stays for 45 layout frames unless it is hidden earlier.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/Battle/Panel/bp_tex.h"
#include "platform/runtime/guest_memory.h"

// The record's guest address (0 while the module is not initialised).
constexpr GuestAddress kBpmWorkPointer = 0x7CE324;

constexpr uint32_t kBpmShowing = 0x1, kBpmLaidOut = 0x2;  // BpmWork::flags
constexpr int32_t kBpmFrames = 45;                        // layout frames a caption stays
// Frames of texture set 1.
constexpr int32_t kBpmSet = 1, kBpmBackdropFrame = 0, kBpmOrnamentFrame = 66, kBpmBarFrame = 67,
                  kBpmBarRightFrame = 68;
constexpr uint32_t kBpmCaptionColour = 0xC8E6FFFF;  // (200, 230, 255, 255)

struct BpmWork {
  uint32_t flags;
  GuestAddress text;  // FrTextList chain
  int32_t frame;      // frames shown, 0 to 45
  uint32_t reserved;
  BpQuad barLeft;
  BpQuad barMiddle;
  BpQuad barRight;
  BpQuad backdrop;
  BpQuad ornamentLeft;
  BpQuad ornamentRight;
};
static_assert(sizeof(BpmWork) == 1552 && offsetof(BpmWork, barLeft) == 16 && offsetof(BpmWork, ornamentRight) == 1296);

void bpmInit(void* work);
void bpmShutdown();
void FUN_00248500(const char* text);             // show a caption from a text
void func_00248580(int32_t handle, int32_t id);  // show message `id` of a message handle
void FUN_00248fc0(GuestAddress list);            // the common part of showing
GuestAddress FUN_00248f40(const char* text);     // the strip's glyph list of a text, not shown
void func_00248620();                            // per-frame timer and layout
void bpmUpdate();                                // hide at once
int32_t bpmIsActive();
void bpmDraw();
void FUN_002491f0();  // release the text

// The bound record (null while none).
BpmWork* bpmWork();

// What the strip calls of the text service and the panel resources; tests put recording
// stand-ins in their place. Positions, colours, depths and widths of the lists are written and
// read through the text service's own record accessors.
struct BpmCalls {
  GuestAddress (*text_list)(GuestAddress text, uint8_t slot, uint8_t palette, uint8_t effect,
                            GuestAddress list);  // frFontCreateTextList
  GuestAddress (*message_list)(int32_t x, int32_t y, float unused, int32_t colour, int32_t slot, int32_t style,
                               int32_t handle, int32_t record);  // FUN_003a52c0
  int32_t (*draw_list)(GuestAddress list, int32_t mode);         // frFontDrawListEx
  GuestAddress (*release_list)(GuestAddress list);               // frFontListReleaseWhenFaded
  BpTexSet* (*texture)(int32_t index);                           // bpResGetTexture
};
void bpmUseCalls(const BpmCalls* calls);  // null: the neighbours' own
