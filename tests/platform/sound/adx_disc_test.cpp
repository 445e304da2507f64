// The file-read layer's handles over the disc layer's volume devices and a built ISO image: open,
// measure and read a file through the stream controller and the file-system server pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "../../support/adx_builder.h"
#include "../disc/middleware_test_disc.h"
#include "middleware_files.h"
#include "mw_fixture.h"
#include "platform/disc/middleware_fs.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/kernel.h"
#include "platform/sound/adxf.h"
#include "platform/sound/adxstm.h"
#include "platform/sound/adxt.h"
#include "platform/sound/axrna.h"
#include "platform/sound/mixer.h"
#include "platform/sound/adxsjd.h"
#include "platform/sound/svm.h"
#include "platform/sound/cvfs.h"
#include "platform/sound/middleware.h"
#include "wav_out.h"

namespace {

// The file layer over the disc's volumes with "VOL" as the default, the device tables, the ring
// joints' table and the stream controllers' pools as the executable's data holds them, and `dir`
// as the current data directory.
void open_volume(const char* dir) {
  qzpc_cdvd_set_dir(dir, 0);
  start_middleware_files();
}

void read_from_the_disc() {
  mw_test::Mounted m;
  open_volume("\\FIELD\\");
  strcpy(static_cast<char*>(qz_g2h(0x950200)), "A.BIN");
  const GuestAddress h = func_0053c958(0x950200, 0);
  CHILD_CHECK(h != 0);
  KT_CHECK_EQ(func_0053da18(h), 3000);
  KT_CHECK_EQ(func_0053d9a0(h), 2);
  const GuestAddress buf = 0x960000;
  KT_CHECK_EQ(func_0053d3d8(h, 2, buf), 2);
  AdxfFile& f = *qz_guest_ptr<AdxfFile>(h);
  for (int frame = 0; frame < 20 && f.status == 2; ++frame) {
    func_0053e0b8();
    qzpc_vsync_wait();
  }
  KT_CHECK_EQ(f.status, 3);
  KT_CHECK_EQ(f.position, 2);
  const std::string want = test_pattern(3000, 10);
  CHILD_CHECK(memcmp(qz_g2h(buf), want.data(), want.size()) == 0);
  ADXF_Close(h);
  KT_CHECK_EQ(f.in_use, 0);
}
TEST(FileReadsOnDisc, AFileOfTheDiscIsReadByteExactThroughTheHandles) {
  kt_test::ScopedEnv env(mw_test::env());
  KT_IN_FRESH_PROCESS(read_from_the_disc());
}

// A tone of `seconds` at 48 kHz, stereo: 440 Hz on the left, 660 Hz on the right, amplitude 8,000.
std::vector<int16_t> stereo_tone(double seconds) {
  const size_t frames = size_t(48000 * seconds);
  std::vector<int16_t> pcm(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    pcm[2 * i] = int16_t(std::lrint(8000 * std::sin(2 * M_PI * 440.0 * double(i) / 48000)));
    pcm[2 * i + 1] = int16_t(std::lrint(8000 * std::sin(2 * M_PI * 660.0 * double(i) / 48000)));
  }
  return pcm;
}

// An encoded 10 s stereo file starts by name from the disc's volume, plays through the mixer
// offline with its two tones on their sides, pauses (silence, time frozen) and resumes, and its
// reported time keeps pace with the samples the mixer took.
void play_by_name() {
  mw_test::Mounted m;
  m.host_file("DATA/TONE.ADX", build_adx(stereo_tone(10.0), 2, 48000).bytes());
  open_volume("\\");
  qzsnd_use_offline();
  qzsnd_set_master(1.0f);
  for (int c = 0; c < kSndCategories; ++c) qzsnd_set_category_gain(static_cast<SndCategory>(c), 1.0f);
  mw::plant_mem_table();
  qz_guest_write32(kStmSmallStart, 0);
  qz_guest_write32(kStmSmallCount, 20);
  qz_guest_write32(kAdxtEosSector, 0x7FFFFFFF);  // the library's end-of-stream sector: none
  ADXT_Init();
  *qz_guest_ptr<SvmCallback>(kSvmErrorCallback) = {mw::text_recorder(), 0};
  const GuestAddress g = func_00547c18(2, 0x1000000, 300000);
  CHILD_CHECK(g != 0);
  AdxtHandle* h = qz_guest_ptr<AdxtHandle>(g);
  ADXT_SetOutPan(g, 0, -128);
  ADXT_SetOutPan(g, 1, -128);
  strcpy(static_cast<char*>(qz_g2h(0x950200)), "TONE.ADX");
  ADXT_StartFname(g, 0x950200);
  std::vector<float> out, chunk(size_t(kSndRenderFrames) * 2);
  int32_t paused_time[2] = {0, 0}, rate = 0;
  int32_t reported = 0;
  uint32_t took = 0;
  for (int v = 0; v < 300; ++v) {
    if (v == 150) func_0054a400(g, 1);
    if (v == 180) func_0054a400(g, 0);
    ADXT_VsyncProc();
    func_0053e0b8();
    qzpc_vsync_wait();
    for (uint32_t left = 800; left > 0;) {
      const uint32_t n = std::min(left, kSndRenderFrames);
      qzsnd_render(chunk.data(), n);
      out.insert(out.end(), chunk.begin(), chunk.begin() + 2 * n);
      left -= n;
    }
    if (v == 155) func_005489a0(g, &paused_time[0], &rate);
    if (v == 175) func_005489a0(g, &paused_time[1], &rate);
    if (v == 140) {
      func_005489a0(g, &reported, &rate);
      took = qzsnd_stream_consumed(axrna_stream(qz_guest_ptr<AxrnaHandle>(h->rna)));
    }
  }
  write_wav(std::string(VANTREL_TEST_OUTPUT_DIR) + "/adx-tone-by-name.wav", out);
  KT_CHECK_EQ(h->status, kAdxtPlaying);
  KT_CHECK_EQ(rate, 48000);
  // The tones on their sides at the encoded level (8,000 / 32,767), each absent from the other.
  const double level = 8000.0 / 32767.0;
  const size_t at = 100 * 800;
  CHILD_CHECK(std::fabs(tone_amplitude(out, at, 4800, 0, 440) / level - 1) < 0.03);
  CHILD_CHECK(std::fabs(tone_amplitude(out, at, 4800, 1, 660) / level - 1) < 0.03);
  CHILD_CHECK(tone_amplitude(out, at, 4800, 0, 660) < 0.01 * level);
  CHILD_CHECK(tone_amplitude(out, at, 4800, 1, 440) < 0.01 * level);
  // Paused: silence, and the time stands.
  float peak = 0;
  for (size_t i = 160 * 800 * 2; i < 175 * 800 * 2; ++i) peak = std::max(peak, std::fabs(out[i]));
  CHILD_CHECK(peak < 1e-4f);
  KT_CHECK_EQ(paused_time[0], paused_time[1]);
  // Resumed: the tone is back.
  CHILD_CHECK(std::fabs(tone_amplitude(out, 250 * 800, 4800, 0, 440) / level - 1) < 0.03);
  // The reported time against the mixer's consumption: apart by the output layer's start latency
  // (6.25 clock units, 3,200 samples), up to one VBLANK's render (800) and two clock units (it
  // reads 4,416 here); a clock of 29.97 counts a second would put them 2.3 s apart by now.
  CHILD_CHECK(took > 100000);
  CHILD_CHECK(std::abs(int64_t(took) - reported) <= 3200 + 800 + 2 * 512);
  // No joint or stream reported an error on the way.
  CHILD_CHECK(mw::messages().empty());
}
TEST(FileReadsOnDisc, AStereoFileStartsByNamePlaysPausesAndResumesThroughTheMixer) {
  kt_test::ScopedEnv env(mw_test::env());
  KT_IN_FRESH_PROCESS(play_by_name());
}

}  // namespace
