// The shop's screen panels: a fixed table of panel-stream records played by panel id and kind
// (show, hide, hide at once), the panel drawing of the two draw passes, and the ambient particle
// layer of panel 17 with its bursts of drifting sprites.
#include "Event/Fcl/fcl_shop_panel.h"

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_shop.h"
#include "Text/nm_list.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "sg/sg_engine.h"

namespace {

// Turns a panel id and kind into a motion record, starts it in the shop's panel stream, and draws
// the panel according to its id and the current pass. Panels 0 and 1 belong to the back pass, 2 to
// 16 to the front pass, and 17 to both. Panel 17 also runs its particles while drawing: a draw
// counts towards the next burst, may fill free slots, then moves and draws the particles of the
// current layer. The front-pass flag in the shop's flags steers all of this, so it must be set
// before drawing starts.
constexpr int16_t K = kFclKeep;
constexpr int32_t kLastPanel = 17;

// Records by panel and kind (0 show, 1 hide, 2 hide at once); kind 2 exists for panels 2 and 3.
struct PanelRecords {
  FclPanelRecord show, hide, now;
  // An empty now record would read as a valid one for panel 0, so this flag tells whether it may
  // be played.
  bool hasNow;
};
constexpr FclPanelRecord rec(uint32_t id, uint32_t work, int16_t x, int16_t tx, int16_t alpha, int16_t ta, int16_t delay,
                             int16_t frames) {
  return {id, work, x, 0, tx, 0, 0, 0, alpha, ta, delay, frames};
}
// Show records fade alpha from 0 to 255 over 10 frames; hide records put K in the starting alpha
// and end at 0. Panel 3, for example, slides in from x 300 to 0; its hide waits 30 frames and then
// leaves towards x 100 in 5, while its kind 2 does the same without the wait. Only the show of
// panel 17 asks for a work area, 1040 bytes, which must stay equal to the size of
// FclShopParticleWork.
constexpr PanelRecords records(uint32_t id) {
  if (id == 0) return {rec(0, 0, 0, 0, 0, 255, 0, 10), rec(0, 0, 0, 0, K, 0, 0, 10), {}, false};
  if (id == 1) return {rec(1, 0, 32, 0, 0, 255, 0, 10), rec(1, 0, 0, 0, K, 0, 0, 5), {}, false};
  if (id == 2 || id == 3)
    return {rec(id, 0, 300, 0, 0, 255, 0, 10), rec(id, 0, 0, 100, K, 0, 30, 5), rec(id, 0, 0, 100, K, 0, 0, 5), true};
  if (id == 17) return {rec(17, 1040, 0, 0, 0, 255, 0, 10), rec(17, 0, 0, 0, K, 0, 0, 10), {}, false};
  return {rec(id, 0, 200, 0, 0, 255, 0, 10), rec(id, 0, 0, -30, K, 0, 0, 4), {}, false};
}

// Guide icons by shop type, and the bar layouts: icon list index and place by panel.
struct IconList {
  int count;
  int16_t icons[6];
};
// Indexed by shop type 0 to 8. Guide bars refer to positions in these lists, so reordering a list
// changes which icon appears at which place. Only type 8 has positions 4 and 5, which panels 13
// and 16 use.
constexpr IconList kIcons[9] = {{3, {31, 32, 33}}, {3, {31, 32, 33}}, {3, {35, 36, 37}},
                                {2, {20, 21}},     {3, {87, 88, 89}}, {3, {87, 88, 89}},
                                {3, {87, 88, 89}}, {3, {87, 88, 89}}, {6, {30, 31, 109, 110, 32, 33}}};
struct GuideIcon {
  int index;
  int16_t x, y;
};
struct GuideBar {
  int count;
  GuideIcon icons[3];
};
constexpr GuideIcon kConfirm{0, 495, 409}, kBack{1, 563, 409};
GuideBar guide_bar(int32_t panel, int32_t type) {
  switch (panel) {
    case 5:
      if (type == 0 || type == 1) return {3, {{2, 342, 409}, kConfirm, kBack}};
      return {2, {kConfirm, kBack}};
    case 8: return {2, {{2, 402, 409}, kBack}};
    case 9: return {3, {{2, 498, 388}, kConfirm, kBack}};
    case 10:
    case 14: return {1, {kBack}};
    case 13: return {2, {{4, 495, 409}, kBack}};
    case 16: return {2, {{5, 495, 409}, kBack}};
    default: return {2, {kConfirm, kBack}};  // 4, 6, 7, 11, 12, 15
  }
}

uint32_t (*sRandom)() = nullptr;
// A fresh draw of the engine generator taken modulo 65535.
int32_t m() { return static_cast<int32_t>((sRandom ? sRandom() : qzsg_SgpRandom()) % 65535u); }

FclPanel* panel_at(GuestAddress p) { return qz_guest_ptr<FclPanel>(p); }
// A stream without an owner falls back to the global shop record, so the result can still be null
// if that is.
FclShopContext* owner_of(GuestAddress stream) {
  const GuestAddress owner = stream ? qz_guest_ptr<FclPanelStream>(stream)->owner : 0;
  return owner ? qz_guest_ptr<FclShopContext>(owner) : fclShopRecord();
}
bool front_pass() {
  const FclShopContext* s = fclShopRecord();
  return s && (s->flags & kFclShopFrontPass);
}
// Null when the panel holds no extra area; callers must check before touching the particles.
FclShopParticleWork* particles_of(const FclPanel* p) {
  return p && p->extra ? qz_guest_ptr<FclShopParticleWork>(p->extra) : nullptr;
}

void sprite(int32_t x, int32_t y, int32_t alpha, int32_t entry) {
  fclDrawPackSprite(static_cast<float>(x), static_cast<float>(y), 0.0f, alpha, entry, 0);
}

// The second plate uses three other backing sprites and raises the two shared ones, 112 and 113,
// by one pixel; its number moves up by one as well, 24 instead of 25.
void draw_money_plate(const FclPanel& p, bool second) {
  if (second) {
    for (int32_t e : {114, 115, 116}) sprite(p.x, p.y, p.alpha, e);
    for (int32_t e : {112, 113}) sprite(p.x, p.y - 1, p.alpha, e);
  } else {
    for (int32_t e : {111, 112, 113}) sprite(p.x, p.y, p.alpha, e);
  }
  char text[32];
  qzpf_snprintf(text, sizeof text, "%d", 0, fclShopGetShownMoney());
  fclDrawSpriteDrawNumberText(static_cast<float>(p.x + 591), static_cast<float>(p.y + (second ? 24 : 25)), 0.0f,
                              0xFFFFFF00u | (static_cast<uint32_t>(p.alpha) & 0xFF), 3, text, 9, 15,
                              qz_fn_h2g(reinterpret_cast<const void*>(fclDrawSpriteDrawNumberGlyph)), 0);
}

void draw_guide_bar(const FclPanel& p, int32_t type) {
  // Guards the table lookup: a type outside 0 to 8 draws no bar.
  if (type < 0 || type > 8) return;
  const IconList& list = kIcons[type];
  const GuideBar bar = guide_bar(p.id, type);
  for (int i = 0; i < bar.count; ++i) {
    const GuideIcon& g = bar.icons[i];
    // Choice: an icon the shop's list does not have is left out of the bar.
    if (g.index >= list.count) continue;
    sprite(p.x + g.x, p.y + g.y, p.alpha, list.icons[g.index]);
  }
}

}  // namespace

