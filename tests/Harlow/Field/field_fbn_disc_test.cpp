// The FBN placement file and the FILTER.FLD table read through the file service from a disc image
// of the test's own, in a fresh process: the FBN request, the start's wait on the disc read and
// the placement (over stand-ins for the models and the scene), and the filter's start-up read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../../Kernel/game_disc_fixture.h"
#include "../../platform/runtime/kernel_test_helpers.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/q_data.h"
#include "Harlow/Field/q_fldFBN.h"
#include "Harlow/Field/q_fldFilter.h"
#include "Kernel/game_heap.h"
#include "Kernel/h_cdvd.h"
#include "Scene/mt_scene.h"
#include "fbn_builder.h"
#include "field_builders.h"
#include "fresh_process.h"
#include "temp_dir.h"

namespace field_fbn_disc_test {

using namespace field_test;

constexpr GuestAddress kGameArena = 0x1EC0000;
constexpr GuestAddress kSceneRecord = 0x1F60000;
constexpr GuestAddress kModel = 0x1F70000, kResource = 0x1F78000;

std::vector<uint32_t> sNpcs;
GuestAddress model(uint16_t, int16_t, uint32_t) { return plant_model(kModel, 0, 0, 0); }
int32_t ready(GuestAddress) { return 1; }
int32_t base_ready() { return 1; }
GuestAddress clone(GuestAddress) { return 0; }
void update(void*) {}
void anim(void*, int32_t, int32_t, int32_t, int32_t) {}
uint32_t point(uint32_t i) { return 0x2000 | i; }
uint32_t npc(uint32_t i, int32_t, void*) {
  sNpcs.push_back(i);
  GuestRecord(layout::kSceneResRecord).u16(layout::kResId, uint16_t(0xC00 | i)).plant(kResource);
  return 0xC00 | i;
}
SceneRes* res(uint32_t) { return qz_guest_ptr<SceneRes>(kResource); }
SceneRes* visible(uint32_t, int32_t) { return res(0); }
void place(uint32_t, const float*, const float*) {}
void ctl(KwlnTask*, float) {}
void* ring(KwlnTask*, float) { return nullptr; }
KwlnTask* icon(KwlnTask*, int32_t, uint32_t) { return nullptr; }
void icon_model(KwlnTask*, GuestAddress) {}
void icon_visible(KwlnTask*, int32_t) {}

void disc_scenario() {
  FbnNpcSpec a;
  a.resId = 0xC05;
  FbnBuilder fbn;
  fbn.npc(a);
  FilterFldBuilder filter;
  filter.fill(9, 1, 1, 2, 3, 4);
  TempDir dir;
  CHILD_CHECK(cdvd_test::serve_game_disc(
      dir, {{"FIELD/DATA/F010_003_002.FBN", fbn.build()},
            {"FIELD/TABLE/NPC.FBN", fbn.build()},
            {"FIELD/FILTER.FLD", filter.build()}}));
  std::memset(qz_g2h(0x7CE040), 0, 0x100);
  H_Malloc_Init(qz_g2h(kGameArena), 640 * 1024);
  std::memset(qz_g2h(kFldStateAddress), 0, sizeof(FldState));
  std::memset(qz_g2h(kSceneRecord), 0, sizeof(SceneInfo));
  qz_guest_write32(kSceneInfoWord, kSceneRecord);
  fld_fbn_calls() = FldFbnCalls{model, ready, base_ready, clone, update, anim, point, npc, res, visible, place, ctl,
                                ring, icon, icon_model, icon_visible};

  // The filter's start-up read takes the whole table.
  Q_FldFilter_Init();
  const FldFilterState& s = fld_filter_state();
  CHILD_CHECK(s.table != 0);
  CHILD_CHECK(std::memcmp(qz_g2h(s.table), filter.build().data(), kFldFilterTableSize) == 0);

  // The game's directory table has no "\FIELD\DATA\": the request's path is never found on the
  // disc (the .pac brings the field's FBN files), so there is no request and nothing to place.
  CHILD_CHECK(Q_FldFBN_RequestFbn(10, 3, 2) == 0);
  GuestAddress none = 5;
  CHILD_CHECK(Q_FldFBN_StartNpcModels(0, &none, 10, 3, 2) == 1 && Q_FldFBN_PlaceNpcModels(0, 0) == 1);
  // A disc request of the same bytes through a directory the table has: the start waits for the
  // read, the placement takes the request's buffer and drops the request.
  HCdvdRequest* disc = H_Cdvd_Request("field/table/npc.fbn", 0);
  CHILD_CHECK(disc != nullptr);
  const GuestAddress request = qz_h2g(disc);
  const std::string name = disc->name;
  GuestAddress image = 0;
  int32_t started = 0, waits = 0;
  for (int i = 0; i < 1000000 && !started; ++i) {
    started = Q_FldFBN_StartNpcModels(request, &image, 10, 3, 2);
    if (!started) {
      ++waits;
      H_Cdvd_Read();
    }
  }
  CHILD_CHECK(started == 1 && waits > 0);
  CHILD_CHECK(Q_FldFBN_PlaceNpcModels(request, image) == 1);
  CHILD_CHECK(sNpcs == std::vector<uint32_t>{5});
  // The placement dropped the request.
  // (The release is applied by the pump.)
  for (int i = 0; i < 8; ++i) H_Cdvd_Read();
  const std::vector<std::string> left = cdvd_test::queue();
  CHILD_CHECK(std::find(left.begin(), left.end(), name) == left.end());
}

TEST(FieldFbnDisc, TheFbnFileAndTheFilterTableAreReadFromTheDisc) {
  kt_test::ScopedEnv env(kt_test::clock_env("1", nullptr));
  KT_IN_FRESH_PROCESS(disc_scenario());
}

}  // namespace field_fbn_disc_test
