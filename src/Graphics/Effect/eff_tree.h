// Effect trees: effect file images (.EPL) instanced into running trees of nodes in guest memory,
// each node bound to an effect kind through its kind object; sharing, restarting, searching and
// destroying trees; placing, turning, scaling, colouring, advancing and queueing them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// The transform and colour head of file headers, node entries, roots and nodes.
struct EffNodeHeader {
  float baseOffset[4];
  float baseOffsetLocal[4];
  float scaleVector[4];
  uint32_t reserved48[4];
  float position[4];
  float rotation[4];
  float scale;
  uint32_t packedColor;
  uint32_t flags;
  uint32_t reserved108[2];
  float scaleFactor;
  uint32_t reserved120[2];
  int32_t count;       // node: start frame; tree and file: node count
  int32_t frameCount;  // node: byte flags (kEffNode*); tree: frames advanced
  GuestAddress lastNode;   // file: node-table offset
  GuestAddress firstNode;  // file: 0, or the head of a node chain
};
static_assert(sizeof(EffNodeHeader) == 144 && offsetof(EffNodeHeader, position) == 64 &&
              offsetof(EffNodeHeader, rotation) == 80 && offsetof(EffNodeHeader, scale) == 96 &&
              offsetof(EffNodeHeader, packedColor) == 100 && offsetof(EffNodeHeader, flags) == 104 &&
              offsetof(EffNodeHeader, scaleFactor) == 116 && offsetof(EffNodeHeader, count) == 128 &&
              offsetof(EffNodeHeader, lastNode) == 136 && offsetof(EffNodeHeader, firstNode) == 140);

// Header flags.
constexpr uint32_t kEffFlagBaseY5 = 0x04;
constexpr uint32_t kEffFlagCameraOffset = 0x08;
constexpr uint32_t kEffFlagCameraOffsetFlat = 0x10;
constexpr uint32_t kEffFlagFaceCamera = 0x20;
constexpr uint32_t kEffFlagFaceCameraYaw = 0x40;
constexpr uint32_t kEffFlagScaleOffset = 0x80;
constexpr uint32_t kEffFlagScaleVector = 0x100;
constexpr uint32_t kEffFlagAdvanced = 0x80000000u;
// Node byte flags (header word 132 of a node).
constexpr uint32_t kEffNodeInheritScale = 0x01;
constexpr uint32_t kEffNodeSkipped = 0x02;

// One node-table entry of an effect file.
struct EplNodeEntry {
  EffNodeHeader header;
  int32_t data;    // offset of the node data from the image; shared: index of an earlier entry
  int32_t parent;  // index of the parent entry
  uint32_t entryFlags;
  char name[36];
};
static_assert(sizeof(EplNodeEntry) == 192 && offsetof(EplNodeEntry, data) == 144 && offsetof(EplNodeEntry, name) == 156);
constexpr uint32_t kEplEntryShared = 0x1;
constexpr uint32_t kEplEntryParented = 0x2;
// The common head of node data in an image (the rest belongs to the kind).
struct EffNodeData {
  uint32_t word0;
  uint16_t kind;  // row of the kind table
  uint16_t pad6;
  uint32_t word8;
  int16_t variant;
  uint16_t pad14;
  uint32_t refA;  // data reference A: reference word and owned-block word
  uint32_t word20;
  uint32_t ownedA;
  int16_t subtype;
  uint16_t pad30;
  uint32_t refB;  // data reference B, its companion value and owned-block word
  float companionB;
  uint32_t ownedB;
};
constexpr uint32_t kEffNodeDataHead = 44;
static_assert(sizeof(EffNodeData) == kEffNodeDataHead && offsetof(EffNodeData, kind) == 4 &&
              offsetof(EffNodeData, variant) == 12 && offsetof(EffNodeData, subtype) == 28 &&
              offsetof(EffNodeData, refB) == 32 && offsetof(EffNodeData, companionB) == 36 &&
              offsetof(EffNodeData, ownedB) == 40);
// The same head as the kinds' create slots receive it: the node source.
using EffNodeSource = EffNodeData;

