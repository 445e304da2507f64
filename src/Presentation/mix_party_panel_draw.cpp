// The party panel's sub panel drawing in its display modes: normal, defeated, level-up effect,
// battle start and in battle. One layout (portrait, plate, HP and SP gauges) with the frames and
// animated marks of each mode; the timed modes move themselves on.
#include <cstdint>

#include "Presentation/mix_party_panel.h"
#include "Presentation/presentation.h"
#include "Presentation/spr_set.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

const MixPartyPanelServices& mix_party_services();

namespace {

float fadd(float a, float b) { return qzpc_ee_add(a, b); }
float fsub(float a, float b) { return qzpc_ee_sub(a, b); }

// The console's 32-bit integer products wrap.
int32_t wmul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

struct Ctx {
  MixPartyPanelSub* s;
  float x, y, d;
  uint8_t f;
  GuestAddress set(int32_t k) const { return k >= 0 && k < kMixPartyPanelSets ? s->spriteSets[k] : 0; }
};

// The portrait set: 5 + the character, with the second scenario's stand-ins for 1, 3 and 9.
GuestAddress portrait(const Ctx& c) {
  int32_t ch = c.s->character;
  if (mix_party_services().scenario_mode() != 0) {
    if (ch == 1 || ch == 3) ch = 11;
    else if (ch == 9) ch = 12;
  }
  // Mend: a character without a portrait set (outside 1 to 12) draws no portrait.
  return ch >= 1 && ch <= 12 ? c.set(5 + ch) : 0;
}

void plain(const Ctx& c, GuestAddress set, int32_t frame, float a, float b) {
  mix_party_services().draw_sprite(0, set, frame, fadd(c.x, a), fadd(c.y, b), c.f, c.d);
}

// A mark: a sprite record with its scale, angle and fade, its pivot at its centre; `place` gives
// its position from the frame's display width and height at that scale.
template <typename Place>
void mark(GuestAddress set, int32_t frame, float depth, uint16_t scale, float angle, uint8_t fade, Place place) {
  const GuestAddress a = campD8MakeSprite(0, set, frame);
  if (!a) return;
  CampD8Sprite* sp = qz_guest_ptr<CampD8Sprite>(a);
  sp->scaleX = sp->scaleY = scale;
  const float w = func_001126b0(a), h = func_00112740(a);
  const float hw = qzpc_ee_div(w, 2.0f), hh = qzpc_ee_div(h, 2.0f);
  sp->pivotX = int16_t(qzpc_ee_ftoi(hw));
  sp->pivotY = int16_t(qzpc_ee_ftoi(hh));
  place(hw, hh, &sp->x, &sp->y);
  sp->angle = angle;
  sp->fade = fade;
  sp->depth = depth;
  mix_party_services().draw_mark(a, 1);
  campD8SubmitSprite(a);
}

void base_layer(const Ctx& c, int32_t p1, int32_t p2, int32_t plate) {
  const GuestAddress p = portrait(c);
  plain(c, p, p1, 20, 18);
  plain(c, p, p2, 20, 18);
  plain(c, c.set(1), plate, 44, 39);
}

void gauges(const Ctx& c) {
  const MixPartyPanelServices& sv = mix_party_services();
  const int32_t id = uint16_t(c.s->character);
  // Choice: a maximum of 0 (no party member has one) shows the gauge empty.
  const int32_t max_hp = sv.max_hp(id);
  const int32_t h = max_hp != 0 ? wmul(sv.hp(id), 32) / max_hp : 0;
  if (h != 32) sv.draw_rect(fsub(c.d, 1.0f), 0xFFFFFF00u, fadd(fadd(c.x, float(h)), 50.0f), fadd(c.y, 46.0f),
                            float(32 - h), 20.0f);
  sv.draw_sprite(0, c.set(1), 1, fadd(c.x, 50.0f), fadd(c.y, 46.0f), c.f, c.d);
  const uint32_t max_sp = uint16_t(sv.max_sp(id));
  const uint32_t s = max_sp != 0 ? (uint32_t(uint16_t(sv.sp(id))) * 32u) / max_sp : 0;
  if (s != 32) sv.draw_rect(fsub(c.d, 3.0f), 0xFFFFFF00u, fadd(fadd(c.x, float(s)), 50.0f), fadd(c.y, 51.0f),
                            float(32 - int32_t(s)), 20.0f);
  sv.draw_sprite(0, c.set(1), 2, fadd(c.x, 50.0f), fadd(c.y, 51.0f), c.f, fsub(c.d, 2.0f));
}

void status_particles(const Ctx& c) {
  MixPartyPanelSub* s = c.s;
  if (++s->particleCounter == 100) s->particleCounter = 0;
  for (int32_t k = 0; k < 12; ++k) {
    const int32_t H = (s->particleCounter + 15 * k) % 100;
    if (H < 51) continue;
    const int32_t degrees = (k / 3) * 10 + 40;
    const float rad = qzpc_ee_div(float(degrees) * 3.1415927f, 180.0f);
    const float sn = func_0052e878(rad), cs = func_0052e6d8(rad);
    const int32_t r = H - 50;
    int32_t g;
    if (H <= 59) g = 255 - (r * 255) / 10;
    else if (H < 90) g = 0;
    else g = ((H - 90) * 255) / 10;
    const float px = fadd(fadd(c.x, 44.0f), float(qzpc_ee_ftoi(cs * float(r))));
    const float py = fsub(fadd(c.y, 34.0f), float(qzpc_ee_ftoi(sn * float(r))));
    // Choice: like every mark, the particle is centred on its position.
    mark(c.set(2), k % 3 + 1, c.d, 0, 0.0f, uint8_t(g), [&](float hw, float hh, float* x, float* y) {
      *x = fsub(px, hw);
      *y = fsub(py, hh);
    });
  }
}

// Mark A, the battle mark, at its place over the portrait.
void battle_mark(const Ctx& c, uint16_t scale, uint8_t fade) {
  mark(c.set(5), 1, fsub(c.d, 4.0f), scale, 90.0f, fade, [&](float hw, float hh, float* x, float* y) {
    *x = fadd(fadd(fsub(fadd(c.x, 6.0f), hw), 32.0f), 10.0f);
    *y = fadd(fadd(fsub(fadd(c.y, 22.0f), hh), 16.0f), 5.0f);
  });
}

void fight_start(const Ctx& c) {
  MixPartyPanelSub* s = c.s;
  const int32_t t = s->modeTimer < 5 ? s->modeTimer : 5;
  battle_mark(c, uint16_t((t * 4096) / 5 + 1), uint8_t(255 - 51 * t));
  if (s->modeTimer >= 5 && s->modeTimer <= 12) {
    const int32_t u = s->modeTimer - 5;
    mark(c.set(5), 0, fsub(c.d, 4.0f), uint16_t(u * 512 + 1), 0.0f, uint8_t(255 - ((u * 255) >> 3)),
         [&](float hw, float hh, float* x, float* y) {
           *x = fadd(fsub(fadd(c.x, 6.0f), hw), 43.0f);
           *y = fadd(fsub(fadd(c.y, 18.0f), hh), 25.0f);
         });
  }
  if (++s->modeTimer == 18) {
    s->modeTimer = 0;
    s->mode = kMixPnlFighting;
  }
}

void level_up(const Ctx& c) {
  MixPartyPanelSub* s = c.s;
  const int32_t t = s->modeTimer < 5 ? s->modeTimer : 5;
  const float depth = fsub(c.d, 4.0f);
  mark(c.set(4), 0, depth, uint16_t((t * 4096) / 5), 0.0f, uint8_t(255 - 51 * t),
       [&](float hw, float hh, float* x, float* y) {
         *x = fadd(fsub(fadd(c.x, 22.0f), hw), 42.0f);
         *y = fadd(fsub(fadd(c.y, 33.0f), hh), 27.0f);
       });
  struct Sparkle {
    int32_t frame;
    float a, b;
  };
  static constexpr Sparkle kSparkles[] = {{1, 28, 22}, {2, 59, 23}, {3, 21, 47}, {4, 49, 43}, {5, 67, 62}};
  for (const Sparkle& sp : kSparkles) {
    if (sp.frame == 3 && s->modeTimer < 5) continue;
    uint8_t g;
    if (s->modeTimer < 5) g = uint8_t(255 - 51 * s->modeTimer);
    else if (s->modeTimer < 10) g = 0;
    else g = uint8_t(mix_party_services().random() % 153u);
    mix_party_services().draw_sprite(0, c.set(4), sp.frame, fadd(c.x, sp.a), fadd(c.y, sp.b), g, depth);
  }
  if (++s->modeTimer == 31) {
    s->mode = s->savedMode;
    s->modeTimer = 0;
  }
}

}  // namespace

