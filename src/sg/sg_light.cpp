// Lights: module, record, setters, cone angle, the light chunk and the plug-in registry.
#include "sg/sg_light.h"

#include <algorithm>
#include <cstring>

#include "platform/guestlib/engine_shims.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg.h"
#include "sg/sg_base.h"
#include "sg/sg_float.h"
#include "sg/sg_frame.h"
#include "sg/sg_material.h"
#include "sg/sg_memory.h"

namespace {

using namespace sgf;

// The offset word says where the light module's slot lies inside the engine globals, and the word
// in that slot holds the free list's guest address. The sum is meaningful once open_module has
// stored the offset.
GuestAddress data_word() { return kSgEngineGlobals + qz_guest_read32(kSgLightOffsetWord); }
SgFreeList* free_list() {
  if (!qz_guest_read32(kSgLightOpenCount)) return nullptr;  // the module is not open: no offset yet
  const GuestAddress list = qz_guest_read32(data_word());
  return list ? qz_guest_ptr<SgFreeList>(list) : nullptr;
}
// Copies exactly two bytes because the counter is 16 bits wide; a 32-bit read from this address
// would also take in the two bytes behind it.
uint16_t light_frame_counter() {
  uint16_t v;
  std::memcpy(&v, qz_g2h(kSgLightFrameCounter), 2);
  return v;
}
bool write_header(SgStream* s, uint32_t type, uint32_t length) {
  return qzsg__sgStreamWriteVersionedChunkHeader(s, type, length, kSgLibraryVersion, kSgLibraryBuild) != nullptr;
}
// Exact float comparison, with alpha left out: 0.5, 0.5, 0.5 gives 1, while 0.5, 0.5, 0.25 gives
// 0.
uint8_t grey(float r, float g, float b) { return r == g && r == b ? 1 : 0; }

// Both public create functions end here and differ just in the sync callback they store. The
// result is null when the module is not open or the free list yields no entry.
SgpLight* create(int32_t type, GuestAddress sync) {
  SgFreeList* list = free_list();
  auto* l = list ? static_cast<SgpLight*>(sg_free_list_entry_alloc(list, kSgpLightHint)) : nullptr;
  if (!l) return nullptr;
  const GuestAddress self = qz_h2g(l);
  l->type = kSgpLightObjectType;
  l->lightType = static_cast<uint8_t>(type);
  l->flags = 3;
  // Agrees with the white colour set below: bit 0 must be on whenever red, green and blue are
  // equal.
  l->privateFlags = 1;
  l->frame = 0;
  l->frameLink[0] = l->frameLink[1] = 0;
  l->sync = sync;
  l->radius = 0.0f;
  for (float& c : l->colour) c = 1.0f;
  // A minus cosine of 0 stands for a cone of pi/2: qzsg_SgpLightGetConeAngle passes a zero to
  // sg_light_acos, which takes its tiny-argument exit and returns about 1.5708.
  l->minusCosCone = 0.0f;
  sg_link_init(self + offsetof(SgpLight, sectorList));
  l->worldLink[0] = l->worldLink[1] = 0;
  // One behind the counter, so a new light does not look as if it had been handled in the current
  // light frame. The cast keeps this true at the wrap: a counter of 0 gives 65535.
  l->lightFrame = static_cast<uint16_t>(light_frame_counter() - 1);
  l->reserved = 0;
  // Runs last, so that plug-in constructors meet a record whose own fields are all set.
  qzsg__sgPluginRegistryInitObject(sg_light_registry(), l);
  return l;
}

// Gives the destroy function the two-argument shape that the walk over used entries in
// qzsg__sgpLightClose is handed; the second argument is the null passed there.
void light_tidy_destroy(void* light, void*) { LightTidyDestroyLight(static_cast<SgpLight*>(light)); }

void* open_module(void* instance, int32_t offset, int32_t alignment) {
  // Must come before any use of data_word(), which adds this offset to the engine globals.
  qz_guest_write32(kSgLightOffsetWord, static_cast<uint32_t>(offset));
  // An executable whose light registry cannot hold the light record gives no lights at all.
  if (sg_light_registry()->sizeOfStruct < sizeof(SgpLight)) return nullptr;
  // Entries take the registry's current structure size, not sizeof(SgpLight), which leaves room
  // for plug-in data behind the record. The size is fixed here, so a later change in the registry
  // does not reach this list.
  void* list = qzsg_SgFreeListCreateAndPreallocateSpace(
      static_cast<int32_t>(sg_light_registry()->sizeOfStruct),
      static_cast<int32_t>(qz_guest_read32(kSgLightEntriesPerBlock)), alignment,
      static_cast<int32_t>(qz_guest_read32(kSgLightBlocksAtOnce)), qz_g2h(kSgLightFreeListRecord), kSgpLightModuleHint);
  if (!list) return nullptr;
  // The list is stored before the count goes up, because free_list() trusts this word as soon as
  // the count is nonzero. A failed open returns earlier and leaves the count as it was.
  qz_guest_write32(data_word(), qz_h2g(list));
  qz_guest_write32(kSgLightOpenCount, qz_guest_read32(kSgLightOpenCount) + 1);
  return instance;
}

}  // namespace

