// Card game camera: camera nodes that say where the main camera stands and what it looks at, each
// taken from poses of the pose animator; once a frame the active node's look-at goes into the
// camera's frame.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/Social/gc_pose.h"
#include "platform/runtime/guest_memory.h"

struct SgCamera;
struct SgFrame;
struct SgMatrix;
struct SgV3d;
struct SgtQuat;

constexpr uint32_t kSflCameraSet = 0x1;
constexpr uint32_t kSflCameraActive = 0x2;

struct SflCameraWork {
  uint32_t flags;
  GuestAddress head;
  GuestAddress tail;
  int16_t active;
  uint16_t pad;
  GuestAddress camera;
};
static_assert(sizeof(SflCameraWork) == 20);

struct SflCameraNode {
  uint32_t lead;  // not read or written by the camera
  int16_t id;
  uint16_t pad;
  GuestAddress previous;
  GuestAddress next;
  float rotation[4];  // quaternion x, y, z, w
  float position[3];
  int32_t mode;
  int32_t positionFromPose;
  GuestAddress positionPose;
  int32_t targetFromPose;
  GuestAddress targetPose;
  int32_t frameCounter;  // 16.16
  GcPose follow;
  GcPose sway;
};
static_assert(offsetof(SflCameraNode, rotation) == 16 && offsetof(SflCameraNode, follow) == 68);

void sflCameraInit(void* work);
void sflCameraShutdown();
void sflCameraSetCamera(void* node, void* camera);  // the node is not read
void sflCameraInitNode(void* node);
void sflCameraRegisterNode(int32_t id, void* node);
void sflCameraSetPositionPose(void* node, GcPose* pose);
void sflCameraSetTargetPose(void* node, GcPose* pose);
void sflCameraActivateNode(int32_t id);
void sflCameraUpdate();
SflCameraNode* sflCamera0024d430(int32_t id);  // the registered node with that id
int32_t sflCamera0024d3b0(int32_t id);         // 1 when a node has that id
void func_0024d5e0(SflCameraNode* node);       // advances and computes position and rotation
void func_0024d7d0(SgCamera* camera, SflCameraNode* node);  // into the camera's frame

// What the camera calls of the engine (tests put stand-ins here).
struct SflCameraCalls {
  float (*normalize)(SgV3d* out, const SgV3d* in);
  SgMatrix* (*matrix_create)();
  int32_t (*matrix_destroy)(SgMatrix* m);
  int32_t (*quat_from_matrix)(SgtQuat* q, const SgMatrix* m);
  SgFrame* (*frame_translate)(SgFrame* frame, const SgV3d* v, int32_t combine);
};
void sflCameraUseCalls(const SflCameraCalls* calls);
