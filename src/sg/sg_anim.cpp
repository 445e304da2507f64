// The animation toolkit: scheme registry, animations and their chunk, the plug-in.
#include "sg/sg_anim.h"

#include <cstring>

#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_base.h"
#include "sg/sg_engine.h"
#include "sg/sg_float.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_memory.h"

namespace {

SgtAnimScheme* scheme_at(GuestAddress a) { return qz_guest_ptr<SgtAnimScheme>(a); }
SgtAnimClip* clip_at(GuestAddress a) { return qz_guest_ptr<SgtAnimClip>(a); }
int32_t scheme_count() { return static_cast<int32_t>(qz_guest_read32(kSgAnimSchemeCount)); }
GuestAddress scheme_entry(int32_t i) { return kSgAnimSchemeTable + static_cast<uint32_t>(i) * sizeof(SgtAnimScheme); }

// Keyframes that fit a block whose size stays within 32 bits.
uint32_t max_keyframes(const SgtAnimScheme& s) {
  const uint64_t room = 0xFFFFFFFFull - 24 - static_cast<uint64_t>(s.custom_size > 0 ? s.custom_size : 0);
  return s.keyframe_size > 0 ? static_cast<uint32_t>(room / static_cast<uint32_t>(s.keyframe_size)) : 0xFFFFFFFFu;
}

GuestAddress create(GuestAddress entry, int32_t count, int32_t flags, float duration) {
  const SgtAnimScheme& s = *scheme_at(entry);
  // A negative count, or one whose block size would wrap, makes no animation.
  if (count < 0 || static_cast<uint32_t>(count) > max_keyframes(s)) return 0;
  const uint32_t keys = static_cast<uint32_t>(count) * static_cast<uint32_t>(s.keyframe_size);
  const uint32_t custom = s.custom_size > 0 ? static_cast<uint32_t>(s.custom_size) : 0;
  const GuestAddress a = sg_malloc_guest(24 + keys + custom, kSgAnimHint);
  if (!a) return 0;
  SgtAnimClip* c = clip_at(a);
  c->scheme = entry;
  c->keyframe_count = count;
  c->flags = flags;
  c->duration = duration;
  c->keyframes = a + 24;
  c->custom = custom ? a + 24 + keys : 0;
  return a;
}

bool read_u32(SgStream* s, uint32_t* v) { return qzsg_SgStreamReadInt32(s, v, 4) != nullptr; }

// The body of chunk 27, with at most `length` bytes in it.
GuestAddress read_body(SgStream* stream, uint64_t length) {
  uint32_t marker = 0;
  if (qzsg_SgStreamRead(stream, &marker, 4) != 4 || marker != kSgAnimMarker) return 0;
  uint32_t id = 0, count = 0, flags = 0;
  float duration = 0;
  if (!read_u32(stream, &id)) return 0;
  const GuestAddress entry = qzsg_func_003d5130(static_cast<int32_t>(id));
  if (!entry) return 0;
  if (!read_u32(stream, &count) || !read_u32(stream, &flags) || !qzsg_SgStreamReadReal(stream, &duration, 4)) return 0;
  const SgtAnimScheme& s = *scheme_at(entry);
  // The count comes from outside: no more keyframes than the chunk can hold, so the block size
  // cannot wrap. A scheme with a stream size is asked for its keyframes' bytes (its stream may hold
  // a keyframe in fewer bytes than memory does: 22 against 24 for the compressed scheme).
  const bool sized = s.stream_size != 0;
  if (count > (sized ? length : length / static_cast<uint32_t>(s.keyframe_size > 0 ? s.keyframe_size : 1))) return 0;
  const GuestAddress a = create(entry, static_cast<int32_t>(count), static_cast<int32_t>(flags), duration);
  if (!a) return 0;
  if (sized) {
    const int32_t need = qz_fn_call_target<int32_t(GuestAddress)>(s.stream_size, qz_fn_sig_parse("ii"))(a);
    if (need < 0 || static_cast<uint64_t>(need) + 20 > length) {
      sg_free_guest(a);
      return 0;
    }
  }
  qz_fn_call_target<GuestAddress(GuestAddress, GuestAddress)>(s.stream_read, qz_fn_sig_parse("iii"))(qz_h2g(stream), a);
  return a;
}

// What is left of a memory stream (at most the chunk); other streams are bounded by the block size alone.
uint64_t bytes_left(const SgStream* s) {
  if (s->type == kSgStreamMemory) return s->kind[1] > s->kind[0] ? s->kind[1] - s->kind[0] : 0;
  return 0xFFFFFFFFull;
}

bool write_header(SgStream* s, uint32_t length) {
  return qzsg__sgStreamWriteVersionedChunkHeader(s, kSgAnimChunk, length, kSgLibraryVersion, kSgLibraryBuild) != nullptr;
}

void* anim_open(void* instance, int32_t, int32_t) { return instance; }

}  // namespace

