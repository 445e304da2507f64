// Clump drawing of the field and the models: the draw kind of each atomic from its materials'
// "tarn*" user data, the per-kind bucket record built once at load, the opaque, kind-9 and
// translucent passes over those buckets, the frame's sorted transparent list, and plain atomic
// rendering of clumps without buckets.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Harlow/Field/fld_free_words.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_clump.h"

// ---- Records (guest memory, engine allocator, zeroed) ----

// One atomic of a bucket list.
struct ClumpDrawNode {
  GuestAddress atomic;
  uint32_t fogOff;     // 1: drawn with fog off ("tarnFogDisable" on any material)
  uint32_t transWall;  // 1: fading wall ("tarnTrnsWall" on any material)
  float scale[4];      // red, green, blue, alpha multipliers (the model fade writes alpha)
  uint32_t kind;       // 1 for the kinds 0/1 list
  uint32_t reserved[2];
  GuestAddress next;   // next node of the same list
};
static_assert(sizeof(ClumpDrawNode) == 44 && offsetof(ClumpDrawNode, scale) == 12 &&
              offsetof(ClumpDrawNode, kind) == 28 && offsetof(ClumpDrawNode, next) == 40);

// The lists of one clump, by draw kind (kinds 0 and 1 share the first list).
enum ClumpList : int { kList01, kList5, kList6, kList2, kList7, kList8, kList9, kList3, kList4, kClumpListCount };
struct ClumpDrawBuckets {
  uint32_t atomicCount;  // atomics classified
  uint32_t fogOffCount;
  GuestAddress lists[kClumpListCount];
};
static_assert(sizeof(ClumpDrawBuckets) == 44 && offsetof(ClumpDrawBuckets, lists) == 8);

// The frame's sorted transparent list: a count and inline node copies.
constexpr int kSortedTransCapacity = 128;
struct SortedTransNodes {
  uint32_t count;
  ClumpDrawNode nodes[kSortedTransCapacity];
};
static_assert(sizeof(SortedTransNodes) == 4 + 128 * 44);

// ---- Fixed guest words of the field's clump drawing ----
// These words have no known place in the console executable's data; they sit together among the
// field's own words (fld_free_words.h).
constexpr FldFreeWord kSortedTransNodes{kFldFreeClumpWords + 0x0};  // SortedTransNodes, 5,636 bytes
// The nine draw switches (1 = draw), indexed by ClumpSwitch.
constexpr FldFreeWord kClumpKindDrawSwitches{kFldFreeClumpWords + 0x1610};
enum ClumpSwitch : int {
  kSwitchOpaque,    // kinds 0/1, and kind 2 in the opaque pass
  kSwitchKind5,
  kSwitchKind6,     // the shadow map task clears it for some characters
  kSwitchKind2Trans,
  kSwitchKind7,
  kSwitchKind8,
  kSwitchKind9,
  kSwitchKind3,
  kSwitchKind4,
  kClumpSwitchCount
};
// When 1, plain rendering also draws each rendered atomic's bounding sphere.
constexpr FldFreeWord kClumpDebugSphereWord{kFldFreeClumpWords + 0x1634};
// 1 while a unit is drawn into its shadow texture (the shadow map task sets it).
constexpr FldFreeWord kShadowMapPassWord{kFldFreeClumpWords + 0x1638};

// The switches' start values: every kind drawn, no debug spheres, no shadow pass. The console
// executable brings them with its data; here the first pass (or a test) writes them once.
void Q_Clump_InitDrawSwitches();
uint32_t Q_Clump_GetDrawSwitch(int which);
void Q_Clump_SetDrawSwitch(int which, uint32_t value);

// ---- Material user data ----
// Element 0 of the first integer array named `key`, 0 when none.
int32_t Q_Clump_MatUsrDataGetInt(GuestAddress material, const char* key);
// 1 when any array of the material is named `key`.
int32_t Q_Clump_MatUsrDataHasData(GuestAddress material, const char* key);
// 1 when any material of any atomic's geometry has an array named `key`.
int32_t Q_Clump_ClumpHasMatUsrData(GuestAddress clump, const char* key);
// The same over a material list {materials array, count} (a world's list).
int32_t Q_Clump_GeometryHasMatUsrData(GuestAddress list, const char* key);

