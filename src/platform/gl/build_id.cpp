// Build identity; the revision header is written by the build from the source tree.
#include "platform/gl/build_id.h"

#include <cstdio>

#include "qz_build_revision.h"

namespace {
// Turns the build's revision macros into the strings and the flag that identify this build, with
// the short id cut from the full revision at compile time.
constexpr char kCommit[] = QZ_BUILD_COMMIT;
// The 41st byte is the terminating zero.
static_assert(sizeof kCommit == 41, "the revision is 40 hex digits");
constexpr char kId[13] = {kCommit[0], kCommit[1], kCommit[2], kCommit[3], kCommit[4],  kCommit[5], kCommit[6],
                          kCommit[7], kCommit[8], kCommit[9], kCommit[10], kCommit[11], 0};
}  // namespace

const char* qz_build_version() { return "v0.3.0"; }
const char* qz_build_id() { return kId; }
const char* qz_build_commit() { return kCommit; }
int qz_build_dirty() { return QZ_BUILD_DIRTY; }

// A null or empty buffer is left alone; a short one gets a truncated line that snprintf still
// terminates.
void qz_build_describe(char* out, size_t size) {
  if (!out || size == 0) return;
  const char* release = qz_build_version();
  snprintf(out, size, "Vantrel %s (commit %s)", release && *release ? release : "(a build between releases)",
           qz_build_id());
}
