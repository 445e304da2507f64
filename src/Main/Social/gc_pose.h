// Pose animator: what the card game units call of it (trap bodies in the card game folder's
// pending.cpp until the pose animator is built).
#pragma once

// The position (three floats) as a point of the 640 x 448 2D screen, seen by the main camera.
void gcPoseProjectToScreen(float* out, const float* position);
