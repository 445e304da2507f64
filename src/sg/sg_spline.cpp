// Splines: the plug-in with its weight tables and open-spline solve matrices, creating, solving,
// evaluating and destroying splines, chunk 12 and the named-file read.
#include "sg/sg_spline.h"

#include <cstring>

#include "platform/runtime/bindings.h"
#include "sg/sg_base.h"
#include "sg/sg_float.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_memory.h"

using namespace sgf;

namespace {

// The plug-in's shared blocks (guest memory) and its open count.
struct Globals {
  // Guest address of the weight tables, laid one after another; 0 until SplineOpen has built them.
  GuestAddress tables = 0;
  // Indexed by the matrix order G itself, so the slots below kSgSplineMinMatrix stay 0.
  GuestAddress matrices[kSgSplineMaxMatrix + 1] = {};
  int32_t opens = 0;
};
Globals g_spline;
// Forgets the block addresses without freeing the blocks; the hook below registers it to run at
// guest initialisation.
void reset_globals() { g_spline = Globals{}; }
const bool kResetHook = (qz_guest_on_init(reset_globals), true);

SgSpline& rec(void* spline) { return *static_cast<SgSpline*>(spline); }
// The solved points follow the record directly, three floats each.
float* internal(void* spline) { return reinterpret_cast<float*>(static_cast<uint8_t*>(spline) + sizeof(SgSpline)); }
// An open spline stores one extra point at each end; a closed one stores one before and two after.
// Any other type counts as 0 points.
int32_t user_count(const SgSpline& s) {
  return s.type == kSgSplineOpen ? s.storedPoints - 2 : s.type == kSgSplineClosed ? s.storedPoints - 3 : 0;
}
const float* table(int k) { return qz_guest_ptr<float>(g_spline.tables) + kSgSplineTableEntries * k; }

// ---- Exact rationals for the solve matrices (G <= 10 keeps them small) ----
struct Ratio {
  // norm keeps d positive and the fraction reduced, so a zero value can be recognised by n alone.
  __int128 n = 0, d = 1;
};
__int128 gcd(__int128 a, __int128 b) {
  if (a < 0) a = -a;
  if (b < 0) b = -b;
  while (b) {
    const __int128 t = a % b;
    a = b;
    b = t;
  }
  // The fallback to 1 keeps norm from dividing by zero when both arguments are 0.
  return a ? a : 1;
}
// Moves the sign to the numerator and reduces: 6 / -4 becomes -3 / 2.
Ratio norm(__int128 n, __int128 d) {
  if (d < 0) n = -n, d = -d;
  const __int128 k = gcd(n, d);
  return Ratio{n / k, d / k};
}
Ratio rsub(Ratio a, Ratio b) { return norm(a.n * b.d - b.n * a.d, a.d * b.d); }
Ratio rmul(Ratio a, Ratio b) { return norm(a.n * b.n, a.d * b.d); }
// The divisor b must not be zero, since its numerator ends up in the denominator.
Ratio rquo(Ratio a, Ratio b) { return norm(a.n * b.d, a.d * b.n); }

// A_G inverse by Gauss-Jordan elimination (A_G is diagonally dominant: no pivoting needed).
void inverse(int32_t g, Ratio inv[kSgSplineMaxMatrix][kSgSplineMaxMatrix]) {
  Ratio a[kSgSplineMaxMatrix][kSgSplineMaxMatrix];
  for (int i = 0; i < g; ++i)
    for (int j = 0; j < g; ++j) {
      int v = i == j ? 4 : (j == i - 1 || j == i + 1) ? 1 : 0;
      // The first and last rows carry a 2 because solve_open mirrors the end points: with c0 = c2,
      // the equation c0 + 4 c1 + c2 = 6 q becomes 4 c1 + 2 c2 = 6 q.
      if ((i == 0 && j == 1) || (i == g - 1 && j == g - 2)) v = 2;
      a[i][j] = Ratio{v, 1};
      inv[i][j] = Ratio{i == j ? 1 : 0, 1};
    }
  for (int c = 0; c < g; ++c) {
    // Copied before the loop, which overwrites a[c][c] with 1 while the rest of the row still
    // needs the old pivot. The factor f below is copied for the same reason.
    const Ratio p = a[c][c];
    for (int j = 0; j < g; ++j) {
      a[c][j] = rquo(a[c][j], p);
      inv[c][j] = rquo(inv[c][j], p);
    }
    for (int r = 0; r < g; ++r) {
      if (r == c || a[r][c].n == 0) continue;
      const Ratio f = a[r][c];
      for (int j = 0; j < g; ++j) {
        a[r][j] = rsub(a[r][j], rmul(f, a[c][j]));
        inv[r][j] = rsub(inv[r][j], rmul(f, inv[c][j]));
      }
    }
  }
}

// t(0) = 1, t(1) = x1, t(k) = 4 t(k - 1) - t(k - 2).
int64_t sequence(int32_t k, int64_t x1) {
  int64_t p = 1, q = x1;
  if (k == 0) return 1;
  for (int32_t i = 1; i < k; ++i) {
    const int64_t r = 4 * q - p;
    p = q;
    q = r;
  }
  return q;
}

// N(i, j) = 6 g_G (A_G inverse)(i, j), all of them from one inversion.
void numerators(int32_t g, int64_t out[kSgSplineMaxMatrix][kSgSplineMaxMatrix]) {
  Ratio inv[kSgSplineMaxMatrix][kSgSplineMaxMatrix];
  inverse(g, inv);
  // The factor 6 comes from the B-spline equations, whose right side is 6 q. For G = 3 the scale
  // is 6 * 4 = 24 and the first row becomes 7, -4, 1, which over the divisor 4 sums to 1, so equal
  // user points give equal internal points.
  const Ratio scale{6 * sequence(g - 2, 4), 1};
  for (int32_t i = 0; i < g; ++i)
    for (int32_t j = 0; j < g; ++j) {
      const Ratio v = rmul(inv[i][j], scale);
      out[i][j] = static_cast<int64_t>(v.n / v.d);
    }
}

// Goes through 32 bits, so the value must fit an int32_t.
float from_int(int64_t v) { return static_cast<float>(static_cast<int32_t>(v)); }

bool build_tables() {
  const GuestAddress block = sg_malloc_guest(kSgSplineTables * kSgSplineTableEntries * 4, kSgSplineTableHint);
  if (!block) return false;
  float* w = qz_guest_ptr<float>(block);
  for (uint32_t i = 0; i < kSgSplineTableEntries; ++i) {
    const float g = div(static_cast<float>(i), 256.0f);
    const float m3g = -3.0f * g, p3g = 3.0f * g, ng = neg(g);
    // One column of all the tables at fraction g: W weighs positions, D first derivatives and S
    // second derivatives, each group running from the last control point to the first. At g = 0
    // the W values are 0, 1/6, 4/6, 1/6 and the D values 0, 1/2, 0, -1/2. The grouping of the
    // operations decides the rounding, so regrouping can change table bits.
    const float v[kSgSplineTables] = {
        div(g * (g * g), 6.0f),                                  // W3
        div(add(g * add(add(m3g, 3.0f) * g, 3.0f), 1.0f), 6.0f),  // W2
        div(add(g * (g * sub(p3g, 6.0f)), 4.0f), 6.0f),           // W1
        div(add(g * sub(add(ng, 3.0f) * g, 3.0f), 1.0f), 6.0f),   // W0
        div(g * g, 2.0f),                                        // D3
        div(add(g * add(m3g, 2.0f), 1.0f), 2.0f),                 // D2
        div(add(p3g, -4.0f) * g, 2.0f),                          // D1
        div(add(add(ng, 2.0f) * g, -1.0f), 2.0f),                 // D0
        g,                                                       // S3
        add(m3g, 1.0f),                                          // S2
        sub(p3g, 2.0f),                                          // S1
        add(ng, 1.0f),                                           // S0
    };
    for (uint32_t k = 0; k < kSgSplineTables; ++k) w[kSgSplineTableEntries * k + i] = v[k];
  }
  g_spline.tables = block;
  return true;
}

// Stores the G by G solve matrix row by row as floats; its address is published only once it is
// filled.
bool build_matrix(int32_t g) {
  const GuestAddress block = sg_malloc_guest(static_cast<uint32_t>(g * g) * 4, kSgSplineMatrixHint);
  if (!block) return false;
  float* m = qz_guest_ptr<float>(block);
  const float divisor = from_int(sg_spline_matrix_divisor(g));
  int64_t n[kSgSplineMaxMatrix][kSgSplineMaxMatrix];
  numerators(g, n);
  for (int32_t i = 0; i < g; ++i)
    for (int32_t j = 0; j < g; ++j) m[i * g + j] = div(from_int(n[i][j]), divisor);
  g_spline.matrices[g] = block;
  return true;
}

// Clearing the addresses matters as much as freeing: solve_open and func_0048d480 take 0 to mean
// that the plug-in is not open.
void release_globals() {
  for (GuestAddress& m : g_spline.matrices) {
    sg_free_guest(m);
    m = 0;
  }
  sg_free_guest(g_spline.tables);
  g_spline.tables = 0;
}

// The internal points of an open spline from its n user points q.
bool solve_open(float* c, const float* q, int32_t n) {
  // No more than kSgSplineMaxMatrix user points act on one internal point, so longer splines slide
  // a window of G points along q.
  const int32_t g = n < kSgSplineMaxMatrix ? n : kSgSplineMaxMatrix, h = g / 2;
  // Refuses both too few points and a plug-in that is not open, in which case the matrix address
  // is 0.
  if (g < kSgSplineMinMatrix || !g_spline.matrices[g]) {
    sg_error(kSgSplinePluginId, kSgErrNullPointer);
    return false;
  }
  const float* m = qz_guest_ptr<float>(g_spline.matrices[g]);
  for (int32_t l = 0; l < n; ++l) {
    // Near the ends the window stays put and the row moves; in between the window moves and the
    // middle row is reused. With n = 12 and G = 10, points 0 to 4 use start 0 and rows 0 to 4,
    // points 5 and 6 use starts 0 and 1 with row 5, and points 7 to 11 use start 2 with rows 5 to
    // 9.
    const int32_t start = l < h ? 0 : l < n - h ? l - h : n - g;
    const int32_t row = l < h ? l : l < n - h ? h : l + g - n;
    for (int a = 0; a < 3; ++a) {
      float acc = 0.0f;
      for (int32_t k = 0; k < g; ++k) acc = add(acc, m[row * g + k] * q[3 * (start + k) + a]);
      c[3 * (l + 1) + a] = acc;
    }
  }
  // Mirrors the neighbours outwards: point 0 copies point 2 and point n + 1 copies point n - 1, as
  // the doubled entries in the matrix assume. It has to follow the loop that solves them.
  std::memcpy(c, c + 6, 12);
  std::memcpy(c + 3 * (n + 1), c + 3 * (n - 1), 12);
  return true;
}

// The internal points of a closed spline: the circulant system's inverse over a window of G points.
void solve_closed(float* c, const float* q, int32_t n) {
  // The window reaches h points ahead and k behind. For an even G, k is h - 1, so the opposite
  // point is counted once: G = 10 takes 5 ahead, 4 behind and the point itself.
  const int32_t g = n < kSgSplineMaxMatrix ? n : kSgSplineMaxMatrix, h = g / 2, k = (g + 1) / 2 - 1;
  const bool odd = g & 1;
  int64_t s[kSgSplineMaxMatrix / 2 + 1];
  for (int32_t i = 0; i <= h; ++i) s[i] = sequence(i, odd ? 5 : 2);
  const int64_t divisor = odd ? sequence(h, 3) : sequence(h - 1, 4);
  if (g >= 2)
    for (int32_t i = h - 1; i >= 0; i -= 2) s[i] = -s[i];
  const float r = div(1.0f, from_int(divisor));
  // Wraps an index in either direction; n is added because % of a negative value is negative or
  // zero. With n = 5, index -2 gives point 3.
  auto at = [&](int32_t i) { return q + 3 * (((i % n) + n) % n); };
  for (int32_t i = 0; i < n; ++i)
    for (int a = 0; a < 3; ++a) {
      float acc = from_int(s[h]) * q[3 * i + a];
      if (g > 1)
        for (int32_t j = 1; j <= h; ++j) acc = add(acc, from_int(s[h - j]) * at(i + j)[a]);
      for (int32_t j = 1; j <= k; ++j) acc = add(acc, from_int(s[h - j]) * at(i - j)[a]);
      c[3 * (i + 1) + a] = acc * r;
    }
  // Closes the loop: point 0 copies point n, then points n + 1 and n + 2 copy points 1 and 2. The
  // order counts when n is 1, as point 2 is then itself filled by the second copy.
  std::memcpy(c, c + 3 * n, 12);
  std::memcpy(c + 3 * (n + 1), c + 3, 12);
  std::memcpy(c + 3 * (n + 2), c + 6, 12);
}

// Weight k of the table pair base + k at cell c, fraction e.
float weight(int base, int k, int32_t c, float e) {
  const float* t = table(base + k);
  return add(t[c], sub(t[c + 1], t[c]) * e);
}

// ((((0 + C[s] w0) + C[s+1] w1) + C[s+2] w2) + C[s+3] w3) per axis, weights from tables base + 3 - k.
void combine(float out[3], const float* c, int32_t s, int base, int32_t cell, float e) {
  float w[4];
  // The tables run from the last control point's weight to the first, hence 3 - k. Base 0 picks
  // the position weights and base 4 the derivative weights.
  for (int k = 0; k < 4; ++k) w[k] = weight(base, 3 - k, cell, e);
  for (int a = 0; a < 3; ++a) {
    float acc = 0.0f;
    for (int k = 0; k < 4; ++k) acc = add(acc, c[3 * (s + k) + a] * w[k]);
    out[a] = acc;
  }
}

}  // namespace

