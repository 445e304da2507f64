// The program's own message box on a test's X server: SDL's box, which the program shows where no
// dialog program (zenity, kdialog) is installed. A test finds it as a player sees it (a mapped
// top-level window of the box's title, come up once the run's log holds the problem's line) and
// closes it as a player does (the box given the keyboard focus, as a window manager gives a new
// window, then Return pressed and let go through the server's XTEST extension).
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>

// The title of every box the program shows.
constexpr const char* kProgramBoxTitle = "Duskmere Vell";

class ProgramBox {
 public:
  // The box of a run on `display`, whose log is at `log_path`; `ended` answers whether the run has
  // ended (a box can no longer come).
  ProgramBox(std::string display, std::string log_path, std::function<bool()> ended);

  // Waits until the box is up: true once a mapped window of the box's title is on the display,
  // false when the run ended first, or after kGuardMs (a hang guard for a loaded machine, not a
  // measure of speed).
  bool wait_shown();
  // Whether the run's log holds `text`, the problem the box shows (the program writes its line
  // before it shows the box).
  bool logged(const std::string& text) const;
  // The box as the screen shows it, written as a PNG named `name` in the build folder; false when
  // there is no box.
  bool write_picture(const std::string& name) const;
  // Closes the box as a player does: focus, then Return; true once no window of the box's title is
  // mapped any more (within kGuardMs).
  bool press_ok();

  static constexpr int kGuardMs = 120000;

 private:
  bool up() const;
  std::string display_, log_path_;
  std::function<bool()> ended_;
};

// What of a run is left once its program `pid` has ended (run_program's at_exit, before the rest
// of its group is ended): its processes (run_processes_left, with the run's HOME `home`) and, on
// `display` when its server is still up ("" when not), its windows: the box's and the program's
// ("Vantrel"). A window whose process has ended goes once the server has read the closed
// connection: that is waited for, at most kLeftGoneGuardMs (a hang guard, not a measure of speed).
struct LeftOfTheRun {
  bool seen = false;
  std::string processes;  // "" for none
  std::string windows;    // their names, one a line; "" for none
};
constexpr int kLeftGoneGuardMs = 20000;
LeftOfTheRun left_of_the_run(pid_t pid, const std::string& home, const std::string& display);
