// The field's effect-file tasks and their slots, the delayed effect starts with their sound cues,
// and the sorted draw of the frame's fading transparent nodes.
#include "Harlow/Field/q_epl_slots.h"

#include <cstdio>
#include <cstring>

#include "Graphics/Effect/mdl_effect.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/q_clump.h"
#include "Harlow/Field/q_unit_calls.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_snd.h"
#include "Kernel/main.h"
#include "Kernel/process.h"
#include "platform/guestlib/qsort.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/update_rate.h"
#include "sg/sg_atomic.h"
#include "sg/sg_camera.h"
#include "sg/sg_frame.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_memory.h"

namespace {

// Plays effect files in tasks, spaces out queued effect starts, and draws fading nodes from far to
// near. An effect task loads one base tree, then idles until a start call puts the base or a
// shared copy of it into a slot; its update steps and queues the running slots until they reach
// the step limit. The delay task feeds the same start call, finding its effect tasks by index in
// the field state. Trees are held as guest addresses, with 0 for none, and are reached through the
// replaceable table of fld_effect_calls().
constexpr uint32_t kAllocHint = 0;
constexpr uint32_t kStateZTest = 6, kStateZWrite = 8, kStateFog = 14;
constexpr uint32_t kBlendDefault = 0x44, kTestDepthOnly = 0x72001;

const FldEffectCalls kEffectCalls = {
    FUN_0034fcd0,
    FUN_0034fd50,
    FUN_0034fcf0,
    FUN_0034fd10,
    FUN_0034fd30,
    func_0034fd70,
    mdlEffectSetChildPositionVec,
    mdlEffectSetMatrixPose,
    mdlEffectSetEulerRotation,
};

// Does not test for 0, so callers check the slot first; guest() below maps a null result to 0, the
// mark of an empty slot.
void* tree(GuestAddress t) { return qz_g2h(t); }
GuestAddress guest(void* p) { return p ? qz_h2g(p) : 0; }

// Task 0 gives null work, which lets the slot functions below treat a missing task as nothing to
// do.
FldEplWork* epl_work(GuestAddress task) {
  return task ? static_cast<FldEplWork*>(kwlnTaskGetWorkData(qz_guest_ptr<KwlnTask>(task))) : nullptr;
}
bool extra_slot(int32_t slot) { return slot >= 0 && slot < kFldEplExtraSlots; }

// The tree a slot addresses: the base tree for -1, an extra slot's tree, else 0.
GuestAddress slot_tree(const FldEplWork* w, int32_t slot) {
  if (slot == kFldEplBaseSlot) return w->baseTree;
  return extra_slot(slot) ? w->extraTrees[slot] : 0;
}

// The source word holds either a pack address or a request address, and fromPack tells which. Null
// for a pack keeps the destroy function from releasing a pack as if it were a request.
HCdvdRequest* request_of(const FldEplWork* w) {
  return !w->fromPack && w->source ? qz_guest_ptr<HCdvdRequest>(w->source) : nullptr;
}

// State 0: the base tree from the pack member or the loaded request; false while still loading.
bool load(FldEplWork* w) {
  const FldEffectCalls& e = fld_effect_calls();
  if (w->fromPack) {
    void* image = H_Cdvd_CacheFindFile(w->path, nullptr);
    // Mend: a path missing from the pack gives no tree (the console built one from nothing).
    if (!image) std::fprintf(stderr, "q_epl: %s: not in the field pack; the effect is not played\n", w->path);
    else w->baseTree = guest(e.create(image));
    // True means that loading is over, not that a tree exists. The task goes idle either way, and
    // a baseTree of 0 makes later starts refuse.
    return true;
  }
  HCdvdRequest* r = request_of(w);
  if (r && r->state == kCdvdFailed) {  // mend: a failed read ends the loading with no tree
    std::fprintf(stderr, "q_epl: %s: cannot be read; the effect is not played\n", w->path);
    return true;
  }
  // Covers two cases: without a request there is nothing to wait for and loading ends, while an
  // unfinished read returns false and is tried again on the next update.
  if (!r || !H_Cdvd_IsFileLoaded(r)) return !r;
  // Departure: the request (and so the file image) is kept until the task ends, because the
  // trees built from it read the image for as long as they live.
  if (r->data) w->baseTree = guest(e.create(qz_g2h(r->data)));
  return true;
}

// One instance's update; false once it has run its steps.
bool step(GuestAddress t, uint32_t* steps, int16_t layer, uint32_t limit) {
  // Tested before the work, so an instance gets exactly limit counted steps: with limit 3 it
  // advances at counts 0, 1 and 2, and the fourth call only reports the end.
  if (*steps >= limit) return false;
  const FldEffectCalls& e = fld_effect_calls();
  // On an update without game ticks the tree is still queued for drawing but neither advanced nor
  // counted, so a paused effect stays visible and loses none of its steps.
  if (qz_dt_ticks != 0) e.advance(tree(t));
  e.queue(tree(t), layer);
  if (qz_dt_ticks != 0) ++*steps;
  return true;
}

// The slot must be in use. Neither the address nor the count is tested, and a call on an empty
// slot would make extraCount disagree with the trees, which the update relies on to go idle.
void destroy_extra(FldEplWork* w, int32_t n) {
  fld_effect_calls().destroy(tree(w->extraTrees[n]));
  w->extraTrees[n] = 0;
  --w->extraCount;
}

FldEplDelayWork* delay_work(GuestAddress task) {
  return task ? static_cast<FldEplDelayWork*>(kwlnTaskGetWorkData(qz_guest_ptr<KwlnTask>(task))) : nullptr;
}

// Starts the first queued entry and removes it from the queue.
void start_queued(FldEplDelayWork* w) {
  // The caller makes sure that the queue is not empty. An entry that cannot be started is still
  // removed below, so it does not block those behind it.
  const int32_t index = w->effectIndex[0];
  // Mend: an index outside the task table, or an empty entry, starts nothing (and plays no cue).
  const GuestAddress task = index >= 0 && index < kFldEplTaskTableSize ? fld_state()->battleEffectTasks[index] : 0;
  if (!task) {
    std::fprintf(stderr, "q_epl: queued effect %d has no effect task; it is not started\n", index);
  } else {
    Q_FldFrame_StartEplSlot(task, w->position[0]);
    // A negative cue means a start without sound.
    if (w->cue[0] >= 0)
      sdkSndStartStream(1, 8, static_cast<int16_t>(w->cue[0]), static_cast<int16_t>(w->cueParameter[0]));
  }
  // Moves the rest down by one, which keeps the order of arrival and the next start at index 0.
  // From A, B, C the arrays become B, C, C, and the lowered count hides the last copy.
  for (int32_t i = 1; i < w->queued && i < kFldEplDelayQueue; ++i) {
    w->effectIndex[i - 1] = w->effectIndex[i];
    std::memcpy(w->position[i - 1], w->position[i], sizeof w->position[i]);
    w->cue[i - 1] = w->cue[i];
    w->cueParameter[i - 1] = w->cueParameter[i];
  }
  --w->queued;
}

// ---- Sorted transparent nodes ----

float distance(const SgV3d& a, const SgV3d& b) {
  const float dx = qzpc_ee_sub(a.x, b.x), dy = qzpc_ee_sub(a.y, b.y), dz = qzpc_ee_sub(a.z, b.z);
  return qzpc_ee_sqrt(qzpc_ee_add(qzpc_ee_add(dx * dx, dy * dy), dz * dz));
}

// The distance from the main camera's frame to the frame of the node's atomic.
float camera_distance(const ClumpDrawNode* n) {
  const auto* camera = static_cast<const SgCamera*>(kwlnGetMainCamera());
  const SgpAtomic* atomic = n->atomic ? qz_guest_ptr<SgpAtomic>(n->atomic) : nullptr;
  // A node that cannot be measured counts as distance 0, so it sorts among the nearest and comes
  // late in the drawing.
  if (!camera || !camera->frame || !atomic || !atomic->frame) return 0.0f;
  return distance(qzsg_SgFrameGetLTM(qz_g2h(camera->frame))->pos, qzsg_SgFrameGetLTM(qz_g2h(atomic->frame))->pos);
}

void render(GuestAddress atomic) {
  const GuestAddress cb = qz_guest_ptr<SgpAtomic>(atomic)->renderCallBack;
  if (cb) qz_fn_call_target<GuestAddress(GuestAddress)>(cb, qz_fn_sig_parse("ii"))(atomic);
}

// Without a current camera each node counts as outside and is not drawn. This reads the engine's
// current camera, while the sort measures from the main camera.
bool outside_frustum(GuestAddress atomic) {
  const GuestAddress camera = qz_guest_read32(kSgCurrentCameraWord);
  const SgSphere* sphere = qzsg_SgpAtomicGetWorldBoundingSphere(qz_guest_ptr<SgpAtomic>(atomic));
  return !camera || qzsg_SgCameraFrustumTestSphere(qz_guest_ptr<SgCamera>(camera), sphere) == 0;
}

void gs(int32_t state, uint32_t value) { q_clump_calls().gs_state_set(state, value); }

void draw_node(const ClumpDrawNode* n) {
  // Leaves before any render state is touched, so nothing has to be put back.
  if (!n->atomic || outside_frustum(n->atomic)) return;
  const bool fogOff = n->fogOff == 1;
  if (fogOff) kwln::set_render_state(kStateFog, 0);
  Q_Clump_ApplyMaterialColorScale(n->atomic, n->scale);
  const float alpha = n->scale[3];
  // Only a partly transparent node is drawn here. At alpha 0 or 1 the colour scale above is still
  // applied, but the atomic is not rendered.
  if (alpha > 0.0f && alpha < 1.0f) {
    kwln::set_render_state(kStateZTest, 1);
    kwln::set_render_state(kStateZWrite, 1);
    gs(2, kBlendDefault);
    gs(3, kTestDepthOnly);
    // Kind 2 is rendered twice: here with depth writing on, then below with depth writing off and
    // its own blend and test words.
    if (n->kind == 2) render(n->atomic);  // the depth buffer only
    kwln::set_render_state(kStateZTest, 1);
    kwln::set_render_state(kStateZWrite, 0);
    static constexpr uint32_t kWords[3][2] = {{0x44, 0x717FB}, {0x48, 0x71801}, {0x42, 0x71801}};
    // The kind selects its row by kind - 2, so kind 4 reads row 2. The range test guards the
    // array, and another kind keeps the two words set above.
    if (n->kind >= 2 && n->kind <= 4) {
      gs(2, kWords[n->kind - 2][0]);
      gs(3, kWords[n->kind - 2][1]);
    }
    render(n->atomic);
  }
  if (fogOff) kwln::set_render_state(kStateFog, 1);
}

}  // namespace

