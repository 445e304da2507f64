// Battle effect nodes: the unit selection, the fade envelope, the node lifecycle in and out of a
// battle, and the colour, field-of-view, camera-state and rumble controllers run through the kind
// table and the controller table, with the battle's calls replaced by recorders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Battle/btl_effect_calls.h"
#include "Graphics/Effect/eff_battle.h"
#include "Graphics/Effect/eff_boot.h"
#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Model/mdl_model.h"
#include "Kernel/game_heap.h"
#include "effect_tree_fixture.h"
#include "kind_row_check.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_lifecycle.h"

namespace {

// The blocks sit at fixed guest addresses and must not overlap. Units are 0x1000 apart from
// 0x5B0000, so sixteen fit before the battle block at 0x5C0000. The node data and its parameters
// are 0x100 apart, and each call of create clears and rewrites both.
constexpr GuestAddress kHeap = 0x1800000;
constexpr GuestAddress kNodeData = 0x591000;
constexpr GuestAddress kParams = 0x591100;
constexpr GuestAddress kWork = 0x5A0000;
constexpr GuestAddress kUnits = 0x5B0000;  // unit i at + 0x1000 i
constexpr GuestAddress kBattleGuest = 0x5C0000;  // fov, tint, light sets, scene colours
// The ambient and directional colours use +0x40 and +0x50 of the same block, so a new field has to
// keep clear of those and stay inside the 0x100 bytes that SetUp clears.
constexpr GuestAddress kFov = kBattleGuest, kTint = kBattleGuest + 0x10, kFieldSet = kBattleGuest + 0x20;
// r_find returns this address. The tests compare it as a number and put nothing behind it.
constexpr GuestAddress kAction = 0x5D0000;

// Parameter lengths: each covers the fields its controller reads.
constexpr uint32_t kLengths[kBtlEplControllerCount] = {0, 32, 16, 16, 16, 12, 24, 16, 20, 60, 12, 8, 16};
// Which operations (reset, create, destroy, clone, advance, update) each entry has.
constexpr uint8_t kOps[kBtlEplControllerCount] = {0x00, 0x1E, 0x16, 0x14, 0x16, 0x16, 0x1E,
                                                  0x10, 0x1E, 0x1E, 0x14, 0x14, 0x14};

// The log keeps the recorded calls in order, so one comparison checks both order and count. The
// scale vector holds the values of the latest colour scale call, which its log line leaves out.
struct Rec {
  std::vector<std::string> log;
  std::vector<float> scale;
} gRec;

void note(const std::string& s) { gRec.log.push_back(s); }
// Addresses are cast to int32_t before they come here, so an expected string has to cast its unit
// the same way to match the recorded one.
std::string n(int32_t v) { return std::to_string(v); }

// The pointer goes straight into guest memory: a test can preset the value before the first frame
// and read back what a controller wrote.
float* r_fov() { return qz_guest_ptr<float>(kFov); }
float* r_tint() { return qz_guest_ptr<float>(kTint); }
float* r_field() { return qz_guest_ptr<float>(kFieldSet); }
GuestAddress r_curve() { return 0; }
void r_curve_reset(GuestAddress, const float*) { note("curve"); }
int32_t r_dead(GuestAddress, int32_t) { return 0; }
// The shadow test works out its expected direction with the unit's centre at the origin, which
// these three zeros provide.
void r_sphere(GuestAddress, float* o) { o[0] = o[1] = o[2] = 0.0f; }
// The placement recorders log the unit and drop the vector or matrix, so the tests see which units
// were placed and in what order, not where.
void r_pos(GuestAddress u, const float*) { note("pos " + n(int32_t(u))); }
void r_rot(GuestAddress u, const float*) { note("rot " + n(int32_t(u))); }
void r_rotm(GuestAddress u, const SgMatrix*) { note("rotm " + n(int32_t(u))); }
// Neither this nor r_idle logs, so calls to them don't appear in the exact log comparisons. The
// three outputs keep whatever the caller had in them.
void r_home(GuestAddress, float*, float*, float*) {}
void r_idle(GuestAddress, int32_t) {}
// The line holds the unit, a, b and m. The float argument is left out, so expected strings must
// not contain it.
void r_animate(GuestAddress u, int32_t a, int32_t b, float, int32_t m) {
  note("anim " + n(int32_t(u)) + " " + n(a) + " " + n(b) + " " + n(m));
}
void r_on(GuestAddress, int32_t o) { note("on " + n(o)); }
void r_off(GuestAddress, int32_t o) { note("off " + n(o)); }
GuestAddress r_find(GuestAddress u) {
  note("find " + n(int32_t(u)));
  return kAction;
}
void r_state(int32_t s, GuestAddress p, int32_t reset) { note("state " + n(s) + " " + n(int32_t(p)) + " " + n(reset)); }
int32_t r_get_state() { return 1; }
void r_setup(int32_t, int32_t, int32_t, float, int32_t e) { note("setup " + n(e)); }
void r_look(float*, const float*, const float*, const float*) {}
float* r_amb() { return qz_guest_ptr<float>(kBattleGuest + 0x40); }
float* r_dir() { return qz_guest_ptr<float>(kBattleGuest + 0x50); }
// The four floats are copied during the call, since the caller's array need not outlive it.
void r_scale(const float* s) {
  note("colour scale");
  gRec.scale.assign(s, s + 4);
}
int32_t r_start(int32_t d, int32_t i, int32_t on, int32_t off) {
  note("rumble " + n(d) + " " + n(i) + " " + n(on) + " " + n(off));
  return 1;
}
void r_stop() { note("stop rumble"); }

// Entries are matched to members by position, and many share a signature, so a swapped pair can
// still compile. r_tint and r_fov each fill two slots. The field light test relies on that: what
// it writes through r_fov is read as the field's light set.
const EffBattleCalls kRecorders = {
    r_fov,  r_tint,  r_field, r_tint, r_fov,   r_curve, r_curve_reset, r_dead,      r_sphere, r_pos,
    r_rot,  r_rotm,  r_home,  r_idle, r_animate, r_on,  r_off,         r_find,      r_state,  r_get_state,
    r_setup, r_look, r_amb,   r_dir,  r_scale, r_start, r_stop,
};

// The tests share one path: battle switches the battle on, units builds the unit lists, create
// makes a record through the kind table and advance steps it. Results are then read from the
// record, from guest memory or from gRec.
class BattleNode : public ::testing::Test {
 protected:
  // Guest memory has to exist before the table writes, and the function words must be in place
  // before qzpc_apply_patches binds them. The recorders go in last, after the state they expose is
  // zeroed.
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    efftree_test::open_effect_guest();
    H_Malloc_Init(qz_g2h(kHeap), 256 * 1024);
    // Kind 31's row and the controller table hold guest function words, bound as the program
    // binds them; the lengths come with the table.
    for (uint32_t slot = 0; slot < kEffKindSlotCount; ++slot)
      qz_guest_write32(kEffKindTable + kEffKindRowBytes * kEffBattleKind + 4 * slot,
                       slot == 6 || slot == 11 ? 0 : 0x6F2100 + 4 * slot);
    for (uint32_t c = 0; c < kBtlEplControllerCount; ++c) {
      const GuestAddress e = kBtlEplControllerTable + kBtlEplEntryBytes * c;
      // A set bit in kOps gives that operation a non-zero word. For controller 3, 0x16 is binary
      // 010110, so create, destroy and advance get words while reset, clone and update stay 0. The
      // word is built from the entry's offset in its 4 KiB page, which keeps the entries apart.
      for (uint32_t op = 0; op < 6; ++op) qz_guest_write32(e + 4 * op, kOps[c] >> op & 1 ? 0x6F3000 + e % 0x1000 + 4 * op : 0);
      // The lengths must agree with the parameters the tests pass. Controller 10 has 12 bytes for
      // its three words; controller 3 has 16, the 8-byte envelope followed by a colour and a
      // selector.
      qz_guest_write32(e + 4 * kBtlEplLengthWord, kLengths[c]);
    }
    qzpc_apply_patches();
    std::memset(qz_g2h(kWork), 0, 0x400);
    std::memset(qz_g2h(kBattleGuest), 0, 0x100);
    std::memset(qz_g2h(kBtlEplSelection), 0, 20);
    // Each test therefore starts outside a battle, and those that need one call battle(true)
    // themselves.
    qz_guest_write32(kBtlWorkWord, 0);
    gRec = {};
    effBattleUseCalls(&kRecorders);
  }
  void TearDown() override {
    effBattleUseCalls(nullptr);
    sgtest::close_engine_base(false);
  }

