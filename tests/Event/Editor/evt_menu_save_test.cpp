// Saving an edited event: the save started from the project page's SAVE PROJ through the event
// select page writes scene files 2 and 3 into the user's "hdd:" folder, where the scene file
// reader looks first, so that the next play of the event reads the changed values; a second save
// replaces the first whole; a save stopped between writing and renaming, or cut short by a write
// that fails, leaves the saved event as it was. The file layout of the save's edge cases.
#include <cerrno>

#include "editor_fixture.h"
#include "../../platform/save/pipe_at_open.h"
#include "child.h"
#include "folder_commit_fails.h"
#include "not_a_file.h"
#include "platform/os/files.h"

namespace {

using namespace editor_test;
using editor_test::read_file;  // the editor's reader of bytes, not the text one of the child helpers
using namespace evt_pad;

uint16_t u16_at(const std::vector<uint8_t>& f, size_t at) { return static_cast<uint16_t>(f[at] | f[at + 1] << 8); }
uint32_t u32_at(const std::vector<uint8_t>& f, size_t at) { return u16_at(f, at) | uint32_t{u16_at(f, at + 2)} << 16; }
void put32_at(std::vector<uint8_t>& f, size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); }

class SaveTest : public EditorTest {
 protected:
  // The message key of the stand-alone viewer's event, given chosen values: a new frame, a body
  // word and a condition (flag 7 equal to 3).
  static EvtChild* edit_message_key(EvtWork* w, uint16_t frame, int16_t body10) {
    EvtNode* message = evt_node_at(w->firstNode);
    EvtChild* k = evt_child_at(message->firstKey);
    k->frame = frame;
    std::memcpy(k->body + 10, &body10, 2);
    const int16_t flag = 7, value = 3;
    std::memcpy(k->body + 0, &flag, 2);
    std::memcpy(k->body + 2, &value, 2);
    k->body[4] = 1;
    return k;
  }
  // SAVE PROJ on the project page, the event number as it stands on the event select page.
  static void save_from_the_project_page(KwlnTask* viewer) {
    EvtWork* w = work(viewer);
    tap(kR2);
    ASSERT_TRUE(in_editor(viewer));
    ASSERT_EQ(w->projectRow, 0);
    tap(kCross);
    ASSERT_EQ(w->currentPage, 9);
    EXPECT_TRUE(drew("[E123_045.PM1+2+3]"));
    tap(kCross);
    EXPECT_FALSE(in_editor(viewer));  // the commit closes the editor
  }
  // A save during which every rename onto a name ending in `suffix` fails with EIO: it answers 0.
  void save_refusing_renames_onto(EvtWork* w, const char* suffix) {
    static const char* refused;
    static QzFileOps ops;
    refused = suffix;
    ops = *qz_os_file_ops_host();
    ops.rename = [](const char* from, const char* to) {
      const size_t n = std::strlen(to), m = std::strlen(refused);
      if (n >= m && std::strcmp(to + n - m, refused) == 0) {
        errno = EIO;
        return -1;
      }
      return qz_os_file_ops_host()->rename(from, to);
    };
    err_.clear();
    qz_os_file_ops_set(&ops);
    capture([&] { EXPECT_EQ(FUN_0038e860(1, w), 0); });
    qz_os_file_ops_set(nullptr);
  }
  // The event played again from a new reader: its message key.
  static const EvtChild* replayed_message_key() {
    KwlnTask* viewer = evtEventViewerCreateTask(nullptr, ready_reader());
    const GuestAddress play = qz_fn_h2g(reinterpret_cast<const void*>(evtEventViewerUpdatePlay));
    for (int i = 0; i < 30 && !(viewer->update == play && work(viewer)->lastFrame >= 0); ++i) pass();
    const EvtNode* message = evt_node_at(work(viewer)->firstNode);
    EXPECT_TRUE(message && message->kind == kEvtKindMessage);
    return message ? evt_child_at(message->firstKey) : nullptr;
  }
};

