// Pose animator, inside: the motion curves' per-frame evaluation, called by the animator's
// evaluation pass.
#pragma once
#include "Main/Social/gc_pose.h"

void gc_pose_eval_position_sway(GcPose* pose);
void gc_pose_eval_position_timed(GcPose* pose);
void gc_pose_eval_rotation_timed(GcPose* pose);
void gc_pose_eval_rotation_sway(GcPose* pose);
