// The fusion facility's frame: context, tasks, the node sequence from loading to leaving, the
// fixed screen panels and the release when it closes.
#include "Event/Fcl/fcl_core.h"

#include "Event/Fcl/fcl.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/dat.h"
#include "Text/nm_list.h"
#include "Text/nm_sequence.h"
#include "Text/text.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace {

// ---- Message layer ----

const FclCombineMessageCalls kOwnMessages = {nmMesWindowOpenCurrent,   nmMesWindowRequestCurrentMessage,
                                             nmMesWindowSetCurrentString, nmMesWindowCurrentOpenState,
                                             nmMesWindowReleaseCurrent, nmMesWindowUpdateCurrentAndRelease,
                                             fclDestroyMessage};
// Every message call in the frame goes through this pointer. It is never null, because
// fclCombineUseMessageCalls puts kOwnMessages back when it is given null.
const FclCombineMessageCalls* sMes = &kOwnMessages;

// ---- The load program and the spread names, in the program's image ----

constexpr const char kPackName[] = "fcl_combine.pak";
constexpr const char kMessageName[] = "facility/msg/msg_combine.bmd";
constexpr const char kGrowName[] = "battle/result/brp_base.bin";
constexpr const char kCrossName[] = "Cross Spread";
constexpr const char kPentagonName[] = "Pentagon Spread";
constexpr const char kHexagonName[] = "Hexagon Spread";

// Fills the load program once the runtime runs its init callbacks. The loop assigns whole entries
// and so zeroes their names, which is why the three names go in after it; steps 1, 2 and 4 keep
// name 0.
void qz_ginit_1() {
  constexpr uint16_t kinds[kFclCombineLoadStepCount] = {7, 2, 1, 3, 5, 6};
  for (int i = 0; i < kFclCombineLoadStepCount; ++i) sFclCombineLoadSteps[i] = {kinds[i], 0, 0, 0};
  sFclCombineLoadSteps[0].name = qz_h2g(kPackName);
  sFclCombineLoadSteps[3].name = qz_h2g(kMessageName);
  sFclCombineLoadSteps[5].name = qz_h2g(kGrowName);
}
void qz_gireg_1() { qz_guest_on_init(qz_ginit_1); }
// The constructor runs during static initialisation and only registers the callback; the table
// itself stays zero until the runtime calls qz_ginit_1.
struct Registration {
  Registration() { qz_gireg_1(); }
} const registration;

// ---- Records ----

GuestAddress sequence() { return qz_guest_read32(kFclCombineSequenceWord); }
// The context lives in the sequence's extra area, so the pointer is good only until the sequence
// is destroyed.
FclCombineContext* context_of(GuestAddress seq) {
  const GuestAddress extra = nmSeqGetExtra(seq);
  return extra ? qz_guest_ptr<FclCombineContext>(extra) : nullptr;
}
GuestAddress guest_of(const void* p) { return p ? qz_h2g(p) : 0; }

GuestAddress start_node(GuestAddress seq, uint32_t id, GuestAddress desc) {
  // The node copies the descriptor's callbacks, size and name when it is made, so the
  // descriptor itself serves as the copy the sequence hands over.
  return nmSeqCreateNode(seq, id, desc, 0, kFclCombineNodeEndDelay);
}

// -1 until the node in `slot` has finished, then its work word 0; the slot is cleared then.
int32_t take_result(GuestAddress& slot) {
  const GuestAddress node = slot;
  if (!node) return -1;
  const GuestAddress data = qz_guest_read32(node + kNmNodeData);
  if (!(qz_guest_read32(data + kNmSeqNodeState) & kNmSeqNodeFinished)) return -1;
  // Clearing the slot hands the result out once: a second call finds no node and gives -1 again.
  // The local copy of the address is still needed to read the work area. A finished node without
  // one counts as result 0.
  slot = 0;
  const GuestAddress work = nmSeqNodeGetWork(node);
  return work ? static_cast<int32_t>(qz_guest_read32(work)) : 0;
}

// The greeting: message 12 when the spreads are open and the stock completes a spread recipe,
// else the shopkeeper's entry line (-1: none).
int32_t greeting(FclCombineContext* ctx) {
  if (datGetFlag(kFclCombineSpreadFlag)) {
    // The slots are refilled first so that the recipe test looks at the present stock, not at what
    // it was when the context was made.
    fclCombineFillStockSlots(ctx->stockSlots);
    for (int32_t set = 2; set <= 4; ++set)
      if (fclCombineHasCompleteRecipe(ctx->stockSlots, set)) return kFclCombineRecipeGreeting;
  }
  return FUN_003f0830(kFclCombineFacilityType);
}

