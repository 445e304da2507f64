// Script processes: script files (.bf) as the loader reads them, the running script's record,
// the ways a script is started (in place, from a game-heap copy, or as a second procedure of a
// running script), the kernel task that runs it, its release and the list of live scripts.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// ---- The script file, little-endian, used in place ----

struct ScrFileHeader {
  uint8_t unused0[8];
  char magic[4];           // "FLW0"
  uint8_t unused1[4];
  int32_t sectionCount;
  int16_t localIntCount;   // 0 to 255
  int16_t localFloatCount; // 0 to 127
  uint8_t unused2[8];
};
static_assert(sizeof(ScrFileHeader) == 32 && offsetof(ScrFileHeader, magic) == 8 &&
              offsetof(ScrFileHeader, sectionCount) == 16 && offsetof(ScrFileHeader, localIntCount) == 20 &&
              offsetof(ScrFileHeader, localFloatCount) == 22);

struct ScrSectionEntry {
  uint32_t type;           // kScrSection*
  uint32_t elementSize;    // not read
  int32_t count;
  int32_t offset;          // from the start of the image
};
static_assert(sizeof(ScrSectionEntry) == 16);

constexpr uint32_t kScrSectionProcedures = 0;
constexpr uint32_t kScrSectionLabels = 1;
constexpr uint32_t kScrSectionCode = 2;
constexpr uint32_t kScrSectionMessages = 3;
constexpr uint32_t kScrSectionStrings = 4;

// A procedure or label table row.
struct ScrNameEntry {
  char name[24];
  uint32_t index;          // instruction index into the code
  uint8_t unused[4];
};
static_assert(sizeof(ScrNameEntry) == 32 && offsetof(ScrNameEntry, index) == 24);

// ---- The running script's record (252 bytes in the game heap) ----

constexpr int kScrStackEntries = 27;
constexpr int kScrReturnRegister = 27;

struct ScrProcessRecord {
  char name[24];             // the running procedure
  int32_t pc;                // index of the next instruction
  int32_t depth;             // 0 to 27
  uint8_t types[28];         // entry 27 is the return register
  int32_t values[28];
  GuestAddress image;
  GuestAddress sectionTable;
  GuestAddress procedures;
  GuestAddress labels;
  GuestAddress code;
  GuestAddress messages;
  GuestAddress strings;
  int32_t procIndex;
  int32_t mesHandle;         // -1 when the script has none
  int32_t yieldCount;        // frames in which the script yielded
  int32_t cmdTimer;          // frames the current command has waited
  GuestAddress ownedCopy;    // a copy of the image freed at release
  GuestAddress localInts;
  GuestAddress localFloats;
  GuestAddress task;         // 0 for a script driven by its owner
  GuestAddress prev;         // script list
  GuestAddress next;
  GuestAddress userData;
  // Mend: the image's length in bytes, in the first reserved word, so that every read of the
  // file is bounded by the file (the console bounded nothing).
  uint32_t imageBytes;
  uint8_t reserved[4];
};
static_assert(sizeof(ScrProcessRecord) == 252);
static_assert(offsetof(ScrProcessRecord, pc) == 24 && offsetof(ScrProcessRecord, depth) == 28 &&
              offsetof(ScrProcessRecord, types) == 32 && offsetof(ScrProcessRecord, values) == 60 &&
              offsetof(ScrProcessRecord, image) == 172 && offsetof(ScrProcessRecord, sectionTable) == 176 &&
              offsetof(ScrProcessRecord, procedures) == 180 && offsetof(ScrProcessRecord, labels) == 184 &&
              offsetof(ScrProcessRecord, code) == 188 && offsetof(ScrProcessRecord, messages) == 192 &&
              offsetof(ScrProcessRecord, strings) == 196 && offsetof(ScrProcessRecord, procIndex) == 200 &&
              offsetof(ScrProcessRecord, mesHandle) == 204 && offsetof(ScrProcessRecord, yieldCount) == 208 &&
              offsetof(ScrProcessRecord, cmdTimer) == 212 && offsetof(ScrProcessRecord, ownedCopy) == 216 &&
              offsetof(ScrProcessRecord, localInts) == 220 && offsetof(ScrProcessRecord, localFloats) == 224 &&
              offsetof(ScrProcessRecord, task) == 228 && offsetof(ScrProcessRecord, prev) == 232 &&
              offsetof(ScrProcessRecord, next) == 236 && offsetof(ScrProcessRecord, userData) == 240 &&
              offsetof(ScrProcessRecord, imageBytes) == 244);

