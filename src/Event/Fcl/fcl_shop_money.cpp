// The shop's money and subtitle nodes. The money node counts the shown figure to the data
// store's money over five frames and slides its two boxes (money alone; money and price); the
// subtitle node fades and slides the shop's captions in and out. Both draw from the current
// sprite pack and never end by themselves.
#include "Event/Fcl/fcl_shop_money.h"

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_shop.h"
#include "Main/dat.h"
#include "Text/nm_sequence.h"
#include "platform/guestlib/fmath.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"

namespace {

// The console executable's number format of the amounts (one integer argument).
constexpr GuestAddress kAmountFormat = 0x7CD7C8;
constexpr int32_t kCountFrames = 5, kSlideSteps = 10, kCaptionSteps = 5;
constexpr int32_t kCountCue = 6;
constexpr float kHalfPi = 1.57079637f, kSlideFull = 255.0f, kBoxTravel = 300.0f;

// The two sprite entries of a money box, by shop type.
constexpr int16_t kMoneySprites[9][2] = {{29, 30}, {29, 30}, {33, 34}, {18, 19}, {85, 86},
                                         {29, 30}, {29, 30}, {29, 30}, {29, 30}};

// Caption slots by shop type: start x (all start y are 0), caption index, first and second sprite.
// A first sprite of -1 is none; 0x8000 | n draws sprite group n at a shifted position instead.
struct CaptionSlot {
  int16_t startX;
  uint8_t caption;
  int16_t first, second;
};
constexpr int16_t kNone = -1;
constexpr int16_t group(int n) { return static_cast<int16_t>(0x8000 | n); }
struct CaptionLayout {
  int count;
  CaptionSlot slots[kFclSubtitleSlots];
};
constexpr CaptionLayout kCaptions[9] = {
    {5, {{-200, 0, 23, 25}, {-200, 1, 24, 26}, {-200, 2, 24, 27}, {-200, 3, 24, 28}, {-200, 4, 24, 28}}},
    {5, {{-200, 0, 22, 25}, {-200, 1, 23, 26}, {200, 2, 24, 27}, {200, 3, 24, 28}, {200, 4, 24, 28}}},
    {5, {{-200, 0, 25, 28}, {-200, 1, 26, 29}, {-200, 2, 27, 30}, {-200, 3, 26, 31}, {-200, 4, 27, 32}}},
    {3, {{0, 0, kNone, 15}, {200, 1, kNone, 16}, {200, 3, kNone, 17}}},
    {6,
     {{200, 0, kNone, 73},
      {-200, 1, group(4), 74},
      {-200, 5, group(3), 75},
      {-200, 6, group(2), 76},
      {-200, 7, group(1), 77},
      {-200, 8, group(1), 78}}},
    {0, {}},
    {2, {{-200, 0, 22, 25}, {-200, 1, 23, 26}}},
    {0, {}},
    {5, {{200, 0, 22, 25}, {-200, 1, 23, 26}, {200, 2, 24, 27}, {200, 3, 24, 28}, {200, 4, 24, 28}}},
};
struct SpriteGroup {
  int16_t shift;
  int count;
  int16_t entries[7];
};
constexpr SpriteGroup kGroups[5] = {{0, 0, {}},
                                    {324, 5, {67, 68, 69, 70, 71}},
                                    {323, 5, {62, 63, 64, 65, 66}},
                                    {323, 6, {56, 57, 58, 59, 60, 61}},
                                    {321, 7, {49, 50, 51, 52, 53, 54, 55}}};

FclShopContext* shop_of(GuestAddress seq) {
  const GuestAddress extra = seq ? nmSeqGetExtra(seq) : 0;
  return extra ? qz_guest_ptr<FclShopContext>(extra) : nullptr;
}
template <class W>
W* work_of(void* node) {
  const GuestAddress work = node ? nmSeqNodeGetWork(qz_h2g(node)) : 0;
  return work ? qz_guest_ptr<W>(work) : nullptr;
}
// Mend: a shop type outside 0..8 has no tables; the nodes then do nothing instead of reading past them.
bool valid_type(const FclShopContext* s) { return s && s->type >= 0 && s->type <= 8; }

// One box slide: step in over ten frames, or out, each finishing by clearing its request bits.
void slide(int32_t& flags, int32_t in_bit, int32_t out_bit, int16_t& value, int16_t& step) {
  if (flags & in_bit) {
    ++step;
    value = static_cast<int16_t>(step * 255 / kSlideSteps);
    if (step >= kSlideSteps) {
      flags &= ~in_bit;
      value = 255;
      step = 0;
    }
  } else if (flags & out_bit) {
    ++step;
    value = static_cast<int16_t>(255 - step * 255 / kSlideSteps);
    if (step >= kSlideSteps) {
      flags &= ~(in_bit | out_bit);
      value = 0;
      step = 0;
    }
  }
}

// slide x (pi/2) / 255, console float rules.
float slide_angle(int16_t slide) { return qzpc_ee_div(static_cast<float>(slide) * kHalfPi, kSlideFull); }

void draw_amount(int32_t x, int32_t y, int32_t amount) {
  char text[32];
  qzpf_snprintf(text, sizeof text, qz_guest_ptr<char>(kAmountFormat), 0, amount);
  fclDrawSpriteDrawNumberText(static_cast<float>(x), static_cast<float>(y), 0.0f, 0xFFFFFFFFu, 0, text, 9, 16,
                              qz_fn_h2g(reinterpret_cast<const void*>(fclDrawSpriteDrawNumberGlyph)), 0);
}
void sprite(int32_t x, int32_t y, int32_t alpha, int32_t entry) {
  fclDrawPackSprite(static_cast<float>(x), static_cast<float>(y), 0.0f, alpha, entry, 0);
}

}  // namespace

