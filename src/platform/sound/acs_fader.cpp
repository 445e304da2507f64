// Sound-control faders: a volume in tenths of a decibel (-960 silence, 0 full) moved on a level
// scale of 0 to 3,238,200 over server ticks, after a start delay and followed by a hold, with a
// callback when the movement starts and one when it ends. The maths is the console's: float
// divisions by its divide, logarithm and power by the guest library's doubles.
#include <bit>
#include <cstring>

#include "platform/guestlib/dmath.h"
#include "platform/guestlib/softdouble.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "platform/sound/acs.h"
#include "platform/sound/svm.h"

namespace {

AcsFader* fad(GuestAddress g) { return qz_guest_ptr<AcsFader>(g); }

// log10 and pow of the guest library, taken and given as singles.
float log10_f(float x) { return dptofp(std::bit_cast<uint64_t>(qzpc_ee_log10(std::bit_cast<double>(fptodp(x))))); }
float pow10_f(float y) {
  return dptofp(std::bit_cast<uint64_t>(qzpc_ee_pow(10.0, std::bit_cast<double>(fptodp(y)))));
}

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }
// Truncation toward zero of a clamped float.
int32_t clamp_trunc(float f, int32_t lo, int32_t hi) {
  // The negated comparison also sends a NaN to the lower bound, so it never reaches the cast.
  if (!(f > static_cast<float>(lo))) return lo;
  if (!(f < static_cast<float>(hi))) return hi;
  return static_cast<int32_t>(f);
}

void call_back(GuestAddress fn, GuestAddress a, GuestAddress b) {
  if (fn) qz_fn_call_target<void(uint32_t, uint32_t)>(fn, qz_fn_sig_parse("vii"))(a, b);
}

void reset(AcsFader* f) {
  // Zeroing also leaves the fader idle, on the decibel curve and without callbacks, so curve and
  // callbacks must be set after a reset. Level 0 already matches the silent volume set below.
  std::memset(f, 0, sizeof *f);
  f->volume = f->target = f->prev_target = kAcsSilence;
}

}  // namespace

void func_00531a10(const char* message) { svm_call_err1(message); }
QZ_NATIVE(0x531A10, func_00531a10, "vp");

GuestAddress func_00531a28(GuestAddress g, int32_t size) {
  if (!g) {
    func_00531a10("E1000: ACS fader create: the record is null");
    return 0;
  }
  if (size < static_cast<int32_t>(sizeof(AcsFader))) {
    func_00531a10("E1001: ACS fader create: the work is too small");
    return 0;
  }
  reset(fad(g));
  return g;
}
QZ_NATIVE(0x531A28, func_00531a28, "iii");

void func_00531a90(GuestAddress g) {
  if (g) reset(fad(g));
}
QZ_NATIVE(0x531A90, func_00531a90, "vi");

int32_t func_00531f90(GuestAddress g, int32_t v) {
  // The two ends are answered exactly, before any maths. The decibel formula would give about 51
  // for -960 instead of 0, and the logarithm has no value at 0.
  if (v == 0) return kAcsLevelMax;
  if (v == kAcsSilence) return 0;
  float level;
  if (fad(g)->curve == kAcsCurveLog)
    level = qzpc_ee_div(log10_f(static_cast<float>(-v)) * 3238200.0f, log10_f(960.0f));
  else
    level = pow10_f(qzpc_ee_div(static_cast<float>(v), 200.0f)) * 3238200.0f;
  return clamp_trunc(level, 0, kAcsLevelMax);
}
QZ_NATIVE(0x531F90, func_00531f90, "iii");

int32_t func_00531e60(GuestAddress g, int32_t level) {
  // Level 0 has no logarithm, so it is answered directly. On the decibel curve level 323820, a
  // tenth of full, gives -200, which is 20 dB down.
  if (level == 0) return kAcsSilence;
  if (level == kAcsLevelMax) return 0;
  float v;
  if (fad(g)->curve == kAcsCurveLog) {
    const float x = qzpc_ee_div(static_cast<float>(kAcsLevelMax - level) * log10_f(960.0f), 3238200.0f);
    v = -pow10_f(x);
  } else {
    v = log10_f(qzpc_ee_div(static_cast<float>(level), 3238200.0f)) * 200.0f;
  }
  return clamp_trunc(v, kAcsSilence, 0);
}
QZ_NATIVE(0x531E60, func_00531e60, "iii");

void func_00531ad0(GuestAddress g, int32_t volume) {
  fad(g)->volume = volume;
  // Only volume and level change here. A fade that is under way keeps its step and target and goes
  // on from this level at its next tick.
  fad(g)->level = func_00531f90(g, volume);
}
QZ_NATIVE(0x531AD0, func_00531ad0, "vii");

