// The basic tutorial: the opening with its choice, the explanation (repeatable, the repeat's
// cursor on the second answer) and the closing, and in the epilogue scenario a final prompt in
// the assist window.
#include "Main/Battle/Cmd/bp_tut.h"

#include "Kernel/process.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr const char* kSource = "bp_tuta";
constexpr int kLineRecord = 49;
constexpr int32_t kBasicFile = 2;  // the basic tutorial's message file in the tutorial archive

// Message ids: main story, epilogue scenario.
struct Messages {
  int32_t opening, openingChoice, explanation, explanationChoice, closing;
};
constexpr Messages kMainStory = {0, 1, 2, 3, 4};
constexpr Messages kScenario = {5, 1, 6, 3, 7};
constexpr int32_t kScenarioPrompt = 8;  // in the assist window

enum Step : int32_t { kOpening = 0, kExplained = 1, kClosing = 2, kPrompt = 3 };

BpTutaWork* bound() {
  const GuestAddress a = qz_guest_read32(kBpTutaWork);
  if (!a) {
    Q_Assert(kSource, kLineRecord);
    return nullptr;
  }
  return qz_guest_ptr<BpTutaWork>(a);
}

const BpTutCalls& c() { return bpTutCalls(); }
bool scenario() { return c().scenario_mode() != 0; }
const Messages& messages() { return scenario() ? kScenario : kMainStory; }

// The "show" pattern: the window runs until its message (and its choice) is done.
bool shown() {
  c().update_current(1);
  return c().open_state() == 0;
}

void showing(BpTutaWork& w) {
  const Messages& m = messages();
  switch (w.step) {
    case kOpening:
    case kExplained: {
      if (!shown()) return;
      const int32_t choice = c().choice();
      if (choice == 1) {
        c().close_current(1);
        c().request_message(m.closing);
        w.step = kClosing;
      } else if (choice == 0) {
        c().close_current(1);
        c().request_message(m.explanation);
        c().queue_choice(m.explanationChoice);
        // The first explanation leaves the cursor where the window puts it; a repeat starts on
        // the second answer.
        if (w.step == kExplained) c().default_choice(1);
        w.step = kExplained;
      }
      return;
    }
    case kClosing:
      if (!shown()) return;
      c().close_current(1);
      if (!scenario()) {
        bpTutaClose();
        w.flags &= ~kBpTutRunning;
        return;
      }
      {
        void* file = c().message_file(kBasicFile);
        c().assist_setup(file ? qz_h2g(file) : 0);
      }
      c().assist_prompt(kScenarioPrompt);
      w.step = kPrompt;
      return;
    case kPrompt:
      if (!shown()) return;
      c().close_current(1);
      c().destroy_message();
      bpTutaClose();
      w.flags &= ~kBpTutRunning;
      return;
    default:
      return;
  }
}

}  // namespace

BpTutaWork* bpTutaWork() {
  const GuestAddress a = qz_guest_read32(kBpTutaWork);
  return a ? qz_guest_ptr<BpTutaWork>(a) : nullptr;
}

void bpTutaInit(void* work) {
  auto* w = static_cast<BpTutaWork*>(work);
  w->flags = 0;
  qz_guest_write32(kBpTutaWork, qz_h2g(w));
}
QZ_HOSTFN(bpTutaInit, "vp");

// Mend (here and below): without a bound record an operation does nothing after the assertion
// hook; the console wrote through the null record.
void bpTutaStart() {
  BpTutaWork* w = bound();
  if (!w) return;
  c().set_flag(kBpTutaSeenFlag, 1);
  c().request_archive();
  w->phase = 0;
  w->flags |= kBpTutRunning;
}
QZ_HOSTFN(bpTutaStart, "v");

void bpTutaUpdate() {
  BpTutaWork* w = bound();
  if (!w || !(w->flags & kBpTutRunning)) return;
  if (w->phase == 0) {
    if (c().archive_pending()) return;
    const Messages& m = messages();
    w->phase = 1;
    c().open_current(c().message_file(kBasicFile));
    c().request_message(m.opening);
    c().queue_choice(m.openingChoice);
    c().default_choice(0);
    w->step = kOpening;
    return;
  }
  showing(*w);
}
QZ_HOSTFN(bpTutaUpdate, "v");

int32_t bpTutaIsActive() {
  const BpTutaWork* w = bound();
  return w ? static_cast<int32_t>(w->flags & kBpTutRunning) : 0;
}
QZ_HOSTFN(bpTutaIsActive, "i");

void bpTutaClose() {
  if (!bound()) return;
  c().destroy_message();
  c().release_files();
}
QZ_HOSTFN(bpTutaClose, "v");
