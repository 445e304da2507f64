// A battle of one party member (with its Semblan) against one enemy, from the opening shot to the
// victory, run in the battle task's frame order (packet list 0, the main state machine, the
// actions, the command input's tasks, the turn dispatch, the units, the camera's frame loop, packet
// list 1, then the draw tasks: list 2, the units and effects, list 3). UNIT_CREATE's init makes the
// units and actions from a battle request and decides the party's opening; the turn loop START
// begins hands out every turn from then on. The main state machine queues the opening and the
// victory, the hero's COMMAND and TARGET action states queue theirs; the command menu of the battle
// panel answers the pad (the Semblan change first: its SEMBLAN state queues the Semblan's shot and
// gives the turn back to the menu; then the attack) and the target cursor takes the next; the
// attack runs through its own states (READY, MOVE TARGET, ATTACK, PACKET, END, END HOME) to
// STAND_BY, the hero walking to the enemy and back on the units' clock, its packets queueing the
// run's and the strike's shots. The hero's second turn takes a skill of its Semblan from the menu's
// skill list: a summon, whose own states (READY, MOVE HOME, SKILL, PACKET, END, END HOME) queue the
// recital, the front shot of the hero and its Semblan (SKILL_EXEC_PS) and the result shot, with the
// skill's files and the Semblan's model on the in-memory disc. The enemy's AI state chooses its
// turn from its record, a skill on itself that runs through its own states (its files on the disc
// too) to its three-quarter shot. The hero's next strike fells the enemy: its END state finds the
// battle won, and the victory's experience is the fallen enemy's. Every frame of every shot, the
// main camera's frame matrix is compared by value with an independent model of the shot
// (btl_camera_model.h). After the victory the result screens' task holds the fade-out until its
// panels are in; END then freezes the camera (the rest of the arc keeps the frozen pose), RESULT
// waits for the player's confirmation and EXIT ends the battle. The victory and ALL shots are also
// drawn as a contact sheet for a person to look at. The models' loads read their files and clumps
// through the engine's own modules, the file worker's reads done on the game thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "Battle/btl_action.h"
#include "Battle/btl_ai.h"
#include "Battle/btl_action_attack.h"
#include "Battle/btl_action_skill.h"
#include "Battle/btl_camera.h"
#include "Battle/btl_camera_curve.h"
#include "Battle/btl_camera_frame.h"
#include "Battle/btl_camera_geom.h"
#include "Battle/btl_camera_select.h"
#include "Battle/btl_camera_states.h"
#include "Battle/btl_command_calc.h"
#include "Battle/btl_main.h"
#include "Battle/dat_calc.h"
#include "Battle/btl_core_calls.h"
#include "Battle/btl_effect.h"
#include "Battle/btl_effect_calls.h"
#include "Battle/btl_flow_script.h"
#include "Battle/btl_main_state.h"
#include "Battle/btl_main_state_calls.h"
#include "Battle/btl_navi.h"
#include "Battle/btl_formation.h"
#include "Battle/btl_order.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_sound.h"
#include "Battle/btl_table.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/kernel.h"
#include "platform/runtime/registry.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_anim.h"
#include "Battle/btl_action_turn.h"
#include "Battle/btl_target_select.h"
#include "Battle/btl_work.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Model/mdl_calls.h"
#include "Graphics/Model/mdl_model.h"
#include "Graphics/Model/mdl_reader.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Scene/mt_scene.h"
#include "Harlow/Field/field.h"
#include "Kernel/game_heap.h"
#include "Kernel/h_fade.h"
#include "Kernel/h_pad.h"
#include "Kernel/h_snd.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Main/Battle/Cmd/bcm_main.h"
#include "Main/Battle/Cmd/bp_cmd.h"
#include "Main/Battle/Panel/bs_root.h"
#include "Main/Battle/Result/br_data.h"
#include "Main/Battle/Result/br_root.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "../Kernel/cdvd_fixture.h"
#include "battle_data_fixture.h"
#include "iso_builder.h"
#include "temp_dir.h"
#include "pak_builder.h"
#include "test_game_disc.h"
#include "test_game_disc_battle.h"
#include "test_game_disc_panels.h"
#include "test_game_disc_result.h"
#include "bmd_builder.h"
#include "battle_table_builder.h"
#include "btl_camera_model.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/trap.h"
#include "platform/settings/jq_platform.h"
#include "sg/sg.h"
#include "sg/sg_base.h"
#include "sg/sg_camera.h"
#include "sg/sg_frame.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"
#include "sg/sg_stream.h"
#include "sg/sg_userdata.h"
#include "sg/sg_world.h"
#include "sg/sg_lifecycle.h"
#include "sg_clump_modules.h"
#include "test_picture.h"

namespace {

using namespace camera_model;

constexpr GuestAddress kWork = 0x1E00000, kCamera = 0x1E02000, kFrame = 0x1E02400;
constexpr GuestAddress kUnits = 0x1E10000, kActions = 0x1E20000;
constexpr float kFov = 0.6981317f;      // 40 degrees
constexpr double kFovScale = 1.125;     // the framers' half-angle factor
constexpr double kLookFraction = 0.4;   // along a line
constexpr double kFrontFactor = 1.5;    // the front framer's distance factor
constexpr uint16_t kBtlPadConfirm = 0x40;  // the cross
constexpr uint16_t kBtlPadUp = 0x1000, kBtlPadDown = 0x4000;

void put_f32(GuestAddress a, float f) { qz_guest_write32(a, qzpc_ee_bits(f)); }
void put_vec(GuestAddress a, float x, float y, float z) {
  const float v[3] = {x, y, z};
  std::memcpy(qz_g2h(a), v, 12);
}
V v_of(const float* p) { return {p[0], p[1], p[2]}; }

// The scene: the hero, its Semblan and one enemy (every position on a 25-unit cell corner, so the
// grid and sphere positions agree).
// The whole battle turns the hero and the enemy to face each other (see FacingEachOther).
Unit kHero = {{0, 0, -400}, 0, 50, 200, 100, 0};
const Unit kSemblan = {{150, 0, -450}, 0, 60, 240, 120, 2};
Unit kEnemy = {{100, 0, 400}, 180, 80, 260, 130, 1};
V kMoveDest = {60, 0, 250};  // the hero's destination (the whole battle reads its walk's)
constexpr double kStopDistance = 120;

// ---- The model of each shot of the battle, written from the shot descriptions ----

double tan_plain() { return tan_half(kFov); }
double tan_k() { return tan_half(kFov, kFovScale); }
V floor25(V p) { return {p.x, std::max(p.y, 25.0), p.z}; }
Frame pose(V eye, V target) { return look(eye, target); }
Frame moved(Frame f, V pos) { return f.pos = pos, f; }
// The angle between two frames' rotations.
double angle_between(const Frame& a, const Frame& b) {
  const double tr = dot(a.right, b.right) + dot(a.up, b.up) + dot(a.at, b.at);
  return std::acos(std::clamp((tr - 1) / 2, -1.0, 1.0));
}

Shot encount() {
  const Bounds all = bounds({kHero, kEnemy});
  V e = kEnemy.centre();
  e.y = all.top * 0.5;
  const V p = kHero.centre() + V{0, kHero.h * 0.75, 0};
  const Frame q = pose(p, e);
  const double d1 = 250 / tan_plain();
  const double d2 = all.radius * 0.875 / tan_k() + (kHero.h * 0.5) / tan_plain();  // one member
  return {{moved(q, e + back(q) * d1), moved(q, e + back(q) * d2)}, 1.725};
}

// A shot that cuts to its end pose.
Shot cut_to(Shot s) { return {{s.keys.back(), s.keys.back()}, s.seconds}; }

Shot command(const Frame& current) {
  const Bounds en = bounds({kEnemy});
  V k = en.centre;
  k.y = 0.6 * en.top;
  V p = kHero.centre();
  const V f = norm(flat(k - p));
  const V side = {f.z, 0, -f.x};  // the pitch axis turned with the facing toward the enemies
  p.y += 0.45 * kHero.h;
  p = p + side * (1.65 * kHero.r);
  const double l = len(p - k);
  const V t = k + norm(p - k) * (0.8 * l);
  const Frame q = pose(p, t);
  const double dist = std::max(kHero.h / tan_plain() + l, 0.875 * en.radius / tan_plain());
  const V v = back(q);
  const double s = tan_k() * dist * 0.109375 * 1.25;
  k.x += v.z * s, k.z -= v.x * s;
  return {{current, moved(q, floor25(k + v * dist))}, 1.25};
}

// The TARGET shot's placement: the look point slides sideways, the eye stands back along q.
Frame place(V x, const Frame& q, double d) {
  const double tw = tan_half(kFov, 1.2);
  const V v = back(q) * d;
  const V w = norm(flat(v));
  x.x += w.z * tw * d * 0.21875, x.z -= w.x * tw * d * 0.21875;
  return moved(q, x + v);
}

Shot target(const Frame& current) {
  const double tw = tan_half(kFov, 1.2);
  const V s = kHero.centre(), p = kEnemy.centre();
  const Bounds en = bounds({kEnemy});
  V k = en.centre;
  double top = en.top;
  const double y0 = s.y + 0.5 * kHero.h;
  if (y0 > k.y) k.y = 0.5 * y0;
  if (y0 > top) top = y0;
  V n = norm(flat(s - k));
  k = k + n * (0.3 * en.radius);
  n = norm(flat(s - k));
  const double reach = kHero.r + k.y / tan_plain();
  V e0 = s + n * reach;
  e0.y = 1.6 * top;
  const Frame q0 = pose(e0, k);
  const Frame g = place(k, q0, std::max({1100.0, len(e0 - k), 1.15 * en.radius / tw}));
  const V m = norm(V{s.x - p.x, k.y - p.y, s.z - p.z});
  V e1 = s + m * reach;
  e1.y = 1.6 * top;
  const Frame q1 = pose(e1, p);
  const Frame p1 = place(p, q1, std::max({1100.0, len(e1 - p), 1.1 * en.radius / tw}));
  // 0.175 of the way from the group shot toward the candidate's, turning likewise.
  Frame end = slerp(g, p1, 0.175);
  end.pos = g.pos * 0.825 + p1.pos * 0.175;
  return {{current, end}, 0.75};
}

// The stand-off both strike shots share: about the look point f, when the view runs along the
// pair the eye moves to the side of the target (or of the attacker's destination) needing the
// smaller turn, then stands back dd along the view with the framed point shifted off the centre.
Frame stand_off(const Frame& current, Frame q, V f, V dir, double dd) {
  const V tc = kEnemy.centre();
  V v = back(q);
  const V dp = norm(V{dir.x, v.y, dir.z});
  const double dot1 = dot(v, dp);
  const V sp = dot1 < 0 ? tc : kMoveDest;
  const double rs = dot1 < 0 ? kEnemy.r : kHero.r;
  const V qt = {tc.x + rs * dp.z, f.y, tc.z - rs * dp.x};
  const double dot2 = dot(norm(V{qt.x - f.x, 0, qt.z - f.z}), dp);
  if (dot1 != 0 && dot2 != 0 && std::fabs(dot2) < std::fabs(dot1)) {
    const double yq = f.y + len(flat(f - sp)) * f.y / dd;
    const Frame q1 = pose({sp.x + rs * dp.z, yq, sp.z - rs * dp.x}, f);
    const Frame q2 = pose({sp.x - rs * dp.z, yq, sp.z + rs * dp.x}, f);
    q = angle_between(q2, current) <= angle_between(q1, current) ? q2 : q1;
    v = back(q);
  }
  v = v * dd;
  const V w = norm(flat(v));
  const double s = tan_k() * dd * 0.21875;
  return moved(q, {f.x + w.z * s + v.x, f.y + v.y, f.z - w.x * s + v.z});
}

// The close shots of the run toward the target (MOVE_TARGET: the target as it stands, a wider
// stand-off, two seconds) and of a single strike (ATTACK_SHORT): toward a point a quarter of the
// way from the target to the attacker's destination, from the eye at the pair's height, the turn
// held to 30 degrees.
Shot close_shot(const Frame& current, bool run) {
  const V tc = kEnemy.centre(), g0 = {tc.x, 0, tc.z};
  const double y = 0.15 * kEnemy.h + tc.y + 0.15 * kHero.h + kHero.lift;
  const double d1 = kEnemy.r + kHero.r + kStopDistance;
  const V m = norm(kMoveDest - g0);
  const V f = {g0.x + m.x * 0.25 * d1, 0.5 * y, g0.z + m.z * 0.25 * d1};
  Frame q = pose({current.pos.x, y, current.pos.z}, f);
  const double a = angle_between(current, q), limit = M_PI / 6;
  EXPECT_GE(a, M_PI / 36) << "the small-turn branch is not part of this scene";
  if (a > limit) q = pose(back(slerp(current, q, limit / a)), {0, 0, 0});
  const double d2 = d1 + kHero.r + kEnemy.r;
  const double dd = (run ? 0.5 * std::max(675.0, d2) * 1.5 : 0.5 * std::max(450.0, d2)) / tan_k();
  const Frame end = stand_off(current, q, f, m, dd);
  if (run) {
    EXPECT_TRUE(std::fabs(end.pos.x) <= 1500 && std::fabs(end.pos.z) <= 1500) << "inside the area limit";
  }
  return {{current, end}, run ? 2.0 : 1.0};
}
Shot run_close(const Frame& current) { return close_shot(current, true); }
Shot strike_close(const Frame& current) { return close_shot(current, false); }

Shot sweep(const Frame& current) {
  const V tc = kEnemy.centre(), g0 = {tc.x, 0, tc.z};
  const V d = norm(kMoveDest - g0);
  const double fy = 0.5 * ((kHero.lift + 0.15 * kHero.h) + (tc.y + 0.15 * kEnemy.h));
  const V n = norm(V{d.z, 0, -d.x});
  const auto side = [&](V x) { return dot(n, norm(flat(current.pos - x))); };
  const double gap = kStopDistance + kHero.r + kEnemy.r;
  const V f = {g0.x + d.x * 0.25 * gap, fy, g0.z + d.z * 0.25 * gap};
  const double alpha = side(f) < 0 ? -40 : 40;
  const Frame q = pose(f + yaw(current.pos - f, alpha), f);
  const double dd = std::max(400.0, gap) * 0.5 / tan_k();
  return {{current, stand_off(current, q, f, d, dd)}, 2.0};
}

// The front shots of u: fitted by k on the wider of its radius (with the widened half angle) and its
// half height; SEMBLAN pushes in from far to near, OVERLIMIT pulls back from near to far.
Shot front_call(const Unit& u, double k, bool push_in) {
  V q = u.centre();
  const double r = u.r, hh = u.h * 0.5;
  q.y += 0.25 * hh;
  const double fit = r > hh ? k * r / tan_k() : k * hh / tan_plain();
  const V far = q + u.facing() * (fit + 125), near = q + u.facing() * fit;
  const Frame rot = pose(far, q);
  if (push_in) return {{rot, moved(rot, near)}, 2.5};
  return {{moved(rot, near), rot}, 2.5};
}
Shot semblan_call() { return front_call(kHero, 1.25, true); }

Shot semblan_front(const Unit& sem = kSemblan) {
  const V a = kHero.centre(), s = sem.centre(), fwd = kHero.facing();
  const double top_a = kHero.top(), top_s = sem.top();
  const V m = (a + s) * 0.5;
  const double r = std::max({kHero.r + len(a - m), len(V{a.x, top_a, a.z} - m), sem.r + len(s - m),
                             len(V{s.x, top_s, s.z} - m)});
  const double top = std::max(top_a, top_s);
  const V e = {m.x + fwd.x * r * kFrontFactor, 0.5 * top, m.z + fwd.z * r * kFrontFactor};
  const V t = {m.x, 0.8 * top, m.z};
  const Frame q1 = pose(e, t);
  const double dist = r * kFrontFactor / tan_k();
  const V h = {a.x, 0.75 * top_a, a.z};
  const Frame start = moved(pose(h + fwd * sem.r, h), floor25(h + fwd * (0.75 * dist)));
  return {{start, moved(q1, floor25(t + norm(e - t) * dist))}, 2.0};
}

// SKILL_EXEC_PC on a skill with no target class at the enemy, entered from SKILL_EXEC_PS: the
// result shot across the line between the actor and its target, over the actor (draw bit 1) or
// from beside the target (0). After SKILL_EXEC_PS it holds its end pose, 3 or 2.25 seconds.
Shot exec_after_front(const Frame& current, const Unit& sem, bool over_actor) {
  V a = kHero.centre();
  double ha = kHero.top();
  if (sem.top() > ha) a.y = 0.25 * (ha + sem.top()), ha = sem.top();
  const double m = std::max(sem.r, kHero.r);
  V b = kEnemy.centre();
  const double o = kEnemy.top();
  const V dir = norm(a - b);
  const double l = len(a - b);
  V p = b + dir * (l * kLookFraction);
  const V n = {dir.z, 0, -dir.x};
  const double side = dot(n, norm(flat(current.pos - p)));
  // The distance of x from the line through p and e on the ground plane, and its foot there.
  const auto foot = [](V x, V p0, V e0, double* d) {
    const V u = norm(flat(e0 - p0));
    const V f = p0 + u * dot(flat(x - p0), u);
    *d = len(flat(x - f));
    return f;
  };
  Frame end;
  double seconds;
  if (over_actor) {
    const double g = 2.25 * std::max(50.0, m);
    V e = a + n * (side < 0 ? -g : g);
    e.y = ha < o ? a.y + 0.1 * ha : a.y - 0.1 * ha;
    if (side < 0) p = b + dir * (0.5 * l);
    p.y += 0.1 * kEnemy.h;
    const Frame q = pose(e, p);
    double d = 0;
    const V f = foot(a, p, e, &d);
    const double dd = (d + 1.35 * std::max(50.0, m)) / tan_k();
    V t = {f.x, a.y + 0.25 * ha, f.z};
    if (side < 0) {
      const V u = norm(flat(back(q)));
      t = t + V{u.z, 0, -u.x} * (tan_k() * dd * 0.21875 * 1.25);
    }
    end = moved(q, floor25(t + back(q) * dd));
    seconds = 3.0;
  } else {
    b.y = std::max(b.y, 125.0);
    const double g = 1.25 * kEnemy.r;
    V e = b + n * (side < 0 ? -g : g);
    e.y = b.y;
    const Frame q = pose(e, p);
    double d = 0;
    const V f = foot(b, p, e, &d);
    const double dd = std::max(550.0, (d + 1.5 * kEnemy.r) / tan_k());
    V t = {f.x, b.y, f.z};
    if (side >= 0) t = t - n * (0.5 * kEnemy.r);
    end = moved(q, floor25(t + back(q) * dd));
    seconds = 2.25;
  }
  return {{end, end}, seconds};
}

// SKILL_RECITE_P after TARGET: the reframe from scratch. From the hero's centre raised by a quarter
// of its height, toward the enemies' group centre on the ground plane: the start eye turned by the
// drawn yaw and pitch (0, 1, 2 give +30, -30, 0 and +15, -15, 0 degrees) at 4 radii over the widened
// half angle, moving in along the line to 2.5 radii; three seconds.
Shot recital(int yaw_roll, int pitch_roll) {
  V p = kHero.centre();
  p.y += 0.25 * kHero.h;
  const V d = norm(flat(bounds({kEnemy}).centre - p));
  const double turns[3] = {30, -30, 0}, tilts[3] = {15, -15, 0};
  const V v = yaw(turn(d, V{1, 0, 0}, tilts[pitch_roll]), turns[yaw_roll]);
  const V e1 = p + v * (4 * kHero.r / tan_k()), e2 = p + d * (2.5 * kHero.r / tan_k());
  return {{moved(pose(e1, p), floor25(e1)), moved(pose(e2, p), floor25(e2))}, 3.0};
}

// SKILL_EXEC_EC on a skill with no target class aimed at the actor itself: the turn toward a
// three-quarter view of the actor, in front of it and a little above, the turn held to 45 degrees
// (its cut is taken only beyond 200, which no turn reaches).
Shot three_quarter(const Frame& current) {
  const double rs = kEnemy.r, hs = kEnemy.h;
  const bool small = rs < 180;
  V z = kEnemy.centre();
  z.y += hs * (small ? 0.15 : 0.25);
  const double l = len(current.pos - z);
  const double d0 = std::min((small ? 1.5 : 2.5) * rs / tan_plain(), l * 0.5);
  const V f = kEnemy.facing(), t = z + f * (rs * 0.5);
  const Frame r = pose(t + norm(f * d0 + V{0, hs * 0.35, 0}) * d0, t);
  const double a = angle_between(current, r), limit = M_PI / 4;
  // At a half turn both ways toward the view are equally short and the way taken hangs on rounding.
  EXPECT_GT(M_PI - a, 1e-3) << "the turn has one shortest way";
  const Frame q = a <= limit ? r : pose(t + back(slerp(current, r, limit / a)), t);
  const V v = back(q);
  const double d = std::max(600.0, l * 0.5);
  const V n = norm(flat(v * d));
  const double sh = tan_half(kFov, 1.2) * d * 0.21875;
  V e = {v.x * d + t.x + n.z * sh, v.y * d + t.y, v.z * d + t.z - sh * n.x};
  e.y = std::max(e.y, 100.0);
  Frame start = current;
  start.pos.y = std::max(start.pos.y, 100.0);
  const double b = angle_between(current, q);
  const double seconds = b <= 0 ? 2.0 : std::min(2.0, std::max(1.25, 1.25 * limit / b));
  return {{start, moved(q, e)}, seconds};
}

Shot victory(int32_t roll) {
  V s = kHero.centre();
  const double r = kHero.r, hh = kHero.h * 0.5;
  s.y += 0.2 * hh;
  const double dist = hh >= r ? 1.25 * hh / tan_plain() : 1.25 * r / tan_k();
  const double first = roll >= 51 ? 60 : -60, step = roll >= 51 ? -30 : 30;
  Shot shot{{}, 6.0};
  for (int k = 0; k < 4; ++k) {
    const V w = yaw(yaw(V{0, 0, 1}, first + k * step), kHero.yaw);
    shot.keys.push_back(pose(s + w * (dist + 37.5 * k), s));
  }
  return shot;
}

// ALL (enemies_only false) and ENEMY_ALL.
Shot side_view(bool enemies_only) {
  const Bounds b = enemies_only ? bounds({kEnemy}) : bounds({kHero, kEnemy});
  const V p = kHero.centre();
  V l = b.centre + (p - b.centre) * (enemies_only ? 0.2 : 0.25);
  const double rr = enemies_only ? std::max(b.radius, 450.0) : 0.9 * std::max(b.radius, 550.0);
  const double t = enemies_only ? tan_half(kFov, 1.2) : tan_k();
  const double d = rr / t;
  const V wv = yaw(turn(V{0, 0, -1}, V{1, 0, 0}, enemies_only ? 35 : 32.5), kHero.yaw);
  const Frame q = pose(b.centre + wv * rr, l);
  const V v = back(q);
  const double out = enemies_only ? 50 : 0, in = enemies_only ? 50 : 100;
  const V n = norm(flat(v * (d + out)));
  const double shift = t * d * 0.21875 * 0.9;
  l.x += shift * n.z, l.z -= shift * n.x;
  return {{moved(q, l + v * (d - in)), moved(q, l + v * (d + out))}, enemies_only ? 3.5 : 3.0};
}
Shot whole_field() { return side_view(false); }

// The engine's memory module (its free lists over the battle's engine memory functions) and the
// object modules a model's load reads its clump with (streams, maths, frames, cameras, lights,
// materials, meshes, geometries, clumps, rasters and textures, over bare registries, atomic
// services that draw nothing and standard functions that accept everything), opened for the
// battle's run; the registries, free-list parameters and engine words they change are given back
// when they close.
struct EngineObjects {
  static constexpr GuestAddress kRegistries[] = {kSgFrameRegistry, kSgCameraRegistry, kSgLightRegistry,
                                                 kSgAtomicRegistry, kSgClumpRegistry, kSgGeometryRegistry,
                                                 kSgMaterialRegistry, kSgRasterRegistry, kSgTextureRegistry,
                                                 kSgTexDictionaryRegistry, kSgEngineRegistry, kSgWorldSectorRegistry};
  static constexpr GuestAddress kWords[] = {
      kSgFreeListAllocWord,    kSgFreeListFreeWord,     kSgPluginEntryFreeListWord, kSgFrameEntriesPerBlock,
      kSgFrameBlocksAtOnce,    kSgCameraEntriesPerBlock, kSgCameraBlocksAtOnce,     kSgLightEntriesPerBlock,
      kSgLightBlocksAtOnce,    kSgAtomicEntriesPerBlock, kSgAtomicBlocksAtOnce,     kSgClumpEntriesPerBlock,
      kSgClumpBlocksAtOnce,    kSgMaterialEntriesPerBlock, kSgMaterialBlocksAtOnce, kSgClumpCameraExtOffset,
      kSgClumpLightExtOffset,  kSgMemoryOpenWord,       kSgMemoryFreeListsWord,    kSgRasterBlockSize,
      kSgRasterBlocksAtOnce,   kSgTextureEntriesPerBlock, kSgTextureBlocksAtOnce,  kSgTexDictionaryEntriesPerBlock,
      kSgTexDictionaryBlocksAtOnce};
  SgPluginRegistry registries[std::size(kRegistries)] = {};
  uint32_t words[std::size(kWords)] = {};
  uint32_t list_head[2] = {};
  uint32_t user_data[2 * kSgUserDataKinds] = {};
  SgFreeList lists{};
  uint32_t standard[kSgStandardFunctionCount] = {};
  SgTextureReadCallBack texture_read = nullptr;
  SgAtomicServices services{};
  bool started = false, open = false, textures = false;

