// The name-entry screen's drawing and its opening reveal: background, banner, field labels and
// fields, button slots, key tiles and labels, the cursors and the idle pulse, all frames of the
// name-entry sprite set drawn as one-shot sprites, their animations on time tracks.
#include <cstring>

#include "Calendar/w_name_entry.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Presentation/spr_set.h"
#include "platform/guestlib/memstr.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

// The sign is what matters here: a negative rate makes wTimeTrackAppendKey store an eased key, and
// the size of the value is not used in the motion.
constexpr float kEase = -0.4f;
// Buttons rise 30 pixels, from 426 to their resting 396, when they first appear.
constexpr int32_t kButtonY = 396, kButtonSlideY = 426;

// Frames of the sprite set.
constexpr int32_t kFrameBannerLeft = 0, kFrameBannerRight = 1, kFrameGridCursor = 15, kFrameLabelFamily = 17,
                  kFrameLabelGiven = 18, kFrameLabelBacking = 19, kFrameFieldBacking = 23, kFrameTextCursor = 24,
                  kFrameTile = 27, kFrameTileLit = 28, kFrameElement = 29, kFrameKeyLabel = 32,
                  kFrameBackground = 164, kFrameQuestion = 172;

// Two frames of one button, the lit picture drawn over the base one, and its fixed left edge. Rows
// are indexed by the kNameButton* slots, so their order must follow those constants.
struct ButtonRow {
  int32_t lit, base, x;
};
constexpr ButtonRow kButtonTable[kNameButtons] = {{2, 8, 27}, {3, 9, 101}, {5, 11, 215},
                                                  {4, 10, 255}, {6, 12, 357}, {7, 13, 545}};
// Slot kNameButtonNone has a table row but is left out here, so the drawing loops skip it.
constexpr int32_t kDrawnButtons[] = {kNameButtonErase, kNameButtonEnter, kNameButtonPrevious, kNameButtonNext,
                                     kNameButtonConfirm};

NameEntryWork* work_of(const KwlnTask* task) { return static_cast<NameEntryWork*>(kwlnTaskGetWorkData(task)); }
const WNameEntryCalls& calls() { return wNameEntryCalls(); }

// Fade runs opposite to opacity: 0 is fully drawn, 255 invisible. The cast keeps the low eight
// bits, so callers must stay within 0 to 255; 256 would wrap to 0 and draw the sprite in full.
void sprite(int32_t frame, int32_t x, int32_t y, int32_t fade) {
  calls().drawSprite(0, sTimeLimitMaestro, frame, static_cast<float>(x), static_cast<float>(y),
                     static_cast<uint8_t>(fade), 0.0f);
}
void tinted(int32_t frame, int32_t x, int32_t y, int32_t fade, uint8_t r, uint8_t g, uint8_t b) {
  calls().drawTinted(0, sTimeLimitMaestro, frame, static_cast<float>(x), static_cast<float>(y),
                     static_cast<uint8_t>(fade), r, g, b, 0.0f);
}

// 255 - p x scale, truncated.
int32_t fade_in(const TimeTrack* t, float scale = 255.0f) {
  // With the default scale, progress 0 gives 255, 0.5 gives 127 and 1 gives 0. A smaller scale
  // stops short of full opacity.
  return qzpc_ee_ftoi(qzpc_ee_sub(255.0f, wTimeTrackProgress(t) * scale));
}
// A finished track still counts as active, so whatever is drawn under this test stays on screen
// after its animation ends.
bool active(const TimeTrack* t) { return !wTimeTrackIsIdle(t); }
// The truncated position of the track's current key.
void position(const TimeTrack* t, int32_t* x, int32_t* y) {
  // wTimeTrackCurrentKey leaves its output alone for a track without keys, so the zeros are what
  // such a track yields.
  float p[2] = {0.0f, 0.0f};
  wTimeTrackCurrentKey(t, p);
  *x = qzpc_ee_ftoi(p[0]);
  *y = qzpc_ee_ftoi(p[1]);
}
void start(TimeTrack* t, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int8_t post, int16_t frames) {
  // Appending alone would queue the new key behind the old ones and fail once four are held.
  // Clearing first makes this a restart with a single key.
  wTimeTrackClear(t);
  wTimeTrackAppendKey(t, x0, y0, x1, y1, kEase, 0, post, frames);
}
bool is_hole(int32_t layout) { return layout < 0; }
int16_t layout_at(int32_t row, int32_t column) {
  return qz_guest_ptr<int16_t>(kNameEntryLayout)[row * kNameEntryColumns + column];
}
// Tiles are numbered down a block and then across: tile 8 is block 1, row 2, at x 175 and y 279.
int32_t tile_x(int32_t tile) { return 27 + 148 * (tile / kNameEntryRows); }
int32_t tile_y(int32_t tile) { return 229 + 25 * (tile % kNameEntryRows); }

