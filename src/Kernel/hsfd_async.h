// The asynchronous file worker (a console thread) and the kernel's calls around it.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

void hsfdAsyncInit();
void hsfdAsyncStepQueue();
void hsfdAsyncSuspendWorker();
void hsfdAsyncResumeWorker();

// Background load kinds.
constexpr int32_t kHsfdAsyncReadTexture = 0;  // a texture read by name through the engine's texture reader
// Queues a background load on the worker's console thread; file and line name the caller for
// diagnostics. Returns the request.
GuestAddress hsfdAsyncRequest(int32_t kind, const char* name, const char* file, int32_t line);
// While the load is pending: 0, and 0 in *finished; once it has finished: its result (for a
// texture read the texture) and 1 in *finished.
GuestAddress hsfdAsyncTakeResult(GuestAddress request, int32_t* finished, int32_t zero);