TEST_F(SaveTest, TheSavedEventIsReadBackByTheReaderWithTheChangedValues) {
  KwlnTask* viewer = stand_alone_viewer();
  edit_message_key(work(viewer), 7, 1234);
  out_.clear();
  save_from_the_project_page(viewer);
  const std::string pm2 = hdd("E123_045.PM2"), pm3 = hdd("E123_045.PM3");
  EXPECT_NE(out_.find("event E123_045 saved to " + pm2 + " and " + pm3 + "\n"), std::string::npos) << out_;
  EXPECT_NE(out_.find("save pm3 file\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(pm2 + ".tmp"));
  const std::vector<uint8_t> file2 = read_file(pm2);
  ASSERT_GE(file2.size(), 32u);
  EXPECT_EQ(u32_at(file2, 4), file2.size());  // the header's size is the file's
  EXPECT_EQ(file2[8], 'P');
  EXPECT_EQ(file2[11], '2');
  EXPECT_EQ(u32_at(file2, 20), 12u);

  const EvtChild* k = replayed_message_key();
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->frame, 7);
  int16_t body10, flag, value;
  std::memcpy(&body10, k->body + 10, 2);
  std::memcpy(&flag, k->body + 0, 2);
  std::memcpy(&value, k->body + 2, 2);
  EXPECT_EQ(body10, 1234);
  EXPECT_EQ(flag, 7);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(k->body[4], 1);
  EXPECT_NE(out_.find("[hdd file2] " + pm2 + "\n"), std::string::npos);
  EXPECT_NE(out_.find("[hdd file3] " + pm3 + "\n"), std::string::npos);
}

TEST_F(SaveTest, ASecondSaveReplacesTheFirstWhole) {
  KwlnTask* viewer = stand_alone_viewer();
  EvtWork* w = work(viewer);
  edit_message_key(w, 7, 1);
  capture([&] { EXPECT_EQ(FUN_0038e860(1, w), 1); });
  const std::vector<uint8_t> first = read_file(hdd("E123_045.PM2"));
  // A second save with a second short name (a longer file 2) and other values.
  edit_message_key(w, 9, 2);
  evtFindOrAddShortName("SECOND", w);
  capture([&] { EXPECT_EQ(FUN_0038e860(1, w), 1); });
  const std::vector<uint8_t> second = read_file(hdd("E123_045.PM2"));
  EXPECT_NE(second, first);
  std::vector<uint8_t> built2, built3;
  capture([&] { built2 = evt_save_build_file(2, w), built3 = evt_save_build_file(3, w); });
  EXPECT_EQ(second, built2);
  EXPECT_EQ(read_file(hdd("E123_045.PM3")), built3);
  for (const auto& e : std::filesystem::directory_iterator(root_ + "/events/E120"))
    EXPECT_EQ(e.path().extension(), e.path().filename() == "E123_045.PM2" ? ".PM2" : ".PM3") << e.path();
  const EvtChild* k = replayed_message_key();
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->frame, 9);
}

TEST_F(SaveTest, ASaveStoppedBeforeTheRenameOrCutShortLeavesTheSavedEventWhole) {
  KwlnTask* viewer = stand_alone_viewer();
  EvtWork* w = work(viewer);
  edit_message_key(w, 7, 1);
  capture([&] { ASSERT_EQ(FUN_0038e860(1, w), 1); });
  const std::vector<uint8_t> pm2 = read_file(hdd("E123_045.PM2")), pm3 = read_file(hdd("E123_045.PM3"));
  struct Case {
    const char* name;
    EvtSaveCalls calls;
    const char* line;  // on standard error
  } cases[] = {
      {"a crash between the writes and the renames",
       {[](const void* d, size_t n, FILE* f) { return std::fwrite(d, 1, n, f); }, [] { return 1; }},
       "stopped before"},
      {"a short write",
       {[](const void* d, size_t n, FILE* f) { return std::fwrite(d, 1, n / 2, f); }, nullptr},
       "a short write"},
  };
  for (const Case& c : cases) {
    edit_message_key(w, 9, 2);
    evt_save_calls() = c.calls;
    err_.clear();
    capture([&] { EXPECT_EQ(FUN_0038e860(1, w), 0) << c.name; });
    EXPECT_NE(err_.find(c.line), std::string::npos) << c.name << ": " << err_;
    EXPECT_NE(err_.find(root_), std::string::npos) << c.name << ": the line names the file";
    EXPECT_EQ(read_file(hdd("E123_045.PM2")), pm2) << c.name;
    EXPECT_EQ(read_file(hdd("E123_045.PM3")), pm3) << c.name;
    // The next play still reads the first save whole.
    const EvtChild* k = replayed_message_key();
    ASSERT_NE(k, nullptr) << c.name;
    EXPECT_EQ(k->frame, 7) << c.name;
  }
}

