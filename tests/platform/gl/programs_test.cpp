// The program cache's prune at the first build after a GL load: a folder of this driver's files
// is emptied only when more than 96 of them are found.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "child.h"
#include "gl_test_env.h"
#include "not_a_file.h"
#include "platform/gl/programs.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

const char kVertex[] =
    "void main() {\n    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
    "    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n}\n";
const char kFragment[] = "out vec4 o;\nvoid main() { o = vec4(0.25, 0.5, 0.75, 1.0); }\n";

size_t entries(const std::string& dir) {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator(dir)) n += e.is_regular_file();
  return n;
}

void empty_folder(const std::string& dir) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);
}

// Builds the test's program and tells whether it came from the cache.
bool build_loads_it() {
  testing::internal::CaptureStderr();
  const uint32_t p = qzgl_gl_build_program(kVertex, kFragment, "prune test");
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(p, 0u) << log;
  qzgl_glDeleteProgram(p);
  return log.find("qzgl: prune test program loaded from the binary cache") != std::string::npos;
}

class ProgramCachePrune : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_test_open_context());
    if (const char* v = getenv("QZPC_PROGCACHE")) saved_ = v, had_ = true;
    unsetenv("QZPC_PROGCACHE");
    char folder[600];
    ASSERT_TRUE(qzgl_cache_folder(folder, sizeof folder));
    dir_ = folder;
  }
  void TearDown() override {
    if (!dir_.empty()) empty_folder(dir_);
    if (had_) setenv("QZPC_PROGCACHE", saved_.c_str(), 1);
    qzgl_progcache_undecided();
  }
  std::string dir_, saved_;
  bool had_ = false;
};

TEST_F(ProgramCachePrune, ThisDriversFilesAreAllRemovedOnlyWhenMoreThan96AreFound) {
  const struct {
    int planted;  // beside the file of the first build
    bool kept;
  } cases[] = {{96, false}, {95, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.planted);
    empty_folder(dir_);
    qzgl_progcache_undecided();
    build_loads_it();
    if (qzgl_progcache_state() != 1) GTEST_SKIP() << "no program cache on this driver";
    ASSERT_EQ(entries(dir_), 1u);
    const std::string prefix = qzgl_progcache_prefix();
    for (int i = 0; i < c.planted; ++i) std::ofstream(dir_ + prefix + "-planted" + std::to_string(i) + ".bin") << "x";
    // The next GL load decides the cache again and prunes at its first build.
    qzgl_progcache_undecided();
    EXPECT_EQ(build_loads_it(), c.kept);
    EXPECT_EQ(entries(dir_), c.kept ? size_t(c.planted) + 1 : 1u);
  }
}

}  // namespace

// A cache file's name, or its temporary name, holding a pipe, a terminal or a device: the read
// finds no cache file and the write makes a file, where each open of a pipe waited for good (and
// a terminal's read for a line). Each runs in a child bounded by an alarm.
TEST(ProgramCacheFiles, ANameThatIsNoFileIsNoWait) {
  TempDir dir;
  const std::string path = dir / "0123abcd-probes.bin";
  const std::string bytes = "QZPB cache bytes";
  for (const NotAFileKind& k : kNotAFiles) {
    SCOPED_TRACE(k.what);
    {
      const NotAFileAt odd(path, k.kind);
      ASSERT_TRUE(odd.ok());
      EXPECT_EQ(run_bounded_in_child([&] {
                  std::vector<uint8_t> file;
                  return qzgl_read_file(path.c_str(), file) ? 1 : 0;
                }),
                0)
          << "1: read as a cache file; 128 + 14: it waited";
    }
    {
      const NotAFileAt odd(path + ".tmp", k.kind);
      ASSERT_TRUE(odd.ok());
      EXPECT_EQ(run_bounded_in_child([&] { return qzgl_write_replace(path.c_str(), bytes.data(), bytes.size()); }), 0)
          << "-1: refused; 128 + 14: it waited";
    }
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      ADD_FAILURE() << "the cache file is no file";
      unlink(path.c_str());
      continue;
    }
    EXPECT_EQ(read_file(path), bytes);
    unlink(path.c_str());
  }
}
