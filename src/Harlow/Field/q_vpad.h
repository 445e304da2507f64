// The per-field environment (.ENV), hit (.HBN) and map (.MAP) files: requests, reads, checks and
// what they set in the scene (screen filter, clear and fog colours, clip planes, lights, surface
// scales, hit areas and dungeon pieces, the boss floor's cell grid), and the rotated hit quad.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// The disc path pattern of environment files, formatted with (major, minor).
constexpr const char* kFldEnvPathPattern = "field/env/f%03d_%03d.ENV";

// Environment file versions 0x10000 + n (n = 0 to 4) and the bytes each reads.
constexpr uint32_t kFldEnvVersion0 = 0x10000, kFldEnvVersion4 = 0x10004;
constexpr uint32_t kFldEnvHeaderSize = 8;
constexpr uint32_t kFldEnvLightBlockSize = 176;
// The bytes a version's fields reach (its extent); a shorter file is refused.
uint32_t fld_env_extent(uint32_t version);

// Hit file versions 0x10000 + n (n = 0 to 3); area records are 32 bytes, piece records 20.
constexpr uint32_t kFldHbnVersion0 = 0x10000, kFldHbnVersion3 = 0x10003;
constexpr uint32_t kFldHbnAreaSize = 32, kFldHbnPieceSize = 20;
uint32_t fld_hbn_header_size(uint32_t version);

// Map file: a 4-byte header, then the 4,096 bytes of the cell grid.
constexpr uint32_t kFldMapHeaderSize = 4, kFldMapCellBytes = 4096;

// The developer messages of old files (the message hook shows nothing).
constexpr const char* kFldOldEnvText = "CAUTION!! READ OLD VER ENV DATA";
constexpr const char* kFldOldHitText = "CAUTION!! READ OLD VER HIT DATA";

// What the environment and hit files call of the field's drawing parts and the developer hook
// (tests put recorders here).
struct FldEnvCalls {
  void (*scale_world_surface)(GuestAddress rc, const float* scale);       // FldRc_ScaleSurfaceProps
  void (*scale_model_surface)(GuestAddress model, const float* scale);    // a model's clump atomics
  int32_t (*show_debug_text)(GuestAddress owner, int32_t x, int32_t y, const char* message);
};
FldEnvCalls& fld_env_calls();

// ---- Environment ----
GuestAddress Q_Fldrc_RequestEnv(int32_t altMinor);
int32_t Q_Fldrc_ApplyEnv(GuestAddress request, int32_t altMinor);
// Applies an environment image of `size` bytes; a short file or a version below 0x10000 is
// refused with one line. Returns 1 when applied.
int32_t fldrc_apply_field_config(const void* image, uint32_t size);

// ---- Hit files ----
GuestAddress Q_VPad_RequestHbn(int32_t first, int32_t second);
int32_t Q_VPad_ReadHbn(GuestAddress request, GuestAddress* outImage, int32_t first, int32_t second);
// 1 when a hit image of `size` bytes holds every record its counts name (refused with one line
// otherwise: old versions, short headers, counts past the data or whose sizes wrap).
int32_t Q_VPad_CheckHbn(const void* image, uint32_t size, const char* name);
// Creates the scene resources of a checked hit image; 0 does nothing.
void Q_VPad_CreateHbnResources(GuestAddress image);

// One record of a hit image as the resource creation consumes it.
struct FldHbnRecord {
  int32_t type;  // 13 (hit area), 14 to 19, 21
  uint32_t id;   // low 10 bits
  uint32_t value;      // type 21: the u16 value
  uint32_t attribute;  // areas
  float centre[3];     // areas: centre; pieces: position
  float width, depth, angle;  // areas
  float pieceValue;           // pieces
};
// Calls `visit` for each record of a checked image in file order.
void Q_VPad_ForEachHbnRecord(const uint8_t* image, void (*visit)(const FldHbnRecord& record, void* data), void* data);

// ---- Map files and requests ----
GuestAddress Q_VPad_RequestMap(int32_t first, int32_t second);
// Copies the cell grid of a map file of `size` bytes into FldState; a file shorter than the
// header and the grid is refused with one line. 1 when copied.
int32_t Q_VPad_CopyMapCells(const void* data, uint32_t size);
int32_t Q_VPad_IsRequestLoaded(GuestAddress request);
void Q_VPad_DestroyRequest(GuestAddress request);

// Four corners (4 x 3 floats) of a hit area of width and depth turned by `angle` degrees about
// the up axis and moved to `centre`.
void Vpad_BuildRotatedQuad(float* corners, const float* centre, float width, float depth, float angle);
