// Clump draw kinds from material user data, the bucket record, the three bucket passes, the
// sorted transparent list and plain atomic rendering.
#include "Harlow/Field/q_clump.h"

#include <cstdio>
#include <cstring>

#include "Graphics/Model/mdl.h"
#include "Harlow/Field/field.h"
#include "Kernel/main.h"
#include "Kernel/process.h"
#include "platform/gl/gs_render_state.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "sg/sg_atomic.h"
#include "sg/sg_camera.h"
#include "sg/sg_clump.h"
#include "sg/sg_frame.h"
#include "sg/sg_geometry.h"
#include "sg/sg_hanim.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_material.h"
#include "sg/sg_skin.h"
#include "sg/sg_userdata.h"

namespace {

// Sorts a clump's atomics into draw lists by the tags on their materials, then draws those lists
// in passes that set their own blend, test and depth states. Q_Clump_CreateBuckets builds the
// record, func_001a7b50, func_001a7fc0 and func_001a8140 walk it, and Q_Clump_FreeState releases
// it. func_001a7b50 has to run before func_001a8140, since it writes the scaled material colours
// whose alpha the later pass tests. Fading walls are copied to the list at kSortedTransNodes
// instead of being drawn. The searches through frame user data stand apart from all this.
constexpr uint32_t kStateZTest = 6, kStateZWrite = 8, kStateFog = 14;
constexpr uint32_t kAlphaBlend = 0x44, kAlphaAdd = 0x48, kAlphaSub = 0x42;
constexpr uint32_t kTest7F = 0x717FB, kTest5F = 0x715FB, kTest5FRgb = 0x735FB, kTestDrop = 0x707FD,
                   kTestNoDepth = 0x71801;
constexpr uint32_t kAllocHint = 0;
constexpr int32_t kIntFormat = 1;

// Kind -> rank, and rank -> kind (sClumpKindRank).
constexpr int32_t kKindRank[10] = {0, 1, 7, 9, 8, 4, 5, 2, 3, 6};
// The index is the rank and the entry is the kind, so kind 9 has rank 6 and kind 2 has rank 7. An
// atomic with materials of both kinds therefore becomes kind 2.
constexpr int32_t sClumpKindRank[10] = {0, 1, 7, 8, 5, 6, 9, 2, 4, 3};

// The list of each kind 2..9.
constexpr ClumpList kListOfKind[10] = {kList01, kList01, kList2, kList3, kList4, kList5, kList6, kList7, kList8, kList9};

// Set once the switch words in guest memory hold their start values. Both accessors check it
// before they touch a switch.
bool sSwitchesSet = false;

int32_t rank_of(int32_t kind) {
  for (int32_t r = 0; r < 10; ++r)
    if (sClumpKindRank[r] == kind) return r;
  return 0;
}

ClumpDrawBuckets* buckets_at(GuestAddress b) { return qz_guest_ptr<ClumpDrawBuckets>(b); }
ClumpDrawNode* node_at(GuestAddress n) { return qz_guest_ptr<ClumpDrawNode>(n); }
SgpAtomic* atomic_at(GuestAddress a) { return qz_guest_ptr<SgpAtomic>(a); }
SgpGeometry* geometry_of(GuestAddress atomic) {
  const GuestAddress g = atomic_at(atomic)->geometry;
  return g ? qz_guest_ptr<SgpGeometry>(g) : nullptr;
}

bool name_is(GuestAddress array, const char* key) {
  const GuestAddress name = SgpUserDataArrayGetName(array);
  return name && std::strcmp(static_cast<const char*>(qz_g2h(name)), key) == 0;
}

// Calls f(material) for each material of a {materials, count} list until it returns true.
template <class F>
bool any_material(const SgpMaterialList& list, F f) {
  for (int32_t i = 0; i < list.count; ++i)
    if (f(qz_guest_read32(list.materials + 4u * static_cast<uint32_t>(i)))) return true;
  return false;
}


// Only the value 1 counts as on; any other value in the switch word turns the draw off.
uint32_t switch_on(int which) { return Q_Clump_GetDrawSwitch(which) == 1; }
void gs(int32_t state, uint32_t value) { q_clump_calls().gs_state_set(state, value); }
// The ALPHA and TEST words of a step, after depth test on and the depth write when the flag is 1.
void blend(uint32_t alpha, uint32_t test) {
  gs(2, alpha);
  gs(3, test);
}
// With a flag other than 1 the depth states stay as the caller left them, and only the ALPHA and
// TEST words are written.
void states(int32_t flag, uint32_t write, uint32_t alpha, uint32_t test) {
  if (flag == 1) {
    kwln::set_render_state(kStateZTest, 1);
    kwln::set_render_state(kStateZWrite, write);
  }
  blend(alpha, test);
}

// The atomic's world bounding sphere against the current camera.
bool visible(GuestAddress atomic) {
  const GuestAddress camera = qz_guest_read32(kSgCurrentCameraWord);
  const SgSphere* sphere = qzsg_SgpAtomicGetWorldBoundingSphere(atomic_at(atomic));
  // Without a current camera nothing passes the frustum test.
  return camera && qzsg_SgCameraFrustumTestSphere(qz_guest_ptr<SgCamera>(camera), sphere) != 0;
}

void render(GuestAddress atomic) {
  // An atomic without a render callback draws nothing. The callback is a guest address, so it is
  // called through its parsed signature.
  const GuestAddress cb = atomic_at(atomic)->renderCallBack;
  if (cb) qz_fn_call_target<GuestAddress(GuestAddress)>(cb, qz_fn_sig_parse("ii"))(atomic);
}

// Fog off around the callback when the node asks; fog is always left on afterwards.
void draw_unculled(const ClumpDrawNode* n, int which) {
  // A node without the flag leaves the fog state untouched.
  const bool fogOff = n->fogOff == 1;
  if (fogOff) kwln::set_render_state(kStateFog, 0);
  if (switch_on(which)) render(n->atomic);
  if (fogOff) kwln::set_render_state(kStateFog, 1);
}
void draw(const ClumpDrawNode* n, int which) {
  if (visible(n->atomic)) draw_unculled(n, which);
}

// 1 when any material colour of the atomic's geometry has alpha 255.
bool has_opaque_material(const SgpGeometry* g) {
  // A geometry without materials gives false and so counts as translucent.
  return any_material(g->matList, [](GuestAddress m) { return qz_guest_ptr<SgpMaterial>(m)->colour[3] == 255; });
}

template <class F>
void for_nodes(GuestAddress buckets, ClumpList list, F f) {
  // The next link is read after f returns, so f must not free the node it is given.
  for (GuestAddress n = buckets_at(buckets)->lists[list]; n; n = node_at(n)->next) f(node_at(n));
}

void add_node(GuestAddress list, const ClumpDrawNode* node) {
  auto* l = qz_guest_ptr<SortedTransNodes>(list);
  // The test comes before the copy, so count never passes kSortedTransCapacity here and the write
  // stays inside nodes.
  if (l->count >= static_cast<uint32_t>(kSortedTransCapacity)) {
    Q_Assert("q_clump", 1003);
    // The list is full: the node is dropped (one line, so a full frame is visible in the log).
    std::fprintf(stderr, "q_clump: sorted transparent list full; atomic 0x%X dropped\n", node->atomic);
    return;
  }
  // The whole node is copied, with its scale as it is now, so the entry does not depend on the
  // bucket node staying allocated. The copied next link has no meaning in this list.
  std::memcpy(&l->nodes[l->count], node, sizeof(ClumpDrawNode));
  ++l->count;
}

// Both bounds are exclusive: a wall at alpha scale 0 or 1 is not fading, one at 0.5 is.
bool fading(const ClumpDrawNode* n) { return n->transWall == 1 && n->scale[3] > 0.0f && n->scale[3] < 1.0f; }

// Steps 4 and 5 of the translucent pass: culled, then appended when fading, else drawn.
void draw_or_append(GuestAddress buckets, ClumpList list, int which) {
  for_nodes(buckets, list, [which](ClumpDrawNode* n) {
    if (!visible(n->atomic) || !switch_on(which)) return;
    if (fading(n)) add_node(kSortedTransNodes, n);
    else draw_unculled(n, which);
  });
}

// A walk over a clump's frames with one key: the key as the console keeps it (63 characters).
struct FrameSearch {
  char key[64];
  explicit FrameSearch(const char* k) {
    // strncpy writes no terminator when the key has 63 characters or more, so the last byte is set
    // by hand. A longer key then matches only a name equal to its first 63 characters.
    std::strncpy(key, k, sizeof key - 1);
    key[sizeof key - 1] = 0;
  }
  // Calls f(frame, array) for each usable integer array named key of the frame; f returns true to
  // stop the walk.
  template <class F>
  bool arrays(GuestAddress frame, F f) const {
    const int32_t n = qzsg_func_003bcf10(frame);
    for (int32_t i = 0; i < n; ++i) {
      const GuestAddress a = qzsg_func_003bcf60(frame, i);
      // Arrays of another name or format are passed over without ending the search, since a later
      // array of the frame may still fit.
      if (!a || !name_is(a, key) || SgpUserDataArrayGetFormat(a) != kIntFormat) continue;
      // An array without elements holds nothing (its count is not trusted).
      const SgUserDataArray* arr = qz_guest_ptr<SgUserDataArray>(a);
      if (!arr->elements || arr->count < 1) continue;
      if (f(a, arr->count)) return true;
    }
    return false;
  }
};

GuestAddress frame_child(GuestAddress f) { return qz_guest_ptr<SgFrame>(f)->child; }
GuestAddress frame_next(GuestAddress f) { return qz_guest_ptr<SgFrame>(f)->next; }

bool frame_holds(const FrameSearch& s, GuestAddress frame, int32_t value) {
  return s.arrays(frame, [value](GuestAddress a, int32_t count) {
    for (int32_t e = 0; e < count; ++e)
      if (SgpUserDataArrayGetInt(a, e) == value) return true;
    return false;
  });
}

// Children first-to-last, each before its own children; a match ends its sibling list only.
void find_below(const FrameSearch& s, GuestAddress parent, int32_t value, GuestAddress* found) {
  for (GuestAddress f = frame_child(parent); f; f = frame_next(f)) {
    if (frame_holds(s, f, value)) {
      *found = f;
      // Only this level returns; the callers go on with their own siblings, and a later match
      // overwrites found. If A's child A1 and A's next sibling B both hold the value, A1 is stored
      // first and B is the result.
      return;
    }
    find_below(s, f, value, found);
  }
}

// Calls f(frame) for the root, then every frame below it in search order, until f returns true.
template <class F>
bool walk_below(GuestAddress parent, F& f) {
  // Unlike find_below, a true result is passed up through every level and ends the whole walk. f
  // goes by reference, so its state carries over from frame to frame.
  for (GuestAddress c = frame_child(parent); c; c = frame_next(c))
    if (f(c) || walk_below(c, f)) return true;
  return false;
}
template <class F>
void walk_frames(GuestAddress clump, F f) {
  const GuestAddress root = qz_guest_ptr<SgpClump>(clump)->frame;
  if (!root || f(root)) return;
  walk_below(root, f);
}

}  // namespace

