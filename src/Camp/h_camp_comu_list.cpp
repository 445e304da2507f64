// The social-link screen's list page: the heading, the strip of card backs, the scrolling backdrop,
// up to five link rows with their card thumbnails and the cursor highlight, the scroll bar, the
// header strip and the footer; its entrance frame by frame and its steady form. Everything is drawn
// as one-shot sprites, quads and texts.
#include <cstring>

#include "Camp/h_camp.h"
#include "Camp/camp_status.h"
#include "Kernel/accessors.h"
#include "Kernel/main.h"
#include "Main/dat.h"
#include "Main/g_data_comu.h"
#include "Presentation/camp_resources.h"
#include "Presentation/presentation.h"
#include "Presentation/spr_set.h"
#include "Text/fr_font_draw.h"
#include "Text/text.h"
#include "platform/gl/gs_render_state.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/settings/jq_platform.h"
#include "sg/sg.h"

namespace {

// The fade is cut to eight bits, so 256 would act like 0; callers keep it within 0 to 255.
void own_sprite(GuestAddress set, int32_t frame, float x, float y, int32_t fade, float depth) {
  func_001159f0(0, set, frame, x, y, static_cast<uint8_t>(fade), depth);
}
// Makes a sprite, fills it, draws it once and frees it in the same call, so no handle outlives it.
// When no sprite can be made, nothing is drawn.
void own_scaled(GuestAddress set, int32_t frame, float x, float y, int32_t fade, uint16_t sx, uint16_t sy,
                float depth) {
  const GuestAddress a = campD8MakeSprite(0, set, frame);
  if (!a) return;
  CampD8Sprite* s = qz_guest_ptr<CampD8Sprite>(a);
  s->x = x, s->y = y;
  s->fade = static_cast<uint8_t>(fade);
  s->scaleX = sx, s->scaleY = sy;
  s->depth = depth;
  campD8SetSprite(a, 1);
  maestroSpriteFree(a);
}
void own_dim(GuestAddress set, int32_t frame, float x, float y, int32_t fade, int32_t dim, float depth) {
  func_00115ad0(0, set, frame, x, y, static_cast<uint8_t>(fade), static_cast<uint8_t>(dim), depth);
}
void own_tint(GuestAddress set, int32_t frame, float x, float y, int32_t fade, int32_t r, int32_t g, int32_t b,
              float depth) {
  func_00115bc0(0, set, frame, x, y, static_cast<uint8_t>(fade), static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                static_cast<uint8_t>(b), depth);
}
void own_render_state(uint32_t state, uint32_t value) { kwln::set_render_state(state, value); }
void own_triangle(const float (&xy)[3][2], float z, float recip_z) {
  // The block handle is kept between calls, so the same vertex block can serve every frame.
  static GuestAddress block = 0;
  SgIm2DVertex* v = kwln::im2d_vertex_block(&block, 3);
  if (!v) return;
  for (int i = 0; i < 3; ++i) {
    // Clearing the vertex first leaves the fields not set below, such as its colour, at zero.
    v[i] = {};
    v[i].x = xy[i][0];
    v[i].y = xy[i][1];
    v[i].z = z;
    v[i].recipZ = recip_z;
  }
  // Must come before the draw, since a texture left set by an earlier one would otherwise be used.
  kwln::set_render_state(1, 0);  // no texture raster
  kwln::im2d_render_primitive(kSgPrimTriStrip, v, 3);
}
float own_recip_near() {
  // Mend: without a main camera there is no near plane to read; the reciprocal stays 0.
  const auto* camera = static_cast<const uint8_t*>(kwlnGetMainCamera());
  if (!camera) return 0.0f;
  float near_clip;
  std::memcpy(&near_clip, camera + kSgCameraNearClip, sizeof near_clip);
  return qzpc_ee_div(1.0f, near_clip);
}

// The entries are matched by position, so their order must follow the fields of
// CampComuDrawServices.
const CampComuDrawServices kOwn = {own_sprite,
                                   own_scaled,
                                   own_dim,
                                   own_tint,
                                   func_001140d0,
                                   func_00114e70,
                                   frFontDrawText,
                                   frFontDrawTextSpaced,
                                   nmHelpMessageDraw,
                                   nmHelpMessageDrawWithFlags,
                                   jqws_active,
                                   datSemblanGetFullName,
                                   own_render_state,
                                   SgpGsRenderStateSet,
                                   own_triangle,
                                   kwln::near_screen_z,
                                   own_recip_near};

// The scroll bar keeps this depth whatever depth the page is drawn at.
constexpr float kScrollDepth = 99.0f;
constexpr int32_t kSlots = 5;
// Equals the distance between the two backdrop copies, 1006 + 100; change both together or the
// loop will jump.
constexpr int32_t kBackdropLoop = 1106;

float f(int32_t v) { return static_cast<float>(v); }
float add(float a, float b) { return qzpc_ee_add(a, b); }
GuestAddress set(int32_t n) { return campComuSet(n); }
// Subtracted from an x position, so widescreen puts the backdrop and header 78 further right.
int32_t d_offset() { return campComuDraw().widescreen() ? 22 : 100; }
// Falls from 255 at frame 0 through 127 at 5 to 25 at 9 and 0 at 10. Past 10 the negative value
// would wrap (frame 11 gives 231), so callers use it up to frame 9.
int32_t entrance_fade(int32_t c) { return static_cast<uint8_t>((2550 - 255 * c) / 10); }
int32_t backdrop_scroll() { return static_cast<int32_t>(qz_guest_read32(kCampComuBackdropScroll)); }
void set_backdrop_scroll(int32_t v) { qz_guest_write32(kCampComuBackdropScroll, static_cast<uint32_t>(v)); }

// The first slot of the rows: 2 for one or two links, 1 for three, 0 for more.
int32_t first_slot(int32_t count) { return count <= 2 ? 2 : count == 3 ? 1 : 0; }
// Slots are 64 apart from 49: slot 2, the middle one, lies at 177.
float slot_y(float y, int32_t s) { return add(y, f(64 * s + 49)); }

void heading(float depth) { campComuDraw().sprite(set(2), 0, 55.0f, 36.0f, 0, depth); }

void scroll_bar(float x, float y, int32_t count, int32_t top, int32_t fade, bool marks_twice) {
  const CampComuDrawServices& d = campComuDraw();
  // The thumb travels 59 pixels over count - 5 steps: with 9 links, top 2 gives 118 / 4 = 29 and
  // the last top, 4, gives 59. Up to five links it stays at 0, which also keeps the divisor from
  // being 0.
  const float t = count >= 6 ? f(top * 59 / (count - 5)) : 0.0f;
  d.sprite(set(2), 11, add(x, 600.0f), add(y, 308.0f), fade, kScrollDepth);
  d.sprite(set(2), 12, add(x, 600.0f), add(y, 402.0f), fade, kScrollDepth);
  d.sprite(set(2), 10, add(x, 597.0f), add(add(y, 311.0f), t), fade, kScrollDepth);
  // The entrance draws the two marks twice, the steady page once.
  for (int i = 0; i < (marks_twice ? 2 : 1); ++i) {
    d.sprite(set(2), 8, add(x, 598.0f), add(add(y, 318.0f), t), fade, kScrollDepth);
    d.sprite(set(2), 9, add(x, 598.0f), add(add(y, 331.0f), t), fade, kScrollDepth);
  }
}

void header_strip(float shift, int32_t fade, float depth) {
  campComuDraw().sprite(set(0), 0, add(f(389 - d_offset()), shift), -33.0f, fade, depth);
}

// One row with the highlight before it when selected, then its thumbnail.
void row(float x, float y, float depth, int32_t link, bool selected, int32_t fade) {
  if (selected) campComuDraw().sprite(set(2), 14, x, add(y, 24.0f), fade, depth);
  h_campComuDrawLinkRow(x, y, depth, link, selected, fade);
  // The two zeros fill parameters that the thumbnail code leaves unnamed and unused.
  h_campComuDrawLinkRowPortrait(x, y, depth, link, 0, 0, fade);
}

// The fade reaches just the card backs; rows, scroll bar, header and footer are drawn with fade 0.
void steady_page(float x, float y, float depth, const int32_t* list, int32_t count, int32_t top, int32_t cursor,
                 int32_t fade) {
  heading(depth);
  // All five card backs are drawn whatever the count, so short lists still show a full strip.
  for (int32_t k = 0; k < kSlots; ++k) campListCardBack(x, slot_y(y, k), depth, 4096, fade);
  h_campComuDrawScrollingBackdrop(x, y, depth, 0);
  if (count > 0) {
    const int32_t first = first_slot(count);
    // The loop is bounded by count alone, so top must leave enough links after it: with 8 links
    // top may be at most 3, or list[top + i] would pass the end.
    for (int32_t i = 0; i < count && i < kSlots; ++i)
      row(x, slot_y(y, first + i), depth, list[top + i], i == cursor, 0);
    scroll_bar(x, y, count, top, 0, false);
  }
  header_strip(0.0f, 0, depth);
  campListFooter(depth);
}

}  // namespace