bool window_closed() { return sMes->openState() == 0; }

// Does one step of the facility per call. Each Start state creates its node, moves to the matching
// Wait state and falls through, so the node is already polled in the frame that made it. The
// normal path is 1, 3, 4, 5, 6, 7, 8, 9, and from there every fusion or help visit leads back to
// 8.
void run_state(FclCombineContext* ctx) {
  switch (ctx->state) {
    case kFclCombineBegin:
      ctx->state = kFclCombineStartLoad;
      return;
    case kFclCombineStartLoad:
      fclCombineLoadNodeStart(ctx);
      ctx->state = kFclCombineWaitLoad;
      [[fallthrough]];
    case kFclCombineWaitLoad:
      // Only -1 means the load is still running; any other value, 0 included, moves on.
      if (fclCombineLoadNodeTakeResult(ctx) != -1) ctx->state = kFclCombineOpenMessages;
      return;
    case kFclCombineOpenMessages:
      ctx->state = kFclCombineGreet;
      sMes->open(ctx->messageData ? qz_g2h(ctx->messageData) : nullptr);
      return;
    case kFclCombineGreet: {
      // The wait state is set before the message is known; the -1 case below overrides it, since
      // with no line requested there is no window to wait for or release.
      ctx->state = kFclCombineWaitGreeting;
      const int32_t message = greeting(ctx);
      if (message == -1) {
        ctx->state = kFclCombineStartRoot;
        return;
      }
      sMes->request(message);
      [[fallthrough]];
    }
    case kFclCombineWaitGreeting:
      if (window_closed()) {
        sMes->release();
        ctx->state = kFclCombineStartRoot;
      }
      return;
    case kFclCombineStartRoot:
      fclCombineRootNodeStart(ctx);
      ctx->state = kFclCombineWaitRoot;
      [[fallthrough]];
    case kFclCombineWaitRoot: {
      const int32_t r = fclCombineRootNodeTakeResult(ctx);
      // Results 0 and 1 go straight to the fusion, while 2 to 4 announce the spread first. Any
      // other value, such as the -1 of a menu still running, leaves the state as it is.
      if (r == 0 || r == 1) {
        ctx->fusionMode = r;
        ctx->state = kFclCombineStartSpread;
      } else if (r >= 2 && r <= 4) {
        ctx->fusionMode = r;
        ctx->state = kFclCombineAnnounceSpread;
      } else if (r == 5) {
        ctx->state = kFclCombineStartHelp;
      } else if (r == 6) {
        ctx->state = kFclCombineFinish;
      }
      return;
    }
    case kFclCombineAnnounceSpread: {
      ctx->state = kFclCombineWaitAnnouncement;
      const GuestAddress name = fclCombineGetSpreadName(ctx->fusionMode);
      // The name goes into string slot 0 before the announcement is requested. Mode 3, for
      // example, sets "Pentagon Spread".
      sMes->setString(0, name ? static_cast<const char*>(qz_g2h(name)) : nullptr);
      sMes->request(kFclCombineSpreadAnnouncement);
      [[fallthrough]];
    }
    case kFclCombineWaitAnnouncement:
      if (window_closed()) ctx->state = kFclCombineStartSpread;
      return;
    case kFclCombineStartSpread:
      fclCombineSpreadNodeStart(ctx, ctx->fusionMode);
      ctx->state = kFclCombineWaitSpread;
      [[fallthrough]];
    case kFclCombineWaitSpread:
      if (fclCombineSpreadNodeTakeResult(ctx) != -1) {
        // The slots hold addresses of stock entries, so they are rebuilt after each fusion before
        // the top menu starts again.
        fclCombineFillStockSlots(ctx->stockSlots);
        ctx->state = kFclCombineStartRoot;
      }
      return;
    case kFclCombineStartHelp:
      fclCombineHelpNodeStart(ctx);
      ctx->state = kFclCombineWaitHelp;
      [[fallthrough]];
    case kFclCombineWaitHelp:
      if (fclCombineHelpNodeTakeResult(ctx) != -1) ctx->state = kFclCombineStartRoot;
      return;
    default:  // Finish is reported by the caller; states 14, 15 and others do nothing
      return;
  }
}

