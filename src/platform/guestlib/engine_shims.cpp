// Engine and intrinsic shims.
#include "platform/guestlib/engine_shims.h"

#include <bit>
#include <cstring>

#include "platform/disc/console_files.h"
#include "platform/guestlib/fmath.h"
#include "platform/guestlib/gport.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg.h"
#include "sg/sg_image.h"
#include "sg/sg_memory.h"

using namespace engine_words;

namespace {

uint32_t word(GuestAddress a) { return qz_guest_read32(a); }
void set_word(GuestAddress a, uint32_t v) { qz_guest_write32(a, v); }

// The engine's string functions, called through the registry (its memory words through sg/sg_memory.h).
uint32_t engine_strlen(GuestAddress text) {
  return qz_fn_call_target<uint32_t(GuestAddress)>(word(kStringLengthWord), qz_fn_sig_parse("ii"))(text);
}
void engine_strcpy(GuestAddress dst, GuestAddress src) {
  qz_fn_call_target<GuestAddress(GuestAddress, GuestAddress)>(word(kStringCopyWord), qz_fn_sig_parse("iii"))(dst, src);
}

void report_no_memory() {
  const SgError error{1, kSgErrorNoMemory};
  qzsg_SgErrorSet(&error);
}

}  // namespace

// ---- Engine maths ----
// The conversions to float follow the calling thread's float mode (round toward zero in the
// console float mode); widening back is exact.

double qzpc_rw_sin(double x) { return func_0052e878(static_cast<float>(x)); }
double qzpc_rw_cos(double x) { return func_0052e6d8(static_cast<float>(x)); }
double qzpc_rw_atan2(double y, double x) { return func_0052b380(static_cast<float>(y), static_cast<float>(x)); }
// Double arguments and results: no signature character describes them.
QZ_HOSTFN_NOSIG(qzpc_rw_sin);
QZ_HOSTFN_NOSIG(qzpc_rw_cos);
QZ_HOSTFN_NOSIG(qzpc_rw_atan2);

// ---- Plug-in registrations ----

int32_t func_004ca000(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor, GuestAddress copy) {
  return qzsg__sgPluginRegistryAddPlugin(qz_g2h(kCameraRegistry), size, id, ctor, dtor, copy);
}
QZ_NATIVE(0x4CA000, func_004ca000, "iiiiii");

int32_t func_004d13b0(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor, GuestAddress copy) {
  return qzsg__sgPluginRegistryAddPlugin(qz_g2h(kTextureRegistry), size, id, ctor, dtor, copy);
}
QZ_NATIVE(0x4D13B0, func_004d13b0, "iiiiii");

int32_t func_004c7d00(uint32_t id, GuestAddress read, GuestAddress write, GuestAddress size) {
  return qzsg__sgPluginRegistryAddPluginStream(qz_g2h(kFrameRegistry), id, read, write, size);
}
QZ_NATIVE(0x4C7D00, func_004c7d00, "iiiii");

int32_t func_004c81a0(uint32_t id, GuestAddress read, GuestAddress write, GuestAddress size) {
  return qzsg__sgPluginRegistryAddPluginStream(qz_g2h(kTextureRegistry), id, read, write, size);
}
QZ_NATIVE(0x4C81A0, func_004c81a0, "iiiii");

int32_t func_004cb9f0(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor, GuestAddress copy) {
  return qzsg_SgFrameRegisterPlugin(size, id, ctor, dtor, copy);
}
QZ_NATIVE(0x4CB9F0, func_004cb9f0, "iiiiii");