// A card back over its row position: 24 lower; a y-scale of 0 leaves it unscaled.
void campListCardBack(float x, float y, float depth, uint16_t scale_y, int32_t fade) {
  campComuDraw().sprite_scaled(set(2), 13, x, add(y, 24.0f), fade, 0, scale_y, depth);
}

// Takes no base and no fade, so it stands still; the list's entrance does not draw it.
void campListFooter(float depth) {
  const CampComuDrawServices& d = campComuDraw();
  const GuestAddress r13 = h_sbnefect2GetCampResource(13);
  d.sprite(set(10), 0, 36.0f, 415.0f, 0, depth);
  d.sprite(set(10), 6, 52.0f, 415.0f, 0, depth);
  d.sprite(r13, 1, 465.0f, 415.0f, 0, depth);
  d.sprite(r13, 3, 561.0f, 415.0f, 0, depth);
}


static const CampComuDrawServices* sDraw = &kOwn;
const CampComuDrawServices& campComuDraw() { return *sDraw; }
// Only the address is kept, so a table passed in must live as long as it is in use. Null brings
// back the built-in table, and sDraw is therefore never null.
void h_campUseComuDrawServices(const CampComuDrawServices* services) { sDraw = services ? services : &kOwn; }

void h_campComuDrawScrollingBackdrop(float x, float y, float depth, int32_t fade) {
  const CampComuDrawServices& d = campComuDraw();
  // The scroll is zero or negative and moves the backdrop up one pixel a call. Both the list and
  // the detail card call this, so they share one position.
  const float s = f(backdrop_scroll());
  const float bx = add(x, f(318 - d_offset()));
  const float by = add(y, 20.0f);
  d.sprite(set(0), 1, bx, add(by, s), fade, depth);
  // The second copy hangs 1106 below the first and fills in as the first leaves at the top.
  d.sprite(set(0), 1, bx, add(add(by, add(s, 1006.0f)), 100.0f), fade, depth);
  const int32_t v = backdrop_scroll();
  // At -1106 the second copy stands where the first stood at 0, so the next step is -1: 0 itself
  // would show the same picture twice.
  set_backdrop_scroll(v == -kBackdropLoop ? -1 : v - 1);
}

