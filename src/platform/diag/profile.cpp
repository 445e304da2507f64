// The sampling profiler of the game thread and the float-state checks that keep it in the
// console's float mode. Samples are printed as "PROF" lines that an offline tool resolves
// against the "MOD" lines of the module list.
#include <semaphore.h>
#include <xmmintrin.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/diag/diag.h"
#include "platform/os/float_mode.h"
#include "platform/os/clock.h"
#include "platform/os/profiler.h"

namespace {

constexpr uint32_t kRing = 2048;
constexpr int kDepth = 8;
constexpr uint32_t kEeMxcsrBits = 0xE040;
constexpr uint16_t kEeX87 = 0x037F;

int sOn = -1;
int sRate = 0;
uint32_t sFrom = 0;
bool sStarted = false;
uint32_t sEvery = 3000;
uint64_t sHitchNs = 0;
uint64_t sHangNs = 0;
bool sTimestamps = false;
volatile bool sReporting = false;
volatile uint64_t sLastFlipNs = 0;
uint64_t sLastDumpNs = 0;
uintptr_t sExeLo = 0, sExeHi = 0;
uintptr_t sSamples[kRing][kDepth + 1];
uint64_t sSampleNs[kRing];
volatile uint32_t sWrite = 0;
volatile uint32_t sCount = 0;

long env_number(const char* name) {
  const char* v = getenv(name);
  return v ? strtol(v, nullptr, 10) : 0;
}

void printModule(uintptr_t base, size_t size, const char* name) {
  fprintf(stderr, "MOD %llx %llx %s\n", (unsigned long long)base, (unsigned long long)size,
          qzdiag_escaped(name).c_str());
}

void findExe(uintptr_t base, size_t size, const char*) {
  const auto self = reinterpret_cast<uintptr_t>(&findExe);
  if (self >= base && self < base + size) {
    sExeLo = base;
    sExeHi = base + size;
  }
}

// Prints the from-th to (to-1)-th oldest samples of the ring.
void dumpSamples(uint32_t from, uint32_t to) {
  flockfile(stderr);
  const uint32_t count = sCount;
  const uint32_t oldest = (sWrite + kRing - count) % kRing;
  for (uint32_t i = from; i < to && i < count; ++i) {
    const uint32_t e = (oldest + i) % kRing;
    if (sTimestamps) fprintf(stderr, "PROF-AT %llu\n", (unsigned long long)sSampleNs[e]);
    fputs("PROF", stderr);
    for (int d = 0; d <= kDepth && sSamples[e][d]; ++d) fprintf(stderr, " %llx", (unsigned long long)sSamples[e][d]);
    fputc('\n', stderr);
  }
  funlockfile(stderr);
}

// A return address ends a call instruction: the byte patterns of the near call forms.
bool after_call(uintptr_t a) {
  const auto* p = reinterpret_cast<const uint8_t*>(a);
  if (p[-5] == 0xE8) return true;
  if (p[-2] == 0xFF && (p[-1] & 0x38) == 0x10) return true;
  if (p[-6] == 0xFF && p[-5] == 0x15) return true;
  if (p[-3] == 0xFF && (p[-2] & 0x38) == 0x10) return true;
  return false;
}

void hang_report(uint64_t now) {
  fprintf(stderr, "PROF-HANG no flip for %.0f s; the last samples:\n", double(now - sLastFlipNs) / 1e9);
  qz_os_list_modules(printModule);
  const uint32_t count = sCount;
  dumpSamples(count > 24 ? count - 24 : 0, count);
  fputs("PROF-END hang\n", stderr);
}

// The hang report takes the output and loader locks, which the stopped game thread may hold, so
// the callback only posts it; a reporter thread prints it once the sampler has resumed the game
// thread. Linux adaptation: the sampler here has no step of its own after the resume.
sem_t sHangPosted;
bool sHangThread = false;

void start_hang_reporter() {
  if (sem_init(&sHangPosted, 0, 0) != 0) return;
  sHangThread = true;
  std::thread([] {
    qz_os_thread_float_defaults();
    for (;;) {
      while (sem_wait(&sHangPosted) != 0) {
      }
      hang_report(sLastDumpNs);
    }
  }).detach();
}

// The sample reads the interrupted thread's stack word by word above its stack pointer, across
// frames it does not own: the address sanitizer's marks between those frames are not faults here.
__attribute__((no_sanitize_address)) void onSample(uintptr_t ip, uintptr_t sp, uintptr_t fp, uintptr_t stack_end) {
  if (!sReporting) {
    const uint32_t e = sWrite;
    if (sTimestamps) sSampleNs[e] = qz_os_now_ns();
    sSamples[e][0] = ip;
    int depth = 0;
    if (sExeHi && (ip < sExeLo || ip >= sExeHi)) {
      const auto* word = reinterpret_cast<const uintptr_t*>(sp);
      for (int i = 0; i < 1024 && depth < kDepth; ++i, ++word) {
        if (reinterpret_cast<uintptr_t>(word + 1) > stack_end) break;
        const uintptr_t a = *word;
        if (a < sExeLo + 8 || a >= sExeHi || a <= 0x1FFFFFF) continue;
        if (!qz_os_code_readable(a) || !after_call(a)) continue;
        sSamples[e][1 + depth++] = a;
      }
    } else {
      uintptr_t frame = fp;
      while (depth < kDepth && frame > sp && frame - sp < (1u << 20) && frame % 4 == 0 &&
             frame + 2 * sizeof(uintptr_t) <= stack_end) {
        const auto* f = reinterpret_cast<const uintptr_t*>(frame);
        sSamples[e][1 + depth++] = f[1];
        frame = f[0];
      }
    }
    for (int d = 1 + depth; d <= kDepth; ++d) sSamples[e][d] = 0;
    sWrite = (e + 1) % kRing;
    if (sCount < kRing) sCount = sCount + 1;
  }
  if (sHangNs && sLastFlipNs) {
    const uint64_t now = qz_os_now_ns();
    if (now - sLastFlipNs > sHangNs && now - sLastDumpNs > 3000000000ull) {
      sLastDumpNs = now;
      if (sHangThread) sem_post(&sHangPosted);
    }
  }
}

void read_mode(uint32_t* mxcsr, uint16_t* cw) {
  *mxcsr = _mm_getcsr();
  __asm__ volatile("fnstcw %0" : "=m"(*cw));
}

}  // namespace