int32_t func_004e00e0() {
  constexpr uint32_t kDriverId = 0x40C;
  constexpr uint32_t kTextureId = 0x110;
  int32_t offset = qzsg__sgPluginRegistryAddPlugin(qz_g2h(kRasterRegistry), 92, kDriverId, 0, 0, 0);
  set_word(kDriverRasterOffset, static_cast<uint32_t>(offset));
  if (offset < 0) return 0;
  offset = func_004ca000(216, kDriverId, 0, 0, 0);
  set_word(kDriverCameraOffset, static_cast<uint32_t>(offset));
  if (offset < 0) return 0;
  offset = func_004d13b0(0, kTextureId, 0, 0, 0);
  set_word(kDriverTextureOffset, static_cast<uint32_t>(offset));
  if (offset < 0) return 0;
  offset = func_004c81a0(kTextureId, 0x4D83C0, 0x4D8440, 0x4D84A0);
  set_word(kDriverTextureOffset, static_cast<uint32_t>(offset));
  return offset < 0 ? 0 : 1;
}
QZ_NATIVE(0x4E00E0, func_004e00e0, "i");

GuestAddress func_00499af0(GuestAddress instance, int32_t offset) {
  set_word(kWorldOffset, static_cast<uint32_t>(offset));
  if (!qzsg_func_003cc170()) return 0;
  // 16-byte entries, 8 per block, alignment 4, one block at once, the record in static memory.
  void* list = qzsg_SgFreeListCreateAndPreallocateSpace(16, 8, 4, 1, qz_g2h(kWorldFreeListRecord), 0x4000B);
  // Without its free list the module cannot work: the open fails rather than reporting success.
  if (!list) return 0;
  const GuestAddress globals = kEngineGlobals + static_cast<uint32_t>(offset);
  set_word(globals, qz_h2g(list));
  set_word(globals + 4, globals + 4);  // an empty circular list: both links at its own head
  set_word(globals + 8, globals + 4);
  set_word(kWorldOpenCount, word(kWorldOpenCount) + 1);
  return instance;
}
QZ_NATIVE(0x499AF0, func_00499af0, "iii");

GuestAddress func_00494be0() {
  void* material = qzsg_SgpMaterialCreate();
  return material ? qz_h2g(material) : 0;
}
QZ_NATIVE(0x494BE0, func_00494be0, "i");

GuestAddress func_004e2f00() { return kDeviceRecord; }
QZ_NATIVE(0x4E2F00, func_004e2f00, "i");

// ---- Engine scratch stack ----
// Sizes round up to 4; sums are taken in 64 bits so that a huge request cannot wrap around.

GuestAddress func_004f30e0(uint32_t size) {
  const int64_t top = static_cast<int64_t>(word(kScratchTop)) - ((static_cast<int64_t>(size) + 3) & ~int64_t{3});
  if (top >= static_cast<int64_t>(word(kScratchBottom))) {
    set_word(kScratchTop, static_cast<uint32_t>(top));
    return static_cast<GuestAddress>(top);
  }
  report_no_memory();
  return 0;
}
QZ_NATIVE(0x4F30E0, func_004f30e0, "ii");

GuestAddress func_004f3150(uint32_t size) {
  const GuestAddress bottom = word(kScratchBottom);
  const int64_t end = static_cast<int64_t>(bottom) + ((static_cast<int64_t>(size) + 3) & ~int64_t{3});
  if (end <= static_cast<int64_t>(word(kScratchTop))) {
    set_word(kScratchBottom, static_cast<uint32_t>(end));
    return bottom;
  }
  report_no_memory();
  return 0;
}
QZ_NATIVE(0x4F3150, func_004f3150, "ii");

// ---- Records, file systems and streams ----

GuestAddress func_004c0830(GuestAddress record, int32_t index) {
  // A negative index would name memory before the array: no element.
  if (index < 0 || index >= static_cast<int32_t>(word(record + 4))) return 0;
  return word(record + 88) + 112u * static_cast<uint32_t>(index);
}
QZ_NATIVE(0x4C0830, func_004c0830, "iii");

int32_t func_004bfa70(GuestAddress file_system, GuestAddress name) {
  if (qzsg_FsManagerFindByPrefix(static_cast<const char*>(qz_g2h(name)))) return 7;
  // The copy is made before the old name goes, so a failed allocation keeps the old name.
  const GuestAddress copy = sg_malloc_guest(engine_strlen(name) + 1, 0x401BE);
  if (!copy) return 0;
  const GuestAddress old = word(file_system + 12);
  if (old) sg_free_guest(old);
  engine_strcpy(copy, name);
  set_word(file_system + 12, copy);
  return 1;
}
QZ_NATIVE(0x4BFA70, func_004bfa70, "iii");

