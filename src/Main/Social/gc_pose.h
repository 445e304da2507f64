// Pose animator: poses are small records in guest memory that hold a position, a direction vector
// or a rotation quaternion, recomputed each frame by their mode (held, swayed at random, summed,
// multiplied, moved over a timed curve or aimed), kept in one registry with a frame counter and a
// dependency-ordered evaluation; plus the main camera's screen projection.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// Kinds.
constexpr int32_t kGcPosePosition = 0;
constexpr int32_t kGcPoseVector = 1;
constexpr int32_t kGcPoseRotation = 2;

// Modes of a position.
constexpr int32_t kGcPosFixed = 0, kGcPosSway = 1, kGcPosSum = 2, kGcPosTimed = 3;
// Modes of a vector.
constexpr int32_t kGcVecFixed = 0, kGcVecDifference = 1;
// Modes of a rotation.
constexpr int32_t kGcRotFixed = 0, kGcRotAim = 1, kGcRotProduct = 2, kGcRotTimed = 3, kGcRotSway = 4;

// Flags.
constexpr uint32_t kGcPoseActive = 1u << 0;
constexpr uint32_t kGcPoseDirty = 1u << 1;
// Motion flags of the timed modes.
constexpr uint32_t kGcPoseMoving = 1u << 0;

constexpr int32_t kGcPoseFrame = 0x10000;  // one frame of the 16.16 counter
constexpr int kGcPoseStack = 128;

struct GcPosSway {
  float start[3], control1[3], control2[3], end[3];
  float amplitude;
  int32_t segmentFrames;
  float tangentLength;
  float scale;
};
struct GcPosTimed {
  int32_t curve;  // 0 linear, 1 quadratic
  uint32_t motion;
  int32_t endCount;
  float a[3];       // linear target, or quadratic acceleration
  float b[3];       // linear start, or quadratic start velocity
  float origin[3];  // quadratic start point
  float target[3];  // requested target (quadratic starters)
};
struct GcRotSway {
  float start[3], control1[3], control2[3], end[3];  // angle triples, degrees
  float amplitude[3];
  int32_t segmentFrames;
  float tangentLength;
  float scale;
};
struct GcRotTimed {
  int32_t curve;
  uint32_t motion;
  int32_t endCount;
  float axis[3];
  float startAngle, endAngle;  // radians
  float velocity, acceleration;
};

// Positions and vectors: a 3-float value, then the mode and its data.
struct GcPoseBody3 {
  float value[3];
  int32_t mode;
  union {
    GcPosSway sway;
    GuestAddress refs[3];  // position sum; vector difference uses refs[0] (A) and refs[1] (B)
    GcPosTimed timed;
  };
};
// Rotations: a quaternion (x, y, z imaginary, w real), then the mode and its data.
struct GcPoseBody4 {
  float value[4];
  int32_t mode;
  union {
    GuestAddress refs[3];  // product; aim uses refs[0] (A) and refs[1] (B)
    GcRotTimed timed;
    GcRotSway sway;
  };
};

// A pose, embedded in its owner's record in guest memory.
struct GcPose {
  GuestAddress previous;
  GuestAddress next;
  uint32_t flags;
  int32_t kind;
  int32_t counter;  // 16.16 frames
  union {
    GcPoseBody3 v3;  // kinds 0 and 1
    GcPoseBody4 q;   // kind 2
  };
};
static_assert(offsetof(GcPose, v3.value) == 20 && offsetof(GcPose, v3.mode) == 32 && offsetof(GcPose, q.mode) == 36 &&
              offsetof(GcPose, v3.sway.amplitude) == 84 && offsetof(GcPose, v3.timed.target) == 84 &&
              offsetof(GcPose, q.sway.amplitude) == 88 && sizeof(GcPose) == 112);

// The animator's work block, owned and zero-filled by the card game's root.
struct GcPoseWork {
  GuestAddress head;
  GuestAddress tail;
  GuestAddress stack[kGcPoseStack];
  int32_t depth;
};
static_assert(sizeof(GcPoseWork) == 524 && offsetof(GcPoseWork, depth) == 520);

