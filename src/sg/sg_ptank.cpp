// Particle tanks: the tank record on atomics, its creation with the built-in and default layouts,
// locks, the console register words, destruction and the render callback. Tanks draw through GL
// drawing directly; the pipelines the plug-in builds at engine open are never executed.
#include "sg/sg_ptank.h"

#include <cstring>

#include "platform/gl/ptank.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg.h"
#include "sg/sg_base.h"
#include "sg/sg_geometry.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_material.h"
#include "sg/sg_memory.h"
#include "sg/sg_resources.h"

namespace {

// The plug-in offsets (engine global, atomic extension); -1 before the attach.
int32_t engine_offset = -1, atomic_offset = -1;
// With both offsets back at -1, record lookups give null and creation fails until the attach has
// run again.
void clear_offsets() { engine_offset = atomic_offset = -1; }
const bool kOffsetHookRegistered = (qz_guest_on_init(clear_offsets), true);

// The atomic plug-in's constructor: a new atomic has no tank record.
void* construct_atomic(void* object, int32_t offset, int32_t) {
  // A zero word here is what the record lookup and the destructor take as an atomic that is not a
  // tank.
  qz_guest_write32(qz_h2g(object) + static_cast<uint32_t>(offset), 0);
  return object;
}

// Defaults of the console data: constant size, colour and UVs (the two-pair users read the first
// two pairs, which span the whole texture).
constexpr float kDefaultSize[2] = {1.0f, 1.0f};
constexpr uint8_t kDefaultColour[4] = {255, 255, 255, 255};
constexpr float kDefaultUVs[4][2] = {{0, 0}, {1, 1}, {1, 0}, {0, 1}};
constexpr uint32_t kConstMatrixFlags = 0x20003;
constexpr uint32_t kInstanceBlockSize = sizeof(SgPTankInstanceBlock);
// The nine low data flags are the same bits that the lock can turn into a descriptor.
constexpr uint32_t kLowArrayBits = 0x1FF;

// Rounds up to a multiple of 16: 20 becomes 32, and 32 stays 32.
uint32_t align16(uint32_t a) { return (a + 15u) & ~15u; }

// Per-element total of the present arrays in descriptor order; fills the flags rebuilt from them.
uint32_t element_sum(uint32_t flags, int32_t* count) {
  // The sum is also the packed size of one interleaved element, so it must walk the arrays in the
  // same order as place_interleaved.
  uint32_t sum = 0;
  *count = 0;
  for (int i = 0; i < kPTankArrayCount; ++i)
    if (flags & kPTankArrayFlag[i]) {
      sum += kPTankArraySize[i];
      ++*count;
    }
  return sum;
}

// Mended: maximum x element size is checked in 64 bits; a layout past 32 bits fails the create.
bool layout_bytes(int32_t maxParticles, uint64_t per, uint64_t extra, uint32_t* out) {
  // A negative maximum must be refused before the cast, which would turn it into a huge count. On
  // failure the output is left untouched. Callers that have already added up their arrays pass 1
  // as the maximum and the total as the element size.
  if (maxParticles < 0) return false;
  const uint64_t total = uint64_t(uint32_t(maxParticles)) * per + extra;
  if (total > 0xFFFFFFFFull) return false;
  *out = static_cast<uint32_t>(total);
  return true;
}

void clear_descriptors(SgpPTankRecord* r) {
  // Arrays that the layout leaves out keep address 0 and stride 0.
  for (auto& d : r->arrays) d = SgPTankDescriptor{0, 0};
}

// Separate arrays from `base`, each maximum x size, rounded to 16 when `round` is set.
bool place_separate(SgpPTankRecord* r, uint32_t flags, GuestAddress base, bool round) {
  // The rounding choice must match how the caller sized its block: the default allocation step
  // adds up rounded arrays, while the built-in separate layout adds up plain ones and passes
  // false.
  GuestAddress at = base;
  for (int i = 0; i < kPTankArrayCount; ++i) {
    if (!(flags & kPTankArrayFlag[i])) continue;
    r->arrays[i] = SgPTankDescriptor{at, kPTankArraySize[i]};
    uint32_t bytes = 0;
    if (!layout_bytes(r->maxParticles, kPTankArraySize[i], 0, &bytes)) return false;
    at += round ? align16(bytes) : bytes;
  }
  return true;
}
// Interleaved arrays at their running offsets inside an element of `stride` bytes.
void place_interleaved(SgpPTankRecord* r, uint32_t flags, GuestAddress base, uint32_t stride) {
  uint32_t offset = 0;
  for (int i = 0; i < kPTankArrayCount; ++i) {
    if (!(flags & kPTankArrayFlag[i])) continue;
    // Each array gets the stride of the whole element, so stepping from one particle to the next
    // jumps over the other arrays.
    r->arrays[i] = SgPTankDescriptor{base + offset, stride};
    offset += kPTankArraySize[i];
  }
}

// Null at any missing link, so it can also be called on an atomic whose creation failed before it
// had a geometry or a material.
SgpMaterial* first_material(SgpAtomic* atomic) {
  if (!atomic || !atomic->geometry) return nullptr;
  SgpGeometry* g = qz_guest_ptr<SgpGeometry>(atomic->geometry);
  if (g->matList.count < 1 || !g->matList.materials) return nullptr;
  const GuestAddress m = qz_guest_read32(g->matList.materials);
  return m ? qz_guest_ptr<SgpMaterial>(m) : nullptr;
}

void* default_open(void* instance, int32_t offset, int32_t size) { return qzsg_func_003a2ce0(instance, offset, size); }
void* default_close(void* instance, int32_t offset, int32_t size) { return qzsg_func_003a2d90(instance, offset, size); }
int default_draw(void* atomic) { return qzgl_ptank_draw(atomic); }

// The default callback record {allocation step, creation step, instancing step, 0}.
void default_callbacks(GuestAddress out[4]) {
  out[0] = sg_host_fn(qzsg_func_003a3670, "iiiii");
  out[1] = sg_host_fn(qzsg_func_003a3e90, "iiiiii");
  // The default creation step replaces this instancing step in the record with the fast one.
  out[2] = sg_host_fn(qzsg__sgpPTankGENInstance, "ippii");
  out[3] = 0;
}

}  // namespace

