// Battle-start overlay: the 60-frame banner of the battle's opening, with a tinted screen, a
// coloured wedge and one of the two resident start-up pictures sliding in and out under a brighter
// copy that zooms onto it. The battle core chooses the kind (0: the party's side moves first, 1:
// the enemies' side), starts it through the facade and waits until it is no longer active.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/Battle/Panel/bp_tex.h"
#include "platform/runtime/guest_memory.h"

// The record's guest address (0 until the first battle panel binds it).
constexpr GuestAddress kBaiWorkPointer = 0x7CE338;

// BaiWork::flags
constexpr uint32_t kBaiRunning = 0x1;
constexpr int32_t kBaiFrames = 60;

struct BaiWork {
  int32_t kind;  // also the start-up picture shown (bsRootGetRaster)
  uint32_t flags;
  uint32_t reserved;
  int32_t frame;  // 0 to 60
  BpQuad tintQuad;
  BpQuad pictureQuad;
  BpQuad zoomQuad;
  BpVertex wedge[3];
};
static_assert(sizeof(BaiWork) == 976 && offsetof(BaiWork, frame) == 12 && offsetof(BaiWork, tintQuad) == 16 &&
              offsetof(BaiWork, pictureQuad) == 272 && offsetof(BaiWork, zoomQuad) == 528 &&
              offsetof(BaiWork, wedge) == 784);

// FUN_0024c100 (init), FUN_0024cf00 (start), baiMainUpdate, baiMainDraw and baiMainIsActive are
// declared in bp_cmd.h.

// The bound record, null when none.
BaiWork* baiWork();

// What the overlay calls outside itself; tests put recording stand-ins in their place. Drawing
// goes through the panels' drawing seam (op_draw.h).
struct BaiCalls {
  void* (*raster)(int32_t kind);                                            // bsRootGetRaster
  void (*cue)(int32_t slot, int32_t channel, int32_t set, int32_t number);  // sdkSndStartStream
};
void baiUseCalls(const BaiCalls* calls);  // null: the program's own
