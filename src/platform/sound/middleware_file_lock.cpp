// The enter and leave pair of the middleware's file-read layer, which brackets the locked
// partition load. Console threads switch only at kernel calls, and every file read happens on
// the main thread, so the pair has nothing to guard.
#include "platform/runtime/bindings.h"
#include "platform/sound/middleware.h"

void func_0053e088() {}
QZ_NATIVE(0x53E088, func_0053e088, "v");
void func_0053e0a0() {}
QZ_NATIVE(0x53E0A0, func_0053e0a0, "v");
