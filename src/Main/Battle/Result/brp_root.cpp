// The growth root: its work record with the five modules' records, the "semblan grow" and
// "semblan grow draw" tasks, the binding of the fusion's growth data, the panel's opening for
// fusion, the start of each level-up and the shutdown.
#include "Main/Battle/Result/brp_root.h"

#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_snd.h"
#include "Kernel/process.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/Battle/Result/br_data.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_memory.h"

namespace {

// Hosts the growth modules in one heap record and drives them from two tasks, one updating and one
// drawing. Creation initialises the modules and then publishes the record through sWork, which the
// later entry points look up. A start sets two flag bits; the update task clears them as the
// preview stops holding the level-up message and as the sequence ends, and callers poll the
// running bit. Calls into the modules go through a replaceable table. Shutdown needs the record
// still bound, so sWork is cleared last.
constexpr const char* kSource = "src/Main/Battle/Result/brp_root";
// The assertion lines are not known for this unit: every report carries line 0.
constexpr int kLine = 0;
constexpr int32_t kJingleChannel = 3;
constexpr const char kJingle[] = "SOUND2\\EVENT\\EVE_530.ADX";

GuestAddress sWork = 0;  // the module pointer

// The entries are matched to the BrpRootCalls fields by position alone. Two neighbours with the
// same signature could be swapped and still compile, so a new field needs its entry at the same
// place here.
const BrpRootCalls kOwn = {
    brpSeqInit, brpSeqShutdown, brpSeqStart, brpSeqStartLevelUpMessage, brpSeqUpdate, brpSeqIsRunning,
    func_00275370,
    brResInit, brResUpdate, brResShutdown, brRes00234710, brRes00234690,
    brLvpnlInit, brLvpnlUpdate, brLvpnlDraw, func_00275a90, func_00275a80,
    brpSemblanInit, brpSemblanUpdate, brpSemblanShutdown, brpSemblanOpen, func_00276ba0, func_00276c30,
    func_00276d10, brpParamUpdate, brpParamDraw, brpParamShutdown, func_00276d90, func_00277070, func_002791b0,
    func_00279330, brpParamSetUnlockedSkillLevel, brpParamSetUnlockedSkillIndex, brpParamSetStatNumber,
    brpParamSetStatValue, brpParamSetStatGain,
    H_Snd_PlayFile,
};
const BrpRootCalls* sCalls = &kOwn;
const BrpRootCalls& c() { return *sCalls; }

// Reports an assertion when no record is bound; brpRootGetWork answers the same case quietly with
// null.
BrpGrowWork* bound() {
  if (!sWork) {
    Q_Assert(kSource, kLine);
    return nullptr;
  }
  return qz_guest_ptr<BrpGrowWork>(sWork);
}
KwlnTask* task_at(GuestAddress g) { return g ? qz_guest_ptr<KwlnTask>(g) : nullptr; }

}  // namespace

const BrpRootCalls& brp_root_default_calls() { return kOwn; }
// Only the pointer is kept, so a replacement table must outlive its use.
void brpRootUseCalls(const BrpRootCalls* calls) { sCalls = calls ? calls : &kOwn; }

BrpGrowWork* brpRootGetWork() { return sWork ? qz_guest_ptr<BrpGrowWork>(sWork) : nullptr; }

void brpCreateSemblanGrowTasks() {
  auto* w = static_cast<BrpGrowWork*>(sg_malloc(sizeof(BrpGrowWork), kBrpRootAllocHint));
  if (!w) {  // Mend: no memory, no growth root (the console wrote through a null record).
    Q_Assert(kSource, kLine);
    return;
  }
  w->flags = 0;
  c().seq_init(&w->seq);
  // The sequence reads its pause word and nothing writes it; the record is not cleared.
  w->seq.pause = 0;
  c().res_init(&w->res);
  c().lvpnl_init(&w->lvpnl);
  c().preview_init(&w->preview);
  c().param_init(&w->param);
  KwlnTask* grow = kwlnTaskCreateWithAutoPriority(nullptr, kBrpRootBasePriority, "semblan grow",
                                                  brpRootUpdateSemblanGrowTask, nullptr, w);
  KwlnTask* draw = kwlnTaskInitEx("semblan grow draw", kBrpRootDrawPriority, 1, 2, brpRootUpdateSemblanGrowDrawTask,
                                  nullptr, w);
  // A task that could not be created is stored as 0, which the shutdown skips.
  w->growTask = grow ? qz_h2g(grow) : 0;
  w->drawTask = draw ? qz_h2g(draw) : 0;
  sWork = qz_h2g(w);
}
QZ_HOSTFN(brpCreateSemblanGrowTasks, "v");

