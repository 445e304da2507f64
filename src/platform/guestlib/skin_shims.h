// Native bodies of a few scene-graph engine functions on skins and animation interpolators:
// skin data creation, the packing of bone indices into skin weights, interpolator creation, frame
// copy and blend, the interpolator time-setter adapter, the engine version and an empty callback.
// They work on engine records in guest memory.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// A geometry's skin data (the fields these functions use).
struct SgSkinData {
  uint32_t bone_count;
  uint32_t bone_list_length;
  GuestAddress data;            // the allocation; the bone list is at its start
  GuestAddress bone_matrices;   // 64 bytes per bone, 16-byte aligned
  uint32_t reserved_10;
  GuestAddress vertex_indices;  // 4 bone index bytes per vertex
  GuestAddress vertex_weights;  // 4 floats per vertex
  uint32_t weight_counts[4];    // vertices by number of extra weights (0 to 3)
  uint32_t reserved_2c;
  uint32_t remapped;            // non-zero: bone indices go through the remap table
  uint32_t reserved_34;
  GuestAddress remap_table;     // one byte per bone index
  uint32_t reserved_3c[2];
  GuestAddress allocation;      // 0 when the allocation failed
};
static_assert(sizeof(SgSkinData) == 0x48);
static_assert(offsetof(SgSkinData, weight_counts) == 0x1C && offsetof(SgSkinData, remapped) == 0x30 &&
              offsetof(SgSkinData, remap_table) == 0x38 && offsetof(SgSkinData, allocation) == 0x44);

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