// ---- Money ----

int32_t fclShopMoneyNodeInit(void*, void* node) {
  if (FclShopMoneyWork* w = work_of<FclShopMoneyWork>(node)) w->shown = w->previous = static_cast<int32_t>(datGetMoney());
  return 0;
}

int32_t fclShopMoneyNodeDestroy(int32_t, void*, int32_t) { return 0; }

int32_t fclShopMoneyNodeUpdate(int32_t, void* node) {
  FclShopMoneyWork* w = work_of<FclShopMoneyWork>(node);
  if (!w) return 0;
  const int32_t money = static_cast<int32_t>(datGetMoney());
  if (money == w->previous) {
    w->shown = money;
  } else {
    if (w->countdown == 0) {
      fclShopCalls().sound(0, 0, 0, kCountCue);
      w->countdown = kCountFrames;
    }
    --w->countdown;
    const int32_t rest = static_cast<int32_t>(static_cast<uint32_t>(w->previous - money) * static_cast<uint32_t>(w->countdown));
    w->shown = qzpc_ee_ftoi(
        qzpc_ee_add(static_cast<float>(money), qzpc_ee_div(static_cast<float>(rest), static_cast<float>(kCountFrames))));
    if (w->countdown == 0) w->shown = w->previous = money;
  }
  slide(w->flags, kFclMoneyBoxAIn, kFclMoneyBoxAOut, w->slideA, w->stepA);
  slide(w->flags, kFclMoneyBoxBIn, kFclMoneyBoxBOut, w->slideB, w->stepB);
  return 0;
}

int32_t fclShopMoneyNodeDraw(void* seq, void* node) {
  const FclShopContext* s = shop_of(seq ? qz_h2g(seq) : 0);
  const FclShopMoneyWork* w = work_of<FclShopMoneyWork>(node);
  if (!w || !valid_type(s) || s->type == kFclShopElevatorGirl) return 0;
  const int32_t e0 = kMoneySprites[s->type][0], e1 = kMoneySprites[s->type][1];
  const int32_t xa = qzpc_ee_ftoi(qzpc_ee_add(kBoxTravel * func_0052e6d8(slide_angle(w->slideA)),
                                              kBoxTravel * func_0052e878(slide_angle(w->slideB))));
  sprite(xa, 0, 255, e0);
  sprite(xa, -3, 255, e1);
  draw_amount(xa + 621, 39, w->shown);
  const int32_t xb = qzpc_ee_ftoi(kBoxTravel * func_0052e6d8(slide_angle(w->slideB)));
  sprite(xb, -12, 255, e0);
  sprite(xb, 10, 255, e0);
  sprite(xb, -3, 255, e1);
  draw_amount(xb + 621, 28, w->shown);
  draw_amount(xb + 621, 49, w->price);
  return 0;
}