void draw_banner(const NameEntryWork* w) {
  int32_t x, y;
  position(&w->banner, &x, &y);
  const int32_t fade = fade_in(&w->banner);
  sprite(kFrameBannerLeft, 4, y, fade);
  sprite(kFrameBannerRight, 321, y, fade);
}

// Names hold two-byte glyphs, so the byte length is halved and an odd last byte is dropped. Glyphs
// pass one at a time through the shared text buffer and are placed 28 pixels apart, whatever their
// own width; glyph 3 lands at x 314.
void draw_name(const char* name, int32_t y) {
  const uint32_t glyphs = func_00524388(name) / 2;
  auto* buffer = static_cast<char*>(qz_g2h(kNameEntryTextBuffer));
  for (uint32_t j = 0; j < glyphs; ++j) {
    func_00524828(buffer, name + 2 * j, 2);
    calls().drawText(static_cast<float>(230 + 28 * static_cast<int32_t>(j)), static_cast<float>(y), 0.0f,
                     0xFFFFFFFFu, 5, 0, buffer, 0);
  }
}

}  // namespace

// ---- The reveal ----

int32_t wTimeNameRevealBackground(KwlnTask* task) {
  // The first call starts the track and raises stepFlag; later calls advance it. The 20 frames of
  // fade and 10 of waiting make the 30th call return 1. The flag is lowered on that call so that
  // the next step does its own setting up.
  NameEntryWork* w = work_of(task);
  if (!w->stepFlag) {
    start(&w->background, 0, 0, 0, 0, 10, 20);
    w->stepFlag = 1;
  }
  wTimeTrackAdvance(&w->background);
  if (wTimeTrackIsNotDone(&w->background)) return 0;
  w->stepFlag = 0;
  return 1;
}
QZ_HOSTFN(wTimeNameRevealBackground, "ip");
// The three steps fill consecutive four-byte slots from kNameEntryRevealTable on, in the order
// background, banner, rows.
QZ_PATCH(0x6B4E60, wTimeNameRevealBackground, "ip");

int32_t wTimeNameRevealOrigin(KwlnTask* task) {
  // Same pattern as the background step, with the banner rising from y 227 to 197. Without a wait
  // after the motion, ten frames finish on the eleventh call.
  NameEntryWork* w = work_of(task);
  if (!w->stepFlag) {
    start(&w->banner, 4, 227, 4, 197, 0, 10);
    w->stepFlag = 1;
  }
  wTimeTrackAdvance(&w->banner);
  if (wTimeTrackIsNotDone(&w->banner)) return 0;
  w->stepFlag = 0;
  return 1;
}
QZ_HOSTFN(wTimeNameRevealOrigin, "ip");
QZ_PATCH(0x6B4E64, wTimeNameRevealOrigin, "ip");

int32_t wTimeNameRevealRows(KwlnTask* task) {
  NameEntryWork* w = work_of(task);
  if (!w->stepFlag) {
    sRowIndex = 0;
    w->stepFlag = 1;
  }
  // A new row starts every sixth frame: row 0 at counter 0, row 5 at counter 30. Its tile in each
  // of the four blocks fades in over 6 frames while its labels take 12 and drop 2 pixels into
  // place.
  if (w->frameCounter % 6 == 0 && sRowIndex <= kNameEntryRows - 1) {
    for (int32_t b = 0; b < kNameEntryBlocks; ++b) start(&w->tiles[kNameEntryRows * b + sRowIndex], 0, 0, 0, 0, 0, 6);
    // Appended without a clear, so this is the row's first key only while the track is empty, as
    // in a freshly zeroed record.
    wTimeTrackAppendKey(&w->keyRows[sRowIndex], 0, -2, 0, 0, kEase, 0, 0, 12);
    ++sRowIndex;
  }
  for (TimeTrack& t : w->tiles)
    if (active(&t)) wTimeTrackAdvance(&t);
  bool all_done = true;
  for (TimeTrack& t : w->keyRows) {
    if (active(&t)) wTimeTrackAdvance(&t);
    // A row that has not started also reports not done, so the step cannot end before the last row
    // has begun and finished. Counting from 0, that is at counter 42.
    if (wTimeTrackIsNotDone(&t)) all_done = false;
  }
  if (active(&w->keyRows[kNameEntryRows - 1]) && all_done) {
    w->stepFlag = 0;
    // The counter is shared with the closing fade, so it is handed on at zero.
    w->frameCounter = 0;
    return 1;
  }
  ++w->frameCounter;
  return 0;
}
QZ_HOSTFN(wTimeNameRevealRows, "ip");
QZ_PATCH(0x6B4E68, wTimeNameRevealRows, "ip");

