// The shuffle command script (see sfl_script.h): the buffer's records, the queue operations, the
// dispatcher and the nine command handlers.
#include "Main/Social/sfl_script.h"

#include <cstring>

#include "Kernel/process.h"
#include "Main/Social/card_game.h"
#include "platform/guestlib/printf.h"

namespace {

constexpr const char* kSource = "Main/Social/sfl_script";
constexpr int kBoundLine = 67, kOverflowLine = 178;

const SflScriptCalls kOwn = {
    sflCardQueueNodePair, sflCardQueueNodeRange, sflCardRemoveNodeAt, sflCardHasPendingNode,
    sflCardApplyActions, sflCard002584e0, sflCardShuffleNodes, sflCardIsShuffleActive,
};
// The table is held by pointer, not copied, so one passed to sflScriptUseCalls must stay alive
// while it is in use.
const SflScriptCalls* sCalls = &kOwn;

GuestAddress sWork = 0;
// Kept outside the work block, so sflScriptInit does not reset it; only the SHUFFLE handler and
// the start of a script do.
int32_t sShuffleStarted = 0;

// Reports an unbound script and returns null, so each caller that uses the work tests the result
// first.
SflScriptWork* bound() {
  if (!sWork) {
    Q_Assert(kSource, kBoundLine);
    return nullptr;
  }
  return qz_guest_ptr<SflScriptWork>(sWork);
}

// k counts 16-bit units, not bytes. The value comes back signed; handlers that need 0..65535 cast
// it to uint16_t.
int16_t arg16(const void* a, int k) {
  int16_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(a) + 2 * k, 2);
  return v;
}

// Returning 0 leaves the dispatcher at once, with the read position still on this record.
int32_t handle_end(const void*) {
  qzpf_printf("sfli: END\n", 0);
  if (SflScriptWork* w = bound()) w->flags &= ~kSflScriptRunning;
  return 0;
}
int32_t handle_swap(const void* a) {
  qzpf_printf("sfli: SWAP %d, %d\n", 0, arg16(a, 0), arg16(a, 1));
  sCalls->queue_pair(arg16(a, 0), arg16(a, 1));
  return 1;
}
// The first call only arms the wait and the count starts on the next dispatch. WAIT 2 returns 0
// twice and 1 on the third call, after which the following command runs in that same dispatch.
// WAIT 0 passes at once.
int32_t handle_wait(const void* a) {
  SflScriptWork* w = bound();
  if (!w) return 1;
  const int32_t frames = static_cast<uint16_t>(arg16(a, 0));
  if (!(w->flags & kSflScriptWaiting)) {
    qzpf_printf("sfli: WAIT %d\n", 0, arg16(a, 0));
    w->waitCounter = 0;
    if (frames == 0) return 1;
    w->flags |= kSflScriptWaiting;
    return 0;
  }
  if (++w->waitCounter == frames) {
    w->flags &= ~kSflScriptWaiting;
    return 1;
  }
  return 0;
}
int32_t handle_close(const void* a) {
  qzpf_printf("sfli: CLOSE %d, %d\n", 0, arg16(a, 0), arg16(a, 1));
  sCalls->queue_range(arg16(a, 0), arg16(a, 1));
  return 1;
}
int32_t handle_open(const void* a) {
  qzpf_printf("sfli: OPEN %d\n", 0, arg16(a, 0));
  sCalls->remove_at(arg16(a, 0));
  return 1;
}
// Polled again on each dispatch, so the script stands here until no card action is pending.
int32_t handle_wait_act(const void*) { return sCalls->has_pending() ? 0 : 1; }
int32_t handle_start_act(const void*) {
  qzpf_printf("sfli: START_ACT\n", 0);
  sCalls->apply_actions();
  return 1;
}
int32_t handle_set_card_value(const void* a) {
  sCalls->set_speed(static_cast<uint16_t>(arg16(a, 0)));
  return 1;
}
// Starts the shuffle on the first call and yields, then polls on later dispatches. The started
// mark is cleared on completion so that a second SHUFFLE in the script starts its own shuffle.
int32_t handle_shuffle(const void*) {
  if (sShuffleStarted == 0) {
    sCalls->shuffle();
    sShuffleStarted = 1;
    return 0;
  }
  if (sCalls->shuffle_active()) return 0;
  sShuffleStarted = 0;
  return 1;
}

// The command table. Its handlers are native and called directly: no console address is known
// for them, so they are not reached through the function registry.
struct Command {
  int32_t (*handler)(const void* arguments);
  uint16_t length;
};
// Indexed by command id, so the order must follow SflScriptCommand. Each length is in bytes and
// must cover what the handler reads through arg16.
const Command kCommands[kSflScriptCommands] = {
    {handle_end, 0},  {handle_swap, 4},     {handle_wait, 2},           {handle_close, 4},    {handle_open, 2},
    {handle_wait_act, 0}, {handle_start_act, 0}, {handle_set_card_value, 2}, {handle_shuffle, 0},
};