// The table is returned by mutable reference, so its entries can be replaced. It starts with the
// real functions on first use.
QClumpCalls& q_clump_calls() {
  static QClumpCalls calls{SgpGsRenderStateSet, Q_Fldrc_EnsureMaterialColorBackup};
  return calls;
}

// Writes every switch, so calling it again discards values set through Q_Clump_SetDrawSwitch.
void Q_Clump_InitDrawSwitches() {
  for (int i = 0; i < kClumpSwitchCount; ++i) qz_guest_write32(kClumpKindDrawSwitches + 4u * i, 1);
  qz_guest_write32(kClumpDebugSphereWord, 0);
  qz_guest_write32(kShadowMapPassWord, 0);
  sSwitchesSet = true;
}
uint32_t Q_Clump_GetDrawSwitch(int which) {
  // The executable's data would bring the switches; the first reader writes their start values.
  if (!sSwitchesSet) Q_Clump_InitDrawSwitches();
  return qz_guest_read32(kClumpKindDrawSwitches + 4u * static_cast<uint32_t>(which));
}
void Q_Clump_SetDrawSwitch(int which, uint32_t value) {
  // The start values must go in first; otherwise the first read afterwards would write them over
  // the value set here.
  if (!sSwitchesSet) Q_Clump_InitDrawSwitches();
  qz_guest_write32(kClumpKindDrawSwitches + 4u * static_cast<uint32_t>(which), value);
}

