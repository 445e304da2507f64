// Helpers shared by the scene's source units: the scene record, engine memory, the console's
// messages and console float arithmetic.
#pragma once
#include <cstdint>

#include "Kernel/main.h"
#include "Scene/mt_scene.h"
#include "Scene/scene_calls.h"
#include "platform/runtime/ee_float.h"

namespace scene {

constexpr uint32_t kAllocHint = 0x40000;

// Mend: a zero scene record word stops the run in order (as a zero function word does) rather
// than reading and writing the record at guest address 0.
inline SceneInfo* info() {
  const GuestAddress a = qz_guest_read32(kSceneInfoWord);
  if (!a) mt_scene_stop_without_record();
  return qz_guest_ptr<SceneInfo>(a);
}
inline ResrcManager* manager() {
  // Mend: before the first scene there is no scene record; the draw tasks then find empty lists.
  const SceneInfo* i = qz_guest_read32(kSceneInfoWord) ? info() : nullptr;
  const GuestAddress m = i ? i->manager : 0;
  return m ? qz_guest_ptr<ResrcManager>(m) : nullptr;
}

inline void* engine_alloc(uint32_t size) { return kwln::sg_malloc(size, kAllocHint); }
inline void* engine_calloc(uint32_t count, uint32_t size) { return kwln::sg_calloc(count, size, kAllocHint); }
inline void engine_free(void* block) { kwln::sg_free(block); }
// Prints a message of the console executable's data (a format taking one value).
void print_guest_message(GuestAddress message, uint32_t value);
// "not found active resmanager\n".
void print_no_manager();

// Console float arithmetic: adds and subtracts through the console adder, multiplies on the host
// in the console float mode, divides through the console divide.
inline float add(float a, float b) { return qzpc_ee_add(a, b); }
inline float sub(float a, float b) { return qzpc_ee_sub(a, b); }
inline float mul(float a, float b) { return a * b; }
inline float div(float a, float b) { return qzpc_ee_div(a, b); }

// Truncation toward zero as the console converts, saturating.
inline int32_t truncate(float a) {
  if (a >= 2147483648.0f) return INT32_MAX;
  if (a <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(a);
}

inline float read_float(GuestAddress a) { return qzpc_ee_float(qz_guest_read32(a)); }
inline const float* guest_vec(GuestAddress a) { return qz_guest_ptr<const float>(a); }

// The footstep timer of the per-frame update (footstep mode 1 or 2) for a frame step.
void scene_footstep_timer(SceneRes* r, uint32_t step);

// An identity matrix with its orthonormal and identity flags.
void identity(SgMatrix* m);

}  // namespace scene
