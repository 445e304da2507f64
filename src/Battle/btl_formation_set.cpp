// Formation effect sets: allocation, reference counts, instantiation of the effect trees from a
// file image, works, the hit flags and size scale, and the named load, play and follow play
// packets.
#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_effect.h"
#include "Battle/btl_formation.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_route.h"
#include "Battle/btl_target.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_geom.h"
#include "Battle/btl_boss.h"
#include "Battle/dat_calc.h"
#include "Graphics/Effect/eff_anchor.h"
#include "Graphics/Effect/eff_battle.h"
#include "Graphics/Effect/eff_boot.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_tree.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_control.h"
#include "Graphics/Model/mdl_hierarchy.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/process.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "sg/sg_memory.h"

namespace {

// The model is a guest address: the matrix update takes it as a typed model pointer, func_00318b90
// as a plain host pointer. The matrix update runs first.
void model_refresh(GuestAddress model) {
  mdlUpdateModelMatrix(qz_guest_ptr<MdlModel>(model));
  func_00318b90(qz_g2h(model));
}

// Builds the table of outside functions that this code reaches through calls(). Starting from c{}
// leaves any slot not assigned below null, so a new hook needs its default here before anything
// calls it.
BtlFormationCalls make_default_calls() {
  BtlFormationCalls c{};
  c.tree_instance = FUN_00324bd0;
  c.tree_instance_sized = effTreeInstance;
  c.tree_clone = FUN_00325920;
  c.tree_destroy = FUN_003257e0;
  c.tree_place = FUN_00325c10;
  c.tree_rotate = FUN_00325d60;
  c.tree_scale = mdlEffectSetChildScales;
  c.tree_colour = mdlEffectApplyPackedColor;
  c.tree_advance = FUN_003252a0;
  c.tree_queue = FUN_00325500;
  c.select_pair = mdlEffectSetSelectedUnitsPair;
  c.light_set = FUN_00321320;
  c.get_layer = kwlnGetDrawLayer;
  c.set_layer = kwlnSetDrawLayer;
  c.camera_position = mdlEffectCopyCameraPosition;
  c.helper_position = mdlGetHelperPosition;
  c.helper_matrix = [](GuestAddress model, uint16_t helper, SgMatrix* out) {
    return mdlGetHelperMatrix(model, helper, out);
  };
  c.model_refresh = model_refresh;
  c.boss_geometry = func_002fc520;
  c.boss_place = btlBossPlaceUnits;
  c.rand = datCalcRand;
  c.request = H_Cdvd_Request;
  c.is_loaded = H_Cdvd_IsFileLoaded;
  c.find_file = H_Cdvd_CacheFindFile;
  c.drop_request = H_Cdvd_Destroy;
  c.alloc_entry = btlEffectAllocEntry;
  c.free_entry = btlEffectFreeEntry;
  c.find_uid = btlPacketFindWaitingByUid;
  c.is_dead = datCalcIsDead;
  c.count_living = btlTargetCountUnitsWithoutBadStatus;
  c.group_bounds = btlUnitGetGroupBounds;
  c.sphere_center = btlUnitGetSphereWorldCenter;
  c.face = btlTargetBlendVectors;
  c.report = Q_Abort;
  return c;
}

// The table lives in a function-local static, so it is built on first use and does not depend on
// the order in which other files' globals are initialised.
BtlFormationCalls& calls() {
  static BtlFormationCalls c = make_default_calls();
  return c;
}

// The three helpers below turn guest address 0 into a null pointer, so callers need only one null
// test to cover an absent set, entry or pool.
BtlFormationSet* set_at(GuestAddress a) { return a ? qz_guest_ptr<BtlFormationSet>(a) : nullptr; }
BtlEffectEntry* entry_at(GuestAddress a) { return a ? qz_guest_ptr<BtlEffectEntry>(a) : nullptr; }
BtlEffectPool* pool_at(GuestAddress a) { return a ? qz_guest_ptr<BtlEffectPool>(a) : nullptr; }

// Mend: a node count beyond the 32 nodes of a part (outside data) is held to 32.
int node_count(const BtlFormationPart& p) {
  return p.nodeCount > kBtlFormationMaxNodes ? kBtlFormationMaxNodes : p.nodeCount;
}

// Reference taking: the first one beyond the owner's instances a copy-on-first-use set.
void take_ref(GuestAddress set) {
  // References count from 1, the owner's own. For a copy-on-use set the step from 1 to 2 builds
  // the trees from sourceImage, and steps from 2 upwards share them. btlFormationReleaseState
  // mirrors this when the count falls back to 1.
  BtlFormationSet* s = set_at(set);
  if (!s) return;
  const int16_t before = s->refCount;
  s->refCount = static_cast<int16_t>(before + 1);
  if (before == 1 && (s->setFlags & kBtlSetCopyOnUse)) btlFormationCopyRecord(set, s->sourceImage);
}

// Adjusts the unit's packetCount by +1 or -1. Each init below that adds a hold has a destroy
// callback that takes it away; a play packet with the same unit on both sides counts it twice and
// releases it twice. A missing unit is passed over.
void hold(GuestAddress unit, int16_t by) {
  if (BtlUnit* u = btl_unit_at(unit)) u->packetCount = static_cast<int16_t>(u->packetCount + by);
}

GuestAddress pool_of(GuestAddress unit) {
  const BtlUnit* u = btl_unit_at(unit);
  return u ? u->effectPool : 0;
}

// Common part of the packet creators: allocates the packet with a payload of `size` bytes and
// stores the callbacks as guest function addresses. On failure p is null and so is the result,
// which is why the creators return p at once. Query and destroy are optional. Each callback passed
// here also has a QZ_HOSTFN line with the same signature string at the end of the file.
template <typename T>
T* make(BtlPacket*& p, uint32_t kind, int32_t size, int32_t (*init)(void*), int32_t (*update)(void*),
        int32_t (*query)(void*), int32_t (*destroy)(void*)) {
  p = btlPacketCreate(kind, size);
  if (!p) return nullptr;
  p->init = qz_fn_h2g_sig(reinterpret_cast<const void*>(init), "ip");
  p->update = qz_fn_h2g_sig(reinterpret_cast<const void*>(update), "ip");
  if (query) p->query = qz_fn_h2g_sig(reinterpret_cast<const void*>(query), "ip");
  if (destroy) p->destroy = qz_fn_h2g_sig(reinterpret_cast<const void*>(destroy), "ip");
  return qz_guest_ptr<T>(p->payload);
}

const char* name_of(const BtlFormationNamedPayload* n) {
  return reinterpret_cast<const char*>(qz_g2h(n->name));
}

void instantiate(GuestAddress set, GuestAddress image, uint32_t size);

// Leaves request at 0 when no request could be made; btlFormationUpdateNamedPacket takes that as
// the sign to try again on its next run.
void request_file(BtlFormationNamedPayload* n) {
  HCdvdRequest* r = calls().request(name_of(n), 0);
  n->request = r ? qz_h2g(r) : 0;
}

}  // namespace

