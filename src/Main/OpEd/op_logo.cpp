// The maker logos: each fades in from the opening fade's colour, shows for 75 frames (a button cuts
// it short) and fades back to the colour; then the second logo does the same.
#include "Main/OpEd/op_logo.h"

#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_pad.h"
#include "Kernel/process.h"
#include "Main/OpEd/op_draw.h"
#include "Main/OpEd/op_fade.h"
#include "Main/OpEd/op_res.h"

namespace {

constexpr const char* kSource = "src/Main/OpEd/op_logo";

// The module global word of the bound part.
GuestAddress sWork = 0;

OpLogoWork* bound(int line) {
  if (!sWork) {
    Q_Assert(kSource, line);
    return nullptr;
  }
  return qz_guest_ptr<OpLogoWork>(sWork);
}

// The triggered word of the pad record the running task reads (port 0).
uint16_t triggered() { return qz_guest_ptr<HPadRecord>(kwln::kPads)->pressed; }

}  // namespace

OpLogoWork* opLogoWork() { return sWork ? qz_guest_ptr<OpLogoWork>(sWork) : nullptr; }

void opLogoInit(OpLogoWork* part) {
  if (sWork) Q_Assert(kSource, 40);
  part->flags = 0;
  sWork = qz_h2g(part);
}

void opLogoShutdown() {
  if (bound(50)) sWork = 0;
}

void opLogoStartRaster() {
  OpLogoWork* w = bound(60);
  if (!w) return;
  const BpUvRect uv = {0.0f, 0.0f, 0.625f, 0.875f};
  func_0021eae0(&w->quad, &uv);
  const BpRect screen = {0, 0, 640, 448};
  bpTexSetQuadRect(&w->quad, &screen);
  const uint8_t white[4] = {255, 255, 255, 255};
  bpTexSetQuadColor(&w->quad, white);
  opFadeStart(kOpLogoFadeFrames);
  opFadeStartOut();
  w->phase = kOpLogoFadingIn;
  w->logo = 0;
  w->flags |= kOpLogoRunning;
}

uint32_t opLogoIsRunning() {
  OpLogoWork* w = bound(80);
  return w ? (w->flags & kOpLogoRunning) : 0;
}

void opLogoUpdate() {
  OpLogoWork* w = bound(90);
  if (!w || !(w->flags & kOpLogoRunning)) return;
  switch (w->phase) {
    case kOpLogoFadingIn:
      if (!opFadeIsRunning()) {
        w->shownFrames = 0;
        w->phase = kOpLogoShowing;
      }
      break;
    case kOpLogoShowing:
      ++w->shownFrames;
      if (triggered() != 0 || w->shownFrames >= kOpLogoShowFrames) {
        opFadeStartIn();
        w->phase = kOpLogoFadingOut;
      }
      break;
    case kOpLogoFadingOut:
      if (opFadeIsRunning()) break;
      if (w->logo == 0) {
        opFadeStartOut();
        w->phase = kOpLogoFadingIn;
        w->logo = 1;
      } else {
        w->flags &= ~kOpLogoRunning;
      }
      break;
    default:
      break;
  }
}

void opLogoDraw() {
  OpLogoWork* w = bound(120);
  if (!w || !(w->flags & kOpLogoRunning)) return;
  const OpDrawCalls& d = opDrawCalls();
  d.render_state(kOpStateDepthWrite, 0);
  d.render_state(kOpStateDepthTest, 0);
  d.render_state(kOpStateFilter, kOpFilterLinear);
  void* raster = opResGetLogoRaster(w->logo);
  d.render_state(kOpStateRaster, raster ? qz_h2g(raster) : 0);
  opDrawQuad(&w->quad);
}