// The returned table is a modifiable copy of the defaults, shared by all effect tasks; replacing
// an entry affects later calls for trees that already exist too.
FldEffectCalls& fld_effect_calls() {
  static FldEffectCalls calls = kEffectCalls;
  return calls;
}

// ---- "epl(harlow)" ----

KwlnTask* Q_FldFrame_CreateEplTask(KwlnTask* parent, const char* path, uint32_t stepLimit, GuestAddress pack) {
  // Zeroed memory puts the task in the loading state with its slots empty and the base not
  // running. Once the task exists, Q_FldFrame_DestroyEplTask frees the work.
  auto* w = static_cast<FldEplWork*>(kwln::sg_calloc(1, sizeof(FldEplWork), kAllocHint));
  if (!w) return nullptr;
  KwlnTask* task =
      kwlnTaskCreate(parent, "epl(harlow)", kFldEplPriority, Q_FldFrame_UpdateEplTask, Q_FldFrame_DestroyEplTask, w);
  if (!task) {
    kwln::sg_free(w);  // no task to own the work
    return nullptr;
  }
  std::snprintf(w->path, sizeof w->path, "%s", path ? path : "");  // mend: a long path is cut to the field
  if (pack) {
    w->source = pack;
    w->fromPack = 1;
  } else {
    // Only issues the read; load() polls it from the task's updates. A null request leaves source
    // at 0, and loading then ends without a tree.
    HCdvdRequest* r = H_Cdvd_Request(w->path, 0);
    w->source = r ? qz_h2g(r) : 0;
  }
  w->stepLimit = stepLimit;
  return task;
}