void fclShopPanelUseRandom(uint32_t (*draw)()) { sRandom = draw; }

// ---- Playing ----

void fclShopPlayScreenPanel(FclShopContext* shop, int32_t panel, int32_t kind) {
  // Mend: without a shop or its panel stream there is nothing to start.
  if (!shop || !shop->panelStream || panel < 0 || panel > kLastPanel) return;
  const GuestAddress stream = shop->panelStream;
  // Kinds 3 and 4 play no record; they only choose the side later bursts come from. Particles
  // already in flight keep their speed and direction.
  if (panel == kFclShopParticlePanel && (kind == 3 || kind == 4)) {
    FclShopParticleWork* w = particles_of(panel_at(fclPanelStreamFind(stream, panel)));
    if (!w) return;
    if (kind == 3)
      w->flags |= kFclShopParticlesFromRight;
    else
      w->flags &= static_cast<uint8_t>(~kFclShopParticlesFromRight);
    return;
  }
  // This shop type has no backdrop, so showing and hiding panel 0 are both ignored.
  if (panel == 0 && shop->type == kFclShopCompany) return;
  const PanelRecords r = records(static_cast<uint32_t>(panel));
  // Any other kind, or kind 2 on a panel without a now record, leaves the pointer null and starts
  // nothing.
  const FclPanelRecord* record = kind == 0 ? &r.show : kind == 1 ? &r.hide : kind == 2 && r.hasNow ? &r.now : nullptr;
  if (!record) return;
  // The panel must exist before the record can be applied to it; the record's kind is the panel id
  // and its extra the size of the work area.
  const GuestAddress p = fclPanelStreamStartPanel(stream, record->kind, record->extra);
  if (!p) return;
  fclPanelStreamApplyRecord(p, record);
  if (panel == 0) {
    // Drawn first: moved to the head of the stream's list.
    const GuestAddress header = qz_guest_ptr<FclPanelStream>(stream)->list + kNmListHeader;
    const GuestAddress node = panel_at(p)->node;
    nmListUnlinkNode(header, node);
    nmListInsertAfter(header, 0, node);
  }
}

