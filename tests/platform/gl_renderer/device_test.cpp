// The engine's device function: context open and close, video modes and the standard functions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gl_test_env.h"
#include "png_read.h"
#include "platform/gl/capture.h"
#include "platform/gl/context.h"
#include "platform/gl/device.h"
#include "platform/gl/image_convert.h"
#include "platform/gl/frame_target.h"
#include "platform/gl/gl_load.h"
#include "platform/gl/im2d.h"
#include "platform/guestlib/engine_shims.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/trap.h"
#include "platform/sdl/sdl.h"
#include "sg/sg_texture.h"
#include "fresh_process.h"

namespace {

class Device : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < kQzglVideoModes; ++i)
      for (int b = 0; b < kQzglVideoModeBytes; ++b) modes_[i * kQzglVideoModeBytes + b] = uint8_t(i + b);
    memset(current_, 0xEE, sizeof current_);
    for (int i = 0; i < kQzglDriverPairs; ++i) {
      driver_[i * 2] = uint32_t(i);          // index
      driver_[i * 2 + 1] = 0x500000u + i;    // guest function address
    }
    qzgl_device_set_data({modes_, current_, record_, driver_});
  }
  uint8_t modes_[kQzglVideoModes * kQzglVideoModeBytes];
  uint8_t current_[kQzglVideoModeBytes];
  uint8_t record_[kQzglDeviceRecordBytes] = {};
  uint32_t driver_[kQzglDriverPairs * 2];
};

TEST_F(Device, FixedAnswers) {
  int32_t v = 0;
  EXPECT_EQ(func_004e2b70(5, &v, nullptr, 0), 1);
  EXPECT_EQ(v, 90);
  EXPECT_EQ(func_004e2b70(12, &v, nullptr, 0), 1);
  EXPECT_EQ(v, 0x400000);
  EXPECT_EQ(func_004e2b70(19, &v, nullptr, 0), 1);
  EXPECT_EQ(v, 1024);
  int16_t s[2] = {0, 0x1234};
  EXPECT_EQ(func_004e2b70(22, s, nullptr, 0), 1);
  EXPECT_EQ(s[0], 6);
  EXPECT_EQ(s[1], 0x1234);  // a 16-bit answer
  for (int m : {2, 3, 8, 9, 18}) EXPECT_EQ(func_004e2b70(m, nullptr, nullptr, 0), 1) << m;
  for (int m : {13, 14, 15, 16, 20, 21, 23, -1}) EXPECT_EQ(func_004e2b70(m, &v, nullptr, 0), 0) << m;
  EXPECT_EQ(func_004e2b70(4, nullptr, nullptr, 0), 0);
}

TEST_F(Device, VideoModesAreReadAndChosenInsideTheTableOnly) {
  uint8_t out[kQzglVideoModeBytes];
  EXPECT_EQ(func_004e2b70(6, out, nullptr, 89), 1);
  EXPECT_EQ(memcmp(out, modes_ + 89 * kQzglVideoModeBytes, sizeof out), 0);
  EXPECT_EQ(func_004e2b70(6, out, nullptr, -1), 1);
  EXPECT_EQ(memcmp(out, current_, sizeof out), 0);
  EXPECT_EQ(func_004e2b70(6, out, nullptr, 90), 0);
  EXPECT_EQ(func_004e2b70(6, out, nullptr, -2), 0);

  EXPECT_EQ(func_004e2b70(7, nullptr, nullptr, 3), 1);
  EXPECT_EQ(memcmp(current_, modes_ + 3 * kQzglVideoModeBytes, sizeof current_), 0);
  int32_t chosen = -5;
  EXPECT_EQ(func_004e2b70(10, &chosen, nullptr, 0), 1);
  EXPECT_EQ(chosen, 3);
  // A negative index would read before the table and 90 past its end: both refused, nothing changes.
  EXPECT_EQ(func_004e2b70(7, nullptr, nullptr, -1), 0);
  EXPECT_EQ(func_004e2b70(7, nullptr, nullptr, 90), 0);
  EXPECT_EQ(func_004e2b70(10, &chosen, nullptr, 0), 1);
  EXPECT_EQ(chosen, 3);
  EXPECT_EQ(memcmp(current_, modes_ + 3 * kQzglVideoModeBytes, sizeof current_), 0);
}

