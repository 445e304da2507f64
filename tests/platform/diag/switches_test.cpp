// The diagnostics' on/off switches, decided once per process: each case runs in a child.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/diag/diag.h"
#include "player_run_env.h"
#include "temp_dir.h"

namespace {

// In a child working in `folder` (when given), where a switch's value that names a file puts it.
int decide_in_child(int (*decide)(), const char* name, const char* value, bool player_run,
                    const char* folder = nullptr) {
  pid_t pid = fork();
  if (pid == 0) {
    if (folder && chdir(folder) != 0) _exit(99);
    if (value) setenv(name, value, 1);
    else unsetenv(name);
    if (player_run) {
      for (const std::string& v : testing_run_variables()) unsetenv(v.c_str());
    } else {
      setenv("QZPC_HIDDEN_WINDOW", "1", 1);
    }
    _exit(decide());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DiagnosticsSwitch, FirstCharacterOrThePlayerRunDecides) {
  struct Case {
    const char* value;
    bool player_run;
    int active;
  };
  const Case cases[] = {
      {"0", true, 0},  {"0ff", true, 0}, {"1", false, 1}, {"12", false, 1},
      {nullptr, true, 1}, {nullptr, false, 0}, {"", true, 1}, {"yes", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.value ? c.value : "(unset)") << " player=" << c.player_run);
    EXPECT_EQ(decide_in_child(qzdiag_active, "QZPC_DIAG", c.value, c.player_run), c.active);
  }
}

TEST(LatencyTraceSwitch, OffWhenUnsetEmptyOrZero) {
  struct Case {
    const char* value;
    int on;
  };
  // A value other than these names the trace's file: the children make theirs in this folder.
  TempDir dir;
  const std::string absolute = dir / "lat.csv";
  for (const Case& c : {Case{nullptr, 0}, Case{"", 0}, Case{"0", 0}, Case{"1", 1}, Case{"00", 1},
                        Case{absolute.c_str(), 1}}) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    EXPECT_EQ(decide_in_child(qzlat_enabled, "QZPC_LATENCY_TRACE", c.value, true, dir.path().c_str()), c.on);
  }
}

}  // namespace
