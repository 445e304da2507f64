// An independent model of the battle camera's shots, in double precision, written from the shot
// descriptions (not from the program's code): the look-at frame, unit geometry, the group bounds,
// the curve playback and the shots the battle tests compare against. Axes: up (0, 1, 0), forward
// (0, 0, 1), back (0, 0, -1), pitch (1, 0, 0); the half-angle factor is a parameter.
#pragma once
#include <algorithm>
#include <cmath>
#include <vector>

namespace camera_model {

struct V {
  double x = 0, y = 0, z = 0;
};
inline V operator+(V a, V b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V operator-(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V operator*(V a, double k) { return {a.x * k, a.y * k, a.z * k}; }
inline double dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double len(V a) { return std::sqrt(dot(a, a)); }
inline V norm(V a) {
  const double l = len(a);
  return l > 0 ? a * (1.0 / l) : V{};
}
inline V flat(V a) { return {a.x, 0, a.z}; }
inline V lerp(V a, V b, double t) { return a + (b - a) * t; }

// A camera pose as its frame: the images of the x, y and z axes and the eye.
struct Frame {
  V right, up, at, pos;
};
// Looking from eye toward target with the world up axis (no roll).
inline Frame look(V eye, V target) {
  Frame f;
  f.at = norm(target - eye);
  f.right = norm(cross(V{0, 1, 0}, f.at));
  f.up = cross(f.at, f.right);
  f.pos = eye;
  return f;
}
inline V back(const Frame& f) { return f.at * -1.0; }

// v turned by `deg` degrees about an axis through the origin (right-handed).
inline V turn(V v, V axis, double deg) {
  const double a = deg * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
  const V k = norm(axis);
  return v * c + cross(k, v) * s + k * (dot(k, v) * (1 - c));
}
inline V yaw(V v, double deg) { return turn(v, V{0, 1, 0}, deg); }
inline Frame yaw(Frame f, double deg) {
  return {yaw(f.right, deg), yaw(f.up, deg), yaw(f.at, deg), f.pos};
}

// A unit as the shots see it: position, yaw (degrees; 0 faces +z), radius, height, sphere offset
// height (the sphere centre is pos + (0, lift, 0)), on a 25-unit grid cell (its position).
struct Unit {
  V pos;
  double yaw = 0, r = 50, h = 200, lift = 100;
  int side = 0;
  V centre() const { return pos + V{0, lift, 0}; }
  V facing() const { return camera_model::yaw(V{0, 0, 1}, yaw); }
  double top() const { return centre().y + 0.5 * h; }
};

// The group bounds of units (grid and sphere positions coincide for these units).
struct Bounds {
  double radius = 0;
  V centre;
  double top = 0, low = 1e8;
};
inline Bounds bounds(const std::vector<Unit>& us) {
  Bounds b;
  if (us.empty()) return b;
  for (const Unit& u : us) {
    b.centre = b.centre + u.centre();
    b.top = std::max(b.top, u.top());
    b.low = std::min(b.low, u.top());
  }
  if (us.size() == 1) {
    b.centre = us[0].centre();
    b.radius = std::max(us[0].r, 0.5 * us[0].h);
    return b;
  }
  b.centre = b.centre * (1.0 / us.size());
  for (const Unit& u : us) b.radius = std::max(b.radius, len(flat(u.centre() - b.centre)) + u.r);
  return b;
}

// The two poses of a move, or the four of an arc, and the seconds it takes.
struct Shot {
  std::vector<Frame> keys;
  double seconds = 0;
};

// The spherical interpolation from a's rotation toward b's at t (positions interpolated too).
inline Frame slerp(const Frame& a, const Frame& b, double t) {
  // The world rotation W = B A^T taking a's axes to b's (A, B with the axes as columns), turned
  // by the share t of its angle about its axis.
  const auto c = [](V v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; };
  const auto w = [&](int i, int j) {
    return c(b.right, i) * c(a.right, j) + c(b.up, i) * c(a.up, j) + c(b.at, i) * c(a.at, j);
  };
  const double angle = std::acos(std::clamp((w(0, 0) + w(1, 1) + w(2, 2) - 1) / 2, -1.0, 1.0));
  Frame f;
  f.pos = lerp(a.pos, b.pos, t);
  f.right = a.right, f.up = a.up, f.at = a.at;
  if (angle < 1e-9) return f;
  const V axis = norm(V{w(2, 1) - w(1, 2), w(0, 2) - w(2, 0), w(1, 0) - w(0, 1)});
  const double deg = angle * t * 180.0 / M_PI;
  f.right = turn(a.right, axis, deg);
  f.up = turn(a.up, axis, deg);
  f.at = turn(a.at, axis, deg);
  return f;
}

// Where a shot stands n frames after it was set: the move eases out over 30 x seconds frames (the
// progress is p = 1 - (1 - n / (30 seconds))^2). A two-pose move runs along the straight line
// between the poses, turning with the spherical interpolation of their frames. A four-pose move
// runs its eye along the cubic Bezier path whose control points are the four poses' eyes, and turns
// key by key: in the third of the progress between key k and key k + 1, the spherical
// interpolation of their frames at the share of that third.
inline Frame at_frame(const Shot& s, int n) {
  const double u = std::min(1.0, n / (30.0 * s.seconds));
  const double t = 1 - (1 - u) * (1 - u);
  const Frame& a = s.keys.front();
  const Frame& b = s.keys.back();
  if (t >= 1) return b;
  if (s.keys.size() == 2) return slerp(a, b, t);
  if (s.keys.size() != 4) return b;
  const double q = 1 - t;
  const V eye = s.keys[0].pos * (q * q * q) + s.keys[1].pos * (3 * q * q * t) + s.keys[2].pos * (3 * q * t * t) +
                s.keys[3].pos * (t * t * t);
  const int k = std::min(2, static_cast<int>(t * 3));
  Frame f = slerp(s.keys[k], s.keys[k + 1], t * 3 - k);
  f.pos = eye;
  return f;
}

// The console's half-angle tangent: tan(fov / 2 x k).
inline double tan_half(double fov, double k = 1.0) { return std::tan(fov * 0.5 * k); }

}  // namespace camera_model
