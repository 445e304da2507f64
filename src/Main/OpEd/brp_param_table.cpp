// The parameter table reader: unpacks a packed table into one guest block and reads its entries.
#include "Main/OpEd/brp_param_table.h"

#include <cstring>

#include "sg/sg_memory.h"

namespace {

uint32_t align4(uint32_t n) { return (n + 3u) & ~3u; }

bool inside(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

}  // namespace

ParamTable* func_00279940(const void* image, uint32_t size) {
  // Mend: the member comes from the disc; every block is checked against it, and a table whose
  // blocks or entry sizes reach past them is refused instead of read beyond the member.
  if (!image || size < sizeof(ParamTableImage)) return nullptr;
  ParamTableImage h;
  std::memcpy(&h, image, sizeof h);
  if (!inside(h.commandOffset, h.commandSize, size) || !inside(h.sizesOffset, h.count, size) ||
      !inside(h.textOffset, h.textSize, size))
    return nullptr;
  const auto* bytes = static_cast<const uint8_t*>(image);
  uint64_t used = 0;
  for (uint32_t i = 0; i < h.count; ++i) used += bytes[h.sizesOffset + i];
  if (used > h.textSize) return nullptr;

  // Mend: a zero byte follows the text copy and two follow the command copy, so that a last
  // entry without its terminator, or a command block without its end command (or the argument
  // of its last command), still ends inside the block.
  const uint32_t entriesAt = sizeof(ParamTable);
  const uint32_t textAt = align4(entriesAt + 4 * h.count);
  const uint32_t commandsAt = align4(textAt + h.textSize + 1);
  const uint64_t total = uint64_t(commandsAt) + h.commandSize + 2;
  if (total > 0xFFFFFFFFu) return nullptr;
  auto* block = static_cast<uint8_t*>(sg_malloc(static_cast<uint32_t>(total), kParamTableAllocHint));
  if (!block) return nullptr;
  const GuestAddress base = qz_h2g(block);
  auto* t = reinterpret_cast<ParamTable*>(block);
  t->header = h.header;
  t->count = static_cast<int32_t>(h.count);
  t->entries = base + entriesAt;
  t->text = base + textAt;
  t->commands = base + commandsAt;
  std::memcpy(block + textAt, bytes + h.textOffset, h.textSize);
  block[textAt + h.textSize] = 0;
  std::memcpy(block + commandsAt, bytes + h.commandOffset, h.commandSize);
  block[commandsAt + h.commandSize] = block[commandsAt + h.commandSize + 1] = 0;
  GuestAddress entry = t->text;
  for (uint32_t i = 0; i < h.count; ++i) {
    qz_guest_write32(t->entries + 4 * i, entry);
    entry += bytes[h.sizesOffset + i];
  }
  return t;
}

void func_00279ac0(ParamTable* table) { sg_free(table); }

int32_t brpParamReadWord1(const ParamTable* table) { return table ? table->count : 0; }

GuestAddress brpParamReadWord4(const ParamTable* table) { return table ? table->commands : 0; }

GuestAddress brpParamGetEntry(const ParamTable* table, int32_t n) {
  // Mend: an index outside the table gives no text instead of a word past the entry table.
  if (!table || n < 0 || n >= table->count) return 0;
  return qz_guest_read32(table->entries + 4 * static_cast<uint32_t>(n));
}