uint32_t sg_ptank_render_state(uint32_t n) {
  // The device record holds the state getter's address at 0x14; while that is 0, each state reads
  // as 0.
  const GuestAddress get = qz_guest_read32(kSgDeviceRecord + 0x14);
  uint32_t value = 0;
  if (get) qz_fn_call_target<int(uint32_t, uint32_t*)>(get, qz_fn_sig_parse("iip"))(n, &value);
  return value;
}
void sg_ptank_set_render_state(uint32_t n, uint32_t value) {
  // The setter's address is at 0x10; without one the request is dropped.
  const GuestAddress set = qz_guest_read32(kSgDeviceRecord + 0x10);
  if (set) qz_fn_call_target<int(uint32_t, uint32_t)>(set, qz_fn_sig_parse("iii"))(n, value);
}

const SgPTankBuffer& sg_ptank_current_buffer(const SgPTankInstanceBlock& ib) {
  // Mended: an index past the block's buffers is taken as the first buffer.
  return ib.buffers[ib.current < std::size(ib.buffers) ? ib.current : 0];
}

// The attach reads open and close once, when it registers them, so a replacement for those must be
// in place before it. The draw entry is read at each render.
SgPTankServices& sg_ptank_services() {
  static SgPTankServices s{default_open, default_close, default_draw};
  return s;
}

SgpPTankRecord* sg_ptank_record(const SgpAtomic* atomic) {
  if (!atomic || atomic_offset < 0) return nullptr;
  const GuestAddress r = qz_guest_read32(qz_h2g(atomic) + static_cast<uint32_t>(atomic_offset));
  return r ? qz_guest_ptr<SgpPTankRecord>(r) : nullptr;
}

