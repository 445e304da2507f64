// Native bodies at console addresses of the game's copy of the scene-graph engine and of the
// console system libraries: fixed plug-in registrations, the engine scratch stack, file-system and
// stream helpers, the pipeline heap's reallocation, DMA helpers and the engine's maths entries.
// Also host functions for a few processor intrinsics and an auxiliary-memory allocator of another
// console family, which nothing in this program calls.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// ---- The engine's statics at fixed guest addresses ----
namespace engine_words {
constexpr GuestAddress kCameraRegistry = 0x77E5E0;
constexpr GuestAddress kFrameRegistry = 0x77E670;
constexpr GuestAddress kImageRegistry = 0x77E690;   // first word: the image record's size
constexpr GuestAddress kRasterRegistry = 0x77E6B0;
constexpr GuestAddress kTextureRegistry = 0x77E6D0;
constexpr GuestAddress kDeviceRecord = 0x77F0F0;
constexpr GuestAddress kDmaChannels = 0x77F2D0;     // ten guest addresses of channel register blocks
constexpr GuestAddress kWorldOffset = 0x7CE860;
constexpr GuestAddress kWorldOpenCount = 0x7CE864;
constexpr GuestAddress kDriverTextureOffset = 0x7CEAA0;
constexpr GuestAddress kDriverCameraOffset = 0x7CEAA4;
constexpr GuestAddress kDriverRasterOffset = 0x7CEAA8;
constexpr GuestAddress kScratchTop = 0x7CEB38;
constexpr GuestAddress kScratchBottom = 0x7CEB3C;
constexpr GuestAddress kWorldFreeListRecord = 0x95DF30;
constexpr GuestAddress kEngineGlobals = 0x960070;   // a module's globals: + its plug-in offset
// Engine string functions (guest function addresses in the engine globals; the memory words are
// in sg/sg_memory.h).
constexpr GuestAddress kStringCopyWord = 0x96013C;  // (destination, source)
constexpr GuestAddress kStringLengthWord = 0x960164;  // (text) -> length
}  // namespace engine_words

// The engine's "out of memory" error code (recorded with plug-in id 1).
constexpr int32_t kSgErrorNoMemory = static_cast<int32_t>(0x80000013u);

// ---- Engine maths (host functions with guest handles) ----
// The argument narrowed to single precision in the current float mode, the console
// single-precision function, widened back.
double qzpc_rw_sin(double x);
double qzpc_rw_cos(double x);
double qzpc_rw_atan2(double y, double x);

// ---- Plug-in registrations (results: the plug-in's offset, or -1) ----
int32_t func_004ca000(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor, GuestAddress copy);
int32_t func_004d13b0(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor, GuestAddress copy);
int32_t func_004c7d00(uint32_t id, GuestAddress read, GuestAddress write, GuestAddress size);
int32_t func_004c81a0(uint32_t id, GuestAddress read, GuestAddress write, GuestAddress size);
int32_t func_004cb9f0(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor, GuestAddress copy);
// The console driver's raster, camera and texture plug-ins: 1 when all registered, else 0.
int32_t func_004e00e0();
// The world module's engine-open callback: the instance, or 0 on failure.
GuestAddress func_00499af0(GuestAddress instance, int32_t offset);
GuestAddress func_00494be0();  // a new material
GuestAddress func_004e2f00();  // the engine's device record
inline GuestAddress FUN_004e2f00() { return func_004e2f00(); }  // the same, by the driver's name
inline GuestAddress qzsg__sgDeviceGetHandle() { return func_004e2f00(); }  // and by the engine's

// ---- Engine helpers ----
GuestAddress func_004f30e0(uint32_t size);  // scratch from the top, 0 when it does not fit
GuestAddress func_004f3150(uint32_t size);  // scratch from the bottom, 0 when it does not fit
GuestAddress func_004c0830(GuestAddress record, int32_t index);  // element of a 112-byte array
int32_t func_004bfa70(GuestAddress file_system, GuestAddress name);  // 1 set, 7 name taken, 0 no memory
int32_t qzonly_func_003de2f0(GuestAddress file_system, GuestAddress file, GuestAddress path, uint32_t flags);
GuestAddress func_004cd750(GuestAddress stream);  // image from a stream, or 0
uint32_t func_004fa8f0(uint32_t channel);         // register block of DMA channel 0..9, else 0
void func_004fa798(GuestAddress channel_block);   // clears the channel's start bit
// The pipeline heap's reallocation: the (possibly moved) block, or 0 when a move fails.
GuestAddress SgxHeapRealloc(GuestAddress heap, GuestAddress block, uint32_t size, uint32_t copy_flag);
// Takes a free entry out of the pipeline heap's table: the last used entry moves into its slot.
void SgxHeapRemoveEntry(GuestAddress heap, GuestAddress entry);

// ---- Foreign intrinsics (host functions only) ----
uint32_t __cvt_fp2unsigned(float value);
void __dcbt(const void* address, int32_t offset);
void __dcbz(void* address, int32_t offset);
uint32_t __lwbrx(const void* address, int32_t offset);
uint32_t __rlwinm(uint32_t value, uint32_t shift, uint32_t mb, uint32_t me);
uint32_t __rlwimi(uint32_t target, uint32_t value, uint32_t shift, uint32_t mb, uint32_t me);

// Auxiliary-memory allocator: a stack of at most 32 allocations from 0x4000 up to 0x1004000.
uint32_t ARAlloc(uint32_t size);      // address, or 0
uint32_t ARFree(uint32_t* out_size);  // pops the last allocation; the new top
