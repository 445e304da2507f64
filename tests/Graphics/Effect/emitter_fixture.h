// Particle nodes and emitters built by hand in guest memory for the update, shape, trail and draw
// tests: the shape rows bound through the program's own patch rows, the console data the shapes
// read, a guest-memory particle-tank double (lock records {pointer, stride} into guest buffers),
// a recording child kind, and the global random state seeded with a copy to count draws against.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Graphics/Effect/eff_emitter.h"
#include "Graphics/Effect/eff_geometry.h"
#include "Graphics/Effect/eff_keys.h"
#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_tree.h"
#include "epl_builder.h"
#include "platform/guestlib/engine_shims.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/registry.h"
#include "sg/sg_ptank.h"

namespace emittest {

constexpr GuestAddress kNode = 0x560000, kEmitter = 0x560100, kParams = 0x560200, kBase = 0x560400;
constexpr GuestAddress kPoints = 0x561000, kStates = 0x568000;
constexpr GuestAddress kBlock = 0x56C000, kAtomic = 0x56C100, kTankBuffers = 0x570000;
constexpr GuestAddress kChildren = 0x56E000, kChildKinds = 0x56E100;
constexpr GuestAddress kScratchLow = 0x540000, kScratchHigh = 0x550000;
constexpr GuestAddress kShapeFns = 0x6F7000;  // the guest words the shape rows hold
constexpr GuestAddress kChildFns = 0x6F7200;
constexpr uint32_t kChildKind = 2;
constexpr uint32_t kTankPlugin = 0x100;
constexpr uint32_t kTankStride = 64;

inline float f(uint32_t bits) { return qzpc_ee_float(bits); }
inline uint32_t bits(float v) { return qzpc_ee_bits(v); }

// ---- The tank double ----
struct TankLog {
  int nextBuffers = 0, unlocks = 0;
  std::vector<uint32_t> locked;  // properties in lock order
};
inline TankLog& tank_log() {
  static TankLog l;
  return l;
}
// Property p's buffer: one kTankStride-byte entry per particle.
inline GuestAddress tank_buffer(uint32_t property) {
  int i = 0;
  while (property > 1) property >>= 1, ++i;
  return kTankBuffers + 0x8000u * uint32_t(i);
}
inline int32_t tank_next(GuestAddress) { return ++tank_log().nextBuffers, 1; }
inline int32_t tank_lock(GuestAddress, void* lock, uint32_t property, uint32_t flags) {
  EXPECT_EQ(flags, kEffTankLockWrite);
  EXPECT_TRUE(qz_h2g(lock) != 0) << "the lock record lies in guest memory";
  tank_log().locked.push_back(property);
  *static_cast<SgPTankDescriptor*>(lock) = {tank_buffer(property), kTankStride};
  return 1;
}
inline int32_t tank_unlock(GuestAddress) { return ++tank_log().unlocks, 1; }
inline float tank_float(uint32_t property, int entry, int word) {
  return qzpc_ee_float(qz_guest_read32(tank_buffer(property) + kTankStride * entry + 4 * word));
}

// ---- The recording child kind ----
struct ChildCall {
  uint32_t slot, instance;
  uint32_t word;   // colour, or the kind object passed along
  float value[3];  // scale, or the position handed over
};
inline std::vector<ChildCall>& child_calls() {
  static std::vector<ChildCall> c;
  return c;
}
inline int32_t child_reset(uint32_t i) { return child_calls().push_back({kEffSlotReset, i, 0, {}}), 0; }
inline int32_t child_advance(uint32_t i) { return child_calls().push_back({kEffSlotAdvance, i, 0, {}}), 0; }
inline int32_t child_queue(uint32_t i) { return child_calls().push_back({kEffSlotQueue, i, 0, {}}), 0; }
inline int32_t child_scale(uint32_t i, float s) { return child_calls().push_back({kEffSlotSetScale, i, 0, {s, 0, 0}}), 0; }
inline int32_t child_position(uint32_t i, const float* p, void* kind_object) {
  return child_calls().push_back({kEffSlotSetPosition, i, qz_h2g(kind_object), {p[0], p[1], p[2]}}), 0;
}
inline int32_t child_color(uint32_t i, uint32_t c, void*) { return child_calls().push_back({kEffSlotSetColor, i, c, {}}), 0; }

class Emitters : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    std::memset(qz_g2h(0x560000), 0, 0x20000);
    qz_guest_write32(engine_words::kScratchTop, kScratchHigh);
    qz_guest_write32(engine_words::kScratchBottom, kScratchLow);
    // Console data of the shapes: U, V and the wave's up vector.
    put_float(kEffSpawnRandomBase, 1.0f);
    put_float(kEffPhaseRange, f(0x40C90FDB));
    const float up[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    std::memcpy(qz_g2h(kEffWaveUp), up, 16);
    bind_shapes();
    bind_tank();
    bind_child_kind();
    effQueueClearAll();
    kwlnSetDrawLayer(2);
    tank_log() = TankLog{};
    child_calls().clear();
    effMiscRandInit(qz_guest_ptr<EffRandState>(kEffRandGlobalState), 0x12345678);
  }
  static void put_float(GuestAddress a, float v) { std::memcpy(qz_g2h(a), &v, 4); }