namespace {

// The sub panel's place, depth and fade from its slot.
Ctx context_of(MixPartyPanelSub* sub) {
  const MixTransition* t = qz_guest_ptr<MixTransition>(sub->slot);
  return Ctx{sub, t->pos.x, t->pos.y, t->depth, uint8_t(t->fadeLevel)};
}
bool drawable(const MixPartyPanelSub* sub) { return sub && sub->slot; }

// The base layer of the portrait frames and plate, then the gauges; the context for the rest.
Ctx gauged(MixPartyPanelSub* sub, int32_t p1, int32_t p2, int32_t plate) {
  const Ctx c = context_of(sub);
  base_layer(c, p1, p2, plate);
  gauges(c);
  return c;
}

void draw_defeated(MixPartyPanelSub* sub) {
  const Ctx c = context_of(sub);
  base_layer(c, 3, 1, 0);
  plain(c, c.set(1), 3, 50, 51);
  plain(c, c.set(3), 0, 27, 22);
}

}  // namespace

void h_sbnmixefcDrawPartyPnlNormal(MixPartyPanelSub* sub) {
  if (!drawable(sub)) return;
  const Ctx c = context_of(sub);
  const bool bad = (mix_party_services().bad_status(sub->character) & 0x80) != 0;
  base_layer(c, 1, bad ? 2 : 0, 0);
  if (bad) status_particles(c);
  gauges(c);
}