  bool start() {
    started = true;
    for (size_t i = 0; i < std::size(kRegistries); ++i) registries[i] = *qz_guest_ptr<SgPluginRegistry>(kRegistries[i]);
    for (size_t i = 0; i < std::size(kWords); ++i) words[i] = qz_guest_read32(kWords[i]);
    std::memcpy(list_head, qz_g2h(kSgFreeListHead), sizeof list_head);
    std::memcpy(user_data, qz_g2h(kSgUserDataResults), sizeof user_data);
    lists = *qz_guest_ptr<SgFreeList>(kSgFreeListOfFreeLists);
    std::memcpy(standard, qz_g2h(kSgStandardFunctions), sizeof standard);
    texture_read = qzsg_SgTextureGetReadCallBack();
    services = sg_atomic_services();
    const SgMemoryFunctions memory{qz_guest_read32(kSgMallocWord), qz_guest_read32(kSgFreeWord),
                                   qz_guest_read32(kSgReallocWord), qz_guest_read32(kSgCallocWord)};
    qzsg__sgMemoryOpen(&memory);
    sg_install_free_list_words(true);
    open = qzsg__sgPluginRegistryOpen() == 1;
    if (!open) return false;
    sgtest::reset_object_registries();
    sg_atomic_services() = sgtest::quiet_atomic_services();
    // The user-data extension, as the engine's start attaches it: the game keeps arrays on the
    // models' materials there (their colours' backup).
    textures = sgtest::open_texture_objects(qzsg_func_003bd160);
    return textures && sgtest::open_clump_objects();
  }
  void finish() {
    if (!started) return;
    started = false;
    if (open) {
      sgtest::close_clump_objects();
      if (textures) sgtest::close_texture_objects();
      qzsg__sgPluginRegistryClose();
    }
    open = textures = false;
    qzsg__sgMemoryClose();
    std::memcpy(qz_g2h(kSgStandardFunctions), standard, sizeof standard);
    qzsg_SgTextureSetReadCallBack(texture_read);
    sg_atomic_services() = services;
    for (size_t i = 0; i < std::size(kRegistries); ++i) *qz_guest_ptr<SgPluginRegistry>(kRegistries[i]) = registries[i];
    for (size_t i = 0; i < std::size(kWords); ++i) qz_guest_write32(kWords[i], words[i]);
    std::memcpy(qz_g2h(kSgFreeListHead), list_head, sizeof list_head);
    std::memcpy(qz_g2h(kSgUserDataResults), user_data, sizeof user_data);
    *qz_guest_ptr<SgFreeList>(kSgFreeListOfFreeLists) = lists;
  }
};

// The asynchronous file worker's reads for the models' loads, done on the game thread by the
// engine's own readers as the request is queued (the worker thread lives for the whole program,
// which a test in a shared process cannot end); the take hands the result back as the worker's
// take does, the clump's frames updated. Every request is read at once, so none is left over.
struct InlineWorker {
  struct Record {
    int32_t kind;
    GuestAddress stream, result;
    bool taken;
  };
  static inline std::vector<Record> records;
  static constexpr GuestAddress kTokens = 0x1E7E000;  // the records' handles (never read as memory)