GuestAddress sg_spline_tables() { return g_spline.tables; }
GuestAddress sg_spline_matrix(int32_t g) {
  return g >= kSgSplineMinMatrix && g <= kSgSplineMaxMatrix ? g_spline.matrices[g] : 0;
}
// For G = 4 this is sequence(2, 4) = 15.
int64_t sg_spline_matrix_divisor(int32_t g) { return sequence(g - 2, 4); }
// Runs the whole inversion for a single entry; i and j must lie in 0 to g - 1.
int64_t sg_spline_matrix_numerator(int32_t g, int32_t i, int32_t j) {
  int64_t n[kSgSplineMaxMatrix][kSgSplineMaxMatrix];
  numerators(g, n);
  return n[i][j];
}

// ---- The plug-in ----

void* SplineOpen(void* instance, int32_t, int32_t) {
  // Only the first open builds the shared blocks; later ones just count, and SplineClose frees the
  // blocks when the last of them is undone.
  if (g_spline.opens != 0) {
    ++g_spline.opens;
    return instance;
  }
  bool ok = build_tables();
  for (int32_t g = kSgSplineMinMatrix; ok && g <= kSgSplineMaxMatrix; ++g) ok = build_matrix(g);
  if (!ok) {
    // The table block is released with the matrices, so a failed open leaves nothing behind.
    release_globals();
    sg_error(kSgSplinePluginId, kSgSplineErrOpen);
    return nullptr;
  }
  g_spline.opens = 1;
  return instance;
}