// Layers add up with the step: the background from 0, buttons and banner from 1, tiles and labels
// from 2; a negative step draws nothing. The step functions advance the other tracks, but drawing
// a button advances its own, so this belongs in a frame once.
void wTimeNameDrawReveal(KwlnTask* task, int32_t step) {
  if (step < 0) return;
  NameEntryWork* w = work_of(task);
  if (active(&w->background)) sprite(kFrameBackground, 0, 0, fade_in(&w->background));
  if (step == 0) return;
  for (int32_t slot : kDrawnButtons) wTimeLimitDrawButton(task, slot);
  if (active(&w->banner)) draw_banner(w);
  if (step == 1) return;
  for (int32_t i = 0; i < kNameEntryTiles; ++i)
    if (active(&w->tiles[i])) sprite(kFrameTile, tile_x(i), tile_y(i), fade_in(&w->tiles[i]));
  for (int32_t r = 0; r < kNameEntryRows; ++r) {
    const TimeTrack* t = &w->keyRows[r];
    if (!active(t)) continue;
    int32_t mx, my;
    position(t, &mx, &my);
    // A scale of 230 ends at fade 25, the value the keyboard screen uses for its labels, so the
    // change of phase shows no jump.
    const int32_t fade = fade_in(t, 230.0f);
    for (int32_t c = 0; c < kNameEntryColumns; ++c) {
      const int16_t n = layout_at(r, c);
      if (is_hole(n)) continue;
      tinted(kFrameKeyLabel + n, wNameEntryKeyX(c), wNameEntryKeyY(r) + my, fade, 46, 60, 68);
    }
  }
}

// ---- The keyboard screen ----

void wTimeNameDrawKeyboard(KwlnTask* task) {
  NameEntryWork* w = work_of(task);
  const bool confirming = w->inputMode == kNameModeConfirming;
  wTimeTrackAdvance(&w->fieldLabel);
  // Progress of the label change as 0 to 255; a and b below are the resulting opacities of the
  // family and given name labels.
  const int32_t v = qzpc_ee_ftoi(wTimeTrackProgress(&w->fieldLabel) * 255.0f);

  sprite(kFrameBackground, 0, 0, 0);

  int32_t lx, ly;
  position(&w->fieldLabel, &lx, &ly);
  int32_t a = 0, b = 0;
  switch (w->fieldTransition) {
    case 0:
      a = v, b = 0;
      break;
    case 1:
      // The label being left drops at once to a quarter (63 of 255) and dies away while the other
      // one comes up.
      a = (255 - v) / 4, b = v;
      break;
    case 2:
      a = v, b = (255 - v) / 4;
      break;
    default:
      break;
  }
  sprite(kFrameLabelBacking, lx, ly, 255 - a);
  sprite(kFrameLabelFamily, lx + 105, ly, 255 - a);
  sprite(kFrameLabelBacking, lx, ly + 20, 255 - b);
  sprite(kFrameLabelGiven, lx + 105, ly + 20, 255 - b);

  wTimeNameDrawSelections(task, 0);

  // The fields fade in along with the first label; after any field change they stay fully drawn.
  const int32_t j = w->fieldTransition == 0 ? 255 - v : 0;
  sprite(kFrameFieldBacking, 229, 150, j);
  sprite(kFrameFieldBacking, 229, 182, j);
  tinted(kFrameElement, 412, 179, j, 51, 58, 74);
  if (!confirming) {
    // One cursor counts through both fields: 10 is the third glyph of the given name, drawn at x
    // 283, y 183.
    const int32_t c = sNameEntryCursor;
    if (c < kNameEntryFieldGlyphs) sprite(kFrameTextCursor, 227 + 28 * c, 151, j);
    else sprite(kFrameTextCursor, 227 + 28 * (c - kNameEntryFieldGlyphs), 183, j);
  }

  draw_banner(w);

  for (int32_t i = 0; i < kNameEntryTiles; ++i) sprite(kFrameTile, tile_x(i), tile_y(i), 0);
  if (!confirming) {
    // Cells run five to a tile, so the division gives the tile number: column 7, row 2 is cell 42,
    // tile 8.
    const int32_t tile = w->cell / 5;
    if (tile != w->startCell / 5) {
      // The reveal's tile tracks are reused here to let the tile just left glow for 20 frames.
      // After the reveal they are done, so tiles not visited show no glow.
      const int32_t left = w->beforeCell / 5;
      // Mend: a cell outside the keyboard names no tile track.
      if (left >= 0 && left < kNameEntryTiles) start(&w->tiles[left], 0, 0, 0, 0, 0, 20);
    }
    for (int32_t i = 0; i < kNameEntryTiles; ++i) {
      TimeTrack* t = &w->tiles[i];
      wTimeTrackAdvance(t);
      if (i == tile) {
        sprite(kFrameTileLit, tile_x(i), tile_y(i), 0);
      } else if (wTimeTrackIsNotDone(t)) {
        const float rest = qzpc_ee_sub(1.0f, wTimeTrackProgress(t));
        // Fade grows with progress, the reverse of the reveal: 0 at the start, 63 at a quarter,
        // 255 at the end.
        sprite(kFrameTileLit, tile_x(i), tile_y(i), qzpc_ee_ftoi(qzpc_ee_sub(255.0f, rest * 255.0f)));
      }
    }
  }

  wTimeLimitDrawIdlePulse(task);

  if (!confirming)
    sprite(kFrameGridCursor, wNameEntryKeyX(w->column) - 12, wNameEntryKeyY(w->row) - 12, 0);

  for (int32_t r = 0; r < kNameEntryRows; ++r)
    for (int32_t c = 0; c < kNameEntryColumns; ++c) {
      const int16_t n = layout_at(r, c);
      if (is_hole(n)) continue;
      const bool selected = !confirming && r == w->row && c == w->column;
      const uint8_t shade = selected ? 224 : 0;
      tinted(kFrameKeyLabel + n, wNameEntryKeyX(c), wNameEntryKeyY(r), 25, selected ? shade : 46,
             selected ? shade : 60, selected ? shade : 68);
    }

  // stepFlag now means the names are accepted, which takes the question off the screen.
  if (confirming && !w->stepFlag) sprite(kFrameQuestion, 0, 102, 0);

  draw_name(sNameEntryRow0, 121);
  draw_name(sNameEntryRow1, 153);
}

