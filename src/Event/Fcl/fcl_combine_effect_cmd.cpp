// The ritual effect's single-service commands: flags over time, field of view, sound cues,
// screen fades, the viewer's colour and light fades, the card model's layout animation and
// hiding the cards.
#include <cstring>

#include "Event/Fcl/fcl_combine_effect.h"
#include "Event/Fcl/ps_model.h"
#include "Graphics/Effect/mdl_effect.h"
#include "Graphics/Model/mdl.h"
#include "Harlow/Field/field.h"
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

constexpr uint16_t kViewer = 0x0340;
constexpr uint32_t kVertexColour = 12;

const FclCmbEffCommandCalls kOwn = {sdkSndStartStream, H_Fade_FadeOut,     H_Fade_FadeIn,
                                    H_Fade_SetCustomColor, H_Fade_SetType, H_Fade_SetDuration,
                                    Q_View_SetFov,     mdlAnimSet,         FUN_0034fd10,
                                    MT_Scene_SetModelIconById};
const FclCmbEffCommandCalls* sCalls = &kOwn;
const FclCmbEffCommandCalls& c() { return *sCalls; }

FclCmbEffResource& resource_of(const FclCmbEffActive& a) { return *qz_guest_ptr<FclCmbEffResource>(a.resource); }
void* handle_of(const FclCmbEffResource& r) { return r.handle ? qz_g2h(r.handle) : nullptr; }
uint8_t kind_of(const FclCmbEffActive& a) { return static_cast<uint8_t>(a.copy.resource & 0xFF); }
int32_t low16(int32_t v) { return v & 0xFFFF; }
int32_t high16(int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) >> 16); }
// A unit argument: divided by 65535 and truncated, then taken as a float.
float unit(int32_t v) { return static_cast<float>(v / 65535); }
KwlnTask* viewer(const FclCmbEffWork& w) { return w.viewerTask ? qz_guest_ptr<KwlnTask>(w.viewerTask) : nullptr; }
// The R, G, B and A bytes of a packed colour.
struct Rgba {
  uint8_t b[4];
};
Rgba bytes_of(uint32_t rgba) {
  return {{static_cast<uint8_t>(rgba >> 24), static_cast<uint8_t>(rgba >> 16), static_cast<uint8_t>(rgba >> 8),
           static_cast<uint8_t>(rgba)}};
}
FclCmbEffPlayer* player(const FclCmbEffWork& w) { return w.player ? qz_guest_ptr<FclCmbEffPlayer>(w.player) : nullptr; }

}  // namespace

void fclCmbEffUseCommandCalls(const FclCmbEffCommandCalls* calls) { sCalls = calls ? calls : &kOwn; }

int32_t FUN_0041bf10(void* quad, uint32_t rgba) {
  if (!quad) return 0;
  const auto* q = static_cast<const FclCmbEffQuad*>(quad);
  const Rgba colour = bytes_of(rgba);
  for (int32_t i = 0; i < q->count; ++i)
    std::memcpy(qz_g2h(q->vertices + i * kSgIm3DVertexStride + kVertexColour), colour.b, 4);
  return 0;
}
QZ_NATIVE(0x41BF10, FUN_0041bf10, "ipi");

int32_t FUN_00418390(FclCmbEffWork* w, FclCmbEffActive* a) {
  FclCmbEffResource& r = resource_of(*a);
  const FclCmbEffCommand& cmd = a->copy;
  if (kind_of(*a) == 1 && r.handle) {
    c().treeRestart(handle_of(r));
  } else if (kind_of(*a) == 2 && (cmd.param1 & 0x200) && r.handle) {
    // A fade over no frames shows the quad at once rather than dividing by zero.
    const int32_t alpha = cmd.duration > 0 ? a->elapsed * 255 / cmd.duration : 255;
    FUN_0041bf10(handle_of(r), 0xFFFFFF00u | static_cast<uint32_t>(alpha & 0xFF));
  } else if (cmd.resource == kViewer) {
    if (cmd.param1 & 1) FUN_003cde00(viewer(*w), 1);
    else if (cmd.param2 & 1) FUN_003cde70(viewer(*w), 1);
  }
  r.flags = static_cast<uint16_t>((r.flags | low16(cmd.param1)) & ~cmd.param2);
  const FclCmbEffPlayer* p = player(*w);
  a->elapsed = (p ? p->clock : 0) - cmd.frame;
  return a->elapsed >= cmd.duration;
}
QZ_NATIVE(0x418390, FUN_00418390, "ipp");