  // The work word is the whole switch: the block's address means a battle is on, 0 means none.
  // Switching it off leaves the block and its unit lists as they are, and units may be called
  // before it is switched on.
  static void battle(bool on) { qz_guest_write32(kBtlWorkWord, on ? kWork : 0); }

  // Units of the given sides linked into their lists in order; unit i at kUnits + 0x1000 i.
  static std::vector<GuestAddress> units(const std::vector<uint8_t>& sides) {
    // Each side has its own list, and a side must be below kBtlUnitListCount because it indexes
    // last. For sides {0, 0, 1, 1}, units 0 and 2 become list heads, unit 0 links to unit 1 and
    // unit 2 to unit 3. A second call reuses the same addresses, so pointers from the first then
    // see the new units.
    std::vector<GuestAddress> out;
    GuestAddress last[kBtlUnitListCount] = {};
    for (size_t i = 0; i < sides.size(); ++i) {
      const GuestAddress a = kUnits + 0x1000 * uint32_t(i);
      // Zeroing also clears the next link, which ends each list at its last unit, and it gives the
      // flags and colours the zero start that the tests compare against.
      std::memset(qz_g2h(a), 0, sizeof(BtlUnit));
      qz_guest_ptr<BtlUnit>(a)->side = sides[i];
      const uint8_t s = sides[i];
      if (last[s]) qz_guest_ptr<BtlUnit>(last[s])->next = a;
      else qz_guest_write32(kWork + kBtlWorkUnitListFirst + 8 * s, a);
      last[s] = a;
      out.push_back(a);
    }
    return out;
  }