  static GuestAddress request(int32_t kind, const char*, const char*, int32_t, void* stream, void*, int32_t,
                              const char*, void* target, void* uv, const char*, int32_t) {
    void* result = nullptr;
    if (kind == kMdlRequestClump) {
      if (uv) qzsg_func_003d60e0(qz_g2h(kSgUvAnimSchema), uv);
      result = qzsg_SgpClumpStreamRead(stream);
    } else if (kind == kMdlRequestUvDict) {
      result = qzsg_func_003d6350(target, stream);
    } else if (kind == kMdlRequestTexDict) {
      result = qzsg_SgTexDictionaryStreamRead(stream);
    } else {
      ADD_FAILURE() << "a model asked the worker for a read of kind " << kind;
    }
    records.push_back({kind, stream ? qz_h2g(stream) : 0, result ? qz_h2g(result) : 0, false});
    return kTokens + 16 * static_cast<GuestAddress>(records.size());
  }
  static GuestAddress take(GuestAddress token, int32_t* done, uint32_t* stream_out) {
    const size_t i = (token - kTokens) / 16 - 1;
    if (token <= kTokens || i >= records.size() || records[i].taken) {
      ADD_FAILURE() << "a take of a record the worker does not hold";
      if (done) *done = 0;
      return 0;
    }
    Record& r = records[i];
    r.taken = true;
    if (r.kind == kMdlRequestClump && r.result)
      if (const GuestAddress frame = qz_guest_read32(r.result + kSgClumpFrame)) qzsg_func_003e9680(qz_g2h(frame));
    if (done) *done = 1;
    if (stream_out) *stream_out = r.stream;
    return r.result;
  }
  static size_t untaken() {
    return static_cast<size_t>(std::count_if(records.begin(), records.end(), [](const Record& r) { return !r.taken; }));
  }
};

// ---- The battle ----

class BtlCameraBattle : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QZPC_TRAP_CONTINUE", "1", 1);
    qzpc_trap_configure();
    ASSERT_EQ(qz_guest_init(), 0);
    engine_standin::install();
    std::memset(qz_g2h(0x7CE040), 0, 0x100);  // empty task lists: no crossfade task runs
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    qz_guest_write32(kBtlWorkPointer, kWork);
    w = qz_guest_ptr<BtlWork>(kWork);
    c = &w->camera;
    // Console data: axes, factors, the curve's key spacing and blends, the sine terms.
    put_vec(kBtlCamAxisPitch, 1, 0, 0);
    put_vec(kBtlCamAxisUp, 0, 1, 0);
    put_vec(kBtlCamAxisFront, 0, 0, 1);
    put_vec(kBtlCamAxisBack, 0, 0, -1);
    put_f32(kBtlCamFovScale, static_cast<float>(kFovScale));
    put_f32(0x7CAD88, static_cast<float>(kLookFraction));
    put_f32(0x7CAE0C, static_cast<float>(kFrontFactor));
    angle_factor_was_ = qz_guest_read32(kAngleFactor);
    put_f32(kAngleFactor, 0.017453292f);  // the three-quarter turn's limits, degrees into radians
    qz_guest_write32(kBtlCamDegPerRad, 0x42652EE1u);
    put_f32(kBtlCamKeySpacing, 0.3333333f);
    put_f32(kBtlCurveFirstBlend, 0.3333333f);
    for (GuestAddress a : {kBtlCurveBlendSinC13, kBtlCurveEvalSinC13, GuestAddress{0x7CAE04}})
      qz_guest_write32(a, 0x2F309231u);
    for (GuestAddress a : {kBtlCurveBlendSinC9, GuestAddress{0x7CAE08}}) qz_guest_write32(a, 0x3638EF1Bu);
    for (GuestAddress a : {kBtlCurveBlendSinC3, kBtlCurveEvalSinC3}) qz_guest_write32(a, 0xBE2AAAABu);
    std::memset(qz_g2h(kBtlCurveOrigin), 0, 12);
    // The engine's objects, which a model's load reads its file and its clump with, and the file
    // worker's reads.
    mdl_calls_ = mdl_calls();
    InlineWorker::records.clear();
    mdl_calls().async_request = InlineWorker::request;
    mdl_calls().async_take = InlineWorker::take;
    ASSERT_TRUE(engine_.start());
    // The main camera with a root frame and an empty dirty-frame list.
    std::memset(qz_g2h(kCamera), 0, sizeof(SgCamera));
    std::memset(qz_g2h(kFrame), 0, sizeof(SgFrame));
    qz_guest_ptr<SgFrame>(kFrame)->root = kFrame;
    qz_guest_ptr<SgCamera>(kCamera)->frame = kFrame;
    qz_guest_write32(kSgDirtyFrameList, kSgDirtyFrameList);
    qz_guest_write32(kSgDirtyFrameList + 4, kSgDirtyFrameList);
    qz_guest_write32(kwln::kMainCamera, kCamera);
    effMiscRandInit(nullptr, 0x5EED);
    c->camFov = kFov;
    c->camRot[3] = 1.0f;
    c->camPos[0] = -1025.9f, c->camPos[1] = 510.1f, c->camPos[2] = -981.2f;
    hero_ = action(0, unit(0, kHero));
    sem_ = unit(1, kSemblan);
    enemy_ = action(1, unit(2, kEnemy));
    hero_unit()->semblan = qz_h2g(sem_);
    hero_unit()->moveDest[0] = static_cast<float>(kMoveDest.x);
    hero_unit()->moveDest[2] = static_cast<float>(kMoveDest.z);
    hero_unit()->stopDistance = static_cast<float>(kStopDistance);
    w->heroAction = hero_;
    w->partyCount = 1;
  }
  void TearDown() override {
    btlPacketDestroyAll();
    qzpc_rng_log_set(0);
    EXPECT_EQ(InlineWorker::untaken(), 0u) << "every read handed to the worker is taken";
    if (mdl_calls_) mdl_calls() = *mdl_calls_;
    mdl_calls_.reset();
    engine_.finish();
    qz_guest_write32(kBtlWorkPointer, 0);
    qz_guest_write32(kwln::kMainCamera, 0);
    unsetenv("QZPC_TRAP_CONTINUE");
    qzpc_trap_configure();
    qz_guest_write32(kAngleFactor, angle_factor_was_);
  }

  BtlAction* hero() { return btl_action_at(hero_); }
  BtlUnit* hero_unit() { return btl_unit_at(hero()->unit); }
  BtlUnit* unit(int i, const Unit& m) {
    const GuestAddress a = kUnits + 0x1000 * i;
    std::memset(qz_g2h(a), 0, sizeof(BtlUnit));
    BtlUnit* u = btl_unit_at(a);
    u->side = static_cast<uint8_t>(m.side);
    u->pos[0] = static_cast<float>(m.pos.x), u->pos[1] = static_cast<float>(m.pos.y);
    u->pos[2] = static_cast<float>(m.pos.z);
    const double half = m.yaw * M_PI / 360.0;
    u->rot[1] = static_cast<float>(std::sin(half)), u->rot[3] = static_cast<float>(std::cos(half));
    u->scale = 1.0f;
    u->turnDivisor = m.side == kBtlSideParty ? 4.0f : 7.0f;  // as the unit's creation sets it
    u->radius = static_cast<float>(m.r), u->height = static_cast<float>(m.h);
    u->sphereOffset[1] = static_cast<float>(m.lift);
    u->options = kBtlUnitOptOnField;
    u->modelRes = 1;
    u->baseColor[3] = 255;
    u->cellX = static_cast<int16_t>((m.pos.x + 1750) / 25), u->cellZ = static_cast<int16_t>((m.pos.z + 1750) / 25);
    u->prev = w->unitLists[m.side].newest;
    if (BtlUnit* older = btl_unit_at(u->prev)) older->next = a;
    else w->unitLists[m.side].oldest = a;
    w->unitLists[m.side].newest = a;
    return u;
  }
  GuestAddress action(int i, BtlUnit* u) {
    const GuestAddress a = kActions + 0x800 * i;
    std::memset(qz_g2h(a), 0, sizeof(BtlAction));
    BtlAction* x = btl_action_at(a);
    x->unit = qz_h2g(u);
    x->flagsB = kBtlActBHasUnit;
    x->uid = 0x700 + static_cast<uint64_t>(i);
    return a;
  }
  Frame camera_frame() const {
    const SgMatrix& m = qz_guest_ptr<SgFrame>(kFrame)->modelling;
    return {{m.right.x, m.right.y, m.right.z}, {m.up.x, m.up.y, m.up.z}, {m.at.x, m.at.y, m.at.z},
            {m.pos.x, m.pos.y, m.pos.z}};
  }
  static bool same_frame(const Frame& want, const Frame& got) {
    const auto near = [](V a, V b, double tol) {
      return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
    };
    return near(got.right, want.right, 2e-3) && near(got.up, want.up, 2e-3) && near(got.at, want.at, 2e-3) &&
           near(got.pos, want.pos, 0.05 + 2e-4 * len(want.pos));
  }
  void expect_frame(const Shot& model, int n, const char* name) {
    const Frame want = at_frame(model, n), got = camera_frame();
    const auto near = [&](V a, V b, double tol, const char* what) {
      EXPECT_NEAR(a.x, b.x, tol) << name << " frame " << n << " " << what << ".x";
      EXPECT_NEAR(a.y, b.y, tol) << name << " frame " << n << " " << what << ".y";
      EXPECT_NEAR(a.z, b.z, tol) << name << " frame " << n << " " << what << ".z";
    };
    near(got.right, want.right, 2e-3, "right");
    near(got.up, want.up, 2e-3, "up");
    near(got.at, want.at, 2e-3, "at");
    near(got.pos, want.pos, 0.05 + 2e-4 * len(want.pos), "pos");
  }
  // The frames a shot takes (30 a second) and a few to rest.
  static int frames_of(const Shot& s) { return static_cast<int>(std::ceil(30 * s.seconds)) + 4; }

  BtlWork* w = nullptr;
  BtlCameraWork* c = nullptr;
  GuestAddress hero_ = 0, enemy_ = 0;
  BtlUnit* sem_ = nullptr;
  std::string sequence_;
  struct Shown {
    uint16_t state;
    Frame frame;
  };
  std::vector<Shown> frames_;
  static constexpr GuestAddress kAngleFactor = 0x7CAE1C;
  uint32_t angle_factor_was_ = 0;
  EngineObjects engine_;
  std::optional<MdlCalls> mdl_calls_;
};

// The contact sheet: frames of the ALL and victory shots, the units drawn as discs
// through the camera's frame (perspective with the camera's field of view).
void draw_sheet(const std::vector<Frame>& shots, const char* file) {
  constexpr int kTileW = 160, kTileH = 120, kColumns = 6;
  const int rows = static_cast<int>((shots.size() + kColumns - 1) / kColumns);
  const int width = kTileW * kColumns, height = kTileH * rows;
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4, 0);
  const double focal = (kTileH * 0.5) / std::tan(kFov * 0.5);
  struct Disc {
    const Unit* u;
    uint8_t r, g, b;
  };
  const Disc discs[] = {{&kHero, 60, 140, 255}, {&kSemblan, 120, 230, 120}, {&kEnemy, 240, 80, 60}};
  for (size_t i = 0; i < shots.size(); ++i) {
    const int ox = static_cast<int>(i % kColumns) * kTileW, oy = static_cast<int>(i / kColumns) * kTileH;
    const Frame& f = shots[i];
    for (int y = 0; y < kTileH; ++y)
      for (int x = 0; x < kTileW; ++x) {
        uint8_t* p = &rgba[(static_cast<size_t>(oy + y) * width + ox + x) * 4];
        p[0] = p[1] = p[2] = (x == 0 || y == 0) ? 90 : 24, p[3] = 255;
        // The eye ray of the pixel; the first disc whose sphere it meets gives the colour.
        const V dir = norm(f.at + f.right * ((kTileW * 0.5 - x) / focal) + f.up * ((kTileH * 0.5 - y) / focal));
        double best = 1e18;
        for (const Disc& d : discs) {
          const V oc = d.u->centre() - f.pos;
          const double t = dot(oc, dir), miss = len(oc - dir * t);
          const double rad = std::max(d.u->r, 0.5 * d.u->h);
          if (t > 0 && miss < rad && t < best) {
            best = t;
            const double shade = 0.55 + 0.45 * (1 - miss / rad);
            p[0] = static_cast<uint8_t>(d.r * shade), p[1] = static_cast<uint8_t>(d.g * shade),
            p[2] = static_cast<uint8_t>(d.b * shade);
          }
        }
        // The floor grid (y = 0) every 100 units.
        if (best > 1e17 && dir.y < 0) {
          const V hit = f.pos + dir * (-f.pos.y / dir.y);
          if (std::fabs(std::remainder(hit.x, 100.0)) < 3 || std::fabs(std::remainder(hit.z, 100.0)) < 3)
            p[0] = p[1] = p[2] = 70;
        }
      }
  }
  EXPECT_TRUE(put_test_png(file, rgba.data(), static_cast<uint32_t>(width), static_cast<uint32_t>(height), true));
}

// Every state the hero's and the enemy's actions enter, in order, as the actions themselves switch
// (one frame may pass several, READY through MOVE HOME to ATTACK): the state table's inits are
// wrapped for the battle's run and given back after it.
struct ActionStateLog {
  static inline std::string* out = nullptr;
  static inline GuestAddress hero = 0, enemy = 0;
  static inline std::vector<BtlActionStateEntry> table;
  static void enter(BtlAction* a) {
    const GuestAddress at = qz_h2g(a);
    if (at == hero || at == enemy) {
      *out += std::string(out->empty() ? "" : " ") + (at == hero ? "hero:" : "enemy:") +
              static_cast<const char*>(qz_g2h(table[a->state].name));
    }
    if (const GuestAddress init = table[a->state].init) qz_fn_call_target<void(void*)>(init, qz_fn_sig_parse("vp"))(a);
  }
  ActionStateLog(std::string* log, GuestAddress h, GuestAddress e) {
    out = log, hero = h, enemy = e;
    BtlActionStateEntry* t = btlActionStateTable();
    table.assign(t, t + kBtlActStateCount);
    const GuestAddress init = qz_fn_h2g_sig(reinterpret_cast<const void*>(&enter), "vp");
    for (int s = 0; s < kBtlActStateCount; ++s) t[s].init = init;
  }
  ~ActionStateLog() {
    std::copy(table.begin(), table.end(), btlActionStateTable());
    out = nullptr;
  }
};

// A guest word the battle plants for its run, given back at its end.
struct WordKept {
  GuestAddress word;
  uint32_t was;
  explicit WordKept(GuestAddress a) : word(a), was(qz_guest_read32(a)) {}
  ~WordKept() { qz_guest_write32(word, was); }
};

// The result screens' base archive, which the victory's result task reads from the disc.
void add_result_files(IsoBuilder& btl) {
  const auto [name, bytes] = result_base_archive_file();
  btl.file(name, bytes);
}

// The hero's summon skill (a skill of its second Semblan) and its files on the disc: the effect
// script and the sound bank its skill states load by name, our plain ones, and the summoned
// Semblan's battle model, a box of the scene's Semblan's size.
constexpr uint16_t kSummonSkill = 50, kSummonedSemblan = 12;
void add_summon_files(IsoBuilder& btl, IsoBuilder&) {
  char bed[32], bank[32], model[40];
  std::snprintf(model, sizeof model, "MODEL/SEMBLAN/PS%03X.RMD", unsigned(kSummonedSemblan));
  const float r = static_cast<float>(kSemblan.r), h = static_cast<float>(kSemblan.h);
  const float lo[3] = {-r, 0, -r}, hi[3] = {r, h, r};
  btl.file(model, test_box_model(lo, hi, Rgb{120, 230, 120}));
  std::snprintf(bed, sizeof bed, "SKILL/%03X.BED", kSummonSkill);
  std::snprintf(bank, sizeof bank, "SKILL/%03X.SE", kSummonSkill);
  btl.file(bed, attack_effect_script());
  btl.file(bank, PakBuilder().member("a.hd", std::string(64, '\0')).member("a.bd", std::string(64, '\0'))
                     .member("a.sq", std::string(64, '\0')).build());
}

// The random draws the program logs over a stretch of frames (the log on, standard error captured),
// given back when read or at the end.
struct DrawLog {
  bool on = false;
  void start() {
    if (on) return;
    qzpc_rng_log_set(1);
    ::testing::internal::CaptureStderr();
    on = true;
  }
  std::string stop() {
    if (!on) return {};
    on = false;
    std::string log = ::testing::internal::GetCapturedStderr();
    qzpc_rng_log_set(0);
    return log;
  }
  ~DrawLog() { stop(); }
  // The values of a log's lines starting with `head`, each read by `format` (a number, then the
  // value), of the given first number only when `request` is not 0.
  static std::vector<unsigned> values(const std::string& log, const char* head, const char* format,
                                      unsigned request = 0) {
    std::vector<unsigned> out;
    unsigned first = 0, value = 0;
    for (size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1))
      if (std::sscanf(log.c_str() + at, format, &first, &value) == 2 && (request == 0 || first == request))
        out.push_back(value);
    return out;
  }
};

// The encounter's files on the disc, as UNIT_CREATE and UNIT_LOAD load them: the hero's model pack
// (a box of the scene's hero), the enemy's (the synthetic disc's enemy box, under the scene's
// enemy's number, which its records and its model table row are read by), the battle panel's
// archive and the navigator's support-message archive (one comment entry whose message file has
// no record); with them the boot formation the enemy's appearance plays (read at the battle's
// boot, here before the battle). The enemy, of encounter kEncounter, has kEnemyHp HP and gives
// kEnemyExperience.
constexpr uint16_t kEncounterEnemyModel = 1, kEncounter = 3;
constexpr int16_t kStrike = 10, kEnemyHp = 2 * kStrike;  // the attack takes a fixed kStrike HP
constexpr uint16_t kEnemyExperience = 12;
constexpr const char* kSupportArchive = "SND_BENC/NAVISUP.BIN";
void add_encounter_files(IsoBuilder& btl, IsoBuilder&) {
  const float r = static_cast<float>(kHero.r), h = static_cast<float>(kHero.h);
  const float lo[3] = {-r, 0, -r}, hi[3] = {r, h, r};
  btl.file("MODEL/PACK/BC001_WP0_C9.PAC", PakBuilder().member("bc001_wp0_c9.RMD", test_box_model(lo, hi, Rgb{60, 140, 255})).build());
  btl.file("MODEL/PACK/EM001.PAC", PakBuilder().member("em001.RMD", test_enemy_model()).build());
  for (const auto& [name, bytes] : battle_panel_files())
    if (name == "SND_BENC/PANEL/BP_ALL.BIN") btl.file(name, bytes);
  btl.file("BATTLE/SHADOW.BED", attack_effect_script());
  std::string support(sizeof(BtlNaviArchiveEntry), '\0');
  BtlNaviArchiveEntry entry{};
  entry.offset = sizeof entry;
  std::memcpy(&support[0], &entry, sizeof entry);
  btl.file(kSupportArchive, support + bmdbuild::build(bmdbuild::Spec{}).bytes);
}

// The navigators' support-message archive names (console data, the names staying with the disc):
// all three name the one archive on this disc; the table's words are given back at the end.
struct SupportArchiveNames {
  static constexpr GuestAddress kName = 0x1E7F000;  // past the actors' geometry rows
  uint32_t was[kBtlSupportArchiveCount] = {};
  char name_was[64] = {};
  SupportArchiveNames() {
    std::memcpy(name_was, qz_g2h(kName), sizeof name_was);
    std::snprintf(qz_guest_ptr<char>(kName), sizeof name_was, "%s", kSupportArchive);
    for (int n = 0; n < kBtlSupportArchiveCount; ++n) {
      was[n] = qz_guest_read32(kBtlSupportArchiveNames + 4u * n);
      qz_guest_write32(kBtlSupportArchiveNames + 4u * n, kName);
    }
  }
  ~SupportArchiveNames() {
    for (int n = 0; n < kBtlSupportArchiveCount; ++n) qz_guest_write32(kBtlSupportArchiveNames + 4u * n, was[n]);
    std::memcpy(qz_g2h(kName), name_was, sizeof name_was);
  }
};