void h_campComuDrawLinkRow(float x, float y, float depth, int32_t link, int32_t selected, int32_t fade) {
  const CampComuDrawServices& d = campComuDraw();
  const int32_t r = datGetSocialLinkLevel(link);
  const int32_t a = datGetSocialLinkArcana(link);
  const bool sel = selected != 0, top_rank = r == 10;
  if (!top_rank) {
    d.sprite(set(1), sel ? 44 : 45, add(x, 84.0f), add(y, 34.0f), fade, depth);
    // Frame 11 is the digit 0, so rank 3 takes frame 14. The selected row takes its digits from
    // another font set.
    d.sprite(H_Maestro_001120a0(sel ? 1 : 2), r + 11, add(x, 146.0f), add(y, 35.0f), fade, depth);
  } else {
    d.sprite(set(1), 46, add(x, 87.0f), add(y, 29.0f), fade, depth);
  }
  if (sel || top_rank)
    d.sprite(set(1), 47, add(x, 83.0f), add(y, 47.0f), fade, depth);
  else
    d.sprite_tint(set(1), 48, add(x, 83.0f), add(y, 47.0f), fade, 79, 164, 255, depth);
  // Each arcana has two neighbouring frames: arcana 3 uses 4 when plain and 5 when selected or at
  // rank 10.
  d.sprite(set(1), sel || top_rank ? 2 * a - 1 : 2 * a - 2, add(x, 84.0f), add(y, 46.0f), fade, depth);
  // Choice: a rank without a title in the game data draws no title text.
  if (const char* title = h_campGetSocialLinkTitle(link, r)) {
    char text[256];
    std::memset(text, 0, sizeof text);
    qzpf_sprintf(text, "%s", 0, title);
    // The base is cut to whole pixels before the offset, so the text does not land between pixels.
    d.text_spaced(f(qzpc_ee_ftoi(x) + 173), f(qzpc_ee_ftoi(y) + 55), 100.0f, 0xFFFFFF00u | (255 - fade),
                  sel ? 6 : 10, 1, text, 16, -1);
  }
  // This and the reversed case return early: their one sprite takes the place of the rank marks,
  // so anything drawn for all rows must come before here.
  if (campComuThirdState(link)) {
    d.sprite(set(2), sel ? 16 : 6, add(x, 165.0f), add(y, 34.0f), fade, depth);
    return;
  }
  if (campComuReversed(link)) {
    d.sprite(set(2), sel ? 15 : 5, add(x, 165.0f), add(y, 34.0f), fade, depth);
    return;
  }
  d.sprite(set(2), sel ? 18 : 17, add(x, 165.0f), add(y, 34.0f), fade, depth);
  // One mark for each rank, 17 apart: rank 3 draws at 174, 191 and 208, rank 0 draws none.
  for (int32_t i = 0; i < r; ++i)
    d.sprite(set(2), sel || top_rank ? 20 : 19, add(x, f(174 + 17 * i)), add(y, 37.0f), fade, depth);
}

