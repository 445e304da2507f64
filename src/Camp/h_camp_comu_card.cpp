// The social-link screen's detail card: the corner triangle, the backdrop, the link's arcana card
// (upright, upside down when reversed, or with its third-state overlay) in its frame with the rank,
// the persons with the selected one marked, the bust-up with its shadow and badge, the arcana name
// and title bar with the title and the rank's help text, the profile text, the footer and the
// scrolling strip at the right edge. In the first frames after a link is opened the elements come
// in one after another.
#include <cstring>

#include "Camp/camp_status.h"
#include "Camp/h_camp.h"
#include "Main/dat.h"
#include "Main/g_data_comu.h"
#include "Presentation/camp_resources.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

// Help-record ids of the game data: 12 per link (ranks 1 to 10, reversed, third state) and 10 per
// person (ranks 1 to 10).
constexpr GuestAddress kCampLinkRankHelp = 0x5D6FF0;
// Each person has a row of 20 bytes, ten 16-bit ids, so person 3 at rank 4 reads at 20 * 3 + 2 * 3
// = 66 bytes from here.
constexpr GuestAddress kCampPersonRankHelp = 0x5D72AC;
constexpr int32_t kHelpKind = 7;
// The low byte stays 0 so that white() can put the opacity there.
constexpr uint32_t kWhite = 0xFFFFFF00u;

struct P {
  float x, y;
};

float f(int32_t v) { return static_cast<float>(v); }
// Sums and differences of coordinates go through the qzpc_ee functions, not the native operators,
// so a new offset should use add() and sub() too to round the same way.
float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
int32_t trunc(float v) { return qzpc_ee_ftoi(v); }
// The table is fetched anew at each call, so a table set through h_campUseComuDrawServices takes
// effect at the next draw.
const CampComuDrawServices& d() { return campComuDraw(); }
GuestAddress set(int32_t n) { return campComuSet(n); }
// A fade is the opposite of opacity: 0 gives 0xFFFFFFFF, 255 gives 0xFFFFFF00. It must stay within
// 0 to 255, since 256 would turn into -1 and come out fully opaque.
uint32_t white(int32_t fade) { return kWhite | static_cast<uint32_t>(255 - fade); }
// The row and entry are not checked, so callers rule out rank 0 before they pass rank - 1.
int16_t help_id(GuestAddress table, int32_t row_bytes, int32_t row, int32_t entry) {
  int16_t v;
  std::memcpy(&v, qz_g2h(table + static_cast<GuestAddress>(row_bytes * row + 2 * entry)), sizeof v);
  return v;
}
int32_t word(GuestAddress a) { return static_cast<int32_t>(qz_guest_read32(a)); }

void spr(const P& p, GuestAddress s, int32_t frame, float dx, float dy, int32_t fade, float depth) {
  d().sprite(s, frame, add(p.x, dx), add(p.y, dy), fade, depth);
}

void title_text(const P& p, int32_t link, int32_t rank, int32_t fade) {
  // Choice: a rank without a title in the game data draws no title text.
  const char* title = h_campGetSocialLinkTitle(link, rank);
  if (!title) return;
  char text[256];
  std::memset(text, 0, sizeof text);
  qzpf_sprintf(text, "%s", 0, title);
  // The base is cut to whole pixels before the offset is added: a base x of 10.7 puts the text at
  // 263, not 263.7.
  d().text_spaced(f(trunc(p.x) + 253), f(trunc(p.y) + 48), 100.0f, white(fade), 6, 1, text, 16, -1);
}

// Turns the selected row into that person's id; a selection outside the link's list, such as -1,
// gives id 0.
int32_t shown_person(int32_t link, int32_t selected) {
  int16_t ids[kCampComuPartyMax];
  const int32_t n = campComuPersons(link, ids);
  return selected >= 0 && selected < n ? ids[selected] : 0;
}

// The whole card with the fades and places of one frame.
struct Frame {
  bool card;
  P frame_at, card_at;
  // A fade of 0 is fully shown and 255 invisible. Just names, bar and text are tested for -1 in
  // draw(); shadow, portrait and strip are passed on as they are and must stay within 0 to 255.
  int32_t names, shadow, portrait, bar, text, strip;  // fades; -1 not drawn
};