// ---- Material user data ----

int32_t Q_Clump_MatUsrDataGetInt(GuestAddress material, const char* key) {
  // The first usable array decides, and only its element 0 is read. The result 0 can mean a stored
  // 0 or no such data; Q_Clump_MatUsrDataHasData tells them apart by name.
  const int32_t n = SgpMaterialGetUserDataArrayCount(material);
  for (int32_t i = 0; i < n; ++i) {
    const GuestAddress a = SgpMaterialGetUserDataArray(material, i);
    if (!a || !name_is(a, key) || SgpUserDataArrayGetFormat(a) != kIntFormat) continue;
    // An empty array has no element 0: it counts as absent (the console read past it).
    const SgUserDataArray* arr = qz_guest_ptr<SgUserDataArray>(a);
    if (arr->count < 1 || !arr->elements) continue;
    return SgpUserDataArrayGetInt(a, 0);
  }
  return 0;
}

int32_t Q_Clump_MatUsrDataHasData(GuestAddress material, const char* key) {
  const int32_t n = SgpMaterialGetUserDataArrayCount(material);
  for (int32_t i = 0; i < n; ++i) {
    const GuestAddress a = SgpMaterialGetUserDataArray(material, i);
    // The name alone is enough here: format and element count are not looked at, so an empty array
    // still works as a tag.
    if (a && name_is(a, key)) return 1;
  }
  return 0;
}

