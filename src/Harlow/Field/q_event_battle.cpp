// The battle half of the field event task: the hero's weapon swing and its strike, the
// enemy-first and hero-first encounters, the battle request, the field's tear-down before the
// battle, the battle start, and the rebuild afterwards (scene, table, script, units, objects,
// camera, pad, HUD) with the left-behind followers brought next to the hero. Console float
// arithmetic throughout.
#include <cstdio>
#include <cstring>

#include "Harlow/Field/field.h"
#include "Harlow/Field/fld_blocks.h"
#include "Harlow/Field/q_data.h"
#include "Harlow/Field/q_event.h"
#include "Harlow/Field/q_event_calls.h"
#include "Harlow/Field/q_fldSight.h"
#include "Harlow/Field/q_unit_enemy.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/process.h"
#include "Scene/mt_scene.h"
#include "Scene/resrc_mng.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"

namespace {

constexpr uint32_t kHeroResId = 0x400;
constexpr uint32_t kModelWeapon = 952;  // the weapon model attached to a character model
constexpr uint16_t kTrailHelper = 300;
// Counted in animation frames from the record's hitFrame. With hitFrame 12 the enemy search runs
// at frames 12 to 16, and frame 17 is where scenario mode 1 tries the ground impact.
constexpr int32_t kStrikeWindow = 5;
constexpr float kRaiseSwing = 50.0f, kRaiseContact = 100.0f, kSegmentRaise = 300.0f, kGroundProbe = 1000.0f;
constexpr float kJoinDistance = 2000.0f, kPlaceClearance = 70.0f, kPlaceOffset = 250.0f, kCellSize = 800.0f;
// Loaded into graceTicks when state 20 hands control back to state 1.
constexpr int32_t kGraceTicks = 150;
constexpr int32_t kFlagReviveAfterBattle = 3105, kFlagReaperHaste = 5137, kFlagTimeUp = 5149;
constexpr int32_t kFlagTowerVoice = 3641;
constexpr int32_t kEncounterReaper = 506;
constexpr uint32_t kBadStatusDown = 0x80000;
// FldState's battle-effect slots (indices of battleEffectTasks, bytes 4596 on).
constexpr int kEplEncounter = 0, kEplRemoval = 4, kEplTrail = 7, kEplEncounterS1 = 8, kEplImpact = 9;
constexpr int32_t kEplStatusPlay = 3;
constexpr int kFieldWorldSlots = 9;

// The weapon record as the swing reads it (24 bytes, of the field enemy table image).
struct WeaponRecord {
  // Frame numbers of the swing animation. The hero moves out while the frame is below lungeEnd,
  // moves back while it is above returnStart, and the swing ends at endFrame.
  int16_t startFrame, endFrame, lungeEnd, returnStart;
  // Divided once by the lunge's frames and once by the return's, so both moves are meant to cover
  // the same length.
  float lungeDistance;
  uint32_t hitFrame;
  float fov, reach;
};
static_assert(sizeof(WeaponRecord) == 24);

// The battle request as it is filled here.
struct BtlRequest {
  // Laid over the 52 bytes of FldEventWork::battleRequest through request_of, so its size and
  // field offsets must not change.
  uint32_t flags;  // low byte: the encounter flags
  GuestAddress hero;
  // Packed from the front with the genus addresses of the followers who join; the remaining slots
  // stay 0.
  GuestAddress party[3];
  GuestAddress enemy;
  int16_t stageMajor, stageMinor;
  // Followers too far away to join, with their distance to the hero.
  // Q_FldEvent_PlaceExtraPartyInHeroCell reads this list again after the battle, so the request
  // has to stay intact until state 18.
  struct {
    GuestAddress genus;
    float distance;
  } left[3];
};
static_assert(sizeof(BtlRequest) == 52 && offsetof(BtlRequest, enemy) == 20 && offsetof(BtlRequest, stageMajor) == 24 &&
              offsetof(BtlRequest, left) == 28);
// The guest layout of the swing's fields is fixed, and BtlRequest in particular relies on
// battleRequest starting at byte 40.
static_assert(offsetof(FldEventWork, battleRequest) == 40 && offsetof(FldEventWork, swingSound) == 232 &&
              offsetof(FldEventWork, weaponType) == 236 && offsetof(FldEventWork, swingCameraType) == 244 &&
              offsetof(FldEventWork, weaponRecord) == 256 && offsetof(FldEventWork, lungeFrames) == 260 &&
              offsetof(FldEventWork, lungeStep) == 268 && offsetof(FldEventWork, returnStep) == 272);

constexpr uint8_t kFlagContact = 0x01, kFlagAlert = 0x02, kFlagSkirmish = 0x04, kFlagNoEngage = 0x08;
constexpr uint8_t kGenusMember = 0x01;  // byte 10 of a genus record: taken into the battle
constexpr uint32_t kGenusEncounterId = 8, kGenusMark = 10, kGenusUnit = 4, kUnitCharId = 2;

const FldEventTaskCalls& c() { return fld_event_task_calls(); }
const FldEventBattleCalls& b() { return fld_event_battle_calls(); }
FldEventWork* work_of(KwlnTask* t) { return static_cast<FldEventWork*>(kwlnTaskGetWorkData(t)); }
KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }
uint32_t word(GuestAddress a) { return qz_guest_read32(a); }
FldState* fs() { return fld_state(); }
FldUnit* hero() { return fld_party_row(0); }
FldUnit* row_at(GuestAddress a) { return a ? qz_guest_ptr<FldUnit>(a) : nullptr; }
// The model's matrix sits at the very start of the model, so the model's address serves as the
// matrix address.
SgMatrix* matrix_of(GuestAddress model) { return qz_guest_ptr<SgMatrix>(model); }
BtlRequest* request_of(FldEventWork* w) { return reinterpret_cast<BtlRequest*>(w->battleRequest); }
const WeaponRecord* weapon_of(const FldEventWork* w) {
  return w->weaponRecord ? qz_guest_ptr<WeaponRecord>(w->weaponRecord) : nullptr;
}
bool scenario1() { return b().scenario_mode() == 1; }
bool alive(GuestAddress task) { return task && kwlnTaskExists(task_at(task)); }
// Zeroes the caller's word as well, so no FldState field keeps naming a destroyed task. A word
// that is already 0 is accepted.
void end_with_children(GuestAddress* w) {
  if (KwlnTask* t = task_at(*w)) kwlnTaskDestroyWithHierarchy(t);
  *w = 0;
}
KwlnTask* camera() { return task_at(fs()->cameraTask); }
KwlnTask* smap() { return task_at(fs()->smapTask); }
GuestAddress effect_task(int slot) { return fs()->battleEffectTasks[slot]; }

