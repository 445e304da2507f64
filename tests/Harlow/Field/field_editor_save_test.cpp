// The field editor's records and their FBN save: list order, the file's bytes against the FBN
// builder, the round trip through the FBN placement reader, refusals, and saves that fail or stop
// half way leaving the old file as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../platform/save/fault_ops.h"
#include "Harlow/Field/q_data.h"
#include "Harlow/Field/q_fldEdit.h"
#include "Harlow/Field/q_fldFBN.h"
#include "Kernel/h_cdvd.h"
#include "fbn_builder.h"
#include "folder_commit_fails.h"
#include "temp_dir.h"
#include "field_fixture.h"
#include "platform/runtime/registry.h"
#include "sg/sg_memory.h"

namespace field_editor_save_test {

using namespace field_test;

// Plants editor records in guest memory, saves them with func_001e2bd0 into a temporary folder and
// compares the bytes with those FbnBuilder makes. The fixture swaps the placement reader's call
// table for functions that note their arguments in sLog, so a saved file can be fed back through
// the reader and judged by what it asks for. Both guest list heads are zeroed at set-up, so a test
// that plants no record saves an empty field. The failure tests put faults under the file
// operations, here or in a child, and then look at the old file, the new one and the .tmp name.
constexpr GuestAddress kModels = 0x1F70000;     // 0x800 per model
constexpr GuestAddress kResources = 0x1F78000;  // 0x300 per resource

// The two counters also hand out guest blocks, so resetting the log in SetUp makes the next test
// start again at kModels and kResources.
struct Log {
  std::vector<std::string> npcs, points;
  std::vector<std::vector<float>> placed;  // resource id, position
  std::vector<float> ctlRadius, ringRadius;
  int models = 0, resources = 0;
} sLog;

// Takes the next 0x800 block. Sixteen models fit before kResources, since 16 * 0x800 = 0x8000 is
// the gap between the two bases.
GuestAddress model_create(uint16_t, int16_t, uint32_t) {
  return plant_model(kModels + 0x800u * uint32_t(sLog.models++), 0, 0, 0);
}
int32_t one(GuestAddress) { return 1; }
int32_t base_ready() { return 1; }
GuestAddress model_clone(GuestAddress) { return plant_model(kModels + 0x800u * uint32_t(sLog.models++), 0, 0, 0); }
void model_update(void*) {}
void anim_set(void*, int32_t, int32_t, int32_t, int32_t) {}
// The id is 0x2000 over the index, so index 5 comes back as 0x2005. No resource is planted for it,
// so resource() gives null for a point's id.
uint32_t create_point(uint32_t index) {
  sLog.points.push_back(std::to_string(index));
  return 0x2000 | index;
}
// Plants a resource that carries the returned id, which is how resource() finds it later: index 1
// becomes id 0xC01 at kResources for the first call.
uint32_t create_npc(uint32_t index, int32_t shadow, void*) {
  sLog.npcs.push_back(std::to_string(index) + " shadow " + std::to_string(shadow));
  const GuestAddress at = kResources + 0x300u * uint32_t(sLog.resources++);
  GuestRecord(layout::kSceneResRecord).u16(layout::kResId, uint16_t(0xC00 | index)).plant(at);
  return 0xC00 | index;
}
SceneRes* resource(uint32_t id) {
  for (int i = 0; i < sLog.resources; ++i) {
    auto* r = qz_guest_ptr<SceneRes>(kResources + 0x300u * uint32_t(i));
    if (r->resID == id) return r;
  }
  return nullptr;
}
SceneRes* set_visible(uint32_t id, int32_t) { return resource(id); }
// Ids are stored as floats beside the position. Values this small are exact in a float, so the
// tests can compare them with equality.
void place(uint32_t id, const float* p, const float*) { sLog.placed.push_back({float(id), p[0], p[1], p[2]}); }
void ctl_radius(KwlnTask*, float r) { sLog.ctlRadius.push_back(r); }
void* ring_radius(KwlnTask*, float r) {
  sLog.ringRadius.push_back(r);
  return nullptr;
}
KwlnTask* icon_create(KwlnTask*, int32_t, uint32_t) { return nullptr; }
void icon_model(KwlnTask*, GuestAddress) {}
void icon_visible(KwlnTask*, int32_t) {}

// A missing file reads as an empty string, just like an empty one, so absence has to be tested
// with exists().
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }
// Copies the four bytes because the offset need not suit a uint32_t pointer. The caller must keep
// at + 4 within the string.
uint32_t word(const std::string& s, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}

