// Card table ground: the full-screen animated backdrop of the card game (a ground picture swirling
// under a distortion mesh, the table band, and the light rings, sparkles, bursts and dust that
// live in its record). One work record (inside its owner's block) is bound at a time.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/Battle/Panel/bp_tex.h"
#include "Main/Social/card_game.h"   // sflGroundInit
#include "Main/Social/card_scene.h"  // sflGroundUpdate, sflGroundDraw, sflGroundShutdown, sflGround0023d240
#include "platform/runtime/guest_memory.h"

struct SgRaster;

// Modes.
constexpr int32_t kSflGroundIdle = 0, kSflGroundIntro = 1, kSflGroundLayOut = 2, kSflGroundBurstA = 3,
                  kSflGroundBurstB = 4, kSflGroundBackdrop = 5;
// Flags.
constexpr uint32_t kSflGroundIntroRunning = 1u << 0, kSflGroundBurstARunning = 1u << 1,
                   kSflGroundLayOutRunning = 1u << 2, kSflGroundBandPair2Hidden = 1u << 3,
                   kSflGroundBandPair3Hidden = 1u << 4, kSflGroundBurstBRunning = 1u << 5;

constexpr int kSflGroundRingPairs = 6;
constexpr int kSflGroundSparkles = 48;
constexpr int kSflGroundStreakColumns = 7;
constexpr int kSflGroundBands = 6;
constexpr int kSflGroundMeshColumns = 11, kSflGroundMeshRows = 9;
constexpr int kSflGroundMeshVertices = kSflGroundMeshColumns * kSflGroundMeshRows;  // 99
constexpr int kSflGroundMeshIndices = 480;

struct SflGroundSparkle {
  uint32_t flags;  // bit 0 alive
  int32_t kind;
  BpQuad quad;
  int32_t age;
  int32_t life;
  float startX, startY;
  float endX, endY;
};
static_assert(sizeof(SflGroundSparkle) == 288);

struct SflGroundStreakColumn {
  BpQuad streaks[4];
  float scroll;  // 0 to 1
};
static_assert(sizeof(SflGroundStreakColumn) == 1028);

// The dust effect's record.
struct SflEffWork {
  float offsets[128][3];
  GuestAddress tank;  // SgpAtomic
  uint32_t flags;     // bit 0 active
  float anchor[3];
  uint8_t colour[4];
};
static_assert(sizeof(SflEffWork) == 1560);

struct SflGroundRingPair {
  BpQuad a, b;
};

struct SflGroundWork {
  uint32_t flags;
  int32_t timer;  // phase timer
  int32_t swirl;  // 0 to 179
  int32_t mode;
  BpQuad plane;
  SflGroundRingPair rings[kSflGroundRingPairs];
  SflGroundSparkle sparkles[kSflGroundSparkles];
  BpQuad table;
  BpQuad glow;
  SflGroundStreakColumn streaks[kSflGroundStreakColumns];
  BpQuad bands[kSflGroundBands];
  int32_t bandCounter;  // 0 to 239
  SgIm2DVertex mesh[kSflGroundMeshVertices];
  uint16_t indices[kSflGroundMeshIndices];
  SflEffWork dust;
};
static_assert(offsetof(SflGroundWork, plane) == 16 && offsetof(SflGroundWork, rings) == 272 &&
              offsetof(SflGroundWork, sparkles) == 3344 && offsetof(SflGroundWork, table) == 17168 &&
              offsetof(SflGroundWork, glow) == 17424 && offsetof(SflGroundWork, streaks) == 17680 &&
              offsetof(SflGroundWork, bands) == 24876 && offsetof(SflGroundWork, bandCounter) == 26412 &&
              offsetof(SflGroundWork, mesh) == 26416 && offsetof(SflGroundWork, indices) == 32752 &&
              offsetof(SflGroundWork, dust) == 33712 && sizeof(SflGroundWork) == 35272);

