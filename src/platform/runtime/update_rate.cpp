// Update-rate control. At rate 30 every host update is one game tick. At rate 60 the loop runs
// at 60 Hz where that is safe (the hero roaming freely in the field, with only tasks the roster
// knows): each tick is then followed by an interpolated update in which only the continuous
// tasks run again, with half a time step.
#include "platform/runtime/update_rate.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Kernel/Kwln/kwln_globals.h"
#include "Script/scrScriptProcess.h"
#include "platform/os/clock.h"
#include "platform/os/crash.h"
#include "platform/pad/pad_read.h"
#include "platform/runtime/kernel.h"
#include "platform/runtime/registry.h"
#include "platform/settings/settings.h"

// Decides for each host update whether it is a game tick or an interpolated update, and tells each
// task whether it runs and with what time step. qzdt_begin_update comes first: at rate 60 a tick
// walks two kernel task lists and asks heroFree before it arms an interpolated update to follow.
// The words it sets here are what qzdt_task_begin consults for each task afterwards, and
// qzdt_work_note ends the time measurement it started. The update serial, the tick count and the
// task name are atomic because the watchdog thread reads them too.
float qz_dt = 1.0f;
int qz_dt_ticks = 1;
int qz_dt_active = 0;
int qz_dt_nolag = 1;

