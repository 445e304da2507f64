// The shop background manager and the background node: a track's events hand kinds to rows on
// fixed frames, active rows advance once per update, a cue change waits for busy rows, and the
// rows draw in five layers (three draw tasks, the shop's node drawing and the rows' animations).
#include "Event/Fcl/fcl_shop_bg.h"

#include "Event/Fcl/fcl_shop.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/process.h"
#include "Text/nm_list.h"
#include "Text/nm_sequence.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace {

constexpr const char* kMiscSource = "src/Event/Fcl/fclShopMisc";
constexpr uint32_t kManagerSize = 32;
constexpr int16_t kStopKind = 2;
constexpr int32_t kAdvanceFinished = 2, kAdvanceSettled = 1, kAdvanceBusy = 0;
// The layer the shop's own node drawing covers.
constexpr int32_t kNodeLayer = 3;

FclShopBgManager* manager_of(GuestAddress m) { return qz_guest_ptr<FclShopBgManager>(m); }
FclShopBgRow* row_of(GuestAddress node) { return qz_guest_ptr<FclShopBgRow>(qz_guest_read32(node + kNmNodeData)); }
const FclShopBgRowDef* def_of(const FclShopBgRow* row) { return qz_guest_ptr<FclShopBgRowDef>(row->definition); }
GuestAddress first_row(const FclShopBgManager* m) { return m->rows ? qz_guest_read32(m->rows + kNmListHead) : 0; }
GuestAddress next_row(GuestAddress node) { return qz_guest_read32(node + kNmNodeNext); }

int32_t saturated_step(int32_t v) { return v < kFclShopBgFrameLimit ? v + 1 : kFclShopBgFrameLimit; }

int32_t call_advance(GuestAddress manager, FclShopBgRow* row, const FclShopBgEvent* event) {
  const GuestAddress fn = def_of(row)->advance;
  if (!qz_fn_known(fn)) Q_Assert(kMiscSource, 6442);
  // Mend: a null handler word has no code to stop on; the row is left as it is.
  if (!fn) return -1;
  return qz_fn_call_target<int32_t(void*, void*, const void*)>(fn, qz_fn_sig_parse("ippp"))(qz_g2h(manager), row,
                                                                                            event);
}

GuestAddress find_row(const FclShopBgManager* m, int32_t id) {
  for (GuestAddress n = first_row(m); n; n = next_row(n))
    if (static_cast<int32_t>(qz_guest_read32(n + kNmNodeId)) == id) return n;
  return 0;
}

// Hands every event of the current track that falls on this frame to its row; clears the
// cue-running bit once every event has been reached.
void dispatch_track(GuestAddress manager) {
  FclShopBgManager* m = manager_of(manager);
  const auto* layout = qz_guest_ptr<FclShopBgLayout>(m->layout);
  const auto* track =
      qz_guest_ptr<FclShopBgTrack>(layout->tracks + sizeof(FclShopBgTrack) * static_cast<uint32_t>(m->currentTrack));
  bool all_reached = true;
  for (int32_t i = 0; i < track->count; ++i) {
    const auto* event = qz_guest_ptr<FclShopBgEvent>(track->events + sizeof(FclShopBgEvent) * static_cast<uint32_t>(i));
    if (event->frame == m->frame) {
      // No check of the row index (the shipped tables stay inside their rows); a missing row
      // receives nothing.
      if (const GuestAddress node = find_row(m, event->row + 1)) {
        FclShopBgRow* row = row_of(node);
        if (!(row->flags & kFclShopBgRowActive))
          row->flags |= kFclShopBgRowActive | kFclShopBgRowFresh;
        else if (event->kind == kStopKind)
          row->flags &= ~(kFclShopBgRowActive | kFclShopBgRowFresh);
        call_advance(manager, row, event);
      }
    }
    if (event->frame > m->frame) all_reached = false;
  }
  if (all_reached) m->flags &= ~kFclShopBgCueRunning;
}

