// Frame captures: the presented frame read back once, measured (non-black fraction, difference
// from a reference), dumped with guest RAM and written as raw RGB and PNG.
#include "platform/gl/capture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/diag/diag.h"
#include "platform/gl/context_switches.h"
#include "platform/gl/frame_target.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_load.h"
#include "platform/runtime/guest_memory.h"
#include "platform/sdl/sdl.h"
#include "platform/sdl/window.h"
#include "platform/settings/qzpng.h"

namespace {

// Reads a presented frame back from GL, measures it and writes it out as files. A requested path
// waits in static state until qzgl_capture_frame takes it; that function reads the pixels through
// capturePixels, measures them, then writes the optional RAM dump, the optional raw RGB and the
// PNG. The reference comparison comes last because it can end the process. captureWindow relies on
// the path left by a successful frame capture, so it must run after it. Failing to write a PNG
// ends the run with code 1, while a failed RAM dump or RGB file is only logged.
constexpr GuestAddress kRamStart = 0x100000;
// 31 MiB: from 0x100000 the dump ends at 0x2000000, the 32 MiB mark, so the first megabyte is left
// out.
constexpr size_t kRamBytes = 0x1F00000;

// An empty string means no capture is pending; there is no separate flag.
char sCaptureNextPath[512];
uint8_t sCaptureWritten = 0;
char sCaptureWrittenPath[512];
double sCaptureNonBlack = -1;
double sCaptureMad = -1;

// A variable set to an empty string counts as unset, so callers need only a null test.
const char* env(const char* name) {
  const char* v = getenv(name);
  return v && *v ? v : nullptr;
}

// Writes bytes to a new file; false on any failure.
bool write_file(const char* path, const void* data, size_t size) {
  FILE* f = fopen(path, "wb");
  if (!f) return false;
  const bool ok = fwrite(data, 1, size, f) == size;
  // fclose comes first in the expression so that the file is closed even after a short write. Its
  // result counts too, since buffered bytes may reach the disk only here.
  return fclose(f) == 0 && ok;
}

void dump_ram(const char* format, uint32_t frame) {
  char path[512];
  bool too_long = false;
  // Mend: the value is a printf format; only one integer conversion is let through.
  if (!qzgl_frame_path(format, frame, path, sizeof path, &too_long)) {
    if (too_long) {  // as a name the file system refuses
      fprintf(stderr, "qzgl: writing %s failed\n", qzdiag_escaped(format).c_str());
      return;
    }
    fprintf(stderr, "qzgl: QZPC_DUMP_RAM must hold exactly one integer conversion for the frame (such as %%u): %s\n",
            qzdiag_escaped(format).c_str());
    return;
  }
  qzpc_dump_ram_admit(path);
  if (!write_file(path, qz_g2h(kRamStart), kRamBytes))
    fprintf(stderr, "qzgl: writing %s failed\n", qzdiag_escaped(path).c_str());
}

void write_rgb(const char* path, const uint8_t* rgba, int w, int h) {
  const size_t n = size_t(w) * size_t(h);
  uint8_t* rgb = static_cast<uint8_t*>(malloc(n * 3));
  if (!rgb) {
    fprintf(stderr, "qzgl: cannot allocate %dx%d RGB capture storage\n", w, h);
    return;
  }
  // Drops each alpha byte: pixel 2 moves from bytes 8-10 of the source to bytes 6-8 of the result.
  for (size_t i = 0; i < n; ++i) memcpy(rgb + i * 3, rgba + i * 4, 3);
  if (!write_file(path, rgb, n * 3)) fprintf(stderr, "qzgl: writing %s failed\n", qzdiag_escaped(path).c_str());
  free(rgb);
}

// The reference comparison that ends an automated run with its verdict.
void compare_reference(const char* reference, const uint8_t* px, int w, int h, uint32_t frame) {
  const char* limit = qzgl_gate_limit("QZPC_CAPTURE_REF_MAX");
  if (limit && !*limit) limit = nullptr;
  double mad = -1;
  // A reference that cannot be compared is recorded as an infrastructure failure, not as a failed
  // picture. It ends the run only when a limit was set.
  if (qzgl_reference_mad(px, uint32_t(w), uint32_t(h), reference, &mad) != 0) {
    qzgl_comparison_evidence(1, 0, -1, limit);
    if (limit) {
      fflush(stderr);
      exit(1);
    }
    return;
  }
  fprintf(stderr, "qzgl: frame %u mean abs diff from %s = %.4f%%\n", frame, qzdiag_escaped(reference).c_str(), mad);
  // Without a limit the difference is only printed: no evidence is written and the run goes on.
  if (!limit) return;
  const double L = strtod(limit, nullptr);
  // The limit itself passes: a difference of 2.0 against a limit of 2.0 exits with 0. The evidence
  // has to be written before the exit below.
  qzgl_comparison_evidence(0, L >= mad, mad, limit);
  if (mad > L) fprintf(stderr, "qzgl: FAIL: above the %.1f%% limit\n", L);
  fflush(stderr);
  exit(mad > L ? 1 : 0);
}

}  // namespace