// The boot formation (the enemies' appearance at the encounter's load), read by its own loader as
// the battle's boot leaves it; its path word, its state and the path's string are given back at
// the end.
struct BootFormation {
  static constexpr GuestAddress kPath = 0x1E7F040;
  uint32_t path_was = qz_guest_read32(kBtlEffectBootPathWord), state_was = qz_guest_read32(kBtlEffectBootFormation);
  char string_was[32] = {};
  BootFormation() {
    std::memcpy(string_was, qz_g2h(kPath), sizeof string_was);
    std::snprintf(qz_guest_ptr<char>(kPath), sizeof string_was, "battle/shadow.bed");
    qz_guest_write32(kBtlEffectBootPathWord, kPath);
    btlEffectLoadShadowFormations();
  }
  ~BootFormation() {
    btlFormationReleaseState(qz_guest_read32(kBtlEffectBootFormation));
    qz_guest_write32(kBtlEffectBootFormation, state_was);
    qz_guest_write32(kBtlEffectBootPathWord, path_was);
    std::memcpy(qz_g2h(kPath), string_was, sizeof string_was);
  }
};

// The enemy's skill files on a disc, as its states load them by name: the effect script and the
// sound bank of the skill, and the battle's effect formation archive (the skill's aura plays one
// of its slots), each script our plain one. The disc is mounted through the file service for the
// battle's run; the sound service's bank calls stand in (no sound driver runs here). Every
// variable and call table changed is given back at the end.
struct SkillDisc {
  TempDir dir;
  std::string iso_was, clock_was;
  bool had_iso = false, had_clock = false;
  BtlSoundCalls sound = btlSoundDefaultCalls();
  explicit SkillDisc(uint16_t skill) {
    if (const char* v = std::getenv("QZPC_ISO")) had_iso = true, iso_was = v;
    if (const char* v = std::getenv("QZPC_VIRTUAL_CLOCK")) had_clock = true, clock_was = v;
    char bed[32], bank[32];
    std::snprintf(bed, sizeof bed, "SKILL/%03X.BED", skill);
    std::snprintf(bank, sizeof bank, "SKILL/%03X.SE", skill);
    IsoBuilder root, data, bgm, btl;
    btl.file(bed, attack_effect_script());
    btl.file(bank, PakBuilder().member("a.hd", std::string(64, '\0')).member("a.bd", std::string(64, '\0'))
                       .member("a.sq", std::string(64, '\0')).build());
    PakBuilder slots;
    for (int n = 0; n < 60; ++n) slots.member("f" + std::to_string(n) + ".bed", attack_effect_script());
    btl.file("SND_BENC/BTLEFF.BIN", slots.build());
    add_result_files(btl);
    data.file("X.BIN", "x");
    add_summon_files(btl, data);
    add_encounter_files(btl, data);
    setenv("QZPC_VIRTUAL_CLOCK", "1", 1);
    setenv("QZPC_ISO", dir.write("disc.iso", build_game_disc(root, data, bgm, btl)).c_str(), 1);
    // The guest library the file service needs, the battle's engine memory functions kept (its
    // allocations stay on the stand-in that counts what is given back).
    const GuestAddress words[] = {kSgMallocWord, kSgFreeWord, kSgReallocWord, kSgCallocWord};
    uint32_t engine[4];
    for (int i = 0; i < 4; ++i) engine[i] = qz_guest_read32(words[i]);
    EXPECT_TRUE(cdvd_test::set_up_memory());
    for (int i = 0; i < 4; ++i) qz_guest_write32(words[i], engine[i]);
    cdvd_test::start_service();
    sound.load_bank = [](int32_t, GuestAddress, uint32_t, GuestAddress, uint32_t, GuestAddress, uint32_t) { return 1; };
    sound.bank_ready = [](int32_t) { return 1; };
    sound.start_cue = [](int32_t, int32_t, int32_t, int32_t) {};
    sound.stop_cue = [](int32_t, int32_t) {};
    btlSoundUseCalls(&sound);
    btlEffectUseCalls(nullptr);  // the battle's own effect calls, whatever another test left
  }
  // One pump of the file service, as the kernel's frame does.
  static void pump() {
    H_Cdvd_Read();
    qzpc_wait_frame_boundary();
  }
  ~SkillDisc() {
    btlSoundUseCalls(nullptr);
    btlEffectUseCalls(nullptr);
    cdvd_test::clear_service();
    if (had_iso) setenv("QZPC_ISO", iso_was.c_str(), 1);
    else unsetenv("QZPC_ISO");
    if (had_clock) setenv("QZPC_VIRTUAL_CLOCK", clock_was.c_str(), 1);
    else unsetenv("QZPC_VIRTUAL_CLOCK");
  }
};

// The battle's placement turns each unit toward the other side: the hero and the enemy face each
// other along the line between them. The shots' models read the scene's yaws, so the battle sets
// them for its run and gives the other tests their own back.
struct FacingEachOther {
  const double hero = kHero.yaw, enemy = kEnemy.yaw;
  const V hero_at = kHero.pos, dest = kMoveDest;
  FacingEachOther() {
    const V d = kEnemy.pos - kHero.pos;
    kHero.yaw = std::atan2(d.x, d.z) * 180 / M_PI;
    kEnemy.yaw = kHero.yaw + 180;
  }
  ~FacingEachOther() { kHero.yaw = hero, kEnemy.yaw = enemy, kHero.pos = hero_at, kMoveDest = dest; }
};