// Guest address of the plug-in's word in the engine globals, or 0 before the attach. The creation
// step reads the pipeline set from it.
GuestAddress sg_ptank_pipeline_set_word() {
  return engine_offset < 0 ? 0 : kSgEngineGlobals + static_cast<uint32_t>(engine_offset);
}

int qzsg_func_003a16c0() {
  // Each plug-in reserves one 4-byte word: the engine's holds the pipeline set, the atomic's holds
  // the tank record. A negative offset from either registration fails the attach.
  engine_offset = qzsg_SgEngineRegisterPlugin(4, kSgPTankPluginId, sg_host_fn(sg_ptank_services().open, "ppii"),
                                              sg_host_fn(sg_ptank_services().close, "ppii"));
  if (engine_offset < 0) return 0;
  // The constructor clears the extension word; there is no copy callback.
  atomic_offset = qzsg_SgpAtomicRegisterPlugin(4, kSgPTankPluginId, sg_host_fn(construct_atomic, "ppii"),
                                              sg_host_fn(qzsg_PTankAtomicDestruct, "ppii"), 0);
  return atomic_offset >= 0;
}
QZ_HOSTFN(qzsg_func_003a16c0, "i");

uint32_t qzsg_func_003a20e0(uint32_t f) {
  uint32_t r = f;
  if ((f & kPTankMatrices) && (f & kPTankConstMatrix)) r = kPTankConstMatrix;
  static constexpr uint32_t kPairs[4][2] = {{kPTankRotations, kPTankConstRotation},
                                            {kPTankVertexColours, kPTankConstVertexColours},
                                            {kPTankTwoUVs, kPTankConstTwoUVs},
                                            {kPTankFourUVs, kPTankConstFourUVs}};
  for (const auto& p : kPairs)
    if ((f & p[0]) && (f & p[1])) r &= p[1];
  // A matrix per particle takes the place of separate positions, sizes and rotations. Matrices
  // with positions, interleaved, come out as matrices and interleaved only.
  if (f & kPTankMatrices) {
    if (f & kPTankPositions) r &= ~kPTankPositions;
    if (f & kPTankSizes) r &= ~kPTankSizes;
    if (f & kPTankRotations) r &= ~kPTankRotations;
  }
  // A tank needs one of these two to place its particles, and one of the two layouts; flags of 0
  // become positions with separate arrays.
  if (!(f & (kPTankPositions | kPTankMatrices))) r |= kPTankPositions;
  if (!(r & (kPTankSeparate | kPTankInterleaved))) r |= kPTankSeparate;
  return r;
}
QZ_HOSTFN(qzsg_func_003a20e0, "ii");

// Cleans up the data flags before passing them on; qzsg_func_003a2390 uses the flags it is given
// as they are.
SgpAtomic* qzsg_func_003a2340(int32_t maxParticles, uint32_t dataFlags, uint32_t platformFlags) {
  GuestAddress callbacks[4];
  default_callbacks(callbacks);
  return qzsg_func_003a2390(maxParticles, qzsg_func_003a20e0(dataFlags), platformFlags, callbacks);
}
QZ_HOSTFN(qzsg_func_003a2340, "piii");
QZ_NATIVE(0x474210, qzsg_func_003a2340, "piii");

