// The matrix module (free list, tolerances, optimisation word, multiply slot), creation, the
// error measures, the determinant and the type flags; products, inversion and orthonormalisation.
#include <cstring>

#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_base.h"
#include "sg/sg_float.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"

using namespace sgf;

namespace {

// Builds, classifies, multiplies and inverts matrices made of three basis rows and a position row.
// Points are row vectors, so in a product a applies before b. Shared state sits in one globals
// block found through an offset word, so qzsg__sgMatrixOpen has to run before anything that reads
// it. The flags word caches what is known of the values: qzsg_SgMatrixOptimize measures the errors
// and sets the type bits, qzsg_SgMatrixMultiply intersects them, and qzsg_SgMatrixInvert picks its
// path from them without measuring again. Code that edits rows by hand must therefore clear or
// recompute the bits.
constexpr uint32_t kTolerance = 0x3C23D70A;  // 0.01

float dot(const SgV3d& a, const SgV3d& b) { return add3(a.x * b.x, a.y * b.y, a.z * b.z); }
float absf(float v) { return v > neg(v) ? v : neg(v); }  // max(x, -x)

}  // namespace

// The address is the engine base plus the offset stored at open, and it is worked out afresh on
// each call, so the result is not worth keeping across another open.
MatrixModuleGlobals* sg_matrix_globals() {
  return qz_guest_ptr<MatrixModuleGlobals>(kSgEngineGlobals + qz_guest_read32(kSgMatrixOffsetWord));
}

// ---- Module ----

void* qzsg__sgMatrixOpen(void* instance, int32_t offset, int32_t) {
  // The offset has to be stored first, because sg_matrix_globals reads it on the next line.
  qz_guest_write32(kSgMatrixOffsetWord, static_cast<uint32_t>(offset));
  MatrixModuleGlobals* g = sg_matrix_globals();
  // Entries are 64 bytes on 16-byte boundaries, 256 to a block, with one block asked for in
  // advance: 256 * 64 = 16384 bytes of entries. The list record itself lives at a fixed guest
  // address.
  void* list = qzsg_SgFreeListCreateAndPreallocateSpace(64, 256, 16, 1, qz_g2h(kSgMatrixFreeListRecord),
                                                        kSgMatrixListHint);
  // Written even on failure, so that a later close finds 0 and skips the destroy. The early return
  // also leaves the open count as it was.
  g->freeList = list ? qz_h2g(list) : 0;
  if (!list) return nullptr;
  g->optimizations = kMatrixFlagIdentity;
  g->multiplyFn = qz_fn_h2g(reinterpret_cast<const void*>(&qzsg_MatrixMultiply));
  g->tolerance = MatrixTolerances{pattern(kTolerance), pattern(kTolerance), pattern(kTolerance)};
  qz_guest_write32(kSgMatrixOpenCount, qz_guest_read32(kSgMatrixOpenCount) + 1);
  return instance;
}
// The signature string gives the return type first and then the parameters: "ppii" is a pointer
// returned, then a pointer and two integers. It has to change together with the C++ parameter
// list.
QZ_NATIVE(0x4C2C00, qzsg__sgMatrixOpen, "ppii");

void* qzsg__sgMatrixClose(void* instance, int32_t, int32_t) {
  MatrixModuleGlobals* g = sg_matrix_globals();
  // Clearing the word after the destroy makes a repeated close harmless to the list.
  if (g->freeList) {
    qzsg_SgFreeListDestroy(qz_guest_ptr<SgFreeList>(g->freeList));
    g->freeList = 0;
  }
  const uint32_t n = qz_guest_read32(kSgMatrixOpenCount);
  // The count stops at 0 instead of wrapping to 0xFFFFFFFF.
  if (n) qz_guest_write32(kSgMatrixOpenCount, n - 1);
  return instance;
}
QZ_NATIVE(0x4C2B90, qzsg__sgMatrixClose, "ppii");

