// After-image trails: the ring of end-point sections, the Bézier handles of the two newest
// segments, and the command stream that switches emitting, waits, clears, picks world space and
// starts a fade. All float adds and divisions follow the console rules.
#include "Graphics/Effect/eff_after.h"

#include <cstring>

#include "Graphics/Effect/eff_after_vec.h"
#include "Kernel/process.h"
#include "sg/sg_memory.h"

using namespace effafter;

namespace {

constexpr const char* kModule = "eff_after";

// Streams are packed without alignment, so the word is copied bytewise. The 32-bit operands are
// read as two such words, low half first: 5 followed by 1 gives 65541.
uint16_t word_at(GuestAddress a) {
  uint16_t w;
  std::memcpy(&w, qz_g2h(a), 2);
  return w;
}
uint32_t long_at(GuestAddress a) { return uint32_t(word_at(a)) | uint32_t(word_at(a + 2)) << 16; }

const AfPackShape* shape_of(const EffAfterTrail* t) {
  return qz_guest_ptr<AfPackShape>(qz_guest_ptr<AfPackTrailDef>(t->def)->shape);
}

// Sections are addressed by age, 0 being the newest. These return references into the ring, so the
// section behind a given age changes with each push.
SgV3d& A(const EffAfterTrail* t, int32_t age) { return *effAfterRing(t, t->pointA, age); }
SgV3d& B(const EffAfterTrail* t, int32_t age) { return *effAfterRing(t, t->pointB, age); }
SgV3d& side_point(const EffAfterTrail* t, int32_t side, int32_t age) { return side ? B(t, age) : A(t, age); }

// The neighbour of a section: the older one, or the newer one for the oldest section.
int32_t neighbour(const EffAfterTrail* t, int32_t age, bool* newer) {
  *newer = age >= t->count - 1;
  return *newer ? age - 1 : age + 1;
}

// unit(X[i - 1] - X[i]): towards the newer section; zero at the newest and past the oldest.
SgV3d towards_newer(const EffAfterTrail* t, int32_t side, int32_t i) {
  if (i <= 0 || i >= t->count) return SgV3d{0.0f, 0.0f, 0.0f};
  return unit(sub(side_point(t, side, i - 1), side_point(t, side, i)));
}

}  // namespace

// The length counts 16-bit words and includes the opcode: a wait is one opcode word plus a 32-bit
// frame count, so 3. Zero marks the end, and the image check, the command run and the reaping of
// packs all rely on it.
uint32_t effAfterOpcodeWords(uint16_t op) {
  switch (op) {
    case kAfOpWait:
    case kAfOpFadeLength: return 3;
    case kAfOpHold: return 2;
    case kAfOpEmitOn:
    case kAfOpEmitOff:
    case kAfOpClear:
    case kAfOpFade:
    case kAfOpWorldSpace: return 1;
    default: return 0;
  }
}

// head is the slot the next push will write, so age 0 lies just before it. With 8 slots, all in
// use, and head at 2, age 0 is slot 1 and age 3 is -2 + 8 = slot 6. While the ring is still
// filling, valid ages do not wrap.
int32_t effAfterHistoryIndex(const EffAfterTrail* t, int32_t age) {
  int32_t slot = t->head - 1 - age;
  if (slot < 0) slot += t->count;
  // Mend: a slot outside the ring (no sections, or an age past the oldest) stays inside it.
  const int32_t n = static_cast<int32_t>(qz_guest_ptr<AfPackTrailDef>(t->def)->history);
  if (n <= 0) return 0;
  slot %= n;
  return slot < 0 ? slot + n : slot;
}

SgV3d* effAfterRing(const EffAfterTrail* t, GuestAddress ring, int32_t age) {
  return qz_guest_ptr<SgV3d>(ring + 12 * uint32_t(effAfterHistoryIndex(t, age)));
}