// Builds the tank in a fixed order: atomic, record, arrays through the allocation step, then
// geometry and pipeline through the creation step, and last the default constants. A failure on
// the way destroys the atomic and gives null.
SgpAtomic* qzsg_func_003a2390(int32_t maxParticles, uint32_t dataFlags, uint32_t platformFlags,
                              const GuestAddress* callbacks) {
  // The record hangs on the atomic at this offset, so no tank can be made before the attach.
  if (atomic_offset < 0 || !callbacks) return nullptr;
  SgpAtomic* atomic = qzsg_func_003c00e0();
  if (!atomic) return nullptr;
  const GuestAddress rec = sg_malloc_guest(sizeof(SgpPTankRecord), kSgPTankHint);
  if (!rec) {
    qzsg_func_003c02e0(atomic);
    return nullptr;
  }
  SgpPTankRecord* r = qz_guest_ptr<SgpPTankRecord>(rec);
  std::memset(r, 0, sizeof *r);
  // The atomic's own render callback is kept in the record, and the tank's takes its place.
  r->savedRenderCallback = atomic->renderCallBack;
  atomic->renderCallBack = sg_host_fn(qzsg_func_003a2290, "pp");
  r->maxParticles = maxParticles;
  r->activeParticles = 0;
  r->dataFlags = dataFlags;
  r->platformFlags = platformFlags;
  r->lockedFlags = 0;
  // All bits set, so the whole of a new tank counts as changed.
  r->changedFlags = 0xFFFFFFFFu;
  r->dataBlock = 0;
  // From here the atomic owns the record, and destroying the atomic frees it. This must come
  // before the steps below, whose failure path relies on it.
  qz_guest_write32(qz_h2g(atomic) + static_cast<uint32_t>(atomic_offset), rec);
  r->allocStep = callbacks[0];
  r->createStep = callbacks[1];
  r->instanceStep = callbacks[2];
  r->callbackWord4 = callbacks[3];

  // The steps get the address of the array block inside the record; sg_ptank_from_array_block
  // leads back from it to the record.
  const GuestAddress block = rec + static_cast<uint32_t>(offsetof(SgpPTankRecord, arrayBlock));
  bool ok;
  // The built-in layouts store the data block in the record themselves, whereas an allocation step
  // returns it and it is stored here.
  if (!r->allocStep) {
    ok = (dataFlags & kPTankInterleaved) ? qzsg_func_003a1c40(r, dataFlags) : qzsg_func_003a1730(r, dataFlags);
  } else {
    const GuestAddress data = qz_fn_call_target<GuestAddress(GuestAddress, int32_t, uint32_t, uint32_t)>(
        r->allocStep, qz_fn_sig_parse("iiiii"))(block, maxParticles, dataFlags, platformFlags);
    r = qz_guest_ptr<SgpPTankRecord>(rec);
    r->dataBlock = data;
    ok = data != 0;
  }
  if (ok) {
    const int32_t made = qz_fn_call_target<int32_t(GuestAddress, GuestAddress, int32_t, uint32_t, uint32_t)>(
        r->createStep, qz_fn_sig_parse("iiiiii"))(qz_h2g(atomic), block, maxParticles, dataFlags, platformFlags);
    r = qz_guest_ptr<SgpPTankRecord>(rec);
    // The creation step must answer exactly 1; another nonzero value counts as a failure.
    ok = made == 1;
  }
  if (!ok) {
    qzsg_func_003c02e0(atomic);  // its destructor frees the record and the data block
    return nullptr;
  }
  // A new tank starts without a texture.
  if (SgpMaterial* m = first_material(atomic)) qzsg_SgpMaterialSetTexture(m, nullptr);
  r->centre[0] = r->centre[1] = 0;
  std::memcpy(r->constSize, kDefaultSize, sizeof kDefaultSize);
  std::memcpy(r->constColour, kDefaultColour, 4);
  for (auto& c : r->constVertexColours) std::memcpy(c, kDefaultColour, 4);
  std::memcpy(r->constUVs, kDefaultUVs, sizeof kDefaultUVs);
  r->constRotation = 0;
  static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
  std::memcpy(r->constMatrix, kIdentity, sizeof kIdentity);
  uint32_t flagsWord;
  // Word 3 of the matrix carries flag bits, not a number, so they are moved with memcpy to avoid a
  // float conversion. The word starts as 0.0f, whose bits are all zero, so it ends up as exactly
  // 0x20003.
  std::memcpy(&flagsWord, &r->constMatrix[3], 4);
  flagsWord |= kConstMatrixFlags;
  std::memcpy(&r->constMatrix[3], &flagsWord, 4);
  // The tank takes over the blend states that are current at its creation; later changes to the
  // device states do not reach the record.
  const uint32_t src = sg_ptank_render_state(10), dst = sg_ptank_render_state(11), blend = sg_ptank_render_state(12);
  r = qz_guest_ptr<SgpPTankRecord>(rec);
  r->srcBlend = src;
  r->dstBlend = dst;
  r->blendFlag = blend;
  return atomic;
}
QZ_HOSTFN(qzsg_func_003a2390, "piiip");

