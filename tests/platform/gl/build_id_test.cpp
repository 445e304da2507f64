#include "platform/gl/build_id.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "run_program.h"

namespace {

TEST(BuildIdentity, RevisionComesFromTheSourceTree) {
  const std::string commit = qz_build_commit();
  ASSERT_EQ(commit.size(), 40u);
  EXPECT_EQ(commit.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(std::string(qz_build_id()), commit.substr(0, 12));
  EXPECT_STREQ(qz_build_version(), "v0.3.0");

  RunResult git = run_program("git", {"-C", VANTREL_SOURCE_DIR, "rev-parse", "HEAD"});
  if (git.exit_code != 0) GTEST_SKIP() << "the sources are not a git checkout";
  // The commit the build was made at: the tree's own, or one before it when a commit came after
  // the build.
  RunResult known = run_program("git", {"-C", VANTREL_SOURCE_DIR, "cat-file", "-t", commit});
  EXPECT_EQ(known.out, "commit\n") << commit << " is no commit of the source tree: " << known.err;
  RunResult before = run_program("git", {"-C", VANTREL_SOURCE_DIR, "merge-base", "--is-ancestor", commit, "HEAD"});
  EXPECT_EQ(before.exit_code, 0) << commit << " is not HEAD (" << git.out << ") or before it";
}

}  // namespace