  // Rows 1 to 11 hold guest words that the program's own patch rows bind.
  static void bind_shapes() {
    const struct {
      uint32_t row;
      int32_t state, params;
    } rows[] = {{1, 60, 0xF0},  {2, 28, 0xE0},  {3, 64, 0xF4},  {4, 52, 0xE8},  {5, 28, 0xE8},   {6, 28, 0xEC},
                {7, 76, 0x124}, {8, 32, 0xF8},  {9, 36, 0xE8},  {10, 36, 0xE8}, {11, 64, 0x100}};
    std::vector<const QzPatchRow*> patch;
    for (const auto& r : rows) {
      const GuestAddress at = kEffEmitterShapeTable + 16 * r.row;
      qz_guest_write32(at, kShapeFns + 16 * r.row);
      qz_guest_write32(at + 4, kShapeFns + 16 * r.row + 4);
      qz_guest_write32(at + 8, uint32_t(r.state));
      qz_guest_write32(at + 12, uint32_t(r.params));
      for (size_t i = 0; i < qzpc_patch_count; ++i)
        if (qzpc_patch_table[i]->location == at || qzpc_patch_table[i]->location == at + 4) patch.push_back(qzpc_patch_table[i]);
    }
    ASSERT_EQ(patch.size(), 22u) << "the update and apply-scale words of rows 1 to 11 are bound";
    qzpc_apply_tables({nullptr, 0, nullptr, 0, nullptr, 0, patch.data(), patch.size()});
  }
  static void bind_tank() {
    qz_fn_register_sig(0x477050, reinterpret_cast<const void*>(&tank_next), "ii");
    qz_fn_register_sig(0x474640, reinterpret_cast<const void*>(&tank_lock), "iipii");
    qz_fn_register_sig(0x4747F0, reinterpret_cast<const void*>(&tank_unlock), "ii");
    qz_guest_write32(kEffTankPluginOffsetWord, kTankPlugin);
  }
  static void bind_child_kind() {
    const struct {
      uint32_t slot;
      const void* fn;
      const char* sig;
    } rows[] = {{kEffSlotReset, reinterpret_cast<const void*>(&child_reset), "ii"},
                {kEffSlotAdvance, reinterpret_cast<const void*>(&child_advance), "ii"},
                {kEffSlotQueue, reinterpret_cast<const void*>(&child_queue), "ii"},
                {kEffSlotSetScale, reinterpret_cast<const void*>(&child_scale), "iix"},
                {kEffSlotSetPosition, reinterpret_cast<const void*>(&child_position), "iipp"},
                {kEffSlotSetColor, reinterpret_cast<const void*>(&child_color), "iiip"}};
    std::memset(qz_g2h(kEffKindTable + kEffKindRowBytes * kChildKind), 0, kEffKindRowBytes);
    for (const auto& r : rows) {
      qz_fn_register_sig(kChildFns + 4 * r.slot, r.fn, r.sig);
      qz_guest_write32(kEffKindTable + kEffKindRowBytes * kChildKind + 4 * r.slot, kChildFns + 4 * r.slot);
    }
  }

  // Working and base parameters from a spec, with the size track at 1.0 and white colour keys;
  // `words` go in at their offsets.
  static void plant_params(const epltest::EmitterParamsSpec& spec,
                           std::initializer_list<std::pair<uint32_t, float>> words = {}) {
    std::vector<uint8_t> b = spec.build();
    b.resize(std::max<size_t>(b.size(), 0x130), 0);
    auto put = [&](uint32_t off, const void* v) { std::memcpy(b.data() + off, v, 4); };
    const uint32_t white = 0xFFFFFFFFu, alpha = 0xFF;
    const float one = 1.0f;
    put(kEffParamsColorKeys + 4, &white), put(kEffParamsColorKeys + 8, &white), put(kEffParamsAlpha, &alpha);
    put(kEffParamsSizeKeys + 4, &one), put(kEffParamsSizeKeys + 8, &one);
    for (const auto& [off, v] : words) put(off, &v);
    std::memcpy(qz_g2h(kParams), b.data(), b.size());
    std::memcpy(qz_g2h(kBase), b.data(), b.size());
  }
  static void set_byte(uint32_t off, uint8_t v) { *static_cast<uint8_t*>(qz_g2h(kParams + off)) = v; }