  // A node of kind 31 running controller c with the given parameter bytes.
  static GuestAddress create(uint16_t c, const std::vector<uint8_t>& params) {
    // The node's fields are written by offset: kind at 4, controller at 12, parameter address at
    // 16 and the owned word at 24. The 64 cleared bytes cover the longest parameter length in
    // kLengths, 60. The controller number is not checked here, so that a test can pass one outside
    // the table.
    std::memset(qz_g2h(kNodeData), 0, 64);
    std::memset(qz_g2h(kParams), 0, 64);
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!params.empty()) std::memcpy(qz_g2h(kParams), params.data(), params.size());
    auto* d = qz_guest_ptr<uint8_t>(kNodeData);
    const uint16_t kind = kEffBattleKind;
    std::memcpy(d + 4, &kind, 2);
    std::memcpy(d + 12, &c, 2);
    const uint32_t at = kParams, owned = 1;
    std::memcpy(d + 16, &at, 4);
    std::memcpy(d + 24, &owned, 4);
    return eff_kind_create(kEffBattleKind, d);
  }
  // One call is one frame. In a battle the first call after create runs frame 0, so advance(r, 6)
  // on a new node covers t = 0 to 5.
  static void advance(GuestAddress r, int times = 1) {
    for (int i = 0; i < times; ++i) eff_kind_advance(kEffBattleKind, r);
  }
  static EffBattleRecord* rec(GuestAddress r) { return qz_guest_ptr<EffBattleRecord>(r); }
};

// Words are stored in the host's byte order, low byte first on a little-endian machine. There
// 0x01000000 becomes the bytes 0, 0, 0, 1, the selector that takes all units.
std::vector<uint8_t> words(std::initializer_list<uint32_t> w) {
  std::vector<uint8_t> b(w.size() * 4);
  if (!b.empty()) std::memcpy(b.data(), std::data(w), b.size());  // an empty list has no data
  return b;
}
// D (u32), I (u16), O (u16), then the given words.
std::vector<uint8_t> envelope(uint32_t d, uint16_t i, uint16_t o, std::initializer_list<uint32_t> rest) {
  // The fade-in length goes in the low half of the second word and the fade-out length in the high
  // half: 10 and 20 give 0x0014000A. The extra words thus start at byte 8.
  std::vector<uint8_t> b = words({d, uint32_t(i) | uint32_t(o) << 16});
  const std::vector<uint8_t> r = words(rest);
  b.insert(b.end(), r.begin(), r.end());
  return b;
}
// The bit pattern serves two ends: passing a float as a parameter word, and comparing results
// exactly where a tolerance would hide a rounding change.
uint32_t bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

TEST_F(BattleNode, SelectorsPickTheSidesAndUnitsTheyName) {
  battle(true);
  // actor, an ally, target, an enemy beside it
  const auto u = units({0, 0, 1, 1});
  mdlEffectSetSelectedUnitsPair(u[0], u[2]);
  // Byte 0 rules the actor's side and byte 1 the target's: 1 takes the named unit alone, 2 the
  // whole side. So {2, 0, 0, 0} selects the actor and its ally and neither unit opposite.
  struct Case {
    uint8_t s[4];
    std::vector<bool> want;
  } cases[] = {
      {{1, 1, 0, 0}, {true, false, true, false}},
      {{2, 0, 0, 0}, {true, true, false, false}},
      {{0, 2, 0, 0}, {false, false, true, true}},
      {{0, 1, 0, 0}, {false, false, true, false}},
      {{3, 2, 0, 0}, {false, false, true, true}},  // 3: the actor's side falls to the target's rules
  };
  for (const Case& c : cases)
    for (size_t i = 0; i < u.size(); ++i)
      EXPECT_EQ(btlEplUnitIsSelected(u[i], c.s) != 0, c.want[i])
          << int(c.s[0]) << "," << int(c.s[1]) << " unit " << i;

  // With no actor or target set, the fourth byte alone must be enough to select all four units.
  mdlEffectSetSelectedUnitsPair(0, 0);
  const uint8_t all[4] = {0, 0, 0, 1};
  for (GuestAddress a : u) EXPECT_TRUE(btlEplUnitIsSelected(a, all));
  // With extra unit 1 unset, extra units 2 and 3 are never reached.
  mdlEffectSetSelectedUnitsTriple(0, u[1], u[3]);
  // The value 6 has bits 1 and 2 set and names the second and third extra units. Both are set
  // here, yet neither is selected while the first is 0; filling the first below makes the same
  // selector match.
  const uint8_t extras[4] = {0, 0, 6, 0};
  EXPECT_FALSE(btlEplUnitIsSelected(u[1], extras));
  EXPECT_FALSE(btlEplUnitIsSelected(u[3], extras));
  mdlEffectSetSelectedUnitsTriple(u[0], u[1], u[3]);
  EXPECT_TRUE(btlEplUnitIsSelected(u[1], extras));
  EXPECT_TRUE(btlEplUnitIsSelected(u[3], extras));
  mdlEffectClearSelectedUnits();
  for (uint32_t i = 0; i < kBtlEplSelectionWords; ++i) EXPECT_EQ(qz_guest_read32(kBtlEplSelection + 4 * i), 0u);
}

