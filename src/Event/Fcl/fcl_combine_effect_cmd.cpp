// The ritual effect's single-service commands: flags over time, field of view, sound cues,
// screen fades, the viewer's colour and light fades, the card model's layout animation and
// hiding the cards.
#include <cstring>

#include "Event/Fcl/fcl_combine_effect.h"
#include "Event/Fcl/ps_model.h"
#include "Graphics/Effect/mdl_effect.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_model.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/q_scene.h"
#include "Kernel/h_pad.h"
#include "sg/sg.h"
#include "sg/sg_engine.h"
#include "Scene/mt_scene.h"
#include "Scene/resrc_mng.h"
#include "Text/nm_list.h"
#include "sg/sg_camera.h"
#include "sg/sg_frame.h"
#include "Kernel/accessors.h"
#include "Kernel/h_fade.h"
#include "Kernel/h_snd.h"
#include "Main/Social/gc_model.h"
#include "Main/dat.h"
#include "Scene/mt_scene_func.h"
#include "sg/sg_math.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_im3d.h"

namespace {

// The low byte, 0x40, is the kind shared by the camera, scene model and viewer ids. Handlers
// therefore compare the whole id for these, while real resources are told apart by kind_of alone.
constexpr uint16_t kViewer = 0x0340;
// Byte offset of the four colour bytes inside one vertex.
constexpr uint32_t kVertexColour = 12;

void own_res_visible(uint32_t id, int32_t on) { SceneDraw_SetResVisible(id, on); }
// The initialisers are positional and must keep the field order of FclCmbEffCommandCalls. fadeOut
// and fadeIn have the same type, so swapping them would still compile.
const FclCmbEffCommandCalls kOwn = {sdkSndStartStream, H_Fade_FadeOut,     H_Fade_FadeIn,
                                    H_Fade_SetCustomColor, H_Fade_SetType, H_Fade_SetDuration,
                                    Q_View_SetFov,     mdlAnimSet,         FUN_0034fd10,
                                    MT_Scene_SetModelIconById, H_Snd_PlayFile, func_00109f60,
                                    Q_Scene_SetFieldResVisible, own_res_visible,
                                    mdlEffectSetChildPositionVec, mdlEffectSetEulerRotation};
// Never null, because the setter puts kOwn back for a null argument. Only the pointer is kept, so
// a table passed in must outlive its use.
const FclCmbEffCommandCalls* sCalls = &kOwn;
const FclCmbEffCommandCalls& c() { return *sCalls; }

// There is no null test here, so every handler that calls this relies on the active record's
// resource address being set, even when the command names a virtual id.
FclCmbEffResource& resource_of(const FclCmbEffActive& a) { return *qz_guest_ptr<FclCmbEffResource>(a.resource); }
void* handle_of(const FclCmbEffResource& r) { return r.handle ? qz_g2h(r.handle) : nullptr; }
// Taken from the command's copy, not from the resource node, so 0x0140, 0x0240 and 0x0340 all give
// 0x40 whichever node was found for them.
uint8_t kind_of(const FclCmbEffActive& a) { return static_cast<uint8_t>(a.copy.resource & 0xFF); }
int32_t low16(int32_t v) { return v & 0xFFFF; }
// The shift is done unsigned, so the result is always 0 to 65535: 0xFFFF0001 gives 65535, not -1.
int32_t high16(int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) >> 16); }
// A unit argument: divided by 65535 and truncated, then taken as a float.
float unit(int32_t v) { return static_cast<float>(v / 65535); }
KwlnTask* viewer(const FclCmbEffWork& w) { return w.viewerTask ? qz_guest_ptr<KwlnTask>(w.viewerTask) : nullptr; }
// The R, G, B and A bytes of a packed colour.
struct Rgba {
  uint8_t b[4];
};
// The first byte is the top one: 0x11223344 gives 11, 22, 33, 44. Copying the word straight from
// memory would reverse that on a little-endian machine.
Rgba bytes_of(uint32_t rgba) {
  return {{static_cast<uint8_t>(rgba >> 24), static_cast<uint8_t>(rgba >> 16), static_cast<uint8_t>(rgba >> 8),
           static_cast<uint8_t>(rgba)}};
}
FclCmbEffPlayer* player(const FclCmbEffWork& w) { return w.player ? qz_guest_ptr<FclCmbEffPlayer>(w.player) : nullptr; }

}  // namespace

void fclCmbEffUseCommandCalls(const FclCmbEffCommandCalls* calls) { sCalls = calls ? calls : &kOwn; }

// Gives every vertex the same colour and alpha, which is how FUN_00418390 fades a whole quad. A
// null quad or a count of 0 or less changes nothing, and the result is 0 in every case.
int32_t FUN_0041bf10(void* quad, uint32_t rgba) {
  if (!quad) return 0;
  const auto* q = static_cast<const FclCmbEffQuad*>(quad);
  const Rgba colour = bytes_of(rgba);
  // With 36-byte vertices, vertex 2 has its colour at 2 * 36 + 12 = 84 bytes from the start of the
  // array.
  for (int32_t i = 0; i < q->count; ++i)
    std::memcpy(qz_g2h(q->vertices + i * kSgIm3DVertexStride + kVertexColour), colour.b, 4);
  return 0;
}
// The string mirrors the signature, result first: i for the int, p for the quad, i for the colour.
// It has to change together with the parameters.
QZ_NATIVE(0x41BF10, FUN_0041bf10, "ipi");