int32_t Q_Clump_GeometryHasMatUsrData(GuestAddress list, const char* key) {
  // The argument is the address of a geometry's material list, not of the geometry itself.
  if (!list) return 0;
  return any_material(*qz_guest_ptr<SgpMaterialList>(list),
                      [key](GuestAddress m) { return Q_Clump_MatUsrDataHasData(m, key) == 1; });
}

int32_t Q_Clump_ClumpHasMatUsrData(GuestAddress clump, const char* key) {
  struct Search {
    const char* key;
    int32_t found;
  } search{key, 0};
  qzsg_SgpClumpForAllAtomics(
      qz_guest_ptr<SgpClump>(clump),
      [](SgpAtomic* a, void* data) -> SgpAtomic* {
        auto* s = static_cast<Search*>(data);
        if (!a->geometry) return a;
        if (Q_Clump_GeometryHasMatUsrData(a->geometry + offsetof(SgpGeometry, matList), s->key)) {
          s->found = 1;
          return nullptr;  // stops at the first hit
        }
        return a;
      },
      &search);
  return search.found;
}

// ---- Frame user data ----

GuestAddress Q_Clump_FindIntUsrDataFrame(GuestAddress clump, const char* key, int32_t value) {
  const GuestAddress root = clump ? qz_guest_ptr<SgpClump>(clump)->frame : 0;
  if (!root) return 0;
  const FrameSearch s(key);
  // The root is tested first and wins over any frame below it.
  if (frame_holds(s, root, value)) return root;
  GuestAddress found = 0;
  find_below(s, root, value, &found);
  return found;
}

int32_t Q_Clump_CountIntUsrData(GuestAddress clump, const char* key) {
  if (!clump) return 0;
  const FrameSearch s(key);
  int32_t total = 0;
  walk_frames(clump, [&](GuestAddress frame) {
    s.arrays(frame, [&total](GuestAddress, int32_t count) {
      // Returning false keeps the walk going, so every usable array is counted. The total is the
      // upper bound for n in Q_Clump_GetIntUsrDataAt, which visits the arrays in the same order.
      total += count;
      return false;
    });
    return false;
  });
  return total;
}

void Q_Clump_GetIntUsrDataAt(ClumpIntUsrData* out, GuestAddress clump, const char* key, int32_t n) {
  *out = ClumpIntUsrData{0, 0};
  if (!clump || n < 0) return;
  const FrameSearch s(key);
  int32_t index = 0;
  walk_frames(clump, [&](GuestAddress frame) {
    return s.arrays(frame, [&](GuestAddress a, int32_t count) {
      // index is the number of elements in the arrays already passed. With arrays of 3 and 2
      // elements and n = 4, the first is skipped (4 >= 3), the second is taken (4 < 5), and its
      // element 4 - 3 = 1 is returned. If n is past the end, out keeps its zeros, and the zero
      // frame marks the miss because 0 is also a possible value.
      if (n >= index + count) {
        index += count;
        return false;
      }
      *out = ClumpIntUsrData{SgpUserDataArrayGetInt(a, n - index), frame};
      return true;
    });
  });
}

