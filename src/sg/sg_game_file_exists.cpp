// The game-linked engine part's file-exists test: the engine's file-exists entry over the
// registered file systems (the console file calls).
#include "sg/sg_fs.h"
#include "sg/sg_image.h"

int32_t func_004c06c0(const char* name) { return qzsg_SgFexist(name) ? 1 : 0; }