// Runs on every step until the duration has passed. The effect on the handle comes first and uses
// the elapsed value left by the previous call; the flags and the new elapsed value follow. As in
// the other handlers, 1 means finished and 0 means call again.
int32_t FUN_00418390(FclCmbEffWork* w, FclCmbEffActive* a) {
  FclCmbEffResource& r = resource_of(*a);
  const FclCmbEffCommand& cmd = a->copy;
  if (kind_of(*a) == 1 && r.handle) {
    c().treeRestart(handle_of(r));
  } else if (kind_of(*a) == 2 && (cmd.param1 & 0x200) && r.handle) {
    // A fade over no frames shows the quad at once rather than dividing by zero.
    const int32_t alpha = cmd.duration > 0 ? a->elapsed * 255 / cmd.duration : 255;
    // White with a rising alpha: at elapsed 5 of 10, 5 * 255 / 10 = 127, so the colour is
    // 0xFFFFFF7F.
    FUN_0041bf10(handle_of(r), 0xFFFFFF00u | static_cast<uint32_t>(alpha & 0xFF));
  } else if (cmd.resource == kViewer) {
    // Bit 0 is the shown flag. If both parameters carry it, param1 wins for the viewer, although
    // the flag word below ends with the bit cleared.
    if (cmd.param1 & 1) FUN_003cde00(viewer(*w), 1);
    else if (cmd.param2 & 1) FUN_003cde70(viewer(*w), 1);
  }
  // Bits are set first and cleared second, so a bit named in both parameters ends cleared. Flags
  // 0x1 with param1 0x6 and param2 0x1 become 0x6.
  r.flags = static_cast<uint16_t>((r.flags | low16(cmd.param1)) & ~cmd.param2);
  const FclCmbEffPlayer* p = player(*w);
  // Elapsed is derived from the player's clock rather than counted, so a clock jump carries over.
  // A command at frame 90 lasting 30 finishes on its next step once the clock is set to 1379.
  a->elapsed = (p ? p->clock : 0) - cmd.frame;
  return a->elapsed >= cmd.duration;
}
QZ_NATIVE(0x418390, FUN_00418390, "ipp");

// A one-shot command: it returns 1 even without a main camera, so a missing camera cannot hold up
// the phase.
int32_t FUN_00418c10(FclCmbEffWork*, FclCmbEffActive* a) {
  // The angle is a whole number of degrees: 45 * 65535 = 2949075 gives 45, and 3000000 also gives
  // 45 because the rest is cut off.
  if (void* camera = kwlnGetMainCamera()) c().setFov(camera, unit(a->copy.param1));
  return 1;
}
QZ_NATIVE(0x418C10, FUN_00418c10, "ipp");

// The slot is fixed at 1. The other three arguments are the unsigned low halves of their
// parameters, so a stored -1 arrives as 65535.
int32_t FUN_00419a30(FclCmbEffWork*, FclCmbEffActive* a) {
  c().cue(1, low16(a->copy.param1), low16(a->copy.param2), low16(a->copy.param3));
  return 1;
}
QZ_NATIVE(0x419A30, FUN_00419a30, "ipp");

// param1 picks the direction: 0 fades in, anything else fades out. The handler only starts the
// fade and finishes at once; it does not wait for the param3 duration.
int32_t FUN_00419a70(FclCmbEffWork*, FclCmbEffActive* a) {
  const FclCmbEffCommand& cmd = a->copy;
  if (cmd.param1 != 0) c().fadeOut();
  else c().fadeIn();
  const uint32_t rgba = static_cast<uint32_t>(cmd.param4);
  // Only the top three bytes are used: 0xFF800000 gives red 255, green 128, blue 0, and the lowest
  // byte has no effect.
  c().fadeColor(static_cast<uint8_t>(rgba >> 24), static_cast<uint8_t>(rgba >> 16), static_cast<uint8_t>(rgba >> 8));
  c().fadeType(static_cast<int16_t>(cmd.param2));
  c().fadeDuration(static_cast<int16_t>(cmd.param3));
  return 1;
}
QZ_NATIVE(0x419A70, FUN_00419a70, "ipp");

// Hands the fade to the viewer in a single call and finishes at once, with param3 passed on
// unchanged. An id other than the viewer's, or a param2 outside 0 to 2, does nothing and still
// counts as done.
int32_t FUN_00419c10(FclCmbEffWork* w, FclCmbEffActive* a) {
  const FclCmbEffCommand& cmd = a->copy;
  if (cmd.resource != kViewer) return 1;
  const Rgba colour = bytes_of(static_cast<uint32_t>(cmd.param1));
  const uint8_t* bytes = colour.b;
  // The light components keep the byte range: 128 becomes 128.0, not 0.5.
  const float light[4] = {static_cast<float>(bytes[0]), static_cast<float>(bytes[1]), static_cast<float>(bytes[2]),
                          static_cast<float>(bytes[3])};
  switch (cmd.param2) {
    case 0: psModelFadeColor(viewer(*w), bytes, cmd.param3); break;
    case 1: psModelFadeAmbientLight(viewer(*w), light, cmd.param3); break;
    case 2: psModelFadeDirectionalLight(viewer(*w), light, cmd.param3); break;
    default: break;
  }
  return 1;
}
QZ_NATIVE(0x419C10, FUN_00419c10, "ipp");

// The motion index comes from the summary's mode, not from the command, so one phase table entry
// plays a different motion for each mode.
int32_t FUN_0041a2c0(FclCmbEffWork* w, FclCmbEffActive* a) {
  if (void* model = handle_of(resource_of(*a)))
    c().animSet(model, 0, w->summary.mode, a->copy.param2, high16(a->copy.param2));
  return 1;
}
QZ_NATIVE(0x41A2C0, FUN_0041a2c0, "ipp");

// Clears only the shown bit of each card's resource. The bits that choose a draw task stay, so
// setting the shown bit again is enough to bring a card back.
int32_t FUN_0041add0(FclCmbEffWork*, FclCmbEffActive* a) {
  const FclCmbEffResource& r = resource_of(*a);
  if (kind_of(*a) != 4 || !r.handle) return 1;  // only the card set holds cards
  const auto* set = qz_guest_ptr<FclCmbEffCardSet>(r.handle);
  // The record has six card slots, so a count outside 0 to 6 is cut to that range before it is
  // used as an index.
  const int32_t n = set->count < 0 ? 0 : set->count > 6 ? 6 : set->count;
  for (int32_t k = 0; k < n; ++k)
    if (set->cards[k]) qz_guest_ptr<FclCmbEffResource>(set->cards[k])->flags &= ~kFclCmbEffShown;
  return 1;
}
QZ_NATIVE(0x41ADD0, FUN_0041add0, "ipp");