TEST_F(Device, StandardFunctionsComeFromTheDriverTableBelowTheCount) {
  std::vector<uint32_t> slots(40, 0xAAAAAAAA);
  const uint32_t unassigned = qzgl_std_unassigned_handle();
  EXPECT_NE(unassigned, 0u);
  // Slot 28 has no pair: it calls the unassigned function.
  EXPECT_EQ(func_004e2b70(11, slots.data(), nullptr, 29), 1);
  // Slot 11 (raster context) holds the driver's raster-context entry, slots 7 (raster from
  // image), 8 (texture set raster), 9 (image raster format) and 22 (render-order hint) the
  // renderer's own routines, whatever the table says.
  for (int i = 0; i < 28; ++i)
    EXPECT_EQ(slots[i], i == 11   ? qzgl_raster_context_handle()
                        : i == 7  ? qzgl_raster_from_image_handle()
                        : i == 8  ? qzgl_texture_set_raster_handle()
                        : i == 9  ? qzgl_find_raster_format_handle()
                        : i == 22 ? qzgl_render_order_hint_handle()
                                  : 0x500000u + i)
        << i;
  EXPECT_NE(qzgl_raster_context_handle(), 0u);
  EXPECT_NE(qzgl_texture_set_raster_handle(), 0u);
  EXPECT_NE(qzgl_render_order_hint_handle(), 0u);
  EXPECT_NE(qzgl_raster_from_image_handle(), 0u);
  EXPECT_NE(qzgl_find_raster_format_handle(), 0u);
  // Raster from image is the driver's entry: without a raster or an image it fails.
  EXPECT_EQ(qzgl_raster_from_image(nullptr, nullptr, 0), 0);
  // The hint is taken either way (a world's camera sync gives it every frame).
  EXPECT_EQ(qzgl_render_order_hint(nullptr, nullptr, 1), 1);
  EXPECT_EQ(qzgl_render_order_hint(nullptr, nullptr, 0), 1);
  EXPECT_EQ(slots[28], unassigned);
  EXPECT_EQ(slots[29], 0xAAAAAAAAu);
  // A count below 29 stores only the pairs below it.
  std::fill(slots.begin(), slots.end(), 0xAAAAAAAA);
  EXPECT_EQ(func_004e2b70(11, slots.data(), nullptr, 5), 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(slots[i], 0x500000u + i);
  EXPECT_EQ(slots[5], 0xAAAAAAAAu);
  EXPECT_EQ(func_004e2b70(11, nullptr, nullptr, 5), 0);
  EXPECT_EQ(func_004e2b70(11, slots.data(), nullptr, -1), 0);
}

// The texture-set-raster routine leaves the raster in the texture (a field's first model sets
// its textures' rasters this way; the slot used to stop the program).
TEST_F(Device, TheTextureSetRasterSlotStoresTheRasterInTheTexture) {
  ASSERT_EQ(qz_guest_init(), 0);
  std::vector<uint32_t> slots(40, 0xAAAAAAAA);
  ASSERT_EQ(func_004e2b70(11, slots.data(), nullptr, 29), 1);
  auto* set = qz_fn_call_target<int(void*, void*, int32_t)>(slots[8], qz_fn_sig_parse("ippi"));
  ASSERT_NE(set, nullptr);
  constexpr GuestAddress kTexture = 0x1F00000, kRaster = 0x1F00100;
  std::memset(qz_g2h(kTexture), 0, sizeof(SgTexture));
  EXPECT_EQ(set(qz_g2h(kTexture), qz_g2h(kRaster), 0), 1);
  EXPECT_EQ(qz_guest_ptr<SgTexture>(kTexture)->raster, kRaster);
  EXPECT_EQ(set(qz_g2h(kTexture), nullptr, 0), 1);
  EXPECT_EQ(qz_guest_ptr<SgTexture>(kTexture)->raster, 0u);
  EXPECT_EQ(set(nullptr, qz_g2h(kRaster), 0), 0);
}

TEST_F(Device, MoreWordsThanTheSlotsOrAPairBeforeTheTableAreRefused) {
  std::vector<uint32_t> slots(40, 0xAAAAAAAA);
  EXPECT_EQ(func_004e2b70(11, slots.data(), nullptr, 30), 0);
  for (uint32_t s : slots) ASSERT_EQ(s, 0xAAAAAAAAu);
  driver_[7 * 2] = uint32_t(-3);
  EXPECT_EQ(func_004e2b70(11, slots.data() + 8, nullptr, 29), 0);
  for (uint32_t s : slots) ASSERT_EQ(s, 0xAAAAAAAAu);
}

TEST_F(Device, OpeningTwiceKeepsOneContext) {
  EXPECT_EQ(func_004e2b70(0, nullptr, nullptr, 0), 1);
  void* first = qzgl_context_handle();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(func_004e2b70(0, nullptr, nullptr, 0), 1);
  EXPECT_EQ(qzgl_context_handle(), first);
  EXPECT_TRUE(qzgl_context_is_current());
}

TEST(DeviceDeathTest, AnUnassignedStandardFunctionStopsTheProgram) {
  EXPECT_DEATH(qzgl_std_unassigned(), "qzgl: call to an unassigned engine standard function");
}

TEST(SwapInterval, FromTheSwitchesAndTheVsyncSetting) {
  struct Case {
    const char* turbo;
    const char* clock;
    int want;
  };
  const Case cases[] = {{nullptr, nullptr, 1}, {"1", nullptr, 0}, {"0", nullptr, 1}, {"", nullptr, 1},
                        {nullptr, "1", 0},     {nullptr, "0", 1}};
  for (const Case& c : cases) {
    if (c.turbo) setenv("QZPC_TURBO", c.turbo, 1);
    else unsetenv("QZPC_TURBO");
    if (c.clock) setenv("QZPC_VIRTUAL_CLOCK", c.clock, 1);
    else unsetenv("QZPC_VIRTUAL_CLOCK");
    // vsync auto without a display rate waits for the blank.
    EXPECT_EQ(qzgl_swap_interval_wanted(nullptr), c.want) << (c.turbo ? c.turbo : "-") << (c.clock ? c.clock : "-");
  }
  unsetenv("QZPC_TURBO");
  unsetenv("QZPC_VIRTUAL_CLOCK");
}

TEST(FramesInFlight, OnlyOneDigitFromZeroToFour) {
  const std::pair<const char*, int> cases[] = {{"0", 0}, {"3", 3}, {"4", 4}, {"5", 0}, {"12", 0}, {"", 0}, {"2x", 0}};
  for (const auto& [value, depth] : cases) {
    setenv("QZPC_FRAMES_IN_FLIGHT", value, 1);
    EXPECT_EQ(qzgl_frames_in_flight(), depth) << value;
  }
  unsetenv("QZPC_FRAMES_IN_FLIGHT");
  EXPECT_EQ(qzgl_frames_in_flight(), 0);
}

TEST(FitRect, TheShownRectangleByFit) {
  struct Case {
    int W, H, fit, x, y, w, h;
  };
  const Case cases[] = {
      {1920, 1080, 2, 320, 60, 1280, 960},  // integer: twice 640 x 480
      {600, 400, 2, 33, 0, 533, 400},       // integer below 1: the 4:3 rule
      {1920, 1080, 1, 240, 0, 1440, 1080},  // 4:3 pillarbox
      {800, 1000, 1, 0, 200, 800, 600},     // 4:3 letterbox
      {1920, 1080, 0, 0, 0, 1920, 1080},    // stretch
      {640, 480, 2, 0, 0, 640, 480},
  };
  for (const Case& c : cases) {
    int x = -1, y = -1, w = -1, h = -1;
    fitRect(c.W, c.H, c.fit, &x, &y, &w, &h);
    EXPECT_EQ(x, c.x) << c.W << "x" << c.H << " fit " << c.fit;
    EXPECT_EQ(y, c.y) << c.W << "x" << c.H << " fit " << c.fit;
    EXPECT_EQ(w, c.w) << c.W << "x" << c.H << " fit " << c.fit;
    EXPECT_EQ(h, c.h) << c.W << "x" << c.H << " fit " << c.fit;
  }
}

}  // namespace