TEST_F(BtlCameraBattle, FromTheOpeningShotToTheVictoryEveryShotFollowsItsModel) {
  QzpcEeFloatModeScope mode;
  const FacingEachOther facing;
  // The model lists as they were: the enemy's model joins its type's list and stays there past the
  // battle (only the character resources' models go with their units; the scene's teardown frees
  // the rest), its memory in this test's arena.
  struct ModelListsBack {
    uint32_t was[kMdlTypeCount] = {};
    ModelListsBack() {
      for (uint32_t t = 0; t < kMdlTypeCount; ++t) was[t] = qz_guest_read32(kMdlListTable + 4 * t);
    }
    ~ModelListsBack() {
      for (uint32_t t = 0; t < kMdlTypeCount; ++t) qz_guest_write32(kMdlListTable + 4 * t, was[t]);
    }
  } model_lists_back;
  // The game's records and the skill rows as they were: the battle changes the hero's (its
  // Semblan, its fatigue, the victory's rewards) and the skills' targets; the shots' own tests
  // after this one read them.
  struct RecordsBack {
    std::vector<uint8_t> game, skills;
    static void* skill_rows() { return qz_g2h(battle_data_test::kSkillTable); }
    RecordsBack() {
      const auto* g = reinterpret_cast<const uint8_t*>(&datGameData());
      game.assign(g, g + sizeof(DatGameData));
      const auto* k = static_cast<const uint8_t*>(skill_rows());
      skills.assign(k, k + kDatSkillRows * sizeof(DatSkillRow));
    }
    ~RecordsBack() {
      std::memcpy(&datGameData(), game.data(), game.size());
      std::memcpy(skill_rows(), skills.data(), skills.size());
    }
  } records_back;
  // The engine's allocations of the whole battle (its models, effects and formation sets; the
  // stand-in gives nothing back) in an arena of their own, clear of the battle tables; the
  // stand-in's arena is given back at the end.
  struct ArenaBack {
    engine_standin::State was = engine_standin::state();
    ~ArenaBack() { engine_standin::state().next = was.next, engine_standin::state().limit = was.limit; }
  } arena_back;
  engine_standin::state().next = 0x1B00000;
  engine_standin::state().limit = 0x1E00000;
  battle_data_test::BattleDataTest::plant_tables();  // a new game's records, the battle tables
  battle_table::plant_fusion_table(0x1E60000);        // offers no fusion spell
  H_Malloc_Init(qz_g2h(0x1800000), 640 * 1024);  // the result screens' task
  // The enemy's skill (below), and the encounter's files UNIT_LOAD loads, on the disc.
  constexpr uint16_t kEnemySkill = 40;
  const SkillDisc disc(kEnemySkill);
  const SupportArchiveNames support_names;
  const BootFormation boot_formation;
  ASSERT_NE(qz_guest_read32(kBtlEffectBootFormation), 0u) << "the boot formation is read";
  // The battle's data units: the hero's is character 1's own record; the enemy group's block holds
  // the one enemy, whose HP two of the hero's strikes take.
  constexpr GuestAddress kEnemyGroup = 0x1E38000, kHeroGenus = 0x1E39000;
  std::memset(qz_g2h(kEnemyGroup), 0, sizeof(DatEnemyGroup));
  DatUnit* hero_dat = datGetUnit(1);
  auto* group = qz_guest_ptr<DatEnemyGroup>(kEnemyGroup);
  auto* enemy_dat = reinterpret_cast<DatUnit*>(group->slots[0]);
  hero_dat->hp = 100;
  for (int slot = 0; slot < 4; ++slot) datSetEquipmentIdx(1, slot, -1);  // nothing equipped
  // Rested: the won battle's condition step wears the hero's fatigue down without a change (and
  // so without its camera).
  datSetOldFatigueCounter(1, 20);
  datSetFatigueCounter(1, 20);
  enemy_dat->charId = kEncounterEnemyModel, enemy_dat->hp = kEnemyHp, enemy_dat->flags = kDatUnitEnemy;
  group->header = {kDatGenusEnemy, 1, qz_h2g(enemy_dat), kEncounter, 0};
  *qz_guest_ptr<DatUnitGenus>(kHeroGenus) = {kDatGenusParty, 1, qz_h2g(hero_dat), 0, 0};
  // The enemy's row of the enemy table gives its maximum HP and its experience; the encounter's row
  // opens with the party's turns, showing no banner and laying no ailment on the weak, and plays no
  // card shuffle after the victory. Both are given back.
  struct RowsBack {
    DatEnemyRow enemy = battle_data_test::BattleDataTest::enemy(kEncounterEnemyModel);
    EncountEntry encounter = battle_data_test::BattleDataTest::encounter(kEncounter);
    ~RowsBack() {
      battle_data_test::BattleDataTest::enemy(kEncounterEnemyModel) = enemy;
      battle_data_test::BattleDataTest::encounter(kEncounter) = encounter;
    }
  } rows_back;
  battle_data_test::BattleDataTest::enemy(kEncounterEnemyModel).exp = kEnemyExperience;
  battle_data_test::BattleDataTest::enemy(kEncounterEnemyModel).hp = kEnemyHp;  // its maximum
  battle_data_test::BattleDataTest::encounter(kEncounter).flags = 0x100 | 0x200 | 0x2;
  // The Semblans' model rows (console data): the hero's first Semblan (id 0) and the second one
  // it changes to give the scene's Semblan geometry at full scale; the word is given back.
  constexpr uint16_t kSecondSemblan = 12;
  constexpr GuestAddress kSemblanRows = 0x1E58000;
  const WordKept semblan_rows(kDatSemblanFlagRowsWord);
  std::memset(qz_g2h(kSemblanRows), 0, kBtlSemblanModelRowBytes * (kSecondSemblan + 1));
  const BtlGeometryBlock geometry{0, static_cast<int16_t>(kSemblan.lift), 0, static_cast<uint16_t>(kSemblan.h),
                                  static_cast<uint16_t>(kSemblan.r)};
  for (uint16_t id : {uint16_t{0}, kSecondSemblan}) {
    std::memcpy(qz_g2h(kSemblanRows + kBtlSemblanModelRowBytes * id + 2), &geometry, sizeof geometry);
    *qz_guest_ptr<uint16_t>(kSemblanRows + kBtlSemblanModelRowBytes * id + 24) = 100;  // scale percent
  }
  qz_guest_write32(kDatSemblanFlagRowsWord, kSemblanRows);
  // A new game's hero carries a second Semblan in its stock: the command menu offers the Semblan
  // command (a change is allowed once a turn, as the turn's START grants it).
  datGameData().stock[1].flags = 1;
  datGameData().stock[1].id = kSecondSemblan;
  // The battle's request: the hero's genus and the enemy group's, the stage of no matter (the
  // battle starts at the units' creation). The units the fixture planted are not the battle's.
  for (auto& list : w->unitLists) list = {};
  hero_ = enemy_ = 0, sem_ = nullptr;
  w->heroAction = 0;
  w->partyCount = 0;
  w->request = {};
  w->request.hero = kHeroGenus;
  w->request.enemies = kEnemyGroup;
  // The enemies' affinity rows (read with the battle's data): none weak or resistant to anything.
  constexpr GuestAddress kAffinityRows = 0x1E52000;
  std::memset(qz_g2h(kAffinityRows), 0, kDatEnemyIds * 32);
  qz_guest_write32(kDatEnemyAffinityTableWord, kAffinityRows);
  put_f32(kBtlWalkSpeedTable + 8, 0.5f);  // console data: the party's walk speed class
  // The actors' rows (console data the units' creation, the walk and the reach read): zero, planted
  // here so that no rows another test left behind stand in for them, but for the hero's (its held
  // weapon's type 0): the scene's hero geometry at full scale, and its animations, every battle
  // animation mapping to entry 0: a swing reaching 40 beyond the target's body, its action point
  // at frame 12.
  constexpr GuestAddress kActorRows = 0x1E68000;
  std::memset(qz_g2h(kActorRows), 0, 0x8000);
  const BtlGeometryBlock hero_geometry{0, static_cast<int16_t>(kHero.lift), 0, static_cast<uint16_t>(kHero.h),
                                       static_cast<uint16_t>(kHero.r)};
  std::memcpy(qz_g2h(kActorRows), &hero_geometry, sizeof hero_geometry);
  *qz_guest_ptr<uint16_t>(kActorRows + 20) = 100;
  const BtlAnimEntry swing{12, 100, -1, 40, 6};
  std::memcpy(qz_g2h(kActorRows + 36), &swing, sizeof swing);
  qz_guest_write32(kBtlHeroActorTableWord, kActorRows);
  qz_guest_write32(kBtlMemberActorTableWord, kActorRows);
  // The battle animations' map (console data), every animation to entry 0, planted so that no
  // map another test left behind stands in for it.
  std::memset(qz_g2h(kBtlAnimMap), 0, 3 * kBtlAnimMapRow);
  const WordKept enemy_models(kBtlEnemyModelTableWord);
  qz_guest_write32(kBtlEnemyModelTableWord, kActorRows);
  // The enemy's AI record: the one weighted entry of each of its rows is its skill on its own
  // side, and the default picker takes the only unit there, itself.
  constexpr GuestAddress kAiTable = 0x1E3C000;
  const GuestAddress ai_record = kAiTable + sizeof(BtlAiRecord) * kEncounterEnemyModel;
  std::memset(qz_g2h(ai_record), 0, sizeof(BtlAiRecord));
  for (auto& row : qz_guest_ptr<BtlAiRecord>(ai_record)->rows) row[0] = BtlAiWeightedEntry{1, 0, kEnemySkill, 0};
  const WordKept ai_table(kBtlAiTableWord);
  qz_guest_write32(kBtlAiTableWord, kAiTable);
  battle_data_test::BattleDataTest::skill(kEnemySkill).target[kBtlSkillTargetSides - kBtlSkillTargetClass] =
      kBtlTargetOwnSide;
  // No swing tables (console data the attack reads): the hero swings the plain attack, the whole
  // animation; planted so that no tables another test left behind stand in for them.
  const WordKept swing_anims(kBtlSwingAnimTableWord), hero_swings(kBtlHeroSwingWord);
  qz_guest_write32(kBtlSwingAnimTableWord, 0);
  qz_guest_write32(kBtlHeroSwingWord, 0);
  // No enemy script image: the turns' start and end events run no procedure.
  const WordKept enemy_script(kBtlEnemyScriptWord);
  qz_guest_write32(kBtlEnemyScriptWord, 0);
  // The enemy's row of the enemy model table (console data): its geometry blocks, standing and
  // down, give the scene's enemy at full scale. The zero rows are given back at the end (the
  // shots' own tests read the enemy's geometry from the unit).
  constexpr GuestAddress kEnemyModelRows = 0x1E78000;
  constexpr uint32_t kEnemyModelRowsBytes = kBtlEnemyModelRowBytes * (kEncounterEnemyModel + 1);
  struct EnemyModelRowsBack {
    ~EnemyModelRowsBack() {
      std::memset(qz_g2h(kEnemyModelRows), 0, kEnemyModelRowsBytes);
      qz_guest_write32(kBtlEnemyModelTableWord, kActorRows);
    }
  } enemy_model_rows_back;
  std::memset(qz_g2h(kEnemyModelRows), 0, kEnemyModelRowsBytes);
  const GuestAddress enemy_row = kEnemyModelRows + kBtlEnemyModelRowBytes * kEncounterEnemyModel;
  const BtlGeometryBlock enemy_geometry{0, static_cast<int16_t>(kEnemy.lift), 0, static_cast<uint16_t>(kEnemy.h),
                                        static_cast<uint16_t>(kEnemy.r)};
  for (uint32_t block : {0u, 10u}) std::memcpy(qz_g2h(enemy_row + block), &enemy_geometry, sizeof enemy_geometry);
  *qz_guest_ptr<uint16_t>(enemy_row + 20) = 100;
  qz_guest_write32(kBtlEnemyModelTableWord, kEnemyModelRows);
  // The formation table (console data): its first entry, for one enemy of any size, puts the hero
  // and the enemy on the scene's places; the table is given back at the end.
  struct FormationBack {
    std::vector<uint8_t> was;
    FormationBack() {
      const auto* t = static_cast<const uint8_t*>(qz_g2h(kBtlFormationTable));
      was.assign(t, t + kBtlFormationEntries * sizeof(BtlFormationEntry));
    }
    ~FormationBack() { std::memcpy(qz_g2h(kBtlFormationTable), was.data(), was.size()); }
  } formation_back;
  std::memset(qz_g2h(kBtlFormationTable), 0, kBtlFormationEntries * sizeof(BtlFormationEntry));
  auto* formation = qz_guest_ptr<BtlFormationEntry>(kBtlFormationTable);
  formation->partySlots[0] = {1, {}, static_cast<float>(kHero.pos.x), static_cast<float>(kHero.pos.z), {}, 0, 0};
  formation->enemySlots[0] = {1, {}, static_cast<float>(kEnemy.pos.x), static_cast<float>(kEnemy.pos.z), {}, 500, 500};
  formation->smallCap = formation->mediumCap = formation->largeCap = 1;
  // The battle task and its battle panel (the command menu the command phase opens). The panel's
  // images and message files come from the disc; without them the menu still takes pad input.
  std::memset(qz_g2h(kwln::kPads), 0, kwln::kPadArraySize);
  KwlnTask* battle_task = kwlnTaskCreate(nullptr, "battle", 10, nullptr, nullptr, nullptr);
  ASSERT_NE(battle_task, nullptr);
  w->battleTask = qz_h2g(battle_task);
  qz_guest_write32(kBpRootTask, 0);
  KwlnTask* panel = bpRootCreateTasks(battle_task);
  ASSERT_NE(panel, nullptr);
  // The panels bind their records in this test's heap: at the end the battle task is ended and the
  // task pass runs the destroys, which unbind them.
  struct PanelGone {
    KwlnTask* battle;
    ~PanelGone() {
      if (kwlnTaskExists(battle) && (battle->flags & kKwlnTaskStateMask) != kKwlnTaskEnding)
        kwlnTaskDestroyWithHierarchy(battle);
      for (int i = 0; i < 4; ++i) kwlnTaskMain();
      if (bcm_work()) bcmDestroy();
      qz_guest_write32(kBpRootTask, 0);
    }
  } panel_gone{battle_task};
  auto& pad = *qz_guest_ptr<HPadRecord>(kwln::kPads);

  // One frame of the battle task, in its order: packet list 0, the main state machine, the
  // actions, the camera, packet list 1. The log keeps each main state the machine enters or
  // chooses, and each camera state it switches to.
  std::string machine;
  const auto main_name = [](int32_t s) {
    return std::string(static_cast<const char*>(qz_g2h(btlMainStateTable()[s].name)));
  };
  const auto note = [&](const std::string& what) { machine += (machine.empty() ? "" : " ") + what; };
  // The action states each turn steps through, as the action states themselves choose them.
  std::string actions;
  const ActionStateLog action_log(&actions, hero_, enemy_);
  // The random draws from the frame that decides the battle on (the victory's roll among them).
  constexpr uint32_t kDecided = 1u << 7;
  DrawLog win_draws;
  bool win_log_started = false;
  // The camera's pose as the frame that switched its state began: the pose the new shot starts from.
  Frame switched_from;
  const auto frame = [&] {
    const Frame began = camera_frame();
    const int32_t entered = w->stateBlock.state, chosen = w->stateBlock.nextState;
    const uint16_t camera = static_cast<uint16_t>(btlCameraGetState());
    btlPacketUpdateList(0);
    btlMainUpdateState();
    if (w->stateBlock.state != entered) note(main_name(w->stateBlock.state));
    if (w->stateBlock.nextState != 0 && w->stateBlock.nextState != chosen) note(">" + main_name(w->stateBlock.nextState));
    btlActionUpdateAll();
    // The task pass over the command input's tasks: the panel (the menu reads the pad), then the
    // command calculation (it takes the menu's answer).
    if ((panel->flags & kKwlnTaskStateMask) != kKwlnTaskEnding) bpRootUpdateBattlePanelTask(panel);
    if (KwlnTask* calc = kwlnTaskGetTaskByName(kBtlCommandCalcTaskName);
        calc && (calc->flags & kKwlnTaskStateMask) != kKwlnTaskEnding)
      btlEffectUpdateBattleCommandCalcTask(calc);
    // The kernel's task pass gives back the tasks ended this frame (the command calculation a
    // decision ended: the next command input makes its own).
    kwlnTaskMain();
    pad.pressed = 0;  // a press lasts one frame
    pad.repeat = 0;
    const uint16_t now = static_cast<uint16_t>(btlCameraGetState());
    if (now != camera) {
      const auto* name = static_cast<const char*>(qz_g2h(btlCameraStateTable()[now].name));
      sequence_ += (sequence_.empty() ? "" : " ") + std::string(name);
      switched_from = began;
    }
    // The rest of the battle task's frame: the units turn, walk and animate on its clock.
    btlOrder0029ae40();
    btlMainUpdateSceneLights();
    btlUnitUpdateAll();
    btlSoundUpdateRecords();
    btlFormation002bf990();
    btlCameraMain();
    btlVoice002e2f20();
    btlSoundUpdate();
    btlPacketUpdateList(1);
    // The 3D draw task (its list, the units, the effects, whose fades run as they are drawn) and
    // the 2D draw task's list.
    btlPacketUpdateList(2);
    btlUnitDrawAll();
    btlEffectDrawAll();
    btlPacketUpdateList(3);
    SkillDisc::pump();
    if ((w->flags & kDecided) && !win_log_started) win_log_started = true, win_draws.start();
    return now != camera;
  };
  // A button pressed for one frame (a direction is read from the repeat word too).
  const auto press = [&](uint16_t button) {
    pad.pressed = pad.repeat = button;
    ASSERT_FALSE(frame()) << "a press on the menu frames nothing";
  };
  // Frames until the camera switches state (that frame is the shot's first), then the shot
  // compared at every frame with its model, made from the pose the shot starts from.
  // A shot the next one cuts short is compared up to the cut; the next shot starts on that frame.
  bool cut = false;
  const auto shot = [&](uint16_t state, const std::function<Shot(const Frame&)>& model_from, const char* name) {
    int waited = 0;
    if (!cut) {
      while (!frame()) ASSERT_LT(++waited, 200) << name << " is never set";
    }
    cut = false;
    ASSERT_EQ(btlCameraGetState(), state) << name;
    const Shot model = model_from(switched_from);
    frames_.push_back({state, camera_frame()});
    int wrong = same_frame(at_frame(model, 1), camera_frame()) ? 0 : 1;
    if (wrong) expect_frame(model, 1, name);
    for (int n = 2; n <= frames_of(model); ++n) {
      if (frame()) {
        cut = true;
        break;
      }
      frames_.push_back({state, camera_frame()});
      if (!same_frame(at_frame(model, n), camera_frame()) && wrong++ == 0) expect_frame(model, n, name);
    }
    EXPECT_EQ(wrong, 0) << name << ": frames off the model";
  };

  // The encounter: UNIT_CREATE's init makes the units and their actions from the battle request
  // (each action joins the turn order), places them on the formation's spots facing each other and
  // decides the opening: the party's (the encounter's row gives no other), the hero's action first.
  // Its update waits for the hero's model to load from the disc, turns the units to their places
  // and queues the opening shot.
  w->flags = kBtlFlagsDefault | kBtlFlagRunning;  // as the battle's creation and start leave them
  w->stateBlock.nextState = kBtlStateUnitCreate;
  frame();
  hero_ = w->heroAction;
  ASSERT_NE(hero_, 0u) << "the hero's action is made";
  for (GuestAddress a = w->actionList; a; a = btl_action_at(a)->next)
    if (a != hero_) enemy_ = a;
  ASSERT_NE(enemy_, 0u) << "the enemy's action is made";
  ActionStateLog::hero = hero_, ActionStateLog::enemy = enemy_;
  sem_ = btl_unit_at(hero_unit()->semblan);
  ASSERT_NE(sem_, nullptr) << "the hero's Semblan unit is made";
  const BtlUnit* foe_unit = btl_unit_at(btl_action_at(enemy_)->unit);
  EXPECT_EQ(hero_unit()->datUnit, qz_h2g(hero_dat));
  EXPECT_EQ(foe_unit->datUnit, qz_h2g(enemy_dat));
  EXPECT_EQ(foe_unit->charId, kEncounterEnemyModel);
  EXPECT_FLOAT_EQ(hero_unit()->moveSpeed, 27.0f) << "as the unit's creation sets it";
  EXPECT_FLOAT_EQ(hero_unit()->radius, static_cast<float>(kHero.r)) << "from the hero's model row";
  EXPECT_FLOAT_EQ(foe_unit->height, static_cast<float>(kEnemy.h)) << "from the enemy's model row";
  EXPECT_LT(len(v_of(hero_unit()->pos) - kHero.pos), 1e-3) << "the hero on its spot";
  EXPECT_LT(len(v_of(foe_unit->pos) - kEnemy.pos), 1e-3) << "the enemy on its spot";
  EXPECT_EQ(w->partyCount, 1);
  EXPECT_EQ(w->openingSide, 1) << "the party's opening";
  EXPECT_EQ(w->order[0], hero_) << "the hero's action first";
  EXPECT_EQ(w->order[1], enemy_);
  EXPECT_EQ(w->orderFlags, 0x2) << "a party-advantage cycle, the order not yet active";
  for (int n = 0; n < 200 && w->stateBlock.nextState != kBtlStateUnitLoad; ++n)
    ASSERT_FALSE(frame()) << "the hero's model loads";
  ASSERT_EQ(w->stateBlock.nextState, kBtlStateUnitLoad);
  EXPECT_NE(hero_unit()->model, 0u) << "the hero's model is loaded";
  ASSERT_NE(hero_unit()->model, 0u);
  EXPECT_NE(qz_guest_ptr<MdlModel>(hero_unit()->model)->clump, 0u) << "with the clump its file holds";
  EXPECT_NEAR(hero_unit()->rot[1], std::sin(kHero.yaw * M_PI / 360), 1e-4) << "the hero turned to face the enemy";
  // UNIT_LOAD loads, one after another, the enemy's model (its appearance and colour fade queued
  // behind it), the effect archive, the battle panel and the support-message archive from the
  // disc while the opening plays; its update shows the enemy and queues the support's opening
  // comment, and START waits for them all and starts the turn loop, which hands the hero its turn.
  constexpr uint32_t kTurnLoop = 1u << 11;  // the battle's flag of the running turn loop
  shot(2, [](const Frame&) { return encount(); }, "ENCOUNT");
  EXPECT_GE(w->stateBlock.state, kBtlStateUnitLoad) << "UNIT_LOAD ran while the opening played";
  for (int n = 0; n < 600 && w->stateBlock.state != kBtlStateAction; ++n)
    ASSERT_FALSE(frame()) << "the loads frame nothing";
  ASSERT_EQ(w->stateBlock.state, kBtlStateAction) << "START passed to ACTION";
  EXPECT_EQ(btlPacketCount(), 0) << "every load is done";
  EXPECT_EQ(hero()->state, kBtlActCommand) << "the turn loop handed the hero its turn";
  EXPECT_TRUE(w->flags & kBtlFlagEffectSlotsLoaded) << "the effect archive is in";
  EXPECT_EQ(bpRootIsLoadingResources(), 0) << "the battle panel's archive is in";
  EXPECT_TRUE(w->flags & kBtlFlagSupportLoaded) << "the support-message archive is in";
  EXPECT_TRUE(w->flags & kTurnLoop) << "the turn loop runs";
  EXPECT_EQ(w->orderFlags & kBtlOrderActive, kBtlOrderActive);
  EXPECT_NE(foe_unit->model, 0u) << "the enemy's model is loaded";
  ASSERT_NE(foe_unit->model, 0u);
  EXPECT_NE(qz_guest_ptr<MdlModel>(foe_unit->model)->clump, 0u) << "with the clump its file holds";
  EXPECT_EQ(foe_unit->options & kBtlUnitOptModelHidden, 0u) << "and shown";

  // The hero's turn: the command menu, then the target cursor on the enemy.
  // The hero's turn, as the turn loop hands it out: START grants the change and passes to the
  // command menu.
  shot(28, command, "COMMAND");
  EXPECT_EQ(w->turnCount, 1);
  EXPECT_EQ(hero()->state, kBtlActCommand) << "the menu has not answered";
  // The Semblan change: up three rows on the wheel (Attack to Wait, Escape, Semblan), the cross
  // opens the Semblan list on the current Semblan, down to the other, the cross decides. READY
  // passes the change to SEMBLAN, which queues the Semblan's shot; when its packets are done the
  // hero is back in the command menu (a cut: the menu's shot after SEMBLAN does not glide).
  for (uint16_t button : {kBtlPadUp, kBtlPadUp, kBtlPadUp, kBtlPadConfirm, kBtlPadDown}) press(button);
  pad.pressed = kBtlPadConfirm;
  shot(26, [](const Frame&) { return semblan_call(); }, "SEMBLAN");
  EXPECT_EQ(datGetSemblanId(1), kSecondSemblan) << "the new Semblan is equipped";
  EXPECT_EQ(sem_->charId, kSecondSemblan) << "its unit is built anew";
  EXPECT_FLOAT_EQ(sem_->radius, static_cast<float>(kSemblan.r));
  shot(28, [](const Frame& from) { return cut_to(command(from)); }, "COMMAND");
  EXPECT_EQ(hero()->state, kBtlActCommand) << "the change used no turn";
  EXPECT_EQ(hero()->flagsA & kBtlActASemblanChange, 0) << "no second change this turn";
  // The menu's answer: the cross on its first command, the attack (a new game's attack skill,
  // aimed at one of the other side). The panel decides, the command calculation reads its answer
  // and the command state steps to TARGET.
  DatSkillRow& attack = battle_data_test::BattleDataTest::skill(static_cast<uint16_t>(datCalcGetAttackSkillId(hero_dat)));
  attack.target[kBtlSkillTargetSides - kBtlSkillTargetClass] = kBtlTargetOtherSide;
  attack.flags |= 0x02;  // a weapon skill: carried out at the target
  attack.hitRate = 100;  // a sure hit
  attack.hpMode = 4, attack.hpPower = kStrike;  // a fixed amount of damage
  // The attack from the menu: the cross on the menu's first command, the cross on the target.
  const V home = kHero.pos;
  const auto attack_turn = [&](bool target_glides) {
    ASSERT_NE(kwlnTaskGetTaskByName(kBtlCommandCalcTaskName), nullptr) << "the command state opened the menu";
    pad.pressed = kBtlPadConfirm;
    shot(29, [&](const Frame& from) { return target_glides ? target(from) : cut_to(target(from)); },
         "TARGET");  // the cursor on the enemy, the only one of the other side
    EXPECT_EQ(hero()->command.kind, kBtlCommandAttack);
    EXPECT_EQ(hero()->command.skillId, datCalcGetAttackSkillId(hero_dat));
    EXPECT_EQ(int(hero()->selection.count), 1);
    EXPECT_EQ(hero()->selection.candidates[0], enemy_) << "the cursor is on the enemy";
    // The cross again confirms the target: the hero's command is decided and the menu closes.
    pad.pressed = kBtlPadConfirm;
    frame();
    EXPECT_EQ(hero()->state, kBtlActReady);
    EXPECT_EQ(hero()->command.targets[0], enemy_);
    KwlnTask* calc = kwlnTaskGetTaskByName(kBtlCommandCalcTaskName);
    ASSERT_NE(calc, nullptr);
    EXPECT_EQ(calc->flags & kKwlnTaskStateMask, kKwlnTaskEnding) << "the command calculation is ended";
    // READY takes the attack on once its target waits in STAND_BY. A weapon skill is carried out at
    // the target: MOVE TARGET walks the hero there on the units' clock (its run framed from where it
    // sets out toward where the walk will stop), then ATTACK builds its packets (the turn to the
    // target, the swing, the reaction, the result), the close shot queued as the swing starts and
    // cutting the run's shot short. The action waits in PACKET for its packets, ends its turn, walks
    // home in END HOME and goes back to STAND_BY, its unit turning back toward the enemies.
    shot(18, [&](const Frame& from) {
      kMoveDest = v_of(hero_unit()->moveDest);
      return run_close(from);
    }, "MOVE_TARGET");
    EXPECT_TRUE(cut) << "the strike's shot cuts the run's short";
    shot(10, [&](const Frame& from) {
      kHero.pos = v_of(hero_unit()->pos);  // where the walk stopped
      EXPECT_LT(len(flat(kHero.pos - kMoveDest)), 15.0) << "the walk stops within a step of its destination";
      return strike_close(from);
    }, "ATTACK_SHORT");
  };
  attack_turn(true);
  EXPECT_EQ(enemy_dat->hp, kEnemyHp - kStrike) << "the strike hurt the enemy and left it standing";
  // Frames until the turn loop hands out the given turn (a shot set on the way is taken as cut).
  const auto next_turn = [&](int32_t turn, GuestAddress to) {
    for (int n = 0; n < 900 && w->turnCount < turn && !cut; ++n) cut = frame();
    ASSERT_EQ(w->turnCount, turn) << "the turn loop handed out turn " << turn;
    EXPECT_EQ(w->order[0], to) << "turn " << turn;
    EXPECT_EQ(w->orderFlags & 0x2, 0) << "the party's advantage cycle is over";
  };
  // The hero's turn ends: END, END HOME walks it home, STAND_BY. The turn loop finishes the turn,
  // the party's advantage cycle ends on the enemy's slot (a new cycle, the hero first) and the hero
  // has its second turn: START again, the command menu. A skill of the hero's Semblan from the
  // skill list (down one row on the wheel to Skill, the cross opens the list, the cross decides its
  // first row), the cursor on the enemy and the cross again.
  DatSkillRow& summon = battle_data_test::BattleDataTest::skill(kSummonSkill);
  summon.camp = 0x02;  // offered on the battle menu
  summon.kind = 2;     // magic
  summon.target[kBtlSkillTargetSides - kBtlSkillTargetClass] = kBtlTargetOtherSide;
  summon.hitRate = 100;
  static_assert(kSummonedSemblan == kSecondSemblan, "the disc holds the second Semblan's model");
  datGameData().stock[1].skills[0] = kSummonSkill;
  // The summoned Semblan's places in its model row, 150 behind the hero's feet in the hero's frame,
  // and its six animations (its entrance among them) at their own speed, as the disc's rows give.
  const GuestAddress summoned_row = kSemblanRows + kBtlSemblanModelRowBytes * kSecondSemblan;
  for (uint32_t place = 0; place < 2; ++place) *qz_guest_ptr<int16_t>(summoned_row + 12 + 6 * place + 4) = -150;
  std::string animations(60, '\0');
  unit_animations(animations, 0, 6);
  std::memcpy(qz_g2h(summoned_row + 26), animations.data(), animations.size());
  next_turn(2, hero_);
  kHero.pos = v_of(hero_unit()->pos);
  EXPECT_LT(len(kHero.pos - home), 1e-3) << "back home";
  shot(28, [](const Frame& from) { return cut_to(command(from)); }, "COMMAND");  // no glide after the strike
  EXPECT_NEAR(hero_unit()->rot[1], std::sin(kHero.yaw * M_PI / 360), 1e-4) << "facing the enemy again";
  for (uint16_t button : {kBtlPadDown, kBtlPadConfirm}) press(button);
  pad.pressed = kBtlPadConfirm;
  shot(29, target, "TARGET");
  EXPECT_EQ(hero()->command.kind, kBtlCommandSkill);
  EXPECT_EQ(hero()->command.skillId, kSummonSkill);
  // The cross confirms the target; READY passes the skill to SKILL, which casts it as a summon (a
  // party member's skill that is not a weapon skill, its Semblan at hand). One draw of the effects'
  // generator gives the summon its single camera (the front shot as the step starts); the recital
  // shot follows TARGET and so reframes from scratch by two draws. All are read from the log.
  // The effects' generator is seeded anew here: the idle pose's timer draws from it when the pose
  // plays, and how many draws the frames before this turn took varies with the tests run before.
  effMiscRandInit(nullptr, 0x5EED);
  pad.pressed = kBtlPadConfirm;
  DrawLog summon_draws;
  summon_draws.start();
  shot(16, [&](const Frame&) {
    const std::string log = summon_draws.stop();
    const std::vector<unsigned> bits = DrawLog::values(log, "qzpc: EffRng", "qzpc: EffRng %u %x");
    // The single camera's draw, then the recital's two rolls (a roll of 3 takes one draw each).
    EXPECT_EQ(bits.size(), 3u) << log;
    EXPECT_TRUE(!bits.empty() && (bits[0] & 1)) << "an odd draw: the front shot as the step starts";
    std::vector<unsigned> rolls = DrawLog::values(log, "qzpc: DatRand", "qzpc: DatRand %u %u", 3);
    EXPECT_EQ(rolls.size(), 2u) << "the yaw and the pitch";
    rolls.resize(2, 2);
    return recital(static_cast<int>(rolls[0]), static_cast<int>(rolls[1]));
  }, "SKILL_RECITE_P");
  EXPECT_EQ(hero()->state, kBtlActPacket) << "the skill's packets are built";
  // SKILL_EXEC_PS as the step forward starts, the Semblan summoned where its place puts it; then
  // SKILL_EXEC_PC once the Semblan's entrance ends, its shot chosen by one draw of the effects'
  // generator, read from the log.
  Unit summoned = kSemblan;
  shot(25, [&](const Frame&) {
    summoned.pos = v_of(sem_->pos);
    EXPECT_NEAR(len(summoned.pos - (kHero.pos - kHero.facing() * 150.0)), 0.0, 0.5) << "behind the hero";
    summon_draws.start();
    return semblan_front(summoned);
  }, "SKILL_EXEC_PS");
  shot(21, [&](const Frame& from) {
    const std::vector<unsigned> bits = DrawLog::values(summon_draws.stop(), "qzpc: EffRng", "qzpc: EffRng %u %x");
    EXPECT_EQ(bits.size(), 1u) << "one draw chooses the shot";
    return exec_after_front(from, summoned, !bits.empty() && (bits.back() & 1));
  }, "SKILL_EXEC_PC");
  // The hero's second turn ends (as it walks home, the turn loop hands the enemy its turn), and the
  // battle's AI chooses the enemy's from its record.
  BtlAction* foe = btl_action_at(enemy_);
  next_turn(3, enemy_);
  EXPECT_EQ(enemy_dat->hp, kEnemyHp - kStrike) << "the summon took no HP";
  EXPECT_EQ(foe->command.kind, kBtlCommandSkill);
  EXPECT_EQ(foe->command.skillId, kEnemySkill);
  ASSERT_EQ(int(foe->command.targetCount), 1);
  EXPECT_EQ(foe->command.targets[0], enemy_) << "the skill is cast on itself";
  // From READY on, the skill runs by its own states: MOVE HOME, SKILL (its effect script and sound
  // bank loaded from the disc), PACKET, END, END HOME and back to STAND_BY. Its cast queues the
  // recital shot once the cast animation is gone and SKILL_EXEC_EC once the step is, the step
  // waiting the cast's impact frame less 6: the enemy's cast here has no frames, so both are set
  // on the same frame and the recital gives way at once. The skill has no target class and is
  // aimed at the enemy itself: the shot turns toward a three-quarter view of it.
  int16_t before_ec = 0;
  shot(22, [&](const Frame& from) {
    before_ec = c->camPrevState;
    return three_quarter(from);
  }, "SKILL_EXEC_EC");
  EXPECT_EQ(before_ec, 17) << "SKILL_RECITE_E was set on the frame and gave way";

  // The battle's close runs to its end on the smallest scene: its record and its manager task, no
  // resources (END tears it down).
  constexpr GuestAddress kScene = 0x1E3E000;
  std::memset(qz_g2h(kScene), 0, sizeof(SceneInfo));
  auto* scene = qz_guest_ptr<SceneInfo>(kScene);
  scene->major = 5, scene->minor = 1;
  KwlnTask* scene_task = kwlnTaskCreate(nullptr, "SceneManager Task", 10, nullptr, nullptr, nullptr);
  ASSERT_NE(scene_task, nullptr);
  scene->managerTask = qz_h2g(scene_task);
  qz_guest_write32(kSceneInfoWord, kScene);
  struct SceneGone {
    ~SceneGone() { qz_guest_write32(kSceneInfoWord, 0); }
  } scene_gone;
  // The engine's list of free lists, empty (the scene's teardown purges every free list).
  qz_guest_write32(kSgFreeListHead, kSgFreeListHead);
  qz_guest_write32(kSgFreeListHead + 4, kSgFreeListHead);
  // The hero stands at the level its experience gives, and its Semblans at level 1 (no stock
  // Semblan is below it), so this battle's share raises none of them: the result shows its panels
  // and no growth (the growth screens' files are not on this disc).
  datSetLevel(1, datLevelFromExp(static_cast<int32_t>(datGetExp(1))));
  for (int32_t k = 0; k < datSemblanCountHeroSemblans(); ++k) datSemblanGetHeroSemblan(k)->level = 1;
  const uint32_t exp_before = datGetExp(1);
  // The experience level-rate table (battle data the result screens read), the disc's own; its
  // word is given back.
  constexpr GuestAddress kLevelRates = 0x1E7E000;
  const WordKept level_rates(kBrExpLevelRateWord);
  const std::string rates = result_level_rate_table();
  std::memcpy(qz_g2h(kLevelRates), rates.data(), rates.size());
  qz_guest_write32(kBrExpLevelRateWord, kLevelRates);
  // The battle runs with its panel, and the result screens after it (the battle's creation sets
  // that among its default flags).
  constexpr uint32_t kResultScreensFlag = 0x400;
  static_assert(kBtlFlagsDefault & kResultScreensFlag);
  w->panelTask = qz_h2g(panel);
  // The result screens play their music and fade the screen: the sound channels, the screen fade
  // and the pads the frame reads are given back after the battle.
  constexpr int32_t kResultMusic = 60;
  struct ResultScreensGiveBack {
    HSndChannel channels[kSndChannels];
    HFadeWork fade = *H_Fade_Work();
    const uint8_t* read = qz_guest_ptr<uint8_t>(kwln::kWorkPads);
    std::vector<uint8_t> pads{read, read + kwln::kPadArraySize};
    ResultScreensGiveBack() { std::copy(sChannels, sChannels + kSndChannels, channels); }
    ~ResultScreensGiveBack() {
      std::copy(channels, channels + kSndChannels, sChannels);
      H_Fade_Clear();
      *H_Fade_Work() = fade;
      std::copy(pads.begin(), pads.end(), qz_guest_ptr<uint8_t>(kwln::kWorkPads));
    }
  } give_back;
  // The result task, should the battle end before the task pass gives it back.
  struct ResultGone {
    BtlWork* w;
    ~ResultGone() {
      if (!w->resultTask) return;
      func_001f1c20(qz_guest_ptr<KwlnTask>(w->resultTask));
      w->resultTask = 0;
      for (int i = 0; i < 2; ++i) kwlnTaskMain();
    }
  } result_gone{w};
  std::memset(qz_g2h(kwln::kWorkPads), 0, kwln::kPadArraySize);  // no button held
  // The enemy's turn ends and the turn loop hands the hero its fourth: the menu's attack again, a
  // finishing strike. The action's END finds the battle decided (the enemies gone) and the
  // machine, in its turn loop (ACTION, as START leaves it), takes over: ACTION starts the result
  // screens' task with the battle's summary, WIN queues the victory arc.
  next_turn(4, hero_);
  EXPECT_EQ(foe->state, kBtlActStandBy) << "the enemy's turn ended";
  kHero.pos = v_of(hero_unit()->pos);
  shot(28, [](const Frame& from) { return cut_to(command(from)); }, "COMMAND");  // no glide after the skill
  // The whole field, as a battle script's command queues it while the menu waits; the target
  // cursor's shot then cuts (no glide after ALL).
  const size_t all_from = frames_.size();
  ASSERT_EQ(func_002d0d70(), 1);
  shot(37, [](const Frame&) { return whole_field(); }, "ALL");
  attack_turn(false);
  EXPECT_EQ(enemy_dat->hp, 0) << "the strike fells the enemy";
  // WIN's roll of 100 is drawn at its init: read from the log once the shot is set.
  int waited = 0;
  if (!cut) {
    while (!frame()) ASSERT_LT(++waited, 200) << "WIN is never set";
  }
  cut = false;
  ASSERT_TRUE(w->flags & kDecided) << "the hero's turn decided the battle";
  EXPECT_EQ(w->outcome, 1) << "won";
  EXPECT_EQ(w->result.experience, kEnemyExperience) << "the fallen enemy's experience";
  const std::string log = win_draws.stop();
  ASSERT_EQ(btlCameraGetState(), 32);
  // The arc is built about the winner where it stands and as it faces.
  kHero.pos = v_of(hero_unit()->pos);
  kHero.yaw = 2 * std::atan2(double(hero_unit()->rot[1]), double(hero_unit()->rot[3])) * 180 / M_PI;
  const std::vector<unsigned> draws = DrawLog::values(log, "qzpc: DatRand", "qzpc: DatRand %u %u");
  ASSERT_EQ(draws.size(), 1u) << log;
  EXPECT_EQ(DrawLog::values(log, "qzpc: DatRand", "qzpc: DatRand %u %u", 100).size(), 1u) << "a roll of 100";
  const Shot win = victory(static_cast<int32_t>(draws[0]));
  ASSERT_NE(w->resultTask, 0u) << "ACTION started the result screens' task";
  KwlnTask* result_task = qz_guest_ptr<KwlnTask>(w->resultTask);
  const BrRootWork* result = qz_guest_ptr<BrRootWork>(result_task->work);
  // The winner has no pose to hold (its model, a box, has no animation): WIN passes to CONDITION as
  // the arc begins, and FADE_OUT tells the result task to begin. It waits while the result's base
  // archive loads from the disc and its panels come in, then passes to END, whose init freezes the
  // camera: from that frame on the view keeps the last pose written, the arc's frame before.
  int end_at = 0;
  const auto win_at = [&](int n) { return at_frame(win, end_at && n >= end_at ? end_at - 1 : n); };
  const size_t win_from = frames_.size();
  frames_.push_back({32, camera_frame()});
  int wrong = same_frame(win_at(1), camera_frame()) ? 0 : 1;
  if (wrong) expect_frame(win, 1, "WIN");
  bool gate_seen = false;
  for (int n = 2; n <= frames_of(win); ++n) {
    if (w->stateBlock.state == kBtlStateFadeOut) gate_seen = gate_seen || func_001f1b40(result_task);
    frame();
    if (!end_at && w->stateBlock.state == kBtlStateEnd) {
      end_at = n;
      EXPECT_EQ(func_001f1b40(result_task), 0) << "the result's panels are in";
      EXPECT_TRUE(result->flags & kBrRootPanelsShown);
    }
    frames_.push_back({32, camera_frame()});
    if (!same_frame(win_at(n), camera_frame()) && wrong++ == 0) {
      const Shot held{{win_at(n), win_at(n)}, win.seconds};
      expect_frame(held, n, "WIN");
    }
  }
  EXPECT_EQ(wrong, 0) << "WIN: frames off the model (frozen from frame " << end_at << ")";
  EXPECT_TRUE(gate_seen) << "FADE_OUT waited on the result task";
  ASSERT_GT(end_at, 2) << "END froze the camera during the arc";
  EXPECT_TRUE(c->camFlags & kBtlCamFrozen);
  // The arc's keys are the four poses of the model (the curve keeps them in its ring).
  for (int k = 0; k < 4; ++k)
    EXPECT_NEAR(len(win.keys[k].pos - v_of(c->curve.keys[k].pos)), 0.0, 0.1) << "WIN pose " << k;

  // The battle's close: END sent every action to EXIT, which gave back its unit and then the
  // action; the scene and the panel were torn down and RESULT began the result screens, which
  // wait for the player's confirmation.
  EXPECT_EQ(w->stateBlock.state, kBtlStateResult);
  EXPECT_EQ(w->actionList, 0u) << "every action left through EXIT";
  EXPECT_EQ(scene->major, -1) << "the scene is torn down";
  EXPECT_EQ(scene->minor, -1);
  EXPECT_EQ(scene->managerTask, 0u);
  // Ended: ending, or already given back by the task pass.
  const auto ended = [](const KwlnTask* t) {
    return !kwlnTaskExists(t) || (t->flags & kKwlnTaskStateMask) == kKwlnTaskEnding;
  };
  EXPECT_TRUE(ended(scene_task)) << "the scene's manager task is ended";
  EXPECT_TRUE(ended(panel)) << "the battle panel is ended";
  // What the result screens show: the first screen, the panels with the hero's level and the
  // experience this battle gave (the fallen enemy's, counted by the strike that felled it), no
  // drops, no growth; the experience is applied.
  EXPECT_EQ(brRootIsResultActive(result_task), 1);
  EXPECT_EQ(result->state, kBrRootConfirm);
  EXPECT_EQ(result->flags & (kBrRootExpComputed | kBrRootPanelsShown), kBrRootExpComputed | kBrRootPanelsShown);
  EXPECT_EQ(result->flags & kBrRootGrowthMask, 0u) << "nothing grew";
  EXPECT_EQ(result->survivingCount, 1);
  EXPECT_EQ(result->partyCount, 1);
  EXPECT_EQ(result->expTotal, kEnemyExperience);
  EXPECT_GT(result->heroExp, 0) << "the hero's share";
  EXPECT_EQ(result->panel.flags & kBrPanelSetUp, kBrPanelSetUp);
  EXPECT_EQ(result->panel.level, datGetLevel(1));
  EXPECT_EQ(result->panel.expAmount, result->heroExp);
  EXPECT_EQ(datGetExp(1), exp_before + static_cast<uint32_t>(result->heroExp)) << "the experience is applied";
  EXPECT_EQ(result->panel.rowCount, 0) << "no drops";
  EXPECT_EQ(H_Snd_GetCurrentBgmId(), kResultMusic) << "the result's music plays";
  // The cross confirms: the panels go out, the result adds the drops and ends; RESULT gives the
  // task back and EXIT ends the battle.
  // (The task pass hands each task the pads the frame read.)
  auto& read_pad = *qz_guest_ptr<HPadRecord>(kwln::kWorkPads);
  read_pad.pressed = kBtlPadConfirm;
  frame();
  read_pad.pressed = 0;
  for (int n = 0; n < 300 && (w->flags & kBtlFlagRunning); ++n) frame();
  EXPECT_EQ(w->flags & kBtlFlagRunning, 0u) << "EXIT ended the battle";
  EXPECT_EQ(w->resultTask, 0u) << "RESULT gave the result task back";
  EXPECT_EQ(br_root_work_global(), 0u);
  EXPECT_TRUE(ended(result_task));
  const std::vector<GuestAddress>& freed = engine_standin::state().freed;
  for (GuestAddress a : {hero_, enemy_})
    EXPECT_NE(std::find(freed.begin(), freed.end(), a), freed.end()) << std::hex << a << " given back";

  std::printf("main states of the battle: %s\n", machine.c_str());
  std::printf("camera states of the battle: %s\n", sequence_.c_str());
  std::printf("action states the turns passed through: %s\n", actions.c_str());
  EXPECT_EQ(actions,
            "hero:START hero:COMMAND hero:READY hero:SEMBLAN hero:COMMAND hero:TARGET hero:READY hero:MOVE TARGET "
            "hero:ATTACK hero:PACKET hero:END hero:END HOME hero:STANDBY hero:START hero:COMMAND hero:TARGET "
            "hero:READY hero:MOVE HOME hero:SKILL hero:PACKET hero:END hero:END HOME enemy:START enemy:AI enemy:READY "
            "hero:STANDBY enemy:MOVE HOME enemy:SKILL enemy:PACKET enemy:END enemy:END HOME hero:START hero:COMMAND "
            "enemy:STANDBY hero:TARGET hero:READY hero:MOVE TARGET hero:ATTACK hero:PACKET enemy:DEAD enemy:EXIT "
            "hero:END hero:EXIT")
      << "the turns the turn loop handed out: the hero's Semblan change and attack from the menu, its summon, the "
         "enemy's skill the AI chose (its turn handed out as the hero walked home), the hero's finishing strike; "
         "the fallen enemy's death, the victory's exits";
  EXPECT_EQ(machine, "UNIT_CREATE >UNIT_LOAD UNIT_LOAD >START START >ACTION ACTION >WIN WIN >CONDITION CONDITION "
                     ">FADE_OUT FADE_OUT >END END >RESULT RESULT >EXIT EXIT");
  EXPECT_EQ(datGetFatigueCounter(1), 19) << "the condition step ran";
  EXPECT_EQ(sequence_,
            "ENCOUNT COMMAND SEMBLAN COMMAND TARGET MOVE_TARGET ATTACK_SHORT COMMAND TARGET SKILL_RECITE_P SKILL_EXEC_PS "
            "SKILL_EXEC_PC SKILL_EXEC_EC COMMAND ALL TARGET MOVE_TARGET ATTACK_SHORT WIN");
  EXPECT_EQ(btlCameraGetState(), 32) << "the frozen camera keeps the victory's state";

  std::vector<Frame> sheet;
  for (size_t i = all_from; i < win_from; i += 12) sheet.push_back(frames_[i].frame);
  // The victory's arc until END froze it (every second frame), then the frozen pose.
  for (size_t i = win_from; i < win_from + end_at && i < frames_.size(); i += 2) sheet.push_back(frames_[i].frame);
  sheet.push_back(frames_.back().frame);
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  draw_sheet(sheet, (std::string(info->test_suite_name()) + "." + info->name() + ".png").c_str());
}