// Waits in steps: the first call starts the result's start animation, later calls poll the viewer,
// and when the poll gives nonzero motion 0 is started, unless the id is in the list above. The low
// 16 bits of the result id select the animation.
int32_t FUN_004198f0(FclCmbEffWork* w, FclCmbEffActive* a) {
  // Semblans whose start animation leads into no idle loop.
  static constexpr int16_t kNoIdle[] = {1, 11, 21, 45, 52, 57, 97, 107, 113, 141, 143, 163, 169};
  KwlnTask* v = viewer(*w);
  const int16_t id = static_cast<int16_t>(w->summary.resultId);
  // Elapsed rises only while waiting, so this test is true on the first call alone and the
  // animation is not restarted by every poll.
  if (a->elapsed == 0) FUN_003cdcd0(v, qzpc_ee_ftoi(datPsModelGetStartAnimation(0, id)), 0, 0);
  if (FUN_003cdd80(v) == 0) {
    ++a->elapsed;
    return 0;
  }
  // A listed id ends the command here, leaving the viewer as the start animation left it.
  for (int16_t n : kNoIdle)
    if (n == id) return 1;
  FUN_003cdcd0(v, 0, 30, 1);
  return 1;
}
QZ_NATIVE(0x4198F0, FUN_004198f0, "ipp");

int32_t FUN_00419730(FclCmbEffWork*, FclCmbEffActive* a) {
  const int32_t which = low16(a->copy.param1);
  // 0xFFFF selects resource 0x400. Any other value keeps its low 10 bits under 0xC00, so 5 gives
  // 0xC05.
  const uint32_t id = which == 0xFFFF ? 0x400u : (static_cast<uint32_t>(which) & 0x3FF) | 0xC00u;
  c().setIcon(id, a->copy.param3 & 0xFF);
  return 1;
}
QZ_NATIVE(0x419730, FUN_00419730, "ipp");

// Sets a fixed pose on every card that has a model; empty slots and cards without a handle are
// skipped.
int32_t FUN_0041a310(FclCmbEffWork*, FclCmbEffActive* a) {
  const FclCmbEffResource& r = resource_of(*a);
  if (kind_of(*a) != 4 || !r.handle) return 1;  // only the card set holds cards
  static const SgV3d kX = {1.0f, 0.0f, 0.0f}, kY = {0.0f, 1.0f, 0.0f};
  const auto* set = qz_guest_ptr<FclCmbEffCardSet>(r.handle);
  const int32_t n = set->count < 0 ? 0 : set->count > 6 ? 6 : set->count;
  for (int32_t k = 0; k < n; ++k) {
    const auto* card = set->cards[k] ? qz_guest_ptr<FclCmbEffResource>(set->cards[k]) : nullptr;
    if (!card || !card->handle) continue;
    auto* q = reinterpret_cast<SgtQuat*>(qz_guest_ptr<PscModel>(card->handle)->rotation);
    // Mode 0 replaces the old rotation, so the pose does not depend on earlier turns and repeating
    // the command gives the same result.
    qzsg_SgtQuatRotate(q, &kX, 35.0f, 0);
    qzsg_SgtQuatRotate(q, &kY, 180.0f, 1);
  }
  return 1;
}
QZ_NATIVE(0x41A310, FUN_0041a310, "ipp");

namespace {

// Shared through guest memory: FUN_00419f20 writes it on each tilt step and FUN_0041a900 reads it,
// so the gathering starts from the tilt the circle last had.
constexpr GuestAddress kCircleTilt = 0x7CDA68;  // the circle's current tilt in degrees
constexpr float kPi = 3.1415927f;
// The card circle by card count 2 to 6: first angle, step, radius.
constexpr struct {
  // Angles are in radians. The entry for n cards is kLayouts[n - 2], so n must be 2 to 6, which
  // cards_in guarantees.
  float a0, step, radius;
} kLayouts[5] = {{0.0f, kPi, 100.0f},
                 {-kPi / 2, 2 * kPi / 3, 130.0f},
                 {0.0f, kPi / 2, 130.0f},
                 {-kPi / 2, 2 * kPi / 5, 130.0f},
                 {kPi / 2, kPi / 3, 130.0f}};

// Null when the command's resource is not a card set or has no handle. The callers then touch no
// card but still count their steps and finish.
FclCmbEffCardSet* card_set(const FclCmbEffActive& a) {
  const FclCmbEffResource& r = resource_of(a);
  return kind_of(a) == 4 && r.handle ? qz_guest_ptr<FclCmbEffCardSet>(r.handle) : nullptr;
}
// The lower bound is 2, not 0, because the count also indexes kLayouts. A set with one card is
// laid out as two, and card_at gives null for the slot if it is empty.
int32_t cards_in(const FclCmbEffCardSet& set) { return set.count < 2 ? 2 : set.count > 6 ? 6 : set.count; }
PscModel* card_at(const FclCmbEffCardSet& set, int32_t k) {
  const auto* r = set.cards[k] ? qz_guest_ptr<FclCmbEffResource>(set.cards[k]) : nullptr;
  return r && r->handle ? qz_guest_ptr<PscModel>(r->handle) : nullptr;
}
// Card k's place on the circle of radius r tilted by `tilt` degrees about X, in the camera's space.
SgV3d circle_point(int32_t n, int32_t k, float r, float tilt) {
  const auto& l = kLayouts[n - 2];
  const float a = qzpc_ee_add(l.a0, static_cast<float>(k) * l.step);
  // For four cards and k = 1 the angle is pi / 2, so with radius 130 the untilted point is (0,
  // -130, 0).
  const SgV3d flat = {r * func_0052e6d8(a), -(r * func_0052e878(a)), 0.0f};
  static const SgV3d kX = {1.0f, 0.0f, 0.0f};
  SgMatrix m{};
  qzsg_SgMatrixRotate(&m, &kX, tilt, 0);
  SgV3d p{};
  qzsg_SgV3dTransformVector(&p, &flat, &m);
  // The centre offset is added after the tilt, so the circle turns about its own middle.
  // FUN_00419f20 puts the circle quad at the same (0, 23, 550); change both together.
  return {p.x, qzpc_ee_add(p.y, 23.0f), qzpc_ee_add(p.z, 550.0f)};
}
void place(PscModel* card, const SgV3d& p) {
  const float v[3] = {p.x, p.y, p.z};
  pscModelSetSpritePosition(card, v);
}

}  // namespace