namespace {

// Each in a fresh process: they open, close or end the program.
TEST(RendererDeathTest, WithoutAContextTheDeviceOpenEndsTheProgramWithOne) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        qzgl_gl_set_loader([](const char* name) -> void* {
          return strcmp(name, "glReadPixels") == 0 ? nullptr : qz_sdl_gl_proc_address(name);
        });
        func_004e2b70(0, nullptr, nullptr, 0);
        exit(5);
      },
      testing::ExitedWithCode(1),
      "qzgl: GL entry point glReadPixels not available\n(.|\n)*qzpc: no OpenGL context, the game cannot start\n");
}

TEST(RendererDeathTest, CloseAndOpenAgainGivesAWorkingContextAndTarget) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        if (func_004e2b70(0, nullptr, nullptr, 0) != 1 || !qzgl_readback_framebuffer()) exit(2);
        if (func_004e2b70(1, nullptr, nullptr, 0) != 1 || qzgl_context_handle()) exit(3);
        if (func_004e2b70(0, nullptr, nullptr, 0) != 1 || !qzgl_context_is_current()) exit(4);
        gl_test_fill_target(9, 8, 7);
        std::vector<uint8_t> px(640 * 448 * 4);
        if (qzgl_readback_rgba(640, 448, px.data()) != 0 || px[0] != 9 || px[1] != 8 || px[2] != 7) exit(6);
        fprintf(stderr, "reopened\n");
        exit(0);
      },
      testing::ExitedWithCode(0), "reopened");
}

