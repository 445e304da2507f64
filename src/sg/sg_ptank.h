// Particle tanks: the plug-in (id 303) that makes an atomic carry up to a fixed number of particles
// as arrays and constants, with creation, the built-in layouts, locking, the console register
// words that drawing reads, destruction and the render callback that hands the tank to GL drawing.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_atomic.h"

constexpr uint32_t kSgPTankPluginId = 0x12F;
constexpr uint32_t kSgPTankHint = 0x3012F;
constexpr uint32_t kSgPTankInterleavedHint = 0x30000;

// Data flags.
enum : uint32_t {
  kPTankPositions = 0x1,
  kPTankColours = 0x2,
  kPTankSizes = 0x4,
  kPTankMatrices = 0x8,
  kPTankNormals = 0x10,
  kPTankRotations = 0x20,
  kPTankVertexColours = 0x40,
  kPTankTwoUVs = 0x80,
  kPTankFourUVs = 0x100,
  kPTankConstMatrix = 0x8000,
  kPTankConstRotation = 0x20000,
  kPTankConstVertexColours = 0x40000,
  kPTankConstTwoUVs = 0x80000,
  kPTankConstFourUVs = 0x100000,
  kPTankCentreOffset = 0x1000000,
  kPTankSeparate = 0x10000000,
  kPTankInterleaved = 0x20000000,
};
// The lock flag of a write.
constexpr uint32_t kPTankLockWrite = 0x40000000;

// The nine array descriptors, in the record's order.
enum SgPTankArray : int {
  kPTankArrPositions,
  kPTankArrMatrices,
  kPTankArrNormals,
  kPTankArrSizes,
  kPTankArrColours,
  kPTankArrVertexColours,
  kPTankArrRotations,
  kPTankArrTwoUVs,
  kPTankArrFourUVs,
  kPTankArrayCount
};
// Each descriptor's data flag and element size in bytes.
constexpr uint32_t kPTankArrayFlag[kPTankArrayCount] = {0x1, 0x8, 0x10, 0x4, 0x2, 0x40, 0x20, 0x80, 0x100};
constexpr uint32_t kPTankArraySize[kPTankArrayCount] = {12, 64, 12, 8, 4, 16, 4, 16, 32};

struct SgPTankDescriptor {
  GuestAddress data;
  uint32_t stride;
};
static_assert(sizeof(SgPTankDescriptor) == 8);

// One buffer of the console double buffering (unused in this program: all zero).
struct SgPTankBuffer {
  GuestAddress arrays[kPTankArrayCount];
  uint32_t busy;
  GuestAddress resEntry;  // the buffer's instanced data, freed with the tank
  uint32_t spare;
};
static_assert(sizeof(SgPTankBuffer) == 48);

// The 768-byte console instancing block at the start of the default data block.
struct SgPTankInstanceBlock {
  uint64_t alpha;  // GS ALPHA
  uint64_t test;   // GS TEST
  uint64_t clamp;  // GS CLAMP bits
  uint64_t tex0;   // texture register bits
  uint32_t buffering;
  uint32_t current;
  uint32_t bufferCount;
  uint32_t spare;
  SgPTankBuffer buffers[15];
};
static_assert(sizeof(SgPTankInstanceBlock) == 768 && offsetof(SgPTankInstanceBlock, test) == 8);
constexpr uint64_t kPTankDefaultAlpha = 0x44;
constexpr uint64_t kPTankDefaultTest = 0x50000;

