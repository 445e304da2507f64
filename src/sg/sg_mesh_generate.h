// Mesh generation: turns a build mesh (the triangles of a geometry or world sector with their
// materials and sort keys) into a mesh header, as a triangle list or, through the strip method, as
// triangle strips built by the bin stripper. Records are host pointers into guest memory.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_mesh.h"

// The strip method: the generator (a guest function, "ppp": build mesh, data -> header) and its
// data, two words in the engine's data.
constexpr GuestAddress kSgStripMethodGenerator = 0x77DDA0;
constexpr GuestAddress kSgStripMethodData = 0x77DDA4;

// Allocation hints of mesh generation: temporaries, the array of run results, results.
constexpr uint32_t kSgMeshGenHintTemp = 0x10502;
constexpr uint32_t kSgMeshGenHintRunResults = 0x1010502;
constexpr uint32_t kSgMeshGenHintResult = 0x30502;
constexpr int32_t kSgMeshGenPlugin = 2;  // the plug-in id mesh generation reports errors under
// The error of a header that would need more meshes than its 16-bit count holds (E_RW_RANGE).
constexpr int32_t kSgMeshGenErrTooManyMeshes = static_cast<int32_t>(0x80000019u);

using SgpMeshGenerator = SgpMeshHeader* (*)(SgpBuildMesh* buildMesh, void* data);

// Turns the build mesh into a header: strips through the strip method when flags bit 0 is set,
// else a triangle list. A build mesh without triangles gives the shared empty header. On success
// the build mesh is destroyed; on failure (null) it is left to the caller.
SgpMeshHeader* qzsg__sgpMeshOptimise(SgpBuildMesh* buildMesh, uint32_t flags);

// Strip method: a null generator selects the default strip generator (data 0). Both return 1.
int qzsg_SgpMeshSetTriStripMethod(SgpMeshGenerator generator, void* data);
int qzsg_SgpMeshGetTriStripMethod(GuestAddress* generator, GuestAddress* data);

// Generators (data unused). Each returns a new header or null.
SgpMeshHeader* qzsg__sgpTriListMeshGenerate(SgpBuildMesh* buildMesh, void* data);
SgpMeshHeader* qzsg_SgpBuildMeshGenerateTrivialTriStrip(SgpBuildMesh* buildMesh, void* data);
SgpMeshHeader* qzsg_SgpBuildMeshGenerateDefaultTriStrip(SgpBuildMesh* buildMesh, void* data);
SgpMeshHeader* qzsg_SgpBuildMeshGenerateDefaultIgnoreWindingTriStrip(SgpBuildMesh* buildMesh, void* data);
SgpMeshHeader* qzsg_SgpBuildMeshGeneratePreprocessTriStrip(SgpBuildMesh* buildMesh, void* data);
SgpMeshHeader* qzsg_SgpBuildMeshGeneratePreprocessIgnoreWindingTriStrip(SgpBuildMesh* buildMesh, void* data);
SgpMeshHeader* qzsg_SgpBuildMeshGenerateExhaustiveTriStrip(SgpBuildMesh* buildMesh, void* data);
SgpMeshHeader* qzsg_SgpBuildMeshGenerateExhaustiveIgnoreWindingTriStrip(SgpBuildMesh* buildMesh, void* data);

// The material sort order of build-mesh triangles (pointers to their guest addresses): opaque
// before transparent, then by keys 3, 4, 2, 1; the same material compares equal.
int32_t SortPolygons(const GuestAddress* a, const GuestAddress* b);
// Rewrites a triangle-list mesh in passes of vertex-disjoint triangles; returns the mesh.
SgpMesh* SortPolygonsInTriListMesh(SgpMesh* mesh, SgpMeshHeader* header, void* data);