void func_0018d320(MixPartyPanelSub* sub) {
  if (sub && sub->slot) level_up(gauged(sub, 6, 4, 5));
}
QZ_NATIVE(0x18D320, func_0018d320, "vp");

void h_sbnmixefcDrawPartyPnlFightStart(MixPartyPanelSub* sub) {
  if (sub && sub->slot) fight_start(gauged(sub, 8, 7, 6));
}

void h_sbnmixefcDrawPartyPnlFighting(MixPartyPanelSub* sub) {
  if (sub && sub->slot) battle_mark(gauged(sub, 8, 7, 6), 4096, 40);
}

void h_sbnmixefcDrawPartyPnlSub(MixPartyPanelSub* sub) {
  if (!drawable(sub)) return;
  MixTransition* t = qz_guest_ptr<MixTransition>(sub->slot);
  if (!h_sbnmixefcStepTransition(t) || !sub->visible) return;
  switch (sub->mode) {
    case kMixPnlNormal: h_sbnmixefcDrawPartyPnlNormal(sub); break;
    case kMixPnlDefeated: draw_defeated(sub); break;
    case kMixPnlLevelUp: func_0018d320(sub); break;
    case kMixPnlFightStart: h_sbnmixefcDrawPartyPnlFightStart(sub); break;
    case kMixPnlFighting: h_sbnmixefcDrawPartyPnlFighting(sub); break;
    default: break;
  }
}