// Walks the format before snprintf sees it, because a conversion without a matching argument would
// be undefined behaviour. "cap_%04u.png" with frame 7 gives "cap_0007.png"; "%s", "%*u" and "%lu"
// are refused, as is a format with no conversion or two.
bool qzgl_frame_path(const char* format, uint32_t frame, char* out, size_t size, bool* too_long) {
  if (too_long) *too_long = false;
  if (!format || !out || !size) return false;
  int conversions = 0;
  for (const char* p = format; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (*p && strchr("-+ #0", *p)) ++p;
    // Mend: a width or precision beyond any path is refused; a billion digits took seconds to format.
    auto number_fits = [&p] {
      uint32_t n = 0;
      // The limit is tested after each digit, so n never exceeds 4095 before the next
      // multiplication and cannot wrap.
      for (; *p >= '0' && *p <= '9'; ++p)
        if ((n = n * 10 + uint32_t(*p - '0')) > kFramePathDigitsMax) return false;
      return true;
    };
    if (!number_fits()) return false;
    if (*p == '.') {
      ++p;
      if (!number_fits()) return false;
    }
    // The end of the string needs its own test, since strchr also finds the terminating zero and
    // would accept a format ending in a bare percent sign.
    if (!*p || !strchr("diouxX", *p)) return false;
    ++conversions;
  }
  if (conversions != 1) return false;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // snprintf returns the length the whole name needs, which is how a cut name is noticed below.
  const int n = snprintf(out, size, format, frame);
#pragma GCC diagnostic pop
  // Mend: a name cut to the buffer would write some other file; it is refused.
  if (n < 0 || size_t(n) >= size) {
    out[0] = 0;
    if (too_long) *too_long = true;
    return false;
  }
  return true;
}

// A null or empty path cancels a pending request, and a second request replaces the first.
void qzgl_context_capture_next(const char* path) {
  snprintf(sCaptureNextPath, sizeof sCaptureNextPath, "%s", path ? path : "");
  sCaptureWritten = 0;
  // Mend: an undrawn frame (the fast turbo's skipped frames) has nothing to capture; the rest of
  // this frame is drawn when none of its draws was left out yet, else the present waits for the
  // next frame drawn whole.
  if (sCaptureNextPath[0]) qzgl_gl_draw_rest_of_frame();
}
int qzgl_capture_pending() { return sCaptureNextPath[0] != 0; }
int qzgl_context_capture_written() { return sCaptureWritten; }
double qzgl_context_capture_mad() { return sCaptureMad; }
double qzgl_context_capture_nonblack() { return sCaptureNonBlack; }
const char* qzgl_context_capture_path() { return sCaptureWrittenPath; }

