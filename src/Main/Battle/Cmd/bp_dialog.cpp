// The yes/no dialog: opening with three message texts, the answer from Cross or Circle once the
// fade-in has run, the fade-out on close, the per-frame layout of the window, marks and texts, and
// their submission.
#include "Main/Battle/Cmd/bp_dialog.h"

#include "Battle/btl_work.h"
#include "Kernel/h_pad.h"
#include "Kernel/h_snd.h"
#include "Kernel/process.h"
#include "Main/Battle/Cmd/bp_cmd.h"
#include "Main/OpEd/op_draw.h"
#include "Text/fr_font_draw.h"
#include "Text/fr_text_list.h"
#include "Text/text.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

// Works on one caller-owned record whose address is kept in a guest memory word: init binds it,
// shutdown clears the word, and the calls between fetch it through bound(). Opening builds the
// texts and picks the frames, but positions and alphas come from the per-frame update, so an
// update has to run between an opening and its first draw. Closing only sets a bit; later updates
// run the fade, release the texts and drop the open bit, after which update and draw do nothing.
// Text, texture and sound calls go through a replaceable table, while the pad and the draw calls
// are reached directly.
constexpr const char* kSource = "bp_dialog";
constexpr int kBoundLine = 60;
constexpr int32_t kGsBlend = 2, kGsTest = 3;
constexpr uint32_t kGsTestWord = 0x717FB, kGsBlendNormal = 0x44;
constexpr uint32_t kStateCull = 20, kCullMode = 2;
constexpr int32_t kQuestionStyle = 6, kChoiceStyle = 0;

int32_t battle_message_handle() {
  const BtlWork* b = btlWork();
  // Mend: with no battle there is no message file to read (the console read the null work).
  return b ? static_cast<int32_t>(b->messageHandle) : -1;
}

constexpr BpDialogCalls kProgramCalls = {
    .texture_set = bpResGetTexture,
    .message_handle = battle_message_handle,
    .message_text = FUN_003a52c0,
    .count_runs = frFontCountRuns,
    .center_rows = frFontListCenterRows,
    .move_to = FUN_003b1c40,
    .width = frFontNodeWidth,
    .set_colour = frFontSetListColor,
    .draw = frFontDrawListEx,
    .release_when_faded = frFontListReleaseWhenFaded,
    .cue = sdkSndStartStream,
};
// Only the table's address is kept, so a replacement must stay alive until another one is set.
const BpDialogCalls* sCalls = &kProgramCalls;

// Reports through the assertion hook when nothing is bound, so callers still have to test the
// result for null.
BpDialogWork* bound() {
  const GuestAddress a = qz_guest_read32(kBpDialogWorkWord);
  if (!a) {
    Q_Assert(kSource, kBoundLine);
    return nullptr;  // Mend: no record, nothing to do (the console went on through the null word)
  }
  return qz_guest_ptr<BpDialogWork>(a);
}

const BpTexFrame* frame(int32_t index) { return bpTexGetFrame(sCalls->texture_set(0), index); }
float frame_w(const BpTexFrame* f) { return f ? static_cast<float>(f->width) : 0.0f; }
float frame_h(const BpTexFrame* f) { return f ? static_cast<float>(f->height) : 0.0f; }

// The last list of a chain (lists are chained through their next-list link).
GuestAddress last_of(GuestAddress list) {
  if (!list) return 0;
  for (GuestAddress n = frList(list)->next; n; n = frList(n)->next) list = n;
  return list;
}

// Mend: a text that could not be built (a missing record) is 0, and the text calls below skip it
// (the console handed the null list on).
int32_t width_of(GuestAddress list) { return list ? sCalls->width(list) : 0; }
void colour(GuestAddress list, uint32_t c) {
  if (list) sCalls->set_colour(list, c);
}
void draw_text(GuestAddress list) {
  if (list) sCalls->draw(list, 1);
}

// Packs the colour with alpha in the lowest byte: alpha 127 gives 0xFFFFFF7F.
uint32_t white(int32_t alpha) { return 0xFFFFFF00u | (static_cast<uint32_t>(alpha) & 0xFF); }

void place(BpQuad* q, float x, float y, float w, float h, int32_t alpha) {
  const BpRect r = {x, y, w, h};
  bpTexSetQuadRect(q, &r);
  const uint8_t rgba[4] = {255, 255, 255, static_cast<uint8_t>(alpha)};
  bpTexSetQuadColor(q, rgba);
}

