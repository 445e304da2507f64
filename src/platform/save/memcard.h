// Memory cards as folders: the console memory-card library's calls over card folders
// "<save root>/mc0" and "mc1". Every call completes inside the call and leaves its result pending
// for the game's next completion check. Calls run on the main thread inside console threads.
#pragma once
#include <cstdint>

#include "platform/save/sidecar.h"

// Result codes, as the words the game receives.
constexpr int32_t kMcNotInitialised = static_cast<int32_t>(0x81018001);
constexpr int32_t kMcNoSocket = static_cast<int32_t>(0x81018002);
constexpr int32_t kMcBusy = static_cast<int32_t>(0x81018010);
constexpr int32_t kMcFormatBusy = static_cast<int32_t>(0x81010010);
constexpr int32_t kMcBadMount = static_cast<int32_t>(0x81018016);
constexpr int32_t kMcMountFailed = static_cast<int32_t>(0x81018017);
constexpr int32_t kMcBadPath = static_cast<int32_t>(0x81010016);
constexpr int32_t kMcNoEntry = static_cast<int32_t>(0x81010002);
constexpr int32_t kMcIoError = static_cast<int32_t>(0x81010005);
constexpr int32_t kMcExists = static_cast<int32_t>(0x81010011);
constexpr int32_t kMcNameTooLong = static_cast<int32_t>(0x81010026);
constexpr int32_t kMcCardFault = static_cast<int32_t>(0x81019003);
constexpr int32_t kMcHostErrorBase = static_cast<int32_t>(0x81010000);  // plus errno

// Operation kinds of the pending result.
enum McKind : int32_t {
  kMcKindInfo = 2,
  kMcKindFormat = 3,
  kMcKindRead = 5,
  kMcKindWrite = 6,
  kMcKindCreate = 7,
  kMcKindMkdir = 11,
  kMcKindChdir = 12,
  kMcKindEntry = 14,
};

// Records exchanged with the game in guest memory.
struct McMountParam {
  int32_t unused;
  int32_t port;  // 2 for card 0, 3 for card 1
  int32_t slot;  // multitap slot, 0
};
struct McCardInfo {
  int32_t type;       // 2: a console memory card
  int32_t formatted;  // 1
  int32_t free;       // 4096
};
struct McDirEntry {
  McDateTime created;
  McDateTime modified;
  uint32_t size;        // 0 for a folder
  uint16_t attributes;  // 0x8427 folder, 0x8497 file
  uint8_t zero[10];
  char name[32];
};
static_assert(sizeof(McMountParam) == 12 && sizeof(McCardInfo) == 12 && sizeof(McDirEntry) == 64);
static_assert(offsetof(McDirEntry, size) == 16 && offsetof(McDirEntry, attributes) == 20 &&
              offsetof(McDirEntry, name) == 32);

int32_t sceMc2Init(int32_t unused);
int32_t sceMc2CreateSocket(const McMountParam* param, void* work);
int32_t qz_mc_format(int32_t card);
int32_t qz_mc_get_info(int32_t card, McCardInfo* info);
int32_t qz_mc_get_entry(int32_t card, const char* name, McDirEntry* entry);
int32_t qz_mc_read(int32_t card, const char* name, void* buffer, int32_t offset, int32_t size);
int32_t qz_mc_write(int32_t card, const char* name, const void* data, int32_t offset, int32_t length);
int32_t qz_mc_create(int32_t card, const char* name);
int32_t qz_mc_mkdir(int32_t card, const char* name);
int32_t qz_mc_chdir(int32_t card, const char* name);
// The completion check: -1 when nothing is pending, else 1 with the kind and result stored.
int32_t qz_mc_check(int32_t* kind, int32_t* result);
int32_t qz_mc_check_word(int32_t unused, int32_t* kind, int32_t* result);
void qz_mc_mod_save_begin(int32_t card, int32_t slot, void* unused, int32_t count);
void qz_mc_mod_load_begin();

// The save root: QZPC_SAVE_DIR when set and not empty, else "qzpc_save".
const char* qz_mc_save_root();
// Forgets every card, the pending result and the counters (a fresh library, for tests).
void qz_mc_reset();
