// The GPU profiling trace on llvmpipe's timestamp queries: pass segments and frame rows, marker
// overflow, context loss and close, and a trace file that cannot be opened.
#include "platform/gl/gpu_trace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "gl_test_env.h"
#include "platform/gl/gl_load.h"
#include "platform/sdl/sdl.h"
#include "temp_dir.h"

namespace {

struct Row {
  uint32_t frame;
  int segment;
  std::string pass;
  unsigned long long start, end, elapsed;
  std::string status;
};

std::vector<Row> rows_of(const std::string& csv) {
  std::vector<Row> rows;
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "frame,segment,pass,gpu_start_ns,gpu_end_ns,elapsed_ns,status,cpu_start_ns,cpu_end_ns");
  while (std::getline(in, line)) {
    Row r{};
    char pass[32] = "", status[48] = "";
    unsigned long long cs = 0, ce = 0;
    const int n = sscanf(line.c_str(), "%u,%d,%31[^,],%llu,%llu,%llu,%47[^,],%llu,%llu", &r.frame, &r.segment, pass,
                         &r.start, &r.end, &r.elapsed, status, &cs, &ce);
    EXPECT_EQ(n, 9) << line;
    r.pass = pass;
    r.status = status;
    if (r.status == "ok") {
      EXPECT_LE(cs, ce) << line;
    }
    rows.push_back(r);
  }
  return rows;
}

void finish() {
  static auto f = reinterpret_cast<void(APIENTRY*)()>(qz_sdl_gl_proc_address("glFinish"));
  f();
}

class GpuTrace : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_test_open_context());
    path_ = dir_ / "trace.csv";
    setenv("QZPC_GPU_TRACE", path_.c_str(), 1);
  }
  void TearDown() override {
    qzgl_profile_close();
    unsetenv("QZPC_GPU_TRACE");
    qzgl_profile_init(qzgl_gl_is_es());  // no trace again
  }
  // One frame: the first GL call opens it, each pass change is marked; the GPU is waited for
  // afterwards, so its results are there once the frame is old enough to be read.
  static void frame(uint32_t number, const std::vector<int>& passes) {
    bool first = true;
    for (int pass : passes) {
      if (qzgl_profile_pass) qzgl_profile_pass(pass);
      if (first) qzgl_profile_touch();
      first = false;
      gl_test_fill_target(uint8_t(pass * 40), 20, 30);
    }
    qzgl_profile_frame_end(number);
    finish();
  }
  TempDir dir_;
  std::string path_;
};

TEST_F(GpuTrace, PassChangesGiveSegmentsThenTheFrameRow) {
  testing::internal::CaptureStderr();
  qzgl_profile_init(qzgl_gl_is_es());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "qzgl: nonblocking GPU timestamp trace enabled (ARB_timer_query, 64-bit counter, 4 query banks)\n");
  ASSERT_EQ(qzgl_profile_on(), 1);
  ASSERT_NE(qzgl_profile_pass, nullptr);
  frame(1, {kQzglPassScene, kQzglPassUi, kQzglPassPresent});
  // Frame 2: the same pass twice is one marker; a copy in the ui pass is a feedback segment, a copy
  // while presenting stays in the present pass.
  qzgl_profile_pass(kQzglPassScene);
  qzgl_profile_touch();
  qzgl_profile_pass(kQzglPassScene);
  qzgl_profile_pass(kQzglPassUi);
  int before = qzgl_profile_feedback_begin();
  EXPECT_EQ(before, kQzglPassUi);
  qzgl_profile_feedback_end(before);
  qzgl_profile_pass(kQzglPassPresent);
  before = qzgl_profile_feedback_begin();
  qzgl_profile_feedback_end(before);
  qzgl_profile_frame_end(2);
  finish();
  for (uint32_t f = 3; f <= 5; ++f) frame(f, {kQzglPassMovie});
  qzgl_profile_close();
  EXPECT_EQ(qzgl_profile_pass, nullptr);
  const std::vector<Row> rows = rows_of(read_file(path_));
  std::vector<std::string> seen;
  for (const Row& r : rows) seen.push_back(std::to_string(r.frame) + " " + std::to_string(r.segment) + " " + r.pass + " " + r.status);
  const std::vector<std::string> want = {
      "1 0 scene ok", "1 1 ui ok", "1 2 present ok", "1 -1 frame ok",
      "2 0 scene ok", "2 1 ui ok", "2 2 feedback ok", "2 3 ui ok", "2 4 present ok", "2 -1 frame ok",
      "3 0 movie ok", "3 -1 frame ok", "4 0 movie ok", "4 -1 frame ok",
      "5 -1 frame pending_at_close"};
  EXPECT_EQ(seen, want);
  // Segments run end to end and the frame row spans them.
  size_t first = 0;
  for (size_t i = 0; i < rows.size() && rows[i].status == "ok"; ++i) {
    const Row& r = rows[i];
    EXPECT_EQ(r.elapsed, r.end - r.start);
    if (r.segment < 0) {
      EXPECT_EQ(r.start, rows[first].start);
      EXPECT_EQ(r.end, rows[i - 1].end);
      first = i + 1;
    } else if (i > first) {
      EXPECT_EQ(r.start, rows[i - 1].end);
    }
  }
}

