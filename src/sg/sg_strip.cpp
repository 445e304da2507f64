// The bin stripper: edges and bins of a run, strip growing with trial passes or the exhaustive
// search, joining a run's strips into one, and the strip generators built on them.
#include "sg/sg_strip.h"

#include <climits>
#include <cstring>

#include "platform/runtime/bindings.h"
#include "sg/sg_base.h"

namespace {

// Address 0 and the null pointer stand for each other in these helpers, so list walks and edge
// lookups can pass a missing link straight through without a test of their own.
TriStripBinEntry* entry_at(GuestAddress a) { return a ? qz_guest_ptr<TriStripBinEntry>(a) : nullptr; }
TriStripEdge* edge_at(GuestAddress a) { return a ? qz_guest_ptr<TriStripEdge>(a) : nullptr; }
TriStripStrip* strip_at(GuestAddress a) { return a ? qz_guest_ptr<TriStripStrip>(a) : nullptr; }
GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }
uint16_t* indices(const TriStripStrip* s) { return qz_guest_ptr<uint16_t>(s->indices); }
// Nothing is checked against the capacity here; whoever creates a strip must reserve enough for
// the worst case. The value is cut to 16 bits.
void append(TriStripStrip* s, uint32_t v) { indices(s)[s->count++] = static_cast<uint16_t>(v); }

// The list exists only while generate runs: it stores the handle before the first strip is made
// and clears it after the last one is freed. strip_new and strip_free depend on that.
SgFreeList* strip_list() { return qz_guest_ptr<SgFreeList>(sg_mesh_globals()->stripFreeList); }

// Whether the entry counts as used in the mode's sense.
bool taken(const TriStripBinEntry* e, int32_t mode) { return mode == kTriStripCommit ? e->used : e->trial; }
// The edge's first triangle not taken in the mode, else its second, else null.
TriStripBinEntry* open_side(const TriStripEdge* e, int32_t mode) {
  // In a trial mode only the trial flag counts, so committed triangles are seen as taken only
  // because reset_trials copies used into trial first.
  if (!e) return nullptr;
  TriStripBinEntry* first = entry_at(e->first);
  if (first && !taken(first, mode)) return first;
  TriStripBinEntry* second = entry_at(e->second);
  if (second && !taken(second, mode)) return second;
  return nullptr;
}

// The bin is chosen by the neighbour count at this moment. The count must then stay unchanged
// until bin_remove, which uses it again to find the head word.
void bin_insert(GuestAddress* bins, TriStripBinEntry* e) {
  const GuestAddress self = g(e);
  e->next = bins[e->neighbours];
  e->prev = 0;
  if (TriStripBinEntry* head = entry_at(e->next)) head->prev = self;
  bins[e->neighbours] = self;
}
// The entry must be in a bin. With prev 0 it is taken for the head, and its bin's head word is
// overwritten with its next link; for an entry in no bin that would drop the whole list.
void bin_remove(GuestAddress* bins, TriStripBinEntry* e) {
  if (TriStripBinEntry* p = entry_at(e->prev)) p->next = e->next;
  else bins[e->neighbours] = e->next;
  if (TriStripBinEntry* n = entry_at(e->next)) n->prev = e->prev;
  e->next = e->prev = 0;
}

// A strip record from the call's strip free list with an index array of the capacity; null when
// memory ran out.
TriStripStrip* strip_new(uint32_t capacity) {
  auto* s = static_cast<TriStripStrip*>(sg_free_list_entry_alloc(strip_list(), kSgMeshGenHintTemp));
  if (!s) return nullptr;
  void* array = sg_malloc(capacity * 2, kSgMeshGenHintTemp);
  if (!array) {
    // The record goes back to the free list, so a failure here leaves nothing for the caller to
    // release.
    sg_free_list_entry_free(strip_list(), s);
    return nullptr;
  }
  *s = TriStripStrip{g(array), 0, capacity, 0};
  return s;
}
void strip_free(TriStripStrip* s) {
  if (!s) return;
  sg_free(qz_g2h(s->indices));
  sg_free_list_entry_free(strip_list(), s);
}
void strips_free(GuestAddress* head) {
  // The head moves on before the strip is freed, because the next link lives in the record being
  // released.
  while (TriStripStrip* s = strip_at(*head)) {
    *head = s->next;
    strip_free(s);
  }
}

