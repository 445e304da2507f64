// The boss camera states: which body each boss set binds to which state (the sets' words planted
// as the disc holds them, then bound by the program's own patch rows), the long-move rule, the
// fixed-point shots (command, target, free, order, whole-field and enemy-side views, the second
// set's attack move and approaches) followed frame by frame through the camera's state machine,
// and the boss long attack's turning of the targets. The boss data block and the console data the
// curve and the look rotation read are planted; the roll, the shot marking and the crossfade are
// recording stand-ins in the framers' calls table.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "Battle/btl_action.h"
#include "Battle/btl_boss.h"
#include "Battle/btl_boss_res.h"
#include "Battle/btl_camera.h"
#include "Battle/btl_camera_boss.h"
#include "Battle/btl_camera_curve.h"
#include "Battle/btl_camera_frame.h"
#include "Battle/btl_camera_geom.h"
#include "Battle/btl_core_calls.h"
#include "Battle/btl_target_calc.h"
#include "Battle/btl_effect_calls.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_geom.h"
#include "Battle/btl_work.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/dat_record.h"
#include "btl_work_fixture.h"
#include "platform/runtime/adapters.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "sg/sg_base.h"
#include "sg/sg_math.h"

namespace {

// The planted regions must not overlap. Sixteen units fit before the actions start at 0x1E20000,
// and 64 actions fit before kGenus. A test that also builds actions therefore has to keep its unit
// indices at 15 or below. The look-point test goes up to unit 21, at 0x1E25000, and builds no
// actions.
constexpr GuestAddress kWork = 0x1E00000;
constexpr GuestAddress kUnits = 0x1E10000;    // 0x1000 apart
constexpr GuestAddress kActions = 0x1E20000;  // 0x800 apart
constexpr GuestAddress kGenus = 0x1E40000;
constexpr GuestAddress kBossData = 0x1E41000;
constexpr GuestAddress kDatUnits = 0x1E42000;  // 0x100 apart
constexpr GuestAddress kEnemyRows = 0x1E50000;
// Many slots share a body, such as the command init in state 28 of all three sets. A distinct fake
// address per word still lets the binding test look up each slot by its own address and see which
// host function it got.
constexpr GuestAddress kFakeCode = 0x1F80000;  // + the word's offset in the sets: one guest address per word
constexpr int32_t kVectorOffset = 0x80;
// Held as raw words because SetUp writes them with qz_guest_write32, so the bit patterns reach
// guest memory without passing through a float conversion.
constexpr uint32_t kSinC13 = 0x2F309231u, kSinC9 = 0x3638EF1Bu, kSinC3 = 0xBE2AAAABu;
constexpr uint32_t kSetsBytes = 3 * kBtlBossCameraSetBytes;

using State = void (*)(BtlCameraWork*);
using Plain = void (*)();
// The parameter type picks the overload, so set_rows can list bodies that take the camera beside
// bodies that take nothing. The resulting untyped pointer is what the binding test compares with
// the host pointer from qz_fn_find.
const void* f(State s) { return reinterpret_cast<const void*>(s); }
const void* f(Plain s) { return reinterpret_cast<const void*>(s); }

// The boss camera sets by state: init and update of sets 0, 1 and 2 (null: the word is empty).
struct SetRow {
  int32_t state;
  const void* fn[3][2];
};
// This table serves twice: plant_sets writes a word for each non-null entry, and the binding test
// expects exactly these bodies back. A state that is absent, or whose pair is empty for a set, is
// expected to have no boss entry there. For example, state 22 has an update in set 0 but only an
// init in sets 1 and 2, and state 10 has nothing at all in set 1.
std::vector<SetRow> set_rows() {
  const void* cmd = f(btlBossCameraInitStateCommand);
  const void* set2 = f(btlBossCameraInitStateAttackSet2);
  const void* move2 = f(btlBossCameraInitStateMoveSet2);
  return {
      {6, {{f(btlBossCameraInitStateRoundup), f(btlBossCameraUpdateStateRoundup)}, {}, {cmd, nullptr}}},
      {9, {{f(btlBossCameraInitStateOwn), nullptr}, {}, {cmd, nullptr}}},
      {10, {{f(btlBossCameraInitStateAttackShort), f(btlBossCameraUpdateStateAttackShort)}, {}, {set2, nullptr}}},
      {11, {{f(btlBossCameraInitStateAttackLong), f(btlBossCameraUpdateStateAttackLong)}, {}, {set2, nullptr}}},
      {12, {{f(btlBossCameraInitStateAttackDownP), f(btlBossCameraUpdateStateAttackDownP)}, {}, {set2, nullptr}}},
      {13, {{f(btlBossCameraInitStateAttackDownE), f(btlBossCameraUpdateStateAttackDownE)}, {}, {set2, nullptr}}},
      {14, {{f(btlBossCameraInitStateAttackSlip), f(btlBossCameraUpdateStateAttackSlip)}, {}, {set2, nullptr}}},
      {15, {{}, {}, {set2, nullptr}}},
      {16, {{f(btlBossCameraInitStateSkillReciteP), f(btlBossCameraUpdateStateSkillReciteP)}, {}, {}}},
      {17, {{f(btlBossCameraInitStateSkillReciteE), nullptr}, {f(btlBossCameraInitStateSkillReciteE), nullptr},
            {cmd, nullptr}}},
      {18, {{f(btlBossCameraInitStateMoveTarget), nullptr}, {}, {move2, nullptr}}},
      {19, {{f(btlBossCameraInitStateMoveTarget), nullptr}, {}, {move2, nullptr}}},
      {20, {{f(btlBossCameraInitStateMoveHome), nullptr}, {}, {move2, nullptr}}},
      {21, {{f(btlBossCameraInitStateSkillExecPc), nullptr}, {f(btlBossCameraInitStateSkillExecPc), nullptr},
            {cmd, nullptr}}},
      {22, {{f(btlBossCameraInitStateSkillExecEc), f(btlBossCameraUpdateStateSkillExecEc)},
            {f(btlBossCameraInitStateSkillExecEc), nullptr}, {cmd, nullptr}}},
      {28, {{cmd, nullptr}, {cmd, nullptr}, {cmd, nullptr}}},
      {29, {{f(btlBossCameraInitStateTarget), f(btlBossCameraUpdateStateTarget)},
            {f(btlBossCameraInitStateTarget), f(btlBossCameraUpdateStateTarget)},
            {f(btlBossCameraInitStateTarget), f(btlBossCameraUpdateStateTarget)}}},
      {30, {{f(btlBossCameraInitStateFree), nullptr}, {f(btlBossCameraInitStateFree), nullptr}, {cmd, nullptr}}},
      {31, {{f(btlBossCameraInitStateFree), nullptr}, {f(btlBossCameraInitStateFree), nullptr}, {cmd, nullptr}}},
      {34, {{f(btlBossCameraInitStateOrder), nullptr}, {f(btlBossCameraInitStateOrder), nullptr},
            {f(btlBossCameraInitStateOrder), nullptr}}},
      {37, {{f(btlBossCameraInitStateAll), nullptr}, {f(btlBossCameraInitStateAll), nullptr}, {cmd, nullptr}}},
      {38, {{f(btlBossCameraInitStateEnemyAll), nullptr}, {f(btlBossCameraInitStateEnemyAll), nullptr},
            {cmd, nullptr}}},
  };
}

// The sets lie one after another and each is indexed by state number. Inside an entry the init
// word is at +0, the update word at +4, and the word that permits re-entry at +8; the OWN test
// sets that last one itself.
GuestAddress entry_at(int set, int state) {
  return kBtlBossCameraSets + kBtlBossCameraSetBytes * static_cast<uint32_t>(set) +
         static_cast<uint32_t>(sizeof(BtlCameraStateEntry)) * static_cast<uint32_t>(state);
}

void put_f32(GuestAddress a, float v) { qz_guest_write32(a, qzpc_ee_bits(v)); }
// Writes three floats, 12 bytes. Where the table has a 16-byte stride, as the encounter 0x1B4
// viewpoints do, the fourth word of the slot keeps its old content.
void put_vec(GuestAddress a, float x, float y, float z) {
  const float v[3] = {x, y, z};
  std::memcpy(qz_g2h(a), v, 12);
}

// The direction a rotation looks along (the forward axis turned by it).
void look_dir(const float* q, double* out) {
  // This is the third column of the rotation matrix of a unit quaternion. The rest rotation (0, 0,
  // 0, 1) gives (0, 0, 1), and a half turn about y, (0, 1, 0, 0), gives (0, 0, -1). The facing
  // checks against 0.99 and -0.99 rely on those two results.
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  out[0] = 2 * (x * z + w * y);
  out[1] = 2 * (y * z - w * x);
  out[2] = 1 - 2 * (x * x + y * y);
}
// Returns radians. The cosine is clamped because rounding can push it just past 1, where acos
// would give NaN. If the eye and the point coincide, the division gives NaN, fmax turns that into
// -1, and the error comes out as pi, so a degenerate pose fails the checks instead of slipping
// through.
double aim_error(const float* q, const float* eye, const float* point) {
  double d[3];
  look_dir(q, d);
  const double v[3] = {double(point[0]) - eye[0], double(point[1]) - eye[1], double(point[2]) - eye[2]};
  const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  const double c = (d[0] * v[0] + d[1] * v[1] + d[2] * v[2]) / n;
  return std::acos(std::fmin(1.0, std::fmax(-1.0, c)));
}
// The angle between two rotations, each taken at unit length.
double quat_angle(const float* a, const float* b) {
  const auto norm = [](const float* q) {
    return std::sqrt(double(q[0]) * q[0] + double(q[1]) * q[1] + double(q[2]) * q[2] + double(q[3]) * q[3]);
  };
  // The absolute value is needed because q and -q are the same rotation; without it such a pair
  // would measure as a full turn. Dividing by both lengths lets the function accept rotations that
  // are slightly off unit length. Perpendicular quaternions give 2 * acos(0), which is pi.
  const double d = std::fabs(double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2] + double(a[3]) * b[3]) /
                   (norm(a) * norm(b));
  return 2 * std::acos(std::fmin(1.0, d));
}
// Works in double so that the 1e-4 limits used by the tests measure the camera's own error and not
// that of the subtraction.
double dist3(const float* a, const float* b) {
  return std::sqrt((double(a[0]) - b[0]) * (double(a[0]) - b[0]) + (double(a[1]) - b[1]) * (double(a[1]) - b[1]) +
                   (double(a[2]) - b[2]) * (double(a[2]) - b[2]));
}

// One recorded shot marking. The two positions are copied at the moment of the call, so later
// changes to the guest memory behind them do not alter the record. `points` is true when both
// addresses were given; an address of 0 leaves its vector at zero.
struct GeomCall {
  GuestAddress action;
  bool points;
  float r;
  int32_t mode;
  float a[3], b[3];
};
std::vector<int32_t> rolls;
std::vector<int32_t> roll_ranges;
std::vector<GeomCall> geom_calls;
std::vector<int32_t> crossfades;
std::vector<std::vector<float>> orbit_args;
// SetUp does not reset these two values. A test that enters state 21 or 22 therefore sets
// exec_mode first, and one that waits for an animation to end sets anim_frame before running the
// camera.
int32_t exec_mode = 0;
int32_t anim_frame = 0;

// The point pair p of a table of the boss data: eyes and looks made from the table's offset.
void plant_point(uint32_t table, int p) {
  // The x values depend on both the table offset and the point index, so a view that reads the
  // wrong table or the wrong phase lands at a measurably different place. Point 1 has its eye 10
  // further along x, 1 higher, and its look 5 further along x than point 0.
  const float k = static_cast<float>(table) + 10.0f * static_cast<float>(p);
  BtlBossCameraPoint pt = {{k, 150.0f + p, -600.0f}, {k * 0.5f, 80.0f, 40.0f}};
  std::memcpy(qz_g2h(kBossData + table + 24u * static_cast<uint32_t>(p)), &pt, sizeof pt);
}
// Refers to the planted guest memory itself, so expected values are read from the same bytes that
// the camera code reads.
const BtlBossCameraPoint& point(uint32_t table, int p) {
  return *qz_guest_ptr<BtlBossCameraPoint>(kBossData + table + 24u * static_cast<uint32_t>(p));
}
// The eye travels from (x, 300, -900) to (-x, 200, -700) while the look goes from (x, 90, 0) to
// (0, 60, 100). A different x for each planted move makes both its start and its end recognisable.
// Moves come in pairs 52 bytes apart, with the roll choosing between them.
void plant_move(GuestAddress at, int16_t frames, float x) {
  BtlBossCameraMove m{};
  m.frames = frames;
  const float se[3] = {x, 300, -900}, sl[3] = {x, 90, 0}, ee[3] = {-x, 200, -700}, el[3] = {0, 60, 100};
  std::memcpy(m.startEye, se, 12);
  std::memcpy(m.startLook, sl, 12);
  std::memcpy(m.endEye, ee, 12);
  std::memcpy(m.endLook, el, 12);
  std::memcpy(qz_g2h(at), &m, sizeof m);
}

