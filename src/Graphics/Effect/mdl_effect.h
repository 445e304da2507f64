// Effects core: the calls the game kernel's start-up makes.
#pragma once
#include <cstdint>

struct KwlnTask;

// Boots the effect system and its phase tasks.
void mdlEffectInit();
// Creates the after-effect render task.
KwlnTask* AfPackCreateAfterEffectRenderTask();