// ---- Plug-in ----

void* qzsg_func_003d4f20(void* instance, int32_t offset, int32_t size) { return anim_open(instance, offset, size); }
void* AnimClose(void* instance, int32_t, int32_t) {
  qz_guest_write32(kSgAnimSchemeCount, 0);
  return instance;
}

int qzsg_func_003d4fc0() {
  const int32_t offset = qzsg_SgEngineRegisterPlugin(0, kSgAnimPluginId, sg_host_fn(qzsg_func_003d4f20, "ppii"),
                                                     sg_host_fn(AnimClose, "ppii"));
  qz_guest_write32(kSgAnimOffsetWord, static_cast<uint32_t>(offset));
  return offset > 0 ? 1 : 0;
}

// ---- Schemes ----

int32_t qzsg_func_003d5000(GuestAddress record) {
  const int32_t count = scheme_count();
  if (count >= kSgAnimMaxSchemes) {
    sg_error(kSgAnimPluginId, kSgAnimErrFull);
    return 0;
  }
  const int32_t id = scheme_at(record)->id;
  for (int32_t i = 0; i < count; ++i) {
    if (scheme_at(scheme_entry(i))->id == id) {
      sg_error(kSgAnimPluginId, kSgAnimErrDuplicate);
      return 0;
    }
  }
  std::memmove(scheme_at(scheme_entry(count)), scheme_at(record), sizeof(SgtAnimScheme));
  qz_guest_write32(kSgAnimSchemeCount, static_cast<uint32_t>(count + 1));
  return 1;
}
int32_t func_004b6680(GuestAddress record) { return qzsg_func_003d5000(record); }

GuestAddress qzsg_func_003d5130(int32_t id) {
  const int32_t count = scheme_count();
  for (int32_t i = 0; i < count && i < kSgAnimMaxSchemes; ++i)
    if (scheme_at(scheme_entry(i))->id == id) return scheme_entry(i);
  sg_error(kSgAnimPluginId, kSgAnimErrUnknown);
  return 0;
}
GuestAddress func_004b67b0(int32_t id) { return qzsg_func_003d5130(id); }

// ---- Animations ----

GuestAddress qzsg_func_003d51c0(int32_t scheme, int32_t keyframes, int32_t flags, float duration) {
  const GuestAddress entry = qzsg_func_003d5130(scheme);
  return entry ? create(entry, keyframes, flags, duration) : 0;
}
GuestAddress func_004b6840(int32_t scheme, int32_t keyframes, int32_t flags, float duration) {
  return qzsg_func_003d51c0(scheme, keyframes, flags, duration);
}

