// The calls the models make into the field's clump drawing and material user data and into the
// render states, behind one replaceable table: the program uses those modules' own functions,
// tests recording stand-ins.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct SgMatrix;

struct MdlCalls {
  int32_t (*mat_user_int)(GuestAddress material, const char* name);
  void (*set_mat_colour_user_data)(GuestAddress material, const uint8_t* rgba);
  void (*ensure_mat_colour_backup)(GuestAddress material);
  void (*render_visible_atomics)(GuestAddress clump);
  void (*bucket_pass[3])(GuestAddress buckets, int32_t z);
  int (*gs_state_set)(int32_t state, uint32_t value);  // console states 2 and 3
  void (*state_set)(uint32_t state, uint32_t value);   // engine render states
  uint32_t (*state_get)(uint32_t state);
  // Effect trees (instances are records in guest memory) and after-image packs.
  void* (*tree_create)(const void* image);
  void (*tree_destroy)(void* tree);
  void* (*tree_share)(void* tree);
  void (*tree_step)(void* tree);
  void (*tree_restart)(void* tree);
  void (*tree_scale)(void* tree, float scale);
  void (*tree_draw)(void* tree, int32_t layer);
  void (*tree_pose)(void* tree, const SgMatrix* matrix);
  void (*tree_colour)(void* tree, const uint8_t* rgba);
  void* (*pack_create)(const void* data, GuestAddress owner);
  void (*pack_release)(void* pack);
  void (*pack_refresh)(void* pack);
  void (*pack_dirty)(void* pack);
  void (*pack_colour)(void* pack, uint32_t colour);
  void (*pack_hook)(void* pack);
  // A helper point's world matrix on a model: 1, or 0 when the model has no such helper.
  int32_t (*helper_matrix)(GuestAddress model, uint16_t helper, SgMatrix* out);
};

MdlCalls& mdl_calls();
// The key of a material's stored colour.
inline constexpr char kMdlMatColorKey[] = "tarnmodelMatColor";