// The current field: the field root's ids (the scene is gone between tear-down and reload).
struct FieldId {
  int32_t major, minor;
};
FieldId current_field() {
  // The root's ids come first because tear_down destroys the scene while later states still ask
  // for the field. With neither a root nor a scene the result is (-1, -1).
  if (KwlnTask* root = task_at(fs()->rootTask))
    if (const auto* rw = static_cast<const FldRootWork*>(kwlnTaskGetWorkData(root))) return {rw->major, rw->minor};
  const SceneInfo* s = MT_Scene_GetScene();
  return s ? FieldId{s->major, s->minor} : FieldId{-1, -1};
}

SgV3d v3(const float* p) { return {p[0], p[1], p[2]}; }
float dist(const SgV3d& a, const SgV3d& d) {
  const SgV3d v = {qzpc_ee_sub(a.x, d.x), qzpc_ee_sub(a.y, d.y), qzpc_ee_sub(a.z, d.z)};
  return qzsg_SgV3dLength(&v);
}
SgV3d model_pos(GuestAddress model) { return matrix_of(model)->pos; }
SgV3d raised(SgV3d p, float by) { return {p.x, qzpc_ee_add(p.y, by), p.z}; }
// Normalizes into a copy, so the model's own axis is left untouched. A negative `by` gives a
// vector pointing the other way.
SgV3d scaled_unit(const SgV3d& axis, float by) {
  SgV3d n;
  qzsg_SgV3dNormalize(&n, &axis);
  return {n.x * by, n.y * by, n.z * by};
}

// Starts a battle effect at a point with the playing status; its slot index.
int32_t start_effect(int slot, const SgV3d& at) {
  const GuestAddress t = effect_task(slot);
  const float p[3] = {at.x, at.y, at.z};
  const int32_t s = b().epl_start(t, p);
  b().epl_status(t, s, kEplStatusPlay);
  return s;
}

// Stops or resumes enemy spawning, enemies, followers and periodic support together. The encounter
// paths call it with 1, and restore_field calls it with 0 once the units are back.
void pause_actors(int32_t on) {
  const FldState* f = fs();
  c().pop_paused(task_at(f->enemyPopTask), on);
  c().enemies_paused(on);
  c().followers_paused(0, on);
  c().periodic_support_disabled(task_at(f->supporterTask), on);
}

// The stage pair of the enemy's encounter-table row; (major + 200, 1) when both are 0.
void take_stage(BtlRequest* r, const FldUnit* enemy) {
  int16_t major = 0, minor = 0;
  // A row without an encounter-table row takes the default stage (nothing to read).
  if (enemy->encountRow) {
    major = *qz_guest_ptr<int16_t>(enemy->encountRow + 18);
    minor = *qz_guest_ptr<int16_t>(enemy->encountRow + 20);
  }
  // In field major 31, for example, an enemy without a stage of its own is fought on stage (231,
  // 1). A pair with just one zero is kept as it stands.
  if (major == 0 && minor == 0) {
    major = static_cast<int16_t>(current_field().major + 200);
    minor = 1;
  }
  r->stageMajor = major;
  r->stageMinor = minor;
}

uint32_t hero_res_id() {
  // Without a scene resource the fixed id 0x400 is used, so the camera still gets an id to follow.
  const FldUnit* h = hero();
  return h->sceneRes ? qz_guest_ptr<SceneRes>(h->sceneRes)->resID : kHeroResId;
}
GuestAddress hero_controller() {
  const FldUnit* h = hero();
  return h->sceneRes ? res_word(qz_guest_ptr<SceneRes>(h->sceneRes), scene_res::kCharCtlTask) : 0;
}

// ---- The swing ----

