// The animation toolkit's arc-sine kernel and sine, which the engine core's slerp set-up and the
// compressed keyframe scheme use.
#include "sg/sg_float.h"
#include "sg/sg_math.h"

using namespace sgf;

// r(z) = z * P(z) / Q(z), innermost terms first.
float qz_anim_asin_ratio(float z) {
  const float p = z * add(pattern(0x3E2AAAABu),
                          z * add(pattern(0xBEA6B090u),
                                  z * add(pattern(0x3E4E0AA8u),
                                          z * add(pattern(0xBD241146u),
                                                  z * add(pattern(0x3A4F7F04u), z * pattern(0x3811EF08u))))));
  const float q = add(1.0f, z * add(pattern(0xC019D139u),
                                    z * add(pattern(0x4001572Du),
                                            z * add(pattern(0xBF303361u), z * pattern(0x3D9DC62Eu)))));
  return div(p, q);
}

// sin x as an odd polynomial, innermost terms first; no argument reduction (|x| stays below pi).
float qz_anim_sin(float x) {
  const float z = x * x;
  float s = z * pattern(0x2F2EC9D3u);
  s = add(s, pattern(0xB2D72F34u));
  s = s * z;
  s = add(s, pattern(0x3638EF1Bu));
  s = s * z;
  s = add(s, pattern(0xB9500D01u));
  s = s * z;
  s = add(s, pattern(0x3C088889u));
  s = s * z;
  s = add(s, pattern(0xBE2AAAABu));
  return add(x, (z * x) * s);
}