// Answers whether waiting is over: a missing task and a failed load also give 1, so a caller
// polling this does not wait forever.
int32_t Q_FldFrame_IsEplLoaded(GuestAddress task) {
  const FldEplWork* w = epl_work(task);
  return !w || w->state > kFldEplLoading ? 1 : 0;
}

GuestAddress Q_FldFrame_UpdateEplTask(KwlnTask* task) {
  auto* w = static_cast<FldEplWork*>(kwlnTaskGetWorkData(task));
  switch (w->state) {
    case kFldEplEnding: return kKwlnTaskEnd;
    case kFldEplLoading:
      if (load(w)) w->state = kFldEplIdle;
      return 0;
    case kFldEplRunning: break;
    default: return 0;
  }
  // Taken before the step, so the update in which the base finishes does not yet go idle. The next
  // one sees both the base and the extras at rest and sets kFldEplIdle.
  const bool baseWasRunning = w->baseRunning != 0;
  if (w->baseRunning && !step(w->baseTree, &w->baseSteps, w->baseLayer, w->stepLimit)) w->baseRunning = 0;
  if (!baseWasRunning && w->extraCount == 0) {
    w->state = kFldEplIdle;
    return 0;
  }
  // A finished extra is destroyed, which frees its slot for a later start; the base tree is kept
  // and only marked as not running.
  for (int32_t n = 0; n < kFldEplExtraSlots; ++n)
    if (w->extraTrees[n] && !step(w->extraTrees[n], &w->extraSteps[n], w->extraLayers[n], w->stepLimit))
      destroy_extra(w, n);
  return 0;
}
QZ_HOSTFN(Q_FldFrame_UpdateEplTask, "ip");

