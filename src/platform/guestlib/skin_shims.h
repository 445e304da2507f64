// Native bodies of a few scene-graph engine functions on skins and animation interpolators:
// skin data creation, the packing of bone indices into skin weights, interpolator creation, frame
// copy and blend, the interpolator time-setter adapter, the engine version and an empty callback.
// They work on engine records in guest memory.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// A geometry's skin record (72 bytes, one skin free-list entry); GL drawing reads it directly.
struct SgSkinData {
  uint32_t bone_count;              // B: bones (inverse bind matrices)
  uint32_t used_bone_count;         // U: entries in the used-bone list
  GuestAddress used_bones;          // U bytes, at the start of the data block
  GuestAddress inverse_bind_matrices;  // B matrices of 64 bytes, 16-byte aligned
  uint32_t max_weights;             // W, 1 to 4
  GuestAddress vertex_bone_indices; // 4 bone bytes per vertex; 0 for console-native geometries
  GuestAddress vertex_weights;      // 4 floats per vertex; 0 for console-native geometries
  uint32_t weight_counts[4];        // vertices using 1, 2, 3 and 4 weights
  int32_t bone_limit;               // split data
  int32_t mesh_count;               // M: non-zero, bone indices go through the remap table
  int32_t run_count;                // R
  GuestAddress bone_remap;          // the split block: B bytes
  GuestAddress mesh_entries;        // split block + B: M entries of 2 bytes
  GuestAddress runs;                // split block + B + 2M: R entries of 2 bytes
  GuestAddress data_block;          // the allocation of the used bones, matrices and vertex arrays
};
static_assert(sizeof(SgSkinData) == 0x48);
static_assert(offsetof(SgSkinData, inverse_bind_matrices) == 0x0C && offsetof(SgSkinData, max_weights) == 0x10 &&
              offsetof(SgSkinData, vertex_bone_indices) == 0x14 && offsetof(SgSkinData, vertex_weights) == 0x18 &&
              offsetof(SgSkinData, weight_counts) == 0x1C && offsetof(SgSkinData, bone_limit) == 0x2C &&
              offsetof(SgSkinData, mesh_count) == 0x30 && offsetof(SgSkinData, bone_remap) == 0x38 &&
              offsetof(SgSkinData, runs) == 0x40 && offsetof(SgSkinData, data_block) == 0x44);

// The animation interpolator's header (19 words); node slots of `slot_size` bytes follow it.
struct SgtAnimInterpolator {
  GuestAddress current_animation;  // 0 after creation
  float current_time;
  GuestAddress next_keyframe;      // the keyframe forward stepping takes in next; 0: rebuild from the start
  GuestAddress callback;           // (interpolator, data) -> pointer; a zero result removes it
  GuestAddress callback_data;
  float callback_time;             // -1.0 at creation
  GuestAddress loop_callback;      // (interpolator, data) -> pointer, on a wrap
  GuestAddress loop_callback_data;
  int32_t max_slot_size;           // the slot size the block was allocated for
  int32_t slot_size;               // the current scheme's node-slot size (the stride of the slots)
  int32_t keyframe_size;           // the current scheme's keyframe size; -1 at creation
  int32_t node_count;
  int32_t sub_interpolator;        // 1 for a sub-interpolator
  int32_t first_node_in_parent;
  GuestAddress parent;             // itself when it has none
  GuestAddress apply;              // the four callbacks copied from the current scheme
  GuestAddress blend;
  GuestAddress interpolate;
  GuestAddress add;
};
static_assert(sizeof(SgtAnimInterpolator) == 76);
static_assert(offsetof(SgtAnimInterpolator, callback_time) == 0x14 && offsetof(SgtAnimInterpolator, slot_size) == 0x24 &&
              offsetof(SgtAnimInterpolator, node_count) == 0x2C && offsetof(SgtAnimInterpolator, parent) == 0x38 &&
              offsetof(SgtAnimInterpolator, blend) == 0x40 && offsetof(SgtAnimInterpolator, add) == 0x48);

// Geometry fields read by the weight packing.
constexpr uint32_t kSgGeometryFlags = 0x08;        // bit 24: console-native geometry
constexpr uint32_t kSgGeometryVertexCount = 0x14;
// The guest word that holds the skin plug-in's offset inside a geometry.
constexpr GuestAddress kSgSkinPluginOffsetWord = 0x95DE18;

int32_t func_00489550(GuestAddress skin, uint32_t bone_count, uint32_t bone_list_length, uint32_t vertex_count,
                      GuestAddress bone_list, GuestAddress weights, GuestAddress indices, GuestAddress matrices);
GuestAddress func_0048a4b0(GuestAddress geometry);
GuestAddress func_004b6e10(int32_t node_count, int32_t frame_size);
int32_t func_004b7020(GuestAddress destination, GuestAddress source);
int32_t func_004b7510(GuestAddress destination, GuestAddress first, GuestAddress second, float blend);
int32_t func_003d5e40_typed(float time, SgtAnimInterpolator* interpolator);
int32_t func_004ca510();  // the engine version, 0x37002
int32_t func_0048a790();  // an empty callback: 0
