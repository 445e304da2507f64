// The engine's maths: vectors and the vector module's transform slots, the vector-unit matrix
// product and transforms, the matrix record with its module, products, inversion,
// orthonormalisation, rotation, scaling, translation and the rotation query, the matrix chunk,
// bounding boxes, quaternions and the slerp set-up.
//
// Sums and differences are console adds in the order written, products plain single-precision
// products in the console float mode, quotients and square roots the console's; the vector-unit
// routines alone compute with plain single-precision sums (or a double-precision model of the unit).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_stream.h"

struct SgV3d {
  float x, y, z;
  // Component i (0 x, 1 y, 2 z), for code that walks a row by index.
  float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
};
static_assert(sizeof(SgV3d) == 12);

struct SgV2d {
  float x, y;
};
static_assert(sizeof(SgV2d) == 8);

// A 4x3 affine transform for row vectors: p maps to p.x*right + p.y*up + p.z*at + pos.
struct SgMatrix {
  SgV3d right;
  uint32_t flags;
  SgV3d up;
  uint32_t pad1;
  SgV3d at;
  uint32_t pad2;
  SgV3d pos;
  uint32_t pad3;
};
static_assert(sizeof(SgMatrix) == 64 && offsetof(SgMatrix, flags) == 12 && offsetof(SgMatrix, up) == 16 &&
              offsetof(SgMatrix, at) == 32 && offsetof(SgMatrix, pos) == 48 && offsetof(SgMatrix, pad3) == 60);

constexpr uint32_t kMatrixTypeNormal = 0x1;
constexpr uint32_t kMatrixTypeOrthogonal = 0x2;
constexpr uint32_t kMatrixTypeOrthonormal = 0x3;
constexpr uint32_t kMatrixFlagIdentity = 0x20000;
constexpr uint32_t kMatrixTypeMask = kMatrixTypeOrthonormal | kMatrixFlagIdentity;

struct MatrixTolerances {
  float normal;
  float orthogonal;
  float identity;
};
static_assert(sizeof(MatrixTolerances) == 12);

// The matrix module's data in the engine's global record.
struct MatrixModuleGlobals {
  GuestAddress freeList;
  uint32_t optimizations;
  GuestAddress multiplyFn;
  MatrixTolerances tolerance;
};
static_assert(sizeof(MatrixModuleGlobals) == 24 && offsetof(MatrixModuleGlobals, tolerance) == 12);

constexpr GuestAddress kSgMatrixOffsetWord = 0x7CE8D8;
constexpr GuestAddress kSgMatrixOpenCount = 0x7CE8DC;
constexpr GuestAddress kSgMatrixEntriesPerBlock = 0x7CDD30;
constexpr GuestAddress kSgMatrixBlocksAtOnce = 0x7CDD34;
constexpr GuestAddress kSgMatrixFreeListRecord = 0x95FF50;
constexpr uint32_t kSgMatrixListHint = 0x4000D;
constexpr uint32_t kSgMatrixHint = 0x3000D;

// The vector module's data in the engine's global record: the four transform slots.
struct VectorModuleGlobals {
  uint32_t reserved[2];
  GuestAddress multPoint;
  GuestAddress multPoints;
  GuestAddress multVector;
  GuestAddress multVectors;
};
static_assert(sizeof(VectorModuleGlobals) == 24 && offsetof(VectorModuleGlobals, multPoint) == 8);

constexpr GuestAddress kSgVectorOffsetWord = 0x7CE910;
constexpr GuestAddress kSgVectorOpenCount = 0x7CE914;

// The combine argument of the rotation, scaling, translation and transform operations.
enum MatrixCombineOp : int32_t {
  CombineReplace = 0,
  CombinePreConcat = 1,   // m = T x m: T applies first
  CombinePostConcat = 2,  // m = m x T: the old m applies first
};

// An axis-aligned box: the per-axis maxima, then the minima.
struct SgBBox {
  SgV3d upper;
  SgV3d lower;
};
static_assert(sizeof(SgBBox) == 24 && offsetof(SgBBox, lower) == 12);

// A rotation quaternion: vector part, then scalar part.
struct SgtQuat {
  float x, y, z, w;
};
static_assert(sizeof(SgtQuat) == 16);

struct SgtQuatSlerpState {
  SgtQuat from;
  SgtQuat to;
  float angle;
  int32_t smallAngle;
};
static_assert(sizeof(SgtQuatSlerpState) == 40 && offsetof(SgtQuatSlerpState, angle) == 32);

