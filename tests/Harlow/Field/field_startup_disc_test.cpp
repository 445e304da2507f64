// The field's start-up loaders, the "read startup data" task and a per-field file read through
// the file service from a disc image of the test's own, in a fresh process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../../Kernel/game_disc_fixture.h"
#include "../../platform/runtime/kernel_test_helpers.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/q_data.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Kernel/h_cdvd.h"
#include "Scene/mt_scene.h"
#include "field_table_builder.h"
#include "fresh_process.h"
#include "temp_dir.h"

namespace {

using namespace field_test;

constexpr GuestAddress kGameArena = 0x1EC0000;
constexpr GuestAddress kSceneRecord = 0x1F60000;

void serve(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& files) {
  CHILD_CHECK(cdvd_test::serve_game_disc(dir, files));
  std::memset(qz_g2h(0x7CE040), 0, 0x100);
  H_Malloc_Init(qz_g2h(kGameArena), 640 * 1024);
  std::memset(qz_g2h(kFldStateAddress), 0, sizeof(FldState));
  std::memset(qz_g2h(kSceneRecord), 0, sizeof(SceneInfo));
  qz_guest_ptr<SceneInfo>(kSceneRecord)->major = 10;
  qz_guest_ptr<SceneInfo>(kSceneRecord)->minor = 3;
  qz_guest_write32(kSceneInfoWord, kSceneRecord);
}

std::string bytes_at(GuestAddress a, uint32_t n) { return std::string(qz_guest_ptr<char>(a), n); }

void loaders_scenario() {
  const std::string comu = comu_table({{false, 4, 5, 0, {1}, {}, 10, 3}, comu_end_mark(), comu_end_mark()});
  const std::string floors = floor_table(9000), vell = floor_table(160);
  const std::string pack = pack_file({{4, 5, 0}, {5, 5, 1}}, {1});
  TempDir dir;
  serve(dir, {{"FIELD/SCRIPT/FIELD.BF", "main field script"},
              {"FIELD/SCRIPT/DIVA.BF", "support"},
              {"FIELD/SCRIPT/NPCCOMU.BF", "npc comu"},
              {"FIELD/TABLE/COMUTBL.BIN", comu},
              {"FIELD/TABLE/DUNGEONAT.BIN", floors},
              {"FIELD/TABLE/DUNGEONVELL.BIN", vell},
              {"FIELD/TABLE/N010_003.BIN", pack}});
  const std::string err = stderr_of([] {
    Q_Data_LoadFldMainScript();
    Q_Data_LoadDngFloorsData(0);
    Q_Data_LoadDivaScript();
    Q_Data_CreateFldBaseMdl();
    Q_Data_LoadComuTable();
    Q_Data_LoadNpcComuScript();
  });
  CHILD_CHECK(qz_guest_read32(kFldMainScriptSize) == 17);
  CHILD_CHECK(bytes_at(qz_guest_read32(kFldMainScript), 17) == "main field script");
  CHILD_CHECK(bytes_at(qz_guest_read32(kFldDivaScript), 7) == "support");
  CHILD_CHECK(qz_guest_read32(kFldDivaScriptSize) == 7);
  CHILD_CHECK(qz_guest_read32(kFldNpcComuScriptSize) == 8);
  CHILD_CHECK(bytes_at(qz_guest_read32(kFldNpcComuScript), 8) == "npc comu");
  int32_t records = 0;
  CHILD_CHECK(bytes_at(Q_Data_GetComuTable(&records), 384) == comu && records == 3);
  CHILD_CHECK(qz_guest_read32(kFldComuGroupCount) == 2);
  // The oversized floor table: clipped to its area with one line.
  CHILD_CHECK(bytes_at(kFldFloorTable, kFldFloorTableSize) == floors.substr(0, kFldFloorTableSize));
  // (The word after the area is left as it was.)
  CHILD_CHECK(qz_guest_read32(kFldFloorTable + kFldFloorTableSize) == 0);
  CHILD_CHECK(err.find("the floor table holds 9000 bytes; only the first 8192 are kept\n") != std::string::npos);
  // No base model on this disc: one line, nothing to wait for.
  CHILD_CHECK(err.find("jqpc: field: field/base.RMD is missing; it is not loaded\n") != std::string::npos);
  CHILD_CHECK(qz_guest_read32(kFldBaseModel) == 0 && Q_Data_ChkFldBaseMdlStream() == 1);

  // The epilogue's start-up task reads the other floor table and ends.
  KwlnTask* task = Q_Data_CreateReadStartupDataAnswerTask(nullptr);
  CHILD_CHECK(task != nullptr && std::strcmp(task->name, "read startup data") == 0 && task->priority == 10);
  // The pump moves a read on by its status polls: a bound far above what a read needs.
  GuestAddress next = 0;
  for (int i = 0; i < 1000000 && next == 0; ++i) {
    H_Cdvd_Read();
    next = Q_Data_UpdateReadStartupDataTask(task);
  }
  CHILD_CHECK(next == kKwlnTaskEnd);
  CHILD_CHECK(bytes_at(kFldFloorTable, 160) == vell);
  Q_Data_DestroyReadStartupDataTask(task);

  // A per-field file from the disc: the install waits until the request has loaded.
  const GuestAddress request = Q_Data_RequestPackData();
  CHILD_CHECK(request != 0 && request != kFldPacMarker);
  CHILD_CHECK(Q_Data_RequestNmScript() == 0);  // no such file
  int32_t done = 0;
  for (int i = 0; i < 1000000 && !done; ++i) {
    done = Q_Data_InstallPackData(request);
    if (!done) H_Cdvd_Read();
  }
  CHILD_CHECK(done == 1);
  const FldState* f = fld_state();
  CHILD_CHECK(f->packRecordCount == 2 && bytes_at(f->pack, static_cast<uint32_t>(pack.size())) == pack);
  CHILD_CHECK(f->talkGroups == f->pack + 32 + 64);
}

TEST(FieldStartupDisc, TheLoadersTheStartupTaskAndAPerFieldFileReadFromTheDisc) {
  kt_test::ScopedEnv env(kt_test::clock_env("1", nullptr));
  KT_IN_FRESH_PROCESS(loaders_scenario());
}

}  // namespace
