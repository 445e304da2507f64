// The one-shot 2D draws of the script-opened panels in the shape their services take: a frame of a
// sprite set drawn at once with its fade byte and depth, plain, tinted, with both scale words, or
// turned about its origin.
#pragma once
#include <cstdint>

#include "Presentation/spr_set.h"

namespace camp_one_shot {

inline void sprite(GuestAddress set, int32_t frame, float x, float y, int32_t fade, float depth) {
  func_001159f0(0, set, frame, x, y, static_cast<uint8_t>(fade), depth);
}
inline void tinted(GuestAddress set, int32_t frame, float x, float y, int32_t fade, uint8_t r, uint8_t g, uint8_t b,
                   float depth) {
  func_00115bc0(0, set, frame, x, y, static_cast<uint8_t>(fade), r, g, b, depth);
}
inline void scaled(GuestAddress set, int32_t frame, float x, float y, uint16_t scale, int32_t fade, uint8_t r,
                   uint8_t g, uint8_t b, float depth) {
  func_00115de0(0, set, frame, x, y, scale, static_cast<uint8_t>(fade), r, g, b, depth);
}
inline void rotated(GuestAddress set, int32_t frame, float x, float y, int32_t fade, float depth, float angle) {
  const GuestAddress a = campD8MakeSprite(0, set, frame);
  if (!a) return;
  CampD8Sprite* s = qz_guest_ptr<CampD8Sprite>(a);
  s->x = x, s->y = y, s->fade = static_cast<uint8_t>(fade), s->depth = depth, s->angle = angle;
  campD8SetSprite(a, 1);
  maestroSpriteFree(a);
}

}  // namespace camp_one_shot
