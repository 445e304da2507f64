// After-image trail mesh: one engine geometry per trail with a fixed layout per ribbon type,
// whose positions are sampled by arc length along the Bézier curves of the two sides every frame
// and whose pre-lit colours come from the material's two gradients, faded over time.
#include <cstring>
#include <vector>

#include "Graphics/Effect/eff_after.h"
#include "Graphics/Effect/eff_after_vec.h"
#include "Kernel/accessors.h"
#include "Kernel/process.h"
#include "sg/sg_camera.h"
#include "sg/sg_frame.h"
#include "sg/sg_geometry.h"
#include "sg/sg_material.h"

using namespace effafter;

namespace {

// Turns a trail's rings of past end points into the vertices of a ribbon. effAfterCreateRibbon
// sets triangles and texture coordinates once; effAfterRebuildTrailMesh later rewrites only
// positions and, when needed, colours, so the vertex numbering must agree between the two paths.
// In a rebuild, segment lengths become running shares of the whole, a sample parameter picks a
// segment and a fraction in it, and the Bézier curve there gives the point. Parameter 0 is the
// newest section (age 0) and 1 the oldest (age count - 1). Colours depend on the parameter and the
// fade alone, so the trail's flags decide whether they are written again.
constexpr const char* kModule = "eff_after";

const AfPackTrailDef* def_of(const EffAfterTrail* t) { return qz_guest_ptr<AfPackTrailDef>(t->def); }
const AfPackMaterialDef* material_of(const EffAfterTrail* t) {
  return qz_guest_ptr<AfPackMaterialDef>(def_of(t)->material);
}
int32_t segments_of(const EffAfterTrail* t) { return static_cast<int32_t>(def_of(t)->segments); }

// Along the type-0 side A: x_0 = 0, x_i = (i - 0.5) / (K - 1).
float type0_x(int32_t i, int32_t k) { return i == 0 ? 0.0f : qzpc_ee_div(float(i) - 0.5f, float(k - 1)); }
// Side B runs evenly from 0 to 1 and side A sits half a step off it, which gives the zigzag its
// even triangles. With K = 4, B is at 0, 0.333, 0.667, 1 and A at 0, 0.167, 0.5, 0.833, plus a
// closing vertex at 1. Both divide by K - 1, so callers turn away K below 2 first.
float type0_b(int32_t i, int32_t k) { return qzpc_ee_div(float(i), float(k - 1)); }

// The sample parameters u_i = (i + 0.5) / (K + 0.5), as 0.5 / (K + 0.5) plus 1 / (K + 0.5) per step.
struct Samples {
  float u, step;
  explicit Samples(int32_t k) {
    const float d = qzpc_ee_add(float(k), 0.5f);
    u = qzpc_ee_div(0.5f, d);
    step = qzpc_ee_div(1.0f, d);
  }
  void next() { u = qzpc_ee_add(u, step); }
};

// A view of one geometry's arrays. Colours and texture coordinates may be absent, and the writers
// then do nothing; they also drop any index outside the vertex count.
struct Geometry {
  SgpGeometry* g;
  SgV3d* positions;
  uint8_t* colours;
  float* uv;
  int32_t vertices;
  explicit Geometry(GuestAddress a) : g(qz_guest_ptr<SgpGeometry>(a)) {
    positions = qz_guest_ptr<SgV3d>(qz_guest_ptr<SgpMorphTarget>(g->morphTarget)->verts);
    colours = g->preLitLum ? qz_guest_ptr<uint8_t>(g->preLitLum) : nullptr;
    uv = g->texCoords[0] ? qz_guest_ptr<float>(g->texCoords[0]) : nullptr;
    vertices = g->numVertices;
  }
  void position(int32_t v, const SgV3d& p) {
    if (v >= 0 && v < vertices) positions[v] = p;
  }
  void colour(int32_t v, const uint8_t* c) {
    if (colours && v >= 0 && v < vertices) std::memcpy(colours + 4 * v, c, 4);
  }
  void coords(int32_t v, float u, float w) {
    if (uv && v >= 0 && v < vertices) uv[2 * v] = u, uv[2 * v + 1] = w;
  }
  // Has no check of its own: the colours must exist and v must be in range. mean_colour tests for
  // the array before it reads.
  const uint8_t* colour_at(int32_t v) const { return colours + 4 * v; }
  // Every position, and with `and_colours` every colour, to 0 (a geometry of no vertices has
  // neither array).
  void clear(bool and_colours) {
    if (vertices <= 0) return;
    if (positions) std::memset(positions, 0, 12 * size_t(vertices));
    if (and_colours && colours) std::memset(colours, 0, 4 * size_t(vertices));
  }
  // No bounds are worked out from the points, so the sphere stays at the origin with its fixed
  // radius however the trail moves.
  void sphere() {
    auto* morph = qz_guest_ptr<SgpMorphTarget>(g->morphTarget);
    morph->boundingSphere.centre = SgV3d{0.0f, 0.0f, 0.0f};
    morph->boundingSphere.radius = qzpc_ee_float(kAfRibbonRadiusBits);
  }
};

// Per-channel means: the integer sum shifted right.
void mean_colour(Geometry& geo, int32_t v, std::initializer_list<int32_t> from) {
  if (!geo.colours) return;
  // Only two or four sources divide correctly: any other count would be halved. The shift rounds
  // down, so 255 and 254 give 254.
  const int shift = from.size() == 4 ? 2 : 1;
  uint8_t c[4];
  for (int ch = 0; ch < 4; ++ch) {
    uint32_t sum = 0;
    for (int32_t f : from) sum += geo.colour_at(f)[ch];
    c[ch] = static_cast<uint8_t>(sum >> shift);
  }
  geo.colour(v, c);
}

void gradient(EffAfterTrail* t, Geometry& geo, int32_t v, int32_t pair, float at) {
  uint8_t c[4];
  func_001ed0f0(t, pair, at, c);
  geo.colour(v, c);
}

void write_type0_colours(EffAfterTrail* t, Geometry& geo, int32_t k) {
  if (k < 2) {
    Q_Assert(kModule, 980);
    Q_Assert(kModule, 991);
    return;
  }
  for (int32_t i = 0; i < k; ++i) gradient(t, geo, 2 * i, 0, type0_x(i, k));
  gradient(t, geo, 2 * k, 0, 1.0f);
  for (int32_t i = 0; i < k; ++i) gradient(t, geo, 2 * i + 1, 1, type0_b(i, k));
}

void write_colours(EffAfterTrail* t, Geometry& geo) {
  const int32_t k = segments_of(t);
  if (t->type == 0) {
    write_type0_colours(t, geo, k);
  } else if (t->type == 1 || t->type == 2) {
    // With K = 4 the samples fall at 0.111, 0.333, 0.556 and 0.778. They never reach 0 or 1, which
    // is why the first and last rows are written separately.
    Samples s(k);
    if (t->type == 1) {
      gradient(t, geo, 0, 0, 0.0f);
      gradient(t, geo, 1, 1, 0.0f);
      mean_colour(geo, 2, {0, 1});
      for (int32_t i = 0; i < k; ++i, s.next()) {
        gradient(t, geo, 3 * i + 3, 0, s.u);
        gradient(t, geo, 3 * i + 4, 1, s.u);
      }
      gradient(t, geo, 3 * k + 3, 0, 1.0f);
      gradient(t, geo, 3 * k + 4, 1, 1.0f);
      mean_colour(geo, 3 * k + 5, {3 * k + 3, 3 * k + 4});
      // Row r has edges 3r and 3r + 1 and centre 3r + 2. A centre here blends its own row with the
      // next, so this pass has to wait until the closing row is coloured.
      for (int32_t i = 0; i < k; ++i) mean_colour(geo, 3 * i + 5, {3 * i + 3, 3 * i + 4, 3 * i + 6, 3 * i + 7});
    } else {
      const float d = qzpc_ee_add(float(k), 0.5f);
      gradient(t, geo, 0, 1, 0.0f);
      gradient(t, geo, 1, 1, 0.0f);
      gradient(t, geo, 2, 0, 0.0f);
      for (int32_t i = 0; i < k; ++i, s.next()) {
        gradient(t, geo, 3 * i + 3, 1, s.u);
        gradient(t, geo, 3 * i + 4, 1, s.u);
        // The centre vertex lies midway between this row and the next: with K = 4 the first is at
        // 1 / 4.5 = 0.222, between 0.111 and 0.333. Edges take gradient pair 1 and centres pair 0.
        gradient(t, geo, 3 * i + 5, 0, qzpc_ee_div(float(i + 1), d));
      }
      gradient(t, geo, 3 * k + 3, 1, 1.0f);
      gradient(t, geo, 3 * k + 4, 1, 1.0f);
      gradient(t, geo, 3 * k + 5, 0, 1.0f);
    }
  }
  // Set during a fade as well, but the rebuild tests the fading bit separately, so a fading trail
  // is still recoloured each time.
  t->flags |= kAfTrailColoursValid;
}

// A trail's arc-length table: each segment's running share of the whole length, the same sums
// every sample of one mesh rebuild looks up, so they are worked out once per rebuild.
struct Sections {
  int32_t last = -1;  // the oldest segment; -1 with fewer than two sections
  bool has_length = false;
  const float* cumulative = nullptr;
};

// Fills sums with segment lengths, then overwrites them in place with running shares. The result
// points into sums, so it holds only until that vector is used again. Lengths 1 and 3 give shares
// 0.25 and 1. A total that is zero, negative or not a number leaves has_length false, which avoids
// the division.
Sections sections_of(EffAfterTrail* t, std::vector<float>& sums) {
  Sections s;
  if (t->count < 2) return s;
  s.last = t->count - 2;
  sums.resize(size_t(s.last) + 1);
  float total = 0.0f;
  for (int32_t a = 0; a <= s.last; ++a) total = qzpc_ee_add(total, sums[size_t(a)] = Vpad_GetSegmentLength(t, a));
  if (!(total > 0.0f)) return s;
  s.has_length = true;
  float cumulative = 0.0f;
  for (int32_t j = 0; j <= s.last; ++j) sums[size_t(j)] = cumulative = qzpc_ee_add(cumulative, qzpc_ee_div(sums[size_t(j)], total));
  s.cumulative = sums.data();
  return s;
}

// Finds the first segment whose running share is above x and how far x lies into it. With shares
// 0.25 and 1, x = 0.5 gives segment 1 and fraction (0.5 - 0.25) / 0.75 = 0.333. Because the test
// is strict, a segment of no length is passed over. A trail with no length gives segment 0,
// fraction 0: the newest section.
void locate(const Sections& s, float x, int32_t* segment, float* fraction) {
  *segment = 0;
  *fraction = 0.0f;
  if (s.last < 0 || !s.has_length) return;
  for (int32_t j = 0; j <= s.last; ++j) {
    const float cumulative = s.cumulative[j];
    if (cumulative > x) {
      const float before = j == 0 ? 0.0f : s.cumulative[j - 1];
      const float span = j == 0 ? cumulative : qzpc_ee_sub(cumulative, before);
      *segment = j;
      if (!(span > 0.0f)) {
        Q_Assert(kModule, 129);
        return;
      }
      *fraction = qzpc_ee_div(j == 0 ? x : qzpc_ee_sub(x, before), span);
      return;
    }
  }
  // Mend: rounding can leave the last sum at or below x; the point is then the oldest section.
  Q_Assert(kModule, 129);
  *segment = s.last;
  *fraction = 1.0f;
}

// The Bézier point of one side at segment s, fraction c.
SgV3d bezier(const EffAfterTrail* t, int32_t side, int32_t s, float c) {
  const GuestAddress points = side ? t->pointB : t->pointA;
  const SgV3d& p0 = *effAfterRing(t, points, s);
  const SgV3d& p1 = *effAfterRing(t, points, s + 1);
  const SgV3d& h0 = *effAfterRing(t, side ? t->startB : t->startA, s);
  const SgV3d& h1 = *effAfterRing(t, side ? t->endB : t->endA, s);
  const float e = qzpc_ee_sub(1.0f, c);
  const float k0 = e * e * e, k1 = 3.0f * e * e * c, k2 = 3.0f * e * c * c, k3 = c * c * c;
  // The handles are offsets, not points: the start handle is subtracted from the newer point and
  // the end handle added to the older one. Fraction 0 gives the newer point exactly and 1 the
  // older, so neighbouring segments meet.
  return add(add(add(scale(p0, k0), scale(sub(p0, h0), k1)), scale(add(p1, h1), k2)), scale(p1, k3));
}

SgV3d sample(const EffAfterTrail* t, const Sections& sections, int32_t side, float x) {
  int32_t s;
  float c;
  locate(sections, x, &s, &c);
  return bezier(t, side, s, c);
}

std::vector<float> sRebuildSums;  // reused by every rebuild

void write_type0_positions(EffAfterTrail* t, Geometry& geo, int32_t k) {
  if (k < 2) {
    Q_Assert(kModule, 1155);
    return;
  }
  const Sections sections = sections_of(t, sRebuildSums);
  for (int32_t i = 0; i < k; ++i) {
    // position makes its own range check, so an index reported here is not written even if the
    // assert returns.
    if (2 * i >= geo.vertices) Q_Assert(kModule, 1087);
    geo.position(2 * i, sample(t, sections, 0, type0_x(i, k)));
  }
  if (2 * k >= geo.vertices) Q_Assert(kModule, 1097);
  geo.position(2 * k, *effAfterRing(t, t->pointA, t->count - 1));
  // Stops one short of K because the last B parameter is exactly 1, where no running share need be
  // greater. Vertex 2K - 1 takes the oldest section straight from the ring instead.
  for (int32_t i = 0; i < k - 1; ++i) {
    if (2 * i + 1 >= geo.vertices) Q_Assert(kModule, 1184);
    geo.position(2 * i + 1, sample(t, sections, 1, type0_b(i, k)));
  }
  if (2 * k - 1 >= geo.vertices) Q_Assert(kModule, 1201);
  geo.position(2 * k - 1, *effAfterRing(t, t->pointB, t->count - 1));
}

// The camera point of the band: the position row of the main camera frame's modelling matrix.
SgV3d camera_point() {
  const auto* camera = static_cast<const SgCamera*>(kwlnGetMainCamera());
  // With no camera the band faces the world origin.
  if (!camera || !camera->frame) return SgV3d{0.0f, 0.0f, 0.0f};
  return qz_guest_ptr<SgMatrix>(camera->frame + 16)->pos;
}

// The two band edges at P, whose newer neighbour point is `newer`, the older `older`.
void band_row(Geometry& geo, int32_t row, const SgV3d& p, const SgV3d& newer, const SgV3d& older, const SgV3d& eye,
              float half) {
  const SgV3d view = unit(sub(eye, p));
  const SgV3d dir = unit(sub(newer, older));
  float d = dot(view, dir);
  d = d < 0.0f ? -d : d;
  // The band lies across both the view and the trail direction, and narrows as the trail points
  // towards or away from the eye. With d = 0.5 the half width is multiplied by 0.875; with d = 1
  // it is zero.
  const SgV3d side = scale(unit(cross(view, dir)), qzpc_ee_sub(1.0f, d * d * d) * half);
  geo.position(3 * row, add(p, side));
  geo.position(3 * row + 1, sub(p, side));
}

// Fills the rows of types 1 and 2. Type 1 spans both sides of the trail; type 2 follows side A
// alone, though its samples are still spaced by the lengths of both sides. Needs at least two
// sections, which the rebuild checks first.
void write_rows(EffAfterTrail* t, Geometry& geo, int32_t k) {
  const SgV3d& newest_a = *effAfterRing(t, t->pointA, 0);
  const SgV3d& newest_b = *effAfterRing(t, t->pointB, 0);
  const SgV3d& oldest_a = *effAfterRing(t, t->pointA, t->count - 1);
  const SgV3d& oldest_b = *effAfterRing(t, t->pointB, t->count - 1);
  const Sections sections = sections_of(t, sRebuildSums);
  Samples s(k);
  if (t->type == 1) {
    geo.position(0, newest_a);
    geo.position(1, newest_b);
    geo.position(2, mean(newest_a, newest_b));
    for (int32_t i = 0; i < k; ++i, s.next()) {
      geo.position(3 * i + 3, sample(t, sections, 0, s.u));
      geo.position(3 * i + 4, sample(t, sections, 1, s.u));
    }
    geo.position(3 * k + 3, oldest_a);
    geo.position(3 * k + 4, oldest_b);
    geo.position(3 * k + 5, mean(oldest_a, oldest_b));
  } else {
    const SgV3d eye = camera_point();
    const float half = def_of(t)->parameter * 0.5f;
    SgV3d previous = newest_a, first = newest_a;
    for (int32_t i = 0; i < k; ++i, s.next()) {
      const SgV3d p = sample(t, sections, 0, s.u);
      if (i == 0) first = p;
      // The direction comes from the previous sample to this one, so previous may only move on
      // after the row is written.
      band_row(geo, i + 1, p, previous, p, eye, half);
      previous = p;
    }
    // Row 0 waits until after the loop because its direction needs the first sample.
    band_row(geo, 0, newest_a, newest_a, first, eye, half);
    geo.position(2, mean(geo.positions[0], geo.positions[1]));
    band_row(geo, k + 1, oldest_a, previous, oldest_a, eye, half);
    geo.position(3 * k + 5, mean(geo.positions[3 * k + 3], geo.positions[3 * k + 4]));
  }
  // Reads back the edges of two neighbouring rows, so every row must be in place. Vertex 5, for
  // instance, is the mean of 3, 4, 6 and 7.
  for (int32_t i = 0; i < k; ++i) {
    const SgV3d c = mean(geo.positions[3 * i + 3], geo.positions[3 * i + 4], geo.positions[3 * i + 6],
                         geo.positions[3 * i + 7]);
    geo.position(3 * i + 5, c);
  }
}

}  // namespace

