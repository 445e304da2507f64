// The animation toolkit's arc-sine kernel, which the engine core's slerp set-up uses.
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
