// Scene lifecycle and model icons: the calls of the game kernel.
#pragma once
#include <cstdint>

// Tears the current scene down.
void MT_Scene_Destroy();
// Reads the icon files at start-up.
void MT_SceneFunc_LoadIconEffects();

// The guest word that holds the guest address of the current scene record, whose first word is
// the scene's major id and second word its minor id (0: no scene).
constexpr uint32_t kMtCurrentSceneWord = 0x7CD540;