void end_swing(FldEventWork* w, bool restorePosition) {
  FldUnit* h = hero();
  if (scenario1()) c().anim_speed(h->model, 1.0f);
  // The lunge and return steps are applied once per update, not once per animation frame, so they
  // need not cancel exactly. Copying back the start point keeps the hero from drifting with every
  // swing.
  if (restorePosition) std::memcpy(&matrix_of(h->model)->pos, w->swingStart, sizeof w->swingStart);
  c().anim_set(h->model, 0, b().idle_anim(1), w->weaponType == 6 ? 0 : 4, 1);
  // From here on this undoes what Q_FldEvent_TrySwing set up: pad mode, paused encounters, camera
  // type and the fixed mini-map. A new side effect added there needs its counterpart here.
  c().pad_mode(task_at(fs()->padTask), 0);
  c().encounters_paused(0);
  b().set_camera_type(camera(), w->swingCameraType);
  if (KwlnTask* m = smap()) b().smap_fixed(m, 0);
  w->state = 1;
}

void start_enemy_first(FldEventWork* w) {
  FldUnit* e = row_at(w->enemyRow);
  BtlRequest* r = request_of(w);
  // Has to run before the flags and the stage are written, because it zeroes the whole request
  // first.
  Q_FldEvent_FillBtlStartInfo(g(r), w->enemyRow);
  r->flags |= kFlagContact | kFlagAlert;
  take_stage(r, e);
  c().pad_mode(task_at(fs()->padTask), 1);
  pause_actors(1);
  // Starts the enemy's animation 3; contact_effect in state 4 waits for frame 13 of it.
  c().anim_set(e->model, 0, 3, 0, 0);
  w->state = 4;
}

void swing_ground_impact(KwlnTask* task) {
  float end[3], dir[3], seg[6], hit[3];
  Q_FldEvent_SwingHitLine(task, hero()->model, end, dir, seg);
  if (b().raycast(seg, hit)) return;  // the strike met something: no impact
  // A vertical probe through the end of the strike, 1000 above to 1000 below. With end height 40
  // it runs from 1040 down to -960. Only the height is taken from the hit; when nothing is found
  // the effect plays at the unadjusted end point.
  const float probe[6] = {end[0], qzpc_ee_add(end[1], kGroundProbe), end[2],
                          end[0], qzpc_ee_sub(end[1], kGroundProbe), end[2]};
  if (b().raycast(probe, hit)) end[1] = hit[1];
  start_effect(kEplImpact, v3(end));
}

// State 8, run once per update in a fixed order: movement, trail and sound, ground impact, the
// strike, enemy contact, and the end test last. A strike or a touch returns early, so the end test
// is reached only when neither happened.
void update_swing(KwlnTask* task, FldEventWork* w) {
  FldUnit* h = hero();
  const WeaponRecord* r = weapon_of(w);
  if (!r || !h->model) {
    // Mend: a swing whose record or model went away ends at once (nothing to measure).
    w->state = 1;
    return;
  }
  const int32_t f = qzpc_ee_ftoi(b().anim_frame(h->model));
  const SgMatrix* m = matrix_of(h->model);
  if (f < r->lungeEnd) {
    // The lunge moves along the negated `at` axis and the return along `at` itself, which makes
    // the two moves opposite.
    const SgV3d back = {-m->at.x, -m->at.y, -m->at.z};
    const SgV3d v = scaled_unit(back, w->lungeStep);
    b().translate(h->model, &v.x);
  }
  if (f > r->returnStart) {
    const SgV3d v = scaled_unit(m->at, w->returnStep);
    b().translate(h->model, &v.x);
  }
  const int32_t hit = static_cast<int32_t>(r->hitFrame);
  // swingSound is a latch that lets this happen once per swing. The test is `>= 21` rather than
  // equality because the animation runs at double speed in scenario mode 1 and may step over frame
  // 21.
  if (scenario1() && w->swingSound == 0 && f >= 21) {
    b().stream(1, 9, 2, 12);
    w->swingSound = 1;
    const GuestAddress weapon = word(h->model + kModelWeapon);
    SgMatrix helper;
    // The trail needs the weapon model and its helper matrix. Without either of them the sound has
    // still played and the latch stays set, so the trail is not tried again in this swing.
    if (weapon && b().helper_matrix(weapon, kTrailHelper, &helper)) {
      const int32_t s = start_effect(kEplTrail, helper.pos);
      b().epl_matrix(effect_task(kEplTrail), s, &helper);
    }
  }
  if (scenario1() && f == hit + kStrikeWindow) swing_ground_impact(task);

  // No strike lands while a follower is paused, even inside the window; the update then falls
  // through to the contact check.
  if (f >= hit && f < hit + kStrikeWindow && !b().any_follower_paused()) {
    GuestAddress target = Q_FldEvent_FindNearestVisibleEnemyInFov(g(h), r->reach, r->fov);
    if (target && c().genus_defeated(row_at(target)->genus)) target = 0;
    // Rewritten on each update of the window, also with 0, so it holds the latest search result
    // and no older target.
    w->enemyRow = target;
    if (target) {
      FldUnit* e = row_at(target);
      // With the switch at 0 a strike leads into a battle. Any other value destroys the enemy on
      // the spot and ends the swing without one.
      if (word(kFldEventSwingKillSwitch) == 0) {
        pause_actors(1);
        BtlRequest* q = request_of(w);
        // Clears the request, so the flag bits are added only afterwards. Here they describe the
        // enemy at the moment of the strike: its think mode, whether it belongs to an encounter,
        // and whether it would engage.
        Q_FldEvent_FillBtlStartInfo(g(q), target);
        const uint8_t mode = c().think_mode(target);
        if (mode == 5 || mode == 3) q->flags |= kFlagAlert;
        if (b().encounter_of(target)) q->flags |= kFlagSkirmish;
        if (!b().will_engage(target)) q->flags |= kFlagNoEngage;
        take_stage(q, e);
        // This exit does not pass through end_swing, so the swing's camera type and the doubled
        // animation speed are put back here.
        b().set_camera_type(camera(), w->swingCameraType);
        if (scenario1()) c().anim_speed(h->model, 1.0f);
        w->state = 6;
        return;
      }
      const SgV3d p = raised(model_pos(e->model), kRaiseSwing);
      b().stream(1, 8, 2, 8);
      start_effect(kEplRemoval, p);
      b().destroy_unit(target);
      // The hero keeps the position reached so far, unlike at the regular end of the swing, where
      // the start point is restored.
      end_swing(w, false);
      return;
    }
  }
  // Outside the window or without a target: enemy contact as in exploration. A touch ends the
  // update whatever the row holds; without one the swing goes on to its end test (else no swing
  // could ever end, its end frame lying outside the window).
  const int32_t touched = c().touched_row();
  if (touched >= 0) {
    const FldUnit* e = fld_enemy_row(touched);
    if (e && e->genus && !c().genus_defeated(e->genus)) {
      // Must be set first, as start_enemy_first builds the request from this row.
      w->enemyRow = g(e);
      start_enemy_first(w);
      b().set_camera_type(camera(), w->swingCameraType);
      if (scenario1()) c().anim_speed(h->model, 1.0f);
      return;
    }
    // Mend (as exploration's): an empty or defeated row's touch is dropped and what it paused
    // resumes; the swing goes on at the next update.
    c().set_touched_row(-1);
    c().enemies_paused(0);
    c().followers_paused(0, 0);
    return;
  }
  // Uses `>=` so that an animation that steps past endFrame still ends the swing.
  if (f >= r->endFrame) end_swing(w, true);
}