// The tank record: eighty words.
struct SgpPTankRecord {
  int32_t maxParticles;
  int32_t activeParticles;
  uint32_t unused3;
  GuestAddress dataBlock;
  GuestAddress savedRenderCallback;
  GuestAddress allocStep;     // (array block, maximum, flags, platform flags) -> data block, "iiiii"
  GuestAddress createStep;    // (atomic, array block, maximum, flags, platform flags) -> 1, "iiiiii"
  GuestAddress instanceStep;
  GuestAddress callbackWord4;
  GuestAddress instanceSlots[6];
  uint32_t lockedFlags;
  uint32_t changedFlags;
  uint32_t platformFlags;
  uint32_t unused19[2];
  uint32_t arrayBlock;  // the steps receive this word's address
  SgPTankDescriptor arrays[kPTankArrayCount];
  GuestAddress instanceBlock;
  int32_t arrayCount;
  uint32_t structStride;
  uint32_t dataFlags;
  uint32_t srcBlend;
  uint32_t dstBlend;
  uint32_t blendFlag;
  float centre[2];
  float constSize[2];
  float constRotation;
  uint8_t constColour[4];
  uint8_t constVertexColours[4][4];
  float constUVs[4][2];
  float constMatrix[16];  // right, flags word, up, spare, at, spare, position, spare
};
static_assert(sizeof(SgpPTankRecord) == 320 && offsetof(SgpPTankRecord, lockedFlags) == 60 &&
              offsetof(SgpPTankRecord, arrayBlock) == 80 && offsetof(SgpPTankRecord, instanceBlock) == 156 &&
              offsetof(SgpPTankRecord, dataFlags) == 168 && offsetof(SgpPTankRecord, blendFlag) == 180 &&
              offsetof(SgpPTankRecord, constSize) == 192 && offsetof(SgpPTankRecord, constColour) == 204 &&
              offsetof(SgpPTankRecord, constUVs) == 224 && offsetof(SgpPTankRecord, constMatrix) == 256);

// The record whose array block word is at this guest address.
inline SgpPTankRecord* sg_ptank_from_array_block(GuestAddress arrayBlock) {
  return qz_guest_ptr<SgpPTankRecord>(arrayBlock - static_cast<uint32_t>(offsetof(SgpPTankRecord, arrayBlock)));
}
// The atomic's tank record, or null when the plug-in is not attached or the atomic is no tank.
SgpPTankRecord* sg_ptank_record(const SgpAtomic* atomic);
// Engine render state n through the device's get and set words (0, or nothing, without a device).
uint32_t sg_ptank_render_state(uint32_t n);
void sg_ptank_set_render_state(uint32_t n, uint32_t value);
// The instancing block's current console buffer.
const SgPTankBuffer& sg_ptank_current_buffer(const SgPTankInstanceBlock& ib);
// The creation steps' geometry: an empty unlocked geometry (bounding sphere radius 1) with one
// material, given to the atomic; false when a step failed.
bool sg_ptank_give_geometry(SgpAtomic* atomic);
// The engine plug-in's one-word global (the pipeline set's address), 0 before the attach.
GuestAddress sg_ptank_pipeline_set_word();

// What the plug-in calls outside itself (tests put stand-ins here before the attach): the engine
// open and close of the pipeline set, and the GL tank draw.
struct SgPTankServices {
  void* (*open)(void* instance, int32_t offset, int32_t size);
  void* (*close)(void* instance, int32_t offset, int32_t size);
  int (*draw)(void* atomic);
};
SgPTankServices& sg_ptank_services();

int qzsg_func_003a16c0();  // attach (also declared with the other attaches in sg/sg_engine.h)
void* qzsg_func_003a2ce0(void* instance, int32_t offset, int32_t size);  // pipeline set open
void* qzsg_func_003a2d90(void* instance, int32_t offset, int32_t size);  // pipeline set close
// The pipeline set: six words (hint 0x4012F).
enum SgPTankPipe : int { kPTankPipeDefault, kPTankPipe2DMaterial, kPTankPipe2DObject, kPTankPipe3DMaterial,
                         kPTankPipe3DObject, kPTankPipePlainObject, kPTankPipeCount };