// One run being stripped: its entries, edges, bins and the two working strips.
struct Run {
  Run(const SgpBuildMeshTriangle* t, uint32_t n, GuestAddress* head) : triangles(t), count(n), out(head) {}
  const SgpBuildMeshTriangle* triangles;
  uint32_t count;
  GuestAddress lists[2] = {0, 0};
  GuestAddress edgeHead = 0;
  GuestAddress* entries = nullptr;
  GuestAddress bins[4] = {0, 0, 0, 0};
  TriStripStrip* forward = nullptr;
  TriStripStrip* backward = nullptr;
  GuestAddress* out;  // the output list's head word
  // Counts the triangles already committed to strips; both strip builders stop when it reaches
  // count.
  uint32_t done = 0;

  TriStripBinEntry* entry(uint32_t i) const { return entry_at(entries[i]); }
  const uint16_t* vertices(const TriStripBinEntry* e) const { return triangles[e->triangle].vertIndex; }

  bool open() {
    entries = TriStripBinEntryArrayCreate(count, lists, &edgeHead, triangles);
    if (!entries) return false;
    // The neighbour counts are complete once the array exists, so each entry goes straight to its
    // final bin. Inserting at the head leaves the highest triangle index first in each bin.
    for (uint32_t i = 0; i < count; ++i) bin_insert(bins, entry(i));
    // Room for the worst case: the start triangle gives 3 indices and each further one at most 2,
    // so n triangles need 2n + 1. The backward strip starts with 2 and may get one index of
    // padding, which also stays within 2n + 1.
    forward = strip_new(2 * count + 2);
    backward = strip_new(2 * count + 2);
    return forward && backward;
  }
  void close() {
    strip_free(forward);
    strip_free(backward);
    // When entries is null, the create call has already freed its own partial work, so there is
    // nothing to destroy.
    if (entries) TriStripBinEntryArrayDestroy(count, lists, edgeHead, entries);
  }
  void reset_trials() {
    // Committed triangles must look taken to a trial as well, and marks left by an earlier trial
    // must go, or the next trial would stop at triangles that are still free.
    for (uint32_t i = 0; i < count; ++i) entry(i)->trial = entry(i)->used;
  }
  // Puts a finished strip at the head of the output list.
  void emit(TriStripStrip* s) {
    s->next = *out;
    *out = g(s);
  }

  // A triangle with no unused neighbours becomes a strip of its own.
  bool lone(TriStripBinEntry* t) {
    TriStripStrip* s = strip_new(3);
    if (!s) return false;
    for (int k = 0; k < 3; ++k) append(s, vertices(t)[k]);
    emit(s);
    // The flags are set directly instead of through qzsg_TriStripMarkTriUsed: with a neighbour
    // count of 0 there is no other triangle whose count or bin has to change.
    t->used = t->trial = 1;
    bin_remove(bins, t);
    ++done;
    return true;
  }

  // One pass from start edge c in the mode: grows T forward and, where the backward edge is open,
  // backward. In the commit mode the strip is emitted. Returns the triangles added besides T, or
  // -1 when memory ran out.
  int64_t pass(TriStripBinEntry* t, int c, int32_t mode) {
    reset_trials();
    const uint16_t* v = vertices(t);
    forward->count = 0;
    // Starting at c puts edge c between the first two indices and edge c + 1 between the last two.
    // The strip can therefore grow at its end over edge c + 1 and at its start over edge c.
    for (int k = 0; k < 3; ++k) append(forward, v[(c + k) % 3]);
    TriStripEdge* ahead = edge_at(t->edges[(c + 1) % 3]);
    TriStripEdge* behind = edge_at(t->edges[c]);
    qzsg_TriStripMarkTriUsed(t, bins, mode);
    const int32_t ahead_n = qzsg_TriStripFollow(forward, ahead, bins, nullptr, mode);
    int32_t behind_n = 0;
    // Tested only after the forward growth, which may have come round and taken the triangle
    // behind this edge.
    const bool back = open_side(behind, mode) != nullptr;
    if (back) {
      backward->count = 0;
      // The backward strip begins with the start edge reversed, so its last two indices span the
      // edge to cross, as qzsg_TriStripFollow expects. These two are left out when the halves are
      // put together.
      append(backward, indices(forward)[1]);
      append(backward, indices(forward)[0]);
      behind_n = qzsg_TriStripFollow(backward, behind, bins, nullptr, mode);
      // An even count keeps the start triangle at an even position, and so its facing. With
      // forward v0 v1 v2 and backward v1 v0 x, v0 is added; the result is v0 x v0 v1 v2, where v0
      // x v0 has no area and the start triangle begins at index 2.
      if (backward->count & 1) append(backward, indices(backward)[backward->count - 2]);
    }
    if (mode == kTriStripCommit) {
      // The backward strip's first two indices repeat the forward strip's start, hence the 2 less.
      const uint32_t n = back ? backward->count - 2 + forward->count : forward->count;
      TriStripStrip* s = strip_new(n);
      if (!s) return -1;
      if (back)
        for (uint32_t i = backward->count; i-- > 2;) append(s, indices(backward)[i]);
      for (uint32_t i = 0; i < forward->count; ++i) append(s, indices(forward)[i]);
      emit(s);
    }
    return int64_t{ahead_n} + behind_n;
  }