uint8_t* capturePixels(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  // One extra row serves as swap space for the flip; a single row needs no flip. At 640x448 this
  // makes 449 rows of 2560 bytes, 1149440 in all.
  const uint64_t rows = height > 1 ? uint64_t(height) + 1 : uint64_t(height);
  // Below 2^62 pixels the byte count, four times as large, still fits in 64 bits.
  if (uint64_t(width) * rows >= (uint64_t(1) << 62)) {
    fprintf(stderr, "qzgl: %dx%d exceeds addressable RGBA capture storage\n", width, height);
    return nullptr;
  }
  const size_t row = size_t(width) * 4;
  uint8_t* px = static_cast<uint8_t*>(malloc(row * rows));
  if (!px) {
    fprintf(stderr, "qzgl: cannot allocate %dx%d capture storage\n", width, height);
    return nullptr;
  }
  // Clears errors left by earlier GL calls, so that the check after the read reports only this
  // read.
  while (qzgl_glGetError() != GL_NO_ERROR) {
  }
  qzgl_glPixelStorei(GL_PACK_ALIGNMENT, 1);
  qzgl_glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, px);
  const GLenum err = qzgl_glGetError();
  if (err != GL_NO_ERROR) {
    fprintf(stderr, "qzgl: %dx%d capture read failed (GL error 0x%x)\n", width, height, err);
    free(px);
    return nullptr;
  }
  // GL's rows run bottom up; the spare row carries each swap.
  uint8_t* spare = px + row * size_t(height);
  // Swaps outer rows inwards; with an odd height the middle row stays where it is.
  for (int i = 0; i < height / 2; ++i) {
    uint8_t* a = px + row * size_t(i);
    uint8_t* b = px + row * size_t(height - 1 - i);
    memcpy(spare, a, row);
    memcpy(a, b, row);
    memcpy(b, spare, row);
  }
  for (size_t i = 3; i < row * size_t(height); i += 4) px[i] = 255;
  return px;
}

void qzgl_capture_frame(uint32_t frame) {
  // 1.
  sCaptureWritten = 0;
  // Cleared before the early returns, so that a frame which could not be read does not leave the
  // previous frame's path for captureWindow.
  sCaptureNonBlack = -1;
  sCaptureWrittenPath[0] = 0;
  int w = 0, h = 0;
  if (sOffscreen) {
    uint32_t pw = 0, ph = 0;
    qzgl_readback_pixel_size(&pw, &ph);
    w = int(pw);
    h = int(ph);
  } else {
    qz_sdl_drawable_size(qzpc_pad_sdl_window(), &w, &h);
  }
  if (w < 1 || h < 1) return;
  // 2.
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, sOffscreen ? qzgl_readback_framebuffer() : 0);
  uint8_t* px = capturePixels(w, h);
  if (!px) return;
  // 3.
  const size_t n = size_t(w) * size_t(h);
  size_t lit = 0;
  // Counts a pixel as lit when its red, green and blue add up to more than 30: 10, 10, 10 is still
  // black, 11, 10, 10 is lit.
  for (size_t i = 0; i < n; ++i) lit += px[i * 4] + px[i * 4 + 1] + px[i * 4 + 2] > 30;
  sCaptureNonBlack = double(lit) / double(n);
  // 4.
  if (const char* dump = env("QZPC_DUMP_RAM")) dump_ram(dump, frame);
  // 5.
  sCaptureMad = -1;
  // This comparison only stores its result for the getter; the one at the end, against
  // QZPC_CAPTURE_REF, can end the run.
  if (const char* ref = env("QZPC_REF_RGB")) {
    double mad = -1;
    if (qzgl_reference_mad(px, uint32_t(w), uint32_t(h), ref, &mad) == 0) sCaptureMad = mad;
  }
  // 6.
  if (const char* rgb = env("QZPC_CAPTURE_RGB")) write_rgb(rgb, px, w, h);
  // 7.
  char path[512];
  const char* format = env("QZPC_CAPTURE_PNG");
  if (sCaptureNextPath[0]) {
    snprintf(path, sizeof path, "%s", sCaptureNextPath);
    // The request serves one capture; later ones go back to QZPC_CAPTURE_PNG or the default name.
    sCaptureNextPath[0] = 0;
  } else if (bool too_long = false; !format || !qzgl_frame_path(format, frame, path, sizeof path, &too_long)) {
    // Set only when the format was accepted but its name did not fit, so format is not null here.
    if (too_long) {  // as a name the file system refuses: the run ends
      fprintf(stderr, "qzgl: writing %s failed\n", qzdiag_escaped(format).c_str());
      fflush(stderr);
      exit(1);
    }
    // Mend: the value is a printf format; only one integer conversion is let through.
    if (format)
      fprintf(stderr,
              "qzgl: QZPC_CAPTURE_PNG must hold exactly one integer conversion for the frame (such as %%04u): %s\n",
              qzdiag_escaped(format).c_str());
    // Reached with no format or a refused one: frame 120 becomes qzpc_frame_120.png in the working
    // directory.
    snprintf(path, sizeof path, "qzpc_frame_%u.png", frame);
  }
  if (qzpng_write_rgba(path, uint32_t(w), uint32_t(h), px) != 0) {
    fprintf(stderr, "qzgl: writing %s failed\n", qzdiag_escaped(path).c_str());
    fflush(stderr);
    exit(1);
  }
  snprintf(sCaptureWrittenPath, sizeof sCaptureWrittenPath, "%s", path);
  sCaptureWritten = 1;
  fprintf(stderr, "qzgl: captured frame %u (%dx%d) to %s\n", frame, w, h, qzdiag_escaped(path).c_str());
  // 8.
  if (const char* reference = env("QZPC_CAPTURE_REF")) compare_reference(reference, px, w, h, frame);
  // 9.
  free(px);
}

