// The fusion ritual effect: its work and tasks, the phase queue and the command interpreter that
// starts each command of a phase on its frame and steps it until its handler reports done.
#include "Event/Fcl/fcl_combine_effect.h"

#include <cstring>

#include "Event/Fcl/ps_model.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Kernel/process.h"
#include "Text/nm_list.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_camera.h"
#include "sg/sg_memory.h"

namespace {

constexpr const char* kSource = "fclCombineEffect.c";
constexpr uint32_t kCalcPriority = 10, kDrawPriority = 6310, kDraw3DPriority = 2109, kDraw2DLowPriority = 4207,
                   kDrawSPPriority = 5242;
constexpr GuestAddress kResourceCreateFn = 0x418130, kResourceDestroyFn = 0x418230;
constexpr int32_t kCommandCount = 28;

// The handlers by command number, with the guest addresses game data knows them by.
struct HandlerRow {
  GuestAddress address;
  FclCmbEffHandler fn;
};
const HandlerRow kHandlers[kCommandCount + 1] = {
    {0, nullptr},
    {0x418340, FUN_00418340},  {0x418390, FUN_00418390},  {0x418510, func_00418510}, {0x418880, FUN_00418880},
    {0x418C10, FUN_00418c10},  {0x418C70, FUN_00418c70},  {0x419050, FUN_00419050},  {0x4195F0, FUN_004195f0},
    {0x419730, FUN_00419730},  {0x419790, FUN_00419790},  {0x4198F0, FUN_004198f0},  {0x419A30, FUN_00419a30},
    {0x419A70, FUN_00419a70},  {0x419B00, FUN_00419b00},  {0x419B20, FUN_00419b20},  {0x419B40, FUN_00419b40},
    {0x419B80, FUN_00419b80},  {0x419C10, FUN_00419c10},  {0x419F20, FUN_00419f20},  {0x41A2C0, FUN_0041a2c0},
    {0x41A310, FUN_0041a310},  {0x41A3F0, FUN_0041a3f0},  {0x41A730, func_0041a730}, {0x41A900, FUN_0041a900},
    {0x41ADD0, FUN_0041add0},  {0x41ABC0, FUN_0041abc0},  {0x41AE20, FUN_0041ae20},  {0x41AFF0, FUN_0041aff0},
};
const FclCmbEffHandler* sTestHandlers = nullptr;

FclCmbEffHandler handler_at(GuestAddress address) {
  for (int32_t n = 1; n <= kCommandCount; ++n)
    if (kHandlers[n].address == address) return sTestHandlers ? sTestHandlers[n] : kHandlers[n].fn;
  return nullptr;
}

FclCmbEffWork* work_of(KwlnTask* task) {
  return task ? static_cast<FclCmbEffWork*>(kwlnTaskGetWorkData(task)) : nullptr;
}
FclCmbEffPlayer* player_of(const FclCmbEffWork& w) {
  return w.player ? qz_guest_ptr<FclCmbEffPlayer>(w.player) : nullptr;
}
GuestAddress payload_of(GuestAddress node) { return node ? qz_guest_read32(node + kNmNodeData) : 0; }
uint32_t count_of(GuestAddress list) { return list ? qz_guest_ptr<uint16_t>(list + kNmListCount)[0] : 0; }

// The task updates are bound with a pointer result ("pp"): the kernel keeps only a body's guest
// address and calls it through the registry, whose adapter gives it back the task word.
KwlnTaskUpdateFn as_update(void* (*update)(KwlnTask*)) {
  return reinterpret_cast<KwlnTaskUpdateFn>(reinterpret_cast<void (*)()>(update));
}

KwlnTask* child(KwlnTask* parent, const char* name, uint32_t priority, void* (*update)(KwlnTask*),
                FclCmbEffWork* w) {
  return kwlnTaskCreate(parent, name, priority, as_update(update), nullptr, w);
}

// Starts every command of the phase whose frame has come.
void start_commands(FclCmbEffWork& w, FclCmbEffPlayer& p, const FclCmbEffPhase& phase) {
  const int32_t count = phase.count > 0 ? phase.count : 0;
  // The command array comes from the executable's data: one outside guest memory starts nothing.
  if (count == 0 || !qz_guest_range_ok(phase.commands, uint64_t{sizeof(FclCmbEffCommand)} * count)) return;
  for (int32_t i = 0; i < count; ++i) {
    FclCmbEffCommand c;
    std::memcpy(&c, qz_g2h(phase.commands + i * sizeof(FclCmbEffCommand)), sizeof c);
    if (c.frame != p.clock) continue;
    ++p.startedCount;
    const GuestAddress resource = fclCmbEffFindResource(&p, c.resource);
    if (!resource) continue;
    const GuestAddress node = nmListAppendNewNode(p.activeList, static_cast<int32_t>(count_of(p.activeList) + 1),
                                                  sizeof(FclCmbEffActive));
    const GuestAddress at = payload_of(node);
    if (!at) continue;
    auto* a = qz_guest_ptr<FclCmbEffActive>(at);
    std::memset(a, 0, sizeof *a);
    a->copy = c;
    a->command = at + offsetof(FclCmbEffActive, copy);
    a->resource = resource;
    a->handler = c.number >= 1 && c.number <= kCommandCount ? kHandlers[c.number].address : 0;
  }
  (void)w;
}

// Steps every running command in insertion order; a cut drops them all.
void run_commands(FclCmbEffWork& w, FclCmbEffPlayer& p) {
  const GuestAddress list = p.activeList;
  GuestAddress node = nmListGetHead(list);
  while (node) {
    const GuestAddress next = nmListGetNext(node);
    auto* a = qz_guest_ptr<FclCmbEffActive>(payload_of(node));
    const FclCmbEffHandler fn = handler_at(a->handler);
    // A command without a known handler is asserted and ended rather than called.
    if (!fn) Q_Assert(kSource, 2099);
    if (!fn || fn(&w, a) != 0) {
      if (p.flags & kFclCmbEffCut) {
        p.flags &= ~kFclCmbEffCut;
        nmListClear(list, list + kNmListHeader);
        return;
      }
      nmListRemoveAndFreeNode(list, list + kNmListHeader, node);
    }
    node = next;
  }
}

}  // namespace