  TriStripBinEntry* first_binned() const {
    // Bin 0 is left out because both callers empty it through lone before they come here. Low bins
    // go first, so triangles with few ways left are used before they become isolated.
    for (int b = 1; b < 4; ++b)
      if (bins[b]) return entry_at(bins[b]);
    return nullptr;
  }

  // Strip building with one pass per strip, or three trial passes first.
  bool strip_tris(bool preprocess) {
    while (done < count) {
      // Checked again on every round, since each commit can lower neighbour counts and drop more
      // triangles into bin 0.
      if (bins[0]) {
        if (!lone(entry_at(bins[0]))) return false;
        continue;
      }
      TriStripBinEntry* t = first_binned();
      if (!t) break;  // every unused triangle sits in a bin; nothing left to strip
      int open_n[3];
      for (int k = 0; k < 3; ++k) {
        const TriStripEdge* e = edge_at(t->edges[k]);
        const TriStripBinEntry* f = entry_at(e->first);
        const TriStripBinEntry* s = entry_at(e->second);
        // The triangle itself is still unused and gives 1, so 2 means that the neighbour across
        // this edge is free too.
        open_n[k] = (f && !f->used) + (s && !s->used);
      }
      int start;
      // Start c grows forward over edge c + 1 and backward over edge c, so with two free edges the
      // choice lets both ends grow. With one free edge it lies ahead: counts 2, 1, 1 give start 2,
      // whose forward edge is (2 + 1) % 3 = 0.
      if (open_n[1] == 2 && open_n[2] == 2) start = 1;
      else if (open_n[0] == 2 && open_n[2] == 2) start = 2;
      else if (open_n[1] == 2 && open_n[0] == 2) start = 0;
      else if (open_n[1] < open_n[0]) start = open_n[2] < open_n[0] ? 2 : 1;
      else start = open_n[2] >= open_n[1] ? 1 : 0;
      // Counts the start triangle itself, as pass returns only the triangles added to it.
      ++done;
      int best_edge = start;
      int64_t best = 0;
      if (preprocess) {
        for (int p = 0; p < 3; ++p) {
          const int c = (start + p) % 3;
          // Modes 1 to 3 all work on the trial flags and leave the bins alone, so each start edge
          // is tried against the same state.
          const int64_t total = done + pass(t, c, p + 1);
          // Only a strictly larger total replaces the best, so on a tie the edge tried first
          // stays, beginning with the one chosen above.
          if (total > best) {
            best = total;
            best_edge = c;
          }
        }
      }
      const int64_t added = pass(t, best_edge, kTriStripCommit);
      if (added < 0) return false;
      done += static_cast<uint32_t>(added);
    }
    return true;
  }

  // Strip building that tries every binned triangle with every start edge.
  bool exhaustive() {
    while (done < count) {
      if (bins[0]) {
        if (!lone(entry_at(bins[0]))) return false;
        continue;
      }
      TriStripBinEntry* winner = nullptr;
      int winner_edge = 0;
      int64_t best = INT32_MIN;
      for (int b = 1; b < 4; ++b) {
        // The trials below change no bin links, so the list can be walked while they run; the
        // commit waits until all the loops are done.
        for (TriStripBinEntry* e = entry_at(bins[b]); e; e = entry_at(e->next)) {
          for (int k = 0; k < 3; ++k) {
            reset_trials();
            forward->count = 0;
            for (int i = 0; i < 3; ++i) append(forward, vertices(e)[(k + i) % 3]);
            e->trial = 1;
            const int32_t n = qzsg_TriStripFollow(forward, edge_at(e->edges[(k + 1) % 3]), bins, nullptr, 1);
            // A plain step adds one index and a turn two, so the score equals the added triangles
            // minus the turns minus 1. Five triangles with one turn give 3 + 6 = 9 indices and a
            // score of 10 + 2 - 9 = 3.
            const int64_t score = 2 * int64_t{n} + 2 - forward->count;
            // Ties keep the earlier find, which favours the lower bins. Only forward growth is
            // scored, though the commit below also grows backward.
            if (score > best) {
              best = score;
              winner = e;
              winner_edge = k;
            }
          }
        }
      }
      if (!winner) break;
      const int64_t added = pass(winner, winner_edge, kTriStripCommit);
      if (added < 0) return false;
      done += 1 + static_cast<uint32_t>(added);
    }
    return true;
  }
};