BtlFormationCalls btlFormationDefaultCalls() { return make_default_calls(); }
// The table is copied, so the caller's structure need not outlive the call. Null puts the defaults
// back.
void btlFormationUseCalls(const BtlFormationCalls* c) { calls() = c ? *c : make_default_calls(); }
const BtlFormationCalls& btl_formation_calls() { return calls(); }

// ---- Sets ----

GuestAddress btlFormationAllocState(uint16_t mode) {
  auto* s = static_cast<BtlFormationSet*>(sg_malloc(sizeof(BtlFormationSet), kSgHintEngine));
  if (!s) return 0;
  // Choice: the whole set starts zeroed, so that a set not yet instantiated has no nodes.
  std::memset(s, 0, sizeof *s);
  // Mode 2 defers the trees until someone besides the owner takes a reference. A set of another
  // mode stays without trees until btlFormationCopyRecord or a named load packet fills it.
  s->setFlags = mode == 2 ? kBtlSetCopyOnUse : 0;
  // This first reference belongs to the caller, who gives it back with btlFormationReleaseState.
  s->refCount = 1;
  s->sourceImage = 0;
  return qz_h2g(s);
}

// Only binds the image; nothing is instantiated here. For a copy-on-use set this must come before
// the second reference is taken, and the image must stay readable, because every later step from 1
// to 2 references reads it again.
void btlFormationSetSlot(GuestAddress set, GuestAddress image) {
  if (BtlFormationSet* s = set_at(set)) s->sourceImage = image;
}

