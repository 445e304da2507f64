// Drawing text lists with the glyph-by-glyph reveal and its end waits, the fade and release of
// lists, one-call text drawing, the font manager with its "fontMan" task, and the start-up of
// the text system.
#pragma once
#include <cstdint>

#include "Text/fr_text_list.h"

struct KwlnTask;

// ---- Font manager words ----
constexpr GuestAddress kFrAreaWords = 0x95AE2C;      // i32 x 2: 512 and 9
constexpr GuestAddress kFrAreaRows = 0x95AE34;       // i32: 4 << b
constexpr GuestAddress kFrAreaShift = 0x95AE38;      // i32: b + 2
constexpr GuestAddress kFrAreaEight = 0x95AE40;      // i32: 8
constexpr GuestAddress kFrDeferredRelease = 0x95AE60;  // u32 x 2 list chains
constexpr GuestAddress kFrAreaHeight = 0x7CE648;     // i32
constexpr GuestAddress kMesWindowSprites = 0x7CE654;  // u32 gMesWindowSprites
constexpr const char* kMesWindowSpriteFile = "facility/i_mes_win01.spr";

// Wait codes a message tag leaves on the last list of a chain.
constexpr uint32_t kFrWaitFrames = 0xF214, kFrWaitVoice = 0xF215, kFrWaitCount = 0xF246, kFrWaitVoiceSync = 0xF247;
constexpr uint32_t kFrMarkHeld = 0xF117;

// One-call text flags.
constexpr int32_t kFrTextLeftWidth = 0x01, kFrTextRight = 0x02, kFrTextAbove = 0x04, kFrTextCentre = 0x08,
                  kFrTextRaised = 0x10;

int32_t frFontDrawListEx(GuestAddress list, int32_t mode);
int32_t frFontDrawList(GuestAddress list);
int32_t frFontDrawListMode(GuestAddress list, int32_t mode);
int32_t FUN_003b1710(GuestAddress list);
int32_t frFontStepNodeIntensity(GuestAddress list, GuestAddress node, int32_t threshold, int32_t speed);
int32_t frFontFadeNodes(GuestAddress list);
int32_t frFontListRelease(GuestAddress list);
GuestAddress frFontListReleaseWhenFaded(GuestAddress list);
GuestAddress frFontListReleaseWhenFadedAlt(GuestAddress list);

// x, y in pixels; the width of the text as measured for the flags (0 when no flag measures it).
int32_t frFontDrawText(float x, float y, float depth, uint32_t colour, int32_t palette, int32_t slot, const char* text,
                       int32_t flags);
int32_t frFontDrawTextSpaced(float x, float y, float depth, uint32_t colour, int32_t palette, int32_t slot,
                             const char* text, int32_t flags, int32_t spacing);
int32_t frFontDrawTextWidthScaled(float x, float y, float depth, uint32_t colour, int32_t palette, int32_t slot,
                                  const char* text, int32_t flags, int32_t scale);

void frFontInitManager(int32_t height, int32_t count);
GuestAddress frFontUpdateFontManTask(KwlnTask* task);
void frFontTaskDestroy(KwlnTask* task);
void FUN_003aff50();

// Whether the voice channel plays; tests put a stand-in in its place (null: the sound service's).
void frFontUseVoiceQuery(int32_t (*playing)(int32_t channel));

// What the start-up takes from the facilities and the portraits: the portrait bank manager and
// its task's update, the message-assist task and the sprite set from a file name. Tests put
// stand-ins in their place (null: the subsystems' own).
struct FrStartServices {
  GuestAddress (*bankManagerCreate)();
  GuestAddress (*bankManagerUpdate)(KwlnTask* task);
  void (*createMsgAssistTask)();
  GuestAddress (*spriteSetCreate)(const char* file);
};
void frFontUseStartServices(const FrStartServices* services);