void Q_Clump_UpdateObjects(GuestAddress clump, GuestAddress hierarchy) {
  q_clump_for_atomics(clump, [hierarchy](GuestAddress atomic) {
    const GuestAddress g = atomic_at(atomic)->geometry;
    if (g && func_0048a2c0(g)) {
      const int32_t type = func_0048a480(atomic);
      // Types 2, 4 and above are set to 2 before the hierarchy is attached; 3 and anything below 2
      // stay as they are.
      if (type == 2 || type > 3) func_0048a3f0(atomic, 2);
      FUN_0048a2a0(atomic, hierarchy);
    } else {
      func_00466640(hierarchy);
    }
  });
}

// ---- Buckets ----

void Q_Clump_CollectMaterialFlags(GuestAddress material, ClumpMatFlags* acc) {
  int32_t a = Q_Clump_MatUsrDataGetInt(material, "tarnMatAlpha");
  // A kind outside 0..9 has no rank: it counts as kind 0 (the console read past its table).
  if (a < 0 || a > 9) a = 0;
  if (Q_Clump_MatUsrDataHasData(material, "tarnTrnsWall")) {
    acc->transWall = 1;
    // A wall is at least kind 2, so that it lands in a list whose alpha handling can fade it;
    // kinds 3 to 9 keep their own list.
    if (a < 3) a = 2;
  }
  // acc gathers over all materials of one atomic: the highest rank gives the kind, while the flags
  // stay set once any material sets them. A wall material next to one of kind 3 gives kind 3 with
  // transWall still 1.
  if (rank_of(acc->kind) < rank_of(a)) acc->kind = a;
  if (Q_Clump_MatUsrDataHasData(material, "tarnFogDisable")) acc->fogOff = 1;
}

void Q_Clump_AddAtomicCategory(GuestAddress buckets, int32_t kind, GuestAddress atomic, uint32_t fogOff,
                               uint32_t transWall) {
  const GuestAddress n = qz_h2g(kwln::sg_calloc(1, sizeof(ClumpDrawNode), kAllocHint));
  // A failed allocation leaves the record unchanged, and the atomic is in no list.
  if (!n) return;
  ClumpDrawBuckets* b = buckets_at(buckets);
  ClumpDrawNode* node = node_at(n);
  node->atomic = atomic;
  if (fogOff == 1) {
    node->fogOff = 1;
    ++b->fogOffCount;
  }
  node->transWall = transWall;
  for (float& s : node->scale) s = 1.0f;
  if (kind < 0 || kind > 9) kind = 0;
  const ClumpList list = kListOfKind[kind];
  node->kind = kind < 2 ? 1u : static_cast<uint32_t>(kind);
  // Nodes are pushed at the head, so atomics added as A, B, C are walked as C, B, A.
  node->next = b->lists[list];
  b->lists[list] = n;
  ++b->atomicCount;
}

GuestAddress Q_Clump_CreateBuckets(GuestAddress clump) {
  if (!clump) return 0;
  const GuestAddress b = qz_h2g(kwln::sg_calloc(1, sizeof(ClumpDrawBuckets), kAllocHint));
  if (!b) return 0;
  q_clump_for_atomics(clump, [b](GuestAddress atomic) {
    const SgpGeometry* g = geometry_of(atomic);
    if (!g) return;
    ClumpMatFlags acc{};
    any_material(g->matList, [&acc](GuestAddress m) {
      Q_Clump_CollectMaterialFlags(m, &acc);
      // Returning false makes any_material visit every material, so it serves as a plain loop.
      return false;
    });
    Q_Clump_AddAtomicCategory(b, acc.kind, atomic, acc.fogOff, acc.transWall);
  });
  const ClumpDrawBuckets* r = buckets_at(b);
  // Buckets are kept only when an atomic turns fog off or a list from kList5 on is filled.
  // Otherwise the record is freed and the caller gets 0, which the passes accept and ignore. A
  // nonzero result belongs to the caller, to be released with Q_Clump_FreeState.
  if (r->fogOffCount) return b;
  bool special = false;
  for (int l = kList5; l < kClumpListCount; ++l) special |= r->lists[l] != 0;
  if (r->atomicCount == 0 || !special) {
    Q_Clump_FreeState(b);
    return 0;
  }
  return b;
}

