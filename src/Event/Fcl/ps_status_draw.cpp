// The Semblan status preview's drawing: the low- and high-layer draws of its five kinds and the
// steps they share (screen frame, backdrop with the picture, decorations, kind labels, the card
// or the sliding comparison, the fusion page row, the compendium tabs and the social-link bonus).
#include <cstdio>

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/ps_status.h"
#include "Main/g_data_comu.h"
#include "Presentation/spr_set.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

// The default table binds the panel's drawing to the program's own functions. Its initialisers are
// positional, so their order has to follow the fields of PsStatusDrawServices.
const PsStatusDrawServices kOwn = {campD8MakeSprite,
                                   campD8SetSprite,
                                   campD8SubmitSprite,
                                   h_campStatusDrawSemblanCard,
                                   h_campStatusDrawSemblanCardNoValues,
                                   FUN_00133460,
                                   h_campSemblanDispCtlDraw,
                                   datFindSocialLinkByArcana,
                                   datGetSocialLinkLevel};
// Every outside drawing call here goes through this pointer. It is never null, because
// psStatusUseDrawServices puts kOwn back when given null.
const PsStatusDrawServices* sDraw = &kOwn;

constexpr const char* sFclStatusRankFormat = "%d";
constexpr const char* sFclStatusBonusFormat = "%6d";
// The number-text routine takes its glyph callback as a guest address, so this must equal the
// address FUN_003cb050 is registered under at the end of the file.
constexpr GuestAddress kGlyphFn = 0x3CB050;
constexpr float kThreeHalvesPi = 4.712389f;

// Page-row start x and step by page count 3 to 7; tab left and right x by label mode 3 and 4.
constexpr int32_t kPageX[5] = {195, 177, 159, 141, 123};
// Both tables are indexed by page count minus 3. Five pages start at 159 with step 66, giving 159,
// 225, 291, 357 and 423.
constexpr int32_t kPageStep[5] = {84, 74, 66, 60, 56};
constexpr int32_t kTabLeft3[2] = {149, 341}, kTabRight3[2] = {270, 462};
constexpr int32_t kTabLeft4[2] = {121, 329}, kTabRight4[2] = {283, 491};

// Keeps only the low byte of the 16-bit opacity, so the value has to stay within 0 to 255; 256
// would come out as 0.
uint8_t alpha_of(const PsStatusWork* w) { return static_cast<uint8_t>(w->alpha); }

// One sprite of a set at the panel's opacity: white, unrotated unless told, scale 1, depth 0.
void sprite(const PsStatusWork* w, GuestAddress set, int32_t frame, float x, float y, float angle = 0.0f,
            int16_t originX = 0) {
  if (!set) return;  // Mend: a set the archive did not give is skipped, not drawn from address 0.
  const GuestAddress s = sDraw->makeSprite(0, set, frame);
  if (!s) return;
  auto* sp = qz_guest_ptr<CampD8Sprite>(s);
  sp->x = x;
  sp->y = y;
  // The sprite stores fade, the inverse of opacity: alpha 255 gives fade 0 and alpha 55 gives 200.
  sp->fade = static_cast<uint8_t>(255 - alpha_of(w));
  sp->red = sp->green = sp->blue = 255;
  sp->angle = angle;
  sp->pivotX = originX;
  sp->pivotY = 0;
  // Scales are fixed point with 4096 as 1.0, the same unit psStatusDrawSprite converts to.
  sp->scaleX = sp->scaleY = 4096;
  sp->depth = 0.0f;
  sDraw->setSprite(s, 1);
  sDraw->submitSprite(s);
}
void s3(const PsStatusWork* w, int32_t frame, int32_t x, int32_t y) {
  sprite(w, w->sprites3, frame, static_cast<float>(x), static_cast<float>(y));
}
void s4(const PsStatusWork* w, int32_t frame, int32_t x, int32_t y) {
  sprite(w, w->sprites4, frame, static_cast<float>(x), static_cast<float>(y));
}