// Shared by the entrance and the steady form, which differ in the Frame they fill. It also steps
// the backdrop, card pulse and strip counters, so one call is one frame of their motion.
void draw(const Frame& fr, float x, float y, float depth, const int32_t* list, int32_t top, int32_t cursor,
          int32_t person) {
  const P o{x, y};
  // The cursor counts from the first visible row: top 3 and cursor 2 pick list[5]. The list must
  // hold that entry.
  const int32_t n = list[top + cursor];
  const int32_t r = datGetSocialLinkLevel(n);
  const bool wide = d().widescreen() != 0;
  FUN_00139DC0(depth);
  // The backdrop takes 0, 0 instead of the page's base, so it stays put if the base moves.
  h_campComuDrawScrollingBackdrop(0.0f, 0.0f, depth, 0);
  if (fr.card) {
    h_campComuDrawCardFrame(fr.frame_at.x, fr.frame_at.y, depth, n, 0);
    h_campComuDrawArcanaCard(fr.card_at.x, fr.card_at.y, depth, 0, n);
  }
  if (fr.names >= 0) h_campComuDrawDetailSemblanNames(o.x, o.y, depth, n, person, fr.names);
  // In widescreen the shade's whole base moves 158 to the right. The badge gets the same 158 as a
  // separate shift, because it applies to its quad and not to the state sprite above it.
  campDetailShade(depth, wide ? add(o.x, 158.0f) : o.x, o.y, fr.shadow);
  campDetailBadge(depth, o.x, o.y, n, fr.portrait, wide ? 158.0f : 0.0f);
  if (fr.bar >= 0) campDetailTitle(depth, o.x, o.y, datGetSocialLinkArcana(n), fr.bar);
  if (fr.text >= 0) {
    title_text(o, n, r, fr.text);
    campDetailLevel(depth, o.x, o.y, n, r, fr.text);
  }
  if (fr.names >= 0) {
    campDetailFooter(depth, o.x, o.y, fr.names);
    // The portrait wants a person id, not a row number, so shown_person translates it first.
    campDetailPortrait(depth, o.x, o.y, r, shown_person(n, person), fr.names);
  }
  campDetailTicker(depth, o.x, o.y, fr.strip);
}

}  // namespace

void campDetailShade(float depth, float px, float py, int32_t fade) {
  const P p{px, py};
  const GuestAddress tex = qz_guest_read32(kCampComuPortraitTex);
  if (!tex) return;
  // The colour has no red, green or blue, so the texture comes out as a black silhouette. Its
  // opacity is capped at 178: fades 0 to 77 all give 178, and a fade of 200 gives 55.
  const int32_t a = 255 - fade < 178 ? 255 - fade : 178;
  d().quad(depth, static_cast<uint32_t>(a), add(p.x, 374.0f), add(p.y, 109.0f), 300, 300, tex);
}

void campDetailBadge(float depth, float px, float py, int32_t link, int32_t fade, float shift) {
  const P p{px, py};
  const GuestAddress tex = qz_guest_read32(kCampComuPortraitTex);
  if (!tex) return;
  // The same texture as the shade, but white, 14 further left and 5 lower, which leaves the
  // silhouette showing as a shadow.
  d().quad(depth, 0xFFFFFF00u | static_cast<uint32_t>(255 - fade), add(add(p.x, shift), 360.0f), add(p.y, 114.0f),
           300, 300, tex);
  // The third state is tested first, so it wins over reversed. Without a portrait texture neither
  // sprite is reached.
  if (campComuThirdState(link))
    spr(p, set(9), 2, 519.0f, 135.0f, fade, depth);
  else if (campComuReversed(link))
    spr(p, set(9), 3, 519.0f, 135.0f, fade, depth);
}

void campDetailTitle(float depth, float px, float py, int32_t a, int32_t fade) {
  const P p{px, py};
  // The arcana number counts from 1: arcana 1 takes frame 0 here and frame 50 of set 1 below.
  spr(p, set(6), a - 1, 140.0f, 18.0f, fade, depth);
  spr(p, set(6), 43, 142.0f, 40.0f, fade, depth);
  spr(p, set(6), 44, 548.0f, 40.0f, fade, depth);
  spr(p, set(1), a + 49, 147.0f, 40.0f, fade, depth);
  spr(p, set(6), 45, 231.0f, 48.0f, fade, depth);
}