void fclCmbEffUseHandlers(const FclCmbEffHandler* table) { sTestHandlers = table; }

GuestAddress fclCmbEffFindResource(const FclCmbEffPlayer* p, uint16_t id) {
  if (!p || !p->resourceList) return 0;
  const uint16_t key = (id & 0xC0) == 0x40 ? static_cast<uint16_t>(id & 0xFF) : id;
  return payload_of(nmListFindNodeById(p->resourceList, p->resourceList + kNmListHeader, key));
}

FclCmbEffPlayer* FUN_00418030() {
  const GuestAddress resources =
      nmListAllocContext(sizeof(FclCmbEffPlayer), kResourceCreateFn, kResourceDestroyFn, 0);
  if (!resources) return nullptr;
  const GuestAddress user = nmListGetUserData(resources);
  auto* p = qz_guest_ptr<FclCmbEffPlayer>(user);
  std::memset(p, 0, sizeof *p);
  p->resourceList = resources;
  p->activeList = nmListAllocContext(0, 0, 0, 0);
  return p;
}
QZ_NATIVE(0x418030, FUN_00418030, "p");

int32_t FUN_004180a0(FclCmbEffPlayer* p) {
  if (!p) return 0;
  // The player lives in the resource list's context: read both lists before either goes.
  const GuestAddress active = p->activeList, resources = p->resourceList;
  if (active) nmListDestroyContext(active);
  if (resources) nmListDestroyContext(resources);
  return 0;
}
QZ_NATIVE(0x4180A0, FUN_004180a0, "ip");