int32_t func_00531dd8(GuestAddress g, int32_t from, int32_t to, int32_t time) {
  // Without a time the step is the whole scale, enough to cross it in one tick.
  if (time <= 0) return kAcsLevelMax;
  return (func_00531f90(g, to) - func_00531f90(g, from)) / time;
}
QZ_NATIVE(0x531DD8, func_00531dd8, "iiiii");

void func_00531b00(GuestAddress g, int32_t target, int32_t time, int32_t delay, int32_t hold) {
  AcsFader* f = fad(g);
  f->prev_target = f->target;
  // Mend: a target outside -960..0 is clamped, so that no tick sets a volume outside the range.
  f->target = clamp(target, kAcsSilence, 0);
  target = f->target;
  f->counter = f->reached = 0;
  f->delay = delay;
  f->hold = hold;
  if (time > 0) {
    // The step is a level difference per tick, cut toward zero. On the decibel curve, -200 to 0
    // over 60 ticks is about 2914380 / 60 = 48573. A difference smaller than the time gives step
    // 0, which the tick treats as arrived.
    f->step = (func_00531f90(g, target) - func_00531f90(g, f->volume)) / time;
    f->state = kAcsFaderDelay;
  } else {
    f->step = kAcsLevelMax;
    // The delay state is skipped, so the start callback does not run. The volume jumps now, but
    // the tick still waits out the delay before it begins the hold that leads to the end callback.
    f->state = kAcsFaderMoving;
    f->volume = target;
    f->level = func_00531f90(g, target);
  }
}
QZ_NATIVE(0x531B00, func_00531b00, "viiiii");

void func_00531c00(GuestAddress g) {
  AcsFader* f = fad(g);
  if (f->state == kAcsFaderIdle) return;
  ++f->counter;
  // With a delay of 3, ticks 1 and 2 stop here and tick 3 makes the first step. Delays 0 and 1
  // both start on tick 1.
  if (f->counter < f->delay) return;
  if (f->state == kAcsFaderDelay) {
    f->state = kAcsFaderMoving;
    call_back(f->start_fn, f->start_a, f->start_b);
  }
  if (f->state == kAcsFaderMoving) {
    f->level = clamp(static_cast<int32_t>(static_cast<uint32_t>(f->level) + static_cast<uint32_t>(f->step)), 0, kAcsLevelMax);
    f->volume = func_00531e60(g, f->level);
    const bool going = (f->step > 0 && f->volume < f->target) || (f->step < 0 && f->volume > f->target);
    if (going) return;
    // The last step can overshoot, so volume and level are set to the exact target and the next
    // fade starts without a leftover error.
    f->volume = f->target;
    f->level = func_00531f90(g, f->target);
    f->state = kAcsFaderHolding;
    f->reached = f->counter;
  }
  if (f->state == kAcsFaderHolding && f->counter - f->reached >= f->hold) {
    // Idle is set before the callback, so a callback that starts a new fade on this record keeps
    // the state it sets. With hold 0 this happens in the tick that reaches the target.
    f->state = kAcsFaderIdle;
    call_back(f->end_fn, f->end_a, f->end_b);
  }
}
QZ_NATIVE(0x531C00, func_00531c00, "vi");

// The way back leads to the previous target, which need not be the volume the fade started from.
// An idle fader stays idle, and the tick counter is not restarted.
void func_00531bc0(GuestAddress g) {
  AcsFader* f = fad(g);
  f->step = -f->step;
  const int32_t t = f->target;
  f->target = f->prev_target;
  f->prev_target = t;
  if (f->state == kAcsFaderHolding) f->state = kAcsFaderMoving;
}
QZ_NATIVE(0x531BC0, func_00531bc0, "vi");

// The stored level is not converted to the new curve, so the curve belongs before the volume is
// set.
void func_00531d40(GuestAddress g, int32_t curve) { fad(g)->curve = static_cast<uint8_t>(curve); }
QZ_NATIVE(0x531D40, func_00531d40, "vii");
void func_00531d48(GuestAddress g, GuestAddress fn, GuestAddress a, GuestAddress b) {
  fad(g)->start_fn = fn;
  fad(g)->start_a = a;
  fad(g)->start_b = b;
}
QZ_NATIVE(0x531D48, func_00531d48, "viiii");
void func_00531d58(GuestAddress g, GuestAddress fn, GuestAddress a, GuestAddress b) {
  fad(g)->end_fn = fn;
  fad(g)->end_a = a;
  fad(g)->end_b = b;
}
QZ_NATIVE(0x531D58, func_00531d58, "viiii");
int32_t func_00531ab8(GuestAddress g) { return fad(g)->state; }
QZ_NATIVE(0x531AB8, func_00531ab8, "ii");
int32_t func_00531ac8(GuestAddress g) { return fad(g)->volume; }
QZ_NATIVE(0x531AC8, func_00531ac8, "ii");
