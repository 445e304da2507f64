// Pieces the skill and item screens draw alike: values in three digit cells, and the party member
// rows of their target lists (name, HP and SP with gauges, level and condition icon). A screen
// passes its own services record `S`, which names the sprite and text draws and the data reads.
#pragma once
#include <cstdint>
#include <cstring>

#include "Presentation/mix_transition.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/guest_memory.h"

namespace camp_row {

constexpr GuestAddress kNameFormat = 0x7CB66C;  // the game data's format of one name
constexpr uint32_t kWhite = 0xFFFFFF00u;        // white; the low byte takes the text alpha
constexpr int32_t kDigit0 = 11;                 // digit d is frame 11 + d of a digit set
constexpr int32_t kRowSet = 5;                  // the screens' second sprite set (shared slot 5)
constexpr int32_t kPlainDigits = 2;

inline float trunc(float v) { return static_cast<float>(static_cast<int32_t>(v)); }

// A display name formatted through the game data's name format into a zeroed buffer.
inline void format_name(char (&buffer)[256], const char* name) {
  std::memset(buffer, 0, sizeof buffer);
  qzpf_snprintf(buffer, sizeof buffer, qz_guest_ptr<const char>(kNameFormat), 0, name ? name : "");
}

// A position pair handed over as one 64-bit word, x in its low half.
inline MixVec2 xy_pair(uint64_t xy) {
  MixVec2 v;
  const uint32_t lo = static_cast<uint32_t>(xy), hi = static_cast<uint32_t>(xy >> 32);
  std::memcpy(&v.x, &lo, 4);
  std::memcpy(&v.y, &hi, 4);
  return v;
}

// A value right-aligned in three digit cells 16 pixels apart, without leading zeros.
template <class Digit>
void cells(int32_t v, float x, Digit digit) {
  if (v > 999) v = 999;  // Choice: the three cells show at most 999
  if (v < 0) v = 0;
  if (v >= 100) {
    digit(v / 100, x);
    v %= 100;
    digit(v / 10, x + 16.0f);
  } else if (v >= 10) {
    digit(v / 10, x + 16.0f);
  }
  digit(v % 10, x + 32.0f);
}

template <class S>
void gauge(const S& sv, float x, float y, float depth, int32_t fade, int32_t v, int32_t max, int32_t fill,
           int32_t cover) {
  const int32_t m = max > 0 ? v * 76 / max : 0;  // Choice: a maximum of 0 shows an empty gauge
  const GuestAddress s = sv.font_set(kRowSet);
  sv.sprite(s, 13, x + 50.0f, y + 2.0f, fade, depth);
  sv.sprite(s, fill, x + 55.0f, (y + 2.0f) - 1.0f, fade, depth);
  if (m != 76)
    sv.rect(depth - 1.0f, 0xFFFFFF00u, (x + 56.0f) + static_cast<float>(m), (y + 2.0f) - 1.0f,
            static_cast<float>(76 - m), 10.0f);
  sv.sprite(s, cover, x + 55.0f, (y + 2.0f) - 1.0f, fade, depth);
}

template <class S>
void condition(const S& sv, int32_t c, float x, float y, float depth, int32_t fade) {
  const uint32_t bad = sv.bad_status(c);
  int32_t frame = -1;
  if (bad & 0x80000) {
    frame = 14;
  } else if (bad & 0x80) {
    frame = 15;
  } else {
    switch (sv.condition(c)) {
      case 3:
        frame = 2;
        break;
      case 4:
        frame = 0;
        break;
      case 5:
        frame = 1;
        break;
      default:
        break;
    }
  }
  if (frame >= 0) sv.sprite(sv.font_set(kRowSet), frame, x + 44.0f, y - 6.0f, fade, depth);
}

// Piece `part` (0 name, 1 HP, 2 SP, 3 level and condition, 4 and 5 the row's frame, 6 its end) of
// the party member row of character `c` at the slot's position, depth and fade.
template <class S>
void target_row(const S& sv, int32_t part, int32_t c, float x, float y, float depth, int32_t fade) {
  auto dimmed = [&](int32_t d, float at) { sv.dimmed(sv.font_set(kPlainDigits), kDigit0 + d, at, y, fade, depth); };
  switch (part) {
    case 0: {
      char buffer[256];
      std::memset(buffer, 0, sizeof buffer);
      const char* name = sv.given_name(c);
      qzpf_snprintf(buffer, sizeof buffer, qz_guest_ptr<const char>(kNameFormat), 0, name ? name : "");  // bounded
      sv.text(trunc(x), trunc(y) + 3.0f, depth, kWhite | static_cast<uint8_t>(255 - fade), 10, 1, buffer, 16, 120);
      break;
    }
    case 1: {
      const int32_t v = sv.hp(c);
      cells(v, x, dimmed);
      gauge(sv, x, y, depth, fade, v, sv.max_hp(c), 11, 9);
      break;
    }
    case 2: {
      const int32_t v = sv.sp(c);
      cells(v, x, dimmed);
      gauge(sv, x, y, depth, fade, v, sv.max_sp(c), 12, 10);
      break;
    }
    case 3: {
      const int32_t level = sv.level(c);
      if (level >= 10) dimmed(level / 10 % 10, x);
      dimmed(level % 10, x + 16.0f);
      condition(sv, c, x, y, depth, fade);
      break;
    }
    case 4:
    case 5:
      sv.sprite(sv.font_set(kRowSet), 3, x, y, fade, depth);
      break;
    case 6:
      sv.sprite(sv.font_set(kRowSet), 4, x, y, fade, depth);
      break;
    default:
      break;
  }
}

}  // namespace camp_row