// The body of the matrix chunk (type 13).
struct MatrixChunkInfo {
  SgV3d right, up, at, pos;
  uint32_t type;
};
static_assert(sizeof(MatrixChunkInfo) == 52);
constexpr uint32_t kSgChunkMatrix = 13;
constexpr uint32_t kSgChunkStruct = 1;

// ---- Vector module ----
void* qzsg__sgVectorOpen(void* instance, int32_t offset, int32_t size);
void* qzsg__sgVectorClose(void* instance, int32_t offset, int32_t size);
using SgV3dTransformFn = SgV3d* (*)(SgV3d* out, const SgV3d* in, const SgMatrix* m);
using SgV3dTransformArrayFn = SgV3d* (*)(SgV3d* out, const SgV3d* in, int32_t count, const SgMatrix* m);
int32_t qzsg__sgVectorSetMultFn(SgV3dTransformFn point, SgV3dTransformArrayFn points, SgV3dTransformFn vector,
                                SgV3dTransformArrayFn vectors);
SgV3d* qzsg_VectorMultPoint(SgV3d* out, const SgV3d* in, const SgMatrix* m);
SgV3d* qzsg_VectorMultPoints(SgV3d* out, const SgV3d* in, int32_t count, const SgMatrix* m);
SgV3d* qzsg_VectorMultVector(SgV3d* out, const SgV3d* in, const SgMatrix* m);
SgV3d* qzsg_VectorMultVectors(SgV3d* out, const SgV3d* in, int32_t count, const SgMatrix* m);
SgV3d* qzsg_SgV3dTransformPoint(SgV3d* out, const SgV3d* in, const SgMatrix* m);
SgV3d* qzsg_SgV3dTransformPoints(SgV3d* out, const SgV3d* in, int32_t count, const SgMatrix* m);
SgV3d* qzsg_SgV3dTransformVector(SgV3d* out, const SgV3d* in, const SgMatrix* m);
SgV3d* qzsg_SgV3dTransformVectors(SgV3d* out, const SgV3d* in, int32_t count, const SgMatrix* m);
float qzsg_SgV3dLength(const SgV3d* v);
float qzsg_SgV2dLength(const SgV2d* v);
float qzsg_SgV3dNormalize(SgV3d* out, const SgV3d* in);
float qzsg_SgV2dNormalize(SgV2d* out, const SgV2d* in);
float qzsg_rwcV3dNormalizeReciprocal(SgV3d* out, const SgV3d* in);
float qzsg__sgV3dNormalize(SgV3d* out, const SgV3d* in);

// ---- Vector-unit product and transforms ----
int32_t qzsg_rwcVu0MatrixProduct(SgMatrix* out, const SgMatrix* a, const SgMatrix* b);
int32_t qzsg_rwcVu0MatrixMultiply(SgMatrix* out, const SgMatrix* a, const SgMatrix* b);
SgV3d* qzsg_rwcVu0TransformPoint(SgV3d* out, const SgV3d* in, const SgMatrix* m);
SgV3d* qzsg_rwcVu0TransformPoints(SgV3d* out, const SgV3d* in, int32_t count, const SgMatrix* m);
SgV3d* qzsg_rwcVu0TransformVector(SgV3d* out, const SgV3d* in, const SgMatrix* m);
SgV3d* qzsg_rwcVu0TransformVectors(SgV3d* out, const SgV3d* in, int32_t count, const SgMatrix* m);
// The double-precision model of the unit's multiply and multiply-add for one element: out and acc
// receive three floats each.
void rwcVuTransformSlow(float* out, float* acc, float x, float y, float z, const SgMatrix* m, int32_t addTranslation);

// ---- Matrix module ----
void* qzsg__sgMatrixOpen(void* instance, int32_t offset, int32_t size);
void* qzsg__sgMatrixClose(void* instance, int32_t offset, int32_t size);
int32_t qzsg_SgMatrixSetFreeListCreateParams(int32_t entriesPerBlock, int32_t blocks);
SgMatrix* qzsg_SgMatrixCreate();
int32_t qzsg_SgMatrixDestroy(SgMatrix* m);
int32_t qzsg_SgEngineGetMatrixTolerances(MatrixTolerances* out);
int32_t qzsg_SgEngineSetMatrixTolerances(const MatrixTolerances* tolerances);
int32_t qzsg__sgMatrixSetOptimizations(int32_t word);
using SgMatrixMultiplyFn = int32_t (*)(SgMatrix* dst, const SgMatrix* a, const SgMatrix* b);
int32_t qzsg__sgMatrixSetMultFn(SgMatrixMultiplyFn fn);
float qzsg__sgMatrixNormalError(const SgMatrix* m);
float qzsg__sgMatrixOrthogonalError(const SgMatrix* m);
float qzsg__sgMatrixIdentityError(const SgMatrix* m);
float qzsg__sgMatrixDeterminant(const SgMatrix* m);
SgMatrix* qzsg_SgMatrixOptimize(SgMatrix* m, const MatrixTolerances* tolerances);
SgMatrix* qzsg_SgMatrixUpdate(SgMatrix* m);
// The module's data (valid while the module is open).
MatrixModuleGlobals* sg_matrix_globals();

