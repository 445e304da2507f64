// The calls the models make into the field's clump drawing and material user data and into the
// render states, behind one replaceable table: the program uses those modules' own functions,
// tests recording stand-ins.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct MdlCalls {
  int32_t (*mat_user_int)(GuestAddress material, const char* name);
  void (*set_mat_colour_user_data)(GuestAddress material, const uint8_t* rgba);
  void (*ensure_mat_colour_backup)(GuestAddress material);
  void (*render_visible_atomics)(GuestAddress clump);
  void (*bucket_pass[3])(GuestAddress buckets, int32_t z);
  int (*gs_state_set)(int32_t state, uint32_t value);  // console states 2 and 3
  void (*state_set)(uint32_t state, uint32_t value);   // engine render states
  uint32_t (*state_get)(uint32_t state);
};

MdlCalls& mdl_calls();
// The key of a material's stored colour.
inline constexpr char kMdlMatColorKey[] = "tarnmodelMatColor";