// A folder that takes no new file (as root cannot be refused by permissions).
int ro_open(const char* p, int f, unsigned m) {
  // Opens without O_CREAT still reach the host, so old files stay readable. The comma expression
  // sets errno first and returns -1.
  if (f & O_CREAT) return errno = EROFS, -1;
  return qz_os_file_ops_host()->open(p, f, m);
}
int ro_rename(const char*, const char*) { return errno = EROFS, -1; }
int ro_mkdir(const char*, unsigned) { return errno = EROFS, -1; }
// The members are filled by position, so the order must follow QzFileOps. ro_rename stands in two
// neighbouring slots, and both are refused. The table has static lifetime because
// qz_os_file_ops_set is given its address.
const QzFileOps kReadOnly = {ro_open,  qz_os_file_ops_host()->read, qz_os_file_ops_host()->write,
                             qz_os_file_ops_host()->fsync, qz_os_file_ops_host()->close, ro_rename,
                             ro_rename, ro_mkdir, qz_os_file_ops_host()->rmdir, qz_os_file_ops_host()->unlink};

class FieldEditorSave : public FieldTest {
 protected:
  void SetUp() override {
    FieldTest::SetUp();
    sLog = Log{};
    // The copy must be taken before the next statement overwrites the table, or TearDown would put
    // the test's own functions back.
    savedCalls_ = fld_fbn_calls();
    fld_fbn_calls() = FldFbnCalls{model_create, one,        base_ready,  model_clone, model_update, anim_set,
                                  create_point, create_npc, resource,    set_visible, place,        ctl_radius,
                                  ring_radius,  icon_create, icon_model, icon_visible};
    qz_guest_ptr<SceneInfo>(kSceneRecord)->major = 10;
    qz_guest_ptr<SceneInfo>(kSceneRecord)->minor = 3;
    qz_guest_write32(kFbnSubstitutedWord, 0);
    qz_guest_write32(kFldEditNpcHead, 0);
    qz_guest_write32(kFldEditPosHead, 0);
    // The saves go into a folder of the test's own, under TMPDIR.
    folder_ = std::make_unique<TempDir>();
    dir_ = folder_->path() + "/saves/field";  // missing folders are made
    setenv("QZPC_FIELD_EDIT_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    // The lists are emptied before the base fixture goes down. The null table below brings back
    // the default file operations even when a test ended early with another table set.
    func_001e2930(0);
    func_001e2b10(0);
    unsetenv("QZPC_FIELD_EDIT_DIR");
    qz_os_file_ops_set(nullptr);
    folder_.reset();
    Q_Fldrc_DestroyFldPac();
    fld_fbn_calls() = savedCalls_;
    FieldTest::TearDown();
  }
  // Editor records holding the builder's records' bytes (their editor-only words set apart):
  // allocated last record first, so that the first record of the builder is the newest.
  void records_of(const std::string& fbn, size_t npcs, size_t points) {
    // The test comes before the decrement, so for 3 records the body sees 2, 1, 0, and for none it
    // does not run. An unsigned i could not be tested for falling below zero.
    for (size_t i = npcs; i-- > 0;) {
      FldEditNpcNode* n = Q_VPad_AllocFieldResourceNode();
      ASSERT_NE(n, nullptr);
      // The copy covers all 112 bytes, links included. The builder's links are zero, so without
      // setting the allocator's links aside the list would be cut at this record.
      const GuestAddress prev = n->previous, next = n->next;
      std::memcpy(n, fbn.data() + 24 + 112 * i, 112);
      // A different value in each record lets the test tell from the saved bytes which record was
      // written where.
      n->model = 0x1234000 + uint32_t(i);
      n->previous = prev, n->next = next;
    }
    for (size_t i = points; i-- > 0;) {
      FldEditPosNode* n = Q_VPad_AllocFieldTaskNode();
      ASSERT_NE(n, nullptr);
      const GuestAddress prev = n->previous, next = n->next;
      // Position records follow the NPC block: after 3 NPCs the first one starts at 24 + 336 =
      // 360.
      std::memcpy(n, fbn.data() + 24 + 112 * npcs + 96 * i, 96);
      n->previous = prev, n->next = next;
    }
  }
  std::string path(const char* name) const { return dir_ + "/" + name; }
  std::unique_ptr<TempDir> folder_;
  std::string dir_;

 private:
  FldFbnCalls savedCalls_;
};

// Of the fields set for the NPCs, only z and the yaw stay the same from record to record, so
// swapped or shifted records show up in the comparison.
FbnBuilder three_and_two() {
  FbnBuilder f;
  for (int i = 0; i < 3; ++i) {
    FbnNpcSpec s;
    s.major = uint16_t(2 + i);
    s.minor = uint16_t(10 + i);
    s.resId = uint16_t(0xC01 + i);
    s.kind = uint8_t(5 + i);
    s.light = uint8_t(i & 1);
    s.radius = 20.0f + float(i);
    s.link = 0x100u + uint32_t(i);
    s.position[0] = 100.0f * float(i + 1);
    s.position[2] = -10.0f;
    s.yawDegrees = 90.0f;
    s.shadow = uint8_t(i + 1);
    s.ringRadius = 40.0f + float(i);
    f.npc(s);
  }
  f.point({0x2005, {1, 2, 3}}).point({0x2006, {4, 5, 6}});
  return f;
}

TEST_F(FieldEditorSave, ThreeNpcsAndTwoPositionsSaveTheBuildersBytesNewestFirstAndReadBack) {
  const FbnBuilder f = three_and_two();
  const std::string expected = f.build();
  records_of(expected, 3, 2);
  ASSERT_EQ(func_001e2bd0("f010_003_000.FBN"), 1);
  const std::string saved = slurp(path("f010_003_000.FBN"));
  // 24 bytes of header, 3 * 112 for the NPCs and 2 * 96 for the positions: 24 + 336 + 192 = 552.
  ASSERT_EQ(saved.size(), 552u);
  const uint32_t header[6] = {0x12345678, 0x00010001, 3, 112, 2, 96};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(word(saved, 4 * size_t(i)), header[i]) << i;
  // Every byte but the editor's own words (model address, list links) is the builder's.
  std::string masked = saved;
  // Blanks the model word at offset 0 and the two links at 104 to 111 in each NPC record, which
  // are zero in the builder's image.
  for (size_t i = 0; i < 3; ++i) {
    const size_t at = 24 + 112 * i;
    EXPECT_EQ(word(saved, at), 0x1234000u + i);  // the newest record first
    std::memset(&masked[at], 0, 4);
    std::memset(&masked[at + 104], 0, 8);
  }
  // A position record has its links at offset 84; for the first one that is byte 24 + 336 + 84 =
  // 444.
  for (size_t i = 0; i < 2; ++i) std::memset(&masked[24 + 336 + 96 * i + 84], 0, 8);
  EXPECT_EQ(masked, expected);
  EXPECT_FALSE(exists(path("f010_003_000.FBN.tmp")));

  // The placement reader takes the saved file back.
  Q_Fldrc_RequestFldPac(10, 3);
  ASSERT_TRUE(load_request_by_hand(pac(), field_archive({{"f010_003_000.FBN", saved}})));
  const GuestAddress request = Q_FldFBN_RequestFbn(10, 3, 0);
  GuestAddress image = 0;
  // This call fills image, which the placing call below needs, so the two must run in this order.
  ASSERT_EQ(Q_FldFBN_StartNpcModels(request, &image, 10, 3, 0), 1);
  ASSERT_EQ(Q_FldFBN_PlaceNpcModels(request, image), 1);
  EXPECT_EQ(sLog.points, (std::vector<std::string>{"5", "6"}));
  EXPECT_EQ(sLog.npcs, (std::vector<std::string>{"1 shadow 1", "2 shadow 2", "3 shadow 3"}));
  EXPECT_EQ(sLog.ctlRadius, (std::vector<float>{20, 21, 22}));
  EXPECT_EQ(sLog.ringRadius, (std::vector<float>{40, 41, 42}));
  // Two points and three NPCs, with the points placed first; the NPC checks below therefore start
  // at index 2.
  ASSERT_EQ(sLog.placed.size(), 5u);
  EXPECT_EQ(sLog.placed[0], (std::vector<float>{0x2005, 1, 2, 3}));
  EXPECT_EQ(sLog.placed[1], (std::vector<float>{0x2006, 4, 5, 6}));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(sLog.placed[2 + size_t(i)][0], float(0xC01 + i));
    EXPECT_EQ(sLog.placed[2 + size_t(i)][1], 100.0f * float(i + 1));
    SceneRes* r = resource(uint32_t(0xC01 + i));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(res_word(r, fbn_res::kLink), 0x100u + uint32_t(i));
    EXPECT_EQ(res_byte(r, fbn_res::kKind), 5 + i);
    // The light value i & 1 is 0, 1, 0 for the three NPCs, so just the middle one may carry the
    // flag.
    EXPECT_EQ(r->flags & kFbnResSeparateLight, (i & 1) ? kFbnResSeparateLight : 0u);
  }
}