// The card of an entry at offset (x, 0): without values when asked, the alternative stat panel
// in the antique kind.
void card(PsStatusWork* w, PsStatusEntry* e, float x, uint8_t alpha) {
  // The no-values flag is tested first, so it wins over the antique kind's own card function.
  PsStatusCardFn* fn = (w->flags & kPsStatusNoValues) ? sDraw->cardNoValues : w->kind == 3 ? sDraw->cardAlt : sDraw->card;
  fn(x, 0.0f, 0.0f, &e->preview, &e->semblan, alpha);
}
// Draws the main entry whatever the index or sliding flag says; only FUN_003ca960 looks at the
// compare entry.
void card_of_entry(PsStatusWork* w) { card(w, &w->entry, 0.0f, alpha_of(w)); }

// Each tab is two end caps and a label that shares the left cap's position. Mode 3 uses its own
// positions and frames; any other mode gets those of mode 4.
void tabs(PsStatusWork* w, int32_t mode) {
  // The strip is laid out for two tabs; further ones have no place in its tables.
  for (int32_t i = 0; i < w->count && i < 2; ++i) {
    const bool on = i == w->index;
    const int32_t left = mode == 3 ? kTabLeft3[i] : kTabLeft4[i], right = mode == 3 ? kTabRight3[i] : kTabRight4[i];
    int32_t capL, capR, label;
    if (mode == 3) {
      // In this mode the lit label is the odd frame: 55 against 54 for the first tab, 57 against
      // 56 for the second.
      capL = on ? 51 : 50, capR = on ? 53 : 52, label = on ? 55 + 2 * i : 54 + 2 * i;
    } else {
      // Here the order is reversed and the lit label comes first: 71 against 72, then 73 against
      // 74.
      capL = on ? 69 : 70, capR = on ? 52 : 53, label = on ? 71 + 2 * i : 72 + 2 * i;
    }
    s3(w, capL, left, 10);
    s3(w, capR, right, 10);
    s3(w, label, left, 10);
  }
}

}  // namespace

// Keeps the pointer and not a copy, so the caller's table must outlive its use here.
void psStatusUseDrawServices(const PsStatusDrawServices* services) { sDraw = services ? services : &kOwn; }

void fclMiscDrawScreenFrame(PsStatusWork* w) {
  s3(w, 2, 0, 0);
  sprite(w, w->sprites3, 0, -357.0f, 189.0f, -35.0f);
  // The pivot of -260 equals the distance from this piece's x of -97 back to the first piece's
  // -357. Position, pivot and the shared -35 angle therefore need changing together.
  sprite(w, w->sprites3, 1, -97.0f, 189.0f, -35.0f, -260);
}

void fclMiscDrawStatusBackdrop(PsStatusWork* w) {
  s3(w, 5, 0, 37);
  s3(w, 6, 363, 37);
  s3(w, 4, 0, 98);
  s3(w, 3, 0, 0);
  // The picture goes in after the backdrop sprites and before the card that callers draw next. A
  // panel without a picture control still gets its backdrop.
  if (w->pictureControl) sDraw->picture(qz_guest_ptr<KwlnTask>(w->pictureControl));
}

void fclMiscDrawStatusDecorations(PsStatusWork* w) {
  if (!w->sprites4) return;
  s4(w, 0, 170, 8);
  s4(w, 1, 376, 8);
}

void fclMiscDrawStatusKindLabels(PsStatusWork* w) {
  // The label pair comes from a different set by kind: sprites4 for battle, shuffle and antique,
  // sprites3 for combine and book.
  switch (w->kind) {
    case 0:
    case 1:
    case 3:
      s4(w, 2, 42, 12);
      s4(w, 3, 519, 12);
      break;
    case 2:
    case 4:
      s3(w, 21, 22, 12);
      s3(w, 22, 539, 12);
      break;
    default:
      break;
  }
}