// Builds a boss battle in guest memory before each test and replaces the camera's outside calls
// with recorders. The replaced tables live in the fixture (calls_ and geom_calls_) because the
// camera code is handed their addresses, so they must outlive every call a test makes.
class BtlCameraBossTest : public ::testing::Test {
 protected:
  void SetUp() override {
    btl_fresh_battle_work(kWork);
    w = btlWork();
    c = &w->camera;
    // The expected distances in the tests divide by the tangent of half this angle, about 0.364,
    // and repeat the number as a literal. Changing it here means changing it in those tests and in
    // approach_end too.
    c->camFov = 0.6981317f;
    put_vec(kBtlCamAxisPitch, 1, 0, 0);
    put_vec(kBtlCamAxisUp, 0, 1, 0);
    put_vec(kBtlCamAxisFront, 0, 0, 1);
    put_vec(kBtlCamAxisBack, 0, 0, -1);
    put_f32(kBtlCamFovScale, 1.0f);
    put_f32(kBtlCamKeySpacing, 0.25f);
    put_f32(kBtlCurveFirstBlend, 0.3333333f);
    for (GuestAddress a : {kBtlCurveBlendSinC13, kBtlCurveEvalSinC13}) qz_guest_write32(a, kSinC13);
    qz_guest_write32(kBtlCurveBlendSinC9, kSinC9);
    for (GuestAddress a : {kBtlCurveBlendSinC3, kBtlCurveEvalSinC3}) qz_guest_write32(a, kSinC3);
    std::memset(qz_g2h(kBtlCurveOrigin), 0, 12);
    // A fatal failure in SetUp makes the test framework skip the test body, so no test runs on
    // without the vector area. TearDown has to close it with the same offset and the same 24.
    ASSERT_NE(qzsg__sgVectorOpen(qz_g2h(kSgEngineGlobals), kVectorOffset, 24), nullptr);
    // A boss battle of encounter 0x1A8, whose camera phase is boss scratch word +64.
    auto* g = qz_guest_ptr<DatUnitGenus>(kGenus);
    std::memset(g, 0, sizeof *g);
    g->kind = kDatGenusEnemy;
    g->encounter = 0x1A8;
    // The camera code reaches the encounter number through this request, which is why
    // set_encounter can turn the battle into 0x1B4 by rewriting the planted record alone.
    w->request.enemies = kGenus;
    w->encounterFlags = kBtlBossCamera;
    btlBossRecord()->cameraBlock = kBossData;
    std::memset(qz_g2h(kBossData), 0, kBtlBossCameraBlockBytes);
    // These five tables hold two points each, indexed by the camera phase, so a test can switch
    // phase and expect point 1. The order and free views are planted below with a single point.
    for (uint32_t t : {kBtlBossDataCommand, kBtlBossDataCommandStatus, kBtlBossDataTargetEnemies,
                       kBtlBossDataTargetParty, kBtlBossDataTargetMixed}) {
      plant_point(t, 0);
      plant_point(t, 1);
    }
    plant_point(kBtlBossDataOrder, 0);
    plant_point(kBtlBossDataFree, 0);
    plant_move(kBossData + kBtlBossDataAllMoves, 45, 400);
    plant_move(kBossData + kBtlBossDataAllMoves + 52, 60, 500);
    plant_move(kBossData + kBtlBossDataEnemyAllMoves, 30, -400);
    plant_move(kBossData + kBtlBossDataEnemyAllMoves + 52, 75, -500);
    plant_move(kBtlBossCamSet2AttackMove, 36, 250);
    // This runs after the fresh battle work is in place and before any state is entered, since the
    // sets must already be bound when btlCameraSetState looks up a boss body.
    plant_sets();
    rolls.clear();
    roll_ranges.clear();
    geom_calls.clear();
    crossfades.clear();
    // Starts from the default table and overrides selected entries, so the calls that are not
    // replaced below keep their real behaviour.
    BtlCameraFrameCalls calls = btlCameraFrameDefaultCalls();
    calls.rand = [](int32_t n) {
      // The number of draws so far selects the answer, so clearing roll_ranges also rewinds the
      // script. Draws past the end of `rolls` get 0: with rolls = {1}, the first draw returns 1
      // and the second returns 0.
      roll_ranges.push_back(n);
      const size_t i = roll_ranges.size() - 1;
      return i < rolls.size() ? rolls[i] : 0;
    };
    calls.setup_geometry = [](int32_t action, int32_t a, int32_t b, float r, int32_t mode) {
      GeomCall g{static_cast<GuestAddress>(action), a && b, r, mode, {}, {}};
      if (a) std::memcpy(g.a, qz_g2h(static_cast<GuestAddress>(a)), 12);
      if (b) std::memcpy(g.b, qz_g2h(static_cast<GuestAddress>(b)), 12);
      geom_calls.push_back(g);
    };
    calls.crossfade = [](int32_t frames) {
      crossfades.push_back(frames);
      return 1;
    };
    // Records the two arguments and builds no curve, so a hand-over can be recognised by its
    // arguments alone.
    calls.actor_orbit = [](BtlCameraWork*, float a, float b) { orbit_args.push_back({a, b}); };
    // Puts the body centre 100 above the unit's position, which is half the height of 200 that
    // unit() gives. The OWN tests expect their aim point from this: a unit at (0, 0, 400) is
    // looked at through (0, 100, 400).
    calls.anim_bounds_center = [](GuestAddress unit, float* out) {
      const BtlUnit* u = btl_unit_at(unit);
      out[0] = u->pos[0], out[1] = qzpc_ee_add(u->pos[1], 100.0f), out[2] = u->pos[2];
    };
    calls_ = calls;
    btlCameraFrameUseCalls(&calls_);
    std::memset(qz_g2h(kEnemyRows), 0, kDatEnemyIds * sizeof(DatEnemyRow));
    qz_guest_write32(kDatEnemyTableWord, kEnemyRows);
    put_f32(kBtlCamBossHeightRate, 0.3f);
    // Two rotations can differ by at most pi, about 3.1416, so no turn can exceed this limit.
    // Tests that want the limit crossed set it to 0.1 or 0.
    put_f32(kBtlCamTurnLimit, 3.2f);  // no hand-over unless a test lowers it
    orbit_args.clear();
    static const BtlBossCameraCalls boss_calls = {[](BtlCameraWork*) { return exec_mode; }};
    btlBossCameraUseCalls(&boss_calls);
    // Animations of 10 frames, at frame `anim_frame`.
    BtlCameraGeomCalls geom = btlCameraGeomDefaultCalls();
    // An animation counts ten frames here, so anim_frame = 3 means still running and anim_frame =
    // 10 means ended.
    geom.anim_frame = [](GuestAddress) { return anim_frame; };
    geom.anim_frame_count = [](GuestAddress, int32_t, float) { return 10; };
    geom.current_anim = [](GuestAddress) { return 1; };
    geom_calls_ = geom;
    btlCameraGeomUseCalls(&geom_calls_);
    // Every formation slot owns two moves, 104 bytes in all, one per roll. Slot 2 with roll 1 lies
    // at +260 and gets x = 211 and 22 frames. The added 1 keeps slot 0 with roll 0 from having x =
    // 0, where the start and end x would coincide.
    for (uint32_t slot = 0; slot < 4; ++slot)
      for (uint32_t r = 0; r < 2; ++r)
        plant_move(kBossData + kBtlBossDataExecPcMoves + 104 * slot + 52 * r, static_cast<int16_t>(20 + slot), 100.0f * slot + 10.0f * r + 1);
    plant_move(kBossData + kBtlBossDataMode6Move, 50, 777);
  }
  // The call tables are members of this fixture, so the camera code must let go of their addresses
  // before the fixture is destroyed. The vector area is closed with the values that opened it, and
  // the work pointer is cleared last.
  void TearDown() override {
    btlBossCameraUseCalls(nullptr);
    btlCameraGeomUseCalls(nullptr);
    btlCameraFrameUseCalls(nullptr);
    qzsg__sgVectorClose(qz_g2h(kSgEngineGlobals), kVectorOffset, 24);
    qz_guest_write32(kBtlWorkPointer, 0);
  }

  // The sets as the disc holds them: a function word in every filled slot (one guest address per
  // slot; the re-entry and fade words stay 0); then the program's patch rows for the sets bind them.
  static void plant_sets() {
    // Everything is cleared first, so a word that set_rows does not name reads as 0 and a body
    // left from the previous test cannot survive into this one.
    std::memset(qz_g2h(kBtlBossCameraSets), 0, kSetsBytes);
    for (const SetRow& row : set_rows())
      for (int s = 0; s < 3; ++s)
        for (int k = 0; k < 2; ++k)
          if (row.fn[s][k]) {
            const GuestAddress word = entry_at(s, row.state) + 4u * static_cast<uint32_t>(k);
            qz_guest_write32(word, kFakeCode + (word - kBtlBossCameraSets));
          }
    // Picks from the program's whole patch table the rows that point into the three sets. Applying
    // the full table would also write outside the sets, to places this test has not planted.
    std::vector<const QzPatchRow*> rows;
    for (size_t i = 0; i < qzpc_patch_count; ++i) {
      const auto loc = static_cast<GuestAddress>(qzpc_patch_table[i]->location);
      if (loc >= kBtlBossCameraSets && loc < kBtlBossCameraSets + kSetsBytes) rows.push_back(qzpc_patch_table[i]);
    }
    // The other table slots are passed empty, so this call applies nothing but the rows collected
    // above.
    qzpc_apply_tables({nullptr, 0, nullptr, 0, nullptr, 0, rows.data(), rows.size()});
  }

