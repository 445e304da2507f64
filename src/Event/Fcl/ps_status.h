// The Semblan status preview panel (a task): what the battle panels call; trap bodies in this
// folder's pending.cpp until it is built.
#pragma once
#include <cstdint>

// A preview panel task of `kind` (5 in battle) under `parent` (null for none).
void* psStatusStart(void* parent, int32_t zero, int32_t kind, int32_t zero2);
void psStatusSetPreview(void* panel, void* semblan, void* comparison);
void psStatusSetSemblanTint(void* panel, int32_t tint);
void psStatusSetStateON(void* panel, uint32_t bits);
void psStatusSetLabelMode(void* panel, int32_t mode);
int32_t psStatusIsLoaded(void* panel);
