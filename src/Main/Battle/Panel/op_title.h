// The title screen of the opening: what the opening root drives. Trap bodies in this folder's
// pending.cpp until the module is built.
#pragma once
#include <cstdint>

constexpr uint32_t kOpTitleWorkSize = 3728;

void opTitleInit(void* part);
void opTitleShutdown();
void opTitle002692d0();  // starts the title screen
void opTitle002694b0();  // stops it
void opTitle00269550();  // starts the outro timer
void opTitle002695b0();  // skips the intro
uint32_t opTitleIsReady();
void opTitleUpdate();
void opTitleDraw();
