// The animation toolkit: the registry of interpolation schemes, animations (chunk 27), the
// interpolators that step through them with their time and loop callbacks, animation
// dictionaries and the toolkit's engine plug-in (id 439). Records live in guest memory.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/guestlib/skin_shims.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_base.h"
#include "sg/sg_stream.h"

constexpr uint32_t kSgAnimPluginId = 439;
constexpr uint32_t kSgAnimDictPluginId = 447;
constexpr uint32_t kSgAnimHint = 0x3001B;
constexpr uint32_t kSgAnimChunk = 27;
constexpr uint32_t kSgAnimMarker = 0x100;
constexpr int32_t kSgAnimMaxSchemes = 16;
// Error codes recorded with the toolkit's id.
constexpr int32_t kSgAnimErrDuplicate = 0, kSgAnimErrFull = 1, kSgAnimErrUnknown = 2;

// The toolkit's engine words: the scheme registry (16 records of 48 bytes), the number of
// registered schemes and the plug-in's data offset.
constexpr GuestAddress kSgAnimSchemeTable = 0x95FB00;
constexpr GuestAddress kSgAnimSchemeCount = 0x95FE00;
constexpr GuestAddress kSgAnimOffsetWord = 0x95FE04;

// A registered interpolation scheme; callbacks are guest function addresses.
struct SgtAnimScheme {
  int32_t id;
  int32_t slot_size;      // one node slot, its 8-byte header included
  int32_t keyframe_size;  // one keyframe, its 8-byte header included
  GuestAddress apply;        // (target, slot)
  GuestAddress blend;        // (out, slot 1, slot 2, f32 alpha)
  GuestAddress interpolate;  // (out, keyframe 1, keyframe 2, f32 time, custom data)
  GuestAddress add;          // (out, slot 1, slot 2)
  GuestAddress auxiliary;    // (out, in)
  GuestAddress stream_read;  // (stream, animation)
  GuestAddress stream_write; // (animation, stream)
  GuestAddress stream_size;  // (animation) -> int32
  int32_t custom_size;       // custom-data bytes per animation; <= 0: none
};
static_assert(sizeof(SgtAnimScheme) == 48);
static_assert(kSgAnimSchemeTable + kSgAnimMaxSchemes * sizeof(SgtAnimScheme) <= kSgAnimSchemeCount);

// The first 8 bytes of every keyframe.
struct SgtAnimKeyHeader {
  GuestAddress previous;
  float time;
};
static_assert(sizeof(SgtAnimKeyHeader) == 8);

// An animation: this header, then the keyframes, then the custom data, in one block.
struct SgtAnimClip {
  GuestAddress scheme;  // its registry entry
  int32_t keyframe_count;
  int32_t flags;
  float duration;
  GuestAddress keyframes;  // block + 24
  GuestAddress custom;     // 0 when the scheme has none
};
static_assert(sizeof(SgtAnimClip) == 24);

// A node slot's header; the scheme's interpolated value follows.
struct SgtAnimNodeSlot {
  GuestAddress keyframe1;
  GuestAddress keyframe2;
};
static_assert(sizeof(SgtAnimNodeSlot) == 8);

// A dictionary kind, owned by the dictionaries' user.
struct SgtAnimDictKind {
  uint32_t reserved;
  uint32_t hint;
  uint32_t entry_chunk;
  uint32_t compat_version;
  GuestAddress dictionaries;  // engine array list of dictionary addresses
  GuestAddress current;
  GuestAddress entry_add_ref;  // (entry)
  GuestAddress entry_destroy;  // (entry)
  GuestAddress entry_name;     // (entry) -> name
  GuestAddress entry_size;     // (entry) -> int32
  GuestAddress entry_read;     // (stream) -> entry
  GuestAddress legacy_read;    // (stream) -> dictionary
  GuestAddress entry_write;    // (entry, stream)
};
static_assert(sizeof(SgtAnimDictKind) == 52 && offsetof(SgtAnimDictKind, dictionaries) == 16);