// Takes one reference, to be paired with one btlFormationReleaseState. On a copy-on-use set it may
// also build the trees.
void btlFormationCopyDefault(GuestAddress set) { take_ref(set); }

// Drops one reference. With a copy-on-use set held by its owner and one user, the user's release
// (2 to 1) destroys the trees but keeps the set, and the owner's release (1 to 0) frees it. The
// first step clears the loaded flag, so the second does not destroy the same trees again.
void btlFormationReleaseState(GuestAddress set) {
  BtlFormationSet* s = set_at(set);
  if (!s) return;
  s->refCount = static_cast<int16_t>(s->refCount - 1);
  if (s->refCount == 1 && (s->setFlags & kBtlSetCopyOnUse)) btlFormationSetState(set);
  if (s->refCount == 0) {
    if (s->setFlags & kBtlSetLoaded) btlFormationSetState(set);
    sg_free(s);
  }
}

// Size 0 means unknown, so neither the length check nor the tree offset check in instantiate
// applies; the image must be whole.
void btlFormationCopyRecord(GuestAddress set, GuestAddress image) { instantiate(set, image, 0); }

namespace {

// Instantiation from an image of `size` bytes (0: of unknown size, the trees' reads bounded by the
// end of the guest block).
void instantiate(GuestAddress set, GuestAddress image, uint32_t size) {
  BtlFormationSet* s = set_at(set);
  // Mend: a set without an image (a copy-on-first-use set never bound) gets no trees.
  if (!s || !image) return;
  // Mend: a file shorter than the set's part instantiates nothing (the set stays as it was).
  if (size && size < kBtlFormationImageBytes) return;
  // Overwrites the start of the set, including the tree fields of both parts. Trees from an
  // earlier instantiation are not destroyed here, so btlFormationSetState has to run before a
  // loaded set is filled again.
  std::memcpy(s, qz_g2h(image), kBtlFormationImageBytes);
  // Part 0 comes before part 1 and nodes go in ascending order, because a shared node can only
  // clone a tree that this loop has already made.
  for (int p = 0; p < 2; ++p) {
    BtlFormationPart& part = s->parts[p];
    const int n = node_count(part);
    for (int i = 0; i < n; ++i) {
      BtlFormationNode& node = part.nodes[i];
      if (node.nodeType == kBtlNodeNoTree) continue;
      if (node.nodeType == kBtlNodeShared) {
        // In the image a shared node's tree field is a reference, not an offset: the low five bits
        // are the node and the rest is the part. For example 35 gives part 1 (35 >> 5) and node 3
        // (35 & 31).
        const uint32_t r = node.tree;
        const uint32_t rp = r >> 5, ri = r & 31;
        // Mend: a reference to a part beyond the two, to a node not instantiated before this one
        // or to a node without a tree shares nothing (the node gets no tree).
        const bool earlier = rp < static_cast<uint32_t>(p) || (rp == static_cast<uint32_t>(p) && ri < static_cast<uint32_t>(i));
        const BtlFormationNode* ref = rp < 2 ? &s->parts[rp].nodes[ri] : nullptr;
        if (!earlier || !ref || static_cast<int>(ri) >= node_count(s->parts[rp]) || ref->nodeType == kBtlNodeNoTree ||
            ref->nodeType == kBtlNodeShared || !ref->tree) {
          node.tree = 0;
          node.nodeType = kBtlNodeNoTree;
          continue;
        }
        // The clone is a tree of this node's own. Taking over the source's type means the node no
        // longer counts as shared, so a later shared node may refer to this one in turn.
        node.tree = calls().tree_clone(ref->tree);
        node.nodeType = ref->nodeType;
        continue;
      }
      // For the other nodes the field holds a byte offset from the start of the image and is
      // replaced by the address of the tree made there.
      const int32_t offset = static_cast<int32_t>(node.tree);
      if (!size) {
        node.tree = calls().tree_instance(image + static_cast<GuestAddress>(offset));
      } else if (offset >= 0 && static_cast<uint32_t>(offset) < size) {
        // The tree reader is given only the bytes left after its offset: a 20000-byte file with a
        // tree at 15000 leaves it 5000.
        node.tree = calls().tree_instance_sized(image + static_cast<GuestAddress>(offset),
                                                size - static_cast<uint32_t>(offset));
      } else {
        // Mend: a tree offset outside the file gives the node no tree.
        node.tree = 0;
        node.nodeType = kBtlNodeNoTree;
      }
      // Mend: a tree that could not be made (a refused image) leaves the node without one.
      if (!node.tree) node.nodeType = kBtlNodeNoTree;
    }
  }
  s->setFlags |= kBtlSetLoaded;
}

}  // namespace