// Deals one card every second step: card k is shown, turned and placed at elapsed 2k. With three
// cards that is steps 0, 2 and 4, and the command ends on the ninth call, when elapsed reaches 9
// and exceeds 2 * 3 + 2.
int32_t FUN_0041a3f0(FclCmbEffWork*, FclCmbEffActive* a) {
  FclCmbEffCardSet* set = card_set(*a);
  const int32_t e = a->elapsed;
  if (e == 0) {
    c().cue(1, 10, 7, 0);
    c().cue(1, 0, 6, 1);
  }
  const int32_t n = set ? cards_in(*set) : 0;
  static const SgV3d kX = {1.0f, 0.0f, 0.0f}, kY = {0.0f, 1.0f, 0.0f};
  for (int32_t k = 0; k < n; ++k) {
    if (e == 2 * k) {
      // The bit is raised and dropped again within the same pass, so each card is dealt once.
      // func_0041a730 uses the same mask but keeps its bits up over several steps.
      set->mask |= 1u << k;
      if (set->cards[k]) qz_guest_ptr<FclCmbEffResource>(set->cards[k])->flags |= kFclCmbEffShown;
    }
    if (!(set->mask & (1u << k))) continue;
    if (PscModel* card = card_at(*set, k)) {
      auto* q = reinterpret_cast<SgtQuat*>(card->rotation);
      qzsg_SgtQuatRotate(q, &kX, -35.0f, 0);
      qzsg_SgtQuatRotate(q, &kY, 180.0f, 2);
      place(card, circle_point(n, k, kLayouts[n - 2].radius, 35.0f));
    }
    set->mask &= ~(1u << k);
  }
  ++a->elapsed;
  return a->elapsed > 2 * n + 2;
}
QZ_NATIVE(0x41A3F0, FUN_0041a3f0, "ipp");

// Draws the cards into the centre over six calls, elapsed 0 to 5, by placing them on a shrinking
// circle. Their rotation is left alone.
int32_t FUN_0041a900(FclCmbEffWork*, FclCmbEffActive* a) {
  FclCmbEffCardSet* set = card_set(*a);
  const int32_t e = a->elapsed;
  if (set) {
    const int32_t n = cards_in(*set);
    // The sine runs from 1 down to -1. With radius 130, r is 130 at step 0, about 117.6 at step 1
    // and 0 at step 5.
    const float s = func_0052e878(qzpc_ee_sub(qzpc_ee_div(kPi * static_cast<float>(5 - e), 5.0f), kPi / 2));
    const float r = qzpc_ee_div(kLayouts[n - 2].radius * qzpc_ee_add(1.0f, s), 2.0f);
    float tilt;
    std::memcpy(&tilt, qz_g2h(kCircleTilt), 4);
    for (int32_t k = 0; k < n; ++k)
      if (PscModel* card = card_at(*set, k)) place(card, circle_point(n, k, r, tilt));
  }
  ++a->elapsed;
  return a->elapsed > 5;
}
QZ_NATIVE(0x41A900, FUN_0041a900, "ipp");

// Starts a card every second step and turns it over six steps, so neighbouring cards overlap. With
// three cards the last one turns from step 4 to step 9, and the command ends on the thirteenth
// call.
int32_t func_0041a730(FclCmbEffWork*, FclCmbEffActive* a) {
  constexpr GuestAddress kTurnAxis = 0x6B2FB8;  // the executable's turning axis, three floats
  FclCmbEffCardSet* set = card_set(*a);
  const int32_t e = a->elapsed;
  if (e == 0) c().cue(1, 10, 7, 0);
  const int32_t n = set ? cards_in(*set) : 0;
  SgV3d axis;
  std::memcpy(&axis, qz_g2h(kTurnAxis), sizeof axis);
  for (int32_t k = 0; k < n; ++k) {
    // The mask bit marks a card as turning. It is what keeps card 0 moving while cards 1 and 2 are
    // started.
    if (e == 2 * k) {
      set->mask |= 1u << k;
      c().cue(1, k, 6, 3);
    }
    if (!(set->mask & (1u << k))) continue;
    if (PscModel* card = card_at(*set, k)) qzsg_SgtQuatRotate(reinterpret_cast<SgtQuat*>(card->rotation), &axis, -30.0f, 1);
    // Cleared after the turn, so steps 2k to 2k + 5 all count: 6 * -30 = -180 degrees. Clearing it
    // earlier would leave the card short of a half turn.
    if (e == 2 * k + 5) set->mask &= ~(1u << k);
  }
  ++a->elapsed;
  return a->elapsed > 2 * n + 6;
}
QZ_NATIVE(0x41A730, func_0041a730, "ipp");

// ---- Placing, turning and easing the resources and the camera ----

