// Route search around unit obstacles: every unit on the field registers a square of grid cells;
// a move asks for a route that walks around them (a straight two-point route when nothing is in
// the way, otherwise an A* search over gates between obstacle corners, straightened and rounded).
// Also the battle cell grid and the small vector helpers of the targeting module. All positions
// are ground-plane (x, z) pairs unless a function says otherwise; console float rules throughout.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// Cell grid: world coordinate = cell x 25 - 1750 on both ground axes.
constexpr float kBtlCellSize = 25.0f, kBtlCellOrigin = -1750.0f;

// Console data: the outward directions of the four obstacle corners ((x, z) floats) and the up
// axis of the facing rotation (3 floats).
constexpr GuestAddress kBtlRouteCornerDirections = 0x6978C0;
constexpr GuestAddress kBtlRouteFacingAxis = 0x697880;

// A node of the route graph: an obstacle or arena corner with its gate, or the start or goal.
struct BtlRouteNode {
  float raw[2];  // the corner itself
  float pos[2];  // where a route passes: the gate's midpoint (start and goal: the end point)
  GuestAddress partner;  // the other end of the gate
  float gateLength;      // 0 or less: the node is unusable
  float clearance;       // largest mover radius that fits through the gate
  float g;               // cost from the start
  float f;               // g + straight distance to the goal
  GuestAddress nextOpen;
  GuestAddress nextClosed;
  GuestAddress parent;
  GuestAddress neighbors[32];  // ends at the first 0
  float edgeLength[32];
};
static_assert(sizeof(BtlRouteNode) == 304 && offsetof(BtlRouteNode, partner) == 16 &&
              offsetof(BtlRouteNode, nextOpen) == 36 && offsetof(BtlRouteNode, neighbors) == 48 &&
              offsetof(BtlRouteNode, edgeLength) == 176);
constexpr int kBtlRouteNeighbors = 32;

// A unit's obstacle block (BtlUnit `obstacle`). Corners in the order (min x, min z),
// (max x, min z), (max x, max z), (min x, max z).
struct BtlRouteObstacle {
  uint16_t cellX, cellZ;
  float radius;
  BtlRouteNode corners[4];
  GuestAddress newer;
  GuestAddress older;
};
static_assert(sizeof(BtlRouteObstacle) == 1232 && offsetof(BtlRouteObstacle, corners) == 8 &&
              offsetof(BtlRouteObstacle, newer) == 1224 && offsetof(BtlRouteObstacle, older) == 1228);

// A unit's route (BtlUnit `routePoints` onwards).
struct BtlRouteWork {
  float points[128][2];
  uint16_t count;
  uint16_t current;  // advanced by the mover
  uint8_t state;     // kBtlRouteState*
  uint8_t pad1029[3];
};
static_assert(sizeof(BtlRouteWork) == 1032 && offsetof(BtlRouteWork, count) == 1024 &&
              offsetof(BtlRouteWork, state) == 1028);
constexpr int kBtlRoutePoints = 128;
constexpr uint8_t kBtlRouteStateSearching = 1, kBtlRouteStateReady = 2, kBtlRouteStateNone = 3;

// The search's block inside the battle work (BtlWork `route`).
struct BtlRouteSearch {
  GuestAddress newest;  // newest registered obstacle block, 0 = none
  BtlRouteNode arena[4];
  BtlRouteNode start;
  BtlRouteNode goal;
  GuestAddress openHead;
  GuestAddress closedHead;
};
static_assert(sizeof(BtlRouteSearch) == 1836 && offsetof(BtlRouteSearch, arena) == 4 &&
              offsetof(BtlRouteSearch, start) == 1220 && offsetof(BtlRouteSearch, goal) == 1524 &&
              offsetof(BtlRouteSearch, openHead) == 1828);

// ---- Cells and obstacles ----
// Cell of a world position (x at [0], z at [2]); each output is written only when given.
void btlTargetPositionToCell(int16_t* outX, int16_t* outZ, const float* position);
// At battle creation: no obstacle, the arena corners at the field's corners.
void btlTargetResetRouteSearch();
// Registers the unit's square; the snapped centre (x, 0, z) goes to out when given. Returns the
// radius.
float btlTargetAddUnitObstacle(GuestAddress unit, GuestAddress out);
void btlTargetRemoveUnitObstacle(GuestAddress unit);
// 1 when the registered unit's square moved or changed size (and was rewritten), else 0.
int32_t btlTargetRefreshUnitObstacle(GuestAddress unit);
// Writes the four corners for a given cell and radius, nothing else.
void FUN_002d2340(GuestAddress unit, int32_t cellX, int32_t cellZ, float radius);

// ---- Route search ----
// 1 with a route in the work, 0 without (state kBtlRouteStateNone).
int32_t btlTargetFindRoute(BtlRouteWork* route, const float* start, const float* goal, float radius);
void btlTargetResetWork(BtlRouteWork* route);
int32_t btlTargetCrossSign(const float* a, const float* b, const float* c);
int32_t btlTargetCheckSide(const float* a, const float* b, const float* c);
int32_t btlTargetNearSegment(const float* a, const float* b, const float* p, float r);
int32_t btlTargetSegmentHitsObstacle(const float* a, const float* b, float r);
// Whether the segment between two nodes' route points is blocked.
int32_t FUN_002d25c0(const BtlRouteNode* a, const BtlRouteNode* b);
// Whether a gate from corner a to b cannot be made.
int32_t FUN_002d2c10(const BtlRouteNode* a, const BtlRouteNode* b);
// Builds every gate and neighbour list for a mover of the radius.
void FUN_002d32b0(float radius);
void btlTargetCollectNodeNeighbors(BtlRouteNode* node, float radius);
BtlRouteNode* btlTargetPopBestOpenNode();
// Straightens and rounds the found node path into the route; 0 when it had no path.
int32_t FUN_002d41c0(BtlRouteWork* route, float radius);

// ---- Vector helpers (3D vectors are x, y, z) ----
void btlTargetBlendVectors(float* outQuat, const float* from, const float* to);
float btlTargetGetPointDistance(const float* a, const float* b);
float btlTargetVectorDistance(const float* a, const float* b);
float btlTargetQuatAngle(const float* q1, const float* q2);
// Distance of p from the line through a and b; the foot point goes to out when given.
float btlTargetPointLineDistance(const float* a, const float* b, const float* p, float* out);
// Screen position (x, y) of a world point in front of the main camera; 0 when it is off range.
int32_t btlTargetFindInRange(const float* point, float* out);
// The eased progress of a smooth-step record {total, remaining, acceleration, speed, value}.
float btlTargetSmoothStep(float dt, float* state);

// Typed views of a unit's route records.
struct BtlUnit;
BtlRouteObstacle* btl_route_obstacle_of(BtlUnit* unit);
BtlRouteWork* btl_route_work_of(BtlUnit* unit);
// The running battle's search block (null without a battle).
BtlRouteSearch* btl_route_search();

// What the route search calls of other modules, in one table so that tests can stand in.
struct BtlRouteCalls {
  void (*sphere_center)(GuestAddress unit, float* out);  // btlUnitGetSphereWorldCenter
};
BtlRouteCalls btlRouteDefaultCalls();
// Null restores the defaults.
void btlRouteUseCalls(const BtlRouteCalls* calls);
