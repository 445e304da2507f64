// The memory-card windows and slot list: the message window with its prompts and yes/no
// questions, and the drawing of the memory-card screen, its slot rows and its fades.
#include <cstdio>
#include <cstring>

#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/mc.h"
#include "Kernel/process.h"
#include "Text/nm_list.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"

namespace {

// Runs the queue of card messages and draws both that window and the save and load screen. Showing
// a message appends a node to a list; the window's update task steps nodes through opening, input
// and closing and frees them at the end, while a draw task reads the same work block and draws the
// visible nodes' panels. A caller polls for the answer. On the screen side, the draw task makes
// two passes over one panel stream with the slot list between them, and the list's item callback
// draws each row from the slot's header.
constexpr const char kUnit[] = "src/Kernel/mc_wnd.cpp";
constexpr uint32_t kWndPriority = 10, kWndDrawPriority = 7369;
constexpr GuestAddress kPadPressed = kwln::kPads + 14, kPadTriggered = kwln::kPads + 24;
constexpr uint16_t kPadLeft = 0x8000, kPadRight = 0x2000, kPadCross = 0x40;
constexpr float kPi = 3.14159265f;

const char* const sMcLabelYes = "Yes";
const char* const sMcLabelNo = "No";

const McServices& ui() { return mcServices(); }

// Red goes into the top byte and alpha into the lowest. Alpha is cut to eight bits, so white(128)
// gives 0xFFFFFF80 and an alpha of 256 would come out as 0.
uint32_t colour(uint32_t r, uint32_t g, uint32_t b, int32_t alpha) {
  return r << 24 | g << 16 | b << 8 | (static_cast<uint32_t>(alpha) & 0xFF);
}
uint32_t white(int32_t alpha) { return colour(255, 255, 255, alpha); }
// (int)(a x f) in console float.
int32_t scaled(int32_t a, float f) { return static_cast<int32_t>(static_cast<float>(a) * f); }

int16_t panel_i16(GuestAddress panel, uint32_t offset) {
  int16_t v;
  memcpy(&v, qz_g2h(panel + offset), 2);
  return v;
}
uint16_t pad_word(GuestAddress a) {
  uint16_t v;
  memcpy(&v, qz_g2h(a), 2);
  return v;
}

// The message table's entry, or null (reported) for an index beyond it.
const McMessageEntry* entry_of(int32_t index) {
  const auto count = static_cast<int32_t>(qz_guest_read32(kMcMessageCountWord));
  if (index < 0 || index >= count) {
    Q_Assert(kUnit, __LINE__);
    return nullptr;
  }
  return qz_guest_ptr<McMessageEntry>(qz_guest_read32(kMcMessageTableWord)) + index;
}
// An index beyond the table counts as kind 0, so such a message takes no pad input and closes only
// through mcCloseMessage.
int16_t kind_of(const McMessageNode* n) {
  const McMessageEntry* e = entry_of(n->index);
  return e ? e->kind : 0;
}

// Works for the update task and the draw task alike, as both are created with the same work block;
// callers hold the draw task.
McWindowWork* window_work(KwlnTask* window) { return static_cast<McWindowWork*>(kwlnTaskGetWorkData(window)); }
McMessageNode* payload(GuestAddress node) { return qz_guest_ptr<McMessageNode>(qz_guest_read32(node + kNmListNodePayload)); }

void start_panel(McMessageNode* n, const FclPanelRecord& r) {
  const GuestAddress panel = ui().panelStreamStartPanel(n->stream, r.kind, 0);
  if (panel) ui().panelStreamApplyRecord(panel, &r);
}

constexpr int16_t K = kFclKeep;
// The first value is the kind that mcDrawMessagePanel switches on: 0 backdrop, 1 text, 2 arrow. A
// kind 0 panel's x and y are drawn as width and height, so 540 and 353 are a size, not a place.
constexpr FclPanelRecord kBackdropOpen = {0, 0, 0, 0, 540, 353, 0, 0, 255, 255, 0, 6};
constexpr FclPanelRecord kBackdropClose = {0, 0, K, K, K, K, 0, 0, K, 0, 6, 5};
constexpr FclPanelRecord kTextOpen = {1, 0, 0, 0, 0, 0, 0, 0, 0, 255, 6, 4};
constexpr FclPanelRecord kTextClose = {1, 0, K, 0, 0, 0, 0, 0, K, 0, 6, 2};
constexpr FclPanelRecord kArrowOpen = {2, 0, 0, -10, 0, 0, 0, 0, 0, 255, 10, 4};
constexpr FclPanelRecord kArrowClose = {2, 0, K, 0, 0, 10, 0, 0, K, 0, 6, 2};

// The payload address has to be read before the node is freed. The current message is cleared only
// if it is still this one; a message shown while this one was closing stays current.
void remove_node(McWindowWork* w, GuestAddress node) {
  const GuestAddress data = qz_guest_read32(node + kNmListNodePayload);
  ui().listRemoveAndFreeNode(w->nodes, node);
  if (w->current == data) w->current = 0;
}

const McMessageNode* sDrawing = nullptr;  // the node whose panels are being drawn

}  // namespace

