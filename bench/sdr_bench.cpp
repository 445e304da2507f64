// The sound driver: the time of the sequence tick (`se_tick`, on the render thread) that plays
// the first note of a large sample, against the 5 ms chunk budget, with the sample decoded at
// instrument load, beside the same tick when it decodes the sample on first use as its peer;
// and VAG decoding throughput.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "fair_ratio.h"
#include "platform/guestlib/gport.h"
#include "platform/runtime/guest_memory.h"
#include "platform/sound/sdr.h"
#include "platform/sound/sdr_driver.h"
#include "platform/sound/sound.h"
#include "sdr_builder.h"

namespace {

using namespace sdr_build;

constexpr uint32_t kBodyBytes = 0x1E0000;  // a sample of almost 2 MiB

Vag large_sample() {
  std::vector<int16_t> pcm(kBodyBytes / 16 * 28);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(12000 * std::sin(i * 0.05));
  return vag_encode(pcm, 4, 1);
}

struct Driver {
  int32_t inst = -1;
  Driver() {
    qz_guest_init();
    qzsnd_use_offline();
    qzsdr_reset();
    qzsdr_spu_heap_init(1);
    const Vag vag = large_sample();
    Bank bank;
    bank.samples = {{0, 44100}};
    bank.sets = {{Tone{}}};
    SeqFile sq;
    Track tr;  // the note comes one tick after the start, so the tick hook plays it
    note_on(tr.events, 1, 0, 0, 100);
    end(tr.events, 1);
    sq.seqs = {Sequence{127, {tr}}};
    const GuestAddress staging = qz_gport_alloc(kBodyBytes, 16);
    auto to_iop = [&](const std::vector<uint8_t>& b) {
      const uint32_t a = func_0050b690(0, static_cast<uint32_t>(b.size()), 0);
      std::memcpy(qz_g2h(staging), b.data(), b.size());
      struct {
        uint32_t s, d;
        int32_t n;
        uint32_t m;
      } desc{staging, a, static_cast<int32_t>(b.size()), 0};
      sceSifSetDma(&desc, 1);
      return a;
    };
    const std::vector<uint8_t> hd = bank.build(), seq = sq.build();
    const uint32_t hd_iop = to_iop(hd);
    const uint32_t bd_iop = to_iop(std::vector<uint8_t>(vag.bytes.begin(), vag.bytes.begin() + 0x100000));
    const int32_t spu = qzsdr_spu_alloc(kBodyBytes);
    func_0051dbc0(1, int32_t(bd_iop), spu, 0x100000);
    func_0050b710(bd_iop);
    const uint32_t rest = to_iop(std::vector<uint8_t>(vag.bytes.begin() + 0x100000, vag.bytes.end()));
    func_0051dbc0(1, int32_t(rest), spu + 0x100000, int32_t(vag.bytes.size() - 0x100000));
    const int32_t b = func_0051dc70(3, -1, int32_t(hd_iop), int32_t(hd.size()), spu, int32_t(vag.bytes.size()));
    inst = func_0051dc70(5, -1, b, 0, 0, 0);
    const int32_t s = func_0051ddf0(0, -1, int32_t(to_iop(seq)), int32_t(seq.size()));
    func_0051ddf0(5, inst, s, 0);
  }
  // Starts the track and times the tick that plays its note; ns.
  double first_note_tick(bool decode_on_first_use) {
    if (decode_on_first_use) {
      sdr_lock();
      SdrSampleCacheEntry& c = sdr_tables().insts[inst].cache[0];
      c.state = 0;
      c.pcm.clear();
      c.pcm.shrink_to_fit();
      sdr_unlock();
    }
    func_0051df58(inst, 0, 10, 0, 0);
    const auto t0 = std::chrono::steady_clock::now();
    se_tick(0.005);
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    func_0051deb0(5, inst);  // stop and free the players and voices
    func_0051ddf0(5, inst, 0, 0);
    se_tick(0.005);
    return ns;
  }
};

Driver& driver() {
  static Driver d;
  return d;
}

void run_first_note(benchmark::State& state, bool decode) {
  Driver& d = driver();
  double worst = 0;
  fair_ratio::Timer timer;
  for (auto _ : state) {
    const double ns = d.first_note_tick(decode);
    worst = std::max(worst, ns);
  }
  state.counters["worst_ms"] = worst / 1e6;
  state.counters["of_5ms_budget"] = worst / 5e6;
  if (decode) fair_ratio::peer(state, timer, "first-note");
  else fair_ratio::against(state, timer, "first-note");
}

void BM_FirstNoteTickDecodingOnFirstUse(benchmark::State& state) { run_first_note(state, true); }
void BM_FirstNoteTickDecodedAtLoad(benchmark::State& state) { run_first_note(state, false); }
BENCHMARK(BM_FirstNoteTickDecodingOnFirstUse)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FirstNoteTickDecodedAtLoad)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_VagDecode(benchmark::State& state) {
  const Vag vag = large_sample();
  std::vector<int16_t> out(vag.decoded.size());
  SdrVagInfo info;
  for (auto _ : state) {
    benchmark::DoNotOptimize(qzvag_decode(vag.bytes.data(), vag.bytes.size(), out.data(), &info));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(vag.bytes.size()));
}
BENCHMARK(BM_VagDecode)->Unit(benchmark::kMillisecond);

}  // namespace
