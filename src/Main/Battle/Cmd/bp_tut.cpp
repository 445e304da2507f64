// The tactics tutorial: the cut-in and the message window of a tutorial encounter's topic, its
// opening choice, the explanation (repeatable) and the closing, with topic 1's demonstration
// prompt in the assist window between two runs of the cut-in.
#include "Main/Battle/Cmd/bp_tut.h"

#include "Event/Fcl/fcl_misc.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/process.h"
#include "Main/Battle/Cmd/bp_res.h"
#include "Main/dat.h"
#include "Presentation/presentation.h"
#include "Text/text.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr const char* kSource = "bp_tut";
constexpr int kLineRecord = 57, kLineStillRunning = 73;

// The cut-in's key: the parts 4, 4, 2, 0, lowest first ("c04_4200.cpk").
constexpr uint16_t kCutInKey[4] = {4, 4, 2, 0};

// Message ids of the tactics message file, by topic.
struct Topic {
  int32_t opening, openingChoice, explanation, explanationChoice, closing;
};
constexpr Topic kTopics[kBpTutTopics] = {{0, 1, 2, 3, 4}, {5, 6, 7, 9, 10}, {11, 12, 13, 14, 15}, {16, 17, 18, 19, 20}};
// Topic 1: the demonstration's topic, and the message that follows its prompt.
constexpr int32_t kDemoTopic = 1, kDemoFollowUp = 8;
// Files of the tutorial archive: the tactics messages and the demonstration prompt's.
constexpr int32_t kTacticsFile = 0, kPromptFile = 1;

enum Step : int32_t {
  kOpening = 0,
  kExplained = 1,
  kClosing = 2,
  kDemoExplained = 3,
  kDemoWaitCutIn = 4,
  kDemoPrompt = 5,
  kDemoWaitRead = 6,
  kEnding = 7,
};

KwlnTask* make_cutin(KwlnTask* parent, const uint16_t* key) { return func_00110f80(parent, key); }
void set_flag(int32_t flag, int32_t value) { datSetFlag(flag, value); }
void update_current(int32_t close) { nmMesWindowUpdateCurrent(close); }

const BpTutCalls kOwnCalls = {set_flag,
                              datGetScenarioMode,
                              bpResRequestTutorialArchive,
                              bpRes0021c860,
                              func_0021c8b0,
                              bpRes0021c930,
                              make_cutin,
                              func_001114b0,
                              func_00111530,
                              func_00111500,
                              kwlnTaskExists,
                              nmMesWindowOpenCurrent,
                              nmMesWindowRequestCurrentMessage,
                              nmMesWindowQueueCurrentChoice,
                              nmMesWindowSetCurrentDefaultChoice,
                              update_current,
                              nmMesWindowCurrentOpenState,
                              nmMesWindowGetCurrentChoice,
                              nmMesWindowCloseCurrent,
                              fclDestroyMessage,
                              func_003c94e0,
                              func_003c9790};
const BpTutCalls* sCalls = &kOwnCalls;
const BpTutCalls& c() { return *sCalls; }

BpTutWork* bound() {
  const GuestAddress a = qz_guest_read32(kBpTutWork);
  if (!a) {
    Q_Assert(kSource, kLineRecord);
    return nullptr;
  }
  return qz_guest_ptr<BpTutWork>(a);
}

KwlnTask* cutin(const BpTutWork& w) { return w.cutInTask ? qz_guest_ptr<KwlnTask>(w.cutInTask) : nullptr; }
GuestAddress new_cutin() {
  KwlnTask* t = c().cutin_create(nullptr, kCutInKey);
  return t ? qz_h2g(t) : 0;
}

// Mend: a topic above 3 has no messages; the console read them past the table. Such a run shows
// no text and ends through the window's own answers.
const Topic* topic_of(const BpTutWork& w) {
  return w.topic >= 0 && w.topic < kBpTutTopics ? &kTopics[w.topic] : nullptr;
}
void explanation(BpTutWork& w) {
  const Topic* t = topic_of(w);
  if (w.topic == kDemoTopic) {
    c().request_message(t->explanation);
    w.step = kDemoExplained;
    return;
  }
  if (t) {
    c().request_message(t->explanation);
    c().queue_choice(t->explanationChoice);
  }
  c().default_choice(0);
  w.step = kExplained;
}

void closing(BpTutWork& w) {
  if (const Topic* t = topic_of(w)) c().request_message(t->closing);
  w.step = kClosing;
}

// The "show" pattern: the window runs until its message (and its choice) is done.
bool shown() {
  c().update_current(1);
  return c().open_state() == 0;
}

