// The polygon-adjacency stripper: for each material run a graph of polygons and shared edges
// (sharing regardless of winding), a strip method that marks strip edges (the greedy quick method
// or the optimising tunnel search with a cost function), and the output that writes the strips as
// one index list per run, keeping every triangle's facing unless winding is ignored. Records live
// in guest memory and link by guest addresses (0 = none); lists are circular, doubly linked, with
// {next, previous} links that point at links.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_mesh.h"

struct SgpTriStripLink {
  GuestAddress next;
  GuestAddress prev;
};
static_assert(sizeof(SgpTriStripLink) == 8);

// The generator's data.
struct SgpTriStripSettings {
  uint32_t ignoreWinding;  // nonzero: facing may be lost
  GuestAddress method;     // "ppp": strip mesh, method data; its result is the mesh, null on failure
  GuestAddress methodData;
};
static_assert(sizeof(SgpTriStripSettings) == 12);

// The tunnel method's data.
struct SgpTriStripTunnelParam {
  float factor;
  uint32_t lengthLimit;
  GuestAddress cost;      // "ipip": strip-end polygon, test frame, cost data -> cost
  GuestAddress costData;
};
static_assert(sizeof(SgpTriStripTunnelParam) == 16);

struct SgpTriStripPolygon {
  SgpTriStripLink endLink;   // in the end list: at most one strip edge
  SgpTriStripLink polyLink;  // in the polygon list
  SgpTriStripLink binLink;   // non-null while waiting in a bin of the quick method
  uint32_t numEdges;         // 3
  GuestAddress edges[3];     // edge j joins vertex j and vertex j + 1 (mod 3)
  uint16_t vertex[3];
  uint16_t pad;
  uint32_t testFrame;
};
static_assert(sizeof(SgpTriStripPolygon) == 52);

struct SgpTriStripEdge {
  SgpTriStripLink edgeLink;
  GuestAddress poly1;
  GuestAddress poly2;  // 0 until shared
  uint16_t vert1;      // lower vertex index
  uint16_t vert2;      // higher
  uint32_t strip;      // 1: joins two consecutive polygons of a strip
};
static_assert(sizeof(SgpTriStripEdge) == 24);

// One run: this header, then the polygons, then room for three edges per polygon.
struct SgpTriStripMesh {
  uint32_t numPolygons;
  SgpTriStripLink endList;
  SgpTriStripLink polygonList;
  SgpTriStripLink edgeList;
};
static_assert(sizeof(SgpTriStripMesh) == 28);

// The generator (strip method data: a settings record). Null when memory ran out.
SgpMeshHeader* qzsg_SgpBuildMeshGenerateTriStrip(SgpBuildMesh* buildMesh, void* settings);
// A run's strip mesh from triangle addresses (build-mesh triangles); null when memory ran out.
SgpTriStripMesh* _sgpTriStripMeshCreate(const GuestAddress* triangles, uint32_t count);
// Strip methods: they mark strip edges and return the mesh (null when memory ran out).
SgpTriStripMesh* qzsg_SgpTriStripMeshQuick(SgpTriStripMesh* mesh, void* data);
SgpTriStripMesh* qzsg_SgpTriStripMeshTunnel(SgpTriStripMesh* mesh, void* param);
uint32_t qzsg_SgpTriStripDefaultCost(SgpTriStripPolygon* start, uint32_t testFrame, void* data);
// The polygon across the first strip edge that does not lead back to previous, or null.
SgpTriStripPolygon* qzsg_SgpTriStripPolygonFollowStrip(SgpTriStripPolygon* polygon, SgpTriStripPolygon* previous);
SgpTriStripEdge* _sgpTriStripEdgeFindNext(SgpTriStripEdge* edge, SgpTriStripPolygon* polygon, uint32_t vertex,
                                          uint32_t testFrame);
uint32_t _sgpTriStripPolygonAdjCount(SgpTriStripPolygon* polygon);

// Output: writes the run's strips into the mesh record's index area (at most six indices a
// polygon), stores their number as its index count and returns the mesh record.
SgpMesh* _sgpTriStripMeshCreateOutput(SgpTriStripMesh* mesh, SgpMesh* out, uint32_t ignoreWinding);
// The first three polygons of the strip that starts at end polygon E, and its first three indices.
uint32_t _sgpTriStripGetStrip(SgpTriStripPolygon* end, SgpTriStripPolygon** first, SgpTriStripPolygon** second,
                              SgpTriStripPolygon** third, uint32_t* s0, uint32_t* s1, uint32_t* s2);
