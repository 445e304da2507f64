// The input-script driver: runs the parsed steps one frame at a time from the pad read and returns
// the buttons the script presses in that frame.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/diag/diag.h"
#include "platform/gl/capture.h"
#include "platform/gl/context.h"
#include "platform/pad/input_macro.h"
#include "platform/pad/input_script.h"
#include "platform/pad/input_script_driver.h"
#include "platform/pad/input_script_lang.h"
#include "platform/pad/input_script_ring.h"
#include "platform/pad/pad_hooks.h"
#include "platform/pad/pad_tooling.h"
#include "platform/pad/roll_inject.h"
#include "platform/runtime/kernel.h"
#include "platform/runtime/ee_float.h"

namespace {

// Bounds the step loop of frameButtons. Steps that end with kNext take no frame, so a script that
// circles through a label and a goto would hold the pad read forever; after 256 visits the frame
// returns what is pressed so far and the next frame goes on from the same pc.
constexpr int kVisitsPerFrame = 256;

struct Driver {
  // Index into the parsed steps; a value at or past the step count means the end is reached.
  int pc = 0;
  bool done = false;
  bool have_first = false;
  uint32_t first_flip = 0;
  bool have_flip = false;
  // Together with out this is a one-frame cache: a second read with the same flip gets the stored
  // buttons back.
  uint32_t last_flip = 0;
  uint16_t out = 0;
};

Driver sDrv;
// Set by a shot step and not cleared here; qzpc_script_shot_waiting ends the wait by the written
// capture or by the frame limit.
bool sShotPending = false;
uint32_t sShotFlip = 0;

// The capture path of `shot NAME`: the directory of QZPC_CAPTURE_PNG, then "shot_NAME.png".
void shotPath(const char* name, char* out, size_t cap) {
  const char* png = getenv("QZPC_CAPTURE_PNG");
  // Unset and empty are treated alike. The default has no directory, so the picture then goes to
  // the working directory.
  if (!png || !*png) png = "shot_%d.png";
  const char* slash = strrchr(png, '/');
  if (!slash) slash = strrchr(png, '\\');
  // The length includes the slash. For "out/cap_%d.png" the slash is at index 3, dir is 4, and the
  // name "menu" gives "out/shot_menu.png".
  const int dir = slash ? int(slash - png + 1) : 0;
  snprintf(out, cap, "%.*sshot_%s.png", dir, png, name);
}
// Snapshot shared by the steps visited in a frame; frameButtons refreshes it once per new frame,
// before the first step is looked at.
QzpcScriptState sState;

void setMark() { qzpc_script_set_mark(qzpc_input_script_ring_mark()); }

// Outcome of one visit of a step.
enum Outcome { kWait, kNext, kEndFrame };

bool sJumped = false;  // the current visit jumped: pc already names the next step

// Clears started from the target to the last step, so steps that run again take a new start_flip
// and count. A goto from step 7 back to 3 resets 3 onwards, step 7 included; without this a
// repeated wait would go on with its old elapsed time and could time out at once.
void jump(int target) {
  sJumped = true;  // pc was set by the caller
  QzpcScriptStep* steps = qzpc_input_script_steps();
  int n = qzpc_input_script_step_count();
  for (int i = target; i < n; ++i) steps[i].started = 0;
  setMark();
}

bool conds(const QzpcScriptStep& st) { return qzpc_script_conds_true(st.conds, st.ncond, &sState) != 0; }

}  // namespace

// Form of the jump for code that holds pc by pointer. The flag set in jump keeps the step loop
// from adding one to the new pc.
void qzpc_script_jump(int target, int* pc) {
  *pc = target;
  jump(target);
}

// Returns 1 after jumping to the else step and 0 while time is left or no timeout is set. The
// limit itself still passes: with a timeout of 60, elapsed 60 gives 0 and 61 fires. Without an
// else step it ends in qzpc_script_fail, which must not come back, as no value is returned after
// it.
int qzpc_script_timeout_rule(QzpcScriptStep& st, uint32_t elapsed, int* pc, QzpcScriptState* s) {
  if (st.timeout <= 0 || elapsed <= uint32_t(st.timeout)) return 0;
  if (st.else_step >= 0) {
    fprintf(stderr, "[input_script] line %d %s -> else %s: %s\n", int(st.line), "TIMEOUT",
            qzdiag_escaped(st.else_label).c_str(), qzdiag_escaped(st.text).c_str());
    qzpc_script_jump(st.else_step, pc);
    return 1;
  }
  qzpc_script_fail(st, *pc, s, "TIMEOUT");
}

