// The walk-script runner: one frame of the current command at a time, with the task lookup, the
// hero reader, d-pad steering, the message-window tests and the failure report it shares with
// navigation and the battle driver.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Harlow/Field/q_vpad_pad.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Text/fm_gsl_cont.h"
#include "Text/itfMesMng.h"
#include "platform/pad/walk_script.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"

// Runs a parsed script against the live game and turns it into pad button masks. qzwalk_tick
// follows the game's frame counter and calls qzwalk_frame once per frame to run; that starts the
// command at the script's index, asks run_command whether it is done, and moves on or returns the
// buttons to hold. Walking, navigation, battle and log commands are passed on to their own
// routines, and an active battle driver has the last word on the buttons. Progress lives in
// QzwalkScript, and a nonzero status ends the run. Game state is only read, through the host's
// hooks.
#define QZWALK_STR2(x) #x
// The second macro level makes __LINE__ expand to its number before it is turned into text; with #
// applied directly the site would read "__LINE__".
#define QZWALK_STR(x) QZWALK_STR2(x)
// The reader's location for the foreign-address diagnostic.
#define QZWALK_SITE "src/platform/pad/walk_script.cpp:" QZWALK_STR(__LINE__)

namespace qzwalk {

namespace {

// The kernel's task lists in the order the lookup searches them.
constexpr uint32_t kTaskListHeads[3] = {kwln::kStartingHead, kwln::kRunningHead, kwln::kEndingHead};
// Game records are guest addresses rather than host pointers, so fields are reached by adding
// offsets to an address and reading words.
constexpr uint32_t kTaskWork = offsetof(KwlnTask, work), kTaskNext = offsetof(KwlnTask, next);
// The message windows: the message pool's used handle entries, each with its current object.
constexpr uint32_t kWindowList = kMesPool + offsetof(FmPool, usedHead);
constexpr uint32_t kEntryNext = offsetof(MesHandleEntry, next), kEntryHandle = offsetof(MesHandleEntry, index),
                   kEntryWindow = offsetof(MesHandleEntry, current);
constexpr uint32_t kWindowFlags = offsetof(ItfMesObject, flags), kWindowChoice = offsetof(ItfMesObject, choiceState),
                   kWindowOptions = offsetof(ItfMesObject, drawnCursor);
// The window's open byte and message number: no field of the built object is named for them yet.
constexpr uint32_t kWindowOpen = 36, kWindowMessage = 44;
// Foreign addresses of the other layout (no built record yet).
constexpr uint32_t kCameraRecord = 0x764B70;
constexpr uint32_t kMessageState = 0x764604;

// Bounds the walk of each list, so a looped or damaged chain cannot hang the frame.
constexpr int kMaxTasks = 256;
constexpr int kMaxWindows = 64;
constexpr float kFar = 1e30f;


// The hero's task work and matrix record (0 when a link is missing or the matrix is out of range).
// The matrix is the hero model's own (its record starts with it).
uint32_t hero_work(const QzwalkHost* h) {
  // The task's presence with a nonzero work word is what in_control tests. It can hold while the
  // model matrix is still missing, so qzwalk_player may return 0 even then.
  const uint32_t task = task_node(h, "rotate pc");
  return task ? rd(h, task + kTaskWork) : 0;
}
uint32_t hero_matrix(const QzwalkHost* h) {
  static_assert(offsetof(MdlModel, matrix) == 0);
  const uint32_t work = hero_work(h);
  const uint32_t m = work ? rd(h, work + offsetof(VPadRotateWork, model)) : 0;
  // Rejects pointers outside this address range, so position reads do not follow a stale or
  // half-built link.
  return m >= 0x100000 && m <= 0x3FFFFFF ? m : 0;
}
bool in_control(const QzwalkHost* h) { return hero_work(h) != 0; }

// Down for 3 frames of every 24: elapsed 0 to 2, then 24 to 26. The gap makes each pulse a
// separate press.
bool mash(uint32_t elapsed) { return elapsed % 24 < 3; }
constexpr uint32_t kCrossBit = 1u << kQzwalkCross;

// Kinds whose waiting is not limited by the generic timeout.
bool untimed(int32_t kind) {
  switch (kind) {
    case kQzwalkWalk: case kQzwalkFace: case kQzwalkPress: case kQzwalkWait: case kQzwalkPush: case kQzwalkPlan:
    case kQzwalkBattleskip: case kQzwalkBattle: case kQzwalkLog: case kQzwalkExit:
      return true;
    default:
      return false;
  }
}

// The name of a "waittask:" or "skiptask:" command: the text after the word, up to a colon.
void command_task_name(const QzwalkCommand& c, char (&name)[24]) {
  // The command text must contain a colon, because the search result is used without a test. For
  // "waittask:battle:1" the name is "battle".
  const char* p = strchr(c.text, ':') + 1;
  size_t n = 0;
  while (p[n] && p[n] != ':' && n < 23) ++n;
  memcpy(name, p, n);
  name[n] = 0;
}

// The event test of "skipevtmsg:": 1 with the event id and message number when the event task
// shows a message that waits for the player.
bool event_message(const QzwalkHost* h, uint32_t* event, uint32_t* message) {
  const uint32_t task = task_node(h, "evtEvent");
  const uint32_t work = task ? rd(h, task + kTaskWork) : 0;  // the event work: no built record yet
  // The outputs are written only when every test passes, so callers must not use them after false.
  if (!work || rd(h, work) != 4) return false;
  const uint32_t holder = rd(h, work + 12);
  const uint32_t m = holder ? rd(h, holder + 56) : 0;
  if (!m || rd(h, m + 1656) != 1 || rd(h, m + 1668) != 2) return false;
  const uint32_t owner = rd(h, m + 1664);
  uint32_t entry = rd(h, kWindowList);
  for (int i = 0; entry && i < kMaxWindows; ++i, entry = rd(h, entry + kEntryNext)) {
    // Finds the window by the handle the event's message record holds. The first matching entry
    // decides; a failed test there ends the search.
    if (rd(h, entry + kEntryHandle) != owner) continue;
    const uint32_t w = rd(h, entry + kEntryWindow);
    const uint32_t kind = half(h, w, kWindowFlags);
    // Accepts a window whose flag bits 8-9 equal 2 and low three bits are 3 or 4, for example
    // 0x203, that is open and has no choice state (0xFFFF).
    if (!w || ((kind >> 8) & 3) != 2 || ((kind & 7) != 3 && (kind & 7) != 4) || (rd(h, w + kWindowOpen) & 0xFF) != 1 ||
        half(h, w, kWindowChoice) != 0xFFFF)
      return false;
    *message = half(h, w, kWindowMessage);
    *event = rd(h, m + 1672);
    return true;
  }
  return false;
}

// "choose:": moves the cursor of the open choice window to choice N and confirms it.
bool choose(QzwalkScript* s, const QzwalkHost* h, const QzwalkCommand& c, uint32_t frame, uint32_t elapsed,
            uint32_t* buttons) {
  QzwalkChoiceState& st = s->choice;
  uint32_t cursor = 0, items = 0;
  int any = 0;
  const uint32_t w = choice_window(h, &cursor, &items, &any);
  // Once cross has been sent, the window going away or changing means the choice was taken. The
  // wait adds 3 released frames: a press at frame 100 lasts through 102, and the command ends at
  // 106 at the earliest.
  if (st.confirm_pending && w != st.last_window) return frame >= st.press_until + 3;
  if (!w) {
    // Cross is pulsed only while no choice window exists in any state, so that a menu still
    // opening is not confirmed by accident.
    if (!any && mash(elapsed)) *buttons = kCrossBit;
    return false;
  }
  if (c.second > items) {
    fail(s, h, "choice is outside the visible menu");
    return false;
  }
  // A newly seen window gets 6 frames to settle before the first key, and any mask left from the
  // previous one is dropped.
  if (w != st.last_window) {
    st.last_window = w;
    st.wait_until = frame + 6;
    st.press_until = 0;
    st.mask = 0;
  }
  if (frame >= st.wait_until) {
    // The script counts choices from 1, the cursor from 0. The cursor is read again before every
    // pulse, so a lost press is simply repeated. For choice 3 with the cursor at 0 and the first
    // pulse at frame 100: down at 100, down at 114, cross at 128.
    if (cursor == c.second - 1) {
      st.mask = kCrossBit;
      st.confirm_pending = 1;
    } else {
      st.mask = cursor < c.second - 1 ? 1u << kQzwalkDown : 1u << kQzwalkUp;
    }
    st.press_until = frame + 3;
    st.wait_until = frame + 14;
  }
  if (frame < st.press_until) *buttons = st.mask;
  return false;
}

// One frame of the current command: done or not, and the buttons meanwhile.
bool run_command(QzwalkScript* s, const QzwalkHost* h, uint32_t frame, uint32_t elapsed, uint32_t* buttons) {
  const QzwalkCommand& c = s->commands[s->index];
  float x = 0, z = 0, fx = 0, fz = 0;
  switch (c.kind) {
    case kQzwalkWalk:
      return walk_command(s, h, frame, elapsed, buttons) != 0;
    case kQzwalkFace: {
      if (!qzwalk_player(h, &x, &z, &fx, &fz)) {
        // Face is exempt from the generic timeout, so the wait for control is limited here.
        if (elapsed > c.timeout) fail(s, h, "the player is not under control");
        return false;
      }
      // Degrees: 0 faces +z and 90 faces +x.
      const double a = double(c.x) * 3.14159265358979323846 / 180.0;
      const float sx = float(std::sin(a)), sz = float(std::cos(a));
      // The dot product of two unit vectors; 0.978 is the cosine of about 12 degrees, so a facing
      // within that angle counts as turned.
      if (fx * sx + fz * sz > 0.978f) return true;
      // The 60 frames run from the command's start, including those spent without control.
      if (elapsed > 60) {
        fail(s, h, "could not turn to the angle");
        return false;
      }
      *buttons = steer(h, sx, sz);
      return false;
    }
    case kQzwalkPress: {
      const uint32_t hold = uint32_t(c.x);
      // Three released frames follow the hold, so a following press of the same button is
      // distinct. A hold of 5 is down for elapsed 0 to 4 and ends at 8.
      if (elapsed >= hold + 3) return true;
      if (elapsed < hold) *buttons = 1u << c.button;
      return false;
    }
    case kQzwalkWait:
      return float(elapsed) >= c.x;
    case kQzwalkWaitField:
    case kQzwalkSkipField: {
      const uint32_t id = field_id(h);
      const bool done = (id & 0xFFFF) == c.first && (id >> 16) == c.second;
      if (!done && c.kind == kQzwalkSkipField && mash(elapsed)) *buttons = kCrossBit;
      return done;
    }
    case kQzwalkWaitStep: {
      const int32_t step = dungeon_step(h);
      // The -1 test comes first because -1 cast to unsigned would equal a wanted value of
      // 0xFFFFFFFF.
      return step != -1 && uint32_t(step) == c.second;
    }
    case kQzwalkWaitState: {
      // With mode set a 16-bit value is compared: address 0x1002 reads the word at 0x1000 and
      // takes its high half. Negate turns the wait into "until different".
      uint32_t v = rd(h, c.mode ? c.first & ~3u : c.first);
      if (c.mode) v = (c.first & 2) ? v >> 16 : v & 0xFFFF;
      return (v == c.second) != (c.negate != 0);
    }
    case kQzwalkWaitControl:
      return in_control(h) == (c.mode == 1);
    case kQzwalkWaitMsg:
      return (message_state(h) == 0) == (c.mode == 1);
    case kQzwalkSkipMsg:
      if (elapsed == 0) s->quiet_frames = 0;
      if (in_control(h) && message_state(h) == 0) ++s->quiet_frames;
      else s->quiet_frames = 0;
      // Control and an idle message state must last 12 frames in a row; any break restarts the
      // count, so a short gap between two messages does not end the skip.
      if (s->quiet_frames >= 12) return true;
      if (mash(elapsed)) *buttons = kCrossBit;
      return false;
    case kQzwalkSkip:
      if (float(elapsed) >= c.x) return true;
      if (mash(elapsed)) *buttons = kCrossBit;
      return false;
    case kQzwalkSkipEvtMsg: {
      uint32_t event = 0, message = 0;
      // Nothing is pressed until a message is waiting for the player. The wanted message ends the
      // command without a press, so it stays on screen for the next one.
      if (!event_message(h, &event, &message)) return false;
      if (event == c.first && message == c.second) return true;
      if (mash(elapsed)) *buttons = kCrossBit;
      return false;
    }
    case kQzwalkWaitChoice: {
      uint32_t cursor = 0, items = 0;
      int any = 0;
      if (choice_window(h, &cursor, &items, &any)) return true;
      // A choice window that exists but is not ready yet stops the pulses, so the menu is reached
      // unanswered.
      if (!any && text_window_open(h, 1) && mash(elapsed)) *buttons = kCrossBit;
      return false;
    }
    case kQzwalkChoose:
      return choose(s, h, c, frame, elapsed, buttons);
    case kQzwalkAutoskip:
      s->autoskip = int32_t(c.mode);
      return true;
    case kQzwalkBattleskip:
      s->battleskip = int32_t(c.mode);
      return true;
    case kQzwalkPlan:
      s->plan = int32_t(c.mode);
      return true;
    case kQzwalkBattle:
    case kQzwalkBattleRuleCmd:
    case kQzwalkBattleTurnCmd:
    case kQzwalkWaitBtl:
      return battle_command(s, h, frame, elapsed, buttons) != 0;
    case kQzwalkWaitTask:
    case kQzwalkSkipTask: {
      char name[24];
      command_task_name(c, name);
      // Mode 1 waits for the task to exist, other values for it to be gone.
      const bool done = (task_node(h, name) != 0) == (c.mode == 1);
      if (!done && c.kind == kQzwalkSkipTask && mash(elapsed)) *buttons = 1u << c.button;
      return done;
    }
    case kQzwalkNavProbe:
    case kQzwalkNavDump:
      return nav_command(s, h, frame, elapsed, buttons) != 0;
    case kQzwalkLog:
      return log_command(s, h, frame) != 0;
    case kQzwalkPush:
      // The radius field holds the frame count. The direction is worked out anew each frame from
      // the current position; time keeps running while the hero cannot be read.
      if (float(elapsed) >= c.radius) return true;
      if (qzwalk_player(h, &x, &z, &fx, &fz)) *buttons = steer(h, c.x - x, c.z - z);
      return false;
    case kQzwalkExit:
      // Returns false on purpose: qzwalk_frame looks at the status before the result and stops
      // there.
      s->status = 1;
      return false;
    default:
      return false;
  }
}

}  // namespace

uint32_t foreign_at(const QzwalkHost* h, uint32_t address, const char* site) {
  return h->foreign ? h->foreign(address, site) : jq_no_counterpart_soft(address, site);
}

uint32_t foreign_word(const QzwalkHost* h, uint32_t address, const char* site) {
  return rd(h, foreign_at(h, address, site));
}

uint32_t half(const QzwalkHost* h, uint32_t record, uint32_t offset) {
  // The hook delivers whole words, so the offset is rounded down and the half picked afterwards:
  // offset 46 reads the word at 44 and returns its upper 16 bits. The record address must be
  // word-aligned.
  const uint32_t w = rd(h, record + (offset & ~3u));
  return (offset & 2) ? w >> 16 : w & 0xFFFF;
}

uint32_t task_node(const QzwalkHost* h, const char* name) {
  for (int list = 0; list < 3; ++list) {
    uint32_t task = rd(h, kTaskListHeads[list]);
    for (int i = 0; task && i < kMaxTasks; ++i, task = rd(h, task + kTaskNext)) {
      char own[25];
      // The name fills the task's first 24 bytes and is copied as six words; the extra byte ends a
      // name that uses all 24. The comparison is exact, and a match in an earlier list hides one
      // in a later list.
      for (uint32_t k = 0; k < 6; ++k) {
        const uint32_t w = rd(h, task + 4 * k);
        memcpy(own + 4 * k, &w, 4);
      }
      own[24] = 0;
      if (strcmp(own, name) == 0) return task;
    }
  }
  return 0;
}

uint32_t steer(const QzwalkHost* h, float dx, float dz) {
  const uint32_t camera = rd(h, foreign_at(h, kCameraRecord, QZWALK_SITE) + 4);
  if (!camera) return 0;
  const float sx = rdf(h, camera + 16), sz = rdf(h, camera + 24);
  const float fx = rdf(h, camera + 48), fz = rdf(h, camera + 56);
  const float ls = std::sqrt(sx * sx + sz * sz), lf = std::sqrt(fx * fx + fz * fz), ld = std::sqrt(dx * dx + dz * dz);
  // Written as "not at least" so that NaN is refused along with vectors too short to divide by. A
  // result of 0 holds no direction.
  if (!(ls >= 0.0001f) || !(lf >= 0.0001f) || !(ld >= 0.0001f)) return 0;
  // Dividing by the horizontal lengths removes the effect of camera pitch, leaving the sine-like
  // and cosine-like parts of the wanted direction.
  const float side = -(sx * dx + sz * dz) / (ls * ld);
  const float forward = (fx * dx + fz * dz) / (lf * ld);
  uint32_t bits = 0;
  // 0.414 is the tangent of 22.5 degrees, which splits the circle into eight equal sectors. Side
  // 0.5 with forward 0.87 gives right and up (0.36 < 0.5, 0.21 < 0.87); side 0.2 with forward 0.98
  // gives up alone.
  if (std::fabs(forward) * 0.414f < std::fabs(side)) bits |= side > 0 ? 8u : 4u;
  if (std::fabs(side) * 0.414f < std::fabs(forward)) bits |= forward > 0 ? 1u : 2u;
  return bits;
}

uint32_t choice_window(const QzwalkHost* h, uint32_t* cursor, uint32_t* items, int* any_window) {
  *any_window = 0;
  uint32_t entry = rd(h, kWindowList);
  for (int i = 0; entry && i < kMaxWindows; ++i, entry = rd(h, entry + kEntryNext)) {
    const uint32_t w = rd(h, entry + kEntryWindow);
    if (!w) continue;
    const uint32_t choice = rd(h, w + kWindowChoice);  // the choice state, then the cursor
    const uint32_t shown = choice & 0xFFFF;
    // States 1 and 2 both count as a choice window for any_window, but only state 2 with flag bits
    // 3-5 equal to 4 is returned. Cursor and items stay unwritten otherwise.
    if (shown != 1 && shown != 2) continue;
    *any_window = 1;
    if (shown == 2 && ((rd(h, w + kWindowFlags) >> 3) & 7) == 4) {
      *cursor = choice >> 16;
      *items = rd(h, w + kWindowOptions) >> 16;  // the visible options
      return w;
    }
  }
  return 0;
}

int text_window_open(const QzwalkHost* h, int wider) {
  uint32_t entry = rd(h, kWindowList);
  for (int i = 0; entry && i < kMaxWindows; ++i, entry = rd(h, entry + kEntryNext)) {
    const uint32_t w = rd(h, entry + kEntryWindow);
    if (!w) continue;
    const uint32_t kind = half(h, w, kWindowFlags), bits = (kind >> 8) & 3, low = kind & 7;
    const bool message = bits == 2 && (low == 3 || low == 4);
    // The wider test also admits windows with bits 8-9 equal to 1 and low bits equal to 2.
    if (!(message || (wider && (kind & 0x307) == 0x102)) || (rd(h, w + kWindowOpen) & 0xFF) != 1) continue;
    const uint32_t h72 = half(h, w, kWindowChoice);
    if (bits == 2 && h72 == 0xFFFF) return 1;
    // The wider test accepts choice state 0 on a message window or 0xFFFF on the other kind, but
    // only with a nonzero message state and no battle task.
    if (wider && h72 == (bits == 1 ? 0xFFFFu : 0u) && message_state(h) != 0 && !task_node(h, "battle")) return 1;
  }
  return 0;
}

// The current scene's major and minor ids.
uint32_t field_id(const QzwalkHost* h) {
  const uint32_t p = rd(h, kSceneInfoWord);
  // Major 2 with minor 5 gives 0x00050002. All ones stands for no scene.
  return p ? (rd(h, p + offsetof(SceneInfo, major)) & 0xFFFF) | rd(h, p + offsetof(SceneInfo, minor)) << 16
           : 0xFFFFFFFFu;
}

int32_t dungeon_step(const QzwalkHost* h) {
  const uint32_t task = rd(h, kQzwalkDungeonTaskWord);
  const uint32_t work = task ? rd(h, task + kTaskWork) : 0;
  return work ? int32_t(rd(h, work + 4)) : -1;  // the dungeon work: no built record yet
}

uint32_t message_state(const QzwalkHost* h) { return foreign_word(h, kMessageState, QZWALK_SITE); }

void log_line(const QzwalkHost* h, const char* format, ...) {
  if (!h->log) return;
  char line[1024];
  va_list args;
  va_start(args, format);
  // Lines longer than the buffer are cut at 1023 characters and still terminated.
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  h->log(h->user, line);
}

void fail(QzwalkScript* s, const QzwalkHost* h, const char* reason) {
  float x = 0, z = 0, fx = 0, fz = 0;
  const bool hero = qzwalk_player(h, &x, &z, &fx, &fz) != 0;
  // The index may already equal the count when a failure is reported, so the command text is read
  // only within range.
  const char* text = s->index < s->count ? s->commands[s->index].text : "";
  log_line(h,
      "WALK SCRIPT FAILED at command %d '%s': %s; player %s x=%.1f z=%.1f facing=(%.2f,%.2f) aim=(%.0f,%.0f) "
      "planned=%d shut=%d",
      s->index + 1, text, reason, hero ? "under control" : "NOT under control", double(x), double(z), double(fx),
      double(fz), double(s->walk.aim_x), double(s->walk.aim_z), s->walk.planned_direction, s->walk.blocked_count);
  if (h->log && s->walk.planned_direction >= 0) note_grid(h);
  // Callers must return after this; the nonzero status makes qzwalk_frame stop and answer no
  // buttons.
  s->status = -1;
}

}  // namespace qzwalk