SgPluginRegistry* sg_light_registry() { return qz_guest_ptr<SgPluginRegistry>(kSgLightRegistry); }

QZ_HOSTFN(LightSync, "pp");
QZ_HOSTFN(qzsg_func_003c38a0, "ii");

SgpLight* LightSync(SgpLight* light) { return light; }
GuestAddress qzsg_func_003c38a0(GuestAddress light) { return light; }

SgpLight* qzsg_SgpLightCreate(int32_t type) { return create(type, sg_host_fn(&LightSync, "pp")); }
void* qzsg_func_003c3d20(int32_t type) { return create(type, sg_host_fn(&qzsg_func_003c38a0, "ii")); }

// The order matters: plug-in destructors run while the record and its frame tie are intact, then
// the frame is released, and the memory goes back last. The module must still be open, since the
// entry returns to free_list().
int qzsg_SgpLightDestroy(SgpLight* light) {
  qzsg__sgPluginRegistryDeInitObject(sg_light_registry(), light);
  qzsg__sgObjectHasFrameReleaseFrame(light);
  sg_free_list_entry_free(free_list(), light);
  return 1;
}
int qzsg_func_003c3cc0(void* light) { return qzsg_SgpLightDestroy(static_cast<SgpLight*>(light)); }
int LightTidyDestroyLight(SgpLight* light) { return qzsg_SgpLightDestroy(light); }
int qzsg_func_003c3890(SgpLight* light) { return qzsg_SgpLightDestroy(light); }

// ---- Setters and the cone ----

SgpLight* qzsg_SgpLightSetRadius(SgpLight* light, float radius) {
  light->radius = radius;
  // An attached frame is asked to update its objects because the light's reach has changed; a
  // light without a frame has nobody to tell.
  if (light->frame) qzsg_SgFrameUpdateObjects(qz_guest_ptr<SgFrame>(light->frame));
  return light;
}

// The source is untyped but must hold four floats, as 16 bytes are copied. The grey bit is worked
// out anew from the first three, so code that writes colour directly has to do the same.
void* qzsg_SgpLightSetColor(void* light, const void* colour) {
  auto* l = static_cast<SgpLight*>(light);
  std::memcpy(l->colour, colour, sizeof l->colour);
  l->privateFlags = grey(l->colour[0], l->colour[1], l->colour[2]);
  return l;
}

void* qzsg_SgpLightSetFlags(void* light, uint32_t flags) {
  // Keeps the low eight bits: 0x103 is stored as 3.
  static_cast<SgpLight*>(light)->flags = static_cast<uint8_t>(flags);
  return light;
}

SgpLight* qzsg_SgpLightSetConeAngle(SgpLight* light, float angle) {
  // Accepts angles from 0 to pi/2 in radians, both ends included. Outside that range the light
  // keeps its old cone and the caller gets null.
  if (angle < 0.0f || angle > pattern(0x3FC90FDBu)) return nullptr;
  // Stores the negated cosine, and the getter negates it again. An angle of 0 stores -1; reading
  // it back calls sg_light_acos(1), which gives 0.
  light->minusCosCone = neg(static_cast<float>(qzpc_rw_cos(angle)));
  return light;
}

float qzsg_SgpLightGetConeAngle(const SgpLight* light) { return sg_light_acos(neg(light->minusCosCone)); }