// Destroys the set's trees and clears the loaded flag, but leaves the tree fields as they are. The
// loaded flag is therefore what tells whether those addresses may still be used, and a second call
// without a new instantiation in between would destroy the trees twice.
void btlFormationSetState(GuestAddress set) {
  BtlFormationSet* s = set_at(set);
  if (!s) return;
  for (int p = 0; p < 2; ++p) {
    BtlFormationPart& part = s->parts[p];
    const int n = node_count(part);
    for (int i = 0; i < n; ++i) {
      const BtlFormationNode& node = part.nodes[i];
      // Trees of kept nodes are left alone here, and nodes without a tree have nothing to destroy.
      if (node.nodeType == kBtlNodeKept || node.nodeType == kBtlNodeNoTree) continue;
      if (node.tree) calls().tree_destroy(node.tree);
    }
  }
  s->setFlags &= static_cast<uint16_t>(~kBtlSetLoaded);
}

// For a copy-on-use set this turns to 0 again when only the owner's reference is left. A set whose
// named load found no usable file also answers 1, with no trees in it.
int32_t btlFormationIsLoaded(GuestAddress set) {
  const BtlFormationSet* s = set_at(set);
  return s && (s->setFlags & kBtlSetLoaded) ? 1 : 0;
}

// The run length comes from a different field in each part: runLength for part 0, runLength1 for
// part 1. Any other part, or no set, gives 0.
uint32_t btlFormationGetIndex(GuestAddress set, int32_t part) {
  const BtlFormationSet* s = set_at(set);
  if (!s) return 0;
  if (part == 0) return s->parts[0].runLength;
  if (part == 1) return s->parts[1].runLength1;
  return 0;
}

uint32_t btlFormationGetEntry(GuestAddress set, int32_t part) {
  const BtlFormationSet* s = set_at(set);
  // Mend: a part beyond the two reads nothing.
  if (!s || part < 0 || part > 1) return 0;
  return s->parts[part].switchFrame;
}

// Makes the playing state for one part of a set. The work points into the set but takes no
// reference, so whoever creates it must keep the set referenced for as long as the work is in use.
GuestAddress btlFormationCreateWork(GuestAddress set, uint16_t k, GuestAddress first, GuestAddress second,
                                    int32_t flags) {
  BtlFormationSet* s = set_at(set);
  if (!s) return 0;
  // Mend: a part beyond the two plays part 1.
  const int part = k ? 1 : 0;
  const int n = node_count(s->parts[part]);
  // One block holds the work and, right behind it, a 4-byte tree address per node: 5 nodes add 20
  // bytes. Freeing the work therefore frees the list too.
  const uint32_t size = static_cast<uint32_t>(sizeof(BtlFormationWork) + 4 * n);
  auto* w = static_cast<BtlFormationWork*>(sg_malloc(size, kSgHintEngine));
  if (!w) return 0;
  // The zeroed tree slots matter: btlFormationResetState skips a slot that is 0, so a work can be
  // dropped before its trees were made.
  std::memset(w, 0, size);
  const GuestAddress self = qz_h2g(w);
  w->set = set;
  w->part = set + static_cast<GuestAddress>(offsetof(BtlFormationSet, parts) + part * sizeof(BtlFormationPart));
  w->workFlags = static_cast<uint32_t>(flags);
  w->color = 0xFFFFFFFFu;
  // Only part 1 draws a random number; part 0 leaves the generator's sequence untouched.
  w->roll = part == 1 ? calls().rand(100) : 0;
  w->unitA = first;
  w->unitB = second;
  w->treeCount = static_cast<uint16_t>(n);
  w->trees = self + static_cast<GuestAddress>(sizeof(BtlFormationWork));
  return self;
}

