// The packed parameter table of a disc archive member and its unpacked form in guest memory: a
// header word, numbered zero-terminated text entries and a block of command bytes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// The packed table as it lies in the member, all words little-endian.
struct ParamTableImage {
  uint32_t header;
  uint32_t commandOffset;
  uint32_t commandSize;
  uint32_t count;
  uint32_t sizesOffset;  // one byte per entry: the bytes it takes in the text block
  uint32_t textOffset;
  uint32_t textSize;
};
static_assert(sizeof(ParamTableImage) == 28);

// The unpacked table: these five words, then the entry address table, the text block copy and
// the command block copy, each starting at a multiple of 4.
struct ParamTable {
  uint32_t header;
  int32_t count;
  GuestAddress entries;
  GuestAddress text;
  GuestAddress commands;
};
static_assert(sizeof(ParamTable) == 20 && offsetof(ParamTable, commands) == 16);

constexpr uint32_t kParamTableAllocHint = 0x40000;

// Unpacks a member of `size` bytes into one block of the engine allocator; null when the image
// cannot be a table (its blocks lie outside the member) or no memory is left.
ParamTable* func_00279940(const void* image, uint32_t size);
void func_00279ac0(ParamTable* table);
int32_t brpParamReadWord1(const ParamTable* table);
GuestAddress brpParamReadWord4(const ParamTable* table);
// Entry n's text, 0 for an index outside the table.
GuestAddress brpParamGetEntry(const ParamTable* table, int32_t n);