namespace {

// 0x0004 and 0x0002 are index 0 of kinds 4 and 2. FUN_00419f20 looks both up by id, because its
// own command names only the virtual id.
constexpr uint16_t kCamera = 0x0140, kSceneModel = 0x0240, kCardSetId = 0x0004, kCircleQuad = 0x0002;
constexpr uint8_t kKindTree = 1, kKindQuad = 2, kKindModel = 3, kKindCard = 6;
constexpr GuestAddress kMoveEaseK = 0x7CAF38;  // K of the eased move (executable data)
constexpr GuestAddress kTiltEaseK = 0x7CAE00;  // K of the circle tilt (executable data)
// The engine combine mode by the low 2 bits of param4 (3 replaces, like 0).
constexpr int32_t sFusionPositionCombineModes[6] = {0, 1, 2, 0, 1, 2};
constexpr float sFusionModelPosition[3] = {0.0f, 0.0f, 500.0f};
constexpr SgV3d kXAxis = {1.0f, 0.0f, 0.0f}, kYAxis = {0.0f, 1.0f, 0.0f}, kZAxis = {0.0f, 0.0f, 1.0f};

// The mask keeps bit 2 out of the index, since func_00418510 uses that bit to ask for a screen
// point. A param4 of 6 gives mode 2 plus the screen point.
int32_t combine_of(int32_t param4) { return sFusionPositionCombineModes[param4 & 3]; }
float guest_float(GuestAddress at) {
  float f;
  std::memcpy(&f, qz_g2h(at), 4);
  return f;
}
SgFrame* camera_frame(const FclCmbEffWork& w) { return w.cameraFrame ? qz_guest_ptr<SgFrame>(w.cameraFrame) : nullptr; }
// s(e) = (1 + sin(K e / d - pi/2)) / 2.
float ease(float k, int32_t e, int32_t d) {
  // With k = pi the curve is 0 at e = 0, one half at e = d / 2 and 1 at e = d, flat at both ends
  // so motion starts and stops softly.
  const float angle = qzpc_ee_sub(qzpc_ee_div(k * static_cast<float>(e), static_cast<float>(d)), kPi / 2);
  return qzpc_ee_div(qzpc_ee_add(1.0f, func_0052e878(angle)), 2.0f);
}

// The point at depth z behind the screen pixel (sx, sy), in world space through the effect's camera.
SgV3d screen_point(const FclCmbEffWork& w, float sx, float sy, float z) {
  const auto* camera = static_cast<const SgCamera*>(kwlnGetMainCamera());
  const SgFrame* frame = camera_frame(w);
  // Mend: without a camera to look through the point is taken as given (the console read address 0).
  if (!camera || !frame) return {sx, sy, z};
  // 320 and 224 are half the screen's width and height. The centre pixel gives (0, 0, 1), and sx =
  // 0 gives an x of viewWindow.x.
  const SgV3d d = {-qzpc_ee_div(qzpc_ee_sub(sx, 320.0f) * camera->viewWindow.x, 320.0f),
                   -qzpc_ee_div(qzpc_ee_sub(sy, 224.0f) * camera->viewWindow.y, 224.0f), 1.0f};
  SgV3d n{}, world{};
  // The ray is made unit length before it is scaled, so z is a distance along the ray.
  qzsg_SgV3dNormalize(&n, &d);
  SgMatrix inverse{};
  qzsg_SgMatrixInvert(&inverse, &frame->modelling);
  qzsg_SgV3dTransformVector(&world, &n, &inverse);
  return {qzpc_ee_add(world.x * z, frame->modelling.pos.x), qzpc_ee_add(world.y * z, frame->modelling.pos.y),
          qzpc_ee_add(world.z * z, frame->modelling.pos.z)};
}

// R: about X by a, then Y by b, then Z by c (degrees).
SgMatrix rotation_xyz(float a, float b, float c) {
  SgMatrix r{};
  // The first turn has to replace: r starts as all zeros, and combining with it would leave a zero
  // matrix.
  qzsg_SgMatrixRotate(&r, &kXAxis, a, CombineReplace);
  qzsg_SgMatrixRotate(&r, &kYAxis, b, CombinePostConcat);
  qzsg_SgMatrixRotate(&r, &kZAxis, c, CombinePostConcat);
  return r;
}

PscModel* card_of(const FclCmbEffResource& r) { return r.handle ? qz_guest_ptr<PscModel>(r.handle) : nullptr; }

// A card on the screen point (x, y) at the depth where it is `size` pixels wide.
void place_card_on_screen(PscModel* card, float x, float y, float size) {
  if (!card) return;
  const float point[2] = {x, y};
  float at[3];
  pscModelScreenPos(nullptr, point, pscModelPanelScale(card, size), at);
  pscModelSetSpritePosition(card, at);
}

FclCmbEffResource* resource_by_id(const FclCmbEffWork& w, uint16_t id) {
  const GuestAddress at = fclCmbEffFindResource(player(w), id);
  return at ? qz_guest_ptr<FclCmbEffResource>(at) : nullptr;
}

}  // namespace

// Repeats the placement on every call until the duration is reached. With a replacing mode that
// holds the resource in place; with modes 1 and 2 the offset adds up, so a duration of 5 applies
// it five times. A duration of 0 still applies it once.
int32_t func_00418510(FclCmbEffWork* w, FclCmbEffActive* a) {
  const FclCmbEffCommand& cmd = a->copy;
  FclCmbEffResource& r = resource_of(*a);
  SgV3d p = {unit(cmd.param1), unit(cmd.param2), unit(cmd.param3)};
  if (cmd.param4 & 4) p = screen_point(*w, p.x, p.y, p.z);
  const int32_t combine = combine_of(cmd.param4);
  switch (kind_of(*a)) {
    case kKindTree:
      if (void* tree = handle_of(r)) c().treePosition(tree, &p.x);
      break;
    case kKindQuad: FUN_0041beb0(handle_of(r), &p, combine); break;
    case kKindModel:
      if (void* model = handle_of(r)) mdlTranslate(model, &p.x, combine);
      break;
    // Cards use the raw parameters, because the third is a width in pixels, not a depth; the
    // screen point and the combine mode do not apply to them.
    case kKindCard: place_card_on_screen(card_of(r), unit(cmd.param1), unit(cmd.param2), unit(cmd.param3)); break;
    default:
      if (cmd.resource == kCamera && camera_frame(*w)) qzsg_SgFrameTranslate(camera_frame(*w), &p, combine);
      break;
  }
  ++a->elapsed;
  return a->elapsed >= cmd.duration;
}
QZ_NATIVE(0x418510, func_00418510, "ipp");

