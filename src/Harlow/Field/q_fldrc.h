// Field resource records: one world file (f, three digits, "_", three digits, ".rws") becomes a
// `FldRc` that holds its worlds or clumps with their draw buckets, the camera spline, the objects
// placed through frame user data (models and effect trees) and the files of the world. Worlds and
// clumps are read on the asynchronous file worker; the game thread takes each result once.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct HCdvdRequest;

// One object found in the world's clumps.
struct FldRcPlacement {
  int16_t kind;   // kFldRcPlace*
  int16_t flags;  // bit 0 do not animate, bit 1 has collision
  int16_t resourceId;
  uint8_t reserved[2];
  GuestAddress frame;
  GuestAddress model;       // kinds 0 and 2
  GuestAddress effectTree;  // kind 1
  GuestAddress effectFile;  // kind 1: the disc request, or the archive member's image
};
static_assert(sizeof(FldRcPlacement) == 24);
constexpr int16_t kFldRcPlaceModel = 0, kFldRcPlaceEffect = 1, kFldRcPlaceShared = 2;
constexpr int16_t kFldRcPlaceNoAnim = 0x1, kFldRcPlaceCollision = 0x2;

// The reader that lives while the file loads.
constexpr int32_t kFldRcWorldReaders = 2, kFldRcClumpReaders = 32;
struct FldRcPayload {
  char path[128];
  GuestAddress fileRequest;  // HCdvdRequest, or kFldRcFromArchive
  GuestAddress textureReader;
  uint32_t reserved136;
  int32_t worldReaderCount;
  GuestAddress worldReaders[kFldRcWorldReaders];
  int32_t clumpReaderCount;
  GuestAddress clumpReaders[kFldRcClumpReaders];
  uint32_t pollWord;
  GuestAddress textureList;  // SceneTextureNode list
};
static_assert(sizeof(FldRcPayload) == 292 && offsetof(FldRcPayload, worldReaderCount) == 140 &&
              offsetof(FldRcPayload, clumpReaderCount) == 152 && offsetof(FldRcPayload, textureList) == 288);
// The file request word while the .fpc archive brings the file.
constexpr GuestAddress kFldRcFromArchive = 1;

constexpr int32_t kFldRcExtraClumps = 32, kFldRcPlacements = 96;
struct FldRc {
  uint32_t flags;  // kFldRcFlag*
  int16_t first, second;
  GuestAddress primary;    // second world read, or the first clump
  GuestAddress secondary;  // first world read, or the first clump's buckets
  GuestAddress shadowCollision;
  int32_t clumpCount;
  GuestAddress clumps[kFldRcExtraClumps];
  GuestAddress clumpBuckets[kFldRcExtraClumps];
  int32_t placementCount;
  FldRcPlacement placements[kFldRcPlacements];
  GuestAddress spline;
  float surfaceA[3];  // ambient, specular, diffuse of the world's materials
  float surfaceB[3];  // the same for character models
  GuestAddress hitRequest;
  GuestAddress hitData;
  GuestAddress payload;  // FldRcPayload while loading
  GuestAddress npcPlacementRequest;
  GuestAddress npcPlacementData;
};
static_assert(sizeof(FldRc) == 2636 && offsetof(FldRc, primary) == 8 && offsetof(FldRc, shadowCollision) == 16 &&
              offsetof(FldRc, clumps) == 24 && offsetof(FldRc, clumpBuckets) == 152 &&
              offsetof(FldRc, placementCount) == 280 && offsetof(FldRc, spline) == 2588 &&
              offsetof(FldRc, payload) == 2624);
constexpr uint32_t kFldRcFlagHasWorld = 0x1, kFldRcFlagClonedRoom = 0x2, kFldRcFlagNoPrimary = 0x20000000,
                   kFldRcFlagDrawThird = 0x40000000, kFldRcFlagDrawSecond = 0x80000000;

inline FldRc* fldrc_at(GuestAddress rc) { return rc ? qz_guest_ptr<FldRc>(rc) : nullptr; }

// "field/pack/f..." while the .fpc is requested, else "field/model/f...".
GuestAddress FldRc_CreateResource(int32_t first, int32_t second);
// The new record, or 0 when the record or its reader cannot be allocated.
GuestAddress FldRc_CreateResourceFromPath(const char* path);
int32_t FldRc_IsPayloadLoaded(GuestAddress rc);
void FldRc_QueuePackChunks(GuestAddress rc);
int32_t FldRc_PollPayloadReaders(GuestAddress rc);  // 1 when done
void FldRc_CreateObjectModels(GuestAddress rc);
int32_t FldRc_FinishModelLoad(GuestAddress rc);  // 1 when done
// The model of placement entry j of the field's first world resource; 0 when there is none.
GuestAddress fldrc_primary_model(int32_t j);
GuestAddress FldRc_FindObjectFrame(GuestAddress rc, int32_t resourceId, int32_t* outCollision);
// FldRc_Destroy (void*) is declared in field.h.

// The calls into the worker, models and effect trees; tests put stand-ins in their place.
struct FldRcCalls {
  GuestAddress (*async_request)(int32_t kind, void* stream, const char* source, int32_t line);
  GuestAddress (*async_take)(GuestAddress record, int32_t* done, uint32_t* stream);
  void (*world_prepare)(GuestAddress world, GuestAddress camera);
  void (*world_destroy)(GuestAddress world);
  GuestAddress (*model_from_path)(uint16_t type, int16_t id, const char* path);
  GuestAddress (*model_from_memory)(uint16_t type, int16_t id, GuestAddress image, uint32_t size);
  int32_t (*model_ready)(GuestAddress model);
  void (*model_place)(GuestAddress model, GuestAddress frame, int32_t animate);
  void (*model_destroy)(GuestAddress model);
  GuestAddress (*effect_create)(GuestAddress image);
  void (*effect_place)(GuestAddress tree, const float* position);
  void (*effect_destroy)(GuestAddress tree);
};
const FldRcCalls& fldrc_calls();
void FldRc_UseCalls(const FldRcCalls* calls);  // null: the program's own