void Q_Clump_FreeState(GuestAddress buckets) {
  if (!buckets) return;
  ClumpDrawBuckets* b = buckets_at(buckets);
  for (GuestAddress& head : b->lists) {
    for (GuestAddress n = head; n;) {
      // The link is read before the node is freed, as it lies inside the node.
      const GuestAddress next = node_at(n)->next;
      kwln::sg_free(qz_g2h(n));
      n = next;
    }
    head = 0;
  }
  kwln::sg_free(qz_g2h(buckets));
}

int32_t func_001a7660(GuestAddress buckets) {
  if (!buckets) return 0;
  const ClumpDrawBuckets* b = buckets_at(buckets);
  if (!b->atomicCount) return 0;
  // These are the five lists that func_001a8140 walks, so 0 means that pass has nothing to draw.
  return (b->lists[kList2] || b->lists[kList3] || b->lists[kList4] || b->lists[kList5] || b->lists[kList6]) ? 1 : 0;
}
QZ_NATIVE(0x1A7660, func_001a7660, "ii");

int32_t Q_Clump_StateFlagIsSet(GuestAddress buckets) {
  // kList9 is the one list that func_001a7fc0 draws.
  return buckets && buckets_at(buckets)->lists[kList9] ? 1 : 0;
}

// ---- Passes ----

void Q_Clump_ScaleMaterialColorFromBackup(GuestAddress m, const float* scale) {
  // The product always starts from the stored colour, not the current one, so repeated calls do
  // not compound. The word is packed as alpha, red, green, blue from the top byte: 0x80FF4020 with
  // scales 1, 1, 1, 0.5 gives 255, 64, 32 and alpha 64. Without the stored colour all channels
  // become 0.
  const uint32_t c = static_cast<uint32_t>(Q_Clump_MatUsrDataGetInt(m, "tarnmodelMatColor"));
  // The minimum is taken unsigned, so a negative product gives 255 as on the console.
  auto channel = [](uint32_t byte, float k) {
    const uint32_t v = static_cast<uint32_t>(qzpc_ee_ftoi(static_cast<float>(byte) * k));
    return static_cast<uint8_t>(v < 255u ? v : 255u);
  };
  uint8_t* colour = qz_guest_ptr<SgpMaterial>(m)->colour;
  colour[0] = channel((c >> 16) & 0xFF, scale[0]);
  colour[1] = channel((c >> 8) & 0xFF, scale[1]);
  colour[2] = channel(c & 0xFF, scale[2]);
  colour[3] = channel(c >> 24, scale[3]);
}

void Q_Clump_ApplyMaterialColorScale(GuestAddress atomic, const float* scale) {
  const SgpGeometry* g = geometry_of(atomic);
  if (!g) return;
  any_material(g->matList, [scale](GuestAddress m) {
    // The backup must exist before the scaling, which reads its source colour from it.
    q_clump_calls().ensure_colour_backup(m);
    Q_Clump_ScaleMaterialColorFromBackup(m, scale);
    return false;
  });
}

void func_001a7b50(GuestAddress buckets, int32_t z) {
  if (!buckets) return;
  states(z, 1, kAlphaBlend, kTest7F);
  for_nodes(buckets, kList01, [](ClumpDrawNode* n) { draw(n, kSwitchOpaque); });
  for_nodes(buckets, kList2, [](ClumpDrawNode* n) {
    const SgpGeometry* g = geometry_of(n->atomic);
    if (!g) return;
    // The colours are written before any culling, even for atomics not drawn here, because
    // func_001a8140 tests the resulting alpha. A stored alpha of 255 at scale 0.5 drops below 255,
    // so the atomic is left to that pass.
    Q_Clump_ApplyMaterialColorScale(n->atomic, n->scale);
    if (n->scale[3] >= 1.0f && has_opaque_material(g)) draw(n, kSwitchOpaque);
  });
  states(z, 0, kAlphaBlend, kTest7F);
  for_nodes(buckets, kList7, [](ClumpDrawNode* n) { draw(n, kSwitchKind7); });
  states(z, 1, kAlphaBlend, kTest5F);
  for_nodes(buckets, kList8, [](ClumpDrawNode* n) { draw(n, kSwitchKind8); });
}
QZ_NATIVE(0x1A7B50, func_001a7b50, "vii");

