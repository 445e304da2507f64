// A chunk-stream read of a 1 MiB nested stream (a complex chunk of 256 chunks, each a header and
// its payload read into place). Its peer copies the same 256 payloads from the same places to the
// same places with memcpy (the read's copying alone: 85 % of it in a profile, pieces of 4,084
// bytes at unaligned offsets); one memcpy of the whole stream is a floor (glibc's fastest path,
// less work than the read's pieces). The read's x_peer is taken in rounds of one peer copy and one
// read, so that both see the same load; BM_MemcpySamePieces shows the peer alone.
#include <benchmark/benchmark.h>

#include <cstring>

#include "chunk_builder.h"
#include "fair_ratio.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_base.h"
#include "sg/sg_stream.h"
#include "sg_test_arena.h"

namespace {

using namespace sgtest;

constexpr uint32_t kInner = 256;
constexpr uint32_t kPayload = 4096 - ChunkBuilder::kHeader;

struct Setup {
  GuestAddress stream_bytes = 0, destination = 0;
  uint32_t size = 0;
  Setup() {
    qz_guest_init();
    qzpc_apply_patches();
    open_engine_base(true);
    ChunkBuilder b;
    b.begin(16);
    for (uint32_t i = 0; i < kInner; ++i) b.chunk(1, std::vector<uint8_t>(kPayload, static_cast<uint8_t>(i)));
    b.end();
    const std::vector<uint8_t> bytes = b.build();
    size = static_cast<uint32_t>(bytes.size());
    stream_bytes = qz_h2g(arena_alloc(size, 0));
    destination = qz_h2g(arena_alloc(size, 0));
    std::memcpy(qz_g2h(stream_bytes), bytes.data(), size);
    // A stream kept open holds the stream free list's block, so the timed opens and closes take
    // and give back records without making and releasing a block each time.
    const SgMemory none{stream_bytes, 0};
    keep = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &none));
  }
  SgStream* keep = nullptr;
};
Setup& setup() {
  static Setup s;
  return s;
}

// The peer: the plain way to the same bytes, a loop over the chunk headers taking each length
// from its header and copying the payload to where the read puts it.
void copy_pieces(const uint8_t* in, uint8_t* out) {
  const uint8_t* from = in + ChunkBuilder::kHeader;  // past the outer chunk's header
  uint8_t* at = out;
  for (uint32_t i = 0; i < kInner; ++i) {
    uint32_t n;
    std::memcpy(&n, from + 4, 4);
    from += ChunkBuilder::kHeader;
    std::memcpy(at, from, n);
    from += n;
    at += n;
  }
  benchmark::DoNotOptimize(at);
  benchmark::ClobberMemory();
}

void BM_MemcpySamePieces(benchmark::State& state) {
  Setup& s = setup();
  const auto* in = static_cast<const uint8_t*>(qz_g2h(s.stream_bytes));
  auto* out = static_cast<uint8_t*>(qz_g2h(s.destination));
  fair_ratio::Timer timer(fair_ratio::Clock::thread_cpu);
  for (auto _ : state) copy_pieces(in, out);
  fair_ratio::peer(state, timer, "pieces");
  // It copied what the read gives: payload i is bytes of value i.
  for (uint32_t i = 0; i < kInner; ++i)
    if (out[i * kPayload] != static_cast<uint8_t>(i) || out[(i + 1) * kPayload - 1] != static_cast<uint8_t>(i)) {
      state.SkipWithError("the pieces are not the stream's payloads");
      return;
    }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * s.size);
}
BENCHMARK(BM_MemcpySamePieces);

void BM_Memcpy_floor(benchmark::State& state) {
  Setup& s = setup();
  fair_ratio::Timer timer(fair_ratio::Clock::thread_cpu);
  for (auto _ : state) {
    std::memcpy(qz_g2h(s.destination), qz_g2h(s.stream_bytes), s.size);
    benchmark::ClobberMemory();
  }
  fair_ratio::peer(state, timer, "whole");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * s.size);
}
BENCHMARK(BM_Memcpy_floor);

// The read; its x_peer comes from rounds of a peer copy and a read each (the same work as
// BM_MemcpySamePieces), so that load that comes and goes weighs on both alike.
void BM_ChunkStreamRead(benchmark::State& state) {
  Setup& s = setup();
  const SgMemory memory{s.stream_bytes, s.size};
  const auto* in = static_cast<const uint8_t*>(qz_g2h(s.stream_bytes));
  auto* out = static_cast<uint8_t*>(qz_g2h(s.destination));
  fair_ratio::Rounds rounds(fair_ratio::Clock::thread_cpu);
  bool read = true;
  for (auto _ : state) {
    rounds.peer([&] { copy_pieces(in, out); });
    state.SetIterationTime(rounds.case_([&] {
      auto* stream = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &memory));
      uint32_t length = 0;
      if (!stream || !qzsg_SgStreamFindChunk(stream, 16, &length, nullptr)) {
        read = false;
        return;
      }
      uint8_t* at = out;
      for (uint32_t i = 0; i < kInner; ++i) {
        uint32_t type, n;
        qzsg_SgStreamReadChunkHeader(stream, &type, &n, nullptr, nullptr);
        at += qzsg_SgStreamRead(stream, at, n);
      }
      qzsg_SgStreamClose(stream, nullptr);
      benchmark::DoNotOptimize(at);
      benchmark::ClobberMemory();
    }));
    if (!read) {
      state.SkipWithError("no stream");
      break;
    }
  }
  rounds.report(state);
  fair_ratio::ratio(state, rounds.case_per_iteration(state), "whole", "x_floor");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * s.size);
}
BENCHMARK(BM_ChunkStreamRead)->UseManualTime();

}  // namespace