// ---- The message window ----

KwlnTask* mcCreateWndProcTask(KwlnTask* parent, int32_t variant) {
  // The work lives in the list's user block, so the list has to exist first and w is valid only as
  // long as the list is. Without a list there is no window and the caller gets null.
  const GuestAddress nodes =
      ui().listAllocContext(sizeof(McWindowWork), 0, qz_fn_h2g_sig(reinterpret_cast<const void*>(mcOnDestroyMessageNode), "vii"), 0);
  if (!nodes) return nullptr;
  auto* w = qz_guest_ptr<McWindowWork>(ui().listGetUserData(nodes));
  w->nodes = nodes;
  w->stream = ui().panelStreamCreate(qz_h2g(w));
  w->variant = variant;
  // Only this task gets the destroy function. The draw task below is its child and shares the
  // block, so the block is released once.
  KwlnTask* task = kwlnTaskCreate(parent, "mcWNDProc", kWndPriority, mcUpdateWndProcTask, mcDestroyWndProcTask, w);
  KwlnTask* draw = kwlnTaskCreate(task, "mcWNDProcDraw", kWndDrawPriority, mcUpdateWndProcDrawTask, nullptr, w);
  w->drawTask = draw ? qz_h2g(draw) : 0;
  return draw;
}

GuestAddress mcShowMessage(KwlnTask* window, int32_t index) {
  McWindowWork* w = window_work(window);
  // The old node stays in the list and plays its closing steps while the new one opens, so for a
  // while both can be on screen.
  if (w->current) mcCloseMessage(window);
  int32_t count = 0;
  for (GuestAddress n = ui().listGetHead(w->nodes); n; n = ui().listGetNext(n)) ++count;
  // The key is the node's place in the list: with one message still closing, the new one gets key
  // 2.
  const GuestAddress node = ui().listAppendNewNode(w->nodes, count + 1, sizeof(McMessageNode));
  if (!node) return 0;
  const GuestAddress data = qz_guest_read32(node + kNmListNodePayload);
  auto* m = qz_guest_ptr<McMessageNode>(data);
  m->index = index;
  m->node = data;
  m->stream = ui().panelStreamCreate(data);
  m->phase = 0;
  m->counter = 0;
  w->current = data;
  return data;
}

// Marks the first node that is not closing yet and leaves its phase alone. A node still opening
// therefore finishes phases 0 and 3, and phase 6 then sees the flag and moves it on to phase 4.
void mcCloseMessage(KwlnTask* window) {
  McWindowWork* w = window_work(window);
  for (GuestAddress n = ui().listGetHead(w->nodes); n; n = ui().listGetNext(n)) {
    McMessageNode* m = payload(n);
    if (m->flags & kMcNodeClosing) continue;
    mcStartMessagePanels(m, 0, 1);
    mcStartMessagePanels(m, 1, 1);
    m->flags |= kMcNodeClosing;
    return;
  }
}

// Gives 0 while the message is open, then 1 for the left choice or 2 for the right. Once the node
// is removed the result is 1 again, the same as the left choice, so a caller must read a 2 during
// the roughly ten updates the node takes to close.
int32_t mcPollMessageAnswer(KwlnTask* window) {
  const McWindowWork* w = window_work(window);
  if (!w->current) return 1;
  const auto* m = qz_guest_ptr<McMessageNode>(w->current);
  return (m->flags & kMcNodeClosing) ? m->answer + 1 : 0;
}