void fclMiscDrawSocialLinkBonus(PsStatusWork* w) {
  const uint16_t id = w->entry.semblan.id;
  // Semblan id 0 or a zero bonus draws nothing at all, not even the block's background.
  if (id == 0 || w->entry.bonusExp == 0) return;
  const GuestAddress rows = qz_guest_read32(kDatSemblanBaseRowsWord);
  // Base rows are 14 bytes each and byte 2 holds the arcana, so id 10 reads the byte at offset
  // 142.
  const int32_t arcana = qz_guest_ptr<const uint8_t>(rows + 14u * id)[2];
  const int32_t rank = sDraw->linkLevel(sDraw->findLink(arcana));
  sprite(w, w->sprites4b, 0, 361.0f, 201.0f);
  // White in the top three bytes, opacity in the lowest. FUN_003cb050 ignores this colour and
  // takes the opacity from the work again.
  const uint32_t colour = 0xFFFFFF00u | alpha_of(w);
  char text[16];
  std::snprintf(text, sizeof text, sFclStatusRankFormat, static_cast<int8_t>(rank));
  fclDrawSpriteDrawNumberText(526.0f, 199.0f, 0.0f, colour, 0, text, 0, 23, kGlyphFn, qz_h2g(w));
  // Width 6 pads on the left, so 250 becomes three spaces and 250. Even the longest 32-bit value,
  // 11 characters, fits the buffer.
  std::snprintf(text, sizeof text, sFclStatusBonusFormat, static_cast<int32_t>(w->entry.bonusExp));
  fclDrawSpriteDrawNumberText(612.0f, 252.0f, 0.0f, colour, 1, text, 1, 27, kGlyphFn, qz_h2g(w));
}

void FUN_003cb050(float x, float y, float, uint32_t, int32_t font, int32_t glyph, int32_t index, int32_t count,
                  GuestAddress user) {
  const PsStatusWork* w = qz_guest_ptr<const PsStatusWork>(user);
  // Both fonts step 4 units up per glyph. Font 0 starts at y, so index 2 sits at y - 8; the other
  // ends near it, so with six glyphs index 0 is at y + 24 and index 5 at y + 4.
  const float at = font == 0 ? qzpc_ee_sub(y, static_cast<float>(4 * index))
                             : qzpc_ee_add(y, static_cast<float>(4 * (count - index)));
  // Glyph frames begin at 2 in this set; frame 0 is the block's background.
  sprite(w, w->sprites4b, glyph + 2, x, at);
}

// At rest it draws the one card the index selects. While sliding it draws the outgoing card early,
// the incoming card late, and both where the two spans overlap.
int32_t FUN_003ca960(PsStatusWork* w) {
  const int32_t F = w->slideFrames, P = w->slidePos, I = w->index;
  const uint8_t alpha = alpha_of(w);
  PsStatusEntry* a = &w->entry;
  PsStatusEntry* b = &w->compareEntry;
  if (!(w->flags & kPsStatusSliding)) {
    card(w, I != 0 ? b : a, 0.0f, alpha);
    return 0;
  }
  // Progress h always runs from 0 to F as the slide plays: index 1 counts slidePos up, index 0
  // counts it down, so slidePos F is the start there.
  const int32_t h = I != 0 ? P : F - P;
  const float share = qzpc_ee_float(qz_guest_read32(kPsStatusSlideShare));
  const float angle = qzpc_ee_float(qz_guest_read32(kPsStatusSlideAngle));
  const int32_t g = qzpc_ee_ftoi(static_cast<float>(F) * share);
  // The incoming card starts three tenths into the slide: with 10 frames, from h = 3.
  const int32_t m = qzpc_ee_ftoi(0.3f * static_cast<float>(F));
  const float fa = static_cast<float>(alpha);
  // Turns the frames since a card's own start into its eased share u. Both cards use the same
  // length g and the same curve.
  const auto phase = [&](int32_t over) {
    const float theta = qzpc_ee_div(static_cast<float>(over), static_cast<float>(g)) * angle;
    return qzpc_ee_add(1.0f, func_0052e878(qzpc_ee_sub(kThreeHalvesPi, theta)));
  };
  // Outgoing card: u = 0 is centred at full opacity, u = 1 is 80 units away and invisible. With
  // alpha 200, u = 0.25 gives x 20 and alpha 150. Index 0 mirrors the direction.
  if (h <= g) {
    const float u = phase(h);
    float x = 80.0f * u;
    if (I == 0) x = -x;
    card(w, I != 0 ? a : b, x, static_cast<uint8_t>(qzpc_ee_ftoi(qzpc_ee_sub(1.0f, u) * fa)));
  }
  // Incoming card, the reverse: it begins 80 units off at alpha 0 and reaches x 0 at full opacity
  // when u is 1. Its side is opposite to the one the outgoing card leaves by.
  if (h >= m) {
    const float u = phase(h - m);
    float x = -80.0f * qzpc_ee_sub(1.0f, u);
    if (I == 0) x = -x;
    card(w, I != 0 ? b : a, x, static_cast<uint8_t>(qzpc_ee_ftoi(u * fa)));
  }
  return 0;
}