TEST_F(BattleNode, EnvelopeFadesInHoldsFadesOutAndEnds) {
  using P = BtlEplPhase;
  // With D 100, I 10 and O 20 the fade-in runs through t = 10 with g = t / 10. The fade-out starts
  // at 100 - 20 = 80 with g = (100 - t) / 20, so t = 90 gives 0.5. The save flag is set on the
  // first frame of each fade, where the start value must be kept.
  struct Case {
    uint32_t t;
    P phase;
    bool save;
    float g;
  } cases[] = {
      {0, P::FadeIn, true, 0.0f},   {5, P::FadeIn, false, 0.5f},  {10, P::FadeIn, false, 1.0f},
      {11, P::Hold, false, 0.0f},   {79, P::Hold, false, 0.0f},   {80, P::FadeOut, true, 1.0f},
      {90, P::FadeOut, false, 0.5f}, {100, P::FadeOut, false, 0.0f}, {101, P::Finished, false, 0.0f},
  };
  for (const Case& c : cases) {
    const BtlEplFade f = btlEplEnvelope(100, 10, 20, c.t);
    EXPECT_EQ(f.phase, c.phase) << c.t;
    EXPECT_EQ(f.save, c.save) << c.t;
    // g has a meaning in the two fades only, so its value in the other phases is not compared.
    if (c.phase == P::FadeIn || c.phase == P::FadeOut) {
      EXPECT_FLOAT_EQ(f.g, c.g) << c.t;
    }
  }
  EXPECT_FLOAT_EQ(btlEplEnvelope(100, 0, 20, 0).g, 1.0f);
  EXPECT_EQ(btlEplEnvelope(0, 10, 20, 0).phase, P::Direct);
  EXPECT_EQ(btlEplEnvelope(0, 10, 20, 1).phase, P::Idle);
  EXPECT_FLOAT_EQ(btlEplEnvelope(30, 10, 0, 30).g, 0.0f);
}

TEST_F(BattleNode, OutsideABattleANodeDoesNothingAndItsFirstBattleFrameIsZero) {
  const auto u = units({0});
  qz_guest_ptr<BtlUnit>(u[0])->colour[3] = 255;
  const GuestAddress r = create(3, envelope(30, 10, 0, {0xFF0000C8u, 0x01000000u}));
  ASSERT_NE(r, 0u);
  EXPECT_EQ(rec(r)->controller, 3);
  EXPECT_EQ(rec(r)->scale, 1.0f);
  EXPECT_EQ(rec(r)->colour, 0x80808080u);
  // Three advances outside the battle must not move the frame count. Otherwise the node would
  // enter the battle past t = 0 and miss the frame that saves its start colour.
  advance(r, 3);
  EXPECT_EQ(rec(r)->frame, 0u);
  EXPECT_EQ(qz_guest_ptr<BtlUnit>(u[0])->flags, 0);
  battle(true);
  advance(r);
  EXPECT_EQ(rec(r)->frame, 1u);
  EXPECT_EQ(qz_guest_ptr<BtlUnit>(u[0])->flags & kBtlUnitColourChanged, kBtlUnitColourChanged);
  eff_kind_free(kEffBattleKind, r);
}

TEST_F(BattleNode, ANodeWordOutsideTheTableIsRefused) {
  battle(true);
  // The table has entries 0 to 12, so 13 is the first number past it. 0xFFFF would read as -1 in a
  // signed halfword and pass a test for the upper bound alone. Entry 0 is accepted although it has
  // no operations.
  EXPECT_EQ(create(13, {}), 0u);
  EXPECT_EQ(create(0xFFFF, {}), 0u);
  EXPECT_NE(create(0, {}), 0u);
}

