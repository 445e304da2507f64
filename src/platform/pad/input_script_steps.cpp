// The input-script step kinds that act on the game: teleport with the hero hook, talk, nav,
// foehp, dump and rnglog.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Harlow/Field/fld_blocks.h"
#include "Scene/mt_scene.h"
#include "platform/diag/diag.h"
#include "platform/pad/input_script.h"
#include "platform/pad/input_script_driver.h"
#include "platform/pad/input_script_ring.h"
#include "platform/pad/tooling_reads.h"
#include "platform/runtime/guest_memory.h"
#include "platform/sdl/sdl.h"
#include "platform/runtime/kernel.h"
#include "platform/runtime/update_rate.h"
#include "platform/settings/jq_platform.h"

namespace {

// Runs script steps that act on the game. qzpc_script_step_other picks the code by the step's
// kind; 1 means the step is done, 0 that it needs another call. A teleport is shared work: the
// step chooses the target and arms sTp, the hero hook writes it into the units' positions, and the
// step sees from the mask that this happened. The hook also keeps unit 0's last position, from
// which the nearest enemy and the position logs are taken.
constexpr GuestAddress kSceneWord = kSceneInfoWord;
// The floor's teleport pad: its state word, and its marker's position.
constexpr GuestAddress kAccessPoint = kFldTeleportPad + offsetof(FldTeleportPad, state);
constexpr GuestAddress kAccessPointPos = kFldTeleportPad + offsetof(FldTeleportPad, marker) + scene_res::kPosPosition;
static_assert(kAccessPointPos == kFldTeleportPad + 0x104);

// A pending teleport. mask has one bit for each unit still to be moved; resource and field name
// the scene it was armed in, outside which it must not be carried out.
struct Teleport {
  bool armed = false;
  uint32_t mask = 0;
  float target[3] = {};
  uint32_t resource = 0;
  uint32_t field = 0;
};
Teleport sTp;
float sHero[3] = {};
uint32_t sHeroFlip = 0;
bool sHeroSeen = false;

// The current scene's field-resource manager (its word +8).
uint32_t scene_resource() { return qzpc_reads::rd32(qzpc_reads::rd32(kSceneWord) + offsetof(SceneInfo, manager)); }
uint32_t field_ids(const QzpcScriptState* s) { return uint32_t(s->major) * 65536u + uint32_t(s->minor); }

// Moves the log mark to the newest ring line, so that lines written before this step ended no
// longer match.
void set_mark() { qzpc_script_set_mark(qzpc_input_script_ring_mark()); }

// The target is chosen once, at elapsed 0. st.b 1 takes the nearest enemy and 2 or more the enemy
// st.b - 2 (5 is enemy 3); otherwise st.hit -1 takes the access point and another nonzero value a
// hit box. For all of these st.x and st.z are offsets and st.y is unused; with neither, the three
// are the target itself.
int teleport(QzpcScriptStep& st, uint32_t frame, uint32_t elapsed, int* pc, QzpcScriptState* s, uint16_t* out) {
  if (elapsed == 0) {
    float t[3] = {st.x, st.y, st.z};
    if (st.b > 0) {
      int pick = -1;
      if (st.b == 1) {
        float best = 0;
        for (int i = 0; i < s->nenemies; ++i) {
          const QzpcScriptEnemy& e = s->enemies[i];
          // A maxgroup of 0 sets no limit on the members.
          if (!e.group || (st.maxgroup && uint32_t(e.members) > st.maxgroup)) continue;
          const float dx = e.pos[0] - sHero[0], dz = e.pos[2] - sHero[2];
          const float d = dx * dx + dz * dz;
          if (pick < 0 || d < best) pick = i, best = d;
        }
      } else if (st.b - 2 < s->nenemies) {
        pick = st.b - 2;
      }
      if (pick < 0) qzpc_script_fail(st, *pc, s, "no enemy in this field");
      const QzpcScriptEnemy& e = s->enemies[pick];
      t[0] = e.pos[0] + st.x, t[1] = e.pos[1], t[2] = e.pos[2] + st.z;
      fprintf(stderr, "[input_script] teleport enemy %d at (%d,%d,%d)\n", pick, int(t[0]), int(t[1]), int(t[2]));
    } else if (st.hit == -1) {
      float ap[3];
      if (!qzpc_script_access_point(ap))
        qzpc_script_fail(st, *pc, s, "no Access Point on this floor (gFldDungeonTeleport.state != 1)");
      t[0] = ap[0] + st.x, t[1] = ap[1], t[2] = ap[2] + st.z;
      fprintf(stderr, "[input_script] teleport ap at (%d,%d,%d)\n", int(t[0]), int(t[1]), int(t[2]));
    } else if (st.hit != 0) {
      float c[3];
      if (!findHit(st.hit, c)) qzpc_script_fail(st, *pc, s, "no such hit box in this scene");
      t[0] = c[0] + st.x, t[1] = c[1], t[2] = c[2] + st.z;
      fprintf(stderr, "[input_script] teleport hit %x at (%d,%d,%d)\n", unsigned(st.hit), int(t[0]), int(t[1]),
              int(t[2]));
    }
    sTp.armed = true;
    sTp.mask = 7;
    memcpy(sTp.target, t, sizeof t);
    sTp.resource = scene_resource();
    sTp.field = field_ids(s);
    st.last_press = 0;
  }
  // last_press holds the flip at which unit 0's bit was found cleared, by the hook or by a scene
  // change. The step ends st.a frames later: 200 with st.a 10 ends at 210.
  if (!(sTp.mask & 1) && st.last_press == 0) st.last_press = frame;
  if (st.last_press != 0 && frame - st.last_press >= uint32_t(st.a)) {
    stepOk(st, frame, elapsed);
    return 1;
  }
  if (st.timeout > 0 && elapsed > uint32_t(st.timeout))
    qzpc_script_fail(st, *pc, s, "TIMEOUT (the hero never updated: no control?)");
  *out |= st.buttons;
  if (st.last_press != 0) *out |= uint16_t(st.c);
  return 0;
}

// Presses through messages until the conditions have held for st.stable calls in a row; one miss
// starts the count again. Without conditions only the timeout rule can end it.
int talk(QzpcScriptStep& st, uint32_t frame, uint32_t elapsed, int* pc, QzpcScriptState* s, uint16_t* out) {
  const bool holds = st.ncond > 0 && qzpc_script_conds_true(st.conds, st.ncond, s);
  st.count = holds ? st.count + 1 : 0;
  if (st.ncond > 0 && uint32_t(st.count) >= uint32_t(st.stable)) {
    stepOk(st, frame, elapsed);
    set_mark();
    return 1;
  }
  if (qzpc_script_timeout_rule(st, elapsed, pc, s)) return 1;
  // st.c packs two things: buttons to hold in the low 16 bits, and in bit 16 the wish to press
  // nothing while a battle is ready.
  const uint16_t hold = uint16_t(st.c & 0xFFFF);
  if (holds || ((st.c & 0x10000) && s->battle && s->ready)) return 0;
  if (hold && s->control) *out |= hold;
  // Keeps a press down for st.a frames: begun at 100 with st.a 4, it lasts through 103.
  if (st.last_press && frame - st.last_press < uint32_t(st.a)) {
    *out |= st.buttons;
    return 0;
  }
  const bool ready = s->msg_ready || s->choice_ready || (hold && s->control && s->prompt);
  const uint32_t since = frame - (st.last_press ? st.last_press : st.start_flip);
  bool press;
  // When ready, the first press comes at once and the next after 8 frames, or st.b if that is
  // shorter; otherwise each waits st.b frames.
  if (ready) press = !st.last_press || since >= 8 || since >= uint32_t(st.b);
  else press = since >= uint32_t(st.b);
  if (press) {
    st.last_press = frame;
    *out |= st.buttons;
  }
  return 0;
}

int nav(QzpcScriptStep& st, uint32_t frame, uint32_t elapsed, int* pc, QzpcScriptState* s, uint16_t* out) {
  const bool holds = qzpc_script_conds_true(st.conds, st.ncond, s);
  st.count = holds ? st.count + 1 : 0;
  if (uint32_t(st.count) >= uint32_t(st.stable)) {
    stepOk(st, frame, elapsed);
    set_mark();
    return 1;
  }
  if (qzpc_script_timeout_rule(st, elapsed, pc, s)) return 1;
  // Comes before the check of holds, so a press already begun is finished even when the conditions
  // come true.
  if (st.last_press && frame - st.last_press < uint32_t(st.a)) {
    *out |= st.buttons;
    return 0;
  }
  if (holds) return 0;
  if (!(s->battle && s->ready)) {
    st.nav_ready = 0;
    return 0;
  }
  // Only the third ready call in a row may press; a call that finds the battle not ready starts
  // the count again.
  if (++st.nav_ready < 3) return 0;
  // Packs the menu's position into one number to compare: target 1 and wheel 2 with the rest 0
  // give 0x400200.
  const uint32_t sig = uint32_t(s->target) << 22 | uint32_t(s->sbn_cursor) << 20 | uint32_t(s->item_cursor) << 16 |
                       uint32_t(s->skill_cursor) << 12 | uint32_t(s->wheel) << 8 | uint32_t(s->menu_sub) << 4 |
                       uint32_t(s->menu_state);
  // With st.b 12 the next press comes after 12 frames if the menu has changed since the last one,
  // but after 90 if it has not.
  if (st.last_press && (frame - st.last_press < uint32_t(st.b) || (frame - st.last_press < 90 && sig == st.nav_sig)))
    return 0;
  st.last_press = frame;
  st.nav_sig = sig;
  *out |= st.buttons;
  return 0;
}

}  // namespace

