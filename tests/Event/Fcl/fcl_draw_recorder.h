// A recording stand-in of the shop list drawing calls: sprites, numbers, texts and help lines
// as draw values.
#pragma once
#include <cstdlib>
#include <ostream>
#include <vector>

#include "Event/Fcl/fcl_shop_list_draw.h"

namespace drawtest {

struct Draw {
  char what;  // 's' sprite, 'n' number, 't' text, 'h' help line
  int32_t a, x, y, b, c;  // sprite: entry, x, y, alpha, frame; number: font, x, y, flags, value;
                          // text: style, x, y, colour low byte, 0; help: kind, x, y, alpha, value
  bool operator==(const Draw&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const Draw& d) {
  return o << d.what << "{" << d.a << " @" << d.x << "," << d.y << " " << d.b << " " << d.c << "}";
}
inline std::vector<Draw> drawn;

inline const FclShopListDrawCalls kRecorder = {
    [](int32_t x, int32_t y, float, int32_t alpha, int32_t entry, int32_t frame, GuestAddress) {
      drawn.push_back({'s', entry, x, y, alpha, frame});
    },
    [](float x, float y, float, int32_t alpha, int32_t entry, int32_t frame, GuestAddress, int32_t, int32_t, float,
       float, float) { drawn.push_back({'s', entry, static_cast<int32_t>(x), static_cast<int32_t>(y), alpha, frame}); },
    [](float x, float y, float, int32_t alpha, int32_t entry, int32_t frame, GuestAddress, int32_t, int32_t, float,
       float, float) { drawn.push_back({'s', entry, static_cast<int32_t>(x), static_cast<int32_t>(y), alpha, frame}); },
    [](float x, float y, float, uint32_t, int32_t font, const char* text, int32_t flags, int32_t, GuestAddress,
       GuestAddress) {
      drawn.push_back({'n', font, static_cast<int32_t>(x), static_cast<int32_t>(y), flags, std::atoi(text)});
      return 0;
    },
    [](float x, float y, float, uint32_t colour, int32_t style, int32_t, const char*, int32_t) {
      drawn.push_back({'t', style, static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(colour & 0xFF), 0});
      return 0;
    },
    [](float x, float y, float, uint32_t colour, int32_t style, int32_t, const char*, int32_t, int32_t width) {
      drawn.push_back({'w', style, static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(colour & 0xFF), width});
      return 0;
    },
    [](int32_t x, int32_t y, int32_t, uint32_t colour, int32_t, int32_t, int32_t kind, int32_t value) {
      drawn.push_back({'h', kind, x, y, static_cast<int32_t>(colour & 0xFF), value});
      return 0;
    },
    [](int32_t, int32_t) -> const char* { return "Name"; },
    [](int32_t, uint32_t) { return 0; },
    [](int32_t, uint32_t) { return 0; },
    [](float, float, float, float, float, uint32_t, int32_t, GuestAddress) {},
    [](int32_t) { return 0u; },
};

}  // namespace drawtest
