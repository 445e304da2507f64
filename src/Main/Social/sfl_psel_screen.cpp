// Semblan selection screen (see sfl_psel.h): opening over the incoming and stock Semblans, the
// list with its cursor, preview and release question, the fades and layout of every frame, the
// close, and the draw of the rows and fixed pieces.
#include <cstring>

#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/h_pad.h"
#include "Kernel/h_snd.h"
#include "Kernel/main.h"
#include "Kernel/process.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/Battle/Result/bp_ifont.h"
#include "Main/Social/sfl_psel.h"
#include "Main/Social/sfl_res.h"
#include "Main/Social/sfl_semblan.h"
#include "Main/dat.h"
#include "Text/fr_font.h"
#include "Text/fr_font_draw.h"
#include "Text/fr_text_list.h"
#include "Text/text.h"
#include "platform/gl/gs_render_state.h"
#include "platform/runtime/ee_float.h"

namespace {

// Runs the list in which the player gives up Semblans until the rest fit the hero's stock. Opening
// collects the entries and builds the rows; after that sflPselRunScreen advances the fades, runs
// the state machine and lays out the quads that sflPselDrawList submits. State 0 is the list, or
// the preview while subState is not 0; 1 and 2 ask the release question, 3 shows the result, 6
// waits for the overlay to close and 5 is the end. List positions reach entries through the order
// array, so a release closes the gap there while entry indices stay valid.
constexpr const char* kSource = "Main/Social/sfl_psel";
constexpr int kOpenLine = 5, kDigitsLine = 6;
constexpr uint32_t kLayer = 40;
constexpr int32_t kHero = 1;
// Frames of the Semblan-change set.
constexpr int32_t kHeadingFrames[2] = {49, 50}, kGuideFrames[2] = {56, 57}, kCountBoxFrame = 51;
// The upper and middle scroll pieces share frame 30. The digits 0 to 9 must be ten consecutive
// frames from 39, because the code adds the digit to this number.
constexpr int32_t kScrollFrames[3] = {30, 30, 31}, kThumbFrame = 29, kDigitFrame = 39;
constexpr int32_t kCapCursorL = 27, kCapIncomingL = 35, kCapL = 33, kCapCursorR = 28, kCapIncomingR = 36,
                  kCapR = 34, kMarkerCursor = 24, kMarkerIncomingCursor = 59, kMarker = 23, kBadge = 37,
                  kLevelCursor = 26, kLevel = 25;
// Row pieces.
enum { kLeft, kMiddle, kRight, kMarkerQ, kArcana, kBadgeQ, kLevelLabel, kLevelDigits };
// The prompt row sits one place past the list rows, so loops over the eight list rows leave it
// alone.
constexpr int32_t kPromptRow = kSflPselRows;
// Messages and the choice of the message file open in the current window.
constexpr int32_t kMsgQuestion = 46, kMsgReleased = 47, kChoiceYesNo = 48;
constexpr int32_t kCueMove = 0, kCueDecide = 1, kCueBack = 2;
constexpr uint16_t kFontBit1 = 0x2, kFontBit2 = 0x4;
constexpr uint8_t kNameFont = 1, kNameCursorCode = 6, kNameCode = 0;
constexpr int32_t kNameWidthScale = 120;
constexpr int32_t kListFadeFrames = 6, kPromptFadeFrames = 3;
// The blend and test values belong together in pairs and are switched as such by blend().
constexpr uint32_t kBlendAlpha = 0x44, kTestAlpha = 0x717FB, kBlendAdd = 0x48, kTestAdd = 0x71801;
constexpr int32_t kGsBlend = 2, kGsTest = 3;
constexpr uint32_t kRsTextureRaster = 1;

void triangle(SgIm2DVertex* v, int32_t n, int32_t a, int32_t b, int32_t c) { kwln::im2d_render_triangle(v, n, a, b, c); }
void cue(int32_t n) { sdkSndStartStream(0, 0, 0, n); }
const HPadRecord* pad() { return qz_guest_ptr<HPadRecord>(kwln::kPads); }
GuestAddress text_create(const char* text, uint8_t font, uint8_t code) {
  return frFontCreateTextList(text ? qz_h2g(text) : 0, font, code, 0, 0);
}

// The entries are matched to the fields of SflPselCalls by position. Several neighbours have the
// same signature, so a swapped pair would still compile.
const SflPselCalls kOwn = {pad,
                           cue,
                           nmMesWindowRequestCurrentMessage,
                           nmMesWindowQueueCurrentChoice,
                           nmMesWindowUpdateCurrent,
                           nmMesWindowCurrentOpenState,
                           nmMesWindowCloseCurrent,
                           nmMesWindowLatchChoice,
                           nmMesWindowGetCurrentChoice,
                           nmMesWindowSetCurrentString,
                           sflSemblanLoad,
                           sflSemblanIsLoading,
                           sflSemblanIsTransitioning,
                           sflSemblanStartExitTransition,
                           sflSemblanSetSemblan,
                           sflSemblanDestroy,
                           bpListUpdate,
                           text_create,
                           frFontSetLinePosition,
                           frFontSetListColor,
                           frFontSetListDepth,
                           frFontDrawListEx,
                           frFontListReleaseWhenFaded,
                           frFontSetFlagBits,
                           frFontClearFlagBits,
                           kwln::set_render_state,
                           SgpGsRenderStateSet,
                           triangle};
const SflPselCalls* sCalls = &kOwn;
const SflPselCalls& c() { return *sCalls; }

float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float add(float a, float b) { return qzpc_ee_add(a, b); }
float div(float a, float b) { return qzpc_ee_div(a, b); }

const BpTexFrame* frame(int32_t n) { return sflPselFrame(n); }
float frame_w(int32_t n) { return sflPselFrameWidth(n); }
float frame_h(int32_t n) { return sflPselFrameHeight(n); }
// A quad shows a frame (raster, texture coordinates) at the depth of the screen's layer.
void set_frame(BpQuad* q, int32_t n) {
  // A missing frame leaves the quad's old picture in place, but the depth is set either way.
  if (const BpTexFrame* f = frame(n)) bpTexSetQuadFrame(q, f);
  bpTexSetQuadDepth(q, func_0021ea00(kLayer));
}
void place(BpQuad* q, float x, float y, float w, float h, uint8_t alpha, const uint8_t* rgb = nullptr) {
  const BpRect r = {x, y, w, h};
  bpTexSetQuadRect(q, &r);
  const uint8_t white[3] = {255, 255, 255};
  // Without a colour the quad is tinted white, so just the alpha varies.
  if (!rgb) rgb = white;
  const uint8_t rgba[4] = {rgb[0], rgb[1], rgb[2], alpha};
  bpTexSetQuadColor(q, rgba);
}
uint8_t alpha_of(float factor) { return static_cast<uint8_t>(qzpc_ee_ftoi(factor * 255.0f)); }

// Takes a list position, not an entry index. Once position 1 of four has been released, order
// begins 0, 2, 3, and position 1 leads to entry 2.
const SflPselEntry& entry_at(const SflPselWork* w, int32_t pos) { return w->entries[w->order[pos]]; }

// The frames a row's pieces show, from its entry and whether it is the cursor row (the prompt
// row never is).
struct RowFrames {
  int32_t left, right, marker, arcana, level;
  bool incoming, cursor;
};
// Building, layout and drawing each call this with the same entry and cursor state, so texture
// coordinates, sizes and textures agree. An incoming entry under the cursor gives caps 27 and 28
// and marker 59; away from the cursor it gives 35, 36 and 23.
RowFrames frames_of(const SflPselEntry& e, bool cursor) {
  RowFrames f{};
  f.cursor = cursor;
  f.incoming = e.flags & kSflPselIncoming;
  f.left = cursor ? kCapCursorL : f.incoming ? kCapIncomingL : kCapL;
  f.right = cursor ? kCapCursorR : f.incoming ? kCapIncomingR : kCapR;
  f.marker = cursor ? (f.incoming ? kMarkerIncomingCursor : kMarkerCursor) : kMarker;
  f.arcana = sflPselGetArcanaFrame(e.arcana);
  f.level = cursor ? kLevelCursor : kLevel;
  return f;
}
// Row r's entry (the prompt row's is the prompt entry) and whether it is the cursor row.
const SflPselEntry& row_entry(const SflPselWork* w, int32_t r) {
  // promptEntry is an index into entries and not a list position. The prompt row can therefore go
  // on showing a released Semblan while it fades out, after order has closed over it.
  return r == kPromptRow ? w->entries[w->promptEntry] : entry_at(w, w->list.top + r);
}
bool row_cursor(const SflPselWork* w, int32_t r) { return r != kPromptRow && w->list.top + r == w->list.cursor; }

// Clearing the handle makes a second call on the same row do nothing.
void release_text(SflPselRow* row) {
  if (row->text) c().text_release(row->text);
  row->text = 0;
}

// The name text and quads of row `r` for entry `e`; `cursor` marks the cursor row.
void build_row(SflPselWork* w, int32_t r, const SflPselEntry& e, bool cursor) {
  SflPselRow* row = &w->rows[r];
  // The old text goes first, because the handle is overwritten below and could not be released
  // afterwards.
  release_text(row);
  c().font_set(kFontBit1);
  c().font_clear(kFontBit2);
  // The width scale is a shared font setting that applies while the text is created. It is put
  // back to 0 right after, so that it does not reach other texts.
  qz_guest_write32(kFrWidthScale, kNameWidthScale);
  row->text = c().text_create(datSemblanGetRow(e.semblanId), kNameFont, cursor ? kNameCursorCode : kNameCode);
  qz_guest_write32(kFrWidthScale, 0);
  if (row->text) c().text_depth(row->text, func_0021ea00(kLayer));
  const RowFrames f = frames_of(e, cursor);
  set_frame(&row->quads[kLeft], f.left);
  // The stretched middle reuses the picture of the left cap.
  set_frame(&row->quads[kMiddle], f.left);
  set_frame(&row->quads[kRight], f.right);
  set_frame(&row->quads[kMarkerQ], f.marker);
  set_frame(&row->quads[kArcana], f.arcana);
  // Rows without an incoming entry keep whatever the badge quad held before; draw_row skips the
  // badge for them.
  if (f.incoming) set_frame(&row->quads[kBadgeQ], kBadge);
  set_frame(&row->quads[kLevelLabel], f.level);
  // The last argument picks the digit style, 1 for the cursor row and 2 otherwise. lay_out_row and
  // draw_row must pass the same choice.
  bpIFontSetNumber(&row->quads[kLevelDigits], 2, e.level, cursor ? 1 : 2);
}

// Digits of `value` into two quads (frame 39 + d); the count of digits shown.
int32_t set_digits(BpQuad* quads, int32_t value) {
  if (value < 0 || value > 99) {
    Q_Assert(kSource, kDigitsLine);
    value = value < 0 ? 0 : 99;  // Mend: a number beyond its field shows clamped, not past the digit frames.
  }
  const int32_t n = value >= 10 ? 2 : 1;
  // Units go into the first quad and tens into the second: 12 puts frame 41 in quads[0] and frame
  // 40 in quads[1]. lay_out_digits and draw_digits rely on this order.
  set_frame(&quads[0], kDigitFrame + value % 10);
  if (n == 2) set_frame(&quads[1], kDigitFrame + value / 10);
  return n;
}

void build_rows(SflPselWork* w) {
  for (int32_t r = 0; r < w->visibleRows; ++r) {
    const int32_t pos = w->list.top + r;
    if (pos >= w->displayCount) break;
    build_row(w, r, entry_at(w, pos), pos == w->list.cursor);
  }
  // The extra one stands for the equipped Semblan, which sflPselOpen leaves out of the list
  // although it takes up stock. Eleven listed entries show as 12.
  set_digits(w->countDigits, w->displayCount + 1);
  set_digits(w->capacityDigits, w->capacity);
}

void build_texts_and_rows(SflPselWork* w) {
  // Clears all eight rows and not just the visible ones, since build_rows touches only the rows it
  // fills. After a release shortens the list, the text of the dropped last row would otherwise
  // remain.
  for (int32_t r = 0; r < kSflPselRows; ++r) release_text(&w->rows[r]);
  build_rows(w);
}

// Direction 1 fades in and 0 fades out. At counter 2 of 6 the factor is one third going in and two
// thirds going out.
void fade(float* factor, int32_t* counter, int32_t direction, int32_t frames) {
  const float t = div(static_cast<float>(*counter), static_cast<float>(frames));
  *factor = direction ? t : sub(1.0f, t);
}

// The factor itself is left alone until the next sflPselRunScreen, which counts first. A fade in
// therefore begins at one sixth and a fade out at five sixths, whatever the factor was before.
void start_list_fade(SflPselWork* w, int32_t direction) {
  w->listFadeCounter = 0;
  w->listFadeDirection = direction;
  w->flags |= kSflPselListFade;
}
void start_prompt_fade(SflPselWork* w, int32_t direction) {
  w->promptFadeCounter = 0;
  w->promptFadeDirection = direction;
  w->flags |= kSflPselPromptFade;
}

// Reached from the list and from the preview. The list fades out while the chosen entry fades in
// on the prompt row, drawn without cursor styling; promptEntry must be set before that row is
// built or laid out.
void question(SflPselWork* w) {
  w->promptEntry = w->order[w->list.cursor];
  c().window_message(kMsgQuestion);
  c().window_choice(kChoiceYesNo);
  start_list_fade(w, 0);
  build_row(w, kPromptRow, w->entries[w->promptEntry], false);
  w->flags |= kSflPselPromptRow;
  start_prompt_fade(w, 1);
  w->state = 1;
  c().cue(kCueDecide);
}

// Used after a refusal and after a release that still leaves too many. Both fades start together,
// and state 0 takes no list input until the prompt has gone.
void back_to_list(SflPselWork* w) {
  start_list_fade(w, 1);
  start_prompt_fade(w, 0);
  w->state = 0;
  w->subState = 0;
}

void release_cursor_entry(SflPselWork* w) {
  const int32_t pos = w->list.cursor;
  // The entry index is read before the shift, because afterwards order[pos] names the following
  // entry. Releasing position 1 of 0, 1, 2, 3 leaves 0, 2, 3 and a count of 3.
  const int32_t index = w->order[pos];
  for (int32_t i = pos; i + 1 < w->displayCount; ++i) w->order[i] = w->order[i + 1];
  --w->displayCount;
  w->visibleRows = w->displayCount < kSflPselRows ? w->displayCount : kSflPselRows;
  // The cursor returns to the top, so it cannot point past the shortened list. The list's own row
  // counts must be kept equal to those of the work.
  w->list.cursor = 0;
  w->list.top = 0;
  w->list.visibleRows = w->visibleRows;
  w->list.rowCount = w->displayCount;
  w->entries[index].flags |= kSflPselReleased;
  build_texts_and_rows(w);
  // The name is put into string slot 0 before the message is requested.
  c().window_string(0, datSemblanGetRow(w->entries[index].semblanId));
  c().window_message(kMsgReleased);
}

// Runs the preview by subState: 1 browses, 2 waits for the exit transition, and 3 and 4 each use
// up one frame before the list takes over again.
void preview_step(SflPselWork* w) {
  const HPadRecord* p = c().pad();
  switch (w->subState) {
    case 1: {
      // Buttons are ignored until the shown Semblan has finished loading and fading, which also
      // limits how fast the player can browse.
      if (c().preview_loading() || c().preview_fading()) return;
      if (p->repeat & (kPadCross | kPadCircle)) {
        // Cross wins if both buttons are down and leads on to the release question; circle leads
        // back to the list. The back cue is played here, while question() plays its own cue for
        // the other way.
        w->exitChoice = (p->repeat & kPadCross) ? 0 : 1;
        if (w->exitChoice == 1) c().cue(kCueBack);
        c().preview_exit();
        w->subState = 2;
        return;
      }
      const int32_t count = w->displayCount, rows = w->visibleRows;
      BpList& l = w->list;
      bool moved = false;
      if (p->repeat & kPadR1) {
        // Stepping past the last entry wraps to the first.
        if (l.cursor >= count - 1) {
          l.cursor = 0;
          l.top = 0;
        } else {
          ++l.cursor;
          // The window scrolls once the cursor leaves its last row. With 12 entries, 8 rows and
          // top 0, moving from 7 to 8 makes top 1.
          if (l.top < count - rows && l.cursor > l.top + rows - 1) ++l.top;
        }
        moved = true;
      } else if (p->repeat & kPadL1) {
        if (l.cursor <= 0) {
          // Stepping back from the first entry wraps to the last and shows the last full window:
          // with 12 entries and 8 rows, cursor 11 and top 4.
          l.cursor = count - 1;
          l.top = count - rows;
        } else {
          --l.cursor;
          if (l.top >= 1 && l.cursor < l.top) --l.top;
        }
        moved = true;
      }
      if (moved) {
        c().cue(kCueMove);
        c().preview_set(entry_at(w, l.cursor).semblanId);
        // The cursor's look is part of the built quads and name text, so the rows must be rebuilt
        // when it moves.
        build_texts_and_rows(w);
      }
      return;
    }
    case 2:
      // The preview is destroyed after its exit transition has ended, and the question or the way
      // back starts in that same frame.
      if (c().preview_fading()) return;
      c().preview_destroy();
      if (w->exitChoice == 1)
        w->subState = 3;
      else
        question(w);
      return;
    case 3: w->subState = 4; return;
    case 4: w->subState = 0; return;
    default: break;
  }
}

void step(SflPselWork* w) {
  switch (w->state) {
    case 0: {
      if (w->subState != 0) {
        preview_step(w);
        return;
      }
      // The prompt row is still fading out after a question. A new question now would rebuild that
      // row and restart its fade.
      if (w->flags & kSflPselPromptFade) return;
      const HPadRecord* p = c().pad();
      if (p->repeat & kPadCross) {
        question(w);
        return;
      }
      if (p->repeat & kPadSquare) {
        c().cue(kCueDecide);
        c().preview_load(entry_at(w, w->list.cursor).semblanId);
        w->subState = 1;
        return;
      }
      c().list_update(&w->list);
      // Bit 0 of the list flags after the update is taken as the signal to rebuild the rows.
      if (w->list.flags & 1) build_texts_and_rows(w);
      return;
    }
    case 1:
      c().window_update(1);
      // The question's window has to report open state 0 before the answer is read in state 2.
      if (c().window_state() == 0) w->state = 2;
      return;
    case 2:
      // A result other than 0 means there is no answer yet, so the state is kept for another
      // frame.
      if (c().window_latch()) return;
      // Choice 1 refuses and goes back to the list; another value releases the entry.
      if (c().window_get_choice() == 1) {
        c().window_close(0);
        back_to_list(w);
        return;
      }
      c().window_close(1);
      release_cursor_entry(w);
      w->state = 3;
      return;
    case 3:
      c().window_update(0);
      if (c().window_state() != 0) return;
      // Each release lowers the total by one, so a list that starts above the capacity meets it
      // exactly. With a capacity of 12 the screen ends at 11 listed entries plus the equipped one;
      // at 12 listed it goes back for another release.
      if (w->capacity != w->displayCount + 1) {
        back_to_list(w);
      } else {
        sflPselOverlayClose();
        w->state = 6;
      }
      return;
    case 6:
      if (sflPselOverlayIsAnimating()) return;
      w->state = 5;
      // The running flag falls only after the overlay's closing animation. The open flag stays set
      // until sflPselClose, so the layout continues in state 5.
      w->flags &= ~kSflPselRunning;
      return;
    default: return;
  }
}

// A row's pieces at (x, y) with the alpha of `factor`.
void lay_out_row(SflPselWork* w, int32_t r, float x, float y, float factor) {
  SflPselRow* row = &w->rows[r];
  const SflPselEntry& e = row_entry(w, r);
  const RowFrames f = frames_of(e, row_cursor(w, r));
  const uint8_t a = alpha_of(factor);
  const float lw = frame_w(f.left);
  place(&row->quads[kLeft], x, y, lw, frame_h(f.left), a);
  // The middle is 349 wide and the right cap starts at 359, so the three pieces join without a gap
  // when the left cap is 10 wide.
  place(&row->quads[kMiddle], add(x, lw), y, 349.0f, frame_h(f.left), a);
  place(&row->quads[kRight], add(x, 359.0f), y, frame_w(f.right), frame_h(f.right), a);
  place(&row->quads[kMarkerQ], add(x, 4.0f), add(y, 3.0f), frame_w(f.marker), frame_h(f.marker), a);
  place(&row->quads[kArcana], add(x, 4.0f), add(y, 3.0f), frame_w(f.arcana), frame_h(f.arcana), a);
  place(&row->quads[kBadgeQ], sub(x, 50.0f), add(y, 18.0f), frame_w(kBadge), frame_h(kBadge), a);
  place(&row->quads[kLevelLabel], add(x, 284.0f), add(y, 15.0f), frame_w(f.level), frame_h(f.level), a);
  const BpIFontOrigin at = {add(x, 316.0f), add(y, 15.0f)};
  bpIFont00238a50(&row->quads[kLevelDigits], 2, e.level, f.cursor ? 1 : 2, &at);
  for (int i = 0; i < 2; ++i) {
    const uint8_t rgba[4] = {255, 255, 255, a};
    bpTexSetQuadColor(&row->quads[kLevelDigits + i], rgba);
  }
  if (row->text) {
    // Whole pixels are scaled to the text units, 16 per pixel across and 8 down. A row at 198, 90
    // puts its name at 290, 93, which is passed as 4640 and 744.
    c().text_position(row->text, qzpc_ee_ftoi(add(x, 92.0f)) * 16, qzpc_ee_ftoi(add(y, 3.0f)) * 8);
    // The colour is packed with alpha in the low byte, left at 0 here so that the row's alpha can
    // be merged in. The cursor row's name is white and the others are grey.
    const uint32_t rgb = f.cursor ? 0xFFFFFF00u : 0x64646400u;
    c().text_color(row->text, rgb | a);
  }
}

// Two digits centred in a field of two `pitch`-wide places at (x, y), scaled by `scale`.
void lay_out_digits(BpQuad* quads, int32_t value, float x, float y, float pitch, float scale, const uint8_t* rgb,
                    uint8_t a) {
  const int32_t n = value >= 10 ? 2 : 1;
  // One digit stands half a place (rounded up) in: 14 pixels in the 27-pixel field.
  const float start = n == 2 ? x : add(x, static_cast<float>((static_cast<int32_t>(pitch) + 1) / 2));
  for (int32_t i = 0; i < n; ++i) {
    const int32_t d = n == 2 ? (i == 0 ? value / 10 : value % 10) : value % 10;
    // The quads hold units first but are placed from left to right, so the index is reversed: for
    // 12, quads[1] with the 1 goes to x and quads[0] with the 2 one pitch further.
    BpQuad* q = &quads[n == 2 ? 1 - i : 0];
    place(q, add(start, pitch * static_cast<float>(i)), y, frame_w(kDigitFrame + d) * scale,
          frame_h(kDigitFrame + d) * scale, a, rgb);
  }
}

void lay_out(SflPselWork* w) {
  for (int32_t r = 0; r < w->visibleRows; ++r)
    lay_out_row(w, r, 198.0f, static_cast<float>(90 + 33 * r), w->listFade);
  // The prompt row takes the place of the second list row, 90 + 33 = 123, and has its own fade so
  // that it can appear while the list vanishes.
  if (w->flags & kSflPselPromptRow) lay_out_row(w, kPromptRow, 198.0f, 123.0f, w->promptFade);
  const uint8_t a = alpha_of(w->listFade);
  place(&w->headings[0], 240, 18, frame_w(kHeadingFrames[0]), frame_h(kHeadingFrames[0]), a);
  place(&w->headings[1], 448, 18, frame_w(kHeadingFrames[1]), frame_h(kHeadingFrames[1]), a);
  place(&w->guide[0], 13, 408, frame_w(kGuideFrames[0]), frame_h(kGuideFrames[0]), a);
  place(&w->guide[1], 82, 408, frame_w(kGuideFrames[1]), frame_h(kGuideFrames[1]), a);
  place(&w->countBox, 421, 379, frame_w(kCountBoxFrame), frame_h(kCountBoxFrame), a);
  static constexpr uint8_t kCount[3] = {113, 191, 255}, kCapacity[3] = {4, 41, 70};
  lay_out_digits(w->countDigits, w->displayCount + 1, 503, 384, 27.0f, 1.0f, kCount, a);
  lay_out_digits(w->capacityDigits, w->capacity, 559, 404, 19.0f, 0.73f, kCapacity, a);
  place(&w->scroll[0], 573, 85, frame_w(30), frame_h(30), a);
  place(&w->scroll[1], 573, add(85.0f, frame_h(30)), frame_w(30), 244.0f, a);
  place(&w->scroll[2], 573, 344, frame_w(31), frame_h(31), a);
  // displayCount - 8 is the largest top, so the thumb travels 214 pixels from y 89 to 303. With 12
  // entries and top 2 it stands at 89 + 428 / 4 = 196. Up to 8 entries the division is skipped,
  // and sflPselDrawList does not draw the thumb.
  const float y = w->displayCount >= 9
                      ? add(89.0f, div(static_cast<float>(w->list.top * 214), static_cast<float>(w->displayCount - 8)))
                      : 0.0f;
  place(&w->thumb, 573, y, frame_w(kThumbFrame), frame_h(kThumbFrame), a);
}

void texture(int32_t n) {
  const BpTexFrame* f = frame(n);
  void* raster = f ? bpTexGetFrameRaster(f) : nullptr;
  // A missing frame binds no texture instead of leaving the previous one active.
  c().render_state(kRsTextureRaster, raster ? qz_h2g(raster) : 0);
}
void draw(BpQuad* q, int32_t n) {
  texture(n);
  c().triangle(q->v, 4, 0, 1, 2);
  c().triangle(q->v, 4, 0, 2, 3);
}
void blend(bool additive) {
  c().gs_state(kGsTest, additive ? kTestAdd : kTestAlpha);
  c().gs_state(kGsBlend, additive ? kBlendAdd : kBlendAlpha);
}

void draw_row(SflPselWork* w, int32_t r) {
  SflPselRow* row = &w->rows[r];
  const SflPselEntry& e = row_entry(w, r);
  const RowFrames f = frames_of(e, row_cursor(w, r));
  // The bar of the cursor row is blended by alpha and the other bars are added to the picture. The
  // state is set back to alpha before the marker, arcana and level.
  blend(!f.cursor);
  draw(&row->quads[kLeft], f.left);
  draw(&row->quads[kMiddle], f.left);
  draw(&row->quads[kRight], f.right);
  blend(false);
  draw(&row->quads[kMarkerQ], f.marker);
  draw(&row->quads[kArcana], f.arcana);
  draw(&row->quads[kLevelLabel], f.level);
  // The level digits come from the number font's own raster, chosen by the same style as in
  // build_row, and not from a frame of the Semblan-change set.
  c().render_state(kRsTextureRaster, func_00239140(f.cursor ? 1 : 2));
  const int32_t digits = e.level >= 10 ? 2 : 1;
  for (int32_t i = 0; i < digits; ++i) {
    c().triangle(row->quads[kLevelDigits + i].v, 4, 0, 1, 2);
    c().triangle(row->quads[kLevelDigits + i].v, 4, 0, 2, 3);
  }
  if (e.flags & kSflPselIncoming) {
    blend(true);
    draw(&row->quads[kBadgeQ], kBadge);
  }
  if (row->text) c().text_draw(row->text, 1);
}

void draw_digits(BpQuad* quads, int32_t value) {
  const int32_t n = value >= 10 ? 2 : 1;
  for (int32_t i = 0; i < n; ++i) {
    // Units come first here, matching the quad order that set_digits filled.
    const int32_t d = i == 0 ? value % 10 : value / 10;
    draw(&quads[i], kDigitFrame + d);
  }
}

}  // namespace