int32_t qzsg_func_003a1730(SgpPTankRecord* r, uint32_t dataFlags) {
  int32_t count = 0;
  uint64_t total = 0;
  for (int i = 0; i < kPTankArrayCount; ++i)
    if (dataFlags & kPTankArrayFlag[i]) {
      ++count;
      // The total is built in 64 bits so that it cannot wrap before layout_bytes tests it. A
      // negative maximum adds nothing here and is refused just below.
      total += uint64_t(uint32_t(r->maxParticles < 0 ? 0 : r->maxParticles)) * kPTankArraySize[i];
    }
  uint32_t bytes = 0;
  // The 16 extra bytes leave room to move the first array up to a 16-byte boundary, which takes at
  // most 15.
  if (r->maxParticles < 0 || !layout_bytes(1, total, 16, &bytes)) return 0;
  const GuestAddress data = sg_malloc_guest(bytes, kSgPTankHint);
  if (!data) return 0;
  clear_descriptors(r);
  place_separate(r, dataFlags, align16(data), false);
  // Just the nine array bits are taken from the argument; the layout and constant flags of the
  // record stay.
  r->dataFlags = (r->dataFlags & ~kLowArrayBits) | (dataFlags & kLowArrayBits);
  r->lockedFlags = 0;
  r->arrayCount = count;
  // Stride 0 marks separate arrays, so a lock hands out the stride of the array itself.
  r->structStride = 0;
  // The address as allocated is kept, not the rounded one, because this is what the destructor
  // frees.
  r->dataBlock = data;
  return 1;
}
QZ_HOSTFN(qzsg_func_003a1730, "ipi");

int32_t qzsg_func_003a1c40(SgpPTankRecord* r, uint32_t dataFlags) {
  int32_t count = 0;
  uint32_t element = element_sum(dataFlags, &count);
  // With matrices each element starts on a 16-byte boundary, so a sum of 20 takes 32 bytes.
  // Without them elements are packed and 20 stays 20.
  if (dataFlags & kPTankMatrices) element = align16(element);
  uint32_t bytes = 0;
  if (!layout_bytes(r->maxParticles, element, 16, &bytes)) return 0;
  const GuestAddress data = sg_malloc_guest(bytes, kSgPTankInterleavedHint);
  if (!data) return 0;
  clear_descriptors(r);
  place_interleaved(r, dataFlags, align16(data), element);
  r->arrayCount = count;
  r->structStride = element;
  r->dataBlock = data;
  return 1;
}
QZ_HOSTFN(qzsg_func_003a1c40, "ipi");

