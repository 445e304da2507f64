// The ADX server emulation driven through its remote-call entry with crafted buffers.
#include "platform/sound/adxi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mw_fixture.h"
#include "platform/sound/mixer.h"
#include "platform/sound/sdr_driver.h"
#include "platform/sound/sound.h"

namespace {

// One remote call: the words go out, the reply's words come back.
std::vector<uint32_t> call(int32_t fno, std::vector<uint32_t> words, int32_t reply_words = 4) {
  words.resize(std::max<size_t>(words.size(), size_t(reply_words)));
  std::vector<uint32_t> back(size_t(reply_words), 0xDEADBEEF);
  const int32_t r = sceSifCallRpc(kAdxiClient, fno, 0, words.data(), int32_t(words.size() * 4), back.data(),
                                  reply_words * 4, 0, 0);
  EXPECT_EQ(r, 0);
  return back;
}

void refusals_scenario() {
  std::vector<uint8_t> big(300);
  KT_CHECK_EQ(sceSifCallRpc(kAdxiClient, 0x400, 0, big.data(), 300, big.data(), 16, 0, 0), -1);
  KT_CHECK_EQ(sceSifCallRpc(0x1234, 0x400, 0, big.data(), 16, big.data(), 16, 0, 0), -1);
  for (int i = 0; i < 3; ++i) call(0x405, {});
  call(0x999, {});
}
TEST(AdxServer, RefusedCallsAndUnhandledNumbersAreReportedOnce) {
  KT_IN_FRESH_PROCESS_MATCHING(refusals_scenario(),
                               "fno 0x400 moves 300/16 bytes, the server buffer is 256\n"
                               "(.|\n)*not the CRI_ADXI server\n"
                               "adxi_rpc: unhandled command id 5 \\(fno 0x405\\)\n"
                               "adxi_rpc: unhandled fno 0x999\n$");
}

void plant_tables() {
  mw::plant_ring_table();
  qz_guest_write32(kSjRingTable + kSjSlotDestroy, qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_005624e0), "vi"));
  qz_guest_write32(kSjRingTable + kSjSlotReset, qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_005625b0), "vi"));
}

void joints_scenario() {
  plant_tables();
  // A ring joint over processor RAM; a get chunk gives processor addresses.
  const uint32_t j = call(0x420, {0x10000, 4096, 0})[0];
  CHILD_CHECK(j != 0);
  std::vector<uint32_t> r = call(0x426, {j, 0, 1000});
  KT_CHECK_EQ(r[0], 0x10000u);
  KT_CHECK_EQ(r[1], 1000u);
  call(0x428, {j, 1, 0x10000, 1000});
  KT_CHECK_EQ(call(0x429, {j, 1})[0], 1000u);
  // A chunk outside processor RAM is not put, an empty one changes nothing, a reset empties both
  // lines.
  call(0x428, {j, 1, kSdrMemSize - 8, 100});
  call(0x428, {j, 1, 0x10000, 0});
  KT_CHECK_EQ(call(0x429, {j, 1})[0], 1000u);
  call(0x425, {j});
  KT_CHECK_EQ(call(0x429, {j, 1})[0], 0u);
  KT_CHECK_EQ(call(0x429, {j, 0})[0], 4096u);
  // A joint the server did not make is refused with zeros.
  const GuestAddress outside = func_005623e0(0x900000, 4096, 0);
  r = call(0x426, {outside, 0, 100});
  KT_CHECK_EQ(r[0], 0u);
  KT_CHECK_EQ(r[1], 0u);
  // A range outside processor RAM is no joint.
  KT_CHECK_EQ(call(0x420, {kSdrMemSize - 16, 4096, 0})[0], 0u);
  // 64 joints fill the table; the 65th is created, destroyed again, and replies 0.
  for (int i = 1; i < 64; ++i) CHILD_CHECK(call(0x420, {uint32_t(0x20000 + i * 64), 64, 0})[0] != 0);
  KT_CHECK_EQ(call(0x420, {0x30000, 64, 0})[0], 0u);
  // The joint was released: one more ring joint can still be made directly.
  CHILD_CHECK(func_005623e0(0xA00000, 64, 0) != 0);
}
TEST(AdxServer, RemoteJointsLiveInProcessorRamAndTheTableHoldsSixtyFour) { KT_IN_FRESH_PROCESS(joints_scenario()); }