void effAfterRibbonCounts(int32_t type, int64_t k, int64_t* vertices, int64_t* triangles) {
  *vertices = *triangles = 0;
  // With K = 4, type 0 has 9 vertices and 7 triangles. Types 1 and 2 have K + 2 rows of three
  // vertices and four triangles in each gap, so 18 and 20. The triangle loops in
  // effAfterCreateRibbon must produce exactly these numbers.
  if (type == 0) *vertices = 2 * k + 1, *triangles = 2 * k - 1;
  else if (type == 1 || type == 2) *vertices = 3 * k + 6, *triangles = 4 * k + 4;
}

// Adds the straight distances on both sides from section a to a + 1, so a + 1 must be a held
// section. The weight scales all segments alike and cancels out in the shares, provided the total
// stays above zero.
float Vpad_GetSegmentLength(EffAfterTrail* t, int32_t a) {
  const float w11 = qz_guest_ptr<AfPackShape>(def_of(t)->shape)->w[11];
  const float la = length(sub(*effAfterRing(t, t->pointA, a + 1), *effAfterRing(t, t->pointA, a)));
  const float lb = length(sub(*effAfterRing(t, t->pointB, a + 1), *effAfterRing(t, t->pointB, a)));
  return qzpc_ee_add(la, lb) * w11;
}

