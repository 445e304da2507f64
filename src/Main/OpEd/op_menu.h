// The title menu lists (story list and main list) and their animated background: what the opening
// root drives. Trap bodies in this folder's pending.cpp until the module is built.
#pragma once
#include <cstdint>

constexpr uint32_t kOpMenuWorkSize = 7976;

void opMenuInit(void* part);
void opMenuShutdown();
void opMenuStart();
void opMenuStop();
void opMenuSelectItem(int32_t n);
void opMenuSelectSecondItem(int32_t n);
void opMenuShowMainList();
void opMenuShowGameList();
uint32_t opMenuIsIntroPlaying();
void opMenuUpdate();
void opMenuDrawTitleRasters();
void opMenuDrawTitleSprite();
