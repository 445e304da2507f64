// The asynchronous file worker (a console thread) and the kernel's calls around it.
#pragma once
#include <cstdint>

void hsfdAsyncInit();
void hsfdAsyncStepQueue();
void hsfdAsyncSuspendWorker();
void hsfdAsyncResumeWorker();
