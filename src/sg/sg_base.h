// The engine's small base services: the error record and the core error tables, growable
// arrays, the string-function table with the engine's own string helpers, and the chunk-group and
// colour modules.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "platform/runtime/registry.h"
#include "sg/sg.h"

// The engine's global record; a core module's data lies at this address plus its data offset.
constexpr GuestAddress kSgEngineGlobals = 0x960070;

// ---- Errors ----
constexpr GuestAddress kSgErrorOffsetWord = 0x7CE8D0;
constexpr GuestAddress kSgErrorOpenCount = 0x7CE8D4;
constexpr int32_t kSgErrorNone = static_cast<int32_t>(0x80000000u);
// Core error codes (bit 31 set) and the plug-in id the core's own codes go with.
constexpr int32_t kSgErrBadOpen = static_cast<int32_t>(0x80000002u);
constexpr int32_t kSgErrBadParam = static_cast<int32_t>(0x80000003u);
constexpr int32_t kSgErrBadVersion = static_cast<int32_t>(0x80000004u);
constexpr int32_t kSgErrNoMemory = static_cast<int32_t>(0x80000013u);
constexpr int32_t kSgErrNullPointer = static_cast<int32_t>(0x80000016u);
constexpr int32_t kSgErrPluginInit = static_cast<int32_t>(0x80000017u);
constexpr int32_t kSgErrRead = static_cast<int32_t>(0x8000001Au);
constexpr int32_t kSgErrWrite = static_cast<int32_t>(0x8000001Cu);
constexpr int32_t kSgCorePlugin = 1;
constexpr int kSgCoreErrorCount = 31;

void* qzsg__sgErrorOpen(void* instance, int32_t offset, int32_t size);
void* qzsg__sgErrorClose(void* instance, int32_t offset, int32_t size);
SgError* qzsg_SgErrorGet(SgError* out);
int32_t qzsg__rwerror(int32_t code);
void qzsg_rwcReportError(int32_t plugin, int32_t code);
// The core tables: guest addresses of the message texts and the code names.
extern GuestAddress qzsg_rw_errcomstr[kSgCoreErrorCount];
extern GuestAddress qzsg_rw_errcomcstr[kSgCoreErrorCount];

// ---- Growable arrays ----
struct SgSList {
  GuestAddress entries;
  int32_t numElementsFilled;
  int32_t numElementsAlloced;
  uint32_t entrySize;
};
static_assert(sizeof(SgSList) == 16);

SgSList* qzsg__sgSListCreate(uint32_t entrySize, uint32_t hint);
void* qzsg__sgSListGetNewEntry(SgSList* list, uint32_t hint);
SgSList* qzsg__sgSListDestroyEndEntries(SgSList* list, int32_t n);
int qzsg__sgSListDestroy(SgSList* list);
int qzsg__sgSListDestroyArray(void* block);
int32_t qzsg__sgSListGetNumEntries(void* list);
void* qzsg__sgSListGetEntry(const SgSList* list, int32_t i);
void* qzsg__sgSListGetArray(const SgSList* list);
void* qzsg__sgSListGetEnd(const SgSList* list);
// By guest address: empty (entries kept); reserve n entries at the end (the first, or 0); the
// array while entries are in use (else 0); destroy handing an in-use array to the caller.
void FUN_004c1e60(GuestAddress list);
GuestAddress func_004c1f70(GuestAddress list, int32_t n, uint32_t hint);
GuestAddress func_004c2090(GuestAddress list);
GuestAddress func_004c2130(GuestAddress list);
// The platform path fill: triangulates and draws a path with a brush.
int func_0046bd00(GuestAddress path, GuestAddress brush);
// A drawing-driver standard function: stores the value into the word; 1.
int func_004d9510(GuestAddress word, uint32_t value);

// ---- Strings ----
constexpr GuestAddress kSgStringTable = 0x960134;  // 17 guest function words
enum SgStringSlot : uint32_t {
  kSgStrSprintf = 0,
  kSgStrVsprintf,
  kSgStrCpy,
  kSgStrNCpy,
  kSgStrCat,
  kSgStrNCat,
  kSgStrRChr,
  kSgStrChr,
  kSgStrStr,
  kSgStrCmp,
  kSgStrNCmp,
  kSgStrICmp,
  kSgStrLen,
  kSgStrUpr,
  kSgStrLwr,
  kSgStrTok,
  kSgStrSscanf,
  kSgStringSlots
};
inline GuestAddress sg_string_slot(SgStringSlot slot) { return qz_guest_read32(kSgStringTable + 4 * slot); }

int qzsg__sgStringOpen();
int qzsg__sgStringClose();
int qzsg__sgStringDestroy(void* text);
int32_t qzsg_StrICmp(const char* a, const char* b);
char* qzsg_StrUpr(char* text);
char* qzsg_StrLwr(char* text);
char* qzsg_StrChr(const char* text, int32_t c);
char* qzsg_StrRChr(const char* text, int32_t c);

// ---- Chunk groups and colours ----
constexpr GuestAddress kSgChunkGroupOffsetWord = 0x7CE918;
constexpr GuestAddress kSgChunkGroupOpenCount = 0x7CE91C;
constexpr GuestAddress kSgChunkGroupFreeListRecord = 0x960010;
constexpr GuestAddress kSgChunkGroupEntriesPerBlock = 0x7CDD58;
constexpr GuestAddress kSgChunkGroupBlocksAtOnce = 0x7CDD5C;
constexpr GuestAddress kSgColorOpenCount = 0x7CE7F4;
void* qzsg__sgChunkGroupOpen(void* instance, int32_t offset, int32_t size);
void* qzsg__sgChunkGroupClose(void* instance, int32_t offset, int32_t size);
void* qzsg__sgColorOpen(void* instance, int32_t offset, int32_t size);
void* qzsg__sgColorClose(void* instance, int32_t offset, int32_t size);

// The guest function address of a host function with its signature (for the engine's callback words).
template <class F>
GuestAddress sg_host_fn(F* f, const char* signature) {
  return qz_fn_h2g_sig(reinterpret_cast<const void*>(f), signature);
}

// Records {plug-in id, code} in the error record (the engine's usual failure report).
inline void sg_error(int32_t plugin, int32_t code) {
  const SgError e{plugin, code};
  qzsg_SgErrorSet(&e);
}