// Part 0 is the backdrop, part 1 the text, and an acknowledge message (kind 1) gets its arrow
// along with the text. Any other part or closing value starts nothing.
void mcStartMessagePanels(McMessageNode* n, int32_t part, int32_t closing) {
  if ((part != 0 && part != 1) || (closing != 0 && closing != 1)) return;
  if (part == 0) {
    start_panel(n, closing ? kBackdropClose : kBackdropOpen);
    return;
  }
  start_panel(n, closing ? kTextClose : kTextOpen);
  if (kind_of(n) == 1) start_panel(n, closing ? kArrowClose : kArrowOpen);
}

// A node runs through phases 0 (start opening), 3 (wait), 6 (input), 4 (start closing), 5 (wait)
// and 1 (done). The result is 1 only at the end of phase 5, which tells the caller to remove the
// node; its stream is not updated on that step.
int32_t mcStepMessageNode(int32_t, McMessageNode* n) {
  switch (n->phase) {
    case 0: {
      n->flags |= kMcNodeVisible;
      mcStartMessagePanels(n, 0, 0);
      mcStartMessagePanels(n, 1, 0);
      const McMessageEntry* e = entry_of(n->index);
      if (e && e->defaultAnswer == 1) n->answer = 1;
      n->phase = 3;
      n->counter = 1;
      break;
    }
    case 2:
      n->phase = 3;
      n->counter = 1;
      break;
    case 3:
      // The counter enters at 1, so the ninth step in this phase reaches 10 and opens the message
      // to input. Pad presses before that are not looked at.
      if (++n->counter >= 10) {
        n->phase = 6;
        n->counter = 0;
      }
      break;
    case 4:
      n->phase = 5;
      n->counter = 1;
      break;
    case 5:
      if (++n->counter >= 10) {
        n->phase = 1;
        n->counter = 0;
        n->flags &= ~kMcNodeVisible;
        return 1;
      }
      break;
    case 6: {
      const uint16_t a = pad_word(kPadPressed), b = pad_word(kPadTriggered);
      const uint16_t either = a | b;
      const int16_t kind = kind_of(n);
      if (kind == 2) {
        // The directions are tested before the cross button, so when both come in the same frame
        // the choice moves and the question stays open.
        if (either & kPadLeft) {
          n->answer = 0;
          ui().cue(0);
        } else if (either & kPadRight) {
          n->answer = 1;
          ui().cue(0);
        } else if (either & kPadCross) {
          n->flags |= kMcNodeClosing;
          ui().cue(1);
        }
      } else if (kind == 1 && (either & kPadCross)) {
        n->flags |= kMcNodeClosing;
        ui().cue(1);
      }
      // Tested outside the kind branches because mcCloseMessage can also have set the flag. This
      // is the way out for kind 0 messages, which react to no button.
      if (n->flags & kMcNodeClosing) {
        n->phase = 4;
        mcStartMessagePanels(n, 0, 1);
        mcStartMessagePanels(n, 1, 1);
      }
      break;
    }
    default:
      break;
  }
  ui().panelStreamUpdate(n->stream);
  return 0;
}

GuestAddress mcUpdateWndProcTask(KwlnTask* task) {
  McWindowWork* w = window_work(task);
  for (GuestAddress n = ui().listGetHead(w->nodes); n;) {
    // The next node is fetched first, since remove_node frees the one being stepped.
    const GuestAddress next = ui().listGetNext(n);
    McMessageNode* m = payload(n);
    if ((m->flags & kMcNodeClosing) && mcStepMessageNode(0, m) == 1) remove_node(w, n);
    n = next;
  }
  // Of the nodes not yet closing, only the first is stepped. One behind it stays in phase 0, not
  // visible, until those before it are closing.
  for (GuestAddress n = ui().listGetHead(w->nodes); n; n = ui().listGetNext(n)) {
    McMessageNode* m = payload(n);
    if (m->flags & kMcNodeClosing) continue;
    if (mcStepMessageNode(0, m) == 1) remove_node(w, n);
    break;
  }
  return 0;
}
QZ_HOSTFN(mcUpdateWndProcTask, "ip");

