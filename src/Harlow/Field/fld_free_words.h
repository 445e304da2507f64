// The field's own words whose place in the console executable's data no one knows. They live in
// one block of the memory the platform hands to guest code (qz_gport_alloc), made zeroed on first
// use as the executable's data is at load, so that none of them takes an address inside the
// executable's image; each keeps its offset in the block.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// The block's guest address (allocated on the first call).
GuestAddress fld_free_block();

// A word of the block: it converts to its guest address wherever one is used.
struct FldFreeWord {
  uint32_t offset;
  operator GuestAddress() const { return fld_free_block() + offset; }
};

// The block's regions: the clump passes' words; the start-up data words with the floor table,
// the "3D Draw" task word and the fog words; the run's words of the dungeon, the commands, the
// footsteps and the status check; the units' words; the units' blocks; the field root's words
// outside the field state record (field.h).
constexpr uint32_t kFldFreeClumpWords = 0x0000;  // 0x1640 bytes
constexpr uint32_t kFldFreeDataWords = 0x1640;   // 0x2060 bytes
constexpr uint32_t kFldFreeRunWords = 0x36A0;    // 0x80 bytes
constexpr uint32_t kFldFreeUnitWords = 0x3720;   // 0x10 bytes
constexpr uint32_t kFldFreePlacedBlocks = 0x3730;  // 0x26E0 bytes: the units' blocks (fld_blocks.h)
constexpr uint32_t kFldFreePlacedBlockBytes = 0x26E0;
constexpr uint32_t kFldFreeFieldWords = 0x5E10;  // 0x20 bytes
constexpr uint32_t kFldFreeBlockBytes = 0x5E30;