TEST_F(FieldEditorSave, AnEmptyFieldSavesTheHeaderAlone) {
  ASSERT_EQ(func_001e2bd0("f010_003_007.FBN"), 1);
  const std::string saved = slurp(path("f010_003_007.FBN"));
  ASSERT_EQ(saved.size(), 24u);
  EXPECT_EQ(word(saved, 8), 0u);
  EXPECT_EQ(word(saved, 16), 0u);
}

TEST_F(FieldEditorSave, ASubstitutedFieldOrNoSceneRefusesAndWritesNothing) {
  const FbnBuilder f = three_and_two();
  records_of(f.build(), 3, 2);
  qz_guest_write32(kFbnSubstitutedWord, 1);
  EXPECT_EQ(func_001e2bd0("a.FBN"), 0);
  // The flag is cleared again so that the second refusal can come from the major of -1 alone.
  qz_guest_write32(kFbnSubstitutedWord, 0);
  qz_guest_ptr<SceneInfo>(kSceneRecord)->major = -1;
  EXPECT_EQ(func_001e2bd0("a.FBN"), 0);
  EXPECT_FALSE(exists(path("a.FBN")));
}

void* no_memory(uint32_t, uint32_t) { return nullptr; }

TEST_F(FieldEditorSave, AnImageThatCannotBeAllocatedFailsAndLeavesTheOldFile) {
  ASSERT_EQ(func_001e2bd0("f010_003_000.FBN"), 1);
  const std::string old = slurp(path("f010_003_000.FBN"));
  records_of(three_and_two().build(), 3, 2);
  // The records are made before the allocator word is replaced, and the word is put back before
  // the checks, so the failing allocator is in force for the save alone.
  const GuestAddress malloc_word = qz_guest_read32(kSgMallocWord);
  qz_guest_write32(kSgMallocWord, qz_fn_h2g_sig(reinterpret_cast<const void*>(&no_memory), "pii"));
  const int32_t result = func_001e2bd0("f010_003_000.FBN");
  qz_guest_write32(kSgMallocWord, malloc_word);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(slurp(path("f010_003_000.FBN")), old);
}