// Drops a teleport whose scene is gone, so its target is not written into another. Clearing the
// mask also lets the waiting step end.
void qzpc_script_teleport_check(const QzpcScriptState* s) {
  if (sTp.armed && (scene_resource() != sTp.resource || field_ids(s) != sTp.field)) {
    sTp.armed = false;
    sTp.mask = 0;
  }
}

void qzpc_input_script_hero(int unit, float pos[3]) {
  if (unit < 0 || unit > 2 || !qzpc_input_script_active()) return;
  if (sTp.armed && (sTp.mask & (1u << unit))) {
    sTp.mask &= ~(1u << unit);
    // Spreads the units so that they don't share one spot: for a target of (1000, 0, 500), unit 2
    // lands at (820, 0, 640).
    pos[0] = sTp.target[0] - 90.0f * float(unit);
    pos[1] = sTp.target[1];
    pos[2] = sTp.target[2] + 70.0f * float(unit);
    if (!sTp.mask) sTp.armed = false;
  }
  if (unit == 0) {
    // Copied after the teleport's write, so sHero already holds the new place.
    memcpy(sHero, pos, sizeof sHero);
    sHeroFlip = qzpc_flip_count();
    sHeroSeen = true;
    if (qzpc_script_dt_hero() < 0)
      fprintf(stderr, "[dthu flip=%u %s %.2f %.2f %.2f]\n", sHeroFlip, qzdt_sub_update() ? "sub" : "tick", double(pos[0]),
              double(pos[1]), double(pos[2]));
    qzpc_input_script_hero(pos, qzpc_flip_count());
  }
}