// The actor's colour fades from its own toward the node's; each byte is the faded value times 255
// rounded to the nearest (at g = 0.3, 0.9 gives 1 and 30.6 gives 31).
TEST_F(BattleNode, UnitColourFadesInToTheParameterColour) {
  battle(true);
  struct Case {
    uint32_t colour;  // the node's colour bytes
    int updates;
    uint8_t want[4];
  };
  const Case cases[] = {
      {0xFF0064C8u, 6, {100, 50, 0, 255}},  // (200, 100, 0, 255), t = 0 .. 5: g = 0.5
      {0xFF006603u, 4, {1, 31, 0, 255}},    // (3, 102, 0, 255), t = 0 .. 3: g = 0.3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.updates);
    const auto u = units({0, 1});
    BtlUnit* a = qz_guest_ptr<BtlUnit>(u[0]);
    const uint8_t black[4] = {0, 0, 0, 255};
    std::memcpy(a->colour, black, 4);
    std::memcpy(qz_guest_ptr<BtlUnit>(u[1])->colour, black, 4);
    mdlEffectSetSelectedUnitsPair(u[0], u[1]);
    // selector: the actor only
    const GuestAddress r = create(3, envelope(30, 10, 0, {c.colour, 0x00000001u}));
    advance(r, c.updates);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(a->colour[k], c.want[k]) << k;
    // The saved colour still equals the colour before the first frame. The fade blends from this
    // copy, not from the previous frame's result, so the steps don't compound.
    EXPECT_EQ(std::memcmp(a->colourSaved, black, 4), 0);
    EXPECT_EQ(std::memcmp(qz_guest_ptr<BtlUnit>(u[1])->colour, black, 4), 0);  // not selected
  }
}

// Controller 4 fades the scene's ambient and directional colours toward the field's light set
// times the node's two factors.
TEST_F(BattleNode, FieldLightColoursFadeInToTheFieldsLightSetTimesTheFactors) {
  battle(true);
  // The fixture's field-of-view recorder stands in the call table's field light set slot.
  const float field[8] = {0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 0.25f, 0.75f, 1.0f};
  // The eight floats take 32 bytes, covering the field-of-view and tint places and ending right
  // before kFieldSet. The first four are the ambient colour and the last four the directional one.
  std::memcpy(r_fov(), field, sizeof field);
  const GuestAddress r = create(4, envelope(30, 5, 0, {0xFFFFFFFFu, 0xFFFFFFFFu}));
  ASSERT_NE(rec(r)->handle, 0u);
  // At t = 5 of a fade-in of 5, g is 1, so the colours must equal the light set times the two
  // white factors, with nothing left of the zero start.
  advance(r, 6);  // t = 0 .. 5: the fade-in done
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(r_amb()[i], 0.5f) << i;
  EXPECT_FLOAT_EQ(r_dir()[0], 1.0f);
  EXPECT_FLOAT_EQ(r_dir()[1], 0.25f);
  EXPECT_FLOAT_EQ(r_dir()[2], 0.75f);
  eff_kind_free(kEffBattleKind, r);
}

TEST_F(BattleNode, FieldTintKeepsAlphaOneAndALongFadeInFadesOutFromTheFadeInStart) {
  battle(true);
  const uint8_t base[4] = {255, 255, 255, 255};
  std::memcpy(qz_g2h(kBtlEplColourBase), base, 4);
  const float start[4] = {0.2f, 0.2f, 0.2f, 0.3f};
  // The start alpha of 0.3 and the parameter's alpha of 0 both differ from 1, so an alpha of 1
  // after the first frame can come from neither.
  std::memcpy(r_tint(), start, 16);
  // D 20, I 15, O 10: the fade-out would start at 10, inside the fade-in; tint red with alpha 0
  const GuestAddress r = create(5, envelope(20, 15, 10, {0x000000FFu}));
  advance(r);
  EXPECT_EQ(r_tint()[3], 1.0f);
  ASSERT_EQ(gRec.scale.size(), 4u);
  EXPECT_EQ(gRec.scale[3], 1.0f);
  // The fade-in keeps its full 15 frames, so t = 10, which would save a new start, is passed
  // inside it. At t = 16, g is (20 - 16) / 10 = 0.4. Green is 0.2 * 0.4 + 0.6 = 0.68; a start
  // taken at the end of the fade-in, where green is 0, would give 0.6.
  advance(r, 16);  // t = 1 .. 16
  // t = 16: g = 0.4 from the fade-in start toward the base
  EXPECT_NEAR(r_tint()[1], 0.2f * 0.4f + 1.0f * 0.6f, 1e-6f);
  EXPECT_EQ(r_tint()[3], 1.0f);
  // The scale is sent once per frame: 1 + 16 advances make 17 calls.
  const size_t scales = std::count(gRec.log.begin(), gRec.log.end(), "colour scale");
  EXPECT_EQ(scales, 17u);
  eff_kind_free(kEffBattleKind, r);
}

TEST_F(BattleNode, FieldOfViewRampsToTheEndAngleAndDestroySnapsToForty) {
  battle(true);
  const float from = 40.0f, to = 70.0f;
  const GuestAddress r = create(10, words({30, bits(from), bits(to)}));
  // Halfway through the 30 frames the angle is 40 + 30 * 15 / 30 = 55 degrees, stored in radians.
  // The bits are compared, so the order of the float operations matters.
  advance(r, 16);  // t = 0 .. 15
  EXPECT_EQ(bits(*r_fov()), bits(55.0f * 0.017453292f));
  EXPECT_NEAR(*r_fov(), 0.95993108f, 1e-6f);
  advance(r, 16);  // t = 16 .. 31
  const float at30 = *r_fov();
  EXPECT_NEAR(at30, 70.0f * 0.017453292f, 1e-6f);
  *r_fov() = 2.0f;
  // The 2.0 planted above would be overwritten by any further write, so finding it intact shows
  // that the ramp has ended.
  advance(r);
  EXPECT_EQ(*r_fov(), 2.0f);
  eff_kind_free(kEffBattleKind, r);
  // The expected bits are 40 degrees in radians, about 0.698132. This is a fixed angle, not the
  // 2.0 that stood there before the destroy.
  EXPECT_EQ(bits(*r_fov()), 0x3F32B8C2u);
}

