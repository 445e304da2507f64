// The kept terminal and the problem lines written to it.
#include "platform/os/terminal.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/os/quit.h"

namespace {

int terminal_fd = -1;
QzOsEndingBox ending_box = nullptr;
bool ending_shown = false;

}  // namespace

void qz_os_terminal_keep(int fd) {
  if (terminal_fd >= 0 && terminal_fd != fd) close(terminal_fd);
  terminal_fd = fd;
}

void qz_os_terminal_write(const char* text) {
  if (terminal_fd < 0 || !text) return;
  size_t left = strlen(text);
  while (left > 0) {
    ssize_t n = write(terminal_fd, text, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    left -= size_t(n);
  }
}

void qz_os_problem_line(const char* line) {
  if (!line) return;
  fputs(line, stderr);
  fflush(stderr);
  qz_os_terminal_write(line);
}

void qz_os_ending_box_set(QzOsEndingBox box) { ending_box = box; }

void qz_os_show_ending(const char* line, const char* why, int code) {
  if (!ending_box || !line || ending_shown) return;
  ending_shown = true;
  // Mend: the end was claimed only at its exit, after the box, so that a lost display or a quit
  // while the box was up ended the run with 0: it is under way from here.
  qz_os_quit_claim(why, code);
  ending_box(line);
}
