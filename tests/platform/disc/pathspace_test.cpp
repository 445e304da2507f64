// The path space: normalisation, lookup over the disc index, override folders, virtual sources
// and the mount, over disc images and folders made by the tests.
#include "platform/disc/pathspace.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "child.h"
#include "iso_builder.h"
#include "not_a_file.h"
#include "platform/disc/disc_index.h"
#include "temp_dir.h"

namespace {

// Folds the return code and the output into one string, so a table can expect a failure like a
// result. `out` is read only when the call returns 0. Tests that need the code itself pass `rc`.
std::string norm(const std::string& in, int* rc = nullptr) {
  char out[kVfsPathMax + 1];
  int r = normalise(in.c_str(), out);
  if (rc) *rc = r;
  return r == 0 ? std::string(out) : std::string("<fail>");
}

// Traced on the first case: the text through the first ':' goes, the leading separator is skipped,
// backslashes become '/', the text from ';' goes and letters are raised, giving DATA/FIELD/A.BIN.
// The cut at ';' drops later components too, so "abc;1/def" gives ABC and not ABC/DEF.
TEST(PathNormalise, CasesFromTheTable) {
  struct Case {
    const char* in;
    const char* out;  // "<fail>" for -1
  } cases[] = {
      {"cdrom0:\\DATA\\FIELD\\a.bin;1", "DATA/FIELD/A.BIN"},
      {"DATA/FIELD/A.BIN", "DATA/FIELD/A.BIN"},
      {"//data///field//a.bin/", "DATA/FIELD/A.BIN"},
      {"/", ""},
      {"", ""},
      {"host:", ""},
      {"a:b:c", "B:C"},            // only the first ':' ends a prefix
      {"./x/./y", "./X/./Y"},       // "." components stay
      {"x/../y", "<fail>"},
      {"..", "<fail>"},
      {"x/..;1", "<fail>"},        // the version suffix is dropped before the check
      {"x/..a/a..", "X/..A/A.."},  // only a whole ".." component fails
      {"abc;1/def", "ABC"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9T\xC3\xA9"},  // only a to z are raised
  };
  for (const Case& c : cases) EXPECT_EQ(norm(c.in), c.out) << "input: " << c.in;
}

// Checks both sides of the limit: 511 written characters pass and 512 fail. A fix-up by cutting
// the name short would be wrong, because two long names could then become the same key.
TEST(PathNormalise, LengthLimitCountsWrittenCharacters) {
  int rc = 0;
  EXPECT_EQ(norm(std::string(511, 'a'), &rc), std::string(511, 'A'));
  EXPECT_EQ(rc, 0);
  norm(std::string(512, 'a'), &rc);
  EXPECT_EQ(rc, -1);
  // Skipped separators and the prefix do not count; a written trailing '/' does.
  EXPECT_EQ(norm("cd:" + std::string(5, '/') + std::string(511, 'b')), std::string(511, 'B'));
  // A trailing '/' is missing from a successful result, yet it takes a place while the path is
  // written: 511 + 1 = 512 is over the limit. The length is therefore judged before that separator
  // is trimmed.
  norm(std::string(511, 'b') + "/", &rc);
  EXPECT_EQ(rc, -1);
}

// A disc with the same names in several archives and the root.
std::string build_disc() {
  // COMMON is in all four places with different content (d, b, t, r), so a test can tell from a
  // name's archive number or its bytes which copy was found. ROOT.BIN and ONLYBGM exist once, to
  // test the fall through to later archives.
  IsoBuilder inner[3], root;
  inner[0].file("FIELD/A.BIN", "data-a").file("COMMON", "d");
  inner[1].file("TRACK01.ADX", "bgm-1").file("COMMON", "b").file("ONLYBGM", "b2");
  inner[2].file("COMMON", "t");
  root.file("COMMON", "r").file("ROOT.BIN", "root");
  const char* names[3] = {"DATA.CVM", "BGM.CVM", "BTL.CVM"};
  // The order of `names` matters: the tests expect archive numbers 0 for DATA, 1 for BGM and 2 for
  // BTL, with 3 for files of the root itself.
  for (int i = 0; i < 3; ++i) root.file(names[i], build_cvm(inner[i].build()));
  return root.build();
}

// The path space is state of the whole process, reached through free functions, so roots, sources
// or a mount of one test would reach the next. Clearing on both sides also covers a test that
// stopped at a failed ASSERT. The clearing in TearDown comes before `dir_` is destroyed.
class PathSpace : public ::testing::Test {
 protected:
  void SetUp() override { pathspace_clear(); }
  void TearDown() override { pathspace_clear(); }
  std::string disc() { return dir_.write("disc.iso", build_disc()); }
  std::string mkdirs(const std::string& rel) { return dir_.mkdirs(rel); }
  // The archive and name of the entry a path finds ("-" for none).
  std::string lookup(const char* path) {
    VfsLookup l;
    index_lookup(path, &l);
    // A negative entry means not found and must be tested before it is used as an index into the
    // entry array.
    if (l.entry < 0) return "-";
    const DiscIndexEntry& e = disc_index_entries()[l.entry];
    return std::to_string(e.archive) + ":" + e.name;
  }
  // Which root (by label) supplies a normalised path, "-" for none, and the host path.
  std::string supplier(const char* path, std::string* host = nullptr) {
    VfsLookup l;
    // The index lookup has to come first, because host_path needs its entry and selector: with
    // them a path in root form can also be tried under the key of the archive that holds it.
    index_lookup(path, &l);
    char out[kVfsHostPathMax + 1];
    int n = host_path(path, l.entry, l.selector, out);
    // host_path returns the number of the supplying root, or a negative number for none. `out` is
    // copied only in the first case, so a caller's `host` keeps its old value when nothing
    // supplies the path.
    if (n < 0) return "-";
    if (host) *host = out;
    return vfs_root(n)->label;
  }
  TempDir dir_;
};

TEST_F(PathSpace, LookupFollowsSelectorAndArchiveOrder) {
  ASSERT_EQ(vfs_mount(disc().c_str(), nullptr), 0);
  // The number before ':' is the archive. A leading DATA, BGM or BTL selects one archive and is
  // not part of the name inside it: BGM/COMMON finds COMMON in archive 1. COMMO and COMMONX guard
  // against a comparison that stops at the shorter name.
  struct Case {
    const char* path;
    const char* found;
  } cases[] = {
      {"COMMON", "0:COMMON"},  // root form: DATA before BGM, BTL and the root
      {"DATA/COMMON", "0:COMMON"},
      {"BGM/COMMON", "1:COMMON"},
      {"BTL/COMMON", "2:COMMON"},
      {"ONLYBGM", "1:ONLYBGM"},
      {"DATA/ONLYBGM", "-"},  // a selector looks only in its archive
      {"BGM/FIELD/A.BIN", "-"},
      {"FIELD/A.BIN", "0:FIELD/A.BIN"},
      {"ROOT.BIN", "3:ROOT.BIN"},
      {"DATA/ROOT.BIN", "-"},
      {"COMMO", "-"},
      {"COMMONX", "-"},
      {"", "-"},
  };
  for (const Case& c : cases) EXPECT_EQ(lookup(c.path), c.found) << c.path;
}

TEST_F(PathSpace, OverrideFolderMatchesWithoutCaseAndByFullKey) {
  std::string dev = mkdirs("dev/data/Field");
  dir_.write("dev/data/Field/a.bin", "override");
  mkdirs("dev/Root");
  dir_.write("dev/Root/x.TXT", "x");
  // The doubled separator at the end must be trimmed from the stored folder, or the joined host
  // paths compared below would contain it.
  ASSERT_EQ(vfs_mount(disc().c_str(), (dir_.path() + "/dev//").c_str()), 0);
  ASSERT_EQ(vfs_root_count(), 1);
  EXPECT_EQ(std::string(vfs_root(0)->folder), dir_.path() + "/dev");
  struct Case {
    const char* path;
    const char* host;  // relative to the folder, "-" when the folder does not supply it
  } cases[] = {
      {"DATA/FIELD/A.BIN", "data/Field/a.bin"},
      {"FIELD/A.BIN", "data/Field/a.bin"},  // root form found in DATA: tried by its full key
      {"ROOT/X.TXT", "Root/x.TXT"},
      {"ROOT", "Root"},
      {"", ""},  // the folder itself
      {"BGM/FIELD/A.BIN", "-"},
      {"ROOT/Y.TXT", "-"},
      {"ROOT/X.TXT/Z", "-"},
  };
  // FIELD/A.BIN shows why the disc is mounted here: the folder has no Field at its top, but the
  // index finds the name in DATA, so DATA/FIELD/A.BIN is tried and matches data/Field/a.bin. With
  // the selector BGM the same file is not offered. X.TXT/Z fails because a file cannot be walked
  // into.
  for (const Case& c : cases) {
    std::string host;
    std::string who = supplier(c.path, &host);
    if (std::string(c.host) == "-") {
      EXPECT_EQ(who, "-") << c.path;
    } else {
      EXPECT_EQ(who, "developer") << c.path;
      // The empty path stands for the folder itself, so no separator is added for it.
      std::string want = dir_.path() + "/dev" + (*c.host ? std::string("/") + c.host : "");
      EXPECT_EQ(host, want) << c.path;
    }
  }
}

TEST_F(PathSpace, NewestRootWinsAndDeveloperFolderComesLast) {
  // Each folder holds the same name, so only the order of the roots decides who supplies it.
  for (const char* name : {"mod1", "mod2", "dev"}) {
    mkdirs(std::string(name) + "/DATA");
    dir_.write(std::string(name) + "/DATA/COMMON", name);
  }
  dir_.write("mod1/ONLY1", "1");
  dir_.write("dev/DEVONLY", "d");
  ASSERT_EQ(vfs_override_register(dir_.file("mod1").c_str(), "one", nullptr, 0), 0);
  ASSERT_EQ(vfs_override_register(dir_.file("mod2").c_str(), "two", nullptr, 0), 0);
  // Without a developer folder the root registered last wins.
  EXPECT_EQ(supplier("DATA/COMMON"), "two");
  // The mount appends the developer folder behind both mods, at position 2. Since later positions
  // win, last in the list means first in the search.
  ASSERT_EQ(vfs_mount(nullptr, dir_.file("dev").c_str()), 0);
  EXPECT_EQ(disc_index_count(), 0u);  // no image: override folders only
  struct Case {
    const char* path;
    const char* who;
  } cases[] = {{"DATA/COMMON", "developer"}, {"ONLY1", "one"}, {"DEVONLY", "developer"},
               {"MISSING", "-"}};
  // ONLY1 is in neither the developer folder nor "two", so the search must go on down to position
  // 0.
  for (const Case& c : cases) EXPECT_EQ(supplier(c.path), c.who) << c.path;
  EXPECT_EQ(vfs_root(2)->kind, kVfsRootDeveloper);
  EXPECT_EQ(vfs_root(0)->kind, kVfsRootMod);
}

// The hook returns a pointer, so the text built for USER lives in a static string that outlasts
// the call. A null answer means that this root does not supply the path.
const char* map_hook(const char* path, uint64_t user) {
  static std::string answer;
  if (!strcmp(path, "MAPPED")) return "real/file.bin";
  if (!strcmp(path, "ESCAPE")) return "../outside";
  if (!strcmp(path, "ABSOLUTE")) return "/etc/passwd";
  if (!strcmp(path, "USER")) {
    answer = std::to_string(user);
    return answer.c_str();
  }
  return nullptr;
}
// Registration refuses a pair with one hook missing, so this function completes the pair; the
// expectations below use only the mapping.
int list_hook(const char*, VfsRootSink, void*, uint64_t) { return 0; }

TEST_F(PathSpace, MapHookSuppliesWithoutChecksButNeverOutsideTheFolder) {
  VfsRootHooks hooks{map_hook, list_hook};
  // The 42 is handed back to the hook as `user`, which is how USER ends up as the host path "/42"
  // below the folder.
  ASSERT_EQ(vfs_override_register(dir_.path().c_str(), "hooked", &hooks, 42), 0);
  struct Case {
    const char* path;
    const char* host;
  } cases[] = {{"MAPPED", "/real/file.bin"}, {"USER", "/42"}, {"ESCAPE", "-"},
               {"ABSOLUTE", "-"}, {"OTHER", "-"}};
  // Neither real/file.bin nor 42 is created, so their paths show that a mapped answer is taken
  // without looking at the disk. An answer that climbs with ".." or is absolute is refused by its
  // text alone.
  for (const Case& c : cases) {
    std::string host;
    std::string who = supplier(c.path, &host);
    if (std::string(c.host) == "-") {
      EXPECT_EQ(who, "-") << c.path;
    } else {
      EXPECT_EQ(host, dir_.path() + c.host) << c.path;
    }
  }
}

// These four fill the pointers of a virtual source. No expectation depends on what they return.
int v_open(uint64_t, const char*, int64_t*, uint64_t*, char*, size_t, void*) { return 1; }
int v_read(uint64_t, uint64_t, int64_t, void*, size_t) { return 0; }
void v_close(uint64_t, uint64_t) {}
int v_list(uint64_t, const char*, VfsVirtualSink, void*) { return 1; }

TEST_F(PathSpace, RegistrationRules) {
  std::string f = dir_.path();
  VfsRootHooks half{map_hook, nullptr};
  VfsRootHooks none{nullptr, nullptr};
  // Each length is one over its limit: 63 characters of label and 1199 of folder are accepted
  // below.
  std::string long_label(64, 'l');
  std::string long_folder(1200, 'f');
  struct Case {
    const char* what;
    const char* folder;
    const char* label;
    const VfsRootHooks* hooks;
  } refused[] = {
      {"null folder", nullptr, "x", nullptr},    {"empty folder", "", "x", nullptr},
      {"null label", f.c_str(), nullptr, nullptr}, {"empty label", f.c_str(), "", nullptr},
      {"half hooks", f.c_str(), "x", &half},     {"no hooks in a pair", f.c_str(), "x", &none},
      {"long label", f.c_str(), long_label.c_str(), nullptr},
      {"long folder", long_folder.c_str(), "x", nullptr},
  };
  // The count is checked after each refusal, so a registration that fails late cannot leave a
  // half-filled root behind.
  for (const Case& c : refused) {
    EXPECT_EQ(vfs_override_register(c.folder, c.label, c.hooks, 0), -1) << c.what;
    EXPECT_EQ(vfs_root_count(), 0) << c.what;
  }
  // Limits at their edges are accepted; trailing separators are trimmed first.
  std::string edge_folder = std::string(1199, 'f') + "//\\";
  // The folder has 1199 + 3 = 1202 characters as given and fits only after its separators are
  // trimmed, so trimming has to come before the length check.
  EXPECT_EQ(vfs_override_register(edge_folder.c_str(), std::string(63, 'l').c_str(), nullptr, 0), 0);
  EXPECT_EQ(strlen(vfs_root(0)->folder), 1199u);
  // Trimming stops at one separator, so a folder made of separators alone stays the file system
  // root.
  EXPECT_EQ(vfs_override_register("///", "slash", nullptr, 0), 0);
  EXPECT_STREQ(vfs_root(1)->folder, "/");
  // Roots may repeat a folder and a label; only their number is limited.
  while (vfs_root_count() < kVfsMaxRoots)
    ASSERT_EQ(vfs_override_register(f.c_str(), "m", nullptr, 0), 0);
  EXPECT_EQ(vfs_override_register(f.c_str(), "66th", nullptr, 0), -1);
  EXPECT_EQ(vfs_root_count(), kVfsMaxRoots);
  // The developer folder cannot be appended to a full list either; nothing changes.
  EXPECT_EQ(vfs_mount(nullptr, f.c_str()), -1);
  // The failed mount must leave the space unmounted, or the clear on the next line would have no
  // effect.
  EXPECT_FALSE(vfs_mounted());
  vfs_override_clear();
  EXPECT_EQ(vfs_root_count(), 0);

  VfsVirtualSource good{v_open, v_read, v_close, v_list, 7, 0};
  VfsVirtualSource no_list = good;
  no_list.list = nullptr;
  EXPECT_EQ(vfs_virtual_register(nullptr), -1);
  EXPECT_EQ(vfs_virtual_register(&no_list), -1);
  EXPECT_EQ(vfs_virtual(), nullptr);
  // A private fork is allowed at this point, with no virtual source registered and no image open.
  // The same call fails after the registration below.
  EXPECT_EQ(vfs_fork_private(), 0);
  // There is one place for a virtual source, so registering the same one again is refused and the
  // first stays in use.
  EXPECT_EQ(vfs_virtual_register(&good), 0);
  EXPECT_EQ(vfs_virtual_register(&good), -1);
  EXPECT_EQ(vfs_virtual()->user, 7u);
  EXPECT_EQ(vfs_fork_private(), -1);
  // The dormant source has a place of its own: it is empty although the active one is taken, and
  // it too holds a single source.
  EXPECT_EQ(vfs_dormant(), nullptr);
  EXPECT_EQ(vfs_virtual_register_dormant(&good), 0);
  EXPECT_EQ(vfs_virtual_register_dormant(&good), -1);

  // After the mount every registration fails and clearing does nothing.
  ASSERT_EQ(vfs_override_register(f.c_str(), "kept", nullptr, 0), 0);
  ASSERT_EQ(vfs_mount(nullptr, nullptr), 0);
  EXPECT_EQ(vfs_override_register(f.c_str(), "late", nullptr, 0), -1);
  vfs_override_clear();
  EXPECT_EQ(vfs_root_count(), 1);
  // A repeated mount reports success but ignores its arguments. A caller cannot add a folder this
  // way and cannot tell from the result that it was dropped.
  EXPECT_EQ(vfs_mount(nullptr, f.c_str()), 0);  // mounted already: no new root
  EXPECT_EQ(vfs_root_count(), 1);
}

TEST_F(PathSpace, VirtualRegistrationAfterMountFails) {
  VfsVirtualSource good{v_open, v_read, v_close, v_list, 0, 0};
  ASSERT_EQ(vfs_mount(nullptr, nullptr), 0);
  // Both places are still empty here, so the refusals come from the mount and not from a source
  // already registered.
  EXPECT_EQ(vfs_virtual_register(&good), -1);
  EXPECT_EQ(vfs_virtual_register_dormant(&good), -1);
  EXPECT_EQ(vfs_virtual(), nullptr);
}

TEST_F(PathSpace, FailedImageLeavesRootsAsBefore) {
  ASSERT_EQ(vfs_override_register(dir_.path().c_str(), "mod", nullptr, 0), 0);
  // 40000 bytes reach past sector 16 (bytes 32768 to 34815), where ISO 9660 keeps its first volume
  // descriptor, but hold no valid one.
  std::string bad = dir_.write("bad.iso", std::string(40000, 'x'));
  ::testing::internal::CaptureStderr();
  // The call also names a developer folder. The count of 1 below shows that this folder is not
  // left in the list when the image fails.
  EXPECT_EQ(vfs_mount(bad.c_str(), dir_.path().c_str()), -1);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(vfs_root_count(), 1);
  EXPECT_FALSE(vfs_mounted());
  // The same call with a good image works, so a failed mount can be retried: one mod plus the
  // developer folder makes 2.
  EXPECT_EQ(vfs_mount(disc().c_str(), dir_.path().c_str()), 0);
  EXPECT_EQ(vfs_root_count(), 2);
}

TEST_F(PathSpace, ForbiddenDisc) {
  ASSERT_EQ(vfs_source_forbid_disc(), 0);
  EXPECT_TRUE(disc_index_forbidden());
  // The ban covers an image named outright in the call, while a mount of folders alone still
  // works.
  EXPECT_EQ(vfs_mount(disc().c_str(), nullptr), -1);
  EXPECT_FALSE(vfs_mounted());
  EXPECT_EQ(vfs_mount(nullptr, dir_.path().c_str()), 0);
  EXPECT_EQ(vfs_source_forbid_disc(), -1);  // mounted

  pathspace_clear();
  // This mount succeeds only because pathspace_clear also lifted the ban.
  ASSERT_EQ(vfs_mount(disc().c_str(), nullptr), 0);
  EXPECT_EQ(vfs_source_forbid_disc(), -1);  // an image is open
  EXPECT_FALSE(disc_index_forbidden());
  EXPECT_EQ(vfs_fork_private(), -1);
}

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv {
 public:
  // `name_` keeps the caller's pointer, so the name must outlive the object; the tests pass
  // literals. The old value is copied, since setenv may invalidate the pointer that getenv
  // returned.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = getenv(name);
    // `had_` tells a variable that was unset from one that was set to an empty value, so each
    // returns to its own state.
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  // Runs when an ASSERT leaves the test early too, and undoes later changes to the same variable,
  // such as the second setenv of QZPC_ISO in the next test.
  ~ScopedEnv() {
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_;
  std::string old_;
};

TEST_F(PathSpace, PreparedSelectionBindsTheMount) {
  std::string iso = disc();
  std::string dev = mkdirs("dev");
  ScopedEnv e1("QZPC_ISO", iso), e2("QZPC_OVERRIDE_DIR", dev);
  // Before the preparation the selection is read from the environment; the preparation then fixes
  // it.
  EXPECT_STREQ(vfs_source_selected_iso(), iso.c_str());
  ASSERT_EQ(vfs_source_prepare_selected(), 0);
  EXPECT_EQ(vfs_source_forbid_disc(), -1);  // prepared
  DiscIdentity id;
  EXPECT_EQ(vfs_source_disc_identity(nullptr), -1);
  ASSERT_EQ(vfs_source_disc_identity(&id), 0);
  EXPECT_EQ(id.size, static_cast<decltype(id.size)>(build_disc().size()));
  // The environment no longer counts once prepared.
  setenv("QZPC_ISO", "/elsewhere.iso", 1);
  EXPECT_STREQ(vfs_source_selected_iso(), iso.c_str());
  // A mount of other sources than the prepared ones fails and changes nothing.
  EXPECT_EQ(vfs_mount(iso.c_str(), nullptr), -1);
  // Both halves of the prepared pair are checked: the call above leaves out the folder, this one
  // the image.
  EXPECT_EQ(vfs_mount(nullptr, dev.c_str()), -1);
  EXPECT_EQ(vfs_root_count(), 0);
  EXPECT_FALSE(vfs_mounted());
  ASSERT_EQ(vfs_source_mount_selected(), 0);
  EXPECT_TRUE(vfs_mounted());
  EXPECT_EQ(vfs_root_count(), 1);
  EXPECT_GT(disc_index_count(), 0u);
}

TEST_F(PathSpace, ChangedImageAfterPreparationFails) {
  std::string iso = disc();
  ScopedEnv e1("QZPC_ISO", iso), e2("QZPC_OVERRIDE_DIR", "");
  ASSERT_EQ(vfs_source_prepare_selected(), 0);
  {
    // Appending keeps the path and the file itself, so only a comparison of recorded properties
    // such as the size can notice the change.
    FILE* f = fopen(iso.c_str(), "ab");  // same file, now longer
    ASSERT_NE(f, nullptr);
    fputs("more", f);
    fclose(f);
  }
  // A second preparation is not a plain "done already": it looks at the image again and fails, and
  // so does the mount.
  EXPECT_EQ(vfs_source_prepare_selected(), -1);
  EXPECT_EQ(vfs_source_mount_selected(), -1);
  EXPECT_FALSE(vfs_mounted());
}

TEST_F(PathSpace, SelectionWithoutImage) {
  ScopedEnv e1("QZPC_ISO", ""), e2("QZPC_OVERRIDE_DIR", "");
  EXPECT_EQ(vfs_source_selected_iso(), nullptr);
  DiscIdentity id;
  // The result 1 means that no image is selected, apart from 0 for an identity filled in and -1
  // for a null argument.
  EXPECT_EQ(vfs_source_disc_identity(&id), 1);
  ASSERT_EQ(vfs_source_mount_selected(), 0);
  EXPECT_EQ(vfs_root_count(), 0);
  EXPECT_EQ(vfs_source_prepare_selected(), 0);  // prepared already, no image open
}

TEST_F(PathSpace, ForbiddenDiscHidesTheSelectedImage) {
  ScopedEnv e1("QZPC_ISO", disc()), e2("QZPC_OVERRIDE_DIR", "");
  ASSERT_EQ(vfs_source_forbid_disc(), 0);
  // The variable names a real image, but the ban wins: the selection reads as if there were none,
  // and the mount below succeeds with an empty index instead of failing.
  EXPECT_EQ(vfs_source_selected_iso(), nullptr);
  DiscIdentity id;
  EXPECT_EQ(vfs_source_disc_identity(&id), 1);
  ASSERT_EQ(vfs_source_mount_selected(), 0);
  EXPECT_EQ(disc_index_count(), 0u);
}

// The string has the asked length even when the read fails, so callers must look at `rc` and not
// at the size.
std::string plan_bytes(VfsPlan* plan, int64_t offset, size_t length, int* rc) {
  std::string out(length, '\0');
  *rc = vfs_source_plan_read_at(plan, offset, out.data(), length);
  return out;
}

// A name of the developer folder that holds a pipe, a terminal or a device gives no plan, where
// the open of a pipe waited for a writer for good. Each runs in a child bounded by an alarm.
TEST_F(PathSpace, ADeveloperNameThatIsNoFileGivesNoPlan) {
  const std::string iso = disc();
  mkdirs("dev/Bgm");
  ScopedEnv e1("QZPC_ISO", iso), e2("QZPC_OVERRIDE_DIR", dir_.file("dev"));
  for (const NotAFileKind& k : kNotAFiles) {
    SCOPED_TRACE(k.what);
    const NotAFileAt odd(dir_.file("dev/Bgm/odd.adx"), k.kind);
    ASSERT_TRUE(odd.ok());
    // The child returns 0 for a refusal that also left `plan` null, whichever error code it was.
    // If the call blocks, the alarm (signal 14) ends only the child, and the loop goes on to the
    // next kind.
    EXPECT_EQ(run_bounded_in_child([&] {
                VfsPlan* plan = nullptr;
                return vfs_source_plan_acquire(2, "BGM/ODD.ADX", &plan) != 0 && !plan ? 0 : 1;
              }),
              0)
        << "1: a plan; 128 + 14: it waited";
  }
}

TEST_F(PathSpace, PlansReadTheirSourceAndCheckIdentity) {
  std::string iso = disc();
  mkdirs("dev/data/field");
  std::string a = dir_.write("dev/data/field/a.bin", "developer-a");
  mkdirs("dev/Bgm");
  dir_.write("dev/Bgm/track01.adx", "dev-track");
  ScopedEnv e1("QZPC_ISO", iso), e2("QZPC_OVERRIDE_DIR", dir_.file("dev"));
  // Kind 0 reads from the disc and kind 2 from the developer folder; kind 1 is refused. An `rc` of
  // 1 means the source lacks the path, and -1 that the request itself is not valid.
  struct Case {
    int kind;
    const char* path;
    int rc;
    const char* bytes;  // whole content when supplied
    const char* key;
  } cases[] = {
      {0, "field/a.bin;1", 0, "data-a", "DATA/FIELD/A.BIN"},
      {0, "cdrom0:\\BGM\\COMMON", 0, "b", "BGM/COMMON"},
      {0, "ROOT.BIN", 0, "root", "ROOT.BIN"},
      {0, "MISSING", 1, nullptr, nullptr},
      {2, "FIELD/A.BIN", 0, "developer-a", "DATA/FIELD/A.BIN"},  // by the full key
      {2, "BGM/TRACK01.ADX", 0, "dev-track", "BGM/TRACK01.ADX"},
      {2, "ROOT.BIN", 1, nullptr, nullptr},
      {2, "NOWHERE", 1, nullptr, nullptr},
      {1, "ROOT.BIN", -1, nullptr, nullptr},
      {0, "/", -1, nullptr, nullptr},
      {0, "A/../B", -1, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    VfsPlan* plan = nullptr;
    EXPECT_EQ(vfs_source_plan_acquire(c.kind, c.path, &plan), c.rc) << c.path;
    if (c.rc != 0) {
      EXPECT_EQ(plan, nullptr);
      continue;
    }
    ASSERT_NE(plan, nullptr);
    const VfsPlanInfo* info = vfs_source_plan_info(plan);
    EXPECT_EQ(info->kind, c.kind);
    // The plan is named by its full key, not by the path asked for: "field/a.bin;1" becomes
    // DATA/FIELD/A.BIN.
    EXPECT_STREQ(info->name, c.key);
    EXPECT_EQ(info->size, static_cast<int64_t>(strlen(c.bytes)));
    int rc = 0;
    EXPECT_EQ(plan_bytes(plan, 0, strlen(c.bytes), &rc), c.bytes) << c.path;
    EXPECT_EQ(rc, 0);
    // Starting one byte in with the full length runs one byte over: for "root", 1 + 4 = 5 of 4
    // bytes. Such a range fails as a whole instead of giving a short read.
    EXPECT_EQ(plan_bytes(plan, 1, strlen(c.bytes), &rc).size(), strlen(c.bytes));
    EXPECT_EQ(rc, -1) << "a range past the end";
    // An empty read exactly at the end is in range and needs no buffer, while a negative offset
    // fails even with no bytes to read.
    EXPECT_EQ(vfs_source_plan_read_at(plan, info->size, nullptr, 0), 0);
    EXPECT_EQ(vfs_source_plan_read_at(plan, -1, nullptr, 0), -1);
    vfs_source_plan_release(plan);
  }
  EXPECT_EQ(vfs_source_plans_alive(), 0);

  // Reference counting; a held plan pointer refuses a second acquisition.
  VfsPlan* plan = nullptr;
  ASSERT_EQ(vfs_source_plan_acquire(2, "DATA/FIELD/A.BIN", &plan), 0);
  // The refusal protects the reference already held in `plan`, which would be lost if it were
  // overwritten.
  EXPECT_EQ(vfs_source_plan_acquire(2, "DATA/FIELD/A.BIN", &plan), -1);
  EXPECT_EQ(vfs_source_plan_retain(plan), 0);
  EXPECT_EQ(vfs_source_plan_info(plan)->references, 2u);
  vfs_source_plan_release(plan);
  // The count is of plans, not references: one of two references is gone and the plan still lives.
  EXPECT_EQ(vfs_source_plans_alive(), 1);
  // A file renamed over the path leaves the plan on its pinned file; a file rewritten in place
  // makes reads fail.
  std::string replacement = dir_.write("new.bin", "other-bytes");
  // Old and new content are both 11 bytes long, so the size cannot tell them apart; reading
  // "developer" shows that the plan still uses the first file.
  ASSERT_EQ(rename(replacement.c_str(), a.c_str()), 0);
  int rc = 0;
  EXPECT_EQ(plan_bytes(plan, 0, 9, &rc), "developer");
  EXPECT_EQ(rc, 0);
  vfs_source_plan_release(plan);
  plan = nullptr;
  // This plan pins the file that was renamed into place, so the rewrite below changes the very
  // file it reads.
  ASSERT_EQ(vfs_source_plan_acquire(2, "DATA/FIELD/A.BIN", &plan), 0);
  dir_.write("dev/data/field/a.bin", "rewritten in place");
  plan_bytes(plan, 0, 4, &rc);
  EXPECT_EQ(rc, -1);
  vfs_source_plan_release(plan);
  EXPECT_EQ(vfs_source_plans_alive(), 0);
  EXPECT_EQ(vfs_source_plan_retain(nullptr), -1);
  EXPECT_EQ(vfs_source_plan_info(nullptr), nullptr);
  vfs_source_plan_release(nullptr);

  // At most 64 alive; none after the mount.
  std::vector<VfsPlan*> held(kVfsMaxPlans, nullptr);
  // The slots must start out null, because an acquisition refuses a pointer already set. Plans for
  // the same path are not shared: each one counts towards the limit.
  for (VfsPlan*& p : held) ASSERT_EQ(vfs_source_plan_acquire(0, "COMMON", &p), 0);
  VfsPlan* extra = nullptr;
  EXPECT_EQ(vfs_source_plan_acquire(0, "COMMON", &extra), -1);
  ASSERT_EQ(vfs_source_mount_selected(), 0);
  // Frees a place first, so the refusal that follows is due to the mount and not to the limit.
  vfs_source_plan_release(held[0]);
  EXPECT_EQ(vfs_source_plan_acquire(0, "COMMON", &extra), -1);
  EXPECT_EQ(plan_bytes(held[1], 0, 1, &rc), "d");  // plans outlive the mount
  // Starts at 1 because held[0] was released above; a second release would drop a reference that
  // is no longer held.
  for (size_t i = 1; i < held.size(); ++i) vfs_source_plan_release(held[i]);
  EXPECT_EQ(vfs_source_plans_alive(), 0);
}

}  // namespace