void bind(int32_t frameIndex) {
  void* raster = bpTexGetFrameRaster(frame(frameIndex));
  opDrawCalls().render_state(kOpStateRaster, raster ? qz_h2g(raster) : 0);
}
void normal_blend() {
  opDrawCalls().gs_state(kGsTest, kGsTestWord);
  opDrawCalls().gs_state(kGsBlend, kGsBlendNormal);
}

// Recomputes every position and alpha from the two counters and the text widths, keeping nothing
// between frames. The window stays put; only the choice row shifts with its texts and the line
// count.
void layout(BpDialogWork* w) {
  const int32_t w1 = width_of(w->firstText), w2 = width_of(w->secondText);
  const float fw1 = static_cast<float>(w1);
  // Centres the choice row on x 252. The 85 is 30 from the first mark to its text, 25 after that
  // text, and 30 from the second mark to its text. With widths 40 and 35 the row is 160 wide:
  // marks at 172 and 267, texts at 202 and 297, right edge at 332.
  const float rowX =
      qzpc_ee_sub(252.0f, qzpc_ee_div(qzpc_ee_add(qzpc_ee_add(fw1, static_cast<float>(w2)), 85.0f), 2.0f));
  const float rowY = w->twoLines == 1 ? 367.0f : 339.0f;

  const float open = static_cast<float>(w->openCounter);
  const float fade = qzpc_ee_sub(1.0f, qzpc_ee_div(static_cast<float>(w->closeCounter), 4.0f));
  // The question and window reach full alpha after 4 updates, the choices after 8. At counter 2
  // that gives 127 and 63 after truncation. The closing fade multiplies both, so a dialog closed
  // during its fade-in dims from the alpha it had reached.
  const float question = w->openCounter < 4 ? qzpc_ee_div(open, 4.0f) * 255.0f : 255.0f;
  const float choices = w->openCounter >= kBpDialogOpenFrames ? 1.0f : qzpc_ee_div(open, 8.0f);
  const int32_t questionAlpha = qzpc_ee_ftoi(question * fade);
  const int32_t choiceAlpha = qzpc_ee_ftoi(fade * 255.0f * choices);

  // The choices go to the text helper in whole pixels (truncated), as its integer arguments take them.
  const int32_t choiceY = qzpc_ee_ftoi(qzpc_ee_sub(rowY, 5.0f));
  FUN_0025ce30(252, 302, w->questionText);
  FUN_0025cdb0(w->firstText, qzpc_ee_ftoi(qzpc_ee_add(rowX, 30.0f)), choiceY);
  FUN_0025cdb0(w->secondText, qzpc_ee_ftoi(qzpc_ee_add(qzpc_ee_add(rowX, fw1), 85.0f)), choiceY);
  colour(w->questionText, white(questionAlpha));
  colour(w->firstText, white(choiceAlpha));
  colour(w->secondText, white(choiceAlpha));

  const BpTexFrame* left = frame(static_cast<int32_t>(w->frameLeft));
  const BpTexFrame* right = frame(static_cast<int32_t>(w->frameRight));
  place(&w->windowQuads[0], 32.0f, 282.0f, frame_w(left), frame_h(left), questionAlpha);
  // The middle begins where the left piece ends, but the right piece stands at a fixed 462, so the
  // two meet exactly when the left frame is 11 wide (32 + 11 + 419).
  place(&w->windowQuads[1], qzpc_ee_add(32.0f, frame_w(left)), 282.0f, 419.0f, frame_h(left), questionAlpha);
  place(&w->windowQuads[2], 462.0f, 282.0f, frame_w(right), frame_h(right), questionAlpha);

  const BpTexFrame* m1 = frame(kBpDialogFirstMark);
  const BpTexFrame* m2 = frame(kBpDialogSecondMark);
  place(&w->markQuads[0], rowX, rowY, frame_w(m1), frame_h(m1), choiceAlpha);
  place(&w->markQuads[1], qzpc_ee_add(qzpc_ee_add(qzpc_ee_add(rowX, 30.0f), fw1), 25.0f), rowY, frame_w(m2),
        frame_h(m2), choiceAlpha);
}

}  // namespace