// ---- The shots one by one: their choices, their draws and what they do without a unit ----

struct GeomCall {
  GuestAddress action;
  float r;
  int32_t mode;
};
std::vector<GeomCall> geom_calls;
std::vector<int32_t> crossfades;
int32_t next_roll = 0;
int rolls = 0;

class BtlCameraShot : public BtlCameraBattle {
 protected:
  void SetUp() override {
    BtlCameraBattle::SetUp();
    geom_calls.clear();
    crossfades.clear();
    rolls = 0;
    BtlCameraFrameCalls calls = btlCameraFrameDefaultCalls();
    calls.rand = [](int32_t n) {
      EXPECT_EQ(n, 100);
      ++rolls;
      return next_roll;
    };
    calls.setup_geometry = [](int32_t action, int32_t, int32_t, float r, int32_t mode) {
      geom_calls.push_back({static_cast<GuestAddress>(action), r, mode});
    };
    calls.crossfade = [](int32_t frames) {
      crossfades.push_back(frames);
      return 1;
    };
    calls_ = calls;
    btlCameraFrameUseCalls(&calls_);
  }
  void TearDown() override {
    qz_guest_write32(kBtlEnemySummaryWord, 0);
    qz_guest_write32(0x7CE410, 0);  // the enemy table
    btlCameraFrameUseCalls(nullptr);
    btlCameraSelectUseCalls(nullptr);
    BtlCameraBattle::TearDown();
  }
  void camera_on(const Frame& f) {
    c->camPos[0] = static_cast<float>(f.pos.x), c->camPos[1] = static_cast<float>(f.pos.y);
    c->camPos[2] = static_cast<float>(f.pos.z);
    const float eye[3] = {c->camPos[0], c->camPos[1], c->camPos[2]};
    const V t = f.pos + f.at;
    const float at[3] = {static_cast<float>(t.x), static_cast<float>(t.y), static_cast<float>(t.z)};
    btlCameraLookAtQuat(c->camRot, eye, at, qz_guest_ptr<float>(kBtlCamAxisUp));
  }
  // The curve's keys as frames.
  Frame key(int k) const {
    Frame f;
    const BtlCameraPose& p = c->curve.keys[k];
    SgMatrix m;
    btl_camera_matrix(p.rot, p.pos, &m);
    f.right = {m.right.x, m.right.y, m.right.z}, f.up = {m.up.x, m.up.y, m.up.z}, f.at = {m.at.x, m.at.y, m.at.z};
    f.pos = v_of(p.pos);
    return f;
  }
  static void expect_same(const Frame& got, const Frame& want, const std::string& what) {
    EXPECT_NEAR(len(got.pos - want.pos), 0.0, 0.05 + 2e-4 * len(want.pos)) << what;
    EXPECT_NEAR(len(got.at - want.at), 0.0, 2e-3) << what;
    EXPECT_NEAR(len(got.up - want.up), 0.0, 2e-3) << what;
  }
  float length() const { return qzpc_ee_div(c->curve.duration, 60.0f); }
  // The frame of the camera set on f (through its quaternion).
  Frame camera_frame_of(const Frame& f) {
    camera_on(f);
    SgMatrix m;
    btl_camera_matrix(c->camRot, c->camPos, &m);
    return {{m.right.x, m.right.y, m.right.z}, {m.up.x, m.up.y, m.up.z}, {m.at.x, m.at.y, m.at.z}, f.pos};
  }
  BtlCameraFrameCalls calls_{};
};

