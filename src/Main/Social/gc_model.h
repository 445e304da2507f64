// Card models: the playing-card record that every screen showing a card embeds, its immediate 3D
// quads, and the gloss mesh that shines over a card's face as it turns.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/Social/card_game.h"  // func_0020c8d0, the start-up's build of the index list
#include "platform/runtime/guest_memory.h"
#include "sg/sg_math.h"

// The engine's immediate 3D vertex (36 bytes). The card code never reads the normal.
struct PscVertex {
  float x, y, z;
  uint8_t r, g, b, a;
  float nx, ny, nz;
  float u, v;
};
static_assert(sizeof(PscVertex) == 36 && offsetof(PscVertex, r) == 12 && offsetof(PscVertex, u) == 28);

struct PscQuad {
  PscVertex v[4];
};
static_assert(sizeof(PscQuad) == 144);

// Model flag bits.
constexpr uint32_t kPscModelHighlight = 1u << 0;
constexpr uint32_t kPscModelColorChanged = 1u << 2;
constexpr uint32_t kPscModelGloss = 1u << 3;

// Card kinds.
constexpr int32_t kPscKindSemblan = 0;
constexpr int32_t kPscKindSuit = 1;
constexpr int32_t kPscKindBlank = 2;

struct PscSemblanFace {
  uint8_t semblanFlags;  // bit 0: silhouette
  uint8_t pad;
  int16_t semblanId;
  PscQuad innerFrame, outerFrame, overlay1, overlay2, overlay3, picture, pictureGlow;
  float glowStrength;
  float overlay3Strength;
};
static_assert(sizeof(PscSemblanFace) == 1020);

struct PscSuitFace {
  int32_t suit;  // 0..3
  int32_t rank;  // 1..14
  PscQuad face, frame, shade;
  float shadeStrength;
  float shadeFade;
};
static_assert(sizeof(PscSuitFace) == 448);

struct PscBlankFace {
  PscQuad face;
};

// The card model record, in guest memory inside its owner's work block.
struct PscModel {
  uint32_t flags;
  int32_t kind;
  float rotation[4];  // quaternion x, y, z, w
  float position[3];
  float scale[3];
  GuestAddress parentFrame;  // SgFrame, 0 for none
  float animClock;
  uint8_t color[4];          // R, G, B, A
  int32_t highlightTimer;    // 16.16 frames
  int32_t highlightSuppress;
  PscQuad highlight;
  GuestAddress glossMesh;  // PscTileMesh, meaningful with kPscModelGloss
  PscQuad back;
  union {
    PscSemblanFace semblan;
    PscSuitFace suit;
    PscBlankFace blank;
  };
};
static_assert(offsetof(PscModel, position) == 24 && offsetof(PscModel, parentFrame) == 48 &&
              offsetof(PscModel, color) == 56 && offsetof(PscModel, highlight) == 68 &&
              offsetof(PscModel, glossMesh) == 212 && offsetof(PscModel, back) == 216 &&
              offsetof(PscModel, semblan) == 360 && sizeof(PscModel) == 1380);

// Writes the standard back quad (x -3..3, y -3.84..3.84, wound against the faces).
void func_0020c7b0(PscQuad* quad);

// ---- Gloss mesh ----

constexpr int kPscTileRows = 9;
constexpr int kPscTileVertices = 68;
constexpr int kPscTileIndices = 312;
constexpr uint32_t kPscTileFlipped = 1u << 0;  // drawn turned 180 degrees about the card's Y axis

// A fine grid over the card's face whose vertex colours carry a lighting term; drawn untextured
// and additively over the card.
struct PscTileMesh {
  uint32_t flags;
  PscVertex vertices[kPscTileVertices];
  float light[3];  // world position of the light
  float specularWeight;
  float diffuseWeight;
};
static_assert(offsetof(PscTileMesh, light) == 2452 && sizeof(PscTileMesh) == 2472);

// The shared index list of every gloss mesh (a triangle list), built at start-up.
extern uint16_t PscTileIndexTable[kPscTileIndices];

// The model's card normal in model space, which is also the gloss's fixed reflection axis, and
// the axis of the gloss mesh's 180-degree turn.
extern const SgV3d sGcModelWorldNormal;
extern const SgV3d sGcModelSpriteAxis;

// Lays out the mesh and attaches it to the model (flag bit 3).
void func_0020cd50(PscModel* model, PscTileMesh* mesh);
// Clears the flags and writes the grid positions and the default weights.
void func_0020cda0(PscTileMesh* mesh);
// Recomputes the flipped flag and every vertex colour for the model's current pose.
void pscModelBuildTileVertices(PscTileMesh* mesh, PscModel* model);
// Draws the mesh with the given model matrix.
void pscModelDrawIndexedMesh(PscTileMesh* mesh, SgMatrix* matrix);

// The rotation matrix of an {x, y, z, w} quaternion (scaled by 2 / |q|^2), position 0.
void pscQuatToMatrix(SgMatrix* out, const float* q);
// Fills an engine matrix with the card's model-to-world transform.
void pscBuildModelMatrix(SgMatrix* matrix, PscModel* model);
// Seam for tests: the model matrix the lighting uses (null: pscBuildModelMatrix).
using PscModelMatrixBuilder = void (*)(SgMatrix* matrix, PscModel* model);
void pscTileUseModelMatrixBuilder(PscModelMatrixBuilder build);

// ---- The card model ----

// Triangle list of every quad: 0, 1, 3, 1, 2, 3.
extern uint16_t sGcModelQuadIndices[6];

// Draws the card: face quads by kind, highlight, back and gloss, each quad its own immediate batch.
// (The card's callers keep the signature without a result; the draw's result is always 1.)
void pscModelDraw(PscModel* model);
void pscModelSetSpritePosition(PscModel* model, const float* v);
void pscModelGetSpritePosition(PscModel* model, float* out);
void pscModelSetSpriteScale(PscModel* model, const float* v);
void pscModelSetSpriteRotation(PscModel* model, const float* quaternion);
void pscModelSetCameraFrame(PscModel* model, void* frame);
// Stores the colour; the quads take it at the next draw.
void pscPanelSetColor(PscModel* model, const uint8_t* rgba);
void pscPanelWriteVertexColors(PscQuad* quad, const uint8_t* rgba);
// Kind-checking setters (a wrong kind reaches the assertion hook and is stored anyway).
void func_0020c590(PscModel* model, int32_t id);
void func_0020c5f0(PscModel* model, int32_t suit, int32_t rank);
void pscModel0020d6c0(PscModel* model);                  // silhouette
void pscModel0020d770(PscModel* model, float strength);  // shade strength
// A screen point (pixels) at a camera-space depth into camera space; func_0020c400 from the
// pixel's centre.
void pscModelScreenPos(void* ignored, const float* point, float depth, float* out);
void func_0020c400(void* ignored, const float* point, float depth, float* out);
// The card's on-screen width in pixels at that depth.
float pscModelPanelScale(PscModel* model, float depth);
// The screen x of card i in a row of n cards (n 2..6).
float func_0020c660(int32_t i, int32_t n);

// What the card model calls of the renderer and the platform (tests put stand-ins here).
struct PscModelCalls {
  int (*gs_state)(int32_t state, uint32_t value);  // SgpGsRenderStateSet
  int (*widescreen)();                             // jqws_active
  int32_t (*video_size)(int32_t* width, int32_t* height);  // the engine's current video mode
};
// Replaces the calls (null: the program's own again).
void pscModelUseCalls(const PscModelCalls* calls);