void* SplineClose(void* instance, int32_t, int32_t) {
  // The test for a positive count keeps a close without an open from driving it below zero.
  if (g_spline.opens > 0 && --g_spline.opens == 0) release_globals();
  return instance;
}

int qzsg_func_003bbe20() {
  // Registration reports an offset, so 0 counts as success and only a negative value as failure.
  return qzsg_SgEngineRegisterPlugin(0, kSgSplinePluginId, sg_host_fn(SplineOpen, "ppii"),
                                     sg_host_fn(SplineClose, "ppii")) >= 0
             ? 1
             : 0;
}

// ---- Splines ----

void* qzsg_func_003b9a40(void* spline, const float* points) {
  SgSpline& s = rec(spline);
  const int32_t n = user_count(s);
  if (s.type == kSgSplineOpen) return solve_open(internal(spline), points, n) ? spline : nullptr;
  if (s.type == kSgSplineClosed && n >= 1) {
    solve_closed(internal(spline), points, n);
    return spline;
  }
  sg_error(kSgSplinePluginId, kSgSplineErrBadType);
  return nullptr;
}

void* func_0048dab0(int32_t n, int32_t type, const float* points) {
  if (type != kSgSplineOpen && type != kSgSplineClosed) {
    sg_error(kSgSplinePluginId, kSgSplineErrBadType);
    return nullptr;
  }
  // Mend: a negative count, a closed spline of no points (whose solve would index point -1) and
  // a count whose record size passes 31 bits are refused.
  if (n < 0 || (type == kSgSplineClosed && n == 0)) {
    sg_error(kSgSplinePluginId, kSgErrBadParam);
    return nullptr;
  }
  const int64_t stored = int64_t{n} + (type == kSgSplineOpen ? 2 : 3);
  // The record takes 56 bytes and each stored point 12: an open spline of 4 points stores 6 and
  // needs 56 + 72 = 128 bytes.
  const int64_t size = 56 + 12 * stored;
  void* spline = size <= 0x7FFFFFFF ? sg_malloc(static_cast<uint32_t>(size), kSgSplineHint) : nullptr;
  if (!spline) {
    sg_error(kSgSplinePluginId, kSgErrNoMemory);
    return nullptr;
  }
  SgSpline& s = rec(spline);
  std::memset(&s, 0, sizeof s);
  s.header[0] = kSgSplineObjectType;
  // Count and type have to be set before the solve, which derives the number of user points from
  // them.
  s.storedPoints = static_cast<int32_t>(stored);
  s.type = type;
  if (!qzsg_func_003b9a40(spline, points)) {
    sg_free(spline);
    return nullptr;
  }
  // The user points get a block of their own, owned by the spline and freed by qzsg_func_003bbb60.
  void* user = sg_malloc(12u * static_cast<uint32_t>(n), kSgSplineHint);
  if (!user) {
    sg_free(spline);
    sg_error(kSgSplinePluginId, kSgErrNoMemory);
    return nullptr;
  }
  std::memcpy(user, points, 12u * static_cast<uint32_t>(n));
  s.userPoints = qz_h2g(user);
  return spline;
}