// One joined strip per material run: {index count, material, indices}.
struct RunResult {
  uint32_t count;
  GuestAddress material;
};

bool exhaustive_strip_tris(const SgpBuildMeshTriangle* triangles, uint32_t count, GuestAddress* head) {
  Run r(triangles, count, head);
  const bool ok = r.open() && r.exhaustive();
  // Runs after a failure too and frees whatever open managed to make. Finished strips are not
  // touched; they hang on head and belong to the caller.
  r.close();
  return ok;
}

// Strips and joins one material run into a result record; 0 when memory ran out.
GuestAddress strip_run(const GuestAddress* sorted, uint32_t n, int32_t preprocess, int32_t keepWinding,
                       bool exhaustive) {
  auto* tris = static_cast<SgpBuildMeshTriangle*>(sg_malloc(n * sizeof(SgpBuildMeshTriangle), kSgMeshGenHintTemp));
  if (!tris) return 0;
  // The triangles are copied into one block because the stripper addresses them by their index in
  // the run, while sorted holds scattered addresses.
  for (uint32_t i = 0; i < n; ++i) tris[i] = *qz_guest_ptr<const SgpBuildMeshTriangle>(sorted[i]);
  GuestAddress head = 0;
  GuestAddress result = 0;
  const bool built = exhaustive ? exhaustive_strip_tris(tris, n, &head) : TriStripStripTris(tris, n, &head, preprocess);
  if (built && TriStripJoin(&head, keepWinding)) {
    const TriStripStrip* joined = strip_at(head);
    const uint32_t count = joined ? joined->count : 0;
    auto* r = static_cast<RunResult*>(sg_malloc(sizeof(RunResult) + count * 2, kSgMeshGenHintTemp));
    if (r) {
      *r = RunResult{count, tris[0].material};
      // The 16-bit indices lie directly behind the record in the same block, so one free releases
      // both.
      if (count) std::memcpy(r + 1, indices(joined), count * 2);
      result = g(r);
    }
  }
  // Covers both outcomes: the single joined strip after success, or whatever strips were left on
  // the list after a failure.
  strips_free(&head);
  sg_free(tris);
  return result;
}