  // Unit i on a side, on the field at (x, y, z), facing +z.
  BtlUnit* unit(int i, int side, float x, float y, float z) {
    // Re-using an index rewrites the same guest slot. Since the new unit is linked in front of the
    // list's newest one, rebuilding a unit that is still in the list would make the chain run in a
    // circle. Tests that rebuild units case by case therefore reset w->unitLists first.
    const GuestAddress a = kUnits + 0x1000u * static_cast<uint32_t>(i);
    std::memset(qz_g2h(a), 0, sizeof(BtlUnit));
    BtlUnit* u = qz_guest_ptr<BtlUnit>(a);
    u->side = static_cast<uint8_t>(side);
    u->pos[0] = x, u->pos[1] = y, u->pos[2] = z;
    u->rot[3] = 1.0f;
    u->scale = 1.0f;
    u->radius = 50.0f;
    u->height = 200.0f;
    u->options = kBtlUnitOptOnField;
    // Turns a field position into a cell of 25 units counted from -1750: x = 0 gives cell 70 and x
    // = -400 gives cell 54. Positions below -1750 would give negative cells.
    u->cellX = static_cast<int16_t>((x + 1750.0f) / 25.0f);
    u->cellZ = static_cast<int16_t>((z + 1750.0f) / 25.0f);
    // The list is a chain from the newest unit back to the oldest. `prev` must be taken before
    // `newest` is overwritten, and `oldest` is set by the first unit of a side alone.
    u->prev = w->unitLists[side].newest;
    w->unitLists[side].newest = a;
    if (!w->unitLists[side].oldest) w->unitLists[side].oldest = a;
    return u;
  }
  // Action i of unit u with the given targets (also its target-selection candidates).
  GuestAddress action(int i, BtlUnit* u, std::vector<GuestAddress> targets = {}) {
    // The targets are addresses of actions, not of units: a target unit needs an action of its own
    // before it can be aimed at. The address depends on the index alone, so calling this again
    // with the same index clears and refills the slot while earlier references stay valid. A null
    // unit is stored as 0, yet the has-unit flag remains set.
    const GuestAddress a = kActions + 0x800u * static_cast<uint32_t>(i);
    std::memset(qz_g2h(a), 0, sizeof(BtlAction));
    BtlAction* x = btl_action_at(a);
    x->unit = u ? qz_h2g(u) : 0;
    x->flagsB = kBtlActBHasUnit;
    for (size_t k = 0; k < targets.size(); ++k) x->command.targets[k] = x->selection.candidates[k] = targets[k];
    x->command.targetCount = x->selection.count = static_cast<uint16_t>(targets.size());
    return a;
  }
  // The data unit of unit u with a bad-status word.
  void give_status(BtlUnit* u, int i, uint32_t status) {
    // Uses the same address per index as enemy_data, so for one index the later of the two calls
    // decides what the data unit holds.
    const GuestAddress d = kDatUnits + 0x100u * static_cast<uint32_t>(i);
    std::memset(qz_g2h(d), 0, sizeof(DatUnit));
    qz_guest_ptr<DatUnit>(d)->badStatus = status;
    u->datUnit = d;
  }
  // The camera at rest at a pose whose curve holds only that pose.
  void camera_rest(float x, float y, float z) {
    // Gives the camera the identity rotation, which looks along +z, and makes the curve agree with
    // it. With a single key, further frames leave the camera standing, so whatever movement a test
    // sees comes from the state it enters afterwards.
    BtlCameraPose p = {{x, y, z}, {0, 0, 0, 1}};
    btlMainCurveReset(qz_h2g(&c->curve), p.pos);
    std::memcpy(c->camPos, p.pos, 12);
    std::memcpy(c->camRot, p.rot, 16);
  }
  // Enters `state` after `prev` with the action, as the state machine does.
  void enter(int32_t state, int16_t prev, GuestAddress act) {
    // `prev` is written straight into the current state, so its own init does not run;
    // btlCameraSetState then finds it as the state being left. The boss views choose between
    // gliding and cutting by that previous state, which makes it the main input of most cases.
    c->camState = prev;
    btlCameraSetState(state, act, 0);
    ASSERT_EQ(c->camState, state);
  }
  // Advances the camera through btlCameraUpdate. Tests that need a state's update body to run call
  // btlCameraMain instead.
  void frames(int n) {
    for (int i = 0; i < n; ++i) btlCameraUpdate(c);
  }
  // A move from the current pose to `eye` looking at `look` over `length`: the curve runs from the
  // camera's pose to that pose, and frame by frame the camera closes in, still on its way two
  // frames before 30 x length and there one frame after.
  void expect_glide(double length, const float* eye, const float* look, const char* what) {
    // The keys sit in a ring of four, hence the masks: with keyIndex 3 and two keys, the first is
    // slot 3 and the last is slot 0. The duration counts 60 per second while a frame covers a
    // thirtieth. A length of 1.25 gives a duration of 75 and an end at frame 38 (37.5 rounded up),
    // so the approach is checked through frame 36 and the arrival at frame 39.
    const BtlCameraCurve& k = c->curve;
    // Inside a helper, a fatal check returns from the helper alone; the calling test goes on with
    // its next case.
    ASSERT_GE(k.keyCount, 2) << what;
    const BtlCameraPose& first = k.keys[k.keyIndex & 3];
    const BtlCameraPose& last = k.keys[(k.keyIndex + k.keyCount - 1) & 3];
    EXPECT_LT(dist3(first.pos, c->camPos), 1e-4) << what << ": starts where the camera stands";
    EXPECT_LT(dist3(last.pos, eye), 1e-4) << what;
    EXPECT_LT(aim_error(last.rot, last.pos, look), 1e-3) << what;
    EXPECT_FLOAT_EQ(k.duration, static_cast<float>(60.0 * length)) << what;
    const int end = static_cast<int>(std::ceil(30.0 * length));
    double before = dist3(c->camPos, eye);
    // Requires the distance to shrink on each frame, so a path that overshoots, pauses or swings
    // away fails even if it ends in the right place.
    for (int i = 1; i <= end - 2; ++i) {
      frames(1);
      const double now = dist3(c->camPos, eye);
      EXPECT_LT(now, before) << what << ": closes in at frame " << i;
      before = now;
    }
    EXPECT_GT(before, 0.5) << what << ": still moving at frame " << end - 2;
    frames(3);
    EXPECT_LT(dist3(c->camPos, eye), 0.5) << what << ": at the end by frame " << end + 1;
  }
  // The view is at `eye` looking at `look` from the next frame on.
  void expect_cut(const float* eye, const float* look, const char* what) {
    // One frame suffices for a cut. The ten frames after it show that no leftover curve carries
    // the view away again.
    frames(1);
    EXPECT_LT(dist3(c->camPos, eye), 1e-4) << what;
    EXPECT_LT(aim_error(c->camRot, c->camPos, look), 1e-3) << what;
    frames(10);
    EXPECT_LT(dist3(c->camPos, eye), 1e-4) << what << ": stays";
  }
  // Unit u's enemy data unit (enemy id = its charId), with or without the table's camera flag.
  void enemy_data(BtlUnit* u, int i, bool flag) {
    // The unit's charId must be set before this call, because it selects the table row and is also
    // what the data unit is initialised with. The row's flags are overwritten both ways, so an
    // earlier case's flag does not linger for the same id.
    qz_guest_ptr<DatEnemyRow>(kEnemyRows + sizeof(DatEnemyRow) * u->charId)->flags = flag ? kDatEnemyCameraFlag : 0;
    const GuestAddress d = kDatUnits + 0x100u * static_cast<uint32_t>(i);
    std::memset(qz_g2h(d), 0, sizeof(DatUnit));
    datUnitInit(qz_guest_ptr<DatUnit>(d), 1, u->charId);
    u->datUnit = d;
  }
  GuestAddress attack_target_field() { return qz_guest_read32(qz_h2g(c) + kBtlCamAttackTarget); }
  // The flag is the low half of scratch word +100. The high half belongs to something else and is
  // checked separately in the attack state test.
  uint16_t attack_std() { return static_cast<uint16_t>(btlBossScratch(btlBossRecord(), 100)); }
  // The boss framer's shot marking: radius 50, from the actor's position.
  std::vector<GeomCall> framer_calls() const {
    // Filters on radius 50 together with mode 51 or 3. The radius matters because the standard
    // occlusion pass also marks with mode 51, and without it both would be counted as the boss
    // framer.
    std::vector<GeomCall> out;
    for (const GeomCall& g : geom_calls)
      if (g.r == 50.0f && (g.mode == 51 || g.mode == 3)) out.push_back(g);
    return out;
  }
  // The first and last keys use the same ring arithmetic as expect_glide. Both functions return
  // references into the live curve, so a pose that must survive the next state entry has to be
  // copied, as the OWN test does with `built`.
  const BtlCameraPose& first_key() const { return c->curve.keys[c->curve.keyIndex & 3]; }
  const BtlCameraPose& last_key() const {
    return c->curve.keys[(c->curve.keyIndex + c->curve.keyCount - 1) & 3];
  }
  void set_encounter(uint16_t id) { qz_guest_ptr<DatUnitGenus>(kGenus)->encounter = id; }
  void use_set(int16_t set) { btlBossRecord()->cameraSet = set; }
  // The phase selects which point of a two-point table is shown, so cases with phase 1 expect
  // point(table, 1).
  void set_phase(int p) { btlBossScratch(btlBossRecord(), 64) = static_cast<uint32_t>(p); }

  // Being a member, this scope is in force before SetUp runs and ends after TearDown, so planting,
  // camera code and checks share one float mode.
  QzpcEeFloatModeScope mode_;
  BtlCameraFrameCalls calls_{};
  BtlCameraGeomCalls geom_calls_{};
  BtlWork* w = nullptr;
  BtlCameraWork* c = nullptr;
};

// Walks each set over the full range of states through the same lookup the camera uses. A null
// entry means the standard state applies. Otherwise the words found in guest memory must resolve
// to exactly the host bodies listed in set_rows.
TEST_F(BtlCameraBossTest, EachSetBindsTheBossBodiesOfItsStatesAndLeavesTheOthersStandard) {
  const std::vector<SetRow> rows = set_rows();
  for (int16_t set = 0; set < 3; ++set) {
    use_set(set);
    for (int32_t state = 0; state < kBtlCameraStateCount; ++state) {
      const void* want[2] = {nullptr, nullptr};
      for (const SetRow& r : rows)
        if (r.state == state) want[0] = r.fn[set][0], want[1] = r.fn[set][1];
      const BtlCameraStateEntry* e = btlBossGetCameraStateEntry(state);
      // An entry is expected as soon as either word is filled. With both empty the lookup must
      // return null and not an entry of zeros.
      if (!want[0] && !want[1]) {
        EXPECT_EQ(e, nullptr) << "set " << set << " state " << state << " is standard";
        continue;
      }
      ASSERT_NE(e, nullptr) << "set " << set << " state " << state;
      const GuestAddress words[2] = {e->init, e->update};
      for (int k = 0; k < 2; ++k) {
        // An init without an update is a normal case, as for state 9 in set 0. The empty word must
        // read 0, since a stray binding there would run a foreign update on each frame.
        if (!want[k]) {
          EXPECT_EQ(words[k], 0u) << "set " << set << " state " << state << " word " << k << " stays empty";
          continue;
        }
        const void* host = nullptr;
        FnSignature sig{};
        ASSERT_TRUE(qz_fn_find(words[k], &host, &sig)) << "set " << set << " state " << state << " word " << k;
        EXPECT_EQ(host, want[k]) << "set " << set << " state " << state << " word " << k;
      }
    }
  }
}

// For a party member the move is short after the command view (28) or the target view (29) and
// long after 9, 18 or 31. For an enemy it is reversed: short after 18 or 31, long after 2, 28 or
// 29. Without an action, or with an action that has no unit, the rule answers long.
TEST_F(BtlCameraBossTest, TheLongMoveRuleLooksAtTheActorsSideAndThePreviousState) {
  BtlUnit* party = unit(0, kBtlSideParty, 0, 0, -400);
  BtlUnit* enemy = unit(1, kBtlSideEnemy, 0, 0, 400);
  const GuestAddress pa = action(0, party), ea = action(1, enemy), none = action(2, nullptr);
  struct Case {
    GuestAddress act;
    int16_t prev;
    int32_t want;
  };
  const Case cases[] = {{0, 28, 1},  {none, 28, 1}, {pa, 28, 0}, {pa, 29, 0}, {pa, 18, 1}, {pa, 31, 1}, {pa, 9, 1},
                        {ea, 18, 0}, {ea, 31, 0},   {ea, 28, 1}, {ea, 29, 1}, {ea, 2, 1}};
  for (const Case& k : cases) {
    // The rule reads just these two camera fields here, so they are set directly and no state is
    // entered.
    c->camParam = k.act;
    c->camPrevState = k.prev;
    EXPECT_EQ(btlBossCameraIsLongMove(c), k.want) << std::hex << k.act << std::dec << " after " << k.prev;
  }
}

