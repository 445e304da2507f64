// Memory-card sequences: small state machines over the card calls, stepped once per frame by
// their caller. Each step function returns 0 while it works and a result code when it is done
// or needs the caller. One sequence runs at a time: they share the work words below.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// Work words (guest memory, zero at start).
// The carry-over mode word (kDatCarryOverModeWord) selects the earlier edition's folders.
constexpr GuestAddress kMemcardAreaPassWord = 0x7CE010;   // boot-area pass: 0 "...SaveG", 1 "...Save"
constexpr GuestAddress kMemcardCheckRequestWord = 0x7CE01C;
constexpr GuestAddress kMemcardScanTableWord = 0x7CE020;
constexpr GuestAddress kMemcardPortWord = 0x7CE024;
constexpr GuestAddress kMemcardBufferWord = 0x7CE028;
constexpr GuestAddress kMemcardCountOutWord = 0x7CE02C;
constexpr GuestAddress kMemcardSizeWord = 0x7CE030;
constexpr GuestAddress kMemcardSlotWord = 0x7CE034;
constexpr GuestAddress kMemcardFileWord = 0x7CE038;
constexpr GuestAddress kMemcardStepWord = 0x7CE03C;
constexpr GuestAddress kMemcardEntry = 0x846C80;  // directory entry; u32 size at offset 16
constexpr GuestAddress kMemcardPath = 0x846DA0;   // path of the current operation
constexpr uint32_t kMemcardPathBytes = 256;
constexpr GuestAddress kMemcardInfo = 0x846EA0;   // {card type, formatted, free clusters}
constexpr GuestAddress kMemcardMountParam = 0x846EB0;
constexpr GuestAddress kMemcardIconSys = 0x846780;
constexpr uint32_t kMemcardIconSysBytes = 964;
// What a load may read: the data bytes of the flow's card buffer.
constexpr uint32_t kMemcardLoadCapacity = 131072;
constexpr int32_t kMemcardSlots = 16;
// The slot scan's table: 16 presence words, then 16 summary headers of 52 bytes.
constexpr uint32_t kMemcardHeaderBytes = 52;
constexpr uint32_t kMemcardScanTableBytes = 16 * 4 + 16 * kMemcardHeaderBytes;

// Result codes.
constexpr int32_t kMcResultExists = 1, kMcResultUnformatted = 2, kMcResultExchanged = 3,
                  kMcResultFormatted = 4, kMcResultMkdir = 5, kMcResultDone = 100,
                  kMcResultNotCard = -1, kMcResultNoFormat = -2, kMcResultFailed = -3,
                  kMcResult9001 = -4, kMcResultAccess = -5, kMcResultNoSpace = -6,
                  kMcResultUnexpected = -7, kMcResultNoSave = -8, kMcResultInfoCode = -9;

void H_Memcard_Init();
// The completion poll with its rule: 1 when an operation finished (its kind, its code and whether
// it succeeded stored), else -1. A read or write succeeds with a result of 0 or more, any other
// kind with 0; a failure's code is the low 16 bits of a negative result, or the positive result.
int32_t H_Memcard_PollCommand(int32_t* kind, int32_t* code, int32_t* success);

void H_Memcard_BeginSave(int32_t slot, const void* image, int32_t size);
int32_t H_Memcard_StepSave();
void H_Memcard_SetSeqMode4();  // format the card, then make the folder
void H_Memcard_SetSeqMode9();  // overwrite: make the folder and write the files again
void H_Memcard_BeginLoad(int32_t slot, void* buffer, void* count_out);
int32_t H_Memcard_StepLoad();
void H_Memcard_BeginSlotScan(void* table);
int32_t H_Memcard_StepSlotScan();
int32_t H_Memcard_CheckCard();
void H_Memcard_SetAbort();
void H_Memcard_Reset();
int32_t H_Memcard_StepBootAreaCheck();
void H_Memcard_SetSlot(int32_t slot);
int32_t H_Memcard_StepSlotAreaCheck();

// The 964-byte "icon.sys" of a slot into `out` (as the save writes it).
void H_Memcard_BuildIconSys(int32_t slot, uint8_t* out);
