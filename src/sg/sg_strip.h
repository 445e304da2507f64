// The bin stripper behind the default strip generator: consistently wound triangles that share an
// edge are neighbours, unused triangles sit in four bins by their count of unused neighbours, each
// strip grows from a triangle of the lowest non-empty bin, and a run's strips are joined into one.
// All records live in guest memory and link by guest addresses (0 = none).
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_memory.h"
#include "sg/sg_mesh_generate.h"

// One triangle of a run.
struct TriStripBinEntry {
  uint32_t triangle;       // index in the run
  GuestAddress edges[3];   // edge 0 from vertex 0 to 1, edge 1 from 1 to 2, edge 2 from 2 to 0
  GuestAddress next;       // neighbours in its bin (null-terminated)
  GuestAddress prev;
  uint32_t used;           // committed to a strip
  uint32_t trial;          // taken by the current trial
  uint8_t neighbours;      // shared edges with triangles not yet used; its bin
  uint8_t reserved[3];
};
static_assert(sizeof(TriStripBinEntry) == 36);

// An edge in the winding of the triangle that created it, with up to two triangles.
struct TriStripEdge {
  uint16_t a;
  uint16_t b;
  GuestAddress first;   // bin entry of the creator
  GuestAddress second;  // bin entry of the triangle that shares it, or 0
  GuestAddress next;    // the run's edge list, newest first
};
static_assert(sizeof(TriStripEdge) == 16);

// A strip under construction or finished: u16 indices with room for the capacity.
struct TriStripStrip {
  GuestAddress indices;
  uint32_t count;
  uint32_t capacity;
  GuestAddress next;  // the run's strip list, newest first
};
static_assert(sizeof(TriStripStrip) == 16);

// Marking and following modes: 1 to 3 trial passes (trial flag), 4 the commit (used flag, bins kept).
constexpr int32_t kTriStripCommit = 4;

// Generators. keepWinding 1 makes joins keep every triangle's facing. Null on failure.
SgpMeshHeader* TriStripMeshGenerate(SgpBuildMesh* buildMesh, int32_t preprocess, int32_t keepWinding);
SgpMeshHeader* BuildMeshGenerateExhaustiveTriStrip(SgpBuildMesh* buildMesh, int32_t keepWinding);

// Appends the strips of a run (count triangles, 20 bytes each) to the list whose head word is
// given. Returns 1, or 0 when memory ran out (strips appended so far stay on the list).
int32_t TriStripStripTris(const SgpBuildMeshTriangle* triangles, uint32_t count, GuestAddress* head,
                          int32_t preprocess);
// Replaces the list by one joined strip. Returns 1, or 0 when memory ran out (the list unchanged).
int32_t TriStripJoin(GuestAddress* head, int32_t keepWinding);

// Bin entries and edges of a run. lists: the two free-list words {entries, edges}. Returns the
// array of the entries' guest addresses, or null (everything made so far freed).
GuestAddress* TriStripBinEntryArrayCreate(uint32_t count, GuestAddress* lists, GuestAddress* edgeHead,
                                          const SgpBuildMeshTriangle* triangles);
void TriStripBinEntryArrayDestroy(uint32_t count, GuestAddress* lists, GuestAddress firstEdge, GuestAddress* entries);
TriStripEdge* TriStripAddEdge(SgFreeList* edges, GuestAddress* head, uint32_t a, uint32_t b, uint32_t triangle,
                              const GuestAddress* entries);

// The entry's first edge (0, 1, 2) between a and b in either order, or null.
TriStripEdge* qzsg_TriStripGetTriEdge(TriStripBinEntry* entry, uint32_t a, uint32_t b);
// Marks the entry in the mode (bins: four head words, bin 0 to 3). Returns 0.
int32_t qzsg_TriStripMarkTriUsed(TriStripBinEntry* entry, GuestAddress* bins, int32_t mode);
// Grows the strip across the edge; returns the number of triangles added.
int32_t qzsg_TriStripFollow(TriStripStrip* strip, TriStripEdge* edge, GuestAddress* bins, void* unused, int32_t mode);

// ---- Shared with the front end ----
// The build mesh's triangle addresses in material order (a temporary array), or null.
GuestAddress* sg_mesh_sorted_triangles(const SgpBuildMesh* buildMesh);
// Sorts an array of build-mesh triangle addresses into material order.
void sg_mesh_sort_triangles(GuestAddress* triangles, uint32_t count);
// The number of material runs of a sorted array.
uint32_t sg_mesh_count_runs(const GuestAddress* sorted, uint32_t count);
// Whether a header can hold that many meshes (16-bit count); records the error when not.
bool sg_mesh_count_fits(uint32_t meshes);
// A new header with room for the meshes and indices: flags, mesh count, serial, total index count
// set, first-mesh offset 0. Null when the count does not fit 16 bits or memory ran out.
SgpMeshHeader* sg_mesh_header_new(uint32_t flags, uint32_t meshes, uint64_t indices, bool numbered);