// ---- Products, inversion, orthonormalisation ----
int32_t qzsg_MatrixMultiply(SgMatrix* dst, const SgMatrix* a, const SgMatrix* b);
SgMatrix* qzsg_SgMatrixMultiply(SgMatrix* dst, const SgMatrix* a, const SgMatrix* b);
void rwcCross(SgV3d* out, const SgV3d* a, const SgV3d* b);
SgMatrix* qzsg_SgMatrixOrthoNormalize(SgMatrix* dst, const SgMatrix* src);
SgMatrix* qzsg_rwcMatrixOrthoNormalizeEntry(SgMatrix* dst, const SgMatrix* src);
SgMatrix* qzsg_MatrixInvertGeneric(SgMatrix* dst, const SgMatrix* src);
SgMatrix* qzsg_SgMatrixInvert(SgMatrix* dst, const SgMatrix* src);

// ---- Rotation, scaling, translation, rotation query ----
SgMatrix* qzsg_SgMatrixRotateOneMinusCosineSine(SgMatrix* m, const SgV3d* axis, float oneMinusCos, float sine,
                                                int32_t combine);
SgMatrix* qzsg_SgMatrixRotate(SgMatrix* m, const SgV3d* axis, float angle, int32_t combine);
SgMatrix* qzsg_SgMatrixScale(SgMatrix* m, const SgV3d* scale, int32_t combine);
SgMatrix* qzsg_SgMatrixTranslate(SgMatrix* m, const SgV3d* translation, int32_t combine);
SgMatrix* qzsg_SgMatrixTransform(SgMatrix* m, const SgMatrix* other, int32_t combine);
SgMatrix* qzsg_SgMatrixQueryRotate(SgMatrix* m, SgV3d* axis, float* angle, SgV3d* centre);

// ---- Matrix chunk ----
int32_t qzsg_SgMatrixStreamGetSize(const SgMatrix* m);
SgMatrix* qzsg_SgMatrixStreamWrite(SgMatrix* m, SgStream* stream);
SgMatrix* qzsg_SgMatrixStreamRead(SgStream* stream, SgMatrix* m);
MatrixChunkInfo* qzsg_SgMatrixChunkInfoRead(SgStream* stream, MatrixChunkInfo* info, int32_t* bytesRead);

// ---- Bounding boxes ----
SgBBox* qzsg_SgBBoxCalculate(SgBBox* box, const SgV3d* points, int32_t count);
SgBBox* qzsg_SgBBoxInitialize(SgBBox* box, const SgV3d* point);
SgBBox* qzsg_SgBBoxAddPoint(SgBBox* box, const SgV3d* point);
int32_t qzsg_SgBBoxContainsPoint(const SgBBox* box, const SgV3d* point);

// ---- Quaternions ----
int32_t qzsg_SgtQuatConvertFromMatrix(SgtQuat* q, const SgMatrix* m);
SgtQuat* qzsg_rwcQuatFromMatrixX(SgtQuat* q, const SgMatrix* m);
SgtQuat* qzsg_rwcQuatFromMatrixY(SgtQuat* q, const SgMatrix* m);
SgtQuat* qzsg_rwcQuatFromMatrixZ(SgtQuat* q, const SgMatrix* m);
SgtQuat* rwcQuatFromDominant(SgtQuat* q, const SgMatrix* m, int axis);
SgtQuat* qzsg_SgtQuatRotate(SgtQuat* q, const SgV3d* axis, float angle, int32_t combine);
void rwcQuatMultiply(SgtQuat* out, const SgtQuat* p, const SgtQuat* q);
SgV3d* qzsg_SgtQuatTransformVectors(SgV3d* out, const SgV3d* in, int32_t count, const SgtQuat* q);
int32_t qzsg_SgtQuatPrepareSlerp(const SgtQuat* from, const SgtQuat* to, SgtQuatSlerpState* state);
// The console-exact arc cosine of the slerp set-up (c >= 0 apart from -0.0 and NaN); the sine it
// divides by is qz_anim_sin below.
float sg_slerp_acos(float c);

// ---- Engine toolkit services: the rational kernel of the single-precision arc sine and the
// console-exact sine ----
float qz_anim_asin_ratio(float z);
float qz_anim_sin(float x);