TEST_F(FieldEditorSave, ListsLinkNewestFirstFindByIdAndFreeingTheHeadMovesIt) {
  FldEditNpcNode* a = Q_VPad_AllocFieldResourceNode();
  a->resId = 0xC01;
  FldEditNpcNode* b = Q_VPad_AllocFieldResourceNode();
  b->resId = 0xC02;
  EXPECT_EQ(Q_VPad_GetFieldEditorNodes()[0], qz_h2g(b));
  EXPECT_EQ(b->next, qz_h2g(a));
  EXPECT_EQ(a->previous, qz_h2g(b));
  EXPECT_EQ(Q_VPad_FindFieldResourceNode(0xC01), a);
  EXPECT_EQ(Q_VPad_FindFieldResourceNode(0xC03), nullptr);
  // Freeing the head must both move the list head to a and clear a's link back to the freed
  // record.
  Q_VPad_FreeFieldResourceNode(b, 0);
  EXPECT_EQ(Q_VPad_GetFieldEditorNodes()[0], qz_h2g(a));
  EXPECT_EQ(a->previous, 0u);
  func_001e2930(0);
  EXPECT_EQ(Q_VPad_GetFieldEditorNodes()[0], 0u);
}

TEST_F(FieldEditorSave, AReadOnlyFolderFailsAndLeavesTheOldFile) {
  ASSERT_EQ(func_001e2bd0("f010_003_000.FBN"), 1);  // the old file: the header alone
  const std::string old = slurp(path("f010_003_000.FBN"));
  records_of(three_and_two().build(), 3, 2);
  // The records were added after the old 24-byte save, so a save that got through would give 552
  // bytes and the comparison would show it.
  qz_os_file_ops_set(&kReadOnly);
  EXPECT_EQ(func_001e2bd0("f010_003_000.FBN"), 0);
  qz_os_file_ops_set(nullptr);
  EXPECT_EQ(slurp(path("f010_003_000.FBN")), old);
  // A folder that cannot be made fails too.
  setenv("QZPC_FIELD_EDIT_DIR", (dir_ + "/deeper").c_str(), 1);
  qz_os_file_ops_set(&kReadOnly);
  EXPECT_EQ(func_001e2bd0("f010_003_000.FBN"), 0);
  qz_os_file_ops_set(nullptr);
}

