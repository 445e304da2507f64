// The 2D object system: the 272-byte object record and its kinds, scenes with their child and
// order lists, the polygon triangulator, the drawing-pipeline slots, and the 2D animation
// toolkit's pools.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/2d/sgt2d.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"

// ---- The object record ----
enum Sgt2dObjectKind : int32_t {
  kSgt2dPlain = 0,
  kSgt2dScene = 1,
  kSgt2dShape = 2,
  kSgt2dRegion = 3,
  kSgt2dLabel = 4,
};
constexpr uint32_t kSgt2dChildRefs = 1, kSgt2dMatrixDirty = 2, kSgt2dVisible = 4, kSgt2dColourChanged = 8;
constexpr uint32_t kSgt2dFontMissing = 0x1000000;  // a string label whose font is not known
constexpr int32_t kSgt2dDefaultDepth = 666;

// A string label's data at the start of the kind block.
struct String2dData {
  GuestAddress text;       // owned copy
  GuestAddress brush;      // owned Brush2d
  int32_t length;          // bytes, terminator not counted
  float height;
  GuestAddress fontEntry;  // Font2dEntry of the dictionary, not owned
};
static_assert(sizeof(String2dData) == 20);

struct Sgt2dObject {
  int32_t kind;
  int32_t depth;
  uint32_t flags;
  uint32_t pad12;
  SgMatrix localMatrix;
  SgMatrix finalMatrix;
  float colourMult[4];
  float colourOffset[4];  // 1/255 units
  union {
    uint8_t block[96];
    struct {
      GuestAddress children;  // SgSList of in-place objects, or of references while childRefs is set
      int32_t childCount;
      GuestAddress orderList;  // SgSList of Sgt2dOrderEntry
      int32_t orderStale;
    } scene;
    struct {
      GuestAddress piece;
      GuestAddress baseColours;
      GuestAddress atomic;
    } shape;
    struct {
      GuestAddress path;
      uint8_t pad[28];
      SgMatrix inverseMatrix;
    } region;
    String2dData label;
  };
};
static_assert(sizeof(Sgt2dObject) == 272 && offsetof(Sgt2dObject, localMatrix) == 16 &&
              offsetof(Sgt2dObject, finalMatrix) == 80 && offsetof(Sgt2dObject, colourMult) == 144 &&
              offsetof(Sgt2dObject, colourOffset) == 160 && offsetof(Sgt2dObject, block) == 176 &&
              offsetof(Sgt2dObject, scene.orderStale) == 188 && offsetof(Sgt2dObject, region.inverseMatrix) == 208 &&
              offsetof(Sgt2dObject, label) == 176);

struct Sgt2dOrderEntry {
  GuestAddress object;
  int32_t depth;
};
static_assert(sizeof(Sgt2dOrderEntry) == 8);

inline Sgt2dObject* t2d_object(GuestAddress a) { return qz_guest_ptr<Sgt2dObject>(a); }
// Identity with the engine's identity and orthonormal marks (the toolkit's open sets its matrices so).
void t2d_set_identity(SgMatrix* m);

// The object's transformation onto the toolkit's stack: with matrixDirty set, localMatrix times
// the current top, copied into finalMatrix (matrixDirty cleared); otherwise finalMatrix as it is.
// Returns whether the stack took the push; the caller pops only then.
bool t2d_push_object(GuestAddress object);

// Console data: entries per block and blocks made at once of the object free list.
constexpr GuestAddress kObjectEntriesPerBlockWord = 0x7CDCD0, kObjectPreallocBlocksWord = 0x7CDCD4;
constexpr uint32_t kObjectListHint = 0x401A3, kObjectHint = 0x301A3, kObjectScratchHint = 0x30190;

// Module.
int func_004adb80();  // open: the object free list
int FUN_004adb50();   // close
// Records.
GuestAddress func_004adca0();                                   // allocate
int FUN_004adc70(GuestAddress object);                          // free
GuestAddress FUN_004adc90(GuestAddress to, GuestAddress from);  // copy 272 bytes
GuestAddress func_004adcc0(GuestAddress object, int32_t kind);  // initialise
int func_004adbd0(GuestAddress object);                         // destroy contents by kind
// Accessors.
GuestAddress func_004adfd0(GuestAddress object, int32_t value);
uint32_t FUN_004ae010(GuestAddress object);
GuestAddress func_004ae020(GuestAddress object, GuestAddress matrix);
void func_004ae060(GuestAddress object);
GuestAddress func_004ae070(GuestAddress object, float sx, float sy);
GuestAddress func_004ae0c0(GuestAddress object, float tx, float ty);
GuestAddress func_004ae110(GuestAddress object, GuestAddress colour);
GuestAddress func_004ae150(GuestAddress object, GuestAddress colour);
GuestAddress FUN_004ae1d0(GuestAddress object, int32_t depth);

