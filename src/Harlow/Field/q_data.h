// The field's start-up data (the main and support scripts, the dungeon floor table, the field base
// model, the comu table and the NPC comu script), the "read startup data" task, the per-field
// pack, message and NPC script and the field script, and the lookups in the pack and comu tables.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Harlow/Field/fld_free_words.h"
#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// ---- Fixed guest words ----
// These words have no known place in the console executable's data; they sit together among the
// field's own words (fld_free_words.h).
constexpr FldFreeWord kFldFloorTable{kFldFreeDataWords + 0x0};  // the dungeon floor table file, 8,192 bytes
constexpr uint32_t kFldFloorTableSize = 8192;
constexpr uint32_t kFldFloorTableFileMax = 8191;     // a larger file is reported
// The main field script "field/script/field.bf": its image and size are the console's words of the
// field's event script, which the battle's hero-death watch starts its game over from too.
constexpr GuestAddress kFldMainScript = 0x7CE228;
constexpr GuestAddress kFldMainScriptSize = 0x7CE224;
// The game over's script task (procedure 1 of the main field script), passed through. Mend: where
// it could not be started (no main field script, or no such procedure) the game over would hold a
// black screen for ever; the run stops in order with a line saying so.
KwlnTask* fld_game_over_started(KwlnTask* script);
constexpr FldFreeWord kFldDivaScript{kFldFreeDataWords + 0x2008};      // "field/script/diva.bf" image
// Its size: the console kept none; a script start here takes the image's length.
constexpr FldFreeWord kFldDivaScriptSize{kFldFreeDataWords + 0x202C};
constexpr FldFreeWord kFldBaseModel{kFldFreeDataWords + 0x200C};       // "field/base.RMD", model type 4, id 2000
constexpr FldFreeWord kFldStartupStreamTask{kFldFreeDataWords + 0x2010};
constexpr FldFreeWord kFldStartupStreamBuffer{kFldFreeDataWords + 0x2014};  // 844 bytes, zeroed
constexpr FldFreeWord kFldComuGroupCount{kFldFreeDataWords + 0x2018};
constexpr FldFreeWord kFldNpcComuScript{kFldFreeDataWords + 0x201C};   // "field/script/npccomu.bf" image
constexpr FldFreeWord kFldNpcComuScriptSize{kFldFreeDataWords + 0x2020};
constexpr FldFreeWord kFldPackImageSize{kFldFreeDataWords + 0x2024};   // bytes of the installed pack image
constexpr FldFreeWord kFldBaseModelBuffer{kFldFreeDataWords + 0x2028}; // the base model's file image

constexpr uint32_t kFldStartupStreamBufferSize = 844;
constexpr int32_t kFldBaseModelType = 4;
constexpr int32_t kFldBaseModelId = 2000;
// The marker a per-field request answers while the field's .pac is loaded (never dereferenced).
constexpr GuestAddress kFldPacMarker = 1;

// ---- Per-field file helpers ----
// A copy of `size` bytes in a new engine block (at least one byte), 0 when there is no memory.
GuestAddress fld_copy_to_block(const void* data, uint32_t size);
// The field's .pac is requested and loaded (per-field files then come from its members).
bool fld_pac_loaded();
// The request of a disc file when it exists, else 0.
GuestAddress fld_request_if_present(const char* path);
// Hands a per-field file to `take`: the member of the loaded .pac for the pack marker (nothing
// when absent), else the disc request's bytes once it has loaded (the request is then destroyed;
// a failed read gives one line and nothing). 1 when done, 0 while the disc file is loading.
int32_t fld_take_file(GuestAddress request, const char* member, void (*take)(const void* data, uint32_t size, void* context),
                      void* context);

// ---- Records ----
// A pack record (32 bytes): the start of its date range and the event flag that enables it.
struct FldPackRecord {
  uint16_t month, day, slot;
  uint8_t reserved6[2];
  int32_t flag;  // -1: none
  uint8_t placement[20];  // read by the NPC placement
};
static_assert(sizeof(FldPackRecord) == 32 && offsetof(FldPackRecord, flag) == 8);
constexpr uint32_t kFldPackHeaderSize = 32;
constexpr uint32_t kFldTalkGroupEntrySize = 32;
constexpr uint16_t kFldGroupEnd = 0xFFFF;