GuestAddress mcUpdateWndProcDrawTask(KwlnTask* task) {
  McWindowWork* w = window_work(task);
  for (GuestAddress n = ui().listGetHead(w->nodes); n; n = ui().listGetNext(n)) {
    const McMessageNode* m = payload(n);
    // The flag is set by the first step in phase 0, so a node that has only been appended draws
    // nothing.
    if (!(m->flags & kMcNodeVisible)) continue;
    // The panel callback is handed the window's work, not the node, so the node reaches it through
    // this variable, which is set only for the length of the call.
    sDrawing = m;
    ui().panelStreamForEach(m->stream, mcDrawMessagePanel, qz_h2g(w));
    sDrawing = nullptr;
  }
  return 0;
}
QZ_HOSTFN(mcUpdateWndProcDrawTask, "ip");

void mcDestroyWndProcTask(KwlnTask* task) {
  McWindowWork* w = window_work(task);
  // The stream has to go first: w lies inside the list's user block and cannot be read once the
  // list is destroyed.
  ui().panelStreamDestroy(w->stream);
  ui().listDestroyContext(w->nodes);  // the remaining nodes and the work with it
}
QZ_HOSTFN(mcDestroyWndProcTask, "vp");

// Releases the stream that mcShowMessage created for the node. It needs the payload still
// readable, so it must run before the node is freed.
void mcOnDestroyMessageNode(GuestAddress, GuestAddress node) {
  const GuestAddress data = node ? qz_guest_read32(node + kNmListNodePayload) : 0;
  if (data) ui().panelStreamDestroy(qz_guest_ptr<McMessageNode>(data)->stream);
}
QZ_HOSTFN(mcOnDestroyMessageNode, "vii");

void mcDrawMessagePanel(GuestAddress, GuestAddress panel, GuestAddress window_work_address) {
  const int16_t alpha = panel_i16(panel, kFclPanelAlpha);
  if (alpha == 0) return;
  // Variant 1 places the whole window 36 pixels further left than variant 0: the backdrop moves
  // from 84 to 48, the arrow from 550 to 514, and the text by the same amount.
  const int32_t variant = qz_guest_ptr<McWindowWork>(window_work_address)->variant;
  if (variant != 0 && variant != 1) return;
  const float x = panel_i16(panel, kFclPanelX), y = panel_i16(panel, kFclPanelY);
  switch (qz_guest_read32(panel + kFclPanelKind)) {
    case 0:
      // The corner is fixed and the panel's x and y are the size, so animating them makes the
      // backdrop grow from its top left.
      ui().drawRect(variant == 0 ? 84.0f : 48.0f, 48.0f, 0.0f, x, y, colour(14, 139, 236, alpha));
      break;
    case 1:
      if (sDrawing) mcDrawMessageText(variant == 0 ? x : x - 36.0f, y, alpha, const_cast<McMessageNode*>(sDrawing));
      break;
    case 2:
      ui().drawTriangle(x + (variant == 0 ? 550.0f : 514.0f), y + 380.0f, 0.0f, 10.0f, 7.0f, 7.0f, white(alpha), 180.0f,
                        0.0f);
      break;
    default:
      break;
  }
}

void mcDrawMessageText(float x, float y, int32_t alpha, McMessageNode* n) {
  const McMessageEntry* e = entry_of(n->index);
  if (!e) return;
  const int32_t h = ui().fontGetHeight(1);
  const int32_t lines = e->lineCount;
  // The lines are centred as a block around y + 200. With a font height of 20 and three lines,
  // half the block is 30, so they start at 170, 190 and 210 below y.
  for (int32_t i = 0; i < lines; ++i) {
    const GuestAddress text = qz_guest_read32(e->lines + 4 * static_cast<uint32_t>(i));
    ui().fontDrawText(x + 352.0f, y - static_cast<float>((h * lines) >> 1) + 200.0f + static_cast<float>(i * h), 0.0f,
                      white(alpha), 7, 1, qz_guest_ptr<char>(text), 8);
  }
  if (e->kind != 2) return;
  // Two extra lines are counted to put the choices under the text. With height 20 and three lines
  // b is 50, so the chosen label sits at y + 230, just below the last line, and the underline at y
  // + 250.
  const float b = static_cast<float>((h * (lines + 2)) >> 1);
  const uint32_t dim = white(scaled(alpha, 0.6f));
  const float under_y = y + static_cast<float>(h) + b + 180.0f;
  ui().drawRect(x + (n->answer == 0 ? 240.0f : 380.0f), under_y, 0.0f, 80.0f, 4.0f, dim);
  const bool yes = n->answer == 0;
  // The chosen label is drawn at full alpha with its own style and font slot; the other one is 2
  // pixels lower at 60 percent alpha, so 255 becomes 153.
  ui().fontDrawText(x + 252.0f, y + b + (yes ? 180.0f : 182.0f), 0.0f, yes ? white(alpha) : dim, yes ? 8 : 7,
                    yes ? 0 : 1, sMcLabelYes, 0);
  ui().fontDrawText(x + 402.0f, y + b + (yes ? 182.0f : 180.0f), 0.0f, yes ? dim : white(alpha), yes ? 7 : 8,
                    yes ? 1 : 0, sMcLabelNo, 0);
}