// ---- Subtitles ----

int32_t fclShopSubtitleNodeInit(void*, void*) { return 0; }
int32_t fclShopSubtitleNodeDestroy(int32_t, void*, int32_t) { return 0; }

int32_t fclShopSubtitleNodeUpdate(void* seq, void* node) {
  const FclShopContext* s = shop_of(seq ? qz_h2g(seq) : 0);
  FclShopSubtitleWork* w = work_of<FclShopSubtitleWork>(node);
  if (!w || !valid_type(s)) return 0;
  const CaptionLayout& layout = kCaptions[s->type];
  for (int j = 0; j < layout.count; ++j) {
    const CaptionSlot& c = layout.slots[j];
    FclShopSubtitleSlot& slot = w->slots[j];
    const uint32_t show = 1u << (2 * c.caption), hide = show << 1;
    const int32_t k = slot.step;
    if (w->flags & show) {
      slot.caption = c.caption;
      slot.alpha = static_cast<uint8_t>(51 * k);
      slot.x = static_cast<int16_t>(c.startX - c.startX * k / kCaptionSteps);
      slot.y = 0;  // every start y is 0
      if (++slot.step >= kCaptionSteps) {
        w->flags &= ~show;
        slot.step = 0;
        slot.alpha = 255;
        slot.x = slot.y = 0;
      }
    } else if (w->flags & hide) {
      slot.caption = c.caption;
      slot.alpha = static_cast<uint8_t>(255 - 51 * k);
      if (++slot.step >= kCaptionSteps) {
        w->flags &= ~hide;
        slot.step = 0;
        slot.alpha = 0;
        slot.x = slot.y = 0;
      }
    }
  }
  return 0;
}

int32_t fclShopSubtitleNodeDraw(void* seq, void* node) {
  const FclShopContext* s = shop_of(seq ? qz_h2g(seq) : 0);
  const FclShopSubtitleWork* w = work_of<FclShopSubtitleWork>(node);
  if (!w || !valid_type(s)) return 0;
  const CaptionLayout& layout = kCaptions[s->type];
  for (int j = 0; j < layout.count; ++j) {
    const CaptionSlot& c = layout.slots[j];
    const FclShopSubtitleSlot& slot = w->slots[j];
    if (slot.alpha == 0) continue;
    int32_t x = slot.x, y = slot.y;
    if (c.first != kNone && (c.first & 0x8000)) {
      const int n = c.first & 0x7FFF;
      if (n >= 1 && n <= 4) {
        y += kGroups[n].shift;
        for (int i = 0; i < kGroups[n].count; ++i) sprite(x, y, slot.alpha, kGroups[n].entries[i]);
      }
    } else if (c.first != kNone) {
      sprite(x, y, slot.alpha, c.first);
    }
    sprite(x, y, slot.alpha, c.second);
  }
  return 0;
}

// Slots of the two node kinds' descriptors in the executable's data: init, destroy, update, draw.
QZ_PATCH(0x6A7260, fclShopMoneyNodeInit, "ipp");
QZ_PATCH(0x6A7264, fclShopMoneyNodeDestroy, "iipi");
QZ_PATCH(0x6A7268, fclShopMoneyNodeUpdate, "iip");
QZ_PATCH(0x6A726C, fclShopMoneyNodeDraw, "ipp");
QZ_PATCH(0x6A72E0, fclShopSubtitleNodeInit, "ipp");
QZ_PATCH(0x6A72E4, fclShopSubtitleNodeDestroy, "iipi");
QZ_PATCH(0x6A72E8, fclShopSubtitleNodeUpdate, "ipp");
QZ_PATCH(0x6A72EC, fclShopSubtitleNodeDraw, "ipp");