void campDetailLevel(float depth, float px, float py, int32_t link, int32_t rank, int32_t fade) {
  const P p{px, py};
  // Rank 0 has no help record. The test must come before the entry is chosen, since rank - 1 would
  // reach into the previous link's row.
  if (rank == 0) return;
  // Entries 0 to 9 are the ranks and 10 and 11 the two special states, which ignore the rank. Link
  // 2 at rank 4 reads at 24 * 2 + 2 * 3 = 54 bytes.
  const int32_t entry = campComuReversed(link) ? 10 : campComuThirdState(link) ? 11 : rank - 1;
  d().help(trunc(add(p.x, 129.0f)), trunc(add(p.y, 65.0f)), trunc(sub(depth, 2.0f)), white(fade), 1, 10, kHelpKind,
           help_id(kCampLinkRankHelp, 24, link, entry));
}

void campDetailFooter(float depth, float px, float py, int32_t fade) {
  const P p{px, py};
  const float at = sub(depth, 4.0f);
  const GuestAddress r13 = h_sbnefect2GetCampResource(13);
  spr(p, set(10), 0, 36.0f, 415.0f, fade, at);
  spr(p, set(10), 7, 52.0f, 415.0f, fade, at);
  spr(p, r13, 3, 561.0f, 415.0f, fade, at);
  spr(p, r13, 8, 427.0f, 415.0f, fade, at);
}

void campDetailPortrait(float depth, float px, float py, int32_t rank, int32_t person, int32_t fade) {
  const P p{px, py};
  const float at = sub(depth, 2.0f);
  spr(p, set(6), 31, 272.0f, 334.0f, fade, at);
  spr(p, set(6), 32, 607.0f, 334.0f, fade, at);
  // The two sprites above are drawn at rank 0 as well; the text needs a rank from 1 to 10 for its
  // entry.
  if (rank == 0) return;
  d().help_flags(trunc(add(p.x, 285.0f)), trunc(add(p.y, 333.0f)), trunc(at), white(fade), 1, 10, 0, kHelpKind,
                 help_id(kCampPersonRankHelp, 20, person, rank - 1));
}

void campDetailTicker(float depth, float px, float py, int32_t fade) {
  const P p{px, py};
  // The counter lives in guest memory and moves one pixel a call, from 0 to 448 and back to 0.
  int32_t c = word(kCampComuStripPos) + 1;
  if (c >= 449) c = 0;
  qz_guest_write32(kCampComuStripPos, static_cast<uint32_t>(c));
  const float at = sub(depth, 3.0f), x = add(p.x, 576.0f), fc = f(c);
  const GuestAddress s = set(8);
  d().sprite(s, 0, x, add(add(p.y, 199.0f), fc), fade, at);
  d().sprite(s, 1, x, add(p.y, fc), fade, at);
  // A second copy of both pieces follows 448 higher. At counter 448 it stands where the first copy
  // stands at counter 0, so the wrap shows no jump.
  d().sprite(s, 0, x, sub(add(add(p.y, 199.0f), fc), 448.0f), fade, at);
  d().sprite(s, 1, x, sub(add(p.y, fc), 448.0f), fade, at);
}