// Everything the open facility holds, at once (steps 1 to 5 of the closing).
void release(GuestAddress seq) {
  // The context must be fetched first and used up before nmSeqDestroyContext, because it is part
  // of the sequence being destroyed.
  FclCombineContext* ctx = context_of(seq);
  fclSpritePackDestroy();
  sMes->destroy();
  if (ctx) {
    // The message and growth requests are looked at only when no pack request is held.
    if (ctx->packRequest) {
      H_Cdvd_Destroy(qz_guest_ptr<HCdvdRequest>(ctx->packRequest));
      ctx->packRequest = 0;
    } else {
      if (ctx->messageRequest) H_Cdvd_Destroy(qz_guest_ptr<HCdvdRequest>(ctx->messageRequest));
      if (ctx->growRequest) H_Cdvd_Destroy(qz_guest_ptr<HCdvdRequest>(ctx->growRequest));
    }
    if (ctx->panelStream) nmListDestroyContext(qz_guest_ptr<FclPanelStream>(ctx->panelStream)->list);
  }
  nmSeqDestroyContext(seq);
  // A zero word marks the facility as closed: the getters return null, the update task ends and a
  // new context can be created.
  qz_guest_write32(kFclCombineSequenceWord, 0);
}

// Task bodies as the kernel calls them.
GuestAddress combine_task(KwlnTask*) { return static_cast<GuestAddress>(fclCombineUpdateTask()); }
GuestAddress draw_task(KwlnTask*) { return static_cast<GuestAddress>(fclCombineUpdateDrawTask()); }
GuestAddress draw2_task(KwlnTask*) { return static_cast<GuestAddress>(fclCombineUpdateDraw2Task()); }

// Runs for both draw tasks; kFclCombineFrontPass in the context tells the panel callback which of
// the two passes is drawing.
void draw_screen_panels(FclCombineContext* ctx) {
  if (!ctx->panelStream) return;
  fclPanelStreamForEach(
      ctx->panelStream,
      [](GuestAddress stream, GuestAddress panel, GuestAddress user) {
        fclCombineDrawScreenPanel(qz_g2h(stream), qz_g2h(panel), user ? qz_g2h(user) : nullptr);
      },
      0);
}

}  // namespace

FclCombineLoadStep sFclCombineLoadSteps[kFclCombineLoadStepCount];

// The table is kept by address and not copied, so it must outlive its use here.
void fclCombineUseMessageCalls(const FclCombineMessageCalls* calls) { sMes = calls ? calls : &kOwnMessages; }

// ---- Opening ----

// The script command does not use the task it would get back, so none is returned. A facility
// already open is left as it runs and no second set of tasks is made, since a second "fclCombine"
// task would step the same sequence twice a frame.
void fclCombineStart() { fclCombineCreateTasks(); }

// Returns null without making a task when the facility is already open or the sequence can't be
// allocated. Otherwise the result is the last task made, "fclCombineDraw2", while the context
// records the first.
KwlnTask* fclCombineCreateTasks() {
  FclCombineContext* ctx = fclCombineCreateContext();
  if (!ctx) return nullptr;
  KwlnTask* task = kwlnTaskCreate(nullptr, "fclCombine", 10, combine_task, nullptr, nullptr);
  ctx->task = guest_of(task);
  KwlnTask* draw = kwlnTaskCreate(task, "fclCombineDraw", 6326, draw_task, nullptr, nullptr);
  return kwlnTaskCreate(draw, "fclCombineDraw2", 4207, draw2_task, nullptr, nullptr);
}

FclCombineContext* fclCombineCreateContext() {
  if (sequence()) return nullptr;
  const GuestAddress seq = nmSeqAllocContext(
      qz_fn_h2g_sig(reinterpret_cast<const void*>(fclCombineUpdateSequence), "ip"), sizeof(FclCombineContext));
  if (!seq) return nullptr;
  qz_guest_write32(kFclCombineSequenceWord, seq);
  FclCombineContext* ctx = context_of(seq);
  // The state has to be set here: run_state has no case for 0, so a zero state would never
  // advance.
  ctx->state = kFclCombineBegin;
  // The context is handed over as the stream's owner, which is how fclCombineDrawScreenPanel gets
  // back to its flags.
  ctx->panelStream = fclPanelStreamCreate(qz_h2g(ctx));
  fclCombineFillStockSlots(ctx->stockSlots);
  return ctx;
}

// Gives the sequence record itself, not the FclCombineContext; fclCombineGetExtra returns that.
void* fclCombineGetContext() {
  const GuestAddress seq = sequence();
  return seq ? qz_g2h(seq) : nullptr;
}
FclCombineContext* fclCombineGetExtra() {
  const GuestAddress seq = sequence();
  return seq ? context_of(seq) : nullptr;
}
int32_t fclCombineIsActive() { return sequence() != 0; }
int32_t fclCombine003d04b0() { return sequence() != 0; }

