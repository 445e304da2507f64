// The event's cut-in sequence table: the variants of an event, one 140-byte entry each, from the
// external reference table of its first scene file, selected by the work's sequence index.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct EvtWork;

// The table's 16-byte head; the binding of the scene sets `entries` to the table's byte 16.
struct EvtSequenceTable {
  uint16_t unused0;
  uint16_t count;
  GuestAddress entries;
  uint8_t unused8[8];
};
static_assert(sizeof(EvtSequenceTable) == 16 && offsetof(EvtSequenceTable, entries) == 4);

// One sequence entry.
struct EvtSequenceEntry {
  uint16_t messageOffsets[5];  // 0xFFFF: none
  uint16_t ids[6];             // the default npcs at ids[0], ids[2], ids[4]
  uint8_t icons[10];
  uint8_t motions[10][2];
  uint16_t koma[10][4];        // character, face, outfit, panel kind
  uint8_t unused132[8];
};
static_assert(sizeof(EvtSequenceEntry) == 140 && offsetof(EvtSequenceEntry, icons) == 22 &&
              offsetof(EvtSequenceEntry, motions) == 32 && offsetof(EvtSequenceEntry, koma) == 52);

// Byte offset, in the bound scene source, of the word holding the sequence table's address: the
// last of file 1's table words, after its template block, header, table of contents and the
// tables of types 1, 2, 10, 11, 12, 3, 9, 7, 8, 6, 22 and 23.
constexpr uint32_t kEvtSceneSourceSequenceTable = 84;
constexpr int32_t kEvtSequenceListEntries = 10;

int32_t evtCutinGetSequenceIndex(EvtWork* work);
void evtCutinSetSequenceIndex(EvtWork* work, int32_t index);
// Each answers 1 with the values written, or 0 with nothing written when the event has no scene
// source, no sequence table or a sequence index outside the table.
int32_t evtCutinGetSequenceCount(EvtWork* work, int32_t* count);
int32_t evtCutinGetSequenceValue(EvtWork* work, int32_t n, uint16_t* out);
int32_t evtCutinGetSequenceByte(EvtWork* work, int32_t n, int32_t* out);
int32_t evtCutinGetSequencePair(EvtWork* work, int32_t n, int32_t* a, int32_t* b);
int32_t evtCutinGetSequenceIds(EvtWork* work, int32_t* a, int32_t* b, int32_t* c);
int32_t evtCutinGetSequenceQuad(EvtWork* work, int32_t n, int32_t* k0, int32_t* k1, int32_t* k2, int32_t* k3);