void captureWindow(uint32_t frame, int width, int height) {
  // Without a PNG from this frame there is no name to derive the window's file from.
  if (!sCaptureWritten || !sCaptureWrittenPath[0]) return;
  qzgl_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  uint8_t* px = capturePixels(width, height);
  if (!px) return;
  // Holds the longest stored path, 511 characters, plus the 8 of ".win.png" and the terminator.
  char path[520];
  snprintf(path, sizeof path, "%s.win.png", sCaptureWrittenPath);
  if (qzpng_write_rgba(path, uint32_t(width), uint32_t(height), px) != 0) {
    fprintf(stderr, "qzgl: writing %s failed\n", qzdiag_escaped(path).c_str());
    fflush(stderr);
    exit(1);
  }
  fprintf(stderr, "qzgl: captured the window at frame %u (%dx%d) to %s\n", frame, width, height,
          qzdiag_escaped(path).c_str());
  free(px);
}

void qzgl_capture_window(uint32_t frame) {
  int w = 0, h = 0;
  qz_sdl_drawable_size(qzpc_pad_sdl_window(), &w, &h);
  captureWindow(frame, w, h);
}

void qzgl_comparison_evidence(int infrastructure_failure, int pass, double mad_percent, const char* limit) {
  const char* path = getenv("QZPC_COMPARISON_EVIDENCE");
  if (!path || !*path) return;
  // A difference that is not finite cannot be judged, so it overrides whatever pass says.
  bool infra = infrastructure_failure || !std::isfinite(mad_percent);
  double L = 0;
  bool limit_known = false;
  if (limit) {
    L = strtod(limit, nullptr);
    limit_known = std::isfinite(L);
    if (!limit_known) infra = true;
  }
  // Opening with "w" replaces earlier evidence, so the file holds one line.
  FILE* f = fopen(path, "w");
  if (!f) return;
  const char* outcome = infra ? "infra_unavailable" : pass ? "pass" : "candidate_fail";
  const char* reason = infra ? "invalid_result" : pass ? "none" : "test_failed";
  fprintf(f, "{\"schema\":1,\"kind\":\"scene_comparison\",\"outcome\":\"%s\",\"reason_code\":\"%s\",", outcome, reason);
  if (infra || mad_percent < 0) fputs("\"mad_percent\":null,", f);
  else fprintf(f, "\"mad_percent\":\"%.17g\",", mad_percent);
  // 17 significant digits let a reader recover the exact double; the numbers are written as JSON
  // strings.
  if (limit_known) fprintf(f, "\"limit_percent\":\"%.17g\"}\n", L);
  else fputs("\"limit_percent\":null}\n", f);
  fclose(f);
}