// A saved file 2 whose size and mark are right but whose table of contents runs past the file or
// lays tables over each other (or over the contents) is refused with the reader's line, and the
// disc's event is played, its file 3 too.
TEST_F(SaveTest, ASavedEventWithADamagedTableOfContentsIsRefusedAndTheDiscsIsPlayed) {
  KwlnTask* viewer = stand_alone_viewer();
  EvtWork* w = work(viewer);
  const uint16_t discFrame = evt_child_at(evt_node_at(w->firstNode)->firstKey)->frame;
  edit_message_key(w, discFrame + 7, 1);
  capture([&] { ASSERT_EQ(FUN_0038e860(1, w), 1); });
  const std::string pm2 = hdd("E123_045.PM2");
  const std::vector<uint8_t> saved = read_file(pm2);
  ASSERT_GE(u32_at(saved, 16), 2u);
  ASSERT_EQ(u32_at(saved, 48), 4u);  // entry 1: the key table
  using File = std::vector<uint8_t>;
  struct Case {
    const char* name;
    void (*damage)(File&);
  } cases[] = {
      {"the key table starts past the end", [](File& f) { put32_at(f, 48 + 12, static_cast<uint32_t>(f.size())); }},
      {"the key table counts past the end", [](File& f) { put32_at(f, 48 + 8, u32_at(f, 48 + 8) + 100); }},
      {"the key table over the cut record", [](File& f) { put32_at(f, 48 + 12, u32_at(f, 32 + 12)); }},
      {"the cut record over the table of contents", [](File& f) { put32_at(f, 32 + 12, 32); }},
      {"more entries than the file holds", [](File& f) { put32_at(f, 16, 1000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    File damaged = saved;
    c.damage(damaged);
    std::ofstream(pm2, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(damaged.data()),
                                                                 static_cast<std::streamsize>(damaged.size()));
    err_.clear();
    out_.clear();
    const EvtChild* k = replayed_message_key();
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->frame, discFrame);
    EXPECT_NE(err_.find("evtPMFileReader: " + pm2 + " is not a whole scene file 2 (" +
                        std::to_string(damaged.size()) + " bytes); the disc's is used\n"),
              std::string::npos)
        << err_;
    EXPECT_EQ(out_.find("[hdd file3]"), std::string::npos) << "the saved file 3 goes with its file 2";
  }
  // The file whole again: it is taken.
  std::ofstream(pm2, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(saved.data()),
                                                               static_cast<std::streamsize>(saved.size()));
  err_.clear();
  const EvtChild* k = replayed_message_key();
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->frame, discFrame + 7);
  EXPECT_EQ(err_.find("not a whole scene file"), std::string::npos) << err_;
}

// When file 2 is in place and file 3 cannot be put beside it, the line says the saved pair is
// mixed and names both files; the new file 3 is left where the line says.
TEST_F(SaveTest, ASecondRenameThatFailsSaysThePairIsMixedAndNamesBothFiles) {
  KwlnTask* viewer = stand_alone_viewer();
  EvtWork* w = work(viewer);
  edit_message_key(w, 7, 1);
  capture([&] { ASSERT_EQ(FUN_0038e860(1, w), 1); });
  const std::string pm2 = hdd("E123_045.PM2"), pm3 = hdd("E123_045.PM3");
  const std::vector<uint8_t> old3 = read_file(pm3);
  edit_message_key(w, 9, 2);
  save_refusing_renames_onto(w, ".PM3");
  EXPECT_NE(err_.find("event save: cannot put " + pm3 + " in place: "), std::string::npos) << err_;
  EXPECT_NE(err_.find("the saved event is mixed: " + pm2 + " is the new file 2, " + pm3 +
                      " is still the earlier file 3 (the new one is left in " + pm3 + ".tmp)"),
            std::string::npos)
      << err_;
  std::vector<uint8_t> built2, built3;
  capture([&] { built2 = evt_save_build_file(2, w), built3 = evt_save_build_file(3, w); });
  EXPECT_EQ(read_file(pm2), built2);
  EXPECT_EQ(read_file(pm3), old3);
  EXPECT_EQ(read_file(pm3 + ".tmp"), built3);
}

// Renames whose folder commits fail have put both new files in place: the save goes on to file
// 3 and is done, and the next play reads the new pair.
TEST_F(SaveTest, RenamesWhoseFolderCommitsFailPutBothNewFilesInPlace) {
  KwlnTask* viewer = stand_alone_viewer();
  EvtWork* w = work(viewer);
  edit_message_key(w, 7, 1);
  capture([&] { ASSERT_EQ(FUN_0038e860(1, w), 1); });
  const std::string pm2 = hdd("E123_045.PM2"), pm3 = hdd("E123_045.PM3");
  edit_message_key(w, 9, 2);
  err_.clear();
  {
    FolderCommitFails disk;
    capture([&] { EXPECT_EQ(FUN_0038e860(1, w), 1); });
  }
  EXPECT_EQ(err_.find("the saved event is unchanged"), std::string::npos) << err_;
  EXPECT_NE(err_.find("qzpc: " + pm2 + " is in place, but"), std::string::npos) << err_;
  EXPECT_NE(err_.find("qzpc: " + pm3 + " is in place, but"), std::string::npos) << err_;
  std::vector<uint8_t> built2, built3;
  capture([&] { built2 = evt_save_build_file(2, w), built3 = evt_save_build_file(3, w); });
  EXPECT_EQ(read_file(pm2), built2);
  EXPECT_EQ(read_file(pm3), built3);
  EXPECT_FALSE(std::filesystem::exists(pm2 + ".tmp"));
  EXPECT_FALSE(std::filesystem::exists(pm3 + ".tmp"));
  const EvtChild* k = replayed_message_key();
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->frame, 9);
}