// Allocates a 36-byte header, 24 bytes per segment, segments + 1 points of 12 bytes and 36 bytes
// per sample in one block. Seven segments and 64 samples take 48 + 252 + 2304 = 2604 bytes.
// Returns 0 when the block cannot be allocated.
GuestAddress func_001e7ce0(int32_t segments, int32_t samples) {
  const uint32_t s = uint32_t(segments), c = uint32_t(samples);
  const GuestAddress r = sg_malloc_guest(48 + 36 * s + 36 * c, kSgHintEngine);
  if (!r) return 0;
  const GuestAddress spans = r + 36, points = spans + 24 * s, samples_at = points + 12 * (s + 1);
  const uint32_t words[9] = {3, spans, points, samples_at, qz_h2g(qzsg_SgMatrixCreate()), c, s, 0, 0xFFFFFFFFu};
  std::memcpy(qz_g2h(r), words, sizeof words);
  return r;
}

void func_001e7de0(GuestAddress curve) {
  if (!curve) return;
  // Offset 16 is the fifth header word, where func_001e7ce0 put the matrix. It has to be read
  // before the block is freed.
  if (const GuestAddress m = qz_guest_read32(curve + 16)) qzsg_SgMatrixDestroy(qz_guest_ptr<SgMatrix>(m));
  sg_free_guest(curve);
}

// One block holds six rings of n vectors and 72 bytes per segment behind them. With n = 8 and k =
// 4 that is 864 bytes, with rings 96 bytes apart and the area at 576. The trail keeps the address
// of def, so the definition must outlive it.
void effAfterInitTrail(EffAfterTrail* t, const AfPackTrailDef* def) {
  const uint32_t n = def->history, k = def->segments;
  const GuestAddress block = sg_malloc_guest((n + k) * 72, kSgHintEngine);
  t->flags = 0;
  t->def = qz_h2g(def);
  t->count = 0;
  t->head = 0;
  GuestAddress* rings[6] = {&t->pointA, &t->pointB, &t->startA, &t->endA, &t->startB, &t->endB};
  for (uint32_t i = 0; i < 6; ++i) *rings[i] = block ? block + 12 * n * i : 0;
  t->area = block ? block + 72 * n : 0;
  t->curveA = func_001e7ce0(int32_t(n) - 1, 64);
  t->curveB = func_001e7ce0(int32_t(n) - 1, 64);
  t->matrix = qz_h2g(qzsg_SgMatrixCreate());
  t->fadeWord = t->clock = t->fadeStart = t->fadeLength = 0.0f;
  t->type = static_cast<int16_t>(def->type);
}

void effAfterDestroyTrail(EffAfterTrail* t) {
  if (t->matrix) qzsg_SgMatrixDestroy(qz_guest_ptr<SgMatrix>(t->matrix));
  func_001e7de0(t->curveA);
  func_001e7de0(t->curveB);
  // pointA is the start of the shared block, so this frees all six rings and the area.
  sg_free_guest(t->pointA);
  t->matrix = t->curveA = t->curveB = t->pointA = 0;
}

void func_001ed080(float seconds, EffAfterTrail* t) {
  t->fadeWord = 0.0f;
  t->fadeStart = t->clock;
  t->fadeLength = seconds;
  t->flags |= kAfTrailFading;
}

// Empties the ring, ends a running fade and restarts the clock. The stream's clear command is
// weaker: it empties the ring but leaves the fade and the clock alone.
void func_001ed0b0(EffAfterTrail* t) {
  t->flags = 0;
  t->count = 0;
  t->head = 0;
  t->clock = 0.0f;
}

void func_001ed0d0(EffAfterTrail* t, const float* step) { t->clock = qzpc_ee_add(t->clock, *step); }

// wait needs no reset, because the cleared waiting flag makes the next wait start from 0.
void effAfterResetCommand(EffAfterCommandState* s) {
  s->current = s->first;
  s->flags = 0;
  func_001ed0b0(qz_guest_ptr<EffAfterTrail>(s->trail));
}