// Destroys the trees listed in the work and then the work itself. The set's own trees and
// reference count are not touched.
void btlFormationResetState(GuestAddress work) {
  if (!work) return;
  auto* w = qz_guest_ptr<BtlFormationWork>(work);
  for (int i = 0; i < w->treeCount; ++i) {
    const GuestAddress t = qz_guest_read32(w->trees + 4 * i);
    if (t) calls().tree_destroy(t);
  }
  sg_free(w);
}

// Averages the scaled radius and half the scaled height, then multiplies by 0.0125. Radius 80 and
// height 160 at scale 1 give (80 + 80) / 2 = 80, so 1.0. Averages below 64 are held at 0.8 and
// those above 200 at 2.5.
float btlFormationGetScale(GuestAddress unit) {
  const BtlUnit* u = btl_unit_at(unit);
  if (!u) return 0.8f;  // Mend: no unit scales as the smallest.
  const float r = u->radius * u->scale;
  const float h = u->height * u->scale * 0.5f;
  float s = qzpc_ee_add(r, h) * 0.5f * 0.0125f;
  if (s < 0.8f) s = 0.8f;
  if (s > 2.5f) s = 2.5f;
  return s;
}

// Packs separate fields of the result block into one word of independent bits. For example,
// outcome 0x102 with killed set and the rest 0 gives 0x4 + 0x8 + 0x80 = 0x8C. No block gives 0.
int32_t btlFormationGetFlags(GuestAddress resultBlock) {
  if (!resultBlock) return 0;
  const auto* b = qz_guest_ptr<BtlResultBlock>(resultBlock);
  const uint16_t o = static_cast<uint16_t>(b->outcome), k = static_cast<uint16_t>(b->hitKind);
  int32_t f = 0;
  if (b->repelled != 0) f |= 0x1;
  if (o & 0x400) f |= 0x2;
  if (o & 0x100) f |= 0x4;
  if (o & 0x2) f |= 0x8;
  if (o & 0x4) f |= 0x10;
  if (k & 0x2) f |= 0x20;
  if (k & 0x4) f |= 0x40;
  if (b->killed != 0) f |= 0x80;
  return f;
}

// Copies 64 bytes into the fixed guest light block; the source must be at least that long. Null
// leaves the previous contents in place.
void btlFormationSetDrawMatrix(const void* lightSet) {
  if (lightSet) std::memcpy(qz_g2h(kBtlFormationLightBlock), lightSet, 64);
}

// ---- Named load packet ----

BtlPacket* btlFormationCreateNamedPacket(GuestAddress set, const char* name, int16_t options) {
  // A null name is stored as an empty string. The text is copied behind the 16 bytes of fixed
  // fields, so the caller's string may go after the call; a 3-letter name makes a payload of 16 +
  // 3 + 1 = 20 bytes.
  const size_t len = name ? std::strlen(name) : 0;
  BtlPacket* p = nullptr;
  auto* n = make<BtlFormationNamedPayload>(p, kBtlPacketFormationNamed, static_cast<int32_t>(16 + len + 1),
                                           btlFormationInitNamedPacket, btlFormationUpdateNamedPacket, nullptr, nullptr);
  if (!n) return p;
  // The end-of-battle sweep leaves the load to finish and release its reference.
  p->flags &= static_cast<uint8_t>(~kBtlPacketCancellable);
  n->set = set;
  n->request = 0;
  n->name = p->payload + 16;
  n->options = options;
  char* dst = reinterpret_cast<char*>(qz_g2h(n->name));
  if (len) std::memcpy(dst, name, len);
  dst[len] = '\0';
  return p;
}

// The reference is taken before the file is requested, so the set outlives the load even if its
// owner releases it meanwhile. Option bit 0x1 puts the request off until the first update.
int32_t btlFormationInitNamedPacket(void* payload) {
  auto* n = static_cast<BtlFormationNamedPayload*>(payload);
  take_ref(n->set);
  if (!(n->options & 0x1)) request_file(n);
  if (BtlFormationSet* s = set_at(n->set)) s->setFlags |= kBtlSetLoadRequested;
  return 0;
}