void bpDialogUseCalls(const BpDialogCalls* calls) { sCalls = calls ? calls : &kProgramCalls; }
// Unlike bound(), this gives null without an assertion, so it can be used to ask whether a record
// is bound.
BpDialogWork* bpDialogWork() {
  const GuestAddress a = qz_guest_read32(kBpDialogWorkWord);
  return a ? qz_guest_ptr<BpDialogWork>(a) : nullptr;
}

void bpDialogInit(void* work) {
  auto* w = static_cast<BpDialogWork*>(work);
  // Clearing the flags is enough for update and draw, which read the other fields only while the
  // open bit is set.
  w->flags = 0;
  qz_guest_write32(kBpDialogWorkWord, qz_h2g(w));
}
QZ_HOSTFN(bpDialogInit, "vp");

void bpDialogShutdown() {
  BpDialogWork* w = bound();
  if (!w) return;
  // Has to come before the word is cleared, because the release finds the record through bound().
  if (w->flags & kBpDialogOpen) FUN_0025cd30();
  qz_guest_write32(kBpDialogWorkWord, 0);
}
QZ_HOSTFN(bpDialogShutdown, "v");

void FUN_0025cd30() {
  BpDialogWork* w = bound();
  if (!w) return;
  for (GuestAddress list : {w->questionText, w->firstText, w->secondText})
    if (list) sCalls->release_when_faded(list);
  // The list addresses stay in the record, so this bit, not a nonzero address, tells whether the
  // texts are still held.
  w->flags &= ~kBpDialogTexts;
}
QZ_NATIVE(0x25CD30, FUN_0025cd30, "v");

int32_t FUN_0025ceb0(GuestAddress list) { return list ? sCalls->count_runs(last_of(list)) : 0; }
QZ_NATIVE(0x25CEB0, FUN_0025ceb0, "ii");

void FUN_0025ce30(int32_t x, int32_t y, GuestAddress list) {
  // Converts pixels to text units: (252, 302) becomes (4032, 2416).
  if (list) sCalls->center_rows(x * 16, y * 8, last_of(list));
}
QZ_NATIVE(0x25CE30, FUN_0025ce30, "viii");

void FUN_0025cdb0(GuestAddress list, int32_t x, int32_t y) {
  if (list) sCalls->move_to(x * 16, y * 8, last_of(list));
}
QZ_NATIVE(0x25CDB0, FUN_0025cdb0, "viii");

void bpDialogOpen(int32_t question, int32_t first, int32_t second) {
  BpDialogWork* w = bound();
  if (!w) return;
  // Reopening over a live dialog gives the old lists back first; their only addresses here are
  // about to be overwritten.
  if (w->flags & kBpDialogTexts) FUN_0025cd30();
  const int32_t handle = sCalls->message_handle();
  // The position 100, 100 is provisional; layout() moves all three texts on the next update.
  w->questionText = sCalls->message_text(100, 100, 0.0f, -1, 0, kQuestionStyle, handle, question);
  w->firstText = sCalls->message_text(100, 100, 0.0f, -1, 0, kChoiceStyle, handle, first);
  w->secondText = sCalls->message_text(100, 100, 0.0f, -1, 0, kChoiceStyle, handle, second);
  // The question must have one or two rows, which selects the window frames and the height of the
  // choice row. A text that could not be built counts 0 rows and ends in the assertion.
  const int32_t rows = FUN_0025ceb0(w->questionText);
  if (rows == 2) {
    w->twoLines = 1;
  } else if (rows == 1) {
    w->twoLines = 0;
  } else {
    Q_Assert(kSource, 123);
  }
  w->frameLeft = static_cast<uint32_t>(w->twoLines ? kBpDialogLeftTwoLines : kBpDialogLeftOneLine);
  w->frameRight = static_cast<uint32_t>(w->twoLines ? kBpDialogRightTwoLines : kBpDialogRightOneLine);
  const BpTexFrame* left = frame(static_cast<int32_t>(w->frameLeft));
  bpTexSetQuadFrame(&w->windowQuads[0], left);
  // The middle piece uses the left end's frame, which lets the draw submit both under one raster.
  func_0021e380(&w->windowQuads[1], left, 1);
  bpTexSetQuadFrame(&w->windowQuads[2], frame(static_cast<int32_t>(w->frameRight)));
  bpTexSetQuadFrame(&w->markQuads[0], frame(kBpDialogFirstMark));
  bpTexSetQuadFrame(&w->markQuads[1], frame(kBpDialogSecondMark));
  w->openCounter = 0;
  w->closeCounter = 0;
  // The armed bit is left as it was, so on a reopened record the counter test in the update is
  // what holds input back.
  w->flags = (w->flags | kBpDialogOpen | kBpDialogTexts) & ~(kBpDialogAnswered | kBpDialogClosing);
}
QZ_HOSTFN(bpDialogOpen, "viii");