// Default allocation step. One block holds the instance block, at the first 16-byte boundary,
// followed by the arrays. Its address goes back to the creator, which stores it as the data block.
GuestAddress qzsg_func_003a3670(GuestAddress arrayBlock, int32_t maxParticles, uint32_t dataFlags, uint32_t) {
  SgpPTankRecord* r = sg_ptank_from_array_block(arrayBlock);
  int32_t count = 0;
  const bool interleaved = dataFlags & kPTankInterleaved;
  uint64_t arrays = 0;
  uint32_t element = 0;
  if (interleaved) {
    // Elements are padded to 16 here with or without matrices, unlike in qzsg_func_003a1c40.
    element = align16(element_sum(dataFlags, &count));
    arrays = uint64_t(uint32_t(maxParticles < 0 ? 0 : maxParticles)) * element;
  } else {
    for (int i = 0; i < kPTankArrayCount; ++i)
      if (dataFlags & kPTankArrayFlag[i]) {
        ++count;
        // Each array is rounded by itself, which is the spacing that place_separate uses when told
        // to round.
        arrays += (uint64_t(uint32_t(maxParticles < 0 ? 0 : maxParticles)) * kPTankArraySize[i] + 15) & ~uint64_t{15};
      }
  }
  uint32_t bytes = 0;
  if (maxParticles < 0 || !layout_bytes(1, arrays, kInstanceBlockSize + 16, &bytes)) return 0;
  const GuestAddress data = sg_malloc_guest(bytes, kSgPTankHint);
  if (!data) return 0;
  r = sg_ptank_from_array_block(arrayBlock);
  // Clearing the block leaves buffering off and the resource entries at 0; the two register words
  // must therefore be written after it.
  std::memset(qz_g2h(data), 0, bytes);
  const GuestAddress inst = align16(data);
  SgPTankInstanceBlock* ib = qz_guest_ptr<SgPTankInstanceBlock>(inst);
  ib->alpha = kPTankDefaultAlpha;
  ib->test = kPTankDefaultTest;
  clear_descriptors(r);
  if (interleaved) place_interleaved(r, dataFlags, inst + kInstanceBlockSize, element);
  else place_separate(r, dataFlags, inst + kInstanceBlockSize, true);
  r->arrayCount = count;
  r->structStride = interleaved ? element : 0;
  r->instanceBlock = inst;
  // The unrounded address is returned because it is the one to free; the aligned one is kept as
  // instanceBlock.
  return data;
}
QZ_HOSTFN(qzsg_func_003a3670, "iiiii");

// Gives the atomic a geometry without vertices or triangles, with a unit bounding sphere and one
// material. The particles themselves are not in it.
bool sg_ptank_give_geometry(SgpAtomic* atomic) {
  SgpGeometry* g = qzsg_SgpGeometryCreate(0, 0, 0);
  if (!g) return false;
  if (SgpMorphTarget* t = g->numMorphTargets > 0 ? sg_geometry_morph_target(g, 0) : nullptr)
    t->boundingSphere = SgSphere{{0, 0, 0}, 1.0f};
  if (!qzsg_SgpGeometryUnlock(g)) {
    qzsg_SgpGeometryDestroy(g);
    return false;
  }
  qzsg_func_003c0210(atomic, g, 0);
  qzsg_SgpGeometryDestroy(g);  // the atomic holds the reference now
  auto* m = static_cast<SgpMaterial*>(qzsg_SgpMaterialCreate());
  // The geometry is already on the atomic at this point, so it goes when the creator destroys the
  // atomic.
  if (!m) return false;
  qzsg__sgpMaterialListAppendMaterial(&g->matList, m);
  // The list keeps the material, so the local reference is dropped right after.
  qzsg_SgpMaterialDestroy(m);
  return true;
}

int32_t qzsg_func_003a3e90(GuestAddress atomicAddress, GuestAddress arrayBlock, int32_t, uint32_t, uint32_t) {
  SgpAtomic* atomic = qz_guest_ptr<SgpAtomic>(atomicAddress);
  if (!sg_ptank_give_geometry(atomic)) return 0;
  SgpPTankRecord* r = sg_ptank_from_array_block(arrayBlock);
  // Overrides the instancing step that the creator copied from the callback record.
  r->instanceStep = sg_host_fn(qzsg__sgpPTankGsFastInstance, "ippii");
  for (auto& s : r->instanceSlots) s = 0;
  // The engine word holds the address of the pipeline set, and the first word of the set is the
  // pipeline for tanks. Without a set the atomic gets pipeline 0.
  const GuestAddress set = sg_ptank_pipeline_set_word() ? qz_guest_read32(sg_ptank_pipeline_set_word()) : 0;
  atomic->pipeline = set ? qz_guest_read32(set) : 0;
  return 1;
}
QZ_HOSTFN(qzsg_func_003a3e90, "iiiiii");

// Destroying the atomic is enough, since the plug-in destructor frees the record and its data.
int qzsg_func_003a2760(SgpAtomic* atomic) { return qzsg_func_003c02e0(atomic); }
QZ_HOSTFN(qzsg_func_003a2760, "ip");
QZ_NATIVE(0x491A80, qzsg_func_003a2760, "ip");