void h_campComuDrawLinkRowPortrait(float x, float y, float depth, int32_t link, int32_t, int32_t, int32_t fade) {
  const CampComuDrawServices& d = campComuDraw();
  const int32_t a = datGetSocialLinkArcana(link);
  // Texture handles are 4 bytes each and arcana count from 1. A number outside the table gives 0
  // instead of reading past it.
  const GuestAddress tex = a >= 1 && a <= kCampComuCards ? qz_guest_read32(kCampComuCardThumbs + 4 * (a - 1)) : 0;
  // Without a texture the frame sprite is left out too.
  if (tex == 0) return;
  const bool wide = d.widescreen() != 0;
  const bool reversed = campComuReversed(link);
  // Choice: the thumbnail is its texture's 64 x 64 texels from (0, 0), upright or upside down.
  d.texel_quad(reversed ? 2 : 0, depth, 0xFFFFFF00u | (255 - fade), add(x, wide ? 52.0f : 24.0f), add(y, 23.0f),
               0.0f, 0.0f, 64, 64, tex);
  // One frame at most is drawn: the third state wins over reversed, and reversed over rank 10.
  if (campComuThirdState(link))
    d.sprite(set(5), 0, add(x, 10.0f), add(y, 5.0f), fade, depth);
  else if (reversed)
    d.sprite(set(4), 0, add(x, wide ? 22.75f : 17.0f), add(y, 10.0f), fade, depth);
  else if (datGetSocialLinkLevel(link) == 10)
    d.sprite(set(3), 0, add(x, 17.0f), add(y, 10.0f), fade, depth);
}