  // An emitter of `capacity` particles and `history` history points each over the planted
  // parameters; every point free.
  static EffEmitter* make_emitter(uint16_t shape, int32_t capacity, int32_t history = 0) {
    auto* e = qz_guest_ptr<EffEmitter>(kEmitter);
    *e = EffEmitter{};
    e->shape = shape;
    e->capacity = capacity;
    e->pointCount = capacity * (history + 1);
    e->flags = *static_cast<uint8_t*>(qz_g2h(kParams + kEffParamsLocalSpace)) ? 1u : 0u;
    e->points = kPoints;
    e->shapeState = kStates;
    e->params = kParams;
    e->baseParams = kBase;
    e->self = kEmitter;
    for (int32_t i = 0; i < e->pointCount; ++i) point(i) = EffParticlePoint{{0, 0, 0, 0}, -1, 0, 0, 0};
    return e;
  }
  static EffParticlePoint& point(int32_t i) { return qz_guest_ptr<EffParticlePoint>(kPoints)[i]; }
  static EffEmitter* emitter() { return qz_guest_ptr<EffEmitter>(kEmitter); }

  // A node of `visual` over the emitter; visuals 1 and 4 get the tank block, 5 the child kinds.
  static EffParticleNode* make_node(uint16_t visual, uint32_t colour = 0xFFFFFFFFu) {
    auto* n = qz_guest_ptr<EffParticleNode>(kNode);
    *n = EffParticleNode{};
    n->capacity = uint32_t(emitter()->capacity);
    n->color = colour;
    n->scale = 1.0f;
    n->visual = visual;
    n->emitter = kEmitter;
    n->spriteUnitX = 2.0f, n->spriteUnitY = 0.5f;
    if (visual == kEffVisualTankTexture || visual == kEffVisualTankTableTexture) {
      auto* b = qz_guest_ptr<EffGeometryBlock>(kBlock);
      *b = EffGeometryBlock{};
      b->atomic = kAtomic;
      n->geometry = kBlock;
    }
    if (visual == kEffVisualChildNodes) {
      for (int32_t i = 0; i < emitter()->pointCount; ++i) {
        const GuestAddress k = kChildKinds + 64u * uint32_t(i);
        auto* ko = qz_guest_ptr<EffNodeKind>(k);
        *ko = EffNodeKind{};
        ko->kind = kChildKind;
        ko->instance = 0x6F7800 + 16u * uint32_t(i);
        qz_guest_write32(kChildren + 4u * uint32_t(i), k);
      }
      n->children = kChildren;
    }
    return n;
  }

  // A copy of the global random state, advanced k draws, equals the state the code left.
  static ::testing::AssertionResult drew(const EffRandState& before, int k) {
    EffRandState s = before;
    for (int i = 0; i < k; ++i) effMiscRand(&s);
    const auto* now = qz_guest_ptr<EffRandState>(kEffRandGlobalState);
    if (std::memcmp(&s, now, sizeof s) == 0) return ::testing::AssertionSuccess();
    for (int i = 0; i < 64; ++i) {
      EffRandState t = before;
      for (int j = 0; j < i; ++j) effMiscRand(&t);
      if (std::memcmp(&t, now, sizeof t) == 0) return ::testing::AssertionFailure() << "drew " << i << ", not " << k;
    }
    return ::testing::AssertionFailure() << "the state is not k draws on";
  }
  static EffRandState rand_state() { return *qz_guest_ptr<EffRandState>(kEffRandGlobalState); }
  // The next values the global generator will give, without drawing them.
  static std::vector<uint32_t> upcoming(int k) {
    EffRandState s = rand_state();
    std::vector<uint32_t> v;
    for (int i = 0; i < k; ++i) v.push_back(effMiscRand(&s));
    return v;
  }
  static float as_float_draw(uint32_t v) { return float(v & 0xFFFFFF) / 16777216.0f; }

  QzpcEeFloatModeScope mode_;
};

}  // namespace emittest