float sg_light_acos(float x) {
  const float one = 1.0f, half = 0.5f, two = 2.0f;
  // pi/2 is split into a large part and a small remainder, so that the subtractions below can put
  // back bits a single float would lose.
  const float pi = pattern(0x40490FDAu), pio2_hi = pattern(0x3FC90FDAu), pio2_lo = pattern(0x33A22168u);
  // hx keeps the sign and ix drops it. Bit patterns of non-negative floats sort like the floats
  // themselves, so the range tests can be integer compares: 0x3F800000 is 1.0 and 0x3F000000 is
  // 0.5.
  const uint32_t hx = bits(x), ix = hx & 0x7FFFFFFFu;
  // Arguments of magnitude 1 or more are clamped to the ends of the range.
  if (ix >= 0x3F800000u) return (hx & 0x80000000u) ? pattern(0x40490FDBu) : 0.0f;
  if (ix < 0x3F000000u) {
    // Below about 2^-57 the argument is too small to change pi/2 in single precision; zero also
    // leaves here.
    if (ix <= 0x23000000u) return pattern(0x3FC90FDBu);
    const float r = qz_anim_asin_ratio(x * x);
    // Uses acos(x) = pi/2 - asin(x), with asin(x) taken as x + x * r.
    return sub(pio2_hi, sub(x, sub(pio2_lo, x * r)));
  }
  if (hx & 0x80000000u) {
    // For x of -0.5 or less, uses pi - 2 * asin(s), where s serves as the square root of z. With x
    // = -0.5, z is 0.25, s is 0.5 and the result is about 2.0944.
    const float z = add(one, x) * half;
    const float r = qz_anim_asin_ratio(z);
    const float s = func_0052c398(z);
    const float w = sub(r * s, pio2_lo);
    return sub(pi, two * add(s, w));
  }
  const float z = sub(one, x) * half;
  const float s = func_0052c398(z);
  // Clearing the low 12 bits leaves a root short enough for df * df to be exact. c then restores
  // what was cut off, which keeps precision as x nears 1.
  const float df = pattern(bits(s) & 0xFFFFF000u);
  const float c = div(sub(z, df * df), add(s, df));
  const float r = qz_anim_asin_ratio(z);
  const float w = add(r * s, c);
  return two * add(df, w);
}

// ---- The light chunk ----

uint32_t qzsg_SgpLightStreamGetSize(const SgpLight* light) {
  // 48 is the 24-byte struct plus two 12-byte chunk headers, one for the struct and one for the
  // plug-in extension. The light chunk's own header is not counted.
  return 48 + static_cast<uint32_t>(qzsg__sgPluginRegistryGetSize(sg_light_registry(), light));
}
uint32_t qzsg_func_003c3980(const SgpLight* light) { return qzsg_SgpLightStreamGetSize(light); }

SgpLight* qzsg_SgpLightStreamRead(SgStream* s) {
  uint32_t length, version;
  if (!qzsg_SgStreamFindChunk(s, kSgChunkStruct, &length, &version)) return nullptr;
  if (version < kSgOldestVersion || version > kSgLibraryVersion) {
    sg_error(kSgWorldErrorPlugin, kSgErrBadVersion);
    return nullptr;
  }
  // Zeroed first, so a struct shorter than the record leaves its missing fields at 0: a length of
  // 20 gives type 0 and flags 0.
  SgpLightChunkInfo info{};
  // Mended: a struct longer than the record fills the record and the rest is skipped.
  const uint32_t take = std::min<uint32_t>(length, sizeof info);
  if (qzsg_SgStreamRead(s, &info, take) != take) return nullptr;
  // Leaves the stream at the struct's end, where the extension is looked for next. A length of 32
  // reads 24 bytes and skips 8.
  if (length > take && !qzsg_SgStreamSkip(s, length - take)) return nullptr;
  // The type sits in bits 16 to 23 and the flags in the low byte: 0x00010003 makes a light of type
  // 1 with flags 3.
  SgpLight* l = qzsg_SgpLightCreate(static_cast<int32_t>((info.typeAndFlags >> 16) & 0xFF));
  if (!l) return nullptr;
  // Fields are set directly, not through the setters: a new light has no frame to notify, and the
  // chunk already carries the cosine in negated form.
  l->radius = info.radius;
  l->colour[0] = info.red;
  l->colour[1] = info.green;
  l->colour[2] = info.blue;
  l->minusCosCone = info.minusCosCone;
  l->privateFlags = grey(info.red, info.green, info.blue);
  l->flags = static_cast<uint8_t>(info.typeAndFlags);
  if (!qzsg__sgPluginRegistryReadDataChunks(sg_light_registry(), s, l)) {
    qzsg_SgpLightDestroy(l);  // mended: a light whose extension cannot be read is not left behind
    return nullptr;
  }
  return l;
}
GuestAddress qzsg_func_003c3ae0(GuestAddress stream) {
  return qz_h2g(qzsg_SgpLightStreamRead(qz_guest_ptr<SgStream>(stream)));
}
GuestAddress func_00494580(GuestAddress stream) { return qzsg_func_003c3ae0(stream); }
QZ_NATIVE(0x494580, func_00494580, "ii");

const SgpLight* qzsg_SgpLightStreamWrite(const SgpLight* l, SgStream* s) {
  // Alpha, the frame and the private flags are not stored. On reading, alpha stays at the 1.0
  // given by create and the grey bit is computed again.
  const SgpLightChunkInfo info{l->radius, l->colour[0], l->colour[1], l->colour[2], l->minusCosCone,
                               uint32_t{l->flags} | uint32_t{l->lightType} << 16};
  // The outer header announces the full size before any content exists, so
  // qzsg_SgpLightStreamGetSize must match what is written here. The first failure stops the rest.
  if (!write_header(s, kSgChunkLight, qzsg_SgpLightStreamGetSize(l)) || !write_header(s, kSgChunkStruct, sizeof info) ||
      !qzsg_SgStreamWrite(s, &info, sizeof info))
    return nullptr;
  return qzsg__sgPluginRegistryWriteDataChunks(sg_light_registry(), s, l) ? l : nullptr;
}