// Two counters drive the entrance: e the card, names, bar, text and strip, and f_ the shadow and
// portrait. Most fades fall by 51 a frame, five steps from 255 to 0. The unnamed parameter is not
// used.
void h_campComuDrawDetailEntrance(float x, float y, float depth, const int32_t* list, int32_t, int32_t top,
                                  int32_t cursor, int32_t person, int32_t e, int32_t f_) {
  Frame fr{};
  fr.card = e >= 8;
  if (e <= 12) {
    // The card first shows at e = 8 with k = 5, 220 left and 50 below its place. It moves 44 right
    // and 10 up a frame and rests from e = 13.
    const int32_t k = 13 - e;
    fr.card_at = {add(x, f(-44 * k)), add(y, f(10 * k))};
    // While it moves, the frame trails the card by 5 to the left and 10 down; at rest both share
    // one place.
    fr.frame_at = {add(fr.card_at.x, -5.0f), add(fr.card_at.y, 10.0f)};
  } else {
    fr.card_at = fr.frame_at = {x, y};
  }
  // Not drawn before e = 5, then 255, 204, 153, 102, 51 and from e = 10 on 0.
  fr.names = e < 5 ? -1 : e <= 9 ? 510 - 51 * e : 0;
  // Held at 255 up to f_ = 2, then 204 at 3 down to 51 at 6, so the shadow starts to show after
  // the portrait.
  fr.shadow = f_ <= 2 ? 255 : f_ <= 6 ? 357 - 51 * f_ : 0;
  fr.portrait = f_ <= 4 ? 255 - 51 * f_ : 0;
  fr.bar = e < 2 ? -1 : e <= 6 ? 357 - 51 * e : 0;
  // One frame behind the bar: 255 at e = 3, 51 at e = 7.
  fr.text = e < 3 ? -1 : e <= 7 ? 408 - 51 * e : 0;
  fr.strip = e <= 4 ? 255 - 51 * e : 0;
  draw(fr, x, y, depth, list, top, cursor, person);
}

void FUN_0013AFD0(float x, float y, float depth, const int32_t* list, int32_t, int32_t top, int32_t cursor,
                  int32_t person, int32_t strip_fade) {
  // Clearing the Frame sets the fades to 0, which means fully shown; just the strip's fade comes
  // from the caller.
  Frame fr{};
  fr.card = true;
  fr.card_at = fr.frame_at = {x, y};
  fr.strip = strip_fade;
  draw(fr, x, y, depth, list, top, cursor, person);
}

void h_campComuDrawCardFrame(float x, float y, float depth, int32_t link, int32_t fade) {
  const P p{x, y};
  const bool marked = campComuReversed(link) || campComuThirdState(link);
  const int32_t rgb[3] = {marked ? 85 : 1, marked ? 3 : 47, marked ? 0 : 73};
  // The fourth piece has its own tint, and it differs from the others only for a reversed or
  // third-state link.
  const int32_t last[3] = {marked ? 255 : 1, marked ? 255 : 47, marked ? 0 : 73};
  const struct {
    int32_t frame;
    float x, y;
    const int32_t* tint;
  } pieces[4] = {{22, 24.0f, 37.0f, rgb}, {23, 24.0f, 169.0f, rgb}, {22, 34.0f, 18.0f, rgb}, {23, 34.0f, 150.0f, last}};
  for (const auto& c : pieces)
    d().sprite_tint(set(6), c.frame, add(p.x, c.x), add(p.y, c.y), fade, c.tint[0], c.tint[1], c.tint[2], depth);
  const int32_t r = datGetSocialLinkLevel(link);
  // Rank 10 has a sprite of its own. Other ranks take a label and a digit, where frame 11 is the
  // digit 0: rank 4 draws frame 15.
  if (r == 10) {
    spr(p, set(1), 46, 51.0f, 23.0f, fade, depth);
  } else {
    spr(p, set(1), 44, 42.0f, 23.0f, fade, depth);
    spr(p, H_Maestro_001120a0(1), 11 + r, 105.0f, 24.0f, fade, depth);
  }
}