// ---- The screen ----

namespace {

McProcWork* work_at(GuestAddress a) { return qz_guest_ptr<McProcWork>(a); }
void sprite(float x, float y, int32_t alpha, int32_t id, int32_t frame = 0) {
  ui().drawPackSprite(x, y, 0.0f, alpha, id, frame);
}
void sprite_ex(float x, float y, int32_t alpha, int32_t id) {
  ui().drawPackSpriteEx(x, y + 250.0f, 0.0f, alpha, id, 0, 0, 0, -90.0f, 1.0f, 1.0f);
}
// drawNumber takes text, so the value is printed first. Sixteen bytes hold the longest int32_t,
// eleven characters, and its terminator.
void number(float x, float y, uint32_t c, int32_t font, int32_t value, int32_t flags) {
  char text[16];
  snprintf(text, sizeof text, "%d", value);
  ui().drawNumber(x, y, 0.0f, c, font, text, flags, 16, qz_fn_h2g(reinterpret_cast<const void*>(FUN_0041c140)));
}
// sin((p x pi / 2) / n) with the console's float rules.
float quarter_sine(int32_t p, float n) {
  return func_0052e878(qzpc_ee_div(static_cast<float>(p) * qzpc_ee_div(kPi, 2.0f), n));
}

}  // namespace

GuestAddress mcUpdateProcDrawTask(KwlnTask* task) {
  auto* w = static_cast<McProcWork*>(kwlnTaskGetWorkData(task));
  if (!(w->flags & kMcFlagDrawn)) return 0;
  // The flag tells FUN_0041ff50 which pass is running. The first pass draws the background panels,
  // the slot list goes over them, and the second pass puts the other panels on top.
  w->flags |= kMcFlagUnderLayer;
  ui().panelStreamForEach(w->screenStream, FUN_0041ff50, qz_h2g(w));
  w->flags &= ~kMcFlagUnderLayer;
  ui().cmdListDraw(w->list);
  ui().panelStreamForEach(w->screenStream, FUN_0041ff50, qz_h2g(w));
  // The fade comes last so that it covers the list and every panel. At level 0 the full-screen
  // fill is skipped.
  if (w->fadeLevel != 0) ui().drawFill(0.0f, colour(15, 31, 40, w->fadeLevel), 0.0f, 0.0f, 640.0f, 448.0f);
  return 0;
}
QZ_HOSTFN(mcUpdateProcDrawTask, "ip");

void FUN_0041ff50(GuestAddress, GuestAddress panel, GuestAddress work_address) {
  McProcWork* w = work_at(work_address);
  const int16_t alpha = panel_i16(panel, kFclPanelAlpha);
  const uint32_t kind = qz_guest_read32(panel + kFclPanelKind);
  if (alpha == 0 || kind > 5) return;
  const bool under = (w->flags & kMcFlagUnderLayer) != 0;
  // Kind 0 belongs to the pass under the list and the other kinds to the one above it. Each panel
  // is thus drawn once per frame, which also keeps the counters of kinds 3 and 5 from stepping
  // twice.
  if ((kind == 0) != under) return;
  const bool save = (w->flags & kMcFlagSaveMode) != 0;
  const float x = panel_i16(panel, kFclPanelX), y = panel_i16(panel, kFclPanelY);
  switch (kind) {
    case 0:
      for (int32_t s : {20, 18, 19}) sprite(0, 0, alpha, s);
      break;
    case 1:
      sprite(0, 0, alpha, save ? 13 : 10);
      sprite(0, 0, alpha, save ? 14 : 11);
      break;
    case 2:
      sprite(0, 0, alpha, 16);
      sprite(0, 0, alpha, 17);
      break;
    case 3:
      FUN_0041eca0(0, 0, alpha, w, panel);
      break;
    case 4:
      ui().drawPackSpriteEx(x, y + 250.0f, 0.0f, alpha, save ? 3 : 4, 0, 0, 0, -90.0f, 1.0f, 1.0f);
      ui().drawPackSpriteEx(x, y + 250.0f, 0.0f, alpha, save ? 0 : 1, 0, 0, 0, -90.0f, 1.0f, 1.0f);
      break;
    case 5:
      FUN_0041ef40(x, y, alpha, 0, panel);
      break;
    default:
      break;
  }
}