namespace {

// Task record fields read here.
constexpr GuestAddress kTaskPriority = 32;
// Guest address of the task's update function; check_list compares it with scrScriptProcess to
// recognise script tasks whatever their name.
constexpr GuestAddress kTaskUpdate = 52;
constexpr GuestAddress kTaskWork = 60;
// Link to the next task record; 0 ends the list.
constexpr GuestAddress kTaskNext = 64;
constexpr size_t kNameLength = 23;
// Bounds the walk, so a list that links back on itself cannot hang the update.
constexpr int kMaxTasksPerList = 4096;

// These run on both updates of a pair with a step of 0.5 each, so a pair advances them by 1.0, as
// a plain tick does. Trailing spaces belong to the names, because the comparison is exact up to 23
// characters.
const char* const kContinuous[] = {
    "player pad proc", "rotate pc", "collision controler", "collis mover", "field camera controler",
    "field camera cylinder", "field camera rotation", "collis sphere", "3D Draw Begin", "3D Draw End",
    "shadow node(camera all ", "shadow map camera", "renderTex for shadow", "draw opac field",
    "draw opac field object", "draw character model", "draw trans field obj pr", "draw semblan model",
    "draw trans field object", "draw trans field", "draw trans field(sort)", "draw trans NPC(sort)",
    "2D Draw Begin", "2D Draw Pre End", "2D Draw End", "3D on 2D Zclear", "3D on 2D Draw Begin",
    "3D on 2D Draw End", "etc Draw Begin", "etc Draw", "etc Draw End", "drawBustupProc",
    "<<< show raster >>>", "effect_back", "effect_attach", "effect_3d", "effect_front", "effect_custom",
    "effect_2d", "effect_bustup", "effect_fade", "h_area_panel_draw_proc", "CalenderDraw",
    "H_DayPartsDraw", "H_DayPartsPos", "field icon draw", "draw command", "field filter",
    "SceneManager Draw", "epl(harlow)", "h_party_panel_draw_proc", "h_party_pnl_sub_draw",
    "smap_symbol_dirp", "w_smap draw proc", "w_smap mask draw ", "w_staire_disp_proc",
    "w_StratumParts_proc", "w_boxfill proc", "w_tmx_disp_ex_proc", "w_tmx_disp_proc",
};
// Catches a lost comma, which would join two names into one literal and shorten the table.
static_assert(sizeof(kContinuous) / sizeof(kContinuous[0]) == 60);

// These may be present while the raised rate is on, but they run on ticks only and with a full
// step.
const char* const kRoster[] = {
    "rootProc", "admini", "koma_Manager", "3D Draw", "scene draw CTL", "game root", "field root",
    "epl delay(harlow)", "badstat CTL", "enemy pop scheduler", "field event", "atomic fade CTL",
    "trans wall CTL", "SceneManager Task", "mcWNDProc", "mcWNDProcDraw", "mcProc", "mcProcDraw",
    "BootupCheckMemcard", "H_SfdPlay", "RMD fade CTL", "HonpenFileSetup", "HonpenItemTblDataRead",
    "btlTableReload", "read startup data", "NOW LOADING", "rmd fade(harlow)", "after effect render",
    "fontMan", "CalcMsgMng", "DrawMsgMng", "MsgAssist", "H_AfsSetProc", "fclBank", "effect_program",
    "effect_crossfade", "automatic dungeon ", "ene think proc", "npc think proc", "supporter proc",
    "delay model free",
};
static_assert(sizeof(kRoster) / sizeof(kRoster[0]) == 41);

// Indexed by the mode that qzdt_begin_update computes, so the order must follow its numbers 0 to
// 3.
const char* const kModeNames[] = {
    "allowed",
    "off: no field",
    "off: a task is not on the roster",
    "off: the hero is not free (event, input lock, pad task state)",
};

// The environment of the control, read once with the rate.
struct Options {
  bool log = false;
  bool census = false;
  // Lets every task pass the roster check; the field and hero conditions still apply.
  bool any = false;
  // Allowed ticks in a row needed before the raised rate comes on; 1 means at once.
  int on_delay = 1;
  std::vector<std::string> extra_cont;  // QZPC_DT_CONT
  std::vector<std::string> extra_ok;    // QZPC_DT_OK
};

// Presence alone counts: a variable set to 0 or to nothing is still set.
bool env_set(const char* name) { return std::getenv(name) != nullptr; }

// Splits at semicolons and drops empty pieces but trims nothing, since blanks can be part of a
// task name: "a;;b " gives "a" and "b ".
std::vector<std::string> split_names(const char* value) {
  std::vector<std::string> out;
  if (!value) return out;
  std::string all(value);
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(';', start);
    if (end == std::string::npos) end = all.size();
    if (end > start) out.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// A decimal number that reads as such (at least one digit).
bool read_number(const char* text, long* out) {
  if (!text) return false;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  // Only text that does not start with a number fails, and then the caller's default stays in
  // place; "60x" reads as 60.
  if (end == text) return false;
  *out = v;
  return true;
}

// Filled by the first qzdt_rate call, which qzdt_begin_update makes before it looks at an option.
Options sOptions;
int sRate = 0;  // 0 until decided

// The update, as the watchdog reads it.
std::atomic<uint64_t> sSerial{0};
std::atomic<uint64_t> sGameTicks{0};
// One atomic per character lets the watchdog read the name without a lock that the game thread
// would have to take.
std::atomic<char> sCurrentTask[kNameLength + 1];

uint64_t sBeginNs = 0;       // begin time of the current update, 0 when none is set
bool sPhase = false;         // an interpolated update is due next
// Allowed ticks in a row, back to 0 at the first tick that is not allowed.
int sAllowedRun = 0;
bool sWasOn = false;
// Starts at a value no mode has, so the first tick logs its mode.
int sLastMode = -1;
uint64_t sPairs = 0;
uint64_t sPlainTicks = 0;
uint64_t sWorkNs[2] = {};    // [0] interpolated updates, [1] tick updates
uint64_t sWorkCount[2] = {};
// The 600-tick log window.
uint64_t sWindowTicks = 0;
uint64_t sWindowSerial = 0;
uint64_t sWindowStartNs = 0;

std::vector<std::string> sCensusSeen;  // up to 256 names
std::vector<std::string> sBlockSeen;   // up to 64 names

bool sWatchdogChecked = false;
bool sWatchdogOn = false;

// Stops at the first zero byte or after 23 bytes, so a name that fills the field needs no
// terminator.
std::string task_name(GuestAddress task) {
  const char* p = qz_guest_ptr<const char>(task);
  return std::string(p, strnlen(p, kNameLength));
}

// Compares whole names, not prefixes: strncmp also sees the zero byte of the shorter one, so
// "field" does not match "field root".
bool on_table(const char* name, const char* const* table, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (std::strncmp(name, table[i], kNameLength) == 0) return true;
  return false;
}

// An entry of an environment list matches the name exactly (its length is the name's).
bool on_list(const char* name, const std::vector<std::string>& list) {
  const size_t n = strnlen(name, kNameLength);
  for (const std::string& e : list)
    if (e.size() == n && std::memcmp(e.data(), name, n) == 0) return true;
  return false;
}

// Serves both the roster check and the choice of each task's step, so a name added through
// QZPC_DT_CONT gets the permission and the half step together.
bool task_cont(const char* name) {
  return on_table(name, kContinuous, sizeof(kContinuous) / sizeof(kContinuous[0])) ||
         on_list(name, sOptions.extra_cont);
}

bool task_on_roster(const char* name) {
  return on_table(name, kRoster, sizeof(kRoster) / sizeof(kRoster[0])) || on_list(name, sOptions.extra_ok);
}

// Looks at the serial once a second and counts the looks in a row that found it unchanged. From
// the third it prints a line each second until another update starts. It only reports; the stuck
// update is left alone.
void watchdog() {
  qz_os_thread_float_defaults();
  qz_os_thread_signal_stack();
  uint64_t last = sSerial.load(std::memory_order_relaxed);
  int stuck = 0;
  for (;;) {
    // A plain sleep: the OS layer's sleep keeps profiling spans of the game thread.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const uint64_t now = sSerial.load(std::memory_order_relaxed);
    if (now != last) {
      last = now;
      stuck = 0;
      continue;
    }
    if (++stuck < 3) continue;
    char name[kNameLength + 1];
    for (size_t i = 0; i <= kNameLength; ++i) name[i] = sCurrentTask[i].load(std::memory_order_relaxed);
    name[kNameLength] = 0;
    std::fprintf(stderr,
                 "qzpc dt watchdog: update %llu (tick %llu, ticks flag %d, active %d) has not finished for "
                 "%d s, in the task \"%s\"\n",
                 static_cast<unsigned long long>(now),
                 static_cast<unsigned long long>(sGameTicks.load(std::memory_order_relaxed)), qz_dt_ticks,
                 qz_dt_active, stuck, name);
    std::fflush(stderr);
  }
}

// Detached because the watchdog loop never returns, so a join would wait forever.
void start_watchdog() {
  std::thread t(watchdog);
  pthread_setname_np(t.native_handle(), "dtwatch");
  t.detach();
}

// Prints the rates since the last window and opens a new one: 600 ticks and 1200 updates in 20 s
// read as 30.0 ticks/s and 60.0 updates/s. sPairs and sPlainTicks are run totals and are not reset
// here.
void log_window(uint64_t now) {
  const uint64_t updates = sSerial.load(std::memory_order_relaxed) - sWindowSerial;
  const double seconds = double(now - sWindowStartNs) / 1e9;
  const double per = seconds > 0 ? 1.0 / seconds : 0.0;
  std::fprintf(stderr,
               "qzpc dt: %llu ticks and %llu updates in %.2f s of host time: %.1f ticks/s, %.1f updates/s; "
               "%llu pairs so far, %llu plain ticks\n",
               static_cast<unsigned long long>(sWindowTicks), static_cast<unsigned long long>(updates), seconds,
               double(sWindowTicks) * per, double(updates) * per, static_cast<unsigned long long>(sPairs),
               static_cast<unsigned long long>(sPlainTicks));
  // Both averages divide by these counts, so the line appears only for a window that measured both
  // kinds of update.
  if (sWorkCount[0] && sWorkCount[1])
    std::fprintf(stderr,
                 "qzpc dt: work per update in the mode (start to flip): tick update %.3f ms (%llu), sub-tick "
                 "update %.3f ms (%llu)\n",
                 double(sWorkNs[1]) / 1e6 / double(sWorkCount[1]), static_cast<unsigned long long>(sWorkCount[1]),
                 double(sWorkNs[0]) / 1e6 / double(sWorkCount[0]), static_cast<unsigned long long>(sWorkCount[0]));
  sWindowTicks = 0;
  sWindowSerial = sSerial.load(std::memory_order_relaxed);
  sWindowStartNs = now;
  sWorkNs[0] = sWorkNs[1] = 0;
  sWorkCount[0] = sWorkCount[1] = 0;
}

// One object goes through both list walks, so a finding in either list counts.
struct RosterCheck {
  bool ok = true;
  bool field_root = false;
  GuestAddress field_event = 0;
  GuestAddress pad_task = 0;
  std::vector<std::string> blockers;  // the first 8
};

void check_list(GuestAddress head, RosterCheck* check) {
  // If this is 0, no task passes as a script, since the test below asks for a nonzero address
  // first.
  const GuestAddress script = qz_fn_h2g(reinterpret_cast<const void*>(&scrScriptProcess));
  GuestAddress task = head;
  for (int n = 0; task && n < kMaxTasksPerList; ++n, task = qz_guest_read32(task + kTaskNext)) {
    const std::string name = task_name(task);
    const bool cont = task_cont(name.c_str());
    const bool roster = task_on_roster(name.c_str());
    const GuestAddress update = qz_guest_read32(task + kTaskUpdate);
    const bool is_script = script && update == script;
    const bool allowed = cont || sOptions.any || roster || is_script;
    if (name == "field root") check->field_root = true;
    // The first match wins; a later task of the same name is ignored.
    if (name == "field event" && !check->field_event) check->field_event = task;
    if (name == "player pad proc" && !check->pad_task) check->pad_task = task;
    if (!allowed) {
      // Set even when the name no longer fits among the 8 kept, so the verdict does not depend on
      // that cap.
      check->ok = false;
      if (check->blockers.size() < 8) check->blockers.push_back(name);
    }
    // The cap bounds the search made for each task on each tick; once it is reached, new names go
    // unreported.
    if ((sOptions.census || sOptions.log) && sCensusSeen.size() < 256) {
      bool seen = false;
      for (const std::string& s : sCensusSeen) seen = seen || s == name;
      if (!seen) {
        sCensusSeen.push_back(name);
        std::fprintf(stderr, "qzpc dt: task \"%.23s\" priority %u update %08x %s (flip %u)\n", name.c_str(),
                     qz_guest_read32(task + kTaskPriority), update,
                     cont ? "CONT" : (roster || is_script) ? "OK" : "not on the roster", qzpc_flip_count());
      }
    }
  }
}

}  // namespace

// Settings are taken at the first call. sRate is nonzero afterwards, so later changes to the
// setting or the environment have no effect in this run.
int qzdt_rate() {
  if (sRate) return sRate;
  long number = 30;
  const char* value = qzcfg_get("video.framerate");
  if (!value || !*value || !read_number(value, &number)) number = 30;
  long nolag = 1;
  if (read_number(std::getenv("QZPC_DT_NOLAG"), &nolag) && nolag == 0) qz_dt_nolag = 0;

  sOptions.log = env_set("QZPC_DT_LOG");
  sOptions.census = env_set("QZPC_DT_CENSUS");
  const char* any = std::getenv("QZPC_DT_ANY");
  sOptions.any = any && any[0] == '1';
  long delay = 1;
  // Values below 2 leave the default of 1, and the cap keeps the conversion from long to int in
  // range.
  if (read_number(std::getenv("QZPC_DT_ON_DELAY"), &delay) && delay >= 2) sOptions.on_delay = int(delay > 1000000 ? 1000000 : delay);
  sOptions.extra_cont = split_names(std::getenv("QZPC_DT_CONT"));
  sOptions.extra_ok = split_names(std::getenv("QZPC_DT_OK"));

  // There is no rate in between: 59 gives 30, and 144 gives 60 with a notice.
  sRate = number >= 60 ? 60 : 30;
  if (number > 60) std::fprintf(stderr, "qzpc dt: QZPC_FRAMERATE=%ld is limited to 60\n", number);
  if (sRate == 60)
    std::fprintf(stderr,
                 "qzpc dt: EXPERIMENTAL 60 Hz update mode where the roster allows (QZPC_FRAMERATE), 30 Hz "
                 "elsewhere (docs/jq/FRAMERATE.md)\n");
  return sRate;
}

// Must run before the tasks of the update, because they depend on the words it sets. The mode is
// decided on ticks only, so a pair once begun is completed even if the hero stops being free
// halfway through it.
int qzdt_begin_update() {
  // Counted first and at both rates, so the watchdog and the pad overlay can tell this update from
  // the last.
  const uint64_t serial = sSerial.fetch_add(1, std::memory_order_relaxed) + 1;
  const uint64_t now = qz_os_now_ns();
  // 0 means that no measurement is open, so a clock reading of 0 is stored as 1.
  sBeginNs = now ? now : 1;
  qz_dt = 1.0f;
  // At rate 30 the tick flag and the active flag keep their initial 1 and 0, so each task runs
  // with a full step.
  if (qzdt_rate() == 30) return 30;

  // The second half of a pair. The task lists are not walked, since the tick before has already
  // decided; clearing sPhase makes the next update a tick again.
  if (sPhase) {
    sPhase = false;
    qz_dt = 0.5f;
    qz_dt_ticks = 0;
    qz_dt_active = 1;
    return 0;
  }

  sGameTicks.fetch_add(1, std::memory_order_relaxed);
  if (sOptions.log) {
    if (!sWindowStartNs) {
      sWindowStartNs = now;
      // One less than the current serial, so the update now starting counts in the window.
      sWindowSerial = serial - 1;
    }
    if (++sWindowTicks >= 600) log_window(now);
  }

  RosterCheck check;
  check_list(kwln::word(kwln::kRunningHead), &check);
  check_list(kwln::word(kwln::kStartingHead), &check);

  int mode = 0;
  // heroFree answers 0 when either task was not found, so a field without them never reaches mode
  // 0.
  const bool free = check.field_root && heroFree(check.field_event, check.pad_task);
  if (!check.field_root) mode = 1;
  else if (!check.ok) mode = 2;
  else if (!free) mode = 3;

  if (sOptions.log) {
    // Blockers are named only where the roster alone stands in the way, which is where admitting
    // them would change the outcome.
    if (check.field_root && !check.ok && free) {
      for (const std::string& name : check.blockers) {
        bool seen = false;
        for (const std::string& s : sBlockSeen) seen = seen || s == name;
        if (seen || sBlockSeen.size() >= 64) continue;
        sBlockSeen.push_back(name);
        std::fprintf(stderr, "qzpc dt: BLOCKS a free roam: task \"%.23s\" (flip %u)\n", name.c_str(),
                     qzpc_flip_count());
      }
    }
    if (mode != sLastMode) std::fprintf(stderr, "qzpc dt: at flip %u the mode is %s\n", qzpc_flip_count(), kModeNames[mode]);
  }
  sLastMode = mode;

  sAllowedRun = mode == 0 ? sAllowedRun + 1 : 0;
  // The delay guards only the way in. With a delay of 3, two allowed ticks stay plain and the
  // third starts the first pair; one tick that is not allowed ends the mode and restarts the
  // count.
  const bool on = mode == 0 && (sAllowedRun >= sOptions.on_delay || sWasOn);
  if (on) {
    if (!sWasOn && sOptions.log)
      std::fprintf(stderr, "qzpc dt: on at flip %u (host %llu ns, update %llu)\n", qzpc_flip_count(),
                   static_cast<unsigned long long>(now), static_cast<unsigned long long>(serial));
    ++sPairs;
    sPhase = true;
    sWasOn = true;
    qz_dt = 0.5f;
    qz_dt_ticks = 1;
    qz_dt_active = 1;
    return 1;
  }
  if (sWasOn && sOptions.log)
    std::fprintf(stderr, "qzpc dt: off at flip %u after %llu pairs (host %llu ns, update %llu)\n", qzpc_flip_count(),
                 static_cast<unsigned long long>(sPairs), static_cast<unsigned long long>(now),
                 static_cast<unsigned long long>(serial));
  sWasOn = false;
  ++sPlainTicks;
  qz_dt = 1.0f;
  qz_dt_ticks = 1;
  qz_dt_active = 0;
  return 1;
}

// In the mode, a tick runs every task, continuous ones at 0.5 and the others at 1.0; the
// interpolated update runs the continuous ones again at 0.5 and skips the others. Over a pair each
// task thus advances by 1.0. A null name counts as not continuous.
int qzdt_task_begin(const char* name) {
  if (!sWatchdogChecked) {
    sWatchdogChecked = true;
    if (env_set("QZPC_DT_WATCHDOG")) {
      sWatchdogOn = true;
      start_watchdog();
    }
  }
  if (sWatchdogOn) {
    const size_t n = name ? strnlen(name, kNameLength) : 0;
    for (size_t i = 0; i <= kNameLength; ++i)
      sCurrentTask[i].store(i < n ? name[i] : 0, std::memory_order_relaxed);
  }
  if (!qz_dt_active) {
    qz_dt = 1.0f;
    return 1;
  }
  if (name && task_cont(name)) {
    qz_dt = 0.5f;
    return 1;
  }
  // Set even for a task that is skipped, so the half step of the task before it does not linger.
  qz_dt = 1.0f;
  return qz_dt_ticks != 0 ? 1 : 0;
}

int qzdt_sub_update() { return qz_dt_ticks == 0 ? 1 : 0; }

// Clears the begin time, so a second call in the same update adds nothing. Updates outside the
// mode are closed without being counted.
void qzdt_work_note() {
  if (!sBeginNs) return;
  if (qz_dt_active) {
    const int kind = qz_dt_ticks != 0 ? 1 : 0;
    sWorkNs[kind] += qz_os_now_ns() - sBeginNs;
    ++sWorkCount[kind];
  }
  sBeginNs = 0;
}

// If the flip count goes from 100 on the tick to 101 on its interpolated update, both read 100,
// and the next tick at 102 reads 102.
uint32_t qzdt_input_clock() { return qzpc_flip_count() - (qzdt_sub_update() ? 1u : 0u); }

int heroFree(GuestAddress fieldEvent, GuestAddress padTask) {
  if (!fieldEvent || !padTask) return 0;
  const GuestAddress e = qz_guest_read32(fieldEvent + kTaskWork);
  if (!e) return 0;
  const GuestAddress w = qz_guest_read32(padTask + kTaskWork);
  // The pad chain: the pad task's rotation task, whose work word at +64 is 1 while it turns.
  bool chain = true;
  // A missing pad work area passes here and is refused by the last test; without a rotation task
  // or its work area, chain stays true.
  if (w) {
    const GuestAddress rotation = qz_guest_read32(w + 80);
    if (rotation) {
      const GuestAddress rw = qz_guest_read32(rotation + kTaskWork);
      if (rw && qz_guest_read32(rw + 64) == 1) chain = false;
    }
  }
  const uint32_t e96 = qz_guest_read32(e + 96);
  if (qz_guest_read32(e) != 1 || qz_guest_read32(e + 4) != 0 || qz_guest_read32(e + 8) != 0) return 0;
  // A 1 at +96 is tolerated only while the rotation task turns; otherwise the word must be 0.
  if (!(e96 == 0 || (e96 == 1 && !chain))) return 0;
  if (qz_guest_read32(e + 100) != 0) return 0;
  // w is tested first, so the reads after it never start from address 0.
  if (!w || qz_guest_read32(w) != 1 || qz_guest_read32(w + 92) == 1 || qz_guest_read32(w + 96) == 1) return 0;
  return 1;
}

// Reads the pad at most once per host update; later calls in the same update write the same packet
// again. Before the first update the serial still equals read_serial, so nothing is read or
// written.
void qzdt_pad_overlay() {
  static uint64_t read_serial = 0;
  static bool valid = false;
  static uint8_t packet[32];
  const uint64_t serial = sSerial.load(std::memory_order_relaxed);
  if (serial != read_serial) {
    read_serial = serial;
    uint8_t buffer[32] = {};
    // A short read or a nonzero first byte rules the packet out for this whole update, and the pad
    // words keep their values.
    valid = func_005119e0(0, 0, buffer) == 32 && buffer[0] == 0;
    if (valid) std::memcpy(packet, buffer, sizeof(packet));
  }
  if (!valid) return;
  // Bytes 4 to 7 are copied only for these two values of byte 1; otherwise the guest bytes stay as
  // they are. Bytes 4 and 5 go to the higher address.
  if (packet[1] == 0x73 || packet[1] == 0x79) {
    uint8_t* g = qz_guest_ptr<uint8_t>(0x7E0960);
    g[0] = packet[4];
    g[1] = packet[5];
    uint8_t* h = qz_guest_ptr<uint8_t>(0x7E095E);
    h[0] = packet[6];
    h[1] = packet[7];
  }
  // Buttons arrive big-endian with a pressed button reading 0; the game's words read 1 for it.
  const uint16_t raw = uint16_t(packet[2] << 8 | packet[3]);
  // Packet bytes FF BF give raw 0xFFBF, swapped 0xBFFF and buttons 0x4000, which is one pressed
  // button.
  const uint16_t swapped = uint16_t(raw >> 8 | raw << 8);
  const uint16_t buttons = uint16_t(~swapped);
  std::memcpy(qz_g2h(0x7E094C), &buttons, 2);
  // The three words after the buttons are cleared, so what the tick left in them is not seen again
  // on the interpolated update.
  const uint16_t zero = 0;
  std::memcpy(qz_g2h(0x7E094E), &zero, 2);
  std::memcpy(qz_g2h(0x7E0950), &zero, 2);
  std::memcpy(qz_g2h(0x7E0952), &zero, 2);
}