void func_001a7fc0(GuestAddress buckets, int32_t z) {
  if (!buckets) return;
  states(z, 0, kAlphaBlend, kTest7F);
  for_nodes(buckets, kList9, [](ClumpDrawNode* n) {
    const SgpGeometry* g = geometry_of(n->atomic);
    // An atomic with any material at alpha 255 is skipped.
    if (g && !has_opaque_material(g)) draw(n, kSwitchKind9);
  });
}
QZ_NATIVE(0x1A7FC0, func_001a7fc0, "vii");

void func_001a8140(GuestAddress buckets, int32_t z) {
  if (!buckets) return;
  states(z, 1, kAlphaBlend, kTest5F);
  for_nodes(buckets, kList5, [](ClumpDrawNode* n) { draw(n, kSwitchKind5); });
  // Only the ALPHA and TEST words change; the depth states set for kList5 stay in force for
  // kList6.
  blend(kAlphaBlend, qz_guest_read32(kShadowMapPassWord) == 1 ? kTestDrop : kTest5FRgb);
  for_nodes(buckets, kList6, [](ClumpDrawNode* n) { draw(n, kSwitchKind6); });
  states(z, 0, kAlphaBlend, kTest7F);
  for_nodes(buckets, kList2, [](ClumpDrawNode* n) {
    const SgpGeometry* g = geometry_of(n->atomic);
    // The frustum test is made here, so the draw below uses draw_unculled and does not repeat it.
    if (!g || has_opaque_material(g) || !visible(n->atomic)) return;
    // A fading trans wall waits for the sorted list below.
    if (n->transWall == 0 || n->scale[3] == 1.0f) draw_unculled(n, kSwitchKind2Trans);
  });
  states(z, 0, kAlphaSub, kTestNoDepth);
  draw_or_append(buckets, kList4, kSwitchKind4);
  blend(kAlphaAdd, kTestNoDepth);
  draw_or_append(buckets, kList3, kSwitchKind3);
  for_nodes(buckets, kList2, [](ClumpDrawNode* n) {
    // These are the walls held back above, appended after those from kList4 and kList3. No frustum
    // test is made, so atomics out of view can be listed too. A wall at alpha scale 0 is neither
    // drawn nor listed.
    if (fading(n) && switch_on(kSwitchKind2Trans)) add_node(kSortedTransNodes, n);
  });
}
QZ_NATIVE(0x1A8140, func_001a8140, "vii");

void Q_Clump_AddMaterialNode(GuestAddress list, GuestAddress node) { add_node(list, node_at(node)); }
// Only the count is reset; old entries are overwritten later. The passes only append, so without
// this call between frames the list fills up and further nodes are dropped.
void Q_Clump_ClearNodeList(GuestAddress list) { qz_guest_ptr<SortedTransNodes>(list)->count = 0; }

void Q_Clump_RenderVisibleAtomics(GuestAddress clump) {
  if (!clump) return;
  q_clump_for_atomics(clump, [](GuestAddress atomic) {
    SgpAtomic* a = atomic_at(atomic);
    // This path uses neither buckets nor draw switches; it tests the atomic's own render flag
    // instead, which the bucket passes do not look at.
    if (!(a->flags & kSgpAtomicRender) || !a->geometry || !visible(atomic)) return;
    render(atomic);
    // Nothing above reads a switch, so the debug word may not have its start value yet.
    if (!sSwitchesSet) Q_Clump_InitDrawSwitches();
    if (qz_guest_read32(kClumpDebugSphereWord) == 1) {
      static const uint8_t kRed[4] = {255, 0, 0, 255};
      const SgSphere& s = a->worldBoundingSphere;
      primSphereLine3D(&s.centre.x, s.radius, kRed, 0);
    }
  });
}
