// Coroutines: what survives a switch (callee-saved registers, float modes), the first frame,
// many coroutines on guest stacks, the stack bounds the crash report sees, a returning entry,
// no system call per switch, and the game entry running on its coroutine.
#include "platform/runtime/coroutine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>
#include <xmmintrin.h>

#include "elf_builder.h"
#include "run_program.h"
#include "temp_dir.h"
#include "platform/os/clock.h"
#include "platform/os/crash.h"
#include "platform/os/float_mode.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"

// coro_test_switch_marked(from, to, seed, out, sw): loads RBX, RBP, R12..R15 with seed+1 ..
// seed+6, calls sw(from, to), and stores what those registers hold after the switch came back
// in out[0..5]. The caller's own registers are saved and restored around it.
extern "C" void coro_test_switch_marked(QzCoro* from, QzCoro* to, uint64_t seed, uint64_t* out,
                                        void (*sw)(QzCoro*, QzCoro*));
asm(R"(
        .text
        .globl  coro_test_switch_marked
        .type   coro_test_switch_marked, @function
coro_test_switch_marked:
        pushq   %rbp
        pushq   %rbx
        pushq   %r12
        pushq   %r13
        pushq   %r14
        pushq   %r15
        pushq   %rcx
        leaq    1(%rdx), %rbx
        leaq    2(%rdx), %rbp
        leaq    3(%rdx), %r12
        leaq    4(%rdx), %r13
        leaq    5(%rdx), %r14
        leaq    6(%rdx), %r15
        call    *%r8
        movq    (%rsp), %rcx
        movq    %rbx, 0(%rcx)
        movq    %rbp, 8(%rcx)
        movq    %r12, 16(%rcx)
        movq    %r13, 24(%rcx)
        movq    %r14, 32(%rcx)
        movq    %r15, 40(%rcx)
        addq    $8, %rsp
        popq    %r15
        popq    %r14
        popq    %r13
        popq    %r12
        popq    %rbx
        popq    %rbp
        ret
        .size   coro_test_switch_marked, .-coro_test_switch_marked
)");

