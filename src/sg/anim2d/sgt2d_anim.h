// The 2D animation player's timelines: animations with their cues and keyframe lists, the packed
// change records, the stream reader, playback (steps, time, reset, jumps), the application of
// keyframe lists to the per-object states of a binding, and the apply pass that pushes those
// states into the scene's objects.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_math.h"

// ---- Records ----

// A cue: when its keyframe list applies.
struct Sgt2dAnimCue {
  float time;
  GuestAddress keyFrameList;
};
static_assert(sizeof(Sgt2dAnimCue) == 8);

// An animation, held in place inside its node (the node's binding follows it directly).
struct Sgt2dAnim {
  GuestAddress cues;  // SgSList of Sgt2dAnimCue
  float timeScale;
  float currentTime;
  uint32_t options;
  GuestAddress prevCue;
  GuestAddress nextCue;
  GuestAddress finalCue;
};
static_assert(sizeof(Sgt2dAnim) == 28 && offsetof(Sgt2dAnim, prevCue) == 16 && offsetof(Sgt2dAnim, finalCue) == 24);

// A keyframe list: one record of the keyframe-list pool.
struct Sgt2dKeyFrameList {
  float time;
  uint32_t reserved;
  GuestAddress changes;  // the packed change block
};
static_assert(sizeof(Sgt2dKeyFrameList) == 12);

// The header of a packed change record; the kinds' blocks follow it in bit order.
struct Sgt2dKeyFrameChange {
  uint32_t what;
  uint32_t objectIndex;
  uint32_t unused[2];
};
static_assert(sizeof(Sgt2dKeyFrameChange) == 16);

constexpr uint32_t kSgt2dChangeTransform = 0x01, kSgt2dChangeColourOffset = 0x02, kSgt2dChangeColourMult = 0x04,
                   kSgt2dChangeShow = 0x08, kSgt2dChangeObjectPair = 0x10, kSgt2dChangeEnd = 0x20;
constexpr uint32_t kSgt2dChangeKinds = 0x1F;

// A node's binding to its scene object: the object's direct children and one state per child.
struct Sgt2dAnimBinding {
  GuestAddress root;
  GuestAddress objects;  // SgSList of 4-byte object addresses
  uint32_t reserved;
  GuestAddress states;  // SgSList of Sgt2dAnimObjectState
};
static_assert(sizeof(Sgt2dAnimBinding) == 16);

// The last value of each kind of change given to one bound object, with its pending marks.
struct Sgt2dAnimObjectState {
  int32_t pending;
  GuestAddress object;
  int32_t transformPending;
  uint32_t pad12;
  SgMatrix transform;
  int32_t colourOffsetPending;
  float colourOffset[4];
  int32_t colourMultPending;
  float colourMult[4];
  int32_t showPending;
  uint32_t visible;
  int32_t depth;
  uint32_t showSpare[2];
  int32_t pairPending;
  GuestAddress pairFirst;
  GuestAddress pairSecond;
  uint32_t pairData[2];
};
static_assert(sizeof(Sgt2dAnimObjectState) == 160 && offsetof(Sgt2dAnimObjectState, transform) == 16 &&
              offsetof(Sgt2dAnimObjectState, colourOffsetPending) == 80 &&
              offsetof(Sgt2dAnimObjectState, colourMultPending) == 100 &&
              offsetof(Sgt2dAnimObjectState, showPending) == 120 && offsetof(Sgt2dAnimObjectState, depth) == 128 &&
              offsetof(Sgt2dAnimObjectState, pairPending) == 140 && offsetof(Sgt2dAnimObjectState, pairData) == 152);

// Where an animation's binding lies: right after it in its node (anim at 4, props at 32).
constexpr uint32_t kSgt2dAnimBindingOffset = 28;

// Memory hints.
constexpr uint32_t kAnimCueHint = 0x301B0, kAnimListHint = 0x301A9, kAnimScratchHint = 0x101A9;
// The keyframe-list pool (pool 8 of the toolkit).
GuestAddress anim2d_keyframe_pool();