// Applies one rotation and finishes at once, whatever the duration. Trees take the three angles
// directly, so the combine mode has no effect on them.
int32_t FUN_00418880(FclCmbEffWork* w, FclCmbEffActive* a) {
  const FclCmbEffCommand& cmd = a->copy;
  FclCmbEffResource& r = resource_of(*a);
  const SgMatrix rot = rotation_xyz(unit(cmd.param1), unit(cmd.param2), unit(cmd.param3));
  const int32_t combine = combine_of(cmd.param4);
  switch (kind_of(*a)) {
    case kKindTree:
      if (void* tree = handle_of(r)) c().treeEuler(tree, unit(cmd.param1), unit(cmd.param2), unit(cmd.param3));
      break;
    case kKindQuad: FUN_0041bee0(handle_of(r), &rot, combine); break;
    case kKindModel:
      if (void* model = handle_of(r)) mdlTransform(model, &rot, combine);
      break;
    case kKindCard:
      // A card stores its rotation as a quaternion, but the combine modes work on matrices, so it
      // is converted, combined and converted back.
      if (PscModel* card = card_of(r)) {
        SgMatrix m{};
        pscQuatToMatrix(&m, card->rotation);
        qzsg_SgMatrixTransform(&m, &rot, combine);
        qzsg_SgtQuatConvertFromMatrix(reinterpret_cast<SgtQuat*>(card->rotation), &m);
      }
      break;
    default:
      if (cmd.resource == kCamera && camera_frame(*w)) qzsg_SgFrameTransform(camera_frame(*w), &rot, combine);
      break;
  }
  return 1;
}
QZ_NATIVE(0x418880, FUN_00418880, "ipp");

// For the camera, the parameters are an offset from where the move began, eased over the duration.
// Cards are not eased: they are put at the given screen point on each step.
int32_t FUN_00418c70(FclCmbEffWork* w, FclCmbEffActive* a) {
  const FclCmbEffCommand& cmd = a->copy;
  const int32_t e = a->elapsed;
  SgFrame* frame = camera_frame(*w);
  if (cmd.resource == kCamera && frame) {
    float start[3];
    // The start position is saved once in scratch. Later steps compute from it and not from the
    // current position, so the offset is not added again each time.
    if (e == 0) std::memcpy(a->scratch, &frame->modelling.pos, sizeof start);
    std::memcpy(start, a->scratch, sizeof start);
    const float s = ease(guest_float(kMoveEaseK), e, cmd.duration);
    const float d[3] = {unit(cmd.param1), unit(cmd.param2), unit(cmd.param3)};
    SgMatrix m = frame->modelling;
    float* pos = &m.pos.x;
    // For example, start 100, offset 50 and s = 0.5 give 125. Shortening (start + d) - start to d
    // could change the last bits of the float result.
    for (int i = 0; i < 3; ++i) pos[i] = qzpc_ee_add(start[i], qzpc_ee_sub(qzpc_ee_add(start[i], d[i]), start[i]) * s);
    qzsg_SgFrameTransform(frame, &m, CombineReplace);
  } else if (kind_of(*a) == kKindCard) {
    place_card_on_screen(card_of(resource_of(*a)), unit(cmd.param1), unit(cmd.param2), unit(cmd.param3));
  }
  ++a->elapsed;
  return a->elapsed >= cmd.duration;
}
QZ_NATIVE(0x418C70, FUN_00418c70, "ipp");

// Turns the camera or a card from its starting orientation to a target by slerp. Other resources
// only let the steps run out.
int32_t FUN_00419050(FclCmbEffWork* w, FclCmbEffActive* a) {
  const FclCmbEffCommand& cmd = a->copy;
  const int32_t e = a->elapsed;
  SgFrame* frame = cmd.resource == kCamera ? camera_frame(*w) : nullptr;
  PscModel* card = kind_of(*a) == kKindCard ? card_of(resource_of(*a)) : nullptr;
  if (frame || card) {
    SgMatrix start{};
    if (e == 0) {
      if (frame) start = frame->modelling;
      else pscQuatToMatrix(&start, card->rotation);
      // The whole starting matrix must fit in the 96-byte scratch block, which survives between
      // calls.
      std::memcpy(a->scratch, &start, sizeof start);
    }
    std::memcpy(&start, a->scratch, sizeof start);
    const SgMatrix rot = rotation_xyz(unit(cmd.param1), unit(cmd.param2), unit(cmd.param3));
    // The target is rebuilt from the saved start each time, so it stays the same for the whole
    // command and the turn does not compound.
    SgMatrix turned = start;
    qzsg_SgMatrixTransform(&turned, &rot, combine_of(cmd.param4));
    SgtQuat from{}, to{}, q{};
    qzsg_SgtQuatConvertFromMatrix(&from, &start);
    qzsg_SgtQuatConvertFromMatrix(&to, &turned);
    nmQuatSlerp(&q.x, &from.x, &to.x, ease(kPi, e, cmd.duration));
    if (frame) {
      SgMatrix m{};
      pscQuatToMatrix(&m, &q.x);
      // The matrix made from the quaternion has no position, so the frame's current one is put
      // back. FUN_00418c70 in turn keeps the current orientation, which lets a move and a turn run
      // side by side.
      qzsg_SgMatrixTranslate(&m, &frame->modelling.pos, CombinePostConcat);
      qzsg_SgFrameTransform(frame, &m, CombineReplace);
    } else {
      std::memcpy(card->rotation, &q, sizeof q);
    }
  }
  ++a->elapsed;
  return a->elapsed >= cmd.duration;
}
QZ_NATIVE(0x419050, FUN_00419050, "ipp");

// The high half of param1 is the motion. For a scene model its low 10 bits also pick the resource:
// 0x00030002 plays motion 3 on 0xC02.
int32_t FUN_004195f0(FclCmbEffWork* w, FclCmbEffActive* a) {
  const FclCmbEffCommand& cmd = a->copy;
  const int32_t id = high16(cmd.param1);
  if (kind_of(*a) == kKindModel) {
    if (void* model = handle_of(resource_of(*a))) c().animSet(model, 0, id, cmd.param2, high16(cmd.param2));
  } else if (cmd.resource == kSceneModel) {
    SceneRes* r = MT_Scene_GetRes((static_cast<uint32_t>(cmd.param1) & 0x3FF) | 0xC00u);
    if (void* model = r ? res_object(r, scene_res::kModelCharNpc) : nullptr)
      c().animSet(model, 0, id, cmd.param2, high16(cmd.param2));
  } else if (cmd.resource == kViewer) {
    FUN_003cdcd0(viewer(*w), static_cast<int16_t>(id), low16(cmd.param2), high16(cmd.param2));
  }
  return 1;
}
QZ_NATIVE(0x4195F0, FUN_004195f0, "ipp");