int32_t qzsg_SgMatrixSetFreeListCreateParams(int32_t entriesPerBlock, int32_t blocks) {
  qz_guest_write32(kSgMatrixEntriesPerBlock, static_cast<uint32_t>(entriesPerBlock));
  qz_guest_write32(kSgMatrixBlocksAtOnce, static_cast<uint32_t>(blocks));
  return 0;
}
QZ_HOSTFN(qzsg_SgMatrixSetFreeListCreateParams, "iii");

SgMatrix* qzsg_SgMatrixCreate() {
  // Comes back null when the entry-allocator word is 0 or the allocator yields nothing; the caller
  // must check.
  void* entry = sg_free_list_entry_alloc(qz_g2h(sg_matrix_globals()->freeList), kSgMatrixHint);
  if (!entry) return nullptr;
  auto* m = static_cast<SgMatrix*>(entry);
  m->right = SgV3d{1.0f, 0.0f, 0.0f};
  // The rows written here are an exact identity, so the type bits can be set without measuring.
  m->flags = kMatrixTypeMask;
  m->up = SgV3d{0.0f, 1.0f, 0.0f};
  m->at = SgV3d{0.0f, 0.0f, 1.0f};
  m->pos = SgV3d{0.0f, 0.0f, 0.0f};
  return m;
}
QZ_NATIVE(0x4C38C0, qzsg_SgMatrixCreate, "p");

int32_t qzsg_SgMatrixDestroy(SgMatrix* m) {
  // The entry goes back through the list named in the globals, so matrices must be destroyed while
  // the module is open.
  sg_free_list_entry_free(qz_g2h(sg_matrix_globals()->freeList), m);
  return 1;
}
QZ_NATIVE(0x4C3880, qzsg_SgMatrixDestroy, "ip");

int32_t qzsg_SgEngineGetMatrixTolerances(MatrixTolerances* out) {
  *out = sg_matrix_globals()->tolerance;
  return 1;
}
QZ_NATIVE(0x4C2CC0, qzsg_SgEngineGetMatrixTolerances, "ip");

int32_t qzsg_SgEngineSetMatrixTolerances(const MatrixTolerances* tolerances) {
  sg_matrix_globals()->tolerance = *tolerances;
  return 1;
}
QZ_NATIVE(0x4C2CF0, qzsg_SgEngineSetMatrixTolerances, "ip");

int32_t qzsg__sgMatrixSetOptimizations(int32_t word) {
  sg_matrix_globals()->optimizations = static_cast<uint32_t>(word);
  return 1;
}
QZ_HOSTFN(qzsg__sgMatrixSetOptimizations, "ii");

int32_t qzsg__sgMatrixSetMultFn(SgMatrixMultiplyFn fn) {
  // Null puts the built-in product back, so the slot does not become 0 through this call.
  sg_matrix_globals()->multiplyFn = qz_fn_h2g(reinterpret_cast<const void*>(fn ? fn : &qzsg_MatrixMultiply));
  return 1;
}
QZ_NATIVE(0x4C2A30, qzsg__sgMatrixSetMultFn, "if");

// ---- Error measures, determinant, flags ----

float qzsg__sgMatrixNormalError(const SgMatrix* m) {
  // Each term is a squared row length minus 1, squared again so that long and short rows cannot
  // cancel. A right row of length 1.1 gives 1.21 - 1 = 0.21, which adds 0.0441 and exceeds the
  // default tolerance of 0.01.
  const float er = sub(dot(m->right, m->right), 1.0f);
  const float eu = sub(dot(m->up, m->up), 1.0f);
  const float ea = sub(dot(m->at, m->at), 1.0f);
  return add3(er * er, eu * eu, ea * ea);
}
QZ_NATIVE(0x4C2B20, qzsg__sgMatrixNormalError, "xp");

// Sums the squared dot products of the three row pairs. The rows are not normalised first, so long
// rows enlarge the error for the same angle.
float qzsg__sgMatrixOrthogonalError(const SgMatrix* m) {
  const float d1 = dot(m->right, m->up);
  const float d2 = dot(m->up, m->at);
  const float d3 = dot(m->at, m->right);
  return add(d1 * d1, add(d2 * d2, d3 * d3));
}
QZ_NATIVE(0x4C2AC0, qzsg__sgMatrixOrthogonalError, "xp");