void effAfterSectionFraction(EffAfterTrail* t, float x, int32_t* segment, float* fraction) {
  // Kept apart from the rebuild's vector, so a call here cannot overwrite a table that a rebuild
  // is using.
  static std::vector<float> sums;
  locate(sections_of(t, sums), x, segment, fraction);
}

// Blends the pair's start and end colours at a parameter from 0 to 1, then scales all four
// channels, alpha included, by what is left of the fade. Start 200, end 100 at 0.25 gives 175; one
// second into a four-second fade the factor is 0.75, so 131.25 is stored as 131.
void func_001ed0f0(EffAfterTrail* t, int32_t pair, float at, uint8_t* rgba) {
  const AfPackMaterialDef* m = material_of(t);
  const uint8_t* start = m->colour[2 * pair];
  const uint8_t* end = m->colour[2 * pair + 1];
  float f = 1.0f;
  const bool fading = (t->flags & kAfTrailFading) != 0;
  if (fading) {
    const float length = t->fadeLength;
    if (length > 0.0f) {
      f = qzpc_ee_sub(1.0f, qzpc_ee_div(qzpc_ee_sub(t->clock, t->fadeStart), length));
      if (f < 0.0f) f = 0.0f;
    } else if (length == 0.0f) {
      // A fade of no length cannot be divided by: the colour drops to zero as soon as the clock
      // reaches the start.
      f = t->clock >= t->fadeStart ? 0.0f : 1.0f;
    } else {
      f = 0.0f;  // negative, or not a number
    }
  }
  const float rest = qzpc_ee_sub(1.0f, at);
  for (int ch = 0; ch < 4; ++ch) {
    float v = qzpc_ee_add(at * float(end[ch]), rest * float(start[ch]));
    if (fading) v = v * f;
    rgba[ch] = static_cast<uint8_t>(qzpc_ee_ftoi(v));
  }
}

