// The title intro and idle screen: the animated picture behind the title logo, from the title's
// start until the player leaves the title. Layers of the title rasters and sprite set fade in over
// 220 frames, two rippling full-screen meshes turn their brightness in a spiral, three sprites
// drift across; an outro fades, slides and zooms everything away when the title menu opens.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/Battle/Panel/bp_tex.h"
#include "Main/Battle/Panel/op_title.h"
#include "platform/runtime/guest_memory.h"

struct OpWaitSprite {
  int32_t start;  // drift clock value at which the sprite appears: 60, 160 or 260
  BpQuad quad;
};

struct OpWaitWork {
  uint32_t flags;     // kOpWait* bits
  int32_t timerMode;  // kOpWaitIntro or kOpWaitOutro
  int32_t timer;      // frames since the timer started, 0..220
  // Cycle counters, one step per update.
  int32_t drift16;     // frame 16 layer drift, modulo 690
  int32_t pulse;       // raster-7 pulse, modulo 70
  int32_t drift8;      // raster-8 layer drift, modulo 690
  int32_t driftClock;  // the three drifting sprites, modulo 1024
  int32_t intro;       // counts to 190
  int32_t ripple;      // modulo 360
  int32_t brightness;  // modulo 1024
  BpQuad raster6, raster7, raster8, background, panel, frame19, frame38, frame10, frame16;
  OpWaitSprite sprites[3];
  GuestAddress meshA;  // OpTitleMesh, warped texture
  GuestAddress meshB;  // OpTitleMesh, additive shade
  float meshFade;      // 0..1
};
constexpr uint32_t kOpWaitWorkSize = 3136;
static_assert(sizeof(OpWaitWork) == kOpWaitWorkSize && offsetof(OpWaitWork, raster6) == 40 &&
              offsetof(OpWaitWork, sprites) == 2344 && offsetof(OpWaitWork, meshA) == 3124);

constexpr uint32_t kOpWaitRunning = 1u << 0, kOpWaitMeshes = 1u << 1, kOpWaitTimer = 1u << 2,
                   kOpWaitIntroRunning = 1u << 3;
constexpr int32_t kOpWaitIntro = 0, kOpWaitOutro = 1;
constexpr int32_t kOpWaitTimerEnd = 220, kOpWaitIntroEnd = 190;

void opWaitInit(void* part);
void opWaitShutdown();
void opWaitStart();
void opWaitStop();
void opWaitSkipIntro();
void opWaitBeginOutro();
uint32_t opWaitIsIntroRunning();
uint32_t opWaitIsTimerRunning();
void opWaitUpdate();
void opWaitDraw();
void opWaitCreateMeshes();
void opWaitReleaseMeshes();
void opWaitBeginIntroTimer();
void opWaitStartOutroTimer();
void opWaitUpdateQuads();
// The vertex functions of the mesh walk; the user word is the work record's guest address.
void opWaitMeshWarpVertex(OpTitleMeshVertexArgs* args);
void opWaitMeshShadeVertex(OpTitleMeshVertexArgs* args);
// The bound record, null when none.
OpWaitWork* opWaitWork();

// The title mesh service the module draws its meshes with, and the engine's random draw that
// orders the drifting sprites; tests put recording stand-ins in place.
struct OpWaitCalls {
  OpTitleMesh* (*create)(int32_t layout, int32_t columns, int32_t rows);  // opTitleCreateMesh
  void (*release)(OpTitleMesh* mesh);                                    // opTitleFreeMesh
  int32_t (*draw)(OpTitleMesh* mesh);                                    // opTitleDrawMesh
  void (*walk)(OpTitleMesh* mesh, const OpTitleMeshVertexFn* fn);        // opTitle00269a10
  uint32_t (*random)();                                                  // SgpRandom
};
void opWaitUseCalls(const OpWaitCalls* calls);  // null: the program's own
