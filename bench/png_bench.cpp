// The PNG writer on a full-screen capture (1920 x 1080 RGBA, a rendered-looking picture). Its
// fair peer is zlib at the same level (1) deflating the same rows, each behind the filter byte
// 0 as in the PNG, into a file; writing the raw rows with no compression stays for comparison.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <zlib.h>

#include "fair_ratio.h"
#include "platform/settings/qzpng.h"

namespace {

// Each benchmark builds the same 8,294,400-byte picture and its own scratch path before timing,
// rewrites that one file on every iteration and removes it at the end. The deflate case must run
// before the PNG case, which reports its ratio to the time recorded as "deflate"; the raw case
// reports only its throughput.
constexpr uint32_t kWidth = 1920, kHeight = 1080;

std::vector<uint8_t> picture() {
  std::vector<uint8_t> p(size_t(kWidth) * kHeight * 4);
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      uint8_t* q = &p[(size_t(y) * kWidth + x) * 4];
      // The gradients peak at 239 and 215, so neither wraps in a byte; the XOR below adds fine
      // detail that is harder to compress.
      q[0] = uint8_t(x / 8);
      q[1] = uint8_t(y / 5);
      q[2] = uint8_t((x ^ y) & 0x3F);
      q[3] = 255;
    }
  return p;
}

// An unset or empty TMPDIR falls back to /tmp, and the process id keeps simultaneous runs from
// sharing a file.
std::string scratch(const char* name) {
  const char* tmp = getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + "-" + std::to_string(getpid());
}

// The rows through one deflate stream at level 1, written out in 64 KiB pieces.
bool deflate_rows(const std::string& path, const std::vector<uint8_t>& p) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  z_stream z{};
  if (deflateInit(&z, 1) != Z_OK) {
    fclose(f);
    return false;
  }
  static uint8_t out[1 << 16];
  bool ok = true;
  // A completely filled output buffer means deflate may hold more, so the loop repeats until a
  // call leaves room. That also guarantees the input is used up before next_in is pointed
  // elsewhere.
  auto drain = [&](int flush) {
    do {
      z.next_out = out;
      z.avail_out = sizeof out;
      deflate(&z, flush);
      const size_t n = sizeof out - z.avail_out;
      if (n && fwrite(out, 1, n, f) != n) ok = false;
    } while (z.avail_out == 0);
  };
  const size_t row = size_t(kWidth) * 4;
  for (uint32_t y = 0; y < kHeight && ok; ++y) {
    uint8_t filter = 0;
    z.next_in = &filter;
    z.avail_in = 1;
    drain(Z_NO_FLUSH);
    z.next_in = const_cast<uint8_t*>(&p[size_t(y) * row]);
    z.avail_in = static_cast<uInt>(row);
    drain(Z_NO_FLUSH);
  }
  // This runs even after a failed write, so the stream and the file are still released below.
  drain(Z_FINISH);
  deflateEnd(&z);
  // fclose comes first so the file is closed whatever ok says; its own failure counts too, since
  // buffered data may only be written there.
  return fclose(f) == 0 && ok;
}

void BM_DeflateSameRowsFullScreen(benchmark::State& state) {
  const std::vector<uint8_t> p = picture();
  const std::string path = scratch("qzpng-bench.z");
  fair_ratio::Timer timer;
  for (auto _ : state)
    if (!deflate_rows(path, p)) state.SkipWithError("write failed");
  fair_ratio::peer(state, timer, "deflate");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.size()));
  remove(path.c_str());
}
BENCHMARK(BM_DeflateSameRowsFullScreen)->Unit(benchmark::kMillisecond);

void BM_PngFullScreen(benchmark::State& state) {
  const std::vector<uint8_t> p = picture();
  const std::string path = scratch("qzpng-bench.png");
  fair_ratio::Timer timer;
  for (auto _ : state)
    if (qzpng_write_rgba(path.c_str(), kWidth, kHeight, p.data()) != 0) state.SkipWithError("write failed");
  fair_ratio::against(state, timer, "deflate");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.size()));
  remove(path.c_str());
}
BENCHMARK(BM_PngFullScreen)->Unit(benchmark::kMillisecond);

void BM_RawRowsFullScreen(benchmark::State& state) {
  const std::vector<uint8_t> p = picture();
  const std::string path = scratch("qzpng-bench.raw");
  for (auto _ : state) {
    FILE* f = fopen(path.c_str(), "wb");
    // A null file skips the write, and a short write is reported as an error as well.
    if (!f || fwrite(p.data(), 1, p.size(), f) != p.size()) state.SkipWithError("write failed");
    if (f) fclose(f);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.size()));
  remove(path.c_str());
}
BENCHMARK(BM_RawRowsFullScreen)->Unit(benchmark::kMillisecond);

}  // namespace