// The table is used through the pointer and not copied, so it has to stay alive until it is
// replaced.
void sflPselUseCalls(const SflPselCalls* calls) { sCalls = calls ? calls : &kOwn; }

// Builds on the entries already in the work: the count is not reset, so incoming Semblans added
// before this call keep the first places and the stock is appended after them.
void sflPselOpen() {
  SflPselWork* w = sflPselBoundWork();
  if (!w) return;
  if (w->flags & kSflPselOpen) Q_Assert(kSource, kOpenLine);
  const DatSemblan* equipped = datSemblanGetByPcId(kHero);
  w->capacity = datSemblanGetHeroStockCapacity();
  for (int32_t slot = 0; slot < w->capacity && slot < kDatStockSlots; ++slot) {
    const DatSemblan* s = datSemblanHeroSemblanValid(slot) ? datSemblanGetHeroSemblan(slot) : nullptr;
    // The equipped Semblan cannot be released here, so it is left out of the list and added back
    // as one wherever the total is shown or tested.
    if (!s || s == equipped) continue;
    if (w->entryCount >= kSflPselEntries) break;  // Mend: never past the 20 entries.
    SflPselEntry& e = w->entries[w->entryCount++];
    e.flags = 0;
    e.semblanId = s->id;
  }
  w->listFade = 1.0f;
  w->displayCount = w->entryCount;
  for (int32_t i = 0; i < w->entryCount; ++i) w->order[i] = i;
  w->visibleRows = w->displayCount < kSflPselRows ? w->displayCount : kSflPselRows;
  const GuestAddress rows = qz_guest_read32(kDatSemblanBaseRowsWord);
  for (int32_t i = 0; i < w->entryCount; ++i) {
    SflPselEntry& e = w->entries[i];
    if (e.flags & kSflPselIncoming) {
      // An incoming Semblan takes its level from byte 3 of its row in the base table, where a
      // stock one uses its own current level. Without the table the level is 0.
      e.level = rows ? *qz_guest_ptr<uint8_t>(rows + kDatSemblanBaseRowBytes * e.semblanId + 3) : 0;
    } else {
      const DatSemblan* s = datSemblanGetHeroSemblanById(e.semblanId);
      e.level = s ? s->level : 0;
    }
    e.arcana = static_cast<uint8_t>(datSemblanGetArcana(e.semblanId));
  }
  set_frame(&w->headings[0], kHeadingFrames[0]);
  set_frame(&w->headings[1], kHeadingFrames[1]);
  set_frame(&w->guide[0], kGuideFrames[0]);
  set_frame(&w->guide[1], kGuideFrames[1]);
  set_frame(&w->countBox, kCountBoxFrame);
  std::memset(&w->list, 0, sizeof w->list);
  w->list.flags = 4;
  w->list.visibleRows = w->visibleRows;
  w->list.rowCount = w->displayCount;
  // The handles must be 0 before build_rows, because build_row releases a handle that is not.
  for (SflPselRow& row : w->rows) row.text = 0;
  build_rows(w);
  sflPselOverlayOpen();
  start_list_fade(w, 1);
  for (int i = 0; i < 3; ++i) set_frame(&w->scroll[i], kScrollFrames[i]);
  set_frame(&w->thumb, kThumbFrame);
  w->state = 0;
  w->subState = 0;
  w->flags |= kSflPselOpen | kSflPselRunning;
}