// The generator: sorts, strips and joins each material run, and lays the runs out as one header.
// Departure: every allocation is checked; a failure frees what the call made and gives null, so
// the unlock fails cleanly instead of writing through a null block.
SgpMeshHeader* generate(SgpBuildMesh* buildMesh, int32_t preprocess, int32_t keepWinding, bool exhaustive) {
  const uint32_t count = buildMesh->numTriangles;
  GuestAddress* sorted = sg_mesh_sorted_triangles(buildMesh);
  if (!sorted) {
    sg_error(kSgMeshGenPlugin, kSgErrNoMemory);
    return nullptr;
  }
  const uint32_t runs = sg_mesh_count_runs(sorted, count);
  if (!sg_mesh_count_fits(runs)) {
    sg_free(sorted);
    return nullptr;
  }
  // Zeroed, so the cleanup at the end can tell runs that were never reached from those with a
  // result. At least one slot is requested, so that null means failure even with no runs.
  auto* results = static_cast<GuestAddress*>(sg_calloc(runs ? runs : 1, 4, kSgMeshGenHintRunResults));
  SgFreeList* list = results ? qzsg_SgFreeListCreate(sizeof(TriStripStrip), static_cast<int32_t>(count / 10 + 5),
                                                     4, kSgMeshGenHintTemp)
                             : nullptr;
  bool ok = list != nullptr;
  uint64_t total = 0;
  if (ok) {
    // strip_new and strip_free reach their records through this global, so it has to be set before
    // the first strip_run.
    sg_mesh_globals()->stripFreeList = g(list);
    for (uint32_t run = 0, first = 0; ok && run < runs; ++run) {
      const GuestAddress material = qz_guest_ptr<const SgpBuildMeshTriangle>(sorted[first])->material;
      uint32_t n = 1;
      // Works only because the array is in material order: equal materials are adjacent, so
      // materials A A B give a run of 2 and then a run of 1.
      while (first + n < count && qz_guest_ptr<const SgpBuildMeshTriangle>(sorted[first + n])->material == material)
        ++n;
      results[run] = strip_run(sorted + first, n, preprocess, keepWinding, exhaustive);
      ok = results[run] != 0;
      if (ok) total += qz_guest_ptr<const RunResult>(results[run])->count;
      first += n;
    }
    // By now strip_run has freed every strip it made, and the results are blocks of their own, so
    // nothing still needed goes with the list.
    qzsg_SgFreeListDestroy(list);
    sg_mesh_globals()->stripFreeList = 0;
  }
  if (!ok) sg_error(kSgMeshGenPlugin, kSgErrNoMemory);
  SgpMeshHeader* header = ok ? sg_mesh_header_new(kSgMeshTriStrip, runs, total, true) : nullptr;
  if (header) {
    SgpMesh* meshes = sg_mesh_first(header);
    // The index data starts right behind the mesh array, one run after another. With runs of 5 and
    // 7 indices the second begins 10 bytes after the first, and total was 12 when the header was
    // sized.
    GuestAddress write = g(meshes + runs);
    for (uint32_t i = 0; i < runs; ++i) {
      const RunResult* r = qz_guest_ptr<const RunResult>(results[i]);
      meshes[i] = SgpMesh{write, r->count, r->material};
      std::memcpy(qz_g2h(write), r + 1, r->count * 2);
      write += r->count * 2;
    }
  }
  if (results)
    for (uint32_t i = 0; i < runs; ++i) sg_free(results[i] ? qz_g2h(results[i]) : nullptr);
  sg_free(results);
  sg_free(sorted);
  return header;
}

}  // namespace

// ---- Edges and bins ----

namespace {
// A new edge (a, b) of the triangle at the head of the edge list.
TriStripEdge* edge_new(SgFreeList* edges, GuestAddress* head, uint32_t a, uint32_t b, GuestAddress entry) {
  auto* e = static_cast<TriStripEdge*>(sg_free_list_entry_alloc(edges, kSgMeshGenHintResult));
  if (!e) return nullptr;
  *e = TriStripEdge{static_cast<uint16_t>(a), static_cast<uint16_t>(b), entry, 0, *head};
  *head = g(e);
  return e;
}
}  // namespace

TriStripEdge* TriStripAddEdge(SgFreeList* edges, GuestAddress* head, uint32_t a, uint32_t b, uint32_t triangle,
                              const GuestAddress* entries) {
  // The triangle's own slot in entries must already be filled, because its address goes into the
  // edge and its neighbour count is raised here.
  TriStripBinEntry* self = entry_at(entries[triangle]);
  for (TriStripEdge* e = edge_at(*head); e; e = edge_at(e->next)) {
    // Only an edge running the opposite way matches, which is how two triangles of the same
    // winding meet: (0,1,2) has 1 to 2 and (2,1,3) has 2 to 1. An edge in the same direction, or a
    // third triangle on a full edge, gets a new record and no neighbour.
    if (e->a == b && e->b == a && !e->second) {
      e->second = entries[triangle];
      // Both counts rise together, once per shared edge. With three edges a count stays within 0
      // to 3, matching the four bins.
      ++entry_at(e->first)->neighbours;
      ++self->neighbours;
      return e;
    }
  }
  return edge_new(edges, head, a, b, entries[triangle]);
}

