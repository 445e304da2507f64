// The opmap table read from the disc: the table copied whole into its word, a disc without it
// (one line, the word 0), in fresh processes with a disc image of the test's own; no disc at all.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../../Kernel/game_disc_fixture.h"
#include "../../platform/runtime/kernel_test_helpers.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/q_fldCamera.h"
#include "Kernel/game_heap.h"
#include "Kernel/h_cdvd.h"
#include "Scene/mt_scene.h"
#include "field_builders.h"
#include "field_fixture.h"
#include "fresh_process.h"
#include "temp_dir.h"

namespace {

using namespace field_test;

constexpr GuestAddress kCameraArena = 0x1EC0000;
constexpr GuestAddress kCameraScene = 0x1F60000;

void serve_camera_disc(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& files) {
  CHILD_CHECK(cdvd_test::serve_game_disc(dir, files));
  std::memset(qz_g2h(0x7CE040), 0, 0x100);
  H_Malloc_Init(qz_g2h(kCameraArena), 640 * 1024);
  std::memset(qz_g2h(kFldStateAddress), 0, sizeof(FldState));
  std::memset(qz_g2h(kCameraScene), 0, sizeof(SceneInfo));
  qz_guest_ptr<SceneInfo>(kCameraScene)->major = 6;
  qz_guest_ptr<SceneInfo>(kCameraScene)->minor = 1;
  qz_guest_write32(kSceneInfoWord, kCameraScene);
  qz_guest_write32(kFldOpmapTable, 0);
}

void camera_disc_scenario() {
  const std::string table = opmap_table({{{{1, 31, 0}, {1, 31, 1}, {2, 31, 2}}}, {{{7, 32, 5}}, 3}});
  TempDir dir;
  serve_camera_disc(dir, {{"FIELD/TABLE/OPMAP.BIN", table}});
  std::string err = stderr_of([] { Q_FldCamera_LoadOpmap(); });
  CHILD_CHECK(err.find("jqpc: field") == std::string::npos);
  const GuestAddress buffer = qz_guest_read32(kFldOpmapTable);
  CHILD_CHECK(buffer != 0);
  CHILD_CHECK(std::string(qz_guest_ptr<char>(buffer), table.size()) == table);
  CHILD_CHECK(table.size() == 2 * 964);
  // Block 1 (major 32): the count as the file gives it.
  CHILD_CHECK(qz_guest_read32(buffer + 964) == 3);
  // A short file leaves the other majors' blocks zeroed: the floor map reads no count past it.
  for (uint32_t i = static_cast<uint32_t>(table.size()); i < kOpmapTableSize; ++i)
    CHILD_CHECK(qz_guest_ptr<uint8_t>(buffer)[i] == 0);

}

void opmap_missing_scenario() {
  TempDir dir;
  serve_camera_disc(dir, {{"FIELD/TABLE/OTHER.BIN", "x"}});
  const std::string err = stderr_of([] { Q_FldCamera_LoadOpmap(); });
  // (The disc service says its own lines too.)
  const std::string line = "jqpc: field: field/table/opmap.bin is missing; it is not loaded\n";
  const size_t at = err.find(line);
  CHILD_CHECK(at != std::string::npos && err.find("opmap", at + line.size()) == std::string::npos);
  CHILD_CHECK(qz_guest_read32(kFldOpmapTable) == 0);
}

TEST(FieldCameraDisc, TheOpmapTableIsCopiedWholeIntoItsWord) {
  kt_test::ScopedEnv env(kt_test::clock_env("1", nullptr));
  KT_IN_FRESH_PROCESS(camera_disc_scenario());
}

TEST(FieldCameraDisc, WithoutTheOpmapTableTheWordStaysZeroAfterOneLine) {
  kt_test::ScopedEnv env(kt_test::clock_env("1", nullptr));
  KT_IN_FRESH_PROCESS(opmap_missing_scenario());
}

// With no disc at all (the kernel's start-up in a run without one) the load returns.
class FieldCameraNoDisc : public FieldTest {};

TEST_F(FieldCameraNoDisc, TheOpmapLoadReturnsWithOneLineAndNoTrap) {
  qz_guest_write32(kFldOpmapTable, 0);
  cdvd_test::traps_continue(false);
  const std::string err = stderr_of([] { Q_FldCamera_LoadOpmap(); });
  EXPECT_EQ(err, "jqpc: field: field/table/opmap.bin is missing; it is not loaded\n");
  EXPECT_EQ(qz_guest_read32(kFldOpmapTable), 0u);
}

}  // namespace
