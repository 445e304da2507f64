// Facility panel streams: lists of animated screen panels, each moving its position, angle and
// alpha from start values to targets over a number of frames after a delay; screens start panels
// by id from preset records, step the stream every frame and draw its panels from a walk.
#include <cstring>

#include "Event/Fcl/fcl.h"
#include "Text/nm_list.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"

namespace {

// A panel is the payload of a list node and runs through a small state machine: waiting, a first
// frame, a running straight or arc move, then finished. Starting a panel only finds or appends it
// and sets it waiting; applying a record then supplies its id, starts, targets, delay and
// duration, so the two calls go together in that order. The step function, handed to the list at
// creation, counts the delay down, moves the panel and sets its settled flag on landing. A
// finished panel stays in the list at its targets, ready to be found by id and started again.
FclPanelStream* stream_at(GuestAddress stream) { return qz_guest_ptr<FclPanelStream>(stream); }
FclPanel* panel_at(GuestAddress panel) { return qz_guest_ptr<FclPanel>(panel); }
GuestAddress payload_of(GuestAddress node) { return qz_guest_read32(node + kNmNodeData); }
// The constants lie in guest memory as raw 32-bit words, so the bits are reinterpreted as a
// console float rather than converted from an integer.
float constant(GuestAddress at) { return qzpc_ee_float(qz_guest_read32(at)); }

// The first panel from the head whose id is `id`, or 0.
GuestAddress find(GuestAddress stream, int32_t id) {
  for (GuestAddress n = qz_guest_read32(stream_at(stream)->list + kNmListHead); n; n = qz_guest_read32(n + kNmNodeNext)) {
    const GuestAddress p = payload_of(n);
    if (panel_at(p)->id == id) return p;
  }
  return 0;
}

// start + (target - start) x sin(step x E / duration), console float rules, cut to 16 bits.
int16_t eased(int16_t start, int16_t target, const FclPanel& p) {
  const float f = func_0052e878(qzpc_ee_div(static_cast<float>(p.step) * constant(kFclEaseAngle),
                                            static_cast<float>(p.duration)));
  // With start -60, target 0 and a factor of 0.5 the delta is 30 and the result -30. The
  // difference is taken in 32 bits because two 16-bit values can lie up to 65535 apart.
  const float delta = static_cast<float>(static_cast<int32_t>(target) - start) * f;
  return static_cast<int16_t>(qzpc_ee_ftoi(qzpc_ee_add(static_cast<float>(start), delta)));
}

void move_straight(FclPanel& p) {
  p.x = eased(p.x0, p.x1, p);
  p.y = eased(p.y0, p.y1, p);
  p.angle = eased(p.angle0, p.angle1, p);
}

// The arc: a circle of radius 464 around (320, 504), the angle giving the place on it.
void move_on_arc(FclPanel& p) {
  // The angle has to be eased first, since x and y are worked out from it. It is already cut to a
  // whole number here, so the place on the circle moves in whole-angle steps.
  p.angle = eased(p.angle0, p.angle1, p);
  const float theta = static_cast<float>(p.angle) * constant(kFclDegreesToRadians);
  // At 90 degrees the panel stands at the top of the circle, x about 320 and y about 40 (504 -
  // 464).
  p.x = static_cast<int16_t>(qzpc_ee_ftoi(qzpc_ee_add(320.0f, 464.0f * func_0052e6d8(theta))));
  p.y = static_cast<int16_t>(qzpc_ee_ftoi(qzpc_ee_sub(504.0f, 464.0f * func_0052e878(theta))));
}

// The linear fade, then the landing on the record's targets once the move has run its frames.
void finish_step(FclPanel& p) {
  // From 0 to 255 over 10 frames, step 1 gives 25, step 5 gives 127 and step 10 gives 255. The
  // integer division needs a duration of at least 1; the tables in this file use 1 to 18.
  p.alpha = static_cast<int16_t>(p.alpha0 + (static_cast<int32_t>(p.alpha1) - p.alpha0) * static_cast<int32_t>(p.step) /
                                                static_cast<int32_t>(p.duration));
  if (p.step < p.duration) return;
  // The targets are copied outright because the cut sine, or the circle of an arc move, need not
  // end exactly on them.
  p.x = p.x1;
  p.y = p.y1;
  p.angle = p.angle1;
  p.alpha = p.alpha1;
  p.step = 0;
  // The step function ignores this state, so the panel rests here until it is started again.
  p.state = kFclPanelFinished;
  p.flags |= kFclPanelSettled;
}

// Finds the panel by id or appends a new one with the record's extra size, restarts it and applies the record.
GuestAddress start_with(GuestAddress stream, const FclPanelRecord& r) {
  // The extra size counts only when the panel is appended; a found panel keeps the block it has. A
  // new panel gets its id from the record, so without the apply a later search could not match it.
  const GuestAddress panel = fclPanelStreamStartPanel(stream, r.kind, r.extra);
  if (panel) fclPanelStreamApplyRecord(panel, &r);
  return panel;
}

// As a start value this means "from where the panel is now"; as a target it leaves the previous
// target in place.
constexpr int16_t K = kFclKeep;

// The fusion lists: {open x0, open alpha0, open alpha1, open frames, close x0, close alpha0, close frames, extra}.
struct CombinePreset {
  int16_t openX, openAlpha0, openAlpha1, openFrames, closeX, closeAlpha0, closeFrames;
  int32_t extra;
};
// Entry 0 opens from x -60 to 0 while fading in over 10 frames, and closes from its current x and
// alpha. Entry 11 stays at alpha 0 on opening and fades from 255 over 18 frames on closing.
constexpr CombinePreset kCombineList[22] = {
    {-60, 0, 255, 10, K, K, 10, 0},    {0, 0, 255, 10, K, K, 10, 0},      {300, 0, 255, 10, K, K, 10, 0},
    {300, 0, 255, 10, K, K, 10, 0},    {-300, 0, 255, 8, K, K, 10, 0},    {300, 0, 255, 8, K, K, 10, 0},
    {300, 0, 255, 8, K, K, 10, 0},     {-60, 0, 255, 10, K, K, 10, 0},    {60, 0, 255, 10, K, K, 10, 0},
    {-300, 0, 255, 8, K, K, 10, 0},    {300, 0, 255, 8, K, K, 10, 0},     {0, 0, 0, 1, 0, 255, 18, 0},
    {300, 0, 255, 10, 0, K, 10, 0},    {0, 0, 255, 10, 0, K, 4, 0},       {0, 0, 255, 4, 0, 255, 8, 0},
    {-300, 0, 255, 14, 0, K, 10, 0},   {-600, 0, 255, 14, 0, K, 10, 0},   {-600, 0, 255, 14, 0, K, 10, 0},
    {-600, 0, 255, 14, 0, K, 10, 0},   {-600, 0, 255, 14, 0, K, 10, 0},   {-300, 0, 255, 14, 0, K, 4, 52},
    {-300, 0, 255, 14, 0, K, 4, 52},
};

// The shop party list: [id][which], y and angle 0.
constexpr FclPanelRecord kShopPartyList[4][2] = {
    {{0, 0, 400, 0, 0, 0, 0, 0, 255, 255, 0, 6}, {0, 0, K, 0, 400, 0, 0, 0, K, 0, 0, 10}},
    {{1, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 6}, {1, 0, 0, 0, 0, 0, 0, 0, K, 0, 0, 4}},
    {{2, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 6}, {2, 0, 0, 0, 0, 0, 0, 0, K, 0, 0, 4}},
    {{3, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 6}, {3, 0, 0, 0, 0, 0, 0, 0, K, 0, 0, 4}},
};

}  // namespace

