// Disc image preparation: finds and checks the user's disc image and prepares the executable.
#pragma once
#include <cstddef>

// 0, or -1 after a problem that ends the run (shown, and on a player run in a box before which the
// run's end was claimed as kStartProblemEnd with exit code 1): the caller then ends the run with
// qz_os_quit_exit(kStartProblemEnd, 1).
int qziso_prepare(char* path_out, size_t size);
constexpr const char* kStartProblemEnd = "a start-up problem";
// 1 when `path` is a regular file holding an ISO 9660 image (a primary volume descriptor at
// sector 16), else 0: how the command line tells a disc image from an extracted executable.
int qziso_is_disc_image(const char* path);
// The disc image named on the command line: qziso_prepare takes it before QZPC_ISO and the
// settings file, sets QZPC_ISO to it and, on a player run, remembers it (qziso_image_loaded).
void qziso_set_argument_image(const char* path);
// The disc image qziso_prepare took the executable from, or null before it did.
const char* qziso_image();
// Once the executable has loaded: on a player run, writes the image a dialog or the command line
// gave to the settings file (an image whose executable is refused is not remembered), and removes
// a temporary copy of the executable.
void qziso_image_loaded();
// The advice a stop for a file the disc lacks gives on a player run whose disc image the settings
// file remembers (every later plain run would stop the same way): how to play another image. An
// empty text otherwise.
void qziso_stop_advice(char* out, size_t size);