void Q_FldFrame_DestroyEplTask(KwlnTask* task) {
  auto* w = static_cast<FldEplWork*>(kwlnTaskGetWorkData(task));
  if (!w) return;
  // The order matters: the copies go first, then the base tree they were shared from, and last the
  // request whose file image the trees read.
  for (int32_t n = 0; n < kFldEplExtraSlots; ++n)
    if (w->extraTrees[n]) destroy_extra(w, n);
  if (w->baseTree) fld_effect_calls().destroy(tree(w->baseTree));
  if (HCdvdRequest* r = request_of(w)) H_Cdvd_Destroy(r);
  kwln::sg_free(w);
  kwlnTaskSetWorkData(task, nullptr);
}
QZ_HOSTFN(Q_FldFrame_DestroyEplTask, "vp");

// Uses the base tree when it is at rest, otherwise the first free extra slot, and returns the slot
// for the other slot functions. A refusal for want of a tree also returns kFldEplBaseSlot, so that
// value alone does not prove a start.
int32_t Q_FldFrame_StartEplSlot(GuestAddress task, const float* position) {
  FldEplWork* w = epl_work(task);
  // Mend: without a base tree (still loading, or its file missing) nothing is started.
  if (!w || !w->baseTree) {
    std::fprintf(stderr, "q_epl: %s: no effect tree loaded; the start is refused\n", w ? w->path : "(no task)");
    return kFldEplBaseSlot;
  }
  const FldEffectCalls& e = fld_effect_calls();
  int32_t result = kFldEplBaseSlot;
  if (!w->baseRunning) {
    e.restart(tree(w->baseTree));
    e.set_position(tree(w->baseTree), position);
    // The base tree is reused between plays. Left at the limit by the last one, the count would
    // make step() end the new play at once.
    w->baseSteps = 0;
    w->baseRunning = 1;
    w->baseLayer = kFldEplStartLayer;
  } else {
    int32_t n = 0;
    while (n < kFldEplExtraSlots && w->extraTrees[n]) ++n;
    // Mend: with all eight extra slots in use the start is refused (the record has no ninth).
    if (n == kFldEplExtraSlots) {
      std::fprintf(stderr, "q_epl: %s: all %d extra slots in use; the start is refused\n", w->path,
                   kFldEplExtraSlots);
      return kFldEplNoSlot;
    }
    const GuestAddress t = guest(e.share(tree(w->baseTree)));
    if (!t) return kFldEplNoSlot;  // mend: a failed copy takes no slot
    w->extraTrees[n] = t;
    e.set_position(tree(t), position);
    w->extraSteps[n] = 0;
    w->extraLayers[n] = kFldEplStartLayer;
    ++w->extraCount;
    result = n;
  }
  // An idle task skips its slots, so without this the new instance would never be advanced or
  // queued.
  w->state = kFldEplRunning;
  return result;
}