// Clears every slot, then packs the occupied stock places to the front and returns their number.
// With entries only in places 0 and 2, slots 0 and 1 are filled and the result is 2. The order of
// the stock is kept.
int32_t fclCombineFillStockSlots(FclCombineStockSlot* slots) {
  for (int32_t i = 0; i < kFclCombineStockSlots; ++i) slots[i] = {};
  int32_t n = 0;
  const int32_t capacity = datSemblanGetHeroStockCapacity();
  for (int32_t s = 0; s < capacity && n < kFclCombineStockSlots; ++s) {
    const DatSemblan* semblan = datSemblanGetHeroSemblan(s);
    if (!semblan) continue;
    slots[n].mark = 0;
    slots[n].semblan = qz_h2g(semblan);
    // The word holds the table's address, read afresh for each entry; id 3 gives the row three row
    // sizes past it.
    slots[n].baseRow = qz_guest_read32(kDatSemblanBaseRowsWord) + kDatSemblanBaseRowBytes * semblan->id;
    ++n;
  }
  return n;
}

// Closes at once from outside the update. On their next run the update task finds the word 0 and
// ends, and the draw tasks find no context and draw nothing. Calling it while closed is harmless.
void fclCombineDestroy() {
  if (const GuestAddress seq = sequence()) release(seq);
  qz_guest_write32(kFclCombineSequenceWord, 0);
}

// ---- Nodes ----

GuestAddress fclCombineLoadNodeStart(FclCombineContext* ctx) {
  const GuestAddress node = start_node(sequence(), kFclCombineLoadNodeId, kFclCombineLoadNodeDesc);
  // The slot is what the matching take-result call polls. A null context is allowed here, but not
  // there.
  if (ctx) ctx->loadNode = node;
  return node;
}
int32_t fclCombineLoadNodeTakeResult(FclCombineContext* ctx) { return take_result(ctx->loadNode); }

GuestAddress fclCombineRootNodeStart(FclCombineContext* ctx) {
  const GuestAddress node = start_node(sequence(), kFclCombineRootNodeId, kFclCombineRootNodeDesc);
  if (ctx) ctx->rootNode = node;
  fclCombinePlayScreenPanel(ctx, 4, 0);
  fclCombinePlayScreenPanel(ctx, 10, 0);
  return node;
}
int32_t fclCombineRootNodeTakeResult(FclCombineContext* ctx) {
  const int32_t r = take_result(ctx->rootNode);
  // take_result gives a value other than -1 only once per node, so the closing motion starts once.
  // Panels of type 10, also started with the menu, are not played out here.
  if (r != -1) fclCombinePlayScreenPanel(ctx, 4, 1);
  return r;
}

GuestAddress fclCombineSpreadNodeStart(FclCombineContext* ctx, int32_t mode) {
  const GuestAddress node = start_node(sequence(), kFclCombineSpreadNodeId, kFclCombineSpreadNodeDesc);
  if (ctx) ctx->spreadNode = node;
  // Word 0 of the work area is the result take_result reads later; the mode goes to byte 8, before
  // the sequence next updates the node.
  if (const GuestAddress work = nmSeqNodeGetWork(node)) qz_guest_write32(work + 8, static_cast<uint32_t>(mode));
  return node;
}
int32_t fclCombineSpreadNodeTakeResult(FclCombineContext* ctx) { return take_result(ctx->spreadNode); }

GuestAddress fclCombineHelpNodeStart(FclCombineContext* ctx) {
  const GuestAddress node = start_node(sequence(), kFclCombineHelpNodeId, kFclCombineHelpNodeDesc);
  if (ctx) ctx->helpNode = node;
  fclCombinePlayScreenPanel(ctx, 7, 0);
  return node;
}
int32_t fclCombineHelpNodeTakeResult(FclCombineContext* ctx) {
  const int32_t r = take_result(ctx->helpNode);
  if (r != -1) fclCombinePlayScreenPanel(ctx, 7, 1);
  return r;
}

// Only modes 2 to 4 have a name; the rest give 0, which the caller turns into a null string.
GuestAddress fclCombineGetSpreadName(int32_t mode) {
  switch (mode) {
    case 2: return qz_h2g(kCrossName);
    case 3: return qz_h2g(kPentagonName);
    case 4: return qz_h2g(kHexagonName);
    default: return 0;
  }
}

// ---- Per frame ----