KwlnTask* FUN_00417160(const FclCombineEffectSummary* summary) {
  auto* w = static_cast<FclCmbEffWork*>(sg_malloc(sizeof(FclCmbEffWork), 0));
  if (!w) {
    Q_Assert(kSource, 533);
    return nullptr;  // without a work there is no effect to make
  }
  std::memset(w, 0, sizeof *w);
  if (summary) w->summary = *summary;
  FclCmbEffPlayer* p = FUN_00418030();
  w->player = p ? qz_h2g(p) : 0;
  if (const auto* camera = static_cast<const SgCamera*>(kwlnGetMainCamera())) w->cameraFrame = camera->frame;
  w->phaseQueue = nmListAllocContext(0, 0, 0, 0);
  KwlnTask* calc = kwlnTaskCreate(nullptr, "fclCmbEffCalc", kCalcPriority, as_update(W_Misc_UpdateFclCmbEffCalcTask),
                                  W_Misc_DestroyFclCmbEffCalcTask, w);
  if (!calc) {
    // No task to own the work: release what was made here.
    FUN_004180a0(p);
    if (w->phaseQueue) nmListDestroyContext(w->phaseQueue);
    sg_free(w);
    return nullptr;
  }
  const auto g = [](KwlnTask* t) { return t ? qz_h2g(t) : GuestAddress{0}; };
  w->drawTask = g(child(calc, "fclCmbEffDraw", kDrawPriority, W_Misc_UpdateFclCmbEffDrawTask, w));
  w->draw3DTask = g(child(calc, "fclCmbEffDraw3D", kDraw3DPriority, W_Misc_UpdateFclCmbEffDraw3DTask, w));
  w->draw2DLowTask = g(child(calc, "fclCmbEffDraw2DLow", kDraw2DLowPriority, W_Misc_UpdateFclCmbEffDraw2DLowTask, w));
  w->drawSPTask = g(child(calc, "fclCmbEffDrawSP", kDrawSPPriority, W_Misc_UpdateFclCmbEffDrawSpTask, w));
  w->viewerTask = g(psModelCreateTask(calc, 0));
  w->flags |= kFclCmbEffLoading;
  return calc;
}
QZ_NATIVE(0x417160, FUN_00417160, "pp");

int32_t FUN_00417330(KwlnTask* task, int32_t phase) {
  FclCmbEffWork* w = work_of(task);
  if (!w || !w->phaseQueue) return 1;
  const GuestAddress node =
      nmListAppendNewNode(w->phaseQueue, static_cast<int32_t>(count_of(w->phaseQueue) + 1), sizeof(int32_t));
  if (const GuestAddress at = payload_of(node)) qz_guest_write32(at, static_cast<uint32_t>(phase));
  return 1;
}
QZ_NATIVE(0x417330, FUN_00417330, "ipi");

int32_t FUN_00417380(KwlnTask* task) {
  const FclCmbEffWork* w = work_of(task);
  if (!w) return 0;
  return (w->flags & (kFclCmbEffLoading | kFclCmbEffPhaseRunning)) || count_of(w->phaseQueue) != 0 ? 1 : 0;
}
QZ_NATIVE(0x417380, FUN_00417380, "ip");

GuestAddress FUN_004173e0(KwlnTask* task) {
  const FclCmbEffWork* w = work_of(task);
  return w ? w->viewerTask : 0;
}
QZ_NATIVE(0x4173E0, FUN_004173e0, "ip");

int32_t FUN_0041b530(FclCmbEffWork* w) { return w && count_of(w->phaseQueue) != 0 ? 1 : 0; }
QZ_NATIVE(0x41B530, FUN_0041b530, "ip");

int32_t FUN_0041b550(FclCmbEffWork* w) {
  const GuestAddress head = nmListGetHead(w->phaseQueue);
  FclCmbEffPlayer* p = player_of(*w);
  if (!head || !p) return 0;
  const int32_t phase = static_cast<int32_t>(qz_guest_read32(payload_of(head)));
  const GuestAddress entry = kFclCmbEffPhaseTable + static_cast<uint32_t>(phase) * sizeof(FclCmbEffPhase);
  // A phase number whose entry lies outside guest memory plays as an empty phase.
  w->currentPhase = qz_guest_range_ok(entry, sizeof(FclCmbEffPhase)) ? entry : 0;
  p->clock = 0;
  p->flags &= ~kFclCmbEffEnded;
  nmListRemoveAndFreeNode(w->phaseQueue, w->phaseQueue + kNmListHeader, head);
  return 0;
}
QZ_NATIVE(0x41B550, FUN_0041b550, "ip");