// ---- The encounters ----

void start_hero_first(FldEventWork* w) {
  FldUnit* h = hero();
  const FldUnit* e = row_at(w->enemyRow);
  c().pad_mode(task_at(fs()->padTask), 1);
  pause_actors(1);
  // Freezes the hero in the middle of the strike. State 7 sets the speed back to 1 when the fade
  // begins.
  c().anim_speed(h->model, 0.0f);
  const SgV3d p = raised(model_pos(e->model), kRaiseSwing);
  if (scenario1()) {
    // Works on a copy, so the hero's own matrix is not turned. The position is replaced after the
    // rotation, which leaves the hero's orientation turned half round at the enemy's raised point.
    SgMatrix turned = *matrix_of(h->model);
    const SgV3d up = {0.0f, 1.0f, 0.0f};
    qzsg_SgMatrixRotate(&turned, &up, 180.0f, 2);
    turned.pos = p;
    const int32_t s = start_effect(kEplEncounterS1, p);
    b().epl_matrix(effect_task(kEplEncounterS1), s, &turned);
  } else {
    start_effect(kEplEncounter, p);
  }
  b().stream(0, 7, 3, 0);
  c().anim_set(e->model, 0, 2, 0, 0);
  b().time_limit_frozen(1);
  c().close_assist();
  w->state = 7;
}

void contact_effect(FldEventWork* w) {
  const FldUnit* e = row_at(w->enemyRow);
  // State 4 repeats until the enemy's animation reaches frame 13; nothing below runs before that,
  // so the effect, rumble and sound start once.
  if (b().anim_frame(e->model) < 13.0f) return;
  const FldUnit* member = fld_party_row(fld_word<uint8_t>(kFldTouchedPartyMember));
  // A touch word past the party rows names no member: the effect starts at the hero.
  if (!member) member = hero();
  start_effect(kEplEncounter, raised(model_pos(member->model), kRaiseContact));
  b().rumble(3, 255, 3, 0);
  b().stream(0, 7, 3, 0);
  c().anim_set(member->model, 0, 2, 0, 0);
  b().time_limit_frozen(1);
  c().close_assist();
  w->state = 5;
}

// ---- Tear-down, battle, rebuild ----

void tear_down(FldEventWork* w) {
  // ec_setup is not called until the fade allows the change, and it is asked again on each update
  // until it reports success. Nothing has been torn down before that, so waiting here is harmless
  // to repeat.
  if (fld_event_waiting(w, !(b().battle_fade_allows() && c().ec_setup()))) return;
  FldState* f = fs();
  b().stop_floor_effect();
  if (KwlnTask* d = task_at(w->drawCmdTask)) Q_FldEvent_SetDrawCmdText(d, 0);
  end_with_children(&f->transWallTask);
  end_with_children(&f->smapTask);
  end_with_children(&f->partyPanelTask);
  end_with_children(&f->padTask);
  // The camera's state goes into the work record while its task still exists. restore_field builds
  // a new camera task and loads these bytes into it.
  b().save_camera(w->savedCamera, camera());
  end_with_children(&f->cameraTask);
  b().release_field_buffer();
  if (KwlnTask* t = task_at(f->areaPanelTask)) c().panel_visible(t, 0);
  c().destroy_pc_badstat();
  // The states are saved before the enemies' resources are released two calls further down.
  c().save_think_states();
  b().apply_pc_weapon_anims();
  c().release_pc_res(1);
  c().release_ec_res(1);
  b().destroy_encounter_tasks();
  b().destroy_battle_effects();
  if (b().random_floor() || b().boss_floor()) {
    for (int i = 0; i < kFieldWorldSlots; ++i) {
      if (f->worlds[i]) b().destroy_field_res(f->worlds[i]);
      // The slot is cleared along with the resource, so no destroyed world stays listed.
      f->worlds[i] = 0;
    }
  }
  b().scene_destroy();
  b().clear_effect_layer(2);
  // Q_FldEvent_UpdateBattleState does nothing in states 10 to 13; the battle start belongs to
  // state 14.
  w->state = 10;
}

