// Boot data-set set-up tasks and the data-set choice.
#include "Kernel/hmalloc_setup.h"

#include "Battle/btl_main.h"
#include "Harlow/Field/field.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_dbprt.h"
#include "Kernel/h_pad.h"
#include "Kernel/main.h"
#include "Main/dat.h"
#include "platform/runtime/bindings.h"

namespace {

// Runs boot data loading as a small state machine on kernel tasks. A set-up task walks a
// null-ended list of loader creators, starting one loader, polling it until it is ending, then
// moving to the next, so loaders never overlap within one set-up. The choice task sits in front:
// it reads the pad, starts one of the two set-ups and ends when that set-up is ending. Each task
// owns a zeroed work block, which holds its state between updates and is freed by its destroy
// callback.
constexpr uint32_t kAllocHint = 0x40000;
constexpr uint32_t kSetupPriority = 4207;
constexpr uint16_t kPadPick = kPadCross;            // picks the data set
constexpr uint16_t kPadFlip = kPadUp | kPadDown;     // flips the choice

// The loader lists, each ended by null.
constexpr HmallocLoaderCreator kHonpenLoaders[] = {hmallocCreateHonpenItemTblDataReadTask, btlCreateTableReloadTask,
                                            Q_Data_CreateReadStartupDataTask, nullptr};
constexpr HmallocLoaderCreator kGojitudanLoaders[] = {hmallocCreateGojitudanItemTblDataReadTask, func_0027e2c0,
                                               Q_Data_CreateReadStartupDataAnswerTask, nullptr};

// Read afresh at each update, so a list swapped during a set-up takes effect at its next step.
const HmallocLoaderCreator* sHonpenLoaders = kHonpenLoaders;
const HmallocLoaderCreator* sGojitudanLoaders = kGojitudanLoaders;

// Address 0 counts as not ending, which also keeps a null handle from being dereferenced.
bool is_ending(GuestAddress task) {
  return task && kwlnTaskGetState(qz_guest_ptr<KwlnTask>(task)) == static_cast<int>(kKwlnTaskEnding);
}

KwlnTask* create_setup(const char* name, KwlnTaskUpdateFn update, KwlnTaskDestroyFn destroy, uint32_t mode) {
  auto* w = static_cast<HmallocSetupWork*>(kwln::sg_calloc(1, sizeof(HmallocSetupWork), kAllocHint));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreateWithAutoPriority(nullptr, kSetupPriority, name, update, destroy, w);
  if (!task) {
    // No task to own the work: give it back rather than lose it.
    kwln::sg_free(w);
    return nullptr;
  }
  // Set only once the task exists, so a failed creation leaves the scenario mode as it was.
  datSetScenarioMode(mode);
  return task;
}

GuestAddress update_setup(KwlnTask* task, const HmallocLoaderCreator* loaders) {
  auto* w = static_cast<HmallocSetupWork*>(kwlnTaskGetWorkData(task));
  if (!w) return 0;
  switch (w->state) {
    case 0: {
      // With three loaders, steps 0, 1 and 2 create tasks and step 3 reads the closing null, which
      // ends the set-up. A list without that null would be read past its end.
      const HmallocLoaderCreator create = loaders[w->step];
      if (!create) return kKwlnTaskEnd;
      KwlnTask* loader = create(task);
      w->loader = loader ? qz_h2g(loader) : 0;
      w->state = 1;
      break;
    }
    case 1:
      // A loader that could not be made leaves the set-up waiting here.
      if (is_ending(w->loader)) {
        // The next loader starts on a later update, when state 0 reads the new step.
        ++w->step;
        w->state = 0;
      }
      break;
    default:
      break;
  }
  return 0;
}

void free_work(KwlnTask* task) { kwln::sg_free(kwlnTaskGetWorkData(task)); }

}  // namespace