namespace {
// File record fields of a console file system's file object.
constexpr uint32_t kFileSize = 0, kFilePosition = 16, kFileAsync = 48, kFileStatus = 56, kFileOpen = 60,
                   kFileDescriptor = 96, kFileWord100 = 100, kFileWord108 = 108;

GuestAddress path_buffer() {
  static GuestAddress buffer = 0;
  if (!buffer) buffer = qz_gport_alloc(256, 16);
  return buffer;
}

int32_t console_open(GuestAddress path, int32_t flags) {
  return qz_fn_call_target<int32_t(GuestAddress, int32_t, int32_t)>(0x508670, qz_fn_sig_parse("iiii"))(path, flags, 0);
}
int32_t console_close(int32_t fd) {
  return qz_fn_call_target<int32_t(int32_t)>(0x508900, qz_fn_sig_parse("ii"))(fd);
}
int32_t console_seek(int32_t fd, int32_t offset, int32_t whence) {
  return qz_fn_call_target<int32_t(int32_t, int32_t, int32_t)>(0x508A78, qz_fn_sig_parse("iiii"))(fd, offset, whence);
}
}  // namespace

int32_t qzonly_func_003de2f0(GuestAddress file_system, GuestAddress file, GuestAddress path, uint32_t flags) {
  const GuestAddress prefix =
      qz_fn_call_target<GuestAddress(GuestAddress)>(word(file_system + 28), qz_fn_sig_parse("ii"))(file_system);
  const GuestAddress rest = qz_fn_call_target<GuestAddress(GuestAddress)>(0x4BF7E0, qz_fn_sig_parse("ii"))(path);
  const GuestAddress full = path_buffer();
  if (!full) return 5;
  const int32_t joined = qz_fn_call_target<int32_t(GuestAddress, uint32_t, GuestAddress, GuestAddress, int32_t)>(
      0x4BF880, qz_fn_sig_parse("iiiiii"))(full, 256, prefix, rest, '/');
  if (joined == 0) return 5;

  int32_t oflags = static_cast<int32_t>(flags & 3);
  if (flags & 4) oflags |= 0x200;
  if ((flags & 0xA) == 2) oflags |= 0x400;
  int32_t fd = console_open(full, oflags);
  if (fd < 0) return 3;
  const int32_t size = console_seek(fd, 0, 2);
  // A size the file layer cannot tell is a failed open, not a file of 4 GiB.
  if (size < 0) {
    console_close(fd);
    return 3;
  }
  set_word(file + kFileSize, static_cast<uint32_t>(size));
  uint64_t position = static_cast<uint32_t>(size);
  if (!(flags & 8)) {
    console_seek(fd, 0, 0);
    position = 0;
  }
  std::memcpy(qz_g2h(file + kFilePosition), &position, 8);
  if (flags & 16) {
    console_close(fd);
    fd = console_open(full, oflags | 0x8000);
    if (fd < 0) return 3;
    set_word(file + kFileAsync, 1);
    set_word(file + kFileStatus, 3);
  } else if (word(file + kFileAsync) == 0) {
    set_word(file + kFileStatus, 2);
  }
  set_word(file + kFileDescriptor, static_cast<uint32_t>(fd));
  set_word(file + kFileOpen, 1);
  set_word(file + kFileWord100, word(file + kFileWord108));
  return 1;
}
QZ_NATIVE(0x3DE2F0, qzonly_func_003de2f0, "iiiii");

// The engine's image chunk reader, which checks the struct's sizes and every read (this entry
// once read them unchecked and ignored short reads).
GuestAddress func_004cd750(GuestAddress stream) {
  SgImage* image = qzsg_SgImageStreamRead(static_cast<SgStream*>(qz_g2h(stream)));
  return image ? qz_h2g(image) : 0;
}
QZ_NATIVE(0x4CD750, func_004cd750, "ii");

