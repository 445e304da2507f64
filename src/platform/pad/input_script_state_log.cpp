// The state logs of QZPC_INPUT_STATE_LOG: a state line whenever the game's state changes (level 1),
// message windows and tasks (2) and field enemies (3).
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/pad/input_script_driver.h"
#include "platform/pad/input_script_lang.h"

namespace {

// Writes log lines to stderr when the game's state changes. Each call compares the current state
// with the copy or hash kept in the variables below, writes the differences and then renews what
// is kept. The levels add up: 2 includes the state line, 3 also the windows and tasks.
bool sPrinted = false;
std::vector<int64_t> sSig;
bool sEnemyPrinted = false;
uint32_t sEnemyHash = 0;
bool sMesPrinted = false;
std::vector<QzpcScriptWindow> sMes;
std::vector<QzpcScriptTask> sPrevTasks;

// The values whose change brings a new state line; a field left out here changes silently. mgr
// counts only as zero or nonzero.
std::vector<int64_t> signature(const QzpcScriptState* s) {
  return {s->major, s->minor, s->control, s->padfree, s->event, s->msg, s->choice, s->choice_cursor, s->town,
          s->town_cursor, s->battle, s->offer, s->locks[0], s->locks[1], s->obj, s->nmsg, s->mgr != 0, s->btl,
          s->camp, s->title, s->title_a, s->msg_ready, s->choice_ready, s->prompt, s->npc, s->tgt, s->open,
          s->offer_flags, s->title_ready, s->action_bits, s->ready, s->wheel, s->menu_sub, s->menu_state,
          s->skill_cursor, s->item_cursor, s->sbn_cursor, s->turn, s->target, s->skill, s->item, s->sbn, s->result};
}

// The name counts too: an address reused under a new name gives a + line and a - line.
bool same_task(const QzpcScriptTask& a, const QzpcScriptTask& b) {
  return a.addr == b.addr && strcmp(a.name, b.name) == 0;
}
bool has_task(const QzpcScriptTask* list, int n, const QzpcScriptTask& t) {
  for (int i = 0; i < n; ++i)
    if (same_task(list[i], t)) return true;
  return false;
}

}  // namespace

void qzpc_script_state_logs(const QzpcScriptState* s, uint32_t frame, int level) {
  if (level < 1) return;
  std::vector<int64_t> sig = signature(s);
  if (!sPrinted || sig != sSig) {
    fputs("[state ", stderr);
    describeState(stderr, s);
    fputs("]\n", stderr);
    sSig = std::move(sig);
    sPrinted = true;
  }
  if (level >= 3 && s->nenemies > 0) {
    uint32_t h = 0;
    for (int i = 0; i < s->nenemies; ++i) {
      const QzpcScriptEnemy& e = s->enemies[i];
      // Only x and z, cut to whole numbers, and whether group is set count: a move in x from 10.2
      // to 10.8 prints nothing.
      h = 31u * h + uint32_t(int(e.pos[0])) + uint32_t(e.group != 0) + 7u * uint32_t(int(e.pos[2]));
    }
    // The hash is renewed only on printing, so a change at flip 31 that lasts is still printed at
    // 60.
    if ((!sEnemyPrinted || h != sEnemyHash) && frame % 30 == 0) {
      fprintf(stderr, "[enemies flip=%u n=%d]", frame, s->nenemies);
      for (int i = 0; i < s->nenemies; ++i) {
        const QzpcScriptEnemy& e = s->enemies[i];
        fprintf(stderr, " %d:%s%d(%d,%d,%d)", i, e.group ? "a" : "x", e.members, int(e.pos[0]), int(e.pos[1]),
                int(e.pos[2]));
      }
      fputc('\n', stderr);
      sEnemyHash = h;
      sEnemyPrinted = true;
    }
  }
  if (level >= 2) {
    const int n = s->nmsg < kQzpcScriptMaxWindows ? s->nmsg : kQzpcScriptMaxWindows;
    std::vector<QzpcScriptWindow> mes(s->windows, s->windows + (n > 0 ? n : 0));
    for (QzpcScriptWindow& w : mes) w.box = w.box != 0;
    // sMesPrinted makes the first call print even without windows, when both lists are empty and
    // would compare equal.
    const bool differs = !sMesPrinted || mes.size() != sMes.size() ||
                         (!mes.empty() && memcmp(mes.data(), sMes.data(), mes.size() * sizeof mes[0]) != 0);
    if (differs) {
      fprintf(stderr, "[mes flip=%u n=%d]", frame, int(mes.size()));
      for (const QzpcScriptWindow& w : mes)
        if (w.flags || w.row || w.sel || w.box)
          fprintf(stderr, " {h%d obj=%x flags=%x row=%d sel=%d cur=%d cnt=%d box=%d}", int(w.handle), w.addr, w.flags,
                  w.row, w.sel, w.cur, w.cnt, int(w.box));
      fputc('\n', stderr);
      sMes = std::move(mes);
      sMesPrinted = true;
    }
    for (int i = 0; i < s->ntasks; ++i)
      if (!has_task(sPrevTasks.data(), int(sPrevTasks.size()), s->tasks[i]))
        fprintf(stderr, "[task flip=%u +%s]\n", frame, s->tasks[i].name);
    // Runs before the list is replaced, since the tasks that ended are found only in the old one.
    for (const QzpcScriptTask& t : sPrevTasks)
      if (!has_task(s->tasks, s->ntasks, t)) fprintf(stderr, "[task flip=%u -%s]\n", frame, t.name);
    sPrevTasks.assign(s->tasks, s->tasks + s->ntasks);
  }
}