// The destroyers of the kinds built elsewhere (shape, pick region, string label); tests count
// destructions through them.
struct Sgt2dKindDestroyers {
  int (*shape)(GuestAddress object);
  int (*region)(GuestAddress object);
  int (*label)(GuestAddress object);
};
Sgt2dKindDestroyers& t2d_kind_destroyers();
int func_004af940(GuestAddress shape);   // shape contents
int FUN_004ae1e0(GuestAddress region);   // pick region contents

// ---- Shape pieces and shapes ----
struct Sgt2dShapeNode {
  uint16_t style[2];   // style[0] bit 0: fill, else stroke
  GuestAddress path;   // Path2d chain, or 0 for an empty node
  GuestAddress brush;  // Brush2d, or 0
};
static_assert(sizeof(Sgt2dShapeNode) == 12);
struct Sgt2dShapePiece {
  GuestAddress nodes;  // SgSList of Sgt2dShapeNode
  int32_t refCount;
  GuestAddress geometry;  // SgpGeometry, or 0
};
static_assert(sizeof(Sgt2dShapePiece) == 12);
// The build's work entry of one node (native only).
struct Sgt2dNodeBuild {
  GuestAddress ring;  // the newest temporary subpath; its next is the oldest
  int32_t triangles;
  int32_t vertices;
  int32_t indices;  // three per triangle
  uint32_t style;   // the node's first style value
  GuestAddress brush;
};
static_assert(sizeof(Sgt2dNodeBuild) == 24);
struct Sgt2dShapeBuild {
  GuestAddress entries;  // Sgt2dNodeBuild array
  int32_t count;
  int32_t triangles;
  int32_t vertices;
};
static_assert(sizeof(Sgt2dShapeBuild) == 16);
// The shape piece table of a top-level scene read.
struct Sgt2dShapePieceTable {
  GuestAddress pieces;  // array of count piece references, 0 when count is 0
  int32_t count;
};
static_assert(sizeof(Sgt2dShapePieceTable) == 8);
constexpr uint32_t kShapeFormat = 0x6F;
constexpr uint32_t kShapeNodeHint = 0x301A4;
constexpr uint32_t kShapeNodeHasPath = 4;

GuestAddress func_004af760(GuestAddress stream);  // read a piece
GuestAddress func_004af340(GuestAddress piece);   // build its geometry
GuestAddress func_004af210(void* build, GuestAddress entries, int32_t count, uint32_t format);
int func_004af130(GuestAddress piece);  // release one reference
GuestAddress func_004af9d0(GuestAddress shape, GuestAddress mult, GuestAddress offset);  // draw
// The shape draw with the parent's multiplier and offset records (four f32 each) in host memory.
GuestAddress t2d_shape_draw(GuestAddress shape, const float* mult, const float* offset);
// The shape's set-up from entry `index` of the table (after the index was read).
GuestAddress t2d_shape_set_up(GuestAddress shape, GuestAddress piece);

// ---- Object streams ----
constexpr uint32_t kSgt2dHeaderSize = 44;
// Nested scenes deeper than this are refused: every level pushes the transformation stack
// (32 slots with its base), and a shape in the deepest scene needs one more.
constexpr int32_t kSgt2dMaxSceneDepth = 30;
GuestAddress func_004addb0(GuestAddress object, GuestAddress stream);  // header and matrix
GuestAddress func_004ade90(GuestAddress object, GuestAddress stream, GuestAddress table);  // body by kind
GuestAddress func_004aebf0(GuestAddress scene, GuestAddress stream, GuestAddress table);  // scene body
GuestAddress func_004ae3b0(GuestAddress table, GuestAddress stream);  // shape piece table
GuestAddress func_004affe0(GuestAddress shape, GuestAddress stream, GuestAddress table);  // shape body
GuestAddress func_004ae270(GuestAddress region, GuestAddress stream);  // pick region body
// Whether `count` records, each taking at least `minBytes` of the stream and `recordSize` bytes
// in memory, can be what the stream still holds (memory streams tell it) and fit 31 bits.
bool t2d_count_fits(GuestAddress stream, uint32_t count, uint32_t minBytes, uint32_t recordSize);

// ---- Scenes ----
GuestAddress func_004ae790(GuestAddress scene);  // compact
GuestAddress func_004ae690(GuestAddress scene);  // depth sort
int32_t FUN_004ae8f0(GuestAddress scene);        // child count
GuestAddress FUN_004ae900(GuestAddress scene, int32_t index);
GuestAddress func_004aeb60(GuestAddress scene, GuestAddress fn, uint32_t data);
int func_004ae4e0(GuestAddress scene);  // destroy contents
int func_004ae5a0(GuestAddress scene);  // destroy
// The children in drawing order: the count (within the entries the order list holds) and child i.
int32_t t2d_order_count(const Sgt2dObject* scene);
GuestAddress t2d_order_child(const Sgt2dObject* scene, int32_t i);

