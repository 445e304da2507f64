// The engine random generator: an additive lagged-Fibonacci generator over 31 guest words, kept in
// an engine plug-in so its state lives in guest memory beside the other engine globals.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

constexpr uint32_t kSgRandomPluginId = 268;
constexpr GuestAddress kSgRandomOffsetWord = 0x7CE778;  // the plug-in's offset in the engine globals
constexpr uint32_t kSgRandomWords = 31;
constexpr uint32_t kSgRandomLag = 3;        // front runs this many words ahead of rear
constexpr uint32_t kSgRandomWarmUp = 310;   // draws discarded by a seeding
constexpr uint32_t kSgRandomOpenSeed = 0x9A319039;
constexpr uint32_t kSgRandomHint = 0x40000 | kSgRandomPluginId;

// The plug-in's 16-byte block (guest addresses).
struct SgpRandomGlobals {
  GuestAddress state;  // the 31-word table, 0 while closed
  GuestAddress front;  // the word the next draw adds into
  GuestAddress rear;   // the word it adds from
  GuestAddress end;    // just past the table
};
static_assert(sizeof(SgpRandomGlobals) == 16);

// The block's guest address (engine globals + the kept offset).
GuestAddress sg_random_globals();

// Plug-in open and close (engine plug-in callback form).
void* qzsg_func_003b6e70(void* instance, int32_t offset, int32_t size);
void* qzsg_func_003b6e00(void* instance, int32_t offset, int32_t size);