TEST_F(BattleNode, CameraStateModes) {
  battle(true);
  const auto u = units({0, 1});
  struct Case {
    uint32_t mode;
    GuestAddress target;
    std::vector<std::string> want;
  } cases[] = {
      {0, u[1], {"state 1 0 1", "setup 64", "state 37 0 1"}},
      {1, u[1], {"state 1 0 1", "setup 64", "state 38 0 1"}},
      {2, u[1], {"state 1 0 1", "setup 64", "find " + n(int32_t(u[1])), "state 39 " + n(int32_t(kAction)) + " 1"}},
      {2, 0, {"state 1 0 1", "setup 64"}},  // no target: the camera stays in state 1
      {3, u[1], {"state 1 0 1", "setup 64"}},
  };
  for (const Case& c : cases) {
    // The previous case's node is freed after its comparison, so anything its destroy logged has
    // to be dropped before this case starts.
    gRec.log.clear();
    mdlEffectSetSelectedUnitsPair(u[0], c.target);
    const GuestAddress r = create(11, words({c.mode, 0}));
    // Three frames are run but each expected call is listed once, so a controller that repeated
    // its camera change would fail here.
    advance(r, 3);
    EXPECT_EQ(gRec.log, c.want) << c.mode;
    eff_kind_free(kEffBattleKind, r);
  }
}

TEST_F(BattleNode, RumbleStartsAtTheFirstFrameAndItsDestroyAlwaysStops) {
  battle(true);
  // duration 90, intensity 200, on 3, off 5
  const GuestAddress early = create(12, words({90, 200, 3, 5}));
  // This node is freed before its first advance, so no rumble was started, and the stop must still
  // be sent.
  eff_kind_free(kEffBattleKind, early);
  EXPECT_EQ(gRec.log, std::vector<std::string>{"stop rumble"});
  gRec.log.clear();
  const GuestAddress r = create(12, words({90, 200, 3, 5}));
  // Three frames must give a single start, since the exact log leaves no room for a second one.
  advance(r, 3);
  eff_kind_free(kEffBattleKind, r);
  EXPECT_EQ(gRec.log, (std::vector<std::string>{"rumble 90 200 3 5", "stop rumble"}));
}

TEST_F(BattleNode, UnitAnimationStartsOnceAndMarksEveryFrame) {
  battle(true);
  const auto u = units({0, 1});
  mdlEffectSetSelectedUnitsPair(u[0], u[1]);
  // selector actor only; anim 7, mode 2, speed 1.0, second argument 9, keep flag 0
  std::vector<uint8_t> p = words({1, 7 | 2u << 16, bits(1.0f), 9});
  const GuestAddress r = create(7, p);
  advance(r, 2);
  // The second parameter word packs animation 7 in its low half and mode 2 in its high half, and
  // the log shows 7, 9, 2: animation, second argument, mode. Option 4 is switched off before the
  // start and on after it, once for both frames.
  EXPECT_EQ(gRec.log, (std::vector<std::string>{"off 4", "anim " + n(int32_t(u[0])) + " 7 9 2", "on 4"}));
  EXPECT_EQ(qz_guest_ptr<BtlUnit>(u[0])->animFlags & kBtlUnitAnimByEffect, kBtlUnitAnimByEffect);
  EXPECT_EQ(qz_guest_ptr<BtlUnit>(u[1])->animFlags, 0);
}

TEST_F(BattleNode, DestroyOutsideABattleTouchesNoBattleState) {
  const GuestAddress r = create(10, words({30, bits(40.0f), bits(70.0f)}));
  *r_fov() = 1.5f;
  // In a battle the same destroy would write the 40 degree angle; here the 1.5 has to survive.
  eff_kind_free(kEffBattleKind, r);
  EXPECT_EQ(*r_fov(), 1.5f);
  EXPECT_TRUE(gRec.log.empty());
}

