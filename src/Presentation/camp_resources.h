// Camp sprite resources: the three camp font sprite sets loaded at start-up, and the 14 camp
// resource slots that the "H_CampSprSetupFile" task fills from the camp archive.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Presentation/mix_transition.h"
#include "platform/runtime/guest_memory.h"

struct KwlnTask;
struct HCdvdRequest;

// The shared sprite-set words: slots 0 to 2 the camp font sets, and the camp resources 0 to 13 in
// slots 76 to 89 (the pause menu's screens read them at these addresses).
constexpr GuestAddress kCampSharedSprSets = 0x833A40;
constexpr int kCampSharedSprSlots = 90;
constexpr int kCampFontSets = 3;
constexpr GuestAddress kCampResources = 0x833B70;
constexpr int kCampResourceSlots = 14;
static_assert(kCampResources == kCampSharedSprSets + 76 * 4);
// The menu transition slots of the running setup task (the task itself lies at 0x7CDF48,
// kCampSprSetupTask).
constexpr GuestAddress kCampTransitionSlots = 0x7CDF4C;
constexpr int kCampTransitionCount = 200;

constexpr const char* kCampSprSetupTaskName = "H_CampSprSetupFile";
constexpr uint32_t kCampSprSetupPriority = 6335;
// The pause menu's message file image in the console data.
constexpr GuestAddress kCampMessageImage = 0x5D7AE0;

// The setup task's work record (72 bytes of guest memory).
struct CampSprSetupWork {
  int32_t state;  // kCampSetup*
  GuestAddress sets[kCampResourceSlots];
  GuestAddress archive;  // HCdvdRequest of the camp archive
  int32_t messageFlag;   // the task opened the current message window
  GuestAddress transitions;
};
static_assert(sizeof(CampSprSetupWork) == 72 && offsetof(CampSprSetupWork, archive) == 60 &&
              offsetof(CampSprSetupWork, messageFlag) == 64 && offsetof(CampSprSetupWork, transitions) == 68);
constexpr int32_t kCampSetupWaitArchive = 0, kCampSetupWaitSets = 1, kCampSetupDone = 3;

// Loads the three camp font sets at once (start-up).
void H_Maestro_LoadCampFontSprites();
// The sprite set of shared slot `index` (0 to 2 the camp font sets).
GuestAddress H_Maestro_001120a0(int32_t index);

void h_sbnefect2ClearCampResources();
GuestAddress h_sbnefect2GetCampResource(int32_t slot);
void h_sbnefect2SetCampResource(int32_t slot, GuestAddress set);

// Starts the setup task; null when one is running already or it cannot be made.
KwlnTask* h_sbnefect2CreateCampSprSetupFileTask(KwlnTask* parent, int32_t message_flag);
GuestAddress h_sbnefect2UpdateCampSprSetupFileTask(KwlnTask* task);
void h_sbnefect2DestroyCampSprSetupFileTask(KwlnTask* task);

// Calls of the camp resources into the file service, the data store and the message window;
// tests put stand-ins in their place.
struct CampResServices {
  HCdvdRequest* (*request)(const char* path, int32_t archive);
  void (*read_sync)(HCdvdRequest* request);
  int32_t (*is_loaded)(HCdvdRequest* request);
  void* (*archive_get_file)(HCdvdRequest* request, int32_t index, uint32_t* size_out);
  int32_t (*destroy_request)(HCdvdRequest* request);
  uint32_t (*scenario_mode)();
  int32_t (*message_open)(void* image);
  void (*message_update)();
  int32_t (*message_destroy)();
};
void campResUseServices(const CampResServices* services);  // null: the program's own