TEST(RendererDeathTest, ATestCrashAbortsAtItsFrame) {
  FreshProcess fresh;
  EXPECT_DEATH(
      {
        setenv("QZPC_TEST_CRASH", "abort:2", 1);
        if (!gl_test_open_context()) exit(2);
        qzgl_context_present();
        fprintf(stderr, "frame 1 presented\n");
        qzgl_context_present();
        exit(3);
      },
      "frame 1 presented\n(.|\n)*qzgl: QZPC_TEST_CRASH: abort\\(\\) at frame 2\n");
}

// Under the fast turbo a frame far from any listed capture is not drawn. A named capture asked
// before any of its frame's draws draws the rest of that frame and takes it; one asked after a
// draw was left out takes the next frame, which is drawn for it, never the undrawn one.
[[noreturn]] void turbo_named_captures() {
  setenv("QZPC_TURBO", "2", 1);
  unsetenv("QZPC_CAPTURE_FRAMES");
  unsetenv("QZPC_CAPTURE_WINDOW");
  // The test run's data folder (tests/support/gl_test_env.cpp): its maker, this death test's
  // parent, removes it with the captures.
  const char* data = getenv("TARVIX_DATA");
  if (!data || !*data) exit(11);
  const std::string dir = data;
  const std::string a = dir + "/turbo_named_a.png", b = dir + "/turbo_named_b.png";
  if (!gl_test_open_context()) exit(2);
  qzgl_context_present();
  if (qzgl_gl_draw_enabled()) exit(3);  // the next frame is skipped
  // Asked before the frame's draws: this frame is drawn and captured.
  qzgl_context_capture_next(a.c_str());
  if (!qzgl_gl_draw_enabled()) exit(4);
  gl_test_fill_target(10, 20, 30);
  qzgl_context_present();
  if (!qzgl_context_capture_written() || a != qzgl_context_capture_path()) exit(5);
  if (qzgl_gl_draw_enabled()) exit(6);
  // Asked after a clear was left out: not this frame, the next one, drawn for it.
  gl_test_fill_target(1, 2, 3);
  qzgl_context_capture_next(b.c_str());
  if (qzgl_gl_draw_enabled()) exit(7);
  qzgl_context_present();
  if (qzgl_context_capture_written() || !qzgl_gl_draw_enabled()) exit(8);
  gl_test_fill_target(40, 50, 60);
  qzgl_context_present();
  if (!qzgl_context_capture_written() || b != qzgl_context_capture_path()) exit(9);
  const std::pair<std::string, uint8_t> shots[] = {{a, 10}, {b, 40}};
  for (const auto& [path, red] : shots) {
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> px;
    if (!read_rgba_png(path, &w, &h, &px) || px.empty() || px[0] != red) exit(10);
  }
  fprintf(stderr, "both drawn\n");
  exit(0);
}

TEST(RendererDeathTest, UnderTheFastTurboANamedCaptureTakesAFrameDrawnWhole) {
  FreshProcess fresh;
  EXPECT_EXIT(turbo_named_captures(), testing::ExitedWithCode(0), "both drawn\n");
}

}  // namespace