using namespace qzwalk;

uint32_t qzwalk_frame(QzwalkScript* s, const QzwalkHost* h, uint32_t frame) {
  if (s->status != 0) return 0;
  // Mend: the walker's float work (distances, angles, "%.1f" reports) runs in round-to-nearest,
  // not in the console's truncating mode the pad read runs in.
  QzpcNearestFloatScope nearest;
  uint32_t buttons = 0;
  // Finished commands give way to the next within the same frame, so instant settings cost no
  // time.
  for (int finished = 0;;) {
    if (s->index >= s->count) {
      s->status = 1;
      log_line(h, "walk script done");
      return 0;
    }
    const QzwalkCommand& c = s->commands[s->index];
    // Clears what the previous command left behind, so its route, choice window or quiet count
    // cannot affect this one.
    if (!s->started) {
      s->started = 1;
      s->start_frame = frame;
      s->walk = QzwalkWalkState{};
      s->walk.best_distance = kFar;
      s->walk.progress_frame = frame;
      s->walk.planned_direction = -1;
      s->quiet_frames = 0;
      s->choice = QzwalkChoiceState{};
      s->waitbtl_count = 0;
      log_line(h, "walk script %d/%d: %s (frame %u)", s->index + 1, s->count, c.text, frame);
    }
    // Zero on the command's first frame; the unsigned subtraction stays correct if the counter
    // wraps.
    const uint32_t elapsed = frame - s->start_frame;
    uint32_t pressed = 0;
    const bool done = run_command(s, h, frame, elapsed, &pressed);
    if (s->status != 0) return 0;
    if (done) {
      ++s->index;
      s->started = 0;
      // After eight completions the rest waits for the next frame, which bounds the work of one
      // call; no command buttons are held then.
      if (++finished == 8) break;
      continue;
    }
    // Tested after the command ran, so finishing on the last frame still counts. A timeout of 3000
    // fails at elapsed 3001.
    if (!untimed(c.kind) && elapsed > c.timeout) {
      fail(s, h, "timeout");
      return 0;
    }
    buttons = pressed;
    break;
  }
  if (s->driver.active && s->status == 0) buttons = battle_drive(s, h, frame, buttons);
  // The battle driver may end the script itself, so the status is tested once more before its
  // buttons are used.
  return s->status == 0 ? buttons : 0;
}