// Position counts as well as the basis: an identity basis at (0.2, 0, 0) scores 0.04 and fails the
// default 0.01, while (0.05, 0, 0) scores 0.0025 and passes.
float qzsg__sgMatrixIdentityError(const SgMatrix* m) {
  const float d[12] = {sub(m->right.x, 1.0f), m->right.y, m->right.z, m->up.x, sub(m->up.y, 1.0f), m->up.z,
                       m->at.x,               m->at.y,    sub(m->at.z, 1.0f), m->pos.x, m->pos.y, m->pos.z};
  float sum = 0.0f;
  for (float v : d) sum = add(sum, v * v);
  return sum;
}
QZ_HOSTFN(qzsg__sgMatrixIdentityError, "xp");

// Computes right . (up x at). The identity gives 1, and swapping two of its rows gives -1, so the
// sign tells the handedness.
float qzsg__sgMatrixDeterminant(const SgMatrix* m) {
  const SgV3d& u = m->up;
  const SgV3d& a = m->at;
  const float c1 = sub(u.y * a.z, u.z * a.y);
  const float c2 = sub(u.z * a.x, u.x * a.z);
  const float c3 = sub(u.x * a.y, u.y * a.x);
  return add3(m->right.x * c1, m->right.y * c2, m->right.z * c3);
}
QZ_NATIVE(0x4C2A70, qzsg__sgMatrixDeterminant, "xp");

SgMatrix* qzsg_SgMatrixOptimize(SgMatrix* m, const MatrixTolerances* tolerances) {
  const MatrixTolerances tol = tolerances ? *tolerances : sg_matrix_globals()->tolerance;
  // Old type bits are dropped and earned again from the current values, while the other flag bits
  // are carried over. A NaN error fails its comparison and leaves its bit clear.
  uint32_t flags = m->flags & ~kMatrixTypeMask;
  if (qzsg__sgMatrixNormalError(m) <= tol.normal) flags |= kMatrixTypeNormal;
  if (qzsg__sgMatrixOrthogonalError(m) <= tol.orthogonal) flags |= kMatrixTypeOrthogonal;
  // Identity is tested only once both other bits are set, so a matrix that gains it here is also
  // marked orthonormal.
  if ((flags & kMatrixTypeOrthonormal) == kMatrixTypeOrthonormal && qzsg__sgMatrixIdentityError(m) <= tol.identity)
    flags |= kMatrixFlagIdentity;
  m->flags = flags;
  return m;
}
QZ_NATIVE(0x4C2D20, qzsg_SgMatrixOptimize, "ppp");

// Call this after writing rows directly. Otherwise a stale orthonormal bit would make
// qzsg_SgMatrixInvert transpose a matrix that needs the full inverse.
SgMatrix* qzsg_SgMatrixUpdate(SgMatrix* m) {
  m->flags &= ~kMatrixTypeMask;
  return m;
}
QZ_NATIVE(0x4C2F10, qzsg_SgMatrixUpdate, "pp");

// ---- Products ----

int32_t qzsg_MatrixMultiply(SgMatrix* dst, const SgMatrix* a, const SgMatrix* b) {
  // The result is gathered in t and stored at the end, so dst may be a or b. The flags of dst are
  // not touched.
  const SgV3d* ar[4] = {&a->right, &a->up, &a->at, &a->pos};
  SgV3d t[4];
  for (int r = 0; r < 4; ++r) {
    const SgV3d& v = *ar[r];
    t[r].x = add3(v.x * b->right.x, v.y * b->up.x, v.z * b->at.x);
    t[r].y = add3(v.x * b->right.y, v.y * b->up.y, v.z * b->at.y);
    t[r].z = add3(v.x * b->right.z, v.y * b->up.z, v.z * b->at.z);
  }
  // Only the position row picks up b's translation. With a.pos = (1, 0, 0), b scaling by 2 and
  // b.pos = (0, 5, 0), the result is (2, 5, 0).
  t[3].x = add(t[3].x, b->pos.x);
  t[3].y = add(t[3].y, b->pos.y);
  t[3].z = add(t[3].z, b->pos.z);
  dst->right = t[0];
  dst->up = t[1];
  dst->at = t[2];
  dst->pos = t[3];
  return 0;
}
QZ_NATIVE(0x4C2200, qzsg_MatrixMultiply, "ippp");