// Unless keep is set, leaving the editing mode marks the buttons unavailable before they are
// drawn, and wTimeLimitDrawButton turns that change into a dimming.
void wTimeNameDrawSelections(KwlnTask* task, int32_t keep) {
  NameEntryWork* w = work_of(task);
  if (!keep && w->inputMode != kNameModeEditing)
    for (NameEntryButton& b : w->buttons) b.state = kNameButtonUnavailable;
  for (int32_t slot : kDrawnButtons) wTimeLimitDrawButton(task, slot);
}

void wTimeLimitDrawButton(KwlnTask* task, int32_t slot) {
  // Mend: a slot outside the six has no row of the button table.
  if (slot < 0 || slot >= kNameButtons) return;
  NameEntryWork* w = work_of(task);
  NameEntryButton& b = w->buttons[slot];
  NameEntryButtonTracks& t = w->buttonTracks[slot];
  const ButtonRow& row = kButtonTable[slot];
  int32_t x, y;
  if (b.state == kNameButtonNotShown) {
    // shown holds the state last drawn. The difference starts the slide once; restarting it each
    // frame would hold the button at its lowest point.
    if (b.shown != kNameButtonNotShown) {
      start(&t.slide, row.x, kButtonSlideY, row.x, kButtonY, 0, 10);
      b.shown = kNameButtonNotShown;
    }
    wTimeTrackAdvance(&t.slide);
    position(&t.slide, &x, &y);
    sprite(row.base, x, y, fade_in(&t.slide));
    return;
  }
  // A press is consumed here, so one press gives one flash. While the button is still sliding in,
  // the return above leaves the press pending.
  if (w->pressed[slot]) {
    w->pressed[slot] = 0;
    start(&t.flash, row.x, kButtonY, row.x, kButtonY, 0, 10);
  }
  if (active(&t.flash) && wTimeTrackIsNotDone(&t.flash)) {
    wTimeTrackAdvance(&t.flash);
    const float p = wTimeTrackProgress(&t.flash);
    // The lit picture swells to four thirds while its opacity falls from 128 to 0; at progress 0.3
    // it has scale 1.1 and alpha 89.
    const float scale = qzpc_ee_add(1.0f, qzpc_ee_div(p, 3.0f));
    position(&t.flash, &x, &y);
    const int32_t alpha = qzpc_ee_ftoi(qzpc_ee_sub(1.0f, p) * 128.0f);
    wTimeLimitDrawScaledSprite(row.lit, x, y, scale, scale, static_cast<uint8_t>(alpha), 1);
  }
  if (b.state != b.shown) {
    // Only the change to unavailable restarts the slide track, now standing still as a ten-frame
    // dimming timer.
    if (b.state == kNameButtonUnavailable) start(&t.slide, row.x, kButtonY, row.x, kButtonY, 0, 10);
    b.shown = b.state;
  }
  wTimeTrackAdvance(&t.slide);
  position(&t.slide, &x, &y);
  sprite(row.base, x, y, 0);
  if (b.state == kNameButtonAvailable) {
    sprite(row.lit, x, y, 0);
  } else if (b.state == kNameButtonUnavailable) {
    // The lit picture falls to about half at once (fade 128) and is gone at fade 255.
    const int32_t rest = qzpc_ee_ftoi(qzpc_ee_sub(1.0f, wTimeTrackProgress(&t.slide)) * 255.0f);
    sprite(row.lit, x, y, 255 - rest / 2);
  }
}