int32_t FUN_003cacc0(PsStatusWork* w) {
  const int32_t n = w->count;
  if (n < 3 || n > 7) return 0;  // Mend: the row's tables cover 3 to 7 pages; other counts draw nothing.
  const int32_t X = kPageX[n - 3], step = kPageStep[n - 3];
  for (int32_t i = 0; i < n; ++i) {
    const int32_t x = X + step * i;
    const bool on = i == w->index;
    const bool last = i == n - 1;
    s3(w, on ? 24 : 23, x, 10);
    // Page labels are off/on frame pairs from 25/26 upwards, while the last page has its own pair
    // 37/38. At seven pages the sixth uses 35/36, so the two ranges just meet without overlapping.
    s3(w, last ? (on ? 38 : 37) : (on ? 26 + 2 * i : 25 + 2 * i), x, 8);
  }
  return 0;
}

// Unlike the local sprite helper, this ignores the panel's opacity: tint, fade, depth and scale
// all come from the arguments. The result is 0 whether or not a sprite was made.
int32_t psStatusDrawSprite(int32_t x, int32_t y, float depth, uint32_t colour, int32_t frame, int16_t originX,
                           int16_t originY, float rotation, float scaleX, float scaleY, GuestAddress set) {
  const GuestAddress s = sDraw->makeSprite(0, set, frame);
  if (!s) return 0;
  auto* sp = qz_guest_ptr<CampD8Sprite>(s);
  sp->x = static_cast<float>(x);
  sp->y = static_cast<float>(y);
  sp->depth = depth;
  // Colour 0xFF8040C0 gives red 255, green 128, blue 64 and, from the low byte 192, fade 63.
  sp->fade = static_cast<uint8_t>(255 - (colour & 0xFF));
  sp->red = static_cast<uint8_t>(colour >> 24);
  sp->green = static_cast<uint8_t>(colour >> 16);
  sp->blue = static_cast<uint8_t>(colour >> 8);
  sp->pivotX = originX;
  sp->pivotY = originY;
  sp->angle = rotation;
  // A scale of 1.5 is stored as 6144. The field is 16 bits wide, so scales have to stay below 16.
  sp->scaleX = static_cast<uint16_t>(qzpc_ee_ftoi(scaleX * 4096.0f));
  sp->scaleY = static_cast<uint16_t>(qzpc_ee_ftoi(scaleY * 4096.0f));
  sDraw->setSprite(s, 1);
  sDraw->submitSprite(s);
  return 0;
}

// ---- The kinds ----

int32_t psStatusDrawLowBattle() { return 0; }
int32_t psStatusDrawLowShuffle() { return 0; }
int32_t psStatusDrawLowAntique() { return 0; }
// Combine and book put the screen frame in the low layer, so their high draws leave it out; the
// other kinds draw it at the start of the high layer.
int32_t psStatusDrawLowCombine(PsStatusWork* w) { return fclMiscDrawScreenFrame(w), 0; }
int32_t psStatusDrawLowBook(PsStatusWork* w) { return fclMiscDrawScreenFrame(w), 0; }

// The same steps as the shuffle kind, plus two more sprites along the bottom edge.
int32_t psStatusDrawHighBattle(PsStatusWork* w) {
  fclMiscDrawScreenFrame(w);
  fclMiscDrawStatusBackdrop(w);
  card_of_entry(w);
  fclMiscDrawStatusDecorations(w);
  if (w->labelMode == 1) fclMiscDrawStatusKindLabels(w);
  if (w->sprites4) {
    s4(w, 13, 468, 417);
    s4(w, 14, 561, 417);
  }
  return 0;
}

int32_t psStatusDrawHighShuffle(PsStatusWork* w) {
  fclMiscDrawScreenFrame(w);
  fclMiscDrawStatusBackdrop(w);
  card_of_entry(w);
  fclMiscDrawStatusDecorations(w);
  if (w->labelMode == 1) fclMiscDrawStatusKindLabels(w);
  return 0;
}