// Only the pointers are kept, so a caller's arrays must outlive every set-up that uses them.
void hmallocUseLoaders(const HmallocLoaderCreator* honpen, const HmallocLoaderCreator* gojitudan) {
  sHonpenLoaders = honpen ? honpen : kHonpenLoaders;
  sGojitudanLoaders = gojitudan ? gojitudan : kGojitudanLoaders;
}

KwlnTask* hmallocCreateHonpenFileSetupTask() {
  return create_setup("HonpenFileSetup", hmallocUpdateHonpenFileSetupTask, hmallocDestroyHonpenFileSetupTask, 0);
}
KwlnTask* hmallocCreateGojitudanFileSetupTask() {
  return create_setup("GojitudanFileSetup", hmallocUpdateGojitudanFileSetupTask,
                      hmallocDestroyGojitudanFileSetupTask, 1);
}
GuestAddress hmallocUpdateHonpenFileSetupTask(KwlnTask* task) { return update_setup(task, sHonpenLoaders); }
GuestAddress hmallocUpdateGojitudanFileSetupTask(KwlnTask* task) { return update_setup(task, sGojitudanLoaders); }
void hmallocDestroyHonpenFileSetupTask(KwlnTask* task) { free_work(task); }
void hmallocDestroyGojitudanFileSetupTask(KwlnTask* task) { free_work(task); }

KwlnTask* hmallocCreateChoiceDataFileSetupTask() {
  auto* w = static_cast<HmallocChoiceWork*>(kwln::sg_calloc(1, sizeof(HmallocChoiceWork), kAllocHint));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreateWithAutoPriority(nullptr, kSetupPriority, "ChoiceDataFileSetup",
                                                  hmallocUpdateChoiceDataFileSetupTask,
                                                  hmallocDestroyChoiceDataFileSetupTask, w);
  if (!task) kwln::sg_free(w);
  return task;
}

GuestAddress hmallocUpdateChoiceDataFileSetupTask(KwlnTask* task) {
  auto* w = static_cast<HmallocChoiceWork*>(kwlnTaskGetWorkData(task));
  if (!w) return 0;
  switch (w->state) {
    // The first update only moves the state on, so the pad is not read until the next one.
    case 0:
      w->state = 1;
      break;
    case 1: {
      const HPadRecord* pad = qz_guest_ptr<HPadRecord>(kwln::kPads);
      if (pad->pressed & kPadPick) {
        // The set-up is created without a parent and has its own work block; this task keeps just
        // its address to poll.
        KwlnTask* setup = w->choice == 0 ? hmallocCreateHonpenFileSetupTask() : hmallocCreateGojitudanFileSetupTask();
        w->setup = setup ? qz_h2g(setup) : 0;
        // A pick wins over a flip in the same update, and the name is still drawn once more before
        // the wait begins.
        w->state = 2;
      } else if (pad->repeat & kPadFlip) {
        // Up and down do the same thing, as there are two choices: 0 becomes 1 and 1 becomes 0.
        // The zeroed work makes HONPEN the first one shown.
        w->choice ^= 1;
      }
      H_Dbprt_FmtAt(4, 4, "%s", w->choice == 0 ? "HONPEN" : "GOJITUDAN");
      break;
    }
    case 2:
      if (is_ending(w->setup)) return kKwlnTaskEnd;
      break;
    default:
      break;
  }
  return 0;
}

void hmallocDestroyChoiceDataFileSetupTask(KwlnTask* task) { free_work(task); }

QZ_HOSTFN(hmallocUpdateHonpenFileSetupTask, "ip");
QZ_HOSTFN(hmallocUpdateGojitudanFileSetupTask, "ip");
QZ_HOSTFN(hmallocDestroyHonpenFileSetupTask, "vp");
QZ_HOSTFN(hmallocDestroyGojitudanFileSetupTask, "vp");
QZ_HOSTFN(hmallocUpdateChoiceDataFileSetupTask, "ip");
QZ_HOSTFN(hmallocDestroyChoiceDataFileSetupTask, "vp");
