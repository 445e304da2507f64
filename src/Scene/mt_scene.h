// Scene lifecycle and model icons: the calls of the game kernel.
#pragma once
#include <cstdint>

// Tears the current scene down.
void MT_Scene_Destroy();
// Reads the icon files at start-up.
void MT_SceneFunc_LoadIconEffects();
