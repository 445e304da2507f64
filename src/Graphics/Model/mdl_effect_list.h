// A model's effect trees on helper points (effect lists), the shared after-image wrappers and the
// two effect texture helpers.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_math.h"

struct MdlEffectNode {
  GuestAddress data;  // MdlEffectData
  uint16_t helper;
  uint16_t zero6;
  GuestAddress instance;  // running effect tree, 0 none
  GuestAddress back;      // the node pushed in front of this one (written, never followed)
  GuestAddress next;
};
static_assert(sizeof(MdlEffectNode) == 20);

struct MdlEffectData {
  GuestAddress payload;  // block + 16
  GuestAddress shared;   // the first instance made from the payload
  int32_t count;
  uint32_t flags;  // bit 0: restart when the owning animation loops
};
static_assert(sizeof(MdlEffectData) == 16);

struct MdlSharedWrapper {
  GuestAddress block;  // MdlSharedBlock
  GuestAddress pack;   // after-image pack, 0 none
};
struct MdlSharedBlock {
  GuestAddress payload;
  int32_t count;
  uint32_t length;  // the payload's bytes (a word the console leaves unwritten): bounds the pack's reads
  uint32_t unwritten;
};
static_assert(sizeof(MdlSharedWrapper) == 8 && sizeof(MdlSharedBlock) == 16);

// The effect texture table, filled by the effect start-up.
constexpr GuestAddress kMdlEffTextureTable = 0x957A20;
constexpr uint32_t kMdlEffTextureCount = 22;
// The effect-data chunk's header in a model file.
constexpr uint32_t kMdlEffectDataHeader = 20;

GuestAddress mdlEffectListCreate();
void mdlFileEffectListClear(GuestAddress list);
MdlEffectNode* mdlEffectListAddData(GuestAddress list, GuestAddress payload, uint32_t length, uint16_t helper,
                                    uint32_t flags);
GuestAddress mdlEffectListAddSharedNode(GuestAddress list, const MdlEffectNode* node, uint16_t helper);
GuestAddress mdlEffectListCopy(GuestAddress list);
void mdlEffectListRefreshHandles(GuestAddress list);
void mdlEffectListReleaseHandles(GuestAddress list);
void mdlEffectListUpdatePoses(GuestAddress list, GuestAddress model);
void mdlEffectListSetUniformScale(GuestAddress list, const float* scale);
void mdlEffectListSetColor(GuestAddress list, const uint8_t* rgba);
void func_0031dc80(GuestAddress list, int32_t layer);
void mdlEffectListCallFlagged(GuestAddress list);
void mdlEffectListReleaseNodes(GuestAddress list);
void mdlEffectListDestroy(GuestAddress list);

GuestAddress mdlCreateSharedWrapper(GuestAddress payload, uint32_t length);
GuestAddress mdlCloneSharedWrapper(GuestAddress wrapper);
void mdlReleaseSharedWrapper(GuestAddress wrapper);
GuestAddress mdlSetWrapperValue(GuestAddress wrapper, GuestAddress owner);
void mdlClearWrapperHandle(GuestAddress wrapper);
void mdlRefreshSecondaryEffect(GuestAddress wrapper);
void mdlAttachmentMarkDirty(GuestAddress wrapper);
void mdlAttachmentSetColor(GuestAddress wrapper, uint32_t colour);
void func_0031e210(GuestAddress wrapper);
GuestAddress mdlReadResourceHeaderWord(GuestAddress wrapper);

GuestAddress mdlEffectGetTexture(uint16_t index);
// A texture on the raster made from a TMX image, filtered linearly and wrapped in U and V.
GuestAddress mdlFileCreateTmxTexture(GuestAddress tmx);

// Reads one effect-data chunk payload at `image` with `remaining` bytes left in the file image
// into the list: the node for the first helper id and shared nodes for the rest of the range.
// Returns the bytes the reader moves past (header, skip bytes and data), or 0 when the chunk's
// lengths reach past the image (the chunk is then skipped by its own length); the first such
// chunk of a model file prints one line and sets *reported (the file's reader keeps the flag).
uint32_t mdl_read_effect_data(GuestAddress list, GuestAddress image, uint32_t remaining, bool* reported);