void draw_layer(GuestAddress manager, int32_t layer) {
  const FclShopBgManager* m = manager_of(manager);
  if (!(m->flags & kFclShopBgStarted)) return;
  for (GuestAddress n = first_row(m); n; n = next_row(n)) {
    FclShopBgRow* row = row_of(n);
    if (!(row->flags & kFclShopBgRowActive)) continue;
    const FclShopBgRowDef* def = def_of(row);
    if (def->layer != layer || !qz_fn_known(def->draw)) continue;
    qz_fn_call_target<int32_t(void*, void*)>(def->draw, qz_fn_sig_parse("ipp"))(qz_g2h(manager), row);
  }
}

GuestAddress draw_task(KwlnTask* task, int32_t layer) {
  if (void* work = kwlnTaskGetWorkData(task)) draw_layer(qz_h2g(work), layer);
  return 0;
}

GuestAddress manager_of_node(void* node) { return node ? fclShopBgNodeManager(qz_h2g(node)) : 0; }

}  // namespace

// ---- Manager ----

GuestAddress fclShopMiscBgManagerCreate() {
  const GuestAddress list = nmListAllocContext(kManagerSize, 0, 0, 0);
  if (!list) return 0;  // the list service has reported the failed allocation
  const GuestAddress manager = nmListGetUserData(list);
  FclShopBgManager* m = manager_of(manager);
  m->rows = list;
  void* work = qz_g2h(manager);
  KwlnTask* low = kwlnTaskCreate(nullptr, "fclShopDrawBGLow", 6323, fclShopMiscUpdateDrawBgLowTask, nullptr, work);
  m->lowTask = low ? qz_h2g(low) : 0;
  KwlnTask* high_low =
      kwlnTaskCreate(low, "fclShopDrawBGHighLow", 6325, fclShopMiscUpdateDrawBgHighLowTask, nullptr, work);
  kwlnTaskCreate(high_low, "fclShopDrawBGHighTop", 6327, fclShopMiscUpdateDrawBgHighTopTask, nullptr, work);
  m->requestedCue = -1;
  return manager;
}

void fclShopMiscBgManagerSetTarget(GuestAddress manager, int32_t cue) {
  FclShopBgManager* m = manager_of(manager);
  if (m->requestedCue == cue) return;
  m->flags |= kFclShopBgStarted | ((m->flags & kFclShopBgStarted) << 2);
  m->requestedCue = cue;
}

int32_t fclShopMiscBgManagerIsCueRunning(GuestAddress manager) {
  return static_cast<int32_t>(manager_of(manager)->flags & kFclShopBgCueRunning);
}

void fclShopMiscBgManagerUpdate(GuestAddress manager) {
  FclShopBgManager* m = manager_of(manager);
  if (!(m->flags & kFclShopBgStarted)) return;
  if (m->flags & kFclShopBgCueRunning) dispatch_track(manager);
  bool busy = false;
  for (GuestAddress n = first_row(m); n; n = next_row(n)) {
    FclShopBgRow* row = row_of(n);
    if (row->flags & kFclShopBgRowActive) {
      switch (call_advance(manager, row, nullptr)) {
        case kAdvanceFinished:
          row->flags &= ~kFclShopBgRowActive;
          break;
        case kAdvanceSettled:
          row->flags &= ~kFclShopBgRowFresh;
          break;
        case kAdvanceBusy:
          busy = true;
          break;
        default:
          break;
      }
    }
    row->frames = saturated_step(row->frames);
  }
  m->frame = saturated_step(m->frame);
  if ((m->flags & kFclShopBgChangePending) && !busy) {
    m->flags = (m->flags & ~(kFclShopBgCueRunning | kFclShopBgChangePending)) | kFclShopBgCueRunning;
    m->currentTrack = m->requestedCue;
    m->frame = 0;
  }
}

void fclShopMiscBgManagerDrawNodeLayer(GuestAddress manager) { draw_layer(manager, kNodeLayer); }

