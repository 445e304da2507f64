// The disc worker thread: its switch, positioned-read check, submission order, ready waits and
// failed reads. The switch is read once per process, so each case runs in a fresh one.
#include "platform/disc/disc_worker.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstring>
#include <string>
#include <vector>

#include "../runtime/kernel_test_helpers.h"
#include "temp_dir.h"
#include "vfs_test_disc.h"

namespace {

// Whether a thread of this process is named `name`.
bool thread_named(const std::string& name) {
  DIR* d = opendir("/proc/self/task");
  if (!d) return false;
  bool found = false;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::string comm = read_file(std::string("/proc/self/task/") + e->d_name + "/comm");
    if (comm == name + "\n") found = true;
  }
  closedir(d);
  return found;
}

void switched_off_scenario() {
  TempDir dir;
  FILE* f = fopen(dir.write("f.bin", "abc").c_str(), "rb");
  CHILD_CHECK(f);
  KT_CHECK_EQ(qz_io_available(f), 0);
  fclose(f);
}

TEST(DiscWorker, ValuesStartingWithZeroSwitchItOff) {
  for (const char* value : {"0", "0x1", "00"}) {
    SCOPED_TRACE(value);
    kt_test::ScopedEnv env(kt_test::ScopedEnv::Vars{{"QZPC_IO_WORKER", value}});
    KT_IN_FRESH_PROCESS(switched_off_scenario());
  }
}

void available_scenario() {
  TempDir dir;
  FILE* f = fopen(dir.write("f.bin", "abc").c_str(), "rb");
  CHILD_CHECK(f);
  KT_CHECK_EQ(qz_io_available(f), 1);
  KT_CHECK_EQ(qz_io_available(nullptr), 0);
  char bytes[8] = "memory";
  FILE* mem = fmemopen(bytes, sizeof bytes, "rb");  // no descriptor: no positioned read
  CHILD_CHECK(mem);
  KT_CHECK_EQ(qz_io_available(mem), 0);
  fclose(mem);
  fclose(f);
}

TEST(DiscWorker, OnWhenUnsetOrNotZeroAndOnlyForFilesWithPositionedReads) {
  for (const char* value : {static_cast<const char*>(nullptr), "1", "yes", ""}) {
    SCOPED_TRACE(value ? value : "(unset)");
    kt_test::ScopedEnv env(kt_test::ScopedEnv::Vars{{"QZPC_IO_WORKER", value}});
    KT_IN_FRESH_PROCESS(available_scenario());
  }
}

void order_scenario() {
  const std::string data = test_pattern(64 * 1024, 5);
  TempDir dir;
  FILE* f = fopen(dir.write("f.bin", data).c_str(), "rb");
  CHILD_CHECK(f);
  KT_CHECK_EQ(qz_io_submit(f, 0, 0) == nullptr, 1);
  constexpr int kJobs = 16;
  std::vector<QzIoJob*> jobs;
  for (int i = 0; i < kJobs; ++i) jobs.push_back(qz_io_submit(f, i * 4000u, 3000 + i));
  for (QzIoJob* j : jobs) CHILD_CHECK(j != nullptr);
  // The last job done means every earlier one is done: they all count as ready waits.
  std::vector<char> out(4000);
  KT_CHECK_EQ(qz_io_finish(jobs[kJobs - 1], out.data()), 0);
  CHILD_CHECK(memcmp(out.data(), data.data() + (kJobs - 1) * 4000, 3000 + kJobs - 1) == 0);
  KT_CHECK_EQ(thread_named("qz disc io"), 1);  // named before it took its first job
  uint64_t queued = 0, ready = 0, waited = 0;
  qz_io_counters(&queued, &ready, &waited);
  const uint64_t ready_before = ready;
  for (int i = 0; i < kJobs - 1; ++i) {
    std::fill(out.begin(), out.end(), 0);
    KT_CHECK_EQ(qz_io_finish(jobs[i], out.data()), 0);
    CHILD_CHECK(memcmp(out.data(), data.data() + i * 4000, 3000 + i) == 0);
    KT_CHECK_EQ(out[3000 + i], 0);  // nothing beyond the job's size
  }
  qz_io_counters(&queued, &ready, &waited);
  KT_CHECK_EQ(queued, kJobs);
  KT_CHECK_EQ(ready - ready_before, kJobs - 1);

  // A freed job is not a measured wait.
  QzIoJob* j = qz_io_submit(f, 0, 10);
  CHILD_CHECK(j);
  qz_io_free(j);
  qz_io_free(nullptr);
  uint64_t ready_after = 0;
  qz_io_counters(&queued, &ready_after, &waited);
  KT_CHECK_EQ(queued, kJobs + 1);
  KT_CHECK_EQ(ready_after, ready);

  // A read past the end fails and copies nothing.
  QzIoJob* bad = qz_io_submit(f, data.size() - 10, 20);
  CHILD_CHECK(bad);
  std::fill(out.begin(), out.end(), 'z');
  KT_CHECK_EQ(qz_io_finish(bad, out.data()), -1);
  KT_CHECK_EQ(out[0], 'z');
  fclose(f);
}

TEST(DiscWorker, JobsCompleteInSubmissionOrder) {
  kt_test::ScopedEnv env(kt_test::ScopedEnv::Vars{{"QZPC_IO_WORKER", nullptr}});
  KT_IN_FRESH_PROCESS(order_scenario());
}

}  // namespace