void func_002757e0(const BrpGrowResource* r) {
  if (!bound()) return;
  if (r->kind != kBrpGrowResourceKind) Q_Assert(kSource, kLine);
  const auto* base = reinterpret_cast<const uint8_t*>(r);
  // The offsets count in bytes from the record's start, so the modules receive addresses inside
  // the caller's record, not copies made here.
  c().res_messages(base + r->messageOffset, r->messageSize);
  c().res_icons(0, base + r->icons0Offset);
  c().res_icons(1, base + r->icons1Offset);
}
QZ_NATIVE(0x2757E0, func_002757e0, "vp");

void func_002758e0(KwlnTask* statusPanel, int32_t semblanId) {
  if (!bound()) return;
  c().preview_open(statusPanel, static_cast<uint32_t>(semblanId));
  c().preview_card_on();
  DatSemblan* rec = datSemblanGetHeroSemblanById(semblanId);
  if (!rec) {  // Mend: no such Semblan in the stock, nothing to show on the panel.
    Q_Assert(kSource, kLine);
    return;
  }
  // Zero marks an empty skill slot and is passed over.
  for (int16_t skill : rec->skills)
    if (skill) c().param_skill(skill);
  uint16_t coming[8] = {};
  int32_t n = 0;
  func_001fb1f0(rec, coming, &n);
  if (func_001fc230(rec)) {
    c().param_next_skill(coming[0]);
    c().param_next_level(func_001fc3c0(rec));
  }
  // The count handed over is one less than the coming skills and never below 0: n = 0 or 1 gives
  // 0, n = 3 gives 2.
  c().param_markers((n > 1 ? n : 1) - 1);
  for (int32_t s = 0; s < 5; ++s) {
    // Only the low byte of the total is shown, so the panel gets 0 to 255.
    const int32_t t = datSemblanGetTotalStat(rec, s) & 0xFF;
    c().param_stat_number(s, t);
    c().param_stat_value(s, t);
    c().param_stat_gain(s, 0);
  }
  c().param_build();
}
QZ_NATIVE(0x2758E0, func_002758e0, "vpi");

void func_002755d0(const BrpSeqStartArgs* args) {
  BrpGrowWork* w = bound();
  if (!w) return;
  c().lvpnl_set_up();
  c().param_release();
  c().seq_start(args);
  c().param_build();
  c().play_file(kJingleChannel, kJingle);
  // Both bits go up together: the first answers the poll, the second makes the update task send
  // the level-up message once.
  w->flags |= kBrpRootRunning | kBrpRootLevelUpPending;
}
QZ_NATIVE(0x2755D0, func_002755d0, "vp");

// The bit is lowered by the update task, so this still gives 1 between the sequence's end and that
// task's next run.
int32_t func_00275670() {
  const BrpGrowWork* w = bound();
  return w ? static_cast<int32_t>(w->flags & kBrpRootRunning) : 0;
}
QZ_NATIVE(0x275670, func_00275670, "i");

void func_00275520() {
  BrpGrowWork* w = bound();
  if (!w) return;
  c().preview_card_off();
  c().seq_shutdown();
  c().res_shutdown();
  c().lvpnl_shutdown();
  c().preview_shutdown();
  c().param_shutdown();
  // Both tasks carry the record as their work, so they are destroyed before it is freed.
  if (KwlnTask* t = task_at(w->growTask)) kwlnTaskDestroyWithHierarchy(t);
  if (KwlnTask* t = task_at(w->drawTask)) kwlnTaskDestroyWithHierarchy(t);
  sg_free(w);
  sWork = 0;
}
QZ_NATIVE(0x275520, func_00275520, "v");

GuestAddress brpRootUpdateSemblanGrowTask(KwlnTask*) {
  c().res_update();
  c().lvpnl_update();
  c().seq_update();
  c().preview_update();
  c().param_update();
  BrpGrowWork* w = bound();
  if (!w) return 0;
  // The message waits until the preview no longer holds it back; clearing the bit keeps it from
  // being sent again on the next update.
  if ((w->flags & kBrpRootLevelUpPending) && !c().seq_waits_preview()) {
    c().seq_level_up_message();
    w->flags &= ~kBrpRootLevelUpPending;
  }
  if ((w->flags & kBrpRootRunning) && !c().seq_running()) w->flags &= ~kBrpRootRunning;
  return 0;
}
QZ_HOSTFN(brpRootUpdateSemblanGrowTask, "ip");

GuestAddress brpRootUpdateSemblanGrowDrawTask(KwlnTask* task) {
  qzpf_printf("%x\n", 0, task->work);
  c().lvpnl_draw();
  c().param_draw();
  return 0;
}
QZ_HOSTFN(brpRootUpdateSemblanGrowDrawTask, "ip");