void stepOk(const QzpcScriptStep& st, uint32_t flip, uint32_t waited) {
  if (qzpc_input_script_step_log())
    fprintf(stderr, "[input_script] line %d ok flip=%u waited=%u: %s\n", int(st.line), flip, waited,
            qzdiag_escaped(st.text).c_str());
}

void describeState(FILE* out, const QzpcScriptState* s) {
  float hero[3];
  uint32_t hero_flip;
  // A position up to 3 flips old counts as current; from 4 on the line marks it "(stale)".
  const bool fresh = qzpc_script_hero_pos(hero, &hero_flip) && s->flip - hero_flip < 4;
  fprintf(out,
          "flip=%u field=f%03u_%03u mgr=%x control=%d (padfree=%d event=%d locks=%d/%d obj=%d btl=%d camp=%d) "
          "msg=%d%s choice=%d%s cursor=%d town=%d/%d/%d battle=%d/%x bcm=%d/%x title=%d/%d/%d%s hero=(%d,%d,%d)%s "
          "prompt=%d hit=%x npc=%d tgt=%d fc=%d f8=%d open=%x tasks=%d result=%d",
          s->flip, unsigned(s->major), unsigned(s->minor), s->mgr, s->control, s->padfree, s->event, int(s->locks[0]),
          int(s->locks[1]), s->obj, s->btl, s->camp, s->msg, s->msg_ready ? "R" : "", s->choice,
          s->choice_ready ? "R" : "", s->choice_cursor, s->town, s->town_cursor, s->town_slot, s->battle,
          s->action_bits, s->offer, s->offer_flags, s->title, s->title_a, s->title_b, s->title_ready ? "R" : "",
          int(hero[0]), int(hero[1]), int(hero[2]), fresh ? "" : "(stale)", s->prompt, unsigned(s->hit), s->npc,
          s->tgt, int(s->fc), int(s->f8), unsigned(s->open), s->ntasks, s->result);
  qzpc_script_describe_records(out, s);
}

// Tests each condition alone, so the report shows which one held the step up. Negation is applied
// here, so "yes" means that the condition as written in the script holds.
void describeConds(FILE* out, const QzpcScriptStep& st) {
  for (int i = 0; i < st.ncond; ++i) {
    const QzpcScriptCond& c = st.conds[i];
    int holds = condTrue1(&c, &sState);
    if (c.negate) holds = !holds;
    fprintf(out, " [%d:%s]", int(c.kind), holds ? "yes" : "NO");
  }
}

void qzpc_script_fail(const QzpcScriptStep& st, int step, QzpcScriptState* s, const char* reason) {
  // Has to come before the report and the exit: a failing macro step ends only the macro, through
  // the QzpcMacroDrop caught in qzpc_input_script_buttons, and not the whole run.
  if (qzpc_input_macro_running()) qzpc_input_macro_drop(st, reason);
  fprintf(stderr, "qzpc: INPUT_SCRIPT FAIL line %d (step %d): %s: %s\n", int(st.line), step, reason,
          qzdiag_escaped(st.text).c_str());
  fputs("qzpc: INPUT_SCRIPT   state: ", stderr);
  describeState(stderr, s);
  fputc('\n', stderr);
  if (st.ncond > 0) {
    fputs("qzpc: INPUT_SCRIPT   conditions:", stderr);
    describeConds(stderr, st);
    // The legend is the tooling's own text, kept as it reads ("5 nomsg", kinds 1-43).
    fputs(" (kinds: 1 field 2 control 3 nocontrol 4 msg 5 nomsg 6 choice 7 nochoice 8 choice_cursor 9 log"
          " 10 task 11 notask 12 townmap 13 cursor 14 slot 15 battle 16 battle=command 17 nobattle 18 flag"
          " 19 flip 20 near 21 event 22 msg_ready 23 choice_ready 24 title 25 title_cursor 26 word"
          " 27 title_ready 28 prompt 29 battle=target 30 date/day 31 time 32 hit 33 access 34 floor"
          " 35 battle=allout 36 nohit 37 or 38 herohp 39 herosp 40 allylow 41 anydead 42 enemy 43 herobad)\n",
          stderr);
  }
  fputs("qzpc: INPUT_SCRIPT   tasks:", stderr);
  // At most 40 names are printed; the full count stands as tasks= in the state line.
  for (int i = 0; i < s->ntasks && i < 40; ++i) fprintf(stderr, " %s", s->tasks[i].name);
  fputc('\n', stderr);
  qzpc_input_script_ring_print_last(stderr);
  // Mend: leaves through the pad's orderly exit, as a window close does, so the run's logs end.
  qzpc_pad_exit(4);
}

