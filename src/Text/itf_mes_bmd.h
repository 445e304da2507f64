// Message files (.bmd): header, record table, speaker block, records and the relocation stream.
// An image is relocated in place the first time it is bound; after that it is only read.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// Header words (offsets from the image start).
constexpr uint32_t kBmdMagicOffset = 8;
constexpr uint32_t kBmdRelocOffset = 16;
constexpr uint32_t kBmdRelocLength = 20;
constexpr uint32_t kBmdRecordCount = 24;
constexpr uint32_t kBmdRelocated = 28;
constexpr uint32_t kBmdHeaderSize = 32;  // pointers are relative to this offset
constexpr uint32_t kBmdMagicMsg0 = 0x3047534D;  // "MSG0"; "MSG1" differs in bit 24 only

// A record-table entry and the two record kinds.
struct BmdRecordEntry {
  uint32_t kind;  // 0 message, 1 selection
  GuestAddress record;
};
static_assert(sizeof(BmdRecordEntry) == 8);
constexpr uint32_t kBmdMessageRecord = 0;
constexpr uint32_t kBmdSelectionRecord = 1;
constexpr uint32_t kBmdPageCount = 24;      // i16 in a message record
constexpr uint32_t kBmdSpeaker = 26;        // u16 in a message record
constexpr uint32_t kBmdPages = 28;          // u32 x P
constexpr uint32_t kBmdOptionCount = 26;    // i16 in a selection record
constexpr uint32_t kBmdOptions = 32;        // u32 x M
constexpr uint16_t kBmdNoSpeaker = 0xFFFF;

int32_t itfMesMngCheckBmdMagic(GuestAddress image);
int32_t itfMesRecordCount(GuestAddress image);
// Relocation stream decoder: the cursor starts on `firstWord`; every code adds `base`.
void itfMesApplyRelocs(GuestAddress firstWord, GuestAddress base, GuestAddress stream, int32_t length);
// Relocates the image once (the flag at offset 28 records it).
void itfMesRecordFixup(GuestAddress image);
// The bind form for a known image size: the stream, every relocated pointer, the record kinds,
// page and option counts and speaker ids are checked first; a bad image is refused with one line
// on stderr and -1, with no guest word changed. 0 when the image is (or already was) relocated.
int32_t itfMesRecordFixupSized(GuestAddress image, uint32_t size);
// Record-table entry n of an image (no range check) and the speaker block.
GuestAddress itfMesRecordEntryOf(GuestAddress image, int32_t n);
GuestAddress itfMesRecordTail(GuestAddress image);
// Page text of a message record, or 0 outside 0..P-1.
GuestAddress itfMesRecordTextAt(GuestAddress messageRecord, int32_t page);
// The message-font pointer of an image: the speaker block's third word in "MSG1", else 0.
GuestAddress itfMesRecordFont(GuestAddress image);
// Speaker name of a message record: 0 for none; bit 15 takes variable slot (speaker & 0x7FFF)
// through `variableText` (0 when the slot is outside 0..31); otherwise the speaker-name table.
GuestAddress itfMesSpeakerText(GuestAddress image, uint16_t speaker, GuestAddress (*variableText)(void*, int32_t),
                               void* object);