// ---- Drawing ----

static void draw_screen_panel(GuestAddress stream, GuestAddress panel) {
  const FclShopContext* shop = owner_of(stream);
  if (!shop || !panel) return;
  const FclPanel& p = *panel_at(panel);
  const bool front = (shop->flags & kFclShopFrontPass) != 0;
  if (p.id < 0 || p.id > kLastPanel) return;
  // Panel 17 passes both tests because its two particle layers are split between the passes.
  if (p.id <= 1 && front) return;
  if (p.id >= 2 && p.id <= 16 && !front) return;
  switch (p.id) {
    case 0:
      if (shop->type == kFclShopElevatorGirl)
        fclDrawPackSpriteEx(p.x, p.y, 100.0f, p.alpha, 156, 0, 0, 0, 0.0f, 2.5f, 2.5f);
      else
        fclDrawPackSpriteEx(p.x, p.y, 100.0f, p.alpha, 2, 0, 0, 0, 0.0f, 5.0f, 3.5f);
      break;
    case 1: sprite(p.x, p.y, p.alpha, 166); break;
    case 2:
    case 3: draw_money_plate(p, p.id == 3); break;
    case kFclShopParticlePanel: fclShopDrawParticlePanel(panel_at(panel)); break;
    default: draw_guide_bar(p, shop->type); break;
  }
}

void fclShopDrawScreenPanel(void* stream, void* panel, void*) { draw_screen_panel(qz_h2g(stream), qz_h2g(panel)); }

// ---- Particles ----

int32_t fclShopDrawParticlePanel(FclPanel* panel) {
  FclShopParticleWork* w = particles_of(panel);
  // Mend: a panel 17 first started by a hide has no work area; it draws nothing.
  if (!w) return 0;
  // Zero means no wait has been drawn yet; the first one is 10 to 69.
  if (w->interval == 0) w->interval = static_cast<uint16_t>(10 + m() * 60 / 65535);
  w->alpha = static_cast<uint8_t>(panel->alpha);
  // Counts draws rather than frames: panel 17 is drawn in the back pass and again in the front
  // pass.
  ++w->sinceBurst;
  if (static_cast<int16_t>(w->sinceBurst) >= static_cast<int16_t>(w->interval)) {
    w->sinceBurst = 0;
    // One draw sets both the wait until the next burst and the base speed of this one. From 43690
    // up, the wait is 50 or more and the base is 15 instead of 10.
    const int32_t m1 = m();
    w->interval = static_cast<uint16_t>(10 + m1 * 60 / 65535);
    const int32_t m2 = m();
    // The second draw adds 0 to 14, giving speeds of 10 to 24 or 15 to 29. Only the faster base
    // can reach 25, where the burst size jumps from 5 to 30.
    const int32_t speed = (m1 >= 43690 ? 15 : 10) + m2 / 4369;
    w->speed = static_cast<uint8_t>(speed);
    const int32_t n = speed >= 25 ? 30 : 5;
    const float scale = qzpc_ee_float(qz_guest_read32(kFclShopBackBurstScale));
    fclShopParticleSpawn(w, 0, speed, qzpc_ee_ftoi(static_cast<float>(n) * scale), 40);
    // At speed 28 the front layer gets the full 30 particles at speed 14; at speed 26 it would get
    // 9 at speed 13.
    if (speed == 28)
      fclShopParticleSpawn(w, 1, 14, n, 40);
    else
      fclShopParticleSpawn(w, 1, qzpc_ee_ftoi(static_cast<float>(speed) * 0.5f),
                           qzpc_ee_ftoi(static_cast<float>(n) * 0.3f), 40);
  }
  // Filtering by pass moves a particle once per draw of its own layer, not in both passes.
  const int32_t layer = front_pass() ? 1 : 0;
  for (FclShopParticle& q : w->particles)
    if (q.life != 0 && q.layer == layer) fclShopParticleStep(w, &q);
  return 0;
}

