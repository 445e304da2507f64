// The title intro and idle screen: what the opening root drives. Trap bodies in this folder's
// pending.cpp until the module is built.
#pragma once
#include <cstdint>

constexpr uint32_t kOpWaitWorkSize = 3136;

void opWaitInit(void* part);
void opWaitShutdown();
void opWaitStart();
void opWaitStop();
void opWaitSkipIntro();
void opWaitBeginOutro();
uint32_t opWaitIsIntroRunning();
uint32_t opWaitIsTimerRunning();
void opWaitUpdate();
void opWaitDraw();