uint32_t qzwalk_tick(QzwalkScript* s, const QzwalkHost* h) {
  const uint32_t now = h->read32(h->user, kwln::kFrameCounter);
  // A repeated call within one game frame gets the same buttons without advancing the script.
  // After the end this is 0, since qzwalk_frame answers 0 once the status is set.
  if (now == 0 || now == 0xFFFFFFFFu || now == s->last_game_frame || s->status != 0) return s->last_buttons;
  // Up to 4 missed frames are caught up; a larger jump or a counter that went back runs the
  // current frame alone. From 100, a count of 103 runs 101 to 103, while 110 runs just 110.
  if (s->last_game_frame > now || now - s->last_game_frame > 4) s->last_game_frame = now - 1;
  uint32_t mask = 0;
  while (s->last_game_frame != now) {
    const uint32_t f = ++s->last_game_frame;
    s->last_buttons = qzwalk_frame(s, h, f);
    if (s->status != 0) return 0;
    // Merges the masks of the frames caught up, so a press that fell on a skipped frame still
    // reaches the pad.
    mask |= s->last_buttons;
  }
  return mask;
}

int qzwalk_player(const QzwalkHost* h, float* x, float* z, float* facing_x, float* facing_z) {
  const uint32_t m = hero_matrix(h);
  // The outputs are untouched when 0 is returned.
  if (!m) return 0;
  QzpcNearestFloatScope nearest;
  *x = rdf(h, m + offsetof(SgMatrix, pos.x));
  *z = rdf(h, m + offsetof(SgMatrix, pos.z));
  float fx = rdf(h, m + offsetof(SgMatrix, at.x)), fz = rdf(h, m + offsetof(SgMatrix, at.z));
  const float length = std::sqrt(fx * fx + fz * fz);
  // Dropping the height leaves a vector shorter than 1, so it is normalised for the angle test in
  // face. A nearly zero one is left as it is to avoid the division.
  if (length > 0.0001f) fx /= length, fz /= length;
  *facing_x = fx;
  *facing_z = fz;
  return 1;
}

uint32_t qzwalk_player_matrix(const QzwalkHost* h) { return hero_matrix(h); }