int32_t fclShopParticleSpawn(FclShopParticleWork* w, int32_t layer, int32_t speed, int32_t count, int32_t delay_range) {
  int32_t made = 0;
  // Reuses slots whose life is 0 and stops at the requested count or when all 64 are taken, so a
  // burst may come out smaller than asked. The return value does not tell how many were made.
  for (FclShopParticle& q : w->particles) {
    if (made >= count) break;
    if (q.life != 0) continue;
    q.layer = layer;
    // Back particles live 20 to 29 steps, front ones 30 to 49. The draws below run in a fixed
    // order (life, delay, speed, x, y, angle), which a scripted random source depends on.
    const int32_t base = layer == 0 ? 20 : 30, range = layer == 0 ? 10 : 20;
    q.life = static_cast<uint16_t>(base + m() * range / 65535);
    q.delay = static_cast<uint8_t>(m() * delay_range / 65535);
    // Adds 0 to 4. With speed 14 a particle gets 14 to 18 from the left, or -14 to -10 from the
    // right, where it starts at x 651 to 660.
    const int32_t v = m() / 13107;
    if (w->flags & kFclShopParticlesFromRight) {
      q.speed = static_cast<int8_t>(v - speed);
      q.x = static_cast<int16_t>(660 - m() * 10 / 65535);
    } else {
      q.speed = static_cast<int8_t>(speed + v);
      q.x = static_cast<int16_t>(m() * 10 / 65535 - 20);
    }
    q.y = static_cast<int16_t>(m() * 400 / 65535 - 100);
    q.alpha = 255;
    q.sway = 0;
    q.angle = static_cast<int16_t>(m() * 360 / 65535);
    ++w->live;
    ++made;
  }
  return 0;
}

int32_t fclShopParticleStep(FclShopParticleWork* w, FclShopParticle* q) {
  // A waiting particle is neither moved nor drawn, and its life does not run down.
  if (q->delay != 0) {
    --q->delay;
    return 0;
  }
  // Speed counts in quarter pixels: speed 20 with sway 0 moves 5 pixels per step. An odd speed
  // also makes the particle fall 4 pixels instead of 2.
  q->x = static_cast<int16_t>(q->x + qzpc_ee_ftoi(static_cast<float>(q->sway + q->speed) * 0.25f));
  q->y = static_cast<int16_t>(q->y + 2 + ((q->speed & 1) ? 2 : 0));
  q->sway = static_cast<int8_t>(q->sway - 1);
  // Sway runs down by one per step and is redrawn as 0 to 9 once it is used up, which varies both
  // drift and turning.
  if (q->sway <= 0) q->sway = static_cast<int8_t>(m() * 10 / 65535);
  int32_t angle = qzpc_ee_ftoi(qzpc_ee_add(qzpc_ee_add(static_cast<float>(q->angle), 1.0f),
                                           qzpc_ee_div(static_cast<float>(q->sway), 5.0f)));
  if (angle < 0)
    angle += 360;
  else if (angle >= 361)
    angle -= 360;
  q->angle = static_cast<int16_t>(angle);
  // Fades over the last 24 steps: with a panel alpha of 255, life 24 gives 244 and life 1 gives
  // 10. Using the panel's alpha makes the particles fade along with it.
  q->alpha = static_cast<uint8_t>(q->life <= 24 ? w->alpha * q->life / 25 : w->alpha);
  if (q->alpha != 0)
    // Choice: the rotation's pivot is the sprite's own origin (0, 0).
    fclDrawPackSpriteEx(q->x, q->y, 0.0f, qzpc_ee_ftoi(static_cast<float>(q->alpha) * 0.15f), 247, 0, 0, 0,
                        static_cast<float>(q->angle), 1.0f, 1.0f);
  // Reaching 0 frees the slot for the next spawn, so the live count must drop here.
  if (--q->life == 0) --w->live;
  return 0;
}

// Departure: "vpii" for "ipii", "vppp" for "ippp": no result is given for either and no caller reads
// one ("v" and "i" make the same signature word).
QZ_NATIVE(0x3E0C20, fclShopPlayScreenPanel, "vpii");
QZ_NATIVE(0x3E5B00, fclShopParticleSpawn, "ipiiii");
QZ_NATIVE(0x3E5E20, fclShopParticleStep, "ipp");
QZ_NATIVE(0x3E6130, fclShopDrawParticlePanel, "ip");
QZ_NATIVE(0x3E6400, fclShopDrawScreenPanel, "vppp");