int32_t qzsg_func_003d5750(GuestAddress animation) {
  const SgtAnimClip& c = *clip_at(animation);
  const GuestAddress k0 = c.keyframes;
  // Mend: an animation without keyframes has no nodes; keyframe 0 would lie past its block.
  if (c.keyframe_count <= 0) return 0;
  if (qz_guest_read32(k0) == k0) return 0;
  const uint32_t stride = static_cast<uint32_t>(scheme_at(c.scheme)->keyframe_size);
  // The walk stops at the last keyframe: an animation with no link back to keyframe 0 has no nodes.
  for (int32_t i = 1; i < c.keyframe_count; ++i)
    if (qz_guest_read32(k0 + static_cast<uint32_t>(i) * stride) == k0) return i;
  return 0;
}
int32_t func_004b6dd0(GuestAddress animation) { return qzsg_func_003d5750(animation); }

GuestAddress qzsg_func_003d53c0(SgStream* stream) { return read_body(stream, bytes_left(stream)); }
GuestAddress func_004b6a40(GuestAddress stream) { return qzsg_func_003d53c0(qz_guest_ptr<SgStream>(stream)); }

int32_t qzsg_func_003d5600(GuestAddress animation, GuestAddress stream) {
  const SgtAnimClip& c = *clip_at(animation);
  const SgtAnimScheme& s = *scheme_at(c.scheme);
  SgStream* st = qz_guest_ptr<SgStream>(stream);
  const int32_t size = qz_fn_call_target<int32_t(GuestAddress)>(s.stream_size, qz_fn_sig_parse("ii"))(animation);
  if (!write_header(st, static_cast<uint32_t>(size) + 20)) return 0;
  const uint32_t words[4] = {kSgAnimMarker, static_cast<uint32_t>(s.id), static_cast<uint32_t>(c.keyframe_count),
                             static_cast<uint32_t>(c.flags)};
  if (!qzsg_SgStreamWriteInt32(st, words, sizeof words) || !qzsg_SgStreamWriteReal(st, &c.duration, 4)) return 0;
  qz_fn_call_target<int32_t(GuestAddress, GuestAddress)>(s.stream_write, qz_fn_sig_parse("iii"))(animation, stream);
  return 1;
}

int32_t qzsg_func_003d5710(GuestAddress animation) {
  const GuestAddress size = scheme_at(clip_at(animation)->scheme)->stream_size;
  return qz_fn_call_target<int32_t(GuestAddress)>(size, qz_fn_sig_parse("ii"))(animation) + 20;
}
int32_t func_004b6d90(GuestAddress animation) { return qzsg_func_003d5710(animation); }

GuestAddress qzsg_func_003d5330(GuestAddress name) {
  void* stream = qzsg_SgStreamOpen(kSgStreamFileName, kSgStreamRead, qz_g2h(name));
  if (!stream) return 0;
  GuestAddress a = 0;
  uint32_t length = 0, version = 0;
  if (qzsg_SgStreamFindChunk(stream, kSgAnimChunk, &length, &version))
    a = read_body(static_cast<SgStream*>(stream), length);
  qzsg_SgStreamClose(stream, nullptr);
  return a;
}
void* func_004b69b0(GuestAddress name) {
  const GuestAddress a = qzsg_func_003d5330(name);
  return a ? qz_g2h(a) : nullptr;
}


QZ_NATIVE(0x4B6680, func_004b6680, "ii");
// An animation is one block (header, keyframes and custom data): the array free destroys it.
QZ_NATIVE(0x4B6980, qzsg__sgSListDestroyArray, "ip");
QZ_NATIVE(0x4B67B0, func_004b67b0, "ii");
QZ_NATIVE(0x4B6840, func_004b6840, "iiiix");
QZ_NATIVE(0x4B6DD0, func_004b6dd0, "ii");
QZ_NATIVE(0x4B6A40, func_004b6a40, "ii");
QZ_NATIVE(0x4B6D90, func_004b6d90, "ii");
QZ_NATIVE(0x4B69B0, func_004b69b0, "pi");
QZ_HOSTFN(qzsg_func_003d4f20, "ppii");
QZ_HOSTFN(AnimClose, "ppii");
QZ_HOSTFN(qzsg_func_003d5600, "iii");