// States 2, 29 and 34 lead to a glide of 1.25 seconds with no crossfade or marking. The other
// previous states cut with a crossfade of 8 and one marking of mode 64 without points.
// Independently of that, an enemy on the field carrying the command status switches the view to
// the status table.
TEST_F(BtlCameraBossTest, TheCommandViewGlidesAfterTheOpeningTargetOrOrderAndCutsOtherwise) {
  BtlUnit* hero = unit(0, kBtlSideParty, 0, 0, -400);
  BtlUnit* on_field = unit(1, kBtlSideEnemy, 0, 0, 400);
  BtlUnit* off_field = unit(2, kBtlSideEnemy, 200, 0, 400);
  const GuestAddress act = action(0, hero);
  enum Status { kNone, kOnField, kOffField };
  struct Case {
    int16_t prev;
    Status status;
    int phase;
    uint32_t table;
    bool glide;
  };
  const Case cases[] = {
      {2, kNone, 0, kBtlBossDataCommand, true},          {29, kNone, 1, kBtlBossDataCommand, true},
      {34, kOnField, 0, kBtlBossDataCommandStatus, true}, {9, kNone, 0, kBtlBossDataCommand, false},
      {30, kOnField, 1, kBtlBossDataCommandStatus, false}, {0, kOffField, 0, kBtlBossDataCommand, false},
  };
  for (const Case& k : cases) {
    // Outside its own case the enemy on the field still carries a non-zero status word, 0x80000.
    // That shows the choice depends on the particular status and not on having a status at all.
    give_status(on_field, 1, k.status == kOnField ? kBtlBossCamCommandStatus : 0x80000u);
    give_status(off_field, 2, k.status == kOffField ? kBtlBossCamCommandStatus : 0);
    // Takes the third unit off the field while it stays in the enemy list, so in the last case its
    // status must be ignored and the plain command table used.
    off_field->options = 0;
    set_phase(k.phase);
    camera_rest(900, 400, 900);
    geom_calls.clear();
    crossfades.clear();
    enter(kBtlCamCommand, k.prev, act);
    const BtlBossCameraPoint& n = point(k.table, k.phase);
    const std::string what = "after " + std::to_string(k.prev);
    if (k.glide) {
      EXPECT_TRUE(crossfades.empty()) << what;
      EXPECT_TRUE(geom_calls.empty()) << what;
      expect_glide(1.25, n.eye, n.look, what.c_str());
    } else {
      EXPECT_EQ(crossfades, std::vector<int32_t>{8}) << what;
      ASSERT_EQ(geom_calls.size(), 1u) << what;
      EXPECT_EQ(geom_calls[0].action, act);
      EXPECT_FALSE(geom_calls[0].points);
      EXPECT_EQ(geom_calls[0].r, 0.0f);
      EXPECT_EQ(geom_calls[0].mode, 64);
      expect_cut(n.eye, n.look, what.c_str());
    }
  }
}

// Enemy targets, party targets and a mixture each have their own point table, and an action
// without targets falls to the mixed one. After 28, 2 or 34 the view glides for one second; after
// 9, 30 or 0 it cuts and marks with mode 64.
TEST_F(BtlCameraBossTest, TheTargetViewPicksItsPointsByTheTargetedSides) {
  BtlUnit* hero = unit(0, kBtlSideParty, 0, 0, -400);
  BtlUnit* ally = unit(1, kBtlSideParty, 200, 0, -400);
  BtlUnit* enemy = unit(2, kBtlSideEnemy, 0, 0, 400);
  const GuestAddress ally_act = action(1, ally), enemy_act = action(2, enemy);
  struct Case {
    int16_t prev;
    std::vector<GuestAddress> targets;
    int phase;
    uint32_t table;
    bool glide;
  };
  const Case cases[] = {
      {28, {enemy_act}, 0, kBtlBossDataTargetEnemies, true},
      {2, {ally_act}, 1, kBtlBossDataTargetParty, true},
      {34, {ally_act, enemy_act}, 0, kBtlBossDataTargetMixed, true},
      {9, {enemy_act}, 1, kBtlBossDataTargetEnemies, false},
      {30, {ally_act}, 0, kBtlBossDataTargetParty, false},
      {0, {}, 0, kBtlBossDataTargetMixed, false},
  };
  for (const Case& k : cases) {
    // Rebuilds the hero's action in the same slot for each case, so the target list of the case
    // before is wiped.
    const GuestAddress act = action(0, hero, k.targets);
    set_phase(k.phase);
    camera_rest(-900, 400, 900);
    geom_calls.clear();
    enter(29, k.prev, act);
    const BtlBossCameraPoint& n = point(k.table, k.phase);
    const std::string what = "after " + std::to_string(k.prev) + ", " + std::to_string(k.targets.size()) + " targets";
    EXPECT_TRUE(crossfades.empty()) << what << ": the target view never crossfades";
    if (k.glide) {
      EXPECT_TRUE(geom_calls.empty()) << what;
      expect_glide(1.0, n.eye, n.look, what.c_str());
    } else {
      ASSERT_EQ(geom_calls.size(), 1u) << what;
      EXPECT_EQ(geom_calls[0].mode, 64);
      expect_cut(n.eye, n.look, what.c_str());
    }
  }
}

// Sets 0 and 1 place the camera during the init itself, which is why the pose is checked before
// the first frame. Set 2 binds state 30 to the command body, so entering it from 9 gives that
// view's cut and its crossfade.
TEST_F(BtlCameraBossTest, FreeAndResetShowTheFreePointAtOnceAndSetTwoTakesTheCommandViewInstead) {
  const BtlBossCameraPoint& n = point(kBtlBossDataFree, 0);
  for (int16_t set : {0, 1}) {
    for (int32_t state : {30, 31}) {
      use_set(set);
      camera_rest(700, 500, -700);
      enter(state, 28, 0);
      EXPECT_LT(dist3(c->camPos, n.eye), 1e-4) << set << " " << state << ": in place before any frame";
      EXPECT_LT(aim_error(c->camRot, c->camPos, n.look), 1e-3);
      expect_cut(n.eye, n.look, "free");
    }
  }
  use_set(2);
  set_phase(0);
  camera_rest(700, 500, -700);
  enter(30, 9, 0);
  // Nothing cleared the recorder since SetUp, so finding a single 8 also proves that the
  // eight-fold free and reset checks above started no crossfade.
  EXPECT_EQ(crossfades, std::vector<int32_t>{8});
  expect_cut(point(kBtlBossDataCommand, 0).eye, point(kBtlBossDataCommand, 0).look, "set 2 free");
}

// The three sets bind the same order body and share its one point. The glide of 0.75 seconds has a
// duration of 45 and ends at frame 23.
TEST_F(BtlCameraBossTest, TheOrderViewGlidesToTheOrderPoint) {
  for (int16_t set : {0, 1, 2}) {
    use_set(set);
    camera_rest(300, 250, -300);
    enter(34, 28, 0);
    const BtlBossCameraPoint& n = point(kBtlBossDataOrder, 0);
    expect_glide(0.75, n.eye, n.look, "order");
  }
}

// The views draw once from a range of 2 and use the result to pick the first or second move of
// their pair. Running one frame and then the move's full frame count carries the curve just past
// its end.
TEST_F(BtlCameraBossTest, TheWholeFieldAndEnemySideViewsPlayTheRolledMoveAndRollOnceEachTime) {
  struct Case {
    int32_t state;
    int32_t roll;
    uint32_t move;
  };
  const Case cases[] = {{37, 0, kBtlBossDataAllMoves},
                        {37, 1, kBtlBossDataAllMoves + 52},
                        {38, 0, kBtlBossDataEnemyAllMoves},
                        {38, 1, kBtlBossDataEnemyAllMoves + 52}};
  for (const Case& k : cases) {
    rolls = {k.roll};
    roll_ranges.clear();
    camera_rest(0, 900, 0);
    enter(k.state, 28, 0);
    EXPECT_EQ(roll_ranges, std::vector<int32_t>{2});
    const auto* m = qz_guest_ptr<BtlBossCameraMove>(kBossData + k.move);
    frames(1);
    // A loose bound, because one frame of travel has already happened. The longest step on average
    // is in the 30-frame move: about 831 units of path, or roughly 28 per frame.
    EXPECT_LT(dist3(c->camPos, m->startEye), 60.0) << k.state << ": starts at the move's start";
    frames(m->frames);
    EXPECT_LT(dist3(c->camPos, m->endEye), 0.01) << k.state << " " << k.roll;
    EXPECT_LT(aim_error(c->camRot, c->camPos, m->endLook), 1e-3);
  }
}

// With set 2 the six attack states share one init, which needs neither an action nor a roll. The
// three approach states must leave the curve unchanged byte for byte, so the camera stays where it
// was put.
TEST_F(BtlCameraBossTest, SetTwoPlaysOneFixedMoveForEveryAttackAndLeavesApproachesAlone) {
  use_set(2);
  const auto* m = qz_guest_ptr<BtlBossCameraMove>(kBtlBossCamSet2AttackMove);
  for (int32_t state = 10; state <= 15; ++state) {
    camera_rest(0, 900, 0);
    enter(state, 9, 0);
    frames(1);
    EXPECT_LT(dist3(c->camPos, m->startEye), 60.0) << state;
    frames(m->frames);
    EXPECT_LT(dist3(c->camPos, m->endEye), 0.01) << state;
  }
  const float rest[3] = {123, 456, -789};
  for (int32_t state = 18; state <= 20; ++state) {
    camera_rest(rest[0], rest[1], rest[2]);
    const BtlCameraCurve before = c->curve;
    enter(state, 9, 0);
    EXPECT_EQ(std::memcmp(&before, &c->curve, sizeof before), 0) << state;
    frames(20);
    EXPECT_LT(dist3(c->camPos, rest), 1e-4) << state;
  }
}

// Enters from state 2, after which the command, target and order views would normally glide. With
// the data block address at 0 the init must leave the curve alone, so five frames later the camera
// still stands at its rest position.
TEST_F(BtlCameraBossTest, WithoutBossDataTheFixedViewsLeaveTheCameraWhereItIs) {
  btlBossRecord()->cameraBlock = 0;
  const float rest[3] = {11, 22, 33};
  for (int32_t state : {28, 29, 30, 34, 37}) {
    camera_rest(rest[0], rest[1], rest[2]);
    enter(state, 2, 0);
    frames(5);
    EXPECT_LT(dist3(c->camPos, rest), 1e-4) << state;
  }
}

// Units start out facing +z, and the enemy stands at z = 600 with the attacker at the origin, so a
// turned target looks along -z. The ally, although counted, and the uncounted enemy have to keep
// +z.
TEST_F(BtlCameraBossTest, APartyLongAttackTurnsOnlyItsEnemyTargetsTowardTheAttacker) {
  BtlUnit* hero = unit(0, kBtlSideParty, 0, 0, 0);
  BtlUnit* ally = unit(1, kBtlSideParty, 300, 0, 0);
  BtlUnit* enemy = unit(2, kBtlSideEnemy, 0, 0, 600);
  BtlUnit* behind = unit(3, kBtlSideEnemy, 0, 0, 900);
  const GuestAddress targets[] = {action(1, ally), action(2, enemy), action(3, behind)};
  const GuestAddress act = action(0, hero, {targets[0], targets[1], targets[2]});
  btl_action_at(act)->command.targetCount = 2;  // the third is not among the counted targets
  enter(11, 9, act);
  double d[3];
  look_dir(enemy->rot, d);
  EXPECT_LT(d[2], -0.99) << "the enemy target faces the hero";
  look_dir(ally->rot, d);
  EXPECT_GT(d[2], 0.99) << "a party target keeps its facing";
  look_dir(behind->rot, d);
  EXPECT_GT(d[2], 0.99) << "an uncounted target keeps its facing";

  // An enemy's long attack turns nobody.
  BtlUnit* hero2 = unit(4, kBtlSideParty, 0, 0, -300);
  const GuestAddress enemy_act = action(4, enemy, {action(5, hero2)});
  enter(11, 9, enemy_act);
  look_dir(hero2->rot, d);
  EXPECT_GT(d[2], 0.99);
}

TEST_F(BtlCameraBossTest, TheAttackLookPointsFollowEachBossEnemysHeightShares) {
  struct Case {
    int attacker_side;
    uint16_t attacker_id;
    int target_side;
    uint16_t target_id;
    float ay, by, m;  // animation centres at y 100, heights 200, height rate 0.3
  };
  const Case cases[] = {
      {0, 2, 1, 260, 190, -10, 5},  {0, 2, 1, 261, 160, 70, 4.5}, {0, 2, 1, 262, 190, 40, 4.5},
      {0, 2, 1, 285, 200, 68, 6},   {0, 2, 1, 269, 160, 80, 4},   {0, 2, 1, 300, 120, 99, 4},
      {1, 260, 0, 2, 0, 170, 6.5},  {1, 259, 0, 2, 50, 220, 5.5}, {1, 266, 0, 2, 50, 170, 6},
      {1, 300, 0, 2, 110, 200, 5.5}, {1, 260, 1, 261, 100, 100, 4.5},
  };
  int i = 0;
  for (const Case& k : cases) {
    // Each case takes two fresh unit indices, so the earlier units may stay in the lists and
    // nothing needs clearing between cases.
    BtlUnit* a = unit(2 * i, k.attacker_side, 0, 0, 0);
    BtlUnit* b = unit(2 * i + 1, k.target_side, 0, 0, 500);
    a->charId = k.attacker_id;
    b->charId = k.target_id;
    float pa[3], pb[3];
    const float m = func_002e6130(a, b, pa, pb);
    EXPECT_NEAR(pa[1], k.ay, 1e-3) << k.attacker_id << " on " << k.target_id;
    EXPECT_NEAR(pb[1], k.by, 1e-3) << k.attacker_id << " on " << k.target_id;
    EXPECT_EQ(m, k.m) << k.attacker_id << " on " << k.target_id;
    ++i;
  }
}