void qzpc_script_key_push(const QzpcScriptStep& st) {
  // The settings pump knows scripted keys by this tag in the window id (SDL2 key events carry no
  // keyboard id).
  QzSdlEvent e;
  e.window_id = 0x515A5549;
  e.scancode = qz_sdl_scancode_from_name(st.text);
  e.type = QzSdlEventType::kKeyDown;
  qz_sdl_push_event(e);
  e.type = QzSdlEventType::kKeyUp;
  qz_sdl_push_event(e);
}

int qzpc_script_access_point(float out[3]) {
  // The floor's access point: its state word is 1 when the floor has one.
  if (qzpc_reads::rd32(kAccessPoint) != 1) return 0;
  for (uint32_t k = 0; k < 3; ++k) out[k] = qzpc_reads::rdf(kAccessPointPos + 4 * k);
  return 1;
}

int qzpc_script_dt_hero() {
  static const int period = [] {
    const char* v = getenv("QZPC_DT_HERO");
    return v ? atoi(v) : 0;
  }();
  return period;
}

void qzpc_script_dt_hero_print(uint32_t frame) {
  const int n = qzpc_script_dt_hero();
  // A negative period is left to the hero hook, which then prints at each update of unit 0.
  if (n > 0 && frame % uint32_t(n) == 0)
    fprintf(stderr, "[dthero flip=%u %.2f %.2f %.2f]\n", frame, double(sHero[0]), double(sHero[1]), double(sHero[2]));
}

// Returns 0 until the hook has seen unit 0; out is then all zeros.
int qzpc_script_hero_pos(float out[3], uint32_t* flip) {
  memcpy(out, sHero, sizeof sHero);
  *flip = sHeroFlip;
  return sHeroSeen;
}

int qzpc_script_step_other(QzpcScriptStep& st, uint32_t frame, uint32_t elapsed, int* pc, QzpcScriptState* s,
                           uint16_t* out) {
  switch (st.kind) {
    case kStepTeleport: return teleport(st, frame, elapsed, pc, s, out);
    case kStepTalk: return talk(st, frame, elapsed, pc, s, out);
    case kStepNav: return nav(st, frame, elapsed, pc, s, out);
    case kStepFoehp: {
      const int n = qzpc_script_set_foe_hp(st.a);
      // A negative count leaves the step unfinished, to be tried again on the next call.
      if (n < 0) return 0;
      fprintf(stderr, "[input_script] debug foehp %d: %d foes at flip=%u\n", int(st.a), n, frame);
      stepOk(st, frame, 0);
      return 1;
    }
    case kStepDump: {
      // The name is the one the state dump writes, asked of it.
      const char* ram = getenv("QZPC_DUMP_RAM");
      char path[512];
      // The path and the request must name the same frame, or the line would announce a different
      // file.
      if (ram && *ram && qzpc_state_dump_path(frame + 1, path, sizeof path)) {
        qzpc_state_dump_request(frame + 1);
        fprintf(stderr, "[input_script] dump %s: flip=%u -> %s\n", qzdiag_escaped(st.text).c_str(), frame,
                qzdiag_escaped(path).c_str());
      } else {
        fprintf(stderr, "[input_script] dump %s: flip=%u -> %s_%u.bin\n", qzdiag_escaped(st.text).c_str(), frame,
                "(QZPC_DUMP_RAM unset: nothing written)", frame + 1);
      }
      stepOk(st, frame, 0);
      return 1;
    }
    case kStepRnglog:
      qzpc_rng_log_set(st.a);
      fprintf(stderr, "[input_script] rnglog %d at flip=%u\n", int(st.a), frame);
      stepOk(st, frame, 0);
      return 1;
    default:
      return qzpc_script_roll_step(st, frame);
  }
}