// Nonzero while a requested picture is unwritten and under 60 frames old. A shot asked for at
// frame 100 holds an exit back through frame 159; at 160 the wait is given up.
int qzpc_script_shot_waiting(uint32_t frame) {
  return sShotPending && !qzgl_context_capture_written() && frame - sShotFlip < 60;
}

void qzpc_script_exit(int status) { qzpc_pad_exit(status); }

QzpcScriptRun qzpc_script_run() { return {sDrv.pc, sDrv.done}; }

// Counterpart of qzpc_script_run. Dropping have_flip lets the new position run even in a frame
// that was already answered, and the flip count starts anew. The started flags and counts live in
// the steps and are not touched.
void qzpc_script_set_run(QzpcScriptRun run) {
  sDrv.pc = run.pc;
  sDrv.done = run.done;
  sDrv.have_flip = false;
  sDrv.have_first = false;
  sDrv.out = 0;
}

static uint16_t frameButtons(uint32_t frame) {
  if (!qzpc_input_script_active()) return 0;
  // Repeated reads within a frame must not advance the script: a second pass would count a stable
  // condition twice or move on to later steps too early.
  if (sDrv.have_flip && frame == sDrv.last_flip) return sDrv.out;
  if (!sDrv.have_first) {
    sDrv.have_first = true;
    sDrv.first_flip = frame;
  }
  // Mend: the tooling's float work (teleport search, "%.1f" prints) runs in round-to-nearest.
  QzpcNearestFloatScope nearest;
  sDrv.have_flip = true;
  sDrv.last_flip = frame;
  sDrv.out = 0;
  // Must come first, since the calls below and the step conditions read sState.
  qzpc_script_snapshot(&sState, frame);
  qzpc_script_teleport_check(&sState);
  qzpc_script_state_logs(&sState, frame, qzpc_input_script_state_log());
  qzpc_script_roll_autoload(&sState, frame);
  qzpc_script_dt_hero_print(frame);

  QzpcScriptStep* steps = qzpc_input_script_steps();
  const int n = qzpc_input_script_step_count();
  // The snapshot and the state logs above still run after the script is done; only the steps stop.
  if (!steps || sDrv.done) return sDrv.out;
  // A reference, so that jumps made through &pc move the driver itself.
  int& pc = sDrv.pc;
  for (int visit = 0; visit < kVisitsPerFrame; ++visit) {
    if (pc >= n) {
      // Running out of steps during a macro ends the macro only; done stays unset.
      if (qzpc_input_macro_running()) {
        qzpc_input_macro_end();
        return sDrv.out;
      }
      if (!sDrv.done) {
        sDrv.done = true;
        fprintf(stderr, "[input_script] DONE flip=%u (%u flips since the first step), %d steps\n", frame,
                frame - sDrv.first_flip, n);
        fflush(stderr);
        // Rewrites the last step as an exit with status 0 and steps back onto it. done must be
        // false again, or the next frame would return before reaching it. Going through the exit
        // step keeps its wait for a pending shot.
        if (getenv("QZPC_INPUT_SCRIPT_EXIT") && n > 0) {
          QzpcScriptStep& last = steps[n - 1];
          last.kind = kStepExit;
          last.a = 0;
          last.started = 0;
          pc = n - 1;
          sDrv.done = false;
        }
      }
      return sDrv.out;
    }
    QzpcScriptStep& st = steps[pc];
    // First visit since the start or a jump: elapsed is 0 in this frame, and counting begins
    // afresh.
    if (!st.started) {
      st.started = 1;
      st.start_flip = frame;
      st.count = 0;
      if (st.kind == kStepNav) {
        st.last_press = 0;
        st.nav_sig = uint32_t(-1);
        st.nav_ready = 0;
      }
    }
    const uint32_t elapsed = frame - st.start_flip;
    Outcome o = kWait;
    sJumped = false;
    switch (st.kind) {
      case kStepWait:
        // Counts frames in a row: one false frame sets it back to 0. With stable 3, conditions
        // true at frames 10 and 11, false at 12 and true from 13 pass at 15.
        st.count = conds(st) ? st.count + 1 : 0;
        if (uint32_t(st.count) >= uint32_t(st.stable)) {
          stepOk(st, frame, elapsed);
          setMark();
          o = kNext;
        } else if (qzpc_script_timeout_rule(st, elapsed, &pc, &sState)) {
          o = kNext;
        }
        break;
      case kStepAssert:
        if (conds(st)) {
          stepOk(st, frame, 0);
          o = kNext;
        } else if (st.else_step >= 0) {
          fprintf(stderr, "[input_script] line %d %s -> else %s: %s\n", int(st.line), "assertion false",
                  qzdiag_escaped(st.else_label).c_str(), qzdiag_escaped(st.text).c_str());
          pc = st.else_step;
          jump(pc);
          o = kNext;
        } else {
          qzpc_script_fail(st, pc, &sState, "assertion false");
        }
        break;
      case kStepPress:
      case kStepHoldCount: {
        const uint32_t hold = uint32_t(st.a);
        const uint32_t gap = st.kind == kStepPress ? uint32_t(st.b) : 0;
        if (st.kind == kStepPress && elapsed == 0) stepOk(st, frame, 0);
        if (elapsed < hold) sDrv.out |= st.buttons;
        // The step ends within its last frame. With a=2 and b=3 the buttons are down at elapsed 0
        // and 1, up at 2 to 4, and the next step starts one frame later. The gap lets the game see
        // a release between two presses. Even a length of 0 takes one frame.
        if (elapsed + 1 >= hold + gap) o = kEndFrame;
        break;
      }
      case kStepHoldUntil:
        // In the frame where the conditions come true this step no longer presses, and the next
        // step already runs in that frame.
        if (conds(st)) {
          stepOk(st, frame, elapsed);
          setMark();
          o = kNext;
        } else if (qzpc_script_timeout_rule(st, elapsed, &pc, &sState)) {
          o = kNext;
        } else {
          sDrv.out |= st.buttons;
        }
        break;
      case kStepSpam: {
        const bool holds = conds(st);
        st.count = holds ? st.count + 1 : 0;
        if (uint32_t(st.count) >= uint32_t(st.stable)) {
          stepOk(st, frame, elapsed);
          setMark();
          o = kNext;
        } else if (qzpc_script_timeout_rule(st, elapsed, &pc, &sState)) {
          o = kNext;
        } else if (!holds && st.b > 0 && elapsed % uint32_t(st.b) < uint32_t(st.a)) {
          sDrv.out |= st.buttons;
        }
        break;
      }
      case kStepSleep:
        // A sleep of 30 begun at frame 100 lets the next step run in frame 130; a sleep of 0 takes
        // no frame.
        if (elapsed >= uint32_t(st.a)) {
          stepOk(st, frame, elapsed);
          o = kNext;
        }
        break;
      case kStepLog:
        fprintf(stderr, "[input_script] log: flip=%u %s\n", frame, qzdiag_escaped(st.text).c_str());
        qzpc_stall_test_said(st.text);
        o = kNext;
        break;
      case kStepExit:
        // Leaves the outcome at kWait, so the exit is tried again each frame until the picture is
        // written or the wait runs out.
        if (qzpc_script_shot_waiting(frame)) break;
        stepOk(st, frame, 0);
        fprintf(stderr, "[input_script] exit %d at flip=%u (%u flips since the first step)\n", int(st.a), frame,
                frame - sDrv.first_flip);
        fflush(stderr);
        qzpc_script_exit(st.a);
        break;
      case kStepShot: {
        char path[600];
        shotPath(st.text, path, sizeof path);
        // Only requests the capture; the script moves on in the same frame, which is why the exit
        // step has to check for it.
        qzgl_context_capture_next(path);
        sShotPending = true;
        sShotFlip = frame;
        stepOk(st, frame, 0);
        o = kNext;
        break;
      }
      case kStepLabel:
        o = kNext;
        break;
      case kStepGoto:
        // Without conditions the jump is always taken; with conditions that do not hold the script
        // falls through to the next step.
        if (st.ncond > 0 && !conds(st)) {
          o = kNext;
        } else {
          stepOk(st, frame, 0);
          pc = st.c;
          jump(pc);
          o = kNext;
        }
        break;
      case kStepCounter: {
        uint32_t* ctr = qzpc_script_counters();
        // The mask keeps the index inside the array, which relies on kQzpcScriptCounters being a
        // power of two.
        const int a = st.a & (kQzpcScriptCounters - 1);
        const bool zero = st.b != 0;
        ctr[a] = zero ? 0 : ctr[a] + 1;
        // Logs resets and counter 0; the other counters go up silently.
        if (zero || a == 0) fprintf(stderr, "[input_script] counter %d = %d (line %d)\n", a, int(ctr[a]), int(st.line));
        o = kNext;
        break;
      }
      case kStepKey:
        if (!getenv("QZPC_SETTINGS_TEST")) die("line %d: key %s needs QZPC_SETTINGS_TEST=1", int(st.line), st.text);
        qzpc_script_key_push(st);
        stepOk(st, frame, 0);
        // Ends the frame, so two key steps in a row are pushed in separate frames.
        o = kEndFrame;
        break;
      default:
        // Remaining kinds can jump through pc and add buttons through out; a nonzero result lets
        // the next step run in this same frame.
        o = qzpc_script_step_other(st, frame, elapsed, &pc, &sState, &sDrv.out) ? kNext : kWait;
        break;
    }
    if (o == kWait) return sDrv.out;
    // After a jump pc already names the target, and adding one would skip it.
    if (!sJumped) ++pc;
    if (o == kEndFrame) return sDrv.out;
  }
  return sDrv.out;
}