// When file 2 cannot be put in place, the saved event is unchanged and neither new file's
// temporary is left behind.
TEST_F(SaveTest, AFirstRenameThatFailsLeavesNeitherTemporary) {
  KwlnTask* viewer = stand_alone_viewer();
  EvtWork* w = work(viewer);
  edit_message_key(w, 7, 1);
  capture([&] { ASSERT_EQ(FUN_0038e860(1, w), 1); });
  const std::string pm2 = hdd("E123_045.PM2"), pm3 = hdd("E123_045.PM3");
  const std::vector<uint8_t> old2 = read_file(pm2), old3 = read_file(pm3);
  edit_message_key(w, 9, 2);
  save_refusing_renames_onto(w, ".PM2");
  EXPECT_NE(err_.find("event save: cannot put " + pm2 + " in place: "), std::string::npos) << err_;
  EXPECT_NE(err_.find("the saved event is unchanged"), std::string::npos) << err_;
  EXPECT_EQ(read_file(pm2), old2);
  EXPECT_EQ(read_file(pm3), old3);
  EXPECT_FALSE(std::filesystem::exists(pm2 + ".tmp"));
  EXPECT_FALSE(std::filesystem::exists(pm3 + ".tmp"));
}

// A temporary name of the save that holds a pipe, a terminal or a device gives way to the new
// file, where its open waited for a reader for good or the save went to the device; a saved
// file that becomes a pipe between its check and its open is not read, where the reader's open
// waited for good. Each runs in a child bounded by an alarm.
TEST_F(SaveTest, ANameThatIsNoFileIsNoWait) {
  KwlnTask* viewer = stand_alone_viewer();
  EvtWork* w = work(viewer);
  edit_message_key(w, 7, 1);
  capture([&] { ASSERT_EQ(FUN_0038e860(1, w), 1); });
  const std::string pm2 = hdd("E123_045.PM2"), pm3 = hdd("E123_045.PM3");
  std::vector<uint8_t> built2, built3;
  capture([&] { built2 = evt_save_build_file(2, w), built3 = evt_save_build_file(3, w); });
  for (const NotAFileKind& k : kNotAFiles) {
    SCOPED_TRACE(k.what);
    {
      const NotAFileAt odd(pm2 + ".tmp", k.kind);
      ASSERT_TRUE(odd.ok());
      EXPECT_EQ(run_bounded_in_child([&] { return FUN_0038e860(1, w) == 1 ? 0 : 1; }), 0)
          << "1: not saved; 128 + 14: it waited";
    }
    struct stat st;
    ASSERT_TRUE(lstat(pm2.c_str(), &st) == 0 && S_ISREG(st.st_mode)) << "the saved file is no file";
    EXPECT_EQ(read_file(pm2), built2);
    EXPECT_EQ(read_file(pm3), built3);
    EXPECT_FALSE(std::filesystem::exists(pm2 + ".tmp"));
  }
  EXPECT_EQ(run_bounded_in_child([&] {
              pipe_at_open(pm2);
              return replayed_message_key() ? 0 : 1;
            }),
            0)
      << "1: no event; 128 + 14: it waited";
}