void bpDialogClose() {
  BpDialogWork* w = bound();
  if (!w) return;
  if (!(w->flags & kBpDialogOpen)) Q_Assert(kSource, 167);
  // Set even after the assertion; on a dialog that is not open it has no effect, and the next
  // opening clears it.
  w->flags |= kBpDialogClosing;
}
QZ_HOSTFN(bpDialogClose, "v");

// Stays true through the fade-out and after it, until the next opening clears the bit.
int32_t bpDialogIsAnswered() {
  const BpDialogWork* w = bound();
  return w && (w->flags & kBpDialogAnswered) ? 1 : 0;
}
QZ_HOSTFN(bpDialogIsAnswered, "i");

// Meaningful only once bpDialogIsAnswered() gives 1; opening does not reset the value.
int32_t bpDialog0025c1e0() {
  const BpDialogWork* w = bound();
  return w ? w->answer : 0;
}
QZ_NATIVE(0x25C1E0, bpDialog0025c1e0, "i");

void bpDialogUpdate() {
  BpDialogWork* w = bound();
  if (!w || !(w->flags & kBpDialogOpen)) return;
  // Input is tested before the counter moves. After init, updates 1 to 8 raise the counter to 8,
  // the ninth arms input and the tenth is the first that can take an answer. Once answered,
  // further presses are ignored.
  if ((w->flags & kBpDialogArmed) && !(w->flags & kBpDialogAnswered) && w->openCounter >= kBpDialogOpenFrames) {
    const uint16_t pressed = qz_guest_ptr<HPadRecord>(kwln::kPads)->pressed;
    // Cross is tested first, so it wins when both buttons are pressed in the same frame.
    if (pressed & kPadCross) {
      w->answer = 0;
      sCalls->cue(0, 0, 0, 1);
      w->flags |= kBpDialogAnswered;
    } else if (pressed & kPadCircle) {
      w->answer = 1;
      sCalls->cue(0, 0, 0, 2);
      w->flags |= kBpDialogAnswered;
    }
  }
  if (w->openCounter < kBpDialogOpenFrames) ++w->openCounter;
  else w->flags |= kBpDialogArmed;
  if (w->flags & kBpDialogClosing) {
    // Closing counts 1, 2 and 3 are laid out at 75, 50 and 25 percent; the fourth update releases
    // the texts and ends the dialog.
    if (++w->closeCounter >= kBpDialogCloseFrames) {
      FUN_0025cd30();
      w->flags &= ~kBpDialogOpen;
      // Mend: the released lists are not laid out again (the console wrote positions and colours
      // into lists the text service had taken back, which another panel may own by then).
      return;
    }
  }
  layout(w);
}
QZ_HOSTFN(bpDialogUpdate, "v");

void bpDialogDraw() {
  BpDialogWork* w = bound();
  if (!w || !(w->flags & kBpDialogOpen)) return;
  const OpDrawCalls& d = opDrawCalls();
  d.render_state(kOpStateFilter, kOpFilterLinear);
  d.render_state(kStateCull, kCullMode);
  // With depth writing and testing off, submission order decides what lies on top: window, then
  // marks, then texts.
  d.render_state(kOpStateDepthWrite, 0);
  d.render_state(kOpStateDepthTest, 0);
  // This raster serves both the left end and the middle; the right end needs its own.
  bind(static_cast<int32_t>(w->frameLeft));
  normal_blend();
  opDrawQuad(&w->windowQuads[0]);
  opDrawQuad(&w->windowQuads[1]);
  bind(static_cast<int32_t>(w->frameRight));
  opDrawQuad(&w->windowQuads[2]);
  normal_blend();
  bind(kBpDialogFirstMark);
  opDrawQuad(&w->markQuads[0]);
  bind(kBpDialogSecondMark);
  opDrawQuad(&w->markQuads[1]);
  draw_text(w->questionText);
  draw_text(w->firstText);
  draw_text(w->secondText);
}
QZ_HOSTFN(bpDialogDraw, "v");
