// The sector marker (a flat translucent fan on the ground around a model, one engine atomic of 34
// vertices) and the yaw, pitch and roll of an engine matrix in degrees.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Harlow/Field/q_fan.h"
#include "platform/runtime/guest_memory.h"

struct KwlnTask;
struct SgMatrix;

struct SectorMarkerWork {
  int32_t draw;
  GuestAddress model;  // followed model record, 0 for none
  GuestAddress shape;  // SectorShape
};
static_assert(sizeof(SectorMarkerWork) == 12);

struct SectorShape {
  float angle;  // degrees, 0 to 360
  float radius;
  float centre[3];
  GuestAddress atomic;
  GuestAddress material;
};
static_assert(sizeof(SectorShape) == 28 && offsetof(SectorShape, atomic) == 20);

// The marker's fan is the field's ground fan.
constexpr int32_t kSectorVertices = kQFanVertices;
constexpr int32_t kSectorTriangles = kQFanTriangles;
constexpr uint32_t kSectorTaskPriority = 4174;
// The task's name is a string of the console's data whose place is not known.
constexpr const char* kSectorTaskName = "sector marker";

KwlnTask* func_001a5320(KwlnTask* parent);  // creates a marker task, or null
void func_001a56b0(KwlnTask* task, int32_t draw);
void func_001a56c0(KwlnTask* task, GuestAddress model);
void func_001a56d0(KwlnTask* task, const float* centre);  // used by the next rebuild
void func_001a5700(KwlnTask* task, const uint32_t* colour);  // all 34 prelit colours
void func_001a57a0(KwlnTask* task, float angle, float radius);  // rebuilds the fan
GuestAddress func_001a50f0(KwlnTask* task);  // update
void func_001a5280(KwlnTask* task);          // destroy

float QDraw_MatrixYawDeg(const SgMatrix* matrix);
float QDraw_MatrixPitchDeg(const SgMatrix* matrix);
float QDraw_MatrixRollDeg(const SgMatrix* matrix);