void Q_FldFrame_SetEplSlotPosition(GuestAddress task, int32_t slot, const float* position) {
  const FldEplWork* w = epl_work(task);
  if (const GuestAddress t = w ? slot_tree(w, slot) : 0) fld_effect_calls().set_position(tree(t), position);
}

void Q_FldFrame_SetEplSlotMatrix(GuestAddress task, int32_t slot, const SgMatrix* matrix) {
  const FldEplWork* w = epl_work(task);
  if (const GuestAddress t = w ? slot_tree(w, slot) : 0) fld_effect_calls().set_matrix(tree(t), matrix);
}

// Each start resets the layer to kFldEplStartLayer, so a different layer has to be set after the
// start. It takes effect when step() next queues the tree.
void Q_FldFrame_SetEplSlotStatus(GuestAddress task, int32_t slot, int32_t layer) {
  FldEplWork* w = epl_work(task);
  if (!w) return;
  if (slot == kFldEplBaseSlot) w->baseLayer = static_cast<int16_t>(layer);
  else if (extra_slot(slot) && w->extraTrees[slot]) w->extraLayers[slot] = static_cast<int16_t>(layer);
}

uint32_t Q_FldFrame_GetEplSlotFrame(GuestAddress task, int32_t slot) {
  const FldEplWork* w = epl_work(task);
  if (!w) return 0;
  if (slot == kFldEplBaseSlot) return w->baseSteps;
  // Ending an extra does not clear its count, so a freed slot still reports its last value until a
  // new start resets it.
  return extra_slot(slot) ? w->extraSteps[slot] : 0;  // mend: a slot outside 0..7 reads nothing
}

// Stopping the base keeps its tree for the next start, while stopping an extra destroys the copy
// and frees the slot.
void Q_FldFrame_StopEplSlot(GuestAddress task, int32_t slot) {
  FldEplWork* w = epl_work(task);
  if (!w) return;
  if (slot == kFldEplBaseSlot) w->baseRunning = 0;
  else if (extra_slot(slot) && w->extraTrees[slot]) destroy_extra(w, slot);
}

// The state is left as it is; a running task finds nothing to play on its next update and goes
// idle by itself.
void Q_FldFrame_StopAllEplSlots(GuestAddress task) {
  FldEplWork* w = epl_work(task);
  if (!w) return;
  for (int32_t n = 0; n < kFldEplExtraSlots; ++n)
    if (w->extraTrees[n]) destroy_extra(w, n);
  w->extraCount = 0;
  if (w->baseTree) w->baseRunning = 0;
}

// ---- "epl delay(harlow)" ----