SgpLightChunkInfo* qzsg__sgpLightChunkInfoRead(SgStream* s, SgpLightChunkInfo* info, int32_t* bytesRead) {
  uint32_t length, version;
  if (!qzsg_SgStreamFindChunk(s, kSgChunkStruct, &length, &version)) return nullptr;
  // Cleared before the length checks, so a refused struct leaves zeros in info; when no struct
  // chunk is found, info is untouched.
  std::memset(info, 0, sizeof *info);
  // Mend: a struct longer than the stream is refused.
  if (!sg_stream_struct_fits(s, length, kSgWorldErrorPlugin)) return nullptr;
  // A struct shorter than the record is broken.
  if (length < sizeof *info || qzsg_SgStreamRead(s, info, sizeof *info) != sizeof *info) return nullptr;
  *bytesRead = static_cast<int32_t>(length + kSgChunkHeaderSize);
  // The byte count set above already covers these skipped bytes as well as the header.
  if (length > sizeof *info && !qzsg_SgStreamSkip(s, length - sizeof *info)) return nullptr;
  return info;
}

// ---- Plug-ins ----

int32_t qzsg_SgpLightRegisterPlugin(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor, GuestAddress copy) {
  return qzsg__sgPluginRegistryAddPlugin(sg_light_registry(), size, id, ctor, dtor, copy);
}
int32_t qzsg_func_003c3920(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor, GuestAddress copy) {
  return qzsg_SgpLightRegisterPlugin(size, id, ctor, dtor, copy);
}
int32_t qzsg_SgpLightRegisterPluginStream(uint32_t id, GuestAddress read, GuestAddress write, GuestAddress size) {
  return qzsg__sgPluginRegistryAddPluginStream(sg_light_registry(), id, read, write, size);
}
int32_t qzsg_func_003c3950(uint32_t id, GuestAddress read, GuestAddress write, GuestAddress size) {
  return qzsg_SgpLightRegisterPluginStream(id, read, write, size);
}
int32_t qzsg_SgpLightSetStreamAlwaysCallBack(uint32_t id, GuestAddress callback) {
  return qzsg__sgPluginRegistryAddPlgnStrmlwysCB(sg_light_registry(), id, callback);
}
int32_t qzsg_SgpLightGetPluginOffset(uint32_t id) { return qzsg__sgPluginRegistryGetPluginOffset(sg_light_registry(), id); }
int32_t qzsg_SgpLightValidatePlugins(const SgpLight*) { return 1; }

// ---- The module ----

void qzsg_SgpLightSetFreeListCreateParams(int32_t entriesPerBlock, int32_t blocks) {
  // Both words are read when open_module builds the list, so a change affects the next open and
  // not a list already in use.
  qz_guest_write32(kSgLightEntriesPerBlock, static_cast<uint32_t>(entriesPerBlock));
  qz_guest_write32(kSgLightBlocksAtOnce, static_cast<uint32_t>(blocks));
}

void* qzsg__sgpLightOpen(void* instance, int32_t offset, int32_t) { return open_module(instance, offset, 4); }
void* qzsg_func_003c3e90(void* instance, int32_t offset, int32_t) { return open_module(instance, offset, 16); }
QZ_HOSTFN(qzsg__sgpLightOpen, "ppii");
QZ_HOSTFN(qzsg_func_003c3e90, "ppii");
QZ_HOSTFN(light_tidy_destroy, "vpp");

void* qzsg__sgpLightClose(void* instance, int32_t, int32_t) {
  if (SgFreeList* list = free_list()) {
    // Lights still in use are destroyed while the list word and open count are intact, because
    // qzsg_SgpLightDestroy returns each entry through free_list(). Clearing either one first would
    // leave it without a list.
    qzsg_SgFreeListForAllUsed(list, sg_host_fn(&light_tidy_destroy, "vpp"), nullptr);
    qzsg_SgFreeListDestroy(list);
  }
  qz_guest_write32(data_word(), 0);
  const uint32_t n = qz_guest_read32(kSgLightOpenCount);
  // The test keeps the unsigned count from wrapping below zero.
  if (n) qz_guest_write32(kSgLightOpenCount, n - 1);
  return instance;
}
void* qzsg_func_003c3e10(void* instance, int32_t offset, int32_t size) { return qzsg__sgpLightClose(instance, offset, size); }
QZ_HOSTFN(qzsg__sgpLightClose, "ppii");
QZ_HOSTFN(qzsg_func_003c3e10, "ppii");