TEST_F(BattleNode, UnitLightFadesInHoldsAndFadesOutToTheBase) {
  battle(true);
  const auto u = units({0, 1});
  mdlEffectSetSelectedUnitsPair(u[0], u[1]);
  // The base is stored as bytes and divided by 255 when used, so the end of the fade-out should be
  // blue 1.0 with alpha 128 / 255, about 0.502.
  const uint8_t base[4] = {0, 0, 255, 128};
  std::memcpy(qz_g2h(kBtlEplUnitLightBase), base, 4);
  BtlUnit* a = qz_guest_ptr<BtlUnit>(u[0]);
  const float first[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  std::memcpy(a->lightColor, first, 16);
  // selector actor only; D 60, I 10, O 10 at 12; light colour 0xFF0000FF
  std::vector<uint8_t> p = words({1, 0, 0, 60, 10 | 10u << 16, 0xFF0000FFu, bits(1.0f), bits(1.0f)});
  const GuestAddress r = create(1, p);
  const float where[4] = {3.0f, 4.0f, 5.0f, 1.0f};
  eff_kind_set_position(kEffBattleKind, r, where, nullptr);
  advance(r);  // t = 0: saved, unchanged
  EXPECT_EQ(std::memcmp(a->lightColorSaved, first, 16), 0);
  EXPECT_EQ(std::memcmp(a->lightColor, first, 16), 0);
  EXPECT_EQ(a->lightPoint[0], 3.0f);
  advance(r, 10);  // t = 10
  EXPECT_NEAR(a->lightColor[0], 1.0f, 1e-6f);
  EXPECT_NEAR(a->lightColor[1], 0.0f, 1e-6f);
  EXPECT_NEAR(a->lightColor[3], 1.0f, 1e-6f);
  const float held[4] = {7.0f, 8.0f, 9.0f, 1.0f};  // a whole position vector: its four words are copied
  eff_kind_set_position(kEffBattleKind, r, held, nullptr);
  // The fade-out starts at 60 - 10 = 50, the last frame of this run. Its saved start must be the
  // held red, not the colour saved at t = 0.
  advance(r, 40);  // t = 11 .. 50; 50 saves the fade-out start
  EXPECT_EQ(a->lightPoint[2], 9.0f);  // moved in hold frames too
  EXPECT_NEAR(a->lightColorSaved[0], 1.0f, 1e-6f);
  advance(r, 10);  // t = 51 .. 60
  EXPECT_NEAR(a->lightColor[0], 0.0f, 1e-6f);
  EXPECT_NEAR(a->lightColor[2], 1.0f, 1e-6f);
  EXPECT_NEAR(a->lightColor[3], 128.0f / 255.0f, 1e-6f);
  // Past the duration the controller must leave the colour alone, which this planted value shows.
  a->lightColor[0] = 0.5f;
  advance(r);  // t = 61: nothing
  EXPECT_EQ(a->lightColor[0], 0.5f);
  EXPECT_EQ(qz_guest_ptr<BtlUnit>(u[1])->lightPoint[0], 0.0f);  // never selected
  eff_kind_free(kEffBattleKind, r);
}

TEST_F(BattleNode, UnitLightAimsTheModelsShadowFromHighAboveTheLightAtTheFirstFrame) {
  battle(true);
  constexpr GuestAddress kModel = 0x5E0000;
  const auto u = units({0});
  mdlEffectSetSelectedUnitsPair(u[0], 0);
  std::memset(qz_g2h(kModel), 0, sizeof(MdlModel));
  MdlShadowState& shadow = mdl_at(kModel)->shadow;
  // The two starting flags cover both outcomes: the fixed target flag must be cleared by the aim,
  // while the unrelated one must be kept.
  shadow.flags = kMdlShadowFixedTarget | kMdlShadowAltTest;
  BtlUnit* a = qz_guest_ptr<BtlUnit>(u[0]);
  a->flags |= kBtlUnitHasModel;
  a->model = kModel;
  const float angle = 0.3f;
  std::memcpy(qz_g2h(kBtlEplAngleConstant), &angle, 4);
  const GuestAddress r = create(1, words({1, 0, 0, 60, 10 | 10u << 16, 0xFF0000FFu, bits(1.0f), bits(1.0f)}));
  const float light[4] = {3.0f, -2.0f, 5.0f, 1.0f};
  eff_kind_set_position(kEffBattleKind, r, light, nullptr);
  advance(r);
  EXPECT_EQ(shadow.flags, kMdlShadowDirectional | kMdlShadowSmoothed | kMdlShadowAltTest) << "smoothed, toward the light";
  // These are the bits of 0.15f.
  EXPECT_EQ(bits(shadow.smoothing), 0x3E19999Au);
  EXPECT_EQ(shadow.smoothing_angle, angle);
  // The light axis turned by the stored orientation points from 10000 above the light point to
  // the unit's centre (the origin here).
  SgV3d l;
  const SgV3d axis{0.0f, 0.0f, 1.0f};
  qzsg_SgtQuatTransformVectors(&l, &axis, 1, reinterpret_cast<const SgtQuat*>(shadow.q));
  // The light point (3, -2, 5) raised by 10000 is (3, 9998, 5), so the vector to the origin is
  // (-3, -9998, -5) and this is its length.
  const float len = std::sqrt(9.0f + 9998.0f * 9998.0f + 25.0f);
  EXPECT_NEAR(l.x, -3.0f / len, 1e-5f);
  EXPECT_NEAR(l.y, -9998.0f / len, 1e-5f);
  EXPECT_NEAR(l.z, -5.0f / len, 1e-5f);
  // Zero stands in for the smoothing value, so a second aim would show up as a changed number.
  shadow.smoothing = 0.0f;
  advance(r);
  EXPECT_EQ(shadow.smoothing, 0.0f) << "aimed at the first frame only";
  eff_kind_free(kEffBattleKind, r);
}

TEST_F(BattleNode, LightOverrideSetsTheApplyFlagOnlyWhenItWritesColours) {
  battle(true);
  const GuestAddress r = create(6, envelope(30, 2, 0, {0xFF0000FFu, 0xFFFF0000u, bits(1.0f), bits(1.0f)}));
  advance(r, 3);  // t = 0 .. 2: fade-in
  // The flag is set together with the colours. At t = 2 of a fade-in of 2 they are complete: red
  // from the low byte of the first colour, blue from the third byte of the second.
  EXPECT_EQ(qz_guest_read32(kEffLightPending), 1u);
  EXPECT_NEAR(qz_guest_ptr<float>(kEffLightAmbient)[0], 1.0f, 1e-6f);
  EXPECT_NEAR(qz_guest_ptr<float>(kEffLightDirectional)[2], 1.0f, 1e-6f);
  // The flag is cleared by hand, so the hold frame must leave it at 0; setting it again without
  // new colours would fail.
  qz_guest_write32(kEffLightPending, 0);
  advance(r);  // t = 3: hold
  EXPECT_EQ(qz_guest_read32(kEffLightPending), 0u);
  eff_kind_free(kEffBattleKind, r);
}

TEST_F(BattleNode, PlacementWithRestoreAtDurationZeroSendsUnitsHomeAtTheFirstFrame) {
  battle(true);
  const auto u = units({0, 1, 2});
  for (GuestAddress a : u) qz_guest_ptr<BtlUnit>(a)->datUnit = 0x5E0000;
  qz_guest_ptr<BtlUnit>(u[0])->idleAnimId = 3;
  qz_guest_ptr<BtlUnit>(u[0])->idleMode = 1;
  // every unit; D 0; restore flag set; no model
  const GuestAddress r = create(8, words({0x01000000u, 0, bits(1.0f), bits(1.0f), 1}));
  advance(r);
  const std::string a0 = n(int32_t(u[0])), a1 = n(int32_t(u[1]));
  // The selector takes all units, yet the unit on side 2 appears in no call. The first unit goes
  // back to idle animation 3 in mode 1, and the second uses the zeros that units left in its
  // fields.
  EXPECT_EQ(gRec.log, (std::vector<std::string>{"pos " + a0, "rot " + a0, "anim " + a0 + " 3 0 1", "pos " + a1,
                                                "rot " + a1, "anim " + a1 + " 0 0 0"}));
  gRec.log.clear();
  advance(r, 2);  // later frames place on the model's helper; without a model nothing moves
  EXPECT_TRUE(gRec.log.empty());
  eff_kind_free(kEffBattleKind, r);
}

// One record of kind 31 made through the table and every slot of its row called through the table.
TEST_F(BattleNode, EverySlotOfTheKindsRowIsCalledThroughTheTable) {
  using efftest::body;
  // The null entries are slots 6 and 11, the same two that SetUp leaves at 0 in the row.
  efftest::expect_kind_row(kEffBattleKind,
                           {body(EffBattleCreate), body(mdlEffectInstanceAdvanceAndUpdate), body(mdlEffectInstanceAdvance),
                            body(mdlEffectInstanceUpdate), body(EffBattleDestroy), body(mdlEffectCloneKindBlock), nullptr,
                            body(FUN_00357ba0), body(EffBattleStorePosition), body(EffBattleStoreRotation),
                            body(EffBattleSetScale), nullptr, body(EffBattleSetPackedColor)});
  battle(true);
  // Controller 0 has no operations, so what changes in the record comes from the kind's own
  // functions and not from a controller.
  const GuestAddress r = create(0, envelope(30, 0, 0, {}));
  ASSERT_NE(r, 0u);
  const GuestAddress twin = eff_kind_clone(kEffBattleKind, r);
  ASSERT_NE(twin, 0u);
  advance(r);
  eff_kind_advance_and_queue(kEffBattleKind, r);
  EXPECT_EQ(rec(r)->frame, 2u) << "slots 1 and 2 each advance once";
  const efftest::SlotArgs args;
  efftest::call_slots(kEffBattleKind, r, twin, args);
  EXPECT_EQ(std::vector<float>(rec(r)->position, rec(r)->position + 4), std::vector<float>(args.position, args.position + 4));
  EXPECT_EQ(std::vector<float>(rec(r)->rotation, rec(r)->rotation + 4), std::vector<float>(args.rotation, args.rotation + 4));
  EXPECT_EQ(rec(r)->scale, args.scale);
  EXPECT_EQ(rec(r)->colour, args.colour);
  eff_kind_free(kEffBattleKind, twin);
  eff_kind_free(kEffBattleKind, r);
  battle(false);
}

}  // namespace