int32_t qzsg_func_003a2770(SgpAtomic* atomic, SgPTankDescriptor* out, uint32_t dataFlag, uint32_t lockFlags) {
  SgpPTankRecord* r = sg_ptank_record(atomic);
  if (!r || !out) return 0;
  // An array the tank does not have gives an empty descriptor and 0.
  if (!(r->dataFlags & dataFlag)) {
    *out = SgPTankDescriptor{0, 0};
    return 0;
  }
  // The descriptor of each lockable bit 0..8.
  static constexpr int kByBit[9] = {kPTankArrPositions, kPTankArrColours,       kPTankArrSizes,
                                    kPTankArrMatrices,  kPTankArrNormals,       kPTankArrRotations,
                                    kPTankArrVertexColours, kPTankArrTwoUVs, kPTankArrFourUVs};
  // A descriptor is looked up for a single bit up to 0x100 only. 0x20 & 0x1F is 0, so 0x20 passes
  // and its bit number 5 picks the rotations; 0x21 & 0x20 is not 0, so that mask leaves the output
  // as the caller passed it.
  if (dataFlag && !(dataFlag & (dataFlag - 1)) && dataFlag <= 0x100) {
    *out = r->arrays[kByBit[__builtin_ctz(dataFlag)]];
    // In an interleaved tank the step to the next particle is the whole element.
    if (r->structStride) out->stride = r->structStride;
  }
  // Only write locks are noted, so unlocking after a read marks nothing as changed.
  if ((lockFlags & kPTankLockWrite) && out->data) r->lockedFlags |= dataFlag | lockFlags;
  return 1;
}
QZ_HOSTFN(qzsg_func_003a2770, "ippii");
QZ_NATIVE(0x474640, qzsg_func_003a2770, "ippii");

void qzsg_func_003a2920(SgpAtomic* atomic) {
  if (SgpPTankRecord* r = sg_ptank_record(atomic)) {
    // The arrays locked for writing join those already marked, so several lock and unlock rounds
    // before a render add up.
    r->changedFlags |= r->lockedFlags;
    r->lockedFlags = 0;
  }
}
QZ_HOSTFN(qzsg_func_003a2920, "vp");
QZ_NATIVE(0x4747F0, qzsg_func_003a2920, "vp");

int32_t qzsg_func_003a2950(SgpAtomic* atomic, int32_t which, uint32_t value) {
  SgpPTankRecord* r = sg_ptank_record(atomic);
  if (!r || (which != 1 && which != 2)) return 0;
  // Mended: a tank without an instancing block (a custom allocation step) has no register words.
  if (!r->instanceBlock) return 0;
  SgPTankInstanceBlock* ib = qz_guest_ptr<SgPTankInstanceBlock>(r->instanceBlock);
  if (which == 1) {
    // The top byte moves to bits 32 to 39, the low byte stays and the middle two are dropped:
    // 0x80000044 becomes 0x8000000044.
    ib->alpha = (uint64_t(value & 0xFF000000u) << 8) | (value & 0xFFu);
    r->changedFlags &= ~0x10000000u;
  } else {
    // Replaces the low 16 bits and keeps the rest of the test word.
    ib->test = (ib->test & ~uint64_t{0xFFFF}) | (value & 0xFFFFu);
  }
  return 1;
}
QZ_HOSTFN(qzsg_func_003a2950, "ipii");
QZ_NATIVE(0x474820, qzsg_func_003a2950, "ipii");