// Places the model once, 500 units along the camera's z axis plus the result's own offset, turned
// half round. Camera moves after this call do not carry the model along.
int32_t FUN_00419790(FclCmbEffWork* w, FclCmbEffActive* a) {
  void* model = handle_of(resource_of(*a));
  const SgFrame* frame = camera_frame(*w);
  if (!model || !frame) return 1;  // Mend: no model to place, or no camera frame to place it before
  const int32_t id = static_cast<int16_t>(w->summary.resultId);
  SgMatrix m{};
  qzsg_SgMatrixRotate(&m, &kYAxis, 180.0f, CombineReplace);
  const SgV3d at = {qzpc_ee_add(sFusionModelPosition[0], datPsModelGetOffsetX(0, id)),
                    qzpc_ee_add(sFusionModelPosition[1], datPsModelGetOffsetY(0, id)),
                    qzpc_ee_add(sFusionModelPosition[2], datPsModelGetOffsetZ(0, id))};
  qzsg_SgMatrixTranslate(&m, &at, CombinePostConcat);
  SgMatrix placed{};
  // Multiplying by the camera's matrix takes the placement from camera space to world space.
  qzsg_SgMatrixMultiply(&placed, &m, &frame->modelling);
  mdlTransform(model, &placed, CombineReplace);
  const float s = datPsModelGetScale(0, id);
  const float scale[3] = {s, s, s};
  // The scale goes in front of the placement, so only the model is resized. Applied after it, the
  // scale would also multiply the position.
  mdlScale(model, scale, CombinePreConcat);
  return 1;
}
QZ_NATIVE(0x419790, FUN_00419790, "ipp");

// Copies the scene camera to the effect's camera. Without a camera resource it changes nothing,
// and without a matrix it still takes over the field of view.
int32_t FUN_00419b80(FclCmbEffWork* w, FclCmbEffActive*) {
  SgFrame* frame = camera_frame(*w);
  if (!frame || !MT_Scene_GetResListHead(kResFldCamera)) return 1;
  if (const SgMatrix* m = Q_Scene_GetCameraResMatrix()) qzsg_SgFrameTransform(frame, m, CombineReplace);
  if (void* camera = kwlnGetMainCamera()) c().setFov(camera, Q_Scene_GetCameraResFov());
  return 1;
}
QZ_NATIVE(0x419B80, FUN_00419b80, "ipp");  // called with the interpreter's two words; the payload goes unused

int32_t FUN_00419f20(FclCmbEffWork* w, FclCmbEffActive* a) {
  const FclCmbEffCommand& cmd = a->copy;
  if (cmd.resource == kFclCmbEffVirtual) {
    const float wave = func_0052e878(qzpc_ee_div(static_cast<float>(a->elapsed) * guest_float(kTiltEaseK),
                                                 static_cast<float>(cmd.duration)));
    // The tilt stays between 15 and 55 degrees. At elapsed 0 the wave is 0 and the tilt is 35, the
    // same as in the deal, so the circle does not jump when this command takes over.
    const float tilt = qzpc_ee_add(35.0f, 20.0f * wave);
    std::memcpy(qz_g2h(kCircleTilt), &tilt, 4);
    const FclCmbEffResource* cards = resource_by_id(*w, kCardSetId);
    if (cards && cards->handle) {
      const auto* set = qz_guest_ptr<FclCmbEffCardSet>(cards->handle);
      const int32_t n = cards_in(*set);
      for (int32_t k = 0; k < n; ++k) {
        PscModel* card = card_at(*set, k);
        if (!card) continue;
        // The rotation is replaced on each step, so nothing of a card's earlier turns remains.
        qzsg_SgtQuatRotate(reinterpret_cast<SgtQuat*>(card->rotation), &kXAxis, tilt, CombineReplace);
        place(card, circle_point(n, k, kLayouts[n - 2].radius, tilt));
      }
    }
    if (const FclCmbEffResource* quad = resource_by_id(*w, kCircleQuad)) {
      SgMatrix rot{};
      qzsg_SgMatrixRotate(&rot, &kXAxis, tilt, CombineReplace);
      static const SgV3d kCentre = {0.0f, 23.0f, 550.0f};
      // The rotation must come first: it replaces the whole matrix and would wipe out a
      // translation made before it.
      FUN_0041bee0(handle_of(*quad), &rot, CombineReplace);
      FUN_0041beb0(handle_of(*quad), &kCentre, CombinePostConcat);
    }
  }
  const FclCmbEffPlayer* p = player(*w);
  a->elapsed = (p ? p->clock : 0) - cmd.frame;
  return a->elapsed >= cmd.duration;
}
QZ_NATIVE(0x419F20, FUN_00419f20, "ipp");

int32_t FUN_0041abc0(FclCmbEffWork* w, FclCmbEffActive* a) {
  // The burst of the summary's layout: GL02.EPL to GL06.EPL (a mode past 4 has none).
  const uint16_t id = static_cast<uint16_t>(0x0801 + 0x100 * w->summary.mode);
  FclCmbEffResource* r = w->summary.mode <= 4 ? resource_by_id(*w, id) : nullptr;
  if (r && r->handle) {
    // Recomputed on every step, so the burst keeps its place on the screen, 10 pixels above the
    // centre, while the camera moves.
    const SgV3d at = screen_point(*w, 320.0f, 214.0f, 200.0f);
    c().treePosition(handle_of(*r), &at.x);
    // Only the first step restarts and shows the burst; doing it on each step would hold it at its
    // beginning.
    if (a->elapsed == 0) {
      c().treeRestart(handle_of(*r));
      r->flags |= kFclCmbEffShown;
    }
  }
  ++a->elapsed;
  return a->elapsed >= a->copy.duration;
}
QZ_NATIVE(0x41ABC0, FUN_0041abc0, "ipp");

