// Splines (plug-in 258): uniform cubic B-splines through user control points, open or closed,
// evaluated from weight tables and open-spline solve matrices that the plug-in's open builds in
// console float; chunk 12 and the named-file read.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_math.h"
#include "sg/sg_plugin_statics.h"
#include "sg/sg_stream.h"

constexpr uint32_t kSgSplineChunk = 12;
constexpr uint8_t kSgSplineObjectType = 12;
constexpr int32_t kSgSplineOpen = 1, kSgSplineClosed = 2;
constexpr int32_t kSgSplinePathDirect = 10, kSgSplinePathEased = 11;
constexpr int32_t kSgSplineErrBadType = 1, kSgSplineErrOpen = 3;
constexpr uint32_t kSgSplineHint = 0x3000C, kSgSplineTableHint = 0x40102, kSgSplineMatrixHint = 0x30102,
                   kSgSplineBufferHint = 0x10102;
constexpr uint32_t kSgSplineTableEntries = 257, kSgSplineTables = 12;
constexpr int32_t kSgSplineMinMatrix = 4, kSgSplineMaxMatrix = 10;

struct SgSpline {
  uint8_t header[8];  // header[0] = object type 12
  int32_t storedPoints;  // V: n + 2 open, n + 3 closed
  int32_t type;
  GuestAddress auxiliary;
  GuestAddress userPoints;  // n x {x, y, z}
  char name[32];
  // V x {x, y, z} internal points follow.
};
static_assert(sizeof(SgSpline) == 56 && offsetof(SgSpline, storedPoints) == kSgSplinePointCount &&
              offsetof(SgSpline, type) == kSgSplineType && offsetof(SgSpline, userPoints) == kSgSplineUserPoints);

// The plug-in's shared data, for tests: the table block (W3 W2 W1 W0 D3 D2 D1 D0 S3 S2 S1 S0, 257
// floats each) and M_G (G x G floats, row-major) for G = 4 to 10; 0 while the plug-in is closed.
GuestAddress sg_spline_tables();
GuestAddress sg_spline_matrix(int32_t g);
// g_G and N(i, j) = 6 g_G (A_G inverse)(i, j) of the open solve, exact.
int64_t sg_spline_matrix_divisor(int32_t g);
int64_t sg_spline_matrix_numerator(int32_t g, int32_t i, int32_t j);

int qzsg_func_003bbe20();
void* SplineOpen(void* instance, int32_t offset, int32_t size);
void* SplineClose(void* instance, int32_t offset, int32_t size);
void* func_0048dab0(int32_t n, int32_t type, const float* points);
int32_t qzsg_func_003bbb60(void* spline);
int32_t func_0048d200(void* spline);
float* func_0048d270(void* spline, int32_t index, float* out);
float* func_0048d480(void* spline, int32_t mode, float t, float* position, float* direction);
void* SgpSplineStreamRead(SgStream* stream);
void* qzsg_func_003bba90(const char* name);