// A comu table record (128 bytes).
struct FldComuRecord {
  uint16_t end;  // kFldGroupEnd: the end of a group
  uint16_t month, day, slot;
  int32_t require[7];  // at least one must be set (-1: no flag)
  int32_t forbid[15];  // none may be set (-1: no flag)
  uint16_t major, minor;
  uint8_t reserved100[28];
};
static_assert(sizeof(FldComuRecord) == 128 && offsetof(FldComuRecord, require) == 8 &&
              offsetof(FldComuRecord, forbid) == 0x24 && offsetof(FldComuRecord, major) == 0x60);

// A conditional row (12 bytes).
struct FldCondRow {
  int32_t kind;  // 1 always, 2 event flag set, 3 social-link level equal
  int32_t value;
  int32_t operand;
};
static_assert(sizeof(FldCondRow) == 12);

// The "read startup data" task's work (16 bytes).
struct FldStartupWork {
  uint32_t state;
  uint32_t answer;  // 1 for the epilogue scenario
  GuestAddress floorRequest;
  GuestAddress enemyRequest;
};
static_assert(sizeof(FldStartupWork) == 16);

// What the lookups ask of the calendar and the data store (tests put stand-ins here).
struct FldDataCalls {
  int32_t (*date_in_range)(int32_t month1, int32_t day1, int32_t month2, int32_t day2);
  int32_t (*current_month)();
  int32_t (*current_day)();
  int32_t (*time_slot)();
  int32_t (*flag)(int32_t flag);
  int32_t (*link_level)(int32_t link);
};
FldDataCalls& fld_data_calls();

// ---- Start-up loaders (the kernel's subsystem set-up) ----
int func_001b7d00();
int32_t func_001b7d60();
void Q_Data_LoadFldMainScript();
void Q_Data_LoadDngFloorsData(int32_t answer);
void Q_Data_LoadDivaScript();
void Q_Data_CreateFldBaseMdl();
int32_t Q_Data_ChkFldBaseMdlStream();
void Q_Data_LoadComuTable();
void Q_Data_LoadNpcComuScript();
// The loaded comu table (a host-side record of the image and its record count).
GuestAddress Q_Data_GetComuTable(int32_t* records);
// The installs behind the loaders, over file bytes already in memory: the comu table (its image
// kept; the groups counted), the floor table (copied into the fixed area, clipped to it; `line`
// is the report's line) and a pack image (count, records and talk groups set in FldState).
void Q_Data_InstallComuTable(GuestAddress image, uint32_t size);
void Q_Data_InstallFloorTable(const void* data, uint32_t size, int line);
void Q_Data_InstallPackImage(GuestAddress image, uint32_t size);

// ---- The start-up data task ----
KwlnTask* Q_Data_CreateReadStartupDataTask(KwlnTask* parent);
KwlnTask* Q_Data_CreateReadStartupDataAnswerTask(KwlnTask* parent);
GuestAddress Q_Data_UpdateReadStartupDataTask(KwlnTask* task);
void Q_Data_DestroyReadStartupDataTask(KwlnTask* task);
// The field enemy table's asynchronous loader (field units).
GuestAddress Q_FldEnemy_RequestTable();
int32_t Q_FldEnemy_InstallTable(GuestAddress request);

// ---- Per-field files ----
GuestAddress Q_Data_RequestPackData();
GuestAddress Q_Data_RequestNmScript();
GuestAddress Q_Data_RequestNsScript();
int32_t Q_Data_InstallPackData(GuestAddress request);
int32_t Q_Data_InstallNmScript(GuestAddress request);
int32_t Q_Data_InstallNsScript(GuestAddress request);
void Q_Data_ReleasePackData();
void Q_Data_ReleaseNmScript();
void Q_Data_ReleaseNsScript();
GuestAddress Q_VPad_RequestFieldScript(int32_t major);
int32_t Q_VPad_InstallFieldScript(GuestAddress request, int32_t major);
void Q_VPad_ReleaseFieldBuffer();

// ---- Lookups ----
FldPackRecord* Q_Data_FindCurrentPackRecord();
uint8_t* Q_Data_GetNpcTalkGroup(int32_t n);
FldComuRecord* Q_Data_GetEmptyComuRecord(int32_t n);
FldComuRecord* Q_Data_FindActiveComuRecord(int32_t group);
// The value of the first row (in order) whose condition holds for the NPC's social link, 0 when
// none holds.
int32_t func_001b8fd0(int32_t link, const FldCondRow* rows, int32_t byteSize);
// Frees the two work buffers of a placement's NPC entry (36 bytes, buffers at 24 and 32).
void func_001b8cf0(GuestAddress entry);