TEST_F(BtlCameraShot, AStateOutsideTheTableKeepsTheCurrentStateWithOneLine) {
  btlCameraSetState(28, hero_, 0);
  for (int32_t bad : {40, -1, 1000}) {
    ::testing::internal::CaptureStderr();
    btlCameraSetState(bad, hero_, 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(btlCameraGetState(), 28) << bad;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("state " + std::to_string(bad) + " is outside the state table; keeping state 28"),
              std::string::npos)
        << err;
  }
}

TEST_F(BtlCameraShot, WithoutItsUnitsEveryShotFramesNothingAndKeepsTheCamera) {
  // An action without a unit, and the hero's action without a Semblan or a target.
  const GuestAddress empty = kActions + 0x800 * 5;
  std::memset(qz_g2h(empty), 0, sizeof(BtlAction));
  hero_unit()->semblan = 0;
  w->heroAction = 0;
  struct Case {
    void (*init)(BtlCameraWork*);
    GuestAddress param;
    const char* name;
  };
  const Case cases[] = {
      {btlCameraInitStateEncount, 0, "ENCOUNT without the hero"},
      {btlCameraInitStateAll, 0, "ALL without the hero"},
      {btlCameraInitStateEnemyAll, 0, "ENEMY_ALL without the hero"},
      {btlCameraInitStateReset, 0, "RESET without an anchor"},
      {btlCameraInitStateCommand, empty, "COMMAND"},
      {btlCameraInitStateSemblan, empty, "SEMBLAN"},
      {btlCameraInitStateOverlimit, empty, "OVERLIMIT"},
      {btlCameraInitStateWin, empty, "WIN"},
      {btlCameraInitStateCondition, empty, "CONDITION"},
      {btlCameraInitStateOrder, empty, "ORDER"},
      {btlCameraInitStateAnalyze, empty, "ANALYZE"},
      {btlCameraInitStateSkillExecOne, empty, "SKILL_EXEC_ONE"},
      {btlCameraInitStateSkillExecRec, empty, "SKILL_EXEC_REC"},
      {btlCameraInitStateSkillExecPs, hero_, "SKILL_EXEC_PS without a Semblan"},
      {btlCameraInitStateAttackComb, hero_, "ATTACK_COMB without a target"},
      {func_002ac920, hero_, "the line shot without a target"},
  };
  for (const Case& k : cases) {
    c->camParam = k.param;
    c->camRepeat = 0;
    std::memset(&c->curve, 0, offsetof(BtlCameraCurve, spline));
    BtlCameraCurve before = c->curve;
    k.init(c);
    EXPECT_EQ(std::memcmp(&before, &c->curve, sizeof before), 0) << k.name;
    EXPECT_TRUE(geom_calls.empty()) << k.name;
  }
  // TARGET with no candidate under the cursor, and the formation change without an actor.
  c->camParam = hero_;
  btlCameraInitStateTarget(c);
  btlCameraUpdateStateTarget(c);
  EXPECT_EQ(c->curve.keyCount, 0);
  c->camParam = empty;
  const float pos[3] = {c->camPos[0], c->camPos[1], c->camPos[2]};
  btlCameraUpdateStateChangeForm(c);
  EXPECT_EQ(std::memcmp(c->curve.keys[0].pos, pos, 12), 0) << "CHANGE FORM stays where the camera is";
  // The skill-execution inits clear the re-show unit first, whatever they then frame.
  for (void (*init)(BtlCameraWork*) : {btlCameraInitStateSkillExecEc, btlCameraInitStateSkillExecPc}) {
    qz_guest_write32(qz_h2g(c) + 288, qz_h2g(sem_));
    c->camParam = empty;
    init(c);
    EXPECT_EQ(qz_guest_read32(qz_h2g(c) + 288), 0u);
  }
}

TEST_F(BtlCameraShot, CommandGlidesOnlyAfterTheCommandPhaseStatesAndSmallTurns) {
  struct Case {
    int16_t previous;
    bool glide;
  };
  const Frame encount_end = encount().keys.back();
  for (const Case k : {Case{2, true}, Case{29, true}, Case{34, true}, Case{35, true}, Case{0, false},
                       Case{9, false}, Case{36, false}, Case{39, false}}) {
    geom_calls.clear();
    crossfades.clear();
    camera_on(encount_end);
    c->camParam = hero_;
    c->camPrevState = k.previous;
    btlCameraInitStateCommand(c);
    const Frame want = command(encount_end).keys.back();
    if (k.glide) {
      EXPECT_EQ(c->curve.keyCount, 4) << k.previous;
      EXPECT_FLOAT_EQ(length(), 1.25f);
      EXPECT_TRUE(crossfades.empty());
      EXPECT_TRUE(geom_calls.empty()) << "a glide leaves the units' visibility alone";
      expect_same(key(3), want, "COMMAND end after " + std::to_string(k.previous));
    } else {
      EXPECT_EQ(c->curve.keyCount, 1) << k.previous;
      EXPECT_EQ(crossfades, std::vector<int32_t>{8});
      ASSERT_EQ(geom_calls.size(), 1u);
      EXPECT_EQ(geom_calls[0].mode, 0x40) << "a cut shows every unit again";
      expect_same(key(c->curve.keyIndex & 3), want, "COMMAND cut after " + std::to_string(k.previous));
    }
  }
  // After TARGET, a turn of more than 90 degrees cuts.
  crossfades.clear();
  Frame away = encount_end;
  away.at = away.at * -1.0, away.right = away.right * -1.0;
  camera_on(away);
  c->camPrevState = 29;
  btlCameraInitStateCommand(c);
  EXPECT_EQ(c->curve.keyCount, 1);
  EXPECT_EQ(crossfades, std::vector<int32_t>{8});
}

TEST_F(BtlCameraShot, TargetFollowsTheCursorAndItsFirstFramingGlidesOnlyAfterTheCommandStates) {
  hero()->selection.candidates[0] = enemy_;
  hero()->selection.count = 1;
  const Frame start = encount().keys.back();
  for (const int16_t previous : {int16_t{28}, int16_t{2}, int16_t{30}, int16_t{39}}) {
    camera_on(start);
    c->camParam = hero_;
    c->camPrevState = previous;
    btlCameraInitStateTarget(c);
    EXPECT_EQ(c->curve.keyCount, 0) << "the init frames nothing";
    btlCameraUpdateStateTarget(c);
    const Frame want = target(camera_frame_of(start)).keys.back();
    const bool glide = previous == 28 || previous == 2;
    EXPECT_EQ(c->curve.keyCount, glide ? 4 : 1) << previous;
    expect_same(key(glide ? 3 : c->curve.keyIndex & 3), want, "TARGET after " + std::to_string(previous));
    EXPECT_GE(len(want.pos - kEnemy.centre()), 1100.0 - 1e-3) << "the enemy-only framer keeps 1100 away";
    // The cursor staying put frames nothing more.
    c->curve.keyCount = 0;
    btlCameraUpdateStateTarget(c);
    EXPECT_EQ(c->curve.keyCount, 0);
  }
  // A whole-group scope shows the group shot once and then ignores the cursor.
  const GuestAddress second = action(3, unit(3, Unit{{-200, 0, 450}, 180, 60, 200, 100, 1}));
  hero()->selection.candidates[1] = second;
  hero()->selection.count = 2;
  c->camPrevState = 28;
  btlCameraInitStateTarget(c);
  qz_guest_ptr<uint16_t>(qz_h2g(c) + 262)[0] = 1;
  btlCameraUpdateStateTarget(c);
  EXPECT_EQ(c->curve.keyCount, 4);
  c->curve.keyCount = 0;
  hero()->selection.current = 1;
  btlCameraUpdateStateTarget(c);
  EXPECT_EQ(c->curve.keyCount, 0) << "the group shot stays";
}