// A save whose move was made though its folder commit failed is done: the new file is in place.
TEST_F(FieldEditorSave, ASaveWhoseFolderCommitFailedIsDone) {
  ASSERT_EQ(func_001e2bd0("f010_003_000.FBN"), 1);  // the old file: the header alone
  records_of(three_and_two().build(), 3, 2);
  int saved;
  {
    FolderCommitFails disk;
    // The capture has to be closed by GetCapturedStderr, since the test library allows one stderr
    // capture at a time.
    testing::internal::CaptureStderr();
    saved = func_001e2bd0("f010_003_000.FBN");
    testing::internal::GetCapturedStderr();
  }
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(slurp(path("f010_003_000.FBN")).size(), 552u);
  EXPECT_FALSE(std::ifstream(path("f010_003_000.FBN.tmp")).good());
}

TEST_F(FieldEditorSave, AFailureOrAStopAtAnyFileOperationLeavesTheOldFileWhole) {
  ASSERT_EQ(func_001e2bd0("f010_003_000.FBN"), 1);
  const std::string old = slurp(path("f010_003_000.FBN"));
  records_of(three_and_two().build(), 3, 2);
  int count = 0;
  // The counting run saves for real in the child and reports how many file operations it made;
  // that number bounds the loop below.
  ASSERT_EQ(fault_ops::run_child(fault_ops::Mode::kCount, 0, [] { return func_001e2bd0("f010_003_000.FBN"); }, &count),
            1);
  // Guards against a loop that strikes nothing and so passes without having tested a failure.
  ASSERT_GT(count, 2);
  ASSERT_EQ(slurp(path("f010_003_000.FBN")).size(), 552u);
  ASSERT_EQ(func_001e2bd0("f010_003_000.FBN"), 1);
  const std::string fresh = slurp(path("f010_003_000.FBN"));
  // Put the old file back, then strike each operation in turn.
  for (int target = 1; target <= count; ++target) {
    for (fault_ops::Mode mode : {fault_ops::Mode::kFail, fault_ops::Mode::kStop}) {
      {
        // The inner block closes the stream, so the old bytes are on file before the child starts
        // its save.
        std::ofstream out(path("f010_003_000.FBN"), std::ios::binary | std::ios::trunc);
        out << old;
      }
      const int rc =
          fault_ops::run_child(mode, target, [] { return func_001e2bd0("f010_003_000.FBN"); }, nullptr);
      const std::string now = slurp(path("f010_003_000.FBN"));
      // With result 0 either whole file may be there, with 1 it must be the new one, and another
      // result fails the check.
      if (mode == fault_ops::Mode::kFail) {
        // Only the last commit of the folder may fail with the new file already in place.
        EXPECT_TRUE(rc == 0 ? now == old || now == fresh : rc == 1 && now == fresh) << target;
        // The temporary name must be gone when a reported failure left the old file. After a stop
        // it may remain, as nothing ran to remove it.
        if (rc == 0 && now == old) {
          EXPECT_FALSE(exists(path("f010_003_000.FBN.tmp"))) << target;
        }
      } else {
        EXPECT_EQ(rc, fault_ops::kStopExit) << target;
        // A stop may fall before or after the move, so both whole files are accepted; a
        // half-written one equals neither.
        EXPECT_TRUE(now == old || now == fresh) << target;
      }
    }
  }
  // A temporary file left by a stop does not hinder the next save.
  EXPECT_EQ(func_001e2bd0("f010_003_000.FBN"), 1);
  EXPECT_EQ(slurp(path("f010_003_000.FBN")), fresh);
  EXPECT_FALSE(exists(path("f010_003_000.FBN.tmp")));
}

}  // namespace field_editor_save_test