TEST_F(SaveTest, TheFilesLayoutForAnEventWithoutSoundKeysShortNamesOrPaths) {
  auto* w = static_cast<EvtWork*>(evtAllocPooled(kEvtWorkBytes, kEvtPoolWork));
  ASSERT_NE(w, nullptr);
  w->self = qz_h2g(w);
  w->endFrame = 90;
  // A kind-8 node with keys at 40 (with a value) and 70 (with one) and 80 (without).
  EvtNode* n = evtNodeCreate(8, w);
  for (int frame : {40, 70, 80}) {
    EvtChild* k = evtNodeCreateChild(n, frame, w);
    k->body[8] = frame == 80 ? 0 : 1;
  }
  std::vector<uint8_t> f2, f3;
  capture([&] { f2 = evt_save_build_file(2, w), f3 = evt_save_build_file(3, w); });
  ASSERT_EQ(f3.size(), 48u);
  EXPECT_EQ(u32_at(f3, 16), 1u);  // one entry
  EXPECT_EQ(u32_at(f3, 32), 4u);
  EXPECT_EQ(u32_at(f3, 36), 60u);
  EXPECT_EQ(u32_at(f3, 40), 0u);
  EXPECT_EQ(u32_at(f3, 44), 48u);
  // Tables 0 (cut), 4 (keys), 21 (objects): no short names, cameras, blocks or paths.
  ASSERT_EQ(u32_at(f2, 16), 3u);
  const uint32_t types[3] = {u32_at(f2, 32), u32_at(f2, 48), u32_at(f2, 64)};
  EXPECT_EQ(types[0], 0u);
  EXPECT_EQ(types[1], 4u);
  EXPECT_EQ(types[2], 21u);
  const uint32_t keys = u32_at(f2, 48 + 12);
  EXPECT_EQ(keys, 32u + 16 * 3 + 36);
  EXPECT_EQ(f2.size(), 32u + 16 * 3 + 36 + 60 * 3 + 20);
  // The kind-8 lengths run to the next key, the last with a value to the end frame; none without.
  EXPECT_EQ(u16_at(f2, keys + 4), 30);
  EXPECT_EQ(u16_at(f2, keys + 60 + 4), 10);
  EXPECT_EQ(u16_at(f2, keys + 120 + 4), 0);
  EXPECT_EQ(u16_at(f2, keys + 120 + 2), 80);  // the frame
}

}  // namespace
