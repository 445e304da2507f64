// The pad trace of QZPC_PAD_TRACE: its header, one row per game frame with the raw gamepad and
// the packet, the clock it needs, and the end of a run whose trace file cannot be opened.
#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "pad_fixture.h"
#include "platform/pad/pad_hooks.h"
#include "platform/pad/pad_window.h"
#include "temp_dir.h"

using namespace pad_test;

namespace {

const char kHeader[] =
    "flip,frame,ns,raw_lx,raw_ly,raw_rx,raw_ry,raw_lt,raw_rt,raw_buttons,mode,buttons,rx,ry,lx,ly,game_buttons,"
    "game_axes,speed,event,matrix,x,z";

uint32_t sClock = 0;
uint32_t test_clock() { return sClock; }

std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> fields(const std::string& row) {
  std::vector<std::string> out;
  std::stringstream in(row);
  for (std::string f; std::getline(in, f, ',');) out.push_back(f);
  return out;
}

// The trace at `path`, port 0 open in analog mode, the clock at `clock`.
std::string start_trace(const TempDir& dir, bool clock) {
  const std::string path = dir / "trace.csv";
  setenv("QZPC_PAD_TRACE", path.c_str(), 1);
  if (clock) qzpc_pad_autopress_set_clock(test_clock);
  open_port0();
  CHILD_CHECK(scePadSetMainMode(0, 0, 1, 3) == 1);
  return path;
}

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

PAD_CHILD_TEST(PadTrace, OneRowPerGameFrameShowsThePacketWithoutAGamepad) {
  TempDir dir;
  const std::string path = start_trace(dir, true);
  sClock = 40;
  set_frame(9);
  const std::string err = stderr_of([] {
    // Several reads in one game frame give one row.
    CHILD_CHECK(read_pad() == 32);
    CHILD_CHECK(read_pad() == 32);
    sClock = 41;
    set_frame(10);
    CHILD_CHECK(read_pad() == 32);
  });
  const std::vector<std::string> lines = lines_of(path);
  CHILD_CHECK(lines.size() == 3 && lines[0] == kHeader);
  const std::vector<std::string> first = fields(lines[1]);
  CHILD_CHECK(first.size() == 23);
  CHILD_CHECK(first[0] == "40" && first[1] == "9" && first[2] != "0");
  // No gamepad: raw axes and buttons 0; the packet: mode 121, nothing pressed, sticks centred.
  const std::vector<std::string> rest(first.begin() + 3, first.end());
  CHILD_CHECK(rest == (std::vector<std::string>{"0", "0", "0", "0", "0", "0", "0", "121", "65535", "128", "128",
                                                 "128", "128", "0", "0", "0", "0", "0", "0", "0"}));
  const std::vector<std::string> second = fields(lines[2]);
  CHILD_CHECK(second[0] == "41" && second[1] == "10" && std::stoull(second[2]) >= std::stoull(first[2]));
  // The trace's absent values note themselves once, on the first row; the hero lookup reads the
  // kernel's own task lists and notes nothing.
  CHILD_CHECK(err.find("walk_script.cpp") == std::string::npos);
  for (const char* part : {"at src/platform/pad/pad_trace.cpp game_buttons has no Duskmere counterpart",
                           "at src/platform/pad/pad_trace.cpp game_axes has",
                           "at src/platform/pad/pad_trace.cpp speed has", "at src/platform/pad/pad_trace.cpp event has"})
    CHILD_CHECK(count(err, part) == 1);
}

PAD_CHILD_TEST(PadTrace, TheRawColumnsShowTheOpenGamepad) {
  TempDir dir;
  const std::string path = start_trace(dir, true);
  set_frame(3);
  VirtualPad pad;
  CHILD_CHECK(read_pad() == 32);  // opens the gamepad
  CHILD_CHECK(qzpc_pad_gamepad() != nullptr);
  pad.axis(kQzAxisLeftX, 12000);
  pad.axis(kQzAxisTriggerRight, 20000);
  pad.button(0, true);
  pad.button(11, true);
  set_frame(4);
  stderr_of([] { CHILD_CHECK(read_pad() == 32); });
  const std::vector<std::string> lines = lines_of(path);
  CHILD_CHECK(lines.size() == 3);
  const std::vector<std::string> row = fields(lines[2]);
  SDL_GameController* g = qzpc_pad_gamepad();
  CHILD_CHECK(row[3] == std::to_string(qz_sdl_gamepad_axis(g, kQzAxisLeftX)) && row[3] != "0");
  CHILD_CHECK(row[8] == std::to_string(qz_sdl_gamepad_axis(g, kQzAxisTriggerRight)) && row[8] != "0");
  CHILD_CHECK(row[9] == std::to_string(1u | 1u << 11));
  const unsigned packet_buttons = std::stoul(row[11]);
  CHILD_CHECK(packet_buttons == unsigned(packet()[2] | packet()[3] << 8) && packet_buttons != 65535);
}

PAD_CHILD_TEST(PadTrace, WithoutAToolingClockOnlyTheHeaderIsWritten) {
  TempDir dir;
  const std::string path = start_trace(dir, false);
  set_frame(5);
  CHILD_CHECK(read_pad() == 32);
  set_frame(6);
  CHILD_CHECK(read_pad() == 32);
  CHILD_CHECK(lines_of(path) == std::vector<std::string>{kHeader});
}

TEST(PadTrace, AnUnopenablePathEndsTheRunWithCode2) {
  TempDir dir;
  const ChildRun r = child_with_stderr([&] {
    pad_test::child_start();
    setenv("QZPC_PAD_TRACE", (dir / "no-such-folder/trace.csv").c_str(), 1);
    open_port0();
    read_pad();
    _exit(0);
  });
  EXPECT_EQ(r.status, 2) << r.err;
  // Its own line, wherever SDL's lines (a missing XDG_RUNTIME_DIR, say) put it.
  std::string line;
  for (size_t at = 0; at < r.err.size() && line.empty();) {
    const size_t end = std::min(r.err.find('\n', at), r.err.size());
    if (r.err.compare(at, 16, "QZPC_PAD_TRACE: ") == 0) line = r.err.substr(at, end - at);
    at = end + 1;
  }
  EXPECT_THAT(line, ::testing::HasSubstr("No such file or directory")) << r.err;
}

}  // namespace
