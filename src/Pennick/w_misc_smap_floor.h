// The floor map of the fixed tower fields: pre-drawn pictures of every field of the current
// field's group, laid out at their table offsets, turned by the floor's rotation and scrolled so
// that the hero stays at the box centre, with dots for the followers and the enemies. Its table is
// "field/table/opmap.bin", loaded whole at start-up (the word kFldOpmapTable). The draw task's
// states 15 to 18 call the steps (declared in w_misc_smap_draw.h). Also here: two accessors of the
// stair icon.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// ---- The table ----
constexpr int32_t kOpmapFirstMajor = 31;
constexpr uint32_t kOpmapBlockSize = 964;
constexpr int32_t kOpmapMaxRows = 24;
constexpr int32_t kOpmapBlocks = 8;  // majors 31 to 38

struct OpmapFloorRow {
  int32_t group;
  uint16_t major, minor;
  float width, height;      // displayed size, pixels (the texels used from the top-left)
  float xOffset, yOffset;   // top-left relative to the box, before scrolling
  float rotation;           // degrees about the vertical axis
  float referenceX;
  float unused32;
  float referenceZ;
};
static_assert(sizeof(OpmapFloorRow) == 40 && offsetof(OpmapFloorRow, width) == 8 &&
              offsetof(OpmapFloorRow, rotation) == 24 && offsetof(OpmapFloorRow, referenceZ) == 36);

// The guest path buffers of the picture requests and the texture reads (255 bytes each).
constexpr GuestAddress kSmapFloorFilePath = 0x95BEE0;
constexpr GuestAddress kSmapFloorTexturePath = 0x95BFE0;
constexpr uint32_t kSmapFloorPathSize = 255;
constexpr int32_t kSmapFloorMaxPictures = 9;
constexpr int32_t kSmapFloorPartyFrame = 7, kSmapFloorEnemyFrame = 11;

// Row k of major's block; null without a table, outside majors 31 to 38 or past the block's
// (held to 24) row count.
const OpmapFloorRow* smap_floor_row(int32_t major, int32_t k);
int32_t smap_floor_row_count(int32_t major);

// ---- The stair icon (no native caller) ----
// Stores the packed position (x in the low half), each truncated, and shows the icon.
void FUN_00430220(KwlnTask* stairIcon, uint64_t position);
// Copies the 16 bytes at offset 8 of the icon's work.
void FUN_00430270(void* out, KwlnTask* stairIcon);

// ---- Neighbours beyond the mini-map's own tables, replaceable ----
struct SmapFloorCalls {
  float* (*ctl_pos)(float* out, KwlnTask* ctl);  // Q_FldFrame_CtlGetPos
  KwlnTask* (*sized_tile)(KwlnTask* parent, GuestAddress texture, float x, float y, uint32_t colour, float depth,
                          float width, float height, float farU, float farV, const int32_t* displayRect);
  void (*icon_rotation)(KwlnTask* icon, float degrees);  // W_StParts_SetIconRotation
};
const SmapFloorCalls& smap_floor_calls();
void W_Misc_UseSmapFloorCalls(const SmapFloorCalls* calls);  // null: the program's own
