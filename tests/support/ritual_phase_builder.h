// The fusion ritual's phase data as the executable's data holds it: a table of six phase entries
// {command array address, count}, followed here by the command arrays of 28-byte records
// {frame, resource, number, duration, four parameters}, laid out for a given guest base.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ritual_phases {

struct Command {
  int32_t frame;
  uint16_t resource;
  int16_t number;
  int32_t duration;
  int32_t param[4];
};
static_assert(sizeof(Command) == 28);

// Phases in order (at most six); a phase's array starts at `base` plus its offset in the bytes.
// `count_bias` is added to every stored count (a knob for counts past the array).
inline std::string build(uint32_t base, const std::vector<std::vector<Command>>& phases, int32_t count_bias = 0) {
  std::string out(48, '\0');
  for (size_t p = 0; p < phases.size() && p < 6; ++p) {
    const uint32_t at = base + static_cast<uint32_t>(out.size());
    const int32_t count = static_cast<int32_t>(phases[p].size()) + count_bias;
    std::memcpy(&out[8 * p], &at, 4);
    std::memcpy(&out[8 * p + 4], &count, 4);
    for (const Command& c : phases[p]) out.append(reinterpret_cast<const char*>(&c), sizeof c);
  }
  return out;
}

}  // namespace ritual_phases