TEST_F(BtlCameraShot, WinDrawsOnceAndSweepsByTheRoll) {
  for (const int32_t roll : {50, 51, 0, 99}) {
    next_roll = roll;
    rolls = 0;
    c->camParam = hero_;
    btlCameraInitStateWin(c);
    EXPECT_EQ(rolls, 1);
    const Shot want = victory(roll);
    for (int k = 0; k < 4; ++k) expect_same(key(k), want.keys[k], "WIN roll " + std::to_string(roll));
    EXPECT_NEAR(len(key(3).pos - kHero.centre()) - len(key(0).pos - kHero.centre()), 112.5, 0.5);
    EXPECT_FLOAT_EQ(length(), 6.0f);
  }
}

TEST_F(BtlCameraShot, TheGroupSwingOfSkillExecEcDrawsOnceAndTurnsByItsParity) {
  BtlCameraSelectCalls sel{};
  sel.no_target_class = [](GuestAddress) { return 0; };
  sel.is_physical = [](int32_t) { return 0; };
  btlCameraSelectUseCalls(&sel);
  hero()->command.targets[0] = enemy_;
  hero()->command.targetCount = 1;
  for (int round = 0; round < 4; ++round) {
    const EffRandState saved = *qz_guest_ptr<EffRandState>(kEffRandGlobalState);
    const uint32_t draw = effMiscRand(nullptr);
    const EffRandState after_one = *qz_guest_ptr<EffRandState>(kEffRandGlobalState);
    *qz_guest_ptr<EffRandState>(kEffRandGlobalState) = saved;
    c->camParam = hero_;
    btlCameraInitStateSkillExecEc(c);
    EXPECT_EQ(qz_guest_read32(qz_h2g(c) + 272) & 0xFFFF, 3u) << "a skill on the enemies' group";
    EXPECT_EQ(std::memcmp(qz_guest_ptr<EffRandState>(kEffRandGlobalState), &after_one, sizeof after_one), 0)
        << "exactly one draw";
    // The start looks from -7.5 degrees and the end from +7.5 for an odd draw (about the look point).
    const Frame a = key(0), b = key(3);
    const double turn_y = cross(flat(back(a)), flat(back(b))).y;
    EXPECT_EQ(turn_y > 0, (draw & 1) == 1) << std::hex << draw;
    EXPECT_FLOAT_EQ(length(), 8.0f);
    EXPECT_EQ(crossfades.back(), 12);
  }
}

TEST_F(BtlCameraShot, TheWholeSideViewsFitSmallGroupsAsWideOnesAndDollyStraightBack) {
  // Both shots of the battle's two units: the group is smaller than either minimum.
  btlCameraInitStateAll(c);
  expect_same(key(0), whole_field().keys[0], "ALL start");
  expect_same(key(3), whole_field().keys[1], "ALL end");
  EXPECT_NEAR(len(key(3).pos - key(0).pos), 100.0, 0.05);
  EXPECT_FLOAT_EQ(length(), 3.0f);
  EXPECT_EQ(geom_calls.back().mode, 0x40);
  // The enemy side alone (radius 130) is framed as 450 wide with the literal 1.2 factor.
  btlCameraInitStateEnemyAll(c);
  const Frame a = key(0), b = key(3);
  expect_same(a, side_view(true).keys[0], "ENEMY_ALL start");
  expect_same(b, side_view(true).keys[1], "ENEMY_ALL end");
  EXPECT_NEAR(len(a.at - b.at), 0.0, 1e-6) << "the rotation does not change";
  EXPECT_NEAR(len(b.pos - a.pos), 100.0, 0.05) << "50 nearer to 50 farther";
  EXPECT_FLOAT_EQ(length(), 3.5f);
}

TEST_F(BtlCameraShot, TheFrontShotsShareOneRotationAndTheOrbitsKeepTheirLeastDistance) {
  c->camParam = hero_;
  btlCameraInitStateSemblan(c);
  expect_same(key(0), semblan_call().keys[0], "SEMBLAN far");
  expect_same(key(3), semblan_call().keys[1], "SEMBLAN near");
  btlCameraInitStateOverlimit(c);
  EXPECT_NEAR(len(key(0).at - key(3).at), 0.0, 1e-6);
  EXPECT_NEAR(len(key(3).pos - key(0).pos), 125.0, 0.05) << "OVERLIMIT pulls back 125";
  EXPECT_GT(len(key(3).pos - kHero.centre()), len(key(0).pos - kHero.centre()));
  // Both shots of the hero (half height 100 above radius 50) and of a unit whose radius 150 exceeds
  // its half height: each fitted by its own factor.
  const Unit wide = {{-300, 0, 0}, 0, 150, 200, 100, 0};
  const GuestAddress wide_actor = action(5, unit(5, wide));
  struct Front {
    void (*init)(BtlCameraWork*);
    double k;
    bool push_in;
    const char* what;
  };
  const Front shots[] = {{btlCameraInitStateSemblan, 1.25, true, "SEMBLAN"},
                         {btlCameraInitStateOverlimit, 1.5, false, "OVERLIMIT"}};
  for (const auto& [actor, model, name] : {std::tuple{hero_, kHero, "hero"}, std::tuple{wide_actor, wide, "wide"}})
    for (const Front& f : shots) {
      c->camParam = actor;
      f.init(c);
      const Shot want = front_call(model, f.k, f.push_in);
      expect_same(key(0), want.keys[0], std::string(f.what) + " first pose of the " + name);
      expect_same(key(3), want.keys[1], std::string(f.what) + " second pose of the " + name);
      EXPECT_FLOAT_EQ(length(), 2.5f);
    }
  // A small unit: the orbits never come nearer than 250 and 400.
  BtlUnit* small = unit(4, Unit{{-300, 0, 0}, 0, 10, 20, 10, 0});
  c->camParam = action(4, small);
  btlCameraInitStateSkillExecOne(c);
  EXPECT_NEAR(len(key(0).pos - v_of(small->pos) - V{0, 10, 0}), 250.0, 0.05);
  EXPECT_EQ(geom_calls.back().mode, 1);
  btlCameraInitStateSkillExecRec(c);
  EXPECT_NEAR(len(key(3).pos - v_of(small->pos) - V{0, 10 + 0.25 * 10, 0}), 400.0, 0.05);
  EXPECT_FLOAT_EQ(length(), 3.5f);
}

TEST_F(BtlCameraShot, TheCombinationSweepsThenArcsThenKeepsItsCurveAndHidesAroundItsFocus) {
  hero()->command.targets[0] = enemy_;
  hero()->command.targetCount = 1;
  const Frame start = encount().keys.back();
  camera_on(start);
  c->camParam = hero_;
  c->camRepeat = 0;
  btlCameraInitStateAttackComb(c);
  expect_same(key(3), sweep(camera_frame_of(start)).keys.back(), "the first strike's sweep");
  EXPECT_FLOAT_EQ(length(), 2.0f);
  c->camRepeat = 1;
  btlCameraInitStateAttackComb(c);
  EXPECT_FLOAT_EQ(length(), 3.0f);
  // The arc keeps the camera's distance from the focus.
  const V focus = v_of(qz_guest_ptr<float>(qz_h2g(c) + 256));
  EXPECT_NEAR(len(key(3).pos - focus), len(key(0).pos - focus), 0.05);
  const BtlCameraCurve arc = c->curve;
  c->camRepeat = 2;
  btlCameraInitStateAttackComb(c);
  EXPECT_EQ(std::memcmp(&arc, &c->curve, sizeof arc), 0) << "the third strike keeps the curve";
  geom_calls.clear();
  btlCameraUpdateStateAttackComb(c);
  ASSERT_EQ(geom_calls.size(), 1u);
  EXPECT_EQ(geom_calls[0].mode, 51);
  EXPECT_FLOAT_EQ(geom_calls[0].r, 60.0f) << "half the stop distance";
  // An enemy's combination leaves the camera alone.
  geom_calls.clear();
  btl_action_at(enemy_)->command.targets[0] = hero_;
  btl_action_at(enemy_)->command.targetCount = 1;
  c->camParam = enemy_;
  c->camRepeat = 0;
  btlCameraInitStateAttackComb(c);
  btlCameraUpdateStateAttackComb(c);
  EXPECT_EQ(std::memcmp(&arc, &c->curve, sizeof arc), 0);
  EXPECT_TRUE(geom_calls.empty());
}

TEST_F(BtlCameraShot, TheOverviewsCutOrDriftToTheFieldWithinTheirLimits) {
  // RESET: a cut onto the field's bounding circle beside the anchor, written to the pose at once.
  c->camParam = hero_;
  btlCameraInitStateReset(c);
  EXPECT_EQ(c->curve.keyCount, 1);
  EXPECT_EQ(std::memcmp(c->camPos, c->curve.keys[c->curve.keyIndex & 3].pos, 12), 0);
  EXPECT_EQ(geom_calls.back().mode, 0x40);
  const Bounds b = bounds({kHero, kEnemy});
  const V g = {b.centre.x, 0, b.centre.z};
  const V eye = v_of(c->camPos);
  EXPECT_LT(dot(norm(flat(eye - g)), norm(flat(kHero.centre() - g))), 1.0 + 1e-6);
  EXPECT_GT(dot(norm(flat(eye - g)), norm(flat(kHero.centre() - g))), 0.999) << "on the hero's side";
  // FREE: within 45 degrees the overview's rotation is taken whole; from the other side the turn
  // is limited to 45 degrees; never nearer than 700.
  for (const bool facing_away : {false, true}) {
    const Frame overview = pose(V{0, b.top, -b.radius}, b.centre);
    Frame from = overview;
    if (facing_away) from = yaw(overview, 150);
    from.pos = V{0, 300, -900};
    camera_on(from);
    btlCameraInitStateFree(c);
    EXPECT_FLOAT_EQ(length(), 10.0f);
    const Frame end = key(3);
    const double turned = angle_between(end, camera_frame_of(from)) * 180 / M_PI;
    if (facing_away) {
      EXPECT_NEAR(turned, 45.0, 0.5) << "the bounded turn";
    } else {
      EXPECT_NEAR(len(end.at - overview.at), 0.0, 2e-3);
    }
    EXPECT_GE(len(end.pos - b.centre), 700.0 - 0.1);
  }
}

TEST_F(BtlCameraShot, TheCommandPhaseViewsArcDollyGlideAndFollowTheCommandFraming) {
  // CONDITION: four eyes 0, 25, 50 and 75 beyond the fit, turning from 65 to -10 degrees.
  c->camParam = hero_;
  btlCameraInitStateCondition(c);
  EXPECT_FLOAT_EQ(length(), 10.0f);
  V s = kHero.centre();
  s.y += 0.2 * kHero.h * 0.5;
  const double fit = (kHero.h * 0.5 * kFovScale) / tan_plain();  // half height 100 > radius 50
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(len(key(k).pos - s), fit + 25 * k, 0.05) << k;
    EXPECT_GE(key(k).pos.y, 5.0);
  }
  EXPECT_EQ(geom_calls.back().mode, 1);
  // ORDER: from above the actor's column toward a point between the field centre and the actor.
  btlCameraInitStateOrder(c);
  EXPECT_FLOAT_EQ(length(), 0.75f);
  EXPECT_LT(key(3).at.y, -0.3) << "a high view looking down";
  // ANALYZE: nothing for a party member; an enemy's view comes from its row by its stance.
  constexpr GuestAddress kRows = 0x1E48000, kEnemyRows = 0x1E4C000;
  std::memset(qz_g2h(kRows), 0, 76 * 4);
  for (int view = 0; view < 3; ++view) {
    put_vec(kRows + 4 + 24 * view, 0, 200.0f + 100.0f * view, 300);  // eye offset, in the enemy's frame
    put_vec(kRows + 16 + 24 * view, 0, 100, 0);
  }
  qz_guest_write32(kBtlEnemySummaryWord, kRows);
  std::memset(qz_g2h(kEnemyRows), 0, 0x200);
  qz_guest_write32(0x7CE410, kEnemyRows);
  DatUnit enemy_data{};
  enemy_data.flags = kDatUnitEnemy;
  const GuestAddress dat = kUnits + 0x8000;
  std::memcpy(qz_g2h(dat), &enemy_data, sizeof enemy_data);
  btl_unit_at(btl_action_at(enemy_)->unit)->datUnit = dat;
  const BtlCameraCurve before = c->curve;
  btlCameraInitStateAnalyze(c);  // the hero
  EXPECT_EQ(std::memcmp(&before, &c->curve, sizeof before), 0);
  struct Case {
    uint16_t stance;
    int view;
  };
  for (const Case k : {Case{0, 0}, Case{3, 1}, Case{9, 2}, Case{17, 0}}) {
    btl_unit_at(btl_action_at(enemy_)->unit)->idleAnimId = k.stance;
    c->camParam = enemy_;
    btlCameraInitStateAnalyze(c);
    // The enemy faces -z: its frame turns the offsets half round.
    const V e = kEnemy.pos + V{0, 200.0 + 100.0 * k.view, -300};
    expect_same(key(3), moved(pose(e, kEnemy.pos + V{0, 100, 0}), e), "ANALYZE stance " + std::to_string(k.stance));
    EXPECT_NEAR(len(key(0).pos - key(3).pos), 100.0, 0.05) << "a 100-unit dolly";
    EXPECT_FLOAT_EQ(length(), 2.0f);
  }
  // ASSIST: every unit faded, then a glide at the first update and one 37 updates later.
  for (int entry = 0; entry < 2; ++entry) {
    put_vec(0x694E90 + 12 * entry, -500.0f + entry, 300, -500);
    put_vec(0x694EB0 + 12 * entry, 0, 100, 0);
    put_vec(0x694ED0 + 12 * entry, 500.0f + entry, 300, -500);
    put_vec(0x694EF0 + 12 * entry, 0, 100, 0);
  }
  geom_calls.clear();
  btlCameraInitStateAssist(c);
  ASSERT_EQ(geom_calls.size(), 1u);
  EXPECT_EQ(geom_calls[0].mode, 0);
  std::vector<int> glides;
  for (int frame = 0; frame < 80; ++frame) {
    c->camStateFrames = frame;
    c->curve.keyCount = 0;
    btlCameraUpdateStateAssist(c);
    if (c->curve.keyCount) glides.push_back(frame);
  }
  EXPECT_EQ(glides, (std::vector<int>{0, 37}));
  EXPECT_FLOAT_EQ(c->curve.keys[0].pos[0], -499.0f) << "the second glide takes the second entries";
  EXPECT_FLOAT_EQ(length(), 0.7f);
  // CHANGE FORM: a crossfade, then every update cuts to the command framing.
  crossfades.clear();
  c->camParam = hero_;
  btlCameraInitStateChangeForm(c);
  EXPECT_EQ(crossfades, std::vector<int32_t>{8});
  const Frame start = encount().keys.back();
  camera_on(start);
  btlCameraUpdateStateChangeForm(c);
  EXPECT_EQ(c->curve.keyCount, 1);
  expect_same(key(c->curve.keyIndex & 3), command(camera_frame_of(start)).keys.back(), "CHANGE FORM");
}

TEST_F(BtlCameraShot, TheOpeningSwingsThirtyDegreesAroundTheEnemiesOnlyWithTwoOrMoreMembers) {
  struct Case {
    uint8_t members;
    double swing;
  };
  for (const Case k : {Case{1, 0.0}, Case{2, 30.0}, Case{3, 30.0}}) {
    w->partyCount = k.members;
    btlCameraInitStateEncount(c);
    EXPECT_NEAR(angle_between(key(0), key(3)) * 180 / M_PI, k.swing, 0.05) << int(k.members);
    EXPECT_FLOAT_EQ(length(), 1.725f);
    // The end pulls back to seven eighths of the field's radius, and half the hero's height
    // further with one member only.
    const Bounds all = bounds({kHero, kEnemy});
    V e = kEnemy.centre();
    e.y = all.top * 0.5;
    const double d2 = all.radius * 0.875 / tan_k() + (k.members == 1 ? kHero.h * 0.5 / tan_plain() : 0.0);
    EXPECT_NEAR(len(key(3).pos - e), d2, 0.05) << int(k.members);
    EXPECT_NEAR(len(key(0).pos - e), 250 / tan_plain(), 0.05) << "the start is close to the enemies";
  }
}

}  // namespace

