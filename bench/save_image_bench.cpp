// One save image built from the game state record, verified and applied back, against a plain
// copy of the same bytes out of guest memory and back (the floor any image format has). The fair
// figure is the image work alone: the console lines of the build and the apply are formatted but
// dropped before any write. The same with the lines written to /dev/null (one write per line) is
// kept beside it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Kernel/game_heap.h"
#include "Main/dat.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/trap.h"
#include "fair_ratio.h"

namespace {

constexpr GuestAddress kImageBuffer = 0x1C00000;
constexpr GuestAddress kCallocFn = 0x1F02200;
constexpr GuestAddress kBag = 0x1D00000;
constexpr GuestAddress kCounts = 0x1D02000;

void* image_calloc(uint32_t count, uint32_t size, uint32_t) {
  void* p = qz_g2h(kImageBuffer);
  std::memset(p, 0, count * size);
  return p;
}
int32_t zero() { return 0; }
int32_t zero_unit(DatUnit*) { return 0; }
uint32_t zero_bits(DatUnit*) { return 0; }
uint32_t zero_set(DatUnit*, uint32_t) { return 0; }
int32_t zero_para(int32_t) { return 0; }
void no_return(int32_t) {}
uint32_t no_draw() { return 0; }
HCdvdRequest* no_file(const char*, int32_t) { return nullptr; }
void no_read(HCdvdRequest*) {}
int32_t no_destroy(HCdvdRequest*) { return 0; }
void* no_member(const char*, uint32_t*) { return nullptr; }
void no_handle(int32_t, void*) {}
// The save image reaches only these; the skill and Semblan calls stay unset.
const DatOutsideCalls kQuiet = [] {
  DatOutsideCalls c{};
  c.calc_get_level = c.calc_get_max_hp = c.calc_get_max_sp = zero_unit;
  c.calc_get_bad_status_no_down = zero_bits;
  c.calc_set_bad_status = c.calc_clear_bad_status = zero_set;
  c.current_week_day = c.is_holiday_or_sunday = c.current_floor = zero;
  c.get_int_para = zero_para;
  c.set_int_return = no_return;
  c.random = no_draw;
  c.file_request = no_file;
  c.file_read_sync = no_read;
  c.file_destroy = no_destroy;
  c.file_find = no_member;
  c.install_message_handle = no_handle;
  return c;
}();

bool ready() {
  static const bool ok = [] {
    // The console lines ask the input-script layer, which has no body yet: traps go on.
    setenv("QZPC_TRAP_CONTINUE", "1", 1);
    qzpc_trap_configure();
    if (qz_guest_init() != 0) return false;
    datUseOutsideCalls(&kQuiet);
    qz_fn_register_sig(kCallocFn, reinterpret_cast<const void*>(&image_calloc), "piii");
    qz_guest_write32(kSgCallocWord, kCallocFn);
    auto* record = reinterpret_cast<uint8_t*>(&datGameData());
    for (size_t i = 0; i < sizeof(DatGameData); ++i) record[i] = uint8_t(i * 13 + 5);
    datGameData().heroBag = kBag;
    datGameData().heroCounts = kCounts;
    std::strcpy(qz_guest_ptr<char>(kDatNameFormatText), "%s %s");
    return true;
  }();
  return ok;
}

// Standard output goes to /dev/null while it lives (the reporter writes after the run).
class QuietStdout {
 public:
  QuietStdout() : saved_(dup(1)) {
    fflush(stdout);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~QuietStdout() {
    fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }

 private:
  int saved_;
};

// Standard output is a stream that drops what it is given while it lives: no system call at all.
class DroppedStdout {
 public:
  DroppedStdout() : saved_(stdout) {
    fflush(stdout);
    cookie_io_functions_t io{};
    io.write = [](void*, const char*, size_t n) -> ssize_t { return static_cast<ssize_t>(n); };
    dropped_ = fopencookie(nullptr, "w", io);
    if (dropped_) stdout = dropped_;
  }
  ~DroppedStdout() {
    stdout = saved_;
    if (dropped_) fclose(dropped_);
  }

 private:
  FILE* saved_;
  FILE* dropped_ = nullptr;
};

enum class Lines { kDropped, kWritten };

void BM_BuildVerifyApply(benchmark::State& state, Lines lines) {
  if (!ready()) {
    state.SkipWithError("no guest memory");
    return;
  }
  QuietStdout quiet;
  DroppedStdout* dropped = lines == Lines::kDropped ? new DroppedStdout : nullptr;
  fair_ratio::Timer timer;
  for (auto _ : state) {
    int32_t size = 0;
    uint8_t* image = datBuildSaveImage(3, &size);
    const int32_t good = datVerifySaveImage(3, image + 4, size - 4);
    datApplySaveImage(3, image + 4, size - 4);
    benchmark::DoNotOptimize(good);
  }
  fair_ratio::against_floor(state, timer, "copy");
  delete dropped;
  state.SetBytesProcessed(int64_t(state.iterations()) * kDatSaveImageBytes);
}

void BM_PlainCopyOutAndBack_floor(benchmark::State& state) {
  if (!ready()) {
    state.SkipWithError("no guest memory");
    return;
  }
  std::vector<uint8_t> copy(sizeof(DatGameData) + 6600);
  auto* record = reinterpret_cast<uint8_t*>(&datGameData());
  fair_ratio::Timer timer;
  for (auto _ : state) {
    std::memcpy(copy.data(), record, sizeof(DatGameData));
    std::memcpy(copy.data() + sizeof(DatGameData), qz_g2h(kBag), 6600);
    benchmark::DoNotOptimize(copy.data());
    std::memcpy(record, copy.data(), sizeof(DatGameData));
    std::memcpy(qz_g2h(kBag), copy.data() + sizeof(DatGameData), 6600);
    benchmark::ClobberMemory();
  }
  fair_ratio::peer(state, timer, "copy");
  state.SetBytesProcessed(int64_t(state.iterations()) * kDatSaveImageBytes);
}
BENCHMARK(BM_PlainCopyOutAndBack_floor);
BENCHMARK_CAPTURE(BM_BuildVerifyApply, lines_dropped, Lines::kDropped);
BENCHMARK_CAPTURE(BM_BuildVerifyApply, lines_written, Lines::kWritten);

}  // namespace