// An enemy that has another enemy among its targets, or a member whose attack stumbles, gets no
// boss or standard shot. The boss framer serves flagged enemies attacking the party and members
// attacking enemies. The remaining two cases, an unflagged enemy on the party and a member on a
// member, use the standard shot, which is recognised by the low half of scratch +100 and the
// recorded target.
TEST_F(BtlCameraBossTest, TheBossAttackStateChoosesTheStandardShotTheBossFramerOrNothing) {
  enum Path { kNothing, kStandard, kFramer };
  struct Case {
    const char* what;
    int actor_side;
    std::vector<int> target_sides;
    bool flag, stumble;
    Path want;
  };
  const Case cases[] = {
      {"an enemy on an enemy", 1, {1}, true, false, kNothing},
      {"an enemy on both sides", 1, {0, 1}, false, false, kNothing},
      {"a flagged enemy on the party", 1, {0}, true, false, kFramer},
      {"an unflagged enemy on the party", 1, {0}, false, false, kStandard},
      {"a member on a member", 0, {0}, false, false, kStandard},
      {"a member on an enemy", 0, {1}, false, false, kFramer},
      {"a member's stumbled attack", 0, {1}, false, true, kNothing},
  };
  for (const Case& k : cases) {
    // Clears eight unit slots and empties both lists, so that units of the previous case do not
    // count as being on the field.
    std::memset(qz_g2h(kUnits), 0, 0x8000);
    w->unitLists[0] = w->unitLists[1] = {0, 0};
    BtlUnit* actor = unit(0, k.actor_side, 0, 0, k.actor_side ? 600 : -600);
    actor->charId = k.actor_side ? 300 : 2;
    if (k.actor_side) enemy_data(actor, 0, k.flag);
    std::vector<GuestAddress> targets;
    for (size_t t = 0; t < k.target_sides.size(); ++t) {
      BtlUnit* u = unit(1 + static_cast<int>(t), k.target_sides[t], 200.0f * t, 0, k.target_sides[t] ? 600 : -600);
      u->charId = k.target_sides[t] ? 301 : 3;
      targets.push_back(action(1 + static_cast<int>(t), u));
    }
    // The stumble is read from the result of the target's action, not from the attacker's own.
    if (k.stumble) {
      BtlResultBlock& r = btl_action_at(targets[0])->result;
      r.entryCount = 1;
      r.entries[0].flags = kBtlHitStumble;
    }
    const GuestAddress act = action(0, actor, targets);
    camera_rest(0, 300, -1500);
    // Starts the low half at 1 so that the cases expecting 0 prove it was written, and fills the
    // high half so that a write of the full word would show.
    btlBossScratch(btlBossRecord(), 100) = 0xABCD0001u;
    geom_calls.clear();
    // A leftover target from the previous case would otherwise pass for one recorded by this
    // entry.
    qz_guest_write32(qz_h2g(c) + kBtlCamAttackTarget, 0);
    const BtlCameraCurve before = c->curve;
    enter(10, 9, act);
    EXPECT_EQ(btlBossScratch(btlBossRecord(), 100) >> 16, 0xABCDu) << k.what << ": only the u16 is written";
    EXPECT_EQ(attack_std(), k.want == kStandard ? 1 : 0) << k.what;
    EXPECT_EQ(attack_target_field(), k.want == kStandard ? targets[0] : 0u) << k.what;
    EXPECT_EQ(framer_calls().size(), k.want == kFramer ? 1u : 0u) << k.what;
    if (k.want == kNothing) {
      EXPECT_EQ(std::memcmp(&before, &c->curve, sizeof before), 0) << k.what;
    }
    // The update runs the standard occlusion pass only behind the standard shot.
    geom_calls.clear();
    btlCameraMain();
    // The boss framer can mark with mode 0x33 (51) as well, so the radius is what tells the
    // standard occlusion pass from it.
    const bool occlusion = !geom_calls.empty() && geom_calls[0].mode == 0x33 && geom_calls[0].r != 50.0f;
    EXPECT_EQ(occlusion, k.want == kStandard) << k.what;
  }
}

// The framer is called directly, three times for the same pair. The first call yields the end
// pose, the second starts from that pose and so needs no turn, and the third starts from it turned
// by a half circle.
TEST_F(BtlCameraBossTest, TheBossFramerCutsBeyondAQuarterTurnAndGlidesWithin) {
  BtlUnit* hero = unit(0, kBtlSideParty, 0, 0, -300);
  hero->charId = 2;
  BtlUnit* boss = unit(1, kBtlSideEnemy, 100, 0, 300);
  boss->charId = 260;
  const GuestAddress act = action(0, hero, {action(1, boss)});
  camera_rest(0, 300, 2000);
  c->camParam = act;
  func_002e6a20(c, 1.0f);
  const BtlCameraCurve& k = c->curve;
  // A copy, because the later calls rewrite the curve that `k` refers to.
  const BtlCameraPose end = k.keys[(k.keyIndex + k.keyCount - 1) & 3];
  EXPECT_GE(end.pos[1], 22.5f);
  EXPECT_GE(dist3(end.pos, hero->pos), 100.0) << "never closer than 100";
  // From the end pose the same framing needs no turn: it glides, hiding with mode 51.
  std::memcpy(c->camPos, end.pos, 12);
  std::memcpy(c->camRot, end.rot, 16);
  geom_calls.clear();
  func_002e6a20(c, 1.0f);
  auto calls = framer_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].mode, 51);
  EXPECT_EQ(calls[0].action, act);
  EXPECT_LT(dist3(calls[0].a, hero->pos), 1e-4) << "marked from the actor's position";
  EXPECT_LT(dist3(calls[0].b, end.pos), 1e-4) << "marked up to the end position";
  EXPECT_FLOAT_EQ(c->curve.duration, 60.0f);
  // Turned half round from it: the view cuts to the end pose and hides with mode 3.
  const float* q = end.rot;
  // This is the end rotation combined with a half turn about the camera's own up axis. Its dot
  // product with the end rotation is -xz + yw + xz - yw = 0, which means an angle of pi, well past
  // a quarter turn.
  const float flipped[4] = {-q[2], q[3], q[0], -q[1]};
  std::memcpy(c->camPos, end.pos, 12);
  std::memcpy(c->camRot, flipped, 16);
  geom_calls.clear();
  func_002e6a20(c, 1.0f);
  calls = framer_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].mode, 3);
  // A cut is expressed as a curve whose first key already equals its last, so the view jumps there
  // instead of travelling.
  EXPECT_LT(dist3(k.keys[k.keyIndex & 3].pos, end.pos), 1e-4) << "the move starts at its end pose";
  EXPECT_LT(std::fabs(double(k.keys[k.keyIndex & 3].rot[3]) - end.rot[3]), 1e-5);
}

// Entering the state merely stores the target action in scratch word +96. The framing is done by
// the update, which builds a new 0.65-second move on each call while there is one target and it is
// still the stored one.
TEST_F(BtlCameraBossTest, AFlaggedEnemysDownAttackFollowsThePairUntilItsTargetsChange) {
  BtlUnit* boss = unit(0, kBtlSideEnemy, 0, 0, 600);
  boss->charId = 300;
  enemy_data(boss, 0, true);
  BtlUnit* hero = unit(1, kBtlSideParty, 0, 0, -300);
  BtlUnit* ally = unit(2, kBtlSideParty, 300, 0, -300);
  const GuestAddress hero_act = action(1, hero), ally_act = action(2, ally);
  const GuestAddress act = action(0, boss, {hero_act});
  camera_rest(0, 300, -1500);
  enter(13, 9, act);
  EXPECT_EQ(btlBossScratch(btlBossRecord(), 96), hero_act);
  EXPECT_TRUE(framer_calls().empty()) << "the flagged enemy's init frames nothing";
  for (int frame = 0; frame < 3; ++frame) {
    geom_calls.clear();
    btlCameraMain();
    EXPECT_EQ(framer_calls().size(), 1u) << "frame " << frame;
    EXPECT_FLOAT_EQ(c->curve.duration, 39.0f) << "0.65 seconds";
  }
  btl_action_at(act)->command.targets[0] = ally_act;
  geom_calls.clear();
  btlCameraMain();
  EXPECT_TRUE(framer_calls().empty()) << "another target: no more following";
  // The original first target is put back, so what differs from the followed situation now is the
  // count of two.
  btl_action_at(act)->command.targets[0] = hero_act;
  btl_action_at(act)->command.targets[1] = ally_act;
  btl_action_at(act)->command.targetCount = 2;
  geom_calls.clear();
  btlCameraMain();
  EXPECT_TRUE(framer_calls().empty()) << "two targets: no more following";
}

// Scratch word +104 holds the running id of the action whose shot was built, and +108 says whether
// that shot was handed over. Entering again with the same id does nothing, a new id builds again,
// and with +108 set the entry repeats the marking alone.
TEST_F(BtlCameraBossTest, OwnIsBuiltOncePerActionAndRepeatsOnlyTheHidingAfterAHandOver) {
  qz_guest_write32(entry_at(0, 9) + 8, 1);  // OWN may be entered again while current
  BtlUnit* hero = unit(0, kBtlSideParty, 0, 0, -400);
  unit(1, kBtlSideEnemy, 0, 0, 400);
  const GuestAddress act = action(0, hero);
  btl_action_at(act)->runningId = 5;
  camera_rest(600, 300, -1200);
  enter(9, 28, act);
  EXPECT_EQ(btlBossScratch(btlBossRecord(), 104), 5u);
  EXPECT_EQ(btlBossScratch(btlBossRecord(), 108), 0u);
  // Copied here, since the rebuild further down overwrites the keys.
  const BtlCameraPose built = last_key();
  frames(10);
  const BtlCameraCurve running = c->curve;
  geom_calls.clear();
  btlCameraSetState(9, act, 0);
  EXPECT_EQ(std::memcmp(&running, &c->curve, sizeof running), 0) << "the running shot is left alone";
  EXPECT_TRUE(geom_calls.empty());
  // A new action builds the shot again.
  btl_action_at(act)->runningId = 6;
  camera_rest(600, 300, -1200);
  btlCameraSetState(9, act, 0);
  EXPECT_LT(dist3(last_key().pos, built.pos), 1e-4) << "the same shot again from the same start";
  EXPECT_EQ(c->curve.time, 0.0f) << "started afresh";
  EXPECT_EQ(btlBossScratch(btlBossRecord(), 104), 6u);
  // After a hand-over, entering again repeats the hiding only.
  btlBossScratch(btlBossRecord(), 108) = 1;
  btlCameraSetState(9, act, 0);
  // The recorder was last cleared before the repeated entry, so a size of 1 also shows that the
  // rebuild for id 6 marked nothing.
  ASSERT_EQ(geom_calls.size(), 1u);
  EXPECT_EQ(geom_calls[0].mode, 8);
  EXPECT_TRUE(orbit_args.empty());
}