// ---- Animation record and keyframe lists ----
int32_t func_004b1a30(Sgt2dAnim* anim);  // cue count
GuestAddress func_004b1a40(Sgt2dAnim* anim, int32_t index);
float func_004b1a60(Sgt2dAnim* anim);  // current time
float func_004b1a70(GuestAddress anim);  // final keyframe-list time
int32_t func_004b1a80(Sgt2dAnim* anim);  // index of prevCue, or -1
float func_004b1ae0(GuestAddress anim);  // time of prevCue, or 0
int32_t func_004b1b00(Sgt2dAnim* anim);  // index of nextCue, or the cue count
float func_004b1b60(Sgt2dAnim* anim);  // time of nextCue, or of finalCue
GuestAddress func_004b1990(Sgt2dAnim* anim, GuestAddress callback, GuestAddress binding, uint32_t data);
GuestAddress func_004b1240(Sgt2dAnim* anim, GuestAddress binding);
// The destroy callback (the cue time it is also handed is not used).
GuestAddress func_004b11f0(GuestAddress anim, GuestAddress binding, GuestAddress list, GuestAddress data);
int func_004b1c80(GuestAddress list);
// The same functions under their other names.
inline constexpr auto& FUN_004b1a30 = func_004b1a30;
inline constexpr auto& FUN_004b1a40 = func_004b1a40;
inline constexpr auto& Sgt2dAnimGetCurrentTime = func_004b1a60;
inline constexpr auto& Sgt2dAnimGetFinalKeyFrameListTime = func_004b1a70;
inline constexpr auto& FUN_004b1ae0 = func_004b1ae0;

// ---- Stream reader ----
GuestAddress func_004b1290(GuestAddress anim, GuestAddress stream);
GuestAddress func_004b22b0(GuestAddress stream);
GuestAddress func_004b1d00(GuestAddress stream, GuestAddress list);
// The reader's two keyframe-list steps with the bound object count the indices are checked against.
GuestAddress anim2d_read_keyframe_list(GuestAddress stream, uint32_t objects);
GuestAddress anim2d_fill_keyframe_list(GuestAddress stream, GuestAddress list, uint32_t objects);

// ---- Playback ----
GuestAddress func_004b1500(Sgt2dAnim* anim, GuestAddress binding, int32_t count);
GuestAddress func_004b1700(Sgt2dAnim* anim, GuestAddress binding, float time);
GuestAddress func_004b14c0(Sgt2dAnim* anim, GuestAddress binding, float delta);
GuestAddress func_004b1420(Sgt2dAnim* anim, GuestAddress binding);
GuestAddress Sgt2dAnimGotoKeyFrameListByIndex(Sgt2dAnim* anim, GuestAddress binding, int32_t index);
inline constexpr auto& func_004b1870 = Sgt2dAnimGotoKeyFrameListByIndex;

// ---- Applying keyframe lists ----
GuestAddress func_004b2300(Sgt2dKeyFrameList* list, GuestAddress binding);
// What playback applies each passed cue's list with (func_004b2300); tests record the lists.
using Sgt2dAnimApplyList = GuestAddress (*)(Sgt2dKeyFrameList* list, GuestAddress binding);
Sgt2dAnimApplyList& anim2d_apply_list();
GuestAddress func_004b1ba0(GuestAddress binding);  // a new state list for the binding's objects
GuestAddress func_004b1620(GuestAddress anim, GuestAddress binding);  // refresh
GuestAddress func_004b2810(GuestAddress list, GuestAddress binding, float factor);
int func_004b1b90(GuestAddress anim);
inline constexpr auto& FUN_004b1b90 = func_004b1b90;

// ---- Animated object states ----
GuestAddress func_004b2ad0(GuestAddress binding, GuestAddress root);  // bind
GuestAddress FUN_004b2a90(GuestAddress child, GuestAddress scene, GuestAddress objects);
GuestAddress func_004b2b40(GuestAddress binding);  // unbind
GuestAddress FUN_004b2ba0(GuestAddress binding, int32_t index);
GuestAddress func_004b26a0(GuestAddress binding);  // the apply pass
// Entries in a binding's object and state lists (0 when the list is missing).
uint32_t anim2d_object_count(const Sgt2dAnimBinding* binding);
uint32_t anim2d_state_count(const Sgt2dAnimBinding* binding);

// The object setters the apply pass calls; tests watch the pass through them.
struct Sgt2dAnimSetters {
  GuestAddress (*matrix)(GuestAddress object, GuestAddress matrix);
  GuestAddress (*colourOffset)(GuestAddress object, GuestAddress colour);
  GuestAddress (*colourMult)(GuestAddress object, GuestAddress colour);
  GuestAddress (*depth)(GuestAddress object, int32_t depth);
  GuestAddress (*orderStale)(GuestAddress scene);
  GuestAddress (*visible)(GuestAddress object, int32_t value);
};
Sgt2dAnimSetters& anim2d_setters();
