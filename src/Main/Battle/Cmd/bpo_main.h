// Action-start banner: one picture of texture set 1 (frame 57 for kind 0, 58 for kind 1) flashed
// with additive blending as a steady enlarged glow, a spinning and zooming ghost and a copy that
// zooms onto its resting size, for 30 drawn frames. The battle core starts it through the facade
// when an action that carries the banner mark begins; nobody waits for it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/Battle/Panel/bp_tex.h"
#include "platform/runtime/guest_memory.h"

// The record's guest address (0 while no battle panel exists).
constexpr GuestAddress kBpoWorkPointer = 0x7CE34C;
// The console executable's single-precision pi (game data), which turns the ghost's degrees into
// radians.
constexpr GuestAddress kBpoPi = 0x7CAF38;

// BpoWork::flags
constexpr uint32_t kBpoShowing = 0x1;
constexpr uint32_t kBpoLayoutPending = 0x2;

constexpr int32_t kBpoTextureSet = 1;
constexpr int32_t kBpoFrameKind0 = 57, kBpoFrameKind1 = 58;

struct BpoWork {
  uint32_t flags;
  int32_t frame;  // 0 to 30
  int32_t kind;   // 0 or 1
  uint32_t reserved;
  BpQuad glowQuad;
  BpQuad spinQuad;
  BpQuad zoomQuad;
};
static_assert(sizeof(BpoWork) == 784 && offsetof(BpoWork, glowQuad) == 16 && offsetof(BpoWork, spinQuad) == 272 &&
              offsetof(BpoWork, zoomQuad) == 528);

// bpoInit, bpoShutdown, FUN_00251f40 (start), bpoUpdate and bpoDraw are declared in bp_cmd.h.
void func_00252340();  // lays the three quads out for the current frame

// The bound record, null when none.
BpoWork* bpoWork();

// What the banner calls outside itself; tests put recording stand-ins in their place. Drawing goes
// through the panels' drawing seam (op_draw.h).
struct BpoCalls {
  BpTexSet* (*texture)(int32_t index);                                      // bpResGetTexture
  void (*cue)(int32_t slot, int32_t channel, int32_t set, int32_t number);  // sdkSndStartStream
};
void bpoUseCalls(const BpoCalls* calls);  // null: the program's own