GuestAddress* TriStripBinEntryArrayCreate(uint32_t count, GuestAddress* lists, GuestAddress* edgeHead,
                                          const SgpBuildMeshTriangle* triangles) {
  *edgeHead = 0;
  auto* entries = static_cast<GuestAddress*>(sg_calloc(count ? count : 1, 4, kSgMeshGenHintTemp));
  SgFreeList* entryList =
      entries ? qzsg_SgFreeListCreate(sizeof(TriStripBinEntry), static_cast<int32_t>(count), 4, kSgMeshGenHintResult)
              : nullptr;
  SgFreeList* edgeList =
      entryList ? qzsg_SgFreeListCreate(sizeof(TriStripEdge), static_cast<int32_t>(count / 2 + 1), 4,
                                        kSgMeshGenHintResult)
                : nullptr;
  // Stored before success is known, so that the destroy call on the failure path finds whichever
  // list was made.
  lists[0] = g(entryList);
  lists[1] = g(edgeList);
  bool ok = edgeList != nullptr;
  for (uint32_t i = 0; ok && i < count; ++i) {
    auto* e = static_cast<TriStripBinEntry*>(sg_free_list_entry_alloc(entryList, kSgMeshGenHintResult));
    ok = e != nullptr;
    if (!ok) break;
    std::memset(e, 0, sizeof *e);
    e->triangle = i;
    // Has to come before the edges are made, since TriStripAddEdge reads this slot.
    entries[i] = g(e);
    const uint16_t* v = triangles[i].vertIndex;
    // Departure: a triangle with a repeated vertex gets edges that no triangle shares (second
    // triangle itself), so it makes a strip of its own; a strip grown through it lost the
    // triangles beyond it.
    const bool degenerate = v[0] == v[1] || v[1] == v[2] || v[0] == v[2];
    for (int k = 0; ok && k < 3; ++k) {
      TriStripEdge* edge = degenerate ? edge_new(edgeList, edgeHead, v[k], v[(k + 1) % 3], entries[i])
                                      : TriStripAddEdge(edgeList, edgeHead, v[k], v[(k + 1) % 3], i, entries);
      // The neighbour counts are left at 0, so the triangle lands in bin 0 and is emitted by lone.
      // The filled second side also keeps later triangles from matching this edge.
      if (edge && degenerate) edge->second = entries[i];
      e->edges[k] = g(edge);
      ok = edge != nullptr;
    }
  }
  if (ok) return entries;
  TriStripBinEntryArrayDestroy(count, lists, *edgeHead, entries);
  *edgeHead = 0;
  return nullptr;
}

void TriStripBinEntryArrayDestroy(uint32_t count, GuestAddress* lists, GuestAddress firstEdge, GuestAddress* entries) {
  SgFreeList* entryList = lists[0] ? qz_guest_ptr<SgFreeList>(lists[0]) : nullptr;
  SgFreeList* edgeList = lists[1] ? qz_guest_ptr<SgFreeList>(lists[1]) : nullptr;
  // Also handles a partly built array: edges are reached through their list and entries through
  // the non-zero slots, and the two free lists go only after their records are back.
  for (GuestAddress e = firstEdge; e;) {
    TriStripEdge* edge = edge_at(e);
    e = edge->next;
    sg_free_list_entry_free(edgeList, edge);
  }
  if (entries)
    for (uint32_t i = 0; i < count; ++i)
      if (entries[i]) sg_free_list_entry_free(entryList, entry_at(entries[i]));
  if (edgeList) qzsg_SgFreeListDestroy(edgeList);
  if (entryList) qzsg_SgFreeListDestroy(entryList);
  sg_free(entries);
  lists[0] = lists[1] = 0;
}

TriStripEdge* qzsg_TriStripGetTriEdge(TriStripBinEntry* entry, uint32_t a, uint32_t b) {
  for (int k = 0; k < 3; ++k) {
    TriStripEdge* e = edge_at(entry->edges[k]);
    if (e && ((e->a == a && e->b == b) || (e->a == b && e->b == a))) return e;
  }
  return nullptr;
}
// The string gives the return type first and then one letter per parameter, p for a pointer and i
// for an integer; it has to change along with the function's signature.
QZ_HOSTFN(qzsg_TriStripGetTriEdge, "ppii");

int32_t qzsg_TriStripMarkTriUsed(TriStripBinEntry* entry, GuestAddress* bins, int32_t mode) {
  if (mode != kTriStripCommit) {
    entry->trial = 1;
    return 0;
  }
  // Set before the edges are examined, so the entry cannot be picked as its own neighbour when it
  // is the second side of an edge.
  entry->used = 1;
  bin_remove(bins, entry);
  for (int k = 0; k < 3; ++k) {
    const TriStripEdge* e = edge_at(entry->edges[k]);
    if (!e) continue;
    TriStripBinEntry* other = entry_at(e->first);
    if (!other || other == entry || other->used) {
      other = entry_at(e->second);
      if (other && other->used) other = nullptr;
    }
    // A neighbour always sits in the bin of its count; the guard keeps a count of 0 in bin 0.
    if (!other || !other->neighbours) continue;
    // The order matters: removal finds the bin by the old count and insertion by the new one. A
    // triangle that shares two edges with the entry passes here twice and moves down two bins.
    bin_remove(bins, other);
    --other->neighbours;
    bin_insert(bins, other);
  }
  return 0;
}
QZ_HOSTFN(qzsg_TriStripMarkTriUsed, "ippi");

