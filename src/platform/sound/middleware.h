// The audio middleware's set-up, VBLANK service and per-frame step, its file layer volumes and
// the movie decoder's time-stamp resolver.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "platform/sound/cvfs.h"

// File-system device set-up from a record whose first word is the root path's guest address.
int func_00547668(void* record);
// Thread set-up (the game thread, the vsync, file-system and server threads).
int func_00540588(void* parameter);
int func_005417e0(int32_t a, int32_t b);
void ADXT_Init();
// Starts the sound server.
int func_0054cfe8();
// One run of the server manager's servers of every type on the calling thread.
void func_00540ec0();
// Sets the error callback (a guest function address).
int func_00540570(GuestAddress callback, uint32_t argument);
// The VBLANK service.
int func_00540ea8(int32_t cause);
// The per-frame step; ends in the middleware's VBLANK wait.
int func_005810f0();
// The file layer: set-up, volumes (0 on success) and the default volume.
int cvFs_init_wrapper();
// A volume over the partition image named by the guest text `image`: 0, -3 refused, -1 missing.
int cvFs_open_add_volume_wrapper(const char* name, GuestAddress image, int32_t flags);
int func_0053b4f8(const char* name);
// Installs the movie decoder's time-stamp resolver.
int func_0057f768(void* record);
// The middleware's error report: the server manager's error path.
void ADXERR_CallErrFunc1(const char* message, ...);
// The status of a file-read handle (4 for null; a reading handle first lets the devices and
// the file-system server pass run), as a pointer-typed result.
struct AdxfFile;
void* func_0053db90(AdxfFile* handle);
// The enter and leave pair of the middleware's file-read layer. Console threads never run in
// parallel and the file layer reads on the main thread, so there is nothing to lock.
void func_0053e088();
void func_0053e0a0();
