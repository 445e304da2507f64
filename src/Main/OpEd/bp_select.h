// The selection quad: what the battle panel facade calls; trap bodies in this folder's
// pending.cpp until it is built.
#pragma once

void bpSelectInit(void* work);
void bpSelectShutdown();
void bpSelectShow();
void bpSelectHide();
void bpSelectSetPosition(const float* position);
void bpSelectUpdate();
void bpSelectDraw();
