// Down markers. The marker list is rebuilt from the units on every update of the panel draw task
// (only while the markers are enabled and their frames are set), then drawn with one raster.
#include "Main/Battle/Cmd/bpd_main.h"

#include "Battle/btl_target.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_geom.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Kernel/process.h"
#include "Main/Battle/Cmd/bp_cmd.h"
#include "Main/OpEd/op_draw.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

constexpr const char* kSource = "bpd_main";

// Console render states of the markers: the alpha test word, and 0x44, source over the frame by
// the source alpha.
constexpr int32_t kGsBlend = 2, kGsTest = 3;
constexpr uint32_t kGsTestWord = 0x717FB, kGsBlendNormal = 0x44;
constexpr float kPi = 3.1415927f, kBobPixels = 3.0f, kRaise = 10.0f;

const BpdCalls kOwnCalls = {btlUnitGetStatusMarkerPoint, btlTargetFindInRange, datCalcChkBadStatus,
                            btlUnitGetDrawColor, bpResGetTexture};
const BpdCalls* sCalls = &kOwnCalls;
const BpdCalls& c() { return *sCalls; }

BpdWork* bound(int line) {
  const GuestAddress w = qz_guest_read32(kBpdWorkPointer);
  if (!w) {
    Q_Assert(kSource, line);
    return nullptr;
  }
  return qz_guest_ptr<BpdWork>(w);
}

BpTexFrame* marker_frame() { return bpTexGetFrame(c().texture(kBpdSet), kBpdFrame); }

bool both(const BpdWork* w) { return (w->flags & (kBpdEnabled | kBpdReady)) == (kBpdEnabled | kBpdReady); }

void collect(BpdWork* w) {
  int32_t n = 0;
  const BtlWork* bw = btlWork();
  for (int side = 0; bw && side < 4; ++side) {
    for (BtlUnit* u = btl_unit_at(bw->unitLists[side].oldest); u; u = btl_unit_at(u->next)) {
      // Choice: past ten down units on screen the block is full; later units of the walk get none.
      if (n == kBpdMarkers) break;
      if (!(u->options & kBtlUnitOptOnField)) continue;
      float world[3] = {0, 0, 0}, screen[2] = {0, 0};
      c().marker_point(qz_h2g(u), world);
      if (!c().project(world, screen)) continue;
      // Mend: a unit without a data unit has no status to read; it gets no marker.
      DatUnit* d = u->datUnit ? qz_guest_ptr<DatUnit>(u->datUnit) : nullptr;
      if (!d || !c().bad_status(d, kBpdDownStatus)) continue;
      BpdMarker& m = w->markers[n++];
      m.unit = u->id;
      m.x = screen[0];
      m.y = screen[1];
      m.opacity = qzpc_ee_div(static_cast<float>(c().draw_colour(u)[3]), 255.0f);
    }
  }
  w->count = n;
}

void lay_out(BpdWork* w) {
  const float angle = qzpc_ee_div(static_cast<float>(w->phase), static_cast<float>(kBpdPhases)) * 2.0f * kPi;
  const float bob = func_0052e878(angle) * kBobPixels;
  const BpTexFrame* f = marker_frame();
  const float fw = f ? static_cast<float>(f->width) : 0.0f, fh = f ? static_cast<float>(f->height) : 0.0f;
  const float halfW = qzpc_ee_div(fw, 2.0f), halfH = qzpc_ee_div(fh, 2.0f);
  for (int32_t i = 0; i < w->count && i < kBpdMarkers; ++i) {
    BpdMarker& m = w->markers[i];
    const BpRect r = {qzpc_ee_sub(m.x, halfW), qzpc_ee_add(qzpc_ee_sub(qzpc_ee_sub(m.y, halfH), kRaise), bob), fw, fh};
    bpTexSetQuadRect(&m.quad, &r);
    const uint8_t colour[4] = {255, 255, 255, static_cast<uint8_t>(qzpc_ee_ftoi(m.opacity * 255.0f))};
    bpTexSetQuadColor(&m.quad, colour);
  }
}

}  // namespace

void bpdUseCalls(const BpdCalls* calls) { sCalls = calls ? calls : &kOwnCalls; }

BpdWork* bpdWork() {
  const GuestAddress w = qz_guest_read32(kBpdWorkPointer);
  return w ? qz_guest_ptr<BpdWork>(w) : nullptr;
}

void bpdInit(void* work) {
  auto* w = static_cast<BpdWork*>(work);
  w->flags = 0;
  w->phase = 0;
  qz_guest_write32(kBpdWorkPointer, qz_h2g(w));
}
QZ_HOSTFN(bpdInit, "vp");

void bpdShutdown() {
  if (bound(__LINE__)) qz_guest_write32(kBpdWorkPointer, 0);
}
QZ_HOSTFN(bpdShutdown, "v");

void bpdEnable() {
  if (BpdWork* w = bound(__LINE__)) w->flags |= kBpdEnabled;
}
QZ_HOSTFN(bpdEnable, "v");

void bpdDisable() {
  if (BpdWork* w = bound(__LINE__)) w->flags &= ~kBpdEnabled;
}
QZ_HOSTFN(bpdDisable, "v");

void bpd00253410() {
  BpdWork* w = bound(__LINE__);
  if (!w) return;
  const BpTexFrame* f = marker_frame();
  for (BpdMarker& m : w->markers) bpTexSetQuadFrame(&m.quad, f);
  w->count = 0;
  w->flags |= kBpdReady;
}
QZ_NATIVE(0x253410, bpd00253410, "v");

void bpdUpdate() {
  BpdWork* w = bound(__LINE__);
  if (!w || !both(w)) return;
  w->phase = (w->phase + 1) % kBpdPhases;
  collect(w);
  lay_out(w);
}
QZ_HOSTFN(bpdUpdate, "v");

void bpdDraw() {
  BpdWork* w = bound(__LINE__);
  if (!w || !both(w)) return;
  const OpDrawCalls& d = opDrawCalls();
  void* raster = bpTexGetFrameRaster(marker_frame());
  d.render_state(kOpStateRaster, raster ? qz_h2g(raster) : 0);
  d.gs_state(kGsTest, kGsTestWord);
  d.gs_state(kGsBlend, kGsBlendNormal);
  for (int32_t i = 0; i < w->count && i < kBpdMarkers; ++i) opDrawQuad(&w->markers[i].quad);
}
QZ_HOSTFN(bpdDraw, "v");