int32_t qzsg_TriStripFollow(TriStripStrip* strip, TriStripEdge* edge, GuestAddress* bins, void*, int32_t mode) {
  int32_t added = 0;
  while (edge) {
    // The strip's last two indices must span this edge on every round; each way of continuing
    // below restores that.
    TriStripBinEntry* t = open_side(edge, mode);
    if (!t) break;
    qzsg_TriStripMarkTriUsed(t, bins, mode);
    ++added;
    int in = 0;
    while (in < 3 && t->edges[in] != g(edge)) ++in;
    if (in == 3) break;  // not one of t's edges: nothing to follow
    const TriStripEdge* after = edge_at(t->edges[(in + 1) % 3]);
    // Picks the corner of t opposite the edge just crossed. The following edge ends there in t's
    // winding, which is b if t created the record and a if the other triangle did. For t = (2,1,3)
    // entered over 2 to 1, the next edge is 1 to 3 and the corner is 3.
    const uint32_t a = after->first == g(t) ? after->b : after->a;
    const uint16_t* ix = indices(strip);
    TriStripEdge* u = qzsg_TriStripGetTriEdge(t, ix[strip->count - 1], a);
    // The edge between the last index and the new corner is where a strip continues with just one
    // more index, so it is preferred.
    if (open_side(u, mode)) {
      append(strip, a);
      edge = u;
      continue;
    }
    int at_u = -1;
    for (int k = 0; u && k < 3 && at_u < 0; ++k)
      if (t->edges[k] == g(u)) at_u = k;
    int third = 0;
    while (third == in || third == at_u) ++third;
    TriStripEdge* s = edge_at(t->edges[third]);
    // A turn is made only at an even count. A forward strip starts with 3 indices, so its first
    // added triangle cannot turn, while a backward strip starts with 2 and can. Otherwise the
    // triangle is still added, and growth ends with it.
    if (!open_side(s, mode) || (strip->count & 1)) {
      append(strip, a);
      break;
    }
    // With p q at the end and new corner a, the strip becomes p q p a: p q p has no area, q p a is
    // the triangle, and the last two indices now span the edge p a.
    append(strip, ix[strip->count - 2]);  // a turn
    append(strip, a);
    edge = s;
  }
  return added;
}
QZ_HOSTFN(qzsg_TriStripFollow, "ippppi");

// ---- Strips of a run, joining ----

int32_t TriStripStripTris(const SgpBuildMeshTriangle* triangles, uint32_t count, GuestAddress* head, int32_t preprocess) {
  Run r(triangles, count, head);
  // The caller must have set the strip free list in the mesh globals, as open takes its working
  // strips from it.
  const bool ok = r.open() && r.strip_tris(preprocess != 0);
  r.close();
  return ok;
}

int32_t TriStripJoin(GuestAddress* head, int32_t keepWinding) {
  TriStripStrip* first = strip_at(*head);
  if (!first) return 1;
  uint64_t capacity = 0;
  // At most 3 linking indices are added between two strips, so 6 more per strip is enough for the
  // unchecked appends below.
  for (const TriStripStrip* s = first; s; s = strip_at(s->next)) capacity += s->count + 6;
  // The limit keeps the byte size in strip_new, twice the capacity, within 32 bits. Allocation
  // comes before any strip is taken, so a failure leaves the list as it was.
  TriStripStrip* joined = capacity <= 0x7FFFFFFF ? strip_new(static_cast<uint32_t>(capacity)) : nullptr;
  if (!joined) return 0;
  const bool ignore = !keepWinding;
  auto take = [&](TriStripStrip* d) {
    std::memcpy(indices(joined) + joined->count, indices(d), d->count * 2);
    joined->count += d->count;
    // Unlink d from the remaining list.
    GuestAddress* link = head;
    while (*link != g(d)) link = &strip_at(*link)->next;
    *link = d->next;
    strip_free(d);
  };
  take(first);
  while (TriStripStrip* rest = strip_at(*head)) {
    const uint32_t n = joined->count;
    const uint16_t last = indices(joined)[n - 1];
    // Needs two indices at least, which holds as each strip starts with a whole triangle.
    const uint16_t previous = indices(joined)[n - 2];
    const bool even = (n & 1) == 0;
    TriStripStrip* d = nullptr;
    for (TriStripStrip* s = rest; s && !d; s = strip_at(s->next))
      if (indices(s)[0] == last) d = s;
    if (d) {
      // To keep its facing, a strip must begin at an even position. Its first index equals the
      // last one here, so it can follow directly; with n = 5 one repeat moves its start from 5 to
      // 6.
      if (!ignore && !even) append(joined, indices(d)[0]);
    } else {
      for (TriStripStrip* s = rest; s && !d; s = strip_at(s->next))
        if (indices(s)[0] == previous) d = s;
      if (d) {
        append(joined, indices(d)[0]);
        // The one linking index already shifts the start by one, so here an even n needs the extra
        // repeat: n = 6 starts the strip at 8, n = 5 at 6.
        if (!ignore && even) append(joined, indices(d)[0]);
      } else {
        d = rest;
        append(joined, last);
        append(joined, indices(d)[0]);
        // No shared vertex, so last and the new first index are both repeated to make triangles
        // without area. From n = 5 the third index puts the start at 8; from n = 6 two are enough.
        if (!ignore && !even) append(joined, indices(d)[0]);
      }
    }
    take(d);
  }
  joined->next = 0;
  *head = g(joined);
  return 1;
}