void h_campComuDrawLinkListEntrance(float x, float y, float depth, const int32_t* list, int32_t count, int32_t top,
                                    int32_t cursor, int32_t c) {
  const CampComuDrawServices& d = campComuDraw();
  heading(depth);
  for (int32_t k = 0; k < kSlots; ++k) {
    // Slot k starts three frames after the one above it and takes eight frames: slot 0 runs from
    // frame 0 to its rest at 8, slot 4 from 12 to 20.
    const int32_t j = c - 3 * k;
    if (c >= 23 || j >= 8)
      campListCardBack(x, slot_y(y, k), depth, 4096, 0);
    else if (j >= 0)
      campListCardBack(0.0f, add(y, f(64 * k + 249 - 25 * j)), depth, static_cast<uint16_t>(512 * j), 0);
  }
  // The backdrop slides in 64 a frame. At frame 10 it would reach 318 - d_offset(), just where the
  // scrolling form puts it for x = 0, so the change of form is not seen.
  if (c <= 9) {
    d.sprite_scaled(set(0), 1, f(64 * c - 322 - d_offset()), 20.0f, entrance_fade(c), 8000, 8000, depth);
    // Scrolling has to begin at 0, because the slide uses the height 20 that the scrolling form
    // has at 0.
    set_backdrop_scroll(0);
  } else {
    h_campComuDrawScrollingBackdrop(x, y, depth, 0);
  }
  if (count > 0) {
    const int32_t first = first_slot(count);
    for (int32_t i = 0; i < count && i < kSlots; ++i) {
      // The delay follows the slot, not the row: slot 0 appears at frame 9, slot 4 at 21, and a
      // single link, in slot 2, at 15. The fade then runs from 223 at m = 0 to 31 at m = 6 and is
      // 0 after that.
      const int32_t s = first + i, m = c - 3 * s - 9;
      if (m < 0) continue;
      row(x, slot_y(y, s), depth, list[top + i], i == cursor, m <= 6 ? 255 * (7 - m) / 8 : 0);
    }
    scroll_bar(x, y, count, top, c <= 9 ? entrance_fade(c) : 0, true);
  }
  // The header comes from 640 to the left, 64 a frame, and is in place at frame 10.
  header_strip(c <= 9 ? f(64 * c - 640) : 0.0f, c <= 9 ? entrance_fade(c) : 0, depth);
}

void h_campComuDrawLinkListSteady(float x, float y, float depth, const int32_t* list, int32_t count, int32_t top,
                                  int32_t cursor, int32_t fade) {
  steady_page(x, y, depth, list, count, top, cursor, fade);
}

// The same picture as the steady form; the dispatcher uses it for phase 2.
void FUN_001387b0(float x, float y, float depth, const int32_t* list, int32_t count, int32_t top, int32_t cursor,
                  int32_t fade) {
  steady_page(x, y, depth, list, count, top, cursor, fade);
}

// Only the entrance, phase 0, looks at the frame counter. A phase other than 0, 1 or 2 draws
// nothing.
void h_campComuDrawLinkList(int32_t phase, float x, float y, float depth, const int32_t* list, int32_t count,
                            int32_t top, int32_t cursor, int32_t frame) {
  if (phase == 0)
    h_campComuDrawLinkListEntrance(x, y, depth, list, count, top, cursor, frame);
  else if (phase == 1)
    h_campComuDrawLinkListSteady(x, y, depth, list, count, top, cursor, 0);
  else if (phase == 2)
    FUN_001387b0(x, y, depth, list, count, top, cursor, 0);
}

// The frame counter becomes the entrance's e and the detail counter its f_. Phase 1 needs neither,
// and other phases draw nothing.
void h_campComuDrawLinkDetail(int32_t phase, float x, float y, float depth, const int32_t* list, int32_t top,
                              int32_t cursor, int32_t person, int32_t frame, int32_t detail) {
  if (phase == 0)
    h_campComuDrawDetailEntrance(x, y, depth, list, 0, top, cursor, person, frame, detail);
  else if (phase == 1)
    FUN_0013AFD0(x, y, depth, list, 0, top, cursor, person, 0);
}

// The base position arrives as two floats here, not as the one 64-bit pair of the signature strings.
QZ_NATIVE_NOSIG(0x136820, h_campComuDrawLinkList);
QZ_NATIVE_NOSIG(0x1368A0, h_campComuDrawScrollingBackdrop);
QZ_NATIVE_NOSIG(0x136A10, h_campComuDrawLinkRow);
QZ_NATIVE_NOSIG(0x137300, h_campComuDrawLinkRowPortrait);
QZ_NATIVE_NOSIG(0x137580, h_campComuDrawLinkListEntrance);
QZ_NATIVE_NOSIG(0x1380E0, h_campComuDrawLinkListSteady);
QZ_NATIVE_NOSIG(0x1387B0, FUN_001387b0);
QZ_NATIVE_NOSIG(0x138E80, h_campComuDrawLinkDetail);
