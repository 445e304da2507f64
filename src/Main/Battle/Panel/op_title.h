// The title screen of the opening: the title logo, its two parts, an additive glow and a light
// sweep that shows only inside the logo's shape. An intro timeline fades the logo in; an outro
// timeline fades it out, shrinks it and moves it to the upper right above the title lists.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/Battle/Panel/bp_tex.h"

constexpr uint32_t kOpTitleWorkSize = 3728;

constexpr uint32_t kOpTitleRunning = 1u << 0;  // updated and drawn
constexpr uint32_t kOpTitleTimerOn = 1u << 2;  // timer running
constexpr int32_t kOpTitleModeIntro = 0, kOpTitleModeOutro = 1;
constexpr int32_t kOpTitleIntroEnd = 200, kOpTitleOutroEnd = 512;
constexpr int32_t kOpTitleBars = 9, kOpTitleLanes = 3, kOpTitleBarLife = 12;
constexpr uint32_t kOpTitleBarActive = 1u << 0;

// Frames of the title sprite set the layers show.
constexpr int32_t kOpTitleFrameLogo = 14, kOpTitleFramePartA = 13, kOpTitleFrameMask = 17, kOpTitleFrameGlow = 37,
                  kOpTitleFramePartB = 36, kOpTitleFrameBar = 15;

struct OpTitleBar {
  uint32_t flags;  // kOpTitleBarActive
  BpQuad quad;
  int32_t age;
  int32_t lane;
};
static_assert(sizeof(OpTitleBar) == 268);

struct OpTitleLane {
  int32_t period;
  int32_t counter;
};

struct OpTitleWork {
  uint32_t flags;     // kOpTitleRunning, kOpTitleTimerOn
  int32_t timer;
  int32_t timerMode;  // kOpTitleMode*
  BpQuad logo;
  BpQuad partA;
  BpQuad mask;
  BpQuad glow;
  BpQuad partB;
  OpTitleBar bars[kOpTitleBars];
  OpTitleLane lanes[kOpTitleLanes];
};
static_assert(sizeof(OpTitleWork) == kOpTitleWorkSize && offsetof(OpTitleWork, logo) == 12 &&
              offsetof(OpTitleWork, bars) == 1292 && offsetof(OpTitleWork, lanes) == 3704);

void opTitleInit(void* part);
void opTitleShutdown();
void opTitle002692d0();  // starts the title screen
void opTitle002694b0();  // stops it
void opTitle00269500();  // starts the intro timer
void opTitle00269550();  // starts the outro timer
void opTitle002695b0();  // skips the intro
uint32_t opTitleIsReady();
void opTitleUpdate();
void opTitleDraw();
// Scales four corners (eight floats) about the screen centre, writes them back and sets them on
// the quad.
void opTitleSetPoly(BpQuad* quad, float* corners, float sx, float sy);

// The bound part, null when none.
OpTitleWork* opTitleWork();
// The random draw the lanes take their periods from; tests put a stand-in in its place.
void opTitleUseRandom(uint32_t (*draw)());  // null: the engine's SgpRandom

// ---- The title mesh: a full-screen triangle list whose vertices a caller's function refills ----
enum OpTitleMeshLayout : int32_t { kOpTitleMeshGrid = 0, kOpTitleMeshStaggered = 1 };

// One engine block: this header, the vertices, then the 16-bit indices.
struct OpTitleMesh {
  GuestAddress vertices;  // SgIm2DVertex[vertexCount], right after the header
  GuestAddress indices;   // uint16_t[indexCount], right after the vertices
  int32_t columns;
  int32_t rows;
  int32_t vertexCount;
  int32_t indexCount;
  int32_t layout;         // OpTitleMeshLayout
};
static_assert(sizeof(OpTitleMesh) == 28);

// The caller's vertex function (guest function address, "vp") and the word passed to it.
struct OpTitleMeshVertexFn {
  GuestAddress fn;
  uint32_t user;
};
// What the vertex function gets, by guest address, once per vertex.
struct OpTitleMeshVertexArgs {
  GuestAddress mesh;
  float u;
  float v;
  uint32_t user;
  int32_t vertex;  // index into the vertex array
};
static_assert(sizeof(OpTitleMeshVertexArgs) == 20);

OpTitleMesh* opTitleCreateMesh(int32_t layout, int32_t columns, int32_t rows);
void opTitleFreeMesh(OpTitleMesh* mesh);
int32_t opTitleDrawMesh(OpTitleMesh* mesh);
void opTitle00269a10(OpTitleMesh* mesh, const OpTitleMeshVertexFn* fn);  // walks the vertices
float opTitle00269c80(float x);  // sine
float opTitle00269ca0(float x);  // cosine
