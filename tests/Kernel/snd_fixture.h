// A recording stand-in of the sound engine for the sound service's tests: every audio-layer call
// is noted as a line ("start_name 0x100 BGM:01.ADX"), handles report scripted statuses, the IOP
// memory and the sound memory are byte arrays with a small allocator, and the driver's calls are
// kept as SdrCall records (its IOP-to-SPU copy moves the bytes).
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/game_heap.h"
#include "Kernel/h_snd.h"
#include "Kernel/h_sndcom.h"
#include "cdvd_fixture.h"
#include "platform/sound/sdr.h"
#include "fresh_process.h"
#include "temp_dir.h"

namespace snd_test {

constexpr uint32_t kIopSize = 0x200000, kIopUpper = 0x100000;
constexpr uint32_t kSpuSize = 0x200000, kSpuFirst = 0x5010;
constexpr GuestAddress kGameHeap = 0x1800000;
constexpr uint32_t kGameHeapSize = 0xA0000;
constexpr GuestAddress kFirstHandle = 0x100;

struct StandIn {
  std::vector<std::string> calls;
  std::vector<SdrCall> sdr;
  std::vector<uint8_t> iop = std::vector<uint8_t>(kIopSize);
  std::vector<uint8_t> spu = std::vector<uint8_t>(kSpuSize);
  std::map<uint32_t, uint32_t> iop_blocks;  // address -> size
  uint32_t iop_next = kIopUpper;
  int iop_fail_at = -1;  // the allocation (0 = the next) that fails
  int iop_allocs = 0;
  uint32_t spu_next = kSpuFirst;
  GuestAddress next_handle = kFirstHandle;
  std::map<GuestAddress, int32_t> status;  // by handle; 2 (playing) when not set
  int32_t default_status = 2;
  std::vector<int32_t> partition_statuses;  // consumed in order; 1 (loading) once empty
  std::set<std::string> missing;            // game paths the disc does not hold
  int32_t voice = 3;
};
inline StandIn& s() {
  static StandIn st;
  return st;
}

template <class... A>
void note(const char* fmt, A... a) {
  char line[400];
  snprintf(line, sizeof line, fmt, a...);
  s().calls.push_back(line);
}

// Sound bank slot n loaded and idle with its instance, as cues need it.
inline HSndComBankSlot* ready_bank_slot(int n, int32_t instance = 4) {
  HSndComBankSlot* slot = hsndcom_slot(n);
  slot->state = kSndComIdle;
  slot->ready = 1;
  slot->instance = instance;
  return slot;
}

inline int32_t driver(const SdrCall& c) {
  s().sdr.push_back(c);
  if (c.module == 0 && c.function == 10) {  // IOP to sound memory
    const uint32_t src = c.words[1], dst = c.words[2], n = c.words[3];
    if (src + n > kIopSize || dst + n > kSpuSize) return -101;
    std::memcpy(&s().spu[dst], &s().iop[src], n);
    return 0;
  }
  if (c.module == 0x1000000 && c.function == 0) return c.words[0] == 3 ? 2 : 4;  // bank 2, instance 4
  if (c.module == 0x4000000 && c.function == 0) return c.words[0] == 0 ? 6 : 7;  // sequence 6, player 7
  if (c.module == 0x4000000 && c.function == 2 && c.words[1] == 0) return s().voice;
  return 0;
}

inline const HSndPlatformCalls& calls() {
  static const HSndPlatformCalls c = {
      [](void*) { note("movie_init"); return 0; },
      [] { note("server_init"); return 0; },
      [] { note("highlight_enable"); },
      [](int32_t v) { note("server_frequency %d", v); return 0; },
      [] { note("server_step"); },
      [](int32_t v) { note("highlight_down %d", v); },
      [](int32_t v) { note("highlight_back %d", v); },
      [](int32_t v) { note("highlight_depth %d", v); },
      [](void*) { return 0x1000; },
      [](void* record, void* work, int32_t size) {
        const auto* r = static_cast<const AcsSndCreateParams*>(record);
        const GuestAddress h = s().next_handle++;
        note("create 0x%x {%u %u %u %u %u class %u} work %d", h, r->bufferParameter, r->audioChannels, r->rate,
             r->trackCount, r->streams, r->klass, work ? size : -1);
        return h;
      },
      [](GuestAddress h) { note("destroy 0x%x", h); },
      [](GuestAddress h) {
        auto it = s().status.find(h);
        return it == s().status.end() ? s().default_status : it->second;
      },
      [](GuestAddress h) { note("stop 0x%x", h); },
      [](GuestAddress h, int32_t on) { note("pause 0x%x %d", h, on); },
      [](GuestAddress) { return 0; },
      [](GuestAddress h, int32_t f) { note("loop 0x%x %d", h, f); },
      [](GuestAddress h, int32_t l) { note("level 0x%x %d", h, l); },
      [](GuestAddress h, int32_t f) { note("fade_out 0x%x %d", h, f); },
      [](GuestAddress h, int32_t f) { note("fade_in 0x%x %d", h, f); },
      [](GuestAddress h, int32_t f) { note("volume_time 0x%x %d", h, f); },
      [](GuestAddress h, int32_t f) { note("switch_delay 0x%x %d", h, f); },
      [](GuestAddress h, int32_t f) { note("fade_hold 0x%x %d", h, f); },
      [](GuestAddress h, const char* p) { note("start_stream 0x%x %s", h, p); },
      [](GuestAddress h, const char* n) { note("start_name 0x%x %s", h, n); },
      [](GuestAddress h, int32_t p, int32_t f) { note("start_afs 0x%x %d %d", h, p, f); },
      [](GuestAddress h, GuestAddress d, int32_t n) { note("start_memory 0x%x 0x%x %d", h, d, n); },
      [](GuestAddress h, GuestAddress d, int32_t e) { note("start_memory_afs 0x%x 0x%x %d", h, d, e); },
      [](int32_t) {
        if (s().partition_statuses.empty()) return 1;
        const int32_t v = s().partition_statuses.front();
        s().partition_statuses.erase(s().partition_statuses.begin());
        return v;
      },
      [] { note("library_start"); return 0; },
      [](int32_t a, int32_t c, int32_t b, int32_t d) { note("remote %d 0x%x 0x%x 0x%x", a, c, b, d); return 0; },
      [](void* table, int32_t n, int32_t mode) { note("heap_start 0x%x %d %d", qz_h2g(table), n, mode); return 0; },
      [](uint32_t size) {
        const uint32_t a = s().spu_next;
        s().spu_next += size;
        return a;
      },
      [](uint32_t, uint32_t size, uint32_t) -> uint32_t {
        if (s().iop_allocs++ == s().iop_fail_at) return 0;
        if (size == 0 || size > 0x100000) return 0;
        const uint32_t a = s().iop_next;
        s().iop_next += (size + 15) & ~15u;
        if (s().iop_next > kIopSize) return 0;
        s().iop_blocks[a] = size;
        return a;
      },
      [](uint32_t a) { return s().iop_blocks.erase(a) ? 0 : -1; },
      [](void* descriptors, int32_t count) -> uint32_t {
        EXPECT_EQ(count, 1);
        uint32_t d[4];
        std::memcpy(d, descriptors, sizeof d);
        EXPECT_NE(d[1], 0u) << "a transfer to IOP address 0";
        EXPECT_LE(d[1] + d[2], kIopSize);
        std::memcpy(&s().iop[d[1]], qz_g2h(d[0]), d[2]);
        return 1;
      },
      [](const char* path) { return s().missing.count(path) ? 1 : 0; },
  };
  return c;
}

// "module.function {w0 w1 ...}" with trailing zero words left out.
inline std::string text(const SdrCall& c) {
  int n = 14;
  while (n > 0 && c.words[n - 1] == 0) --n;
  std::string t = std::to_string(c.module >> 24) + "." + std::to_string(c.function) + " {";
  for (int i = 0; i < n; ++i) t += (i ? " " : "") + std::to_string(static_cast<int32_t>(c.words[i]));
  return t + "}";
}
inline std::vector<std::string> sdr_texts(size_t from = 0) {
  std::vector<std::string> out;
  for (size_t i = from; i < s().sdr.size(); ++i) out.push_back(text(s().sdr[i]));
  return out;
}

// The rows of the bank path table, written into the executable's data place.
inline void write_bank_paths() {
  static const char* const kPaths[kSndBankRows][3] = {
      {"sound/BSE.hd", "sound/BSE.bd", "sound/BSE.sq"},
      {"sound/spu/comse.hd", "sound/spu/comse.bd", "sound/spu/comse.sq"},
      {"sound/spu/bse.hd", "sound/spu/bse.bd", "sound/spu/bse.sq"}};
  for (int r = 0; r < kSndBankRows; ++r)
    for (int f = 0; f < 3; ++f) qz_guest_write32(kSndBankPaths + r * 12 + f * 4, qz_h2g(kPaths[r][f]));
}

// A guest copy of bytes in engine memory.
inline GuestAddress guest_bytes(const std::string& bytes) {
  void* p = kwln::sg_malloc(static_cast<uint32_t>(bytes.size()) + 16, 0x40000);
  std::memcpy(p, bytes.data(), bytes.size());
  return qz_h2g(p);
}

// Guest memory, the stand-ins, and the sound-command layer and the sound service started.
inline bool start() {
  if (!cdvd_test::set_up_memory()) return false;
  // The kernel words (0x7CE040..0x7CE13F) cleared, as the boot leaves them: a task list another test left behind
  // would point into the game heap made afresh below.
  std::memset(qz_g2h(kwln::kHeapWord0), 0, 0x100);
  H_Malloc_Init(qz_g2h(kGameHeap), kGameHeapSize);
  s() = StandIn();
  qzpc_sdr_use_driver(driver);
  H_Snd_UsePlatform(&calls());
  std::memset(qz_g2h(kSndComCueRecords), 0, kSndComCues * sizeof(HSndComCue) + kSndComSlots * sizeof(HSndComBankSlot));
  std::memset(sChannels, 0, sizeof sChannels);
  std::memset(sSlotWork, 0, sizeof sSlotWork);
  write_bank_paths();
  func_0010cac0();
  H_Snd_Init();
  s().calls.clear();
  s().sdr.clear();
  return true;
}

inline void stop() {
  qzpc_sdr_use_driver(nullptr);
  H_Snd_UsePlatform(nullptr);
  // The channels hold the stand-ins' handles: a later test on the real platform would stop them.
  std::memset(sChannels, 0, sizeof sChannels);
  cdvd_test::traps_continue(false);
}

// A disc image written and selected, the service started over the stand-ins, and the file
// service started on the disc (for scenarios in a fresh process with the console kernel).
struct SoundDisc {
  TempDir dir;
  explicit SoundDisc(const std::string& iso) {
    setenv("QZPC_ISO", dir.write("disc.iso", iso).c_str(), 1);
    unsetenv("QZPC_OVERRIDE_DIR");
    CHILD_CHECK(start());
    cdvd_test::start_service();
  }
};

class SndTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(start()); }
  void TearDown() override { stop(); }
  static std::vector<std::string> take_calls() {
    std::vector<std::string> c = s().calls;
    s().calls.clear();
    return c;
  }
};

}  // namespace snd_test