// A running node's kind object (the node-data head layout).
struct EffNodeKind {
  uint32_t tag;  // kEffKindTag
  uint16_t kind;
  uint16_t pad6;
  GuestAddress instance;
  int16_t variant;
  uint16_t pad14;
  GuestAddress refA;
  uint32_t word20;
  GuestAddress ownedA;
  int16_t subtype;
  uint16_t pad30;
  GuestAddress refB;
  float companionB;
  GuestAddress ownedB;
};
static_assert(sizeof(EffNodeKind) == 44 && offsetof(EffNodeKind, instance) == 8 && offsetof(EffNodeKind, refA) == 16 &&
              offsetof(EffNodeKind, ownedA) == 24 && offsetof(EffNodeKind, subtype) == 28 &&
              offsetof(EffNodeKind, refB) == 32 && offsetof(EffNodeKind, ownedB) == 40);
constexpr uint32_t kEffKindTag = 210;

// A running node.
struct EffNode {
  EffNodeHeader header;
  GuestAddress kindObject;
  uint32_t word148;
  uint32_t recordFlags;  // bit 0: the kind object is not its own
  char name[16];
  GuestAddress next;
  GuestAddress previous;
  uint32_t word180[3];
};
static_assert(sizeof(EffNode) == 192 && offsetof(EffNode, kindObject) == 144 && offsetof(EffNode, name) == 156 &&
              offsetof(EffNode, next) == 172 && offsetof(EffNode, previous) == 176);

// The console data read for the default header: the default scale vector.
constexpr GuestAddress kEffDefaultScaleVector = 0x69C4A0;
// The most nodes an image may ask for.
constexpr int32_t kEffMaxNodes = 4096;

// ---- Headers ----
void mdlEffectInitParticleState(EffNodeHeader* header);
void mdlEffectCopyRecord(EffNodeHeader* destination, const EffNodeHeader* source);
void mdlEffectGetPositionVec(const EffNodeHeader* header, float* out);
void mdlEffectGetOrientationVec(const EffNodeHeader* header, float* out);
uint32_t mdlEffectGetPackedColorWord(const EffNodeHeader* header);

// ---- Kind objects ----
GuestAddress FUN_00324680(GuestAddress node_data);
GuestAddress FUN_00324870(GuestAddress other);
void FUN_00324740(GuestAddress kind_object);
// One slot of a kind object's kind, called with its instance: reset (its result, 0 when the kind
// has none), advance, queue, and the position, scale and colour setters (0 when empty).
int32_t FUN_00324930(GuestAddress kind_object);
void FUN_00324990(GuestAddress kind_object);
void FUN_003249e0(GuestAddress kind_object);
int32_t FUN_00324a30(GuestAddress kind_object, const float* position);
int32_t FUN_00324a90(GuestAddress kind_object, float scale);
int32_t FUN_00324af0(GuestAddress kind_object, uint32_t colour);
void mdlEffectReleasePrimarySource(EffNodeKind* kind_object);
void mdlEffectReleaseSecondarySource(EffNodeKind* kind_object);
GuestAddress FUN_00326490(uint32_t value);

// ---- Trees ----
// Instances a tree from an image of `size` bytes (or from a node chain); 0 when the image is
// refused.
GuestAddress effTreeInstance(GuestAddress image, uint32_t size);
// The same, the image running to the end of the guest block.
GuestAddress FUN_00324bd0(GuestAddress image);
GuestAddress FUN_00325920(GuestAddress root);
void FUN_003257e0(GuestAddress root);
void FUN_00325b80(GuestAddress root);
GuestAddress mdlEffectFindNodeById(GuestAddress root, GuestAddress kind_object);
int32_t FUN_00326240(GuestAddress root, GuestAddress node);
GuestAddress FUN_00326200(GuestAddress root, int32_t index);

// ---- Placement, advance and queue ----
void FUN_00325c10(GuestAddress root, const float* position);
void FUN_00325d60(GuestAddress root, const float* rotation);
void mdlEffectSetChildScales(GuestAddress root, float scale);
void mdlEffectApplyPackedColor(GuestAddress root, uint32_t colour);
void FUN_003252a0(GuestAddress root);
void FUN_00325500(GuestAddress root);
void FUN_003257a0(GuestAddress root);
void mdlEffectResolveChildOrientation(const EffNodeHeader* header, const float* point, float* out);
void mdlEffectResolveChildOffset(const EffNodeHeader* header, const float* point, float* out);
void mdlEffectAimDirection(const float* point, float* out);
// One channel-by-channel colour product as the tree colour takes it.
uint32_t effModulateColor(uint32_t a, uint32_t b);