// The script list's words: live count, head and tail.
constexpr GuestAddress kScrListCount = 0x7CE57C;
constexpr GuestAddress kScrListHead = 0x7CE580;
constexpr GuestAddress kScrListTail = 0x7CE584;

// ---- Starting, running and releasing ----

// Every start takes the image's length in bytes (`imageBytes`) beside the image: the loader and
// the interpreter read nothing of the file outside it (a departure: the console passed none).
ScrProcessRecord* scrStartScript(void* image, uint32_t imageBytes, void* sectionTable, void* procedures, void* labels,
                                 void* code, void* messages, void* strings, int32_t procIndex);
ScrProcessRecord* scrStartScript2(void* image, uint32_t imageBytes, int32_t procIndex);
ScrProcessRecord* scrStartScriptFirstPrcd(void* image, uint32_t imageBytes);
KwlnTask* scrCreateTaskFromHeader(uint32_t priority, void* image, uint32_t imageBytes, int32_t procIndex);
KwlnTask* scrCreateTaskFromScriptMemory(uint32_t priority, const void* image, uint32_t length, int32_t procIndex);
KwlnTask* scrCreateTask(uint32_t priority, void* image, uint32_t imageBytes, void* sectionTable, void* procedures,
                        void* labels, void* code, void* messages, void* strings, int32_t procIndex);
// The update function of every script task: 0 while the script runs, 0xFFFFFFFF once it ended.
GuestAddress scrScriptProcess(KwlnTask* task);
void scrDestroyTask(KwlnTask* task);
void scrReleaseScript(ScrProcessRecord* record);
// Ends every live script except the battle's current script.
void scrAllReleaseScript();
int32_t scrFindPrcdIdxByName(const void* image, uint32_t imageBytes, const char* name);
void scrSetUserData(KwlnTask* task, void* pointer);
// Runs a script driven by its owner: 1 yielded, 2 ended.
int32_t scrForceTraceCode(ScrProcessRecord* record);

// Whether `bytes` bytes from guest address `at` lie inside the image of `imageBytes` bytes that
// starts at guest address `image`.
inline bool scrImageHolds(GuestAddress image, uint32_t imageBytes, GuestAddress at, uint64_t bytes) {
  return at >= image && at - image <= imageBytes && bytes <= imageBytes - (at - image);
}

// The record at a guest address (null for 0).
inline ScrProcessRecord* scrRecordAt(GuestAddress a) { return a ? qz_guest_ptr<ScrProcessRecord>(a) : nullptr; }

// ---- Calls into later subsystems ----

// The script subsystem reaches the message manager, the battle core, the engine's random
// generator and the event flags through this table, so that tests can put stand-ins in place.
struct ScrCallees {
  int32_t (*mesInitialize)(void* messageImage, uint32_t size);  // the message section's bytes
  void (*mesChangeWindowType)(int32_t handle, int32_t type, int32_t value);
  void (*mesDestroyHandle)(int32_t handle);
  int32_t (*isBattleScript)(ScrProcessRecord* record);
  uint32_t (*random)();
  int32_t (*isFlagSet)(int32_t flag);
  void (*setFlagOn)(int32_t flag);
  void (*clearFlag)(int32_t flag);
};
const ScrCallees& scrCallees();
// Puts a table of stand-ins in place; null restores the real callees.
void scrUseCallees(const ScrCallees* callees);

// A script fault the game only asserts on and that is refused here: the game's report, then a
// line on standard error naming the script (null when none), since the game's hooks print nothing.
void scrReportRefused(const ScrProcessRecord* record, const char* sourcePath, int line, const char* what);
// Whether a refusal of `record` reported now would write its text (a long run of one script's
// refusals is cut short), so that a caller formats the text only then.
bool scrRefusalShown(const ScrProcessRecord* record);
