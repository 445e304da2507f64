/*
 * Builds two kinds of binary image as strings: one with a 24-byte header, 112-byte NPC records and
 * 96-byte point records, and one made of 292-byte filter entries. Both size a zero-filled string
 * first and write at fixed offsets, so untouched bytes stay 0. Cutting or padding comes last,
 * after the writes that need the full length.
 */
#include "fbn_builder.h"

#include <cmath>
#include <cstring>

namespace field_test {

namespace {
void put32(std::string& s, size_t at, uint32_t v) { std::memcpy(&s[at], &v, 4); }
void put16(std::string& s, size_t at, uint16_t v) { std::memcpy(&s[at], &v, 2); }
void putf(std::string& s, size_t at, float v) { std::memcpy(&s[at], &v, 4); }
// An engine-layout matrix turned about y by the angle, at the position: right, up, at, pos rows.
void matrix(std::string& s, size_t at, float yaw, const float* p) {
  const double a = yaw * 3.14159265358979323846 / 180.0;
  const float c = float(std::cos(a)), sn = float(std::sin(a));
  const float rows[4][3] = {{c, 0, -sn}, {0, 1, 0}, {sn, 0, c}, {p[0], p[1], p[2]}};
  // Rows are 16 bytes apart but hold 12, so the fourth float of each stays 0. The whole takes 64
  // bytes, which in an NPC record ends right before the shadow byte at +96.
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 3; ++k) putf(s, at + 16 * size_t(r) + 4 * size_t(k), rows[r][k]);
}
}  // namespace

std::string FbnBuilder::build() const {
  std::string s(24 + 112 * npcs.size() + 96 * points.size(), '\0');
  put32(s, 0, 0x12345678);
  put32(s, 4, version);
  // A value of 0 or more replaces the real count, so 0 is an override too; the records written
  // keep their number and 112-byte stride.
  put32(s, 8, npcCountWord >= 0 ? uint32_t(npcCountWord) : uint32_t(npcs.size()));
  put32(s, 12, npcSizeWord >= 0 ? uint32_t(npcSizeWord) : 112);
  put32(s, 16, posCountWord >= 0 ? uint32_t(posCountWord) : uint32_t(points.size()));
  put32(s, 20, 96);
  for (size_t i = 0; i < npcs.size(); ++i) {
    const FbnNpcSpec& n = npcs[i];
    const size_t at = 24 + 112 * i;
    put16(s, at + 4, n.major);
    put16(s, at + 6, n.minor);
    put16(s, at + 8, n.resId);
    s[at + 10] = char(n.kind);
    s[at + 11] = char(n.light);
    putf(s, at + 12, n.radius);
    put32(s, at + 16, n.link);
    matrix(s, at + 32, n.yawDegrees, n.position);
    s[at + 96] = char(n.shadow);
    s[at + 97] = char(n.isVirtual);
    putf(s, at + 100, n.ringRadius);
  }
  for (size_t i = 0; i < points.size(); ++i) {
    const size_t at = 24 + 112 * npcs.size() + 96 * i;
    matrix(s, at + 16, 0, points[i].position);
    put16(s, at + 80, points[i].index);
  }
  if (truncateTo < s.size()) s.resize(truncateTo);
  return s;
}

FilterFldBuilder& FilterFldBuilder::fill(int i, int32_t mode, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  Entry& e = entries[size_t(i)];
  e.mode = mode;
  for (auto& row : e.colour)
    for (auto& c : row) {
      c[0] = r;
      c[1] = g;
      c[2] = b;
      c[3] = a;
    }
  return *this;
}

std::string FilterFldBuilder::build() const {
  std::string s(292 * entries.size(), '\0');
  for (size_t i = 0; i < entries.size(); ++i) {
    put32(s, 292 * i, uint32_t(entries[i].mode));
    std::memcpy(&s[292 * i + 4], entries[i].colour, 288);
  }
  // Cut first, then pad: one entry with truncateTo 100 and padTo 200 gives 100 bytes of data and
  // 100 zeros.
  if (truncateTo < s.size()) s.resize(truncateTo);
  if (padTo > s.size()) s.resize(padTo, '\0');
  return s;
}

}  // namespace field_test