// Returns 0 while the file is pending and 1 once the set is marked loaded. A request that could
// not be made is tried again on each update, so the packet waits and does not give up.
int32_t btlFormationUpdateNamedPacket(void* payload) {
  auto* n = static_cast<BtlFormationNamedPayload*>(payload);
  if (!n->request) request_file(n);
  if (!n->request) return 0;
  auto* r = qz_guest_ptr<HCdvdRequest>(n->request);
  if (!cdvd::loaded_or_stop(r, calls().is_loaded(r))) return 0;
  // A file found with size 0 is passed on as size 1 below, because 0 would tell instantiate that
  // the size is unknown. Size 1 fails its length check, so nothing is read.
  uint32_t size = 0;
  void* image = calls().find_file(name_of(n), &size);
  // Mend: a loaded file the cache cannot find instantiates nothing; the set is loaded and empty.
  if (image) instantiate(n->set, qz_h2g(image), size ? size : 1);
  // The request is dropped only after instantiate has finished reading the image.
  calls().drop_request(r);
  n->request = 0;
  if (BtlFormationSet* s = set_at(n->set))
    s->setFlags = static_cast<uint16_t>((s->setFlags & ~(kBtlSetLoadRequested | kBtlSetLoaded)) | kBtlSetLoaded);
  // This packet has no destroy callback, so the init's reference is given back here. It may be the
  // last one: the count then reaches 0 and the set is freed. The loaded flag must already be set,
  // as it is what makes the release destroy the trees; the set must not be touched afterwards.
  btlFormationReleaseState(n->set);
  return 1;
}

// ---- Play packet ----

namespace {
// 2 v - k in the console's 32-bit arithmetic, which wraps (a file's run length may be any word).
int32_t twice_less(int32_t v, int32_t k) {
  return static_cast<int32_t>(2u * static_cast<uint32_t>(v) - static_cast<uint32_t>(k));
}
}  // namespace

// Only fills the payload. References, unit holds and the effect entry are taken in the init
// callback and given back in the destroy callback.
BtlPacket* btlFormationCreatePacket(GuestAddress set, GuestAddress unitA, GuestAddress unitB, int32_t part,
                                    int32_t flags) {
  BtlPacket* p = nullptr;
  auto* q = make<BtlFormationPlayPayload>(p, kBtlPacketFormationPlay, sizeof(BtlFormationPlayPayload),
                                          btlFormationInitPacket, btlFormationIsReady, btlFormationHasEntry,
                                          btlFormationRelease);
  if (!q) return p;
  q->set = set;
  q->unitA = unitA;
  q->unitB = unitB;
  q->part = static_cast<int16_t>(part);
  q->entry = 0;
  q->pool = 0;
  q->counter = 0;
  q->workFlags = static_cast<uint32_t>(flags);
  return p;
}

int32_t btlFormationInitPacket(void* payload) {
  auto* q = static_cast<BtlFormationPlayPayload*>(payload);
  q->counter = 0;
  take_ref(q->set);
  hold(q->unitA, 1);
  hold(q->unitB, 1);
  // The entry comes from the pool of the unit the part plays on first: unitA for part 0, unitB
  // otherwise. The pool is remembered so that btlFormationRelease returns the entry to the pool it
  // came from.
  q->pool = q->part == 0 ? pool_of(q->unitA) : pool_of(q->unitB);
  BtlEffectEntry* e = pool_at(q->pool) ? calls().alloc_entry(pool_at(q->pool)) : nullptr;
  q->entry = e ? qz_h2g(e) : 0;
  return 0;
}