int32_t qzsg_func_003bbb60(void* spline) {
  SgSpline& s = rec(spline);
  // The two blocks go first because their addresses live in the record freed last.
  sg_free_guest(s.userPoints);
  sg_free_guest(s.auxiliary);
  sg_free(spline);
  return 1;
}

int32_t func_0048d200(void* spline) {
  const SgSpline& s = rec(spline);
  if (s.type != kSgSplineOpen && s.type != kSgSplineClosed) {
    sg_error(kSgSplinePluginId, kSgSplineErrBadType);
    return 0;
  }
  return user_count(s);
}

float* func_0048d270(void* spline, int32_t index, float* out) {
  const SgSpline& s = rec(spline);
  if ((s.type != kSgSplineOpen && s.type != kSgSplineClosed) || index < 0 || index >= user_count(s)) {
    sg_error(kSgSplinePluginId, kSgErrBadParam);
    return nullptr;
  }
  // Reads the kept user points, not the solved ones stored behind the record.
  std::memcpy(out, qz_guest_ptr<float>(s.userPoints) + 3 * index, 12);
  return out;
}

float* func_0048d480(void* spline, int32_t mode, float t, float* position, float* direction) {
  const SgSpline& s = rec(spline);
  // Clearing the sign bit takes the absolute value, so t = -0.25 evaluates like 0.25.
  uint32_t tb = bits(t) & 0x7FFFFFFFu;
  // Mend: a NaN parameter would reach the integer truncation: it is taken as 0.
  if (tb > 0x7F800000u) tb = 0;
  float a = pattern(tb);
  // A closed spline wraps, 2.25 becoming 0.25 and 3.0 becoming 0. Exactly 1.0 is not wrapped and
  // takes the end case below.
  if (a > 1.0f) {
    if (s.type == kSgSplineClosed)
      // Mend: from 2^23 up every float is whole, and the truncation would overflow: fraction 0.
      a = a >= 8388608.0f ? 0.0f : sub(a, static_cast<float>(static_cast<int32_t>(a)));
    else
      a = 1.0f;  // Mend: an open spline has no points past its last segment.
  }
  if (mode == kSgSplinePathEased) {
    // Eases in and out with 2a² up to one half and -2a² + 4a - 1 beyond; the halves meet at 0.5.
    // For example, 0.25 gives 0.125 and 0.75 gives 0.875.
    a = a <= 0.5f ? a * add(a, a) : add(add((-2.0f * a) * a, -1.0f), 4.0f * a);
  } else if (mode != kSgSplinePathDirect) {
    sg_error(kSgSplinePluginId, kSgSplineErrBadType);
    return nullptr;
  }
  if (!g_spline.tables) {  // the plug-in is not open: no tables to weight with
    sg_error(kSgSplinePluginId, kSgSplineErrBadType);
    return nullptr;
  }
  int32_t seg, cell;
  float e;
  if (a == 1.0f) {
    // The general path would yield a segment one past the last. The last segment at cell 255 with
    // fraction 1 lands on the table entry for g = 1 instead.
    seg = s.storedPoints - 4;
    cell = 255;
    e = 1.0f;
  } else {
    // There are storedPoints - 3 segments. An open spline of 5 points stores 7 and has 4: a = 0.4
    // gives u = 1.6, hence segment 1, f about 153.6, cell 153 and fraction about 0.6.
    const float u = a * static_cast<float>(s.storedPoints - 3);
    seg = static_cast<int32_t>(u);
    const float f = sub(u, static_cast<float>(seg)) * 256.0f;
    cell = static_cast<int32_t>(f);
    e = sub(f, static_cast<float>(cell));
  }
  const float* c = internal(spline);
  combine(position, c, seg, 0, cell, e);
  if (direction) {
    combine(direction, c, seg, 4, cell, e);
    SgV3d d{direction[0], direction[1], direction[2]};
    // A tangent of zero length, as when control points coincide, is replaced by the Y axis so that
    // the caller still gets a unit vector.
    if (qzsg_rwcV3dNormalizeReciprocal(&d, &d) == 0.0f) d = SgV3d{0, 1, 0};
    direction[0] = d.x;
    direction[1] = d.y;
    direction[2] = d.z;
  }
  return position;
}