int32_t FUN_00418c10(FclCmbEffWork*, FclCmbEffActive* a) {
  if (void* camera = kwlnGetMainCamera()) c().setFov(camera, unit(a->copy.param1));
  return 1;
}
QZ_NATIVE(0x418C10, FUN_00418c10, "ipp");

int32_t FUN_00419a30(FclCmbEffWork*, FclCmbEffActive* a) {
  c().cue(1, low16(a->copy.param1), low16(a->copy.param2), low16(a->copy.param3));
  return 1;
}
QZ_NATIVE(0x419A30, FUN_00419a30, "ipp");

int32_t FUN_00419a70(FclCmbEffWork*, FclCmbEffActive* a) {
  const FclCmbEffCommand& cmd = a->copy;
  if (cmd.param1 != 0) c().fadeOut();
  else c().fadeIn();
  const uint32_t rgba = static_cast<uint32_t>(cmd.param4);
  c().fadeColor(static_cast<uint8_t>(rgba >> 24), static_cast<uint8_t>(rgba >> 16), static_cast<uint8_t>(rgba >> 8));
  c().fadeType(static_cast<int16_t>(cmd.param2));
  c().fadeDuration(static_cast<int16_t>(cmd.param3));
  return 1;
}
QZ_NATIVE(0x419A70, FUN_00419a70, "ipp");

int32_t FUN_00419c10(FclCmbEffWork* w, FclCmbEffActive* a) {
  const FclCmbEffCommand& cmd = a->copy;
  if (cmd.resource != kViewer) return 1;
  const Rgba colour = bytes_of(static_cast<uint32_t>(cmd.param1));
  const uint8_t* bytes = colour.b;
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

int32_t FUN_0041a2c0(FclCmbEffWork* w, FclCmbEffActive* a) {
  if (void* model = handle_of(resource_of(*a)))
    c().animSet(model, 0, w->summary.mode, a->copy.param2, high16(a->copy.param2));
  return 1;
}
QZ_NATIVE(0x41A2C0, FUN_0041a2c0, "ipp");

int32_t FUN_0041add0(FclCmbEffWork*, FclCmbEffActive* a) {
  const FclCmbEffResource& r = resource_of(*a);
  if (kind_of(*a) != 4 || !r.handle) return 1;  // only the card set holds cards
  const auto* set = qz_guest_ptr<FclCmbEffCardSet>(r.handle);
  const int32_t n = set->count < 0 ? 0 : set->count > 6 ? 6 : set->count;
  for (int32_t k = 0; k < n; ++k)
    if (set->cards[k]) qz_guest_ptr<FclCmbEffResource>(set->cards[k])->flags &= ~kFclCmbEffShown;
  return 1;
}
QZ_NATIVE(0x41ADD0, FUN_0041add0, "ipp");

int32_t FUN_004198f0(FclCmbEffWork* w, FclCmbEffActive* a) {
  // Semblans whose start animation leads into no idle loop.
  static constexpr int16_t kNoIdle[] = {1, 11, 21, 45, 52, 57, 97, 107, 113, 141, 143, 163, 169};
  KwlnTask* v = viewer(*w);
  const int16_t id = static_cast<int16_t>(w->summary.resultId);
  if (a->elapsed == 0) FUN_003cdcd0(v, qzpc_ee_ftoi(datPsModelGetStartAnimation(0, id)), 0, 0);
  if (FUN_003cdd80(v) == 0) {
    ++a->elapsed;
    return 0;
  }
  for (int16_t n : kNoIdle)
    if (n == id) return 1;
  FUN_003cdcd0(v, 0, 30, 1);
  return 1;
}
QZ_NATIVE(0x4198F0, FUN_004198f0, "ipp");

int32_t FUN_00419730(FclCmbEffWork*, FclCmbEffActive* a) {
  const int32_t which = low16(a->copy.param1);
  const uint32_t id = which == 0xFFFF ? 0x400u : (static_cast<uint32_t>(which) & 0x3FF) | 0xC00u;
  c().setIcon(id, a->copy.param3 & 0xFF);
  return 1;
}
QZ_NATIVE(0x419730, FUN_00419730, "ipp");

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
    qzsg_SgtQuatRotate(q, &kX, 35.0f, 0);
    qzsg_SgtQuatRotate(q, &kY, 180.0f, 1);
  }
  return 1;
}
QZ_NATIVE(0x41A310, FUN_0041a310, "ipp");