void sflPselClose() {
  SflPselWork* w = sflPselBoundWork();
  if (!w) return;
  if (!(w->flags & kSflPselOpen)) {
    Q_Assert(kSource, kOpenLine);
    return;
  }
  sflPselOverlayDeactivate();
  // Covers the eight list rows whatever the visible count; the prompt row has its own flag and is
  // released below.
  for (int32_t r = 0; r < kSflPselRows; ++r) release_text(&w->rows[r]);
  if (w->flags & kSflPselPromptRow) {
    release_text(&w->rows[kPromptRow]);
    w->flags &= ~kSflPselPromptRow;
  }
  w->flags &= ~kSflPselOpen;
}

// The fades come first, then the state step, then the layout, so a frame is laid out with the
// factors and rows that are current after the step.
void sflPselRunScreen(SflPselWork* w) {
  if (w->flags & kSflPselListFade) {
    // The flag is cleared on the sixth frame, but the factor is still computed below at 6 of 6, so
    // a fade ends at exactly 0 or 1.
    if (++w->listFadeCounter >= kListFadeFrames) w->flags &= ~kSflPselListFade;
    fade(&w->listFade, &w->listFadeCounter, w->listFadeDirection, kListFadeFrames);
  }
  if (w->flags & kSflPselPromptFade) {
    if (++w->promptFadeCounter >= kPromptFadeFrames) {
      w->flags &= ~kSflPselPromptFade;
      if (w->promptFadeDirection == 0) {
        // The prompt row is kept through its fade out and dropped when that ends. Since its fade
        // flag falls before the step below, the list can take input in the same frame.
        release_text(&w->rows[kPromptRow]);
        w->flags &= ~kSflPselPromptRow;
      }
    }
    fade(&w->promptFade, &w->promptFadeCounter, w->promptFadeDirection, kPromptFadeFrames);
  }
  step(w);
  if (w->flags & kSflPselOpen) lay_out(w);
}

void sflPselDrawList(SflPselWork* w) {
  for (int32_t r = 0; r < w->visibleRows; ++r) {
    const int32_t pos = w->list.top + r;
    if (pos >= w->displayCount) break;
    draw_row(w, r);
  }
  blend(true);
  draw(&w->headings[0], kHeadingFrames[0]);
  draw(&w->headings[1], kHeadingFrames[1]);
  blend(false);
  draw(&w->guide[0], kGuideFrames[0]);
  draw(&w->guide[1], kGuideFrames[1]);
  draw(&w->countBox, kCountBoxFrame);
  draw_digits(w->countDigits, w->displayCount + 1);
  draw_digits(w->capacityDigits, w->capacity);
  // Drawn after the list rows and fixed pieces, so during the crossfade the prompt row lies over
  // the list row whose place it shares.
  if (w->flags & kSflPselPromptRow) draw_row(w, kPromptRow);
  blend(true);
  for (int i = 0; i < 3; ++i) draw(&w->scroll[i], kScrollFrames[i]);
  if (w->displayCount >= 9) draw(&w->thumb, kThumbFrame);
}