// ---- Chunk 12 ----

void* SgpSplineStreamRead(SgStream* stream) {
  struct {
    char name[32];
    int32_t n;
    int32_t type;
  } h;
  static_assert(sizeof h == 40);
  if (qzsg_SgStreamRead(stream, &h, sizeof h) != sizeof h) return nullptr;
  h.name[31] = 0;  // Mend: the name is kept NUL-terminated.
  // Mend: the count must fit the payload (12 n cannot wrap); create refuses too few points.
  uint64_t left = 0;
  const uint64_t bytes = 12 * static_cast<uint64_t>(static_cast<uint32_t>(h.n));
  // The bound on the remaining bytes applies only when the stream can report them.
  if (h.n < 0 || bytes > 0x7FFFFFFF || (sg_stream_left(stream, &left) && bytes > left)) {
    sg_error(kSgSplinePluginId, kSgErrRead);
    return nullptr;
  }
  void* buffer = sg_malloc(static_cast<uint32_t>(bytes), kSgSplineBufferHint);
  // A null buffer is an error only when there was something to allocate.
  if (!buffer && bytes) {
    sg_error(kSgSplinePluginId, kSgErrNoMemory);
    return nullptr;
  }
  void* spline = nullptr;
  if (!bytes || qzsg_SgStreamReadReal(stream, buffer, static_cast<uint32_t>(bytes))) {
    spline = func_0048dab0(h.n, h.type, static_cast<const float*>(buffer));
    if (spline) {
      // The name is filled in after creation because func_0048dab0 zeroes the record.
      std::memcpy(rec(spline).name, h.name, sizeof h.name);
      rec(spline).header[0] = kSgSplineObjectType;
    }
  }
  // Released whether or not creation worked; the spline holds its own copy of the points.
  if (buffer) sg_free(buffer);
  return spline;
}

