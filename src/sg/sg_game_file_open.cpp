// The game-linked engine part's file open: the engine's open by name and mode over the registered
// file systems (the file system is chosen by the name's device prefix).
#include "platform/runtime/bindings.h"
#include "sg/sg_fs.h"

SgFile* func_004c0240(const char* name, const char* mode) { return qzsg_SgFopen(name, mode); }
QZ_NATIVE(0x4C0240, func_004c0240, "ppp");
