// The accessors of the event's cut-in sequence table.
#include "Event/evt_cutin_sequence.h"

#include "Event/evt_work.h"

namespace {

// Two steps can fail: the event may have no scene source, or the word at byte 84 of the source may
// be 0. Both give null, which the accessors turn into an answer of 0.
const EvtSequenceTable* table_of(const EvtWork* work) {
  if (!work->sceneSource) return nullptr;
  const GuestAddress t = qz_guest_read32(work->sceneSource + kEvtSceneSourceSequenceTable);
  return t ? qz_guest_ptr<EvtSequenceTable>(t) : nullptr;
}

// The entry of the work's sequence index, or null.
const EvtSequenceEntry* current(const EvtWork* work) {
  const EvtSequenceTable* t = table_of(work);
  if (!t || work->sequenceIndex < 0 || work->sequenceIndex >= t->count) return nullptr;
  // Entries are 140 bytes apart, so index 2 lies 280 bytes past the first. The index was checked
  // against the count just above.
  return qz_guest_ptr<EvtSequenceEntry>(t->entries + static_cast<uint32_t>(work->sequenceIndex) * sizeof(EvtSequenceEntry));
}

bool in_list(int32_t n) { return n >= 0 && n < kEvtSequenceListEntries; }

}  // namespace

int32_t evtCutinGetSequenceIndex(EvtWork* work) { return work->sequenceIndex; }
// Stores the index unchecked; one outside the table shows up later, when the entry accessors
// answer 0.
void evtCutinSetSequenceIndex(EvtWork* work, int32_t index) { work->sequenceIndex = index; }

int32_t evtCutinGetSequenceCount(EvtWork* work, int32_t* count) {
  // Asks for the table and not the current entry, so the count can be had even while the index is
  // out of range.
  const EvtSequenceTable* t = table_of(work);
  if (!t) return 0;
  *count = t->count;
  return 1;
}

// Counts 16-bit words from the start of the entry, so 0 to 4 are the message offsets and 5 would
// already read the first id.
int32_t evtCutinGetSequenceValue(EvtWork* work, int32_t n, uint16_t* out) {
  const EvtSequenceEntry* e = current(work);
  if (!e) return 0;
  // n is not checked: every caller passes 0 to 4.
  *out = *qz_guest_ptr<uint16_t>(qz_h2g(e) + 2 * static_cast<uint32_t>(n));
  return 1;
}

int32_t evtCutinGetSequenceByte(EvtWork* work, int32_t n, int32_t* out) {
  const EvtSequenceEntry* e = current(work);
  if (!e || !in_list(n)) return 0;
  *out = e->icons[n];
  return 1;
}

int32_t evtCutinGetSequencePair(EvtWork* work, int32_t n, int32_t* a, int32_t* b) {
  const EvtSequenceEntry* e = current(work);
  if (!e || !in_list(n)) return 0;
  *a = e->motions[n][0];
  *b = e->motions[n][1];
  return 1;
}

int32_t evtCutinGetSequenceIds(EvtWork* work, int32_t* a, int32_t* b, int32_t* c) {
  const EvtSequenceEntry* e = current(work);
  if (!e) return 0;
  *a = e->ids[0];
  *b = e->ids[2];
  *c = e->ids[4];
  return 1;
}

int32_t evtCutinGetSequenceQuad(EvtWork* work, int32_t n, int32_t* k0, int32_t* k1, int32_t* k2, int32_t* k3) {
  const EvtSequenceEntry* e = current(work);
  if (!e || !in_list(n)) return 0;
  *k0 = e->koma[n][0];
  *k1 = e->koma[n][1];
  *k2 = e->koma[n][2];
  *k3 = e->koma[n][3];
  return 1;
}
