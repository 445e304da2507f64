// Effects core: the calls the game kernel's start-up makes.
#pragma once
#include <cstdint>

struct KwlnTask;

// Boots the effect system and its phase tasks.
void mdlEffectInit();
// Creates the after-effect render task.
KwlnTask* AfPackCreateAfterEffectRenderTask();

// ---- Effect trees (instances are records in guest memory) ----
// Creates an effect tree instance from an effect file image placed at the origin; null when none
// can be built.
void* FUN_0034fcd0(const void* image);
void FUN_0034fcf0(void* tree);  // destroys it
void FUN_0034fd30(void* tree);  // advances it one step (one frame)
// Queues the tree for drawing at effect draw layer n.
void func_0034fd70(void* tree, int32_t layer);
void FUN_0034ff70(void* tree, float scale);  // uniform scale
// Position of the tree's child nodes (three floats).
void mdlEffectSetChildPositionVec(void* tree, const float* position);
// The tree's packed colour: bytes red, green, blue, alpha.
void mdlEffectSetPackedColor(void* tree, const uint8_t* rgba);