namespace {

// The game's device data where no caller set any: the driver table and device record from their
// places in the executable's data, the video modes from the platform's own table.
void plant_game_device_data() {
  ASSERT_EQ(qz_guest_init(), 0);
  for (int i = 0; i < kQzglDriverPairs; ++i) {
    qz_guest_write32(kQzglDriverTable + 8 * i, uint32_t(27 - i));           // index
    qz_guest_write32(kQzglDriverTable + 8 * i + 4, 0x4D0000u + 0x10u * i);  // guest function
  }
  for (int b = 0; b < kQzglDeviceRecordBytes; ++b) *static_cast<uint8_t*>(qz_g2h(engine_words::kDeviceRecord + b)) = uint8_t(0xC0 + b);
  qzgl_device_set_data({});
}

TEST(DeviceData, WithoutDataSetTheMessagesAnswerFromTheGamesData) {
  plant_game_device_data();
  int32_t want[6] = {640, 448, 32, 1, 0, 0};
  int32_t mode[6] = {};
  for (int index : {-1, 0, 82, 89}) {
    memset(mode, 0x55, sizeof mode);
    EXPECT_EQ(func_004e2b70(6, mode, nullptr, index), 1) << index;
    EXPECT_EQ(memcmp(mode, want, sizeof want), 0) << index;
  }
  EXPECT_EQ(func_004e2b70(6, mode, nullptr, 90), 0);
  EXPECT_EQ(func_004e2b70(7, nullptr, nullptr, 82), 1);
  int32_t chosen = -1;
  EXPECT_EQ(func_004e2b70(10, &chosen, nullptr, 0), 1);
  EXPECT_EQ(chosen, 82);
  EXPECT_EQ(func_004e2b70(6, mode, nullptr, -1), 1);
  EXPECT_EQ(memcmp(mode, want, sizeof want), 0);

  // Pair i names slot 27 - i; slot 28 has no pair and stays unassigned.
  std::vector<uint32_t> slots(kQzglStandardFunctions + 1, 0xAAAAAAAA);
  EXPECT_EQ(func_004e2b70(11, slots.data(), nullptr, kQzglStandardFunctions), 1);
  // Slots 11 (raster context), 7 (raster from image), 8 (texture set raster), 9 (image raster
  // format) and 22 (render-order hint) hold the renderer's own entries whatever the table says.
  for (int s = 0; s < 28; ++s)
    EXPECT_EQ(slots[s], s == 11   ? qzgl_raster_context_handle()
                        : s == 7  ? qzgl_raster_from_image_handle()
                        : s == 8  ? qzgl_texture_set_raster_handle()
                        : s == 9  ? qzgl_find_raster_format_handle()
                        : s == 22 ? qzgl_render_order_hint_handle()
                                  : 0x4D0000u + 0x10u * uint32_t(27 - s))
        << s;
  EXPECT_EQ(slots[28], qzgl_std_unassigned_handle());
  EXPECT_EQ(slots[29], 0xAAAAAAAAu);
}

TEST(DeviceDataDeathTest, MessageFourCopiesTheGamesDeviceRecord) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        plant_game_device_data();
        uint8_t out[kQzglDeviceRecordBytes + 1];
        memset(out, 0, sizeof out);
        if (func_004e2b70(4, out, nullptr, 0) != 1) exit(2);
        // The record as the game has it, with the four 2D entries installed first.
        for (int b = 0; b < kQzglDeviceRecordBytes; ++b)
          if ((b < kQzglDeviceIm2dLine || b >= kQzglDeviceIm2dIndexed + 4) && out[b] != uint8_t(0xC0 + b)) exit(3);
        const uint32_t primitive = qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_004edba0), "iipi");
        uint32_t word = 0;
        memcpy(&word, out + kQzglDeviceIm2dPrimitive, 4);
        if (word != primitive || qz_guest_read32(engine_words::kDeviceRecord + kQzglDeviceIm2dPrimitive) != primitive)
          exit(5);
        if (out[kQzglDeviceRecordBytes] != 0) exit(4);
        fprintf(stderr, "record copied\n");
        exit(0);
      },
      testing::ExitedWithCode(0), "record copied");
}

}  // namespace