void FUN_0041eca0(int32_t, int32_t, int32_t alpha, McProcWork* w, GuestAddress panel) {
  // The panel's payload must hold at least three int16_t values: the pulse counter and the
  // remaining fade steps of the up and down arrows. They are advanced here, so drawing the panel
  // also moves its animation.
  auto* counters = qz_guest_ptr<int16_t>(qz_guest_read32(panel + kFclPanelPayload));
  int16_t& c = counters[0];
  int16_t& up = counters[1];
  int16_t& down = counters[2];
  c = static_cast<int16_t>(c >= 49 ? 0 : c + 1);
  // The counter cycles through 0 to 49, taking the pulse from 0.2 at 0 up to 1.0 at 25 and back
  // down.
  const float pulse = qzpc_ee_add(0.8f * func_0052e878(qzpc_ee_div(static_cast<float>(c) * kPi, 50.0f)), 0.2f);
  const GuestAddress cursor = qz_guest_read32(w->list + kNmCmdListCursor);
  // While the cursor is not at this end of the list, the arrow pulses and its fade is refilled to
  // 10. At the end it drops to a fifth of the alpha and fades out over ten draws: with alpha 255
  // the first gives 9 x 51 / 10, cut to 45, and the tenth gives 0.
  auto arrow = [&](int16_t& fade, uint32_t end_offset) {
    if (cursor != qz_guest_read32(w->list + end_offset)) {
      fade = 10;
      return static_cast<int32_t>(pulse * static_cast<float>(alpha));
    }
    if (fade > 0) --fade;
    return static_cast<int32_t>(qzpc_ee_div(static_cast<float>(fade) * (0.2f * static_cast<float>(alpha)), 10.0f));
  };
  const int32_t up_alpha = arrow(up, kNmCmdListHead);
  const int32_t down_alpha = arrow(down, kNmCmdListTail);
  sprite(0, 0, alpha, 6);
  sprite(0, 0, alpha, 7);
  sprite(0, 0, up_alpha, 7, 2);
  sprite(0, 0, alpha, 8);
  sprite(0, 0, alpha, 9);
  sprite(0, 0, down_alpha, 9, 2);
}

void FUN_0041ef40(float x, float y, int32_t alpha, int32_t, GuestAddress panel) {
  auto* counter = qz_guest_ptr<int16_t>(qz_guest_read32(panel + kFclPanelPayload));
  const int32_t c = *counter;
  *counter = static_cast<int16_t>(c >= 87 ? 0 : c + 1);
  float cy = y;
  int32_t ca = alpha;
  // One cycle has 88 steps. The sprite rests up to step 39, slides 200 pixels down while fading
  // out in 40 to 46, is hidden in 47 to 69, comes in from 150 pixels above in 70 to 77, then rests
  // again to 87.
  auto place = [&](int32_t p) {
    if (p >= 40 && p <= 46) {
      const float s = quarter_sine(p - 40, 6.0f);
      cy = qzpc_ee_add(cy, 200.0f * s);
      ca = static_cast<int32_t>(qzpc_ee_div(qzpc_ee_sub(255.0f, 255.0f * s) * static_cast<float>(ca), 255.0f));
    } else if (p >= 47 && p <= 69) {
      ca = 0;
    } else if (p >= 70 && p <= 77) {
      const float s = quarter_sine(p - 70, 7.0f);
      cy = qzpc_ee_sub(qzpc_ee_add(cy, 150.0f * s), 150.0f);
      ca = static_cast<int32_t>(qzpc_ee_div(255.0f * s * static_cast<float>(ca), 255.0f));
    }
  };
  // Sprite 5 runs two steps behind sprite 2, wrapping at the cycle's end: counters 0 and 1 give
  // steps 86 and 87, and 2 gives step 0.
  place(c < 2 ? c + 86 : c - 2);
  sprite_ex(x, cy, ca, 5);
  // The lambda changes cy and ca in place, so this call starts from what the first one left. At
  // counter 42 the first call is at step 40 and changes nothing, and this one adds 100 pixels and
  // halves the alpha.
  place(c);
  sprite_ex(x, cy, ca, 2);
}