namespace {

constexpr uint64_t kSeedA = 0xA1A1A1A1'00000000ull;
constexpr uint64_t kSeedB = 0xB2B2B2B2'00000000ull;
constexpr int kRounds = 5;

QzCoro* main_coro = nullptr;
QzCoro* peer_coro = nullptr;

std::vector<uint64_t> expected_marks(uint64_t seed) {
  std::vector<uint64_t> v;
  for (uint64_t i = 1; i <= 6; ++i) v.push_back(seed + i);
  return v;
}

// A stack for coroutines that need no guest memory; 16-byte aligned at both ends.
struct HostStack {
  alignas(64) unsigned char bytes[64 * 1024];
};

std::vector<std::vector<uint64_t>> peer_seen;

void marked_peer() {
  for (;;) {
    uint64_t out[6];
    coro_test_switch_marked(peer_coro, main_coro, kSeedB, out, qz_coro_switch);
    peer_seen.emplace_back(out, out + 6);
  }
}

TEST(Coroutine, CalleeSavedRegistersSurviveEverySwitch) {
  auto stack = std::make_unique<HostStack>();
  main_coro = qz_coro_adopt();
  peer_coro = qz_coro_create(stack->bytes, sizeof stack->bytes, marked_peer);
  ASSERT_TRUE(main_coro && peer_coro);
  peer_seen.clear();
  for (int i = 0; i < kRounds; ++i) {
    uint64_t out[6];
    coro_test_switch_marked(main_coro, peer_coro, kSeedA, out, qz_coro_switch);
    EXPECT_EQ(std::vector<uint64_t>(out, out + 6), expected_marks(kSeedA)) << "round " << i;
  }
  // The peer resumed kRounds - 1 times after its first switch away.
  ASSERT_EQ(peer_seen.size(), static_cast<size_t>(kRounds - 1));
  for (const auto& seen : peer_seen) EXPECT_EQ(seen, expected_marks(kSeedB));
  qz_coro_destroy(peer_coro);
  qz_coro_destroy(main_coro);
}

uint32_t control_bits(uint32_t mxcsr) { return mxcsr & ~0x3Fu; }  // without the sticky flags
uint16_t x87_control() {
  uint16_t cw;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  return cw;
}
void set_x87_control(uint16_t cw) { __asm__ volatile("fldcw %0" : : "m"(cw)); }
uint32_t one_third_bits() {
  volatile float one = 1.0f, three = 3.0f;
  float q = one / three;
  uint32_t bits;
  std::memcpy(&bits, &q, 4);
  return bits;
}

constexpr uint32_t kMxcsrTowardZero = 0x7F80;  // RC = 11, all exceptions masked
constexpr uint16_t kX87TowardZero = 0x0F7F;
constexpr uint32_t kThirdNearest = 0x3EAAAAAB;
constexpr uint32_t kThirdTruncated = 0x3EAAAAAA;

struct FloatSeen {
  uint32_t mxcsr;
  uint16_t x87;
  uint32_t third;
  bool operator==(const FloatSeen&) const = default;
};
FloatSeen float_seen() { return {control_bits(_mm_getcsr()), x87_control(), one_third_bits()}; }

constexpr uint32_t kMxcsrUpward = 0x5F80;  // RC = 10
constexpr uint16_t kX87Upward = 0x0B7F;
const FloatSeen kSeenDefault{0x1F80, 0x037F, kThirdNearest};
const FloatSeen kSeenTowardZero{kMxcsrTowardZero, kX87TowardZero, kThirdTruncated};
const FloatSeen kSeenUpward{kMxcsrUpward, kX87Upward, kThirdNearest};

QzCoro* second_peer_coro = nullptr;
std::vector<FloatSeen> truncating_peer_seen, upward_peer_seen;

// Sets its mode once, then on every resume notes the mode it runs in and hands over to the
// upward peer (which hands back to main): the mode each finds is the one it left.
void truncating_peer() {
  qz_os_float_mode_set(kMxcsrTowardZero, kX87TowardZero);
  for (;;) {
    truncating_peer_seen.push_back(float_seen());
    qz_coro_switch(peer_coro, second_peer_coro);
  }
}
void upward_peer() {
  qz_os_float_mode_set(kMxcsrUpward, kX87Upward);
  for (;;) {
    upward_peer_seen.push_back(float_seen());
    qz_coro_switch(second_peer_coro, main_coro);
  }
}

TEST(Coroutine, EachCoroutineKeepsItsOwnFloatMode) {
  qz_os_thread_float_defaults();
  auto stack = std::make_unique<HostStack>();
  auto second_stack = std::make_unique<HostStack>();
  main_coro = qz_coro_adopt();
  peer_coro = qz_coro_create(stack->bytes, sizeof stack->bytes, truncating_peer);
  second_peer_coro = qz_coro_create(second_stack->bytes, sizeof second_stack->bytes, upward_peer);
  ASSERT_TRUE(main_coro && peer_coro && second_peer_coro);
  truncating_peer_seen.clear();
  upward_peer_seen.clear();
  for (int i = 0; i < kRounds; ++i) {
    SCOPED_TRACE(i);
    qz_coro_switch(main_coro, peer_coro);
    EXPECT_EQ(float_seen(), kSeenDefault);
  }
  ASSERT_EQ(truncating_peer_seen.size(), static_cast<size_t>(kRounds));
  ASSERT_EQ(upward_peer_seen.size(), static_cast<size_t>(kRounds));
  for (const FloatSeen& s : truncating_peer_seen) EXPECT_EQ(s, kSeenTowardZero);
  for (const FloatSeen& s : upward_peer_seen) EXPECT_EQ(s, kSeenUpward);
  qz_coro_destroy(second_peer_coro);
  qz_coro_destroy(peer_coro);
  qz_coro_destroy(main_coro);
}

FloatSeen nearest_scope_seen;
void nearest_scope_peer() {
  for (;;) {
    nearest_scope_seen = float_seen();
    qz_coro_switch(peer_coro, main_coro);
  }
}

// The main context changes its mode after it was adopted, and a coroutine is switched to inside
// a scope that changes it for a while: each comes back to the mode it set, and the scope's end
// restores the mode from before it.
TEST(Coroutine, AModeSetBetweenSwitchesIsTheOneTheContextComesBackTo) {
  qz_os_thread_float_defaults();
  auto stack = std::make_unique<HostStack>();
  main_coro = qz_coro_adopt();
  peer_coro = qz_coro_create(stack->bytes, sizeof stack->bytes, nearest_scope_peer);
  ASSERT_TRUE(main_coro && peer_coro);
  qz_os_float_mode_set(kMxcsrTowardZero, kX87TowardZero);
  qz_coro_switch(main_coro, peer_coro);
  EXPECT_EQ(nearest_scope_seen, kSeenDefault);  // the peer's mode from when it was created
  EXPECT_EQ(float_seen(), kSeenTowardZero);
  {
    QzpcNearestFloatScope nearest;  // toward zero has the console's rounding bits; this clears them
    qz_coro_switch(main_coro, peer_coro);
    EXPECT_EQ(control_bits(_mm_getcsr()), kMxcsrTowardZero & ~kQzpcEeMxcsrBits);
  }
  EXPECT_EQ(float_seen(), kSeenTowardZero);
  qz_coro_switch(main_coro, peer_coro);
  EXPECT_EQ(float_seen(), kSeenTowardZero);
  qz_coro_destroy(peer_coro);
  qz_coro_destroy(main_coro);
  qz_os_thread_float_defaults();
}

FloatSeen first_seen;
void float_reporter() {
  first_seen = {control_bits(_mm_getcsr()), x87_control(), one_third_bits()};
  for (;;) qz_coro_switch(peer_coro, main_coro);
}

TEST(Coroutine, ANewCoroutineStartsInItsCreatorsFloatMode) {
  auto stack = std::make_unique<HostStack>();
  main_coro = qz_coro_adopt();
  _mm_setcsr(kMxcsrTowardZero);
  set_x87_control(kX87TowardZero);
  peer_coro = qz_coro_create(stack->bytes, sizeof stack->bytes, float_reporter);
  qz_os_thread_float_defaults();  // the switch happens in another mode
  ASSERT_TRUE(main_coro && peer_coro);
  qz_coro_switch(main_coro, peer_coro);
  EXPECT_EQ(first_seen.mxcsr, kMxcsrTowardZero);
  EXPECT_EQ(first_seen.x87, kX87TowardZero);
  EXPECT_EQ(first_seen.third, kThirdTruncated);
  EXPECT_EQ(control_bits(_mm_getcsr()), 0x1F80u);
  qz_coro_destroy(peer_coro);
  qz_coro_destroy(main_coro);
}

uintptr_t entry_frame = 0;
void frame_reporter() {
  entry_frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  for (;;) qz_coro_switch(peer_coro, main_coro);
}

TEST(Coroutine, FirstFrameIsAlignedAsAFreshCallWhateverTheStackEnd) {
  auto stack = std::make_unique<HostStack>();
  main_coro = qz_coro_adopt();
  ASSERT_NE(main_coro, nullptr);
  for (size_t low_offset : {0u, 3u, 8u}) {
    for (size_t end_offset = 0; end_offset < 16; ++end_offset) {
      SCOPED_TRACE(testing::Message() << "low +" << low_offset << ", end -" << end_offset);
      unsigned char* low = stack->bytes + low_offset;
      const size_t size = sizeof stack->bytes - low_offset - end_offset;
      const uintptr_t top = reinterpret_cast<uintptr_t>(low + size) & ~uintptr_t{15};
      peer_coro = qz_coro_create(low, size, frame_reporter);
      ASSERT_NE(peer_coro, nullptr);
      EXPECT_EQ(peer_coro->bounds.base, reinterpret_cast<void*>(top));
      entry_frame = 0;
      qz_coro_switch(main_coro, peer_coro);
      // With frame pointers the entry pushes RBP onto rsp = top - 8: its frame is top - 16.
      EXPECT_EQ(entry_frame % 16, 0u);
      EXPECT_EQ(entry_frame, top - 16);
      qz_coro_destroy(peer_coro);
    }
  }
  qz_coro_destroy(main_coro);
}

TEST(Coroutine, CreateRefusesWhatCannotHoldAFirstFrame) {
  auto stack = std::make_unique<HostStack>();
  EXPECT_EQ(qz_coro_create(nullptr, 4096, frame_reporter), nullptr);
  EXPECT_EQ(qz_coro_create(stack->bytes, 4096, nullptr), nullptr);
  EXPECT_EQ(qz_coro_create(stack->bytes, 32, frame_reporter), nullptr);
  EXPECT_EQ(qz_coro_create(stack->bytes + 1, 14, frame_reporter), nullptr) << "top rounds below low";
  QzCoro* tight = qz_coro_create(stack->bytes, 96, frame_reporter);
  EXPECT_NE(tight, nullptr);
  qz_coro_destroy(tight);
}

TEST(Coroutine, SwitchingToItselfReturnsAtOnce) {
  QzCoro* self = qz_coro_adopt();
  ASSERT_NE(self, nullptr);
  qz_coro_switch(self, self);
  SUCCEED() << "still running";
  qz_coro_destroy(self);
}

// Round robin over coroutines on guest stacks: each runs its turn, keeps its locals across
// switches, and sees its own stack in the crash report's bounds.
constexpr int kRing = 40;
constexpr uint32_t kRingStack = 64 * 1024;
QzCoro* ring[kRing];
void* ring_stack[kRing];
std::vector<int> turns;
int bounds_wrong = 0;
int locals_wrong = 0;
int ring_next_id = 0;

void ring_member() {
  const int id = ring_next_id++;
  volatile uint64_t local[16];
  for (auto& w : local) w = 0x5EED0000u + static_cast<uint64_t>(id);
  for (;;) {
    turns.push_back(id);
    const QzStackBounds b = qz_os_stack_bounds();
    const auto* low = static_cast<char*>(ring_stack[id]);
    if (b.base != low + kRingStack || b.limit != low || b.dealloc != low) ++bounds_wrong;
    for (const auto& w : local)
      if (w != 0x5EED0000u + static_cast<uint64_t>(id)) ++locals_wrong;
    qz_coro_switch(ring[id], id + 1 < kRing ? ring[id + 1] : main_coro);
  }
}

TEST(Coroutine, ManyCoroutinesOnGuestStacksTakeTurns) {
  ASSERT_EQ(qz_guest_init(), 0);
  main_coro = qz_coro_adopt();
  ASSERT_NE(main_coro, nullptr);
  const char* here = reinterpret_cast<const char*>(__builtin_frame_address(0));
  EXPECT_TRUE(here < main_coro->bounds.base && here >= main_coro->bounds.limit) << "the host thread's own stack";
  for (int i = 0; i < kRing; ++i) {
    ring_stack[i] = qz_guest_stack_alloc(kRingStack);
    ASSERT_NE(ring_stack[i], nullptr) << i;
    ring[i] = qz_coro_create(ring_stack[i], kRingStack, ring_member);
    ASSERT_NE(ring[i], nullptr) << i;
  }
  turns.clear();
  ring_next_id = 0;
  constexpr int kLaps = 6;
  for (int lap = 0; lap < kLaps; ++lap) {
    qz_coro_switch(main_coro, ring[0]);
    const QzStackBounds b = qz_os_stack_bounds();
    EXPECT_EQ(b.base, main_coro->bounds.base);
    EXPECT_EQ(b.limit, main_coro->bounds.limit);
    EXPECT_EQ(b.dealloc, main_coro->bounds.dealloc);
  }
  std::vector<int> expected;
  for (int lap = 0; lap < kLaps; ++lap)
    for (int i = 0; i < kRing; ++i) expected.push_back(i);
  EXPECT_EQ(turns, expected);
  EXPECT_EQ(bounds_wrong, 0);
  EXPECT_EQ(locals_wrong, 0);
  for (int i = 0; i < kRing; ++i) {
    qz_coro_destroy(ring[i]);
    qz_guest_stack_free(ring_stack[i]);
  }
  qz_coro_destroy(main_coro);
}

void returning_entry() {}

TEST(Coroutine, AnEntryThatReturnsEndsTheProcessWithALine) {
  EXPECT_EXIT(
      {
        qz_os_init();
        auto stack = std::make_unique<HostStack>();
        QzCoro* self = qz_coro_adopt();
        QzCoro* c = qz_coro_create(stack->bytes, sizeof stack->bytes, returning_entry);
        qz_coro_switch(self, c);
      },
      ::testing::ExitedWithCode(3), "^qzpc: coroutine entry returned\n");
}

volatile int recursion_limit = 1 << 30;
int deep(int n) {
  volatile char frame[512];
  frame[0] = static_cast<char>(n);
  if (n >= recursion_limit) return n;
  return deep(n + 1) + frame[0];
}
void overflowing_entry() { deep(0); }

TEST(Coroutine, AFaultInACoroutineReportsTheCoroutinesStack) {
  ASSERT_EQ(qz_guest_init(), 0);
  constexpr uint32_t kSize = 64 * 1024;
  void* low = qz_guest_stack_alloc(kSize);
  ASSERT_NE(low, nullptr);
  char expected[160];
  std::snprintf(expected, sizeof expected, "qzpc:   TIB stack base %p limit %p dealloc %p\n",
                static_cast<char*>(low) + kSize, low, low);
  EXPECT_EXIT(
      {
        qz_os_init();
        QzCoro* self = qz_coro_adopt();
        QzCoro* c = qz_coro_create(low, kSize, overflowing_entry);
        qz_coro_switch(self, c);
      },
      ::testing::ExitedWithCode(139),
      std::string(expected) + "(.|\n)*qz guest fault: access on guest address 0x02[0-9a-f]{6}: "
                               "a coroutine stack overflowed into its guard page\n");
  qz_guest_stack_free(low);
}

// Runs `body` in a child process that may make no system call but write and exit; true when it
// exited with 0 (seccomp kills it on any other call).
bool runs_without_system_calls(void (*setup)(), bool (*body)()) {
  pid_t pid = fork();
  if (pid == 0) {
    setup();
    if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_STRICT) != 0) syscall(SYS_exit, 2);
    syscall(SYS_exit, body() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

constexpr int kSwitches = 10000;
int ping_count = 0;
void counting_peer() {
  for (;;) {
    ++ping_count;
    qz_coro_switch(peer_coro, main_coro);
  }
}

ucontext_t uc_main, uc_peer;
void uc_counting_peer() {
  for (;;) {
    ++ping_count;
    swapcontext(&uc_peer, &uc_main);
  }
}

TEST(Coroutine, SwitchingMakesNoSystemCall) {
  const bool qz = runs_without_system_calls(
      [] {
        static HostStack stack;
        main_coro = qz_coro_adopt();
        peer_coro = qz_coro_create(stack.bytes, sizeof stack.bytes, counting_peer);
        // The first round trip before the filter: a sanitizer's runtime makes its one lazy call
        // on a coroutine's first switch, which is no switch's cost.
        qz_coro_switch(main_coro, peer_coro);
      },
      [] {
        ping_count = 0;
        for (int i = 0; i < kSwitches; ++i) qz_coro_switch(main_coro, peer_coro);
        return ping_count == kSwitches;
      });
  EXPECT_TRUE(qz) << "qz_coro_switch made a system call (or lost a switch)";

  // The check itself: swapcontext sets the signal mask on each switch, and is stopped.
  const bool uc = runs_without_system_calls(
      [] {
        static HostStack stack;
        getcontext(&uc_peer);
        uc_peer.uc_stack.ss_sp = stack.bytes;
        uc_peer.uc_stack.ss_size = sizeof stack.bytes;
        uc_peer.uc_link = nullptr;
        makecontext(&uc_peer, uc_counting_peer, 0);
      },
      [] {
        for (int i = 0; i < 10; ++i) swapcontext(&uc_main, &uc_peer);
        return true;
      });
  EXPECT_FALSE(uc) << "the system-call check let swapcontext through";
}

TEST(Coroutine, TheGameEntryRunsOnItsBootCoroutine) {
  TempDir dir;
  ElfBuilder b;
  b.entry(0x100000);
  b.segment(0x100000, std::vector<uint8_t>(0x100, 0), 0x1000);
  b.write(dir.file("game.elf"));
  // Traps continue, so start-up goes on past the functions that are not built yet; the float
  // mode line comes from the console start-up, the first thing the game coroutine runs.
  const RunResult r = run_program(VANTREL_EXE, {dir.file("game.elf")},
                                  {{"HOME", dir.path()},
                                   {"XDG_DATA_HOME", dir.file("config")},
                                   {"QZPC_DIAG", "0"},
                                   {"QZPC_TRAP_CONTINUE", "1"},
                                   {"QZPC_HIDDEN_WINDOW", "1"}},
                                  {"QZPC_EE_ROUNDING"},
                                  RunLimits{"qzpc: EE float mode (MXCSR round toward zero, FTZ, DAZ)", 30000});
  EXPECT_NE(r.err.find("jqpc: entering game (PS2 entry 0x00100000)\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("qzpc: EE float mode (MXCSR round toward zero, FTZ, DAZ)\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("qz_coro"), std::string::npos) << r.err;
}

}  // namespace