int32_t fclCombineUpdateSequence(void* sequence_record) {
  const GuestAddress seq = qz_h2g(sequence_record);
  FclCombineContext* ctx = context_of(seq);
  if (!ctx) return 0;
  // While a node has set this flag the frame leaves the message window alone, so it isn't updated
  // from here as well.
  if (!(ctx->flags & kFclCombineNodeOwnsMessage)) sMes->updateAndRelease();
  if (ctx->panelStream) fclPanelStreamUpdate(ctx->panelStream);
  // Tested before run_state, so a Finish chosen in one frame is returned in the next, after one
  // more update of the messages and panels.
  if (ctx->state == kFclCombineFinish) return 1;
  run_state(ctx);
  return 0;
}
QZ_NATIVE(0x3D2200, fclCombineUpdateSequence, "ip");

int32_t fclCombineUpdateContext() {
  const GuestAddress seq = sequence();
  if (!seq) return 1;  // released already (the close command): the tasks end
  // A zero result keeps the facility running. Release comes only after the update has returned, so
  // the sequence isn't destroyed while it is being stepped.
  if (!nmSeqUpdate(seq)) return 0;
  release(seq);
  return 1;
}

// Turns the finished result 1 into the -1 that ends the task, and 0 into 0 to go on.
int32_t fclCombineUpdateTask() { return fclCombineUpdateContext() ? -1 : 0; }
QZ_NATIVE(0x3D03C0, fclCombineUpdateTask, "i");

int32_t fclCombineUpdateDrawTask() {
  const GuestAddress seq = sequence();
  FclCombineContext* ctx = seq ? context_of(seq) : nullptr;
  if (!ctx) return 0;  // released in this frame: nothing left to draw
  nmSeqDraw(seq);
  // The flag is set only around this walk. It must be cleared again, or fclCombineUpdateDraw2Task
  // would draw the front panels too and leave out panels 0 and 1.
  ctx->flags |= kFclCombineFrontPass;
  draw_screen_panels(ctx);
  ctx->flags &= ~kFclCombineFrontPass;
  return 0;
}
QZ_NATIVE(0x3D0400, fclCombineUpdateDrawTask, "i");

int32_t fclCombineUpdateDraw2Task() {
  FclCombineContext* ctx = fclCombineGetExtra();
  if (ctx) draw_screen_panels(ctx);
  return 0;
}
QZ_NATIVE(0x3D0470, fclCombineUpdateDraw2Task, "i");

// Draws the nodes alone, without the screen panels or the front flag.
int32_t fclCombineDrawContext() {
  if (const GuestAddress seq = sequence()) nmSeqDraw(seq);
  return 0;
}

int32_t fclCombineDrawScreenPanel(void* stream, void* panel_record, void*) {
  const auto* s = static_cast<const FclPanelStream*>(stream);
  const auto* p = static_cast<const FclPanel*>(panel_record);
  const FclCombineContext* ctx = s->owner ? qz_guest_ptr<FclCombineContext>(s->owner) : nullptr;
  // A stream without an owner counts as the back pass, so only panels 0 and 1 can draw then.
  const bool front = ctx && (ctx->flags & kFclCombineFrontPass);
  const float x = static_cast<float>(p->x), y = static_cast<float>(p->y);
  const int32_t a = p->alpha;
  // Draws a pack entry at an offset from the panel's own position, with the panel's alpha. Panel 4
  // at (10, 0) puts entry 9 at (508, 412) and entry 10 at (577, 412).
  auto at = [&](int32_t entry, int32_t dx, int32_t dy) {
    fclDrawPackSprite(x + static_cast<float>(dx), y + static_cast<float>(dy), 0.0f, a, entry, 0);
  };
  // Panels 0 and 1 draw only in the back pass and 2 to 9 only in the front pass, so no panel
  // appears twice in a frame. Other ids draw nothing.
  switch (p->id) {
    case 0:
      if (front) break;
      fclDrawPackSpriteEx(x, y, 100.0f, a, 95, 0, 0, 0, 0.0f, 2.5f, 2.5f);
      fclDrawPackSprite(x, y, 100.0f, a, 25, 0);
      break;
    case 1:
      if (!front) at(96, 0, 0);
      break;
    case 2:
      if (front) at(0, 0, 0);
      break;
    case 3:
      if (front) at(1, 0, 0);
      break;
    case 4:
    case 6:
      if (front) at(9, 498, 412), at(10, 567, 412);
      break;
    case 5:
      if (front) at(8, 357, 415), at(9, 498, 412), at(10, 567, 412);
      break;
    case 7:
    case 9:
      if (front) at(9, 495, 409), at(10, 563, 409);
      break;
    case 8:
      if (front) at(10, 563, 409);
      break;
    default:
      break;
  }
  return 0;
}
QZ_NATIVE(0x3D1DF0, fclCombineDrawScreenPanel, "ippp");