void func_0023c280();          // starts the intro
int32_t sflGround0023c350();   // intro running
void func_0023d130();          // starts the lay-out
int32_t sflGround0023d1f0();   // lay-out running
int32_t sflGround0023cd50();   // burst A running
int32_t sflGround0023d0e0();   // burst B running
void func_0023d650();          // the plane quad's picture and the mesh's depth and colour

// The bound record (null when none is bound).
SflGroundWork* sflGroundWork();

// The light rings and sparkles, the bursts and the dust effect that run inside the ground.
void func_0023c3a0(SflGroundRingPair* pair);  // ring pair texture rectangles and depth
void func_0023c8c0(SflGroundRingPair* pair);  // draws a ring pair
void sflGroundInitParticles();
void sfl_ground_update_rings(SflGroundWork* work, float fade);       // update step 8 (mode 1)
void sfl_ground_update_sparkles(SflGroundWork* work, float factor);  // update step 9
void sfl_ground_draw_sparkles(SflGroundWork* work);                  // draw step 4
void sfl_ground_step_bands(SflGroundWork* work);                     // update step 1 (modes 3, 4)
void sfl_ground_update_glow(SflGroundWork* work);                    // update step 7
void sfl_ground_update_streaks(SflGroundWork* work);                 // update step 10
void sfl_ground_draw_streaks(SflGroundWork* work);                   // draw step 5
void sfl_ground_draw_glow_and_bands(SflGroundWork* work);            // draw step 8
void func_00249680(SflEffWork* dust);                     // clears the active flag
void func_002496e0(SflEffWork* dust);                     // creates the tank
void func_0024a230(SflEffWork* dust, const uint8_t* rgba);
void func_00249c10(SflEffWork* dust);                     // per-frame update
void func_0024a180(SflEffWork* dust);                     // draw
void FUN_00249690(SflEffWork* dust);                      // destroy

// What the ground calls of its neighbours; tests put recording stand-ins here.
struct SflGroundCalls {
  SgRaster* (*ground_raster)(int32_t n);  // sflResGetGroundRaster
  SgRaster* (*base_raster)(int32_t n);    // sflResGetBaseRaster
  void (*quad_rect)(BpQuad* quad, const BpRect* rect);
  void (*quad_color)(BpQuad* quad, const uint8_t* rgba);
  void (*quad_uv)(BpQuad* quad, const float* uvdudv);  // func_0021eb80
  void (*render_state)(uint32_t state, uint32_t value);
  int (*gs_state)(int32_t state, uint32_t value);  // SgpGsRenderStateSet
  void (*triangle)(SgIm2DVertex* vertices, int32_t count, int32_t i1, int32_t i2, int32_t i3);
  int32_t (*indexed)(int32_t type, SgIm2DVertex* vertices, int32_t count, uint16_t* indices, int32_t num_indices);
  void* (*main_camera)();  // kwlnGetMainCamera
  float (*near_z)();       // the engine's near screen depth
  void (*ring_setup)(SflGroundRingPair* pair);
  void (*ring_draw)(SflGroundRingPair* pair);
  void (*init_particles)();
  void (*update_rings)(SflGroundWork* work, float fade);
  void (*update_sparkles)(SflGroundWork* work, float factor);
  void (*draw_sparkles)(SflGroundWork* work);
  void (*step_bands)(SflGroundWork* work);
  void (*update_glow)(SflGroundWork* work);
  void (*update_streaks)(SflGroundWork* work);
  void (*draw_streaks)(SflGroundWork* work);
  void (*draw_glow_and_bands)(SflGroundWork* work);
  void (*dust_clear)(SflEffWork* dust);
  void (*dust_create)(SflEffWork* dust);
  void (*dust_colour)(SflEffWork* dust, const uint8_t* rgba);
  void (*dust_update)(SflEffWork* dust);
  void (*dust_draw)(SflEffWork* dust);
  void (*dust_destroy)(SflEffWork* dust);
};
void sflGroundUseCalls(const SflGroundCalls* calls);  // null: the neighbours' own