// Builds the geometry for the trail's type and returns 0 if it cannot be created. Triangles and
// texture coordinates are final here; positions are left to the rebuild.
GuestAddress effAfterCreateRibbon(EffAfterTrail* t, GuestAddress material) {
  const int32_t k = segments_of(t);
  int64_t vertices, triangles;
  effAfterRibbonCounts(t->type, k, &vertices, &triangles);
  const bool textured = (material_of(t)->flags & 1) != 0;
  const GuestAddress a = func_00493710(int32_t(vertices), int32_t(triangles), textured ? 0x4E : 0x4A);
  if (!a) return 0;
  Geometry geo(a);
  SgpTriangle* tri = sg_geometry_triangles(geo.g);
  auto* mat = qz_guest_ptr<SgpMaterial>(material);
  int32_t n = 0;
  auto set = [&](int32_t i0, int32_t i1, int32_t i2) {
    qzsg_SgpGeometryTriangleSetVertexIndices(geo.g, &tri[n], i0, i1, i2);
    qzsg_SgpGeometryTriangleSetMaterial(geo.g, &tri[n], mat);
    ++n;
  };
  if (t->type == 0) {
    for (int32_t i = 0; i < k; ++i) {
      set(2 * i, 2 * i + 1, 2 * i + 2);
      if (i < k - 1) set(2 * i + 1, 2 * i + 3, 2 * i + 2);
    }
    if (k < 2) {
      Q_Assert(kModule, 553);
      Q_Assert(kModule, 567);
    } else {
      for (int32_t i = 0; i < k; ++i) geo.coords(2 * i, type0_x(i, k), 0.0f);
      geo.coords(2 * k, 1.0f, 0.0f);
      for (int32_t i = 0; i < k; ++i) geo.coords(2 * i + 1, type0_b(i, k), 1.0f);
    }
    write_type0_colours(t, geo, k);
  } else if (t->type == 1 || t->type == 2) {
    for (int32_t i = 0; i <= k; ++i) {
      set(3 * i, 3 * i + 3, 3 * i + 2);
      // The same triangle and winding as the general form, which would give 1, 2, 4; only the
      // starting corner differs.
      if (i == 0) set(2, 4, 1);
      else set(3 * i + 1, 3 * i + 2, 3 * i + 4);
      set(3 * i + 2, 3 * i + 3, 3 * i + 5);
      set(3 * i + 2, 3 * i + 5, 3 * i + 4);
    }
    const float d = qzpc_ee_add(float(k), 0.5f);
    geo.coords(0, 0.0f, 0.0f), geo.coords(1, 0.0f, 1.0f), geo.coords(2, 0.0f, 0.5f);
    Samples s(k);
    for (int32_t i = 0; i < k; ++i, s.next()) {
      geo.coords(3 * i + 3, s.u, 0.0f);
      geo.coords(3 * i + 4, s.u, 1.0f);
      geo.coords(3 * i + 5, qzpc_ee_div(float(i + 1), d), 0.5f);
    }
    geo.coords(3 * k + 3, 1.0f, 0.0f), geo.coords(3 * k + 4, 1.0f, 1.0f), geo.coords(3 * k + 5, 1.0f, 0.5f);
    // Colours stay zero until the first rebuild with the colours-valid flag clear fills them in.
    if (geo.colours) std::memset(geo.colours, 0, 4 * size_t(geo.vertices));
  }
  geo.sphere();
  return a;
}

void func_001ed8a0(EffAfterTrail*, GuestAddress geometry) {
  Geometry geo(geometry);
  geo.clear(true);
  geo.sphere();
}

// Does nothing for a null geometry. All array writes happen between the lock and the unlock.
void effAfterRebuildTrailMesh(EffAfterTrail* t, const GuestAddress* geometry) {
  if (!*geometry) return;
  Geometry geo(*geometry);
  qzsg_SgpGeometryLock(geo.g, 0x1A);
  // Colours do not follow the points, so they are kept from frame to frame unless a fade is
  // changing them.
  if (!(t->flags & kAfTrailColoursValid) || (t->flags & kAfTrailFading)) write_colours(t, geo);
  const int32_t k = segments_of(t);
  // Fewer than two sections make no segment to sample, so every vertex collapses to the origin and
  // the ribbon has no area. The colours are kept for when the trail grows again.
  if (t->count < 2) {
    geo.clear(false);
  } else if (t->type == 0) {
    write_type0_positions(t, geo, k);
  } else if (t->type == 1 || t->type == 2) {
    write_rows(t, geo, k);
  }
  qzsg_SgpGeometryUnlock(geo.g);
  geo.g->lockedSinceLastInst |= 1;
  geo.sphere();
}