// Update of the play packet: waits for the set, starts the work, counts up and finally asks for
// the fade-out. It returns 1 when the entry's colour has a top byte of 0, or when there is no set
// or entry to play.
int32_t btlFormationIsReady(void* payload) {
  auto* q = static_cast<BtlFormationPlayPayload*>(payload);
  const BtlFormationSet* s = set_at(q->set);
  // Mend: with no set (its archive was not read) nothing will ever load: the play ends.
  if (!s) return 1;
  if (!(s->setFlags & kBtlSetLoaded)) return 0;
  BtlEffectEntry* e = entry_at(q->entry);
  // Choice: without an effect entry (the pool is full or the unit has none) the packet ends.
  if (!e) return 1;
  if (e->colour < 0x1000000u) return 1;
  const int part = q->part ? 1 : 0;
  const int32_t run = static_cast<int32_t>(part == 0 ? s->parts[0].runLength : s->parts[1].runLength1);
  // The counter rises by 2 per update, so lengths are doubled. A run of 30 gives 2 * 30 - 13 = 47:
  // the updates at 0 to 46 play and the one at 48 starts the fade-out. A run of 6 or less, down to
  // 0, gives a negative limit, so the fade-out starts at once and no work is made.
  const int32_t limit = twice_less(run, 13);
  // A frozen entry keeps its counter, so the play resumes where it stopped.
  if (e->flags & kBtlEffectFrozen) return 0;
  if (q->counter >= limit) {
    // The counter stands still from here on. The packet stays alive until the colour test above
    // sees the top byte at 0.
    e->flags |= kBtlEffectFadingOut;
    return 0;
  }
  // The work is made once, on the first counted update. With both the not-drawn and the frozen
  // flag set none is made, yet the counter still runs, so the query and the end keep their timing.
  if (q->counter == 0 && (q->workFlags & (kBtlWorkNotDrawn | kBtlWorkFrozen)) != (kBtlWorkNotDrawn | kBtlWorkFrozen)) {
    // Part 1 swaps the units, so that the work's first unit is the one whose pool gave the entry.
    const GuestAddress first = part == 0 ? q->unitA : q->unitB, second = part == 0 ? q->unitB : q->unitA;
    e->formationWork = btlFormationCreateWork(q->set, static_cast<uint16_t>(part), first, second,
                                              static_cast<int32_t>(q->workFlags));
    e->flags |= kBtlEffectAdvance | kBtlEffectDraw;
  }
  q->counter += 2;
  return 0;
}

// Query of the play packet: tells whether the switch frame has been reached, in the same doubled
// count as the update. A switch frame of 10 answers 1 from counter 20, after ten counted updates;
// 0 or less counts as 1, so it answers after the first.
int32_t btlFormationHasEntry(void* payload) {
  const auto* q = static_cast<const BtlFormationPlayPayload*>(payload);
  const BtlFormationSet* s = set_at(q->set);
  // Mend: with no set there is nothing to wait for.
  if (!s) return 1;
  if (!(s->setFlags & kBtlSetLoaded)) return 0;
  int32_t sw = static_cast<int32_t>(s->parts[q->part ? 1 : 0].switchFrame);
  if (sw <= 0) sw = 1;
  return q->counter >= twice_less(sw, 0) ? 1 : 0;
}

// Undoes the init. The entry goes back before the set's reference is dropped, because the entry's
// work points into the set and that release can free it.
int32_t btlFormationRelease(void* payload) {
  auto* q = static_cast<BtlFormationPlayPayload*>(payload);
  if (BtlEffectPool* pool = pool_at(q->pool)) calls().free_entry(pool, entry_at(q->entry));
  q->entry = 0;
  btlFormationReleaseState(q->set);
  hold(q->unitA, -1);
  hold(q->unitB, -1);
  return 0;
}

// ---- Follow play packet ----

BtlPacket* func_002bb2f0(GuestAddress set, GuestAddress unit, int32_t runLimit, uint64_t uid, int32_t flags) {
  BtlPacket* p = nullptr;
  auto* f = make<BtlFormationFollowPayload>(p, kBtlPacketFormationFollow, sizeof(BtlFormationFollowPayload),
                                            func_002bb050, func_002bb0b0, nullptr, func_002bb290);
  if (!f) return p;
  f->set = set;
  f->unit = unit;
  f->runLimit = runLimit;
  f->uid = uid;
  f->entry = 0;
  f->counter = 0;
  // The payload keeps only the low 16 bits of the flags here, while the play packet keeps all 32.
  f->workFlags = static_cast<uint16_t>(flags);
  return p;
}