// The list's user block is the screen's McProcWork, so the list's own update also moves the panels
// of listStream.
void mcListUpdateCallback(GuestAddress list) {
  ui().panelStreamUpdate(work_at(nmCmdListUserArea(list))->listStream);
}
QZ_HOSTFN(mcListUpdateCallback, "vi");
void mcListDrawNoop(GuestAddress) {}
QZ_HOSTFN(mcListDrawNoop, "vi");

namespace {

// The item's first word is a slot number counted from 1. The mask keeps the header index within
// the 16 entries even for a bad number, but *slot is handed back unmasked and the caller has to
// check it.
const uint8_t* header_of(GuestAddress list, GuestAddress item, int32_t* slot) {
  McProcWork* w = work_at(nmCmdListUserArea(list));
  *slot = static_cast<int32_t>(qz_guest_read32(item)) - 1;
  return w->headers[*slot & 15];
}
// In the header, bytes 0 and 1 are the day, 2 and 3 the time, 4 to 7 the play time, 8 the level,
// 30 to 47 the name and 48 and 49 the scene ids. Bytes 9 and 10 select sprites and the row form.
int16_t day_of(const uint8_t* h) {
  int16_t d;
  memcpy(&d, h, 2);
  return d;
}
uint32_t play_time_of(const uint8_t* h) {
  uint32_t t;
  memcpy(&t, h + 4, 4);
  return t;
}
// The place of the header's scene ids: the first matching entry from 1, else entry 0.
const char* place_name(const uint8_t* h) {
  const auto count = static_cast<int32_t>(qz_guest_read32(kMcPlaceCountWord));
  const auto* table = qz_guest_ptr<McPlaceNameEntry>(qz_guest_read32(kMcPlaceTableWord));
  // Both returns below rely on this test: entry 0 may be read as the fallback only when the table
  // has at least one entry.
  if (!table || count < 1) return "";
  for (int32_t i = 1; i < count; ++i)
    if (table[i].major == h[48] && table[i].minor == h[49]) return qz_guest_ptr<char>(table[i].name);
  return qz_guest_ptr<char>(table[0].name);
}
// The hero's level and the play time, as both row forms draw them.
void draw_level(float x, float y, int32_t a2, uint32_t t, const uint8_t* h) {
  sprite(x, y, a2, 43);
  number(x + 155, y + 45, t, 0, h[8], 2);
}
void draw_play_time(float x, float y, int32_t a2, uint32_t t, const uint8_t* h) {
  // Play time counts 1800 units to the minute and 108000 to the hour. A value of 500000 shows 4
  // hours, and 277 whole minutes modulo 60 give 37.
  const uint32_t play = play_time_of(h);
  sprite(x, y, a2, 44);
  sprite(x, y, a2, 45);
  number(x + 281, y + 63, t, 0, static_cast<int32_t>(play / 108000), 1);
  sprite(x - 12, y, a2, 46);
  number(x + 346, y + 63, t, 0, static_cast<int32_t>((play / 1800) % 60), 1);
}

}  // namespace

void mcDrawListItem(int32_t ix, int32_t iy, int32_t alpha, GuestAddress list, GuestAddress item) {
  const float x = static_cast<float>(ix), y = static_cast<float>(iy);
  McProcWork* w = work_at(nmCmdListUserArea(list));
  int32_t slot;
  const uint8_t* h = header_of(list, item, &slot);
  const int32_t selected = item == qz_guest_read32(list + kNmCmdListCursor) ? 1 : 0;
  // The range test must come before used is indexed. An unused slot gets its plain row sprites and
  // nothing is read from its header.
  if (slot < 0 || slot > 15 || w->used[slot] == 0) {
    sprite(x, y, alpha, 24 + 2 * selected);
    sprite(x, y, alpha, 21 + 2 * selected, slot);
    sprite(x, y, alpha, 40 + 2 * selected);
    sprite(x, y, alpha, 53 + selected);
    sprite(x, y, alpha, 55 + selected);
    return;
  }
  uint16_t time;
  memcpy(&time, h + 2, 2);
  // The compact row is for one exact case: byte 10 set, day 2 and time 0. Every other used slot
  // gets the full row.
  if (h[10] != 0 && day_of(h) == 2 && time == 0)
    mcDrawSaveSlotRowCompact(x, y, alpha, list, item, selected);
  else
    mcDrawSaveSlotRow(x, y, alpha, list, item, selected);
}
QZ_HOSTFN(mcDrawListItem, "viiiii");

