#include "platform/os/profiler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/os/crash.h"
#include "sanitizer_skip.h"

// A loop with known bounds for the sampled thread to spin in: it keeps the given frame pointer in
// rbp, runs on the given stack (0: the current one; one word is pushed there first), stores its
// stack pointer in *sp_seen and spins until *stop is nonzero.
extern "C" void qz_profiler_test_spin(const volatile uint32_t* stop, uintptr_t fp, uintptr_t stack_top,
                                      uintptr_t* sp_seen);
extern "C" const char qz_profiler_test_loop[];
extern "C" const char qz_profiler_test_loop_end[];
asm(R"(
  .pushsection .text
  .globl qz_profiler_test_spin
  .hidden qz_profiler_test_spin
  .type qz_profiler_test_spin, @function
qz_profiler_test_spin:
  pushq %rbp
  pushq %rbx
  movq %rsp, %rbx
  testq %rdx, %rdx
  jz 1f
  movq %rdx, %rsp
  pushq $0
1:
  movq %rsi, %rbp
  movq %rsp, (%rcx)
  .globl qz_profiler_test_loop
  .hidden qz_profiler_test_loop
qz_profiler_test_loop:
  pause
  cmpl $0, (%rdi)
  je qz_profiler_test_loop
  .globl qz_profiler_test_loop_end
  .hidden qz_profiler_test_loop_end
qz_profiler_test_loop_end:
  movq %rbx, %rsp
  popq %rbx
  popq %rbp
  ret
  .size qz_profiler_test_spin, .-qz_profiler_test_spin
  .popsection
)");

namespace {

constexpr int kRate = 1000;
constexpr int kMaxSamples = 16;

struct Sample {
  uintptr_t ip, sp, fp, stack_end;
};

// What one scenario's sample callbacks record. The callback runs on the sampler thread while the
// sampled thread waits, and touches only this record's atomics and arrays.
struct Recorder {
  std::atomic<uint32_t> stop{0};
  int wanted = 8;  // samples in the loop before the callback stops the spin (0: the test stops it)
  std::atomic<int> count{0};
  Sample samples[kMaxSamples] = {};
  std::atomic<int> any_samples{0};   // every sample, wherever the thread was
  int wake_fd = -1;                   // written once after 3 samples (the blocked-read scenario)
  // Code queries made inside the callback: the answer for probe + 8 under each generation.
  uintptr_t probe = 0;
  std::atomic<int> probe_generation{0};
  std::atomic<int> answered_generation{0};
  bool answers[4] = {};
  bool loop_code = false, data_code = true;
};

std::atomic<Recorder*> active{nullptr};
const int data_object[4] = {1, 2, 3, 4};

void on_sample(uintptr_t ip, uintptr_t sp, uintptr_t fp, uintptr_t stack_end) {
  Recorder* r = active.load(std::memory_order_acquire);
  if (!r) return;
  int any = r->any_samples.fetch_add(1) + 1;
  if (r->wake_fd >= 0 && any == 3) {
    char byte = 'w';
    EXPECT_EQ(write(r->wake_fd, &byte, 1), 1);
  }
  if (r->stop.load() != 0) return;
  const auto loop = reinterpret_cast<uintptr_t>(qz_profiler_test_loop);
  const auto loop_end = reinterpret_cast<uintptr_t>(qz_profiler_test_loop_end);
  if (ip < loop || ip >= loop_end) return;
  if (r->probe) {
    int generation = r->probe_generation.load(std::memory_order_acquire);
    if (generation > r->answered_generation.load() && generation < 4) {
      r->answers[generation] = qz_os_code_readable(r->probe + 8);
      r->loop_code = qz_os_code_readable(loop + 8);
      r->data_code = qz_os_code_readable(reinterpret_cast<uintptr_t>(data_object) + 8);
      r->answered_generation.store(generation, std::memory_order_release);
    }
  }
  int n = r->count.load();
  if (n < kMaxSamples) {
    r->samples[n] = {ip, sp, fp, stack_end};
    r->count.store(n + 1);
  }
  if (r->wanted && n + 1 >= r->wanted) r->stop.store(1);
}

// The thread being sampled: it starts the sampler on itself once (one sampler per process, which
// runs until the process ends) and then runs whatever the tests hand it.
class SampledThread {
 public:
  static SampledThread& get() {
    static SampledThread* thread = new SampledThread;  // never destroyed: the sampler outlives tests
    return *thread;
  }