void fclShopMiscBgManagerDestroy(GuestAddress manager) {
  if (!manager) return;
  const GuestAddress list = manager_of(manager)->rows;
  if (!list) return;
  if (const GuestAddress low = manager_of(manager)->lowTask) kwlnTaskDestroyWithHierarchy(qz_guest_ptr<KwlnTask>(low));
  nmListDestroyContext(list);  // frees the rows, their work areas and this record
}

GuestAddress fclShopMiscUpdateDrawBgLowTask(KwlnTask* task) { return draw_task(task, 0); }
GuestAddress fclShopMiscUpdateDrawBgHighLowTask(KwlnTask* task) { return draw_task(task, 2); }
GuestAddress fclShopMiscUpdateDrawBgHighTopTask(KwlnTask* task) { return draw_task(task, 4); }
QZ_HOSTFN(fclShopMiscUpdateDrawBgLowTask, "ip");
QZ_HOSTFN(fclShopMiscUpdateDrawBgHighLowTask, "ip");
QZ_HOSTFN(fclShopMiscUpdateDrawBgHighTopTask, "ip");

FclShopBgRow* fclShopBgRowById(GuestAddress manager, int32_t id) {
  const GuestAddress n = manager ? find_row(manager_of(manager), id) : 0;
  return n ? row_of(n) : nullptr;
}

GuestAddress fclShopBgLayoutOf(int32_t type) {
  if (type < 0 || type >= kFclShopBgLayoutCount) return 0;
  return qz_h2g(&sFclShopBgLayouts[type]);
}

// ---- The background node ----

GuestAddress fclShopBgNodeManager(GuestAddress node) {
  const GuestAddress work = node ? nmSeqNodeGetWork(node) : 0;
  return work ? qz_guest_read32(work + kFclShopBgNodeManagerWord) : 0;
}

int32_t fclShopBgNodeInit(void* sequence, void* node) {
  const GuestAddress work = nmSeqNodeGetWork(qz_h2g(node));
  const GuestAddress manager = fclShopMiscBgManagerCreate();
  if (work) qz_guest_write32(work + kFclShopBgNodeManagerWord, manager);
  const GuestAddress extra = nmSeqGetExtra(qz_h2g(sequence));
  if (manager && extra) manager_of(manager)->owner = static_cast<int32_t>(qz_guest_read32(extra));
  return 0;
}

int32_t fclShopBgNodeUpdate(void*, void* node) {
  if (const GuestAddress m = manager_of_node(node)) fclShopMiscBgManagerUpdate(m);
  return 0;
}

int32_t fclShopBgNodeDraw(void*, void* node) {
  if (const GuestAddress m = manager_of_node(node)) fclShopMiscBgManagerDrawNodeLayer(m);
  return 0;
}

int32_t fclShopBgNodeDestroy(void*, void* node) {
  fclShopMiscBgManagerDestroy(manager_of_node(node));
  return 0;
}

// The node kind's slots: create, destroy, update, draw.
QZ_PATCH(0x6A75E0, fclShopBgNodeInit, "ipp");
QZ_PATCH(0x6A75E4, fclShopBgNodeDestroy, "ipp");
QZ_PATCH(0x6A75E8, fclShopBgNodeUpdate, "ipp");
QZ_PATCH(0x6A75EC, fclShopBgNodeDraw, "ipp");

// ---- The shop's cue request and query ----

// The first argument is not read: the open shop behind the context word is the one asked.
void fclShopRequestBgCue(FclShopContext*, int32_t cue) {
  const FclShopContext* shop = fclShopRecord();
  if (!shop || shop->type == kFclShopElevatorGirl) return;
  if (const GuestAddress m = fclShopBgNodeManager(shop->bgNode)) fclShopMiscBgManagerSetTarget(m, cue);
}

int32_t fclShopIsBgCueRunning() {
  const FclShopContext* shop = fclShopRecord();
  const GuestAddress m = shop ? fclShopBgNodeManager(shop->bgNode) : 0;
  return m ? fclShopMiscBgManagerIsCueRunning(m) : 0;
}