TEST_F(BtlCameraBossTest, AnEnemysOwnKeepsTheEyeAndTurnsLiftingItOverTheEnemyGroup) {
  BtlUnit* boss = unit(0, kBtlSideEnemy, 0, 0, 400);
  boss->height = 600.0f;
  unit(1, kBtlSideParty, 0, 0, -400);
  const GuestAddress act = action(0, boss);
  float top = 0;
  // The top is measured with the same function on the same units, so the expected height follows
  // the planted bodies and not a fixed number.
  btlUnitGetGroupBounds(2, 1, nullptr, &top, nullptr, 1);
  ASSERT_GT(top, 0.0f);
  struct Case {
    float eye_y;
    int16_t prev;
    float length;
  };
  const Case cases[] = {{50, 31, 1.25f}, {2000, 18, 1.25f}, {50, 28, 2.5f}};
  for (const Case& k : cases) {
    camera_rest(-800, k.eye_y, -900);
    enter(9, k.prev, act);
    const float want_y = k.eye_y < 1.25f * top ? 1.25f * top : k.eye_y;
    EXPECT_FLOAT_EQ(last_key().pos[0], -800.0f);
    EXPECT_FLOAT_EQ(last_key().pos[1], want_y) << k.eye_y;
    EXPECT_FLOAT_EQ(last_key().pos[2], -900.0f);
    const float centre[3] = {0, 100, 400};
    EXPECT_LT(aim_error(last_key().rot, last_key().pos, centre), 1e-3);
    EXPECT_FLOAT_EQ(c->curve.duration, 60.0f * k.length) << k.prev;
  }
}

// The shoulder point is the position plus 0.45 of the height, here y = 90. The eye lies beyond it
// at 5.5 radii over the tangent of half the view angle: 275 / 0.364, about 755.6.
TEST_F(BtlCameraBossTest, APartyMembersOwnLooksOverItsShoulderTowardTheEnemies) {
  BtlUnit* hero = unit(0, kBtlSideParty, 100, 0, -400);
  unit(1, kBtlSideEnemy, -300, 0, 500);
  const GuestAddress act = action(0, hero);
  camera_rest(0, 300, -1500);
  enter(9, 29, act);
  const float a[3] = {100, 0.45f * 200.0f, -400};
  const double dist = 5.5 * 50.0 / std::tan(0.5 * 0.6981317);
  EXPECT_NEAR(dist3(last_key().pos, a), dist, 0.05);
  EXPECT_LT(aim_error(last_key().rot, last_key().pos, a), 1e-3) << "the actor's shoulder point is in line";
  EXPECT_LT(last_key().pos[2], a[2]) << "the eye stands behind the actor, away from the enemies";
  EXPECT_FLOAT_EQ(c->curve.duration, 75.0f) << "short after TARGET";
  // It looks toward the ground point 65% of the way from the enemies' centre to the actor.
  const double t[3] = {-300 + 0.65 * 400, 0, 500 + 0.65 * -900};
  const double at = dist3(a, std::array<float, 3>{float(t[0]), float(t[1]), float(t[2])}.data());
  const float eye[3] = {float(a[0] + (a[0] - t[0]) / at * dist), float(a[1] + (a[1] - t[1]) / at * dist),
                        float(a[2] + (a[2] - t[2]) / at * dist)};
  EXPECT_LT(dist3(last_key().pos, eye), 0.05);
}

// Previous state 2 makes the move long on either side, and the low limit makes the turn too big.
// The shot then goes to the orbit call, is marked with mode 8, and sets scratch +108. A flagged
// enemy gets the closer pair of distances, 2.25 and 2.0, and the others get 3.15 and 2.85.
TEST_F(BtlCameraBossTest, ALongOwnBeyondTheTurnLimitIsHandedOver) {
  put_f32(kBtlCamTurnLimit, 0.1f);
  struct Case {
    int side;
    bool flag;
    std::vector<float> orbit;
  };
  const Case cases[] = {{1, true, {2.25f, 2.0f}}, {1, false, {3.15f, 2.85f}}, {0, false, {3.15f, 2.85f}}};
  for (const Case& k : cases) {
    std::memset(qz_g2h(kUnits), 0, 0x4000);
    w->unitLists[0] = w->unitLists[1] = {0, 0};
    BtlUnit* actor = unit(0, k.side, 0, 0, k.side ? 400 : -400);
    actor->charId = k.side ? 300 : 2;
    if (k.side) enemy_data(actor, 0, k.flag);
    unit(1, 1 - k.side, 0, 0, k.side ? -400 : 400);
    const GuestAddress act = action(0, actor);
    btl_action_at(act)->runningId = 7;
    camera_rest(1200, 300, 0);  // looking along +z, far from either shot
    orbit_args.clear();
    geom_calls.clear();
    enter(9, 2, act);
    ASSERT_EQ(orbit_args.size(), 1u) << k.side << k.flag;
    EXPECT_EQ(orbit_args[0], k.orbit);
    ASSERT_EQ(geom_calls.size(), 1u);
    EXPECT_EQ(geom_calls[0].mode, 8);
    EXPECT_EQ(btlBossScratch(btlBossRecord(), 108), 1u);
  }
}

// The two viewpoints are eye and look pairs at a stride of 16 bytes, with eyes at x = 500 and x =
// -500. The move runs from one to the other over five seconds and sets scratch +108. The special
// case needs enemy 241 as the actor; id 242 in the same encounter gets the usual OWN.
TEST_F(BtlCameraBossTest, Encounter1B4FramesEnemy241BetweenItsTwoFixedViewpoints) {
  set_encounter(0x1B4);
  for (uint32_t k = 0; k < 2; ++k) {
    put_vec(kBtlBossCam1B4OwnEyes + 16 * k, 500.0f - 1000.0f * k, 200, -800);
    put_vec(kBtlBossCam1B4OwnLooks + 16 * k, 0, 150.0f + 50.0f * k, 400);
  }
  const float* eye[2] = {static_cast<const float*>(qz_g2h(kBtlBossCam1B4OwnEyes)),
                         static_cast<const float*>(qz_g2h(kBtlBossCam1B4OwnEyes + 16))};
  const float* look[2] = {static_cast<const float*>(qz_g2h(kBtlBossCam1B4OwnLooks)),
                          static_cast<const float*>(qz_g2h(kBtlBossCam1B4OwnLooks + 16))};
  BtlUnit* boss = unit(0, kBtlSideEnemy, 0, 0, 400);
  boss->charId = 241;
  const GuestAddress act = action(0, boss);
  enter(9, 28, act);
  // The test does not fix which viewpoint comes first: it finds the one the move starts from and
  // requires the other one at the end.
  const int s = dist3(first_key().pos, eye[0]) < 1e-4 ? 0 : 1;
  EXPECT_LT(dist3(first_key().pos, eye[s]), 1e-4);
  EXPECT_LT(aim_error(first_key().rot, eye[s], look[s]), 1e-3);
  EXPECT_LT(dist3(last_key().pos, eye[1 - s]), 1e-4) << "ends at the other viewpoint";
  EXPECT_LT(aim_error(last_key().rot, eye[1 - s], look[1 - s]), 1e-3);
  EXPECT_FLOAT_EQ(c->curve.duration, 300.0f);
  EXPECT_EQ(btlBossScratch(btlBossRecord(), 108), 1u);
  // Any other enemy gets the ordinary boss OWN.
  boss->charId = 242;
  // A new running id, because OWN builds its shot once per action and the same unit acts again
  // here.
  btl_action_at(act)->runningId = 9;
  camera_rest(-800, 900, -900);
  enter(9, 31, act);
  EXPECT_FLOAT_EQ(last_key().pos[0], -800.0f);
  EXPECT_EQ(btlBossScratch(btlBossRecord(), 108), 0u);
}

// When mover and target are on the same side there is no line between opponents to frame. Two
// members get a whole-field move and two enemies get an enemy-side move, with one draw choosing
// within the pair.
TEST_F(BtlCameraBossTest, AnApproachBetweenUnitsOfOneSidePlaysTheWholeSideMove) {
  struct Case {
    int side;
    uint32_t move;
  };
  for (const Case& k : {Case{0, kBtlBossDataAllMoves}, Case{1, kBtlBossDataEnemyAllMoves}}) {
    std::memset(qz_g2h(kUnits), 0, 0x4000);
    w->unitLists[0] = w->unitLists[1] = {0, 0};
    BtlUnit* a = unit(0, k.side, 0, 0, -300);
    BtlUnit* b = unit(1, k.side, 300, 0, -300);
    rolls = {0};
    roll_ranges.clear();
    enter(18, 9, action(0, a, {action(1, b)}));
    EXPECT_EQ(roll_ranges, std::vector<int32_t>{2});
    EXPECT_LT(dist3(last_key().pos, qz_guest_ptr<BtlBossCameraMove>(kBossData + k.move)->endEye), 1e-4) << k.side;
  }
}

// The planted move has 40 frames and the curve counts two per frame, hence the duration of 80.
TEST_F(BtlCameraBossTest, Encounter1B4PlaysItsFixedMoveForAPartyMembersApproach) {
  set_encounter(0x1B4);
  plant_move(kBtlBossCam1B4ApproachMove, 40, 333);
  BtlUnit* hero = unit(0, kBtlSideParty, 0, 0, -300);
  BtlUnit* boss = unit(1, kBtlSideEnemy, 0, 0, 300);
  enter(19, 28, action(0, hero, {action(1, boss)}));
  const auto* m = qz_guest_ptr<BtlBossCameraMove>(kBtlBossCam1B4ApproachMove);
  EXPECT_LT(dist3(first_key().pos, m->startEye), 1e-4);
  EXPECT_LT(dist3(last_key().pos, m->endEye), 1e-4);
  EXPECT_FLOAT_EQ(c->curve.duration, 80.0f);
}

// The end eye of an approach of `actor` to `target` (the actor on `side`), from the camera at `cam`:
// beside the mover across the line between the two, moved onto the line of sight's foot from the
// mover, out by the fit of its radii and the foot's distance, the look point slid sideways when the
// camera stands on the line's negative side. Units on their cell centres, radius 50, height 200.
std::array<float, 3> approach_end(const BtlUnit& actor, const BtlUnit& target, int side, std::array<double, 3> cam) {
  // The shot is built around the party unit when the sides differ: the mover itself for a member's
  // approach, the target for an enemy's. The look point starts 15% of the way from the other unit
  // toward it. With the member at (0, 0, -500) and the enemy at (150, 0, 400), that is (127.5, 0,
  // 265).
  const BtlUnit& q = side ? target : actor;  // the one the shot is built around
  const BtlUnit& u = side ? actor : target;
  const double pq[3] = {q.pos[0], q.pos[1], q.pos[2]}, pu[3] = {u.pos[0], u.pos[1], u.pos[2]};
  const double hq = pq[1] + 0.5 * q.height, hu = pu[1] + 0.5 * u.height, r = q.radius;
  const double len = std::sqrt((pq[0] - pu[0]) * (pq[0] - pu[0]) + (pq[1] - pu[1]) * (pq[1] - pu[1]) +
                               (pq[2] - pu[2]) * (pq[2] - pu[2]));
  const double d[3] = {(pq[0] - pu[0]) / len, (pq[1] - pu[1]) / len, (pq[2] - pu[2]) / len};
  double x[3] = {pu[0] + d[0] * 0.15 * len, pu[1] + d[1] * 0.15 * len, pu[2] + d[2] * 0.15 * len};
  const double cl = std::hypot(cam[0] - x[0], cam[2] - x[2]);
  // A ground-plane cross product that tells which side of the line the camera is on. For the
  // camera at (900, 350, -1300) and the member case above it is negative, so the eye is put on
  // that side, at x = 74 and z = -512, and the sideways shift further down applies.
  const double s = d[2] * (cam[0] - x[0]) / cl - d[0] * (cam[2] - x[2]) / cl;
  const double k = (side ? 2.5 : 1.5) * r, sign = s < 0 ? -1 : 1;
  double e[3] = {pq[0] + sign * d[2] * k, 0, pq[2] - sign * d[0] * k};
  double f = 2.5;
  // Equal heights do not satisfy hu > hq, so with a member moving the last branch is taken: the
  // eye goes to -10 and the look point up to 10. An enemy mover always takes the first branch and
  // uses the wider fit of 3.5 radii in place of 2.5.
  if (side || hu > hq) {
    e[1] = hq, x[1] -= 0.15 * hu;
    if (side) f = 3.5;
  } else {
    e[1] = pq[1] - 0.1 * hq, x[1] += 0.1 * hu;
  }
  const double vl = std::sqrt((e[0] - x[0]) * (e[0] - x[0]) + (e[1] - x[1]) * (e[1] - x[1]) +
                              (e[2] - x[2]) * (e[2] - x[2]));
  // The direction is taken before the eye is moved onto the foot below. Both the final distance
  // and the sideways shift go along this original line, so the order of these steps matters.
  const double v[3] = {(e[0] - x[0]) / vl, (e[1] - x[1]) / vl, (e[2] - x[2]) / vl};
  // The foot of the mover on the ground line from the look point through the eye.
  const double lx = e[0] - x[0], lz = e[2] - x[2];
  // Projects the unit onto the ground line, t being the fraction of the way from look point to
  // eye. The eye's height is not changed by this. The leftover distance w is added to the fit so
  // that a unit standing off the line still fits the view.
  const double t = ((pq[0] - x[0]) * lx + (pq[2] - x[2]) * lz) / (lx * lx + lz * lz);
  e[0] = x[0] + lx * t, e[2] = x[2] + lz * t;
  const double w = std::hypot(pq[0] - e[0], pq[2] - e[2]);
  const double tan = std::tan(0.5 * 0.6981317), dist = (f * r + w) / tan;
  if (s < 0) {
    // Since tan * dist is just f * r + w, the shift is about 0.273 of that width: with f = 2.5, r
    // = 50 and w near 0 it comes to about 34 units at right angles to the line of sight.
    const double shift = tan * dist * 0.21875 * 1.25, hl = std::hypot(v[0], v[2]);
    e[0] += shift * v[2] / hl, e[2] -= shift * v[0] / hl;
  }
  return {float(e[0] + v[0] * dist), float(std::max(25.0, e[1] + v[1] * dist)), float(e[2] + v[2] * dist)};
}