// Estimates the frames until the next shot step by adding up step lengths from pc, or returns -1
// if none is found or a goto or exit comes first. A sleep of 10 begun 4 frames ago, then a press
// with a=2 and b=3, then a shot gives 6 + 5 = 11.
int qzpc_script_shot_soonest(const QzpcScriptStep* steps, int n, int pc, uint32_t frame) {
  int frames = 0;
  for (int i = pc; steps && i >= 0 && i < n; ++i) {
    const QzpcScriptStep& st = steps[i];
    const bool current = i == pc && st.started;
    // Only the step in progress has time already used; later ones count in full.
    const int elapsed = current ? int(frame - st.start_flip) : 0;
    auto left = [&](int length) { return length > elapsed ? length - elapsed : 0; };
    switch (st.kind) {
      case kStepShot:
        return frames;
      case kStepSleep:
        frames += left(st.a);
        break;
      case kStepPress:
        frames += std::max(1, left(st.a + st.b));  // the step ends its last frame
        break;
      case kStepHoldCount:
        frames += std::max(1, left(st.a));
        break;
      case kStepKey:
        frames += 1;
        break;
      case kStepWait:
      case kStepSpam:
        // `stable` frames in a row in which the conditions hold, its first frame counting one.
        if (st.stable > 1) frames += current ? std::max(0, st.stable - st.count) : st.stable - 1;
        break;
      case kStepGoto:
      case kStepExit:
        return -1;  // a jump or the end: where the next shot is is not known
      default:
        break;  // waits on the game (0 frames at the least) and the steps that take none
    }
  }
  return -1;
}

uint16_t qzpc_input_script_buttons(uint32_t frame) {
  uint16_t out = 0;
  try {
    out = frameButtons(frame);
  } catch (const QzpcMacroDrop&) {
    // A step of the input macro failed: the macro ends, and its frame presses nothing.
    qzpc_input_macro_end();
    return 0;
  }
  // Mend: the fast turbo draws only near captures; a shot's picture may be built from the frames
  // before it (a fade or crossfade reads the previous frame), so the next frame is drawn whenever
  // the next shot may come within the turbo's window.
  if (const uint32_t window = qzgl_context_turbo_window(); window && !sDrv.done) {
    // Runs after frameButtons, so pc is where this frame's steps left it.
    const int soonest = qzpc_script_shot_soonest(qzpc_input_script_steps(), qzpc_input_script_step_count(), sDrv.pc,
                                                 frame);
    if (soonest >= 0 && uint32_t(soonest) <= window) qzgl_context_draw_between(1, 1);
  }
  return out;
}