uint16_t encounter_id(FldEventWork* w) {
  // Read from the request's enemy genus and not from enemyRow, which may already be 0. Without an
  // enemy genus the id is 0.
  const GuestAddress genus = request_of(w)->enemy;
  return genus ? *qz_guest_ptr<uint16_t>(genus + kGenusEncounterId) : 0;
}

void start_battle(FldEventWork* w) {
  const uint16_t id = encounter_id(w);
  // Each of these four encounters clears its own flag before the fight: 466 clears 3574 and 469
  // clears 3577.
  if (id >= 466 && id <= 469) c().set_flag(id + 3108, 0);
  w->battleTask = g(b().battle_start(g(request_of(w))));
  if (!w->battleTask) {
    // Mend: with no battle task state 15 took the battle for won and destroyed the enemy; the field
    // is rebuilt with the enemy kept (nothing names it for destruction any more).
    std::fprintf(stderr, "qzpc: field event: the battle against encounter %u did not start; the field is rebuilt\n",
                 static_cast<unsigned>(id));
    w->enemyRow = 0;
  }
  w->state = 15;
}

void after_battle(FldEventWork* w) {
  // The battle itself may last long: only the wait for the archives after it is watched.
  if (alive(w->battleTask)) {
    fld_event_waiting(w, false);
    return;
  }
  if (fld_event_waiting(w, !b().fldpac_loaded() || !b().fpc_loaded())) return;
  const FieldId field = current_field();
  b().request_fldpac(field.major, field.minor);
  const int32_t s = c().time_limit_seconds();
  // 0 means the time has run out, a positive value restarts the limit, and a negative value leaves
  // it alone. This test comes before the hero's defeat, so when both apply the time-up path in
  // state 30 is taken.
  if (s == 0) {
    b().destroy_fldpac();
    b().destroy_fpc();
    c().stop_channel(3);
    c().event_voice(135);
    fld_word<int32_t>(kFldEventTimeUpWait) = 0;
    if (alive(w->scriptTask)) kwlnTaskDestroyWithHierarchy(task_at(w->scriptTask));
    c().set_flag(kFlagTimeUp, 1);
    w->state = 30;
    return;
  }
  if (s > 0) c().time_limit(1);
  // For encounter 506 the row is kept on purpose: restore_field looks at whether that enemy was
  // defeated before it destroys the unit.
  if (encounter_id(w) != kEncounterReaper) {
    if (w->enemyRow) b().destroy_unit(w->enemyRow);
    w->enemyRow = 0;
  }
  const FldUnit* h = hero();
  // A defeated hero ends in the game over script and state 31, whatever the followers' condition.
  // The archives are dropped here because the field is not rebuilt on this path.
  if (h->genus && c().genus_defeated(h->genus)) {
    c().time_limit(-1);
    b().destroy_fldpac();
    b().destroy_fpc();
    w->scriptTask =
        g(fld_game_over_started(c().script_from_memory(word(kFldMainScript), word(kFldMainScriptSize), 1)));
    c().set_flag(kFlagTimeUp, 1);
    w->state = 31;
    return;
  }
  // Starts at 1 because the hero's defeat was handled above. A defeated follower comes back with 1
  // HP and the down status removed, provided flag 3105 is set.
  for (int m = 1; m < kFldPartyRowCount; ++m) {
    const FldUnit* r = fld_party_row(m);
    if (!r->genus || !c().genus_defeated(r->genus) || !c().flag(kFlagReviveAfterBattle)) continue;
    b().set_hp(r->charId, 1);
    b().clear_bad_status(r->charId, kBadStatusDown);
  }
  // Both calls only start work; install_field waits for the effects and the enemy models to
  // finish.
  b().request_battle_effect_archive();
  b().create_ec_models();
  w->battleTask = 0;
  w->state = 16;
}

void reload_field(FldEventWork* w) {
  if (fld_event_waiting(w, !b().fldpac_loaded())) return;
  FldState* f = fs();
  const FieldId field = current_field();
  // The ids were read from the field root, since the scene is gone until scene_load below. Both
  // requests are kept in the work record and may be 0 when there is nothing to install.
  w->tableRequest = b().request_table(field.major, field.minor);
  w->scriptRequest = b().request_script(field.major);
  f->floorFlags |= kFldFloorFlagsFresh;  // bit 0x80 of byte 59
  b().scene_load(field.major, field.minor);
  b().apply_placement(task_at(f->rootTask));
  b().alt_minor(task_at(f->rootTask));
  w->state = 17;
}