int32_t FUN_0041b5c0(FclCmbEffWork* w, FclCmbEffPhase* phase) {
  FclCmbEffPlayer* p = player_of(*w);
  if (!p) return 0;
  if (phase) start_commands(*w, *p, *phase);
  run_commands(*w, *p);
  if (p->clock < kFclCmbEffClockMax) ++p->clock;
  if (p->flags & kFclCmbEffEnded) {
    w->currentPhase = 0;
    return 1;
  }
  return 0;
}
QZ_NATIVE(0x41B5C0, FUN_0041b5c0, "ipp");

static GuestAddress calc_update(KwlnTask* task) {
  FclCmbEffWork* w = work_of(task);
  if (!w) return 0;
  for (;;) {
    switch (w->state) {
      case 0:
        FUN_004177e0(w);
        w->state = 1;
        continue;
      case 1:
        if (FUN_004178c0(w) == 0) return 0;
        w->flags &= ~kFclCmbEffLoading;
        w->state = 2;
        continue;
      case 2:
        if (count_of(w->phaseQueue) == 0) return 0;
        w->state = 3;
        continue;
      case 3:
        FUN_0041b550(w);
        w->flags |= kFclCmbEffDrawOn | kFclCmbEffPhaseRunning;
        w->state = 4;
        continue;
      case 4: {
        FclCmbEffPhase* phase = w->currentPhase ? qz_guest_ptr<FclCmbEffPhase>(w->currentPhase) : nullptr;
        if (FUN_0041b5c0(w, phase) == 1) {
          w->flags &= ~kFclCmbEffPhaseRunning;
          w->state = 2;
        }
        return 0;
      }
      default:
        return 0;
    }
  }
}
void* W_Misc_UpdateFclCmbEffCalcTask(KwlnTask* task) { return qz_g2h(calc_update(task)); }
QZ_NATIVE(0x417410, W_Misc_UpdateFclCmbEffCalcTask, "pp");

void W_Misc_DestroyFclCmbEffCalcTask(KwlnTask* task) {
  FclCmbEffWork* w = work_of(task);
  if (!w) return;
  if (w->loadState) {
    FclCmbEffLoadState* s = qz_guest_ptr<FclCmbEffLoadState>(w->loadState);
    // Mend: the card model still loading (not yet in the resource list) was never destroyed; it
    // goes with the load list, its requests to the models' release.
    if (s->model) fcl_cmb_eff_calls().modelDestroy(qz_g2h(s->model));
    s->model = 0;
    nmListDestroyContext(s->list);
    w->loadState = 0;
  }
  FUN_004180a0(player_of(*w));
  if (w->phaseQueue) nmListDestroyContext(w->phaseQueue);
  sg_free(w);
}
// Departure: "vp" for "ip": a task destroy is given no result and the kernel reads none.
QZ_NATIVE(0x417680, W_Misc_DestroyFclCmbEffCalcTask, "vp");

// ---- Commands that act on the phase and the resource flags ----

int32_t FUN_00418340(FclCmbEffWork*, FclCmbEffActive* a) {
  auto* r = qz_guest_ptr<FclCmbEffResource>(a->resource);
  r->flags = static_cast<uint16_t>((r->flags | (a->copy.param1 & 0xFFFF)) & ~a->copy.param2);
  return 1;
}
QZ_NATIVE(0x418340, FUN_00418340, "ipp");

int32_t FUN_00419b00(FclCmbEffWork* w, FclCmbEffActive*) {
  if (FclCmbEffPlayer* p = player_of(*w)) p->flags |= kFclCmbEffCut;
  return 1;
}
QZ_NATIVE(0x419B00, FUN_00419b00, "ipp");  // called with the interpreter's two words; the payload goes unused

int32_t FUN_00419b20(FclCmbEffWork* w, FclCmbEffActive*) {
  if (FclCmbEffPlayer* p = player_of(*w)) p->flags |= kFclCmbEffEnded;
  return 1;
}
QZ_NATIVE(0x419B20, FUN_00419b20, "ipp");  // called with the interpreter's two words; the payload goes unused

int32_t FUN_00419b40(FclCmbEffWork* w, FclCmbEffActive*) {
  FclCmbEffPlayer* p = player_of(*w);
  if (!p || count_of(p->activeList) > 1) return 0;
  p->flags |= kFclCmbEffEnded;
  return 1;
}
QZ_NATIVE(0x419B40, FUN_00419b40, "ipp");  // called with the interpreter's two words; the payload goes unused
