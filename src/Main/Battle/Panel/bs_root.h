// Battle panels: the start-up resources.
#pragma once
#include <cstdint>

void bsRootInit();

struct KwlnTask;
// The battle panel task with its children, under `parent`.
KwlnTask* bpRootCreateTasks(KwlnTask* parent);
// Requests the hiding of the rush panel's secondary part.
void bpRootRequestRushSecondaryHide();