GuestAddress fclPanelStreamCreate(GuestAddress owner) {
  const GuestAddress step = qz_fn_h2g_sig(reinterpret_cast<const void*>(fclPanelStreamStepNode), "ipp");
  const GuestAddress list = nmListAllocContext(sizeof(FclPanelStream), 0, 0, step);
  if (!list) return 0;  // the list service has reported the failed allocation
  // The stream record lies in the list's own user data, so the handle returned is that block and
  // not the list.
  const GuestAddress stream = nmListGetUserData(list);
  stream_at(stream)->list = list;
  stream_at(stream)->owner = owner;
  return stream;
}

void fclPanelStreamDestroy(GuestAddress stream) {
  if (!stream) return;
  nmListDestroyContext(stream_at(stream)->list);
}

GuestAddress fclPanelStreamStartPanel(GuestAddress stream, uint32_t kind, uint32_t extra) {
  if (const GuestAddress found = find(stream, static_cast<int32_t>(kind))) {
    FclPanel* p = panel_at(found);
    // Position, alpha and step stay as they are, which lets a record with kept starts carry on
    // from the middle of an earlier move.
    p->state = kFclPanelWaiting;
    p->flags &= ~kFclPanelSettled;
    return found;
  }
  const GuestAddress list = stream_at(stream)->list;
  const uint16_t count = *qz_guest_ptr<uint16_t>(list + kNmListCount);
  // The panel and its extra bytes share one allocation, the extra part beginning right after the
  // FclPanel.
  const GuestAddress node = nmListAppendNewNode(list, count + 1, sizeof(FclPanel) + extra);
  if (!node) return 0;
  const GuestAddress panel = payload_of(node);
  FclPanel* p = panel_at(panel);
  p->node = node;
  if (extra) p->extra = panel + sizeof(FclPanel);
  p->state = kFclPanelWaiting;
  return panel;
}