// Whether the approach cuts depends on who moves and on what came before. A cut starts 200 units
// farther out on the same line of sight and closes in, while a glide starts from where the camera
// stands; both end at the same eye and take 1.5 seconds.
TEST_F(BtlCameraBossTest, ALongApproachCutsFromTwoHundredFartherOutUnderACrossfade) {
  struct Case {
    int mover_side;
    int16_t prev;
    float turn_limit;
    bool cut;
    // Default for the first four cases; the last one gives 19, because it is entered from 18 and
    // the state has to be a different one to be entered anew.
    int32_t state = 18;
  };
  const Case cases[] = {
      {0, 9, 3.2f, true},        // a member's long approach always cuts
      {0, 28, 0.0f, false},      // a member coming from the command view glides
      {1, 9, 3.2f, false},       // an enemy's long approach within the turn limit glides
      {1, 9, 0.0f, true},        // beyond it, it cuts
      {1, 18, 0.0f, false, 19},  // an enemy's short approach (MOVE_TARGET_A after MOVE_TARGET) glides
  };
  for (const Case& k : cases) {
    std::memset(qz_g2h(kUnits), 0, 0x4000);
    w->unitLists[0] = w->unitLists[1] = {0, 0};
    BtlUnit* mover = unit(0, k.mover_side, 0, 0, k.mover_side ? 500 : -500);
    BtlUnit* target = unit(1, 1 - k.mover_side, 150, 0, k.mover_side ? -400 : 400);
    const GuestAddress act = action(0, mover, {action(1, target)});
    put_f32(kBtlCamTurnLimit, k.turn_limit);
    camera_rest(900, 350, -1300);
    crossfades.clear();
    enter(k.state, k.prev, act);
    // A refused or repeated entry would leave the old previous state in place and make the
    // following checks measure an earlier shot.
    ASSERT_EQ(c->camPrevState, k.prev) << "the state is entered anew";
    const std::string what = std::to_string(k.mover_side) + " after " + std::to_string(k.prev);
    EXPECT_EQ(crossfades, k.cut ? std::vector<int32_t>{8} : std::vector<int32_t>{}) << what;
    EXPECT_FLOAT_EQ(c->curve.duration, 90.0f) << what;
    EXPECT_GE(last_key().pos[1], 25.0f) << what;
    // The camera position passed in must match the camera_rest above, since it decides the side of
    // the line on which the eye is placed.
    const std::array<float, 3> want = approach_end(*mover, *target, k.mover_side, {900, 350, -1300});
    EXPECT_LT(dist3(last_key().pos, want.data()), 0.05) << what << ": the end eye";
    if (k.cut) {
      EXPECT_NEAR(dist3(first_key().pos, last_key().pos), 200.0, 0.5) << what;
      EXPECT_LT(std::fabs(double(first_key().rot[3]) - last_key().rot[3]), 1e-6) << what << ": same line";
    } else {
      const float rest[3] = {900, 350, -1300};
      EXPECT_LT(dist3(first_key().pos, rest), 1e-4) << what << ": from where the camera stands";
    }
  }
  // A member's approach turns its enemy target toward it.
  double d[3];
  BtlUnit* hero = unit(2, kBtlSideParty, 0, 0, -500);
  BtlUnit* boss = unit(3, kBtlSideEnemy, 0, 0, 500);
  enter(18, 28, action(2, hero, {action(3, boss)}));
  look_dir(boss->rot, d);
  EXPECT_LT(d[2], -0.99);
}

// After its approach an enemy's move counts as short, so the eye stays and the view turns part of
// the way. Requiring 0.7 of the full angle from the start and 0.3 left to the target places the
// final rotation on the direct arc; a turn that drifted sideways would satisfy at most one of
// them.
TEST_F(BtlCameraBossTest, AShortRecitalKeepsTheEyeAndTurnsSeventyPercentTowardTheActor) {
  BtlUnit* boss = unit(0, kBtlSideEnemy, 0, 0, 500);
  const GuestAddress act = action(0, boss, {action(1, unit(1, kBtlSideParty, 0, 0, -500))});
  camera_rest(800, 300, -800);
  enter(17, 18, act);  // an enemy after its approach: short
  EXPECT_EQ(roll_ranges, std::vector<int32_t>{2}) << "the roll is drawn even so";
  EXPECT_TRUE(crossfades.empty());
  const float rest[3] = {800, 300, -800};
  EXPECT_LT(dist3(first_key().pos, rest), 1e-4);
  EXPECT_LT(dist3(last_key().pos, rest), 1e-4);
  const float z[3] = {0, -20, 500};  // the sphere centre lowered by a tenth of the height
  float full[4];
  btl_cam_look_at(full, rest, z);
  EXPECT_NEAR(quat_angle(first_key().rot, last_key().rot), 0.7 * quat_angle(first_key().rot, full), 1e-3);
  EXPECT_NEAR(quat_angle(last_key().rot, full), 0.3 * quat_angle(first_key().rot, full), 1e-3);
  EXPECT_FLOAT_EQ(c->curve.duration, 120.0f);
}

// Coming from the command view makes an enemy's recital long. Only the start of the rolled move is
// used: its eye for both keys and its look for the first, so the recital turns on the spot instead
// of playing the move to its end.
TEST_F(BtlCameraBossTest, ALongRecitalStartsFromTheRolledEnemySideMoveUnderACrossfade) {
  BtlUnit* boss = unit(0, kBtlSideEnemy, 0, 0, 500);
  const GuestAddress act = action(0, boss, {action(1, unit(1, kBtlSideParty, 0, 0, -500))});
  for (int32_t roll : {0, 1}) {
    rolls = {roll};
    roll_ranges.clear();
    crossfades.clear();
    camera_rest(800, 300, -800);
    enter(17, 28, act);
    const auto* m = qz_guest_ptr<BtlBossCameraMove>(kBossData + kBtlBossDataEnemyAllMoves + 52u * roll);
    EXPECT_LT(dist3(first_key().pos, m->startEye), 1e-4) << roll;
    EXPECT_LT(aim_error(first_key().rot, m->startEye, m->startLook), 1e-3);
    EXPECT_LT(dist3(last_key().pos, m->startEye), 1e-4) << "the eye stays";
    EXPECT_EQ(crossfades, std::vector<int32_t>{8});
  }
}

// Enemy 300 draws twice from a range of 3, while enemy 272 draws nothing. The distance is k2 radii
// over the tangent of half the view angle, about 268 for 1.95 and 309 for 2.25. Both moves last
// three seconds and mark with mode 1.
TEST_F(BtlCameraBossTest, AFlaggedEnemysLongRecitalOrbitsItByRollOrByItsFixedPitch) {
  struct Case {
    uint16_t id;
    size_t rolls;
    float k2;
  };
  for (const Case& k : {Case{300, 2, 1.95f}, Case{272, 0, 2.25f}}) {
    std::memset(qz_g2h(kUnits), 0, 0x4000);
    w->unitLists[0] = w->unitLists[1] = {0, 0};
    BtlUnit* boss = unit(0, kBtlSideEnemy, 0, 100, 500);  // high enough that no eye is floored
    boss->charId = k.id;
    enemy_data(boss, 0, true);
    const GuestAddress act = action(0, boss, {action(1, unit(1, kBtlSideParty, 0, 0, -500))});
    rolls = {0, 0};
    roll_ranges.clear();
    geom_calls.clear();
    camera_rest(800, 300, -800);
    enter(17, 28, act);
    // Round brackets matter here: they make a vector of k.rolls entries that are each 3, which is
    // empty for enemy 272.
    EXPECT_EQ(roll_ranges, std::vector<int32_t>(k.rolls, 3)) << k.id;
    const double tan = std::tan(0.5 * 0.6981317);
    const float z[3] = {0, k.id == 300 ? 150.0f : 100.0f, 500};  // raised by a quarter height for the orbit
    EXPECT_NEAR(dist3(last_key().pos, z), k.k2 * 50.0 / tan, 0.05) << k.id;
    EXPECT_LT(last_key().pos[2], z[2]) << "on the targets' side";
    EXPECT_LT(aim_error(last_key().rot, last_key().pos, z), 1e-3);
    ASSERT_EQ(geom_calls.size(), 1u);
    EXPECT_EQ(geom_calls[0].mode, 1);
    EXPECT_FLOAT_EQ(c->curve.duration, 180.0f);
  }
}

// Scratch word +72 names a pending skill that overrides the choice of shot, and each entry leaves
// it at 0xFFFFFFFF, which is -1 as a signed number. The third case starts with that value already
// there and so takes the shot chosen from the action itself.
TEST_F(BtlCameraBossTest, Encounter1B4RecitesFromItsFixedShotsAndClearsThePendingSkill) {
  set_encounter(0x1B4);
  // The first table has a stride of 16 bytes and the second of 12. Skill 294 uses entries 4 and 5
  // of the first, x = 400 to x = 500, and skill 295 uses entries 0 and 1.
  for (uint32_t i = 0; i < 8; ++i) put_vec(0x69A608 + 16 * i, 100.0f * i, 200, -700);
  for (uint32_t i = 0; i < 8; ++i) put_vec(0x69A690 + 12 * i, -100.0f * i, 250, -600);
  BtlUnit* boss = unit(0, kBtlSideEnemy, 0, 0, 500);
  const GuestAddress act = action(0, boss, {action(1, unit(1, kBtlSideParty, 0, 0, -500))});
  struct Case {
    int32_t skill;
    GuestAddress start_eye, end_eye;
    float length;
    int32_t mode;
  };
  // Skill 0 of the action is not physical: variant 1 of shot 3.
  const Case cases[] = {{294, 0x69A648, 0x69A658, 2.0f, 64}, {295, 0x69A608, 0x69A618, 2.0f, 64},
                        {-1, 0x69A690 + 12, 0x69A6B0 + 12, 3.0f, 1}};
  for (const Case& k : cases) {
    btlBossScratch(btlBossRecord(), 72) = static_cast<uint32_t>(k.skill);
    geom_calls.clear();
    enter(17, 28, act);
    EXPECT_LT(dist3(first_key().pos, static_cast<const float*>(qz_g2h(k.start_eye))), 1e-4) << k.skill;
    EXPECT_LT(dist3(last_key().pos, static_cast<const float*>(qz_g2h(k.end_eye))), 1e-4) << k.skill;
    EXPECT_FLOAT_EQ(c->curve.duration, 60.0f * k.length);
    ASSERT_EQ(geom_calls.size(), 1u);
    EXPECT_EQ(geom_calls[0].mode, k.mode);
    EXPECT_EQ(btlBossScratch(btlBossRecord(), 72), 0xFFFFFFFFu);
    c->camState = 0;
  }
}

// The end eye of the move planted at `at`.
const float* move_end(GuestAddress at) { return qz_guest_ptr<BtlBossCameraMove>(at)->endEye; }