void install_field(KwlnTask* task, FldEventWork* w) {
  if (w->tableRequest) {
    if (fld_event_waiting(w, !b().install_table(w->tableRequest))) return;
    // A finished request is zeroed, so later updates of this state skip it while they wait for the
    // remaining loads.
    w->tableRequest = 0;
  }
  if (w->scriptRequest) {
    if (fld_event_waiting(w, !b().install_script(w->scriptRequest, current_field().major))) return;
    w->scriptRequest = 0;
  }
  // The conditions are evaluated from left to right on each waiting update, so
  // create_battle_effects is called again every time and the later checks are reached only once it
  // succeeds.
  if (fld_event_waiting(w, !b().create_battle_effects() || !b().battle_effects_loaded() ||
                               !b().ec_models_streamed() || !b().scene_load_finished()))
    return;
  if (c().has_party_panel()) fs()->partyPanelTask = g(c().create_party_panel(task));
  w->state = 18;
}

void restore_field(KwlnTask* task, FldEventWork* w) {
  FldState* f = fs();
  KwlnTask* panel = task_at(f->partyPanelTask);
  // A field without a party panel does not wait here at all.
  if (fld_event_waiting(w, panel && !c().party_panel_ready(panel))) return;
  c().set_touched_row(-1);
  // Changes the followers' saved matrices, so it comes before restore_pc brings the party back.
  Q_FldEvent_PlaceExtraPartyInHeroCell(g(request_of(w)));
  c().restore_pc(1);
  if (panel) c().refresh_party_panel();
  c().restore_ec();
  KwlnTask* pop = task_at(f->enemyPopTask);
  // The flag is used up here: the shortening applies to one return from battle.
  if (c().flag(kFlagReaperHaste)) {
    b().shorten_reaper(pop, 2);
    c().set_flag(kFlagReaperHaste, 0);
  }
  // Only encounter 506 arrives with a row still set, as after_battle and a failed battle start
  // both clear it. If that enemy was not defeated it is summoned anew; its old unit is destroyed
  // either way.
  if (w->enemyRow) {
    const FldUnit* e = row_at(w->enemyRow);
    if (e->genus && !c().genus_defeated(e->genus)) b().summon_reaper(pop);
    b().destroy_unit(w->enemyRow);
    w->enemyRow = 0;  // the unit is gone: nothing names it any more
  }
  pause_actors(0);
  b().place_teleport_pad();
  b().recreate_object_models();
  b().rebuild_event_grid();
  if (KwlnTask* t = task_at(f->areaPanelTask)) c().panel_visible(t, 1);
  KwlnTask* cam = b().create_camera(task_at(f->rootTask));
  f->cameraTask = g(cam);
  b().restore_camera(cam, w->savedCamera);
  c().camera_follow(cam, hero_res_id());
  if (c().tower_field()) f->smapTask = g(c().create_smap(task));
  f->eventData[1] = g(b().stream_task(task));  // FldState byte 4180
  w->state = 19;
}

void give_back(FldEventWork* w) {
  FldState* f = fs();
  KwlnTask* m = smap();
  // The mini-map first, then the after-battle stream: one wait of the state.
  if (fld_event_waiting(w, (m && !c().smap_ready(m)) ||
                               (alive(f->eventData[1]) && !b().stream_finished(task_at(f->eventData[1])))))
    return;
  // Cleared once the stream has finished or its task is gone, so the word names nothing stale.
  f->eventData[1] = 0;
  c().camera_follow(camera(), hero_res_id());
  // The mini-map stays hidden while smapHold is non-zero, even though it is ready.
  if (c().tower_field() && f->smapHold == 0 && m) c().smap_visible(m, 1);
  FldUnit* h = hero();
  KwlnTask* root = task_at(f->rootTask);
  const GuestAddress controller = hero_controller();
  f->padTask = g(c().create_pad(root, controller, h->model));
  f->transWallTask = g(b().create_trans_wall(root, controller));
  // The scene was reloaded, so the resource address held from before the battle has to be
  // replaced.
  w->heroRes = h->sceneRes;
  b().start_bgm();
  if (current_field().major == 31) c().event_voice(c().flag(kFlagTowerVoice) ? 719 : 720);
  b().start_floor_effect();
  c().enemies_grace(1);
  b().fade_in();
  w->state = 20;
}

}  // namespace

// Sorts each follower into `party` or `left` by distance and records the choice in the genus mark.
// It needs valid models for the hero and the followers, and leaves the flags and the stage at 0
// for the caller to fill in afterwards.
void Q_FldEvent_FillBtlStartInfo(GuestAddress request, GuestAddress enemyRow) {
  KwlnTask* encounter = b().encounter_of(enemyRow);
  auto* r = qz_guest_ptr<BtlRequest>(request);
  std::memset(r, 0, sizeof *r);
  const FldUnit* h = hero();
  r->hero = h->genus;
  r->enemy = row_at(enemyRow)->genus;
  const FieldId field = current_field();
  // In field (51, 1) distance does not matter and each eligible follower joins.
  const bool everyone = field.major == 51 && field.minor == 1;
  int joined = 0, left = 0;
  for (int m = 1; m < kFldPartyRowCount; ++m) {
    const FldUnit* f = fld_party_row(m);
    if (!f->genus) continue;
    bool listed = false;
    if (encounter) {
      const int32_t count = b().encounter_count(encounter);
      for (int32_t k = 0; k < count && !listed; ++k) listed = b().encounter_entry(encounter, k) == g(f);
    }
    // A follower in a solo battle stays out, unless the enemy's encounter lists that very
    // follower. Those skipped appear in neither list and their mark is left as it was.
    if (!listed && b().follower_in_solo_battle(m) == 1) continue;
    const float d = dist(model_pos(f->model), model_pos(h->model));
    uint8_t& mark = *qz_guest_ptr<uint8_t>(f->genus + kGenusMark);
    // The comparison is strict: a follower at 1999 joins, one at exactly 2000 is entered in
    // `left`.
    if (everyone || d < kJoinDistance) {
      mark |= kGenusMember;
      r->party[joined++] = f->genus;
    } else {
      mark &= static_cast<uint8_t>(~kGenusMember);
      r->left[left].genus = f->genus;
      r->left[left].distance = d;
      ++left;
    }
  }
}