// Executes commands until a wait is not yet over or the stream ends, so several can take effect in
// one call. Each command moves forward only, which is why a stream with an end cannot loop.
void effAfterRunCommands(EffAfterCommandState* s) {
  auto* t = qz_guest_ptr<EffAfterTrail>(s->trail);
  for (;;) {
    const GuestAddress at = s->current;
    const uint16_t op = word_at(at);
    switch (op) {
      case kAfOpWait: {
        if (!(s->flags & kAfCmdWaiting)) {
          s->flags |= kAfCmdWaiting;
          s->wait = 0;
        } else {
          s->wait += 1;
        }
        // Returning without moving current brings the next call back to this wait. A wait of 3
        // returns with 0, 1 and 2 and goes on at the fourth call; a wait of 0 passes at once.
        if (s->wait < long_at(at + 2)) return;
        s->flags &= ~kAfCmdWaiting;
        break;
      }
      case kAfOpEmitOn: s->flags |= kAfCmdEmitting; break;
      case kAfOpEmitOff: s->flags &= ~kAfCmdEmitting; break;
      case kAfOpClear:
        t->count = 0;
        t->head = 0;
        break;
      case kAfOpFade:
        // The length comes from an earlier fade-length command, 15 frames giving 0.5 seconds. A
        // length of 0 or a nonzero hold leaves the trail unfaded.
        if (s->hold == 0 && s->fadeFrames != 0) func_001ed080(qzpc_ee_div(float(s->fadeFrames), 30.0f), t);
        break;
      case kAfOpHold: s->hold = static_cast<int16_t>(word_at(at + 2)); break;
      case kAfOpFadeLength: s->fadeFrames = long_at(at + 2); break;
      case kAfOpWorldSpace: s->flags |= kAfCmdWorldSpace; break;
      default:
        // The end opcode; a word that is no opcode ends the run the same way, the position staying.
        return;
    }
    s->current = at + 2 * effAfterOpcodeWords(op);
  }
}

// Writes the newest section, over the oldest once the ring is full. The new point also changes the
// direction at the previous section, so the handles of the two newest segments are worked out
// again. Older segments keep theirs, which are stored in the slot of the segment's newer section.
void effAfterQueuePush(EffAfterTrail* t, const SgV3d* a, const SgV3d* b) {
  const int32_t n = static_cast<int32_t>(qz_guest_ptr<AfPackTrailDef>(t->def)->history);
  if (n <= 0) return;  // Mend: a ring of no slots takes no section (the modulo would divide by 0)
  *qz_guest_ptr<SgV3d>(t->pointA + 12 * uint32_t(t->head)) = *a;
  *qz_guest_ptr<SgV3d>(t->pointB + 12 * uint32_t(t->head)) = *b;
  if (t->count < n) t->count += 1;
  t->head = (t->head + 1) % n;
  if (t->count == 0) {
    Q_Assert(kModule, 1470);
  } else if (t->count == 2) {
    effAfterQueueSectionOffsets(t, 0);
  } else if (t->count >= 3) {
    effAfterQueueSectionOffsets(t, 1);
    effAfterQueueSectionOffsets(t, 0);
  }
}

float effAfterSideSegmentLength(EffAfterTrail* t, int32_t age, int32_t side) {
  if (age >= t->count - 1) Q_Assert(kModule, 1787);
  return length(sub(side_point(t, side, age + 1), side_point(t, side, age)));
}

// Gives (1 - cos) / 2 of the angle at A between this section's B and the older section's B: 0 for
// the same direction, 0.5 for a right angle and 1 for opposite ones.
float effAfterSectionTurnFactor(EffAfterTrail* t, int32_t age) {
  if (age >= t->count - 1) Q_Assert(kModule, 1804);
  const SgV3d u = unit(sub(B(t, age), A(t, age)));
  const SgV3d v = unit(sub(B(t, age + 1), A(t, age)));
  return qzpc_ee_sub(1.0f, dot(u, v)) * 0.5f;
}

