// The message text encoding: tags (MesTag) with their arguments, the 74-slot handler table in the
// console executable's data, the tag argument store, and the text walk that the builder and the
// tag scanner share.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// The 32-byte layout context every tag handler receives (usually on the caller's stack).
struct FrTextBuilder {
  int32_t x;              // 1/16 pixel
  int32_t y;              // 1/8 pixel
  uint32_t depth16;       // depth x 16
  uint8_t slot;
  uint8_t palette;
  uint8_t effect;
  uint8_t speed;
  GuestAddress text;
  GuestAddress list;      // current list
  int32_t readPos;        // read position in the text
  uint8_t newListPending;
  uint8_t positionPending;
  int16_t threshold;
};
static_assert(sizeof(FrTextBuilder) == 32);

constexpr GuestAddress kFrTagTable = 0x6A2370;  // u32 handler words, 4 x command
constexpr int32_t kFrTagFirst = 0x02;
constexpr int32_t kFrTagLast = 0x4B;

// A tag handler: (head << 8 | command, builder) -> non-zero stops the walk.
using FrTagHandler = int32_t(int32_t head, FrTextBuilder* builder);

// One argument from its stored bytes: lo - 1, and hi - 1 unless hi is 0xFF (then 0).
uint16_t frTagDecodeArgument(uint8_t lo, uint8_t hi);
// Argument k of the tag whose handler runs (the builder's read position points at argument 0).
uint16_t frTagArgument(const FrTextBuilder* builder, int32_t k);

int32_t frTagTableReadArguments01(int32_t head, FrTextBuilder* builder);
int32_t frTagTableReadArguments23(int32_t head, FrTextBuilder* builder);
int32_t frTagTableGetArgument0();
int32_t frTagTableGetArgument1();
int32_t frTagTableGetArgument2();
int32_t frTagTableGetArgument3();
// Binds a font image to a style slot (a guest-callable entry for the game's modules).
int32_t func_003af770(int32_t slot, GuestAddress image);
// Called by the font manager on shutdown; does nothing.
void FUN_0035ac80(int32_t value);

// Calls the handler word of a command; commands outside 0x02..0x4B are not called (0).
int32_t frTagCall(int32_t command, int32_t head, FrTextBuilder* builder);

// The text walk. `onTag(head, builder)` gets every tag (read position at its argument 0) and
// returns non-zero to stop; `onCode(code, builder)` every glyph code (two-byte codes whole) and
// 0x0A. The walk reads at most `limit` bytes of the text (the page end, when the caller knows
// it). Returns 1 when a tag stopped it, else 0.
struct FrTextWalk {
  int32_t (*onTag)(void* ctx, int32_t head, FrTextBuilder* builder);
  void (*onCode)(void* ctx, uint16_t code, FrTextBuilder* builder);
  void* ctx;
  uint32_t limit;
};
int32_t frTextWalkRun(FrTextBuilder* builder, const FrTextWalk& walk);

// Runs only the tags of one head in the builder's text; stops after 0xF104, 0xF110 and 0xF131.
int32_t frFontRunTag(FrTextBuilder* builder, int32_t head);
int32_t frFontRunTagInText(GuestAddress text, GuestAddress list, int32_t head);
