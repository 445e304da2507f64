// A skill's formation effect file: the input is the loaded file (its end marked unreadable),
// taken by the named load packet's update into a formation set (every tree instanced from inside
// the file, every shared tree from one made before), then both halves run for a few frames as
// works on two planted units and drawn, and the set's trees destroyed (each one made, once).
#include <cstdlib>
#include <cstring>
#include <set>

#include "../fuzz_target.h"
#include "Battle/btl_effect.h"
#include "Battle/btl_formation.h"
#include "Battle/btl_unit.h"
#include "platform/runtime/guest_memory.h"

namespace {
constexpr GuestAddress kSet = 0x1300000, kPayload = 0x1301000, kUnitA = 0x1302000, kUnitB = 0x1303000,
                       kWork = 0x1304000;
constexpr GuestAddress kImageEnd = 0x1800000;  // the file ends here, guard bytes behind it
constexpr size_t kGuard = 0x10000;
constexpr size_t kMaxImage = 0x100000;
constexpr GuestAddress kTrees = 0x1000000;

GuestAddress image_lo, next_tree;
uint32_t image_size;
std::set<GuestAddress> made, destroyed, instances;

GuestAddress new_tree() { return next_tree += 0x10; }

BtlFormationCalls stand_ins() {
  BtlFormationCalls c = btlFormationDefaultCalls();
  c.tree_instance = [](GuestAddress) -> GuestAddress { abort(); };  // the size is known here
  c.tree_instance_sized = [](GuestAddress image, uint32_t size) {
    if (image < image_lo || uint64_t{image} + size != uint64_t{image_lo} + image_size || size == 0) abort();
    const GuestAddress t = new_tree();
    made.insert(t);
    return t;
  };
  c.tree_clone = [](GuestAddress t) {
    if (!made.count(t) && !instances.count(t)) abort();
    const GuestAddress n = new_tree();
    instances.insert(n);
    return n;
  };
  c.tree_destroy = [](GuestAddress t) {
    if ((!made.count(t) && !instances.count(t)) || !destroyed.insert(t).second) abort();
  };
  const auto known = [](GuestAddress t) {
    if (!instances.count(t)) abort();
  };
  static void (*check)(GuestAddress) = known;
  c.tree_place = [](GuestAddress t, const float*) { check(t); };
  c.tree_rotate = [](GuestAddress t, const float*) { check(t); };
  c.tree_scale = [](GuestAddress t, float) { check(t); };
  c.tree_colour = [](GuestAddress t, uint32_t) { check(t); };
  c.tree_advance = [](GuestAddress t) { check(t); };
  c.tree_queue = [](GuestAddress t) { check(t); };
  c.select_pair = [](GuestAddress, GuestAddress) {};
  c.light_set = [](const SgMatrix*) {};
  c.get_layer = [] { return 1u; };
  c.set_layer = [](uint32_t) {};
  c.camera_position = [](float* out) { out[0] = out[1] = out[2] = out[3] = 0.0f; };
  c.boss_geometry = [](BtlUnit*) -> GuestAddress { return 0; };
  c.rand = [](int32_t) { return 60; };
  c.request = [](const char*, int32_t) { return qz_guest_ptr<HCdvdRequest>(kPayload + 0x100); };
  c.is_loaded = [](HCdvdRequest*) { return 1; };
  c.find_file = [](const char*, uint32_t* size) -> void* {
    *size = image_size;
    return qz_g2h(image_lo);
  };
  c.drop_request = [](HCdvdRequest*) { return 0; };
  c.group_bounds = [](int32_t, int32_t, float* centre, float* highest, float*, int32_t) {
    centre[0] = centre[1] = centre[2] = 0.0f;
    if (highest) *highest = 100.0f;
    return 50.0f;
  };
  c.sphere_center = [](GuestAddress u, float* out) { std::memcpy(out, qz_guest_ptr<BtlUnit>(u)->pos, 12); };
  c.face = [](float* q, const float*, const float*) {
    q[0] = q[1] = q[2] = 0.0f;
    q[3] = 1.0f;
  };
  return c;
}

void put_unit(GuestAddress a, uint8_t side) {
  auto* u = qz_guest_ptr<BtlUnit>(a);
  std::memset(u, 0, sizeof *u);
  u->side = side;
  u->scale = 1.0f;
  u->rot[3] = 1.0f;
  u->radius = 60.0f;
  u->height = 180.0f;
  u->pos[2] = side ? 300.0f : -300.0f;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = qz_guest_init() == 0;
  if (!ready) abort();
  static const BtlFormationCalls calls = stand_ins();
  btlFormationUseCalls(&calls);
  if (size > kMaxImage) return 0;
  auto* image = static_cast<uint8_t*>(qz_g2h(kImageEnd)) - size;
  std::memcpy(image, data, size);
  FUZZ_POISON(qz_g2h(kImageEnd), kGuard);
  image_lo = qz_h2g(image);
  image_size = static_cast<uint32_t>(size);
  next_tree = kTrees;
  made.clear();
  destroyed.clear();
  instances.clear();
  auto* set = qz_guest_ptr<BtlFormationSet>(kSet);
  std::memset(set, 0, sizeof *set);
  set->refCount = 1;

  auto* n = qz_guest_ptr<BtlFormationNamedPayload>(kPayload);
  std::memset(n, 0, 64);
  n->set = kSet;
  n->name = kPayload + 16;
  std::strcpy(reinterpret_cast<char*>(qz_g2h(n->name)), "btl/eff/fuzz.bin");
  btlFormationInitNamedPacket(n);
  if (btlFormationUpdateNamedPacket(n) != 1 || set->refCount != 1 || set->setFlags != kBtlSetLoaded) abort();

  // Both halves as works on two planted units, a few frames each, then drawn.
  put_unit(kUnitA, 0);
  put_unit(kUnitB, 1);
  for (int part = 0; part < 2; ++part) {
    auto* w = qz_guest_ptr<BtlFormationWork>(kWork);
    const uint16_t count = set->parts[part].nodeCount > 32 ? 32 : set->parts[part].nodeCount;
    std::memset(w, 0, sizeof *w + 4 * 32);
    w->set = kSet;
    w->part = kSet + 8 + 788 * static_cast<uint32_t>(part);
    w->workFlags = part ? 0x1000u : 0x8000u;
    w->color = 0xFFFFFFFFu;
    w->roll = part ? 60 : 0;
    w->unitA = part ? kUnitB : kUnitA;
    w->unitB = part ? kUnitA : kUnitB;
    w->treeCount = count;
    w->trees = kWork + 92;
    for (int f = 0; f < 6; ++f) func_002ba3a0(kWork);
    func_002ba900(kWork);
    // The work's own trees go with the work (here: checked as instances, then forgotten).
    for (uint16_t i = 0; i < count; ++i) {
      const GuestAddress t = qz_guest_read32(w->trees + 4 * i);
      if (t && !instances.count(t)) abort();
    }
  }
  btlFormationSetState(kSet);
  if (set->setFlags & kBtlSetLoaded) abort();
  FUZZ_UNPOISON(qz_g2h(kImageEnd), kGuard);
  return 0;
}