// Moves a buffered tank on to its next buffer and points the array descriptors at it. The answer
// is 1 when that buffer is not busy; a tank without buffering answers 1 at once.
int32_t qzsg_func_003a5180(SgpAtomic* atomic) {
  SgpPTankRecord* r = sg_ptank_record(atomic);
  if (!r || !r->instanceBlock) return 1;
  SgPTankInstanceBlock* ib = qz_guest_ptr<SgPTankInstanceBlock>(r->instanceBlock);
  if (!ib->buffering) return 1;
  ib->current = ib->current >= ib->bufferCount ? 0 : ib->current + 1;
  const SgPTankBuffer& b = sg_ptank_current_buffer(*ib);
  // With a buffer count of 0 the index stays at 0 and the descriptors keep their addresses.
  if (ib->bufferCount)
    for (int i = 0; i < kPTankArrayCount; ++i) r->arrays[i].data = b.arrays[i];
  return b.busy == 0;
}
QZ_HOSTFN(qzsg_func_003a5180, "ip");
QZ_NATIVE(0x477050, qzsg_func_003a5180, "ip");

SgpAtomic* qzsg_func_003a2290(SgpAtomic* atomic) {
  SgpPTankRecord* r = sg_ptank_record(atomic);
  // A tank without active particles is not drawn and keeps its change flags for a later render.
  if (r && r->activeParticles > 0) {
    r->changedFlags = 0;
    sg_ptank_services().draw(atomic);
  }
  return atomic;
}
QZ_HOSTFN(qzsg_func_003a2290, "pp");

void qzsg_func_003a3d50(SgpAtomic* atomic) {
  SgpPTankRecord* r = sg_ptank_record(atomic);
  // Platform flag 0x10 leaves the resource entries alone.
  if (!r || !r->instanceBlock || (r->platformFlags & 0x10)) return;
  SgPTankInstanceBlock* ib = qz_guest_ptr<SgPTankInstanceBlock>(r->instanceBlock);
  for (SgPTankBuffer& b : ib->buffers)
    if (b.resEntry) {
      qzsg_SgResourcesFreeResEntry(qz_guest_ptr<SgResEntry>(b.resEntry));
      // Cleared so that a second call does not free the same entry again.
      b.resEntry = 0;
    }
}
QZ_HOSTFN(qzsg_func_003a3d50, "vp");

void* qzsg_PTankAtomicDestruct(void* object, int32_t offset, int32_t) {
  auto* atomic = static_cast<SgpAtomic*>(object);
  const GuestAddress word = qz_h2g(atomic) + static_cast<uint32_t>(offset);
  const GuestAddress rec = qz_guest_read32(word);
  if (!rec) return object;
  // The texture comes off the material first; a tank that failed before it had a material skips
  // this.
  if (SgpMaterial* m = first_material(atomic)) qzsg_SgpMaterialSetTexture(m, nullptr);
  SgpPTankRecord* r = qz_guest_ptr<SgpPTankRecord>(rec);
  // The resource entries must go before the data block, because with the default allocation step
  // the instance block that lists them lies inside it.
  if (r->dataBlock) {
    // No console buffer is ever pending here, so there is nothing to wait for.
    qzsg_func_003a3d50(atomic);
    sg_free_guest(r->dataBlock);
  }
  sg_free_guest(rec);
  // With the word at 0, later lookups on this atomic find no tank.
  qz_guest_write32(word, 0);
  return object;
}
QZ_HOSTFN(qzsg_PTankAtomicDestruct, "ppii");

uint32_t qzsg_func_003a3500(int32_t count, uint32_t dataFlags) {
  const uint32_t n = static_cast<uint32_t>(count < 0 ? 0 : count);
  // Positions count 16 bytes per particle whatever their array size, so 3 particles take 48; the
  // loop therefore starts after them.
  uint32_t bytes = (dataFlags & kPTankPositions) ? 16 * n : 0;
  for (int i = 1; i < kPTankArrayCount; ++i) {
    if (!(dataFlags & kPTankArrayFlag[i])) continue;
    bytes += align16(n * kPTankArraySize[i]);
    // Sizes and colours each add 64 bytes to their rounded data, even for no particles: a count of
    // 0 with both gives 128.
    if (i == kPTankArrSizes || i == kPTankArrColours) bytes += 64;
  }
  return bytes;
}
QZ_HOSTFN(qzsg_func_003a3500, "iii");
