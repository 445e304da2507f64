// Dungeon map displays: the mini-map textures.
#pragma once
#include <cstdint>

void W_Misc_LoadSmapTextures();
