// The battle camera's keyframe curve: up to four keys in a ring, a parameter that runs across
// them, the builders that fill it, its per-frame advance and its sampling into a camera pose.
// The battle camera (Battle/btl_camera.h) owns the record; the battle effect controllers reset it
// through btlMainGetCameraCurve and btlMainCurveReset (Battle/btl_effect_calls.h).
#pragma once
#include <cstdint>

#include "Battle/btl_camera.h"

// Console data the curve reads (kBtlCamKeySpacing, the segment length, is in Battle/btl_camera.h).
constexpr GuestAddress kBtlCurveFirstBlend = 0x7CAD30;  // f32, where the two-pose move puts its second key
constexpr GuestAddress kBtlCurveBlendSinC13 = 0x7CAD34;  // f32, sine terms of the key blend
constexpr GuestAddress kBtlCurveBlendSinC9 = 0x7CAD3C;
constexpr GuestAddress kBtlCurveBlendSinC3 = 0x7CAD48;
constexpr GuestAddress kBtlCurveEvalSinC13 = 0x7CB0C4;  // f32, sine terms of the rotation evaluator
constexpr GuestAddress kBtlCurveEvalSinC3 = 0x7CB0C8;
constexpr GuestAddress kBtlCurveOrigin = 0x957180;  // f32 x3, the origin the Bezier sum starts from

// Builders. Every key argument must point to a key; keys are copied. The one-key reset,
// btlMainCurveReset (curve, pose), is declared in Battle/btl_effect_calls.h.
void btlMainCurveSetPoses(BtlCameraCurve* curve, const BtlCameraPose* from, const BtlCameraPose* to,
                          uint16_t flags);
void btlMainCurveSetFourPoses(BtlCameraCurve* curve, const BtlCameraPose* k0, const BtlCameraPose* k1,
                              const BtlCameraPose* k2, const BtlCameraPose* k3, uint16_t flags);

// Evaluators at a parameter measured from the base slot.
void btlMainEvalLinearPosition(BtlCameraCurve* curve, float* position, float parameter);
void btlMainEvalBezierPosition(BtlCameraCurve* curve, float* position, float parameter);
void btlMainEvalSlerpRotation(BtlCameraCurve* curve, float* rotation, float parameter);

// Timing: eased over `seconds` (60 frames a second, reached in half of that), or linear.
void btlCameraSetCurveDuration(BtlCameraCurve* curve, float seconds);
void FUN_002a3160(BtlCameraCurve* curve, float value);

// btlMainCurveAppendKeyframe, btlMainBlendCameraKeyFrames, btlCameraAdvanceKeyframes and
// btlCameraSampleKeyframes: Battle/btl_camera.h.