void qzpc_profile_flip(uint32_t frame) {
  if (sOn < 0) {
    const char* v = getenv("QZPC_PROFILE");
    sOn = v && *v && v[0] != '0';
    if (sOn) {
      sRate = int(strtol(v, nullptr, 10));
      if (sRate <= 0) sRate = 199;
    }
    long from = env_number("QZPC_PROFILE_FROM");
    sFrom = from > 0 ? uint32_t(from) : 0;
  }
  if (!sOn || frame < sFrom) return;
  if (!sStarted) {
    sStarted = true;
    long every = env_number("QZPC_PROFILE_EVERY");
    if (every > 0) sEvery = uint32_t(every);
    long hang = env_number("QZPC_PROFILE_HANG");
    if (hang > 0) sHangNs = uint64_t(hang) * 1000000000ull;
    long hitch = env_number("QZPC_PROFILE_HITCH_MS");
    if (hitch > 0) sHitchNs = uint64_t(hitch) * 1000000ull;
    const char* ts = getenv("QZPC_PROFILE_TIMESTAMPS");
    sTimestamps = ts && *ts && ts[0] != '0';
    qz_os_list_modules(findExe);
    if (sHangNs) start_hang_reporter();
    if (qz_os_profile_start(sRate, onSample) != 0)
      fputs("qzpc: profiler not available\n", stderr);
    else
      fprintf(stderr, "qzpc: profiler on at %d Hz, report every %u flips\n", sRate, sEvery);
  }
  const uint64_t last = sLastFlipNs;
  uint64_t now = qz_os_now_ns();
  sLastFlipNs = now;
  uint64_t report_start = 0;
  if (last && sHitchNs && now - last >= sHitchNs) {
    sReporting = true;
    report_start = now;
    fprintf(stderr, "PROF-HITCH %llu %llu flip %u samples %u\n", (unsigned long long)last, (unsigned long long)now,
            frame, sCount);
  } else {
    if (frame % sEvery != 0) return;
    sReporting = true;
    report_start = sHitchNs || sTimestamps ? now : 0;
  }
  const uint32_t count = sCount;
  qz_os_list_modules(printModule);
  dumpSamples(0, count);
  fprintf(stderr, "PROF-END flip %u samples %u\n", frame, count);
  sWrite = 0;
  sCount = 0;
  now = qz_os_now_ns();
  if (sHitchNs) sLastFlipNs = now;
  if (sTimestamps || sHitchNs)
    fprintf(stderr, "PROF-REPORT %llu %llu flip %u\n", (unsigned long long)report_start, (unsigned long long)now, frame);
  sReporting = false;
}

void qzpc_fpu_check(const char* label) {
  static int reports = 0;
  uint32_t mxcsr;
  uint16_t cw;
  read_mode(&mxcsr, &cw);
  if ((mxcsr & kEeMxcsrBits) == kEeMxcsrBits && cw == kEeX87) return;
  if (reports < 8) {
    ++reports;
    fprintf(stderr, "qzpc: float state changed by %s (mxcsr %08x x87 cw %04x), restoring the EE mode\n", label, mxcsr,
            cw);
  }
  qz_os_float_mode_set(mxcsr | kEeMxcsrBits, kEeX87);
}

void qzpc_fpu_state_log(const char* label) {
  if (!getenv("QZPC_FPU_LOG")) return;
  uint32_t mxcsr;
  uint16_t cw;
  read_mode(&mxcsr, &cw);
  fprintf(stderr, "qzpc: fpu state %s: mxcsr %08x x87 cw %04x\n", label, mxcsr, cw);
}