// ---- Frame user data (the root frame first, then depth first, each frame before its children) ----
// The frame whose integer array named `key` holds `value`, 0 when none (the last match reached).
GuestAddress Q_Clump_FindIntUsrDataFrame(GuestAddress clump, const char* key, int32_t value);
// The number of integer elements in the arrays named `key` over the clump's frames.
int32_t Q_Clump_CountIntUsrData(GuestAddress clump, const char* key);
// The n-th such element and its frame; {0, 0} when n is out of range.
struct ClumpIntUsrData {
  int32_t value;
  GuestAddress frame;
};
static_assert(sizeof(ClumpIntUsrData) == 8);
void Q_Clump_GetIntUsrDataAt(ClumpIntUsrData* out, GuestAddress clump, const char* key, int32_t n);
// Binds an animation hierarchy to the clump's atomics (skinned) or to the frame tree.
void Q_Clump_UpdateObjects(GuestAddress clump, GuestAddress hierarchy);

// ---- Buckets ----
// The classification accumulator of one atomic.
struct ClumpMatFlags {
  int32_t kind;
  uint32_t fogOff;
  uint32_t transWall;
};
static_assert(sizeof(ClumpMatFlags) == 12);
void Q_Clump_CollectMaterialFlags(GuestAddress material, ClumpMatFlags* acc);
void Q_Clump_AddAtomicCategory(GuestAddress buckets, int32_t kind, GuestAddress atomic, uint32_t fogOff,
                               uint32_t transWall);
// The bucket record of a clump, or 0 when plain rendering will do.
GuestAddress Q_Clump_CreateBuckets(GuestAddress clump);
void Q_Clump_FreeState(GuestAddress buckets);
// 1 when the record has translucent kinds (2, 3, 4, 5 or 6).
int32_t func_001a7660(GuestAddress buckets);
// 1 when the record's kind 9 list is not empty.
int32_t Q_Clump_StateFlagIsSet(GuestAddress buckets);

// ---- Passes (depth flag 1: the pass sets depth test and write) ----
void func_001a7b50(GuestAddress buckets, int32_t depth);  // opaque
void func_001a7fc0(GuestAddress buckets, int32_t depth);  // kind 9
void func_001a8140(GuestAddress buckets, int32_t depth);  // translucent
// Material colours = backed-up "tarnmodelMatColor" x scale (red, green, blue, alpha), truncated.
void Q_Clump_ApplyMaterialColorScale(GuestAddress atomic, const float* scale);
// One material's colour = its "tarnmodelMatColor" x scale by the same rule (no backup made here).
void Q_Clump_ScaleMaterialColorFromBackup(GuestAddress material, const float* scale);
void Q_Clump_AddMaterialNode(GuestAddress list, GuestAddress node);
void Q_Clump_ClearNodeList(GuestAddress list);
// Plain rendering of a clump without buckets.
void Q_Clump_RenderVisibleAtomics(GuestAddress clump);

// ---- Outside calls of the passes (replaceable by tests) ----
struct QClumpCalls {
  int (*gs_state_set)(int32_t state, uint32_t value);  // console ALPHA (2) and TEST (3) words
  void (*ensure_colour_backup)(GuestAddress material);
};
QClumpCalls& q_clump_calls();

// Calls f(atomic) for each atomic of the clump (a guest address, 0 for none), in the engine's order.
template <class F>
void q_clump_for_atomics(GuestAddress clump, F f) {
  if (!clump) return;
  qzsg_SgpClumpForAllAtomics(
      qz_guest_ptr<SgpClump>(clump),
      [](SgpAtomic* a, void* data) -> SgpAtomic* {
        (*static_cast<F*>(data))(qz_h2g(a));
        return a;
      },
      &f);
}