void wTimeLimitDrawIdlePulse(KwlnTask* task) {
  NameEntryWork* w = work_of(task);
  if (w->inputMode != kNameModeEditing) {
    // Dropping the track keeps a half-played pulse from resuming when editing returns.
    if (active(&w->pulse)) wTimeTrackClear(&w->pulse);
    return;
  }
  const int32_t kx = wNameEntryKeyX(w->column), ky = wNameEntryKeyY(w->row);
  // Ninety frames on one cell start a 60-frame pulse. A move resets the count but not a running
  // pulse, which follows the cursor because it is drawn at the current key and not at the track's
  // point.
  if (w->cell == w->startCell) {
    if (++w->idleFrames >= 90) {
      w->idleFrames = 0;
      start(&w->pulse, kx, ky, kx, ky, 0, 60);
    }
  } else {
    w->idleFrames = 0;
  }
  if (active(&w->pulse) && wTimeTrackIsNotDone(&w->pulse)) {
    wTimeTrackAdvance(&w->pulse);
    const float p = wTimeTrackProgress(&w->pulse);
    // A triangle that peaks halfway: progress 0.25 gives scale 1.25 and alpha 63, 0.5 gives 1.5
    // and 127, then both fall back.
    const float s = p < 0.5f ? p : qzpc_ee_sub(1.0f, p);
    const float scale = qzpc_ee_add(1.0f, s);
    wTimeLimitDrawScaledSprite(kFrameGridCursor, kx - 12, ky - 12, scale, scale,
                               static_cast<uint8_t>(qzpc_ee_ftoi(s * 255.0f)), 1);
  }
}

void wTimeLimitDrawScaledSprite(int32_t frame, int32_t x, int32_t y, float scaleX, float scaleY, uint8_t alpha,
                                int32_t centred) {
  const GuestAddress s = calls().makeSprite(0, sTimeLimitMaestro, frame);
  // Mend: no sprite record (the heap is exhausted) draws nothing.
  if (!s) return;
  auto* sp = qz_guest_ptr<CampD8Sprite>(s);
  sp->x = static_cast<float>(x);
  sp->y = static_cast<float>(y);
  sp->depth = 0.0f;
  // Measured before the scale is stored, since the growth below is the difference between the two
  // measurements.
  const float width = calls().spriteWidth(s), height = calls().spriteHeight(s);
  sp->fade = static_cast<uint8_t>(255 - alpha);
  // Scales are fixed point with 4096 as 1, so 1.25 becomes 5120. The 16-bit field needs scales
  // below 16.
  sp->scaleX = static_cast<uint16_t>(qzpc_ee_ftoi(scaleX * 4096.0f));
  sp->scaleY = static_cast<uint16_t>(qzpc_ee_ftoi(scaleY * 4096.0f));
  if (centred == 1) {
    const float grownX = qzpc_ee_sub(calls().spriteWidth(s), width);
    const float grownY = qzpc_ee_sub(calls().spriteHeight(s), height);
    // Moving back by half the growth keeps the centre in place: a width grown from 24 to 30 shifts
    // x by 3.25.
    sp->x = qzpc_ee_sub(sp->x, qzpc_ee_div(qzpc_ee_add(grownX, 0.5f), 2.0f));
    sp->y = qzpc_ee_sub(sp->y, qzpc_ee_div(qzpc_ee_add(grownY, 0.5f), 2.0f));
  }
  calls().setSprite(s, 1);
  calls().submitSprite(s);
}
