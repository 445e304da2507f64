// Models: the calls the game kernel's start-up makes.
#pragma once
#include <cstdint>

// Clears the per-type model list heads.
void mdlClearListTails();
// Registers the game's keyframe interpolation scheme.
void PrimInterpRegister();