KwlnTask* Q_FldFrame_CreateEplDelayTask(KwlnTask* parent) {
  auto* w = static_cast<FldEplDelayWork*>(kwln::sg_calloc(1, sizeof(FldEplDelayWork), kAllocHint));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreateWithAutoPriority(parent, kFldEplDelayPriority, "epl delay(harlow)",
                                                  Q_FldFrame_UpdateEplDelayTask, Q_FldFrame_DestroyEplDelayTask, w);
  if (!task) {
    kwln::sg_free(w);
    return nullptr;
  }
  w->interval = kFldEplDelayInterval;
  return task;
}

void Q_FldFrame_QueueEplSound(GuestAddress delayTask, int32_t effectIndex, const float* position, int32_t cue,
                              int32_t cueParameter) {
  FldEplDelayWork* w = delay_work(delayTask);
  if (!w) return;
  if (w->queued >= kFldEplDelayQueue) {
    Q_Assert("q_epl", 608);
    // Mend: a ninth queued start is refused (the record holds eight).
    std::fprintf(stderr, "q_epl: %d effect starts already queued; effect %d is dropped\n", kFldEplDelayQueue,
                 effectIndex);
    return;
  }
  // A negative count is treated as an empty queue, which keeps the index inside the arrays.
  const int32_t i = w->queued < 0 ? 0 : w->queued;
  w->effectIndex[i] = effectIndex;
  // The position is copied, so the caller's array need not last until the delayed start.
  std::memcpy(w->position[i], position, sizeof w->position[i]);
  w->cue[i] = cue;
  w->cueParameter[i] = cueParameter;
  w->queued = i + 1;
}

// Starts at most one entry per update and then waits. The wait counts updates, whether or not game
// ticks pass. With an interval of 3, a start on update 1 is followed by counting on 2 to 4, the
// return to state 1 on 5 and the next start on 6.
GuestAddress Q_FldFrame_UpdateEplDelayTask(KwlnTask* task) {
  auto* w = static_cast<FldEplDelayWork*>(kwlnTaskGetWorkData(task));
  if (w->state == 0) w->state = 1;
  if (w->state == 1) {
    if (w->queued > 0) {
      start_queued(w);
      w->counter = 0;
      w->state = 2;
    }
  } else if (w->state == 2) {
    if (w->counter < w->interval) ++w->counter;
    else w->state = 1;
  }
  return 0;
}
QZ_HOSTFN(Q_FldFrame_UpdateEplDelayTask, "ip");

// Entries still queued are dropped with the work; their effects and cues never start.
void Q_FldFrame_DestroyEplDelayTask(KwlnTask* task) {
  if (void* w = kwlnTaskGetWorkData(task)) kwln::sg_free(w);
  kwlnTaskSetWorkData(task, nullptr);
}
QZ_HOSTFN(Q_FldFrame_DestroyEplDelayTask, "vp");

// ---- Sorted transparent nodes ----

int32_t Q_FldFrame_CompareNodeCameraDistance(const void* a, const void* b) {
  const float da = camera_distance(static_cast<const ClumpDrawNode*>(a));
  const float db = camera_distance(static_cast<const ClumpDrawNode*>(b));
  return qzpc_ee_ftoi(qzpc_ee_sub(da, db));
}

void Q_FldFrame_DrawSortedTransNodes(SortedTransNodes* list) {
  if (!list) return;
  // Mend: a count past the list's 128 entries is read as 128.
  const int32_t count = list->count < uint32_t(kSortedTransCapacity) ? int32_t(list->count) : kSortedTransCapacity;
  if (count <= 0) return;
  func_005225f8(list->nodes, count, sizeof(ClumpDrawNode), Q_FldFrame_CompareNodeCameraDistance);
  // The sort leaves the nearest node first, so walking backwards draws the farthest first and
  // blends nearer nodes over it. The caller's list stays reordered, and its count is not cleared
  // here.
  for (int32_t i = count - 1; i >= 0; --i) draw_node(&list->nodes[i]);
}