void func_001e88f0(EffAfterTrail* t, int32_t age, SgV3d* out) {
  if (t->count < 2) Q_Assert(kModule, 250);
  bool newer;
  const int32_t n = neighbour(t, age, &newer);
  const SgV3d across = unit(sub(B(t, age), A(t, age)));
  const SgV3d next = unit(sub(B(t, n), A(t, n)));
  // The operands swap with the neighbour's side, so the normal is always taken from the older
  // section to the newer one and does not flip at the oldest section.
  const SgV3d m = newer ? unit(cross(across, next)) : unit(cross(next, across));
  const bool a_moved_less = length(sub(A(t, age), A(t, n))) <= length(sub(B(t, age), B(t, n)));
  *out = a_moved_less ? cross(m, across) : cross(across, m);
}

// Finds, for one side, the direction perpendicular to the section's width in the plane of that
// width and the adjoining segment.
void effAfterSideAxis(EffAfterTrail* t, int32_t age, int32_t side, SgV3d* out) {
  if (t->count < 2) Q_Assert(kModule, 173);
  bool newer;
  const int32_t n = neighbour(t, age, &newer);
  const SgV3d& p = side_point(t, side, age);
  const SgV3d along = unit(sub(side_point(t, side, n), p));
  const SgV3d across = unit(sub(side_point(t, 1 - side, age), p));
  const SgV3d u = side ? along : across, w = side ? across : along;
  const SgV3d m = unit(cross(u, w));
  SgV3d d;
  if (side == 0) d = newer ? cross(m, u) : cross(u, m);
  else d = newer ? cross(w, m) : cross(m, w);
  SgV3d r;
  func_001e88f0(t, age, &r);
  *out = unit(scale(d, dot(d, r)));
}

// Computes the handles of the segment between ages a and a + 1 on both sides, so section a + 1
// must exist. Weights w[0] to w[6] only shape the direction, since the sum is normalised; w[7] to
// w[10] set the length.
void effAfterQueueSectionOffsets(EffAfterTrail* t, int32_t a) {
  if (t->count < 2) {
    Q_Assert(kModule, 337);
    Q_Assert(kModule, 314);
  }
  const float* w = shape_of(t)->w;
  const float len[2] = {effAfterSideSegmentLength(t, a, 0), effAfterSideSegmentLength(t, a, 1)};
  const bool more = len[0] > len[1];
  const float turn = effAfterSectionTurnFactor(t, a);
  // The outermost segments have their own weights because a neighbour is missing beyond them. With
  // two sections the one segment is both first and last; with five, segment 0 is first and segment
  // 1 counts as inner at both ends.
  const bool first = t->count == 2 || a == 0;
  const bool last = t->count == 2 || (t->count == 3 && a == 1);
  const float s0 = first ? w[3] : w[0], p0 = first ? 0.0f : w[1], q0 = first ? w[4] : w[2];
  const float s1 = last ? w[5] : w[0], p1 = last ? w[6] : w[1], q1 = last ? 0.0f : w[2];
  // The longer side uses w[7] and w[9], the shorter w[8] and w[10]. Lengths 3 and 2 give 3 * w[7]
  // + turn * w[9] for side 0. On a tie, side 1 counts as the longer.
  const float lengths[2] = {qzpc_ee_add(len[0] * (more ? w[7] : w[8]), turn * (more ? w[9] : w[10])),
                            qzpc_ee_add(len[1] * (more ? w[8] : w[7]), turn * (more ? w[10] : w[9]))};
  const GuestAddress starts[2] = {t->startA, t->startB}, ends[2] = {t->endA, t->endB};
  for (int32_t side = 0; side < 2; ++side) {
    SgV3d axis0, axis1;
    effAfterSideAxis(t, a, side, &axis0);
    effAfterSideAxis(t, a + 1, side, &axis1);
    const SgV3d dir0 = towards_newer(t, side, a), dir1 = towards_newer(t, side, a + 1),
                dir2 = towards_newer(t, side, a + 2);
    const SgV3d h0 = add(add(scale(axis0, s0), scale(dir0, p0)), scale(dir1, q0));
    const SgV3d h1 = add(add(scale(axis1, s1), scale(dir1, p1)), scale(dir2, q1));
    *effAfterRing(t, starts[side], a) = scale(unit(h0), lengths[side]);
    *effAfterRing(t, ends[side], a) = scale(unit(h1), lengths[side]);
  }
}
