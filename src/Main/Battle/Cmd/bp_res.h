// Panel resources: the battle panel archive (shared texture sets, the party members' texture sets
// and the battle message files) and the tutorial archive, requested from the disc, taken apart
// once loaded and handed out to every battle panel. The record lives in the facade's work block;
// its guest address is kept in a guest global.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct BpTexSet;
struct HCdvdRequest;

// The record's guest address (0 while no battle panel exists).
constexpr GuestAddress kBpResWorkPointer = 0x7CE304;

// pendingFlags
constexpr uint32_t kBpResPanelPending = 0x1;
constexpr uint32_t kBpResTutorialPending = 0x4;
// loadedFlags
constexpr uint32_t kBpResPanelLoaded = 0x1;
constexpr uint32_t kBpResMemberSet0 = 0x10;  // << party slot
constexpr uint32_t kBpResTutorialLoaded = 0x100;

// The event flag that picks the "AGS_" archive of the second scenario (clear: "AGS2_").
constexpr int32_t kBpResAgsFlag = 752;
constexpr uint32_t kBpResAllocHint = 0x40000;
constexpr const char* kBpResTutorialFile = "battle/panel/bp_tutorial.bin";

struct BpResWork {
  uint32_t pendingFlags;
  uint32_t loadedFlags;
  GuestAddress panelRequest;       // HCdvdRequest
  uint32_t reserved0;
  GuestAddress textureSets[7];     // BpTexSet
  uint32_t slotReserved[3];        // zeroed for each counted party slot
  GuestAddress memberTextureSets[3];
  int32_t partyCount;
  int32_t partyIds[3];
  GuestAddress messageFiles[6];    // own copies of members 9, 7, 11, 5, 6, 12
  int32_t overlayKind;
  uint32_t reserved1[2];
  GuestAddress tutorialFiles[3];   // own copies of the tutorial archive's members 0 to 2
  GuestAddress tutorialRequest;    // HCdvdRequest
  uint32_t reserved2[3];
};
static_assert(sizeof(BpResWork) == 148 && offsetof(BpResWork, textureSets) == 16 &&
              offsetof(BpResWork, memberTextureSets) == 56 && offsetof(BpResWork, partyCount) == 68 &&
              offsetof(BpResWork, messageFiles) == 84 && offsetof(BpResWork, overlayKind) == 108 &&
              offsetof(BpResWork, tutorialFiles) == 120 && offsetof(BpResWork, tutorialRequest) == 132);

// The panel archive's member for a party character: id + 11 up to 5, id + 10 above.
int32_t bp_res_member_of_character(int32_t id);

void bpResInit(void* work);
void bpResShutdown();
void bpResUpdate();
void bpResRequestPanelArchive();
int32_t bpRes0021bab0();  // the panel archive is still loading
void bpRes0021bb00(int32_t kind);
int32_t func_0021bb50();
void func_0021c7e0();
void bpResRequestTutorialArchive();
int32_t bpRes0021c860();  // the tutorial archive is still loading
void bpRes0021c930();     // releases the tutorial message files
BpTexSet* bpResGetTexture(int32_t index);  // shared texture set 0 to 6
BpTexSet* func_0021c450(int32_t charId);    // a party character's texture set
void* func_0021c550(int32_t index);         // message file of members 5, 6, 12
void* bpResGetTacticsMessage();             // member 7
void* func_0021c640();                      // member 9, the root-command help file
void* func_0021c6b0();                      // member 11, the support help file
void* func_0021c720();                      // member 12, the support navigator's messages
void* func_0021c790(int32_t index);         // a resident start-up raster
void* func_0021c8b0(int32_t index);         // tutorial message file 0 to 2
// The bound record, null when none.
BpResWork* bp_res_work();

// Calls of the panel resources into the file service, the data store and the panel textures;
// tests and fuzz targets put stand-ins in their place.
struct BpResServices {
  HCdvdRequest* (*request)(const char* path, int32_t mode);
  int32_t (*is_loaded)(HCdvdRequest* request);
  void* (*archive_get_file)(HCdvdRequest* request, int32_t index, uint32_t* size_out);
  int32_t (*destroy_request)(HCdvdRequest* request);
  uint32_t (*scenario_mode)();
  int32_t (*get_flag)(int32_t flag);
  int32_t (*party_id)(int32_t position);
  BpTexSet* (*tex_set_build)(const void* source, uint32_t size);  // bounded by the member's size
  void (*tex_set_destroy)(BpTexSet* set);                          // func_0021cc20
};
void bpResUseServices(const BpResServices* services);  // null: the program's own