int32_t psStatusDrawHighAntique(PsStatusWork* w) { return psStatusDrawHighShuffle(w); }  // the card picks its panel

int32_t psStatusDrawHighCombine(PsStatusWork* w) {
  fclMiscDrawStatusBackdrop(w);
  card_of_entry(w);
  // Label mode picks what joins the card: frame 20 with the bonus, labels with frame 20, or labels
  // with the page row and bonus. The page row takes the place of frame 20 at the top.
  switch (w->labelMode) {
    case 0:
      s3(w, 20, 193, 8);
      fclMiscDrawSocialLinkBonus(w);
      break;
    case 1:
      fclMiscDrawStatusKindLabels(w);
      s3(w, 20, 193, 8);
      break;
    case 2:
      fclMiscDrawStatusKindLabels(w);
      FUN_003cacc0(w);
      fclMiscDrawSocialLinkBonus(w);
      break;
    default:
      break;
  }
  return 0;
}

int32_t psStatusDrawHighBook(PsStatusWork* w) {
  switch (w->labelMode) {
    case 3:
      // Only the second tab shows the Semblan; the first keeps just the full-screen piece of the
      // backdrop.
      if (w->index == 1) {
        fclMiscDrawStatusBackdrop(w);
        card_of_entry(w);
      } else {
        s3(w, 3, 0, 0);
      }
      fclMiscDrawStatusKindLabels(w);
      tabs(w, 3);
      break;
    case 4:
      fclMiscDrawStatusBackdrop(w);
      // Here the index selects which of the two compared entries is shown, and the tabs below
      // light up by the same index.
      FUN_003ca960(w);
      fclMiscDrawStatusKindLabels(w);
      tabs(w, 4);
      break;
    default:
      // Modes other than 3 and 4 show no card, only this sprite.
      s3(w, 20, 193, 8);
      break;
  }
  return 0;
}

QZ_NATIVE(0x3CD0A0, psStatusDrawLowBattle, "i");
QZ_NATIVE(0x3CD0B0, psStatusDrawHighBattle, "ip");
QZ_NATIVE(0x3CD590, psStatusDrawLowShuffle, "i");
QZ_NATIVE(0x3CD5A0, psStatusDrawHighShuffle, "ip");
QZ_NATIVE(0x3CB100, psStatusDrawLowCombine, "ip");
QZ_NATIVE(0x3CB1F0, psStatusDrawHighCombine, "ip");
QZ_NATIVE(0x3CCC30, psStatusDrawLowAntique, "i");
QZ_NATIVE(0x3CCC40, psStatusDrawHighAntique, "ip");
QZ_NATIVE(0x3CB960, psStatusDrawLowBook, "ip");
QZ_NATIVE(0x3CBA50, psStatusDrawHighBook, "ip");
// These fill the kind table's draw slots: 0x6A4060 + 12 * kind, plus 4 for low and 8 for high.
// Combine, kind 2, lands on 0x6A407C and 0x6A4080. The update slot at offset 0 is not set here.
QZ_PATCH(0x6A4064, psStatusDrawLowBattle, "i");
QZ_PATCH(0x6A4068, psStatusDrawHighBattle, "ip");
QZ_PATCH(0x6A4070, psStatusDrawLowShuffle, "i");
QZ_PATCH(0x6A4074, psStatusDrawHighShuffle, "ip");
QZ_PATCH(0x6A407C, psStatusDrawLowCombine, "ip");
QZ_PATCH(0x6A4080, psStatusDrawHighCombine, "ip");
QZ_PATCH(0x6A4088, psStatusDrawLowAntique, "i");
QZ_PATCH(0x6A408C, psStatusDrawHighAntique, "ip");
QZ_PATCH(0x6A4094, psStatusDrawLowBook, "ip");
QZ_PATCH(0x6A4098, psStatusDrawHighBook, "ip");
QZ_NATIVE(0x3CA960, FUN_003ca960, "ip");
QZ_NATIVE(0x3CACC0, FUN_003cacc0, "ip");
QZ_NATIVE_NOSIG(0x3CB050, FUN_003cb050);
QZ_NATIVE_NOSIG(0x3CA780, psStatusDrawSprite);