void opening(BpTutWork& w) {
  const Topic* t = topic_of(w);
  c().open_current(c().message_file(kTacticsFile));
  // Mend: without a cut-in task (its creation failed) the text runs alone.
  if (KwlnTask* k = cutin(w)) c().cutin_play(k);
  if (t) {
    c().request_message(t->opening);
    c().queue_choice(t->openingChoice);
  }
  c().default_choice(0);
  w.step = kOpening;
  w.phase = 1;
}

void showing(BpTutWork& w) {
  switch (w.step) {
    case kOpening:
    case kExplained: {
      if (!shown()) return;
      const int32_t choice = c().choice();
      // The opening's second answer declines; after the explanation the first one does.
      const int32_t decline = w.step == kOpening ? 1 : 0;
      if (choice != 0 && choice != 1) return;
      c().close_current(1);
      if (choice == decline) closing(w);
      else explanation(w);
      return;
    }
    case kClosing:
      if (!shown()) return;
      c().close_current(1);
      if (KwlnTask* k = cutin(w)) c().cutin_end(k);
      w.step = kEnding;
      return;
    case kDemoExplained:
      if (!shown()) return;
      c().close_current(1);
      if (KwlnTask* k = cutin(w)) c().cutin_end(k);
      c().destroy_message();
      w.step = kDemoWaitCutIn;
      return;
    case kDemoWaitCutIn: {
      if (KwlnTask* k = cutin(w); k && c().task_exists(k)) return;
      void* prompt = c().message_file(kPromptFile);
      c().assist_setup(prompt ? qz_h2g(prompt) : 0);
      c().assist_prompt(0);
      w.step = kDemoPrompt;
      return;
    }
    case kDemoPrompt:
      if (!shown()) return;
      c().close_current(1);
      c().destroy_message();
      c().open_current(c().message_file(kTacticsFile));
      c().request_message(kDemoFollowUp);
      c().queue_choice(kTopics[kDemoTopic].explanationChoice);
      c().default_choice(0);
      w.cutInTask = new_cutin();
      w.step = kDemoWaitRead;
      return;
    case kDemoWaitRead:
      if (KwlnTask* k = cutin(w)) {
        if (!c().cutin_ready(k)) return;
        c().cutin_play(k);
      }
      w.step = kExplained;
      return;
    case kEnding:
      if (KwlnTask* k = cutin(w); k && c().task_exists(k)) return;
      FUN_00251a20();
      w.flags &= ~kBpTutRunning;
      return;
    default:
      return;
  }
}

}  // namespace

const BpTutCalls& bpTutDefaultCalls() { return kOwnCalls; }
void bpTutUseCalls(const BpTutCalls* calls) { sCalls = calls ? calls : &kOwnCalls; }
const BpTutCalls& bpTutCalls() { return *sCalls; }

BpTutWork* bpTutWork() {
  const GuestAddress a = qz_guest_read32(kBpTutWork);
  return a ? qz_guest_ptr<BpTutWork>(a) : nullptr;
}

void bpTutInit(void* work) {
  auto* w = static_cast<BpTutWork*>(work);
  w->flags = 0;
  qz_guest_write32(kBpTutWork, qz_h2g(w));
}
QZ_HOSTFN(bpTutInit, "vp");

void bpTutShutdown() {
  const BpTutWork* w = bound();
  if (w && (w->flags & kBpTutRunning)) Q_Assert(kSource, kLineStillRunning);
  qz_guest_write32(kBpTutWork, 0);
}
QZ_HOSTFN(bpTutShutdown, "v");

// Mend (here and below): without a bound record an operation does nothing after the assertion
// hook; the console wrote through the null record.
void func_002518b0(int32_t topic) {
  BpTutWork* w = bound();
  if (!w) return;
  if (topic >= 0 && topic < kBpTutTopics) c().set_flag(kBpTutSeenFlag + topic, 1);
  c().request_archive();
  w->cutInTask = new_cutin();
  w->phase = 0;
  w->topic = topic;
  w->flags |= kBpTutRunning;
}
QZ_NATIVE(0x2518B0, func_002518b0, "vi");

void bpTutUpdate() {
  BpTutWork* w = bound();
  if (!w || !(w->flags & kBpTutRunning)) return;
  if (w->phase == 0) {
    if (c().archive_pending()) return;
    // Mend: a missing cut-in task counts as read (the console would wait for ever).
    if (KwlnTask* k = cutin(*w); k && !c().cutin_ready(k)) return;
    opening(*w);
    return;
  }
  showing(*w);
}
QZ_HOSTFN(bpTutUpdate, "v");

int32_t FUN_002519d0() {
  const BpTutWork* w = bound();
  return w ? static_cast<int32_t>(w->flags & kBpTutRunning) : 0;
}
QZ_NATIVE(0x2519D0, FUN_002519d0, "i");

void FUN_00251a20() {
  if (!bound()) return;
  c().destroy_message();
  c().release_files();
}
QZ_NATIVE(0x251A20, FUN_00251a20, "v");