// ---- DMA helpers ----

uint32_t func_004fa8f0(uint32_t channel) { return channel < 10 ? word(kDmaChannels + 4 * channel) : 0; }
QZ_NATIVE(0x4FA8F0, func_004fa8f0, "ii");

void func_004fa798(GuestAddress channel_block) {
  if (!channel_block) return;
  static_cast<uint8_t*>(qz_g2h(channel_block))[1] &= 0xFE;
}
QZ_NATIVE(0x4FA798, func_004fa798, "vi");

// ---- Pipeline heap reallocation ----

namespace {
// Block header (32 bytes before the payload) and free-list entry fields.
constexpr uint32_t kPrev = 0, kNext = 4, kSize = 8, kEntry = 12;
constexpr uint32_t kEntrySize = 0, kEntryBlock = 4;
// Heap record fields: the free-list entry table and the number of entries in use.
constexpr uint32_t kHeapTable = 12, kHeapUsed = 20;
constexpr uint32_t kSplitMinimum = 256;

}  // namespace

// Takes entry `e` out of the table: the last entry moves into its slot.
void SgxHeapRemoveEntry(GuestAddress heap, GuestAddress e) {
  const uint32_t used = word(heap + kHeapUsed);
  const GuestAddress last = word(heap + kHeapTable) + 8 * (used - 1);
  if (e != last) {
    set_word(e + kEntrySize, word(last + kEntrySize));
    set_word(e + kEntryBlock, word(last + kEntryBlock));
    set_word(word(e + kEntryBlock) + kEntry, e);
  }
  set_word(heap + kHeapUsed, used - 1);
}

GuestAddress SgxHeapRealloc(GuestAddress heap, GuestAddress block, uint32_t size, uint32_t) {
  // Mend: a size above 2^31 would wrap when rounded; it is refused like a failed move.
  if (size > 0x80000000u) return 0;
  const uint32_t want = (size + 31) & ~31u;
  // No block yet: an allocation.
  if (!block) return qz_fn_call_target<GuestAddress(GuestAddress, uint32_t)>(0x4F67B0, qz_fn_sig_parse("iii"))(heap, want);
  const GuestAddress h = block - 32;
  const uint32_t have = word(h + kSize);
  if (want > have) {
    const uint32_t grow = want - have;
    const GuestAddress next = word(h + kNext);
    if (next && word(next + kEntry) != 0 && uint64_t{word(next + kSize)} + 32 >= grow) {
      const uint32_t next_size = word(next + kSize);
      const GuestAddress after = word(next + kNext);
      if (next_size + 32 - grow >= kSplitMinimum) {
        // The free neighbour's header moves up by the growth and keeps its entry.
        const GuestAddress moved = next + grow;
        const GuestAddress e = word(next + kEntry);
        uint8_t header[32];
        std::memcpy(header, qz_g2h(next), 32);
        std::memcpy(qz_g2h(moved), header, 32);
        set_word(moved + kSize, next_size - grow);
        set_word(e + kEntrySize, next_size - grow);
        set_word(e + kEntryBlock, moved);
        set_word(h + kNext, moved);
        if (after) set_word(after + kPrev, moved);
        set_word(h + kSize, want);
      } else {
        // The whole neighbour, header included, joins this block.
        SgxHeapRemoveEntry(heap, word(next + kEntry));
        set_word(h + kSize, have + next_size + 32);
        set_word(h + kNext, after);
        if (after) set_word(after + kPrev, h);
      }
      return block;
    }
    const GuestAddress moved =
        qz_fn_call_target<GuestAddress(GuestAddress, uint32_t)>(0x4F67B0, qz_fn_sig_parse("iii"))(heap, want);
    if (!moved) return 0;
    std::memmove(qz_g2h(moved), qz_g2h(block), have);
    qz_fn_call_target<void(GuestAddress, GuestAddress)>(0x4F65B0, qz_fn_sig_parse("vii"))(heap, block);
    return moved;
  }
  const uint32_t shrink = have - want;
  if (shrink >= kSplitMinimum) {
    const GuestAddress e = qz_fn_call_target<GuestAddress(GuestAddress)>(0x4F61C0, qz_fn_sig_parse("ii"))(heap);
    if (!e) return block;
    const GuestAddress f = block + want;
    const GuestAddress after = word(h + kNext);
    set_word(f + kPrev, h);
    set_word(f + kNext, after);
    set_word(f + kSize, shrink - 32);
    set_word(f + kEntry, e);
    std::memset(qz_g2h(f + 16), 0, 16);
    if (after) set_word(after + kPrev, f);
    set_word(h + kNext, f);
    set_word(e + kEntrySize, shrink - 32);
    set_word(e + kEntryBlock, f);
    set_word(h + kSize, want);
  }
  return block;
}
QZ_HOSTFN(SgxHeapRealloc, "iiiii");

