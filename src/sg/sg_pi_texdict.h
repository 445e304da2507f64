// Platform-independent texture dictionaries (chunk 35): textures stored as engine images, one a
// mip level, with names and filter and addressing modes, in two layouts; each texture's images
// become a raster in the format the device chooses.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_object_streams.h"

constexpr int32_t kSgPiTexDictPlugin = 0x1B3;
constexpr uint32_t kSgChunkPiTexDictionary = 35;
constexpr uint32_t kSgPiLevelHint = 0x101B3;
constexpr uint32_t kSgPiFirstHeaderBytes = 72;
// Mended: at most this many stored levels a texture (4 x count would wrap for huge counts).
constexpr int32_t kSgPiMaxLevels = 32;
constexpr uint32_t kSgPiOldestVersion = 0x35000, kSgPiNewestVersion = 0x37002;

// The dictionary body just after a chunk-35 header -> a new dictionary (guest address), or 0.
GuestAddress SgtPITexDictionaryStreamRead(GuestAddress stream);
// First layout, one texture, into the dictionary whose address the word holds -> that address.
GuestAddress func_004bccd0(GuestAddress stream, GuestAddress dictionaryWord);
// Second layout, one texture, into the current dictionary -> 1, 0 on failure.
int32_t func_004bd4e0(GuestAddress stream);
// The texture chunk's body -> a texture without raster, or 0.
GuestAddress func_004bd260(GuestAddress stream);