// Skips the 2-byte id and rounds up to a multiple of 4: records at 0x100 and 0x102 both have their
// arguments at 0x104.
GuestAddress args_at(GuestAddress id) { return (id + 2 + 3) & ~3u; }

// The arguments of a command, truncated to 16 bits each.
void queue(uint16_t id, int32_t first, int32_t second = 0) {
  // Both values are always filled in, but the append copies only the command's own length. A wait
  // of 40000 is stored as -25536 and read back as 40000 by the unsigned cast.
  const int16_t block[2] = {static_cast<int16_t>(first), static_cast<int16_t>(second)};
  sflScriptAppendCommand(id, block);
}

}  // namespace

void sflScriptUseCalls(const SflScriptCalls* calls) { sCalls = calls ? calls : &kOwn; }

int32_t sflScriptArgumentLength(uint16_t id) { return id < kSflScriptCommands ? kCommands[id].length : 0; }

void sflScriptInit(void* work) {
  sWork = work ? qz_h2g(work) : 0;
  if (SflScriptWork* w = bound()) {
    w->flags = 0;
    w->waitCounter = 0;
  }
}

void sflScriptClearWork() {
  bound();
  sWork = 0;
}

// Rewinds the write position, so configuring again drops the script queued before. Call it after
// sflScriptInit and before queueing anything.
void sflScriptConfigureCommandBuffer(GuestAddress start, int32_t capacity) {
  SflScriptWork* w = bound();
  if (!w) return;
  w->start = start;
  w->write = start;
  w->capacity = capacity;
}

void sflScriptAppendCommand(uint16_t id, const void* arguments) {
  SflScriptWork* w = bound();
  if (!w) return;
  const int32_t length = sflScriptArgumentLength(id);
  // The size includes the alignment gap: a WAIT at 0x100 has arguments at 0x104 and ends at 0x106.
  // A record ending exactly at the capacity still fits.
  const GuestAddress end = length ? args_at(w->write) + static_cast<uint32_t>(length) : w->write + 2;
  // Mend: a record that does not fit is reported and not written, so nothing lands past the buffer.
  if (end - w->start > static_cast<uint32_t>(w->capacity)) {
    Q_Assert(kSource, kOverflowLine);
    return;
  }
  std::memcpy(qz_g2h(w->write), &id, 2);
  if (length) std::memcpy(qz_g2h(args_at(w->write)), arguments, static_cast<size_t>(length));
  // The next id needs only 2-byte alignment; args_at realigns for its arguments.
  w->write = (end + 1) & ~1u;
}

void sflScriptQueueEndCommand() { sflScriptAppendCommand(kSflCmdEnd, nullptr); }
void sflScriptQueueSwapCommand(int32_t first, int32_t second) { queue(kSflCmdSwap, first, second); }
void sflScriptQueueWaitCommand(int32_t frames) { queue(kSflCmdWait, frames); }
void sflScriptQueueCloseCommand(int32_t first, int32_t count) { queue(kSflCmdClose, first, count); }
void sflScriptQueueOpenCommand(int32_t pile) { queue(kSflCmdOpen, pile); }
void sflScriptQueueWaitForActionsCommand() { sflScriptAppendCommand(kSflCmdWaitAct, nullptr); }
void sflScriptQueueStartActionsCommand() { sflScriptAppendCommand(kSflCmdStartAct, nullptr); }
void sflScriptQueueSetCardValueCommand(int32_t value) { queue(kSflCmdSetCardValue, value); }
void sflScriptQueueShuffleCommand() { sflScriptAppendCommand(kSflCmdShuffle, nullptr); }

void sflScriptStartQueuedCommands() {
  SflScriptWork* w = bound();
  if (!w) return;
  // Playing begins at the first record, so the whole script, closed by END, should be queued
  // before this.
  w->read = w->start;
  w->flags |= kSflScriptRunning;
  // Mend: a script left inside a SHUFFLE (the player skipped it) must not make the next script's
  // first SHUFFLE pass without shuffling.
  sShuffleStarted = 0;
}

int32_t sflScriptIsRunning() {
  const SflScriptWork* w = bound();
  return w ? static_cast<int32_t>(w->flags & kSflScriptRunning) : 0;
}

void sflScriptDispatchCommands() {
  SflScriptWork* w = bound();
  if (!w) return;
  // Runs commands back to back until a handler returns 0. The read position then stays put, and
  // the same command is called again on the next dispatch.
  while (w->flags & kSflScriptRunning) {
    uint16_t id;
    std::memcpy(&id, qz_g2h(w->read), 2);
    // Mend: an id outside the table ends the script instead of calling through a wrong entry.
    if (id >= kSflScriptCommands) {
      w->flags &= ~kSflScriptRunning;
      return;
    }
    const Command& c = kCommands[id];
    const void* args = c.length ? qz_g2h(args_at(w->read)) : nullptr;
    if (!c.handler(args)) return;
    // Must step exactly as sflScriptAppendCommand advances the write position, or the next id is
    // read from the wrong place.
    w->read = c.length ? ((args_at(w->read) + c.length + 1) & ~1u) : w->read + 2;
  }
}
