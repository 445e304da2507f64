// The title menu's frame against the town field's: the program on the synthetic disc
// (make_test_disc) on the virtual clock, drawing every frame at the console's 640x448 through
// SDL's offscreen driver, with llvmpipe rasterising on the calling thread (LP_NUM_THREADS=0) so
// that the game thread's CPU time holds the frame's whole drawing. A case runs the program once to
// its screen, then 190 frames there; it prints the median CPU time of those frames. The field is
// no peer (it draws other things): the title's case prints its ratio to it as `x_field`.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

constexpr const char* kToTitleMenu =
    "wait title=1 stable=40 timeout=3000\n"
    "wait title=1 stable=45 timeout=300\n"
    "spam start every=30 until title=17 timeout=3000\n"
    "wait title=17 title_ready stable=3 timeout=900\n"
    "press cross\n"
    "wait title=9 title_ready title_cursor=0 stable=40 timeout=900\n";

// From the title menu to the town field: New Game, the name entry, the first event, the walk to
// the classroom's floor (the play-through's road).
constexpr const char* kToField =
    "spam down every=12 hold=2 until title=9 title_cursor=1 timeout=600\n"
    "wait title=9 title_ready title_cursor=1 stable=3 timeout=300\n"
    "press cross\n"
    "wait task=CalenderDraw timeout=900\n"
    "wait log=!!!!!!!asa timeout=1800\n"
    "wait log=EXEC timeout=600\n"
    "wait task=M_Name_KeyProc timeout=600\n"
    "sleep 120\n"
    "press cross\nsleep 6\npress cross\nsleep 6\npress cross\nsleep 6\npress cross\nsleep 6\n"
    "press cross\nsleep 6\npress cross\nsleep 6\npress cross\nsleep 6\npress cross\nsleep 30\n"
    "press cross\nsleep 6\npress cross\nsleep 6\nsleep 10\n"
    "press start\nwait msg_ready timeout=300\nsleep 20\n"
    "press cross\nwait choice_ready timeout=300\nsleep 20\n"
    "press cross\nwait notask=M_NameEntry timeout=600\n"
    "wait task=(ZikkiPlayMode)EventVie timeout=1200\nsleep 30\n"
    "wait msg_ready timeout=300\nsleep 10\n"
    "press cross\nwait msg_closed timeout=300\n"
    "wait notask=(ZikkiPlayMode)EventVie timeout=600\n"
    "wait log=!!!!!!!houkago timeout=1200\n"
    "wait field=f6_3 timeout=1800\nwait control timeout=1800\nsleep 30\n";

std::string temp_folder() {
  char name[] = "/tmp/title_frame_bench.XXXXXX";
  const char* made = mkdtemp(name);
  return made ? made : "";
}

std::string write(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
  return path;
}

// The median CPU time (ms) of the 190 frames after the script's mark, or -1.
double frames_cpu_ms(const std::string& dir, const std::string& iso, const std::string& road) {
  const std::string script = write(dir + "/script.txt", road + "log MEASURED\nsleep 200\nexit 0\n");
  const std::string trace = dir + "/flip.csv";
  // VANTREL_BENCH_PROGRAM runs another build of the program (the one before a change) the same way.
  const char* program = std::getenv("VANTREL_BENCH_PROGRAM");
  const RunResult r = run_program(
      program && *program ? program : VANTREL_EXE, {},
      {{"HOME", dir}, {"XDG_DATA_HOME", dir + "/data"}, {"QZPC_ISO", iso}, {"QZPC_SAVE_DIR", dir + "/save"},
       {"QZPC_VIRTUAL_CLOCK", "1"}, {"QZPC_RESOLUTION", "native:1"}, {"QZPC_WINDOW_W", "640"},
       {"QZPC_WINDOW_H", "448"}, {"QZPC_PRESENT", "blit"}, {"QZPC_PRESENT_FIT", "stretch"},
       {"QZPC_INPUT_SCRIPT", script}, {"QZPC_FLIP_TRACE", trace}, {"LP_NUM_THREADS", "0"},
       {"LIBGL_ALWAYS_SOFTWARE", "1"}, {"SDL_AUDIODRIVER", "dummy"}, {"SDL_VIDEODRIVER", "offscreen"},
       {"QZPC_OFFSCREEN", "1"}, {"DISPLAY", ""}},
      {"QZPC_TURBO"}, {"", 900000});
  const std::string mark = "log: flip=";
  const size_t at = r.err.find(" MEASURED");
  const size_t from = at == std::string::npos ? std::string::npos : r.err.rfind(mark, at);
  if (from == std::string::npos) return -1;
  const unsigned first = unsigned(std::strtoul(r.err.c_str() + from + mark.size(), nullptr, 10));
  std::ifstream in(trace);
  std::string line;
  std::getline(in, line);  // flip,now_ns,wall_ns,cpu_ns,...
  std::vector<double> cpu;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string flip, now, wall, c;
    std::getline(s, flip, ',');
    std::getline(s, now, ',');
    std::getline(s, wall, ',');
    std::getline(s, c, ',');
    const unsigned f = unsigned(std::strtoul(flip.c_str(), nullptr, 10));
    if (f >= first + 5 && f < first + 195) cpu.push_back(std::strtod(c.c_str(), nullptr) * 1e-6);
  }
  if (cpu.empty()) return -1;
  std::sort(cpu.begin(), cpu.end());
  return cpu[cpu.size() / 2];
}

struct Disc {
  std::string dir, iso;
  Disc() : dir(temp_folder()) {
    iso = dir + "/game.iso";
    run_program(MAKE_TEST_DISC_EXE, {iso});
  }
  ~Disc() { run_program("rm", {"-rf", dir}); }
};

double g_field_ms = 0;

void run_case(benchmark::State& state, const std::string& road, double* keep) {
  static Disc disc;
  double ms = -1;
  for (auto _ : state) {
    const std::string dir = temp_folder();
    ms = frames_cpu_ms(dir, disc.iso, road);
    run_program("rm", {"-rf", dir});
    if (ms < 0) {
      state.SkipWithError("the program did not reach its screen");
      return;
    }
    state.SetIterationTime(ms * 1e-3);
  }
  if (keep) *keep = ms;
  state.counters["frame_cpu_ms"] = ms;
  if (!keep && g_field_ms > 0) state.counters["x_field"] = ms / g_field_ms;
}

void BM_TownFieldFrame(benchmark::State& state) { run_case(state, std::string(kToTitleMenu) + kToField, &g_field_ms); }
void BM_TitleMenuFrame(benchmark::State& state) { run_case(state, kToTitleMenu, nullptr); }
BENCHMARK(BM_TownFieldFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TitleMenuFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