void Q_FldEvent_SwingHitLine(KwlnTask* task, GuestAddress heroMatrix, float* end, float* direction, float* segment) {
  const WeaponRecord* r = weapon_of(work_of(task));
  const SgMatrix* m = matrix_of(heroMatrix);
  const float reach = r ? r->reach : 0.0f;  // no record: a segment of no reach beyond the -50
  // A reach of 150 gives a vector of length 100 along the model's `at` axis; any reach below 50
  // gives one pointing backwards.
  const SgV3d d = scaled_unit(m->at, qzpc_ee_sub(reach, 50.0f));
  direction[0] = d.x, direction[1] = d.y, direction[2] = d.z;
  end[0] = qzpc_ee_add(m->pos.x, d.x);
  end[1] = qzpc_ee_add(m->pos.y, d.y);
  end[2] = qzpc_ee_add(m->pos.z, d.z);
  // Both ends of the ray are raised by 300, while the returned end point keeps its unraised
  // height. swing_ground_impact relies on that when it looks for the ground.
  const float seg[6] = {m->pos.x, qzpc_ee_add(m->pos.y, kSegmentRaise), m->pos.z,
                        end[0],   qzpc_ee_add(end[1], kSegmentRaise),   end[2]};
  std::memcpy(segment, seg, sizeof seg);
}

void Q_FldEvent_PlaceExtraPartyInHeroCell(GuestAddress request) {
  if (!b().random_floor()) return;
  const auto* r = qz_guest_ptr<BtlRequest>(request);
  // Positions are read from and written to the saved matrices, as the restored models do not exist
  // yet at this step.
  const SgMatrix* hm = reinterpret_cast<const SgMatrix*>(hero()->savedMatrix);
  const float y = hm->pos.y;
  const float X = static_cast<float>(fld_cell_of(hm->pos.x)) * kCellSize;
  const float Z = static_cast<float>(fld_cell_of(hm->pos.z)) * kCellSize;
  const float o = kPlaceOffset;
  // The cell's base point is tried first, then four points offset diagonally by 250. Cell (2, 3)
  // gives (1600, 2400) and then (1850, 2650), (1350, 2150), (1850, 2150) and (1350, 2650), all at
  // the hero's height.
  const SgV3d candidates[5] = {{X, y, Z},
                               {qzpc_ee_add(X, o), y, qzpc_ee_add(Z, o)},
                               {qzpc_ee_sub(X, o), y, qzpc_ee_sub(Z, o)},
                               {qzpc_ee_add(X, o), y, qzpc_ee_sub(Z, o)},
                               {qzpc_ee_sub(X, o), y, qzpc_ee_add(Z, o)}};
  auto saved = [](const FldUnit* u) { return reinterpret_cast<const SgMatrix*>(u->savedMatrix)->pos; };
  for (const auto& entry : r->left) {
    // Q_FldEvent_FillBtlStartInfo cleared this bit for everyone in `left`. Finding it set means
    // the follower was taken in after the request was filled, and only those are moved.
    if (!entry.genus || !(*qz_guest_ptr<uint8_t>(entry.genus + kGenusMark) & kGenusMember)) continue;
    const GuestAddress unit = word(entry.genus + kGenusUnit);
    // -1 stands in when the genus has no unit. The signed 16-bit comparison below then has to
    // match the row's charId in the same form.
    const int16_t charId = unit ? *qz_guest_ptr<int16_t>(unit + kUnitCharId) : int16_t{-1};
    FldUnit* follower = nullptr;
    for (int m = 1; m < kFldPartyRowCount && !follower; ++m) {
      FldUnit* f = fld_party_row(m);
      if (f->genus && static_cast<int16_t>(f->charId) == charId) follower = f;
    }
    if (!follower) continue;
    // The follower's own saved position is ignored. One placed in an earlier round counts at the
    // new position, so two followers do not end up on the same point.
    auto blocked = [&](const SgV3d& p) {
      for (int m = 0; m < kFldPartyRowCount; ++m) {
        const FldUnit* u = fld_party_row(m);
        if (u != follower && u->genus && dist(p, saved(u)) < kPlaceClearance) return true;
      }
      for (int e = 0; e < kFldEnemyRowCount; ++e) {
        const FldUnit* u = fld_enemy_row(e);
        if (u->genus && dist(p, saved(u)) < kPlaceClearance) return true;
      }
      for (int k = 0; k < kFldObjectCount; ++k) {
        const FldObject* ob = fld_object(k);
        if (ob->inUse && dist(p, v3(qz_guest_ptr<float>(g(ob) + 268))) < kPlaceClearance) return true;
      }
      const FldTeleportPad* pad = fld_teleport_pad();
      return pad->state == 1 && dist(p, v3(qz_guest_ptr<float>(g(pad) + 260))) < kPlaceClearance;
    };
    const SgV3d* free = nullptr;
    for (const SgV3d& p : candidates)
      if (!blocked(p)) {
        free = &p;
        break;
      }
    if (!free) {
      // No point is free: the follower keeps the position it was saved with.
      Q_Assert("src/Harlow/Field/q_event", 1282);
      continue;
    }
    // Only the position is replaced; the saved orientation stays.
    reinterpret_cast<SgMatrix*>(follower->savedMatrix)->pos = *free;
  }
}