TEST_F(GpuTrace, The128thPassChangeOverflowsTheFrame) {
  qzgl_profile_init(qzgl_gl_is_es());
  ASSERT_EQ(qzgl_profile_on(), 1);
  // 127 changes fit beside the first marker, the 128th does not.
  for (int changes : {127, 128}) {
    qzgl_profile_pass(kQzglPassScene);
    qzgl_profile_touch();
    for (int i = 0; i < changes; ++i) qzgl_profile_pass(i % 2 ? kQzglPassScene : kQzglPassUi);
    qzgl_profile_frame_end(uint32_t(changes));
  }
  finish();
  frame(1, {kQzglPassScene});
  frame(2, {kQzglPassScene});
  finish();
  frame(3, {kQzglPassScene});
  qzgl_profile_close();
  const std::vector<Row> rows = rows_of(read_file(path_));
  size_t segments = 0;
  bool overflow = false;
  for (const Row& r : rows) {
    if (r.frame == 127 && r.segment >= 0) ++segments;
    if (r.frame == 128) {
      EXPECT_EQ(r.status, "marker_overflow");
      overflow = true;
    }
  }
  EXPECT_EQ(segments, 128u);
  EXPECT_TRUE(overflow);
}

TEST_F(GpuTrace, ANewContextReportsWhatWasPendingAndOpen) {
  qzgl_profile_init(qzgl_gl_is_es());
  frame(7, {kQzglPassScene});
  qzgl_profile_touch();  // frame 8 open
  qzgl_profile_init(qzgl_gl_is_es());
  ASSERT_EQ(qzgl_profile_on(), 1);
  qzgl_profile_touch();
  qzgl_profile_close();
  const std::string csv = read_file(path_);
  EXPECT_NE(csv.find("\n0,-1,frame,0,0,0,incomplete_frame_context_lost,0,0\n7,-1,frame,0,0,0,context_lost,0,0\n"),
            std::string::npos)
      << csv;
  EXPECT_NE(csv.find("\n0,-1,frame,0,0,0,incomplete_frame_at_close,0,0\n"), std::string::npos) << csv;
}

TEST_F(GpuTrace, AFileThatCannotBeOpenedTracesNothing) {
  const std::string bad = dir_ / "missing/trace.csv";
  setenv("QZPC_GPU_TRACE", bad.c_str(), 1);
  testing::internal::CaptureStderr();
  qzgl_profile_init(qzgl_gl_is_es());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "qzgl: cannot open GPU trace " + bad + "\n");
  EXPECT_EQ(qzgl_profile_on(), 0);
  EXPECT_EQ(qzgl_profile_pass, nullptr);
  qzgl_profile_touch();
  qzgl_profile_frame_end(1);
  EXPECT_EQ(qzgl_profile_feedback_begin(), 0);
  // The clock counts on.
  const uint64_t a = qzgl_profile_now_ns();
  EXPECT_GE(qzgl_profile_now_ns(), a);
}

}  // namespace