// Modes 3 and 5 play a move of the actor's formation slot and draw once. Mode 6 plays its single
// move without a draw, provided the action takes part, and mode 7 plays none. Hiding the Semblan
// and storing the mode in the low half of the word at +272 happen in all five cases.
TEST_F(BtlCameraBossTest, APartySkillExecutionPlaysTheMovesOfItsModeAndClearsTheSemblanShow) {
  struct Case {
    int32_t mode;
    int8_t slot;
    int32_t roll;
    bool takes_part;
    GuestAddress move;  // 0: no move
    size_t rolls;
  };
  const GuestAddress slot_moves = kBossData + kBtlBossDataExecPcMoves;
  const Case cases[] = {
      {3, 2, 1, true, slot_moves + 208 + 52, 1}, {5, 0, 0, true, slot_moves, 1},
      {6, 1, 1, true, kBossData + kBtlBossDataMode6Move, 0}, {6, 1, 0, false, 0, 0},
      {7, 1, 0, true, 0, 0},
  };
  for (const Case& k : cases) {
    std::memset(qz_g2h(kUnits), 0, 0x4000);
    // The Semblan is on a side of its own, so a third list has to be emptied here along with the
    // other two.
    w->unitLists[0] = w->unitLists[1] = w->unitLists[2] = {0, 0};
    BtlUnit* hero = unit(0, kBtlSideParty, 0, 0, -500);
    hero->formationSlot = k.slot;
    BtlUnit* sem = unit(1, kBtlSideSemblan, 100, 0, -500);
    sem->semblanShow = 1;
    hero->semblan = qz_h2g(sem);
    const GuestAddress act = action(0, hero, {action(2, unit(2, kBtlSideEnemy, 0, 0, 500))});
    if (!k.takes_part) btl_action_at(act)->flagsB = 0;
    exec_mode = k.mode;
    rolls = {k.roll};
    roll_ranges.clear();
    geom_calls.clear();
    camera_rest(1, 2, 3);
    const BtlCameraCurve before = c->curve;
    enter(21, 9, act);
    const std::string what = "mode " + std::to_string(k.mode);
    EXPECT_EQ(sem->semblanShow, 0) << what;
    EXPECT_EQ(qz_guest_read32(qz_h2g(c) + 272) & 0xFFFF, static_cast<uint32_t>(k.mode)) << what;
    EXPECT_EQ(roll_ranges.size(), k.rolls) << what;
    if (k.move) {
      EXPECT_LT(dist3(last_key().pos, move_end(k.move)), 1e-4) << what;
      ASSERT_EQ(geom_calls.size(), 1u) << what;
      EXPECT_EQ(geom_calls[0].mode, 64);
    } else {
      EXPECT_EQ(std::memcmp(&before, &c->curve, sizeof before), 0) << what;
      EXPECT_TRUE(geom_calls.empty()) << what;
    }
  }
}

// When the target is another enemy, modes 2 to 5 make no difference: one draw picks an enemy-side
// move, the second one here.
TEST_F(BtlCameraBossTest, AnEnemySkillOnAnEnemyPlaysAnEnemySideMoveWhateverModeTwoToFive) {
  BtlUnit* boss = unit(0, kBtlSideEnemy, 0, 0, 500);
  BtlUnit* other = unit(1, kBtlSideEnemy, 300, 0, 500);
  const GuestAddress act = action(0, boss, {action(1, other)});
  for (int32_t mode = 2; mode <= 5; ++mode) {
    exec_mode = mode;
    rolls = {1};
    roll_ranges.clear();
    geom_calls.clear();
    enter(22, 9, act);
    EXPECT_LT(dist3(last_key().pos, move_end(kBossData + kBtlBossDataEnemyAllMoves + 52)), 1e-4) << mode;
    ASSERT_EQ(geom_calls.size(), 1u);
    EXPECT_EQ(geom_calls[0].mode, 64);
    c->camState = 0;
  }
  // Modes 3 and 5 on the party and 6 play the whole-field moves, unless the action takes no part.
  BtlUnit* hero = unit(2, kBtlSideParty, 0, 0, -500);
  const GuestAddress on_party = action(2, boss, {action(3, hero)});
  for (int32_t mode : {3, 5, 6}) {
    exec_mode = mode;
    // The draw record is not cleared in this loop, so the draws lie beyond the end of `rolls` and
    // return 0 anyway. A case that needed a 1 here would have to clear roll_ranges first.
    rolls = {0};
    enter(22, 9, on_party);
    EXPECT_LT(dist3(last_key().pos, move_end(kBossData + kBtlBossDataAllMoves)), 1e-4) << mode;
    c->camState = 0;
  }
  // Clearing the flags takes the action out of the show, and the curve must then stay identical
  // byte for byte.
  btl_action_at(on_party)->flagsB = 0;
  camera_rest(4, 5, 6);
  const BtlCameraCurve before = c->curve;
  enter(22, 9, on_party);
  EXPECT_EQ(std::memcmp(&before, &c->curve, sizeof before), 0);
}

// With a target radius of 5 the fitted distance is too small, so the lower bound of 500 decides.
// The move starts 15 inside that bound and draws back 100 along its line without turning, over two
// seconds.
TEST_F(BtlCameraBossTest, TheSideFramerDolliesBackAHundredAndNeverFramesCloserThanFiveHundred) {
  BtlUnit* boss = unit(0, kBtlSideEnemy, 0, 0, 300);
  BtlUnit* hero = unit(1, kBtlSideParty, 50, 0, -100);
  hero->radius = 5.0f;  // a small target: the 500 floor holds
  const GuestAddress act = action(0, boss, {action(1, hero)});
  exec_mode = 2;
  camera_rest(900, 300, 0);
  geom_calls.clear();
  enter(22, 9, act);
  ASSERT_EQ(geom_calls.size(), 1u);
  EXPECT_EQ(geom_calls[0].mode, 3);
  EXPECT_EQ(geom_calls[0].r, 50.0f);
  EXPECT_LT(dist3(geom_calls[0].a, boss->pos), 1e-4);
  EXPECT_LT(dist3(geom_calls[0].b, hero->pos), 1e-4);
  EXPECT_NEAR(dist3(first_key().pos, last_key().pos), 100.0, 0.5);
  const float base[3] = {hero->pos[0], 50.0f, hero->pos[2]};  // a quarter of the target's height up
  // The tolerance of 30 allows for the line of sight passing near the reference point and not
  // through it; the exact travel of 100 is checked just above.
  EXPECT_NEAR(dist3(first_key().pos, base), 485.0, 30.0) << "500 less 15, from near the target";
  EXPECT_GT(dist3(last_key().pos, base), dist3(first_key().pos, base));
  EXPECT_FLOAT_EQ(c->curve.duration, 120.0f);
  EXPECT_EQ(std::memcmp(first_key().rot, last_key().rot, 16), 0);
}

// The show value starts at 7, so both a written 0 and a written 1 can be told from a field left
// alone. Enemy 235 hides its Semblan until the animation reaches its count of 10, whereas for
// enemy 250 it is shown from the init onward.
TEST_F(BtlCameraBossTest, AnEnemySemblanSkillHidesTheSemblanUntilItsAnimationHasEnded) {
  struct Case {
    uint16_t id;
    uint8_t show_after_init;
    bool reshown_later;
  };
  for (const Case& k : {Case{235, 0, true}, Case{250, 1, false}}) {
    std::memset(qz_g2h(kUnits), 0, 0x4000);
    w->unitLists[0] = w->unitLists[1] = w->unitLists[2] = {0, 0};
    BtlUnit* boss = unit(0, kBtlSideEnemy, 0, 0, 500);
    boss->charId = k.id;
    BtlUnit* sem = unit(1, kBtlSideSemblan, 200, 0, 500);
    sem->semblanShow = 7;
    sem->baseColor[3] = 0x80;
    sem->state = kBtlUnitStateModel;
    boss->semblan = qz_h2g(sem);
    const GuestAddress act = action(0, boss, {action(2, unit(2, kBtlSideParty, 0, 0, -500))});
    btl_action_at(act)->flagsB = kBtlActBHasUnit | kBtlActBSemblan;
    exec_mode = 7;  // no framing: only the Semblan's show
    enter(22, 9, act);
    EXPECT_EQ(sem->semblanShow, k.show_after_init) << k.id;
    anim_frame = 3;
    btlCameraMain();
    EXPECT_EQ(sem->semblanShow, k.show_after_init) << k.id << ": still animating";
    anim_frame = 10;
    btlCameraMain();
    EXPECT_EQ(sem->semblanShow, k.reshown_later ? 1 : k.show_after_init) << k.id;
  }
}

// The evidence is scratch word +104: the boss OWN shot stores the running id there, so finding 42
// means this skill went through the same path as state 9.
TEST_F(BtlCameraBossTest, AnEnemysModeOneSkillGetsTheBossOwnShot) {
  BtlUnit* boss = unit(0, kBtlSideEnemy, 0, 0, 500);
  const GuestAddress act = action(0, boss, {action(1, unit(1, kBtlSideParty, 0, 0, -500))});
  btl_action_at(act)->runningId = 42;
  exec_mode = 1;
  enter(22, 9, act);
  EXPECT_EQ(btlBossScratch(btlBossRecord(), 104), 42u);
}

// The marking with mode 8 appears when the one target is a member other than the actor. A skill on
// oneself, or on two members, does not get it, and modes 1, 2 and 4 behave alike in this.
TEST_F(BtlCameraBossTest, APartySkillOnOneOtherMemberKeepsTheActorsSideShown) {
  BtlUnit* hero = unit(0, kBtlSideParty, 0, 0, -500);
  BtlUnit* ally = unit(1, kBtlSideParty, 300, 0, -500);
  // An action's address follows from its index alone, so the cases can name the hero's own action
  // before it has been built.
  const GuestAddress self = kActions;  // action 0 is the hero's own
  struct Case {
    std::vector<GuestAddress> targets;
    bool keep;
  };
  const Case cases[] = {{{kActions + 0x800}, true}, {{self}, false}, {{kActions + 0x800, self}, false}};
  for (const Case& k : cases) {
    action(1, ally);
    const GuestAddress act = action(0, hero, k.targets);
    for (int32_t mode : {1, 2, 4}) {
      exec_mode = mode;
      geom_calls.clear();
      enter(21, 9, act);
      const bool kept = geom_calls.size() == 1 && geom_calls[0].mode == 8;
      EXPECT_EQ(kept, k.keep) << mode << " " << k.targets.size();
      c->camState = 0;
    }
  }
}

// The word at +256 of the camera receives the first target's action in the three cases. The word
// at +276 becomes 1 when a member attacks, whichever of the two enemies is the target, and stays 0
// when the attacker is an enemy.
TEST_F(BtlCameraBossTest, TheBossDownAttackRecordsItsTargetAndHidesWithoutALineOfSight) {
  struct Case {
    const char* what;
    int actor_side;
    uint16_t target_id;  // an enemy; 269 is the boss of encounter 0x1A8
    bool records_target, fixed_hide;
  };
  const Case cases[] = {{"a member on the boss", 0, 269, true, true},
                        {"an enemy on the boss", 1, 269, true, false},
                        {"a member on another enemy", 0, 270, true, true}};  // the standard init records it
  for (const Case& k : cases) {
    std::memset(qz_g2h(kUnits), 0, 0x4000);
    w->unitLists[0] = w->unitLists[1] = {0, 0};
    BtlUnit* actor = unit(0, k.actor_side, 0, 0, -300);
    actor->charId = k.actor_side ? 300 : 2;
    BtlUnit* target = unit(1, kBtlSideEnemy, 0, 0, 300);
    target->charId = k.target_id;
    const GuestAddress first = action(1, target);
    const GuestAddress act = action(0, actor, {first});
    // Clears the state's working area, so the target and the hide word read below were written by
    // this entry and not by the case before it.
    std::memset(c->camStateWork, 0, sizeof c->camStateWork);
    enter(12, 9, act);
    EXPECT_EQ(qz_guest_read32(qz_h2g(c) + 256), k.records_target ? first : 0u) << k.what;
    EXPECT_EQ(qz_guest_read32(qz_h2g(c) + 276), k.fixed_hide ? 1u : 0u) << k.what;
  }
}

}  // namespace