// ---- Registry and evaluation ----
void gcPoseInit(GcPoseWork* work);
void gcPoseShutdown();
void gcPoseRegister(GcPose* pose);
void gcPoseUnregister(GcPose* pose);
void gcPose0024f090(GcPose* pose);  // start
void func_0024db90();               // frame advance
void func_0024dc10();               // evaluate all registered poses
void func_0024dc90(GcPose* pose);   // evaluate one pose and what it depends on
void gcPose00251030(GcPose* pose);  // mark dirty
void gcPose00251010(GcPose* pose, int32_t amount);  // add to the counter, mark dirty

// ---- Mode selectors ----
void gcPose0024fd10(GcPose* pose);  // position fixed
void gcPose0024fd20(GcPose* pose);  // position sway
void gcPose0024fd40(GcPose* pose);  // position sum (references cleared)
void gcPose0024fd80(GcPose* pose);  // position timed
void gcPose0024fda0(GcPose* pose);  // vector fixed
void gcPose0024fdc0(GcPose* pose);  // rotation product (references cleared)
void gcPose0024fe00(GcPose* pose);  // rotation timed
void gcPose0024fe20(GcPose* pose);  // rotation sway

// ---- Values and references ----
void gcPoseGetPosition(GcPose* pose, float* out);
void gcPoseSetPosition(GcPose* pose, const float* in);
float* gcPose0024faa0(GcPose* pose);                  // a vector pose's value
void gcPose0024faf0(GcPose* pose, const float* in);  // set a vector pose's value
void gcPoseGetRotation(GcPose* pose, float* out);
void gcPoseSetRotation(GcPose* pose, const float* in);
void gcPose002503f0(GcPose* pose, int32_t slot, GcPose* ref);  // position-sum slot
void gcPoseSetRotationVectorElement(GcPose* pose, int32_t slot, GcPose* ref);  // rotation-product slot

// The position (three floats) as a point of the 640 x 448 2D screen, seen by the main camera.
void gcPoseProjectToScreen(float* out, const float* position);

// ---- Sway ----
void gcPose0024f210(GcPose* pose, float amplitude, int32_t segmentFrames, float tangentLength);
void gcPose0024f2c0(GcPose* pose, float scale);  // position sway output scale
void gcPose0024f350(GcPose* pose);               // restart a position sway
void gcPose0024f410(GcPose* pose);               // new random start and end points
void gcPose0024f7f0(GcPose* pose, const float* tangent);  // position sway control points
void gcPose0024fe40(GcPose* pose);               // restart a rotation sway
void gcPose0024ff10(GcPose* pose);               // new random start and end angles
void gcPose00250280(GcPose* pose, const float* tangent);  // rotation sway control angles
void gcPose00250ef0(GcPose* pose, float scale);  // rotation sway output scale

// ---- Timed motions ----
void gcPose00250500(GcPose* pose, const float* target, int32_t frames);  // linear
void gcPoseStartEaseInTranslation(GcPose* pose, const float* target, int32_t frames);
void gcPoseStartEaseOutTranslation(GcPose* pose, const float* target, int32_t frames);
void gcPoseStartDirectedTranslation(GcPose* pose, const float* target, int32_t frames, const float* velocity);
void gcPose00250480(GcPose* pose);    // stop: clear the moving bit
void gcPose0024f780(GcPose* pose);    // stop: motion flags 0
int32_t gcPose00250b90(GcPose* pose);  // position moving bit
void gcPoseStartRotation(GcPose* pose, const float* axis, float startAngle, float endAngle, int32_t frames);
void gcPose00250c70(GcPose* pose);    // stop a turn
int32_t gcPose00250e70(GcPose* pose);  // rotation moving bit

// The bound work block (null when none is bound).
GcPoseWork* gcPoseWork();
// Seam for tests: the random draw of the sways (null: the engine's generator).
void gcPoseUseRandom(uint32_t (*draw)());