namespace {

constexpr GuestAddress kCircleTilt = 0x7CDA68;  // the circle's current tilt in degrees
constexpr float kPi = 3.1415927f;
// The card circle by card count 2 to 6: first angle, step, radius.
constexpr struct {
  float a0, step, radius;
} kLayouts[5] = {{0.0f, kPi, 100.0f},
                 {-kPi / 2, 2 * kPi / 3, 130.0f},
                 {0.0f, kPi / 2, 130.0f},
                 {-kPi / 2, 2 * kPi / 5, 130.0f},
                 {kPi / 2, kPi / 3, 130.0f}};

FclCmbEffCardSet* card_set(const FclCmbEffActive& a) {
  const FclCmbEffResource& r = resource_of(a);
  return kind_of(a) == 4 && r.handle ? qz_guest_ptr<FclCmbEffCardSet>(r.handle) : nullptr;
}
int32_t cards_in(const FclCmbEffCardSet& set) { return set.count < 2 ? 2 : set.count > 6 ? 6 : set.count; }
PscModel* card_at(const FclCmbEffCardSet& set, int32_t k) {
  const auto* r = set.cards[k] ? qz_guest_ptr<FclCmbEffResource>(set.cards[k]) : nullptr;
  return r && r->handle ? qz_guest_ptr<PscModel>(r->handle) : nullptr;
}
// Card k's place on the circle of radius r tilted by `tilt` degrees about X, in the camera's space.
SgV3d circle_point(int32_t n, int32_t k, float r, float tilt) {
  const auto& l = kLayouts[n - 2];
  const float a = qzpc_ee_add(l.a0, static_cast<float>(k) * l.step);
  const SgV3d flat = {r * func_0052e6d8(a), -(r * func_0052e878(a)), 0.0f};
  static const SgV3d kX = {1.0f, 0.0f, 0.0f};
  SgMatrix m{};
  qzsg_SgMatrixRotate(&m, &kX, tilt, 0);
  SgV3d p{};
  qzsg_SgV3dTransformVector(&p, &flat, &m);
  return {p.x, qzpc_ee_add(p.y, 23.0f), qzpc_ee_add(p.z, 550.0f)};
}
void place(PscModel* card, const SgV3d& p) {
  const float v[3] = {p.x, p.y, p.z};
  pscModelSetSpritePosition(card, v);
}

}  // namespace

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

int32_t FUN_0041a900(FclCmbEffWork*, FclCmbEffActive* a) {
  FclCmbEffCardSet* set = card_set(*a);
  const int32_t e = a->elapsed;
  if (set) {
    const int32_t n = cards_in(*set);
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

int32_t func_0041a730(FclCmbEffWork*, FclCmbEffActive* a) {
  constexpr GuestAddress kTurnAxis = 0x6B2FB8;  // the executable's turning axis, three floats
  FclCmbEffCardSet* set = card_set(*a);
  const int32_t e = a->elapsed;
  if (e == 0) c().cue(1, 10, 7, 0);
  const int32_t n = set ? cards_in(*set) : 0;
  SgV3d axis;
  std::memcpy(&axis, qz_g2h(kTurnAxis), sizeof axis);
  for (int32_t k = 0; k < n; ++k) {
    if (e == 2 * k) {
      set->mask |= 1u << k;
      c().cue(1, k, 6, 3);
    }
    if (!(set->mask & (1u << k))) continue;
    if (PscModel* card = card_at(*set, k)) qzsg_SgtQuatRotate(reinterpret_cast<SgtQuat*>(card->rotation), &axis, -30.0f, 1);
    if (e == 2 * k + 5) set->mask &= ~(1u << k);
  }
  ++a->elapsed;
  return a->elapsed > 2 * n + 6;
}
QZ_NATIVE(0x41A730, func_0041a730, "ipp");