  int start_result() const { return start_result_; }
  int start_errno() const { return start_errno_; }
  QzStackBounds own_bounds() const { return own_bounds_; }

  // Runs job on the sampled thread with recorder active; false when it did not finish in time.
  bool run(Recorder* recorder, std::function<void()> job) {
    std::unique_lock lock(mutex_);
    recorder_ = recorder;
    job_ = std::move(job);
    ++requested_;
    wake_.notify_all();
    return done_.wait_for(lock, std::chrono::seconds(60), [&] { return finished_ == requested_; });
  }

 private:
  SampledThread() {
    std::thread([this] { main(); }).detach();
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return started_; });
  }

  void main() {
    qz_os_thread_signal_stack();
    own_bounds_ = qz_os_stack_bounds();
    start_result_ = qz_os_profile_start(kRate, on_sample);
    start_errno_ = errno;
    std::unique_lock lock(mutex_);
    started_ = true;
    done_.notify_all();
    for (;;) {
      wake_.wait(lock, [&] { return requested_ != finished_; });
      Recorder* recorder = recorder_;
      std::function<void()> job = std::move(job_);
      lock.unlock();
      // Set and cleared here, on the sampled thread: no callback can be running meanwhile.
      active.store(recorder, std::memory_order_release);
      job();
      active.store(nullptr, std::memory_order_release);
      lock.lock();
      ++finished_;
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  bool started_ = false;
  int start_result_ = -1, start_errno_ = 0;
  QzStackBounds own_bounds_{};
  Recorder* recorder_ = nullptr;
  std::function<void()> job_;
  uint64_t requested_ = 0, finished_ = 0;
};

class Profiler : public ::testing::Test {
 protected:
  void SetUp() override {
    SampledThread& t = SampledThread::get();
    ASSERT_EQ(t.start_result(), 0) << strerror(t.start_errno());
  }
};

// A private stack: one guard page below `pages` read-write pages and one guard page above, so that
// the read-write part is a mapping of its own.
class MappedStack {
 public:
  explicit MappedStack(size_t pages) : page_(static_cast<size_t>(getpagesize())), pages_(pages) {
    size_t total = (pages + 2) * page_;
    base_ = static_cast<char*>(mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    EXPECT_NE(base_, MAP_FAILED);
    EXPECT_EQ(mprotect(low_ptr(), pages * page_, PROT_READ | PROT_WRITE), 0);
  }
  ~MappedStack() { munmap(base_, (pages_ + 2) * page_); }
  char* low_ptr() const { return base_ + page_; }
  uintptr_t low() const { return reinterpret_cast<uintptr_t>(low_ptr()); }
  uintptr_t top() const { return low() + pages_ * page_; }

 private:
  size_t page_, pages_;
  char* base_;
};

TEST(ProfilerInterval, RateGivesWholeMilliseconds) {
  struct Case {
    int rate;
    uint32_t ms;
  } cases[] = {{0, 1}, {-5, 1}, {5000, 1}, {1001, 1}, {1000, 1}, {999, 1}, {501, 1}, {500, 2},
               {199, 5}, {3, 333}, {2, 500}, {1, 1000}};
  for (const Case& c : cases) EXPECT_EQ(qz_os_profile_interval_ms(c.rate), c.ms) << "rate " << c.rate;
}

TEST_F(Profiler, StartRefusesNullCallbackAndSecondSampler) {
  errno = 0;
  EXPECT_EQ(qz_os_profile_start(100, nullptr), -1);
  EXPECT_EQ(errno, EINVAL);
  errno = 0;
  EXPECT_EQ(qz_os_profile_start(100, on_sample), -1) << "one sampler per process";
  EXPECT_EQ(errno, EBUSY);
}

struct StackCase {
  const char* name;
  size_t mapped_pages;   // 0: the thread's own stack
  size_t record_pages;   // stack record set over the lowest pages of the mapping (0: none)
};

// The sampled registers are the interrupted thread's, and the stack end follows its stack record
// when that covers the stack pointer (as a coroutine switch sets it), else the mapping's end.
TEST_F(Profiler, SamplesCarryTheInterruptedRegistersAndStackEnd) {
  const StackCase cases[] = {
      {"own thread stack", 0, 0},
      {"mapped stack without a record", 32, 0},
      {"coroutine stack in the low part of a mapping", 32, 16},
  };
  const uintptr_t page = static_cast<uintptr_t>(getpagesize());
  for (const StackCase& c : cases) {
    SCOPED_TRACE(c.name);
    MappedStack mapped(c.mapped_pages ? c.mapped_pages : 1);
    const uintptr_t fp = 0x5EED0F0u + c.mapped_pages;
    uintptr_t stack_top = 0, expected_end = 0;
    if (c.mapped_pages) {
      stack_top = c.record_pages ? mapped.low() + c.record_pages * page : mapped.top();
      expected_end = c.record_pages ? stack_top : mapped.top();
    } else {
      expected_end = reinterpret_cast<uintptr_t>(SampledThread::get().own_bounds().base);
    }

    Recorder recorder;
    uintptr_t sp_seen = 0;
    int errno_after = 0;
    ASSERT_TRUE(SampledThread::get().run(&recorder, [&] {
      QzStackBounds saved = qz_os_stack_bounds();
      if (c.record_pages) qz_os_stack_bounds_set(reinterpret_cast<void*>(stack_top), mapped.low_ptr());
      errno = 4242;
      qz_profiler_test_spin(reinterpret_cast<volatile uint32_t*>(&recorder.stop), fp, stack_top, &sp_seen);
      errno_after = errno;
      qz_os_stack_bounds_restore(saved);
    }));

    ASSERT_EQ(recorder.count.load(), recorder.wanted);
    if (c.mapped_pages) {
      EXPECT_GE(sp_seen, mapped.low());
      EXPECT_LT(sp_seen, mapped.top());
    }
    for (int i = 0; i < recorder.count.load(); ++i) {
      const Sample& s = recorder.samples[i];
      EXPECT_EQ(s.sp, sp_seen) << "sample " << i;
      EXPECT_EQ(s.fp, fp) << "sample " << i;
      EXPECT_EQ(s.stack_end, expected_end) << "sample " << i;
    }
    EXPECT_EQ(errno_after, 4242) << "the sampling signal leaves errno as it was";
  }
}

TEST_F(Profiler, BlockingReadIsRestartedAfterSamples) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Recorder recorder;
  recorder.wanted = 0;
  recorder.wake_fd = fds[1];
  ssize_t got = 0;
  int error = 0;
  char byte = 0;
  ASSERT_TRUE(SampledThread::get().run(&recorder, [&] {
    got = read(fds[0], &byte, 1);
    error = errno;
  }));
  EXPECT_EQ(got, 1) << strerror(error);
  EXPECT_EQ(byte, 'w');
  EXPECT_GE(recorder.any_samples.load(), 3) << "the thread was sampled while it waited";
  close(fds[0]);
  close(fds[1]);
}

// Inside a callback the regions are read once per sample: a change between samples is seen.
TEST_F(Profiler, CodeQueriesInsideCallbackSeeEachSamplesMappings) {
  const size_t page = static_cast<size_t>(getpagesize());
  MappedStack probe(1);
  ASSERT_EQ(mprotect(probe.low_ptr(), page, PROT_READ | PROT_EXEC), 0);
  Recorder recorder;
  recorder.wanted = 0;
  recorder.probe = probe.low();
  std::thread driver([&] {
    auto wait_answer = [&](int generation) {
      for (int i = 0; i < 60000 && recorder.answered_generation.load(std::memory_order_acquire) < generation; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    };
    recorder.probe_generation.store(1, std::memory_order_release);
    wait_answer(1);
    mprotect(probe.low_ptr(), page, PROT_READ | PROT_WRITE);
    recorder.probe_generation.store(2, std::memory_order_release);
    wait_answer(2);
    mprotect(probe.low_ptr(), page, PROT_READ | PROT_EXEC);
    recorder.probe_generation.store(3, std::memory_order_release);
    wait_answer(3);
    recorder.stop.store(1);
  });
  uintptr_t sp_seen = 0;
  bool finished = SampledThread::get().run(&recorder, [&] {
    qz_profiler_test_spin(reinterpret_cast<volatile uint32_t*>(&recorder.stop), 0, 0, &sp_seen);
  });
  driver.join();
  ASSERT_TRUE(finished);
  ASSERT_EQ(recorder.answered_generation.load(), 3);
  EXPECT_TRUE(recorder.answers[1]);
  EXPECT_FALSE(recorder.answers[2]) << "made writable before this sample";
  EXPECT_TRUE(recorder.answers[3]) << "executable again";
  EXPECT_TRUE(recorder.loop_code);
  EXPECT_FALSE(recorder.data_code);
}

TEST(CodeReadable, ExecutableReadableRegionThatReachesTheAddress) {
  const uintptr_t page = static_cast<uintptr_t>(getpagesize());
  MappedStack region(2);  // guard, two pages, guard
  char* low = region.low_ptr();
  ASSERT_EQ(mprotect(low, page, PROT_READ | PROT_EXEC), 0);
  ASSERT_EQ(mprotect(low + page, page, PROT_READ | PROT_WRITE), 0);
  const uintptr_t code = region.low();
  struct Case {
    const char* name;
    uintptr_t address;
    bool readable;
  } cases[] = {
      {"null", 0, false},
      {"below 8", 7, false},
      {"own code", reinterpret_cast<uintptr_t>(qz_profiler_test_loop) + 8, true},
      {"own data", reinterpret_cast<uintptr_t>(data_object) + 8, false},
      {"start of a code page (bytes before in the guard)", code, false},
      {"8 bytes into a code page", code + 8, true},
      {"end of a code page (bytes before in it)", code + page, true},
      {"8 bytes into the writable page after it", code + page + 8, false},
      {"straddling the code page's end", code + page + 4, false},
      {"guard page", code - 16, false},
  };
  for (const Case& c : cases) EXPECT_EQ(qz_os_code_readable(c.address), c.readable) << c.name;

  // Execute-only memory cannot be read for the call instruction before a return address.
  ASSERT_EQ(mprotect(low, page, PROT_EXEC), 0);
  EXPECT_FALSE(qz_os_code_readable(code + 64)) << "execute-only";
}

struct ListedModule {
  uintptr_t base;
  size_t size;
  std::string name;
};
std::vector<ListedModule> listed;

TEST(ListModules, NamesTheProgramAndItsLibrariesWithTheirRanges) {
  SKIP_UNDER_SANITIZER("the sanitizer's interceptors stand in for the C library's functions it looks up");
  listed.clear();
  qz_os_list_modules([](uintptr_t base, size_t size, const char* name) { listed.push_back({base, size, name}); });
  ASSERT_FALSE(listed.empty());

  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = 0;
  auto holding = [&](const void* p) -> const ListedModule* {
    auto a = reinterpret_cast<uintptr_t>(p);
    for (const ListedModule& m : listed) {
      if (a >= m.base && a - m.base < m.size) return &m;
    }
    return nullptr;
  };
  const ListedModule* program = holding(reinterpret_cast<const void*>(&qz_profiler_test_spin));
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(program->name, exe);
  EXPECT_EQ(holding(data_object), program) << "the program's data lies in its range too";
  const ListedModule* libc = holding(reinterpret_cast<const void*>(&write));
  ASSERT_NE(libc, nullptr);
  EXPECT_NE(libc->name.find("libc.so"), std::string::npos) << libc->name;

  const uintptr_t page = static_cast<uintptr_t>(getpagesize());
  for (size_t i = 0; i < listed.size(); ++i) {
    SCOPED_TRACE(listed[i].name);
    EXPECT_FALSE(listed[i].name.empty());
    EXPECT_GT(listed[i].size, 0u);
    EXPECT_EQ(listed[i].base % page, 0u);
    for (size_t j = i + 1; j < listed.size(); ++j) {
      bool apart = listed[i].base + listed[i].size <= listed[j].base || listed[j].base + listed[j].size <= listed[i].base;
      EXPECT_TRUE(apart) << "overlaps " << listed[j].name;
    }
  }
}

}  // namespace