// Returns null if the file cannot be opened, has no spline chunk, carries a version outside the
// accepted range or fails to read. Once opened, the stream is closed on each of these paths.
void* qzsg_func_003bba90(const char* name) {
  void* stream = qzsg_SgStreamOpen(kSgStreamFileName, kSgStreamRead, name);
  if (!stream) return nullptr;
  void* spline = nullptr;
  uint32_t length = 0, version = 0;
  if (qzsg_SgStreamFindChunk(stream, kSgSplineChunk, &length, &version)) {
    if (version >= kSgOldestVersion && version <= kSgLibraryVersion)
      spline = SgpSplineStreamRead(static_cast<SgStream*>(stream));
    else
      sg_error(kSgSplinePluginId, kSgErrBadVersion);
  }
  qzsg_SgStreamClose(stream, nullptr);
  return spline;
}

QZ_HOSTFN(SplineOpen, "ppii");
QZ_HOSTFN(SplineClose, "ppii");
// The signature strings give the result first and then the arguments: p for a pointer, i for an
// integer and x for the float parameter of func_0048d480. They must match the C++ declarations.
QZ_NATIVE(0x48DAB0, func_0048dab0, "piip");
QZ_NATIVE(0x48D200, func_0048d200, "ip");
QZ_NATIVE(0x48D270, func_0048d270, "ppip");
QZ_NATIVE(0x48D480, func_0048d480, "ppixpp");
