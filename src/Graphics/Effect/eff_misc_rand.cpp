// The effect random generator: a 128-bit shift-and-xor generator with one global state in guest
// memory and optional caller-owned states. The battle rules draw from it too, so the order of
// draws is behaviour; each draw is reported to the random-number log.
#include "Graphics/Effect/eff_misc.h"

#include "platform/runtime/ee_float.h"
#include "platform/settings/jq_platform.h"

namespace {

EffRandState& state_or_global(EffRandState* state) {
  return state ? *state : *qz_guest_ptr<EffRandState>(kEffRandGlobalState);
}

constexpr uint32_t rotate_right_8(uint32_t v) { return (v >> 8) | (v << 24); }

}  // namespace

void effMiscRandInit(EffRandState* state, uint32_t seed) {
  EffRandState& st = state_or_global(state);
  st.s[0] = seed ^ 0x0AED1A0Cu;
  st.s[1] = rotate_right_8(st.s[0]);
  st.s[2] = rotate_right_8(st.s[1] ^ 0xAA5A02FEu);
  st.s[3] = rotate_right_8(st.s[2] ^ 0x11BE81C7u);
}

uint32_t effMiscRand(EffRandState* state) {
  EffRandState& st = state_or_global(state);
  const uint32_t v = ((st.s[1] << 2) | (st.s[0] >> 30)) ^ ((st.s[3] << 1) | (st.s[2] >> 31));
  st.s[3] = st.s[2];
  st.s[2] = st.s[1];
  st.s[1] = st.s[0];
  st.s[0] = v;
  qzpc_effrng_value(v);
  return v;
}

float effMiscRandFloat(EffRandState* state) {
  const uint32_t v = effMiscRand(state) & 0xFFFFFFu;
  return qzpc_ee_div(static_cast<float>(v), 16777216.0f);
}

float effMiscRandFloat() { return effMiscRandFloat(nullptr); }

uint32_t effMiscRandRange(EffRandState* state, uint32_t n) {
  const uint32_t v = effMiscRand(state);
  // Departure: n = 0 would divide by zero; the draw still happens, so later draws stay aligned.
  return n == 0 ? 0 : v % n;
}