void mcDrawSaveSlotRow(float x, float y, int32_t alpha, GuestAddress list, GuestAddress item, int32_t s) {
  int32_t slot;
  const uint8_t* h = header_of(list, item, &slot);
  const int32_t day = day_of(h);
  const int32_t month = ui().month(day), dom = ui().dayOfMonth(day), wd = ui().weekDay(day);
  // Turns a week that starts with day 0 into one that ends with it: 0 becomes 6, 1 becomes 0 and 6
  // becomes 5. The result picks the frame of the week-day sprite.
  const int32_t monday_first = wd == 0 ? 6 : wd - 1;
  // On a row that is not selected the details are drawn at half alpha, 255 becoming 127, while the
  // row's base sprites keep the full value.
  const int32_t a2 = s ? alpha : scaled(alpha, 0.5f);
  const uint32_t t = white(a2);
  sprite(x, y, alpha, 24 + 2 * s);
  sprite(x, y, alpha, 21 + 2 * s, slot);
  sprite(x, y, alpha, 40 + 2 * s);
  if (h[10] != 0) sprite(x, y, alpha, 50 + s);
  sprite(x, y, alpha, 27);
  sprite(x - 2, y, a2, 30 + s);
  number(x + 121, y + 14, t, s, month, 2);
  number(x + 169, y + 14, t, s, dom, 2);
  sprite(x - 37, y, a2, 34 + s);
  sprite(x - 37, y, a2, 38 + s, monday_first);
  sprite(x - 37, y, a2, 36 + s);
  ui().fontDrawText(x + 244, y + 4, 0.0f, t, s ? 6 : 5, 1, place_name(h), 0);
  draw_level(x, y, a2, t, h);
  // The name field is 18 bytes and may fill all of them, so the extra zeroed byte guarantees a
  // terminator.
  char given[19] = {};
  memcpy(given, h + 30, 18);
  ui().fontDrawTextSpaced(x + 188, y + 31, 0.0f, t, 5, 0, given, 1, -1);
  draw_play_time(x, y, a2, t, h);
  // Byte 9 picks sprite 47 for 0, 48 for 1 and 59 for any other value.
  sprite(x, y, a2, h[9] == 0 ? 47 : h[9] == 1 ? 48 : 59);
}

void mcDrawSaveSlotRowCompact(float x, float y, int32_t alpha, GuestAddress list, GuestAddress item, int32_t s) {
  int32_t slot;
  const uint8_t* h = header_of(list, item, &slot);
  const int32_t day = day_of(h);
  // Unlike the full row, the details here stay at half alpha even when the row is selected; the
  // selection shows through the sprite numbers and the number font.
  const int32_t a2 = scaled(alpha, 0.5f);
  const uint32_t t = white(a2);
  sprite(x, y, alpha, 25 + s);
  sprite(x, y, alpha, 22 + s, slot);
  sprite(x, y, alpha, 41 + s);
  sprite(x, y, alpha, 50 + s);
  sprite(x, y, alpha, 52, s);
  sprite(x + 258, y, a2, 30 + s);
  number(x + 381, y + 14, t, s, ui().month(day), 2);
  sprite(x + 260, y, a2, 32 + s);
  number(x + 429, y + 14, t, s, ui().dayOfMonth(day), 2);
  const int32_t wd = ui().weekDay(day);
  sprite(x + 223, y, a2, 34 + s);
  sprite(x + 223, y, a2, 38 + s, wd);
  sprite(x + 223, y, a2, 36 + s);
  draw_level(x, y, a2, t, h);
  draw_play_time(x, y, a2, t, h);
}
