// The ADX player: handle layout, start from a joint through the server to playing on the mixer,
// blank-count time with its re-base, pause, pan and the loop span.
#include "platform/sound/adxt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "../../support/adx_builder.h"
#include "../../support/afs_builder.h"
#include "platform/disc/partition.h"
#include "mw_fixture.h"
#include "platform/sound/adxb.h"
#include "platform/sound/adxsjd.h"
#include "platform/sound/adxstm.h"
#include "platform/sound/axrna.h"
#include "platform/sound/jqnat.h"
#include "platform/sound/mixer.h"
#include "platform/sound/sound.h"
#include "platform/sound/svm.h"

namespace {

constexpr GuestAddress kWork = 0x1000000, kData = 0x1400000;

void setup() {
  qzsnd_use_offline();
  qzsnd_set_master(1.0f);
  for (int c = 0; c < kSndCategories; ++c) qzsnd_set_category_gain(c, 1.0f);
  mw::plant_ring_table();
  // The stream controllers' pool bounds, as the executable's data holds them.
  qz_guest_write32(kStmSmallStart, 0);
  qz_guest_write32(kStmSmallCount, 20);
  qz_guest_write32(kStmLargeStart, 20);
  qz_guest_write32(kStmLargeCount, 20);
  ADXT_Init();
  *qz_guest_ptr<SvmCallback>(kSvmErrorCallback) = {mw::text_recorder(), 0};
}

void layout_scenario() {
  setup();
  KT_CHECK_EQ(qz_guest_read32(kAdxtIdentityWord), 0x7C2268u);
  KT_CHECK_EQ(qz_guest_read32(kAdxtLastFreq), 60u);
  const GuestAddress g = func_00547c18(2, kWork, 100000);
  CHILD_CHECK(g == kAdxtHandles);
  const AdxtHandle* h = qz_guest_ptr<AdxtHandle>(g);
  KT_CHECK_EQ(h->out_buf, kWork);
  KT_CHECK_EQ(h->in_buf, kWork + 2 * 16576);
  KT_CHECK_EQ(h->in_size, 65536);
  KT_CHECK_EQ(h->in_sectors, 32);
  KT_CHECK_EQ(h->threshold, 27);
  KT_CHECK_EQ(h->svr_freq, 60);
  KT_CHECK_EQ(h->pan[0], -128);
  KT_CHECK_EQ(h->loop_sw, 1);
  // The output record holds both output joints.
  const auto* r = qz_guest_ptr<AxrnaHandle>(h->rna);
  KT_CHECK_EQ(r->joints[0], h->out[0]);
  KT_CHECK_EQ(r->joints[1], h->out[1]);
  // Bad arguments: channels outside 1..2, a null work area, output buffers beyond the work.
  struct Case {
    int32_t channels;
    GuestAddress work;
    int32_t bytes;
  } bad[] = {{0, kWork, 100000}, {3, kWork, 200000}, {-1, kWork, 100000}, {1, 0, 100000},
             {2, kWork, 2 * 16576 - 1}, {1, kWork, -5}};
  for (const Case& c : bad) KT_CHECK_EQ(func_00547c18(c.channels, c.work ? c.work + 0x100000 : 0, c.bytes), 0u);
  KT_CHECK_EQ(mw::messages().size(), sizeof bad / sizeof bad[0]);
  // The smallest area with an input: exactly one sector of it.
  const GuestAddress one = func_00547c18(2, kWork + 0x200000, 2 * 16576 + 292 + 2048);
  CHILD_CHECK(one != 0);
  KT_CHECK_EQ(qz_guest_ptr<AdxtHandle>(one)->in_size, 2048);
  // One byte less (or the sound control's memory-player size, outputs and 64 bytes): a handle
  // without input, which refuses a file start.
  for (int32_t bytes : {2 * 16576 + 292 + 2047, 2 * 16576 + 64}) {
    const GuestAddress none = func_00547c18(2, kWork + 0x300000, bytes);
    CHILD_CHECK(none != 0);
    KT_CHECK_EQ(qz_guest_ptr<AdxtHandle>(none)->in_ring, 0u);
    mw::messages().clear();
    qz_guest_write32(kData, 0x41414141);
    ADXT_StartFname(none, kData);
    KT_CHECK_EQ(mw::messages().size(), size_t(1));
    KT_CHECK_EQ(qz_guest_ptr<AdxtHandle>(none)->status, kAdxtStopped);
    ADXT_Destroy(none);
  }
  ADXT_Destroy(g);
  KT_CHECK_EQ(qz_guest_ptr<AdxtHandle>(g)->in_use, 0);
}
void init_scenario() {
  setup();
  ADXT_Init();
  KT_CHECK_EQ(qz_guest_read32(kAdxtInitCount), 2u);
  // The player's server is type 2 id 1; the file-system pass and the further server have slots.
  const auto* servers = qz_guest_ptr<SvmServer>(kSvmServerTable);
  CHILD_CHECK(servers[2 * kSvmEntries + 1].function != 0);
  KT_CHECK_EQ(qz_guest_read32(kAdxtFsSlot), 0u);
  KT_CHECK_EQ(qz_guest_read32(kAdxtType5Slot), 0u);
  CHILD_CHECK(servers[4 * kSvmEntries].function != 0 && servers[5 * kSvmEntries].function != 0);
  // Running the type-2 servers runs the player's server: a handle whose decoder failed goes to 6.
  const GuestAddress g = func_00547c18(1, kWork, 100000);
  AdxtHandle* h = qz_guest_ptr<AdxtHandle>(g);
  h->status = kAdxtHeader;
  qz_guest_ptr<AdxSjdRecord>(h->sjd)->status = kAdxSjdError;
  func_00565260(2);
  KT_CHECK_EQ(h->status, kAdxtError);
  KT_CHECK_EQ(qz_guest_read32(kAdxtGuard), 0u);
  // The VBLANK step counts.
  ADXT_VsyncProc();
  ADXT_VsyncProc();
  KT_CHECK_EQ(qz_guest_read32(kAdxtVcount), 2u);
}
TEST(AdxPlayer, InitRegistersTheServersAndTheServerStepsEveryHandle) { KT_IN_FRESH_PROCESS(init_scenario()); }

TEST(AdxPlayer, CreateLaysOutTheWorkAreaAndRefusesBadArguments) { KT_IN_FRESH_PROCESS(layout_scenario()); }

// A player handle made to stand in status 3 with a 48 kHz decoder and a given sample count.
AdxtHandle* playing(GuestAddress g, int32_t samples) {
  AdxtHandle* h = qz_guest_ptr<AdxtHandle>(g);
  qz_guest_ptr<AdxbRecord>(qz_guest_ptr<AdxSjdRecord>(h->sjd)->dec)->rate = 48000;
  qz_guest_ptr<AdxSjdRecord>(h->sjd)->samples = samples;
  h->status = kAdxtPlaying;
  return h;
}

void time_scenario() {
  setup();
  const GuestAddress g = func_00547c18(2, kWork, 100000);
  AdxtHandle* h = playing(g, 57600);  // 1.2 s
  ADXT_SetTimeMode(1);
  h->vcount_base = 0;
  qz_guest_write32(kAdxtVcount, 60);
  int32_t t = 0, u = 0;
  KT_CHECK_EQ(adxt_GetTime(g, &t, &u), 5994);
  KT_CHECK_EQ(t, 6000);
  float drift;
  std::memcpy(&drift, qz_g2h(kAdxtDrift), 4);
  CHILD_CHECK(std::fabs(drift - 199.0f) < 1.0f);
  KT_CHECK_EQ(h->time_base, 7192);
  KT_CHECK_EQ(h->vcount_base, 60);
  // The sample clock: 1.2 s at 48 kHz.
  ADXT_SetTimeMode(0);
  KT_CHECK_EQ(adxt_GetTime(g, &t, &u), 48000);
  KT_CHECK_EQ(t, 57600);
  // Pause freezes the blank-count time.
  ADXT_SetTimeMode(1);
  func_0054a400(g, 1);
  const int32_t base = h->time_base;
  qz_guest_write32(kAdxtVcount, 200);
  adxt_GetTime(g, &t, &u);
  KT_CHECK_EQ(t, base);
}
TEST(AdxPlayer, BlankCountTimeReBasesWhenTheClocksDriftAndPauseFreezesIt) { KT_IN_FRESH_PROCESS(time_scenario()); }

void pan_loop_scenario() {
  setup();
  const GuestAddress mono = func_00547c18(1, kWork, 100000);
  const GuestAddress stereo = func_00547c18(2, kWork + 0x100000, 100000);
  ADXT_SetOutPan(mono, 0, -128);
  KT_CHECK_EQ(AXRNA_GetOutPan(qz_guest_ptr<AxrnaHandle>(qz_guest_ptr<AdxtHandle>(mono)->rna), 0), 0);
  ADXT_SetOutPan(stereo, 0, -128);
  ADXT_SetOutPan(stereo, 1, -128);
  auto* sr = qz_guest_ptr<AxrnaHandle>(qz_guest_ptr<AdxtHandle>(stereo)->rna);
  KT_CHECK_EQ(AXRNA_GetOutPan(sr, 0), -15);
  KT_CHECK_EQ(AXRNA_GetOutPan(sr, 1), 15);
  ADXT_SetOutPan(stereo, 1, 7);
  KT_CHECK_EQ(AXRNA_GetOutPan(sr, 1), 7);
  // A channel beyond the handle's count reports.
  mw::messages().clear();
  ADXT_SetOutPan(mono, 1, 0);
  KT_CHECK_EQ(mw::messages().size(), size_t(1));
  // The loop span: 4,000..100,000 bytes gives S 4,096 and L 96,256.
  AdxtHandle* h = qz_guest_ptr<AdxtHandle>(stereo);
  auto* d = qz_guest_ptr<AdxbRecord>(qz_guest_ptr<AdxSjdRecord>(h->sjd)->dec);
  d->loop_start_byte = 4000;
  d->loop_end_byte = 100000;
  qz_guest_ptr<AdxSjdRecord>(h->sjd)->bytes = 250000;
  KT_CHECK_EQ(func_0054a178(stereo, 1), (250000 - 4096) / 96256);
  KT_CHECK_EQ(h->loop_pos, 250000 - (250000 - 4096) % 96256);
  d->loop_end_byte = 3000;
  KT_CHECK_EQ(func_0054a178(stereo, 1), 0);
  KT_CHECK_EQ(h->loop_pos, 0);
}
TEST(AdxPlayer, AutomaticPanKeepsMonoCentredAndTheLoopSpanIsInWholeSectors) { KT_IN_FRESH_PROCESS(pan_loop_scenario()); }

void play_scenario() {
  setup();
  mw::plant_mem_table();
  const int rate = 48000, frames = 48000;
  std::vector<int16_t> pcm(size_t(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    pcm[size_t(i) * 2] = int16_t(std::lrint(8000 * std::sin(2 * M_PI * 440.0 * i / rate)));
    pcm[size_t(i) * 2 + 1] = 0;
  }
  const std::string bytes = build_adx(pcm, 2, rate).bytes();
  std::memcpy(qz_g2h(kData), bytes.data(), bytes.size());
  const GuestAddress g = func_00547c18(2, kWork, 200000);
  AdxtHandle* h = qz_guest_ptr<AdxtHandle>(g);
  ADXT_StartMem(g, kData, int32_t(bytes.size()));
  KT_CHECK_EQ(h->status, kAdxtHeader);
  const GuestAddress joint = h->in_joint;
  KT_CHECK_EQ(qz_guest_ptr<SjMemJoint>(joint)->in_use, 1);
  std::vector<uint8_t> seen{h->status};
  std::vector<float> out(size_t(kSndRenderFrames) * 2);
  double left = 0, right = 0;
  for (int v = 0; v < 120 && h->status != kAdxtPlayEnd; ++v) {
    ADXT_VsyncProc();
    if (seen.back() != h->status) seen.push_back(h->status);
    for (int k = 0; k < 800 / int(kSndRenderFrames) + 1; ++k) {
      qzsnd_render(out.data(), kSndRenderFrames);
      for (uint32_t i = 0; i < kSndRenderFrames; ++i) {
        left = std::max(left, double(std::fabs(out[i * 2])));
        right = std::max(right, double(std::fabs(out[i * 2 + 1])));
      }
    }
  }
  KT_CHECK_EQ(qz_guest_read32(kAdxtVcount) > 0, true);
  // Header, preparing, playing, decoding ended, in that order.
  CHILD_CHECK(seen.size() >= 4);
  KT_CHECK_EQ(seen[0], kAdxtHeader);
  KT_CHECK_EQ(seen[1], kAdxtPrep);
  KT_CHECK_EQ(seen[2], kAdxtPlaying);
  KT_CHECK_EQ(AXRNA_GetSfreq(qz_guest_ptr<AxrnaHandle>(h->rna)), rate);
  // Channel 0 (auto pan left) sounds on the left only.
  CHILD_CHECK(left > 0.05);
  CHILD_CHECK(right < 0.05 * left);
  func_005486a8(g);
  KT_CHECK_EQ(h->status, kAdxtStopped);
  // The stop released the memory input's joint.
  KT_CHECK_EQ(qz_guest_ptr<SjMemJoint>(joint)->in_use, 0);
}
TEST(AdxPlayer, AStreamFromAMemoryJointPassesItsStatusesAndPlaysThroughTheMixer) { KT_IN_FRESH_PROCESS(play_scenario()); }

// The archive starts: member `index` of an archive image in memory plays from a memory joint
// over the member's bytes; a member of a loaded partition binds the stream controller to the
// member's sectors of the partition's file. Bad members report and leave the handle stopped.
void archive_starts_scenario() {
  setup();
  mw::plant_mem_table();
  const std::string adx = build_adx(std::vector<int16_t>(4096, 100), 1, 24000).bytes();
  AfsBuilder afs;
  afs.member("not a sound").member(adx);
  const std::string image = afs.build();
  std::memcpy(qz_g2h(kData), image.data(), image.size());
  const GuestAddress g = func_00547c18(1, kWork, 100000);
  AdxtHandle* h = qz_guest_ptr<AdxtHandle>(g);
  ADXT_StartMemIdx(g, kData, 1);
  KT_CHECK_EQ(h->status, kAdxtHeader);
  KT_CHECK_EQ(h->input_kind, 2);
  const auto* joint = qz_guest_ptr<SjMemJoint>(h->in_joint);
  KT_CHECK_EQ(joint->buffer, kData + afs.offset(1));
  KT_CHECK_EQ(joint->size, int32_t(adx.size()));
  func_005486a8(g);
  mw::messages().clear();
  for (int32_t index : {2, -1}) ADXT_StartMemIdx(g, kData, index);
  ADXT_StartMemIdx(g, kData + 4, 0);  // no archive there
  KT_CHECK_EQ(mw::messages().size(), size_t(3));
  KT_CHECK_EQ(h->status, kAdxtStopped);

  // A loaded partition record of two members (3 and 5 sectors) from sector 10 of "VOL:V.AFS".
  constexpr GuestAddress kInfo = 0x1800000;
  std::memset(qz_g2h(kInfo), 0, 300);
  auto* info = qz_guest_ptr<AdxfPartitionInfo>(kInfo);
  info->file_count = 2;
  std::strcpy(info->name, "VOL:V.AFS");
  info->first_sector = 10;
  const uint16_t table[] = {1, 3, 5};  // base sector, then the members' sector counts
  std::memcpy(qz_g2h(kInfo + 280), table, sizeof table);
  qz_guest_write32(kAdxfPartitionTable + 4 * 7, kInfo);
  ADXT_StartAfs(g, 7, 1);
  KT_CHECK_EQ(h->status, kAdxtHeader);
  KT_CHECK_EQ(h->input_kind, 1);
  const auto* stm = qz_guest_ptr<AdxStm>(h->stm);
  KT_CHECK_STR(static_cast<const char*>(qz_g2h(stm->name)), "VOL:V.AFS");
  KT_CHECK_EQ(stm->first_sector, 10 + 1 + 3);
  KT_CHECK_EQ(stm->range_sectors, 5);
  KT_CHECK_EQ(h->in_joint, h->in_ring);
  func_005486a8(g);
  mw::messages().clear();
  ADXT_StartAfs(g, 7, 2);
  ADXT_StartAfs(g, 8, 0);
  KT_CHECK_EQ(mw::messages().size(), size_t(4));  // the partition layer's report and the player's
  KT_CHECK_EQ(h->status, kAdxtStopped);
}
TEST(AdxPlayer, ArchiveStartsPlayTheMemberFromMemoryOrFromThePartitionsSectors) {
  KT_IN_FRESH_PROCESS(archive_starts_scenario());
}

// A server frequency of 50 or less runs the output layer's server twice per player server call
// (counted by the second pass's coverage probe).
void server_frequency_scenario() {
  setup();
  const GuestAddress g = func_00547c18(1, kWork, 100000);
  auto second_passes = [] {
    const std::string report = stderr_of([] { jqnat_report_hits(); });
    const std::string key = "jqnat: path ADXT ExecServer: second renderer pass: ";
    const size_t at = report.find(key);
    return at == std::string::npos ? 0 : std::stoi(report.substr(at + key.size()));
  };
  for (const auto& [freq, extra] : {std::pair{60, 0}, std::pair{51, 0}, std::pair{50, 1}, std::pair{30, 1}}) {
    ADXT_SetSvrFreq(g, freq);
    const int before = second_passes();
    func_00549ec8();
    func_00549ec8();
    KT_CHECK_EQ(second_passes() - before, 2 * extra);
  }
}
TEST(AdxPlayer, AServerFrequencyOf50OrLessRunsTheOutputServerTwicePerCall) {
  kt_test::ScopedEnv env(kt_test::ScopedEnv::Vars{{"JQ_NATIVE_ADX_LOG", "1"}});
  KT_IN_FRESH_PROCESS(server_frequency_scenario());
}

}  // namespace