SgMatrix* qzsg_SgMatrixMultiply(SgMatrix* dst, const SgMatrix* a, const SgMatrix* b) {
  // Taken before the product, since dst may be one of the operands. A bit survives only if both
  // operands carry it.
  const uint32_t f = a->flags & b->flags;
  qzsg_rwcVu0MatrixProduct(dst, a, b);
  dst->flags = f;
  return dst;
}
QZ_NATIVE(0x4C2F30, qzsg_SgMatrixMultiply, "pppp");

void rwcCross(SgV3d* out, const SgV3d* a, const SgV3d* b) {
  const float x = sub(a->y * b->z, a->z * b->y);
  const float y = sub(a->z * b->x, a->x * b->z);
  const float z = sub(a->x * b->y, a->y * b->x);
  *out = SgV3d{x, y, z};
}

// ---- Orthonormalisation ----

SgMatrix* qzsg_SgMatrixOrthoNormalize(SgMatrix* dst, const SgMatrix* src) {
  const SgV3d* rows[3] = {&src->right, &src->up, &src->at};
  SgV3d e[3] = {};
  for (int i = 0; i < 3; ++i) qzsg_rwcV3dNormalizeReciprocal(&e[i], rows[i]);
  // The signs are dropped because only the distance from a right angle matters when choosing the
  // pair of rows to build from.
  const float d01 = absf(dot(e[0], e[1]));
  const float d12 = absf(dot(e[1], e[2]));
  const float d20 = absf(dot(e[2], e[0]));
  int k;
  // k starts the pair (k, k+1) that is closest to perpendicular. With d01 = 0.3, d12 = 0.1 and d20
  // = 0.2 the second branch gives k = 1, so up and at are used and right is rebuilt.
  if (d01 <= d12 && d01 <= d20)
    k = 0;
  else
    k = !(d20 > d12) ? 2 : 1;  // a NaN comparison counts as true here
  // A zero source row: the rows are visited at, up, right, so the lowest zero row decides.
  const int visit[3] = {2, 1, 0};
  for (int r : visit) {
    const SgV3d& v = *rows[r];
    // Starting at the row after the zero one makes the zero row l, which is rebuilt from the other
    // two. A zero up row gives k = 2, j = 0, l = 1, so up = at x right.
    if (add3(v.y * v.y, v.x * v.x, v.z * v.z) == 0.0f) k = (r + 1) % 3;
  }
  const int j = (k + 1) % 3, l = (k + 2) % 3;
  SgV3d o[3];
  o[k] = e[k];
  // Row k keeps its direction, row l becomes perpendicular to the pair, and row j is then turned
  // within their plane. The cyclic order yields a right-handed basis, so a mirrored source loses
  // its mirroring.
  rwcCross(&o[l], &e[k], &e[j]);
  qzsg_rwcV3dNormalizeReciprocal(&o[l], &o[l]);
  rwcCross(&o[j], &o[l], &e[k]);
  qzsg_rwcV3dNormalizeReciprocal(&o[j], &o[j]);
  const SgV3d pos = src->pos;
  dst->right = o[0];
  dst->up = o[1];
  dst->at = o[2];
  dst->pos = pos;
  // The non-type bits come from dst, not from src.
  dst->flags = (dst->flags & ~kMatrixTypeMask) | kMatrixTypeOrthonormal;
  return dst;
}
QZ_NATIVE(0x4C2330, qzsg_SgMatrixOrthoNormalize, "ppp");