// ---- Foreign intrinsics ----

uint32_t __cvt_fp2unsigned(float value) {
  if (!(value > 0.0f)) return 0;  // also NaN
  if (value >= 4294967296.0f) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(value);
}
QZ_HOSTFN(__cvt_fp2unsigned, "ix");

void __dcbt(const void*, int32_t) {}
QZ_HOSTFN(__dcbt, "vpi");

void __dcbz(void* address, int32_t offset) {
  const uintptr_t line = (reinterpret_cast<uintptr_t>(address) + static_cast<intptr_t>(offset)) & ~uintptr_t{31};
  std::memset(reinterpret_cast<void*>(line), 0, 32);
}
QZ_HOSTFN(__dcbz, "vpi");

uint32_t __lwbrx(const void* address, int32_t offset) {
  uint32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(address) + offset, 4);
  return __builtin_bswap32(v);
}
QZ_HOSTFN(__lwbrx, "ipi");

namespace {
// Bits mb to me, bit 0 the most significant; wrapped when mb > me.
uint32_t rotate_mask(uint32_t mb, uint32_t me) {
  mb &= 31;
  me &= 31;
  const uint32_t from = 0xFFFFFFFFu >> mb;
  const uint32_t to = 0xFFFFFFFFu << (31 - me);
  return mb <= me ? (from & to) : (from | to);
}
}  // namespace

uint32_t __rlwinm(uint32_t value, uint32_t shift, uint32_t mb, uint32_t me) {
  return std::rotl(value, static_cast<int>(shift & 31)) & rotate_mask(mb, me);
}
QZ_HOSTFN(__rlwinm, "iiiii");

uint32_t __rlwimi(uint32_t target, uint32_t value, uint32_t shift, uint32_t mb, uint32_t me) {
  const uint32_t mask = rotate_mask(mb, me);
  return (target & ~mask) | (std::rotl(value, static_cast<int>(shift & 31)) & mask);
}
QZ_HOSTFN(__rlwimi, "iiiiii");

// ---- Auxiliary-memory allocator ----

namespace {
constexpr uint32_t kArStart = 0x4000, kArEnd = 0x1004000;
constexpr int kArMax = 32;
uint32_t ar_top = kArStart;
int ar_count = 0;
uint32_t ar_len[kArMax];
}  // namespace

uint32_t ARAlloc(uint32_t size) {
  const uint64_t rounded = (uint64_t{size} + 31) & ~uint64_t{31};
  if (ar_count == kArMax || ar_top + rounded > kArEnd) return 0;
  ar_len[ar_count++] = static_cast<uint32_t>(rounded);
  const uint32_t address = ar_top;
  ar_top += static_cast<uint32_t>(rounded);
  return address;
}
QZ_HOSTFN(ARAlloc, "ii");

uint32_t ARFree(uint32_t* out_size) {
  uint32_t size = 0;
  if (ar_count > 0) {
    size = ar_len[--ar_count];
    ar_top -= size;
  }
  if (out_size) *out_size = size;
  return ar_top;
}
QZ_HOSTFN(ARFree, "ip");