// enemyRow must already name the touching enemy, since the row is used without a check.
void Q_FldEvent_StartEnemyFirstEncounter(KwlnTask* task) { start_enemy_first(work_of(task)); }

// Sets up a swing and enters state 8. All checks come before the first side effect, so a refused
// swing leaves the pad, the camera and the state as they were.
void Q_FldEvent_TrySwing(KwlnTask* task) {
  FldEventWork* w = work_of(task);
  FldUnit* h = hero();
  const int32_t type = c().held_weapon_type(h->genus ? word(h->genus + 4) : 0);
  // Mend: without the enemy table or with a type past the records its file held there is no swing.
  const GuestAddress record = Q_FldEnemy_WeaponRecord(type);
  if (!record || !h->model) return;
  c().pad_mode(task_at(fs()->padTask), 1);
  if (scenario1()) {
    c().anim_speed(h->model, 2.0f);
    w->swingSound = 0;
  }
  c().anim_set(h->model, 0, 4, 0, 0x20);
  w->weaponType = type;
  w->weaponRecord = record;
  const WeaponRecord* r = weapon_of(w);
  b().anim_time(h->model, static_cast<float>(r->startFrame));
  if (type >= 0 && type <= 4)
    b().stream(1, 8, 1, 68 + type);
  else if (type == 5 || type == 6)
    b().stream(1, 8, 1, 73);
  else if (type == 7)
    b().stream(1, 8, 4, 10);
  // With startFrame 5, lungeEnd 15 and a distance of 60 the lunge takes 10 frames at 6 per step. A
  // phase of 0 frames gets step 0, which avoids dividing by zero.
  w->lungeFrames = r->lungeEnd - r->startFrame;
  w->lungeStep = w->lungeFrames ? qzpc_ee_div(r->lungeDistance, static_cast<float>(w->lungeFrames)) : 0.0f;
  w->returnFrames = r->endFrame - r->returnStart;
  w->returnStep = w->returnFrames ? qzpc_ee_div(r->lungeDistance, static_cast<float>(w->returnFrames)) : 0.0f;
  // Taken before update_swing moves the model for the first time, as end_swing puts the hero back
  // here.
  std::memcpy(w->swingStart, &matrix_of(h->model)->pos, sizeof w->swingStart);
  c().encounters_paused(1);
  // Read before the next line overrides it; each way out of the swing into a battle or back to
  // exploration restores this value.
  w->swingCameraType = b().camera_type(camera());
  b().set_camera_type(camera(), 1);
  if (KwlnTask* m = smap()) b().smap_fixed(m, 1);
  w->state = 8;
}

// Enemy contact runs through states 4 and 5, a successful strike through 6 and 7, and both meet in
// 9 for the tear-down. After the battle, 15 to 20 rebuild the field step by step and return to 1,
// unless after_battle leaves for 30 or 31.
void Q_FldEvent_UpdateBattleState(KwlnTask* task, int32_t state) {
  FldEventWork* w = work_of(task);
  switch (state) {
    case 4:
      contact_effect(w);
      break;
    case 5:
      // Mend: the battle-effect tasks are made on the dungeon's floors (and after a battle); on a
      // field without them the encounter effect never plays and the wait for its fifth frame held
      // the field for ever: there the fade starts at once.
      if (!effect_task(kEplEncounter) || b().epl_frame(effect_task(kEplEncounter), -1) >= 5) {
        b().battle_fade(0);
        w->state = 9;
      }
      break;
    case 6:
      start_hero_first(w);
      break;
    case 7: {
      const bool s1 = scenario1();
      // The scenario mode selects the same effect slot that start_hero_first used; its wait is 4
      // frames in mode 1 and 5 otherwise.
      if (b().epl_frame(effect_task(s1 ? kEplEncounterS1 : kEplEncounter), -1) >= (s1 ? 4u : 5u)) {
        c().anim_speed(hero()->model, 1.0f);
        b().battle_fade(0);
        w->state = 9;
      }
      break;
    }
    case 8:
      update_swing(task, w);
      break;
    case 9:
      tear_down(w);
      break;
    case 14:
      start_battle(w);
      break;
    case 15:
      after_battle(w);
      break;
    case 16:
      reload_field(w);
      break;
    case 17:
      install_field(task, w);
      break;
    case 18:
      restore_field(task, w);
      break;
    case 19:
      give_back(w);
      break;
    case 20:
      if (c().fade_out_done()) {
        w->graceTicks = kGraceTicks;
        w->state = 1;
      }
      break;
    default:
      break;
  }
}
