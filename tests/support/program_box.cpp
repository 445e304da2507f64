/*
 * Polls an X display by window title to follow a message box until it closes, and to list what a
 * finished run leaves behind. ProgramBox keeps no window or connection: each look makes its own
 * X11Screen and finds the box again. Call wait_shown first, since neither write_picture nor
 * press_ok waits for a box to come.
 */
#include "program_box.h"

#include <chrono>
#include <thread>
#include <utility>

#include "run_program.h"
#include "temp_dir.h"
#include "test_picture.h"
#include "x11_screen.h"

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto kPoll = std::chrono::milliseconds(20);
}  // namespace

ProgramBox::ProgramBox(std::string display, std::string log_path, std::function<bool()> ended)
    : display_(std::move(display)), log_path_(std::move(log_path)), ended_(std::move(ended)) {}

bool ProgramBox::up() const {
  X11Screen screen(display_);
  ScreenRectangle where;
  return screen.window_rectangle(kProgramBoxTitle, &where);
}

bool ProgramBox::wait_shown() {
  const auto guard = Clock::now() + std::chrono::milliseconds(kGuardMs);
  while (Clock::now() < guard) {
    // (The run's end is read before the screen: a box seen after it still counts.)
    const bool ended = ended_();
    if (up()) return true;
    if (ended) return false;
    std::this_thread::sleep_for(kPoll);
  }
  return false;
}

bool ProgramBox::logged(const std::string& text) const { return read_file(log_path_).find(text) != std::string::npos; }

bool ProgramBox::write_picture(const std::string& name) const {
  X11Screen screen(display_);
  ScreenPicture picture;
  if (!screen.window_picture(kProgramBoxTitle, &picture)) return false;
  return put_test_png(name, picture.rgba.data(), uint32_t(picture.width), uint32_t(picture.height));
}

bool ProgramBox::press_ok() {
  {
    // This scope ends the screen used for the keys before the polling below, where up() makes a
    // new one each time.
    X11Screen screen(display_);
    if (!screen.focus_window(kProgramBoxTitle)) return false;
    // The box takes a key once it is let go after its press.
    if (!screen.key("Return", true) || !screen.key("Return", false)) return false;
  }
  const auto guard = Clock::now() + std::chrono::milliseconds(kGuardMs);
  while (Clock::now() < guard) {
    if (!up()) return true;
    std::this_thread::sleep_for(kPoll);
  }
  return false;
}

LeftOfTheRun left_of_the_run(pid_t pid, const std::string& home, const std::string& display) {
  LeftOfTheRun left;
  // Tells a filled result from a default one, whose empty strings would also read as nothing left.
  left.seen = true;
  // Processes are looked up once, before the wait for windows, so one that ends during that wait
  // is still listed.
  left.processes = run_processes_left(pid, home);
  if (display.empty()) return left;
  const auto guard = Clock::now() + std::chrono::milliseconds(kLeftGoneGuardMs);
  for (;;) {
    // Each pass starts afresh, so the result names the windows of the last look; after the guard
    // time, those still mapped are returned.
    left.windows.clear();
    {
      X11Screen screen(display);
      ScreenRectangle where;
      for (const char* name : {kProgramBoxTitle, "Vantrel"})
        if (screen.window_rectangle(name, &where)) left.windows += std::string(name) + "\n";
    }
    if (left.windows.empty() || Clock::now() >= guard) return left;
    std::this_thread::sleep_for(kPoll);
  }
}