struct SgtAnimDictionary {
  GuestAddress kind;
  GuestAddress entries;  // engine array list of entry addresses
};
static_assert(sizeof(SgtAnimDictionary) == 8);

// Plug-in.
int qzsg_func_003d4fc0();
void* qzsg_func_003d4f20(void* instance, int32_t offset, int32_t size);
void* AnimClose(void* instance, int32_t offset, int32_t size);

// Schemes.
int32_t qzsg_func_003d5000(GuestAddress scheme);
int32_t func_004b6680(GuestAddress scheme);
GuestAddress qzsg_func_003d5130(int32_t id);
GuestAddress func_004b67b0(int32_t id);

// Animations.
GuestAddress qzsg_func_003d51c0(int32_t scheme, int32_t keyframes, int32_t flags, float duration);
GuestAddress func_004b6840(int32_t scheme, int32_t keyframes, int32_t flags, float duration);
int32_t qzsg_func_003d5750(GuestAddress animation);
int32_t func_004b6dd0(GuestAddress animation);
// Destroys an animation: one block (header, keyframes, custom data), freed as an engine array.
inline int32_t func_004b6980(GuestAddress animation) {
  return qzsg__sgSListDestroyArray(animation ? qz_g2h(animation) : nullptr);
}
GuestAddress qzsg_func_003d53c0(SgStream* stream);
GuestAddress func_004b6a40(GuestAddress stream);
int32_t qzsg_func_003d5600(GuestAddress animation, GuestAddress stream);
int32_t qzsg_func_003d5710(GuestAddress animation);
int32_t func_004b6d90(GuestAddress animation);
GuestAddress qzsg_func_003d5330(GuestAddress name);

// Interpolators (creation, slot copy and blend: func_004b6e10, func_004b7020, func_004b7510).
GuestAddress qzsg_func_003d5f50(GuestAddress parent, int32_t first, int32_t count, int32_t max_slot_size);
void qzsg_func_003d5830(GuestAddress interpolator);
void func_004b6eb0(GuestAddress interpolator);  // the game's entry
int32_t qzsg_func_003d5840(GuestAddress interpolator, GuestAddress animation);
int32_t func_004b6ec0(GuestAddress interpolator, GuestAddress animation);
int32_t qzsg_func_003d5bc0(GuestAddress interpolator, float step);
int32_t func_004b7240(GuestAddress interpolator, float step);  // the game's entry
int32_t qzsg_func_003d59d0(GuestAddress interpolator, float step);
int32_t qzsg_func_003d5e40(GuestAddress interpolator, float time);
void SgtAnimInterpolatorSetAnimLoopCallBack(GuestAddress interpolator, GuestAddress callback, GuestAddress data);
// Node slot i of an interpolator.
GuestAddress sg_anim_slot(GuestAddress interpolator, int32_t i);

// Dictionaries.
GuestAddress sg_anim_dict_kind_setup(GuestAddress kind);
int32_t sg_anim_dict_kind_drop(GuestAddress kind);
GuestAddress sg_anim_dict_remove(GuestAddress kind, GuestAddress dictionary);
GuestAddress sg_anim_dict_current(GuestAddress kind);
GuestAddress sg_anim_dict_make_current(GuestAddress kind, GuestAddress dictionary);
GuestAddress sg_anim_dict_read(GuestAddress kind, SgStream* stream);
// The game's entry points: make a dictionary the kind's current one; read one from a stream.
GuestAddress func_004b7760(GuestAddress kind, GuestAddress dictionary);
GuestAddress func_004b79d0(GuestAddress kind, GuestAddress stream);
GuestAddress func_004b77f0(GuestAddress dictionary, GuestAddress name);
int32_t func_004b7770(GuestAddress dictionary);
int32_t func_004b78b0(GuestAddress dictionary);