// ---- Generators ----

SgpMeshHeader* TriStripMeshGenerate(SgpBuildMesh* buildMesh, int32_t preprocess, int32_t keepWinding) {
  return generate(buildMesh, preprocess, keepWinding, false);
}
SgpMeshHeader* BuildMeshGenerateExhaustiveTriStrip(SgpBuildMesh* buildMesh, int32_t keepWinding) {
  // The preprocess value has no effect here, since strip_run passes it on only when exhaustive is
  // false.
  return generate(buildMesh, 0, keepWinding, true);
}

// This generator and the five after it have the same signature and differ only in the search used
// and in whether joins spend extra indices on keeping the facing.
SgpMeshHeader* qzsg_SgpBuildMeshGenerateDefaultTriStrip(SgpBuildMesh* buildMesh, void*) {
  return TriStripMeshGenerate(buildMesh, 0, 1);
}
SgpMeshHeader* qzsg_SgpBuildMeshGenerateDefaultIgnoreWindingTriStrip(SgpBuildMesh* buildMesh, void*) {
  return TriStripMeshGenerate(buildMesh, 0, 0);
}
SgpMeshHeader* qzsg_SgpBuildMeshGeneratePreprocessTriStrip(SgpBuildMesh* buildMesh, void*) {
  return TriStripMeshGenerate(buildMesh, 1, 1);
}
SgpMeshHeader* qzsg_SgpBuildMeshGeneratePreprocessIgnoreWindingTriStrip(SgpBuildMesh* buildMesh, void*) {
  return TriStripMeshGenerate(buildMesh, 1, 0);
}
SgpMeshHeader* qzsg_SgpBuildMeshGenerateExhaustiveTriStrip(SgpBuildMesh* buildMesh, void*) {
  return BuildMeshGenerateExhaustiveTriStrip(buildMesh, 1);
}
SgpMeshHeader* qzsg_SgpBuildMeshGenerateExhaustiveIgnoreWindingTriStrip(SgpBuildMesh* buildMesh, void*) {
  return BuildMeshGenerateExhaustiveTriStrip(buildMesh, 0);
}
// The default generator is not in this group; it is connected by the patch and the start-up hook
// below.
QZ_HOSTFN(qzsg_SgpBuildMeshGenerateDefaultIgnoreWindingTriStrip, "ppp");
QZ_HOSTFN(qzsg_SgpBuildMeshGeneratePreprocessTriStrip, "ppp");
QZ_HOSTFN(qzsg_SgpBuildMeshGeneratePreprocessIgnoreWindingTriStrip, "ppp");
QZ_HOSTFN(qzsg_SgpBuildMeshGenerateExhaustiveTriStrip, "ppp");
QZ_HOSTFN(qzsg_SgpBuildMeshGenerateExhaustiveIgnoreWindingTriStrip, "ppp");
// The strip method's initial generator in the executable's data is the default one.
QZ_PATCH(0x77DDA0, qzsg_SgpBuildMeshGenerateDefaultTriStrip, "ppp");

namespace {
// The default generator gets its guest handle as soon as guest memory exists.
void register_default_generator() { sg_host_fn(&qzsg_SgpBuildMeshGenerateDefaultTriStrip, "ppp"); }
// The variable exists for its initialiser: the comma expression registers the hook during static
// initialisation and then yields true.
const bool kDefaultRegistered = (qz_guest_on_init(register_default_generator), true);
}  // namespace