SgMatrix* qzsg_rwcMatrixOrthoNormalizeEntry(SgMatrix* dst, const SgMatrix* src) {
  return qzsg_SgMatrixOrthoNormalize(dst, src);
}
QZ_NATIVE(0x4C2FB0, qzsg_rwcMatrixOrthoNormalizeEntry, "ppp");

// ---- Inversion ----

SgMatrix* qzsg_MatrixInvertGeneric(SgMatrix* dst, const SgMatrix* src) {
  // Copies of the source rows allow dst to be src.
  const SgV3d r = src->right, u = src->up, a = src->at, p = src->pos;
  float A00 = sub(u.y * a.z, u.z * a.y);
  float A10 = neg(sub(u.x * a.z, u.z * a.x));
  float A20 = sub(u.x * a.y, u.y * a.x);
  float A01 = neg(sub(r.y * a.z, r.z * a.y));
  float A11 = sub(r.x * a.z, r.z * a.x);
  float A21 = neg(sub(r.x * a.y, r.y * a.x));
  float A02 = sub(r.y * u.z, r.z * u.y);
  float A12 = neg(sub(r.x * u.z, r.z * u.x));
  float A22 = sub(r.x * u.y, r.y * u.x);
  const float det = add3(r.x * A00, u.x * A01, a.x * A02);
  // A determinant with all-zero bits skips the division, and the unscaled cofactors are stored;
  // the caller gets no failure signal. For a uniform scale of 2, A00 = 4 and det = 8, so A00
  // becomes 0.5.
  if (bits(det) != 0) {
    const float q = div(1.0f, det);
    for (float* c : {&A00, &A10, &A20, &A01, &A11, &A21, &A02, &A12, &A22}) *c = *c * q;
  }
  dst->right = SgV3d{A00, A01, A02};
  dst->up = SgV3d{A10, A11, A12};
  dst->at = SgV3d{A20, A21, A22};
  // The new position is the old one taken through the inverse basis and negated: with that scale
  // of 2, p.x = 4 gives -2.
  dst->pos.x = neg(add3(p.x * A00, p.y * A10, p.z * A20));
  dst->pos.y = neg(add3(p.x * A01, p.y * A11, p.z * A21));
  dst->pos.z = neg(add3(p.x * A02, p.y * A12, p.z * A22));
  // Nothing has been measured, so a later qzsg_SgMatrixInvert takes this general path until the
  // flags are recomputed.
  dst->flags = 0;
  return dst;
}
QZ_NATIVE(0x4C2860, qzsg_MatrixInvertGeneric, "ppp");

SgMatrix* qzsg_SgMatrixInvert(SgMatrix* dst, const SgMatrix* src) {
  // The shortcut needs the identity bit in both the matrix and the global optimisation word, so
  // clearing it in the word turns the shortcut off. memmove copes with dst equal to src.
  if (src->flags & sg_matrix_globals()->optimizations & kMatrixFlagIdentity) {
    std::memmove(dst, src, sizeof(SgMatrix));
    return dst;
  }
  if ((src->flags & kMatrixTypeOrthonormal) != kMatrixTypeOrthonormal) return qzsg_MatrixInvertGeneric(dst, src);
  const SgV3d r = src->right, u = src->up, a = src->at, p = src->pos;
  // The inverse of an orthonormal basis is its transpose, so no division is needed. The position
  // is then minus p dotted with each original row.
  dst->right = SgV3d{r.x, u.x, a.x};
  dst->up = SgV3d{r.y, u.y, a.y};
  dst->at = SgV3d{r.z, u.z, a.z};
  dst->pos.x = neg(add3(p.x * r.x, p.y * r.y, p.z * r.z));
  dst->pos.y = neg(add3(p.x * u.x, p.y * u.y, p.z * u.z));
  dst->pos.z = neg(add3(p.x * a.x, p.y * a.y, p.z * a.z));
  dst->flags = kMatrixTypeOrthonormal;
  return dst;
}
QZ_NATIVE(0x4C32A0, qzsg_SgMatrixInvert, "ppp");
