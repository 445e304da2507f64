// Camera shake: kind 21's records, the envelope they and the player arm the shake state with, the
// player's start and stop and their script commands.
#include "Graphics/Effect/eff_shake.h"

#include <cstring>

#include "Graphics/Effect/eff_boot.h"
#include "Graphics/Effect/eff_geometry.h"
#include "Graphics/Effect/eff_kind_params.h"
#include "Graphics/Effect/eff_tree_internal.h"
#include "Graphics/Effect/mdl_effect.h"
#include "Script/scrTraceCode.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_frame.h"

namespace {

template <class T>
T& at(GuestAddress a) {
  return *qz_guest_ptr<T>(a);
}

EffShakeRecord* record(GuestAddress a) { return qz_guest_ptr<EffShakeRecord>(a); }

// Takes the parameters from params when it is set, as for a clone, and otherwise copies them from
// the guest address params_at. The count starts at 0 either way.
GuestAddress new_record(const void* params, GuestAddress params_at) {
  const GuestAddress a = efftree::alloc(sizeof(EffShakeRecord));
  // Departure: an allocation that fails gives no record (the tree skips the node).
  if (!a) return 0;
  EffShakeRecord* r = record(a);
  r->count = 0;
  if (params) std::memcpy(&r->params, params, sizeof(EffShakeParams));
  else effCopyNodeParams(&r->params, params_at, sizeof(EffShakeParams));
  return a;
}

}  // namespace

void mdlEffectResetSequenceFrame() {
  // With no frame registered the move is skipped, but the request byte is still cleared.
  if (const GuestAddress frame = at<GuestAddress>(kEffShakeFrame)) {
    const float* z = qz_guest_ptr<float>(kEffShakeRest);
    const SgV3d t{z[0], z[1], z[2]};
    qzsg_SgFrameTranslate(qz_guest_ptr<SgFrame>(frame), &t, 0);
  }
  at<uint8_t>(kEffShakeRequest) = 0;
}

// With a duration of 60, a fade-in of 10 and a fade-out of 20, frame 5 gives 0.5, frames 10 to 40
// give 1, frame 50 gives 10 / 20 = 0.5 and frame 60 gives 0.
void mdlEffectApplyShakeEnvelope(const EffShakeParams* p, int32_t t) {
  const int32_t d = p->duration;
  // Leaves the request byte as it was, so a finished shake raises no new request. Frame d itself
  // still counts.
  if (d != 0 && t > d) return;
  // The fade comparisons are unsigned: a fade-out longer than the duration gives none.
  float e;
  // An endless shake ignores both fades, as there is no end to measure the fade-out from.
  if (d <= 0) e = 1.0f;
  else if (uint32_t(t) < p->fadeIn) e = qzpc_ee_div(float(t), float(p->fadeIn));
  else if (uint32_t(t) <= uint32_t(d) - p->fadeOut) e = 1.0f;
  else if (p->fadeOut == 0) e = 0.0f;
  else e = qzpc_ee_div(float(d - t), float(p->fadeOut));
  // An amplitude of 3 gives 30 here and 30 * 4 / 10 = 12 for the other axis.
  const float v = float(p->amplitude) * 10.0f;
  at<float>(kEffShakeAmplitudeV) = v;
  at<float>(kEffShakeAmplitudeH) = qzpc_ee_div(v * 4.0f, 10.0f);
  at<float>(kEffSeqEnvelope) = e;
  at<uint8_t>(kEffShakeRequest) = 1;
}

void mdlEffectSeqStart(int32_t duration, int32_t amplitude) {
  auto* p = qz_guest_ptr<EffShakeParams>(kEffSeqParams);
  p->duration = duration;
  // Keeps the low 16 bits only, so 65537 becomes 1.
  p->amplitude = uint16_t(amplitude);
  // Without fades the envelope stays at 1 for the whole duration.
  p->fadeIn = p->fadeOut = 0;
  at<int32_t>(kEffSeqCounter) = 0;
  at<uint32_t>(kEffSeqActive) = 1;
}

// The parameters and the counter stay as they are; mdlEffectSeqStart sets them afresh.
void mdlEffectSeqStop() {
  mdlEffectResetSequenceFrame();
  at<uint32_t>(kEffSeqActive) = 0;
}

int32_t mdlEffectCmdShakeStart() {
  mdlEffectSeqStart(scrGetIntPara(0), scrGetIntPara(1));
  return 1;
}
QZ_PATCH(0x7B9738, mdlEffectCmdShakeStart, "i");

int32_t mdlEffectCmdShakeStop() {
  mdlEffectSeqStop();
  return 1;
}
QZ_PATCH(0x7B9740, mdlEffectCmdShakeStop, "i");

// ---- Kind 21 ----

GuestAddress mdlEffectCreateShakeRecord(void* node_data) {
  return new_record(nullptr, node_data ? mdlEffectResolveRelPtrA(node_data) : 0);
}
QZ_PATCH(0x69C264, mdlEffectCreateShakeRecord, "ip");

// Applies the envelope before counting, so the first step after creation or a reset uses frame 0.
// The count goes on rising past the duration, where the envelope call does nothing.
int32_t FUN_00348300(GuestAddress a) {
  EffShakeRecord* r = record(a);
  const int32_t t = r->count;
  mdlEffectApplyShakeEnvelope(&r->params, t);
  r->count = t + 1;
  return 0;
}
QZ_PATCH(0x69C268, FUN_00348300, "ii");

int32_t mdlEffectAdvanceSequenceCallback(GuestAddress a) { return FUN_00348300(a); }
QZ_PATCH(0x69C26C, mdlEffectAdvanceSequenceCallback, "ii");

int32_t FUN_003482f0(GuestAddress) { return 0; }
QZ_PATCH(0x69C270, FUN_003482f0, "ii");

int32_t mdlEffectReleaseSequenceFrame(GuestAddress a) {
  // The shake frame and the request byte are shared, so releasing one record resets them for the
  // player and other records as well.
  mdlEffectResetSequenceFrame();
  efftree::release(a);
  return 0;
}
QZ_PATCH(0x69C274, mdlEffectReleaseSequenceFrame, "ii");

GuestAddress mdlEffectCloneShakeRecord(GuestAddress source) { return new_record(&record(source)->params, 0); }
QZ_PATCH(0x69C278, mdlEffectCloneShakeRecord, "ii");

// Rewinds the record so that its next step is frame 0 again; its parameters and the shake frame
// are not touched.
int32_t mdlEffectListClear(GuestAddress a) {
  record(a)->count = 0;
  return 0;
}
QZ_PATCH(0x69C280, mdlEffectListClear, "ii");
