// The field script commands over scene resources and their models, reached through their entries
// of the script command table with the parameters on a running script record.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_model.h"
#include "Harlow/Field/q_cmd.h"
#include "Harlow/Field/field.h"
#include "Kernel/admini.h"
#include "Kernel/h_fade.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Script/scrScriptProcess.h"
#include "Script/scrTraceCode.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_math.h"
#include "script_builder.h"
#include "unit_fixture.h"

namespace {

using namespace field_test;

constexpr GuestAddress kRecord = 0x1F70000;
constexpr uint32_t kIds[] = {0x89, 0xe9, 0x1f5, 0x138, 0x137, 0x178, 0x179, 0x0d, 0x76, 0x21};

int sAsserts = 0;
int32_t res_id(GuestAddress r) {
  uint16_t id;
  std::memcpy(&id, qz_g2h(r), 2);
  return id;
}
void count_assert(const char*, int) { ++sAsserts; }

class ResourceCommands : public FieldUnits {
 protected:
  void SetUp() override {
    FieldUnits::SetUp();
    for (uint32_t id : kIds) qz_guest_write32(fld_cmd_slot(id), 0x1E00000 + 16 * id);
    qzpc_apply_patches();
    std::memset(qz_g2h(kRecord), 0, sizeof(ScrProcessRecord));
    qz_guest_write32(kScrCurrentScript, kRecord);
    sAsserts = 0;
    Q_AssertObserve(count_assert);
  }
  void TearDown() override {
    Q_AssertObserve(nullptr);
    qz_guest_write32(kScrCurrentScript, 0);
    FieldUnits::TearDown();
  }
  static ScrProcessRecord* record() { return qz_guest_ptr<ScrProcessRecord>(kRecord); }
  struct P {
    bool isFloat;
    int32_t i;
    float f;
    P(int32_t v) : isFloat(false), i(v), f(0) {}
    P(float v) : isFloat(true), i(0), f(v) {}
  };
  // Runs command `id` with its parameters (parameter 0 first) on a guest stack.
  static int32_t cmd(uint32_t id, std::vector<P> params = {}) {
    ScrProcessRecord* r = record();
    r->depth = static_cast<int32_t>(params.size());
    for (size_t n = 0; n < params.size(); ++n) {
      const size_t at = params.size() - 1 - n;
      r->types[at] = params[n].isFloat ? kScrTypeFloat : kScrTypeInt;
      if (params[n].isFloat)
        std::memcpy(&r->values[at], &params[n].f, 4);
      else
        r->values[at] = params[n].i;
    }
    r->types[27] = kScrTypeInt;
    r->values[27] = -12345;
    int32_t out = 0;
    const GuestAddress fn = qz_guest_read32(fld_cmd_slot(id));
    run([&] { out = qz_fn_call_target<int32_t()>(fn, qz_fn_sig_parse("i"))(); });
    return out;
  }
  static int32_t result() { return record()->values[27]; }
  static MdlModel* model(GuestAddress m) { return qz_guest_ptr<MdlModel>(m); }
};

TEST_F(ResourceCommands, NpcCharacterIdsComeFromTheirModelIds) {
  const int16_t ids[] = {501, 500, 50, 49, 0};  // planted in reverse: the list's head is the last
  for (int16_t id : ids) {
    GuestAddress m;
    unit_res(3, static_cast<uint32_t>(id % 1000), 0, 0, 0, &m);
    model(m)->id = id;
  }
  EXPECT_EQ(cmd(0x178), 1);
  EXPECT_EQ(result(), 5);
  const int32_t want[] = {1, 1, 2, 11, 0, 0};  // model ids 0, 49, 50, 500, 501, then no NPC
  for (int32_t n = 0; n < 6; ++n) {
    cmd(0x179, {n});
    EXPECT_EQ(result(), want[n]) << n;
  }
  cmd(0x179, {-1});
  EXPECT_EQ(result(), 0);
}

TEST_F(ResourceCommands, PlacingAtAMarkerReplacesOrAddsTheFacing) {
  plant_marker(kManager, zeroed(layout::kSceneResRecord), 14, 2, 100.0f, 5.0f, -300.0f, 90.0f);
  GuestAddress pc, npc;
  const GuestAddress pcRes = unit_res(1, 0, 10, 0, 10, &pc);
  const GuestAddress npcRes = unit_res(3, 4, 20, 0, 20, &npc);
  const float axis[3] = {0, 1, 0};
  run([&] {
    mdlRotate(qz_g2h(pc), axis, 90.0f, 0);
    mdlRotate(qz_g2h(npc), axis, 90.0f, 0);
  });
  for (GuestAddress r : {pcRes, npcRes}) EXPECT_EQ(cmd(0x138, {res_id(r), 2}), 1);
  for (GuestAddress m : {pc, npc}) {
    const SgMatrix& w = model(m)->matrix;
    EXPECT_FLOAT_EQ(w.pos.x, 100.0f);
    EXPECT_FLOAT_EQ(w.pos.y, 5.0f);
    EXPECT_FLOAT_EQ(w.pos.z, -300.0f);
  }
  // The party model faces the marker's yaw (90: its at row along +x); the NPC turned 90 more (-z).
  EXPECT_NEAR(model(pc)->matrix.at.x, 1.0f, 1e-5);
  EXPECT_NEAR(model(npc)->matrix.at.z, -1.0f, 1e-5);
  // No marker with that index: nothing moves.
  EXPECT_EQ(cmd(0x138, {res_id(pcRes), 7}), 1);
  EXPECT_FLOAT_EQ(model(pc)->matrix.pos.x, 100.0f);
}

TEST_F(ResourceCommands, AnimationSyncWaitsForTheSlotsEndByteAndOtherTypesAreReported) {
  GuestAddress m;
  const GuestAddress r = unit_res(3, 1, 0, 0, 0, &m);
  const int32_t id = res_id(r);
  static_cast<uint8_t*>(qz_g2h(m))[kMdlAnimSlotEnded] = 0;
  EXPECT_EQ(cmd(0xe9, {id}), 0);
  static_cast<uint8_t*>(qz_g2h(m))[kMdlAnimSlotEnded] = 1;
  EXPECT_EQ(cmd(0xe9, {id}), 1);
  EXPECT_EQ(sAsserts, 0);
  // A marker resource is no model: reported, and the command finishes.
  const GuestAddress mk = plant_marker(kManager, zeroed(layout::kSceneResRecord), 14, 9, 0, 0, 0, 0);
  EXPECT_EQ(cmd(0xe9, {res_id(mk)}), 1);
  EXPECT_EQ(cmd(0x1f5, {res_id(mk), 2.0f}), 1);
  EXPECT_EQ(sAsserts, 2);
  // A missing resource finishes silently.
  EXPECT_EQ(cmd(0x89, {3 << 10 | 77, 1, 1, 0.0f, 1.0f}), 1);
  EXPECT_EQ(sAsserts, 2);
}

TEST_F(ResourceCommands, PartyResourceIdsNeedARowInUseWithAResource) {
  const GuestAddress r = unit_res(1, 2, 0, 0, 0);
  plant_unit_row(kFldPartyRows + kFldUnitRowSize, 0x100, 0, r);
  plant_unit_row(kFldPartyRows + 2 * kFldUnitRowSize, 0, 0, r);  // not in use
  const int32_t want[] = {0, 1 << 10 | 2, 0, 0, 0};
  for (int32_t row = 0; row < 5; ++row) {
    EXPECT_EQ(cmd(0x137, {row}), 1);
    EXPECT_EQ(result(), want[row]) << row;
  }
}

// A field script run by the interpreter through the command table: fade in over 37 frames, place
// the NPC at marker 2, call event (40, 2, 1) and wait for it, then change to field (6, 3) at
// entrance 1. What each command did is noted as it is seen after each interpreter pass.
TEST_F(ResourceCommands, AFieldScriptFadesInPlacesWaitsOnTheEventAndChangesTheField) {
  ASSERT_NE(adminiCreateTask(), nullptr);
  const struct {
    uint32_t id, args;
  } counts[] = {{0x0d, 1}, {0x138, 2}, {0x76, 3}, {0x21, 4}};
  for (const auto& c : counts) qz_guest_write32(fld_cmd_slot(c.id) + 4, c.args);
  qz_guest_write32(kScrCommandCount, 502);
  plant_marker(kManager, zeroed(layout::kSceneResRecord), 14, 2, 700.0f, 0.0f, 900.0f, 0.0f);
  GuestAddress npc;
  const GuestAddress npcRes = unit_res(3, 4, 0, 0, 0, &npc);
  H_Fade_Work()->duration = 0;
  ScriptBuilder b;
  b.proc("main");
  b.push_int(37).comm(0x0d);
  b.push_int(2).push_int(res_id(npcRes)).comm(0x138);      // parameter 0 on top
  b.push_int(1).push_int(2).push_int(40).comm(0x76);
  b.push_int(0).push_int(1).push_int(3).push_int(6).comm(0x21).end();
  const std::vector<uint8_t> image = b.build();
  constexpr GuestAddress kImageAt = 0x1F72000;
  std::memcpy(qz_g2h(kImageAt), image.data(), image.size());
  ScrProcessRecord* r = scrStartScript2(qz_g2h(kImageAt), static_cast<uint32_t>(image.size()), 0);
  ASSERT_NE(r, nullptr);
  auto* admini = static_cast<AdminiWork*>(kwlnTaskGetWorkData(kwlnTaskGetTaskByName("admini")));
  std::vector<std::string> seen;
  auto note_once = [&](const std::string& what) {
    if (std::find(seen.begin(), seen.end(), what) == seen.end()) seen.push_back(what);
  };
  int passes = 0, eventAt = -1, changeAt = -1;
  for (; passes < 40 && changeAt < 0; ++passes) {
    int32_t result = 0;
    run([&] { result = scrForceTraceCode(r); });
    if (H_Fade_Work()->duration == 37) note_once("fade in 37");
    if (model(npc)->matrix.pos.x == 700.0f && model(npc)->matrix.pos.z == 900.0f) note_once("placed at marker 2");
    if (admini->requested == kAdminiSeqField2 && eventAt < 0) {
      note_once("event 40 2 1");
      eventAt = passes;
      // The event sequence is over at once; the command still waits out its timer.
      admini->current = 0;
      admini->requested = -1;
    }
    if (admini->requested == kAdminiSeqField) {
      FldSeqParams p;
      std::memcpy(&p, qz_g2h(admini->params), sizeof p);
      note_once("change field " + std::to_string(p.major) + " " + std::to_string(p.minor) + " " +
                std::to_string(p.startPosition));
      changeAt = passes;
    }
    if (result == 2) break;  // the script ended
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"fade in 37", "placed at marker 2", "event 40 2 1", "change field 6 3 1"}));
  EXPECT_GE(changeAt - eventAt, 11) << "CALL_EVENT cannot finish before its twelfth call";
  scrReleaseScript(r);
}

}  // namespace
