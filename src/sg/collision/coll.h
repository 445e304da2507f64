// Collision queries: which triangles of a world's sectors or of one atomic's geometry a line,
// sphere, box or atomic touches. Every hit goes to the caller's guest callback, which can stop the
// search by returning 0.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "platform/runtime/registry.h"
#include "sg/sg_atomic.h"
#include "sg/sg_coll_tree.h"
#include "sg/sg_geometry.h"
#include "sg/sg_math.h"
#include "sg/sg_world.h"

enum CollQueryType : int32_t {
  kCollLine = 1,
  kCollPoint = 2,
  kCollSphere = 3,
  kCollBox = 4,
  kCollAtomic = 5,
};

// Six words of primitive, then the type. Line: start, end. Sphere: centre, radius. Box: upper
// corner, lower corner. Atomic: word 0 is the atomic's address.
struct CollQuery {
  uint32_t words[6];
  int32_t type;
};
static_assert(sizeof(CollQuery) == 28 && offsetof(CollQuery, type) == 24);

// One reported triangle, rewritten for each hit in the worker's frame.
struct CollTriangleHit {
  SgV3d normal;
  SgV3d point;  // a copy of the first vertex
  int32_t index;
  GuestAddress vertices[3];
};
static_assert(sizeof(CollTriangleHit) == 40 && offsetof(CollTriangleHit, index) == 24);

// The call-site words of the callbacks: world line and box (query, sector, hit, distance, data),
// world sphere and atomic (query address, sector, hit, distance, data), atomic
// (query address, hit, data, distance).
constexpr FnSignature kCollWorldLineSite = 0x8020050e;
constexpr FnSignature kCollWorldSphereSite = 0x8020050c;
constexpr FnSignature kCollAtomicSite = 0x80200404;
static_assert(kCollWorldLineSite == qz_fn_sig_parse("ipppxi") && kCollWorldSphereSite == qz_fn_sig_parse("iippxi") &&
              kCollAtomicSite == qz_fn_sig_parse("iipix"));
using CollWorldTriangleCallback = int32_t(void* query, void* sector, void* hit, float distance, int32_t data);
using CollWorldSphereCallback = int32_t(GuestAddress query, void* sector, void* hit, float distance, int32_t data);
using CollAtomicTriangleCallback = int32_t(GuestAddress query, void* hit, int32_t data, float distance);

// |x|: the sign bit cleared.
inline float coll_magnitude(float x) {
  uint32_t u;
  __builtin_memcpy(&u, &x, 4);
  u &= 0x7FFFFFFFu;
  __builtin_memcpy(&x, &u, 4);
  return x;
}

// The entries: they return the world or the atomic.
int32_t func_00464020(GuestAddress world, CollQuery* query, GuestAddress callback, int32_t data);
int32_t func_00464120(SgpAtomic* atomic, CollQuery* query, GuestAddress callback, int32_t data);

// World workers; the callback is already resolved for its call site.
void func_0045f930(SgpWorld* world, const CollQuery* query, QzHostFn callback, int32_t data);
int32_t func_00460ec0(SgpWorld* world, const float* sphere, GuestAddress query, QzHostFn callback, int32_t data);
int32_t func_004606b0(SgpWorld* world, const SgBBox* box, QzHostFn callback, int32_t data);

// Atomic workers, in the geometry's space; they resolve the callback at each hit.
int32_t func_00461ea0(SgpGeometry* geometry, const float* line, GuestAddress query, GuestAddress callback,
                      int32_t data);
int32_t func_00461900(SgpGeometry* geometry, const float* line, GuestAddress query, GuestAddress callback,
                      int32_t data);
int32_t func_00463490(SgpGeometry* geometry, SgpInterpolator* interp, const float* line, GuestAddress query,
                      GuestAddress callback, int32_t data);
// The atomic sphere query: the sphere (centre, radius in world space) moved into the geometry's
// space, then the tree walk, the test of every triangle, or the morph-blended test.
int32_t func_00463f20(SgpAtomic* atomic, GuestAddress sphere, GuestAddress query, GuestAddress callback,
                      int32_t data);
int32_t func_00462bb0(SgpGeometry* geometry, const float* sphere, GuestAddress query, GuestAddress callback,
                      int32_t data);
int32_t func_00461d00(SgpGeometry* geometry, const float* sphere, GuestAddress query, GuestAddress callback,
                      int32_t data);
int32_t func_00463b20(SgpGeometry* geometry, SgpInterpolator* interp, const float* sphere, GuestAddress query,
                      GuestAddress callback, int32_t data);

// The exact triangle tests. Sphere (centre, radius): 1 when it touches the triangle p0, p1, p2,
// with the unit normal and the centre's signed plane distance written. Box: 1 when it touches.
int32_t func_004bae00(const float* sphere, const float* p0, const float* p1, const float* p2, float* normal,
                      float* distance);
int32_t func_004bb5d0(const SgBBox* box, const float* p, const float* q, const float* r);