// Neither state nor step changes here, so a finished panel moves again only if it was also
// started.
void fclPanelStreamApplyRecord(GuestAddress panel, const FclPanelRecord* r) {
  FclPanel* p = panel_at(panel);
  p->id = static_cast<int32_t>(r->kind);
  const auto start = [](int16_t from, int16_t& current, int16_t& first) {
    if (from == kFclKeep) {
      first = current;
    } else {
      current = from;
      first = from;
    }
  };
  start(r->x, p->x, p->x0);
  start(r->y, p->y, p->y0);
  start(r->third, p->angle, p->angle0);
  start(r->alpha, p->alpha, p->alpha0);
  const auto target = [](int16_t to, int16_t& last) {
    if (to != kFclKeep) last = to;
  };
  target(r->targetX, p->x1);
  target(r->targetY, p->y1);
  target(r->thirdTarget, p->angle1);
  target(r->targetAlpha, p->alpha1);
  p->delay = r->delay;
  p->duration = static_cast<uint16_t>(r->duration);
}

GuestAddress fclPanelStreamFind(GuestAddress stream, int32_t id) { return find(stream, id); }

void fclPanelStreamUpdate(GuestAddress stream) { nmListRemoveCheckedNodes(stream_at(stream)->list); }

int32_t fclPanelStreamIsSettled(GuestAddress stream) {
  // An empty stream counts as settled, and a restarted panel that is still waiting does not.
  for (GuestAddress n = qz_guest_read32(stream_at(stream)->list + kNmListHead); n; n = qz_guest_read32(n + kNmNodeNext))
    if (!(panel_at(payload_of(n))->flags & kFclPanelSettled)) return 0;
  return 1;
}

void fclPanelStreamForEach(GuestAddress stream, FclPanelFn fn, GuestAddress arg) {
  for (GuestAddress n = qz_guest_read32(stream_at(stream)->list + kNmListHead); n;) {
    // The next node is read before the call, so the callback may remove the panel it is given.
    const GuestAddress next = qz_guest_read32(n + kNmNodeNext);
    fn(stream, payload_of(n), arg);
    n = next;
  }
}

int32_t fclPanelStreamStepNode(void*, void* node) {
  FclPanel& p = *panel_at(payload_of(qz_h2g(node)));
  switch (p.state) {
    case kFclPanelWaiting:
      p.delay = static_cast<int16_t>(p.delay - 1);
      // A delay of 3 waits three calls and moves on the fourth; delays of 0 and 1 both wait one
      // call.
      if (p.delay > 0) break;
      p.delay = 0;
      p.state = (p.flags & kFclPanelArc) ? kFclPanelFirstArc : kFclPanelFirstStraight;
      break;
    case kFclPanelFirstStraight:
    case kFclPanelStraight:
      // A restart leaves the old step count standing, so the first frame sets 1 instead of adding
      // to it.
      p.step = p.state == kFclPanelFirstStraight ? 1 : static_cast<uint16_t>(p.step + 1);
      // This has to come before finish_step, which may replace it with the finished state in the
      // same call, as it does for a duration of 1.
      p.state = kFclPanelStraight;
      move_straight(p);
      finish_step(p);
      break;
    case kFclPanelFirstArc:
    case kFclPanelOnArc:
      p.step = p.state == kFclPanelFirstArc ? 1 : static_cast<uint16_t>(p.step + 1);
      p.state = kFclPanelOnArc;
      move_on_arc(p);
      finish_step(p);
      break;
    default:
      break;
  }
  return 0;
}
QZ_NATIVE(0x3DF4A0, fclPanelStreamStepNode, "ipp");

void fclCombineListGetPanelPreset(FclPanelRecord* out, int32_t id, int32_t which, int16_t delay) {
  // The id indexes the table directly and must be 0 to 21. A `which` of 0 opens; other values
  // close.
  const CombinePreset& c = kCombineList[id];
  *out = which == 0 ? FclPanelRecord{static_cast<uint32_t>(id), static_cast<uint32_t>(c.extra), c.openX, 0, 0, 0, 0, 0,
                                     c.openAlpha0, c.openAlpha1, delay, c.openFrames}
                    : FclPanelRecord{static_cast<uint32_t>(id), static_cast<uint32_t>(c.extra), c.closeX, 0, 0, 0, 0, 0,
                                     c.closeAlpha0, 0, delay, c.closeFrames};
}

GuestAddress fclPanelStreamStartShopPartyListPanel(GuestAddress stream, int32_t id, int32_t which, int16_t delay) {
  // The row is copied so that the delay can be set without touching the table; id must be 0 to 3
  // and `which` 0 or 1.
  FclPanelRecord r = kShopPartyList[id][which];
  r.delay = delay;
  return start_with(stream, r);
}