void output_scenario() {
  qzsnd_use_offline();
  qzsnd_set_master(1.0f);
  for (int c = 0; c < kSndCategories; ++c) qzsnd_set_category_gain(c, 1.0f);
  plant_tables();
  const uint32_t j0 = call(0x420, {0x10000, 32768, 0})[0], j1 = call(0x420, {0x20000, 32768, 0})[0];
  call(0x40C, {48000, 0, 0});  // mode 0: core 0 runs
  const uint32_t h = call(0x408, {2, 0, j0, j1})[0];
  KT_CHECK_EQ(h, uint32_t(kAdxiOutBase));
  KT_CHECK_EQ(qzadxi_rna_core(int32_t(h)), 0);
  CHILD_CHECK(qzadxi_rna_voice(int32_t(h)) != nullptr);
  struct Case {
    int16_t v0, v1;
    bool left, right;
  } cases[] = {{8000, 0, true, false}, {0, 8000, false, true}};
  for (const Case& k : cases) {
    for (auto [j, v] : {std::pair{j0, k.v0}, std::pair{j1, k.v1}}) {
      std::vector<uint32_t> c = call(0x426, {j, 0, 8192});
      auto* s = reinterpret_cast<int16_t*>(qzsdr_iop_ptr(c[0], c[1]));
      for (uint32_t i = 0; i < c[1] / 2; ++i) s[i] = v;
      call(0x428, {j, 1, c[0], c[1]});
    }
    std::vector<float> out(size_t(kSndRenderFrames) * 2);
    float l = 0, r = 0;
    for (int n = 0; n < 8; ++n) {
      qzadxi_pump();
      qzsnd_render(out.data(), kSndRenderFrames);
      for (uint32_t i = 0; i < kSndRenderFrames; ++i) l = std::max(l, std::fabs(out[i * 2])), r = std::max(r, std::fabs(out[i * 2 + 1]));
    }
    CHILD_CHECK((l > 0.1f) == k.left);
    CHILD_CHECK((r > 0.1f) == k.right);
  }
  // The pump switches the stream off while its core is stopped (pause stops both cores).
  call(0x412, {1});
  KT_CHECK_EQ(qzadxi_core_running(0), 0);
  qzadxi_pump();
  KT_CHECK_EQ(qzsnd_voice_playing(qzadxi_rna_voice(int32_t(h))), 0);
  // With mode 0 a start-all and its end leave core 0 running and core 1 not.
  call(0x412, {0});
  call(0x40E, {});
  KT_CHECK_EQ(qzadxi_rna_core(int32_t(h)), 1);
  call(0x40F, {});
  KT_CHECK_EQ(qzadxi_core_running(0), 1);
  KT_CHECK_EQ(qzadxi_core_running(1), 0);
  KT_CHECK_EQ(qzadxi_rna_core(int32_t(h)), 0);
  // A joint destroyed under the output: the pump stops the stream without touching the joint,
  // and the error is reported at the next remote call.
  call(0x423, {j1});
  qzadxi_pump();
  KT_CHECK_EQ(qzsnd_voice_playing(qzadxi_rna_voice(int32_t(h))), 0);
  fprintf(stderr, "before the next call\n");
  call(0x429, {j0, 1});
  qzadxi_reset();
  CHILD_CHECK(qzadxi_rna_voice(int32_t(h)) == nullptr);
}
TEST(AdxServer, AStereoOutputSoundsItsJointsOnTheirSidesWhileItsCoreRuns) {
  KT_IN_FRESH_PROCESS_MATCHING(output_scenario(),
                               "before the next call\nadxi_rpc: the pump skipped an output over a destroyed joint 0x");
}

}  // namespace