// ---- Drawing ----
// The root colour records in the executable's data: the multiplier and the offset (1.0 units).
constexpr GuestAddress kRootColourMult = 0x7BCB70, kRootColourOffset = 0x7BCB80;
GuestAddress func_004adf30(GuestAddress object, GuestAddress mult, GuestAddress offset);  // by kind
GuestAddress func_004ae960(GuestAddress scene, GuestAddress mult, GuestAddress offset);
// The two with the colour records in host memory.
GuestAddress t2d_draw_object(GuestAddress object, const float* mult, const float* offset);
GuestAddress t2d_draw_scene(GuestAddress scene, const float* mult, const float* offset);
GuestAddress func_004ae940(GuestAddress scene);  // with the root records
GuestAddress func_004ae2f0(GuestAddress region);  // pick region: matrices only
int func_004ae1f0(GuestAddress region, GuestAddress point);  // point (two f32) inside the region
// The point-in-path test (even-odd, in the path's own space; a point on an edge is outside) and
// its thunk at 0x4ACE60.
int func_004accc0(GuestAddress point, GuestAddress path);
int t2d_point_in_path(float x, float y, GuestAddress path);
int thunk_FUN_004accc0(GuestAddress point, GuestAddress path);

// ---- Root scenes ----
GuestAddress func_004aeea0(GuestAddress stream);  // read a root scene
GuestAddress func_004aef60(void* scene);          // final-matrix update
GuestAddress FUN_004aef50(GuestAddress scene);    // mark the drawing order stale

// ---- Drawing-pipeline slots ----
constexpr uint32_t kPathPipelineA = 0x1001A, kPathPipelineFill = 0x1001E, kPathPipelineText = 0x1001C;
constexpr GuestAddress kSgt2dDrawPipelines = kToolkit2dState + offsetof(Toolkit2dState, pipelines);
// The pipeline registry's lookup by id; tests record the ids.
using Sgt2dPipelineLookup = GuestAddress (*)(uint32_t id);
Sgt2dPipelineLookup& t2d_pipeline_lookup();
int FUN_004b1100();  // fill the slots
int FUN_004b11a0();  // clear them

// ---- The polygon triangulator ----
struct Sgt2dTriVertex {
  GuestAddress next;
  int32_t index;  // -1 while free
};
static_assert(sizeof(Sgt2dTriVertex) == 8);
struct Sgt2dTriPolygon {
  uint32_t reserved;
  GuestAddress ring;  // the head: the last vertex, whose next is the first
  GuestAddress output;
  int32_t vertexCount;
  GuestAddress vertices;  // (x, y) float pairs, shared with the polygons split off
};
static_assert(sizeof(Sgt2dTriPolygon) == 20);
struct Sgt2dTriOutput {
  uint32_t indexCount;
  GuestAddress indices;
};
static_assert(sizeof(Sgt2dTriOutput) == 8);

// Console data the triangulator's lists are sized from (not given with the rest: named here):
// entries per block and blocks made at once for the vertex nodes, then for the polygons.
constexpr GuestAddress kTriVertexEntriesPerBlockWord = 0x7CDCD8, kTriVertexPreallocBlocksWord = 0x7CDCDC;
constexpr GuestAddress kTriPolygonEntriesPerBlockWord = 0x7CDCE0, kTriPolygonPreallocBlocksWord = 0x7CDCE4;
constexpr uint32_t kTriListHint = 0x40190, kTriHint = 0x30190;
// The most corners an outline may have: the shape index scratch holds 4,096 triangles' indices.
constexpr int32_t kTriMaxCorners = 4096;
constexpr int32_t kSideLeft = 1, kSideRight = 2, kSideOn = 4;
constexpr int32_t kTriInside = 8, kTriOnLine = 4, kTriOutside = 16;

int func_004b1090();  // open: the two free lists
int FUN_004b1050();   // close
GuestAddress func_004b0fa0(void* subpath, GuestAddress count, GuestAddress buffer);
GuestAddress func_004b0df0(void* subpath);
GuestAddress func_004b0b10(void* polygon);
GuestAddress func_004b08c0(GuestAddress polygon, GuestAddress u, GuestAddress v);
int32_t func_004b0430(void* polygon, int32_t a, void* b, void* c);
int32_t func_004b0560(void* polygon, int32_t p, void* k, void* m, int32_t n);
int func_004b0360(GuestAddress polygon);

// ---- The 2D animation toolkit's pools ----
constexpr int kAnimPoolCount = 11;
constexpr GuestAddress kAnimPools = kToolkit2dState + offsetof(Toolkit2dState, animPools);
constexpr GuestAddress anim_pool(int pool) { return kAnimPools + 36 * uint32_t(pool - 1); }  // pools 1 to 11
constexpr GuestAddress kAnimEntriesPerBlockWord = 0x7CDCEC, kAnimPreallocBlocksWord = 0x7CDCF0;
constexpr GuestAddress kAnimMaestroPool = anim_pool(3);
int func_004b6350();  // open the eleven pools
int func_004b6500();  // close them
