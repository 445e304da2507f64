// The party rows' tests: the field unit fixture with the party rows' neighbours replaced by a
// recorder. Models the recorder creates are planted model records (type and id words set) at the
// origin; every neighbour call is logged as one line.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Graphics/Model/mdl_model.h"
#include "Harlow/Field/q_unit.h"
#include "Harlow/Field/q_unit_calls.h"
#include "Kernel/h_cdvd.h"
#include "unit_fixture.h"

namespace field_test {

// The state behind the recorder, shared by the tests and the replaced calls. A test plants answers
// such as party ids, hp, flags and dates. The code under test reads them through the call table,
// and what it does is written to lines or to the address lists. PartyUnits::SetUp replaces the
// whole object before each test, so a test sets just the answers it needs.
struct PartyAnswers {
  int32_t partyIds[3] = {0, 0, 0};
  std::map<int32_t, uint32_t> badStatus;
  std::map<int32_t, int32_t> hp, maxHp;
  std::set<int32_t> flags;
  int32_t timeSlot = 0, month = 4, day = 10;
  uint32_t scenarioMode = 0;
  bool summer = false, fixedField = false, towerField = false;
  std::set<GuestAddress> defeated;
  bool helper = false;  // the model has helper point 2 at (1, 2, 3)
  int32_t nextSlot = 7;
  std::vector<std::string> lines;
  std::vector<GuestAddress> destroyedModels, delayFreed;
  std::vector<std::array<float, 3>> slotPositions;
  // Models listed here answer not ready; any other model is ready at once.
  std::set<GuestAddress> notReady;
  int32_t floorEffect = 0;
  int32_t param = 0;
  bool enemyFadesDone = true;
  GuestAddress manager = 0;
  // Null until PartyUnits::SetUp fills it. The replaced calls that create a genus, model, request
  // or character resource go through it, so they need that fixture.
  GuestAddress (*alloc)(uint32_t n) = nullptr;
};

// A static inside an inline function is one object for the whole program, so test files that
// include this header share the same answers.
inline PartyAnswers& party() {
  static PartyAnswers a;
  return a;
}
inline void log_line(const std::string& s) { party().lines.push_back(s); }
// Matches by prefix, so "anim" also counts the "anim_time" lines, while "anim " with the space
// counts motions alone. Use logged() when the whole line matters.
inline int count_of(const std::string& prefix) {
  int n = 0;
  for (const auto& l : party().lines) n += l.rfind(prefix, 0) == 0;
  return n;
}
inline bool logged(const std::string& s) {
  for (const auto& l : party().lines)
    if (l == s) return true;
  return false;
}

// Entries are matched to FldPartyUnitCalls by position, and many have the same signature, so the
// order here must follow the struct. The lambdas capture nothing and reach their state through
// party(). The table is static because SetUp installs its address, which must outlive this call.
inline const FldPartyUnitCalls& party_recording_calls() {
  static const FldPartyUnitCalls calls = {
      [](int32_t p) { return p >= 0 && p < 3 ? party().partyIds[p] : 0; },
      [](int32_t c) { return party().badStatus[c]; },
      [](int32_t c, uint32_t bits) {
        // Clears just the given bits and leaves the rest set. The log line names the character but
        // not the bits, so check badStatus for those.
        party().badStatus[c] &= ~bits;
        log_line("clear_bad_status " + std::to_string(c));
      },
      [](int32_t c) { return party().hp[c]; },
      [](int32_t c) { return party().maxHp[c]; },
      [](int32_t c, int32_t hp) {
        // The new value is stored, so a later hp read in the same test returns it.
        party().hp[c] = hp;
        log_line("set_hp " + std::to_string(c) + " " + std::to_string(hp));
      },
      [](int32_t f) { return party().flags.count(f) ? 1 : 0; },
      [] { return party().timeSlot; },
      [] { return party().scenarioMode; },
      [](int32_t) { return 40; },
      [](int32_t c) { return 0x100 + c; },
      [] { return party().month; },
      [] { return party().day; },
      [](int32_t m1, int32_t d1, int32_t m2, int32_t d2) {
        // Answers yes only for the exact range from 1 June to 30 September. Any other range gives
        // 0 even when summer is set.
        return m1 == 6 && d1 == 1 && m2 == 9 && d2 == 30 && party().summer ? 1 : 0;
      },
      [](int32_t c) {
        log_line("create_genus " + std::to_string(c));
        return party().alloc(12);
      },
      [](GuestAddress g) { log_line("destroy_genus " + std::to_string(g)); },
      [](GuestAddress g) { return party().defeated.count(g) ? 1 : 0; },
      [] { return party().fixedField ? 1 : 0; },
      [] { return party().towerField ? 1 : 0; },
      [](uint16_t type, int16_t id) {
        const GuestAddress m = plant_model(party().alloc(sizeof(MdlModel)), 0, 0, 0);
        // Type and id are written after planting, so a test can tell from the record which model
        // was asked for.
        qz_guest_ptr<MdlModel>(m)->type = type;
        qz_guest_ptr<MdlModel>(m)->id = id;
        log_line("create_model " + std::to_string(type) + " " + std::to_string(id));
        return m;
      },
      [](GuestAddress) { log_line("attach_weapons"); },
      [](GuestAddress) { log_line("look_at_off"); },
      [](GuestAddress m) {
        log_line("destroy_model");
        // The log line does not say which model went, so the address is kept here.
        party().destroyedModels.push_back(m);
      },
      [](GuestAddress, uint16_t helper, float* out) {
        // The out vector is written only when helper point 2 exists; otherwise it is left
        // untouched and the answer is 0.
        if (!party().helper || helper != 2) return 0;
        out[0] = 1, out[1] = 2, out[2] = 3;
        return 1;
      },
      [](GuestAddress task, const float*) {
        log_line("start_slot " + std::to_string(task));
        // The slot number does not advance, so two starts get the same slot unless the test
        // changes nextSlot in between.
        return party().nextSlot;
      },
      [](GuestAddress task, int32_t slot) { log_line("stop_slot " + std::to_string(task) + " " + std::to_string(slot)); },
      [](GuestAddress, int32_t slot, int32_t status) {
        log_line("slot_status " + std::to_string(slot) + " " + std::to_string(status));
      },
      [](GuestAddress, int32_t, const float* p) { party().slotPositions.push_back({p[0], p[1], p[2]}); },
      [](GuestAddress m) -> KwlnTask* {
        // Recorded in delayFreed only, with no log line, and the caller gets no task back.
        party().delayFreed.push_back(m);
        return nullptr;
      },
      [](uint32_t resId) { log_line("destroy_res " + std::to_string(resId)); },
      [](GuestAddress m, int32_t target) -> KwlnTask* {
        (void)m;
        log_line("fade " + std::to_string(target));
        return nullptr;
      },
      []() -> KwlnTask* {
        log_line("field_icon");
        return nullptr;
      },
      [](const char* path) {
        log_line(std::string("request ") + path);
        return party().alloc(sizeof(HCdvdRequest));
      },
      [](GuestAddress) { return 1; },
      [](GuestAddress) { log_line("destroy_request"); },
      [](GuestAddress m) { return party().notReady.count(m) ? 0 : 1; },
      [](uint32_t index, int32_t shadow, GuestAddress model) -> GuestAddress {
        log_line("char_res " + std::to_string(index) + " " + std::to_string(shadow));
        // The record is planted under the manager, not merely returned, so the manager must be set
        // before a character resource is asked for.
        const GuestAddress r = plant_scene_res(party().manager, party().alloc(layout::kSceneResRecord), kResModelChar,
                                               index, 0);
        qz_guest_write32(r + layout::kResModel, model);
        // The resource id puts the kind above the low ten bits and the index inside them, so index
        // 3 gives kResModelChar * 1024 + 3. The control task comes from the real function, not
        // from a recorder.
        KwlnTask* ctl = Q_FldFrame_CreateCtlTask(nullptr, static_cast<int32_t>(kResModelChar << 10 | index), 0, 0.0f);
        qz_guest_write32(r + layout::kResCharCtl, ctl ? qz_h2g(ctl) : 0);
        return r;
      },
      [](GuestAddress, GuestAddress, float radius) { log_line("ring " + std::to_string(static_cast<int>(radius))); },
      [](GuestAddress, int32_t motion, int32_t loop) {
        log_line("anim " + std::to_string(motion) + " " + std::to_string(loop));
      },
      [](GuestAddress, int32_t) { return 50.0f; },
      [](GuestAddress, float t) { log_line("anim_time " + std::to_string(static_cast<int>(t))); },
      [](int32_t c) { return 100 + c; },
      [](GuestAddress) {
        // A real task whose procedure just returns 0, so the caller has a valid task to keep.
        return kwlnTaskCreate(nullptr, "collis mover", 10, [](KwlnTask*) -> GuestAddress { return 0; }, nullptr,
                              nullptr);
      },
      [](int32_t, GuestAddress) {
        return kwlnTaskCreate(nullptr, "npc think", 10, [](KwlnTask*) -> GuestAddress { return 0; }, nullptr,
                              nullptr);
      },
      [](int32_t kind) { log_line("formation " + std::to_string(kind)); },
      [] { log_line("pause_followers"); },
      [] { return party().floorEffect; },
      [](GuestAddress, int32_t paused) { log_line("shadow_paused " + std::to_string(paused)); },
      [](int32_t) { return party().param; },
      [] { return party().enemyFadesDone ? 1 : 0; },
      [] { return 1; },
      [] { log_line("save_think"); },
      [](int32_t) { log_line("release_enemies"); },
      [] { log_line("restore_enemies"); },
      [] { log_line("show_enemies"); },
      [](int32_t paused) { log_line("pause_skirmishes " + std::to_string(paused)); },
      [] { log_line("restore_all_characters"); },
      [] { log_line("purge"); },
  };
  return calls;
}

class PartyUnits : public FieldUnits {
 protected:
  void SetUp() override {
    FieldUnits::SetUp();
    // Drops the answers and the log of the previous test. It also clears alloc and manager, so
    // both must be set after it.
    party() = PartyAnswers{};
    party().alloc = [](uint32_t n) { return zeroed(n); };
    party().manager = kManager;
    Q_FldUnit_UsePartyCalls(&party_recording_calls());
  }
  void TearDown() override {
    // The recorder is removed first, so the base teardown no longer calls into it.
    Q_FldUnit_UsePartyCalls(nullptr);
    FieldUnits::TearDown();
  }
  // Changes only the scene's numbers. The fixedField and towerField answers do not follow from
  // them and have to be set separately.
  static void field(int32_t major, int32_t minor) {
    MT_Scene_GetScene()->major = major;
    MT_Scene_GetScene()->minor = minor;
  }
};

}  // namespace field_test