int32_t func_002bb050(void* payload) {
  auto* f = static_cast<BtlFormationFollowPayload*>(payload);
  f->counter = 0;
  take_ref(f->set);
  hold(f->unit, 1);
  BtlEffectPool* pool = pool_at(pool_of(f->unit));
  BtlEffectEntry* e = pool ? calls().alloc_entry(pool) : nullptr;
  f->entry = e ? qz_h2g(e) : 0;
  return 0;
}

// Update of the follow packet: plays while all three conditions below hold, then asks for the
// fade-out. As in the play packet, it returns 1 once the colour's top byte is 0, and a frozen
// entry does not count.
int32_t func_002bb0b0(void* payload) {
  auto* f = static_cast<BtlFormationFollowPayload*>(payload);
  const BtlFormationSet* s = set_at(f->set);
  // Mend: with no set (no boot formation was loaded) nothing will ever load: the follow ends, so
  // that the state waiting for the battle's packets goes on.
  if (!s) return 1;
  if (!(s->setFlags & kBtlSetLoaded)) return 0;
  BtlEffectEntry* e = entry_at(f->entry);
  if (!e) return 1;  // Choice: without an effect entry the packet ends (as the play packet).
  if (e->colour < 0x1000000u) return 1;
  if (e->flags & kBtlEffectFrozen) return 0;
  // With the no-end flag the end is kept one ahead of the counter and is never reached; the run
  // limit and the uid can still stop the follow. Otherwise a run length of 30 ends at counter 60,
  // after thirty updates, and a run length of 0 means no end.
  const int32_t end = (f->workFlags & kBtlWorkNoEnd) ? f->counter + 1 : twice_less(static_cast<int32_t>(s->parts[0].runLength), 0);
  const bool limitHolds = f->runLimit == 0 || f->counter < twice_less(f->runLimit, 13);
  // The uid condition is looked up anew on every update, so the fade-out begins on the first
  // update that no longer finds the packet.
  const bool uidHolds = f->uid == 0 || calls().find_uid(f->uid, kBtlUidMask) != nullptr;
  const bool endHolds = end == 0 || f->counter < end;
  if (limitHolds && uidHolds && endHolds) {
    if (f->counter == 0)
      e->formationWork = btlFormationCreateWork(f->set, 0, f->unit, f->unit, static_cast<int32_t>(f->workFlags));
    // The work is made one update before it is shown. Clearing the colour's top byte lets the
    // fade-in start from 0, but it has to rise before the next update, since the colour test above
    // ends the packet at 0.
    if (f->counter == 2) {
      e->flags |= kBtlEffectFadingIn | kBtlEffectAdvance | kBtlEffectDraw;
      e->colour &= 0x00FFFFFFu;
    }
    f->counter += 2;
    return 0;
  }
  // The step is set before the fade-out is requested; without the slow-fade flag the entry keeps
  // the step it already has.
  if (f->workFlags & kBtlWorkSlowFade) e->fadeStep = 4;
  e->flags |= kBtlEffectFadingOut;
  return 0;
}

// Counterpart of func_002bb050. The pool is looked up from the unit again, as the payload does not
// store it, so this must happen before the unit's hold is dropped.
int32_t func_002bb290(void* payload) {
  auto* f = static_cast<BtlFormationFollowPayload*>(payload);
  if (BtlEffectPool* pool = pool_at(pool_of(f->unit))) calls().free_entry(pool, entry_at(f->entry));
  f->entry = 0;
  btlFormationReleaseState(f->set);
  hold(f->unit, -1);
  return 0;
}

// Registers each callback given to make() in this file; a new packet callback needs its own line
// here.
QZ_HOSTFN(btlFormationInitNamedPacket, "ip");
QZ_HOSTFN(btlFormationUpdateNamedPacket, "ip");
QZ_HOSTFN(btlFormationInitPacket, "ip");
QZ_HOSTFN(btlFormationIsReady, "ip");
QZ_HOSTFN(btlFormationHasEntry, "ip");
QZ_HOSTFN(btlFormationRelease, "ip");
QZ_HOSTFN(func_002bb050, "ip");
QZ_HOSTFN(func_002bb0b0, "ip");
QZ_HOSTFN(func_002bb290, "ip");