void h_campComuDrawArcanaCard(float x, float y, float depth, int32_t fade, int32_t link) {
  int32_t c = word(kCampComuCardPulse) + 1;
  if (c >= 20) c = 0;
  // The pulse is stored before the texture test, so it keeps running while no card can be drawn.
  qz_guest_write32(kCampComuCardPulse, static_cast<uint32_t>(c));
  const GuestAddress tex = qz_guest_read32(kCampComuArcanaTex);
  if (!tex) return;
  const P p{x, y};
  // Up and down again over 20 frames. The dim value is 127 at count 0, 191 at 5, 255 at 10 and 139
  // at 19.
  const int32_t pulse = c <= 10 ? c : 20 - c;
  const int32_t dim = 127 + (128 * pulse) / 10;
  const bool wide = d().widescreen() != 0;
  const uint32_t colour = 0xFFFFFF00u | static_cast<uint32_t>(255 - fade);
  // Draws 98 by 126 texels starting at texel (1, 1); mode 2 turns the card upside down and mode 0
  // leaves it upright.
  auto card = [&](int32_t mode, float cx) {
    d().texel_quad(mode, depth, colour, add(p.x, cx), add(p.y, 43.0f), 1.0f, 1.0f, 98, 126, tex);
  };
  auto dimmed = [&](GuestAddress s, int32_t frame, float dx, float dy) {
    d().sprite_dim(s, frame, add(p.x, dx), add(p.y, dy), fade, dim, depth);
  };
  if (campComuThirdState(link)) {
    card(0, 28.0f);
    spr(p, set(9), 0, 15.0f, 33.0f, fade, depth);
    spr(p, set(6), 40, 26.0f, 148.0f, fade, depth);
  } else if (campComuReversed(link)) {
    // Only the reversed card's overlays use the pulse. Its widescreen offset is also its own, 37.5
    // against 53.5 for an upright card.
    card(2, wide ? 37.5f : 28.0f);
    dimmed(set(6), 41, 24.0f, 37.0f);
    dimmed(set(6), 42, 24.0f, 169.0f);
    dimmed(set(7), 0, wide ? -2.25f : -12.0f, -9.0f);
    spr(p, set(6), 39, 26.0f, 148.0f, fade, depth);
  } else {
    card(0, wide ? 53.5f : 28.0f);
  }
}

void h_campComuDrawDetailSemblanNames(float x, float y, float depth, int32_t link, int32_t selected, int32_t fade) {
  int16_t ids[kCampComuPartyMax];
  const int32_t n = campComuPersons(link, ids);
  for (int32_t i = 0; i < n; ++i) {
    // Rows are 24 apart from 196, so the third person stands at 244 below the base.
    const float row = add(y, f(196 + 24 * i));
    char text[256];
    std::memset(text, 0, sizeof text);
    // A person without a name leaves the buffer empty, and the row's sprites are drawn all the
    // same.
    if (const char* name = d().full_name(ids[i])) qzpf_sprintf(text, "%s", 0, name);
    int32_t style = 10;
    // A selection that matches no row, such as -1, leaves the whole list in the unselected style.
    if (i == selected) {
      d().sprite(set(6), 27, add(x, 262.0f), sub(row, 7.0f), fade, depth);
      d().sprite(set(6), 29, add(x, 35.0f), row, fade, depth);
      style = 6;
    } else {
      d().sprite(set(6), 25, add(x, 35.0f), row, fade, depth);
    }
    d().text(f(trunc(x) + 56), f(trunc(y) + 196 + 24 * i), 100.0f, white(fade), style, 1, text, 16);
  }
}

// Sets the render states the page draws with and does not restore them, which is why draw() calls
// it first.
void FUN_00139DC0(float depth) {
  const CampComuDrawServices& s = d();
  for (const auto& [state, value] : {std::pair<uint32_t, uint32_t>{6, 1}, {7, 2}, {8, 1}, {9, 1}, {12, 1}, {11, 6},
                                     {10, 5}, {2, 4}})
    s.render_state(state, value);
  s.gs_state(2, 68);
  s.gs_state(3, 464891);
  // The corners span the lower right of the picture, from 319 to 640 across and 328 to 448 down.
  const float xy[3][2] = {{319.0f, 448.0f}, {640.0f, 328.0f}, {640.0f, 448.0f}};
  s.triangle(xy, sub(s.near_z(), sub(depth, 1.0f)), s.recip_near());
}

// The base position arrives as two floats here, not as the one 64-bit pair of the signature strings.
QZ_NATIVE_NOSIG(0x138EE0, h_campComuDrawCardFrame);
QZ_NATIVE_NOSIG(0x1392D0, h_campComuDrawArcanaCard);
QZ_NATIVE_NOSIG(0x139660, h_campComuDrawDetailSemblanNames);
QZ_NATIVE_NOSIG(0x139DC0, FUN_00139DC0);
QZ_NATIVE_NOSIG(0x139FC0, h_campComuDrawDetailEntrance);
QZ_NATIVE_NOSIG(0x13AFD0, FUN_0013AFD0);