namespace {

constexpr int32_t kMusicChannel = 3;
// An unskipped run ends this command at clock 400. A skip, accepted up to 349, jumps past 400 to
// 1379, so only a skipped run gets to 1410.
constexpr int32_t kSkipLastClock = 349, kSkipToClock = 1379, kMusicEndClock = 400, kSkipEndClock = 1410;
const HPadRecord& pad0() { return *qz_guest_ptr<HPadRecord>(kwln::kPads); }
bool newly(uint16_t bits) { return (pad0().pressed & bits) || (pad0().dirPressed & bits); }
bool held(uint16_t bits) { return (pad0().held & bits) || (pad0().dir & bits); }

}  // namespace

// Watches the clock for the whole event: starts the music and shows the scene at clock 0, handles
// the skip, and stops the music when the event or the phase ends. It returns 0 until one of those
// ends is reached.
int32_t FUN_0041ae20(FclCmbEffWork* w, FclCmbEffActive*) {
  FclCmbEffPlayer* p = player(*w);
  if (!p) return 1;
  if (p->clock == 0) {
    c().playFile(kMusicChannel, "SOUND2/EVENT/EVE_177.ADX");
    c().fieldVisible(1, 1);
    for (uint32_t id = 0xC00; id <= 0xC02; ++id) c().sceneResVisible(id, 1);
    // The console printed a source line and a notice from its own strings here; a debugging aid
    // whose texts are not known, so nothing is printed.
  }
  if (newly(kPadCross) && p->clock <= kSkipLastClock) {
    c().stopChannel(kMusicChannel, 0);
    p->clock = kSkipToClock;
  }
  // An exact comparison, so it depends on the clock passing through every value; only the skip is
  // meant to jump over it.
  if (p->clock == kMusicEndClock) {
    c().stopChannel(kMusicChannel, 0);
    return 1;
  }
  if (p->clock == kSkipEndClock) {
    // The eased moves and turns still running finish on their next step.
    for (GuestAddress node = nmListGetHead(p->activeList); node; node = nmListGetNext(node)) {
      auto* other = qz_guest_ptr<FclCmbEffActive>(qz_guest_read32(node + kNmNodeData));
      // Commands 6 and 7 count their own steps and do not notice the clock jump, so their counters
      // are pushed past the duration. Commands 2 and 19 read the clock and finish by themselves.
      if (other->copy.number == 6 || other->copy.number == 7) other->elapsed += 1000;
    }
    return 1;
  }
  if (p->flags & kFclCmbEffEnded) {
    c().stopChannel(kMusicChannel, 0);
    return 1;
  }
  return 0;
}
QZ_NATIVE(0x41AE20, FUN_0041ae20, "ipp");  // called with the interpreter's two words; the payload goes unused

// Square switches a free camera on and off. While it is on, the command does not finish and the
// clock is held. While it is off, the command only waits for the phase to end.
int32_t FUN_0041aff0(FclCmbEffWork* w, FclCmbEffActive* a) {
  FclCmbEffPlayer* p = player(*w);
  if (!p) return 1;
  int32_t on;
  // The switch lives in the first four bytes of scratch, so it keeps its value from one step to
  // the next.
  std::memcpy(&on, a->scratch, 4);
  if (newly(kPadSquare)) on = !on;
  std::memcpy(a->scratch, &on, 4);
  if (!on) return (p->flags & kFclCmbEffEnded) ? 1 : 0;
  --p->clock;  // the interpreter's advance cancels this: the phase stands still
  if (newly(kPadR1)) p->clock = 499;
  SgFrame* frame = camera_frame(*w);
  if (!frame) return 0;
  // Centres the stick byte: 0 to 255 becomes -128 to 127. Values within 48 of the middle are
  // ignored, so 100 (-28) does nothing and 200 (72) turns by 72 * 0.025 = 1.8 degrees.
  const auto stick = [](uint8_t b) { return static_cast<int32_t>(b) - 128; };
  const auto counts = [](int32_t v) { return v > 48 || v < -48; };
  const HPadRecord& pad = pad0();
  SgV3d axis = kYAxis, move = {0.0f, 0.0f, 0.0f};
  float angle = 0.0f;
  bool changed = false;
  if (const int32_t v = stick(pad.leftX); counts(v)) angle = -static_cast<float>(v) * 0.025f, changed = true;
  if (const int32_t v = stick(pad.leftY); counts(v)) {
    axis = frame->modelling.right;
    angle = qzpc_ee_sub(angle, static_cast<float>(v) * 0.025f);
    changed = true;
  }
  const auto along = [&](const SgV3d& dir, int32_t v) {
    // Normalising makes the speed depend on the stick alone: a full push of -128 moves 3.2 units
    // per step.
    SgV3d n{};
    qzsg_SgV3dNormalize(&n, &dir);
    const float k = -static_cast<float>(v) * 0.025f;
    return SgV3d{n.x * k, n.y * k, n.z * k};
  };
  if (const int32_t v = stick(pad.rightY); counts(v)) move = along(frame->modelling.at, v), changed = true;
  if (const int32_t v = stick(pad.rightX); counts(v)) move = along(frame->modelling.right, v), changed = true;
  if (held(kPadL1)) move.y = qzpc_ee_sub(move.y, 10.0f), changed = true;
  else if (held(kPadR1)) move.y = qzpc_ee_add(move.y, 10.0f), changed = true;
  if (!changed) return 0;
  // Copied by value before the calls below change the frame, since the last of them needs the old
  // position.
  const SgV3d pos = frame->modelling.pos;
  const SgV3d back = {-pos.x, -pos.y, -pos.z};
  // Moves the camera to the origin, turns it, adds the step and moves it back. Without the first
  // translation the turn would swing the camera around the world's origin instead of turning it on
  // the spot.
  qzsg_SgFrameTranslate(frame, &back, CombinePostConcat);
  qzsg_SgFrameRotate(frame, &axis, angle, CombinePostConcat);
  qzsg_SgFrameTranslate(frame, &move, CombinePostConcat);
  qzsg_SgFrameTranslate(frame, &pos, CombinePostConcat);
  return 0;
}
QZ_NATIVE(0x41AFF0, FUN_0041aff0, "ipp");