constexpr uint32_t kSgPTankSetHint = 0x4012F;
// The builders: each makes its pipeline for the set and returns it, 0 when a step failed.
GuestAddress qzsg_func_003a8ca0(GuestAddress set);  // default
GuestAddress qzsg_func_003a6ba0(GuestAddress set);  // 2D material
GuestAddress qzsg_func_003a7160(GuestAddress set);  // 2D object
GuestAddress qzsg_func_003a7f80(GuestAddress set);  // 3D material
GuestAddress qzsg_func_003a8500(GuestAddress set);  // 3D object
GuestAddress qzsg_func_003a92d0(GuestAddress set);  // plain object
// The console instancing functions the default callback record and creation step name.
int32_t qzsg__sgpPTankGENInstance(void* atomic, void* arrayBlock, int32_t count, uint32_t flags);
int32_t qzsg__sgpPTankGsFastInstance(void* atomic, void* arrayBlock, int32_t count, uint32_t flags);

SgpAtomic* qzsg_func_003a2340(int32_t maxParticles, uint32_t dataFlags, uint32_t platformFlags);
uint32_t qzsg_func_003a20e0(uint32_t dataFlags);
SgpAtomic* qzsg_func_003a2390(int32_t maxParticles, uint32_t dataFlags, uint32_t platformFlags,
                              const GuestAddress* callbacks);
int qzsg_func_003a2760(SgpAtomic* atomic);
int32_t qzsg_func_003a2770(SgpAtomic* atomic, SgPTankDescriptor* out, uint32_t dataFlag, uint32_t lockFlags);
void qzsg_func_003a2920(SgpAtomic* atomic);
int32_t qzsg_func_003a2950(SgpAtomic* atomic, int32_t which, uint32_t value);
int32_t qzsg_func_003a5180(SgpAtomic* atomic);
SgpAtomic* qzsg_func_003a2290(SgpAtomic* atomic);
void* qzsg_PTankAtomicDestruct(void* atomic, int32_t offset, int32_t size);
void qzsg_func_003a3d50(SgpAtomic* atomic);
int32_t qzsg_func_003a1730(SgpPTankRecord* record, uint32_t dataFlags);
int32_t qzsg_func_003a1c40(SgpPTankRecord* record, uint32_t dataFlags);
GuestAddress qzsg_func_003a3670(GuestAddress arrayBlock, int32_t maxParticles, uint32_t dataFlags,
                                uint32_t platformFlags);
int32_t qzsg_func_003a3e90(GuestAddress atomic, GuestAddress arrayBlock, int32_t maxParticles, uint32_t dataFlags,
                           uint32_t platformFlags);
uint32_t qzsg_func_003a3500(int32_t count, uint32_t dataFlags);

// ---- The game's entry points of the tank plug-in ----
// The game reaches the tank operations above at its own guest addresses (bound beside each
// operation in sg_ptank.cpp); native callers use these names.
// (maximum particles, data flags, platform flags) -> a tank atomic.
inline GuestAddress func_00474210(int32_t maxParticles, uint32_t dataFlags, uint32_t platformFlags) {
  SgpAtomic* a = qzsg_func_003a2340(maxParticles, dataFlags, platformFlags);
  return a ? qz_h2g(a) : 0;
}
// Destroys a tank atomic.
inline int32_t thunk_FUN_00491a80(GuestAddress atomic) {
  return atomic ? qzsg_func_003a2760(qz_guest_ptr<SgpAtomic>(atomic)) : 0;
}
// (atomic, lock record {data, stride}, property flag, lock flags) locks one property for writing.
inline int32_t func_00474640(GuestAddress atomic, void* lock, uint32_t property, uint32_t lockFlags) {
  return qzsg_func_003a2770(qz_guest_ptr<SgpAtomic>(atomic), static_cast<SgPTankDescriptor*>(lock), property,
                            lockFlags);
}
inline void func_004747f0(GuestAddress atomic) { qzsg_func_003a2920(qz_guest_ptr<SgpAtomic>(atomic)); }  // unlock
inline int32_t func_00477050(GuestAddress atomic) {  // next data buffer
  return qzsg_func_003a5180(qz_guest_ptr<SgpAtomic>(atomic));
}
inline int32_t func_00474820(GuestAddress atomic, int32_t property, uint32_t value) {  // render property
  return qzsg_func_003a2950(qz_guest_ptr<SgpAtomic>(atomic), property, value);
}
